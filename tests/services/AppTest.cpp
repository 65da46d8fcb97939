/*
 * Checks the product configuration that App::Initialize writes into static members, for both
 * editions and for the tables other code reads by position. Most tests set Settings::IsPro or rely
 * on the standard values, then compare the App members with literals. The last test starts from a
 * cleared name and lets a Settings component trigger the same initialization. App and Settings are
 * shared by the whole process, so a test that changes them depends on the fixture to put the
 * standard edition back.
 */
#include "services/App.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/platform/Application.h"
#include "engine/platform/Device.h"
#include "framework/Saver.h"
#include "framework/Settings.h"

using namespace engine;

namespace {

class AppTest : public ::testing::Test {
protected:
    // The flags must be reset before Initialize, because it picks its values from Settings::IsPro;
    // the other way round, the next test would inherit the other edition's empty strings.
    void TearDown() override {
        Settings::IsPro = false;
        Settings::RetrievedPro = false;
        Settings::Language.clear();
        Settings::ChineseTraditional = false;
        App::Initialize();
    }
};

TEST_F(AppTest, IdentityOfThisProduct) {
    Settings::IsPro = false;
    App::Initialize();
    EXPECT_EQ(App::Name, "Blockbout");
    EXPECT_EQ(App::SystemName, "Blockbout");
    EXPECT_EQ(App::MultiplayerName, "Blockbout");
    EXPECT_EQ(App::VelmoranURL, "blockbout");
    EXPECT_EQ(App::BundleID, "com.velmoran.blockbout");
    EXPECT_FALSE(App::IsPortrait);
    // An app identifier has a tilde before its last ten digits and an ad unit identifier a slash,
    // so swapping the two kinds fails here. regex_match must cover the whole string, which also
    // rejects stray blanks at either end.
    const std::regex appId("ca-app-pub-[0-9]+~[0-9]{10}"), unitId("ca-app-pub-[0-9]+/[0-9]{10}");
    for (const std::string* id : {&App::AdiOSID, &App::AdGoogleID}) EXPECT_TRUE(std::regex_match(*id, appId)) << *id;
    for (const std::string* id : {&App::AdiOSRewardedID, &App::AdiOSHouseID, &App::AdGoogleRewardedID, &App::AdGoogleHouseID})
        EXPECT_TRUE(std::regex_match(*id, unitId)) << *id;
    EXPECT_TRUE(std::regex_match(App::AppleID, std::regex("[0-9]+")));
    EXPECT_EQ(App::AdAmazonID, "");
    EXPECT_EQ(App::AdAmazonRewardedID, "");
    EXPECT_EQ(App::WindowsStoreBundleID, "");
}

// Only the system name and the bundle identifier survive in this edition. If the standard values
// were loaded earlier, the empty expectations also show that Initialize overwrites old values
// instead of leaving them.
TEST_F(AppTest, TheOtherEditionKeepsItsServerFolderAndPackageOnly) {
    Settings::IsPro = true;
    App::Initialize();
    EXPECT_EQ(App::SystemName, "Blockbout");
    EXPECT_EQ(App::BundleID, "com.velmoran.blockbout");
    EXPECT_EQ(App::Name, "");
    EXPECT_EQ(App::VelmoranURL, "");
    EXPECT_EQ(App::AdGoogleID, "");
    EXPECT_EQ(App::AdGoogleRewardedID, "");
    EXPECT_EQ(App::AppleID, "");
}

TEST_F(AppTest, TablesInTheOrderOtherPartsAddressThem) {
    // Board number = index + 1.
    ASSERT_EQ(App::Leaderboards.size(), 3u);
    const char* boards[] = {"top3", "totalDiamonds", "demolitions"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(App::Leaderboards[i].ID, boards[i]);
        EXPECT_FALSE(App::Leaderboards[i].Invisible);
        EXPECT_FALSE(App::Leaderboards[i].GameCenterOnly);
        EXPECT_FALSE(App::Leaderboards[i].GameServicesID.empty());
    }
    ASSERT_EQ(App::Achievements.size(), 5u);
    const std::pair<const char*, int> achievements[] = {
        {"winamatch", 100}, {"survivor", 100}, {"flawless", 200}, {"doaprestige", 500}, {"fullClan", 500}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(App::Achievements[i].ID, achievements[i].first);
        EXPECT_EQ(App::Achievements[i].Value, achievements[i].second);
        // The trophy image is the row's own index, 0 for "winamatch" up to 4 for "fullClan", so
        // inserting or moving a row changes the images too.
        EXPECT_EQ(App::Achievements[i].TrophyImage, static_cast<int>(i));
        EXPECT_EQ(App::Achievements[i].Progress, 0.0f);
    }

    // The cross-promotion buttons address these rows by index.
    ASSERT_EQ(App::MoreApps.size(), 11u);
    const std::pair<const char*, int> named[] = {{"Kickreach", 2}, {"Duelreach", 3}, {"Hearthloom", 4},
                                                {"Hearthdig", 5}, {"Boltsmith", 6}, {"Grimbrew", 7}};
    for (auto [key, row] : named) {
        EXPECT_EQ(App::MoreApps[row].ImageName, key);
        EXPECT_FALSE(App::MoreApps[row].BundleIDGoogle.empty()) << key;
    }
    // The table has 11 rows, so 11 distinct keys in the set mean that no image name occurs twice.
    std::set<std::string> keys;
    for (const App::MoreApp& m : App::MoreApps) {
        keys.insert(m.ImageName);
        EXPECT_EQ(m.BundleIDGoogle, m.BundleIDAmazon) << m.ImageName;
        EXPECT_EQ(m.BundleIDWindowsStore, "");
        EXPECT_EQ(m.BundleIDWindowsPhone, "");
    }
    EXPECT_EQ(keys.size(), 11u);

    const std::vector<std::string> languages = {"English", "Spanish", "French", "Chinese", "German",
                                                "Japanese", "Russian", "Italian", "Korean"};
    EXPECT_EQ(App::SupportedLanguages, languages);
}

// The device settings reach the configuration through the link App plugs in.
TEST_F(AppTest, DeviceSettingsUseTheConfiguration) {
    // The process identifier in the folder name keeps test runs going on at the same time out of
    // each other's saved data.
    std::string data = ::testing::TempDir() + "blockbout-app-" + std::to_string(::getpid());
    Application::SetPersistentDataPath(data);
    Device::Reset();
    Engine::Reset();
    Saver::myData.clear();
    Saver::saverState = 0;

    Settings::RetrievedPro = false;
    // With the name emptied, the value checked below can only come from the initialization started
    // by the Settings component, not from an earlier test.
    App::SystemName.clear();
    Device::SetSystemLanguage("Chinese");
    Settings::ChineseTraditional = true;
    // No frame is stepped after this, so the component has to do its setup while it is being
    // added.
    GameObject::Create("FrameworkObject")->AddComponent<Settings>();
    EXPECT_EQ(App::SystemName, "Blockbout");
    EXPECT_FALSE(Settings::IsPro) << "the packaged build is the standard edition";
    // "Chinese" is in the supported list, yet together with the traditional flag the language
    // falls back to English.
    EXPECT_EQ(Settings::Language, "English") << "this product has no traditional Chinese";

    Engine::Reset();
    Saver::myData.clear();
    Saver::saverState = 0;
    Device::Reset();
    std::filesystem::remove_all(data);
}

}  // namespace
