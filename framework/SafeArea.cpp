/*
 * Answers both questions from the device's reported screen size alone, keeping no state of its
 * own.
 */
#include "framework/SafeArea.h"

#include "engine/core/Scene.h"
#include "engine/platform/Device.h"

using namespace engine;

BLOCKBOUT_COMPONENT(SafeArea);

Rect SafeArea::GetSafeArea() {
    return Rect(0, 0, static_cast<float>(Device::ScreenWidth()), static_cast<float>(Device::ScreenHeight()));
}

bool SafeArea::IsiPhoneXAspectRatio() {
    const float w = static_cast<float>(Device::ScreenWidth()), h = static_cast<float>(Device::ScreenHeight());
    if (w <= 0 || h <= 0) return false;
    // Both orientations count: 1125 by 2436 gives 21.65, which rounds to 22.
    return Mathf::RoundToInt(w / h * 10) == 22 || Mathf::RoundToInt(h / w * 10) == 22;
}
