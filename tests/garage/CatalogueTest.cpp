#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Log.h"
#include "garage/Game.h"
#include "garage/NDraw.h"

using namespace engine;
using Types = Game::Types;
using Groups = Game::Groups;

namespace {
constexpr int kNoMax = 2147483647;

const Game::CraftType& Type(const Game& g, Types t) { return g.CraftTypes[static_cast<size_t>(t)]; }

std::unique_ptr<Game> Catalogue(float grind = 1) {
    auto g = std::make_unique<Game>();
    g->BuildCraftTypeTables(grind);
    return g;
}
}  // namespace

TEST(CatalogueTest, HasEveryTypeWithItsPiecesAndNoSelfCheckMessages) {
    LogCapture log;
    const auto owner = Catalogue();
    const Game& g = *owner;
    EXPECT_EQ(log.Count(LogType::Error), 0);
    ASSERT_EQ(g.CraftTypes.size(), 29u);
    int pieces = 0;
    for (const auto& t : g.CraftTypes) pieces += static_cast<int>(t.Pieces.size());
    EXPECT_EQ(pieces, 123);
    EXPECT_EQ(g.HighestInventoryGroup, 2);
    for (int t = 0; t < Game::TypeCount; ++t) EXPECT_FALSE(Game::TypeName(t).empty()) << t;
    EXPECT_EQ(Game::TypeName(22), "Wheel");
    EXPECT_EQ(Game::TypeName(29), "");
    EXPECT_EQ(Game::TypeName(-1), "");
}

TEST(CatalogueTest, CountLimitsAndGroups) {
    const auto owner = Catalogue();
    const Game& g = *owner;
    struct Case {
        Types type;
        int min, max, pieces;
        Groups group;
    };
    const Case cases[] = {
        {Types::Seat, 1, 1, 1, Game::NoGroup},  {Types::Engine, 1, 1, 6, Groups::Engine},
        {Types::Wheel, 1, kNoMax, 6, Groups::Wheels}, {Types::Nitro, 0, 1, 6, Groups::Nitro},
        {Types::Light, 0, 5, 6, Groups::Lights},  {Types::Exhaust, 0, 4, 4, Groups::Exhaust},
        {Types::Plate, 0, 1, 1, Groups::Extras},  {Types::Block, 0, kNoMax, 6, Groups::Body},
        {Types::Hat, 0, kNoMax, 7, Groups::Hats},
    };
    for (const Case& c : cases) {
        const auto& t = Type(g, c.type);
        SCOPED_TRACE(Game::TypeName(static_cast<int>(c.type)));
        EXPECT_EQ(t.BuildMinimum, c.min);
        EXPECT_EQ(t.BuildMaximum, c.max);
        EXPECT_EQ(static_cast<int>(t.Pieces.size()), c.pieces);
        EXPECT_EQ(t.UnlockGroup, c.group);
    }
}

TEST(CatalogueTest, DirectionRulesOfSeatAndWheel) {
    const auto owner = Catalogue();
    const Game& g = *owner;
    const auto& seat = Type(g, Types::Seat);
    EXPECT_EQ(seat.AllowedUps, std::vector<Vec3>{Vec3(0, 1, 0)});
    EXPECT_EQ(seat.AllowedForwards, std::vector<Vec3>{Vec3(0, 0, 1)});
    EXPECT_EQ(seat.DisallowedSurroundings, std::vector<Vec3>{Vec3(0, 1, 0)});
    const auto& wheel = Type(g, Types::Wheel);
    EXPECT_EQ(wheel.AllowedUps, (std::vector<Vec3>{Vec3(-1, 0, 0), Vec3(1, 0, 0)}));
    EXPECT_EQ(wheel.AllowedForwards.size(), 6u);
    EXPECT_EQ(wheel.DisallowedSurroundings,
              (std::vector<Vec3>{Vec3(-1, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, -1), Vec3(0, 0, 1), Vec3(-1, 0, -1),
                                 Vec3(-1, 0, 1), Vec3(1, 0, -1), Vec3(1, 0, 1)}));
    EXPECT_TRUE(Type(g, Types::Block).DisallowedSurroundings.empty());
}

TEST(CatalogueTest, NewCraftTypeAllowsEverything) {
    const Game::CraftType t;
    const std::vector<Vec3> axes = {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 1, 0),
                                    Vec3(0, -1, 0), Vec3(0, 0, 1), Vec3(0, 0, -1)};
    EXPECT_EQ(t.AllowedUps, axes);
    EXPECT_EQ(t.AllowedForwards, axes);
    EXPECT_TRUE(t.DisallowedSurroundings.empty());
    EXPECT_EQ(t.BuildMinimum, 0);
    EXPECT_EQ(t.BuildMaximum, kNoMax);
    EXPECT_EQ(t.UnlockGroup, Game::NoGroup);
    EXPECT_EQ(t.MaxY, 9999);
    EXPECT_EQ(t.InvScale, 1.0f);
    EXPECT_EQ(t.Weight, 100);
}

TEST(CatalogueTest, LateGamePriceFollowsTheTunableRoundedHalfToEven) {
    for (auto [grind, price] : {std::pair{1.0f, 250}, {0.25f, 62}, {0.75f, 188}}) {
        const auto owner = Catalogue(grind);
        const Game& g = *owner;
        const auto& block = Type(g, Types::Block).Pieces;
        EXPECT_EQ(block[0].Cost, 0);
        EXPECT_EQ(block[1].Cost, 100);
        for (int p = 2; p < 6; ++p) EXPECT_EQ(block[static_cast<size_t>(p)].Cost, price) << grind;
    }
}

TEST(CatalogueTest, CurrenciesStatsAndHats) {
    const auto owner = Catalogue();
    const Game& g = *owner;
    for (const auto& hat : Type(g, Types::Hat).Pieces) {
        EXPECT_EQ(hat.Cost, 30);
        EXPECT_EQ(hat.CurrencyType, 2);
        EXPECT_EQ(hat.StatCategory, Game::StatNone);
    }
    for (int t = 0; t < Game::TypeCount; ++t)
        for (const auto& p : g.CraftTypes[static_cast<size_t>(t)].Pieces)
            EXPECT_EQ(p.CurrencyType, p.StatCategory == Game::StatNone ? 2 : 1) << t;
    EXPECT_EQ(Type(g, Types::FinLeft).Pieces[3].StatCategory, Game::StatAttack);
    EXPECT_EQ(Type(g, Types::Engine).Pieces[0].StatValue, 0);
    EXPECT_EQ(Type(g, Types::Engine).Pieces[1].StatValue, 1);
    EXPECT_EQ(Type(g, Types::Wheel).Pieces[2].StatCategory, Game::StatGrip);
    EXPECT_EQ(Type(g, Types::Nitro).Pieces[2].StatCategory, Game::StatNitro);
    EXPECT_EQ(Type(g, Types::Exhaust).Pieces[2].InvOffsetOffset, Vector3(0, 0, -0.1f));
    EXPECT_EQ(Type(g, Types::Light).Pieces[4].InvOffsetOffset, Vector3(0, 0.1f, 0));
    EXPECT_EQ(Type(g, Types::Light).Pieces[5].InvOffsetOffset, Vector3());
}

// Worked out in single precision: in double, 100 / 60 x 30 falls just short of 50.
TEST(CatalogueTest, LevelRequirements) {
    const auto owner = Catalogue();
    const Game& g = *owner;
    EXPECT_FLOAT_EQ(g.LevelsPerBodyUpgrade, 100.0f / 60.0f);
    const int body[10][4] = {{13, 30, 46, 63}, {15, 31, 48, 65}, {16, 33, 50, 66}, {18, 35, 51, 68},
                             {20, 36, 53, 70}, {21, 38, 55, 71}, {23, 40, 56, 73}, {25, 41, 58, 75},
                             {26, 43, 60, 76}, {28, 45, 61, 78}};
    for (int t = 0; t < 10; ++t)
        for (int j = 2; j < 6; ++j)
            EXPECT_EQ(g.CraftTypes[static_cast<size_t>(t)].Pieces[static_cast<size_t>(j)].LevelRequirement,
                      body[t][j - 2])
                << "type " << t << " piece " << j;
    for (Types t : {Types::Engine, Types::Wheel, Types::Nitro})
        for (int p = 0; p < 6; ++p)
            EXPECT_EQ(Type(g, t).Pieces[static_cast<size_t>(p)].LevelRequirement, 16 * p);
    for (const auto& type : g.CraftTypes) {
        EXPECT_EQ(type.Pieces[0].LevelRequirement, 0);
        if (type.UnlockGroup == Groups::Body) {
            EXPECT_EQ(type.Pieces[1].LevelRequirement, 0);
        }
    }
    EXPECT_EQ(Type(g, Types::Engine).Pieces[5].LevelRequirement, 80);
    EXPECT_EQ(Type(g, Types::FinRight).Pieces[5].LevelRequirement, 78);
}

TEST(PaletteTest, TwelveByTwelveColours) {
    ASSERT_EQ(NDraw::kColors.size(), 144u);
    EXPECT_EQ(NDraw::kColors[0], Color(1, 1, 1, 1));
    EXPECT_EQ(NDraw::kColors[11], Color(1.0f / 12, 1.0f / 12, 1.0f / 12, 1));
    // Column 6 of each hue row is the pure hue: row 1 is red.
    EXPECT_EQ(NDraw::kColors[12 + 6], Color(1, 0, 0, 1));
    // Column 0 is pale (saturation 0.15), column 11 dark (value 1/6).
    EXPECT_EQ(NDraw::kColors[12], Color(1, 0.85f, 0.85f, 1));
    float h, s, v;
    Color::RGBToHSV(NDraw::kColors[12 * 5 + 11], h, s, v);
    EXPECT_NEAR(s, 0.2917f, 1e-3f);
    EXPECT_NEAR(v, 1.0f / 6, 1e-3f);
    // Outside the palette reads as colour 0.
    EXPECT_EQ(NDraw::PaletteColor(144), NDraw::kColors[0]);
    EXPECT_EQ(NDraw::PaletteColor(-3), NDraw::kColors[0]);
}
