#pragma once
// On a crate lying in the arena: whatever enters its trigger may take it. The pickup runs as a
// routine of the crate, so it ends with the crate.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/physics/Collider.h"
#include "garage/Game.h"

class Powerup : public engine::Behaviour {
public:
    engine::Ref<Game> Gam;
    bool Collected = false;  // a car has taken it (set before the pickup's first wait)

    void OnTriggerEnter(engine::Collider* other) override {
        Game* g = Gam.get();
        if (!g || !other) return;
        StartCoroutine(g->PowerupTouched(engine::Ref<engine::Collider>(other), engine::Ref<engine::GameObject>(gameObject())));
    }
};
