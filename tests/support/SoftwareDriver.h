#pragma once
// Mesa's software driver keeps some one-time state that only its own globals point to; kept
// loaded (instead of unloaded with each context), that state stays reachable and the leak
// checker of the sanitizer build has nothing to report. Call before opening a GL context.
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "engine/render/Window.h"

inline void KeepSoftwareDriverLoaded() {
    static const bool kept = [] {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (auto it = fs::directory_iterator("/usr/lib", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            fs::path driver = it->path() / "dri" / "swrast_dri.so";
            if (fs::exists(driver, ec) && dlopen(driver.c_str(), RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL)) return true;
        }
        return false;
    }();
    (void)kept;
}

// An offscreen GL window of w x h for pictures of the game's own objects.
inline bool OpenOffscreenWindow(int w, int h, std::string& error) {
    KeepSoftwareDriverLoaded();
    engine::WindowSettings ws;
    ws.width = w;
    ws.height = h;
    ws.offscreen = true;
    return engine::Window::Open(ws, error);
}
