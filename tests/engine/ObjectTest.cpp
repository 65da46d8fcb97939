/*
 * Checks how game objects and components are created, found, copied, switched on and off and
 * destroyed, by building small scenes and running frames over them. Probe behaviours write to the
 * fixture's shared trace or count their own calls, so a test can read back what ran and in what
 * order. A test makes its changes and then calls Frames(n), which is when deferred work such as
 * Start, resumed routines and destruction shows. The later tests target results kept between
 * calls, such as activity, world matrices and cast answers, and compare them after each change
 * with values counted by hand or computed afresh.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/core/ComponentCast.h"

using namespace engine;

namespace {
// Logs each lifecycle callback under the tagName held at that moment. Awake and OnEnable can run
// inside AddComponent, before a test has set the name, so those two may appear under the default
// "t".
struct Tracer : Behaviour {
    std::string tagName = "t";
    void Awake() override { trace.push_back(tagName + ".Awake"); }
    void OnEnable() override { trace.push_back(tagName + ".OnEnable"); }
    void Start() override { trace.push_back(tagName + ".Start"); }
    void Update() override { trace.push_back(tagName + ".Update"); }
    void LateUpdate() override { trace.push_back(tagName + ".LateUpdate"); }
    void OnDisable() override { trace.push_back(tagName + ".OnDisable"); }
    void OnDestroy() override { trace.push_back(tagName + ".OnDestroy"); }
    // A reference to the fixture's vector, not a copy: trace.clear() in a test also empties what
    // the probes append to.
    static inline std::vector<std::string>& trace = EngineTest::trace;
};

// Both handlers are registered in the constructor but read id only when a message arrives, so an
// id assigned after AddComponent still shows in the trace.
struct Receiver : Behaviour {
    std::string id;
    Receiver() {
        OnMessage("Ping", [this](const MsgArg& a) { trace.push_back(id + ":" + std::to_string(a.AsInt())); });
        // The argument is taken by value so that the coroutine frame owns it across the wait. The
        // captured this stays in the lambda object, which therefore has to outlive the suspended
        // routine, because id is read again after the wait.
        OnRoutine("Slow", [this](MsgArg a) -> Routine {
            trace.push_back(id + ":slow-begin:" + a.AsString());
            co_await NextFrame();
            trace.push_back(id + ":slow-end");
        });
    }
    static inline std::vector<std::string>& trace = EngineTest::trace;
};

// Frame code reached through a base class, or declared out of reach, still runs.
struct CountsFrames : Behaviour {
    // Plain counters rather than trace entries, so a test can check each instance by itself.
    int fixed = 0, updates = 0, lates = 0;
    void FixedUpdate() override { ++fixed; }
};
struct CountsMore : CountsFrames {
    void Update() override { ++updates; }
};
// LateUpdate is private here because class members default to private, yet a virtual call through
// the base still reaches it. The counters stay readable because the inheritance is public.
class HidesLate : public CountsMore {
    void LateUpdate() override { ++lates; }
};
struct Quiet : Behaviour {};  // no frame code, like a renderer
// Runs during static initialisation, so the name is known before a test asks
// ComponentRegistry::Add for it. The string must match the one used there.
const bool hidesLateRegistered = ComponentRegistry::Register<HidesLate>("HidesLate");

// Carries two kinds of reference and a plain value, so one Instantiate call can show which
// references are redirected and which are kept.
struct Holder : Behaviour {
    Ref<GameObject> target;
    Ref<Holder> peer;
    int number = 0;
    void Fields(FieldIO& io) override;
};
}  // namespace

#include "engine/core/Fields.h"
// Pairs each key with its member. The copy test depends on all three entries: number has to arrive
// as 42, and target and peer have to be seen as references to be redirected.
void Holder::Fields(FieldIO& io) {
    io("target", target);
    io("peer", peer);
    io("number", number);
}

using ObjectTest = EngineTest;

TEST_F(ObjectTest, MessagesReachReceiversInComponentOrderAndRoutinesRunToFirstWait) {
    GameObject* go = GameObject::Create("FrameworkObject");
    go->AddComponent<Receiver>()->id = "a";
    // A behaviour without handlers sits between the two receivers, so delivery has to pass over it
    // and still reach "b".
    go->AddComponent<Behaviour>();
    go->AddComponent<Receiver>()->id = "b";

    go->SendMessage("Ping", 7);
    go->SendMessage("Slow", std::string("x"));
    // Both slow-begin entries are present before any frame has run: each routine starts inside
    // SendMessage and returns to it at its first wait.
    EXPECT_EQ(trace, (std::vector<std::string>{"a:7", "b:7", "a:slow-begin:x", "b:slow-begin:x"}));
    Frames(1);
    EXPECT_EQ(trace.back(), "b:slow-end");

    LogCapture log;
    // The last argument says whether a receiver is required. Without one, false stays silent and
    // true logs an error naming the message.
    go->SendMessage("Nobody", {}, false);
    EXPECT_EQ(log.Count(LogType::Error), 0);
    go->SendMessage("Nobody", {}, true);
    EXPECT_TRUE(log.Contains(LogType::Error, "Nobody"));
}

TEST_F(ObjectTest, LifecycleOrderAndDeferredAwakeOfInactiveObjects) {
    GameObject* go = GameObject::Create("A");
    go->AddComponent<Tracer>()->tagName = "a";  // renamed after its Awake and OnEnable ran
    EXPECT_EQ(trace, (std::vector<std::string>{"t.Awake", "t.OnEnable"}));
    Frames(1);
    // The trace was not cleared, so the first two entries are the earlier ones. Start, Update and
    // LateUpdate all come in the behaviour's first frame.
    EXPECT_EQ(trace, (std::vector<std::string>{"t.Awake", "t.OnEnable", "a.Start", "a.Update", "a.LateUpdate"}));

    trace.clear();
    GameObject* off = GameObject::Create("Off");
    // Deactivated before the component is added, which holds Awake back. The name is then set in
    // time, so Awake would be logged as "off.Awake".
    off->SetActive(false);
    off->AddComponent<Tracer>()->tagName = "off";
    Frames(1);
    // Counts one entry instead of expecting an empty trace, because the active object "A" keeps
    // logging its own updates in this frame.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "off.Awake"), 0);
    off->SetActive(true);
    // Activation runs the held-back callbacks inside SetActive, with no frame needed. OnEnable is
    // last, so Start has not run yet.
    EXPECT_EQ(trace.back(), "off.OnEnable");

    trace.clear();
    go->SetActive(false);
    EXPECT_EQ(trace, (std::vector<std::string>{"a.OnDisable"}));
}

TEST_F(ObjectTest, DestroyTakesEffectAtEndOfFrameAndRefsReadNull) {
    GameObject* parent = GameObject::Create("P");
    GameObject* child = GameObject::Create("C");
    child->transform()->SetParent(parent->transform());
    child->AddComponent<Tracer>()->tagName = "c";
    // Refs turn false once their object is destroyed, while the raw pointers would dangle. After
    // the frame below only the refs may be used.
    Ref<GameObject> rp(parent), rc(child);

    Destroy(parent);
    EXPECT_TRUE(rp);  // still there for the rest of the frame
    EXPECT_EQ(GameObject::Find("C"), child);
    Frames(1);
    EXPECT_FALSE(rp);
    // Only the parent was passed to Destroy; the child goes with it and still gets its OnDestroy.
    EXPECT_FALSE(rc);
    EXPECT_EQ(GameObject::Find("P"), nullptr);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "c.OnDestroy"), trace.end());

    GameObject* later = GameObject::Create("Later");
    Ref<GameObject> rl(later);
    Destroy(later, 0.25f);
    // Each frame is 0.1 s. After two, 0.2 s is short of the 0.25 s delay; the third reaches 0.3 s
    // and the object goes.
    Frames(2);  // 0.2 s
    EXPECT_TRUE(rl);
    Frames(1);
    EXPECT_FALSE(rl);

    GameObject* host = GameObject::Create("Host");
    Ref<Tracer> comp(host->AddComponent<Tracer>());
    // Destroying a component leaves its object alive, with its transform in place.
    Destroy(comp);
    Frames(1);
    EXPECT_FALSE(comp);
    EXPECT_EQ(host->GetComponent<Tracer>(), nullptr);
    EXPECT_NE(host->transform(), nullptr);
}

TEST_F(ObjectTest, FindByNamePathAndDepth) {
    GameObject* ui = GameObject::Create("UI");
    GameObject* panel = GameObject::Create("Panel");
    GameObject* button = GameObject::Create("Button");
    panel->transform()->SetParent(ui->transform());
    button->transform()->SetParent(panel->transform());

    // A bare name matches at any depth, while a name with slashes is followed link by link from
    // the root.
    EXPECT_EQ(GameObject::Find("Button"), button);
    EXPECT_EQ(GameObject::Find("UI/Panel/Button"), button);
    EXPECT_EQ(ui->transform()->Find("Panel/Button"), button->transform());
    EXPECT_EQ(ui->transform()->Find("Button"), nullptr);  // not a direct child
    EXPECT_EQ(ui->transform()->FindDeep("Button"), button->transform());
    // Button's own flag stays on, but an inactive ancestor is enough to hide it from
    // GameObject::Find. FindDeep on a transform ignores activity.
    panel->SetActive(false);
    EXPECT_EQ(GameObject::Find("Button"), nullptr);  // only active objects
    EXPECT_EQ(ui->transform()->FindDeep("Button"), button->transform());
}

TEST_F(ObjectTest, HierarchyKeepsWorldPoseWhenReparenting) {
    GameObject* parent = GameObject::Create("P");
    parent->transform()->SetPosition({10, 0, 0});
    parent->transform()->SetEulerAngles({0, 90, 0});
    parent->transform()->SetLocalScale({2, 2, 2});
    GameObject* child = GameObject::Create("C");
    child->transform()->SetPosition({10, 0, 2});
    // With true the world pose is kept and the local one recomputed. The child is (0, 0, 2) from
    // the parent in the world; undoing the 90 degree turn gives (-2, 0, 0), and dividing by the
    // scale of 2 gives (-1, 0, 0).
    child->transform()->SetParent(parent->transform(), true);

    Vector3 lp = child->transform()->localPosition();
    EXPECT_NEAR(lp.x, -1, 1e-4);  // +z in the world is -x in a frame turned 90 degrees about y
    EXPECT_NEAR(lp.z, 0, 1e-4);
    Vector3 wp = child->transform()->position();
    EXPECT_NEAR(wp.z, 2, 1e-4);
    // A point taken to the world and back must return unchanged, which covers position, rotation
    // and scale of both links together.
    Vector3 back = child->transform()->InverseTransformPoint(child->transform()->TransformPoint({1, 2, 3}));
    EXPECT_NEAR(back.y, 2, 1e-4);

    GameObject* second = GameObject::Create("D");
    second->transform()->SetParent(parent->transform());
    // The second child was appended at index 1. Moving it to 0 pushes the first child from 0 to 1.
    second->transform()->SetSiblingIndex(0);
    EXPECT_EQ(parent->transform()->GetChild(0), second->transform());
    EXPECT_EQ(child->transform()->GetSiblingIndex(), 1);
    // A parent can't become its own descendant's child.
    parent->transform()->SetParent(child->transform());
    // The request is ignored as a whole: the parent stays a root, so no cycle forms.
    EXPECT_EQ(parent->transform()->parent(), nullptr);
}

TEST_F(ObjectTest, InstantiateCopiesTreeAndRedirectsInnerReferences) {
    GameObject* outside = GameObject::Create("Outside");
    GameObject* root = GameObject::Create("Car");
    GameObject* wheel = GameObject::Create("Wheel");
    wheel->transform()->SetParent(root->transform());
    wheel->transform()->SetLocalPosition({1, 2, 3});
    wheel->layer = 20;
    // Three cases are set up here: root to its own child, child back up to the root's component,
    // and child to an object outside the copied tree.
    Holder* h = root->AddComponent<Holder>();
    h->target = wheel;
    h->number = 42;
    Holder* h2 = wheel->AddComponent<Holder>();
    h2->target = outside;
    h2->peer = h;

    GameObject* copy = Instantiate(root);
    ASSERT_NE(copy, nullptr);
    // Asserted, not just expected, because GetChild(0) on the next line needs the child to exist.
    ASSERT_EQ(copy->transform()->childCount(), 1);
    GameObject* copyWheel = copy->transform()->GetChild(0)->gameObject();
    EXPECT_EQ(copyWheel->layer, 20);
    EXPECT_NEAR(copyWheel->transform()->localPosition().y, 2, 1e-6);
    Holder* ch = copy->GetComponent<Holder>();
    Holder* ch2 = copyWheel->GetComponent<Holder>();
    ASSERT_TRUE(ch && ch2);
    EXPECT_EQ(ch->number, 42);
    EXPECT_EQ(ch->target.get(), copyWheel);  // inner reference points into the copy
    EXPECT_EQ(ch2->peer.get(), ch);
    EXPECT_EQ(ch2->target.get(), outside);  // outer reference is kept
}

TEST_F(ObjectTest, ComponentQueriesSkipInactiveUnlessAsked) {
    GameObject* root = GameObject::Create("R");
    GameObject* kid = GameObject::Create("K");
    kid->transform()->SetParent(root->transform());
    kid->AddComponent<Tracer>();
    kid->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Tracer>(), nullptr);
    EXPECT_NE(root->GetComponentInChildren<Tracer>(true), nullptr);
    // The search includes the starting object: two transforms are the root's and the inactive
    // child's.
    EXPECT_EQ(root->GetComponentsInChildren<Transform>(true).size(), 2u);
    // The parent search also starts at the object itself, so it returns the child's own transform.
    EXPECT_EQ(kid->GetComponentInParent<Transform>(), kid->transform());
}

TEST_F(ObjectTest, DontDestroyOnLoadSurvivesSceneUnload) {
    GameObject* keep = GameObject::Create("Remote");
    DontDestroyOnLoad(keep);
    GameObject* gone = GameObject::Create("Splash");
    Ref<GameObject> rk(keep), rg(gone);
    // Takes effect at once, so the refs are read without running a frame.
    World::UnloadSceneObjects();
    EXPECT_TRUE(rk);
    EXPECT_FALSE(rg);
}

// Activity is kept between frames: every move, (de)activation and addition must still show at once.
TEST_F(ObjectTest, HierarchyActivityFollowsEveryChangeAfterQuietFrames) {
    GameObject* top = GameObject::Create("Top");
    GameObject* mid = GameObject::Create("Mid");
    GameObject* leaf = GameObject::Create("Leaf");
    GameObject* off = GameObject::Create("Off");
    off->SetActive(false);
    mid->transform()->SetParent(top->transform());
    leaf->transform()->SetParent(mid->transform());
    // Quiet frames let any kept activity settle, so the checks below would catch a stale answer.
    Frames(3);
    EXPECT_TRUE(leaf->activeInHierarchy());
    top->SetActive(false);
    EXPECT_FALSE(leaf->activeInHierarchy());
    top->SetActive(true);
    EXPECT_TRUE(leaf->activeInHierarchy());
    mid->transform()->SetParent(off->transform());
    EXPECT_FALSE(leaf->activeInHierarchy());
    // Becoming a root leaves only the leaf's own flag to decide, and that was never turned off.
    leaf->transform()->SetParent(nullptr);
    EXPECT_TRUE(leaf->activeInHierarchy());

    // A behaviour added after frames in which nothing changed still starts and updates.
    Frames(3);
    trace.clear();
    leaf->AddComponent<Tracer>()->tagName = "late";
    Frames(1);
    // (Awake and OnEnable run inside AddComponent, before the name is set.)
    EXPECT_EQ(trace, (std::vector<std::string>{"t.Awake", "t.OnEnable", "late.Start", "late.Update", "late.LateUpdate"}));
}

// The frame walks only behaviours with code for its phase: every way of making one must keep
// that code reachable, and toggling objects without frame code must not hide anyone's.
TEST_F(ObjectTest, EveryRouteToABehaviourKeepsItsFrameCode) {
    GameObject* made = GameObject::Create("Made");
    auto* added = made->AddComponent<HidesLate>();
    auto* named = static_cast<HidesLate*>(ComponentRegistry::Add(GameObject::Create("Named"), "HidesLate"));
    // Copied before any frame runs, so all three instances begin counting together and can share
    // the same expected numbers.
    GameObject* copy = Instantiate(made);
    auto* copied = copy->GetComponent<HidesLate>();
    ASSERT_NE(named, nullptr);
    ASSERT_NE(copied, nullptr);
    GameObject* shade = GameObject::Create("Shade");
    shade->AddComponent<Quiet>();
    GameObject* under = GameObject::Create("Under");
    under->transform()->SetParent(shade->transform());
    Frames(2);
    for (HidesLate* b : std::initializer_list<HidesLate*>{added, named, copied}) {
        // The number of fixed steps depends on the step length, so only a minimum is checked;
        // Update and LateUpdate run exactly once a frame.
        EXPECT_GE(b->fixed, 1);
        EXPECT_EQ(b->updates, 2);
        EXPECT_EQ(b->lates, 2);
    }
    // A quiet subtree toggles freely; a behaviour that comes under it later still updates.
    for (int i = 0; i < 3; ++i) {
        shade->SetActive(false);
        shade->SetActive(true);
        Frames(1);
    }
    shade->SetActive(false);
    // Added under an inactive parent: it must not update now, but must be picked up when the
    // parent is switched on.
    auto* late = under->AddComponent<HidesLate>();
    Frames(1);
    EXPECT_EQ(late->updates, 0) << "inactive";
    shade->SetActive(true);
    Frames(1);
    EXPECT_EQ(late->updates, 1);
    EXPECT_EQ(late->lates, 1);
    // Never under the toggled object, so it counts every frame: 2 + 3 + 1 + 1 = 7.
    EXPECT_EQ(added->updates, 7);
}

// World matrices are kept until something on the way to the root changes: every link counts,
// whichever transform was asked last.
TEST_F(ObjectTest, WorldMatricesFollowEveryLinkOfTheChain) {
    std::vector<Transform*> chain;
    for (int i = 0; i < 5; ++i) {
        GameObject* go = GameObject::Create("L" + std::to_string(i));
        if (!chain.empty()) go->transform()->SetParent(chain.back(), false);
        go->transform()->SetLocalPosition({1, 0, 0});
        go->transform()->SetLocalEulerAngles({0, 30, 0});
        chain.push_back(go->transform());
    }
    GameObject* other = GameObject::Create("Other");
    other->transform()->SetPosition({0, 5, 0});
    // Recomputes the matrix without using any kept one. Each parent is multiplied on the left, so
    // the third link gives L0 * L1 * L2.
    auto expected = [](const Transform* t) {
        Matrix4x4 m = Matrix4x4::identity();
        for (; t; t = t->parent()) m = Matrix4x4::TRS(t->localPosition(), t->localRotation(), t->localScale()) * m;
        return m;
    };
    auto check = [&](const char* what) {
        for (const Transform* t : chain) {
            const Matrix4x4 got = t->localToWorldMatrix(), want = expected(t);
            for (int k = 0; k < 16; ++k) EXPECT_NEAR(got.m[k], want.m[k], 1e-4) << what << ", " << t->gameObject()->name;
        }
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes build on each other. After the fifth, links 2 to 4 hang under "Other", so the
    // sixth must move those three and leave links 0 and 1 alone.
    const Change changes[] = {
        {"nothing", [] {}},
        {"the root moved", [&] { chain[0]->SetPosition({3, 0, 0}); }},
        {"a middle link turned", [&] { chain[2]->SetLocalEulerAngles({0, 0, 45}); }},
        {"the last link scaled", [&] { chain[4]->SetLocalScale({2, 2, 2}); }},
        {"the middle moved under another parent", [&] { chain[2]->SetParent(other->transform(), false); }},
        {"that parent moved", [&] { other->transform()->SetPosition({0, -5, 1}); }},
    };
    for (const Change& c : changes) {
        // Ask from the far end first once, then the near end, so both orders are seen.
        chain[4]->localToWorldMatrix();
        c.apply();
        check(c.what);
    }
}

namespace {
// Not a Component, so finding it from a Component pointer is a cast across to another base. The
// mark shows that the resulting pointer lands on the right subobject.
struct CastTarget {
    virtual ~CastTarget() = default;
    int mark = 7;
};
// Each N makes a distinct type, so 40 values across the two templates give 80 component types.
template <int N>
struct ManyKinds : Component {};
template <int N>
struct TargetKind : Component, CastTarget {};

// The comma folds expand in order: all the ManyKinds are added first, then all the TargetKinds.
template <int... N>
void AddKinds(GameObject* go, std::integer_sequence<int, N...>) {
    (go->AddComponent<ManyKinds<N>>(), ...);
    (go->AddComponent<TargetKind<N>>(), ...);
}
}  // namespace

// The cast answers stay right past the first few dozen types of component asked about.
TEST_F(ObjectTest, CachedCastsAnswerForEveryKindOfComponent) {
    GameObject* go = GameObject::Create("Kinds");
    AddKinds(go, std::make_integer_sequence<int, 40>());
    // The second pass repeats the questions, so answers stored by the first are checked against
    // dynamic_cast too.
    for (int pass = 0; pass < 2; ++pass) {
        int targets = 0, others = 0;
        for (auto& c : go->components()) {
            CastTarget* t = CachedCast<CastTarget>(c.get());
            EXPECT_EQ(t, dynamic_cast<CastTarget*>(c.get()));
            if (t) {
                EXPECT_EQ(t->mark, 7);
                ++targets;
            } else {
                ++others;
            }
        }
        EXPECT_EQ(targets, 40);
        EXPECT_EQ(others, 41);  // the kinds and the transform
    }
}
