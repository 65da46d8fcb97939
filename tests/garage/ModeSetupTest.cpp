// The mode set-up: opponents fitted to the player's level, their designs cut down and spread to
// their attack, and the set-up of a test drive and of a match in a small game scene.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ControllerScene.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

using namespace engine;
using Types = Game::Types;

namespace {

constexpr int kBlock = static_cast<int>(Types::Block);
constexpr int kSlant = static_cast<int>(Types::Slant);
constexpr int kHalf = static_cast<int>(Types::Half);
constexpr int kQuarter = static_cast<int>(Types::Quarter);
constexpr int kSeat = static_cast<int>(Types::Seat);
constexpr int kEngine = static_cast<int>(Types::Engine);
constexpr int kWheel = static_cast<int>(Types::Wheel);
constexpr int kLight = static_cast<int>(Types::Light);
constexpr int kHat = static_cast<int>(Types::Hat);

// A car whose blocks come in this order: seat, engine, two wheels, a block, a slant, a half, a
// second block, a quarter, a hat and three lights (two of piece 1, one of piece 2).
const char* kDesign =
    "0,0,0,0,0,0,20,0,1,-1,0,,0,0,1,0,0,0,21,3,2,1,0,,-1,0,0,270,90,0,22,4,3,1,0,,1,0,0,270,270,0,22,1,4,1,0,,"
    "0,0,-1,0,0,0,0,5,5,1,0,,0,1,0,0,0,0,1,4,6,1,0,,0,1,1,0,0,0,4,2,7,2,0,,0,1,-1,0,0,0,0,5,8,5,0,,"
    "0,2,0,0,0,0,7,0,9,6,0,,1,1,0,0,0,0,28,2,10,1,0,,-1,1,0,0,0,0,25,1,11,1,0,,-1,1,1,0,0,0,25,1,12,2,0,,"
    "1,1,1,0,0,0,25,2,13,2,0";

class OpponentFitTest : public GarageTest {
protected:
    Game::BlockMap Design() { return game.DataStringToDictionary(kDesign); }
    static int PieceAt(const Game::BlockMap& d, int x, int y, int z) {
        const Game::ABlockPtr* b = d.Find(Vec3(x, y, z));
        return b ? (*b)->Piece : -1;
    }
    static int Count(const Game::BlockMap& d, int type) { return Game::BlocksOfType(d, type); }
    static int NoneImplied(const Game::BlockMap&) { return 0; }
};

}  // namespace

TEST_F(OpponentFitTest, StatsLevelAndAggressionFromThePlayersLevelAndTheNumber) {
    struct Case {
        int level, id, world;
        int attack, fittedLevel;
        float aggression;
    };
    const Case cases[] = {
        {1, 5, 0, 1, 1, 0.05f},     // offset -3 + round(1.5) = -1
        {1, 11, 0, 1, 1, 0.11f},    // offset -3
        {10, 7, 0, 8, 10, 0.07f},   // offset +2: attack 10 / 1.6666666 + 2, level 12 capped at 10
        {60, 10, 0, 39, 60, 0.10f}, // level 63 capped to the band 51..60
        {25, 3, 2, 14, 24, 0.03f},  // stage 4 (-2..2): offset -2 + round(1.2) = -1
        {15, 0, 2, 7, 21, 0.0f},    // level 13 raised to world 2's band 21..30
        {15, 0, 7, 7, 0, 0.0f},     // a world without a band
        {5, -5, 0, 1, 3, 0.0f},     // a negative number counts as 0: offset -2, not -4
    };
    Game::OpponentFitInputs in;
    in.StageLevels = 10;
    in.StatMax0 = 59;
    in.HighestPieceForLevel = [](int type, int level) { return type * 1000 + level; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " id " << c.id << " world " << c.world);
        in.PlayerLevel = c.level;
        in.World = c.world;
        const Game::OpponentStats st = Game::FitOpponentStats(c.id, in, game.LevelsPerBodyUpgrade);
        EXPECT_EQ(st.StatValues[Game::StatAttack], c.attack);
        EXPECT_EQ(st.Level, c.fittedLevel);
        EXPECT_FLOAT_EQ(st.Aggression, c.aggression);
        // Engine, wheels and nitro: the highest pieces open at the fitted level.
        EXPECT_EQ(st.StatValues[Game::StatSpeed], kEngine * 1000 + c.fittedLevel);
        EXPECT_EQ(st.StatValues[Game::StatGrip], kWheel * 1000 + c.fittedLevel);
        EXPECT_EQ(st.StatValues[Game::StatNitro], static_cast<int>(Types::Nitro) * 1000 + c.fittedLevel);
    }
    // Attack stays within 1 and the highest attack there is.
    in.PlayerLevel = 100;
    in.World = 4;
    in.StatMax0 = 20;
    EXPECT_EQ(Game::FitOpponentStats(0, in, game.LevelsPerBodyUpgrade).StatValues[0], 20);
    // No stage table at all: no offset.
    EXPECT_EQ(Game::StageOffset(1, 5, 0), 0);
}

TEST_F(OpponentFitTest, PrestigeFollowsAggressionCubed) {
    EXPECT_EQ(Game::OpponentPrestige(Game::OpponentAggression(90), 10), 7);  // 0.729 x 10
    EXPECT_EQ(Game::OpponentPrestige(Game::OpponentAggression(90), 0), 0);
    EXPECT_EQ(Game::OpponentPrestige(Game::OpponentAggression(99), 1000), 970);
}

TEST_F(OpponentFitTest, StatPiecesAndTheSpreadCappedAtTheLastTier) {
    Game::BlockMap d = Design();
    const int stats[4] = {100, 2, 3, 1};
    game.FitOpponentDesign(d, stats, NoneImplied);
    EXPECT_EQ(PieceAt(d, 0, 0, 1), 2);   // engine
    EXPECT_EQ(PieceAt(d, -1, 0, 0), 3);  // wheels
    EXPECT_EQ(PieceAt(d, 1, 0, 0), 3);
    EXPECT_EQ(PieceAt(d, 0, 0, 0), 0);  // seat
    // 100 left over: tier 10 is capped at 5, and tier 6 is no piece of any body type.
    for (const Vec3 cell : {Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(0, 1, 1), Vec3(0, 1, -1), Vec3(0, 2, 0)})
        EXPECT_EQ(PieceAt(d, cell.x, cell.y, cell.z), 5);
    EXPECT_EQ(PieceAt(d, 1, 1, 0), 2);  // the hat keeps its piece
    EXPECT_EQ(d.Count(), 13);
}

TEST_F(OpponentFitTest, SpreadRaisesTheFirstBodyTypesMetOnAllTheirBlocks) {
    // 23 left over: every body block at tier 2, the first three body types met at tier 3.
    Game::BlockMap d = Design();
    const int stats[4] = {23, 0, 0, 0};
    game.FitOpponentDesign(d, stats, NoneImplied);
    EXPECT_EQ(PieceAt(d, 0, 0, -1), 3);  // block
    EXPECT_EQ(PieceAt(d, 0, 1, 0), 3);   // slant
    EXPECT_EQ(PieceAt(d, 0, 1, 1), 3);   // half
    EXPECT_EQ(PieceAt(d, 0, 1, -1), 3);  // the second block: its type was raised
    EXPECT_EQ(PieceAt(d, 0, 2, 0), 2);   // quarter: fourth type met
}

TEST_F(OpponentFitTest, BlockThatFailsItsTrialGoesBackToTheLowerTier) {
    // Each body block above tier 1 implies 10 attack: only one raised block fits in 12.
    auto implied = [](const Game::BlockMap& m) {
        int a = 0;
        for (const auto& [cell, b] : m)
            if (b->Type <= static_cast<int>(Types::FinRight) && b->Piece >= 2) a += 10;
        return a;
    };
    Game::BlockMap d = Design();
    const int stats[4] = {12, 0, 0, 0};  // A = 1, B = 2, two types may be raised
    game.FitOpponentDesign(d, stats, implied);
    EXPECT_EQ(PieceAt(d, 0, 0, -1), 2);  // block: raised
    EXPECT_EQ(PieceAt(d, 0, 1, 0), 1);   // slant failed its trial: tier A, not 0
    EXPECT_EQ(PieceAt(d, 0, 1, 1), 1);   // half: also tried, also back to A
    EXPECT_EQ(PieceAt(d, 0, 1, -1), 2);  // second block follows its raised type
    EXPECT_EQ(PieceAt(d, 0, 2, 0), 1);
}

TEST_F(OpponentFitTest, CutDownRemovesWholeKindsByPriorityAndNeverTheCore) {
    auto everyBlock = [](const Game::BlockMap& m) { return m.Count(); };
    {
        Game::BlockMap d = Design();
        const int stats[4] = {9, 0, 0, 0};
        game.FitOpponentDesign(d, stats, everyBlock);
        // Priority 10 first: the hat, then both piece-1 lights together, then the piece-2 light.
        EXPECT_EQ(d.Count(), 9);
        EXPECT_EQ(Count(d, kHat), 0);
        EXPECT_EQ(Count(d, kLight), 0);
        EXPECT_EQ(Count(d, kSlant), 1);
    }
    {
        Game::BlockMap d = Design();
        const int stats[4] = {0, 0, 0, 0};
        game.FitOpponentDesign(d, stats, everyBlock);
        // Down to blocks that are never cut: seat, engine, wheels and plain blocks.
        EXPECT_EQ(d.Count(), 6);
        EXPECT_EQ(Count(d, kSeat), 1);
        EXPECT_EQ(Count(d, kEngine), 1);
        EXPECT_EQ(Count(d, kWheel), 2);
        EXPECT_EQ(Count(d, kBlock), 2);
        EXPECT_EQ(Count(d, kHalf) + Count(d, kQuarter) + Count(d, kSlant), 0);
        EXPECT_EQ(PieceAt(d, 0, 0, -1), 0);
    }
}

TEST(TutorialOpponents, TwoDifferentOpponentSlotsNeverThePlayers) {
    Random::InitState(7);
    std::set<int> seen;
    for (int n = 0; n < 300; ++n) {
        const auto [a, b] = Game::TutorialArmedSlots(8);
        ASSERT_NE(a, b);
        for (int s : {a, b}) {
            ASSERT_GE(s, 1);
            ASSERT_LE(s, 7);
            seen.insert(s);
        }
    }
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(Game::TutorialArmedSlots(2), std::make_pair(-1, -1));
}

namespace {

class MatchSetupTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        Saver::Set("LaunchedBefore", true);
        Saver::Set("EnteredPlayerName", true);
        Boot();
    }
    // What matchmaking leaves in the opponent slots.
    void FillOpponents() {
        for (int i = 1; i < Game::CarSlots; ++i) {
            auto c = std::make_shared<Game::ACreation>();
            c->Name = "Rival" + std::to_string(i);
            c->DatabaseID = 10 * i;
            c->CarData = g->DefaultCarString;
            Game::CData[static_cast<size_t>(i)] = c;
        }
    }
    void SwitchTo(int mode) { g->StartCoroutine(Menus::Menu->LoadGame(mode)); }
    Game::ACreation& Car(int i) { return *Game::CData[static_cast<size_t>(i)]; }
};

}  // namespace

TEST_F(MatchSetupTest, TestDriveHasOneCarAndReturnsToTheMenus) {
    g->TestDrive = true;
    g->TestDriveData = g->DefaultCarString;
    SwitchTo(1);
    ASSERT_EQ(Game::CData.size(), 1u);
    ASSERT_TRUE(Game::CData[0]);
    EXPECT_TRUE(Car(0).Creation);
    EXPECT_TRUE(Car(0).IsYou);
    EXPECT_EQ(Car(0).BlockDictionary.Count(), 11);
    EXPECT_FALSE(g->AllStarMatch);
    EXPECT_TRUE(Saver::GetBoolean("IncompleteMatch"));
    EXPECT_TRUE(g->FragmentsHolder);
    EXPECT_EQ(GameObject::Find("HealthBar1"), nullptr);
    // The match controls are up and reset.
    for (const char* c : {"InGamePause", "InGameFlip", "InGameNitro", "InGameLeft", "InGameGo"})
        EXPECT_TRUE(Shown(c)) << c;
    EXPECT_FALSE(Shown("InGamePowerup"));
    EXPECT_EQ(UI("InGameFlipBlackout")->GetComponent<Image>()->fillAmount, 0);
    EXPECT_EQ(UI("InGameLeft")->GetComponent<Image>()->color, Color::white());
    EXPECT_EQ(TextOf("InGameDemolitionsValue"), "0");
    ASSERT_TRUE(Car(0).HealthBarWhite && Car(0).HealthBarRed);
    EXPECT_EQ(Car(0).HealthBarRed->localScale().x, 1);
    EXPECT_EQ(Car(0).HealthBar.get(), UI("InGameHealthBar")->GetComponent<Image>());

    // The restart from the pause menu sets the same drive up again.
    Menus::Sho("PauseMenu");
    Transform* before = Car(0).Creation.get();
    Press("PauseReset");
    EXPECT_FALSE(Shown("PauseMenu"));
    ASSERT_EQ(Game::CData.size(), 1u);
    EXPECT_TRUE(Car(0).Creation);
    EXPECT_NE(Car(0).Creation.get(), before);

    Menus::Hid("MainMenu");
    SwitchTo(0);
    EXPECT_FALSE(g->TestDrive);
    EXPECT_EQ(Game::CData.size(), 8u);
    // Back in the menus the editor reopens with the tested car, not the main menu.
    EXPECT_FALSE(Shown("MainMenu"));
    ASSERT_TRUE(Game::CData[0]);
    EXPECT_EQ(Car(0).BlockDictionary.Count(), 11);
}

TEST_F(MatchSetupTest, MatchBuildsEveryCarWithItsBarAndFallbacks) {
    Menus::Tunes["MaxOpponentPrestige"] = 10;
    FillOpponents();
    Car(2).CarData = "not a car";
    Car(3).CarData.clear();
    Car(4).DatabaseID = -35;
    Car(5).DatabaseID = 90;
    LogCapture log;
    SwitchTo(1);
    EXPECT_EQ(Menus::GameMode, 1);
    for (int i = 0; i < Game::CarSlots; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(Game::CData[static_cast<size_t>(i)]);
        EXPECT_TRUE(Car(i).Creation);
        EXPECT_EQ(Car(i).BlockDictionary.Count(), 11);  // unusable designs drive the default car
    }
    EXPECT_TRUE(log.Contains(LogType::Warning, "Opponent 2 drives the default car"));
    EXPECT_TRUE(log.Contains(LogType::Warning, "Opponent 3 drives the default car"));
    EXPECT_EQ(Car(4).DatabaseID, 0);
    EXPECT_EQ(Car(4).Aggression, 0);
    EXPECT_EQ(Car(4).Prestige, 0);
    EXPECT_FLOAT_EQ(Car(5).Aggression, 0.9f);
    EXPECT_EQ(Car(5).Prestige, 7);

    // Opponent bars: copies of the template beside it, named and filled.
    GameObject* bar = GameObject::Find("Bars/HealthBar5");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->activeSelf());
    EXPECT_EQ(Car(5).HealthBar.get(), bar->GetComponent<Image>());
    EXPECT_EQ(bar->transform()->localScale(), Vector3(0.01f, 0.01f, 0.01f));
    EXPECT_EQ(bar->transform()->Find("Name")->gameObject()->GetComponent<engine::Text>()->text, "Rival5");
    EXPECT_FALSE(bar->transform()->Find("Flip")->gameObject()->activeSelf());
    EXPECT_TRUE(Car(5).FlipIndicator);
    EXPECT_FALSE(bar->transform()->Find("Debug")->gameObject()->activeSelf());
    EXPECT_TRUE(bar->transform()->Find("Badge")->gameObject()->activeSelf());
    EXPECT_EQ(bar->transform()->Find("Badge/BadgeValue")->gameObject()->GetComponent<engine::Text>()->text, "7");
    EXPECT_FALSE(GameObject::Find("Bars/HealthBar4")->transform()->Find("Badge")->gameObject()->activeSelf());
    ASSERT_TRUE(Car(5).HealthBarRed);
    EXPECT_EQ(Car(5).HealthBarRed->localScale().x, 1);

    // The next set-up clears the match away.
    SwitchTo(0);
    Frames(1);
    EXPECT_EQ(GameObject::Find("Bars/HealthBar5"), nullptr);
    EXPECT_FALSE(g->FragmentsHolder);
}

TEST_F(MatchSetupTest, IncompleteOpponentListStartsNoMatch) {
    FillOpponents();
    Game::CData[3] = nullptr;
    Saver::Set("IncompleteMatch", false);
    LogCapture log;
    SwitchTo(1);
    EXPECT_TRUE(log.Contains(LogType::Error, "opponent list"));
    // Straight back to the menus, as after a match, with no car built and nothing marked.
    EXPECT_EQ(Menus::GameMode, 0);
    EXPECT_FALSE(Saver::GetBoolean("IncompleteMatch"));
    EXPECT_TRUE(Shown("TickerMenu"));
    ASSERT_EQ(Game::CData.size(), 8u);
    for (const auto& car : Game::CData) EXPECT_FALSE(car);
}

TEST_F(MatchSetupTest, TutorialMatchArmsTwoOpponentsOnly) {
    g->TutorialActive = true;
    FillOpponents();
    SwitchTo(1);
    int armed = 0;
    for (int i = 1; i < Game::CarSlots; ++i) {
        EXPECT_LE(Car(i).StatValues[Game::StatAttack], 1);
        armed += Car(i).StatValues[Game::StatAttack];
    }
    EXPECT_EQ(armed, 2);
}

TEST_F(OpponentFitTest, ArenaOfTheWorldOfThePlayersLevel) {
    using namespace engine;
    game.Arena = GameObject::Create("Arena")->transform();
    game.Arena->SetPosition({0, 100, 0});
    game.ArenaWalls = GameObject::Create("ArenaWalls");
    game.RoadMat = std::make_shared<Material>();
    for (int w = 0; w < 5; ++w) {
        game.Worlds.emplace_back(GameObject::Create("World" + std::to_string(w)));
        game.RoadTextures.push_back(std::make_shared<Texture2D>(4, 4));
    }
    struct Case {
        int level, world;
        bool walls;
    };
    // Ten levels a world, five worlds; worlds 1 and 4 have no walls.
    const Case cases[] = {{1, 0, true}, {10, 0, true}, {11, 1, false}, {25, 2, true}, {41, 4, false}, {51, 0, true}};
    for (const Case& c : cases) {
        Saver::Set("Experience", game.TotalExperienceAtLevel(c.level));
        ASSERT_EQ(game.Level(), c.level);
        game.ShowArena();
        EXPECT_EQ(game.CurrentWorld(), c.world) << "level " << c.level;
        EXPECT_EQ(game.Arena->position(), Vector3(500.0f * c.world, 100, 0));
        EXPECT_EQ(game.ArenaWalls->activeSelf(), c.walls) << "level " << c.level;
        EXPECT_EQ(game.RoadMat->mainTexture(), game.RoadTextures[static_cast<size_t>(c.world)]);
        for (int w = 0; w < 5; ++w) EXPECT_EQ(game.Worlds[static_cast<size_t>(w)]->activeSelf(), w == c.world);
    }
}
