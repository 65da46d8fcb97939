// The framework component on a small interface: start-up walk, screens, the mode switch, touch
// consumption, popups, fades and the pause notice.
#include <gtest/gtest.h>

#include "FrameworkFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "engine/core/Random.h"
#include "framework/Settings.h"

using namespace engine;

namespace {
// Stands in for the game controller: records the framework's messages in order.
struct FakeGame : Behaviour {
    // Static, so tests can read it without the component, and SetUp has to clear it.
    static inline std::vector<std::string> log;
    bool resumed = false;
    FakeGame() {
        for (const char* m : {"LoadingGame", "ResetVariables", "ButtonWasPressed", "ApplicationPaused", "YouDisconnected"})
            OnMessage(m, [m](const MsgArg& a) {
                // The entry is the message name plus its argument, if it has one:
                // ButtonWasPressed:PlayButton, ApplicationPaused:true, or just LoadingGame.
                std::string entry = m;
                if (a.IsString()) entry += ":" + a.AsString();
                if (a.IsBool()) entry += a.AsBool() ? ":true" : ":false";
                log.push_back(entry);
            });
        // Writes down the mode statics at the moment the message arrives, so a switch that set
        // them too late would show up in the text.
        OnMessage("SetupGame", [](const MsgArg& a) {
            log.push_back("SetupGame:" + std::to_string(a.AsInt()) + " last=" + std::to_string(Menus::LastMode) +
                          " mode=" + std::to_string(Menus::GameMode) + " single=" + (Menus::IsSinglePlayer ? "1" : "0"));
        });
    }
    // A probe for stopped routines: resumed turns true only if nothing ends this wait within 100
    // s.
    Routine Waiting() {
        co_await WaitForSeconds(100);
        resumed = true;
    }
};
// Runs before main, so the type name Game in the scene text below is known when the scene is
// built.
const bool registered = ComponentRegistry::Register<FakeGame>("Game");

// The tests depend on details of this tree. Target exists twice, once inside the inactive Deep and
// once directly under UI. PlayButton carries a suffix that start-up must cut off, and its caption
// has a quoted key. The reference resolution equals the screen size set in SetUp, so canvas units
// are pixels. The popup and loading parts are looked up by name, so renaming one breaks the tests
// that use it.
const char* kScene = R"({"objects": [{"name": "FrameworkObject", "components": [{"type": "Menus"}, {"type": "Game"}]}, {"name": "UI", "layer": 5, "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]}, "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}, {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 1}], "children": [{"name": "Menu1", "children": [{"name": "Deep", "active": false, "children": [{"name": "Target", "active": false, "transform": {"type": "RectTransform"}}], "transform": {"type": "RectTransform"}}], "transform": {"type": "RectTransform"}}, {"name": "Menu2", "children": [{"name": "PlayButton Bx,1,1", "transform": {"type": "RectTransform", "sizeDelta": [400, 200]}, "components": [{"type": "Image"}, {"type": "Button"}]}, {"name": "Caption", "components": [{"type": "Text", "text": "\"play\" now", "raycastTarget": false}], "transform": {"type": "RectTransform"}}], "transform": {"type": "RectTransform"}}, {"name": "Target", "active": false, "transform": {"type": "RectTransform"}}, {"name": "Popup", "active": false, "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]}, "components": [{"type": "Image"}, {"type": "Button"}], "children": [{"name": "PopupImage", "children": [{"name": "PopupText", "components": [{"type": "Text"}], "transform": {"type": "RectTransform"}}], "transform": {"type": "RectTransform"}}, {"name": "PopupButtons", "children": [{"name": "PopupTwo1", "transform": {"type": "RectTransform", "anchoredPosition": [-300, 0], "sizeDelta": [300, 120]}, "components": [{"type": "Image"}, {"type": "Button"}], "children": [{"name": "PopupButton1Text", "components": [{"type": "Text"}], "transform": {"type": "RectTransform"}}, {"name": "PopupButtonIcon", "components": [{"type": "Image"}], "transform": {"type": "RectTransform"}}]}, {"name": "PopupTwo2", "transform": {"type": "RectTransform", "anchoredPosition": [300, 0], "sizeDelta": [300, 120]}, "components": [{"type": "Image"}, {"type": "Button"}], "children": [{"name": "PopupButton2Text", "components": [{"type": "Text"}], "transform": {"type": "RectTransform"}}]}], "transform": {"type": "RectTransform"}}]}, {"name": "Loading", "active": false, "components": [{"type": "Image"}, {"type": "Button"}], "children": [{"name": "LoadingText", "components": [{"type": "Text"}], "transform": {"type": "RectTransform"}}, {"name": "LoadingMatchText", "components": [{"type": "Text"}], "transform": {"type": "RectTransform"}}], "transform": {"type": "RectTransform"}}]}]})";

class MenusTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        (void)registered;
        FakeGame::log.clear();
        Input::Reset();
        EventSystem::Reset();
        // These statics outlive a scene, so they are reset before the new one is built and its
        // Menus component starts.
        Menus::InstanceExists = false;
        Menus::Menu = nullptr;
        Menus::GameMode = Menus::LastMode = 0;
        Menus::IsSim = Menus::IsSinglePlayer = true;
        Menus::FoundOpponent = Menus::GameEnded = false;
        Menus::HasLastFrame = false;
        Menus::SelectedButton.clear();
        Settings::RetrievedPro = false;
        Device::SetScreenSize(1920, 1080);
        ASSERT_TRUE(SceneManager::BuildFromText(kScene, "menus-test.json"));
        Frames(1, 0.02f);  // Start
        menus = Menus::Menu;
        ASSERT_NE(menus, nullptr);
    }
    void TearDown() override {
        // Cleared before the base class resets the engine, so the static pointer does not outlast
        // the scene it points into.
        Menus::InstanceExists = false;
        Menus::Menu = nullptr;
        FrameworkTest::TearDown();
    }
    // Finds inactive objects too, which matters because most popup and loading parts start hidden.
    GameObject* UIFind(const std::string& name) { return Menus::FindActiveOrInactive(Menus::NewUI->transform(), name); }
    Vector2 CentreOf(const std::string& name) {
        // The rectangles are brought up to date before one is read. The name must belong to an
        // object with a RectTransform, since the result of the cast is used unchecked.
        Canvas::UpdateRootRects();
        return dynamic_cast<RectTransform*>(UIFind(name)->transform())->GetScreenRect().center();
    }
    FakeGame* game() { return GameObject::Find("FrameworkObject")->GetComponent<FakeGame>(); }
    Menus* menus = nullptr;
};
}  // namespace

TEST_F(MenusTest, QuotedKeyLocalization) {
    Loc::LocalizationDictionary.clear();
    // Keys are written straight into the table in lower case, the form that lookups fold to.
    Loc::LocalizationDictionary["play"] = "Play";
    Loc::LocalizationDictionary["x1"] = "ex";
    struct Case {
        const char* in;
        const char* out;
    };
    // A capital as the second character of a key asks for capitals, and this applies to the whole
    // line, so the plain word now changes as well. A key that is not in the table loses its quotes
    // and stays as text, an empty pair of quotes disappears, and a lone quote is left as it is.
    for (Case c : {Case{"\"play\" now", "Play now"}, Case{"\"pLay\" now", "PLAY NOW"},
                   Case{"\"x1\" and \"x1\"", "EX AND EX"},  // a digit second character upper-cases
                   Case{"one \"quote", "one \"quote"}, Case{"\"missing\" key", "missing key"},
                   Case{"no quotes", "no quotes"}, Case{"\"\" empty", " empty"}}) {
        EXPECT_EQ(Menus::QuotedKeyLocalization(c.in), c.out) << c.in;
    }
}

TEST_F(MenusTest, NamesAreTrimmedAndPressesBroadcastTheTrimmedName) {
    // The object is already found by its short name, so start-up has cut the suffix. The full name
    // is kept in OriginalMenuNames.
    GameObject* button = UIFind("PlayButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(std::count(menus->OriginalMenuNames.begin(), menus->OriginalMenuNames.end(), "PlayButton Bx,1,1"), 1);
    Frames(2, 0.1f);  // the first fade clears the screen... there is none yet: clear it by hand
    // The overlay lies over the whole screen and would take the tap meant for the button.
    Menus::FadeMenu->SetActive(false);
    ASSERT_EQ(button->GetComponent<Button>()->onClick.listenerCount(), 1);
    Vector2 c = CentreOf("PlayButton");
    auto hits = EventSystem::RaycastAll(c);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0]->name, "PlayButton") << c.x << "," << c.y;
    Input::InjectTap(c);
    Frames(3, 0.02f);
    EXPECT_EQ(Menus::SelectedButton, "PlayButton");
    EXPECT_NE(std::find(FakeGame::log.begin(), FakeGame::log.end(), "ButtonWasPressed:PlayButton"), FakeGame::log.end());
    // rfind with position 0 is a test for the start of the string. One tap must give exactly one
    // message, whatever name it carries.
    EXPECT_EQ(std::count_if(FakeGame::log.begin(), FakeGame::log.end(),
                            [](auto& s) { return s.rfind("ButtonWasPressed", 0) == 0; }),
              1);
}

TEST_F(MenusTest, ShoFindsDepthFirstFirstMatchAndMenuParentExists) {
    Menus::Sho("Target");
    // The nested Target comes first in depth-first order, because Menu1 stands before the outer
    // one. activeSelf is asked since its parent Deep starts inactive, which hides it whatever its
    // own flag says.
    EXPECT_TRUE(UIFind("Deep")->transform()->Find("Target")->gameObject()->activeSelf());
    EXPECT_FALSE(Menus::NewUI->transform()->Find("Target")->gameObject()->activeSelf());
    Menus::Hid("Nothing");  // no such object: nothing happens
    // Menu2 hangs directly under UI, while Deep is one level further down and does not count.
    EXPECT_TRUE(Menus::MenuParentExists("Menu2"));
    EXPECT_FALSE(Menus::MenuParentExists("Deep"));
}

TEST_F(MenusTest, LoadGameSendsItsMessagesAndSetsTheModeStatics) {
    struct Case {
        int mode;
        const char* setup;
    };
    // Gives the roster something to lose, so that keeping it in mode 1 and clearing it in mode 0
    // can be told apart.
    Menus::OnlinePlayers.push_back({});
    // The cases depend on their order, because last is the mode of the case before: 0, then 1,
    // then -1. Of these modes only 1 is not single player.
    for (Case c : {Case{1, "SetupGame:1 last=0 mode=1 single=0"}, Case{-1, "SetupGame:-1 last=1 mode=-1 single=1"},
                   Case{0, "SetupGame:0 last=-1 mode=0 single=1"}}) {
        FakeGame::log.clear();
        // Set again on each pass, so the check below shows what this switch did to it.
        Menus::FoundOpponent = true;
        menus->StartCoroutine("LoadGame", c.mode);
        Frames(200, 0.02f);  // past the 1.25 s fade-out
        // Exactly three messages, in a fixed order: the variables are reset before the new mode is
        // set up.
        ASSERT_EQ(FakeGame::log.size(), 3u) << c.mode;
        EXPECT_EQ(FakeGame::log[0], "LoadingGame");
        EXPECT_EQ(FakeGame::log[1], "ResetVariables");
        EXPECT_EQ(FakeGame::log[2], c.setup);
        EXPECT_EQ(Menus::FoundOpponent, c.mode != 0);
        if (c.mode == 1) {
            EXPECT_EQ(Menus::OnlinePlayers.size(), 1u);  // only mode 0 clears the roster
        }
        if (c.mode == 0) {
            EXPECT_TRUE(Menus::OnlinePlayers.empty());
        }
    }
    EXPECT_FALSE(Menus::IsSim);
    EXPECT_TRUE(Saver::isOpen());
}

TEST_F(MenusTest, SwitchStopsGameRoutinesButFinishesWhenItRunsAsOne) {
    FakeGame* g = game();
    g->StartCoroutine(g->Waiting());
    // The switch itself runs as a routine of the game controller, as the Play button starts it.
    g->StartCoroutine(menus->LoadGame(1));
    // These 2.4 s cover the fade-out. If the switch stopped its own routine along with the others,
    // the SetupGame entry would be missing.
    Frames(120, 0.02f);
    EXPECT_EQ(std::count(FakeGame::log.begin(), FakeGame::log.end(), "SetupGame:1 last=0 mode=1 single=0"), 1);
    // Another 100 s brings the total to 102.4 s, past the end of the wait, so resumed would be
    // true by now if that routine were still alive.
    Frames(5000, 0.02f);
    EXPECT_FALSE(g->resumed);
}

TEST_F(MenusTest, AFadeStartedDuringTheSwitchFadeOutDoesNotHangIt) {
    menus->StartCoroutine("LoadGame", 1);
    // Only 0.2 s into a fade-out of 1.25 s, so the ramp is certainly still running.
    Frames(10, 0.02f);
    menus->StartCoroutine(menus->FadeLight(0.3f));  // stops the switch's ramp
    // The switch was waiting for a ramp that no longer exists, and it must go on and send its last
    // message all the same.
    Frames(200, 0.02f);
    EXPECT_EQ(FakeGame::log.back(), "SetupGame:1 last=0 mode=1 single=0");
}

TEST_F(MenusTest, FadeTiming) {
    Image* image = Menus::FadeMenu->GetComponent<Image>();
    struct Case {
        float from, target, speed, seconds, alpha;
        bool blockingMidway;
    };
    // Alpha moves by 2 x speed per second; a darker fade blocks presses while it runs.
    for (Case c : {Case{0, 0.5f, 0.4f, 1.25f, 1.0f, true}, Case{1, 0, 0.4f, 1.25f, 0.0f, false},
                   Case{0, 1, 2, 0.5f, 1.0f, true}, Case{0, 0.25f, 0.4f, 0.625f, 0.5f, true}}) {
        image->color.a = c.from;
        menus->StartCoroutine(menus->Fade(c.target, c.speed));
        // The frame count is rounded down, 31 for half of 1.25 s, and the two extra frames in the
        // second half make up for what is lost.
        Frames(static_cast<int>(c.seconds / 0.02f / 2), 0.02f);
        EXPECT_EQ(Menus::FadeMenu->GetComponent<CanvasGroup>()->blocksRaycasts, c.blockingMidway);
        Frames(static_cast<int>(c.seconds / 0.02f / 2) + 2, 0.02f);
        EXPECT_NEAR(image->color.a, c.alpha, 0.02f) << c.target;
        EXPECT_FALSE(menus->IsFadingOut);
        // Only a fade to 0 switches the overlay off.
        EXPECT_EQ(image->enabled(), c.target != 0) << c.target;
    }
}

TEST_F(MenusTest, TouchConsumptionFrameByFrame) {
    Menus::FadeMenu->SetActive(false);
    Vector2 on = CentreOf("PlayButton");
    Vector2 off{5, 5};
    // Phase 0 is a touch that begins, 1 one that moves and 3 one that ends. A touch over a button
    // counts as consumed and has its finger id set to -1.
    struct FrameStep {
        Vector2 where;
        bool down;
        int phase;
        bool consumed;
    };
    // Begins on the button, slides off, ends off; then begins off, slides on, ends on.
    std::vector<FrameStep> steps = {{on, true, 0, true},   {off, true, 1, false}, {off, false, 3, false},
                                    {off, true, 0, false}, {on, true, 1, true},   {on, false, 3, true}};
    for (size_t i = 0; i < steps.size(); ++i) {
        Input::InjectTouch(3, steps[i].where, steps[i].down);
        Frames(1, 0.02f);
        // Touches is worked out again for each frame. The second step is free although the first
        // was taken, so consumption follows where the finger is now, not where it began.
        menus->CheckButtons();
        ASSERT_EQ(Menus::Touches.size(), 1u) << i;
        EXPECT_EQ(Menus::Touches[0].phase, steps[i].phase) << i;
        EXPECT_EQ(Menus::Touches[0].fingerId == -1, steps[i].consumed) << i;
    }
}

TEST_F(MenusTest, TouchClaimsAreOnceButCopiesAlways) {
    Menus::FadeMenu->SetActive(false);
    Input::InjectTouch(4, {5, 5}, true);
    Frames(1, 0.02f);
    menus->CheckButtons();
    ASSERT_EQ(Menus::Touches.size(), 1u);
    // A reference into the list, so a successful claim shows in Touches itself. The copy below
    // comes from TouchesAll and answers yes each time it is asked.
    CustomTouch& t = Menus::Touches[0];
    CustomTouch copy = Menus::TouchesAll[0];
    EXPECT_TRUE(Menus::Began(copy));
    EXPECT_TRUE(Menus::Began(copy));
    EXPECT_FALSE(Menus::Moved(t));  // wrong phase: not consumed
    EXPECT_TRUE(Menus::Began(t));
    EXPECT_FALSE(Menus::Began(t));
    EXPECT_EQ(Menus::Touches[0].fingerId, -1);
}

TEST_F(MenusTest, BeginsAndTrim) {
    struct Case {
        const char* selected;
        const char* prefix;
        bool begins;
        int trim;
    };
    // The name has to be longer than the prefix, so Popup does not begin with Popup. The number
    // behind the prefix may be negative. Without one the result is -1, which a name ending in -1
    // would give as well.
    for (Case c : {Case{"SlotsButton3", "SlotsButton", true, 3}, Case{"SlotsButton12", "SlotsButton", true, 12},
                   Case{"Popup", "Popup", false, -1}, Case{"Slots-3", "Slots", true, -3},
                   Case{"SlotsBack", "Slots", true, -1}, Case{"", "A", false, -1}}) {
        Menus::SelectedButton = c.selected;
        // Begins is called before Trim, which takes no prefix of its own.
        EXPECT_EQ(Menus::Begins(c.prefix), c.begins) << c.selected;
        EXPECT_EQ(Menus::Trim(), c.trim) << c.selected;
    }
}

TEST_F(MenusTest, PopupAnswersLocksAndReplacement) {
    Menus::FadeMenu->SetActive(false);
    int firstCalls = 0;
    std::vector<bool> answers;
    menus->Popup("First", [&](bool yes) {
        // Counts calls of the first popup's answer. Once that popup is replaced, its callback must
        // stay silent.
        ++firstCalls;
        answers.push_back(yes);
    });
    menus->Popup("Second?", [&](bool yes) { answers.push_back(yes); }, 3.0f);  // replaces the first
    EXPECT_EQ(menus->PopupUIText->text, "Second?");
    EXPECT_EQ(menus->PopupButton1Text->text, "YES");
    Frames(2, 0.02f);
    EXPECT_FALSE(menus->PopupButton1->interactable());  // locked for 3 s
    // Together with the two frames before, this is 3.24 s, just past the lock of 3 s.
    Frames(160, 0.02f);
    EXPECT_TRUE(menus->PopupButton1->interactable());
    // The second button answers no, and the popup closes itself afterwards.
    menus->PopupButton2->onClick.Invoke();
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(firstCalls, 0);
    EXPECT_FALSE(Menus::PopupMenu->activeSelf());
    EXPECT_EQ(Menus::SelectedButton, "PopupTwo2");

    // A one-button popup right after a locked two-button one is not left locked, and always closes.
    menus->Popup("Again?", [&](bool) {}, 5.0f);
    // The form with two texts joins them as "Head. Body" and shows one exit button. The lock of 5
    // s from the popup before must not carry over to it.
    menus->Popup("Head", "Body");
    EXPECT_EQ(menus->PopupUIText->text, "Head. Body");
    EXPECT_TRUE(menus->PopupButton1->interactable());
    Frames(2, 0.02f);
    ASSERT_TRUE(menus->PopupExitButton->interactable());
    menus->PopupExitButton->onClick.Invoke();
    EXPECT_FALSE(Menus::PopupMenu->activeSelf());

    int closed = 0;
    menus->Popup("Wait", [&] { ++closed; }, 2.0f);
    // 1 s is inside the lock of 2 s, and the next 60 frames bring it to 2.2 s.
    Frames(50, 0.02f);
    EXPECT_FALSE(menus->PopupExitButton->interactable());
    Frames(60, 0.02f);
    EXPECT_TRUE(menus->PopupExitButton->interactable());
    menus->PopupExitButton->onClick.Invoke();
    EXPECT_EQ(closed, 1);
}

TEST_F(MenusTest, LoadingScreenUpperCasesAndPulsesUntilHidden) {
    menus->Loading("finding match");
    EXPECT_TRUE(Menus::LoadingMenu->activeSelf());
    EXPECT_EQ(menus->LoadingTextUI->text, "FINDING MATCH");
    // Loading alone gives the player no way out. LoadingExit shows the same screen with the button
    // switched on.
    EXPECT_FALSE(menus->LoadingButton->interactable());
    menus->LoadingExit("searching");
    EXPECT_TRUE(menus->LoadingButton->interactable());
    menus->LoadingMatchTextSet("3");
    EXPECT_EQ(menus->LoadingMatchTextUI->text, "3");
    Frames(10, 0.05f);
    // The pulse keeps the text between a quarter and three quarters of full brightness.
    float g = menus->LoadingTextUI->color.r;
    EXPECT_GE(g, 0.25f);
    EXPECT_LE(g, 0.75f);
    // The count includes the pulse that is already running, so an equal number later means one
    // took the place of the other.
    int before = menus->RunningRoutines();
    menus->LoadingDark("again");  // replaces the running pulse rather than adding one
    Frames(1, 0.02f);
    EXPECT_EQ(menus->RunningRoutines(), before);
    Menus::Hid("Loading");
    Frames(2, 0.02f);
    // The pulse has to notice that its screen is hidden and end by itself, as nothing here stops
    // it.
    EXPECT_EQ(menus->RunningRoutines(), before - 1);
}

TEST_F(MenusTest, BackKeySavesThenQuits) {
    Saver::Set("Probe", 7);
    Input::InjectKeyPress(KeyCode::Escape);
    Frames(1, 0.02f);
    menus->CheckButtons();
    EXPECT_TRUE(Engine::quitRequested);
    // Memory is wiped, so the 7 can come only from the file written before quitting.
    NewRun();  // what the next start of the app finds on disk
    EXPECT_EQ(Saver::GetInt("Probe"), 7);
}

TEST_F(MenusTest, AudioFades) {
    auto* source = GameObject::Find("FrameworkObject")->AddComponent<AudioSource>();
    source->volume = 0;
    menus->FadeAudio(source, 0.6f, 1.0f);
    EXPECT_TRUE(source->isPlaying() || !source->clip);  // a source without a clip has nothing to play
    Frames(40, 0.02f);
    // 0.8 s is more than the ramp needs. The comparison is nearly exact, so the fade has to land
    // on its target and not just come close.
    EXPECT_FLOAT_EQ(source->volume, 0.6f);
    menus->FadeAudio(source, 0.2f, 0.0f);  // no speed: lands at once
    Frames(1, 0.02f);
    EXPECT_FLOAT_EQ(source->volume, 0.2f);
    // The reference turns false once the source is destroyed. The plain pointer must not be used
    // after that.
    Ref<AudioSource> ref(source);
    // The last argument asks for the source to be removed when it is silent.
    menus->FadeAudioAsync(source, 0.0f, 2.0f, true);
    Frames(30, 0.02f);
    EXPECT_FALSE(ref);  // faded out and removed
}

TEST_F(MenusTest, PauseEndsOnlyAnOnlineMatch) {
    // Outside an online match both notices are passed on, but no loss is counted and nobody is
    // disconnected.
    Engine::RaiseApplicationPause(true);
    Engine::RaiseApplicationPause(false);
    Frames(2, 0.02f);
    EXPECT_EQ(std::count(FakeGame::log.begin(), FakeGame::log.end(), "ApplicationPaused:true"), 1);
    EXPECT_EQ(std::count(FakeGame::log.begin(), FakeGame::log.end(), "ApplicationPaused:false"), 1);
    EXPECT_EQ(Saver::GetInt("totalLosses"), 0);
    EXPECT_EQ(std::count(FakeGame::log.begin(), FakeGame::log.end(), "YouDisconnected"), 0);

    // Both values together stand for a running online match.
    Menus::FoundOpponent = true;
    Menus::GameMode = 1;
    Engine::RaiseApplicationPause(true);
    // Leaves time for the return to mode 0, which includes a fade-out. The loss must be counted
    // once, not once per frame.
    Frames(200, 0.02f);
    EXPECT_EQ(Saver::GetInt("totalLosses"), 1);
    EXPECT_EQ(std::count(FakeGame::log.begin(), FakeGame::log.end(), "YouDisconnected"), 1);
    EXPECT_EQ(Menus::GameMode, 0);
    EXPECT_FALSE(Menus::FoundOpponent);
    EXPECT_TRUE(Menus::PopupMenu->activeSelf());
}

TEST_F(MenusTest, OnlineKeyAndSeed) {
    // A fixed seed makes the 200 draws the same in every run.
    Random::InitState(5);
    for (int i = 0; i < 200; ++i) {
        Menus::GenerateRandom();
        // Zero is left out of the range from -1000 up to, but not including, 1000.
        ASSERT_NE(Menus::RandomSeed, 0);
        ASSERT_GE(Menus::RandomSeed, -1000);
        ASSERT_LT(Menus::RandomSeed, 1000);
        ASSERT_EQ(Menus::MyKey.size(), 3u);
    }
    menus->StartCoroutine("RetainRandomSeed");
    std::string key = Menus::MyKey;
    // While the seed is retained, a new draw must leave the key as it was.
    Menus::GenerateRandom();
    EXPECT_EQ(Menus::MyKey, key);
    // 10.2 s, after which the retaining must have ended.
    Frames(510, 0.02f);
    EXPECT_FALSE(Menus::RetainingRandomSeed);
    struct Case {
        float v;
        int n;
        const char* out;
    };
    // The value is rounded to n decimals, then closing zeros and the zero before the point are
    // dropped: 0.25 becomes .25, and 0.04 with one decimal leaves an empty string. Without
    // decimals the zero stays.
    for (Case c : {Case{2.5f, 1, "2.5"}, Case{2.0f, 1, "2"}, Case{0.25f, 2, ".25"}, Case{0.04f, 1, ""}, Case{0.3f, 0, "0"}})
        EXPECT_EQ(Menus::MultiplayerTrimValue(c.v, c.n), c.out) << c.v;
    EXPECT_EQ(Menus::RoundToTenths(2.04f), "2");
    // Both values are exact in binary, so these are true ties, and they go to the even digit: 22.5
    // to 22 and 27.5 to 28.
    EXPECT_EQ(Menus::RoundToTenths(2.25f), "2.2");
    EXPECT_EQ(Menus::RoundToTenths(2.75f), "2.8");
}
