// Controls that tint their direct children with them, and the gradient mesh effect.
#include <gtest/gtest.h>

#include "FrameworkFixture.h"
#include "engine/core/GameObject.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Gradienta.h"
#include "framework/MultiChildControls.h"

using namespace engine;

namespace {

using State = Selectable::SelectionState;

// UseTransform comes before SetParent, so the parent link is made on the RectTransform.
GameObject* Child(const std::string& name, GameObject* parent) {
    auto* go = GameObject::Create(name);
    go->UseTransform<RectTransform>();
    go->transform()->SetParent(parent->transform(), false);
    return go;
}

// A frame image with an icon, a label and a holder whose own label sits one level deeper.
template <class Control>
struct Parts {
    Image* frame = nullptr;
    Image* icon = nullptr;
    engine::Text* label = nullptr;
    engine::Text* deep = nullptr;
    Control* control = nullptr;

    Parts() {
        auto* root = GameObject::Create("Control");
        root->UseTransform<RectTransform>();
        frame = root->AddComponent<Image>();
        icon = Child("Icon", root)->AddComponent<Image>();
        label = Child("Label", root)->AddComponent<engine::Text>();
        deep = Child("Deep", Child("Holder", root))->AddComponent<engine::Text>();
        // The parts exist before the control collects them.
        control = root->AddComponent<Control>();
        // Every state has a different colour, so a mix-up between two of them shows. The
        // multiplier of 0.5 is part of what is tested: a normal red of 0.9 must appear as 0.45.
        ColorBlock& c = control->colors;
        c.normalColor = {0.9f, 0.8f, 0.7f, 1};
        c.highlightedColor = {0.6f, 0.7f, 0.8f, 1};
        c.pressedColor = {0.2f, 0.4f, 0.6f, 1};
        c.selectedColor = {0.1f, 0.1f, 0.1f, 1};
        c.disabledColor = {0.5f, 0.5f, 0.5f, 0.4f};
        c.colorMultiplier = 0.5f;
    }
    // The collected parts all show `tint`; the nested label keeps its own.
    void ExpectTinted(Color tint, const char* what) {
        EXPECT_EQ(frame->tintColor(), tint) << what;
        EXPECT_EQ(icon->tintColor(), tint) << what;
        EXPECT_EQ(label->tintColor(), tint) << what;
        // This label is a grandchild, below a holder that has no graphic of its own, so the
        // control must not reach it.
        EXPECT_EQ(deep->tintColor(), Color::white()) << what;
    }
};

class InterfaceControlsTest : public FrameworkTest {};

}  // namespace

TEST_F(InterfaceControlsTest, StatesTintTheControlAndItsDirectChildrenOnly) {
    Parts<MultiChildButton> p;
    const ColorBlock& c = p.control->colors;
    struct Case {
        State state;
        Color colour;
        const char* what;
    };
    for (Case k : {Case{State::Normal, c.normalColor, "normal"},
                   Case{State::Highlighted, c.highlightedColor, "highlighted"},
                   Case{State::Pressed, c.pressedColor, "pressed"},
                   Case{State::Selected, c.normalColor, "selected"},  // selected shows the normal colour
                   Case{State::Disabled, c.disabledColor, "disabled"}}) {
        // The second argument asks for an instant change, so the tint can be checked without
        // running a frame.
        p.control->DoStateTransition(k.state, true);
        p.ExpectTinted(k.colour * 0.5f, k.what);
    }
    // The frame, the icon and the direct label. A label counts as a graphic as well as a text,
    // while the nested one is in neither list.
    EXPECT_EQ(p.control->Graphics().size(), 3u);
    EXPECT_EQ(p.control->Texts().size(), 1u);

    // Not instant: a fade over the block's duration towards the same colour.
    p.control->DoStateTransition(State::Pressed, false);
    EXPECT_TRUE(p.icon->IsFading());
    EXPECT_EQ(p.icon->fadeTarget(), c.pressedColor * 0.5f);
    // These 0.2 s have to outlast the fade duration, which Parts leaves at the default of the
    // colour block.
    Frames(10, 0.02f);
    p.ExpectTinted(c.pressedColor * 0.5f, "faded");

    // The parts were collected once: a child added later is left alone.
    Image* late = Child("Late", p.control->gameObject())->AddComponent<Image>();
    p.control->DoStateTransition(State::Highlighted, true);
    EXPECT_EQ(late->tintColor(), Color::white());
}

// Both controls exist at once and go to different states, so a tint that leaked from one to the
// other would show.
TEST_F(InterfaceControlsTest, InputFieldAndToggleTintTheSameWay) {
    Parts<MultiChildInputField> field;
    Parts<MultiChildToggle> toggle;
    field.control->DoStateTransition(State::Pressed, true);
    toggle.control->DoStateTransition(State::Disabled, true);
    field.ExpectTinted(field.control->colors.pressedColor * 0.5f, "input field");
    toggle.ExpectTinted(toggle.control->colors.disabledColor * 0.5f, "toggle");
}

TEST_F(InterfaceControlsTest, OtherTransitionsAndInactiveControlsChangeNothing) {
    Parts<MultiChildButton> p;
    // Starts from a colour other than the pressed one. If a later call tinted after all, red would
    // drop from 0.3 to 0.1.
    p.control->DoStateTransition(State::Highlighted, true);
    const Color before = p.control->colors.highlightedColor * 0.5f;
    auto tex = std::make_shared<Texture2D>(4, 4);
    // Gives SpriteSwap a sprite it could show, so the null overrideSprite below means that no swap
    // took place rather than that there was nothing to swap.
    p.control->spriteState.pressedSprite = Sprite::Create(tex, Rect(0, 0, 4, 4), {0.5f, 0.5f});
    for (auto transition : {Selectable::Transition::SpriteSwap, Selectable::Transition::Animation}) {
        p.control->transition = transition;
        p.control->DoStateTransition(State::Pressed, true);
        p.ExpectTinted(before, "other transition");
        EXPECT_EQ(p.frame->overrideSprite, nullptr);
    }
    p.control->transition = Selectable::Transition::ColorTint;
    p.control->gameObject()->SetActive(false);
    // Read after the deactivation, which may itself change the tint. The check is only that the
    // transition adds nothing to it.
    const Color asLeft = p.icon->tintColor();
    p.control->DoStateTransition(State::Pressed, true);
    p.ExpectTinted(asLeft, "inactive");
}

TEST_F(InterfaceControlsTest, GradientAlongTheAxisWithOffsetAndAtZeroExtent) {
    auto* go = GameObject::Create("Panel");
    go->UseTransform<RectTransform>();
    auto* gradient = go->AddComponent<Gradienta>();
    // Vertices at fractions of a 200-unit span, from bottom (-100) to top (100).
    auto mesh = [](std::initializer_list<float> ys, float x = 0) {
        // The vertices are white, so the colour read back is the gradient's own.
        VertexHelper vh;
        for (float y : ys) vh.AddVert({x, y, 0}, Color32(255, 255, 255, 255), {0, 0});
        return vh;
    };
    struct Case {
        GradientDir dir;
        float offset;
        std::vector<uint8_t> grey;  // at -100, -50, 0, 50, 100
    };
    // The grey is 255 times the height fraction minus the offset, held between 0 and 1. At y 50
    // the fraction is 0.75: offset 0 gives 191, offset 0.5 leaves 0.25 and gives 64, and offset
    // -0.5 goes past 1 and gives 255.
    for (const Case& c : {Case{GradientDir::Vertical, 0, {0, 64, 128, 191, 255}},
                          Case{GradientDir::Vertical, 0.5f, {0, 0, 0, 64, 128}},
                          Case{GradientDir::Vertical, -0.5f, {128, 191, 255, 255, 255}}}) {
        gradient->gradientDir = c.dir;
        gradient->Offset = c.offset;
        VertexHelper vh = mesh({-100, -50, 0, 50, 100});
        gradient->ModifyMesh(vh);
        for (size_t i = 0; i < c.grey.size(); ++i) {
            EXPECT_EQ(vh.vertices()[i].color, Color32(c.grey[i], c.grey[i], c.grey[i], 255))
                << "offset " << c.offset << " vertex " << i;
        }
    }
    // Horizontal: left black, right white; the y spread does not matter.
    gradient->gradientDir = GradientDir::Horizontal;
    gradient->Offset = 0;
    VertexHelper across;
    across.AddVert({-10, 0, 0}, Color32(255, 255, 255, 255), {0, 0});
    across.AddVert({30, 500, 0}, Color32(255, 255, 255, 255), {0, 0});
    gradient->ModifyMesh(across);
    EXPECT_EQ(across.vertices()[0].color, Color32(0, 0, 0, 255));
    EXPECT_EQ(across.vertices()[1].color, Color32(255, 255, 255, 255));

    // Zero extent along the axis: the bottom colour, never NaN.
    gradient->gradientDir = GradientDir::Vertical;
    // With all vertices at y 5 the fraction would be 0 divided by 0. The bottom colour is expected
    // instead, and 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153.
    gradient->vertex2 = {0.2f, 0.4f, 0.6f, 1};
    VertexHelper flat = mesh({5, 5, 5}, 7);
    gradient->ModifyMesh(flat);
    for (const UIVertex& v : flat.vertices()) EXPECT_EQ(v.color, Color32(51, 102, 153, 255));
}

TEST_F(InterfaceControlsTest, GradientRunsInTheImagesMeshAndMultipliesItsColour) {
    auto* go = GameObject::Create("Panel");
    auto* rt = go->UseTransform<RectTransform>();
    rt->SetSizeDelta({100, 200});
    auto* image = go->AddComponent<Image>();
    // Red times the white top stays red, and red times the black bottom is black with its alpha
    // still at 255.
    image->color = Color::red();
    auto* gradient = go->AddComponent<Gradienta>();
    VertexHelper vh;
    // The test does not call ModifyMesh here. Building the image's mesh has to run the gradient on
    // the same object.
    image->BuildMesh(vh);
    ASSERT_EQ(vh.currentVertCount(), 4);
    for (const UIVertex& v : vh.vertices())
        EXPECT_EQ(v.color, v.position.y > 0 ? Color32(255, 0, 0, 255) : Color32(0, 0, 0, 255)) << v.position.y;
    gradient->SetEnabled(false);
    // The same helper is filled again, so the build must drop the earlier vertices. Otherwise the
    // two black ones would still be found.
    image->BuildMesh(vh);
    for (const UIVertex& v : vh.vertices()) EXPECT_EQ(v.color, Color32(255, 0, 0, 255));
}
