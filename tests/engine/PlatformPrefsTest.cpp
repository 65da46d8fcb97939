/*
 * Checks the preference store against a real file: round trips, defaults, unreadable files and
 * files with some bad entries. The store is static and works in memory, Save writes it out and
 * Reload replaces it with what the file holds. Tests therefore fill the file through Save or with
 * raw bytes through WriteFile, then Reload and look through the getters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/PlayerPrefs.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class PlatformPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("blockbout-prefs-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        Application::SetPersistentDataPath(folder_.string());
        // Comes after the folder is emptied and the path set, so that values left in memory by an
        // earlier test are dropped.
        PlayerPrefs::Reload();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Binary mode keeps zero bytes and line ends as given. The temporary stream closes at the end
    // of the statement, so a following Reload sees the whole file.
    void WriteFile(const std::string& bytes) {
        std::ofstream(PlayerPrefs::FilePath(), std::ios::binary | std::ios::trunc) << bytes;
    }

    fs::path folder_;
};

TEST_F(PlatformPrefsTest, ValuesSurviveSaveAndReload) {
    PlayerPrefs::SetInt("UseGyro", 1);
    PlayerPrefs::SetInt("Lowest", std::numeric_limits<int>::min());
    PlayerPrefs::SetFloat("Sensitivity", 0.1f);
    // JSON has no number for infinity, so this value needs a form of its own in the file.
    PlayerPrefs::SetFloat("Far", std::numeric_limits<float>::infinity());
    PlayerPrefs::SetString("CurrentGun", "Пушка \"7\"\n日本");
    PlayerPrefs::SetString("Blank", "");
    PlayerPrefs::SetInt("Gone", 5);
    PlayerPrefs::DeleteKey("Gone");
    ASSERT_TRUE(PlayerPrefs::Save());

    PlayerPrefs::SetInt("Unsaved", 9);
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("UseGyro"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("Lowest"), std::numeric_limits<int>::min());
    // Compared exactly: the saved text must carry enough digits to give back the same float.
    EXPECT_EQ(PlayerPrefs::GetFloat("Sensitivity"), 0.1f);
    EXPECT_EQ(PlayerPrefs::GetFloat("Far"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(PlayerPrefs::GetString("CurrentGun"), "Пушка \"7\"\n日本");
    EXPECT_TRUE(PlayerPrefs::HasKey("Blank"));
    EXPECT_FALSE(PlayerPrefs::HasKey("Gone"));
    EXPECT_FALSE(PlayerPrefs::HasKey("Unsaved"));  // changes live in memory until Save()
}

TEST_F(PlatformPrefsTest, MissingOrOtherTypeGivesTheDefault) {
    PlayerPrefs::SetInt("UseVibration", 1);
    EXPECT_EQ(PlayerPrefs::GetInt("Nothing", 7), 7);
    // A stored int is not converted: the answer is the default 2.5, not 1.
    EXPECT_EQ(PlayerPrefs::GetFloat("UseVibration", 2.5f), 2.5f);
    EXPECT_EQ(PlayerPrefs::GetString("UseVibration", "x"), "x");
    PlayerPrefs::SetString("UseVibration", "on");  // a set replaces the type too
    EXPECT_EQ(PlayerPrefs::GetInt("UseVibration", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetString("UseVibration"), "on");
}

TEST_F(PlatformPrefsTest, UnreadableFileReadsAsEmptyWithALogLine) {
    // In turn: broken syntax, an array instead of an object, an empty file, binary data and an
    // oversized file. The binary case passes its length, 7, because the literal contains zero
    // bytes.
    const std::string cases[] = {
        "{ not json",
        "[1, 2, 3]",
        "",
        std::string("\x89PNG\0\0\xff", 7),
        "{\"a\":" + std::string(2 << 20, ' ') + "1}",  // larger than a preference file can be
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 12));
        WriteFile(bytes);
        LogCapture log;
        PlayerPrefs::Reload();
        EXPECT_FALSE(PlayerPrefs::HasKey("a"));
        EXPECT_TRUE(log.Contains(LogType::Warning, "PlayerPrefs")) << "no log line";
        // The store still works and the next save replaces the bad file.
        PlayerPrefs::SetInt("a", 3);
        ASSERT_TRUE(PlayerPrefs::Save());
        // Memory already holds 3, so only a reload proves that the file was replaced.
        PlayerPrefs::Reload();
        EXPECT_EQ(PlayerPrefs::GetInt("a"), 3);
    }
}

TEST_F(PlatformPrefsTest, BadEntriesAreSkippedAndGoodOnesKept) {
    // An entry is an object with exactly one type name and a fitting value. "big" exceeds the int
    // maximum 2147483647, "wide" the float maximum of about 3.4e38, "flat" has no type and "two"
    // has two. With "text" and "odd", whose values do not match their type, that makes the six
    // skipped.
    WriteFile(R"({"good": {"int": 4}, "text": {"string": 5}, "big": {"int": 99999999999},
                  "flat": 3, "two": {"int": 1, "float": 2}, "odd": {"float": "often"},
                  "wide": {"float": 1e300}, "name": {"string": "ok"}})");
    LogCapture log;
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("good"), 4);
    EXPECT_EQ(PlayerPrefs::GetString("name"), "ok");
    for (const char* bad : {"text", "big", "flat", "two", "odd", "wide"}) EXPECT_FALSE(PlayerPrefs::HasKey(bad)) << bad;
    EXPECT_TRUE(log.Contains(LogType::Warning, "skipped 6"));
}

}  // namespace
