/*
 * Fills the picker's colour table one row at a time, the grey ramp first and then a hue per row,
 * and looks entries up by index with colour 0 as the fallback.
 */
#include "engine/core/Scene.h"
#include "garage/NDraw.h"

using namespace engine;

BLOCKBOUT_COMPONENT(NDraw);

std::vector<Color> NDraw::PaletteColors(int G) {
    std::vector<Color> out;
    if (G <= 0) return out;
    const float g = static_cast<float>(G);
    out.reserve(static_cast<size_t>(G) * static_cast<size_t>(G));
    for (int a = 0; a < G * G; ++a) {
        const int r = a / G;
        const int c = a % G;
        const float cf = static_cast<float>(c);
        if (r == 0) {
            out.push_back(Color::HSVToRGB(0, 0, 1 - cf / g));
            continue;
        }
        // Dividing by G - 1 keeps the last hue below 1, which would repeat the red of row 1: for G
        // = 12 the last row gets 10 / 11.
        const float hue = static_cast<float>(r - 1) / static_cast<float>(G - 1);
        const float d = 2 * cf / g;
        const float sat = c < G / 2 ? 0.15f + 0.85f * Mathf::Min(d, 1.0f) : 1 - 0.85f * Mathf::Min(d - 1, 1.0f);
        const float val = Mathf::Min(2 - 2 * Mathf::Min(cf / g, 1.0f), 1.0f);
        out.push_back(Color::HSVToRGB(hue, sat, val));
    }
    return out;
}

Color NDraw::PaletteColor(int index) {
    if (kColors.empty()) return Color();
    if (index < 0 || index >= static_cast<int>(kColors.size())) index = 0;
    return kColors[static_cast<size_t>(index)];
}
