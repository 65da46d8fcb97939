// The cave generator: a whole default cave (2 chunks of 24 x 16 x 40 cells: carving, faces,
// shading, meshes and pieces) headless, and one noise evaluation.
//
//   GenerateCave   target: at least 100 chunks per second (items_per_second counts chunks)
//   Noise          target: at most 100 ns per evaluation
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "modules/Test.h"

using namespace engine;

namespace {

void GenerateCave(benchmark::State& state) {
    Engine::Reset();
    GameObject* host = GameObject::Create("Host");
    auto* gen = host->AddComponent<::Test>();
    gen->CaveMat = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
    auto texture = std::make_shared<Texture2D>(4, 4);
    float seed = 0;
    for (auto _ : state) {
        GameObject* root = gen->GenerateCave(1.0f, seed, texture, Color(1, 1, 1, 1));
        benchmark::DoNotOptimize(root);
        seed += 1.7f;
        state.PauseTiming();
        Destroy(root);
        Engine::Step(1.0f / 60.0f);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * gen->ZChunks);
    Engine::Reset();
}
BENCHMARK(GenerateCave)->Unit(benchmark::kMillisecond);

void Noise(benchmark::State& state) {
    ::Test gen;
    float x = 0.1f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gen.noise(x, x * 0.7f + 3.1f, x * 1.3f - 2.2f));
        x += 0.013f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Noise);

}  // namespace
