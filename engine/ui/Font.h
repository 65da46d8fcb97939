#pragma once
// Fonts for interface text, measured through SDL2_ttf (no video system needed).
//
// A Font names face files for its styles and a chain of fallbacks for characters it lacks:
// every font falls back to DejaVu Sans (Latin, Cyrillic, Greek) and Noto Sans CJK (Chinese,
// Japanese, Korean), both from Debian packages and found by path. A face that cannot be opened
// logs once and measures with fixed fallback metrics, so layout never fails.
//
// Resources::Load<Font>("Fonts/Name") looks for Name.ttf / .otf / .ttc in resources, then for
// Name.font.json ({"file", "bold", "italic", "boldItalic", "index", "fallbacks": [paths]}),
// then for a packaged system font of that name ("DejaVuSans", "DejaVuSans-Bold",
// "NotoSansCJK-Regular", "NotoSansCJK-Bold").
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/Asset.h"
#include "engine/ui/EnumFields.h"

struct _TTF_Font;

namespace engine {

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };
BLOCKBOUT_ENUM_FIELD(FontStyle, "Normal", "Bold", "Italic", "BoldAndItalic");

// One face file at one pixel size; `synthetic` holds SDL2_ttf style flags (bold, italic) for
// styles the font has no file for. The renderer rasterises glyphs from the same key.
struct FontFaceKey {
    std::string file;
    int index = 0;
    int size = 14;
    int synthetic = 0;
    bool operator==(const FontFaceKey&) const = default;
    bool operator<(const FontFaceKey& o) const;
};

// Pixels, y up from the baseline; the box is the glyph's ink.
struct GlyphMetrics {
    float advance = 0;
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
};

// A face by number: layout's per-glyph path neither copies nor compares file names. Numbers
// stay valid for the whole run.
using FaceId = int;

struct FaceMetrics {
    float ascent = 0;
    float descent = 0;  // below the baseline: negative
    float lineHeight = 0;
};

class Font : public Asset {
public:
    std::string file;
    std::string boldFile;
    std::string italicFile;
    std::string boldItalicFile;
    int faceIndex = 0;
    // Tried in order for characters this font has no glyph for.
    std::vector<std::shared_ptr<Font>> fallbacks;

    static std::shared_ptr<Font> FromFile(const std::string& file, int faceIndex = 0);
    // DejaVu Sans with its bold and oblique faces, falling back to Noto Sans CJK.
    static std::shared_ptr<Font> Default();

    // The face that draws `cp`: this font's face for the style, else the first fallback with
    // the glyph, else this font's face (its missing-glyph box).
    FontFaceKey FaceFor(char32_t cp, int size, FontStyle style) const;
    FontFaceKey PrimaryFace(int size, FontStyle style) const;
    // The same by number, remembered per character, size and style (the face files and
    // fallbacks are set before the font is first used).
    FaceId FaceIdFor(char32_t cp, int size, FontStyle style) const;
    FaceId PrimaryFaceId(int size, FontStyle style) const;
    bool HasCharacter(char32_t cp) const;

private:
    void ForgetStaleFaceIds() const;
    mutable std::unordered_map<uint64_t, FaceId> faceIds_;
    mutable unsigned faceIdsGeneration_ = 0;
};

template <>
struct ResourceLoader<Font> {
    static std::shared_ptr<Font> Load(const std::string& path);
};

// Opened faces, shared by layout and the renderer.
class FontFaces {
public:
    static GlyphMetrics Glyph(const FontFaceKey& face, char32_t cp);
    static FaceMetrics Metrics(const FontFaceKey& face);
    static float Kerning(const FontFaceKey& face, char32_t previous, char32_t cp);
    static bool Provides(const FontFaceKey& face, char32_t cp);
    static FaceId Id(const FontFaceKey& face);
    static const FontFaceKey& Key(FaceId id);
    static GlyphMetrics Glyph(FaceId face, char32_t cp);
    static FaceMetrics Metrics(FaceId face);
    static float Kerning(FaceId face, char32_t previous, char32_t cp);
    // Changes whenever what the faces answer may have changed (CloseAll).
    static unsigned Generation();
    // The SDL2_ttf font (styles applied) or null when the file cannot be opened.
    static _TTF_Font* Open(const FontFaceKey& face);
    // Closes every face (tests; the renderer when it shuts down).
    static void CloseAll();
};

}  // namespace engine
