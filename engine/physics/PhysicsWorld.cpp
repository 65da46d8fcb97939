#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine::detail {

namespace {

ObjectTag* TagOf(const btCollisionObject* o) { return o ? static_cast<ObjectTag*>(o->getUserPointer()) : nullptr; }

int LayerOf(const Component* c) { return c->gameObject() ? (c->gameObject()->layer & 31) : 0; }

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

float MaxAbs(Vector3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }
Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// Shape centre, rotation and scale relative to an ancestor object, through the local values.
void RelativeTo(const Collider* c, const Transform* ancestor, Vector3& pos, Quaternion& rot, Vector3& scale) {
    pos = c->shapeCenter();
    rot = Quaternion::identity();
    scale = Vector3::one();
    for (const Transform* t = c->transform(); t && t != ancestor; t = t->parent()) {
        pos = t->localRotation() * Mul(t->localScale(), pos) + t->localPosition();
        rot = t->localRotation() * rot;
        scale = Mul(t->localScale(), scale);
    }
}

int Depth(const Transform* t) {
    int d = 0;
    for (; t->parent(); t = t->parent()) ++d;
    return d;
}

btQuaternion BasisRotation(Vector3 axis, Vector3 secondary) {
    Vector3 x = axis.normalized();
    if (x.sqrMagnitude() < 1e-12f) x = Vector3::right();
    Vector3 y = secondary - x * Vector3::Dot(x, secondary);
    if (y.sqrMagnitude() < 1e-8f) {
        y = Vector3::Cross(x, Vector3::up());
        if (y.sqrMagnitude() < 1e-8f) y = Vector3::Cross(x, Vector3::forward());
        y = Vector3::Cross(y, x);
    }
    y = y.normalized();
    Vector3 z = Vector3::Cross(x, y);
    btMatrix3x3 m(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
    btQuaternion q;
    m.getRotation(q);
    return q;
}

const float kLowSpeed = 0.5f;      // m/s: below this a wheel holds like a resting tyre
const float kRestingHold = 0.1f;   // of the load: the resistance of a resting wheel
const float kAnchorRate = 0.2f;    // share of a resting wheel's drift taken back per step
const float kAnchorReach = 0.05f;  // m: a resting wheel pushed further than this rests anew
// Height of the driving and braking force above the contact, in wheel radii: below the centre, so
// that accelerating and braking move load between the axles, but not at the ground, as if the
// suspension took part of it (anti-dive, anti-squat). Lower and cars spin when braking into a
// turn; higher and they spin when accelerating out of one.
const float kPitchHeight = 0.6f;

template <class T>
void EraseOne(std::vector<T*>& v, T* p) {
    auto it = std::find(v.begin(), v.end(), p);
    if (it != v.end()) v.erase(it);
}

std::vector<Ref<Behaviour>> BehavioursOf(GameObject* go) {
    std::vector<Ref<Behaviour>> out;
    if (!go) return out;
    for (auto& c : go->components())
        if (c->IsBehaviour() && !c->IsDestroyed()) out.emplace_back(static_cast<Behaviour*>(c.get()));
    return out;
}

// Receivers of a collider's notices: its object, and the object of its body when that is another.
std::vector<Ref<Behaviour>> ReceiversOf(Collider* c) {
    std::vector<Ref<Behaviour>> out = BehavioursOf(c->gameObject());
    if (Rigidbody* rb = c->attachedRigidbody(); rb && rb->gameObject() != c->gameObject()) {
        auto more = BehavioursOf(rb->gameObject());
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

template <class F>
void Deliver(const std::vector<Ref<Behaviour>>& to, F&& call) {
    for (auto& r : to)
        if (Behaviour* b = r.get(); b && b->isActiveAndEnabled()) call(b);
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

// ---- rows

WheelRow::WheelRow(btRigidBody& a, btRigidBody& b) : btTypedConstraint(D6_SPRING_2_CONSTRAINT_TYPE, a, b) {}

void WheelRow::getInfo1(btConstraintInfo1* info) {
    info->m_numConstraintRows = active ? 1 : 0;
    info->nub = 0;
}

void WheelRow::getInfo2(btConstraintInfo2* info) {
    btVector3 ang = arm ? (point - m_rbA.getCenterOfMassPosition()).cross(dirA) : btVector3(0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        info->m_J1linearAxis[i] = dirA[i];
        info->m_J1angularAxis[i] = ang[i];
        info->m_J2linearAxis[i] = dirB[i];
    }
    info->m_constraintError[0] = target;
    info->cfm[0] = 0;
    info->m_lowerLimit[0] = lower;
    info->m_upperLimit[0] = upper;
}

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

void PhysicsWorld::RefreshAllPairs() {
    if (!world_) return;
    btCollisionObjectArray& all = world_->getCollisionObjectArray();
    for (int i = 0; i < all.size(); ++i)
        if (TagOf(all[i])) world_->refreshBroadphaseProxy(all[i]);
}

void PhysicsWorld::DropWorldIfEmpty() {
    if (!world_ || !bodies_.empty() || !colliders_.empty() || !joints_.empty() || !wheels_.empty()) return;
    // A fresh world next time: the same scenario then gives the same result.
    pairs_.clear();
    lastPairs_.clear();
    lastIndex_.clear();
    broken_.clear();
    world_.reset();
    bt_.reset();
}

void PhysicsWorld::CleanPairs(btCollisionObject* obj) {
    StampFilter(obj);
    if (!world_ || !obj->getBroadphaseHandle()) return;
    // Drops its pairs (and their contacts) and finds its overlaps again through the filter.
    world_->refreshBroadphaseProxy(obj);
}

// ---- registration

void PhysicsWorld::AddBody(Rigidbody* rb) {
    if (rb->state()) return;
    EnsureWorld();
    auto* b = new BodyState();
    b->owner = rb;
    b->tag.ptr = b;
    b->key = ++lastBodyKey_;
    b->compound = std::make_unique<btCompoundShape>();
    b->empty = std::make_unique<btEmptyShape>();
    btRigidBody::btRigidBodyConstructionInfo info(rb->mass(), nullptr, b->empty.get(), btVector3(1, 1, 1));
    b->rb = std::make_unique<btRigidBody>(info);
    b->rb->setUserPointer(&b->tag);
    b->rb->setDamping(0, 0);
    b->rb->setFlags(b->rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b->rb->setCollisionFlags(b->rb->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    Transform* t = rb->transform();
    b->pos = b->curPos = t->position();
    b->rot = b->curRot = t->rotation();
    b->scale = b->curScale = t->lossyScale();
    b->com = rb->centerOfMass();
    b->prevPos = b->currPos = b->pos;
    b->prevRot = b->currRot = b->rot;
    rb->SetState(b);
    bodies_.push_back(b);
    chainsDirty_ = true;
    jointsDirty_ = true;
    islandsDirty_ = true;
    RecomputeMass(b);
    btTransform frame = BodyFrame(b->pos, b->rot, b->scale, b->com);
    b->rb->setWorldTransform(frame);
    b->rb->setInterpolationWorldTransform(frame);
    b->placed = true;
    AddToWorld(b);
}

void PhysicsWorld::AddToWorld(BodyState* b) {
    Rigidbody* o = b->owner;
    btRigidBody* rb = b->rb.get();
    b->kinematicInWorld = o->isKinematic();
    int flags = rb->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b->kinematicInWorld) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    rb->setCollisionFlags(flags);
    b->massDirty = true;
    RecomputeMass(b);
    if (b->kinematicInWorld) {
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
        rb->setInterpolationWorldTransform(rb->getWorldTransform());
        rb->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        BodyChanged(b);
    }
    StampFilter(rb);
    world_->addRigidBody(rb, rb->getUserIndex(), rb->getUserIndex3());
    b->inWorld = true;
}

void PhysicsWorld::RemoveFromWorld(BodyState* b) {
    if (!b->inWorld) return;
    Unweld(b);
    world_->removeRigidBody(b->rb.get());
    b->inWorld = false;
}

void PhysicsWorld::RemoveBody(Rigidbody* rb) {
    BodyState* b = rb->state();
    if (!b) return;
    Unweld(b);
    islandsDirty_ = true;
    for (WheelState* ws : std::vector<WheelState*>(b->wheels)) {
        RemoveWheelRows(ws);
        ws->body = nullptr;
    }
    for (JointState* js : std::vector<JointState*>(b->joints)) {
        DropJoint(js);
        js->dirty = true;
    }
    // Its colliders become static (or join a body above) at the next step.
    for (ColliderState* cs : std::vector<ColliderState*>(b->shapes)) Unplace(cs);
    for (ColliderState* cs : std::vector<ColliderState*>(b->triggers)) Unplace(cs);
    RemoveFromWorld(b);
    EraseOne(bodies_, b);
    EraseOne(order_, b);
    rb->SetState(nullptr);
    delete b;
    chainsDirty_ = true;
    jointsDirty_ = true;
    DropWorldIfEmpty();
}

void PhysicsWorld::BodyChanged(BodyState* b) {
    Rigidbody* o = b->owner;
    btRigidBody* rb = b->rb.get();
    if (b->island) {
        // A member that turns kinematic or changes mass leaves for good; other settings make the
        // island form again with them.
        if (o->isKinematic() != b->kinematicInWorld || b->massDirty) b->noWeld = true;
        Dissolve(b->island);
        islandsDirty_ = true;
    }
    if (b->inWorld && o->isKinematic() != b->kinematicInWorld) {
        RemoveFromWorld(b);
        AddToWorld(b);
        CleanPairs(rb);
        return;
    }
    if (b->massDirty) RecomputeMass(b);
    if (b->kinematicInWorld) return;
    rb->setGravity(o->useGravity() ? ToBt(settings().gravity) : btVector3(0, 0, 0));
    if (o->sleepThreshold() <= 0) {
        rb->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        if (rb->getActivationState() == DISABLE_DEACTIVATION) rb->forceActivationState(ACTIVE_TAG);
        float v = std::sqrt(2 * o->sleepThreshold());
        rb->setSleepingThresholds(v, v);
    }
    rb->activate(true);
}

BodyState* PhysicsWorld::FindBodyFor(Collider* c, std::vector<Transform*>* chain) {
    if (chain) chain->clear();
    BodyState* found = nullptr;
    for (Transform* t = c->transform(); t; t = t->parent()) {
        if (chain) chain->push_back(t);
        if (!found)
            if (Rigidbody* rb = t->gameObject()->GetComponent<Rigidbody>(); rb && rb->state()) found = rb->state();
    }
    return found;
}

void PhysicsWorld::AddCollider(Collider* c) {
    if (c->state()) return;
    EnsureWorld();
    auto* cs = new ColliderState();
    cs->owner = c;
    cs->tag.ptr = cs;
    c->SetState(cs);
    colliders_.push_back(cs);
    Place(cs);
}

void PhysicsWorld::RemoveCollider(Collider* c) {
    ColliderState* cs = c->state();
    if (!cs) return;
    Unplace(cs);
    ForgetPairs(c);
    EraseOne(colliders_, cs);
    c->SetState(nullptr);
    delete cs;
    DropWorldIfEmpty();
}

void PhysicsWorld::Place(ColliderState* cs) {
    Collider* c = cs->owner;
    BodyState* body = FindBodyFor(c, &cs->chain);
    cs->body = body;
    cs->trigger = c->isTrigger();
    cs->placed = true;
    cs->stamp = c->geometryStamp();
    if (body) {
        RelativeTo(c, body->owner->transform(), cs->relPos, cs->relRot, cs->scale);
        cs->scale = Abs(Mul(body->curScale, cs->scale));
    } else {
        cs->scale = Abs(c->transform()->lossyScale());
    }
    cs->shape = c->BuildShape(cs->scale, cs->volume);
    if (cs->shape) cs->shape->setUserPointer(c);
    if (body && !cs->trigger) {
        Unweld(body);
        islandsDirty_ = true;
        body->shapes.push_back(cs);
        if (cs->shape) {
            cs->local = btTransform(ToBt(cs->relRot), ToBt(Mul(body->curScale, cs->relPos - body->com)));
            body->compound->addChildShape(cs->local, cs->shape.get());
        }
        body->massDirty = true;
        UseShape(body);
        return;
    }
    cs->ownCompound = std::make_unique<btCompoundShape>();
    if (cs->shape) cs->ownCompound->addChildShape(btTransform::getIdentity(), cs->shape.get());
    cs->object = std::make_unique<btCollisionObject>();
    cs->object->setCollisionShape(cs->ownCompound.get());
    cs->object->setUserPointer(&cs->tag);
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (cs->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    flags |= body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    cs->object->setCollisionFlags(flags);
    // Triggers stay awake so that they see sleeping bodies; static shapes sleep like the floor.
    cs->object->forceActivationState(cs->trigger ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    cs->ownLayer = LayerOf(c);
    if (body) body->triggers.push_back(cs);
    Transform* t = c->transform();
    cs->worldPos = t->position();
    cs->worldRot = t->rotation();
    if (body) {
        RelativeTo(c, body->owner->transform(), cs->relPos, cs->relRot, cs->scale);
        cs->scale = Abs(Mul(body->curScale, cs->scale));
        cs->local = btTransform(ToBt(cs->relRot), ToBt(Mul(body->curScale, cs->relPos - body->com)));
        cs->object->setWorldTransform(SimFrame(body) * cs->local);
    } else {
        Vector3 centre = t->TransformPoint(c->shapeCenter());
        cs->object->setWorldTransform(btTransform(ToBt(cs->worldRot), ToBt(centre)));
    }
    StampFilter(cs->object.get());
    world_->addCollisionObject(cs->object.get(), cs->object->getUserIndex(), cs->object->getUserIndex3());
}

void PhysicsWorld::Unplace(ColliderState* cs) {
    if (!cs->placed) return;
    ForgetPairs(cs->owner);
    if (cs->object) {
        world_->removeCollisionObject(cs->object.get());
        cs->object.reset();
        cs->ownCompound.reset();
        if (cs->body) EraseOne(cs->body->triggers, cs);
    } else if (cs->body) {
        BodyState* b = cs->body;
        Unweld(b);  // the island's compound holds the shape
        islandsDirty_ = true;
        if (cs->shape) b->compound->removeChildShape(cs->shape.get());
        EraseOne(b->shapes, cs);
        b->massDirty = true;
        UseShape(b);
    }
    cs->shape.reset();
    cs->body = nullptr;
    cs->placed = false;
}

void PhysicsWorld::RebuildShape(ColliderState* cs) {
    Collider* c = cs->owner;
    if (cs->body && !cs->object) {
        Unweld(cs->body);
        islandsDirty_ = true;
    }
    std::unique_ptr<btCollisionShape> old = std::move(cs->shape);
    cs->shape = c->BuildShape(cs->scale, cs->volume);
    if (cs->shape) cs->shape->setUserPointer(c);
    btCompoundShape* compound = cs->object ? cs->ownCompound.get() : cs->body->compound.get();
    if (old) compound->removeChildShape(old.get());
    if (cs->shape) compound->addChildShape(cs->object ? btTransform::getIdentity() : cs->local, cs->shape.get());
    if (cs->object) {
        world_->updateSingleAabb(cs->object.get());
    } else {
        cs->body->massDirty = true;
        UseShape(cs->body);
    }
}

// A body with no shape uses an empty one (a compound without children has no bounds).
void PhysicsWorld::UseShape(BodyState* b) {
    Unweld(b);
    bool want = b->compound->getNumChildShapes() > 0;
    if (want == b->usesCompound) {
        if (want && b->inWorld) world_->updateSingleAabb(b->rb.get());
        return;
    }
    bool was = b->inWorld;
    if (was) RemoveFromWorld(b);
    b->usesCompound = want;
    b->rb->setCollisionShape(want ? static_cast<btCollisionShape*>(b->compound.get()) : b->empty.get());
    if (was) {
        StampFilter(b->rb.get());
        world_->addRigidBody(b->rb.get(), b->rb->getUserIndex(), b->rb->getUserIndex3());
        b->inWorld = true;
    }
}

// Mass, centre of mass and inertia from the colliders; places the compound children around the
// centre of mass. True when the body frame moved relative to the object.
bool PhysicsWorld::RecomputeMass(BodyState* b) {
    Rigidbody* o = b->owner;
    if (b->island) {
        Dissolve(b->island);
        islandsDirty_ = true;
    }
    Vector3 s = b->curScale;
    float total = 0;
    Vector3 centroid;
    for (ColliderState* cs : b->shapes)
        if (cs->shape) {
            total += cs->volume;
            centroid += cs->relPos * cs->volume;
        }
    Vector3 com = o->customCenterOfMass() ? o->centerOfMass() : (total > 0 ? centroid / total : Vector3::zero());
    if (!o->customCenterOfMass()) o->SetComputedCenterOfMass(com);
    bool moved = !Same(com, b->com) || !Same(s, b->scale);
    Vector3 oldComWorld = FromBt(b->rb->getCenterOfMassPosition());
    Vector3 objPos = b->curPos;
    Quaternion objRot = b->curRot;
    if (b->placed) ObjectPose(b->rb->getWorldTransform(), b->scale, b->com, objPos, objRot);
    b->com = com;
    b->scale = s;
    btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (ColliderState* cs : b->shapes) {
        if (!cs->shape) continue;
        cs->local = btTransform(ToBt(cs->relRot), ToBt(Mul(s, cs->relPos - com)));
        for (int i = 0; i < b->compound->getNumChildShapes(); ++i)
            if (b->compound->getChildShape(i) == cs->shape.get()) {
                b->compound->updateChildTransform(i, cs->local, false);
                break;
            }
        float m = total > 0 ? o->mass() * cs->volume / total : 0;
        btVector3 li(0, 0, 0);
        cs->shape->calculateLocalInertia(m, li);
        btMatrix3x3 r(cs->local.getBasis());
        inertia += r.scaled(li) * r.transpose();
        btVector3 d = cs->local.getOrigin();
        btScalar dd = d.dot(d);
        inertia += btMatrix3x3(dd - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), dd - d.y() * d.y(),
                               -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(), dd - d.z() * d.z()) *
                   m;
    }
    if (b->compound->getNumChildShapes() > 0) b->compound->recalculateLocalAabb();
    btVector3 diag(inertia[0][0], inertia[1][1], inertia[2][2]);
    if (total <= 0) {
        float r = 0.5f * std::max(MaxAbs(s), 1e-3f);
        diag.setValue(0.4f * o->mass() * r * r, 0.4f * o->mass() * r * r, 0.4f * o->mass() * r * r);
    }
    float floor = std::max(1e-6f, 1e-6f * o->mass());
    for (int i = 0; i < 3; ++i) diag[i] = std::max(diag[i], floor);
    btRigidBody* rb = b->rb.get();
    if (o->isKinematic()) {
        rb->setMassProps(0, btVector3(0, 0, 0));
    } else {
        rb->setMassProps(std::max(o->mass(), 1e-7f), diag);
        rb->setGravity(o->useGravity() ? ToBt(settings().gravity) : btVector3(0, 0, 0));
    }
    rb->updateInertiaTensor();
    b->massDirty = false;
    if (moved) {
        b->frameRevision++;
        if (b->placed) {
            // The centre of mass moved on the body: the frame moves with it, the object stays, and
            // the velocity is that of the body at the new point.
            btTransform frame = BodyFrame(objPos, objRot, s, com);
            btVector3 shift = frame.getOrigin() - ToBt(oldComWorld);
            rb->setWorldTransform(frame);
            rb->setInterpolationWorldTransform(frame);
            if (!b->kinematicInWorld) rb->setLinearVelocity(rb->getLinearVelocity() + rb->getAngularVelocity().cross(shift));
            if (b->inWorld) world_->updateSingleAabb(rb);
        }
    }
    return moved;
}

void PhysicsWorld::AddJoint(Joint* j) {
    if (j->state()) return;
    EnsureWorld();
    auto* js = new JointState();
    js->owner = j;
    js->fixed = dynamic_cast<FixedJoint*>(j) != nullptr;
    j->SetState(js);
    joints_.push_back(js);
    islandsDirty_ = true;
}

void PhysicsWorld::RemoveJoint(Joint* j) {
    JointState* js = j->state();
    if (!js) return;
    DropJoint(js);
    EraseOne(joints_, js);
    j->SetState(nullptr);
    delete js;
    islandsDirty_ = true;
    DropWorldIfEmpty();
}

void PhysicsWorld::RemoveConstraint(JointState* js) {
    if (!js->constraint) return;
    world_->removeConstraint(js->constraint.get());
    js->constraint.reset();
    js->boundOwn = js->boundConnected = nullptr;
    js->owner->SetMeasured(Vector3::zero(), Vector3::zero());
}

void PhysicsWorld::DropJoint(JointState* js) {
    if (js->constraint) {
        RemoveConstraint(js);
        // The two bodies may meet again.
        if (!js->owner->enableCollision())
            for (BodyState* b : {js->own, js->connected})
                if (b && b->inWorld) CleanPairs(Sim(b));
    }
    if (js->own) EraseOne(js->own->joints, js);
    if (js->connected) EraseOne(js->connected->joints, js);
    if (js->welded) islandsDirty_ = true;
    js->welded = false;
    js->framed = false;
    js->own = js->connected = nullptr;
    js->owner->SetMeasured(Vector3::zero(), Vector3::zero());
}

// Takes the joint's frames on both bodies from where they are now.
void PhysicsWorld::BuildJoint(JointState* js) {
    Joint* j = js->owner;
    Transform* ot = js->own->owner->transform();
    Transform* ct = js->connected->owner->transform();
    js->ownPoint = j->anchor();
    js->ownBasis = FromBt(BasisRotation(j->axis(), j->secondaryAxis()));
    Vector3 anchorWorld = ot->TransformPoint(j->anchor());
    Quaternion basisWorld = ot->rotation() * js->ownBasis;
    js->connectedPoint = j->autoConfigureConnectedAnchor() ? ct->InverseTransformPoint(anchorWorld) : j->connectedAnchor();
    js->connectedBasis = Quaternion::Inverse(ct->rotation()) * basisWorld;
    js->framed = true;
}

// The joint frames in the Bullet bodies that carry the two bodies.
void PhysicsWorld::JointFrames(const JointState* js, btTransform& connected, btTransform& own) const {
    const BodyState* o = js->own;
    const BodyState* c = js->connected;
    own = btTransform(ToBt(js->ownBasis), ToBt(Mul(o->scale, js->ownPoint - o->com)));
    connected = btTransform(ToBt(js->connectedBasis), ToBt(Mul(c->scale, js->connectedPoint - c->com)));
    if (o->island) own = o->offset * own;
    if (c->island) connected = c->offset * connected;
}

void PhysicsWorld::MakeConstraint(JointState* js) {
    RemoveConstraint(js);
    Joint* j = js->owner;
    btRigidBody* own = Sim(js->own);
    btRigidBody* conn = Sim(js->connected);
    if (own == conn) return;  // both in one island: nothing to hold
    btTransform fc, fo;
    JointFrames(js, fc, fo);
    js->constraint = j->Build(*conn, *own, fc, fo);
    if (!js->constraint) return;
    js->ownFrameOrigin = fo.getOrigin();
    js->constraint->setJointFeedback(&js->feedback);
    js->ownRevision = js->own->frameRevision;
    js->connectedRevision = js->connected->frameRevision;
    js->boundOwn = own;
    js->boundConnected = conn;
    world_->addConstraint(js->constraint.get(), !j->enableCollision());
}

void PhysicsWorld::SetJointFrames(JointState* js) {
    btTransform fc, fo;
    JointFrames(js, fc, fo);
    static_cast<btGeneric6DofSpring2Constraint*>(js->constraint.get())->setFrames(fc, fo);
    js->ownFrameOrigin = fo.getOrigin();
    js->ownRevision = js->own->frameRevision;
    js->connectedRevision = js->connected->frameRevision;
}

void PhysicsWorld::AddWheel(WheelCollider* w) {
    if (w->state()) return;
    EnsureWorld();
    auto* ws = new WheelState();
    ws->owner = w;
    ws->dotShape = std::make_unique<btSphereShape>(0.01f);
    auto make = [&] {
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, ws->dotShape.get(), btVector3(0, 0, 0));
        auto body = std::make_unique<btRigidBody>(info);
        body->setAngularFactor(0);
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
        body->setDamping(0, 0);
        body->forceActivationState(DISABLE_DEACTIVATION);
        world_->addRigidBody(body.get(), 0, 0);
        return body;
    };
    ws->spin = make();
    ws->spring = make();
    w->SetState(ws);
    wheels_.push_back(ws);
}

void PhysicsWorld::RemoveWheel(WheelCollider* w) {
    WheelState* ws = w->state();
    if (!ws) return;
    RemoveWheelRows(ws);
    world_->removeRigidBody(ws->spin.get());
    world_->removeRigidBody(ws->spring.get());
    EraseOne(wheels_, ws);
    w->SetState(nullptr);
    delete ws;
    DropWorldIfEmpty();
}

void PhysicsWorld::AddWheelRows(WheelState* ws) {
    btRigidBody& body = *Sim(ws->body);
    ws->rowsOn = &body;
    ws->suspension = std::make_unique<WheelRow>(body, *ws->spring);
    ws->forward = std::make_unique<WheelRow>(body, *ws->spin);
    ws->sideways = std::make_unique<WheelRow>(body, btTypedConstraint::getFixedBody());
    ws->brake = std::make_unique<WheelRow>(*ws->spin, btTypedConstraint::getFixedBody());
    ws->brake->arm = false;
    for (WheelRow* r : {ws->suspension.get(), ws->forward.get(), ws->sideways.get(), ws->brake.get()})
        world_->addConstraint(r, false);
    ws->body->wheels.push_back(ws);
}

void PhysicsWorld::RemoveWheelRows(WheelState* ws) {
    for (auto* r : {&ws->suspension, &ws->forward, &ws->sideways, &ws->brake})
        if (*r) {
            world_->removeConstraint(r->get());
            r->reset();
        }
    if (ws->body) EraseOne(ws->body->wheels, ws);
    ws->rowsOn = nullptr;
    ws->grounded = false;
}

// ---- rays

namespace {

// Segment from p along d (t in 0..1) entering a box or a sphere in its own frame.
bool RayBox(const btVector3& p, const btVector3& d, const btVector3& half, float& t, btVector3& normal) {
    float enter = -1e30f, leave = 1e30f;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12f) {
            if (p[i] < -half[i] || p[i] > half[i]) return false;
            continue;
        }
        float t1 = (-half[i] - p[i]) / d[i], t2 = (half[i] - p[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > enter) {
            enter = t1;
            axis = i;
        }
        leave = std::min(leave, t2);
        if (enter > leave) return false;
    }
    if (axis < 0 || enter < 0 || enter > 1) return false;
    t = enter;
    normal.setValue(0, 0, 0);
    normal[axis] = d[axis] > 0 ? -1 : 1;
    return true;
}

bool RaySphere(const btVector3& p, const btVector3& d, float r, float& t, btVector3& normal) {
    float a = d.dot(d), b = p.dot(d), c = p.dot(p) - r * r;
    if (c < 0 || a <= 0) return false;  // starts inside
    float disc = b * b - a * c;
    if (disc < 0) return false;
    t = (-b - std::sqrt(disc)) / a;
    if (t < 0 || t > 1) return false;
    normal = (p + d * t).normalized();
    return true;
}

struct RayWalk : btBroadphaseRayCallback {
    RayWalk(const btVector3& from, const btVector3& to) : from_(from), to_(to) {
        btVector3 dir = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        objects.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
    std::vector<const btCollisionObject*> objects;

private:
    btVector3 from_, to_;
};

}  // namespace

void PhysicsWorld::CastRay(const btVector3& from, const btVector3& to,
                           const std::function<bool(const btCollisionObject*)>& object,
                           const std::function<bool(Collider*)>& collider, std::vector<RayHit>& hits) {
    hits.clear();
    if (!world_ || (to - from).length2() <= 0) return;
    RayWalk walk(from, to);
    world_->getBroadphase()->rayTest(from, to, walk);
    // The broadphase visits in its own order; the objects are handled in the world's order.
    std::sort(walk.objects.begin(), walk.objects.end(), [](const btCollisionObject* a, const btCollisionObject* b) {
        return a->getWorldArrayIndex() < b->getWorldArrayIndex();
    });
    for (const btCollisionObject* obj : walk.objects) {
        if (!TagOf(obj) || !obj->getCollisionShape()->isCompound() || !object(obj)) continue;
        auto* compound = static_cast<const btCompoundShape*>(obj->getCollisionShape());
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            const btCollisionShape* shape = compound->getChildShape(i);
            Collider* c = static_cast<Collider*>(shape->getUserPointer());
            if (!c || !collider(c)) continue;
            btTransform world = obj->getWorldTransform() * compound->getChildTransform(i);
            btTransform inv = world.inverse();
            btVector3 p = inv * from, d = inv.getBasis() * (to - from);
            float t = 0;
            btVector3 n;
            bool hit = false;
            if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
                hit = RayBox(p, d, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), t, n);
            } else if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
                hit = RaySphere(p, d, static_cast<const btSphereShape*>(shape)->getRadius(), t, n);
            } else {
                btCollisionWorld::ClosestRayResultCallback one(from, to);
                one.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
                btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
                btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(obj), shape, world, one);
                if (one.hasHit()) {
                    hit = true;
                    t = one.m_closestHitFraction;
                    n = world.getBasis().inverse() * one.m_hitNormalWorld;
                }
            }
            if (hit) hits.push_back({c, obj, t, (world.getBasis() * n).safeNormalize()});
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const RayHit& a, const RayHit& b) { return a.fraction < b.fraction; });
}

// ---- the step

void PhysicsWorld::SyncIn(bool stepping) {
    for (BodyState* b : bodies_) {
        Transform* t = b->owner->transform();
        b->curPos = t->position();
        b->curRot = t->rotation();
        b->curScale = t->lossyScale();
    }
    SyncColliders();
    SyncBodies(stepping);
    SyncOwnObjects();
    if (stepping) SyncJoints();
    chainsDirty_ = false;
}

void PhysicsWorld::SyncColliders() {
    for (size_t i = 0; i < colliders_.size(); ++i) {
        ColliderState* cs = colliders_[i];
        Collider* c = cs->owner;
        bool rechoose = chainsDirty_ || !cs->placed;
        if (!rechoose) {
            // The body it belongs to can only change when the hierarchy above it changes.
            const Transform* t = c->transform();
            for (Transform* link : cs->chain) {
                if (t != link) {
                    rechoose = true;
                    break;
                }
                t = t->parent();
            }
            if (t) rechoose = true;
        }
        BodyState* want = cs->body;
        if (rechoose) want = FindBodyFor(c, &cs->chain);
        if (!cs->placed || want != cs->body || c->isTrigger() != cs->trigger) {
            Unplace(cs);
            Place(cs);
            continue;
        }
        uint64_t stamp = c->geometryStamp();
        if (cs->body) {
            Vector3 rp, sc;
            Quaternion rr;
            RelativeTo(c, cs->body->owner->transform(), rp, rr, sc);
            sc = Abs(Mul(cs->body->curScale, sc));
            bool posed = !Same(rp, cs->relPos) || !Same(rr, cs->relRot);
            cs->relPos = rp;
            cs->relRot = rr;
            if (stamp != cs->stamp || !Same(sc, cs->scale)) {
                cs->stamp = stamp;
                cs->scale = sc;
                if (!cs->trigger) cs->local = btTransform(ToBt(rr), ToBt(Mul(cs->body->curScale, rp - cs->body->com)));
                RebuildShape(cs);
            } else if (posed && !cs->trigger) {
                cs->body->massDirty = true;
            }
        } else {
            Vector3 sc = Abs(c->transform()->lossyScale());
            if (stamp != cs->stamp || !Same(sc, cs->scale)) {
                cs->stamp = stamp;
                cs->scale = sc;
                RebuildShape(cs);
                cs->worldPos = Vector3(Mathf::Infinity, 0, 0);  // place it again
            }
        }
    }
}

void PhysicsWorld::SyncBodies(bool stepping) {
    for (BodyState* b : bodies_) {
        Rigidbody* o = b->owner;
        btRigidBody* rb = b->rb.get();
        if (b->massDirty || !Same(b->curScale, b->scale)) RecomputeMass(b);
        bool moved = !Same(b->curPos, b->pos) || !Same(b->curRot, b->rot);
        if (b->kinematicInWorld) {
            Vector3 p = b->curPos;
            Quaternion q = b->curRot;
            if (stepping && (b->movePos || b->moveRot)) {
                if (b->movePos) p = b->movePosTo;
                if (b->moveRot) q = b->moveRotTo.normalized();
                moved = true;
            }
            if (moved) {
                // A kinematic body sweeps to where its transform went; the solver sees the speed.
                rb->setWorldTransform(BodyFrame(p, q, b->curScale, b->com));
                if (!b->movePos && !b->moveRot) {
                    b->pos = p;
                    b->rot = q;
                }
            }
        } else if (moved) {
            // Moved by script: teleport, keeping the velocities. A member moves alone (its island
            // forms again, from the new poses, before the step).
            if (b->island) {
                Dissolve(b->island);
                islandsDirty_ = true;
            }
            btTransform frame = BodyFrame(b->curPos, b->curRot, b->curScale, b->com);
            rb->setWorldTransform(frame);
            rb->setInterpolationWorldTransform(frame);
            rb->activate(true);
            b->pos = b->curPos;
            b->rot = b->curRot;
            b->teleported = true;
        }
        if (moved && b->inWorld) world_->updateSingleAabb(rb);
        uint32_t bits = 0;
        for (ColliderState* cs : b->shapes)
            if (cs->shape) bits |= 1u << LayerOf(cs->owner);
        if ((bits != b->layerBits || o->collisionGroup() != b->group) && b->inWorld) {
            if (b->island) {
                b->noWeld = true;
                Dissolve(b->island);
                islandsDirty_ = true;
            }
            b->layerBits = bits;
            b->group = o->collisionGroup();
            CleanPairs(rb);
            for (ColliderState* cs : b->triggers)
                if (cs->object) CleanPairs(cs->object.get());
        }
        b->layerBits = bits;
        b->group = o->collisionGroup();
        b->preStepVelocity = FromBt(SimVelocity(b));
    }
}

void PhysicsWorld::SyncOwnObjects() {
    for (ColliderState* cs : colliders_) {
        if (!cs->object) continue;
        Collider* c = cs->owner;
        if (cs->body) {
            cs->local = btTransform(ToBt(cs->relRot), ToBt(Mul(cs->body->curScale, cs->relPos - cs->body->com)));
            cs->object->setWorldTransform(SimFrame(cs->body) * cs->local);
            world_->updateSingleAabb(cs->object.get());
        } else {
            Transform* t = c->transform();
            Vector3 p = t->position();
            Quaternion q = t->rotation();
            if (!Same(p, cs->worldPos) || !Same(q, cs->worldRot)) {
                cs->worldPos = p;
                cs->worldRot = q;
                cs->object->setWorldTransform(btTransform(ToBt(q), ToBt(t->TransformPoint(c->shapeCenter()))));
                world_->updateSingleAabb(cs->object.get());
            }
        }
        int layer = LayerOf(c);
        if (layer != cs->ownLayer) {
            cs->ownLayer = layer;
            CleanPairs(cs->object.get());
        }
    }
}

void PhysicsWorld::SyncJoints() {
    // The bodies of every joint first: islands are found from them.
    for (JointState* js : joints_) {
        Joint* j = js->owner;
        BodyState* own = js->own;
        if (jointsDirty_ || js->dirty || !own) {
            Rigidbody* rb = j->GetComponent<Rigidbody>();
            own = rb ? rb->state() : nullptr;
        }
        Rigidbody* cb = j->connectedBody();
        BodyState* conn = cb ? cb->state() : nullptr;
        if (own == conn) conn = nullptr;
        if (js->dirty || own != js->own || conn != js->connected) {
            DropJoint(js);
            js->dirty = false;
            if (own && conn && !js->broken) {
                js->own = own;
                js->connected = conn;
                own->joints.push_back(js);
                conn->joints.push_back(js);
                BuildJoint(js);
                islandsDirty_ = true;
                // A contact between the two bodies from before the joint would linger.
                if (!j->enableCollision() && own->inWorld) CleanPairs(Sim(own));
            }
        }
    }
    jointsDirty_ = false;
    UpdateIslands();
    for (JointState* js : joints_) {
        if (!js->own) continue;
        if (js->welded) {
            RemoveConstraint(js);
            continue;
        }
        if (!js->constraint || js->boundOwn != Sim(js->own) || js->boundConnected != Sim(js->connected)) {
            MakeConstraint(js);
        } else if (js->own->frameRevision != js->ownRevision || js->connected->frameRevision != js->connectedRevision) {
            SetJointFrames(js);
        }
        if (js->constraint) js->owner->Refresh(*js->constraint);
    }
}

void PhysicsWorld::PrepareWheels(float dt) {
    if (wheels_.empty()) return;
    // Rays see the bodies where the last step left them.
    world_->updateAabbs();
    for (WheelState* ws : wheels_) {
        WheelCollider* w = ws->owner;
        Rigidbody* rb = w->GetComponentInParent<Rigidbody>();
        BodyState* body = rb ? rb->state() : nullptr;
        if (body && (body->kinematicInWorld || !body->inWorld)) body = nullptr;
        if (body != ws->body || (body && ws->rowsOn != Sim(body))) {
            RemoveWheelRows(ws);
            ws->body = body;
            if (body) AddWheelRows(ws);
        }
        Transform* t = w->transform();
        float sc = MaxAbs(t->lossyScale());
        float r = std::max(w->radius() * sc, 1e-4f);
        float travel = std::max(w->suspensionDistance() * sc, 0.0f);
        float inertia = std::max(0.5f * w->mass() * r * r, 1e-6f);
        Vector3 up = t->up();
        Quaternion steer = Quaternion::AngleAxis(w->steerAngle(), up);
        btVector3 upB = ToBt(up);
        btVector3 fwd = ToBt(steer * t->forward());
        btVector3 origin = ToBt(t->TransformPoint(w->center()));
        float omega = w->angularSpeed();
        omega += w->motorTorque() * dt / inertia;
        omega /= 1 + std::max(0.0f, w->wheelDampingRate()) * dt / inertia;
        ws->radius = r;
        ws->grounded = false;
        ws->groundBody = nullptr;
        ws->hit = WheelHit{};
        for (WheelRow* row : {ws->suspension.get(), ws->forward.get(), ws->sideways.get(), ws->brake.get()})
            if (row) row->active = false;
        // The spin and spring bodies sit at the wheel so that their bounds stay small.
        for (btRigidBody* vb : {ws->spin.get(), ws->spring.get()}) {
            btTransform at(btQuaternion::getIdentity(), origin);
            vb->setWorldTransform(at);
            vb->setInterpolationWorldTransform(at);
            vb->setAngularVelocity(btVector3(0, 0, 0));
        }
        ws->spin->setMassProps(inertia / (r * r), btVector3(0, 0, 0));
        ws->spin->setLinearVelocity(btVector3(omega * r, 0, 0));
        ws->spring->setLinearVelocity(btVector3(0, 0, 0));
        if (!body) {
            // Not on a body: it spins freely and touches nothing.
            float brake = std::max(0.0f, w->brakeTorque()) * dt / inertia;
            omega = omega > 0 ? std::max(0.0f, omega - brake) : std::min(0.0f, omega + brake);
            w->SetAngularSpeed(omega);
            w->SetContact(false, WheelHit{});
            ws->spin->setLinearVelocity(btVector3(omega * r, 0, 0));
            continue;
        }
        btRigidBody* sim = Sim(body);
        sim->activate(true);
        // The brake holds the spin against the body, up to its torque.
        auto brakeWith = [&](float force) {
            ws->brake->active = force > 0;
            ws->brake->dirA = btVector3(1, 0, 0);
            ws->brake->target = 0;
            ws->brake->upper = force * dt;
            ws->brake->lower = -ws->brake->upper;
        };
        brakeWith(std::max(0.0f, w->brakeTorque()) / r);
        btVector3 to = origin - upB * (travel + r);
        int mask = w->layerMask();
        // Never its own body, nor its body's group (the rest of its car), nor triggers.
        CastRay(
            origin, to,
            [body](const btCollisionObject* obj) {
                if (IsTriggerObject(obj)) return false;
                BodyState* b = BodyOf(obj);
                return !(b && Sim(b) == Sim(body)) && !(b && body->group != 0 && b->group == body->group);
            },
            [mask](Collider* c) { return (mask & (1 << LayerOf(c))) != 0; }, rayHits_);
        if (rayHits_.empty()) continue;
        const RayHit& ray = rayHits_.front();
        float dist = ray.fraction * (travel + r);
        btVector3 n = ray.normal;
        btVector3 contact = origin + (to - origin) * ray.fraction;
        btVector3 f = fwd - n * fwd.dot(n);
        if (f.length2() < 1e-8f) continue;  // the ground stands across the wheel
        f.normalize();
        btVector3 side = n.cross(f);
        float appHeight = w->forceAppPointDistance() >= 0 ? w->forceAppPointDistance() * sc : r;
        btVector3 app = contact + upB * appHeight;
        BodyState* ground = BodyOf(ray.object);
        if (ground && (!ground->inWorld || Sim(ground) == sim)) ground = nullptr;
        btVector3 groundVel(0, 0, 0);
        if (ground) groundVel = Sim(ground)->getVelocityInLocalPoint(contact - Sim(ground)->getCenterOfMassPosition());
        btVector3 vel = sim->getVelocityInLocalPoint(app - sim->getCenterOfMassPosition()) - groundVel;
        float vf = vel.dot(f), vs = vel.dot(side), vUp = vel.dot(upB);

        // Suspension: an implicit spring and damper on the compression beyond the target.
        const JointSpring& spring = w->suspensionSpring();
        float k = std::max(0.0f, spring.spring), c = std::max(0.0f, spring.damper);
        float compression = travel - (dist - r);
        float x = compression - std::clamp(spring.targetPosition, 0.0f, 1.0f) * travel;
        float load = std::max(0.0f, k * x - c * vUp);
        if (k > 0 || c > 0) {
            WheelRow& s = *ws->suspension;
            s.active = true;
            s.dirA = upB;
            s.dirB = btVector3(-1, 0, 0);
            s.point = app;
            s.target = k * x / (dt * k + c) + groundVel.dot(upB);
            s.lower = 0;
            s.upper = SIMD_INFINITY;
            ws->spring->setMassProps(dt * (dt * k + c), btVector3(0, 0, 0));
        }

        // Tyre: forward against the wheel's spin, low on the wheel; sideways against the ground, at
        // the application height.
        float surface = omega * r;
        float along = std::max(std::fabs(vf), std::fabs(surface));
        bool resting = along < kLowSpeed && std::fabs(vs) < kLowSpeed;
        float forwardSlip = (surface - vf) / std::max(along, kLowSpeed);
        float sideSlip = std::atan2(vs, std::max(std::fabs(vf), kLowSpeed));
        const WheelFrictionCurve& fc = w->forwardFriction();
        const WheelFrictionCurve& scv = w->sidewaysFriction();
        float forwardGrip = resting ? fc.extremumValue * fc.stiffness : fc.Evaluate(std::fabs(forwardSlip));
        float sideGrip = resting ? scv.extremumValue * scv.stiffness : scv.Evaluate(std::fabs(sideSlip));
        // A wheel nearly at rest with no drive rolls against a little resistance and holds the spot
        // it came to rest on, so that a parked car neither creeps nor wanders.
        bool holding = resting && std::fabs(w->motorTorque()) < 1e-4f;
        btVector3 drift(0, 0, 0);
        if (holding) {
            brakeWith(std::max(std::max(0.0f, w->brakeTorque()) / r, kRestingHold * load));
            auto toWorld = [&](const btVector3& p) {
                return ws->anchorGround ? SimFrame(ws->anchorGround) * p : p;
            };
            if (!ws->anchored || ws->anchorGround != ground || (contact - toWorld(ws->anchor)).length() > kAnchorReach) {
                ws->anchored = true;
                ws->anchorGround = ground;
                ws->anchor = ground ? SimFrame(ground).inverse() * contact : contact;
            }
            drift = contact - toWorld(ws->anchor);
        } else {
            ws->anchored = false;
        }
        float forwardLimit = std::max(0.0f, forwardGrip) * load * dt;
        float sideLimit = std::max(0.0f, sideGrip) * load * dt;
        WheelRow& fr = *ws->forward;
        fr.active = true;
        fr.dirA = f;
        fr.dirB = btVector3(-1, 0, 0);
        fr.point = contact + upB * (kPitchHeight * r);
        fr.target = groundVel.dot(f) - kAnchorRate * drift.dot(f) / dt;
        fr.lower = -forwardLimit;
        fr.upper = forwardLimit;
        WheelRow& sr = *ws->sideways;
        sr.active = true;
        sr.dirA = side;
        sr.dirB = btVector3(0, 0, 0);
        sr.point = app;
        sr.target = groundVel.dot(side) - kAnchorRate * drift.dot(side) / dt;
        sr.lower = -sideLimit;
        sr.upper = sideLimit;

        ws->grounded = true;
        ws->groundBody = ground;
        ws->contact = contact;
        ws->up = upB;
        ws->fwd = f;
        ws->side = side;
        ws->hit.point = FromBt(contact);
        ws->hit.normal = FromBt(n);
        ws->hit.forwardDir = FromBt(f);
        ws->hit.sidewaysDir = FromBt(side);
        ws->hit.forwardSlip = forwardSlip;
        ws->hit.sidewaysSlip = sideSlip;
        ws->hit.collider = ray.collider;
        ws->hit.force = load;
    }
}

void PhysicsWorld::FinishWheels(float dt) {
    for (WheelState* ws : wheels_) {
        WheelCollider* w = ws->owner;
        if (!ws->body) continue;
        w->SetAngularSpeed(ws->spin->getLinearVelocity().x() / ws->radius);
        if (!ws->grounded) {
            w->SetContact(false, WheelHit{});
            continue;
        }
        float ls = ws->suspension->impulse(), lf = ws->forward->impulse(), ll = ws->sideways->impulse();
        ws->hit.force = ls / dt;
        if (ws->groundBody && !ws->groundBody->kinematicInWorld) {
            btRigidBody* g = Sim(ws->groundBody);
            btVector3 push = -(ws->up * ls + ws->fwd * lf + ws->side * ll);
            g->applyImpulse(push, ws->contact - g->getCenterOfMassPosition());
            g->activate(true);
        }
        w->SetContact(true, ws->hit);
    }
}

void PhysicsWorld::WriteBack() {
    // Parents before children: a child's world pose depends on its parent's.
    order_.clear();
    for (BodyState* b : bodies_) {
        b->depth = Depth(b->owner->transform());
        order_.push_back(b);
    }
    std::stable_sort(order_.begin(), order_.end(), [](BodyState* a, BodyState* b) { return a->depth < b->depth; });
    for (BodyState* b : order_) {
        Transform* t = b->owner->transform();
        if (b->kinematicInWorld) {
            if (b->movePos || b->moveRot) {
                Vector3 p;
                Quaternion q;
                ObjectPose(b->rb->getWorldTransform(), b->scale, b->com, p, q);
                t->SetPositionAndRotation(p, q);
                b->pos = t->position();
                b->rot = t->rotation();
                b->movePos = b->moveRot = false;
            }
            b->teleported = false;
            continue;
        }
        if (!b->inWorld) continue;
        Vector3 p;
        Quaternion q;
        ObjectPose(SimFrame(b), b->scale, b->com, p, q);
        if (b->teleported || !Same(p, b->wrotePos) || !Same(q, b->wroteRot) || !Same(t->position(), b->pos)) {
            t->SetPositionAndRotation(p, q);
            b->wrotePos = p;
            b->wroteRot = q;
            b->pos = t->position();
            b->rot = t->rotation();
        }
        b->lpos = t->localPosition();
        b->lrot = t->localRotation();
        if (b->owner->interpolation() == RigidbodyInterpolation::Interpolate) {
            b->prevPos = b->teleported ? b->pos : b->currPos;
            b->prevRot = b->teleported ? b->rot : b->currRot;
            b->currPos = b->pos;
            b->currRot = b->rot;
        }
        b->teleported = false;
    }
}

void PhysicsWorld::MeasureJoints() {
    for (JointState* js : joints_) {
        if (!js->constraint) continue;
        const btJointFeedback& fb = js->feedback;
        btRigidBody& conn = *js->boundConnected;
        btRigidBody& own = *js->boundOwn;
        btVector3 anchor = own.getWorldTransform() * js->ownFrameOrigin;
        // The feedback torque is about the connected body's centre; move it to the anchor.
        btVector3 torque = fb.m_appliedTorqueBodyA - (anchor - conn.getCenterOfMassPosition()).cross(fb.m_appliedForceBodyA);
        Vector3 force = FromBt(-fb.m_appliedForceBodyA);
        Vector3 moment = FromBt(-torque);
        Joint* j = js->owner;
        j->SetMeasured(force, moment);
        if (!js->broken && (force.magnitude() > j->breakForce() || moment.magnitude() > j->breakTorque())) {
            js->broken = true;
            broken_.emplace_back(j);
        }
    }
}

void PhysicsWorld::ForgetPairs(Collider* c) {
    auto drop = [c](std::vector<Pair>& v) {
        v.erase(std::remove_if(v.begin(), v.end(), [c](const Pair& p) { return p.a == c || p.b == c; }), v.end());
    };
    drop(pairs_);
    size_t before = lastPairs_.size();
    drop(lastPairs_);
    if (lastPairs_.size() != before) {
        lastIndex_.clear();
        for (size_t i = 0; i < lastPairs_.size(); ++i) lastIndex_[{lastPairs_[i].a, lastPairs_[i].b}] = i;
    }
}

void PhysicsWorld::CollectContacts() {
    pairs_.clear();
    std::map<std::pair<Collider*, Collider*>, size_t> index;
    float offset = settings().contactOffset;
    btDispatcher* d = world_->getDispatcher();
    for (int i = 0; i < d->getNumManifolds(); ++i) {
        btPersistentManifold* m = d->getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        // A pair that stopped being wanted keeps its old points until they are cleaned.
        if (!PairWanted(o0, o1, false)) continue;
        for (int p = 0; p < m->getNumContacts(); ++p) {
            const btManifoldPoint& pt = m->getContactPoint(p);
            if (pt.getDistance() > offset) continue;
            Collider* c0 = ColliderOf(o0, pt.m_index0);
            Collider* c1 = ColliderOf(o1, pt.m_index1);
            if (!c0 || !c1 || !c0->state() || !c1->state()) continue;
            bool trigger = c0->state()->trigger || c1->state()->trigger;
            if (trigger && pt.getDistance() > 0) continue;
            bool flip = c1->sequence() < c0->sequence();
            Collider* a = flip ? c1 : c0;
            Collider* b = flip ? c0 : c1;
            auto [it, fresh] = index.try_emplace({a, b}, pairs_.size());
            if (fresh) {
                Pair pair;
                pair.a = a;
                pair.b = b;
                pair.trigger = trigger;
                BodyState* ba = a->state()->body;
                BodyState* bb = b->state()->body;
                pair.velA = ba ? ba->preStepVelocity : Vector3::zero();
                pair.velB = bb ? bb->preStepVelocity : Vector3::zero();
                pairs_.push_back(std::move(pair));
            }
            Pair& pair = pairs_[it->second];
            if (trigger) continue;
            // Bullet's normal points from body 1 to body 0.
            Vector3 normal = FromBt(pt.m_normalWorldOnB);
            if (flip) normal = -normal;
            ContactPoint cp;
            cp.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
            cp.normal = normal;
            cp.separation = pt.getDistance();
            cp.thisCollider = a;
            cp.otherCollider = b;
            pair.contacts.push_back(cp);
            pair.impulse += normal * pt.getAppliedImpulse();
        }
    }
}

void PhysicsWorld::Simulate(float dt) {
    if (!world_ || dt <= 0) return;
    SyncIn(true);
    ApplyForces();
    PrepareWheels(dt);
    world_->stepSimulation(dt, 0, dt);
    FinishWheels(dt);
    WriteBack();
    MeasureJoints();
    CollectContacts();
    lastStepTime_ = Time::timeAsDouble;
}

void PhysicsWorld::ApplyForces() {
    for (BodyState* b : bodies_) {
        if (!b->pushed) continue;
        b->pushed = false;
        if (b->inWorld && !b->kinematicInWorld) {
            btRigidBody* sim = Sim(b);
            sim->applyForce(b->force, SimFrame(b).getOrigin() - sim->getCenterOfMassPosition());
            sim->applyTorque(b->torque);
        }
        b->force.setZero();
        b->torque.setZero();
    }
}

void PhysicsWorld::SyncTransforms() {
    if (!world_) return;
    SyncIn(false);
    world_->updateAabbs();
}

void PhysicsWorld::Notify() {
    if (!world_ && broken_.empty()) return;
    // Joint breaks: the joint goes at once, so that the next damage step already sees it gone.
    std::vector<Ref<Joint>> broken = std::move(broken_);
    broken_.clear();
    for (auto& r : broken) {
        Joint* j = r.get();
        if (!j) continue;
        float force = j->breakForce();
        if (JointState* js = j->state()) DropJoint(js);
        Deliver(BehavioursOf(j->gameObject()), [force](Behaviour* b) { b->OnJointBreak(force); });
        if (Joint* still = r.get()) World::DestroyComponentNow(still);
    }
    if (!world_) return;

    struct Notice {
        enum Kind { Enter, Stay, Exit } kind;
        Pair pair;
        Ref<Collider> a, b;
    };
    std::vector<Notice> collisions, triggers;
    for (const Pair& p : pairs_) {
        bool known = lastIndex_.count({p.a, p.b}) > 0;
        (p.trigger ? triggers : collisions).push_back({known ? Notice::Stay : Notice::Enter, p, p.a, p.b});
    }
    std::map<std::pair<Collider*, Collider*>, size_t> now;
    for (size_t i = 0; i < pairs_.size(); ++i) now[{pairs_[i].a, pairs_[i].b}] = i;
    for (const Pair& p : lastPairs_)
        if (!now.count({p.a, p.b})) (p.trigger ? triggers : collisions).push_back({Notice::Exit, p, p.a, p.b});
    lastPairs_ = pairs_;
    lastIndex_ = std::move(now);

    auto side = [](const Pair& p, bool fromA) {
        Collision c;
        Collider* other = fromA ? p.b : p.a;
        c.collider = other;
        c.rigidbody = other->attachedRigidbody();
        c.gameObject = other->gameObject();
        c.transform = other->transform();
        c.contacts = p.contacts;
        if (!fromA)
            for (ContactPoint& cp : c.contacts) {
                cp.normal = -cp.normal;
                std::swap(cp.thisCollider, cp.otherCollider);
            }
        c.impulse = fromA ? p.impulse : -p.impulse;
        c.relativeVelocity = fromA ? p.velA - p.velB : p.velB - p.velA;
        return c;
    };
    // Receivers are gathered once per collider for all its pairs of the step.
    std::map<Collider*, std::vector<Ref<Behaviour>>> receivers;
    auto to = [&](Collider* c) -> const std::vector<Ref<Behaviour>>& {
        auto it = receivers.find(c);
        if (it == receivers.end()) it = receivers.emplace(c, ReceiversOf(c)).first;
        return it->second;
    };
    for (Notice& n : collisions)
        for (bool fromA : {true, false}) {
            if (!n.a.get() || !n.b.get()) break;
            Collision c = side(n.pair, fromA);
            Deliver(to(fromA ? n.a.get() : n.b.get()), [&](Behaviour* b) {
                if (!n.a.get() || !n.b.get()) return;
                if (n.kind == Notice::Enter) b->OnCollisionEnter(c);
                else if (n.kind == Notice::Stay) b->OnCollisionStay(c);
                else b->OnCollisionExit(c);
            });
        }
    for (Notice& n : triggers)
        for (bool fromA : {true, false}) {
            if (!n.a.get() || !n.b.get()) break;
            Collider* other = fromA ? n.b.get() : n.a.get();
            Deliver(to(fromA ? n.a.get() : n.b.get()), [&](Behaviour* b) {
                if (!n.a.get() || !n.b.get()) return;
                if (n.kind == Notice::Enter) b->OnTriggerEnter(other);
                else if (n.kind == Notice::Stay) b->OnTriggerStay(other);
                else b->OnTriggerExit(other);
            });
        }
}

// ---- interpolation

void PhysicsWorld::ShowInterpolated() {
    if (!world_) return;
    float alpha = Time::fixedDeltaTime > 0
                      ? static_cast<float>((Time::timeAsDouble - lastStepTime_) / Time::fixedDeltaTime)
                      : 1.0f;
    alpha = Mathf::Clamp01(alpha);
    for (BodyState* b : order_) {
        if (b->owner->interpolation() != RigidbodyInterpolation::Interpolate || b->kinematicInWorld || !b->inWorld)
            continue;
        Transform* t = b->owner->transform();
        if (!Same(t->localPosition(), b->lpos) || !Same(t->localRotation(), b->lrot)) continue;  // moved by script
        Vector3 p = Vector3::LerpUnclamped(b->prevPos, b->currPos, alpha);
        Quaternion q = Quaternion::Slerp(b->prevRot, b->currRot, alpha);
        if (Same(p, b->pos) && Same(q, b->rot)) continue;
        t->SetPositionAndRotation(p, q);
        b->showingInterpolated = true;
        b->shownLocalPos = t->localPosition();
        b->shownLocalRot = t->localRotation();
    }
}

void PhysicsWorld::RestoreInterpolated() {
    for (BodyState* b : order_) {
        if (!b->showingInterpolated) continue;
        b->showingInterpolated = false;
        Transform* t = b->owner->transform();
        // Moved by script since it was shown: that move wins.
        if (!Same(t->localPosition(), b->shownLocalPos) || !Same(t->localRotation(), b->shownLocalRot)) continue;
        t->SetPositionAndRotation(b->wrotePos, b->wroteRot);
        b->pos = t->position();
        b->rot = t->rotation();
        b->lpos = t->localPosition();
        b->lrot = t->localRotation();
    }
}

}  // namespace engine::detail
