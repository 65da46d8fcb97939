#pragma once
// The start-up scene's one component: device settings, the persistent "Remote" with the first
// unlock check, the maker's splash and the game's splash with its loading bar, the data-consent
// question, the optional server check-in, the wait for the ads SDK and the load of the game scene.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace engine {
class AsyncOperation;
class Image;
}  // namespace engine

class Splash : public engine::Behaviour {
public:
    Splash();
    void Fields(engine::FieldIO& io) override;
    void Start() override;

    int QualityForAniso = 3;
    int QualityForAA2 = 4;
    int QualityForAA4 = 5;
    bool WaitForXcodeStart = false;
    engine::Color LoadingBarColor{1, 1, 1, 1};
    engine::Color LoadingBarFillColor{1, 1, 1, 1};
    engine::Ref<engine::Image> LoadingBar;
    engine::Ref<engine::Image> LoadingBarFill;
    float LoadingBarWidth = 10;
    int GameCenterWaitTime = 30;
    engine::Ref<engine::GameObject> VelmoranSplash;
    engine::Ref<engine::GameObject> PopupMenu;
    bool DebugDataConsent = false;
    engine::Ref<engine::GameObject> DataConsentMenu;
    bool RequireInternetCheckIn = false;
    bool AllowOfflinePlay = false;
    bool DebugAds = false;
    // The privacy-policy document on the maker's web host.
    std::string PrivacyPolicyURL = "https://velmoran.com/privacy-policy.pdf";


    void InitializeQualitySettings();
    void ChoosePlayOffline();
    void ChooseReCheckConnection();

    engine::Routine SplashSequence();
    engine::Routine HandleSplashImages();
    engine::Routine AnimateLoadingBar();
    engine::Routine InitializeDataConsent();
    engine::Routine InitializeServerCheck();
    engine::Routine WaitForAds();
    engine::Routine LoadGameScene();

    // What a consent reply asks for: 4 outside the consent region, -1 ask the player, 0 nothing.
    static int ConsentFromReply(const std::string& reply);

private:
    std::shared_ptr<engine::AsyncOperation> load_;
    float loadWidth_ = -1;  // the fill width while the game scene loads; -1 before
};
