#pragma once
// The frame loop. One frame:
//  1. pumps (platform events, input, HTTP, platform notices);
//  2. fixed steps of Time::fixedDeltaTime: FixedUpdate -> pre-step hooks -> simulate ->
//     post-step hooks (notices) -> routines waiting for the fixed update;
//  3. Start of new behaviours, Update, routines waiting for a frame, a time or a condition;
//  4. LateUpdate, render hooks, end-of-frame routines, deferred destroys.
#include <functional>

namespace engine {

class Engine {
public:
    using Hook = std::function<void()>;
    using StepHook = std::function<void(float dt)>;

    // Runs one frame with the given unscaled frame time in seconds.
    static void Step(float dt);
    // Runs `frames` frames of `dt` each.
    static void StepFrames(int frames, float dt = 1.0f / 60.0f);

    // Hooks return an id for RemoveHook; they run in the order they were added.
    static int AddPump(Hook hook);            // start of frame
    static int AddPreStep(StepHook hook);      // each fixed step, after FixedUpdate
    static int AddSimulate(StepHook hook);     // each fixed step: the physics world
    static int AddPostStep(StepHook hook);     // each fixed step: notices
    static int AddRender(Hook hook);           // after LateUpdate
    static void RemoveHook(int id);

    // Application notices, raised by the platform layer or by tests.
    static void RaiseApplicationPause(bool paused);
    static void RaiseApplicationFocus(bool focused);

    static inline int targetFrameRate = -1;
    static inline bool quitRequested = false;

    // Destroys every object and routine and resets time (tests).
    static void Reset();
};

}  // namespace engine
