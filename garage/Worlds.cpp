// The worlds of the Play screen: which arena theme the player's level plays in, and where that
// arena stands along x.
#include "garage/Game.h"

int Game::CurrentWorld() const {
    // Progression is not in the game yet: every player is on level 1.
    const int level = 1;
    const int stageLevels = static_cast<int>(PlayStageLevelNumbers.size());
    const int worlds = static_cast<int>(Worlds.size());
    if (stageLevels <= 0 || worlds <= 0) return 0;
    // Levels start at 1, so the quotient is never negative.
    return ((level - 1) / stageLevels) % worlds;
}

float Game::WorldX() const { return static_cast<float>(CurrentWorld()) * 500.0f; }
