/*
 * Gives a test its own engine state, time source and files, and takes them away again afterwards.
 * A derived fixture that overrides SetUp or TearDown has to call the base version, first in SetUp
 * and last in TearDown. Time moves only when a test calls Frames, and NewRun can be called in the
 * middle of a test to force the save store to read its files again.
 */
#pragma once
// A fresh world, a manual clock, a private data folder and an unopened save store per test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/platform/Application.h"
#include "engine/platform/Device.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "framework/Menus.h"
#include "framework/Saver.h"

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Reset();
        clock = std::make_shared<engine::ManualClock>();
        engine::Clock::Set(clock);
        // mkdtemp needs the six X at the end and writes the chosen name over them in this same
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "blockbout-framework-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        engine::Application::SetPersistentDataPath(folder.string());
        engine::Device::Reset();
        NewRun();
    }
    void TearDown() override {
        NewRun();
        engine::Engine::Reset();
        engine::Clock::Set(nullptr);
        engine::Device::Reset();
        engine::Application::isDevelopmentBuild = false;
        engine::Engine::quitRequested = false;
        // With an error code a failed clean-up is ignored instead of throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // A framework component of an earlier test, its input and its mode statics are gone.
    static void NewFrameworkRun() {
        // SetUp does not call this, so a fixture that builds Menus has to reset these statics
        // itself.
        engine::Input::Reset();
        engine::EventSystem::Reset();
        Menus::InstanceExists = false;
        Menus::Menu = nullptr;
        Menus::GameMode = Menus::LastMode = 0;
        Menus::IsSim = Menus::IsSinglePlayer = true;
        Menus::FoundOpponent = Menus::GameEnded = false;
    }

    // What a restart of the app leaves of the save store: nothing in memory.
    static void NewRun() {
        Saver::myData.clear();
        Saver::saverState = 0;
        Saver::ThePath.clear();
    }

    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i) {
            // The clock moves first, so code that reads it during the step sees the new time.
            clock->Advance(dt);
            engine::Engine::Step(dt);
        }
    }

    std::filesystem::path MainFile() const { return folder / "faults.def"; }
    std::filesystem::path BackupFile() const { return folder / "2faults.def"; }

    static std::string ReadAll(const std::filesystem::path& path) {
        // A missing file reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    std::filesystem::path folder;
    std::shared_ptr<engine::ManualClock> clock;
};
