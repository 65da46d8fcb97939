// Writes the packaged block models: for every block type and piece an OBJ mesh and a prefab
// beside it (resources/Blocks/<Type>/<piece>.obj and .json), the materials they use, the wheel
// collision mesh and physics material, the wheel dust emitter and the blob-shadow template.
//
//   block_models <resources folder>
//
// The output depends on nothing but this program: numbers are written with fixed precision by
// std::to_chars, and files are written in a fixed order, so a second run gives the same bytes.
//
// One grid cell is one unit, centred on the origin. Pieces that hang on a face of another block
// stand on y = -0.5 (the face) and grow along +y (away from it); the editor turns a new block so
// that its up axis leaves the face it is placed on.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "Geometry.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace blockgen;

namespace {

constexpr double kPi = 3.14159265358979323846;
// The tyre and the wheel collision mesh both use this count at radius 0.85, so their outlines have
// the same number of sides. Small parts pass lower counts of their own.
constexpr int kRound = 24;  // segments of round shapes

// The position in this list is the type number that MakePiece switches on: 0 to 9 are body shapes,
// 10 to 19 glass, and 20 to 28 have a builder each. The name is also the folder name and the text
// BodyShape compares with, so renaming or moving an entry has to be carried through to those
// places.
const char* const kTypeNames[29] = {
    "Block",          "Slant",           "EdgePyramid",          "Pyramid",      "Half",
    "HalfQuarter",    "TallQuarter",     "Quarter",              "FinLeft",      "FinRight",
    "WindowBlock",    "WindowRightAngle", "WindowRightAngleRoof", "WindowFlat",   "WindowFlatGround",
    "WindowFlatAngleLeft", "WindowFlatAngleRight", "WindowSlant", "WindowEdgePyramid", "WindowSlantFront",
    "Seat",           "Engine",          "Wheel",                "Nitro",        "Exhaust",
    "Light",          "Decal",           "Plate",                "Hat",
};
// Pieces per type, in the order of kTypeNames; they add up to 123. The sixes of the body types
// match Tier0 to Tier5, so a seventh piece there would ask for a material that is not in the list.
const int kPieceCounts[29] = {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 6, 6, 6, 4, 6, 6, 1, 7};

std::string Num(double v, int decimals) {
    // With 5 decimals, anything closer to zero than 0.000005 becomes plain 0. Mirroring turns x =
    // 0 into -0, so without this the same point could be written in two ways and would not be
    // found again by its text in Obj.
    if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0;  // no "-0.00000"
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // to_chars writes no closing zero, so the end of the text comes from r.ptr. It also ignores
    // the locale, which keeps the decimal point a point.
    return std::string(buf, r.ptr);
}

json Vec(double x, double y, double z) { return json::array({x, y, z}); }

// ---- output

struct Writer {
    fs::path root;
    // Counts finished files for the closing message; a write that throws is not counted.
    int files = 0;

    // Every output goes through here, the PNG included. Binary mode keeps line ends and image
    // bytes as they are on each platform, and missing folders are made on the way.
    void Text(const std::string& rel, const std::string& text) {
        const fs::path p = root / rel;
        fs::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << text;
        // A file that cannot be opened puts the stream into a failed state, which ends up here.
        // The exception reaches main, and files written before it stay on disk.
        if (!out) throw std::runtime_error("cannot write " + p.string());
        ++files;
    }
    void Json(const std::string& rel, const json& j) { Text(rel, Pretty(j, 0) + "\n"); }

    // Indented objects, with arrays of plain values kept on one line.
    static std::string Pretty(const json& j, int depth) {
        // Members are indented one step deeper than the closing bracket: at depth 1, four blanks
        // against two. The opening bracket gets none, because the caller has already written the
        // key or the indent in front of it.
        const std::string pad(static_cast<size_t>(depth + 1) * 2, ' '), end(static_cast<size_t>(depth) * 2, ' ');
        if (j.is_object()) {
            if (j.empty()) return "{}";
            std::string out = "{\n";
            size_t i = 0;
            // The ordered JSON type walks members in the order they were added, so the order of
            // assignments in the code is the order in the file.
            for (auto it = j.begin(); it != j.end(); ++it, ++i)
                out += pad + json(it.key()).dump() + ": " + Pretty(it.value(), depth + 1) + (i + 1 < j.size() ? ",\n" : "\n");
            return out + end + "}";
        }
        if (j.is_array()) {
            bool flat = true;
            // A single nested array or object makes the whole array go over several lines. A
            // colour of four numbers stays on one line, while the colour keys of an emitter, an
            // array of arrays, are split.
            for (const auto& e : j) flat &= !e.is_structured();
            if (j.empty()) return "[]";
            if (flat) {
                std::string out = "[";
                for (size_t i = 0; i < j.size(); ++i) out += (i ? ", " : "") + j[i].dump();
                return out + "]";
            }
            std::string out = "[\n";
            for (size_t i = 0; i < j.size(); ++i) out += pad + Pretty(j[i], depth + 1) + (i + 1 < j.size() ? ",\n" : "\n");
            return out + end + "]";
        }
        // Plain values are written by the JSON library and do not pass through Num, so they are
        // not cut to a fixed number of decimals.
        return j.dump();
    }

    // OBJ files are right-handed with counter-clockwise front faces: positions and normals are
    // mirrored in x and every face is written the other way round.
    void Obj(const std::string& rel, const MeshBuilder& mesh) {
        std::string out = "# Blockbout block model, written by tools/block_models\n";
        std::vector<std::string> positions, normals;
        // Corners are looked up by their formatted text, so two that round to the same digits
        // share one entry. The maps serve only the lookup; the vectors fix the output order by
        // first appearance.
        std::map<std::string, int> posIndex, nrmIndex;
        std::string faces;
        auto index = [](std::vector<std::string>& list, std::map<std::string, int>& map, const std::string& key) {
            auto it = map.find(key);
            if (it != map.end()) return it->second;
            list.push_back(key);
            // Taken after push_back, so the first entry gets 1, which is where OBJ starts
            // counting.
            const int i = static_cast<int>(list.size());
            map.emplace(key, i);
            return i;
        };
        for (const Group& g : mesh.groups()) {
            // An empty group gets no usemtl line, while Finish still lists its material. Each
            // group a piece opens therefore needs at least one triangle, or the prefab's material
            // list is longer than the mesh's.
            if (g.tris.empty()) continue;
            faces += "usemtl " + g.material + "\n";
            for (const Triangle& t : g.tris) {
                faces += "f";
                // Corners 1 and 2 change places. Negating x alone would reverse the turning
                // direction of each triangle and leave the faces inside out.
                for (const Vertex& v : {t.v[0], t.v[2], t.v[1]}) {
                    // A corner at x = 0.5 becomes "-0.50000". The normal below is negated in x as
                    // well, so that it stays on the same side of its face. The double slash
                    // written between the two indices marks the missing texture coordinate.
                    const std::string p = Num(-v.p.x, 5) + " " + Num(v.p.y, 5) + " " + Num(v.p.z, 5);
                    const std::string n = Num(-v.n.x, 4) + " " + Num(v.n.y, 4) + " " + Num(v.n.z, 4);
                    faces += " " + std::to_string(index(positions, posIndex, p)) + "//" +
                             std::to_string(index(normals, nrmIndex, n));
                }
                faces += "\n";
            }
        }
        // Faces were collected in a string of their own, so the positions and normals they refer
        // to can be written ahead of them.
        for (const auto& p : positions) out += "v " + p + "\n";
        for (const auto& n : normals) out += "vn " + n + "\n";
        out += faces;
        Text(rel, out);
    }
};

// ---- materials

struct MaterialDef {
    std::string name, shader;
    double r, g, b, a;
    // A resource path without its file ending; when empty, the key is left out of the file.
    std::string texture;
    int renderQueue = -1;  // -1: the shader's
};

// Built once, on the first call, and written in this order. The names are what the pieces hand to
// Use and what MaterialPath turns into a path, so a new material name in a piece needs an entry
// here, or its prefab points to a file this program does not write.
const std::vector<MaterialDef>& Materials() {
    static const std::vector<MaterialDef> list = {
        // Tiers of the set-based types, piece n wearing set n.
        {"Tier0", "Standard", 0.78, 0.78, 0.76, 1, ""},
        {"Tier1", "Standard", 0.20, 0.42, 0.85, 1, ""},
        {"Tier2", "Standard", 0.18, 0.66, 0.30, 1, ""},
        {"Tier3", "Standard", 0.93, 0.55, 0.10, 1, ""},
        {"Tier4", "Standard", 0.76, 0.13, 0.14, 1, ""},
        {"Tier5", "Standard", 0.95, 0.78, 0.18, 1, ""},
        {"GlassTinted", "Transparent", 0.22, 0.30, 0.38, 0.75, ""},
        {"GlassClear", "Transparent", 0.80, 0.92, 1.00, 0.35, ""},
        {"Rubber", "Standard", 0.11, 0.11, 0.12, 1, ""},
        {"Chrome", "Standard", 0.80, 0.82, 0.86, 1, ""},
        {"Dark", "Standard", 0.22, 0.22, 0.24, 1, ""},
        {"Cushion", "Standard", 0.55, 0.12, 0.10, 1, ""},
        {"Lens", "Unlit/Color", 1.00, 0.97, 0.82, 1, ""},
        {"Decal", "Transparent", 1, 1, 1, 0.75, ""},
        {"Plate", "Standard", 0.96, 0.96, 0.92, 1, ""},
        {"HatBlack", "Standard", 0.10, 0.10, 0.11, 1, ""},
        {"HatRed", "Standard", 0.80, 0.12, 0.12, 1, ""},
        {"HatYellow", "Standard", 0.98, 0.82, 0.15, 1, ""},
        {"HatBlue", "Standard", 0.15, 0.35, 0.80, 1, ""},
        {"HatBrown", "Standard", 0.45, 0.28, 0.14, 1, ""},
        {"HatGold", "Standard", 0.95, 0.74, 0.20, 1, ""},
        {"HatSteel", "Standard", 0.62, 0.64, 0.68, 1, ""},
        {"HatIvory", "Standard", 0.95, 0.92, 0.80, 1, ""},
        {"HatGreen", "Standard", 0.20, 0.62, 0.28, 1, ""},
        {"Smoke", "Particles/Alpha Blended", 0.35, 0.35, 0.35, 0.6, ""},
        {"Flame", "Particles/Additive", 0.35, 0.65, 1.00, 1, ""},
        {"Dust", "Particles/Alpha Blended", 0.62, 0.55, 0.45, 0.5, ""},
        // Blob shadows lie on the floor under everything else see-through, so they draw first
        // (and, all black, in any order among themselves: one call for all of them).
        {"Shadow", "Unlit/Transparent", 0, 0, 0, 0.5, "Blocks/Parts/Shadow", 2990},
    };
    return list;
}

// Gives the path without an ending, the form in which prefabs refer to a material. WriteMaterials
// adds ".json" for the file itself.
std::string MaterialPath(const std::string& name) { return "Blocks/Materials/" + name; }

void WriteMaterials(Writer& w) {
    for (const MaterialDef& m : Materials()) {
        json j;
        j["shader"] = m.shader;
        j["color"] = json::array({m.r, m.g, m.b, m.a});
        if (!m.texture.empty()) j["mainTexture"] = m.texture;
        // Only the blob shadow sets a queue, so the other material files have no such key and keep
        // their shader's.
        if (m.renderQueue >= 0) j["renderQueue"] = m.renderQueue;
        w.Json(MaterialPath(m.name) + ".json", j);
    }
}

// A 64 x 64 soft round spot: black with alpha falling from the middle to the rim.
void WriteShadowTexture(Writer& w) {
    const int n = 64;
    std::vector<unsigned char> px(static_cast<size_t>(n * n * 4));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Measures from pixel centres, scaled to -1 to 1: column 0 gives -0.984375 and column
            // 63 gives 0.984375, so the spot is symmetrical.
            const double dx = (x + 0.5) / n * 2 - 1, dy = (y + 0.5) / n * 2 - 1;
            const double r = std::sqrt(dx * dx + dy * dy);
            // Halfway out, r = 0.5 gives 0.75 squared, 0.5625, which is stored as alpha 143. Past
            // the rim the same formula would rise again towards the corners, so those pixels are
            // set to 0.
            const double a = r >= 1 ? 0 : (1 - r * r) * (1 - r * r);
            unsigned char* p = &px[static_cast<size_t>((y * n + x) * 4)];
            p[0] = p[1] = p[2] = 0;
            p[3] = static_cast<unsigned char>(std::lround(a * 255));
        }
    int len = 0;
    // The second argument is the length of one row in bytes, 4 per pixel. The encoder allocates
    // the result itself and returns its length through len.
    unsigned char* png = stbi_write_png_to_mem(px.data(), n * 4, n, n, 4, &len);
    if (!png) throw std::runtime_error("cannot encode the shadow texture");
    // The length is passed because PNG data contains zero bytes, at which a plain C string would
    // end.
    w.Text("Blocks/Parts/Shadow.png", std::string(reinterpret_cast<char*>(png), static_cast<size_t>(len)));
    STBIW_FREE(png);
}

// ---- prefab parts

json Transform(V3 pos, V3 euler = {}, V3 scale = {1, 1, 1}) {
    // Rotations are in degrees, as the callers' 90 and 180 show. Called with just {}, it gives the
    // neutral transform: no shift, no turn, scale 1.
    json t;
    t["position"] = Vec(pos.x, pos.y, pos.z);
    t["rotation"] = Vec(euler.x, euler.y, euler.z);
    t["scale"] = Vec(scale.x, scale.y, scale.z);
    return t;
}

// Appends to the caller's array, filter first and renderer second; the callers here use that array
// and ignore the returned copy. The mesh path has no ".obj", and the materials must be in the
// order of the mesh's groups.
json MeshComponents(const std::string& meshPath, const std::vector<std::string>& materials, json& components) {
    components.push_back({{"type", "MeshFilter"}, {"mesh", meshPath}});
    json mats = json::array();
    for (const auto& m : materials) mats.push_back(MaterialPath(m));
    components.push_back({{"type", "MeshRenderer"}, {"materials", mats}});
    return components;
}

// Covers the whole cell whatever the mesh looks like, so the engine and the seat collide as full
// blocks although their shapes are smaller.
json BoxCollider() { return {{"type", "BoxCollider"}, {"center", Vec(0, 0, 0)}, {"size", Vec(1, 1, 1)}}; }

json ConvexCollider(const std::string& meshPath) {
    return {{"type", "MeshCollider"}, {"sharedMesh", meshPath}};  // always the hull of the mesh
}

// Lifetime, speed and size are upper ends; the lower ends are 0.7, 0.8 and 0.7 of them. Smoke with
// lifetime 0.8 and size 0.25 thus varies from 0.56 to 0.8 and from 0.175 to 0.25.
json Emitter(const std::string& material, double size, double speed, double lifetime, double rate,
             double velocityY, double forceY, int shape, double angle, double radius, bool playOnAwake) {
    json main;
    main["duration"] = 1;
    main["loop"] = true;
    main["startLifetime"] = json::array({lifetime * 0.7, lifetime});
    main["startSpeed"] = json::array({speed * 0.8, speed});
    main["startSize"] = json::array({size * 0.7, size});
    main["startRotation"] = json::array({0, 360});
    main["gravityModifier"] = 0;
    main["simulationSpace"] = 1;  // world: puffs stay behind a moving car
    main["playOnAwake"] = playOnAwake;
    // Well above what the emitters here need: rate times lifetime gives about 14 live particles
    // for the flame, 10 for smoke and 23 for dust.
    main["maxParticles"] = 200;
    json ps;
    ps["type"] = "ParticleSystem";
    ps["materials"] = json::array({MaterialPath(material)});
    ps["main"] = main;
    ps["emission"] = {{"enabled", true}, {"rateOverTime", rate}};
    ps["shape"] = {{"enabled", true}, {"shapeType", shape}, {"angle", angle}, {"radius", radius}};
    // A zero velocity or force still writes its module, but switched off. The flame passes zero
    // for both.
    ps["velocityOverLifetime"] = {{"enabled", velocityY != 0}, {"velocity", Vec(0, velocityY, 0)}, {"space", 0}};
    ps["forceOverLifetime"] = {{"enabled", forceY != 0}, {"force", Vec(0, forceY, 0)}, {"space", 1}};
    // The two keys differ in their first number, 0 and 1, and in their last, 1 and 0: the colour
    // stays white while the last channel fades out. The explicit json::array calls keep the lists
    // as arrays.
    ps["colorOverLifetime"] = {{"enabled", true},
                               {"color", json::array({json::array({0, 1, 1, 1, 1}), json::array({1, 1, 1, 1, 0})})}};
    return ps;
}

// The transform is taken as it is, so a caller may pass another kind, as the plate does with its
// RectTransform. The defaults are empty arrays, so both keys hold an array even for a bare node
// like a hand.
json Child(const std::string& name, const json& transform, json components = json::array(),
           json children = json::array()) {
    json c;
    c["name"] = name;
    c["transform"] = transform;
    c["components"] = std::move(components);
    c["children"] = std::move(children);
    return c;
}

// ---- shapes

// A prism of a counter-clockwise (z, y) outline across the cell from x0 to x1.
void SideProfile(MeshBuilder& m, const Poly& zy, double x0 = -0.5, double x1 = 0.5) {
    // Maps the first outline coordinate to z, the second to y and the extrusion to x. The point
    // (0.5, -0.5) of kSlant thus becomes the bottom front edge of the cell, running from x0 to x1.
    Frame f;
    f.X = {0, 0, 1};
    f.Y = {0, 1, 0};
    f.Z = {1, 0, 0};
    m.Extrude(zy, x0, x1, f);
}

// A slab of a counter-clockwise (x, z) outline from height y0 to y1.
void TopProfile(MeshBuilder& m, const Poly& xz, double y0, double y1) {
    Frame f;
    f.X = {1, 0, 0};
    f.Y = {0, 0, 1};
    f.Z = {0, 1, 0};
    m.Extrude(xz, y0, y1, f);
}

// Convex solid from its faces; each face is turned away from the solid's middle.
void Solid(MeshBuilder& m, const std::vector<std::vector<V3>>& faces) {
    // Takes the average of the corners of all faces, counting a corner once for each face it
    // belongs to. That is not the true centre, but for a convex solid it lies inside, which is all
    // that is needed. For the pyramid it is y = -0.25: 4 times the apex at 0.5 and 12 base corners
    // at -0.5, divided by 16.
    V3 mid;
    int n = 0;
    for (const auto& face : faces)
        for (const V3& p : face) {
            mid = mid + p;
            ++n;
        }
    mid = mid * (1.0 / n);
    for (const auto& face : faces) {
        V3 c;
        for (const V3& p : face) c = c + p;
        c = c * (1.0 / static_cast<double>(face.size()));
        // The direction from the middle of the solid to the middle of the face tells Flat which
        // side is outside, so the corner lists need no common winding. A solid with a hollow could
        // get a face turned inwards.
        m.Flat(face, c, c - mid);
    }
}

// Outlines in (z, y) for SideProfile. This one is full height at the back and falls to the bottom
// front edge; kRoof has the full side on top and slopes away underneath.
const Poly kSlant = {{-0.5, -0.5}, {0.5, -0.5}, {-0.5, 0.5}};
const Poly kRoof = {{-0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
// The three smaller wedges halve the slant: this one in height, kTallWedge in depth and
// kSmallWedge in both.
const Poly kHalfWedge = {{-0.5, -0.5}, {0.5, -0.5}, {-0.5, 0.0}};
const Poly kTallWedge = {{-0.5, -0.5}, {0.0, -0.5}, {-0.5, 0.5}};
const Poly kSmallWedge = {{-0.5, -0.5}, {0.0, -0.5}, {-0.5, 0.0}};

// Body and glass shapes shared by several types.
void BodyShape(MeshBuilder& m, const std::string& type) {
    // Chooses by name and draws into the group opened by the caller's Use. A name that matches no
    // branch adds nothing and raises no error, so a new body or glass type needs a branch here.
    if (type == "Block" || type == "WindowBlock") {
        m.Box({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5});
    } else if (type == "Slant" || type == "WindowRightAngle") {
        SideProfile(m, kSlant);
    } else if (type == "EdgePyramid" || type == "WindowEdgePyramid") {
        // Apex over the back left corner: a corner of two slopes.
        const V3 apex(-0.5, 0.5, -0.5);
        const V3 a(-0.5, -0.5, -0.5), b(0.5, -0.5, -0.5), c(0.5, -0.5, 0.5), d(-0.5, -0.5, 0.5);
        // The apex stands straight above corner a, so the two triangles that touch a are upright
        // walls in the back and left sides of the cell, and the other two slope.
        Solid(m, {{a, b, c, d}, {a, b, apex}, {b, c, apex}, {c, d, apex}, {d, a, apex}});
    } else if (type == "Pyramid") {
        const V3 apex(0, 0.5, 0);
        const V3 a(-0.5, -0.5, -0.5), b(0.5, -0.5, -0.5), c(0.5, -0.5, 0.5), d(-0.5, -0.5, 0.5);
        Solid(m, {{a, b, c, d}, {a, b, apex}, {b, c, apex}, {c, d, apex}, {d, a, apex}});
    } else if (type == "Half") {
        m.Box({-0.5, -0.5, -0.5}, {0.5, 0.0, 0.5});
    } else if (type == "HalfQuarter") {
        SideProfile(m, kHalfWedge);
    } else if (type == "TallQuarter") {
        SideProfile(m, kTallWedge);
    } else if (type == "Quarter") {
        SideProfile(m, kSmallWedge);
    } else if (type == "FinLeft") {
        // A fin 0.18 thick against the left side. The corner (0.1, -0.3) lies below the straight
        // line from tip to tip, which passes y = -0.1 there, so the edge is hollow; the hull
        // collider spans that hollow.
        SideProfile(m, {{-0.5, -0.5}, {0.5, -0.5}, {0.1, -0.3}, {-0.5, 0.5}}, -0.5, -0.32);
    } else if (type == "FinRight") {
        SideProfile(m, {{-0.5, -0.5}, {0.5, -0.5}, {0.1, -0.3}, {-0.5, 0.5}}, 0.32, 0.5);
    } else if (type == "WindowRightAngleRoof") {
        SideProfile(m, kRoof);
    } else if (type == "WindowFlat") {
        m.Box({-0.5, -0.5, -0.04}, {0.5, 0.5, 0.04});
    } else if (type == "WindowFlatGround") {
        m.Box({-0.5, -0.5, -0.5}, {0.5, -0.42, 0.5});
    } else if (type == "WindowFlatAngleLeft") {
        // A diagonal band with both ends cut to fit the cell's corners, so the pane stays inside
        // the cell. Its sides are 0.12 apart along x, which makes it about 0.085 thick, close to
        // the 0.08 of the flat panes.
        TopProfile(m, {{-0.5, -0.5}, {-0.44, -0.5}, {0.5, 0.44}, {0.5, 0.5}, {0.44, 0.5}, {-0.5, -0.44}}, -0.5, 0.5);
    } else if (type == "WindowFlatAngleRight") {
        TopProfile(m, {{0.44, -0.5}, {0.5, -0.5}, {0.5, -0.44}, {-0.44, 0.5}, {-0.5, 0.5}, {-0.5, 0.44}}, -0.5, 0.5);
    } else if (type == "WindowSlant") {
        // The same outline as the right-hand diagonal pane, but read as (z, y): the glass runs
        // from the bottom front edge to the top back edge, along the slope of a slant.
        SideProfile(m, {{0.44, -0.5}, {0.5, -0.5}, {0.5, -0.44}, {-0.44, 0.5}, {-0.5, 0.5}, {-0.5, 0.44}});
    } else if (type == "WindowSlantFront") {
        SideProfile(m, kSlant, -0.04, 0.04);
    }
}

// ---- pieces

struct Piece {
    MeshBuilder mesh;
    std::vector<std::string> materials;  // one per group, in group order
    json children = json::array();
    // When false, WritePiece gives the piece the convex hull of its own mesh as collider.
    bool boxCollider = false;
};

// Copies the material names from the groups as they stand now, so it has to come after the last
// Use and the last shape. Clearing first lets it be called again.
void Finish(Piece& p) {
    p.materials.clear();
    for (const Group& g : p.mesh.groups()) p.materials.push_back(g.material);
}

Piece BodyPiece(const std::string& type, int piece) {
    Piece p;
    p.mesh.Use("Tier" + std::to_string(piece));
    BodyShape(p.mesh, type);
    // Only the plain block fills its cell exactly; the other body shapes collide as their hull.
    p.boxCollider = type == "Block";
    Finish(p);
    return p;
}

Piece GlassPiece(const std::string& type, int piece) {
    Piece p;
    p.mesh.Use(piece == 0 ? "GlassTinted" : "GlassClear");
    BodyShape(p.mesh, type);
    p.boxCollider = type == "WindowBlock";
    Finish(p);
    return p;
}

// The steering wheel gets its own mesh file because it hangs on the seat as a child with its own
// transform. SeatPiece refers to this path, so the two must agree.
void WriteSeatParts(Writer& w) {
    MeshBuilder wheel;
    wheel.Use("Dark");
    wheel.Torus(0.17, 0.025, kRound, 8);
    wheel.Box({-0.17, -0.015, -0.02}, {0.17, 0.015, 0.02});
    wheel.Cylinder(0.04, -0.03, 0.03, 12);
    w.Obj("Blocks/Seat/SteeringWheel.obj", wheel);
}

Piece SeatPiece() {
    Piece p;
    p.mesh.Use("Cushion");
    p.mesh.Box({-0.36, -0.38, -0.36}, {0.36, -0.22, 0.28});  // cushion
    p.mesh.Box({-0.36, -0.22, -0.42}, {0.36, 0.38, -0.26});  // backrest
    p.mesh.Use("Dark");
    p.mesh.Box({-0.42, -0.5, -0.44}, {0.42, -0.38, 0.44});  // base plate
    p.mesh.Box({-0.42, -0.38, -0.36}, {-0.36, -0.1, 0.28});  // side rails
    p.mesh.Box({0.36, -0.38, -0.36}, {0.42, -0.1, 0.28});
    // Steering column from the front edge up to the wheel.
    p.mesh.Frustum(0.035, 0.035, 0, 0.42, 10, true, true, Frame::RotX(-30, {0, -0.38, 0.42}));
    // The mesh is narrower than the cell, yet the seat takes up a whole one for collisions.
    p.boxCollider = true;
    Finish(p);
    // First child: the steering wheel, turned towards the driver; its two children are where the
    // hands go.
    json wheelComponents = json::array();
    MeshComponents("Blocks/Seat/SteeringWheel", {"Dark"}, wheelComponents);
    // The hands sit at x = -0.17 and 0.17, the ring radius given to Torus, so they rest on the rim
    // and turn with the wheel as its children.
    json hands = json::array({Child("HandLeft", Transform({-0.17, 0, 0})), Child("HandRight", Transform({0.17, 0, 0}))});
    p.children.push_back(Child("SteeringWheel", Transform({0, -0.02, 0.3}, {-60, 0, 0}), wheelComponents, hands));
    return p;
}

Piece EnginePiece(int piece) {
    Piece p;
    p.mesh.Use("Tier" + std::to_string(piece));
    p.mesh.Box({-0.45, -0.5, -0.45}, {0.45, 0.12, 0.45});
    p.mesh.Use("Chrome");
    for (int i = 0; i < 4; ++i) {
        // Counts through the four corners: i = 0 gives (-0.2, -0.2), 1 gives (0.2, -0.2), 2 gives
        // (-0.2, 0.2) and 3 gives (0.2, 0.2). The cylinders start at 0.12, the top of the body,
        // and end at 0.36, where the intake begins.
        const double x = i % 2 == 0 ? -0.2 : 0.2, z = i < 2 ? -0.2 : 0.2;
        p.mesh.Cylinder(0.12, 0.12, 0.36, 12, Frame::At({x, 0, z}));
    }
    p.mesh.Use("Dark");
    p.mesh.Box({-0.3, 0.36, -0.3}, {0.3, 0.46, 0.3});  // intake
    p.boxCollider = true;
    Finish(p);
    return p;
}

// Axle along y, radius 0.85, width 0.5.
Piece WheelPiece(int piece) {
    Piece p;
    p.mesh.Use("Tier" + std::to_string(piece));
    // Grows from 0.42 for piece 0 to 0.52 for piece 5, and stands out 0.02 beyond the tyre on both
    // sides, so the tier colour shows in front of the rubber.
    p.mesh.Cylinder(0.42 + 0.02 * piece, -0.27, 0.27, kRound);  // hub
    p.mesh.Use("Rubber");
    p.mesh.Frustum(0.85, 0.85, -0.25, 0.25, kRound, true, true);
    Finish(p);
    return p;
}

// A bottle lying along z on the face, nozzle at the back; the first child carries the flame.
Piece NitroPiece(int piece) {
    Piece p;
    Frame along;
    // Turns the cylinder axis from y to z and lowers it to y = -0.21. With radius 0.27 the bottle
    // ends at -0.48, just short of the face, and the straps reach down to it.
    along.origin = {0, -0.21, 0};
    along.X = {1, 0, 0};
    along.Y = {0, 0, 1};
    along.Z = {0, 1, 0};
    p.mesh.Use("Tier" + std::to_string(piece));
    p.mesh.Cylinder(0.27, -0.34, 0.3, kRound, along);
    p.mesh.Dome(0.27, 0.12, 0.27, kRound, 6, false, [&] {
        // Works on a copy of the frame moved to the front end of the bottle, so that the nozzle
        // below still uses the unmoved one.
        Frame f = along;
        f.origin = along.Point({0, 0.3, 0});
        return f;
    }());
    p.mesh.Use("Chrome");
    p.mesh.Frustum(0.16, 0.1, -0.48, -0.34, 12, true, false, along);
    p.mesh.Use("Dark");
    p.mesh.Box({-0.29, -0.5, -0.18}, {0.29, -0.18, -0.1});  // straps
    p.mesh.Box({-0.29, -0.5, 0.1}, {0.29, -0.18, 0.18});
    Finish(p);
    json flame = json::array({Emitter("Flame", 0.35, 3, 0.35, 40, 0, 0, 2, 8, 0.08, false)});
    // Stands at the nozzle end and is turned by 180 degrees about y, so that the flame points
    // backwards. Like the smoke, it does not start by itself.
    p.children.push_back(Child("NitroFlame", Transform({0, -0.21, -0.5}, {0, 180, 0}), flame));
    return p;
}

// Pipes standing on the face, smoke rising from each opening.
Piece ExhaustPiece(int piece) {
    Piece p;
    struct Pipe {
        double x, r0, r1, top;
    };
    // Each entry gives the sideways place, the radius at the foot, the radius at the opening and
    // the height of the opening. The mesh, the dark openings and the smoke are all made from this
    // list, so they stay together when a pipe changes.
    std::vector<Pipe> pipes;
    switch (piece) {
        case 0: pipes = {{0, 0.12, 0.12, 0.3}}; break;
        case 1: pipes = {{-0.18, 0.1, 0.1, 0.25}, {0.18, 0.1, 0.1, 0.25}}; break;
        case 2: pipes = {{0, 0.18, 0.18, 0.45}}; break;
        default: pipes = {{0, 0.1, 0.2, 0.35}}; break;
    }
    p.mesh.Use("Chrome");
    for (const Pipe& pipe : pipes) p.mesh.Frustum(pipe.r0, pipe.r1, -0.5, pipe.top, kRound, true, false, Frame::At({pipe.x, 0, 0}));
    p.mesh.Use("Dark");
    // The dark plug has 0.8 of the opening's radius and ends 0.001 above the pipe, so its face
    // does not lie in the same plane as the rim, where the two could flicker.
    for (const Pipe& pipe : pipes) p.mesh.Cylinder(pipe.r1 * 0.8, pipe.top - 0.02, pipe.top + 0.001, kRound, Frame::At({pipe.x, 0, 0}));
    if (piece == 2) {
        p.mesh.Use("Chrome");
        p.mesh.Cylinder(0.26, -0.5, -0.42, kRound);  // flange
    }
    Finish(p);
    int i = 0;
    // One child per pipe in list order, so the two-pipe piece has Smoke0 and Smoke1. Each sits
    // 0.02 above its opening with 0.6 of its radius, and is turned by -90 degrees about x to send
    // the smoke up.
    for (const Pipe& pipe : pipes) {
        json smoke = json::array({Emitter("Smoke", 0.25, 0.6, 0.8, 12, 0.4, 0.3, 2, 10, pipe.r1 * 0.6, false)});
        p.children.push_back(Child("Smoke" + std::to_string(i++), Transform({pipe.x, pipe.top + 0.02, 0}, {-90, 0, 0}), smoke));
    }
    return p;
}

// Round lamps (pieces 0 to 2) and square lamps (3 to 5); the first child is the glare.
Piece LightPiece(int piece) {
    Piece p;
    const double sizes[3] = {0.2, 0.28, 0.38};
    // Both rows share three sizes: piece 1 is the round lamp and piece 4 the square one of size
    // 0.28.
    const double s = sizes[piece % 3];
    p.mesh.Use("Dark");
    if (piece < 3) {
        p.mesh.Frustum(s, s * 0.92, -0.5, -0.34, kRound, true, true);
        p.mesh.Use("Lens");
        p.mesh.Dome(s * 0.82, 0.05, s * 0.82, kRound, 4, false, Frame::At({0, -0.34, 0}));
    } else {
        p.mesh.Box({-s, -0.5, -s * 0.7}, {s, -0.36, s * 0.7});
        p.mesh.Use("Lens");
        p.mesh.Box({-s * 0.85, -0.36, -s * 0.58}, {s * 0.85, -0.33, s * 0.58});
    }
    Finish(p);
    // The flare grows with the lamp: size 0.28 gives 0.7. Its node at y = -0.28 lies in front of
    // the lens, which ends at -0.33 on the square lamps.
    json glare = json::array({{{"type", "LensFlare"}, {"brightness", 1}, {"color", json::array({1, 0.96, 0.82, 1})},
                               {"size", s * 2.5}}});
    p.children.push_back(Child("Glare", Transform({0, -0.28, 0}), glare));
    return p;
}

// Thin motifs lying on the face; the block's colour tints them.
Piece DecalPiece(int piece) {
    Piece p;
    p.mesh.Use("Decal");
    // Motifs are 0.015 thick and start on the face itself, so the upper side stands clear of the
    // block they lie on.
    const double y0 = -0.5, y1 = -0.485;
    switch (piece) {
        case 0:  // disc
            TopProfile(p.mesh, Circle2(0, 0, 0.4, kRound), y0, y1);
            break;
        case 1:  // star
            TopProfile(p.mesh, Star2(0, 0, 0.45, 0.19, 5), y0, y1);
            break;
        case 2:  // racing stripes
            TopProfile(p.mesh, Rect2(-0.32, -0.5, -0.12, 0.5), y0, y1);
            TopProfile(p.mesh, Rect2(0.12, -0.5, 0.32, 0.5), y0, y1);
            break;
        case 3:  // arrow pointing forward
            TopProfile(p.mesh, {{-0.4, 0.05}, {0.4, 0.05}, {0, 0.45}}, y0, y1);
            TopProfile(p.mesh, Rect2(-0.15, -0.45, 0.15, 0.05), y0, y1);
            break;
        case 4:  // lightning bolt
            TopProfile(p.mesh, {{-0.05, 0.45}, {0.3, 0.45}, {0.1, 0.05}, {-0.2, 0.05}}, y0, y1);
            TopProfile(p.mesh, {{-0.2, 0.05}, {0.25, 0.05}, {-0.1, -0.45}}, y0, y1);
            break;
        default:  // chequers
            TopProfile(p.mesh, Rect2(-0.4, 0.0, 0.0, 0.4), y0, y1);
            TopProfile(p.mesh, Rect2(0.0, -0.4, 0.4, 0.0), y0, y1);
            break;
    }
    Finish(p);
    return p;
}

// A plate lying on the face; its direct children carry the crew tag.
Piece PlatePiece() {
    Piece p;
    p.mesh.Use("Plate");
    p.mesh.Box({-0.42, -0.5, -0.2}, {0.42, -0.46, 0.2});
    p.mesh.Use("Dark");
    // Reaches 0.03 further than the plate on each side but ends 0.02 lower, so it shows as a dark
    // rim around it.
    p.mesh.Box({-0.45, -0.5, -0.23}, {0.45, -0.48, 0.23});
    Finish(p);
    // The tag is drawn by a small world-space canvas lying on the plate.
    json rect;
    rect["type"] = "RectTransform";
    rect["sizeDelta"] = json::array({160, 70});
    // The plate's top is at -0.46, so the text floats 0.005 above it and does not share its plane.
    rect["position"] = Vec(0, -0.455, 0);
    rect["rotation"] = Vec(90, 0, 0);
    // Scales 160 by 70 canvas units to 0.8 by 0.35 cells, which fits on the plate of 0.84 by 0.4.
    rect["scale"] = Vec(0.005, 0.005, 0.005);
    json text = json::array({{{"type", "Canvas"}, {"renderMode", "WorldSpace"}},
                             {{"type", "Text"},
                              {"text", ""},
                              {"fontSize", 44},
                              {"fontStyle", "Bold"},
                              {"alignment", "MiddleCenter"},
                              {"horizontalOverflow", "Overflow"},
                              {"verticalOverflow", "Overflow"},
                              {"color", json::array({0.1, 0.1, 0.12, 1})},
                              {"raycastTarget", false}}});
    p.children.push_back(Child("Text", rect, text));
    return p;
}

Piece HatPiece(int piece) {
    Piece p;
    switch (piece) {
        case 0:  // top hat
            p.mesh.Use("HatBlack");
            p.mesh.Cylinder(0.42, -0.5, -0.46, kRound);
            p.mesh.Cylinder(0.26, -0.46, 0.25, kRound);
            p.mesh.Use("HatRed");
            // The band is 0.005 wider than the crown of the hat, so it lies outside that wall and
            // not in it.
            p.mesh.Frustum(0.265, 0.265, -0.44, -0.34, kRound, false, false);
            break;
        case 1:  // party cone
            p.mesh.Use("HatYellow");
            p.mesh.Frustum(0.3, 0.02, -0.5, 0.4, kRound, true, false);
            p.mesh.Use("HatRed");
            p.mesh.Dome(0.08, 0.08, 0.08, 12, 4, true, Frame::At({0, 0.38, 0}));
            break;
        case 2:  // cap with a peak to the front
            p.mesh.Use("HatBlue");
            p.mesh.Dome(0.32, 0.3, 0.32, kRound, 8, true, Frame::At({0, -0.5, 0}));
            p.mesh.Box({-0.24, -0.5, 0.2}, {0.24, -0.47, 0.52});
            break;
        case 3: {  // crown
            p.mesh.Use("HatGold");
            p.mesh.Frustum(0.3, 0.32, -0.5, -0.3, kRound, true, false);
            for (int i = 0; i < 5; ++i) {
                // Five spikes, 72 degrees apart, on a circle of radius 0.3: the second one stands
                // at about x = 0.093, z = 0.285. They begin at -0.3, the upper edge of the ring.
                const double a = 2 * kPi * i / 5;
                p.mesh.Frustum(0.07, 0.0, -0.3, -0.08, 8, true, false, Frame::At({0.3 * std::cos(a), 0, 0.3 * std::sin(a)}));
            }
            p.mesh.Use("HatRed");
            p.mesh.Dome(0.05, 0.05, 0.05, 8, 3, true, Frame::At({0, -0.42, 0.31}));
            break;
        }
        case 4:  // wide-brimmed hat
            p.mesh.Use("HatBrown");
            p.mesh.Cylinder(0.48, -0.5, -0.47, kRound);
            // Narrows to 0.2 at -0.12, where the dome of the same radius closes it.
            p.mesh.Frustum(0.24, 0.2, -0.47, -0.12, kRound, false, false);
            p.mesh.Dome(0.2, 0.08, 0.2, kRound, 4, false, Frame::At({0, -0.12, 0}));
            break;
        case 5:  // horned helmet
            p.mesh.Use("HatSteel");
            p.mesh.Dome(0.3, 0.32, 0.3, kRound, 8, true, Frame::At({0, -0.5, 0}));
            p.mesh.Use("HatIvory");
            // The two horns mirror each other: the place in x and the angle change sign together,
            // so a change to one has to be made to both.
            p.mesh.Frustum(0.06, 0.01, 0, 0.3, 10, true, false, Frame::RotZ(-45, {0.22, -0.3, 0}));
            p.mesh.Frustum(0.06, 0.01, 0, 0.3, 10, true, false, Frame::RotZ(45, {-0.22, -0.3, 0}));
            break;
        default:  // propeller beanie
            p.mesh.Use("HatGreen");
            p.mesh.Dome(0.3, 0.26, 0.3, kRound, 8, true, Frame::At({0, -0.5, 0}));
            p.mesh.Use("HatYellow");
            p.mesh.Cylinder(0.02, -0.25, -0.12, 8);
            p.mesh.Box({-0.3, -0.12, -0.04}, {0.3, -0.1, 0.04});
            break;
    }
    Finish(p);
    return p;
}

Piece MakePiece(int type, int piece) {
    // The ranges follow the order of kTypeNames. Type 28 is the hat and arrives through the
    // default, so another type added behind it needs a case of its own. The piece number is
    // expected to be below the count for its type.
    const std::string name = kTypeNames[type];
    if (type <= 9) return BodyPiece(name, piece);
    if (type <= 19) return GlassPiece(name, piece);
    switch (type) {
        case 20: return SeatPiece();
        case 21: return EnginePiece(piece);
        case 22: return WheelPiece(piece);
        case 23: return NitroPiece(piece);
        case 24: return ExhaustPiece(piece);
        case 25: return LightPiece(piece);
        case 26: return DecalPiece(piece);
        case 27: return PlatePiece();
        default: return HatPiece(piece);
    }
}

void WritePiece(Writer& w, int type, int piece) {
    Piece p = MakePiece(type, piece);
    // Mesh and prefab share this path and differ in their ending: type 22, piece 3 gives
    // Blocks/Wheel/3.obj and 3.json, and the prefab is named Wheel3. Inside the prefab the path
    // has no ending.
    const std::string path = std::string("Blocks/") + kTypeNames[type] + "/" + std::to_string(piece);
    w.Obj(path + ".obj", p.mesh);
    json prefab;
    prefab["name"] = std::string(kTypeNames[type]) + std::to_string(piece);
    prefab["transform"] = Transform({});
    json components = json::array();
    MeshComponents(path, p.materials, components);
    // Added after the filter and the renderer. The convex form reuses the visible mesh, so no
    // second file is written for it.
    components.push_back(p.boxCollider ? BoxCollider() : ConvexCollider(path));
    prefab["components"] = components;
    prefab["children"] = p.children;
    w.Json(path + ".json", prefab);
}

// Wheel parts made by the arena build: the collision shape (a cylinder along y from 0 to 0.5,
// which the build turns and shifts onto the wheel), its physics material, the dust emitter, and
// the blob shadow (a soft spot lying flat, half a cell wide before the car scales it).
void WriteParts(Writer& w) {
    MeshBuilder collider;
    collider.Use("Rubber");
    // As wide as the tyre and of the same radius, but it starts at y = 0, while the tyre runs from
    // -0.25 to 0.25.
    collider.Cylinder(0.85, 0, 0.5, kRound);
    w.Obj("Blocks/Parts/WheelMeshCollider.obj", collider);

    // Tyres grip more than bare blocks and hardly bounce.
    w.Json("Blocks/Parts/WheelPhysics.json", {{"dynamicFriction", 0.8}, {"bounciness", 0.05}});

    json dust;
    dust["name"] = "WheelDust";
    dust["transform"] = Transform({});
    // Unlike the flame and the smoke, the dust starts as soon as it exists. It rises by velocity
    // alone, since its force is zero.
    dust["components"] = json::array({Emitter("Dust", 0.6, 0.8, 0.9, 25, 0.3, 0, 1, 0, 0.3, true)});
    dust["children"] = json::array();
    w.Json("Blocks/Parts/WheelDust.json", dust);

    MeshBuilder quad;
    quad.Use("Shadow");
    // A square with sides of 0.5 in the plane y = 0; the last argument turns it upwards.
    quad.Flat({{-0.25, 0, -0.25}, {0.25, 0, -0.25}, {0.25, 0, 0.25}, {-0.25, 0, 0.25}}, {0, 0, 0}, {0, 1, 0});
    w.Obj("Blocks/Parts/CreationShadow.obj", quad);
    json shadow;
    shadow["name"] = "CreationShadow";
    shadow["transform"] = Transform({});
    json components = json::array();
    MeshComponents("Blocks/Parts/CreationShadow", {"Shadow"}, components);
    shadow["components"] = components;
    shadow["children"] = json::array();
    w.Json("Blocks/Parts/CreationShadow.json", shadow);
    // Writes the picture that the Shadow material names as its main texture, so the path there and
    // the one here must match.
    WriteShadowTexture(w);
}

}  // namespace

// Returns 0 on success, 1 when writing fails and 2 for a wrong number of arguments, in which case
// nothing is written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: block_models <resources folder>\n";
        return 2;
    }
    try {
        Writer w{fs::path(argv[1])};
        WriteMaterials(w);
        WriteSeatParts(w);
        // Covers each type and piece in table order: 123 pieces with two files each. With 28
        // materials, the steering wheel and six files from WriteParts, a full run reports 281
        // files.
        for (int t = 0; t < 29; ++t)
            for (int p = 0; p < kPieceCounts[t]; ++p) WritePiece(w, t, p);
        WriteParts(w);
        std::cout << "block_models: wrote " << w.files << " files under " << argv[1] << "\n";
    } catch (const std::exception& e) {
        std::cerr << "block_models: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
