#pragma once
// Touches, keys, the mouse, game-controller axes and buttons, and device sensors.
//
// Everything here is the state of the current frame. Events from the platform (the desktop
// window layer, tests, scripted runs) are queued through the Inject calls or FeedSdlEvent and
// applied at the start of the next frame by the input pump, before any Update. A finger, a key
// or a button changes at most once per frame: a press and a release queued for the same frame
// show as Began/Down in one frame and Ended/Up in the next, so quick taps are never lost.
//
// Positions are in screen pixels with the origin at the bottom left. On desktop the left mouse
// button is a touch with finger id 999; holding `pinchModifier` while pressing adds a second
// finger (id 1000) mirrored about the screen centre, for pinch gestures.
//
// Controller inputs have names: "X Axis", "Y Axis" (left stick; down and right are positive),
// "4th Axis", "5th Axis" (right stick), "6th Axis", "7th Axis" (d-pad x, y; up is positive),
// "9th Axis" (left trigger, 0..1), "10th Axis" (right trigger, 0..1), and "Button 0" (A),
// "Button 1" (B), "Button 2" (X), "Button 3" (Y), "Button 4" / "Button 5" (left / right
// shoulder), "Button 6" (back), "Button 7" (start), "Button 8" / "Button 9" (stick presses).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/KeyCode.h"

union SDL_Event;

namespace engine {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
    int fingerId = -1;
    Vector2 position;
    Vector2 rawPosition;
    // Movement since the previous frame (zero in the frame it began).
    Vector2 deltaPosition;
    // Seconds between this frame and the touch's previous change (zero when it began).
    float deltaTime = 0;
    // 1 for a single tap, 2 for the second of a double tap, ...
    int tapCount = 0;
    TouchPhase phase = TouchPhase::Canceled;
};

// What a device without a gyroscope reports: disabled, identity attitude, zero rates.
struct Gyroscope {
    bool enabled = false;
    Quaternion attitude;
    Vector3 rotationRate;
    Vector3 rotationRateUnbiased;
    Vector3 gravity;
    Vector3 userAcceleration;
    float updateInterval = 1.0f / 60.0f;
};

class Input {
public:
    static constexpr int kMouseFingerId = 999;
    static constexpr int kPinchFingerId = 1000;

    // --- Touches ---------------------------------------------------------------------------
    static const std::vector<Touch>& touches();
    static int touchCount();
    // Out of range: logs an error and gives a touch with finger id -1 in phase Canceled.
    static Touch GetTouch(int index);

    // --- Keys ------------------------------------------------------------------------------
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool anyKey();
    static bool anyKeyDown();
    // Text typed in this frame, UTF-8, in typing order; a backspace reads as '\b' and return
    // as '\n', so editors can replay the frame's typing exactly.
    static const std::string& inputString();

    // --- Mouse (0 left, 1 right, 2 middle) --------------------------------------------------
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector3 mousePosition();
    static Vector2 mouseScrollDelta();
    // True once any mouse event has arrived (a phone never has one).
    static bool mousePresent();

    // --- Game controllers ---------------------------------------------------------------------
    // Names outside the axis/button families above log one error and read 0 / false.
    static float GetAxis(std::string_view name);
    static float GetAxisRaw(std::string_view name);
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    // Names of the connected controllers (empty when none).
    static std::vector<std::string> GetJoystickNames();

    // --- Sensors ------------------------------------------------------------------------------
    static bool accelerometerSupported();
    static Vector3 acceleration();
    static bool gyroSupported();
    static Gyroscope& gyro();

    // --- Settings -------------------------------------------------------------------------------
    static inline bool mouseAsTouch = true;
    static inline KeyCode pinchModifier = KeyCode::LeftAlt;
    // A second tap within this time and distance of the last one counts up tapCount.
    static inline float multiTapTime = 0.5f;
    static inline float multiTapDistance = 50.0f;

    // Whether something wants typed text (an on-screen keyboard or a focused text field); the
    // window layer starts and stops platform text input (the soft keyboard on a phone) by it.
    static bool textInputWanted();
    static void SetTextInputWanted(const void* owner, bool wanted);

    // --- Injection: queued, applied at the start of the next frame ---------------------------
    // A finger goes down (or moves, when already down) at `position`; `down` false lifts it there.
    static void InjectTouch(int fingerId, Vector2 position, bool down);
    static void InjectTouchCancel(int fingerId);
    // Down in the next frame, up in the frame after.
    static void InjectTap(Vector2 position, int fingerId = 0);
    static void InjectMouseMove(Vector2 position);
    static void InjectMouseButton(int button, bool down);
    static void InjectScroll(Vector2 delta);
    static void InjectKey(KeyCode key, bool down);
    // Down in the next frame, up in the frame after.
    static void InjectKeyPress(KeyCode key);
    static void InjectText(std::string_view utf8);
    static void InjectControllerConnected(const std::string& name, bool connected);
    static void InjectAxis(std::string_view name, float value);
    static void InjectButton(std::string_view name, bool down);
    static void InjectAcceleration(Vector3 value);
    static void InjectGyro(Quaternion attitude, Vector3 rotationRate, Vector3 gravity, Vector3 userAcceleration);

    // The desktop window layer hands every SDL event it does not handle itself to this:
    // mouse, wheel, keys, text input, fingers and game controllers (opened on arrival).
    static void FeedSdlEvent(const SDL_Event& event);
    static KeyCode KeyCodeFromSdl(int sdlKeycode);
    // Functions run by the input pump just before it applies the queue (SDL event polling),
    // so events polled there count for the same frame.
    static int AddEventSource(std::function<void()> poll);
    static void RemoveEventSource(int id);

    // The pump step: event sources, then the queue, then the frame's touches. Registered with
    // the frame loop automatically; public for tools that drive input without frames.
    static void Update();
    // Registers the pump with the frame loop once (done at start-up; harmless to repeat).
    static void Install();
    // Drops all state and queued events; event sources stay (tests).
    static void Reset();
};

}  // namespace engine
