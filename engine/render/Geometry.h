#pragma once
// Small geometric value types shared by rendering, physics and the game: axis-aligned boxes,
// rays and planes.
#include "engine/core/Math.h"

namespace engine {

struct Bounds {
    Vector3 center;
    Vector3 extents;  // half the size

    constexpr Bounds() = default;
    constexpr Bounds(Vector3 center_, Vector3 size_) : center(center_), extents(size_ * 0.5f) {}

    constexpr Vector3 size() const { return extents * 2.0f; }
    void SetSize(Vector3 s) { extents = s * 0.5f; }
    constexpr Vector3 min() const { return center - extents; }
    constexpr Vector3 max() const { return center + extents; }
    void SetMinMax(Vector3 mn, Vector3 mx);
    // Grows to hold the point or the other box.
    void Encapsulate(Vector3 point);
    void Encapsulate(const Bounds& other);
    // Grows every side by amount / 2.
    void Expand(float amount);
    bool Contains(Vector3 point) const;
    bool Intersects(const Bounds& other) const;
    // Distance along the ray to the box (0 when the origin is inside); false when it misses.
    bool IntersectRay(const struct Ray& ray, float& distance) const;
    Vector3 ClosestPoint(Vector3 point) const;

    friend bool operator==(const Bounds& a, const Bounds& b) { return a.center == b.center && a.extents == b.extents; }
};

// The box around a box after an affine transform (a box again, usually a bigger one).
Bounds TransformBounds(const Matrix4x4& m, const Bounds& b);

struct Ray {
    Vector3 origin;
    Vector3 direction{0, 0, 1};  // unit length

    constexpr Ray() = default;
    Ray(Vector3 origin_, Vector3 direction_) : origin(origin_), direction(direction_.normalized()) {}
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

struct Plane {
    Vector3 normal{0, 1, 0};
    float distance = 0;  // plane: Dot(normal, p) + distance = 0

    constexpr Plane() = default;
    Plane(Vector3 inNormal, Vector3 inPoint) : normal(inNormal.normalized()), distance(-Vector3::Dot(normal, inPoint)) {}
    Plane(Vector3 inNormal, float d) : normal(inNormal.normalized()), distance(d) {}
    float GetDistanceToPoint(Vector3 p) const { return Vector3::Dot(normal, p) + distance; }
    bool GetSide(Vector3 p) const { return GetDistanceToPoint(p) > 0; }
    // Distance along the ray to the plane; false (enter 0) when parallel, negative enter when behind.
    bool Raycast(const Ray& ray, float& enter) const;
};

}  // namespace engine
