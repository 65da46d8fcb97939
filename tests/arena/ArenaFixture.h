#pragma once
// The game controller on its scene object with the block catalogue's models and the wheel
// parts, an arena floor at height 100, and helpers to build a car for a match from cells.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Text.h"
#include "garage/GarageFixture.h"

class ArenaTest : public GarageTest {
protected:
    void SetUp() override {
        GarageTest::SetUp();
        engine::Physics::ResetSettings();
        using namespace engine;
        g = ControllerWithModels();
        Game::LoadPhysicMaterial("Blocks/Parts/WheelPhysics", g->WheelPhysicsMaterial);
        GameObject* floor = GameObject::Create("Arena");
        floor->layer = 26;
        floor->transform()->SetPosition({0, 100, 0});
        auto* box = floor->AddComponent<BoxCollider>();
        box->SetCenter({0, -0.5f, 0});
        box->SetSize({80, 1, 80});
        g->Arena = floor->transform();
        Game::SetMatchCollisionMatrix();
    }
    void TearDown() override {
        GarageTest::TearDown();
        engine::Physics::ResetSettings();
    }

    // One block record of a creation string.
    struct Cell {
        int x, y, z;
        int type;
        int index;
        int connected;
        int rotX = 0, rotY = 0, rotZ = 0;
    };
    static std::string Design(const std::vector<Cell>& cells) {
        std::string s;
        for (const Cell& c : cells) {
            if (!s.empty()) s += ",,";
            for (int v : {c.x, c.y, c.z, c.rotX, c.rotY, c.rotZ, c.type, 0, c.index, c.connected}) s += std::to_string(v) + ",";
            s += "0";
        }
        return s;
    }

    Game::ACreation& Car(int i = 0) { return *Game::CData[static_cast<size_t>(i)]; }
    Game::ABlockPtr At(int x, int y, int z, int car = 0) {
        auto* b = Car(car).BlockDictionary.Find(Vec3(x, y, z));
        return b ? *b : nullptr;
    }
    // Builds a car in slot i for the arena (editor-style when forEdit) and stands it on the
    // ring's first place, scaled for the arena.
    void Place(int i, const std::string& design, bool forEdit = false) {
        Game::CData[static_cast<size_t>(i)] = std::make_shared<Game::ACreation>();
        g->BuildFromSave(design, i, forEdit);
        engine::Transform* root = Car(i).Creation.get();
        if (forEdit) root->SetParent(nullptr, false);
        root->SetLocalScale(forEdit ? engine::Vector3(0.575f, 0.575f, 0.575f) : root->localScale() * 50);
        const float s = root->localScale().x;
        root->SetRotation(engine::Quaternion::Euler(0, 270, 0));
        root->SetPosition({30.0f + 10 * i, 100 + s * (Car(i).Dimensions.y / 2 + g->WheelColliderRadius) + 0.1f, 0});
    }
    // Sets the engine's clock (the match clock of a controller without a match reads it as is).
    static void SetClock(float t) {
        engine::Time::time = t;
        engine::Time::timeAsDouble = t;
    }
    // Frames of one physics step each.
    static void Steps(int n) { engine::Engine::StepFrames(n, 0.02f); }
    // A hidden damage-number template under a world canvas, as the scene has it.
    void UseDamageNumberTemplate() {
        using namespace engine;
        GameObject* canvas = GameObject::Create("WorldCanvas");
        GameObject* tpl = GameObject::Create("DamageTextPrefab");
        tpl->transform()->SetParent(canvas->transform(), false);
        tpl->AddComponent<engine::Text>();
        tpl->SetActive(false);
        g->DamageTextPrefab = tpl;
    }

    Game* g = nullptr;
};
