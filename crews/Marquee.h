#pragma once
// The two-copy marquee of the crew screens' scrolling lines (join-row headers, the motto line):
// a line that fits its lane stands centred, a longer one runs right to left with its copy behind.
#include <algorithm>

#include "engine/ui/RectTransform.h"
#include "framework/CustomExtensions.h"

namespace crews {

// A line this much narrower than its lane stands still.
constexpr float kMarqueeMargin = 70;
constexpr float kMarqueeStartX = 100;
constexpr float kMarqueeParkedX = 9999;
constexpr float kMarqueeSpeed = 50;  // units per second before the canvas scale

inline float MarqueeWidth(const engine::RectTransform* r) { return r ? r->sizeDelta().x : 0.0f; }
inline float MarqueeX(const engine::RectTransform* r) { return r ? r->anchoredPosition().x : 0.0f; }

// Places a line and its copy in a lane of width L; true when the line has to scroll.
inline bool MarqueePlace(engine::RectTransform* a, engine::RectTransform* b, float L, float gap) {
    if (!a || !b) return false;
    const float w = MarqueeWidth(a);
    if (w < L - kMarqueeMargin) {
        CustomExtensions::anchoredPositionX(a, L * 0.5f - w * 0.5f);
        CustomExtensions::anchoredPositionX(b, kMarqueeParkedX);
        return false;
    }
    CustomExtensions::anchoredPositionX(a, kMarqueeStartX);
    CustomExtensions::anchoredPositionX(b, kMarqueeStartX + w + gap);
    return true;
}

// Moves both copies left by `step`; a copy that has left the lane goes behind the other, never
// nearer than the lane's right edge. Widths are read afresh: the text may have changed.
inline void MarqueeMove(engine::RectTransform* a, engine::RectTransform* b, float L, float gap, float step) {
    if (!a || !b) return;
    CustomExtensions::anchoredPositionX(a, MarqueeX(a) - step);
    CustomExtensions::anchoredPositionX(b, MarqueeX(b) - step);
    if (MarqueeX(a) < -MarqueeWidth(a))
        CustomExtensions::anchoredPositionX(a, std::max(L, MarqueeX(b) + MarqueeWidth(b) + gap));
    if (MarqueeX(b) < -MarqueeWidth(b))
        CustomExtensions::anchoredPositionX(b, std::max(L, MarqueeX(a) + MarqueeWidth(a) + gap));
}

}  // namespace crews
