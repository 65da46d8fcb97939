#pragma once
// Carried by every block of a car in a match: which car the block belongs to, so that its
// contacts and joint breaks reach the game controller under the car's slot.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "garage/Game.h"

class Coll : public engine::Behaviour {
public:
    engine::Ref<Game> Gam;
    int ObjIndex = 0;  // the car's slot in Game::CData
};
