#pragma once
// The mobile ads SDK as the game's ad code sees it: initialisation, rewarded and full-screen
// (interstitial) formats with their notices, request extras, consent calls of the mediation
// partners and the debug inspector.
//
// This machine has no ad network, so the SDK is a stand-in: it "loads" ads and, on desktop,
// covers the screen with a placeholder for a few seconds when one is shown. Like a real SDK it
// never calls back from inside the call that asked; its notices arrive in the next frame pumps
// (see PlatformNotices), and are immediate and scriptable under test (AdsStandIn).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct AdError {
    int code = 0;
    std::string message;
};

struct AdReward {
    std::string type = "reward";
    double amount = 1;
};

struct AdapterStatus {
    std::string name;
    bool ready = false;
    std::string description;
};

struct InitializationStatus {
    std::vector<AdapterStatus> adapters;
};

// One ad request; extras travel to the network as they are ("npa" = "1": non-personalised).
struct AdRequest {
    std::map<std::string, std::string> extras;
    AdRequest& AddExtra(std::string key, std::string value) {
        extras[std::move(key)] = std::move(value);
        return *this;
    }
};

class MobileAds {
public:
    // Starts the SDK; `done` arrives once it is ready, with the state of each mediation adapter.
    static void Initialize(std::function<void(const InitializationStatus&)> done);
    static bool IsInitialized();

    // The debug inspector. `closed` gets the error it reports on closing, if any.
    static void OpenAdInspector(std::function<void(const std::optional<AdError>&)> closed = {});

    // Consent calls of the mediation partners, each partner named by the caller.
    static void SetPrivacyFrameworkRequired(const std::string& partner, bool required);
    static void SetConsentString(const std::string& partner, const std::string& consent);
    static void SetConsentMetadata(const std::string& partner, const std::string& key, bool value);
    static void SetOptedIn(const std::string& partner, bool optedIn, const std::string& consentVersion);

    // The ad network's ad-service host (scheme and host, no trailing "/"); a setting, pointed at
    // the stand-in server on desktop. Empty until set.
    static void SetAdServiceBase(std::string base);
    static const std::string& AdServiceBase();
    // The network's public consent configuration: AdServiceBase() + "/getconfig/pubvendors",
    // asked with a plain GET; empty while no host is set.
    static std::string ConsentRegionQueryURL();
};

// Notices of one ad. Set the callbacks before loading; they run on the main thread in the
// frame pump. Destroying the object drops every notice still on its way.
class RewardedAd {
public:
    explicit RewardedAd(std::string adUnitId);
    ~RewardedAd();
    RewardedAd(const RewardedAd&) = delete;
    RewardedAd& operator=(const RewardedAd&) = delete;

    std::function<void()> onLoaded;
    std::function<void(const AdError&)> onFailedToLoad;
    std::function<void()> onOpening;
    std::function<void(const AdReward&)> onEarnedReward;
    std::function<void()> onClosed;

    void LoadAd(const AdRequest& request);
    bool IsLoaded() const;
    // Shows a loaded ad (once); an ad that is not loaded is not shown (log line only).
    void Show();
    const std::string& adUnitId() const { return unit_; }

private:
    std::string unit_;
    std::shared_ptr<int> alive_;
    bool loading_ = false;
    bool loaded_ = false;
};

class InterstitialAd {
public:
    explicit InterstitialAd(std::string adUnitId);
    ~InterstitialAd();
    InterstitialAd(const InterstitialAd&) = delete;
    InterstitialAd& operator=(const InterstitialAd&) = delete;

    std::function<void()> onLoaded;
    std::function<void(const AdError&)> onFailedToLoad;
    std::function<void()> onOpening;
    std::function<void()> onClosed;

    void LoadAd(const AdRequest& request);
    bool IsLoaded() const;
    void Show();
    const std::string& adUnitId() const { return unit_; }

private:
    std::string unit_;
    std::shared_ptr<int> alive_;
    bool loading_ = false;
    bool loaded_ = false;
};

// How the stand-in behaves; tests script it, the desktop player keeps the defaults.
struct AdsScript {
    bool initCompletes = true;  // false: the SDK never reports ready
    std::vector<AdapterStatus> adapters = {{"StandInAdNetwork", true, "Ready"}};
    bool fill = true;           // loads succeed; false: onFailedToLoad with the error below
    AdError noFill = {3, "No fill."};
    bool earnReward = true;     // a rewarded ad shown to its end earns its reward
    bool rewardAfterClose = false;  // the reward notice comes after the closed notice
    double rewardAfterCloseSeconds = 0.05;
    AdReward reward;
    // Pacing in seconds of engine::Clock time; 0 delivers at the next pump.
    double initSeconds = 0.5;
    double loadSeconds = 1.0;
    double showSeconds = 3.0;  // how long the placeholder covers the screen
};

class AdsStandIn {
public:
    static inline AdsScript script;

    // Every notice at the next pump (tests).
    static void MakeImmediate();
    // Default script, SDK not started, records cleared, pending notices of the SDK dropped.
    static void Reset();

    struct RequestRecord {
        std::string format;  // "rewarded" or "interstitial"
        std::string adUnitId;
        std::map<std::string, std::string> extras;
    };
    static const std::vector<RequestRecord>& Requests();
    // What the consent calls told one partner, by setting name ("privacyFrameworkRequired",
    // "consentString", "metadata:" + key, "optedIn", "consentVersion").
    static std::map<std::string, std::string> Consent(const std::string& partner);
    static int InspectorOpens();
    static int AdsShown();
};

}  // namespace engine
