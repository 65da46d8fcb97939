/*
 * Keeps a body's settings and turns calls on it into changes of the simulated Bullet body. The
 * settings live in the component; state_ links it to the world, and without it pose queries fall
 * back to the transform, velocities read zero and pushes do nothing. Sim gives the body to act on,
 * which a welded body shares with its island, while SimFrame gives this body's own centre and
 * axes. Lasting forces and torques gather in state_ until the step, whereas impulses reach the
 * simulated body at once.
 */
#include "engine/physics/Rigidbody.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

using detail::FromBt;
using detail::PhysicsWorld;
using detail::Sim;
using detail::ToBt;

namespace {
uint64_t NextSequence() {
    // Taken once in the constructor, so numbers follow construction order and a body keeps its own
    // when disabled and enabled again.
    static uint64_t next = 1;
    return next++;
}

// Gate for setting velocities and pushing. It tests what the world holds, not the isKinematic_
// setting, and accepts null.
bool Moving(const detail::BodyState* s) { return s && s->inWorld && !s->kinematicInWorld; }

// The body's own inertia tensor in world axes, welded or not.
btMatrix3x3 OwnInertia(const detail::BodyState* s) {
    btMatrix3x3 basis = detail::SimFrame(s).getBasis();
    // R * diag(I) * R^T, from the body's own rb rather than the island's. A local inertia of
    // (1,2,3) turned 90 degrees about z becomes (2,1,3) along the world axes.
    return basis.scaled(s->rb->getLocalInertia()) * basis.transpose();
}
}  // namespace

Rigidbody::Rigidbody() : sequence_(NextSequence()) {}

Rigidbody::~Rigidbody() {
    // A body that was never added, or is already removed, leaves the world alone here.
    if (state_) PhysicsWorld::Get().RemoveBody(this);
}

void Rigidbody::OnEnable() { PhysicsWorld::Get().AddBody(this); }
void Rigidbody::OnDisable() { PhysicsWorld::Get().RemoveBody(this); }
void Rigidbody::OnDestroy() { PhysicsWorld::Get().RemoveBody(this); }

void Rigidbody::Apply() {
    if (!state_) return;
    // Needed when the mass or its centre changes; the other setters call BodyChanged without it.
    state_->massDirty = true;
    PhysicsWorld::Get().BodyChanged(state_);
}

void Rigidbody::SetMass(float kg) {
    // Bullet treats zero mass as static, so zero and negative values become a tiny positive mass.
    mass_ = std::max(kg, 1e-7f);
    Apply();
}

void Rigidbody::SetCenterOfMass(Vector3 local) {
    centerOfMass_ = local;
    customCenterOfMass_ = true;
    Apply();
}

void Rigidbody::ResetCenterOfMass() {
    // centerOfMass_ keeps its old value until a computed one arrives through
    // SetComputedCenterOfMass.
    customCenterOfMass_ = false;
    Apply();
}

Vector3 Rigidbody::worldCenterOfMass() const {
    if (state_) return FromBt(detail::SimFrame(state_).getOrigin());
    return transform()->TransformPoint(centerOfMass_);
}

// A welded body moves with its island: its velocity is the island's at its centre of mass, and
// what acts on it acts on the island at that point.
Vector3 Rigidbody::velocity() const { return state_ ? FromBt(detail::SimVelocity(state_)) : Vector3::zero(); }

// On a welded body a set is what it would be on the body alone before its joints pull it back
// into line: an impulse on the island at its centre, of its own mass.
void Rigidbody::SetVelocity(Vector3 v) {
    if (!Moving(state_)) return;
    btRigidBody* sim = Sim(state_);
    if (state_->island) {
        btVector3 centre = detail::SimFrame(state_).getOrigin();
        // With mass 2, velocity 1 and a wanted 4, the impulse is 6; at the centre of a 10 kg
        // island that adds 0.6, not 3. The arm runs from the island's centre, so an off-centre
        // body also spins it.
        sim->applyImpulse((ToBt(v) - detail::SimVelocity(state_)) * mass_, centre - sim->getCenterOfMassPosition());
    } else {
        sim->setLinearVelocity(ToBt(v));
    }
    sim->activate(true);
}

Vector3 Rigidbody::angularVelocity() const {
    return state_ ? FromBt(Sim(state_)->getAngularVelocity()) : Vector3::zero();
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
    if (!Moving(state_)) return;
    float len = w.magnitude();
    // Scaling the whole vector keeps the axis: (0,0,14) with a limit of 7 becomes (0,0,7).
    if (len > maxAngularVelocity_ && len > 0) w = w * (maxAngularVelocity_ / len);
    btRigidBody* sim = Sim(state_);
    if (state_->island) {
        sim->applyTorqueImpulse(OwnInertia(state_) * (ToBt(w) - sim->getAngularVelocity()));
    } else {
        sim->setAngularVelocity(ToBt(w));
    }
    sim->activate(true);
}

Vector3 Rigidbody::GetPointVelocity(Vector3 worldPoint) const {
    if (!state_) return Vector3::zero();
    btRigidBody* rb = Sim(state_);
    // Bullet wants the point as an offset from the simulated body's centre of mass, in world axes.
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
    // The simulated frame sits at the centre of mass; scale and com lead back to the object's
    // origin.
    PhysicsWorld::ObjectPose(detail::SimFrame(state_), state_->scale, state_->com, p, q);
    return p;
}

Quaternion Rigidbody::rotation() const {
    if (!state_) return transform()->rotation();
    return FromBt(detail::SimFrame(state_).getRotation());
}

void Rigidbody::SetPosition(Vector3 p) {
    transform()->SetPosition(p);
    // Drops a pending MovePosition, whose older target would otherwise still be waiting for the
    // step.
    if (state_) state_->movePos = false;
}

void Rigidbody::SetRotation(Quaternion q) {
    transform()->SetRotation(q);
    if (state_) state_->moveRot = false;
}

void Rigidbody::MovePosition(Vector3 p) {
    if (state_ && state_->kinematicInWorld) {
        // Only recorded here, so the last call before the step wins. Position and rotation have
        // separate flags and either can be set alone.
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
    AddForceAtPosition(force, FromBt(detail::SimFrame(state_).getOrigin()), mode);
}

void Rigidbody::AddRelativeForce(Vector3 force, ForceMode mode) { AddForce(rotation() * force, mode); }

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 worldPoint, ForceMode mode) {
    if (!Moving(state_)) return;
    btVector3 f = ToBt(force);
    // Mass turns an acceleration into a force and a velocity change into an impulse: 3 m/s^2 on 2
    // kg is 6 N.
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) f *= mass_;
    btVector3 centre = detail::SimFrame(state_).getOrigin();
    btRigidBody* sim = Sim(state_);
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration) {
        // Kept for the step: an island may form or split before it.
        state_->force += f;
        // Torque about the body's own centre, not the island's: an arm of (2,0,0) and a force of
        // (0,3,0) add (0,0,6).
        state_->torque += (ToBt(worldPoint) - centre).cross(f);
        state_->pushed = true;
    } else {
        // An impulse acts now, so its arm is taken from the centre of whatever is simulated now.
        sim->applyImpulse(f, ToBt(worldPoint) - sim->getCenterOfMassPosition());
    }
    sim->activate(true);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
    if (!Moving(state_)) return;
    btRigidBody* sim = Sim(state_);
    btVector3 t = ToBt(torque);
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) {
        // Scaled by the body's own inertia, whether or not it is welded.
        t = OwnInertia(state_) * t;
    }
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration) {
        state_->torque += t;
        state_->pushed = true;
    } else {
        sim->applyTorqueImpulse(t);
    }
    sim->activate(true);
}

void Rigidbody::AddRelativeTorque(Vector3 torque, ForceMode mode) { AddTorque(rotation() * torque, mode); }

void Rigidbody::AddExplosionForce(float force, Vector3 position, float radius, float upwardsModifier, ForceMode mode) {
    if (!Moving(state_)) return;
    Vector3 centre = worldCenterOfMass();
    float distance = Vector3::Distance(centre, position);
    if (radius > 0 && distance > radius) return;
    Vector3 from = position - Vector3::up() * upwardsModifier;
    Vector3 dir = (centre - from).normalized();
    // The centre coincides with the lowered origin and gives no direction.
    if (dir == Vector3::zero()) dir = Vector3::up();
    // Distance is measured to the real position, so upwardsModifier tilts the push without
    // changing its strength. Force 100 at distance 4 with radius 10 gives 60.
    float scale = radius > 0 ? 1 - distance / radius : 1;
    AddForce(dir * (force * scale), mode);
}

bool Rigidbody::IsSleeping() const { return state_ && Sim(state_)->getActivationState() == ISLAND_SLEEPING; }

void Rigidbody::Sleep() {
    if (!Moving(state_)) return;
    btRigidBody* rb = Sim(state_);
    // A body barred from deactivating keeps its velocities too. Otherwise they are cleared first,
    // so that waking does not resume the old motion; on a welded body this stops the whole island.
    if (rb->getActivationState() == DISABLE_DEACTIVATION) return;
    rb->setLinearVelocity(btVector3(0, 0, 0));
    rb->setAngularVelocity(btVector3(0, 0, 0));
    rb->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
    if (state_) Sim(state_)->activate(true);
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
        // The key's presence stands for the flag: reading it back marks the centre as custom.
        if (customCenterOfMass_) io("centerOfMass", centerOfMass_);
    } else if (io.has("centerOfMass")) {
        io("centerOfMass", centerOfMass_);
        customCenterOfMass_ = true;
    }
    if (io.reading()) {
        // Reading fills mass_ directly, past SetMass, so the lower limit is applied again.
        mass_ = std::max(mass_, 1e-7f);
        if (state_) {
            PhysicsWorld::Get().BodyChanged(state_);
            Apply();
        }
    }
}

BLOCKBOUT_COMPONENT(Rigidbody);

}  // namespace engine
