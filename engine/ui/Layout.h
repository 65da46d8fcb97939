#pragma once
// Automatic layout: rows, columns and grids of children, and rects that fit their content.
//
// A rebuild runs per axis, width first: every layout element computes its sizes bottom-up
// (children before parents), then controllers place and size top-down (a size fitter on an
// object before a group on the same object). Heights are computed after widths, so wrapped
// text knows its width. Canvas::ForceUpdateCanvases rebuilds every canvas each frame.
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class RectTransform;

// Sizes an element asks of its layout group; negative means "no opinion".
class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float minWidth() const { return 0; }
    virtual float preferredWidth() const { return 0; }
    virtual float flexibleWidth() const { return -1; }
    virtual float minHeight() const { return 0; }
    virtual float preferredHeight() const { return 0; }
    virtual float flexibleHeight() const { return -1; }
    // Of several elements on one object, the highest priority with an opinion wins.
    virtual int layoutPriority() const { return 0; }
};

// Sizes set by hand, overriding what the object's graphics would ask.
class LayoutElement : public Behaviour, public ILayoutElement {
public:
    bool ignoreLayout = false;
    float minWidthValue = -1, minHeightValue = -1;
    float preferredWidthValue = -1, preferredHeightValue = -1;
    float flexibleWidthValue = -1, flexibleHeightValue = -1;
    int priority = 1;

    float minWidth() const override { return minWidthValue; }
    float preferredWidth() const override { return preferredWidthValue; }
    float flexibleWidth() const override { return flexibleWidthValue; }
    float minHeight() const override { return minHeightValue; }
    float preferredHeight() const override { return preferredHeightValue; }
    float flexibleHeight() const override { return flexibleHeightValue; }
    int layoutPriority() const override { return priority; }
    // Fields: ignoreLayout, minWidth, minHeight, preferredWidth, preferredHeight,
    // flexibleWidth, flexibleHeight, layoutPriority.
    void Fields(FieldIO& io) override;
};

class LayoutUtility {
public:
    // axis 0 width, 1 height.
    static float GetMinSize(const RectTransform* rt, int axis);
    static float GetPreferredSize(const RectTransform* rt, int axis);  // never below the min
    static float GetFlexibleSize(const RectTransform* rt, int axis);
};

class LayoutGroup : public Behaviour, public ILayoutElement {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;

    void Awake() override;

    float minWidth() const override { return total_[0].min; }
    float preferredWidth() const override { return total_[0].preferred; }
    float flexibleWidth() const override { return total_[0].flexible; }
    float minHeight() const override { return total_[1].min; }
    float preferredHeight() const override { return total_[1].preferred; }
    float flexibleHeight() const override { return total_[1].flexible; }

    void Fields(FieldIO& io) override;

protected:
    RectTransform* rectTransform() const;
    // Active children that take part (not ignoring layout), in child order.
    std::vector<RectTransform*> rectChildren() const;
    void SetLayoutInputForAxis(float min, float preferred, float flexible, int axis);
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float GetAlignmentOnAxis(int axis) const;
    float GetTotalMinSize(int axis) const { return total_[axis].min; }
    float GetTotalPreferredSize(int axis) const { return total_[axis].preferred; }
    float GetTotalFlexibleSize(int axis) const { return total_[axis].flexible; }
    // Anchors the child to the top-left corner and places it `pos` in from that edge.
    static void SetChildAlongAxis(RectTransform* child, int axis, float pos);
    static void SetChildAlongAxis(RectTransform* child, int axis, float pos, float size);

private:
    struct Totals {
        float min = 0, preferred = 0, flexible = 0;
    };
    Totals total_[2];
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;
    bool childControlWidth = true;
    bool childControlHeight = true;

    void Fields(FieldIO& io) override;

protected:
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);

private:
    void GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand, float& min,
                       float& preferred, float& flexible) const;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    void CalculateLayoutInputHorizontal() override { CalcAlongAxis(0, false); }
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1, false); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    void CalculateLayoutInputHorizontal() override { CalcAlongAxis(0, true); }
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1, true); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
};

class GridLayoutGroup : public LayoutGroup {
public:
    enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
    enum class Axis { Horizontal, Vertical };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    Vector2 cellSize{100, 100};
    Vector2 spacing;
    Corner startCorner = Corner::UpperLeft;
    Axis startAxis = Axis::Horizontal;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override { SetCellsAlongAxis(0); }
    void SetLayoutVertical() override { SetCellsAlongAxis(1); }
    void Fields(FieldIO& io) override;

private:
    void SetCellsAlongAxis(int axis);
    int CellsThatFit(int axis) const;
};
BLOCKBOUT_ENUM_FIELD(GridLayoutGroup::Corner, "UpperLeft", "UpperRight", "LowerLeft", "LowerRight");
BLOCKBOUT_ENUM_FIELD(GridLayoutGroup::Axis, "Horizontal", "Vertical");
BLOCKBOUT_ENUM_FIELD(GridLayoutGroup::Constraint, "Flexible", "FixedColumnCount", "FixedRowCount");

// Sizes its own rect to the content's min or preferred size.
class ContentSizeFitter : public Behaviour {
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    void SetLayoutHorizontal();
    void SetLayoutVertical();
    void Awake() override;
    void Fields(FieldIO& io) override;
};
BLOCKBOUT_ENUM_FIELD(ContentSizeFitter::FitMode, "Unconstrained", "MinSize", "PreferredSize");

class LayoutRebuilder {
public:
    // Both axes over the subtree below (and including) `root`.
    static void RebuildTree(RectTransform* root);
    static void ForceRebuildLayoutImmediate(RectTransform* root) { RebuildTree(root); }
};

}  // namespace engine
