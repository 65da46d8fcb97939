/*
 * Checks Super, a number kept as a float Base times ten to the int32 power Tens, from construction
 * through comparison and arithmetic to rounding and text. Most expected values are built with the
 * normalising constructor and compared with the type's own operators, so the constructor and
 * equality tests carry the later ones. The edges that recur are zero with a leftover exponent,
 * exponents close to InfiniteTens, and values whose fields were set without normalising.
 */
#include "framework/Super.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace std::string_literals;

namespace {

// Sets the fields one by one, past the normalising constructor, so a test can hold a value such as
// 50 x 10^0 exactly as written.
Super Fields(float base, int32_t tens) {
    Super s;
    s.Base = base;
    s.Tens = tens;
    return s;
}

TEST(Super, NormalisingConstructor) {
    struct Case {
        float base;
        int32_t tens;
        float wantBase;
        int32_t wantTens;
    };
    // 12345 moves four places to 1.2345 with Tens 4. A Base below 1 is raised only while Tens is 0
    // or more, so 0.05 takes a single step to 0.5 with Tens -1 and stops there. Sign does not
    // matter to the scaling, and zero keeps the Tens it was given.
    const Case cases[] = {
        {12345.0f, 0, 1.2345f, 4},
        {0.5f, 0, 5.0f, -1},
        {0.05f, 0, 0.5f, -1},
        {0.0f, 7, 0.0f, 7},
        {-250.0f, 0, -2.5f, 2},
        {3.0f, -4, 3.0f, -4},       // below 1 only while Tens is 0 or more
        {0.2f, -3, 0.2f, -3},
    };
    for (const Case& c : cases) {
        Super s(c.base, c.tens);
        // Compared with a tolerance because scaling by ten rounds in a float; Tens is an integer
        // and has to match exactly.
        EXPECT_NEAR(s.Base, c.wantBase, 1e-5f) << c.base << "e" << c.tens;
        EXPECT_EQ(s.Tens, c.wantTens) << c.base << "e" << c.tens;
    }
    EXPECT_TRUE(Super(std::numeric_limits<float>::infinity()).IsInfinite());
    EXPECT_EQ(Super(std::numeric_limits<float>::infinity()).Base, 1.0f);
    EXPECT_TRUE(Super(9.0f, Super::InfiniteTens).IsInfinite());
    // Normalising 50 to 5 adds one to Tens, which here lands exactly on InfiniteTens.
    EXPECT_TRUE(Super(50.0f, Super::InfiniteTens - 1).IsInfinite()) << "the exponent must not wrap";
    // NaN is turned into zero, so it never reaches the comparisons, where it would equal nothing.
    EXPECT_EQ(Super(std::numeric_limits<float>::quiet_NaN()), Super(0.0f));
}

TEST(Super, ZeroEqualsZeroWhateverItsTens) {
    EXPECT_EQ(Super(0.0f, 7), Super(0.0f, 0));
    EXPECT_EQ(Super(0.0f, -3), 0.0f);
    EXPECT_FALSE(Super(0.0f, 7) < Super(0.0f, 0));
    EXPECT_FALSE(Super(0.0f, 0) < Super(0.0f, 7));
    EXPECT_TRUE(Super(0.0f, 9) < Super(1.0f, 0));
    EXPECT_TRUE(Super(-1.0f, 0) < Super(0.0f, 9));
}

TEST(Super, ComparisonsOrderByValueAfterNormalising) {
    struct Case {
        Super a, b;
        bool less;
        bool equal;
    };
    // For negative values a larger exponent means a smaller number: -1 x 10^3 is less than -9 x
    // 10^2. Below one, the same value can have two forms, as 5 x 10^-2 and 0.5 x 10^-1 do, so
    // comparing the fields alone is not enough.
    const Case cases[] = {
        {Super(1.0f, 0), Super(2.0f, 0), true, false},
        {Super(9.0f, 2), Super(1.0f, 3), true, false},
        {Super(-5.0f, 3), Super(1.0f, 0), true, false},
        {Super(-1.0f, 3), Super(-9.0f, 2), true, false},
        {Super(-9.0f, 2), Super(-1.0f, 3), false, false},
        {Super(2.0f, 5), Super(2.0f, 5), false, true},
        {Fields(50.0f, 0), Super(4.0f, 1), false, false},   // held as 50 x 10^0: worth 50
        {Fields(40.0f, 0), Super(4.0f, 1), false, true},
        {Super(5.0f, -2), Super(0.5f, -1), false, true},     // both 0.05
        {Super(5.0f, -2), Super(0.1f, -1), false, false},    // 0.05 > 0.01
        {Super(1e9f), Super::Infinite(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Super::Raw(c.a) + " vs " + Super::Raw(c.b));
        // Two flags settle all six operators; when both are false, a is the greater.
        EXPECT_EQ(c.a < c.b, c.less);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        EXPECT_EQ(c.a > c.b, !c.less && !c.equal);
        EXPECT_EQ(c.a <= c.b, c.less || c.equal);
        EXPECT_EQ(c.a >= c.b, !c.less);
    }
    EXPECT_TRUE(Super(3.0f) < 4.0f);
    EXPECT_TRUE(4.0f > Super(3.0f));
}

TEST(Super, Arithmetic) {
    // 150 is ten powers of ten below 10^12, beyond the roughly seven digits a float holds, so the
    // larger operand comes back unchanged. With the operands of the subtraction swapped, the sign
    // must still turn.
    EXPECT_EQ(Super(1.5f, 2) + Super(1.0f, 12), Super(1.0f, 12)) << "exponents 10 apart";
    EXPECT_EQ(Super(1.0f, 12) - Super(1.5f, 2), Super(1.0f, 12));
    EXPECT_EQ(Super(1.5f, 2) - Super(1.0f, 12), Super(-1.0f, 12));
    EXPECT_EQ(Super(150.0f) + 250.0f, Super(400.0f));
    EXPECT_EQ(1000.0f - Super(1.0f, 3), Super(0.0f));
    EXPECT_EQ(Super(0.0f, 20) + Super(5.0f), Super(5.0f)) << "a zero adds nothing";
    EXPECT_EQ(Super(2.0f, 3) * Super(3.0f, 4), Super(6.0f, 7));
    EXPECT_EQ(Super(6.0f, 7) / 3.0f, Super(2.0f, 7));
    EXPECT_EQ(-Super(2.0f, 3), Super(-2.0f, 3));
    EXPECT_TRUE((Super(1.0f) / Super(0.0f)).IsInfinite());
    // The exponents add up to 4,000,000,000, past the int32 limit of 2,147,483,647, so the product
    // has to become infinite instead of wrapping to a negative exponent.
    EXPECT_TRUE((Super(5.0f, 2000000000) * Super(5.0f, 2000000000)).IsInfinite());
    EXPECT_TRUE((Super::Infinite() + 5.0f).IsInfinite());
    EXPECT_EQ(Super::Abs(Super(-3.0f, 4)), Super(3.0f, 4));
    EXPECT_EQ(Super::Lerp(Super(10.0f), Super(20.0f), 0.5f), Super(15.0f));
    EXPECT_EQ(Super::Clamp(Super(5.0f), 10.0f, 20.0f), Super(10.0f));
    EXPECT_EQ(Super::Clamp(Super(15.0f), 10.0f, 20.0f), Super(15.0f));
    EXPECT_EQ(Super::Clamp(Super(25.0f), 10.0f, 20.0f), Super(20.0f));
}

TEST(Super, PowRoundingAndConversion) {
    EXPECT_EQ(Super::Pow(10.0f, 4), Super(1.0f, 4));
    EXPECT_EQ(Super::Pow(7.0f, 0), Super(1.0f));
    // 2^10 is 1024, or 1.024 x 10^3, and the mantissa is cut to 1.02.
    EXPECT_EQ(Super::Pow(2.0f, 10), Super(1.02f, 3)) << "two decimals of the mantissa";
    EXPECT_EQ(Super::Pow(-10.0f, 3), Super(-1.0f, 3));
    EXPECT_EQ(Super::Pow(1000.0f, 3), Super(1.0f, 9));
    Super big = Super::Pow(1e30f, 100000);  // far past any float, still finite
    EXPECT_FALSE(big.IsInfinite());
    // The exact exponent would be 30 x 100000 = 3,000,000; the bound leaves room for rounding
    // gathered over the multiplications.
    EXPECT_GT(big.Tens, 2999000);

    EXPECT_EQ(Super::ToFloat(Super(2.5f, 3)), 2500.0f);
    // Conversion to float is capped at 1e9, although a float could hold 2.5 x 10^30.
    EXPECT_EQ(Super::ToFloat(Super(2.5f, 30)), 1e9f);
    // Halves go to the even neighbour, and it is the whole value that is rounded, not Base: 2.5
    // becomes 2, and 1.25 x 10^1 is 12.5, which becomes 12 and so Base 1.2.
    EXPECT_EQ(Super::Round(Fields(2.5f, 0)).Base, 2.0f);
    EXPECT_EQ(Super::Round(Fields(1.25f, 1)).Base, 1.2f);
    EXPECT_EQ(Super::Floor(Fields(1.29f, 1)).Base, 1.2f);
    EXPECT_EQ(Super::Round(Fields(1.2345f, 4)).Base, 1.2345f) << "large exponents stay";
    EXPECT_EQ(Super::Round(Fields(3.0f, -60)).Base, 0.0f);
    // Rounds to the whole number shown before the suffix: 12.345M becomes 12M, hence Base 1.2,
    // while 1.2345M becomes 1M, hence Base 1.
    EXPECT_NEAR(Super::Even(Fields(1.2345f, 7)).Base, 1.2f, 1e-6f);  // shown as 12M
    EXPECT_NEAR(Super::Even(Fields(1.2345f, 6)).Base, 1.0f, 1e-6f);  // shown as 1M
}

TEST(Super, TextsCarrySuffixesAndAlwaysFinish) {
    struct Case {
        Super value;
        std::string toString, superString;
    };
    // The exponent left over after taking out groups of three moves the decimal point: 4.56 x
    // 10^10 is 45.6 x 10^9, so "45.60B". Below a thousand both texts are whole numbers without a
    // suffix. With a suffix, ToString keeps two decimals and SuperString rounds to a whole number.
    const Case cases[] = {
        {Super(250.0f), "250", "250"},
        {Super(2.5f), "2", "2"},
        {Super(1.5f, 6), "1.50M", "2M"},
        {Super(2.4f, 6), "2.40M", "2M"},
        {Super(1.0f, 3), "1.00K", "1K"},
        {Super(4.56f, 10), "45.60B", "46B"},
        {Super(1.0f, 135), "1.00`", "1`"},
        {Super(1.0f, 168), "1.00EE", "1EE"},
        {Super(1.0f, 171), "1.00KK", "1KK"},
        {Super(-3.0f, 9), "-3.00B", "-3B"},
        {Super::Infinite(), "Infinity", "Infinity"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.ToString(), c.toString) << Super::Raw(c.value);
        EXPECT_EQ(Super::SuperString(c.value), c.superString) << Super::Raw(c.value);
    }
    // The largest finite exponent: the suffix stops doubling.
    std::string huge = Super(1.0f, Super::InfiniteTens - 1).ToString();
    // Four characters allow for a number such as 1.00, the rest for a suffix doubled at most
    // MaxSuffixDoublings times, so the text stays bounded however large the exponent.
    EXPECT_LE(huge.size(), 4u + (1u << Super::MaxSuffixDoublings) * 1u);
    EXPECT_EQ(Super::Raw(Super(2.5f, -1)), "2.5,-1");
}

}  // namespace
