/*
 * Runs small rigid body scenes for a fixed number of steps and compares poses and velocities with
 * values worked out by hand. A step is 0.02 s, so Steps(50) is one simulated second, and the
 * expected numbers rest on that. Bodies are driven in two ways, through forces and velocities or
 * by moving their transforms, and the tests check that each way carries over to the other. Some
 * tests call Engine::Reset to start a new world per case; pointers into the earlier world must not
 * be used after it. The last ones put joints, colliders and a whole car through scene loading,
 * copying, carrying and breaking apart.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "PhysicsScene.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"

using namespace engine;

using PhysicsBodyTest = PhysicsTest;

TEST_F(PhysicsBodyTest, BoxRestsOnTheFloorWithoutDrifting) {
    phys::Floor();
    // A unit box centred at 0.5 starts exactly touching the floor, so any movement over the 5 s
    // comes from the contact handling itself.
    Rigidbody* box = phys::Box("Box", {0, 0.5f, 0});
    Steps(250);
    Vector3 p = box->transform()->position();
    EXPECT_NEAR(p.y, 0.5f, 0.02f);
    EXPECT_NEAR(p.x, 0, 1e-4f);
    EXPECT_NEAR(p.z, 0, 1e-4f);
    EXPECT_LT(box->velocity().magnitude(), 1e-3f);
    EXPECT_LT(phys::Tilt(box->transform()), 0.1f);
}

TEST_F(PhysicsBodyTest, FallsUnderGravityAndStopsOnTheFloor) {
    phys::Floor();
    Rigidbody* box = phys::Box("Box", {0, 5.5f, 0});
    Steps(25);  // 0.5 s of free fall: 4.905 * 0.25 = 1.23 m
    // The tolerance leaves room for stepwise integration: updating velocity before position over
    // 25 steps drops 1.275 m, about 0.049 more than the exact 1.226.
    EXPECT_NEAR(box->transform()->position().y, 5.5f - 0.5f * 9.81f * 0.25f, 0.05f);
    EXPECT_NEAR(box->velocity().y, -9.81f * 0.5f, 0.05f);
    // The fall of 5 m takes about 1 s in all, so 4 more seconds leave ample time to land and
    // settle.
    Steps(200);
    EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.02f);
}

TEST_F(PhysicsBodyTest, CentreOfMassOffsetTipsTheBodyThatWay) {
    struct Case {
        Vector3 com;
        int sign;  // expected side of the fall along x
    };
    // The base reaches only 0.25 from the middle, so an offset of 1.2 lies well outside it and
    // topples the post to that side. The third case only lowers the centre, which keeps it
    // standing.
    for (Case c : {Case{{1.2f, 0.5f, 0}, 1}, Case{{-1.2f, 0.5f, 0}, -1}, Case{{0, -0.4f, 0}, 0}}) {
        Engine::Reset();
        phys::Floor();
        // A tall thin post: its centre of mass beyond the base edge pulls it over.
        Rigidbody* post = phys::Box("Post", {0, 1.5f, 0}, {0.5f, 3, 0.5f}, 5);
        post->SetCenterOfMass(c.com);
        Steps(150);
        Vector3 up = post->transform()->up();
        if (c.sign == 0) {
            EXPECT_LT(phys::Tilt(post->transform()), 1.0f) << "centred mass stays upright";
        } else {
            EXPECT_GT(phys::Tilt(post->transform()), 45.0f) << "com " << c.com.x;
            // The direction in which the post's up axis leans along x gives the side it fell to.
            EXPECT_EQ(up.x > 0 ? 1 : -1, c.sign) << "com " << c.com.x;
        }
    }
}

TEST_F(PhysicsBodyTest, ForceModesChangeTheVelocityAsTheirUnitsSay) {
    Physics::SetGravity(Vector3::zero());
    struct Case {
        ForceMode mode;
        float expected;  // speed after one step from a push of 10 on a 2 kg body
    };
    // For a push of 10 on 2 kg the expected speeds are 0.1, 0.2, 5 and 10: Force and Impulse
    // divide by the mass, while Force and Acceleration also multiply by the step time.
    for (Case c : {Case{ForceMode::Force, 10 / 2.0f * 0.02f}, Case{ForceMode::Acceleration, 10 * 0.02f},
                   Case{ForceMode::Impulse, 10 / 2.0f}, Case{ForceMode::VelocityChange, 10}}) {
        Engine::Reset();
        Rigidbody* body = phys::Box("Body", {0, 0, 0}, {1, 1, 1}, 2);
        body->AddForce({10, 0, 0}, c.mode);
        Steps(1);
        EXPECT_NEAR(body->velocity().x, c.expected, 1e-4f) << static_cast<int>(c.mode);
        // A push off centre also turns the body.
        body->AddForceAtPosition({0, 0, 10}, body->worldCenterOfMass() + Vector3(0.5f, 0, 0), c.mode);
        Steps(1);
        EXPECT_GT(std::fabs(body->angularVelocity().y), 1e-4f) << static_cast<int>(c.mode);
    }
}

TEST_F(PhysicsBodyTest, AngularSpeedIsClampedToTheMaximum) {
    Physics::SetGravity(Vector3::zero());
    Rigidbody* body = phys::Box("Spinner", {0, 0, 0}, {1, 1, 1}, 1);
    // Without drag nothing takes speed away between pushes, so the body can sit exactly at the
    // limit.
    body->SetAngularDrag(0);
    // The same body goes on spinning into the second round, so raising the limit must let it speed
    // up again from 7.
    for (float limit : {7.0f, 30.0f}) {
        body->SetMaxAngularVelocity(limit);
        for (int i = 0; i < 50; ++i) {
            // 50 rad/s2 over 0.02 s adds 1 rad/s per step, so the limit is reached within 50 steps
            // in both rounds: 7 steps for the first, about 23 more for the second.
            body->AddTorque({0, 50, 0}, ForceMode::Acceleration);
            Steps(1);
            EXPECT_LE(body->angularVelocity().magnitude(), limit + 1e-3f);
        }
        EXPECT_NEAR(body->angularVelocity().magnitude(), limit, 1e-3f);
    }
}

TEST_F(PhysicsBodyTest, DragSlowsBySteps) {
    Physics::SetGravity(Vector3::zero());
    Rigidbody* body = phys::Box("Body", {0, 0, 0});
    body->SetDrag(2);
    body->SetVelocity({10, 0, 0});
    Steps(10);
    // Each step divides the speed by 1 + 2 * 0.02 = 1.04, so ten steps take 10 down to about 6.76.
    EXPECT_NEAR(body->velocity().x, 10 * std::pow(1 / (1 + 2 * 0.02f), 10), 1e-3f);
    body->SetUseGravity(true);
    Physics::SetGravity({0, -9.81f, 0});
    // World gravity is back on here, so a vertical speed of zero can only come from the body's own
    // switch.
    body->SetUseGravity(false);
    Steps(5);
    EXPECT_NEAR(body->velocity().y, 0, 1e-5f) << "gravity off for this body";
}

TEST_F(PhysicsBodyTest, KinematicBodyFollowsItsTransformAndPushes) {
    phys::Floor();
    Rigidbody* pusher = phys::Box("Pusher", {-2, 0.5f, 0});
    pusher->SetKinematic(true);
    Rigidbody* box = phys::Box("Box", {0, 0.5f, 0});
    Steps(20);
    for (int i = 0; i < 50; ++i) {
        // 50 moves of 0.04 m take the pusher from -2 to 0. The body has to derive its speed from
        // the motion: 0.04 m in 0.02 s is 2 m/s.
        pusher->transform()->Translate({0.04f, 0, 0}, Space::World);  // 2 m/s
        Steps(1);
    }
    EXPECT_NEAR(pusher->transform()->position().x, 0, 1e-4f) << "moved exactly where told";
    EXPECT_NEAR(pusher->velocity().x, 2, 0.01f) << "with the speed of its motion";
    // With the pusher at 0 and both boxes half a metre deep on each side, the box has to be near
    // 1; 0.9 leaves room for slight overlap.
    EXPECT_GT(box->transform()->position().x, 0.9f) << "pushed along";
    // MovePosition sweeps: the transform follows after the step.
    pusher->MovePosition({0.1f, 0.5f, 0});
    EXPECT_NEAR(pusher->transform()->position().x, 0, 1e-4f);
    Steps(1);
    EXPECT_NEAR(pusher->transform()->position().x, 0.1f, 1e-4f);
    EXPECT_NEAR(pusher->velocity().x, 5, 0.01f);
}

TEST_F(PhysicsBodyTest, MovingTheTransformTeleportsAndKeepsTheVelocity) {
    Physics::SetGravity(Vector3::zero());
    GameObject* holder = GameObject::Create("Holder");
    Rigidbody* body = phys::Box("Body", {0, 0, 0});
    body->transform()->SetParent(holder->transform());
    body->SetVelocity({1, 0, 0});
    Steps(10);
    EXPECT_NEAR(body->transform()->position().x, 0.2f, 1e-4f);
    // The body's own local position is not touched: its world position changes only through the
    // parent, and the simulation has to notice that as well.
    holder->transform()->SetPosition({0, 10, 0});  // carries the body along
    Steps(1);
    EXPECT_NEAR(body->transform()->position().y, 10, 1e-4f);
    EXPECT_NEAR(body->transform()->position().x, 0.22f, 1e-4f);
    body->transform()->SetPosition({5, 5, 5});
    Steps(1);
    // The step runs after the teleport with the old velocity, so one step of 0.02 m is added to
    // the 5.
    EXPECT_NEAR(body->transform()->position().x, 5.02f, 1e-4f);
    EXPECT_NEAR(body->velocity().x, 1, 1e-4f);
    EXPECT_NEAR(body->position().z, 5, 1e-4f);
}

TEST_F(PhysicsBodyTest, ColliderScaleAndSizeFollowAtRunTime) {
    phys::Floor();
    Rigidbody* box = phys::Box("Box", {0, 0.5f, 0});
    Steps(30);
    // Doubling the scale makes the half height 1, so the box, partly in the floor at first, has to
    // be pushed up until its centre is at 1.
    box->transform()->SetLocalScale({2, 2, 2});
    Steps(60);
    EXPECT_NEAR(box->transform()->position().y, 1, 0.03f) << "stands on its grown bottom";
    // Size and scale multiply: 0.5 * 2 gives a height of 1, so the centre comes to rest at 0.5.
    box->GetComponent<BoxCollider>()->SetSize({1, 0.5f, 1});
    Steps(60);
    EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.03f);
}

TEST_F(PhysicsBodyTest, WithoutItsBodyAColliderIsStatic) {
    phys::Floor();
    // Kinematic so that it hangs in the air without falling, with its top at 2 + 0.1 = 2.1.
    Rigidbody* shelf = phys::Box("Shelf", {0, 2, 0}, {2, 0.2f, 2}, 5);
    shelf->SetKinematic(true);
    Rigidbody* box = phys::Box("Box", {0, 3, 0}, {0.5f, 0.5f, 0.5f});
    Steps(60);
    Destroy(shelf);  // the body goes, its collider stays as a static shelf
    Steps(60);
    // Shelf top plus half the box. Had the collider gone with the body, the box would have dropped
    // to the floor.
    EXPECT_NEAR(box->transform()->position().y, 2.1f + 0.25f, 0.03f);
    EXPECT_EQ(GameObject::Find("Shelf")->GetComponent<BoxCollider>()->attachedRigidbody(), nullptr);
}

namespace {
// Records how far the transform is from the simulated pose whenever game code runs.
struct PoseWatch : Behaviour {
    // Holds the largest gap seen so far, so one check at the end covers every fixed and frame
    // update.
    float worst = 0;
    void Check() {
        auto* rb = GetComponent<Rigidbody>();
        worst = std::max(worst, Vector3::Distance(transform()->position(), rb->position()));
    }
    void FixedUpdate() override { Check(); }
    void Update() override { Check(); }
};
}  // namespace

TEST_F(PhysicsBodyTest, InterpolatedBodiesShowInBetweenPosesWhenDrawn) {
    Physics::SetGravity(Vector3::zero());
    Rigidbody* body = phys::Box("Body", {0, 0, 0});
    auto* watch = body->gameObject()->AddComponent<PoseWatch>();
    body->SetInterpolation(RigidbodyInterpolation::Interpolate);
    body->SetVelocity({1, 0, 0});
    std::vector<float> drawn;
    // The hook captures the local vector and body by reference, so it is removed below before they
    // go out of scope.
    int hook = Engine::AddRender([&] { drawn.push_back(body->transform()->position().x); });
    // Frames of 0.03 s against steps of 0.02 s.
    Frames(10, 0.03f);
    Engine::RemoveHook(hook);
    ASSERT_EQ(drawn.size(), 10u);
    // At 1 m/s each 0.03 s frame should advance 0.03 m. Showing raw steps would give jumps of 0.02
    // or 0.04 instead, well outside the tolerance.
    for (size_t i = 1; i < drawn.size(); ++i)
        EXPECT_NEAR(drawn[i] - drawn[i - 1], 0.03f, 2e-3f) << "smooth at frame " << i;
    // Game code always sees the simulated pose; only drawing sees the blend.
    EXPECT_LT(watch->worst, 1e-5f);
    // Ten frames make 0.3 s, exactly 15 steps, so the simulated position ends at 0.3.
    EXPECT_NEAR(body->position().x, 0.3f, 1e-4f);
}

namespace {

// Twelve boxes dropped beside a car that drives forward, then back while turning; every
// object's pose at the end. `before` runs in the fresh world first, `ready` once all is built.
std::vector<float> BoxesAndCar(PhysicsTest& t, const std::function<void()>& before, const std::function<void()>& ready) {
    Engine::Reset();
    phys::Floor();
    if (before) before();
    // Three overlapping columns with a small sideways shift, each box 1.1 higher than the last and
    // masses cycling from 1 to 4, so the boxes meet in many uneven contacts.
    for (int i = 0; i < 12; ++i) phys::Box("Box", {0.3f * (i % 3), 1 + 1.1f * i, 0.2f * (i % 2)}, {1, 1, 1}, 1 + i % 4);
    phys::TestCar car = phys::Car({6, 0, 0});
    if (ready) ready();
    // Throttle reverses at step 100 and steering comes on after step 50, so the car turns under
    // both directions of drive.
    for (int i = 0; i < 200; ++i) {
        car.Throttle(i < 100 ? 1 : -1);
        car.Steer(i > 50 ? 20.0f : 0.0f);
        t.Steps(1);
    }
    std::vector<float> out;
    // Appends seven numbers per object in visiting order. Two runs only compare equal if their
    // objects are visited in the same order too.
    World::ForEachObject([&](GameObject* go) {
        Vector3 p = go->transform()->position();
        Quaternion q = go->transform()->rotation();
        out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    });
    return out;
}

// Compares exactly, without a tolerance, since the point is repeatability. The size check comes
// first so the loop can't read past the shorter list.
void ExpectSame(const std::vector<float>& a, const std::vector<float>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "value " << i;
}

}  // namespace

TEST_F(PhysicsBodyTest, SameScenarioTwiceGivesIdenticalTransforms) {
    // The order in which the two arguments are evaluated is unspecified; it doesn't matter,
    // because each run begins with its own Engine::Reset.
    ExpectSame(BoxesAndCar(*this, nullptr, nullptr), BoxesAndCar(*this, nullptr, nullptr));
}

// A world that ran before (bodies made, moved and destroyed) and then starts afresh plays a scene
// as a new world does.
TEST_F(PhysicsBodyTest, AFreshStartForgetsWhatTheWorldDidBefore) {
    auto history = [this] {
        std::vector<Rigidbody*> old;
        for (int i = 0; i < 9; ++i) old.push_back(phys::Box("Old", {0.4f * (i % 3), 1 + 1.1f * i, 0.1f * i}, {1, 1, 1}, 2));
        Steps(40);
        // Removes every other body while its neighbours are still in play, then the rest after
        // more steps. All nine are gone before the real scene is built.
        for (size_t i = 0; i < old.size(); i += 2) World::DestroyNow(old[i]->gameObject());
        Steps(20);
        for (size_t i = 1; i < old.size(); i += 2) World::DestroyNow(old[i]->gameObject());
    };
    // Both runs call StartAfresh once everything is built, so the only difference between them is
    // the history.
    ExpectSame(BoxesAndCar(*this, nullptr, Physics::StartAfresh), BoxesAndCar(*this, history, Physics::StartAfresh));
}

TEST_F(PhysicsBodyTest, BodiesColliderAndJointLoadFromSceneFiles) {
    // Infinity is written as a string because JSON has no number for it, and the joint names its
    // partner by object through "ref".
    const char* text = R"({"objects": [
      {"name": "Floor", "transform": {"position": [0, -0.5, 0]},
       "components": [{"type": "BoxCollider", "size": [20, 1, 20], "material": {"dynamicFriction": 0.3}}]},
      {"name": "Base", "transform": {"position": [0, 3, 0]},
       "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "mass": 4, "isKinematic": true}]},
      {"name": "Bob", "transform": {"position": [0, 1.5, 0]},
       "components": [{"type": "SphereCollider", "radius": 0.5}, {"type": "Rigidbody", "mass": 2, "drag": 0.5},
                      {"type": "FixedJoint", "connectedBody": {"ref": "Base"}, "breakForce": "Infinity"}]}
    ]})";
    ASSERT_TRUE(SceneManager::BuildFromText(text, "physics.json"));
    GameObject* bob = GameObject::Find("Bob");
    ASSERT_NE(bob, nullptr);
    auto* rb = bob->GetComponent<Rigidbody>();
    auto* joint = bob->GetComponent<FixedJoint>();
    EXPECT_FLOAT_EQ(rb->mass(), 2);
    EXPECT_FLOAT_EQ(rb->drag(), 0.5f);
    EXPECT_EQ(joint->connectedBody(), GameObject::Find("Base")->GetComponent<Rigidbody>());
    EXPECT_TRUE(std::isinf(joint->breakForce()));
    EXPECT_FLOAT_EQ(GameObject::Find("Floor")->GetComponent<BoxCollider>()->material().dynamicFriction, 0.3f);
    Steps(50);
    // In one second of free fall the bob would drop about 4.9 m, so staying within a centimetre
    // shows that the loaded joint works.
    EXPECT_NEAR(bob->transform()->position().y, 1.5f, 0.01f) << "held by its joint";
    // A copy carries its own joint to the copied base.
    GameObject* pair = GameObject::Create("Pair");
    // Base and Bob must share a parent so that the joint's reference lies inside the copied tree
    // and is redirected to the new Base.
    GameObject::Find("Base")->transform()->SetParent(pair->transform());
    bob->transform()->SetParent(pair->transform());
    GameObject* copy = Instantiate(pair, Vector3(5, 0, 0), Quaternion::identity());
    Transform* copyBob = copy->transform()->Find("Bob");
    ASSERT_NE(copyBob, nullptr);
    auto* copyJoint = copyBob->gameObject()->GetComponent<FixedJoint>();
    EXPECT_EQ(copyJoint->connectedBody()->gameObject(), copy->transform()->Find("Base")->gameObject());
    EXPECT_TRUE(std::isinf(copyJoint->breakForce()));
    Steps(50);
    EXPECT_NEAR(copyBob->position().y, 1.5f, 0.01f);
    EXPECT_NEAR(copyBob->position().x, 5, 0.01f);
}

TEST_F(PhysicsBodyTest, CarCarriedKinematicallyAndSetDownDrivesOn) {
    // The flip: blocks kinematic with their colliders off, wheel blocks left dynamic on their
    // hinges, the car carried by a pivot, then everything as it was.
    phys::Floor(0, 100, 26);
    phys::TestCar car = phys::Car({0, 0, 0});
    Steps(60);
    GameObject* pivot = GameObject::Create("Pivot");
    // Placed at the car before the car is attached, so the pivot's turn is about the car's own
    // position.
    pivot->transform()->SetPosition(car.position());
    std::vector<Rigidbody*> wheelBlocks;
    for (Rigidbody* b : car.blocks) {
        // Blocks named "22" are the ones on the wheels. They skip the switch to kinematic and have
        // to be dragged along by their hinges.
        if (b->gameObject()->name == "22") {
            b->gameObject()->layer = 12;
            wheelBlocks.push_back(b);
            continue;
        }
        b->SetKinematic(true);
        b->GetComponent<BoxCollider>()->SetEnabled(false);
    }
    Steps(1);
    car.root->transform()->SetParent(pivot->transform());
    Vector3 start = pivot->transform()->position();
    for (int i = 1; i <= 25; ++i) {
        float h = i / 25.0f;
        // Each pose is computed from the start, so no error builds up: at h = 1 the pivot is 2 m
        // along, 1 m up and turned 90 degrees.
        pivot->transform()->SetPositionAndRotation(start + Vector3(2 * h, 1 * h, 0), Quaternion::Euler(0, 90 * h, 0));
        Steps(1);
        for (Rigidbody* w : wheelBlocks)
            EXPECT_LT(w->velocity().magnitude(), 20.0f) << "wheel blocks follow without flying off";
    }
    EXPECT_NEAR(car.position().x, start.x + 2, 0.05f) << "the kinematic blocks went where the pivot took them";
    // Detached before the pivot is destroyed, because destroying an object takes its children with
    // it.
    car.root->transform()->SetParent(nullptr);
    Destroy(pivot);
    for (Rigidbody* b : car.blocks) {
        if (b->gameObject()->name == "22") {
            b->gameObject()->layer = 20;
            continue;
        }
        b->SetKinematic(false);
        b->GetComponent<BoxCollider>()->SetEnabled(true);
    }
    // A drop of about a metre takes under half a second; the rest of the two seconds lets the
    // suspension settle before the checks.
    Steps(100);
    EXPECT_LT(phys::Tilt(car.seat->transform()), 3.0f) << "set down upright";
    for (WheelCollider* w : car.wheels) EXPECT_TRUE(w->isGrounded());
    for (Rigidbody* b : car.blocks)
        EXPECT_LT(Vector3::Distance(b->transform()->position(), car.position()), 2.5f) << "held together";
    for (int i = 0; i < 100; ++i) {
        car.Throttle(1);
        Steps(1);
    }
    EXPECT_GT(car.velocity().magnitude(), 4.0f) << "drives on";
}

TEST_F(PhysicsBodyTest, BlockBreakingOffFallsAwayAndShrinks) {
    phys::Floor(0, 100, 26);
    phys::TestCar car = phys::Car({0, 0, 0});
    Steps(60);
    Rigidbody* nitro = car.blocks[6];  // on top, held by one fixed joint
    Destroy(nitro->GetComponent<FixedJoint>());
    Steps(1);  // a destroyed joint goes at the end of the frame
    nitro->gameObject()->layer = 23;
    nitro->SetMass(0.5f);
    nitro->SetCollisionGroup(0);
    nitro->ResetCenterOfMass();
    // Added to the present velocity, so the kick is relative to how the block was already moving.
    nitro->SetVelocity(nitro->velocity() + Vector3(3, 2, 0));
    Steps(1);
    EXPECT_EQ(nitro->centerOfMass(), Vector3::zero()) << "back to its collider's centre";
    float scale = 1;
    for (int i = 0; i < 150; ++i) {
        // The factors multiply to 0.02, so each step covers 2% of what is left to 0.05. After 150
        // steps the scale is about 0.1, and the collider has to follow each change.
        scale += (0.05f - scale) * 0.02f * 0.25f * 4;
        nitro->transform()->SetLocalScale({scale, scale, scale});
        Steps(1);
    }
    Vector3 p = nitro->transform()->position();
    EXPECT_GT(Vector3::Distance(p, car.position()), 1.0f) << "left the car";
    EXPECT_LT(p.y, 0.5f) << "down on the floor";
    EXPECT_GT(p.y, 0.0f) << "not through it";
    EXPECT_LT(phys::Tilt(car.seat->transform()), 3.0f) << "the car is undisturbed";
}
