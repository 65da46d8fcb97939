#pragma once
// A fresh world, a manual clock, a private save folder and a game controller with the block
// catalogue built from its default tunable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/platform/Application.h"
#include "framework/Saver.h"
#include "garage/Game.h"

class GarageTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Reset();
        clock = std::make_shared<engine::ManualClock>();
        engine::Clock::Set(clock);
        std::string pattern = (std::filesystem::temp_directory_path() / "blockbout-garage-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        engine::Application::SetPersistentDataPath(folder.string());
        ResetSaver();
        Game::CData.assign(Game::CarSlots, nullptr);
        game.BuildCraftTypeTables(1);
    }
    void TearDown() override {
        ResetSaver();
        Game::CData.clear();
        engine::Engine::Reset();
        engine::Clock::Set(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static void ResetSaver() {
        Saver::myData.clear();
        Saver::saverState = 0;
        Saver::ThePath.clear();
    }

    // A controller on the scene object "FrameworkObject" with the catalogue's models, the tier
    // materials and the wheel collision mesh, as the game scene gives them.
    static Game* ControllerWithModels() {
        using namespace engine;
        Game* g = GameObject::Create("FrameworkObject")->AddComponent<Game>();
        for (int n = 0; n < 6; ++n)
            g->Sets.push_back({{Resources::Load<Material>("Blocks/Materials/Tier" + std::to_string(n))}});
        g->BuildCraftTypes();
        g->WheelMeshColliderMesh = Resources::Load<Mesh>("Blocks/Parts/WheelMeshCollider");
        return g;
    }

    std::filesystem::path folder;
    std::shared_ptr<engine::ManualClock> clock;
    Game game;
};
