/*
 * Checks the application and device services: the data folder, opened addresses, quitting, the
 * stored identifier, language names and screen values. These services hold static state, so the
 * fixture gives each test a fresh data folder, resets the device, and afterwards clears the quit
 * request. Device::Reset also plays the part of a restart: what is found again after it must have
 * come from the data folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Device.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class PlatformApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's files.
        folder_ = fs::temp_directory_path() / ("blockbout-app-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        Application::SetPersistentDataPath(folder_.string());
        Application::ClearOpenedURLs();
        Device::Reset();
    }
    void TearDown() override {
        Device::Reset();
        // The flag is static, so a request left standing would carry over to whatever runs frames
        // next.
        Engine::quitRequested = false;
        fs::remove_all(folder_);
    }
    fs::path folder_;
};

TEST_F(PlatformApplicationTest, DataFolderIsChosenAndMade) {
    // The trailing empty part adds a separator to the path, which must be gone when the path is
    // read back. Neither "nested" nor "data" exists yet, so missing parents have to be made too.
    Application::SetPersistentDataPath((folder_ / "nested" / "data" / "").string());
    EXPECT_EQ(Application::PersistentDataPath(), (folder_ / "nested" / "data").string());
    EXPECT_TRUE(fs::is_directory(Application::PersistentDataPath()));
}

TEST_F(PlatformApplicationTest, OpenURLWithoutAWindowRecordsAndLogs) {
    // The rest relies on running without a window, so the test stops here otherwise.
    ASSERT_TRUE(Application::headless);
    LogCapture log;
    Application::OpenURL("mailto:?subject=Hi&body=a%20b");
    Application::OpenURL("sms:?body=Check out my car");
    Application::OpenURL("");
    // Addresses are kept in call order and unchanged, blanks and escapes included. The empty one
    // is left out and only warned about.
    EXPECT_EQ(Application::OpenedURLs(),
              (std::vector<std::string>{"mailto:?subject=Hi&body=a%20b", "sms:?body=Check out my car"}));
    EXPECT_TRUE(log.Contains(LogType::Log, "mailto:?subject=Hi&body=a%20b"));
    EXPECT_TRUE(log.Contains(LogType::Warning, "empty address"));
}

TEST_F(PlatformApplicationTest, QuitStopsTheFrameLoop) {
    Application::targetFrameRate = 60;
    // Setting the rate through Application has to show in Engine, which reads it under its own
    // name.
    EXPECT_EQ(Engine::targetFrameRate, 60);
    int frames = 0;
    int hook = Engine::AddPump([&] {
        if (++frames == 3) Application::Quit();
    });
    // Ten frames are asked for, but the hook quits in the third, so the loop must end with the
    // count at 3.
    Engine::StepFrames(10);
    // The hook holds a reference to the local counter and must be removed before that goes out of
    // scope.
    Engine::RemoveHook(hook);
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(Engine::quitRequested);
}

TEST_F(PlatformApplicationTest, DesktopPlaysTheAndroidFlavour) {
    EXPECT_EQ(Application::platform, RuntimePlatform::Android);
    EXPECT_STREQ(Application::PlatformName(), "Android");
}

TEST_F(PlatformApplicationTest, UniqueIdentifierIsMadeOnceAndKept) {
    std::string id = Device::UniqueIdentifier();
    ASSERT_GE(id.size(), 8u);
    // The cast matters because isalnum is undefined for negative char values.
    for (char c : id) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << id;
    Device::Reset();  // as after a restart
    EXPECT_EQ(Device::UniqueIdentifier(), id);

    // Another installation (data folder) gets another identifier.
    Application::SetPersistentDataPath((folder_ / "other").string());
    // There is no Reset in between, so the change of folder alone must make the device drop the
    // identifier it had.
    EXPECT_NE(Device::UniqueIdentifier(), id);
}

TEST_F(PlatformApplicationTest, UnreadableIdentifierFileIsReplaced) {
    // The first two are too short; the others are long enough but contain blanks, punctuation or
    // slashes, which an identifier may not have.
    for (const char* bad : {"", "short", "has blanks in it!", "../../etc/passwd/../../x"}) {
        SCOPED_TRACE(bad);
        std::ofstream(folder_ / "DeviceID.txt", std::ios::trunc) << bad;
        // Forgets the identifier in memory, so the next call has to read the bad file.
        Device::Reset();
        LogCapture log;
        std::string id = Device::UniqueIdentifier();
        EXPECT_NE(id, bad);
        EXPECT_GE(id.size(), 8u);
        EXPECT_TRUE(log.Contains(LogType::Warning, "identifier"));
        Device::Reset();
        EXPECT_EQ(Device::UniqueIdentifier(), id);  // the new one was kept
    }
}

TEST_F(PlatformApplicationTest, LocalesMapToEnglishLanguageNames) {
    struct Case {
        const char* locale;
        const char* name;
    };
    // Only the part before "-", "_" or "@" counts, in either case: "zh-Hant-TW" and "zh_CN" both
    // give Chinese. A full word such as "english" is not a language code and gives Unknown.
    const Case cases[] = {
        {"en", "English"},      {"en_US.UTF-8", "English"}, {"RU", "Russian"},    {"ru-RU", "Russian"},
        {"zh-Hant-TW", "Chinese"}, {"zh_CN", "Chinese"},    {"ja", "Japanese"},   {"ko_KR", "Korean"},
        {"pt-BR", "Portuguese"}, {"nb_NO", "Norwegian"},    {"sr@latin", "SerboCroatian"},
        {"xx", "Unknown"},      {"", "Unknown"},             {"english", "Unknown"}, {"C", "Unknown"},
    };
    for (const Case& c : cases) EXPECT_EQ(Device::LanguageNameForLocale(c.locale), c.name) << c.locale;
}

TEST_F(PlatformApplicationTest, SystemLanguageIsSettable) {
    Device::SetSystemLanguage("Korean");
    EXPECT_EQ(Device::SystemLanguage(), "Korean");
    Device::Reset();
    // After a reset the set value is gone, but some language name must still be returned.
    EXPECT_FALSE(Device::SystemLanguage().empty());
}

TEST_F(PlatformApplicationTest, ScreenValues) {
    // Without a video system: no density known, a landscape screen, all of it safe.
    EXPECT_EQ(Device::Dpi(), 0.0f);
    EXPECT_GT(Device::ScreenWidth(), Device::ScreenHeight());
    Device::SetScreenSize(2400, 1080);
    EXPECT_EQ(Device::SafeArea(), Rect(0, 0, 2400, 1080));  // follows the screen until set
    Device::SetSafeArea(Rect(80, 0, 2240, 1080));
    Device::SetScreenSize(1920, 1080);
    // A safe area set by hand is kept as given when the screen changes, even where it is wider
    // than the new screen. Clearing it makes it follow the screen again.
    EXPECT_EQ(Device::SafeArea(), Rect(80, 0, 2240, 1080));
    Device::ClearSafeArea();
    EXPECT_EQ(Device::SafeArea(), Rect(0, 0, 1920, 1080));

    LogCapture log;
    Device::SetScreenSize(0, 1080);
    Device::SetDpi(-5);
    // NaN needs a case of its own because it compares false with everything, so a plain "less than
    // zero" test would let it through.
    Device::SetDpi(std::nanf(""));
    EXPECT_EQ(Device::ScreenWidth(), 1920);
    EXPECT_EQ(Device::Dpi(), 0.0f);
    // One warning for each refused call: the zero width, the negative density and the NaN. The
    // earlier values stay in place.
    EXPECT_EQ(log.Count(LogType::Warning), 3);
    Device::SetDpi(326);
    EXPECT_EQ(Device::Dpi(), 326.0f);
    // A platform that reports 0 knows no density: the value set before is forgotten.
    Device::SetDpi(0);
    EXPECT_EQ(Device::Dpi(), 0.0f);
    EXPECT_EQ(log.Count(LogType::Warning), 3);
}

}  // namespace
