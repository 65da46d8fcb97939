/*
 * Builds the triangles of interface elements, applies shadow and outline effects to them, and runs
 * timed tint fades. CachedMesh collects everything the mesh depends on into a key and rebuilds
 * through BuildMesh when that key differs, when the mesh is marked dirty, or when an effect cannot
 * describe its inputs. BuildMesh fills a VertexHelper from PopulateMesh and then lets each active
 * effect rewrite it. Fades work separately: CrossFadeColor puts the graphic on a shared list that
 * AdvanceFades steps, and the tint is not among the base mesh inputs.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/core/ComponentCast.h"
#include "engine/ui/RectTransform.h"

namespace engine {

BLOCKBOUT_COMPONENT(Shadow);
BLOCKBOUT_COMPONENT(Outline);

namespace {
long long rebuilds = 0;
// Shared by all graphics and raised before use, so no two rebuilds get the same version and 0 is
// not given out.
uint64_t lastMeshVersion = 0;

// Graphics with a running cross-fade.
std::vector<Ref<Graphic>>& Fading() {
    static std::vector<Ref<Graphic>>* list = new std::vector<Ref<Graphic>>();
    return *list;
}
}  // namespace

// ---- VertexHelper

void VertexHelper::AddVert(Vector3 position, Color32 color, Vector2 uv0) {
    UIVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = uv0;
    vertices_.push_back(v);
}

// Indices are not checked here; they must refer to vertices of this helper by the time the mesh is
// used.
void VertexHelper::AddTriangle(int a, int b, int c) {
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
}

// The corners must go round the quad in order, since both triangles share the diagonal from corner
// 0 to 2. With 4 vertices already present, the triangles are 4,5,6 and 6,7,4.
void VertexHelper::AddUIVertexQuad(const UIVertex (&quad)[4]) {
    int start = currentVertCount();
    for (const UIVertex& v : quad) vertices_.push_back(v);
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

// A bad index is logged and leaves v as the caller passed it.
void VertexHelper::PopulateUIVertex(UIVertex& v, int i) const {
    if (i < 0 || i >= currentVertCount()) {
        Log::Error("VertexHelper: vertex " + std::to_string(i) + " is out of range");
        return;
    }
    v = vertices_[static_cast<size_t>(i)];
}

void VertexHelper::SetUIVertex(const UIVertex& v, int i) {
    if (i < 0 || i >= currentVertCount()) {
        Log::Error("VertexHelper: vertex " + std::to_string(i) + " is out of range");
        return;
    }
    vertices_[static_cast<size_t>(i)] = v;
}

// ---- Graphic

Graphic::~Graphic() = default;

RectTransform* Graphic::rectTransform() const { return CachedCast<RectTransform>(transform()); }

// Starts at the graphic's own object and walks up, so the nearest canvas wins; null when there is
// none.
Canvas* Graphic::canvas() const {
    for (Transform* t = transform(); t; t = t->parent())
        if (Canvas* c = FirstComponent<Canvas>(t->gameObject())) return c;
    return nullptr;
}

void Graphic::Awake() {
    RequireRectTransform(gameObject());
}

void Graphic::SetTintColor(Color c) {
    // Without this, a running fade would overwrite the new tint at its next step. The list entry
    // drops out by itself in AdvanceFades.
    fade_.active = false;
    tint_ = c;
}

// Channels that are not selected keep their current tint: fading alpha to 0 from (0.5, 1, 1, 1)
// aims at (0.5, 1, 1, 0). With neither selected, nothing changes and a running fade goes on.
void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB) {
    if (!useRGB && !useAlpha) return;
    Color to = target;
    if (!useRGB) to = {tint_.r, tint_.g, tint_.b, target.a};
    if (!useAlpha) to.a = tint_.a;
    if (duration <= 0 || (tint_.r == to.r && tint_.g == to.g && tint_.b == to.b && tint_.a == to.a)) {
        SetTintColor(to);
        return;
    }
    // Starts from the tint as it is now, so replacing a half-finished fade causes no jump.
    fade_ = {true, tint_, to, duration, 0, ignoreTimeScale};
    auto& list = Fading();
    // A second entry for the same graphic would step its fade twice a frame.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.emplace_back(this);
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    CrossFadeColor(Color(1, 1, 1, alpha), duration, ignoreTimeScale, true, false);
}

bool Graphic::StepFade(float dt) {
    if (!fade_.active) return false;
    fade_.elapsed += dt;
    float t = fade_.duration > 0 ? Mathf::Clamp01(fade_.elapsed / fade_.duration) : 1.0f;
    // Computed from the start colour and total time, so steps do not accumulate error. With
    // duration 0.2, elapsed 0.15 gives t = 0.75; a further 0.1 is clamped to 1 and lands on the
    // target.
    tint_ = Color::Lerp(fade_.from, fade_.to, t);
    if (t >= 1) fade_.active = false;
    return fade_.active;
}

void Graphic::AdvanceFades(float unscaledDeltaTime, float deltaTime) {
    auto& list = Fading();
    // Works from a copy while the live list is rebuilt; destroyed graphics and finished fades are
    // not put back.
    auto current = list;
    list.clear();
    for (auto& r : current) {
        Graphic* g = r.get();
        if (!g) continue;
        if (g->StepFade(g->fade_.ignoreTimeScale ? unscaledDeltaTime : deltaTime)) list.push_back(r);
    }
    // Fades started while stepping stay listed.
    for (auto& r : current)
        if (Graphic* g = r.get(); g && g->fade_.active && std::find(list.begin(), list.end(), r) == list.end())
            list.push_back(r);
}

void Graphic::BuildMesh(VertexHelper& vh) {
    vh.Clear();
    PopulateMesh(vh);
    if (!gameObject()) return;
    // Effects go by index: one may not add or remove components, but a list copy would cost
    // an allocation per graphic.
    const auto& components = gameObject()->components();
    for (size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        if (c->IsDestroyed()) continue;
        // Effects run in component order, each on the previous one's output: a quad of 4 vertices
        // becomes 8 after a Shadow and 40 after an Outline that follows it.
        if (auto* effect = CachedCast<BaseMeshEffect>(c); effect && effect->IsActive()) effect->ModifyMesh(vh);
    }
}

// Whatever PopulateMesh reads must be added here, or a change to it leaves the old mesh in use.
void Graphic::MeshInputs(MeshKey& key) const {
    key.Add(color);
    if (RectTransform* rt = rectTransform()) key.Add(rt->rect());
}

const VertexHelper& Graphic::CachedMesh() {
    // One key is reused by every graphic to avoid allocations, so MeshInputs must not lead back
    // into CachedMesh.
    static MeshKey* scratch = new MeshKey();
    MeshKey& key = *scratch;
    key.Clear();
    MeshInputs(key);
    bool known = true;
    if (GameObject* go = gameObject())
        ForComponents<BaseMeshEffect>(go, [&](BaseMeshEffect& e) {
            if (!e.IsActive()) return;
            // The effect's address makes adding, disabling or reordering effects change the key
            // even when their settings are equal.
            key.Add(&e);
            // The call comes before "&& known" so that every active effect adds its inputs. One
            // that returns false forces a rebuild on each call.
            known = e.MeshInputs(key) && known;
        });
    if (!meshDirty_ && known && key == meshKey_) return mesh_;
    meshKey_.Assign(key);
    // Cleared before building, so a request for another rebuild made during BuildMesh is kept for
    // the next call.
    meshDirty_ = false;
    BuildMesh(mesh_);
    meshVersion_ = ++lastMeshVersion;
    ++rebuilds;
    return mesh_;
}

long long Graphic::meshRebuilds() { return rebuilds; }

void Graphic::PopulateMesh(VertexHelper& vh) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Rect r = rt->rect();
    Color32 c(color);
    // Corners run bottom-left, top-left, top-right, bottom-right, the order AddUIVertexQuad needs;
    // the texture coordinates follow the same order.
    UIVertex q[4];
    q[0].position = {r.xMin(), r.yMin(), 0};
    q[1].position = {r.xMin(), r.yMax(), 0};
    q[2].position = {r.xMax(), r.yMax(), 0};
    q[3].position = {r.xMax(), r.yMin(), 0};
    q[0].uv0 = {0, 0};
    q[1].uv0 = {0, 1};
    q[2].uv0 = {1, 1};
    q[3].uv0 = {1, 0};
    for (auto& v : q) v.color = c;
    vh.AddUIVertexQuad(q);
}

// Does not look at raycastTarget; the caller has to.
bool Graphic::Raycast(Vector2 screenPoint) const {
    RectTransform* rt = rectTransform();
    return rt && rt->ContainsScreenPoint(screenPoint) && IsRaycastLocationValid(screenPoint);
}

void Graphic::Fields(FieldIO& io) {
    io("color", color);
    io("raycastTarget", raycastTarget);
}

// ---- mesh effects

Graphic* BaseMeshEffect::graphic() const { return GetComponent<Graphic>(); }

// Puts one tinted copy of the mesh per offset in front of the original in draw order. For a quad
// with four offsets, 4 vertices and 6 indices become 20 and 30.
void Shadow::AddCopies(VertexHelper& vh, const std::vector<Vector2>& offsets) const {
    std::vector<UIVertex> original = vh.vertices();
    std::vector<int> indices = vh.indices();
    const int n = static_cast<int>(original.size());
    std::vector<UIVertex> verts;
    std::vector<int> idx;
    verts.reserve(original.size() * (offsets.size() + 1));
    Color32 tint(effectColor);
    for (size_t k = 0; k < offsets.size(); ++k) {
        for (const UIVertex& v : original) {
            UIVertex c = v;
            c.position.x += offsets[k].x;
            c.position.y += offsets[k].y;
            c.color = tint;
            // The product is computed as int, so it does not overflow before the division: 128 *
            // 128 / 255 gives 64.
            if (useGraphicAlpha) c.color.a = static_cast<uint8_t>(tint.a * v.color.a / 255);
            verts.push_back(c);
        }
        for (int i : indices) idx.push_back(i + static_cast<int>(k) * n);
    }
    // The element itself goes last, drawn over its copies.
    for (const UIVertex& v : original) verts.push_back(v);
    // The original's indices move past all copies: by 16 for a quad with four offsets.
    for (int i : indices) idx.push_back(i + static_cast<int>(offsets.size()) * n);
    vh.vertices() = std::move(verts);
    vh.indices() = std::move(idx);
}

void Shadow::ModifyMesh(VertexHelper& vh) {
    if (!IsActive() || vh.currentVertCount() == 0) return;
    AddCopies(vh, {effectDistance});
}

// Lists every field AddCopies and ModifyMesh read, so the effect can report its inputs as
// complete.
bool Shadow::MeshInputs(MeshKey& key) const {
    key.Add(effectColor);
    key.Add(effectDistance);
    key.Add(useGraphicAlpha);
    return true;
}

void Shadow::Fields(FieldIO& io) {
    io("effectColor", effectColor);
    io("effectDistance", effectDistance);
    io("useGraphicAlpha", useGraphicAlpha);
}

void Outline::ModifyMesh(VertexHelper& vh) {
    if (!IsActive() || vh.currentVertCount() == 0) return;
    Vector2 d = effectDistance;
    // One copy towards each diagonal: a distance of (1, -1) gives (1, -1), (1, 1), (-1, -1) and
    // (-1, 1).
    AddCopies(vh, {{d.x, d.y}, {d.x, -d.y}, {-d.x, d.y}, {-d.x, -d.y}});
}

}  // namespace engine
