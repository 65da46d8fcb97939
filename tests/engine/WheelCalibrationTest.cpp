#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "PhysicsScene.h"

// Calibration of the wheel collider on a four-wheel car of the game's proportions (blocks of
// 0.575, wheel radius 0.85 blocks, about 190 kg as the game counts it), driven the way the
// driving rules drive it.

using namespace engine;

namespace {

struct Sample {
    float speed, yawRate, tilt, drift;
    bool allGrounded;
};

class WheelCalibrationTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        phys::Floor(0, 300, 26);
    }
    Sample Measure(const phys::TestCar& car) {
        Vector3 v = car.velocity();
        Transform* t = car.seat->transform();
        Sample s;
        s.speed = v.magnitude();
        s.yawRate = car.seat->angularVelocity().y;
        s.tilt = phys::Tilt(t);
        s.drift = v.magnitude() > 0.5f ? std::fabs(Vector3::SignedAngle(t->forward(), v, Vector3::up())) : 0;
        s.allGrounded = std::all_of(car.wheels.begin(), car.wheels.end(), [](WheelCollider* w) { return w->isGrounded(); });
        return s;
    }
    // Full throttle in a straight line up to the rev limit.
    void RunUp(phys::TestCar& car, int steps = 250) {
        for (int i = 0; i < steps; ++i) {
            car.Throttle(1);
            Steps(1);
        }
    }
};

// Surface speed of the wheel at the rev limit.
float LimitSpeed(const phys::TestCar& car) {
    float r = car.wheels[0]->radius() * car.wheels[0]->transform()->lossyScale().x;
    return car.MaxRPM() * 2 * Mathf::PI / 60 * r;
}

}  // namespace

TEST_F(WheelCalibrationTest, SettlesAtRestWithoutDrift) {
    phys::TestCar car = phys::Car({0, 0, 0});
    Steps(100);  // lands and settles
    Vector3 start = car.position();
    float fastest = 0, tilt = 0;
    for (int i = 0; i < 500; ++i) {
        Steps(1);
        fastest = std::max(fastest, car.velocity().magnitude());
        tilt = std::max(tilt, phys::Tilt(car.seat->transform()));
    }
    EXPECT_LT(Vector3::Distance(start, car.position()), 0.005f);
    EXPECT_LT(fastest, 0.01f);
    EXPECT_LT(tilt, 1.0f);
    // The wheels carry the car's weight between them.
    float carried = 0;
    for (WheelCollider* w : car.wheels) {
        WheelHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit));
        EXPECT_EQ(hit.collider->gameObject()->name, "Floor");
        carried += hit.force;
    }
    float weight = 0;
    for (Rigidbody* b : car.blocks) weight += b->mass() * 9.81f;
    EXPECT_NEAR(carried, weight, weight * 0.02f);
    // The blocks ride above the floor on the suspension (a block's origin is its centre).
    float lowest = 1e9f;
    for (Rigidbody* b : car.blocks) lowest = std::min(lowest, b->transform()->position().y - 0.575f / 2);
    EXPECT_GT(lowest, 0.15f);
}

TEST_F(WheelCalibrationTest, FullThrottleReachesAndHoldsTheRevLimitSpeed) {
    for (int speedStat : {0, 2}) {
        Engine::Reset();
        phys::Floor(0, 300, 26);
        phys::TestCar car = phys::Car({0, 0, 0});
        car.statSpeed = speedStat;
        Steps(50);
        RunUp(car, 300);  // 6 s
        float lo = 1e9f, hi = 0;
        for (int i = 0; i < 150; ++i) {
            car.Throttle(1);
            Steps(1);
            float v = car.velocity().magnitude();
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            EXPECT_NEAR(car.wheels[0]->rpm(), car.MaxRPM(), car.MaxRPM() * 0.05f) << "stat " << speedStat;
        }
        float limit = LimitSpeed(car);
        EXPECT_NEAR((lo + hi) / 2, limit, limit * 0.03f) << "stat " << speedStat;
        EXPECT_LT(hi - lo, 0.2f) << "stat " << speedStat;
        EXPECT_LT(std::fabs(phys::Yaw(car.seat->transform())), 5.0f) << "runs straight";
    }
}

TEST_F(WheelCalibrationTest, FullSteerAtSpeedGivesAStableCircle) {
    phys::TestCar car = phys::Car({0, 0, 0});
    Steps(50);
    RunUp(car);
    float yawLo = 1e9f, yawHi = -1e9f, speedLo = 1e9f, speedHi = 0, tilt = 0, drift = 0;
    for (int i = 0; i < 400; ++i) {
        car.Throttle(1);
        car.Steer(24);
        Steps(1);
        if (i < 200) continue;  // into the circle
        Sample s = Measure(car);
        ASSERT_TRUE(s.allGrounded) << "step " << i;
        yawLo = std::min(yawLo, s.yawRate);
        yawHi = std::max(yawHi, s.yawRate);
        speedLo = std::min(speedLo, s.speed);
        speedHi = std::max(speedHi, s.speed);
        tilt = std::max(tilt, s.tilt);
        drift = std::max(drift, s.drift);
    }
    EXPECT_GT(yawLo, 0.3f) << "turns right";
    EXPECT_LT(yawHi - yawLo, 0.15f * yawHi) << "steady yaw";
    EXPECT_LT(speedHi - speedLo, 0.5f) << "steady speed";
    EXPECT_LT(tilt, 3.0f) << "does not roll";
    EXPECT_LT(drift, 15.0f) << "does not spin";
}

TEST_F(WheelCalibrationTest, LoweredRearSidewaysStiffnessSlides) {
    // The same turn, and the turn with the rear's sideways stiffness halved (as when braking).
    float drift[2] = {0, 0};
    for (int slide : {0, 1}) {
        Engine::Reset();
        phys::Floor(0, 300, 26);
        phys::TestCar car = phys::Car({0, 0, 0});
        Steps(50);
        RunUp(car);
        for (int i = 0; i < 150; ++i) {
            car.Throttle(1);
            car.Steer(24);
            car.RearSidewaysStiffness(slide ? 0.5f : 1.0f);
            Steps(1);
            Sample s = Measure(car);
            drift[slide] = std::max(drift[slide], s.drift);
            EXPECT_LT(s.tilt, 10.0f) << "slides without rolling";
        }
    }
    EXPECT_LT(drift[0], 15.0f);
    EXPECT_GT(drift[1], 30.0f);
}

TEST_F(WheelCalibrationTest, BrakingInATurnSlidesTheRear) {
    float drift[2] = {0, 0};
    for (int lowered : {0, 1}) {
        Engine::Reset();
        phys::Floor(0, 300, 26);
        phys::TestCar car = phys::Car({0, 0, 0});
        Steps(50);
        RunUp(car);
        for (int i = 0; i < 100; ++i) {
            car.Throttle(-1);
            car.Steer(24);
            car.RearSidewaysStiffness(lowered ? 0.5f : 1.0f);
            Steps(1);
            // Measured while the car still rolls forward.
            Vector3 v = car.velocity();
            if (Vector3::Dot(v, car.seat->transform()->forward()) > 2) drift[lowered] = std::max(drift[lowered], Measure(car).drift);
        }
    }
    EXPECT_LT(drift[0], 15.0f) << "braking holds its line";
    EXPECT_GT(drift[1], 30.0f) << "the rear comes round";
}

TEST_F(WheelCalibrationTest, WheelRayIgnoresTheCarsOwnBlocks) {
    // A thin plate of the car hangs under a wheel, inside the reach of its suspension ray. A plate
    // of another car in the same place is ground the wheel stands on.
    for (int foreign : {0, 1}) {
        Engine::Reset();
        phys::Floor(0, 300, 26);
        phys::TestCar car = phys::Car({0, 0, 0});
        WheelCollider* wheel = car.wheels[0];
        Rigidbody* host = wheel->GetComponentInParent<Rigidbody>();
        Vector3 below = wheel->transform()->position() - Vector3(0, 0.3f, 0);
        Rigidbody* plate = phys::Box("Plate", below, {0.3f, 0.02f, 0.3f}, 0.5f, 11);
        plate->SetCollisionGroup(foreign ? 99 : 1);
        plate->gameObject()->AddComponent<FixedJoint>()->SetConnectedBody(host);
        Steps(100);
        WheelHit hit;
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        EXPECT_EQ(hit.collider->gameObject()->name, foreign ? "Plate" : "Floor") << "foreign " << foreign;
    }
}
