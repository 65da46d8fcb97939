/*
 * Checks the random generator in both its forms, the global Random and the separate RandomStream.
 * Exact outputs are pinned first, then saving and restoring state, the bounds of int and float
 * ranges, and the lengths of random vectors and rotations. Every draw moves the state on, so the
 * order of calls matters and tests seed or set the state right before the values they compare.
 */
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

#include "engine/core/Log.h"

using namespace engine;

namespace {

// Puts the global generator back the way the test found it.
class RandomTest : public testing::Test {
protected:
    void SetUp() override { saved_ = Random::state(); }
    void TearDown() override { Random::SetState(saved_); }

private:
    Random::State saved_;
};

}  // namespace

TEST_F(RandomTest, SeedGivesFixedSequence) {
    // Pinned outputs of xorshift128 seeded through the 1812433253 recurrence: saved games and
    // replays depend on these never changing.
    struct Case { int seed; Random::State state; uint32_t first[4]; };
    // Each state word is the previous one times 1812433253 plus 1, modulo 2^32: seed 0 gives 0, 1,
    // 0x6c078966 and so on. A negative seed is taken as unsigned, so -7 starts at 0xfffffff9.
    const Case cases[] = {
        {0, {0x0, 0x1, 0x6c078966, 0x714acb3f}, {1900725526u, 1900725046u, 559298752u, 107093222u}},
        {12345, {0x3039, 0x7770877e, 0x3459e2b7, 0x28cb6134}, {692788716u, 3673367756u, 558115199u, 1391799970u}},
        {-7, {0xfffffff9, 0xbcb3e3e, 0x4730bc77, 0x865709f4}, {2253860592u, 3560950474u, 372115262u, 671659174u}},
    };
    for (const Case& c : cases) {
        RandomStream s(c.seed);
        EXPECT_EQ(s.state(), c.state) << c.seed;
        for (uint32_t expected : c.first) EXPECT_EQ(s.NextUInt(), expected) << c.seed;
    }

    Random::InitState(12345);
    // These follow from the outputs pinned for seed 12345, taken modulo 100: 692788716 gives 16
    // and 3673367756 gives 56.
    const int expected[] = {16, 56, 99, 70, 89, 41, 69, 90};
    for (int e : expected) EXPECT_EQ(Random::Range(0, 100), e);
}

TEST_F(RandomTest, SameSeedSameSequenceAndStateRestores) {
    // Mixes float, int and vector draws, so a change in how much state any of them uses shifts the
    // values after it.
    auto draw = [] {
        std::vector<float> v;
        for (int i = 0; i < 50; ++i) {
            v.push_back(Random::value());
            v.push_back(static_cast<float>(Random::Range(-1000, 1000)));
            v.push_back(Random::onUnitSphere().x);
        }
        return v;
    };
    Random::InitState(99);
    std::vector<float> a = draw();
    Random::InitState(99);
    EXPECT_EQ(draw(), a);
    Random::InitState(100);
    EXPECT_NE(draw(), a);

    Random::InitState(5);
    Random::value();
    Random::State mid = Random::state();
    float next = Random::value();
    Random::value();
    Random::SetState(mid);
    EXPECT_EQ(Random::value(), next);

    // A separate stream runs the same algorithm without touching the global one.
    Random::InitState(42);
    Random::State before = Random::state();
    RandomStream own(42);
    float first = own.value();
    EXPECT_EQ(Random::state(), before);
    EXPECT_EQ(Random::value(), first);
}

TEST_F(RandomTest, ZeroStateIsRejected) {
    LogCapture log;
    Random::SetState(Random::State{});
    EXPECT_TRUE(log.Contains(LogType::Warning, "Random"));
    // An all-zero xorshift state yields zero forever, so the state of seed 0 takes its place.
    EXPECT_EQ(Random::state(), RandomStream(0).state());
    EXPECT_NE(Random::Range(0, INT_MAX), Random::Range(0, INT_MAX));  // not stuck on zero
}

TEST_F(RandomTest, IntRangeExcludesMaxAndCoversTheRest) {
    Random::InitState(3);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = Random::Range(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 4);
        seen.insert(v);
    }
    // The span is 4 - (-3) = 7, so exactly -3 to 3 must turn up.
    EXPECT_EQ(seen.size(), 7u);

    EXPECT_EQ(Random::Range(5, 5), 5);
    // With an empty or reversed range the first argument comes back.
    EXPECT_EQ(Random::Range(5, 2), 5);
    EXPECT_EQ(Random::Range(7, 8), 7);
    for (int i = 0; i < 100; ++i) {
        int v = Random::Range(INT_MIN, INT_MAX);  // full span must not overflow
        ASSERT_LT(v, INT_MAX);
    }
}

TEST_F(RandomTest, FloatRangeIncludesBothEnds) {
    // Hand-made states whose next output has the low 23 bits all clear / all set.
    RandomStream s;
    // With x and w both 0 the next output is 0. The 1 in y only keeps the state from being all
    // zero. The state is set again before each check because a draw changes it.
    s.SetState({0, 1, 0, 0});
    EXPECT_EQ(s.value(), 0.0f);
    s.SetState({0, 1, 0, 0});
    EXPECT_EQ(s.Range(2.0f, 3.0f), 2.0f);
    // The output is w ^ (w >> 19): 0x7FFFF0 >> 19 is 0xF, which fills the low four bits and gives
    // 0x7FFFFF.
    s.SetState({0, 1, 0, 0x7FFFF0});
    EXPECT_EQ(s.value(), 1.0f);
    s.SetState({0, 1, 0, 0x7FFFF0});
    EXPECT_EQ(s.Range(2.0f, 3.0f), 3.0f);
    s.SetState({0, 1, 0, 0x7FFFF0});
    // The span 100000001 rounds to 100000000 as a float, so adding it to -1e8 would give 0 instead
    // of the upper end 1.
    EXPECT_EQ(s.Range(-1e8f, 1.0f), 1.0f);  // span rounding must not leave the range

    EXPECT_EQ(Random::Range(5.0f, 5.0f), 5.0f);
    Random::InitState(11);
    for (int i = 0; i < 2000; ++i) {
        float v = Random::Range(-2.5f, 4.0f);
        ASSERT_GE(v, -2.5f);
        ASSERT_LE(v, 4.0f);
        float r = Random::Range(4.0f, -2.5f);  // reversed bounds stay between them
        ASSERT_GE(r, -2.5f);
        ASSERT_LE(r, 4.0f);
    }
}

TEST_F(RandomTest, GeometricDraws) {
    Random::InitState(8);
    float maxInside = 0;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_NEAR(Random::onUnitSphere().magnitude(), 1.0f, 1e-5f);
        float inside = Random::insideUnitSphere().magnitude();
        ASSERT_LE(inside, 1.0f + 1e-6f);
        maxInside = Mathf::Max(maxInside, inside);
        ASSERT_LE(Random::insideUnitCircle().magnitude(), 1.0f + 1e-6f);
        Quaternion q = Random::rotation();
        // The dot product of a quaternion with itself is its squared length, which must be 1 for a
        // pure rotation.
        ASSERT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
    }
    // Catches points bunched near the centre. Spread evenly by volume, a point stays within 0.9
    // with a chance of 0.729, so 1000 in a row practically cannot.
    EXPECT_GT(maxInside, 0.9f);
}
