#pragma once
// Joints tie the body on their own object to a connected body. A joint whose connected body is
// empty (never set, or destroyed) holds nothing: the block it sits on is loose, not pinned to
// the world. The joint force is measured after every step at the anchor; when it passes the
// break force (newtons) or the torque passes the break torque (newton-metres), the joint is
// removed and every behaviour on its object gets OnJointBreak(breakForce). Destroying or
// disabling a joint by script sends nothing.
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

class btTypedConstraint;
class btTransform;
class btRigidBody;

namespace engine {

class Rigidbody;
namespace detail {
struct JointState;
class PhysicsWorld;
}  // namespace detail

// Hinge spring: torque spring (newton-metres per radian) and damper (newton-metre-seconds per
// radian) towards targetPosition (degrees). The wheel suspension uses the same triple
// (newtons per metre, newton-seconds per metre, 0..1 of the travel).
struct JointSpring {
    float spring = 0;
    float damper = 0;
    float targetPosition = 0;
};
void to_json(nlohmann::json& j, const JointSpring& s);
void from_json(const nlohmann::json& j, JointSpring& s);

struct JointLimits {
    float min = 0;  // degrees
    float max = 0;
};
void to_json(nlohmann::json& j, const JointLimits& l);
void from_json(const nlohmann::json& j, JointLimits& l);

struct SoftJointLimit {
    float limit = 0;  // degrees
    float bounciness = 0;
    float contactDistance = 0;
};
void to_json(nlohmann::json& j, const SoftJointLimit& l);
void from_json(const nlohmann::json& j, SoftJointLimit& l);

class Joint : public Behaviour {
public:
    Joint();
    ~Joint() override;

    Rigidbody* connectedBody() const { return connectedBody_.get(); }
    void SetConnectedBody(Rigidbody* body);
    // Anchor in this object's local space; connected anchor in the connected body's local space.
    Vector3 anchor() const { return anchor_; }
    void SetAnchor(Vector3 a);
    // Main axis in this object's local space (the hinge axis, the twist axis).
    Vector3 axis() const { return axis_; }
    void SetAxis(Vector3 a);
    // When on (the default), the connected anchor is taken where the anchor lies when the joint
    // is made.
    bool autoConfigureConnectedAnchor() const { return autoConnectedAnchor_; }
    void SetAutoConfigureConnectedAnchor(bool on);
    Vector3 connectedAnchor() const { return connectedAnchor_; }
    void SetConnectedAnchor(Vector3 a);
    float breakForce() const { return breakForce_; }
    void SetBreakForce(float newtons);
    float breakTorque() const { return breakTorque_; }
    void SetBreakTorque(float newtonMetres);
    // Whether the two bodies collide with each other (off by default).
    bool enableCollision() const { return enableCollision_; }
    void SetEnableCollision(bool on);

    // Force and torque the joint applied in the last step at the anchor (zero when inactive).
    Vector3 currentForce() const { return currentForce_; }
    Vector3 currentTorque() const { return currentTorque_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Fields(FieldIO& io) override;

    // Internal, for the physics world. Frames are in the bodies' centre-of-mass frames; the
    // first body is the connected one, so angles read as this body relative to it.
    virtual std::unique_ptr<btTypedConstraint> Build(btRigidBody& connected, btRigidBody& own,
                                                     const btTransform& frameConnected,
                                                     const btTransform& frameOwn) = 0;
    // Called before every step to push settings that may change at run time.
    virtual void Refresh(btTypedConstraint& constraint) { (void)constraint; }
    // Second axis of the joint frame in local space (perpendicular to the axis after
    // orthogonalising).
    virtual Vector3 secondaryAxis() const;
    detail::JointState* state() const { return state_; }
    void SetState(detail::JointState* s) { state_ = s; }
    void SetMeasured(Vector3 force, Vector3 torque) {
        currentForce_ = force;
        currentTorque_ = torque;
    }
    uint64_t sequence() const { return sequence_; }

protected:
    // The constraint has to be made again (frames or bodies changed).
    void Rebuild();

private:
    Ref<Rigidbody> connectedBody_;
    Vector3 anchor_;
    Vector3 axis_{1, 0, 0};
    bool autoConnectedAnchor_ = true;
    Vector3 connectedAnchor_;
    float breakForce_;
    float breakTorque_;
    bool enableCollision_ = false;
    Vector3 currentForce_;
    Vector3 currentTorque_;
    detail::JointState* state_ = nullptr;
    uint64_t sequence_;
};

class FixedJoint : public Joint {
public:
    std::unique_ptr<btTypedConstraint> Build(btRigidBody& connected, btRigidBody& own, const btTransform& frameConnected,
                                             const btTransform& frameOwn) override;
};

// One rotational degree of freedom about the axis, with an optional spring towards a target
// angle that may be changed every step (a 6-DOF spring constraint underneath) and optional limits.
class HingeJoint : public Joint {
public:
    bool useSpring() const { return useSpring_; }
    void SetUseSpring(bool on) { useSpring_ = on; }
    const JointSpring& spring() const { return spring_; }
    void SetSpring(const JointSpring& s) { spring_ = s; }
    bool useLimits() const { return useLimits_; }
    void SetUseLimits(bool on) { useLimits_ = on; }
    const JointLimits& limits() const { return limits_; }
    void SetLimits(const JointLimits& l) { limits_ = l; }
    // This body's turn about the axis relative to the connected body since the joint was made,
    // degrees, as of the last step.
    float angle() const;

    std::unique_ptr<btTypedConstraint> Build(btRigidBody& connected, btRigidBody& own, const btTransform& frameConnected,
                                             const btTransform& frameOwn) override;
    void Refresh(btTypedConstraint& constraint) override;
    void Fields(FieldIO& io) override;

private:
    bool useSpring_ = false;
    JointSpring spring_;
    bool useLimits_ = false;
    JointLimits limits_;
};

// Ball joint with a twist range about the axis and swing ranges about the swing axis and the
// third axis.
class CharacterJoint : public Joint {
public:
    Vector3 swingAxis() const { return swingAxis_; }
    void SetSwingAxis(Vector3 a);
    const SoftJointLimit& lowTwistLimit() const { return lowTwist_; }
    void SetLowTwistLimit(const SoftJointLimit& l) { lowTwist_ = l; }
    const SoftJointLimit& highTwistLimit() const { return highTwist_; }
    void SetHighTwistLimit(const SoftJointLimit& l) { highTwist_ = l; }
    const SoftJointLimit& swing1Limit() const { return swing1_; }
    void SetSwing1Limit(const SoftJointLimit& l) { swing1_ = l; }
    const SoftJointLimit& swing2Limit() const { return swing2_; }
    void SetSwing2Limit(const SoftJointLimit& l) { swing2_ = l; }

    std::unique_ptr<btTypedConstraint> Build(btRigidBody& connected, btRigidBody& own, const btTransform& frameConnected,
                                             const btTransform& frameOwn) override;
    void Refresh(btTypedConstraint& constraint) override;
    Vector3 secondaryAxis() const override { return swingAxis_; }
    void Fields(FieldIO& io) override;

private:
    Vector3 swingAxis_{0, 1, 0};
    SoftJointLimit lowTwist_{-20, 0, 0};
    SoftJointLimit highTwist_{70, 0, 0};
    SoftJointLimit swing1_{40, 0, 0};
    SoftJointLimit swing2_{40, 0, 0};
};

}  // namespace engine
