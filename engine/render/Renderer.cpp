/*
 * Keeps the list of enabled renderers, gives renderers shared or own materials and meshes, and
 * turns meshes into draw items for one camera. OnEnable adds a renderer to the list; OnDisable or
 * destruction removes it, and a second cached list without grouped renderers is remade on its next
 * read. Collect finds the mesh, tests its world box against the view and hands it to AddMeshItems;
 * a skinned mesh is baked to world space in between. Changes to the material slots raise a stamp,
 * which RigidBatches compares to decide when to merge a group again.
 */
#include "engine/render/Renderer.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/ComponentCast.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Graphics.h"
#include "engine/render/RigidBatches.h"

namespace engine {
namespace {
// Allocated once and never freed, so a renderer destroyed during static teardown can still take
// itself off the list.
std::vector<Renderer*>& Registry() {
    static auto* v = new std::vector<Renderer*>();
    return *v;
}
// Ungrouped(), made again after the registry or a group membership changed: the frame then
// passes over the hundreds of welded blocks without reading each one.
struct UngroupedList {
    std::vector<Renderer*> list;
    // Starts true so the first read builds the list.
    bool stale = true;
};
UngroupedList& UngroupedState() {
    static auto* u = new UngroupedList();
    return *u;
}
}  // namespace

int Renderer::lastRenderedFrame() { return Graphics::frameCount(); }

// Unregistering here too keeps a dangling pointer out of the registry when OnDisable did not run.
// MemberGone makes the batches go through their references instead of kept raw pointers until
// their next update.
Renderer::~Renderer() {
    Unregister();
    RigidBatches::MemberGone();
}

MeshFilter::~MeshFilter() { RigidBatches::MemberGone(); }

void Renderer::Register() {
    // Keeps a renderer in the list at most once, however often it is enabled.
    if (registered_) return;
    Registry().push_back(this);
    registered_ = true;
    if (!drawnInGroup_) UngroupedState().stale = true;
}

void Renderer::Unregister() {
    if (!registered_) return;
    auto& r = Registry();
    // Closes the gap without reordering the rest, which the order promised by All() depends on.
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    registered_ = false;
    if (!drawnInGroup_) UngroupedState().stale = true;
}

void Renderer::SetDrawnInGroup(bool on) {
    if (on == drawnInGroup_) return;
    drawnInGroup_ = on;
    // An unregistered renderer is in neither list, so nothing needs remaking; Register looks at
    // the flag later.
    if (registered_) UngroupedState().stale = true;
}

// The reference is to one shared list that a later call may refill in place, so don't call this
// again while walking it if registrations or group flags may have changed.
const std::vector<Renderer*>& Renderer::Ungrouped() {
    UngroupedList& u = UngroupedState();
    if (u.stale) {
        u.list.clear();
        for (Renderer* r : Registry())
            if (!r->drawnInGroup_) u.list.push_back(r);
        u.stale = false;
    }
    return u.list;
}

void Renderer::OnEnable() { Register(); }
void Renderer::OnDisable() { Unregister(); }
const std::vector<Renderer*>& Renderer::All() { return Registry(); }

// Replaces slot 0 only; other slots keep their materials and owned flags. An empty list grows to
// one slot first, so index 0 exists.
void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
    if (materials_.empty()) materials_.resize(1);
    materials_[0] = std::move(m);
    owned_.resize(materials_.size(), false);
    owned_[0] = false;
    ++materialsChanged_;
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> m) {
    materials_ = std::move(m);
    owned_.assign(materials_.size(), false);
    ++materialsChanged_;
}

// The first call swaps slot 0 for a copy and flags it as owned; later calls return that same copy.
// The stamp rises because the held pointer changed, even though the copy starts with equal
// content.
std::shared_ptr<Material> Renderer::material() {
    if (materials_.empty() || !materials_[0]) return nullptr;
    owned_.resize(materials_.size(), false);
    if (!owned_[0]) {
        auto copy = std::make_shared<Material>(*materials_[0]);
        copy->name = materials_[0]->name + " (Instance)";
        materials_[0] = copy;
        owned_[0] = true;
        ++materialsChanged_;
    }
    return materials_[0];
}

const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
    owned_.resize(materials_.size(), false);
    for (size_t i = 0; i < materials_.size(); ++i)
        if (materials_[i] && !owned_[i]) {
            auto copy = std::make_shared<Material>(*materials_[i]);
            copy->name = materials_[i]->name + " (Instance)";
            materials_[i] = copy;
            owned_[i] = true;
            ++materialsChanged_;
        }
    return materials_;
}

void Renderer::SetMaterial(std::shared_ptr<Material> m) {
    SetSharedMaterial(std::move(m));
    // SetSharedMaterial has just cleared this flag and made sure the slot exists. Setting it stops
    // material() from copying the given material.
    owned_[0] = true;
}

void Renderer::SetMaterials(std::vector<std::shared_ptr<Material>> m) {
    materials_ = std::move(m);
    owned_.assign(materials_.size(), true);
    ++materialsChanged_;
}

// A box of zero size at the object's position, also the fallback for mesh renderers that have no
// mesh.
Bounds Renderer::bounds() const { return Bounds(transform()->position(), Vector3::zero()); }

void Renderer::Fields(FieldIO& io) {
    io("materials", materials_);
    if (io.reading()) {
        // Materials just read count as shared, so the next material() call copies them instead of
        // editing them in place.
        owned_.assign(materials_.size(), false);
        ++materialsChanged_;
    }
    io("shadowCastingMode", shadowCastingMode);
    io("receiveShadows", receiveShadows);
    io("sortingOrder", sortingOrder);
}

// Pairs sub-mesh i with material i and stops at the shorter list: 3 sub-meshes with 2 materials
// give at most 2 items. Items hold raw pointers to the mesh and materials, so those must outlive
// the items.
void Renderer::AddMeshItems(const RenderView& view, const Mesh& mesh, const Matrix4x4& model,
                            std::vector<DrawItem>& out) {
    Vector3 center = model.MultiplyPoint3x4(mesh.bounds().center);
    // Distance along the view direction, not straight-line distance, shared by all sub-meshes of
    // this mesh.
    float depth = Vector3::Dot(center - view.position, view.forward);
    bool any = false;
    for (int i = 0; i < mesh.subMeshCount() && i < static_cast<int>(materials_.size()); ++i) {
        const Material* m = materials_[static_cast<size_t>(i)].get();
        if (!m || mesh.GetIndices(i).empty()) continue;
        DrawItem item;
        item.mesh = &mesh;
        item.subMesh = i;
        item.material = m;
        item.model = model;
        item.queue = m->renderQueue();
        item.sortingOrder = sortingOrder;
        item.depth = depth;
        item.source = this;
        out.push_back(item);
        any = true;
    }
    if (any) MarkVisible(Graphics::frameCount());
}

// ---- MeshFilter / MeshRenderer

std::shared_ptr<Mesh> MeshFilter::mesh() {
    if (mesh_ && !owned_) {
        auto copy = std::make_shared<Mesh>(*mesh_);
        copy->name = mesh_->name + " Instance";
        mesh_ = copy;
    }
    // Without a mesh the caller gets a new empty one, never null.
    if (!mesh_) mesh_ = std::make_shared<Mesh>();
    owned_ = true;
    return mesh_;
}

void MeshFilter::Fields(FieldIO& io) {
    io("mesh", mesh_);
    if (io.reading()) owned_ = false;
}

Bounds MeshRenderer::bounds() const {
    auto* filter = GetComponent<MeshFilter>();
    if (!filter || !filter->sharedMesh()) return Renderer::bounds();
    return TransformBounds(transform()->localToWorldMatrix(), filter->sharedMesh()->bounds());
}

// The kept reference is reused until the filter is gone or destroyed, then looked up again. A
// failed lookup is repeated on every call, so a filter added later is found.
MeshFilter* MeshRenderer::Filter() {
    if (MeshFilter* f = filter_.get(); f && !f->IsDestroyed()) return f;
    filter_ = gameObject() ? FirstComponent<MeshFilter>(gameObject()) : nullptr;
    return filter_.get();
}

void MeshRenderer::Collect(const RenderView& view, std::vector<DrawItem>& out) {
    auto* filter = Filter();
    if (!filter || !filter->sharedMesh()) return;
    const Mesh& mesh = *filter->sharedMesh();
    Matrix4x4 model = transform()->localToWorldMatrix();
    if (!view.Visible(TransformBounds(model, mesh.bounds()))) return;
    AddMeshItems(view, mesh, model, out);
}

// ---- SkinnedMeshRenderer

bool SkinnedMeshRenderer::BakeMesh(Mesh& out) const {
    if (!sharedMesh) return false;
    const Mesh& src = *sharedMesh;
    const auto& weights = src.boneWeights();
    const auto& binds = src.bindposes();
    std::vector<Matrix4x4> skin(bones.size(), Matrix4x4::identity());
    bool usable = !weights.empty() && !bones.empty();
    for (size_t i = 0; i < bones.size(); ++i) {
        Transform* b = bones[i].get();
        if (!b) continue;
        // The bind pose takes a vertex from mesh space to bone space, and the bone's matrix takes
        // it on to the world. This object's own matrix therefore plays no part for weighted
        // vertices.
        skin[i] = b->localToWorldMatrix() * (i < binds.size() ? binds[i] : Matrix4x4::identity());
    }
    Matrix4x4 self = transform()->localToWorldMatrix();
    std::vector<Vector3> pos(src.vertices().size());
    std::vector<Vector3> nrm(src.normals().size());
    for (size_t v = 0; v < pos.size(); ++v) {
        Vector3 p = src.vertices()[v];
        Vector3 n = v < nrm.size() ? src.normals()[v] : Vector3();
        if (!usable) {
            pos[v] = self.MultiplyPoint3x4(p);
            if (v < nrm.size()) nrm[v] = self.MultiplyVector(n).normalized();
            continue;
        }
        // Weights are read by vertex index, so a non-empty list needs an entry for each vertex.
        const BoneWeight& w = weights[v];
        const int idx[4] = {w.boneIndex0, w.boneIndex1, w.boneIndex2, w.boneIndex3};
        const float wt[4] = {w.weight0, w.weight1, w.weight2, w.weight3};
        Vector3 sp, sn;
        float total = 0;
        for (int k = 0; k < 4; ++k) {
            if (wt[k] <= 0 || idx[k] < 0 || static_cast<size_t>(idx[k]) >= skin.size()) continue;
            const Matrix4x4& m = skin[static_cast<size_t>(idx[k])];
            sp += m.MultiplyPoint3x4(p) * wt[k];
            sn += m.MultiplyVector(n) * wt[k];
            total += wt[k];
        }
        // No bone slot counted, so the vertex follows this object's transform like an unskinned
        // one.
        if (total <= 0) {
            sp = self.MultiplyPoint3x4(p);
            sn = self.MultiplyVector(n);
        } else {
            // Makes up for skipped slots or weights that don't add up to 1: with 0.5 and 0.3 the
            // sum is divided by 0.8. Otherwise the vertex would be pulled towards the world
            // origin. The normal is normalized below instead.
            sp /= total;
        }
        pos[v] = sp;
        if (v < nrm.size()) nrm[v] = sn.normalized();
    }
    // The output mesh is reused between calls, so its old sub-meshes go before the vertices they
    // index are replaced.
    out.SetSubMeshCount(0);
    out.SetVertices(std::move(pos));
    out.SetNormals(std::move(nrm));
    out.SetUVs(src.uv());
    out.SetColors(src.colors());
    out.SetSubMeshCount(src.subMeshCount());
    for (int i = 0; i < src.subMeshCount(); ++i) out.SetIndices(src.GetIndices(i), i, false);
    out.RecalculateBounds();
    return true;
}

Bounds SkinnedMeshRenderer::bounds() const {
    if (!sharedMesh) return Renderer::bounds();
    // The bind-pose box around the root bone (or this object) is a cheap stand-in.
    Transform* root = rootBone ? rootBone.get() : transform();
    Bounds b = TransformBounds(root->localToWorldMatrix(), sharedMesh->bounds());
    // Leaves room for poses that reach outside the bind-pose box: a 3 x 4 x 0 box has a diagonal
    // of 5, so it is expanded by 2.5.
    b.Expand(b.size().magnitude() * 0.5f);
    return b;
}

void SkinnedMeshRenderer::Collect(const RenderView& view, std::vector<DrawItem>& out) {
    if (!sharedMesh) return;
    // Tested before baking, so a culled figure costs no skinning.
    if (!updateWhenOffscreen && !view.Visible(bounds())) return;
    if (!skinned_) {
        skinned_ = std::make_shared<Mesh>();
        skinned_->MarkDynamic();
    }
    if (!BakeMesh(*skinned_)) return;
    // The baked vertices are already in world space; passing the object's matrix would apply the
    // transform twice.
    AddMeshItems(view, *skinned_, Matrix4x4::identity(), out);
}

// The baked mesh is not a field, since Collect fills it again before each draw.
void SkinnedMeshRenderer::Fields(FieldIO& io) {
    Renderer::Fields(io);
    io("mesh", sharedMesh);
    io("bones", bones);
    io("rootBone", rootBone);
    io("updateWhenOffscreen", updateWhenOffscreen);
}

BLOCKBOUT_COMPONENT(MeshFilter);
BLOCKBOUT_COMPONENT(MeshRenderer);
BLOCKBOUT_COMPONENT(SkinnedMeshRenderer);

}  // namespace engine
