/*
 * Holds callbacks until their time comes and runs them from the frame pump, and keeps the state of
 * one timed full-screen placeholder and one timed line of text. Post files a callback under its
 * due time, and Pump takes out what is due before calling it. The screen and the line have no
 * timers: they compare an end time with the clock when asked.
 */
#include "engine/platform/PlatformNotices.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"

namespace engine {
namespace {

struct Queue {
    // The map's order is the running order: of two notices due at 5.0 with numbers 3 and 4, number
    // 3 runs first.
    std::map<std::pair<double, uint64_t>, std::function<void()>> items;  // (due, order)
    uint64_t nextSeq = 0;
    bool pumpRegistered = false;
};

// Allocated once and never freed, so the queue still exists while other static objects are
// destroyed at exit.
Queue& Q() {
    static Queue* q = new Queue();
    return *q;
}

struct Placeholder {
    std::string title;
    std::vector<std::string> body;
    std::function<void()> dismissed;
    double until = -1;
    bool up = false;
};

Placeholder& P() {
    static Placeholder p;
    return p;
}

struct Notice {
    std::string text;
    double until = -1;
};

Notice& N() {
    static Notice n;
    return n;
}

}  // namespace

void PlatformNotices::Post(std::function<void()> notice, double delaySeconds) {
    Queue& q = Q();
    // Registers the pump once per run; Clear leaves this flag set, so later posts do not add a
    // second pump.
    if (!q.pumpRegistered) {
        q.pumpRegistered = true;
        Engine::AddPump([] { PlatformNotices::Pump(); });
    }
    // Written as a negation so that NaN is caught too. Negative, NaN and infinite delays all
    // become 0, meaning the next pump.
    if (!(delaySeconds > 0) || !std::isfinite(delaySeconds)) delaySeconds = 0;
    double due = Clock::Get().RealtimeSeconds() + delaySeconds;
    q.items.emplace(std::make_pair(due, q.nextSeq++), std::move(notice));
}

void PlatformNotices::Pump() {
    Queue& q = Q();
    double now = Clock::Get().RealtimeSeconds();
    uint64_t postedBefore = q.nextSeq;
    // Moving the callbacks out first lets a running one post or clear without disturbing the loop
    // over the map. What it posts waits for the next Pump, and Clear no longer reaches those
    // already moved out.
    std::vector<std::function<void()>> due;
    for (auto it = q.items.begin(); it != q.items.end() && it->first.first <= now;) {
        if (it->first.second < postedBefore) {
            due.push_back(std::move(it->second));
            it = q.items.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& notice : due)
        if (notice) notice();
}

int PlatformNotices::Pending() { return static_cast<int>(Q().items.size()); }
void PlatformNotices::Clear() { Q().items.clear(); }

// Replaces a screen that is still up, whose dismissal callback is then dropped without running.
void PlaceholderScreen::Show(std::string title, double seconds, std::vector<std::string> body,
                             std::function<void()> dismissed) {
    Placeholder& p = P();
    p.title = std::move(title);
    p.body = std::move(body);
    p.dismissed = std::move(dismissed);
    p.until = Clock::Get().RealtimeSeconds() + (seconds > 0 ? seconds : 0);
    p.up = true;
}

// Asking also does the expiry: once the time is up the screen is taken down and its callback
// discarded unrun.
bool PlaceholderScreen::IsShowing() {
    Placeholder& p = P();
    if (p.up && Clock::Get().RealtimeSeconds() >= p.until) {
        p.up = false;
        p.dismissed = nullptr;
    }
    return p.up;
}

const std::string& PlaceholderScreen::Title() { return P().title; }
const std::vector<std::string>& PlaceholderScreen::Body() { return P().body; }

double PlaceholderScreen::SecondsLeft() {
    if (!IsShowing()) return 0;
    return std::max(0.0, P().until - Clock::Get().RealtimeSeconds());
}

void PlaceholderScreen::Hide() {
    P().up = false;
    P().dismissed = nullptr;
}

void PlaceholderScreen::Dismiss() {
    if (!IsShowing()) return;
    // Taken out before hiding, because Hide clears it, and called last, so the callback can open a
    // new screen that stays up.
    std::function<void()> dismissed = std::move(P().dismissed);
    Hide();
    if (dismissed) dismissed();
}

bool PlaceholderScreen::InCloseBox(float x, float y, float w, float h) {
    // The top right corner, a tenth of the short side square and then some.
    float side = std::min(w, h) * 0.15f;
    // At 1280 x 720 the side is 108, so the box covers x from about 1172 and y from about 612.
    return x >= w - side && y >= h - side;
}

void DesktopNotice::Show(std::string text, double seconds) {
    Notice& n = N();
    n.text = std::move(text);
    n.until = Clock::Get().RealtimeSeconds() + (seconds > 0 ? seconds : 0);
}

bool DesktopNotice::IsShowing() { return Clock::Get().RealtimeSeconds() < N().until; }
const std::string& DesktopNotice::Text() { return N().text; }

}  // namespace engine
