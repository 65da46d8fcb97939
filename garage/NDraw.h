#pragma once
// The driver face editor. For now it holds the 12 x 12 colour palette that faces and decals
// index; the editor itself builds on it.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

class NDraw : public engine::Behaviour {
public:
    // ---- Palette (garage/NDrawPalette.cpp)
    // Swatch a of a G x G picker: row a / G, column a % G. Row 0 runs from white to dark grey;
    // each further row is one hue from pale to pure (column G / 2) to dark.
    static std::vector<engine::Color> PaletteColors(int G);
    int ColorGridSize = 12;
    static inline std::vector<engine::Color> kColors = PaletteColors(12);
    // Palette colour of an index, or colour 0 for an index outside the palette (colours come
    // from designs and faces made elsewhere).
    static engine::Color PaletteColor(int index);
};
