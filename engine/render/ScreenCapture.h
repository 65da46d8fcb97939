#pragma once
// Pictures of the screen: a PNG file written when the current frame is complete, or the
// pixels of the frame drawn so far as a texture (call at the end of a frame).
#include <memory>
#include <string>

#include "engine/render/Texture.h"

namespace engine {

class ScreenCapture {
public:
    // False (with a log line) when nothing draws pictures in this run (headless).
    static bool CaptureScreenshot(const std::string& path);
    // Null when nothing draws pictures in this run.
    static std::shared_ptr<Texture2D> CaptureScreenshotAsTexture();
};

}  // namespace engine
