/*
 * Feeds small language tables to the localization code as in-memory assets and looks the keys up
 * again, watching the log for what it reports. The table, the warning switch and the language
 * setting are statics, so the fixture clears or restores them around each test. Two tests go
 * through the resource folder instead: one with a temporary root, one over the packaged language
 * files. A log capture is created right before the calls it judges, so earlier messages do not
 * count.
 */
#include "framework/Loc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FrameworkFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Text.h"
#include "framework/Settings.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

TextAsset Asset(std::string body) {
    TextAsset a;
    a.name = "Test";
    a.text = std::move(body);
    return a;
}

class LocTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        Loc::LocalizationDictionary.clear();
        Loc::ShowWarnings = false;
        // The language is a setting shared by the whole process, and some tests overwrite it.
        savedLanguage = Settings::Language;
    }
    void TearDown() override {
        Loc::LocalizationDictionary.clear();
        Loc::ShowWarnings = false;
        Settings::Language = savedLanguage;
        FrameworkTest::TearDown();
    }
    std::string savedLanguage;
};

TEST_F(LocTest, ReadsQuotedPairsIgnoringKeyCaseAndSkipsOtherLines) {
    // Seven lines, four entries. The byte order mark is skipped, and a line may end in CR LF, LF
    // or a lone CR. Text behind the closing quote is ignored, and a value without a closing quote
    // ends with its line. The single quoted word, the blank line and the comment give no entry.
    Loc::LoadLanguage(Asset("\xEF\xBB\xBF\"HeLLo World\" = \"Hi there\";\r\n"
                            "\"lonely\"\n"
                            "\n"
                            "// a comment without quotes\n"
                            "\"Next\" = \"After, the \u00E9t\u00E9\"; trailing words\r"
                            "\"\u00C9T\u00C9\" = \"Sommer\";\n"
                            "\"Open\" = \"runs to the end\n"));
    EXPECT_EQ(Loc::LocalizationDictionary.size(), 4u);
    EXPECT_EQ(Loc::L("open"), "runs to the end");
    EXPECT_EQ(Loc::L("hello world"), "Hi there");
    EXPECT_EQ(Loc::L("HELLO WORLD"), "Hi there");
    EXPECT_EQ(Loc::L("next"), "After, the \u00E9t\u00E9");
    EXPECT_EQ(Loc::L("\u00E9t\u00E9"), "Sommer");  // case folding beyond ASCII
    EXPECT_TRUE(Loc::ContainsL("NEXT"));
    EXPECT_FALSE(Loc::ContainsL("lonely"));
}

TEST_F(LocTest, MissingKeyGivesTheKeyAndWarnsOnlyWhenAsked) {
    Loc::LoadLanguage(Asset("\"a\" = \"b\";\n"));
    LogCapture log;
    EXPECT_EQ(Loc::L("Not There"), "Not There");
    EXPECT_EQ(log.Count(LogType::Warning), 0);
    Loc::ShowWarnings = true;
    EXPECT_EQ(Loc::L("Not There"), "Not There");
    // The warning names the key as the caller wrote it, not in folded case.
    EXPECT_TRUE(log.Contains(LogType::Warning, "Couldn't find key Not There in language dictionary"));
}

TEST_F(LocTest, PlaceholdersAreFilledInOnePass) {
    Loc::LoadLanguage(Asset("\"one\" = \"_XXX_ and _XXX_\";\n"
                            "\"two\" = \"_XXX_ meets _YYY_\";\n"
                            "\"three\" = \"_ZZZ_/_YYY_/_XXX_\";\n"
                            "\"plain\" = \"nothing here\";\n"
                            "\"edges\" = \"__XXX__ _XX_XXX_ end_\";\n"));
    LogCapture log;
    EXPECT_EQ(Loc::L("one", "A"), "A and A");
    EXPECT_EQ(Loc::L("two", "A", "B"), "A meets B");
    EXPECT_EQ(Loc::L("three", "1", "2", "3"), "3/2/1");
    // Matching is exact on the five characters: the outer underscores of __XXX__ stay, and in
    // _XX_XXX_ the match starts at the second underscore.
    EXPECT_EQ(Loc::L("edges", "A"), "_A_ _XXA end_");
    // A name holding a placeholder is kept as typed.
    EXPECT_EQ(Loc::L("two", "_YYY_", "B"), "_YYY_ meets B");
    // Filling one placeholder after another would go wrong here: the _ZZZ_ put in for _XXX_ would
    // be replaced in its turn, giving x/_XXX_/x.
    EXPECT_EQ(Loc::L("three", "_ZZZ_", "_XXX_", "x"), "x/_XXX_/_ZZZ_");
    // Must stand before the next lookups, which log errors on purpose.
    EXPECT_EQ(log.Count(LogType::Error), 0);

    // An argument without a placeholder is reported, but the text still comes back unchanged.
    EXPECT_EQ(Loc::L("plain", "A"), "nothing here");
    EXPECT_TRUE(log.Contains(LogType::Error, "Couldn't find _XXX_ in: nothing here"));
    EXPECT_EQ(Loc::ReplaceValueExecute("a _Q_ b", "_Q_", "x"), "a x b");
    EXPECT_EQ(Loc::ReplaceValueExecute("a b", "_Q_", "x"), "a b");
    EXPECT_TRUE(log.Contains(LogType::Error, "Couldn't find _Q_ in: a b"));
}

TEST_F(LocTest, DuplicateKeyKeepsTheFirstAndNamesTheFile) {
    LogCapture log;
    // Dup and DUP fold to the same key. The second argument is used to name the file in the
    // warning.
    Loc::LoadLanguage(Asset("\"Dup\" = \"first\";\n\"DUP\" = \"second\";\n"), "Localization/Test/Test");
    EXPECT_EQ(Loc::L("dup"), "first");
    EXPECT_TRUE(log.Contains(LogType::Warning, "Duplicate key 'DUP' in language file 'Localization/Test/Test' detected."));
    EXPECT_TRUE(log.Contains(LogType::Log, "Error: "));
    EXPECT_TRUE(log.Contains(LogType::Log, " - Key is: dup"));
    // The messages quote the key, but no entry may contain the text that was dropped.
    for (const LogEntry& e : log.entries()) EXPECT_EQ(e.text.find("second"), std::string::npos) << e.text;
}

TEST_F(LocTest, LoadResourceFindsTheLanguageFileOrItsLocalizableFallback) {
    std::string savedRoot = Resources::Root();
    fs::path root = folder / "resources";
    fs::create_directories(root / "Localization" / "Testish");
    // There is no Testish.txt, so the load can succeed only through the Localizable name in the
    // same folder.
    WriteAll(root / "Localization" / "Testish" / "Localizable.txt", "\"k\" = \"fallback\";\n");
    Resources::SetRoot(root.string());
    // Follows each change of root, so that an asset loaded under the other root is not served
    // again.
    Resources::UnloadUnusedAssets();

    Settings::Language = "Testish";
    Loc::LoadResource();
    EXPECT_EQ(Loc::L("k"), "fallback");

    LogCapture log;
    Settings::Language = "Nowhere";
    Loc::LoadResource();
    EXPECT_TRUE(log.Contains(LogType::Error, "Missing localization file!"));
    // A failed load must leave the table alone, or the interface would lose its texts.
    EXPECT_EQ(Loc::L("k"), "fallback") << "the previous table stays";

    Loc::LoadResource("Localization/Nowhere/Nowhere");
    EXPECT_TRUE(log.Contains(LogType::Error,
                             "Missing localization file at Localization/Nowhere/Nowhere. Did you mean to use the "
                             "no-argument version of LoadResource()?"));

    // Only EXPECT checks stand above, so this restore is reached even when one of them fails. An
    // ASSERT would leave later tests with the temporary root.
    Resources::SetRoot(savedRoot);
    Resources::UnloadUnusedAssets();
}

// Every packaged language carries the same keys, and every line of every file is an entry.
TEST_F(LocTest, PackagedLanguageFilesCarryTheSameKeysAndParseWhole) {
    // English has to stay first, because the first language read becomes the reference for the
    // others.
    const char* languages[] = {"English", "Spanish", "French", "Chinese", "German",
                               "Japanese", "Russian", "Italian", "Korean", "ChineseTraditional"};
    std::set<std::string> englishKeys;
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        auto file = Resources::Load<TextAsset>(std::string("Localization/") + language + "/" + language);
        ASSERT_TRUE(file) << "missing file";
        int lines = 0;
        // Carriage returns are removed before the split, and blank lines are not counted, so the
        // number equals the entries the loader should find.
        for (const std::string& line : text::Split(text::Replace(file->text, "\r", ""), '\n'))
            if (!text::Trim(line).empty()) ++lines;

        LogCapture log;
        Settings::Language = language;
        Loc::LoadResource();
        EXPECT_EQ(log.Count(LogType::Warning) + log.Count(LogType::Error), 0);
        EXPECT_EQ(static_cast<int>(Loc::LocalizationDictionary.size()), lines) << "a line was skipped or repeated";

        std::set<std::string> keys;
        for (const auto& [key, value] : Loc::LocalizationDictionary) {
            keys.insert(key);
            EXPECT_FALSE(text::Trim(value).empty()) << key;
        }
        // An empty set marks the first pass. The check inside catches an English file without
        // keys, which would otherwise make the next language the reference.
        if (englishKeys.empty()) {
            englishKeys = keys;
            EXPECT_FALSE(englishKeys.empty());
        } else {
            EXPECT_EQ(keys, englishKeys);
        }
    }
}

}  // namespace
