// The first-run tutorial played through the real scene by presses and taps, in English and in
// German; a restart in the middle; the step guards and the editor's placement gate.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/ui/Selectable.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "server/Server.h"
#include "services/Remotes.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

// The parameter is the language, and English() decides whether hint popups are expected. A test
// calls Boot before any other helper. The ASSERT macros in these void helpers return from the
// helper only, so a test goes on after a helper has failed.
class Tutorial : public ::testing::TestWithParam<std::string> {
protected:
    void Boot(const std::string& language, const std::string& dataDir = {}) {
        // The old harness goes first because assigning a new one would build it while the old one
        // still lives. A second Boot with the same dataDir therefore acts as quitting and starting
        // again.
        h.reset();
        GameHarness::Options o;
        o.developmentBuild = true;
        o.language = language;
        o.dataDir = dataDir;
        h = std::make_unique<GameHarness>(o);
        // The cast gives null when the scene's script is not a Game, so the check comes before any
        // use of g.
        g = dynamic_cast<Game*>(Menus::GameScript.get());
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(h->StepUntil([] { return Remotes::ServerTimeSynced; }));
        // The debug panel lies over the car button; it is shown only for its own press.
        Menus::Hid("DebugMenu");
    }
    bool English() const { return GetParam() == "English"; }
    // A missing object or one without a Selectable counts as not interactable, so an EXPECT_FALSE
    // on a misspelt name passes too.
    bool Interactable(const std::string& name) const {
        GameObject* go = h->Find(name);
        auto* s = go ? go->GetComponent<Selectable>() : nullptr;
        return s && s->IsInteractable();
    }
    // The step is current, flashes that control (or none) and is saved as run.
    void ExpectStep(int step, const char* flashing) {
        EXPECT_EQ(g->TutorialState, step);
        EXPECT_TRUE(Saver::GetBoolean("Tut" + std::to_string(step))) << step;
        // A null name leaves FlashingButton unchecked. The delayed flashes use this: step 33 is
        // checked with null right after its start and with InGameNitro 4.1 seconds later.
        if (flashing) {
            ASSERT_TRUE(g->FlashingButton) << step;
            EXPECT_EQ(g->FlashingButton->name, flashing) << step;
        }
    }
    // A hint's button opens after two seconds; a press closes it and runs its callback.
    void ClosePopup(const std::string& expected = {}) {
        // In the other language no popup may be open, and the helper returns without stepping the
        // scene, so that run spends less scene time between two steps.
        if (!English()) {
            EXPECT_FALSE(h->IsShown("Popup"));
            return;
        }
        ASSERT_TRUE(h->StepUntil([this] { return h->IsShown("Popup"); }, 6));
        if (!expected.empty()) {
            EXPECT_EQ(h->TextOf("PopupText"), expected);
        }
        h->StepSeconds(2.1f);
        ASSERT_TRUE(h->Press("Popup"));
        h->Step(2);
    }
    // Goes from grid space to world space to the screen and drops the depth. The result holds only
    // for the camera's present pose, so the tests wait for camera moves to finish before they tap.
    Vector2 ScreenOf(Vector3 local) const {
        const Vector3 p = Camera::main()->WorldToScreenPoint(g->TheGrid->TransformPoint(local));
        return {p.x, p.y};
    }
    // A tap on another face first does nothing; then the tap on the flashed face moves on.
    void PlaceOnFlashedFace(int step, int next) {
        h->Step(2);
        ASSERT_TRUE(g->FlashingGrid) << step;
        // The position is copied before the wrong tap, so the second tap aims at the same face
        // whatever the first one does to the indicators.
        const Vector3 face = g->FlashingGrid->transform()->localPosition();
        const int blocks = Game::CData[0]->BlockDictionary.Count();
        // One wrong tap is enough, and the break leaves the loop before the indicator list could
        // change under it. If the flashed face is the only one, no wrong tap is made.
        for (const auto& ind : g->BuildIndicators)
            if (ind && ind->transform()->localPosition() != face) {
                h->Tap(ScreenOf(ind->transform()->localPosition()));
                h->Step(1);
                break;
            }
        EXPECT_EQ(g->TutorialState, step);
        EXPECT_EQ(Game::CData[0]->BlockDictionary.Count(), blocks) << "a wrong cell places nothing";
        h->Tap(ScreenOf(face));
        h->Step(1);
        EXPECT_EQ(g->TutorialState, next) << "after step " << step;
        EXPECT_EQ(Game::CData[0]->BlockDictionary.Count(), blocks + 1);
    }
    // The step to reach comes before the current step here, the reverse of PlaceOnFlashedFace.
    // ChooseSlot(1, 0, 4, 3) presses slot 1 and stays at step 3, then presses slot 0 and reaches
    // step 4.
    void ChooseSlot(int wrong, int right, int next, int step) {
        ASSERT_TRUE(h->Press("InventoryButton" + std::to_string(wrong)));
        EXPECT_EQ(g->TutorialState, step) << "a wrong slot does nothing";
        ASSERT_TRUE(h->Press("InventoryButton" + std::to_string(right)));
        EXPECT_EQ(g->TutorialState, next);
    }

    std::unique_ptr<GameHarness> h;
    // Points into the scene that h built, so it is stale once h is reset; Boot fetches it anew.
    Game* g = nullptr;
};

// Each action depends on the state left by the one before, so steps can't be reordered or dropped
// singly. The numbers have gaps on purpose of the flow: 0 leads to 3, 7 to 12, 24 to 31 and 34 to
// 39.
TEST_P(Tutorial, AFreshInstallPlaysThroughIntoANormalGame) {
    Boot(GetParam());
    ASSERT_TRUE(g->TutorialActive);
    EXPECT_FALSE(Interactable("MainShop"));
    EXPECT_FALSE(Interactable("MainAvatar"));
    // The name entry comes first; the tutorial starts when it closes.
    ASSERT_TRUE(h->IsShown("Login"));
    // -1 means that no step has run yet; the login menu holds step 0 back.
    EXPECT_EQ(g->TutorialState, -1);
    Menus::LoginMenu->SetActive(false);
    h->Step(2);
    ExpectStep(0, "MainCar");
    ClosePopup("Welcome to Blockbout! Time to craft yourself a car.");

    ASSERT_TRUE(h->Press("MainCar"));
    ExpectStep(3, "InventoryButton0");
    EXPECT_TRUE(g->BuildingTutorial);
    EXPECT_FALSE(h->IsShown("InventoryBack"));
    EXPECT_TRUE(h->IsShown("InventoryMinimumArrow0"));
    ClosePopup();
    h->StepSeconds(3);  // the camera settles on the grid
    ChooseSlot(1, 0, 4, 3);
    PlaceOnFlashedFace(4, 5);
    PlaceOnFlashedFace(5, 6);
    PlaceOnFlashedFace(6, 7);
    PlaceOnFlashedFace(7, 12);
    ExpectStep(12, "InventoryCycle");
    ClosePopup("Page through your inventory to select wheels.");
    // The page button is needed twice, so it still flashes at step 13, and only the second press
    // moves the flash to a slot.
    ASSERT_TRUE(h->Press("InventoryCycle"));
    ExpectStep(13, "InventoryCycle");
    ASSERT_TRUE(h->Press("InventoryCycle"));
    ExpectStep(14, "InventoryButton2");
    ChooseSlot(0, 2, 15, 14);
    h->StepSeconds(2);  // the camera turns to the left side
    PlaceOnFlashedFace(15, 16);
    PlaceOnFlashedFace(16, 17);
    h->StepSeconds(2);
    PlaceOnFlashedFace(17, 18);
    PlaceOnFlashedFace(18, 19);
    ClosePopup();
    ChooseSlot(1, 0, 20, 19);
    h->StepSeconds(2);
    PlaceOnFlashedFace(20, 21);
    ChooseSlot(0, 1, 22, 21);
    // The text is compared exactly, so the two blanks after "layout" belong to it.
    ClosePopup("Your car is entirely physics based. Its layout  affects everything from handling to turning radius "
               "to traction. Experiment, experiment, experiment!");
    PlaceOnFlashedFace(22, 23);
    ClosePopup();
    ChooseSlot(0, 3, 24, 23);
    PlaceOnFlashedFace(24, 31);
    ExpectStep(31, "InventoryTest");
    EXPECT_FALSE(h->IsShown("InventoryButtonPanel"));
    ClosePopup();

    // The test drive.
    ASSERT_TRUE(h->Press("InventoryTest"));
    EXPECT_FALSE(g->BuildingTutorial);
    // Both conditions are awaited, since the checks below need the step as well as the running
    // drive.
    ASSERT_TRUE(h->StepUntil([this] { return g->TutorialState == 32 && g->IsDestruction; }, 20));
    ExpectStep(32, nullptr);
    // The eleven blocks are the placements made above: four at steps 4 to 7, four at 15 to 18, and
    // one each at 20, 22 and 24. The count matches only if the car started empty.
    EXPECT_EQ(g->DataStringToDictionary(Saver::Get("SlotData0")).Count(), 11) << "the test button saved the car";
    EXPECT_FALSE(h->IsShown("InGameNitro"));
    EXPECT_FALSE(h->IsShown("InGameFlip"));
    ClosePopup();
    ASSERT_TRUE(h->Hold("InGameGo"));
    h->Step(2);
    h->Release();
    ExpectStep(33, nullptr);
    h->StepSeconds(4.1f);
    ExpectStep(33, "InGameNitro");
    EXPECT_TRUE(h->IsShown("InGameNitro"));
    ClosePopup();
    ASSERT_TRUE(h->Press("InGameNitro"));
    ExpectStep(34, nullptr);
    h->StepSeconds(3.2f);
    ExpectStep(34, "InGameFlip");
    // The car was turned over in the air to show the flip.
    ASSERT_TRUE(Game::CData[0] && Game::CData[0]->Seat);
    // A negative y of the seat's up vector means that the car lies upside down.
    EXPECT_LT(Game::CData[0]->Seat->up().y, 0);
    EXPECT_TRUE(h->IsShown("InGameFlip"));
    EXPECT_FALSE(h->IsShown("InGameNitro"));
    ClosePopup();
    ASSERT_TRUE(h->Press("InGameFlip"));
    ExpectStep(39, nullptr);
    // These three hints follow one another without a change of step, and ClosePopup waits for
    // each. The German run goes straight to the wait for step 45.
    if (English()) {
        h->StepSeconds(1.6f);
        ClosePopup("Blockbout is a game of survival. The last car standing wins.");
        ClosePopup("In a collision, the faster car takes less damage. Target slow, unsuspecting opponents.");
        ClosePopup("The sides of a car are weak spots. Aim for your opponent's side while protecting your own.");
    }
    // Back in the menus.
    ASSERT_TRUE(h->StepUntil([this] { return g->TutorialState == 45 && !g->IsDestruction; }, 20));
    ExpectStep(45, "MainPlay");
    // The car button is locked while Play flashes and opens again at step 46.
    EXPECT_FALSE(Interactable("MainCar"));
    ClosePopup("Time to compete in your first match.");
    ASSERT_TRUE(h->Press("MainPlay"));
    ExpectStep(46, "PlayCompete");
    EXPECT_TRUE(Interactable("MainCar"));

    // The first search and match: the found match moves the tutorial on; the player retires
    // through the pause menu and leaves the results.
    g->MatchSeed = 3;
    ASSERT_TRUE(h->Press("PlayCompete"));
    ASSERT_TRUE(h->StepUntil([this] { return Menus::GameMode == 1 && g->IsDestruction; }, 20));
    EXPECT_EQ(g->TutorialState, 47);
    EXPECT_EQ(h->server()->RequestCount("Matchmaking.php"), 1);
    h->StepSeconds(1);
    ASSERT_TRUE(h->Press("InGamePause"));
    ASSERT_TRUE(h->Press("PauseEndGame"));
    ASSERT_TRUE(h->StepUntil([this] { return g->IsGameOver; }, 10));
    h->StepSeconds(2.5f);
    // Either of two result screens can be up, and each has its own way out.
    ASSERT_TRUE(h->Press(h->IsShown("GameOverBonusMenu") ? "GameOverBonusExit" : "GameOverContinue"));
    ASSERT_TRUE(h->StepUntil([this] { return g->TutorialState == 48; }, 10));
    ExpectStep(48, "MainShop");
    EXPECT_TRUE(Interactable("MainShop"));
    EXPECT_FALSE(Interactable("MainCar"));
    EXPECT_FALSE(Interactable("MainPlay"));
    ClosePopup();
    ASSERT_TRUE(h->Press("MainShop"));
    ExpectStep(49, "ShopPrize");
    EXPECT_FALSE(h->IsShown("ShopBack"));
    // The prize button need not be ready when the shop opens, so the press waits for it.
    ASSERT_TRUE(h->StepUntil([this] { return Interactable("ShopPrize"); }, 3));
    ASSERT_TRUE(h->Press("ShopPrize"));
    ExpectStep(50, "MainCar");
    EXPECT_TRUE(h->IsShown("MainMenu"));
    // The locks have swapped since step 48: the car is open and the shop closed.
    EXPECT_TRUE(Interactable("MainCar"));
    EXPECT_FALSE(Interactable("MainShop"));
    ClosePopup("You can afford to upgrade your car!");

    ASSERT_TRUE(h->Press("MainCar"));
    ExpectStep(51, "CarUpgrade");
    EXPECT_FALSE(h->IsShown("CarBack"));
    EXPECT_FALSE(Interactable("CarBuild"));
    EXPECT_FALSE(Interactable("CarShare"));
    EXPECT_TRUE(Interactable("MainShop"));
    Menus::Sho("DebugMenu");
    // This press must come before CarUpgrade: with a Currency of 0 step 52 keeps UnlockBack on
    // screen, and the check below would fail.
    ASSERT_TRUE(h->Press("DebugCurrency"));
    Menus::Hid("DebugMenu");
    ASSERT_TRUE(h->Press("CarUpgrade"));
    ExpectStep(52, "UnlockButton1");
    EXPECT_FALSE(h->IsShown("UnlockBack"));
    EXPECT_TRUE(Interactable("CarBuild"));
    ClosePopup();
    ASSERT_TRUE(h->Press("UnlockButton1"));
    ExpectStep(53, nullptr);
    if (English()) {
        ASSERT_TRUE(h->StepUntil([this] { return h->IsShown("Popup"); }, 2));
        const std::string text = h->TextOf("PopupText");
        // The name is not fixed in the test, so only the end of the text is compared. With a name
        // of 7 letters these are the last 8 characters, the name and the exclamation mark.
        EXPECT_EQ(text.substr(text.size() - Menus::PlayerName.size() - 1), Menus::PlayerName + "!");
    }
    ClosePopup();

    // A normal game.
    EXPECT_FALSE(g->TutorialActive);
    EXPECT_EQ(g->TutorialState, 53);
    EXPECT_TRUE(h->IsShown("MainMenu"));
    for (const char* name : {"MainCar", "MainPlay", "MainShop"}) EXPECT_TRUE(Interactable(name)) << name;
    Game::BlockMap car = g->DataStringToDictionary(Saver::Get("SlotData0"));
    Game::BlockMap def = g->DataStringToDictionary(g->DefaultCarString);
    // Only the cells are compared, not the blocks in them. Sets make the order of the two maps
    // irrelevant.
    std::set<std::tuple<int, int, int>> a, b;
    for (const auto& [cell, block] : car) a.insert({cell.x, cell.y, cell.z});
    for (const auto& [cell, block] : def) b.insert({cell.x, cell.y, cell.z});
    EXPECT_EQ(a, b);
}

// Runs every TEST_P of this fixture once per language, including the one defined further down.
INSTANTIATE_TEST_SUITE_P(Languages, Tutorial, ::testing::Values("English", "German"));

TEST_P(Tutorial, ARestartInTheMiddleEndsItForGood) {
    // mkdtemp overwrites the six X in place, so the string must be writable and afterwards holds
    // the real folder name that both boots share.
    std::string folder = (std::filesystem::temp_directory_path() / "blockbout-tutorial-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    Boot(GetParam(), folder);
    Menus::LoginMenu->SetActive(false);
    h->Step(2);
    // The steps are started directly, without taps or popups. No frame runs before the check
    // below, so the state has to be set within StartCoroutine itself.
    for (int step : {3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17, 18, 19, 20}) g->StartCoroutine(g->Tutorial(step));
    ASSERT_EQ(g->TutorialState, 20);
    // Quit: the save store holds what the steps saved.
    Saver::Save();
    Boot(GetParam(), folder);
    h->StepSeconds(1);
    EXPECT_FALSE(g->TutorialActive);
    EXPECT_EQ(g->TutorialState, -1);
    // The restart leaves the default car in slot 0, not a half-built one.
    EXPECT_EQ(Saver::Get("SlotData0"), g->DefaultCarString);
    // Step 21 was not run before the restart, so its refusal can't come from a saved flag of its
    // own.
    g->StartCoroutine(g->Tutorial(21));
    EXPECT_EQ(g->TutorialState, -1) << "no step runs after a restart";
    // The harness is shut down before its data folder is deleted. The error_code form keeps a
    // failed removal from throwing.
    h.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// Calls steps and the gate directly instead of playing up to them. SetUp closes the login menu,
// which leaves the tutorial at step 0.
class TutorialGuards : public ::testing::Test {
protected:
    void SetUp() override {
        h = std::make_unique<GameHarness>();
        g = dynamic_cast<Game*>(Menus::GameScript.get());
        ASSERT_NE(g, nullptr);
        Menus::LoginMenu->SetActive(false);
        h->Step(2);
    }
    std::unique_ptr<GameHarness> h;
    Game* g = nullptr;
};

TEST_F(TutorialGuards, AStepRunsOnceAndOnlyWhileTheTutorialIsOn) {
    ASSERT_EQ(g->TutorialState, 0);
    struct Case {
        bool active, skip, saved;
        bool runs;
    } cases[] = {{true, false, false, true}, {true, false, true, false}, {false, false, false, false},
                 {true, true, false, false}};
    // Step 45 runs only when the tutorial is active, not skipped and the step not yet saved. The
    // first case meets all three conditions and each other case breaks exactly one.
    for (const Case& c : cases) {
        g->TutorialState = 0;
        g->TutorialActive = c.active;
        g->SkipTutorial = c.skip;
        // Rewritten for each case, because a step that runs saves its own flag.
        Saver::Set("Tut45", c.saved);
        g->StartCoroutine(g->Tutorial(45));
        EXPECT_EQ(g->TutorialState, c.runs ? 45 : 0) << c.active << c.skip << c.saved;
    }
    // The last case leaves the skip switch on.
    g->SkipTutorial = false;
}

// The gate returns the following step, or -1 for a refusal. At step 15 the cell (-1, 0, -1) leads
// to 16 while its mirror image (1, 0, -1) is refused. Steps 3 and 31 place nothing, so they refuse
// even a cell that another step takes.
TEST_F(TutorialGuards, PlacementGateTakesOnlyTheStepsCell) {
    struct Case {
        int state;
        Vec3 cell;
        int next;
    } cases[] = {{4, Vec3(0, 0, -1), 5},  {4, Vec3(0, 0, 0), -1},   {7, Vec3(0, 0, 2), 12}, {24, Vec3(0, 1, 1), 31},
                 {15, Vec3(-1, 0, -1), 16}, {15, Vec3(1, 0, -1), -1}, {3, Vec3(0, 0, -1), -1}, {31, Vec3(0, 1, 1), -1}};
    for (const Case& c : cases) EXPECT_EQ(Game::TutorialPlacementNext(c.state, c.cell), c.next) << c.state;
}

TEST_F(TutorialGuards, AnUnaffordableUpgradeKeepsTheWayBack) {
    // Created first so that it is listening when step 52 logs its warning.
    LogCapture log;
    Saver::Set("Currency", 0);
    g->TutorialState = 51;
    g->TutorialActive = true;
    // The unlock screen is opened before step 52 runs, because that step decides whether its back
    // button stays.
    g->ShowUnlock(0);
    g->StartCoroutine(g->Tutorial(52));
    EXPECT_EQ(g->TutorialState, 52);
    EXPECT_TRUE(h->IsShown("UnlockBack"));
    EXPECT_TRUE(log.Contains(LogType::Warning, "keeps its back button"));
}

}  // namespace
