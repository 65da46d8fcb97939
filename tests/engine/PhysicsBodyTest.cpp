#include <gtest/gtest.h>

#include "PhysicsScene.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"

using namespace engine;

using PhysicsBodyTest = PhysicsTest;

TEST_F(PhysicsBodyTest, BoxRestsOnTheFloorWithoutDrifting) {
    phys::Floor();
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
    EXPECT_NEAR(box->transform()->position().y, 5.5f - 0.5f * 9.81f * 0.25f, 0.05f);
    EXPECT_NEAR(box->velocity().y, -9.81f * 0.5f, 0.05f);
    Steps(200);
    EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.02f);
}

TEST_F(PhysicsBodyTest, CentreOfMassOffsetTipsTheBodyThatWay) {
    struct Case {
        Vector3 com;
        int sign;  // expected side of the fall along x
    };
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
            EXPECT_EQ(up.x > 0 ? 1 : -1, c.sign) << "com " << c.com.x;
        }
    }
}
