#pragma once
// Carried by every block of a car in a match: which car the block belongs to, so that its
// contacts and joint breaks reach the game controller under the car's slot.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "garage/Game.h"

class Coll : public engine::Behaviour {
public:
    engine::Ref<Game> Gam;
    int ObjIndex = 0;  // the car's slot in Game::CData

    void OnCollisionEnter(const engine::Collision& collision) override {
        Game* g = Gam.get();
        if (!g || !collision.transform) return;
        // Blocks of one car touch all the time; only other objects count.
        if (collision.transform->root() == transform()->root()) return;
        g->Collided(ObjIndex, gameObject(), collision);
    }
    void OnJointBreak(float /*breakForce*/) override {
        if (Game* g = Gam.get()) g->JointBroke(ObjIndex);
    }
};
