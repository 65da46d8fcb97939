/*
 * Measures and places the rectangles of a UI tree: rows, columns and grids arrange their children,
 * and fitters size an object to its own content. A rebuild first gathers the objects holding a
 * group or fitter, then works through the horizontal axis and after it the vertical one. On each
 * axis, sizes wanted are computed from the children up and stored in the groups, then real sizes
 * and positions are handed from the parents down. The setting step of a row or column reads the
 * totals stored by the computing step, so it must not run on its own after a child or setting has
 * changed.
 */
#include "engine/ui/Layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/core/ComponentCast.h"
#include "engine/ui/RectTransform.h"

namespace engine {

BLOCKBOUT_COMPONENT(LayoutElement);
BLOCKBOUT_COMPONENT(HorizontalLayoutGroup);
BLOCKBOUT_COMPONENT(VerticalLayoutGroup);
BLOCKBOUT_COMPONENT(GridLayoutGroup);
BLOCKBOUT_COMPONENT(ContentSizeFitter);

namespace {
// Enabled layout elements of an object (components that are not behaviours always count).
template <class F>
void ForLayoutElements(const GameObject* go, F&& fn) {
    for (auto& c : go->components()) {
        if (c->IsDestroyed()) continue;
        auto* e = CachedCast<ILayoutElement>(c.get());
        if (!e) continue;
        if (c->IsBehaviour() && !static_cast<Behaviour*>(c.get())->enabled()) continue;
        fn(*e);
    }
}

// The highest priority with an opinion wins, and among equals the largest value. With 80 at
// priority 0 and 50 at priority 1 the result is 50; with 50 and 70 both at priority 1 it is 70. A
// negative value is skipped before it can raise the priority, so -1 at priority 2 still lets the
// lower ones answer. The fallback is returned when nobody answers.
template <class Get>
float LayoutProperty(const RectTransform* rt, Get get, float fallback) {
    if (!rt || !rt->gameObject()) return fallback;
    float value = fallback;
    int best = INT_MIN;
    ForLayoutElements(rt->gameObject(), [&](const ILayoutElement& e) {
        int p = e.layoutPriority();
        if (p < best) return;
        float v = get(e);
        if (!(v >= 0)) return;  // no opinion (or not a number)
        if (p > best) {
            value = v;
            best = p;
        } else if (v > value) {
            value = v;
        }
    });
    return value;
}

// One enabled element with the flag is enough, whatever others on the object say; a switched-off
// element has no effect.
bool IgnoresLayout(const GameObject* go) {
    bool ignores = false;
    ForComponents<LayoutElement>(go, [&](LayoutElement& le) { ignores = ignores || (le.enabled() && le.ignoreLayout); });
    return ignores;
}

float Size(const RectTransform* rt, int axis) {
    if (!rt) return 0;
    Rect r = rt->rect();
    return axis == 0 ? r.width : r.height;
}
}  // namespace

// ---- LayoutElement

void LayoutElement::Fields(FieldIO& io) {
    // Some keys differ from the member names (minWidth is held in minWidthValue), so renaming a
    // member must leave its key alone.
    io("ignoreLayout", ignoreLayout);
    io("minWidth", minWidthValue);
    io("minHeight", minHeightValue);
    io("preferredWidth", preferredWidthValue);
    io("preferredHeight", preferredHeightValue);
    io("flexibleWidth", flexibleWidthValue);
    io("flexibleHeight", flexibleHeightValue);
    io("layoutPriority", priority);
}

// ---- LayoutUtility

float LayoutUtility::GetMinSize(const RectTransform* rt, int axis) {
    return axis == 0 ? LayoutProperty(rt, [](const ILayoutElement& e) { return e.minWidth(); }, 0)
                     : LayoutProperty(rt, [](const ILayoutElement& e) { return e.minHeight(); }, 0);
}

// Never less than the minimum, even when an element prefers less: minimum 50 and preferred 30 give
// 50.
float LayoutUtility::GetPreferredSize(const RectTransform* rt, int axis) {
    float pref = axis == 0 ? LayoutProperty(rt, [](const ILayoutElement& e) { return e.preferredWidth(); }, 0)
                           : LayoutProperty(rt, [](const ILayoutElement& e) { return e.preferredHeight(); }, 0);
    return std::max(GetMinSize(rt, axis), pref);
}

float LayoutUtility::GetFlexibleSize(const RectTransform* rt, int axis) {
    return axis == 0 ? LayoutProperty(rt, [](const ILayoutElement& e) { return e.flexibleWidth(); }, 0)
                     : LayoutProperty(rt, [](const ILayoutElement& e) { return e.flexibleHeight(); }, 0);
}

// ---- LayoutGroup

void LayoutGroup::Awake() { RequireRectTransform(gameObject()); }

RectTransform* LayoutGroup::rectTransform() const { return CachedCast<RectTransform>(transform()); }

// The list follows the order of the children, which is the order they are laid out in, and is
// built anew on every call. Left out are plain transforms, children that are themselves inactive
// and those that ignore layout, so they take neither room nor spacing.
std::vector<RectTransform*> LayoutGroup::rectChildren() const {
    std::vector<RectTransform*> out;
    if (!transform()) return out;
    for (Transform* c : transform()->children()) {
        auto* rc = CachedCast<RectTransform>(c);
        if (!rc || !rc->gameObject()->activeSelf() || IgnoresLayout(rc->gameObject())) continue;
        out.push_back(rc);
    }
    return out;
}

// Totals include the padding. A flexible value of -1, as the grid passes, means no opinion and is
// skipped by LayoutProperty.
void LayoutGroup::SetLayoutInputForAxis(float min, float preferred, float flexible, int axis) {
    total_[axis] = {min, preferred, flexible};
}

// The fraction is the share of spare room that goes before the content: 0 keeps it at the left or
// top, 0.5 centres it, 1 pushes it to the far edge.
float LayoutGroup::GetAlignmentOnAxis(int axis) const {
    return axis == 0 ? HorizontalFraction(childAlignment) : VerticalFractionFromTop(childAlignment);
}

// The caller passes the content's size without padding, since it is added here. With 200
// available, content of 100 and padding of 10 on both sides, 80 is spare, and centred content
// starts at 10 + 40 = 50. When the content is too big the spare room is negative, and centred
// content sticks out on both sides.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    float required = requiredSpaceWithoutPadding + (axis == 0 ? padding.horizontal() : padding.vertical());
    float available = Size(rectTransform(), axis);
    float surplus = available - required;
    return (axis == 0 ? padding.left : padding.top) + surplus * GetAlignmentOnAxis(axis);
}

// Moves the child but keeps its present size, for groups that do not control sizes on this axis.
void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos) {
    Vector2 sd = child->sizeDelta();
    SetChildAlongAxis(child, axis, pos, sd[axis]);
}

// The position is a distance from the left edge, or from the top edge growing downwards, so both
// axes share the same arithmetic.
void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) {
    child->SetInsetAndSizeFromParentEdge(axis == 0 ? RectTransform::Edge::Left : RectTransform::Edge::Top, pos, size);
}

void LayoutGroup::Fields(FieldIO& io) {
    io("padding", padding);
    io("childAlignment", childAlignment);
}

// ---- HorizontalOrVerticalLayoutGroup

void HorizontalOrVerticalLayoutGroup::Fields(FieldIO& io) {
    LayoutGroup::Fields(io);
    io("spacing", spacing);
    io("childForceExpandWidth", childForceExpandWidth);
    io("childForceExpandHeight", childForceExpandHeight);
    io("childControlWidth", childControlWidth);
    io("childControlHeight", childControlHeight);
}

// A child whose size is not controlled reports its present size as both minimum and preferred.
// Forced expansion still gives it a flexible weight of at least 1: its cell then grows while the
// child itself keeps its size and is aligned inside the cell.
void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int axis, bool controlSize,
                                                    bool forceExpand, float& min, float& preferred,
                                                    float& flexible) const {
    if (!controlSize) {
        min = child->sizeDelta()[axis];
        preferred = min;
        flexible = 0;
    } else {
        min = LayoutUtility::GetMinSize(child, axis);
        preferred = LayoutUtility::GetPreferredSize(child, axis);
        flexible = LayoutUtility::GetFlexibleSize(child, axis);
    }
    if (forceExpand) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    float pad = axis == 0 ? padding.horizontal() : padding.vertical();
    bool control = axis == 0 ? childControlWidth : childControlHeight;
    bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float totalMin = pad, totalPreferred = pad, totalFlexible = 0;
    // True when the axis runs across the flow: the width of a column or the height of a row. Sizes
    // are added up along the flow, while across it the largest child decides.
    bool alongOther = isVertical != (axis == 1);
    auto kids = rectChildren();
    for (RectTransform* child : kids) {
        float min, preferred, flexible;
        GetChildSizes(child, axis, control, expand, min, preferred, flexible);
        if (alongOther) {
            totalMin = std::max(min + pad, totalMin);
            totalPreferred = std::max(preferred + pad, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + spacing;
            totalPreferred += preferred + spacing;
            totalFlexible += flexible;
        }
    }
    // The loop adds a spacing after every child, so the last one is taken back. Three children of
    // 10 with spacing 5 and padding 4 make 4 + 45 - 5 = 44. An empty group keeps just its padding.
    if (!alongOther && !kids.empty()) {
        totalMin -= spacing;
        totalPreferred -= spacing;
    }
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    RectTransform* self = rectTransform();
    if (!self) return;
    float size = Size(self, axis);
    bool control = axis == 0 ? childControlWidth : childControlHeight;
    bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float alignment = GetAlignmentOnAxis(axis);
    float pad = axis == 0 ? padding.horizontal() : padding.vertical();
    bool alongOther = isVertical != (axis == 1);
    auto kids = rectChildren();
    // Across the flow each child is fitted alone. With 100 of inner room, a child of minimum 20
    // and preferred 60 gets 60, or the whole 100 if it is flexible.
    if (alongOther) {
        float inner = size - pad;
        for (RectTransform* child : kids) {
            float min, preferred, flexible;
            GetChildSizes(child, axis, control, expand, min, preferred, flexible);
            float required = std::clamp(inner, min, flexible > 0 ? size : preferred);
            float start = GetStartOffset(axis, required);
            if (control) {
                SetChildAlongAxis(child, axis, start, required);
            } else {
                // The uncontrolled child is aligned inside the room reserved for it, not stretched
                // to fill it.
                float offsetInCell = (required - child->sizeDelta()[axis]) * alignment;
                SetChildAlongAxis(child, axis, start + offsetInCell);
            }
        }
        return;
    }
    float pos = axis == 0 ? padding.left : padding.top;
    float flexMultiplier = 0;
    // Spare room beyond the preferred total goes to the flexible children by weight: 300 of size,
    // 200 preferred and a total weight of 2 give 50 for each unit of weight. If nobody is
    // flexible, the whole run is shifted by the alignment instead. The stored total already holds
    // the padding, so it is taken off before GetStartOffset adds it again.
    float surplus = size - GetTotalPreferredSize(axis);
    if (surplus > 0) {
        if (GetTotalFlexibleSize(axis) == 0)
            pos = GetStartOffset(axis, GetTotalPreferredSize(axis) - pad);
        else if (GetTotalFlexibleSize(axis) > 0)
            flexMultiplier = surplus / GetTotalFlexibleSize(axis);
    }
    // Between the minimum and preferred totals all children grow in step: size 150 with totals 100
    // and 200 gives 0.5, so each child sits halfway between its own two sizes. Below the minimum
    // total the factor stays 0 and the children overflow rather than shrink further. Equal totals
    // are left out because they would divide by zero.
    float minMaxLerp = 0;
    if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis))
        minMaxLerp = Mathf::Clamp01((size - GetTotalMinSize(axis)) / (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)));
    for (RectTransform* child : kids) {
        float min, preferred, flexible;
        GetChildSizes(child, axis, control, expand, min, preferred, flexible);
        float childSize = Mathf::LerpUnclamped(min, preferred, minMaxLerp) + flexible * flexMultiplier;
        if (control) {
            SetChildAlongAxis(child, axis, pos, childSize);
        } else {
            float offsetInCell = (childSize - child->sizeDelta()[axis]) * alignment;
            SetChildAlongAxis(child, axis, pos + offsetInCell);
        }
        // Advances by the cell, not by the child's own size, so an uncontrolled child in an
        // expanded cell does not pull its followers closer.
        pos += childSize + spacing;
    }
}

// ---- GridLayoutGroup

void GridLayoutGroup::Fields(FieldIO& io) {
    LayoutGroup::Fields(io);
    io("cellSize", cellSize);
    io("spacing", spacing);
    io("startCorner", startCorner);
    io("startAxis", startAxis);
    io("constraint", constraint);
    io("constraintCount", constraintCount);
    // Only values being read are corrected here; the layout methods apply the same lower bound of
    // 1 for a count set in another way, since they divide by it.
    if (io.reading() && constraintCount < 1) constraintCount = 1;
}

// One extra spacing is added to the room because n cells have only n - 1 gaps: 320 of room with
// cells of 100 and spacing 10 gives 330 / 110 = 3. The small addition keeps an exact fit from
// losing a cell to rounding. At least one cell is reported, and a step that is zero, negative or
// not a number counts as no limit, so callers must cap the result.
int GridLayoutGroup::CellsThatFit(int axis) const {
    float step = cellSize[axis] + spacing[axis];
    if (!(step > 0)) return INT_MAX;
    float room = Size(rectTransform(), axis) - (axis == 0 ? padding.horizontal() : padding.vertical()) + spacing[axis] + 0.001f;
    return std::max(1, static_cast<int>(std::floor(room / step)));
}

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    int n = static_cast<int>(rectChildren().size());
    int count = std::max(1, constraintCount);
    int minColumns, preferredColumns;
    if (constraint == Constraint::FixedColumnCount) {
        minColumns = preferredColumns = count;
    } else if (constraint == Constraint::FixedRowCount) {
        // Rounds up, so 7 children in 3 rows need 3 columns. The small subtraction keeps an exact
        // quotient from being rounded up to one more.
        minColumns = preferredColumns = static_cast<int>(std::ceil(n / static_cast<float>(count) - 0.001f));
    } else {
        minColumns = 1;
        // Without a fixed count the grid prefers a roughly square shape: 10 children ask for 4
        // columns, though a single column is accepted as the minimum.
        preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
    }
    float pad = static_cast<float>(padding.horizontal());
    SetLayoutInputForAxis(pad + (cellSize.x + spacing.x) * minColumns - spacing.x,
                          pad + (cellSize.x + spacing.x) * preferredColumns - spacing.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    int n = static_cast<int>(rectChildren().size());
    int count = std::max(1, constraintCount);
    int rows;
    if (constraint == Constraint::FixedColumnCount) {
        rows = static_cast<int>(std::ceil(n / static_cast<float>(count) - 0.001f));
    } else if (constraint == Constraint::FixedRowCount) {
        rows = count;
    } else {
        // Uses the width the grid has now, which must therefore be set already. Capping by the
        // number of children tames the unlimited case, and the lower bound of 1 keeps an empty
        // grid from dividing by zero.
        int columns = std::min(CellsThatFit(0), std::max(1, n));
        rows = static_cast<int>(std::ceil(n / static_cast<float>(columns)));
    }
    float h = padding.vertical() + (cellSize.y + spacing.y) * rows - spacing.y;
    SetLayoutInputForAxis(h, h, -1, 1);
}

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
    auto kids = rectChildren();
    const int n = static_cast<int>(kids.size());
    if (n == 0) return;
    // The children's widths have to be final before the vertical inputs are computed, because a
    // nested grid may count its columns from its own width.
    if (axis == 0) {
        // Sizes first; positions on both axes are set in the vertical pass.
        for (RectTransform* child : kids) {
            child->SetAnchors({0, 1}, {0, 1});
            child->SetSizeDelta(cellSize);
        }
        return;
    }
    int count = std::max(1, constraintCount);
    int cellsX, cellsY;
    if (constraint == Constraint::FixedColumnCount) {
        cellsX = count;
        // Whole-number rounding up: 7 children in 3 columns give (7 + 2) / 3 = 3 rows.
        cellsY = (n + cellsX - 1) / cellsX;
    } else if (constraint == Constraint::FixedRowCount) {
        cellsY = count;
        cellsX = (n + cellsY - 1) / cellsY;
    } else {
        cellsX = std::min(CellsThatFit(0), n);
        cellsY = std::min(CellsThatFit(1), n);
    }
    // The remainder selects mirrored columns and the quotient mirrored rows, so value 3 mirrors
    // both. This ties the code to the numeric order of the enum.
    int cornerX = static_cast<int>(startCorner) % 2;
    int cornerY = static_cast<int>(startCorner) / 2;
    int perMainAxis, actualX, actualY;
    if (startAxis == Axis::Horizontal) {
        perMainAxis = std::max(1, cellsX);
        // The cells really occupied, which may be fewer than the constraint allows: 2 children in
        // a grid fixed at 4 columns occupy 2, and the block is aligned and mirrored by those 2.
        actualX = std::clamp(cellsX, 1, n);
        actualY = std::clamp(cellsY, 1, (n + perMainAxis - 1) / perMainAxis);
    } else {
        perMainAxis = std::max(1, cellsY);
        actualY = std::clamp(cellsY, 1, n);
        actualX = std::clamp(cellsX, 1, (n + perMainAxis - 1) / perMainAxis);
    }
    // Three columns of 100 with spacing 10 need 320; the gaps number one less than the cells.
    Vector2 required{actualX * cellSize.x + (actualX - 1) * spacing.x, actualY * cellSize.y + (actualY - 1) * spacing.y};
    Vector2 start{GetStartOffset(0, required.x), GetStartOffset(1, required.y)};
    for (int i = 0; i < n; ++i) {
        int px, py;
        // The start axis is filled first: with 3 cells per line, child 4 lands in column 1 of row
        // 1, or in row 1 of column 1 when filling downwards.
        if (startAxis == Axis::Horizontal) {
            px = i % perMainAxis;
            py = i / perMainAxis;
        } else {
            px = i / perMainAxis;
            py = i % perMainAxis;
        }
        // Mirroring counts from the opposite side, so with 3 columns the first child goes to
        // column 2. The block as a whole stays where the alignment put it.
        if (cornerX == 1) px = actualX - 1 - px;
        if (cornerY == 1) py = actualY - 1 - py;
        SetChildAlongAxis(kids[i], 0, start.x + (cellSize.x + spacing.x) * px, cellSize.x);
        SetChildAlongAxis(kids[i], 1, start.y + (cellSize.y + spacing.y) * py, cellSize.y);
    }
}

// ---- ContentSizeFitter

void ContentSizeFitter::Awake() { RequireRectTransform(gameObject()); }

// The size is read from the layout elements of this same object, so a group beside the fitter must
// have computed its horizontal input first.
void ContentSizeFitter::SetLayoutHorizontal() {
    auto* rt = CachedCast<RectTransform>(transform());
    if (!rt || horizontalFit == FitMode::Unconstrained) return;
    float size = horizontalFit == FitMode::MinSize ? LayoutUtility::GetMinSize(rt, 0) : LayoutUtility::GetPreferredSize(rt, 0);
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, size);
}

void ContentSizeFitter::SetLayoutVertical() {
    auto* rt = CachedCast<RectTransform>(transform());
    if (!rt || verticalFit == FitMode::Unconstrained) return;
    float size = verticalFit == FitMode::MinSize ? LayoutUtility::GetMinSize(rt, 1) : LayoutUtility::GetPreferredSize(rt, 1);
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, size);
}

void ContentSizeFitter::Fields(FieldIO& io) {
    io("horizontalFit", horizontalFit);
    io("verticalFit", verticalFit);
}

// ---- LayoutRebuilder

namespace {
// Only layout groups compute layout input, and only groups and fitters set sizes: the passes
// over a tree reach just the objects holding one of those, as the walk would find them. The
// list is kept while nothing is made, destroyed, moved, (de)activated or switched on or off.
struct LayoutPlan {
    // The World::Epoch() the lists were made at. The raw pointers below may be used only while the
    // two still match.
    uint64_t epoch = 0;
    std::vector<RectTransform*> pre, post;  // parents before children, and children first
};

bool Controls(const GameObject* go) {
    return FirstComponent<LayoutGroup>(go) || FirstComponent<ContentSizeFitter>(go);
}

// Adds an object to one list before its children and to the other after them: a group A holding
// groups B and C gives A, B, C and B, C, A. An inactive object ends the walk for everything below
// it, and so does a child that is not a RectTransform.
void PlanWalk(RectTransform* rt, LayoutPlan& plan) {
    GameObject* go = rt->gameObject();
    if (!go->activeSelf()) return;
    const bool controls = Controls(go);
    if (controls) plan.pre.push_back(rt);
    for (Transform* c : rt->children())
        if (auto* rc = CachedCast<RectTransform>(c)) PlanWalk(rc, plan);
    if (controls) plan.post.push_back(rt);
}

// The reference points into the shared cache. A later call may refill the plan or empty the cache,
// so use it at once and do not store it.
const LayoutPlan& PlanFor(RectTransform* root) {
    static auto* plans = new std::unordered_map<const RectTransform*, LayoutPlan>();
    // Roots are the canvases, and a few panels rebuilt by hand; a stale entry only costs room.
    if (plans->size() > 64) plans->clear();
    LayoutPlan& plan = (*plans)[root];
    if (plan.epoch != World::Epoch()) {
        plan.pre.clear();
        plan.post.clear();
        PlanWalk(root, plan);
        plan.epoch = World::Epoch();
    }
    return plan;
}

// Children come first because a group's totals are made from what its children report, nested
// groups included.
void CalcPlanned(const LayoutPlan& plan, int axis) {
    for (RectTransform* rt : plan.post)
        ForLayoutElements(rt->gameObject(), [axis](ILayoutElement& e) {
            axis == 0 ? e.CalculateLayoutInputHorizontal() : e.CalculateLayoutInputVertical();
        });
}

// Parents come first because a child group divides the size its parent has just given it. Disabled
// components are skipped here, at the time of the pass.
void SetPlanned(const LayoutPlan& plan, int axis) {
    for (RectTransform* rt : plan.pre) {
        GameObject* go = rt->gameObject();
        // Fitters run before the groups of the same object, so that the group places its children
        // within the fitted size and not the previous one.
        ForComponents<ContentSizeFitter>(go, [&](ContentSizeFitter& f) {
            if (f.enabled()) axis == 0 ? f.SetLayoutHorizontal() : f.SetLayoutVertical();
        });
        ForComponents<LayoutGroup>(go, [&](LayoutGroup& g) {
            if (g.enabled()) axis == 0 ? g.SetLayoutHorizontal() : g.SetLayoutVertical();
        });
    }
}
}  // namespace

void LayoutRebuilder::RebuildTree(RectTransform* root) {
    if (!root || !root->gameObject()) return;
    const LayoutPlan& plan = PlanFor(root);
    CalcPlanned(plan, 0);
    SetPlanned(plan, 0);
    // Heights can depend on the widths just set: a flexible grid of 6 children narrowed from 3
    // columns to 2 now needs 3 rows instead of 2. Computing both axes together would measure it
    // with the old width.
    CalcPlanned(plan, 1);
    SetPlanned(plan, 1);
}

}  // namespace engine
