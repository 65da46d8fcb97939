/*
 * Keeps the store of game objects and runs their lifecycle, then implements the object, component,
 * behaviour and message types that live in it. One WorldState, reached through W(), holds owners,
 * root order, queued destroys, the id map and cached lists of active behaviours. Edits to the tree
 * call Changed or HierarchyChanged, which drop caches and raise counters; readers rebuild on
 * demand. Hooks run in the order Awake, OnEnable, OnDisable, OnDestroy, guarded by flags on each
 * behaviour. To assemble a tree without hooks, suspend, build, resume, then call Activate on its
 * root. Destroy only queues; FlushDestroys does the work.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <unordered_map>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {

namespace {
// Holds the shared life record instead of the object, so a request can outlive its target: the
// object's destructor nulls life->target and the flush then skips the entry.
struct PendingDestroy {
    std::shared_ptr<detail::Life> life;
    double due;
};

// Only owned keeps objects alive; roots, byId and active hold plain pointers that must be removed
// or rebuilt when an object goes. The cached lists are derived from roots and can be dropped at
// any time.
struct WorldState {
    std::vector<std::unique_ptr<GameObject>> owned;
    std::vector<GameObject*> roots;
    std::vector<PendingDestroy> pending;
    std::unordered_map<uint64_t, Object*> byId;
    bool suspended = false;
    uint64_t nextId = 1;
    std::vector<Behaviour*> active;
    bool activeStale = true;
    std::shared_ptr<const std::vector<Ref<Behaviour>>> snapshot;
    std::shared_ptr<const std::vector<Ref<Behaviour>>> phaseSnapshots[3];  // FixedUpdate, Update, LateUpdate
    bool phasesKept = false;  // the set went stale by changes the phase lists do not see
};

WorldState& W() {
    static WorldState* w = new WorldState();  // never torn down: objects may outlive statics
    return *w;
}

// Tests only activeSelf, so the caller must start at a root or at an object already known to be
// active in the hierarchy. An inactive object cuts off its whole subtree, and disabled behaviours
// are left out.
void CollectActive(GameObject* go, std::vector<Behaviour*>& out) {
    if (!go->activeSelf()) return;
    for (auto& c : go->components())
        if (c->IsBehaviour() && !c->IsDestroyed()) {
            auto* b = static_cast<Behaviour*>(c.get());
            if (b->enabled()) out.push_back(b);
        }
    for (Transform* child : go->transform()->children()) CollectActive(child->gameObject(), out);
}

// Ignores activeSelf and enabled, so it may answer true for a subtree whose behaviours would not
// run. That errs on the careful side: the cost is a rebuild of the phase lists, while a wrong
// false would leave them out of date.
bool HasFrameWorkBelow(const GameObject* go) {
    for (auto& c : go->components())
        if (c->IsBehaviour() && !c->IsDestroyed()) {
            auto* b = static_cast<const Behaviour*>(c.get());
            if (b->phases != 0 || !b->started) return true;
        }
    for (Transform* child : go->transform()->children())
        if (HasFrameWorkBelow(child->gameObject())) return true;
    return false;
}

// Children are read after fn has run, so those that fn adds to go are visited too. The copy keeps
// the loop valid when fn reparents a child, but it holds plain pointers, so fn must not free an
// object still to be visited.
void Visit(GameObject* go, const std::function<void(GameObject*)>& fn) {
    fn(go);
    auto kids = go->transform()->children();
    for (Transform* child : kids) Visit(child->gameObject(), fn);
}

// Each flag is set before its hook runs, so a hook that leads back here does not get a second
// call. Enabled and active are read after Awake because Awake may switch the behaviour or its
// object off; OnEnable then waits for a later activation.
void AwakeAndEnable(Behaviour* b) {
    if (!b->awoken) {
        b->awoken = true;
        b->Awake();
    }
    if (b->enabled() && !b->enableDelivered && b->gameObject()->activeInHierarchy()) {
        b->enableDelivered = true;
        b->OnEnable();
    }
}

// OnDisable pairs with a delivered OnEnable: a behaviour that never got the one does not get the
// other. Running coroutines are left alone here; callers that need them stopped do so themselves.
void DisableBehaviour(Behaviour* b) {
    if (b->enableDelivered) {
        b->enableDelivered = false;
        b->OnDisable();
    }
}
}  // namespace

int World::activeScene = 0;

// The world keeps the owning pointer and the caller gets a plain one, valid until the object is
// destroyed. A new object starts as the last root and takes the current activeScene as its scene
// slot.
GameObject* World::NewObject(std::string name) {
    auto go = std::make_unique<GameObject>(std::move(name));
    GameObject* raw = go.get();
    raw->scene = activeScene;
    W().owned.push_back(std::move(go));
    W().roots.push_back(raw);
    Changed();
    return raw;
}

const std::vector<GameObject*>& World::Roots() { return W().roots; }

void World::AddRoot(GameObject* go) {
    Changed();
    auto& r = W().roots;
    if (std::find(r.begin(), r.end(), go) == r.end()) r.push_back(go);
}

void World::RemoveRoot(GameObject* go) {
    Changed();
    auto& r = W().roots;
    r.erase(std::remove(r.begin(), r.end(), go), r.end());
}

int World::RootIndex(const GameObject* go) {
    auto& r = W().roots;
    auto it = std::find(r.begin(), r.end(), go);
    return it == r.end() ? -1 : static_cast<int>(it - r.begin());
}

void World::MoveRoot(GameObject* go, int index) {
    Changed();
    RemoveRoot(go);
    auto& r = W().roots;
    // The index counts positions in the list without go, since go was removed first. With roots A,
    // B, C, moving A to 5 leaves B, C, clamps 5 to 2 and gives B, C, A.
    index = std::clamp(index, 0, static_cast<int>(r.size()));
    r.insert(r.begin() + index, go);
}

const std::vector<Behaviour*>& World::ActiveBehaviours() {
    WorldState& w = W();
    if (w.activeStale) {
        w.active.clear();
        for (GameObject* go : w.roots) CollectActive(go, w.active);
        w.activeStale = false;
    }
    return w.active;
}

// A caller may keep walking the list it got after a change: the reset drops only the world's share
// of it. The next call then builds a new list, and entries in the old one are references, to be
// checked before use.
std::shared_ptr<const std::vector<Ref<Behaviour>>> World::ActiveSnapshot() {
    WorldState& w = W();
    if (w.activeStale || !w.snapshot) {
        const auto& active = ActiveBehaviours();
        w.snapshot = std::make_shared<const std::vector<Ref<Behaviour>>>(active.begin(), active.end());
    }
    return w.snapshot;
}

std::shared_ptr<const std::vector<Ref<Behaviour>>> World::PhaseSnapshot(uint8_t phase) {
    WorldState& w = W();
    // Each phase has its own slot, and a value other than kFixedUpdate or kUpdate lands in the
    // LateUpdate slot. Pass a single phase bit, because the list is filtered by that bit but
    // cached by slot.
    const int slot = phase == Behaviour::kFixedUpdate ? 0 : phase == Behaviour::kUpdate ? 1 : 2;
    auto& cached = w.phaseSnapshots[slot];
    // A stale active set alone does not force a rebuild: after HierarchyChanged the phase lists
    // still hold. After Changed they are null, so the second test rebuilds them even if
    // HierarchyChanged has set phasesKept since.
    if ((w.activeStale && !w.phasesKept) || !cached) {
        auto list = std::make_shared<std::vector<Ref<Behaviour>>>();
        for (Behaviour* b : ActiveBehaviours())
            if (b->phases & phase) list->emplace_back(b);
        cached = std::move(list);
    }
    return cached;
}

// Use this only when no behaviour in the affected subtree has phase code or is yet to start. It
// raises epoch_, so cached activity is worked out again, but leaves setEpoch_ and the phase lists
// as they are.
void World::HierarchyChanged() {
    WorldState& w = W();
    w.activeStale = true;
    w.snapshot.reset();
    w.phasesKept = true;
    ++epoch_;
}

void World::Changed() {
    W().phasesKept = false;
    ++setEpoch_;
    W().activeStale = true;
    W().snapshot.reset();
    for (auto& p : W().phaseSnapshots) p.reset();
    ++epoch_;
}

void World::ForEachObject(const std::function<void(GameObject*)>& fn) {
    auto roots = W().roots;
    for (GameObject* go : roots) Visit(go, fn);
}

bool World::Suspended() { return W().suspended; }
void World::SetSuspended(bool suspended) { W().suspended = suspended; }

// The list is complete before the first hook runs, so hooks can change the tree without disturbing
// the walk. Disabled behaviours are not in it and get their Awake when SetEnabled first turns them
// on. Resume the world before calling this, or components added during Awake get no hooks, as
// AddComponentInternal checks the suspended flag.
void World::Activate(GameObject* root) {
    if (!root->activeInHierarchy()) return;
    std::vector<Behaviour*> list;
    CollectActive(root, list);
    for (Behaviour* b : list)
        if (!b->IsDestroyed()) AwakeAndEnable(b);
}

void World::OnBecameActive(GameObject* go) {
    if (W().suspended) return;
    Activate(go);
}

void World::OnBecameInactive(GameObject* go) {
    // Everything below that was active in the hierarchy goes inactive: OnDisable, routines stop.
    std::function<void(GameObject*)> walk = [&](GameObject* g) {
        // A child switched off by itself was already inactive, so its subtree has nothing to be
        // told. The starting object is walked whatever its own flag says.
        if (!g->activeSelf() && g != go) return;
        for (auto& c : g->components())
            if (c->IsBehaviour()) {
                auto* b = static_cast<Behaviour*>(c.get());
                DisableBehaviour(b);
                // Done for disabled behaviours as well, because switching a behaviour off with
                // SetEnabled does not stop its coroutines.
                detail::Routines::StopAll(b);
            }
        for (Transform* child : g->transform()->children()) walk(child->gameObject());
    };
    walk(go);
}

void World::QueueDestroy(Object* target, float delay) {
    if (!target || target->IsDestroyed()) return;
    // A negative delay counts as zero. At time 10.0 a delay of 0.5 is due at 10.5: a flush at 10.4
    // keeps the entry and one at 10.6 carries it out.
    W().pending.push_back({target->life(), Time::timeAsDouble + std::max(0.0f, delay)});
}

void World::FlushDestroys() {
    auto& pending = W().pending;
    if (pending.empty()) return;
    std::vector<PendingDestroy> due;
    std::vector<PendingDestroy> later;
    for (auto& p : pending) (p.due <= Time::timeAsDouble ? due : later).push_back(p);
    // The queue is replaced before any target is destroyed, so a Destroy called from OnDisable or
    // OnDestroy joins the new queue and waits for the next flush, even with no delay.
    pending = std::move(later);
    for (auto& p : due) {
        Object* o = p.life->target;
        // The target is gone already, for example because it was queued twice or went with its
        // parent earlier in this loop.
        if (!o) continue;
        if (auto* go = dynamic_cast<GameObject*>(o))
            DestroyNow(go);
        else if (auto* c = dynamic_cast<Component*>(o))
            DestroyComponentNow(c);
    }
}

void World::DestroyComponentNow(Component* c) {
    Changed();
    GameObject* go = c->gameObject();
    if (dynamic_cast<Transform*>(c)) {
        Log::Error("Destroying the transform component is not allowed");
        return;
    }
    if (c->IsBehaviour()) {
        auto* b = static_cast<Behaviour*>(c);
        DisableBehaviour(b);
        // A behaviour that never woke up gets no OnDestroy.
        if (b->awoken) b->OnDestroy();
        detail::Routines::Kill(b);
    }
    go->RemoveComponentInternal(c);
}

void World::DestroyNow(GameObject* go) {
    if (go->IsDestroyed()) return;
    Changed();
    // Parents before children: OnDisable for the whole tree, then OnDestroy.
    std::vector<GameObject*> tree;
    // The tree is gathered once, before any hook runs, and all later passes use this same list, so
    // each object gets the same steps even if hooks change the hierarchy.
    Visit(go, [&](GameObject* g) { tree.push_back(g); });
    for (GameObject* g : tree)
        for (auto& c : g->components())
            if (c->IsBehaviour()) DisableBehaviour(static_cast<Behaviour*>(c.get()));
    for (GameObject* g : tree)
        for (auto& c : g->components())
            if (c->IsBehaviour()) {
                auto* b = static_cast<Behaviour*>(c.get());
                if (b->awoken) {
                    // Cleared first, so that a nested destroy of the same object from inside
                    // OnDestroy does not deliver it again.
                    b->awoken = false;
                    b->OnDestroy();
                }
                detail::Routines::Kill(b);
            }
    // Unlinking comes before Teardown, which sets the object's transform pointer to null.
    // RemoveRoot does nothing to the list when go was a child.
    if (Transform* p = go->transform()->parent()) p->RemoveChildLink(go->transform());
    RemoveRoot(go);
    for (GameObject* g : tree) g->Teardown();
    // Owners are released only after the whole tree is torn down, so no pointer in the tree list
    // dangles during the passes above.
    auto& owned = W().owned;
    owned.erase(std::remove_if(owned.begin(), owned.end(),
                               [](const std::unique_ptr<GameObject>& o) { return o->IsDestroyed(); }),
                owned.end());
}

void World::UnloadSceneObjects() {
    auto roots = W().roots;
    // Only the root's slot decides, and its children go with it. The loop runs over a copy because
    // DestroyNow takes entries out of the root list.
    for (GameObject* go : roots)
        if (go->scene != -1) DestroyNow(go);
}

// Persistent objects go too, unlike in UnloadSceneObjects. The queue is emptied after the
// destroys, which drops requests made by their hooks. The id counter is not reset, so ids are not
// used again.
void World::Clear() {
    auto roots = W().roots;
    for (GameObject* go : roots) DestroyNow(go);
    W().pending.clear();
    detail::Routines::Reset();
    W().suspended = false;
    activeScene = 0;
}

Object* World::FindByID(uint64_t id) {
    auto& m = W().byId;
    auto it = m.find(id);
    return it == m.end() ? nullptr : it->second;
}

void World::RegisterObject(Object* o) { W().byId[o->GetInstanceID()] = o; }
void World::UnregisterObject(Object* o) { W().byId.erase(o->GetInstanceID()); }

// ---- Object

namespace {
uint64_t NextObjectId() { return W().nextId++; }
}  // namespace

// Ids start at 1, so looking up 0 finds nothing. Registration happens in this base constructor,
// before the derived parts exist.
Object::Object() : id_(NextObjectId()), life_(std::make_shared<detail::Life>()) {
    life_->target = this;
    World::RegisterObject(this);
}

Object::~Object() {
    life_->target = nullptr;
    World::UnregisterObject(this);
}

// ---- MsgArg

MsgArg::MsgArg(GameObject* v) : value_(Ref<GameObject>(v)) {}
MsgArg::MsgArg(Ref<GameObject> v) : value_(std::move(v)) {}

// Numbers convert only from int here: int 2 gives true, but a float gives false whatever its
// value.
bool MsgArg::AsBool() const {
    if (auto* b = std::get_if<bool>(&value_)) return *b;
    if (auto* i = std::get_if<int>(&value_)) return *i != 0;
    return false;
}
// Floats lose their fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. Kinds that do not
// convert, such as strings, give 0.
int MsgArg::AsInt() const {
    if (auto* i = std::get_if<int>(&value_)) return *i;
    if (auto* f = std::get_if<float>(&value_)) return static_cast<int>(*f);
    if (auto* b = std::get_if<bool>(&value_)) return *b ? 1 : 0;
    return 0;
}
// Accepts float and int; a bool gives 0 even when it is true, unlike in AsInt.
float MsgArg::AsFloat() const {
    if (auto* f = std::get_if<float>(&value_)) return *f;
    if (auto* i = std::get_if<int>(&value_)) return static_cast<float>(*i);
    return 0;
}
// Returns a reference into this argument, so it must not be kept longer than the argument. The
// static string gives the other kinds something lasting to refer to.
const std::string& MsgArg::AsString() const {
    static const std::string empty;
    if (auto* s = std::get_if<std::string>(&value_)) return *s;
    return empty;
}
GameObject* MsgArg::AsObject() const {
    if (auto* r = std::get_if<Ref<GameObject>>(&value_)) return r->get();
    return nullptr;
}
Vector3 MsgArg::AsVector3() const {
    if (auto* v = std::get_if<Vector3>(&value_)) return *v;
    return Vector3();
}

// ---- Component

Component::~Component() = default;

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

const std::string& Component::name() const {
    static const std::string none;
    return gameObject_ ? gameObject_->name : none;
}

const std::string& Component::tag() const {
    static const std::string none;
    return gameObject_ ? gameObject_->tag : none;
}

bool Component::CompareTag(std::string_view t) const { return gameObject_ && gameObject_->tag == t; }

void Component::SendMessage(const std::string& message, const MsgArg& arg, bool required) const {
    if (gameObject_) gameObject_->SendMessage(message, arg, required);
}

// Handlers add up: registering a name twice makes both run, in order of registration, whereas
// AddRoutine replaces an earlier routine.
void Component::OnMessage(std::string message, std::function<void(const MsgArg&)> handler) {
    handlers_.push_back({std::move(message), std::move(handler), nullptr});
}

void Component::OnMessage(std::string message, std::function<void()> handler) {
    handlers_.push_back({std::move(message), [h = std::move(handler)](const MsgArg&) { h(); }, nullptr});
}

// Covers coroutine entries too, since both kinds share handlers_.
bool Component::HasHandler(std::string_view message) const {
    for (auto& h : handlers_)
        if (h.name == message) return true;
    return false;
}

void Component::Fields(FieldIO&) {}

bool Component::Receive(const std::string& message, const MsgArg& arg) {
    bool any = false;
    // An index is used because a handler may append to handlers_ and move its storage. The size is
    // read each time round, so a handler added for the same message during the call also runs in
    // it.
    for (size_t i = 0; i < handlers_.size(); ++i) {
        if (handlers_[i].name != message || !handlers_[i].plain) continue;
        auto fn = handlers_[i].plain;  // the handler may register more handlers
        fn(arg);
        any = true;
    }
    return any;
}

// ---- Behaviour

Behaviour::~Behaviour() = default;

void Behaviour::SetEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    World::Changed();
    // While the world is suspended only the flag changes; Activate delivers the hooks once the
    // tree is assembled.
    if (!gameObject() || World::Suspended()) return;
    if (value) {
        if (gameObject()->activeInHierarchy()) AwakeAndEnable(this);
    } else {
        DisableBehaviour(this);
    }
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && gameObject() && gameObject()->activeInHierarchy() && !IsDestroyed();
}

RoutineHandle Behaviour::StartCoroutine(Routine routine) {
    // A disabled behaviour may still start coroutines; only an inactive or destroyed object
    // refuses them.
    if (!gameObject() || !gameObject()->activeInHierarchy() || IsDestroyed()) {
        Log::Error("Coroutine couldn't be started because the game object '" + name() + "' is inactive!");
        return {};
    }
    return detail::Routines::Start(this, std::move(routine), std::string());
}

RoutineHandle Behaviour::StartCoroutine(const std::string& routineName, const MsgArg& arg) {
    for (auto& h : handlers_) {
        if (h.name != routineName || !h.routine) continue;
        if (!gameObject() || !gameObject()->activeInHierarchy() || IsDestroyed()) {
            Log::Error("Coroutine '" + routineName + "' couldn't be started because the game object '" + name() +
                       "' is inactive!");
            return {};
        }
        return detail::Routines::Start(this, h.routine(arg), routineName);
    }
    Log::Error("Coroutine '" + routineName + "' couldn't be started: no such routine on '" + name() + "'");
    return {};
}

void Behaviour::StopCoroutine(const std::string& routineName) { detail::Routines::StopNamed(this, routineName); }
void Behaviour::StopCoroutine(RoutineHandle handle) { detail::Routines::Stop(this, handle.id()); }
void Behaviour::StopAllCoroutines() { detail::Routines::StopAll(this); }
int Behaviour::RunningRoutines() const { return detail::Routines::CountRunning(this); }

void Behaviour::AddRoutine(std::string routineName, std::function<Routine(MsgArg)> routine) {
    // A later registration of a name replaces the earlier one (a test's stand-in for a layer's).
    for (auto& h : handlers_)
        if (h.routine && h.name == routineName) {
            h.routine = std::move(routine);
            return;
        }
    handlers_.push_back({std::move(routineName), nullptr, std::move(routine)});
}

bool Behaviour::Receive(const std::string& message, const MsgArg& arg) {
    bool any = Component::Receive(message, arg);
    for (size_t i = 0; i < handlers_.size(); ++i) {
        if (handlers_[i].name != message || !handlers_[i].routine) continue;
        // Counts as received even if the coroutine cannot start, so a required message logs the
        // inactive error and not a missing receiver as well.
        any = true;
        if (!isActiveAndEnabled() && !(gameObject() && gameObject()->activeInHierarchy())) {
            Log::Error("Coroutine '" + message + "' couldn't be started because the game object '" + name() +
                       "' is inactive!");
            continue;
        }
        detail::Routines::Start(this, handlers_[i].routine(arg), message);
    }
    return any;
}

// ---- GameObject

GameObject::GameObject(std::string n) : name(std::move(n)) {
    auto t = std::make_unique<Transform>();
    transform_ = t.get();
    t->Attach(this);
    // The transform is the first component, which Teardown relies on to destroy it last.
    components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string n) { return World::NewObject(std::move(n)); }

bool GameObject::activeInHierarchy() const {
    // Every change of activity or parenthood goes through World::Changed.
    if (activeEpoch_ != World::Epoch()) {
        bool active = true;
        for (const GameObject* g = this; g && active;) {
            active = g->activeSelf_;
            Transform* p = g->transform_->parent();
            g = p ? p->gameObject() : nullptr;
        }
        activeCached_ = active;
        activeEpoch_ = World::Epoch();
    }
    // Destruction is tested outside the cache, so a killed object reads as inactive at once,
    // without a new epoch.
    return activeCached_ && !IsDestroyed();
}

void GameObject::SetActive(bool value) {
    if (activeSelf_ == value) return;
    bool was = activeInHierarchy();
    // Runs before the flag changes, so OnDisable still sees the object as active. If a parent was
    // already inactive there is nothing to deliver, and only the flag changes.
    if (!value && was) World::OnBecameInactive(this);
    activeSelf_ = value;
    // Shadows and markers toggle every few frames: when nothing below has frame code or is yet
    // to start, the phase lists stand and only what is derived from activity is recomputed.
    if (HasFrameWorkBelow(this)) World::Changed();
    else World::HierarchyChanged();
    // Asked again after the epoch has moved on, so the answer reflects the new flag. Under an
    // inactive parent it stays false and no hooks run.
    if (value && activeInHierarchy()) World::OnBecameActive(this);
}

Component* GameObject::AddComponentInternal(std::unique_ptr<Component> c, std::type_index) {
    Component* raw = c.get();
    raw->Attach(this);
    components_.push_back(std::move(c));
    World::Changed();
    // On an active object Awake runs before the caller gets the component back, so values set by
    // the caller afterwards are not visible in it.
    if (raw->IsBehaviour() && !World::Suspended() && activeInHierarchy()) AwakeAndEnable(static_cast<Behaviour*>(raw));
    return raw;
}

void GameObject::ReplaceTransform(std::unique_ptr<Transform> t) {
    World::Changed();
    Transform* old = transform_;
    Transform* fresh = t.get();
    fresh->Attach(this);
    fresh->SetLocalPosition(old->localPosition());
    fresh->SetLocalRotation(old->localRotation());
    fresh->SetLocalScale(old->localScale());
    Transform* parent = old->parent();
    // Read while old is still linked to its parent, so the new transform can take the same place
    // among its siblings.
    int index = old->GetSiblingIndex();
    auto kids = old->children();
    // The local values were copied first, so keeping each child's local values also keeps its
    // place in the world. The loop needs a copy because reparenting edits the old child list.
    for (Transform* k : kids) k->SetParent(fresh, false);
    transform_ = fresh;
    if (parent) {
        parent->RemoveChildLink(old);
        fresh->SetParent(parent, false);
        fresh->SetSiblingIndex(index);
    }
    for (auto& c : components_)
        if (c.get() == old) {
            // Frees the old transform, so this must follow the last use of old. Reusing its slot
            // keeps the transform first in the list.
            c = std::move(t);
            break;
        }
}

void GameObject::RemoveComponentInternal(Component* c) {
    World::Changed();
    for (auto it = components_.begin(); it != components_.end(); ++it)
        if (it->get() == c) {
            // Holds the component until it is out of the list, so its destructor runs when
            // components_ no longer contains it.
            auto keep = std::move(*it);
            components_.erase(it);
            return;
        }
}

void GameObject::Teardown() {
    // Handles read as null from here; the memory goes when the world drops its owner.
    std::vector<std::unique_ptr<Component>> comps = std::move(components_);
    components_.clear();
    Kill();
    // Last added goes first, so the transform outlives the other components and transform_ stays
    // valid while their destructors run.
    for (auto it = comps.rbegin(); it != comps.rend(); ++it) it->reset();
    transform_ = nullptr;
}

void GameObject::SendMessage(const std::string& message, const MsgArg& arg, bool required) {
    bool received = false;
    // Snapshot: receivers may add components.
    std::vector<Ref<Component>> list;
    for (auto& c : components_) list.emplace_back(c.get());
    // References read as null for a component that an earlier receiver destroyed. Components added
    // during the call are not in the list and miss this message.
    for (auto& r : list)
        if (Component* c = r.get()) received |= c->Receive(message, arg);
    if (required && !received) Log::Error("SendMessage " + message + " has no receiver!");
}

namespace {
// The first name must match root itself and the rest is looked up below it: for "A/B/C" root must
// be called "A", and "B/C" goes to Transform::Find.
GameObject* FindPathFrom(GameObject* root, std::string_view path) {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    if (root->name != first) return nullptr;
    if (slash == std::string_view::npos) return root;
    Transform* t = root->transform()->Find(path.substr(slash + 1));
    return t ? t->gameObject() : nullptr;
}

// Checking activeSelf at each level is enough because the search starts at a root. An inactive
// object hides everything below it.
GameObject* FindActiveByName(GameObject* go, std::string_view n) {
    if (!go->activeSelf()) return nullptr;
    if (go->name == n) return go;
    for (Transform* c : go->transform()->children())
        if (GameObject* f = FindActiveByName(c->gameObject(), n)) return f;
    return nullptr;
}
}  // namespace

GameObject* GameObject::Find(std::string_view nameOrPath) {
    if (nameOrPath.empty()) return nullptr;
    bool rooted = nameOrPath.front() == '/';
    if (rooted) nameOrPath.remove_prefix(1);
    if (nameOrPath.find('/') != std::string_view::npos) {
        for (GameObject* root : World::Roots())
            if (GameObject* g = FindPathFrom(root, nameOrPath); g && g->activeInHierarchy()) return g;
        if (rooted) return nullptr;
        // A relative path may start below a root.
        GameObject* found = nullptr;
        World::ForEachObject([&](GameObject* g) {
            // ForEachObject cannot stop early, so later visits return at once after a match. For
            // "Panel/Button" under a root "Canvas", the pass over the roots fails and this one
            // succeeds on reaching "Panel".
            if (found || !g->activeInHierarchy()) return;
            if (GameObject* f = FindPathFrom(g, nameOrPath); f && f->activeInHierarchy()) found = f;
        });
        return found;
    }
    for (GameObject* root : World::Roots())
        if (GameObject* g = FindActiveByName(root, nameOrPath)) return g;
    return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view t) {
    GameObject* found = nullptr;
    World::ForEachObject([&](GameObject* g) {
        if (!found && g->tag == t && g->activeInHierarchy()) found = g;
    });
    return found;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view t) {
    std::vector<GameObject*> out;
    World::ForEachObject([&](GameObject* g) {
        if (g->tag == t && g->activeInHierarchy()) out.push_back(g);
    });
    return out;
}

void Destroy(Object* target, float delay) { World::QueueDestroy(target, delay); }

void DontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    Transform* t = obj->transform();
    while (t->parent()) t = t->parent();
    // The whole tree is marked, not just the root, so a child that later becomes a root itself
    // still survives UnloadSceneObjects.
    std::function<void(GameObject*)> mark = [&](GameObject* g) {
        g->scene = -1;
        for (Transform* c : g->transform()->children()) mark(c->gameObject());
    };
    mark(t->gameObject());
}

}  // namespace engine
