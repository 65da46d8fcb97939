/*
 * Turns a rect and a sprite or texture into quads, or a triangle fan for radial fills, in the
 * rect's local space. PopulateMesh takes the rect, shrinks it when the aspect is kept, and hands
 * it with the sprite's texture coordinates to the builder for the chosen type. MeshInputs must
 * name what those builders read, because the cached mesh is rebuilt only when those bytes change
 * or it is marked dirty; a builder that reads a new field needs it added there. Sliced and tiled
 * pictures fall back to the simple quad when they lack a sprite. A raw picture is one quad with
 * its own texture coordinates.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

BLOCKBOUT_COMPONENT(Image);
BLOCKBOUT_COMPONENT(RawImage);

namespace {
// A tiled image may not explode into more quads than this.
constexpr int kMaxTiles = 4096;

// The corners go bottom-left, top-left, top-right, bottom-right, the order AddUIVertexQuad
// expects. p0 and uv0 belong to the lower-left corner, p1 and uv1 to the upper-right.
void Quad(VertexHelper& vh, Vector2 p0, Vector2 p1, Vector2 uv0, Vector2 uv1, Color32 c) {
    UIVertex q[4];
    q[0].position = {p0.x, p0.y, 0};
    q[1].position = {p0.x, p1.y, 0};
    q[2].position = {p1.x, p1.y, 0};
    q[3].position = {p1.x, p0.y, 0};
    q[0].uv0 = {uv0.x, uv0.y};
    q[1].uv0 = {uv0.x, uv1.y};
    q[2].uv0 = {uv1.x, uv1.y};
    q[3].uv0 = {uv1.x, uv0.y};
    for (auto& v : q) v.color = c;
    vh.AddUIVertexQuad(q);
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

// Sizes in sprite pixels are divided by this ratio. A sprite at 200 on a canvas with a reference
// of 100 gives 2, so 64 sprite pixels take 32 interface units. A missing sprite or canvas counts
// as 100, as does a reference that is zero, negative or NaN.
float Image::pixelsPerUnit() const {
    float spritePpu = activeSprite() ? activeSprite()->pixelsPerUnit() : 100;
    Canvas* c = canvas();
    float ref = c ? c->referencePixelsPerUnit : 100;
    if (!(ref > 0)) ref = 100;
    return spritePpu / ref;
}

std::shared_ptr<Texture> Image::mainTexture() const {
    auto s = activeSprite();
    return s ? s->texture() : nullptr;
}

float Image::preferredWidth() const {
    auto s = activeSprite();
    return s ? s->rect().width / pixelsPerUnit() : 0;
}

float Image::preferredHeight() const {
    auto s = activeSprite();
    return s ? s->rect().height / pixelsPerUnit() : 0;
}

void Image::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!rt || !activeSprite()) return;
    // Bringing both anchors together first makes the size delta the full size; with spread anchors
    // it would be added to the span between them.
    rt->SetAnchorMax(rt->anchorMin());
    rt->SetSizeDelta({preferredWidth(), preferredHeight()});
}

void Image::PopulateMesh(VertexHelper& vh) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Rect r = rt->rect();
    auto s = activeSprite();
    Vector4 uv = s && s->texture() ? s->uv() : Vector4(0, 0, 1, 1);
    // Both heights are divisors below, so a flat sprite or rect keeps its full area.
    if (s && preserveAspect && (type == Type::Simple || type == Type::Filled) && s->rect().height > 0 && r.height > 0) {
        float spriteRatio = s->rect().width / s->rect().height;
        float rectRatio = r.width / r.height;
        Vector2 pivot = rt->pivot();
        // The spare room is shared out by the pivot. A 200x100 sprite in a 100x100 rect has ratio
        // 2 against 1, so the height becomes 50, and a pivot y of 0.5 lifts the bottom edge by 25.
        if (spriteRatio > rectRatio) {
            float h = r.width / spriteRatio;
            r.y += (r.height - h) * pivot.y;
            r.height = h;
        } else {
            float w = r.height * spriteRatio;
            r.x += (r.width - w) * pivot.x;
            r.width = w;
        }
    }
    switch (type) {
        case Type::Sliced: Sliced(vh, r, uv); break;
        case Type::Tiled: Tiled(vh, r, uv); break;
        case Type::Filled: Filled(vh, r, uv); break;
        case Type::Simple:
        default: Simple(vh, r, uv); break;
    }
}

void Image::MeshInputs(MeshKey& key) const {
    Graphic::MeshInputs(key);
    auto s = activeSprite();
    // Only the sprite's address is compared. A sprite whose rect or border is edited in place
    // keeps its address, so the graphic then needs SetVerticesDirty.
    key.Add(s.get());
    if (s && s->texture()) {
        key.Add(s->texture()->width());
        key.Add(s->texture()->height());
    }
    key.Add(type);
    key.Add(preserveAspect);
    // The pivot moves vertices only through the aspect fit, so it stays out of the key otherwise.
    if (preserveAspect)
        if (RectTransform* rt = rectTransform()) key.Add(rt->pivot());
    key.Add(fillCenter);
    key.Add(fillMethod);
    key.Add(fillAmount);
    key.Add(fillClockwise);
    key.Add(fillOrigin);
    key.Add(pixelsPerUnitMultiplier);
    // Borders and tiles scale with the canvas's pixels per unit.
    if (type == Type::Sliced || type == Type::Tiled) key.Add(pixelsPerUnit());
}

void Image::Simple(VertexHelper& vh, const Rect& r, Vector4 uv) const {
    Quad(vh, r.min(), r.max(), {uv.x, uv.y}, {uv.z, uv.w}, Color32(color));
}

void Image::Sliced(VertexHelper& vh, const Rect& r, Vector4 uv) const {
    auto s = activeSprite();
    // With no border the nine cells would come down to the centre one, so a single quad does;
    // fillCenter has no effect in this case.
    if (!s || !s->texture() || s->border() == Vector4::zero()) {
        Simple(vh, r, uv);
        return;
    }
    float ppu = pixelsPerUnit() * (pixelsPerUnitMultiplier > 0 ? pixelsPerUnitMultiplier : 1);
    Vector4 b = s->border() / ppu;
    // Borders that do not fit shrink in proportion.
    for (int axis = 0; axis < 2; ++axis) {
        float size = axis == 0 ? r.width : r.height;
        float sum = axis == 0 ? b.x + b.z : b.y + b.w;
        // Borders of 30 and 10 across a width of 20 give k = 0.5 and become 15 and 5: the two
        // sides meet and the middle column has no width.
        if (sum > size && sum > 0) {
            float k = size / sum;
            if (axis == 0) {
                b.x *= k;
                b.z *= k;
            } else {
                b.y *= k;
                b.w *= k;
            }
        }
    }
    const float tw = static_cast<float>(s->texture()->width()), th = static_cast<float>(s->texture()->height());
    Rect sr = s->rect();
    // Positions use the scaled and perhaps shrunk border b, texture coordinates the sprite's own
    // border in texture pixels. A squeezed corner therefore still shows its whole artwork.
    Vector4 sb = s->border();
    float xs[4] = {r.xMin(), r.xMin() + b.x, r.xMax() - b.z, r.xMax()};
    float ys[4] = {r.yMin(), r.yMin() + b.y, r.yMax() - b.w, r.yMax()};
    float us[4] = {uv.x, (sr.xMin() + sb.x) / tw, (sr.xMax() - sb.z) / tw, uv.z};
    float vs[4] = {uv.y, (sr.yMin() + sb.y) / th, (sr.yMax() - sb.w) / th, uv.w};
    Color32 c(color);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            if (!fillCenter && x == 1 && y == 1) continue;
            // Columns and rows without extent, from a zero border or a squeezed middle, add no
            // quads.
            if (xs[x + 1] <= xs[x] || ys[y + 1] <= ys[y]) continue;
            Quad(vh, {xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, {us[x], vs[y]}, {us[x + 1], vs[y + 1]}, c);
        }
}

void Image::Tiled(VertexHelper& vh, const Rect& r, Vector4 uv) const {
    auto s = activeSprite();
    float ppu = pixelsPerUnit() * (pixelsPerUnitMultiplier > 0 ? pixelsPerUnitMultiplier : 1);
    if (!s || !(ppu > 0)) {
        Simple(vh, r, uv);
        return;
    }
    float tileW = s->rect().width / ppu, tileH = s->rect().height / ppu;
    // The negated tests also stop NaN. A tile size that is not positive would keep the loops below
    // from ever reaching the far edge.
    if (!(tileW > 0) || !(tileH > 0) || r.width <= 0 || r.height <= 0) return;
    // Counting in double keeps a huge tile count from overflowing before it is compared with the
    // limit.
    double nx = std::ceil(r.width / tileW), ny = std::ceil(r.height / tileH);
    if (nx * ny > kMaxTiles) {
        Log::Warning("Image '" + name() + "': tiles too small for the rect; drawn as one picture");
        Simple(vh, r, uv);
        return;
    }
    Color32 c(color);
    for (float y = r.yMin(); y < r.yMax(); y += tileH)
        for (float x = r.xMin(); x < r.xMax(); x += tileW) {
            // The last column and row are cut, not squeezed. With tiles 100 wide in a rect 250
            // wide, the third is 50 wide, fu is 0.5, and it shows the left half of the sprite.
            float x1 = std::min(x + tileW, r.xMax()), y1 = std::min(y + tileH, r.yMax());
            float fu = (x1 - x) / tileW, fv = (y1 - y) / tileH;
            Quad(vh, {x, y}, {x1, y1}, {uv.x, uv.y}, {Lerp(uv.x, uv.z, fu), Lerp(uv.y, uv.w, fv)}, c);
        }
}

void Image::Filled(VertexHelper& vh, const Rect& r, Vector4 uv) const {
    float amount = Mathf::Clamp01(fillAmount);
    if (amount <= 0) return;
    Color32 c(color);
    // Points in 0..1 of the rect, mapped to position and texture coordinates.
    auto vert = [&](Vector2 n) {
        UIVertex v;
        v.position = {Lerp(r.xMin(), r.xMax(), n.x), Lerp(r.yMin(), r.yMax(), n.y), 0};
        v.uv0 = {Lerp(uv.x, uv.z, n.x), Lerp(uv.y, uv.w, n.y)};
        v.color = c;
        return v;
    };
    // One side of the 0..1 square is moved, and vert maps position and texture from the same
    // point, so the picture is cropped. A horizontal amount of 0.25 from origin 1 sets lo to 0.75
    // and leaves the right quarter.
    if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
        bool h = fillMethod == FillMethod::Horizontal;
        Vector2 n0{0, 0}, n1{1, 1};
        bool fromEnd = fillOrigin == 1;
        float& lo = h ? n0.x : n0.y;
        float& hi = h ? n1.x : n1.y;
        if (fromEnd)
            lo = 1 - amount;
        else
            hi = amount;
        UIVertex q[4] = {vert(n0), vert({n0.x, n1.y}), vert(n1), vert({n1.x, n0.y})};
        vh.AddUIVertexQuad(q);
        return;
    }
    // Radial: a fan from a centre point over the swept angle, in the rect's 0..1 square.
    Vector2 centre{0.5f, 0.5f};
    // Angles are in degrees, counterclockwise from the right; startCw is where a clockwise sweep
    // begins. Radial90 from origin 0 stands in the bottom-left corner and sweeps from 90 (up) to 0
    // (right).
    float startCw = 0, sweep = 360;
    // The origin indexes the tables below, and code can set the public field to any integer, so it
    // is clamped here as well as on load.
    int origin = std::clamp(fillOrigin, 0, 3);
    if (fillMethod == FillMethod::Radial360) {
        static const float starts[4] = {-90, 180, 90, 0};  // bottom, left, top, right
        startCw = starts[origin];
        sweep = 360;
    } else if (fillMethod == FillMethod::Radial180) {
        static const Vector2 centres[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
        static const float starts[4] = {180, 90, 0, -90};
        centre = centres[origin];
        startCw = starts[origin];
        sweep = 180;
    } else {
        static const Vector2 centres[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        static const float starts[4] = {90, 0, -90, 180};
        centre = centres[origin];
        startCw = starts[origin];
        sweep = 90;
    }
    float a0, a1;
    if (fillClockwise) {
        a0 = startCw;
        a1 = startCw - sweep * amount;
    } else {
        a0 = startCw - sweep;  // the sweep's other end
        // A full circle begins at the origin edge in both directions, while the partial sweeps
        // begin counterclockwise from their far end.
        if (fillMethod == FillMethod::Radial360) a0 = startCw;
        a1 = a0 + sweep * amount;
    }
    // Follows a ray from the centre to the nearest side of the square. From (0.5, 0.5) at 45
    // degrees both axes give t of about 0.707, which lands on (1, 1). An axis the ray hardly moves
    // along is skipped to avoid dividing by almost zero, and so is a side the centre already lies
    // on.
    auto edgePoint = [&](float deg) {
        Vector2 d{std::cos(deg * Mathf::Deg2Rad), std::sin(deg * Mathf::Deg2Rad)};
        float t = Mathf::Infinity;
        for (int axis = 0; axis < 2; ++axis) {
            if (std::fabs(d[axis]) < 1e-7f) continue;
            float bound = d[axis] > 0 ? 1.0f : 0.0f;
            float ta = (bound - centre[axis]) / d[axis];
            if (ta > 1e-6f) t = std::min(t, ta);
        }
        if (t == Mathf::Infinity) return centre;
        return Vector2(std::clamp(centre.x + d.x * t, 0.0f, 1.0f), std::clamp(centre.y + d.y * t, 0.0f, 1.0f));
    };
    // The fan's rim runs through the start angle, each square corner inside the sweep, and the end
    // angle. Without the corners, straight edges would cut them off.
    std::vector<float> angles{a0};
    float lo = std::min(a0, a1), hi = std::max(a0, a1);
    const Vector2 corners[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const Vector2& q : corners) {
        Vector2 d = q - centre;
        if (d.sqrMagnitude() < 1e-12f) continue;
        float phi = std::atan2(d.y, d.x) * Mathf::Rad2Deg;
        // atan2 stays within -180..180 but the sweep may not, so whole turns are tried. Clockwise
        // from -90 to -450, the top-right corner at 45 is found as -315.
        for (int k = -2; k <= 2; ++k) {
            float a = phi + 360.0f * k;
            if (a > lo + 1e-4f && a < hi - 1e-4f) angles.push_back(a);
        }
    }
    // The start angle stays first; the corners follow in the direction of the sweep.
    if (fillClockwise)
        std::sort(angles.begin() + 1, angles.end(), std::greater<float>());
    else
        std::sort(angles.begin() + 1, angles.end());
    angles.push_back(a1);
    int c0 = vh.currentVertCount();
    vh.AddVert(vert(centre));
    for (float a : angles) vh.AddVert(vert(edgePoint(a)));
    // Swapping the last two indices gives both directions the same winding as the quads.
    for (int k = 0; k + 1 < static_cast<int>(angles.size()); ++k)
        fillClockwise ? vh.AddTriangle(c0, c0 + 1 + k, c0 + 2 + k) : vh.AddTriangle(c0, c0 + 2 + k, c0 + 1 + k);
}

void Image::Fields(FieldIO& io) {
    Graphic::Fields(io);
    io("sprite", sprite);
    // "type" names the component in files, so the image type goes by another name there.
    io("imageType", type);
    io("preserveAspect", preserveAspect);
    io("fillCenter", fillCenter);
    io("fillMethod", fillMethod);
    io("fillAmount", fillAmount);
    io("fillClockwise", fillClockwise);
    io("fillOrigin", fillOrigin);
    io("pixelsPerUnitMultiplier", pixelsPerUnitMultiplier);
    // A file may hold values outside the range; they are brought in once here, and Filled clamps
    // again for values set by code.
    if (io.reading()) {
        fillAmount = Mathf::Clamp01(fillAmount);
        fillOrigin = std::clamp(fillOrigin, 0, 3);
    }
}

// ---- RawImage

void RawImage::PopulateMesh(VertexHelper& vh) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Rect r = rt->rect();
    Quad(vh, r.min(), r.max(), uvRect.min(), uvRect.max(), Color32(color));
}

// The texture is left out because the vertices do not depend on it, only on the rect, uvRect and
// colour.
void RawImage::MeshInputs(MeshKey& key) const {
    Graphic::MeshInputs(key);
    key.Add(uvRect);
}

void RawImage::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!rt || !texture) return;
    rt->SetAnchorMax(rt->anchorMin());
    // Sized to the part shown: a texture 256 wide with a uvRect width of 0.5 gives 128.
    rt->SetSizeDelta({texture->width() * uvRect.width, texture->height() * uvRect.height});
}

void RawImage::Fields(FieldIO& io) {
    Graphic::Fields(io);
    io("texture", texture);
    io("uvRect", uvRect);
}

}  // namespace engine
