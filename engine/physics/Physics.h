#pragma once
// The physics world over Bullet: settings, the collision matrix and scene queries.
//
// Every fixed step of the frame loop runs, in this order: FixedUpdate of all behaviours; the
// pre-step hooks (Engine::AddPreStep: the game's damage step goes there, so it sees every
// contact of the last step and its joint and spring changes apply to this step); then the
// physics step itself: transforms moved by script are pushed into the world (kinematic bodies
// follow their transforms, dynamic ones are teleported), the wheels cast their rays and set up
// their forces, the solver runs, and the bodies' poses are written back to their transforms;
// then the notices: joint breaks, collision enter/stay/exit, trigger enter/stay/exit.
//
// Deterministic: single-threaded, bodies, joints and wheels in the order they were enabled, and
// a fresh Bullet world whenever the last physics component has gone (so the same scenario after
// Engine::Reset gives the same result bit for bit).
#include <vector>

#include "engine/core/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Geometry.h"

namespace engine {

enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    Transform* transform() const;
};

class Physics {
public:
    static constexpr int AllLayers = -1;
    static constexpr int DefaultRaycastLayers = ~(1 << 2);  // everything but "Ignore Raycast"

    static Vector3 gravity();
    static void SetGravity(Vector3 g);
    // Solver passes per step; chains of fixed joints need many.
    static int solverIterations();
    static void SetSolverIterations(int n);
    // Distance below which two shapes count as touching for the collision notices.
    static float contactOffset();
    static void SetContactOffset(float d);
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool on);
    // Bodies held by unbreakable fixed joints move as one body (on by default). Off, every body
    // is solved on its own: for comparisons in tests and benchmarks.
    static bool welding();
    static void SetWelding(bool on);

    // Collision matrix: layers 0..31; all pairs collide until told otherwise.
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    // Restores every setting above to its default (tests).
    static void ResetSettings();
    // From the next step on, the simulation depends only on what is in it, not on what it did
    // before: everything is taken out and put back in the order it was made (a seeded match then
    // plays the same whatever ran before it).
    static void StartAfresh();

    // First hit along the ray within maxDistance against colliders on layers in layerMask, as
    // the transforms stand now. Triggers are hit when queriesHitTriggers (or when asked).
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every hit along the ray, nearest first (one per collider).
    static std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                                              int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // A sphere swept along the ray; a shape the sphere starts inside is not reported.
    static bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                           float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Pushes transforms moved by script into the world (queries do this themselves).
    static void SyncTransforms();
};

}  // namespace engine
