#pragma once
// Fresh world, manual clock, an empty save store in a temporary folder, the per-run statics of
// the server layer reset, an inactive framework object whose probe records the messages it
// receives, and a loopback server whose replies each test scripts.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Application.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "services/App.h"
#include "services/Remotes.h"
#include "services/ServerTunables.h"
#include "tests/support/ScriptedServer.h"

// Records the messages the framework object receives; answers "InitializeTune" the way the game
// controller does, with one TuneAdd per row of the tunables table.
class FrameworkProbe : public engine::Behaviour {
public:
    struct Received {
        std::string name;
        engine::MsgArg arg;
    };
    std::vector<Received> received;
    bool registerTunes = true;

    FrameworkProbe() {
        for (const char* name : {"ProcessRemotePrizes", "CheckUnlocksCompleted", "PopularityRetrieved",
                                 "RemoteGameData", "RemoteServerSyncSucceeded", "RemoteServerSyncFailed"}) {
            std::string n = name;
            OnMessage(n, [this, n](const engine::MsgArg& a) { received.push_back({n, a}); });
        }
        OnMessage("InitializeTune", [this] {
            received.push_back({"InitializeTune", {}});
            if (!registerTunes) return;
            for (const ServerTunable& t : ServerTunables) Menus::TuneAdd(std::string(t.Name), t.Default);
        });
    }

    int Count(const std::string& name) const {
        int n = 0;
        for (auto& r : received) n += r.name == name;
        return n;
    }
    // The arguments of every receipt of a message, in order.
    std::vector<engine::MsgArg> Args(const std::string& name) const {
        std::vector<engine::MsgArg> out;
        for (auto& r : received)
            if (r.name == name) out.push_back(r.arg);
        return out;
    }
};

// A plain behaviour to run routines on.
class RoutineRunner : public engine::Behaviour {};

class ServicesTest : public ::testing::Test {
public:
    using Request = ScriptedServer::Request;
    using Reply = ScriptedServer::Reply;
    using Rule = ScriptedServer::Rule;

protected:
    void SetUp() override {
        engine::Engine::Reset();
        clock = std::make_shared<engine::ManualClock>();
        engine::Clock::Set(clock);

        char pattern[] = "/tmp/blockbout-services-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dataDir = pattern;
        engine::Application::SetPersistentDataPath(dataDir);
        engine::Application::isDevelopmentBuild = false;
        Saver::myData.clear();
        Saver::saverState = 0;
        Saver::ThePath.clear();

        ResetServerStatics();
        Settings::DeviceID = "dev_42";
        App::SystemName = "Blockbout";

        ASSERT_TRUE(scripted.Start());
        port = scripted.port();
        Menus::ServerBaseURL = scripted.BaseUrl();

        // The framework object stays inactive: its Menus never starts up, its probe still hears.
        framework = engine::GameObject::Create("FrameworkObject");
        framework->SetActive(false);
        menus = framework->AddComponent<Menus>();
        probe = framework->AddComponent<FrameworkProbe>();
        Menus::Menu = menus;

        remoteObject = engine::GameObject::Create("Remote");
        remote = remoteObject->AddComponent<Remotes>();
        runner = engine::GameObject::Create("Runner")->AddComponent<RoutineRunner>();
    }

    void TearDown() override {
        scripted.Stop();
        engine::Engine::Reset();
        ResetServerStatics();
        engine::Clock::Set(nullptr);
        Saver::myData.clear();
        Saver::saverState = 0;
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }

    static void ResetServerStatics() {
        Menus::Menu = nullptr;
        Menus::Remote = nullptr;
        Menus::ServerBaseURL.clear();
        Menus::AdServiceBaseURL.clear();
        Menus::Tunes.clear();
        Menus::TunesStrings.clear();
        Menus::TunesList.clear();
        Menus::TuningVariableIsString.clear();
        Menus::ReceivedTuneVariable = false;
        Menus::RefreshedTunes = false;
        Remotes::ResetRunState();
    }

    // ---- The loopback server
    void Answer(const std::string& path, Rule rule) { scripted.Answer(path, std::move(rule)); }
    void Answer(const std::string& path, const std::string& body, int status = 200) {
        scripted.Answer(path, body, status);
    }
    void Hold(const std::string& path) { scripted.Hold(path); }
    void Release(const std::string& path) { scripted.Release(path); }
    void ReleaseAll() { scripted.ReleaseAll(); }
    std::vector<Request> Requests(const std::string& path) { return scripted.Requests(path); }
    int Arrived(const std::string& path) { return scripted.Arrived(path); }
    static std::string GamePath(const std::string& script) { return ScriptedServer::GamePath(script); }

    // ---- Frames

    // Frames of dt seconds, the manual clock moving with them.
    void Frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) {
            clock->Advance(dt);
            engine::Engine::Step(dt);
        }
    }
    // Steps short frames (letting real time pass for the server thread) until `done` holds.
    bool StepUntil(const std::function<bool()>& done, float dt = 1.0f / 60.0f, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            clock->Advance(dt);
            engine::Engine::Step(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Steps until a request to the path has reached the server.
    bool WaitArrival(const std::string& path, int count = 1) {
        return StepUntil([&] { return Arrived(path) >= count; });
    }

    std::shared_ptr<engine::ManualClock> clock;
    std::string dataDir;
    ScriptedServer scripted;
    int port = 0;
    engine::GameObject* framework = nullptr;
    Menus* menus = nullptr;
    FrameworkProbe* probe = nullptr;
    engine::GameObject* remoteObject = nullptr;
    Remotes* remote = nullptr;
    RoutineRunner* runner = nullptr;
};
