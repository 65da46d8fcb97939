/*
 * Checks the parts catalogue and the colour palette as plain data. Catalogue creates a Game and
 * fills just its type tables, without a scene, and the tests compare the result with expected
 * values. A type is found by its number and a piece by its place in the type's list, so the order
 * of both is part of what is tested. Late prices depend on the factor passed in, and the other
 * tests use its default of 1.
 */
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
// The largest 32-bit int stands for no upper limit on how many may be built.
constexpr int kNoMax = 2147483647;

const Game::CraftType& Type(const Game& g, Types t) { return g.CraftTypes[static_cast<size_t>(t)]; }

// The caller must keep the returned pointer in a variable. A reference taken from the temporary
// would dangle at the end of the statement, which is why the tests hold owner next to g.
std::unique_ptr<Game> Catalogue(float grind = 1) {
    auto g = std::make_unique<Game>();
    g->BuildCraftTypeTables(grind);
    return g;
}
}  // namespace

TEST(CatalogueTest, HasEveryTypeWithItsPiecesAndNoSelfCheckMessages) {
    // Capturing starts before the build, so errors logged while the tables are being filled are
    // counted.
    LogCapture log;
    const auto owner = Catalogue();
    const Game& g = *owner;
    EXPECT_EQ(log.Count(LogType::Error), 0);
    ASSERT_EQ(g.CraftTypes.size(), 29u);
    int pieces = 0;
    for (const auto& t : g.CraftTypes) pieces += static_cast<int>(t.Pieces.size());
    // Ten body types of 6 pieces and ten glass types of 2 make 80. Seat 1, engine, wheel and nitro
    // 18, exhaust 4, light and decal 12, plate 1 and hat 7 bring it to 123.
    EXPECT_EQ(pieces, 123);
    EXPECT_EQ(g.HighestInventoryGroup, 2);
    for (int t = 0; t < Game::TypeCount; ++t) EXPECT_FALSE(Game::TypeName(t).empty()) << t;
    EXPECT_EQ(Game::TypeName(22), "Wheel");
    // Names exist for 0 to 28, and a number on either side gives empty text instead of a read
    // outside the table.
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
    // A minimum of 1 marks what a car cannot do without: exactly one seat, exactly one engine and
    // at least one wheel.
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
    // One allowed up and one allowed forward leave the seat a single orientation, upright and
    // facing along z.
    EXPECT_EQ(seat.AllowedUps, std::vector<Vec3>{Vec3(0, 1, 0)});
    EXPECT_EQ(seat.AllowedForwards, std::vector<Vec3>{Vec3(0, 0, 1)});
    EXPECT_EQ(seat.DisallowedSurroundings, std::vector<Vec3>{Vec3(0, 1, 0)});
    const auto& wheel = Type(g, Types::Wheel);
    // The wheel's up axis is its axle, so these two values lay it across the car, while the six
    // forwards do not restrict the turn about it.
    EXPECT_EQ(wheel.AllowedUps, (std::vector<Vec3>{Vec3(-1, 0, 0), Vec3(1, 0, 0)}));
    EXPECT_EQ(wheel.AllowedForwards.size(), 6u);
    // The list names the eight neighbours with y 0 and leaves out those at y 1 and -1.
    EXPECT_EQ(wheel.DisallowedSurroundings,
              (std::vector<Vec3>{Vec3(-1, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, -1), Vec3(0, 0, 1), Vec3(-1, 0, -1),
                                 Vec3(-1, 0, 1), Vec3(1, 0, -1), Vec3(1, 0, 1)}));
    EXPECT_TRUE(Type(g, Types::Block).DisallowedSurroundings.empty());
}

// An untouched type restricts nothing, so a table row has to set only the limits it wants. Vector
// equality also fixes the order of the axes.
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
    // The base price is 250. A factor of 0.25 gives 62.5, which goes down to the even 62, and 0.75
    // gives 187.5, which goes up to the even 188; rounding halves up would give 63 in the first
    // case.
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
    // Pieces without a stat are sold in currency 2 and pieces with one in currency 1, so changing
    // a piece's stat category can require changing its currency too.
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
    // Rows are types 0 to 9 and columns are pieces 2 to 5. Each entry is the whole part of 100 /
    // 60 times a step count of 8 + type + 10 x (piece - 2). Type 9, piece 5 has 47 steps, which is
    // 78.33 and gives 78. Type 2, piece 4 has exactly 30 steps, so it depends on the single
    // precision to reach 50.
    const int body[10][4] = {{13, 30, 46, 63}, {15, 31, 48, 65}, {16, 33, 50, 66}, {18, 35, 51, 68},
                             {20, 36, 53, 70}, {21, 38, 55, 71}, {23, 40, 56, 73}, {25, 41, 58, 75},
                             {26, 43, 60, 76}, {28, 45, 61, 78}};
    for (int t = 0; t < 10; ++t)
        for (int j = 2; j < 6; ++j)
            EXPECT_EQ(g.CraftTypes[static_cast<size_t>(t)].Pieces[static_cast<size_t>(j)].LevelRequirement,
                      body[t][j - 2])
                << "type " << t << " piece " << j;
    // These three types climb by a whole 16 levels a piece, so piece 5 needs level 80.
    for (Types t : {Types::Engine, Types::Wheel, Types::Nitro})
        for (int p = 0; p < 6; ++p)
            EXPECT_EQ(Type(g, t).Pieces[static_cast<size_t>(p)].LevelRequirement, 16 * p);
    for (const auto& type : g.CraftTypes) {
        // The first piece of each type needs no level, so a complete car can be built from the
        // start. Body types open their second piece as well, which is why the table above begins
        // at piece 2.
        EXPECT_EQ(type.Pieces[0].LevelRequirement, 0);
        if (type.UnlockGroup == Groups::Body) {
            EXPECT_EQ(type.Pieces[1].LevelRequirement, 0);
        }
    }
    EXPECT_EQ(Type(g, Types::Engine).Pieces[5].LevelRequirement, 80);
    EXPECT_EQ(Type(g, Types::FinRight).Pieces[5].LevelRequirement, 78);
}

TEST(PaletteTest, TwelveByTwelveColours) {
    // An index is 12 x row + column. Row 0 goes from white in column 0 to a dark grey of 1/12 in
    // column 11.
    ASSERT_EQ(NDraw::kColors.size(), 144u);
    EXPECT_EQ(NDraw::kColors[0], Color(1, 1, 1, 1));
    EXPECT_EQ(NDraw::kColors[11], Color(1.0f / 12, 1.0f / 12, 1.0f / 12, 1));
    // Column 6 of each hue row is the pure hue: row 1 is red.
    EXPECT_EQ(NDraw::kColors[12 + 6], Color(1, 0, 0, 1));
    // Column 0 is pale (saturation 0.15), column 11 dark (value 1/6).
    EXPECT_EQ(NDraw::kColors[12], Color(1, 0.85f, 0.85f, 1));
    float h, s, v;
    // Saturation and value are compared after converting back, because the RGB channels also
    // depend on the hue of the row. The tolerance absorbs the rounding of the conversion.
    Color::RGBToHSV(NDraw::kColors[12 * 5 + 11], h, s, v);
    EXPECT_NEAR(s, 0.2917f, 1e-3f);
    EXPECT_NEAR(v, 1.0f / 6, 1e-3f);
    // Outside the palette reads as colour 0.
    EXPECT_EQ(NDraw::PaletteColor(144), NDraw::kColors[0]);
    EXPECT_EQ(NDraw::PaletteColor(-3), NDraw::kColors[0]);
}

// Every type's row, as one table: the placement, count and removal rules, pages, weight, piece
// count and the inventory preview pose.
TEST(CatalogueTest, EveryTypeRowAndPreviewPose) {
    const auto owner = Catalogue();
    const Game& g = *owner;
    constexpr int X = kNoMax;
    constexpr Groups N = Game::NoGroup;
    struct Row {
        bool stackable, setBased, staggered, noShadow;
        int priority, min, max;
        Groups unlock;
        int inventory, weight, pieces;
        Vector3 rot, offset;
        float scale;
    };
    const Vector3 o(0, 0, 0), r90(0, 90, 0), r135(0, 135, 0), r270(270, 0, 0);
    // Rows are matched to types by position alone, so a new type needs its row at the same place
    // as in Types. A row too many does not compile, and a missing last row is filled with zeros
    // and fails on the piece count.
    const Row rows[Game::TypeCount] = {
        {true, true, true, false, 0, 0, X, Groups::Body, 0, 100, 6, o, o, 1},             // Block
        {false, true, true, false, 5, 0, X, Groups::Body, 0, 50, 6, r90, o, 1},           // Slant
        {false, true, true, true, 5, 0, X, Groups::Body, 0, 25, 6, r135, o, 1},           // EdgePyramid
        {false, true, true, true, 5, 0, X, Groups::Body, 0, 25, 6, o, o, 1},              // Pyramid
        {false, true, true, true, 5, 0, X, Groups::Body, 0, 50, 6, o, o, 1},              // Half
        {false, true, true, true, 5, 0, X, Groups::Body, 0, 25, 6, o, o, 1},              // HalfQuarter
        {false, true, true, true, 5, 0, X, Groups::Body, 0, 25, 6, o, o, 1},              // TallQuarter
        {false, true, true, true, 5, 0, X, Groups::Body, 0, 12, 6, o, o, 1},              // Quarter
        {false, true, true, true, 5, 0, X, Groups::Body, 0, 25, 6, o, o, 1},              // FinLeft
        {false, true, true, true, 5, 0, X, Groups::Body, 0, 25, 6, o, o, 1},              // FinRight
        {true, false, true, false, 0, 0, X, Groups::Glass, 1, 100, 2, o, o, 1},           // WindowBlock
        {false, false, true, false, 5, 0, X, Groups::Glass, 1, 25, 2, r90, o, 1},         // WindowRightAngle
        {false, false, true, false, 5, 0, X, Groups::Glass, 1, 30, 2, r90, o, 1},         // WindowRightAngleRoof
        {false, false, true, false, 5, 0, X, Groups::Glass, 1, 25, 2, o, o, 1},           // WindowFlat
        {false, false, true, false, 5, 0, X, Groups::Glass, 1, 25, 2, o, o, 1},           // WindowFlatGround
        {false, false, true, false, 5, 0, X, Groups::Glass, 1, 12, 2, o, o, 1},           // WindowFlatAngleLeft
        {false, false, true, false, 5, 0, X, Groups::Glass, 1, 12, 2, o, o, 1},           // WindowFlatAngleRight
        {false, false, true, true, 5, 0, X, Groups::Glass, 1, 50, 2, r90, o, 1},          // WindowSlant
        {false, false, true, false, 5, 0, X, Groups::Glass, 1, 25, 2, r135, o, 1},        // WindowEdgePyramid
        {false, false, true, false, 5, 0, X, Groups::Glass, 1, 18, 2, r135, o, 1},        // WindowSlantFront
        {true, false, false, false, 0, 1, 1, N, 2, 100, 1, r90, o, 1},                    // Seat
        {true, true, true, false, 0, 1, 1, Groups::Engine, 2, 200, 6, o, o, 1},           // Engine
        {false, true, true, false, 0, 1, X, Groups::Wheels, 2, 70, 6, r270, o, 0.7f},     // Wheel
        {false, true, true, true, 0, 0, 1, Groups::Nitro, 2, 20, 6, r270, {0, 0, -0.3f}, 1},       // Nitro
        {false, false, false, true, 10, 0, 4, Groups::Exhaust, 2, 20, 4, r270, {0, 0, -0.3f}, 1.5f},  // Exhaust
        {false, false, false, true, 10, 0, 5, Groups::Lights, 2, 10, 6, o, {0, 0.4f, 0}, 1.6f},    // Light
        {false, false, false, true, 10, 0, X, Groups::Decals, 2, 1, 6, r270, {0, 0, -0.5f}, 1.3f}, // Decal
        {false, false, false, true, 10, 0, 1, Groups::Extras, 2, 10, 1, r270, {0, 0, -0.5f}, 1.3f}, // Plate
        {false, false, false, false, 10, 0, X, Groups::Hats, 2, 20, 7, o, {0, 0.2f, 0}, 1},        // Hat
    };
    ASSERT_EQ(g.CraftTypes.size(), static_cast<size_t>(Game::TypeCount));
    for (int i = 0; i < Game::TypeCount; ++i) {
        const Row& row = rows[i];
        const auto& t = g.CraftTypes[static_cast<size_t>(i)];
        SCOPED_TRACE(Game::TypeName(i));
        EXPECT_EQ(t.Stackable, row.stackable);
        EXPECT_EQ(t.SetBased, row.setBased);
        EXPECT_EQ(t.StaggeredUnlocks, row.staggered);
        EXPECT_EQ(t.NoShadow, row.noShadow);
        EXPECT_EQ(t.PriorityForRemoval, row.priority);
        EXPECT_EQ(t.BuildMinimum, row.min);
        EXPECT_EQ(t.BuildMaximum, row.max);
        EXPECT_EQ(t.UnlockGroup, row.unlock);
        EXPECT_EQ(t.InventoryGroup, row.inventory);
        EXPECT_EQ(t.Weight, row.weight);
        EXPECT_EQ(static_cast<int>(t.Pieces.size()), row.pieces);
        EXPECT_EQ(t.InvRot, row.rot);
        EXPECT_EQ(t.InvOffset, row.offset);
        EXPECT_FLOAT_EQ(t.InvScale, row.scale);
        // No type changes these.
        EXPECT_FALSE(t.AllowHangover);
        EXPECT_FALSE(t.InventoryForceHighest);
        EXPECT_FALSE(t.InventoryDefaultToHighest);
        EXPECT_EQ(t.MaxY, 9999);
    }
    // The pieces' own preview offsets.
    for (int i = 0; i < Game::TypeCount; ++i) {
        const auto& t = g.CraftTypes[static_cast<size_t>(i)];
        for (size_t p = 0; p < t.Pieces.size(); ++p) {
            // Zero means that the piece takes its type's offset. Light pieces 3 and 4 use 0.1 in
            // place of the type's 0.4, and exhaust pieces from 1 up use -0.1 in place of -0.3.
            Vector3 expected = o;
            if (i == static_cast<int>(Types::Light) && (p == 3 || p == 4)) expected = Vector3(0, 0.1f, 0);
            if (i == static_cast<int>(Types::Exhaust) && p >= 1) expected = Vector3(0, 0, -0.1f);
            EXPECT_EQ(t.Pieces[p].InvOffsetOffset, expected) << Game::TypeName(i) << " piece " << p;
            EXPECT_FALSE(t.Pieces[p].HiddenUntilUnlocked);
        }
    }
}
