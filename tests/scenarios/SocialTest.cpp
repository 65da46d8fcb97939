// Ads, scores and achievements, friend codes and gifts, and the links out of the game, in the
// real game scene with the platform stand-ins and the stand-in server.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/input/Input.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Ads.h"
#include "engine/platform/Application.h"
#include "engine/platform/GameServices.h"
#include "engine/platform/PlatformNotices.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "server/Server.h"
#include "services/App.h"
#include "services/Remotes.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

// Hears what the ads tell the game.
struct VideoLog : Behaviour {
    // Holds one entry per message, in order of arrival, so the size tells how often the game was
    // told and the value tells whether the reward counted.
    std::vector<bool> finished;
    VideoLog() {
        OnMessage("FinishedRewardedVideo", [this](const MsgArg& a) { finished.push_back(a.AsBool()); });
    }
};
// The initialiser runs for its side effect of entering VideoLog in the component registry. The
// constant only gives it a place to run, and the test that casts it to void keeps it from counting
// as unused.
const bool registered = ComponentRegistry::Register<VideoLog>("VideoLog");

// Tests that talk to the server through the normal flow take the strict server. The build flag
// stays off unless a test asks for it.
GameHarness::Options Strict(bool dev = false) {
    GameHarness::Options o;
    o.strictServer = true;
    o.developmentBuild = dev;
    return o;
}

// The cast gives null when the script in place is no Game, so tests assert on the result before
// using it.
Game* TheGame() { return dynamic_cast<Game*>(Menus::GameScript.get()); }

// Counts from the newest link: with three links opened, 1 reads index 2 and 3 reads index 0.
// Asking further back than the list goes gives an empty string, which fails a comparison instead
// of reading out of range. The argument must be at least 1.
std::string Opened(size_t back = 1) {
    const auto& urls = Application::OpenedURLs();
    return urls.size() >= back ? urls[urls.size() - back] : std::string();
}

// Adds each comparison as 0 or 1 over the whole request list, so the result is a running total and
// not what is pending now.
int RewardedRequests() {
    int n = 0;
    for (const auto& r : AdsStandIn::Requests()) n += r.format == "rewarded";
    return n;
}

// Each saved answer gets its own game, since the partners are told during start-up. Answer 1, for
// example, must reach partner one as required with consent string "0", partner three as opted out,
// and both ad requests as npa "1". Answer 4 only tells partner one that nothing is required.
TEST(Ads, ConsentReachesThePartnersAndEveryRequest) {
    struct Case {
        int consent;
        const char* partnerOneRequired;  // "" when partner one hears nothing
        // Told and opted in are kept apart because "never told" and "told no" are different
        // results: answers 0 and 4 must leave no entry at all, while answer 1 must leave "false".
        bool partnerThreeOptedIn, partnerThreeTold, npa;
    };
    for (const Case& c : {Case{0, "", false, false, false}, Case{1, "true", false, true, true},
                          Case{2, "true", true, true, false}, Case{4, "false", false, false, false}}) {
        SCOPED_TRACE(c.consent);
        GameHarness game;
        Saver::Set("DataConsent", c.consent);  // read once the SDK reports ready
        game.StepSeconds(2);
        // A key the partner was never given reads as an empty string, which is what the table's ""
        // is compared with.
        auto one = AdsStandIn::Consent("AppLovin");
        EXPECT_EQ(one["privacyFrameworkRequired"], c.partnerOneRequired);
        if (c.consent == 1 || c.consent == 2) {
            EXPECT_EQ(one["consentString"], c.consent == 2 ? "1" : "0");
        }
        // Only answer 2 is passed on here. A refusal is not sent as "false"; the entry stays
        // empty.
        EXPECT_EQ(AdsStandIn::Consent("UnityAds")["metadata:gdpr.consent"], c.consent == 2 ? "true" : "");
        auto three = AdsStandIn::Consent("IronSource");
        // Presence has to be checked before the value is read, because indexing the map would
        // create the missing key.
        EXPECT_EQ(three.count("optedIn") > 0, c.partnerThreeTold);
        if (c.partnerThreeTold) {
            EXPECT_EQ(three["optedIn"], c.partnerThreeOptedIn ? "true" : "false");
        }
        // Fatal on a mismatch, since the next line indexes the list.
        ASSERT_EQ(AdsStandIn::Requests().size(), 2u);  // the house ad, then the rewarded video
        EXPECT_EQ(AdsStandIn::Requests()[0].format, "interstitial");
        // A request without the extra reads as "", so answer 1 needs "1" on both requests, and for
        // the other answers neither may carry a value.
        for (const auto& r : AdsStandIn::Requests()) EXPECT_EQ(r.extras.count("npa") ? r.extras.at("npa") : "", c.npa ? "1" : "");
    }
}

TEST(Ads, TheHouseAdShowsOnceAndAFailedVideoRetriesAfterThirtySeconds) {
    GameHarness game;
    // Set before the first step, so that the requests of the first two seconds already go
    // unfilled.
    AdsStandIn::script.fill = false;
    game.StepSeconds(2);
    EXPECT_EQ(AdsStandIn::AdsShown(), 0);  // nothing filled
    EXPECT_EQ(RewardedRequests(), 1);
    // This brings the game to 30 s. The first request went out some time after launch, so its
    // thirty-second wait is not over yet; two more seconds take it past the end.
    game.StepSeconds(28);
    EXPECT_EQ(RewardedRequests(), 1);
    game.StepSeconds(2);
    EXPECT_EQ(RewardedRequests(), 2);
    EXPECT_FALSE(Menus::Menu->CachedVideo());
}

// The reward and the close can arrive in either order. The cases are a reward before the close, a
// reward shortly after it and no reward; the first two must both count as finished.
TEST(Ads, RewardCountsWhenItComesJustAfterTheClose) {
    struct Case {
        bool earn, afterClose;
        bool finished;
    };
    for (const Case& c : {Case{true, false, true}, Case{true, true, true}, Case{false, false, false}}) {
        SCOPED_TRACE(std::to_string(c.earn) + std::to_string(c.afterClose));
        GameHarness game;
        auto* log = GameObject::Find("FrameworkObject")->AddComponent<VideoLog>();
        (void)registered;
        game.StepSeconds(2);
        // The video is already loaded at this point, so these settings shape its showing and not
        // its loading.
        AdsStandIn::script.earnReward = c.earn;
        AdsStandIn::script.rewardAfterClose = c.afterClose;
        // Half of the 0.1 s the game waits after a close, so the late reward still falls inside
        // the wait.
        AdsStandIn::script.rewardAfterCloseSeconds = 0.05;
        ASSERT_TRUE(Menus::Menu->CachedVideo());
        // The coroutine moves on only as frames are stepped, so the outcome is read after the
        // steps below.
        Menus::Menu->StartCoroutine(Menus::Menu->RunVideo());
        game.Step(12);  // the close, then up to 0.1 s for a late reward  // the close, then up to 0.1 s for a late reward
        // Exactly one message is allowed: a game that reported the close at once and the late
        // reward afterwards would leave two entries.
        ASSERT_EQ(log->finished.size(), 1u);
        EXPECT_EQ(log->finished[0], c.finished);
        // A new video is on its way at once.
        game.Step(2);
        EXPECT_TRUE(Menus::Menu->CachedVideo());
    }
}

TEST(Ads, TheVideoCoversTheGameAndEscapeClosesItWithoutAReward) {
    GameHarness game;
    auto* log = GameObject::Find("FrameworkObject")->AddComponent<VideoLog>();
    game.StepSeconds(2);
    // Far longer than the few frames stepped here, so the ad cannot end by itself and only Escape
    // can be what closes it.
    AdsStandIn::script.showSeconds = 30;
    Menus::Menu->StartCoroutine(Menus::Menu->RunVideo());
    game.Step(2);
    ASSERT_TRUE(PlaceholderScreen::IsShowing());
    GameObject* cover = GameObject::Find("PlatformScreens");
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->activeInHierarchy());
    // A tap on a menu button under it presses nothing.
    ASSERT_TRUE(game.IsShown("MainSettings"));
    // The tap lands on the centre of a button that was just found to be shown, so a menu that
    // stays closed means the cover took the tap and not that it missed.
    game.Tap(game.ScreenCentreOf("MainSettings"));
    EXPECT_FALSE(game.IsShown("SettingsMenu"));
    EXPECT_TRUE(PlaceholderScreen::IsShowing());
    Input::InjectKeyPress(KeyCode::Escape);
    // Eight frames are about 0.13 s at 60 frames a second, enough to outlast the 0.1 s wait for a
    // late reward, after which the result is sent.
    game.Step(8);
    EXPECT_FALSE(PlaceholderScreen::IsShowing());
    ASSERT_EQ(log->finished.size(), 1u);
    EXPECT_FALSE(log->finished[0]);
    EXPECT_FALSE(Engine::quitRequested);  // Escape closed the ad, not the game
}

// Runs the same touches in both kinds of build, so the ordinary build proves that the gesture does
// nothing there.
TEST(Ads, FourthFingerOpensTheInspectorInADevelopmentBuild) {
    for (bool dev : {false, true}) {
        GameHarness game(Strict(dev));
        // The fingers get ids 1 to 3 at x 100, 150 and 200 and are never lifted, so the touch with
        // id 4 makes four held at once.
        for (int f = 0; f < 3; ++f) Input::InjectTouch(f + 1, {100.0f + 50 * f, 100}, true);
        game.Step(2);
        EXPECT_EQ(AdsStandIn::InspectorOpens(), 0);
        Input::InjectTouch(4, {400, 100}, true);
        game.Step(2);
        // One opening although the fingers stay down for two frames: the inspector must not open
        // again on each frame of the hold.
        EXPECT_EQ(AdsStandIn::InspectorOpens(), dev ? 1 : 0);
    }
}

TEST(Ads, SoundFadesOutForAnAdAndBack) {
    GameHarness game;
    // A level other than full shows that the fade returns to the volume it started from and not
    // simply to 1.
    AudioListener::volume = 0.8f;
    GameObject* framework = GameObject::Find("FrameworkObject");
    framework->SendMessage("UnMuteAudioForAd");  // no mute yet: nothing changes
    game.StepSeconds(0.6f);
    EXPECT_FLOAT_EQ(AudioListener::volume, 0.8f);
    framework->SendMessage("MuteAudioForAd");
    game.StepSeconds(0.25f);
    // Halfway through a fade of half a second, 0.8 has dropped to 0.4. The tolerance leaves room
    // for a frame or so either way.
    EXPECT_NEAR(AudioListener::volume, 0.4f, 0.05f);
    game.StepSeconds(0.3f);
    // Compared exactly, because the fade has to end in silence and not just close to it.
    EXPECT_EQ(AudioListener::volume, 0.0f);
    framework->SendMessage("UnMuteAudioForAd");
    game.StepSeconds(0.6f);
    EXPECT_FLOAT_EQ(AudioListener::volume, 0.8f);
    // The volume is static and outlives this game, so it goes back to full for the tests that
    // follow.
    AudioListener::volume = 1;
}

// Score adds to a saved total and posts the sum, while HighScore keeps the larger value. Both use
// the saver as their starting point, so each check first puts a known number there.
TEST(Scores, TotalsAndBestsPostToTheBoardAndReadBack) {
    GameHarness game(Strict());
    game.StepSeconds(1);
    Menus* menus = Menus::Menu;
    Menus::PlayerName = "Ace Driver";
    Saver::Set("demolitions", 10);
    menus->Score("demolitions", 3);
    EXPECT_EQ(Saver::GetInt("demolitions"), 13);
    EXPECT_TRUE(game.StepUntil([&] { return game.server()->RequestCount("Soards.php") == 1; }, 5));
    Saver::Set("top3", 7);
    // 5 does not beat the saved 7, so the best stays and nothing is posted. The half second that
    // follows gives a wrong post time to reach the server before the count is read again.
    menus->HighScore("top3", 5);
    EXPECT_EQ(Saver::GetInt("top3"), 7);
    game.StepSeconds(0.5f);
    EXPECT_EQ(game.server()->RequestCount("Soards.php"), 1);

    // The board keeps the name as posted ("+" for the blank) and the reader shows it plain.
    bool got = false;
    // Declared outside the callback, which captures it by reference and fills it some frames
    // later. On a failed read the second, empty callback runs instead, the flag stays false and
    // the wait times out.
    Menus::ReplyParts parts;
    menus->StartCoroutine(menus->GetScores(3, [&](const Menus::ReplyParts& p) { got = true, parts = p; }, [] {}));
    ASSERT_TRUE(game.StepUntil([&] { return got; }, 5));
    ASSERT_GE(parts.size(), 3u);
    // The entry must hold the new total of 13 and not the 3 that was added.
    EXPECT_NE(parts[0].find("Ace+Driver-13"), std::string::npos) << parts[0];
    // A running total saturates.
    Saver::Set("demolitions", 2147483600);
    // Only 47 are left below the largest 32-bit value, so adding 1000 has to stop at that limit
    // instead of wrapping to a negative total.
    menus->Score("demolitions", 1000);
    EXPECT_EQ(Saver::GetInt("demolitions"), 2147483647);
}

// Progress is a percentage held at 100. Reaching it sets the reported flag and pays 200 diamonds,
// once; partial progress is only saved.
TEST(Scores, AchievementsCompleteOncePayOnceAndClamp) {
    GameHarness game;
    game.StepSeconds(1);
    Game* g = TheGame();
    ASSERT_NE(g, nullptr);
    // The payment is checked as a difference, so the test does not depend on what a new player
    // starts with.
    const int before = g->GetCurrency(Game::Curr::Diamonds);
    Menus::Menu->Achievement("flawless", 150);
    EXPECT_EQ(Saver::GetFloat("flawless"), 100.0f);
    EXPECT_TRUE(Saver::GetBoolean("flawlessLocalReported"));
    EXPECT_EQ(g->GetCurrency(Game::Curr::Diamonds), before + 200);
    Menus::Menu->Achievement("flawless", 40);  // complete stays complete
    EXPECT_EQ(Saver::GetFloat("flawless"), 100.0f);
    EXPECT_EQ(g->GetCurrency(Game::Curr::Diamonds), before + 200);
    Menus::Menu->Achievement("survivor", 30);
    EXPECT_EQ(Saver::GetFloat("survivor"), 30.0f);
    EXPECT_FALSE(Saver::GetBoolean("survivorLocalReported"));
}

TEST(Scores, ScreensOpenOnlyWhenSignedInOnTheGoogleStore) {
    struct Case {
        Menus::AndroidStorefronts store;
        bool signedIn;
        const char* result;  // "screen", "popup" or "error"
    };
    for (const Case& c : {Case{Menus::AndroidStorefronts::Google, true, "screen"},
                          Case{Menus::AndroidStorefronts::Google, false, "popup"},
                          Case{Menus::AndroidStorefronts::Amazon, true, "error"}}) {
        GameHarness game;
        game.StepSeconds(1);
        // Written after the first second has run, so nothing the game does in that second can
        // overwrite the case.
        Menus::RetainedAndroidStorefront = c.store;
        Menus::RetrievedAndroidStorefrontThisSession = true;
        Menus::GameServicesAuthenticated = c.signedIn;
        // Capturing starts just before the call, so an error logged during start-up cannot be
        // taken for its answer.
        LogCapture log;
        Menus::Menu->ShowLeaderboards();
        game.Step(2);
        const bool popup = Menus::PopupMenu->activeInHierarchy();
        const bool screen = !GameServicesStandIn::ScreensShown().empty();
        // The expected result is wrapped in a string because comparing two character pointers
        // would compare addresses. Each case checks all three outcomes, so it also proves that the
        // other two did not happen.
        EXPECT_EQ(screen, std::string(c.result) == "screen") << c.result;
        EXPECT_EQ(popup, std::string(c.result) == "popup") << c.result;
        if (popup) {
            EXPECT_NE(game.TextOf("PopupText").find("Game Services"), std::string::npos);
        }
        EXPECT_EQ(log.Contains(LogType::Error, "No leaderboards supported on Amazon"), std::string(c.result) == "error");
    }
}

// Registers another device on the stand-in and gives its friend code.
std::string OtherDevicesCode(GameHarness& game, const std::string& device) {
    HttpRequest r = HttpRequest::Get(Menus::GameScriptURL("checkUnlocks.php") + "?tag=" + device + "&DeviceID=" + device);
    game.StepUntil([&] { return r.isDone(); }, 5);
    std::vector<std::string> parts = text::Split(r.text(), ':');
    // A reply without a colon has a single part and gives an empty code, which the caller's length
    // check catches.
    return parts.size() > 1 ? parts[1] : std::string();
}

// Writes the text directly instead of typing it, so a test can enter a code of any length.
void TypeCode(const std::string& code) {
    Menus::Menu->FriendCodeTextUI->text = code;
}

TEST(Friends, CodesAreAddedOnceAndOnlyWholeCodesLeave) {
    GameHarness game(Strict());
    game.StepSeconds(1);
    Menus* menus = Menus::Menu;
    ASSERT_TRUE(menus->FriendEnterBoxBodyUI && menus->FriendAddUI && menus->FriendCodeTextUI);
    std::string other = OtherDevicesCode(game, "frienddevice0001");
    ASSERT_EQ(other.size(), 6u);
    auto add = [&](const std::string& code) {
        TypeCode(code);
        int before = game.server()->RequestCount("friends.php");
        menus->ButtonWasPressedBroadcast("FriendAdd");
        // Both conditions are needed. The button alone might still look ready before the request
        // has left, and the count alone rises before the reply has been handled.
        game.StepUntil([&] { return game.server()->RequestCount("friends.php") > before && menus->FriendAddUI->interactable(); }, 5);
        game.Step(2);
        return menus->FriendEnterBoxBodyUI->text;
    };
    // The code goes in as lower case first, and its original form is then refused as a friend
    // already added, so both spellings must lead to the same friend.
    EXPECT_EQ(add(text::ToLowerInvariant(other)), Loc::L("Added"));
    EXPECT_EQ(add(other), Loc::L("AlreadyFriends"));
    // The player's own code is answered like one that does not exist.
    EXPECT_EQ(add(Saver::Get("code")), Loc::L("NoCode"));
    // One character short and one too many around the length of six. The helper above is not used
    // because it waits for a request, and here none may leave.
    for (const char* bad : {"ABCDE", "ABCDEFG"}) {
        int before = game.server()->RequestCount("friends.php");
        TypeCode(bad);
        menus->ButtonWasPressedBroadcast("FriendAdd");
        game.StepSeconds(0.5f);
        EXPECT_EQ(game.server()->RequestCount("friends.php"), before) << bad;
        EXPECT_NE(menus->FriendEnterBoxBodyUI->text.find(" 6 "), std::string::npos);
    }
}

TEST(Friends, FailuresSayTryLaterAndASlowReplyTakesOneRequest) {
    GameHarness game(Strict());
    game.StepSeconds(1);
    Menus* menus = Menus::Menu;
    game.server()->faults().SetHttp500("friends.php", -1);
    TypeCode("ABC123");
    menus->ButtonWasPressedBroadcast("FriendAdd");
    EXPECT_TRUE(game.StepUntil([&] { return menus->FriendEnterBoxBodyUI->text == Loc::L("TryLater"); }, 5));
    // The button has to come back after a failure, or the presses below could not start another
    // request.
    EXPECT_TRUE(menus->FriendAddUI->interactable());

    game.server()->faults().Clear();
    game.server()->faults().SetGarbage("friends.php", true);
    menus->ButtonWasPressedBroadcast("FriendAdd");
    // A reply that cannot be read frees the button but writes no new message, so the text from the
    // press stays.
    EXPECT_TRUE(game.StepUntil([&] { return menus->FriendAddUI->interactable(); }, 5));
    EXPECT_EQ(menus->FriendEnterBoxBodyUI->text, Loc::L("Adding") + "...");

    game.server()->faults().Clear();
    // The delay keeps the first request open while the second press arrives a frame later. That
    // press has to be dropped.
    game.server()->faults().SetDelay("friends.php", 300);
    int before = game.server()->RequestCount("friends.php");
    menus->ButtonWasPressedBroadcast("FriendAdd");
    game.Step(1);
    menus->ButtonWasPressedBroadcast("FriendAdd");
    game.StepUntil([&] { return menus->FriendAddUI->interactable(); }, 5);
    EXPECT_EQ(game.server()->RequestCount("friends.php"), before + 1);
}

TEST(Friends, GiftsArePaidOnceThroughTheUnlockCheck) {
    GameHarness game(Strict());
    game.StepSeconds(1);
    Game* g = TheGame();
    ASSERT_NE(g, nullptr);
    // Read before the gift is queued, so the gift cannot already be part of the balances.
    const int diamonds = g->GetCurrency(Game::Curr::Diamonds), gold = g->GetCurrency(Game::Curr::Gold);
    ASSERT_TRUE(game.server()->QueueGift(Settings::DeviceID, 5, 30));
    LogCapture log;
    auto* remote = dynamic_cast<Remotes*>(Menus::Remote.get());
    ASSERT_NE(remote, nullptr);
    Menus::Menu->StartCoroutine(remote->CheckUnlocks());
    EXPECT_TRUE(game.StepUntil([&] { return g->GetCurrency(Game::Curr::Gold) == gold + 30; }, 10));
    // Time for a second payment to show up. The wait above ends as soon as the gold arrives, which
    // by itself would not reveal a gift paid twice.
    game.StepSeconds(3);
    EXPECT_EQ(g->GetCurrency(Game::Curr::Diamonds), diamonds + 5);
    EXPECT_EQ(g->GetCurrency(Game::Curr::Gold), gold + 30);
    EXPECT_EQ(Saver::GetInt("PDelivery0"), 0);
    EXPECT_EQ(Saver::GetInt("PDelivery1"), 0);
    EXPECT_FALSE(log.Contains(LogType::Error, "no receiver"));
}

TEST(Links, StorePagesMailsAndSharesLeaveEscaped) {
    GameHarness game;
    game.StepSeconds(1);
    Menus* menus = Menus::Menu;
    menus->Rate();
    EXPECT_EQ(Opened(), "https://play.google.com/store/apps/details?id=" + App::BundleID);
    size_t before = Application::OpenedURLs().size();
    menus->MoreLinkOpen(0);  // no store id yet: coming soon
    // An index as high as 99 and a button name without a number at its end must be ignored, just
    // like a link that has no page yet. None of the three may add to the list.
    menus->MoreLinkOpen(99);
    menus->MoreLink("MORE x");
    EXPECT_EQ(Application::OpenedURLs().size(), before);
    menus->MoreLinkOpen(2);
    EXPECT_EQ(Opened(), "https://play.google.com/store/apps/details?id=com.velmoran.kickreach");

    menus->SendEmail("Hi & bye", "Body", true);
    const std::string mail = Opened();
    // Searching backwards from position 0 makes this a test of how the link begins. The & in the
    // subject has to become %26, or the mail program would take it for the start of the next
    // field.
    EXPECT_EQ(mail.rfind("mailto:?subject=Hi%20%26%20bye&body=Body%0a%0aiOS%3a%20", 0), 0u) << mail;
    EXPECT_NE(mail.find("Google%20Play%3a%20"), std::string::npos);
    EXPECT_NE(mail.find("%0aAmazon%3a%20"), std::string::npos);
    EXPECT_EQ(mail.find('\n'), std::string::npos);
    // Covers the characters that would cut the message short: an unescaped & starts another field
    // and # starts a fragment.
    menus->SendText("a&b #c\nd");
    EXPECT_EQ(Opened(), "sms:?body=a%26b%20%23c%0ad");
    // The tilde is dropped from the tweet's text, while the address shared on Facebook in the next
    // step keeps it.
    menus->ShareTwitter("x~y");
    EXPECT_EQ(Opened(), "https://twitter.com/intent/tweet?text=xy");
    menus->ShareFacebook("x~y");
    EXPECT_EQ(Opened(), "https://www.facebook.com/sharer/sharer.php?u=x~y");
    EXPECT_TRUE(DesktopNotice::IsShowing());
    EXPECT_NE(DesktopNotice::Text().find("Opened: "), std::string::npos);

    // The store changes while the game runs, so the same call must look it up again and open the
    // other store's page.
    Menus::RetainedAndroidStorefront = Menus::AndroidStorefronts::Amazon;
    Menus::RetrievedAndroidStorefrontThisSession = true;
    menus->Rate();
    EXPECT_EQ(Opened(), "amzn://apps/android?p=" + App::BundleID + "&tag=velmoran-20");
    // With this store the list starts with the Amazon link, whereas the links in the mail above
    // start with iOS.
    EXPECT_EQ(Menus::GenerateAllLinks().rfind("\nAmazon: ", 0), 0u);
}

TEST(Links, StorefrontTextIsReadTrimmed) {
    Menus::AndroidStorefronts store = Menus::AndroidStorefronts::Google;
    EXPECT_TRUE(Menus::ParseStorefront("Amazon\r\n", store));
    EXPECT_EQ(store, Menus::AndroidStorefronts::Amazon);
    EXPECT_TRUE(Menus::ParseStorefront(" Google ", store));
    EXPECT_EQ(store, Menus::AndroidStorefronts::Google);
    // The match is exact apart from the blanks around it: the lower-case name fails just like an
    // unknown store or an empty text.
    for (const char* bad : {"", "Samsung", "amazon"}) EXPECT_FALSE(Menus::ParseStorefront(bad, store)) << bad;
}

TEST(Links, HostBridgeReportsOnlyNumbers) {
    GameHarness game;
    game.StepSeconds(1);
    // Starts from 0, so that 12 counts as a new best whatever was saved before.
    Saver::Set("top3", 0);
    Menus::Menu->PublishingHighScore("top3+12");
    EXPECT_EQ(Saver::GetInt("top3"), 12);
    LogCapture log;
    // The text after the plus is no number here, and the next call has no plus at all. Neither may
    // touch the saved 12.
    Menus::Menu->PublishingHighScore("top3+many");
    Menus::Menu->PublishingHighScore("top3");
    EXPECT_EQ(Saver::GetInt("top3"), 12);
    EXPECT_TRUE(log.Contains(LogType::Error, "Couldn't report top3 high score"));
}

}  // namespace
