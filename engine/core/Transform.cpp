/*
 * Keeps a tree of parent and child links and works out world-space placement from each node's
 * local position, rotation and scale. World values are not stored directly: reads such as
 * position() and rotation() climb the parent chain, while world setters convert into the parent's
 * space and end in the local setters. Those local setters store the value, call Touch, raise
 * hasChanged and then call OnTransformChanged. Only the world matrix is cached, and change stamps
 * decide when it is rebuilt. Tree edits also report to World, which holds the list of objects
 * without a parent.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {

Transform::~Transform() = default;

// Gives the newest changedAt_ among this node and its ancestors: with 5 here and 8 on the parent,
// the result is 8. While changeCount_ stands still the cached stamp is returned without climbing,
// so a change to local values or to the parent has to be followed by Touch.
uint64_t Transform::WorldStamp() const {
    if (stampAt_ == changeCount_) return stamp_;
    stamp_ = parent_ ? std::max(changedAt_, parent_->WorldStamp()) : changedAt_;
    stampAt_ = changeCount_;
    return stamp_;
}

// Moves this node under newParent, or makes it a root when that is null. With worldPositionStays
// false the local values are kept, so the object may move in the world.
void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // IsChildOf also counts the node itself, so this refuses self-parenting too.
    if (newParent && newParent->IsChildOf(this)) return;  // would make a cycle
    Vector3 wp;
    Quaternion wr;
    Vector3 ws;
    if (worldPositionStays) {
        // World values must be read while the old parent is still linked, because they are
        // computed through it.
        wp = position();
        wr = rotation();
        ws = lossyScale();
    }
    // Taken before relinking, so that the comparison at the end sees whether the move itself
    // changed the active state.
    bool wasActive = gameObject()->activeInHierarchy();
    World::Changed();
    if (parent_) {
        parent_->RemoveChildLink(this);
    } else {
        World::RemoveRoot(gameObject());
    }
    parent_ = newParent;
    Touch();
    if (parent_) {
        parent_->children_.push_back(this);
        // Objects take the scene of their new root.
        gameObject()->scene = parent_->gameObject()->scene;
    } else {
        World::AddRoot(gameObject());
    }
    if (worldPositionStays) {
        SetRotation(wr);
        SetPosition(wp);
        // A world scale of 6 under a parent scale of 2 gives a local 3. An axis where the parent's
        // scale is 0 gets 0, since no local value could restore it.
        Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::one();
        auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
        SetLocalScale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
    }
    bool isActive = gameObject()->activeInHierarchy();
    if (wasActive && !isActive) {
        // Parented under an inactive object: it goes inactive.
        World::OnBecameInactive(gameObject());
    } else if (!wasActive && isActive) {
        World::OnBecameActive(gameObject());
    }
    hasChanged = true;
    OnTransformChanged();
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[index];
}

int Transform::GetSiblingIndex() const {
    // A root has no sibling list of its own, so World supplies the index; a negative answer
    // becomes 0.
    if (!parent_) return std::max(0, World::RootIndex(gameObject()));
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    World::Changed();
    if (!parent_) {
        World::MoveRoot(gameObject(), index);
        return;
    }
    auto& s = parent_->children_;
    // Removal comes first, so the index counts positions in the list without this node. In [A, B,
    // C], moving A to 2 leaves [B, C] and then gives [B, C, A].
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

// The huge index relies on the clamp in SetSiblingIndex to land at the end of a parent's list; for
// a root it is passed to World::MoveRoot as it is.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

// Walks one name per level, so "a/b" looks for a direct child "a" and then its child "b". The
// first match at a level is final: if two children are named "a" and only the second holds "b",
// the result is null. An empty path also gives null, and a trailing slash is ignored.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty() && cur) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject()->name == part) {
                next = c;
                break;
            }
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(cur == this ? nullptr : cur);
}

// Depth-first search below this node, which is not tested itself. A child's whole subtree is
// searched before its next sibling, so a deeper match can win over a later direct child.
Transform* Transform::FindDeep(std::string_view n) const {
    for (Transform* c : children_) {
        if (c->gameObject()->name == n) return c;
        if (Transform* f = c->FindDeep(n)) return f;
    }
    return nullptr;
}

void Transform::DetachChildren() {
    // Iterates over a copy because SetParent takes each child out of children_ through
    // RemoveChildLink.
    auto kids = children_;
    for (Transform* k : kids) k->SetParent(nullptr, true);
}

void Transform::RemoveChildLink(Transform* child) {
    World::Changed();
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

void Transform::SetLocalPosition(const Vector3& v) {
    localPosition_ = v;
    Touch();
    hasChanged = true;
    OnTransformChanged();
}

void Transform::SetLocalRotation(const Quaternion& q) {
    // Normalizing here keeps rounding errors from building up when rotations are multiplied onto
    // the stored one again and again.
    localRotation_ = q.normalized();
    Touch();
    hasChanged = true;
    OnTransformChanged();
}

void Transform::SetLocalScale(const Vector3& v) {
    localScale_ = v;
    Touch();
    hasChanged = true;
    OnTransformChanged();
}

Matrix4x4 Transform::localToWorldMatrix() const {
    const uint64_t s = WorldStamp();
    // A differing stamp means this node or an ancestor has changed since world_ was built. The
    // parent's matrix goes on the left so that the local transform is applied first.
    if (s != worldStamp_) {
        Matrix4x4 m = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
        world_ = parent_ ? parent_->localToWorldMatrix() * m : m;
        worldStamp_ = s;
    }
    return world_;
}

// The inverse is computed anew on every call; only the forward matrix is cached.
Matrix4x4 Transform::worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

Vector3 Transform::position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(const Vector3& v) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(v) : v);
}

Quaternion Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(const Quaternion& q) {
    // Cancels the parent's world rotation, so that rotation(), which multiplies it back on the
    // left, returns q.
    SetLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    SetRotation(q);
    SetPosition(p);
}

// Multiplies scales axis by axis and ignores rotations, so under a rotated parent with uneven
// scale it only approximates the true world scale.
Vector3 Transform::lossyScale() const {
    if (!parent_) return localScale_;
    Vector3 ps = parent_->lossyScale();
    return {ps.x * localScale_.x, ps.y * localScale_.y, ps.z * localScale_.z};
}

// Applies scale, then rotation, then translation at this level and passes the result up to the
// parent.
Vector3 Transform::TransformPoint(const Vector3& p) const {
    Vector3 local = localRotation_ * Vector3(p.x * localScale_.x, p.y * localScale_.y, p.z * localScale_.z) +
                    localPosition_;
    return parent_ ? parent_->TransformPoint(local) : local;
}

// Undoes TransformPoint in reverse, starting from the outermost ancestor. With local position 10,
// scale 2 and no rotation or parent, 14 becomes (14 - 10) / 2 = 2. An axis with zero scale yields
// 0 instead of dividing by zero.
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    Vector3 inParent = parent_ ? parent_->InverseTransformPoint(p) : p;
    Vector3 v = Quaternion::Inverse(localRotation_) * (inParent - localPosition_);
    auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    return {div(v.x, localScale_.x), div(v.y, localScale_.y), div(v.z, localScale_.z)};
}

// Like TransformPoint but without the translation, so positions along the chain have no effect
// while scales still do.
Vector3 Transform::TransformVector(const Vector3& v) const {
    Vector3 local = localRotation_ * Vector3(v.x * localScale_.x, v.y * localScale_.y, v.z * localScale_.z);
    return parent_ ? parent_->TransformVector(local) : local;
}

Vector3 Transform::InverseTransformVector(const Vector3& v) const {
    Vector3 inParent = parent_ ? parent_->InverseTransformVector(v) : v;
    Vector3 r = Quaternion::Inverse(localRotation_) * inParent;
    auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    return {div(r.x, localScale_.x), div(r.y, localScale_.y), div(r.z, localScale_.z)};
}

void Transform::Translate(const Vector3& delta, Space space) {
    if (space == Space::World)
        SetPosition(position() + delta);
    else
        SetPosition(position() + TransformDirection(delta));
}

// Multiplying on the right turns about the object's own axes; multiplying the world rotation on
// the left turns about the world axes.
void Transform::Rotate(const Vector3& euler, Space space) {
    Quaternion q = Quaternion::Euler(euler);
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * q);
    else
        SetRotation(q * rotation());
}

void Transform::Rotate(const Vector3& axis, float angle, Space space) {
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * Quaternion::AngleAxis(angle, axis));
    else
        SetRotation(Quaternion::AngleAxis(angle, axis) * rotation());
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float angle) {
    Quaternion q = Quaternion::AngleAxis(angle, axis);
    // Swings the offset from the pivot by q; the next line turns the object by the same q, so it
    // keeps its facing relative to the pivot.
    SetPosition(point + q * (position() - point));
    SetRotation(q * rotation());
}

void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
    Vector3 dir = target - position();
    // A target closer than about 1e-6 units gives no usable direction, so the rotation is left as
    // it is.
    if (dir.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(dir, worldUp));
}

void Transform::LookAt(const Transform* target, const Vector3& worldUp) {
    if (target) LookAt(target->position(), worldUp);
}

// Passes both Euler angles and the quaternion to io. When reading, the quaternion wins if present
// and the angles are the fallback; with neither, the rotation stays unchanged. Values go in
// through the setters so that the stamps and change notifications follow.
void Transform::Fields(FieldIO& io) {
    Vector3 p = localPosition_;
    Vector3 e = localEulerAngles();
    Vector3 s = localScale_;
    Quaternion q = localRotation_;
    io("position", p);
    io("rotation", e);
    io("quaternion", q);
    io("scale", s);
    if (io.reading()) {
        if (io.has("quaternion"))
            SetLocalRotation(q);
        else if (io.has("rotation"))
            SetLocalEulerAngles(e);
        SetLocalPosition(p);
        SetLocalScale(s);
    }
}

}  // namespace engine
