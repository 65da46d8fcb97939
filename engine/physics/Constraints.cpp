// Joints as Bullet constraints: frames, building, and the forces they measure.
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
#include "engine/physics/WorldShared.h"

namespace engine::detail {

namespace {

// Gives the rotation whose x axis is the joint axis and whose y axis is the secondary axis with
// its part along x removed. A zero axis falls back to right. When both axes are parallel, y is
// taken from up, or from forward if x is itself vertical: for x = right the double cross product
// gives y = up.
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
    // Bullet fills the matrix row by row, so x, y and z end up as its columns.
    btMatrix3x3 m(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
    btQuaternion q;
    m.getRotation(q);
    return q;
}

}  // namespace

void PhysicsWorld::AddJoint(Joint* j) {
    // A joint that already has a state is left alone, so repeated calls add it once. The
    // constraint is not made here; the dirty flags leave that for later.
    if (j->state()) return;
    EnsureWorld();
    auto* js = new JointState();
    js->owner = j;
    js->fixed = dynamic_cast<FixedJoint*>(j) != nullptr;
    j->SetState(js);
    joints_.push_back(js);
    islandsDirty_ = true;
    jointsDirty_ = true;
}

void PhysicsWorld::RemoveJoint(Joint* j) {
    JointState* js = j->state();
    if (!js) return;
    // Must come before the delete: it takes the constraint out of the world and unlinks the state
    // from both bodies, which would otherwise keep pointers to freed memory.
    DropJoint(js);
    EraseOne(joints_, js);
    j->SetState(nullptr);
    delete js;
    islandsDirty_ = true;
    DropWorldIfEmpty();
}

void PhysicsWorld::RemoveConstraint(JointState* js) {
    if (!js->constraint) return;
    // Bullet keeps a plain pointer to the constraint, so it has to leave the world before it is
    // freed.
    world_->removeConstraint(js->constraint.get());
    js->constraint.reset();
    js->boundOwn = js->boundConnected = nullptr;
    js->owner->SetMeasured(Vector3::zero(), Vector3::zero());
}

// Detaches the joint from its bodies but keeps the JointState, so the owner stays registered. A
// second call finds null bodies and no constraint and changes nothing more. The pair cleaning
// needs the body pointers, so they are cleared last.
void PhysicsWorld::DropJoint(JointState* js) {
    if (js->constraint) {
        RemoveConstraint(js);
        // The two bodies may meet again.
        if (!js->owner->enableCollision())
            for (BodyState* b : {js->own, js->connected})
                if (b && b->inWorld) CleanPairs(Sim(b));
    }
    js->spare.reset();
    if (js->own) EraseOne(js->own->joints, js);
    if (js->connected) EraseOne(js->connected->joints, js);
    // A welded joint held its bodies in one island, so the islands have to be worked out again.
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
    // With an unscaled, unrotated own body at the origin, anchor (0, 1, 0) and the connected body
    // at (0, 3, 0), the automatic point is (0, -2, 0).
    js->connectedPoint = j->autoConfigureConnectedAnchor() ? ct->InverseTransformPoint(anchorWorld) : j->connectedAnchor();
    // Expressing the same world basis in both bodies makes the present relative rotation the
    // joint's rest pose.
    js->connectedBasis = Quaternion::Inverse(ct->rotation()) * basisWorld;
    js->framed = true;
}

// The joint frames in the Bullet bodies that carry the two bodies.
void PhysicsWorld::JointFrames(const JointState* js, btTransform& connected, btTransform& own) const {
    const BodyState* o = js->own;
    const BodyState* c = js->connected;
    // Bullet bodies are centred on the centre of mass and carry no scale, so the point is shifted
    // first and scaled after: point y 1, centre y 0.5 and scale 2 give 1.
    own = btTransform(ToBt(js->ownBasis), ToBt(Mul(o->scale, js->ownPoint - o->com)));
    connected = btTransform(ToBt(js->connectedBasis), ToBt(Mul(c->scale, js->connectedPoint - c->com)));
    // An island member is simulated by the island's body, so its frame goes through the member's
    // offset in that body.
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
    // A constraint is tied for life to the bodies it was built with, so the spare fits only while
    // both sides are simulated by their own bodies. Only its frames are refreshed.
    if (js->spare && own == js->own->rb.get() && conn == js->connected->rb.get()) {
        js->constraint = std::move(js->spare);
        static_cast<btGeneric6DofSpring2Constraint*>(js->constraint.get())->setFrames(fc, fo);
    } else {
        // The connected body goes first and so becomes Bullet's body A; MeasureJoints relies on
        // this order.
        js->constraint = j->Build(*conn, *own, fc, fo);
    }
    if (!js->constraint) return;
    js->ownFrameOrigin = fo.getOrigin();
    // Bullet writes through this pointer during the step, so the state must outlive the
    // constraint.
    js->constraint->setJointFeedback(&js->feedback);
    // Records which body frames the constraint was made from, so a later change of either revision
    // can be noticed.
    js->ownRevision = js->own->frameRevision;
    js->connectedRevision = js->connected->frameRevision;
    js->boundOwn = own;
    js->boundConnected = conn;
    // The flag means "disable collisions between the linked bodies", hence the negation.
    world_->addConstraint(js->constraint.get(), !j->enableCollision());
}

// Updates the frames in place, without taking the constraint out of the world. It needs an
// existing constraint of the six-degree spring type.
void PhysicsWorld::SetJointFrames(JointState* js) {
    btTransform fc, fo;
    JointFrames(js, fc, fo);
    static_cast<btGeneric6DofSpring2Constraint*>(js->constraint.get())->setFrames(fc, fo);
    js->ownFrameOrigin = fo.getOrigin();
    js->ownRevision = js->own->frameRevision;
    js->connectedRevision = js->connected->frameRevision;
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
        // Feedback is what acts on the connected body; the negated value is what acts on the own
        // body. A force (0, 10, 0) with the anchor 2 to the right of the centre accounts for a
        // torque of (0, 0, 20), so feedback of just that leaves no moment at the anchor.
        Vector3 force = FromBt(-fb.m_appliedForceBodyA);
        Vector3 moment = FromBt(-torque);
        Joint* j = js->owner;
        j->SetMeasured(force, moment);
        // A load equal to the limit still holds, and an infinite limit never breaks. The flag
        // queues the joint once; Notify drops and destroys it later, outside this loop over
        // joints_.
        if (!js->broken && (force.magnitude() > j->breakForce() || moment.magnitude() > j->breakTorque())) {
            js->broken = true;
            broken_.emplace_back(j);
        }
    }
}

}  // namespace engine::detail
