/*
 * Builds cars from design cells, lets AssembleCar turn them into physics bodies, and checks the
 * joints, masses and wheel colliders that result. A test calls Place, then AssembleCar on slot 0,
 * and reads the outcome through Car(0) for the whole car and At(x, y, z) for one block. Place has
 * to come first, because assembly works on the blocks it put down. Joints are compared by the body
 * they hold, so the helpers fetch bodies and count joints rather than looking at names or
 * positions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArenaFixture.h"
#include "arena/Coll.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

using namespace engine;

namespace {

// Counts by dynamic type, so a wheel's hinge adds nothing to the result.
int FixedJoints(const Game::ABlock& b) {
    int n = 0;
    for (const auto& j : b.Joints)
        if (dynamic_cast<FixedJoint*>(j.get())) ++n;
    return n;
}

// An empty cell or a block without an object gives null instead of a crash.
Rigidbody* BodyOf(const Game::ABlockPtr& b) { return b && b->Block ? b->Block->GetComponent<Rigidbody>() : nullptr; }

}  // namespace

TEST_F(ArenaTest, RowCarJoinsEachStackablePairOnceOwnedByTheBlockReachedFirst) {
    Place(0, g->DefaultCarString);
    g->AssembleCar(0);
    Game::ACreation& car = Car(0);

    // Seat (0,1,-1) - row (0,0,-1..2) - engine (0,1,2): five stackable pairs, walked from the seat.
    struct Owner {
        // block owns the joint; to is the cell whose body that joint must hold.
        Vec3 block, to;
    };
    const Owner owners[] = {{{0, 1, -1}, {0, 0, -1}},
                            {{0, 0, -1}, {0, 0, 0}},
                            {{0, 0, 0}, {0, 0, 1}},
                            {{0, 0, 1}, {0, 0, 2}},
                            {{0, 0, 2}, {0, 1, 2}}};
    for (const Owner& o : owners) {
        const auto b = At(o.block.x, o.block.y, o.block.z);
        ASSERT_TRUE(b);
        // Exactly one: if a pair were joined from both sides, the middle blocks of the row would
        // carry two. It must also stop the test before Joints[0] is read.
        ASSERT_EQ(FixedJoints(*b), 1) << "block at " << o.block.x << "," << o.block.y << "," << o.block.z;
        EXPECT_EQ(b->Joints[0]->connectedBody(), BodyOf(At(o.to.x, o.to.y, o.to.z)));
        EXPECT_EQ(b->Joints[0]->breakForce(), Mathf::Infinity);
    }
    EXPECT_TRUE(At(0, 1, 2)->Joints.empty()) << "the engine was reached last";

    // The nitro hangs on its one block; wheels on hinges with their spring.
    const auto nitro = At(0, 1, 1);
    // The engine at (0,1,2) touches the nitro's face too, yet the single joint goes to the row
    // block below.
    ASSERT_EQ(FixedJoints(*nitro), 1);
    EXPECT_EQ(nitro->Joints[0]->connectedBody(), BodyOf(At(0, 0, 1)));
    int hinges = 0;
    for (const auto& [cell, b] : car.BlockDictionary) {
        if (b->Type != static_cast<int>(Game::Types::Wheel)) continue;
        // The size covers every kind of joint, so the hinge is all that holds a wheel.
        ASSERT_EQ(b->Joints.size(), 1u);
        auto* hinge = dynamic_cast<HingeJoint*>(b->Joints[0].get());
        ASSERT_NE(hinge, nullptr);
        EXPECT_TRUE(hinge->useSpring());
        EXPECT_EQ(hinge->spring().spring, 10000);
        EXPECT_EQ(hinge->anchor(), Vector3::zero());
        EXPECT_NE(hinge->connectedBody(), nullptr);
        ++hinges;
    }
    EXPECT_EQ(hinges, 4);

    // Bodies: catalogue mass x 0.15, the car's group, the controller's contact forwarder.
    for (const auto& [cell, b] : car.BlockDictionary) {
        Rigidbody* rb = BodyOf(b);
        ASSERT_NE(rb, nullptr);
        EXPECT_FLOAT_EQ(rb->mass(), g->CraftTypes[static_cast<size_t>(b->Type)].Weight * 0.15f);
        EXPECT_EQ(rb->collisionGroup(), 1);
        EXPECT_EQ(rb->maxAngularVelocity(), 100);
        const Coll* coll = b->Block->GetComponent<Coll>();
        ASSERT_NE(coll, nullptr);
        EXPECT_EQ(coll->Gam.get(), g);
        EXPECT_EQ(coll->ObjIndex, 0);
    }
    // Blocks 150, the wheels once more 42.
    EXPECT_FLOAT_EQ(car.Mass, 192);
    ASSERT_EQ(car.WheelColliders.size(), 4u);
    for (size_t w = 0; w < 4; ++w) {
        WheelCollider* wc = car.WheelColliders[w].get();
        ASSERT_NE(wc, nullptr);
        // The visible wheel hangs two levels below the transform that carries its collider.
        EXPECT_EQ(wc->transform(), car.WheelsVisible[w]->parent()->parent());
        // 24000 is 125 x the mass of 192; the heavier car further down gets 125 x 300 = 37500.
        EXPECT_FLOAT_EQ(wc->suspensionSpring().spring, 24000);
        EXPECT_EQ(wc->layerMask(), (1 << 11) | (1 << 26));
        EXPECT_FLOAT_EQ(wc->sidewaysFriction().extremumSlip, car.WheelIsFront[w] ? 0.3f : 0.2f);
    }
    EXPECT_EQ(car.SeatRigidbody.get(), BodyOf(At(0, 1, -1)));
}

// A design cell reads x, y, z, type, own number, number of the block it hangs on, then optional
// angles. Light 7 therefore hangs on a 99 that no cell has, and light 8 on itself.
TEST_F(ArenaTest, OnlyFaceNeighboursReachedThroughStackablesAreJoinedAndBadIndicesLeaveBlocksLoose) {
    // Seat on a block; a block on the seat's edge and one on its corner; a slant in front of the
    // block with a block behind it; lights hanging on no block and on themselves.
    Place(0,
          Design({{0, 1, 0, 20, 1, 2},
                  {0, 0, 0, 0, 2, -1},
                  {1, 1, 1, 0, 3, -1},
                  {1, 2, 1, 0, 4, -1},
                  {0, 0, -1, 1, 5, 2},
                  {0, 0, -2, 0, 6, 5},
                  {0, 2, 0, 25, 7, 99},
                  {0, 0, 1, 25, 8, 8}}),
          true);
    g->AssembleCar(0);
    ASSERT_EQ(FixedJoints(*At(0, 1, 0)), 1);
    EXPECT_EQ(At(0, 1, 0)->Joints[0]->connectedBody(), BodyOf(At(0, 0, 0)));
    EXPECT_TRUE(At(0, 0, 0)->Joints.empty());
    // This block and the one above it share a face, yet both stay unjoined, because the walk
    // starts at the seat and gets to neither.
    EXPECT_TRUE(At(1, 1, 1)->Joints.empty()) << "edge neighbour";
    EXPECT_TRUE(At(1, 2, 1)->Joints.empty()) << "corner neighbour";
    // Cell 6 names the slant, number 5, as its support, but a plain block is joined only by the
    // walk, which does not go on through a slant.
    EXPECT_TRUE(At(0, 0, -2)->Joints.empty()) << "behind a slant";
    ASSERT_EQ(At(0, 0, -1)->Joints.size(), 1u);
    EXPECT_EQ(At(0, 0, -1)->Joints[0]->connectedBody(), BodyOf(At(0, 0, 0)));
    for (const auto& loose : {At(0, 2, 0), At(0, 0, 1)}) {
        ASSERT_EQ(loose->Joints.size(), 1u) << "the joint is made all the same";
        EXPECT_EQ(loose->Joints[0]->connectedBody(), nullptr) << "but holds nothing";
    }
}

TEST_F(ArenaTest, SuspensionFollowsTheCarsMassAndCentresOfMassSitHalfABlockBelow) {
    // 11 blocks, seat, engine, nitro and two lights (1440) plus four wheels (280): 0.15 x 1720 +
    // the wheels again (42) = 300.
    std::vector<Cell> cells = {{0, 1, -1, 20, 1, 2}, {0, 1, 2, 21, 2, 5}, {0, 1, 1, 23, 3, 4}, {0, 1, 0, 0, 4, 5}};
    // Numbers 1 to 4 are taken above, so the bottom row gets 5 to 8 in order of z. The wheels rely
    // on this when they hang on 5 and 8.
    int index = 5;
    for (int z = -1; z <= 2; ++z) cells.push_back({0, 0, z, 0, index++, -1});
    for (int z = -1; z <= 2; ++z) cells.push_back({0, 2, z, 0, index++, 1});
    cells.push_back({0, 3, 0, 0, index++, 1, 90, 0, 0});  // turned on its side
    cells.push_back({0, 3, 1, 0, index++, 1});
    cells.push_back({0, 3, -1, 25, index++, 1});
    cells.push_back({0, 3, 2, 25, index++, 1});
    cells.push_back({-1, 0, -1, 22, index++, 5, 270, 90, 0});
    cells.push_back({-1, 0, 2, 22, index++, 8, 270, 90, 0});
    cells.push_back({1, 0, -1, 22, index++, 5, 270, 270, 0});
    cells.push_back({1, 0, 2, 22, index++, 8, 270, 270, 0});
    Place(0, Design(cells));
    // A cell lost in placing would also change the mass, so the count is settled before the sums
    // are checked.
    ASSERT_EQ(Car(0).BlockDictionary.Count(), static_cast<int>(cells.size())) << "built as designed";
    g->AssembleCar(0);
    EXPECT_FLOAT_EQ(Car(0).Mass, 300);
    ASSERT_EQ(Car(0).WheelColliders.size(), 4u);
    for (const auto& wc : Car(0).WheelColliders) EXPECT_FLOAT_EQ(wc->suspensionSpring().spring, 37500);

    // A cell is one unit wide in the car's own space; the root's scale turns that into a world
    // length.
    const float halfBlock = 0.5f * Car(0).Creation->localScale().x;
    for (const auto& [cell, b] : Car(0).BlockDictionary) {
        const Transform* t = b->Block->transform();
        // centerOfMass is in body space, so it is taken to world space before comparing. The
        // turned block and the wheels matter here: an offset along their own down axis would not
        // point down in the world.
        const Vector3 com = t->TransformPoint(BodyOf(b)->centerOfMass());
        EXPECT_NEAR(Vector3::Distance(com, t->position() + Vector3::down() * halfBlock), 0, 1e-4f)
            << "block at " << cell.x << "," << cell.y << "," << cell.z;
    }
}
