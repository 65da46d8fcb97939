/*
 * Turns a string into positioned glyphs, or only into a width and height. Text is decoded to code
 * points, tags become a style per character, glyphs are measured, lines are broken greedily, and
 * baselines and pens are then placed inside the rect. One routine does this for a given font size;
 * the public functions differ in how they choose that size and in whether they ask for wrapping,
 * truncation and glyphs. Line positions are summed downwards from the top and flipped to the
 * rect's upward y only at placement.
 */
#include "engine/ui/TextLayout.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Text.h"

namespace engine {
namespace {

constexpr int kMinTagSize = 1;
// Also caps the plain and best-fit font sizes in TextGenerator.
constexpr int kMaxTagSize = 500;
// Bounds the search for '>' after each '<', so stray '<' characters in a long text stay cheap.
constexpr size_t kMaxTagLength = 40;

// ---- rich text

enum class TagKind { Bold, Italic, Size, Color };

struct Tag {
    size_t start = 0, end = 0;  // code point range, end exclusive
    TagKind kind = TagKind::Bold;
    bool close = false;
    int size = 0;
    Color color;
    // Set on both halves of a pair; a tag without it is dropped from the list and so shown as
    // ordinary text.
    bool matched = false;
};

int Hex(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Takes '#' with hex digits, or a colour name in any letter case. out is written only on success.
bool ParseColor(std::u32string v, Color& out) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (!v.empty() && v[0] == '#') {
        std::vector<int> d;
        for (size_t i = 1; i < v.size(); ++i) {
            int h = Hex(v[i]);
            if (h < 0) return false;
            d.push_back(h);
        }
        // Two digits form one channel: "80" is 8 * 16 + 0 = 128, about 0.5.
        auto pair = [&](size_t i) { return (d[i] * 16 + d[i + 1]) / 255.0f; };
        // A single digit stands for itself doubled, which is a multiplication by 17: f gives 255
        // and 8 gives 136, the same as 88.
        auto one = [&](size_t i) { return d[i] * 17 / 255.0f; };
        // The digit count selects the form, with alpha 1 when none is given. Other counts such as
        // 5 fail, which leaves the tag visible as text.
        switch (d.size()) {
            case 3: out = {one(0), one(1), one(2), 1}; return true;
            case 4: out = {one(0), one(1), one(2), one(3)}; return true;
            case 6: out = {pair(0), pair(2), pair(4), 1}; return true;
            case 8: out = {pair(0), pair(2), pair(4), pair(6)}; return true;
            default: return false;
        }
    }
    std::string name;
    for (char32_t c : v) {
        // Checked before the narrowing to char, which would otherwise turn some other characters
        // into ASCII letters.
        if (c > 127) return false;
        name += static_cast<char>(std::tolower(static_cast<int>(c)));
    }
    struct Named {
        const char* name;
        unsigned rgb;
    };
    static const Named table[] = {
        {"aqua", 0x00ffff},   {"black", 0x000000},  {"blue", 0x0000ff},    {"brown", 0xa52a2a},
        {"cyan", 0x00ffff},   {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff}, {"green", 0x008000},
        {"grey", 0x808080},   {"gray", 0x808080},   {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},
        {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"navy", 0x000080},    {"olive", 0x808000},
        {"orange", 0xffa500}, {"purple", 0x800080}, {"red", 0xff0000},     {"silver", 0xc0c0c0},
        {"teal", 0x008080},   {"white", 0xffffff},  {"yellow", 0xffff00},
    };
    for (const Named& n : table)
        if (name == n.name) {
            // Splits the packed value by bytes: orange, 0xffa500, gives 255, 165 and 0, so about
            // (1, 0.65, 0).
            out = {((n.rgb >> 16) & 255) / 255.0f, ((n.rgb >> 8) & 255) / 255.0f, (n.rgb & 255) / 255.0f, 1};
            return true;
        }
    return false;
}

// Parses what stands between '<' and '>'. Tag names are case-sensitive. On false the tag may be
// half filled, so the caller must discard it.
bool ParseTag(const std::u32string& body, Tag& tag) {
    std::u32string b = body;
    if (!b.empty() && b[0] == '/') {
        tag.close = true;
        b = b.substr(1);
    }
    if (b == U"b") {
        tag.kind = TagKind::Bold;
        return true;
    }
    if (b == U"i") {
        tag.kind = TagKind::Italic;
        return true;
    }
    // A closing tag is the bare name; one with a value, such as "/size=20", is not a tag.
    if (tag.close) {
        if (b == U"size") {
            tag.kind = TagKind::Size;
            return true;
        }
        if (b == U"color") {
            tag.kind = TagKind::Color;
            return true;
        }
        return false;
    }
    // Values may stand in quotes: <size='26'>, <color="green">.
    auto unquote = [](std::u32string v) {
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
        return v;
    };
    if (b.rfind(U"size=", 0) == 0) {
        std::u32string v = unquote(b.substr(5));
        // At most four digits keeps n within 9999, so the sum cannot overflow. The clamp then
        // turns 9999 into 500 and 0 into 1.
        if (v.empty() || v.size() > 4) return false;
        int n = 0;
        for (char32_t c : v) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + static_cast<int>(c - '0');
        }
        tag.kind = TagKind::Size;
        tag.size = std::clamp(n, kMinTagSize, kMaxTagSize);
        return true;
    }
    if (b.rfind(U"color=", 0) == 0) {
        tag.kind = TagKind::Color;
        return ParseColor(unquote(b.substr(6)), tag.color);
    }
    return false;
}

// Returns the paired tags in text order. Anything unknown or unpaired is left out and so remains
// part of the visible text.
std::vector<Tag> FindTags(const std::vector<char32_t>& cps) {
    std::vector<Tag> tags;
    for (size_t i = 0; i < cps.size(); ++i) {
        if (cps[i] != '<') continue;
        // The scan also stops at another '<', so in "a < b <i>c</i>" the first one does not
        // swallow the real tag.
        size_t j = i + 1;
        while (j < cps.size() && j - i <= kMaxTagLength && cps[j] != '>' && cps[j] != '<') ++j;
        if (j >= cps.size() || cps[j] != '>') continue;
        Tag t;
        t.start = i;
        t.end = j + 1;
        if (ParseTag(std::u32string(cps.begin() + static_cast<long>(i) + 1, cps.begin() + static_cast<long>(j)), t)) {
            tags.push_back(t);
            // Moves to the '>', and the loop's increment steps past it. When parsing fails, i
            // stays put and the characters after '<' are searched again.
            i = j;
        }
    }
    // Pair closing tags with the innermost open tag of the same kind; the rest stay text.
    std::vector<size_t> open;
    // Only the top of the stack is compared. In "<b><i>x</b></i>" the </b> meets an open <i> and
    // stays unmatched, then </i> pairs with <i>; <b> and </b> are shown as text.
    for (size_t k = 0; k < tags.size(); ++k) {
        if (!tags[k].close) {
            open.push_back(k);
        } else if (!open.empty() && tags[open.back()].kind == tags[k].kind) {
            tags[open.back()].matched = true;
            tags[k].matched = true;
            open.pop_back();
        }
    }
    // What remains is properly nested, which lets ParseRichText restore styles with a plain stack.
    std::erase_if(tags, [](const Tag& t) { return !t.matched; });
    return tags;
}

// ---- layout

bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0; }

// Scripts written without spaces: a line may break before or after any of their characters.
bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

FontStyle StyleOf(bool bold, bool italic) {
    if (bold && italic) return FontStyle::BoldAndItalic;
    if (bold) return FontStyle::Bold;
    if (italic) return FontStyle::Italic;
    return FontStyle::Normal;
}

// One per character, line breaks included, so items and chars share indexes.
struct Item {
    char32_t cp;
    FaceId face;
    GlyphMetrics m;
    Color32 color;
    float kern = 0;  // applied before this glyph when it follows another on the line
};

// The newline that ends a line belongs to no line, while blanks at a wrap stay on the line before
// it.
struct Line {
    size_t begin, end;  // items, end exclusive
};

// Measures only (no glyphs) when `glyphs` is false: sizes for layout groups need no more.
TextLayout LayoutAt(std::string_view text, const TextSettings& s, int size, bool wrap, bool truncate,
                    bool glyphs = true) {
    TextLayout out;
    out.fontSizeUsed = size;
    const std::shared_ptr<Font> font = s.font ? s.font : Font::Default();
    std::vector<StyledChar> chars = ParseRichText(text, s.richText, s.color, size, s.fontStyle);
    // Empty text, or text made only of tags, has no lines and zero size. A single "\n" is
    // different: it gives two empty lines.
    if (chars.empty()) return out;

    std::vector<Item> items;
    items.reserve(chars.size());
    Color32 runColor;
    for (size_t i = 0; i < chars.size(); ++i) {
        const StyledChar& c = chars[i];
        Item it;
        it.cp = c.cp;
        // Runs of one colour are the rule: convert once per run.
        const Color& was = chars[i > 0 ? i - 1 : 0].color;
        if (i == 0 || c.color.r != was.r || c.color.g != was.g || c.color.b != was.b || c.color.a != was.a)
            runColor = Color32(c.color);
        it.color = runColor;
        if (c.cp != '\n') {
            it.face = font->FaceIdFor(c.cp, c.size, StyleOf(c.bold, c.italic));
            it.m = FontFaces::Glyph(it.face, c.cp);
            // Kerning is looked up only between neighbours of the same face, so a change of font,
            // size or style has none. It is stored with the later glyph.
            if (i > 0 && items[i - 1].cp != '\n' && items[i - 1].face == it.face)
                it.kern = FontFaces::Kerning(it.face, items[i - 1].cp, c.cp);
        } else {
            it.face = font->PrimaryFaceId(c.size, StyleOf(c.bold, c.italic));
        }
        items.push_back(it);
    }

    // Greedy line breaking: after blanks, around CJK characters, else inside a word that is
    // wider than the whole line.
    const float maxWidth = s.rect.width;
    std::vector<Line> lines;
    size_t lineStart = 0;
    size_t i = 0;
    float x = 0;
    // Index of the latest item that could start a new line; a value not above lineStart means the
    // current line has no break yet.
    size_t lastBreak = 0;
    while (i < items.size()) {
        const Item& it = items[i];
        if (it.cp == '\n') {
            lines.push_back({lineStart, i});
            lineStart = ++i;
            x = 0;
            lastBreak = lineStart;
            continue;
        }
        // The first item on a line ignores its kerning. The measuring and placing loops below
        // follow the same rule, or drawn lines would differ from the widths used for wrapping.
        float adv = it.m.advance + (i > lineStart ? it.kern : 0);
        // Requiring i > lineStart puts at least one item on each line, without which a very narrow
        // rect would loop forever. Blanks may hang past the edge. The small tolerance keeps text
        // in a rect of exactly its preferred width from wrapping through rounding.
        if (wrap && i > lineStart && !IsSpace(it.cp) && x + adv > maxWidth + 0.01f) {
            // With advances of 10 and a width of 45, "aa bbb" overflows at item 4 and is cut at 3,
            // after the blank. "aaaaaa" has no break, so it is cut at 4, inside the word.
            size_t cut = (IsCjk(it.cp) || lastBreak <= lineStart) ? i : lastBreak;
            lines.push_back({lineStart, cut});
            lineStart = cut;
            // Steps back to the cut, so the characters carried over are measured again from x = 0.
            i = cut;
            x = 0;
            lastBreak = lineStart;
            continue;
        }
        if (IsCjk(it.cp) && i > lineStart) lastBreak = std::max(lastBreak, i);
        x += adv;
        ++i;
        // it still refers to the item just consumed, while i is already the next one, so the break
        // falls after the blank or CJK character.
        if (IsSpace(it.cp) || IsCjk(it.cp)) lastBreak = i;
    }
    // Added even when empty, as after a trailing newline, so lines has at least one entry and the
    // size() - 1 below is valid.
    lines.push_back({lineStart, items.size()});

    // Line metrics, baselines from the top.
    struct Metric {
        float width, height, ascent, baseline;
    };
    std::vector<Metric> ms;
    float baseline = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
        Metric m{0, 0, 0, 0};
        float pen = 0, inkEnd = 0;
        for (size_t k = lines[l].begin; k < lines[l].end; ++k) {
            const Item& it = items[k];
            pen += it.m.advance + (k > lines[l].begin ? it.kern : 0);
            // Trailing blanks do not count towards the width, so they do not shift centred or
            // right-aligned lines.
            if (!IsSpace(it.cp)) inkEnd = pen;
            FaceMetrics fm = FontFaces::Metrics(it.face);
            // The largest face on the line decides, so one bigger word makes room for the whole
            // line.
            m.height = std::max(m.height, fm.lineHeight);
            m.ascent = std::max(m.ascent, fm.ascent);
        }
        if (m.height == 0) {
            // An empty line is as tall as the text's own size.
            FaceMetrics fm = FontFaces::Metrics(font->PrimaryFaceId(size, s.fontStyle));
            m.height = fm.lineHeight;
            m.ascent = fm.ascent;
        }
        m.width = inkEnd;
        // Line spacing applies from the second line on. With height 20, ascent 16 and spacing 1.5
        // the baselines lie at 16 and 46, and the second line ends at 46 + 4 = 50.
        baseline += l == 0 ? m.ascent : m.height * s.lineSpacing;
        m.baseline = baseline;
        ms.push_back(m);
    }
    auto bottomOf = [&](size_t l) { return ms[l].baseline + (ms[l].height - ms[l].ascent); };
    // Size covers all lines, including those that truncation hides below.
    out.height = bottomOf(lines.size() - 1);
    for (auto& m : ms) out.width = std::max(out.width, m.width);

    size_t visible = lines.size();
    if (truncate) {
        // Only whole lines are kept, up to the first that does not fit: if lines end at 20 and 50,
        // a height of 40 shows one. When even the first is too tall, nothing is drawn.
        visible = 0;
        while (visible < lines.size() && bottomOf(visible) <= s.rect.height + 0.01f) ++visible;
    }
    if (visible == 0 || !glyphs) return out;
    float block = bottomOf(visible - 1);
    // Aligns the visible lines only. Fraction 0 puts the block at the rect's top and 1 rests it on
    // the bottom; with height 100, block 50 and 0.5 it starts 25 below the top.
    float top = s.rect.yMax() - (s.rect.height - block) * VerticalFractionFromTop(s.alignment);
    for (size_t l = 0; l < visible; ++l) {
        LaidLine ll;
        // Each line records its range in the shared glyph array. Blanks are included, so glyph
        // counts match characters and not ink.
        ll.firstGlyph = static_cast<int>(out.glyphs.size());
        ll.width = ms[l].width;
        ll.height = ms[l].height;
        ll.ascent = ms[l].ascent;
        ll.baseline = top - ms[l].baseline;
        float pen = s.rect.xMin() + (s.rect.width - ms[l].width) * HorizontalFraction(s.alignment);
        for (size_t k = lines[l].begin; k < lines[l].end; ++k) {
            const Item& it = items[k];
            if (k > lines[l].begin) pen += it.kern;
            LaidGlyph g;
            g.cp = it.cp;
            g.face = FontFaces::Key(it.face);
            g.metrics = it.m;
            g.origin = {pen, ll.baseline};
            g.color = it.color;
            g.line = static_cast<int>(l);
            out.glyphs.push_back(g);
            pen += it.m.advance;
        }
        ll.glyphCount = static_cast<int>(out.glyphs.size()) - ll.firstGlyph;
        out.lines.push_back(ll);
    }
    return out;
}

}  // namespace

std::vector<StyledChar> ParseRichText(std::string_view text, bool richText, Color color, int size, FontStyle style) {
    std::vector<char32_t> cps = text::CodePoints(text);
    std::vector<StyledChar> out;
    out.reserve(cps.size());
    StyledChar base;
    base.color = color;
    base.size = size;
    base.bold = style == FontStyle::Bold || style == FontStyle::BoldAndItalic;
    base.italic = style == FontStyle::Italic || style == FontStyle::BoldAndItalic;
    std::vector<Tag> tags = richText ? FindTags(cps) : std::vector<Tag>{};
    // The bottom entry is the style passed in and is not popped, so back() is valid throughout.
    std::vector<StyledChar> stack{base};
    size_t next = 0;
    for (size_t i = 0; i < cps.size();) {
        if (next < tags.size() && tags[next].start == i) {
            const Tag& t = tags[next++];
            if (t.close) {
                if (stack.size() > 1) stack.pop_back();
            } else {
                // An opening tag copies the current style and changes one property, so nested tags
                // combine. In "<b>a<size=20>b</size></b>c", a is bold, b is bold at 20, and c has
                // the base style.
                StyledChar s = stack.back();
                switch (t.kind) {
                    case TagKind::Bold: s.bold = true; break;
                    case TagKind::Italic: s.italic = true; break;
                    case TagKind::Size: s.size = t.size; break;
                    case TagKind::Color: s.color = t.color; break;
                }
                stack.push_back(s);
            }
            i = t.end;
            continue;
        }
        StyledChar c = stack.back();
        c.cp = cps[i] == '\r' ? '\n' : cps[i];
        // A "\r\n" pair is one line break.
        if (cps[i] == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n') ++i;
        out.push_back(c);
        ++i;
    }
    return out;
}

TextLayout TextGenerator::Generate(std::string_view text, const TextSettings& s) {
    int size = std::clamp(s.fontSize, 1, kMaxTagSize);
    if (s.bestFit) {
        // The two limits may be given in either order.
        int lo = std::clamp(std::min(s.minSize, s.maxSize), 1, kMaxTagSize);
        int hi = std::clamp(std::max(s.minSize, s.maxSize), 1, kMaxTagSize);
        auto fits = [&](int n) {
            // Measures without glyphs or truncation. Width is tested only when wrapping is off,
            // since wrapped lines are already broken to the rect's width.
            TextLayout l = LayoutAt(text, s, n, s.wrap, false, false);
            return l.height <= s.rect.height + 0.01f && (s.wrap || l.width <= s.rect.width + 0.01f);
        };
        // Used when no size fits, so the text then overflows or is truncated at the smallest one.
        size = lo;
        // Binary search for the largest size that fits, relying on larger sizes not fitting once a
        // smaller one fails. For 10..40 with 18 as the answer it tries 25, 17, 21, 19 and 18.
        // Characters inside size tags keep their own size throughout.
        while (lo <= hi) {
            int mid = lo + (hi - lo) / 2;
            if (fits(mid)) {
                size = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
    }
    return LayoutAt(text, s, size, s.wrap, s.truncate);
}

float TextGenerator::PreferredWidth(std::string_view text, const TextSettings& s) {
    // Wrapping is off, so only line breaks in the text end a line. Best fit is ignored here and in
    // PreferredHeight; both measure at fontSize.
    return LayoutAt(text, s, std::clamp(s.fontSize, 1, kMaxTagSize), false, false, false).width;
}

float TextGenerator::PreferredHeight(std::string_view text, const TextSettings& s) {
    // Truncation is off, so the result is the height all lines need, even when the present rect is
    // shorter.
    return LayoutAt(text, s, std::clamp(s.fontSize, 1, kMaxTagSize), s.wrap, false, false).height;
}

}  // namespace engine
