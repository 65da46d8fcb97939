// The build challenge's drawing over many seeds, the criteria test, the resting periods and the
// countdown texts.
#include <set>
#include <string>

#include "engine/core/DateTime.h"
#include "engine/core/Random.h"
#include "framework/Settings.h"
#include "GarageFixture.h"

using namespace engine;

namespace {

// These numbers are compared with the saved ChalType and passed to BlocksOfType, so they must
// agree with the type numbers used in creation strings.
constexpr int kBlock = 0, kSlant = 1, kWheel = 22;

class ChallengeTest : public GarageTest {
protected:
    // The language is fixed because the countdown test compares whole English texts.
    void SetUp() override {
        GarageTest::SetUp();
        Settings::Language = "English";
        game.SlotsButtons.resize(5);  // five save slots, as the scene has
    }
    // The level is not stored itself: it follows from the saved experience, so a test reaches a
    // level by saving that level's total.
    void SetLevel(int level) { Saver::Set("Experience", game.TotalExperienceAtLevel(level)); }
    // Makes the slant a candidate for the draw. The test of the locked slant leaves this call out.
    void OpenSlant() { Saver::Set(Game::PieceUnlockKey(kSlant, 0), true); }
    // GenerateChallenge leaves its result in the saved values, so the draw is read back from there
    // as type, then count.
    std::pair<int, int> Drawn() const { return {Saver::GetInt("ChalType"), Saver::GetInt("ChalVal")}; }
};

TEST_F(ChallengeTest, FirstChallengeIsEightBlocksWhateverTheDraws) {
    for (int seed = 0; seed < 500; ++seed) {
        // GenerateChallenge sets this flag, so it is cleared for each seed; otherwise only seed 0
        // would take the path of a first challenge.
        Saver::Set("HadChallengeBefore", false);
        Random::InitState(seed);
        game.GenerateChallenge();
        ASSERT_EQ(Drawn(), std::make_pair(kBlock, 8)) << "seed " << seed;
        EXPECT_TRUE(Saver::GetBoolean("HadChallengeBefore"));
    }
}

TEST_F(ChallengeTest, NewChallengeNeverRepeatsThePreviousType) {
    SetLevel(30);
    OpenSlant();
    // Level 30 must lie above the lowest grid, which the next test covers on its own.
    ASSERT_GT(game.HighestGrid(game.Level()), 0);
    // Without this the first draw would be the fixed eight blocks instead of a random one.
    Saver::Set("HadChallengeBefore", true);
    std::set<int> seen;
    for (int seed = 0; seed < 500; ++seed) {
        Random::InitState(seed);
        // Read before the call, which overwrites it. Each round's draw thus becomes the type that
        // the next round must avoid.
        const int previous = Saver::GetInt("ChalType");
        game.GenerateChallenge();
        const auto [type, count] = Drawn();
        // Twenty rejected tries in a row have a chance far below one in 500 here.
        ASSERT_NE(type, previous) << "seed " << seed;
        seen.insert(type);
        EXPECT_GT(count, 0);
    }
    // Two types taking turns would also pass the check in the loop, so the set proves that the
    // third is drawn too.
    EXPECT_TRUE(seen.count(kWheel) && seen.count(kBlock) && seen.count(kSlant)) << "all three kinds are drawn";
}

TEST_F(ChallengeTest, LowestGridAndLockedSlantBoundTheDraws) {
    SetLevel(1);
    ASSERT_EQ(game.HighestGrid(game.Level()), 0);
    // The game is asked whether the slant is open at this level, so the check in the last branch
    // holds with either answer.
    const bool slantFree = game.PieceUnlocked(kSlant, 0);
    Saver::Set("HadChallengeBefore", true);
    std::set<int> blockCounts;
    for (int seed = 0; seed < 500; ++seed) {
        Random::InitState(seed);
        game.GenerateChallenge();
        const auto [type, count] = Drawn();
        if (type == kWheel) {
            // On the lowest grid a wheel challenge has one possible count.
            EXPECT_EQ(count, 3) << "seed " << seed;
        } else if (type == kBlock) {
            EXPECT_TRUE(count == 3 || count == 10 || count == 11) << "seed " << seed << " count " << count;
            blockCounts.insert(count);
        } else {
            EXPECT_TRUE(slantFree) << "seed " << seed << ": type " << type << " with the slant locked";
        }
    }
    // The loop only bounds the counts; this shows that each of the three permitted values really
    // turns up within the 500 seeds.
    EXPECT_EQ(blockCounts, (std::set<int>{3, 10, 11}));
}

TEST_F(ChallengeTest, SlotsHoldingTheDrawnCountAreAvoided) {
    SetLevel(1);
    Saver::Set("HadChallengeBefore", true);
    // A slot with three wheels and three blocks rules out both cheap draws; a malformed slot
    // counts as a car without blocks.
    Game::BlockMap car = game.DataStringToDictionary(game.DefaultCarString);
    // The loop below compares with a literal 4, so the default car's wheel count is pinned first.
    ASSERT_EQ(Game::BlocksOfType(car, kWheel), 4);
    Saver::Set("SlotData0", game.DefaultCarString);
    Saver::Set("SlotData1", "not,a,car");
    for (int seed = 0; seed < 200; ++seed) {
        Random::InitState(seed);
        game.GenerateChallenge();
        const auto [type, count] = Drawn();
        if (type == kWheel) {
            EXPECT_NE(count, 4);
        }
    }
}

TEST_F(ChallengeTest, CriteriaNeedTheExactCount) {
    Saver::Set("ChalType", kWheel);
    const Game::BlockMap car = game.DataStringToDictionary(game.DefaultCarString);
    const int wheels = Game::BlocksOfType(car, kWheel);
    // One more and one less are both refused, which rules out an "at least" or "at most"
    // comparison. With the default car's four wheels, asking for 4 is met, while 5 and 3 are not.
    for (const auto& [asked, met] : {std::pair{wheels, true}, {wheels + 1, false}, {wheels - 1, false}}) {
        Saver::Set("ChalVal", asked);
        EXPECT_EQ(Game::ChallengeCriteriaMet(&car), met) << "asked " << asked;
    }
    // Having no car at all counts as not meeting the challenge.
    EXPECT_FALSE(Game::ChallengeCriteriaMet(nullptr));
}

// The remaining time is rounded up to whole seconds: 0.4 s into 1800 leaves 1799.6, shown as
// 30:00, and 1799.9 leaves 0.1, shown as 0:01. Minutes wrap at the hour, so 3599.5 s left rounds
// up to 3600 and reads 0:00.
TEST_F(ChallengeTest, CountdownTexts) {
    const struct {
        int period;
        double elapsed;
        const char* text;
    } cases[] = {
        {1800, 1800 - 65, "Next - 1:05"}, {1800, 1800 - 60, "Next - 1:00"}, {1800, 0.4, "Next - 30:00"},
        {1800, 1799.9, "Next - 0:01"},    {3600, 0.5, "Next - 0:00"},       {3600, 1, "Next - 59:59"},
    };
    for (const auto& c : cases) EXPECT_EQ(Game::ChallengeCountdownText(c.period, c.elapsed), c.text) << c.elapsed;
}

TEST_F(ChallengeTest, RestEndsOnlyAfterStrictlyMoreThanThePeriod) {
    const struct {
        const char* done;
        const char* last;
        int period;
    } rests[] = {{"CompletedChallenge", "LastChallenge", game.TimeBetweenChallenges},
                 {"CompletedHourly", "LastHourly", game.TimeBetweenHourly}};
    for (const auto& r : rests) {
        Saver::Set(r.done, true);
        // This puts the elapsed time exactly on the limit, which needs ServerNow to give the same
        // time here and inside ChallengeTick.
        Saver::Set(r.last, Game::ServerNow() - TimeSpan::FromSeconds(r.period));
        game.ChallengeTick();
        EXPECT_TRUE(Saver::GetBoolean(r.done)) << r.done << " after exactly the period";
        // The done flag is still set from the first half, so only the start of the rest is moved
        // back by one more second.
        Saver::Set(r.last, Game::ServerNow() - TimeSpan::FromSeconds(r.period + 1));
        game.ChallengeTick();
        EXPECT_FALSE(Saver::GetBoolean(r.done)) << r.done << " a second later";
    }
    EXPECT_TRUE(Game::RestOver(1800.001, 1800));
    EXPECT_FALSE(Game::RestOver(1800, 1800));
}

TEST_F(ChallengeTest, UnknownSavedTypeMakesNoPreview) {
    // One value below zero and two above the known types; each must leave both preview handles
    // empty.
    for (int type : {-1, 29, 1000}) {
        Saver::Set("ChalType", type);
        game.SetupMenusForChallenge();
        EXPECT_FALSE(game.PlayChallengeObjectToDestroy);
        EXPECT_FALSE(game.InventoryChallengeObjectToDestroy);
    }
}

}  // namespace
