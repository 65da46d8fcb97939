// The game's own frames drawn by the OpenGL backend offscreen with batching off and on: the
// main menu, an eight-car match of 100-block cars (each welded car drawn as merged meshes), the
// same match with one car demolished, and a test drive look the same both ways, in fewer calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/platform/Device.h"
#include "engine/render/Graphics.h"
#include "engine/render/RigidBatches.h"
#include "engine/render/Window.h"
#include "support/PictureDiff.h"
#include "support/SoftwareDriver.h"
#include "tests/harness/GameHarness.h"
#include "tests/harness/MatchFrame.h"

using namespace engine;

namespace {

constexpr int kW = 960, kH = 540;

struct Shot {
    std::vector<Color32> px;
    FrameStats stats;
};

// One frame of the scene as it stands (nothing stepped in between).
Shot Draw(bool batching) {
    Graphics::SetBatching(batching);
    Graphics::RenderFrame(kW, kH);
    Shot s;
    s.stats = Graphics::lastStats();
    EXPECT_TRUE(Graphics::ReadPixels(nullptr, 0, 0, kW, kH, s.px));
    Graphics::SetBatching(true);
    return s;
}

class BatchRenderVisualTest : public ::testing::Test {
protected:
    void SetUp() override {
        KeepSoftwareDriverLoaded();
        if (!OpenOffscreen()) GTEST_SKIP() << "no offscreen OpenGL here: " << error_;
        // The game steps without drawing (a software driver draws slowly); each check opens the
        // context again once the screen it looks at is set up.
        Window::Close();
        GameHarness::Options o;
        o.width = kW;
        o.height = kH;
        h = std::make_unique<GameHarness>(o);
    }
    void TearDown() override {
        Graphics::SetBatching(true);
        h.reset();
        Window::Close();
        Device::Reset();
    }
    bool OpenOffscreen() {
        WindowSettings ws;
        ws.width = kW;
        ws.height = kH;
        ws.offscreen = true;
        return Window::Open(ws, error_);
    }
    std::unique_ptr<GameHarness> h;
    std::string error_;
};

}  // namespace

TEST_F(BatchRenderVisualTest, MainMenuAndEightCarMatchLookTheSameBatched) {
    h->Step(5);
    h->CloseFirstRun();
    h->StepSeconds(2);
    ASSERT_TRUE(OpenOffscreen()) << error_;
    Shot menuOff = Draw(false), menuOn = Draw(true);
    EXPECT_LE(ShareDiffering(menuOff.px, menuOn.px, 8), 0.005f);
    EXPECT_LE(menuOn.stats.drawCalls, menuOff.stats.drawCalls);
    // A steady screen issues the same calls frame after frame.
    EXPECT_EQ(Draw(true).stats.drawCalls, menuOn.stats.drawCalls);

    Window::Close();
    ASSERT_TRUE(matchframe::StartEightCarMatch(*h, 7, 1.0f));
    ASSERT_TRUE(OpenOffscreen()) << error_;
    EXPECT_GE(matchframe::BlocksInPlay(), 700);
    Shot off = Draw(false), on = Draw(true);
    EXPECT_LE(ShareDiffering(off.px, on.px, 8), 0.005f);
    EXPECT_LT(on.stats.drawCalls * 4, off.stats.drawCalls) << "batched " << on.stats.drawCalls << ", unbatched "
                                                             << off.stats.drawCalls;
    EXPECT_LE(on.stats.drawCalls, 150);
    EXPECT_LE(on.stats.textureBinds, 60);
    const int welded = RigidBatches::memberCount();
    EXPECT_GE(welded, 700) << "the cars' blocks draw through their islands' meshes";

    // One car falls apart: its loose blocks draw alone, the picture still matches.
    Window::Close();
    ASSERT_TRUE(matchframe::Demolish(3));
    h->StepSeconds(1);
    ASSERT_TRUE(OpenOffscreen()) << error_;
    Shot wreckOff = Draw(false), wreckOn = Draw(true);
    EXPECT_LE(ShareDiffering(wreckOff.px, wreckOn.px, 8), 0.005f);
    EXPECT_LE(RigidBatches::memberCount(), welded - 90);
    EXPECT_LE(wreckOn.stats.drawCalls, 150);
    EXPECT_LT(wreckOn.stats.drawCalls * 4, wreckOff.stats.drawCalls);
}

TEST_F(BatchRenderVisualTest, TestDriveLooksTheSameBatched) {
    ASSERT_TRUE(matchframe::StartTestDrive(*h, 1.0f));
    ASSERT_TRUE(OpenOffscreen()) << error_;
    Shot off = Draw(false), on = Draw(true);
    EXPECT_LE(ShareDiffering(off.px, on.px, 8), 0.005f);
    EXPECT_GE(RigidBatches::memberCount(), 90);
    EXPECT_LT(on.stats.drawCalls, off.stats.drawCalls);
}
