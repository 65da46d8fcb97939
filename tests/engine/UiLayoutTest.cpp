/*
 * Builds small interface trees in code or from scene text, runs a frame and compares the resulting
 * screen rects with values worked out by hand. The usual path is to create a canvas, hang rects
 * under it, set the screen size or change components, call Frame() and then read the result
 * through ScreenRect. Screen coordinates start at the bottom-left with y going up, so positions
 * measured from the top are written as 720 minus something. The tests share no objects with each
 * other, but inside a test the steps often build on the state left by the previous ones.
 */
#include <gtest/gtest.h>

#include <functional>

#include "UiFixture.h"
#include "engine/core/Scene.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

using namespace engine;

namespace {
// Each component is checked on its own, so a failure shows which edge or extent is off. The
// tolerance absorbs float rounding from divisions and fractional canvas scales.
void ExpectRect(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.x, want.x, 1e-3);
    EXPECT_NEAR(got.y, want.y, 1e-3);
    EXPECT_NEAR(got.width, want.width, 1e-3);
    EXPECT_NEAR(got.height, want.height, 1e-3);
}
}  // namespace

using UiLayoutTest = UiTest;

// Every case is checked twice per screen size: once on the rect itself and once on a child
// stretched over it, which shows that a computed parent rect is what its children are laid out
// against.
TEST_F(UiLayoutTest, RectsFollowAnchorsAndPivotOnTwoScreenSizes) {
    struct Case {
        const char* what;
        Vector2 anchorMin, anchorMax, pivot, position, size;
        // A function rather than a fixed rect, because the expected place depends on the screen
        // the same object is shown on.
        std::function<Rect(float w, float h)> want;  // screen rect on a w x h screen
    };
    // The size is added to the span between the anchors, and the position moves the pivot away
    // from the pivot's point in that span. For the bottom bar on a 1280 wide screen the width is
    // 1280 - 100 = 1180, the pivot sits at 640, and the left edge is 640 - 590 = 50.
    const Case cases[] = {
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40},
         [](float w, float h) { return Rect(10, 20, w - 20, h - 40); }},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50},
         [](float w, float h) { return Rect(w - 110, h - 60, 100, 50); }},
        {"centre, pivot bottom-left", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {5, 5}, {10, 10},
         [](float w, float h) { return Rect(w / 2 + 5, h / 2 + 5, 10, 10); }},
        {"bottom bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {-100, 30},
         [](float w, float) { return Rect(50, 10, w - 100, 30); }},
        {"right half, pivot top", {0.5f, 0}, {1, 1}, {0.5f, 1}, {0, -20}, {0, -20},
         [](float w, float h) { return Rect(w / 2, 0, w / 2, h - 20); }},
        {"quarter anchors, shifted", {0.25f, 0.25f}, {0.75f, 0.75f}, {0.5f, 0.5f}, {-30, 15}, {0, 0},
         [](float w, float h) { return Rect(w / 4 - 30, h / 4 + 15, w / 2, h / 2); }},
    };
    GameObject* canvas = MakeCanvas("UI");
    std::vector<GameObject*> rects;
    for (const Case& c : cases) {
        // Pushed in the order of the cases, because the checks below use one index for both
        // arrays.
        rects.push_back(MakeRect(c.what, canvas, c.anchorMin, c.anchorMax, c.pivot, c.position, c.size));
        // A child filling its parent must follow it.
        MakeRect("Fill", rects.back(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    }
    // The tree is built once and kept across both sizes, so the second pass also proves that rects
    // are worked out again after a resize.
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{800, 600}}) {
        Device::SetScreenSize(w, h);
        Frame();
        for (size_t i = 0; i < rects.size(); ++i) {
            SCOPED_TRACE(testing::Message() << cases[i].what << " at " << w << "x" << h);
            Rect want = cases[i].want(static_cast<float>(w), static_cast<float>(h));
            ExpectRect(ScreenRect(rects[i]), want);
            ExpectRect(ScreenRect(rects[i]->transform()->GetChild(0)->gameObject()), want);
        }
    }
}

// Checks how the scale is chosen from the screen and the reference size, and that the scale then
// reaches the rects under the canvas.
TEST_F(UiLayoutTest, CanvasScalerScalesToTheReferenceResolution) {
    struct Case {
        CanvasScaler::ScaleMode mode;
        CanvasScaler::ScreenMatchMode match;
        float weight;
        int w, h;
        float scale;
    };
    using M = CanvasScaler::ScreenMatchMode;
    // The screen is 2000x1000 against a reference of 1000x1000, so the width ratio is 2 and the
    // height ratio 1. Weight 0 takes the width, weight 1 the height, and 0.5 the geometric mean,
    // sqrt(2 * 1). Expand takes the smaller ratio and Shrink the larger.
    const Case cases[] = {
        {CanvasScaler::ScaleMode::ScaleWithScreenSize, M::MatchWidthOrHeight, 0, 2000, 1000, 2},
        {CanvasScaler::ScaleMode::ScaleWithScreenSize, M::MatchWidthOrHeight, 1, 2000, 1000, 1},
        {CanvasScaler::ScaleMode::ScaleWithScreenSize, M::MatchWidthOrHeight, 0.5f, 2000, 1000, std::sqrt(2.0f)},
        {CanvasScaler::ScaleMode::ScaleWithScreenSize, M::Expand, 0, 2000, 1000, 1},
        {CanvasScaler::ScaleMode::ScaleWithScreenSize, M::Shrink, 0, 2000, 1000, 2},
        {CanvasScaler::ScaleMode::ConstantPixelSize, M::MatchWidthOrHeight, 0, 2000, 1000, 1.5f},
    };
    GameObject* canvas = MakeCanvas("UI");
    auto* scaler = canvas->AddComponent<CanvasScaler>();
    scaler->referenceResolution = {1000, 1000};
    // Stays set for all the cases, but only ConstantPixelSize uses it. The other rows would miss
    // their expected scale if it leaked into them.
    scaler->scaleFactor = 1.5f;
    GameObject* full = MakeRect("Full", canvas, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    GameObject* box = MakeRect("Box", canvas, {0, 0}, {0, 0}, {0, 0}, {10, 10}, {100, 100});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << "/" << static_cast<int>(c.match) << "/" << c.weight);
        scaler->uiScaleMode = c.mode;
        scaler->screenMatchMode = c.match;
        scaler->matchWidthOrHeight = c.weight;
        Device::SetScreenSize(c.w, c.h);
        Frame();
        auto* cv = canvas->GetComponent<Canvas>();
        EXPECT_NEAR(cv->scaleFactor(), c.scale, 1e-4);
        // A stretched rect covers the screen at any scale, because the canvas is measured in
        // units: at scale 2 it is 1000x500 units, which gives 2000x1000 pixels again.
        ExpectRect(ScreenRect(full), Rect(0, 0, static_cast<float>(c.w), static_cast<float>(c.h)));
        // Interface units become scale x pixels.
        ExpectRect(ScreenRect(box), Rect(10 * c.scale, 10 * c.scale, 100 * c.scale, 100 * c.scale));
    }
}

// Follows a single item through a chain of moves. Each step starts from the state the last one
// left, so the steps can't be reordered without working out the later numbers again.
TEST_F(UiLayoutTest, MovingAndReparentingKeepTheRightValues) {
    GameObject* canvas = MakeCanvas("UI");
    GameObject* left = MakeRect("Left", canvas, {0, 0}, {0.5f, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    GameObject* right = MakeRect("Right", canvas, {0.5f, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});  // bottom-right quarter
    GameObject* item = MakeRect("Item", left, {0, 1}, {0, 1}, {0, 1}, {20, -30}, {50, 40});
    auto* rt = static_cast<RectTransform*>(item->transform());
    // The item hangs from the top-left corner of its parent by its own top-left corner: its top is
    // at 720 - 30 = 690 and its bottom, which the rect reports, 40 lower at 650.
    ExpectRect(rt->GetScreenRect(), Rect(20, 720 - 30 - 40, 50, 40));

    // Under another parent without keeping the world position: same anchored values.
    rt->SetParent(right->transform(), false);
    EXPECT_EQ(rt->anchoredPosition(), Vector2(20, -30));
    // The right parent covers x from 640 to 1280 and y from 0 to 360, so the same anchored values
    // now count from the corner (640, 360).
    ExpectRect(rt->GetScreenRect(), Rect(640 + 20, 360 - 30 - 40, 50, 40));

    // Keeping the world position: the anchored position takes the difference.
    rt->SetParent(left->transform(), true);
    ExpectRect(rt->GetScreenRect(), Rect(640 + 20, 360 - 30 - 40, 50, 40));
    // The item's top-left corner stayed at (660, 330) on the screen. The anchor is back at the
    // left parent's corner (0, 720), which gives 660 - 0 and 330 - 720 = -390.
    EXPECT_EQ(rt->anchoredPosition(), Vector2(660, -390));

    // Placing by local position moves the anchored position (and the z stays).
    rt->SetLocalPosition({rt->localPosition().x - 600, rt->localPosition().y, 7});
    EXPECT_EQ(rt->anchoredPosition(), Vector2(60, -390));
    EXPECT_FLOAT_EQ(rt->localPosition().z, 7);

    // Offsets move single edges.
    rt->SetOffsetMin({rt->offsetMin().x - 10, rt->offsetMin().y});
    // The opposite edges must hold still, so the size changes along with the position.
    rt->SetOffsetMax({rt->offsetMax().x, rt->offsetMax().y + 5});
    // The left edge goes from 60 to 50 and widens the item to 60; the top goes from 330 to 335 and
    // makes it 45 high. The right edge at 110 and the bottom at 290 are unchanged.
    ExpectRect(rt->GetScreenRect(), Rect(50, 290, 60, 45));
}

// Three independent layouts hang side by side under one canvas and are settled by a single
// Frame(): a column, a grid and a label sized by its text.
TEST_F(UiLayoutTest, LayoutGroupsAndFittersPlaceChildren) {
    GameObject* canvas = MakeCanvas("UI");
    // A column at the top-left, 200 wide, with padding and spacing; children ask for heights.
    GameObject* column = MakeRect("Column", canvas, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {200, 400});
    auto* v = column->AddComponent<VerticalLayoutGroup>();
    v->padding = {10, 10, 5, 5};
    v->spacing = 4;
    // The rows should keep the heights they ask for. Together with padding and spacing they need
    // 118 of the column's 400, so there is spare height that must not be given to them.
    v->childForceExpandHeight = false;
    std::vector<GameObject*> rows;
    for (float h : {30.0f, 50.0f, 20.0f}) {
        rows.push_back(MakeRect("Row", column, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10}));
        // The row's own centred anchors and 10x10 size differ from the expected result on purpose:
        // a group that failed to place it would show at once.
        rows.back()->AddComponent<LayoutElement>()->preferredHeightValue = h;
    }
    GameObject* ignored = MakeRect("Ignored", column, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {10, 10});
    // Keeps this child out of the group's placing and out of its preferred height, so it must stay
    // where its own rect puts it.
    ignored->AddComponent<LayoutElement>()->ignoreLayout = true;

    // A grid of 7 cells in 3 columns.
    GameObject* grid = MakeRect("Grid", canvas, {0, 0}, {0, 0}, {0, 0}, {500, 0}, {400, 400});
    auto* g = grid->AddComponent<GridLayoutGroup>();
    g->cellSize = {50, 40};
    g->spacing = {10, 5};
    g->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    g->constraintCount = 3;
    std::vector<GameObject*> cells;
    // The cells start at 1x1, so their 50x40 size in the checks can only come from the group.
    for (int i = 0; i < 7; ++i) cells.push_back(MakeRect("Cell", grid, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}));

    // A label that fits its text's width.
    GameObject* label = MakeRect("Label", canvas, {0, 0}, {0, 0}, {0, 0}, {900, 100}, {10, 30});
    auto* text = label->AddComponent<Text>();
    text->text = "Fitted label";
    text->fontSize = 20;
    auto* fitter = label->AddComponent<ContentSizeFitter>();
    fitter->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    Frame();

    float top = 720;
    // Holds the top edge of the next row, starting below the 5 of top padding. The bottoms come
    // out as 715 - 30 = 685, then 681 - 50 = 631, then 627 - 20 = 607. The width is 200 less 10 on
    // each side.
    float y = top - 5;
    const float heights[] = {30, 50, 20};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectRect(ScreenRect(rows[i]), Rect(10, y - heights[i], 180, heights[i]));
        y -= heights[i] + 4;
    }
    // Anchored to the bottom-left of the column, which reaches down 400 from the top of the
    // screen, so its y is 320.
    ExpectRect(ScreenRect(ignored), Rect(0, 720 - 400, 10, 10));
    EXPECT_FLOAT_EQ(v->preferredHeight(), 5 + 30 + 4 + 50 + 4 + 20 + 5);
    // Cell 4 is in the second row, second column; cell 6 alone in the third row.
    ExpectRect(ScreenRect(cells[4]), Rect(500 + 60, 400 - 45 - 40, 50, 40));
    // A column step is 50 + 10 = 60 and a row step 40 + 5 = 45. Index 6 is row 2, column 0, so its
    // top is at 400 - 90 = 310 and its bottom at 270.
    ExpectRect(ScreenRect(cells[6]), Rect(500, 400 - 90 - 40, 50, 40));
    EXPECT_FLOAT_EQ(g->preferredHeight(), 3 * 40 + 2 * 5);
    EXPECT_NEAR(ScreenRect(label).width, text->preferredWidth(), 1e-3);
    // Rules out a label that kept its starting width of 10 or text that measured as nothing.
    EXPECT_GT(ScreenRect(label).width, 60);
}

// Layout is worked out again every frame from what the tree holds then: groups and fitters
// added, objects shown, hidden, added or moved under a group after earlier frames all count.
TEST_F(UiLayoutTest, LayoutFollowsGroupsFittersAndRowsChangedBetweenFrames) {
    GameObject* canvas = MakeCanvas("UI");
    GameObject* column = MakeRect("Column", canvas, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {200, 400});
    std::vector<GameObject*> rows;
    for (int i = 0; i < 3; ++i) {
        rows.push_back(MakeRect("Row", column, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10}));
        rows.back()->AddComponent<LayoutElement>()->preferredHeightValue = 30;
    }
    GameObject* label = MakeRect("Label", canvas, {0, 0}, {0, 0}, {0, 0}, {900, 100}, {10, 30});
    auto* text = label->AddComponent<Text>();
    text->text = "Fitted later";
    text->fontSize = 20;
    // Lays the tree out once with no group or fitter in it, so the steps below change a tree that
    // has already been through a frame.
    Frame();
    // Filled in by the steps and captured by reference, so a later step can use what an earlier
    // one made. They stay null until then.
    VerticalLayoutGroup* v = nullptr;
    GameObject* extra = nullptr;
    struct Step {
        const char* what;
        std::function<void()> apply;
        std::function<void()> check;
    };
    // The steps add up and must run in this order. The second row's bottom goes from 720 - 60 =
    // 660 to 650 when the spacing becomes 10, then to 690 once the hidden first row takes up
    // neither height nor a gap.
    const Step steps[] = {
        {"a group added", [&] { v = column->AddComponent<VerticalLayoutGroup>(); v->childForceExpandHeight = false; },
         [&] { ExpectRect(ScreenRect(rows[1]), Rect(0, 720 - 60, 200, 30)); }},
        {"its spacing changed", [&] { v->spacing = 10; },
         [&] { ExpectRect(ScreenRect(rows[1]), Rect(0, 720 - 70, 200, 30)); }},
        {"the first row hidden", [&] { rows[0]->SetActive(false); },
         [&] { ExpectRect(ScreenRect(rows[1]), Rect(0, 720 - 30, 200, 30)); }},
        {"a row added", [&] {
             // Built under the canvas first and moved afterwards, so the step also covers a child
             // that joins the group by reparenting. It lands below the two visible rows: 720 - 90
             // = 630.
             extra = MakeRect("Extra", canvas, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {10, 10});
             extra->AddComponent<LayoutElement>()->preferredHeightValue = 10;
             extra->transform()->SetParent(column->transform(), false);
         },
         [&] { ExpectRect(ScreenRect(extra), Rect(0, 720 - 30 - 10 - 30 - 10 - 10, 200, 10)); }},
        {"a fitter added", [&] {
             label->AddComponent<ContentSizeFitter>()->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
         },
         [&] { EXPECT_NEAR(ScreenRect(label).width, text->preferredWidth(), 1e-3); }},
        {"the fitted label moved under the group", [&] { label->transform()->SetParent(column->transform(), false); },
         [&] {
             // The group places it; its own fitter, which runs after the group, keeps the width.
             EXPECT_NEAR(ScreenRect(label).x, 0, 1e-3);
             // The extra row ends at 630 - 10 = 620 after the gap, so a label placed below it has
             // its top no higher than that and its bottom lower still.
             EXPECT_LT(ScreenRect(label).y, 720 - 100);
             EXPECT_NEAR(ScreenRect(label).width, text->preferredWidth(), 1e-3);
         }},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.apply();
        Frame();
        st.check();
    }
}

// Loads a nested interface from text, checks values, references and layout, then copies a part of
// it and checks that the copy stands on its own.
TEST_F(UiLayoutTest, InterfaceLoadsFromSceneFilesAndCopiesWithItsValues) {
    // A "ref" names an object by its path, and the field receives the component it needs from that
    // object. Volume names its Fill child before that child appears in the text, so references can
    // only be resolved once the objects exist.
    const char* scene = R"({"objects": [
      {"name": "UI", "layer": 5, "transform": {"type": "RectTransform"},
       "components": [{"type": "Canvas", "sortingOrder": 2},
                      {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [640, 360]},
                      {"type": "GraphicRaycaster"}],
       "children": [
         {"name": "Panel", "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                         "sizeDelta": [-40, -40]},
          "components": [{"type": "Image", "color": [0, 0, 0, 0.5], "imageType": "Sliced"},
                         {"type": "CanvasGroup", "alpha": 0.5}],
          "children": [
            {"name": "Ok", "transform": {"type": "RectTransform", "anchoredPosition": [0, -50], "sizeDelta": [120, 40]},
             "components": [{"type": "Image"}, {"type": "Button", "targetGraphic": {"ref": "UI/Panel/Ok"},
                                                 "colors": {"pressedColor": [1, 0, 0, 1]}}],
             "children": [{"name": "Label", "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                           "components": [{"type": "Text", "text": "OK", "alignment": "MiddleCenter", "fontSize": 24}]}]},
            {"name": "Volume", "transform": {"type": "RectTransform", "sizeDelta": [200, 20]},
             "components": [{"type": "Slider", "minValue": 0, "maxValue": 10, "wholeNumbers": true, "value": 3.6,
                             "fillRect": {"ref": "UI/Panel/Volume/Fill"}}],
             "children": [{"name": "Fill", "transform": {"type": "RectTransform", "sizeDelta": [0, 0]}, "components": [{"type": "Image"}]}]},
            {"name": "Mode", "transform": {"type": "RectTransform"}, "components": [{"type": "ToggleGroup"}]},
            {"name": "Easy", "transform": {"type": "RectTransform"},
             "components": [{"type": "Toggle", "isOn": false, "group": {"ref": "UI/Panel/Mode"}}]}
          ]}
       ]}
    ]})";
    // Must exist before the build so that errors logged while loading are counted.
    LogCapture cap;
    ASSERT_TRUE(SceneManager::BuildFromText(scene, "ui.json"));
    EXPECT_EQ(cap.Count(LogType::Error), 0) << (cap.entries().empty() ? "" : cap.entries()[0].text);
    Frame();
    GameObject* ui = GameObject::Find("UI");
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->GetComponent<Canvas>()->sortingOrder, 2);
    EXPECT_NEAR(ui->GetComponent<Canvas>()->scaleFactor(), 2, 1e-5);  // 1280 / 640
    GameObject* panel = GameObject::Find("UI/Panel");
    // At scale 2 the canvas is 640x360 units. The size of -40 leaves 600x320 units with a margin
    // of 20 on each side, which doubles to 1200x640 pixels at (40, 40).
    ExpectRect(ScreenRect(panel), Rect(40, 40, 1200, 640));
    EXPECT_EQ(panel->GetComponent<Image>()->type, Image::Type::Sliced);
    GameObject* ok = GameObject::Find("UI/Panel/Ok");
    auto* button = ok->GetComponent<Button>();
    EXPECT_EQ(button->targetGraphic.get(), ok->GetComponent<Image>());
    EXPECT_EQ(button->colors.pressedColor, Color(1, 0, 0, 1));
    // The text gives no anchors for this object, and the result relies on them defaulting to the
    // parent's centre (640, 360). The offset of -50 units is 100 pixels, and the 120x40 size
    // becomes 240x80.
    ExpectRect(ScreenRect(ok), Rect(640 - 120, 360 - 100 - 40, 240, 80));
    auto* label = GameObject::Find("UI/Panel/Ok/Label")->GetComponent<Text>();
    EXPECT_EQ(label->alignment, TextAnchor::MiddleCenter);
    EXPECT_EQ(label->text, "OK");
    auto* slider = GameObject::Find("UI/Panel/Volume")->GetComponent<Slider>();
    EXPECT_FLOAT_EQ(slider->value(), 4);  // whole numbers
    auto* fill = static_cast<RectTransform*>(GameObject::Find("UI/Panel/Volume/Fill")->transform());
    // The slider drives the fill's right anchor with its normalised value: 3.6 rounds to 4, and 4
    // of the range 0 to 10 is 0.4.
    EXPECT_FLOAT_EQ(fill->anchorMax().x, 0.4f);
    // The only toggle of a group that must keep one on is switched on.
    EXPECT_TRUE(GameObject::Find("UI/Panel/Easy")->GetComponent<Toggle>()->isOn());
    // The draw list carries the group's alpha.
    bool sawPanel = false;
    for (const UIDrawItem& item : Canvas::BuildDrawList())
        if (item.graphic->gameObject() == panel) {
            sawPanel = true;
            // The image's own alpha of 0.5 isn't multiplied into the tint here; the product would
            // be 0.25.
            EXPECT_FLOAT_EQ(item.tint.a, 0.5f);
            EXPECT_EQ(item.sortingOrder, 2);
        }
    // Without this the loop would pass silently if the panel were absent from the draw list.
    EXPECT_TRUE(sawPanel);

    // A copy keeps rect values, enum fields and references into itself.
    GameObject* copy = Instantiate(ok, panel->transform());
    auto* crt = static_cast<RectTransform*>(copy->transform());
    EXPECT_EQ(crt->anchoredPosition(), Vector2(0, -50));
    EXPECT_EQ(crt->sizeDelta(), Vector2(120, 40));
    // The reference must point at the copy's own image. Still pointing at the original's, pressing
    // the copy would tint the wrong button.
    EXPECT_EQ(copy->GetComponent<Button>()->targetGraphic.get(), copy->GetComponent<Image>());
    EXPECT_EQ(copy->transform()->GetChild(0)->gameObject()->GetComponent<Text>()->alignment, TextAnchor::MiddleCenter);
    // No Frame() runs in between, so the copy's rect has to be right straight after Instantiate.
    ExpectRect(ScreenRect(copy), ScreenRect(ok));
}
