/*
 * Feeds injected and SDL events into the input layer and checks what game code reads back. Most
 * tests follow one pattern: inject events, run a frame to apply them, then read touches, keys,
 * axes or text. State such as pressed keys and fingers carries from frame to frame, so the order
 * of the injections and frames within a test matters. Expected positions rest on a screen of 1280
 * by 720 pixels with its origin at the bottom left.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/input/Input.h"
#include "engine/input/TouchScreenKeyboard.h"

using namespace engine;

namespace {
// The touch of a finger in this frame, or null.
const Touch* Find(int fingerId) {
    // Callers look the touch up again after each frame, since a pointer from an earlier frame may
    // no longer be valid.
    for (const Touch& t : Input::touches())
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}
}  // namespace

using InputTest = UiTest;

TEST_F(InputTest, TouchPhasesDeltasAndTimesFollowTheInjectedFingerFrameByFrame) {
    // One row is one frame: what is injected before it and how the touch must look after it.
    struct Step {
        const char* what;
        bool inject;
        Vector2 pos;
        bool down;
        TouchPhase phase;
        Vector2 delta;
        float deltaTime;
    };
    // The time counts from the last change, not the last frame: after the move it reads 0.1, then
    // 0.2, and the lift reports 0.3. The lift also carries its own movement, 140 - 130 = 10.
    const Step steps[] = {
        {"press", true, {100, 200}, true, TouchPhase::Began, {0, 0}, 0},
        {"move", true, {130, 180}, true, TouchPhase::Moved, {30, -20}, 0.1f},
        {"rest", false, {}, false, TouchPhase::Stationary, {0, 0}, 0.1f},
        {"rest on", false, {}, false, TouchPhase::Stationary, {0, 0}, 0.2f},
        {"lift elsewhere", true, {140, 180}, false, TouchPhase::Ended, {10, 0}, 0.3f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.inject) Input::InjectTouch(3, s.pos, s.down);
        Frames(1, 0.1f);
        ASSERT_EQ(Input::touchCount(), 1);
        Touch t = Input::GetTouch(0);
        EXPECT_EQ(t.fingerId, 3);
        EXPECT_EQ(t.phase, s.phase);
        EXPECT_EQ(t.deltaPosition, s.delta);
        EXPECT_NEAR(t.deltaTime, s.deltaTime, 1e-4);
    }
    // An ended touch stays listed for the frame that reports its end and is gone in the next.
    Frames(1, 0.1f);
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, APressAndReleaseInOneFrameStillShowBothPhasesInOrder) {
    // The tap queues a press and a release together. The release must wait a frame, or the game
    // would miss Began.
    Input::InjectTap({50, 60}, 0);
    Input::InjectTouch(1, {500, 500}, true);  // another finger is not held back
    Frame();
    ASSERT_NE(Find(0), nullptr);
    EXPECT_EQ(Find(0)->phase, TouchPhase::Began);
    ASSERT_NE(Find(1), nullptr);
    EXPECT_EQ(Find(1)->phase, TouchPhase::Began);
    Frame();
    ASSERT_NE(Find(0), nullptr);
    EXPECT_EQ(Find(0)->phase, TouchPhase::Ended);
    EXPECT_EQ(Find(1)->phase, TouchPhase::Stationary);
    Frame();
    EXPECT_EQ(Find(0), nullptr);
    // A second tap soon after at the same place counts as a double tap.
    Input::InjectTap({52, 61}, 0);
    Frame();
    ASSERT_NE(Find(0), nullptr);
    // The second tap lands 2 and 1 pixels from the first, so being near is enough to raise the
    // count.
    EXPECT_EQ(Find(0)->tapCount, 2);
}

TEST_F(InputTest, TouchListKeepsThePlatformOrderAndCancelledTouchesEnd) {
    Input::InjectTouch(7, {10, 10}, true);
    Input::InjectTouch(2, {20, 20}, true);
    Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    // Touches are listed in the order they were pressed, 7 before 2, not sorted by finger id.
    EXPECT_EQ(Input::GetTouch(0).fingerId, 7);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 2);
    Input::InjectTouchCancel(7);
    Frame();
    // A cancelled touch is reported for one frame, like an ended one, before it leaves the list.
    EXPECT_EQ(Find(7)->phase, TouchPhase::Canceled);
    Frame();
    EXPECT_EQ(Input::touchCount(), 1);
    LogCapture cap;
    // A bad index yields a touch with finger id -1 and a logged error, so the caller still gets a
    // value it can test.
    Touch none = Input::GetTouch(5);
    EXPECT_EQ(none.fingerId, -1);
    EXPECT_TRUE(cap.Contains(LogType::Error, "out of range"));
}

TEST_F(InputTest, LeftMouseButtonIsFinger999AndTheModifierAddsAMirroredSecondFinger) {
    Input::InjectMouseMove({300, 200});
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);  // hovering is no touch
    EXPECT_EQ(Input::mousePosition(), Vector3(300, 200, 0));
    Input::InjectMouseButton(0, true);
    Frame();
    ASSERT_NE(Find(Input::kMouseFingerId), nullptr);
    EXPECT_EQ(Find(Input::kMouseFingerId)->phase, TouchPhase::Began);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    // The left button can also be read as a key.
    EXPECT_TRUE(Input::GetKey(KeyCode::Mouse0));
    // The move and the release fall in one frame, so the ended touch must already have the new
    // position.
    Input::InjectMouseMove({320, 200});
    Input::InjectMouseButton(0, false);
    Frame();
    EXPECT_EQ(Find(Input::kMouseFingerId)->phase, TouchPhase::Ended);
    EXPECT_EQ(Find(Input::kMouseFingerId)->position, Vector2(320, 200));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));

    // Pinch: with the modifier held, a second finger mirrored about the screen centre.
    Input::InjectKey(Input::pinchModifier, true);
    // The pointer still rests at (320, 200), so the mirrored finger starts at (960, 520).
    Input::InjectMouseButton(0, true);
    Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    ASSERT_NE(Find(Input::kPinchFingerId), nullptr);
    EXPECT_EQ(Find(Input::kPinchFingerId)->position, Vector2(1280 - 320, 720 - 200));
    Input::InjectMouseMove({340, 220});
    Frame();
    EXPECT_EQ(Find(Input::kPinchFingerId)->position, Vector2(1280 - 340, 720 - 220));
    EXPECT_EQ(Find(Input::kPinchFingerId)->phase, TouchPhase::Moved);
    // Letting go of the modifier ends the mirrored finger alone; the mouse button is still down,
    // so its finger stays and rests.
    Input::InjectKey(Input::pinchModifier, false);
    Frame();
    EXPECT_EQ(Find(Input::kPinchFingerId)->phase, TouchPhase::Ended);
    EXPECT_EQ(Find(Input::kMouseFingerId)->phase, TouchPhase::Stationary);
}

TEST_F(InputTest, KeysChangeOncePerFrameAndTypingKeepsItsOrder) {
    // Press and release are queued together but spread over two frames, so that both GetKeyDown
    // and GetKeyUp are seen.
    Input::InjectKeyPress(KeyCode::Escape);
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
    Frame();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
    Frame();
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));

    // Backspace and Return enter the typed string as control characters at their place among the
    // letters, so a reader can replay the edits in order.
    Input::InjectText("ab");
    Input::InjectKey(KeyCode::Backspace, true);
    Input::InjectText("c");
    Input::InjectKey(KeyCode::Return, true);
    Frame();
    EXPECT_EQ(Input::inputString(), "ab\bc\n");
    Frame();
    EXPECT_EQ(Input::inputString(), "");
    // The typed string lasts one frame, but the key was not released and so is still held.
    EXPECT_TRUE(Input::GetKey(KeyCode::Backspace));
}

TEST_F(InputTest, ControllerAxesAndButtonsByNameAndAbsentControllerReadsZero) {
    EXPECT_TRUE(Input::GetJoystickNames().empty());
    EXPECT_EQ(Input::GetAxis("X Axis"), 0);
    Input::InjectControllerConnected("Pad", true);
    Input::InjectAxis("X Axis", 0.5f);
    // Axis values are held to 1 at most, so 3 reads as 1.
    Input::InjectAxis("10th Axis", 3.0f);  // out of range: clamped
    Input::InjectButton("Button 0", true);
    Frame();
    EXPECT_EQ(Input::GetJoystickNames(), std::vector<std::string>{"Pad"});
    EXPECT_FLOAT_EQ(Input::GetAxis("X Axis"), 0.5f);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("10th Axis"), 1.0f);
    EXPECT_TRUE(Input::GetButtonDown("Button 0"));
    EXPECT_TRUE(Input::GetButton("Button 0"));
    Frame();
    EXPECT_FALSE(Input::GetButtonDown("Button 0"));
    EXPECT_TRUE(Input::GetButton("Button 0"));

    LogCapture cap;
    EXPECT_EQ(Input::GetAxis("Horizontal Stick"), 0);
    EXPECT_EQ(Input::GetAxis("Horizontal Stick"), 0);
    EXPECT_EQ(cap.Count(LogType::Error), 1);  // once per unknown name
    EXPECT_FALSE(Input::GetButton("Button 20"));

    // Disconnecting also releases what was held: the axis falls back to 0 and the button reports
    // an up, so nothing stays stuck down.
    Input::InjectControllerConnected("Pad", false);
    Frame();
    EXPECT_EQ(Input::GetAxis("X Axis"), 0);
    EXPECT_TRUE(Input::GetButtonUp("Button 0"));
}

TEST_F(InputTest, OnScreenKeyboardEditsWithTypingAndEscapeCancelsWithoutBeingTheBackKey) {
    // The last argument limits the text to 5 characters.
    auto k = TouchScreenKeyboard::Open("Bob", TouchScreenKeyboardType::Default, false, false, false, false, "", 5);
    EXPECT_TRUE(k->active());
    EXPECT_TRUE(TouchScreenKeyboard::visible());
    EXPECT_TRUE(Input::textInputWanted());
    Input::InjectText("by");
    Input::InjectKey(KeyCode::Backspace, true);
    Input::InjectText("\xD0\x96zz");  // Cyrillic Zhe, then two more past the limit
    Frame();
    // "Bob" plus "by" fills the limit, Backspace leaves "Bobb", the Cyrillic letter takes the
    // fifth place and "zz" is dropped. The limit counts characters, not bytes, as this text is six
    // bytes long.
    EXPECT_EQ(k->text(), "Bobb\xD0\x96");
    Input::InjectKey(KeyCode::Escape, true);
    Frame();
    EXPECT_TRUE(k->wasCanceled());
    EXPECT_FALSE(k->active());
    // The keyboard uses up the Escape key, so a game that treats it as "back" does not also react.
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_FALSE(Input::textInputWanted());

    auto second = TouchScreenKeyboard::Open("");
    auto third = TouchScreenKeyboard::Open("x");
    // Only one keyboard has the focus; opening the third takes it from the second, whose text then
    // stays untouched by the typing below.
    EXPECT_EQ(second->status(), TouchScreenKeyboard::Status::LostFocus);
    Input::InjectText("y");
    Input::InjectKey(KeyCode::Return, true);
    Frame();
    // Return finishes the input and adds no line break to the text.
    EXPECT_TRUE(third->done());
    EXPECT_EQ(third->text(), "xy");
    EXPECT_EQ(second->text(), "");
}

TEST_F(InputTest, DeviceWithoutSensorsReportsThemAbsent) {
    EXPECT_FALSE(Input::gyroSupported());
    EXPECT_FALSE(Input::gyro().enabled);
    EXPECT_EQ(Input::gyro().attitude, Quaternion::identity());
    EXPECT_FALSE(Input::accelerometerSupported());
    EXPECT_EQ(Input::acceleration(), Vector3::zero());
    // The first sample is what makes the accelerometer count as supported.
    Input::InjectAcceleration({0, -1, 0});
    Frame();
    EXPECT_TRUE(Input::accelerometerSupported());
    EXPECT_EQ(Input::acceleration(), Vector3(0, -1, 0));
}

TEST_F(InputTest, SdlEventsArriveWithBottomLeftPixelsAndOurKeyCodes) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_AC_BACK;
    Input::FeedSdlEvent(e);
    // SDL_Event is a union, so it is cleared before each reuse to keep fields of the last event
    // out of the next.
    e = {};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "h\xC3\xA9");
    Input::FeedSdlEvent(e);
    e = {};
    e.type = SDL_FINGERDOWN;
    // SDL finger ids can be large; this one is read back below as finger 0.
    e.tfinger.fingerId = 123456;
    // SDL gives finger positions as fractions from the top left: 0.25 * 1280 = 320 and (1 - 0.25)
    // * 720 = 540.
    e.tfinger.x = 0.25f;
    e.tfinger.y = 0.25f;
    Input::FeedSdlEvent(e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    // Mouse positions come in pixels from the top, so y 20 becomes 720 - 20 = 700.
    e.button.x = 10;
    e.button.y = 20;
    Input::FeedSdlEvent(e);
    Frame();
    // The Android back key is reported as Escape.
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_EQ(Input::inputString(), "h\xC3\xA9");
    ASSERT_NE(Find(0), nullptr);
    EXPECT_EQ(Find(0)->position, Vector2(320, 540));
    EXPECT_EQ(Input::mousePosition(), Vector3(10, 700, 0));
    EXPECT_NE(Find(Input::kMouseFingerId), nullptr);
    EXPECT_EQ(Input::KeyCodeFromSdl(SDLK_a), KeyCode::A);
    EXPECT_EQ(Input::KeyCodeFromSdl(SDLK_LEFT), KeyCode::LeftArrow);
    EXPECT_EQ(Input::KeyCodeFromSdl(SDLK_KP_ENTER), KeyCode::KeypadEnter);
}
