// A crate opened over the player's car, drawn by the OpenGL backend offscreen: the reward above
// the car and the powerup panel with its icon, text and time bar. The picture is kept in the
// test's temporary folder for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/platform/Device.h"
#include "engine/render/Graphics.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"
#include "engine/ui/RectTransform.h"
#include "framework/Menus.h"
#include "garage/Game.h"
#include "support/SoftwareDriver.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

constexpr int kW = 1920, kH = 1080;
// Long frames up to the picture: every frame is drawn in software here.
constexpr float kDt = 0.1f;

}  // namespace

TEST(PowerupRenderVisual, AnOpenedCrateAndThePowerupPanelAreDrawn) {
    std::string error;
    if (!OpenOffscreenWindow(kW, kH, error)) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
    {
        GameHarness::Options o;
        o.width = kW;
        o.height = kH;
        GameHarness h(o);
        Game* g = dynamic_cast<Game*>(Menus::GameScript.get());
        ASSERT_NE(g, nullptr);
        h.Step(5, kDt);
        h.CloseFirstRun();
        h.Step(2, kDt);
        g->DebugMatch = true;
        g->MatchSeed = 21;
        Menus::Hid("MainMenu");
        Menus::Hid("TickerMenu");
        g->StartCoroutine(Game::Menu->LoadGame(1));
        ASSERT_TRUE(h.StepUntil([&] { return g->IsDestruction && g->DestructionStartTime > 0; }, 20, kDt));
        ASSERT_TRUE(h.StepUntil([&] { return !g->PowerupsForGrabs.empty(); }, 7, kDt));
        Ref<Transform> crate = g->PowerupsForGrabs.front();
        h.StepSeconds(0.6f, kDt);
        ASSERT_TRUE(crate);
        Game::ACreation& car = *Game::CData[0];
        crate->SetPosition(car.Center);
        ASSERT_TRUE(h.StepUntil([&] { return car.AlreadyCollectingPowerup; }, 1, kDt));
        h.StepSeconds(1.5f, kDt);  // opened, the reward over the car
        ASSERT_TRUE(crate);
        // The panel shows only for a boost; a heal or nitro gets one by hand for the picture.
        if (car.ActivePowerup == -1) g->PowerupStat(0, Game::StatSpeed);
        h.Step(1);

        const std::string path = (std::filesystem::path(::testing::TempDir()) / "powerup_pickup.png").string();
        ASSERT_TRUE(ScreenCapture::CaptureScreenshot(path));
        const int w = Window::drawableWidth(), hgt = Window::drawableHeight();
        Graphics::RenderFrame(w, hgt);
        std::vector<Color32> px;
        ASSERT_TRUE(Graphics::ReadPixels(nullptr, 0, 0, w, hgt, px));
        h.Step(1);
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        std::printf("picture: %s\n", path.c_str());

        // The icon stands out bright against the panel's dark ground.
        auto* icon = Game::UIObject("InGamePowerupIcon")->GetComponent<RectTransform>();
        const Rect r = icon->GetScreenRect();
        int bright = 0, samples = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const int px0 = std::clamp(static_cast<int>(r.x + r.width * (x + 0.5f) / 8), 0, w - 1);
                const int py0 = std::clamp(static_cast<int>(r.y + r.height * (y + 0.5f) / 8), 0, hgt - 1);
                const Color32 c = px[static_cast<size_t>(py0) * static_cast<size_t>(w) + static_cast<size_t>(px0)];
                ++samples;
                if (std::max({c.r, c.g, c.b}) > 150) ++bright;
            }
        EXPECT_GT(bright, samples / 10) << "the icon is drawn";
    }
    Window::Close();
    Device::Reset();
}
