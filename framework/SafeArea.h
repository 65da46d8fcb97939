#pragma once
// The part of the screen the interface fits into.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

class SafeArea : public engine::Component {
public:
    // The whole screen: x 0, y 0, the screen's width and height in pixels.
    static engine::Rect GetSafeArea();
    // Whether the screen has the 2.2 : 1 shape of notched phones.
    static bool IsiPhoneXAspectRatio();
};
