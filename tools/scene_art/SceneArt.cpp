// Writes the game scene's own art: the interface pictures (panels, buttons, icons, crew emblems,
// world and driver pictures, cross-promotion tiles) under resources/Textures/UI with the nine-slice
// borders of the stretchable ones, the textures and small meshes of the scene's own objects
// (editor floor and markers, crate) under resources/Textures/Scene and resources/Scene, and the
// menu and arena music loops under resources/Audio.
//
//   scene_art <resources folder>
//
// Everything is drawn from code with fixed numbers, so a second run writes the same pictures.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "Meshes.h"
#include "Music.h"
#include "Raster.h"

namespace fs = std::filesystem;
using namespace art;

namespace {

constexpr double kPi = 3.14159265358979323846;

const Col kWhite{1, 1, 1, 1};
const Col kShadow{0, 0, 0, 0.28};
const Col kRim = Rgb(24, 28, 48, 0.9);

// Writes results below `root` and remembers whether anything failed. A failure is reported and
// clears `ok`, but the run goes on, so one run lists the problems it meets. `written` counts
// attempts, including failed ones; main prints it only when `ok` is still true.
struct Output {
    fs::path root;
    int written = 0;
    bool ok = true;

    void Png(const std::string& rel, const Canvas& c) {
        // The extension is appended as text, so names containing @ or ~ keep their full form.
        fs::path p = root / (rel + ".png");
        // The PNG writer does not create folders, so the path has to exist before it opens the
        // file.
        fs::create_directories(p.parent_path());
        if (!c.WritePng(p.string())) {
            std::cerr << "scene_art: cannot write " << p << "\n";
            ok = false;
        }
        ++written;
    }
    // Nine-slice border in pixels: left, bottom, right, top.
    void Border(const std::string& rel, int l, int b, int r, int t) {
        // Creates no folder of its own: call it after Png with the same `rel`, as Shapes does. The
        // border file then sits next to its picture under the same base name.
        fs::path p = root / (rel + ".sprite.json");
        std::ofstream f(p, std::ios::binary);
        f << "{\"border\": [" << l << ", " << b << ", " << r << ", " << t << "]}\n";
        if (!f) {
            std::cerr << "scene_art: cannot write " << p << "\n";
            ok = false;
        }
        ++written;
    }
    void Text(const std::string& rel, const std::string& body) {
        fs::path p = root / rel;
        fs::create_directories(p.parent_path());
        // Binary mode matters because the WAV music also passes through here: newline translation
        // would corrupt the samples. The string's length decides how much is written, so zero
        // bytes inside it are kept.
        std::ofstream f(p, std::ios::binary);
        f << body;
        if (!f) {
            std::cerr << "scene_art: cannot write " << p << "\n";
            ok = false;
        }
        ++written;
    }
};

// A white glyph with a soft shadow under it, so that it reads on light and dark buttons alike.
void Glyph(Canvas& c, const Sdf& s) {
    // y points down, so the shadow falls 3 pixels below the glyph. It is drawn first, and the
    // white shape then covers its middle.
    c.Fill(Move(s, {0, 3}), kShadow, 2.5);
    c.Fill(s, kWhite);
}

// A coloured icon: rim, body, and a lighter top half for a little volume.
void Badge(Canvas& c, const Sdf& s, Col body, Col light) {
    // The shadow is grown by the same 5 pixels as the rim, otherwise the rim would hide most of
    // it.
    c.Fill(Move(Grow(s, 5), {0, 3}), kShadow, 2.5);
    c.Fill(Grow(s, 5), kRim);
    // The gradient spans canvas rows 10 to 118, not the shape's own height. A small shape shows
    // only part of it: the disc in Medal starts at row 48, about 35 percent of the way down.
    c.Fill(s, Vertical(light, body, 10, 118));
}

// Takes corners instead of centre and half sizes, with x0 <= x1 and y0 <= y1. Rect(26, 58, 102,
// 108) becomes centre (64, 83) and half sizes (38, 25). Whole-number edges come out crisp, since
// the nearest pixel centres lie half a pixel away and get coverage 1 or 0.
Sdf Rect(double x0, double y0, double x1, double y1, double r = 0) {
    return RoundBox({(x0 + x1) / 2, (y0 + y1) / 2}, {(x1 - x0) / 2, (y1 - y0) / 2}, r);
}

// dirDeg follows the picture: 0 points right, 90 down, 180 left. `tip` is the exact point and the
// base lies `len` behind it. For Back, tip (18, 64) at 180 with length 42 puts the base at x = 60,
// reaching from y = 28 to 100.
Sdf ArrowHead(P tip, double dirDeg, double len, double halfWidth) {
    double a = dirDeg * kPi / 180;
    P d{std::cos(a), std::sin(a)}, n{-d.y, d.x};
    P base = tip - d * len;
    return Polygon({tip, base + n * halfWidth, base - n * halfWidth});
}

// ---- interface shapes

void Shapes(Output& out) {
    {
        // The 34-pixel border is wider than the 28-pixel corner radius, so the curves stay in the
        // fixed corners and only the plain 28 pixels between them stretch. Change radius and
        // border together; the other nine-slice pictures here follow the same rule.
        Canvas c(96, 96);
        c.Fill(RoundBox({48, 48}, {48, 48}, 28), kWhite);
        out.Png("Textures/UI/Panel", c);
        out.Border("Textures/UI/Panel", 34, 34, 34, 34);
    }
    {
        Canvas c(48, 48);
        c.Fill(RoundBox({24, 24}, {24, 24}, 12), kWhite);
        out.Png("Textures/UI/PanelSmall", c);
        out.Border("Textures/UI/PanelSmall", 16, 16, 16, 16);
    }
    {
        // A button face over a darker lip: it looks raised.
        Canvas c(96, 112);
        // The lip covers rows 8 to 112 and the face rows 0 to 104, so 8 grey pixels remain visible
        // at the bottom.
        c.Fill(RoundBox({48, 60}, {48, 52}, 28), Rgb(150, 150, 150));
        c.Fill(RoundBox({48, 52}, {48, 52}, 28), Vertical(kWhite, Rgb(232, 232, 232), 0, 104));
        c.Fill(RoundBox({48, 26}, {40, 16}, 14), WithAlpha(kWhite, 0.35));
        out.Png("Textures/UI/Button", c);
        // The bottom border is 10 pixels larger than the others to hold the lip as well as the
        // rounded corners.
        out.Border("Textures/UI/Button", 34, 44, 34, 34);
    }
    {
        Canvas c(64, 64);
        // A radius equal to the half size makes a disc. Borders of 31 leave a 2-pixel strip in the
        // middle to stretch, which turns the disc into a pill.
        c.Fill(RoundBox({32, 32}, {32, 32}, 32), kWhite);
        out.Png("Textures/UI/Pill", c);
        out.Border("Textures/UI/Pill", 31, 31, 31, 31);
    }
    {
        Canvas c(128, 128);
        // Radius 63 instead of 64 leaves a pixel of room, so the smoothed edge is not cut off by
        // the canvas.
        c.Fill(Circle({64, 64}, 63), kWhite);
        out.Png("Textures/UI/Circle", c);
    }
    {
        Canvas c(128, 128);
        c.Fill(Subtract(Circle({64, 64}, 63), Circle({64, 64}, 53)), kWhite);
        out.Png("Textures/UI/Ring", c);
    }
    {
        // Border only: selection frames and outlines.
        Canvas c(96, 96);
        // The inner box is 8 pixels smaller on each side, and its tighter corner radius of 21
        // keeps the frame about equally thick round the bends.
        c.Fill(Subtract(RoundBox({48, 48}, {48, 48}, 28), RoundBox({48, 48}, {40, 40}, 21)), kWhite);
        out.Png("Textures/UI/Frame", c);
        out.Border("Textures/UI/Frame", 34, 34, 34, 34);
    }
    {
        Canvas c(128, 128);
        // With softness 26 the fade reaches 26.5 pixels beyond the box, to 60.5 from the centre.
        // That fits in the 64 available, so the shadow ends before the canvas does.
        c.Fill(RoundBox({64, 64}, {34, 34}, 20), Col{0, 0, 0, 0.55}, 26);
        out.Png("Textures/UI/Shadow", c);
        out.Border("Textures/UI/Shadow", 60, 60, 60, 60);
    }
    {
        Canvas c(128, 128);
        // Two fades multiply here: the soft edge of the circle and the paint's falling alpha,
        // which reaches 0 at radius 64, where the canvas ends.
        c.Fill(Circle({64, 64}, 40), Radial({64, 64}, 64, kWhite, WithAlpha(kWhite, 0)), 24);
        out.Png("Textures/UI/Glow", c);
    }
    {
        // Faint block outlines, tiled over backgrounds.
        Canvas c(128, 128);
        // The blocks sit in 64-pixel cells and stay 4 pixels clear of the cell edge, so gaps are 8
        // pixels wide both inside the picture and across the joint of two repeats.
        Col line = WithAlpha(kWhite, 0.05);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                double x = 32 + 64 * i + (j % 2) * 0, y = 32 + 64 * j;
                c.Fill(Subtract(RoundBox({x, y}, {28, 28}, 8), RoundBox({x, y}, {25, 25}, 6)), line);
            }
        // Two diagonal blocks get an even fainter filling, which keeps the pattern from looking
        // uniform.
        c.Fill(RoundBox({96, 32}, {20, 20}, 6), WithAlpha(kWhite, 0.025));
        c.Fill(RoundBox({32, 96}, {20, 20}, 6), WithAlpha(kWhite, 0.025));
        out.Png("Textures/UI/Pattern", c);
    }
    {
        Canvas c(32, 32);
        // The darker grey covers the whole tile and the two lighter squares go over opposite
        // quarters. The colours alternate across the joints when the tile repeats.
        c.Fill(Rect(0, 0, 32, 32), Rgb(205, 208, 216));
        c.Fill(Rect(0, 0, 16, 16), Rgb(235, 237, 242));
        c.Fill(Rect(16, 16, 32, 32), Rgb(235, 237, 242));
        out.Png("Textures/UI/Checker", c);
    }
    {
        // Health bar frame: light rim around a dark well.
        Canvas c(64, 32);
        c.Fill(RoundBox({32, 16}, {32, 16}, 10), kWhite);
        // The dark well is 4 pixels smaller on each side, and that difference is the visible rim.
        c.Fill(RoundBox({32, 16}, {28, 12}, 7), Rgb(30, 32, 44));
        out.Png("Textures/UI/BarFrame", c);
        out.Border("Textures/UI/BarFrame", 14, 14, 14, 14);
    }
    {
        // Tab: rounded top corners only.
        Canvas c(96, 96);
        // The plain rectangle from row 60 down fills in the two lower rounded corners. With no
        // curve left there, the bottom border can be as small as 8.
        c.Fill(Union(RoundBox({48, 48}, {48, 48}, 26), Rect(0, 60, 96, 96)), kWhite);
        out.Png("Textures/UI/Tab", c);
        out.Border("Textures/UI/Tab", 32, 8, 32, 32);
    }
    {
        // Busy wheel: dots fading round a circle.
        Canvas c(128, 128);
        for (int i = 0; i < 10; ++i) {
            // Subtracting 90 starts the wheel at the top, and the dots continue clockwise in steps
            // of 36 degrees. Alpha rises from 0.15 to 0.915 and the radius from 6 to 10.5, so the
            // last dot looks like the head of the motion.
            double a = (i * 36 - 90) * kPi / 180;
            c.Fill(Circle({64 + 44 * std::cos(a), 64 + 44 * std::sin(a)}, 6 + i * 0.5),
                   WithAlpha(kWhite, 0.15 + 0.085 * i));
        }
        out.Png("Textures/UI/Spinner", c);
    }
    {
        // Value boxes of the crew boards: gold for the conquest board, violet for the career board.
        const struct {
            const char* name;
            Col top, bottom;
        } boxes[] = {{"BoardWeeklyBox", Rgb(255, 190, 60), Rgb(220, 130, 20)},
                     {"BoardCareerBox", Rgb(150, 130, 255), Rgb(90, 70, 220)}};
        for (const auto& b : boxes) {
            // Both boxes share the Pill geometry and its 31-pixel borders, and differ only in the
            // two gradient colours and the file name.
            Canvas c(64, 64);
            c.Fill(RoundBox({32, 32}, {32, 32}, 32), Vertical(b.top, b.bottom, 0, 64));
            out.Png(std::string("Textures/UI/") + b.name, c);
            out.Border(std::string("Textures/UI/") + b.name, 31, 31, 31, 31);
        }
    }
    {
        // A thin line for the face editor's grid.
        Canvas c(8, 8);
        c.Fill(Rect(0, 0, 8, 8), kWhite);
        out.Png("Textures/UI/Pixel", c);
    }
    {
        Canvas c(128, 64);
        // White fading from 55 percent at the top to nothing at the bottom, over the full width
        // without rounded corners.
        c.Fill(Rect(0, 0, 128, 64), Vertical(WithAlpha(kWhite, 0.55), WithAlpha(kWhite, 0), 0, 64));
        out.Png("Textures/UI/Gloss", c);
    }
}

// ---- white glyphs (tinted by the interface)

using Draw = void (*)(Canvas&);

void Back(Canvas& c) {
    // The shaft starts at x = 44 while the head's base lies at x = 60, so the two overlap and the
    // union shows no seam.
    Glyph(c, Union(Capsule({44, 64}, {104, 64}, 11), ArrowHead({18, 64}, 180, 42, 36)));
}
void ChevronLeft(Canvas& c) {
    // Both strokes share the end point (40, 64), and their round caps merge into a rounded tip.
    // ChevronRight is the mirror image about x = 64: 80 becomes 48 and 40 becomes 88.
    Glyph(c, Union(Capsule({80, 24}, {40, 64}, 13), Capsule({40, 64}, {80, 104}, 13)));
}
void ChevronRight(Canvas& c) {
    Glyph(c, Union(Capsule({48, 24}, {88, 64}, 13), Capsule({88, 64}, {48, 104}, 13)));
}
void PlayIcon(Canvas& c) {
    // Growing a polygon by 6 rounds its corners as well as enlarging it, because the distance
    // around a corner is circular. Many glyphs below use this to soften their points.
    Glyph(c, Grow(Polygon({{42, 28}, {102, 64}, {42, 100}}), 6));
}
void Gear(Canvas& c) {
    // The eight teeth sit on a circle of radius 40, each turned by its own angle so that its
    // 12-pixel half size points outward. They reach radius 52, 16 beyond the body.
    Sdf s = Circle({64, 64}, 36);
    for (int i = 0; i < 8; ++i)
        s = Union(s, RoundBox({64 + 40 * std::cos(i * kPi / 4), 64 + 40 * std::sin(i * kPi / 4)}, {12, 10}, 3, i * 45));
    Glyph(c, Subtract(s, Circle({64, 64}, 16)));
}
// Builds the car in 128 x 128 coordinates around (64, 64), then scales by k and centres it on (cx,
// cy). T handles positions only, so sizes and radii need their own factor k. For CarsIcon, k =
// 0.62 at (64, 66) puts the left wheel at about (45.4, 82.1) with radius 9.3.
Sdf CarShape(double cx, double cy, double k) {
    auto T = [&](double x, double y) { return P{cx + (x - 64) * k, cy + (y - 64) * k}; };
    Sdf body = RoundBox(T(64, 70), {54 * k, 18 * k}, 9 * k);
    Sdf cab = RoundBox(T(58, 44), {28 * k, 16 * k}, 7 * k);
    Sdf win = RoundBox(T(58, 46), {20 * k, 9 * k}, 4 * k);
    Sdf car = Subtract(Union(body, cab), win);
    Sdf wheels = Union(Circle(T(34, 90), 15 * k), Circle(T(94, 90), 15 * k));
    // Cuts wheel arches 5 * k wider than the wheels. The wheels are added back only afterwards,
    // which leaves a clear gap between tyre and body.
    car = Subtract(car, Grow(wheels, 5 * k));
    Sdf hubs = Subtract(wheels, Union(Circle(T(34, 90), 5 * k), Circle(T(94, 90), 5 * k)));
    return Union(car, hubs);
}
void Car(Canvas& c) {
    Glyph(c, CarShape(64, 64, 1));
}
void Wrench(Canvas& c) {
    // The head is a ring with a box turned by 45 degrees cut through its upper left side, which
    // opens the jaw. The handle runs from the opposite side along the same diagonal.
    Sdf head = Subtract(Circle({40, 40}, 26), Union(Circle({40, 40}, 11), RoundBox({24, 24}, {12, 9}, 2, 45)));
    Glyph(c, Union(head, Capsule({54, 54}, {102, 102}, 12)));
}
void Hammer(Canvas& c) {
    Glyph(c, Union(RoundBox({58, 40}, {36, 15}, 5, -35), Capsule({62, 52}, {98, 104}, 9)));
}
void Share(Canvas& c) {
    // Three discs joined by two lines that both start at the left disc's centre. The discs hide
    // the line ends.
    Sdf s = Union(Union(Circle({36, 64}, 15), Circle({92, 32}, 15)), Circle({92, 96}, 15));
    s = Union(s, Union(Capsule({36, 64}, {92, 32}, 6), Capsule({36, 64}, {92, 96}, 6)));
    Glyph(c, s);
}
void Bag(Canvas& c) {
    Sdf bag = Polygon({{24, 48}, {104, 48}, {96, 110}, {32, 110}});
    // Since y points down, the sweep from 180 to 360 degrees is the upper half of the circle and
    // forms the handle.
    Glyph(c, Union(Grow(bag, 4), Arc({64, 48}, 22, 9, 180, 360)));
}
void Person(Canvas& c) {
    // The shoulders are an ellipse cut flat at row 110. Its top at row 68 leaves 6 pixels of air
    // below the head, which ends at row 62.
    Sdf s = Union(Circle({64, 40}, 22), Intersect(Ellipse({64, 112}, 42, 44), Rect(0, 0, 128, 110)));
    Glyph(c, s);
}
void Face(Canvas& c) {
    Sdf s = RoundBox({64, 64}, {44, 44}, 12);
    // Eyes and mouth are holes, so whatever lies behind the glyph shows through them.
    s = Subtract(s, Union(RoundBox({48, 54}, {7, 9}, 3), RoundBox({80, 54}, {7, 9}, 3)));
    s = Subtract(s, RoundBox({64, 86}, {20, 5}, 4));
    Glyph(c, s);
}
// Outline in 128 x 128 coordinates, scaled by k about (64, 64) and moved to c. The growth of 5 * k
// rounds the corners and extends the shield from rows 12 to 112 to rows 7 to 117 at k = 1. Shared
// by the Shield glyph and the crew emblems.
Sdf ShieldShape(P c, double k) {
    auto T = [&](double x, double y) { return P{c.x + (x - 64) * k, c.y + (y - 64) * k}; };
    return Grow(Polygon({T(24, 22), T(64, 12), T(104, 22), T(100, 70), T(64, 112), T(28, 70)}), 5 * k);
}
void Shield(Canvas& c) {
    Sdf s = Subtract(ShieldShape({64, 64}, 1), Star({64, 60}, 22, 9, 5));
    Glyph(c, s);
}
void Friends(Canvas& c) {
    // Head and shoulders of the left figure sit 4 pixels lower than those of the right one,
    // including the flat cut at row 106 instead of 102.
    Sdf a = Union(Circle({44, 44}, 17), Intersect(Ellipse({44, 104}, 32, 36), Rect(0, 0, 128, 106)));
    Sdf b = Union(Circle({88, 40}, 17), Intersect(Ellipse({88, 100}, 32, 36), Rect(0, 0, 128, 102)));
    Glyph(c, Union(b, Grow(a, 0)));
}
void Gift(Canvas& c) {
    Sdf box = Union(Rect(26, 58, 102, 108, 5), Rect(20, 42, 108, 60, 5));
    // The slot is taller than box and lid, so it splits both completely and leaves a 12-pixel gap
    // as the vertical ribbon.
    box = Subtract(box, Rect(58, 40, 70, 110));
    Sdf bow = Union(Ellipse({50, 32}, 15, 10), Ellipse({78, 32}, 15, 10));
    Glyph(c, Union(box, bow));
}
void Trash(Canvas& c) {
    Sdf bin = Polygon({{32, 40}, {96, 40}, {90, 110}, {38, 110}});
    // The bin is grown before the slots are cut, which keeps the slots at their stated 6 pixels.
    // Their radius of 3 is half that width and makes the ends round. The lid ends one pixel above
    // the grown bin.
    bin = Subtract(Grow(bin, 3),
                   Union(Union(Rect(49, 52, 55, 100, 3), Rect(61, 52, 67, 100, 3)), Rect(73, 52, 79, 100, 3)));
    Glyph(c, Union(Union(bin, Rect(22, 26, 106, 36, 4)), Rect(52, 16, 76, 28, 4)));
}
void Rotate(Canvas& c) {
    // The arc sweeps 270 degrees and leaves a quarter of the circle open.
    Glyph(c, Union(Arc({64, 66}, 36, 14, -60, 210), ArrowHead({100, 30}, 45, 30, 22)));
}
void Eraser(Canvas& c) {
    Sdf e = RoundBox({64, 64}, {42, 22}, 8, -40);
    Sdf half = Intersect(e, Polygon({{0, 128}, {0, 60}, {60, 128}}));
    Glyph(c, Subtract(e, Grow(Polygon({{20, 80}, {70, 128}, {0, 128}}), -1)));
    c.Fill(half, WithAlpha(kWhite, 0.6));
}
void Undo(Canvas& c) {
    // The upper half circle ends at (40, 70), and the head's base at row 66 overlaps that end.
    // Redo uses the same numbers mirrored about x = 64.
    Glyph(c, Union(Arc({70, 70}, 30, 14, 180, 360), ArrowHead({40, 96}, 90, 30, 22)));
}
void Redo(Canvas& c) {
    Glyph(c, Union(Arc({58, 70}, 30, 14, 180, 360), ArrowHead({88, 96}, 90, 30, 22)));
}
void BrushSmall(Canvas& c) {
    // The frame is identical to the one in BrushLarge, so the two icons differ only in the inner
    // square: 24 pixels wide here, 52 there. That square is filled directly and casts no shadow.
    Glyph(c, Subtract(Rect(18, 18, 110, 110, 8), Rect(26, 26, 102, 102, 4)));
    c.Fill(Rect(52, 52, 76, 76, 3), kWhite);
}
void BrushLarge(Canvas& c) {
    Glyph(c, Subtract(Rect(18, 18, 110, 110, 8), Rect(26, 26, 102, 102, 4)));
    c.Fill(Rect(38, 38, 90, 90, 4), kWhite);
}
void Palette(Canvas& c) {
    Sdf s = Subtract(Ellipse({64, 64}, 50, 44), Circle({84, 84}, 11));
    for (P p : {P{40, 52}, P{60, 36}, P{86, 44}, P{42, 80}}) s = Subtract(s, Circle(p, 8));
    Glyph(c, s);
}
void Pause(Canvas& c) {
    Glyph(c, Union(Rect(34, 26, 56, 102, 6), Rect(72, 26, 94, 102, 6)));
}
void Flip(Canvas& c) {
    // The second arc and head are the first pair turned by 180 degrees about (64, 64): 200 becomes
    // 20, 330 becomes 150, the tip (100, 50) becomes (28, 78) and its direction 60 becomes 240.
    // Change both pairs together.
    Sdf s = Union(Arc({64, 64}, 38, 13, 200, 330), ArrowHead({100, 50}, 60, 28, 20));
    s = Union(s, Union(Arc({64, 64}, 38, 13, 20, 150), ArrowHead({28, 78}, 240, 28, 20)));
    Glyph(c, s);
}
void SteerLeft(Canvas& c) {
    // The point (82, 64) lies inside the other three and forms a notch at the back. SteerRight
    // mirrors the points, which reverses their direction, but Polygon does not depend on it.
    Glyph(c, Grow(Polygon({{22, 64}, {98, 22}, {82, 64}, {98, 106}}), 6));
}
void SteerRight(Canvas& c) {
    Glyph(c, Grow(Polygon({{106, 64}, {30, 22}, {46, 64}, {30, 106}}), 6));
}
void PedalGo(Canvas& c) {
    // The head's base lies at row 62 and the stem starts at row 54, so they overlap by 8 pixels.
    // PedalStop is the same arrow flipped about row 64.
    Glyph(c, Union(ArrowHead({64, 14}, -90, 48, 44), Rect(48, 54, 80, 112, 6)));
}
void PedalStop(Canvas& c) {
    Glyph(c, Union(ArrowHead({64, 114}, 90, 48, 44), Rect(48, 16, 80, 74, 6)));
}
void Music(Canvas& c) {
    Sdf s = Union(Ellipse({44, 94}, 18, 14), Ellipse({92, 84}, 18, 14));
    // The stems end flush with the right edges of the note heads: 44 + 18 = 62 and 92 + 18 = 110.
    // The slanted beam then joins both tops.
    s = Union(s, Union(Rect(54, 24, 62, 94), Rect(102, 14, 110, 84)));
    s = Union(s, Polygon({{54, 24}, {110, 14}, {110, 30}, {54, 40}}));
    Glyph(c, s);
}
void Help(Canvas& c) {
    // The end angle may exceed 360: Arc shifts angles into the range starting at 160, so a point
    // at 40 degrees is compared as 400. The sweep is 240 degrees, with the opening at the lower
    // left.
    Sdf s = Union(Arc({64, 46}, 24, 14, 160, 400), Capsule({78, 66}, {64, 78}, 7));
    Glyph(c, Union(Union(s, Capsule({64, 78}, {64, 84}, 7)), Circle({64, 106}, 9)));
}
void Ribbon(Canvas& c) {
    // The two tails mirror each other about x = 64. Their upper ends lie under the disc, which
    // hides where they meet.
    Sdf s = Union(Polygon({{44, 70}, {30, 116}, {48, 108}, {56, 122}, {64, 80}}),
                  Polygon({{84, 70}, {98, 116}, {80, 108}, {72, 122}, {64, 80}}));
    Glyph(c, Union(s, Subtract(Circle({64, 52}, 36), Star({64, 52}, 20, 9, 5))));
}
void Podium(Canvas& c) {
    // The steps are 74, 48 and 32 pixels high, with the tallest in the middle. Neighbours overlap
    // by 2 pixels so that no gap shows between them.
    Glyph(c, Union(Union(Rect(46, 36, 82, 110, 4), Rect(14, 62, 48, 110, 4)), Rect(80, 78, 114, 110, 4)));
}
void Mail(Canvas& c) {
    Sdf env = Rect(16, 32, 112, 98, 8);
    Sdf flap = Grow(Polygon({{22, 38}, {106, 38}, {64, 72}}), 2);
    // The inner Subtract leaves just a 5-pixel band around the flap. Cutting that band out of the
    // envelope draws the fold as a gap while the flap itself stays white.
    Glyph(c, Subtract(env, Subtract(Grow(flap, 5), flap)));
}
void Chat(Canvas& c) {
    Glyph(c, Union(RoundBox({64, 56}, {48, 34}, 16), Polygon({{36, 80}, {56, 84}, {28, 110}})));
}
void Megaphone(Canvas& c) {
    Sdf s = Polygon({{30, 50}, {96, 20}, {96, 108}, {30, 78}});
    s = Union(Grow(s, 4), Rect(14, 48, 34, 80, 6));
    Glyph(c, Union(s, Capsule({42, 82}, {52, 108}, 8)));
}
void Heart(Canvas& c) {
    Sdf s = Union(Circle({44, 50}, 24), Circle({84, 50}, 24));
    // The triangle's upper corners lie almost exactly on the outer sides of the two circles at row
    // 62, so the outline runs on smoothly. Moving or resizing the circles means refitting these
    // points.
    Glyph(c, Union(s, Polygon({{23, 62}, {105, 62}, {64, 108}})));
}
void Search(Canvas& c) {
    Glyph(c, Union(Subtract(Circle({54, 54}, 34), Circle({54, 54}, 22)), Capsule({80, 80}, {106, 106}, 11)));
}
void Plus(Canvas& c) {
    Glyph(c, Union(Capsule({64, 24}, {64, 104}, 13), Capsule({24, 64}, {104, 64}, 13)));
}
void Video(Canvas& c) {
    Glyph(c, Subtract(Rect(14, 26, 114, 102, 14), Grow(Polygon({{54, 44}, {86, 64}, {54, 84}}), 3)));
}
void CameraIcon(Canvas& c) {
    Sdf s = Union(Rect(14, 38, 114, 106, 12), Rect(40, 24, 80, 44, 6));
    // The lens disc is added after the hole is cut. In the other order the hole of radius 24 would
    // remove it; this way a 10-pixel ring stays open around it.
    Glyph(c, Union(Subtract(s, Circle({64, 72}, 24)), Circle({64, 72}, 14)));
}
void Grid(Canvas& c) {
    Sdf s = Rect(0, 0, 0, 0);
    // Cells are 26 pixels wide at a spacing of 32, which leaves gaps of 6: 18 to 44, 50 to 76 and
    // 82 to 108.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s = Union(s, Rect(18 + i * 32, 18 + j * 32, 44 + i * 32, 44 + j * 32, 5));
    Glyph(c, s);
}
void Weight(Canvas& c) {
    Sdf body = Grow(Polygon({{36, 52}, {92, 52}, {108, 108}, {20, 108}}), 4);
    Glyph(c, Union(body, Subtract(Circle({64, 40}, 22), Circle({64, 40}, 11))));
}
void Pages(Canvas& c) {
    // The rear page is drawn first and faintly. The chevron cut from the front page lies over it,
    // so the rear page's lighter white shows through the cut.
    c.Fill(Rect(34, 18, 106, 90, 10), WithAlpha(kWhite, 0.55));
    Glyph(c,
          Subtract(Rect(20, 36, 92, 108, 10), Union(Capsule({46, 56}, {66, 72}, 6), Capsule({66, 72}, {46, 88}, 6))));
}
void Drop(Canvas& c) {
    // The triangle's base corners lie close to the circle's edge at row 66, so the straight sides
    // flow into the round bottom.
    Glyph(c, Union(Circle({64, 80}, 32), Polygon({{36, 66}, {64, 12}, {92, 66}})));
}
void Close(Canvas& c) {
    Glyph(c, Union(Capsule({32, 32}, {96, 96}, 13), Capsule({96, 32}, {32, 96}, 13)));
}
void CheckGlyph(Canvas& c) {
    // Stored under the name Tick, because the coloured CheckIcon already uses Check in the same
    // folder and one file would overwrite the other.
    Glyph(c, Union(Capsule({26, 66}, {52, 92}, 13), Capsule({52, 92}, {102, 36}, 13)));
}
void Timer(Canvas& c) {
    // An 11-pixel ring for the case, then the button on top and two hands that start at the shared
    // centre (64, 72).
    Sdf s = Subtract(Circle({64, 72}, 44), Circle({64, 72}, 33));
    s = Union(s, Union(Rect(54, 12, 74, 26, 4), Capsule({64, 72}, {64, 48}, 6)));
    Glyph(c, Union(s, Capsule({64, 72}, {80, 82}, 6)));
}
void Burst(Canvas& c) {
    Glyph(c, Star({64, 64}, 56, 28, 9));
}
void FlagIcon(Canvas& c) {
    Glyph(c, Union(Rect(24, 14, 36, 116, 5), Grow(Polygon({{36, 20}, {106, 36}, {36, 68}}), 3)));
}
void Restart(Canvas& c) {
    Glyph(c, Union(Arc({64, 64}, 38, 14, -40, 250), ArrowHead({106, 44}, 70, 30, 22)));
}
void Lightning(Canvas& c) {
    Glyph(c, Grow(Polygon({{72, 8}, {30, 72}, {60, 72}, {50, 120}, {98, 52}, {68, 52}}), 3));
}
void Tyre(Canvas& c) {
    Sdf s = Subtract(Circle({64, 64}, 50), Circle({64, 64}, 22));
    // Ten notches, 36 degrees apart, centred at radius 48. Each is turned to face outward and
    // spans radius 43 to 53, so it breaks through the tyre's edge at 50.
    for (int i = 0; i < 10; ++i)
        s = Subtract(s,
                     RoundBox({64 + 48 * std::cos(i * kPi / 5), 64 + 48 * std::sin(i * kPi / 5)}, {5, 9}, 2, i * 36));
    Glyph(c, s);
}
void Fist(Canvas& c) {
    Sdf s = Rect(30, 40, 98, 96, 16);
    s = Union(s, Rect(30, 88, 80, 116, 8));
    s = Subtract(s, Union(Union(Rect(47, 40, 50, 66), Rect(64, 40, 67, 66)), Rect(81, 40, 84, 66)));
    s = Union(s, Rect(18, 56, 44, 84, 10));
    Glyph(c, s);
}
void Skull(Canvas& c) {
    Sdf s = Union(Circle({64, 54}, 40), Rect(40, 70, 88, 110, 10));
    // Eyes, nose and tooth gaps are cut out here. SkullIcon repeats the same outline and positions
    // but paints these features instead, so keep the two in step.
    s = Subtract(s, Union(Circle({48, 58}, 12), Circle({80, 58}, 12)));
    s = Subtract(s, Polygon({{64, 72}, {56, 86}, {72, 86}}));
    s = Subtract(s, Union(Rect(53, 98, 57, 112), Rect(71, 98, 75, 112)));
    Glyph(c, s);
}
void Cube(Canvas& c) {
    // The three faces are separate polygons that do not touch. The 8-pixel gap between left and
    // right, and the slimmer gaps below the top, stand in for the cube's edges.
    Sdf top = Polygon({{64, 14}, {110, 38}, {64, 62}, {18, 38}});
    Sdf left = Polygon({{18, 44}, {60, 66}, {60, 116}, {18, 92}});
    Sdf right = Polygon({{68, 66}, {110, 44}, {110, 92}, {68, 116}});
    Glyph(c, Union(Union(top, left), right));
}
void Window(Canvas& c) {
    // The panes are 34 pixels wide each, with 8 pixels left between them as the middle bar.
    Glyph(c, Subtract(Rect(16, 20, 112, 108, 10), Union(Rect(26, 30, 60, 98, 3), Rect(68, 30, 102, 98, 3))));
}
void Seat(Canvas& c) {
    Glyph(c, Union(Union(Rect(34, 14, 66, 90, 12), Rect(34, 70, 104, 96, 10)), Rect(80, 96, 92, 116, 4)));
}
void Exit(Canvas& c) {
    Sdf door = Subtract(Rect(16, 14, 72, 114, 6), Rect(26, 24, 62, 104, 2));
    // The shaft starts inside the hollow door and crosses its right side, and the union merges the
    // two. It ends at x = 96, past the head's base at 88.
    Glyph(c, Union(door, Union(Capsule({58, 64}, {96, 64}, 9), ArrowHead({118, 64}, 0, 30, 24))));
}
// Shares its name with the integer function further down. The parameter type tells them apart, and
// in the glyph table the Draw pointer type selects this one.
void Hash(Canvas& c) {
    Sdf s = Union(Capsule({50, 20}, {40, 108}, 8), Capsule({88, 20}, {78, 108}, 8));
    Glyph(c, Union(s, Union(Capsule({22, 48}, {110, 48}, 8), Capsule({18, 82}, {106, 82}, 8))));
}

// ---- coloured icons

void Diamond(Canvas& c) {
    // The facets are flat colours laid over one another inside one outline. Only the whole gem
    // gets the shadow and rim; the later polygons stay within it and leave the rim visible.
    Sdf gem = Polygon({{34, 22}, {94, 22}, {118, 50}, {64, 112}, {10, 50}});
    c.Fill(Move(Grow(gem, 5), {0, 3}), kShadow, 2.5);
    c.Fill(Grow(gem, 5), kRim);
    c.Fill(gem, Rgb(38, 205, 245));
    c.Fill(Polygon({{34, 22}, {94, 22}, {118, 50}, {10, 50}}), Rgb(140, 236, 255));
    // Covers the middle of the lower part only, so the base colour remains as the two side facets.
    c.Fill(Polygon({{40, 50}, {88, 50}, {64, 112}}), Rgb(20, 160, 220));
    c.Fill(Polygon({{46, 22}, {64, 50}, {82, 22}}), Rgb(205, 248, 255));
}
void Gold(Canvas& c) {
    Badge(c, Circle({64, 64}, 50), Rgb(236, 160, 20), Rgb(255, 214, 70));
    // A ring from radius 33 to 38 in a darker gold reads as an engraved groove around the star.
    c.Fill(Subtract(Circle({64, 64}, 38), Circle({64, 64}, 33)), Rgb(200, 120, 10));
    c.Fill(Grow(Star({64, 65}, 22, 10, 5), 1), Rgb(255, 236, 140));
}
void Medal(Canvas& c) {
    Sdf ribbon =
        Union(Polygon({{30, 10}, {56, 10}, {72, 56}, {48, 62}}), Polygon({{98, 10}, {72, 10}, {56, 56}, {80, 62}}));
    // The ribbon goes down before the disc, so the disc's rim and body cover its lower ends.
    c.Fill(Grow(ribbon, 4), kRim);
    c.Fill(ribbon, Rgb(60, 120, 235));
    Badge(c, Circle({64, 82}, 34), Rgb(225, 150, 30), Rgb(255, 212, 80));
    c.Fill(Star({64, 84}, 18, 8, 5), Rgb(255, 240, 170));
}
void Trophy(Canvas& c) {
    Sdf cup = Union(Intersect(Circle({64, 34}, 44), Rect(20, 18, 108, 64)),
                    Polygon({{20, 18}, {108, 18}, {84, 70}, {44, 70}}));
    // The handles are complete rings. Joining them with the cup fills in the parts that lie over
    // it, leaving the outer bows.
    Sdf handles = Union(Subtract(Circle({22, 40}, 16), Circle({22, 40}, 8)),
                        Subtract(Circle({106, 40}, 16), Circle({106, 40}, 8)));
    Sdf s = Union(Union(cup, handles), Union(Rect(56, 66, 72, 92), Rect(34, 92, 94, 112, 6)));
    Badge(c, s, Rgb(220, 140, 20), Rgb(255, 210, 70));
    c.Fill(RoundBox({48, 36}, {6, 14}, 5), WithAlpha(kWhite, 0.45));
}
void StarIcon(Canvas& c) {
    // The centre is 4 pixels below the middle because a five-pointed star reaches less far down
    // than up: here from row 12 to about row 113.
    Badge(c, Star({64, 68}, 56, 24, 5), Rgb(245, 175, 20), Rgb(255, 230, 90));
}
void XPIcon(Canvas& c) {
    Badge(c, Circle({64, 64}, 50), Rgb(90, 60, 210), Rgb(150, 120, 255));
    c.Fill(Star({64, 66}, 32, 14, 5), Rgb(255, 236, 140));
}
void SkullIcon(Canvas& c) {
    Sdf s = Union(Circle({64, 54}, 40), Rect(40, 70, 88, 110, 10));
    Badge(c, s, Rgb(220, 220, 230), kWhite);
    // Painted in dark colours instead of cut out, since holes would show the background through
    // the badge.
    c.Fill(Union(Circle({48, 58}, 12), Circle({80, 58}, 12)), Rgb(40, 30, 60));
    c.Fill(Polygon({{64, 72}, {56, 86}, {72, 86}}), Rgb(40, 30, 60));
    c.Fill(Union(Rect(53, 98, 57, 112), Rect(71, 98, 75, 112)), Rgb(120, 120, 140));
}
void LockIcon(Canvas& c) {
    Sdf shackle = Arc({64, 50}, 26, 14, 180, 360);
    // The legs are as wide as the arc's stroke and sit under its ends: 64 - 26 - 7 = 31 and 64 +
    // 26 - 7 = 83. The lock body is drawn later and covers their lower ends from row 58 down.
    Sdf legs = Union(Rect(31, 48, 45, 64), Rect(83, 48, 97, 64));
    c.Fill(Grow(Union(shackle, legs), 5), kRim);
    c.Fill(Union(shackle, legs), Rgb(190, 196, 210));
    Badge(c, Rect(22, 58, 106, 116, 12), Rgb(230, 160, 20), Rgb(255, 212, 70));
    c.Fill(Union(Circle({64, 80}, 9), Rect(59, 80, 69, 100, 3)), Rgb(120, 70, 10));
}
void CheckIcon(Canvas& c) {
    Badge(c, Circle({64, 64}, 52), Rgb(40, 170, 70), Rgb(100, 220, 110));
    c.Fill(Union(Capsule({36, 66}, {56, 86}, 10), Capsule({56, 86}, {94, 44}, 10)), kWhite);
}
void Nitro(Canvas& c) {
    // One polygon gives the two tongues of the flame and the circle its round base. The smaller,
    // paler flame on top is built the same way.
    Sdf flame = Union(Circle({64, 80}, 34), Polygon({{32, 70}, {58, 6}, {70, 40}, {88, 22}, {96, 70}}));
    Badge(c, flame, Rgb(240, 90, 20), Rgb(255, 190, 40));
    c.Fill(Union(Circle({64, 88}, 18), Polygon({{46, 84}, {64, 44}, {82, 84}})), Rgb(255, 240, 150));
}
void HealIcon(Canvas& c) {
    Badge(c, Circle({64, 64}, 52), Rgb(40, 180, 90), Rgb(110, 225, 140));
    c.Fill(Union(Rect(54, 30, 74, 98, 5), Rect(30, 54, 98, 74, 5)), kWhite);
}
void AttackIcon(Canvas& c) {
    Badge(c, Star({64, 64}, 56, 34, 8, -90), Rgb(215, 40, 40), Rgb(255, 110, 80));
    c.Fill(Grow(Polygon({{70, 26}, {42, 70}, {62, 70}, {54, 104}, {88, 56}, {68, 56}}), 1), Rgb(255, 230, 120));
}
void SpeedIcon(Canvas& c) {
    Badge(c, Circle({64, 64}, 52), Rgb(240, 170, 20), Rgb(255, 220, 80));
    c.Fill(Grow(Polygon({{72, 18}, {40, 70}, {62, 70}, {54, 110}, {90, 54}, {68, 54}}), 2), kWhite);
}
void GripIcon(Canvas& c) {
    Sdf tyre = Circle({64, 64}, 52);
    Badge(c, tyre, Rgb(50, 54, 66), Rgb(90, 96, 112));
    // Twelve dark tread blocks at radius 46, each reaching from 42 to 50. They stay inside the
    // tyre's radius of 52 and leave its outline smooth, unlike the notches in Tyre.
    for (int i = 0; i < 12; ++i)
        c.Fill(RoundBox({64 + 46 * std::cos(i * kPi / 6), 64 + 46 * std::sin(i * kPi / 6)}, {4, 7}, 2, i * 30),
               Rgb(30, 32, 40));
    c.Fill(Circle({64, 64}, 26), Rgb(170, 180, 200));
    c.Fill(Circle({64, 64}, 10), Rgb(90, 96, 112));
}
void DemolitionIcon(Canvas& c) {
    Badge(c, Star({64, 64}, 56, 30, 9), Rgb(240, 110, 20), Rgb(255, 200, 60));
    // Turned 20 degrees from the outer star. That is half of the 40 degrees between its nine tips,
    // so the inner tips point at the outer notches.
    c.Fill(Star({64, 64}, 30, 16, 9, -70), Rgb(255, 244, 170));
}
void DamageIcon(Canvas& c) {
    Badge(c, Circle({64, 64}, 50), Rgb(200, 40, 50), Rgb(255, 100, 90));
    c.Fill(Star({64, 64}, 34, 14, 6), kWhite);
}
void CarsIcon(Canvas& c) {
    Badge(c, Circle({64, 64}, 52), Rgb(40, 110, 220), Rgb(100, 170, 255));
    // Drawn 2 pixels below the centre and scaled to 0.62 to fit inside the disc.
    c.Fill(CarShape(64, 66, 0.62), kWhite);
}
void LevelStar(Canvas& c) {
    Badge(c, Star({64, 66}, 60, 40, 8, -90), Rgb(40, 110, 230), Rgb(100, 180, 255));
}

// ---- boxes of the progress bars (level and prestige)

void LevelBox(Canvas& c) {
    // The white box is 8 pixels larger on each side than the blue one, which makes the edge. The
    // gradient's rows 14 to 114 are the exact extent of the inner box, so both end colours are
    // reached.
    c.Fill(Move(RoundBox({64, 64}, {58, 58}, 22), {0, 4}), kShadow, 3);
    c.Fill(RoundBox({64, 64}, {58, 58}, 22), kWhite);
    c.Fill(RoundBox({64, 64}, {50, 50}, 16), Vertical(Rgb(90, 170, 255), Rgb(30, 90, 210), 14, 114));
}
// Same boxes, shadow and gradient range as LevelBox with other colours, plus a faint symbol over
// the filling.
void PrestigeBox(Canvas& c) {
    c.Fill(Move(RoundBox({64, 64}, {58, 58}, 22), {0, 4}), kShadow, 3);
    c.Fill(RoundBox({64, 64}, {58, 58}, 22), Rgb(255, 214, 80));
    c.Fill(RoundBox({64, 64}, {50, 50}, 16), Vertical(Rgb(170, 90, 255), Rgb(90, 30, 180), 14, 114));
    Sdf s = Union(Circle({64, 52}, 22), Rect(51, 62, 77, 82, 6));
    c.Fill(s, WithAlpha(kWhite, 0.35));
}

// ---- crew emblems: a deterministic set of shields and discs in strong colours

const Col kCrewColours[] = {Rgb(220, 50, 50),   Rgb(245, 150, 30), Rgb(245, 210, 40), Rgb(60, 180, 80),
                            Rgb(40, 150, 220),  Rgb(50, 80, 200),  Rgb(140, 70, 200), Rgb(230, 90, 160),
                            Rgb(245, 245, 245), Rgb(40, 40, 50),   Rgb(120, 80, 40),  Rgb(30, 170, 160)};

// Scrambles the bits so that neighbouring inputs give unrelated results. The unsigned
// multiplications are meant to wrap. It has no state: the same input gives the same value in each
// run, which keeps emblems, stars and road spots in place. An input of 0 stays 0.
uint32_t Hash(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

// Derives the whole emblem from one hash of the index, with different parts of it choosing
// colours, outline, pattern and central symbol. A given number keeps its look between runs.
// Changing the hash, the length or order of the colour list, or the case counts would redraw
// existing emblems.
void CrewEmblem(Canvas& c, int index) {
    uint32_t h = Hash(static_cast<uint32_t>(index) * 2654435761U + 17);
    int n = static_cast<int>(sizeof kCrewColours / sizeof kCrewColours[0]);
    // The second colour steps on from the first by a varying amount. For h = 100, a is entry 100 %
    // 12 = 4 and b is entry (7 + 1 + 1) % 12 = 9.
    Col a = kCrewColours[h % n], b = kCrewColours[(h / 13 + 1 + h % (n - 1)) % n];
    // When both picks land on the same entry, b moves five places on from it, which cannot be the
    // same entry in a list of twelve.
    if ((h / 13 + 1 + h % (n - 1)) % n == h % n) b = kCrewColours[(h % n + 5) % n];
    Col m = kCrewColours[(h / 173) % n];
    bool shield = (h >> 9) & 1;
    Sdf outer = shield ? ShieldShape({64, 64}, 1.0) : Circle({64, 64}, 54);
    c.Fill(Move(Grow(outer, 5), {0, 3}), kShadow, 2.5);
    c.Fill(Grow(outer, 5), kRim);
    c.Fill(outer, a);
    Sdf pattern;
    // The remainder runs from 0 to 7 and `default` takes 7. The patterns may run to the canvas
    // edges and beyond the emblem, because they are trimmed before drawing.
    switch ((h >> 12) % 8) {
        case 0:
            pattern = Rect(0, 44, 128, 84);
            break;  // band
        case 1:
            pattern = Rect(44, 0, 84, 128);
            break;  // pale
        case 2:
            pattern = Union(Rect(54, 0, 74, 128), Rect(0, 50, 128, 70));
            break;  // cross
        case 3:
            pattern = Union(Capsule({0, 0}, {128, 128}, 11), Capsule({128, 0}, {0, 128}, 11));
            break;
        case 4:
            pattern = Polygon({{0, 128}, {64, 40}, {128, 128}});
            break;  // chevron
        case 5:
            pattern = Union(Rect(0, 0, 64, 64), Rect(64, 64, 128, 128));
            break;  // quarters
        case 6:
            pattern = Rect(0, 64, 128, 128);
            break;  // halves
        default:
            pattern = Capsule({0, 128}, {128, 0}, 18);
            break;  // bend
    }
    // Intersecting with the outline keeps the pattern off the rim and the transparent
    // surroundings.
    c.Fill(Intersect(outer, pattern), b);
    Sdf charge;
    switch ((h >> 16) % 5) {
        case 0:
            charge = Star({64, 66}, 26, 11, 5);
            break;
        case 1:
            charge = Circle({64, 64}, 18);
            break;
        case 2:
            charge = Polygon({{64, 36}, {92, 64}, {64, 92}, {36, 64}});
            break;
        case 3:
            charge = Grow(Polygon({{70, 30}, {46, 70}, {62, 70}, {56, 98}, {84, 58}, {66, 58}}), 1);
            break;
        default:
            charge = Union(Circle({52, 58}, 14), Union(Circle({76, 58}, 14), Polygon({{40, 64}, {88, 64}, {64, 92}})));
            break;
    }
    // Keeps the symbol readable: a near-white pick, or one with the field's red and green, becomes
    // dark. Near-white sums to 735 / 255 = 2.88, while the yellow reaches only 1.94. The exact
    // comparison works because both values come from the same list.
    Col cc = (m.r + m.g + m.b > 2.4 || (m.r == a.r && m.g == a.g)) ? Rgb(30, 30, 40) : m;
    // A symbol in the pattern's colour would vanish against it and turns white instead. The dark
    // rim below also separates it from whatever it lies on.
    if (cc.r == b.r && cc.g == b.g && cc.b == b.b) cc = kWhite;
    c.Fill(Grow(charge, 3), kRim);
    c.Fill(charge, cc);
}

void CrewNone(Canvas& c) {
    Sdf s = Circle({64, 64}, 54);
    c.Fill(Grow(s, 5), kRim);
    c.Fill(s, Rgb(120, 128, 150));
    // A pale ring with a diagonal bar through it marks the absence of a crew. The slate disc and
    // the rim match the emblem discs in size, so it fits the same slots.
    c.Fill(Subtract(Circle({64, 64}, 34), Circle({64, 64}, 24)), Rgb(200, 205, 220));
    c.Fill(Capsule({44, 84}, {84, 44}, 6), Rgb(200, 205, 220));
}

// ---- worlds: the five arenas' pictures on the Play screen (256 x 160)

void World(Canvas& c, int w) {
    // Each case paints from back to front: sky, distant shapes, ground, then nearer details. The
    // order within a case matters, because ground strips hide the lower parts of what stands
    // behind them.
    const double W = 256, H = 160;
    // The gradient ends at 70 percent of the height, row 112, and keeps the bottom colour below
    // that, where the ground mostly covers it.
    auto sky = [&](Col top, Col bottom) { c.Fill(Rect(0, 0, W, H), Vertical(top, bottom, 0, H * 0.7)); };
    switch (w) {
        case 0:  // junkyard at dusk
            sky(Rgb(255, 150, 70), Rgb(255, 210, 140));
            c.Fill(Circle({190, 70}, 24), Rgb(255, 236, 170));
            c.Fill(Polygon({{0, 120},
                            {40, 84},
                            {70, 100},
                            {110, 76},
                            {150, 104},
                            {200, 86},
                            {256, 110},
                            {256, 160},
                            {0, 160}}),
                   Rgb(150, 90, 60));
            c.Fill(Rect(0, 122, W, H), Rgb(110, 70, 50));
            // Five scrap blocks, 50 pixels apart and tilted by -20, -3, 14, 31 and 48 degrees, so
            // the heap looks irregular without random numbers.
            for (int i = 0; i < 5; ++i)
                c.Fill(RoundBox({30.0 + i * 50, 118}, {18, 10}, 3, i * 17 - 20), Rgb(80, 60, 60));
            break;
        case 1:  // desert
            sky(Rgb(90, 170, 240), Rgb(200, 230, 255));
            c.Fill(Circle({60, 44}, 20), Rgb(255, 245, 180));
            // The dunes are wide ellipses centred near or on the lower edge, so only their upper
            // curves show. The second overlaps the first and looks nearer.
            c.Fill(Ellipse({70, 150}, 140, 50), Rgb(235, 190, 110));
            c.Fill(Ellipse({210, 160}, 130, 52), Rgb(220, 165, 90));
            c.Fill(Union(Rect(180, 70, 192, 120, 6), Union(Rect(166, 82, 174, 100, 4), Rect(198, 76, 206, 96, 4))),
                   Rgb(60, 140, 70));
            c.Fill(Union(Rect(166, 96, 180, 102, 3), Rect(192, 92, 206, 98, 3)), Rgb(60, 140, 70));
            break;
        case 2:  // snowfield
            sky(Rgb(130, 180, 230), Rgb(220, 236, 250));
            c.Fill(Polygon({{0, 110}, {60, 50}, {100, 90}, {150, 40}, {220, 100}, {256, 80}, {256, 160}, {0, 160}}),
                   Rgb(190, 210, 235));
            c.Fill(Polygon({{150, 40}, {170, 58}, {158, 62}, {140, 50}}), kWhite);
            c.Fill(Rect(0, 118, W, H), Rgb(245, 248, 255));
            // Trees stand at x = 30, 94, 158 and 222. Their crowns end at row 118, where the snow
            // begins, and the trunks reach down into it.
            for (int i = 0; i < 4; ++i) {
                double x = 30 + i * 64;
                c.Fill(Polygon({{x, 80}, {x + 16, 118}, {x - 16, 118}}), Rgb(40, 110, 80));
                c.Fill(Rect(x - 3, 116, x + 3, 126), Rgb(90, 60, 40));
            }
            break;
        case 3:  // volcano
            sky(Rgb(70, 20, 30), Rgb(190, 70, 40));
            c.Fill(Polygon({{40, 160}, {110, 50}, {146, 50}, {220, 160}}), Rgb(60, 40, 40));
            c.Fill(Polygon({{112, 52}, {144, 52}, {136, 80}, {128, 66}, {120, 84}}), Rgb(255, 120, 30));
            // The glow over the crater has softness 10, so it blends into both sky and mountain
            // without an outline.
            c.Fill(Circle({128, 40}, 18), WithAlpha(Rgb(255, 170, 60), 0.6), 10);
            // Drawn after the mountain to cut off its foot at row 128. The two lava streams then
            // lie on this ground.
            c.Fill(Rect(0, 128, W, H), Rgb(40, 28, 30));
            c.Fill(Capsule({20, 142}, {100, 146}, 3), Rgb(255, 110, 30));
            c.Fill(Capsule({150, 150}, {236, 140}, 3), Rgb(255, 110, 30));
            break;
        default:  // moon
            sky(Rgb(14, 10, 40), Rgb(50, 40, 100));
            for (int i = 0; i < 24; ++i) {
                // The low byte of the hash gives x from 0 to 255 and the next bits give y from 0
                // to 99. Stars therefore stay above the moon's horizon, which peaks at row 110.
                // The radius is 1.2, 1.7 or 2.2.
                uint32_t h = Hash(static_cast<uint32_t>(i) + 99);
                c.Fill(
                    Circle({static_cast<double>(h % 256), static_cast<double>((h / 256) % 100)}, 1.2 + (h % 3) * 0.5),
                    kWhite);
            }
            // The planet comes after the stars and hides those behind it.
            c.Fill(Circle({200, 46}, 26), Rgb(80, 150, 230));
            c.Fill(Ellipse({192, 40}, 12, 7), Rgb(90, 190, 110));
            c.Fill(Ellipse({128, 180}, 190, 70), Rgb(160, 160, 175));
            c.Fill(Ellipse({70, 134}, 24, 8), Rgb(130, 130, 148));
            c.Fill(Ellipse({170, 146}, 30, 9), Rgb(130, 130, 148));
            break;
    }
}

// ---- drivers: blocky heads in different helmets (128 x 128)

void Driver(Canvas& c, int i) {
    const Col skins[] = {Rgb(255, 214, 170), Rgb(230, 170, 120), Rgb(160, 105, 70), Rgb(250, 200, 160)};
    const Col helmets[] = {Rgb(220, 50, 50),  Rgb(40, 130, 230), Rgb(60, 180, 80),   Rgb(245, 170, 20),
                           Rgb(140, 70, 200), Rgb(40, 40, 50),   Rgb(240, 240, 245), Rgb(230, 90, 160)};
    // Eight helmets but four skins, so drivers 0 and 4 share a skin tone. The remainders let
    // larger numbers wrap around.
    Col skin = skins[i % 4], helmet = helmets[i % 8];
    c.Fill(Circle({64, 64}, 62), Vertical(Rgb(60, 70, 110), Rgb(30, 36, 64), 0, 128));
    Sdf head = RoundBox({64, 72}, {38, 36}, 10);
    c.Fill(Grow(head, 4), kRim);
    c.Fill(head, skin);
    // helmet or hair
    Sdf top = Intersect(RoundBox({64, 52}, {44, 34}, 16), Rect(0, 0, 128, 60));
    // Drivers 1, 4 and 7 get a brim wider than the head. It joins the shape before the rim is
    // drawn, so the outline runs round both.
    if (i % 3 == 1) top = Union(top, Rect(22, 44, 106, 54, 3));
    c.Fill(Grow(top, 3), kRim);
    c.Fill(top, helmet);
    if (i % 2 == 0) c.Fill(RoundBox({64, 30}, {24, 6}, 3), WithAlpha(kWhite, 0.4));
    // eyes and mouth, pixel style like the painted faces
    c.Fill(Union(Rect(44, 66, 54, 78), Rect(74, 66, 84, 78)), kWhite);
    // The pupils fill the lower right part of each white, so both eyes look the same way.
    c.Fill(Union(Rect(48, 70, 54, 78), Rect(78, 70, 84, 78)), Rgb(30, 30, 40));
    c.Fill(Rect(54, 90, 74, 96), Rgb(150, 60, 60));
    // A translucent brow line for the second four further separates them from the first four with
    // the same skins.
    if (i >= 4) c.Fill(Rect(40, 62, 88, 66), WithAlpha(Rgb(30, 30, 40), 0.5));
}

// ---- cross-promotion tiles (192 x 192)

void Promo(Canvas& c, int i) {
    // Both colour lists and the cases below share one index from 0 to 5, in the order of the names
    // in main. There is no range check, so a new tile needs an entry in all of these places.
    const Col tops[] = {Rgb(70, 200, 120), Rgb(230, 80, 70),  Rgb(240, 120, 160),
                        Rgb(160, 110, 60), Rgb(60, 140, 240), Rgb(120, 70, 200)};
    const Col bottoms[] = {Rgb(20, 110, 70), Rgb(130, 20, 40), Rgb(150, 40, 90),
                           Rgb(80, 50, 30),  Rgb(20, 60, 150), Rgb(50, 20, 110)};
    c.Fill(RoundBox({96, 96}, {96, 96}, 34), Vertical(tops[i], bottoms[i], 0, 192));
    // Starts as an empty function, and calling one throws. The `default` case makes sure that s
    // holds a shape before it is filled.
    Sdf s;
    switch (i) {
        case 0:
            s = Subtract(Circle({96, 96}, 52), Star({96, 96}, 24, 12, 5));
            break;  // ball
        case 1:
            s = Union(Capsule({46, 46}, {146, 146}, 12), Capsule({146, 46}, {46, 146}, 12));
            break;  // duel
        case 2:
            s = Union(Union(Circle({72, 80}, 32), Circle({120, 80}, 32)), Polygon({{42, 94}, {150, 94}, {96, 156}}));
            break;
        case 3:
            s = Union(Capsule({60, 150}, {120, 70}, 10), Arc({120, 70}, 40, 14, 200, 340));
            break;  // pick
        case 4:
            s = Grow(Polygon({{108, 24}, {52, 104}, {92, 104}, {78, 168}, {142, 80}, {100, 80}}), 3);
            break;
        default:
            s = Union(Circle({96, 118}, 44), Rect(80, 36, 112, 84, 6));
            break;  // flask
    }
    // Same idea as in Glyph, with a larger offset and a softer edge for the larger tile.
    c.Fill(Move(s, {0, 5}), Col{0, 0, 0, 0.3}, 4);
    c.Fill(s, kWhite);
}

// ---- textures of scene objects

void GridTile(Canvas& c) {
    // The base colour covers the whole square, so no edge of the tile is transparent. The lighter
    // plate leaves 6 pixels free, which become a 12-pixel seam between two tiles.
    c.Fill(Rect(0, 0, 128, 128), Rgb(70, 86, 120));
    c.Fill(Rect(6, 6, 122, 122, 14), Vertical(Rgb(214, 222, 238), Rgb(184, 194, 216), 6, 122));
    c.Fill(Rect(14, 14, 114, 40, 10), WithAlpha(kWhite, 0.35));
}
void Crate(Canvas& c) {
    c.Fill(Rect(0, 0, 128, 128), Rgb(120, 70, 30));
    // Planks are 22 pixels high at a spacing of 26.5, so 4.5 pixels of the dark base show between
    // them.
    for (int i = 0; i < 4; ++i) c.Fill(Rect(12, 12 + i * 26.5, 116, 34 + i * 26.5, 3), Rgb(196, 132, 62));
    c.Fill(Capsule({16, 112}, {112, 16}, 8), Rgb(150, 92, 40));
    // The 10-pixel frame is drawn after the diagonal brace and covers its ends.
    c.Fill(Subtract(Rect(0, 0, 128, 128), Rect(10, 10, 118, 118)), Rgb(90, 50, 20));
    c.Fill(Grow(Star({64, 64}, 30, 14, 5), 4), Rgb(90, 50, 20));
    c.Fill(Star({64, 64}, 30, 14, 5), Rgb(255, 210, 60));
}

// ---- start-up scene: the game's splash, the loading bar and the maker's logo

// A blocky car on a night sky; the pro edition's sky is gold.
void SplashArt(Canvas& c, bool pro) {
    const Col top = pro ? Rgb(120, 80, 10) : Rgb(40, 60, 120), bottom = pro ? Rgb(40, 24, 4) : Rgb(12, 16, 40);
    c.Fill(Rect(0, 0, 512, 512), Vertical(top, bottom, 0, 512));
    // Glow behind the car. Its alpha reaches 0 at radius 150, exactly where the circle ends, so no
    // edge is visible.
    c.Fill(Circle({256, 300}, 150), Radial({256, 300}, 150, WithAlpha(kWhite, 0.18), WithAlpha(kWhite, 0)));
    // The ground starts at row 380 and the wheels reach row 392, so the car stands on it and does
    // not float at the horizon.
    c.Fill(Rect(0, 380, 512, 512), Rgb(20, 24, 36));
    const Col body = pro ? Rgb(245, 190, 40) : Rgb(220, 60, 50);
    c.FillRimmed(RoundBox({256, 300}, {150, 44}, 10), body, kRim, 6);
    // The cabin overlaps the top of the body by 14 pixels and is drawn after it, so its rim forms
    // the line between the two.
    c.FillRimmed(RoundBox({236, 236}, {70, 34}, 8), Mix(body, kWhite, 0.15), kRim, 6);
    c.Fill(RoundBox({236, 236}, {50, 20}, 4), Rgb(150, 200, 240));
    // Wheels come after the body and cover its lower edge. Their centres lie 96 pixels either side
    // of the picture's middle.
    for (double x : {160.0, 352.0}) {
        c.FillRimmed(Circle({x, 350}, 42), Rgb(30, 30, 34), kRim, 4);
        c.Fill(Circle({x, 350}, 16), Rgb(170, 170, 180));
    }
    c.Fill(RoundBox({396, 290}, {10, 8}, 3), Rgb(255, 240, 170));
}

void LoadingBarFrame(Canvas& c) {
    // Everything stays one pixel inside the 128 x 16 canvas so that the outer edge can be
    // smoothed. The wall is 4 pixels thick at the ends and 3 along the top and bottom.
    c.Fill(Subtract(RoundBox({64, 8}, {63, 7}, 6), RoundBox({64, 8}, {59, 4}, 3)), kWhite);
}

void LoadingBarFillArt(Canvas& c) { c.Fill(RoundBox({8, 8}, {7, 7}, 3), kWhite); }

// The maker's mark: a bold V in a ring.
void MakerLogo(Canvas& c) {
    c.Fill(Subtract(Circle({128, 128}, 120), Circle({128, 128}, 104)), Rgb(30, 34, 52));
    // One concave outline with seven points, symmetric about x = 128. The point (128, 150) is the
    // inner notch of the letter.
    c.Fill(Polygon({{62, 70}, {100, 70}, {128, 150}, {156, 70}, {194, 70}, {146, 190}, {110, 190}}), Rgb(230, 80, 60));
}

// The arena floor of each world: a worn surface with faint tile seams, tiled over the floor.
void Road(Canvas& c, int w) {
    // Both lists have five entries in the same order as the cases in World, so picture and floor
    // of a world share their number. w must be 0 to 4.
    const Col bases[] = {Rgb(96, 88, 80), Rgb(214, 178, 120), Rgb(226, 234, 244), Rgb(58, 44, 44), Rgb(150, 150, 162)};
    const Col spots[] = {Rgb(70, 64, 58), Rgb(190, 150, 96), Rgb(196, 208, 226), Rgb(120, 50, 30), Rgb(118, 118, 132)};
    c.Fill(Rect(0, 0, 128, 128), bases[w]);
    for (int i = 0; i < 40; ++i) {
        // Mixing w into the input gives each world its own layout of spots.
        uint32_t h = Hash(static_cast<uint32_t>(i * 7 + w * 131) + 5);
        // Position and size use separate bits: the lowest seven for x, the next seven for y, and
        // the rest for a radius from 2 to 6.
        double x = h % 128, y = (h / 128) % 128, r = 2 + (h / 16384) % 5;
        c.Fill(Circle({x, y}, r), WithAlpha(spots[w], 0.5), 2);
    }
    // Two pixels along each edge make a 4-pixel seam once the floor is tiled. Drawn last, it also
    // lies over the spots.
    c.Fill(Subtract(Rect(0, 0, 128, 128), Rect(2, 2, 126, 126)), WithAlpha(spots[w], 0.8));
}

// Starts from a fully transparent canvas, lets `draw` paint it and saves it. std::function accepts
// both plain functions and the lambdas that carry an index.
void Write(Output& out, const std::string& rel, int w, int h, const std::function<void(Canvas&)>& draw) {
    Canvas c(w, h);
    draw(c);
    out.Png(rel, c);
}

}  // namespace

// Writes the whole set in one go. The exit code is 2 for wrong arguments, 1 if a write was
// reported as failed and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: scene_art <resources folder>\n";
        return 2;
    }
    Output out{fs::path(argv[1])};
    Shapes(out);

    // Pairs a file name with its drawing function. The names need not match: Play is drawn by
    // PlayIcon. Both tables write to the same folder, so a name may appear only once across them.
    struct Named {
        const char* name;
        Draw draw;
    };
    // clang-format off
    const Named glyphs[] = {
        {"Back", Back}, {"ChevronLeft", ChevronLeft}, {"ChevronRight", ChevronRight}, {"Play", PlayIcon},
        {"Gear", Gear}, {"Car", Car}, {"Wrench", Wrench}, {"Hammer", Hammer}, {"Share", Share}, {"Bag", Bag},
        {"Person", Person}, {"Face", Face}, {"Shield", Shield}, {"Friends", Friends}, {"Gift", Gift},
        {"Trash", Trash}, {"Rotate", Rotate}, {"Eraser", Eraser}, {"Undo", Undo}, {"Redo", Redo},
        {"BrushSmall", BrushSmall}, {"BrushLarge", BrushLarge}, {"Palette", Palette}, {"Pause", Pause},
        {"Flip", Flip}, {"SteerLeft", SteerLeft}, {"SteerRight", SteerRight}, {"PedalGo", PedalGo},
        {"PedalStop", PedalStop}, {"Music", Music}, {"Help", Help}, {"Ribbon", Ribbon}, {"Podium", Podium},
        {"Mail", Mail}, {"Chat", Chat}, {"Megaphone", Megaphone}, {"Heart", Heart}, {"Search", Search},
        {"Plus", Plus}, {"Video", Video}, {"Camera", CameraIcon}, {"Grid", Grid}, {"Weight", Weight},
        {"Pages", Pages}, {"Drop", Drop}, {"Close", Close}, {"Tick", CheckGlyph}, {"Timer", Timer},
        {"Burst", Burst}, {"Flag", FlagIcon}, {"Restart", Restart}, {"Lightning", Lightning}, {"Tyre", Tyre},
        {"Fist", Fist}, {"Skull", Skull}, {"Cube", Cube}, {"Window", Window}, {"Seat", Seat}, {"Exit", Exit},
        {"Hash", Hash},
    };
    // clang-format on
    for (const Named& g : glyphs) Write(out, std::string("Textures/UI/Icons/") + g.name, 128, 128, g.draw);

    // clang-format off
    const Named colour[] = {
        {"Diamond", Diamond}, {"Gold", Gold}, {"Medal", Medal}, {"Trophy", Trophy}, {"Star", StarIcon},
        {"XP", XPIcon}, {"SkullBadge", SkullIcon}, {"Lock", LockIcon}, {"Check", CheckIcon}, {"Nitro", Nitro},
        {"Heal", HealIcon}, {"Attack", AttackIcon}, {"Speed", SpeedIcon}, {"Grip", GripIcon},
        {"Demolition", DemolitionIcon}, {"Damage", DamageIcon}, {"Cars", CarsIcon}, {"LevelStar", LevelStar},
        {"LevelBox", LevelBox}, {"PrestigeBox", PrestigeBox},
    };
    // clang-format on
    for (const Named& g : colour) Write(out, std::string("Textures/UI/Icons/") + g.name, 128, 128, g.draw);

    // The count can grow without changing existing emblems, since each depends only on its own
    // index.
    for (int i = 0; i < 60; ++i)
        Write(out, "Textures/UI/Crew/CrewIcon" + std::to_string(i), 128, 128, [i](Canvas& c) { CrewEmblem(c, i); });
    Write(out, "Textures/UI/Crew/CrewIconNone", 128, 128, CrewNone);
    for (int w = 0; w < 5; ++w)
        Write(out, "Textures/UI/Worlds/World" + std::to_string(w), 256, 160, [w](Canvas& c) { World(c, w); });
    for (int i = 0; i < 8; ++i)
        Write(out, "Textures/UI/Drivers/Driver" + std::to_string(i), 128, 128, [i](Canvas& c) { Driver(c, i); });
    // The order must follow the cases in Promo, which receives only the position in this list.
    const char* promos[] = {"Kickreach", "Duelreach", "Hearthloom", "Hearthdig", "Boltsmith", "Grimbrew"};
    for (int i = 0; i < 6; ++i)
        Write(out, std::string("Textures/UI/More/More") + promos[i], 192, 192, [i](Canvas& c) { Promo(c, i); });

    Write(out, "Textures/Splash/Splash@4x", 512, 512, [](Canvas& c) { SplashArt(c, false); });
    Write(out, "Textures/Splash/SplashPro@4x", 512, 512, [](Canvas& c) { SplashArt(c, true); });
    Write(out, "Textures/Splash/SplashLoadingBar@2x~ipad", 128, 16, LoadingBarFrame);
    Write(out, "Textures/Splash/SplashLoadingBarFill@2x~ipad", 16, 16, LoadingBarFillArt);
    Write(out, "Textures/Splash/MakerLogo", 256, 256, MakerLogo);
    Write(out, "Textures/Scene/GridTile", 128, 128, GridTile);
    Write(out, "Textures/Scene/Crate", 128, 128, Crate);
    // The same five numbers as the world pictures above, so Road and World files pair up by index.
    for (int w = 0; w < 5; ++w)
        Write(out, "Textures/Scene/Road" + std::to_string(w), 128, 128, [w](Canvas& c) { Road(c, w); });
    for (const MeshFile& m : SceneMeshes()) out.Text("Scene/" + m.name + ".obj", m.text);
    // The WAV bytes travel in a std::string, so Text can write them like the mesh files.
    out.Text("Audio/MenuMusic.wav", Wav(MenuLoop()));
    out.Text("Audio/BattleMusic.wav", Wav(BattleLoop()));

    // Checked only here, after everything has been attempted, so one failed file does not prevent
    // the others from being written.
    if (!out.ok) return 1;
    std::cout << "scene_art: wrote " << out.written << " files under " << out.root << "\n";
    return 0;
}
