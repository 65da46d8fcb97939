/*
 * Checks text from markup to mesh: rich-text parsing on plain strings first, then measuring,
 * wrapping, alignment, best fit and fallback fonts through Text components under a canvas. Text
 * properties are changed directly and the next query, such as preferredWidth(), lineCount() or
 * layout(), must reflect them without a Frame() in between. Most expectations compare one text
 * with another or with its box, so they don't depend on exact glyph widths.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"

using namespace engine;

namespace {
// Gives exactly one character per parsed entry, with '?' for anything outside ASCII, so positions
// in the string match indexes into the parsed list.
std::string Plain(const std::vector<StyledChar>& chars) {
    std::string s;
    for (auto& c : chars) s += static_cast<char>(c.cp < 128 ? c.cp : '?');
    return s;
}
}  // namespace

// Each case compares the text left after parsing and the style of one probed character in it.
TEST(UiTextParse, RichTextTagsStyleTheirSpanAndMalformedOnesStayText) {
    struct Case {
        const char* text;
        const char* plain;
        int probe;  // index into the plain characters
        bool bold, italic;
        int size;
        Color color;
    };
    const Color base(0.2f, 0.2f, 0.2f, 1);
    // The probe counts in the text after parsing, so tags that stay as text count too: in the
    // "#zz" case the 11 characters of the opening tag put 'n' at index 11. In "#0F08" each digit
    // is doubled, so the alpha is 0x88 = 136 of 255.
    const Case cases[] = {
        {"a<b>bc</b>d", "abcd", 1, true, false, 14, base},
        {"a<b>bc</b>d", "abcd", 3, false, false, 14, base},
        {"<i>x<size=30>y</size></i>", "xy", 1, false, true, 30, base},
        {"<color=#ff0000>r</color>", "r", 0, false, false, 14, Color(1, 0, 0, 1)},
        {"<color=#0F08>g</color>", "g", 0, false, false, 14, Color(0, 1, 0, 136 / 255.0f)},
        {"<color=yellow>y</color>", "y", 0, false, false, 14, Color(1, 1, 0, 1)},
        {"<size='26'>q</size>", "q", 0, false, false, 26, base},  // quoted values
        {"<color=\"#ff0000\">q</color>", "q", 0, false, false, 14, Color(1, 0, 0, 1)},
        {"<b>never closed", "<b>never closed", 3, false, false, 14, base},
        {"</b>stray", "</b>stray", 0, false, false, 14, base},
        {"<color=#zz>no</color>", "<color=#zz>no</color>", 11, false, false, 14, base},
        {"<size=9999>big</size>", "big", 0, false, false, 500, base},  // clamped
        {"<b><i>x</b></i>", "<b>x</b>", 3, false, true, 14, base},     // crossed: only <i> pairs
        {"a <3 b", "a <3 b", 2, false, false, 14, base},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto chars = ParseRichText(c.text, true, base, 14, FontStyle::Normal);
        EXPECT_EQ(Plain(chars), c.plain);
        // Stops the test before the index below could run past the end of a shorter result.
        ASSERT_LT(static_cast<size_t>(c.probe), chars.size());
        const StyledChar& p = chars[static_cast<size_t>(c.probe)];
        EXPECT_EQ(p.bold, c.bold);
        EXPECT_EQ(p.italic, c.italic);
        EXPECT_EQ(p.size, c.size);
        EXPECT_EQ(p.color, c.color);
    }
    // Without rich text every tag is text.
    EXPECT_EQ(Plain(ParseRichText("<b>x</b>", false, base, 14, FontStyle::Normal)), "<b>x</b>");
}

using UiTextTest = UiTest;

TEST_F(UiTextTest, PreferredSizesComeFromTheFontsMetrics) {
    GameObject* canvas = MakeCanvas("UI");
    // Each text gets a rect of its own. The default width of 1000 is wide enough to keep the short
    // samples on one line; only the wrapping check passes a smaller one.
    auto make = [&](const std::string& s, int size, float width = 1000) {
        auto* t = MakeRect("T", canvas, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {width, 400})->AddComponent<Text>();
        t->text = s;
        t->fontSize = size;
        return t;
    };
    Text* small = make("Hello world", 10);
    Text* big = make("Hello world", 20);
    EXPECT_GT(small->preferredWidth(), 30);
    // Loose on purpose, as glyph advances need not scale exactly with the font size.
    EXPECT_NEAR(big->preferredWidth() / small->preferredWidth(), 2.0, 0.15);
    EXPECT_GT(big->preferredHeight(), small->preferredHeight());

    Text* bold = make("Hello world", 20);
    bold->fontStyle = FontStyle::Bold;
    EXPECT_GT(bold->preferredWidth(), big->preferredWidth());
    // Rich-text bold measures like the bold style; tags themselves take no room.
    Text* tagged = make("<b>Hello world</b>", 20);
    EXPECT_NEAR(tagged->preferredWidth(), bold->preferredWidth(), 0.01);
    Text* raw = make("<b>Hello world</b>", 20);
    raw->supportRichText = false;
    // With rich text off, the seven characters of the two tags are measured as well.
    EXPECT_GT(raw->preferredWidth(), bold->preferredWidth());
    Text* sized = make("Hello <size=40>world</size>", 20);
    EXPECT_GT(sized->preferredWidth(), big->preferredWidth());
    // One larger word is enough to raise the height of the whole line.
    EXPECT_GT(sized->preferredHeight(), big->preferredHeight());

    // Cyrillic comes from DejaVu, CJK from Noto; both measure as real glyphs.
    Text* cyr = make("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 20);  // Привет
    Text* cjk = make("\xE4\xBD\xA0\xE5\xA5\xBD", 20);                          // 你好
    EXPECT_GT(cyr->preferredWidth(), 40);
    EXPECT_NEAR(cjk->preferredWidth(), 40, 4);  // two full-width characters
    const TextLayout& l = cjk->layout();
    // Guards the index below, and shows that the six bytes were decoded into two characters.
    ASSERT_EQ(l.glyphs.size(), 2u);
    EXPECT_NE(l.glyphs[0].face.file.find("NotoSansCJK"), std::string::npos);
    EXPECT_NE(cyr->layout().glyphs[0].face.file.find("DejaVu"), std::string::npos);

    // Wrapping at the rect's width makes it taller; a long line keeps its unwrapped width.
    Text* narrow = make("one two three four five six", 20, 80);
    EXPECT_GT(narrow->lineCount(), 2);
    // The reference text has the same font size and a single line, so its height is the height of
    // one line here.
    EXPECT_NEAR(narrow->preferredHeight(), narrow->lineCount() * big->preferredHeight(), 2);
    EXPECT_GT(narrow->preferredWidth(), 80);
    for (const LaidLine& line : narrow->layout().lines) EXPECT_LE(line.width, 80.01f);
    EXPECT_EQ(make("", 20)->preferredWidth(), 0);

    // Measures remembered by face are the same once every face was closed and opened again.
    const float sizedWidth = sized->preferredWidth(), boldWidth = bold->preferredWidth();
    // The widths above were saved first because they are what the reopened faces are compared
    // with. The checks after this use new Text objects, so no layout kept by an old one can answer
    // for them, and they expect exact equality.
    FontFaces::CloseAll();
    EXPECT_EQ(make("Hello <size=40>world</size>", 20)->preferredWidth(), sizedWidth);
    Text* boldAgain = make("Hello world", 20);
    boldAgain->fontStyle = FontStyle::Bold;
    EXPECT_EQ(boldAgain->preferredWidth(), boldWidth);
    EXPECT_NE(make("\xE4\xBD\xA0", 20)->layout().glyphs[0].face.file.find("NotoSansCJK"), std::string::npos);
}

TEST_F(UiTextTest, AlignmentOverflowAndBestFitPlaceTheGlyphs) {
    GameObject* canvas = MakeCanvas("UI");
    auto* t = MakeRect("T", canvas, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {300, 100})->AddComponent<Text>();
    t->text = "Right";
    t->fontSize = 20;
    t->alignment = TextAnchor::LowerRight;
    // Read completely before the text changes below, since it refers to the layout held by the
    // component.
    const TextLayout& l = t->layout();
    ASSERT_EQ(l.lines.size(), 1u);
    Rect r = t->rectTransform()->rect();
    const LaidGlyph& last = l.glyphs.back();
    // The right edge is reached by the last glyph's advance, not by its ink.
    EXPECT_NEAR(last.origin.x + last.metrics.advance, r.xMax(), 0.01);
    EXPECT_LT(l.lines[0].baseline, r.yMin() + 10);  // sits at the bottom

    // Truncate drops lines that do not fit; overflow keeps them.
    t->text = "a\nb\nc\nd\ne\nf";
    t->alignment = TextAnchor::UpperLeft;
    int shown = t->lineCount();
    // Six lines of size 20 don't fit into a height of 100, but at least three do. The exact number
    // depends on the font's line height.
    EXPECT_LT(shown, 6);
    EXPECT_GE(shown, 3);
    t->verticalOverflow = VerticalWrapMode::Overflow;
    EXPECT_EQ(t->lineCount(), 6);

    // Best fit picks the largest size within the limits that fits the box.
    t->text = "A long sentence that has to shrink to fit";
    t->verticalOverflow = VerticalWrapMode::Truncate;
    t->resizeTextForBestFit = true;
    t->resizeTextMinSize = 8;
    t->resizeTextMaxSize = 60;
    int used = t->fontSizeUsedForBestFit();
    // Strictly between the limits, so the size came from the search and not from clamping to
    // either end.
    EXPECT_GT(used, 8);
    EXPECT_LT(used, 60);
    EXPECT_LE(t->layout().height, 100.01f);
    TextSettings bigger;
    bigger.fontSize = used + 1;
    bigger.rect = r;
    // One size larger in the same 300x100 box must be too tall, which proves that the chosen size
    // is the largest that fits.
    EXPECT_GT(TextGenerator::Generate(t->text, bigger).height, 100);

    // The mesh has one quad per inked glyph; uv1 points into the glyph table.
    t->resizeTextForBestFit = false;
    t->text = "ab c";
    VertexHelper vh;
    t->BuildMesh(vh);
    // Three inked glyphs with four vertices each; the space adds none.
    EXPECT_EQ(vh.currentVertCount(), 12);
    ASSERT_EQ(t->glyphs().size(), 3u);
    // Vertex 8 opens the third quad, so its table index must lead to 'c', the glyph after the
    // space.
    EXPECT_EQ(t->glyphs()[static_cast<size_t>(vh.vertices()[8].uv1.x)].codepoint, U'c');
}

TEST_F(UiTextTest, MissingFontLogsOnceAndStillMeasures) {
    GameObject* canvas = MakeCanvas("UI");
    auto* t = MakeRect("T", canvas, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {300, 100})->AddComponent<Text>();
    LogCapture cap;
    auto font = Font::FromFile("/nonexistent/Missing.ttf");
    // Leaves no other font to supply the glyphs, so the measuring below has to cope with the
    // missing file alone.
    font->fallbacks.clear();
    t->font = font;
    t->text = "still here";
    EXPECT_GT(t->preferredWidth(), 0);
    EXPECT_GT(t->preferredHeight(), 0);
    // A new size forces another measurement with the same missing font, which must not log a
    // second error.
    t->fontSize = 30;
    EXPECT_GT(t->preferredWidth(), 0);
    EXPECT_EQ(cap.Count(LogType::Error), 1);
    EXPECT_TRUE(cap.Contains(LogType::Error, "Missing.ttf"));
    // A missing font resource gives nothing; the text then uses the default font.
    EXPECT_EQ(Resources::Load<Font>("Fonts/NoSuchFont"), nullptr);
    // Shows that the loader does find fonts, so the null above is due to the name.
    EXPECT_NE(Resources::Load<Font>("Fonts/DejaVuSans"), nullptr);
}
