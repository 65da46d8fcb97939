#include "framework/Gradienta.h"

#include <cmath>

#include "engine/core/Scene.h"

using namespace engine;

BLOCKBOUT_COMPONENT(Gradienta);

bool Gradienta::MeshInputs(MeshKey& key) const {
    key.Add(gradientDir);
    key.Add(Offset);
    key.Add(vertex1);
    key.Add(vertex2);
    return true;
}

void Gradienta::ModifyMesh(VertexHelper& vh) {
    if (!IsActive() || vh.currentVertCount() == 0) return;
    if (gradientDir != GradientDir::Vertical && gradientDir != GradientDir::Horizontal) return;
    const bool vertical = gradientDir == GradientDir::Vertical;
    auto along = [vertical](const UIVertex& v) { return vertical ? v.position.y : v.position.x; };
    std::vector<UIVertex>& vertices = vh.vertices();
    float lowest = along(vertices[0]);
    float highest = lowest;
    for (const UIVertex& v : vertices) {
        float p = along(v);
        if (p < lowest) lowest = p;
        if (p > highest) highest = p;
    }
    // An element flat along the axis has no span to spread the gradient over: it takes the
    // bottom (left) colour rather than dividing by zero.
    const float extent = highest - lowest;
    const bool flat = !(extent > 0) || !std::isfinite(extent);
    const float scale = flat ? 0 : 1 / extent;
    for (UIVertex& v : vertices) {
        float t = flat ? 0 : (along(v) - lowest) * scale - Offset;
        if (!(t > 0)) t = 0;  // also a position or offset that is not a number
        if (t > 1) t = 1;
        Color gradient = vertex2 + (vertex1 - vertex2) * t;
        v.color = Color32(gradient * static_cast<Color>(v.color));
    }
}

void Gradienta::Fields(FieldIO& io) {
    io("gradientDir", gradientDir);
    io("Offset", Offset);
    io("vertex1", vertex1);
    io("vertex2", vertex2);
}
