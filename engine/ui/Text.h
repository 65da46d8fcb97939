#pragma once
// Interface text: a string drawn in its rect with a font, size, style, colour, alignment,
// wrapping, overflow, line spacing, rich-text tags and best fit (see TextLayout.h).
//
// Its mesh has one quad per visible glyph, in the glyph's colour; uv0 runs 0..1 over the quad
// and uv1.x is the glyph's index in glyphs(), whose entry names the face and character the
// renderer rasterises (FontFaces::Open gives the SDL2_ttf font). A quad covers the glyph's ink
// box: origin.x + minX .. maxX, origin.y + minY .. maxY.
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TextLayout.h"

namespace engine {

enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };
BLOCKBOUT_ENUM_FIELD(HorizontalWrapMode, "Wrap", "Overflow");
BLOCKBOUT_ENUM_FIELD(VerticalWrapMode, "Truncate", "Overflow");

class Text : public Graphic, public ILayoutElement {
public:
    Text();

    std::string text;
    // Null: the default font (DejaVu Sans with Noto Sans CJK behind it).
    std::shared_ptr<Font> font;
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    float lineSpacing = 1;
    bool supportRichText = true;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;

    std::shared_ptr<Font> fontOrDefault() const { return font ? font : Font::Default(); }

    // The layout in the current rect (cached until text, settings or the rect change).
    const TextLayout& layout() const;
    int fontSizeUsedForBestFit() const { return layout().fontSizeUsed; }
    int lineCount() const { return static_cast<int>(layout().lines.size()); }

    // Widest line unwrapped / total height wrapped at the rect's width, at fontSize.
    float preferredWidth() const override;
    float preferredHeight() const override;

    struct Glyph {
        FontFaceKey face;
        char32_t codepoint = 0;
    };
    // The glyph table of the last mesh built.
    const std::vector<Glyph>& glyphs() const { return glyphs_; }

    void PopulateMesh(VertexHelper& vh) override;
    void Fields(FieldIO& io) override;

protected:
    void MeshInputs(MeshKey& key) const override;

private:
    TextSettings Settings() const;
    struct Cache {
        bool valid = false;
        std::string text;
        TextSettings settings;
        TextLayout layout;
    };
    static bool SameSettings(const TextSettings& a, const TextSettings& b);

    mutable Cache layout_;
    mutable Cache width_;
    mutable Cache height_;
    mutable float widthValue_ = 0;
    mutable float heightValue_ = 0;
    std::vector<Glyph> glyphs_;
};

}  // namespace engine
