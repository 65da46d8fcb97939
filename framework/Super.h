#pragma once
// A big number: Base x 10^Tens, with arithmetic, comparisons and short texts with magnitude
// suffixes ("1.50M"). The save store keeps one as two entries (key + "b", key + "t").
#include <cstdint>
#include <limits>
#include <string>

struct Super {
    float Base = 0;
    int32_t Tens = 0;

    // The value that positive float infinity (and any overflow) turns into.
    static constexpr int32_t InfiniteTens = std::numeric_limits<int32_t>::max();

    Super() = default;
    // Normalising: 1 <= |Base| < 10; a value below 1 is scaled up only while Tens is 0 or more,
    // so it ends with Tens -1 when it is below 0.1. Zero keeps its Tens. An infinite base or an
    // exponent past the int range gives the infinite value (negative bases keep their sign);
    // not-a-number gives zero.
    Super(float base, int32_t tens);
    // Positive infinity gives the infinite value; any other float is normalised with Tens 0.
    Super(float value);  // NOLINT: floats mix freely with Supers, as the arithmetic expects

    static Super Infinite() { return Exact(1.0f, InfiniteTens); }
    bool IsInfinite() const { return Tens == InfiniteTens; }

    Super operator-() const { return Super(-Base, Tens); }
    friend Super operator+(const Super& a, const Super& b);
    friend Super operator-(const Super& a, const Super& b);
    friend Super operator*(const Super& a, const Super& b);
    friend Super operator/(const Super& a, const Super& b);
    Super& operator+=(const Super& o) { return *this = *this + o; }
    Super& operator-=(const Super& o) { return *this = *this - o; }
    Super& operator*=(const Super& o) { return *this = *this * o; }
    Super& operator/=(const Super& o) { return *this = *this / o; }

    // Compared after normalising both sides, so every zero equals every zero and a value held
    // in another form (set field by field) compares by what it is worth.
    friend bool operator==(const Super& a, const Super& b);
    friend bool operator<(const Super& a, const Super& b);
    friend bool operator>(const Super& a, const Super& b) { return !(a == b) && !(a < b); }
    friend bool operator<=(const Super& a, const Super& b) { return a < b || a == b; }
    friend bool operator>=(const Super& a, const Super& b) { return a == b || !(a < b); }

    // A to the power B, keeping two decimals of the mantissa; B of 0 or less gives 1.
    static Super Pow(float A, int B);
    static Super Abs(const Super& A) { return Super(A.Base < 0 ? -A.Base : A.Base, A.Tens); }
    // B when A < B; otherwise A when A <= C; otherwise C.
    static Super Clamp(const Super& A, const Super& B, const Super& C);
    static Super Lerp(const Super& A, const Super& B, float C) { return A + (B - A) * Super(C); }
    // The value as a float, capped at 10^9.
    static float ToFloat(const Super& A);
    // Whole units for small exponents (Tens up to 2); larger values come back unchanged.
    static Super Round(const Super& A);
    static Super Floor(const Super& A);
    // Keeps only the whole digits shown before the suffix.
    static Super Even(const Super& A);

    // Short text with a suffix and a whole mantissa ("2M"); ToString keeps two decimals ("2.40M").
    static std::string SuperString(const Super& A);
    std::string ToString() const;
    // Base and Tens as invariant text, joined by ",".
    static std::string Raw(const Super& c1);

    // Magnitude suffixes: entry k stands for 10^(3k); past the end the suffix is doubled.
    static constexpr int SuffixCount = 56;
    static const char* const Suffixes[SuffixCount];
    // Beyond this many doublings the suffix stays the same length (a text must always finish).
    static constexpr int MaxSuffixDoublings = 4;

private:
    static Super Exact(float base, int32_t tens) {
        Super s;
        s.Base = base;
        s.Tens = tens;
        return s;
    }
    static Super Make(float base, int64_t tens);
    std::string Format(bool twoDecimals) const;
};
