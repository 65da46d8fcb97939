// Driver figures and the face editor, per frame.
//
//   SeatedFigures  eight seated drivers of a match: each figure's animator samples its held pose
//                  and its Gran pulls hands and feet to the wheel and seat and turns the head
//                  (target: under 0.2 ms a frame)
//   PaintedFrame   one frame of a stroke in the face editor: the line walk, the texture, the
//                  sprite and the figure's face material, with the block preview rebuilt
//                  (target: under 0.2 ms a frame)
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/render/Animator.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Image.h"
#include "framework/Menus.h"
#include "garage/Gran.h"
#include "garage/NDraw.h"

using namespace engine;

namespace {

void SeatedFigures(benchmark::State& state) {
    Engine::Reset();
    std::vector<Animator*> animators;
    for (int i = 0; i < 8; ++i) {
        auto seatModel = Resources::Load<Prefab>("Blocks/Seat/0");
        auto figureModel = Resources::Load<Prefab>("Characters/" + std::to_string(i));
        if (!seatModel || !figureModel) {
            state.SkipWithError("missing seat or figure resources");
            return;
        }
        GameObject* seat = Instantiate(*seatModel);
        seat->transform()->SetPosition(Vector3(static_cast<float>(i) * 3, 100, 0));
        seat->transform()->SetEulerAngles(Vector3(0, static_cast<float>(i) * 40, 5));
        GameObject* figure = Instantiate(*figureModel);
        figure->transform()->SetParent(seat->transform(), false);
        figure->transform()->SetLocalPosition(Vector3(0, -1.18f, 0));
        auto* anim = figure->GetComponent<Animator>();
        anim->speed = 0;
        auto* gran = figure->AddComponent<Gran>();
        gran->animator = anim;
        Transform* wheel = seat->transform()->GetChild(0);
        gran->HandleLeft = wheel->GetChild(0);
        gran->HandleRight = wheel->GetChild(1);
        gran->Seat = seat->transform();
        gran->LookPos = Vector3(0.3f, 0.8f, 1);
        animators.push_back(anim);
    }
    for (auto _ : state)
        for (Animator* a : animators) a->Evaluate(1.0f / 60);
    Engine::Reset();
}
BENCHMARK(SeatedFigures)->Unit(benchmark::kMicrosecond);

const char* kEditor = R"({"objects": [
 {"name": "FrameworkObject", "components": [{"type": "NDraw"}]},
 {"name": "UI", "layer": 5, "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]},
  "components": [{"type": "Canvas"}],
  "children": [
   {"name": "DrawMenu", "transform": {"type": "RectTransform"}, "children": [
     {"name": "DrawSpace", "transform": {"type": "RectTransform", "sizeDelta": [800, 800]}, "components": [{"type": "Image"}]},
     {"name": "DrawPreviewDraw", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}]},
     {"name": "DrawPreview3D", "components": [{"type": "MeshFilter"}]}]}]}
]})";

void PaintedFrame(benchmark::State& state) {
    Engine::Reset();
    SceneManager::BuildFromText(kEditor, "bench-editor.json");
    Menus::NewUI = GameObject::Find("UI");
    auto* d = GameObject::Find("FrameworkObject")->GetComponent<NDraw>();
    d->Initialize(Vector2(8, 8));
    d->DrawPreviewMaterial = std::make_shared<Material>();
    d->LoadDraw("");
    d->ShowDraw({});
    std::vector<int> spots, cols = {18};
    int step = 0;
    for (auto _ : state) {
        // Back and forth across the grid: a line of several cells every frame.
        const float x = (step % 2 == 0) ? -390.0f : 390.0f;
        const float y = static_cast<float>(step % 7) * 100 - 350;
        d->DrawAt(Vector2(x, y), 18 + step % 5, spots, cols);
        if (spots.size() > 4096) spots.clear(), cols.resize(1);
        ++step;
    }
    Menus::NewUI = nullptr;
    Engine::Reset();
}
BENCHMARK(PaintedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
