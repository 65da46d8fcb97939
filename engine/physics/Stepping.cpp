// The step: reading the scene in, simulating, writing poses back, and interpolation for drawing.
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/StableSort.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/WorldShared.h"

namespace engine::detail {

// ---- the step

// After the world wrote a body's pose: what it reads now is noted (the scale is this step's).
void PhysicsWorld::Seen(BodyState* b) {
    b->seenPos = b->pos;
    b->seenRot = b->rot;
    b->seenScale = b->curScale;
    // The stamp is taken after the transform was written, so the next SyncIn does not mistake the
    // world's own write for a move by script.
    b->seenAt = Transform::ChangeCount();
}

// The order matters. Body poses come first because the colliders are measured against their body's
// scale, and collider changes can mark a mass dirty, which SyncBodies then settles. Separate
// collision objects follow the bodies they hang on, and joints need the final set of bodies.
// Without stepping, joints and pending kinematic moves wait for the next step.
void PhysicsWorld::SyncIn(bool stepping) {
    for (BodyState* b : bodies_) {
        Transform* t = b->owner->transform();
        // A stamp of 0 means no pose has been noted yet, so the transform has to be read.
        // Otherwise an unchanged transform costs only this test.
        if (b->seenAt != 0 && !t->ChangedSince(b->seenAt)) {
            b->curPos = b->seenPos;
            b->curRot = b->seenRot;
            b->curScale = b->seenScale;
            continue;
        }
        b->curPos = b->seenPos = t->position();
        b->curRot = b->seenRot = t->rotation();
        b->curScale = b->seenScale = t->lossyScale();
        b->seenAt = Transform::ChangeCount();
    }
    SyncColliders();
    SyncBodies(stepping);
    SyncOwnObjects();
    if (stepping) SyncJoints();
    chainsDirty_ = false;
}

void PhysicsWorld::SyncColliders() {
    for (size_t i = 0; i < colliders_.size(); ++i) {
        ColliderState* cs = colliders_[i];
        Collider* c = cs->owner;
        // The quick way out: nothing that decides the collider's body, shape or place has changed
        // since it was last looked at.
        if (cs->placed && !chainsDirty_ && cs->seenAt != 0 && c->isTrigger() == cs->trigger &&
            c->geometryStamp() == cs->stamp) {
            const Transform* t = c->transform();
            // On a body only the pose relative to that body counts, so a moving body does not send
            // its colliders through the slow path. The body's scale is compared on its own because
            // it is part of the shape's size and offset.
            if (cs->body ? !t->ChangedSinceBelow(cs->seenAt, cs->body->owner->transform()) &&
                               Same(cs->body->curScale, cs->bodyScale)
                         : !t->ChangedSince(cs->seenAt))
                continue;
        }
        cs->seenAt = Transform::ChangeCount();
        if (cs->body) cs->bodyScale = cs->body->curScale;
        bool rechoose = chainsDirty_ || !cs->placed;
        if (!rechoose) {
            // The body it belongs to can only change when the hierarchy above it changes.
            const Transform* t = c->transform();
            // Walks up from the collider and compares each ancestor with the chain noted when the
            // body was chosen. A different link means something was reparented.
            for (Transform* link : cs->chain) {
                if (t != link) {
                    rechoose = true;
                    break;
                }
                t = t->parent();
            }
            // Ancestors left over after the chain also count: if the noted chain was wheel, car
            // and the car now hangs under a truck, both links match but the truck remains.
            if (t) rechoose = true;
        }
        BodyState* want = cs->body;
        if (rechoose) want = FindBodyFor(c, &cs->chain);
        // A change of body or of the trigger flag takes the collider out and places it from
        // scratch; the code below only adjusts one that stays where it is.
        if (!cs->placed || want != cs->body || c->isTrigger() != cs->trigger) {
            Unplace(cs);
            Place(cs);
            continue;
        }
        uint64_t stamp = c->geometryStamp();
        if (cs->body) {
            Vector3 rp, sc;
            Quaternion rr;
            RelativeTo(c, cs->body->owner->transform(), rp, rr, sc);
            // The shape's size is the product of both scales without signs: a body scale of (2, 1,
            // 1) and a relative scale of (-1, 1, 3) give (2, 1, 3).
            sc = Abs(Mul(cs->body->curScale, sc));
            bool posed = !Same(rp, cs->relPos) || !Same(rr, cs->relRot);
            cs->relPos = rp;
            cs->relRot = rr;
            // New geometry or size needs a new shape. A mere shift on the body keeps the shape but
            // moves its mass, so SyncBodies recomputes that later in the same sync.
            if (stamp != cs->stamp || !Same(sc, cs->scale)) {
                cs->stamp = stamp;
                cs->scale = sc;
                if (!cs->trigger) cs->local = btTransform(ToBt(rr), ToBt(Mul(cs->body->curScale, rp - cs->body->com)));
                RebuildShape(cs);
            } else if (posed && !cs->trigger) {
                cs->body->massDirty = true;
            }
        } else {
            Vector3 sc = Abs(c->transform()->lossyScale());
            if (stamp != cs->stamp || !Same(sc, cs->scale)) {
                cs->stamp = stamp;
                cs->scale = sc;
                RebuildShape(cs);
                cs->worldPos = Vector3(Mathf::Infinity, 0, 0);  // place it again
                // Both resets are needed: the zero stamp gets past the change test in
                // SyncOwnObjects, and the infinite position past its comparison of poses.
                cs->placedAt = 0;
            }
        }
    }
}

void PhysicsWorld::SyncBodies(bool stepping) {
    for (BodyState* b : bodies_) {
        Rigidbody* o = b->owner;
        btRigidBody* rb = b->rb.get();
        // Mass comes before poses, because the frames built below depend on the centre of mass.
        if (b->massDirty || !Same(b->curScale, b->scale)) RecomputeMass(b);
        bool moved = !Same(b->curPos, b->pos) || !Same(b->curRot, b->rot);
        if (b->kinematicInWorld) {
            Vector3 p = b->curPos;
            Quaternion q = b->curRot;
            // Requested moves are used up only by a real step; a sync between steps leaves them
            // pending.
            if (stepping && (b->movePos || b->moveRot)) {
                if (b->movePos) p = b->movePosTo;
                if (b->moveRot) q = b->moveRotTo.normalized();
                moved = true;
            }
            if (moved) {
                // A kinematic body sweeps to where its transform went; the solver sees the speed.
                rb->setWorldTransform(BodyFrame(p, q, b->curScale, b->com));
                // With a requested move the transform has not gone there yet. WriteBack moves it
                // after the step and notes the pose then.
                if (!b->movePos && !b->moveRot) {
                    b->pos = p;
                    b->rot = q;
                }
            }
        } else if (moved) {
            // Moved by script: teleport, keeping the velocities. A member moves alone (its island
            // forms again, from the new poses, before the step).
            if (b->island) {
                Dissolve(b->island);
                islandsDirty_ = true;
            }
            btTransform frame = BodyFrame(b->curPos, b->curRot, b->curScale, b->com);
            rb->setWorldTransform(frame);
            // Bullet keeps a separate interpolation transform, which must jump along or it would
            // still hold the old pose.
            rb->setInterpolationWorldTransform(frame);
            rb->activate(true);
            b->pos = b->curPos;
            b->rot = b->curRot;
            // WriteBack reads this to restart interpolation at the new pose, so the body is not
            // drawn sliding across the gap.
            b->teleported = true;
        }
        if (moved && b->inWorld) world_->updateSingleAabb(rb);
        // One bit for each layer among the body's solid shapes: layers 0 and 3 give 1 + 8 = 9.
        uint32_t bits = 0;
        for (ColliderState* cs : b->shapes)
            if (cs->shape) bits |= 1u << LayerOf(cs->owner);
        if ((bits != b->layerBits || o->collisionGroup() != b->group) && b->inWorld) {
            if (b->island) {
                b->noWeld = true;
                Dissolve(b->island);
                islandsDirty_ = true;
            }
            b->layerBits = bits;
            b->group = o->collisionGroup();
            // Pairs already found were judged by the old layers and group, so they are dropped and
            // judged again, for the body and for its triggers.
            CleanPairs(rb);
            for (ColliderState* cs : b->triggers)
                if (cs->object) CleanPairs(cs->object.get());
        }
        b->layerBits = bits;
        b->group = o->collisionGroup();
        // Noted before this step's forces and contacts change it.
        b->preStepVelocity = FromBt(SimVelocity(b));
    }
}

void PhysicsWorld::SyncOwnObjects() {
    for (ColliderState* cs : colliders_) {
        if (!cs->object) continue;
        Collider* c = cs->owner;
        if (cs->body) {
            // The offset is measured from the centre of mass, where Bullet has a body's origin.
            // With scale 2, position 1.5 and centre 0.5 along an axis it is 2 * (1.5 - 0.5) = 2.
            cs->local = btTransform(ToBt(cs->relRot), ToBt(Mul(cs->body->curScale, cs->relPos - cs->body->com)));
            cs->object->setWorldTransform(SimFrame(cs->body) * cs->local);
            world_->updateSingleAabb(cs->object.get());
        } else if (Transform* t = c->transform(); !(cs->placedAt != 0 && !t->ChangedSince(cs->placedAt))) {
            cs->placedAt = Transform::ChangeCount();
            Vector3 p = t->position();
            Quaternion q = t->rotation();
            // A change stamp can move on without the world pose changing, so the pose is compared
            // too before the bounds are updated.
            if (!Same(p, cs->worldPos) || !Same(q, cs->worldRot)) {
                cs->worldPos = p;
                cs->worldRot = q;
                cs->object->setWorldTransform(btTransform(ToBt(q), ToBt(t->TransformPoint(c->shapeCenter()))));
                world_->updateSingleAabb(cs->object.get());
            }
        }
        int layer = LayerOf(c);
        if (layer != cs->ownLayer) {
            cs->ownLayer = layer;
            CleanPairs(cs->object.get());
        }
    }
}

// Works in two passes with UpdateIslands between them: the first links joints to their bodies,
// from which islands are found, and the second builds constraints on whatever body now simulates
// each end.
void PhysicsWorld::SyncJoints() {
    // The bodies of every joint first: islands are found from them. They change only with a body
    // or joint added, removed or set up again.
    if (jointsDirty_)
        for (JointState* js : joints_) {
            Joint* j = js->owner;
            Rigidbody* rb = j->GetComponent<Rigidbody>();
            BodyState* own = rb ? rb->state() : nullptr;
            Rigidbody* cb = j->connectedBody();
            BodyState* conn = cb ? cb->state() : nullptr;
            // A joint that connects a body to itself counts as having no second body, and gets no
            // constraint.
            if (own == conn) conn = nullptr;
            if (js->dirty || own != js->own || conn != js->connected) {
                // The old links go first, so that neither body's joint list keeps a stale or
                // double entry.
                DropJoint(js);
                js->dirty = false;
                if (own && conn && !js->broken) {
                    js->own = own;
                    js->connected = conn;
                    own->joints.push_back(js);
                    conn->joints.push_back(js);
                    BuildJoint(js);
                    islandsDirty_ = true;
                    // A contact between the two bodies from before the joint would linger.
                    if (!j->enableCollision() && own->inWorld) CleanPairs(Sim(own));
                }
            }
        }
    jointsDirty_ = false;
    UpdateIslands();
    for (JointState* js : joints_) {
        if (!js->own) continue;
        // A welded joint has no constraint in the world. The spare is built once on the bodies'
        // own rigid bodies, with identity frames, and is not added to the world here.
        if (js->welded) {
            RemoveConstraint(js);
            if (!js->spare) {
                const btTransform none = btTransform::getIdentity();
                js->spare = js->owner->Build(*js->connected->rb, *js->own->rb, none, none);
            }
            continue;
        }
        // A constraint refers to the Bullet bodies it was made with. When an island forms or
        // dissolves, Sim gives another body and the constraint must be made anew; if only a body's
        // frame shifted, new joint frames are enough.
        if (!js->constraint || js->boundOwn != Sim(js->own) || js->boundConnected != Sim(js->connected)) {
            MakeConstraint(js);
        } else if (js->own->frameRevision != js->ownRevision || js->connected->frameRevision != js->connectedRevision) {
            SetJointFrames(js);
        }
        if (js->constraint) js->owner->Refresh(*js->constraint);
    }
}


// Copies simulated poses to the transforms, and leaves order_ for the two interpolation methods,
// which need parents first as well.
void PhysicsWorld::WriteBack() {
    // Parents before children: a child's world pose depends on its parent's.
    order_.clear();
    for (BodyState* b : bodies_) {
        b->depth = Depth(b->owner->transform());
        order_.push_back(b);
    }
    StableSort(order_, orderScratch_, [](BodyState* a, BodyState* b) { return a->depth < b->depth; });
    for (BodyState* b : order_) {
        Transform* t = b->owner->transform();
        // A kinematic body follows its transform, so there is something to write only after a
        // requested move, which is then used up.
        if (b->kinematicInWorld) {
            if (b->movePos || b->moveRot) {
                Vector3 p;
                Quaternion q;
                ObjectPose(b->rb->getWorldTransform(), b->scale, b->com, p, q);
                t->SetPositionAndRotation(p, q);
                // Read back rather than copied, since going through the parent's transform can
                // round the pose; SyncBodies would take the difference for a move by script.
                b->pos = t->position();
                b->rot = t->rotation();
                b->movePos = b->moveRot = false;
                Seen(b);
            }
            b->teleported = false;
            continue;
        }
        if (!b->inWorld) continue;
        Vector3 p;
        Quaternion q;
        ObjectPose(SimFrame(b), b->scale, b->com, p, q);
        // A resting body is not written, which keeps its change stamp old and the next sync cheap.
        // The last test catches a transform carried off by its parent, perhaps one written earlier
        // in this loop.
        if (b->teleported || !Same(p, b->wrotePos) || !Same(q, b->wroteRot) || !Same(t->position(), b->pos)) {
            t->SetPositionAndRotation(p, q);
            b->wrotePos = p;
            b->wroteRot = q;
            b->pos = t->position();
            b->rot = t->rotation();
            Seen(b);
        }
        b->lpos = t->localPosition();
        b->lrot = t->localRotation();
        b->lscale = t->localScale();
        if (b->owner->interpolation() == RigidbodyInterpolation::Interpolate) {
            // After a teleport both ends of the interpolation are the new pose.
            b->prevPos = b->teleported ? b->pos : b->currPos;
            b->prevRot = b->teleported ? b->rot : b->currRot;
            b->currPos = b->pos;
            b->currRot = b->rot;
        }
        b->teleported = false;
    }
}


void PhysicsWorld::Simulate(float dt) {
    if (!world_ || dt <= 0) return;
    SyncIn(true);
    if (afresh_) Rebuild();
    if (pairsStale_) JudgePairsAgain();
    ApplyForces();
    PrepareWheels(dt);
    // With zero substeps Bullet advances by exactly dt once, without saving up time of its own.
    world_->stepSimulation(dt, 0, dt);
    // Comes after the solver, whose row impulses it reads, and before CollectContacts and the next
    // sync.
    FinishWheels(dt);
    WriteBack();
    MeasureJoints();
    CollectContacts();
    lastStepTime_ = Time::timeAsDouble;
}

void PhysicsWorld::ApplyForces() {
    for (BodyState* b : bodies_) {
        if (!b->pushed) continue;
        b->pushed = false;
        if (b->inWorld && !b->kinematicInWorld) {
            btRigidBody* sim = Sim(b);
            // The lever arm matters when the body is part of an island with another centre of
            // mass: 10 N along y, applied 2 m out along x, also turns the island with 20 N m about
            // z.
            sim->applyForce(b->force, SimFrame(b).getOrigin() - sim->getCenterOfMassPosition());
            sim->applyTorque(b->torque);
        }
        // Cleared even if nothing was applied, so pushes on a kinematic or absent body do not pile
        // up for later.
        b->force.setZero();
        b->torque.setZero();
    }
}

void PhysicsWorld::SyncTransforms() {
    if (!world_) return;
    SyncIn(false);
    // Brings the bounds up to date, so that queries between steps find objects at their new
    // places.
    world_->updateAabbs();
}


// ---- interpolation

void PhysicsWorld::ShowInterpolated() {
    if (!world_) return;
    // The share of a step gone by since the last one: 0.005 s after it, with steps of 0.02 s,
    // alpha is 0.25. Drawing thus runs between the last two poses, and a late step holds the
    // newest one.
    float alpha = Time::fixedDeltaTime > 0
                      ? static_cast<float>((Time::timeAsDouble - lastStepTime_) / Time::fixedDeltaTime)
                      : 1.0f;
    alpha = Mathf::Clamp01(alpha);
    for (BodyState* b : order_) {
        if (b->owner->interpolation() != RigidbodyInterpolation::Interpolate || b->kinematicInWorld || !b->inWorld)
            continue;
        Transform* t = b->owner->transform();
        // Local poses are compared because an interpolated parent changes the child's world pose
        // without any script touching it.
        if (!Same(t->localPosition(), b->lpos) || !Same(t->localRotation(), b->lrot)) continue;  // moved by script
        Vector3 p = Vector3::LerpUnclamped(b->prevPos, b->currPos, alpha);
        Quaternion q = Quaternion::Slerp(b->prevRot, b->currRot, alpha);
        if (Same(p, b->pos) && Same(q, b->rot)) continue;
        t->SetPositionAndRotation(p, q);
        b->showingInterpolated = true;
        b->shownLocalPos = t->localPosition();
        b->shownLocalRot = t->localRotation();
    }
}

// Has to run before the next SyncIn, which would otherwise take the drawn pose for a move by
// script and teleport the body to it.
void PhysicsWorld::RestoreInterpolated() {
    for (BodyState* b : order_) {
        if (!b->showingInterpolated) continue;
        b->showingInterpolated = false;
        Transform* t = b->owner->transform();
        // Moved by script since it was shown: that move wins.
        if (!Same(t->localPosition(), b->shownLocalPos) || !Same(t->localRotation(), b->shownLocalRot)) continue;
        t->SetPositionAndRotation(b->wrotePos, b->wroteRot);
        b->pos = t->position();
        b->rot = t->rotation();
        // Back exactly where the world left it, under an unchanged parent: the poses noted then
        // hold again.
        const Transform* up = t->parent();
        // If any of this fails the old stamp stays, and the next SyncIn reads the transform again.
        if (b->seenAt != 0 && (!up || !up->ChangedSince(b->seenAt)) && Same(t->localPosition(), b->lpos) &&
            Same(t->localRotation(), b->lrot) && Same(t->localScale(), b->lscale) && Same(b->pos, b->seenPos) &&
            Same(b->rot, b->seenRot))
            b->seenAt = Transform::ChangeCount();
        // The way back through the parent may round the local pose, so it is noted anew for the
        // next ShowInterpolated to compare with.
        b->lpos = t->localPosition();
        b->lrot = t->localRotation();
    }
}

}  // namespace engine::detail
