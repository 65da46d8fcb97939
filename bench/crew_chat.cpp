// The crew chat page's redraw with a full history: 500 lines held and rows made, then a reply
// with 50 new lines (the oldest 50 drop out), every row rewritten and the column laid out again.
//
//   ShowMessages  one CrewShowMessages with 50 new lines, layout included (target: 2 ms)
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/Device.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "garage/Game.h"

using namespace engine;

namespace {

std::string Lines(int first, int count) {
    std::string out;
    for (int i = first; i < first + count; ++i)
        out += (i == first ? "" : ";") + std::string("Player%20") + std::to_string(i % 20) + ",Line%20number%20" +
               std::to_string(i) + "%20of%20the%20crew%20chat";
    return out;
}

struct ChatPage {
    Game* g = nullptr;
    RectTransform* column = nullptr;

    ChatPage() {
        Engine::Reset();
        Log::SetPrintLevel(LogType::Error);
        Device::SetScreenSize(1920, 1080);
        GameObject* canvas = GameObject::Create("UI");
        canvas->UseTransform<RectTransform>();
        canvas->AddComponent<Canvas>();
        Canvas::UpdateRootRects();
        GameObject* lines = GameObject::Create("CrewChatLines");
        column = lines->UseTransform<RectTransform>();
        column->SetParent(canvas->transform(), false);
        column->SetSizeDelta({1200, 0});
        auto* v = lines->AddComponent<VerticalLayoutGroup>();
        v->childForceExpandHeight = false;
        lines->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
        GameObject* row = GameObject::Create("CrewChatMessageObject");
        row->UseTransform<RectTransform>()->SetParent(column, false);
        auto* text = row->AddComponent<Text>();
        text->fontSize = 28;
        row->SetActive(false);

        g = GameObject::Create("FrameworkObject")->AddComponent<Game>();
        g->SetEnabled(false);  // no framework here: the controller's own start-up stays out
        g->CrewChatMessageObject = row;
        g->OnRoutine("ChatRefresh", [this] { return g->ChatRefresh(); });
        g->CrewShowMessages(Lines(0, Game::CrewChatMaxLines));
        g->StopCoroutine("ChatRefresh");
        LayoutRebuilder::ForceRebuildLayoutImmediate(column);
    }
    ~ChatPage() { Engine::Reset(); }
};

void ShowMessages(benchmark::State& state) {
    ChatPage page;
    int next = Game::CrewChatMaxLines;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string reply = Lines(next, 50);
        next += 50;
        state.ResumeTiming();
        page.g->CrewShowMessages(reply);
        LayoutRebuilder::ForceRebuildLayoutImmediate(page.column);
        state.PauseTiming();
        page.g->StopCoroutine("ChatRefresh");
        Engine::Step(1.0f / 60.0f);  // the stopped timer goes
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(page.g->CrewChatMessageObjects->size());
}
BENCHMARK(ShowMessages)->Unit(benchmark::kMillisecond);

}  // namespace
