// The online layer's match start, roster and relay on a small scene: records, live start
// messages, rosters, relayed methods and the rematch answers.
#include <gtest/gtest.h>

#include <algorithm>

#include "FrameworkFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Settings.h"

using namespace engine;

namespace {
// Stands in for the game controller's online receivers.
struct OnlineReceiver : Behaviour {
    // The log is static, so one list serves whichever receiver instance the scene builds and the
    // tests read it without a pointer to the component. It outlives a test, which is why SetUp
    // clears it.
    static inline std::vector<std::string> log;
    OnlineReceiver() {
        // The handlers capture a pointer to a string literal, which stays valid after the loop
        // ends. An entry is the message name, then ":" and the payload if that is text or an
        // integer, so BeginGame sent with 3 is logged as "BeginGame:3".
        for (const char* m : {"BeginGame", "MatchPrefixOpponent", "OpponentFire", "ButtonWasPressed", "SetupGame"})
            OnMessage(m, [m](const MsgArg& a) {
                std::string entry = m;
                if (a.IsString()) entry += ":" + a.AsString();
                if (a.IsInt()) entry += ":" + std::to_string(a.AsInt());
                log.push_back(entry);
            });
        // A request for the prefix is answered inside the handler itself: the static is filled
        // before the call returns, and the entry is logged after it.
        OnMessage("MatchPrefixGenerate", [] {
            Menus::MatchPrefix = "design,,,0";
            log.push_back("MatchPrefixGenerate");
        });
    }
    // rfind with start 0 can match at the front of an entry and nowhere else, so "BeginGame"
    // counts "BeginGame:2" and "BeginGame:8" alike, while "BeginGame:2" asks for that mode.
    static int Count(const std::string& prefix) {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }
};
// Registration runs during static initialisation, before a test builds the scene text that names
// this component type.
const bool registered = ComponentRegistry::Register<OnlineReceiver>("OnlineReceiver");

// Menus and the receiver sit on the same object. The speech text and the rematch button are real
// components because tests read their text and interactable state through the Menus pointer.
const char* kScene = R"({"objects": [
 {"name": "FrameworkObject", "components": [{"type": "Menus"}, {"type": "OnlineReceiver"}]},
 {"name": "UI", "layer": 5, "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]},
  "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}],
  "children": [
   {"name": "GameOver", "transform": {"type": "RectTransform"}, "children": [
     {"name": "GameOverSpeechBubble", "transform": {"type": "RectTransform"}, "children": [
       {"name": "GameOverSpeech", "transform": {"type": "RectTransform"}, "components": [{"type": "Text"}]}]},
     {"name": "GameOverRematch", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]},
     {"name": "GameOverQuit", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]}]}]}]})";

// The menu state under test is mostly static and survives from one test to the next, so the
// fixture resets it by hand. Outgoing messages end up in relayed instead of a network, where tests
// count and search them.
class OnlineMatchTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        (void)registered;
        OnlineReceiver::log.clear();
        NewFrameworkRun();
        Menus::RandomSeed = 0;
        Menus::NextMode = 0;
        Menus::RetainingRandomSeed = false;
        Menus::OnlinePlayers.clear();
        Menus::GameCenterPlayersToMatch = 0;
        Menus::GameCenterFoundMatchRecently = false;
        Menus::WaitingForRematch = false;
        Menus::RematchResponse = 0;
        Menus::RematchStarts = 0;
        Menus::MatchAction.clear();
        Menus::MatchActionCapLogged = false;
        relayed.clear();
        // The transport must be in place before the scene is built, so that anything sent from
        // then on is caught. It captures this fixture, so TearDown has to drop it before the
        // fixture is destroyed.
        Menus::RelayTransport = [this](const std::string& m) { relayed.push_back(m); };
        ASSERT_TRUE(SceneManager::BuildFromText(kScene, "online-test.json"));
        Frames(1, 0.02f);
        menus = Menus::Menu;
        // A fatal failure in SetUp keeps the test body from running, so the tests can use menus
        // without a null check.
        ASSERT_NE(menus, nullptr);
        // The comma and the spaces are deliberate: records are split at commas, so a name sent
        // unescaped would shift the fields behind it.
        Menus::PlayerName = "Pilot, the Great";
    }
    void TearDown() override {
        Menus::RelayTransport = nullptr;
        Menus::InstanceExists = false;
        Menus::Menu = nullptr;
        Menus::PlayerName.clear();
        FrameworkTest::TearDown();
    }
    // Both flags have to be false before anything is relayed; with either one set, GameCenterSend
    // sends nothing.
    void Live() {
        Menus::IsSim = false;
        Menus::IsSinglePlayer = false;
    }
    // Builds one roster entry. Welcome(6, 5, "b") gives "6,0,Bo,5,b,gcb,,,,d1,,,0": mode first,
    // name third, seed fourth, key fifth.
    static std::string Welcome(int mode, int seed, const std::string& key, const std::string& name = "Bo") {
        return std::to_string(mode) + ",0," + name + "," + std::to_string(seed) + "," + key + ",gc" + key + ",,,,d1,,,0";
    }
    Menus* menus = nullptr;
    std::vector<std::string> relayed;
};

TEST_F(OnlineMatchTest, RecordedAndLiveRecordsSettleModeAndSeed) {
    // The record has three parts with ",,,," between them: the header (mode 3, database ID 77,
    // name, seed 250), the match prefix and the opponent's actions. The seed of a recorded match
    // is kept negated, as -250.
    ASSERT_TRUE(menus->StartMatch("3,77,Pilot7,250,,,,0,0,0,0,0,0,0,0,0,-1,0,,,0,,,,w,d,0.5,,l,u,1.2"));
    EXPECT_TRUE(Menus::IsSim);
    EXPECT_EQ(Menus::NextMode, 3);
    EXPECT_EQ(Menus::OpponentDatabaseID, 77);
    EXPECT_EQ(Menus::RandomSeed, -250);
    EXPECT_EQ(Menus::MatchActionOpp, "w,d,0.5,,l,u,1.2");
    EXPECT_TRUE(Menus::FoundOpponent);
    ASSERT_EQ(OnlineReceiver::log.size(), 2u);
    // The order matters: the opponent's prefix reaches the receiver before BeginGame does.
    EXPECT_EQ(OnlineReceiver::log[0], "MatchPrefixOpponent:0,0,0,0,0,0,0,0,0,-1,0,,,0");
    EXPECT_EQ(OnlineReceiver::log[1], "BeginGame:3");

    OnlineReceiver::log.clear();
    Menus::NextMode = 2;
    Menus::RandomSeed = 12;
    // A live start has ID 0 and no action part. Its mode 0 leaves NextMode at 2, and of the seeds
    // 12 and -900 the larger magnitude is used, without its sign.
    ASSERT_TRUE(menus->StartMatch("0,0,Pilot7,-900,,,,0,0,0,0,0,0,0,0,0,-1,0,,,0"));
    EXPECT_FALSE(Menus::IsSim);
    EXPECT_EQ(Menus::NextMode, 2);
    EXPECT_EQ(Menus::RandomSeed, 900);
    EXPECT_TRUE(Menus::RetainingRandomSeed);  // no new seed for the next 10 s
    EXPECT_EQ(OnlineReceiver::Count("BeginGame:2"), 1);
}

TEST_F(OnlineMatchTest, MalformedRecordsChangeNothing) {
    Menus::NextMode = 4;
    Menus::RandomSeed = 33;
    // The texts fail for different reasons: missing parts, a mode that is no number, a seed beyond
    // 32 bits, a recorded match with seed 0, a seed whose magnitude has no 32-bit value, and an
    // empty ID. The empty text is refused here because no roster is in use.
    for (const char* bad : {"", "3,77,Pilot7", "3,77,Pilot7,250", "x,77,Pilot7,250,,,,0", "3,77,P,9999999999,,,,0",
                            "3,77,P,0,,,,0,,,,w,d,1", "3,77,P,-2147483648,,,,0,,,,w,d,1", "3,,P,5,,,,0"}) {
        LogCapture log;
        EXPECT_FALSE(menus->StartMatch(bad)) << bad;
        EXPECT_TRUE(log.Contains(LogType::Error, "StartMatch")) << bad;
    }
    // The receiver log is not cleared between the texts, so this one check covers them all.
    EXPECT_TRUE(OnlineReceiver::log.empty());
    EXPECT_EQ(Menus::NextMode, 4);
    EXPECT_EQ(Menus::RandomSeed, 33);
    EXPECT_FALSE(Menus::FoundOpponent);
}

TEST_F(OnlineMatchTest, RosterSortsBySeedMagnitudeThenKey) {
    menus->NewMultiplayerSystem = true;
    menus->GameCenterPlayerConnected(Welcome(6, 5, "b"));
    menus->GameCenterPlayerConnected(Welcome(7, -40, "a"));
    menus->GameCenterPlayerConnected(Welcome(8, 40, "c"));
    // With the roster in use, an empty text starts the match from it. Magnitudes 5, 40 and 40 put
    // "b" first, and the tie goes by key, "a" before "c". The last entry then supplies seed 40 and
    // mode 8.
    ASSERT_TRUE(menus->StartMatch(""));
    ASSERT_EQ(Menus::OnlinePlayers.size(), 3u);
    EXPECT_EQ(Menus::OnlinePlayers[0].Key, "b");
    EXPECT_EQ(Menus::OnlinePlayers[1].Key, "a");
    EXPECT_EQ(Menus::OnlinePlayers[2].Key, "c");
    EXPECT_EQ(Menus::RandomSeed, 40);
    EXPECT_EQ(Menus::NextMode, 8);
    EXPECT_EQ(OnlineReceiver::Count("BeginGame:8"), 1);
}

TEST_F(OnlineMatchTest, RelayDeliversOnlyThisProgramsMethods) {
    struct Case {
        std::string text;
        const char* received;  // receiver log entry expected, or nullptr
    };
    const std::string sep = Menus::kRelaySeparator;
    // A relayed text is target, method and payload. The receiver does listen for ButtonWasPressed
    // and SetupGame, so an empty log proves they were dropped on the way. It has no handler for
    // LoadGame, which the GameMode check after the loop covers.
    for (const Case& c : {Case{"Camera" + sep + "OpponentFire" + sep + "1,2,3", "OpponentFire:1,2,3"},
                          Case{"Camera" + sep + "ButtonWasPressed" + sep + "MainPlay", nullptr},
                          Case{"Camera" + sep + "LoadGame" + sep + "1", nullptr},
                          Case{"Camera" + sep + "SetupGame", nullptr}, Case{"junk", nullptr}}) {
        OnlineReceiver::log.clear();
        menus->GameCenterReceiveMessage(c.text);
        if (c.received) {
            ASSERT_EQ(OnlineReceiver::log.size(), 1u) << c.text;
            EXPECT_EQ(OnlineReceiver::log[0], c.received);
        } else {
            EXPECT_TRUE(OnlineReceiver::log.empty()) << c.text;
        }
    }
    EXPECT_EQ(Menus::GameMode, 0);
    // This method is handled by the menus themselves. The trailing separator gives it an empty
    // payload.
    menus->GameCenterReceiveMessage("Camera" + sep + "RematchDeniedByOpponent" + sep);
    EXPECT_EQ(Menus::RematchResponse, -1);
    EXPECT_EQ(menus->GameOverSpeech->text, Loc::L("GO_GiveUp"));
    EXPECT_FALSE(menus->GameOverRematch->interactable());
}

TEST_F(OnlineMatchTest, RosterTakesEachKeyOnceAndStartsWhenComplete) {
    menus->NewMultiplayerSystem = true;
    Menus::GameCenterPlayersToMatch = 2;
    Live();
    {
        LogCapture log;
        menus->GameCenterPlayerConnected("1,0,Bo");  // too short
        // Long enough, but the seed field is "x". Both bad entries must leave the roster empty.
        menus->GameCenterPlayerConnected("1,0,Bo,x,k,g,,,,p");
        EXPECT_TRUE(log.Contains(LogType::Error, "roster entry"));
    }
    EXPECT_TRUE(Menus::OnlinePlayers.empty());
    // The checks that follow run before a frame passes, so the coroutine has to add this player's
    // entry in its first step.
    menus->StartCoroutine(menus->GameCenterMatchmakerFoundMatch("me"));
    ASSERT_EQ(Menus::OnlinePlayers.size(), 1u);  // this player's own entry
    EXPECT_TRUE(Menus::OnlinePlayers[0].IsYou);
    const int own = std::abs(Menus::OnlinePlayers[0].Seed);
    EXPECT_EQ(Menus::OnlinePlayers[0].Name, "Pilot, the Great");
    Frames(2, 0.02f);
    EXPECT_GE(relayed.size(), 1u);  // the welcome loop offers the roster
    EXPECT_NE(relayed[0].find("GameCenterPlayerConnected"), std::string::npos);
    EXPECT_NE(relayed[0].find("Pilot%2c%20the%20Great"), std::string::npos);

    std::string other = Welcome(5, 999, "zz");
    // The second entry arrives as a relayed text and fills the roster of two, which starts the
    // match without a call to StartMatch from the test.
    menus->GameCenterReceiveMessage(std::string("Camera") + Menus::kRelaySeparator + "GameCenterPlayerConnected" +
                                    Menus::kRelaySeparator + other);
    EXPECT_EQ(OnlineReceiver::Count("BeginGame"), 1);
    ASSERT_EQ(Menus::OnlinePlayers.size(), 2u);
    // This player's seed is not known in advance, so the expected value is worked out from its
    // magnitude.
    EXPECT_EQ(Menus::RandomSeed, std::max(own, 999));
    // The loop stopped; a repeated or extra entry adds nothing.
    size_t sent = relayed.size();
    // 60 frames of 0.02 s are 1.2 s, time enough for a running loop to send again.
    Frames(60, 0.02f);
    EXPECT_EQ(relayed.size(), sent);
    menus->GameCenterPlayerConnected(other);
    // A new key this time, but both places are taken.
    menus->GameCenterPlayerConnected(Welcome(1, 3, "yy"));
    EXPECT_EQ(Menus::OnlinePlayers.size(), 2u);

    LogCapture log;
    EXPECT_EQ(menus->OnlineKeyToIndex("zz"), 1);
    // An unknown key gives 0, which is also the index of the first player, so the logged error is
    // what tells the two apart.
    EXPECT_EQ(menus->OnlineKeyToIndex("nope"), 0);
    EXPECT_TRUE(log.Contains(LogType::Error, "Couldn't find online player with key nope"));
}

TEST_F(OnlineMatchTest, FoundMatchNoticesWithinFourSecondsAreIgnored) {
    Live();
    menus->StartCoroutine(menus->GameCenterMatchmakerFoundMatch(""));
    ASSERT_EQ(relayed.size(), 1u);
    // The start message names this player escaped, so a "," cannot shift the seed.
    EXPECT_NE(relayed[0].find("StartMatch"), std::string::npos);
    // The start message writes a space as "+", whereas the welcome message writes it as "%20".
    EXPECT_NE(relayed[0].find(",Pilot%2c+the+Great,"), std::string::npos);
    Frames(150, 0.02f);  // 3 s
    menus->StartCoroutine(menus->GameCenterMatchmakerFoundMatch(""));
    EXPECT_EQ(relayed.size(), 1u);
    Frames(100, 0.02f);  // 5 s
    // The second notice came 2 s before this one. That this one is accepted shows the four seconds
    // run from the last accepted notice and are not restarted by an ignored one.
    menus->StartCoroutine(menus->GameCenterMatchmakerFoundMatch(""));
    EXPECT_EQ(relayed.size(), 2u);
}

TEST_F(OnlineMatchTest, NothingIsRelayedInARecordedOrSinglePlayerMatch) {
    for (auto [sim, single] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        Menus::IsSim = sim;
        Menus::IsSinglePlayer = single;
        menus->GameCenterSend("Camera", "OpponentFire", "1,2,3", true);
        menus->RematchWasPressed("GameOverQuit");
    }
    EXPECT_TRUE(relayed.empty());
    Live();
    menus->GameCenterSend("Camera", "OpponentFire", "1,2,3", true);
    ASSERT_EQ(relayed.size(), 1u);
    // The separator is spelled out instead of taken from kRelaySeparator, so a change of the wire
    // format fails here.
    EXPECT_EQ(relayed[0], std::string("Camera~~_~~_~~OpponentFire~~_~~_~~1,2,3"));
}

TEST_F(OnlineMatchTest, RematchPressedTwiceRelaysOnceAndAnOfferStartsTheRematch) {
    Live();
    menus->RematchWasPressed("GameOverRematch");
    menus->RematchWasPressed("GameOverRematch");
    EXPECT_EQ(relayed.size(), 1u);
    Frames(2, 0.02f);
    EXPECT_FALSE(menus->GameOverRematch->interactable());

    // A recorded opponent's offer after this player pressed: the record is replayed.
    Menus::IsSim = true;
    // The speech changes at once, while the start itself is checked after two more frames.
    menus->StartCoroutine("RematchRequestedByOpponent", std::string("2,5,P,7,,,,d,,,0,,,,w,d,1"));
    EXPECT_EQ(menus->GameOverSpeech->text, Loc::L("GO_PlayAgain"));
    Frames(2, 0.02f);
    EXPECT_EQ(Menus::RematchStarts, 1);
    EXPECT_EQ(OnlineReceiver::Count("BeginGame:2"), 1);
}

TEST_F(OnlineMatchTest, AnOfferLapsesWithTheResultsScreen) {
    Menus::IsSim = true;
    menus->StartCoroutine("RematchRequestedByOpponent", std::string("2,5,P,7,,,,d,,,0,,,,w,d,1"));
    menus->RematchReset();  // the mode switch
    Frames(2, 0.02f);
    // This flag would satisfy an offer that was still waiting, so no start here means the reset
    // really ended it.
    Menus::WaitingForRematch = true;  // pressed at a later results screen
    Frames(5, 0.02f);
    EXPECT_EQ(Menus::RematchStarts, 0);
    EXPECT_EQ(OnlineReceiver::Count("BeginGame"), 0);
    EXPECT_EQ(menus->GameOverSpeech->text, "...");
}

TEST_F(OnlineMatchTest, ActionLogStopsAtTheStoredCap) {
    std::string chunk(1000, 'a');
    LogCapture log;
    for (int i = 0; i < 40; ++i) menus->AppendMatchAction(chunk);
    EXPECT_LE(Menus::MatchAction.size(), Menus::kMaxMatchActionLength);
    // 40 chunks offer 40000 characters; 32 of them are kept whole and the other 8 are refused,
    // with a single warning between them.
    EXPECT_EQ(Menus::MatchAction.size(), 32000u);
    EXPECT_TRUE(log.Contains(LogType::Warning, "action log is full"));
    EXPECT_EQ(log.Count(LogType::Warning), 1);
}
}  // namespace
