/*
 * Keeps the list of enabled canvases, fits screen-space roots to the screen and flattens each
 * root's tree into a sorted draw list. A canvas joins the list when enabled and leaves it when
 * disabled; the sizing, layout and drawing passes loop over it and pick out the roots. Sizing has
 * to come before layout, and layout before the draw list, because clip rectangles are read from
 * the transforms while the list is built. The walk hands alpha, blocking, clipping and sorting
 * down the tree, so an item already holds what its parents decided.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/platform/Device.h"
#include "engine/core/ComponentCast.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"

namespace engine {

BLOCKBOUT_COMPONENT(Canvas);
BLOCKBOUT_COMPONENT(CanvasScaler);
BLOCKBOUT_COMPONENT(GraphicRaycaster);
BLOCKBOUT_COMPONENT(CanvasGroup);
BLOCKBOUT_COMPONENT(Mask);
BLOCKBOUT_COMPONENT(RectMask2D);

namespace {
// Allocated once and not freed, so a canvas disabled during program exit still finds a live list.
std::vector<Canvas*>& Registry() {
    static std::vector<Canvas*>* r = new std::vector<Canvas*>();
    return *r;
}

// The first enabled T on the object, or null; a disabled one does not hide an enabled one after
// it.
template <class T>
T* EnabledOn(const GameObject* go) {
    T* found = nullptr;
    ForComponents<T>(go, [&](T& c) {
        if (!found && c.enabled()) found = &c;
    });
    return found;
}

// Rectangles that do not meet give a zero size instead of a negative one: x spans 0 to 10 and 20
// to 30 give x0 = 20 and x1 = 10, and x1 is raised to 20.
Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    if (x1 < x0) x1 = x0;
    if (y1 < y0) y1 = y0;
    return Rect::MinMaxRect(x0, y0, x1, y1);
}

// Passed by value down the walk, so a change made at one object reaches its descendants but not
// its siblings.
struct WalkState {
    Canvas* root = nullptr;
    Canvas* sorting = nullptr;
    float alpha = 1;
    bool blocks = true;
    bool raycaster = false;
    bool clipped = false;
    Rect clip;
};

// Adds the object's own graphics before those of its children, which puts children later in the
// list and so on top.
void Walk(GameObject* go, WalkState st, std::vector<UIDrawItem>& out) {
    if (!go->activeSelf()) return;
    // One pass over the components finds what every kind below asks of them.
    Canvas* canvas = nullptr;
    Mask* mask = nullptr;
    bool rectMask = false;
    // Filled and drawn before the children are walked, so one list serves the whole walk.
    static auto* graphics = new std::vector<Graphic*>();
    graphics->clear();
    for (auto& comp : go->components()) {
        if (comp->IsDestroyed()) continue;
        Component* c = comp.get();
        if (!canvas) canvas = CachedCast<Canvas>(c);
        // Graphics are only collected in this loop and turned into items after it, so a raycaster
        // or group counts even when it sits after the graphic in the component list.
        if (auto* r = CachedCast<GraphicRaycaster>(c); r && r->enabled()) st.raycaster = true;
        if (auto* g = CachedCast<CanvasGroup>(c); g && g->enabled()) {
            // Replaces the inherited values instead of combining them: under a parent at 0.5, a
            // group at 0.8 gives 0.8 here and 0.4 in the other branch.
            if (g->ignoreParentGroups) {
                st.alpha = g->alpha;
                st.blocks = g->blocksRaycasts;
            } else {
                st.alpha *= g->alpha;
                st.blocks = st.blocks && g->blocksRaycasts;
            }
        }
        if (auto* m = CachedCast<Mask>(c); m && !mask && m->enabled()) mask = m;
        if (auto* m = CachedCast<RectMask2D>(c); m && m->enabled()) rectMask = true;
        if (auto* g = CachedCast<Graphic>(c); g && g->enabled()) graphics->push_back(g);
    }
    if (canvas) {
        if (!canvas->enabled()) return;  // a switched-off canvas hides its whole tree
        // A nested canvas without overrideSorting leaves the inherited one in place, so its
        // graphics sort with the canvas around it.
        if (canvas == st.root || canvas->overrideSorting) st.sorting = canvas;
    }
    for (Graphic* g : *graphics) {
        UIDrawItem item;
        item.visible = !(mask && !mask->showMaskGraphic);
        item.graphic = g;
        item.rootCanvas = st.root;
        item.sortingCanvas = st.sorting;
        item.sortingOrder = st.sorting ? st.sorting->sortingOrder : 0;
        Color t = g->tintColor();
        t.a *= st.alpha;
        item.tint = t;
        item.clipped = st.clipped;
        item.clipRect = st.clip;
        item.raycastable = g->raycastTarget && st.raycaster && st.blocks && st.root->renderMode != RenderMode::WorldSpace;
        out.push_back(item);
    }
    // The clip changes only after the object's own items are out, so a mask limits its children
    // and not its own graphic. Nested masks narrow the clip to their overlap.
    if (mask || rectMask) {
        if (auto* rt = CachedCast<RectTransform>(go->transform())) {
            Rect r = rt->GetScreenRect();
            st.clip = st.clipped ? Intersect(st.clip, r) : r;
            st.clipped = true;
        }
    }
    for (Transform* child : go->transform()->children()) Walk(child->gameObject(), st, out);
}
}  // namespace

// ---- Canvas

void Canvas::Awake() {
    RequireRectTransform(gameObject());
}

void Canvas::OnEnable() {
    auto& r = Registry();
    // A second entry would draw the whole canvas twice.
    if (std::find(r.begin(), r.end(), this) == r.end()) r.push_back(this);
    UpdateRootRects();
}

void Canvas::OnDisable() {
    auto& r = Registry();
    // Keeps the others in their order, which decides who is on top when sorting orders are equal.
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

const std::vector<Canvas*>& Canvas::allCanvases() { return Registry(); }

RectTransform* Canvas::rectTransform() const { return CachedCast<RectTransform>(transform()); }

bool Canvas::isRootCanvas() const { return rootCanvas() == this; }

// Climbs to the very top and keeps the last enabled canvas met, so disabled ancestors are passed
// over. With none above, the canvas is its own root.
Canvas* Canvas::rootCanvas() const {
    const Canvas* top = this;
    for (Transform* t = transform() ? transform()->parent() : nullptr; t; t = t->parent())
        if (Canvas* c = EnabledOn<Canvas>(t->gameObject())) top = c;
    return const_cast<Canvas*>(top);
}

// Nested canvases report their root's factor. On a screen-space root an enabled scaler wins over
// the stored value; a world-space root uses the stored value even with a scaler.
float Canvas::scaleFactor() const {
    const Canvas* root = rootCanvas();
    if (root->renderMode != RenderMode::WorldSpace && root->gameObject())
        if (auto* scaler = EnabledOn<CanvasScaler>(root->gameObject()))
            return scaler->ComputeScale({static_cast<float>(Device::ScreenWidth()),
                                         static_cast<float>(Device::ScreenHeight())});
    return root->scaleFactor_;
}

void Canvas::SetScaleFactor(float f) {
    // Written as a negated test so that NaN is refused too; a bad value leaves the old factor in
    // place.
    if (!(f > 0) || !std::isfinite(f)) return;
    scaleFactor_ = f;
    UpdateRootRects();
}

Rect Canvas::pixelRect() const {
    RectTransform* rt = rectTransform();
    return rt ? rt->GetScreenRect() : Rect();
}

void Canvas::Fields(FieldIO& io) {
    io("renderMode", renderMode);
    io("sortingOrder", sortingOrder);
    io("overrideSorting", overrideSorting);
    io("referencePixelsPerUnit", referencePixelsPerUnit);
    // Goes through a copy so that a zero, negative or non-finite value in a scene cannot replace
    // the current factor.
    float f = scaleFactor_;
    io("scaleFactor", f);
    if (io.reading() && f > 0 && std::isfinite(f)) scaleFactor_ = f;
}

// On a 1920 by 1080 screen with scale 2 the rect becomes 960 by 540 units, scaled by 2 and centred
// at (960, 540), which covers the screen exactly.
void Canvas::UpdateRootRects() {
    const float w = static_cast<float>(Device::ScreenWidth()), h = static_cast<float>(Device::ScreenHeight());
    for (Canvas* c : Registry()) {
        if (c->renderMode == RenderMode::WorldSpace || !c->isRootCanvas() || !c->gameObject()->activeInHierarchy())
            continue;
        RectTransform* rt = c->rectTransform();
        if (!rt) continue;
        float s = c->scaleFactor();
        if (!(s > 0) || !std::isfinite(s)) s = 1;
        // The scaler's value overwrites the canvas's own on every update, so with a scaler present
        // it must be set there.
        if (auto* scaler = EnabledOn<CanvasScaler>(c->gameObject())) c->referencePixelsPerUnit = scaler->referencePixelsPerUnit;
        if (rt->localRotation() != Quaternion::identity()) rt->SetLocalRotation(Quaternion::identity());
        Vector3 scale{s, s, s};
        if (!(rt->localScale().x == s && rt->localScale().y == s && rt->localScale().z == s)) rt->SetLocalScale(scale);
        // With both anchors at one corner, the size delta is the full size and the position counts
        // from the bottom left.
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetPivot({0.5f, 0.5f});
        rt->SetSizeDelta({w / s, h / s});
        rt->SetAnchoredPosition({w / 2, h / 2});
    }
}

// Layout divides up the root rects, so these are set first. World-space roots keep their rects but
// are laid out too.
void Canvas::ForceUpdateCanvases() {
    UpdateRootRects();
    for (Canvas* c : Registry())
        if (c->isRootCanvas() && c->gameObject()->activeInHierarchy())
            if (RectTransform* rt = c->rectTransform()) LayoutRebuilder::RebuildTree(rt);
}

std::vector<UIDrawItem> Canvas::BuildDrawList() {
    std::vector<UIDrawItem> items;
    BuildDrawList(items);
    return items;
}

void Canvas::BuildDrawList(std::vector<UIDrawItem>& items) {
    items.clear();
    for (Canvas* c : Registry()) {
        // Nested canvases are skipped because the walk from their root reaches them; starting
        // there as well would list their graphics twice.
        if (!c->isRootCanvas() || !c->gameObject()->activeInHierarchy()) continue;
        WalkState st;
        st.root = c;
        st.sorting = c;
        // Groups above a root canvas still count.
        if (Transform* p = c->transform()->parent()) {
            st.alpha = CanvasGroup::Alpha(p->gameObject());
            st.blocks = CanvasGroup::BlocksRaycasts(p->gameObject());
        }
        Walk(c->gameObject(), st, items);
    }
    // Usually in order already; a stable sort would take a buffer every frame.
    auto before = [](const UIDrawItem& a, const UIDrawItem& b) { return a.sortingOrder < b.sortingOrder; };
    // Stability keeps the walk's order among equal sorting orders, so children stay above their
    // parents.
    if (!std::is_sorted(items.begin(), items.end(), before)) std::stable_sort(items.begin(), items.end(), before);
}

// ---- CanvasScaler

float CanvasScaler::ComputeScale(Vector2 screen) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1;
    // Zero sizes would otherwise lead to a division by zero or the logarithm of zero; the negated
    // tests catch NaN as well.
    if (!(referenceResolution.x > 0) || !(referenceResolution.y > 0) || !(screen.x > 0) || !(screen.y > 0)) return 1;
    float sx = screen.x / referenceResolution.x, sy = screen.y / referenceResolution.y;
    // For a 1600 by 600 screen and an 800 by 600 reference, sx is 2 and sy is 1: Expand gives 1,
    // Shrink gives 2.
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand: return std::min(sx, sy);
        case ScreenMatchMode::Shrink: return std::max(sx, sy);
        case ScreenMatchMode::MatchWidthOrHeight:
        default: {
            // Blending in log space keeps a 2x wider and a 2x taller screen symmetrical.
            float m = Mathf::Clamp01(matchWidthOrHeight);
            // With sx = 2, sy = 0.5 and m = 0.5 the logarithms are 1 and -1, their blend is 0 and
            // the scale is 1; a plain average would give 1.25.
            float lw = std::log2(sx), lh = std::log2(sy);
            return std::pow(2.0f, lw + (lh - lw) * m);
        }
    }
}

void CanvasScaler::Fields(FieldIO& io) {
    io("uiScaleMode", uiScaleMode);
    io("scaleFactor", scaleFactor);
    io("referenceResolution", referenceResolution);
    io("screenMatchMode", screenMatchMode);
    io("matchWidthOrHeight", matchWidthOrHeight);
    io("referencePixelsPerUnit", referencePixelsPerUnit);
}

// ---- CanvasGroup

void CanvasGroup::Fields(FieldIO& io) {
    io("alpha", alpha);
    io("interactable", interactable);
    io("blocksRaycasts", blocksRaycasts);
    io("ignoreParentGroups", ignoreParentGroups);
}

namespace {
// Visits enabled groups from the object itself upwards. A group that ignores its parents is still
// visited, as are others on its object, and only then does the climb stop. A null object visits
// nothing, leaving callers with true or an alpha of 1.
template <class F>
void ForGroupsUp(const GameObject* go, F&& visit) {
    for (const GameObject* g = go; g;) {
        bool stop = false;
        ForComponents<CanvasGroup>(g, [&](CanvasGroup& c) {
            if (!c.enabled()) return;
            visit(c);
            if (c.ignoreParentGroups) stop = true;
        });
        if (stop) return;
        Transform* p = g->transform()->parent();
        g = p ? p->gameObject() : nullptr;
    }
}
}  // namespace

// One group that is not interactable is enough to refuse, unless a group below it ignores its
// parents.
bool CanvasGroup::AllowsInteraction(const GameObject* go) {
    bool ok = true;
    ForGroupsUp(go, [&](const CanvasGroup& c) { ok = ok && c.interactable; });
    return ok;
}

bool CanvasGroup::BlocksRaycasts(const GameObject* go) {
    bool ok = true;
    ForGroupsUp(go, [&](const CanvasGroup& c) { ok = ok && c.blocksRaycasts; });
    return ok;
}

// Alphas multiply: 0.5 on the object and 0.5 on its parent give 0.25.
float CanvasGroup::Alpha(const GameObject* go) {
    float a = 1;
    ForGroupsUp(go, [&](const CanvasGroup& c) { a *= c.alpha; });
    return a;
}

void Mask::Fields(FieldIO& io) { io("showMaskGraphic", showMaskGraphic); }

}  // namespace engine
