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

// The same brick alone on a test drive from the editor (no opponents, no clock); true once it
// drives and `settle` more seconds have run.
bool StartTestDrive(GameHarness& h, float settle);

// Demolishes car `index` as the match does once its joints are broken: it falls apart into
// loose blocks. False when the car is not there or still stands.
bool Demolish(int index);

// Blocks on the arena, over all cars.
int BlocksInPlay();

}  // namespace matchframe
