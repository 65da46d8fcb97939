#pragma once
// Pictures: Image draws a sprite (or plain colour) simple, nine-slice sliced, tiled or
// partially filled; RawImage draws a whole texture or part of it.
#include <memory>

#include "engine/render/Sprite.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

namespace engine {

class Image : public Graphic, public ILayoutElement {
public:
    enum class Type { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
    // Fill origins by method: Horizontal Left/Right; Vertical Bottom/Top; Radial90 the corners
    // BottomLeft, TopLeft, TopRight, BottomRight; Radial180 and Radial360 the edges Bottom,
    // Left, Top, Right.
    enum class OriginHorizontal { Left, Right };
    enum class OriginVertical { Bottom, Top };

    std::shared_ptr<Sprite> sprite;
    // Shown instead of `sprite` while set (sprite-swap transitions use it).
    std::shared_ptr<Sprite> overrideSprite;
    Type type = Type::Simple;
    bool preserveAspect = false;
    bool fillCenter = true;
    FillMethod fillMethod = FillMethod::Radial360;
    float fillAmount = 1;
    bool fillClockwise = true;
    int fillOrigin = 0;
    // Scales sliced borders and tiles (sprite pixels per interface unit, relative).
    float pixelsPerUnitMultiplier = 1;

    std::shared_ptr<Sprite> activeSprite() const { return overrideSprite ? overrideSprite : sprite; }
    // Interface units per sprite pixel on this canvas.
    float pixelsPerUnit() const;
    // Size delta to the sprite's own size.
    void SetNativeSize();

    void PopulateMesh(VertexHelper& vh) override;
    std::shared_ptr<Texture> mainTexture() const override;
    float preferredWidth() const override;
    float preferredHeight() const override;
    void Fields(FieldIO& io) override;

protected:
    void MeshInputs(MeshKey& key) const override;

private:
    void Simple(VertexHelper& vh, const Rect& r, Vector4 uv) const;
    void Sliced(VertexHelper& vh, const Rect& r, Vector4 uv) const;
    void Tiled(VertexHelper& vh, const Rect& r, Vector4 uv) const;
    void Filled(VertexHelper& vh, const Rect& r, Vector4 uv) const;
};
BLOCKBOUT_ENUM_FIELD(Image::Type, "Simple", "Sliced", "Tiled", "Filled");
BLOCKBOUT_ENUM_FIELD(Image::FillMethod, "Horizontal", "Vertical", "Radial90", "Radial180", "Radial360");

class RawImage : public Graphic {
public:
    std::shared_ptr<Texture> texture;
    // Part of the texture shown, in 0..1.
    Rect uvRect{0, 0, 1, 1};

    void PopulateMesh(VertexHelper& vh) override;
    std::shared_ptr<Texture> mainTexture() const override { return texture; }
    void SetNativeSize();
    void Fields(FieldIO& io) override;

protected:
    void MeshInputs(MeshKey& key) const override;
};

}  // namespace engine
