#pragma once
// Position, rotation and scale in a parent/children hierarchy. y up, z forward, x right,
// left-handed; euler angles rotate about z, then x, then y and read back in 0..360.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

enum class Space { World, Self };

class Transform : public Component {
public:
    Transform() = default;
    ~Transform() override;

    // Hierarchy.
    Transform* parent() const { return parent_; }
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    Transform* root();
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform* other) const;  // true for itself too
    // Child by path of names ("Panel/Button"), direct children at each step.
    Transform* Find(std::string_view path) const;
    // Any depth below this transform, depth first, first match.
    Transform* FindDeep(std::string_view name) const;
    void DetachChildren();

    // Local space.
    Vector3 localPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& v);
    Quaternion localRotation() const { return localRotation_; }
    void SetLocalRotation(const Quaternion& q);
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(const Vector3& v);
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quaternion::Euler(e)); }

    // World space.
    Vector3 position() const;
    void SetPosition(const Vector3& v);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
    Vector3 lossyScale() const;

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    void SetForward(const Vector3& f) { SetRotation(Quaternion::LookRotation(f)); }
    void SetUp(const Vector3& u) { SetRotation(Quaternion::FromToRotation(Vector3::up(), u)); }

    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const;

    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(rotation()) * d; }
    Vector3 TransformVector(const Vector3& v) const;
    Vector3 InverseTransformVector(const Vector3& v) const;

    void Translate(const Vector3& delta, Space space = Space::Self);
    void Rotate(const Vector3& euler, Space space = Space::Self);
    void Rotate(const Vector3& axis, float angle, Space space = Space::Self);
    void RotateAround(const Vector3& point, const Vector3& axis, float angle);
    void LookAt(const Vector3& target, const Vector3& worldUp = Vector3::up());
    void LookAt(const Transform* target, const Vector3& worldUp = Vector3::up());

    // Set whenever the local values change; cleared by whoever reads it.
    bool hasChanged = true;

    // Every change of local values or parent anywhere counts once: a reader that noted the count
    // can tell whether anything on a transform's way to the root changed since.
    static uint64_t ChangeCount() { return changeCount_; }
    bool ChangedSince(uint64_t count) const {
        for (const Transform* t = this; t; t = t->parent_)
            if (t->changedAt_ > count) return true;
        return false;
    }
    // The same, from this transform up to (not including) an ancestor.
    bool ChangedSinceBelow(uint64_t count, const Transform* ancestor) const {
        for (const Transform* t = this; t && t != ancestor; t = t->parent_)
            if (t->changedAt_ > count) return true;
        return false;
    }

    void Fields(FieldIO& io) override;

    // Internal: keeps the hierarchy lists; used by GameObject and the world.
    void RemoveChildLink(Transform* child);

protected:
    // Subclasses (the interface's rect transform) may react to moves.
    virtual void OnTransformChanged() {}

private:
    void Touch() { changedAt_ = ++changeCount_; }
    // The largest change count along the chain to the root names the world matrix.
    uint64_t WorldStamp() const;
    static inline uint64_t changeCount_ = 0;
    uint64_t changedAt_ = ++changeCount_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_{1, 1, 1};
    // localToWorldMatrix, kept until something along the chain changes.
    mutable Matrix4x4 world_;
    mutable uint64_t worldStamp_ = 0;
    // WorldStamp as last worked out, and the change count it held for: until anything changes,
    // children ask their parent once instead of walking to the root each.
    mutable uint64_t stamp_ = 0;
    mutable uint64_t stampAt_ = 0;
};

}  // namespace engine
