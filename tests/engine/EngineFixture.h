/*
 * Starts each test with a reset engine and a hand-driven clock, and advances both by whole frames
 * of a chosen length.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

// Fresh world, manual clock and a shared trace for each test.
class EngineTest : public ::testing::Test {
public:
    // Shared by all instances, so it must be cleared before each test.
    static inline std::vector<std::string> trace;

protected:
    void SetUp() override {
        engine::Engine::Reset();
        clock = std::make_shared<engine::ManualClock>();
        engine::Clock::Set(clock);
        trace.clear();
    }
    void TearDown() override {
        engine::Engine::Reset();
        engine::Clock::Set(nullptr);
    }
    void Frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) {
            // The clock moves first, so code reading it during the step sees the new time.
            clock->Advance(dt);
            engine::Engine::Step(dt);
        }
    }

    std::shared_ptr<engine::ManualClock> clock;
};
