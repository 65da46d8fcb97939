#include "services/App.h"

#include "framework/Settings.h"

namespace {

// This product as the stores, the ad network and the game's server know it.
constexpr const char* kProductName = "Blockbout";
constexpr const char* kFamilyTitle = "Blockbout";
constexpr const char* kPackage = "com.velmoran.blockbout";
constexpr const char* kPagePath = "blockbout";
constexpr const char* kAppleStoreNumber = "1493560287";
constexpr const char* kAdiOSApp = "ca-app-pub-7311920465183306~4829103756";
constexpr const char* kAdGoogleApp = "ca-app-pub-7311920465183306~9174620385";
constexpr const char* kAdiOSRewarded = "ca-app-pub-7311920465183306/2290417563";
constexpr const char* kAdiOSHouse = "ca-app-pub-7311920465183306/5813064927";
constexpr const char* kAdGoogleRewarded = "ca-app-pub-7311920465183306/6638201475";
constexpr const char* kAdGoogleHouse = "ca-app-pub-7311920465183306/1047738219";

// The device settings live a layer below and reach the configuration through this link.
const bool kLinked = [] {
    Settings::AppConfig.Initialize = [] {
        App::InitializeMetadata();
        App::Initialize();
    };
    Settings::AppConfig.SupportedLanguages = &App::SupportedLanguages;
    Settings::AppConfig.IsPortrait = &App::IsPortrait;
    return true;
}();

}  // namespace

void App::Initialize() {
    (void)kLinked;
    // The other edition still talks to its own server folder and store page, so the system
    // name and the package keep their values there; everything else is blank.
    SystemName = kProductName;
    BundleID = kPackage;
    const bool pro = Settings::IsPro;
    auto pick = [pro](const char* value) { return pro ? std::string() : std::string(value); };
    Name = pick(kProductName);
    BundleDisplayName = pick(kFamilyTitle);
    VelmoranURL = pick(kPagePath);
    MultiplayerName = pick(kProductName);
    PushName = pick(kProductName);
    AppleID = pick(kAppleStoreNumber);
    AdiOSID = pick(kAdiOSApp);
    AdGoogleID = pick(kAdGoogleApp);
    AdiOSRewardedID = pick(kAdiOSRewarded);
    AdiOSHouseID = pick(kAdiOSHouse);
    AdGoogleRewardedID = pick(kAdGoogleRewarded);
    AdGoogleHouseID = pick(kAdGoogleHouse);
    AdAmazonID.clear();
    AdAmazonRewardedID.clear();
    AdAmazonHouseID.clear();
    WindowsStoreBundleID.clear();
    WindowsPhoneBundleID.clear();
}
