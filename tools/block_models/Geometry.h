#pragma once
// Small mesh builder for the block model generator. Shapes are made in the game's axes (x right,
// y up, z forward, left-handed) with front faces clockwise seen from outside; the OBJ writer
// mirrors x, which is what the game's OBJ reader undoes.
#include <cmath>
#include <string>
#include <vector>

namespace blockgen {

struct V3 {
    double x = 0, y = 0, z = 0;
    V3() = default;
    V3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    friend V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend V3 operator-(V3 a) { return {-a.x, -a.y, -a.z}; }
    friend V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
    friend V3 operator*(double s, V3 a) { return a * s; }
};
inline double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Length(V3 a) { return std::sqrt(Dot(a, a)); }
inline V3 Normalize(V3 a) {
    const double l = Length(a);
    return l > 1e-12 ? a * (1.0 / l) : V3(0, 1, 0);
}

struct P2 {
    double u = 0, v = 0;
};
using Poly = std::vector<P2>;  // counter-clockwise in (u, v)

// A frame that places local shapes: p -> origin + x*X + y*Y + z*Z.
struct Frame {
    V3 origin;
    V3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
    V3 Point(V3 p) const { return origin + X * p.x + Y * p.y + Z * p.z; }
    V3 Dir(V3 d) const { return X * d.x + Y * d.y + Z * d.z; }
    // Turned about the world axis through the origin by degrees (left-handed: positive turns
    // clockwise seen from the axis tip, like the engine's rotations).
    static Frame RotX(double deg, V3 at = {});
    static Frame RotY(double deg, V3 at = {});
    static Frame RotZ(double deg, V3 at = {});
    static Frame At(V3 at) {
        Frame f;
        f.origin = at;
        return f;
    }
};

struct Vertex {
    V3 p, n;
};
struct Triangle {
    Vertex v[3];
};
struct Group {
    std::string material;
    std::vector<Triangle> tris;
};

class MeshBuilder {
public:
    // Following shapes go to the group of that material (made on first use, in order).
    void Use(const std::string& material);
    const std::vector<Group>& groups() const { return groups_; }
    std::vector<V3> Points() const;

    // One triangle; its order is fixed so that it faces `outward`.
    void Tri(Vertex a, Vertex b, Vertex c, V3 outward);
    // Flat polygon (star-shaped about `centre`), facing `outward`.
    void Flat(const std::vector<V3>& ring, V3 centre, V3 outward);
    void Box(V3 mn, V3 mx, const Frame& f = {});
    // Extrudes a counter-clockwise (u, v) outline along w from w0 to w1; u, v, w are the frame's
    // X, Y, Z. The outline must be star-shaped about its vertex average.
    void Extrude(const Poly& outline, double w0, double w1, const Frame& f);
    // Circle of `segments` around the frame's Y axis: a frustum from radius r0 at y0 to r1 at
    // y1, with smooth sides and the caps asked for.
    void Frustum(double r0, double r1, double y0, double y1, int segments, bool capBottom, bool capTop,
                 const Frame& f = {});
    void Cylinder(double r, double y0, double y1, int segments, const Frame& f = {}) {
        Frustum(r, r, y0, y1, segments, true, true, f);
    }
    // Upper half of an ellipsoid with radii (rx, ry, rz) standing on the frame's origin.
    void Dome(double rx, double ry, double rz, int segments, int rings, bool capBottom, const Frame& f = {});
    // Ring around the frame's Y axis.
    void Torus(double major, double minor, int segments, int sides, const Frame& f = {});

private:
    Group& current();
    std::vector<Group> groups_;
    int current_ = -1;
};

// Outlines.
Poly Rect2(double u0, double v0, double u1, double v1);
Poly Circle2(double cu, double cv, double r, int segments);
Poly Star2(double cu, double cv, double outer, double inner, int points);

}  // namespace blockgen
