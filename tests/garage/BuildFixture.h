/*
 * Sets up the state that building tests start from: the base fixture runs first, then a Game
 * component is added and filled by hand with what building uses. Tests reach the controller
 * through g, and the cars and their blocks through Car and At.
 */
#pragma once
// The game controller on its scene object with the catalogue's models, the tier materials, the
// wheel parts, and an editor grid; each car slot holds an empty car.
#include <memory>
#include <string>

#include "GarageFixture.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

class BuildTest : public GarageTest {
protected:
    void SetUp() override {
        GarageTest::SetUp();
        using namespace engine;
        GameObject* frameworkObject = GameObject::Create("FrameworkObject");
        g = frameworkObject->AddComponent<Game>();
        for (int n = 0; n < 6; ++n)
            g->Sets.push_back({{Resources::Load<Material>("Blocks/Materials/Tier" + std::to_string(n))}});
        g->BuildCraftTypes();
        g->WheelMeshColliderMesh = Resources::Load<Mesh>("Blocks/Parts/WheelMeshCollider");
        GameObject* dust = Instantiate(*Resources::Load<Prefab>("Blocks/Parts/WheelDust"));
        dust->SetActive(false);
        g->WheelParticleEmitterPrefab = dust;
        g->TheGrid = GameObject::Create("TheGrid")->transform();
        g->Directions = Game::AxisDirections();
        g->DirectionsAll = Game::NeighbourDirections();
        // CData is static, so fresh cars here keep blocks from an earlier test out of this one.
        for (auto& car : Game::CData) car = std::make_shared<Game::ACreation>();
    }

    Game::ACreation& Car(int i = 0) { return *Game::CData[static_cast<size_t>(i)]; }
    // Gives null for an empty cell, so tests can check that a block is absent.
    Game::ABlockPtr At(int x, int y, int z, int car = 0) {
        auto* b = Car(car).BlockDictionary.Find(Vec3(x, y, z));
        return b ? *b : nullptr;
    }

    Game* g = nullptr;
};
