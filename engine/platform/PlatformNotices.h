#pragma once
// Main-thread delivery of the notices that platform services raise (ads SDK, game services).
// A notice posted now runs in the frame pump once its delay of engine::Clock time has passed,
// never inside the call that posted it; one posted while the pump runs waits for the next frame.
#include <functional>
#include <string>
#include <vector>

namespace engine {

class PlatformNotices {
public:
    static void Post(std::function<void()> notice, double delaySeconds = 0);
    // Runs the notices that are due, in order of due time, then of posting. Registered with the
    // frame loop on the first post; tests without a frame loop may call it directly.
    static void Pump();
    static int Pending();
    // Drops every pending notice (tests).
    static void Clear();
};

// The full-screen stand-in screen that an ad or a platform screen shows on desktop. The
// interface layer draws it over everything while IsShowing().
// While it shows it takes the frame's input: Escape or a tap on its close box dismisses it early.
class PlaceholderScreen {
public:
    // `dismissed` runs when the player closes it before its time (not when it times out).
    static void Show(std::string title, double seconds, std::vector<std::string> body = {},
                     std::function<void()> dismissed = {});
    static bool IsShowing();
    static const std::string& Title();
    static const std::vector<std::string>& Body();
    static double SecondsLeft();
    static void Hide();
    // The player closed it: hidden at once, and its dismissal notice runs.
    static void Dismiss();
    // The close box in screen pixels (origin bottom left) for a screen of this size.
    static bool InCloseBox(float x, float y, float screenWidth, float screenHeight);
};

// A short line along the bottom of the desktop window that says what left the game (an address
// handed to the system, a share); it never takes input.
class DesktopNotice {
public:
    static void Show(std::string text, double seconds = 4);
    static bool IsShowing();
    static const std::string& Text();
};

}  // namespace engine
