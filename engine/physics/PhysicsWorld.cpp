// The world: Bullet set-up, settings, and which pairs may touch.
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/WorldShared.h"

namespace engine::detail {

namespace {

// Objects that carry no tag (the wheels' spin bodies) meet nothing.
struct Filter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        // Group and owning body as stamped on the proxies: one body (or two static objects, or
        // untagged ones), or one car.
        if (p0->m_collisionFilterMask == p1->m_collisionFilterMask) return false;
        if (p0->m_collisionFilterGroup != 0 && p0->m_collisionFilterGroup == p1->m_collisionFilterGroup) return false;
        auto* a = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(p1->m_clientObject);
        if (!TagOf(a) || !TagOf(b)) return false;
        // Everything but sleep: pairs that can never touch stay out of the pair cache (objects
        // whose layers or group change are put through the broadphase again).
        return PhysicsWorld::Get().PairWanted(a, b, false);
    }
};

class Dispatcher : public btCollisionDispatcher {
public:
    explicit Dispatcher(btCollisionConfiguration* c) : btCollisionDispatcher(c) {}
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        return PhysicsWorld::Get().PairWanted(a, b);
    }
};

// Drag and the angular speed limit act on the solved velocities, just before integration.
class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    DynamicsWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s, btCollisionConfiguration* c,
                  PhysicsWorld* owner)
        : btDiscreteDynamicsWorld(d, b, s, c), owner_(owner) {}

protected:
    void integrateTransforms(btScalar dt) override {
        for (BodyState* b : owner_->bodies())
            if (b->inWorld && !b->kinematicInWorld && !b->island) Damp(*b->rb, *b->owner, dt, nullptr);
        // Members of an island share their settings (they weld only then).
        for (IslandState* is : owner_->islands()) Damp(*is->rb, *is->members.front()->owner, dt, is);
        btDiscreteDynamicsWorld::integrateTransforms(dt);
    }

    static void Damp(btRigidBody& rb, const Rigidbody& o, btScalar dt, const IslandState* island) {
        if (!rb.isActive()) return;
        btVector3 v = rb.getLinearVelocity();
        btVector3 w = rb.getAngularVelocity();
        if (o.drag() > 0) v /= 1 + o.drag() * dt;
        if (island) {
            // The members' own spin loses to angular drag, their swing about the centre to drag.
            btScalar kl = 1 - 1 / (1 + o.drag() * dt), ka = 1 - 1 / (1 + o.angularDrag() * dt);
            if (kl > 0 || ka > 0) {
                const btMatrix3x3& basis = rb.getWorldTransform().getBasis();
                btVector3 local = basis.transpose() * w;
                const btMatrix3x3& own = island->ownInertia;
                btVector3 whole = btVector3(1, 1, 1) / rb.getInvInertiaDiagLocal();
                btVector3 loss = (own * local) * (ka - kl) + whole * local * kl;
                w -= basis * (loss * rb.getInvInertiaDiagLocal());
            }
        } else if (o.angularDrag() > 0) {
            w /= 1 + o.angularDrag() * dt;
        }
        btScalar len = w.length();
        if (len > o.maxAngularVelocity() && len > 0) w *= std::max(0.0f, o.maxAngularVelocity()) / len;
        rb.setLinearVelocity(v);
        rb.setAngularVelocity(w);
    }

private:
    PhysicsWorld* owner_;
};

PhysicMaterial MaterialOf(const btCollisionShape* s) {
    auto* c = s ? static_cast<const Collider*>(s->getUserPointer()) : nullptr;
    return c ? c->material() : PhysicMaterial{};
}

// Friction and bounciness combine by average.
bool OnContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1,
                    int, int) {
    PhysicMaterial a = MaterialOf(w0->getCollisionShape());
    PhysicMaterial b = MaterialOf(w1->getCollisionShape());
    cp.m_combinedFriction = (a.dynamicFriction + b.dynamicFriction) * 0.5f;
    cp.m_combinedRestitution = (a.bounciness + b.bounciness) * 0.5f;
    return true;
}

// Shapes of one compound may sit on different layers: the matrix applies per collider pair.
bool ChildPairWanted(const btCollisionShape* s0, const btCollisionShape* s1) {
    auto* a = static_cast<const Collider*>(s0->getUserPointer());
    auto* b = static_cast<const Collider*>(s1->getUserPointer());
    if (!a || !b) return true;
    return PhysicsWorld::LayersCollide(LayerOf(a), LayerOf(b));
}

// Hooks into the frame loop, registered before main() runs so that they precede any render
// hook added later (the interpolated pose has to be in place when the frame is drawn).
const bool kHooks = [] {
    Engine::AddPump([] { PhysicsWorld::Get().RestoreInterpolated(); });
    Engine::AddSimulate([](float dt) { PhysicsWorld::Get().Simulate(dt); });
    Engine::AddPostStep([](float) { PhysicsWorld::Get().Notify(); });
    Engine::AddRender([] { PhysicsWorld::Get().ShowInterpolated(); });
    return true;
}();

}  // namespace

// ---- world

struct PhysicsWorld::Bullet {
    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    Filter filter;
};

PhysicsWorld::PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Get() {
    static PhysicsWorld* w = new PhysicsWorld();  // never torn down: components may outlive statics
    (void)kHooks;
    return *w;
}

Settings& PhysicsWorld::settings() {
    static Settings* s = new Settings();
    return *s;
}

bool PhysicsWorld::LayersCollide(int a, int b) { return (settings().matrix[a & 31] >> (b & 31)) & 1u; }

bool PhysicsWorld::BitsCollide(uint32_t a, uint32_t b) {
    for (int l = 0; a; ++l, a >>= 1)
        if ((a & 1u) && (settings().matrix[l] & b)) return true;
    return false;
}

BodyState* PhysicsWorld::BodyOf(const btCollisionObject* obj) {
    ObjectTag* t = TagOf(obj);
    if (!t) return nullptr;
    if (t->kind == ObjectTag::Body) return static_cast<BodyState*>(t->ptr);
    if (t->kind == ObjectTag::Island) return static_cast<IslandState*>(t->ptr)->members.front();
    return static_cast<ColliderState*>(t->ptr)->body;
}

bool PhysicsWorld::IsTriggerObject(const btCollisionObject* obj) {
    ObjectTag* t = TagOf(obj);
    return t && t->kind == ObjectTag::Own && static_cast<ColliderState*>(t->ptr)->trigger;
}

Collider* PhysicsWorld::ColliderOf(const btCollisionObject* obj, int childIndex) {
    ObjectTag* t = TagOf(obj);
    if (!t) return nullptr;
    if (t->kind == ObjectTag::Own) return static_cast<ColliderState*>(t->ptr)->owner;
    if (t->kind == ObjectTag::Island) {
        auto* is = static_cast<IslandState*>(t->ptr);
        if (childIndex < 0 || childIndex >= is->compound->getNumChildShapes()) return nullptr;
        return static_cast<Collider*>(is->compound->getChildShape(childIndex)->getUserPointer());
    }
    auto* b = static_cast<BodyState*>(t->ptr);
    if (!b->usesCompound || childIndex < 0 || childIndex >= b->compound->getNumChildShapes()) return nullptr;
    return static_cast<Collider*>(b->compound->getChildShape(childIndex)->getUserPointer());
}

btTransform PhysicsWorld::BodyFrame(Vector3 pos, Quaternion rot, Vector3 scale, Vector3 com) {
    return btTransform(ToBt(rot), ToBt(pos + rot * Mul(scale, com)));
}

void PhysicsWorld::ObjectPose(const btTransform& frame, Vector3 scale, Vector3 com, Vector3& pos, Quaternion& rot) {
    rot = FromBt(frame.getRotation());
    pos = FromBt(frame.getOrigin()) - rot * Mul(scale, com);
}

void PhysicsWorld::StampFilter(btCollisionObject* obj) {
    ObjectTag* t = TagOf(obj);
    if (!t) return;
    BodyState* body = BodyOf(obj);
    uint32_t bits = 0;
    if (t->kind == ObjectTag::Body) {
        bits = static_cast<BodyState*>(t->ptr)->layerBits;
    } else if (t->kind == ObjectTag::Island) {
        bits = static_cast<IslandState*>(t->ptr)->layerBits;
    } else {
        auto* cs = static_cast<ColliderState*>(t->ptr);
        bits = 1u << (cs->ownLayer >= 0 ? cs->ownLayer : LayerOf(cs->owner));
    }
    obj->setUserIndex(body ? body->group : 0);
    obj->setUserIndex2(static_cast<int>(bits));
    obj->setUserIndex3(body ? body->key : 0);
    // The broadphase proxy carries group and body too (its filter fields are ours: the overlap
    // filter replaces Bullet's use of them), so the first test reads nothing beyond the proxies.
    if (btBroadphaseProxy* p = obj->getBroadphaseHandle()) {
        p->m_collisionFilterGroup = obj->getUserIndex();
        p->m_collisionFilterMask = obj->getUserIndex3();
    }
}

bool PhysicsWorld::PairWanted(const btCollisionObject* a, const btCollisionObject* b, bool awake) const {
    // Cheapest first, from the stamps on the objects: most pairs the broadphase offers are blocks
    // of one car, and reaching our own state for each costs cache misses on every overlap.
    const int ka = a->getUserIndex3(), kb = b->getUserIndex3();
    if (ka != 0 && kb != 0 && (ka == kb || (a->getUserIndex() != 0 && a->getUserIndex() == b->getUserIndex())))
        return false;
    if (!BitsCollide(static_cast<uint32_t>(a->getUserIndex2()), static_cast<uint32_t>(b->getUserIndex2())))
        return false;
    ObjectTag* ta = TagOf(a);
    ObjectTag* tb = TagOf(b);
    if (!ta || !tb) return false;
    BodyState* ba = BodyOf(a);
    BodyState* bb = BodyOf(b);
    bool trigger = IsTriggerObject(a) || IsTriggerObject(b);
    if (trigger) {
        // Trigger notices need a body on one side.
        if (!ba && !bb) return false;
    } else {
        bool dynA = ta->kind == ObjectTag::Island || (ta->kind == ObjectTag::Body && !ba->kinematicInWorld);
        bool dynB = tb->kind == ObjectTag::Island || (tb->kind == ObjectTag::Body && !bb->kinematicInWorld);
        if (!dynA && !dynB) return false;
    }
    if (awake && !a->isActive() && !b->isActive()) return false;
    return a->checkCollideWith(b) && b->checkCollideWith(a);
}

void PhysicsWorld::EnsureWorld() {
    if (world_) return;
    bt_ = std::make_unique<Bullet>();
    bt_->broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&bt_->filter);
    world_ = std::make_unique<DynamicsWorld>(&bt_->dispatcher, &bt_->broadphase, &bt_->solver, &bt_->config, this);
    gContactAddedCallback = OnContactAdded;
    gCompoundChildShapePairCallback = ChildPairWanted;
    gCompoundCompoundChildShapePairCallback = ChildPairWanted;
    ApplySettings();
}

void PhysicsWorld::ApplySettings() {
    if (!world_) return;
    Settings& s = settings();
    world_->setGravity(ToBt(s.gravity));
    btContactSolverInfo& info = world_->getSolverInfo();
    info.m_numIterations = std::max(1, s.solverIterations);
    for (BodyState* b : bodies_) BodyChanged(b);
}

void PhysicsWorld::JudgePairsAgain() {
    pairsStale_ = false;
    if (!world_) return;
    btCollisionObjectArray& all = world_->getCollisionObjectArray();
    for (int i = 0; i < all.size(); ++i)
        if (TagOf(all[i])) world_->refreshBroadphaseProxy(all[i]);
}

void PhysicsWorld::Rebuild() {
    afresh_ = false;
    if (!world_) return;
    // Out, as they are now: objects with their filter, constraints with their collision rule.
    struct Out {
        int group, mask;
        bool rigid;
    };
    std::unordered_map<btCollisionObject*, Out> objects;
    btCollisionObjectArray& all = world_->getCollisionObjectArray();
    std::vector<btCollisionObject*> oldOrder;
    for (int i = 0; i < all.size(); ++i) {
        btCollisionObject* o = all[i];
        const btBroadphaseProxy* p = o->getBroadphaseHandle();
        objects[o] = {p ? p->m_collisionFilterGroup : 0, p ? p->m_collisionFilterMask : 0, btRigidBody::upcast(o) != nullptr};
        oldOrder.push_back(o);
    }
    std::unordered_map<btTypedConstraint*, bool> constraints;
    std::vector<btTypedConstraint*> oldConstraints;
    for (int i = 0; i < world_->getNumConstraints(); ++i) oldConstraints.push_back(world_->getConstraint(i));
    for (btTypedConstraint* c : oldConstraints) {
        bool linked = false;
        for (int k = 0; k < c->getRigidBodyA().getNumConstraintRefs(); ++k)
            linked = linked || c->getRigidBodyA().getConstraintRef(k) == c;
        constraints[c] = linked;
        world_->removeConstraint(c);
    }
    for (auto it = oldOrder.rbegin(); it != oldOrder.rend(); ++it) {
        if (btRigidBody* rb = btRigidBody::upcast(*it)) world_->removeRigidBody(rb);
        else world_->removeCollisionObject(*it);
    }
    bt_->broadphase.resetPool(&bt_->dispatcher);
    bt_->solver.reset();

    // Back in creation order: static colliders and triggers, bodies (an island where its first
    // member stands), the wheels' own small bodies; then joints and the wheels' rows.
    auto put = [&](btCollisionObject* o) {
        auto it = objects.find(o);
        if (!o || it == objects.end()) return;
        StampFilter(o);
        if (it->second.rigid) world_->addRigidBody(static_cast<btRigidBody*>(o), it->second.group, it->second.mask);
        else world_->addCollisionObject(o, it->second.group, it->second.mask);
        objects.erase(it);
    };
    for (ColliderState* cs : colliders_) put(cs->object.get());
    for (BodyState* b : bodies_) {
        if (!b->island) put(b->rb.get());
        else if (b->island->members.front() == b) put(b->island->rb.get());
    }
    for (WheelState* ws : wheels_) {
        put(ws->spin.get());
        put(ws->spring.get());
    }
    for (btCollisionObject* o : oldOrder) put(o);  // anything of no list above, as it was
    auto hold = [&](btTypedConstraint* c) {
        auto it = constraints.find(c);
        if (!c || it == constraints.end()) return;
        world_->addConstraint(c, it->second);
        constraints.erase(it);
    };
    for (JointState* js : joints_) hold(js->constraint.get());
    for (WheelState* ws : wheels_)
        for (btTypedConstraint* r : {static_cast<btTypedConstraint*>(ws->suspension.get()), static_cast<btTypedConstraint*>(ws->forward.get()),
                                     static_cast<btTypedConstraint*>(ws->sideways.get()), static_cast<btTypedConstraint*>(ws->brake.get())})
            hold(r);
    for (btTypedConstraint* c : oldConstraints) hold(c);
    pairsStale_ = false;  // the pairs were all found again through the filter
}

void PhysicsWorld::DropWorldIfEmpty() {
    if (!world_ || !bodies_.empty() || !colliders_.empty() || !joints_.empty() || !wheels_.empty()) return;
    // A fresh world next time: the same scenario then gives the same result.
    pairs_.clear();
    lastPairs_.clear();
    contacts_.clear();
    lastContacts_.clear();
    index_.Clear();
    lastIndex_.Clear();
    broken_.clear();
    pairsStale_ = false;
    afresh_ = false;
    world_.reset();
    bt_.reset();
}

void PhysicsWorld::CleanPairs(btCollisionObject* obj) {
    StampFilter(obj);
    if (!world_ || !obj->getBroadphaseHandle()) return;
    // Drops its pairs (and their contacts) and finds its overlaps again through the filter.
    world_->refreshBroadphaseProxy(obj);
}

}  // namespace engine::detail
