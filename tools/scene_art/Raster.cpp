/*
 * Draws pictures by evaluating distance functions at pixel centres and blending the result into a
 * canvas. Shape builders return closures that own copies of their inputs, so shapes combine freely
 * and outlive their sources. Canvas::Fill turns distance into coverage and asks a paint for the
 * colour; later fills lie over earlier ones, so call order is layer order. Colours stay
 * premultiplied until WritePng divides the alpha out again.
 */
#include "Raster.h"

#include <stb_image_write.h>

#include <cstdint>

namespace art {

namespace {
constexpr double kPi = 3.14159265358979323846;
double Clamp01(double v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}
}  // namespace

Sdf Circle(P c, double r) {
    return [=](P p) { return Len(p - c) - r; };
}

Sdf Ellipse(P c, double rx, double ry) {
    // Scaled circle distance: exact enough for antialiasing at these sizes.
    return [=](P p) {
        P q{(p.x - c.x) / rx, (p.y - c.y) / ry};
        double k = Len(q);
        // At the centre k is 0 and the gradient below would divide by it, so the smaller radius is
        // returned as the depth.
        if (k < 1e-9) return -std::min(rx, ry);
        P g{q.x / (rx * k), q.y / (ry * k)};
        // Dividing by the gradient length turns the scaled value back into pixels. With radii 40
        // and 20, a point 60 to the right gives k = 1.5 and 0.5 / (1/40) = 20.
        return (k - 1) / Len(g) * 1.0;
    };
}

Sdf RoundBox(P c, P h, double r, double degrees) {
    double a = degrees * kPi / 180, ca = std::cos(a), sa = std::sin(a);
    return [=](P p) {
        P d = p - c;
        // Turns the point into the box's own axes and folds it into one quadrant. Taking r off the
        // half sizes here and off the distance below rounds the corners without enlarging the box.
        P q{std::fabs(d.x * ca + d.y * sa) - (h.x - r), std::fabs(-d.x * sa + d.y * ca) - (h.y - r)};
        P o{std::max(q.x, 0.0), std::max(q.y, 0.0)};
        return Len(o) + std::min(std::max(q.x, q.y), 0.0) - r;
    };
}

// Needs at least one point, and neighbouring points must differ because each edge's squared length
// is a divisor. Distances stay squared until the final root.
Sdf Polygon(std::vector<P> pts) {
    return [pts](P p) {
        double d = Dot(p - pts[0], p - pts[0]);
        double s = 1;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i, ++i) {
            P e = pts[j] - pts[i], w = p - pts[i];
            double t = std::clamp(Dot(w, e) / Dot(e, e), 0.0, 1.0);
            P b = w - e * t;
            d = std::min(d, Dot(b, b));
            // Flips the sign whenever a horizontal ray from p crosses this edge. Concave outlines
            // therefore work, and the points may run in either direction.
            bool c1 = p.y >= pts[i].y, c2 = p.y<pts[j].y, c3 = e.x * w.y> e.y * w.x;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d);
    };
}

Sdf Capsule(P a, P b, double r) {
    return [=](P p) {
        P pa = p - a, ba = b - a;
        // The lower bound on the divisor lets a equal b, which gives a plain disc.
        double h = std::clamp(Dot(pa, ba) / std::max(Dot(ba, ba), 1e-12), 0.0, 1.0);
        return Len(pa - ba * h) - r;
    };
}

Sdf Arc(P c, double r, double w, double a0, double a1) {
    double lo = std::min(a0, a1), hi = std::max(a0, a1);
    P e0{c.x + r * std::cos(lo * kPi / 180), c.y + r * std::sin(lo * kPi / 180)};
    P e1{c.x + r * std::cos(hi * kPi / 180), c.y + r * std::sin(hi * kPi / 180)};
    return [=](P p) {
        P d = p - c;
        double ang = std::atan2(d.y, d.x) * 180 / kPi;
        // bring the angle into [lo, lo + 360)
        while (ang < lo) ang += 360;
        while (ang >= lo + 360) ang -= 360;
        // Within the sweep the distance is to the circle line. Outside it, the nearer end point
        // counts, which produces the round caps.
        if (ang <= hi) return std::fabs(Len(d) - r) - w / 2;
        return std::min(Len(p - e0), Len(p - e1)) - w / 2;
    };
}

Sdf Star(P c, double rOuter, double rInner, int points, double degrees) {
    std::vector<P> pts;
    for (int i = 0; i < points * 2; ++i) {
        // Tips and notches alternate: 5 points give 10 corners 36 degrees apart, starting with a
        // tip at `degrees`.
        double a = (degrees + i * 180.0 / points) * kPi / 180;
        double r = i % 2 == 0 ? rOuter : rInner;
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return Polygon(pts);
}

Sdf Union(Sdf a, Sdf b) {
    return [=](P p) { return std::min(a(p), b(p)); };
}
Sdf Subtract(Sdf a, Sdf b) {
    // Negating b swaps its inside and outside, so only the part of a outside b stays negative.
    return [=](P p) { return std::max(a(p), -b(p)); };
}
Sdf Intersect(Sdf a, Sdf b) {
    return [=](P p) { return std::max(a(p), b(p)); };
}
Sdf Grow(Sdf a, double by) {
    return [=](P p) { return a(p) - by; };
}
Sdf Move(Sdf a, P by) {
    // Shifting the sample point back moves the shape forward.
    return [=](P p) { return a(p - by); };
}

Canvas::Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, Col{0, 0, 0, 0}) {}

// Does no bounds check: x and y must lie on the canvas, as Fill's loops ensure. The stored colour
// is already multiplied by its alpha.
void Canvas::Blend(int x, int y, Col c, double coverage) {
    double a = Clamp01(c.a * coverage);
    if (a <= 0) return;
    Col& d = px_[static_cast<size_t>(y) * w_ + x];
    d.r = c.r * a + d.r * (1 - a);
    d.g = c.g * a + d.g * (1 - a);
    d.b = c.b * a + d.b * (1 - a);
    d.a = a + d.a * (1 - a);
}

void Canvas::Fill(const Sdf& shape, Col c, double soft) {
    Fill(
        shape, [c](P) { return c; }, soft);
}

void Canvas::Fill(const Sdf& shape, const Paint& paint, double soft) {
    // Without softness the edge is one pixel wide, centred on the outline. With soft = 2.5 it
    // fades from full at -3 to nothing at 3, passing one half on the outline.
    double edge = 0.5 + soft;
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            P p{x + 0.5, y + 0.5};
            double d = shape(p);
            if (d >= edge) continue;
            double cov = soft > 0 ? Clamp01((edge - d) / (2 * edge)) : Clamp01(0.5 - d);
            if (soft > 0) cov = cov * cov * (3 - 2 * cov);
            Blend(x, y, paint(p), cov);
        }
}

void Canvas::FillRimmed(const Sdf& shape, Col c, Col rimColour, double rim) {
    // The larger shape goes first, so the body covers all but the outer `rim` pixels.
    Fill(Grow(shape, rim), rimColour);
    Fill(shape, c);
}

bool Canvas::WritePng(const std::string& path) const {
    // Straight colours; fully transparent pixels take the colour of their painted neighbours
    // (a few rings deep) so that filtering at the edges does not blend toward a wrong colour.
    std::vector<Col> straight(px_.size());
    std::vector<bool> known(px_.size());
    for (size_t i = 0; i < px_.size(); ++i) {
        const Col& c = px_[i];
        // Dividing by a vanishing alpha would blow the colour up, so such pixels count as
        // unpainted.
        if (c.a > 1e-6) {
            straight[i] = {c.r / c.a, c.g / c.a, c.b / c.a, Clamp01(c.a)};
            known[i] = true;
        } else {
            straight[i] = {1, 1, 1, 0};
        }
    }
    for (int ring = 0; ring < 4; ++ring) {
        // Marks go into a copy, so a pass grows the colour by just one pixel whatever the scan
        // direction.
        std::vector<bool> next = known;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                size_t i = static_cast<size_t>(y) * w_ + x;
                if (known[i]) continue;
                double r = 0, g = 0, b = 0;
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w_ || ny >= h_) continue;
                        size_t j = static_cast<size_t>(ny) * w_ + nx;
                        if (!known[j]) continue;
                        r += straight[j].r;
                        g += straight[j].g;
                        b += straight[j].b;
                        ++n;
                    }
                if (n == 0) continue;
                // Only the colour spreads; alpha stays 0 and the picture looks the same.
                straight[i] = {r / n, g / n, b / n, 0};
                next[i] = true;
            }
        known = std::move(next);
    }
    std::vector<uint8_t> out(static_cast<size_t>(w_) * h_ * 4);
    auto q = [](double v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255)); };
    for (size_t i = 0; i < px_.size(); ++i) {
        out[4 * i] = q(straight[i].r);
        out[4 * i + 1] = q(straight[i].g);
        out[4 * i + 2] = q(straight[i].b);
        out[4 * i + 3] = q(straight[i].a);
    }
    return stbi_write_png(path.c_str(), w_, h_, 4, out.data(), w_ * 4) != 0;
}

Paint Vertical(Col top, Col bottom, double y0, double y1) {
    // The lower bound avoids a division by zero when y0 equals y1; beyond either end the end
    // colour holds.
    return [=](P p) { return Mix(top, bottom, Clamp01((p.y - y0) / std::max(y1 - y0, 1e-9))); };
}

Paint Radial(P c, double r, Col inner, Col outer) {
    return [=](P p) { return Mix(inner, outer, Clamp01(Len(p - c) / r)); };
}

}  // namespace art
