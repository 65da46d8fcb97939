// The online layer's exchanges with the stand-in in the real game scene: the match search, the
// match report and the recorded opponent's rematch answer, and that the game's own flow starts
// none of them.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Settings.h"
#include "server/Server.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

GameHarness::Options Strict() {
    GameHarness::Options o;
    o.strictServer = true;
    return o;
}

// A well-formed action log of exactly `length` characters (at least 7).
std::string ActionLog(size_t length) {
    std::string log = "w,d,0.5";
    while (log.size() + 17 <= length) log += ",,l,u,1.25";
    std::string last = ",,c,u,1";
    if (log.size() + last.size() < length) last += ".";
    while (log.size() + last.size() < length) last += "0";
    return log + last;
}

// Stores a report as another device, in mode `mode`, and comes back as this one.
void ReportAs(GameHarness& game, const std::string& device, int mode, size_t actionLength) {
    std::string me = Settings::DeviceID;
    Settings::DeviceID = device;
    Menus::GameMode = mode;
    Menus::MatchAction = ActionLog(actionLength);
    Menus::RandomSeed = 321;
    int before = game.server()->RequestCount("GameReport.php");
    Menus::Menu->StartCoroutine("ReportYourSimData");
    game.StepUntil([&] { return game.server()->RequestCount("GameReport.php") > before; }, 5);
    game.StepSeconds(0.2f);
    Settings::DeviceID = me;
    Menus::GameMode = 0;
    Menus::MatchAction.clear();
}

bool PopupSays(const GameHarness& game, const std::string& text) {
    return Menus::PopupMenu && Menus::PopupMenu->activeInHierarchy() &&
           game.TextOf("PopupText").find(text) != std::string::npos;
}

// A results screen carrying the rematch controls, as an online edition's scene has it.
void AddRematchControls() {
    GameObject* over = GameObject::Create("GameOver");
    over->transform()->SetParent(Menus::NewUI->transform(), false);
    GameObject* bubble = GameObject::Create("GameOverSpeechBubble");
    bubble->transform()->SetParent(over->transform(), false);
    GameObject* speech = GameObject::Create("GameOverSpeech");
    speech->transform()->SetParent(bubble->transform(), false);
    speech->AddComponent<engine::Text>();
    GameObject* rematch = GameObject::Create("GameOverRematch");
    rematch->transform()->SetParent(over->transform(), false);
    rematch->AddComponent<Image>();
    rematch->AddComponent<Button>();
    Menus::Menu->InitializeRematch();
    ASSERT_TRUE(Menus::Menu->GameOverSpeech && Menus::Menu->GameOverRematch);
}

// A generator state whose third float draw (the refusal chance) is below or above 0.2.
int SeedWithChance(bool refuse) {
    for (int s = 1;; ++s) {
        Random::InitState(s);
        Random::Range(0.5f, 10.0f);
        Random::Range(6.0f, 25.0f);
        if ((Random::Range(0.0f, 1.0f) < 0.2f) == refuse) return s;
    }
}

TEST(OnlineExchange, TheGamesOwnFlowStartsNoneOfIt) {
    GameHarness game(Strict());
    std::vector<std::string> relayed;
    Menus::RelayTransport = [&](const std::string& m) { relayed.push_back(m); };
    game.StepSeconds(1);
    Menus::Menu->StartCoroutine("LoadGame", 1);
    game.StepSeconds(3);
    Menus::Menu->StartCoroutine("LoadGame", 0);
    game.StepSeconds(3);
    Engine::RaiseApplicationPause(true);
    game.Step(2);
    Engine::RaiseApplicationPause(false);
    game.StepSeconds(2);
    EXPECT_EQ(game.server()->RequestCount("GameRetrieve.php"), 0);
    EXPECT_EQ(game.server()->RequestCount("GameReport.php"), 0);
    EXPECT_TRUE(relayed.empty());
    EXPECT_FALSE(Menus::FoundOpponent);
}

TEST(OnlineExchange, ShortReportsStayHomeAndASearchReplaysAnotherDevicesMatch) {
    GameHarness game(Strict());
    game.StepSeconds(1);
    ReportAs(game, "otherdevice0001", 1, 100);
    EXPECT_EQ(game.server()->RequestCount("GameReport.php"), 0);
    ReportAs(game, "otherdevice0001", 1, 101);
    ASSERT_EQ(game.server()->RequestCount("GameReport.php"), 1);

    Random::InitState(3);
    Menus::Menu->StartCoroutine("FindMatch", 1);
    EXPECT_TRUE(game.IsShown("Loading"));
    EXPECT_NE(game.TextOf("LoadingText").find(text::ToUpperInvariant(Loc::L("Finding match"))), std::string::npos);
    // The reply comes fast; the screen still stays for the minimum wait (at least 0.5 s).
    game.StepUntil([&] { return game.server()->RequestCount("GameRetrieve.php") == 1; }, 0.3f);
    game.StepSeconds(0.1f);
    EXPECT_TRUE(game.IsShown("Loading"));
    EXPECT_TRUE(game.StepUntil([] { return Menus::FoundOpponent; }, 6));
    EXPECT_TRUE(Menus::IsSim);
    EXPECT_EQ(Menus::RandomSeed, -321);
    EXPECT_EQ(Menus::MatchActionOpp.substr(0, 7), "w,d,0.5");
    // The record's mode 1 runs its set-up, which has no seven opponents: back to the menus.
    EXPECT_TRUE(game.StepUntil([] { return Menus::LastMode == 1 && Menus::GameMode == 0; }, 10));
}

TEST(OnlineExchange, AFailedSearchSaysSoAndLeavingItSaysNothing) {
    GameHarness game(Strict());
    game.StepSeconds(1);
    // Nothing reported yet: an empty reply.
    Menus::Menu->StartCoroutine("FindMatch", 1);
    EXPECT_TRUE(game.StepUntil([&] { return PopupSays(game, Loc::L("TryLater")); }, 8));
    EXPECT_FALSE(game.IsShown("Loading"));
    EXPECT_FALSE(Menus::FoundOpponent);
    Menus::Menu->PopupMenu->SetActive(false);

    game.server()->SetRefuse(true);
    Menus::Menu->StartCoroutine("FindMatch", 1);
    EXPECT_TRUE(game.StepUntil([&] { return PopupSays(game, Loc::L("TryLater")); }, 8));
    Menus::Menu->PopupMenu->SetActive(false);
    game.server()->SetRefuse(false);

    Menus::Menu->StartCoroutine("FindMatch", 1);
    game.Step(2);
    Menus::SelectedButton = "EXIT";
    game.Step(2);
    EXPECT_FALSE(game.IsShown("Loading"));
    game.StepSeconds(6);
    EXPECT_FALSE(Menus::PopupMenu->activeInHierarchy());
    EXPECT_FALSE(Menus::FoundOpponent);
}

TEST(OnlineExchange, RecordedOpponentAnswersARematch) {
    GameHarness game(Strict());
    game.StepSeconds(1);
    for (const char* device : {"otherdevice0001", "otherdevice0002", "otherdevice0003", "otherdevice0004"})
        ReportAs(game, device, 1, 150);
    AddRematchControls();
    Menus* menus = Menus::Menu;
    Menus::IsSim = true;
    Menus::OpponentDatabaseID = 1;

    // Refusal: after the first wait the bubble gives up and the button goes off.
    Random::InitState(SeedWithChance(true));
    menus->StartCoroutine("RematchProcessBegan");
    game.StepSeconds(10.5f);
    EXPECT_EQ(Menus::RematchResponse, -1);
    EXPECT_EQ(menus->GameOverSpeech->text, Loc::L("GO_GiveUp"));
    EXPECT_FALSE(menus->GameOverRematch->interactable());

    // A queue of three: the first is offered, two stay; the next run asks nothing.
    menus->RematchReset();
    Random::InitState(SeedWithChance(false));
    int asked = game.server()->RequestCount("GameRetrieve.php");
    menus->StartCoroutine("RematchProcessBegan");
    EXPECT_TRUE(game.StepUntil([] { return Menus::RematchResponse == 1; }, 15));
    EXPECT_EQ(game.server()->RequestCount("GameRetrieve.php"), asked + 1);
    EXPECT_EQ(Menus::RematchData.size(), 2u);
    EXPECT_EQ(menus->GameOverSpeech->text, Loc::L("GO_PlayAgain"));
    // The player takes it: the record is replayed, and the opponent does not give up on it.
    menus->RematchWasPressed("GameOverRematch");
    EXPECT_TRUE(game.StepUntil([] { return Menus::FoundOpponent; }, 2));
    EXPECT_EQ(Menus::RematchStarts, 1);
    game.StepSeconds(26);
    EXPECT_NE(Menus::RematchResponse, -1);

    Menus::IsSim = true;
    Random::InitState(SeedWithChance(false));
    menus->StartCoroutine("RematchProcessBegan");
    game.StepSeconds(11);
    EXPECT_EQ(game.server()->RequestCount("GameRetrieve.php"), asked + 1);
    EXPECT_EQ(Menus::RematchData.size(), 1u);

    // Against a live opponent the run only clears the answer.
    Menus::IsSim = false;
    Menus::RematchResponse = 1;
    Menus::WaitingForRematch = true;
    menus->StartCoroutine("RematchProcessBegan");
    EXPECT_EQ(Menus::RematchResponse, 0);
    EXPECT_FALSE(Menus::WaitingForRematch);
    game.StepSeconds(1);
    EXPECT_EQ(game.server()->RequestCount("GameRetrieve.php"), asked + 1);
}

}  // namespace
