#pragma once
// Text layout: rich-text tags, line breaking, alignment and best fit, measured with the fonts'
// real glyph metrics. Used by the Text component for its mesh and its preferred sizes.
//
// Rich text: <b>, <i>, <size=N>, <color=#RGB|#RRGGBB|#RRGGBBAA|name> and their closing tags.
// A tag counts only when it is well formed and properly closed; anything else is shown as it
// is typed. Sizes are clamped to 1..500 so that a hostile text cannot ask for huge faces.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/ui/Font.h"
#include "engine/ui/UiTypes.h"

namespace engine {

// One character with the style rich text gave it.
struct StyledChar {
    char32_t cp = 0;
    Color color;
    int size = 14;
    bool bold = false;
    bool italic = false;
};

std::vector<StyledChar> ParseRichText(std::string_view text, bool richText, Color color, int size, FontStyle style);

struct TextSettings {
    std::shared_ptr<Font> font;
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    float lineSpacing = 1;
    bool richText = true;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;      // horizontal overflow: wrap at the rect's width (else run on)
    bool truncate = true;  // vertical overflow: drop lines below the rect (else run on)
    bool bestFit = false;
    int minSize = 10;
    int maxSize = 40;
    Color color = Color::white();
    Rect rect;  // the layout area in the element's local space
};

struct LaidGlyph {
    char32_t cp = 0;
    FontFaceKey face;
    GlyphMetrics metrics;
    Vector2 origin;  // pen position on the baseline, local space
    Color32 color;
    int line = 0;
};

struct LaidLine {
    int firstGlyph = 0;
    int glyphCount = 0;
    float width = 0;
    float height = 0;   // line advance (tallest face on the line)
    float ascent = 0;
    float baseline = 0;  // local y
};

struct TextLayout {
    std::vector<LaidGlyph> glyphs;  // visible lines only, whitespace included
    std::vector<LaidLine> lines;
    int fontSizeUsed = 14;
    // Widest line and total height of all lines (before truncation).
    float width = 0;
    float height = 0;
};

class TextGenerator {
public:
    static TextLayout Generate(std::string_view text, const TextSettings& settings);
    // Widest line with no wrapping, at the set font size.
    static float PreferredWidth(std::string_view text, const TextSettings& settings);
    // Total height, wrapped at settings.rect's width when wrapping, at the set font size.
    static float PreferredHeight(std::string_view text, const TextSettings& settings);
};

}  // namespace engine
