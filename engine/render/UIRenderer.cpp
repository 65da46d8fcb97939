// Draws the interface: screen-space canvases in the interface pass on top of the cameras (and
// the 3-D models placed under them), world-space canvases in the scene with every camera.
// Text glyphs are rasterised by SDL2_ttf into one shared atlas texture.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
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

private:
    void Reset() {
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
};

struct Built {
    Mesh* mesh = nullptr;
    const Texture* texture = nullptr;
    Matrix4x4 model;
};

struct UIState {
    int frame = -1;
    std::vector<UIDrawItem> list;
    std::vector<std::shared_ptr<Mesh>> pool;
    size_t used = 0;
    // Meshes of runs of graphics drawn in one call, and the run being gathered.
    std::vector<std::shared_ptr<Mesh>> runPool;
    size_t runsUsed = 0;
    std::vector<DrawItem> run;
    std::vector<size_t> runKey, runLayer, runOrder;
    std::vector<Rect> runBox;
    std::unordered_map<const Graphic*, Built> built;
    std::shared_ptr<Material> screenMaterial;
    std::shared_ptr<Material> worldMaterial;
    GlyphAtlas atlas;
};
UIState& U() {
    static auto* u = new UIState();
    return *u;
}

// The interface of this frame: laid out and listed once, shared by every pass of the frame.
// Passes built outside a frame (a camera drawn by hand, tests) list it afresh.
const std::vector<UIDrawItem>& FrameList() {
    UIState& u = U();
    if (u.frame != Graphics::frameCount() || !Graphics::inFrame()) {
        u.frame = Graphics::frameCount();
        Canvas::ForceUpdateCanvases();
        u.list = Canvas::BuildDrawList();
        u.used = 0;
        u.runsUsed = 0;
        u.built.clear();
        u.atlas.BeginFrame();
        if (!u.screenMaterial) {
            u.screenMaterial = std::make_shared<Material>(Shader::Find("UI/Default"));
            u.screenMaterial->name = "Interface";
            u.worldMaterial = std::make_shared<Material>(Shader::Find("Sprites/Default"));
            u.worldMaterial->name = "Interface (world)";
        }
    }
    return u.list;
}

const Built* Build(const UIDrawItem& item) {
    UIState& u = U();
    if (auto it = u.built.find(item.graphic); it != u.built.end()) return it->second.mesh ? &it->second : nullptr;
    Built& b = u.built[item.graphic];
    VertexHelper vh;
    item.graphic->BuildMesh(vh);
    const auto& verts = vh.vertices();
    const auto& idx = vh.indices();
    if (verts.empty() || idx.size() < 3) return nullptr;
    if (u.used == u.pool.size()) {
        auto m = std::make_shared<Mesh>();
        m->name = "Interface";
        m->MarkDynamic();
        u.pool.push_back(m);
    }
    Mesh& mesh = *u.pool[u.used++];
    const auto* text = dynamic_cast<const Text*>(item.graphic);
    std::vector<Vector3> pos(verts.size());
    std::vector<Vector2> uv(verts.size());
    std::vector<Color> col(verts.size());
    for (size_t i = 0; i < verts.size(); ++i) {
        pos[i] = verts[i].position;
        col[i] = verts[i].color;
        uv[i] = verts[i].uv0;
        if (text) {
            size_t g = static_cast<size_t>(verts[i].uv1.x);
            Rect r;
            if (g < text->glyphs().size()) r = u.atlas.Find(text->glyphs()[g].face, text->glyphs()[g].codepoint);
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
    mesh.SetSubMeshCount(1);
    mesh.SetIndices({}, 0, false);
    mesh.SetVertices(std::move(pos));
    mesh.SetUVs(std::move(uv));
    mesh.SetColors(std::move(col));
    mesh.SetIndices(std::move(tris), 0, true);
    b.mesh = &mesh;
    b.model = item.graphic->transform()->localToWorldMatrix();
    b.texture = text ? u.atlas.texture() : item.graphic->mainTexture().get();
    return &b;
}

bool IsWorld(const UIDrawItem& item) {
    return item.rootCanvas && item.rootCanvas->renderMode == RenderMode::WorldSpace;
}

// Finds the models under a screen canvas in hierarchy order; each is drawn right after the last
// interface graphic that comes before it in the tree (slot k: before list item k), so whatever
// the tree draws later, a popup or a dimmer, covers it.
void PlaceModels(GameObject* go, const std::unordered_map<const Graphic*, size_t>& indexOf, size_t& slot,
                 std::vector<std::vector<Renderer*>>& models) {
    if (!go->activeSelf()) return;
    if (Canvas* c = go->GetComponent<Canvas>(); c && !c->enabled()) return;
    for (Graphic* g : go->GetComponents<Graphic>())
        if (auto it = indexOf.find(g); it != indexOf.end()) slot = it->second + 1;
    for (Renderer* r : go->GetComponents<Renderer>())
        if (r->enabled()) models[slot].push_back(r);
    for (Transform* child : go->transform()->children()) PlaceModels(child->gameObject(), indexOf, slot, models);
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

void EmitRun(RenderPass& pass, const size_t* members, size_t count) {
    UIState& u = U();
    if (count == 1) {
        pass.items.push_back(u.run[members[0]]);
        return;
    }
    if (u.runsUsed == u.runPool.size()) {
        auto m = std::make_shared<Mesh>();
        m->name = "Interface run";
        m->MarkDynamic();
        u.runPool.push_back(m);
    }
    Mesh& mesh = *u.runPool[u.runsUsed++];
    size_t verts = 0, tris = 0;
    for (size_t k = 0; k < count; ++k) {
        const DrawItem& d = u.run[members[k]];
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
    mesh.SetSubMeshCount(1);
    mesh.SetIndices({}, 0, false);
    mesh.SetVertices(std::move(pos));
    mesh.SetUVs(std::move(uv));
    mesh.SetColors(std::move(col));
    mesh.SetIndices(std::move(idx), 0, true);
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
        EmitRun(pass, &order[k], e - k);
        k = e;
    }
    u.run.clear();
}

void BuildOverlay(RenderPass& pass) {
    const auto& list = FrameList();
    UIState& u = U();
    std::unordered_map<const Graphic*, size_t> indexOf;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].graphic && !IsWorld(list[i])) indexOf.emplace(list[i].graphic, i);
    std::vector<std::vector<Renderer*>> models(list.size() + 1);
    for (Canvas* c : Canvas::allCanvases()) {
        if (!c->isRootCanvas() || c->renderMode == RenderMode::WorldSpace || !c->gameObject()->activeInHierarchy()) continue;
        // Models before the canvas's first graphic go under all of its interface.
        size_t slot = list.size();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].rootCanvas == c) {
                slot = i;
                break;
            }
        PlaceModels(c->gameObject(), indexOf, slot, models);
    }
    // Passes built outside a frame (tests looking at the items) keep one item per graphic.
    const bool batching = Graphics::batching() && Graphics::inFrame();
    u.run.clear();
    auto addModels = [&](size_t slot) {
        if (!models[slot].empty()) FlushRun(pass);
        const size_t before = pass.items.size();
        for (Renderer* r : models[slot]) r->Collect(pass.view, pass.items);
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
        d.mesh = b->mesh;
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
        d.mesh = b->mesh;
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
