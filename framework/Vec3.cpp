/*
 * Rounds, hashes, prints and adds grid cells. Cell sums wrap in 32 bits, while sums and
 * differences with a float vector are worked out in float and rounded back to a cell.
 */
#include "framework/Vec3.h"

#include "engine/core/Text.h"

using namespace engine;

Vec3::Vec3(const Vector3& a) : x(Mathf::RoundToInt(a.x)), y(Mathf::RoundToInt(a.y)), z(Mathf::RoundToInt(a.z)) {}

int32_t Vec3::GetHashCode() const {
    // Unsigned products wrap, where signed overflow would be undefined. Cell (1, 2, 0) gives 1 ^
    // 55288874, which is 55288875.
    uint32_t h = static_cast<uint32_t>(x) ^ (static_cast<uint32_t>(y) * 27644437u) ^
                 (static_cast<uint32_t>(z) * 1073676287u);
    return static_cast<int32_t>(h);
}

std::string Vec3::ToString() const {
    return "(" + text::FormatInt(x) + "," + text::FormatInt(y) + "," + text::FormatInt(z) + ")";
}

namespace {
int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
}  // namespace

Vec3 operator+(const Vec3& a, const Vec3& b) { return {WrapAdd(a.x, b.x), WrapAdd(a.y, b.y), WrapAdd(a.z, b.z)}; }

Vec3 operator+(const Vec3& a, const Vector3& b) {
    return {Mathf::RoundToInt(static_cast<float>(a.x) + b.x), Mathf::RoundToInt(static_cast<float>(a.y) + b.y),
            Mathf::RoundToInt(static_cast<float>(a.z) + b.z)};
}

Vec3 operator-(const Vector3& a, const Vec3& b) {
    return {Mathf::RoundToInt(a.x - static_cast<float>(b.x)), Mathf::RoundToInt(a.y - static_cast<float>(b.y)),
            Mathf::RoundToInt(a.z - static_cast<float>(b.z))};
}
