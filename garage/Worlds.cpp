// The world (arena theme) of the player's level and where its arena lies.
#include "garage/Game.h"

int Game::CurrentWorld() const {
    // One world per arena scenery of the scene; without the arena, the Play screen's pictures.
    const int worlds = static_cast<int>(Worlds.empty() ? PlayWorldSprites.size() : Worlds.size());
    if (worlds <= 0) return 0;
    return (Level() - 1) / StageLevels() % worlds;
}

float Game::WorldX() const { return static_cast<float>(CurrentWorld()) * 500.0f; }
