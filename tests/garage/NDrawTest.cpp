#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GarageFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Text.h"
#include "engine/platform/Device.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "framework/Menus.h"
#include "garage/NDraw.h"

using namespace engine;

namespace {

// The editor's interface parts: an 800 x 800 painting area in the middle of a 1000 x 1000
// screen (cells of 100), three recent colours, undo and redo, the picker with its template swatch.
const char* kScene = R"({"objects": [
 {"name": "FrameworkObject", "components": [{"type": "NDraw"}]},
 {"name": "UI", "layer": 5, "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]},
  "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}],
  "children": [
   {"name": "DrawMenu", "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]}, "children": [
     {"name": "DrawSpace", "transform": {"type": "RectTransform", "sizeDelta": [800, 800]}, "components": [{"type": "Image"}]},
     {"name": "DrawColors", "transform": {"type": "RectTransform"}, "children": [
       {"name": "DrawColor0", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}],
        "children": [{"name": "DrawColor0Highlight", "transform": {"type": "RectTransform"}}]},
       {"name": "DrawColor1", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]},
       {"name": "DrawColor2", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]}]},
     {"name": "DrawEraserHighlight", "active": false, "transform": {"type": "RectTransform"}},
     {"name": "DrawUndo", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]},
     {"name": "DrawRedo", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]}]},
   {"name": "ColorMenu", "active": false, "transform": {"type": "RectTransform"}, "children": [
     {"name": "ColorHolder", "transform": {"type": "RectTransform", "sizeDelta": [600, 600]},
      "components": [{"type": "GridLayoutGroup"}], "children": [
       {"name": "ColorPicker0", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]}]}]}]}
]})";

constexpr int kRed = 1 * 12 + 6;    // pure hue of row 1
constexpr int kGreen = 4 * 12 + 6;  // pure hue of row 4

class NDrawTest : public GarageTest {
protected:
    void SetUp() override {
        GarageTest::SetUp();
        Device::Reset();
        Device::SetScreenSize(1000, 1000);
        ASSERT_TRUE(SceneManager::BuildFromText(kScene, "ndraw-test.json"));
        Menus::NewUI = GameObject::Find("UI");
        d = GameObject::Find("FrameworkObject")->GetComponent<NDraw>();
        ASSERT_NE(d, nullptr);
        Engine::Step(1.0f / 60);
        d->Initialize(Vector2(8, 8));
        d->LoadDraw(Clear());
        d->ShowDraw([this] { ++completions; });
        SetRecent(0, kRed);
    }
    void TearDown() override {
        Menus::NewUI = nullptr;
        GarageTest::TearDown();
    }

    static std::string Clear() {
        std::string s = "-1";
        for (int i = 1; i < 64; ++i) s += ",-1";
        return s;
    }
    void SetRecent(int swatch, int palette) { d->ColorSwatches()[static_cast<size_t>(swatch)]->color = NDraw::kColors[palette]; }
    // The local point of grid coordinates (u, v) in cells from the lower left corner.
    static Vector2 Local(float u, float v) { return Vector2(-400 + 100 * u, -400 + 100 * v); }
    static Vector2 Screen(float u, float v) { return Vector2(100 + 100 * u, 100 + 100 * v); }
    // One stroke painted straight through DrawAt: the cells in painting order.
    std::vector<int> Stroke(const std::vector<Vector2>& points, int size) {
        d->SetSize(size);
        d->lastTouchPos.x = NDraw::NoPoint;
        std::vector<int> spots, cols = {kRed};
        for (Vector2 p : points) d->DrawAt(p, kRed, spots, cols);
        return spots;
    }
    void Touch(int phase, float u, float v) {
        std::vector<CustomTouch> touches(1);
        touches[0].fingerId = -1;  // consumed by a control: drawn all the same
        touches[0].phase = phase;
        touches[0].position = Screen(u, v);
        d->TakeTouches(touches);
    }
    int Cell(int x, int y) const { return d->curDraw[static_cast<size_t>(x + 8 * y)]; }

    NDraw* d = nullptr;
    int completions = 0;
};

}  // namespace

TEST_F(NDrawTest, StrokeEdgeCases) {
    const float in = 0.01f;  // just inside the area
    struct Case {
        const char* what;
        std::vector<Vector2> points;
        int size;
        std::vector<int> cells;
    } cases[] = {
        {"tap at the lower left corner", {Local(in, in)}, 0, {0}},
        {"the same grid point twice paints once", {Local(in, in), Local(0.2f, 0.3f)}, 0, {0}},
        {"the line runs from the new point back to the last", {Local(in, in), Local(4, 2)}, 0, {0, 20, 19, 10, 9, 0}},
        {"halves round to even", {Local(2.5f, 3.5f)}, 0, {2 + 8 * 4}},
        {"2 x 2 brush at the lower left", {Local(in, in)}, 1, {1, 9, 8, 0}},
        {"2 x 2 brush at the upper right stays inside", {Local(8 - in, 8 - in)}, 1, {55, 63, 62, 54}},
        {"one cell at the right edge paints nothing", {Local(8 - in, 3)}, 0, {}},
        {"one cell at the top edge paints nothing", {Local(2, 8 - in)}, 0, {}},
        {"outside the area breaks the line", {Local(in, in), Local(-1, 0), Local(3, in)}, 0, {0, 3}},
    };
    for (const Case& c : cases) {
        d->LoadDraw(Clear());
        EXPECT_EQ(Stroke(c.points, c.size), c.cells) << c.what;
    }
}

TEST_F(NDrawTest, StrokesUndoRedoAndBack) {
    // Stroke 1 paints cell (1, 1) green; stroke 2 crosses it twice in red.
    SetRecent(0, kGreen);
    Touch(0, 1.4f, 1.4f);
    Touch(3, 1.4f, 1.4f);
    ASSERT_EQ(Cell(1, 1), kGreen);
    SetRecent(0, kRed);
    Touch(0, 1.4f, 1.4f);
    Touch(1, 3.4f, 1.4f);
    Touch(1, 1.4f, 1.4f);
    Touch(3, 1.4f, 1.4f);
    EXPECT_EQ(Cell(1, 1), kRed);
    EXPECT_EQ(Cell(2, 1), kRed);
    EXPECT_EQ(Color32(d->curTex->GetPixel(2, 1)), Color32(NDraw::kColors[kRed]));
    ASSERT_EQ(d->undoStack->size(), 2u);
    EXPECT_TRUE(d->DrawUndo->interactable());
    EXPECT_FALSE(d->DrawRedo->interactable());

    d->Undo();
    EXPECT_EQ(Cell(1, 1), kGreen) << "undo restores what the cell held before the stroke";
    EXPECT_EQ(Cell(2, 1), -1);
    EXPECT_EQ(d->curTex->GetPixel(2, 1).a, 0.0f);
    EXPECT_TRUE(d->DrawRedo->interactable());
    d->Redo();
    EXPECT_EQ(Cell(1, 1), kRed);
    EXPECT_EQ(Cell(3, 1), kRed);

    // A third stroke with the eraser, then the back button undoes all three.
    d->ButtonWasPressed("DrawEraser");
    Touch(0, 3.4f, 1.4f);
    Touch(3, 3.4f, 1.4f);
    EXPECT_EQ(Cell(3, 1), -1);
    int closed = 0;
    d->OnMessage("DrawClosedNoSave", [&closed] { ++closed; });
    d->ButtonWasPressed("DrawBack");
    EXPECT_EQ(d->CurDrawString(), Clear());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(d->DrawMenu->activeSelf());
    EXPECT_EQ(completions, 0);

    d->ShowDraw([this] { ++completions; });
    d->ButtonWasPressed("DrawDone");
    EXPECT_EQ(completions, 1);
}

TEST_F(NDrawTest, ColoursEraserAndPicker) {
    // A hit on swatch 2 moves its colour to the front.
    SetRecent(0, kRed);
    SetRecent(1, kGreen);
    SetRecent(2, 100);
    d->ButtonWasPressed("DrawColor2");
    EXPECT_EQ(NDraw::kColorToInt(d->ColorSwatches()[0]->color), 100);
    EXPECT_EQ(NDraw::kColorToInt(d->ColorSwatches()[1]->color), kRed);
    EXPECT_EQ(NDraw::kColorToInt(d->ColorSwatches()[2]->color), kGreen);
    // Outside the row: nothing, and no crash.
    d->HitDrawColor(3);
    d->HitDrawColor(-1);
    // With the eraser on, a swatch only turns it off.
    d->ButtonWasPressed("DrawEraser");
    EXPECT_TRUE(d->DrawEraserHighlight->activeSelf());
    d->ButtonWasPressed("DrawColor1");
    EXPECT_FALSE(d->DrawEraserHighlight->activeSelf());
    EXPECT_EQ(NDraw::kColorToInt(d->ColorSwatches()[0]->color), 100);

    // The picker has a swatch per palette entry.
    ASSERT_EQ(d->ColorHolder->transform()->childCount(), 144);
    EXPECT_EQ(d->ColorHolder->transform()->GetChild(37)->gameObject()->name, "ColorPicker37");

    // The build editor borrows the picker; then the face editor's own button opens it for the row.
    int decal = -2;
    d->ColorPickerShow([&decal](int c) { decal = c; });
    d->ColorHolder->transform()->GetChild(37)->gameObject()->GetComponent<Button>()->onClick.Invoke();
    EXPECT_EQ(decal, 37);
    EXPECT_FALSE(d->ColorMenu->activeSelf());
    d->ButtonWasPressed("DrawColorPicker");
    EXPECT_TRUE(d->ColorMenu->activeSelf());
    d->ColorPickerPick(42);
    EXPECT_EQ(decal, 37) << "the decal colour is left alone";
    EXPECT_EQ(NDraw::kColorToInt(d->ColorSwatches()[0]->color), 42);
    EXPECT_TRUE(d->DrawMenu->activeSelf());
    EXPECT_FALSE(d->ColorMenu->activeSelf());

    // Closing the borrowed picker reports nothing picked.
    d->ColorPickerShow([&decal](int c) { decal = c; });
    d->ButtonWasPressed("ColorPickerMenu");
    EXPECT_EQ(decal, -1);
}

TEST_F(NDrawTest, RecentColoursTakeDifferentHueRowsEvenWhenThereAreMoreSwatchesThanRows) {
    for (int i = 0; i < 3; ++i) d->ShowDraw({});
    std::vector<int> rows;
    for (Image* img : d->ColorSwatches()) rows.push_back(NDraw::kColorToInt(img->color));
    EXPECT_NE(rows[0], rows[1]);
    EXPECT_NE(rows[1], rows[2]);
    EXPECT_NE(rows[0], rows[2]);
    // Fourteen swatches, eleven hue rows: the opening still ends.
    Transform* row = d->DrawColors->transform();
    while (row->childCount() < 14) Instantiate(row->GetChild(1)->gameObject(), row);
    d->ShowDraw({});
    for (Image* img : d->ColorSwatches()) EXPECT_EQ(NDraw::kColorToInt(img->color) % 12, 6);
}

TEST_F(NDrawTest, FaceTextsInAndOut) {
    EXPECT_EQ(NDraw::DrawToStr(std::vector<int>(64, -1)), Clear());
    std::vector<int> cells;
    Random::InitState(7);
    NDraw::ADrawLoad(cells, "");
    ASSERT_EQ(cells.size(), 64u);
    for (int c : cells) EXPECT_TRUE(c >= 0 && c < 144) << "an empty text loads random palette indices";

    // Bad entries read as clear, never past the palette; extras are dropped; missing ones random.
    NDraw::ADrawLoad(cells, "5,a,144,-2,,7");
    EXPECT_EQ(cells[0], 5);
    EXPECT_EQ(cells[1], -1);
    EXPECT_EQ(cells[2], -1);
    EXPECT_EQ(cells[3], -1);
    EXPECT_TRUE(cells[4] >= 0 && cells[4] < 144);
    EXPECT_EQ(cells[5], 7);
    std::string longer = Clear() + ",3,3";
    NDraw::ADrawLoad(cells, longer);
    EXPECT_EQ(NDraw::DrawToStr(cells), Clear());

    EXPECT_TRUE(NDraw::FaceStringValid(Clear()));
    EXPECT_FALSE(NDraw::FaceStringValid(Clear() + ",0"));
    EXPECT_FALSE(NDraw::FaceStringValid("a" + Clear().substr(2)));
    EXPECT_FALSE(NDraw::FaceStringValid("144" + Clear().substr(2)));

    // The texture: point sampled, clamped, no mips, cell x + 8y at pixel (x, y).
    std::string face = Clear();
    face.replace(0, 2, std::to_string(kRed));
    auto tex = NDraw::DrawStrToTexture(face);
    EXPECT_EQ(tex->width(), 8);
    EXPECT_EQ(tex->filterMode, FilterMode::Point);
    EXPECT_EQ(tex->wrapMode, TextureWrapMode::Clamp);
    EXPECT_FALSE(tex->mipChain());
    EXPECT_EQ(Color32(tex->GetPixel(0, 0)), Color32(NDraw::kColors[kRed]));
    EXPECT_EQ(tex->GetPixel(1, 0).a, 0.0f);
}

TEST_F(NDrawTest, BlockMeshOfTwoCells) {
    std::vector<int> cells(64, -1);
    cells[0] = kRed;       // row 0, column 0
    cells[9 + 8] = kGreen;  // row 2, column 1
    auto mesh = NDraw::DrawStrToMesh(NDraw::DrawToStr(cells));
    ASSERT_EQ(mesh->vertexCount(), 48);
    const auto& v = mesh->vertices();
    const float e = 1.0f / 8;
    // Box 0 spans x and z of cell (0, 0) from the centre of the grid; its first face is the bottom.
    EXPECT_EQ(v[0], Vector3(-4 * e, -e / 2, -3 * e));
    EXPECT_EQ(v[2], Vector3(-3 * e, -e / 2, -4 * e));
    EXPECT_EQ(mesh->colors()[0], NDraw::kColors[kRed]);
    EXPECT_EQ(mesh->colors()[24], NDraw::kColors[kGreen]);
    EXPECT_EQ(v[24], Vector3(-3 * e, -e / 2, -1 * e));
    // Each face's triangles are (q + 3, q + 1, q) and (q + 3, q + 2, q + 1); every triangle's
    // winding gives its face's outward normal.
    const std::vector<int> tris = mesh->GetTriangles(0);
    ASSERT_EQ(tris.size(), 2u * 6 * 2 * 3);
    EXPECT_EQ((std::vector<int>(tris.begin(), tris.begin() + 6)), (std::vector<int>{3, 1, 0, 3, 2, 1}));
    for (size_t t = 0; t < tris.size(); t += 3) {
        const Vector3 a = v[static_cast<size_t>(tris[t])], b = v[static_cast<size_t>(tris[t + 1])],
                      c = v[static_cast<size_t>(tris[t + 2])];
        const Vector3 n = mesh->normals()[static_cast<size_t>(tris[t])];
        EXPECT_GT(Vector3::Dot(Vector3::Cross(b - a, c - a), n), 0) << "triangle " << t / 3;
    }
}
