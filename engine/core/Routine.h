#pragma once
// Routines: C++20 coroutines owned by a behaviour and resumed by the frame loop.
//   Routine Blink() { while (true) { Toggle(); co_await WaitForSeconds(0.5f); } }
//   StartCoroutine(Blink());
// A stop takes effect at the routine's next resume: the step it is in always completes.
// Write routines as member functions (or lambdas that outlive them): a coroutine refers to the
// closure it came from, and its reference parameters to the caller's objects.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class Behaviour;
class Routine;

namespace detail {
struct RoutineState;
}

// Handle to a started routine (what StartCoroutine returns); empty when nothing was started.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(uint64_t id) : id_(id) {}
    uint64_t id() const { return id_; }
    bool IsRunning() const;
    explicit operator bool() const { return id_ != 0; }
    bool operator==(const RoutineHandle&) const = default;

    // co_await handle: wait until that routine has ended or was stopped.
    bool await_ready() const noexcept;
    bool await_suspend(std::coroutine_handle<> h);
    void await_resume() const noexcept {}

private:
    uint64_t id_ = 0;
};

class Routine {
public:
    struct promise_type {
        detail::RoutineState* state = nullptr;
        Routine get_return_object();
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    // Takes the coroutine out (the scheduler owns it from then on).
    Handle Release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }
    bool valid() const { return static_cast<bool>(handle_); }

    // co_await SubRoutine(): starts it on the same behaviour and waits for it to end.
    bool await_ready() const noexcept { return !handle_; }
    bool await_suspend(std::coroutine_handle<> h);
    void await_resume() const noexcept {}

private:
    Handle handle_;
};

// Awaitables.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

struct WaitForSeconds {
    explicit WaitForSeconds(float s) : seconds(s) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

struct WaitForRealSeconds {
    explicit WaitForRealSeconds(float s) : seconds(s) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

struct WaitForFixedUpdate {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

// Resumes in the first frame (after Update) in which the predicate holds.
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
    std::function<bool()> pred;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

struct WaitWhile {
    explicit WaitWhile(std::function<bool()> p) : pred(std::move(p)) {}
    std::function<bool()> pred;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

namespace detail {
enum class RoutinePhase { Fixed, Update, EndOfFrame };

struct Routines {
    static RoutineHandle Start(Behaviour* owner, Routine routine, const std::string& name);
    static void StopNamed(Behaviour* owner, const std::string& name);
    static void Stop(Behaviour* owner, uint64_t id);
    static void StopAll(Behaviour* owner);
    // The owner is going away: its routines are destroyed without being resumed.
    static void Kill(Behaviour* owner);
    static void RunPhase(RoutinePhase phase);
    static int CountRunning(const Behaviour* owner);
    static void Reset();
};
}  // namespace detail

}  // namespace engine
