// A match's frames through the whole game scene, headless: eight cars of the server's tier-0
// designs, then of tier-4, one fixed seed, 60 s of fight at 1/60 s a frame.
//
//   MatchFrames/0, /4  the benchmark's time is the mean frame; counters give the 99th percentile
//                      and the longest frame, the physics solve per frame and the time outside
//                      it (target at tier 0: at most 0.5 ms a frame outside physics)
//   Driver7            the opponents' driver for seven cars, one frame, in the same match
//                      (target: at most 20 us)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "tests/harness/GameHarness.h"
#include "tools/design_gen.h"

using namespace engine;

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kDt = 1.0f / 60.0f;
constexpr int kFightFrames = 60 * 60;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Eight designs of one tier from the server's seed pool: the player's and seven opponents'.
std::vector<std::string> Designs(int tier) {
    std::vector<std::string> out;
    for (const auto& d : designgen::GenerateSeedPool(8))
        if (d.tier == tier && out.size() < 8) out.push_back(d.creation);
    return out;
}

// Boots the game scene and starts a seeded match of the tier's cars; null when it did not begin.
Game* StartMatch(GameHarness& h, int tier) {
    auto* g = dynamic_cast<Game*>(Menus::GameScript.get());
    const std::vector<std::string> designs = Designs(tier);
    if (!g || designs.size() < 8) return nullptr;
    h.Step(5, kDt);
    h.CloseFirstRun();
    h.Step(2, kDt);
    // The results screen is not what is measured: the ending only marks the match over.
    g->OnRoutine("GameOver", [g]() -> Routine {
        g->IsGameOver = true;
        co_return;
    });
    g->SelectedSaveSlot = 0;
    Saver::Set("SlotData0", designs[0]);
    Game::CData.assign(static_cast<size_t>(Game::CarSlots), nullptr);
    for (int i = 1; i < Game::CarSlots; ++i) {
        auto car = std::make_shared<Game::ACreation>();
        car->Name = "Rival" + std::to_string(i);
        car->CarData = designs[static_cast<size_t>(i)];
        car->DatabaseID = 1000 + 37 * i;
        Game::CData[static_cast<size_t>(i)] = car;
    }
    g->MatchSeed = 21;
    g->MatchLength = 200;
    Menus::Hid("MainMenu");
    Menus::Hid("TickerMenu");
    g->StartCoroutine(Game::Menu->LoadGame(1));
    if (!h.StepUntil([&] { return g->IsDestruction && g->DestructionStartTime > 0; }, 20, kDt)) return nullptr;
    return g;
}

GameHarness::Options Headless() {
    GameHarness::Options o;
    o.developmentBuild = true;
    return o;
}

void MatchFrames(benchmark::State& state) {
    const int tier = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        GameHarness h(Headless());
        Game* g = StartMatch(h, tier);
        if (!g) {
            state.SkipWithError("the match did not begin");
            return;
        }
        // The physics solve: from the last step hook before it to the first after it.
        Clock::time_point solveStart;
        double solve = 0;
        const int before = Engine::AddPreStep([&](float) { solveStart = Clock::now(); });
        const int after = Engine::AddSimulate([&](float) { solve += Since(solveStart); });
        std::vector<double> frames;
        frames.reserve(kFightFrames);
        state.ResumeTiming();
        for (int f = 0; f < kFightFrames; ++f) {
            const Clock::time_point t = Clock::now();
            h.Step(1, kDt);
            frames.push_back(Since(t));
        }
        state.PauseTiming();
        Engine::RemoveHook(before);
        Engine::RemoveHook(after);
        std::vector<double> sorted = frames;
        std::sort(sorted.begin(), sorted.end());
        double total = 0;
        for (double d : frames) total += d;
        const double n = static_cast<double>(frames.size());
        state.counters["mean_ms"] = total / n * 1e3;
        state.counters["p99_ms"] = sorted[static_cast<size_t>(0.99 * (n - 1))] * 1e3;
        state.counters["max_ms"] = sorted.back() * 1e3;
        state.counters["physics_ms"] = solve / n * 1e3;
        state.counters["outside_physics_ms"] = (total - solve) / n * 1e3;
        int standing = 0;
        for (const auto& car : Game::CData) standing += car && !car->Dead && !car->Quit;
        state.counters["cars_left"] = standing;
        state.ResumeTiming();
    }
}
BENCHMARK(MatchFrames)->Arg(0)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void Driver7(benchmark::State& state) {
    GameHarness h(Headless());
    Game* g = StartMatch(h, 0);
    if (!g) {
        state.SkipWithError("the match did not begin");
        return;
    }
    h.Step(300, kDt);  // into the fight: targets picked, cars moving
    for (auto _ : state) g->DriveOpponents(kDt);
}
BENCHMARK(Driver7)->Unit(benchmark::kMicrosecond);

}  // namespace
