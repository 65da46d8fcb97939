// Frame statistics of the null backend and the batching of copies into one call: what merges,
// what keeps its order, and that changes to a member show in the next frame's counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "EngineFixture.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {
class RenderBatchTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Device::SetScreenSize(320, 200);
        Graphics::SetBackend(nullptr);
        Graphics::SetBatching(true);
        auto* go = GameObject::Create("Cam");
        go->transform()->SetPosition({0, 0, -10});
        go->AddComponent<Camera>()->cullingMask = ~(1 << 5);
    }
    void TearDown() override {
        Graphics::SetBatching(true);
        EngineTest::TearDown();
        Graphics::SetBackend(nullptr);
        Device::Reset();
    }
    static std::shared_ptr<Mesh> Quad() {
        auto m = std::make_shared<Mesh>();
        m->SetVertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
        m->SetTriangles({0, 1, 2, 0, 2, 3});
        return m;
    }
    static std::shared_ptr<Material> Mat(const std::string& shader, Color c) {
        auto m = std::make_shared<Material>(Shader::Find(shader));
        m->SetColor(c);
        return m;
    }
    MeshRenderer* Thing(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat, Vector3 at) {
        auto* go = GameObject::Create("Thing");
        go->transform()->SetPosition(at);
        go->AddComponent<MeshFilter>()->SetSharedMesh(std::move(mesh));
        auto* r = go->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(std::move(mat));
        return r;
    }
    static FrameStats Frame() {
        Graphics::RenderFrame(320, 200);
        return Graphics::lastStats();
    }
    // A screen canvas, and an object on it with its lower-left corner at `at`.
    static GameObject* CanvasRoot() {
        auto* root = GameObject::Create("Canvas");
        root->UseTransform<RectTransform>();
        root->AddComponent<Canvas>();
        return root;
    }
    static GameObject* Placed(GameObject* root, const char* name, Vector2 at, Vector2 size) {
        auto* go = GameObject::Create(name);
        auto* rt = go->UseTransform<RectTransform>();
        rt->SetParent(root->transform(), false);
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition(at);
        rt->SetSizeDelta(size);
        return go;
    }
    static const RenderPass& CameraPass() {
        auto& nb = static_cast<NullRenderBackend&>(Graphics::backend());
        return nb.lastFrame().back();
    }
};
}  // namespace

TEST_F(RenderBatchTest, CopiesOfOneMeshAndMaterialDrawInOneCallAndCountsFollowChanges) {
    auto quad = Quad(), other = Quad();
    auto red = Mat("Unlit/Color", Color::red());
    auto blue = Mat("Unlit/Color", Color::blue());
    std::vector<MeshRenderer*> reds;
    for (int i = 0; i < 10; ++i) reds.push_back(Thing(quad, red, {i * 0.3f - 1.5f, 0, static_cast<float>(i % 3)}));
    // Same mesh and shader, another colour: still a copy (the colour goes per copy).
    Thing(quad, blue, {0, 1, 0});
    // Another mesh in between in depth: its own call.
    Thing(other, red, {0, -1, 1});

    Graphics::SetBatching(false);
    FrameStats off = Frame();
    EXPECT_EQ(off.drawCalls, 12);
    EXPECT_EQ(off.triangles, 24);
    EXPECT_EQ(off.shaderBinds, 1);
    EXPECT_EQ(off.textureBinds, 1) << "every item draws with the white texture";
    EXPECT_EQ(off.bufferBytes, 2 * (4 * kVertexBytes + 6 * 4)) << "two meshes uploaded once";
    EXPECT_EQ(off.instanced, 0);
    // A steady frame uploads nothing.
    EXPECT_EQ(Frame().bufferBytes, 0);

    Graphics::SetBatching(true);
    FrameStats on = Frame();
    EXPECT_EQ(on.drawCalls, 2);
    EXPECT_EQ(on.triangles, 24) << "the same triangles, fewer calls";
    EXPECT_EQ(on.instanced, 10);
    EXPECT_EQ(on.bufferBytes, 11 * kInstanceBytes);
    int heads = 0, members = 0;
    for (const DrawItem& d : CameraPass().items) {
        heads += d.instanceCount > 0 ? 1 : 0;
        members += d.instanceCount;
    }
    EXPECT_EQ(heads, 2);
    EXPECT_EQ(members, 12);

    // Painting one copy with a new shader, hiding one, turning one off: the next frame shows it.
    struct Change {
        const char* what;
        std::function<void()> apply;
        int drawCalls, triangles;
    };
    const Change changes[] = {
        {"painted with another shader", [&] { reds[0]->SetSharedMaterial(Mat("Unlit/Texture", Color::green())); }, 3, 24},
        {"object hidden", [&] { reds[1]->gameObject()->SetActive(false); }, 3, 22},
        {"renderer off", [&] { reds[2]->SetEnabled(false); }, 3, 20},
        {"moved off screen", [&] { reds[3]->transform()->SetPosition({1000, 0, 0}); }, 3, 18},
        {"moved to a layer the camera leaves out", [&] { reds[4]->gameObject()->layer = 5; }, 3, 16},
        {"destroyed", [&] { Destroy(reds[5]->gameObject()); }, 3, 14},
    };
    for (const Change& c : changes) {
        c.apply();
        Frames(1, 0.02f);  // deferred destroys happen at the end of a frame
        FrameStats s = Frame();
        EXPECT_EQ(s.drawCalls, c.drawCalls) << c.what;
        EXPECT_EQ(s.triangles, c.triangles) << c.what;
    }
}

TEST_F(RenderBatchTest, BlendedItemsKeepTheirOrderUnlessTheOrderCannotShow) {
    auto quad = Quad();
    // Coloured see-through quads, alternating two materials far to near: nothing may merge
    // across the other colour, so each is its own call.
    auto glassA = Mat("Unlit/Transparent", Color(1, 0, 0, 0.5f));
    auto glassB = Mat("Unlit/Transparent", Color(0, 1, 0, 0.5f));
    auto tex = std::make_shared<Texture2D>(2, 2);
    glassB->SetMainTexture(tex);
    for (int i = 0; i < 6; ++i) Thing(quad, i % 2 ? glassB : glassA, {0, 0, static_cast<float>(6 - i)});
    EXPECT_EQ(Frame().drawCalls, 6);
    EXPECT_EQ(Graphics::lastStats().textureBinds, 6);
    // Black shadows of several strengths under their own queue: the layers' product does not
    // depend on their order, so all of them go in one call whatever their depth.
    for (int i = 0; i < 8; ++i) {
        auto shade = Mat("Unlit/Transparent", Color(0, 0, 0, 0.05f * static_cast<float>(i + 1)));
        shade->SetRenderQueue(2990);
        Thing(quad, shade, {static_cast<float>(i) - 4, -2, static_cast<float>(i % 4)});
    }
    FrameStats s = Frame();
    EXPECT_EQ(s.drawCalls, 7);
    EXPECT_EQ(s.instanced, 7);
    const auto& items = CameraPass().items;
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front().queue, 2990);
    EXPECT_EQ(items.front().instanceCount, 8);
}

TEST_F(RenderBatchTest, StatsLineNamesEveryCount) {
    FrameStats s;
    s.drawCalls = 42;
    s.triangles = 1234;
    s.shaderBinds = 3;
    s.textureBinds = 7;
    s.bufferBytes = 2048;
    s.instanced = 9;
    char line[160];
    Graphics::FormatStats(s, line, sizeof(line));
    EXPECT_STREQ(line, "draws 42  tris 1234  shaders 3  textures 7  upload 2.0 KB  instanced 9");
    // A short buffer gets a cut, terminated line.
    char small[8];
    Graphics::FormatStats(s, small, sizeof(small));
    EXPECT_EQ(std::strlen(small), 7u);
}

TEST_F(RenderBatchTest, InterfaceGraphicsShareACallOnlyWhereNothingBetweenThemOverlaps) {
    GameObject* root = CanvasRoot();
    auto one = std::make_shared<Texture2D>(2, 2), two = std::make_shared<Texture2D>(2, 2);
    auto box = [&](const char* name, std::shared_ptr<Texture2D> tex, Vector2 at) {
        auto* img = Placed(root, name, at, {40, 40})->AddComponent<RawImage>();
        img->texture = std::move(tex);
        return img;
    };
    // In hierarchy order: A and C share a texture and do not overlap, B covers A, D covers B.
    RawImage* a = box("A", one, {0, 0});
    RawImage* b = box("B", two, {20, 0});
    RawImage* c = box("C", one, {200, 100});
    RawImage* d = box("D", one, {30, 10});
    (void)a;
    (void)c;
    Frames(1);
    Graphics::SetBatching(false);
    EXPECT_EQ(Frame().drawCalls, 4);
    Graphics::SetBatching(true);
    EXPECT_EQ(Frame().drawCalls, 3) << "A and C in one call; B over it; D over B";
    auto& nb = static_cast<NullRenderBackend&>(Graphics::backend());
    const RenderPass& ui = nb.lastFrame().back();
    ASSERT_TRUE(ui.overlay);
    ASSERT_EQ(ui.items.size(), 3u);
    EXPECT_EQ(ui.items[0].mesh->vertexCount(), 8) << "A and C merged";
    EXPECT_EQ(ui.items[1].source, b);
    EXPECT_EQ(ui.items[2].source, d);
    // Moving C onto B puts it above B: no merge with A any more.
    static_cast<RectTransform*>(c->transform())->SetAnchoredPosition({25, 5});
    Frames(1);
    EXPECT_EQ(Frame().drawCalls, 3) << "A; B; C and D together above B";
    EXPECT_EQ(nb.lastFrame().back().items[2].mesh->vertexCount(), 8);
    // Giving B the shared texture puts all four in one call.
    b->texture = one;
    EXPECT_EQ(Frame().drawCalls, 1);
}

namespace {
// What the interface pass puts on screen: every triangle corner in screen pixels with its
// final colour, in a fixed order (batching changes the calls, never this).
using Corner = std::tuple<float, float, float, float, float, float>;
std::vector<Corner> Corners(const RenderPass& pass) {
    std::vector<Corner> out;
    for (const DrawItem& d : pass.items) {
        if (!d.mesh) continue;
        const Mesh& m = *d.mesh;
        for (uint32_t i : m.GetIndices(0)) {
            Vector3 p = d.model.MultiplyPoint3x4(m.vertices()[i]);
            Color c = m.colors()[i] * d.tint;
            out.emplace_back(p.x, p.y, c.r, c.g, c.b, c.a);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace

TEST_F(RenderBatchTest, InterfaceRebuildsOnlyWhatChangedAndTheNextFrameShowsIt) {
    GameObject* root = CanvasRoot();
    auto tex = std::make_shared<Texture2D>(2, 2);
    GameObject* panelGo = Placed(root, "Panel", {0, 0}, {60, 30});
    auto* panelRect = static_cast<RectTransform*>(panelGo->transform());
    auto* panel = panelGo->AddComponent<RawImage>();
    panel->texture = tex;
    GameObject* badgeGo = Placed(root, "Badge", {100, 0}, {60, 30});
    auto* badge = badgeGo->AddComponent<RawImage>();
    badge->texture = tex;
    auto* label = Placed(root, "Label", {0, 100}, {60, 30})->AddComponent<Text>();
    label->text = "Ready";
    auto& nb = static_cast<NullRenderBackend&>(Graphics::backend());
    auto overlay = [&] { return Corners(nb.lastFrame().back()); };
    Frame();
    Frame();

    struct Change {
        const char* what;
        std::function<void()> apply;
        long long rebuilds;  // graphics whose mesh is made again
    };
    const Change changes[] = {
        {"nothing", [] {}, 0},
        {"text", [&] { label->text = "Go"; }, 1},
        {"colour", [&] { panel->color = Color::red(); }, 1},
        {"rect", [&] { panelRect->SetSizeDelta({80, 40}); }, 1},
        {"moved", [&] { panelRect->SetAnchoredPosition({5, 5}); }, 0},
        {"tint", [&] { badge->SetTintColor(Color(1, 1, 1, 0.5f)); }, 0},
        {"hidden", [&] { badgeGo->SetActive(false); }, 0},
        {"shown again", [&] { badgeGo->SetActive(true); }, 0},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const std::vector<Corner> before = overlay();
        const long long rebuilt = Graphic::meshRebuilds();
        c.apply();
        const FrameStats changed = Frame();
        EXPECT_EQ(Graphic::meshRebuilds() - rebuilt, c.rebuilds);
        const std::vector<Corner> shown = overlay();
        if (std::string(c.what) == "nothing") {
            EXPECT_EQ(shown, before);
            EXPECT_EQ(changed.bufferBytes, 0) << "a steady frame uploads nothing";
        } else {
            EXPECT_NE(shown, before) << "the next frame shows it";
        }
        // What the kept meshes draw is what building everything afresh draws.
        Graphics::SetBatching(false);
        Frame();
        EXPECT_EQ(overlay(), shown);
        Graphics::SetBatching(true);
        Frame();
        // A frame after it, with nothing changed, makes and uploads nothing.
        const long long settled = Graphic::meshRebuilds();
        EXPECT_EQ(Frame().bufferBytes, 0);
        EXPECT_EQ(Graphic::meshRebuilds(), settled);
        EXPECT_EQ(overlay(), shown);
    }
    EXPECT_EQ(Frame().drawCalls, 2) << "the two images in one call, the text in another";
}
