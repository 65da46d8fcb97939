/*
 * Drives the Settings component through its static fields and checks what it derives from the
 * screen, the system language, the stored device identifier, the packaged edition text and the
 * passing of game time. A test sets up AppConfig, Device or Saver first, then adds the component
 * or calls a static method, and finally reads the statics back. Those statics outlive a test, so
 * the fixture clears them beforehand and puts them back afterwards. Runs of the program are
 * imitated with NewRun, with Saver::Save called first wherever a value has to survive into the
 * next run.
 */
#include "framework/Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "FrameworkFixture.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/platform/Device.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class SettingsTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // Copied before the reset on the next line, because AppConfig is static and TearDown has
        // to hand the original back to whatever runs next in this process.
        saved = Settings::AppConfig;
        Settings::AppConfig = {};
        Settings::Language.clear();
        Settings::DeviceID.clear();
        Settings::ChineseTraditional = false;
        Settings::RetrievedPro = false;
        Settings::IsPro = false;
    }
    void TearDown() override {
        Settings::AppConfig = saved;
        Settings::Language.clear();
        Settings::ChosenLanguage.clear();
        Settings::ChineseTraditional = false;
        Settings::RetrievedPro = false;
        Settings::IsPro = false;
        FrameworkTest::TearDown();
    }
    // Makes a new object on each call, so a test that calls it repeatedly ends up with several
    // Settings components. The later ones overwrite the same static results, which lets one test
    // walk through many screens or identifiers.
    Settings* AddSettings() { return GameObject::Create("FrameworkObject")->AddComponent<Settings>(); }
    // The file is written before the reset, so whatever Device reads afterwards finds the new
    // identifier. The added newline must not show up in the identifier the tests compare.
    void PlatformId(const std::string& id) {
        WriteAll(folder / "DeviceID.txt", id + "\n");
        Device::Reset();
    }

    SettingsAppLink saved;
};

TEST_F(SettingsTest, ScaleSuffixAndQualityFollowTheScreen) {
    struct Case {
        int width, height;
        bool portrait;
        float scale;
        const char* suffix;
        int suffixInteger;
        int quality;
    };
    // Each expected scale equals the smaller of long side / 480 and short side / 320, in either
    // orientation. 1280x720 gives min(2.67, 2.25) = 2.25, while the squarer 1024x768 gives
    // min(2.13, 2.4) = 1024/480. The suffix follows the scale: 1.0 and below has none, 1.5 and 2.0
    // give "@2x", and 2.13 already gives "@2x~ipad".
    const Case cases[] = {
        {1280, 720, false, 2.25f, "@2x~ipad", 4, 5},
        {1024, 768, false, 1024.0f / 480.0f, "@2x~ipad", 4, 5},
        {480, 320, false, 1.0f, "", 1, 1},          // exactly 3 : 2 counts as squarer
        {960, 640, false, 2.0f, "@2x", 2, 5},
        {800, 480, false, 1.5f, "@2x", 2, 5},
        {400, 240, false, 0.75f, "", 1, 1},
        {720, 1280, true, 2.25f, "@2x~ipad", 4, 5},
        {768, 1024, true, 1024.0f / 480.0f, "@2x~ipad", 4, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        bool portrait = c.portrait;
        // The static configuration points at a variable of this loop pass, so it is set back to
        // null at the end of the pass, before the variable goes away.
        Settings::AppConfig.IsPortrait = &portrait;
        // The screen has to be set before the component is added, since adding it is what computes
        // the four values checked below.
        Device::SetScreenSize(c.width, c.height);
        AddSettings();
        EXPECT_FLOAT_EQ(Settings::Scale, c.scale);
        EXPECT_EQ(Settings::Suffix, c.suffix);
        EXPECT_EQ(Settings::SuffixInteger, c.suffixInteger);
        EXPECT_EQ(Settings::Quality, c.quality);
        Settings::AppConfig.IsPortrait = nullptr;
    }
}

TEST_F(SettingsTest, LanguageIsTheSystemLanguageWhenSupportedElseEnglish) {
    const std::vector<std::string> nine = {"English", "Spanish", "French", "Chinese", "German",
                                           "Japanese", "Russian", "Italian", "Korean"};
    std::vector<std::string> withTraditional = nine;
    withTraditional.push_back("ChineseTraditional");
    struct Case {
        const char* system;
        bool traditionalSent;
        const std::vector<std::string>* supported;
        const char* language;
    };
    // Traditional Chinese does not fall back to Chinese: with the flag set and only the nine
    // languages supported, the result is English. A null list is also accepted and leaves English,
    // even for a system language that is otherwise packaged.
    const Case cases[] = {
        {"English", false, &nine, "English"},
        {"Russian", false, &nine, "Russian"},
        {"Korean", false, &nine, "Korean"},
        {"Portuguese", false, &nine, "English"},
        {"Unknown", false, &nine, "English"},
        {"Chinese", false, &nine, "Chinese"},
        {"Chinese", true, &nine, "English"},
        {"Chinese", true, &withTraditional, "ChineseTraditional"},
        {"German", false, nullptr, "English"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.system) + (c.traditionalSent ? " traditional" : ""));
        Settings::AppConfig.SupportedLanguages = c.supported;
        Device::SetSystemLanguage(c.system);
        // Cleared so that a case cannot pass on the answer left by the one before it.
        Settings::Language.clear();
        Settings::ChineseTraditional = c.traditionalSent;
        Settings::SetLanguage();
        EXPECT_EQ(Settings::Language, c.language);
    }
}

// A language given by name or locale code reaches one of the packaged languages, or none.
TEST_F(SettingsTest, LanguageNamesAndLocaleCodesMapToThePackagedLanguages) {
    // Letter case, region and encoding are ignored, except for Chinese, where script or region
    // decides: Hant, TW and HK lead to ChineseTraditional, while Hans, CN and a bare zh lead to
    // Chinese. Input that matches no packaged language, including "-" and the "C" locale, gives an
    // empty string and not English; falling back to English is left to SetLanguage.
    const std::pair<const char*, const char*> cases[] = {
        {"Russian", "Russian"},       {"russian", "Russian"},       {"ru", "Russian"},
        {"ru-RU", "Russian"},         {"en_US.UTF-8", "English"},   {"es-419", "Spanish"},
        {"fr_CA", "French"},          {"de-AT", "German"},          {"ja", "Japanese"},
        {"it", "Italian"},            {"ko_KR", "Korean"},          {"zh", "Chinese"},
        {"zh-CN", "Chinese"},         {"zh_Hans_SG", "Chinese"},    {"zh-Hans", "Chinese"},
        {"zh-TW", "ChineseTraditional"}, {"zh_HK", "ChineseTraditional"}, {"zh-Hant", "ChineseTraditional"},
        {"zh-Hant-TW", "ChineseTraditional"}, {"ChineseTraditional", "ChineseTraditional"},
        {"pt-BR", ""},                {"Portuguese", ""},           {"xx", ""},
        {"", ""},                     {"-", ""},                    {"C", ""},
    };
    for (const auto& [given, language] : cases) EXPECT_EQ(Settings::PackagedLanguageFor(given), language) << given;
    // Every packaged language has its file.
    for (const std::string& name : Settings::PackagedLanguages)
        EXPECT_TRUE(Resources::Load<TextAsset>("Localization/" + name + "/" + name) ||
                    Resources::Load<TextAsset>("Localization/" + name + "/Localizable"))
            << name;
}

TEST_F(SettingsTest, AChosenLanguageWinsOverTheSystemLanguage) {
    const std::vector<std::string> nine = {"English", "Chinese", "Russian"};
    Settings::AppConfig.SupportedLanguages = &nine;
    Device::SetSystemLanguage("Russian");
    // This language is absent from the supported list above and still wins, so a player's choice
    // is not checked against that list.
    Settings::ChosenLanguage = "ChineseTraditional";
    Settings::SetLanguage();
    EXPECT_EQ(Settings::Language, "ChineseTraditional");
    Settings::ChosenLanguage.clear();
    // Language still holds the earlier result here, so this also shows that SetLanguage works the
    // value out again instead of keeping one that is already set.
    Settings::SetLanguage();
    EXPECT_EQ(Settings::Language, "Russian");
}

TEST_F(SettingsTest, LanguageMessagesReachTheComponent) {
    const std::vector<std::string> nine = {"English", "Chinese"};
    Settings::AppConfig.SupportedLanguages = &nine;
    Device::SetSystemLanguage("Chinese");
    Settings* s = AddSettings();
    EXPECT_EQ(Settings::Language, "Chinese");
    // The locale code only has to raise the ChineseTraditional flag. Language is worked out later,
    // by the SetLanguage message.
    s->gameObject()->SendMessage("ReceiveLanguage", "zh-Hant");
    EXPECT_TRUE(Settings::ChineseTraditional);
    Settings::Language.clear();
    // With the flag raised, the system's Chinese now means ChineseTraditional, which the two-entry
    // list lacks, so the same system language that gave Chinese above gives English.
    s->gameObject()->SendMessage("SetLanguage", Settings::Language);
    EXPECT_EQ(Settings::Language, "English");
}

TEST_F(SettingsTest, TheFirstStoredDeviceIdentifierWins) {
    PlatformId("aaaaaaaaaaaaaaaa1111");
    AddSettings();
    EXPECT_EQ(Settings::DeviceID, "aaaaaaaaaaaaaaaa1111");
    EXPECT_EQ(Saver::Get("StoredDeviceID"), "aaaaaaaaaaaaaaaa1111");
    // Without this save the identifier would exist only in memory and the next run would have
    // nothing stored to prefer over the platform's new one.
    Saver::Save();

    // Next run: the platform now reports another identifier.
    Engine::Reset();
    NewRun();
    PlatformId("bbbbbbbbbbbbbbbb2222");
    AddSettings();
    EXPECT_EQ(Settings::DeviceID, "aaaaaaaaaaaaaaaa1111");

    // A stored identifier is outside input: it is kept to the characters an identifier may hold.
    Saver::Set("StoredDeviceID", "cc c-c&c.c_c\xD0\x96");
    // Must exist before the component is added, because the warning is logged while the stored
    // identifier is being read.
    LogCapture log;
    AddSettings();
    // The blank, the hyphen and the ampersand are dropped; the dot, the underscore and the
    // two-byte Cyrillic letter at the end stay.
    EXPECT_EQ(Settings::DeviceID, "ccccc.c_c\xD0\x96");
    EXPECT_TRUE(log.Contains(LogType::Warning, "stored device identifier"));
}

TEST_F(SettingsTest, CleanDeviceIdKeepsWordCharactersDotsAndUnderscores) {
    // Multi-byte characters are judged whole, not byte by byte. In the Arabic-Indic case the plain
    // x ends the hex escape before it; a digit or a letter from a to f in that place would be read
    // as part of the escape and change the bytes under test.
    const std::pair<const char*, const char*> cases[] = {
        {"3f2a-77b1-c0de", "3f2a77b1c0de"},
        {"dev.id_01", "dev.id_01"},
        {"a b\tc/d:e", "abcde"},
        {"\xD9\xA1\xD9\xA2x", "\xD9\xA1\xD9\xA2x"},  // Arabic-Indic digits are digits
        {"e\xCC\x81", "e\xCC\x81"},                  // combining mark kept
        {"<>&%'\"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(Settings::CleanDeviceID(in), out) << in;
}

TEST_F(SettingsTest, SetUpOpensTheStoreAfterTheConfigurationAndDefaultsTheDensity) {
    // Static so that the lambda below can reach it without a capture. It keeps its contents when
    // the test is repeated in one process, hence the clear.
    static std::vector<std::string> order;
    order.clear();
    // Notes the state of the store at the moment the configuration runs. "closed" followed by an
    // open store after AddSettings proves the order: configuration first, store second.
    Settings::AppConfig.Initialize = [] { order.push_back(Saver::isOpen() ? "open" : "closed"); };
    Saver::Set("x", "1");
    Saver::Save();
    NewRun();
    Device::SetDpi(401);
    AddSettings();
    // Stops the test here on a wrong count, since the next check reads the first element.
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0], "closed");
    EXPECT_TRUE(Saver::isOpen());
    EXPECT_EQ(Settings::DPI, 401.0f);
    EXPECT_EQ(Engine::targetFrameRate, 60);

    // The configuration runs once per run, however often the component is added.
    AddSettings();
    EXPECT_EQ(order.size(), 1u);

    // A platform that knows no density gets the game's own 163.
    NewRun();
    Device::SetDpi(0);
    AddSettings();
    EXPECT_EQ(Settings::DPI, 163.0f);
}

TEST_F(SettingsTest, EditionFlagReadsThePackagedTextOnce) {
    // The resource root is shared by the whole process, so it is kept here and put back before the
    // final check, which reads the real packaged text.
    std::string savedRoot = Resources::Root();
    fs::path root = folder / "resources";
    fs::create_directories(root / "Velmoran");
    // Surrounding blanks and letter case do not matter; text that is neither word counts as false
    // and also logs a warning.
    const std::pair<const char*, bool> cases[] = {{"true", true}, {" TRUE \n", true}, {"False", false}, {"maybe", false}};
    for (auto [content, expected] : cases) {
        SCOPED_TRACE(content);
        WriteAll(root / "Velmoran" / "ProSetting.txt", content);
        Resources::SetRoot(root.string());
        Settings::RetrievedPro = false;
        // Starts from the opposite value, so the check passes only if Initialize really writes the
        // flag.
        Settings::IsPro = !expected;
        LogCapture log;
        Settings::Initialize();
        EXPECT_EQ(Settings::IsPro, expected);
        EXPECT_TRUE(Settings::RetrievedPro);
        if (std::string(content) == "maybe") {
            EXPECT_TRUE(log.Contains(LogType::Warning, "neither true nor false"));
        }
    }
    // With the file gone, Initialize has to turn the flag from true to false, so a missing text
    // means the standard edition.
    fs::remove(root / "Velmoran" / "ProSetting.txt");
    Resources::SetRoot(root.string());
    Settings::RetrievedPro = false;
    Settings::IsPro = true;
    Settings::Initialize();
    EXPECT_FALSE(Settings::IsPro);

    Resources::SetRoot(savedRoot);
    Settings::RetrievedPro = false;
    Settings::Initialize();
    EXPECT_FALSE(Settings::IsPro) << "the packaged build is the standard edition";
}

TEST_F(SettingsTest, BackupEvery60SecondsAndHeldTwoSecondsAfterFocusLoss) {
    AddSettings();
    Saver::Set("k", "v");
    // A quarter second is exact in binary floating point, so summing many steps adds no rounding
    // error to the time limits below.
    const float dt = 0.25f;
    // Steps until the backup appears; returns the game time it appeared at.
    auto untilBackup = [&](float limit) {
        while (Time::time < limit) {
            Frames(1, dt);
            if (fs::exists(BackupFile())) return Time::time;
        }
        // Reaching the limit without a backup gives -1, which fails the lower bounds checked by
        // both callers.
        return -1.0f;
    };
    float first = untilBackup(100);
    EXPECT_GT(first, 60.0f);
    EXPECT_LE(first, 60.0f + 2 * dt);
    EXPECT_TRUE(Saver::needsSave()) << "a backup is not the main file";

    // Focus lost just before the next backup is due: the main file is written at once and
    // the backup waits 2 s of frames.
    fs::remove(BackupFile());
    while (Time::time < first + 59.5f) Frames(1, dt);
    EXPECT_FALSE(fs::exists(MainFile()));
    Engine::RaiseApplicationFocus(false);
    EXPECT_TRUE(fs::exists(MainFile()));
    EXPECT_FALSE(Saver::needsSave());
    float lost = Time::time;
    float second = untilBackup(lost + 10);
    EXPECT_GE(second, lost + 2.0f);
    EXPECT_LE(second, lost + 2.0f + 2 * dt);

    // Gaining focus writes nothing.
    fs::remove(MainFile());
    Engine::RaiseApplicationFocus(true);
    EXPECT_FALSE(fs::exists(MainFile()));
}

}  // namespace
