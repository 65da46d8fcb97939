/*
 * Builds sprites from a texture and a pixel rectangle, either directly or by path from a picture
 * with an optional settings file beside it. The loader starts from defaults covering the whole
 * picture, reads the settings over them and passes the result through Create, so the same clipping
 * and fallback rules hold both ways.
 */
#include "engine/render/Sprite.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"

namespace engine {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
                                       Vector4 border) {
    if (!texture) {
        Log::Error("Sprite::Create without a texture");
        return nullptr;
    }
    auto s = std::make_shared<Sprite>();
    const float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
    // The lower corner is clamped first and then limits the upper one, so the size cannot turn
    // negative. On a texture 64 wide, xMin 80 and xMax 100 both become 64, which leaves a width of
    // 0.
    float x0 = std::clamp(rect.xMin(), 0.0f, tw), y0 = std::clamp(rect.yMin(), 0.0f, th);
    float x1 = std::clamp(rect.xMax(), x0, tw), y1 = std::clamp(rect.yMax(), y0, th);
    s->rect_ = Rect::MinMaxRect(x0, y0, x1, y1);
    s->pivot_ = pivot;
    // size() divides by this value, so zero and negative input fall back to 100.
    s->pixelsPerUnit_ = pixelsPerUnit > 0 ? pixelsPerUnit : 100;
    auto nonNeg = [](float v) { return std::max(0.0f, v); };
    s->border_ = {nonNeg(border.x), nonNeg(border.y), nonNeg(border.z), nonNeg(border.w)};
    s->name = texture->name;
    s->texture_ = std::move(texture);
    return s;
}

// Needs a texture, which Create guarantees. A rect from 32 to 64 on a texture 128 wide gives u
// from 0.25 to 0.5.
Vector4 Sprite::uv() const {
    const float tw = static_cast<float>(texture_->width()), th = static_cast<float>(texture_->height());
    return {rect_.xMin() / tw, rect_.yMin() / th, rect_.xMax() / tw, rect_.yMax() / th};
}

std::shared_ptr<Sprite> ResourceLoader<Sprite>::Load(const std::string& path) {
    auto tex = Resources::Load<Texture2D>(path);
    if (!tex) return nullptr;
    Rect rect(0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height()));
    Vector2 pivot(0.5f, 0.5f);
    float ppu = 100;
    Vector4 border;
    if (auto meta = Resources::Locate(path, {".sprite.json"})) {
        std::string text;
        if (Resources::ReadFile(*meta, text)) {
            // With exceptions off, broken text parses to a discarded value, which is not an object
            // either, so one test catches both cases.
            auto j = nlohmann::json::parse(text, nullptr, false);
            if (!j.is_object()) {
                Log::Error("Sprite settings '" + *meta + "' are malformed; using the whole picture");
            } else {
                FieldIO io(FieldIO::Mode::Read, j, nullptr, *meta);
                io("rect", rect);
                io("pivot", pivot);
                io("pixelsPerUnit", ppu);
                io("border", border);
            }
        }
    }
    auto sprite = Sprite::Create(tex, rect, pivot, ppu, border);
    if (!sprite) return nullptr;
    sprite->name = std::filesystem::path(path).filename().string();
    sprite->resourcePath = path;
    return sprite;
}

}  // namespace engine
