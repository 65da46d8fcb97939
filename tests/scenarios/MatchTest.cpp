// Whole matches through the real game scene: the clock and its crates, the endings, the pause
// menu's ways out, the app being paused, and a seeded eight-car match replaying exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/platform/Application.h"
#include "engine/ui/Text.h"
#include "framework/Menus.h"
#include "garage/Game.h"
#include "tests/harness/GameHarness.h"
#include "tools/design_gen.h"

using namespace engine;

namespace {

Game* Controller() { return dynamic_cast<Game*>(Menus::GameScript.get()); }

// Stands in for the results screen: counts its starts and marks the results begun.
struct ResultsProbe {
    int starts = 0;
    std::vector<float> crates;  // engine times of the crate drops
    void Install(Game& g) {
        g.OnRoutine("GameOver", [this, &g]() -> Routine {
            ++starts;
            g.IsGameOver = true;
            co_return;
        });
        g.OnRoutine("CreatePowerup", [this]() -> Routine {
            crates.push_back(Time::time);
            co_return;
        });
    }
};

// Seven opponents from the server's tier-0 designs (or all of one design) with fixed database
// numbers.
void FillOpponents(int count = Game::CarSlots, const std::string& design = "") {
    const auto pool = designgen::GenerateSeedPool(8);
    std::vector<std::string> tier0;
    for (const auto& d : pool)
        if (d.tier == 0) tier0.push_back(d.creation);
    ASSERT_GE(tier0.size(), 7u);
    Game::CData.assign(static_cast<size_t>(count), nullptr);
    for (int i = 1; i < count; ++i) {
        auto car = std::make_shared<Game::ACreation>();
        car->Name = "Rival" + std::to_string(i);
        car->CarData = design.empty() ? tier0[static_cast<size_t>(i - 1)] : design;
        car->DatabaseID = 1000 + 37 * i;
        Game::CData[static_cast<size_t>(i)] = car;
    }
}

// Boots, fills the opponents and starts a match; returns once the fight has begun.
// Frames of dt (a replay steps one physics step per frame, whatever the boot left over).
void StartMatch(GameHarness& h, Game& g, ResultsProbe& probe, int matchLength, int seed, float dt = 1.0f / 60.0f,
                const std::string& design = "") {
    h.Step(5, dt);
    h.CloseFirstRun();
    h.Step(2, dt);
    probe.Install(g);
    g.MatchLength = matchLength;
    g.MatchSeed = seed;
    FillOpponents(Game::CarSlots, design);
    Menus::Hid("MainMenu");
    Menus::Hid("TickerMenu");
    g.StartCoroutine(Game::Menu->LoadGame(1));
    ASSERT_TRUE(h.StepUntil([&] { return g.IsDestruction && g.DestructionStartTime > 0; }, 20, dt));
}

Color TimerColor(const GameHarness& h) {
    GameObject* go = h.Find("InGameTimer");
    auto* t = go ? go->GetComponent<engine::Text>() : nullptr;
    return t ? static_cast<Color>(t->color) : Color(0, 0, 0, 0);
}

GameHarness::Options Dev() {
    GameHarness::Options o;
    o.developmentBuild = true;
    return o;
}

}  // namespace

TEST(Match, ClockCratesAndOneResultsScreen) {
    LogCapture log;
    GameHarness h(Dev());
    Game* g = Controller();
    ASSERT_NE(g, nullptr);
    ResultsProbe probe;
    StartMatch(h, *g, probe, 30, 11);
    EXPECT_EQ(h.TextOf("InGameTimer"), "30");
    EXPECT_TRUE(h.IsShown("InGameStats"));
    EXPECT_EQ(h.TextOf("InGameRemainingValue"), "8<size='26'>/8</size>");
    const float start = g->DestructionStartTime;

    // With eight cars a crate every 5 s.
    ASSERT_TRUE(h.StepUntil([&] { return g->MatchTimeRemaining < 14; }, 20));
    ASSERT_EQ(probe.crates.size(), 3u);
    for (size_t k = 0; k < probe.crates.size(); ++k)
        EXPECT_NEAR(probe.crates[k] - start, 5.0f * static_cast<float>(k + 1), 0.1f) << "crate " << k;
    EXPECT_EQ(TimerColor(h), Color::white());
    ASSERT_TRUE(h.StepUntil([&] { return g->MatchTimeRemaining < 9.9f; }, 6));
    EXPECT_EQ(TimerColor(h), Color(1, 0, 0, 1)) << "red below 10";
    EXPECT_EQ(h.TextOf("InGameTimer"), "10");

    // A second ending 1 s before the clock's: one results screen, 2 s after the first.
    ASSERT_TRUE(h.StepUntil([&] { return g->MatchTimeRemaining < 1; }, 12));
    g->StartNamed("GameOverBegin");
    EXPECT_FALSE(h.IsShown("InGamePause"));
    EXPECT_FALSE(h.IsShown("InGameGo"));
    ASSERT_TRUE(h.StepUntil([&] { return h.TextOf("InGameTimer") == "0"; }, 3));
    ASSERT_TRUE(h.StepUntil([&] { return probe.starts > 0; }, 3));
    h.StepSeconds(3);
    EXPECT_EQ(probe.starts, 1);
    EXPECT_TRUE(g->TimeExpired);
    EXPECT_FALSE(log.Contains(LogType::Error, "outine"));
}

TEST(Match, EndGameRetiresThePlayerAndTheClockLaterStartsNoSecondResults) {
    GameHarness h(Dev());
    Game* g = Controller();
    ASSERT_NE(g, nullptr);
    ResultsProbe probe;
    StartMatch(h, *g, probe, 8, 3);
    ASSERT_TRUE(h.Press("InGamePause"));
    ASSERT_TRUE(h.Press("PauseEndGame"));
    const Game::ACreation& you = *Game::CData[0];
    EXPECT_TRUE(g->YouQuit);
    EXPECT_TRUE(you.Quit);
    EXPECT_EQ(you.Health, 0);
    EXPECT_NEAR(you.FinishTime, Time::time, 0.05f);
    EXPECT_TRUE(you.Ragdolled) << "the retired player's driver is thrown out";
    if (!g->CharParams.empty() && g->CharParams[0].Character) {
        EXPECT_EQ(g->CharParams[0].Character->transform()->parent(), nullptr);
    }
    EXPECT_EQ(h.TextOf("InGameRemainingValue"), "7<size='26'>/8</size>");
    ASSERT_FALSE(g->FeedObjectsToDestroy.empty());
    const auto line = g->FeedObjectsToDestroy.back();
    ASSERT_TRUE(line);
    auto* label = line->transform()->GetChild(0)->GetComponent<engine::Text>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, Menus::PlayerName + " retired");
    EXPECT_FALSE(h.IsShown("PauseMenu"));
    h.StepSeconds(1.9f);
    EXPECT_EQ(probe.starts, 0);
    h.StepSeconds(0.2f);
    EXPECT_EQ(probe.starts, 1);
    EXPECT_FALSE(g->TimeExpired);
    // The clock runs on through the results; at 0 the ending only marks the time.
    ASSERT_TRUE(h.StepUntil([&] { return g->TimeExpired; }, 10));
    h.StepSeconds(3);
    EXPECT_EQ(probe.starts, 1);
    // Feed lines go after 5.5 s (the opponents' later kills add lines of their own).
    EXPECT_FALSE(line) << "the retirement line is gone";
}

TEST(Match, PauseResetRunsOneClockOnFreshRecords) {
    GameHarness h(Dev());
    Game* g = Controller();
    ASSERT_NE(g, nullptr);
    ResultsProbe probe;
    StartMatch(h, *g, probe, 60, 5);
    h.StepSeconds(2);
    Game::ACreation& old = *Game::CData[3];
    old.Dead = true;
    old.AlreadyCollectingPowerup = true;
    old.FinishTime = 4;
    const std::string name = old.Name;
    const int id = old.DatabaseID;
    const Game::ACreationPtr pending = Game::CData[4];
    g->StartCoroutine(g->CarQuit(4, "", 1));  // a retirement pending at the restart
    ASSERT_TRUE(pending->SoonToQuit);
    ASSERT_TRUE(h.Press("InGamePause"));
    ASSERT_TRUE(h.Press("PauseReset"));
    ASSERT_TRUE(h.StepUntil([&] { return g->IsDestruction && g->MatchTimeRemaining < 59.5f; }, 20));
    const Game::ACreation& fresh = *Game::CData[3];
    EXPECT_FALSE(fresh.Dead);
    EXPECT_FALSE(fresh.AlreadyCollectingPowerup);
    EXPECT_TRUE(std::isinf(fresh.FinishTime));
    EXPECT_EQ(fresh.Name, name);
    EXPECT_EQ(fresh.DatabaseID, id);
    const float before = g->MatchTimeRemaining;
    h.Step(30);
    EXPECT_NEAR(before - g->MatchTimeRemaining, 0.5f, 0.02f) << "one clock";
    // Left running, the old retirement would finish within 24 s (the fight may retire the fresh
    // car on its own, so the old record is what tells).
    h.StepSeconds(25);
    EXPECT_FALSE(pending->Quitting || pending->Quit) << "the old retirement was stopped";
    EXPECT_EQ(probe.starts, 0);
}

TEST(Match, PausingTheAppForfeitsAMatchButNotATestDrive) {
    // In the versus intro (a player's build has one).
    {
        GameHarness h;
        Game* g = Controller();
        ASSERT_NE(g, nullptr);
        h.Step(5);
        h.CloseFirstRun();
        h.Step(2);
        g->TutorialActive = false;
        FillOpponents();
        g->StartCoroutine(Game::Menu->LoadGame(1));
        ASSERT_TRUE(h.StepUntil([&] { return h.IsShown("VersusMenu"); }, 20));
        Engine::RaiseApplicationPause(true);
        EXPECT_TRUE(g->YouDisconnected);
        EXPECT_FALSE(h.IsShown("VersusMenu"));
        ASSERT_TRUE(h.StepUntil([&] { return Menus::GameMode == 0; }, 10));
        h.Step(3);
        EXPECT_FALSE(g->IsDestruction);
        EXPECT_TRUE(h.IsShown("Popup"));
    }
    // A test drive and the tutorial's match go on.
    for (bool tutorial : {false, true}) {
        GameHarness h(Dev());
        Game* g = Controller();
        ASSERT_NE(g, nullptr);
        h.Step(5);
        h.CloseFirstRun();
        h.Step(2);
        Menus::Hid("MainMenu");
        Menus::Hid("TickerMenu");
        g->TestDrive = !tutorial;
        g->TutorialActive = tutorial;
        g->TestDriveData = g->DefaultCarString;
        if (tutorial) FillOpponents();
        g->StartCoroutine(Game::Menu->LoadGame(1));
        ASSERT_TRUE(h.StepUntil([&] { return g->IsDestruction; }, 20));
        Engine::RaiseApplicationPause(true);
        h.Step(30);
        EXPECT_EQ(Menus::GameMode, 1) << (tutorial ? "tutorial" : "test drive");
        EXPECT_FALSE(g->YouDisconnected);
        g->TutorialActive = false;
    }
}

TEST(Match, TestDriveEndsWithoutResults) {
    GameHarness h(Dev());
    Game* g = Controller();
    ASSERT_NE(g, nullptr);
    ResultsProbe probe;
    h.Step(5);
    h.CloseFirstRun();
    h.Step(2);
    probe.Install(*g);
    Menus::Hid("MainMenu");
    Menus::Hid("TickerMenu");
    g->TestDrive = true;
    g->TestDriveData = g->DefaultCarString;
    g->StartCoroutine(Game::Menu->LoadGame(1));
    ASSERT_TRUE(h.StepUntil([&] { return g->IsDestruction; }, 20));
    g->StartNamed("GameOverBegin");
    EXPECT_TRUE(h.IsShown("InGamePause")) << "a test drive has no ending";
    h.StepSeconds(3);
    EXPECT_EQ(probe.starts, 0);
    ASSERT_TRUE(h.Press("InGamePause"));
    h.Step(2);
    ASSERT_TRUE(h.IsShown("PauseMenu"));
    ASSERT_TRUE(h.Press("PauseEndGame"));
    ASSERT_TRUE(h.StepUntil([&] { return Menus::GameMode == 0 && !g->IsDestruction; }, 10));
    EXPECT_EQ(probe.starts, 0);
}

namespace {

// What ran before a match: a replay must not depend on it.
struct Boot {
    int extraFrames = 0;    // frames stepped before the match (server replies come in a varying number)
    float frameDt = 0;      // their length: a later engine clock at the match's start
    int draws = 0;          // draws taken from the engine's shared random stream before it
};

// One seeded 45 s match, traced once a second: every car's footprint, health, flags, credit and
// target. Ends at the results, or after its first `seconds` when that is less.
std::string PlaySeeded(int seed, int& results, Boot boot = {}, int seconds = 60) {
    GameHarness h(Dev());
    Game* g = Controller();
    if (!g) return "no controller";
    ResultsProbe probe;
    h.Step(boot.extraFrames, boot.frameDt);
    for (int k = 0; k < boot.draws; ++k) Random::value();
    StartMatch(h, *g, probe, 45, seed, 0.02f);
    std::vector<Vector3> spawn;
    for (const auto& car : Game::CData) spawn.push_back(car->CenterFootprint);
    std::ostringstream out;
    out.precision(9);
    for (int s = 0; s < seconds && probe.starts == 0; ++s) {
        h.Step(50, 0.02f);
        out << "t" << s;
        for (const auto& car : Game::CData)
            out << " |" << car->CenterFootprint.x << "," << car->CenterFootprint.y << "," << car->CenterFootprint.z
                << " " << car->Health << " " << car->Dead << car->Quit << " " << car->StatKills << " "
                << car->StatDamageDealt << " " << car->Target;
        out << "\n";
    }
    results = probe.starts;
    if (seconds < 60) return out.str();
    // The ending matches the cars: by time, by the player dropping out, or one car left.
    const Game::ACreation& you = *Game::CData[0];
    int standing = 0;
    for (const auto& car : Game::CData) {
        if (!car->Dead) ++standing;
        EXPECT_EQ(std::isfinite(car->FinishTime), car->Dead || car->Quit) << car->Name;
    }
    EXPECT_TRUE(g->TimeExpired || you.Dead || you.Quit || standing == 1);
    // The opponents drove themselves away from their places on the ring.
    for (size_t i = 1; i < Game::CData.size(); ++i)
        EXPECT_GT(Vector3::Distance(Game::CData[i]->CenterFootprint, spawn[i]), 3) << "opponent " << i;
    return out.str();
}

// The first line where two traces part, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string p, q;
    while (true) {
        const bool more = static_cast<bool>(std::getline(x, p)), other = static_cast<bool>(std::getline(y, q));
        if (!more && !other) return "none";
        if (p != q || more != other) return p + "\n  vs\n" + q;
    }
}

}  // namespace

TEST(Match, ASeededEightCarMatchPlaysToOneEndingAndReplaysExactly) {
    int results = 0;
    const std::string trace = PlaySeeded(21, results);
    EXPECT_EQ(results, 1) << trace;

    // The same seed after a longer boot that used the shared random stream, with a later clock
    // and with menus that ran physics steps of their own: the same match.
    for (const Boot& boot : {Boot{37, 0.00005f, 11}, Boot{38, 1.0f / 60.0f, 11}, Boot{41, 1.0f / 60.0f, 0}, Boot{53, 1.0f / 60.0f, 3}}) {
        int again = 0;
        const std::string replay = PlaySeeded(21, again, boot);
        EXPECT_EQ(again, 1) << boot.frameDt;
        EXPECT_EQ(trace, replay) << boot.extraFrames << "x" << boot.frameDt << ": " << FirstDifference(trace, replay);
    }

    int other = 0;
    const std::string start = trace.substr(0, trace.find("t10 "));
    EXPECT_NE(start, PlaySeeded(22, other, {}, 10)) << "another seed, another match";
}

TEST(Match, TheFullLengthClockRunsDownWithEightDefaultCars) {
    GameHarness h(Dev());
    Game* g = Controller();
    ASSERT_NE(g, nullptr);
    ResultsProbe probe;
    StartMatch(h, *g, probe, 200, 7, 0.02f, g->DefaultCarString);
    EXPECT_EQ(h.TextOf("InGameTimer"), "200");
    // The clock runs on through an early ending and the results, down to 0.
    for (int s = 0; s < 205 && !g->TimeExpired; ++s) {
        h.Step(50, 0.02f);
        const std::string shown = h.TextOf("InGameTimer");
        ASSERT_FALSE(shown.empty());
        EXPECT_NEAR(std::stof(shown), g->MatchTimeRemaining, 1.05f) << "at " << s << " s";
    }
    EXPECT_TRUE(g->TimeExpired);
    EXPECT_EQ(h.TextOf("InGameTimer"), "0");
    h.StepSeconds(3, 0.02f);
    EXPECT_EQ(probe.starts, 1) << "one results screen, whatever ended the match";
}
