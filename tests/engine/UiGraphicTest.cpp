/*
 * Checks the meshes that graphics build, and the order and clipping in which canvases draw them.
 * Two tests call BuildMesh directly and reuse one VertexHelper, which relies on a build replacing
 * the earlier contents. Area lets them check a fill's shape without fixing its vertices, and
 * TopWhite gives an effect whose place in the component order shows in the colours. The last test
 * compares the draw list with what a pointer hits at the same places.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UiFixture.h"
#include "engine/render/Texture.h"
#include "engine/ui/Mask.h"

using namespace engine;

namespace {
// Area covered by a mesh's triangles.
float Area(const VertexHelper& vh) {
    float a = 0;
    const auto& v = vh.vertices();
    const auto& idx = vh.indices();
    // Three indices make a triangle. Adding 2 to the index, and not subtracting it from the
    // unsigned size, keeps an empty list from wrapping round.
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        Vector3 p = v[static_cast<size_t>(idx[i])].position, q = v[static_cast<size_t>(idx[i + 1])].position,
                r = v[static_cast<size_t>(idx[i + 2])].position;
        // Half the cross product of two edges; the absolute value makes the winding irrelevant.
        // (0, 0), (0, 50), (100, 50) gives 5000 / 2 = 2500. Overlapping triangles would count
        // twice.
        a += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2;
    }
    return a;
}

// Colours vertices by height, as a gradient effect does.
struct TopWhite : BaseMeshEffect {
    void ModifyMesh(VertexHelper& vh) override {
        // A disabled effect must leave the mesh as it found it, which the test uses to take the
        // gradient out again.
        if (!IsActive()) return;
        for (int i = 0; i < vh.currentVertCount(); ++i) {
            UIVertex v;
            // Works on a copy of the vertex, so the change has to be written back with
            // SetUIVertex.
            vh.PopulateUIVertex(v, i);
            v.color = v.position.y > 0 ? Color32(255, 255, 255, 255) : Color32(0, 0, 0, 255);
            vh.SetUIVertex(v, i);
        }
    }
};
}  // namespace

using UiGraphicTest = UiTest;

TEST_F(UiGraphicTest, MeshEffectsRewriteVerticesInComponentOrder) {
    GameObject* canvas = MakeCanvas("UI");
    // The centred pivot puts the rect's y range at -25 to 25, so the gradient's split at zero
    // falls between the bottom and top vertices.
    GameObject* go = MakeRect("G", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50});
    auto* img = go->AddComponent<Image>();
    img->color = Color(1, 0, 0, 1);
    VertexHelper vh;
    img->BuildMesh(vh);
    ASSERT_EQ(vh.currentVertCount(), 4);
    EXPECT_EQ(vh.vertices()[0].color, Color32(255, 0, 0, 255));

    auto* gradient = go->AddComponent<TopWhite>();
    auto* shadow = go->AddComponent<Shadow>();
    shadow->effectDistance = {2, -3};
    img->BuildMesh(vh);
    // The gradient ran first, then the shadow copied the result behind it.
    ASSERT_EQ(vh.currentVertCount(), 8);
    // Two quads of two triangles each: the first six indices draw the shadow, the last six the
    // original.
    ASSERT_EQ(vh.currentIndexCount(), 12);
    EXPECT_EQ(vh.vertices()[4].color, Color32(0, 0, 0, 255));        // original, bottom-left
    EXPECT_EQ(vh.vertices()[5].color, Color32(255, 255, 255, 255));  // original, top-left
    // Alpha 128 also shows the order: a gradient running after the shadow would have set this
    // copy's alpha back to 255.
    EXPECT_EQ(vh.vertices()[0].color, Color32(0, 0, 0, 128));        // shadow copy
    EXPECT_EQ(vh.vertices()[0].position, vh.vertices()[4].position + Vector3(2, -3, 0));
    EXPECT_GE(vh.indices()[6], 4);  // the original is drawn last

    // Added to a plain object in code, a graphic brings its rect transform.
    GameObject* plain = GameObject::Create("Plain");
    plain->AddComponent<Image>();
    EXPECT_NE(dynamic_cast<RectTransform*>(plain->transform()), nullptr);

    gradient->SetEnabled(false);
    go->AddComponent<Outline>();
    img->BuildMesh(vh);
    EXPECT_EQ(vh.currentVertCount(), 4 * 2 * 5);  // shadow doubles, outline adds four copies
    // The original is still last in the list, and with the gradient off it has the image's own red
    // again.
    EXPECT_EQ(vh.vertices().back().color, Color32(255, 0, 0, 255));
}

TEST_F(UiGraphicTest, ImageTypesCoverTheRightPartOfTheRect) {
    GameObject* canvas = MakeCanvas("UI");
    auto tex = std::make_shared<Texture2D>(64, 64);
    auto sliced = Sprite::Create(tex, Rect(0, 0, 64, 64), {0.5f, 0.5f}, 100, Vector4(8, 8, 8, 8));
    GameObject* go = MakeRect("I", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100});
    auto* img = go->AddComponent<Image>();
    img->sprite = sliced;
    const float full = 200 * 100;

    struct Case {
        const char* what;
        Image::Type type;
        Image::FillMethod method;
        int origin;
        float amount;
        bool clockwise;
        float area;  // fraction of the rect
        // -1 skips the count, for radial fills where just the covered area is checked.
        int vertices;
    };
    using F = Image::FillMethod;
    // Sliced makes nine patches of four vertices, 36 in all. The radial sweep follows the rect's
    // proportions: seven eighths leaves out a triangle from the centre with legs 100 and 50, which
    // is 2500 of 20000, exactly one eighth.
    const Case cases[] = {
        {"simple", Image::Type::Simple, F::Horizontal, 0, 1, true, 1, 4},
        {"sliced", Image::Type::Sliced, F::Horizontal, 0, 1, true, 1, 36},
        {"horizontal half", Image::Type::Filled, F::Horizontal, 0, 0.5f, true, 0.5f, 4},
        {"vertical from top", Image::Type::Filled, F::Vertical, 1, 0.3f, true, 0.3f, 4},
        {"radial 360 quarter", Image::Type::Filled, F::Radial360, 0, 0.25f, true, 0.25f, -1},
        {"radial 360 most", Image::Type::Filled, F::Radial360, 2, 0.875f, false, 0.875f, -1},
        {"radial 180 half", Image::Type::Filled, F::Radial180, 0, 0.5f, true, 0.5f, -1},
        {"radial 90 full", Image::Type::Filled, F::Radial90, 3, 1, true, 1, -1},
        {"empty", Image::Type::Filled, F::Radial360, 0, 0, true, 0, 0},
    };
    VertexHelper vh;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        img->type = c.type;
        img->fillMethod = c.method;
        img->fillOrigin = c.origin;
        img->fillAmount = c.amount;
        img->fillClockwise = c.clockwise;
        img->BuildMesh(vh);
        EXPECT_NEAR(Area(vh), c.area * full, 0.5f);
        if (c.vertices >= 0) {
            EXPECT_EQ(vh.currentVertCount(), c.vertices);
        }
    }

    // Sliced corners keep the border size (8 px at 100 px per unit = 8 units) and its texels.
    img->type = Image::Type::Sliced;
    img->BuildMesh(vh);
    // Vertices 0 and 2 are the bottom-left and top-right of the first corner patch, so their
    // distance in x is the left border.
    EXPECT_FLOAT_EQ(vh.vertices()[2].position.x - vh.vertices()[0].position.x, 8);
    EXPECT_FLOAT_EQ(vh.vertices()[2].uv0.x, 8.0f / 64.0f);
    img->fillCenter = false;
    img->BuildMesh(vh);
    // Without the centre patch eight of the nine remain, 8 * 4 = 32.
    EXPECT_EQ(vh.currentVertCount(), 32);
    EXPECT_EQ(img->mainTexture(), tex);
    // Native size follows the sprite's pixels.
    img->SetNativeSize();
    EXPECT_EQ(static_cast<RectTransform*>(go->transform())->sizeDelta(), Vector2(64, 64));
}

TEST_F(UiGraphicTest, DrawListOrdersCanvasesAndClipsToMasks) {
    // The front canvas is made first, so the order in the draw list has to come from the sorting
    // order and not from creation.
    GameObject* front = MakeCanvas("Front", 3);
    GameObject* back = MakeCanvas("Back", -1);
    // Covers x 100 to 300 and y 100 to 200 on the screen, which is also the clip rectangle
    // expected below.
    GameObject* list = MakeRect("List", back, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 100});
    list->AddComponent<RectMask2D>();
    // On the screen the row covers y 150 to 250, and the part above 200 is cut off by the list.
    Image* row = MakeBox("Row", list, {0, 50}, {200, 100});  // hangs out above the list
    MakeBox("Top", front, {0, 0}, {10, 10});
    Image* hidden = MakeBox("Off", front, {50, 0}, {10, 10});
    hidden->SetEnabled(false);
    Image* stencil = MakeBox("Stencil", front, {1000, 0}, {100, 100});
    stencil->gameObject()->AddComponent<Mask>()->showMaskGraphic = false;
    Frame();

    auto items = Canvas::BuildDrawList();
    // Four images exist, but the disabled one is left out, so Row, Top and Stencil remain in that
    // order.
    ASSERT_EQ(items.size(), 3u);
    // A mask's hidden graphic is not drawn but still takes pointers.
    EXPECT_EQ(items[2].graphic, stencil);
    EXPECT_FALSE(items[2].visible);
    EXPECT_TRUE(items[1].visible);
    EXPECT_EQ(EventSystem::RaycastTop({1050, 50}), stencil->gameObject());
    EXPECT_EQ(items[0].graphic, row);
    EXPECT_EQ(items[0].sortingOrder, -1);
    EXPECT_TRUE(items[0].clipped);
    EXPECT_EQ(items[0].clipRect, Rect(100, 100, 200, 100));
    EXPECT_EQ(items[1].graphic->name(), "Top");
    // Pointers only hit the row inside the list's rectangle.
    EXPECT_EQ(EventSystem::RaycastTop({150, 180}), row->gameObject());
    // y 230 is inside the row's own rect but above the list's top edge at 200.
    EXPECT_EQ(EventSystem::RaycastTop({150, 230}), nullptr);
}
