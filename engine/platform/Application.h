#pragma once
// The running app: its private data folder, build flags, platform flavour, opening addresses
// and quitting.
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace engine {

enum class RuntimePlatform { Android, IPhonePlayer };

class Application {
public:
    // The app's private, persistent folder (no trailing separator), created on first use:
    // SDL's preference folder on desktop unless SetPersistentDataPath chose one (--data-dir,
    // tests).
    static const std::string& PersistentDataPath();
    static void SetPersistentDataPath(std::string folder);

    static inline bool isDevelopmentBuild = false;
    // The desktop build plays the Android flavour of the game.
    static inline RuntimePlatform platform = RuntimePlatform::Android;
    static const char* PlatformName();

    // True until a window exists: addresses are then only recorded and logged, never handed to
    // the desktop. The window layer clears it.
    static inline bool headless = true;

    // Hands an address to the system (store pages, mail, text messages, share forms). Every
    // address is also recorded, so headless runs and tests can see what would have opened.
    static void OpenURL(const std::string& url);
    static const std::vector<std::string>& OpenedURLs();
    static void ClearOpenedURLs();

    // Asks the frame loop to stop after the current frame.
    static void Quit();

    // Frames per second the frame loop aims for; -1 for the platform default.
    static inline int& targetFrameRate = Engine::targetFrameRate;
};

}  // namespace engine
