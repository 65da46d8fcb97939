#pragma once
// Boots the real game scene headless: a temporary data folder, a manual clock, an in-process
// stand-in server on loopback, and frame stepping with presses by object name.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace bbserver {
class Server;
}

class GameHarness {
public:
    struct Options {
        bool startServer = true;
        bool developmentBuild = false;
        int width = 1920;
        int height = 1080;
        std::string language = "English";
        int scene = 1;  // the game scene
        // A scene by resource path ("Scenes/Cave") in place of `scene`, such as a module's host.
        std::string scenePath;
        // The stand-in also refuses requests whose field order or query shape the contract forbids;
        // any request it refused (a 4xx reply) fails the test when the harness ends.
        bool strictServer = true;
        // The 17 tunable values the stand-in sends (empty: its defaults) and its clock (UTC
        // seconds; empty: the system clock).
        std::vector<std::string> serverTunables;
        std::function<int64_t()> serverClock;
        // The stand-in's matchmaking draws (0: seeded from the system).
        uint64_t serverSeed = 0;
        // Boot on this data folder (a restart of the app); it is left in place at the end.
        // Empty: a fresh temporary folder, removed at the end.
        std::string dataDir;
    };

    GameHarness();
    explicit GameHarness(Options options);
    ~GameHarness();
    GameHarness(const GameHarness&) = delete;
    GameHarness& operator=(const GameHarness&) = delete;

    // Frames of `dt` seconds, the clock moving with them.
    void Step(int frames = 1, float dt = 1.0f / 60.0f);
    void StepSeconds(float seconds, float dt = 1.0f / 60.0f);
    // Steps frames until `done` holds, at most `maxSeconds` of game time, giving the loopback
    // server a millisecond of real time per frame; true when it held.
    bool StepUntil(const std::function<bool()>& done, float maxSeconds = 20.0f, float dt = 1.0f / 60.0f);

    // An object below the interface root "UI" by name, active or not (nullptr when absent).
    engine::GameObject* Find(const std::string& name) const;
    bool IsShown(const std::string& name) const;
    std::string TextOf(const std::string& name) const;
    // Taps the centre of the named control and steps until the release has been handled.
    // False when the control is missing or not shown.
    bool Press(const std::string& name);
    void Tap(engine::Vector2 screenPoint);
    // Puts a finger down on the named control (or a point) and keeps it there until Release.
    // False when the control is missing or not shown.
    bool Hold(const std::string& name, int fingerId = 0);
    void Hold(engine::Vector2 screenPoint, int fingerId = 0);
    void Release(int fingerId = 0);
    engine::Vector2 ScreenCentreOf(const std::string& name) const;
    // Past a first run's start: the server clock synced, the name entry closed, the tutorial
    // off, a second of menus. False when the clock never synced.
    bool PastFirstRun();
    // A returning player's menus at once: the tutorial off, then the name entry closed (the
    // other order starts the tutorial's first hint). No stepping, no server needed.
    void CloseFirstRun();

    const std::string& dataDir() const { return dataDir_; }
    bbserver::Server* server() const { return server_.get(); }
    engine::ManualClock& clock() const { return *clock_; }

private:
    void Boot();

    Options options_;
    std::string dataDir_;
    std::shared_ptr<engine::ManualClock> clock_;
    std::unique_ptr<bbserver::Server> server_;
    std::map<int, engine::Vector2> held_;
};
