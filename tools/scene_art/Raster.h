#pragma once
// A small antialiased rasteriser for the interface art: shapes are signed distance functions in
// pixels (negative inside), filled with a colour or a per-pixel paint and laid over the picture.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace art {

struct Col {
    double r = 0, g = 0, b = 0, a = 1;
};

inline Col Rgb(int r, int g, int b, double a = 1) {
    return {r / 255.0, g / 255.0, b / 255.0, a};
}
inline Col Mix(Col x, Col y, double t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
inline Col WithAlpha(Col c, double a) {
    return {c.r, c.g, c.b, a};
}

struct P {
    double x = 0, y = 0;
};
inline P operator+(P a, P b) {
    return {a.x + b.x, a.y + b.y};
}
inline P operator-(P a, P b) {
    return {a.x - b.x, a.y - b.y};
}
inline P operator*(P a, double s) {
    return {a.x * s, a.y * s};
}
inline double Dot(P a, P b) {
    return a.x * b.x + a.y * b.y;
}
inline double Len(P a) {
    return std::sqrt(Dot(a, a));
}

using Sdf = std::function<double(P)>;
using Paint = std::function<Col(P)>;

// ---- shapes (coordinates in pixels, y down)

Sdf Circle(P c, double r);
Sdf Ellipse(P c, double rx, double ry);
// Box centred on c with half sizes h, corner radius r, turned by `degrees`.
Sdf RoundBox(P c, P h, double r, double degrees = 0);
Sdf Polygon(std::vector<P> pts);
Sdf Capsule(P a, P b, double r);
// A stroke of width w along a circle of radius r from angle a0 to a1 (degrees, 0 = +x, clockwise
// on the picture since y points down), with round ends.
Sdf Arc(P c, double r, double w, double a0, double a1);
Sdf Star(P c, double rOuter, double rInner, int points, double degrees = -90);

Sdf Union(Sdf a, Sdf b);
Sdf Subtract(Sdf a, Sdf b);
Sdf Intersect(Sdf a, Sdf b);
Sdf Grow(Sdf a, double by);  // positive grows the shape
Sdf Move(Sdf a, P by);

class Canvas {
public:
    Canvas(int w, int h);
    int width() const { return w_; }
    int height() const { return h_; }

    // Lays the shape over the picture; `soft` widens the antialiased edge (for shadows and glows).
    void Fill(const Sdf& shape, Col c, double soft = 0);
    void Fill(const Sdf& shape, const Paint& paint, double soft = 0);
    // Fill with a dark rim of width `rim` around the shape underneath.
    void FillRimmed(const Sdf& shape, Col c, Col rimColour, double rim);
    // Writes straight-alpha RGBA8 PNG; false when the file cannot be written.
    bool WritePng(const std::string& path) const;

private:
    void Blend(int x, int y, Col c, double coverage);
    int w_, h_;
    std::vector<Col> px_;  // premultiplied
};

// Paints
Paint Vertical(Col top, Col bottom, double y0, double y1);
Paint Radial(P c, double r, Col inner, Col outer);

}  // namespace art
