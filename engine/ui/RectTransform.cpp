/*
 * Keeps a rectangle's local x and y in step with its anchored values, in both directions. Setters
 * store a value and call Apply, which writes the local position and passes a changed rect on to
 * the children. A position set from outside reaches OnTransformChanged, which works out the
 * anchored position from it instead. The flag `applying_` keeps the two directions from feeding
 * each other, while `lastParent_` and `lastLocal_` tell a bare change of parent from a real move.
 * The rect is computed from the parent's on each request; `lastRect_` only decides whether
 * children need an update.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace engine {

BLOCKBOUT_COMPONENT(RectTransform);

RectTransform* RequireRectTransform(GameObject* go) { return go ? go->UseTransform<RectTransform>() : nullptr; }

namespace {
// Exact, without tolerance: even the smallest change gets past the early returns in the setters.
bool Same(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }
bool Same(const Rect& a, const Rect& b) { return a == b; }
}  // namespace

// A root, or a child of a plain Transform, gets an empty rect, so its anchors add nothing and its
// size is `sizeDelta_` alone.
Rect RectTransform::ParentRect() const {
    if (auto* p = dynamic_cast<const RectTransform*>(parent())) return p->rect();
    return {};
}

// The point in the parent's space from which the anchored position is measured: the pivot's
// fraction of the way along the anchor span. With anchors 0 to 1, pivot 0.25 and a parent from x
// -100 to 100, it lies at -50.
Vector2 RectTransform::AnchorReference(const Rect& pr) const {
    Vector2 n{anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x,
              anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y};
    return {pr.x + pr.width * n.x, pr.y + pr.height * n.y};
}

// Recurses up the chain of rect parents. For a parent 200 wide, anchors 0 to 1, size delta -20 and
// pivot 0.5, the width is 180 and x is -90.
Rect RectTransform::rect() const {
    Rect pr = ParentRect();
    Vector2 size{pr.width * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x,
                 pr.height * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

void RectTransform::Apply() {
    Vector2 p = AnchorReference(ParentRect()) + anchoredPosition_;
    Vector3 lp = localPosition();
    if (lp.x != p.x || lp.y != p.y) {
        // An OnTransformChanged raised during this write must return at once, or it would derive
        // the anchored position again from its own result.
        applying_ = true;
        SetLocalPosition({p.x, p.y, lp.z});
        applying_ = false;
    }
    // Recorded even when the position did not change, since the parent may have.
    lastParent_ = parent();
    lastLocal_ = p;
    ChildrenFollow();
}

// Children depend on this rect but not on its position, so a pure move stops here. Each child's
// Apply calls this in turn, and the update descends only as far as rects really change.
void RectTransform::ChildrenFollow() {
    Rect r = rect();
    if (Same(r, lastRect_)) return;
    lastRect_ = r;
    for (Transform* c : children())
        if (auto* rc = dynamic_cast<RectTransform*>(c)) rc->Apply();
}

void RectTransform::OnTransformChanged() {
    if (applying_) return;
    Vector3 lp = localPosition();
    if (parent() != lastParent_ && Same({lp.x, lp.y}, lastLocal_)) {
        // Moved under a new parent without a position change (worldPositionStays false): the
        // anchored values hold and the position follows the new parent's rect.
        Apply();
        return;
    }
    // Someone placed the object: the anchored position takes the new place.
    anchoredPosition_ = Vector2(lp.x, lp.y) - AnchorReference(ParentRect());
    lastParent_ = parent();
    lastLocal_ = {lp.x, lp.y};
    // Matters when a new parent has given this rect another size.
    ChildrenFollow();
}

// With anchored x 30, size delta 100 and pivot 0.5 the offsets are -20 and 80; their difference is
// always the size delta.
Vector2 RectTransform::offsetMin() const {
    return {anchoredPosition_.x - sizeDelta_.x * pivot_.x, anchoredPosition_.y - sizeDelta_.y * pivot_.y};
}

Vector2 RectTransform::offsetMax() const {
    return {anchoredPosition_.x + sizeDelta_.x * (1 - pivot_.x), anchoredPosition_.y + sizeDelta_.y * (1 - pivot_.y)};
}

// The anchored position and size delta keep their values, so moving an anchor moves or resizes the
// rectangle itself.
void RectTransform::SetAnchorMin(Vector2 v) {
    if (Same(v, anchorMin_)) return;
    anchorMin_ = v;
    Apply();
}

void RectTransform::SetAnchorMax(Vector2 v) {
    if (Same(v, anchorMax_)) return;
    anchorMax_ = v;
    Apply();
}

// Both anchors are stored before the single Apply, so children never see a rect made of one new
// and one old anchor.
void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    if (Same(min, anchorMin_) && Same(max, anchorMax_)) return;
    anchorMin_ = min;
    anchorMax_ = max;
    Apply();
}

// The anchored position stays, so the rectangle shifts around it: at width 100, going from pivot
// 0.5 to 0 turns the local span -50 to 50 into 0 to 100.
void RectTransform::SetPivot(Vector2 v) {
    if (Same(v, pivot_)) return;
    pivot_ = v;
    Apply();
}

void RectTransform::SetAnchoredPosition(Vector2 v) {
    if (Same(v, anchoredPosition_)) return;
    anchoredPosition_ = v;
    Apply();
}

void RectTransform::SetAnchoredPosition3D(Vector3 v) {
    Vector3 lp = localPosition();
    if (lp.z != v.z) {
        // Local z does not follow from the anchored values and is written directly, under the same
        // guard as in Apply.
        applying_ = true;
        SetLocalPosition({lp.x, lp.y, v.z});
        applying_ = false;
    }
    anchoredPosition_ = {v.x, v.y};
    Apply();
}

void RectTransform::SetSizeDelta(Vector2 v) {
    if (Same(v, sizeDelta_)) return;
    sizeDelta_ = v;
    Apply();
}

// Moves the lower-left corner and leaves the upper-right where it is. From offsets -50 and 50 with
// pivot 0.5, setting -30 gives d 20, size delta 80 and anchored position 10, hence offsets -30 and
// 50.
void RectTransform::SetOffsetMin(Vector2 v) {
    Vector2 d = v - offsetMin();
    sizeDelta_ -= d;
    anchoredPosition_ += Vector2(d.x * (1 - pivot_.x), d.y * (1 - pivot_.y));
    Apply();
}

void RectTransform::SetOffsetMax(Vector2 v) {
    Vector2 d = v - offsetMax();
    sizeDelta_ += d;
    anchoredPosition_ += Vector2(d.x * pivot_.x, d.y * pivot_.y);
    Apply();
}

void RectTransform::GetLocalCorners(Vector3 corners[4]) const {
    Rect r = rect();
    corners[0] = {r.xMin(), r.yMin(), 0};
    corners[1] = {r.xMin(), r.yMax(), 0};
    corners[2] = {r.xMax(), r.yMax(), 0};
    corners[3] = {r.xMax(), r.yMin(), 0};
}

void RectTransform::GetWorldCorners(Vector3 corners[4]) const {
    GetLocalCorners(corners);
    for (int i = 0; i < 4; ++i) corners[i] = TransformPoint(corners[i]);
}

Rect RectTransform::GetScreenRect() const {
    Vector3 c[4];
    GetWorldCorners(c);
    // Rotation or a negative scale can make any corner the outermost one, so all four are
    // compared.
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::fmin(x0, c[i].x);
        x1 = std::fmax(x1, c[i].x);
        y0 = std::fmin(y0, c[i].y);
        y1 = std::fmax(y1, c[i].y);
    }
    return Rect::MinMaxRect(x0, y0, x1, y1);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    int i = static_cast<int>(axis);
    Rect pr = ParentRect();
    float parentSize = i == 0 ? pr.width : pr.height;
    Vector2 sd = sizeDelta_;
    // For size 150 in a parent 400 wide with anchors 0.25 to 0.75, the span already gives 200 and
    // the delta becomes -50.
    sd[i] = size - parentSize * (anchorMax_[i] - anchorMin_[i]);
    SetSizeDelta(sd);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
    bool end = edge == Edge::Top || edge == Edge::Right;
    float a = end ? 1.0f : 0.0f;
    Vector2 amin = anchorMin_, amax = anchorMax_, sd = sizeDelta_, ap = anchoredPosition_;
    amin[axis] = a;
    amax[axis] = a;
    sd[axis] = size;
    // Measured from the chosen edge to the pivot. With inset 10, size 100 and pivot 0.5 this is 60
    // from the left edge, or -60 from the right.
    ap[axis] = end ? -inset - size * (1 - pivot_[axis]) : inset + size * pivot_[axis];
    if (Same(amin, anchorMin_) && Same(amax, anchorMax_) && Same(sd, sizeDelta_) && Same(ap, anchoredPosition_)) return;
    anchorMin_ = amin;
    anchorMax_ = amax;
    sizeDelta_ = sd;
    anchoredPosition_ = ap;
    Apply();
}

bool RectTransform::ScreenPointToLocalPoint(Vector2 screenPoint, Vector2& local) const {
    // Intersect the view ray (along z) with the rect's plane, then go to local space.
    Vector3 origin = TransformPoint(Vector3::zero());
    Vector3 normal = TransformDirection(Vector3::forward());
    // The plane is parallel to the view ray, and the division below would blow up.
    if (std::fabs(normal.z) < 1e-6f) return false;
    // Solves for the depth at which (screen x, screen y, t) lies on the plane; an unrotated rect
    // at z 5 gives t 5.
    float t = Vector3::Dot(origin - Vector3(screenPoint.x, screenPoint.y, 0), normal) / normal.z;
    Vector3 hit{screenPoint.x, screenPoint.y, t};
    Vector3 l = InverseTransformPoint(hit);
    local = {l.x, l.y};
    // `local` is written even when the result is not finite, so callers must check the return
    // value.
    return std::isfinite(local.x) && std::isfinite(local.y);
}

bool RectTransform::ContainsScreenPoint(Vector2 screenPoint) const {
    Vector3 s = lossyScale();
    if (s.x == 0 || s.y == 0) return false;  // squashed flat: nothing to touch
    Vector2 l;
    if (!ScreenPointToLocalPoint(screenPoint, l)) return false;
    Rect r = rect();
    // Borders count as inside. The size tests are needed because an empty rect would otherwise
    // still contain the points on its own line.
    return l.x >= r.xMin() && l.x <= r.xMax() && l.y >= r.yMin() && l.y <= r.yMax() && r.width > 0 && r.height > 0;
}

void RectTransform::Fields(FieldIO& io) {
    Transform::Fields(io);
    Vector2 amin = anchorMin_, amax = anchorMax_, pv = pivot_, ap = anchoredPosition_, sd = sizeDelta_;
    io("anchorMin", amin);
    io("anchorMax", amax);
    io("pivot", pv);
    io("anchoredPosition", ap);
    io("sizeDelta", sd);
    // When writing, the method ends here; the offsets are accepted as input but not written out.
    if (!io.reading()) return;
    anchorMin_ = amin;
    anchorMax_ = amax;
    pivot_ = pv;
    anchoredPosition_ = ap;
    sizeDelta_ = sd;
    Apply();
    Vector2 omin = offsetMin(), omax = offsetMax();
    io("offsetMin", omin);
    io("offsetMax", omax);
    // Offsets come last and so override the size delta and anchored position read above. Each
    // setter holds the opposite corner, so both can be applied in turn.
    if (io.has("offsetMin")) SetOffsetMin(omin);
    if (io.has("offsetMax")) SetOffsetMax(omax);
}

}  // namespace engine
