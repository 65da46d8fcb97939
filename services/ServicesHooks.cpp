// The framework's start-up steps, per-frame step, receivers and press handlers that belong to
// the ads, scores, friend codes, prizes and links. The framework runs them through its hooks.
#include "engine/core/GameObject.h"
#include "framework/Menus.h"

using namespace engine;

namespace {

void RegisterReceivers(Menus& m) {
    m.OnMessage("ProcessRemotePrizes", [&m] { m.ProcessRemotePrizes(); });
    m.OnMessage("RewardedVideoFinished", [&m](const MsgArg& a) { m.RewardedVideoFinished(a.AsBool()); });
    m.OnRoutine("MuteAudioForAd", [&m] { return m.MuteAudioForAd(); });
    m.OnRoutine("UnMuteAudioForAd", [&m] { return m.UnMuteAudioForAd(); });
    m.OnRoutine("LeaderboardsCall", [&m] { return m.LeaderboardsCall(); });
}

// Steps 14 to 17 of the framework's start-up.
void EarlySteps(Menus& m) {
    RegisterReceivers(m);
    // The start-up scene starts the SDK and the sign-in; a game scene opened directly does it here.
    if (!Menus::AdsStarted) {
        Menus::AndroidStorefront();
        m.StartCoroutine(Menus::InitializeAds());
        Menus::InitializeAchievements();
        m.StartCoroutine(Menus::InitializeGameCenter(0));
    }
    m.InitializePrizes();
    m.InitializeAchievements();
    m.InitializeLeaderboards();
    m.StartCoroutine(m.InitializePush());
    m.StartCoroutine(m.InitializeAdsCache());
}

// Menus.h (which defines the hooks) comes before this in the file, so the hooks are initialised
// first and these assignments are not overwritten.
const bool installed = [] {
    Menus::ExtraStartupSteps.push_back(EarlySteps);
    Menus::LateStartupSteps.push_back([](Menus& m) { m.InitializeFriends(); });
    Menus::FrameSteps.push_back([](Menus& m) { m.AdPump(); });
    Menus::MoreWasPressedHook = [](Menus& m, const std::string& name) { m.MoreWasPressed(name); };
    Menus::LeaderboardsWasPressedHook = [](Menus& m, const std::string& name) { m.LeaderboardsWasPressed(name); };
    Menus::FriendsWasPressedHook = [](Menus& m, const std::string& name) { m.FriendsWasPressed(name); };
    Menus::ProcessMoreImagesHook = [](Menus& m, Transform* parent) { m.ProcessMoreImages(parent); };
    return true;
}();

}  // namespace
