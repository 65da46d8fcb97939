// Draws the interface: screen-space canvases in the interface pass on top of the cameras (and
// the 3-D models placed under them), world-space canvases in the scene with every camera.
// Text glyphs are rasterised by SDL2_ttf into one shared atlas texture.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/core/ComponentCast.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

namespace engine {
namespace {

constexpr int kAtlasSize = 1024;
constexpr int kPad = 1;

// Glyph pictures packed in rows; when full it starts over at the next frame.
class GlyphAtlas {
public:
    // Texture rectangle of the glyph in 0..1 (x, y, w, h), or an empty rect when it has no ink
    // or does not fit this frame.
    Rect Find(const FontFaceKey& face, char32_t cp) {
        auto key = std::make_pair(face, cp);
        auto it = rects_.find(key);
        if (it != rects_.end()) return it->second;
        Rect r = Add(face, cp);
        rects_[key] = r;
        return r;
    }

    void BeginFrame() {
        if (!texture_) {
            texture_ = std::make_shared<Texture2D>(kAtlasSize, kAtlasSize, TextureFormat::RGBA32, false);
            texture_->name = "Glyphs";
            texture_->filterMode = FilterMode::Bilinear;
            texture_->wrapMode = TextureWrapMode::Clamp;
            Reset();
        }
        if (full_) {
            Log::Info("Glyph atlas full: starting over");
            Reset();
        }
    }

    void EndFrame() {
        if (texture_ && texture_->dirty()) texture_->Apply(false);
    }

    const Texture2D* texture() const { return texture_.get(); }
    // Rises each time the atlas starts over: text built before must look its glyphs up again.
    uint64_t generation() const { return generation_; }

private:
    void Reset() {
        ++generation_;
        rects_.clear();
        std::vector<Color32> clear(static_cast<size_t>(kAtlasSize) * kAtlasSize, Color32(255, 255, 255, 0));
        texture_->SetPixels32(std::move(clear));
        penX_ = kPad;
        penY_ = kPad;
        rowHeight_ = 0;
        full_ = false;
    }

    Rect Add(const FontFaceKey& face, char32_t cp) {
        TTF_Font* font = FontFaces::Open(face);
        if (!font || cp == U' ' || cp == U'\t') return {};
        const SDL_Color white{255, 255, 255, 255};
        SDL_Surface* raw = TTF_RenderGlyph32_Blended(font, static_cast<Uint32>(cp), white);
        if (!raw) return {};
        SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(raw);
        if (!s) return {};
        // The ink: the part of the picture with any coverage.
        int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
        const auto* px = static_cast<const unsigned char*>(s->pixels);
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                if (px[y * s->pitch + x * 4 + 3] > 0) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        Rect out;
        if (x1 >= x0 && y1 >= y0) {
            const int w = x1 - x0 + 1, h = y1 - y0 + 1;
            if (penX_ + w + kPad > kAtlasSize) {
                penX_ = kPad;
                penY_ += rowHeight_ + kPad;
                rowHeight_ = 0;
            }
            if (w + 2 * kPad > kAtlasSize || penY_ + h + kPad > kAtlasSize) {
                full_ = true;
            } else {
                // Atlas rows run bottom-up, picture rows top-down.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        unsigned char a = px[(y0 + y) * s->pitch + (x0 + x) * 4 + 3];
                        texture_->SetPixel(penX_ + x, penY_ + (h - 1 - y), Color32(255, 255, 255, a));
                    }
                out = Rect(static_cast<float>(penX_) / kAtlasSize, static_cast<float>(penY_) / kAtlasSize,
                           static_cast<float>(w) / kAtlasSize, static_cast<float>(h) / kAtlasSize);
                penX_ += w + kPad;
                rowHeight_ = std::max(rowHeight_, h);
            }
        }
        SDL_FreeSurface(s);
        return out;
    }

    std::shared_ptr<Texture2D> texture_;
    std::map<std::pair<FontFaceKey, char32_t>, Rect> rects_;
    int penX_ = 0, penY_ = 0, rowHeight_ = 0;
    bool full_ = false;
    uint64_t generation_ = 0;
};

// A graphic's mesh in the renderer's form, kept from frame to frame.
struct Built {
    std::shared_ptr<Mesh> mesh;
    bool drawn = false;  // false: the graphic has nothing to draw
    const Texture* texture = nullptr;
    Matrix4x4 model;
    uint64_t meshVersion = 0;  // the graphic's mesh this was made from
    uint64_t atlasGeneration = 0;
    int frame = -1;  // the frame it was last looked at
    long long listing = -1;
};

// One merged run of graphics, kept with what it was made from.
struct RunMember {
    const Mesh* mesh;
    uint64_t version;
    Matrix4x4 model;
    Color tint;
};
struct RunMesh {
    std::shared_ptr<Mesh> mesh;
    std::vector<RunMember> members;
};
// One stretch of graphics between two models, as last gathered, and what it gave.
struct Stretch {
    std::vector<DrawItem> in;
    std::vector<uint64_t> versions;
    std::vector<DrawItem> out;
    std::vector<RunMesh> runs;
    size_t runsUsed = 0;
};

struct ModelAt {
    size_t slot, seq;
    Renderer* renderer;
};

struct UIState {
    int frame = -1;
    // Rises with every listing of the interface (once a frame, and for each pass outside one).
    long long listing = 0;
    std::vector<UIDrawItem> list;
    std::vector<DrawItem> run;
    std::vector<size_t> runKey, runLayer, runOrder;
    std::vector<Rect> runBox;
    std::vector<Stretch> stretches;
    size_t stretchesUsed = 0;
    std::vector<std::pair<const Graphic*, size_t>> indexOf;
    std::vector<ModelAt> models;
    std::unordered_map<const Graphic*, Built> built;
    std::shared_ptr<Material> screenMaterial;
    std::shared_ptr<Material> worldMaterial;
    GlyphAtlas atlas;
};
UIState& U() {
    static auto* u = new UIState();
    return *u;
}

// Reuse off: the reference path, every graphic rebuilt every frame.
bool Reusing() { return Graphics::batching() && Graphics::inFrame(); }

// The interface of this frame: laid out and listed once, shared by every pass of the frame.
// Passes built outside a frame (a camera drawn by hand, tests) list it afresh.
const std::vector<UIDrawItem>& FrameList() {
    UIState& u = U();
    if (u.frame != Graphics::frameCount() || !Graphics::inFrame()) {
        u.frame = Graphics::frameCount();
        Canvas::ForceUpdateCanvases();
        Canvas::BuildDrawList(u.list);
        ++u.listing;
        u.stretchesUsed = 0;
        u.atlas.BeginFrame();
        // Graphics gone for a while give their meshes back.
        if (u.frame % 128 == 0) {
            const size_t before = u.built.size();
            for (auto it = u.built.begin(); it != u.built.end();)
                it = u.frame - it->second.frame > 128 ? u.built.erase(it) : std::next(it);
            // Kept runs may name those meshes, and a new mesh may take an old one's address.
            if (u.built.size() != before) u.stretches.clear();
        }
        if (!u.screenMaterial) {
            u.screenMaterial = std::make_shared<Material>(Shader::Find("UI/Default"));
            u.screenMaterial->name = "Interface";
            u.worldMaterial = std::make_shared<Material>(Shader::Find("Sprites/Default"));
            u.worldMaterial->name = "Interface (world)";
        }
    }
    return u.list;
}

std::shared_ptr<Mesh> DynamicMesh(const char* name) {
    auto m = std::make_shared<Mesh>();
    m->name = name;
    m->MarkDynamic();
    return m;
}

// The mesh becomes one sub-mesh of these lists.
void Fill(Mesh& mesh, std::vector<Vector3> pos, std::vector<Vector2> uv, std::vector<Color> col, std::vector<uint32_t> idx) {
    mesh.SetSubMeshCount(1);
    mesh.SetIndices({}, 0, false);
    mesh.SetVertices(std::move(pos));
    mesh.SetUVs(std::move(uv));
    mesh.SetColors(std::move(col));
    mesh.SetIndices(std::move(idx), 0, true);
}

const Built* Build(const UIDrawItem& item) {
    UIState& u = U();
    Graphic* g = item.graphic;
    Built& b = u.built[g];
    const bool reuse = Reusing();
    if (b.listing == u.listing) return b.drawn ? &b : nullptr;
    b.listing = u.listing;
    b.frame = u.frame;
    const Text* text = CachedCast<Text>(g);
    if (!reuse) g->SetVerticesDirty();
    const VertexHelper& vh = g->CachedMesh();
    b.model = g->transform()->localToWorldMatrix();
    b.texture = text ? u.atlas.texture() : g->mainTexture().get();
    if (reuse && b.meshVersion == g->meshVersion() && (!text || b.atlasGeneration == u.atlas.generation()))
        return b.drawn ? &b : nullptr;
    b.meshVersion = g->meshVersion();
    b.atlasGeneration = u.atlas.generation();
    const auto& verts = vh.vertices();
    const auto& idx = vh.indices();
    b.drawn = !verts.empty() && idx.size() >= 3;
    if (!b.drawn) return nullptr;
    if (!b.mesh) b.mesh = DynamicMesh("Interface");
    Mesh& mesh = *b.mesh;
    std::vector<Vector3> pos(verts.size());
    std::vector<Vector2> uv(verts.size());
    std::vector<Color> col(verts.size());
    for (size_t i = 0; i < verts.size(); ++i) {
        pos[i] = verts[i].position;
        col[i] = verts[i].color;
        uv[i] = verts[i].uv0;
        if (text) {
            size_t gl = static_cast<size_t>(verts[i].uv1.x);
            Rect r;
            if (gl < text->glyphs().size()) r = u.atlas.Find(text->glyphs()[gl].face, text->glyphs()[gl].codepoint);
            uv[i] = {r.x + verts[i].uv0.x * r.width, r.y + verts[i].uv0.y * r.height};
            // Glyphs without a picture (spaces, or no room this frame) draw nothing.
            if (r.width <= 0) col[i].a = 0;
        }
    }
    std::vector<uint32_t> tris;
    tris.reserve(idx.size());
    const int n = static_cast<int>(verts.size());
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        if (idx[i] < 0 || idx[i] >= n || idx[i + 1] < 0 || idx[i + 1] >= n || idx[i + 2] < 0 || idx[i + 2] >= n) continue;
        tris.insert(tris.end(), {static_cast<uint32_t>(idx[i]), static_cast<uint32_t>(idx[i + 1]),
                                 static_cast<uint32_t>(idx[i + 2])});
    }
    Fill(mesh, std::move(pos), std::move(uv), std::move(col), std::move(tris));
    return &b;
}

bool IsWorld(const UIDrawItem& item) {
    return item.rootCanvas && item.rootCanvas->renderMode == RenderMode::WorldSpace;
}

// Finds the models under a screen canvas in hierarchy order; each is drawn right after the last
// interface graphic that comes before it in the tree (slot k: before list item k), so whatever
// the tree draws later, a popup or a dimmer, covers it.
void PlaceModels(GameObject* go, size_t& slot) {
    if (!go->activeSelf()) return;
    if (Canvas* c = FirstComponent<Canvas>(go); c && !c->enabled()) return;
    UIState& u = U();
    ForComponents<Graphic>(go, [&](Graphic& g) {
        auto it = std::lower_bound(u.indexOf.begin(), u.indexOf.end(), std::make_pair(static_cast<const Graphic*>(&g), size_t{0}));
        if (it != u.indexOf.end() && it->first == &g) slot = it->second + 1;
    });
    ForComponents<Renderer>(go, [&](Renderer& r) {
        if (r.enabled()) u.models.push_back({slot, u.models.size(), &r});
    });
    for (Transform* child : go->transform()->children()) PlaceModels(child->gameObject(), slot);
}

// Graphics with one texture and one clip go in one mesh, in screen pixels with their tints in
// the vertex colours, drawn in one call. A graphic may move ahead of earlier ones it does not
// overlap: each gets a layer one above the highest earlier graphic it overlaps with another
// key (the same layer for one with its key), and layers are drawn in turn, so whatever overlaps
// keeps its order.
bool SameRun(const DrawItem& a, const DrawItem& b) {
    if (a.texture != b.texture || a.material != b.material || a.clip != b.clip) return false;
    return !a.clip || (a.clipRect.x == b.clipRect.x && a.clipRect.y == b.clipRect.y &&
                       a.clipRect.width == b.clipRect.width && a.clipRect.height == b.clipRect.height);
}

template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Whether an interface item is exactly last frame's: same mesh content, place, tint, clip.
bool SameItem(const DrawItem& a, const DrawItem& b) {
    return a.mesh == b.mesh && a.material == b.material && a.texture == b.texture && a.source == b.source &&
           a.queue == b.queue && a.sortingOrder == b.sortingOrder && a.clip == b.clip &&
           SameBits(a.model, b.model) && SameBits(a.tint, b.tint) && (!a.clip || SameBits(a.clipRect, b.clipRect));
}

// The merged mesh of a run, rebuilt only when a member's mesh, place or tint changed.
void EmitRun(RenderPass& pass, Stretch& st, const size_t* members, size_t count) {
    UIState& u = U();
    if (count == 1) {
        pass.items.push_back(u.run[members[0]]);
        return;
    }
    if (st.runsUsed == st.runs.size()) st.runs.push_back({DynamicMesh("Interface run"), {}});
    RunMesh& rm = st.runs[st.runsUsed++];
    bool same = rm.members.size() == count;
    for (size_t k = 0; k < count && same; ++k) {
        const DrawItem& d = u.run[members[k]];
        const RunMember& m = rm.members[k];
        same = m.mesh == d.mesh && m.version == d.mesh->version() && SameBits(m.model, d.model) && SameBits(m.tint, d.tint);
    }
    Mesh& mesh = *rm.mesh;
    if (!same) {
        rm.members.clear();
        size_t verts = 0, tris = 0;
        for (size_t k = 0; k < count; ++k) {
            const DrawItem& d = u.run[members[k]];
            rm.members.push_back({d.mesh, d.mesh->version(), d.model, d.tint});
            verts += d.mesh->vertices().size();
            tris += d.mesh->GetIndices(0).size();
        }
        std::vector<Vector3> pos;
        std::vector<Vector2> uv;
        std::vector<Color> col;
        std::vector<uint32_t> idx;
        pos.reserve(verts);
        uv.reserve(verts);
        col.reserve(verts);
        idx.reserve(tris);
        for (size_t k = 0; k < count; ++k) {
            const DrawItem& d = u.run[members[k]];
            const Mesh& m = *d.mesh;
            const auto base = static_cast<uint32_t>(pos.size());
            for (size_t i = 0; i < m.vertices().size(); ++i) {
                pos.push_back(d.model.MultiplyPoint3x4(m.vertices()[i]));
                uv.push_back(m.uv()[i]);
                col.push_back(m.colors()[i] * d.tint);
            }
            for (uint32_t v : m.GetIndices(0)) idx.push_back(base + v);
        }
        Fill(mesh, std::move(pos), std::move(uv), std::move(col), std::move(idx));
    }
    DrawItem d = u.run[members[0]];
    d.mesh = &mesh;
    d.model = Matrix4x4::identity();
    d.tint = Color::white();
    pass.items.push_back(d);
}

void FlushRun(RenderPass& pass) {
    UIState& u = U();
    const size_t n = u.run.size();
    if (n == 0) return;
    if (u.stretchesUsed == u.stretches.size()) u.stretches.emplace_back();
    Stretch& st = u.stretches[u.stretchesUsed++];
    // A stretch exactly as last frame's draws what it drew then.
    bool same = st.in.size() == n;
    for (size_t i = 0; i < n && same; ++i)
        same = SameItem(st.in[i], u.run[i]) && st.versions[i] == u.run[i].mesh->version();
    if (same) {
        pass.items.insert(pass.items.end(), st.out.begin(), st.out.end());
        u.run.clear();
        return;
    }
    st.in.assign(u.run.begin(), u.run.end());
    st.versions.clear();
    for (const DrawItem& d : u.run) st.versions.push_back(d.mesh->version());
    st.runsUsed = 0;
    const size_t first = pass.items.size();
    auto& key = u.runKey;
    auto& layer = u.runLayer;
    auto& box = u.runBox;
    auto& order = u.runOrder;
    key.assign(n, 0);
    layer.assign(n, 0);
    box.resize(n);
    order.resize(n);
    size_t keys = 0;
    for (size_t i = 0; i < n; ++i) {
        const DrawItem& d = u.run[i];
        size_t k = 0;
        while (k < i && !(key[k] == k && SameRun(u.run[k], d))) ++k;
        key[i] = k < i ? key[k] : i;
        if (key[i] == i) ++keys;
        Bounds b = TransformBounds(d.model, d.mesh->bounds());
        box[i] = Rect(b.min().x, b.min().y, b.size().x, b.size().y);
        order[i] = i;
    }
    if (keys < n) {
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < i; ++j) {
                const Rect& a = box[i];
                const Rect& c = box[j];
                if (a.xMin() >= c.xMax() || c.xMin() >= a.xMax() || a.yMin() >= c.yMax() || c.yMin() >= a.yMax()) continue;
                layer[i] = std::max(layer[i], layer[j] + (key[i] == key[j] ? 0 : 1));
            }
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            if (layer[x] != layer[y]) return layer[x] < layer[y];
            if (key[x] != key[y]) return key[x] < key[y];
            return x < y;
        });
    }
    for (size_t k = 0; k < n;) {
        size_t e = k + 1;
        while (e < n && layer[order[e]] == layer[order[k]] && key[order[e]] == key[order[k]]) ++e;
        EmitRun(pass, st, &order[k], e - k);
        k = e;
    }
    st.runs.resize(st.runsUsed);
    st.out.assign(pass.items.begin() + static_cast<std::ptrdiff_t>(first), pass.items.end());
    u.run.clear();
}

void BuildOverlay(RenderPass& pass) {
    const auto& list = FrameList();
    UIState& u = U();
    u.indexOf.clear();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].graphic && !IsWorld(list[i])) u.indexOf.emplace_back(list[i].graphic, i);
    std::sort(u.indexOf.begin(), u.indexOf.end());
    u.models.clear();
    for (Canvas* c : Canvas::allCanvases()) {
        if (!c->isRootCanvas() || c->renderMode == RenderMode::WorldSpace || !c->gameObject()->activeInHierarchy()) continue;
        // Models before the canvas's first graphic go under all of its interface.
        size_t slot = list.size();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].rootCanvas == c) {
                slot = i;
                break;
            }
        PlaceModels(c->gameObject(), slot);
    }
    std::sort(u.models.begin(), u.models.end(), [](const ModelAt& a, const ModelAt& b) {
        return a.slot != b.slot ? a.slot < b.slot : a.seq < b.seq;
    });
    // Passes built outside a frame (tests looking at the items) keep one item per graphic.
    const bool batching = Graphics::batching() && Graphics::inFrame();
    u.run.clear();
    size_t nextModel = 0;
    auto addModels = [&](size_t slot) {
        if (nextModel == u.models.size() || u.models[nextModel].slot != slot) return;
        FlushRun(pass);
        const size_t before = pass.items.size();
        for (; nextModel < u.models.size() && u.models[nextModel].slot == slot; ++nextModel)
            u.models[nextModel].renderer->Collect(pass.view, pass.items);
        // Each run of models is drawn over what came before it, never behind an earlier model.
        if (pass.items.size() > before) pass.items[before].clearDepthBefore = true;
    };
    for (size_t i = 0; i < list.size(); ++i) {
        addModels(i);
        const UIDrawItem& item = list[i];
        if (!item.graphic || IsWorld(item)) continue;
        const Built* b = Build(item);
        if (!b) continue;
        DrawItem d;
        d.mesh = b->mesh.get();
        d.material = u.screenMaterial.get();
        d.texture = b->texture;
        d.model = b->model;
        d.tint = item.tint;
        d.queue = RenderQueue::Overlay;
        d.sortingOrder = item.sortingOrder;
        d.clip = item.clipped;
        d.clipRect = item.clipRect;
        d.source = item.graphic;
        if (!batching) {
            pass.items.push_back(d);
            continue;
        }
        u.run.push_back(d);
    }
    FlushRun(pass);
    addModels(list.size());
    u.atlas.EndFrame();
}

void CollectWorld(const RenderView& view, std::vector<DrawItem>& out) {
    const auto& list = FrameList();
    UIState& u = U();
    for (const UIDrawItem& item : list) {
        if (!item.graphic || !IsWorld(item)) continue;
        GameObject* go = item.graphic->gameObject();
        if (!go || !(view.cullingMask & (1 << (go->layer & 31)))) continue;
        const Built* b = Build(item);
        if (!b) continue;
        Bounds box = TransformBounds(b->model, b->mesh->bounds());
        if (!view.Visible(box)) continue;
        DrawItem d;
        d.mesh = b->mesh.get();
        d.material = u.worldMaterial.get();
        d.texture = b->texture;
        d.model = b->model;
        d.tint = item.tint;
        d.queue = RenderQueue::Transparent;
        d.sortingOrder = item.sortingOrder;
        d.depth = Vector3::Dot(box.center - view.position, view.forward);
        d.source = item.graphic;
        out.push_back(d);
    }
    u.atlas.EndFrame();
}

// Registered with the frame's drawing when the engine starts.
const bool kRegistered = [] {
    Graphics::AddOverlay(BuildOverlay);
    Graphics::AddWorldCollector(CollectWorld);
    return true;
}();

}  // namespace
}  // namespace engine
