#pragma once
// A rectangle of a texture drawn by the interface (images, sliced and filled) and by glare
// quads. Loaded with Resources::Load<Sprite>("Textures/Name"): the whole picture, pivot in the
// middle, 100 pixels per unit, unless "Name.sprite.json" beside it says otherwise:
//   {"rect": [x, y, w, h], "pivot": [0.5, 0.5], "pixelsPerUnit": 100, "border": [l, b, r, t]}
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/render/Asset.h"
#include "engine/render/Texture.h"

namespace engine {

class Sprite : public Asset {
public:
    // rect in pixels of the texture, pivot in 0..1 of the rect, border in pixels (left, bottom,
    // right, top) for nine-slice drawing. The rect is clipped to the texture.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot,
                                          float pixelsPerUnit = 100, Vector4 border = {});

    const std::shared_ptr<Texture>& texture() const { return texture_; }
    const Rect& rect() const { return rect_; }
    Rect textureRect() const { return rect_; }
    // Pivot in pixels from the rect's bottom-left corner.
    Vector2 pivot() const { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }
    Vector2 normalizedPivot() const { return pivot_; }
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    const Vector4& border() const { return border_; }
    // Size in world units (pixels / pixelsPerUnit).
    Vector2 size() const { return {rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_}; }
    // Texture coordinates of the rect: (uMin, vMin, uMax, vMax).
    Vector4 uv() const;

private:
    std::shared_ptr<Texture> texture_;
    Rect rect_;
    Vector2 pivot_{0.5f, 0.5f};
    float pixelsPerUnit_ = 100;
    Vector4 border_;
};

template <>
struct ResourceLoader<Sprite> {
    static std::shared_ptr<Sprite> Load(const std::string& path);
};

}  // namespace engine
