// The framework's loading screen, popup, fades, sounds and press gate in the real game scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

// Records the presses the framework hands on to the game.
class PressProbe : public Behaviour {
public:
    // Presses are kept in arrival order with repeats, so a test can compare the whole list and
    // notice one that came through twice or should not have.
    PressProbe() {
        OnMessage("ButtonWasPressed", [this](const MsgArg& a) { presses.push_back(a.AsString()); });
    }
    std::vector<std::string> presses;
};

// What a caller behind the tappable loading screen does: wait while it is up.
Routine WaitBehindLoading(bool* left) {
    while (Menus::LoadingMenu && Menus::LoadingMenu->activeSelf()) co_await NextFrame();
    *left = true;
}

Menus& TheMenus() { return *Menus::Menu; }

// The screen's first fade has cleared it and presses pass.
void Settle(GameHarness& game) {
    game.StepSeconds(3.0f);
    // A fatal assertion in a helper leaves only the helper: the test is marked failed but its
    // remaining lines still run.
    ASSERT_FALSE(TheMenus().IsFadingOut);
}

}  // namespace

TEST(Feedback, TappableLoadingScreenClosesAndItsOpenerSeesIt) {
    GameHarness game;
    ASSERT_NE(Menus::Menu, nullptr);
    Settle(game);
    Menus& menus = TheMenus();

    menus.Loading("Loading");
    game.Step(1);
    ASSERT_TRUE(game.IsShown("Loading"));
    EXPECT_EQ(menus.LoadingImage->color.a, 0.0f);
    // Not tappable: the screen stays.
    game.Tap(game.ScreenCentreOf("Loading"));
    EXPECT_TRUE(game.IsShown("Loading"));

    // The routine writes through this address when it ends, so the flag has to outlive it; the
    // press below lets it finish.
    bool left = false;
    menus.LoadingExit("Finding match");
    menus.StartCoroutine(WaitBehindLoading(&left));
    game.Step(1);
    EXPECT_EQ(game.TextOf("LoadingText"), "FINDING MATCH");
    EXPECT_FLOAT_EQ(menus.LoadingImage->color.a, 0.85f);  // the scene's backdrop
    EXPECT_FALSE(left);
    ASSERT_TRUE(game.Press("Loading"));
    EXPECT_FALSE(game.IsShown("Loading"));
    // No step stands between the press and this check, so it relies on Press running the frame in
    // which the waiting routine wakes and finds the screen gone.
    EXPECT_TRUE(left);

    menus.LoadingDark("Loading");
    game.Step(1);
    EXPECT_FLOAT_EQ(menus.LoadingImage->color.a, 0.85f);
}

TEST(Feedback, OneButtonPopupUnlocksWhenItsDelayIsOver) {
    GameHarness game;
    ASSERT_NE(Menus::Menu, nullptr);
    Settle(game);
    Menus& menus = TheMenus();
    menus.Popup("Wait for it", 2.0f);
    Button* panel = menus.PopupExitButton.get();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->interactable());
    // Quarter seconds add up exactly in binary floating point, so seven steps stop at 1.75 s and
    // the eighth lands on 2 s without rounding blurring the limit.
    game.Step(7, 0.25f);  // 1.75 s
    EXPECT_FALSE(panel->interactable());
    game.Step(1, 0.25f);  // 2 s
    EXPECT_TRUE(panel->interactable());
}

TEST(Feedback, ModeSwitchFadesToBlackBeforeItSwitches) {
    GameHarness game;
    ASSERT_NE(Menus::Menu, nullptr);
    Settle(game);
    Menus& menus = TheMenus();
    ASSERT_TRUE(menus.FadeImage);
    EXPECT_FALSE(menus.FadeImage->enabled());

    Menus::IsSim = true;  // the switch to mode 0 clears it, and nothing else does
    menus.StartCoroutine(menus.LoadGame(0));
    float darkest = 0;
    int frames = 0;
    // The frame cap turns a switch that never comes into a failed assertion below instead of an
    // endless loop.
    while (Menus::IsSim && frames < 600) {
        EXPECT_EQ(Menus::GameMode, 0);
        // Alpha is sampled before the step, so the frame that makes the switch is not counted and
        // a peak of 1 proves full black came earlier.
        darkest = std::max(darkest, menus.FadeImage->color.a);
        game.Step(1);
        ++frames;
    }
    ASSERT_FALSE(Menus::IsSim);
    EXPECT_GT(frames, 10);  // the fade takes its time
    // Black all over before the switch; it starts to clear in the frame of the switch.
    EXPECT_EQ(darkest, 1.0f);
    EXPECT_EQ(menus.FadeImage->color.r, 0.0f);
    EXPECT_GT(menus.FadeImage->color.a, 0.9f);
    // Then the overlay clears again.
    game.StepSeconds(3.0f);
    EXPECT_FALSE(menus.FadeImage->enabled());
}

TEST(Feedback, MuteIsKeptAcrossARestartAndSilencesTheTapSound) {
    const std::string folder = (std::filesystem::temp_directory_path() / "blockbout-feedback-mute").string();
    // Settings left by an aborted run would make the first harness start muted and fail its
    // checks.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    GameHarness::Options options;
    options.dataDir = folder;
    {
        // The block ends this harness before the next one starts on the same folder, as a closed
        // and reopened game would.
        GameHarness game(options);
        ASSERT_NE(Menus::Menu, nullptr);
        EXPECT_FALSE(Menus::MuteMusic);
        EXPECT_FALSE(Menus::MuteSounds);
        TheMenus().ToggleMusic();
        TheMenus().ToggleSounds();
    }
    {
        GameHarness game(options);
        ASSERT_NE(Menus::Menu, nullptr);
        EXPECT_TRUE(Menus::MuteMusic);
        EXPECT_TRUE(Menus::MuteSounds);
        Settle(game);
        Menus& menus = TheMenus();
        menus.Popup("Leave?", [](bool) {});
        game.Step(2);
        ASSERT_TRUE(menus.EffectsSource);
        // An unmuted press leaves the tap sound as the clip, so clearing it first makes a clip set
        // by this press visible.
        menus.EffectsSource->clip = nullptr;
        ASSERT_TRUE(game.Press("PopupTwo2"));
        EXPECT_EQ(Menus::SelectedButton, "PopupTwo2");
        EXPECT_FALSE(menus.EffectsSource->isPlaying());
        EXPECT_EQ(menus.EffectsSource->clip, nullptr);
    }
    std::filesystem::remove_all(folder);
}

TEST(Feedback, TutorialLetsOnlyItsAllowedPressThrough) {
    GameHarness game;
    ASSERT_NE(Menus::Menu, nullptr);
    Settle(game);
    Menus& menus = TheMenus();
    auto* probe = menus.gameObject()->AddComponent<PressProbe>();
    Menus::IsTutorial = true;
    Menus::TutorialAllow = "PopupTwo1";
    const int state = Menus::TutorialState;

    menus.Popup("Ready?", [](bool) {});
    game.Step(2);
    // Press still reports success: the gate does not disable the button, it keeps the press from
    // being passed on and from advancing the tutorial.
    ASSERT_TRUE(game.Press("PopupTwo2"));
    EXPECT_TRUE(probe->presses.empty());
    EXPECT_EQ(Menus::TutorialState, state);

    menus.Popup("Ready?", [](bool) {});
    game.Step(2);
    ASSERT_TRUE(game.Press("PopupTwo1"));
    // The list covers both popups, so the refused PopupTwo2 would show up here too if it had
    // slipped through late.
    EXPECT_EQ(probe->presses, std::vector<std::string>{"PopupTwo1"});
    EXPECT_EQ(Menus::TutorialState, state + 1);
}
