/*
 * Builds simple solids as triangles grouped by material. Box and Extrude break a solid into flat
 * polygons, which Flat fans into triangles, while the curved shapes send their sides straight to
 * Tri and use Flat for their caps. Everything ends in Tri, which settles the winding from an
 * outward hint and appends to the group picked by the last Use, so the material has to be chosen
 * before the shape. Positions go through Frame::Point and hints and normals through Frame::Dir
 * first, so Tri compares both in the same space.
 */
#include "Geometry.h"

#include <algorithm>

namespace blockgen {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Left-handed turn about an axis: x towards z for a turn about y, as the engine does it.
V3 Turn(V3 p, char axis, double deg) {
    const double r = deg * kPi / 180.0, c = std::cos(r), s = std::sin(r);
    switch (axis) {
        case 'x':
            return {p.x, p.y * c - p.z * s, p.y * s + p.z * c};
        case 'y':
            return {p.x * c + p.z * s, p.y, -p.x * s + p.z * c};
        default:
            return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
    }
}

// Turning the three unit axes yields the frame's columns, so they stay perpendicular and of unit
// length; the normals computed in the shapes below depend on that.
Frame Rot(char axis, double deg, V3 at) {
    Frame f;
    f.origin = at;
    f.X = Turn({1, 0, 0}, axis, deg);
    f.Y = Turn({0, 1, 0}, axis, deg);
    f.Z = Turn({0, 0, 1}, axis, deg);
    return f;
}
}  // namespace

Frame Frame::RotX(double deg, V3 at) { return Rot('x', deg, at); }
Frame Frame::RotY(double deg, V3 at) { return Rot('y', deg, at); }
Frame Frame::RotZ(double deg, V3 at) { return Rot('z', deg, at); }

void MeshBuilder::Use(const std::string& material) {
    // Going back to an earlier material continues its group, so each name has one group and
    // first-use order is kept.
    for (size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].material == material) {
            current_ = static_cast<int>(i);
            return;
        }
    groups_.push_back({material, {}});
    current_ = static_cast<int>(groups_.size()) - 1;
}

// The group is held as an index because adding a group can reallocate groups_. The returned
// reference is good only until the next group is added.
Group& MeshBuilder::current() {
    if (current_ < 0) Use("Default");
    return groups_[static_cast<size_t>(current_)];
}

// Gives three points per triangle, so corners shared by neighbours are repeated.
std::vector<V3> MeshBuilder::Points() const {
    std::vector<V3> out;
    for (const Group& g : groups_)
        for (const Triangle& t : g.tris)
            for (const Vertex& v : t.v) out.push_back(v.p);
    return out;
}

void MeshBuilder::Tri(Vertex a, Vertex b, Vertex c, V3 outward) {
    // The cross product's length is twice the area, so this also drops the collapsed triangles
    // that cone tips and zero-thickness boxes produce.
    const V3 n = Cross(b.p - a.p, c.p - a.p);
    if (Length(n) < 1e-12) return;  // degenerate
    // Clockwise seen from outside means the component cross product points outward.
    if (Dot(n, outward) < 0) std::swap(b, c);
    current().tris.push_back({{a, b, c}});
}

// The ring may run either way round, since Tri orders each triangle. All vertices get the one face
// normal, which keeps edges hard against neighbouring surfaces.
void MeshBuilder::Flat(const std::vector<V3>& ring, V3 centre, V3 outward) {
    const V3 n = Normalize(outward);
    for (size_t i = 0; i < ring.size(); ++i) {
        const V3& p = ring[i];
        const V3& q = ring[(i + 1) % ring.size()];
        Tri({centre, n}, {p, n}, {q, n}, n);
    }
}

// mn must not exceed mx on any axis: each face's outward direction is fixed, so swapped corners
// would turn faces inward.
void MeshBuilder::Box(V3 mn, V3 mx, const Frame& f) {
    const V3 c = f.Point((mn + mx) * 0.5);
    auto face = [&](V3 a, V3 b, V3 cc, V3 d, V3 out) {
        const std::vector<V3> ring = {f.Point(a), f.Point(b), f.Point(cc), f.Point(d)};
        const V3 centre = (ring[0] + ring[1] + ring[2] + ring[3]) * 0.25;
        (void)c;
        Flat(ring, centre, f.Dir(out));
    };
    face({mn.x, mn.y, mn.z}, {mn.x, mx.y, mn.z}, {mn.x, mx.y, mx.z}, {mn.x, mn.y, mx.z}, {-1, 0, 0});
    face({mx.x, mn.y, mn.z}, {mx.x, mx.y, mn.z}, {mx.x, mx.y, mx.z}, {mx.x, mn.y, mx.z}, {1, 0, 0});
    face({mn.x, mn.y, mn.z}, {mx.x, mn.y, mn.z}, {mx.x, mn.y, mx.z}, {mn.x, mn.y, mx.z}, {0, -1, 0});
    face({mn.x, mx.y, mn.z}, {mx.x, mx.y, mn.z}, {mx.x, mx.y, mx.z}, {mn.x, mx.y, mx.z}, {0, 1, 0});
    face({mn.x, mn.y, mn.z}, {mx.x, mn.y, mn.z}, {mx.x, mx.y, mn.z}, {mn.x, mx.y, mn.z}, {0, 0, -1});
    face({mn.x, mn.y, mx.z}, {mx.x, mn.y, mx.z}, {mx.x, mx.y, mx.z}, {mn.x, mx.y, mx.z}, {0, 0, 1});
}

// w0 must be below w1, because the cap at w0 faces -w and the one at w1 faces +w.
void MeshBuilder::Extrude(const Poly& outline, double w0, double w1, const Frame& f) {
    if (outline.size() < 3) return;
    P2 mid{0, 0};
    for (const P2& p : outline) {
        mid.u += p.u;
        mid.v += p.v;
    }
    mid.u /= static_cast<double>(outline.size());
    mid.v /= static_cast<double>(outline.size());
    auto at = [&](P2 p, double w) { return f.Point({p.u, p.v, w}); };
    std::vector<V3> bottom, top;
    for (const P2& p : outline) {
        bottom.push_back(at(p, w0));
        top.push_back(at(p, w1));
    }
    Flat(bottom, at(mid, w0), f.Dir({0, 0, -1}));
    Flat(top, at(mid, w1), f.Dir({0, 0, 1}));
    for (size_t i = 0; i < outline.size(); ++i) {
        const P2 a = outline[i], b = outline[(i + 1) % outline.size()];
        // Outward side of an edge of a counter-clockwise outline.
        const V3 out = Normalize(f.Dir({b.v - a.v, -(b.u - a.u), 0}));
        const std::vector<V3> ring = {at(a, w0), at(b, w0), at(b, w1), at(a, w1)};
        Flat(ring, (ring[0] + ring[1] + ring[2] + ring[3]) * 0.25, out);
    }
}

void MeshBuilder::Frustum(double r0, double r1, double y0, double y1, int segments, bool capBottom, bool capTop,
                          const Frame& f) {
    // Tilts the side normals by the taper: radius 2 to 1 over height 1 gives slope 1, a normal 45
    // degrees upward. The lower bound avoids dividing by zero, and y1 is expected above y0.
    const double slope = (r0 - r1) / std::max(1e-9, y1 - y0);
    auto ringPoint = [&](double r, double y, int i) {
        const double a = 2 * kPi * i / segments;
        return V3(r * std::cos(a), y, r * std::sin(a));
    };
    auto normal = [&](int i) {
        const double a = 2 * kPi * i / segments;
        return Normalize(f.Dir({std::cos(a), slope, std::sin(a)}));
    };
    for (int i = 0; i < segments; ++i) {
        const V3 a0 = f.Point(ringPoint(r0, y0, i)), b0 = f.Point(ringPoint(r0, y0, i + 1));
        const V3 a1 = f.Point(ringPoint(r1, y1, i)), b1 = f.Point(ringPoint(r1, y1, i + 1));
        const V3 na = normal(i), nb = normal(i + 1);
        const V3 out = Normalize(na + nb);
        Tri({a0, na}, {b0, nb}, {b1, nb}, out);
        Tri({a0, na}, {b1, nb}, {a1, na}, out);
    }
    auto cap = [&](double r, double y, V3 out) {
        // A cone's tip has no area to cap.
        if (r <= 1e-9) return;
        std::vector<V3> ring;
        for (int i = 0; i < segments; ++i) ring.push_back(f.Point(ringPoint(r, y, i)));
        Flat(ring, f.Point({0, y, 0}), f.Dir(out));
    };
    if (capBottom) cap(r0, y0, {0, -1, 0});
    if (capTop) cap(r1, y1, {0, 1, 0});
}

void MeshBuilder::Dome(double rx, double ry, double rz, int segments, int rings, bool capBottom, const Frame& f) {
    auto point = [&](int ring, int i) {
        const double phi = (kPi / 2) * ring / rings;  // 0 at the rim, pi/2 at the top
        const double a = 2 * kPi * i / segments;
        const V3 unit(std::cos(phi) * std::cos(a), std::sin(phi), std::cos(phi) * std::sin(a));
        return Vertex{f.Point({unit.x * rx, unit.y * ry, unit.z * rz}),
                      Normalize(f.Dir({unit.x / rx, unit.y / ry, unit.z / rz}))};
    };
    for (int r = 0; r < rings; ++r)
        for (int i = 0; i < segments; ++i) {
            const Vertex a = point(r, i), b = point(r, i + 1), c = point(r + 1, i + 1), d = point(r + 1, i);
            const V3 out = Normalize(a.n + b.n + c.n + d.n);
            Tri(a, b, c, out);
            // In the last ring c and d meet at the top, so one triangle fills the patch.
            if (r + 1 < rings) Tri(a, c, d, out);
        }
    if (capBottom) {
        std::vector<V3> ring;
        // Takes only rim positions, as Flat supplies the cap's own normal.
        for (int i = 0; i < segments; ++i) ring.push_back(point(0, i).p);
        Flat(ring, f.Point({0, 0, 0}), f.Dir({0, -1, 0}));
    }
}

// a goes round the ring and b round the tube: b = 0 lies at major + minor from the axis, b = pi at
// major - minor.
void MeshBuilder::Torus(double major, double minor, int segments, int sides, const Frame& f) {
    auto vertex = [&](int i, int j) {
        const double a = 2 * kPi * i / segments, b = 2 * kPi * j / sides;
        const V3 centre(major * std::cos(a), 0, major * std::sin(a));
        const V3 n(std::cos(b) * std::cos(a), std::sin(b), std::cos(b) * std::sin(a));
        return Vertex{f.Point(centre + n * minor), Normalize(f.Dir(n))};
    };
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j) {
            const Vertex a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
            const V3 out = Normalize(a.n + b.n + c.n + d.n);
            Tri(a, b, c, out);
            Tri(a, c, d, out);
        }
}

// Counter-clockwise, as Extrude needs, when u0 < u1 and v0 < v1.
Poly Rect2(double u0, double v0, double u1, double v1) { return {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}; }

Poly Circle2(double cu, double cv, double r, int segments) {
    Poly p;
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * kPi * i / segments;
        p.push_back({cu + r * std::cos(a), cv + r * std::sin(a)});
    }
    return p;
}

Poly Star2(double cu, double cv, double outer, double inner, int points) {
    Poly p;
    for (int i = 0; i < 2 * points; ++i) {
        // Starts at the top so the first tip points along +v. With 5 points there are 10 corners
        // 36 degrees apart, even ones on the outer radius and odd ones on the inner.
        const double a = kPi / 2 + kPi * i / points;
        const double r = i % 2 == 0 ? outer : inner;
        p.push_back({cu + r * std::cos(a), cv + r * std::sin(a)});
    }
    return p;
}

}  // namespace blockgen
