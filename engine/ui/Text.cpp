/*
 * Draws a string as one textured quad per inked glyph and reports its preferred size to layout
 * groups. The public fields can change without notice, so each query packs them into a settings
 * value and compares it, with the string, against its own cache before laying out again. Building
 * the mesh goes through the same cached layout and refills the glyph table that the quads point
 * into.
 */
#include "engine/ui/Text.h"

#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/ui/RectTransform.h"

namespace engine {

BLOCKBOUT_COMPONENT(Text);

// The colour member is inherited, so its dark grey default is set here.
Text::Text() { color = Color(50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1); }

TextSettings Text::Settings() const {
    TextSettings s;
    // The default font is resolved here, so the caches compare the font really used and not a
    // null.
    s.font = fontOrDefault();
    s.fontSize = fontSize;
    s.fontStyle = fontStyle;
    s.lineSpacing = lineSpacing;
    s.richText = supportRichText;
    s.alignment = alignment;
    s.wrap = horizontalOverflow == HorizontalWrapMode::Wrap;
    s.truncate = verticalOverflow == VerticalWrapMode::Truncate;
    s.bestFit = resizeTextForBestFit;
    s.minSize = resizeTextMinSize;
    s.maxSize = resizeTextMaxSize;
    s.color = color;
    if (RectTransform* rt = rectTransform()) s.rect = rt->rect();
    return s;
}

// Has to cover each field that Settings fills; one left out would let a cache return a stale
// layout. Fonts compare by pointer.
bool Text::SameSettings(const TextSettings& a, const TextSettings& b) {
    return a.font == b.font && a.fontSize == b.fontSize && a.fontStyle == b.fontStyle && a.lineSpacing == b.lineSpacing &&
           a.richText == b.richText && a.alignment == b.alignment && a.wrap == b.wrap && a.truncate == b.truncate &&
           a.bestFit == b.bestFit && a.minSize == b.minSize && a.maxSize == b.maxSize && a.color == b.color &&
           a.rect == b.rect;
}

// The reference points into the cache, so its contents change when a later call lays out again.
const TextLayout& Text::layout() const {
    TextSettings s = Settings();
    if (!layout_.valid || layout_.text != text || !SameSettings(layout_.settings, s)) {
        layout_.layout = TextGenerator::Generate(text, s);
        layout_.text = text;
        layout_.settings = s;
        layout_.valid = true;
    }
    return layout_.layout;
}

float Text::preferredWidth() const {
    TextSettings s = Settings();
    // The rect does not change the unwrapped width.
    s.rect = {};
    // With the rect cleared from the key, resizing the object does not cause a new measurement.
    if (!width_.valid || width_.text != text || !SameSettings(width_.settings, s)) {
        widthValue_ = TextGenerator::PreferredWidth(text, s);
        width_.text = text;
        width_.settings = s;
        width_.valid = true;
    }
    return widthValue_;
}

float Text::preferredHeight() const {
    TextSettings s = Settings();
    // Only the width affects wrapping. Moving a 200 wide rect or changing its height leaves the
    // key at {0, 0, 200, 0}, so the cached height is reused.
    s.rect = {0, 0, s.rect.width, 0};
    if (!height_.valid || height_.text != text || !SameSettings(height_.settings, s)) {
        heightValue_ = TextGenerator::PreferredHeight(text, s);
        height_.text = text;
        height_.settings = s;
        height_.valid = true;
    }
    return heightValue_;
}

void Text::MeshInputs(MeshKey& key) const {
    Graphic::MeshInputs(key);
    key.Add(text);
    // Uses the resolved font, so a null font and the default font set explicitly give the same
    // key.
    key.Add(fontOrDefault().get());
    key.Add(fontSize);
    key.Add(fontStyle);
    key.Add(lineSpacing);
    key.Add(supportRichText);
    key.Add(alignment);
    key.Add(horizontalOverflow);
    key.Add(verticalOverflow);
    key.Add(resizeTextForBestFit);
    key.Add(resizeTextMinSize);
    key.Add(resizeTextMaxSize);
}

void Text::PopulateMesh(VertexHelper& vh) {
    // Cleared together with the mesh, because each quad stores an index into this table.
    glyphs_.clear();
    const TextLayout& l = layout();
    for (const LaidGlyph& g : l.glyphs) {
        const GlyphMetrics& m = g.metrics;
        if (m.maxX <= m.minX || m.maxY <= m.minY) continue;  // blanks have no ink
        // Ink bounds are relative to the pen on the baseline: with origin.y 100, minY -3 and maxY
        // 8, the quad spans 97..108.
        float x0 = g.origin.x + m.minX, x1 = g.origin.x + m.maxX;
        float y0 = g.origin.y + m.minY, y1 = g.origin.y + m.maxY;
        // Taken before the push, so it names the entry about to be added. Skipped blanks use no
        // index: in "a b" the b gets 1, not 2.
        float index = static_cast<float>(glyphs_.size());
        glyphs_.push_back({g.face, g.cp});
        // Corners run lower left, upper left, upper right, lower right, and uv0 follows the same
        // order.
        UIVertex q[4];
        q[0].position = {x0, y0, 0};
        q[1].position = {x0, y1, 0};
        q[2].position = {x1, y1, 0};
        q[3].position = {x1, y0, 0};
        q[0].uv0 = {0, 0};
        q[1].uv0 = {0, 1};
        q[2].uv0 = {1, 1};
        q[3].uv0 = {1, 0};
        for (auto& v : q) {
            v.color = g.color;
            // All four corners carry the same index, so interpolation across the quad leaves it
            // unchanged. A float holds whole numbers exactly up to 2^24.
            v.uv1 = {index, 0};
        }
        vh.AddUIVertexQuad(q);
    }
}

void Text::Fields(FieldIO& io) {
    // Loaded values need no cache reset, since the next query compares them with the stored
    // settings.
    Graphic::Fields(io);
    io("text", text);
    io("font", font);
    io("fontSize", fontSize);
    io("fontStyle", fontStyle);
    io("lineSpacing", lineSpacing);
    io("supportRichText", supportRichText);
    io("alignment", alignment);
    io("horizontalOverflow", horizontalOverflow);
    io("verticalOverflow", verticalOverflow);
    io("resizeTextForBestFit", resizeTextForBestFit);
    io("resizeTextMinSize", resizeTextMinSize);
    io("resizeTextMaxSize", resizeTextMaxSize);
}

}  // namespace engine
