/*
 * Turns cameras, renderers, lights and interface builders into render passes and hands them to the
 * current backend. RenderFrame fills one pooled pass per camera, in which lights and draw items
 * are collected and sorted, then marks runs of copies for instancing and executes the pass; the
 * interface pass comes last. Its Execute calls stand between BeginFrame and EndFrame, and
 * screenshots are read after that. The steps share the state behind S(), whose scratch vectors are
 * refilled on each use and hold nothing worth keeping between passes.
 */
#include "engine/render/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/StableSort.h"
#include "engine/platform/Device.h"
#include "engine/render/Asset.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"
#include "engine/render/RigidBatches.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {
// What orders a draw item, and where it stood: small keys sort much faster than whole items.
struct SortKey {
    int queue;
    int sortingOrder;
    float depth;
    // Place in the unsorted list, used to fetch the whole item once the keys are in order.
    uint32_t index;
};

struct State {
    std::unique_ptr<RenderBackend> backend = std::make_unique<NullRenderBackend>();
    // Ordered by id, so builders and collectors run in the order they were added.
    std::map<int, std::function<void(RenderPass&)>> overlays;
    std::map<int, Graphics::WorldCollector> worldCollectors;
    // Overlays and world collectors both draw ids from this counter, so an id belongs to one of
    // the two maps only.
    int nextOverlay = 1;
    int frames = 0;
    int hook = 0;
    std::vector<std::string> screenshots;
    int lastWidth = 0, lastHeight = 0;
    // Set by RenderFrame for its whole run up to EndFrame; FillCameraPass reads it to tell whether
    // the welded groups were already updated.
    bool inFrame = false;
    bool batching = true;
    // Reused from frame to frame, so a steady frame allocates nothing here.
    std::vector<RenderPass> passes;
    std::vector<Camera*> cameras;
    std::vector<Renderer*> renderers;
    std::vector<int> ids;
    std::vector<LightInfo> directional, point, lightScratch;
    std::vector<Camera*> cameraScratch;
    std::vector<DrawItem> itemScratch;
    std::vector<SortKey> sortKeys, keyScratch;
};
// Made on first use and never deleted, so it can still be reached while other static objects are
// being destroyed.
State& S() {
    static auto* s = new State();
    return *s;
}

constexpr int kMaxDirectional = 2;
constexpr int kMaxPoint = 8;

// A clip-space point is inside when -w <= x <= w, and likewise for y and z, so adding a row to the
// last row, or subtracting it, gives a plane that is non-negative inside. The matrix must be the
// full view-projection for the planes to be in world space.
std::array<Vector4, 6> FrustumPlanes(const Matrix4x4& m) {
    Vector4 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    std::array<Vector4, 6> p = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (auto& v : p) {
        // Unit normals make the plane value a real distance. A plane without a normal is left as
        // it is instead of being divided by zero.
        float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (len > 0) v = v / len;
    }
    return p;
}

bool IsTransparentQueue(int queue) { return queue > 2500; }

void SortItems(std::vector<DrawItem>& items) {
    auto& keys = S().sortKeys;
    keys.clear();
    for (size_t i = 0; i < items.size(); ++i)
        keys.push_back({items[i].queue, items[i].sortingOrder, items[i].depth, static_cast<uint32_t>(i)});
    // Stability keeps items with equal keys in the order they were collected. In queue 3000 with
    // equal sorting order, depths 5 and 9 draw as 9, then 5; in queue 2000 they draw as 5, then 9.
    StableSort(keys, S().keyScratch, [](const SortKey& a, const SortKey& b) {
        bool ta = IsTransparentQueue(a.queue), tb = IsTransparentQueue(b.queue);
        if (ta != tb) return !ta;
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
        // Opaque near to far (less overdraw), see-through far to near (correct blending).
        return ta ? a.depth > b.depth : a.depth < b.depth;
    });
    auto& out = S().itemScratch;
    out.clear();
    for (const SortKey& k : keys) out.push_back(items[k.index]);
    // The old list becomes the scratch of the next call, so both vectors keep their storage.
    items.swap(out);
}

// ---- instancing

// What a draw call needs besides the model and the colour; items with equal keys draw as copies.
struct InstanceKey {
    const Mesh* mesh;
    int subMesh;
    DrawState state;
    bool operator==(const InstanceKey& o) const { return mesh == o.mesh && subMesh == o.subMesh && state == o.state; }
    bool operator<(const InstanceKey& o) const {
        // The built-in < gives no guaranteed order for pointers to unrelated objects; std::less
        // does, and std::sort needs one.
        if (mesh != o.mesh) return std::less<const Mesh*>()(mesh, o.mesh);
        if (subMesh != o.subMesh) return subMesh < o.subMesh;
        return state < o.state;
    }
};

// How freely the items of a stretch may be put in another order without changing the picture.
enum class Order {
    Any,     // opaque, depth-tested and depth-writing: the depth test decides what shows
    Dark,    // blended black (blob shadows): the layers' product does not depend on order
    Add,     // additive: sums do not depend on order
    Strict,  // as sorted; only neighbours merge
};

// Clipping and depth clears belong to a single item and are not part of InstanceKey, so such items
// must draw alone. KeyOf and OrderOf also rely on this test before they follow the material and
// shader pointers.
bool Instanceable(const DrawItem& d) {
    return d.mesh && d.material && d.material->shader() && !d.clip && !d.clearDepthBefore;
}

InstanceKey KeyOf(const DrawItem& d) {
    InstanceKey k{};
    k.mesh = d.mesh;
    k.subMesh = d.subMesh;
    k.state = DrawState::Of(*d.material, d.texture);
    return k;
}

Order OrderOf(const DrawItem& d) {
    if (!Instanceable(d)) return Order::Strict;
    const Shader& sh = *d.material->shader();
    // All three conditions are needed: without the depth test or depth writes, the item drawn last
    // would show, whatever its distance.
    if (sh.blend == BlendMode::Opaque && sh.zWrite && sh.zTest) return Order::Any;
    // A blended item that writes depth can hide later ones, so its place in the order shows.
    if (sh.zWrite) return Order::Strict;
    if (sh.blend == BlendMode::Additive) return Order::Add;
    if (sh.blend == BlendMode::AlphaBlend) {
        Color c = sh.tinted ? d.material->GetColor("_TintColor") : d.material->color();
        c = c * d.tint;
        // Blending black only scales what is behind it by 1 - alpha: alphas 0.5 and 0.2 leave 0.5
        // x 0.8 = 0.4 in either order.
        if (c.r == 0 && c.g == 0 && c.b == 0) return Order::Dark;
    }
    return Order::Strict;
}

struct BatchScratch {
    std::vector<InstanceKey> keys;  // per item of the stretch
    std::vector<uint32_t> order;    // the stretch's items as they will be drawn
    std::vector<DrawItem> out;
};

// Puts copies of one mesh and material side by side where the order does not show, and marks
// runs of them for one instanced call. Stretches of one queue and sorting order are handled
// alone; a depth clear starts a new stretch.
void BatchItems(std::vector<DrawItem>& items) {
    static auto* scratch = new BatchScratch();
    auto& keys = scratch->keys;
    auto& order = scratch->order;
    auto& out = scratch->out;
    out.clear();
    size_t b = 0;
    while (b < items.size()) {
        size_t e = b + 1;
        // Expects sorted items, so equal queues and sorting orders are neighbours. Items never
        // move out of their stretch, which keeps the order between queues.
        while (e < items.size() && items[e].queue == items[b].queue && items[e].sortingOrder == items[b].sortingOrder &&
               !items[e].clearDepthBefore)
            ++e;
        // One item of another kind makes the whole stretch strict. In a stretch that may be
        // reordered, grouping by key replaces the depth order between different meshes or
        // materials.
        Order how = OrderOf(items[b]);
        for (size_t i = b + 1; i < e && how != Order::Strict; ++i)
            if (OrderOf(items[i]) != how) how = Order::Strict;
        keys.clear();
        order.clear();
        for (size_t i = b; i < e; ++i) {
            // An item that cannot be instanced still gets an empty key, because keys is indexed by
            // position in the stretch.
            keys.push_back(Instanceable(items[i]) ? KeyOf(items[i]) : InstanceKey{});
            order.push_back(static_cast<uint32_t>(i - b));
        }
        // Positions, not the keys, move: equal keys keep their order.
        if (how != Order::Strict) std::sort(order.begin(), order.end(), [&keys](uint32_t x, uint32_t y) {
                if (!(keys[x] == keys[y])) return keys[x] < keys[y];
                // std::sort is not stable, so the position breaks ties.
                return x < y;
            });
        for (size_t k = 0; k < order.size();) {
            size_t run = k + 1;
            // Empty keys compare equal to each other, so both ends of a run must pass
            // Instanceable, not just the key comparison.
            if (Instanceable(items[b + order[k]]))
                while (run < order.size() && Instanceable(items[b + order[run]]) && keys[order[run]] == keys[order[k]]) ++run;
            const size_t head = out.size();
            for (size_t r = k; r < run; ++r) {
                out.push_back(items[b + order[r]]);
                out.back().instanceCount = 0;
            }
            // The head carries the length and the rest stay at 0. Keys A, B, A, A in a stretch
            // that may be reordered come out, if A sorts first, as A A A B with counts 3, 0, 0, 1.
            out[head].instanceCount = static_cast<int>(run - k);
            k = run;
        }
        b = e;
    }
    items.swap(out);
}

void CollectLights(RenderPass& pass, int cullingMask) {
    auto& directional = S().directional;
    auto& point = S().point;
    directional.clear();
    point.clear();
    for (Light* l : Light::All()) {
        // A light counts when its mask shares at least one layer with the camera's mask; it is not
        // matched against the layers of single objects.
        if (!l->gameObject() || !(l->cullingMask & cullingMask)) continue;
        LightInfo info;
        info.color = l->color * l->intensity;
        info.color.a = 1;
        info.position = l->transform()->position();
        info.direction = l->transform()->forward();
        // Keeps the range above zero even for a light set to zero or less.
        info.range = std::max(l->range, 1e-3f);
        if (l->type == LightType::Directional) {
            info.kind = LightInfo::Directional;
            directional.push_back(info);
        } else {
            // Spots go into the same list as point lights and compete with them for the kMaxPoint
            // places.
            info.kind = l->type == LightType::Spot ? LightInfo::Spot : LightInfo::Point;
            point.push_back(info);
        }
    }
    // The brightest suns and the point lights nearest the camera.
    StableSort(directional, S().lightScratch, [](const LightInfo& a, const LightInfo& b) {
        return a.color.r + a.color.g + a.color.b > b.color.r + b.color.g + b.color.b;
    });
    // The caller must have set the view position before collecting lights, since nearness is
    // measured from it.
    Vector3 eye = pass.view.position;
    StableSort(point, S().lightScratch, [&](const LightInfo& a, const LightInfo& b) {
        return (a.position - eye).sqrMagnitude() < (b.position - eye).sqrMagnitude();
    });
    // Cutting comes after sorting, so what falls off is the dimmest suns and the farthest point
    // lights. A pass holds at most 2 + 8 = 10 lights, directional ones first.
    if (directional.size() > kMaxDirectional) directional.resize(kMaxDirectional);
    if (point.size() > kMaxPoint) point.resize(kMaxPoint);
    pass.lights.assign(directional.begin(), directional.end());
    pass.lights.insert(pass.lights.end(), point.begin(), point.end());
}
}  // namespace

// r is how far the box reaches along the plane's normal. For the plane x + 5 >= 0, a centre at x
// -6 with half size 2 gives -6 + 5 + 2 = 1 and stays; half size 0.5 gives -0.5 and is rejected. A
// box outside the frustum but not wholly behind one plane still counts as visible.
bool RenderView::Visible(const Bounds& b) const {
    Vector3 c = b.center, e = b.extents;
    for (const Vector4& p : frustum) {
        float r = e.x * std::fabs(p.x) + e.y * std::fabs(p.y) + e.z * std::fabs(p.z);
        if (p.x * c.x + p.y * c.y + p.z * c.z + p.w + r < 0) return false;
    }
    return true;
}

void NullRenderBackend::BeginFrame(int width, int height) {
    used_ = 0;
    ++frames_;
    frameWidth_ = std::max(1, width);
    frameHeight_ = std::max(1, height);
    StartStats();
    // No asset id is expected to equal this, and 0 stands for no texture, so the first draw of a
    // frame counts as a texture change.
    boundTexture_ = ~0ull;
}

void NullRenderBackend::Execute(const RenderPass& pass) {
    // Copied into last frame's passes, whose storage is kept.
    if (used_ < passes_.size()) {
        passes_[used_] = pass;
    } else {
        passes_.push_back(pass);
    }
    ++used_;
    Count(pass);
}

void NullRenderBackend::EndFrame() {
    // Drops passes left over from a longer frame, so lastFrame() holds just this one's.
    passes_.resize(used_);
    FinishStats();
}

// The same decisions the OpenGL backend takes, without a GPU.
void NullRenderBackend::Count(const RenderPass& pass) {
    const int tw = pass.target ? pass.target->width() : frameWidth_;
    const int th = pass.target ? pass.target->height() : frameHeight_;
    // The viewport is cut to the target first. At viewportX 900 on a target 800 wide, vx becomes
    // 800 and the width left is 0, so the pass counts nothing.
    const int vx = std::clamp(pass.viewportX, 0, tw), vy = std::clamp(pass.viewportY, 0, th);
    if (std::clamp(pass.viewportWidth, 0, tw - vx) <= 0 || std::clamp(pass.viewportHeight, 0, th - vy) <= 0) return;
    if (pass.items.empty()) return;
    FrameStats& st = stats();
    ++st.shaderBinds;
    const auto& items = pass.items;
    for (size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        // Copies with a count of 0 were already counted by the head of their run.
        if (item.instanceCount <= 0 || !item.mesh || !item.material) continue;
        const Mesh& mesh = *item.mesh;
        // A mesh not seen before enters with version 0. When the held version differs, all its
        // vertices and the indices of all its submeshes count as uploaded, even if the item itself
        // is then skipped.
        uint64_t& held = uploaded_[mesh.assetId()];
        if (held != mesh.version()) {
            size_t indices = 0;
            for (int sm = 0; sm < mesh.subMeshCount(); ++sm) indices += mesh.GetIndices(sm).size();
            st.bufferBytes += static_cast<long long>(mesh.vertexCount()) * kVertexBytes +
                              static_cast<long long>(indices) * sizeof(uint32_t);
            held = mesh.version();
        }
        if (item.subMesh < 0 || item.subMesh >= mesh.subMeshCount()) continue;
        const size_t count = mesh.GetIndices(item.subMesh).size();
        if (count == 0) continue;
        if (ClipScissor(pass, item).width <= 0) continue;
        const Texture* tex = item.texture;
        // Holds a reference to the main texture while the raw pointer tex is in use.
        std::shared_ptr<Texture> main;
        if (!tex) {
            main = item.material->mainTexture();
            tex = main.get();
        }
        const uint64_t texKey = tex ? tex->assetId() : 0;
        if (texKey != boundTexture_) {
            ++st.textureBinds;
            boundTexture_ = texKey;
        }
        // Keeps a run from reaching past the end of the list.
        const int n = std::min(item.instanceCount, static_cast<int>(items.size() - i));
        ++st.drawCalls;
        // With 36 indices and 5 copies this adds 12 x 5 = 60 triangles; the copies also add 5 x
        // 128 = 640 bytes of instance data and 4 to instanced.
        st.triangles += static_cast<long long>(count / 3) * n;
        if (n > 1) {
            st.bufferBytes += static_cast<long long>(n) * kInstanceBytes;
            st.instanced += n - 1;
        }
    }
}

Rect ClipScissor(const RenderPass& pass, const DrawItem& item) {
    int x0 = pass.viewportX, y0 = pass.viewportY, x1 = pass.viewportX + pass.viewportWidth,
        y1 = pass.viewportY + pass.viewportHeight;
    if (item.clip) {
        // Edges round outwards so that partly covered pixels stay: a clip from 10.3 to 20.2
        // becomes 10 to 21, 11 pixels wide.
        x0 = std::max(x0, static_cast<int>(std::floor(item.clipRect.xMin())));
        y0 = std::max(y0, static_cast<int>(std::floor(item.clipRect.yMin())));
        x1 = std::min(x1, static_cast<int>(std::ceil(item.clipRect.xMax())));
        y1 = std::min(y1, static_cast<int>(std::ceil(item.clipRect.yMax())));
    }
    // An empty result has both sizes at 0, so callers can test the width alone.
    if (x1 <= x0 || y1 <= y0) return Rect(static_cast<float>(x0), static_cast<float>(y0), 0, 0);
    return Rect(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0), static_cast<float>(y1 - y0));
}

void Graphics::FormatStats(const FrameStats& s, char* out, size_t size) {
    std::snprintf(out, size, "draws %d  tris %lld  shaders %d  textures %d  upload %.1f KB  instanced %d", s.drawCalls,
                  s.triangles, s.shaderBinds, s.textureBinds, static_cast<double>(s.bufferBytes) / 1024.0, s.instanced);
}

bool Graphics::batching() { return S().batching; }
void Graphics::SetBatching(bool on) { S().batching = on; }

void Graphics::SetBackend(std::unique_ptr<RenderBackend> backend) {
    S().backend = backend ? std::move(backend) : std::make_unique<NullRenderBackend>();
    // The static registers the listener once, however often backends change. The lambda looks up
    // the backend when an asset is released, so the one in place at that time is told.
    static const int listener = Asset::AddReleaseListener([](uint64_t id) { S().backend->Forget(id); });
    (void)listener;
}

std::unique_ptr<RenderBackend> Graphics::SwapBackend(std::unique_ptr<RenderBackend> backend) {
    // Taken out first, because SetBackend would destroy the backend it replaces.
    std::unique_ptr<RenderBackend> old = std::move(S().backend);
    SetBackend(std::move(backend));
    return old;
}

RenderBackend& Graphics::backend() { return *S().backend; }

int Graphics::frameCount() { return S().frames; }
bool Graphics::inFrame() { return S().inFrame; }

void Graphics::InstallFrameHook() {
    if (S().hook) return;
    // Nothing to do while the null backend is in place (headless runs, after the window closed).
    S().hook = Engine::AddRender([] {
        // The size is read on each call, so a resized window takes effect with the next frame.
        if (drawing()) RenderFrame(Device::ScreenWidth(), Device::ScreenHeight());
    });
}

RenderPass Graphics::BuildCameraPass(const Camera& cam, int screenWidth, int screenHeight) {
    RenderPass pass;
    FillCameraPass(pass, cam, screenWidth, screenHeight);
    return pass;
}

namespace {
// A pass of the pool with the fields of a new one and the storage of an old one.
RenderPass& NextPass(size_t& used) {
    auto& pool = S().passes;
    // Growing the pool can move its passes, so a reference from an earlier call must not be used
    // after this one. RenderFrame executes each pass before taking the next.
    if (used == pool.size()) pool.emplace_back();
    RenderPass& p = pool[used++];
    // The vectors are moved out before the reset and put back empty, which keeps their capacity
    // while the other fields return to their defaults.
    std::vector<DrawItem> items = std::move(p.items);
    std::vector<LightInfo> lights = std::move(p.lights);
    items.clear();
    lights.clear();
    p = RenderPass();
    p.items = std::move(items);
    p.lights = std::move(lights);
    return p;
}
}  // namespace

void Graphics::FillCameraPass(RenderPass& pass, const Camera& cam, int screenWidth, int screenHeight) {
    pass.camera = &cam;
    pass.target = cam.targetTexture.get();
    pass.targetWidth = pass.target ? pass.target->width() : screenWidth;
    pass.targetHeight = pass.target ? pass.target->height() : screenHeight;
    Rect r = cam.pixelRect();
    if (!pass.target) {
        // The camera measures the screen through Device; the frame may be drawn at another size.
        float sx = static_cast<float>(screenWidth) / std::max(1, Device::ScreenWidth());
        float sy = static_cast<float>(screenHeight) / std::max(1, Device::ScreenHeight());
        // With a Device width of 800 and a frame 1600 wide, sx is 2, so a rect at x 100 with width
        // 400 lands at 200 with width 800.
        r = Rect(r.x * sx, r.y * sy, r.width * sx, r.height * sy);
    }
    pass.viewportX = static_cast<int>(std::lround(r.x));
    pass.viewportY = static_cast<int>(std::lround(r.y));
    // A camera rect that rounds to nothing still gets one pixel, so the sizes handed to the view
    // are never zero.
    pass.viewportWidth = std::max(1, static_cast<int>(std::lround(r.width)));
    pass.viewportHeight = std::max(1, static_cast<int>(std::lround(r.height)));
    pass.clear = cam.clearFlags;
    pass.background = cam.backgroundColor;
    RenderView& v = pass.view;
    v.camera = &cam;
    v.view = cam.worldToCameraMatrix();
    v.projection = cam.projectionMatrix();
    v.viewProjection = v.projection * v.view;
    v.position = cam.transform()->position();
    v.rotation = cam.transform()->rotation();
    v.forward = cam.transform()->forward();
    v.cullingMask = cam.cullingMask;
    v.pixelWidth = pass.viewportWidth;
    v.pixelHeight = pass.viewportHeight;
    // Must follow viewProjection and come before collecting, as Visible tests boxes against these
    // planes.
    v.frustum = FrustumPlanes(v.viewProjection);
    pass.ambient = RenderSettings::ambientLight * RenderSettings::ambientIntensity;
    pass.ambient.a = 1;
    CollectLights(pass, cam.cullingMask);
    // Welded groups draw their members' shared meshes merged (RenderFrame brings them up to date).
    const bool rigid = S().batching;
    // Outside RenderFrame, as when a single camera is drawn, no one has updated the groups yet, so
    // it happens here.
    if (rigid && !S().inFrame) RigidBatches::Update();
    // Copy: collecting may not change the list, but renderers can go away with their objects.
    const std::vector<Renderer*>& from = rigid ? Renderer::Ungrouped() : Renderer::All();
    std::vector<Renderer*>& renderers = S().renderers;
    renderers.assign(from.begin(), from.end());
    const size_t count = renderers.size();
    for (size_t i = 0; i < count; ++i) {
        Renderer* rd = renderers[i];
        // Hundreds of renderers, each in its own memory, and the object behind it: ask early.
        if (i + 8 < count) __builtin_prefetch(renderers[i + 8]);
        if (i + 4 < count && renderers[i + 4]->registered()) __builtin_prefetch(renderers[i + 4]->gameObject());
        // Still listed: enabled on an active object and not destroyed (a renderer leaves the
        // list as soon as any of those ends, possibly while an earlier one collected).
        if (!rd->registered()) continue;
        GameObject* go = rd->gameObject();
        if (!go) continue;
        // The & 31 keeps the shift within the mask's 32 bits. Layer 3 tests the bit with value 8.
        if (!(cam.cullingMask & (1 << (go->layer & 31)))) continue;
        rd->Collect(v, pass.items);
    }
    if (rigid) RigidBatches::Collect(v, pass.items);
    // By id: a collector may remove itself or another while collecting.
    std::vector<int>& ids = S().ids;
    // A collector added while these run is not in the list and first takes part in the next pass.
    ids.clear();
    for (auto& [id, collect] : S().worldCollectors) ids.push_back(id);
    for (int id : ids)
        if (auto it = S().worldCollectors.find(id); it != S().worldCollectors.end()) it->second(v, pass.items);
    // Sorting waits until renderers, welded groups and world collectors have all added their
    // items, so that they interleave by queue and depth.
    SortItems(pass.items);
}

int Graphics::AddWorldCollector(WorldCollector collect) {
    int id = S().nextOverlay++;
    S().worldCollectors[id] = std::move(collect);
    return id;
}

void Graphics::RemoveWorldCollector(int id) { S().worldCollectors.erase(id); }

int Graphics::AddOverlay(std::function<void(RenderPass&)> build) {
    int id = S().nextOverlay++;
    S().overlays[id] = std::move(build);
    return id;
}

void Graphics::RemoveOverlay(int id) { S().overlays.erase(id); }

RenderPass Graphics::BuildOverlayPass(int screenWidth, int screenHeight) {
    RenderPass pass;
    FillOverlayPass(pass, screenWidth, screenHeight);
    return pass;
}

// Fields not set here, such as the camera, the target and the viewport origin, keep their values,
// so the pass must come in freshly reset.
void Graphics::FillOverlayPass(RenderPass& pass, int screenWidth, int screenHeight) {
    pass.overlay = true;
    pass.clear = CameraClearFlags::Nothing;
    pass.targetWidth = screenWidth;
    pass.targetHeight = screenHeight;
    pass.viewportWidth = std::max(1, screenWidth);
    pass.viewportHeight = std::max(1, screenHeight);
    RenderView& v = pass.view;
    // Screen pixels from the bottom left, looking along +z like a camera: smaller z is nearer.
    v.view = Matrix4x4::Scale({1, 1, -1});
    v.projection = Matrix4x4::Ortho(0, static_cast<float>(pass.viewportWidth), 0,
                                    static_cast<float>(pass.viewportHeight), -10000, 10000);
    v.viewProjection = v.projection * v.view;
    // This is the near end of the depth range, which runs from z -10000 to 10000.
    v.position = {pass.viewportWidth * 0.5f, pass.viewportHeight * 0.5f, -10000};
    v.forward = Vector3::forward();
    v.pixelWidth = pass.viewportWidth;
    v.pixelHeight = pass.viewportHeight;
    v.frustum = FrustumPlanes(v.viewProjection);
    pass.ambient = RenderSettings::ambientLight * RenderSettings::ambientIntensity;
    pass.ambient.a = 1;
    // A mask of -1 has all bits set, so a light is left out only when its own mask is 0.
    CollectLights(pass, -1);
    std::vector<int>& ids = S().ids;
    ids.clear();
    // Ids ascend, so overlays added earlier lie beneath later ones. The items are neither sorted
    // nor batched afterwards; the builders' order is the drawing order.
    for (auto& [id, build] : S().overlays) ids.push_back(id);
    for (int id : ids)
        if (auto it = S().overlays.find(id); it != S().overlays.end()) it->second(pass);
}

void Graphics::RenderFrame(int screenWidth, int screenHeight) {
    RenderBackend& b = backend();
    ++S().frames;
    S().inFrame = true;
    b.BeginFrame(screenWidth, screenHeight);
    // Runs once here with inFrame already set, so the cameras of this frame share the result
    // instead of each updating the groups.
    if (S().batching) RigidBatches::Update();
    size_t used = 0;
    std::vector<Camera*>& cams = S().cameras;
    cams.assign(Camera::allCameras().begin(), Camera::allCameras().end());
    // Cameras drawing into textures go first (their pictures may show on screen), then by depth.
    StableSort(cams, S().cameraScratch, [](const Camera* a, const Camera* c) {
        bool ta = a->targetTexture != nullptr, tc = c->targetTexture != nullptr;
        if (ta != tc) return ta;
        // Cameras of equal depth keep their order in the camera list.
        return a->depth < c->depth;
    });
    bool screenDrawn = false;
    for (Camera* cam : cams) {
        // Tested at each camera's turn, since collecting for an earlier one may have disabled it.
        if (cam->IsDestroyed() || !cam->isActiveAndEnabled()) continue;
        if (!cam->targetTexture && !screenDrawn) {
            // Whatever the first screen camera leaves uncleared starts black.
            RenderPass clear;
            clear.clear = CameraClearFlags::SolidColor;
            clear.background = Color::black();
            clear.targetWidth = screenWidth;
            clear.targetHeight = screenHeight;
            clear.viewportWidth = screenWidth;
            clear.viewportHeight = screenHeight;
            b.Execute(clear);
            screenDrawn = true;
        }
        RenderPass& pass = NextPass(used);
        FillCameraPass(pass, *cam, screenWidth, screenHeight);
        // Needs the sorted list from FillCameraPass. With batching off, items keep the
        // instanceCount they were collected with.
        if (S().batching) BatchItems(pass.items);
        b.Execute(pass);
    }
    // With no camera drawing to the screen it is still cleared, so the interface lies over black
    // and not over whatever the buffer held.
    if (!screenDrawn) {
        RenderPass clear;
        clear.clear = CameraClearFlags::SolidColor;
        clear.background = Color::black();
        clear.targetWidth = screenWidth;
        clear.targetHeight = screenHeight;
        clear.viewportWidth = screenWidth;
        clear.viewportHeight = screenHeight;
        b.Execute(clear);
    }
    RenderPass& overlay = NextPass(used);
    FillOverlayPass(overlay, screenWidth, screenHeight);
    if (!overlay.items.empty()) b.Execute(overlay);
    b.EndFrame();
    S().inFrame = false;
    S().lastWidth = screenWidth;
    S().lastHeight = screenHeight;
    if (S().screenshots.empty()) return;
    // Requests made while this frame was collected are served by it too. The list is emptied
    // before the loop, and a path that fails is logged and not tried again.
    auto shots = std::move(S().screenshots);
    S().screenshots.clear();
    for (const std::string& path : shots) {
        std::vector<Color32> px;
        if (!b.ReadPixels(nullptr, 0, 0, screenWidth, screenHeight, px)) {
            Log::Error("Screenshot '" + path + "': the frame could not be read");
            continue;
        }
        // The screen holds no meaningful alpha; the picture is opaque.
        for (Color32& c : px) c.a = 255;
        if (WritePNG(path, screenWidth, screenHeight, px)) Log::Info("Screenshot written: " + path);
    }
}

bool Graphics::RequestScreenshot(std::string path) {
    // Refused at once, because without a drawing backend the request would wait in the list with
    // no picture to write.
    if (!drawing()) {
        Log::Warning("Screenshot '" + path + "' not taken: nothing draws pictures in this run");
        return false;
    }
    S().screenshots.push_back(std::move(path));
    return true;
}

// Builds a pass of its own instead of taking one from the pool, and draws it at once without
// BeginFrame or EndFrame, so it does not count as a frame.
void Graphics::RenderCamera(Camera& camera) {
    RenderBackend& b = backend();
    RenderPass pass = BuildCameraPass(camera, Device::ScreenWidth(), Device::ScreenHeight());
    if (S().batching) BatchItems(pass.items);
    b.Execute(pass);
}

bool Graphics::ReadPixels(const RenderTexture* target, int x, int y, int w, int h, std::vector<Color32>& out) {
    // Widening before the multiplication keeps large sizes from overflowing int. The limit is
    // 67108864 pixels: 8192 x 8192 still passes, 8193 x 8192 does not.
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > 64LL * 1024 * 1024) return false;
    return backend().ReadPixels(target, x, y, w, h, out);
}

}  // namespace engine
