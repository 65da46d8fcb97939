/*
 * Keeps the app's data folder and the record of opened addresses in one AppState, and passes
 * addresses and quit requests on. The folder is settled lazily: the first PersistentDataPath call
 * picks the platform default unless SetPersistentDataPath came first. Both routes strip trailing
 * separators and try to create the folder.
 */
#include "engine/platform/Application.h"
#include "engine/platform/PlatformNotices.h"

#include <SDL.h>

#include <filesystem>
#include <system_error>

#include "engine/core/Log.h"

namespace engine {
namespace {

struct AppState {
    std::string dataPath;
    bool dataPathChosen = false;
    std::vector<std::string> opened;
};

AppState& A() {
    static AppState s;
    return s;
}

// Stops at one character so that the root "/" survives; "/data//" becomes "/data".
std::string StripTrailingSeparators(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
}

void MakeFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Failure is only logged, so callers still get the path and their own file access will fail. A
    // folder that already exists is not an error.
    if (ec) Log::Error("Application: cannot create the data folder " + folder + ": " + ec.message());
}

std::string DefaultDataPath() {
    if (char* pref = SDL_GetPrefPath("Velmoran", "Blockbout")) {
        std::string path = StripTrailingSeparators(pref);
        // SDL allocated this string; `path` already holds a copy.
        SDL_free(pref);
        return path;
    }
    std::string fallback = (std::filesystem::current_path() / "blockbout-data").string();
    Log::Warning(std::string("Application: no preference folder (") + SDL_GetError() + "), using " + fallback);
    return fallback;
}

}  // namespace

const std::string& Application::PersistentDataPath() {
    AppState& s = A();
    if (!s.dataPathChosen) {
        s.dataPath = DefaultDataPath();
        s.dataPathChosen = true;
        MakeFolder(s.dataPath);
    }
    return s.dataPath;
}

void Application::SetPersistentDataPath(std::string folder) {
    AppState& s = A();
    if (folder.empty()) {
        // Back to the platform's folder.
        s.dataPathChosen = false;
        // The old path stays stored until the next PersistentDataPath call replaces it.
        return;
    }
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    // Made absolute now, so a later change of working directory does not move the folder.
    // "/a/./b/../c/" becomes "/a/c"; if resolving fails, the text is used as given.
    s.dataPath = StripTrailingSeparators(ec ? folder : absolute.lexically_normal().string());
    s.dataPathChosen = true;
    MakeFolder(s.dataPath);
}

const char* Application::PlatformName() {
    switch (platform) {
        case RuntimePlatform::Android: return "Android";
        case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
    }
    return "Android";
}

void Application::OpenURL(const std::string& url) {
    if (url.empty()) {
        Log::Warning("Application.OpenURL: empty address");
        return;
    }
    // Recorded before the headless test, so both modes leave a trace; empty addresses are not
    // recorded.
    A().opened.push_back(url);
    DesktopNotice::Show("Opened: " + url);
    if (headless) {
        Log::Info("Application.OpenURL (not opened, no window): " + url);
        return;
    }
    Log::Info("Application.OpenURL: " + url);
    if (SDL_OpenURL(url.c_str()) != 0) Log::Warning(std::string("Application.OpenURL failed: ") + SDL_GetError());
}

const std::vector<std::string>& Application::OpenedURLs() { return A().opened; }
void Application::ClearOpenedURLs() { A().opened.clear(); }

void Application::Quit() {
    Log::Info("Application.Quit");
    // Only raises a flag, so this returns and the caller's remaining code still runs.
    Engine::quitRequested = true;
}

}  // namespace engine
