// Rays and casts against the world.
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

// ---- rays

namespace {

// Segment from p along d (t in 0..1) entering a box or a sphere in its own frame.
bool RayBox(const btVector3& p, const btVector3& d, const btVector3& half, float& t, btVector3& normal) {
    // Slab method: enter is the latest entry and leave the earliest exit over the axes, and the
    // segment misses once enter passes leave. With half 1 on each axis, p (-3,0,0) and d (4,0,0),
    // x gives t1 = 0.5 and t2 = 1, so t is 0.5 and the normal (-1,0,0).
    float enter = -1e30f, leave = 1e30f;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        // Parallel to this pair of faces, where dividing by d[i] would blow up. Such an axis can
        // only rule the box out.
        if (std::fabs(d[i]) < 1e-12f) {
            if (p[i] < -half[i] || p[i] > half[i]) return false;
            continue;
        }
        float t1 = (-half[i] - p[i]) / d[i], t2 = (half[i] - p[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > enter) {
            enter = t1;
            axis = i;
        }
        leave = std::min(leave, t2);
        if (enter > leave) return false;
    }
    // A negative enter means the start is inside the box or already past it, which counts as no
    // hit. axis is still -1 when d is practically zero.
    if (axis < 0 || enter < 0 || enter > 1) return false;
    t = enter;
    normal.setValue(0, 0, 0);
    normal[axis] = d[axis] > 0 ? -1 : 1;
    return true;
}

bool RaySphere(const btVector3& p, const btVector3& d, float r, float& t, btVector3& normal) {
    // The quadratic with half the usual b, so the factors 2 and 4 drop out. For p (-3,0,0), d
    // (4,0,0) and r 1: a = 16, b = -12, c = 8, disc = 16 and t = (12 - 4) / 16 = 0.5, the nearer
    // root.
    float a = d.dot(d), b = p.dot(d), c = p.dot(p) - r * r;
    if (c < 0 || a <= 0) return false;  // starts inside
    float disc = b * b - a * c;
    if (disc < 0) return false;
    t = (-b - std::sqrt(disc)) / a;
    if (t < 0 || t > 1) return false;
    normal = (p + d * t).normalized();
    return true;
}

struct RayWalk : btBroadphaseRayCallback {
    RayWalk(const btVector3& from, const btVector3& to, std::vector<const btCollisionObject*>& into)
        : objects(into), from_(from), to_(to) {
        objects.clear();
        // The broadphase reads the base fields set here. dir has unit length, which makes
        // m_lambda_max the segment's length; a zero-length segment has no direction, hence
        // CastRay's early return.
        btVector3 dir = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        // m_lambda_max is never shortened, so objects behind a nearer one are gathered too.
        objects.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
    std::vector<const btCollisionObject*>& objects;

private:
    btVector3 from_, to_;
};

}  // namespace

void PhysicsWorld::CastRay(const btVector3& from, const btVector3& to,
                           const std::function<bool(const btCollisionObject*)>& object,
                           const std::function<bool(Collider*)>& collider, std::vector<RayHit>& hits) {
    hits.clear();
    if (!world_ || (to - from).length2() <= 0) return;
    RayWalk walk(from, to, rayObjects_);
    world_->getBroadphase()->rayTest(from, to, walk);
    // The broadphase visits in its own order; the objects are handled in the world's order.
    std::sort(walk.objects.begin(), walk.objects.end(), [](const btCollisionObject* a, const btCollisionObject* b) {
        return a->getWorldArrayIndex() < b->getWorldArrayIndex();
    });
    for (const btCollisionObject* obj : walk.objects) {
        // isCompound must hold before the cast below. The caller's filter runs last, and a
        // rejection skips all the object's children.
        if (!TagOf(obj) || !obj->getCollisionShape()->isCompound() || !object(obj)) continue;
        auto* compound = static_cast<const btCompoundShape*>(obj->getCollisionShape());
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            const btCollisionShape* shape = compound->getChildShape(i);
            Collider* c = static_cast<Collider*>(shape->getUserPointer());
            if (!c || !collider(c)) continue;
            btTransform world = obj->getWorldTransform() * compound->getChildTransform(i);
            btTransform inv = world.inverse();
            // The direction takes just the rotation, not the translation. d keeps its length, so t
            // is a fraction of from-to in either frame: 0.25 on a 10 m ray is 2.5 m along.
            btVector3 p = inv * from, d = inv.getBasis() * (to - from);
            float t = 0;
            btVector3 n;
            bool hit = false;
            if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
                hit = RayBox(p, d, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), t, n);
            } else if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
                hit = RaySphere(p, d, static_cast<const btSphereShape*>(shape)->getRadius(), t, n);
            } else {
                btCollisionWorld::ClosestRayResultCallback one(from, to);
                one.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
                btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
                btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(obj), shape, world, one);
                if (one.hasHit()) {
                    hit = true;
                    t = one.m_closestHitFraction;
                    // Turned into the shape's frame, because the stored hit rotates the normal
                    // back to world axes in all three cases.
                    n = world.getBasis().inverse() * one.m_hitNormalWorld;
                }
            }
            if (hit) hits.push_back({c, obj, t, (world.getBasis() * n).safeNormalize()});
        }
    }
    // Equal fractions keep world order, then child order, so ties do not depend on the broadphase.
    StableSort(hits, rayScratch_, [](const RayHit& a, const RayHit& b) { return a.fraction < b.fraction; });
}

}  // namespace engine::detail
