/*
 * These tests hang, swing, twist and break jointed bodies and compare forces, angles and positions
 * with values worked out from mass and length. Most scenes hang from a kinematic Anchor, which
 * does not give way under load. They are stepped until they settle before anything is measured or
 * a break limit is set. BreakWatch records the break notices sent to its own object, so where it
 * is added matters as much as what it records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PhysicsScene.h"
#include "engine/core/World.h"

using namespace engine;

namespace {

// Stores the force passed with each notice, so the list's size tells how often a joint broke and
// an empty list that none did.
struct BreakWatch : Behaviour {
    std::vector<float> forces;
    void OnJointBreak(float force) override { forces.push_back(force); }
};

Rigidbody* Anchor(Vector3 at) {
    Rigidbody* a = phys::Box("Anchor", at, {0.575f, 0.575f, 0.575f});
    a->SetKinematic(true);
    return a;
}

// Blocks of 15 kg hanging (or reaching out) from an anchor, each held by a fixed joint on itself.
struct Chain {
    std::vector<Rigidbody*> blocks;
    std::vector<FixedJoint*> joints;
};
// Links are placed from the anchor's position in multiples of step, and each is joined to the link
// before it. joints[i] sits on blocks[i], so joints[0] is the one at the anchor and carries the
// whole chain.
Chain MakeChain(Rigidbody* anchor, int n, Vector3 step) {
    Chain c;
    Rigidbody* above = anchor;
    for (int i = 0; i < n; ++i) {
        Vector3 at = anchor->transform()->position() + step * static_cast<float>(i + 1);
        Rigidbody* b = phys::Box("Link", at, {0.575f, 0.575f, 0.575f}, 15);
        auto* j = b->gameObject()->AddComponent<FixedJoint>();
        j->SetConnectedBody(above);
        c.blocks.push_back(b);
        c.joints.push_back(j);
        above = b;
    }
    return c;
}

}  // namespace

using PhysicsJointTest = PhysicsTest;

TEST_F(PhysicsJointTest, FixedChainHoldsUnderGravityWithTheMeasuredForce) {
    // Unwelded: only real joints measure (welded links are one body and carry nothing).
    Physics::SetWelding(false);
    Rigidbody* anchor = Anchor({0, 10, 0});
    Chain chain = MakeChain(anchor, 5, {0, -0.575f, 0});
    Vector3 bottom = chain.blocks.back()->transform()->position();
    Steps(100);
    EXPECT_LT(Vector3::Distance(chain.blocks.back()->transform()->position(), bottom), 0.01f) << "sags little";
    for (int i = 0; i < 5; ++i) {
        // A joint carries its own block and those below: 5 * 15 * 9.81 = 736 N at the top and 147
        // N at the bottom, each allowed 2%.
        float carried = (5 - i) * 15 * 9.81f;
        EXPECT_NEAR(chain.joints[i]->currentForce().magnitude(), carried, carried * 0.02f) << "joint " << i;
    }
    // The force points the way the joint pulls its own block: up.
    EXPECT_GT(chain.joints[0]->currentForce().y, 0);
}

TEST_F(PhysicsJointTest, JointBreaksOnceWhenTheForcePassesItsBreakForce) {
    struct Case {
        float breakForce;
        bool breaks;
    };
    // The two limits lie on either side of the 736 N load, so the same chain must hold at 800 and
    // break at 700.
    for (Case c : {Case{800, false}, Case{700, true}}) {
        Engine::Reset();
        Rigidbody* anchor = Anchor({0, 10, 0});
        Chain chain = MakeChain(anchor, 5, {0, -0.575f, 0});  // the top joint carries 736 N
        auto* watch = chain.blocks[0]->gameObject()->AddComponent<BreakWatch>();
        auto* bystander = chain.blocks[1]->gameObject()->AddComponent<BreakWatch>();
        Steps(50);
        // A Ref turns false once its object is destroyed. The raw pointer could not be tested
        // after the joint has broken.
        Ref<FixedJoint> top(chain.joints[0]);
        // Set only after the chain has settled, so that swings from the start cannot break the
        // joint early.
        top->SetBreakForce(c.breakForce);
        Steps(1);
        EXPECT_EQ(!top, c.breaks) << "gone within the step it broke in, force " << c.breakForce;
        Steps(50);
        if (c.breaks) {
            ASSERT_EQ(watch->forces.size(), 1u);
            // The notice carries the limit that was set, 700, and not the load of about 736 N that
            // passed it.
            EXPECT_FLOAT_EQ(watch->forces[0], c.breakForce);
            EXPECT_LT(chain.blocks[0]->transform()->position().y, 10 - 0.575f - 1) << "the chain falls";
        } else {
            EXPECT_TRUE(watch->forces.empty());
            EXPECT_TRUE(top);
        }
        EXPECT_TRUE(bystander->forces.empty()) << "only the joint's own object hears of it";
    }
}

TEST_F(PhysicsJointTest, JointBreaksOnTorqueAtItsAnchor) {
    // Three blocks reaching out sideways; the root joint's anchor is its own block's centre, so it
    // holds the blocks' weight at 0, 0.575 and 1.15 m.
    Rigidbody* anchor = Anchor({0, 10, 0});
    Chain arm = MakeChain(anchor, 3, {0.575f, 0, 0});
    auto* watch = arm.blocks[0]->gameObject()->AddComponent<BreakWatch>();
    Steps(50);
    float torque = arm.joints[0]->currentTorque().magnitude();
    // One block weighs 147 N and the arms add up to 1.725 m, so about 254 N m is expected. The
    // first block adds nothing because its centre is the anchor.
    float expected = 15 * 9.81f * (0 + 0.575f + 1.15f);
    EXPECT_NEAR(torque, expected, expected * 0.05f);
    // Taken from the measured torque rather than the computed one, so the limit lies below the
    // real load whatever the small error.
    arm.joints[0]->SetBreakTorque(torque * 0.9f);
    Steps(5);
    EXPECT_EQ(watch->forces.size(), 1u);
}

TEST_F(PhysicsJointTest, RemovingAJointByScriptSendsNothing) {
    Rigidbody* anchor = Anchor({0, 10, 0});
    Chain chain = MakeChain(anchor, 2, {0, -0.575f, 0});
    auto* watch = chain.blocks[0]->gameObject()->AddComponent<BreakWatch>();
    Steps(10);
    // Destroyed by the script and not by load, so the block falls but no break is reported.
    Destroy(chain.joints[0]);
    Steps(30);
    EXPECT_TRUE(watch->forces.empty());
    // The lower block starts at 10 - 1.15 = 8.85 and falls freely for 0.6 s, about 1.8 m, to near
    // 7.1.
    EXPECT_LT(chain.blocks[1]->transform()->position().y, 8.0f) << "what hung on it falls";
}

TEST_F(PhysicsJointTest, JointWithoutAConnectedBodyLeavesTheBlockLoose) {
    phys::Floor();
    Rigidbody* block = phys::Box("Block", {0, 3, 0}, {0.575f, 0.575f, 0.575f}, 15);
    auto* joint = block->gameObject()->AddComponent<FixedJoint>();
    joint->SetBreakForce(1);  // nothing to measure, nothing breaks
    auto* watch = block->gameObject()->AddComponent<BreakWatch>();
    Steps(100);
    // Half of 0.575 is 0.2875, the height of a block resting on the floor. A joint with no
    // connected body does not pin the block to the world.
    EXPECT_NEAR(block->transform()->position().y, 0.2875f, 0.02f) << "fell to the floor";
    EXPECT_TRUE(watch->forces.empty());
    EXPECT_EQ(joint->currentForce(), Vector3::zero());
}

TEST_F(PhysicsJointTest, JointGoesQuietWhenItsConnectedBodyIsDestroyed) {
    phys::Floor();
    Rigidbody* upper = phys::Box("Upper", {0, 2, 0}, {0.575f, 0.575f, 0.575f}, 15);
    upper->SetKinematic(true);
    // 1.425 is 2 - 0.575, so the two blocks hang face to face.
    Rigidbody* lower = phys::Box("Lower", {0, 1.425f, 0}, {0.575f, 0.575f, 0.575f}, 15);
    auto* joint = lower->gameObject()->AddComponent<FixedJoint>();
    joint->SetConnectedBody(upper);
    Steps(10);
    // Shows that the joint did hold, so the later fall can be put down to losing the upper body.
    EXPECT_NEAR(lower->transform()->position().y, 1.425f, 0.01f);
    Destroy(upper->gameObject());
    Steps(60);
    // The joint outlives its partner and answers null for it.
    EXPECT_EQ(joint->connectedBody(), nullptr);
    EXPECT_NEAR(lower->transform()->position().y, 0.2875f, 0.02f);
}

TEST_F(PhysicsJointTest, HingeSpringFollowsAMovingTarget) {
    Physics::SetGravity(Vector3::zero());
    // A soft spring (Bullet's own spring) and a stiff one (an implicit soft lock).
    for (float stiffness : {40.0f, 10000.0f}) {
        Engine::Reset();
        Rigidbody* anchor = Anchor({0, 5, 0});
        Rigidbody* paddle = phys::Box("Paddle", {0, 5, 1}, {0.2f, 0.2f, 1.4f}, 2);
        auto* hinge = paddle->gameObject()->AddComponent<HingeJoint>();
        // The paddle is 1.4 long and centred at z 1, so this anchor is its near end, at z 0.3. The
        // anchor is given in metres from the centre.
        hinge->SetAnchor({0, 0, -0.7f});
        hinge->SetAxis({1, 0, 0});
        hinge->SetConnectedBody(anchor);
        hinge->SetUseSpring(true);
        // Gives about 7.3 for the soft spring and 115 for the stiff one, so both settle without
        // much ringing in the 100 steps allowed per target.
        float damper = 2 * std::sqrt(stiffness * 0.33f);  // about critical for the paddle
        for (float target : {30.0f, -20.0f, 0.0f}) {
            hinge->SetSpring({stiffness, damper, target});
            Steps(100);
            EXPECT_NEAR(hinge->angle(), target, 1.0f) << "k " << stiffness;
            // The angle is the paddle's own turn about the axis.
            Vector3 expected = Quaternion::AngleAxis(target, Vector3::right()) * Vector3::forward();
            // Checks the reported angle against the real pose, so a wrong sign or zero point in
            // angle() cannot pass unseen.
            EXPECT_LT(Vector3::Angle(paddle->transform()->forward(), expected), 1.0f) << "k " << stiffness;
            // Turning about the hinge axis only.
            EXPECT_NEAR(paddle->transform()->right().x, 1, 1e-3f);
        }
        // A target that moves every step is followed with a small lag.
        float worst = 0;
        for (int i = 0; i < 100; ++i) {
            // A swing of 25 degrees at 2 rad/s, which moves the target by at most about 1 degree
            // per step. It begins at 0, where the last fixed target left the paddle.
            float target = 25 * std::sin(i * 0.02f * 2);
            hinge->SetSpring({stiffness, damper, target});
            Steps(1);
            // The first steps are left out while the paddle gets up to speed, so worst measures
            // the steady lag.
            if (i > 30) worst = std::max(worst, std::fabs(hinge->angle() - target));
        }
        EXPECT_LT(worst, stiffness > 1000 ? 3.0f : 12.0f) << "k " << stiffness;
    }
}

TEST_F(PhysicsJointTest, HingeTurnsFreelyAboutItsAxisOnly) {
    Rigidbody* anchor = Anchor({0, 5, 0});
    Rigidbody* arm = phys::Box("Arm", {0, 5, 1}, {0.2f, 0.2f, 1.4f}, 2);
    // Damps the swing so that the arm calms down near the bottom.
    arm->SetAngularDrag(3);
    auto* hinge = arm->gameObject()->AddComponent<HingeJoint>();
    hinge->SetAnchor({0, 0, -0.7f});
    hinge->SetConnectedBody(anchor);
    float lowest = 5;
    for (int i = 0; i < 150; ++i) {  // swings down under gravity about x
        Steps(1);
        // The minimum over the whole swing is kept because the arm may be on its way up again at
        // the last step.
        lowest = std::min(lowest, arm->transform()->position().y);
    }
    // The pivot is at y 5 and the arm's centre 0.7 from it, so hanging straight down puts the
    // centre at 4.3.
    EXPECT_NEAR(lowest, 4.3f, 0.02f);
    EXPECT_NEAR(arm->transform()->position().x, 0, 1e-3f);
    Vector3 pivot = anchor->transform()->position() + Vector3(0, 0, 0.3f);
    // The arm's near end must still be at the pivot, which was 0.3 in front of the anchor's centre
    // when the hinge was joined.
    EXPECT_NEAR(Vector3::Distance(arm->transform()->TransformPoint({0, 0, -0.7f}), pivot), 0, 0.01f);
}

TEST_F(PhysicsJointTest, CharacterJointKeepsItsTwistWithinTheLimits) {
    Physics::SetGravity(Vector3::zero());
    Rigidbody* anchor = Anchor({0, 5, 0});
    Rigidbody* limb = phys::Box("Limb", {0, 5, 1}, {0.3f, 0.3f, 1.4f}, 1);
    auto* joint = limb->gameObject()->AddComponent<CharacterJoint>();
    joint->SetAnchor({0, 0, -0.7f});
    // The twist axis runs along the limb, so a torque about z turns it towards its twist limits
    // and not into a swing.
    joint->SetAxis({0, 0, 1});
    joint->SetSwingAxis({0, 1, 0});
    joint->SetLowTwistLimit({-20, 0, 0});
    joint->SetHighTwistLimit({40, 0, 0});
    joint->SetConnectedBody(anchor);
    for (float sign : {1.0f, -1.0f}) {
        for (int i = 0; i < 60; ++i) {
            // Pushes in one direction for 1.2 s, long enough to reach the stop and lean on it,
            // then does the same the other way.
            limb->AddTorque(Vector3(0, 0, 30 * sign));
            Steps(1);
        }
        Vector3 right = limb->transform()->right();
        // With the limb still along z, its right vector shows the twist directly: at 40 degrees it
        // is (0.77, 0.64, 0), and atan2 gives 40 back.
        float twist = std::atan2(right.y, right.x) * Mathf::Rad2Deg;
        if (sign > 0) EXPECT_NEAR(twist, 40, 3);
        else EXPECT_NEAR(twist, -20, 3);
    }
}

TEST_F(PhysicsJointTest, ANestedChainCarriedKinematicallyThenReleasedKeepsItsPoseAndSettles) {
    // A driver's parts: bodies nested in one another's transforms, each joined to the one above,
    // riding kinematically under a moving car body, then thrown loose onto the floor.
    const int carried = 5, loose = 6, floorLayer = 7;
    // While carried, the parts collide with nothing, so they cannot push against the car they ride
    // in. The two calls after this make sure that loose parts do meet the floor and one another.
    for (int l = 0; l < 32; ++l) Physics::IgnoreLayerCollision(carried, l, true);
    Physics::IgnoreLayerCollision(loose, floorLayer, false);
    Physics::IgnoreLayerCollision(loose, loose, false);
    phys::Floor(0, 100, floorLayer);
    Rigidbody* car = phys::Box("Car", {0, 2, 0}, {2, 1, 3}, 50, 3);
    car->SetKinematic(true);
    GameObject* figure = GameObject::Create("Figure");
    figure->transform()->SetParent(car->transform(), false);
    figure->transform()->SetLocalPosition({0, 1, 0});

    std::vector<Rigidbody*> parts;
    Transform* above = figure->transform();
    // Each offset is relative to the part before, since the parts are nested, so they stand 0, 0.5
    // and 1 above the figure.
    const Vector3 offsets[] = {{0, 0, 0}, {0, 0.5f, 0}, {0, 0.5f, 0}};
    for (const Vector3& at : offsets) {
        GameObject* part = GameObject::Create("Part");
        part->layer = carried;
        part->transform()->SetParent(above, false);
        part->transform()->SetLocalPosition(at);
        part->AddComponent<BoxCollider>()->SetSize({0.3f, 0.4f, 0.3f});
        Rigidbody* rb = part->AddComponent<Rigidbody>();
        rb->SetMass(0.1f);
        rb->SetKinematic(true);
        if (!parts.empty()) {
            auto* joint = part->AddComponent<CharacterJoint>();
            // The parts are 0.5 apart, so the anchor lies halfway down to the one it is joined to.
            joint->SetAnchor({0, -0.25f, 0});
            joint->SetAxis({0, 1, 0});
            joint->SetConnectedBody(parts.back());
        }
        parts.push_back(rb);
        above = part->transform();
    }
    // Positions are taken in the first part's own space, which removes the ride and leaves only
    // the shape of the chain.
    auto pose = [&] {
        std::vector<Vector3> p;
        for (Rigidbody* rb : parts) p.push_back(parts[0]->transform()->InverseTransformPoint(rb->transform()->position()));
        return p;
    };
    const std::vector<Vector3> start = pose();

    // Carried: the car drives on, the parts keep their places on it.
    for (int i = 0; i < 50; ++i) {
        // 0.1 m per 0.02 s step is 5 m/s, and 50 steps carry the car to x 5. The check after the
        // loop allows slightly more than one step of lag.
        car->MovePosition(car->transform()->position() + Vector3(0.1f, 0, 0));
        Steps(1);
    }
    EXPECT_NEAR(parts[0]->transform()->position().x, 5, 0.11f);
    for (size_t k = 0; k < parts.size(); ++k)
        EXPECT_NEAR(Vector3::Distance(figure->transform()->InverseTransformPoint(parts[k]->transform()->position()),
                                      Vector3(0, 0.5f * static_cast<float>(k), 0)),
                    0, 1e-3f)
            << "part " << k;

    // Thrown loose: no part jumps away, the joints keep the chain together, and it comes to rest.
    figure->transform()->SetParent(nullptr, true);
    // The figure is cut from the car first, with its world pose kept, so the car no longer carries
    // the parts. Both changes here come before the next step: a part made dynamic but left on the
    // carried layer would fall through the floor.
    for (Rigidbody* rb : parts) {
        rb->SetKinematic(false);
        rb->gameObject()->layer = loose;
    }
    Steps(1);
    const std::vector<Vector3> released = pose();
    for (size_t k = 0; k < parts.size(); ++k)
        EXPECT_NEAR(Vector3::Distance(released[k], start[k]), 0, 0.02f) << "part " << k << " keeps its pose";
    float fastest = 0;
    for (int i = 0; i < 300; ++i) {
        Steps(1);
        for (Rigidbody* rb : parts) fastest = Mathf::Max(fastest, rb->velocity().magnitude());
        // Joined parts start 0.5 apart. Checking in every step catches a joint that stretches for
        // a moment and recovers before the end.
        for (size_t k = 1; k < parts.size(); ++k)
            ASSERT_LT(Vector3::Distance(parts[k]->transform()->position(), parts[k - 1]->transform()->position()), 0.6f)
                << "step " << i << ", part " << k;
    }
    // 5 m/s carried along plus a fall of under 4 m comes to below 10 m/s.
    EXPECT_LT(fastest, 10.5f) << "no velocity spike";
    for (Rigidbody* rb : parts) {
        EXPECT_LT(rb->velocity().magnitude(), 0.5f);
        // The lowest part started at y 3, so ending between 0 and 1 means the chain came down and
        // did not pass through the floor.
        EXPECT_GT(rb->transform()->position().y, 0);
        EXPECT_LT(rb->transform()->position().y, 1);
    }
}
