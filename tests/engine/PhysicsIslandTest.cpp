/*
 * These tests build beams or a car from fixed joints, let a step weld them into islands, and check
 * that welding changes neither the motion nor what each block reports. Several run the same scene
 * with welding off and on and compare the two. Islands gives the current number of welded groups
 * and is checked first, so that a comparison cannot pass without any welding. Since islands form
 * during a step, a step has to follow the building of a beam before its island can be counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PhysicsScene.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"

// Welded islands: bodies held by unbreakable fixed joints move as one Bullet body, and every
// member still reads, takes forces and hears notices as a body of its own.

using namespace engine;

namespace {

size_t Islands() { return detail::PhysicsWorld::Get().islands().size(); }

// Each joint sits on the later of its two blocks, so joints[i] links blocks[i] to blocks[i + 1],
// and n blocks have n - 1 joints.
struct Beam {
    std::vector<Rigidbody*> blocks;
    std::vector<FixedJoint*> joints;
};

// Unit cubes along x from `at`, each held to the one before.
Beam MakeBeam(int n, Vector3 at, float mass = 1) {
    Beam b;
    for (int i = 0; i < n; ++i) {
        std::string name = "B" + std::to_string(i);
        Rigidbody* rb = phys::Box(name.c_str(), at + Vector3(static_cast<float>(i), 0, 0), {1, 1, 1}, mass);
        if (i > 0) {
            auto* j = rb->gameObject()->AddComponent<FixedJoint>();
            j->SetConnectedBody(b.blocks.back());
            b.joints.push_back(j);
        }
        b.blocks.push_back(rb);
    }
    return b;
}

struct Momentum {
    Vector3 linear, angular;
};

// Of unit cubes of mass m (inertia m/6 about any axis), about the world origin.
Momentum MomentumOf(const std::vector<Rigidbody*>& blocks) {
    Momentum m;
    for (Rigidbody* b : blocks) {
        m.linear += b->velocity() * b->mass();
        // The angular part is the cube's own spin plus the moment of its linear momentum about the
        // origin. A 1 kg cube at (0, 5, 0) moving at (2, 0, 0) adds (0, 0, -10) without spinning
        // at all. A cube's inertia is equal about all axes through its centre, so its rotation
        // does not enter.
        m.angular += b->angularVelocity() * (b->mass() / 6) + Vector3::Cross(b->worldCenterOfMass(), b->velocity() * b->mass());
    }
    return m;
}

struct Notices : Behaviour {
    int enters = 0, stays = 0, exits = 0;
    Vector3 enterImpulse;
    std::string other;
    Collider* own = nullptr;  // the collider the notice came for, from its contacts
    void OnCollisionEnter(const Collision& c) override {
        ++enters;
        // Summed over enters, so it equals the landing impulse only while enters is 1, which the
        // test checks first.
        enterImpulse += c.impulse;
        other = c.gameObject->name;
        // Stays null when a collision arrives without contact points.
        if (c.contactCount()) own = c.GetContact(0).thisCollider;
    }
    void OnCollisionStay(const Collision&) override { ++stays; }
    void OnCollisionExit(const Collision&) override { ++exits; }
};

struct Breaks : Behaviour {
    int count = 0;
    void OnJointBreak(float) override { ++count; }
};

class PhysicsIslandTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        // Zero gravity leaves a beam at rest until a test acts on it. The landing and driving
        // tests get gravity back through Physics::ResetSettings.
        Physics::SetGravity(Vector3::zero());
    }
};

}  // namespace

TEST_F(PhysicsIslandTest, AMemberReadsAndTakesForcesAsAWeldedBodyOfItsOwnWould) {
    struct Case {
        const char* name;
        std::function<void(Beam&, int step)> act;
    };
    // Steady forces act for the first 10 steps and impulses or set velocities at step 0 only,
    // leaving the rest of the 25 steps to coast. The first case gives 20 N for 0.2 s, or 4 N s. On
    // three blocks of 1 kg that moves the centre of mass at 1.33 m/s, and the beam also turns
    // because block 2 is its end.
    const Case cases[] = {
        {"force at the centre", [](Beam& b, int s) { if (s < 10) b.blocks[2]->AddForce({0, 20, 0}); }},
        {"force off the centre",
         [](Beam& b, int s) { if (s < 10) b.blocks[2]->AddForceAtPosition({0, 0, 15}, {2.5f, 5.5f, 0}); }},
        {"impulse at a point",
         [](Beam& b, int s) { if (s == 0) b.blocks[1]->AddForceAtPosition({0, 3, 0}, {1, 5, 0.5f}, ForceMode::Impulse); }},
        {"torque", [](Beam& b, int s) { if (s < 10) b.blocks[0]->AddTorque({0, 0, 8}); }},
        {"velocity change", [](Beam& b, int s) { if (s == 0) b.blocks[2]->AddForce({1, 0, 2}, ForceMode::VelocityChange); }},
        {"velocity set", [](Beam& b, int s) { if (s == 0) b.blocks[2]->SetVelocity({0, 1, 0}); }},
        {"angular velocity set", [](Beam& b, int s) { if (s == 0) b.blocks[1]->SetAngularVelocity({0, 2, 0}); }},
        {"explosion", [](Beam& b, int s) { if (s == 0) b.blocks[2]->AddExplosionForce(4, {3, 4, 0}, 5, 0, ForceMode::Impulse); }},
    };
    for (const Case& c : cases) {
        // Index 0 holds the jointed run and index 1 the welded one.
        std::vector<Vector3> pos[2], vel[2], spin[2];
        for (int welded = 0; welded < 2; ++welded) {
            Engine::Reset();
            Physics::SetGravity(Vector3::zero());
            Physics::SetWelding(welded == 1);
            Beam b = MakeBeam(3, {0, 5, 0});
            // Lets the island form before the first action, so that the action meets a body
            // already welded.
            Steps(1);
            ASSERT_EQ(Islands(), welded ? 1u : 0u) << c.name;
            for (int s = 0; s < 25; ++s) {
                c.act(b, s);
                Steps(1);
            }
            for (Rigidbody* r : b.blocks) {
                pos[welded].push_back(r->position());
                vel[welded].push_back(r->velocity());
                spin[welded].push_back(r->angularVelocity());
                // The velocity read is the body's own, at its own centre.
                EXPECT_LT(Vector3::Distance(r->velocity(), r->GetPointVelocity(r->worldCenterOfMass())), 1e-4f) << c.name;
                // The transform must follow the member even though the island's body is what
                // moves.
                EXPECT_LT(Vector3::Distance(r->position(), r->transform()->position()), 1e-5f) << c.name;
            }
        }
        // Within the jointed beam's give: its blocks sway a little about the rigid motion.
        float fastest = 0;
        // The speed tolerance scales with the jointed beam's fastest block: at 2 m/s it allows
        // 0.01 + 0.08 = 0.09 m/s.
        for (Vector3 v : vel[0]) fastest = std::max(fastest, v.magnitude());
        for (size_t i = 0; i < pos[0].size(); ++i) {
            EXPECT_LT(Vector3::Distance(pos[0][i], pos[1][i]), 0.02f) << c.name << " block " << i;
            EXPECT_LT(Vector3::Distance(vel[0][i], vel[1][i]), 0.01f + 0.04f * fastest) << c.name << " block " << i;
            EXPECT_LT(Vector3::Distance(spin[0][i], spin[1][i]), 0.01f + 0.04f * spin[0][i].magnitude())
                << c.name << " block " << i;
        }
        // Welded, the blocks move as one: a block's velocity is the island's at its centre.
        Vector3 r = pos[1][2] - pos[1][0];
        // The rigid body rule, v2 = v0 + spin x r. With v0 (0, 1, 0), spin (0, 0, 1) and r (2, 0,
        // 0) it gives (0, 3, 0).
        Vector3 rigid = vel[1][0] + Vector3::Cross(spin[1][0], r);
        EXPECT_LT(Vector3::Distance(rigid, vel[1][2]), 1e-3f) << c.name;
        // Two beams that never moved would agree perfectly, so this keeps the comparisons above
        // from passing on nothing.
        EXPECT_GT(vel[1][2].magnitude() + spin[1][2].magnitude(), 0.05f) << c.name << ": the action moved the beam";
    }
}

TEST_F(PhysicsIslandTest, AWeakenedJointSplitsTheIslandKeepingMomentum) {
    Beam b = MakeBeam(4, {0, 5, 0});
    // Placed on block 2 because joints[1] lives there, and a break is reported to the joint's own
    // object.
    auto* breaks = b.blocks[2]->gameObject()->AddComponent<Breaks>();
    Steps(1);
    ASSERT_EQ(Islands(), 1u);
    // Moving and spinning about a principal axis, as a car does in a turn.
    b.blocks[0]->AddForce({12, 0, 4}, ForceMode::Impulse);
    // These two impulses are equal and opposite and act 3 m apart, so they add turn and no net
    // velocity. The first impulse alone sets the 4 kg beam moving at (3, 0, 1).
    b.blocks[0]->AddForce({0, 0, -6}, ForceMode::Impulse);
    b.blocks[3]->AddForce({0, 0, 6}, ForceMode::Impulse);
    Steps(5);
    Momentum before = MomentumOf(b.blocks);
    // A finite break force makes the joint breakable, which bars it from welding. The pairs 0-1
    // and 2-3 keep their unbreakable joints.
    b.joints[1]->SetBreakForce(1);  // between blocks 1 and 2
    Steps(1);
    EXPECT_EQ(Islands(), 2u) << "the two halves weld on their own";
    Momentum after = MomentumOf(b.blocks);
    // Splitting involves no outside force, so both momenta must carry over. The tolerance is a
    // ten-thousandth of their size.
    EXPECT_LT(Vector3::Distance(before.linear, after.linear), 1e-4f * before.linear.magnitude());
    EXPECT_LT(Vector3::Distance(before.angular, after.angular), 1e-4f * before.angular.magnitude());
    Steps(10);
    // The beam turns at about 2.1 rad/s, so holding a 2 kg half on its circle takes about 9 N, far
    // more than the limit of 1.
    EXPECT_EQ(breaks->count, 1) << "a weakened joint is a real joint again and breaks as one";
    EXPECT_GT(Vector3::Distance(b.blocks[1]->position(), b.blocks[2]->position()), 1.05f) << "the halves fly apart";
    EXPECT_LT(Vector3::Distance(b.blocks[0]->position(), b.blocks[1]->position()), 1.0001f) << "a half stays whole";
}

TEST_F(PhysicsIslandTest, AKinematicMemberLeavesAndNothingWeldsToItAgain) {
    Beam b = MakeBeam(3, {0, 5, 0});
    b.blocks[0]->SetVelocity({1, 0, 0});
    Steps(2);
    ASSERT_EQ(Islands(), 1u);
    Vector3 v2 = b.blocks[2]->velocity();
    b.blocks[1]->SetKinematic(true);
    // Counted with no step in between. Blocks 0 and 2 were joined only through block 1, so without
    // it no pair is left to weld.
    EXPECT_EQ(Islands(), 0u) << "it leaves at once";
    EXPECT_LT(Vector3::Distance(b.blocks[2]->velocity(), v2), 1e-5f) << "the others keep their motion";
    Steps(5);
    b.blocks[1]->SetKinematic(false);
    Steps(5);
    // Making the block dynamic again does not bring the weld back, even after five steps.
    EXPECT_EQ(Islands(), 0u);
    // Still held by its joints as real constraints.
    EXPECT_LT(std::fabs(Vector3::Distance(b.blocks[1]->position(), b.blocks[2]->position()) - 1), 0.02f);
}

TEST_F(PhysicsIslandTest, DestroyingAMemberInTheStepLeavesNoShapeBehind) {
    struct Destroyer : Behaviour {
        GameObject* target = nullptr;
        void FixedUpdate() override {
            if (target) World::DestroyNow(target);
            // Cleared after use, so each target is destroyed once and the pointer to the dead
            // object is not used in the next step.
            target = nullptr;
        }
    };
    Beam b = MakeBeam(4, {0, 5, 0});
    Steps(1);
    ASSERT_EQ(Islands(), 1u);
    GameObject* holder = GameObject::Create("Destroyer");
    // The destruction runs from FixedUpdate, inside a step, when the island already exists and
    // still includes block 3.
    holder->AddComponent<Destroyer>()->target = b.blocks[3]->gameObject();
    Steps(1);
    EXPECT_EQ(Islands(), 1u) << "the rest weld again";
    RaycastHit hit;
    // Block 3 stood at x 3, so a ray straight down there would hit its shape if the island had
    // kept it.
    EXPECT_FALSE(Physics::Raycast({3, 10, 0}, Vector3::down(), hit)) << "no shape of the destroyed block";
    ASSERT_TRUE(Physics::Raycast({2, 10, 0}, Vector3::down(), hit));
    EXPECT_EQ(hit.rigidbody, b.blocks[2]);
    // Block 1 was the link between 0 and 2, and its loss leaves two blocks with no joint between
    // them.
    holder->GetComponent<Destroyer>()->target = b.blocks[1]->gameObject();
    Steps(2);
    EXPECT_EQ(Islands(), 0u) << "two loose blocks are left, nothing holds them together";
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vector3::down(), hit));
    EXPECT_EQ(hit.rigidbody, b.blocks[0]);
}

TEST_F(PhysicsIslandTest, QueriesHitTheMemberNotTheIsland) {
    Beam b = MakeBeam(3, {0, 5, 0});
    Steps(1);
    ASSERT_EQ(Islands(), 1u);
    for (int i = 0; i < 3; ++i) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({static_cast<float>(i), 10, 0.2f}, Vector3::down(), hit)) << i;
        EXPECT_EQ(hit.collider, b.blocks[static_cast<size_t>(i)]->GetComponent<BoxCollider>()) << i;
        EXPECT_EQ(hit.rigidbody, b.blocks[static_cast<size_t>(i)]) << i;
        // The ray starts at y 10 and a block's top is at 5.5, hence 4.5.
        EXPECT_NEAR(hit.distance, 4.5f, 1e-4f) << i;
        // Cast down the middle of a block, a sphere of radius 0.2 stays 0.3 clear of the
        // neighbours, so one member is the right answer.
        ASSERT_TRUE(Physics::SphereCast({static_cast<float>(i), 10, 0}, 0.2f, Vector3::down(), hit)) << i;
        EXPECT_EQ(hit.rigidbody, b.blocks[static_cast<size_t>(i)]) << i;
    }
}

TEST_F(PhysicsIslandTest, EachMemberHearsItsOwnContactsWithTheUnweldedImpulse) {
    // The split of a rigid body's landing between its contacts is the solver's choice: the
    // blocks' sum is the unwelded one, and each block hears its share.
    float impulse[2][2] = {};
    // The first index of impulse is the run, the second the block.
    for (int welded = 0; welded < 2; ++welded) {
        Engine::Reset();
        Physics::ResetSettings();
        Physics::SetWelding(welded == 1);
        phys::Floor();
        // The undersides start 1 m above the floor, so the 4 kg pair arrives at about 4.4 m/s with
        // some 17.7 N s of momentum to be stopped.
        Beam b = MakeBeam(2, {0, 1.5f, 0}, 2);
        std::vector<Notices*> n;
        for (Rigidbody* r : b.blocks) n.push_back(r->gameObject()->AddComponent<Notices>());
        Steps(100);
        ASSERT_EQ(Islands(), welded ? 1u : 0u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(n[i]->enters, 1) << "block " << i << " welded " << welded;
            EXPECT_EQ(n[i]->other, "Floor");
            EXPECT_EQ(n[i]->own, b.blocks[i]->GetComponent<BoxCollider>()) << "named by its own collider";
            EXPECT_GT(n[i]->stays, 10);
            impulse[welded][i] = n[i]->enterImpulse.y;
        }
        // Only block 0 is thrown upwards. Block 1 must leave the floor too, because the joint or
        // the weld carries it along.
        b.blocks[0]->SetVelocity({0, 4, 0});
        Steps(5);
        for (size_t i = 0; i < 2; ++i) EXPECT_EQ(n[i]->exits, 1) << "block " << i << " welded " << welded;
    }
    float jointed = impulse[0][0] + impulse[0][1], welded = impulse[1][0] + impulse[1][1];
    EXPECT_GT(jointed, 1.0f);
    EXPECT_NEAR(welded, jointed, 0.1f * jointed);
    // An even split would give each block half. A fifth is asked, which allows an uneven landing
    // but not one block hearing it all.
    for (int i = 0; i < 2; ++i) EXPECT_GT(impulse[1][i], 0.2f * welded) << "block " << i;
}

TEST_F(PhysicsIslandTest, AWeldedCarDrivesAsTheJointedOne) {
    struct Run {
        Vector3 restStart, restEnd;
        float topSpeed = 0, radius = 0;
        size_t islands = 0;
    };
    // One full run: settle for 100 steps, rest for 200, drive straight for 300, then turn for 400.
    // Each run starts from reset settings, so nothing chosen for one run reaches the next.
    auto drive = [this](bool welded) {
        Run r;
        Engine::Reset();
        Physics::ResetSettings();
        Physics::SetWelding(welded);
        // The jointed car bends a little at the match's solver passes and turns tighter (about
        // 10% at 20 passes); the welded car is its rigid limit, which the jointed one nears as
        // the passes grow.
        if (!welded) Physics::SetSolverIterations(200);
        phys::Floor(0, 300, 26);
        phys::TestCar car = phys::Car({0, 0, 0});
        Steps(100);
        r.islands = Islands();
        // Taken after settling, so the drop onto the wheels does not count as drift.
        r.restStart = car.position();
        Steps(200);
        r.restEnd = car.position();
        for (int i = 0; i < 300; ++i) {
            car.Throttle(1);
            Steps(1);
        }
        r.topSpeed = car.velocity().magnitude();
        float yaw = 0, speed = 0;
        for (int i = 0; i < 400; ++i) {
            car.Throttle(1);
            car.Steer(24);
            Steps(1);
            // The first 300 steps let the turn become steady. Dividing the last 100 samples by 100
            // gives mean yaw rate and mean speed.
            if (i >= 300) {
                yaw += car.seat->angularVelocity().y / 100;
                speed += car.velocity().magnitude() / 100;
            }
        }
        // On a circle, radius is speed over yaw rate: 10 m/s at 0.5 rad/s would be 20 m.
        r.radius = speed / yaw;
        return r;
    };
    Run jointed = drive(false), welded = drive(true);
    EXPECT_EQ(jointed.islands, 0u);
    EXPECT_EQ(welded.islands, 1u) << "the wheels stay hinged to one welded body";
    EXPECT_LT(Vector3::Distance(welded.restStart, welded.restEnd), 1e-3f) << "rests without drift";
    EXPECT_NEAR(welded.topSpeed, jointed.topSpeed, 0.02f * jointed.topSpeed);
    EXPECT_NEAR(welded.radius, jointed.radius, 0.02f * jointed.radius);
    // The same run twice is the same to the bit.
    Run again = drive(true);
    // Compared exactly on purpose. The repeat follows other runs in the same process, so state
    // left over from them would show up as a difference.
    EXPECT_EQ(again.topSpeed, welded.topSpeed);
    EXPECT_EQ(again.radius, welded.radius);
}
