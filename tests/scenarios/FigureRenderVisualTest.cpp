// Driver figures drawn by the OpenGL backend offscreen: the character screen's figure on its
// stage, its painted face on the head, and a single painted cell at the face's lower left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/platform/Device.h"
#include "engine/render/Graphics.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"
#include "engine/ui/RectTransform.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "garage/NDraw.h"
#include "support/SoftwareDriver.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

constexpr int kW = 960, kH = 540;
constexpr int kRed = 1 * 12 + 6;  // the pure red of the palette

struct Picture {
    int w = 0, h = 0;
    std::vector<Color32> px;
    Color32 At(Vector2 p) const {
        const int x = std::clamp(static_cast<int>(p.x), 0, w - 1), y = std::clamp(static_cast<int>(p.y), 0, h - 1);
        return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    }
};

bool Reddish(Color32 c) { return c.r > 120 && c.r > 2 * c.g && c.r > 2 * c.b; }

std::string FaceWith(int cell0, int rest) {
    std::string s = std::to_string(cell0);
    for (int i = 1; i < 64; ++i) s += "," + std::to_string(rest);
    return s;
}

class FigureRenderVisualTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameHarness::Options o;
        o.width = kW;
        o.height = kH;
        o.startServer = false;
        std::string error;
        if (!OpenOffscreenWindow(kW, kH, error)) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
        h = std::make_unique<GameHarness>(o);
        g = dynamic_cast<Game*>(Menus::GameScript.get());
        ASSERT_NE(g, nullptr);
        h->CloseFirstRun();
        Menus::Hid("MainMenu");
        Menus::Hid("TickerMenu");
        Menus::Sho("CharacterMenu");
        h->StepSeconds(2);  // the first fade has cleared the screen
    }
    void TearDown() override {
        h.reset();
        Window::Close();
        Device::Reset();
    }
    // The character screen with the given face, the figure turned straight to the viewer.
    void ShowFace(const std::string& face) {
        Saver::Set("flag_Draw", face);
        g->ShowCharacter(2);
        g->StopCoroutine("RotateCharacterModel");
        g->CharParams[0].Character->transform()->SetLocalEulerAngles(Vector3(0, 180, 0));
        h->Step(2);
    }
    Picture Draw() {
        Picture p;
        p.w = Window::drawableWidth();
        p.h = Window::drawableHeight();
        Graphics::RenderFrame(p.w, p.h);
        EXPECT_TRUE(Graphics::ReadPixels(nullptr, 0, 0, p.w, p.h, p.px));
        return p;
    }
    // Screen point of a point on the face's front, in cells from its lower left corner as the
    // viewer sees it (the overlay canvas draws in screen pixels).
    Vector2 FacePoint(float cu, float cv) const {
        Transform* face = g->CharParams[0].Face->transform();
        const Vector3 w = face->TransformPoint(Vector3(-0.5f + cu / 8, -0.5f + cv / 8, -0.5f));
        return Vector2(w.x, w.y);
    }

    std::unique_ptr<GameHarness> h;
    Game* g = nullptr;
};

}  // namespace

TEST_F(FigureRenderVisualTest, FigureStandsOnTheStageWithItsFaceOnTheHead) {
    ShowFace(FaceWith(kRed, kRed));
    ASSERT_TRUE(g->CharParams[0].Face);
    const Picture p = Draw();

    // The feet rest on the stage: the figure's root lies inside the stage's rectangle.
    auto* stage = Game::UIObject("CharacterStage")->GetComponent<RectTransform>();
    const Rect s = stage->GetScreenRect();
    const Vector3 feet = g->CharParams[0].Character->transform()->position();
    EXPECT_GT(feet.x, s.x);
    EXPECT_LT(feet.x, s.x + s.width);
    EXPECT_GT(feet.y, s.y);
    EXPECT_LT(feet.y, s.y + s.height);

    // The whole face is red, and it sits on the head above the feet.
    const Vector2 centre = FacePoint(4, 4);
    EXPECT_GT(centre.y, feet.y + 100);
    EXPECT_NEAR(centre.x, feet.x, 40);
    for (Vector2 at : {centre, FacePoint(1.5f, 1.5f), FacePoint(6.5f, 6.5f)})
        EXPECT_TRUE(Reddish(p.At(at))) << "at " << at.x << ", " << at.y << ": " << int(p.At(at).r) << ","
                                      << int(p.At(at).g) << "," << int(p.At(at).b);
}

TEST_F(FigureRenderVisualTest, OnePaintedCellShowsAtTheFacesLowerLeft) {
    ShowFace(FaceWith(kRed, -1));
    const Picture p = Draw();
    const Vector2 cell = FacePoint(0.5f, 0.5f);
    EXPECT_TRUE(Reddish(p.At(cell))) << int(p.At(cell).r) << "," << int(p.At(cell).g) << "," << int(p.At(cell).b);
    // The other corners show the skin through the clear cells.
    for (Vector2 at : {FacePoint(7.5f, 0.5f), FacePoint(0.5f, 7.5f), FacePoint(4, 4)}) EXPECT_FALSE(Reddish(p.At(at)));
    // Seen from the front, the painted cell is on the viewer's left.
    EXPECT_LT(cell.x, FacePoint(7.5f, 0.5f).x);
    EXPECT_LT(cell.y, FacePoint(0.5f, 7.5f).y);
}

TEST_F(FigureRenderVisualTest, FaceEditorShowsTheFigureFacingTheViewer) {
    Saver::Set("flag_Draw", FaceWith(kRed, kRed));
    Menus::Hid("CharacterMenu");
    g->ShowDraw();
    h->Step(2);
    ASSERT_TRUE(g->CharParams[0].Face);
    Transform* face = g->CharParams[0].Face->transform();
    // The face's front looks out of the screen, its rows run up.
    EXPECT_LT(face->TransformDirection(Vector3(0, 0, -1)).normalized().z, -0.9f);
    EXPECT_GT(face->TransformDirection(Vector3(0, 1, 0)).normalized().y, 0.9f);
    const Picture p = Draw();
    EXPECT_TRUE(Reddish(p.At(FacePoint(4, 4))));
    EXPECT_TRUE(Reddish(p.At(FacePoint(1, 6))));
}
