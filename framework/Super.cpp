/*
 * Arithmetic, ordering, rounding and short texts for numbers held as a float mantissa and a power
 * of ten. Finite products and quotients end in Make, which brings the mantissa into range and
 * turns an exponent past either limit into the infinite value or zero. Sums and comparisons first
 * pass both operands through Normalised, because the public fields can hold one amount in several
 * forms. Infinity is marked by its exponent, with the sign left in the mantissa.
 */
#include "framework/Super.h"

#include <cmath>

#include "engine/core/Math.h"
#include "engine/core/Text.h"

using namespace engine;

// Values under a thousand print without a suffix, so entry 0 first shows up doubled, as "EE", at
// 10^168; the single "E" at entry 35 stands for 10^105.
const char* const Super::Suffixes[Super::SuffixCount] = {
    "E", "K", "M", "B", "T", "q", "Q", "s", "S", "o", "N", "d", "U", "D", "x", "y", "z", "*", "&",
    "^", "#", "@", "!", "w", "e", "r", "i", "p", "a", "f", "g", "h", "c", "v", "W", "E", "R", "P",
    "A", "F", "G", "H", "C", "V", "~", "`", ";", "k", "m", "b", "t", "n", "u", "X", "Y", "Z",
};

namespace {

constexpr int64_t kMaxTens = Super::InfiniteTens;
constexpr int64_t kMinTens = std::numeric_limits<int32_t>::min();

// Powers of ten that addition divides by (exponents at most 8 apart).
constexpr float kPow10[9] = {1.0f, 10.0f, 100.0f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f};

float SignOf(float f) { return f < 0 ? -1.0f : 1.0f; }

// Both directions, whatever the sign of the exponent: the form comparisons and sums work on.
struct Full {
    float b = 0;
    int64_t t = 0;
    bool zero() const { return b == 0; }
    bool infinite() const { return t >= kMaxTens; }
};

// Unlike Make, this also scales up below exponent 0: 0.5 with Tens -1 becomes 5 with -2. Mantissa
// and exponent can then be compared separately.
Full Normalised(const Super& s) {
    if (std::isnan(s.Base) || s.Base == 0) return {0, 0};
    if (std::isinf(s.Base) || s.Tens == Super::InfiniteTens) return {SignOf(s.Base), kMaxTens};
    float b = s.Base;
    int64_t t = s.Tens;
    // A few dozen steps at most for any finite float; the bound only guards against a
    // rounding that never settles.
    for (int i = 0; i < 400; ++i) {
        if (std::fabs(b) >= 10) {
            b *= 0.1f;
            ++t;
        } else if (std::fabs(b) < 1) {
            b *= 10;
            --t;
        } else {
            break;
        }
    }
    if (t >= kMaxTens) return {SignOf(b), kMaxTens};
    if (t < kMinTens) return {0, 0};
    return {b, t};
}

}  // namespace

Super Super::Make(float base, int64_t tens) {
    if (std::isnan(base)) return Exact(0, 0);
    if (base == 0) return Exact(0, tens >= kMinTens && tens <= kMaxTens ? static_cast<int32_t>(tens) : 0);
    if (std::isinf(base)) return Exact(SignOf(base), InfiniteTens);
    if (tens >= kMaxTens) return Exact(SignOf(base), InfiniteTens);
    // Not-a-number, zero and infinity have returned by now; an infinite base would keep this loop
    // running for ever.
    while (std::fabs(base) >= 10) {
        base *= 0.1f;
        ++tens;
    }
    // 0.05 with tens 0 stops at 0.5 with -1, while 0.05 with tens 2 reaches 5 with 0.
    while (tens >= 0 && std::fabs(base) < 1) {
        if (base == 0) break;
        base *= 10;
        --tens;
    }
    if (tens >= kMaxTens) return Exact(SignOf(base), InfiniteTens);
    if (tens < kMinTens) return Exact(0, 0);
    return Exact(base, static_cast<int32_t>(tens));
}

Super::Super(float base, int32_t tens) { *this = Make(base, tens); }

Super::Super(float value) {
    if (std::isinf(value) && value > 0) {
        *this = Infinite();
    } else {
        *this = Make(value, 0);
    }
}

Super operator+(const Super& a, const Super& b) {
    Full x = Normalised(a), y = Normalised(b);
    // A zero adds nothing, whatever exponent it carries.
    if (x.zero()) return Super::Make(b.Base, b.Tens);
    if (y.zero()) return Super::Make(a.Base, a.Tens);
    if (x.infinite() || y.infinite()) {
        if (x.infinite() && y.infinite() && x.b != y.b) return Super::Exact(0, 0);
        return x.infinite() ? Super::Exact(x.b, Super::InfiniteTens) : Super::Exact(y.b, Super::InfiniteTens);
    }
    int64_t T = x.t > y.t ? x.t : y.t;
    int64_t gap = x.t > y.t ? x.t - y.t : y.t - x.t;
    // Past eight places the smaller operand is below the precision of a float mantissa, and kPow10
    // has no entry for the gap.
    if (gap > 8) return Super::Make(x.t > y.t ? x.b : y.b, T);
    // 1500 + 250 is {1.5, 3} and {2.5, 2}: T is 3, and 1.5 / 1 + 2.5 / 10 gives 1.75 with exponent
    // 3.
    float base = x.b / kPow10[T - x.t] + y.b / kPow10[T - y.t];
    return Super::Make(base, T);
}

Super operator-(const Super& a, const Super& b) { return a + Super::Exact(-b.Base, b.Tens); }

Super operator*(const Super& a, const Super& b) {
    if (a.IsInfinite() || b.IsInfinite()) {
        if (a.Base == 0 || b.Base == 0) return Super::Exact(0, 0);
        return Super::Exact(SignOf(a.Base) * SignOf(b.Base), Super::InfiniteTens);
    }
    return Super::Make(a.Base * b.Base, static_cast<int64_t>(a.Tens) + b.Tens);
}

Super operator/(const Super& a, const Super& b) {
    if (a.IsInfinite()) {
        if (b.IsInfinite()) return Super::Exact(0, 0);
        float sign = SignOf(a.Base) * (b.Base == 0 ? 1.0f : SignOf(b.Base));
        return Super::Exact(sign, Super::InfiniteTens);
    }
    if (b.IsInfinite()) return Super::Exact(0, 0);
    // A zero divisor is left to the float division: 3 / 0 reaches Make as infinity, and 0 / 0 as
    // not-a-number, which becomes zero.
    return Super::Make(a.Base / b.Base, static_cast<int64_t>(a.Tens) - b.Tens);
}

bool operator==(const Super& a, const Super& b) {
    Full x = Normalised(a), y = Normalised(b);
    return x.b == y.b && x.t == y.t;
}

bool operator<(const Super& a, const Super& b) {
    Full x = Normalised(a), y = Normalised(b);
    if (x.b == y.b && x.t == y.t) return false;
    if ((x.b < 0 && y.b >= 0) || (x.b <= 0 && y.b > 0)) return true;
    if ((x.b > 0 && y.b <= 0) || (x.b >= 0 && y.b < 0)) return false;
    if (x.t == y.t) return x.b < y.b;
    // Among negative numbers the larger exponent is the smaller value: -2000 is below -30.
    if (x.b < 0) return x.t > y.t;
    return x.t < y.t;
}

// Multiplies B times and moves thousands into the exponent on the way: Pow(10, 5) reaches 10000,
// becomes 10 with tens 3, and ends as 100 with 3, which Make turns into 1 with 5.
Super Super::Pow(float A, int B) {
    if (B <= 0) return Super(1.0f);
    float a = 1;
    int64_t tens = 0;
    for (int i = 0; i < B; ++i) {
        a *= A;
        // Magnitude, so that a negative base is kept in range as well.
        while (std::fabs(a) > 1000) {
            tens += 3;
            a *= 0.001f;
        }
        if (!std::isfinite(a) || tens >= kMaxTens) return Make(std::isnan(a) ? a : SignOf(a) * Mathf::Infinity, 0);
        if (a == 0) break;
    }
    a = Mathf::Round(a * 100) * 0.01f;
    return Make(a, tens);
}

Super Super::Clamp(const Super& A, const Super& B, const Super& C) {
    if (A < B) return B;
    if (A == C || A < C) return A;
    return C;
}

float Super::ToFloat(const Super& A) {
    if (A < Super(1e9f)) return static_cast<float>(std::pow(10.0, A.Tens) * A.Base);
    return 1e9f;
}

namespace {

Super RoundWith(const Super& A, float (*round)(float)) {
    if (A.Tens > 2) return A;
    float p = std::pow(10.0f, static_cast<float>(A.Tens));
    Super out = A;
    // An exponent so small that its power underflows leaves nothing of a whole unit.
    out.Base = p == 0 ? 0.0f : round(p * A.Base) / p;
    return out;
}

float FloorOf(float f) { return std::floor(f); }

}  // namespace

Super Super::Round(const Super& A) { return RoundWith(A, &Mathf::Round); }
Super Super::Floor(const Super& A) { return RoundWith(A, &FloorOf); }

// Tens % 3 tells how many digits after the first stand before the suffix: 1.234 with Tens 4 is
// 12.34K, rounds to 12 and is stored as 1.2.
Super Super::Even(const Super& A) {
    float p = std::pow(10.0f, static_cast<float>(A.Tens % 3));
    Super out = A;
    out.Base = Mathf::Round(p * A.Base) / p;
    return out;
}

std::string Super::Format(bool twoDecimals) const {
    if (IsInfinite()) return Base < 0 ? "-Infinity" : "Infinity";
    if (Tens < 3) {
        float v = Mathf::Round(std::pow(10.0f, static_cast<float>(Tens)) * Base);
        return twoDecimals ? text::FormatGeneral(v) : text::FormatFixed(v, 0);
    }
    int g = Tens / 3;
    int doublings = g / SuffixCount;
    if (doublings > MaxSuffixDoublings) doublings = MaxSuffixDoublings;
    std::string suffix = Suffixes[g % SuffixCount];
    // Each pass doubles the whole suffix, so a g of 112 gives two doublings and "EEEE"; the cap of
    // four stops at 16 copies.
    for (int i = 0; i < doublings; ++i) suffix += suffix;
    float m = Base * std::pow(10.0f, static_cast<float>(Tens % 3));
    m = Mathf::Round(m * 100) / 100;
    return text::FormatFixed(m, twoDecimals ? 2 : 0) + suffix;
}

std::string Super::SuperString(const Super& A) { return A.Format(false); }
std::string Super::ToString() const { return Format(true); }

std::string Super::Raw(const Super& c1) {
    return text::FormatGeneral(c1.Base) + "," + text::FormatInt(c1.Tens);
}
