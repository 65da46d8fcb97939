/*
 * Checks that sharing leaves a text record and a copy of the picture in the shared folder, and
 * returns the paths of both. Each test starts with an empty folder holding one source picture,
 * shares the content built by CarShare or a changed copy of it, and reads the resulting files
 * back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/ShareSheet.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Reads in binary so that pictures compare byte for byte. A file that cannot be opened gives an
// empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class PlatformShareTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("blockbout-share-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        Application::SetPersistentDataPath(folder_.string());
        // The picture the share room hands over: no extension, as the game names it.
        picture_ = Application::PersistentDataPath() + "/Blockbout";
        // The length is given because the literal contains zero bytes: 10 for the header part and
        // 7 for "picture" make 17. Without it the string would end after 8.
        pictureBytes_ = std::string("\x89PNG\r\n\x1a\n\0\0picture", 17);
        std::ofstream(picture_, std::ios::binary) << pictureBytes_;
    }
    void TearDown() override { fs::remove_all(folder_); }

    ShareContent CarShare() const {
        ShareContent c;
        c.text = "Check out my car in #blockbout! example.com/blockbout/\n";
        c.picturePath = picture_;
        c.title = "My Blockbout Car";
        c.mimeType = "image/png";
        c.useChooser = true;
        return c;
    }

    fs::path folder_;
    std::string picture_, pictureBytes_;
};

TEST_F(PlatformShareTest, ShareKeepsTextSettingsAndPicture) {
    LogCapture log;
    ShareRecord r = ShareSheet::Share(CarShare());
    EXPECT_EQ(r.recordPath, ShareSheet::SharedFolder() + "/share-0001.txt");
    // The source name has no extension, so .png cannot have been taken from it.
    EXPECT_EQ(r.picturePath, ShareSheet::SharedFolder() + "/share-0001.png");
    // The unset link keeps its line, and a blank line divides the settings from the text, which
    // follows unchanged.
    EXPECT_EQ(ReadAll(r.recordPath),
              "title: My Blockbout Car\n"
              "type: image/png\n"
              "link: \n"
              "chooser: yes\n"
              "picture: " + picture_ + "\n"
              "\n"
              "Check out my car in #blockbout! example.com/blockbout/\n");
    EXPECT_EQ(ReadAll(r.picturePath), pictureBytes_);
    EXPECT_TRUE(log.Contains(LogType::Log, "My Blockbout Car"));
}

TEST_F(PlatformShareTest, SharingTwiceKeepsBothRecords) {
    ShareRecord first = ShareSheet::Share(CarShare());
    ShareRecord second = ShareSheet::Share(CarShare());
    EXPECT_NE(first.recordPath, second.recordPath);
    EXPECT_EQ(second.recordPath, ShareSheet::SharedFolder() + "/share-0002.txt");
    // The record names the source picture, not the numbered copy, so two shares of the same
    // content give equal records.
    EXPECT_EQ(ReadAll(first.recordPath), ReadAll(second.recordPath));
}

TEST_F(PlatformShareTest, MissingPictureSharesTheTextAlone) {
    // The content still names the picture, but the file is gone by the time it is shared.
    fs::remove(picture_);
    LogCapture log;
    ShareRecord r = ShareSheet::Share(CarShare());
    EXPECT_EQ(r.picturePath, "");
    ASSERT_FALSE(r.recordPath.empty());
    EXPECT_NE(ReadAll(r.recordPath).find("Check out my car"), std::string::npos);
    EXPECT_TRUE(log.Contains(LogType::Warning, "no picture"));
}

TEST_F(PlatformShareTest, LineBreaksInSettingsCannotForgeOtherSettings) {
    ShareContent c = CarShare();
    c.title = "Car\ntype: text/evil";
    ShareRecord r = ShareSheet::Share(c);
    std::string record = ReadAll(r.recordPath);
    // The leading line break makes this match only at the start of a line, where a reader would
    // take it for a setting.
    EXPECT_EQ(record.find("\ntype: text/evil"), std::string::npos);
    // The break in the title became a space, and the real type line still follows.
    EXPECT_NE(record.find("title: Car type: text/evil\ntype: image/png\n"), std::string::npos);
}

}  // namespace
