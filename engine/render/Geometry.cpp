/*
 * Answers box, ray and plane queries for boxes kept as a centre and half sizes. Queries that need
 * corners derive them from that pair, and growing to hold a point goes back through SetMinMax.
 * Nothing is cached, so changes to either field show at once.
 */
#include "engine/render/Geometry.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Bounds::SetMinMax(Vector3 mn, Vector3 mx) {
    extents = (mx - mn) * 0.5f;
    center = mn + extents;
}

void Bounds::Encapsulate(Vector3 point) { SetMinMax(Vector3::Min(min(), point), Vector3::Max(max(), point)); }

void Bounds::Encapsulate(const Bounds& other) {
    Encapsulate(other.center - other.extents);
    Encapsulate(other.center + other.extents);
}

void Bounds::Expand(float amount) {
    float h = amount * 0.5f;
    extents += Vector3(h, h, h);
}

bool Bounds::Contains(Vector3 p) const {
    Vector3 mn = min(), mx = max();
    return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

bool Bounds::Intersects(const Bounds& o) const {
    Vector3 amn = min(), amx = max(), bmn = o.min(), bmx = o.max();
    return amn.x <= bmx.x && amx.x >= bmn.x && amn.y <= bmx.y && amx.y >= bmn.y && amn.z <= bmx.z && amx.z >= bmn.z;
}

// Narrows the span of ray distances axis by axis. A box from -1 to 1 and a ray from z -5 along +z
// give 4 and 6, so distance is 4.
bool Bounds::IntersectRay(const Ray& ray, float& distance) const {
    float tmin = -Mathf::Infinity, tmax = Mathf::Infinity;
    Vector3 mn = min(), mx = max();
    for (int i = 0; i < 3; ++i) {
        float o = ray.origin[i], d = ray.direction[i];
        // A ray parallel to these faces cannot be divided by d; it misses unless its origin lies
        // between them.
        if (std::fabs(d) < 1e-12f) {
            if (o < mn[i] || o > mx[i]) return false;
            continue;
        }
        float t1 = (mn[i] - o) / d, t2 = (mx[i] - o) / d;
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return false;
    }
    if (tmax < 0) return false;
    distance = std::max(tmin, 0.0f);
    return true;
}

Vector3 Bounds::ClosestPoint(Vector3 p) const { return Vector3::Max(min(), Vector3::Min(max(), p)); }

Bounds TransformBounds(const Matrix4x4& m, const Bounds& b) {
    Vector3 c = m.MultiplyPoint3x4(b.center);
    Vector3 e;
    // Absolute values take the farthest corner per axis: half sizes of 1 turned 45 degrees about z
    // reach 0.707 + 0.707 = 1.414 in x and y.
    for (int row = 0; row < 3; ++row)
        e[row] = std::fabs(m(row, 0)) * b.extents.x + std::fabs(m(row, 1)) * b.extents.y +
                 std::fabs(m(row, 2)) * b.extents.z;
    Bounds out;
    out.center = c;
    out.extents = e;
    return out;
}

bool Plane::Raycast(const Ray& ray, float& enter) const {
    float vdot = Vector3::Dot(ray.direction, normal);
    float ndot = -Vector3::Dot(ray.origin, normal) - distance;
    if (std::fabs(vdot) < 1e-12f) {
        enter = 0;
        return false;
    }
    enter = ndot / vdot;
    return enter > 0;
}

}  // namespace engine
