// The game scene starting headless through its framework.
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Menus.h"
#include "server/Server.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

// Checks what the framework has set up by the time the scene is running, then a popup press, the
// launch request and a held touch. Each test builds its own GameHarness, whose construction starts
// the scene, and then reads the outcome, mostly through the Menus statics. Options therefore have
// to be filled in before the harness is built, and a LogCapture declared ahead of it also records
// the start-up messages.
TEST(FrameworkStart, GameSceneStartsItsFrameworkWithEveryRequiredPart) {
    LogCapture log;
    GameHarness game;
    ASSERT_NE(Menus::Menu, nullptr);
    ASSERT_TRUE(Menus::NewUI);
    EXPECT_TRUE(Menus::GameScript);
    EXPECT_TRUE(Menus::PopupMenu);
    EXPECT_TRUE(Menus::LoadingMenu);
    EXPECT_TRUE(Menus::Menu->PopupButton1 && Menus::Menu->PopupButton2 && Menus::Menu->PopupUIText);
    EXPECT_TRUE(Menus::Menu->TapSound);
    ASSERT_TRUE(Menus::FadeMenu);
    // The overlay hangs last under the root, stretched over it.
    Transform* root = Menus::NewUI->transform();
    EXPECT_EQ(root->GetChild(root->childCount() - 1), Menus::FadeMenu->transform());
    auto* fadeRect = dynamic_cast<RectTransform*>(Menus::FadeMenu->transform());
    ASSERT_NE(fadeRect, nullptr);
    EXPECT_EQ(fadeRect->anchorMax(), Vector2(1, 1));
    for (const char* bad : {"malformed", "unknown component", "Missing \"Popup\"", "Missing interface root", "missing prefab"})
        EXPECT_FALSE(log.Contains(LogType::Error, bad)) << bad;
}

TEST(FrameworkStart, PopupPressPlaysTheTapSoundAndBroadcasts) {
    GameHarness game;
    Menus* menus = Menus::Menu;
    ASSERT_NE(menus, nullptr);
    // The answer starts as true, so the false expected below can only come from the callback.
    bool answered = false, answer = true;
    menus->Popup("Leave?", [&](bool yes) {
        answered = true;
        answer = yes;
    });
    // Presses pass once the screen's first fade has cleared it.
    Menus::FadeMenu->SetActive(false);
    game.Step(2);
    ASSERT_TRUE(game.Press("PopupTwo2"));
    EXPECT_TRUE(answered);
    EXPECT_FALSE(answer);
    EXPECT_EQ(Menus::SelectedButton, "PopupTwo2");
    EXPECT_FALSE(game.IsShown("Popup"));
    ASSERT_TRUE(menus->EffectsSource);
    EXPECT_EQ(menus->EffectsSource->clip, menus->TapSound);
}

TEST(FrameworkStart, LaunchAsksTheStrictStandInOnceAndHeldControlsRelease) {
    GameHarness::Options options;
    options.strictServer = true;
    GameHarness game(options);
    ASSERT_NE(game.server(), nullptr);
    EXPECT_TRUE(game.StepUntil([&] { return game.server()->RequestCount("checkUnlocks.php") >= 1; }, 10.0f));
    // One more second gives a repeated request time to arrive; the wait above stops at the first,
    // so the exact count would prove little without it.
    game.StepSeconds(1.0f);
    EXPECT_EQ(game.server()->RequestCount("checkUnlocks.php"), 1);
    // A name nobody asks for counts 0, which shows that the count above belongs to its script and
    // not to requests in general.
    EXPECT_EQ(game.server()->RequestCount("no-such-script.php"), 0);
    game.Hold(Vector2(5, 5), 3);
    EXPECT_EQ(Input::touchCount(), 1);
    game.Release(3);
    // A frame runs after the release so that the touch count is read as the game's next frame sees
    // it.
    game.Step(1);
    EXPECT_EQ(Input::touchCount(), 0);
}

// With no server address the unlock check ends inside the framework's own start-up, before the
// prize receivers are registered: its messages wait for them instead of going nowhere.
TEST(FrameworkStart, AnUnlockCheckEndingInsideTheStartUpReachesItsReceivers) {
    LogCapture log;
    GameHarness::Options options;
    options.startServer = false;
    GameHarness game(options);
    game.Step(5);
    EXPECT_TRUE(Menus::Menu && Menus::Menu->startedUp);
    EXPECT_TRUE(log.Contains(LogType::Warning, "Unlock check failed"));
    EXPECT_FALSE(log.Contains(LogType::Error, "has no receiver"));
}
