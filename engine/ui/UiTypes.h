#pragma once
// Small value types shared by texts and layouts.
#include <nlohmann/json.hpp>

#include "engine/ui/EnumFields.h"

namespace engine {

// Where content sits in its rectangle: rows upper / middle / lower, columns left / center / right.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};
BLOCKBOUT_ENUM_FIELD(TextAnchor, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                     "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight");

// 0 left, 0.5 centre, 1 right.
inline float HorizontalFraction(TextAnchor a) { return static_cast<int>(a) % 3 * 0.5f; }
// 0 top, 0.5 middle, 1 bottom.
inline float VerticalFractionFromTop(TextAnchor a) { return static_cast<int>(a) / 3 * 0.5f; }

// Padding inside a layout group. In files: [left, right, top, bottom].
struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    int horizontal() const { return left + right; }
    int vertical() const { return top + bottom; }
    bool operator==(const RectOffset&) const = default;
};

template <>
struct FieldTraits<RectOffset> {
    static void Write(nlohmann::json& j, const RectOffset& v) { j = {v.left, v.right, v.top, v.bottom}; }
    static bool Read(const nlohmann::json& j, RectOffset& v) {
        if (!j.is_array() || j.size() != 4) return false;
        for (auto& e : j)
            if (!e.is_number()) return false;
        v = {j[0].get<int>(), j[1].get<int>(), j[2].get<int>(), j[3].get<int>()};
        return true;
    }
};

}  // namespace engine
