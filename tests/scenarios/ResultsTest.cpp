// The results in the game scene, started from a set-up car table as the match end starts them:
// ranks and titles, the payouts, the counters and reports, the level-up panel, the XP bar and the
// results buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "framework/SafeArea.h"
#include "engine/ui/Image.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

// Counts the mode switches begun.
class SwitchCounter : public Behaviour {
public:
    // Listens from the moment it is added to an object. It hears what is sent to that object, so
    // it has to sit on the one that receives LoadingGame.
    SwitchCounter() {
        OnMessage("LoadingGame", [this] { ++switches; });
    }
    int switches = 0;
};

// Boots a game past its first run and fills the car table by hand, so no match has to be played. A
// case then changes cars, flags or the save, starts the results with RunResults and reads the
// panels, the earned amounts and the save. Cases that need several starting points call SetUp
// again, which replaces the game and the g pointer.
class Results : public ::testing::Test {
protected:
    void SetUp() override {
        // Cases in a loop boot again: one game at a time.
        h.reset();
        // Assigning over a live harness would build the new game before the old one was destroyed,
        // which is why it is reset first.
        h = std::make_unique<GameHarness>();
        g = dynamic_cast<Game*>(Menus::GameScript.get());
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(h->PastFirstRun());
        Menus::Hid("MainMenu");
        Saver::Set("BeatAllStar", 9);  // no all-star cap in the way
        // Ten points into level 5, so the player stands inside a level and not on its edge.
        Saver::Set("Experience", g->TotalExperienceAtLevel(5) + 10);
        // Any crew number but 0 lets the weekly medals be paid. The two bonus sources below start
        // at zero, so a case sees a bonus only if it sets one.
        Saver::Set("CrewID", 12);
        g->CrewMembers = 0;
        g->CharacterBonusAmount = 0;
        // Eight cars still fighting, slot order by damage.
        Game::CData.assign(Game::CarSlots, nullptr);
        // Damage runs 100, 90 and so on down to 30. With nobody out, slot i therefore takes row i,
        // and the player in slot 0 leads unless a case changes that.
        for (int i = 0; i < Game::CarSlots; ++i) {
            auto car = std::make_shared<Game::ACreation>();
            car->Name = "Driver" + std::to_string(i);
            car->StatDamageDealt = static_cast<float>(100 - i * 10);
            Game::CData[static_cast<size_t>(i)] = car;
        }
        // One minute of fighting, which is worth 7 diamonds at the rate the payouts use.
        g->DestructionStartTime = Time::time - 60;
        g->TimeExpired = false;
        g->AllStarMatch = false;
        g->YouQuit = false;
        g->IsGameOver = false;
        Menus::RewardedVideo.reset();  // no bonus offer unless a case loads a video
    }
    Game::ACreation& Car(int i) { return *Game::CData[static_cast<size_t>(i)]; }
    // Car i dropped out `ago` seconds back.
    void Out(int i, float ago, bool dead = true) {
        // A larger `ago` means an earlier exit and so a worse place. Dead and Quit are set as
        // opposites, so a car leaves in exactly one of the two ways.
        Car(i).FinishTime = Time::time - ago;
        Car(i).Dead = dead;
        Car(i).Quit = !dead;
    }
    // The coroutine runs its first step inside StartCoroutine, so rank, payouts and labels can be
    // read straight after this call; the bar and later table updates need frames. A failed
    // assertion here leaves this helper but not the calling case.
    void RunResults() {
        g->StartCoroutine(g->GameOver());
        ASSERT_TRUE(g->IsGameOver) << "set in the first step";
    }
    // Completed achievements and board totals as the store keeps them.
    static bool Achieved(const std::string& id) { return Saver::GetFloat(id) == 100; }
    bool Interactable(const std::string& name) const {
        GameObject* go = h->Find(name);
        auto* b = go ? go->GetComponent<Button>() : nullptr;
        return b && b->interactable();
    }

    std::unique_ptr<GameHarness> h;
    Game* g = nullptr;
};

}  // namespace

// Runs the same win twice, once at full health and once damaged, to separate the flawless
// achievement from the others. Each pass boots again, because achievements and counters from the
// first would still be in the save.
TEST_F(Results, TimeOutWithThePlayerAliveAndAheadIsFirstPlace) {
    for (const float health : {1.0f, 0.75f}) {
        SetUp();
        // Opened after the boot, so the check at the end is about the results alone.
        LogCapture log;
        g->TimeExpired = true;
        Car(0).Health = health;
        // Car 7 left 20 seconds before car 5, so it is last. Six cars remain in play and share
        // first place; car 5 gets row 6 and place 7, and car 7 gets row 7 with its damage of 100 -
        // 70 = 30.
        Out(5, 30);
        Out(7, 50);
        const int finishes = Saver::GetInt("Finishes");
        const int firsts = Saver::GetInt("FirstPlaces");
        RunResults();
        EXPECT_EQ(g->GameOverYourRank, 1);
        EXPECT_EQ(h->TextOf("GameOverPayoutCareerTitle"), "1st Place");
        EXPECT_EQ(h->TextOf("GameOverResult"), "1st Place");
        EXPECT_EQ(g->GameOverCareerEarned, 3);
        EXPECT_EQ(h->TextOf("GameOverPayoutCareerValue"), "3");
        EXPECT_EQ(Saver::GetInt("FirstPlaces"), firsts + 1);
        EXPECT_EQ(Saver::GetInt("Finishes"), finishes + 1);
        EXPECT_TRUE(Achieved("winamatch"));
        EXPECT_TRUE(Achieved("survivor"));
        EXPECT_EQ(Achieved("flawless"), health == 1) << health;
        EXPECT_EQ(Saver::GetInt("top3"), 1);
        EXPECT_TRUE(g->WonLastGame);
        EXPECT_FALSE(Saver::GetBoolean("IncompleteMatch"));
        // The cars still in play are all first; the two that dropped out follow in finish order.
        EXPECT_EQ(h->TextOf("GameOverResultsPlace0"), "1");
        EXPECT_EQ(h->TextOf("GameOverResultsPlace5"), "1");
        EXPECT_EQ(h->TextOf("GameOverResultsName0"), "<color='green'>Driver0</color>");
        EXPECT_EQ(h->TextOf("GameOverResultsName6"), "Driver5");
        EXPECT_EQ(h->TextOf("GameOverResultsPlace6"), "7");
        EXPECT_EQ(h->TextOf("GameOverResultsName7"), "Driver7");
        EXPECT_EQ(h->TextOf("GameOverResultsDamage7"), "30");
        // The table shows attack one higher than it is stored, so an untouched stat of 0 reads as
        // 1.
        EXPECT_EQ(h->TextOf("GameOverResultsAtkValue7"), "1");
        EXPECT_TRUE(h->IsShown("GameOverResultsAtkIcon7"));
        EXPECT_TRUE(h->IsShown("GameOverMenu"));
        EXPECT_TRUE(h->IsShown("GameOverContinue"));
        EXPECT_FALSE(h->IsShown("GameOverBonusMenu")) << "no rewarded video is ready";
        EXPECT_FALSE(log.Contains(LogType::Error, ""));
        h.reset();
    }
}

TEST_F(Results, FirstOutOfEightIsLastWithNothingForThePlace) {
    // The other seven are still fighting and the clock has not run out, so all of them rank ahead.
    // The player's damage is the highest of the eight and does not help.
    Out(0, 5);
    // Car 3 gets a tag, an active attack boost and a stat of 4 now, although its row stays masked
    // until the clock runs out further down.
    Car(3).ClanTag = "ABC";
    Car(3).ActivePowerup = 0;
    Car(3).ActivePowerupBoost = 2;
    Car(3).StatValues[Game::StatAttack] = 4;
    const int finishes = Saver::GetInt("Finishes");
    RunResults();
    EXPECT_EQ(g->GameOverYourRank, 8);
    EXPECT_EQ(h->TextOf("GameOverPayoutCareerTitle"), "8th place");
    EXPECT_EQ(g->GameOverCareerEarned, 0);
    EXPECT_EQ(Saver::GetInt("Finishes"), finishes);
    EXPECT_FALSE(Achieved("survivor"));
    EXPECT_FALSE(g->WonLastGame);
    // Rows of cars still fighting show dots; the player's row is filled.
    for (int r = 0; r < 7; ++r) {
        const std::string n = std::to_string(r);
        EXPECT_EQ(h->TextOf("GameOverResultsName" + n).find_first_not_of('.'), std::string::npos) << r;
        EXPECT_EQ(h->TextOf("GameOverResultsPlace" + n), "") << r;
        EXPECT_FALSE(h->IsShown("GameOverResultsAtkIcon" + n)) << r;
    }
    EXPECT_EQ(h->TextOf("GameOverResultsName7"), "<color='green'>Driver0</color>");
    EXPECT_EQ(h->TextOf("GameOverResultsPlace7"), "8");

    // The clock runs out later: the cars in play show in place 1; the payouts stay.
    g->TimeExpired = true;
    // The results keep updating their table while they are open, so frames have to pass before the
    // new state shows. The cars in play are then listed by damage: 1, 2 and 3 take rows 0 to 2.
    h->StepSeconds(0.6f);
    EXPECT_EQ(h->TextOf("GameOverResultsPlace0"), "1");
    EXPECT_EQ(h->TextOf("GameOverResultsName2"), "<color='#AFB9C3FF'>[ABC]</color> Driver3");
    EXPECT_EQ(h->TextOf("GameOverResultsAtkValue2"), "3") << "attack 4 + 1 less the powerup's 2";
    // The place was settled when the results opened, so revealing the others later must not pay
    // the player anything.
    EXPECT_EQ(g->GameOverCareerEarned, 0);
}

TEST_F(Results, WeeklyMedalsFromKillsBonusAndPrestige) {
    // One row is one match. Crew members count for one percent each, so 15 of them on 3 kills add
    // 3 x 0.15 = 0.45, which rounds to nothing. Prestige adds up to 5 medals, and `info` tells
    // whether the panel explains missing medals.
    struct Case {
        int crewId, members, kills, prestige;
        bool quit;
        int weekly;
        bool info;
        bool characters = false;  // the characters bring 0.10 of the bonus
    };
    const Case cases[] = {
        {12, 15, 3, 7, false, 8, false},        // 3 + round(0.45) + min(7, 5)
        {12, 5, 3, 7, false, 8, false, true},   // the same 0.15 from characters and crew
        {0, 15, 3, 7, false, 0, true},          // no crew: nothing, and the reason shown
        {12, 50, 3, 2, false, 7, false},        // 3 + round(1.5) = 5, + 2
        {12, 0, 2, 4, true, 2, false},          // quitting forfeits the prestige medals
        {12, 0, 0, 4, false, 0, false},         // no kills, no prestige medals
    };
    for (const Case& c : cases) {
        SetUp();
        // One of the unlocked characters does not count towards the bonus. The 0.10 is split over
        // the rest so that together they bring exactly that much, and the assertion keeps the
        // division from meeting a zero.
        const int others = g->CharactersUnlocked() - 1;
        ASSERT_GT(others, 0);
        g->CharacterBonusAmount = c.characters ? 0.10f / static_cast<float>(others) : 0.0f;
        Saver::Set("CrewID", c.crewId);
        Saver::Set("Prestige", c.prestige);
        // A total that is not zero shows that the medals are added to it and do not replace it.
        Saver::Set("WeeklyRewards", 100);
        g->CrewMembers = c.members;
        g->YouQuit = c.quit;
        Car(0).StatKills = c.kills;
        RunResults();
        EXPECT_EQ(g->GameOverWeeklyEarned, c.weekly) << c.members << " " << c.kills;
        EXPECT_EQ(h->TextOf("GameOverPayoutWeeklyValue"), std::to_string(c.weekly));
        EXPECT_EQ(h->IsShown("GameOverMedalInfo"), c.info);
        EXPECT_EQ(Saver::GetInt("WeeklyRewards"), 100 + c.weekly);
        // The percentage joins both sources, 5 members and 10 from characters giving 15. It is
        // shown even where it earns nothing: the row without a crew still reads 15.
        EXPECT_EQ(h->TextOf("GameOverBonusValue"), "+" + std::to_string(c.members + (c.characters ? 10 : 0)) + "%");
        h.reset();
    }
}

TEST_F(Results, DiamondsSevenAMinuteAndExperienceFromDamage) {
    // 150 seconds are two and a half minutes, 2.5 x 7 = 17.5 diamonds, and the half is dropped.
    g->DestructionStartTime = Time::time - 150;
    Car(0).StatDamageDealt = 212.5f;  // rounds half to even
    // Out first and so in last place, the player completes none of the achievements of a win,
    // whose own diamonds would upset the count.
    Out(0, 1);
    const int diamonds = Saver::GetInt("Currency");
    const int xp = Saver::GetInt("Experience");
    RunResults();
    EXPECT_EQ(g->GameOverCurrency1Earned, 17) << "floor(17.5)";
    EXPECT_EQ(Saver::GetInt("Currency"), diamonds + 17);
    EXPECT_EQ(g->GameOverXPEarned, 212);
    EXPECT_EQ(Saver::GetInt("Experience"), xp + 212);
    EXPECT_EQ(h->TextOf("GameOverPayoutXPValue"), "212");

    // The bar fills over 2 s, from the old XP to the new.
    const Vector3 first = h->Find("GameOverProgressBar")->transform()->localScale();
    EXPECT_FLOAT_EQ(first.x, g->LevelProgress(xp));
    h->StepSeconds(1);
    const float half = h->Find("GameOverProgressBar")->transform()->localScale().x;
    EXPECT_GT(half, first.x);
    EXPECT_LT(half, g->LevelProgress(xp + 212));
    // Together with the first second this makes 2.2, just past the end of the fill, so the bar
    // must have arrived exactly at its new value.
    h->StepSeconds(1.2f);
    EXPECT_FLOAT_EQ(h->Find("GameOverProgressBar")->transform()->localScale().x, g->LevelProgress(xp + 212));
    const int level = g->Level();
    EXPECT_EQ(h->TextOf("GameOverProgressValue"),
              std::to_string(xp + 212 - g->TotalExperienceAtLevel(level)) + "/" +
                  std::to_string(g->ExperienceToCompleteLevel(level)) + " XP");
    EXPECT_EQ(h->TextOf("GameOverLevelPrevious"), std::to_string(level));
    EXPECT_EQ(h->TextOf("GameOverLevelNext"), std::to_string(level + 1));
    EXPECT_EQ(h->Find("GameOverLevelNextBox")->GetComponent<Image>()->sprite, g->LevelBoxSprite);
}

TEST_F(Results, AnAllStarMatchPaysOneXPAndNoHourlyOrReport) {
    // Apart from this flag the case is ripe for both rewards: the hourly one is still open, and
    // level 18 is enough for the car report. The 500 damage would otherwise be worth 500
    // experience, so the flag alone accounts for what is missing.
    g->AllStarMatch = true;
    Saver::Set("CompletedHourly", false);
    Saver::Set("Experience", g->TotalExperienceAtLevel(18));
    Saver::Set("NeedToReportCarForGrid", 1);
    Car(0).StatDamageDealt = 500;
    const int beat = Saver::GetInt("BeatAllStar");
    RunResults();
    EXPECT_EQ(g->GameOverYourRank, 1);
    EXPECT_EQ(g->GameOverXPEarned, 1);
    EXPECT_EQ(Saver::GetInt("BeatAllStar"), beat + 1);
    EXPECT_FALSE(h->IsShown("GameOverHourly"));
    EXPECT_FALSE(Saver::GetBoolean("CompletedHourly"));
    EXPECT_FALSE(g->GameOverReportCar);
    EXPECT_EQ(Saver::GetInt("NeedToReportCarForGrid"), 1);
}

TEST_F(Results, HourlyAndTheCarReportForAGoodPlace) {
    Saver::Set("CompletedHourly", false);
    Saver::Set("Experience", g->TotalExperienceAtLevel(18));
    Saver::Set("NeedToReportCarForGrid", 1);
    // 1000 damage passes the player's 100, while both cars are still in play.
    Car(1).StatDamageDealt = 1000;  // the player second
    Menus::Menu->PayOutAchievementValue = false;  // the achievements' own diamonds aside
    const int diamonds = Saver::GetInt("Currency");
    RunResults();
    EXPECT_EQ(g->GameOverYourRank, 2);
    EXPECT_EQ(h->TextOf("GameOverPayoutCareerTitle"), "2nd Place");
    EXPECT_TRUE(h->IsShown("GameOverHourly"));
    EXPECT_TRUE(Saver::GetBoolean("CompletedHourly"));
    // The purse grows by the hourly reward of 50 and by the diamonds for the time fought.
    EXPECT_EQ(Saver::GetInt("Currency"), diamonds + 50 + g->GameOverCurrency1Earned);
    EXPECT_TRUE(g->GameOverReportCar) << "tier 1 opens at 15; 18 >= 15 + 3";
    EXPECT_EQ(Saver::GetInt("NeedToReportCarForGrid"), 2);

    // Once per tier.
    SetUp();
    Saver::Set("Experience", g->TotalExperienceAtLevel(18));
    // The counter already stands past the tier reported above, and level 18 does not bring the
    // next one, so neither the flag nor the counter may move.
    Saver::Set("NeedToReportCarForGrid", 2);
    RunResults();
    EXPECT_FALSE(g->GameOverReportCar);
    EXPECT_EQ(Saver::GetInt("NeedToReportCarForGrid"), 2);
}

TEST_F(Results, TwoLevelsGainedOpenTheLevelUpPanel) {
    // The second pass is without a crew: the weekly medals for the levels fall away and the reason
    // is shown, while gold and career points stay the same.
    for (const int crew : {12, 0}) {
        SetUp();
        Saver::Set("CrewID", crew);
        Saver::Set("Experience", g->TotalExperienceAtLevel(9) - 1);  // level 8, one short of 9
        // Starting one point below level 9, this damage covers that point and the whole of level
        // 9, so the experience lands exactly on the first point of level 10.
        Car(0).StatDamageDealt = static_cast<float>(g->TotalExperienceAtLevel(10) - g->TotalExperienceAtLevel(9) + 1);
        const int gold = Saver::GetInt("Currency2");
        const int career = Saver::GetInt("CareerRewards");
        RunResults();
        ASSERT_EQ(g->Level(), 10);
        EXPECT_EQ(g->LevelUpWeeklyRewards, crew ? 10 : 0);
        // Both levels passed are paid, not just the one reached. Gold follows the same rule, one
        // piece for each level.
        EXPECT_EQ(g->LevelUpCareerRewards, g->LevelUpCareerRewardsForLevel(9) + g->LevelUpCareerRewardsForLevel(10));
        EXPECT_EQ(g->LevelUpCareerRewards, 5);
        EXPECT_EQ(Saver::GetInt("Currency2"), gold + 2);
        // 3 points for first place and 5 for the two levels.
        EXPECT_EQ(Saver::GetInt("CareerRewards"), career + 3 + 5);
        EXPECT_TRUE(h->IsShown("LevelUpMenu"));
        EXPECT_EQ(h->TextOf("LevelUpValue"), "10");
        EXPECT_EQ(h->TextOf("LevelUpCareerValue"), "+5");
        EXPECT_TRUE(h->IsShown("LevelUpCareerBox"));
        EXPECT_EQ(h->IsShown("LevelUpWeeklyInfo"), crew == 0);
        EXPECT_EQ(h->TextOf("LevelUpWeeklyValue"), crew ? "10" : "0");
        EXPECT_FALSE(Interactable("LevelUpMenuButton"));
        // The button is held for one second. The checks at 0.9 and 1.1 seconds stand on either
        // side of it, so a changed delay shows up here.
        h->StepSeconds(0.9f);
        EXPECT_FALSE(Interactable("LevelUpMenuButton"));
        h->StepSeconds(0.2f);
        EXPECT_TRUE(Interactable("LevelUpMenuButton"));
        // Its button closes the panel over the results.
        ASSERT_TRUE(h->Press("LevelUpMenuButton"));
        EXPECT_FALSE(h->IsShown("LevelUpMenu"));
        EXPECT_TRUE(h->IsShown("GameOverMenu"));
        h.reset();
    }
}

TEST_F(Results, ALevelLostToALoweredCapIsNoLevelUp) {
    // XP above the all-star cap of a damaged count: AddXP brings it down a level or more.
    Saver::Set("BeatAllStar", 0);
    Saver::Set("Experience", g->TotalExperienceAtLevel(14));
    // Without this the save would not be above the cap, nothing would be lowered and the case
    // would prove nothing.
    ASSERT_LT(g->AllStarXPCap(), Saver::GetInt("Experience"));
    const int gold = Saver::GetInt("Currency2");
    LogCapture log;
    RunResults();
    EXPECT_LT(g->Level(), 14);
    EXPECT_FALSE(h->IsShown("LevelUpMenu"));
    EXPECT_EQ(Saver::GetInt("Currency2"), gold);
    EXPECT_EQ(g->LevelUpWeeklyRewards, 0);
    // A drop in level is logged as a warning and pays nothing, so the level difference must not be
    // used as a count of rewards when it is negative.
    EXPECT_TRUE(log.Contains(LogType::Warning, "level went down"));
}

TEST_F(Results, TheRankComesFromAllCarsEvenWithFewerRows) {
    for (int r = 4; r < 8; ++r) Destroy(h->Find("GameOverResultsName" + std::to_string(r)));
    // A frame lets the removal of the four name labels take effect. The stored list of labels is
    // then emptied so that the results cannot use ones that are gone.
    h->Step(1);
    g->GameOverResultsNames.clear();
    Out(0, 5);
    RunResults();
    // Place 8 has no row left to be shown in, so the rank must be worked out from the cars and not
    // from the table.
    EXPECT_EQ(g->GameOverYourRank, 8);
    EXPECT_EQ(g->GameOverCareerEarned, 0);
}

TEST_F(Results, TheButtonsLeaveOncePerResults) {
    // Sits on the menu's object, where the message for a mode switch arrives, and has to be there
    // before the first press.
    auto* counter = Menus::Menu->gameObject()->AddComponent<SwitchCounter>();
    RunResults();
    h->StepSeconds(2.5f);
    // Three presses through two different buttons land in one frame, before the panel has had time
    // to close. One switch may come of them, so the guard has to cover both buttons together.
    Menus::Menu->ButtonWasPressedBroadcast("GameOverContinue");
    Menus::Menu->ButtonWasPressedBroadcast("GameOverBonusExit");
    Menus::Menu->ButtonWasPressedBroadcast("GameOverContinue");
    EXPECT_EQ(counter->switches, 1);
    ASSERT_TRUE(h->StepUntil([&] { return !h->IsShown("GameOverMenu"); }, 10));
    // Counted again once the panel is gone, in case a second switch was merely late.
    EXPECT_EQ(counter->switches, 1);
}

TEST(ResultsLayout, RowsAndButtonsStayInsideTheSafeArea) {
    // An ordinary wide screen and a longer one of phone shape. The safe area depends on the size,
    // so it is asked for again after each boot.
    for (auto [w, hgt] : {std::pair{1920, 1080}, std::pair{2400, 1080}}) {
        GameHarness::Options options;
        options.width = w;
        options.height = hgt;
        GameHarness game(options);
        Menus::Sho("GameOverMenu");
        Menus::Sho("GameOverBonusMenu");
        Menus::Sho("LevelUpMenu");
        game.Step(2);
        // The screen rectangles depend on the canvas sizes, so these are brought up to date before
        // any position is read.
        Canvas::UpdateRootRects();
        const Rect safe = SafeArea::GetSafeArea();
        std::vector<std::string> names = {"GameOverContinue", "GameOverBonusVideo", "GameOverBonusExit",
                                          "LevelUpMenuButton", "GameOverProgress", "GameOverPayouts"};
        for (int r = 0; r < Game::CarSlots; ++r) names.push_back("GameOverResultsRow" + std::to_string(r));
        for (const std::string& name : names) {
            GameObject* go = game.Find(name);
            ASSERT_NE(go, nullptr) << name;
            auto* rect = dynamic_cast<RectTransform*>(go->transform());
            ASSERT_NE(rect, nullptr) << name;
            const Rect r = rect->GetScreenRect();
            // Half a pixel of slack absorbs rounding when the layout is scaled to the screen.
            EXPECT_GE(r.xMin(), safe.xMin() - 0.5f) << name << " at " << w;
            EXPECT_LE(r.xMax(), safe.xMax() + 0.5f) << name << " at " << w;
            EXPECT_GE(r.yMin(), safe.yMin() - 0.5f) << name << " at " << w;
            EXPECT_LE(r.yMax(), safe.yMax() + 0.5f) << name << " at " << w;
        }
    }
}

TEST_F(Results, AReadyVideoOffersTheBonusUnlessThePlayerQuit) {
    // SetUp dropped any rewarded video, and without one no bonus can be offered, so the case loads
    // one and waits until it is ready.
    Menus::Menu->CacheRewardedVideo();
    ASSERT_TRUE(h->StepUntil([] { return Menus::Menu->CachedVideo(); }, 10));
    g->YouQuit = true;
    // The offer is drawn at random, so one run without it would prove little. If quitting did not
    // count, eight misses in a row would have a chance of 0.2 to the eighth power, about 3 in a
    // million.
    for (int run = 0; run < 8; ++run) {
        RunResults();
        EXPECT_FALSE(g->OfferedGameOverVideo);
        EXPECT_TRUE(h->IsShown("GameOverContinue"));
    }
    g->YouQuit = false;
    Car(0).StatKills = 2;
    // Offered four times in five.
    for (int run = 0; run < 40 && !g->OfferedGameOverVideo; ++run) RunResults();
    // Forty draws make a miss practically impossible. The loop ends at the first offer, so the
    // panel below belongs to that run.
    ASSERT_TRUE(g->OfferedGameOverVideo);
    EXPECT_TRUE(h->IsShown("GameOverBonusMenu"));
    EXPECT_FALSE(h->IsShown("GameOverContinue"));
    // The table was set up with 60 seconds of fighting, worth 7 diamonds. An eighth would need
    // about 68.6 seconds, which leaves room for the wait for the video.
    EXPECT_EQ(h->TextOf("GameOverPayoutBonusCurrency1"), "+7");
    EXPECT_EQ(h->TextOf("GameOverPayoutBonusWeekly"), "+" + std::to_string(g->GameOverWeeklyEarned));
    EXPECT_EQ(h->TextOf("GameOverPayoutBonusCareer"), "+3");
}
