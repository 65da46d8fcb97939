#pragma once
// The development overlay's line of frame statistics (draw calls, triangles, binds, uploads),
// in the screen's lower left corner above everything else.
#include "engine/core/Component.h"

namespace engine {

class Text;

class FrameStatsLine : public Behaviour {
public:
    // Puts the line on screen for the rest of the run (once).
    static void Show();
    void LateUpdate() override;

private:
    Text* text_ = nullptr;
    char line_[160] = {};
};

}  // namespace engine
