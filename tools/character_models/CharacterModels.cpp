// Writes the driver figures: resources/Characters/<i>.json (one rigged figure per character,
// rigid blocky parts with one mesh per bone), their meshes and materials, the face quad, the
// avatar (Avatars/Driver.json) and the two animation controllers (Animations/Driver.json for
// seated drivers, Animations/Idle.json for figures on the menu screens).
//
// Frames: the figure's root has y up, z forward, the feet at 0 and the hips 1.1 up. The head
// bone has x toward the neck, y to the figure's right and z forward, with the head 0.72 wide
// centred at (-0.35, 0, 0), so the face quad the game puts at (-0.35, 0, 0.36) with euler
// angles (180, 0, 90) lands upright and unmirrored on the front. The body bone stands upright at
// local euler angles (10, 0, -120), the angles the match display gives it.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr int kCharacters = 8;

std::string Num(double v, int places) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", places, v);
    std::string s = buf;
    if (s == "-0" || s.find_first_not_of("-0.") == std::string::npos) s = "0";
    while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
        const bool dot = s.back() == '.';
        s.pop_back();
        if (dot) break;
    }
    return s;
}

double Round(double v, int places) {
    const double f = std::pow(10.0, places);
    const double r = std::round(v * f) / f;
    return r == 0 ? 0.0 : r;
}

json V(Vector3 v, int places = 4) { return json::array({Round(v.x, places), Round(v.y, places), Round(v.z, places)}); }

struct Writer {
    fs::path root;
    void Text(const std::string& rel, const std::string& text) {
        const fs::path p = root / rel;
        fs::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) throw std::runtime_error("cannot write " + p.string());
    }
    void Json(const std::string& rel, const json& j) { Text(rel, j.dump(2) + "\n"); }
};

// A box in some frame: 24 corners, four per face, each face wound clockwise seen from outside.
struct Box {
    Vector3 mn, mx;
};

struct Part {
    std::vector<Box> boxes;
    std::string material;
};

// OBJ files are right-handed with counter-clockwise front faces: x is mirrored and every face
// written the other way round, which the game's reader undoes. With uv the front face (-z) maps
// the whole texture, u along +x and v along +y, and the other faces take the same projection.
std::string ObjText(const std::vector<Part>& parts, const Quaternion& toLocal, Vector3 origin, bool uv) {
    std::string v, vn, vt, f;
    int count = 0;
    for (const Part& part : parts) {
        f += "usemtl " + part.material + "\n";
        for (const Box& b : part.boxes) {
            const Vector3 lo = b.mn, hi = b.mx;
            // Corner lists seen from outside, clockwise (left-handed front faces).
            const Vector3 faces[6][5] = {
                {{0, 0, -1}, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}},
                {{0, 0, 1}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}},
                {{-1, 0, 0}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}},
                {{1, 0, 0}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}},
                {{0, 1, 0}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}},
                {{0, -1, 0}, {lo.x, lo.y, hi.z}, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}},
            };
            for (const auto& face : faces) {
                const Vector3 n = toLocal * face[0];
                vn += "vn " + Num(-n.x, 4) + " " + Num(n.y, 4) + " " + Num(n.z, 4) + "\n";
                const int ni = count / 4 + 1;
                int idx[4];
                for (int k = 0; k < 4; ++k) {
                    const Vector3 c = face[k + 1];
                    const Vector3 p = toLocal * (c - origin);
                    v += "v " + Num(-p.x, 5) + " " + Num(p.y, 5) + " " + Num(p.z, 5) + "\n";
                    if (uv) {
                        const double u = (c.x - lo.x) / (hi.x - lo.x), w = (c.y - lo.y) / (hi.y - lo.y);
                        vt += "vt " + Num(u, 4) + " " + Num(w, 4) + "\n";
                    }
                    idx[k] = ++count;
                }
                auto corner = [&](int i) {
                    return std::to_string(idx[i]) + "/" + (uv ? std::to_string(idx[i]) : std::string()) + "/" +
                           std::to_string(ni);
                };
                // Clockwise a, b, c, d written counter-clockwise: a, d, c and a, c, b.
                f += "f " + corner(0) + " " + corner(3) + " " + corner(2) + "\n";
                f += "f " + corner(0) + " " + corner(2) + " " + corner(1) + "\n";
            }
        }
    }
    return "# Blockbout driver figure, written by tools/character_models\n" + v + vt + vn + f;
}

struct Bone {
    std::string name;
    int parent;           // index, -1 for the root's child list
    Vector3 position;     // figure space, rest pose
    Quaternion rotation;  // figure space
    std::vector<Part> parts;  // in figure space
};

struct Look {
    Vector3 skin, helmet, suit;
    bool brim;
};

Look LookOf(int i) {
    const Vector3 skins[] = {{1.0f, 0.84f, 0.67f}, {0.9f, 0.67f, 0.47f}, {0.63f, 0.41f, 0.27f}, {0.98f, 0.78f, 0.63f}};
    const Vector3 helmets[] = {{0.86f, 0.2f, 0.2f},   {0.16f, 0.51f, 0.9f}, {0.24f, 0.71f, 0.31f},  {0.96f, 0.67f, 0.08f},
                               {0.55f, 0.27f, 0.78f}, {0.16f, 0.16f, 0.2f}, {0.94f, 0.94f, 0.96f}, {0.9f, 0.35f, 0.63f}};
    const Vector3 h = helmets[i % 8];
    return {skins[i % 4], h, Vector3(h.x * 0.55f + 0.1f, h.y * 0.55f + 0.1f, h.z * 0.55f + 0.1f), i % 3 == 1};
}

Box B(float x0, float y0, float z0, float x1, float y1, float z1) { return {{x0, y0, z0}, {x1, y1, z1}}; }

std::vector<Bone> Skeleton(int i) {
    const std::string skin = "Characters/Materials/Skin" + std::to_string(i % 4);
    const std::string suit = "Characters/Materials/Suit" + std::to_string(i % 8);
    const std::string helmet = "Characters/Materials/Helmet" + std::to_string(i % 8);
    const std::string dark = "Characters/Materials/Dark";
    const Quaternion up = Quaternion::identity();
    const Quaternion body = Quaternion::Euler(10, 0, -120);
    // Head frame: x down toward the neck, y to the figure's right, z forward.
    const Quaternion head = Quaternion::LookRotation(Vector3(0, 0, 1), Vector3(1, 0, 0));
    const Vector3 headAt(0, 1.6f, 0);
    auto headBox = [&](float x0, float y0, float z0, float x1, float y1, float z1) {
        // A box given in head coordinates, in figure space (the head frame is a quarter turn).
        const Vector3 a = headAt + head * Vector3(x0, y0, z0), b = headAt + head * Vector3(x1, y1, z1);
        return Box{Vector3::Min(a, b), Vector3::Max(a, b)};
    };
    std::vector<Part> headParts = {{{headBox(-0.71f, -0.36f, -0.355f, 0.01f, 0.36f, 0.355f)}, skin}};
    std::vector<Box> hat = {headBox(-0.8f, -0.4f, -0.4f, -0.7f, 0.4f, 0.4f), headBox(-0.8f, -0.4f, -0.4f, -0.2f, 0.4f, -0.355f),
                            headBox(-0.8f, 0.355f, -0.4f, -0.3f, 0.4f, 0.3f), headBox(-0.8f, -0.4f, -0.4f, -0.3f, -0.355f, 0.3f)};
    if (LookOf(i).brim) hat.push_back(headBox(-0.76f, -0.4f, 0.36f, -0.7f, 0.4f, 0.52f));
    headParts.push_back({hat, helmet});

    std::vector<Bone> b;
    b.push_back({"Root_jnt", -1, {0, 0, 0}, up, {}});
    b.push_back({"Hips_jnt", 0, {0, 1.1f, 0}, up, {{{B(-0.26f, 0.98f, -0.15f, 0.26f, 1.2f, 0.15f)}, suit}}});
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? -0.14f : 0.14f;
        const std::string s = side == 0 ? "Left" : "Right";
        const int hips = 1;
        b.push_back({"UpperLeg_" + s + "_jnt", hips, {x, 1.02f, 0}, up,
                     {{{B(x - 0.1f, 0.52f, -0.11f, x + 0.1f, 1.02f, 0.11f)}, suit}}});
        b.push_back({"LowerLeg_" + s + "_jnt", static_cast<int>(b.size()) - 1, {x, 0.52f, 0}, up,
                     {{{B(x - 0.09f, 0.07f, -0.1f, x + 0.09f, 0.52f, 0.1f)}, suit}}});
        b.push_back({"Foot_" + s + "_jnt", static_cast<int>(b.size()) - 1, {x, 0.05f, 0}, up,
                     {{{B(x - 0.1f, 0, -0.1f, x + 0.1f, 0.12f, 0.24f)}, dark}}});
    }
    const int bodyIndex = static_cast<int>(b.size());
    b.push_back({"Body_jnt", 1, {0, 1.15f, 0}, body, {{{B(-0.27f, 1.15f, -0.16f, 0.27f, 1.56f, 0.16f)}, suit}}});
    const int spineIndex = static_cast<int>(b.size());
    b.push_back({"Spine_jnt", bodyIndex, {0, 1.55f, 0}, up, {{{B(-0.1f, 1.54f, -0.08f, 0.1f, 1.61f, 0.08f)}, skin}}});
    b.push_back({"Head_jnt", spineIndex, headAt, head, headParts});
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? -0.35f : 0.35f;
        const std::string s = side == 0 ? "Left" : "Right";
        b.push_back({"UpperArm_" + s + "_jnt", spineIndex, {x, 1.5f, 0}, up,
                     {{{B(x - 0.08f, 1.24f, -0.08f, x + 0.08f, 1.56f, 0.08f)}, suit}}});
        b.push_back({"LowerArm_" + s + "_jnt", static_cast<int>(b.size()) - 1, {x, 1.26f, 0}, up,
                     {{{B(x - 0.07f, 1.02f, -0.07f, x + 0.07f, 1.26f, 0.07f)}, suit}}});
        b.push_back({"Hand_" + s + "_jnt", static_cast<int>(b.size()) - 1, {x, 1.02f, 0}, up,
                     {{{B(x - 0.07f, 0.9f, -0.06f, x + 0.07f, 1.02f, 0.06f)}, dark}}});
    }
    return b;
}

std::string PathOf(const std::vector<Bone>& bones, int i) {
    std::string p = bones[static_cast<size_t>(i)].name;
    for (int at = bones[static_cast<size_t>(i)].parent; at >= 0; at = bones[static_cast<size_t>(at)].parent)
        p = bones[static_cast<size_t>(at)].name + "/" + p;
    return p;
}

json Transform(Vector3 p, Vector3 euler, Vector3 s = {1, 1, 1}) {
    return {{"position", V(p)}, {"rotation", V(euler, 3)}, {"scale", V(s)}};
}

json Figure(Writer& w, int i) {
    const std::vector<Bone> bones = Skeleton(i);
    std::vector<json> nodes(bones.size());
    // Every figure has the same shape (one head has a visor); materials make the characters.
    const std::string brim = LookOf(i).brim ? "Visor" : "";
    for (size_t k = 0; k < bones.size(); ++k) {
        const Bone& bone = bones[k];
        Vector3 localPos = bone.position;
        Quaternion localRot = bone.rotation;
        if (bone.parent >= 0) {
            const Bone& parent = bones[static_cast<size_t>(bone.parent)];
            const Quaternion inv = Quaternion::Inverse(parent.rotation);
            localPos = inv * (bone.position - parent.position);
            localRot = inv * bone.rotation;
        }
        json node = {{"name", bone.name}, {"transform", Transform(localPos, localRot.eulerAngles())}};
        json comps = json::array();
        if (!bone.parts.empty()) {
            const std::string mesh = "Characters/Meshes/" + bone.name + (bone.name == "Head_jnt" ? brim : "");
            w.Text(mesh + ".obj", ObjText(bone.parts, Quaternion::Inverse(bone.rotation), bone.position, false));
            json mats = json::array();
            for (const Part& p : bone.parts) mats.push_back(p.material);
            comps.push_back({{"type", "MeshFilter"}, {"mesh", mesh}});
            comps.push_back({{"type", "MeshRenderer"}, {"materials", mats}});
        }
        node["components"] = comps;
        node["children"] = json::array();
        nodes[k] = node;
    }
    // Children into parents, deepest first.
    for (size_t k = bones.size(); k-- > 1;)
        nodes[static_cast<size_t>(bones[k].parent)]["children"].insert(
            nodes[static_cast<size_t>(bones[k].parent)]["children"].begin(), nodes[k]);
    return {{"name", "Character" + std::to_string(i)},
            {"transform", Transform({0, 0, 0}, {0, 0, 0})},
            {"components",
             json::array({{{"type", "Animator"}, {"controller", "Animations/Driver"}, {"avatar", "Avatars/Driver"}}})},
            {"children", json::array({nodes[0]})}};
}

json Key(float t, Vector3 e) { return json::array({t, Round(e.x, 3), Round(e.y, 3), Round(e.z, 3)}); }

json Curve(const std::string& path, std::vector<json> keys) { return {{"path", path}, {"rotation", keys}}; }

void Animations(Writer& w) {
    const std::vector<Bone> bones = Skeleton(0);
    auto path = [&](const std::string& name) {
        for (size_t k = 0; k < bones.size(); ++k)
            if (bones[k].name == name) return PathOf(bones, static_cast<int>(k));
        throw std::runtime_error("no bone " + name);
    };
    // Seated: thighs forward, shins down, arms forward with bent elbows (the hand and foot goals
    // of the seat pull them the rest of the way; the bends tell the solver which way to fold).
    json seated = json::array();
    for (const char* s : {"Left", "Right"}) {
        seated.push_back(Curve(path(std::string("UpperLeg_") + s + "_jnt"), {Key(0, {-80, 0, 0})}));
        seated.push_back(Curve(path(std::string("LowerLeg_") + s + "_jnt"), {Key(0, {70, 0, 0})}));
        seated.push_back(Curve(path(std::string("UpperArm_") + s + "_jnt"), {Key(0, {-40, 0, 0})}));
        seated.push_back(Curve(path(std::string("LowerArm_") + s + "_jnt"), {Key(0, {-40, 0, 0})}));
    }
    json stepping = json::array();
    for (int side = 0; side < 2; ++side) {
        const std::string s = side == 0 ? "Left" : "Right";
        const float a = side == 0 ? 25.0f : -25.0f;
        stepping.push_back(Curve(path("UpperLeg_" + s + "_jnt"), {Key(0, {a, 0, 0}), Key(0.3f, {-a, 0, 0}), Key(0.6f, {a, 0, 0})}));
        stepping.push_back(Curve(path("LowerLeg_" + s + "_jnt"), {Key(0, {10, 0, 0}), Key(0.3f, {30, 0, 0}), Key(0.6f, {10, 0, 0})}));
        stepping.push_back(Curve(path("UpperArm_" + s + "_jnt"), {Key(0, {-a, 0, 0}), Key(0.3f, {a, 0, 0}), Key(0.6f, {-a, 0, 0})}));
    }
    w.Json("Animations/Driver.json",
           {{"default", "Seated"},
            {"states", json::array({{{"name", "Seated"}, {"length", 1}, {"loop", true}, {"speed", 1}, {"curves", seated}},
                                    {{"name", "Stepping"}, {"length", 0.6}, {"loop", true}, {"speed", 1}, {"curves", stepping}}})}});
    json idle = json::array();
    for (int side = 0; side < 2; ++side) {
        const std::string s = side == 0 ? "Left" : "Right";
        const float out = side == 0 ? -6.0f : 6.0f;
        idle.push_back(Curve(path("UpperArm_" + s + "_jnt"),
                             {Key(0, {0, 0, out}), Key(1, {-4, 0, out * 1.6f}), Key(2, {0, 0, out})}));
        idle.push_back(Curve(path("LowerArm_" + s + "_jnt"), {Key(0, {-8, 0, 0}), Key(1, {-14, 0, 0}), Key(2, {-8, 0, 0})}));
    }
    w.Json("Animations/Idle.json",
           {{"default", "Idle"},
            {"states", json::array({{{"name", "Idle"}, {"length", 2}, {"loop", true}, {"speed", 1}, {"curves", idle}}})}});

    const std::map<std::string, std::string> avatar = {
        {"Hips", "Hips_jnt"},
        {"LeftUpperLeg", "UpperLeg_Left_jnt"},   {"RightUpperLeg", "UpperLeg_Right_jnt"},
        {"LeftLowerLeg", "LowerLeg_Left_jnt"},   {"RightLowerLeg", "LowerLeg_Right_jnt"},
        {"LeftFoot", "Foot_Left_jnt"},           {"RightFoot", "Foot_Right_jnt"},
        {"Spine", "Body_jnt"},                   {"Chest", "Spine_jnt"},
        {"Head", "Head_jnt"},                    {"LeftUpperArm", "UpperArm_Left_jnt"},
        {"RightUpperArm", "UpperArm_Right_jnt"}, {"LeftLowerArm", "LowerArm_Left_jnt"},
        {"RightLowerArm", "LowerArm_Right_jnt"}, {"LeftHand", "Hand_Left_jnt"},
        {"RightHand", "Hand_Right_jnt"}};
    json map = json::object();
    for (const auto& [part, bone] : avatar) map[part] = path(bone);
    w.Json("Avatars/Driver.json", {{"bones", map}});
}

void Materials(Writer& w) {
    auto mat = [&](const std::string& name, const std::string& shader, Vector3 c) {
        w.Json("Characters/Materials/" + name + ".json",
               {{"shader", shader}, {"color", json::array({Round(c.x, 3), Round(c.y, 3), Round(c.z, 3), 1})}});
    };
    for (int i = 0; i < 4; ++i) mat("Skin" + std::to_string(i), "Standard", LookOf(i).skin);
    for (int i = 0; i < 8; ++i) {
        mat("Helmet" + std::to_string(i), "Standard", LookOf(i).helmet);
        mat("Suit" + std::to_string(i), "Standard", LookOf(i).suit);
    }
    mat("Dark", "Standard", {0.16f, 0.16f, 0.18f});
    w.Json("Characters/Materials/Face.json",
           {{"shader", "Transparent/Cutout"}, {"color", json::array({1, 1, 1, 1})}, {"floats", {{"_Cutoff", 0.5}}}});
}

// The face quad: a unit box (the game scales it thin); its -z side, the front, shows the face
// texture with cell (0, 0) at the lower left.
void Face(Writer& w) {
    const std::vector<Part> parts = {{{B(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f)}, "Face"}};
    w.Text("Characters/Face.obj", ObjText(parts, Quaternion::identity(), Vector3::zero(), true));
    w.Json("Characters/Face.json", {{"name", "Face"},
                                    {"transform", Transform({0, 0, 0}, {0, 0, 0})},
                                    {"components", json::array({{{"type", "MeshFilter"}, {"mesh", "Characters/Face"}},
                                                                {{"type", "MeshRenderer"},
                                                                 {"materials", json::array({"Characters/Materials/Face"})}}})},
                                    {"children", json::array()}});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: character_models <resources folder>\n";
        return 2;
    }
    try {
        Writer w{fs::path(argv[1])};
        Materials(w);
        Face(w);
        Animations(w);
        for (int i = 0; i < kCharacters; ++i) w.Json("Characters/" + std::to_string(i) + ".json", Figure(w, i));
    } catch (const std::exception& e) {
        std::cerr << "character_models: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
