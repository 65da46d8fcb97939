/*
 * Turns raw input events into one steady snapshot per frame for the game to poll. The Inject
 * methods check their arguments and append to a queue; Update, registered as a frame pump, polls
 * the event sources, clears the previous frame's edges, applies the queue and then derives the
 * public touch list from the tracked contacts. All of this lives in the one State behind S(),
 * which takes no lock, so callers must not inject while the pump runs on another thread. The left
 * mouse button feeds three views at once: mouse flags, key flags and, when enabled, a contact.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/TouchScreenKeyboard.h"
#include "engine/platform/Device.h"
#include "engine/platform/PlatformNotices.h"

namespace engine {
namespace {

// One frame's text is bounded: a paste of megabytes must not stall the frame.
constexpr size_t kMaxTextPerFrame = 16 * 1024;
// Sizes the mouse flags. ApplyMouseButton also maps each button to KeyCode::Mouse0 plus its index,
// so the key codes need this many consecutive values from there.
constexpr int kMouseButtons = 7;

// One record serves all kinds, so the meaning of a field depends on kind; fields a kind does not
// use keep their defaults.
struct QueuedEvent {
    enum class Kind { Touch, TouchCancel, MouseMove, MouseButton, Scroll, Key, Text, Axis, Button, Connect, Accel, Gyro };
    explicit QueuedEvent(Kind k) : kind(k) {}
    Kind kind;
    // Finger id, mouse button index or key code.
    int id = 0;
    // A position in pixels, except for Scroll, where it is the scroll delta.
    Vector2 pos;
    bool down = false;
    // Typed text for Text, and the name of the axis, button or controller for Axis, Button and
    // Connect.
    std::string text;
    float value = 0;
    Quaternion q;
    // Accel uses only a. Gyro puts the rotation rate in a, gravity in b and user acceleration in
    // c.
    Vector3 a, b, c;
};

// A finger, or the mouse acting as one, tracked from press to release. It outlives its end until
// RebuildTouches has reported the final phase.
struct Contact {
    int fingerId = 0;
    Vector2 position;
    // Where the contact stood when RebuildTouches last ran; the difference to position is the
    // frame's movement.
    Vector2 framePosition;
    bool began = false;
    bool ended = false;
    bool canceled = false;
    // Time of the last reported begin, move or end. A resting finger does not advance it.
    float lastChange = 0;
    int tapCount = 1;
};

// held lasts until the opposite event; down and up are edges that Update clears before it applies
// new events.
struct Flags {
    bool held = false;
    bool down = false;
    bool up = false;
};

struct State {
    std::deque<QueuedEvent> queue;
    std::vector<Contact> contacts;
    std::vector<Touch> touches;
    std::array<Flags, kKeyCodeCount> keys{};
    std::array<Flags, kMouseButtons> mouse{};
    Vector2 mousePos;
    bool mousePresent = false;
    Vector2 scroll;
    std::string text;
    std::map<std::string, float, std::less<>> axes;
    std::map<std::string, Flags, std::less<>> buttons;
    std::vector<std::string> controllers;
    // Far in the past, so that the first touch of a run does not count as a repeated tap.
    float lastTapTime = -1e9f;
    Vector2 lastTapPos;
    int lastTapCount = 0;
    // True only while the mirrored finger was started by a mouse press and has not been ended
    // since.
    bool pinchActive = false;
    bool accelSupported = false;
    Vector3 accel;
    bool gyroSupported = false;
    Gyroscope gyro;
    std::map<int, std::function<void()>> sources;
    int nextSource = 1;
    // Owners that want typed text. The pointers are only compared as keys, not dereferenced.
    std::set<const void*> textOwners;
    // Names already reported by CheckName, so a bad name polled in each frame does not flood the
    // log.
    std::set<std::string, std::less<>> warned;
    bool installed = false;
};

// Created on first use, so static initializers may call into it in whatever order they run, and
// not destroyed at exit, so late callers still find it.
State& S() {
    static State* s = new State();
    return *s;
}

bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Gives the index into State::keys, or -1 for code 0 and codes outside the table. Callers must
// test for -1 before indexing.
int KeyIndex(KeyCode k) {
    int i = static_cast<int>(k);
    return (i > 0 && i < kKeyCodeCount) ? i : -1;
}

// "X Axis", "Y Axis", "3rd Axis" ... "28th Axis".
bool IsAxisName(std::string_view n) {
    if (n == "X Axis" || n == "Y Axis") return true;
    // The shortest numbered name, "3rd Axis", has 8 characters. This check also keeps the
    // subtractions below from wrapping.
    if (n.size() < 8 || n.substr(n.size() - 5) != " Axis") return false;
    // The last 7 characters are the ordinal suffix plus " Axis", so "10th Axis" splits into "10"
    // and "th".
    std::string_view num = n.substr(0, n.size() - 7);
    std::string_view suffix = n.substr(n.size() - 7, 2);
    if (num.empty() || num.size() > 2) return false;
    int v = 0;
    for (char c : num) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < 3 || v > 28) return false;
    int last = v % 10;
    bool teen = v >= 11 && v <= 13;
    // 11 to 13 take "th" in spite of their last digit: "12th" and "22nd" pass, "12nd" and "22th"
    // do not.
    std::string_view want = teen ? "th" : last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
    return suffix == want;
}

// "Button 0" ... "Button 19".
bool IsButtonName(std::string_view n) {
    if (n.size() < 8 || n.substr(0, 7) != "Button ") return false;
    std::string_view num = n.substr(7);
    // A leading zero is refused, so "Button 5" is the only spelling of that button and the map
    // cannot hold it twice.
    if (num.empty() || num.size() > 2 || (num.size() == 2 && num[0] == '0')) return false;
    int v = 0;
    for (char c : num) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    return v <= 19;
}

// Gate for the controller calls that take a name. Axis and button names share one warned set, so a
// given bad name is logged once until Reset, whichever kind asked first.
bool CheckName(std::string_view name, bool axis) {
    if (axis ? IsAxisName(name) : IsButtonName(name)) return true;
    auto& s = S();
    if (!s.warned.count(name)) {
        s.warned.emplace(name);
        Log::Error(std::string("Input ") + (axis ? "axis" : "button") + " '" + std::string(name) + "' is not set up");
    }
    return false;
}

// Skips contacts that have ended or been canceled, so a reused finger id starts a new contact. The
// pointer goes into a vector and must not be kept across BeginContact or the erase in
// RebuildTouches.
Contact* FindContact(int fingerId) {
    for (auto& c : S().contacts)
        if (c.fingerId == fingerId && !c.ended && !c.canceled) return &c;
    return nullptr;
}

// Reflects a point through the screen centre: on a 1920 x 1080 screen (400, 300) becomes (1520,
// 780).
Vector2 Mirrored(Vector2 p) {
    return {static_cast<float>(Device::ScreenWidth()) - p.x, static_cast<float>(Device::ScreenHeight()) - p.y};
}

void BeginContact(int fingerId, Vector2 pos) {
    auto& s = S();
    Contact c;
    c.fingerId = fingerId;
    c.position = pos;
    c.framePosition = pos;
    c.began = true;
    s.contacts.push_back(c);
}

// Only marks the contact; RebuildTouches reports and removes it. An id that is not down is
// ignored.
void EndContact(int fingerId, bool cancel) {
    if (Contact* c = FindContact(fingerId)) (cancel ? c->canceled : c->ended) = true;
}

// Channels: the events of one finger, of the mouse, of one key or of one controller button.
// The first state change of a channel in a frame applies; a second one waits for the next
// frame together with everything after it on that channel, keeping their order.
struct Channel {
    // Separates the id spaces, so finger 1 and key code 1 do not block each other: 0 finger, 1
    // mouse, 2 key, 3 controller button.
    int kind;
    int id;
    std::string name;
    bool operator<(const Channel& o) const {
        if (kind != o.kind) return kind < o.kind;
        if (id != o.id) return id < o.id;
        return name < o.name;
    }
};

// All mouse events share one channel, so a left and a right press in the same frame show one frame
// apart. Kinds without a channel, such as text, scroll and axes, are not held back.
std::optional<Channel> ChannelOf(const QueuedEvent& e) {
    using K = QueuedEvent::Kind;
    switch (e.kind) {
        case K::Touch:
        case K::TouchCancel: return Channel{0, e.id, {}};
        case K::MouseMove:
        case K::MouseButton: return Channel{1, 0, {}};
        case K::Key: return Channel{2, e.id, {}};
        case K::Button: return Channel{3, 0, e.text};
        default: return std::nullopt;
    }
}

// Whether applying the event changes a held state (a transition).
bool IsTransition(const QueuedEvent& e) {
    auto& s = S();
    using K = QueuedEvent::Kind;
    switch (e.kind) {
        // With finger 0 down, another "down" is a move and gives false, while "up" gives true. The
        // answer depends on the current state, so ask before applying the event.
        case K::Touch: return (FindContact(e.id) != nullptr) != e.down;
        case K::TouchCancel: return FindContact(e.id) != nullptr;
        case K::MouseButton: return e.id >= 0 && e.id < kMouseButtons && s.mouse[e.id].held != e.down;
        case K::Key: {
            int i = KeyIndex(static_cast<KeyCode>(e.id));
            return i >= 0 && s.keys[i].held != e.down;
        }
        case K::Button: {
            auto it = s.buttons.find(e.text);
            bool held = it != s.buttons.end() && it->second.held;
            return held != e.down;
        }
        default: return false;
    }
}

// A repeat of the current state raises no edge, so duplicate presses or releases are harmless.
void SetFlags(Flags& f, bool down) {
    if (f.held == down) return;
    f.held = down;
    (down ? f.down : f.up) = true;
}

void ApplyMouseButton(int button, bool down) {
    auto& s = S();
    if (button < 0 || button >= kMouseButtons) return;
    SetFlags(s.mouse[button], down);
    // Mirrors the button into the key table, so GetKey and anyKey see mouse buttons too.
    SetFlags(s.keys[static_cast<int>(KeyCode::Mouse0) + button], down);
    if (button != 0 || !Input::mouseAsTouch) return;
    if (down) {
        if (!FindContact(Input::kMouseFingerId)) BeginContact(Input::kMouseFingerId, s.mousePos);
        // A modifier outside the key table gives -1, which turns the pinch finger off.
        int mod = KeyIndex(Input::pinchModifier);
        if (mod >= 0 && s.keys[mod].held && !FindContact(Input::kPinchFingerId)) {
            BeginContact(Input::kPinchFingerId, Mirrored(s.mousePos));
            s.pinchActive = true;
        }
    } else {
        EndContact(Input::kMouseFingerId, false);
        if (s.pinchActive) {
            EndContact(Input::kPinchFingerId, false);
            s.pinchActive = false;
        }
    }
}

void Apply(const QueuedEvent& e) {
    auto& s = S();
    using K = QueuedEvent::Kind;
    switch (e.kind) {
        case K::Touch:
            // A "down" for a known finger moves it and an "up" ends it at the given position. An
            // "up" for an unknown finger does nothing.
            if (Contact* c = FindContact(e.id)) {
                c->position = e.pos;
                if (!e.down) c->ended = true;
            } else if (e.down) {
                BeginContact(e.id, e.pos);
            }
            break;
        case K::TouchCancel: EndContact(e.id, true); break;
        case K::MouseMove:
            s.mousePresent = true;
            s.mousePos = e.pos;
            if (Contact* c = FindContact(Input::kMouseFingerId)) c->position = e.pos;
            // The mirrored finger follows the mouse, so moving the mouse away from the screen
            // centre spreads the two apart.
            if (s.pinchActive)
                if (Contact* c = FindContact(Input::kPinchFingerId)) c->position = Mirrored(e.pos);
            break;
        case K::MouseButton:
            s.mousePresent = true;
            ApplyMouseButton(e.id, e.down);
            break;
        case K::Scroll: s.scroll += e.pos; break;
        case K::Key: {
            int i = KeyIndex(static_cast<KeyCode>(e.id));
            if (i < 0) break;
            // Taken before SetFlags changes it, so only a real press adds a character and a
            // repeated "down" adds none.
            bool was = s.keys[i].held;
            SetFlags(s.keys[i], e.down);
            if (e.down && !was) {
                // Editing keys join the typed text at their place in the typing order.
                auto k = static_cast<KeyCode>(e.id);
                if (k == KeyCode::Backspace) s.text += '\b';
                if (k == KeyCode::Return || k == KeyCode::KeypadEnter) s.text += '\n';
            }
            break;
        }
        case K::Text:
            // An event that would pass the limit is dropped whole, which avoids cutting a UTF-8
            // character in two. With 16000 bytes held, 400 more are refused (16400 > 16384), but a
            // later 300 still fit.
            if (s.text.size() + e.text.size() > kMaxTextPerFrame) {
                Log::Warning("Input: more typed text in one frame than " + std::to_string(kMaxTextPerFrame) +
                             " bytes; the rest is dropped");
                break;
            }
            s.text += e.text;
            break;
        case K::Axis: s.axes[e.text] = e.value; break;
        case K::Button: SetFlags(s.buttons[e.text], e.down); break;
        case K::Connect: {
            auto& list = s.controllers;
            if (e.down) {
                list.push_back(e.text);
            } else {
                // Removes one entry only, since two pads of the same model are listed under the
                // same name.
                auto it = std::find(list.begin(), list.end(), e.text);
                if (it != list.end()) list.erase(it);
                if (list.empty()) {
                    // Nothing left to hold them: sticks rest and buttons let go.
                    s.axes.clear();
                    // The entries stay in the map, so GetButtonUp can still report the release in
                    // this frame.
                    for (auto& [n, f] : s.buttons) SetFlags(f, false);
                }
            }
            break;
        }
        case K::Accel:
            s.accelSupported = true;
            s.accel = e.a;
            break;
        case K::Gyro:
            s.gyroSupported = true;
            // Only the readings are replaced; enabled and updateInterval keep what the caller set
            // through gyro().
            s.gyro.attitude = e.q;
            s.gyro.rotationRate = e.a;
            s.gyro.rotationRateUnbiased = e.a;
            s.gyro.gravity = e.b;
            s.gyro.userAcceleration = e.c;
            break;
    }
}

// Drains the queue in order, allowing one transition per channel. Two key presses queued together
// (down, up, down, up) therefore take four frames, while moves before the first deferred change
// all apply at once.
void ApplyQueue() {
    auto& s = S();
    std::set<Channel> changed;
    std::set<Channel> held;
    std::deque<QueuedEvent> later;
    while (!s.queue.empty()) {
        QueuedEvent e = std::move(s.queue.front());
        s.queue.pop_front();
        auto ch = ChannelOf(e);
        if (ch) {
            // Once a channel is held, its moves wait as well; otherwise a later position would be
            // applied before the release that came ahead of it.
            if (held.count(*ch)) {
                later.push_back(std::move(e));
                continue;
            }
            if (IsTransition(e)) {
                if (changed.count(*ch)) {
                    held.insert(*ch);
                    later.push_back(std::move(e));
                    continue;
                }
                changed.insert(*ch);
            }
        }
        Apply(e);
    }
    // Deferred events become the front of the next frame's queue, ahead of whatever is injected
    // after this.
    s.queue = std::move(later);
}

// Turns contacts into the frame's Touch list, then drops the finished ones. It must run after
// ApplyQueue and once per frame, since it consumes began and framePosition.
void RebuildTouches() {
    auto& s = S();
    float now = Time::unscaledTime;
    // The mirrored finger ends with its modifier.
    int mod = KeyIndex(Input::pinchModifier);
    if (s.pinchActive && (mod < 0 || !s.keys[mod].held)) {
        Contact* c = FindContact(Input::kPinchFingerId);
        // A finger that began in this frame must first be reported as Began. pinchActive stays
        // set, so the next frame ends it.
        if (c && !c->began) {
            c->ended = true;
            s.pinchActive = false;
        }
    }
    s.touches.clear();
    for (auto& c : s.contacts) {
        Touch t;
        t.fingerId = c.fingerId;
        t.position = c.position;
        t.rawPosition = c.position;
        if (c.began) {
            // Time runs from the last lift to this press. With the defaults, a single tap lifted
            // at 10.0 s and a press at 10.3 s within 50 pixels gives tapCount 2; a press at 10.6 s
            // starts again at 1.
            bool again = now - s.lastTapTime <= Input::multiTapTime &&
                         Vector2::Distance(c.position, s.lastTapPos) <= Input::multiTapDistance;
            c.tapCount = again ? s.lastTapCount + 1 : 1;
            t.phase = c.canceled ? TouchPhase::Canceled : TouchPhase::Began;
            c.lastChange = now;
        } else {
            t.deltaPosition = c.position - c.framePosition;
            // The time grows while a finger rests: after a move at 2.0 s, frames at 2.1 and 2.2 s
            // without movement report 0.1 and 0.2.
            t.deltaTime = now - c.lastChange;
            bool moved = !(c.position.x == c.framePosition.x && c.position.y == c.framePosition.y);
            if (c.canceled)
                t.phase = TouchPhase::Canceled;
            else if (c.ended)
                t.phase = TouchPhase::Ended;
            else
                t.phase = moved ? TouchPhase::Moved : TouchPhase::Stationary;
            if (moved || c.ended || c.canceled) c.lastChange = now;
        }
        t.tapCount = c.tapCount;
        // A canceled finger leaves the tap record alone, so it neither extends nor restarts a
        // multi-tap.
        if (c.ended && !c.canceled) {
            s.lastTapTime = now;
            s.lastTapPos = c.position;
            s.lastTapCount = c.tapCount;
        }
        // Closes the frame for this contact: the next delta is measured from here, and the next
        // phase can no longer be Began.
        c.framePosition = c.position;
        c.began = false;
        s.touches.push_back(t);
    }
    s.contacts.erase(std::remove_if(s.contacts.begin(), s.contacts.end(),
                                    [](const Contact& c) { return c.ended || c.canceled; }),
                     s.contacts.end());
}

void Queue(QueuedEvent e) { S().queue.push_back(std::move(e)); }

// The pump is part of every frame from start-up on.
const bool kInstalled = (Input::Install(), true);

}  // namespace

// The installed flag keeps a second call from registering another pump, which would run Update
// twice per frame and clear edges before the game saw them.
void Input::Install() {
    auto& s = S();
    if (s.installed) return;
    s.installed = true;
    Engine::AddPump([] { Input::Update(); });
}

void Input::Update() {
    auto& s = S();
    // Iterates over a copy, so a source may add or remove sources while it runs; such changes
    // count from the next Update.
    auto sources = s.sources;
    for (auto& [id, poll] : sources)
        if (poll) poll();
    // Edges must go before the queue is applied, as ApplyQueue raises this frame's. Held states
    // and axis values carry over.
    for (auto& k : s.keys) k.down = k.up = false;
    for (auto& m : s.mouse) m.down = m.up = false;
    for (auto& [n, b] : s.buttons) b.down = b.up = false;
    s.text.clear();
    s.scroll = {};
    ApplyQueue();
    RebuildTouches();
    // A full-screen platform screen (an ad, the game-services screens) takes the frame's input:
    // Escape or a tap on its close box closes it early, and nothing reaches the game.
    if (PlaceholderScreen::IsShowing()) {
        // Read before the key edges are wiped below.
        bool close = s.keys[static_cast<int>(KeyCode::Escape)].down;
        for (const Touch& t : s.touches)
            if (t.phase == TouchPhase::Began &&
                PlaceholderScreen::InCloseBox(t.position.x, t.position.y, static_cast<float>(Device::ScreenWidth()),
                                              static_cast<float>(Device::ScreenHeight())))
                close = true;
        // Only the published list is emptied. The contacts stay tracked, so a finger still down
        // when the screen closes continues as Moved or Stationary, without a new Began.
        s.touches.clear();
        for (auto& k : s.keys) k.down = k.up = false;
        for (auto& m : s.mouse) m.down = m.up = false;
        s.text.clear();
        s.scroll = {};
        if (close) PlaceholderScreen::Dismiss();
        return;
    }
    // An open on-screen keyboard takes the frame's typing; Escape closing it is not also the
    // Back key, as on a phone.
    if (TouchScreenKeyboard::ProcessFrame(s.text, s.keys[static_cast<int>(KeyCode::Escape)].down))
        s.keys[static_cast<int>(KeyCode::Escape)].down = false;
}

// Replaces the state in place, so references handed out earlier, such as gyro(), stay valid but
// read defaults.
void Input::Reset() {
    auto& s = S();
    auto sources = std::move(s.sources);
    // The counter must survive along with the sources: restarting at 1 would let the next
    // AddEventSource overwrite a kept one.
    int next = s.nextSource;
    bool installed = s.installed;
    s = State();
    s.sources = std::move(sources);
    s.nextSource = next;
    s.installed = installed;
    TouchScreenKeyboard::Reset();
}

// The list is rebuilt by each Update, so copy what must last longer. Match fingers across frames
// by fingerId, as an index shifts when an earlier finger lifts.
const std::vector<Touch>& Input::touches() { return S().touches; }
int Input::touchCount() { return static_cast<int>(S().touches.size()); }

Touch Input::GetTouch(int index) {
    auto& t = S().touches;
    if (index < 0 || index >= static_cast<int>(t.size())) {
        Log::Error("Input.GetTouch: index " + std::to_string(index) + " is out of range (" +
                   std::to_string(t.size()) + " touches)");
        return Touch{};
    }
    return t[index];
}

bool Input::GetKey(KeyCode key) {
    int i = KeyIndex(key);
    return i >= 0 && S().keys[i].held;
}
bool Input::GetKeyDown(KeyCode key) {
    int i = KeyIndex(key);
    return i >= 0 && S().keys[i].down;
}
bool Input::GetKeyUp(KeyCode key) {
    int i = KeyIndex(key);
    return i >= 0 && S().keys[i].up;
}
bool Input::anyKey() {
    for (auto& k : S().keys)
        if (k.held) return true;
    return false;
}
bool Input::anyKeyDown() {
    for (auto& k : S().keys)
        if (k.down) return true;
    return false;
}
const std::string& Input::inputString() { return S().text; }

bool Input::GetMouseButton(int button) { return button >= 0 && button < kMouseButtons && S().mouse[button].held; }
bool Input::GetMouseButtonDown(int button) { return button >= 0 && button < kMouseButtons && S().mouse[button].down; }
bool Input::GetMouseButtonUp(int button) { return button >= 0 && button < kMouseButtons && S().mouse[button].up; }
Vector3 Input::mousePosition() { return S().mousePos; }
Vector2 Input::mouseScrollDelta() { return S().scroll; }
bool Input::mousePresent() { return S().mousePresent; }

// A valid name that has had no event yet reads 0.
float Input::GetAxisRaw(std::string_view name) {
    if (!CheckName(name, true)) return 0;
    auto& a = S().axes;
    auto it = a.find(name);
    return it == a.end() ? 0.0f : it->second;
}
// The same value as GetAxisRaw; no smoothing is applied.
float Input::GetAxis(std::string_view name) { return GetAxisRaw(name); }

bool Input::GetButton(std::string_view name) {
    if (!CheckName(name, false)) return false;
    auto it = S().buttons.find(name);
    return it != S().buttons.end() && it->second.held;
}
bool Input::GetButtonDown(std::string_view name) {
    if (!CheckName(name, false)) return false;
    auto it = S().buttons.find(name);
    return it != S().buttons.end() && it->second.down;
}
bool Input::GetButtonUp(std::string_view name) {
    if (!CheckName(name, false)) return false;
    auto it = S().buttons.find(name);
    return it != S().buttons.end() && it->second.up;
}
// In order of connection, with one entry per pad, so names can repeat.
std::vector<std::string> Input::GetJoystickNames() { return S().controllers; }

bool Input::accelerometerSupported() { return S().accelSupported; }
Vector3 Input::acceleration() { return S().accel; }
bool Input::gyroSupported() { return S().gyroSupported; }
Gyroscope& Input::gyro() { return S().gyro; }

bool Input::textInputWanted() { return !S().textOwners.empty(); }
// Wanted holds until the last owner withdraws. Repeating a call for the same owner changes
// nothing, so each owner needs just one matching false.
void Input::SetTextInputWanted(const void* owner, bool wanted) {
    if (wanted)
        S().textOwners.insert(owner);
    else
        S().textOwners.erase(owner);
}

void Input::InjectTouch(int fingerId, Vector2 position, bool down) {
    // NaN does not equal itself, so such a position would make RebuildTouches report Moved in each
    // frame.
    if (!Finite(position)) {
        Log::Warning("Input: touch position is not a number; ignored");
        return;
    }
    QueuedEvent e{QueuedEvent::Kind::Touch};
    e.id = fingerId;
    e.pos = position;
    e.down = down;
    Queue(std::move(e));
}

void Input::InjectTouchCancel(int fingerId) {
    QueuedEvent e{QueuedEvent::Kind::TouchCancel};
    e.id = fingerId;
    Queue(std::move(e));
}

void Input::InjectTap(Vector2 position, int fingerId) {
    InjectTouch(fingerId, position, true);
    InjectTouch(fingerId, position, false);
}

void Input::InjectMouseMove(Vector2 position) {
    if (!Finite(position)) {
        Log::Warning("Input: mouse position is not a number; ignored");
        return;
    }
    QueuedEvent e{QueuedEvent::Kind::MouseMove};
    e.pos = position;
    Queue(std::move(e));
}

// The index is not checked here; ApplyMouseButton ignores one outside 0 to 6.
void Input::InjectMouseButton(int button, bool down) {
    QueuedEvent e{QueuedEvent::Kind::MouseButton};
    e.id = button;
    e.down = down;
    Queue(std::move(e));
}

void Input::InjectScroll(Vector2 delta) {
    // Deltas are summed over the frame, so one NaN would spoil the whole frame's scroll.
    if (!Finite(delta)) return;
    QueuedEvent e{QueuedEvent::Kind::Scroll};
    e.pos = delta;
    Queue(std::move(e));
}

void Input::InjectKey(KeyCode key, bool down) {
    if (KeyIndex(key) < 0) return;
    QueuedEvent e{QueuedEvent::Kind::Key};
    e.id = static_cast<int>(key);
    e.down = down;
    Queue(std::move(e));
}

void Input::InjectKeyPress(KeyCode key) {
    InjectKey(key, true);
    InjectKey(key, false);
}

void Input::InjectText(std::string_view utf8) {
    if (utf8.empty()) return;
    QueuedEvent e{QueuedEvent::Kind::Text};
    e.text = std::string(utf8);
    Queue(std::move(e));
}

void Input::InjectControllerConnected(const std::string& name, bool connected) {
    QueuedEvent e{QueuedEvent::Kind::Connect};
    e.text = name;
    e.down = connected;
    Queue(std::move(e));
}

void Input::InjectAxis(std::string_view name, float value) {
    if (!CheckName(name, true)) return;
    QueuedEvent e{QueuedEvent::Kind::Axis};
    e.text = std::string(name);
    // Infinity and NaN become 0, a stick at rest. The test comes first because std::clamp would
    // pass NaN through.
    e.value = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
    Queue(std::move(e));
}

void Input::InjectButton(std::string_view name, bool down) {
    if (!CheckName(name, false)) return;
    QueuedEvent e{QueuedEvent::Kind::Button};
    e.text = std::string(name);
    e.down = down;
    Queue(std::move(e));
}

void Input::InjectAcceleration(Vector3 value) {
    QueuedEvent e{QueuedEvent::Kind::Accel};
    e.a = value;
    Queue(std::move(e));
}

void Input::InjectGyro(Quaternion attitude, Vector3 rotationRate, Vector3 gravity, Vector3 userAcceleration) {
    QueuedEvent e{QueuedEvent::Kind::Gyro};
    e.q = attitude;
    e.a = rotationRate;
    e.b = gravity;
    e.c = userAcceleration;
    Queue(std::move(e));
}

// Ids only rise and the map is ordered by id, so sources are polled in the order they were added.
int Input::AddEventSource(std::function<void()> poll) {
    auto& s = S();
    int id = s.nextSource++;
    s.sources[id] = std::move(poll);
    return id;
}

// An unknown or already removed id is ignored.
void Input::RemoveEventSource(int id) { S().sources.erase(id); }

}  // namespace engine
