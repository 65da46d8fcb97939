#include <gtest/gtest.h>
#include <cstdio>

#include "PhysicsScene.h"

using namespace engine;
using WheelCalibrationTest = PhysicsTest;

TEST_F(WheelCalibrationTest, Explore) {
    phys::Floor(0, 200, 26);
    phys::TestCar car = phys::Car({0, 0, 0});
    Steps(100);
    for (int i = 0; i < 200; ++i) { car.Throttle(1); Steps(1); }
    for (int i = 0; i < 400; ++i) {
        car.Throttle(1); car.Steer(24); Steps(1);
        if (i % 10 == 0) {
            Vector3 v = car.velocity(); Vector3 f = car.seat->transform()->forward();
            float drift = Vector3::SignedAngle(f, v, Vector3::up());
            printf("t=%.2f v=%5.2f yawrate=%5.2f drift=%6.1f tilt=%4.1f rpm=%5.0f |", i*0.02f, v.magnitude(), car.seat->angularVelocity().y, drift, phys::Tilt(car.seat->transform()), car.wheels[0]->rpm());
            for (auto* w : car.wheels) { WheelHit h; w->GetGroundHit(h); printf(" F=%4.0f sS=%5.2f fS=%5.2f", h.force, h.sidewaysSlip, h.forwardSlip); }
            printf("\n");
        }
    }
}
