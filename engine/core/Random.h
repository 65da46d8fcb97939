#pragma once
// Seedable pseudo-random numbers (xorshift128). The same seed gives the same sequence on every
// build and platform: game rules and tests depend on it.
#include <cstdint>

#include "engine/core/Math.h"

namespace engine {

// One independent stream. `Random` is the global one.
class RandomStream {
public:
    // The four xorshift words, oldest first. All-zero is not a valid state.
    struct State {
        uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        bool operator==(const State&) const = default;
    };

    RandomStream() : RandomStream(0) {}
    explicit RandomStream(int seed) { InitState(seed); }

    // First word = seed; each next word = previous * 1812433253 + 1.
    void InitState(int seed);
    State state() const { return state_; }
    // An all-zero state would only ever yield zeros: it is logged and replaced by seed 0.
    void SetState(const State& s);

    // The next raw 32-bit output.
    uint32_t NextUInt();

    // [minInclusive, maxExclusive); minInclusive when maxExclusive <= minInclusive.
    int Range(int minInclusive, int maxExclusive);
    // Inclusive of both ends (either order).
    float Range(float minInclusive, float maxInclusive);
    // [0, 1], both ends included.
    float value();

    Vector3 insideUnitSphere();
    Vector3 onUnitSphere();
    Vector2 insideUnitCircle();
    // Uniformly distributed rotation.
    Quaternion rotation();

private:
    State state_;
};

class Random {
public:
    using State = RandomStream::State;

    static void InitState(int seed) { stream().InitState(seed); }
    static State state() { return stream().state(); }
    static void SetState(const State& s) { stream().SetState(s); }

    static int Range(int minInclusive, int maxExclusive) { return stream().Range(minInclusive, maxExclusive); }
    static float Range(float minInclusive, float maxInclusive) { return stream().Range(minInclusive, maxInclusive); }
    static float value() { return stream().value(); }
    static Vector3 insideUnitSphere() { return stream().insideUnitSphere(); }
    static Vector3 onUnitSphere() { return stream().onUnitSphere(); }
    static Vector2 insideUnitCircle() { return stream().insideUnitCircle(); }
    static Quaternion rotation() { return stream().rotation(); }

    // The global stream (starts from seed 0 until someone seeds it).
    static RandomStream& stream();
};

}  // namespace engine
