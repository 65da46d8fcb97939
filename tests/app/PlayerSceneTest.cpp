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
