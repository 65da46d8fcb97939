#pragma once
// Textures: 2-D pictures kept as pixels on the CPU side (row 0 at the bottom) and uploaded by
// the backend after Apply; render textures that cameras draw into. PNG files load through
// Resources::Load<Texture2D>("Textures/Name").
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Asset.h"

namespace engine {

enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp, Mirror };
enum class TextureFormat { RGBA32, RGB24, Alpha8 };

// Renderer-wide texture quality. Anisotropic filtering sharpens mipmapped textures seen at a
// slant; the GL backend applies a change to every texture it draws from then on.
struct QualitySettings {
    enum class AnisotropicFiltering { Disable, Enable, ForceEnable };
    static inline AnisotropicFiltering anisotropicFiltering = AnisotropicFiltering::Enable;
};

class Texture : public Asset {
public:
    ~Texture() override = default;
    int width() const { return width_; }
    int height() const { return height_; }
    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;
    // Rising number of the uploaded content (pixels, size or sampling).
    uint64_t version() const { return version_; }
    virtual bool isRenderTexture() const { return false; }

    static constexpr int kMaxSize = 8192;

protected:
    int width_ = 0;
    int height_ = 0;
    uint64_t version_ = 1;
};

class Texture2D : public Texture {
public:
    // Sizes are clamped to 1..kMaxSize (with a log line when they were out of range).
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = true);
    Texture2D(const Texture2D& other) = default;

    TextureFormat format() const { return format_; }
    bool mipChain() const { return mipChain_; }

    // Coordinates outside the texture wrap or clamp as the wrap mode says.
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color c);  // outside: ignored
    // Bilinear sample at (u, v) in 0..1.
    Color GetPixelBilinear(float u, float v) const;
    std::vector<Color> GetPixels() const;
    const std::vector<Color32>& GetPixels32() const { return pixels_; }
    // The list must hold width * height entries, bottom row first; otherwise nothing changes.
    bool SetPixels(const std::vector<Color>& colors);
    bool SetPixels32(std::vector<Color32> colors);
    // Sends the pixel changes to the picture the backend draws with.
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
    // New size, contents cleared to transparent black.
    void Reinitialize(int width, int height);

    // Replaces size and pixels with a PNG (or JPEG) file's; false for unreadable data.
    bool LoadImage(const std::string& bytes);
    // PNG file bytes of the pixels; empty on failure.
    std::string EncodeToPNG() const;

    // Copies a rectangle of the render target in use (RenderTexture::active, else the screen)
    // into the pixels at (destX, destY). Needs a drawing backend; false otherwise.
    bool ReadPixels(const Rect& source, int destX, int destY);

    // Pixel changes not applied yet (they show after Apply).
    bool dirty() const { return dirty_; }

private:
    size_t Index(int x, int y) const;
    TextureFormat format_;
    bool mipChain_;
    bool dirty_ = false;
    std::vector<Color32> pixels_;
};

class RenderTexture : public Texture {
public:
    // depth: 0, 16 or 24 bits of depth buffer.
    RenderTexture(int width, int height, int depth = 24);
    bool isRenderTexture() const override { return true; }
    int depth() const { return depth_; }
    // The backend makes the target on first use; Release frees it (it is made again when used).
    void Create() { created_ = true; }
    void Release();
    bool IsCreated() const { return created_; }
    void SetSize(int width, int height);

    // The target that ReadPixels reads from; null for the screen.
    static inline std::shared_ptr<RenderTexture> active;

private:
    int depth_;
    bool created_ = false;
};

template <>
struct ResourceLoader<Texture2D> {
    static std::shared_ptr<Texture2D> Load(const std::string& path);
};

// Any texture by path: a picture file.
template <>
struct ResourceLoader<Texture> {
    static std::shared_ptr<Texture> Load(const std::string& path);
};

// A render texture declared in a file: {"width": 512, "height": 512, "depth": 24}.
template <>
struct ResourceLoader<RenderTexture> {
    static std::shared_ptr<RenderTexture> Load(const std::string& path);
};

// PNG helpers for pixel lists with row 0 at the bottom.
std::string EncodePNG(int width, int height, const std::vector<Color32>& pixels);
bool WritePNG(const std::string& file, int width, int height, const std::vector<Color32>& pixels);
// Decodes PNG or JPEG bytes; false for unreadable or oversized pictures.
bool DecodeImage(const std::string& bytes, int& width, int& height, std::vector<Color32>& pixels);

}  // namespace engine
