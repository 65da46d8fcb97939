#include "engine/core/Engine.h"

#include <algorithm>
#include <map>

#include "engine/core/Clock.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {
namespace {
enum class HookKind { Pump, PreStep, Simulate, PostStep, Render };
struct HookEntry {
    HookKind kind;
    Engine::Hook hook;
    Engine::StepHook step;
};
struct Hooks {
    std::map<int, HookEntry> entries;  // by id: insertion order
    int nextId = 1;
    // Per kind, the hooks in order; made again only when a hook is added or removed, and held
    // by each run so that a hook may add or remove hooks while it runs.
    std::shared_ptr<const std::vector<Engine::Hook>> lists[5];
    std::shared_ptr<const std::vector<Engine::StepHook>> stepLists[5];
};
Hooks& H() {
    static Hooks* h = new Hooks();
    return *h;
}

void Dirty() {
    for (auto& l : H().lists) l.reset();
    for (auto& l : H().stepLists) l.reset();
}

int Add(HookKind kind, Engine::Hook hook, Engine::StepHook step) {
    int id = H().nextId++;
    H().entries[id] = {kind, std::move(hook), std::move(step)};
    Dirty();
    return id;
}

// The hooks of one kind, from the cache or made again after a change.
template <class F>
std::shared_ptr<const std::vector<F>> HooksOf(std::shared_ptr<const std::vector<F>>& cached, HookKind kind,
                                              F HookEntry::*member) {
    if (!cached) {
        auto list = std::make_shared<std::vector<F>>();
        for (auto& [id, e] : H().entries)
            if (e.kind == kind && e.*member) list->push_back(e.*member);
        cached = std::move(list);
    }
    return cached;
}

void Run(HookKind kind) {
    const auto list = HooksOf(H().lists[static_cast<int>(kind)], kind, &HookEntry::hook);
    for (auto& h : *list) h();
}

void RunStep(HookKind kind, float dt) {
    const auto list = HooksOf(H().stepLists[static_cast<int>(kind)], kind, &HookEntry::step);
    for (auto& h : *list) h(dt);
}

double fixedTimeAcc = 0;  // fixed-step clock, double so long sessions keep their steps

// Calls run on the active set as the phase began: a call may change it (the next phase sees
// the change); the set is shared, not copied, until something changes.
template <class F>
void Walk(const std::shared_ptr<const std::vector<Ref<Behaviour>>>& list, F&& call) {
    for (auto& ref : *list) {
        Behaviour* b = ref.get();  // null once destroyed by an earlier call
        if (!b || !b->enabled() || !b->gameObject()->activeInHierarchy()) continue;
        call(b);
    }
}

template <class F>
void ForActive(F&& call) {
    Walk(World::ActiveSnapshot(), call);
}

// Most behaviours (a car's blocks) have no code for a phase: its walk skips them.
template <class F>
void ForPhase(uint8_t phase, F&& call) {
    Walk(World::PhaseSnapshot(phase), call);
}

// After a pass that changed nothing, every active behaviour has started: the next pass can be
// skipped until the world changes.
uint64_t startedEpoch = 0;

void StartFresh() {
    const uint64_t epoch = World::SetEpoch();
    if (epoch == startedEpoch) return;
    std::vector<Behaviour*> fresh;
    ForActive([&](Behaviour* b) {
        if (!b->started) fresh.push_back(b);
    });
    for (Behaviour* b : fresh)
        if (!b->IsDestroyed() && !b->started && b->isActiveAndEnabled()) {
            b->started = true;
            b->Start();
        }
    if (World::SetEpoch() == epoch) startedEpoch = epoch;
}

void FixedStep() {
    float frameTime = Time::time;
    double frameTimeD = Time::timeAsDouble;
    float frameDelta = Time::deltaTime;
    fixedTimeAcc += Time::fixedDeltaTime;
    Time::fixedTime = static_cast<float>(fixedTimeAcc);
    Time::time = Time::fixedTime;
    Time::timeAsDouble = fixedTimeAcc;
    Time::deltaTime = Time::fixedDeltaTime;
    Time::inFixedTimeStep = true;
    ForPhase(Behaviour::kFixedUpdate, [](Behaviour* b) {
        if (b->started) b->FixedUpdate();
    });
    RunStep(HookKind::PreStep, Time::fixedDeltaTime);
    RunStep(HookKind::Simulate, Time::fixedDeltaTime);
    RunStep(HookKind::PostStep, Time::fixedDeltaTime);
    detail::Routines::RunPhase(detail::RoutinePhase::Fixed);
    Time::inFixedTimeStep = false;
    Time::time = frameTime;
    Time::timeAsDouble = frameTimeD;
    Time::deltaTime = frameDelta;
}
}  // namespace

int Engine::AddPump(Hook hook) { return Add(HookKind::Pump, std::move(hook), nullptr); }
int Engine::AddPreStep(StepHook hook) { return Add(HookKind::PreStep, nullptr, std::move(hook)); }
int Engine::AddSimulate(StepHook hook) { return Add(HookKind::Simulate, nullptr, std::move(hook)); }
int Engine::AddPostStep(StepHook hook) { return Add(HookKind::PostStep, nullptr, std::move(hook)); }
int Engine::AddRender(Hook hook) { return Add(HookKind::Render, std::move(hook), nullptr); }
void Engine::RemoveHook(int id) {
    H().entries.erase(id);
    Dirty();
}

void Engine::Step(float dt) {
    if (dt < 0) dt = 0;
    Time::frameCount++;
    Time::realtimeSinceStartup = static_cast<float>(Clock::Get().RealtimeSeconds());
    Time::unscaledDeltaTime = dt;
    Time::unscaledTime += dt;
    float scaled = std::min(dt, Time::maximumDeltaTime) * Time::timeScale;
    Time::deltaTime = scaled;
    Time::timeAsDouble += scaled;
    Time::frameTimeAsDouble = Time::timeAsDouble;
    Time::time = static_cast<float>(Time::timeAsDouble);

    // 1. platform events, input, network
    Run(HookKind::Pump);

    // New behaviours start before their first fixed step as well as before their first Update.
    StartFresh();

    // 2. fixed steps up to the frame's time
    if (Time::fixedDeltaTime > 0) {
        int steps = 0;
        int cap = static_cast<int>(Time::maximumDeltaTime / Time::fixedDeltaTime) + 1;
        while (fixedTimeAcc + Time::fixedDeltaTime <= Time::timeAsDouble + 1e-9 && steps < cap) {
            FixedStep();
            ++steps;
        }
        // A long stall drops the steps it could not run rather than spiralling.
        if (steps == cap) fixedTimeAcc = std::max(fixedTimeAcc, Time::timeAsDouble - Time::fixedDeltaTime);
    }

    // 3. Start of new behaviours, Update, routines
    StartFresh();
    ForPhase(Behaviour::kUpdate, [](Behaviour* b) {
        if (b->started) b->Update();
    });
    detail::Routines::RunPhase(detail::RoutinePhase::Update);

    // 4. LateUpdate, rendering, end of frame, destroys, scene changes
    ForPhase(Behaviour::kLateUpdate, [](Behaviour* b) {
        if (b->started) b->LateUpdate();
    });
    Run(HookKind::Render);
    detail::Routines::RunPhase(detail::RoutinePhase::EndOfFrame);
    World::FlushDestroys();
    SceneManager::ProcessPending();
}

void Engine::StepFrames(int frames, float dt) {
    for (int i = 0; i < frames && !quitRequested; ++i) Step(dt);
}

void Engine::RaiseApplicationPause(bool paused) {
    ForActive([&](Behaviour* b) { b->OnApplicationPause(paused); });
}

void Engine::RaiseApplicationFocus(bool focused) {
    ForActive([&](Behaviour* b) { b->OnApplicationFocus(focused); });
}

void Engine::Reset() {
    World::Clear();
    SceneManager::Reset();
    fixedTimeAcc = 0;
    Time::time = 0;
    Time::timeAsDouble = 0;
    Time::frameTimeAsDouble = 0;
    Time::deltaTime = 0;
    Time::unscaledTime = 0;
    Time::unscaledDeltaTime = 0;
    Time::fixedTime = 0;
    Time::timeScale = 1;
    Time::frameCount = 0;
    Time::inFixedTimeStep = false;
    quitRequested = false;
}

}  // namespace engine
