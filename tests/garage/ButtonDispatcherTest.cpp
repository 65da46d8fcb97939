// The button dispatcher: which group takes a name, list indexes, the save-slot purchase rule,
// and presses in a small game scene.
#include <gtest/gtest.h>

#include <algorithm>

#include "ControllerScene.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"

using namespace engine;
using SlotPurchase = Game::SlotPurchase;

// Group 0 means that no group takes the name. Some entries match whole names, such as TickerImage,
// where TickerImageBig gives 0; others match a prefix with something after it, so MainPlay gives 4
// but a bare Shop or Crew gives 0.
TEST(ButtonGroups, FirstMatchingGroupInTableOrderAndPrefixesNeedALongerName) {
    const std::pair<const char*, int> cases[] = {
        {"Popup1", 1},           {"Popup", 0},             {"TickerImage", 2},     {"TickerImageBig", 0},
        {"ShopBack", 3},         {"Shop", 0},              {"MainPlay", 4},        {"MainCrew", 4},
        {"DebugXP", 5},          {"AvatarFace", 6},        {"DrawBack", 7},        {"CharacterButton12", 8},
        {"UnlockTab3", 9},       {"CarBack", 10},          {"SlotsButton3", 11},   {"GridButton2", 12},
        {"FeatureAnything", 13}, {"PlayCompete", 14},      {"InGameFlip", 15},     {"PauseButton", 16},
        {"Crew", 0},             {"CrewBack", 17},         {"CrewMineKick", 17},   {"CreateCrewName", 18},
        {"JoinCrew1", 18},       {"KickCrew4", 18},        {"MatchFound", 18},     {"InventoryButton3", 19},
        {"GameOverTryAgain", 20}, {"UserFriends", 21},     {"FriendBack", 22},     {"FriendBackX", 0},
        {"LeaderboardsExit", 23}, {"SaveOrTrashSave", 24}, {"ShareTake", 25},      {"SettingsMusic", 26},
        {"MoreGrimbrew", 27},    {"", 0},                  {"Login", 0},
    };
    for (const auto& [name, group] : cases) EXPECT_EQ(Game::ButtonGroup(name), group) << name;
}

TEST(ButtonGroups, ListIndexesFromTheEndOfTheName) {
    // The whole run of digits at the end counts, so CharacterButton12 gives 12 and not 2. A name
    // without digits gives -1, which keeps it apart from the valid index 0.
    const std::pair<const char*, int> cases[] = {
        {"SlotsButton3", 3}, {"CharacterButton12", 12}, {"CrewOutTab1", 1}, {"GridButton0", 0}, {"UnlockTab", -1},
    };
    for (const auto& [name, n] : cases) EXPECT_EQ(Menus::Trim(name), n) << name;
}

TEST(SlotPurchase, AnyLockedSlotInTheTableForEnoughDiamonds) {
    // Indexed by slot number: slot 0 is free, and the last slot for sale is 4.
    const std::vector<int> costs = {0, 20, 200, 300, 400};
    struct Case {
        int slot, unlocked, diamonds;
        SlotPurchase expected;
    };
    // The price is that of the chosen slot alone: slot 3 with none unlocked costs 300, not 20 +
    // 200 + 300 = 520. Having exactly the price is enough, and one diamond less is not. A slot at
    // or below the unlocked count opens without diamonds, and an index outside the table is
    // refused however many there are.
    const Case cases[] = {
        {0, 0, 0, SlotPurchase::Open},        {1, 1, 0, SlotPurchase::Open},
        {1, 0, 20, SlotPurchase::Bought},     {1, 0, 19, SlotPurchase::NotEnough},
        {2, 1, 200, SlotPurchase::Bought},    {2, 1, 199, SlotPurchase::NotEnough},
        {3, 0, 300, SlotPurchase::Bought},    // straight to slot 3: slots 1 to 3 open at once
        {3, 0, 299, SlotPurchase::NotEnough},
        {5, 4, 1000, SlotPurchase::NotForSale}, // beyond the cost table
        {-1, 0, 1000, SlotPurchase::NotForSale},
        {1, -3, 20, SlotPurchase::Bought},    // a damaged count reads as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " unlocked " << c.unlocked << " diamonds " << c.diamonds);
        EXPECT_EQ(Game::SlotPurchaseFor(c.slot, c.unlocked, c.diamonds, costs), c.expected);
    }
}

namespace {

class DispatcherTest : public ControllerTest {
protected:
    // The flags are stored after the base setup and before Boot, so that they are in place while
    // the game starts. Opened addresses are cleared last, which leaves a test with those from its
    // own presses.
    void SetUp() override {
        ControllerTest::SetUp();
        Saver::Set("LaunchedBefore", true);
        Saver::Set("EnteredPlayerName", true);
        Boot();
        Application::ClearOpenedURLs();
    }
};

}  // namespace

TEST_F(DispatcherTest, ScreensOpenAndCloseByName) {
    Press("MainAvatar");
    EXPECT_FALSE(Shown("MainMenu"));
    EXPECT_TRUE(Shown("AvatarMenu"));
    Press("AvatarBack");
    EXPECT_FALSE(Shown("AvatarMenu"));
    EXPECT_TRUE(Shown("MainMenu"));

    // Stored before the press because the screen's text is read right after it opens.
    Saver::Set("code", "K7Q2");
    Press("MainFriend");
    EXPECT_FALSE(Shown("MainMenu"));
    EXPECT_TRUE(Shown("Friend"));
    EXPECT_EQ(TextOf("FriendMyBoxCode"), "K7Q2");
    Press("FriendBack");
    EXPECT_FALSE(Shown("Friend"));
    EXPECT_TRUE(Shown("MainMenu"));

    Menus::Sho("CarMenu");
    Press("CarBuild");
    EXPECT_FALSE(Shown("CarMenu"));
    EXPECT_TRUE(Shown("SlotsMenu"));
    EXPECT_EQ(g->CurrentSlotsState, Game::SlotsStates::Build);

    Menus::Hid("SlotsMenu");
    Menus::Sho("PlayMenu");
    g->TutorialState = 46;  // the tutorial's match search: not the slot menu
    Press("PlayCompete");
    EXPECT_TRUE(Shown("PlayMenu"));
    // The same press now leads to the slot menu, so the tutorial state alone made the difference.
    g->TutorialState = -1;
    Press("PlayCompete");
    EXPECT_FALSE(Shown("PlayMenu"));
    EXPECT_TRUE(Shown("SlotsMenu"));
    EXPECT_EQ(g->CurrentSlotsState, Game::SlotsStates::Play);
}

TEST_F(DispatcherTest, EarlierGroupsTakeTheirNamesAndBarePrefixesDoNothing) {
    Menus::Sho("PauseMenu");
    // The pause menu is open and the main menu closed, so a press that wrongly acted as a pause or
    // main menu button would change one of them.
    Menus::Hid("MainMenu");
    for (const char* name : {"PauseButton", "GameOverTryAgain", "Main", "Pause", "TickerImageBig"}) Press(name);
    EXPECT_TRUE(Shown("PauseMenu"));
    EXPECT_FALSE(Shown("MainMenu"));
    // A full name in the same scene still works, which shows that the presses above were ignored
    // and not blocked.
    Press("PauseBack");
    EXPECT_FALSE(Shown("PauseMenu"));
    EXPECT_TRUE(Shown("InGameMenu"));
}

TEST_F(DispatcherTest, MatchControlsFlipAndPause) {
    Press("InGamePause");
    EXPECT_TRUE(Shown("PauseMenu"));
    EXPECT_FALSE(Shown("InGameMenu"));
    Press("PauseBack");
    EXPECT_TRUE(Shown("InGameMenu"));

    Game::CData[0] = std::make_shared<Game::ACreation>();
    // Set by hand so that the press has something to change: it has to end with the flag cleared
    // and the blackout empty.
    Game::CData[0]->Flipping = true;
    Press("InGameFlip");
    EXPECT_FALSE(Game::CData[0]->Flipping);
    EXPECT_EQ(UI("InGameFlipBlackout")->GetComponent<Image>()->fillAmount, 0);
    for (const char* zone : {"InGameLeft", "InGameRight", "InGameGo", "InGameStop"}) EXPECT_TRUE(Shown(zone)) << zone;

    Game::CData[0] = nullptr;  // no car yet: nothing to flip, nothing breaks
    Press("InGameFlip");
}

TEST_F(DispatcherTest, FeaturePopupHelpPageMusicAndDebugButtons) {
    Press("FeatureContest");
    EXPECT_TRUE(Shown("Popup"));
    EXPECT_EQ(TextOf("PopupHeadText"), "Want to get featured?");
    const std::string body = TextOf("PopupText");
    EXPECT_NE(body.find("picture of your car"), std::string::npos);
    EXPECT_NE(body.find("#blockbout"), std::string::npos);

    Press("SettingsHelp");
    const auto& urls = Application::OpenedURLs();
    // Needed before back(), which is undefined on an empty vector.
    ASSERT_FALSE(urls.empty());
    EXPECT_EQ(urls.back(), "https://velmoran.com/blockbout/support/");

    // Compared with the value before the press, so the test holds whichever way the music setting
    // starts.
    const bool muted = Menus::MuteMusic;
    Press("SettingsMusic");
    EXPECT_EQ(Menus::MuteMusic, !muted);

    // The capture has to exist before the press to see the warning that it logs.
    LogCapture log;
    Press("DebugCurrency");
    EXPECT_TRUE(log.Contains(LogType::Warning, "outside a development build"));
}

TEST_F(DispatcherTest, FeatureBackSwitchesToTheMenus) {
    // Hidden first, so that the check below can pass only if the press shows it again.
    Menus::Hid("MainMenu");
    Press("FeatureBack");
    EXPECT_EQ(Menus::GameMode, 0);
    EXPECT_TRUE(Shown("MainMenu"));  // from the menus to the menus: the main menu again
}
