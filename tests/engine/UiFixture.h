/*
 * Resets the global input, pointer and screen state around a test and offers short builders for
 * small interface trees. MakeCanvas makes the root, MakeRect hangs rects below it, and MakeBox
 * adds an image that can be drawn and hit. Centre turns a built object back into a screen point
 * for an injected tap, which Frame then processes.
 */
#pragma once
// Interface tests: a fresh world with input, pointer state and a 1280 x 720 screen.
#include <gtest/gtest.h>

#include <string>

#include "EngineFixture.h"
#include "engine/input/Input.h"
#include "engine/platform/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

class UiTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Input::Reset();
        engine::EventSystem::Reset();
        engine::Device::SetScreenSize(1280, 720);
    }
    // The base class goes last here and first in SetUp, so the interface state is cleared inside
    // its lifetime.
    void TearDown() override {
        engine::EventSystem::Reset();
        engine::Input::Reset();
        engine::Device::Reset();
        EngineTest::TearDown();
    }

    void Frame() { Frames(1, 1.0f / 60.0f); }

    // A screen-space canvas that takes pointer events.
    engine::GameObject* MakeCanvas(const std::string& name, int sortingOrder = 0) {
        auto* go = engine::GameObject::Create(name);
        go->UseTransform<engine::RectTransform>();
        auto* c = go->AddComponent<engine::Canvas>();
        c->sortingOrder = sortingOrder;
        go->AddComponent<engine::GraphicRaycaster>();
        // Brings the root rects up to date now, so a test can build meshes before its first frame.
        engine::Canvas::UpdateRootRects();
        return go;
    }

    // A child rect placed by anchors, pivot, anchored position and size delta.
    engine::GameObject* MakeRect(const std::string& name, engine::GameObject* parent, engine::Vector2 anchorMin,
                                 engine::Vector2 anchorMax, engine::Vector2 pivot, engine::Vector2 position,
                                 engine::Vector2 size) {
        auto* go = engine::GameObject::Create(name);
        auto* rt = go->UseTransform<engine::RectTransform>();
        rt->SetParent(parent->transform(), false);
        rt->SetAnchors(anchorMin, anchorMax);
        rt->SetPivot(pivot);
        rt->SetAnchoredPosition(position);
        // The size delta is added to the span between the anchors: with equal anchors it is the
        // size itself, and with full stretch zero means as large as the parent.
        rt->SetSizeDelta(size);
        return go;
    }

    // A centred box of the given size at a screen point, with an image.
    engine::Image* MakeBox(const std::string& name, engine::GameObject* parent, engine::Vector2 bottomLeft,
                           engine::Vector2 size) {
        // Zero anchors and pivot make the position the box's bottom-left corner, counted from the
        // parent's: {100, 100} with {300, 50} covers x 100 to 400.
        auto* go = MakeRect(name, parent, {0, 0}, {0, 0}, {0, 0}, bottomLeft, size);
        return go->AddComponent<engine::Image>();
    }

    static engine::Rect ScreenRect(engine::GameObject* go) {
        // The cast is unchecked, so the object must have a RectTransform.
        return static_cast<engine::RectTransform*>(go->transform())->GetScreenRect();
    }
    static engine::Vector2 Centre(engine::GameObject* go) { return ScreenRect(go).center(); }
};
