/*
 * Hands file screenshots on to Graphics, or reads the screen back at once and wraps the pixels in
 * a new texture.
 */
#include "engine/render/ScreenCapture.h"

#include "engine/core/Log.h"
#include "engine/platform/Device.h"
#include "engine/render/Graphics.h"

namespace engine {

bool ScreenCapture::CaptureScreenshot(const std::string& path) { return Graphics::RequestScreenshot(path); }

std::shared_ptr<Texture2D> ScreenCapture::CaptureScreenshotAsTexture() {
    if (!Graphics::drawing()) {
        Log::Warning("Screen capture: nothing draws pictures in this run");
        return nullptr;
    }
    const int w = Device::ScreenWidth(), h = Device::ScreenHeight();
    std::vector<Color32> px;
    if (!Graphics::ReadPixels(nullptr, 0, 0, w, h, px)) return nullptr;
    // SetPixels32 stores the colours as given, so alpha is made opaque here to suit the RGB24
    // format.
    for (Color32& c : px) c.a = 255;
    auto tex = std::make_shared<Texture2D>(w, h, TextureFormat::RGB24, false);
    tex->name = "Screenshot";
    tex->SetPixels32(std::move(px));
    tex->Apply();
    return tex;
}

}  // namespace engine
