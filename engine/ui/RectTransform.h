#pragma once
// The transform of interface objects: a rectangle placed inside its parent's rectangle by
// anchors (fractions of the parent, min and max corner), a pivot (fraction of its own rect),
// an anchored position (pivot relative to the anchors' reference point) and a size delta (the
// size beyond the anchors' span). Local position x, y follow from these and the parent's rect;
// setting the local or world position directly moves the anchored position instead. Rotation,
// scale and local z are the Transform's as usual.
//
// In a file: "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
// "pivot": [0.5, 0.5], "anchoredPosition": [0, 0], "sizeDelta": [0, 0]} (optionally
// "offsetMin" / "offsetMax", and the Transform's "position" for z, "rotation", "scale").
#include "engine/core/Transform.h"

namespace engine {

class GameObject;

class RectTransform : public Transform {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };

    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    Vector3 anchoredPosition3D() const { return {anchoredPosition_.x, anchoredPosition_.y, localPosition().z}; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    // Lower-left and upper-right corners relative to the anchors.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;

    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    void SetAnchors(Vector2 min, Vector2 max);
    void SetPivot(Vector2 v);
    void SetAnchoredPosition(Vector2 v);
    void SetAnchoredPosition3D(Vector3 v);
    void SetSizeDelta(Vector2 v);
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);

    // The rectangle in local space: its origin is the pivot.
    Rect rect() const;
    // Corners bottom-left, top-left, top-right, bottom-right.
    void GetLocalCorners(Vector3 corners[4]) const;
    void GetWorldCorners(Vector3 corners[4]) const;
    // Bounds of the world corners. For screen-space canvases world space is screen pixels, so
    // this is the control's rectangle on screen.
    Rect GetScreenRect() const;

    // Size along an axis, keeping the anchors (sizeDelta absorbs the difference).
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors to one parent edge at `inset` from it with the given size (as layout groups do).
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

    // A screen point (screen-space canvases: world = screen) into the rect's local plane.
    // False when the rect is seen edge-on.
    bool ScreenPointToLocalPoint(Vector2 screenPoint, Vector2& local) const;
    bool ContainsScreenPoint(Vector2 screenPoint) const;

    void Fields(FieldIO& io) override;

protected:
    void OnTransformChanged() override;

private:
    Rect ParentRect() const;
    Vector2 AnchorReference(const Rect& parent) const;
    // Local x, y from the anchored values; children follow when the rect changed.
    void Apply();
    void ChildrenFollow();

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 anchoredPosition_;
    Vector2 sizeDelta_{100, 100};

    bool applying_ = false;
    Transform* lastParent_ = nullptr;
    Vector2 lastLocal_;
    Rect lastRect_;
};

// Interface components live on rect transforms: one added to a plain object swaps its
// transform for a RectTransform (keeping hierarchy and local values).
RectTransform* RequireRectTransform(GameObject* go);

}  // namespace engine
