// Where blocks may go, what goes with a removed block, how placed blocks turn, and the whole-car
// continuity check, on a grid turned as the game scene turns it.
#include <gtest/gtest.h>

#include <string>

#include "BuildFixture.h"
#include "engine/core/Engine.h"

using namespace engine;

namespace {

// Fixture for the build rules. The probe stands in for a block's model, so BlockAllowed can be
// asked about a turned block without anything being placed on the car.
class PlacementRulesTest : public BuildTest {
protected:
    void SetUp() override {
        BuildTest::SetUp();
        // With this turn, car space and world space differ: the car's +z points along world +x. A
        // rule that mixed up the two would pass on an unturned grid and fail here.
        g->TheGrid->SetRotation(Quaternion::Euler(0, 90, 0));
        probe = GameObject::Create("Probe")->transform();
    }
    // A record of a creation string: a block of `type` at a cell with its turn.
    static std::string Rec(int x, int y, int z, int type, Vector3 euler = {}, int index = 1) {
        // The fields are cell, turn, type, a fixed 0, index, then a fixed -1 and 0. Rec(1, 0, 0,
        // kWheel, kWheelRight, 3) gives "1,0,0,270,270,0,22,0,3,-1,0". The casts drop fractions,
        // so turns must be whole degrees. Give each block of a car its own index, as the cars
        // below do.
        return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "," +
               std::to_string(static_cast<int>(euler.x)) + "," + std::to_string(static_cast<int>(euler.y)) + "," +
               std::to_string(static_cast<int>(euler.z)) + "," + std::to_string(type) + ",0," + std::to_string(index) +
               ",-1,0";
    }
    void Build(const std::vector<std::string>& records) {
        std::string s;
        // Records are parted by two commas because a single comma already parts the fields inside
        // a record. The first record gets no separator in front.
        for (const auto& r : records) s += (s.empty() ? "" : ",,") + r;
        g->BuildFromSave(s, 0, true);
    }
    // May a block of `type` go on the face of the neighbouring cell that points along `face`
    // (car space), turned as the editor turns a block placed on that face?
    bool Allowed(int type, Vec3 cell, Vec3 face) {
        // Faces are given in car space, while the rotation is worked out from a world direction,
        // so the grid's turn has to be applied first.
        Vector3 n = g->TheGrid->TransformDirection(Vector3(static_cast<float>(face.x), static_cast<float>(face.y),
                                                           static_cast<float>(face.z)));
        // Turning through a quaternion can leave components slightly off -1, 0 or 1. Rounding
        // gives BlockRotation an exact axis to choose the turn from.
        n = Vector3(Mathf::Round(n.x), Mathf::Round(n.y), Mathf::Round(n.z));
        probe->SetRotation(Game::BlockRotation(n));
        return g->BlockAllowed(probe, cell, type);
    }
    // Places through the editor's path (placement rules and turn from the face).
    GameObject* Place(int type, Vec3 cell, Vec3 face) {
        // CreateBlock refuses a locked piece when called as the editor calls it, so piece 0 of the
        // type is marked as owned first. For a slant the key is "U,1,0". Without this, a null
        // result could mean a locked piece instead of a broken placement rule.
        Saver::Set("U," + std::to_string(type) + ",0", true);
        Vector3 n = g->TheGrid->TransformDirection(Vector3(static_cast<float>(face.x), static_cast<float>(face.y),
                                                           static_cast<float>(face.z)));
        // The result is null when the placement is refused. Tests that go on to use the object
        // have to check it first.
        return g->CreateBlock(type, 0, 0, cell, n, false, 0, g->CurrentBlockIndex, -1);
    }

    Transform* probe = nullptr;
};

// Type numbers as they stand in creation strings and in unlock keys.
constexpr int kBlock = 0, kSlant = 1, kSeat = 20, kWheel = 22, kExhaust = 24;
const Vec3 kUp(0, 1, 0), kDown(0, -1, 0), kRight(1, 0, 0), kLeft(-1, 0, 0), kFront(0, 0, 1);
// Turns for wheels on the car's left and right sides, in the degrees that a record stores. They
// are needed only for cars built from records; Place gets the turn from the face instead.
const Vector3 kWheelLeft(270, 90, 0), kWheelRight(270, 270, 0);

}  // namespace

// Each row builds a car, then asks whether one more block may go on a cell. Nothing is placed, so
// a row tests the rule alone.
TEST_F(PlacementRulesTest, TableOfPlacements) {
    struct Case {
        const char* what;
        std::vector<std::string> car;
        int type;
        // The face points from the neighbour towards the new cell: cell (1, 0, 0) with kRight
        // hangs on the block at (0, 0, 0). Blocks standing on the floor use kUp.
        Vec3 cell, face;
        bool allowed;
    };
    const std::vector<std::string> oneBlock = {Rec(0, 0, 0, kBlock)};
    // The rows bracket each limit from both sides where they can. Cells (-1, 0, -1) and (2, 0, 2)
    // are accepted, while x = 3, z = -2, z = 3, y = 2 and y = -1 are refused. The rows for the
    // front and for height 2 include a supporting block, so that only the limit can refuse them. A
    // wheel at (1, 0, 0) keeps blocks off (1, 0, 1) and (1, 1, 0) but not off (1, 0, 2). With
    // three exhausts on the car a fourth is allowed; with four, a fifth is not.
    const Case cases[] = {
        {"plain block on the empty floor", {}, kBlock, {0, 0, 0}, kUp, true},
        {"slant on the empty floor", {}, kSlant, {0, 0, 0}, kUp, false},
        {"slant beside a block", oneBlock, kSlant, {1, 0, 0}, kRight, true},
        {"floating block", {}, kBlock, {0, 1, 0}, kUp, false},
        {"on an occupied cell", oneBlock, kBlock, {0, 0, 0}, kUp, false},
        {"height 1 beside only a wheel", {Rec(0, 0, 0, kWheel, kWheelLeft)}, kBlock, {0, 1, 0}, kUp, false},
        {"grid corner (2, 0, 2)", {}, kBlock, {2, 0, 2}, kUp, true},
        {"grid corner (-1, 0, -1)", {}, kBlock, {-1, 0, -1}, kUp, true},
        {"beyond the right side", {}, kBlock, {3, 0, 0}, kUp, false},
        {"beyond the back", {}, kBlock, {0, 0, -2}, kUp, false},
        {"beyond the front", {Rec(0, 0, 2, kBlock)}, kBlock, {0, 0, 3}, kFront, false},
        {"height 2", {Rec(0, 0, 0, kBlock), Rec(0, 1, 0, kBlock, {}, 2)}, kBlock, {0, 2, 0}, kUp, false},
        {"under the floor", oneBlock, kBlock, {0, -1, 0}, kDown, false},
        {"second seat", {Rec(0, 0, 0, kSeat)}, kSeat, {1, 0, 0}, kUp, false},
        {"seat on a side face", oneBlock, kSeat, {1, 0, 0}, kRight, false},
        {"seat on top", oneBlock, kSeat, {0, 1, 0}, kUp, true},
        {"block above the seat", {Rec(0, 0, 0, kSeat)}, kBlock, {0, 1, 0}, kUp, false},
        {"seat below a block", {Rec(1, 0, 0, kBlock), Rec(1, 1, 0, kBlock, {}, 2), Rec(0, 1, 0, kBlock, {}, 3)},
         kSeat, {0, 0, 0}, kUp, false},
        {"wheel on a right face", oneBlock, kWheel, {1, 0, 0}, kRight, true},
        {"wheel on a left face", oneBlock, kWheel, {-1, 0, 0}, kLeft, true},
        {"wheel on a top face", oneBlock, kWheel, {0, 1, 0}, kUp, false},
        {"wheel on a front face", oneBlock, kWheel, {0, 0, 1}, kFront, false},
        {"wheel with a block in its rim plane",
         {Rec(0, 0, 0, kBlock), Rec(0, 0, 1, kBlock, {}, 2), Rec(1, 0, 1, kBlock, {}, 3)}, kWheel, {1, 0, 0}, kRight, false},
        {"block in front of a wheel",
         {Rec(0, 0, 0, kBlock), Rec(0, 0, 1, kBlock, {}, 2), Rec(1, 0, 0, kWheel, kWheelRight, 3)}, kBlock, {1, 0, 1},
         kRight, false},
        {"block above a wheel",
         {Rec(0, 0, 0, kBlock), Rec(0, 1, 0, kBlock, {}, 2), Rec(1, 0, 0, kWheel, kWheelRight, 3)}, kBlock, {1, 1, 0},
         kRight, false},
        {"block on the wheel's axle side",
         {Rec(0, 0, 0, kBlock), Rec(0, 0, 2, kBlock, {}, 2), Rec(1, 0, 0, kWheel, kWheelRight, 3)}, kBlock, {1, 0, 2},
         kRight, true},
        {"fifth exhaust",
         {Rec(0, 0, 0, kBlock), Rec(0, 0, 1, kBlock, {}, 2), Rec(0, 1, 0, kExhaust, {}, 3), Rec(0, 1, 1, kExhaust, {}, 4),
          Rec(1, 0, 0, kExhaust, {0, 0, 270}, 5), Rec(1, 0, 1, kExhaust, {0, 0, 270}, 6)},
         kExhaust, {-1, 0, 0}, kLeft, false},
        {"fourth exhaust",
         {Rec(0, 0, 0, kBlock), Rec(0, 0, 1, kBlock, {}, 2), Rec(0, 1, 0, kExhaust, {}, 3), Rec(0, 1, 1, kExhaust, {}, 4),
          Rec(1, 0, 0, kExhaust, {0, 0, 270}, 5)},
         kExhaust, {-1, 0, 0}, kLeft, true},
    };
    for (const Case& c : cases) {
        // Build has to clear the car before it, even for an empty list. "floating block" follows a
        // car with a block at (0, 0, 0), and if that block were still there it would support cell
        // (0, 1, 0).
        Build(c.car);
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the text
        // names the row that failed.
        EXPECT_EQ(Allowed(c.type, c.cell, c.face), c.allowed) << c.what;
    }
}

// What matters is which block a piece was placed on, not which blocks it touches. Two slants both
// touch the removed block, but only the one placed on it may go.
TEST_F(PlacementRulesTest, RemovalTakesWhatStandsOnTheBlockOnly) {
    // The free cell at (0, 0, 1) lets the second slant touch both blocks while it hangs on only
    // one of them.
    Build({Rec(0, 0, 0, kBlock), Rec(0, 0, 2, kBlock, {}, 2)});
    ASSERT_NE(Place(kSlant, {0, 1, 0}, kUp), nullptr);                 // stands on (0, 0, 0)
    // The face (0, 0, -1) is the back of the block at (0, 0, 2), which makes that block the
    // support.
    ASSERT_NE(Place(kSlant, {0, 0, 1}, Vec3(0, 0, -1)), nullptr);     // beside it, stands on (0, 0, 2)
    g->RemoveBlock(At(0, 0, 0)->Block.get(), Vec3(0, 0, 0));
    EXPECT_EQ(At(0, 0, 0), nullptr);
    EXPECT_EQ(At(0, 1, 0), nullptr);
    EXPECT_NE(At(0, 0, 1), nullptr);
    EXPECT_NE(At(0, 0, 2), nullptr);
    // Of four blocks, the removed one and the slant on top of it are gone. The count would also
    // show an entry left behind at some cell not looked up above.
    EXPECT_EQ(Car().BlockDictionary.Count(), 2);

    // A wheel goes with the block it hangs on.
    Build({Rec(0, 0, 0, kBlock), Rec(0, 0, 2, kBlock, {}, 2)});
    // A right face is used because wheels are refused on top and front faces.
    ASSERT_NE(Place(kWheel, {1, 0, 0}, kRight), nullptr);
    g->RemoveBlock(At(0, 0, 0)->Block.get(), Vec3(0, 0, 0));
    EXPECT_EQ(At(1, 0, 0), nullptr);
}

// Plain blocks are not removed along with their neighbour, so a removal can split the car. The
// continuity check is what then refuses the design.
TEST_F(PlacementRulesTest, FloatingFrameStaysAndFailsTheContinuityCheck) {
    Build({Rec(0, 0, 0, kSeat), Rec(1, 0, 0, kBlock, {}, 2), Rec(2, 0, 0, kBlock, {}, 3), Rec(-1, 0, 0, kSlant, {}, 4)});
    EXPECT_TRUE(g->CheckContinuousBuild());
    EXPECT_TRUE(g->CheckContinuousBuild());  // the same answer twice: the marks start over
    // This block is the only link between the seat and the block at (2, 0, 0). Once it is gone,
    // cell (1, 0, 0) is empty and the far block hangs free.
    g->RemoveBlock(At(1, 0, 0)->Block.get(), Vec3(1, 0, 0));
    EXPECT_NE(At(2, 0, 0), nullptr);
    EXPECT_FALSE(g->CheckContinuousBuild());
    EXPECT_FALSE(g->CheckContinuousBuild());
    // Every minimum met and still refused: a plain block off on its own.
    Build({Rec(0, 0, 0, kSeat), Rec(1, 0, 0, 21, {}, 2), Rec(-1, 0, 0, kWheel, kWheelLeft, 3), Rec(0, 0, 2, kBlock, {}, 4)});
    // The minimums pass although the car is in two parts, so the refusal on the next line can come
    // only from continuity.
    EXPECT_TRUE(g->BuildMeetsMinimums(Car().BlockDictionary));
    EXPECT_FALSE(g->CheckContinuousBuild());

    struct Case {
        std::vector<std::string> car;
        bool continuous;
    };
    // The last row differs from the car at the top of this test mainly in cell (1, 0, 0): a block
    // there joins (2, 0, 0) to the seat, a slant does not. The third row passes without a seat
    // because it has no frame block that would need joining to one.
    const Case cases[] = {
        {{Rec(0, 0, 0, kSeat)}, true},                                        // the seat alone
        {{Rec(0, 0, 0, kBlock)}, false},                                      // frame without a seat
        {{Rec(0, 0, 0, kSlant), Rec(1, 0, 0, kWheel, kWheelRight, 2)}, true},  // nothing stackable
        {{Rec(0, 0, 0, kSeat), Rec(1, 0, 0, kSlant, {}, 2), Rec(2, 0, 0, kBlock, {}, 3)}, false},  // a slant carries nothing
    };
    for (const Case& c : cases) {
        Build(c.car);
        EXPECT_EQ(g->CheckContinuousBuild(), c.continuous) << c.car[0];
    }
}

TEST_F(PlacementRulesTest, RotateToolTurnsAWheelAndLeavesTheSeat) {
    Build({Rec(0, 0, 0, kBlock)});
    GameObject* wheel = Place(kWheel, {1, 0, 0}, kRight);
    GameObject* seat = Place(kSeat, {0, 1, 0}, kUp);
    // Both pointers are dereferenced below, so a refused placement has to end the test here.
    ASSERT_TRUE(wheel && seat);
    // CarAxis gives the direction as whole car-space steps, so the comparisons after the turn can
    // be exact and do not depend on the grid's own rotation.
    const Vec3 wheelForward = g->CarAxis(wheel->transform()->forward());
    const Vec3 wheelUp = g->CarAxis(wheel->transform()->up());
    const Quaternion seatTurn = seat->transform()->rotation();
    const Vector3 seatNorm = At(0, 1, 0)->Norm;

    g->RotateBlock(Vec3(1, 0, 0));
    EXPECT_FALSE(g->CarAxis(wheel->transform()->forward()) == wheelForward);
    EXPECT_TRUE(g->CarAxis(wheel->transform()->up()) == wheelUp);  // turned about its own up
    // The turn is stored twice, as Euler degrees in the block's record and as the model's local
    // rotation. The tool must change both, or a saved car would differ from the one on screen.
    EXPECT_EQ(Quaternion::Euler(At(1, 0, 0)->Norm), wheel->transform()->localRotation());

    g->RotateBlock(Vec3(0, 1, 0));
    // For the seat, both the model and the record have to stay as they were.
    EXPECT_EQ(seat->transform()->rotation(), seatTurn);
    EXPECT_EQ(At(0, 1, 0)->Norm, seatNorm);

    // Cells without a block, and a block whose name is no type, are left alone.
    g->RotateBlock(Vec3(2, 1, 2));
    // The tool depends on the object's name to tell the block's type. With a name that gives no
    // type, the turn has to be skipped.
    At(0, 0, 0)->Block->name = "Block";
    const Quaternion before = At(0, 0, 0)->Block->transform()->rotation();
    g->RotateBlock(Vec3(0, 0, 0));
    EXPECT_EQ(At(0, 0, 0)->Block->transform()->rotation(), before);
}

TEST_F(PlacementRulesTest, RefusedEditorPlacementLeavesNoModel) {
    Build({Rec(0, 0, 0, kSeat)});
    // Counted before the attempt, because the seat's own model is already there.
    const int children = g->TheGrid->GetChild(0)->childCount();
    EXPECT_EQ(Place(kBlock, {0, 1, 0}, kUp), nullptr);  // above the seat
    // A frame is run before counting again, so that a model discarded by the refusal has time to
    // go.
    Engine::Step(0.02f);
    EXPECT_EQ(g->TheGrid->GetChild(0)->childCount(), children);
    // A locked piece is never placed from the editor.
    EXPECT_EQ(g->CreateBlock(kBlock, 3, 0, Vec3(1, 0, 0), g->TheGrid->TransformDirection(Vector3(1, 0, 0)), false, 0,
                             g->CurrentBlockIndex, -1),
              nullptr);
    // The same call as above now succeeds, which shows that the missing unlock was the only reason
    // for the refusal. Place can't be used here, since it unlocks and places piece 0 only.
    Saver::Set("U,0,3", true);
    EXPECT_NE(g->CreateBlock(kBlock, 3, 0, Vec3(1, 0, 0), g->TheGrid->TransformDirection(Vector3(1, 0, 0)), false, 0,
                             g->CurrentBlockIndex, -1),
              nullptr);
}

// These values are read through the controller that the build fixture set up, so they also show
// that its tables are filled in.
TEST_F(PlacementRulesTest, ProgressionValuesTheEditorReads) {
    struct Case {
        int xp, level;
    };
    // Level 2 starts at 350 XP, so 349 is still level 1. Level 100 is the top, and XP beyond
    // 4759400 adds no more levels.
    for (const Case c : {Case{0, 1}, {349, 1}, {350, 2}, {4759400, 100}, {99999999, 100}}) EXPECT_EQ(g->Level(c.xp), c.level) << c.xp;
    // Levels 16 and 17 lie on either side of a jump in the curve. Up to 16 the cost starts at 350
    // and grows by 175 a level: 350 + 15 x 175 = 2975. Those sixteen costs add up to the 26600 at
    // which level 17 starts.
    EXPECT_EQ(g->ExperienceToCompleteLevel(16), 2975);
    EXPECT_EQ(g->ExperienceToCompleteLevel(17), 7200);
    EXPECT_EQ(g->ExperienceToCompleteLevel(34), 35000);
    EXPECT_EQ(g->TotalExperienceAtLevel(17), 26600);
    EXPECT_EQ(g->TotalExperienceAtLevel(100), 4658400);
    // The pairs sit on the edges: level 14 still has grid 0 and 15 opens grid 1, then 41, 61 and
    // 81 open the next ones. Levels past the last edge keep grid 4.
    for (auto [level, grid] : {std::pair{0, 0}, {14, 0}, {15, 1}, {40, 1}, {41, 2}, {61, 3}, {81, 4}, {200, 4}})
        EXPECT_EQ(g->HighestGrid(level), grid) << level;
    // Unlocks: free pieces, bought pieces and the hat given from the start.
    EXPECT_TRUE(g->PieceUnlocked(0, 0));
    EXPECT_FALSE(g->PieceUnlocked(0, 1));
    EXPECT_TRUE(g->PieceUnlocked(28, 6));
    EXPECT_FALSE(g->PieceUnlocked(28, 5));
    EXPECT_FALSE(g->PieceUnlocked(40, 0));
    // Piece 0 of this type is free and piece 1 is not, so the lowest locked index is 1.
    EXPECT_EQ(g->LowestSetLocked(0), 1);
    EXPECT_EQ(g->LowestSetLocked(20), 0);  // the seat: one free piece, the last index
}
