// The match screen drawn by the OpenGL backend offscreen at two phone shapes: every driving and
// counter control inside the safe area, and a damage number drawn over a car. The pictures are
// kept in the test's temporary folder for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Window.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "framework/Menus.h"
#include "framework/SafeArea.h"
#include "garage/Game.h"
#include "support/SoftwareDriver.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

// Long frames up to the picture: every frame is drawn in software here.
constexpr float kDt = 0.1f;

}  // namespace

// Plays the start of a seeded match at two screen sizes and checks the HUD twice, first by
// geometry and then by pixels. The offscreen window is opened before the harness is built and
// closed after the harness is gone, so each pass starts from a newly opened window. Once the fight
// is running, the rectangles of the named controls are compared with the safe area. Then a frame
// is read back, a damage number is started over the player's car, a second frame is read, and the
// newly white pixels around the number are counted.
TEST(HudRenderVisual, ControlsStayInTheSafeAreaAndADamageNumberIsDrawn) {
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{2400, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        std::string error;
        // The skip returns from the whole test, so when the first size cannot be opened the second
        // is not tried.
        if (!OpenOffscreenWindow(w, h, error)) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
        {
            // This inner scope destroys the harness, and the game with it, before the window is
            // closed below.
            GameHarness::Options o;
            o.width = w;
            o.height = h;
            GameHarness game(o);
            Game* g = dynamic_cast<Game*>(Menus::GameScript.get());
            ASSERT_NE(g, nullptr);
            game.Step(5, kDt);
            game.CloseFirstRun();
            game.Step(2, kDt);
            g->DebugMatch = true;
            g->MatchSeed = 21;
            Menus::Hid("MainMenu");
            Menus::Hid("TickerMenu");
            g->StartCoroutine(Game::Menu->LoadGame(1));
            // Loading is a coroutine that advances only as frames are stepped, so the test waits
            // for both the fight flag and a set start time.
            ASSERT_TRUE(game.StepUntil([&] { return g->IsDestruction && g->DestructionStartTime > 0; }, 20, kDt));
            game.StepSeconds(0.5f, kDt);

            // Brings the root canvas rectangles up to date before any screen rectangle is read
            // from them.
            Canvas::UpdateRootRects();
            const Rect safe = SafeArea::GetSafeArea();
            for (const char* name : {"InGamePause", "InGameFlip", "InGameNitro", "InGameLeft", "InGameRight", "InGameGo",
                                     "InGameStop", "InGameTimer", "InGameStats"}) {
                GameObject* go = game.Find(name);
                ASSERT_NE(go, nullptr) << name;
                EXPECT_TRUE(go->activeInHierarchy()) << name;
                const Rect r = dynamic_cast<RectTransform*>(go->transform())->GetScreenRect();
                // Half a pixel of slack on each side absorbs rounding from layout scaling.
                EXPECT_GE(r.xMin(), safe.xMin() - 0.5f) << name;
                EXPECT_LE(r.xMax(), safe.xMax() + 0.5f) << name;
                EXPECT_GE(r.yMin(), safe.yMin() - 0.5f) << name;
                EXPECT_LE(r.yMax(), safe.yMax() + 0.5f) << name;
            }

            // A number over the player's car, against the frame just before it.
            const int dw = Window::drawableWidth(), dh = Window::drawableHeight();
            std::vector<Color32> before, after;
            Graphics::RenderFrame(dw, dh);
            ASSERT_TRUE(Graphics::ReadPixels(nullptr, 0, 0, dw, dh, before));
            Game::ACreation& you = *Game::CData[0];
            ASSERT_TRUE(you.Seat);
            g->StartCoroutine(g->ShowDamageText(1, 88, you.Seat, Vector3::zero()));
            game.Step(3, 0.1f);
            ASSERT_TRUE(g->DamageTextHolder);
            // Exactly one child means that GetChild(0) below is the number just started.
            ASSERT_EQ(g->DamageTextHolder->transform()->childCount(), 1);
            const std::string path =
                (std::filesystem::path(::testing::TempDir()) / ("hud_" + std::to_string(w) + ".png")).string();
            ASSERT_TRUE(ScreenCapture::CaptureScreenshot(path));
            Graphics::RenderFrame(dw, dh);
            ASSERT_TRUE(Graphics::ReadPixels(nullptr, 0, 0, dw, dh, after));
            // The file is looked for only after one more step, which follows the capture request
            // and the explicit render.
            game.Step(1);
            EXPECT_TRUE(std::filesystem::exists(path)) << path;
            std::printf("picture: %s\n", path.c_str());

            // New white digits round the number's place on the screen.
            const Vector3 at = Camera::main()->WorldToScreenPoint(
                g->DamageTextHolder->transform()->GetChild(0)->position());
            // A point behind the camera can still yield plausible x and y, so depth is checked
            // before they are used.
            ASSERT_GT(at.z, 0) << "in front of the camera";
            int white = 0;
            for (int y = -60; y <= 60; ++y)
                for (int x = -80; x <= 80; ++x) {
                    // Clamping keeps the index inside the buffer when the number is near an edge.
                    const int px0 = std::clamp(static_cast<int>(at.x) + x, 0, dw - 1);
                    const int py0 = std::clamp(static_cast<int>(at.y) + y, 0, dh - 1);
                    // Pixels are stored row by row: with dw 1920, x 100 and y 2 give index 3940.
                    const size_t i = static_cast<size_t>(py0) * static_cast<size_t>(dw) + static_cast<size_t>(px0);
                    const Color32 c = after[i], o = before[i];
                    // A pixel counts only if it is near white now and was not before. White over
                    // (90, 90, 90) adds 1, while white over (230, 230, 230) adds 0, so pale
                    // scenery does not pass for digits.
                    white += c.r > 220 && c.g > 220 && c.b > 220 && !(o.r > 220 && o.g > 220 && o.b > 220);
                }
            EXPECT_GT(white, 30) << "the damage number is drawn";
        }
        Window::Close();
        Device::Reset();
    }
}
