// What the interface hands to the drawing, headless: the interface pass over the cameras and
// world-space canvases inside the camera passes.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Mask.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {
// Builds interface scenes with the fixture's helpers, asks Graphics for an overlay or camera pass
// directly, and checks the draw items that come back. No frame is rendered, so each test reads the
// list exactly as the builder returned it. ItemsOf picks out one component's items by comparing
// source pointers, while the ordering tests compare the whole sequence of sources. The items point
// into the pass, so a test keeps the pass in a local for as long as it reads them.
class RenderInterfaceTest : public UiTest {
protected:
    std::vector<const DrawItem*> ItemsOf(const RenderPass& pass, const Graphic* g) {
        std::vector<const DrawItem*> out;
        // The loop takes references, since the address of a copied item would dangle once the loop
        // moved on.
        for (auto& i : pass.items)
            if (i.source == g) out.push_back(&i);
        return out;
    }
};
}  // namespace

TEST_F(RenderInterfaceTest, ScreenCanvasesGoInTheInterfacePassInDrawOrderWithTintAndClip) {
    GameObject* back = MakeCanvas("Back", 0);
    GameObject* front = MakeCanvas("Front", 5);
    // Top is made before Panel yet expected last, so creation order cannot give the right answer;
    // the canvas order of 5 against 0 must.
    Image* top = MakeBox("Top", front, {100, 100}, {50, 50});
    Image* panel = MakeBox("Panel", back, {0, 0}, {400, 300});
    panel->gameObject()->AddComponent<RectMask2D>();
    // Inner is 1000 wide in a panel 400 wide, so its own rectangle differs from the clip rectangle
    // expected below.
    Image* inner = MakeBox("Inner", panel->gameObject(), {10, 10}, {1000, 20});
    // The group sits on the panel, yet the alpha is checked on Inner: the 0.5 has to pass down to
    // children.
    panel->gameObject()->AddComponent<CanvasGroup>()->alpha = 0.5f;
    Image* hidden = MakeBox("Hidden", back, {0, 0}, {10, 10});
    hidden->gameObject()->SetActive(false);

    RenderPass pass = Graphics::BuildOverlayPass(1280, 720);
    EXPECT_TRUE(pass.overlay);
    std::vector<const void*> order;
    for (auto& i : pass.items) order.push_back(i.source);
    EXPECT_EQ(order, (std::vector<const void*>{panel, inner, top}));
    auto in = ItemsOf(pass, inner);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_TRUE(in[0]->clip);
    EXPECT_EQ(in[0]->clipRect, Rect(0, 0, 400, 300));
    EXPECT_NEAR(in[0]->tint.a, 0.5f, 1e-6f);
    EXPECT_EQ(in[0]->material->shader()->name, "UI/Default");
    // The quad sits where the layout put it, in screen pixels.
    const Mesh& m = *in[0]->mesh;
    // The mesh bounds go through the item's model matrix, so mesh and matrix are checked together:
    // top edge 10 + 20 = 30.
    Bounds b = TransformBounds(in[0]->model, m.bounds());
    EXPECT_NEAR(b.min().x, 10, 1e-3f);
    EXPECT_NEAR(b.max().y, 30, 1e-3f);
}

TEST_F(RenderInterfaceTest, TextGlyphsAreRasterisedIntoTheSharedAtlas) {
    GameObject* canvas = MakeCanvas("UI");
    GameObject* label = MakeRect("Label", canvas, {0, 0}, {0, 0}, {0, 0}, {20, 20}, {300, 60});
    auto* text = label->AddComponent<Text>();
    // The string mixes Latin letters, a space and a Cyrillic letter, so glyph lookup must go
    // beyond ASCII.
    text->text = "Ab Я";
    text->fontSize = 30;
    RenderPass pass = Graphics::BuildOverlayPass(1280, 720);
    auto items = ItemsOf(pass, text);
    ASSERT_EQ(items.size(), 1u);
    // The item holds a general texture; the cast gives the type whose pixels can be read, or null,
    // which the next line catches.
    const auto* atlas = dynamic_cast<const Texture2D*>(items[0]->texture);
    ASSERT_TRUE(atlas);
    const Mesh& m = *items[0]->mesh;
    // Three inked glyphs (the space has no quad), each mapped onto a patch of the atlas with ink.
    ASSERT_EQ(m.vertexCount(), 12);
    int inked = 0;
    for (int q = 0; q < 3; ++q) {
        // Corners 0 and 2 of a quad lie diagonally opposite, so these two are enough to span the
        // glyph's patch.
        Vector2 a = m.uv()[q * 4], c = m.uv()[q * 4 + 2];
        EXPECT_GT((c - a).magnitude(), 0) << "glyph " << q;
        // Min and max keep the loops valid whichever way the patch is flipped; multiplying by the
        // atlas size turns 0..1 coordinates into texels.
        int x0 = static_cast<int>(std::min(a.x, c.x) * atlas->width()), x1 = static_cast<int>(std::max(a.x, c.x) * atlas->width());
        int y0 = static_cast<int>(std::min(a.y, c.y) * atlas->height()), y1 = static_cast<int>(std::max(a.y, c.y) * atlas->height());
        bool any = false;
        // One texel with alpha above a half is enough, and both loops stop there.
        for (int y = y0; y < y1 && !any; ++y)
            for (int x = x0; x < x1 && !any; ++x) any = atlas->GetPixel(x, y).a > 0.5f;
        inked += any;
    }
    EXPECT_EQ(inked, 3);
}

TEST_F(RenderInterfaceTest, WorldCanvasesDrawInCameraPassesThatSeeTheirLayer) {
    auto* camGo = GameObject::Create("Cam");
    camGo->transform()->SetPosition({0, 0, -10});
    auto* cam = camGo->AddComponent<Camera>();
    auto* bar = GameObject::Create("HealthBar");
    // Kept inactive while layer, size and render mode are set, so the canvas first becomes active
    // with its final settings.
    bar->SetActive(false);
    bar->layer = 3;
    auto* rt = bar->UseTransform<RectTransform>();
    rt->SetSizeDelta({2, 0.5f});
    bar->AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
    auto* fill = bar->AddComponent<Image>();
    fill->color = Color::red();
    bar->SetActive(true);

    RenderPass pass = Graphics::BuildCameraPass(*cam, 1280, 720);
    auto items = ItemsOf(pass, fill);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->queue, RenderQueue::Transparent);
    // The camera stands at z = -10 and the bar at the origin, which gives a depth of 10.
    EXPECT_NEAR(items[0]->depth, 10, 1e-3f);
    EXPECT_TRUE(items[0]->material->shader()->zTest);
    // A world-space canvas belongs to the camera passes; an item here as well would draw it twice.
    EXPECT_TRUE(Graphics::BuildOverlayPass(1280, 720).items.empty());
    // The mask clears bit 3 alone, the bar's layer, and leaves the other layers visible.
    cam->cullingMask = ~(1 << 3);
    EXPECT_TRUE(ItemsOf(Graphics::BuildCameraPass(*cam, 1280, 720), fill).empty());
}

TEST_F(RenderInterfaceTest, ModelsUnderAScreenCanvasDrawInTheInterfaceAfterItsGraphics) {
    GameObject* canvas = MakeCanvas("Menu");
    Image* panel = MakeBox("Panel", canvas, {0, 0}, {1280, 720});
    auto* figure = GameObject::Create("Figure");
    figure->transform()->SetParent(canvas->transform(), false);
    // The triangle is two units across, so this scale makes it 200 canvas units wide.
    figure->transform()->SetLocalScale({100, 100, 100});
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}});
    mesh->SetTriangles({0, 1, 2});
    figure->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
    auto* r = figure->AddComponent<MeshRenderer>();
    r->SetSharedMaterial(std::make_shared<Material>(Shader::Find("Standard")));
    RenderPass pass = Graphics::BuildOverlayPass(1280, 720);
    ASSERT_EQ(pass.items.size(), 2u);
    EXPECT_EQ(pass.items[0].source, panel);
    EXPECT_EQ(pass.items[1].source, r);
    // Without a fresh depth buffer, depths left by earlier drawing could hide parts of the model.
    EXPECT_TRUE(pass.items[1].clearDepthBefore);
}

TEST_F(RenderInterfaceTest, ModelsDrawInTheirCanvasOrderSoLaterInterfaceCoversThem) {
    // Makes a one-triangle model under the given parent and returns its renderer, which is the
    // source its draw item will carry.
    auto model = [](const char* name, GameObject* parent) {
        auto* go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        go->transform()->SetLocalScale({100, 100, 100});
        auto mesh = std::make_shared<Mesh>();
        mesh->SetVertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}});
        mesh->SetTriangles({0, 1, 2});
        go->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
        auto* r = go->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(std::make_shared<Material>(Shader::Find("Standard")));
        return r;
    };
    // Created first but with the higher order, so Cover must still come after everything in Menu.
    GameObject* top = MakeCanvas("Top", 5);
    GameObject* menu = MakeCanvas("Menu", 0);
    Image* strip = MakeBox("Strip", menu, {0, 0}, {1280, 200});
    Image* button = MakeBox("Button", strip->gameObject(), {0, 0}, {100, 100});
    Renderer* preview = model("Preview", button->gameObject());
    Renderer* second = model("Second", strip->gameObject());
    Image* popup = MakeBox("Popup", menu, {0, 0}, {1280, 720});
    Image* cover = MakeBox("Cover", top, {0, 0}, {10, 10});
    // Last is made after Cover, yet it belongs to the popup and is expected before Cover: position
    // in the hierarchy counts, not age.
    Renderer* last = model("Last", popup->gameObject());
    Renderer* hidden = model("Hidden", menu);
    hidden->gameObject()->SetActive(false);

    RenderPass pass = Graphics::BuildOverlayPass(1280, 720);
    std::vector<const void*> order;
    for (auto& i : pass.items) order.push_back(i.source);
    // This is a walk of Menu, parent before children and siblings in turn, followed by Top; the
    // inactive model is absent.
    EXPECT_EQ(order, (std::vector<const void*>{strip, button, preview, second, popup, last, cover}));
    // Each run of models starts on a clear depth buffer.
    EXPECT_TRUE(pass.items[2].clearDepthBefore);
    // Preview and Second are neighbours in the list, so they share one run and its depth; the
    // popup then breaks the run, and Last at index 5 needs a new clear.
    EXPECT_FALSE(pass.items[3].clearDepthBefore);
    EXPECT_TRUE(pass.items[5].clearDepthBefore);
}
