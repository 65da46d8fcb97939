// The challenges and the share room in the running game: the first challenge and its preview on
// the Play screen, the boxes' countdowns, the slot menu's boxes and ticks; the room's turning
// and zoom under injected touches, leaving it, sharing, and the feature check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/core/DateTime.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/ShareSheet.h"
#include "engine/ui/Canvas.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "server/Server.h"
#include "services/Remotes.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

// Boots a fresh game for each test, waits for server time and gets the tutorial and login menu out
// of the way. The tests then drive it through Saver keys, button presses, held touches and server
// faults, and read back the menus, the camera target, the car's rotation and the share records on
// disk. The harness owns the game, while g only points into it and is set again by each Boot.
// CarRoot needs a loaded car, so the tests that measure turning go through EnterShareRoom first.
class ChallengeShare : public ::testing::Test {
protected:
    void SetUp() override { Boot({}); }
    void Boot(GameHarness::Options options) {
        // The old game is destroyed before the new one is built; assigning the new harness
        // directly would have both alive for a moment. On the first call there is nothing to
        // reset.
        h.reset();
        h = std::make_unique<GameHarness>(options);
        g = dynamic_cast<Game*>(Menus::GameScript.get());
        // A fatal failure here leaves Boot and, since SetUp calls it, makes gtest skip the test
        // body.
        ASSERT_NE(g, nullptr);
        // Tests write rest times relative to Now(), which reads the server clock, so it has to be
        // synced first.
        ASSERT_TRUE(h->StepUntil([] { return Remotes::ServerTimeSynced; }));
        // Past the first run's tutorial.
        g->TutorialActive = false;
        if (Menus::LoginMenu) Menus::LoginMenu->SetActive(false);
        h->StepSeconds(1);
    }
    float Alpha(const std::string& name) const { return h->Find(name)->GetComponent<CanvasGroup>()->alpha; }
    DateTime Now() const { return Game::ServerNow(); }
    // Null until car 0 exists; TurnOverOneFrame uses it unchecked.
    Transform* CarRoot() const { return Game::CData[0] ? Game::CData[0]->Creation.get() : nullptr; }
    // Degrees the car root turned during one frame.
    float TurnOverOneFrame() {
        const Quaternion before = CarRoot()->rotation();
        h->Step(1);
        // The angle has no sign: it tells how far the car turned, not which way.
        return Quaternion::Angle(before, CarRoot()->rotation());
    }
    bool EnterShareRoom(const std::string& design) {
        // The design goes into slot 0 before the presses, since the last press picks that slot for
        // sharing. A press that fails ends the walk through the menus and returns false, so
        // callers wrap this in ASSERT_TRUE.
        Saver::Set("SlotData0", design);
        if (!h->Press("MainCar") || !h->Press("CarShare") || !h->Press("SlotsButton0")) return false;
        // Both are needed: the menu shows that the room is open, the car root that there is
        // something to turn.
        if (!h->StepUntil([this] { return h->IsShown("ShareMenu") && CarRoot(); }, 5)) return false;
        h->StepSeconds(1);
        return true;
    }
    std::vector<std::string> ShareRecords() const {
        std::vector<std::string> out;
        for (int n = 1;; ++n) {
            // Numbers are padded to four digits, as in share-0009 and share-0010. Reading starts
            // at 1 and ends at the first number without a file.
            std::ifstream in(ShareSheet::SharedFolder() + "/share-" + std::string(n < 10 ? "000" : "00") + std::to_string(n) + ".txt");
            if (!in) break;
            std::stringstream s;
            s << in.rdbuf();
            out.push_back(s.str());
        }
        return out;
    }

    std::unique_ptr<GameHarness> h;
    Game* g = nullptr;
};

// The default car one block longer: five cells from front to back.
std::string FiveLongCar(const std::string& defaultCar) { return defaultCar + ",,0,0,3,0,0,0,0,0,13,5,0"; }

TEST_F(ChallengeShare, FirstChallengeShowsOnThePlayScreenAndCountsDown) {
    LogCapture log;
    EXPECT_EQ(Saver::GetInt("ChalType"), 0);
    EXPECT_EQ(Saver::GetInt("ChalVal"), 8);
    g->TutorialActive = true;
    g->ShowPlay();
    h->StepSeconds(1.5f);
    EXPECT_EQ(h->TextOf("PlayChallengeValue"), "8");
    ASSERT_TRUE(g->PlayChallengeObjectToDestroy);
    EXPECT_EQ(g->PlayChallengeObjectToDestroy->transform()->parent(), h->Find("PlayChallengeBox")->transform());
    EXPECT_EQ(g->InventoryChallengeObjectToDestroy->transform()->parent(),
              h->Find("InventoryChallengeBox")->transform());
    // Dimmed while the tutorial runs.
    EXPECT_FLOAT_EQ(Alpha("PlayChallengeBox"), 0.5f);
    EXPECT_EQ(h->TextOf("PlayChallengeRequirement"), "\xE2\x80\xA2 PLACE TOP 3\n\xE2\x80\xA2 MIN 1 DEMOLITION");
    EXPECT_EQ(h->TextOf("PlayHourlyRequirement"), "\xE2\x80\xA2 PLACE TOP 5");

    // The preview turns 50 degrees a second about its own up axis.
    const Quaternion before = g->PlayChallengeObjectToDestroy->transform()->localRotation();
    h->StepSeconds(0.5f);
    // Half a second at 50 degrees a second is 25 degrees; the margin of 1.5 allows for 0.03
    // seconds of turning.
    EXPECT_NEAR(Quaternion::Angle(before, g->PlayChallengeObjectToDestroy->transform()->localRotation()), 25, 1.5);

    g->TutorialActive = false;
    Saver::Set("CompletedChallenge", true);
    // The rest lasts 1800 seconds and 65.5 of them are left. After the 1.05 seconds below, 64.45
    // remain, shown as 1:04. The hourly one has used 0.5 + 1.05 of its 3600 seconds, so 3598.45
    // remain, shown as 59:58. The half seconds keep both away from the point where the text
    // changes.
    Saver::Set("LastChallenge", Now() - TimeSpan::FromSeconds(1800 - 65.5));
    Saver::Set("CompletedHourly", true);
    Saver::Set("LastHourly", Now() - TimeSpan::FromSeconds(0.5));
    h->StepSeconds(1.05f);
    // The tutorial is over by now, so this dimming comes from the challenge's rest.
    EXPECT_FLOAT_EQ(Alpha("PlayChallengeBox"), 0.5f);
    EXPECT_EQ(h->TextOf("PlayChallengeRequirement"), "Next - 1:04");
    EXPECT_EQ(h->TextOf("PlayHourlyRequirement"), "Next - 59:58");
    // The rest ends on the server clock.
    Saver::Set("LastChallenge", Now() - TimeSpan::FromSeconds(1801));
    // The rest is one second overdue, and the game itself has to clear the completed flag while
    // stepping.
    h->StepSeconds(1.05f);
    EXPECT_FALSE(Saver::GetBoolean("CompletedChallenge"));
    EXPECT_FLOAT_EQ(Alpha("PlayChallengeBox"), 1.0f);
    EXPECT_FALSE(log.Contains(LogType::Error, ""));
}

TEST_F(ChallengeShare, SlotMenuTicksTheSlotsThatMeetTheChallenge) {
    // With the value 1, slots 0 and 1 are open and slot 2 is still locked.
    Saver::Set("SlotsUnlocked", 1);
    Saver::Set("SlotData0", g->DefaultCarString);
    // A car of a single block, which misses the wheel count set below: its slot gets a box but no
    // checkmark.
    Saver::Set("SlotData1", "0,0,0,0,0,0,0,0,1,-1,0");
    Saver::Set("ChalType", 22);
    Saver::Set("ChalVal", 4);  // the default car's wheels
    // The boxes are checked right after ShowSlots with no step between, so each change of state or
    // flag is followed by a new call.
    g->ShowSlots(Game::SlotsStates::Play);
    EXPECT_TRUE(h->IsShown("SlotsChallengeBox0"));
    EXPECT_TRUE(h->IsShown("SlotsChallengeCheckmark0"));
    EXPECT_TRUE(h->IsShown("SlotsChallengeBox1"));
    EXPECT_FALSE(h->IsShown("SlotsChallengeCheckmark1"));
    EXPECT_FALSE(h->IsShown("SlotsChallengeBox2")) << "a locked slot";
    // Not while sharing, nor while the challenge rests.
    g->ShowSlots(Game::SlotsStates::Share);
    EXPECT_FALSE(h->IsShown("SlotsChallengeBox0"));
    Saver::Set("CompletedChallenge", true);
    g->ShowSlots(Game::SlotsStates::Build);
    EXPECT_FALSE(h->IsShown("SlotsChallengeBox0"));
}

TEST_F(ChallengeShare, ShareRoomTurnsWithOneFingerAndZoomsWithTwo) {
    LogCapture log;
    ASSERT_TRUE(EnterShareRoom(FiveLongCar(g->DefaultCarString)));
    EXPECT_FALSE(h->IsShown("SlotsMenu"));
    EXPECT_FALSE(h->IsShown("TickerMenu"));
    // The starting distance for this car lies inside the zoom range of -22 to -17, only 0.3 from
    // the near end.
    EXPECT_NEAR(g->CameraTargetDestination.z, -17.3f, 1e-4f);
    EXPECT_NEAR(CarRoot()->localScale().x, 0.2f, 1e-6f);
    EXPECT_LT(TurnOverOneFrame(), 1e-3f) << "no touch, no turn";

    // A quick drag and release: the car keeps turning, slower and slower.
    const Vector2 c(960, 540);
    h->Hold(c, 0);
    // Three moves of 40 make a drag of 120, released while still in motion.
    for (int i = 1; i <= 3; ++i) h->Hold(c + Vector2(40.0f * i, 0), 0);
    h->Release(0);
    const float first = TurnOverOneFrame();
    h->Step(10);
    const float later = TurnOverOneFrame();
    EXPECT_GT(first, 0.5f);
    EXPECT_GT(later, 0.0f);
    EXPECT_LT(later, first);
    EXPECT_NEAR(g->CameraTargetDestination.z, -17.3f, 1e-4f) << "one finger never zooms";

    // Holding the finger still stops it quickly.
    h->Hold(c, 0);
    h->Hold(c + Vector2(120, 0), 0);
    // The finger rests for 20 frames and the turn is measured before the release, so the stop
    // comes from holding still and not from letting go.
    h->Step(20);
    EXPECT_LT(TurnOverOneFrame(), 1e-3f);
    h->Release(0);

    // A pinch zooms between its limits and never turns.
    h->Hold(c + Vector2(-50, 0), 1);
    h->Hold(c + Vector2(50, 0), 2);
    const Quaternion before = CarRoot()->rotation();
    // The fingers start 100 apart and end 1300 apart, far more than the 0.3 of zoom left, so the
    // target must stop exactly at -17.
    for (int i = 1; i <= 20; ++i) {
        h->Hold(c + Vector2(-50.0f - 30 * i, 0), 1);
        h->Hold(c + Vector2(50.0f + 30 * i, 0), 2);
    }
    EXPECT_FLOAT_EQ(g->CameraTargetDestination.z, -17.0f);
    // Closing runs on to i = -1, where the fingers are 40 apart, nearer than at the start. The
    // target has to leave the near limit without passing the far one at -22.
    for (int i = 20; i >= -1; --i) {
        h->Hold(c + Vector2(-50.0f - 30 * i, 0), 1);
        h->Hold(c + Vector2(50.0f + 30 * i, 0), 2);
    }
    EXPECT_LT(g->CameraTargetDestination.z, -17.0f);
    EXPECT_GE(g->CameraTargetDestination.z, -22.0f);
    // The rotation was taken with both fingers already down, so this covers the whole pinch, out
    // and back.
    EXPECT_LT(Quaternion::Angle(before, CarRoot()->rotation()), 1e-3f);
    h->Release(1);
    h->Release(2);
    EXPECT_FALSE(log.Contains(LogType::Error, ""));
}

TEST_F(ChallengeShare, LeavingTheRoomStopsTheTurningAtOnce) {
    ASSERT_TRUE(EnterShareRoom(g->DefaultCarString));
    const Vector2 c(960, 540);
    h->Hold(c, 0);
    h->Hold(c + Vector2(150, 0), 0);
    h->Release(0);
    // Proves the car is still coasting when the room is left; without it the check for no turning
    // further down could pass for a car that never moved.
    ASSERT_GT(TurnOverOneFrame(), 0.1f);
    ASSERT_TRUE(h->Press("ShareBack"));
    EXPECT_FALSE(h->IsShown("ShareMenu"));
    ASSERT_TRUE(h->StepUntil([this] { return h->IsShown("CarMenu"); }, 5));
    EXPECT_TRUE(h->IsShown("TickerMenu"));
    EXPECT_LT(TurnOverOneFrame(), 1e-3f);
    // The menus' camera again, not the room's close-up.
    EXPECT_EQ(g->CameraTargetDestination, Vector3(0, 2.89f, 1.5f));
    EXPECT_EQ(g->CameraTargetZoom, 60);
    EXPECT_EQ(g->CameraLookState, 1);
    EXPECT_EQ(g->CameraTargetRotation, Vector3(18, 0, 0));
}

TEST_F(ChallengeShare, SharingTwiceGivesTwoIdenticalRecordsWithoutAStalePicture) {
    ASSERT_TRUE(EnterShareRoom(g->DefaultCarString));
    // A picture from an earlier share must not go out when no new one can be taken (headless).
    { std::ofstream(Game::SharePicturePath()) << "old"; }
    ASSERT_TRUE(h->Press("ShareTake"));
    h->Step(3);
    ASSERT_TRUE(h->Press("ShareTake"));
    h->Step(3);
    // The old picture has to be gone from the disk, not merely left out of the records.
    EXPECT_FALSE(std::filesystem::exists(Game::SharePicturePath()));
    const std::vector<std::string> records = ShareRecords();
    // Exactly two records also means that none were there before this test began.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], records[1]);
    EXPECT_NE(records[0].find("My Blockbout Car"), std::string::npos);
    EXPECT_NE(records[0].find("Check out my car in #blockbout! velmoran.com/"), std::string::npos);
    EXPECT_TRUE(h->IsShown("ShareMenu"));
}

TEST_F(ChallengeShare, FeatureCheckFailsWithAPopupOrOpensTheFeatureScreen) {
    // A 500 reply and a refused connection both end in the same popup.
    for (int fault = 0; fault < 2; ++fault) {
        if (fault == 0)
            h->server()->faults().SetHttp500("Featured.php", -1);
        else
            h->server()->SetRefuse(true);
        ASSERT_TRUE(h->Press("MainFeature"));
        // The fault number in the message tells which of the two rounds failed.
        ASSERT_TRUE(h->StepUntil([this] { return h->IsShown("Popup"); }, 20)) << "fault " << fault;
        EXPECT_EQ(h->TextOf("PopupHeadText"), Loc::L("Error"));
        EXPECT_EQ(h->TextOf("PopupText"), Loc::L("TryLater"));
        EXPECT_FALSE(h->IsShown("Loading"));
        EXPECT_TRUE(h->IsShown("MainMenu"));
        // The popup is closed by hand, or the next round's wait would end at once on the old one.
        Menus::PopupMenu->SetActive(false);
    }
    // Both faults are lifted here, since the rest of the test needs a server that answers.
    h->server()->SetRefuse(false);
    h->server()->faults().Clear();

    // Closing the loading screen during the check ends it without a word.
    h->server()->faults().SetDelay("Featured.php", 300);
    ASSERT_TRUE(h->Press("MainFeature"));
    // The delayed reply keeps the loading screen up long enough to be closed in the middle of the
    // check.
    ASSERT_TRUE(h->IsShown("Loading"));
    Menus::LoadingMenu->SetActive(false);
    // The condition is never true, so this runs to its limit and gives the late reply time to
    // arrive; a popup or screen it opened would then be seen below.
    h->StepUntil([] { return false; }, 1);
    EXPECT_FALSE(h->IsShown("Popup"));
    EXPECT_FALSE(h->IsShown("FeatureMenu"));
    EXPECT_TRUE(h->IsShown("MainMenu"));
    h->server()->faults().Clear();

    // With no fault and the loading screen left alone, the same button now leads to the feature
    // screen, which replaces the main menu and the ticker.
    ASSERT_TRUE(h->Press("MainFeature"));
    ASSERT_TRUE(h->StepUntil([this] { return h->IsShown("FeatureMenu"); }, 10));
    EXPECT_FALSE(h->IsShown("MainMenu"));
    EXPECT_FALSE(h->IsShown("TickerMenu"));
    EXPECT_FALSE(h->IsShown("Loading"));
    EXPECT_TRUE(h->IsShown("FeatureBack"));
}

}  // namespace
