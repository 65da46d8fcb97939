#pragma once
// Colliders: box, sphere and convex mesh shapes. Every collider of an object and of its children
// that have no body of their own joins the nearest Rigidbody above it (one compound shape per
// body); a collider with no body above it is static. Triggers report overlaps and push nothing.
// Layers are the objects' layers (0..31), filtered by the collision matrix in Physics.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

class btCollisionShape;

namespace engine {

class GameObject;
class Mesh;
class Rigidbody;
class Transform;
namespace detail {
struct ColliderState;
class PhysicsWorld;
}  // namespace detail

// Surface values of a collider. A contact uses the average of the two colliders' values.
struct PhysicMaterial {
    float dynamicFriction = 0.6f;
    float bounciness = 0;
};
void to_json(nlohmann::json& j, const PhysicMaterial& m);
void from_json(const nlohmann::json& j, PhysicMaterial& m);

struct ContactPoint {
    Vector3 point;
    Vector3 normal;        // points from the other collider towards this one
    float separation = 0;  // negative while the shapes overlap
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// What a collision notice tells one side about the other. The pointers are valid during the call.
struct Collision {
    Collider* collider = nullptr;      // the other collider
    Rigidbody* rigidbody = nullptr;    // the other collider's body (null for a static collider)
    GameObject* gameObject = nullptr;  // the other collider's object
    Transform* transform = nullptr;
    std::vector<ContactPoint> contacts;
    // Total impulse the solver applied along the contact normals in the step, newton-seconds,
    // pointing towards this side.
    Vector3 impulse;
    // This side's velocity minus the other's, both taken before the step.
    Vector3 relativeVelocity;

    int contactCount() const { return static_cast<int>(contacts.size()); }
    // An index out of range gives an empty contact.
    const ContactPoint& GetContact(int index) const;
};

class Collider : public Behaviour {
public:
    Collider();
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool value);
    const PhysicMaterial& material() const { return material_; }
    void SetMaterial(const PhysicMaterial& m);
    // The body this collider moves with, null for a static collider (or while disabled).
    Rigidbody* attachedRigidbody() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Fields(FieldIO& io) override;

    // Internal, for the physics world: the shape in the collider's own axes with `scale` (the
    // object's lossy scale) applied, and its volume; null when the geometry is empty.
    virtual std::unique_ptr<btCollisionShape> BuildShape(Vector3 scale, float& volume) const = 0;
    // Offset of the shape in the object's local space.
    virtual Vector3 shapeCenter() const { return Vector3::zero(); }
    // Changes whenever the geometry changes.
    virtual uint64_t geometryStamp() const { return revision_; }
    detail::ColliderState* state() const { return state_; }
    void SetState(detail::ColliderState* s) { state_ = s; }
    uint64_t sequence() const { return sequence_; }

protected:
    void Touch() { ++revision_; }
    uint64_t revision_ = 1;

private:
    bool isTrigger_ = false;
    PhysicMaterial material_;
    detail::ColliderState* state_ = nullptr;
    uint64_t sequence_;
};

class BoxCollider : public Collider {
public:
    Vector3 size() const { return size_; }
    void SetSize(Vector3 v);
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 v);

    std::unique_ptr<btCollisionShape> BuildShape(Vector3 scale, float& volume) const override;
    Vector3 shapeCenter() const override { return center_; }
    void Fields(FieldIO& io) override;

private:
    Vector3 size_{1, 1, 1};
    Vector3 center_;
};

class SphereCollider : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float r);
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 v);

    // The radius follows the largest axis of the object's scale.
    std::unique_ptr<btCollisionShape> BuildShape(Vector3 scale, float& volume) const override;
    Vector3 shapeCenter() const override { return center_; }
    void Fields(FieldIO& io) override;

private:
    float radius_ = 0.5f;
    Vector3 center_;
};

// Always convex: the shape is the hull of the mesh's vertices (edits to the mesh are picked up
// at the next step).
class MeshCollider : public Collider {
public:
    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
    void SetSharedMesh(std::shared_ptr<Mesh> mesh);

    std::unique_ptr<btCollisionShape> BuildShape(Vector3 scale, float& volume) const override;
    uint64_t geometryStamp() const override;
    void Fields(FieldIO& io) override;

private:
    // The mesh's hull corners, found once per mesh and version: a scaled hull has the scaled
    // corners, so a scale change (a detached block shrinking away) needs no new hull.
    const std::vector<Vector3>& HullCorners() const;

    std::shared_ptr<Mesh> mesh_;
    mutable const Mesh* seenMesh_ = nullptr;
    mutable uint64_t seenVersion_ = 0;
    mutable const Mesh* hullMesh_ = nullptr;
    mutable uint64_t hullVersion_ = 0;
    mutable std::vector<Vector3> hullCorners_;
};

}  // namespace engine
