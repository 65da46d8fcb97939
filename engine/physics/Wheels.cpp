// Wheel colliders: their constraint rows, the suspension ray and the tyre forces.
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

const float kLowSpeed = 0.5f;      // m/s: below this a wheel holds like a resting tyre
const float kRestingHold = 0.1f;   // of the load: the resistance of a resting wheel
const float kAnchorRate = 0.2f;    // share of a resting wheel's drift taken back per step
const float kAnchorReach = 0.05f;  // m: a resting wheel pushed further than this rests anew
// Height of the driving and braking force above the contact, in wheel radii: below the centre, so
// that accelerating and braking move load between the axles, but not at the ground, as if the
// suspension took part of it (anti-dive, anti-squat). Lower and cars spin when braking into a
// turn; higher and they spin when accelerating out of one.
const float kPitchHeight = 0.6f;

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

}  // namespace engine::detail
