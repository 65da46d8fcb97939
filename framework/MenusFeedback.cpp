// The one popup, the loading screen, whole-screen fades and interface audio.
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/platform/Application.h"
#include "engine/platform/Device.h"
#include "engine/render/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"

using namespace engine;

namespace {
// Drives the shared popup, the loading screen, the full-screen fade overlay and the audio
// settings. The Initialize methods look up or create the parts once; later calls reuse them and
// skip or log what is missing. Timed effects run as coroutines started by name, so that a new
// popup, loading screen or fade can stop the one before it. The short popup and fade forms only
// fill in defaults and pass on to one full form, where the work happens. The mute choices are kept
// both in fields and in Saver.
template <class T>
T* Part(GameObject* under, const char* path) {
    if (!under) return nullptr;
    Transform* t = under->transform()->Find(path);
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
}

// Starts the animation by handing the animator the controller it already has. Without an animator
// or controller nothing happens, so popups work unanimated.
void PlayAnimation(Animator* a) {
    if (a && a->runtimeAnimatorController()) a->SetController(a->runtimeAnimatorController());
}

// Switches the component's whole game object, not just the component. Null is accepted because the
// popup's parts are optional.
void Show(Component* c, bool show) {
    if (c) c->gameObject()->SetActive(show);
}
}  // namespace

// ---- Popup

void Menus::InitializePopup() {
    // Only direct children of the root are considered, and the first one named "Popup" is taken.
    // While PopupMenu stays empty, both full Popup forms log the text and return.
    GameObject* popup = nullptr;
    if (NewUI)
        for (Transform* child : NewUI->transform()->children())
            if (child->gameObject()->name == "Popup") {
                popup = child->gameObject();
                break;
            }
    if (!popup) {
        Log::Error("Missing \"Popup\" under the interface root: popups can't be shown");
        return;
    }
    PopupMenu = popup;
    // The exit button sits on the popup object itself, while the two answer buttons are separate
    // objects below it.
    PopupExitButton = popup->GetComponent<Button>();
    PopupAnimation = popup->GetComponent<Animator>();
    PopupButton1 = Part<Button>(popup, "PopupButtons/PopupTwo1");
    PopupButton2 = Part<Button>(popup, "PopupButtons/PopupTwo2");
    PopupButton1Text = Part<engine::Text>(popup, "PopupButtons/PopupTwo1/PopupButton1Text");
    PopupButton2Text = Part<engine::Text>(popup, "PopupButtons/PopupTwo2/PopupButton2Text");
    // The icon is a child of the first answer button, so hiding that button hides the icon as
    // well.
    PopupButtonIcon = Part<Image>(popup, "PopupButtons/PopupTwo1/PopupButtonIcon");
    PopupUIText = Part<engine::Text>(popup, "PopupImage/PopupText");
    PopupUIHeadText = Part<engine::Text>(popup, "PopupImage/PopupHeadText");
    // Missing parts are reported but do not stop the set-up; the code that uses them tests each
    // one for null.
    if (!PopupExitButton || !PopupButton1 || !PopupButton2 || !PopupUIText)
        Log::Error("The popup lacks some of its parts (its button, \"PopupButtons/PopupTwo1\", "
                   "\"PopupButtons/PopupTwo2\" or \"PopupImage/PopupText\")");
}

namespace {
// Without a head label the head is put in front of the body: "Offline" and "Try again" become
// "Offline. Try again". With a head label an empty head is written too, which clears the one from
// the previous popup.
void SetTexts(engine::Text* head, engine::Text* body, const std::string& theHead, const std::string& theText) {
    if (head) {
        head->text = theHead;
        if (body) body->text = theText;
    } else if (body) {
        body->text = theHead.empty() ? theText : theHead + ". " + theText;
    }
}
}  // namespace

// The one-button form that the short forms below end in. The popup is reused, so each show has to
// undo what the last one left: icon, locks, listeners and answer buttons.
void Menus::Popup(const std::string& TheHead, const std::string& TheText, Callback cb, float Delay) {
    if (!PopupMenu) {
        Log::Error("Popup: no popup in the interface; text was: " + TheText);
        return;
    }
    Show(PopupButtonIcon.get(), false);
    // A two-button popup shown before may have locked its answers: this one starts unlocked.
    StopCoroutine("PopupExitDelayMulti");
    if (PopupButton1) PopupButton1->SetInteractable(true);
    if (PopupButton2) PopupButton2->SetInteractable(true);
    if (PopupExitButton) {
        // Without this the callbacks of earlier popups would run again on the next tap.
        PopupExitButton->onClick.RemoveAllListeners();
        // The popup always closes on a tap, with or without a callback.
        Ref<GameObject> menu = PopupMenu;
        PopupExitButton->onClick.AddListener([menu, cb] {
            // Closes before calling back: if cb opens another popup, hiding afterwards would take
            // that one away.
            if (menu) menu->SetActive(false);
            if (cb) cb();
        });
    }
    PlayAnimation(PopupAnimation.get());
    PopupMenu->SetActive(true);
    Show(PopupButton1.get(), false);
    Show(PopupButton2.get(), false);
    // A countdown left from the previous popup would unlock this one too early.
    StopCoroutine("PopupExitDelaySingle");
    // Started even for a delay of 0, because this routine is also what unlocks the exit button
    // again after a two-button popup has locked it.
    StartCoroutine("PopupExitDelaySingle", Application::isDevelopmentBuild ? 0.0f : Delay);
    SetTexts(PopupUIHeadText.get(), PopupUIText.get(), TheHead, TheText);
}

// These short forms supply an empty head, an empty callback or a delay of 0 and end in the form
// above.
void Menus::Popup(const std::string& TheText) { Popup(std::string(), TheText, Callback{}, 0.0f); }
void Menus::Popup(const std::string& TheText, Callback cb) { Popup(std::string(), TheText, std::move(cb), 0.0f); }
void Menus::Popup(const std::string& TheHead, const std::string& TheText) { Popup(TheHead, TheText, Callback{}, 0.0f); }
void Menus::Popup(const std::string& TheText, float Delay) { Popup(std::string(), TheText, Callback{}, Delay); }
void Menus::Popup(const std::string& TheText, Callback cb, float Delay) {
    Popup(std::string(), TheText, std::move(cb), Delay);
}
void Menus::Popup(const std::string& TheHead, const std::string& TheText, float Delay) {
    Popup(TheHead, TheText, Callback{}, Delay);
}

// The two-button form. The first button answers true and the second false, and cb gets exactly
// that value. The popup cannot be dismissed without an answer, because the exit button is locked
// while it shows.
void Menus::Popup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
                  const std::string& Button1, std::shared_ptr<Sprite> Img, AnswerCallback cb, float Delay) {
    if (!PopupMenu) {
        Log::Error("Popup: no popup in the interface; text was: " + TheText);
        return;
    }
    if (PopupButtonIcon) {
        // Without an image the old sprite stays assigned, but its object is hidden by the next
        // line.
        if (Img) PopupButtonIcon->sprite = Img;
        Show(PopupButtonIcon.get(), static_cast<bool>(Img));
    }
    Ref<GameObject> menu = PopupMenu;
    auto wire = [&](Button* button, bool answer) {
        if (!button) return;
        // This also drops the listener that the start-up walk added, which is why the new one has
        // to broadcast the press itself.
        button->onClick.RemoveAllListeners();
        Ref<GameObject> self(button->gameObject());
        button->onClick.AddListener([this, menu, self, cb, answer] {
            // As in the one-button form, the popup closes before cb runs, so cb may open the next
            // one.
            if (menu) menu->SetActive(false);
            if (self) ButtonWasPressedBroadcast(self->name);
            if (cb) cb(answer);
        });
    };
    wire(PopupButton1.get(), true);
    wire(PopupButton2.get(), false);
    PlayAnimation(PopupAnimation.get());
    PopupMenu->SetActive(true);
    if (PopupExitButton) PopupExitButton->SetInteractable(false);
    // A running single countdown would end by unlocking the exit button, and a tap on the popup
    // could then close it without an answer.
    StopCoroutine("PopupExitDelaySingle");
    Show(PopupButton1.get(), true);
    Show(PopupButton2.get(), true);
    // Captions are shown in capitals whatever the caller passes.
    if (PopupButton1Text) PopupButton1Text->text = text::ToUpperInvariant(Button0);
    if (PopupButton2Text) PopupButton2Text->text = text::ToUpperInvariant(Button1);
    // A lock left by an earlier popup is lifted; this one's own delay locks again.
    StopCoroutine("PopupExitDelayMulti");
    if (PopupButton1) PopupButton1->SetInteractable(true);
    if (PopupButton2) PopupButton2->SetInteractable(true);
    // With a delay of 0 no routine is needed, since the buttons were unlocked just above.
    if (Delay > 0) StartCoroutine("PopupExitDelayMulti", Delay);
    SetTexts(PopupUIHeadText.get(), PopupUIText.get(), TheHead, TheText);
}

namespace {
// Looked up anew for each popup instead of being stored once at start-up.
std::string Yes() { return text::ToUpperInvariant(Loc::L("Yes")); }
std::string No() { return text::ToUpperInvariant(Loc::L("No")); }
}  // namespace

// The forms from here on add the defaults: Yes and No as captions, no image, an empty head or no
// delay. They end in the two-button form with the image.
void Menus::Popup(const std::string& TheText, AnswerCallback cb) {
    Popup(std::string(), TheText, Yes(), No(), nullptr, std::move(cb), 0.0f);
}
void Menus::Popup(const std::string& TheText, AnswerCallback cb, float Delay) {
    Popup(std::string(), TheText, Yes(), No(), nullptr, std::move(cb), Delay);
}
void Menus::Popup(const std::string& TheHead, const std::string& TheText, AnswerCallback cb) {
    Popup(TheHead, TheText, Yes(), No(), nullptr, std::move(cb), 0.0f);
}
void Menus::Popup(const std::string& TheHead, const std::string& TheText, AnswerCallback cb, float Delay) {
    Popup(TheHead, TheText, Yes(), No(), nullptr, std::move(cb), Delay);
}
void Menus::Popup(const std::string& TheText, const std::string& Button0, const std::string& Button1,
                  AnswerCallback cb) {
    Popup(std::string(), TheText, Button0, Button1, nullptr, std::move(cb), 0.0f);
}
void Menus::Popup(const std::string& TheText, const std::string& Button0, const std::string& Button1,
                  AnswerCallback cb, float Delay) {
    Popup(std::string(), TheText, Button0, Button1, nullptr, std::move(cb), Delay);
}
void Menus::Popup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
                  const std::string& Button1, AnswerCallback cb) {
    Popup(TheHead, TheText, Button0, Button1, nullptr, std::move(cb), 0.0f);
}
void Menus::Popup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
                  const std::string& Button1, AnswerCallback cb, float Delay) {
    Popup(TheHead, TheText, Button0, Button1, nullptr, std::move(cb), Delay);
}
void Menus::Popup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
                  const std::string& Button1, std::shared_ptr<Sprite> Img, AnswerCallback cb) {
    Popup(TheHead, TheText, Button0, Button1, std::move(Img), std::move(cb), 0.0f);
}

// Locks the exit button for at least one frame, even with a delay of 0, and then until the delay
// is over. The local Ref is tested after the waits, since the button may be gone by then.
Routine Menus::PopupExitDelaySingle(float Delay) {
    Ref<Button> exit = PopupExitButton;
    if (exit) exit->SetInteractable(false);
    // The delay counts from the show; the frame waited for is part of it.
    const float until = Time::time + Delay;
    co_await NextFrame();
    // Shown at time 10 with a delay of 2, until is 12; if the next frame comes at 10.02, 1.98
    // seconds are left to wait.
    if (Time::time < until) co_await WaitForSeconds(until - Time::time);
    if (exit) exit->SetInteractable(true);
}

// Locks both answers for the delay. A stopped run never reaches its unlock lines, so both full
// Popup forms unlock the buttons themselves after stopping it.
Routine Menus::PopupExitDelayMulti(float Delay) {
    Ref<Button> one = PopupButton1, two = PopupButton2;
    if (one) one->SetInteractable(false);
    if (two) two->SetInteractable(false);
    co_await WaitForSeconds(Delay);
    if (one) one->SetInteractable(true);
    if (two) two->SetInteractable(true);
}

// These three only log; nothing is shown and no callback exists to wait for.
void Menus::Popup1(const std::string&) { Log::Error("Popup1() not supported in new UI system"); }
void Menus::Popup2(const std::string&) { Log::Error("Popup2() not supported in new UI system"); }
void Menus::PopupShare(const std::string&) { Log::Error("PopupShare() not supported in new UI system"); }

// Breaks lines at blanks, looking back from the length limit. With a length of 5, "aaa bbb ccc"
// gets a break before each of its two blanks; the blanks stay and begin the new lines. Lengths
// count UTF-16 units, so a character outside the basic plane counts as two.
std::string Menus::BreakText(const std::string& original, int LineLength) {
    // With a length of 0 the window would not advance over text without a blank, and the loop
    // would not end.
    if (LineLength <= 0) return original;
    std::u16string t = text::Utf8ToUtf16(original);
    int lastBreak = -1;  // position of the blank used by the previous break
    int stepStart = 0;
    while (stepStart + LineLength < static_cast<int>(t.size())) {
        int at = stepStart + LineLength;
        int blank = -1;
        // The search stops short of the blank used last time; that blank is still in the text and
        // would otherwise be broken at again.
        for (int i = at; i > lastBreak && i >= 0; --i)
            if (t[i] == u' ') {
                blank = i;
                break;
            }
        // A word longer than the line is not cut. The window moves on by one length, and a later
        // pass searches back over the skipped part too.
        if (blank < 0) {
            stepStart = at;
            continue;
        }
        // The insertion pushes the blank one place to the right, hence blank + 1 as its new
        // position. The new line is measured from the break itself.
        t.insert(t.begin() + blank, u'\n');
        lastBreak = blank + 1;
        stepStart = blank;
    }
    return text::Utf16ToUtf8(t);
}

// Puts each code point on its own line, so "abc" becomes three lines without a trailing break.
// Going byte by byte would tear multi-byte UTF-8 characters apart.
std::string Menus::VerticalText(const std::string& TheText) {
    std::string out;
    auto points = text::CodePoints(TheText);
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0) out += "\n";
        out += text::FromCodePoint(points[i]);
    }
    return out;
}

// ---- Loading screen

void Menus::InitializeLoading() {
    if (!NewUI) return;
    GameObject* loading = nullptr;
    for (Transform* child : NewUI->transform()->children())
        if (child->gameObject()->name == "Loading") loading = child->gameObject();
    // An interface without a loading screen is accepted silently; ShowLoading then returns at
    // once.
    if (!loading) return;
    LoadingMenu = loading;
    LoadingAnimation = loading->GetComponent<Animator>();
    LoadingButton = loading->GetComponent<Button>();
    LoadingImage = loading->GetComponent<Image>();
    // Remembered now because ShowLoading overwrites the image's alpha, with 0 for the see-through
    // variant.
    if (LoadingImage) LoadingBackdropAlpha = LoadingImage->color.a;
    // A tap on the tappable screen closes it: whoever opened it takes the closed screen as the
    // player's cancel. (The start-up wiring also broadcasts the press as "Loading".)
    if (LoadingButton) {
        Ref<GameObject> screen = loading;
        LoadingButton->onClick.AddListener([screen] {
            if (screen) screen->SetActive(false);
        });
    }
    // The labels may sit at any depth under the screen, and both are optional.
    if (Transform* t = loading->transform()->FindDeep("LoadingText")) LoadingTextUI = t->gameObject()->GetComponent<engine::Text>();
    if (Transform* t = loading->transform()->FindDeep("LoadingMatchText"))
        LoadingMatchTextUI = t->gameObject()->GetComponent<engine::Text>();
}

namespace {
// Sets up the look and the tappability; the screen itself is made active by CycleWheel, started at
// the end.
void ShowLoading(Menus& m, const std::string& theText, bool taps, bool backdrop) {
    if (!Menus::LoadingMenu) return;
    if (m.LoadingButton) m.LoadingButton->SetInteractable(taps);
    if (m.LoadingImage) {
        m.LoadingImage->SetEnabled(true);
        // Without the backdrop the screen stays see-through; the image still takes (or
        // refuses) the taps through the button.
        Color c = m.LoadingImage->color;
        c.a = backdrop ? m.LoadingBackdropAlpha : 0.0f;
        m.LoadingImage->color = c;
    }
    if (m.LoadingTextUI) m.LoadingTextUI->text = text::ToUpperInvariant(theText);
    // The match text is cleared on each show, so LoadingMatchTextSet has to be called after the
    // screen is opened.
    if (m.LoadingMatchTextUI) m.LoadingMatchTextUI->text.clear();
    // One pulse at a time: a new show replaces the running one.
    m.StopCoroutine("CycleWheel");
    m.StartCoroutine("CycleWheel");
}
}  // namespace

// The three variants differ in taps and backdrop: Loading is see-through and ignores taps,
// LoadingDark adds the backdrop, and LoadingExit has the backdrop and closes on a tap.
void Menus::Loading(const std::string& TheText) { ShowLoading(*this, TheText, false, false); }
void Menus::LoadingDark(const std::string& TheText) { ShowLoading(*this, TheText, false, true); }
void Menus::LoadingExit(const std::string& TheText) { ShowLoading(*this, TheText, true, true); }

void Menus::LoadingMatchTextSet(const std::string& TheText) {
    if (LoadingMatchTextUI) LoadingMatchTextUI->text = TheText;
}

// Shows the screen and pulses its labels until the screen is hidden. Hiding it is enough to end
// the routine, since the loop tests for that each frame.
Routine Menus::CycleWheel() {
    Ref<GameObject> screen = LoadingMenu;
    if (!screen) co_return;
    // Has to come before the loop, whose condition would otherwise be false at once for a hidden
    // screen.
    screen->SetActive(true);
    PlayAnimation(LoadingAnimation.get());
    float phase = 0;
    while (screen && screen->activeInHierarchy()) {
        phase += 4 * Time::deltaTime;
        // The sine is scaled to a grey between 0.25 and 0.75. At 4 radians per second one pulse
        // takes about 1.6 seconds, whatever the frame rate.
        float g = std::sin(phase) * 0.25f + 0.5f;
        if (LoadingTextUI) LoadingTextUI->color = Color(g, g, g, 1);
        if (LoadingMatchTextUI) LoadingMatchTextUI->color = Color(g, g, g, 1);
        co_await NextFrame();
    }
}

// ---- Fades

void Menus::InitializeFade() {
    if (!NewUI) return;
    GameObject* fade = GameObject::Create("Fade");
    fade->layer = 5;
    auto* rect = fade->UseTransform<RectTransform>();
    FadeImage = fade->AddComponent<Image>();
    // The overlay starts opaque black and covers everything until a first fade to 0.
    FadeImage->color = Color(0, 0, 0, 1);
    fade->AddComponent<Button>();
    FadeCanvasGroup = fade->AddComponent<CanvasGroup>();
    FadeMenu = fade;
    rect->SetParent(NewUI->transform(), false);
    rect->SetAsLastSibling();
    rect->SetLocalScale(Vector3::one());
    rect->SetLocalRotation(Quaternion::identity());
    rect->SetLocalPosition({0, 0, NewUIFadeDepth});
    // Anchors from corner to corner with a size delta of 0 stretch the overlay over its whole
    // parent, including the area outside the safe area.
    rect->SetAnchors({0, 0}, {1, 1});
    rect->SetSizeDelta({0, 0});
    rect->SetAnchoredPosition({0, 0});

    // The screens keep to the safe area (the overlay and "SafeAreaSkip" objects excepted).
    float W = static_cast<float>(Device::ScreenWidth());
    float H = static_cast<float>(Device::ScreenHeight());
    // The sizes are divisors below; without a usable screen size the anchors stay as they are.
    if (W <= 0 || H <= 0) return;
    const Rect& sa = ScreenSafeArea;
    for (Transform* child : NewUI->transform()->children()) {
        GameObject* go = child->gameObject();
        if (go == fade || go->CompareTag("SafeAreaSkip")) continue;
        // Anchors are fractions of the screen: with a height of 2000 and a safe area from 100 with
        // height 1800, they run from 0.05 to 0.95. Only direct children are changed, as deeper
        // objects are laid out relative to them.
        if (auto* r = dynamic_cast<RectTransform*>(child))
            r->SetAnchors({sa.x / W, sa.y / H}, {(sa.x + sa.width) / W, (sa.y + sa.height) / H});
    }
}

// Black fades use Fade and white ones FadeLight, with a default speed of 0.4. All of them pass
// through FadeColor, and a target of 0.5 already means opaque.
Routine Menus::Fade(float TargetAlpha) { return FadeColor(TargetAlpha, Color::black(), 0.4f); }
Routine Menus::Fade(float TargetAlpha, float Speed) { return FadeColor(TargetAlpha, Color::black(), Speed); }
Routine Menus::FadeLight(float TargetAlpha) { return FadeColor(TargetAlpha, Color::white(), 0.4f); }
Routine Menus::FadeLight(float TargetAlpha, float Speed) { return FadeColor(TargetAlpha, Color::white(), Speed); }
Routine Menus::FadeColor(float TargetAlpha, Color Col) { return FadeColor(TargetAlpha, Col, 0.4f); }

// Common entry of the fades. It works on the registered framework if there is one, so that all
// callers share one overlay, one speed and one running ramp.
Routine Menus::FadeColor(float TargetAlpha, Color Col, float Speed) {
    Menus* framework = Menu ? Menu : this;
    if (framework->FadeImage) {
        Color c = Col;
        // Keeps the current alpha, so changing the colour does not make the overlay jump before
        // the ramp begins.
        c.a = framework->FadeImage->color.a;
        framework->FadeImage->color = c;
    }
    // The named routine takes one argument only, so the speed travels through this field. It must
    // be set before each start, because FadeInOut doubles the stored value.
    framework->FadeSpeed = Speed;
    // Two ramps at once would pull the same alpha in different directions.
    framework->StopCoroutine("FadeInOut");
    RoutineHandle ramp = framework->StartCoroutine("FadeInOut", TargetAlpha);
    co_await ramp;
}

Routine Menus::FadeInOut(float TargetAlpha) {
    Ref<Image> image = FadeImage;
    Ref<CanvasGroup> group = FadeCanvasGroup;
    if (!image) co_return;
    if (FirstFade && group) group->blocksRaycasts = false;
    float target = TargetAlpha * 2;
    FadeSpeed *= 2;
    float current = image->color.a;
    // An earlier fade to 0 has switched the image off, so it must be on again before the alpha can
    // be seen.
    image->SetEnabled(true);
    // A speed of 0 or less would never arrive: such a fade lands at once.
    if (FadeSpeed <= 0) current = target;
    if (target > current) {
        // Only a ramp towards more cover counts as fading out and blocks input while it runs.
        IsFadingOut = true;
        if (group) group->blocksRaycasts = true;
    }
    auto show = [&](float value) {
        if (!image) return;
        Color c = image->color;
        // A step can carry the value past 0 or 1, so it is clamped before it reaches the colour.
        c.a = Mathf::Clamp01(value);
        image->color = c;
    };
    while (target < current) {
        current -= FadeSpeed * Time::deltaTime;
        show(current);
        co_await NextFrame();
        // The image can be destroyed while the routine waits for the frame, so it is tested again
        // after each wait.
        if (!image) co_return;
    }
    while (current < target) {
        current += FadeSpeed * Time::deltaTime;
        show(current);
        co_await NextFrame();
        if (!image) co_return;
    }
    show(current);
    // Switched off completely at 0, so whatever small alpha the last step left is not drawn.
    if (TargetAlpha == 0) image->SetEnabled(false);
    IsFadingOut = false;
    if (group) group->blocksRaycasts = false;
}

// ---- Audio

void Menus::InitializeAudio() {
    // The effects source is created here on the framework's own object. A missing tap clip gives
    // only a warning, and the start-up goes on.
    EffectsSource = gameObject()->AddComponent<AudioSource>();
    if (!TapSoundPath.empty()) {
        TapSound = Resources::Load<AudioClip>(TapSoundPath);
        if (!TapSound) Log::Warning("Tap sound '" + TapSoundPath + "' is missing");
    }
    Mute = Saver::GetBoolean("Mute");
    // Only the muted case touches the global volume; otherwise it stays as it is.
    if (Mute) AudioListener::volume = 0;
}

// Mutes through the listener's global volume, so it covers music and effects alike. Unmuting sets
// full volume and does not restore an earlier value.
void Menus::MuteAudio(bool ShouldMute) {
    Mute = ShouldMute;
    Saver::Set("Mute", ShouldMute);
    Saver::Save();
    AudioListener::volume = ShouldMute ? 0.0f : 1.0f;
}

// Compares with the saved value, not with the field, and writes only on a change. The method just
// records the choice; it does not stop or start a source.
void Menus::ToggleMusic(bool ShouldMute) {
    MuteMusic = Saver::GetBoolean("MuteMusic");
    if (ShouldMute != MuteMusic) {
        MuteMusic = ShouldMute;
        Saver::Set("MuteMusic", ShouldMute);
        Saver::Save();
    }
}

// Flips the field, so it relies on InitializeMenus having loaded the saved value first.
void Menus::ToggleMusic() { ToggleMusic(!MuteMusic); }

// Works like ToggleMusic, under its own key. PlaySound reads the resulting field.
void Menus::ToggleSounds(bool ShouldMute) {
    MuteSounds = Saver::GetBoolean("MuteSounds");
    if (ShouldMute != MuteSounds) {
        MuteSounds = ShouldMute;
        Saver::Set("MuteSounds", ShouldMute);
        Saver::Save();
    }
}

void Menus::ToggleSounds() { ToggleSounds(!MuteSounds); }

// The mute is checked only at the start of a sound; one that is already playing runs on.
void Menus::PlaySound(AudioSource* TheSource) {
    if (TheSource && !MuteSounds) TheSource->Play();
}

Routine Menus::FadeAudio(Ref<AudioSource> TheSource, float TargetVolume, float TheSpeed, bool DestroyAfterFadeout) {
    if (!TheSource) co_return;
    // Only a silent source starts: restarting one that plays would cut it back to its start.
    if (TargetVolume != 0 && !TheSource->isPlaying()) TheSource->Play();
    float v = TheSource->volume;
    // With a speed of 0 or less the loops would not reach the target, so the volume is set to it
    // directly below.
    if (TheSpeed > 0) {
        if (v < TargetVolume) {
            while (v < TargetVolume) {
                v += Time::deltaTime * TheSpeed;
                TheSource->volume = v;
                co_await NextFrame();
                if (!TheSource) co_return;
            }
        } else {
            while (v > TargetVolume) {
                v -= Time::deltaTime * TheSpeed;
                TheSource->volume = v;
                co_await NextFrame();
                if (!TheSource) co_return;
            }
        }
    }
    // The last step usually passes the target, so the exact value is written at the end.
    TheSource->volume = TargetVolume;
    if (TargetVolume == 0) {
        // At 0 the source is stopped too, not left playing silently. Destroying it afterwards
        // removes only the audio source, not its game object.
        TheSource->Stop();
        if (DestroyAfterFadeout) Destroy(TheSource.get());
    }
}

// Wraps the raw pointer in a Ref, because the coroutine outlives this call.
void Menus::FadeAudio(AudioSource* TheSource, float TargetVolume, float TheSpeed) {
    StartCoroutine(FadeAudio(Ref<AudioSource>(TheSource), TargetVolume, TheSpeed, false));
}

void Menus::FadeAudio(const FadeAudioParams& Params) {
    StartCoroutine(FadeAudio(Params.Source, Params.Volume, Params.Speed, Params.DestroyAfterFade));
}

// Hands the request over through a queue and a message instead of starting the fade here. It is
// dropped when no framework is registered.
void Menus::FadeAudioAsync(AudioSource* TheSource, float TargetVolume, float TheSpeed, bool DestroyAfterFadeout) {
    if (!Menu) return;
    // Queued before the message is sent, because the handler takes its work from this list. One
    // message empties the whole queue, so a later one may find nothing to do.
    PendingFadeAudio.push_back({Ref<AudioSource>(TheSource), TargetVolume, TheSpeed, DestroyAfterFadeout});
    Menu->gameObject()->SendMessage("FadeAudio", {}, true);
}
