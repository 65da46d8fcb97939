/*
 * Turns the joint components into Bullet 6-DOF constraints and keeps them in step with their
 * settings. Changes to anchors, axes, the connected body or collision go through Rebuild, which
 * marks the joint's state dirty and tells the physics world, while limits and springs are written
 * by Refresh onto the live constraint. The state belongs to a joint only while the world has given
 * it one, so setters also work on a joint without it and just store the value. Field reading and
 * writing goes through JSON, with infinite break strengths handled apart.
 */
#include "engine/physics/Joint.h"

#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

namespace {
// Numbers start at 1 and rise with each joint constructed, so they order joints by creation.
uint64_t NextSequence() {
    static uint64_t next = 1;
    return next++;
}

float Rad(float degrees) { return degrees * Mathf::Deg2Rad; }

// Infinity has no JSON number: it is written as the text "Infinity".
void LimitField(FieldIO& io, const char* name, float& value) {
    if (io.writing()) {
        if (std::isinf(value)) io.data()[name] = value > 0 ? "Infinity" : "-Infinity";
        else io.data()[name] = value;
        return;
    }
    // A missing field keeps the current value, so a joint saved without break strengths stays
    // unbreakable as constructed.
    if (!io.has(name)) return;
    const nlohmann::json& j = io.data()[name];
    if (j.is_number()) value = j.get<float>();
    else if (j == "Infinity") value = Mathf::Infinity;
    else if (j == "-Infinity") value = Mathf::NegativeInfinity;
    else Log::Warning(std::string("Joint field '") + name + "' is not a number; kept " + std::to_string(value));
}

// Locked axes take back most of their drift each step: block arms stay straight with the
// iteration count a match can afford (a three-block arm sags 6 mm instead of 25 mm at 20 passes).
constexpr float kLockErp = 0.8f;

// Indices 0 to 2 are translations and 3 to 5 rotations; equal low and high limits hold an axis
// still. A joint that leaves some axes open has to widen them after this call.
void Lock(btGeneric6DofSpring2Constraint& c) {
    for (int i = 0; i < 6; ++i) {
        c.setLimit(i, 0, 0);
        c.setParam(BT_CONSTRAINT_STOP_ERP, kLockErp, i);
    }
}
}  // namespace

void to_json(nlohmann::json& j, const JointSpring& s) {
    j = {{"spring", s.spring}, {"damper", s.damper}, {"targetPosition", s.targetPosition}};
}
// Missing keys keep what s already holds, so a partial object changes only the fields it names. A
// value of the wrong type throws, with the fields before it already assigned.
void from_json(const nlohmann::json& j, JointSpring& s) {
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "expected an object", &j);
    s.spring = j.value("spring", s.spring);
    s.damper = j.value("damper", s.damper);
    s.targetPosition = j.value("targetPosition", s.targetPosition);
}
void to_json(nlohmann::json& j, const JointLimits& l) { j = {{"min", l.min}, {"max", l.max}}; }
void from_json(const nlohmann::json& j, JointLimits& l) {
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "expected an object", &j);
    l.min = j.value("min", l.min);
    l.max = j.value("max", l.max);
}
void to_json(nlohmann::json& j, const SoftJointLimit& l) {
    j = {{"limit", l.limit}, {"bounciness", l.bounciness}, {"contactDistance", l.contactDistance}};
}
void from_json(const nlohmann::json& j, SoftJointLimit& l) {
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "expected an object", &j);
    l.limit = j.value("limit", l.limit);
    l.bounciness = j.value("bounciness", l.bounciness);
    l.contactDistance = j.value("contactDistance", l.contactDistance);
}

// ---- Joint

Joint::Joint() : breakForce_(Mathf::Infinity), breakTorque_(Mathf::Infinity), sequence_(NextSequence()) {}

Joint::~Joint() {
    if (state_) detail::PhysicsWorld::Get().RemoveJoint(this);
}

// Nothing is remade here: without state there is no constraint to renew, and with it several
// setters in a row just set the same flag again.
void Joint::Rebuild() {
    if (!state_) return;
    state_->dirty = true;
    detail::PhysicsWorld::Get().JointsChanged();
}

void Joint::SetConnectedBody(Rigidbody* body) {
    connectedBody_ = body;
    Rebuild();
}
void Joint::SetAnchor(Vector3 a) {
    anchor_ = a;
    Rebuild();
}
void Joint::SetAxis(Vector3 a) {
    axis_ = a;
    Rebuild();
}
void Joint::SetAutoConfigureConnectedAnchor(bool on) {
    autoConnectedAnchor_ = on;
    Rebuild();
}
void Joint::SetConnectedAnchor(Vector3 a) {
    connectedAnchor_ = a;
    Rebuild();
}
// Break strengths are not part of the constraint, so no rebuild is needed. UpdateIslands compares
// them afresh on each call: dropping either one from 1e6 to 1e5 on a welded fixed joint unwelds it
// there.
void Joint::SetBreakForce(float newtons) { breakForce_ = newtons; }
void Joint::SetBreakTorque(float newtonMetres) { breakTorque_ = newtonMetres; }
void Joint::SetEnableCollision(bool on) {
    enableCollision_ = on;
    Rebuild();
}

// The result only has to be clearly non-parallel to the axis, not perpendicular. Axis (1, 0, 0)
// gives up; (0, 1, 0) has y = 1, over 0.9, and gives forward.
Vector3 Joint::secondaryAxis() const {
    // Any axis across the main one.
    Vector3 a = axis_.normalized();
    return std::fabs(a.y) < 0.9f ? Vector3::up() : Vector3::forward();
}

void Joint::OnEnable() { detail::PhysicsWorld::Get().AddJoint(this); }
void Joint::OnDisable() { detail::PhysicsWorld::Get().RemoveJoint(this); }
void Joint::OnDestroy() { detail::PhysicsWorld::Get().RemoveJoint(this); }

void Joint::Fields(FieldIO& io) {
    io("connectedBody", connectedBody_);
    io("anchor", anchor_);
    io("axis", axis_);
    io("autoConfigureConnectedAnchor", autoConnectedAnchor_);
    io("connectedAnchor", connectedAnchor_);
    LimitField(io, "breakForce", breakForce_);
    LimitField(io, "breakTorque", breakTorque_);
    io("enableCollision", enableCollision_);
    // Reading fills the members without the setters, so one rebuild covers them all.
    if (io.reading()) Rebuild();
}

// ---- FixedJoint

std::unique_ptr<btTypedConstraint> FixedJoint::Build(btRigidBody& connected, btRigidBody& own,
                                                     const btTransform& frameConnected, const btTransform& frameOwn) {
    auto c = std::make_unique<btFixedConstraint>(connected, own, frameConnected, frameOwn);
    // btFixedConstraint already holds all six axes; this call is for the stronger error reduction.
    Lock(*c);
    return c;
}

// ---- HingeJoint

std::unique_ptr<btTypedConstraint> HingeJoint::Build(btRigidBody& connected, btRigidBody& own,
                                                     const btTransform& frameConnected, const btTransform& frameOwn) {
    auto c = std::make_unique<btGeneric6DofSpring2Constraint>(connected, own, frameConnected, frameOwn);
    Lock(*c);
    // Has to follow Lock, which would otherwise close the hinge axis again.
    Refresh(*c);
    return c;
}

// The limits are sorted as they are negated, so min -30 and max 90, in either order, give lo = -90
// and hi = 30 degrees, in radians.
void HingeJoint::Refresh(btTypedConstraint& constraint) {
    auto& c = static_cast<btGeneric6DofSpring2Constraint&>(constraint);
    // Bullet measures the angle the other way round: limits and targets go in negated.
    float lo = -Rad(std::max(limits_.min, limits_.max)), hi = -Rad(std::min(limits_.min, limits_.max));
    if (useSpring_) {
        // A spring stiff for the step (Bullet would cap it at a quarter of the step's frequency)
        // becomes a soft lock at the target: error reduction and compliance from the spring and
        // damper, which the solver treats implicitly.
        float h = Time::fixedDeltaTime;
        float k = std::max(0.0f, spring_.spring), d = std::max(0.0f, spring_.damper);
        // Brings the world axis up to the bodies' present poses before it is read.
        c.calculateTransforms();
        btVector3 ax = c.getAxis(0);
        // Summed inverse inertia about the hinge axis. A static body adds 0; if both add 0, mix
        // becomes infinite and the plain spring is used.
        btScalar inv = ax.dot(c.getRigidBodyA().getInvInertiaTensorWorld() * ax) +
                       ax.dot(c.getRigidBodyB().getInvInertiaTensorWorld() * ax);
        float soft = h * (h * k + d);
        float mix = (inv > 0 && soft > 0) ? static_cast<float>(1 / inv) / soft : Mathf::Infinity;
        // With h = 0.02, k = 10000, d = 100 and inv = 1, soft is 0.02 * (200 + 100) = 6 and mix
        // 0.17: a soft lock with error reduction 200 / 300 = 0.67. With k = 10 and d = 1, mix is
        // about 42 and the plain spring serves. Passing this test also means soft > 0, so the
        // division below cannot be by zero.
        if (mix < 4) {
            float target = -Rad(spring_.targetPosition);
            // The lock takes the axis's only limit range, so the joint's limits can act only
            // through the target.
            if (useLimits_) target = std::clamp(target, lo, hi);
            // A spring left on by an earlier Refresh would act on top of the lock.
            c.enableSpring(3, false);
            c.setLimit(3, target, target);
            c.setParam(BT_CONSTRAINT_STOP_ERP, h * k / (h * k + d), 3);
            c.setParam(BT_CONSTRAINT_STOP_CFM, std::min(mix, 0.9f), 3);
            return;
        }
        c.enableSpring(3, true);
        c.setStiffness(3, k);
        c.setDamping(3, d);
        c.setEquilibriumPoint(3, -Rad(spring_.targetPosition));
    } else {
        c.enableSpring(3, false);
    }
    // Undoes what Lock or an earlier soft lock left on this axis; otherwise the limits would
    // inherit that softness.
    c.setParam(BT_CONSTRAINT_STOP_ERP, 0.2f, 3);
    c.setParam(BT_CONSTRAINT_STOP_CFM, 0, 3);
    if (useLimits_) c.setLimit(3, lo, hi);
    else c.setLimit(3, 1, -1);  // free
}

float HingeJoint::angle() const {
    detail::JointState* s = state();
    if (!s || !s->constraint) return 0;
    auto* c = static_cast<btGeneric6DofSpring2Constraint*>(s->constraint.get());
    // The bodies may have moved since the angles were last worked out. Angle 0 is the rotation
    // limited as index 3, negated back to the joint's own sense.
    c->calculateTransforms();
    return -c->getAngle(0) * Mathf::Rad2Deg;
}

void HingeJoint::Fields(FieldIO& io) {
    Joint::Fields(io);
    io("useSpring", useSpring_);
    io("spring", spring_);
    io("useLimits", useLimits_);
    io("limits", limits_);
}

// ---- CharacterJoint

void CharacterJoint::SetSwingAxis(Vector3 a) {
    swingAxis_ = a;
    // The swing axis shapes the joint frame through secondaryAxis, so Refresh alone could not
    // apply it.
    Rebuild();
}

std::unique_ptr<btTypedConstraint> CharacterJoint::Build(btRigidBody& connected, btRigidBody& own,
                                                         const btTransform& frameConnected, const btTransform& frameOwn) {
    auto c = std::make_unique<btGeneric6DofSpring2Constraint>(connected, own, frameConnected, frameOwn);
    Lock(*c);
    Refresh(*c);
    return c;
}

void CharacterJoint::Refresh(btTypedConstraint& constraint) {
    auto& c = static_cast<btGeneric6DofSpring2Constraint&>(constraint);
    // Bullet measures the twist the other way round.
    float lo = std::min(lowTwist_.limit, highTwist_.limit), hi = std::max(lowTwist_.limit, highTwist_.limit);
    // The default range -20 to 70 goes in as -70 to 20 degrees. Stopping at 177 keeps the limits
    // short of the half turn where the angle wraps.
    c.setLimit(3, -Rad(std::clamp(hi, -177.0f, 177.0f)), -Rad(std::clamp(lo, -177.0f, 177.0f)));
    // The middle axis of the angle decomposition has to stay short of a right angle.
    float s1 = std::clamp(std::fabs(swing1_.limit), 0.0f, 85.0f);
    // Swing limits are symmetric and their sign is ignored: 40 and -40 both allow -40 to 40
    // degrees.
    float s2 = std::clamp(std::fabs(swing2_.limit), 0.0f, 177.0f);
    c.setLimit(4, -Rad(s1), Rad(s1));
    c.setLimit(5, -Rad(s2), Rad(s2));
}

void CharacterJoint::Fields(FieldIO& io) {
    Joint::Fields(io);
    io("swingAxis", swingAxis_);
    io("lowTwistLimit", lowTwist_);
    io("highTwistLimit", highTwist_);
    io("swing1Limit", swing1_);
    io("swing2Limit", swing2_);
}

BLOCKBOUT_COMPONENT(FixedJoint);
BLOCKBOUT_COMPONENT(HingeJoint);
BLOCKBOUT_COMPONENT(CharacterJoint);

}  // namespace engine
