/*
 * Turns collider settings into Bullet shapes and keeps a revision number that tells when a shape
 * is out of date. Setters and field loading raise the revision through Touch, and BuildShape makes
 * a fresh shape and its volume from the current values on request. Enabling, disabling and
 * destroying pass the collider to the PhysicsWorld singleton, while state_ links it back to the
 * body it belongs to. The mesh variant also compares the mesh's version when its stamp is read,
 * since a mesh can change without a setter being called.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Scene.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Mesh.h"

namespace engine {

namespace {
// Numbers start at 1 and follow construction order. Contact collection puts the lower number
// first, so a pair has the same key whichever way round Bullet reports it. The counter has no
// lock.
uint64_t NextSequence() {
    static uint64_t next = 1;
    return next++;
}

// Block faces touch exactly; a thin margin keeps resting blocks from jittering on each other
// while leaving the contact solver room to work.
float MarginFor(float smallestHalfExtent) { return std::clamp(smallestHalfExtent * 0.1f, 1e-4f, 0.01f); }
}  // namespace

void to_json(nlohmann::json& j, const PhysicMaterial& m) {
    j = {{"dynamicFriction", m.dynamicFriction}, {"bounciness", m.bounciness}};
}

void from_json(const nlohmann::json& j, PhysicMaterial& m) {
    // A missing key leaves the member as it was, so {"bounciness": 0.5} keeps the friction already
    // in m.
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "expected an object", &j);
    if (j.contains("dynamicFriction")) m.dynamicFriction = j.at("dynamicFriction").get<float>();
    if (j.contains("bounciness")) m.bounciness = j.at("bounciness").get<float>();
}

const ContactPoint& Collision::GetContact(int index) const {
    static const ContactPoint none;
    // The reference points into contacts, so it lasts only until that vector is refilled; the
    // static fallback outlives every call.
    if (index < 0 || index >= contactCount()) return none;
    return contacts[static_cast<size_t>(index)];
}

// ---- Collider

Collider::Collider() : sequence_(NextSequence()) {}

Collider::~Collider() {
    // The derived part is already gone here, so virtual calls on this collider no longer reach its
    // BuildShape or shapeCenter.
    if (state_) detail::PhysicsWorld::Get().RemoveCollider(this);
}

// Leaves revision_ alone: the stamp covers geometry, and the trigger flag changes no shape.
void Collider::SetTrigger(bool value) { isTrigger_ = value; }

void Collider::SetMaterial(const PhysicMaterial& m) { material_ = m; }

Rigidbody* Collider::attachedRigidbody() const {
    return state_ && state_->body ? state_->body->owner : nullptr;
}

void Collider::OnEnable() { detail::PhysicsWorld::Get().AddCollider(this); }
void Collider::OnDisable() { detail::PhysicsWorld::Get().RemoveCollider(this); }
void Collider::OnDestroy() { detail::PhysicsWorld::Get().RemoveCollider(this); }

void Collider::Fields(FieldIO& io) {
    io("isTrigger", isTrigger_);
    io("material", material_);
    // This runs before a derived class reads its own fields, but the raised revision still covers
    // them, as the stamp is compared only after loading.
    if (io.reading()) Touch();
}

// ---- BoxCollider

void BoxCollider::SetSize(Vector3 v) {
    // An unchanged value keeps the stamp, so setting the same size every frame does not mark the
    // shape as changed.
    if (detail::Same(v, size_)) return;
    size_ = v;
    Touch();
}

void BoxCollider::SetCenter(Vector3 v) {
    if (detail::Same(v, center_)) return;
    center_ = v;
    Touch();
}

std::unique_ptr<btCollisionShape> BoxCollider::BuildShape(Vector3 scale, float& volume) const {
    Vector3 half = detail::Mul(Vector3(std::fabs(size_.x), std::fabs(size_.y), std::fabs(size_.z)), scale) * 0.5f;
    // Keeps a flat box from having zero thickness or zero volume.
    half = Vector3(std::max(half.x, 1e-4f), std::max(half.y, 1e-4f), std::max(half.z, 1e-4f));
    // Half extents of 1, 0.5 and 0.5 give a volume of 2.
    volume = 8 * half.x * half.y * half.z;
    auto box = std::make_unique<btBoxShape>(detail::ToBt(half));
    // A unit box has half extents of 0.5; a tenth is 0.05, which the clamp cuts to 0.01. Bullet
    // takes a box's margin out of its inside, so the outer size stays.
    box->setMargin(MarginFor(std::min({half.x, half.y, half.z})));
    return box;
}

void BoxCollider::Fields(FieldIO& io) {
    Collider::Fields(io);
    io("size", size_);
    io("center", center_);
}

// ---- SphereCollider

void SphereCollider::SetRadius(float r) {
    if (r == radius_) return;
    radius_ = r;
    Touch();
}

void SphereCollider::SetCenter(Vector3 v) {
    if (detail::Same(v, center_)) return;
    center_ = v;
    Touch();
}

std::unique_ptr<btCollisionShape> SphereCollider::BuildShape(Vector3 scale, float& volume) const {
    // Radius 0.5 under scale (1, 2, 1) gives 1: the sphere stays round instead of stretching.
    // Bullet uses a sphere's radius as its margin, so none is set.
    float r = std::max(std::fabs(radius_) * std::max({scale.x, scale.y, scale.z}), 1e-4f);
    volume = 4.18879f * r * r * r;
    return std::make_unique<btSphereShape>(r);
}

void SphereCollider::Fields(FieldIO& io) {
    Collider::Fields(io);
    io("radius", radius_);
    io("center", center_);
}

// ---- MeshCollider

void MeshCollider::SetSharedMesh(std::shared_ptr<Mesh> mesh) {
    mesh_ = std::move(mesh);
    Touch();
}

uint64_t MeshCollider::geometryStamp() const {
    const Mesh* m = mesh_.get();
    uint64_t v = m ? m->version() : 0;
    if (m != seenMesh_ || v != seenVersion_) {
        seenMesh_ = m;
        seenVersion_ = v;
        // Raising the revision here makes an edit inside the mesh look like any other geometry
        // change to whoever compares stamps.
        const_cast<MeshCollider*>(this)->Touch();
    }
    return revision_;
}

const std::vector<Vector3>& MeshCollider::HullCorners() const {
    const Mesh* m = mesh_.get();
    const uint64_t v = m ? m->version() : 0;
    // With no mesh the key is null and 0, the same as the initial cache, so the empty list comes
    // back at once.
    if (m == hullMesh_ && v == hullVersion_) return hullCorners_;
    hullMesh_ = m;
    hullVersion_ = v;
    hullCorners_.clear();
    if (!m || m->vertices().empty()) return hullCorners_;
    btConvexHullShape hull;
    // The false skips a bounds update per point; this temporary hull is used only to find the
    // corners.
    for (const Vector3& p : m->vertices()) hull.addPoint(detail::ToBt(p), false);
    hull.optimizeConvexHull();
    hullCorners_.reserve(static_cast<size_t>(hull.getNumPoints()));
    for (int i = 0; i < hull.getNumPoints(); ++i) hullCorners_.push_back(detail::FromBt(hull.getUnscaledPoints()[i]));
    return hullCorners_;
}

std::unique_ptr<btCollisionShape> MeshCollider::BuildShape(Vector3 scale, float& volume) const {
    volume = 0;
    const std::vector<Vector3>& corners = HullCorners();
    if (corners.empty()) return nullptr;
    auto hull = std::make_unique<btConvexHullShape>();
    // Inverted bounds, so the first corner sets both lo and hi.
    Vector3 lo(Mathf::Infinity, Mathf::Infinity, Mathf::Infinity), hi = -lo;
    for (const Vector3& v : corners) {
        Vector3 p = detail::Mul(v, scale);
        hull->addPoint(detail::ToBt(p), false);
        lo = Vector3::Min(lo, p);
        hi = Vector3::Max(hi, p);
    }
    // Needed because the points were added without updating the bounds.
    hull->recalcLocalAabb();
    Vector3 size = hi - lo;
    // The hull's volume is taken as its box's (it only weighs the colliders of a body).
    volume = std::max(size.x, 1e-4f) * std::max(size.y, 1e-4f) * std::max(size.z, 1e-4f);
    hull->setMargin(MarginFor(std::min({size.x, size.y, size.z}) * 0.5f));
    return hull;
}

void MeshCollider::Fields(FieldIO& io) {
    Collider::Fields(io);
    io("sharedMesh", mesh_);
    if (io.reading()) Touch();
}

BLOCKBOUT_COMPONENT(BoxCollider);
BLOCKBOUT_COMPONENT(SphereCollider);
BLOCKBOUT_COMPONENT(MeshCollider);

}  // namespace engine
