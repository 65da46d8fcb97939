#pragma once
// An integer cell of the build grid: the position of a block and the key of a car's block table.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Math.h"

struct Vec3 {
    int32_t x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(int32_t X, int32_t Y, int32_t Z) : x(X), y(Y), z(Z) {}
    // Each component rounded to the nearest integer, halves to the even neighbour.
    explicit Vec3(const engine::Vector3& a);

    bool Equals(const Vec3& other) const { return *this == other; }
    // An absent cell equals nothing.
    bool Equals(const Vec3* other) const { return other != nullptr && *this == *other; }
    // x ^ (y * 27644437) ^ (z * 1073676287), wrapping in 32 bits.
    int32_t GetHashCode() const;
    // "(x,y,z)" with invariant integers and no blanks.
    std::string ToString() const;

    friend constexpr bool operator==(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    // Exact comparison of each float component with the int converted to float.
    friend bool operator==(const engine::Vector3& a, const Vec3& b) {
        return a.x == static_cast<float>(b.x) && a.y == static_cast<float>(b.y) && a.z == static_cast<float>(b.z);
    }

    // Wrapping component-wise sum.
    friend Vec3 operator+(const Vec3& a, const Vec3& b);
    // Each component: (int as float + float) in single precision, rounded half to even.
    friend Vec3 operator+(const Vec3& a, const engine::Vector3& b);
    // Each component: (float - int as float), rounded half to even.
    friend Vec3 operator-(const engine::Vector3& a, const Vec3& b);
};

template <>
struct std::hash<Vec3> {
    size_t operator()(const Vec3& v) const noexcept { return static_cast<uint32_t>(v.GetHashCode()); }
};
