#pragma once
// Main-thread delivery of the notices that platform services raise (ads SDK, game services).
// A notice posted now runs in the frame pump once its delay of engine::Clock time has passed,
// never inside the call that posted it; one posted while the pump runs waits for the next frame.
#include <functional>
#include <string>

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
class PlaceholderScreen {
public:
    static void Show(std::string title, double seconds);
    static bool IsShowing();
    static const std::string& Title();
    static void Hide();
};

}  // namespace engine
