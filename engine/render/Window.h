#pragma once
// The desktop window and its GL context (SDL2 + libepoxy). Opening it installs the OpenGL
// backend and the frame's drawing, reports the drawable size to Device, and polls SDL events
// at the start of every frame: window closing, resizing, focus and minimising become the
// engine's quit, screen-size, focus and pause notices; everything else goes to Input.
// An offscreen window (SDL's EGL "offscreen" driver) draws the same frames with no display,
// for screenshots and visual checks.
#include <string>

namespace engine {

struct WindowSettings {
    int width = 1280;
    int height = 720;
    std::string title = "Blockbout";
    bool offscreen = false;  // no display needed; nothing shows
    bool resizable = true;
    bool preferGLES = false;  // try OpenGL ES 3.0 before OpenGL 3.3
};

class Window {
public:
    // False (with the reason in `error`) when no window or GL context could be made.
    static bool Open(const WindowSettings& settings, std::string& error);
    static void Close();
    static bool isOpen();
    // Shows the frame just drawn.
    static void Present();
    static int drawableWidth();
    static int drawableHeight();
    static bool usingGLES();
    // Whether a display server is reachable for a visible window.
    static bool DisplayAvailable();
    // SDL's video driver in use ("x11", "wayland", "offscreen", ...); empty when closed.
    static std::string videoDriver();
};

}  // namespace engine
