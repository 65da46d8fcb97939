#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "EngineFixture.h"
#include "engine/platform/Application.h"
#include "engine/platform/GameServices.h"
#include "engine/platform/PlatformNotices.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class PlatformGameServicesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        folder_ = fs::temp_directory_path() / ("blockbout-services-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        // The path is set before Reset, because kept results are read again after a Reset and must
        // come from this empty folder.
        Application::SetPersistentDataPath(folder_.string());
        PlatformNotices::Clear();
        GameServicesStandIn::Reset();
        GameServicesStandIn::MakeImmediate();
    }
    void TearDown() override {
        GameServicesStandIn::Reset();
        PlatformNotices::Clear();
        fs::remove_all(folder_);
        EngineTest::TearDown();
    }

    void SignIn() {
        GameServices::Authenticate({});
        Frames(1);
        ASSERT_TRUE(GameServices::IsAuthenticated());
    }

    fs::path folder_;
};

TEST_F(PlatformGameServicesTest, SignInAnswersAsScripted) {
    for (bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        // The first pass leaves a user signed in, so the failing pass needs this Reset to start
        // signed out.
        GameServicesStandIn::Reset();
        GameServicesStandIn::MakeImmediate();
        GameServicesStandIn::script.signInSucceeds = succeeds;
        int answers = 0;
        // Starts as the opposite of the expected answer, so the check below passes only if the
        // callback wrote it.
        bool answer = !succeeds;
        GameServices::Activate();
        GameServices::Authenticate([&](bool ok) {
            ++answers;
            answer = ok;
        });
        EXPECT_EQ(answers, 0);  // never from inside the call
        Frames(1);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(answer, succeeds);
        EXPECT_EQ(GameServices::IsAuthenticated(), succeeds);
    }
}

TEST_F(PlatformGameServicesTest, ReportsNeedASignedInUser) {
    LogCapture log;
    std::vector<bool> answers;
    GameServices::ReportScore("top3", 5, [&](bool ok) { answers.push_back(ok); });
    GameServices::ReportProgress("winamatch", 100, [&](bool ok) { answers.push_back(ok); });
    GameServices::ShowLeaderboards();
    Frames(1);
    // A refused report still calls back, with false, so a caller waiting for the answer is not
    // left hanging.
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    EXPECT_FALSE(GameServicesStandIn::BestScore("top3"));
    EXPECT_FALSE(GameServicesStandIn::Progress("winamatch"));
    EXPECT_TRUE(GameServicesStandIn::ScreensShown().empty());
    EXPECT_GE(log.Count(LogType::Warning), 3);
}

TEST_F(PlatformGameServicesTest, ReportsAreKeptAcrossRuns) {
    SignIn();
    std::vector<bool> answers;
    // The best score goes 10, 10, 12: the lower 7 changes nothing but is still answered with true.
    for (int64_t score : {10, 7, 12}) GameServices::ReportScore("demolitions", score, [&](bool ok) { answers.push_back(ok); });
    // Progress goes 50, 50, 100: 30 cannot lower it and 150 is capped at 100.
    for (double progress : {50.0, 30.0, 150.0}) GameServices::ReportProgress("flawless", progress);
    GameServices::ReportProgress("survivor", 40);
    Frames(1);
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true}));

    GameServicesStandIn::Reset();  // as after a restart
    EXPECT_EQ(GameServicesStandIn::BestScore("demolitions"), 12);
    EXPECT_EQ(GameServicesStandIn::Progress("flawless"), 100.0);
    EXPECT_EQ(GameServicesStandIn::Progress("survivor"), 40.0);
    EXPECT_FALSE(GameServices::IsAuthenticated());
}

TEST_F(PlatformGameServicesTest, UnreadableKeptFileStartsEmpty) {
    // The first text is not JSON at all. The second parses, but "a" and "c" hold values of the
    // wrong type.
    for (const char* bytes : {"garbage{", R"({"scores": {"a": "high", "b": 3}, "achievements": {"c": null}})"}) {
        SCOPED_TRACE(bytes);
        std::ofstream(GameServicesStandIn::FilePath(), std::ios::trunc) << bytes;
        LogCapture log;
        GameServicesStandIn::Reset();
        EXPECT_FALSE(GameServicesStandIn::BestScore("a"));
        EXPECT_FALSE(GameServicesStandIn::Progress("c"));
        EXPECT_TRUE(log.Contains(LogType::Warning, "Game services"));
    }
    // The second text is still loaded here: its good entry "b" survives beside the dropped "a".
    EXPECT_EQ(GameServicesStandIn::BestScore("b"), 3);
}

TEST_F(PlatformGameServicesTest, PlatformScreensShowAPlaceholder) {
    GameServicesStandIn::script.screenSeconds = 3;
    SignIn();
    GameServices::ShowLeaderboards();
    EXPECT_TRUE(PlaceholderScreen::IsShowing());
    EXPECT_EQ(PlaceholderScreen::Title(), "Leaderboards");
    // Opened while the first screen is still up; the list keeps both titles in call order.
    GameServices::ShowAchievements();
    EXPECT_EQ(GameServicesStandIn::ScreensShown(), (std::vector<std::string>{"Leaderboards", "Achievements"}));
    Frames(31);
    EXPECT_FALSE(PlaceholderScreen::IsShowing());
}

}  // namespace
