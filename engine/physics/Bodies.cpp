// Bodies and colliders: registration, shapes, mass and placing them in the world.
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

// ---- registration

void PhysicsWorld::AddBody(Rigidbody* rb) {
    if (rb->state()) return;
    EnsureWorld();
    auto* b = new BodyState();
    b->owner = rb;
    b->tag.ptr = b;
    b->key = ++lastBodyKey_;
    b->compound = std::make_unique<btCompoundShape>();
    b->empty = std::make_unique<btEmptyShape>();
    // Mass and inertia are provisional here; RecomputeMass sets the real ones. With no motion
    // state, poses go in and out through the world transform.
    btRigidBody::btRigidBodyConstructionInfo info(rb->mass(), nullptr, b->empty.get(), btVector3(1, 1, 1));
    b->rb = std::make_unique<btRigidBody>(info);
    b->rb->setUserPointer(&b->tag);
    b->rb->setDamping(0, 0);
    // Gravity is set per body from useGravity, so Bullet must not overwrite it with the world's
    // value when the body is added.
    b->rb->setFlags(b->rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b->rb->setCollisionFlags(b->rb->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    Transform* t = rb->transform();
    b->pos = b->curPos = t->position();
    b->rot = b->curRot = t->rotation();
    b->scale = b->curScale = t->lossyScale();
    b->com = rb->centerOfMass();
    b->prevPos = b->currPos = b->pos;
    b->prevRot = b->currRot = b->rot;
    rb->SetState(b);
    bodies_.push_back(b);
    chainsDirty_ = true;
    jointsDirty_ = true;
    islandsDirty_ = true;
    // Runs while placed is still false, so it takes the pose from curPos and curRot and leaves the
    // Bullet transform, not yet set, alone. It also settles com, which BodyFrame needs next.
    RecomputeMass(b);
    btTransform frame = BodyFrame(b->pos, b->rot, b->scale, b->com);
    b->rb->setWorldTransform(frame);
    b->rb->setInterpolationWorldTransform(frame);
    b->placed = true;
    AddToWorld(b);
}

void PhysicsWorld::AddToWorld(BodyState* b) {
    Rigidbody* o = b->owner;
    btRigidBody* rb = b->rb.get();
    // Set before RecomputeMass and BodyChanged: BodyChanged compares it with the component and
    // would otherwise remove and add the body again.
    b->kinematicInWorld = o->isKinematic();
    // Both bits are cleared because Bullet's setMassProps adds the static one at mass 0, as
    // happens for a kinematic body.
    int flags = rb->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b->kinematicInWorld) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    rb->setCollisionFlags(flags);
    b->massDirty = true;
    RecomputeMass(b);
    if (b->kinematicInWorld) {
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
        // Bullet derives a kinematic body's velocity from the gap between these two transforms, so
        // an old one would look like a sudden move.
        rb->setInterpolationWorldTransform(rb->getWorldTransform());
        rb->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        BodyChanged(b);
    }
    // Must precede the add, which reads the collision group and mask from the user indices.
    StampFilter(rb);
    world_->addRigidBody(rb, rb->getUserIndex(), rb->getUserIndex3());
    b->inWorld = true;
}

void PhysicsWorld::RemoveFromWorld(BodyState* b) {
    if (!b->inWorld) return;
    Unweld(b);
    world_->removeRigidBody(b->rb.get());
    b->inWorld = false;
}

void PhysicsWorld::RemoveBody(Rigidbody* rb) {
    BodyState* b = rb->state();
    if (!b) return;
    Unweld(b);
    islandsDirty_ = true;
    for (WheelState* ws : std::vector<WheelState*>(b->wheels)) {
        RemoveWheelRows(ws);
        ws->body = nullptr;
    }
    for (JointState* js : std::vector<JointState*>(b->joints)) {
        DropJoint(js);
        js->dirty = true;
    }
    // Its colliders become static (or join a body above) at the next step.
    for (ColliderState* cs : std::vector<ColliderState*>(b->shapes)) Unplace(cs);
    // Unplace erases the collider from the very list being walked, so both loops go over a copy.
    // It must also run before the delete, while cs->body is still valid.
    for (ColliderState* cs : std::vector<ColliderState*>(b->triggers)) Unplace(cs);
    RemoveFromWorld(b);
    EraseOne(bodies_, b);
    EraseOne(order_, b);
    rb->SetState(nullptr);
    delete b;
    chainsDirty_ = true;
    jointsDirty_ = true;
    DropWorldIfEmpty();
}

void PhysicsWorld::BodyChanged(BodyState* b) {
    Rigidbody* o = b->owner;
    btRigidBody* rb = b->rb.get();
    if (b->island) {
        // A member that turns kinematic or changes mass leaves for good; other settings make the
        // island form again with them.
        if (o->isKinematic() != b->kinematicInWorld || b->massDirty) b->noWeld = true;
        Dissolve(b->island);
        islandsDirty_ = true;
    }
    if (b->inWorld && o->isKinematic() != b->kinematicInWorld) {
        // Switching between kinematic and dynamic needs a fresh add to the world. AddToWorld
        // updates kinematicInWorld first, so its own call back into BodyChanged does not come here
        // again.
        RemoveFromWorld(b);
        AddToWorld(b);
        CleanPairs(rb);
        return;
    }
    if (b->massDirty) RecomputeMass(b);
    if (b->kinematicInWorld) return;
    rb->setGravity(o->useGravity() ? ToBt(settings().gravity) : btVector3(0, 0, 0));
    if (o->sleepThreshold() <= 0) {
        rb->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        // Leaves the never-sleep state of a kinematic body or a zero threshold. It has to be
        // forced, as Bullet's plain setter ignores a change away from that state.
        if (rb->getActivationState() == DISABLE_DEACTIVATION) rb->forceActivationState(ACTIVE_TAG);
        // The threshold is energy per unit of mass, v²/2, while Bullet wants a speed: 0.005 gives
        // sqrt(0.01) = 0.1, used for both linear and angular speed.
        float v = std::sqrt(2 * o->sleepThreshold());
        rb->setSleepingThresholds(v, v);
    }
    rb->activate(true);
}

// Returns the nearest registered body on the collider's object or above it; a Rigidbody without
// state is passed over. The walk goes on to the root, so for a collider on C under B under A with
// the body on B, chain still holds C, B, A.
BodyState* PhysicsWorld::FindBodyFor(Collider* c, std::vector<Transform*>* chain) {
    if (chain) chain->clear();
    BodyState* found = nullptr;
    for (Transform* t = c->transform(); t; t = t->parent()) {
        if (chain) chain->push_back(t);
        if (!found)
            if (Rigidbody* rb = t->gameObject()->GetComponent<Rigidbody>(); rb && rb->state()) found = rb->state();
    }
    return found;
}

void PhysicsWorld::AddCollider(Collider* c) {
    if (c->state()) return;
    EnsureWorld();
    auto* cs = new ColliderState();
    cs->owner = c;
    cs->tag.ptr = cs;
    c->SetState(cs);
    colliders_.push_back(cs);
    Place(cs);
}

void PhysicsWorld::RemoveCollider(Collider* c) {
    ColliderState* cs = c->state();
    if (!cs) return;
    Unplace(cs);
    // Unplace returns early for a collider that is not placed, so the pairs are dropped here as
    // well before the owner loses its state.
    ForgetPairs(c);
    EraseOne(colliders_, cs);
    c->SetState(nullptr);
    delete cs;
    DropWorldIfEmpty();
}

// Takes one of three ways: a solid collider under a body becomes a child of that body's compound,
// a trigger under a body gets its own kinematic object, and a collider without a body gets its own
// static object.
void PhysicsWorld::Place(ColliderState* cs) {
    Collider* c = cs->owner;
    BodyState* body = FindBodyFor(c, &cs->chain);
    cs->body = body;
    cs->trigger = c->isTrigger();
    cs->placed = true;
    cs->stamp = c->geometryStamp();
    if (body) {
        RelativeTo(c, body->owner->transform(), cs->relPos, cs->relRot, cs->scale);
        // Shapes are built at their full world size, and Abs removes mirroring: a body scale of
        // (2, 2, 2) and a relative scale of (1, -3, 1) give (2, 6, 2).
        cs->scale = Abs(Mul(body->curScale, cs->scale));
    } else {
        cs->scale = Abs(c->transform()->lossyScale());
    }
    // May yield no shape; the collider still counts as placed and can get one later through
    // RebuildShape.
    cs->shape = c->BuildShape(cs->scale, cs->volume);
    if (cs->shape) cs->shape->setUserPointer(c);
    if (body && !cs->trigger) {
        Unweld(body);
        islandsDirty_ = true;
        body->shapes.push_back(cs);
        if (cs->shape) {
            // Children sit relative to the centre of mass, since that is the origin of a Bullet
            // body. With scale 2, relPos.x 1.5 and com.x 0.5 the child lands at x = 2.
            cs->local = btTransform(ToBt(cs->relRot), ToBt(Mul(body->curScale, cs->relPos - body->com)));
            body->compound->addChildShape(cs->local, cs->shape.get());
        }
        body->massDirty = true;
        UseShape(body);
        return;
    }
    // The wrapping compound lets RebuildShape swap the shape while the object stays in the world.
    cs->ownCompound = std::make_unique<btCompoundShape>();
    if (cs->shape) cs->ownCompound->addChildShape(btTransform::getIdentity(), cs->shape.get());
    cs->object = std::make_unique<btCollisionObject>();
    cs->object->setCollisionShape(cs->ownCompound.get());
    cs->object->setUserPointer(&cs->tag);
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (cs->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // A body at this point means a trigger, because solid colliders of a body returned above.
    flags |= body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    cs->object->setCollisionFlags(flags);
    // Triggers stay awake so that they see sleeping bodies; static shapes sleep like the floor.
    cs->object->forceActivationState(cs->trigger ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    cs->ownLayer = LayerOf(c);
    if (body) body->triggers.push_back(cs);
    Transform* t = c->transform();
    cs->worldPos = t->position();
    cs->worldRot = t->rotation();
    if (body) {
        RelativeTo(c, body->owner->transform(), cs->relPos, cs->relRot, cs->scale);
        cs->scale = Abs(Mul(body->curScale, cs->scale));
        cs->local = btTransform(ToBt(cs->relRot), ToBt(Mul(body->curScale, cs->relPos - body->com)));
        cs->object->setWorldTransform(SimFrame(body) * cs->local);
    } else {
        // The object sits at the shape's centre, while worldPos keeps the Transform's own
        // position; the two differ when the shape has an offset.
        Vector3 centre = t->TransformPoint(c->shapeCenter());
        cs->object->setWorldTransform(btTransform(ToBt(cs->worldRot), ToBt(centre)));
    }
    StampFilter(cs->object.get());
    world_->addCollisionObject(cs->object.get(), cs->object->getUserIndex(), cs->object->getUserIndex3());
}

void PhysicsWorld::Unplace(ColliderState* cs) {
    if (!cs->placed) return;
    ForgetPairs(cs->owner);
    // A collider with its own object leaves the world with it; otherwise its shape has to come out
    // of the body's compound.
    if (cs->object) {
        world_->removeCollisionObject(cs->object.get());
        cs->object.reset();
        cs->ownCompound.reset();
        if (cs->body) EraseOne(cs->body->triggers, cs);
    } else if (cs->body) {
        BodyState* b = cs->body;
        Unweld(b);  // the island's compound holds the shape
        islandsDirty_ = true;
        if (cs->shape) b->compound->removeChildShape(cs->shape.get());
        EraseOne(b->shapes, cs);
        b->massDirty = true;
        UseShape(b);
    }
    // Freed last, because Bullet keeps plain pointers to shapes and the compounds must have let go
    // of it.
    cs->shape.reset();
    cs->body = nullptr;
    cs->placed = false;
}

// Builds the shape anew at the stored scale and pose, for a placed collider only: without an
// object of its own it relies on cs->body.
void PhysicsWorld::RebuildShape(ColliderState* cs) {
    Collider* c = cs->owner;
    if (cs->body && !cs->object) {
        Unweld(cs->body);
        islandsDirty_ = true;
    }
    // Keeps the old shape alive until the compound has dropped its pointer to it.
    std::unique_ptr<btCollisionShape> old = std::move(cs->shape);
    cs->shape = c->BuildShape(cs->scale, cs->volume);
    if (cs->shape) cs->shape->setUserPointer(c);
    btCompoundShape* compound = cs->object ? cs->ownCompound.get() : cs->body->compound.get();
    if (old) compound->removeChildShape(old.get());
    if (cs->shape) compound->addChildShape(cs->object ? btTransform::getIdentity() : cs->local, cs->shape.get());
    if (cs->object) {
        world_->updateSingleAabb(cs->object.get());
    } else {
        cs->body->massDirty = true;
        UseShape(cs->body);
    }
}

// A body with no shape uses an empty one (a compound without children has no bounds).
void PhysicsWorld::UseShape(BodyState* b) {
    Unweld(b);
    bool want = b->compound->getNumChildShapes() > 0;
    // With the right kind of shape already in use only the bounds need refreshing.
    if (want == b->usesCompound) {
        if (want && b->inWorld) world_->updateSingleAabb(b->rb.get());
        return;
    }
    bool was = b->inWorld;
    // Bullet's cached pairs depend on the shape, so the body leaves the world for the swap. It
    // goes back without AddToWorld, which would redo mass, flags and wake state.
    if (was) RemoveFromWorld(b);
    b->usesCompound = want;
    b->rb->setCollisionShape(want ? static_cast<btCollisionShape*>(b->compound.get()) : b->empty.get());
    if (was) {
        StampFilter(b->rb.get());
        world_->addRigidBody(b->rb.get(), b->rb->getUserIndex(), b->rb->getUserIndex3());
        b->inWorld = true;
    }
}

// Mass, centre of mass and inertia from the colliders; places the compound children around the
// centre of mass. True when the body frame moved relative to the object.
bool PhysicsWorld::RecomputeMass(BodyState* b) {
    Rigidbody* o = b->owner;
    if (b->island) {
        Dissolve(b->island);
        islandsDirty_ = true;
    }
    Vector3 s = b->curScale;
    float total = 0;
    Vector3 centroid;
    for (ColliderState* cs : b->shapes)
        if (cs->shape) {
            total += cs->volume;
            centroid += cs->relPos * cs->volume;
        }
    // A custom centre wins; otherwise it is the average weighted by volume: volumes 1 at x = 0 and
    // 3 at x = 4 give 12 / 4 = 3. It is kept in the body's unscaled space, and a body without
    // volume uses its origin.
    Vector3 com = o->customCenterOfMass() ? o->centerOfMass() : (total > 0 ? centroid / total : Vector3::zero());
    if (!o->customCenterOfMass()) o->SetComputedCenterOfMass(com);
    bool moved = !Same(com, b->com) || !Same(s, b->scale);
    Vector3 oldComWorld = FromBt(b->rb->getCenterOfMassPosition());
    Vector3 objPos = b->curPos;
    Quaternion objRot = b->curRot;
    // Recovers the object's pose with the old scale and centre, so it must come before the two are
    // overwritten below.
    if (b->placed) ObjectPose(b->rb->getWorldTransform(), b->scale, b->com, objPos, objRot);
    b->com = com;
    b->scale = s;
    btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (ColliderState* cs : b->shapes) {
        if (!cs->shape) continue;
        cs->local = btTransform(ToBt(cs->relRot), ToBt(Mul(s, cs->relPos - com)));
        for (int i = 0; i < b->compound->getNumChildShapes(); ++i)
            if (b->compound->getChildShape(i) == cs->shape.get()) {
                // The false puts off the bounds update, which is done once after the loop.
                b->compound->updateChildTransform(i, cs->local, false);
                break;
            }
        // Mass is shared out by volume: 8 over volumes 1 and 3 gives 2 and 6.
        float m = total > 0 ? o->mass() * cs->volume / total : 0;
        btVector3 li(0, 0, 0);
        cs->shape->calculateLocalInertia(m, li);
        btMatrix3x3 r(cs->local.getBasis());
        // Turns the shape's own inertia into the body's axes, R * I * R^T.
        inertia += r.scaled(li) * r.transpose();
        btVector3 d = cs->local.getOrigin();
        btScalar dd = d.dot(d);
        // Parallel axis term m * (d² * E - d * d^T): a mass of 2 at d = (3, 0, 0) adds nothing
        // about x and 18 about y and z.
        inertia += btMatrix3x3(dd - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), dd - d.y() * d.y(),
                               -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(), dd - d.z() * d.z()) *
                   m;
    }
    if (b->compound->getNumChildShapes() > 0) b->compound->recalculateLocalAabb();
    // Bullet takes a diagonal inertia only, so the products of inertia are not used.
    btVector3 diag(inertia[0][0], inertia[1][1], inertia[2][2]);
    if (total <= 0) {
        // Without volume the body turns like a solid sphere, 0.4 * m * r², with half its largest
        // scale as radius: scale 1 and mass 10 give 1.
        float r = 0.5f * std::max(MaxAbs(s), 1e-3f);
        diag.setValue(0.4f * o->mass() * r * r, 0.4f * o->mass() * r * r, 0.4f * o->mass() * r * r);
    }
    float floor = std::max(1e-6f, 1e-6f * o->mass());
    // Bullet reads a zero inertia as infinite, which would lock rotation about that axis.
    for (int i = 0; i < 3; ++i) diag[i] = std::max(diag[i], floor);
    btRigidBody* rb = b->rb.get();
    if (o->isKinematic()) {
        rb->setMassProps(0, btVector3(0, 0, 0));
    } else {
        rb->setMassProps(std::max(o->mass(), 1e-7f), diag);
        // Bullet stores gravity as a force, so it is set after the mass.
        rb->setGravity(o->useGravity() ? ToBt(settings().gravity) : btVector3(0, 0, 0));
    }
    rb->updateInertiaTensor();
    b->massDirty = false;
    if (moved) {
        b->frameRevision++;
        if (b->placed) {
            // The centre of mass moved on the body: the frame moves with it, the object stays, and
            // the velocity is that of the body at the new point.
            btTransform frame = BodyFrame(objPos, objRot, s, com);
            // How far the reference point moved in the world; oldComWorld was read before any
            // transform changed.
            btVector3 shift = frame.getOrigin() - ToBt(oldComWorld);
            rb->setWorldTransform(frame);
            rb->setInterpolationWorldTransform(frame);
            // Velocity at the new point is v + w x shift: spinning at 2 about z with a shift of 1
            // along x adds 2 along y.
            if (!b->kinematicInWorld) rb->setLinearVelocity(rb->getLinearVelocity() + rb->getAngularVelocity().cross(shift));
            if (b->inWorld) world_->updateSingleAabb(rb);
        }
    }
    return moved;
}

}  // namespace engine::detail
