#pragma once
// Frame and fixed-step time, set by the frame loop. Inside a fixed step `time` and `deltaTime`
// read the fixed-step values.
namespace engine {

struct Time {
    static inline float time = 0;
    static inline double timeAsDouble = 0;
    static inline float deltaTime = 0;
    static inline float unscaledTime = 0;
    static inline float unscaledDeltaTime = 0;
    static inline float fixedDeltaTime = 0.02f;
    static inline float fixedTime = 0;
    static inline float timeScale = 1;
    static inline float maximumDeltaTime = 1.0f / 3.0f;
    static inline float realtimeSinceStartup = 0;
    static inline int frameCount = 0;
    static inline bool inFixedTimeStep = false;
    // The frame's own clock, also while a fixed step has `timeAsDouble` on the fixed-step clock.
    static inline double frameTimeAsDouble = 0;
};

}  // namespace engine
