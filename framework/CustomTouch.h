#pragma once
// One touch of the current frame, as the framework's touch lists hold it.
#include "engine/core/Math.h"

struct CustomTouch {
    // The platform's finger id; -1 once a game part has claimed the touch.
    int fingerId = 0;
    // Screen position in pixels.
    engine::Vector2 position;
    // 0 began, 1 moved, 2 stationary, 3 ended, 4 cancelled.
    int phase = 0;
    // Pixels moved since the touch last changed.
    engine::Vector2 delta;
    // Seconds since the touch last changed.
    float time = 0;
    // A copy in the unconsumable list: claiming it always succeeds and changes nothing.
    bool TouchesAllMember = false;
};
