// The framework's per-frame input step, touch claims, the interface broadcasts with their
// prefix dispatch, list-button listeners and the game-controller queries.
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "framework/Menus.h"
#include "framework/Saver.h"

using namespace engine;

// Turns raw input into touches that game code can claim, and interface events into named messages
// and callbacks. CheckButtons rebuilds Touches on each call and claims those over controls, so
// Began, Moved, Stationary and Ended fail for them, while the copies in TouchesAll stay claimable.
// A button name passes through ButtonWasPressedBroadcast, which stores it in SelectedButton before
// the message goes out; ButtonWasPressed and the short forms of Begins and Trim read that field.
// The controller queries depend on CheckController running, as it sets IsController and re-arms
// the triggers.
void Menus::CheckButtons() {
    // 1. The Back key quits at once; the store is written first so nothing is lost.
    if (Input::GetKeyDown(KeyCode::Escape)) {
        if (IsPublishingProject && PublishingCaptureBackButton) {
            gameObject()->SendMessage("PublishingBackButton", {}, false);
        } else {
            Saver::Save();
            Application::Quit();
        }
    }

    // 2. This frame's touches.
    Touches.clear();
    for (const Touch& t : Input::touches()) {
        CustomTouch c;
        c.fingerId = t.fingerId;
        c.position = t.position;
        c.phase = static_cast<int>(t.phase);
        c.delta = t.deltaPosition;
        c.time = t.deltaTime;
        Touches.push_back(c);
    }

    // 3. Copies that can always be claimed, then consumption of touches over controls.
    TouchesAll = Touches;
    for (auto& c : TouchesAll) c.TouchesAllMember = true;
    std::vector<TouchObject> thisFrame;
    thisFrame.reserve(Touches.size());
    // The pointer tests are collected before the claiming loop because a claim overwrites fingerId
    // with -1, which would lose the id that the next frame has to match.
    for (auto& c : Touches) {
        int pointer = c.fingerId == Input::kMouseFingerId ? -1 : c.fingerId;
        thisFrame.push_back({pointer, EventSystem::IsPointerOverGameObject(pointer)});
    }
    for (size_t i = 0; i < Touches.size(); ++i) {
        CustomTouch& c = Touches[i];
        const TouchObject& now = thisFrame[i];
        // For an ended touch, the previous frame's result for the same id decides. If touch 0 was
        // over a button in frame 1 and ends in frame 2, it is claimed whatever the pointer test
        // says now. An ended touch without an entry from the last frame stays unclaimed.
        if (c.phase == 3 && HasLastFrame) {
            for (auto& before : ActiveButtonsLastFrame)
                if (before.TouchID == now.TouchID) {
                    if (before.IsOverObject) RemoveTouch(c);
                    break;
                }
        } else if (now.IsOverObject) {
            RemoveTouch(c);
        }
    }
    ActiveButtonsLastFrame = std::move(thisFrame);
    HasLastFrame = true;
}

// Claims a touch once: the first caller gets true, later ones false because fingerId is then -1.
// The lookup by id lets a caller that holds a copy mark the shared entry too.
bool Menus::RemoveTouch(CustomTouch& touch) {
    if (touch.TouchesAllMember) return true;
    if (touch.fingerId < 0) return false;
    for (auto& c : Touches)
        if (c.fingerId == touch.fingerId) {
            c.fingerId = -1;
            touch.fingerId = -1;
            return true;
        }
    return false;
}

// The phase is tested first in these four, so asking for the wrong phase does not use up the
// touch.
bool Menus::Began(CustomTouch& touch) { return touch.phase == 0 && RemoveTouch(touch); }
bool Menus::Moved(CustomTouch& touch) { return touch.phase == 1 && RemoveTouch(touch); }
bool Menus::Stationary(CustomTouch& touch) { return touch.phase == 2 && RemoveTouch(touch); }
bool Menus::Ended(CustomTouch& touch) { return touch.phase == 3 && RemoveTouch(touch); }

void Menus::ButtonWasPressedBroadcast(const std::string& name) {
    SelectedButton = name;
    if (TapSound && !MuteSounds && EffectsSource) {
        EffectsSource->Stop();
        EffectsSource->clip = TapSound;
        EffectsSource->volume = TapVolume;
        EffectsSource->Play();
    }
    // With a tutorial filter set, any other button stops here, after its sound has started and
    // SelectedButton has changed. The matching press advances TutorialState before the message
    // goes out.
    if (IsTutorial && !TutorialAllow.empty()) {
        if (name != TutorialAllow) return;
        TutorialState++;
    }
    gameObject()->SendMessage("ButtonWasPressed", name, false);
}

void Menus::InputFieldChangedBroadcast(const std::string& name) {
    gameObject()->SendMessage("InputFieldChanged", name, false);
}

void Menus::SliderChangedBroadcast(const std::string& name, float value) {
    // The message carries the name alone, so the value is stored first for the receiver to read.
    SliderChangedValue = value;
    gameObject()->SendMessage("SliderChanged", name, false);
}

// Dispatches by prefix, and the first match wins. The one-argument Begins tests SelectedButton,
// not name, so that field must already hold this press.
void Menus::ButtonWasPressed(const std::string& name) {
    if (name == "Popup" || Begins("Popup")) return PopupWasPressed();
    // The custom on-screen keyboard is never made, so its keys never reach a handler.
    if (Begins("MORE")) {
        if (MoreWasPressedHook) MoreWasPressedHook(*this, name);
        return;
    }
    if (Begins("Leaderboards")) {
        if (LeaderboardsWasPressedHook) LeaderboardsWasPressedHook(*this, name);
        return;
    }
    if (Begins("Login")) return LoginWasPressed();
    if (Begins("Friend")) {
        if (FriendsWasPressedHook) FriendsWasPressedHook(*this, name);
        return;
    }
    if (Begins("GameOver")) return RematchWasPressed(name);
}

bool Menus::Begins(const std::string& name) { return Begins(name, SelectedButton); }

bool Menus::Begins(const std::string& name, const std::string& beginningString) {
    // The tested string must be strictly longer than the prefix: "Login2" begins with "Login", but
    // "Login" does not. "Popup" therefore needs its own equality test in ButtonWasPressed.
    return beginningString.size() > name.size() && beginningString.compare(0, name.size(), name) == 0;
}

int Menus::Trim() { return Trim(SelectedButton); }

// Reads at most two digits from the end of a name: "Level12" gives 12, "Level7" gives 7 because
// "l7" does not parse, and "Level123" gives 23. Without a final digit the result is -1.
int Menus::Trim(const std::string& name) {
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name.back()))) return -1;
    if (name.size() >= 2) {
        int32_t two = 0;
        if (text::TryParseInt(std::string_view(name).substr(name.size() - 2), two)) return two;
    }
    return name.back() - '0';
}

void Menus::AddButtonListener(Button* butt, std::function<void(int)> func, int i) {
    if (!butt || !func) return;
    butt->onClick.AddListener([func, i] { func(i); });
}

namespace {
// A further pointer-event component with one entry that calls func(i).
class PointerIndexTrigger : public Behaviour, public IPointerDownHandler, public IPointerEnterHandler {
public:
    // The two functions that add this component set one callback each, so the handlers test before
    // calling; an empty std::function throws when called.
    std::function<void(int)> onDown;
    std::function<void(int)> onEnter;
    int index = 0;
    void OnPointerDown(PointerEventData&) override {
        if (onDown) onDown(index);
    }
    void OnPointerEnter(PointerEventData&) override {
        if (onEnter) onEnter(index);
    }
};
}  // namespace

void Menus::AddOnPointerDownListener(GameObject* obj, std::function<void(int)> func, int i) {
    if (!obj) return;
    auto* t = obj->AddComponent<PointerIndexTrigger>();
    t->onDown = std::move(func);
    t->index = i;
}

void Menus::AddOnPointerEnterListener(GameObject* obj, std::function<void(int)> func, int i) {
    if (!obj) return;
    auto* t = obj->AddComponent<PointerIndexTrigger>();
    t->onEnter = std::move(func);
    t->index = i;
}

namespace {
const char* InputName(Menus::Xbox choice) {
    switch (choice) {
        case Menus::Xbox::StickLeftX: return "X Axis";
        case Menus::Xbox::StickLeftY: return "Y Axis";
        case Menus::Xbox::StickRightX: return "4th Axis";
        case Menus::Xbox::StickRightY: return "5th Axis";
        case Menus::Xbox::TriggerRight: return "10th Axis";
        case Menus::Xbox::TriggerLeft: return "9th Axis";
        case Menus::Xbox::A: return "Button 0";
        case Menus::Xbox::B: return "Button 1";
    }
    return "X Axis";
}
}  // namespace

// Polls once per frame and ends when no joystick is listed, so it must be started again to notice
// one connected later.
Routine Menus::CheckController() {
    while (true) {
        if (Input::GetJoystickNames().empty()) {
            IsController = false;
            co_return;
        }
        IsController = true;
        // Re-arming below 0.1 while ControllerButton fires above 0.4 keeps a wavering trigger from
        // firing twice: readings of 0.5, 0.3, 0.5 give Began, Up, Down.
        if (Input::GetAxis("9th Axis") < 0.1f) TriggerLeftReleased = true;
        if (Input::GetAxis("10th Axis") < 0.1f) TriggerRightReleased = true;
        co_await NextFrame();
    }
}

float Menus::ControllerAxis(Xbox choice) const {
    if (!IsController) return 0;
    return Input::GetAxis(InputName(choice));
}

Menus::Controller Menus::ControllerButton(Xbox choice) {
    if (!IsController) return Controller::Up;
    if (choice == Xbox::A || choice == Xbox::B) {
        const char* name = InputName(choice);
        if (Input::GetButtonUp(name)) return Controller::Ended;
        if (Input::GetButton(name)) return Input::GetButtonDown(name) ? Controller::Began : Controller::Down;
        return Controller::Up;
    }
    if (choice == Xbox::TriggerRight || choice == Xbox::TriggerLeft) {
        bool& released = choice == Xbox::TriggerRight ? TriggerRightReleased : TriggerLeftReleased;
        if (Input::GetAxis(InputName(choice)) > 0.4f) {
            // The first query uses up the flag, so a second one in the same frame gets Down, not
            // Began.
            if (released) {
                released = false;
                return Controller::Began;
            }
            return Controller::Down;
        }
        return Controller::Up;
    }
    return Controller::Up;
}
