/*
 * Schedules coroutines cooperatively from the frame loop. Start takes over a coroutine and runs it
 * to its first suspension; there an awaitable's await_suspend records in the RoutineState what to
 * wait for, and RunPhase resumes the routine once Ready finds that condition met. Stopping only
 * sets a flag, and Sweep later destroys the coroutine frame. The single Scheduler has no locking,
 * so calls must come from one thread.
 */
#include "engine/core/Routine.h"

#include <map>
#include <memory>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {
namespace detail {

enum class WaitKind { None, Frame, Seconds, RealSeconds, Fixed, EndOfFrame, Until, While, Routine };

// Held by unique_ptr so its address stays fixed: the coroutine's promise keeps a raw pointer to
// it.
struct RoutineState {
    uint64_t id = 0;
    Behaviour* owner = nullptr;
    std::string name;
    Routine::Handle handle;
    WaitKind wait = WaitKind::None;
    int waitFrame = 0;        // frame in which the wait began
    uint64_t waitPass = 0;    // phase pass in which the wait began (fixed / end of frame)
    // Deadline on the Time clock for Seconds, on the realtime clock for RealSeconds.
    double until = 0;
    std::function<bool()> pred;
    // An id rather than a pointer, since the awaited routine may be swept before the waiter looks.
    uint64_t waitOn = 0;
    bool running = false;
    bool stopped = false;
    bool done = false;
};

namespace {
struct Scheduler {
    std::map<uint64_t, std::unique_ptr<RoutineState>> states;  // by start order
    // Starts at 1 because id 0 marks an empty RoutineHandle.
    uint64_t nextId = 1;
    uint64_t fixedPass = 0;
    uint64_t endPass = 0;
};

Scheduler& S() {
    static Scheduler s;
    return s;
}

RoutineState* Find(uint64_t id) {
    auto& st = S().states;
    auto it = st.find(id);
    return it == st.end() ? nullptr : it->second.get();
}

// Valid only for a coroutine whose return type is Routine; the cast from the untyped handle is
// unchecked.
RoutineState* StateOf(std::coroutine_handle<> h) {
    return Routine::Handle::from_address(h.address()).promise().state;
}

// An id no longer in the map was swept, so it counts as finished.
bool Finished(uint64_t id) {
    RoutineState* s = Find(id);
    return !s || s->done || s->stopped;
}

void Resume(RoutineState* s) {
    // Cleared first, because the next co_await fills in the new wait while resume() is still
    // executing.
    s->wait = WaitKind::None;
    s->pred = nullptr;
    // Keeps Sweep from destroying a frame that is still executing, and Ready from resuming it
    // again.
    s->running = true;
    s->handle.resume();
    s->running = false;
    if (s->handle.done()) s->done = true;
}

// Frees routines that ended or were stopped; returns true when any went away.
bool Sweep() {
    bool any = false;
    auto& st = S().states;
    for (auto it = st.begin(); it != st.end();) {
        RoutineState* s = it->second.get();
        if ((s->done || s->stopped) && !s->running) {
            Routine::Handle h = s->handle;
            // The entry leaves the map before the frame is destroyed, so destructors of the
            // routine's locals that ask about this id find it finished; keep holds the state alive
            // meanwhile.
            auto keep = std::move(it->second);
            it = st.erase(it);
            if (h) h.destroy();
            any = true;
        } else {
            ++it;
        }
    }
    return any;
}

// Frame-based waits need a later frame: one begun in frame 10 can end in frame 11 at the earliest,
// even for zero seconds or a predicate that already holds.
bool Ready(RoutineState* s, RoutinePhase phase) {
    if (s->done || s->stopped || s->running) return false;
    switch (s->wait) {
        case WaitKind::Frame:
            return phase == RoutinePhase::Update && s->waitFrame < Time::frameCount;
        case WaitKind::Seconds:
            return phase == RoutinePhase::Update && s->waitFrame < Time::frameCount &&
                   Time::timeAsDouble >= s->until;
        case WaitKind::RealSeconds:
            return phase == RoutinePhase::Update && s->waitFrame < Time::frameCount &&
                   Clock::Get().RealtimeSeconds() >= s->until;
        case WaitKind::Until:
            return phase == RoutinePhase::Update && s->waitFrame < Time::frameCount && s->pred && s->pred();
        case WaitKind::While:
            return phase == RoutinePhase::Update && s->waitFrame < Time::frameCount && !(s->pred && s->pred());
        case WaitKind::Fixed:
            return phase == RoutinePhase::Fixed && s->waitPass < S().fixedPass;
        case WaitKind::EndOfFrame:
            return phase == RoutinePhase::EndOfFrame && s->waitPass < S().endPass;
        // No phase test, so a waiter can continue in the same phase in which the awaited routine
        // ended.
        case WaitKind::Routine:
            return Finished(s->waitOn);
        case WaitKind::None:
            return false;
    }
    return false;
}
}  // namespace

RoutineHandle Routines::Start(Behaviour* owner, Routine routine, const std::string& name) {
    if (!routine.valid()) return {};
    auto state = std::make_unique<RoutineState>();
    RoutineState* s = state.get();
    s->id = S().nextId++;
    s->owner = owner;
    s->name = name;
    s->handle = routine.Release();
    // Must be set before Resume, since await_suspend reaches the state through the promise.
    s->handle.promise().state = s;
    S().states.emplace(s->id, std::move(state));
    uint64_t id = s->id;
    // Runs the first step before returning, so the routine may already be finished when the caller
    // gets its handle.
    Resume(s);
    return RoutineHandle(id);
}

void Routines::StopNamed(Behaviour* owner, const std::string& name) {
    for (auto& [id, s] : S().states)
        if (s->owner == owner && s->name == name) s->stopped = true;
}

void Routines::Stop(Behaviour* owner, uint64_t id) {
    RoutineState* s = Find(id);
    if (s && s->owner == owner) s->stopped = true;
}

void Routines::StopAll(Behaviour* owner) {
    for (auto& [id, s] : S().states)
        if (s->owner == owner) s->stopped = true;
}

// A routine that calls this from its own step survives the Sweep; clearing its owner leaves no
// pointer to the dying behaviour until a later Sweep frees it.
void Routines::Kill(Behaviour* owner) {
    StopAll(owner);
    for (auto& [id, s] : S().states)
        if (s->owner == owner) s->owner = nullptr;
    Sweep();
}

int Routines::CountRunning(const Behaviour* owner) {
    int n = 0;
    for (auto& [id, s] : S().states) n += s->owner == owner && !s->done && !s->stopped;
    return n;
}

void Routines::RunPhase(RoutinePhase phase) {
    // Counted before the checks: a wait begun during pass 5 stores 5 and is ready in pass 6, not
    // again in the same pass.
    if (phase == RoutinePhase::Fixed) S().fixedPass++;
    if (phase == RoutinePhase::EndOfFrame) S().endPass++;
    // Keep going while routines that waited on others become ready; bounded so that a
    // pathological chain can't spin forever.
    for (int round = 0; round < 64; ++round) {
        Sweep();
        // Ids are collected first because a resumed routine may start or kill others and so change
        // the map.
        std::vector<uint64_t> ready;
        for (auto& [id, s] : S().states)
            if (Ready(s.get(), phase)) ready.push_back(id);
        if (ready.empty()) break;
        for (uint64_t id : ready) {
            RoutineState* s = Find(id);
            // Tested again, as a routine resumed earlier in this round may have stopped this one
            // or changed its condition. Predicates can therefore run more than once per phase and
            // should have no side effects.
            if (s && Ready(s, phase)) Resume(s);
        }
    }
    Sweep();
}

// nextId is kept, so handles from before the reset can't match a routine started later.
void Routines::Reset() {
    auto& st = S().states;
    for (auto& [id, s] : st) s->stopped = true;
    Sweep();
}

}  // namespace detail

using detail::RoutineState;
using detail::StateOf;
using detail::WaitKind;

Routine Routine::promise_type::get_return_object() { return Routine(Handle::from_promise(*this)); }

// Called while the exception is being handled, so the bare throw rethrows it for logging. The
// coroutine then reaches its final suspend and counts as done, and routines waiting on it continue
// as after a normal end.
void Routine::promise_type::unhandled_exception() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Routine failed: ") + e.what());
    } catch (...) {
        Log::Error("Routine failed with an unknown exception");
    }
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = o.handle_;
        o.handle_ = {};
    }
    return *this;
}

// Destroys only a coroutine that was never handed over; Release leaves the handle empty.
Routine::~Routine() {
    if (handle_) handle_.destroy();
}

// The child's first step runs inside Start. If it ends there, returning false continues the parent
// at once; otherwise the parent is parked on the child's id.
bool Routine::await_suspend(std::coroutine_handle<> h) {
    RoutineState* parent = StateOf(h);
    // The child shares the owner, so StopAll reaches it, but its empty name means StopNamed with
    // the parent's name does not.
    RoutineHandle child = detail::Routines::Start(parent->owner, std::move(*this), std::string());
    if (detail::Finished(child.id())) return false;
    parent->wait = WaitKind::Routine;
    parent->waitOn = child.id();
    return true;
}

bool RoutineHandle::IsRunning() const { return id_ != 0 && !detail::Finished(id_); }

bool RoutineHandle::await_ready() const noexcept { return id_ == 0 || detail::Finished(id_); }

bool RoutineHandle::await_suspend(std::coroutine_handle<> h) {
    RoutineState* s = StateOf(h);
    s->wait = WaitKind::Routine;
    s->waitOn = id_;
    return true;
}

void NextFrame::await_suspend(std::coroutine_handle<> h) const {
    RoutineState* s = StateOf(h);
    s->wait = WaitKind::Frame;
    s->waitFrame = Time::frameCount;
}

void WaitForSeconds::await_suspend(std::coroutine_handle<> h) const {
    RoutineState* s = StateOf(h);
    s->wait = WaitKind::Seconds;
    s->waitFrame = Time::frameCount;
    // Counted on the frame clock it is checked against, also when the wait begins in a fixed
    // step: the fixed-step clock runs up to a step behind, by as much as the frames before left.
    s->until = (Time::inFixedTimeStep ? Time::frameTimeAsDouble : Time::timeAsDouble) + seconds;
}

// Stores the deadline from the same clock that Ready reads.
void WaitForRealSeconds::await_suspend(std::coroutine_handle<> h) const {
    RoutineState* s = StateOf(h);
    s->wait = WaitKind::RealSeconds;
    s->waitFrame = Time::frameCount;
    s->until = Clock::Get().RealtimeSeconds() + seconds;
}

void WaitForFixedUpdate::await_suspend(std::coroutine_handle<> h) const {
    RoutineState* s = StateOf(h);
    s->wait = WaitKind::Fixed;
    s->waitPass = detail::S().fixedPass;
}

void WaitForEndOfFrame::await_suspend(std::coroutine_handle<> h) const {
    RoutineState* s = StateOf(h);
    s->wait = WaitKind::EndOfFrame;
    s->waitPass = detail::S().endPass;
}

// The first test comes in a later frame's Update phase; an empty predicate never becomes ready.
void WaitUntil::await_suspend(std::coroutine_handle<> h) const {
    RoutineState* s = StateOf(h);
    s->wait = WaitKind::Until;
    s->waitFrame = Time::frameCount;
    s->pred = pred;
}

// The reverse of WaitUntil: an empty predicate counts as false, so the wait ends in the next
// frame.
void WaitWhile::await_suspend(std::coroutine_handle<> h) const {
    RoutineState* s = StateOf(h);
    s->wait = WaitKind::While;
    s->waitFrame = Time::frameCount;
    s->pred = pred;
}

}  // namespace engine
