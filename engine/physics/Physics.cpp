/*
 * Stores the physics settings and answers ray and sphere queries against the one shared
 * PhysicsWorld. Setters write the global Settings first and then, where Bullet holds a copy or has
 * judged pairs by the old value, tell the world to catch up. Queries first push script-moved
 * transforms into the world, then cast and filter by layer and trigger, and last turn Bullet's
 * fractions into RaycastHits. The ray overloads all end in Cast, while SphereCast runs its own
 * sweep with SweepClosest.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

using detail::PhysicsWorld;

namespace {

// Rays longer than this are cut: far enough for any scene, short enough for the broadphase.
constexpr float kLongestRay = 1e5f;

bool HitsTriggers(QueryTriggerInteraction q) {
    if (q == QueryTriggerInteraction::UseGlobal) return PhysicsWorld::settings().queriesHitTriggers;
    return q == QueryTriggerInteraction::Collide;
}

// Masking the layer with 31 keeps the shift inside an int. With DefaultRaycastLayers, ~4, a
// collider on layer 2 gives 4 & ~4 = 0 and is turned down.
bool Accepts(const Collider* c, int layerMask, bool triggers) {
    if (!c || !c->gameObject()) return false;
    if (!(layerMask & (1 << (c->gameObject()->layer & 31)))) return false;
    return triggers || !c->isTrigger();
}

struct SweepClosest : btCollisionWorld::ConvexResultCallback {
    SweepClosest(int mask, bool triggers) : mask_(mask), triggers_(triggers) {}
    // Replaces Bullet's own group and mask test, since the proxies' filter fields hold body group
    // and body key here, not layer bits. Objects without a tag have no collider to report.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer() != nullptr;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        // For a compound, Bullet passes the child's index in the triangle field; ColliderOf needs
        // it to tell which collider of a body or island was struck.
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
        Collider* c = PhysicsWorld::ColliderOf(r.m_hitCollisionObject, child);
        // Returning the old fraction leaves the sweep's reach as it was, so a refused collider
        // does not hide one behind it.
        if (!Accepts(c, mask_, triggers_) || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        collider = c;
        // Despite its name, Bullet gives this point in world space for convex sweeps.
        point = r.m_hitPointLocal;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
    Collider* collider = nullptr;
    btVector3 point{0, 0, 0}, normal{0, 1, 0};

private:
    int mask_;
    bool triggers_;
};

// `dir` must have unit length, or `distance` and `point` disagree; `c` must not be null.
RaycastHit MakeHit(Collider* c, Vector3 origin, Vector3 dir, float distance, Vector3 normal) {
    RaycastHit h;
    h.collider = c;
    h.rigidbody = c->attachedRigidbody();
    h.distance = distance;
    h.point = origin + dir * distance;
    h.normal = normal;
    return h;
}

// Null when no physics component is alive, as the world is dropped with the last one.
btDiscreteDynamicsWorld* QueryWorld() {
    PhysicsWorld& w = PhysicsWorld::Get();
    w.SyncTransforms();
    return w.world();
}

std::vector<RaycastHit> Cast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                             QueryTriggerInteraction triggers, bool closest) {
    std::vector<RaycastHit> out;
    Vector3 dir = direction.normalized();
    // The negated comparison turns down NaN as well as zero and negative distances.
    if (dir == Vector3::zero() || !(maxDistance > 0)) return out;
    // The default distance is infinite and would give an endpoint Bullet cannot use. Fractions
    // refer to this cut length: 0.25 of a 200 unit ray is a distance of 50.
    float length = std::min(maxDistance, kLongestRay);
    PhysicsWorld& w = PhysicsWorld::Get();
    if (!QueryWorld()) return out;
    bool withTriggers = HitsTriggers(triggers);
    std::vector<PhysicsWorld::RayHit> hits;
    // Every object passes, because colliders in one compound may differ in layer; the choice is
    // made per collider.
    w.CastRay(
        detail::ToBt(origin), detail::ToBt(origin + dir * length), [](const btCollisionObject*) { return true; },
        [&](Collider* c) { return Accepts(c, layerMask, withTriggers); }, hits);
    // Nothing is sorted here: both the closest hit and RaycastAll's order rest on CastRay filling
    // `hits` nearest first.
    for (auto& h : hits) {
        out.push_back(MakeHit(h.collider, origin, dir, h.fraction * length, detail::FromBt(h.normal)));
        if (closest) break;
    }
    return out;
}

}  // namespace

Transform* RaycastHit::transform() const { return collider ? collider->transform() : nullptr; }

Vector3 Physics::gravity() { return PhysicsWorld::settings().gravity; }

// Without a world ApplySettings does nothing; the stored value is applied when EnsureWorld makes
// one.
void Physics::SetGravity(Vector3 g) {
    PhysicsWorld::settings().gravity = g;
    PhysicsWorld::Get().ApplySettings();
}

int Physics::solverIterations() { return PhysicsWorld::settings().solverIterations; }

void Physics::SetSolverIterations(int n) {
    PhysicsWorld::settings().solverIterations = std::clamp(n, 1, 1000);
    PhysicsWorld::Get().ApplySettings();
}

float Physics::contactOffset() { return PhysicsWorld::settings().contactOffset; }
// No ApplySettings here, as it carries only gravity and solver passes to Bullet.
void Physics::SetContactOffset(float d) { PhysicsWorld::settings().contactOffset = std::max(0.0f, d); }
bool Physics::queriesHitTriggers() { return PhysicsWorld::settings().queriesHitTriggers; }
void Physics::SetQueriesHitTriggers(bool on) { PhysicsWorld::settings().queriesHitTriggers = on; }
bool Physics::welding() { return PhysicsWorld::settings().welding; }
void Physics::SetWelding(bool on) { PhysicsWorld::settings().welding = on; }

void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) {
        Log::Error("IgnoreLayerCollision: layers must be 0 to 31 (got " + std::to_string(layer1) + ", " +
                   std::to_string(layer2) + ")");
        return;
    }
    // LayersCollide reads one row only, so both halves must be kept equal. Ignoring 3 and 5 clears
    // bit 5 of row 3 and bit 3 of row 5.
    auto& m = PhysicsWorld::settings().matrix;
    if (ignore) {
        m[layer1] &= ~(1u << layer2);
        m[layer2] &= ~(1u << layer1);
    } else {
        m[layer1] |= 1u << layer2;
        m[layer2] |= 1u << layer1;
    }
    // Only sets a flag, so many calls in a row cost one new judging of the pairs.
    PhysicsWorld::Get().RefreshAllPairs();
}

void Physics::StartAfresh() { PhysicsWorld::Get().StartAfresh(); }

bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
    // Checked here because LayersCollide wraps its arguments: layer 33 would be read as layer 1.
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) return false;
    return !PhysicsWorld::LayersCollide(layer1, layer2);
}

void Physics::ResetSettings() {
    PhysicsWorld::settings() = detail::Settings();
    PhysicsWorld::Get().ApplySettings();
    // The matrix is back to all ones, so pairs ignored until now have to be found again.
    PhysicsWorld::Get().RefreshAllPairs();
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    auto hits = Cast(origin, direction, maxDistance, layerMask, triggers, true);
    if (hits.empty()) return false;
    // On a miss `hit` keeps what the caller had in it.
    hit = hits.front();
    return true;
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    return !Cast(origin, direction, maxDistance, layerMask, triggers, true).empty();
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                                            QueryTriggerInteraction triggers) {
    return Cast(origin, direction, maxDistance, layerMask, triggers, false);
}

bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit, float maxDistance,
                         int layerMask, QueryTriggerInteraction triggers) {
    Vector3 dir = direction.normalized();
    if (dir == Vector3::zero() || !(maxDistance > 0) || !(radius > 0)) return false;
    float length = std::min(maxDistance, kLongestRay);
    btDiscreteDynamicsWorld* world = QueryWorld();
    if (!world) return false;
    btSphereShape sphere(radius);
    btTransform from(btQuaternion::getIdentity(), detail::ToBt(origin));
    btTransform to(btQuaternion::getIdentity(), detail::ToBt(origin + dir * length));
    SweepClosest cb(layerMask, HitsTriggers(triggers));
    world->convexSweepTest(&sphere, from, to, cb);
    if (!cb.collider) return false;
    // The fraction measures the path of the sphere's centre, so MakeHit's point is that centre,
    // not the touched spot, and is replaced below. A sphere of radius 1 sent at a wall 10 units
    // ahead gets distance 9 and a point at 10.
    hit = MakeHit(cb.collider, origin, dir, cb.m_closestHitFraction * length, detail::FromBt(cb.normal).normalized());
    hit.point = detail::FromBt(cb.point);
    return true;
}

void Physics::SyncTransforms() { PhysicsWorld::Get().SyncTransforms(); }

}  // namespace engine
