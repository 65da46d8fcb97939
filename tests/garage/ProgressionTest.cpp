// Progression and the purse: the XP curve, levels and progress, the all-star cap, purse sums,
// the build grid, world rank; piece ownership, stats and the stat a design implies; the prize
// countdown's text.
#include <gtest/gtest.h>

#include <string>

#include "GarageFixture.h"
#include "engine/core/Log.h"
#include "framework/Saver.h"

using namespace engine;
using Curr = Game::Curr;

namespace {

class ProgressionTest : public GarageTest {
protected:
    void SetUp() override {
        GarageTest::SetUp();
        game.InitializeTune();
    }
    void SetXP(int xp) { Saver::Set("Experience", xp); }
};

TEST_F(ProgressionTest, CurveValuesAndBandEdges) {
    const std::pair<int, int> costs[] = {{1, 350},    {2, 525},     {16, 2975}, {17, 7200},
                                         {33, 13600}, {34, 35000},  {100, 101000}};
    for (const auto& [level, xp] : costs) EXPECT_EQ(game.ExperienceToCompleteLevel(level), xp) << level;
    const std::pair<int, int> starts[] = {{0, 0}, {1, 0}, {2, 350}, {17, 26600}, {34, 203400}, {100, 4658400}};
    for (const auto& [level, xp] : starts) EXPECT_EQ(game.TotalExperienceAtLevel(level), xp) << level;
    EXPECT_EQ(game.TotalExperience(), 4759400);
}

TEST_F(ProgressionTest, LevelsAndProgressAtTheEdges) {
    const std::pair<int, int> levels[] = {{0, 1},         {349, 1},       {350, 2},       {26599, 16},
                                          {26600, 17},    {4759399, 100}, {4759400, 100}, {2147483647, 100},
                                          {-50, 1}};
    for (const auto& [xp, level] : levels) EXPECT_EQ(game.Level(xp), level) << xp;
    EXPECT_EQ(game.LevelProgress(4759400), 1.0f);
    EXPECT_LT(game.LevelProgress(4759399), 1.0f);
    EXPECT_FLOAT_EQ(game.LevelProgress(350 + 262), 262.0f / 525.0f);
    EXPECT_EQ(game.LevelProgress(-50), 0.0f);  // a damaged store keeps the bar inside its frame
}

TEST_F(ProgressionTest, AllStarCapHoldsXPAtTheTopOfEachStageGroup) {
    struct Case {
        int beatAllStar, xp;
        int cap;
    };
    const Case cases[] = {
        {0, 0, 11374},
        {1, 20000, 57799},
        {0, game.TotalExperienceAtLevel(99), Game::NoAllStarCap},   // level 99: nothing holds it
        {0, game.TotalExperienceAtLevel(100), Game::NoAllStarCap},  // level 100
        {-1, 0, -1},                                                 // damaged count
        {2147483647, 0, Game::NoAllStarCap},                         // beyond the last level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "beaten " << c.beatAllStar << " xp " << c.xp);
        Saver::Set("BeatAllStar", c.beatAllStar);
        SetXP(c.xp);
        EXPECT_EQ(game.AllStarXPCap(), c.cap);
    }

    Saver::Set("BeatAllStar", 0);
    SetXP(11000);
    game.AddXP(5000);
    EXPECT_EQ(Saver::GetInt("Experience"), 11374);
    EXPECT_TRUE(game.AtAllStarCap());
    game.AddXP(1);  // lost until the all-star match is won
    EXPECT_EQ(Saver::GetInt("Experience"), 11374);
    Saver::Set("BeatAllStar", 1);
    game.AddXP(1);
    EXPECT_EQ(Saver::GetInt("Experience"), 11375);
    EXPECT_FALSE(game.AtAllStarCap());

    // A stored value above the cap is pulled down by any add; large removals stop at 0.
    Saver::Set("BeatAllStar", 0);
    SetXP(30000);
    game.AddXP(0);
    EXPECT_EQ(Saver::GetInt("Experience"), 11374);
    game.AddXP(-2000000000);
    EXPECT_EQ(Saver::GetInt("Experience"), 0);
    // A damaged count caps at -1: XP stays at 0 rather than going below it.
    Saver::Set("BeatAllStar", -1);
    game.AddXP(500);
    EXPECT_EQ(Saver::GetInt("Experience"), 0);
    // At level 99 the total of all levels is the limit.
    Saver::Set("BeatAllStar", 0);
    SetXP(game.TotalExperienceAtLevel(99));
    game.AddXP(2000000000);
    EXPECT_EQ(Saver::GetInt("Experience"), 4759400);
}

TEST_F(ProgressionTest, PurseSumsStayWithinRangeThroughSinglePrecision) {
    struct Case {
        int start, add, result;
    };
    const Case cases[] = {
        {200, -500, 0},
        {16777216, 1, 16777216},         // rounded to the nearest float
        {16777216, 2, 16777218},
        {2000000000, 500000000, 2147483520},  // would wrap negative in 32 bits
        {2147483647, 2147483647, 2147483520},
        {-5, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.add);
        Saver::Set("Currency", c.start);
        game.AddCurrency(Curr::Diamonds, c.add);
        EXPECT_EQ(game.GetCurrency(Curr::Diamonds), c.result);
        Saver::Set("WeeklyRewards", c.start);
        game.AddWeekly(c.add);
        EXPECT_EQ(Saver::GetInt("WeeklyRewards"), c.result);
    }
    // No purse for any other type.
    Saver::Set("Currency", 7);
    Saver::Set("Currency2", 9);
    game.AddCurrency(static_cast<Curr>(5), 100);
    EXPECT_EQ(game.GetCurrency(static_cast<Curr>(5)), 0);
    EXPECT_EQ(game.GetCurrency(Curr::Diamonds), 7);
    EXPECT_EQ(game.GetCurrency(Curr::Gold), 9);
}

TEST_F(ProgressionTest, CurrencyAndXPAreWrittenToDiskMedalsAndPointsWaitForTheCaller) {
    game.AddCurrency(Curr::Gold, 40);
    game.AddXP(120);
    game.AddWeekly(5);
    game.AddCareer(3);
    Saver::Open();
    EXPECT_EQ(game.GetCurrency(Curr::Gold), 40);
    EXPECT_EQ(Saver::GetInt("Experience"), 120);
    EXPECT_EQ(Saver::GetInt("WeeklyRewards"), 0);
    EXPECT_EQ(Saver::GetInt("CareerRewards"), 0);
}

TEST_F(ProgressionTest, GridSizeAndCareerPointsByLevel) {
    const std::pair<int, int> grids[] = {{0, 0},  {1, 0},  {14, 0}, {15, 1}, {40, 1}, {41, 2},
                                         {60, 2}, {61, 3}, {80, 3}, {81, 4}, {200, 4}};
    for (const auto& [level, grid] : grids) EXPECT_EQ(game.HighestGrid(level), grid) << level;
    game.GridUnlockRequirements = {5, 15};
    EXPECT_EQ(game.HighestGrid(1), 0);  // a table that opens nothing at level 1 still gives grid 0
    EXPECT_EQ(game.LevelUpCareerRewardsForLevel(10), 5);
    EXPECT_EQ(game.LevelUpCareerRewardsForLevel(20), 5);
    EXPECT_EQ(game.LevelUpCareerRewardsForLevel(11), 0);
}

TEST(WorldRank, RowsOfTheRankTable) {
    const std::pair<int, int> rows[] = {{0, 343005}, {5, 113474}, {299, 17}, {300, 7},
                                        {500, 3},    {-4, 343005}, {100000, 0}};
    for (const auto& [top3, rank] : rows) EXPECT_EQ(Game::WorldRank(top3, 0.1f), rank) << top3;
    EXPECT_EQ(Game::WorldRank(0, 1000.0f), 2147483647);  // saturates
}

TEST_F(ProgressionTest, PrestigeOnlyAtTheTopLevelAndItRelocksTheStatPieces) {
    Saver::Set("SlotData0", game.DefaultCarString);
    game.UnlockPiece(0, 3);   // a body piece
    game.UnlockPiece(28, 2);  // a hat stays
    Saver::Set("BeatAllStar", 9);
    SetXP(game.TotalExperienceAtLevel(99));
    game.Prestige();
    EXPECT_EQ(Saver::GetInt("Prestige"), 0);
    EXPECT_TRUE(game.PieceUnlocked(0, 3));

    SetXP(game.TotalExperience());
    Saver::Set("Prestige", 5);
    game.Prestige();
    EXPECT_EQ(Saver::GetInt("Prestige"), 5);
    EXPECT_EQ(Saver::GetInt("Experience"), 0);
    EXPECT_EQ(Saver::GetInt("BeatAllStar"), 0);
    EXPECT_FALSE(game.PieceUnlocked(0, 3));
    EXPECT_TRUE(game.PieceUnlocked(28, 2));
}

TEST_F(ProgressionTest, PieceOwnership) {
    EXPECT_TRUE(game.PieceUnlocked(0, 0));   // free
    EXPECT_FALSE(game.PieceUnlocked(0, 1));  // 100 diamonds
    EXPECT_TRUE(game.PieceUnlocked(28, 6));  // the free hat
    EXPECT_FALSE(game.PieceUnlocked(28, 5));
    game.UnlockPiece(0, 1);
    EXPECT_TRUE(game.PieceUnlocked(0, 1));
    EXPECT_EQ(Saver::Get(Game::PieceUnlockKey(0, 1)), Saver::Get("U,0,1"));
    // A bought piece stays bought when its price changes; a price of 0 or less is owned.
    game.CraftTypes[0].Pieces[1].Cost = 5000;
    EXPECT_TRUE(game.PieceUnlocked(0, 1));
    game.CraftTypes[1].Pieces[2].Cost = -10;
    EXPECT_TRUE(game.PieceUnlocked(1, 2));
    EXPECT_FALSE(game.PieceUnlocked(99, 0));
}

TEST_F(ProgressionTest, StatsFromTheOwnedPieces) {
    EXPECT_EQ(game.StatMax(0), 59);  // 10 body types, Block's first piece free
    EXPECT_EQ(game.StatMax(1), 5);
    EXPECT_EQ(game.StatValue(0), 0);
    game.UnlockPiece(0, 1);
    game.UnlockPiece(1, 0);
    game.UnlockPiece(21, 1);
    EXPECT_EQ(game.StatValue(0), 2);
    EXPECT_EQ(game.StatValue(1), 1);
    EXPECT_FLOAT_EQ(game.StatValueNormalized(1), 0.2f);
    LogCapture log;
    EXPECT_EQ(game.StatValueNormalized(7), 0.0f);
    EXPECT_TRUE(log.Contains(LogType::Error, "Stat max for stat 7 is 0"));

    const std::tuple<int, int, int> highest[] = {{21, 0, 0},  {21, 15, 0}, {21, 16, 1}, {21, 100, 5},
                                                 {0, 12, 1},  {0, 13, 2},  {9, 0, 1},   {99, 50, -1}};
    for (const auto& [type, level, piece] : highest)
        EXPECT_EQ(game.HighestPieceForLevel(type, level), piece) << type << " at " << level;
    game.CraftTypes[23].Pieces[0].LevelRequirement = 3;
    EXPECT_EQ(game.HighestPieceForLevel(23, 2), -1);
}

TEST_F(ProgressionTest, StatADesignImpliesCountsLowerTiersOfTheWholeGroup) {
    Game::BlockMap D;
    auto put = [&D](int x, int type, int piece) {
        auto b = std::make_shared<Game::ABlock>();
        b->Pos = Vec3(x, 0, 0);
        b->Type = type;
        b->Piece = piece;
        D.Set(b->Pos, b);
    };
    put(0, 1, 3);  // Slant at tier 3, twice
    put(1, 1, 3);
    put(2, 0, 0);  // Block at tier 0: below the group's highest tier, counted with the tiers
    put(3, 2, 1);
    put(4, 21, 2);  // engine tier 2
    put(5, 25, 4);  // a light: no stat
    // Tiers 0 to 2 of every body type (Block's piece 0 is free: 2 + 9 x 3) and tier 3 once.
    EXPECT_EQ(game.MinimumCarStat(D, 0), 30);
    // Engine piece 1 below, piece 2 itself.
    EXPECT_EQ(game.MinimumCarStat(D, 1), 2);
    EXPECT_EQ(game.MinimumCarStat(D, 2), 0);
    put(6, 3, 5);  // a higher body tier raises the group's bar
    EXPECT_EQ(game.MinimumCarStat(D, 0), 2 + 2 + 9 * 5 + 1);
}

TEST(PrizeCountdown, HoursUnpaddedMinutesAndSecondsInTwoDigits) {
    const std::pair<int64_t, const char*> rows[] = {
        {3725, "1:02:05"}, {86400, "24:00:00"}, {59, "0:00:59"}, {600, "0:10:00"}, {0, "0:00:00"}, {-4, "0:00:00"}};
    for (const auto& [left, text] : rows) EXPECT_EQ(Game::PrizeCountdownText(left), text) << left;
}

}  // namespace
