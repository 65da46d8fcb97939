#include "engine/physics/Rigidbody.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

using detail::FromBt;
using detail::PhysicsWorld;
using detail::ToBt;

namespace {
uint64_t NextSequence() {
    static uint64_t next = 1;
    return next++;
}

bool Moving(const detail::BodyState* s) { return s && s->inWorld && !s->kinematicInWorld; }
}  // namespace

Rigidbody::Rigidbody() : sequence_(NextSequence()) {}

Rigidbody::~Rigidbody() {
    if (state_) PhysicsWorld::Get().RemoveBody(this);
}

void Rigidbody::OnEnable() { PhysicsWorld::Get().AddBody(this); }
void Rigidbody::OnDisable() { PhysicsWorld::Get().RemoveBody(this); }
void Rigidbody::OnDestroy() { PhysicsWorld::Get().RemoveBody(this); }

void Rigidbody::Apply() {
    if (!state_) return;
    state_->massDirty = true;
    PhysicsWorld::Get().BodyChanged(state_);
}

void Rigidbody::SetMass(float kg) {
    mass_ = std::max(kg, 1e-7f);
    Apply();
}

void Rigidbody::SetCenterOfMass(Vector3 local) {
    centerOfMass_ = local;
    customCenterOfMass_ = true;
    Apply();
}

void Rigidbody::ResetCenterOfMass() {
    customCenterOfMass_ = false;
    Apply();
}

Vector3 Rigidbody::worldCenterOfMass() const {
    if (state_) return FromBt(state_->rb->getCenterOfMassPosition());
    return transform()->TransformPoint(centerOfMass_);
}

Vector3 Rigidbody::velocity() const { return state_ ? FromBt(state_->rb->getLinearVelocity()) : Vector3::zero(); }

void Rigidbody::SetVelocity(Vector3 v) {
    if (!Moving(state_)) return;
    state_->rb->setLinearVelocity(ToBt(v));
    state_->rb->activate(true);
}

Vector3 Rigidbody::angularVelocity() const {
    return state_ ? FromBt(state_->rb->getAngularVelocity()) : Vector3::zero();
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
    if (!Moving(state_)) return;
    float len = w.magnitude();
    if (len > maxAngularVelocity_ && len > 0) w = w * (maxAngularVelocity_ / len);
    state_->rb->setAngularVelocity(ToBt(w));
    state_->rb->activate(true);
}

Vector3 Rigidbody::GetPointVelocity(Vector3 worldPoint) const {
    if (!state_) return Vector3::zero();
    btRigidBody* rb = state_->rb.get();
    return FromBt(rb->getVelocityInLocalPoint(ToBt(worldPoint) - rb->getCenterOfMassPosition()));
}

void Rigidbody::SetDrag(float d) { drag_ = std::max(0.0f, d); }
void Rigidbody::SetAngularDrag(float d) { angularDrag_ = std::max(0.0f, d); }

void Rigidbody::SetUseGravity(bool on) {
    useGravity_ = on;
    if (state_) PhysicsWorld::Get().BodyChanged(state_);
}

void Rigidbody::SetKinematic(bool on) {
    if (on == isKinematic_) return;
    isKinematic_ = on;
    if (state_) PhysicsWorld::Get().BodyChanged(state_);
}

void Rigidbody::SetInterpolation(RigidbodyInterpolation mode) { interpolation_ = mode; }

void Rigidbody::SetMaxAngularVelocity(float w) { maxAngularVelocity_ = std::max(0.0f, w); }

void Rigidbody::SetSleepThreshold(float e) {
    sleepThreshold_ = std::max(0.0f, e);
    if (state_) PhysicsWorld::Get().BodyChanged(state_);
}

void Rigidbody::SetCollisionGroup(int group) { collisionGroup_ = group; }

Vector3 Rigidbody::position() const {
    if (!state_) return transform()->position();
    Vector3 p;
    Quaternion q;
    PhysicsWorld::ObjectPose(state_->rb->getWorldTransform(), state_->scale, state_->com, p, q);
    return p;
}

Quaternion Rigidbody::rotation() const {
    if (!state_) return transform()->rotation();
    return FromBt(state_->rb->getWorldTransform().getRotation());
}

void Rigidbody::SetPosition(Vector3 p) {
    transform()->SetPosition(p);
    if (state_) state_->movePos = false;
}

void Rigidbody::SetRotation(Quaternion q) {
    transform()->SetRotation(q);
    if (state_) state_->moveRot = false;
}

void Rigidbody::MovePosition(Vector3 p) {
    if (state_ && state_->kinematicInWorld) {
        state_->movePos = true;
        state_->movePosTo = p;
        return;
    }
    SetPosition(p);
}

void Rigidbody::MoveRotation(Quaternion q) {
    if (state_ && state_->kinematicInWorld) {
        state_->moveRot = true;
        state_->moveRotTo = q;
        return;
    }
    SetRotation(q);
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    if (!Moving(state_)) return;
    btRigidBody* rb = state_->rb.get();
    btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force: rb->applyCentralForce(f); break;
        case ForceMode::Acceleration: rb->applyCentralForce(f * mass_); break;
        case ForceMode::Impulse: rb->applyCentralImpulse(f); break;
        case ForceMode::VelocityChange: rb->applyCentralImpulse(f * mass_); break;
    }
    rb->activate(true);
}

void Rigidbody::AddRelativeForce(Vector3 force, ForceMode mode) { AddForce(rotation() * force, mode); }

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 worldPoint, ForceMode mode) {
    if (!Moving(state_)) return;
    btRigidBody* rb = state_->rb.get();
    btVector3 f = ToBt(force);
    btVector3 arm = ToBt(worldPoint) - rb->getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force: rb->applyForce(f, arm); break;
        case ForceMode::Acceleration: rb->applyForce(f * mass_, arm); break;
        case ForceMode::Impulse: rb->applyImpulse(f, arm); break;
        case ForceMode::VelocityChange: rb->applyImpulse(f * mass_, arm); break;
    }
    rb->activate(true);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
    if (!Moving(state_)) return;
    btRigidBody* rb = state_->rb.get();
    btVector3 t = ToBt(torque);
    switch (mode) {
        case ForceMode::Force: rb->applyTorque(t); break;
        case ForceMode::Acceleration: rb->applyTorque(rb->getInvInertiaTensorWorld().inverse() * t); break;
        case ForceMode::Impulse: rb->applyTorqueImpulse(t); break;
        case ForceMode::VelocityChange: rb->setAngularVelocity(rb->getAngularVelocity() + t); break;
    }
    rb->activate(true);
}

void Rigidbody::AddRelativeTorque(Vector3 torque, ForceMode mode) { AddTorque(rotation() * torque, mode); }

void Rigidbody::AddExplosionForce(float force, Vector3 position, float radius, float upwardsModifier, ForceMode mode) {
    if (!Moving(state_)) return;
    Vector3 centre = worldCenterOfMass();
    float distance = Vector3::Distance(centre, position);
    if (radius > 0 && distance > radius) return;
    Vector3 from = position - Vector3::up() * upwardsModifier;
    Vector3 dir = (centre - from).normalized();
    if (dir == Vector3::zero()) dir = Vector3::up();
    float scale = radius > 0 ? 1 - distance / radius : 1;
    AddForce(dir * (force * scale), mode);
}

bool Rigidbody::IsSleeping() const { return state_ && state_->rb->getActivationState() == ISLAND_SLEEPING; }

void Rigidbody::Sleep() {
    if (!Moving(state_)) return;
    btRigidBody* rb = state_->rb.get();
    if (rb->getActivationState() == DISABLE_DEACTIVATION) return;
    rb->setLinearVelocity(btVector3(0, 0, 0));
    rb->setAngularVelocity(btVector3(0, 0, 0));
    rb->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
    if (state_) state_->rb->activate(true);
}

void Rigidbody::Fields(FieldIO& io) {
    io("mass", mass_);
    io("drag", drag_);
    io("angularDrag", angularDrag_);
    io("useGravity", useGravity_);
    io("isKinematic", isKinematic_);
    io("interpolation", interpolation_);
    io("maxAngularVelocity", maxAngularVelocity_);
    io("sleepThreshold", sleepThreshold_);
    io("collisionGroup", collisionGroup_);
    // The centre of mass is written only when it was set by script.
    if (io.writing()) {
        if (customCenterOfMass_) io("centerOfMass", centerOfMass_);
    } else if (io.has("centerOfMass")) {
        io("centerOfMass", centerOfMass_);
        customCenterOfMass_ = true;
    }
    if (io.reading()) {
        mass_ = std::max(mass_, 1e-7f);
        if (state_) {
            PhysicsWorld::Get().BodyChanged(state_);
            Apply();
        }
    }
}

BLOCKBOUT_COMPONENT(Rigidbody);

}  // namespace engine
