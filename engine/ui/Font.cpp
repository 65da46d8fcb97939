/*
 * Picks the face file that draws each character and measures glyphs, lines and kerning through
 * SDL_ttf. A Font turns a character, size and style into a FontFaceKey by trying its own files and
 * then its fallbacks; FontFaces numbers that key, opens the face on demand and caches the answers
 * by number. All of this shares one process-wide state: a short list of open faces, the set of
 * files that failed, and the caches. CloseAll empties that state but keeps the numbers, and raises
 * a generation count that tells each Font to drop the choices it remembered. When a face cannot be
 * opened, measures in proportion to the pixel size stand in for it.
 */
#include "engine/ui/Font.h"

#include <SDL_ttf.h>

#include <deque>
#include <filesystem>
#include <list>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"

namespace engine {
namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kDejaVuOblique = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
constexpr const char* kDejaVuBoldOblique = "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";
constexpr const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char* kNotoCjkBold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";

// Open faces are bounded: best fit tries many sizes.
constexpr size_t kMaxOpenFaces = 48;
constexpr size_t kMaxCachedGlyphs = 65536;

// Owns its TTF_Font: whoever removes an entry from the list must call TTF_CloseFont first, as the
// eviction loop and CloseAll do.
struct OpenFace {
    FontFaceKey key;
    TTF_Font* font = nullptr;
};

struct Faces {
    // Set on the first attempt and not cleared by CloseAll, so a failed SDL_ttf start is final and
    // is logged once.
    bool initTried = false;
    bool initOk = false;
    std::list<OpenFace> open;  // most recently used first
    // File paths alone, so one failure rules out the file at every size and face index until
    // CloseAll.
    std::set<std::string> failed;
    // Every face asked about, by number; never shrinks (a few files at a few sizes).
    std::deque<FontFaceKey> keys;
    // The inverse of keys: a face's number is its index there, so the two must grow together.
    std::map<FontFaceKey, FaceId> ids;
    // Keyed by face number and character (and the previous character for kerning).
    std::unordered_map<uint64_t, GlyphMetrics> glyphs;
    std::unordered_map<uint64_t, bool> provides;
    // Keyed by face, previous character and character, 21 bits each; see Kerning.
    std::unordered_map<uint64_t, float> kerning;
    std::unordered_map<FaceId, FaceMetrics> metrics;
    // Raised by CloseAll; each Font compares it with the value it last saw.
    unsigned generation = 0;
};

// Fits in 21 bits, which the packed cache keys below rely on.
constexpr char32_t kLastCodePoint = 0x10FFFF;

// The face takes the upper 32 bits and the character the lower 32, so no two pairs collide: face 2
// with 'A' (0x41) gives 0x200000041.
uint64_t GlyphKey(FaceId face, char32_t cp) { return (static_cast<uint64_t>(face) << 32) | cp; }

// Bounded like the open faces: a long run with many texts keeps a working set.
template <class Map, class V>
void KeepBounded(Map& map, uint64_t key, const V& value) {
    // Empties the whole map instead of evicting single entries; the values can all be worked out
    // again. Callers hand out copies, so no result they returned earlier is lost. They also look
    // the key up first, because emplace would leave an existing entry unchanged.
    if (map.size() > kMaxCachedGlyphs) map.clear();
    map.emplace(key, value);
}

Faces& F() {
    // Allocated and not freed, so it outlives static destructors that may still measure text or
    // close faces at exit.
    static Faces* f = new Faces();
    return *f;
}

bool InitTtf() {
    auto& f = F();
    if (!f.initTried) {
        f.initTried = true;
        // If SDL_ttf is already running, it is used as it is, without another TTF_Init.
        f.initOk = TTF_WasInit() > 0 || TTF_Init() == 0;
        if (!f.initOk) Log::Error(std::string("Fonts: SDL_ttf could not start: ") + TTF_GetError());
    }
    return f.initOk;
}

// Stand-in measures for a face that cannot be opened: text still lays out sensibly.
GlyphMetrics FallbackGlyph(int size, char32_t cp) {
    GlyphMetrics m;
    float s = static_cast<float>(size);
    m.advance = 0.55f * s;
    // Blanks (space, the ideographic space U+3000 and tab) keep an empty ink box but still
    // advance. For other characters at size 20 the advance is 11 and the box runs from x 1 to 10
    // and up to y 14.4.
    if (cp != ' ' && cp != 0x3000 && cp != '\t') {
        m.minX = 0.05f * s;
        m.maxX = 0.5f * s;
        m.maxY = 0.72f * s;
    }
    return m;
}

// The line height is ascent minus descent: at size 100 that is 93 + 24 = 117.
FaceMetrics FallbackMetrics(int size) {
    float s = static_cast<float>(size);
    return {0.93f * s, -0.24f * s, 1.17f * s};
}

bool FileExists(const std::string& file) {
    std::error_code ec;
    // The error_code overload reports an unreadable path as false instead of throwing; a directory
    // also counts as missing.
    return !file.empty() && std::filesystem::is_regular_file(file, ec);
}

// Leaves the fallback list empty and the face index at 0; callers fill these in where they need
// them.
std::shared_ptr<Font> Make(std::string regular, std::string bold, std::string italic, std::string boldItalic,
                           std::string name) {
    auto font = std::make_shared<Font>();
    font->file = std::move(regular);
    font->boldFile = std::move(bold);
    font->italicFile = std::move(italic);
    font->boldItalicFile = std::move(boldItalic);
    font->name = std::move(name);
    return font;
}

std::shared_ptr<Font> NotoCjk() {
    // One shared object without fallbacks of its own. It has no italic files, so italics are
    // slanted synthetically in PrimaryFace.
    static std::shared_ptr<Font> f = Make(kNotoCjk, kNotoCjkBold, "", "", "NotoSansCJK-Regular");
    return f;
}

std::shared_ptr<Font> DejaVuBare() {
    static std::shared_ptr<Font> f = Make(kDejaVu, kDejaVuBold, kDejaVuOblique, kDejaVuBoldOblique, "DejaVuSans");
    return f;
}

// Every font ends its chain with the packaged Latin/Cyrillic and CJK faces.
void AddStandardFallbacks(Font& font) {
    // A font whose regular file is one of these two skips that one, since searching the same file
    // again could not find more. The shared fonts have no fallbacks themselves, so linking to them
    // makes no ownership cycle.
    for (auto& f : {DejaVuBare(), NotoCjk()})
        if (f->file != font.file) font.fallbacks.push_back(f);
}

// Makes a new Font on each call, so the caller can set its resource path without changing the
// shared instances. An unknown name gives null.
std::shared_ptr<Font> SystemFont(const std::string& name) {
    std::shared_ptr<Font> f;
    if (name == "DejaVuSans")
        f = Make(kDejaVu, kDejaVuBold, kDejaVuOblique, kDejaVuBoldOblique, name);
    else if (name == "DejaVuSans-Bold")
        f = Make(kDejaVuBold, kDejaVuBold, kDejaVuBoldOblique, kDejaVuBoldOblique, name);
    else if (name == "NotoSansCJK-Regular" || name == "NotoSansCJK")
        f = Make(kNotoCjk, kNotoCjkBold, "", "", name);
    else if (name == "NotoSansCJK-Bold")
        f = Make(kNotoCjkBold, kNotoCjkBold, "", "", name);
    if (f) AddStandardFallbacks(*f);
    return f;
}

// Finds or opens a face, keeping the list ordered by last use. The pointer belongs to the list and
// dies when the face is evicted or CloseAll runs, so use it at once and do not store it.
TTF_Font* OpenFaceNow(const FontFaceKey& key) {
    auto& f = F();
    for (auto it = f.open.begin(); it != f.open.end(); ++it)
        if (it->key == key) {
            // Relinks the node without copying it, so the iterator stays valid for the return
            // below.
            f.open.splice(f.open.begin(), f.open, it);
            return it->font;
        }
    if (key.file.empty() || f.failed.count(key.file) || !InitTtf()) return nullptr;
    // Clamps the size given to SDL_ttf to 1..1000, while the key keeps the requested size for
    // lookups.
    int size = key.size < 1 ? 1 : (key.size > 1000 ? 1000 : key.size);
    TTF_Font* font = TTF_OpenFontIndex(key.file.c_str(), size, key.index);
    if (!font) {
        f.failed.insert(key.file);
        Log::Error("Fonts: cannot open '" + key.file + "' (" + TTF_GetError() + "); using stand-in metrics");
        return nullptr;
    }
    // The style is part of the key, so a synthetic bold and a plain face of the same file are
    // separate entries and neither changes the other's style.
    TTF_SetFontStyle(font, key.synthetic);
    TTF_SetFontKerning(font, 1);
    f.open.push_front({key, font});
    // The new face is at the front, so the one closed here is the least recently used.
    while (f.open.size() > kMaxOpenFaces) {
        TTF_CloseFont(f.open.back().font);
        f.open.pop_back();
    }
    return font;
}

}  // namespace

bool FontFaceKey::operator<(const FontFaceKey& o) const {
    // Covers the same four fields as operator==; leaving one out would give two different faces
    // the same number in the ids map.
    return std::tie(file, index, size, synthetic) < std::tie(o.file, o.index, o.size, o.synthetic);
}

// ---- Font

std::shared_ptr<Font> Font::FromFile(const std::string& file, int faceIndex) {
    // The file is not opened here, so a bad path shows up at the first measurement. With no styled
    // files given, bold and italic are synthesised.
    auto font = Make(file, "", "", "", std::filesystem::path(file).stem().string());
    font->faceIndex = faceIndex;
    AddStandardFallbacks(*font);
    return font;
}

std::shared_ptr<Font> Font::Default() {
    // Shared by every caller, so a change to the returned font is seen everywhere.
    static std::shared_ptr<Font> f = [] {
        auto d = Make(kDejaVu, kDejaVuBold, kDejaVuOblique, kDejaVuBoldOblique, "DejaVuSans");
        d->fallbacks.push_back(NotoCjk());
        return d;
    }();
    return f;
}

// Chooses a file for the style, and sets SDL_ttf style flags for what that file lacks. A font with
// only a regular file gets that file with the bold flag for Bold.
FontFaceKey Font::PrimaryFace(int size, FontStyle style) const {
    FontFaceKey k;
    k.index = faceIndex;
    k.size = size;
    bool bold = style == FontStyle::Bold || style == FontStyle::BoldAndItalic;
    bool italic = style == FontStyle::Italic || style == FontStyle::BoldAndItalic;
    auto pick = [&](const std::string& styled, int missingFlags) {
        // A styled file equal to the regular one, as in DejaVuSans-Bold, is accepted without a
        // disk check and without flags, so it is not emboldened twice.
        if (!styled.empty() && (styled == file || FileExists(styled))) {
            k.file = styled;
        } else {
            k.file = file;
            k.synthetic = missingFlags;
        }
    };
    if (bold && italic) {
        if (!boldItalicFile.empty() && FileExists(boldItalicFile))
            k.file = boldItalicFile;
        else if (!boldFile.empty() && FileExists(boldFile)) {
            // A real bold face with a synthetic slant is tried before the italic file: Noto Sans
            // CJK in BoldAndItalic uses its bold file plus the italic flag.
            k.file = boldFile;
            k.synthetic = TTF_STYLE_ITALIC;
        } else
            pick(italicFile, TTF_STYLE_BOLD | TTF_STYLE_ITALIC);
    } else if (bold) {
        pick(boldFile, TTF_STYLE_BOLD);
    } else if (italic) {
        pick(italicFile, TTF_STYLE_ITALIC);
    } else {
        k.file = file;
    }
    return k;
}

FontFaceKey Font::FaceFor(char32_t cp, int size, FontStyle style) const {
    FontFaceKey own = PrimaryFace(size, style);
    if (FontFaces::Provides(own, cp)) return own;
    // Goes one level deep: a fallback's own fallbacks are not searched. The fallback applies the
    // same style through its own files.
    for (auto& f : fallbacks) {
        if (!f) continue;
        FontFaceKey k = f->PrimaryFace(size, style);
        if (FontFaces::Provides(k, cp)) return k;
    }
    return own;
}

// Must run before faceIds_ is read. After CloseAll a file may open that failed before, or the
// reverse, and then a different fallback may be the right choice.
void Font::ForgetStaleFaceIds() const {
    if (faceIdsGeneration_ != FontFaces::Generation()) {
        faceIds_.clear();
        faceIdsGeneration_ = FontFaces::Generation();
    }
}

FaceId Font::FaceIdFor(char32_t cp, int size, FontStyle style) const {
    ForgetStaleFaceIds();
    // Values outside their bit fields would collide with other keys, so they skip the cache and
    // are worked out each time.
    if (cp > kLastCodePoint || size < 0 || size > 0xFFFF) return FontFaces::Id(FaceFor(cp, size, style));
    // The character takes bits 0-20, the style 22-23 and the size 24 and up. Size 14 in Bold (1)
    // with 'A' gives 0xE400041.
    const uint64_t key = (static_cast<uint64_t>(size) << 24) | (static_cast<uint64_t>(style) << 22) | cp;
    if (auto it = faceIds_.find(key); it != faceIds_.end()) return it->second;
    const FaceId id = FontFaces::Id(FaceFor(cp, size, style));
    KeepBounded(faceIds_, key, id);
    return id;
}

FaceId Font::PrimaryFaceId(int size, FontStyle style) const {
    ForgetStaleFaceIds();
    if (size < 0 || size > 0xFFFF) return FontFaces::Id(PrimaryFace(size, style));
    // Above every character key: bit 21 is never set by a code point.
    const uint64_t key = (static_cast<uint64_t>(size) << 24) | (static_cast<uint64_t>(style) << 22) | (1u << 21);
    if (auto it = faceIds_.find(key); it != faceIds_.end()) return it->second;
    const FaceId id = FontFaces::Id(PrimaryFace(size, style));
    KeepBounded(faceIds_, key, id);
    return id;
}

// Asks the regular face alone, so a character that a fallback would draw still gives false.
bool Font::HasCharacter(char32_t cp) const { return FontFaces::Provides(PrimaryFace(16, FontStyle::Normal), cp); }

std::shared_ptr<Font> ResourceLoader<Font>::Load(const std::string& path) {
    if (auto full = Resources::Locate(path, {".ttf", ".otf", ".ttc"})) {
        auto f = Font::FromFile(*full);
        f->resourcePath = path;
        return f;
    }
    if (auto meta = Resources::Locate(path, {".font.json"})) {
        std::string text;
        // Parsing without exceptions yields a discarded value on bad JSON, so unreadable and
        // malformed files both end in the check below.
        auto j = Resources::ReadFile(*meta, text) ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
        if (!j.is_object() || !j.contains("file") || !j["file"].is_string()) {
            Log::Error("Font description '" + *meta + "' is malformed (it needs a \"file\")");
            return nullptr;
        }
        // A missing key or a resource that is not found gives an empty path, which PrimaryFace
        // treats as a style without a file.
        auto fileOf = [&](const char* key) -> std::string {
            if (!j.contains(key) || !j[key].is_string()) return {};
            std::string v = j[key].get<std::string>();
            // Absolute paths name system fonts; others are resources.
            if (!v.empty() && v.front() == '/') return v;
            auto located = Resources::Locate(v, {"", ".ttf", ".otf", ".ttc"});
            return located ? *located : std::string();
        };
        auto f = Make(fileOf("file"), fileOf("bold"), fileOf("italic"), fileOf("boldItalic"),
                      std::filesystem::path(path).filename().string());
        if (j.contains("index") && j["index"].is_number_integer()) f->faceIndex = j["index"].get<int>();
        if (j.contains("fallbacks") && j["fallbacks"].is_array())
            for (auto& e : j["fallbacks"])
                if (e.is_string() && e.get<std::string>() != path)
                    if (auto fb = Resources::Load<Font>(e.get<std::string>())) f->fallbacks.push_back(fb);
        AddStandardFallbacks(*f);
        f->resourcePath = path;
        return f;
    }
    auto f = SystemFont(std::filesystem::path(path).filename().string());
    if (f) f->resourcePath = path;
    return f;
}

// ---- FontFaces

_TTF_Font* FontFaces::Open(const FontFaceKey& face) { return OpenFaceNow(face); }

// Numbers are handed out in order of first request and kept through CloseAll, so a stored FaceId
// goes on naming the same face.
FaceId FontFaces::Id(const FontFaceKey& face) {
    auto& f = F();
    if (auto it = f.ids.find(face); it != f.ids.end()) return it->second;
    const auto id = static_cast<FaceId>(f.keys.size());
    f.keys.push_back(face);
    f.ids.emplace(face, id);
    return id;
}

const FontFaceKey& FontFaces::Key(FaceId id) {
    auto& f = F();
    static const FontFaceKey none;
    return id >= 0 && static_cast<size_t>(id) < f.keys.size() ? f.keys[static_cast<size_t>(id)] : none;
}

unsigned FontFaces::Generation() { return F().generation; }

bool FontFaces::Provides(const FontFaceKey& face, char32_t cp) {
    auto& f = F();
    // Whether a file has a glyph does not depend on the size or synthetic style.
    const FaceId id = Id(FontFaceKey{face.file, face.index, 16, 0});
    const uint64_t key = GlyphKey(id, cp);
    if (auto it = f.provides.find(key); it != f.provides.end()) return it->second;
    TTF_Font* font = OpenFaceNow(Key(id));
    bool has = font && TTF_GlyphIsProvided32(font, static_cast<Uint32>(cp)) != 0;
    // A face that fails to open is remembered as lacking the character, which sends FaceFor on to
    // the fallbacks.
    KeepBounded(f.provides, key, has);
    return has;
}

GlyphMetrics FontFaces::Glyph(const FontFaceKey& face, char32_t cp) { return Glyph(Id(face), cp); }

GlyphMetrics FontFaces::Glyph(FaceId face, char32_t cp) {
    auto& f = F();
    const uint64_t key = GlyphKey(face, cp);
    if (auto it = f.glyphs.find(key); it != f.glyphs.end()) return it->second;
    const FontFaceKey& k = Key(face);
    GlyphMetrics m;
    TTF_Font* font = OpenFaceNow(k);
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (font && TTF_GlyphMetrics32(font, static_cast<Uint32>(cp), &minx, &maxx, &miny, &maxy, &advance) == 0) {
        m.advance = static_cast<float>(advance);
        m.minX = static_cast<float>(minx);
        m.maxX = static_cast<float>(maxx);
        m.minY = static_cast<float>(miny);
        m.maxY = static_cast<float>(maxy);
    } else {
        m = FallbackGlyph(k.size, cp);
    }
    KeepBounded(f.glyphs, key, m);
    return m;
}

FaceMetrics FontFaces::Metrics(const FontFaceKey& face) { return Metrics(Id(face)); }

FaceMetrics FontFaces::Metrics(FaceId face) {
    auto& f = F();
    if (auto it = f.metrics.find(face); it != f.metrics.end()) return it->second;
    const FontFaceKey& k = Key(face);
    TTF_Font* font = OpenFaceNow(k);
    const FaceMetrics m = font ? FaceMetrics{static_cast<float>(TTF_FontAscent(font)),
                                             static_cast<float>(TTF_FontDescent(font)),
                                             static_cast<float>(TTF_FontLineSkip(font))}
                               : FallbackMetrics(k.size);
    // Not bounded by KeepBounded, because it holds at most one entry per face number requested.
    f.metrics.emplace(face, m);
    return m;
}

float FontFaces::Kerning(const FontFaceKey& face, char32_t previous, char32_t cp) {
    return Kerning(Id(face), previous, cp);
}

float FontFaces::Kerning(FaceId face, char32_t previous, char32_t cp) {
    auto& f = F();
    auto measure = [&] {
        TTF_Font* font = OpenFaceNow(Key(face));
        if (!font) return 0.0f;
        return static_cast<float>(
            TTF_GetFontKerningSizeGlyphs32(font, static_cast<Uint32>(previous), static_cast<Uint32>(cp)));
    };
    // The key has 21 bits for each part. Anything larger, or a negative face, is measured directly
    // instead of sharing a key with another pair.
    if (previous > kLastCodePoint || cp > kLastCodePoint || face < 0 || face >= (1 << 21)) return measure();
    const uint64_t key = (static_cast<uint64_t>(face) << 42) | (static_cast<uint64_t>(previous) << 21) | cp;
    if (auto it = f.kerning.find(key); it != f.kerning.end()) return it->second;
    const float k = measure();
    KeepBounded(f.kerning, key, k);
    return k;
}

// Pointers obtained from Open are invalid after this. Clearing the failed set lets missing files
// be tried, and logged, again.
void FontFaces::CloseAll() {
    auto& f = F();
    for (auto& o : f.open) TTF_CloseFont(o.font);
    f.open.clear();
    f.glyphs.clear();
    f.provides.clear();
    f.kerning.clear();
    f.metrics.clear();
    f.failed.clear();
    ++f.generation;
}

}  // namespace engine
