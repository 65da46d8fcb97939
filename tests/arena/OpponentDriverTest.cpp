// The opponent driver's decision on hand-made snapshots: target choice, retargeting, turns at
// speed, rolling and flipping, nitro and giving up.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Random.h"
#include "garage/Game.h"

using namespace engine;

namespace {

using Car = Game::DriverCar;

// A stream whose first value() lies in [lo, hi): the target pick is the frame's first draw.
RandomStream FirstDrawIn(float lo, float hi) {
    // Seeds are tried in order until one fits. The probe has spent its first draw by then, so a
    // new stream with the same seed is returned and its first value() repeats v.
    for (int seed = 0; seed < 100000; ++seed) {
        RandomStream probe(seed);
        const float v = probe.value();
        if (v >= lo && v < hi) return RandomStream(seed);
    }
    ADD_FAILURE() << "no seed gives a first draw in [" << lo << ", " << hi << ")";
    // ADD_FAILURE marks the test as failed but does not leave the function, so a stream still has
    // to be returned.
    return RandomStream(0);
}

// A car upright at p, facing +z, standing still.
Car At(Vector3 p) {
    Car c;
    c.Exists = true;
    // The three positions coincide, so a distance or angle measured from any of them comes out the
    // same.
    c.Center = c.CenterFootprint = c.SeatPosition = p;
    c.SeatForward = Vector3::forward();
    c.SeatUp = Vector3::up();
    c.AnyFrontGrounded = c.AnyRearGrounded = true;
    return c;
}

// A car 10 units from the origin at `degrees` to the right of +z.
Car Around(float degrees) {
    const float a = degrees * Mathf::Deg2Rad;
    // Sine goes to x and cosine to z because the angle is counted from +z: 0 degrees gives (0, 0,
    // 10) and 90 gives (10, 0, 0).
    return At(Vector3(10 * std::sin(a), 0, 10 * std::cos(a)));
}

// Car 1 is the driver under test, at the origin and facing +z. The others wait 30 units straight
// behind it until a test moves them. At least two cars are needed, since slot 1 is written without
// a check.
Game::DriverWorld World(int cars) {
    Game::DriverWorld w;
    w.WorldDimensions = {40, 0, 40};
    w.Cars.assign(static_cast<size_t>(cars), At(Vector3(0, 0, -30)));
    w.Cars[1] = At(Vector3::zero());
    w.PlayersAlive = cars;
    w.Time = 5;
    w.dt = 0.1f;
    return w;
}

// A driver that chases (not backing off, not idle) with spans that never run out.
Game::ACreation Chaser() {
    Game::ACreation car;
    car.SeekingRand = 1e9f;
    car.StuckRand = 1e9f;
    car.SuperStuckRand = 1e9f;
    // With World's time of 5 only 4 s have passed, short of the 11 s that opponent 1 waits, so a
    // test that uses both sees no retarget it did not ask for.
    car.LastRetargetTime = 1;
    return car;
}

}  // namespace

TEST(OpponentDriver, PicksTheLastThreeNewLowestCandidates) {
    // Scan order 0, 2, 3, 4 with angles 50, 30, 10, 20: the new lowest scores come from 0, 2
    // and 3 (best 3, second 2, third 0), although 4 has the second-lowest angle.
    Game::DriverWorld w = World(5);
    w.Cars[0] = Around(50);
    w.Cars[2] = Around(30);
    w.Cars[3] = Around(10);
    w.Cars[4] = Around(20);
    struct Case {
        float lo, hi;
        int target;
    };
    // The draw decides which of the three is taken: the best below 0.6, the second up to 0.86 and
    // the third above that. Each band lies inside one of these shares.
    for (const Case c : {Case{0.5f, 0.6f, 3}, Case{0.7f, 0.86f, 2}, Case{0.9f, 1.0f, 0}}) {
        Game::ACreation car;
        // Car 4 is none of the expected picks, so a target left unchanged would show.
        car.Target = 4;
        RandomStream r = FirstDrawIn(c.lo, c.hi);
        Game::DriveOpponent(1, car, w, r, false);
        EXPECT_EQ(car.Target, c.target) << "pick in [" << c.lo << ", " << c.hi << ")";
        EXPECT_EQ(car.LastRetargetTime, w.Time);
    }

    // One candidate: a pick of 0.6 or more keeps the old target.
    Game::DriverWorld two = World(2);
    two.Cars[0] = Around(40);
    for (const Case c : {Case{0.0f, 0.6f, 0}, Case{0.6f, 0.86f, 7}, Case{0.86f, 1.0f, 7}}) {
        Game::ACreation car;
        // There is no car 7 in this world of two, so a kept target cannot be mistaken for a pick.
        car.Target = 7;
        RandomStream r = FirstDrawIn(c.lo, c.hi);
        Game::DriveOpponent(1, car, two, r, false);
        EXPECT_EQ(car.Target, c.target) << "pick in [" << c.lo << ", " << c.hi << ")";
    }

    // No health and retired each quarter the angle: 50 x 0.25 x 0.25 beats 10.
    w.Cars[0].Health = 0;
    // The angle of 50 now scores 3.125, under car 3's 10, and the low draw then takes the best
    // candidate.
    w.Cars[0].Quit = true;
    Game::ACreation car;
    RandomStream r = FirstDrawIn(0, 0.5f);
    Game::DriveOpponent(1, car, w, r, false);
    EXPECT_EQ(car.Target, 0);
}

TEST(OpponentDriver, RetargetsAfterItsSlotPlusTenSecondsOrWhenTheTargetIsDemolished) {
    // The wait depends on the slot: opponent 1 waits 11 s and opponent 7 waits 17 s. With the last
    // pick at 1, opponent 1 still holds its target at 11.95 and changes it by 12.05.
    for (int i : {1, 7}) {
        Game::DriverWorld w = World(8);
        w.Cars[static_cast<size_t>(i)] = At(Vector3::zero());
        for (float late : {-0.05f, 0.05f}) {
            Game::ACreation car = Chaser();
            // A driver must not start out aiming at itself, so opponent 1 aims at 2 and opponent 7
            // at 1.
            car.Target = i == 1 ? 2 : 1;
            w.Time = car.LastRetargetTime + static_cast<float>(i) + 10 + late;
            RandomStream r(1);
            Game::DriveOpponent(i, car, w, r, false);
            EXPECT_EQ(car.LastRetargetTime == w.Time, late > 0) << "opponent " << i << " at " << late << " s";
        }
    }
    Game::DriverWorld w = World(8);
    // Only 2 s have passed since the last pick, so the timer cannot be the cause; the dead target
    // has to be.
    w.Time = 3;
    Game::ACreation car = Chaser();
    car.Target = 4;
    w.Cars[4].Dead = true;
    RandomStream r = FirstDrawIn(0, 0.5f);
    Game::DriveOpponent(1, car, w, r, false);
    EXPECT_EQ(car.LastRetargetTime, 3) << "a demolished target is replaced at once";
    EXPECT_NE(car.Target, 4);
}

TEST(OpponentDriver, NoThrottleIntoTurnsAboveFifteen) {
    // One speed on each side of the limit of 15: at 10 it drives into the turn, at 20 it only
    // steers and coasts.
    for (float speed : {10.0f, 20.0f}) {
        Game::DriverWorld w = World(2);
        w.Cars[0] = At(Vector3(10, 0, 0));  // to the side
        w.Cars[1].SeatVelocity = Vector3(0, 0, speed);
        Game::ACreation car = Chaser();
        RandomStream r(3);
        const Game::DriverOutput out = Game::DriveOpponent(1, car, w, r, false);
        EXPECT_EQ(out.Steering, 1) << "target to the right";
        EXPECT_EQ(out.Throttle, speed > 15 ? 0 : 1) << "speed " << speed;
    }
}

TEST(OpponentDriver, OnItsSideItSteersLeftAndFlipsAfterItsPatience) {
    Game::DriverWorld w = World(2);
    w.Cars[0] = At(Vector3(0, 0, 20));
    Car& me = w.Cars[1];
    // The snapshot stores the roll three ways, and they have to agree: 90 degrees about z turns up
    // into (-1, 0, 0).
    me.SeatEuler = Vector3(0, 0, 90);
    me.SeatUp = Vector3(-1, 0, 0);
    me.SeatRotation = Quaternion::Euler(0, 0, 90);
    Game::ACreation car = Chaser();
    car.Seed = 50;  // 50 x 0.04 + 5 = 7 s
    RandomStream r(5);
    int firstFlip = -1;
    // The same car goes into each call because its patience builds up there by w.dt; w.Time stands
    // still. At 0.1 s a frame, 7 s is 70 frames, and rounding in the sum may cost one more. If it
    // never flips, firstFlip stays -1 and fails the lower bound.
    for (int frame = 1; frame <= 80 && firstFlip < 0; ++frame) {
        const Game::DriverOutput out = Game::DriveOpponent(1, car, w, r, false);
        EXPECT_EQ(out.Steering, -1) << "frame " << frame;
        if (out.Flip) firstFlip = frame;
    }
    EXPECT_GE(firstFlip, 70);
    EXPECT_LE(firstFlip, 71);
}

TEST(OpponentDriver, NitroWhenHurtOrLateEnoughForItsAggression) {
    struct Case {
        float aggression;
        int nitros;
        float health;
        float elapsed;  // of 200 s
        bool fires;
    };
    // At aggression 0.5 with two nitros the driver fires once an eighth is gone, either of its
    // health (1 - 0.125 = 0.875) or of the match (0.125 x 200 = 25 s). The pairs of rows sit just
    // on either side of both limits. No aggression or no nitros means no nitro, even with no
    // health and one second left.
    const Case cases[] = {
        {0.5f, 2, 1.0f, 0, false},   {0.5f, 2, 0.88f, 0, false}, {0.5f, 2, 0.87f, 0, true},
        {0.5f, 2, 1.0f, 24.9f, false}, {0.5f, 2, 1.0f, 25.1f, true}, {0.0f, 1, 0.0f, 199, false},
        {0.5f, 0, 0.0f, 199, false},
    };
    for (const Case& c : cases) {
        Game::DriverWorld w = World(2);
        w.Cars[0] = At(Vector3(0, 0, 20));  // dead ahead, where it drives
        Car& me = w.Cars[1];
        me.SeatVelocity = Vector3(0, 0, 5);
        me.Health = c.health;
        me.NitrosRemaining = c.nitros;
        // The driver sees the time left, not the time gone, so the elapsed seconds are taken from
        // the 200.
        w.MatchTimeRemaining = 200 - c.elapsed;
        Game::ACreation car = Chaser();
        car.Target = 0;
        car.Aggression = c.aggression;
        RandomStream r(2);
        const Game::DriverOutput out = Game::DriveOpponent(1, car, w, r, false);
        EXPECT_EQ(out.Nitro, c.fires) << "aggression " << c.aggression << ", nitros " << c.nitros << ", health "
                                      << c.health << ", elapsed " << c.elapsed;
    }
}

TEST(OpponentDriver, GivesUpAfterCrawlingWithALostWheelCountedFromTwoSecondsAfterAFlip) {
    // Patience falls from 20 s by 10 s per unit of aggression: 20 - 10 x 0.99 = 10.1.
    for (const auto& [aggression, seconds] : {std::pair{0.99f, 10.1f}, std::pair{0.0f, 20.0f}}) {
        Game::DriverWorld w = World(2);
        w.Cars[0] = At(Vector3(0, 0, 20));
        Car& me = w.Cars[1];
        me.FirstWheelDetached = true;
        me.LastFlip = 0;
        Game::ACreation car = Chaser();
        car.Aggression = aggression;
        RandomStream r(4);
        w.dt = 0.05f;
        float quitAt = -1;
        // The loop covers 50 s, well past the longest expected answer of 2 + 20 = 22 s. If the
        // driver never gives up, quitAt stays -1 and fails.
        for (int frame = 0; frame < 1000 && quitAt < 0; ++frame) {
            // Here the clock has to move, because the two seconds after the flip are measured from
            // LastFlip to w.Time.
            w.Time = static_cast<float>(frame) * w.dt;
            if (Game::DriveOpponent(1, car, w, r, false).Quit) quitAt = w.Time;
        }
        EXPECT_NEAR(quitAt, 2 + seconds, 0.11f) << "aggression " << aggression;
    }

    // Never flipped: never counted. Any moment at 3 or faster starts the count again.
    Game::DriverWorld w = World(2);
    w.Cars[1].FirstWheelDetached = true;
    Game::ACreation car = Chaser();
    RandomStream r(4);
    w.Time = 100;
    Game::DriveOpponent(1, car, w, r, false);
    EXPECT_EQ(car.IncapacitatedTime, 0) << "LastFlip +inf";
    // At time 100 a flip at 0 is long past the two seconds, so a single call already adds to the
    // count.
    w.Cars[1].LastFlip = 0;
    Game::DriveOpponent(1, car, w, r, false);
    EXPECT_GT(car.IncapacitatedTime, 0);
    // Exactly 3 already counts as moving, and it clears the whole count instead of pausing it.
    w.Cars[1].SeatVelocity = Vector3(0, 0, 3);
    Game::DriveOpponent(1, car, w, r, false);
    EXPECT_EQ(car.IncapacitatedTime, 0);
}

TEST(OpponentDriver, StopsForDroppedOutCarsAndForALoneSurvivor) {
    Game::DriverWorld w = World(2);
    w.Cars[0] = At(Vector3(0, 0, 20));
    w.Cars[1].SeatVelocity = Vector3(0, 0, 5);
    Game::ACreation car = Chaser();
    RandomStream r(6);
    // The baseline: it drives at full throttle, so each zero below comes from the one field
    // changed before it.
    EXPECT_EQ(Game::DriveOpponent(1, car, w, r, true).Throttle, 1);
    w.PlayersAlive = 1;
    const Game::DriverOutput alone = Game::DriveOpponent(1, car, w, r, true);
    EXPECT_EQ(alone.Throttle, 0);
    // The early stop still writes the label, with nothing after the bar.
    EXPECT_EQ(alone.DebugText, "Car 1 | ");
    // Two alive again, so only Quitting can explain the next zero.
    w.PlayersAlive = 2;
    w.Cars[1].Quitting = true;
    EXPECT_EQ(Game::DriveOpponent(1, car, w, r, false).Throttle, 0);
}
