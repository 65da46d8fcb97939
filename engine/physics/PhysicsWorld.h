#pragma once
// Internal: the Bullet world behind the physics components. Not for game code.
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

namespace engine {
class Transform;
}

namespace engine::detail {

inline btVector3 ToBt(Vector3 v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(Quaternion q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quaternion FromBt(const btQuaternion& q) { return Quaternion(q.x(), q.y(), q.z(), q.w()); }
inline Vector3 Mul(Vector3 a, Vector3 b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }
inline bool Same(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool Same(Quaternion a, Quaternion b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// What a Bullet collision object stands for (its user pointer).
struct ObjectTag {
    enum Kind { Body, Own, Island } kind;
    void* ptr;  // BodyState*, ColliderState* or IslandState*
};

struct BodyState;
struct IslandState;
struct JointState;
struct WheelState;

struct ColliderState {
    Collider* owner = nullptr;
    BodyState* body = nullptr;  // the body it moves with (null: static)
    bool trigger = false;
    bool placed = false;
    std::unique_ptr<btCollisionShape> shape;
    float volume = 0;
    // Shape pose relative to the body's centre-of-mass frame (compound child or riding trigger).
    btTransform local = btTransform::getIdentity();
    // Static colliders and triggers have an object of their own.
    std::unique_ptr<btCompoundShape> ownCompound;
    std::unique_ptr<btCollisionObject> object;
    ObjectTag tag{ObjectTag::Own, nullptr};
    int ownLayer = -1;
    // Transform::ChangeCount when it was last looked at, and its body's scale then: while nothing
    // between it and its body (or the root, when static) moved and its geometry stands, it
    // needs no look.
    uint64_t seenAt = 0;
    Vector3 bodyScale{1, 1, 1};
    uint64_t placedAt = 0;  // the same for a static object's pose
    // Last seen values, to notice changes.
    std::vector<Transform*> chain;  // the transform and its parents when the body was chosen
    uint64_t stamp = 0;
    Vector3 scale{1, 1, 1};  // scale the shape was built with
    Vector3 relPos;          // shape centre in the body object's local space
    Quaternion relRot;       // shape rotation relative to the body object
    Vector3 worldPos;        // static: the object's pose the world object was placed at
    Quaternion worldRot;
};

struct BodyState {
    Rigidbody* owner = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::unique_ptr<btRigidBody> rb;
    ObjectTag tag{ObjectTag::Body, nullptr};
    std::vector<ColliderState*> shapes;    // compound children
    std::vector<ColliderState*> triggers;  // triggers riding on the body
    std::vector<JointState*> joints;       // joints that use this body
    std::vector<WheelState*> wheels;       // wheels pushing this body
    bool inWorld = false;
    bool kinematicInWorld = false;
    bool usesCompound = false;
    bool massDirty = true;
    bool placed = false;
    // The object's pose as last read from or written to its transform, and this step's reading.
    Vector3 pos, curPos;
    Quaternion rot, curRot;
    Vector3 scale{1, 1, 1}, curScale{1, 1, 1};
    Vector3 com;  // centre of mass (local space) the body frame is built on
    uint64_t frameRevision = 1;
    bool movePos = false, moveRot = false;
    Vector3 movePosTo;
    Quaternion moveRotTo;
    // Interpolation between the last two steps.
    Vector3 prevPos, currPos;
    Quaternion prevRot, currRot;
    bool teleported = false;
    Vector3 wrotePos;  // the pose last written from the world, to write only changes
    Quaternion wroteRot;
    Vector3 lpos;  // local values after the last write, to tell script moves apart
    Quaternion lrot;
    bool showingInterpolated = false;
    Vector3 shownLocalPos;  // local values while an interpolated pose is shown
    Quaternion shownLocalRot;
    Vector3 preStepVelocity;
    // The transform's world values as last read or written, valid while nothing on its way to
    // the root changed after `seenAt` (Transform::ChangeCount): most bodies are only ever moved
    // by the world, and reading their poses back every step is most of a step's own cost.
    uint64_t seenAt = 0;
    Vector3 seenPos, seenScale;
    Quaternion seenRot;
    Vector3 lscale;  // local scale after the last write
    uint32_t layerBits = 0;
    int group = 0;
    int depth = 0;
    // Welded into an island: the body's own Bullet body is out of the world, and its frame is
    // `offset` in the island's frame. A body that changed kind while welded never welds again.
    IslandState* island = nullptr;
    btTransform offset = btTransform::getIdentity();
    bool noWeld = false;
    int mark = 0;
    int key = 0;  // unique while the world lives: names the body in the pair filter
    // Forces and torques (about the centre of mass) for the next step, applied to the Bullet body
    // that moves the body once islands are settled.
    btVector3 force{0, 0, 0}, torque{0, 0, 0};
    bool pushed = false;  // scratch index while islands are found
};

// Bodies held together by welding joints, simulated as one Bullet body whose compound holds
// every member's colliders at the member's pose.
struct IslandState {
    std::vector<BodyState*> members;  // in creation order; the first gives the shared settings
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::unique_ptr<btRigidBody> rb;
    ObjectTag tag{ObjectTag::Island, nullptr};
    uint32_t layerBits = 0;
    // Sum of the members' own inertia tensors in the island's frame: drag acts on the members as
    // it would on them unwelded (angular drag on their own spin, linear drag on the rest).
    btMatrix3x3 ownInertia;
};

// The Bullet body that moves a body: its own, or its island's.
inline btRigidBody* Sim(const BodyState* b) { return b->island ? b->island->rb.get() : b->rb.get(); }
// The body's centre-of-mass frame in the world.
inline btTransform SimFrame(const BodyState* b) {
    return b->island ? b->island->rb->getWorldTransform() * b->offset : b->rb->getWorldTransform();
}
// Velocity of the body's centre of mass.
inline btVector3 SimVelocity(const BodyState* b) {
    if (!b->island) return b->rb->getLinearVelocity();
    btRigidBody* s = b->island->rb.get();
    return s->getVelocityInLocalPoint(SimFrame(b).getOrigin() - s->getCenterOfMassPosition());
}

struct JointState {
    Joint* owner = nullptr;
    std::unique_ptr<btTypedConstraint> constraint;
    btJointFeedback feedback;
    BodyState* own = nullptr;
    BodyState* connected = nullptr;
    bool dirty = true;
    // The frame on each body: point in the object's local space, rotation relative to the object.
    Vector3 ownPoint, connectedPoint;
    Quaternion ownBasis, connectedBasis;
    uint64_t ownRevision = 0, connectedRevision = 0;
    btVector3 ownFrameOrigin{0, 0, 0};  // the anchor in the own Bullet body's frame
    bool broken = false;
    bool fixed = false;   // a FixedJoint: it may weld
    bool welded = false;  // holds two members of one island: no constraint
    bool framed = false;  // frames taken since the bodies were bound
    btRigidBody* boundOwn = nullptr;  // the Bullet bodies the constraint was made on
    btRigidBody* boundConnected = nullptr;
    // A welded joint's constraint, made ahead on the two bodies' own Bullet bodies and kept out
    // of the world: a car that comes apart makes hundreds at once, and making them then was
    // most of that step.
    std::unique_ptr<btTypedConstraint> spare;
};

// One velocity row between two bodies that the solver handles like a joint row: the first body
// at a world point along a direction, the second along its own direction through its centre.
class WheelRow : public btTypedConstraint {
public:
    WheelRow(btRigidBody& a, btRigidBody& b);
    void getInfo1(btConstraintInfo1* info) override;
    void getInfo2(btConstraintInfo2* info) override;
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }
    btScalar impulse() { return active ? internalGetAppliedImpulse() : 0; }

    bool active = false;
    btVector3 dirA{0, 1, 0};
    btVector3 dirB{0, 0, 0};
    btVector3 point{0, 0, 0};  // world; the arm of the first body
    bool arm = true;
    btScalar target = 0;  // wanted velocity along the row
    btScalar lower = 0, upper = 0;
};

// The wheel's spin and its suspension's softness are small bodies of their own, tied to the
// wheel's body through rows, so that the solver treats them implicitly.
struct WheelState {
    WheelCollider* owner = nullptr;
    BodyState* body = nullptr;
    btRigidBody* rowsOn = nullptr;  // the Bullet body the rows were made on
    std::unique_ptr<btSphereShape> dotShape;
    std::unique_ptr<btRigidBody> spin;    // moves along x at the wheel's surface speed
    std::unique_ptr<btRigidBody> spring;  // its mass is the suspension's compliance
    std::unique_ptr<WheelRow> suspension, forward, sideways, brake;
    bool grounded = false;
    BodyState* groundBody = nullptr;
    btVector3 contact{0, 0, 0};
    btVector3 up{0, 1, 0}, fwd{0, 0, 1}, side{1, 0, 0};
    float radius = 0;
    WheelHit hit;
    // Where a resting wheel came to rest (on the ground body when it has one).
    bool anchored = false;
    BodyState* anchorGround = nullptr;
    btVector3 anchor{0, 0, 0};
};

struct Settings {
    Vector3 gravity{0, -9.81f, 0};
    int solverIterations = 20;
    float contactOffset = 0.01f;
    bool queriesHitTriggers = true;
    bool welding = true;
    std::array<uint32_t, 32> matrix;
    Settings() { matrix.fill(0xffffffffu); }
};

class PhysicsWorld {
public:
    static PhysicsWorld& Get();
    static Settings& settings();

    void AddBody(Rigidbody* rb);
    void RemoveBody(Rigidbody* rb);
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    void AddJoint(Joint* j);
    void RemoveJoint(Joint* j);
    // A joint's bodies or settings changed: the next step binds the joints again.
    void JointsChanged() { jointsDirty_ = true; }
    void AddWheel(WheelCollider* w);
    void RemoveWheel(WheelCollider* w);

    // A body setting changed (mass, kinematic, gravity, sleeping...).
    void BodyChanged(BodyState* b);
    void ApplySettings();
    // The collision matrix changed: every pair is judged again before the next step. A match
    // sets the matrix pair by pair with its cars stacked where they were built, so each change
    // judging every overlap at once would cost seconds.
    void RefreshAllPairs() { pairsStale_ = world_ != nullptr; }
    // Before the next step, everything leaves the Bullet world and comes back in creation order
    // on a fresh broadphase: the world's own orders (objects, constraints, pairs, proxy numbers)
    // follow its history, and they steer the solver.
    void StartAfresh() { afresh_ = world_ != nullptr; }

    // The fixed step and its notices (frame-loop hooks), queries.
    void Simulate(float dt);
    void Notify();
    void SyncTransforms();
    void RestoreInterpolated();
    void ShowInterpolated();

    btDiscreteDynamicsWorld* world() { return world_.get(); }
    std::vector<BodyState*>& bodies() { return bodies_; }
    const std::vector<IslandState*>& islands() const { return islands_; }

    static bool LayersCollide(int a, int b);
    static bool BitsCollide(uint32_t a, uint32_t b);
    // The collider a ray or a contact touched on an object (child index for bodies).
    static Collider* ColliderOf(const btCollisionObject* obj, int childIndex);
    static BodyState* BodyOf(const btCollisionObject* obj);
    static bool IsTriggerObject(const btCollisionObject* obj);
    // The body frame (centre of mass) of an object pose.
    static btTransform BodyFrame(Vector3 pos, Quaternion rot, Vector3 scale, Vector3 com);
    // The object's pose from a body frame.
    static void ObjectPose(const btTransform& frame, Vector3 scale, Vector3 com, Vector3& pos, Quaternion& rot);
    // Whether two objects may touch; `awake` also asks that one of them is awake (narrow phase).
    bool PairWanted(const btCollisionObject* a, const btCollisionObject* b, bool awake = true) const;

    // Rays: every collider the segment enters from outside (a shape the segment starts inside
    // is not hit), as a fraction of the segment, on objects and colliders the filters let through.
    struct RayHit {
        Collider* collider;
        const btCollisionObject* object;
        float fraction;
        btVector3 normal;
    };
    void CastRay(const btVector3& from, const btVector3& to, const std::function<bool(const btCollisionObject*)>& object,
                 const std::function<bool(Collider*)>& collider, std::vector<RayHit>& hits);

private:
    PhysicsWorld();
    void EnsureWorld();
    void DropWorldIfEmpty();
    BodyState* FindBodyFor(Collider* c, std::vector<Transform*>* chain);
    void Place(ColliderState* cs);
    void Unplace(ColliderState* cs);
    void RebuildShape(ColliderState* cs);
    void UseShape(BodyState* b);
    void AddToWorld(BodyState* b);
    void RemoveFromWorld(BodyState* b);
    bool RecomputeMass(BodyState* b);
    void CleanPairs(btCollisionObject* obj);
    // Drops every pair and finds the overlaps again through the filter.
    void JudgePairsAgain();
    void Rebuild();
    // Copies what the pair filter asks first (group, layers, owning body) onto the Bullet object
    // itself, so that most pairs are turned down without reaching our state.
    static void StampFilter(btCollisionObject* obj);
    void SyncIn(bool stepping);
    static void Seen(BodyState* b);
    void SyncColliders();
    void SyncBodies(bool stepping);
    void SyncOwnObjects();
    void SyncJoints();
    void BuildJoint(JointState* js);
    void DropJoint(JointState* js);
    void SetJointFrames(JointState* js);
    void AddWheelRows(WheelState* ws);
    void RemoveWheelRows(WheelState* ws);
    void PrepareWheels(float dt);
    void FinishWheels(float dt);
    void WriteBack();
    void MeasureJoints();
    void UpdateIslands();
    void ApplyForces();
    bool Welds(const JointState* js) const;
    void FormIsland(const std::vector<BodyState*>& members);
    void Dissolve(IslandState* is);
    void Unweld(BodyState* b) {
        if (b->island) Dissolve(b->island);
    }
    void JointFrames(const JointState* js, btTransform& connected, btTransform& own) const;
    void MakeConstraint(JointState* js);
    void RemoveConstraint(JointState* js);
    void CollectContacts();
    void ForgetPairs(Collider* c);

    struct Bullet;
    std::unique_ptr<Bullet> bt_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::vector<BodyState*> bodies_;
    std::vector<ColliderState*> colliders_;
    std::vector<JointState*> joints_;
    std::vector<WheelState*> wheels_;
    std::vector<IslandState*> islands_;
    bool chainsDirty_ = true;
    bool jointsDirty_ = true;
    bool islandsDirty_ = true;
    bool pairsStale_ = false;
    bool afresh_ = false;
    int lastBodyKey_ = 0;
    std::vector<int> unionParent_;
    std::vector<std::vector<BodyState*>> groups_;

public:
    // Touching collider pairs, in the order they were found; a is the one enabled first.
    struct Pair {
        Collider* a = nullptr;
        Collider* b = nullptr;
        bool trigger = false;
        uint32_t first = 0, count = 0;  // its contacts in the step's contact list, as seen from a
        Vector3 impulse;                // on a
        Vector3 velA, velB;
    };

    // Collider pair -> number, in a table that keeps its room between steps.
    class PairIndex {
    public:
        void Clear();
        // The number of (a, b), or -1.
        int64_t Find(const Collider* a, const Collider* b) const;
        // The number of (a, b); when there is none yet, (a, b) gets `value`.
        uint32_t FindOrAdd(const Collider* a, const Collider* b, uint32_t value);

    private:
        struct Slot {
            const Collider* a = nullptr;
            const Collider* b = nullptr;
            uint32_t value = 0;
            uint32_t generation = 0;  // the slot is in use when this is the table's
        };
        size_t SlotOf(const Collider* a, const Collider* b) const;
        void Grow();
        std::vector<Slot> slots_;
        uint32_t generation_ = 1;
        size_t used_ = 0;
    };

private:
    void IndexPairs(PairIndex& index, const std::vector<Pair>& pairs);
    // The behaviours a collider's notices go to this step, gathered once per collider.
    std::pair<uint32_t, uint32_t> ReceiversOf(Collider* c);

    std::vector<Pair> pairs_, lastPairs_;
    std::vector<ContactPoint> contacts_, lastContacts_;  // of pairs_ and lastPairs_
    PairIndex index_, lastIndex_;                          // of pairs_ and lastPairs_
    // Working lists kept between steps, so that a steady step allocates nothing.
    std::vector<std::pair<uint32_t, ContactPoint>> found_;
    struct Notice {
        enum Kind { Enter, Stay, Exit } kind;
        Pair pair;  // an exit's contacts are last step's
        Ref<Collider> a, b;
    };
    std::vector<Notice> collisions_, triggers_;
    Collision collision_;
    PairIndex receiverIndex_;
    std::vector<std::pair<uint32_t, uint32_t>> receiverSpans_;
    std::vector<Ref<Behaviour>> receivers_;
    std::vector<Ref<Joint>> broken_;
    std::vector<BodyState*> order_;  // bodies, parents before children
    std::vector<BodyState*> orderScratch_;
    std::vector<RayHit> rayHits_;
    // Working lists of the ray casts, kept so that the wheels' rays allocate nothing.
    std::vector<const btCollisionObject*> rayObjects_;
    std::vector<RayHit> rayScratch_;
    double lastStepTime_ = 0;
};

}  // namespace engine::detail
