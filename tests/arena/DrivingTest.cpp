#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ArenaFixture.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

using namespace engine;

namespace {

// A car record with four wheels and the default car's mass.
Game::ACreation FourWheeler(int grip = 0, int speed = 0) {
    Game::ACreation car;
    car.Mass = 192;
    car.Wheels.resize(4);
    car.StatValues[Game::StatGrip] = grip;
    car.StatValues[Game::StatSpeed] = speed;
    return car;
}

}  // namespace

TEST(DriveTorque, TorqueAndRevLimitsFollowGripSpeedAndNitro) {
    struct Case {
        int grip, speed;
        float nitro;
        int t, d;
        float rpm, torque;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 1, 0, 150},       // (0 + 100 + 0 + 100) x 3 / 4
        {0, 0, 1, 1, 1, 0, 375},       // full nitro: (0 + 100 + 300 + 100) x 3 / 4
        {1, 0, 0, 1, 1, 0, 300},       // grip adds 200 a point
        {0, 0, 0, -1, -1, 0, -150},    // braking and reversing
        {0, 0, 0, 1, 1, 299, 150},     // below the 300 rpm of speed 0 on a 192 car
        {0, 0, 0, 1, 1, 301, 0},       // cut off
        {0, 0, 1, 1, 1, 499, 375},     // full nitro lifts the cut-off to 500
        {0, 0, 1, 1, 1, 501, 0},
        {0, 2, 0, 1, 1, 399, 150},     // speed 2: 400 rpm
        {0, 2, 0, 1, 1, 401, 0},
        {0, 0, 0, -1, -1, -301, 0},    // reverse has its limit too
        {0, 0, 0, 1, 0, 0, 0},         // a lost wheel gets nothing
        {0, 0, 0, -1, 0, 320, 0},      // the rev check reads the car's throttle, the torque the wheel's
    };
    for (const Case& c : cases) {
        Game::ACreation car = FourWheeler(c.grip, c.speed);
        car.NitroBoost = c.nitro;
        EXPECT_FLOAT_EQ(Game::DriveTorque(car, c.t, c.d, c.rpm, 0.25f), c.torque)
            << "grip " << c.grip << " speed " << c.speed << " nitro " << c.nitro << " t " << c.t << " d " << c.d
            << " rpm " << c.rpm;
    }
    // A heavier car revs lower: mass 384 divides by 1.25.
    Game::ACreation heavy = FourWheeler();
    heavy.Mass = 384;
    EXPECT_FLOAT_EQ(Game::DriveTorque(heavy, 1, 1, 239, 0.25f), 150);
    EXPECT_FLOAT_EQ(Game::DriveTorque(heavy, 1, 1, 241, 0.25f), 0);
}

TEST(SpawnRing, CarsStandOnTheRingFacingItsCentre) {
    struct Case {
        int i, n, r;
        float x, z;
        Vector3 facing;
    };
    const Case cases[] = {
        {0, 8, 0, 530, 0, {-1, 0, 0}},
        {2, 8, 0, 500, 30, {0, 0, -1}},
        {4, 8, 0, 470, 0, {1, 0, 0}},
        {6, 8, 0, 500, -30, {0, 0, 1}},
        {0, 8, 2, 500, 30, {0, 0, -1}},  // the draw turns the whole ring
        {0, 1, 0, 530, 0, {-1, 0, 0}},   // one car always at angle 0
        {0, 1, 37, 530, 0, {-1, 0, 0}},
        {0, 1, 99, 530, 0, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        const Game::SpawnPlace p = Game::SpawnRing(c.i, c.n, c.r, 500);
        const Vector3 f = Quaternion::Euler(0, p.yaw, 0) * Vector3::forward();
        EXPECT_NEAR(p.x, c.x, 0.01f) << "car " << c.i << " of " << c.n << ", r " << c.r;
        EXPECT_NEAR(p.z, c.z, 0.01f) << "car " << c.i << " of " << c.n << ", r " << c.r;
        EXPECT_NEAR(Vector3::Distance(f, c.facing), 0, 1e-3f) << "car " << c.i << " of " << c.n << ", r " << c.r;
    }
}

TEST(FlipLanding, SpotsMoveInFromTheWallsAndAwayFromOtherCars) {
    const Vector3 arena(500, 100, 0), world(40, 0, 40);
    // Alone and away from the walls: one 5-unit step toward the opposite corner (-35, +35 side).
    Vector3 spot = Game::FlipLandingSpot({510, 101, -10}, arena, world, {});
    EXPECT_NEAR(Vector3::Distance(spot, {510, 101, -10}), 5, 1e-4f) << "at least one step";
    EXPECT_LT(spot.x, 510);
    EXPECT_GT(spot.z, -10);
    // Near the +x wall: first 5 toward the centre line, then the step toward the corner.
    spot = Game::FlipLandingSpot({538, 101, 0}, arena, world, {});
    EXPECT_LT(spot.x, 533.01f);
    EXPECT_LT(std::fabs(spot.x - arena.x), 35.01f);
    // Crowded: further 5-unit steps while another car is within 8.
    const std::vector<Vector3> others = {{505, 101, 5}, {500, 101, 10}, {495, 101, 15}};
    spot = Game::FlipLandingSpot({505, 101, 5}, arena, world, others);
    for (const Vector3& o : others) EXPECT_GE(std::hypot(o.x - spot.x, o.z - spot.z), 8 - 1e-3f);
    // A small arena packed with cars ends all the same, inside the arena's bounds.
    std::vector<Vector3> packed;
    for (int x = -3; x <= 3; ++x)
        for (int z = -3; z <= 3; ++z) packed.push_back({500.0f + 2 * x, 101, 2.0f * z});
    spot = Game::FlipLandingSpot({500, 101, 0}, arena, {8, 0, 8}, packed);
    EXPECT_TRUE(std::isfinite(spot.x) && std::isfinite(spot.z));
    EXPECT_LE(std::fabs(spot.x - 500), 8);
    EXPECT_LE(std::fabs(spot.z), 8);
}

TEST(FlipLanding, SetDownUprightAlongTheHeadingOrPlusZ) {
    struct Case {
        Vector3 forward, expected;
    };
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, 0}},
        {{0.6f, -0.8f, 0}, {1, 0, 0}},  // nose down: the heading without its slope
        {{0, 1, 0}, {0, 0, 1}},         // seat straight up
        {{0, -1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        const Quaternion q = Game::FlipSetDownRotation(c.forward);
        EXPECT_NEAR(Vector3::Distance(q * Vector3::forward(), c.expected), 0, 1e-4f);
        EXPECT_NEAR(Vector3::Distance(q * Vector3::up(), Vector3::up()), 0, 1e-4f);
    }
}

TEST_F(ArenaTest, ThrottleFollowsTheEngineTheFlipAndTheNitro) {
    Place(0, g->DefaultCarString);
    g->AssembleCar(0);
    Game::ACreation& car = Car(0);
    Time::deltaTime = 0.02f;
    struct Case {
        int value;
        float nitro;
        bool engineAttached, flipping;
        int applied;
    };
    const Case cases[] = {
        {1, 0, true, false, 1},   {-1, 0, true, false, -1}, {0, 0, true, false, 0},
        {0, 0.5f, true, false, 1},                           // nitro drives on its own
        {-1, 0.5f, true, false, -1},                         // but the player can still brake
        {0, 0.5f, false, false, 0},                          // not without an engine
        {1, 0, false, false, 0},  {1, 0, true, true, 0},
    };
    const auto engine = *car.BlockDictionaryObj.Find(car.Engine->gameObject()->GetInstanceID());
    for (const Case& c : cases) {
        car.NitroBoost = c.nitro;
        car.Flipping = c.flipping;
        engine->Attached = c.engineAttached;
        g->CarAcceleration(0, c.value);
        EXPECT_EQ(car.AccelerationValue, c.applied)
            << "value " << c.value << " nitro " << c.nitro << " engine " << c.engineAttached << " flip " << c.flipping;
        for (size_t w = 0; w < car.WheelColliders.size(); ++w) {
            EXPECT_FLOAT_EQ(car.WheelColliders[w]->motorTorque(), c.applied * (200 + 300 * c.nitro) * 3 / 4);
            if (!car.WheelIsFront[w]) {
                EXPECT_FLOAT_EQ(car.WheelColliders[w]->sidewaysFriction().stiffness, c.applied == -1 ? 0.5f : 1);
            }
        }
    }
    // A lost rear wheel keeps its grip when braking, and gets no torque.
    engine->Attached = true;
    car.NitroBoost = 0;
    car.Flipping = false;
    size_t rear = 0;
    while (car.WheelIsFront[rear]) ++rear;
    (*car.BlockDictionaryObj.Find(car.Wheels[rear]->gameObject()->GetInstanceID()))->Attached = false;
    g->CarAcceleration(0, -1);
    EXPECT_FLOAT_EQ(car.WheelColliders[rear]->sidewaysFriction().stiffness, 1);
    EXPECT_FLOAT_EQ(car.WheelColliders[rear]->motorTorque(), 0);
}

TEST_F(ArenaTest, SteeringEasesPerFrontWheelAndThePlayersOuterWheelTurnsHalf) {
    Place(0, g->DefaultCarString);
    g->AssembleCar(0);
    Game::ACreation& car = Car(0);
    Time::deltaTime = 0.02f;
    g->CarSteering(0, 1);
    // The easing runs once per front wheel, and each front wheel takes the angle of its turn.
    float expected = 0;
    for (size_t w = 0; w < car.WheelColliders.size(); ++w) {
        const float steer = car.WheelColliders[w]->steerAngle();
        if (!car.WheelIsFront[w]) {
            EXPECT_EQ(steer, 0);
            continue;
        }
        expected += (30 - expected) * 0.2f;
        // The outer wheel of a right turn is the left one.
        EXPECT_NEAR(steer, expected * 0.8f * (car.WheelIsLeft[w] ? 0.5f : 1), 1e-4f) << "wheel " << w;
    }
    EXPECT_NEAR(car.SteerAngle, 30 * (1 - 0.8f * 0.8f), 1e-4f) << "twice a frame with two front wheels";
    car.Flipping = true;
    for (int i = 0; i < 100; ++i) g->CarSteering(0, 1);
    EXPECT_NEAR(car.SteerAngle, 0, 1e-3f) << "no steering while flipping";
}

TEST_F(ArenaTest, AssembledDefaultCarHoldsItsTopSpeedAndRestsWithoutDrift) {
    // Room to reach the top speed.
    g->Arena->GetComponent<BoxCollider>()->SetSize({2000, 1, 2000});
    Place(0, g->DefaultCarString);
    g->AssembleCar(0);
    Game::ACreation& car = Car(0);
    Steps(100);
    const Vector3 rest = car.Seat->position();
    Steps(500);
    EXPECT_LT(Vector3::Distance(car.Seat->position(), rest), 0.005f) << "10 s at rest";
    for (const auto& wc : car.WheelColliders) EXPECT_TRUE(wc->isGrounded());

    float speed = 0;
    for (int i = 0; i < 750; ++i) {
        g->CarAcceleration(0, 1);
        Steps(1);
        if (i >= 600) speed += car.SeatRigidbody->velocity().magnitude() / 150;
    }
    EXPECT_NEAR(speed, 15.35f, 15.35f * 0.03f) << "the rev limit's speed, held";
    EXPECT_LT(Vector3::Angle(car.Seat->up(), Vector3::up()), 5);
}

TEST_F(ArenaTest, NitroRisesHoldsFallsAndCoolsDownForSevenSeconds) {
    auto car = std::make_shared<Game::ACreation>();
    car->NitrosRemaining = 2;
    Game::CData[1] = car;
    g->StartCoroutine(g->Nitro(1));
    EXPECT_TRUE(car->NitroOnCooldown);
    EXPECT_EQ(car->NitrosRemaining, 1);
    struct Sample {
        float at, boost, tolerance;
    };
    const Sample samples[] = {{0.25f, 0.5f, 0.03f}, {1.5f, 0.98f, 0.03f}, {3.0f, 0.5f, 0.03f}, {3.6f, 0, 0}};
    float t = 0;
    for (const Sample& s : samples) {
        Steps(static_cast<int>(std::lround((s.at - t) / 0.02f)));
        t = s.at;
        EXPECT_NEAR(car->NitroBoost, s.boost, s.tolerance) << "at " << s.at << " s";
    }
    // Still cooling down: a second start does nothing.
    g->StartCoroutine(g->Nitro(1));
    EXPECT_EQ(car->NitrosRemaining, 1);
    Steps(static_cast<int>(std::lround((6.9f - t) / 0.02f)));
    EXPECT_TRUE(car->NitroOnCooldown);
    Steps(10);
    EXPECT_FALSE(car->NitroOnCooldown) << "the next nitro 7 s after the last one started";
    // Without nitros left nothing starts.
    car->NitrosRemaining = 0;
    g->StartCoroutine(g->Nitro(1));
    EXPECT_FALSE(car->NitroOnCooldown);
    EXPECT_EQ(car->NitroBoost, 0);
}

TEST_F(ArenaTest, FlipChargeLastsTwoSecondsFourWithoutHealthAndNoneInATestDrive) {
    struct Case {
        bool testDrive;
        float health;
        float seconds;
        float healthAfter;
    };
    const Case cases[] = {{false, 1, 2, 0.85f}, {false, 0, 4, 0}, {true, 1, 0.02f, 1}, {true, 0, 0.02f, 0}};
    for (const Case& c : cases) {
        // A car without a seat ends its flip right after the charge.
        auto car = std::make_shared<Game::ACreation>();
        car->Health = c.health;
        Game::CData[1] = car;
        g->TestDrive = c.testDrive;
        g->StartCoroutine(g->FlipCar(1));
        EXPECT_TRUE(car->Flipping);
        int frames = 0;
        while (car->Flipping && frames < 500) {
            Steps(1);
            ++frames;
        }
        EXPECT_NEAR(frames * 0.02f, c.seconds, 0.03f) << "test drive " << c.testDrive << ", health " << c.health;
        EXPECT_FLOAT_EQ(car->Health, c.healthAfter);
    }
    // A second press clears Flipping: the charge ends without a flip or its cost.
    g->TestDrive = false;
    auto car = std::make_shared<Game::ACreation>();
    Game::CData[1] = car;
    g->StartCoroutine(g->FlipCar(1));
    Steps(50);
    car->Flipping = false;
    Steps(100);
    EXPECT_FLOAT_EQ(car->Health, 1);
    EXPECT_FALSE(car->Flipping);
}

TEST_F(ArenaTest, DamageStaysWithinZeroAndOneAndSkipsTestDrives) {
    auto car = std::make_shared<Game::ACreation>();
    Game::CData[1] = car;
    GameObject* white = GameObject::Create("White");
    car->HealthBarWhite = white->transform();
    struct Case {
        bool testDrive;
        float before, amount, after;
    };
    const Case cases[] = {
        {false, 1, -0.15f, 0.85f}, {false, 0.1f, -0.3f, 0}, {false, 0.9f, 0.25f, 1},
        {false, 0, -0.5f, 0},      {false, 1, 0.25f, 1},    {true, 1, -0.5f, 1},
    };
    for (const Case& c : cases) {
        g->TestDrive = c.testDrive;
        car->Health = c.before;
        white->transform()->SetLocalScale({c.before, 1, 1});
        g->TakeDamage(1, c.amount);
        EXPECT_FLOAT_EQ(car->Health, c.after) << c.before << " + " << c.amount;
        EXPECT_FLOAT_EQ(white->transform()->localScale().x, c.after) << "the white bar shows it";
    }
    g->TakeDamage(9, -1);  // no such slot
}
