#include "engine/render/RigidBatches.h"

#include <memory>
#include <typeinfo>

#include "engine/core/GameObject.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"

namespace engine::RigidBatches {
namespace {

// What a member draws with, as last seen: any difference means its group is built again.
struct Member {
    Ref<Renderer> renderer;
    Ref<MeshFilter> filter;
    // The same two, read directly while no renderer or mesh filter went away since the last
    // update (MemberGone): the check of every member each frame then skips the references.
    Renderer* rendererNow = nullptr;
    MeshFilter* filterNow = nullptr;
    GameObject* objectNow = nullptr;
    bool active = false;
    int layer = 0;
    int sortingOrder = 0;
    const Mesh* mesh = nullptr;
    uint64_t meshVersion = 0;
    // Held in place, not on the heap, so the check reads no further memory. A renderer with
    // more materials than this draws alone.
    static constexpr size_t kMaterials = 4;
    size_t materialCount = 0;
    uint64_t materialsStamp = 0;
    std::pair<const Material*, uint64_t> materials[kMaterials] = {};
    bool batched = false;
};

// What one draw call needs besides the vertices (the colour goes into them).
struct Key {
    int layer, sortingOrder, queue;
    DrawState state;
    bool operator==(const Key& o) const {
        return layer == o.layer && sortingOrder == o.sortingOrder && queue == o.queue && state == o.state;
    }
};

struct Batch {
    Key key{};
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
    std::vector<std::pair<int, int>> parts;  // member, sub-mesh
};

struct Group {
    std::vector<uint64_t> ids;  // the objects' instance ids, lead first
    std::vector<Ref<GameObject>> objects;
    std::vector<Member> members;
    std::vector<Batch> batches;
    Matrix4x4 leadToWorld = Matrix4x4::identity();
};

struct State {
    RigidGroupSource source;
    bool gone = false;  // a renderer or mesh filter went away since the last update
    uint64_t revision = 0;
    std::vector<std::unique_ptr<Group>> groups, next;
    std::vector<GameObject*> objects;
    std::vector<int> sizes;
    int builds = 0;
};
State& S() {
    static auto* s = new State();
    return *s;
}

// Opaque, depth-tested and depth-writing: inside one mesh the depth test decides what shows, as
// it does between separate calls.
bool Mergeable(const Material* m) {
    if (!m || !m->shader()) return false;
    const Shader& sh = *m->shader();
    return sh.blend == BlendMode::Opaque && sh.zWrite && sh.zTest && !sh.tinted;
}

// As the frame takes renderers: registered (enabled on an active object) and not destroyed.
bool Active(const Renderer* r) { return r->gameObject() && !r->IsDestroyed() && r->registered(); }

void Read(Member& m) {
    Renderer* r = m.renderer.get();
    MeshFilter* f = m.filter.get();
    m.rendererNow = r;
    m.filterNow = f;
    m.objectNow = r ? r->gameObject() : nullptr;
    m.active = Active(r);
    m.layer = r->gameObject() ? r->gameObject()->layer : 0;
    m.sortingOrder = r->sortingOrder;
    m.mesh = f ? f->sharedMesh().get() : nullptr;
    m.meshVersion = m.mesh ? m.mesh->version() : 0;
    const auto& mats = r->sharedMaterials();
    m.materialCount = mats.size();
    m.materialsStamp = r->materialsStamp();
    for (size_t i = 0; i < std::min(mats.size(), Member::kMaterials); ++i)
        m.materials[i] = {mats[i].get(), mats[i] ? mats[i]->version() : 0};
}

// `direct`: no renderer or mesh filter was destroyed since the member was read, so the kept
// pointers are good.
bool Unchanged(const Member& m, bool direct) {
    const Renderer* r = direct ? m.rendererNow : m.renderer.get();
    // A live renderer that is destroyed has been taken off the frame's list first.
    const bool active = r && (direct ? r->gameObject() && r->registered() : Active(r));
    if (!r || !r->gameObject() || r->gameObject() != m.objectNow || active != m.active) return false;
    // The object through the kept pointer: its load need not wait for the renderer's.
    if (m.objectNow->layer != m.layer || r->sortingOrder != m.sortingOrder) return false;
    const MeshFilter* f = direct ? m.filterNow : m.filter.get();
    if (!direct && f != m.filterNow) return false;
    const Mesh* mesh = f ? f->sharedMesh().get() : nullptr;
    if (mesh != m.mesh || (mesh && mesh->version() != m.meshVersion)) return false;
    // The same materials as when read (the renderer still holds them), each with its content.
    if (r->materialsStamp() != m.materialsStamp) return false;
    for (size_t i = 0; i < std::min(m.materialCount, Member::kMaterials); ++i)
        if (const Material* mat = m.materials[i].first; mat && mat->version() != m.materials[i].second) return false;
    return true;
}

Key KeyOf(const Member& m, const Material& mat) {
    Key k{};
    k.layer = m.layer;
    k.sortingOrder = m.sortingOrder;
    k.queue = mat.renderQueue();
    k.state = DrawState::Of(mat);
    return k;
}

void Release(Group& g) {
    for (Member& m : g.members)
        if (Renderer* r = m.renderer.get()) r->SetDrawnInGroup(false);
    g.members.clear();
    g.batches.clear();
}

// The parts of one batch in the lead's frame: positions and normals moved, each part's colour
// multiplied into its vertex colours.
void Merge(Group& g, Batch& b, const Matrix4x4& worldToLead) {
    std::vector<Vector3> pos, nrm;
    std::vector<Vector2> uv;
    std::vector<Color> col;
    std::vector<uint32_t> idx;
    for (auto [mi, sm] : b.parts) {
        const Member& m = g.members[static_cast<size_t>(mi)];
        const Mesh& mesh = *m.mesh;
        const Material& mat = *m.materials[static_cast<size_t>(sm)].first;
        const Matrix4x4 rel = worldToLead * m.renderer->transform()->localToWorldMatrix();
        const Matrix4x4 nm = rel.inverse().transpose();
        const auto base = static_cast<uint32_t>(pos.size());
        const Color tint = mat.color();
        const auto& v = mesh.vertices();
        const auto& n = mesh.normals();
        const auto& t = mesh.uv();
        const auto& c = mesh.colors();
        for (size_t i = 0; i < v.size(); ++i) {
            pos.push_back(rel.MultiplyPoint3x4(v[i]));
            nrm.push_back(nm.MultiplyVector(i < n.size() ? n[i] : Vector3::up()).normalized());
            uv.push_back(i < t.size() ? t[i] : Vector2());
            col.push_back((i < c.size() ? c[i] : Color::white()) * tint);
        }
        for (uint32_t i : mesh.GetIndices(sm)) idx.push_back(base + i);
    }
    b.mesh = std::make_shared<Mesh>();
    b.mesh->name = "Rigid batch";
    b.mesh->SetVertices(std::move(pos));
    b.mesh->SetNormals(std::move(nrm));
    b.mesh->SetUVs(std::move(uv));
    b.mesh->SetColors(std::move(col));
    b.mesh->SetIndices(std::move(idx), 0);
    ++S().builds;
}

void Build(Group& g) {
    Release(g);
    GameObject* lead = g.objects.empty() ? nullptr : g.objects.front().get();
    if (!lead) return;
    for (const Ref<GameObject>& ref : g.objects) {
        GameObject* go = ref.get();
        if (!go) continue;
        for (const auto& c : go->components()) {
            // Exactly mesh renderers: other kinds draw what their own Collect decides.
            if (!c) continue;
            const Component& kind = *c;
            if (typeid(kind) != typeid(MeshRenderer)) continue;
            auto* r = static_cast<MeshRenderer*>(c.get());
            Member m;
            m.renderer = r;
            m.filter = go->GetComponent<MeshFilter>();
            Read(m);
            g.members.push_back(std::move(m));
        }
    }
    const Matrix4x4 worldToLead = lead->transform()->localToWorldMatrix().inverse();
    for (size_t mi = 0; mi < g.members.size(); ++mi) {
        Member& m = g.members[mi];
        if (!m.active || !m.mesh || m.mesh->vertexCount() == 0 || m.materialCount > Member::kMaterials) continue;
        const int subs = std::min(m.mesh->subMeshCount(), static_cast<int>(m.materialCount));
        bool all = true;
        for (int i = 0; i < subs; ++i) {
            const Material* mat = m.materials[static_cast<size_t>(i)].first;
            if (mat && !m.mesh->GetIndices(i).empty() && !Mergeable(mat)) all = false;
        }
        if (!all) continue;  // drawn alone
        for (int i = 0; i < subs; ++i) {
            const Material* mat = m.materials[static_cast<size_t>(i)].first;
            if (!mat || m.mesh->GetIndices(i).empty()) continue;
            const Key k = KeyOf(m, *mat);
            Batch* b = nullptr;
            for (Batch& x : g.batches)
                if (x.key == k) b = &x;
            if (!b) {
                g.batches.emplace_back();
                b = &g.batches.back();
                b->key = k;
                // The colour lives in the vertices.
                b->material = std::make_shared<Material>(*mat);
                b->material->SetColor(Color::white());
            }
            b->parts.emplace_back(static_cast<int>(mi), i);
        }
        m.batched = true;
        m.renderer->SetDrawnInGroup(true);
    }
    for (Batch& b : g.batches) Merge(g, b, worldToLead);
}

bool SameObjects(const Group& g, const GameObject* const* objects, int n) {
    if (static_cast<int>(g.ids.size()) != n) return false;
    for (int i = 0; i < n; ++i)
        if (g.ids[static_cast<size_t>(i)] != objects[i]->GetInstanceID() || g.objects[static_cast<size_t>(i)].get() != objects[i])
            return false;
    return true;
}

bool GroupUnchanged(const Group& g, bool direct) {
    const size_t n = g.members.size();
    for (size_t i = 0; i < n; ++i) {
        // Hundreds of members a frame, each in its own memory: ask for the next ones early.
        if (direct && i + 8 < n) {
            __builtin_prefetch(g.members[i + 8].rendererNow);
            __builtin_prefetch(g.members[i + 8].objectNow);
        }
        if (!Unchanged(g.members[i], direct)) return false;
    }
    return true;
}

// Groups as the source lists them now: kept where the same objects still form one, built where
// they are new.
void Relist() {
    State& s = S();
    s.source.list(s.objects, s.sizes);
    s.next.clear();
    size_t at = 0;
    for (int n : s.sizes) {
        const GameObject* const* objs = s.objects.data() + at;
        at += static_cast<size_t>(n);
        if (n < 2) continue;
        std::unique_ptr<Group> found;
        for (auto& g : s.groups)
            if (g && SameObjects(*g, objs, n)) {
                found = std::move(g);
                break;
            }
        if (found) {
            if (!GroupUnchanged(*found, false)) Build(*found);
            s.next.push_back(std::move(found));
            continue;
        }
        auto g = std::make_unique<Group>();
        for (int i = 0; i < n; ++i) {
            g->ids.push_back(objs[i]->GetInstanceID());
            g->objects.emplace_back(const_cast<GameObject*>(objs[i]));
        }
        s.next.push_back(std::move(g));
    }
    for (auto& g : s.groups)
        if (g) Release(*g);
    // New groups are built once the dropped ones gave their renderers back.
    for (auto& g : s.next)
        if (g->members.empty() && g->batches.empty()) Build(*g);
    s.groups.swap(s.next);
    s.next.clear();
}

}  // namespace

void SetSource(RigidGroupSource source) { S().source = source; }

void MemberGone() { S().gone = true; }

void Update() {
    State& s = S();
    if (!s.source.revision || !s.source.list) return;
    const uint64_t rev = s.source.revision();
    if (rev != s.revision) {
        s.revision = rev;
        Relist();
    } else {
        for (auto& g : s.groups)
            if (!GroupUnchanged(*g, !s.gone)) Build(*g);
    }
    s.gone = false;
    for (auto& g : s.groups)
        if (GameObject* lead = g->objects.front().get()) g->leadToWorld = lead->transform()->localToWorldMatrix();
}

void Collect(const RenderView& view, std::vector<DrawItem>& out) {
    const int frame = Graphics::frameCount();
    for (const auto& g : S().groups) {
        for (const Batch& b : g->batches) {
            if (!(view.cullingMask & (1 << (b.key.layer & 31)))) continue;
            const Mesh& mesh = *b.mesh;
            if (!view.Visible(TransformBounds(g->leadToWorld, mesh.bounds()))) continue;
            DrawItem item;
            item.mesh = &mesh;
            item.material = b.material.get();
            item.model = g->leadToWorld;
            item.queue = b.key.queue;
            item.sortingOrder = b.key.sortingOrder;
            item.depth = Vector3::Dot(g->leadToWorld.MultiplyPoint3x4(mesh.bounds().center) - view.position, view.forward);
            item.source = &b;
            out.push_back(item);
            for (auto [mi, sm] : b.parts) {
                const Member& m = g->members[static_cast<size_t>(mi)];
                if (Renderer* r = S().gone ? m.renderer.get() : m.rendererNow) r->MarkVisible(frame);
            }
        }
    }
}

int batchCount() {
    int n = 0;
    for (const auto& g : S().groups) n += static_cast<int>(g->batches.size());
    return n;
}

int memberCount() {
    int n = 0;
    for (const auto& g : S().groups)
        for (const Member& m : g->members) n += m.batched ? 1 : 0;
    return n;
}

int builds() { return S().builds; }

}  // namespace engine::RigidBatches
