// Save files written by an earlier build must read in this one. The two files under data/ were
// written once by the game's own writer and are committed as they came out: a change of any
// constant of the file format, or of the check seed the build sets, fails this test.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "FrameworkFixture.h"
#include "framework/Saver.h"
#include "framework/Super.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class SaveFileCompatibilityTest : public FrameworkTest {
protected:
    // The committed pair under the names the game has always used.
    void InstallCommittedFiles() {
        const fs::path data = fs::path(BLOCKBOUT_TEST_DATA_DIR);
        fs::copy_file(data / "faults.def", folder / "faults.def");
        fs::copy_file(data / "2faults.def", folder / "2faults.def");
    }
};

// Both files hold these; they differ in "Coins" and "BackupOnly".
void ExpectCommonEntries() {
    EXPECT_EQ(Saver::Get("Name"), std::string("\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 \xE6\xBC\xA2 `tick` -_-_ line\nfeed\r"));
    EXPECT_EQ(Saver::GetInt("Max"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Saver::GetFloat("Ratio"), 0.1f);
    EXPECT_TRUE(Saver::GetBoolean("MuteMusic"));
    EXPECT_FALSE(Saver::GetBoolean("MuteSounds"));
    EXPECT_EQ(Saver::GetDate("SlotDate1"), DateTime(2024, 3, 5, 18, 30, 0));
    const Super total = Saver::GetSuper("Total");
    EXPECT_EQ(total.Base, 2.5f);
    EXPECT_EQ(total.Tens, 7);
    EXPECT_EQ(Saver::GetBytes("Face"), (std::vector<uint8_t>{0, 255, 128, 7}));
    EXPECT_EQ(Saver::Get("SlotData0"), "0,0,-1,0,0,0,0,0,1,-1,0,,0,1,-1,0,0,0,20,0,10,1,0");
    EXPECT_EQ(Saver::Get("StoredDeviceID"), "dev_42");
    EXPECT_EQ(Saver::Get("W~"), "scrambled to the stand-in of a backquote");
}

}  // namespace

TEST_F(SaveFileCompatibilityTest, CommittedFileAndBackupReadBackWithEveryKeyAndValue) {
    InstallCommittedFiles();
    Saver::Open();
    ASSERT_TRUE(Saver::isOpen());
    EXPECT_FALSE(Saver::needsSave());  // verified as it stands, nothing taken from the backup
    ExpectCommonEntries();
    EXPECT_EQ(Saver::GetInt("Coins"), -123456789);
    EXPECT_EQ(Saver::Get("BackupOnly"), "");
    EXPECT_EQ(Saver::myData.size(), 13u);  // Super is two entries

    NewRun();
    Saver::Open(true);
    ExpectCommonEntries();
    EXPECT_EQ(Saver::GetInt("Coins"), 5);
    EXPECT_EQ(Saver::Get("BackupOnly"), "yes");
    EXPECT_EQ(Saver::myData.size(), 14u);
}

TEST_F(SaveFileCompatibilityTest, CommittedMainFileLostFallsBackToTheCommittedBackup) {
    InstallCommittedFiles();
    fs::remove(folder / "faults.def");
    Saver::Open();
    ExpectCommonEntries();
    EXPECT_EQ(Saver::GetInt("Coins"), 5);
}
