/*
 * Reads and writes vectors, quaternions, colours and rects as flat JSON number lists. The readers
 * pass through Floats, which throws on a wrong shape; FieldTraits in Fields.h catches that and
 * reports false. Numbers land in a local buffer first, so the target keeps its old value when a
 * read throws.
 */
#include "engine/core/Fields.h"

namespace engine {
namespace {
bool Floats(const nlohmann::json& j, float* out, size_t n) {
    // The length must match exactly: a Vector2 accepts [1, 2] but neither [1] nor [1, 2, 3].
    if (!j.is_array() || j.size() != n) throw nlohmann::json::type_error::create(302, "expected a list of numbers", &j);
    for (size_t i = 0; i < n; ++i) {
        if (!j[i].is_number()) throw nlohmann::json::type_error::create(302, "expected a number", &j);
        out[i] = j[i].get<float>();
    }
    return true;
}
}  // namespace

void to_json(nlohmann::json& j, const Vector2& v) { j = {v.x, v.y}; }
void from_json(const nlohmann::json& j, Vector2& v) {
    float f[2];
    Floats(j, f, 2);
    v = {f[0], f[1]};
}
void to_json(nlohmann::json& j, const Vector3& v) { j = {v.x, v.y, v.z}; }
void from_json(const nlohmann::json& j, Vector3& v) {
    float f[3];
    Floats(j, f, 3);
    v = {f[0], f[1], f[2]};
}
void to_json(nlohmann::json& j, const Vector4& v) { j = {v.x, v.y, v.z, v.w}; }
void from_json(const nlohmann::json& j, Vector4& v) {
    float f[4];
    Floats(j, f, 4);
    v = {f[0], f[1], f[2], f[3]};
}
void to_json(nlohmann::json& j, const Quaternion& v) { j = {v.x, v.y, v.z, v.w}; }
void from_json(const nlohmann::json& j, Quaternion& v) {
    float f[4];
    Floats(j, f, 4);
    v.x = f[0];
    v.y = f[1];
    v.z = f[2];
    v.w = f[3];
}
void to_json(nlohmann::json& j, const Color& v) { j = {v.r, v.g, v.b, v.a}; }
void from_json(const nlohmann::json& j, Color& v) {
    // Colours may be written with or without alpha.
    if (j.is_array() && j.size() == 3) {
        // With alpha left out the colour is opaque: [1, 0.5, 0] reads as (1, 0.5, 0, 1).
        float f[3];
        Floats(j, f, 3);
        v = Color(f[0], f[1], f[2], 1);
        return;
    }
    // Anything but a three-element list ends here, non-lists included, and Floats throws unless it
    // holds four numbers.
    float f[4];
    Floats(j, f, 4);
    v = Color(f[0], f[1], f[2], f[3]);
}
void to_json(nlohmann::json& j, const Rect& v) { j = {v.x, v.y, v.width, v.height}; }
void from_json(const nlohmann::json& j, Rect& v) {
    float f[4];
    Floats(j, f, 4);
    v.x = f[0];
    v.y = f[1];
    v.width = f[2];
    v.height = f[3];
}

}  // namespace engine
