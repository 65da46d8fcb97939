#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/platform/Ads.h"
#include "engine/platform/PlatformNotices.h"

using namespace engine;

namespace {

// Each callback only appends to a trace, the way the game's callbacks only set flags.
class PlatformAdsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        AdsStandIn::Reset();
        PlatformNotices::Clear();
        events.clear();
    }
    void TearDown() override {
        AdsStandIn::Reset();
        PlatformNotices::Clear();
        EngineTest::TearDown();
    }

    void Wire(RewardedAd& ad) {
        ad.onLoaded = [this] { events.push_back("loaded"); };
        // The error code becomes part of the trace, so "failed 3" checks the code as well as the
        // failure.
        ad.onFailedToLoad = [this](const AdError& e) { events.push_back("failed " + std::to_string(e.code)); };
        ad.onOpening = [this] { events.push_back("opening"); };
        ad.onEarnedReward = [this](const AdReward&) { events.push_back("reward"); };
        ad.onClosed = [this] { events.push_back("closed"); };
    }

    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST_F(PlatformAdsTest, InitialisationReportsInTheFramePump) {
    AdsStandIn::MakeImmediate();
    AdsStandIn::script.adapters = {{"PartnerOne", true, ""}, {"PartnerTwo", false, "timeout"}};
    std::vector<AdapterStatus> reported;
    int calls = 0;
    MobileAds::Initialize([&](const InitializationStatus& s) {
        ++calls;
        reported = s.adapters;
    });
    // Initialize has returned, but nothing may be reported or marked as initialised until a frame
    // has run.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(MobileAds::IsInitialized());
    Frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(MobileAds::IsInitialized());
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1].name, "PartnerTwo");
    // An adapter that failed is still listed, with ready false, and does not keep the SDK from
    // counting as initialised.
    EXPECT_FALSE(reported[1].ready);
    // Further frames must not repeat the report.
    Frames(3);
    EXPECT_EQ(calls, 1);
}

TEST_F(PlatformAdsTest, AnSdkThatNeverStartsNeverReports) {
    AdsStandIn::MakeImmediate();
    AdsStandIn::script.initCompletes = false;
    bool called = false;
    MobileAds::Initialize([&](const InitializationStatus&) { called = true; });
    Frames(50);
    EXPECT_FALSE(called);
    EXPECT_FALSE(MobileAds::IsInitialized());
}

TEST_F(PlatformAdsTest, RewardedNoticeOrderFollowsTheScript) {
    struct Case {
        const char* name;
        bool fill, earn, rewardAfterClose;
        Events afterLoad, afterShow;
    };
    // The reward may come before or after the close, or not at all, so a caller cannot take
    // "closed" as the end of the sequence. With no fill the earn flag has no effect, as there is
    // nothing to show.
    const Case cases[] = {
        {"fill and reward", true, true, false, {"loaded"}, {"loaded", "opening", "reward", "closed"}},
        {"closed early", true, false, false, {"loaded"}, {"loaded", "opening", "closed"}},
        {"reward after close", true, true, true, {"loaded"}, {"loaded", "opening", "closed", "reward"}},
        {"no fill", false, true, false, {"failed 3"}, {"failed 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // Reset comes before MakeImmediate and the script fields, so that no case inherits
        // settings from the one before.
        AdsStandIn::Reset();
        AdsStandIn::MakeImmediate();
        AdsStandIn::script.fill = c.fill;
        AdsStandIn::script.earnReward = c.earn;
        AdsStandIn::script.rewardAfterClose = c.rewardAfterClose;
        RewardedAd ad("rewarded-unit");
        Wire(ad);
        ad.LoadAd(AdRequest());
        EXPECT_TRUE(events.empty());  // never from inside the call
        Frames(1);
        EXPECT_EQ(events, c.afterLoad);
        EXPECT_EQ(ad.IsLoaded(), c.fill);
        ad.Show();
        // Show adds nothing to the trace by itself either; its notices wait for the frames below.
        // In the no fill case it has no ad to show, and the trace stays at "failed 3".
        EXPECT_EQ(events, c.afterLoad);
        Frames(2);
        EXPECT_EQ(events, c.afterShow);
        EXPECT_FALSE(ad.IsLoaded());  // an ad shows once
    }
}

TEST_F(PlatformAdsTest, NoticeRaisedDuringThePumpWaitsForTheNextFrame) {
    AdsStandIn::MakeImmediate();
    RewardedAd ad("rewarded-unit");
    Wire(ad);
    // The game reloads from its closed handler; that load must not report in the same pump.
    ad.onClosed = [&] {
        events.push_back("closed");
        ad.LoadAd(AdRequest());
    };
    ad.LoadAd(AdRequest());
    Frames(1);
    ad.Show();
    // One frame delivers the whole show, and the handler starts its new load within that same
    // frame. The new "loaded" is missing from the first comparison and turns up one frame later.
    Frames(1);
    EXPECT_EQ(events, (Events{"loaded", "opening", "reward", "closed"}));
    Frames(1);
    EXPECT_EQ(events, (Events{"loaded", "opening", "reward", "closed", "loaded"}));
}

TEST_F(PlatformAdsTest, DesktopPacingCoversTheScreenWhileTheAdShows) {
    // Default pacing: loads take 1 s and the placeholder stays 3 s. Frames of 1/8 s keep the
    // clock exact.
    const float dt = 0.125f;
    // The late reward is set to 0.25 s after the close, which is two frames of 1/8 s.
    AdsStandIn::script.rewardAfterClose = true;
    AdsStandIn::script.rewardAfterCloseSeconds = 0.25;
    RewardedAd ad("rewarded-unit");
    Wire(ad);
    ad.LoadAd(AdRequest());
    // Seven frames make 0.875 s, just short of the 1 s load; the eighth completes it.
    Frames(7, dt);
    EXPECT_TRUE(events.empty());
    Frames(1, dt);
    EXPECT_EQ(events, (Events{"loaded"}));

    ad.Show();
    // The placeholder is up as soon as Show returns, although the opening notice still waits for a
    // frame.
    EXPECT_TRUE(PlaceholderScreen::IsShowing());
    Frames(1, dt);
    EXPECT_EQ(events, (Events{"loaded", "opening"}));
    // With the frame above this makes 23 frames, or 2.875 s, so the placeholder must still be up.
    // The 24th reaches 3 s, takes it down and reports the close.
    Frames(22, dt);
    EXPECT_TRUE(PlaceholderScreen::IsShowing());
    EXPECT_EQ(events, (Events{"loaded", "opening"}));
    Frames(1, dt);
    EXPECT_FALSE(PlaceholderScreen::IsShowing());
    EXPECT_EQ(events, (Events{"loaded", "opening", "closed"}));
    // Only 0.125 s after the close, so the reward is not due yet; the next frame brings it.
    Frames(1, dt);
    EXPECT_EQ(events, (Events{"loaded", "opening", "closed"}));
    Frames(1, dt);
    EXPECT_EQ(events, (Events{"loaded", "opening", "closed", "reward"}));
}

TEST_F(PlatformAdsTest, InterstitialOpensAndCloses) {
    AdsStandIn::MakeImmediate();
    InterstitialAd ad("house-unit");
    ad.onLoaded = [this] { events.push_back("loaded"); };
    ad.onOpening = [this] { events.push_back("opening"); };
    ad.onClosed = [this] { events.push_back("closed"); };
    ad.Show();  // not loaded yet: nothing
    ad.LoadAd(AdRequest());
    Frames(1);
    ASSERT_TRUE(ad.IsLoaded());
    ad.Show();
    Frames(1);
    EXPECT_EQ(events, (Events{"loaded", "opening", "closed"}));
    // The early Show is not counted, so the total is one.
    EXPECT_EQ(AdsStandIn::AdsShown(), 1);
}

TEST_F(PlatformAdsTest, ShowingAnUnloadedAdDoesNothing) {
    AdsStandIn::MakeImmediate();
    // The capture has to exist before Show is called, or the warning would be missed.
    LogCapture log;
    RewardedAd ad("rewarded-unit");
    Wire(ad);
    ad.Show();
    Frames(3);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(AdsStandIn::AdsShown(), 0);
    EXPECT_TRUE(log.Contains(LogType::Warning, "before it loaded"));
}

TEST_F(PlatformAdsTest, DestroyedAdHearsNothing) {
    AdsStandIn::MakeImmediate();
    auto ad = std::make_unique<RewardedAd>("rewarded-unit");
    Wire(*ad);
    ad->LoadAd(AdRequest());
    // No frame has run since LoadAd, so the load is still unreported when the ad goes away.
    ad.reset();  // replaced before its load reported
    Frames(3);
    EXPECT_TRUE(events.empty());
}

TEST_F(PlatformAdsTest, ResetDropsNoticesOnTheirWay) {
    AdsStandIn::MakeImmediate();
    RewardedAd ad("rewarded-unit");
    Wire(ad);
    ad.LoadAd(AdRequest());
    // The ad stays alive and wired here, so the silence has to come from the reset and not from a
    // destroyed object.
    AdsStandIn::Reset();
    Frames(3);
    EXPECT_TRUE(events.empty());
}

TEST_F(PlatformAdsTest, RequestsCarryTheirExtras) {
    AdsStandIn::MakeImmediate();
    RewardedAd rewarded("rewarded-unit");
    InterstitialAd house("house-unit");
    rewarded.LoadAd(AdRequest().AddExtra("npa", "1"));
    house.LoadAd(AdRequest());
    // Both requests are on record without a frame having run, in the order of the LoadAd calls.
    const auto& requests = AdsStandIn::Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].format, "rewarded");
    EXPECT_EQ(requests[0].adUnitId, "rewarded-unit");
    EXPECT_EQ(requests[0].extras, (std::map<std::string, std::string>{{"npa", "1"}}));
    EXPECT_EQ(requests[1].format, "interstitial");
    EXPECT_TRUE(requests[1].extras.empty());
}

TEST_F(PlatformAdsTest, ConsentCallsAndInspectorAreRecorded) {
    AdsStandIn::MakeImmediate();
    MobileAds::SetPrivacyFrameworkRequired("PartnerOne", true);
    MobileAds::SetConsentString("PartnerOne", "0");
    MobileAds::SetConsentMetadata("PartnerTwo", "gdpr.consent", true);
    MobileAds::SetOptedIn("PartnerThree", false, "1.0");
    // Consent is kept per partner as text: booleans become "true" or "false", and a metadata key
    // gets the prefix "metadata:". A partner never mentioned yields an empty map.
    EXPECT_EQ(AdsStandIn::Consent("PartnerOne"),
              (std::map<std::string, std::string>{{"privacyFrameworkRequired", "true"}, {"consentString", "0"}}));
    EXPECT_EQ(AdsStandIn::Consent("PartnerTwo"),
              (std::map<std::string, std::string>{{"metadata:gdpr.consent", "true"}}));
    EXPECT_EQ(AdsStandIn::Consent("PartnerThree"),
              (std::map<std::string, std::string>{{"optedIn", "false"}, {"consentVersion", "1.0"}}));
    EXPECT_TRUE(AdsStandIn::Consent("Nobody").empty());

    int closes = 0;
    bool errored = false;
    MobileAds::OpenAdInspector([&](const std::optional<AdError>& e) {
        ++closes;
        errored = e.has_value();
    });
    // The opening is counted at once, while the callback waits for the frame. An inspector that
    // closes normally passes an empty optional.
    EXPECT_EQ(AdsStandIn::InspectorOpens(), 1);
    Frames(1);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(errored);
}

TEST_F(PlatformAdsTest, ConsentRegionQueryAddressIsASetting) {
    EXPECT_EQ(MobileAds::ConsentRegionQueryURL(), "");
    MobileAds::SetAdServiceBase("http://127.0.0.1:8080/");
    // The base ends in a slash and the result has just one at the join, so the slash is not
    // doubled.
    EXPECT_EQ(MobileAds::ConsentRegionQueryURL(), "http://127.0.0.1:8080/getconfig/pubvendors");
}

}  // namespace
