#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/Mask.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

using namespace engine;

using UiEventTest = UiTest;

TEST_F(UiEventTest, OverControlTestFollowsCanvasOrderGroupsActivityAndRaycastTargets) {
    // Back canvas: a panel on the left half and, inside it, a box in an inactive parent.
    GameObject* back = MakeCanvas("Back", 0);
    MakeBox("Panel", back, {0, 0}, {640, 720});
    GameObject* hidden = MakeRect("Hidden", back, {0, 0}, {0, 0}, {0, 0}, {700, 0}, {100, 100});
    MakeBox("InHidden", hidden, {0, 0}, {100, 100});
    hidden->SetActive(false);
    // Decoration that takes no pointer events.
    MakeBox("Decor", back, {900, 0}, {100, 100})->raycastTarget = false;
    // A box under a canvas group that lets pointers through.
    GameObject* ghost = MakeRect("Ghost", back, {0, 0}, {0, 0}, {0, 0}, {1100, 0}, {100, 100});
    MakeBox("GhostBox", ghost, {0, 0}, {100, 100});
    ghost->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    // Front canvas drawn over the back one, overlapping the panel's right edge.
    GameObject* front = MakeCanvas("Front", 5);
    MakeBox("Over", front, {600, 600}, {200, 100});
    // A canvas without a raycaster is only a picture.
    GameObject* picture = GameObject::Create("Picture");
    picture->UseTransform<RectTransform>();
    picture->AddComponent<Canvas>()->sortingOrder = 9;
    MakeBox("Painted", picture, {0, 0}, {50, 50});
    Frame();

    struct Case {
        Vector2 point;
        const char* top;  // nullptr: over nothing
    };
    const Case cases[] = {
        {{10, 10}, "Panel"},       // under the raycaster-less canvas' picture
        {{620, 650}, "Over"},      // higher sorting order wins where both overlap
        {{620, 100}, "Panel"},
        {{750, 50}, nullptr},      // inactive parent
        {{950, 50}, nullptr},      // not a raycast target
        {{1150, 50}, nullptr},     // group does not block
        {{1279, 719}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        GameObject* hit = EventSystem::RaycastTop(c.point);
        if (c.top) {
            ASSERT_NE(hit, nullptr);
            EXPECT_EQ(hit->name, c.top);
        } else {
            EXPECT_EQ(hit, nullptr);
        }
    }

    // Per pointer: a finger by its id, the mouse as -1 (its button also being finger 999).
    Input::InjectTouch(4, {620, 650}, true);
    Input::InjectTouch(5, {950, 50}, true);
    Input::InjectMouseMove({100, 100});
    Input::InjectMouseButton(0, true);
    Frame();
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject(4));
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(5));
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject(-1));
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(6));  // no such finger this frame

    // A group that starts blocking (a fade overlay) covers everything under it at once.
    ghost->GetComponent<CanvasGroup>()->blocksRaycasts = true;
    EXPECT_EQ(EventSystem::RaycastTop({1150, 50})->name, "GhostBox");
    // Groups above a group that ignores its parents have no say.
    auto* inner = MakeRect("Inner", ghost, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 100});
    MakeBox("InnerBox", inner, {0, 0}, {100, 100});
    ghost->GetComponent<CanvasGroup>()->blocksRaycasts = false;
    EXPECT_EQ(EventSystem::RaycastTop({1150, 50}), nullptr);
    inner->AddComponent<CanvasGroup>()->ignoreParentGroups = true;
    EXPECT_EQ(EventSystem::RaycastTop({1150, 50})->name, "InnerBox");
}

namespace {
struct ClickCounter : Behaviour {
    Button* button = nullptr;
    int clicks = 0;
    int clicksSeenInUpdate = -1;
    int frameOfClick = -1;
    void Awake() override {
        button = GetComponent<Button>();
        button->onClick.AddListener([this] {
            ++clicks;
            frameOfClick = Time::frameCount;
        });
    }
    // Game code reads touches in Update: the click of this frame's release already happened.
    void Update() override {
        if (frameOfClick == Time::frameCount) clicksSeenInUpdate = clicks;
    }
};
}  // namespace

TEST_F(UiEventTest, ButtonFiresOnceOnReleaseOverItAndNeverForAReleaseElsewhere) {
    GameObject* canvas = MakeCanvas("UI");
    Image* img = MakeBox("Play", canvas, {100, 100}, {200, 80});
    img->gameObject()->AddComponent<Button>();
    // A label child: pressing on it presses the button.
    GameObject* label = MakeRect("Label", img->gameObject(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    label->AddComponent<Text>()->text = "PLAY";
    auto* counter = img->gameObject()->AddComponent<ClickCounter>();
    MakeBox("Elsewhere", canvas, {600, 100}, {100, 100});
    Frame();

    struct Case {
        const char* what;
        Vector2 down, up;
        int clicks;
    };
    const Case cases[] = {
        {"tap", {200, 140}, {200, 140}, 1},
        {"press and release on the label, moved a bit", {150, 120}, {160, 125}, 1},
        {"release elsewhere", {200, 140}, {650, 150}, 0},
        {"release over open ground", {200, 140}, {900, 500}, 0},
        {"press elsewhere, release over it", {650, 150}, {200, 140}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        counter->clicks = 0;
        Input::InjectTouch(0, c.down, true);
        Frame();
        EXPECT_EQ(counter->clicks, 0);  // nothing on press
        Input::InjectTouch(0, c.up, false);
        Frame();
        EXPECT_EQ(counter->clicks, c.clicks);
        if (c.clicks) {
            EXPECT_EQ(counter->clicksSeenInUpdate, c.clicks);
        }
        Frames(3, 1.0f / 60.0f);
        EXPECT_EQ(counter->clicks, c.clicks);  // and never again
    }

    // Not interactable: no click; interactable again: clicks.
    counter->clicks = 0;
    counter->button->SetInteractable(false);
    Input::InjectTap({200, 140});
    Frames(2, 1.0f / 60.0f);
    EXPECT_EQ(counter->clicks, 0);
    counter->button->SetInteractable(true);
    auto* group = canvas->AddComponent<CanvasGroup>();
    group->interactable = false;
    Input::InjectTap({200, 140});
    Frames(2, 1.0f / 60.0f);
    EXPECT_EQ(counter->clicks, 0);
    EXPECT_EQ(counter->button->currentSelectionState(), Selectable::SelectionState::Disabled);
    group->interactable = true;
    Input::InjectMouseMove({200, 140});
    Input::InjectMouseButton(0, true);
    Frame();
    Input::InjectMouseButton(0, false);
    Frame();
    EXPECT_EQ(counter->clicks, 1);
}

TEST_F(UiEventTest, TouchThatStartsOnAButtonAndSlidesOffNeitherClicksNorStaysPressed) {
    GameObject* canvas = MakeCanvas("UI");
    Image* img = MakeBox("Go", canvas, {100, 100}, {100, 100});
    auto* button = img->gameObject()->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    Frame();

    struct Step {
        Vector2 pos;
        bool down;
        TouchPhase phase;
        bool over;
        Selectable::SelectionState state;
    };
    using S = Selectable::SelectionState;
    const Step steps[] = {
        {{150, 150}, true, TouchPhase::Began, true, S::Pressed},
        {{180, 150}, true, TouchPhase::Moved, true, S::Pressed},
        {{400, 150}, true, TouchPhase::Moved, false, S::Selected},
        {{400, 150}, true, TouchPhase::Stationary, false, S::Selected},
        {{150, 150}, true, TouchPhase::Moved, true, S::Pressed},  // back on: pressed again
        {{420, 150}, true, TouchPhase::Moved, false, S::Selected},
        {{420, 150}, false, TouchPhase::Ended, false, S::Selected},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        if (i == 1 || !(s.pos == steps[i - 2].pos) || !s.down) Input::InjectTouch(0, s.pos, s.down);
        Frame();
        ASSERT_EQ(Input::touchCount(), 1);
        EXPECT_EQ(Input::GetTouch(0).phase, s.phase);
        EXPECT_EQ(EventSystem::IsPointerOverGameObject(0), s.over);
        EXPECT_EQ(button->currentSelectionState(), s.state);
    }
    EXPECT_EQ(clicks, 0);
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(0));
}

TEST_F(UiEventTest, PressElsewhereTakesTheSelectionAwayAndHoverHighlights) {
    GameObject* canvas = MakeCanvas("UI");
    auto* a = MakeBox("A", canvas, {0, 0}, {100, 100})->gameObject()->AddComponent<Button>();
    MakeBox("Back", canvas, {500, 0}, {100, 100});
    Frame();
    Input::InjectMouseMove({50, 50});
    Frame();
    EXPECT_EQ(a->currentSelectionState(), Selectable::SelectionState::Highlighted);
    Input::InjectMouseButton(0, true);
    Frame();
    EXPECT_EQ(EventSystem::currentSelectedGameObject(), a->gameObject());
    Input::InjectMouseButton(0, false);
    Input::InjectMouseMove({550, 50});
    Frame();
    Frame();
    EXPECT_EQ(a->currentSelectionState(), Selectable::SelectionState::Selected);
    Input::InjectMouseButton(0, true);
    Frame();
    EXPECT_EQ(EventSystem::currentSelectedGameObject(), nullptr);
    EXPECT_EQ(a->currentSelectionState(), Selectable::SelectionState::Normal);
}

TEST_F(UiEventTest, DraggingAListScrollsItInsteadOfPressingTheRowUnderTheFinger) {
    GameObject* canvas = MakeCanvas("UI");
    GameObject* view = MakeRect("View", canvas, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 200});
    view->AddComponent<Image>();
    view->AddComponent<RectMask2D>();
    auto* scroll = view->AddComponent<ScrollRect>();
    GameObject* content = MakeRect("Content", view, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 600});
    scroll->content = static_cast<RectTransform*>(content->transform());
    scroll->horizontal = false;
    scroll->movementType = ScrollRect::MovementType::Clamped;
    GameObject* row = MakeRect("Row", content, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 50});
    row->AddComponent<Image>();
    int clicks = 0;
    row->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    auto* crt = static_cast<RectTransform*>(content->transform());
    Frame();

    // Up 100 pixels in steps; the drag starts once past the threshold, where the finger is.
    Input::InjectTouch(0, {200, 280}, true);
    Frame();
    for (float y = 300; y <= 380; y += 20) {
        Input::InjectTouch(0, {200, y}, true);
        Frame();
    }
    EXPECT_FLOAT_EQ(crt->anchoredPosition().y, 80);
    Input::InjectTouch(0, {200, 380}, false);
    Frame();
    EXPECT_EQ(clicks, 0);
    // Released while moving: it glides on, slower and slower, and never past the end.
    float atRelease = crt->anchoredPosition().y;
    Frames(5, 1.0f / 60.0f);
    EXPECT_GT(crt->anchoredPosition().y, atRelease);
    Frames(300, 1.0f / 60.0f);
    EXPECT_EQ(scroll->velocity(), Vector2::zero());
    EXPECT_LE(crt->anchoredPosition().y, 400);

    scroll->SetNormalizedPosition({0, 1});
    EXPECT_NEAR(crt->anchoredPosition().y, 0, 1e-3);
    scroll->SetNormalizedPosition({0, 0});
    EXPECT_NEAR(crt->anchoredPosition().y, 400, 1e-3);
    // Pushing past the end with a drag stops at the end.
    Input::InjectTouch(0, {200, 120}, true);
    Frame();
    Input::InjectTouch(0, {200, 140}, true);
    Frame();
    Input::InjectTouch(0, {200, 280}, true);
    Frame();
    EXPECT_NEAR(crt->anchoredPosition().y, 400, 1e-3);

    // A tap on the row without dragging presses it.
    Input::InjectTouch(0, {200, 280}, false);
    Frames(2, 1.0f / 60.0f);
    scroll->SetNormalizedPosition({0, 1});
    Input::InjectTap({200, 290});
    Frames(2, 1.0f / 60.0f);
    EXPECT_EQ(clicks, 1);
}
