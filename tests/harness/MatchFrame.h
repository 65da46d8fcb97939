#pragma once
// An eight-car match of 100-block cars at its first fighting frames, through the real game
// scene: what the render checks and the render benchmark draw.
#include <string>

#include "tests/harness/GameHarness.h"

namespace matchframe {

// Boots past the first run, gives the player and seven opponents the benchmarks' 100-block
// brick and starts a match; true once the fight has begun and `settle` more seconds have run
// (dust, trails, shadows).
bool StartEightCarMatch(GameHarness& h, int seed, float settle);

// Blocks on the arena, over all cars.
int BlocksInPlay();

}  // namespace matchframe
