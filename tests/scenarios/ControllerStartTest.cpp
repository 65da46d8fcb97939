// The game controller starting in the real game scene, after its framework.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "services/ServerTunables.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

TEST(ControllerStart, GameSceneStartsTheControllerAfterItsFrameworkIntoTheMenus) {
    LogCapture log;
    GameHarness game;
    auto* g = dynamic_cast<Game*>(Menus::GameScript.get());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Game::Menu.get(), Menus::Menu);
    // The framework registered the tunables first; the catalogue read them.
    EXPECT_EQ(Menus::TunesList.size(), ServerTunables.size());
    EXPECT_EQ(g->CraftTypes.size(), static_cast<size_t>(Game::TypeCount));
    EXPECT_FALSE(log.Contains(LogType::Warning, "not registered"));
    // A first launch, handed over to the menus.
    EXPECT_TRUE(Saver::GetBoolean("LaunchedBefore"));
    EXPECT_TRUE(g->TutorialActive);
    EXPECT_FALSE(Menus::PlayerName.empty());
    EXPECT_TRUE(Saver::GetBoolean("EnteredPlayerName"));
    EXPECT_EQ(Menus::GameMode, 0);
    EXPECT_EQ(Game::CData.size(), static_cast<size_t>(Game::CarSlots));
    EXPECT_FALSE(log.Contains(LogType::Error, "does not start"));
}
