/*
 * Checks what a frame step does to a behaviour that records its calls: how many fixed steps run
 * for a given stretch of game time, and which application notices arrive. The recorder's counters
 * keep growing through a test, so checks compare against a value taken beforehand.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"

using namespace engine;

namespace {
struct Stepper : Behaviour {
    int fixed = 0;
    float fixedDt = 0;
    float fixedTimeSeen = 0;
    std::vector<bool> pauses;
    std::vector<bool> focus;
    void FixedUpdate() override {
        ++fixed;
        fixedDt = Time::deltaTime;
        fixedTimeSeen = Time::time;
    }
    void OnApplicationPause(bool p) override { pauses.push_back(p); }
    void OnApplicationFocus(bool f) override { focus.push_back(f); }
};
}  // namespace

using FrameTest = EngineTest;

TEST_F(FrameTest, FixedStepsFollowGameTime) {
    Stepper* s = GameObject::Create("S")->AddComponent<Stepper>();
    struct Case {
        float dt;
        int frames;
        int expectedSteps;
    };
    // Steps are game time over 0.02: ten frames of 0.02 and four of 0.05 both make 0.2 s, so 10
    // steps; six of 1/60 make 0.1 s, so 5.
    for (Case c : {Case{0.02f, 10, 10}, Case{0.05f, 4, 10}, Case{1.0f / 60, 6, 5}}) {
        int before = s->fixed;
        Frames(c.frames, c.dt);
        EXPECT_EQ(s->fixed - before, c.expectedSteps) << "dt " << c.dt;
        EXPECT_FLOAT_EQ(s->fixedDt, 0.02f);
    }
    EXPECT_LE(s->fixedTimeSeen, Time::time);
    // A long stall runs a bounded number of steps.
    int before = s->fixed;
    Frames(1, 10.0f);
    // Without a bound, 10 s would run 500 steps.
    EXPECT_LE(s->fixed - before, 17);
    // Paused game time runs no steps.
    Time::timeScale = 0;
    before = s->fixed;
    Frames(5, 0.1f);
    EXPECT_EQ(s->fixed, before);
}

TEST_F(FrameTest, ApplicationNoticesReachActiveBehaviours) {
    Stepper* s = GameObject::Create("S")->AddComponent<Stepper>();
    Engine::RaiseApplicationPause(true);
    Engine::RaiseApplicationFocus(false);
    Engine::RaiseApplicationPause(false);
    EXPECT_EQ(s->pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(s->focus, (std::vector<bool>{false}));
    // The notices arrived directly, without a frame being run.
    EXPECT_EQ(Time::frameCount, 0);
    Frames(3);
    EXPECT_EQ(Time::frameCount, 3);
    EXPECT_NEAR(Time::time, 0.3f, 1e-5);
}
