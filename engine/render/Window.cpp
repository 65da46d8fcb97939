/*
 * Owns the program's single SDL window and its OpenGL context, visible or offscreen, and connects
 * them to drawing and input. Open creates the pair, hands a GL backend to Graphics and registers
 * PollEvents with Input, which then carries SDL events on to Engine, Device and Input. Present
 * swaps buffers once a frame, and Close takes everything down in reverse dependency order. All
 * functions share the one WindowState behind W(), whose non-null window pointer is what marks the
 * window as open.
 */
#include "engine/render/Window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "engine/platform/Device.h"
#include "engine/render/GLBackend.h"
#include "engine/render/Graphics.h"

namespace engine {
namespace {
struct WindowState {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLBackend* backend = nullptr;  // owned by Graphics
    bool gles = false;
    bool offscreen = false;
    bool minimized = false;
    bool textInput = false;
    int eventSource = 0;
    GLsync lastFrame = nullptr;  // offscreen: the previous presented frame's fence
};
// Allocated on first use and never deleted, so it stays valid while static objects are being
// destroyed at exit.
WindowState& W() {
    static auto* w = new WindowState();
    return *w;
}

// Works in drawable pixels, which can outnumber window units on a high-DPI display. A zero width
// or height is ignored, so Device keeps its last usable size. Needs an open window.
void UpdateScreenSize() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(W().window, &w, &h);
    if (w > 0 && h > 0) Device::SetScreenSize(w, h);
    float ddpi = 0;
    int display = SDL_GetWindowDisplayIndex(W().window);
    // Virtual displays report nothing sensible; the platform default stays then.
    if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi >= 50 && ddpi <= 1000)
        Device::SetDpi(ddpi);
}

// The minimized flag pairs the pause calls: several events can mean "visible again", but only the
// first after a minimize resumes. MINIMIZED, RESTORED, SHOWN gives one pause and one resume, and a
// SHOWN at startup gives neither.
void HandleWindowEvent(const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            UpdateScreenSize();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            Engine::RaiseApplicationFocus(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Engine::RaiseApplicationFocus(false);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!W().minimized) {
                W().minimized = true;
                Engine::RaiseApplicationPause(true);
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
            if (W().minimized) {
                W().minimized = false;
                Engine::RaiseApplicationPause(false);
            }
            break;
        case SDL_WINDOWEVENT_CLOSE:
            Engine::quitRequested = true;
            break;
        default:
            break;
    }
}

// Drains the whole SDL queue on each call. Quit and close requests only set a flag; the window
// stays open until Close is called.
void PollEvents() {
    if (!W().window) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            Engine::quitRequested = true;
        } else if (e.type == SDL_WINDOWEVENT) {
            HandleWindowEvent(e.window);
        } else {
            Input::FeedSdlEvent(e);
        }
    }
    // Typing reaches the game only while a keyboard or text field wants it.
    bool want = Input::textInputWanted();
    if (want != W().textInput) {
        W().textInput = want;
        if (want)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
}

// Requests ES 3.0 or core 3.3. SDL reads these attributes while creating the window and context,
// so this must run before both; the reset drops what a previous attempt left.
bool MakeContext(bool gles) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    return true;
}
}  // namespace

// A variable that is set but empty counts as no display.
bool Window::DisplayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

// When a window is already open this returns true and ignores the new settings. On failure the
// reason is left in error.
bool Window::Open(const WindowSettings& settings, std::string& error) {
    if (W().window) return true;
    if (settings.offscreen) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    } else if (!DisplayAvailable()) {
        error = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)";
        return false;
    }
    // SDL picks its video driver only when the subsystem starts, so one already running in the
    // other mode has to be shut down before the init below.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        const char* current = SDL_GetCurrentVideoDriver();
        bool isOffscreen = current && std::string(current) == "offscreen";
        if (isOffscreen != settings.offscreen) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Game controllers are optional: if starting with them fails, a second try asks for video and
    // events alone.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0 &&
        SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("video system did not start: ") + SDL_GetError();
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
        return false;
    }
    // Having a display variable set does not prove that SDL chose a driver with something to show,
    // so the driver actually running is checked too.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!settings.offscreen && driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy")) {
        error = "no display to open a window on";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // A request for 20 x 10000 opens as 64 x 8192.
    const int w = std::clamp(settings.width, 64, 8192), h = std::clamp(settings.height, 64, 8192);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.resizable && !settings.offscreen) flags |= SDL_WINDOW_RESIZABLE;
    if (settings.offscreen) flags |= SDL_WINDOW_HIDDEN;
    const bool order[2] = {settings.preferGLES, !settings.preferGLES};
    std::string reasons;
    // Tries the preferred API first, then the other. Each attempt gets its own window because the
    // GL attributes are applied at window creation; reasons gathers the errors of both.
    for (bool gles : order) {
        MakeContext(gles);
        SDL_Window* win = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (!win) {
            reasons += std::string(gles ? " ES: " : " GL: ") + SDL_GetError();
            continue;
        }
        SDL_GLContext ctx = SDL_GL_CreateContext(win);
        if (!ctx) {
            reasons += std::string(gles ? " ES: " : " GL: ") + SDL_GetError();
            SDL_DestroyWindow(win);
            continue;
        }
        W().window = win;
        W().context = ctx;
        W().gles = gles;
        break;
    }
    if (!W().window) {
        error = "no OpenGL 3.3 or OpenGL ES 3.0 context:" + reasons;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_GL_SetSwapInterval(settings.offscreen ? 0 : 1);
    auto backend = std::make_unique<GLBackend>(W().gles);
    // W().backend is still null here, so Close skips the Graphics step and only removes the
    // context and window.
    if (!backend->ok()) {
        error = "the built-in shaders did not build";
        backend->LoseContext();
        backend.reset();
        Close();
        return false;
    }
    // The raw pointer is taken before the move gives ownership to Graphics; Close nulls it once
    // Graphics has dropped the backend.
    W().backend = backend.get();
    Graphics::SetBackend(std::move(backend));
    Graphics::InstallFrameHook();
    W().offscreen = settings.offscreen;
    UpdateScreenSize();
    Device::ClearSafeArea();
    if (!settings.offscreen) Application::headless = false;
    if (!W().eventSource) W().eventSource = Input::AddEventSource(PollEvents);
    // Brings SDL in line with the false flag below, since PollEvents switches text input only when
    // the wanted state differs from it.
    SDL_StopTextInput();
    W().textInput = false;
    Log::Info(std::string("Window: ") + driver + ", " + reinterpret_cast<const char*>(glGetString(GL_VERSION)) + " (" +
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + ")");
    return true;
}

void Window::Close() {
    if (W().eventSource) {
        Input::RemoveEventSource(W().eventSource);
        W().eventSource = 0;
    }
    if (W().backend) {
        // Free GL objects while the context still exists, then fall back to the null backend.
        Graphics::SetBackend(nullptr);
        W().backend = nullptr;
    }
    // Deleting a fence is a GL call, so it has to come before the context goes.
    if (W().lastFrame) glDeleteSync(W().lastFrame);
    W().lastFrame = nullptr;
    if (W().context) SDL_GL_DeleteContext(W().context);
    if (W().window) SDL_DestroyWindow(W().window);
    W().context = nullptr;
    W().window = nullptr;
    // Reads offscreen before the next line resets it.
    if (!W().offscreen) Application::headless = true;
    W().offscreen = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
}

bool Window::isOpen() { return W().window != nullptr; }

void Window::Present() {
    if (!W().window) return;
    SDL_GL_SwapWindow(W().window);
    if (!W().offscreen) return;
    // Nothing paces an offscreen surface (no display, no vsync): without a wait every frame's
    // work queues up in the driver and memory grows with the frame count. Waiting for the frame
    // before this one keeps at most two in flight, so drawing and the driver still overlap.
    GLsync frame = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (W().lastFrame) {
        // The timeout is in nanoseconds: 10 seconds. Presenting frame 3 waits for frame 2's fence;
        // the first frame has none to wait for. The result is not checked, so a timeout just lets
        // the frame go on.
        glClientWaitSync(W().lastFrame, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64{10} * 1000 * 1000 * 1000);
        glDeleteSync(W().lastFrame);
    }
    W().lastFrame = frame;
    // With no fence to wait on next time, the pacing falls back to finishing all GPU work now.
    if (!frame) glFinish();
}

// In pixels, and 0 while no window is open.
int Window::drawableWidth() {
    int w = 0, h = 0;
    if (W().window) SDL_GL_GetDrawableSize(W().window, &w, &h);
    return w;
}

int Window::drawableHeight() {
    int w = 0, h = 0;
    if (W().window) SDL_GL_GetDrawableSize(W().window, &w, &h);
    return h;
}

// Close does not reset this, so it describes the current context only while a window is open.
bool Window::usingGLES() { return W().gles; }

std::string Window::videoDriver() {
    if (!W().window) return {};
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

}  // namespace engine
