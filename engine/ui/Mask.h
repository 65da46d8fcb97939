#pragma once
// Clipping for scrolled lists and marquees: the children of a mask are drawn, and take
// pointer events, only inside the mask's rectangle. A Mask's own graphic is drawn only with
// showMaskGraphic (it takes pointer events either way); a RectMask2D needs no graphic. Both
// clip to the rectangle's screen bounds (the renderer scissors to UIDrawItem::clipRect).
#include "engine/core/Component.h"

namespace engine {

class Mask : public Behaviour {
public:
    bool showMaskGraphic = true;
    void Fields(FieldIO& io) override;
};

class RectMask2D : public Behaviour {
public:
    void Fields(FieldIO&) override {}
};

}  // namespace engine
