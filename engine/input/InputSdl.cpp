// SDL events into the input queue: the desktop window layer's half of the injection path.
#include <SDL.h>

#include <map>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/Device.h"

namespace engine {
namespace {

struct SdlState {
    std::map<SDL_FingerID, int> fingers;  // SDL's finger ids -> small ids, as a phone numbers them
    // Open pads by instance id. Each entry owns its handle until the removal event closes it, and
    // keeps the name so that the disconnect reports the same text as the connect.
    std::map<SDL_JoystickID, std::pair<SDL_GameController*, std::string>> controllers;
};

// One instance for the process, made on first use and not destroyed at exit.
SdlState& SS() {
    static SdlState* s = new SdlState();
    return *s;
}

// Window coordinates (top-left origin, window points) -> screen pixels from the bottom left.
Vector2 ToScreen(Uint32 windowId, float x, float y) {
    // Stays 1 when the window is unknown or reports an empty size, which also avoids a division by
    // zero.
    float scaleX = 1, scaleY = 1;
    if (SDL_Window* w = SDL_GetWindowFromID(windowId)) {
        int ww = 0, wh = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(w, &ww, &wh);
        SDL_GL_GetDrawableSize(w, &dw, &dh);
        if (ww > 0 && wh > 0 && dw > 0 && dh > 0) {
            scaleX = static_cast<float>(dw) / ww;
            scaleY = static_cast<float>(dh) / wh;
        }
    }
    // On a high-density display an 800 x 600 window may have a 1600 x 1200 drawable, giving scale
    // 2. With a screen height of 1200, y = 100 from the top becomes 1200 - 200 = 1000 from the
    // bottom.
    return {x * scaleX, static_cast<float>(Device::ScreenHeight()) - y * scaleY};
}

// Only a finger-down event passes create. A motion or lift of a finger not in the map yields -1,
// and the caller drops it.
int FingerId(SDL_FingerID sdlId, bool create) {
    auto& f = SS().fingers;
    if (auto it = f.find(sdlId); it != f.end()) return it->second;
    if (!create) return -1;
    // The lowest free number, like a phone's finger ids.
    int id = 0;
    // The map is ordered by SDL id, not by number, so the scan restarts after each bump. With 1
    // and 0 stored in that order, id goes 0, 1, 2, and the third pass finds 2 free.
    for (bool taken = true; taken; ) {
        taken = false;
        for (auto& [k, v] : f)
            if (v == id) {
                taken = true;
                ++id;
                break;
            }
    }
    f[sdlId] = id;
    return id;
}

// The names must pass Input's own name check, or InjectAxis drops the value. nullptr marks an axis
// without a name, which FeedSdlEvent skips.
const char* AxisName(Uint8 axis) {
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: return "X Axis";
        case SDL_CONTROLLER_AXIS_LEFTY: return "Y Axis";
        case SDL_CONTROLLER_AXIS_RIGHTX: return "4th Axis";
        case SDL_CONTROLLER_AXIS_RIGHTY: return "5th Axis";
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return "9th Axis";
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return "10th Axis";
        default: return nullptr;
    }
}

// nullptr covers the d-pad directions and other unnamed buttons; FeedSdlEvent answers it by
// re-reading the d-pad.
const char* ButtonName(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return "Button 0";
        case SDL_CONTROLLER_BUTTON_B: return "Button 1";
        case SDL_CONTROLLER_BUTTON_X: return "Button 2";
        case SDL_CONTROLLER_BUTTON_Y: return "Button 3";
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "Button 4";
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "Button 5";
        case SDL_CONTROLLER_BUTTON_BACK: return "Button 6";
        case SDL_CONTROLLER_BUTTON_START: return "Button 7";
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return "Button 8";
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return "Button 9";
        default: return nullptr;
    }
}

// The d-pad reads as two axes.
void DpadAxis(SDL_GameController* pad) {
    if (!pad) return;
    // Reads the pad's current state instead of the event, so opposite directions held together
    // cancel to 0, and letting go of one leaves the other in effect.
    auto held = [pad](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) ? 1.0f : 0.0f; };
    Input::InjectAxis("6th Axis", held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) - held(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
    Input::InjectAxis("7th Axis", held(SDL_CONTROLLER_BUTTON_DPAD_UP) - held(SDL_CONTROLLER_BUTTON_DPAD_DOWN));
}

// SDL counts left, middle, right, while Input wants left, right, middle, so the numbers cannot
// simply be shifted by one. -1 means the button is ignored.
int MouseButtonIndex(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return -1;
    }
}
}  // namespace

// Gives KeyCode::None for keys without a counterpart, which FeedSdlEvent then drops. Codes 65 to
// 90 are left out of the direct range because SDL names letter keys by their lower-case character:
// the A key arrives as 97.
KeyCode Input::KeyCodeFromSdl(int sym) {
    // Printable keys share their ASCII values.
    if ((sym >= 8 && sym <= 13) || sym == 19 || sym == 27 || (sym >= 32 && sym <= 64) || (sym >= 91 && sym <= 122) ||
        sym == 127) {
        // 10 and 11 fall inside the 8 to 13 range but are not taken as keys; Return arrives as 13.
        if (sym == 10 || sym == 11) return KeyCode::None;
        return static_cast<KeyCode>(sym);
    }
    // Keys without a character carry SDL's scancode bit, which makes their values far too large to
    // cast, so they are mapped one by one.
    switch (sym) {
        case SDLK_KP_0: return KeyCode::Keypad0;
        case SDLK_KP_1: return KeyCode::Keypad1;
        case SDLK_KP_2: return KeyCode::Keypad2;
        case SDLK_KP_3: return KeyCode::Keypad3;
        case SDLK_KP_4: return KeyCode::Keypad4;
        case SDLK_KP_5: return KeyCode::Keypad5;
        case SDLK_KP_6: return KeyCode::Keypad6;
        case SDLK_KP_7: return KeyCode::Keypad7;
        case SDLK_KP_8: return KeyCode::Keypad8;
        case SDLK_KP_9: return KeyCode::Keypad9;
        case SDLK_KP_PERIOD: return KeyCode::KeypadPeriod;
        case SDLK_KP_DIVIDE: return KeyCode::KeypadDivide;
        case SDLK_KP_MULTIPLY: return KeyCode::KeypadMultiply;
        case SDLK_KP_MINUS: return KeyCode::KeypadMinus;
        case SDLK_KP_PLUS: return KeyCode::KeypadPlus;
        case SDLK_KP_ENTER: return KeyCode::KeypadEnter;
        case SDLK_KP_EQUALS: return KeyCode::KeypadEquals;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_INSERT: return KeyCode::Insert;
        case SDLK_HOME: return KeyCode::Home;
        case SDLK_END: return KeyCode::End;
        case SDLK_PAGEUP: return KeyCode::PageUp;
        case SDLK_PAGEDOWN: return KeyCode::PageDown;
        case SDLK_F1: return KeyCode::F1;
        case SDLK_F2: return KeyCode::F2;
        case SDLK_F3: return KeyCode::F3;
        case SDLK_F4: return KeyCode::F4;
        case SDLK_F5: return KeyCode::F5;
        case SDLK_F6: return KeyCode::F6;
        case SDLK_F7: return KeyCode::F7;
        case SDLK_F8: return KeyCode::F8;
        case SDLK_F9: return KeyCode::F9;
        case SDLK_F10: return KeyCode::F10;
        case SDLK_F11: return KeyCode::F11;
        case SDLK_F12: return KeyCode::F12;
        case SDLK_NUMLOCKCLEAR: return KeyCode::Numlock;
        case SDLK_CAPSLOCK: return KeyCode::CapsLock;
        case SDLK_SCROLLLOCK: return KeyCode::ScrollLock;
        case SDLK_RSHIFT: return KeyCode::RightShift;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_RCTRL: return KeyCode::RightControl;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        case SDLK_RALT: return KeyCode::RightAlt;
        case SDLK_LALT: return KeyCode::LeftAlt;
        case SDLK_RGUI: return KeyCode::RightCommand;
        case SDLK_LGUI: return KeyCode::LeftCommand;
        case SDLK_MENU:
        case SDLK_APPLICATION: return KeyCode::Menu;
        // A phone's Back button arrives as AC_BACK: it is the Escape key.
        case SDLK_AC_BACK: return KeyCode::Escape;
        default: return KeyCode::None;
    }
}

// Translates one event into Inject calls and changes no frame state itself; the result shows once
// the pump applies the queue. Event types not listed are ignored.
void Input::FeedSdlEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;  // made from a finger: the finger counts
            InjectMouseMove(ToScreen(e.motion.windowID, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return;
            int b = MouseButtonIndex(e.button.button);
            if (b < 0) return;
            // The move must come before the button, because a press starts its touch at the last
            // known mouse position. Both share the mouse channel, so the order holds even when
            // they are deferred.
            InjectMouseMove(ToScreen(e.button.windowID, static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            InjectMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
            return;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
            // With flipped scrolling SDL reports the deltas with the opposite sign; multiplying by
            // -1 gives both modes the same direction.
            float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            InjectScroll({sign * e.wheel.preciseX, sign * e.wheel.preciseY});
            return;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            KeyCode k = KeyCodeFromSdl(e.key.keysym.sym);
            if (k == KeyCode::None) return;
            // Auto-repeat must not reach InjectKey; only Backspace goes on, as text, because a key
            // that is already held adds no further character there.
            if (e.key.repeat) {
                // Held Backspace keeps deleting in text fields; other repeats are not new presses.
                if (k == KeyCode::Backspace && e.type == SDL_KEYDOWN) InjectText("\b");
                return;
            }
            InjectKey(k, e.type == SDL_KEYDOWN);
            return;
        }
        // Characters come from this event, which has the keyboard layout applied. Key events add
        // only backspace and return to the typed text, so letters are not entered twice.
        case SDL_TEXTINPUT: InjectText(e.text.text); return;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            bool down = e.type != SDL_FINGERUP;
            int id = FingerId(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            if (id < 0) return;
            // SDL gives finger positions as fractions from the top left. On a 1080 x 1920 screen
            // (0.25, 0.25) becomes (270, 1440) from the bottom left.
            Vector2 pos{e.tfinger.x * Device::ScreenWidth(), (1.0f - e.tfinger.y) * Device::ScreenHeight()};
            InjectTouch(id, pos, down);
            // Frees the number at once. If a new finger takes it in the same frame, its press
            // queues behind this release on the same channel, so the two touches stay separate.
            if (!down) SS().fingers.erase(e.tfinger.fingerId);
            return;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            // For an added device, which is a device index; the removal event carries the instance
            // id instead. That is why the map is keyed by the instance id read from the opened
            // pad.
            SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);
            if (!pad) {
                Log::Warning(std::string("Input: cannot open game controller: ") + SDL_GetError());
                return;
            }
            SDL_JoystickID jid = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
            if (SS().controllers.count(jid)) {
                // Opening a pad that is already open only raises SDL's reference count, so this
                // close balances it and the stored handle stays usable.
                SDL_GameControllerClose(pad);  // already known (added twice at start-up)
                return;
            }
            const char* n = SDL_GameControllerName(pad);
            // SDL may have no name for a pad, and a std::string must not be built from null.
            std::string name = n ? n : "Controller";
            SS().controllers[jid] = {pad, name};
            InjectControllerConnected(name, true);
            return;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = SS().controllers.find(e.cdevice.which);
            if (it == SS().controllers.end()) return;
            // Copied first, since the erase below destroys the stored string.
            std::string name = it->second.second;
            SDL_GameControllerClose(it->second.first);
            SS().controllers.erase(it);
            InjectControllerConnected(name, false);
            return;
        }
        case SDL_CONTROLLERAXISMOTION:
            // The raw range is -32768 to 32767, so a full negative push gives about -1.00003,
            // which InjectAxis clamps to -1. The pad's id is not passed on, so all pads drive the
            // same named axes.
            if (const char* name = AxisName(e.caxis.axis)) InjectAxis(name, e.caxis.value / 32767.0f);
            return;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (const char* name = ButtonName(e.cbutton.button)) {
                InjectButton(name, e.type == SDL_CONTROLLERBUTTONDOWN);
            } else {
                // A press from a pad that is not in the map passes null, which DpadAxis ignores.
                auto it = SS().controllers.find(e.cbutton.which);
                DpadAxis(it != SS().controllers.end() ? it->second.first : nullptr);
            }
            return;
        default: return;
    }
}

}  // namespace engine
