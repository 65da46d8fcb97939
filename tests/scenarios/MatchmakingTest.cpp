// Matchmaking in the running game against the stand-in: the finding-match screen and its
// counters, the minimum time it stays up, the match it starts, and every way a search ends
// without one (the player leaving, a restart, a server fault).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/GameObject.h"
#include "engine/physics/Rigidbody.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "server/Server.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

// Each test calls Boot itself, because options differ and some tests boot several times.
// StartSearch then leaves the finding-match screen up, and the test steps frames until the search
// ends one way or another.
class MatchmakingFlow : public ::testing::Test {
protected:
    // The options come by value and the seed is overwritten, so every boot gets the same server
    // seed whatever the caller passed. The default car goes into the first slot because that is
    // the slot StartSearch presses.
    void Boot(GameHarness::Options options = {}) {
        options.serverSeed = 7;
        h = std::make_unique<GameHarness>(options);
        g = dynamic_cast<Game*>(Menus::GameScript.get());
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(h->PastFirstRun());
        Saver::Set("SlotData0", g->DefaultCarString);
    }
    // Hands the name straight to the menu and checks nothing about the button. The restart test
    // uses this to press a slot while the loading screen is up.
    void Press(const std::string& name) { Menus::Menu->ButtonWasPressedBroadcast(name); }
    // Play, then the first slot.
    void StartSearch() {
        Menus::Hid("MainMenu");
        g->ShowPlay();
        Press("PlayCompete");
        ASSERT_TRUE(h->IsShown("SlotsMenu"));
        Press("SlotsButton0");
        ASSERT_TRUE(h->IsShown("Loading"));
    }
    // Frames with real time for the loopback server.
    void StepReal(int frames, int ms = 5) {
        // Each frame is followed by a sleep of at least ms, so StepReal(150) lets 750 ms or more
        // pass. With ms at 0 it runs frames without waiting on the wall clock.
        for (int i = 0; i < frames; ++i) {
            h->Step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    }
    // Counts entries, not occurrences: an entry holding the fragment twice adds one. Entries of
    // every log type are searched.
    static int Count(const LogCapture& log, const std::string& fragment) {
        int n = 0;
        for (const LogEntry& e : log.entries()) n += e.text.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }
    // Starts at 1 because slot 0 is the player's own car. An empty list also counts as no
    // opponents.
    static bool NoOpponents() {
        for (size_t i = 1; i < Game::CData.size(); ++i)
            if (Game::CData[i]) return false;
        return true;
    }
    // The state a search must leave behind when no match comes of it. The checks are EXPECTs, so
    // one failure still shows the others, and the label names the case.
    void ExpectMenusIntact(const char* label) {
        EXPECT_FALSE(h->IsShown("Loading")) << label;
        EXPECT_TRUE(h->IsShown("SlotsMenu")) << label;
        EXPECT_EQ(Menus::GameMode, 0) << label;
        EXPECT_TRUE(NoOpponents()) << label;
    }

    std::unique_ptr<GameHarness> h;
    // Looked up again by each Boot, so it belongs to the harness now in h.
    Game* g = nullptr;
};

}  // namespace

TEST_F(MatchmakingFlow, AReplyFillsTheOpponentsAfterTheMinimumTimeAndStartsTheMatch) {
    struct Case {
        bool allStar;
        // Bounds in game seconds for how long the screen stays up; the all-star case has a longer
        // minimum and a longer maximum.
        float low, high;
    };
    for (const Case c : {Case{false, 1.5f, 10}, Case{true, 3, 20}}) {
        Boot();
        LogCapture log;
        Saver::Set("AllStarTut", true);  // its one-time hint would cover the screen
        if (c.allStar) Saver::Set("Experience", g->AllStarXPCap());
        // Checked both ways: the ordinary case must start below the cap, or it would be measured
        // against the wrong bounds.
        ASSERT_EQ(g->AtAllStarCap(), c.allStar);
        StartSearch();
        EXPECT_EQ(h->TextOf("LoadingText"), text::ToUpperInvariant(Loc::L("Finding match")));
        EXPECT_EQ(h->TextOf("LoadingMatchText"), "0/0");
        const float start = Time::time;
        int most = 0, gamesBefore = 0;
        bool countsUp = true;
        // The limit of 25 lies above both upper bounds, so a search of 22 s still ends the wait
        // and fails on the measured time below.
        ASSERT_TRUE(h->StepUntil(
            [&] {
                const std::string line = h->TextOf("LoadingMatchText");
                const auto parts = text::Split(line, '/');
                if (parts.size() == 2) {
                    // The fallbacks make unreadable text fail: 99 breaks the limit of 7, and -1 is
                    // below any earlier count, so "3/x" clears countsUp for good.
                    most = std::max(most, text::ParseIntOr(parts[0], 99));
                    const int games = text::ParseIntOr(parts[1], -1);
                    countsUp = countsUp && games >= gamesBefore;
                    gamesBefore = games;
                }
                return !h->IsShown("Loading");
            },
            25));
        const float shown = Time::time - start;
        // The 0.05 s of slack allows for measuring in whole frames: the all-star case passes from
        // 2.95 to 20.05 s.
        EXPECT_GE(shown, c.low - 0.05f);
        EXPECT_LE(shown, c.high + 0.05f);
        EXPECT_LE(most, 7);
        EXPECT_TRUE(countsUp);
        EXPECT_EQ(h->server()->RequestCount("Matchmaking.php"), 1);
        EXPECT_TRUE(log.Contains(LogType::Log, "Matchmaking reply: "));

        // Seven opponents from the stand-in; the player's slot is the set-up's.
        ASSERT_TRUE(h->StepUntil([&] { return Menus::GameMode == 1 && h->IsShown("VersusMenu"); }, 10));
        // Fatal, since the loop below indexes every slot up to CarSlots.
        ASSERT_EQ(Game::CData.size(), static_cast<size_t>(Game::CarSlots));
        for (int i = 1; i < Game::CarSlots; ++i) {
            ASSERT_TRUE(Game::CData[static_cast<size_t>(i)]) << i;
            const Game::ACreation& car = *Game::CData[static_cast<size_t>(i)];
            EXPECT_TRUE(Game::ValidOpponentName(car.Name)) << car.Name;
            EXPECT_GT(car.DatabaseID, 0);
            EXPECT_EQ(text::Split(car.FaceData, ',').size(), 64u) << "a default face for an empty one";
            EXPECT_TRUE(car.SeatRigidbody) << "slot " << i << " drives";
        }
        EXPECT_TRUE(Game::CData[0]->IsYou);
        EXPECT_FALSE(h->IsShown("PlayMenu"));
        EXPECT_FALSE(h->IsShown("SlotsMenu"));
        EXPECT_FALSE(h->IsShown("Popup"));
        EXPECT_FALSE(log.Contains(LogType::Error, ""));
        // Boot's assignment would build the next harness before destroying this one, so the old
        // one has to go first.
        h.reset();
    }
}

TEST_F(MatchmakingFlow, ADevelopmentBuildClosesTheScreenAtTheReply) {
    GameHarness::Options o;
    o.developmentBuild = true;
    Boot(o);
    StartSearch();
    const float start = Time::time;
    ASSERT_TRUE(h->StepUntil([&] { return !h->IsShown("Loading"); }, 10));
    // 1.5 s is the shortest wait the ordinary search is held to above, so ending sooner shows that
    // wait was skipped.
    EXPECT_LT(Time::time - start, 1.5f) << "no minimum time";
    ASSERT_TRUE(h->StepUntil([&] { return Menus::GameMode == 1 && Game::OpponentsReady(); }, 10));
}

TEST_F(MatchmakingFlow, LeavingTheScreenDropsALateReply) {
    LogCapture log;
    Boot();
    // Set before the search so that its request meets the delay. The five frames below sleep about
    // 25 ms in all, leaving the reply still pending when the player leaves.
    h->server()->faults().SetDelay("Matchmaking.php", 400);
    StartSearch();
    StepReal(5);
    ASSERT_TRUE(h->Press("Loading"));
    EXPECT_FALSE(h->IsShown("Loading"));
    // At least 750 ms of real time carries the test past the 400 ms delay; the 600 frames after it
    // give the game ample chance to act on a late reply.
    StepReal(150);
    StepReal(600, 0);
    ExpectMenusIntact("left");
    EXPECT_FALSE(h->IsShown("Popup"));
    EXPECT_EQ(Count(log, "Matchmaking reply"), 0);
}

TEST_F(MatchmakingFlow, ARestartMidSearchLeavesOneSearch) {
    LogCapture log;
    GameHarness::Options o;
    o.developmentBuild = true;
    Boot(o);
    h->server()->faults().SetDelay("Matchmaking.php", 1000);
    StartSearch();
    // Stops as soon as the counter moves. The sleeps ask for 90 ms at most against a 1000 ms
    // delay, so the first request should still be open at the restart.
    for (int i = 0; i < 90 && h->TextOf("LoadingMatchText") == "0/0"; ++i) StepReal(1, 1);
    EXPECT_NE(h->TextOf("LoadingMatchText"), "0/0") << "the first search counts";
    Press("SlotsButton0");
    EXPECT_EQ(h->TextOf("LoadingMatchText"), "0/0") << "the new search starts over";
    auto started = [] { return Menus::GameMode == 1 && Game::OpponentsReady(); };
    for (int i = 0; i < 400 && !started(); ++i) StepReal(1, 10);
    ASSERT_TRUE(started());
    // Another half second or more, so that a second reply would be logged before the count is
    // taken.
    StepReal(100);
    EXPECT_EQ(Count(log, "Matchmaking reply: "), 1) << "only the new search handles a reply";
    EXPECT_EQ(Count(log, "Matchmaking failed"), 0);
}

TEST_F(MatchmakingFlow, EveryServerFaultGivesThePopupAndKeepsTheMenus) {
    struct Case {
        const char* label;
        void (*apply)(bbserver::Server&);
    };
    const Case cases[] = {
        {"refused", [](bbserver::Server& s) { s.SetRefuse(true); }},
        {"500", [](bbserver::Server& s) { s.faults().SetHttp500("Matchmaking.php", -1); }},
        {"garbage", [](bbserver::Server& s) { s.faults().SetGarbage("Matchmaking.php", true); }},
        {"truncated", [](bbserver::Server& s) { s.faults().SetTruncate("Matchmaking.php", true); }},
        {"17 s late", [](bbserver::Server& s) { s.faults().SetDelay("Matchmaking.php", 17000); }},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Boot();
        // Applied after Boot, so the set-up runs against a working server and only the search
        // meets the fault.
        c.apply(*h->server());
        StartSearch();
        ASSERT_TRUE(h->StepUntil([&] { return h->IsShown("Popup"); }, 30)) << c.label;
        EXPECT_EQ(h->TextOf("PopupHeadText"), Loc::L("Error")) << c.label;
        EXPECT_EQ(h->TextOf("PopupText"), Loc::L("TryLater")) << c.label;
        ExpectMenusIntact(c.label);
        EXPECT_TRUE(log.Contains(LogType::Warning, "Matchmaking")) << c.label;
        // A match that started behind the popup would show up in this extra second.
        h->StepSeconds(1);
        EXPECT_EQ(Menus::GameMode, 0) << c.label;
        h->server()->SetRefuse(false);
        h->server()->faults().Clear();
        h.reset();
    }
}

// The whole way: Play, a slot, the search, a seeded match against the stand-in's cars, the
// results paid from the final cars, and Continue back to the Play screen; then a second match
// left by pausing the app on its results keeps what they paid.
TEST_F(MatchmakingFlow, AFoundMatchIsPaidByTheResultsAndContinueReturnsToPlay) {
    GameHarness::Options o;
    o.developmentBuild = true;
    Boot(o);
    g->MatchSeed = 5;
    g->MatchLength = 20;
    // Taken before the match so the results can be checked as differences, whatever the profile
    // already held.
    const int xp = Saver::GetInt("Experience");
    const int diamonds = g->GetCurrency(Game::Curr::Diamonds);
    const int finishes = Saver::GetInt("Finishes"), firsts = Saver::GetInt("FirstPlaces"),
              top3 = Saver::GetInt("StatTop3");
    StartSearch();
    ASSERT_TRUE(h->StepUntil([&] { return Menus::GameMode == 1 && g->IsDestruction; }, 15));
    ASSERT_TRUE(h->StepUntil([&] { return g->IsGameOver; }, 40)) << "the match ends and the results start";
    EXPECT_TRUE(h->IsShown("GameOverMenu"));

    // The results agree with the cars as they ended.
    const auto order = Game::GameOverOrder(Game::CData);
    // Ranks count from 1, so index 2 gives rank 3; 0 would mean the player's car is missing from
    // the order.
    int rank = 0;
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == Game::CData[0]) rank = static_cast<int>(i) + 1;
    EXPECT_EQ(g->GameOverYourRank, rank);
    const Game::ACreation& you = *Game::CData[0];
    // Running out of time counts as a finish even for a wrecked car; otherwise the car must be
    // neither dead nor quit.
    EXPECT_EQ(Saver::GetInt("Finishes"), finishes + (g->TimeExpired || (!you.Dead && !you.Quit) ? 1 : 0));
    EXPECT_EQ(Saver::GetInt("FirstPlaces"), firsts + (rank == 1 ? 1 : 0));
    // A first place raises this count as well as FirstPlaces; rank 3 still adds one, rank 4
    // nothing.
    EXPECT_EQ(Saver::GetInt("StatTop3"), top3 + (rank <= 3 ? 1 : 0));
    EXPECT_EQ(Saver::GetInt("Experience"), xp + g->GameOverXPEarned);
    // Only a lower bound, unlike the experience above, which must match exactly.
    EXPECT_GE(g->GetCurrency(Game::Curr::Diamonds), diamonds + g->GameOverCurrency1Earned);

    h->StepSeconds(2.5f);  // the XP bar and the buttons' delay
    // The bonus video's offer takes the place of Continue when a video is ready.
    ASSERT_TRUE(h->Press(h->IsShown("GameOverBonusMenu") ? "GameOverBonusExit" : "GameOverContinue"));
    ASSERT_TRUE(h->StepUntil([&] { return Menus::GameMode == 0 && h->IsShown("PlayMenu"); }, 10))
        << "back on the Play screen";
    EXPECT_FALSE(h->IsShown("GameOverMenu"));

    // A second match, left by pausing the app on the results: what they paid stays.
    StartSearch();
    // One wait covers both the search and the whole match, hence the longer limit.
    ASSERT_TRUE(h->StepUntil([&] { return g->IsGameOver; }, 60));
    // Read once the results have begun, when the experience is already paid, as the first match
    // showed. Equality at the end catches both a lost payment and a second one.
    const int paidXP = Saver::GetInt("Experience");
    g->OnApplicationPause(true);
    ASSERT_TRUE(h->StepUntil([&] { return Menus::GameMode == 0 && !g->IsDestruction; }, 10));
    EXPECT_EQ(Saver::GetInt("Experience"), paidXP);
}
