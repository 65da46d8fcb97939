#pragma once
// Canvases: the roots of interface trees.
//
// A screen-space root canvas covers the screen (engine/platform/Device's size): its rect is the
// screen divided by its scale factor, scaled back up, so that world space under it is screen
// pixels with the origin at the bottom left. World-space canvases keep their own transform
// (floating health bars, name tags) and are drawn in the 3-D scene; pointer tests skip them.
//
// Draw order: root canvases (and nested ones with overrideSorting) by sortingOrder, equal
// orders in the order they were enabled; inside a canvas, depth first in child order, later on
// top. A canvas takes pointer events when it, or a canvas it is nested in, carries an enabled
// GraphicRaycaster.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/EnumFields.h"

namespace engine {

class Canvas;
class Graphic;
class RectTransform;

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };
BLOCKBOUT_ENUM_FIELD(RenderMode, "ScreenSpaceOverlay", "ScreenSpaceCamera", "WorldSpace");

// One visible graphic of the frame, for the renderer and the pointer tests.
struct UIDrawItem {
    Graphic* graphic = nullptr;
    Canvas* rootCanvas = nullptr;
    // The canvas whose sorting order places it (the root or a nested canvas with overrideSorting).
    Canvas* sortingCanvas = nullptr;
    int sortingOrder = 0;
    // Multiply every vertex colour by this: the graphic's tint times the canvas groups' alpha.
    Color tint = Color::white();
    // Inside a RectMask2D or Mask: draw only within clipRect (world space of the root canvas).
    bool clipped = false;
    Rect clipRect;
    // Whether pointer tests may hit it (raycast target, raycaster, groups, screen space).
    bool raycastable = false;
    // False for a mask's own graphic when the mask hides it: not drawn, still hit-tested.
    bool visible = true;
};

class Canvas : public Behaviour {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    // A nested canvas with its own place in the draw order.
    bool overrideSorting = false;
    // Sprite pixels per interface unit at scale 1 (set by a CanvasScaler when there is one).
    float referencePixelsPerUnit = 100;

    bool isRootCanvas() const;
    Canvas* rootCanvas() const;
    RectTransform* rectTransform() const;
    // Interface units to screen pixels (from the CanvasScaler, else the one set here).
    float scaleFactor() const;
    void SetScaleFactor(float f);
    // The canvas's rectangle in screen pixels.
    Rect pixelRect() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Fields(FieldIO& io) override;

    // Enabled canvases, in the order they were enabled.
    static const std::vector<Canvas*>& allCanvases();
    // Screen-space root canvases take the screen size and scale factor.
    static void UpdateRootRects();
    // Root rects, then every layout group and size fitter. The interface's frame step runs it
    // before pointer events; the renderer runs it again before drawing.
    static void ForceUpdateCanvases();
    // Every visible graphic of every canvas, back to front.
    static std::vector<UIDrawItem> BuildDrawList();
    // The same into `out`, whose storage is kept.
    static void BuildDrawList(std::vector<UIDrawItem>& out);

private:
    float scaleFactor_ = 1;
};

// Sizes the canvas on its object to the screen.
class CanvasScaler : public Behaviour {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1;
    Vector2 referenceResolution{800, 600};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    // 0 matches the width, 1 the height, in between a blend on a logarithmic scale.
    float matchWidthOrHeight = 0;
    float referencePixelsPerUnit = 100;

    // The scale factor for a screen of this size in pixels.
    float ComputeScale(Vector2 screen) const;
    void Fields(FieldIO& io) override;
};
BLOCKBOUT_ENUM_FIELD(CanvasScaler::ScaleMode, "ConstantPixelSize", "ScaleWithScreenSize");
BLOCKBOUT_ENUM_FIELD(CanvasScaler::ScreenMatchMode, "MatchWidthOrHeight", "Expand", "Shrink");

// Lets pointer events reach the graphics of its canvas.
class GraphicRaycaster : public Behaviour {
public:
    void Fields(FieldIO&) override {}
};

// Alpha, interactivity and pointer blocking for a whole subtree.
class CanvasGroup : public Behaviour {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    // Parent groups above this one have no say.
    bool ignoreParentGroups = false;

    void Fields(FieldIO& io) override;

    // The combined verdict of the enabled groups on the object and its parents.
    static bool AllowsInteraction(const GameObject* go);
    static bool BlocksRaycasts(const GameObject* go);
    static float Alpha(const GameObject* go);
};

}  // namespace engine
