#pragma once
// Device values: the unique identifier, screen density, size and safe area, and the system
// language. The window layer sets the screen values; tests set any of them.
#include <string>
#include <string_view>

#include "engine/core/Math.h"

namespace engine {

class Device {
public:
    // A stable identifier of this installation: made once and kept in the data folder
    // ("DeviceID.txt"), so it survives restarts. Letters, digits and "_" only.
    static const std::string& UniqueIdentifier();

    // Dots per inch: the value set, else the display's when the video system runs, else 0
    // (unknown; the game picks its own fallback). Setting 0 marks the density unknown.
    static float Dpi();
    static void SetDpi(float dpi);

    // Pixels of the game's screen (landscape 1280 x 720 until the window layer says otherwise).
    static int ScreenWidth();
    static int ScreenHeight();
    static void SetScreenSize(int width, int height);

    // The part of the screen free of notches and rounded corners, in pixels from the bottom
    // left; the whole screen unless set.
    static Rect SafeArea();
    static void SetSafeArea(Rect area);
    static void ClearSafeArea();

    // The system language as an English name ("English", "Russian", "Chinese", ...), from the
    // user's preferred locales; "Unknown" when the system names none we know.
    static const std::string& SystemLanguage();
    static void SetSystemLanguage(std::string name);
    // "ru", "pt-BR", "zh_TW" ... -> "Russian", "Portuguese", "Chinese"; "Unknown" otherwise.
    static std::string LanguageNameForLocale(std::string_view locale);

    // Vibration: whether the device has a motor, a short buzz, and how many were asked for.
    static bool SupportsVibration();
    static void Vibrate();
    static int VibrateCount();

    // Forgets every value set or read (tests).
    static void Reset();
};

}  // namespace engine
