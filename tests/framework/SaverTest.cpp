/*
 * Checks the save store through the disk: values are set with the static Saver calls, saved, and
 * read back after NewRun, when the first read opens the file again. The damage tests rewrite the
 * file text between the save and that reopening, and give the main file and the backup different
 * values so that the answer shows which one was read. Other tests block the save paths or fail the
 * write, and then check what is kept aside and whether the store still counts as unsaved. Opening
 * is what logs warnings and moves bad files, so a LogCapture has to exist before the first read.
 */
#include "framework/Saver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "FrameworkFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A save file is a check number on the first line and the entries on the second. These helpers
// take the second line out and put another in its place.
class SaverTest : public FrameworkTest {
protected:
    // Body line of a file (without its line end).
    static std::string BodyOf(const std::string& file) {
        // For "12\nabc\n" the line ends are at 2 and 6, so the body is the 3 characters from
        // position 3. The file must have both line ends.
        size_t first = file.find('\n');
        size_t second = file.find('\n', first + 1);
        return file.substr(first + 1, second - first - 1);
    }
    static std::string WithBody(const std::string& file, const std::string& body) {
        // The old check number stays, so a changed body is judged against the number of the body
        // it replaced.
        size_t first = file.find('\n');
        return file.substr(0, first + 1) + body + "\n";
    }
};

// --- Typed values ------------------------------------------------------------------------------

TEST_F(SaverTest, EveryTypeReadsBackAfterSaveAndReopenIncludingExtremes) {
    // Many of these clash with the file format on purpose: the backquote separates pieces, a line
    // end separates lines, and "-_-_" opens an escape. They must come back exactly, even where the
    // text already looks like an escape.
    const std::vector<std::string> texts = {
        "plain", "a`b`", "`", "line\nfeed", "\n", "cr\rhere", "\r\n", "-_-_X_-_-", "-_-_", "-_-_E_-_-x",
        "ends -_", "-_-_-_-_", "1,2,,3;4~5^6", "Ünïcødé 漢字 😀", std::string(5000, 'q'),
    };
    const std::vector<int32_t> ints = {0, 1, -1, 7, std::numeric_limits<int32_t>::max(),
                                       std::numeric_limits<int32_t>::min(), 999999999, -123456789};
    // Includes negative zero, the smallest denormal and both infinities. NaN is stored apart from
    // them, since it never compares equal to itself.
    const std::vector<float> floats = {0.0f, -0.0f, 1.5f, 0.1f, -3.25f, 100.0f / 3.0f,
                                       std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                                       std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
                                       std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    const std::vector<DateTime> dates = {DateTime(2011, 1, 1, 1, 0, 0), DateTime(2024, 2, 29, 23, 59, 59),
                                         DateTime(2020, 12, 5, 0, 0, 0), DateTime(2020, 12, 5, 12, 0, 0),
                                         DateTime(1, 1, 1), DateTime(9999, 12, 31, 23, 59, 59)};
    const std::vector<std::vector<uint8_t>> bytes = {{0}, {1, 2}, {255, 0, 128, 7, 61}, std::vector<uint8_t>(1000, 0xAB)};
    const std::vector<Super> supers = {Super(2.5f, 7), Super(-1.25f, 300), Super(0.5f, 0)};

    for (size_t i = 0; i < texts.size(); ++i) Saver::Set("T" + std::to_string(i), texts[i]);
    for (size_t i = 0; i < ints.size(); ++i) Saver::SetInt("I" + std::to_string(i), ints[i]);
    for (size_t i = 0; i < floats.size(); ++i) Saver::SetFloat("F" + std::to_string(i), floats[i]);
    Saver::SetFloat("NaN", std::numeric_limits<float>::quiet_NaN());
    Saver::Set("BT", true);
    Saver::Set("BF", false);
    for (size_t i = 0; i < dates.size(); ++i) Saver::Set("D" + std::to_string(i), dates[i]);
    for (size_t i = 0; i < bytes.size(); ++i) Saver::Set("Y" + std::to_string(i), bytes[i]);
    // A Super takes two entries, its key plus "b" and plus "t", so "S0" occupies "S0b" and "S0t"
    // and meets none of the other keys.
    for (size_t i = 0; i < supers.size(); ++i) Saver::Set("S" + std::to_string(i), supers[i]);
    Saver::Save();

    NewRun();
    // The capture starts before the first Get, because that call opens the file and would log a
    // failed check.
    LogCapture log;
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(Saver::Get("T" + std::to_string(i)), texts[i]) << i;
    EXPECT_EQ(log.Count(LogType::Warning), 0) << "the file must verify";
    EXPECT_FALSE(Saver::needsSave());
    for (size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(Saver::GetInt("I" + std::to_string(i)), ints[i]) << ints[i];
    for (size_t i = 0; i < floats.size(); ++i) {
        float got = Saver::GetFloat("F" + std::to_string(i));
        EXPECT_EQ(got, floats[i]) << floats[i];
        // -0.0f equals 0.0f, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(got), std::signbit(floats[i])) << floats[i];
    }
    EXPECT_TRUE(std::isnan(Saver::GetFloat("NaN")));
    EXPECT_TRUE(Saver::GetBoolean("BT"));
    EXPECT_FALSE(Saver::GetBoolean("BF"));
    for (size_t i = 0; i < dates.size(); ++i) EXPECT_EQ(Saver::GetDate("D" + std::to_string(i)), dates[i]) << i;
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto got = Saver::GetBytes("Y" + std::to_string(i));
        ASSERT_TRUE(got.has_value()) << i;
        EXPECT_EQ(*got, bytes[i]) << i;
    }
    for (size_t i = 0; i < supers.size(); ++i) EXPECT_EQ(Saver::GetSuper("S" + std::to_string(i)), supers[i]) << i;
    EXPECT_EQ(log.Count(LogType::Warning), 0);
}

TEST_F(SaverTest, MissingKeysReadAsDefaultsAndAnEmptyTextRemovesTheKey) {
    EXPECT_EQ(Saver::Get("none"), "");
    EXPECT_EQ(Saver::GetInt("none"), 0);
    EXPECT_EQ(Saver::GetFloat("none"), 0.0f);
    EXPECT_FALSE(Saver::GetBoolean("none"));
    // A missing date reads as this fixed day at one o'clock, the same value that unreadable date
    // text gives.
    EXPECT_EQ(Saver::GetDate("none"), DateTime(2011, 1, 1, 1, 0, 0));
    // Bytes come back as an optional, so a missing key is not mistaken for an array.
    EXPECT_FALSE(Saver::GetBytes("none").has_value());
    EXPECT_EQ(Saver::GetSuper("none"), Super(0.0f));

    Saver::SetInt("Coins", 40);
    Saver::Set("Coins", "");
    EXPECT_EQ(Saver::Get("Coins"), "");
    EXPECT_EQ(Saver::GetInt("Coins"), 0);
    // Get returns an empty text for a missing key too, so the map itself is checked to prove that
    // the entry is gone.
    EXPECT_EQ(Saver::myData.count("Coins"), 0u);

    // Keys are case-sensitive.
    Saver::Set("name", "a");
    Saver::Set("Name", "b");
    EXPECT_EQ(Saver::Get("name"), "a");
    EXPECT_EQ(Saver::Get("Name"), "b");
}

TEST_F(SaverTest, SetIntOfAFloatRoundsHalfToEven) {
    // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Other values go to the
    // nearest integer, as -0.6 to -1.
    const std::pair<float, int32_t> cases[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {0.5f, 0}, {1.5f, 2}, {2.4f, 2}, {-0.6f, -1}};
    for (auto [in, out] : cases) {
        Saver::SetInt("k", in);
        EXPECT_EQ(Saver::GetInt("k"), out) << in;
    }
}

TEST_F(SaverTest, BoolTextsChangeBetweenWritesButKeepTheirValue) {
    // The stored text of a bool is partly random. A fixed seed makes the two draws the same on
    // each run, so the comparison cannot fail by chance.
    Random::InitState(5);
    Saver::Set("b", true);
    std::string first = Saver::Get("b");
    Saver::Set("b", true);
    EXPECT_NE(Saver::Get("b"), first);
    EXPECT_TRUE(Saver::GetBoolean("b"));
}

TEST_F(SaverTest, DateFractionsAreDroppedAndBadDateTextFallsBack) {
    // The 750 ms are cut off and not rounded: 9.75 s reads back as 9 s.
    Saver::Set("d", DateTime(2020, 5, 6, 7, 8, 9, 750));
    EXPECT_EQ(Saver::GetDate("d"), DateTime(2020, 5, 6, 7, 8, 9));
    Saver::Set("d", "not a date");
    LogCapture log;
    EXPECT_EQ(Saver::GetDate("d"), DateTime(2011, 1, 1, 1, 0, 0));
    EXPECT_TRUE(log.Contains(LogType::Warning, "\"d\""));
}

TEST_F(SaverTest, AddSumsSupersUnderTwoEntries) {
    Saver::Set("Big", Super(5.0f, 6));
    Saver::Add("Big", Super(2.5f, 6));
    // With equal powers of ten the bases simply add: 5.0 and 2.5 at 6 make 7.5 at 6. "Bigt" holds
    // the power and "Bigb" the base.
    EXPECT_EQ(Saver::GetSuper("Big"), Super(7.5f, 6));
    EXPECT_EQ(Saver::GetInt("Bigt"), 6);
    EXPECT_EQ(Saver::GetFloat("Bigb"), 7.5f);
}

// --- The file ----------------------------------------------------------------------------------

TEST_F(SaverTest, KeysAreScrambledReversiblyAndNeverAsTheSeparator) {
    std::string printable;
    // Codes 32 to 126 are 95 characters, the backquote among them, so a key may contain the
    // separator even though its scrambled form must not.
    for (char c = 32; c <= 126; ++c) printable += c;
    for (size_t length = 1; length <= printable.size(); ++length) {
        // Slices of each length start at every seventh character, which puts the same character at
        // different positions in keys of different lengths.
        for (size_t start = 0; start + length <= printable.size(); start += 7) {
            std::string key = printable.substr(start, length);
            std::string scrambled = Saver::obfuscate(key);
            EXPECT_EQ(scrambled.find('`'), std::string::npos) << key;
            EXPECT_EQ(Saver::defuscate(scrambled), key) << key;
        }
    }
    // The same letter scrambles differently in keys of different lengths.
    EXPECT_NE(Saver::obfuscate("a")[0], Saver::obfuscate("aa")[0]);
    // Bytes beyond the ASCII range have to survive as well.
    EXPECT_EQ(Saver::defuscate(Saver::obfuscate("Grüße")), "Grüße");
}

TEST_F(SaverTest, KeysWithControlCharactersAreRefused) {
    LogCapture log;
    // A line end inside a key would break the two-line layout, so the setter stores nothing and
    // logs an error.
    Saver::Set("bad\nkey", "v");
    EXPECT_TRUE(Saver::myData.empty());
    EXPECT_TRUE(log.Contains(LogType::Error, "control characters"));
}

TEST_F(SaverTest, FileIsTwoLinesWithScrambledKeysAndEscapedValues) {
    Saver::Set("Name", "a`b\nc");
    Saver::Save();
    std::string file = ReadAll(MainFile());
    int32_t check = 0;
    ASSERT_TRUE(text::TryParseInt(file.substr(0, file.find('\n')), check));
    // In the value the backquote is written as "-_-_X_-_-" and the line end as "-_-_N_-_-"; the
    // one bare backquote left separates key from value.
    EXPECT_EQ(BodyOf(file), Saver::obfuscate("Name") + "`a-_-_X_-_-b-_-_N_-_-c");
    // One line end after the check number and one after the body. A third would mean the value's
    // own was written unescaped.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);
    EXPECT_EQ(file.find("Name"), std::string::npos);
}

TEST_F(SaverTest, DecoderKeepsTextThatOnlyLooksLikeAnEscape) {
    // Files written before every escape existed: an unknown letter or a cut-off escape stays.
    EXPECT_EQ(Saver::UnescapeValue("x-_-_X_-_-y"), "x`y");
    // Here the opening mark is followed by a letter but no closing mark, so the text is left as it
    // is.
    EXPECT_EQ(Saver::UnescapeValue("a-_-_b"), "a-_-_b");
    EXPECT_EQ(Saver::UnescapeValue("-_-_Q_-_-"), "-_-_Q_-_-");
    EXPECT_EQ(Saver::UnescapeValue("-_-_X_-_"), "-_-_X_-_");
    EXPECT_EQ(Saver::UnescapeValue("0"), "0");
}

TEST_F(SaverTest, ReadingAcceptsWindowsLineEnds) {
    Saver::Set("k", "v");
    Saver::Save();
    std::string file = ReadAll(MainFile());
    // The carriage return ends up behind both the check number and the body, and must become part
    // of neither.
    WriteAll(MainFile(), text::Replace(file, "\n", "\r\n"));
    NewRun();
    EXPECT_EQ(Saver::Get("k"), "v");
}

// Main file changed after writing; the backup holds other entries, so we can tell which was read.
TEST_F(SaverTest, VerificationCatchesFirstCharacterLengthAndPieceChanges) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> change;  // body -> body
        bool mainVerifies;
    };
    // The first five changes touch what the check covers: the first character of a value, its
    // length, or the number of pieces. "ABC`EFG" keeps the length but splits one piece in two. The
    // last swaps D for Q, which alters none of these, so the main file is still accepted.
    const Case cases[] = {
        {"first character of a value", [](const std::string& b) { return text::Replace(b, "ABCDEFG", "ZBCDEFG"); }, false},
        {"longer value", [](const std::string& b) { return text::Replace(b, "ABCDEFG", "ABCDEFGH"); }, false},
        {"shorter value", [](const std::string& b) { return text::Replace(b, "ABCDEFG", "ABCDEF"); }, false},
        {"one more piece, same length", [](const std::string& b) { return text::Replace(b, "ABCDEFG", "ABC`EFG"); }, false},
        {"empty body", [](const std::string&) { return std::string(); }, false},
        {"middle character, same length", [](const std::string& b) { return text::Replace(b, "ABCDEFG", "ABCQEFG"); }, true},
    };
    for (const Case& c : cases) {
        NewRun();
        // Both files are removed so that a case never starts from what the previous one damaged.
        fs::remove(MainFile());
        fs::remove(BackupFile());
        Saver::Set("Name", "ABCDEFG");
        Saver::Set("From", "backup");
        // Save(true) writes the backup. "From" is changed afterwards and saved to the main file,
        // so its value tells which file was read.
        Saver::Save(true);
        Saver::Set("From", "main");
        Saver::Save();
        std::string file = ReadAll(MainFile());
        WriteAll(MainFile(), WithBody(file, c.change(BodyOf(file))));

        NewRun();
        EXPECT_EQ(Saver::Get("From"), c.mainVerifies ? "main" : "backup") << c.what;
        EXPECT_TRUE(Saver::isOpen()) << c.what;
    }
}

TEST_F(SaverTest, BadFirstLineOrEmptyValueFallsBackToTheBackup) {
    // The damage is a letter in front of the check number, an entirely empty file, and a key whose
    // value has been cut to nothing.
    const std::pair<const char*, std::function<std::string(const std::string&)>> cases[] = {
        {"check number not a number", [](const std::string& f) { return "x" + f; }},
        {"no check number at all", [](const std::string&) { return std::string(); }},
        {"empty value piece", [](const std::string& f) { return text::Replace(f, "`main", "`"); }},
    };
    for (const auto& [what, change] : cases) {
        NewRun();
        Saver::Set("From", "backup");
        Saver::Save(true);
        Saver::Set("From", "main");
        Saver::Save();
        WriteAll(MainFile(), change(ReadAll(MainFile())));
        NewRun();
        LogCapture log;
        EXPECT_EQ(Saver::Get("From"), "backup") << what;
        EXPECT_TRUE(log.Contains(LogType::Warning, "using the backup")) << what;
    }
}

TEST_F(SaverTest, BothFilesBadGivesAnEmptyStoreAndKeepsTheBadFileAside) {
    Saver::Set("Coins", "500");
    Saver::Save();
    std::string good = ReadAll(MainFile());
    // "900" has the same length as "500" but another first character, so the old check number no
    // longer fits.
    std::string bad = WithBody(good, text::Replace(BodyOf(good), "500", "900"));
    WriteAll(MainFile(), bad);
    WriteAll(BackupFile(), "garbage\n");

    NewRun();
    LogCapture log;
    EXPECT_EQ(Saver::Get("Coins"), "");
    // The store is open though empty. That lets the game go on and save again after both files
    // were lost.
    EXPECT_TRUE(Saver::isOpen());
    EXPECT_TRUE(log.Contains(LogType::Error, "neither the save file nor its backup"));
    ASSERT_TRUE(fs::exists(folder / "faults.def.bad"));
    // The copy must hold the damaged text byte for byte, since it is all that remains of the
    // player's data.
    EXPECT_EQ(ReadAll(folder / "faults.def.bad"), bad);

    // The next save starts a good file and leaves the kept copy alone.
    Saver::Set("Coins", "1");
    Saver::Save();
    EXPECT_EQ(ReadAll(folder / "faults.def.bad"), bad);
    NewRun();
    EXPECT_EQ(Saver::Get("Coins"), "1");
}

TEST_F(SaverTest, WithNoFileTheStoreStaysClosedUntilTheFirstSetterAndTheFirstSaveVerifies) {
    EXPECT_EQ(Saver::Get("anything"), "");
    // The read above found no file and did not open the store; asking about its state must not
    // open it either.
    EXPECT_FALSE(Saver::isOpen());
    EXPECT_FALSE(Saver::isOpen());
    Saver::SetInt("Level", 3);
    EXPECT_TRUE(Saver::isOpen());
    EXPECT_TRUE(Saver::needsSave());
    Saver::Save();
    EXPECT_FALSE(Saver::needsSave());

    NewRun();
    LogCapture log;
    EXPECT_EQ(Saver::GetInt("Level"), 3);
    // State 1 is what opening a main file that verified leaves behind, for an empty store as well.
    EXPECT_EQ(Saver::saverState, 1);
    EXPECT_EQ(log.Count(LogType::Warning), 0);
}

TEST_F(SaverTest, AnEmptyStoreWritesAFileThatVerifies) {
    // Setting and removing a key leaves a store with no entries, so Save writes an empty body. Its
    // check number belongs to that empty body, unlike in the test that empties the body of a
    // filled file.
    Saver::Set("gone", "x");
    Saver::Set("gone", "");
    Saver::Save();
    ASSERT_TRUE(fs::exists(MainFile()));

    NewRun();
    LogCapture log;
    Saver::Open();
    EXPECT_EQ(Saver::saverState, 1);
    EXPECT_TRUE(Saver::myData.empty());
    EXPECT_EQ(log.Count(LogType::Warning), 0);
    EXPECT_EQ(log.Count(LogType::Error), 0);
    EXPECT_FALSE(fs::exists(folder / "faults.def.bad"));
}

TEST_F(SaverTest, ABackupWriteLeavesTheStoreUnsaved) {
    Saver::Set("k", "v");
    // A backup write does not count as saving: the flag stays set until the main file is written.
    Saver::Save(true);
    EXPECT_TRUE(fs::exists(BackupFile()));
    EXPECT_FALSE(fs::exists(MainFile()));
    EXPECT_TRUE(Saver::needsSave());
    Saver::Save();
    EXPECT_FALSE(Saver::needsSave());
}

TEST_F(SaverTest, AFailedWriteIsAnErrorLeavesTheOldFileAndKeepsTheStoreUnsaved) {
    Saver::Set("k", "old");
    Saver::Save();
    std::string before = ReadAll(MainFile());
    // A file where the data folder was makes every path under it fail.
    fs::path moved = folder.string() + "-moved";
    fs::rename(folder, moved);
    // With a plain file under the folder's name, nothing can be created below it, so the save
    // fails whatever rights the user has.
    WriteAll(folder, "not a folder");
    Saver::Set("k", "new");
    LogCapture log;
    Saver::Save();
    EXPECT_TRUE(log.Contains(LogType::Error, "not written"));
    EXPECT_TRUE(Saver::needsSave());
    fs::remove(folder);
    fs::rename(moved, folder);
    // Checked after the folder is back in place: the failed save must not have touched the old
    // contents.
    EXPECT_EQ(ReadAll(MainFile()), before);

    // No setter runs in between. The store kept its change and its unsaved flag, so a plain second
    // Save is enough.
    Saver::Save();
    EXPECT_FALSE(Saver::needsSave());
    NewRun();
    EXPECT_EQ(Saver::Get("k"), "new");
}

// Entries in the way of a save path are moved aside once and the save goes on, instead of every
// later save failing or the main file never being written again.
TEST_F(SaverTest, EntriesBlockingASavePathAreKeptAsideAndTheSaveGoesOn) {
    // The block function puts the obstacle into the folder after the backup has been written, and
    // aside is the name under which that obstacle must be found later.
    struct Case {
        const char* what;
        bool backupGood;
        std::function<void(const fs::path& folder)> block;
        const char* aside;
    };
    const Case cases[] = {
        {"folder named like the temporary file", false,
         [](const fs::path& f) { fs::create_directories(f / "faults.def.tmp" / "inner"); }, "faults.def.tmp.bad"},
        {"folder named like the main file, good backup", true,
         [](const fs::path& f) { fs::create_directories(f / "faults.def" / "inner"); }, "faults.def.bad"},
        {"link named like the temporary file", false,
         [](const fs::path& f) { fs::create_symlink(f / "elsewhere", f / "faults.def.tmp"); }, "faults.def.tmp.bad"},
        {"damaged main file, good backup", true,
         [](const fs::path& f) { WriteAll(f / "faults.def", "12\ndamaged\n"); }, "faults.def.bad"},
    };
    for (const Case& c : cases) {
        // The obstacles include folders with contents, so the whole data folder is rebuilt for
        // each case.
        fs::remove_all(folder);
        fs::create_directory(folder);
        NewRun();
        Saver::Set("From", "backup");
        Saver::Save(true);
        // Without a good backup there is no file left to read, and "From" is expected to be empty.
        if (!c.backupGood) fs::remove(BackupFile());
        c.block(folder);

        NewRun();
        LogCapture log;
        EXPECT_EQ(Saver::Get("From"), c.backupGood ? "backup" : "") << c.what;
        Saver::Set("Coins", "7");
        Saver::Save();
        EXPECT_FALSE(log.Contains(LogType::Error, "not written")) << c.what;
        EXPECT_TRUE(log.Contains(LogType::Error, std::string("kept as ") + (folder / c.aside).string())) << c.what;
        // symlink_status looks at the link itself. The target "elsewhere" is never created, so a
        // plain exists would follow the link and report false.
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder / c.aside))) << c.what;
        EXPECT_FALSE(Saver::needsSave()) << c.what;

        NewRun();
        LogCapture next;
        EXPECT_EQ(Saver::Get("Coins"), "7") << c.what;
        // No warning on reopening means the save really replaced the blocked main file, and the
        // value did not come from the backup.
        EXPECT_EQ(next.Count(LogType::Warning), 0) << c.what;
    }
    // The damaged file's bytes are what is kept.
    EXPECT_EQ(ReadAll(folder / "faults.def.bad"), "12\ndamaged\n");
}

// Every bad pair is kept under the first free name; the earliest copies are never overwritten.
TEST_F(SaverTest, KeptAsideFilesTakeTheFirstFreeNameUpToTen) {
    // Ten names are available: ".bad" for run 1, then ".bad2" to ".bad10" for runs 2 to 10. Runs
    // 11 and 12 find them all taken and reuse ".bad10".
    for (int run = 1; run <= 12; ++run) {
        // Neither body fits the check number 1, so opening rejects both files and sets both aside,
        // which also clears their names for the next run.
        WriteAll(MainFile(), "1\nmain " + std::to_string(run) + "\n");
        WriteAll(BackupFile(), "1\nbackup " + std::to_string(run) + "\n");
        NewRun();
        LogCapture log;
        Saver::Open();
        std::string n = run == 1 ? "" : std::to_string(std::min(run, 10));
        EXPECT_TRUE(log.Contains(LogType::Error, "kept as " + (folder / ("faults.def.bad" + n)).string())) << run;
        EXPECT_TRUE(log.Contains(LogType::Error, "kept as " + (folder / ("2faults.def.bad" + n)).string())) << run;
        // The message about a copy being replaced appears in runs 11 and 12 but not before.
        EXPECT_EQ(log.Contains(LogType::Error, "gives way"), run > 10) << run;
    }
    EXPECT_EQ(ReadAll(folder / "faults.def.bad"), "1\nmain 1\n");
    EXPECT_EQ(ReadAll(folder / "2faults.def.bad"), "1\nbackup 1\n");
    EXPECT_EQ(ReadAll(folder / "faults.def.bad9"), "1\nmain 9\n");
    // Run 12 replaced the copy of run 11, which had replaced that of run 10. The first nine copies
    // are untouched.
    EXPECT_EQ(ReadAll(folder / "faults.def.bad10"), "1\nmain 12\n");
    EXPECT_FALSE(fs::exists(folder / "faults.def.bad11"));
    EXPECT_FALSE(fs::exists(MainFile()));
}

TEST_F(SaverTest, ReopeningDiscardsUnsavedChanges) {
    Saver::Set("k", "saved");
    Saver::Save();
    Saver::Set("k", "unsaved");
    // An explicit Open reads the file again even though the store is already open, and the unsaved
    // value goes.
    Saver::Open();
    EXPECT_EQ(Saver::Get("k"), "saved");
}

TEST_F(SaverTest, DevelopmentBuildLogsABadFileWithoutTheSecretAndQuits) {
    struct Case {
        const char* code;
        std::function<std::string(const std::string&)> change;
    };
    // "#" makes the check number unreadable, while "Visible" leaves a readable number that no
    // longer fits the changed first character. The two failures are logged with different codes.
    const Case cases[] = {
        {"SaverFailed000False: ", [](const std::string& f) { return "#" + f; }},
        {"SaverFailed111False: ", [](const std::string& f) { return text::Replace(f, "`visible", "`Visible"); }},
    };
    for (const Case& c : cases) {
        NewRun();
        Application::isDevelopmentBuild = true;
        // Cleared in each round, or the second case would pass on the quit requested by the first.
        Engine::quitRequested = false;
        Saver::Set("Secret", "tok-8f2e91");
        Saver::Set("Other", "visible");
        Saver::Save();
        WriteAll(MainFile(), c.change(ReadAll(MainFile())));
        NewRun();
        LogCapture log;
        Saver::Open();
        EXPECT_TRUE(log.Contains(LogType::Error, c.code)) << c.code;
        // "isible" matches the entry in both cases, whether its first letter was changed or not.
        EXPECT_TRUE(log.Contains(LogType::Error, "isible")) << "the rest of the file is shown";
        for (const LogEntry& e : log.entries()) {
            // Each captured entry is searched, not just the error, so neither the value of
            // "Secret" nor the device ID may appear in another line of the log.
            EXPECT_EQ(e.text.find("tok-8f2e91"), std::string::npos) << e.text;
            EXPECT_EQ(e.text.find(Saver::SettingsDeviceID), std::string::npos) << e.text;
        }
        EXPECT_TRUE(Engine::quitRequested);
        // Removed so that the next case finds the first name for kept files free.
        fs::remove(folder / "faults.def.bad");
    }
}

TEST_F(SaverTest, TracesNeverShowTheSecret) {
    Saver::ShowDebug = 1;
    Saver::Set("Secret", "tok-8f2e91");
    Saver::Save();
    NewRun();
    LogCapture log;
    Saver::Open();
    // Switched off by hand, because the static would go on tracing in later tests.
    Saver::ShowDebug = 0;
    EXPECT_TRUE(log.Contains(LogType::Log, "Passed Verify"));
    // The trace may name the key "Secret"; it is the value that must stay out.
    EXPECT_TRUE(log.Contains(LogType::Log, "OPEN0: Secret"));
    for (const LogEntry& e : log.entries()) EXPECT_EQ(e.text.find("tok-8f2e91"), std::string::npos) << e.text;
}

TEST_F(SaverTest, NumbersThatDoNotDecodeReadAsZeroWithAWarning) {
    // Three ways to fail: letters, a number too large to parse, and a fraction. GetInt gives 0 and
    // GetBoolean false, with a warning that names the key.
    const char* cases[] = {"abc", "99999999999999999999", "12.5"};
    for (const char* stored : cases) {
        Saver::Set("n", stored);
        LogCapture log;
        EXPECT_EQ(Saver::GetInt("n"), 0) << stored;
        EXPECT_FALSE(Saver::GetBoolean("n")) << stored;
        EXPECT_TRUE(log.Contains(LogType::Warning, "\"n\"")) << stored;
    }
    // A number whose decoding leaves the int range.
    Saver::Set("n", "9000000000");
    EXPECT_EQ(Saver::GetInt("n"), 0);
}

}  // namespace
