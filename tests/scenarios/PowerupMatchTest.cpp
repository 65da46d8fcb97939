// Crates in a real match through the game scene: the clock drops them, the player's car takes
// one, carries it, opens it and gets its reward on the powerup panel or the nitro counter.
#include <gtest/gtest.h>

#include <string>

#include "arena/Powerup.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "garage/Game.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

TEST(PowerupMatch, ThePlayersCarTakesACrateTheClockDroppedAndGetsItsReward) {
    LogCapture log;
    GameHarness h;
    Game* g = dynamic_cast<Game*>(Menus::GameScript.get());
    ASSERT_NE(g, nullptr);
    h.Step(5);
    h.CloseFirstRun();
    h.Step(2);
    g->DebugMatch = true;
    g->MatchSeed = 21;
    Menus::Hid("MainMenu");
    Menus::Hid("TickerMenu");
    g->StartCoroutine(Game::Menu->LoadGame(1));
    ASSERT_TRUE(h.StepUntil([&] { return g->IsDestruction && g->DestructionStartTime > 0; }, 20));
    ASSERT_EQ(Game::CData.size(), static_cast<size_t>(Game::CarSlots));

    // With eight cars the first crate comes 5 s into the fight, away from every car.
    ASSERT_TRUE(h.StepUntil([&] { return !g->PowerupsForGrabs.empty(); }, 7));
    Ref<Transform> crate = g->PowerupsForGrabs.front();
    ASSERT_TRUE(crate);
    EXPECT_EQ(crate->parent(), g->FragmentsHolder->transform());
    ASSERT_NE(crate->GetComponent<Powerup>(), nullptr);
    h.StepSeconds(0.6f);  // grown and settled
    ASSERT_TRUE(crate) << "nobody took it while it grew";
    EXPECT_NEAR(crate->localScale().x, 0.7f, 0.03f);

    // The player's car runs into it.
    Game::ACreation& car = *Game::CData[0];
    const int nitros = car.NitrosRemaining;
    const float health = car.Health;
    crate->SetPosition(car.Center);
    ASSERT_TRUE(h.StepUntil([&] { return car.AlreadyCollectingPowerup; }, 1));
    EXPECT_EQ(crate->parent(), car.Seat.get());
    for (const auto& t : g->PowerupsForGrabs) EXPECT_NE(t.get(), crate.get()) << "no longer lying about";
    EXPECT_FALSE(crate->GetComponent<Collider>()->enabled());

    // Opened after about 1.2 s; gone and the car free again 1.3 s later.
    h.StepSeconds(1.4f);
    ASSERT_TRUE(crate);
    int shown = -1;
    for (int r = 5; r < 10; ++r)
        if (crate->GetChild(r)->gameObject()->activeSelf()) shown = r - 5;
    ASSERT_GE(shown, 0) << "a reward is shown";
    switch (static_cast<Game::PowerupReward>(shown)) {
        case Game::PowerupReward::Heal: EXPECT_GT(car.Health, health); break;
        case Game::PowerupReward::Nitro:
            EXPECT_EQ(car.NitrosRemaining, nitros + 1);
            EXPECT_EQ(h.TextOf("InGameNitroTimer"), std::to_string(nitros + 1));
            break;
        default:
            EXPECT_TRUE(h.IsShown("InGamePowerup"));
            EXPECT_EQ(car.ActivePowerupBoost, 2);
            EXPECT_EQ(h.TextOf("InGamePowerupText"), Loc::L("StatAbbreviated" + std::to_string(car.ActivePowerup)) + " +2");
            break;
    }
    ASSERT_TRUE(h.StepUntil([&] { return !crate; }, 2));
    EXPECT_FALSE(car.AlreadyCollectingPowerup);

    EXPECT_EQ(log.Count(LogType::Error), 0);
}
