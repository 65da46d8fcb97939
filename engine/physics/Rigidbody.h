#pragma once
// A rigid body moved by the physics world. Its shape is the compound of the colliders on its
// object and on children without a body of their own. The body's pose is written back to its
// transform after every step; moving the transform by script teleports the body.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

namespace detail {
struct BodyState;
class PhysicsWorld;
}  // namespace detail

enum class ForceMode {
    Force,           // newtons, over the next step
    Acceleration,    // metres per second squared, over the next step, whatever the mass
    Impulse,         // newton-seconds, at once
    VelocityChange,  // metres per second, at once, whatever the mass
};

enum class RigidbodyInterpolation {
    None,
    // The transform shown at render time lies between the last two steps' poses.
    Interpolate,
};

class Rigidbody : public Behaviour {
public:
    Rigidbody();
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void SetMass(float kg);
    // Centre of mass in the object's local space (the same space as a child's localPosition, so
    // it scales with the object). Set by script it stays; otherwise it is the volume centre of the
    // colliders and follows them.
    Vector3 centerOfMass() const { return centerOfMass_; }
    void SetCenterOfMass(Vector3 local);
    // Back to the colliders' volume centre.
    void ResetCenterOfMass();
    Vector3 worldCenterOfMass() const;

    Vector3 velocity() const;
    void SetVelocity(Vector3 v);
    Vector3 angularVelocity() const;  // radians per second
    void SetAngularVelocity(Vector3 w);
    Vector3 GetPointVelocity(Vector3 worldPoint) const;

    // Velocity loss per second: v *= 1 / (1 + drag * dt) every step.
    float drag() const { return drag_; }
    void SetDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float d);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool on);
    // A kinematic body follows its transform (or MovePosition/MoveRotation) and is not pushed.
    bool isKinematic() const { return isKinematic_; }
    void SetKinematic(bool on);
    RigidbodyInterpolation interpolation() const { return interpolation_; }
    void SetInterpolation(RigidbodyInterpolation mode);
    // The angular speed is clamped to this (radians per second) before every integration.
    float maxAngularVelocity() const { return maxAngularVelocity_; }
    void SetMaxAngularVelocity(float w);
    // Kinetic energy per unit mass below which the body may fall asleep; 0 keeps it awake.
    float sleepThreshold() const { return sleepThreshold_; }
    void SetSleepThreshold(float e);
    // Bodies with the same non-zero group never collide, and wheel rays ignore bodies of their
    // own body's group: the game gives the attached blocks of one car a group and takes it away
    // from a block that breaks off.
    int collisionGroup() const { return collisionGroup_; }
    void SetCollisionGroup(int group);

    // The pose of the body in the physics world (the object's origin, not the centre of mass).
    Vector3 position() const;
    Quaternion rotation() const;
    // Teleport: sets the pose at once, keeps the velocities.
    void SetPosition(Vector3 p);
    void SetRotation(Quaternion q);
    // Kinematic bodies sweep to the pose during the next step (pushing what is in the way);
    // dynamic ones are teleported.
    void MovePosition(Vector3 p);
    void MoveRotation(Quaternion q);

    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(Vector3 force, Vector3 worldPoint, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    // Pushes the body away from `position` (moved down by `upwardsModifier`) at its centre of mass,
    // with the force falling linearly to 0 at `radius` (no fall-off when radius is 0).
    void AddExplosionForce(float force, Vector3 position, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);

    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Fields(FieldIO& io) override;

    // Internal, for the physics world.
    detail::BodyState* state() const { return state_; }
    void SetState(detail::BodyState* s) { state_ = s; }
    bool customCenterOfMass() const { return customCenterOfMass_; }
    void SetComputedCenterOfMass(Vector3 c) { centerOfMass_ = c; }
    uint64_t sequence() const { return sequence_; }

private:
    void Apply();  // pushes the settings into the world body

    float mass_ = 1;
    Vector3 centerOfMass_;
    bool customCenterOfMass_ = false;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    RigidbodyInterpolation interpolation_ = RigidbodyInterpolation::None;
    float maxAngularVelocity_ = 7;
    float sleepThreshold_ = 0.005f;
    int collisionGroup_ = 0;
    detail::BodyState* state_ = nullptr;
    uint64_t sequence_;
};

}  // namespace engine
