#include "Meshes.h"

#include <charconv>
#include <cmath>

namespace art {

namespace {

std::string Num(double v) {
    if (std::fabs(v) < 0.000005) v = 0;
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 5);
    return std::string(buf, r.ptr);
}

struct V3 {
    double x, y, z;
};

// Flat-shaded triangles and quads with one normal and corner UVs per face.
class Obj {
public:
    explicit Obj(std::string name) : name_(std::move(name)) {}

    // Corners counter-clockwise seen from the side the normal points to.
    void Quad(V3 a, V3 b, V3 c, V3 d, V3 n) {
        int base = Vertices({a, b, c, d});
        int nn = Normal(n);
        Face({base, base + 1, base + 2}, {1, 2, 3}, nn);
        Face({base, base + 2, base + 3}, {1, 3, 4}, nn);
    }
    void Tri(V3 a, V3 b, V3 c) {
        V3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
        V3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        double l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n = {n.x / l, n.y / l, n.z / l};
        int base = Vertices({a, b, c});
        Face({base, base + 1, base + 2}, {1, 2, 3}, Normal(n));
    }
    // An axis-aligned box given by its two corners.
    void Box(V3 lo, V3 hi) {
        Quad({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, {1, 0, 0});
        Quad({lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}, {-1, 0, 0});
        Quad({lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {0, 1, 0});
        Quad({lo.x, lo.y, hi.z}, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {0, -1, 0});
        Quad({hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}, {0, 0, 1});
        Quad({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, {0, 0, -1});
    }
    std::string Text() const {
        std::string s = "# Blockbout scene mesh, written by tools/scene_art\n" + v_ +
                        "vt 0.00000 0.00000\nvt 1.00000 0.00000\n"
                        "vt 1.00000 1.00000\nvt 0.00000 1.00000\n" +
                        n_ + "usemtl " + name_ + "\n" + f_;
        return s;
    }

private:
    int Vertices(std::initializer_list<V3> vs) {
        int first = count_ + 1;
        for (const V3& v : vs) {
            v_ += "v " + Num(v.x) + " " + Num(v.y) + " " + Num(v.z) + "\n";
            ++count_;
        }
        return first;
    }
    int Normal(V3 n) {
        n_ += "vn " + Num(n.x) + " " + Num(n.y) + " " + Num(n.z) + "\n";
        return ++normals_;
    }
    void Face(std::initializer_list<int> v, std::initializer_list<int> t, int n) {
        f_ += "f";
        auto ti = t.begin();
        for (int i : v) f_ += " " + std::to_string(i) + "/" + std::to_string(*ti++) + "/" + std::to_string(n);
        f_ += "\n";
    }
    std::string name_, v_, n_, f_;
    int count_ = 0, normals_ = 0;
};

}  // namespace

std::vector<MeshFile> SceneMeshes() {
    std::vector<MeshFile> out;
    {
        // One grid cell: a unit cube with the whole picture on every face.
        Obj o("Tile");
        o.Box({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5});
        out.push_back({"Tile", o.Text()});
    }
    {
        // Build marker: a flat square facing +z.
        Obj o("Indicator");
        o.Quad({-1.4, -1.4, 0}, {1.4, -1.4, 0}, {1.4, 1.4, 0}, {-1.4, 1.4, 0}, {0, 0, 1});
        out.push_back({"IndicatorPlate", o.Text()});
    }
    {
        // The marker's arrow: a square pyramid whose tip points along -z (into the face) on a
        // short stem.
        Obj o("IndicatorArrow");
        const double b = 0.8, z0 = 0.2, tip = -1.0;
        V3 t{0, 0, tip};
        o.Tri({b, -b, z0}, {-b, -b, z0}, t);
        o.Tri({b, b, z0}, {b, -b, z0}, t);
        o.Tri({-b, b, z0}, {b, b, z0}, t);
        o.Tri({-b, -b, z0}, {-b, b, z0}, t);
        o.Quad({-b, -b, z0}, {b, -b, z0}, {b, b, z0}, {-b, b, z0}, {0, 0, 1});
        o.Box({-0.32, -0.32, z0}, {0.32, 0.32, 1.4});
        out.push_back({"IndicatorArrow", o.Text()});
    }
    {
        // The grid's front marker: a flat arrow lying on the floor, pointing along +x.
        Obj o("GridArrow");
        const double y0 = -0.04, y1 = 0.04;
        o.Box({-1.1, y0, -0.22}, {0.3, y1, 0.22});
        V3 a{0.3, y1, -0.62}, b{1.2, y1, 0}, c{0.3, y1, 0.62};
        V3 a0{0.3, y0, -0.62}, b0{1.2, y0, 0}, c0{0.3, y0, 0.62};
        o.Tri(a, c, b);
        o.Tri(a0, b0, c0);
        o.Quad(a0, a, b, b0, {0.57, 0, -0.82});
        o.Quad(b0, b, c, c0, {0.57, 0, 0.82});
        o.Quad(c0, c, a, a0, {-1, 0, 0});
        out.push_back({"GridArrow", o.Text()});
    }
    {
        // A square picture card facing +z (crate rewards).
        Obj o("Card");
        o.Quad({-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}, {0, 0, 1});
        out.push_back({"Card", o.Text()});
    }
    return out;
}

}  // namespace art
