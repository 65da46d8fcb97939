/*
 * Builds a box chassis on four sprung wheels, steps the physics and compares the wheel state with
 * values worked out by hand from load, spring, inertia and momentum. Each scenario starts from the
 * same rig builder, lets the springs settle where contact matters, then changes one input such as
 * steering, torque or the enabled flag. Ground contact is read back through GetGroundHit after a
 * step, so a step has to follow a change before it is checked. The friction curve is tested by
 * itself, without a scene.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PhysicsScene.h"

using namespace engine;

namespace {

// Plain pointers into the current scene. The rig frees nothing, and Engine::Reset calls for a new
// one.
struct Rig {
    Rigidbody* body;
    std::vector<WheelCollider*> wheels;
};

// A 150 kg box on four wheels of radius 0.5 with 0.2 of travel.
Rig BoxOnWheels(Vector3 at, float k = 24000, float damper = 2000, float target = 0.5f) {
    Rig rig;
    rig.body = phys::Box("Chassis", at, {1.2f, 0.4f, 2.4f}, 150);
    // The order of the loops makes wheels[0] the one at x -0.6, z -0.9. The mounts sit 0.2 below
    // the chassis centre, level with the underside of the 0.4 high box. Dropped from 1.2 they
    // start at 1.0, and a wheel reaches 0.7 down, so the rig falls 0.3 before it touches.
    for (float x : {-0.6f, 0.6f})
        for (float z : {-0.9f, 0.9f}) {
            GameObject* mount = GameObject::Create("Mount");
            mount->transform()->SetParent(rig.body->transform(), false);
            mount->transform()->SetLocalPosition({x, -0.2f, z});
            auto* w = mount->AddComponent<WheelCollider>();
            w->SetRadius(0.5f);
            w->SetSuspensionDistance(0.2f);
            w->SetSuspensionSpring({k, damper, target});
            w->SetMass(10);
            rig.wheels.push_back(w);
        }
    return rig;
}

}  // namespace

using WheelColliderTest = PhysicsTest;

TEST_F(WheelColliderTest, FrictionCurveRisesToTheExtremumAndSettlesOnTheAsymptote) {
    // The last value scales the whole curve: the peak at slip 0.4 is 1 x 2 = 2 and the tail from
    // 0.8 on is 0.5 x 2 = 1. Slip 0.6 lies halfway between them and gives 1.5. The sign of the
    // slip is ignored.
    WheelFrictionCurve c{0.4f, 1, 0.8f, 0.5f, 2};
    struct Case {
        float slip, value;
    };
    for (Case k : {Case{0, 0}, Case{0.2f, 1}, Case{0.4f, 2}, Case{-0.4f, 2}, Case{0.6f, 1.5f}, Case{0.8f, 1},
                   Case{3, 1}}) {
        EXPECT_NEAR(c.Evaluate(k.slip), k.value, 1e-5f) << "slip " << k.slip;
    }
    EXPECT_GT(c.Evaluate(0.5f), c.Evaluate(0.7f)) << "falls between extremum and asymptote";
}

TEST_F(WheelColliderTest, SuspensionCarriesTheLoadAtTheSpringsCompression) {
    struct Case {
        float target;
        float k;
    };
    for (Case c : {Case{0.5f, 24000}, Case{0.2f, 40000}}) {
        // Each case needs an empty world, or the second rig would land on the first.
        Engine::Reset();
        phys::Floor();
        Rig rig = BoxOnWheels({0, 1.2f, 0}, c.k, 3000, c.target);
        Steps(150);
        float load = 150 * 9.81f / 4;
        // The spring pushes only for compression beyond its target share of the travel. For the
        // first case 367.9 N / 24000 is 0.0153, plus 0.5 x 0.2 makes 0.1153, so the mount rests at
        // 0.7 - 0.1153 = 0.5847. The wheels' own mass of 10 adds nothing to the load.
        float compression = c.target * 0.2f + load / c.k;
        for (WheelCollider* w : rig.wheels) {
            WheelHit hit;
            ASSERT_TRUE(w->GetGroundHit(hit));
            EXPECT_NEAR(hit.force, load, load * 0.01f);
            EXPECT_NEAR(w->transform()->position().y, 0.5f + 0.2f - compression, 1e-3f) << "target " << c.target;
            EXPECT_NEAR(hit.point.y, 0, 1e-4f);
            EXPECT_EQ(hit.normal, Vector3::up());
        }
        EXPECT_LT(rig.body->velocity().magnitude(), 1e-3f);
    }
}

TEST_F(WheelColliderTest, WheelInTheAirSpinsUpWithItsInertiaAndBrakesToAStop) {
    Physics::SetGravity(Vector3::zero());
    Rig rig = BoxOnWheels({0, 10, 0});
    WheelCollider* w = rig.wheels[0];
    w->SetWheelDampingRate(0.5f);
    // A solid disc, half of mass times radius squared: 1.25.
    float inertia = 0.5f * 10 * 0.5f * 0.5f;
    float omega = 0;
    for (int i = 0; i < 50; ++i) {
        w->SetMotorTorque(20);
        Steps(1);
        // The damping is divided out after the torque is added, which keeps it stable for any
        // step. Each step adds 0.32 rad/s and divides by 1.008, reaching about 13.1 rad/s after 50
        // steps.
        omega = (omega + 20 * 0.02f / inertia) / (1 + 0.5f * 0.02f / inertia);
    }
    EXPECT_FALSE(w->isGrounded());
    EXPECT_NEAR(w->rpm(), omega * 60 / (2 * Mathf::PI), 0.01f * std::fabs(omega));
    w->SetMotorTorque(0);
    // The brake takes about 0.8 rad/s per step, so the wheel stands still well before the 100
    // steps end. The remaining ones would show a brake that pushes it backwards.
    w->SetBrakeTorque(50);
    float last = w->rpm();
    for (int i = 0; i < 100; ++i) {
        Steps(1);
        EXPECT_LE(w->rpm(), last + 1e-3f);
        EXPECT_GE(w->rpm(), -1e-3f) << "a brake stops the spin, it does not reverse it";
        last = w->rpm();
    }
    EXPECT_NEAR(w->rpm(), 0, 1e-3f);
}

TEST_F(WheelColliderTest, SteeringTurnsTheTyreAboutTheSuspensionAxis) {
    phys::Floor();
    Rig rig = BoxOnWheels({0, 1.2f, 0});
    Steps(50);
    for (float steer : {0.0f, 20.0f, -35.0f}) {
        rig.wheels[0]->SetSteerAngle(steer);
        Steps(1);
        WheelHit hit;
        ASSERT_TRUE(rig.wheels[0]->GetGroundHit(hit));
        // A positive angle turns forward (+z) towards +x, so 20 degrees gives about (0.34, 0,
        // 0.94).
        Vector3 expected = Quaternion::AngleAxis(steer, Vector3::up()) * Vector3::forward();
        EXPECT_LT(Vector3::Angle(hit.forwardDir, expected), 0.5f) << "steer " << steer;
        EXPECT_LT(Vector3::Angle(hit.sidewaysDir, Vector3::Cross(Vector3::up(), expected)), 0.5f);
    }
}

TEST_F(WheelColliderTest, DrivingPushesADynamicGroundBack) {
    // A rig on a free plank lying on ice: what the tyres push forward, the plank takes back.
    GameObject* ice = phys::Floor();
    ice->GetComponent<BoxCollider>()->SetMaterial({0, 0});
    Rigidbody* plank = phys::Box("Plank", {0, 0.1f, 0}, {6, 0.2f, 40}, 300);
    // The tyres still grip this frictionless plank, because their friction comes from the wheel
    // and not from the box material.
    plank->GetComponent<BoxCollider>()->SetMaterial({0, 0});
    Rig rig = BoxOnWheels({0, 1.4f, 0});
    Steps(60);
    for (int i = 0; i < 50; ++i) {
        for (WheelCollider* w : rig.wheels) w->SetMotorTorque(60);
        Steps(1);
    }
    float forward = rig.body->velocity().z * 150;
    EXPECT_GT(rig.body->velocity().z, 1.0f);
    EXPECT_LT(plank->velocity().z, -0.3f);
    // The plank weighs twice as much as the chassis, so it should move back at about half the
    // speed: 2 m/s forward is 300, and -1 m/s times 300 cancels it.
    EXPECT_NEAR(forward + plank->velocity().z * 300, 0, std::fabs(forward) * 0.1f) << "momentum is kept";
}

TEST_F(WheelColliderTest, DisabledOrUnmountedWheelsCarryNothing) {
    phys::Floor();
    Rig rig = BoxOnWheels({0, 1.2f, 0});
    Steps(60);
    for (WheelCollider* w : rig.wheels) w->SetEnabled(false);
    Steps(60);
    for (WheelCollider* w : rig.wheels) EXPECT_FALSE(w->isGrounded());
    // Half the height of the 0.4 box.
    EXPECT_NEAR(rig.body->transform()->position().y, 0.2f, 0.02f) << "the chassis lies on the floor";
    // A wheel on an object without a body just spins.
    GameObject* loose = GameObject::Create("Loose");
    loose->transform()->SetPosition({5, 0.4f, 0});
    auto* w = loose->AddComponent<WheelCollider>();
    w->SetMotorTorque(10);
    Steps(10);
    EXPECT_FALSE(w->isGrounded());
    EXPECT_GT(w->rpm(), 0);
    WheelHit hit;
    EXPECT_FALSE(w->GetGroundHit(hit));
}
