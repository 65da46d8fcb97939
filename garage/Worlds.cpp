// The world (arena theme) of the player's level and where its arena lies.
#include "garage/Game.h"

int Game::CurrentWorld() const {
    // The worlds are the Play screen's world pictures until the arenas come with the match.
    const int worlds = static_cast<int>(PlayWorldSprites.size());
    if (worlds <= 0) return 0;
    return (Level() - 1) / StageLevels() % worlds;
}

float Game::WorldX() const { return static_cast<float>(CurrentWorld()) * 500.0f; }
