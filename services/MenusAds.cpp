// Rewarded videos and the house ad: the SDK start, the mediation partners' consent, one
// rewarded video loaded at a time, the house ad once per run, and the sound fades while an ad
// covers the screen. The SDK's notices only raise flags; the ad pump acts on them every frame.
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "services/App.h"

using namespace engine;

namespace {

// The mediation partners that hear the player's consent.
constexpr const char* kPartnerOne = "AppLovin";
constexpr const char* kPartnerTwo = "UnityAds";
constexpr const char* kPartnerThree = "IronSource";

// The message is built by the caller even with DebugAds off; only the write to the log is skipped.
void Trace(const std::string& line) {
    if (Menus::DebugAds) Log::Info("Ad debug: " + line);
}

// The consent answer is read again for each request, so a changed answer reaches the next ad
// without a restart. Answer 1 asks for non-personalised ads, in step with case 1 in
// InitializeAdsCache, which tells the partners no.
AdRequest MakeRequest() {
    AdRequest request;
    if (Saver::GetInt("DataConsent") == 1) request.AddExtra("npa", "1");
    return request;
}

}  // namespace

// Starting the SDK only begins here: its callback comes later, and InitializeAdsCache waits for
// the AdSDKInitialized flag it raises. The unit ids are chosen in the meantime.
Routine Menus::InitializeAds() {
    AdsStarted = true;
    MobileAds::Initialize([](const InitializationStatus& status) {
        // Raised before the debug check, because the wait in InitializeAdsCache has to end in
        // builds without ad logging too.
        AdSDKInitialized = true;
        if (!DebugAds) return;
        Log::Info("Ad debug: SDK initialized");
        for (const AdapterStatus& a : status.adapters)
            Log::Info("Adapter: " + a.name + (a.ready ? " is initialized." : " not ready."));
    });
    if (AndroidStorefront() == AndroidStorefronts::Amazon) {
        RewardedID = App::AdAmazonRewardedID;
        HouseID = App::AdAmazonHouseID;
    } else {
        RewardedID = App::AdGoogleRewardedID;
        HouseID = App::AdGoogleHouseID;
    }
    // Comes after the store choice so that the test unit replaces whichever rewarded id was picked
    // there.
    if (Application::isDevelopmentBuild) RewardedID = App::AdTestRewardedID;
    co_return;
}

// The order matters: SDK ready, then the partners' consent, then the first loads. The wait has no
// time limit, so without the SDK's notice no ad is requested from here.
Routine Menus::InitializeAdsCache() {
    while (!AdSDKInitialized) co_await NextFrame();
    // The partners must know the answer before the first request goes out. With a value other than
    // 1, 2 or 4 their settings are left untouched.
    switch (Saver::GetInt("DataConsent")) {
        case 4:
            MobileAds::SetPrivacyFrameworkRequired(kPartnerOne, false);
            break;
        case 1:
            MobileAds::SetPrivacyFrameworkRequired(kPartnerOne, true);
            MobileAds::SetConsentString(kPartnerOne, "0");
            MobileAds::SetOptedIn(kPartnerThree, false, "1.0");
            break;
        case 2:
            MobileAds::SetPrivacyFrameworkRequired(kPartnerOne, true);
            MobileAds::SetConsentString(kPartnerOne, "1");
            MobileAds::SetConsentMetadata(kPartnerTwo, "gdpr.consent", true);
            MobileAds::SetOptedIn(kPartnerThree, true, "1.0");
            break;
        default:
            break;
    }
    // The two loads are staggered: the house ad half a second after the consent is set, the
    // rewarded video a second after that.
    co_await WaitForSeconds(0.5f);
    CacheHouseAd();
    co_await WaitForSeconds(1.0f);
    CacheRewardedVideo();
}

// Reached at start-up, 30 seconds after a failed load and straight after a video closes. Each pass
// builds a new ad object, because a shown or failed one is not used again.
void Menus::CacheRewardedVideo() {
    if (RewardedID.empty()) {
        // The store build has no rewarded unit: nothing to request, nothing to retry.
        Log::Error("No rewarded ad unit for this store: videos are off");
        return;
    }
    Trace("Rewarded video begin cache");
    // An ad that is no longer loaded is parked in ClosedVideo, so the assignment below does not
    // destroy it; ClosedRewardedVideo lets it go later. An ad that is still loaded is simply
    // replaced.
    if (RewardedVideo && !RewardedVideo->IsLoaded()) ClosedVideo = std::move(RewardedVideo);
    RewardedVideo = std::make_unique<RewardedAd>(RewardedID);
    // The handlers go on before LoadAd so that no notice can be missed. They capture nothing and
    // touch only shared flags, so they do not depend on a particular Menus object.
    RewardedVideo->onLoaded = [] { RewardedLoadedFlag = true; };
    RewardedVideo->onFailedToLoad = [](const AdError&) { RewardedFailedFlag = true; };
    RewardedVideo->onOpening = [] { RewardedOpeningFlag = true; };
    RewardedVideo->onEarnedReward = [](const AdReward&) { RewardedEarnedFlag = true; };
    RewardedVideo->onClosed = [] { RewardedClosedFlag = true; };
    RewardedVideo->LoadAd(MakeRequest());
}

Routine Menus::RecacheRewardedVideo(int Delay) {
    Trace("Rewarded video recache in " + std::to_string(Delay) + "s");
    co_await WaitForSeconds(static_cast<float>(Delay));
    CacheRewardedVideo();
}

void Menus::CacheHouseAd() {
    if (HouseID.empty()) {
        Log::Error("No house ad unit for this store: the house ad is off");
        return;
    }
    HouseAd = std::make_unique<InterstitialAd>(HouseID);
    HouseAd->onLoaded = [this] { HouseAdLoaded = true; };
    HouseAd->onClosed = [this] { HouseAdClosed = true; };
    HouseAd->LoadAd(MakeRequest());
}

// Each flag is lowered before its work is done, so one notice is handled once. The order of the
// blocks counts when several notices arrive within one frame: opening clears EarnedReward, the
// reward sets it, and closing then starts the routine that reads it. With the closing block first,
// that routine could miss the reward.
void Menus::AdPump() {
    if (RewardedLoadedFlag) {
        RewardedLoadedFlag = false;
        Trace("Rewarded video loaded");
    }
    if (RewardedFailedFlag) {
        RewardedFailedFlag = false;
        Trace("Rewarded video failed to load");
        StartCoroutine(RecacheRewardedVideo(30));
    }
    if (RewardedOpeningFlag) {
        RewardedOpeningFlag = false;
        Trace("Rewarded video opened");
        // A reward from the previous video must not count for this one.
        EarnedReward = false;
        gameObject()->SendMessage("MuteAudioForAd", {}, false);
    }
    if (RewardedEarnedFlag) {
        RewardedEarnedFlag = false;
        Trace("Rewarded video earned reward");
        EarnedReward = true;
    }
    if (RewardedClosedFlag) {
        RewardedClosedFlag = false;
        Trace("Rewarded video closed");
        gameObject()->SendMessage("UnMuteAudioForAd", {}, false);
        StartCoroutine(RecacheRewardedVideo(0));
        StartCoroutine(ClosedRewardedVideo());
    }
    if (HouseAd) {
        // Lowering HouseAdLoaded before Show keeps the next frame from showing the ad again while
        // it is still up.
        if (HouseAdLoaded && HouseAd->IsLoaded()) {
            HouseAdLoaded = false;
            HouseAd->Show();
        }
        if (HouseAdClosed) HouseAd.reset();  // once per run
    }
    // The count is tested first because GetTouch(3) needs a fourth touch to exist. The Began phase
    // limits this to the frame in which that touch lands, so holding four fingers down opens the
    // inspector once.
    if (Application::isDevelopmentBuild && Input::touchCount() >= 4 && Input::GetTouch(3).phase == TouchPhase::Began)
        MobileAds::OpenAdInspector([](const std::optional<AdError>& error) {
            if (error) Log::Info("Ad inspector error: " + std::to_string(error->code));
        });
}

// Asking has a side effect: the host wrapper is told the answer on each call.
bool Menus::CachedVideo() {
    bool ready = RewardedVideo && RewardedVideo->IsLoaded();
    SendToPublishingHost("ReceiveRewardedVideoAvailable", ready);
    return ready;
}

// The outcome is not returned here. It travels through the notice flags, AdPump and
// ClosedRewardedVideo, and ends in RewardedVideoFinished.
Routine Menus::RunVideo() {
    if (RewardedVideo && RewardedVideo->IsLoaded()) {
        Trace("Rewarded video ran");
        RewardedVideo->Show();
    } else {
        Trace("Rewarded video tried to run but not available");
    }
    co_return;
}

Routine Menus::ClosedRewardedVideo() {
    if (!EarnedReward) {
        // AdPump sets EarnedReward while this routine yields. With frames of 0.04 s it yields once
        // here and up to three times in the loop, then takes the answer as it stands.
        co_await NextFrame();
        // A reward notice just behind the closed notice still counts.
        for (float waited = 0; !EarnedReward && waited < 0.1f; waited += Time::deltaTime) co_await NextFrame();
    }
    ClosedVideo.reset();
    gameObject()->SendMessage("CompletedRewardedVideo", 0, false);
    gameObject()->SendMessage("RewardedVideoFinished", EarnedReward, true);
}

void Menus::RewardedVideoFinished(bool Completed) {
    gameObject()->SendMessage("FinishedRewardedVideo", Completed, false);
    SendToPublishingHost("FinishedRewardedVideo", Completed);
}

Routine Menus::MuteAudioForAd() {
    Trace("Mute game audio");
    if (!GetComponent<AudioListener>()) co_return;
    // During an unmute the current volume is only part of the real one. If the saved volume is 0.8
    // and the fade is halfway, the listener stands at 0.4; storing that would lose the 0.8.
    if (!CurrentlyUnmuting) TargetVolume = AudioListener::volume;
    // t grows by twice the frame time, so the fade takes about half a second.
    for (float t = 0; t < 1; t += 2 * Time::deltaTime) {
        AudioListener::volume = TargetVolume * (1 - t);
        co_await NextFrame();
    }
    // The last step of the loop can stop short of silence, so the end value is set outright.
    AudioListener::volume = 0;
}

Routine Menus::UnMuteAudioForAd() {
    Trace("Unmute game audio");
    // A TargetVolume of -1 counts as no stored volume, and the listener is then left alone.
    if (!GetComponent<AudioListener>() || TargetVolume == -1) co_return;
    CurrentlyUnmuting = true;
    for (float t = 0; t < 1; t += 2 * Time::deltaTime) {
        AudioListener::volume = t * TargetVolume;
        co_await NextFrame();
    }
    AudioListener::volume = TargetVolume;
    CurrentlyUnmuting = false;
}

// A fixed 8 seconds, not tied to the platform screen closing. ShowLeaderboards and
// ShowAchievements start it just before they open theirs.
Routine Menus::AdHold() {
    HoldAds = true;
    co_await WaitForSeconds(8);
    HoldAds = false;
}
