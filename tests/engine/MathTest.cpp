/*
 * Pins down the conventions and edge cases of the math types: scalars first, then vectors,
 * quaternions, matrices, rectangles and colours. Most tests run a table of inputs and expected
 * results through one function, and compare with a tolerance where float rounding is expected.
 * Angles are in degrees, forward is +z, and a positive turn about up takes forward to right; the
 * later sections build on these rules. The helpers return an assertion result, so a failure prints
 * the values that differ. Degenerate input, such as a zero vector, must give a defined result.
 */
#include "engine/core/Math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"

using namespace engine;

namespace {

// The tolerance applies to the distance between the points, not to each component. A NaN distance
// fails the comparison and is reported as a failure.
testing::AssertionResult Near(Vector3 a, Vector3 b, float tol = 1e-5f) {
    if ((a - b).magnitude() <= tol) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

// Same rotation within tol degrees.
testing::AssertionResult SameRotation(Quaternion a, Quaternion b, float tolDeg = 0.01f) {
    float angle = Quaternion::Angle(a, b);
    if (angle <= tolDeg) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "rotations differ by " << angle << " degrees";
}

// Stops at the first element that differs by more than the tolerance; a tolerance of 0 demands
// equal values.
testing::AssertionResult NearMatrix(const Matrix4x4& a, const Matrix4x4& b, float tol = 1e-4f) {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > tol)
            return testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    return testing::AssertionSuccess();
}

}  // namespace

// ---------------------------------------------------------------- Mathf

TEST(MathfTest, RoundsHalfToEven) {
    struct Case { float in; int out; };
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The odd-looking values catch
    // the shortcut of adding 0.5 and flooring: in float, 0.49999997 + 0.5 rounds up to 1, and
    // 8388609 + 0.5 becomes 8388610.
    const Case cases[] = {
        {0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {-1.5f, -2}, {-2.5f, -2},
        {0.49999997f, 0}, {-0.49999997f, 0}, {1.4999999f, 1}, {3.7f, 4}, {-3.7f, -4}, {0.0f, 0},
        {8388609.0f, 8388609},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::RoundToInt(c.in), c.out) << c.in;
        // Minus zero compares equal to zero, so the sign of a rounded -0.5 is not checked.
        EXPECT_EQ(Mathf::Round(c.in), static_cast<float>(c.out)) << c.in;
    }
}

TEST(MathfTest, IntConversionsSaturateInsteadOfOverflowing) {
    // Casting a float outside the int range is undefined in C++, so the helpers must limit the
    // value first. NaN has no nearest int and gives 0.
    EXPECT_EQ(Mathf::RoundToInt(1e10f), INT_MAX);
    EXPECT_EQ(Mathf::RoundToInt(-1e10f), INT_MIN);
    EXPECT_EQ(Mathf::FloorToInt(Mathf::Infinity), INT_MAX);
    EXPECT_EQ(Mathf::CeilToInt(std::nanf("")), 0);
    EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
    EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
    EXPECT_EQ(Mathf::CeilToInt(1.01f), 2);
}

TEST(MathfTest, AngleHelpers) {
    struct Case { float a, b, delta; };
    // The result lies above -180 and up to 180. A half turn reads +180 both ways, while 0 to 190
    // is shorter backwards and gives -170.
    const Case deltas[] = {
        {10, 350, -20}, {350, 10, 20}, {0, 180, 180}, {0, 190, -170}, {720, 10, 10}, {0, -180, 180}, {-45, 45, 90},
    };
    for (const Case& c : deltas) EXPECT_NEAR(Mathf::DeltaAngle(c.a, c.b), c.delta, 1e-4f) << c.a << " -> " << c.b;

    struct RepeatCase { float t, length, repeat, pingPong; };
    // Repeat wraps into the range from 0 up to but not including the length, so -1 becomes 2 and 3
    // becomes 0. PingPong has a period of twice the length: 5 is on the way back and gives 6 - 5 =
    // 1, and 3 is the turning point.
    const RepeatCase repeats[] = {
        {5, 3, 2, 1}, {-1, 3, 2, 1}, {3, 3, 0, 3}, {-3, 3, 0, 3}, {0.5f, 3, 0.5f, 0.5f}, {7, 3, 1, 1},
    };
    for (const RepeatCase& c : repeats) {
        EXPECT_NEAR(Mathf::Repeat(c.t, c.length), c.repeat, 1e-5f) << c.t;
        EXPECT_NEAR(Mathf::PingPong(c.t, c.length), c.pingPong, 1e-5f) << c.t;
    }

    struct LerpCase { float a, b, t, out; };
    // The blend takes the short way and does not wrap the result: halfway from 350 to 10 is 360,
    // and from 0 to 270 it is -45. The factor is held to 0..1, so 2 gives the end and -1 the
    // start.
    const LerpCase lerps[] = {
        {350, 10, 0.5f, 360}, {10, 350, 0.5f, 0}, {0, 270, 0.5f, -45}, {0, 90, 2.0f, 90}, {0, 90, -1.0f, 0},
    };
    for (const LerpCase& c : lerps) EXPECT_NEAR(Mathf::LerpAngle(c.a, c.b, c.t), c.out, 1e-4f) << c.a << " " << c.b;

    EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350, 10, 5), 355);
    // The gap is only 20, so a step of 50 returns the target as given, 10 rather than 370.
    EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350, 10, 50), 10);
}

TEST(MathfTest, ScalarHelpers) {
    // Zero counts as positive, so multiplying by the sign does not wipe out a value.
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-2.0f), -1.0f);

    // The tolerance grows with the values compared: around 1 it accepts a difference of 1e-7 but
    // not 1e-5. Around 0 it is so small that even 1e-30 counts as different.
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.00001f));
    EXPECT_TRUE(Mathf::Approximately(0.0f, 1e-45f));
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-30f));

    // Equal ends would mean dividing by zero, so the result is defined as 0.
    EXPECT_EQ(Mathf::InverseLerp(2, 2, 5), 0.0f);
    EXPECT_EQ(Mathf::InverseLerp(0, 10, 5), 0.5f);
    EXPECT_EQ(Mathf::InverseLerp(0, 10, 15), 1.0f);
    EXPECT_EQ(Mathf::Lerp(0, 10, 1.5f), 10.0f);
    EXPECT_EQ(Mathf::LerpUnclamped(0, 10, 1.5f), 15.0f);
    EXPECT_EQ(Mathf::Clamp(5, 0, 3), 3);
    EXPECT_EQ(Mathf::Clamp(-0.5f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(Mathf::MoveTowards(0, 10, 3), 3.0f);
    EXPECT_EQ(Mathf::MoveTowards(9, 10, 3), 10.0f);
    EXPECT_EQ(Mathf::Max({3.0f, -1.0f, 7.5f}), 7.5f);
    EXPECT_EQ(Mathf::Min({3, -1, 7}), -1);
    // An empty list has no largest element and gives 0.
    EXPECT_EQ(Mathf::Max(std::initializer_list<int>{}), 0);

    struct PowCase { int in, closest; bool isPow; };
    // A value midway between two powers goes up: 3 gives 4 and 6 gives 8. Zero and negatives give
    // 1 without being powers themselves. INT_MAX is nearest to 2^31, which does not fit an int, so
    // the answer stays at 2^30.
    const PowCase pows[] = {{0, 1, false}, {1, 1, true}, {3, 4, false}, {5, 4, false}, {6, 8, false},
                            {64, 64, true}, {100, 128, false}, {-4, 1, false}, {INT_MAX, 1 << 30, false}};
    for (const PowCase& c : pows) {
        EXPECT_EQ(Mathf::ClosestPowerOfTwo(c.in), c.closest) << c.in;
        EXPECT_EQ(Mathf::IsPowerOfTwo(c.in), c.isPow) << c.in;
    }
}

TEST(MathfTest, SmoothDampConvergesWithoutOvershoot) {
    struct Case { float from, to, startVelocity, maxSpeed; };
    const Case cases[] = {
        {0, 10, 0, Mathf::Infinity},
        {10, -3, 0, Mathf::Infinity},
        {0, 1, 100, Mathf::Infinity},  // already racing towards the target
        {0, 10, 0, 4},
    };
    for (const Case& c : cases) {
        float x = c.from, vel = c.startVelocity;
        // The sign lets one check serve both directions. Going from 10 to -3 it is -1, so x = -3.1
        // gives (-0.1) * (-1) = 0.1 and counts as overshoot.
        float dir = Mathf::Sign(c.to - c.from);
        // 600 frames of 1/60 are 10 s, long enough to settle with a smoothing time of 0.3.
        for (int i = 0; i < 600; ++i) {
            float prev = x;
            // The velocity is passed by reference and carries the motion from one call to the
            // next, so one variable must serve the whole run.
            x = Mathf::SmoothDamp(x, c.to, vel, 0.3f, c.maxSpeed, 1.0f / 60.0f);
            ASSERT_LE((x - c.to) * dir, 1e-6f) << "overshoot at step " << i;
            // A cap of 4 units per second allows 4 / 60, about 0.067, per frame. Cases without a
            // cap or with a starting speed skip this check.
            if (c.maxSpeed < Mathf::Infinity && c.startVelocity == 0) {
                ASSERT_LE(std::fabs(x - prev), c.maxSpeed / 60.0f + 1e-4f) << "speed cap at step " << i;
            }
        }
        EXPECT_NEAR(x, c.to, 1e-3f);
        EXPECT_NEAR(vel, 0.0f, 1e-2f);
    }

    // A zero frame returns the current value and leaves the velocity usable.
    float vel = 2.0f;
    // Deriving the velocity by dividing by a zero frame time would spoil it for later calls, so it
    // must come back as 2.
    EXPECT_EQ(Mathf::SmoothDamp(1.0f, 5.0f, vel, 0.3f, Mathf::Infinity, 0.0f), 1.0f);
    EXPECT_EQ(vel, 2.0f);

    // Angles go the short way: 350 -> 10 passes through 360, not 180.
    float a = 350, avel = 0;
    for (int i = 0; i < 600; ++i) {
        a = Mathf::SmoothDampAngle(a, 10, avel, 0.2f, Mathf::Infinity, 1.0f / 60.0f);
        ASSERT_GE(a, 349.99f);
        ASSERT_LE(a, 370.0f + 1e-3f);
    }
    // The target 10 lies 20 ahead of 350, and the result is not wrapped, so it settles at 370.
    EXPECT_NEAR(a, 370.0f, 1e-3f);

    // The short form reads the frame time.
    float saved = Time::deltaTime;
    Time::deltaTime = 0.1f;
    float v1 = 0, v2 = 0;
    float viaTime = Mathf::SmoothDamp(0, 10, v1, 0.5f);
    float explicitDt = Mathf::SmoothDamp(0, 10, v2, 0.5f, Mathf::Infinity, 0.1f);
    // The frame time is global, so it is put back before other tests can read it.
    Time::deltaTime = saved;
    EXPECT_EQ(viaTime, explicitDt);
    // Rules out that both forms agree merely because neither moved.
    EXPECT_GT(viaTime, 0.0f);
}

// ---------------------------------------------------------------- vectors

TEST(VectorTest, EqualityAndNormalisationThresholds) {
    // Equality has a small tolerance: 5e-6 apart is equal, 1e-4 apart is not.
    EXPECT_EQ(Vector3(1, 2, 3), Vector3(1, 2, 3.000005f));
    EXPECT_NE(Vector3(1, 2, 3), Vector3(1, 2, 3.0001f));
    // A vector this short has no dependable direction and normalises to zero instead of a unit
    // vector.
    EXPECT_EQ(Vector3(1e-6f, 0, 0).normalized(), Vector3::zero());
    EXPECT_EQ(Vector3(0, 3, 4).normalized(), Vector3(0, 0.6f, 0.8f));
    EXPECT_EQ(Vector2(1e-6f, 0).normalized(), Vector2::zero());
    Vector3 v(0, 0, 2);
    v.Normalize();
    EXPECT_EQ(v, Vector3::forward());

    // Widening Vector2 -> Vector3 is implicit, narrowing is explicit.
    Vector3 w = Vector2(1, 2);
    EXPECT_EQ(w, Vector3(1, 2, 0));
    EXPECT_EQ(static_cast<Vector2>(Vector3(4, 5, 6)), Vector2(4, 5));
    EXPECT_EQ(Vector3(1, 1, 1) + Vector2(1, 1), Vector3(2, 2, 1));

    Vector3 c(7, 8, 9);
    EXPECT_EQ(c[2], 9.0f);
    LogCapture log;
    // A bad index logs an error and falls back to the first component, here 7.
    EXPECT_EQ(c[5], 7.0f);
    EXPECT_TRUE(log.Contains(LogType::Error, "Vector3"));
}

TEST(VectorTest, CrossFollowsEngineAxes) {
    // The operands go round in the order right, up, forward; swapping two of them would flip the
    // sign.
    EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
    EXPECT_EQ(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right());
    EXPECT_EQ(Vector3::Cross(Vector3::forward(), Vector3::right()), Vector3::up());
}

TEST(VectorTest, AnglesAndProjections) {
    struct Case { Vector3 from, to; float angle; };
    // A zero vector has no direction and gives 0. The last case is a tiny angle, atan(0.001): its
    // cosine is so close to 1 that an arc cosine in float would miss the tolerance.
    const Case cases[] = {
        {Vector3::forward(), Vector3::right(), 90}, {Vector3::forward(), Vector3::back(), 180},
        {Vector3(1, 0, 0), Vector3(1, 1, 0), 45}, {Vector3::zero(), Vector3::up(), 0},
        {Vector3(1, 0, 0), Vector3(1, 0.001f, 0), 0.0572958f},
    };
    for (const Case& c : cases) EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.angle, 1e-4f);
    // Positive like a positive rotation about the axis: forward turns to right about up.
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::right(), Vector3::up()), 90, 1e-4f);
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::left(), Vector3::up()), -90, 1e-4f);
    EXPECT_NEAR(Vector2::Angle(Vector2::up(), Vector2(1, 1)), 45, 1e-4f);

    EXPECT_EQ(Vector3::Project(Vector3(3, 4, 5), Vector3(0, 2, 0)), Vector3(0, 4, 0));
    // Projecting onto a zero vector would divide by its squared length, so the result is defined
    // as zero.
    EXPECT_EQ(Vector3::Project(Vector3(3, 4, 5), Vector3::zero()), Vector3::zero());
    EXPECT_EQ(Vector3::ProjectOnPlane(Vector3(3, 4, 5), Vector3::up()), Vector3(3, 0, 5));
    EXPECT_EQ(Vector3::Reflect(Vector3(1, -1, 0), Vector3::up()), Vector3(1, 1, 0));
    EXPECT_EQ(Vector3::ClampMagnitude(Vector3(0, 0, 10), 2), Vector3(0, 0, 2));
    // A vector already shorter than the limit is left alone, not stretched to it.
    EXPECT_EQ(Vector3::ClampMagnitude(Vector3(0, 1, 0), 2), Vector3(0, 1, 0));
    EXPECT_EQ(Vector3::MoveTowards(Vector3::zero(), Vector3(10, 0, 0), 3), Vector3(3, 0, 0));
    // The step of 3 is longer than the way left, so it lands on the target instead of passing it.
    EXPECT_EQ(Vector3::MoveTowards(Vector3::zero(), Vector3(1, 0, 0), 3), Vector3(1, 0, 0));
    EXPECT_EQ(Vector3::Lerp(Vector3::zero(), Vector3::one(), 2), Vector3::one());
    EXPECT_EQ(Vector3::LerpUnclamped(Vector3::zero(), Vector3::one(), 2), Vector3(2, 2, 2));
    EXPECT_EQ(Vector3::Scale(Vector3(1, 2, 3), Vector3(2, 3, 4)), Vector3(2, 6, 12));
    EXPECT_EQ(Vector2::MoveTowards(Vector2::zero(), Vector2(0, 10), 4), Vector2(0, 4));
}

TEST(VectorTest, SmoothDampStopsOnTarget) {
    // The start speed of 50 would cover most of the one-unit distance in a single frame, so only
    // an explicit stop keeps it from shooting past.
    Vector3 pos(0, 0, 0), vel(0, 0, 50), target(0, 0, 1);
    for (int i = 0; i < 600; ++i) {
        pos = Vector3::SmoothDamp(pos, target, vel, 0.25f, Mathf::Infinity, 1.0f / 60.0f);
        // Start, target and velocity all lie on the z axis, so z alone shows an overshoot.
        ASSERT_LE(pos.z, 1.0f + 1e-6f) << "overshoot at step " << i;
    }
    EXPECT_TRUE(Near(pos, target, 1e-3f));
    EXPECT_LT(vel.magnitude(), 1e-2f);
}

// ---------------------------------------------------------------- quaternions

TEST(QuaternionTest, RotatesAxesInEngineOrder) {
    struct Case { Vector3 euler, v, out; };
    // To trace {90, 90, 90} on right: z turns right to up, x turns up to forward, and y turns
    // forward back to right.
    const Case cases[] = {
        {{0, 90, 0}, Vector3::forward(), Vector3::right()},
        {{90, 0, 0}, Vector3::forward(), Vector3::down()},
        {{0, 0, 90}, Vector3::right(), Vector3::up()},
        {{0, 180, 0}, Vector3::right(), Vector3::left()},
        {{-90, 0, 0}, Vector3::forward(), Vector3::up()},
        // These pin z first, then x, then y (any other order gives a different answer).
        {{90, 90, 0}, Vector3::forward(), Vector3::down()},
        {{0, 90, 90}, Vector3::right(), Vector3::up()},
        {{90, 0, 90}, Vector3::right(), Vector3::forward()},
        {{90, 90, 90}, Vector3::right(), Vector3::right()},
        {{90, 90, 90}, Vector3::up(), Vector3::forward()},
    };
    for (const Case& c : cases) EXPECT_TRUE(Near(Quaternion::Euler(c.euler) * c.v, c.out)) << c.euler.x << " " << c.euler.y << " " << c.euler.z;

    EXPECT_TRUE(Near(Quaternion::AngleAxis(90, Vector3::up()) * Vector3::forward(), Vector3::right()));
    EXPECT_TRUE(Near(Quaternion::AngleAxis(-90, Vector3::right()) * Vector3::forward(), Vector3::up()));
    // A zero axis names no rotation, whatever the angle, and gives identity.
    EXPECT_EQ(Quaternion::AngleAxis(30, Vector3::zero()), Quaternion::identity());
    // Composition applies the right-hand factor first.
    Quaternion qy = Quaternion::Euler(0, 90, 0), qx = Quaternion::Euler(90, 0, 0);
    // Turning about x first and y second is also the order Euler uses, so the product equals the
    // combined angles.
    EXPECT_TRUE(SameRotation(qy * qx, Quaternion::Euler(90, 90, 0)));
    EXPECT_TRUE(Near((qy * qx) * Vector3::forward(), qy * (qx * Vector3::forward())));
}

TEST(QuaternionTest, EulerAnglesReadBack) {
    struct Case { Vector3 in, out; float tol; };
    // Angles come back within 0..360, so -90 reads 270. An x past 90 is written as a smaller x
    // with the other two turned by 180: 120 becomes {60, 180, 180}. For {90, 0, 90}, y - z = -90
    // reads back as y = 270. The tolerances widen near x = +-90, where y and z become hard to tell
    // apart.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 1e-4f},
        {{10, 20, 30}, {10, 20, 30}, 1e-3f},
        {{-90, 0, 0}, {270, 0, 0}, 1e-3f},
        {{0, -90, 0}, {0, 270, 0}, 1e-3f},
        {{0, 0, -45}, {0, 0, 315}, 1e-3f},
        {{45, 405, 0}, {45, 45, 0}, 1e-3f},
        {{350, 10, 725}, {350, 10, 5}, 1e-3f},
        {{0, 360, 0}, {0, 0, 0}, 1e-3f},
        {{180, 0, 0}, {0, 180, 180}, 1e-3f},
        {{120, 0, 0}, {60, 180, 180}, 1e-3f},
        {{89, 10, 20}, {89, 10, 20}, 1e-2f},
        {{-89.5f, 200, 300}, {270.5f, 200, 300}, 2e-2f},
        // At x = +-90 only y - z (or y + z) is defined: it is read back as y with z = 0.
        {{90, 30, 0}, {90, 30, 0}, 1e-3f},
        {{90, 0, 90}, {90, 270, 0}, 1e-3f},
        {{90, 90, 90}, {90, 0, 0}, 1e-3f},
        {{-90, 0, 30}, {270, 30, 0}, 1e-3f},
    };
    for (const Case& c : cases) {
        Quaternion q = Quaternion::Euler(c.in);
        Vector3 e = q.eulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            EXPECT_LT(e[i], 360.0f);
            // Comparing through DeltaAngle lets 359.9999 count as close to 0.
            EXPECT_NEAR(Mathf::DeltaAngle(e[i], c.out[i]), 0.0f, c.tol)
                << "in (" << c.in.x << ", " << c.in.y << ", " << c.in.z << ") axis " << i << " got " << e[i];
        }
        // The angles may differ from the input, but they must describe the same rotation.
        EXPECT_TRUE(SameRotation(Quaternion::Euler(e), q));
    }

    // Any rotation survives the round trip through euler angles.
    RandomStream rng(7);
    for (int i = 0; i < 500; ++i) {
        Quaternion q = rng.rotation();
        // The seed is fixed, so a failure repeats with the same index. Rotations are compared
        // rather than angles, with a wider tolerance for those that fall near x = +-90.
        ASSERT_TRUE(SameRotation(Quaternion::Euler(q.eulerAngles()), q, 0.05f)) << i;
    }
}

TEST(QuaternionTest, LookRotation) {
    struct Case { Vector3 forward, up; };
    // Forward need not have unit length or stand square to up. For (0, -1, 2) forward is kept and
    // up is tilted to fit.
    const Case cases[] = {
        {{1, 0, 0}, Vector3::up()}, {{0, 0, -1}, Vector3::up()}, {{1, 1, 1}, Vector3::up()},
        {{0, -1, 2}, Vector3::up()}, {{1, 0, 0}, {0, 1, 1}}, {{0, 0, 1}, Vector3::right()},
    };
    for (const Case& c : cases) {
        Quaternion q = Quaternion::LookRotation(c.forward, c.up);
        EXPECT_TRUE(Near(q * Vector3::forward(), c.forward.normalized()));
        // Up stays in the plane of forward and the wanted up, on its side.
        EXPECT_NEAR(Vector3::Dot(q * Vector3::right(), c.up), 0.0f, 1e-5f);
        // The check above would also hold for an upside-down result; this one excludes it.
        EXPECT_GT(Vector3::Dot(q * Vector3::up(), c.up), 0.0f);
    }
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::right()), Quaternion::Euler(0, 90, 0)));
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::back()), Quaternion::Euler(0, 180, 0)));
    // Forward along up: the shortest turn from +z.
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::down()), Quaternion::Euler(90, 0, 0)));
    // Forward and up are parallel, so their cross product is zero and gives no right axis. Only
    // the direction of forward is checked.
    EXPECT_TRUE(Near(Quaternion::LookRotation(Vector3::up()) * Vector3::forward(), Vector3::up()));
    EXPECT_EQ(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
}

TEST(QuaternionTest, FromToInverseAndInterpolation) {
    struct Case { Vector3 from, to; };
    // Lengths do not matter, only directions. Opposite vectors are the hard case: their cross
    // product is zero, so the half turn needs some other perpendicular axis.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}}, {{0, 0, 2}, {0, 0, 5}}, {{1, 2, 3}, {-3, 1, 0.5f}},
        {{0, 0, 1}, {0, 0, -1}}, {{1, 0, 0}, {-1, 0, 0}}, {{0, 1, 0}, {0, -3, 0}},
    };
    for (const Case& c : cases) {
        Quaternion q = Quaternion::FromToRotation(c.from, c.to);
        EXPECT_TRUE(Near(q * c.from.normalized(), c.to.normalized()));
        // Many rotations carry one vector onto the other; equal angles show that this is the
        // shortest.
        EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), q), Vector3::Angle(c.from, c.to), 1e-3f);
    }
    EXPECT_EQ(Quaternion::FromToRotation(Vector3::zero(), Vector3::up()), Quaternion::identity());

    Quaternion q = Quaternion::Euler(20, 130, -40);
    Vector3 v(1, -2, 3);
    EXPECT_TRUE(Near(Quaternion::Inverse(q) * (q * v), v));
    EXPECT_TRUE(SameRotation(q * Quaternion::Inverse(q), Quaternion::identity()));
    EXPECT_EQ(q, Quaternion(-q.x, -q.y, -q.z, -q.w));  // same rotation

    float angle;
    Vector3 axis;
    Quaternion::AngleAxis(75, Vector3(1, 1, 0)).ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 75, 1e-3f);
    // The axis comes back with unit length although it was given as (1, 1, 0).
    EXPECT_TRUE(Near(axis, Vector3(1, 1, 0).normalized()));

    Quaternion a = Quaternion::identity(), b = Quaternion::Euler(0, 90, 0);
    EXPECT_NEAR(Quaternion::Angle(a, b), 90, 1e-3f);
    // For so small a turn the cosine of the half angle rounds to 1 in float, so an angle taken
    // from w alone would read 0.
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Euler(0, 0.01f, 0)), 0.01f, 1e-4f);
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)));
    // Slerp holds the factor to 1 and stops at b, while the unclamped form goes on to twice the
    // turn, 180.
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 2.0f), b));
    EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 2.0f), Quaternion::Euler(0, 180, 0)));
    // Halfway between the two, a normalised linear blend meets the same rotation as Slerp by
    // symmetry.
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)));
    // The short way round: 0 -> 350 passes 355, not 175.
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, Quaternion::Euler(0, 350, 0), 0.5f), Quaternion::Euler(0, 355, 0)));
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(a, b, 30), Quaternion::Euler(0, 30, 0)));
    // The turn left is 90, so a step of 200 stops on b.
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(a, b, 200), b));
    // A zero quaternion has no length to divide by and becomes identity.
    EXPECT_EQ(Quaternion(0, 0, 0, 0).normalized(), Quaternion::identity());
}

// ---------------------------------------------------------------- matrices

TEST(MatrixTest, LayoutAndTRS) {
    Matrix4x4 t = Matrix4x4::Translate(Vector3(1, 2, 3));
    // Elements are stored column by column, so the translation fills 12 to 14 and row 0, column 3
    // is element 12.
    EXPECT_EQ(t.m[12], 1.0f);
    EXPECT_EQ(t.m[13], 2.0f);
    EXPECT_EQ(t.m[14], 3.0f);
    EXPECT_EQ(t(0, 3), 1.0f);
    EXPECT_EQ(t.GetColumn(3), Vector4(1, 2, 3, 1));
    EXPECT_EQ(t.GetRow(0), Vector4(1, 0, 0, 1));

    Vector3 pos(4, -1, 2), scale(2, 3, 0.5f);
    Quaternion rot = Quaternion::Euler(30, 60, 10);
    Matrix4x4 m = Matrix4x4::TRS(pos, rot, scale);
    Vector3 p(1, 2, 3);
    // The scale applies first, then the rotation, then the translation.
    EXPECT_TRUE(Near(m.MultiplyPoint3x4(p), pos + rot * Vector3::Scale(scale, p), 1e-4f));
    EXPECT_TRUE(Near(m.MultiplyPoint(p), m.MultiplyPoint3x4(p), 1e-4f));
    // A vector is a direction, so the translation has no part in it.
    EXPECT_TRUE(Near(m.MultiplyVector(p), rot * Vector3::Scale(scale, p), 1e-4f));
    // The uneven scale must be taken out of the axes before a rotation can be read from them.
    EXPECT_TRUE(SameRotation(m.rotation(), rot));
    EXPECT_TRUE(Near(m.GetPosition(), pos));
    EXPECT_TRUE(NearMatrix(Matrix4x4::Translate(pos) * Matrix4x4::Rotate(rot) * Matrix4x4::Scale(scale), m));
    // (A * B) applies B first.
    Matrix4x4 a = Matrix4x4::Rotate(Quaternion::Euler(0, 90, 0)), b = Matrix4x4::Translate(Vector3(0, 0, 1));
    // The origin first moves to (0, 0, 1) and is then turned to the right. In the other order it
    // would end at (0, 0, 1).
    EXPECT_TRUE(Near((a * b).MultiplyPoint(Vector3::zero()), Vector3::right()));
    EXPECT_TRUE(NearMatrix(m.transpose().transpose(), m));
    EXPECT_TRUE(NearMatrix(m * Matrix4x4::identity(), m));
    // Rotation and translation leave the volume unchanged, so only the scale counts: 2 * 3 * 0.5 =
    // 3.
    EXPECT_NEAR(m.determinant(), scale.x * scale.y * scale.z, 1e-4f);
}

TEST(MatrixTest, Inverse) {
    // The second case mirrors x, which makes the determinant negative. The perspective matrix has
    // a last row other than 0, 0, 0, 1, so an inverse meant only for position, rotation and scale
    // would fail on it.
    const Matrix4x4 cases[] = {
        Matrix4x4::TRS(Vector3(4, -1, 2), Quaternion::Euler(30, 60, 10), Vector3(2, 3, 0.5f)),
        Matrix4x4::TRS(Vector3(-100, 5, 0.25f), Quaternion::Euler(-80, 200, 45), Vector3(-1, 1, 1)),
        Matrix4x4::Perspective(60, 1.5f, 0.3f, 1000),
    };
    for (const Matrix4x4& m : cases) EXPECT_TRUE(NearMatrix(m * m.inverse(), Matrix4x4::identity()));
    // A scale of 0 on one axis cannot be undone; the inverse is then the zero matrix exactly.
    EXPECT_TRUE(NearMatrix(Matrix4x4::Scale(Vector3(1, 0, 1)).inverse(), Matrix4x4::zero(), 0));
}

TEST(MatrixTest, Projections) {
    Matrix4x4 p = Matrix4x4::Perspective(90, 2.0f, 1.0f, 100.0f);
    // The projection looks down -z and maps depth to -1..1: the near plane at z = -1 gives -1 and
    // the far plane at -100 gives 1.
    EXPECT_NEAR(p.MultiplyPoint(Vector3(0, 0, -1)).z, -1.0f, 1e-5f);
    EXPECT_NEAR(p.MultiplyPoint(Vector3(0, 0, -100)).z, 1.0f, 1e-4f);
    // 90 degrees vertical: the top edge at distance d is at y = d; aspect 2 widens x.
    EXPECT_TRUE(Near(p.MultiplyPoint(Vector3(2, 1, -1)), Vector3(1, 1, -1), 1e-5f));

    Matrix4x4 o = Matrix4x4::Ortho(0, 800, 0, 600, -1, 1);
    // The bottom left corner maps to (-1, -1) and the top right to (1, 1). A z of 0 is midway
    // between the planes and stays 0.
    EXPECT_TRUE(Near(o.MultiplyPoint(Vector3(0, 0, 0)), Vector3(-1, -1, 0)));
    EXPECT_TRUE(Near(o.MultiplyPoint(Vector3(800, 600, 0)), Vector3(1, 1, 0)));

    Vector3 eye(1, 2, 3), target(1, 2, 10);
    Matrix4x4 look = Matrix4x4::LookAt(eye, target, Vector3::up());
    // The matrix places an object at the eye, so its own origin maps to the eye. A view matrix
    // would map the other way.
    EXPECT_TRUE(Near(look.MultiplyPoint3x4(Vector3::zero()), eye));
    // The object's +z points at the target, unlike the projection above, which looks down -z.
    EXPECT_TRUE(Near(look.MultiplyVector(Vector3::forward()), Vector3::forward()));
    Matrix4x4 sideways = Matrix4x4::LookAt(Vector3::zero(), Vector3(5, 0, 0), Vector3::up());
    EXPECT_TRUE(Near(sideways.MultiplyVector(Vector3::forward()), Vector3::right()));
}

// ---------------------------------------------------------------- rect and colour

TEST(RectTest, ContainsIsHalfOpenAndOverlapsNeedsArea) {
    Rect r(10, 20, 30, 40);
    // The arguments are a corner and a size, so the far edges are 10 + 30 and 20 + 40. MinMaxRect
    // takes the edges themselves.
    EXPECT_EQ(r.xMax(), 40.0f);
    EXPECT_EQ(r.yMax(), 60.0f);
    EXPECT_EQ(r.center(), Vector2(25, 40));
    EXPECT_EQ(Rect::MinMaxRect(10, 20, 40, 60), r);
    struct Case { Vector2 p; bool inside; };
    // The low edges belong to the rectangle and the high ones do not, so a point on the border of
    // two neighbours falls in just one of them.
    const Case cases[] = {{{10, 20}, true}, {{39.9f, 59.9f}, true}, {{40, 30}, false}, {{20, 60}, false},
                          {{9.9f, 30}, false}, {{25, 40}, true}};
    for (const Case& c : cases) EXPECT_EQ(r.Contains(c.p), c.inside) << c.p.x << ", " << c.p.y;
    EXPECT_TRUE(r.Overlaps(Rect(35, 55, 10, 10)));
    EXPECT_FALSE(r.Overlaps(Rect(40, 20, 10, 10)));  // edges touch only
    EXPECT_FALSE(r.Overlaps(Rect(0, 0, 5, 5)));
}

TEST(ColorTest, ByteConversionAndHsv) {
    struct Case { float in; uint8_t out; };
    // Values are held to 0..1, scaled by 255 and rounded: 0.5 gives 127.5 and so 128, and 0.2
    // gives 51. Cutting off the fraction would give 127 for the former.
    const Case cases[] = {{0.0f, 0}, {1.0f, 255}, {1.2f, 255}, {-0.1f, 0}, {0.5f, 128}, {0.2f, 51}, {1.0f / 255, 1}};
    for (const Case& c : cases) EXPECT_EQ(Color32(Color(c.in, 0, 0, 1)).r, c.out) << c.in;
    // This yellow is not pure red plus green: its green is 235 and it has a trace of blue.
    EXPECT_EQ(Color32(Color::yellow()), Color32(255, 235, 4, 255));
    Color back = Color32(10, 20, 30, 255);
    EXPECT_NEAR(back.g, 20.0f / 255.0f, 1e-7f);

    // Alpha is multiplied like the other channels.
    EXPECT_EQ(Color::red() * Color(0.5f, 0.5f, 0.5f, 0.5f), Color(0.5f, 0, 0, 0.5f));
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 1.5f), Color::white());
    EXPECT_EQ(Color::clear().a, 0.0f);

    struct HsvCase { Color rgb; float h, s, v; };
    // Hue is a fraction of a full turn, so green is 1/3. For (0.2, 0.4, 0.3) the range is 0.2:
    // saturation is 0.2 / 0.4 = 0.5 and hue is (2 + 0.1 / 0.2) / 6 = 5/12. Gray has no hue and
    // reports 0.
    const HsvCase hsv[] = {
        {Color::red(), 0, 1, 1}, {Color::green(), 1.0f / 3, 1, 1}, {Color::blue(), 2.0f / 3, 1, 1},
        {Color::magenta(), 5.0f / 6, 1, 1}, {Color::gray(), 0, 0, 0.5f}, {Color(0.2f, 0.4f, 0.3f), 5.0f / 12, 0.5f, 0.4f},
    };
    for (const HsvCase& c : hsv) {
        float h, s, v;
        Color::RGBToHSV(c.rgb, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-5f);
        EXPECT_NEAR(s, c.s, 1e-5f);
        EXPECT_NEAR(v, c.v, 1e-5f);
        EXPECT_EQ(Color::HSVToRGB(h, s, v), c.rgb);
    }
    // A hue of 1 is a full turn and meets red again.
    EXPECT_EQ(Color::HSVToRGB(1.0f, 1, 1), Color::red());
    // With the last argument false, a value of 2 is held to 1.
    EXPECT_EQ(Color::HSVToRGB(0, 0, 2.0f, false), Color::white());
}
