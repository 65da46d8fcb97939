// The desktop player's --scene flag, run as the person at the keyboard runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/render/Texture.h"

namespace fs = std::filesystem;

namespace {

class PlayerScene : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("bb-player-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The player's exit status; its output goes to a file in the scratch folder.
    int Run(const std::string& args) {
        const std::string command = std::string("'") + BLOCKBOUT_PLAYER + "' --data-dir '" + dir.string() + "' " + args +
                                    " >'" + (dir / "out.txt").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Output() const {
        std::ifstream in(dir / "out.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir;
};

}  // namespace

TEST_F(PlayerScene, BadSceneNamesAreUsageErrors) {
    for (const char* name : {"Nope", "../Scenes/Cave", "Cave.json", "'Ca ve'", "''", "Scenes/Cave"}) {
        EXPECT_EQ(Run(std::string("--headless --frames 1 --scene ") + name), 2) << name;
        EXPECT_NE(Output().find("--scene"), std::string::npos) << name << ": " << Output();
    }
}

TEST_F(PlayerScene, CaveRunsHeadlessWithoutErrors) {
    ASSERT_EQ(Run("--headless --frames 30 --scene Cave"), 0) << Output();
    EXPECT_EQ(Output().find("error"), std::string::npos) << Output();
}

// Looking down the tunnel: the open far end shows the clear colour in the middle, the rock is
// drawn shaded, and the floor is lit.
TEST_F(PlayerScene, CaveScreenshotLooksDownALitTunnel) {
    const fs::path png = dir / "cave.png";
    ASSERT_EQ(Run("--scene Cave --size 640x360 --frames 10 --screenshot '" + png.string() + "'"), 0) << Output();
    std::ifstream in(png, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    int w = 0, h = 0;
    std::vector<engine::Color32> px;
    ASSERT_TRUE(engine::DecodeImage(bytes.str(), w, h, px));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 360);
    // Rows count from the bottom.
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]; };
    const engine::Color32 centre = at(w / 2, h / 2);
    EXPECT_EQ(centre.r, 0);
    EXPECT_EQ(centre.g, 0);
    EXPECT_EQ(centre.b, 255);
    const auto isClear = [](engine::Color32 c) { return c.r == 0 && c.g == 0 && c.b == 255; };
    // Mean brightness and the share of dark pixels (below 30 of 255) of a band of rows, clear
    // pixels left out.
    struct Band {
        double mean = 0, dark = 0;
        int drawn = 0;
    };
    auto band = [&](int y0, int y1) {
        Band b;
        int dark = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) {
                const engine::Color32 c = at(x, y);
                if (isClear(c)) continue;
                const int l = (c.r + c.g + c.b) / 3;
                b.mean += l;
                dark += l < 30;
                ++b.drawn;
            }
        if (b.drawn > 0) {
            b.mean /= b.drawn;
            b.dark = static_cast<double>(dark) / b.drawn;
        }
        return b;
    };
    const Band all = band(0, h), bottom = band(0, h / 5), top = band(h - h / 5, h);
    RecordProperty("bottom_mean", std::to_string(bottom.mean));
    RecordProperty("top_dark", std::to_string(top.dark));
    RecordProperty("bottom_dark", std::to_string(bottom.dark));
    EXPECT_GT(all.drawn, w * h / 2) << "the cave fills most of the picture";
    // Faces are shaded by direction (0.195 for the ceiling's undersides to 0.855 for the floor
    // and the faces towards the camera) and by the rock around each corner.
    std::vector<int> levels;
    for (const engine::Color32& c : px)
        if (!isClear(c)) levels.push_back((c.r + c.g + c.b) / 3);
    std::sort(levels.begin(), levels.end());
    const int dim = levels[levels.size() / 10], bright = levels[levels.size() * 9 / 10];
    RecordProperty("dim", dim);
    RecordProperty("bright", bright);
    EXPECT_GE(bright, 3 * dim);
    EXPECT_GT(bottom.mean, 30.0) << "the floor is lit";
}

namespace {
struct Picture {
    int w = 0, h = 0;
    std::vector<engine::Color32> px;
    engine::Color32 at(int x, int y) const { return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]; }
};
bool Load(const fs::path& png, Picture& p) {
    std::ifstream in(png, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return engine::DecodeImage(bytes.str(), p.w, p.h, p.px);
}
}  // namespace

// The machine at rest: every reel shows one symbol, so each reel's middle is that symbol's
// field colour (the first symbol's red), and the help label is drawn top left.
TEST_F(PlayerScene, SlotMachineShowsItsReelsAndTheHelpText) {
    const fs::path png = dir / "slot.png";
    ASSERT_EQ(Run("--scene SlotMachine --size 960x540 --frames 90 --screenshot '" + png.string() + "'"), 0) << Output();
    EXPECT_EQ(Output().find("error"), std::string::npos) << Output();
    Picture p;
    ASSERT_TRUE(Load(png, p));
    ASSERT_EQ(p.w, 960);
    // The reels sit around the middle at about x = 0.42, 0.5 and 0.58 of the width, just above
    // the middle (rows count from the bottom).
    for (double fx : {0.395, 0.475, 0.555}) {
        int red = 0, samples = 0;
        for (int y = p.h * 45 / 100; y < p.h * 55 / 100; y += 3)
            for (int x = static_cast<int>(p.w * fx); x < static_cast<int>(p.w * (fx + 0.05)); x += 3) {
                const engine::Color32 c = p.at(x, y);
                red += c.r > 150 && c.g < 160 && c.b < 160;
                ++samples;
            }
        EXPECT_GT(red * 2, samples) << "reel at " << fx;
    }
    // Light text on the dark background in the top-left corner, nothing light below it.
    auto light = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const engine::Color32 c = p.at(x, y);
                n += c.r > 200 && c.g > 200 && c.b > 200;
            }
        return n;
    };
    EXPECT_GT(light(20, 220, p.h - 80, p.h - 15), 200);
    EXPECT_EQ(light(20, 220, p.h / 2 - 60, p.h / 2 + 60), 0);
}

// The weapon, modelled to sit lower right, is drawn in the lower-right quadrant only (its dark
// body colour appears nowhere else), and light crosshair bars sit round the centre over the
// grey back wall.
TEST_F(PlayerScene, GunRangeShowsTheWeaponLowerRightAndTheCrosshair) {
    const fs::path png = dir / "gun.png";
    // The framework's house ad loads on the wall clock and may cover a slow run's last frame
    // (its placeholder is dark where the range shows sky): such a run is taken again.
    Picture p;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_EQ(Run("--scene GunRange --size 960x540 --frames 90 --screenshot '" + png.string() + "'"), 0)
            << Output();
        EXPECT_EQ(Output().find("error"), std::string::npos) << Output();
        ASSERT_TRUE(Load(png, p));
        if (p.at(10, 10).b > 100) break;
    }
    ASSERT_GT(p.at(10, 10).b, 100) << "the range's sky, not an ad";
    // The body's unlit colour is (0.22, 0.23, 0.26).
    auto isBody = [](engine::Color32 c) {
        return std::abs(c.r - 56) < 8 && std::abs(c.g - 59) < 8 && std::abs(c.b - 66) < 8;
    };
    int inside = 0, outside = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (isBody(p.at(x, y))) (x >= p.w / 2 && y < p.h / 2 ? inside : outside)++;
    EXPECT_GT(inside, p.w * p.h / 100) << "the weapon is drawn";
    EXPECT_EQ(outside, 0);
    // Round the centre (within 30 pixels, not on it), some pixels are clearly lighter than the
    // wall's grey (0.45, 0.45, 0.5).
    int light = 0;
    for (int y = p.h / 2 - 30; y <= p.h / 2 + 30; ++y)
        for (int x = p.w / 2 - 30; x <= p.w / 2 + 30; ++x) {
            const engine::Color32 c = p.at(x, y);
            light += c.r > 150 && c.g > 150 && c.b > 160;
        }
    EXPECT_GT(light, 20) << "crosshair bars";
}
