#pragma once
// A ray-suspension wheel. It sits on an object below a Rigidbody (the body of the block it is
// mounted on) and pushes that body: every step a ray goes down the object's -y axis from its
// centre; where it meets the ground within the suspension travel plus the radius, the spring and
// damper hold the body up and the tyre pushes it along and across, with forces that follow the
// slip curves and the load on the wheel. The wheel's own spin has its own inertia, driven by the
// motor torque, slowed by the brake and by the damping rate, and coupled to the ground in the
// solver (so the loop stays stable at 50 Hz). Lengths are in the object's local space and scale
// with the object's largest scale axis.
//
// Slips: forward slip is (wheel surface speed - ground speed) / the larger of the two (-1 when
// locked, +1 when spinning on the spot); sideways slip is the slip angle in radians between the
// wheel's heading and its motion over the ground. Below 0.5 m/s both curves hold at their
// extremum so that a car at rest neither creeps nor jitters.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/Joint.h"

namespace engine {

class Collider;
namespace detail {
struct WheelState;
class PhysicsWorld;
}  // namespace detail

// Tyre force per unit of load as a function of slip: rises linearly to the extremum, eases to
// the asymptote and stays there; everything times the stiffness.
struct WheelFrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1;

    float Evaluate(float slip) const;
};
void to_json(nlohmann::json& j, const WheelFrictionCurve& c);
void from_json(const nlohmann::json& j, WheelFrictionCurve& c);

struct WheelHit {
    Vector3 point;
    Vector3 normal;
    Vector3 forwardDir;
    Vector3 sidewaysDir;
    float force = 0;  // suspension force of the last step, newtons
    float forwardSlip = 0;
    float sidewaysSlip = 0;
    Collider* collider = nullptr;
};

class WheelCollider : public Behaviour {
public:
    WheelCollider();
    ~WheelCollider() override;

    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c) { center_ = c; }
    float radius() const { return radius_; }
    void SetRadius(float r) { radius_ = r; }
    // Travel of the suspension below the centre.
    float suspensionDistance() const { return suspensionDistance_; }
    void SetSuspensionDistance(float d) { suspensionDistance_ = d; }
    // spring N/m, damper N*s/m, targetPosition 0 (fully extended) .. 1 (fully compressed): the
    // compression at which the spring pushes nothing.
    const JointSpring& suspensionSpring() const { return suspension_; }
    void SetSuspensionSpring(const JointSpring& s) { suspension_ = s; }
    float mass() const { return mass_; }
    void SetMass(float kg) { mass_ = kg; }
    // Spin loss: torque = rate * angular speed (newton-metre-seconds per radian).
    float wheelDampingRate() const { return dampingRate_; }
    void SetWheelDampingRate(float r) { dampingRate_ = r; }
    const WheelFrictionCurve& forwardFriction() const { return forward_; }
    void SetForwardFriction(const WheelFrictionCurve& c) { forward_ = c; }
    const WheelFrictionCurve& sidewaysFriction() const { return sideways_; }
    void SetSidewaysFriction(const WheelFrictionCurve& c) { sideways_ = c; }
    // Height above the ground contact at which the sideways tyre force acts; negative: at the
    // wheel centre (the default, which keeps cars from tripping over their own tyres in hard
    // turns). The driving and braking force acts at 0.6 of the radius, so that accelerating and
    // braking move some load between the axles.
    float forceAppPointDistance() const { return forceAppPointDistance_; }
    void SetForceAppPointDistance(float d) { forceAppPointDistance_ = d; }
    // Layers the suspension ray can hit. The ray never hits the wheel's own body nor bodies of
    // its body's collision group, nor triggers.
    int layerMask() const { return layerMask_; }
    void SetLayerMask(int mask) { layerMask_ = mask; }

    float motorTorque() const { return motorTorque_; }
    void SetMotorTorque(float nm) { motorTorque_ = nm; }
    float brakeTorque() const { return brakeTorque_; }
    void SetBrakeTorque(float nm) { brakeTorque_ = nm; }
    // Degrees about the suspension axis, positive turns the front towards +x.
    float steerAngle() const { return steerAngle_; }
    void SetSteerAngle(float degrees) { steerAngle_ = degrees; }

    // Revolutions per minute, positive rolling forward.
    float rpm() const;
    bool isGrounded() const { return grounded_; }
    // False (and an untouched hit) when the wheel is in the air.
    bool GetGroundHit(WheelHit& hit) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Fields(FieldIO& io) override;

    // Internal, for the physics world.
    detail::WheelState* state() const { return state_; }
    void SetState(detail::WheelState* s) { state_ = s; }
    void SetContact(bool grounded, const WheelHit& hit) {
        grounded_ = grounded;
        hit_ = hit;
    }
    float angularSpeed() const { return omega_; }
    void SetAngularSpeed(float w) { omega_ = w; }
    uint64_t sequence() const { return sequence_; }

private:
    Vector3 center_;
    float radius_ = 0.5f;
    float suspensionDistance_ = 0.3f;
    JointSpring suspension_{35000, 4500, 0.5f};
    float mass_ = 20;
    float dampingRate_ = 0.25f;
    WheelFrictionCurve forward_{0.4f, 1, 0.8f, 0.5f, 1};
    WheelFrictionCurve sideways_{0.2f, 1, 0.5f, 0.75f, 1};
    float forceAppPointDistance_ = -1;
    int layerMask_ = -1;
    float motorTorque_ = 0;
    float brakeTorque_ = 0;
    float steerAngle_ = 0;
    float omega_ = 0;  // radians per second
    bool grounded_ = false;
    WheelHit hit_;
    detail::WheelState* state_ = nullptr;
    uint64_t sequence_;
};

}  // namespace engine
