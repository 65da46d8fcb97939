/*
 * Plays the part of a mobile ads SDK from a script: loads, shows and initialisation succeed or
 * fail as AdsStandIn::script says, and the outcomes arrive later as posted notices. SDK-wide state
 * sits in one SdkState, which the consent, request and counter calls write and the AdsStandIn
 * getters read back. An ad goes through LoadAd, a loaded notice, then Show, which uses up the load
 * and posts the opening, reward and closed notices. Each posted notice holds weak pointers, so
 * destroying the ad or resetting the SDK cancels it.
 */
#include "engine/platform/Ads.h"

#include "engine/core/Log.h"
#include "engine/platform/PlatformNotices.h"

namespace engine {
namespace {

struct SdkState {
    bool initialized = false;
    bool initStarted = false;
    std::string adServiceBase;
    std::vector<AdsStandIn::RequestRecord> requests;
    // Partner name to setting name to value, with booleans stored as "true" or "false" text.
    std::map<std::string, std::map<std::string, std::string>> consent;
    int inspectorOpens = 0;
    int adsShown = 0;
    // Bumped by Reset so that notices posted before it are dropped.
    std::shared_ptr<int> generation = std::make_shared<int>(0);
};

// Built on the first call, so static initialisers in other source files can use it whatever their
// order.
SdkState& Sdk() {
    static SdkState s;
    return s;
}

// Posts a notice that runs only while `alive` (the ad object) and the SDK generation live.
void PostFor(const std::shared_ptr<int>& alive, double delay, std::function<void()> notice) {
    // Weak on purpose: a shared pointer held by the queued notice would keep the token alive, and
    // the expiry check would then never drop anything.
    std::weak_ptr<int> ad = alive;
    std::weak_ptr<int> generation = Sdk().generation;
    PlatformNotices::Post(
        [ad, generation, notice = std::move(notice)] {
            // Must run before the notice, which usually holds a raw pointer to the ad.
            if (ad.expired() || generation.expired()) return;
            notice();
        },
        delay);
}

// Shared loading flow of both formats: the callbacks are read at delivery time, so a callback
// set after LoadAd still hears the outcome.
template <class Ad>
void StartLoad(Ad& ad, const char* format, const std::string& unit, const AdRequest& request,
               const std::shared_ptr<int>& alive, bool& loading, bool& loaded) {
    // A second request during a load is refused before it is recorded, so Requests() lists only
    // loads that really started.
    if (loading) {
        Log::Warning(std::string("Ads stand-in: ") + format + " ad " + unit + " is already loading");
        return;
    }
    Sdk().requests.push_back({format, unit, request.extras});
    loading = true;
    // Reloading an ad that was ready makes it unready until the new outcome arrives.
    loaded = false;
    const AdsScript& sc = AdsStandIn::script;
    // Outcome and error are copied now, so changing the script during the wait affects later
    // loads, not this one.
    bool fill = sc.fill;
    AdError error = sc.noFill;
    Ad* self = &ad;
    // Pointers into the ad's own fields; they stay valid because PostFor drops the notice once the
    // ad's token is gone.
    bool* loadingFlag = &loading;
    bool* loadedFlag = &loaded;
    // The flags are settled before the callback runs, so onLoaded can call Show and onFailedToLoad
    // can call LoadAd straight away.
    PostFor(alive, sc.loadSeconds, [self, fill, error, loadingFlag, loadedFlag] {
        *loadingFlag = false;
        if (fill) {
            *loadedFlag = true;
            if (self->onLoaded) self->onLoaded();
        } else if (self->onFailedToLoad) {
            self->onFailedToLoad(error);
        }
    });
}

}  // namespace

// --- MobileAds ------------------------------------------------------------------------------

void MobileAds::Initialize(std::function<void(const InitializationStatus&)> done) {
    SdkState& s = Sdk();
    const AdsScript& sc = AdsStandIn::script;
    s.initStarted = true;
    if (!sc.initCompletes) {
        Log::Info("Ads stand-in: initialisation started and will not complete (scripted)");
        return;
    }
    // Copies the adapter list as scripted at this moment; later script edits do not reach this
    // notice.
    InitializationStatus status{sc.adapters};
    std::weak_ptr<int> generation = s.generation;
    PlatformNotices::Post(
        [generation, status, done = std::move(done)] {
            if (generation.expired()) return;
            // Set before `done` runs, so IsInitialized() is already true inside the callback.
            Sdk().initialized = true;
            if (done) done(status);
        },
        sc.initSeconds);
}

bool MobileAds::IsInitialized() { return Sdk().initialized; }

void MobileAds::OpenAdInspector(std::function<void(const std::optional<AdError>&)> closed) {
    SdkState& s = Sdk();
    ++s.inspectorOpens;
    Log::Info("Ads stand-in: the ad inspector has nothing to show");
    std::weak_ptr<int> generation = s.generation;
    PlatformNotices::Post([generation, closed = std::move(closed)] {
        // An empty optional tells the caller that the inspector closed without an error.
        if (!generation.expired() && closed) closed(std::nullopt);
    });
}

void MobileAds::SetPrivacyFrameworkRequired(const std::string& partner, bool required) {
    Sdk().consent[partner]["privacyFrameworkRequired"] = required ? "true" : "false";
}

void MobileAds::SetConsentString(const std::string& partner, const std::string& consent) {
    Sdk().consent[partner]["consentString"] = consent;
}

void MobileAds::SetConsentMetadata(const std::string& partner, const std::string& key, bool value) {
    // The prefix keeps caller-chosen keys apart from the fixed settings: key "optedIn" is stored
    // as "metadata:optedIn" and leaves the "optedIn" entry alone.
    Sdk().consent[partner]["metadata:" + key] = value ? "true" : "false";
}

void MobileAds::SetOptedIn(const std::string& partner, bool optedIn, const std::string& consentVersion) {
    auto& c = Sdk().consent[partner];
    c["optedIn"] = optedIn ? "true" : "false";
    c["consentVersion"] = consentVersion;
}

// Strips every trailing slash so that paths can be appended with exactly one. A base made only of
// slashes ends up empty, which counts as no host set.
void MobileAds::SetAdServiceBase(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    Sdk().adServiceBase = std::move(base);
}

const std::string& MobileAds::AdServiceBase() { return Sdk().adServiceBase; }

std::string MobileAds::ConsentRegionQueryURL() {
    const std::string& base = Sdk().adServiceBase;
    return base.empty() ? std::string() : base + "/getconfig/pubvendors";
}

// --- RewardedAd -----------------------------------------------------------------------------

RewardedAd::RewardedAd(std::string adUnitId) : unit_(std::move(adUnitId)), alive_(std::make_shared<int>(0)) {}
// The ad is the sole owner of alive_, so destroying it expires the weak pointers in its queued
// notices.
RewardedAd::~RewardedAd() = default;

void RewardedAd::LoadAd(const AdRequest& request) {
    StartLoad(*this, "rewarded", unit_, request, alive_, loading_, loaded_);
}

bool RewardedAd::IsLoaded() const { return loaded_; }

// Posts the whole showing up front as timed notices. With the default 3 second show, opening has
// no delay and reward and closed are both due at 3.0; with rewardAfterClose the closed notice
// stays at 3.0 and the reward moves to 3.05. The callbacks are looked up at delivery, so one set
// after Show is still heard.
void RewardedAd::Show() {
    if (!loaded_) {
        Log::Warning("Ads stand-in: rewarded ad " + unit_ + " shown before it loaded");
        return;
    }
    loaded_ = false;  // an ad shows once
    ++Sdk().adsShown;
    const AdsScript& sc = AdsStandIn::script;
    // Closed early by the player: closed now, no reward; the timed notices are dropped.
    auto running = std::make_shared<bool>(true);
    PlaceholderScreen::Show("Rewarded ad", sc.showSeconds,
                            {"A rewarded video would play here.", "Watch to the end to earn the reward."},
                            [this, running] {
                                *running = false;
                                // Posted rather than called directly, so onClosed does not run
                                // inside the placeholder's own callback.
                                PostFor(alive_, 0, [this] {
                                    if (onClosed) onClosed();
                                });
                            });
    PostFor(alive_, 0, [this] {
        if (onOpening) onOpening();
    });
    // Copied so that the reward is the one scripted when the ad was shown.
    AdReward reward = sc.reward;
    if (sc.earnReward && !sc.rewardAfterClose)
        PostFor(alive_, sc.showSeconds, [this, reward, running] {
            // `running` is tested at delivery, because the player may close the ad after this was
            // queued.
            if (*running && onEarnedReward) onEarnedReward(reward);
        });
    PostFor(alive_, sc.showSeconds, [this, running] {
        if (*running && onClosed) onClosed();
    });
    // An early close also cancels this later reward, since it shares the same `running` flag.
    if (sc.earnReward && sc.rewardAfterClose)
        PostFor(alive_, sc.showSeconds + sc.rewardAfterCloseSeconds, [this, reward, running] {
            if (*running && onEarnedReward) onEarnedReward(reward);
        });
}

// --- InterstitialAd -------------------------------------------------------------------------

InterstitialAd::InterstitialAd(std::string adUnitId)
    : unit_(std::move(adUnitId)), alive_(std::make_shared<int>(0)) {}
InterstitialAd::~InterstitialAd() = default;

void InterstitialAd::LoadAd(const AdRequest& request) {
    StartLoad(*this, "interstitial", unit_, request, alive_, loading_, loaded_);
}

bool InterstitialAd::IsLoaded() const { return loaded_; }

// Same flow as the rewarded ad without the reward: either the timed notice or the early close
// reports onClosed, and `running` keeps the timed one quiet after an early close.
void InterstitialAd::Show() {
    if (!loaded_) {
        Log::Warning("Ads stand-in: full-screen ad " + unit_ + " shown before it loaded");
        return;
    }
    loaded_ = false;
    ++Sdk().adsShown;
    const AdsScript& sc = AdsStandIn::script;
    auto running = std::make_shared<bool>(true);
    PlaceholderScreen::Show("Advertisement", sc.showSeconds, {"A full-screen advertisement would show here."},
                            [this, running] {
                                *running = false;
                                PostFor(alive_, 0, [this] {
                                    if (onClosed) onClosed();
                                });
                            });
    PostFor(alive_, 0, [this] {
        if (onOpening) onOpening();
    });
    PostFor(alive_, sc.showSeconds, [this, running] {
        if (*running && onClosed) onClosed();
    });
}

// --- AdsStandIn -----------------------------------------------------------------------------

void AdsStandIn::MakeImmediate() {
    // Delays are read when a notice is posted, so this speeds up only later calls. Reset restores
    // the default pacing, so call this after it.
    script.initSeconds = 0;
    script.loadSeconds = 0;
    script.showSeconds = 0;
    script.rewardAfterCloseSeconds = 0;
}

void AdsStandIn::Reset() {
    script = AdsScript();
    Sdk() = SdkState();  // a new generation: notices already posted are dropped
    PlaceholderScreen::Hide();
}

// A reference to the live list: it grows with further loads and is emptied by Reset.
const std::vector<AdsStandIn::RequestRecord>& AdsStandIn::Requests() { return Sdk().requests; }

std::map<std::string, std::string> AdsStandIn::Consent(const std::string& partner) {
    auto& all = Sdk().consent;
    // Uses find rather than [] so that asking about an unknown partner does not add an empty
    // entry.
    auto it = all.find(partner);
    return it == all.end() ? std::map<std::string, std::string>{} : it->second;
}

int AdsStandIn::InspectorOpens() { return Sdk().inspectorOpens; }
// Counts both formats together; a Show refused for want of a loaded ad is not counted.
int AdsStandIn::AdsShown() { return Sdk().adsShown; }

}  // namespace engine
