#pragma once
// Comparing two pictures of one frame drawn two ways.
#include <cstdlib>
#include <vector>

#include "engine/core/Math.h"

// Share of pixels (0..1) that differ by more than `levels` in any colour channel; 1 when the
// pictures are empty or of different sizes.
inline float ShareDiffering(const std::vector<engine::Color32>& a, const std::vector<engine::Color32>& b, int levels) {
    if (a.size() != b.size() || a.empty()) return 1;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const engine::Color32 x = a[i], y = b[i];
        if (std::abs(x.r - y.r) > levels || std::abs(x.g - y.g) > levels || std::abs(x.b - y.b) > levels) ++n;
    }
    return static_cast<float>(n) / static_cast<float>(a.size());
}
