/*
 * Records where an object has been and draws that path as a ribbon turned towards the viewer. Each
 * LateUpdate drops expired points and may add a new one, keeping the list oldest first. Collect
 * copies the list, adds the object's present position and rebuilds the trail's own mesh for the
 * given view.
 */
#include "engine/render/TrailRenderer.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Graphics.h"

namespace engine {
namespace {
constexpr size_t kMaxPoints = 4096;
}

void TrailRenderer::Clear() { points_.clear(); }

void TrailRenderer::AddPosition(Vector3 p) {
    // The oldest point sits at the front, so a full trail loses its tail end.
    if (points_.size() >= kMaxPoints) points_.erase(points_.begin());
    points_.push_back({p, Time::time});
    // Stays set once a point was added, so that autodestruct can tell a trail that has run out
    // from one that has not begun.
    hadPoints_ = true;
}

Vector3 TrailRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount()) return Vector3();
    return points_[static_cast<size_t>(index)].position;
}

void TrailRenderer::Prune() {
    float now = Time::time;
    // Relies on the points being in order of time, so the first live one ends the expired run.
    // With a lifetime of 5 at time 12, a point from 7 goes and one from 7.5 stays. If none is
    // alive, the list is emptied.
    auto firstAlive = std::find_if(points_.begin(), points_.end(), [&](const Point& p) { return now - p.time < time; });
    points_.erase(points_.begin(), firstAlive);
}

void TrailRenderer::LateUpdate() {
    Prune();
    if (emitting) {
        Vector3 here = transform()->position();
        // Measured from the last recorded point, not the last frame, so slow movement adds up
        // until it is far enough.
        if (points_.empty() || (points_.back().position - here).magnitude() >= minVertexDistance) AddPosition(here);
    }
    // An emitting trail has just received a point if it was empty, so this happens only after
    // emitting is switched off.
    if (autodestruct && hadPoints_ && points_.empty()) Destroy(gameObject());
}

Bounds TrailRenderer::bounds() const {
    Bounds b(transform()->position(), Vector3::zero());
    for (const Point& p : points_) b.Encapsulate(p.position);
    // The ribbon's edges lie half a width to either side of the points, so a box around the points
    // alone would be too small.
    b.Expand(std::max(startWidth, endWidth));
    return b;
}

void TrailRenderer::Collect(const RenderView& view, std::vector<DrawItem>& out) {
    // The ribbon runs from the oldest point to the object itself.
    std::vector<Point>& pts = drawn_;
    pts.assign(points_.begin(), points_.end());
    Vector3 head = transform()->position();
    // The head joins only the drawn copy and closes the gap to the last recorded point. A head
    // within about 0.00001 units of that point is left out, as it would give a segment without
    // direction.
    if (emitting && (pts.empty() || (pts.back().position - head).sqrMagnitude() > 1e-10f)) pts.push_back({head, Time::time});
    if (pts.size() < 2) return;
    Bounds box = bounds();
    if (!view.Visible(box)) return;
    if (!mesh_) {
        mesh_ = std::make_shared<Mesh>();
        mesh_->name = "Trail";
        mesh_->MarkDynamic();
    }
    std::vector<Vector3> pos;
    std::vector<Vector2> uv;
    std::vector<Color> col;
    std::vector<uint32_t> idx;
    mesh_->Reclaim(pos, uv, col, idx);
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        // t: 0 at the head (newest), 1 at the tail.
        float t = n > 1 ? 1.0f - static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        // The last point has no successor and takes the direction of the segment before it; at
        // least two points are certain here.
        Vector3 along = i + 1 < n ? pts[i + 1].position - pts[i].position : pts[i].position - pts[i - 1].position;
        Vector3 toEye = view.position - pts[i].position;
        Vector3 side = Vector3::Cross(along, toEye).normalized();
        // The cross product vanishes when the segment points straight at the eye or has no length,
        // so the view's right axis stands in.
        if (side.sqrMagnitude() < 1e-8f) side = view.rotation * Vector3::right();
        float w = Mathf::Lerp(startWidth, endWidth, t) * 0.5f;
        Color c = Color::Lerp(startColor, endColor, t);
        pos.push_back(pts[i].position - side * w);
        pos.push_back(pts[i].position + side * w);
        uv.push_back({t, 0});
        uv.push_back({t, 1});
        col.push_back(c);
        col.push_back(c);
        if (i + 1 < n) {
            uint32_t b = static_cast<uint32_t>(2 * i);
            // Two triangles join this pair of vertices to the next. For i = 1 they are 2, 3, 5 and
            // 2, 5, 4.
            idx.insert(idx.end(), {b, b + 1, b + 3, b, b + 3, b + 2});
        }
    }
    mesh_->SetSubMeshCount(1);
    // Emptied before the vertices change, so no old index can point past a shorter vertex list.
    mesh_->SetIndices({}, 0, false);
    mesh_->SetVertices(std::move(pos));
    mesh_->SetUVs(std::move(uv));
    mesh_->SetColors(std::move(col));
    mesh_->SetIndices(std::move(idx), 0, false);
    mesh_->SetBounds(box);
    const Material* mat = sharedMaterial().get();
    if (!mat) {
        if (!defaultMaterial_) defaultMaterial_ = std::make_shared<Material>(Shader::Find("Particles/Alpha Blended"));
        mat = defaultMaterial_.get();
    }
    DrawItem item;
    // The item holds raw pointers, so the mesh and the fallback material are kept as members and
    // outlive this call.
    item.mesh = mesh_.get();
    item.material = mat;
    item.queue = mat->renderQueue();
    item.sortingOrder = sortingOrder;
    item.depth = Vector3::Dot(box.center - view.position, view.forward);
    item.source = this;
    out.push_back(item);
    MarkVisible(Graphics::frameCount());
}

void TrailRenderer::Fields(FieldIO& io) {
    Renderer::Fields(io);
    io("time", time);
    io("startWidth", startWidth);
    io("endWidth", endWidth);
    io("startColor", startColor);
    io("endColor", endColor);
    io("minVertexDistance", minVertexDistance);
    io("emitting", emitting);
    io("autodestruct", autodestruct);
}

BLOCKBOUT_COMPONENT(TrailRenderer);

}  // namespace engine
