#pragma once
// An eight-car match of 100-block cars at its first fighting frames, through the real game
// scene: what the render checks and the render benchmark draw.
#include <string>

#include "tests/harness/GameHarness.h"

namespace matchframe {

// A 5 x 5 x 4 brick of blocks with the seat and the engine on top and a wheel at each lower
// corner, as a creation string.
std::string BrickDesign();

// Boots past the first run, gives the player and seven opponents the brick and starts a match;
// true once the fight has begun and `settle` more seconds have run (dust, trails, shadows).
bool StartEightCarMatch(GameHarness& h, int seed, float settle);

// Blocks on the arena, over all cars.
int BlocksInPlay();

}  // namespace matchframe
