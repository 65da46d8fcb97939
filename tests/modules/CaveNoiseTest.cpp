#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "engine/core/Log.h"
#include "modules/Test.h"

using engine::Vector3;

namespace {

// One corner at kernel 0.6 - 0.05^2 with a gradient of +-0.05: 8 x 0.5975^4 x 0.05.
constexpr float K = 0.0509814f;

std::array<int32_t, 8> TableWith(int index, int32_t value) {
    std::array<int32_t, 8> t{};
    t[static_cast<size_t>(index)] = value;
    return t;
}

}  // namespace

TEST(CaveNoise, OriginIsZero) {
    ::Test gen;
    gen.SetTable({});
    EXPECT_NEAR(gen.noise(0, 0, 0), 0.0f, 1e-6);
}

// The hash bits choose the gradient's axis and sign: one corner reaches the point, its hash is
// T[3] for (3.05, 0, 0) and 8 x T[0] for (0.05, 0, 0).
TEST(CaveNoise, GradientSignFromHashBits) {
    ::Test gen;
    struct Case {
        int32_t h;
        float expected;
    };
    const Case byT3[] = {{0, -K}, {1, -K}, {3, -K}, {14, -K}, {6, K}, {9, K}, {19, K}, {32, K}, {73, K}, {2, 0}, {7, 0}};
    for (const Case& c : byT3) {
        gen.SetTable(TableWith(3, c.h));
        const float n = gen.noise(3.05f, 0, 0);
        EXPECT_NEAR(n, c.expected, 1e-6) << "T[3] = " << c.h;
        if (c.expected == 0) {
            EXPECT_EQ(n, 0.0f) << "T[3] = " << c.h;
        }
    }
    // Eight lookups of T[0]: the sum wraps and only its low six bits count.
    const Case byT0[] = {{0, -K}, {1, -K}, {6, -K}, {7, -K}, {64, -K}, {2147483646, -K},
                         {2, K},  {3, K},  {4, K},  {5, K}};
    for (const Case& c : byT0) {
        gen.SetTable(TableWith(0, c.h));
        EXPECT_NEAR(gen.noise(0.05f, 0, 0), c.expected, 1e-6) << "T[0] = " << c.h;
    }
}

// Only the fourth corner reaches (0.5, 0.5, 0.45); it is found by the counters the three
// corners before it advanced, though those contributed nothing.
TEST(CaveNoise, CornersAdvanceTheirCountersEvenWhenCut) {
    ::Test gen;
    gen.SetTable({});
    EXPECT_NEAR(gen.noise(0.5f, 0.5f, 0.45f), K, 1e-6);
    gen.SetTable(TableWith(7, 8));
    EXPECT_NEAR(gen.noise(0.5f, 0.5f, 0.45f), -K, 1e-6);
}

TEST(CaveNoise, OnlyTheLowSixBitsOfTheTableMatter) {
    ::Test a, b;
    const std::array<int32_t, 8> low = {5, 17, 42, 63, 0, 33, 9, 28};
    std::array<int32_t, 8> high = low;
    for (size_t n = 0; n < 8; ++n) high[n] += static_cast<int32_t>((n * 7919 + 1) << 6) & 0x7fffffc0;
    a.SetTable(low);
    b.SetTable(high);
    int nonZero = 0;
    for (float x = -3.1f; x < 3.1f; x += 0.37f)
        for (float y = -2.3f; y < 2.3f; y += 0.41f)
            for (float z = -1.7f; z < 1.7f; z += 0.29f) {
                const float n = a.noise(x, y, z);
                ASSERT_EQ(n, b.noise(x, y, z)) << x << " " << y << " " << z;
                if (n != 0) ++nonZero;
            }
    EXPECT_GT(nonZero, 100);
}

TEST(CaveNoise, OutsideInputGivesZero) {
    ::Test gen;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3 points[] = {{nan, 0, 0}, {0, inf, 0}, {0, 0, -inf}, {3e9f, 0, 0}, {0, -3e9f, 0}, {1.6e9f, 0, 0},
                              {3e38f, 3e38f, 0}};
    for (const Vector3& p : points) EXPECT_EQ(gen.noise(p.x, p.y, p.z), 0.0f) << p.x << " " << p.y << " " << p.z;
    EXPECT_EQ(gen.getDensity({nan, 0, 0}), 0);
}

TEST(CaveNoise, EachComponentDrawsItsOwnTable) {
    ::Test a, b;
    EXPECT_NE(a.GetSeed(), b.GetSeed());
    for (int32_t t : a.T) EXPECT_GE(t, 0);
    EXPECT_EQ(a.A[0] + a.A[1] + a.A[2], 0);
}

TEST(CaveNoise, FloorAndDensity) {
    const std::pair<float, int32_t> floors[] = {{2.7f, 2}, {-0.3f, -1}, {-1.0f, -1}, {0.0f, 0}, {-2.5f, -3}, {5.0f, 5}};
    for (auto [n, f] : floors) EXPECT_EQ(::Test::fastfloor(n), f) << n;

    ::Test gen;
    EXPECT_EQ(gen.getDensity({0, 0, 0}), 0);
    // coherentNoise is half the noise: a noise of 1 is 127.5, which rounds to the even 128.
    const std::pair<float, int32_t> densities[] = {{-0.3f, 0}, {0.0f, 0}, {0.5f, 128}, {1.0f, 255}, {1.5f, 255}, {0.2f, 51}};
    for (auto [c, d] : densities) EXPECT_EQ(::Test::DensityOf(c), d) << c;
    gen.SetTable({});
    EXPECT_FLOAT_EQ(gen.coherentNoise(0.5f * 25, 0.5f * 25, 0.45f * 25), gen.noise(0.5f, 0.5f, 0.45f) * 0.5f);
}

TEST(CaveNoise, SeedText) {
    ::Test gen;
    gen.SetTable({1, 22, 333, 4, 5, 6, 7, 8});
    EXPECT_EQ(gen.GetSeed(), "1 22 333 4 5 6 7 8");
    EXPECT_EQ(gen.GetSeed().size(), 18u);
}

TEST(CaveNoise, NeighbourTestReadsTheStoreOnceAndRefusesBadDirections) {
    // Before any generation the store holds nothing.
    ::Test::TargetDictionary = CaveCells();
    ::Test::Pos = Vector3(0, 0, 0);
    ::Test::BlockAtDir.fill(-1);
    EXPECT_FALSE(::Test::CheckKey(::Test::This));

    ::Test::TargetDictionary.Reset(-1, 3, 3, 3, 1, 3);
    ::Test::TargetDictionary.At(1, 1, 1, 0) = 2;  // solid right of (0, 1, 1)
    ::Test::TargetDictionary.At(0, 2, 1, 0) = 0;  // empty above
    ::Test::Pos = Vector3(0, 1, 1);
    ::Test::BlockAtDir.fill(-1);
    EXPECT_TRUE(::Test::CheckKey(::Test::Right));
    EXPECT_FALSE(::Test::CheckKey(::Test::Top));   // an entry of 0
    EXPECT_FALSE(::Test::CheckKey(::Test::Front)); // (0, 1, 0): empty
    ::Test::Pos = Vector3(1, 1, 1);
    ::Test::BlockAtDir.fill(-1);
    EXPECT_FALSE(::Test::CheckKey(::Test::Right)); // (2, 1, 1): no entry
    EXPECT_TRUE(::Test::CheckKey(::Test::This));

    // An answer stays until the cache is reset, even when the store changes.
    ::Test::TargetDictionary.At(1, 1, 1, 0) = 0;
    EXPECT_TRUE(::Test::CheckKey(::Test::This));
    ::Test::BlockAtDir.fill(-1);
    EXPECT_FALSE(::Test::CheckKey(::Test::This));

    engine::LogCapture log;
    EXPECT_FALSE(::Test::CheckKey(27));
    EXPECT_FALSE(::Test::CheckKey(-1));
    EXPECT_EQ(log.Count(engine::LogType::Error), 2);
}

TEST(CaveNoise, DirectionOffsets) {
    EXPECT_EQ(::Test::dir[::Test::Left], Vector3(-1, 0, 0));
    EXPECT_EQ(::Test::dir[::Test::Front], Vector3(0, 0, -1));
    EXPECT_EQ(::Test::dir[::Test::BackBotRight], Vector3(1, -1, 1));
    EXPECT_EQ(::Test::dir[::Test::FrontBot], Vector3(0, -1, -1));
    EXPECT_EQ(::Test::dir[::Test::This], Vector3(0, 0, 0));
    // 27 distinct offsets: every neighbour once.
    for (int a = 0; a < ::Test::kDirections; ++a)
        for (int b = a + 1; b < ::Test::kDirections; ++b) EXPECT_NE(::Test::dir[static_cast<size_t>(a)], ::Test::dir[static_cast<size_t>(b)]);
}
