/*
 * Keeps pictures as lists of pixels, bottom row first, and moves them between PNG or JPEG bytes,
 * the screen and resource files. Pixel edits set a dirty flag; Apply clears it and raises the
 * version, which tells users of the texture that its content changed. Loading runs from the
 * resource loader through LoadImage to DecodeImage, which checks the bytes before the decoder gets
 * them and flips the rows. Render textures keep just their size, depth and state here, no pixels.
 */
#include "engine/render/Texture.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/render/Graphics.h"

namespace engine {
namespace {
// Only the two formats pictures come in, and a PNG's chunks must lie within the bytes: the decoder
// reserves a chunk's declared length before reading it, so a few bytes could ask for a gigabyte.
bool PlausiblePicture(const std::string& bytes) {
    static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // A JPEG is recognised by its first three bytes alone; the rest is left to the decoder.
    if (bytes.size() >= 3 && at(0) == 0xff && at(1) == 0xd8 && at(2) == 0xff) return true;
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kPng, 8) != 0) return false;
    for (size_t pos = 8; pos < bytes.size();) {
        // Besides its data a chunk takes 12 bytes: 4 for the length, 4 for the type and 4 for the
        // checksum.
        if (bytes.size() - pos < 12) return false;
        const uint64_t length = (uint64_t{at(pos)} << 24) | (at(pos + 1) << 16) | (at(pos + 2) << 8) | at(pos + 3);
        // The subtraction cannot wrap, because at least 12 bytes are known to remain. With 50
        // bytes left, a chunk may declare 38 at most.
        if (length > bytes.size() - pos - 12) return false;
        // IEND closes the picture, so bytes after it are not looked at. Running out of chunks
        // without meeting it counts as a cut-off file.
        if (std::memcmp(bytes.data() + pos + 4, "IEND", 4) == 0) return true;
        pos += 12 + static_cast<size_t>(length);
    }
    return false;
}

int ClampSize(int v, const char* what) {
    if (v >= 1 && v <= Texture::kMaxSize) return v;
    Log::Warning(std::string("Texture ") + what + " " + std::to_string(v) + " out of range; clamped");
    return std::clamp(v, 1, Texture::kMaxSize);
}

// Maps any coordinate into 0..n-1; n must be at least 1, which the size clamping ensures. The
// remainder in C++ keeps the sign of v, hence the added n: for n = 4, v = -1 gives -1, then 3.
int Wrap(int v, int n, TextureWrapMode mode) {
    switch (mode) {
        case TextureWrapMode::Clamp:
            return std::clamp(v, 0, n - 1);
        case TextureWrapMode::Mirror: {
            int period = 2 * n;
            // The picture runs forwards, then backwards, with the edge pixels doubled. For n = 4
            // the period is 8: v = 5 gives 7 - 5 = 2, and v = -1 gives m = 7 and so pixel 0.
            int m = ((v % period) + period) % period;
            return m < n ? m : period - 1 - m;
        }
        case TextureWrapMode::Repeat:
        default:
            return ((v % n) + n) % n;
    }
}

// Callback for the PNG writer, with the output string as its context. It appends, so the data may
// arrive in several pieces.
void WriteToString(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}
}  // namespace

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain) : format_(format), mipChain_(mipChain) {
    width_ = ClampSize(width, "width");
    height_ = ClampSize(height, "height");
    pixels_.assign(static_cast<size_t>(width_) * height_, Color32(0, 0, 0, 0));
}

size_t Texture2D::Index(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }

Color Texture2D::GetPixel(int x, int y) const {
    return pixels_[Index(Wrap(x, width_, wrapMode), Wrap(y, height_, wrapMode))];
}

void Texture2D::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Color32 p(c);
    // The list holds four channels whatever the format, so the channels a format lacks are set to
    // full here.
    if (format_ == TextureFormat::RGB24) p.a = 255;
    if (format_ == TextureFormat::Alpha8) p.r = p.g = p.b = 255;
    pixels_[Index(x, y)] = p;
    dirty_ = true;
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
    // Pixel centres lie at half steps, hence the 0.5. With width 4, u = 0.5 gives fx = 1.5, an
    // equal mix of pixels 1 and 2. Neighbours beyond the edge go through GetPixel and follow the
    // wrap mode.
    float fx = u * width_ - 0.5f, fy = v * height_ - 0.5f;
    // A plain cast would round -0.5 up to 0 and make the blend weight negative; floor gives -1 and
    // a weight of 0.5.
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = fx - x0, ty = fy - y0;
    Color a = Color::Lerp(GetPixel(x0, y0), GetPixel(x0 + 1, y0), tx);
    Color b = Color::Lerp(GetPixel(x0, y0 + 1), GetPixel(x0 + 1, y0 + 1), tx);
    return Color::Lerp(a, b, ty);
}

std::vector<Color> Texture2D::GetPixels() const { return std::vector<Color>(pixels_.begin(), pixels_.end()); }

bool Texture2D::SetPixels(const std::vector<Color>& colors) {
    if (colors.size() != pixels_.size()) {
        Log::Error("Texture '" + name + "': SetPixels with " + std::to_string(colors.size()) + " colours for " +
                   std::to_string(pixels_.size()) + " pixels");
        return false;
    }
    for (size_t i = 0; i < colors.size(); ++i) pixels_[i] = Color32(colors[i]);
    dirty_ = true;
    return true;
}

bool Texture2D::SetPixels32(std::vector<Color32> colors) {
    if (colors.size() != pixels_.size()) {
        Log::Error("Texture '" + name + "': SetPixels32 with " + std::to_string(colors.size()) + " colours for " +
                   std::to_string(pixels_.size()) + " pixels");
        return false;
    }
    pixels_ = std::move(colors);
    dirty_ = true;
    return true;
}

// Both parameters are ignored, and the version rises even if no pixel changed.
void Texture2D::Apply(bool /*updateMipmaps*/, bool /*makeNoLongerReadable*/) {
    dirty_ = false;
    ++version_;
}

void Texture2D::Reinitialize(int width, int height) {
    width_ = ClampSize(width, "width");
    height_ = ClampSize(height, "height");
    pixels_.assign(static_cast<size_t>(width_) * height_, Color32(0, 0, 0, 0));
    dirty_ = true;
    ++version_;
}

bool Texture2D::LoadImage(const std::string& bytes) {
    int w = 0, h = 0;
    std::vector<Color32> px;
    // Decoding goes into locals, so a failure leaves the texture as it was.
    if (!DecodeImage(bytes, w, h, px)) return false;
    width_ = w;
    height_ = h;
    pixels_ = std::move(px);
    // The decoder delivers four channels for every file, so the earlier format no longer applies.
    format_ = TextureFormat::RGBA32;
    Apply();
    return true;
}

std::string Texture2D::EncodeToPNG() const { return EncodePNG(width_, height_, pixels_); }

bool Texture2D::ReadPixels(const Rect& source, int destX, int destY) {
    // Fractions are cut off, so a rect less than one pixel wide or high reads nothing.
    int sx = static_cast<int>(source.x), sy = static_cast<int>(source.y);
    int sw = static_cast<int>(source.width), sh = static_cast<int>(source.height);
    if (sw <= 0 || sh <= 0) return false;
    std::vector<Color32> read;
    if (!Graphics::ReadPixels(RenderTexture::active.get(), sx, sy, sw, sh, read)) {
        Log::Warning("ReadPixels: no picture to read in this run (no drawing backend)");
        return false;
    }
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            int tx = destX + x, ty = destY + y;
            // Pixels that fall outside are dropped one by one, so a partly overlapping rectangle
            // still lands. With destX = -2 the first two columns are skipped.
            if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) continue;
            pixels_[Index(tx, ty)] = read[static_cast<size_t>(y) * sw + x];
        }
    dirty_ = true;
    return true;
}

RenderTexture::RenderTexture(int width, int height, int depth) : depth_(depth) {
    width_ = std::clamp(width, 1, kMaxSize);
    height_ = std::clamp(height, 1, kMaxSize);
    // A depth other than 0, 16 or 24 becomes 24.
    if (depth_ != 0 && depth_ != 16 && depth_ != 24) depth_ = 24;
    filterMode = FilterMode::Bilinear;
    wrapMode = TextureWrapMode::Clamp;
}

void RenderTexture::Release() {
    created_ = false;
    ++version_;
}

void RenderTexture::SetSize(int width, int height) {
    width_ = std::clamp(width, 1, kMaxSize);
    height_ = std::clamp(height, 1, kMaxSize);
    ++version_;
}

std::string EncodePNG(int width, int height, const std::vector<Color32>& pixels) {
    std::string out;
    // The writer reads through a raw pointer, so a list shorter than width * height would be read
    // past its end.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height) return out;
    // PNG rows run top to bottom.
    const int stride = width * 4;
    const auto* bottomRow = reinterpret_cast<const unsigned char*>(pixels.data());
    // Starts at the last stored row and steps backwards with a negative stride. For 2 by 3 pixels
    // the stride is 8, and the rows are read from bytes 16, 8 and 0.
    const unsigned char* top = bottomRow + static_cast<size_t>(height - 1) * stride;
    // Partial output is dropped, because callers take an empty string as failure.
    if (!stbi_write_png_to_func(WriteToString, &out, width, height, 4, top, -stride)) out.clear();
    return out;
}

bool WritePNG(const std::string& file, int width, int height, const std::vector<Color32>& pixels) {
    std::string bytes = EncodePNG(width, height, pixels);
    if (bytes.empty()) return false;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) {
        Log::Error("Cannot write '" + file + "'");
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so its result counts too. The file is
    // closed even after a short write.
    ok &= std::fclose(f) == 0;
    if (!ok) Log::Error("Writing '" + file + "' failed");
    return ok;
}

bool DecodeImage(const std::string& bytes, int& width, int& height, std::vector<Color32>& pixels) {
    // The decoder takes the length as an int, so longer data is refused before the casts below.
    if (bytes.empty() || bytes.size() > 0x7fffffff) return false;
    if (!PlausiblePicture(bytes)) {
        Log::Error("Picture data is neither a whole PNG nor a JPEG");
        return false;
    }
    int w = 0, h = 0, comp = 0;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    // The size is read from the header first, so an oversized picture is refused before memory for
    // its pixels is taken.
    if (!stbi_info_from_memory(data, static_cast<int>(bytes.size()), &w, &h, &comp) || w <= 0 || h <= 0 ||
        w > Texture::kMaxSize || h > Texture::kMaxSize) {
        Log::Error("Picture data is unreadable or too large");
        return false;
    }
    // The final 4 asks for RGBA whatever the file holds; comp receives the file's own channel
    // count and is not used.
    stbi_uc* px = stbi_load_from_memory(data, static_cast<int>(bytes.size()), &w, &h, &comp, 4);
    if (!px) {
        Log::Error(std::string("Picture data is unreadable: ") + stbi_failure_reason());
        return false;
    }
    // The outputs are written only from here on, so every failure above leaves the caller's values
    // alone.
    width = w;
    height = h;
    pixels.resize(static_cast<size_t>(w) * h);
    // Flip: the file's first row is the top.
    for (int y = 0; y < h; ++y) {
        // With h = 3, row 0 of the list comes from row 2 of the file.
        const stbi_uc* row = px + static_cast<size_t>(h - 1 - y) * w * 4;
        for (int x = 0; x < w; ++x)
            pixels[static_cast<size_t>(y) * w + x] = Color32(row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]);
    }
    stbi_image_free(px);
    return true;
}

std::shared_ptr<Texture2D> ResourceLoader<Texture2D>::Load(const std::string& path) {
    auto full = Resources::Locate(path, {".png", ".jpg", ".jpeg"});
    if (!full) return nullptr;
    std::string bytes;
    if (!Resources::ReadFile(*full, bytes)) return nullptr;
    // The 1 by 1 size is a placeholder that LoadImage replaces.
    auto tex = std::make_shared<Texture2D>(1, 1);
    if (!tex->LoadImage(bytes)) {
        Log::Error("Texture file '" + *full + "' is unreadable");
        return nullptr;
    }
    tex->name = std::filesystem::path(path).filename().string();
    tex->resourcePath = path;
    return tex;
}

std::shared_ptr<Texture> ResourceLoader<Texture>::Load(const std::string& path) {
    return Resources::Load<Texture2D>(path);
}

std::shared_ptr<RenderTexture> ResourceLoader<RenderTexture>::Load(const std::string& path) {
    auto full = Resources::Locate(path, {".json"});
    if (!full) return nullptr;
    std::string text;
    if (!Resources::ReadFile(*full, text)) return nullptr;
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) {
        Log::Error("Render texture file '" + *full + "' is malformed");
        return nullptr;
    }
    int w = 256, h = 256, depth = 24;
    FieldIO io(FieldIO::Mode::Read, j, nullptr, *full);
    io("width", w);
    io("height", h);
    io("depth", depth);
    // The values from the file need no check here, since the constructor clamps the size and
    // corrects the depth.
    auto rt = std::make_shared<RenderTexture>(w, h, depth);
    rt->name = std::filesystem::path(path).filename().string();
    rt->resourcePath = path;
    return rt;
}

}  // namespace engine
