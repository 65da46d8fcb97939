/*
 * Holds a wheel's settings and its last results, and ties its lifetime to the physics world.
 * Enabling registers the wheel; disabling, destroying or deleting it takes it out again. In each
 * step the world reads the settings, evaluates the slip curves and hands back spin and ground
 * contact.
 */
#include "engine/physics/WheelCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

namespace {
uint64_t NextSequence() {
    static uint64_t next = 1;
    return next++;
}
}  // namespace

float WheelFrictionCurve::Evaluate(float slip) const {
    slip = std::fabs(slip);
    float value;
    // Without a rising part there is nothing to divide by: the extremum holds up to the asymptote
    // slip.
    if (extremumSlip <= 0) {
        value = slip <= asymptoteSlip ? extremumValue : asymptoteValue;
    } else if (slip <= extremumSlip) {
        value = extremumValue * slip / extremumSlip;
    } else if (slip < asymptoteSlip) {
        float t = (slip - extremumSlip) / (asymptoteSlip - extremumSlip);
        // Smoothstep, level at both ends. With the default curve a slip of 0.6 gives t = 0.5 and a
        // value of 0.75.
        t = t * t * (3 - 2 * t);
        value = extremumValue + (asymptoteValue - extremumValue) * t;
    } else {
        value = asymptoteValue;
    }
    return value * stiffness;
}

void to_json(nlohmann::json& j, const WheelFrictionCurve& c) {
    j = {{"extremumSlip", c.extremumSlip},   {"extremumValue", c.extremumValue}, {"asymptoteSlip", c.asymptoteSlip},
         {"asymptoteValue", c.asymptoteValue}, {"stiffness", c.stiffness}};
}

void from_json(const nlohmann::json& j, WheelFrictionCurve& c) {
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "expected an object", &j);
    // A missing key keeps the value c already has.
    c.extremumSlip = j.value("extremumSlip", c.extremumSlip);
    c.extremumValue = j.value("extremumValue", c.extremumValue);
    c.asymptoteSlip = j.value("asymptoteSlip", c.asymptoteSlip);
    c.asymptoteValue = j.value("asymptoteValue", c.asymptoteValue);
    c.stiffness = j.value("stiffness", c.stiffness);
}

WheelCollider::WheelCollider() : sequence_(NextSequence()) {}

WheelCollider::~WheelCollider() {
    // RemoveWheel clears state_, so this does nothing after OnDisable or OnDestroy.
    if (state_) detail::PhysicsWorld::Get().RemoveWheel(this);
}

float WheelCollider::rpm() const { return omega_ * 60.0f / (2 * Mathf::PI); }

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!grounded_) return false;
    hit = hit_;
    return true;
}

void WheelCollider::OnEnable() { detail::PhysicsWorld::Get().AddWheel(this); }

void WheelCollider::OnDisable() {
    detail::PhysicsWorld::Get().RemoveWheel(this);
    // Otherwise GetGroundHit would go on reporting the last step's contact.
    grounded_ = false;
}

void WheelCollider::OnDestroy() { detail::PhysicsWorld::Get().RemoveWheel(this); }

void WheelCollider::Fields(FieldIO& io) {
    io("center", center_);
    io("radius", radius_);
    io("suspensionDistance", suspensionDistance_);
    io("suspensionSpring", suspension_);
    io("mass", mass_);
    io("wheelDampingRate", dampingRate_);
    io("forwardFriction", forward_);
    io("sidewaysFriction", sideways_);
    io("forceAppPointDistance", forceAppPointDistance_);
    io("layerMask", layerMask_);
}

BLOCKBOUT_COMPONENT(WheelCollider);

}  // namespace engine
