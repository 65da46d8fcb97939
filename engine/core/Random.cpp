#include "engine/core/Random.h"

#include <cmath>

#include "engine/core/Log.h"

namespace engine {

void RandomStream::InitState(int seed) {
    constexpr uint32_t kMul = 1812433253u;
    state_.s0 = static_cast<uint32_t>(seed);
    state_.s1 = state_.s0 * kMul + 1u;
    state_.s2 = state_.s1 * kMul + 1u;
    state_.s3 = state_.s2 * kMul + 1u;
}

void RandomStream::SetState(const State& s) {
    if (s.s0 == 0 && s.s1 == 0 && s.s2 == 0 && s.s3 == 0) {
        Log::Warning("Random: all-zero state rejected, reseeding with 0");
        InitState(0);
        return;
    }
    state_ = s;
}

uint32_t RandomStream::NextUInt() {
    uint32_t t = state_.s0 ^ (state_.s0 << 11);
    state_.s0 = state_.s1;
    state_.s1 = state_.s2;
    state_.s2 = state_.s3;
    state_.s3 = state_.s3 ^ (state_.s3 >> 19) ^ t ^ (t >> 8);
    return state_.s3;
}

int RandomStream::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Unsigned span so that the full int range does not overflow.
    uint32_t span = static_cast<uint32_t>(maxExclusive) - static_cast<uint32_t>(minInclusive);
    return static_cast<int>(static_cast<uint32_t>(minInclusive) + NextUInt() % span);
}

float RandomStream::value() {
    // 23 bits over (2^23 - 1): both 0 and 1 are reachable.
    return static_cast<float>(NextUInt() & 0x7FFFFFu) / 8388607.0f;
}

float RandomStream::Range(float minInclusive, float maxInclusive) {
    // Weighted form: t = 0 and t = 1 give the bounds exactly, however wide the span.
    float t = value();
    float r = minInclusive * (1.0f - t) + maxInclusive * t;
    float lo = Mathf::Min(minInclusive, maxInclusive), hi = Mathf::Max(minInclusive, maxInclusive);
    return Mathf::Clamp(r, lo, hi);
}

Vector3 RandomStream::onUnitSphere() {
    float z = 2.0f * value() - 1.0f;
    float phi = value() * 2.0f * Mathf::PI;
    float r = std::sqrt(Mathf::Max(0.0f, 1.0f - z * z));
    return Vector3(r * std::cos(phi), r * std::sin(phi), z).normalized();
}

Vector3 RandomStream::insideUnitSphere() {
    // Direction, then a radius with cube-root density: uniform in volume, fixed number of draws.
    Vector3 dir = onUnitSphere();
    return dir * std::cbrt(value());
}

Vector2 RandomStream::insideUnitCircle() {
    float phi = value() * 2.0f * Mathf::PI;
    float r = std::sqrt(value());
    return {r * std::cos(phi), r * std::sin(phi)};
}

Quaternion RandomStream::rotation() {
    // Uniform over rotations from three uniform numbers.
    float u1 = value(), u2 = value() * 2.0f * Mathf::PI, u3 = value() * 2.0f * Mathf::PI;
    float a = std::sqrt(1.0f - u1), b = std::sqrt(u1);
    return Quaternion(a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3)).normalized();
}

RandomStream& Random::stream() {
    static RandomStream global(0);
    return global;
}

}  // namespace engine
