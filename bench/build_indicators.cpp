// The build editor's indicator refresh on the largest grid (5 x 5 x 4) with a car of 60 plain
// blocks (a 3 x 5 core four layers high, room for wheels on both sides), and a tap that places a
// block and redraws the indicators.
//
//   IndicatorRefresh  the full refresh with the wheel selected (every face of every block tested)
//   TapToIndicators   a tap on a top face: the ray, the placement and the refresh after it
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "garage/Game.h"

using namespace engine;

namespace {

struct Editor {
    Game* g = nullptr;

    Editor() {
        Engine::Reset();
        Log::SetPrintLevel(LogType::Error);
        Game::CData.assign(Game::CarSlots, nullptr);
        g = GameObject::Create("FrameworkObject")->AddComponent<Game>();
        g->SetEnabled(false);  // no framework here: the controller's own start-up stays out
        g->BuildCraftTypes();
        g->Directions = Game::AxisDirections();
        g->DirectionsAll = Game::NeighbourDirections();
        g->TheGrid = GameObject::Create("TheGrid")->transform();
        g->TheGrid->SetRotation(Quaternion::Euler(0, 90, 0));
        g->BuildIndicatorPrefab = GameObject::Create("BuildIndicatorPrefab");
        g->GridLimitLeft = g->GridLimitBack = -2;
        g->GridLimitRight = g->GridLimitFront = 2;
        g->GridLimitTop = 4;
        std::string car;
        int index = 1;
        for (int y = 0; y < 4; ++y)
            for (int x = -1; x <= 1; ++x)
                for (int z = -2; z <= 2; ++z) {
                    car += (car.empty() ? "" : ",,") + std::to_string(x) + "," + std::to_string(y) + "," +
                           std::to_string(z) + ",0,0,0,0,0," + std::to_string(index++) + ",-1,0";
                }
        Game::CData[0] = std::make_shared<Game::ACreation>();
        g->BuildFromSave(car, 0, true);
        Engine::Step(0.02f);
    }
    ~Editor() {
        Game::CData.clear();
        Engine::Reset();
    }
    void Select(int type) {
        g->InventoryBlocksToShow = {std::make_shared<Game::InventoryType>(type)};
        g->SelectedInventorySlot = 0;
        g->SelectedInventoryType = type;
        g->SelectedInventoryPiece = 0;
    }
};

void IndicatorRefresh(benchmark::State& state) {
    Editor e;
    e.Select(static_cast<int>(Game::Types::Wheel));
    for (auto _ : state) {
        e.g->ShowBuildIndicators();
        state.PauseTiming();
        Engine::Step(0.02f);  // the previous indicators go
        state.ResumeTiming();
    }
    state.counters["indicators"] = static_cast<double>(e.g->BuildIndicators.size());
}
BENCHMARK(IndicatorRefresh)->Unit(benchmark::kMillisecond);

void TapToIndicators(benchmark::State& state) {
    Editor e;
    e.Select(static_cast<int>(Game::Types::Block));
    // Onto the right face of (1, 1, 0).
    const Vector3 face = e.g->TheGrid->TransformPoint(Vector3(1.5f, 1, 0));
    const Vector3 right = e.g->TheGrid->TransformDirection(Vector3::right());
    const Ray ray(face + right * 3, -right);
    int placed = 0;
    for (auto _ : state) {
        e.g->BuildTap(ray);
        state.PauseTiming();
        if (auto* b = Game::CData[0]->BlockDictionary.Find(Vec3(2, 1, 0))) {
            ++placed;
            e.g->RemoveBlock((*b)->Block.get(), Vec3(2, 1, 0));
        }
        Engine::Step(0.02f);
        state.ResumeTiming();
    }
    state.counters["placed"] = placed;
}
BENCHMARK(TapToIndicators)->Unit(benchmark::kMillisecond);

}  // namespace
