// What the renderer issues for a frame, counted by the null backend (what OpenGL would be sent):
// the main menu, and a full match of eight 100-block cars with their blob shadows, dust, trails,
// driver figures and the in-match display, batched and unbatched in the same run.
//
//   MainMenuFrame       the main menu after boot (target: at most 40 draw calls)
//   MatchFrameBatched   the match frame with batching (targets: at most 150 draw calls and 60
//                       texture binds)
//   MatchFrameUnbatched the same frame, every item in its own call and every interface graphic
//                       built afresh (the reference the pictures are checked against)
//   MatchFrameShare     both in alternating runs of frames, so that a change in the machine's
//                       speed during the run weighs on both alike: `share` is the batched
//                       frame's time over the unbatched one's (target: at most 0.33)
//   MatchFrameGL...     both again through the OpenGL backend offscreen, where a context can
//                       be made (on a software driver the time is the driver's, not a GPU's)
// The time per iteration is the CPU time to build and hand over one frame (target: batched at
// most a third of unbatched); `allocs` counts the heap allocations of one frame (target: none
// in a steady frame); `carBatches` and `carBlocks` the merged meshes of welded cars and the
// blocks drawn through them.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "bench/count_allocations.h"
#include "engine/render/Graphics.h"
#include "engine/render/RigidBatches.h"
#include "engine/render/Window.h"
#include "tests/support/SoftwareDriver.h"
#include "tests/harness/GameHarness.h"
#include "tests/harness/MatchFrame.h"

using namespace engine;

namespace {

constexpr int kW = 1920, kH = 1080;

GameHarness& Harness() {
    static auto* h = [] {
        GameHarness::Options o;
        o.width = kW;
        o.height = kH;
        return new GameHarness(o);
    }();
    return *h;
}

void Report(benchmark::State& state, const FrameStats& s) {
    state.counters["draws"] = s.drawCalls;
    state.counters["triangles"] = static_cast<double>(s.triangles);
    state.counters["shaderBinds"] = s.shaderBinds;
    state.counters["textureBinds"] = s.textureBinds;
    state.counters["uploadKB"] = static_cast<double>(s.bufferBytes) / 1024.0;
    state.counters["instanced"] = s.instanced;
}

void Frames(benchmark::State& state, bool batching) {
    Graphics::SetBatching(batching);
    Graphics::RenderFrame(kW, kH);  // uploads of the first frame out of the way
    Graphics::RenderFrame(kW, kH);
    const long long before = bench::allocations.load();
    const int builds = RigidBatches::builds();
    for (auto _ : state) Graphics::RenderFrame(kW, kH);
    // Read before the counters below, which allocate themselves.
    const long long allocated = bench::allocations.load() - before;
    const long long frames = static_cast<long long>(state.iterations());
    Report(state, Graphics::lastStats());
    state.counters["allocs"] = frames > 0 ? static_cast<double>(allocated) / static_cast<double>(frames) : 0;
    // Welded cars drawn as merged meshes, and how many of those were built again in the loop.
    state.counters["carBatches"] = batching ? RigidBatches::batchCount() : 0;
    state.counters["carBlocks"] = batching ? RigidBatches::memberCount() : 0;
    state.counters["rebuilds"] = RigidBatches::builds() - builds;
    Graphics::SetBatching(true);
}

void MainMenuFrame(benchmark::State& state) {
    GameHarness& h = Harness();
    static bool booted = false;
    if (!booted) {
        h.Step(5);
        h.CloseFirstRun();
        h.StepSeconds(2);
        booted = true;
    }
    Frames(state, true);
}

bool MatchReady() {
    static const bool ready = [] {
        const bool ok = matchframe::StartEightCarMatch(Harness(), 7, 1.0f);
        std::printf("match: %s, %d blocks in play\n", ok ? "fighting" : "did not start", matchframe::BlocksInPlay());
        return ok;
    }();
    return ready;
}

void MatchFrameBatched(benchmark::State& state) {
    if (!MatchReady()) {
        state.SkipWithError("the match did not start");
        return;
    }
    Frames(state, true);
    state.counters["blocks"] = matchframe::BlocksInPlay();
}

void MatchFrameUnbatched(benchmark::State& state) {
    if (!MatchReady()) {
        state.SkipWithError("the match did not start");
        return;
    }
    Frames(state, false);
    state.counters["blocks"] = matchframe::BlocksInPlay();
}

// Runs of 20 frames each way, in turn; the first frame of a run (the switch) is left out.
void MatchFrameShare(benchmark::State& state) {
    if (!MatchReady()) {
        state.SkipWithError("the match did not start");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double spent[2] = {0, 0};
    for (auto _ : state) {
        for (int way = 0; way < 2; ++way) {
            Graphics::SetBatching(way == 0);
            Graphics::RenderFrame(kW, kH);
            const auto start = Clock::now();
            for (int i = 0; i < 20; ++i) Graphics::RenderFrame(kW, kH);
            spent[way] += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
    }
    Graphics::SetBatching(true);
    const double frames = 20.0 * static_cast<double>(state.iterations());
    state.counters["batchedMs"] = spent[0] / frames;
    state.counters["unbatchedMs"] = spent[1] / frames;
    state.counters["share"] = spent[1] > 0 ? spent[0] / spent[1] : 0;
}

// The match drawn by OpenGL offscreen; the context is made once, after the match is set up.
void GLFrames(benchmark::State& state, bool batching) {
    if (!MatchReady()) {
        state.SkipWithError("the match did not start");
        return;
    }
    static const bool open = [] {
        KeepSoftwareDriverLoaded();
        WindowSettings ws;
        ws.width = kW;
        ws.height = kH;
        ws.offscreen = true;
        std::string error;
        if (Window::Open(ws, error)) return true;
        std::printf("no offscreen OpenGL: %s\n", error.c_str());
        return false;
    }();
    if (!open) {
        state.SkipWithError("no offscreen OpenGL here");
        return;
    }
    Frames(state, batching);
}

void MatchFrameGLBatched(benchmark::State& state) { GLFrames(state, true); }
void MatchFrameGLUnbatched(benchmark::State& state) { GLFrames(state, false); }

}  // namespace

BENCHMARK(MainMenuFrame)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(MatchFrameBatched)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(MatchFrameUnbatched)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(MatchFrameShare)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(MatchFrameGLBatched)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(MatchFrameGLUnbatched)->Iterations(10)->Unit(benchmark::kMillisecond);
