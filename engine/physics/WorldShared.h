#pragma once
// What the parts of the physics world share: tags on Bullet objects, layers, and small helpers.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine::detail {

inline ObjectTag* TagOf(const btCollisionObject* o) { return o ? static_cast<ObjectTag*>(o->getUserPointer()) : nullptr; }

inline int LayerOf(const Component* c) { return c->gameObject() ? (c->gameObject()->layer & 31) : 0; }

inline float MaxAbs(Vector3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }
inline Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// Shape centre, rotation and scale relative to an ancestor object, through the local values.
inline void RelativeTo(const Collider* c, const Transform* ancestor, Vector3& pos, Quaternion& rot, Vector3& scale) {
    pos = c->shapeCenter();
    rot = Quaternion::identity();
    scale = Vector3::one();
    for (const Transform* t = c->transform(); t && t != ancestor; t = t->parent()) {
        pos = t->localRotation() * Mul(t->localScale(), pos) + t->localPosition();
        rot = t->localRotation() * rot;
        scale = Mul(t->localScale(), scale);
    }
}

inline int Depth(const Transform* t) {
    int d = 0;
    for (; t->parent(); t = t->parent()) ++d;
    return d;
}

template <class T>
inline void EraseOne(std::vector<T*>& v, T* p) {
    auto it = std::find(v.begin(), v.end(), p);
    if (it != v.end()) v.erase(it);
}

}  // namespace engine::detail
