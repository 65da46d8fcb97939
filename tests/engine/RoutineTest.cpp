/*
 * Checks when coroutines started on a behaviour resume, how they are stopped and what their
 * owner's state does to them. Routines and the frame callbacks of Host append to one shared list,
 * so a test starts routines, advances some frames and then compares the order or number of
 * entries. A routine runs up to its first wait as soon as it is started, so its first entry is
 * there before any frame. After that it moves on only as frames are stepped or the thing it waits
 * for ends.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"

using namespace engine;

namespace {
struct Host : Behaviour {
    // Refers to the fixture's static list, so entries from callbacks and from routines end up in
    // one order.
    std::vector<std::string>& log = EngineTest::trace;
    void Update() override { log.push_back("Update"); }
    void LateUpdate() override { log.push_back("LateUpdate"); }
    void FixedUpdate() override { log.push_back("FixedUpdate"); }

    Host() {
        // An endless routine that can be started by name. Started with "a" it logs a0 at once and
        // then a1, a2 and so on, one per frame, so the highest number shows how often it was
        // resumed.
        OnRoutine("Counter", [this](MsgArg a) -> Routine {
            for (int i = 0;; ++i) {
                log.push_back(a.AsString() + std::to_string(i));
                co_await NextFrame();
            }
        });
    }
};

// Logs on both sides of a single wait. Label and awaitable are taken by value and live in the
// coroutine's frame; the log is a reference and has to outlive the routine.
Routine Mark(std::vector<std::string>& log, std::string label, auto awaitable) {
    log.push_back(label + ":before");
    co_await awaitable;
    log.push_back(label + ":after");
}

int Count(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}
size_t IndexOf(const std::vector<std::string>& v, const std::string& s) {
    // A missing string gives v.size(). As the left side of EXPECT_LT that fails, because no index
    // is larger.
    return std::find(v.begin(), v.end(), s) - v.begin();
}
}  // namespace

using RoutineTest = EngineTest;

TEST_F(RoutineTest, WaitsResumeAtTheirPlaceInTheFrame) {
    GameObject* go = GameObject::Create("Host");
    Host* h = go->AddComponent<Host>();
    h->StartCoroutine(Mark(trace, "frame", NextFrame()));
    h->StartCoroutine(Mark(trace, "end", WaitForEndOfFrame()));
    h->StartCoroutine(Mark(trace, "fixed", WaitForFixedUpdate()));
    // All three have run up to their wait, in the order they were started, before a single frame
    // has passed.
    EXPECT_EQ(trace, (std::vector<std::string>{"frame:before", "end:before", "fixed:before"}));

    Frames(1, 0.02f);
    EXPECT_LT(IndexOf(trace, "FixedUpdate"), IndexOf(trace, "fixed:after"));
    EXPECT_LT(IndexOf(trace, "fixed:after"), IndexOf(trace, "Update"));
    EXPECT_LT(IndexOf(trace, "Update"), IndexOf(trace, "frame:after"));
    EXPECT_LT(IndexOf(trace, "frame:after"), IndexOf(trace, "LateUpdate"));
    EXPECT_LT(IndexOf(trace, "LateUpdate"), IndexOf(trace, "end:after"));
}

TEST_F(RoutineTest, TimedWaitsUseScaledOrRealTime) {
    GameObject* go = GameObject::Create("Host");
    Host* h = go->AddComponent<Host>();
    h->StartCoroutine(Mark(trace, "game", WaitForSeconds(0.25f)));
    h->StartCoroutine(Mark(trace, "real", WaitForRealSeconds(0.25f)));
    // Halves game time only. Each default frame is 0.1 of real time and so 0.05 of game time.
    Time::timeScale = 0.5f;
    Frames(2);  // game time 0.1, real 0.2
    EXPECT_EQ(Count(trace, "game:after") + Count(trace, "real:after"), 0);
    Frames(1);  // real 0.3
    EXPECT_EQ(Count(trace, "real:after"), 1);
    EXPECT_EQ(Count(trace, "game:after"), 0);
    // Two more frames would put game time at 0.25, where rounding decides. The third takes it
    // clearly past the wait.
    Frames(3);  // game 0.3
    EXPECT_EQ(Count(trace, "game:after"), 1);

    bool flag = false;
    // The condition reads flag through a reference, so the routine sees the change made below and
    // resumes in the next frame.
    h->StartCoroutine(Mark(trace, "until", WaitUntil([&] { return flag; })));
    Frames(3);
    EXPECT_EQ(Count(trace, "until:after"), 0);
    flag = true;
    Frames(1);
    EXPECT_EQ(Count(trace, "until:after"), 1);
}

// The fixed-step clock runs behind the frame's by whatever the frames before left over; a wait
// begun in a fixed step still lasts the same number of frames.
TEST_F(RoutineTest, AWaitBegunInAFixedStepLastsTheSameFramesWhateverTheClockPhase) {
    struct Starter : Behaviour {
        bool armed = false;
        bool done = false;
        void FixedUpdate() override {
            if (!armed) return;
            armed = false;
            // self is passed as a parameter because the lambda is a temporary that is gone after
            // this statement. A capture would go with it, while parameters are copied into the
            // coroutine's frame.
            StartCoroutine([](Starter* self) -> Routine {
                co_await WaitForSeconds(0.25f);
                self->done = true;
            }(this));
        }
    };
    std::vector<int> frames;
    for (int lead = 0; lead < 6; ++lead) {
        Engine::Reset();
        Starter* s = GameObject::Create("Starter")->AddComponent<Starter>();
        Frames(lead, 1.0f / 60.0f);  // leaves the fixed-step clock lead/6 of a step behind
        Frames(1, 0.02f);
        // Armed between frames, so the routine starts in the next fixed step and n includes the
        // frame it starts in.
        s->armed = true;
        int n = 0;
        // The limit of 100 turns a wait that never ends into a failed check instead of a hang.
        while (!s->done && n < 100) {
            Frames(1, 0.02f);
            ++n;
        }
        frames.push_back(n);
    }
    for (int lead = 1; lead < 6; ++lead) EXPECT_EQ(frames[static_cast<size_t>(lead)], frames[0]) << lead;
    // 0.25 / 0.02 is 12.5 steps, which takes 13 frames, or 14 with the starting one.
    EXPECT_GE(frames[0], 13);
    EXPECT_LE(frames[0], 14);
}

TEST_F(RoutineTest, NamedRoutinesStartCopiesAndStopByName) {
    GameObject* go = GameObject::Create("Host");
    Host* h = go->AddComponent<Host>();
    h->StartCoroutine("Counter", std::string("a"));
    h->StartCoroutine("Counter", std::string("b"));  // starting by name keeps the running copy
    EXPECT_EQ(h->RunningRoutines(), 2);
    Frames(1);
    EXPECT_EQ(Count(trace, "a1") + Count(trace, "b1"), 2);
    // Stopping by name ends both copies, whereas stopping through a handle, as done below, ends
    // just that one.
    h->StopCoroutine("Counter");
    Frames(2);
    EXPECT_EQ(Count(trace, "a2") + Count(trace, "b2"), 0);
    EXPECT_EQ(h->RunningRoutines(), 0);

    LogCapture log;
    // An unknown name gives an empty handle and an error in the log.
    EXPECT_FALSE(h->StartCoroutine("Missing"));
    EXPECT_TRUE(log.Contains(LogType::Error, "Missing"));

    RoutineHandle one = h->StartCoroutine("Counter", std::string("c"));
    h->StartCoroutine("Counter", std::string("d"));
    h->StopCoroutine(one);
    Frames(1);
    EXPECT_EQ(Count(trace, "c1"), 0);
    EXPECT_EQ(Count(trace, "d1"), 1);
}

TEST_F(RoutineTest, StopAllFromInsideFinishesTheCurrentStep) {
    GameObject* go = GameObject::Create("Host");
    Host* h = go->AddComponent<Host>();
    h->StartCoroutine("Counter", std::string("x"));
    auto stopper = [](Host* self, std::vector<std::string>& log) -> Routine {
        co_await NextFrame();
        // Stopping does not cut off the routine that asks for it. It runs on to its next co_await
        // and is not resumed from there, so the entry below is still written.
        self->StopAllCoroutines();
        log.push_back("rest-of-step");
        co_await NextFrame();
        log.push_back("never");
    };
    h->StartCoroutine(stopper(h, trace));
    Frames(3);
    EXPECT_EQ(Count(trace, "rest-of-step"), 1);
    EXPECT_EQ(Count(trace, "never"), 0);
    EXPECT_EQ(Count(trace, "x2"), 0);
    EXPECT_EQ(h->RunningRoutines(), 0);
}

TEST_F(RoutineTest, AwaitingRoutinesAndStoppedOnes) {
    GameObject* go = GameObject::Create("Host");
    Host* h = go->AddComponent<Host>();
    auto child = [](std::vector<std::string>& log) -> Routine {
        co_await WaitForSeconds(0.15f);
        log.push_back("child-done");
    };
    auto parent = [child](std::vector<std::string>& log) -> Routine {
        co_await child(log);
        log.push_back("parent-after-child");
    };
    h->StartCoroutine(parent(trace));
    // The child's 0.15 ends within the second frame of 0.1, and the parent goes on in that same
    // frame.
    Frames(2);
    EXPECT_EQ(Count(trace, "parent-after-child"), 1);
    EXPECT_LT(IndexOf(trace, "child-done"), IndexOf(trace, "parent-after-child"));

    // A waiter on a routine that gets stopped resumes instead of waiting forever.
    RoutineHandle forever = h->StartCoroutine("Counter", std::string("f"));
    auto waiter = [](RoutineHandle target, std::vector<std::string>& log) -> Routine {
        co_await target;
        log.push_back("waiter-resumed");
    };
    h->StartCoroutine(waiter(forever, trace));
    Frames(2);
    EXPECT_EQ(Count(trace, "waiter-resumed"), 0);
    h->StopCoroutine(forever);
    Frames(1);
    EXPECT_EQ(Count(trace, "waiter-resumed"), 1);
}

TEST_F(RoutineTest, DeactivationStopsRoutinesButDisablingDoesNot) {
    GameObject* go = GameObject::Create("Host");
    Host* h = go->AddComponent<Host>();
    h->StartCoroutine("Counter", std::string("k"));
    // Disabling takes away the callbacks but leaves the routines running. Deactivating the object,
    // further down, ends them.
    h->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(Count(trace, "k1"), 1);
    EXPECT_EQ(Count(trace, "Update"), 0);  // a disabled behaviour gets no Update
    go->SetActive(false);
    Frames(1);
    EXPECT_EQ(Count(trace, "k2"), 0);
    EXPECT_EQ(h->RunningRoutines(), 0);

    LogCapture log;
    // An inactive object refuses to start a routine: the handle is empty and an error is logged.
    EXPECT_FALSE(h->StartCoroutine("Counter"));
    EXPECT_TRUE(log.Contains(LogType::Error, "inactive"));
}

TEST_F(RoutineTest, DestroyingTheOwnerEndsItsRoutines) {
    GameObject* go = GameObject::Create("Host");
    Host* h = go->AddComponent<Host>();
    h->StartCoroutine("Counter", std::string("z"));
    Destroy(go);
    // Runs longer than the one frame the object has left, so a routine that survived its owner
    // would get to log z2.
    Frames(3);
    // The destroy lands at the end of the frame, after that frame's resume.
    EXPECT_EQ(Count(trace, "z1"), 1);
    EXPECT_EQ(Count(trace, "z2"), 0);
}
