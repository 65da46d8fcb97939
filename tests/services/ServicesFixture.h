#pragma once
// Fresh world, manual clock, an empty save store in a temporary folder, the per-run statics of
// the server layer reset, an inactive framework object whose probe records the messages it
// receives, and a loopback server whose replies each test scripts.
#include <gtest/gtest.h>
#include <httplib.h>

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
    struct Request {
        std::string method;
        std::string path;
        std::string target;  // path and raw query as sent
        std::string body;
        httplib::Params params;
    };
    struct Reply {
        int status = 200;
        std::string body;
    };
    using Rule = std::function<Reply(const Request&)>;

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

        server.set_keep_alive_max_count(1);
        auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
        server.Get(".*", handler);
        server.Post(".*", handler);
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 5000 && !server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(server.is_running());
        Menus::ServerBaseURL = "http://127.0.0.1:" + std::to_string(port) + "/System/";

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
        ReleaseAll();
        server.stop();
        if (serverThread.joinable()) serverThread.join();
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

    // Replies to a path ("/System/Blockbout/checkUnlocks.php"); unknown paths get 404.
    void Answer(const std::string& path, Rule rule) {
        std::lock_guard lock(mutex);
        rules[path] = std::move(rule);
    }
    void Answer(const std::string& path, const std::string& body, int status = 200) {
        Answer(path, [body, status](const Request&) { return Reply{status, body}; });
    }
    // Requests to the path wait (at most 10 s of real time) until Release.
    void Hold(const std::string& path) {
        std::lock_guard lock(mutex);
        held.insert(path);
    }
    void Release(const std::string& path) {
        std::lock_guard lock(mutex);
        held.erase(path);
        cv.notify_all();
    }
    void ReleaseAll() {
        std::lock_guard lock(mutex);
        held.clear();
        cv.notify_all();
    }
    std::vector<Request> Requests(const std::string& path) {
        std::lock_guard lock(mutex);
        std::vector<Request> out;
        for (auto& r : requests)
            if (r.path == path) out.push_back(r);
        return out;
    }
    int Arrived(const std::string& path) {
        std::lock_guard lock(mutex);
        int n = 0;
        for (auto& r : arrivals) n += r == path;
        return n;
    }
    static std::string GamePath(const std::string& script) { return "/System/Blockbout/" + script; }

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
    httplib::Server server;
    std::thread serverThread;
    int port = 0;
    engine::GameObject* framework = nullptr;
    Menus* menus = nullptr;
    FrameworkProbe* probe = nullptr;
    engine::GameObject* remoteObject = nullptr;
    Remotes* remote = nullptr;
    RoutineRunner* runner = nullptr;

private:
    void Handle(const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(mutex);
        arrivals.push_back(req.path);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return held.count(req.path) == 0; });
        Request r{req.method, req.path, req.target, req.body, req.params};
        requests.push_back(r);
        auto it = rules.find(req.path);
        if (it == rules.end()) {
            res.status = 404;
            return;
        }
        Rule rule = it->second;
        lock.unlock();
        Reply reply = rule(r);
        res.status = reply.status;
        res.set_content(reply.body, "text/plain; charset=utf-8");
    }

    std::mutex mutex;
    std::condition_variable cv;
    std::map<std::string, Rule> rules;
    std::set<std::string> held;
    std::vector<Request> requests;
    std::vector<std::string> arrivals;
};
