// Progression, unlocks and the shop in the running game: the Play screen at a stage, at the
// all-star cap and at the top level; the unlock screen's tiers, refusals and purchases; the
// daily prize's countdown, claims and streak; the results' video bonus; opponents fitted to
// the player's level at a match set-up.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "engine/core/DateTime.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "services/Remotes.h"
#include "tests/harness/GameHarness.h"

using namespace engine;
using Curr = Game::Curr;

namespace {

// Each case runs against a whole game booted by GameHarness. A case writes the save through Saver,
// opens a screen with one of the Show calls or presses a button by name, then reads labels, panels
// and saved values back. SetUp has to finish first, because the helpers and the cases use the g
// and remote pointers it fetches from the booted game.
class ProgressionFlow : public ::testing::Test {
protected:
    void SetUp() override {
        h = std::make_unique<GameHarness>();
        g = dynamic_cast<Game*>(Menus::GameScript.get());
        ASSERT_NE(g, nullptr);
        remote = dynamic_cast<Remotes*>(Menus::Remote.get());
        ASSERT_NE(remote, nullptr);
        // The prize cases date their claims from ServerTime, and a claim without a synced server
        // clock is refused, so no case starts before the first answer has come in.
        ASSERT_TRUE(h->StepUntil([] { return Remotes::ServerTimeSynced; }));
        // Past the first run's name entry and tutorial.
        if (Menus::LoginMenu) Menus::LoginMenu->SetActive(false);
        g->TutorialActive = false;
        // Two seconds of frames let what the boot still has running go by before a case starts to
        // measure.
        h->StepSeconds(2);
    }

    // Puts the player exactly at the start of a level, with no progress inside it. BeatAllStar is
    // raised as well so that the all-star cap does not hold the level down; a case about the cap
    // must therefore write Experience itself.
    void SetLevel(int level) {
        Saver::Set("BeatAllStar", 9);
        Saver::Set("Experience", g->TotalExperienceAtLevel(level));
    }
    // A missing object and an object without a Button both give false, the same as a disabled
    // button. A case that expects false should also check something else on that screen.
    bool Interactable(const std::string& name) const {
        GameObject* go = h->Find(name);
        auto* b = go ? go->GetComponent<Button>() : nullptr;
        return b && b->interactable();
    }
    // Hands the name straight to the game's button handling, whether or not such a button exists,
    // is shown or is enabled. This lets a case try presses that the interface would hold back.
    // Nothing is returned, so the caller has to check the effect.
    void Press(const std::string& name) { Menus::Menu->ButtonWasPressedBroadcast(name); }
    // Gives an empty string while no popup is shown, so comparing with one checks that no question
    // or refusal came up. A popup left open from an earlier step would still be read here, hence
    // the ClosePopup calls between checks.
    std::string Popup() const { return h->IsShown("Popup") ? h->TextOf("PopupText") : std::string(); }
    // Takes the popup away without pressing any of its buttons, so a pending question is neither
    // confirmed nor declined.
    void ClosePopup() {
        if (Menus::PopupMenu) Menus::PopupMenu->SetActive(false);
    }
    // Counts back from the server's clock, which the prize goes by, and not from the local one.
    // For example, 86395 leaves five seconds of the day to wait.
    void LastPrizeSecondsAgo(double seconds) {
        Saver::Set("LastPrize", remote->ServerTime() - TimeSpan::FromSeconds(seconds));
    }

    // The harness owns the running game. The two pointers below are borrowed from it and must not
    // be used once it is gone.
    std::unique_ptr<GameHarness> h;
    Game* g = nullptr;
    Remotes* remote = nullptr;
};

// ---- The Play screen

TEST_F(ProgressionFlow, PlayScreenInTheMiddleOfAStage) {
    // Opened before the save is changed and the screen is built, so an error logged by either one
    // is caught by the check at the end.
    LogCapture log;
    SetLevel(12);
    // SetLevel stops at the first point of level 12, so these 100 points are the whole progress
    // inside the level: the label reads 100 out of the level's cost and the bar is scaled to 100 /
    // cost.
    Saver::Set("Experience", Saver::GetInt("Experience") + 100);
    Saver::Set("StatTop3", 5);
    Saver::Set("FirstPlaces", 2);
    g->ShowPlay();
    EXPECT_TRUE(h->IsShown("PlayMenu"));
    EXPECT_EQ(h->TextOf("PlayStageCurrentTitle"), Loc::L("World1"));
    EXPECT_TRUE(h->IsShown("PlayStagePreviousImage"));
    EXPECT_TRUE(h->IsShown("PlayStageNextImage"));
    EXPECT_EQ(h->Find("PlayStageCurrentImage")->GetComponent<Image>()->sprite, g->PlayWorldSprites[1]);
    // The stage holds levels 11 to 20, one box for each. Box 1 carries 11 + 1 = 12, the player's
    // level, and is the one drawn opaque; the other nine are dimmed to 0.3.
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(h->TextOf("PlayStageLevelNumber" + n), std::to_string(11 + i));
        EXPECT_EQ(h->Find("PlayStageLevelBox" + n)->GetComponent<CanvasGroup>()->alpha, i == 1 ? 1.0f : 0.3f);
    }
    EXPECT_EQ(h->TextOf("PlayStageProgressNextLevel"), "13");
    // The cost is asked of the game and not written out, so a change to the experience table does
    // not break the label and bar checks.
    const int cost = g->ExperienceToCompleteLevel(12);
    EXPECT_EQ(h->TextOf("PlayStageProgressValue"), "100/" + std::to_string(cost) + " XP");
    EXPECT_FLOAT_EQ(h->Find("PlayStageProgressBar")->transform()->localScale().x, 100.0f / cost);
    EXPECT_TRUE(h->IsShown("PlayRegular"));
    EXPECT_FALSE(h->IsShown("PlayAllStar"));
    EXPECT_FALSE(h->IsShown("PlayPrestige"));
    EXPECT_EQ(h->TextOf("PlayStatWins"), "2");
    EXPECT_EQ(h->TextOf("PlayStatRank"), "113474");
    EXPECT_FALSE(log.Contains(LogType::Error, ""));
}

TEST_F(ProgressionFlow, PlayScreenAtTheAllStarCapAsksOnceForTheAllStarMatch) {
    // Experience is written directly because SetLevel would also raise BeatAllStar and so lift the
    // cap this case needs.
    Saver::Set("Experience", 11374);
    g->ShowPlay();
    EXPECT_TRUE(g->AtAllStarCap());
    EXPECT_TRUE(h->IsShown("PlayAllStar"));
    EXPECT_FALSE(h->IsShown("PlayRegular"));
    EXPECT_EQ(h->TextOf("PlayAllStarRequirement"), "\xE2\x80\xA2 Place Top 3");
    EXPECT_EQ(Popup(), "Compete in an all star match with a maxed out car!");
    // The saved flag is what keeps the question from coming back. The popup is closed before the
    // screen is opened again, otherwise its old text would pass for a second question.
    EXPECT_TRUE(Saver::GetBoolean("AllStarTut"));
    ClosePopup();
    g->ShowPlay();
    EXPECT_EQ(Popup(), "");
}

// Prestige is checked from both sides: two car slots, an unlocked piece and full experience are
// there to be wiped, and 5000 diamonds are there to be kept.
TEST_F(ProgressionFlow, PlayScreenAtTheTopLevelOffersPrestige) {
    Saver::Set("SlotData0", g->DefaultCarString);
    Saver::Set("SlotData1", g->DefaultCarString);
    // The sum over all levels puts the player at the top, where the progress bar is full and the
    // next level shown is 1, the one prestige leads back to.
    Saver::Set("Experience", g->TotalExperience());
    Saver::Set("Currency", 5000);
    g->UnlockPiece(0, 2);
    g->ShowPlay();
    EXPECT_TRUE(h->IsShown("PlayPrestige"));
    EXPECT_FALSE(h->IsShown("PlayUpgrade"));  // prestige takes its place
    EXPECT_EQ(h->TextOf("PlayStageProgressNextLevel"), "1");
    EXPECT_EQ(h->Find("PlayProgressNextBox")->GetComponent<Image>()->sprite, g->PrestigeBoxSprite);
    EXPECT_EQ(h->Find("PlayStageProgressBar")->transform()->localScale().x, 1.0f);

    ASSERT_TRUE(h->Press("PlayPrestige"));
    EXPECT_FALSE(h->IsShown("PlayMenu"));
    EXPECT_TRUE(h->IsShown("MainMenu"));
    EXPECT_EQ(Saver::GetInt("Prestige"), 1);
    EXPECT_EQ(Saver::GetInt("Experience"), 0);
    EXPECT_EQ(Saver::Get("SlotData0"), "");
    EXPECT_EQ(Saver::Get("SlotData1"), "");
    EXPECT_FALSE(g->PieceUnlocked(0, 2));
    // The purse stays; the prestige achievement pays its 500 diamonds, once.
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 5500);
    EXPECT_TRUE(Saver::GetBoolean("doaprestigeLocalReported"));
    EXPECT_EQ(h->TextOf("MainPrestigeValue"), "1");
    EXPECT_EQ(h->TextOf("MainLevelValue"), "1");
}

// Tests the price from both sides: a purse equal to it brings the offer up, and one diamond less
// hides it.
TEST_F(ProgressionFlow, UpgradeOfferFollowsTheCheapestLockedBodyPiece) {
    // The cheapest locked body piece costs 20 diamonds; its level is not consulted.
    for (const auto& [diamonds, shown] : {std::pair{20, true}, std::pair{19, false}}) {
        SCOPED_TRACE(diamonds);
        Saver::Set("Currency", diamonds);
        g->ShowPlay();
        EXPECT_EQ(h->IsShown("PlayUpgrade"), shown);
    }
    // The loop ended with 19 diamonds and the offer hidden, so the purse is filled again before
    // the button can be pressed.
    Saver::Set("Currency", 20);
    g->ShowPlay();
    ASSERT_TRUE(h->Press("PlayUpgrade"));
    EXPECT_FALSE(h->IsShown("PlayMenu"));
    EXPECT_TRUE(h->IsShown("CarMenu"));
}

// ---- The unlock screen

TEST_F(ProgressionFlow, StaggeredPageShowsTheLowestLockedTierAndRefusesTiersAhead) {
    // Level 50 and 1000 diamonds rule out level and money as grounds for a refusal, which leaves
    // the order of the tiers as the rule under test.
    SetLevel(50);
    Saver::Set("Currency", 1000);
    // Tiers 0 and 1 of the ten body pieces become owned, so the lowest tier with something locked
    // is 2, and that is where the page has to open with 0 of 10.
    for (int t = 0; t < 10; ++t)
        for (int p = 0; p < 2; ++p) g->UnlockPiece(t, p);
    g->ShowCar();
    ASSERT_TRUE(h->Press("CarUpgrade"));
    ASSERT_TRUE(h->IsShown("UnlockMenu"));
    EXPECT_EQ(g->UnlockVisibleTier, 2);
    EXPECT_EQ(h->TextOf("UnlockSet"), Loc::L("Set2") + " - 0/10");
    EXPECT_EQ(h->TextOf("UnlockSetPrevious"), Loc::L("Set1"));
    EXPECT_EQ(h->TextOf("UnlockSetNext"), Loc::L("Set3"));
    ASSERT_EQ(g->UnlockBlocksToShow.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(g->UnlockBlocksToShow[i], Game::BlockToUse(i, 2));
    // Each button carries its spinning model in the interface layer.
    GameObject* model = g->UnlockObjectsToDestroy[0].get();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->transform()->parent()->gameObject()->name, "UnlockButton0");
    EXPECT_EQ(model->layer, 5);
    EXPECT_EQ(model->transform()->localPosition(), Vector3(0, 27, -50));
    // The rotation is copied before ten frames run; a model that stands still would compare equal.
    const Quaternion before = model->transform()->localRotation();
    h->Step(10);
    EXPECT_NE(model->transform()->localRotation(), before);

    ASSERT_TRUE(h->Press("UnlockArrowNext"));
    EXPECT_EQ(g->UnlockVisibleTier, 3);
    EXPECT_EQ(h->TextOf("UnlockSet"), Loc::L("Set3") + " - 0/10");
    // Paging puts a new model in place of the old one. The old pointer may be dangling by now, so
    // it is compared as an address and must not be dereferenced.
    EXPECT_NE(g->UnlockObjectsToDestroy[0].get(), model);
    // Tier 3 is refused with a popup while tier 2 is unfinished, although the purse would allow a
    // purchase. The two checks after it make sure that the refusal neither charges nor unlocks.
    ASSERT_TRUE(h->Press("UnlockButton0"));
    EXPECT_EQ(Popup(), "You must unlock all of the " + Loc::L("Set2") + " parts before you can unlock " +
                           Loc::L("Set3") + " parts");
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 1000);
    EXPECT_FALSE(g->PieceUnlocked(0, 3));
}

TEST_F(ProgressionFlow, GlassPageNamesItsTiersRegularAndTinted) {
    // The subpage is set before the page is shown so that the case starts at the first of the two
    // tiers. The back arrow is missing there, and the forward arrow is missing at the second.
    g->UnlockSubpage = 0;
    g->ShowUnlock(4);
    EXPECT_EQ(h->TextOf("UnlockSet"), Loc::L("Regular") + " - 1/10");
    EXPECT_FALSE(h->IsShown("UnlockArrowPrevious"));
    ASSERT_TRUE(h->Press("UnlockArrowNext"));
    EXPECT_EQ(h->TextOf("UnlockSet"), Loc::L("Tinted") + " - 0/10");
    EXPECT_EQ(h->TextOf("UnlockSetPrevious"), Loc::L("Regular"));
    EXPECT_FALSE(h->IsShown("UnlockArrowNext"));
    // Gold pieces show the gold icon and no stat.
    EXPECT_EQ(h->Find("UnlockButtonCurrencyIcon0")->GetComponent<Image>()->sprite, g->IconCurrency2);
    EXPECT_EQ(h->TextOf("UnlockButtonValueTitle0"), Loc::L("Cosmetic"));
}

TEST_F(ProgressionFlow, LevelLockedAndUnaffordablePiecesAreRefused) {
    // Tiers 0 and 1 owned at level 1: tier 2 asks for levels 13 to 28.
    for (int t = 0; t < 10; ++t)
        for (int p = 0; p < 2; ++p) g->UnlockPiece(t, p);
    Saver::Set("Currency", 1000);
    // Piece 0 asks for level 13 and the player is at level 1. The purse holds 1000 diamonds, so
    // the lock comes from the level alone.
    g->ShowUnlock(0);
    EXPECT_TRUE(h->IsShown("UnlockLockBox0"));
    EXPECT_EQ(h->TextOf("UnlockLevelValue0"), "13");
    EXPECT_FALSE(Interactable("UnlockButton0"));
    Press("UnlockButton0");  // a press that reaches the game anyway buys nothing
    // The page lists ten pieces, so index 42 lies past the end. Such a press has to be dropped
    // before the list is indexed, leaving the popup closed and the purse whole.
    Press("UnlockButton42");
    EXPECT_EQ(Popup(), "");
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 1000);

    // Nothing bought: tier 0, where the slant costs 20 diamonds.
    for (int t = 0; t < 10; ++t)
        for (int p = 0; p < 2; ++p) Saver::Set(Game::PieceUnlockKey(t, p), false);
    // Tier 0 is open at level 1, so an empty purse is the one remaining obstacle for the slant.
    // Unlike a level lock, it shows up as a popup after the press.
    Saver::Set("Currency", 0);
    g->ShowUnlock(0);
    EXPECT_TRUE(h->IsShown("UnlockUnlockedBox0"));  // the free block
    EXPECT_FALSE(h->IsShown("UnlockLockBox0"));
    EXPECT_EQ(h->TextOf("UnlockButtonCost1"), "-20");
    EXPECT_EQ(h->TextOf("UnlockButtonValue1"), "+1");
    EXPECT_EQ(h->TextOf("UnlockButtonValueTitle1"), Loc::L("StatAbbreviated0"));
    ASSERT_TRUE(h->Press("UnlockButton1"));
    EXPECT_EQ(Popup(), "Not enough diamonds.");
    EXPECT_FALSE(g->PieceUnlocked(1, 0));
}

// Follows one purchase through question, answer and charge, then repeats the answer and changes
// the purse between question and answer. Both are moments where a charge could be made twice or
// made without cover.
TEST_F(ProgressionFlow, PurchaseAtExactFundsChargesOnceWhateverTheAnswersDo) {
    Saver::Set("Currency", 20);
    g->ShowUnlock(0);
    ASSERT_TRUE(h->Press("UnlockButton1"));
    EXPECT_EQ(Popup(), Loc::L("UnlockSure"));
    // This button is the yes. The 20 diamonds match the price exactly, so the purse ends at 0, and
    // the page and the ticker have to show the new state without being reopened.
    ASSERT_TRUE(h->Press("PopupTwo1"));
    EXPECT_TRUE(g->PieceUnlocked(1, 0));
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 0);
    EXPECT_EQ(h->TextOf("TickerCurrency"), "0");
    EXPECT_TRUE(h->IsShown("UnlockUnlockedBox1"));
    EXPECT_FALSE(Interactable("UnlockButton1"));
    EXPECT_EQ(h->TextOf("UnlockValue0"), "2");
    // A second yes for the same piece charges nothing.
    Saver::Set("Currency", 40);
    // The answer is given again without a question. The 40 diamonds would cover another purchase
    // at 20, so an unchanged purse shows that owning the piece is what stops the charge.
    g->ConfirmUnlock(true);
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 40);

    // The purse shrinking while the question is open refuses the purchase.
    g->ShowUnlock(0);
    ASSERT_TRUE(h->Press("UnlockButton2"));  // edge pyramid, 60 diamonds
    EXPECT_EQ(Popup(), "Not enough diamonds.");
    ClosePopup();
    Saver::Set("Currency", 60);
    ASSERT_TRUE(h->Press("UnlockButton2"));
    // The question was asked with 60 diamonds in the purse, enough for the price. With 59 left at
    // the answer the purchase must fail, so the funds have to be compared again on confirmation
    // and not just before asking.
    Saver::Set("Currency", 59);
    ASSERT_TRUE(h->Press("PopupTwo1"));
    EXPECT_FALSE(g->PieceUnlocked(2, 0));
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 59);
}

TEST_F(ProgressionFlow, LockedPieceInTheEditorOpensItsUnlockPage) {
    // The editor needs a car to place blocks on, so slot 0 gets an empty one, which is then built
    // from the default string before a block is tried.
    Game::CData[0] = std::make_shared<Game::ACreation>();
    g->BuildFromSave(g->DefaultCarString, 0, true);
    // Placing a locked block gives a null pointer and opens the unlock page on the way, so a
    // caller has to be ready for both. The flag checked below remembers that the page was reached
    // from the editor, and going back clears it.
    EXPECT_EQ(g->CreateBlock(25, 3, 0, Vec3(0, 2, 0), Vector3(0, 0, 0), false, 0, 99, 4), nullptr);
    EXPECT_TRUE(h->IsShown("UnlockMenu"));
    EXPECT_EQ(g->UnlockPage, 5);  // the lights
    EXPECT_TRUE(g->UnlockCameFromInventory);
    EXPECT_EQ(Popup(), "You have not unlocked this item");
    ClosePopup();
    ASSERT_TRUE(h->Press("UnlockBack"));
    EXPECT_FALSE(h->IsShown("UnlockMenu"));
    EXPECT_FALSE(g->UnlockCameFromInventory);
}

// ---- The daily prize

TEST_F(ProgressionFlow, CountdownThenClaimWhenTheDayIsOver) {
    ASSERT_TRUE(h->Press("TickerImage"));
    ASSERT_TRUE(h->IsShown("ShopMenu"));
    // Leaves 3725 seconds of the day, which is 1 hour, 2 minutes and 5 seconds. After a little
    // over a second of frames the label should stand just under 1:02:05; the pattern leaves room
    // for a few seconds of drift.
    LastPrizeSecondsAgo(86400 - 3725);
    h->StepSeconds(1.1f);
    EXPECT_TRUE(std::regex_match(h->TextOf("ShopPrizeText"), std::regex("1:02:0[0-5]"))) << h->TextOf("ShopPrizeText");
    EXPECT_FALSE(Interactable("ShopPrize"));

    // Exactly one day after the claim the button is still off; a second later it claims.
    LastPrizeSecondsAgo(86395);
    // Starting five seconds short of the day, the label reaches zero well within the ten seconds
    // allowed. Zero and the claim text are separate states, and the button must still be off in
    // the first one.
    ASSERT_TRUE(h->StepUntil([&] { return h->TextOf("ShopPrizeText") == "0:00:00"; }, 10));
    EXPECT_FALSE(Interactable("ShopPrize"));
    ASSERT_TRUE(h->StepUntil([&] { return h->TextOf("ShopPrizeText") == Loc::L("CLAIM"); }, 3));
    EXPECT_TRUE(Interactable("ShopPrize"));

    // A first claim pays the lowest rung, 5 diamonds, and starts the streak at 1. The payout list
    // reveals the rung just reached and keeps the four above it hidden.
    ASSERT_TRUE(h->Press("ShopPrize"));
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 5);
    EXPECT_EQ(h->TextOf("ShopPrizePayouts"), "+5\n+??\n+??\n+??\n+??");
    EXPECT_TRUE(h->IsShown("ShopPrizeIcon0"));
    EXPECT_FALSE(h->IsShown("ShopPrizeIcon1"));
    EXPECT_EQ(Saver::GetInt("ConsecutiveLogins"), 1);
    EXPECT_FALSE(Interactable("ShopPrize"));
    // The claim stamped the prize with the current time, so a new day is being counted down and
    // has already dropped below 24 hours.
    h->StepSeconds(1.1f);
    EXPECT_EQ(h->TextOf("ShopPrizeText").substr(0, 3), "23:");
}

TEST_F(ProgressionFlow, ClaimsAreRefusedWithoutTheServerClockAndPayOncePerDay) {
    g->ShowShop();
    // The flag is static, so it outlives this step and is set back below before the next refusal
    // is tried.
    Remotes::ServerTimeSynced = false;
    g->ClaimPrize();
    EXPECT_EQ(Popup(), Loc::L("Server Error"));
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 0);
    Remotes::ServerTimeSynced = true;
    ClosePopup();

    // Back from a long pause: the resync has not answered yet.
    remote->OnApplicationPause(true);
    // Two minutes pass on the harness clock while the game is paused, and coming back then leaves
    // a resync pending. The claim is refused for as long as that answer is open, even though the
    // clock had been synced before.
    h->clock().Advance(120);
    remote->OnApplicationPause(false);
    ASSERT_TRUE(remote->ResyncPending());
    g->ClaimPrize();
    EXPECT_EQ(Popup(), Loc::L("Server Error"));
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 0);
    ClosePopup();
    ASSERT_TRUE(h->StepUntil([&] { return !remote->ResyncPending(); }));

    // Two presses in one frame pay once.
    Press("ShopPrize");
    Press("ShopPrize");
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 5);
    EXPECT_EQ(Saver::GetInt("ConsecutiveLogins"), 1);
}

TEST_F(ProgressionFlow, StreakKeptWithinTwoDaysLostAfter) {
    // The save says that a prize was claimed before, so each row below is a returning player and
    // not a first claim.
    Saver::Set("ClaimedPrizePreviously", true);
    // One row is one claim: the streak and the age of the last prize before it, then the diamonds
    // paid and the streak after it.
    struct Case {
        int streak;
        double secondsAgo;
        int paid, streakAfter;
    };
    // The stored streak picks the rung, and the claim then adds one. In the first row a streak of
    // 2, with the last prize a day and a half old, pays 10 and becomes 3. After three days the 4
    // is dropped, so the claim pays the lowest rung, 5, and leaves 1.
    const Case cases[] = {
        {2, 1.5 * 86400, 10, 3},
        {7, 1.9 * 86400, 15, 8},   // the top rung from the fifth claim on
        {-7, 1.2 * 86400, 5, 1},   // a damaged streak starts from rung 0
        {4, 3 * 86400, 5, 1},      // too late: starts over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.streak);
        Saver::Set("ConsecutiveLogins", c.streak);
        // The purse is emptied for each row, so the amount paid can be compared directly and not
        // as a difference.
        Saver::Set("Currency", 0);
        LastPrizeSecondsAgo(c.secondsAgo);
        g->ClaimPrize();
        EXPECT_EQ(g->GetCurrency(Curr::Diamonds), c.paid);
        EXPECT_EQ(Saver::GetInt("ConsecutiveLogins"), c.streakAfter);
        EXPECT_EQ(Popup(), Loc::L("PR_Claimed") + Loc::L("PR_ComeBack"));
        ClosePopup();
    }
    // A claim dated ahead of the clock waits one day from now, not longer.
    Saver::Set("LastPrize", remote->ServerTime() + TimeSpan::FromDays(30));
    // This call also repairs the save: a date in the future is pulled back to the present and
    // counts as zero seconds ago. The check of the stored date has to come after it.
    EXPECT_EQ(g->SecondsSinceLastPrize(), 0);
    EXPECT_LE((Saver::GetDate("LastPrize") - remote->ServerTime()).TotalSeconds(), 1.0);
}

// ---- The results' video bonus

TEST_F(ProgressionFlow, VideoBonusPaysOnceForACompletedVideoOnly) {
    // Sets up the results as they stand when the bonus is on offer. It leaves GameOverBonusPaid
    // alone, which is how a later offer in this case can show that a bonus already paid is not
    // paid again.
    auto offer = [&] {
        Menus::Sho("GameOverMenu");
        Menus::Sho("GameOverBonusMenu");
        g->GameOverCurrency1Earned = 12;
        g->GameOverWeeklyEarned = 5;
        g->GameOverCareerEarned = 3;
    };
    // The outcome of a video arrives as a message to the menu's object, with a flag for whether it
    // was watched to the end. The case sends that message itself.
    GameObject* fo = Menus::Menu->gameObject();
    offer();
    fo->SendMessage("FinishedRewardedVideo", false);
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 0);
    EXPECT_FALSE(h->IsShown("GameOverBonusMenu"));
    EXPECT_TRUE(h->IsShown("GameOverContinue"));

    offer();
    // A completed video pays the 12 diamonds and doubles the medals and points on show, 5 to 10
    // and 3 to 6. The saved totals checked below grow by the bonus share alone, 5 and 3, because
    // offer() sets the earned amounts without saving them.
    fo->SendMessage("FinishedRewardedVideo", true);
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 12);
    EXPECT_EQ(g->GameOverWeeklyEarned, 10);
    EXPECT_EQ(g->GameOverCareerEarned, 6);
    EXPECT_FALSE(h->IsShown("GameOverBonusMenu"));
    Saver::Open();  // medals and points were saved with the diamonds
    EXPECT_EQ(Saver::GetInt("WeeklyRewards"), 5);
    EXPECT_EQ(Saver::GetInt("CareerRewards"), 3);

    offer();
    fo->SendMessage("FinishedRewardedVideo", true);
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 12);
    // Without the bonus panel on screen nothing is paid.
    g->GameOverBonusPaid = false;
    fo->SendMessage("FinishedRewardedVideo", true);
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 12);
}

// ---- Opponents fitted at a match set-up

TEST_F(ProgressionFlow, MatchSetUpFitsOpponentsToThePlayersLevelAndStats) {
    // The two unlocks that follow raise the player's first two stats to 1 each, and the saved slot
    // gives the set-up a car to build for the player.
    SetLevel(10);
    g->UnlockPiece(0, 1);
    g->UnlockPiece(21, 1);
    Saver::Set("SlotData0", g->DefaultCarString);
    // One number for each opponent slot, read as ids[i - 1], so the list needs CarSlots - 1
    // entries. A negative and a large number are among them to show that the fitting copes with
    // both.
    const int ids[] = {7, 0, 10, 5, 11, -4, 299};
    // Slot 0 stays null here; SetupGame puts the player's car in it.
    Game::CData.assign(Game::CarSlots, nullptr);
    for (int i = 1; i < Game::CarSlots; ++i) {
        auto car = std::make_shared<Game::ACreation>();
        car->Name = "Opponent" + std::to_string(i);
        car->DatabaseID = ids[i - 1];
        car->CarData = g->DefaultCarString;
        Game::CData[static_cast<size_t>(i)] = car;
    }
    g->StartCoroutine(g->SetupGame(1));
    h->Step(1);
    const Game::ACreation& you = *Game::CData[0];
    EXPECT_EQ(you.StatValues[0], 1);
    EXPECT_EQ(you.StatValues[1], 1);
    EXPECT_EQ(you.Level, 10);
    EXPECT_FALSE(g->AllStarMatch);
    // Level 10, number 7: offset 2, attack truncate(10 / 1.6666666 + 2) = 8, level 12 held to
    // world 0's band.
    const Game::ACreation& seven = *Game::CData[1];
    EXPECT_EQ(seven.StatValues[0], 8);
    EXPECT_EQ(seven.Level, 10);
    EXPECT_EQ(seven.StatValues[1], 0);
    EXPECT_FLOAT_EQ(seven.Aggression, 0.07f);
    // Number 0 adds nothing to 10 / 1.6666666, which truncates to 6. Number 10 comes out at 9,
    // three higher.
    EXPECT_EQ(Game::CData[2]->StatValues[0], 6);
    EXPECT_EQ(Game::CData[3]->StatValues[0], 9);
    // Whatever number an opponent has, its attack may not fall below what the blocks on its car
    // require, and the car must not end up without blocks.
    for (int i = 1; i < Game::CarSlots; ++i) {
        const Game::ACreation& car = *Game::CData[static_cast<size_t>(i)];
        EXPECT_LE(g->MinimumCarStat(car.BlockDictionary, 0), car.StatValues[0]) << i;
        EXPECT_GT(car.BlockDictionary.Count(), 0) << i;
    }
}

}  // namespace

namespace {

TEST_F(ProgressionFlow, SocialRowsPayOnceAndSaveSlotsAreBoughtWithDiamonds) {
    g->ShowShop();
    ASSERT_TRUE(h->Press("ShopFacebook"));
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 20);
    EXPECT_FALSE(h->IsShown("ShopFacebook"));
    EXPECT_TRUE(Saver::GetBoolean("SharedFacebook"));
    // Once per run, and for good once the flag is saved.
    Press("ShopFacebook");
    // Clearing the per-run flag stands for a restart of the game. The saved SharedFacebook flag
    // alone now has to keep the row from paying again, so the purse stays at 20.
    g->FacebookButtonOnce = false;
    Press("ShopFacebook");
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 20);
    ASSERT_TRUE(h->Press("ShopTwitter"));
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 40);

    // Slot 1 costs 20 diamonds: bought at exact funds, refused one short.
    g->ShowSlots(Game::SlotsStates::Build);
    // One diamond short of the price: the press must leave the slot count at 0. The same press
    // with 20 then buys the slot and empties the purse.
    Saver::Set("Currency", 19);
    Press("SlotsButton1");
    EXPECT_EQ(Popup(), "Not enough diamonds");
    EXPECT_EQ(Saver::GetInt("SlotsUnlocked"), 0);
    ClosePopup();
    Saver::Set("Currency", 20);
    Press("SlotsButton1");
    EXPECT_EQ(Saver::GetInt("SlotsUnlocked"), 1);
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 0);
    // Back from the slots of a match search goes to the Play screen.
    g->ShowSlots(Game::SlotsStates::Play);
    Press("SlotsBack");
    EXPECT_FALSE(h->IsShown("SlotsMenu"));
    EXPECT_TRUE(h->IsShown("PlayMenu"));
}

TEST_F(ProgressionFlow, LevelUpPanelClosesOnItsButtonAfterASecond) {
    Menus::Sho("LevelUpMenu");
    // The button is switched off by hand and the coroutine switches it on again after a second.
    // The first press falls inside that second and must leave the panel open, although the harness
    // reports it as made.
    h->Find("LevelUpMenuButton")->GetComponent<Button>()->SetInteractable(false);
    g->StartCoroutine(g->EnableLevelUpMenuExit());
    ASSERT_TRUE(h->Press("LevelUpMenuButton"));
    EXPECT_TRUE(h->IsShown("LevelUpMenu"));
    h->StepSeconds(1.1f);
    ASSERT_TRUE(h->Press("LevelUpMenuButton"));
    EXPECT_FALSE(h->IsShown("LevelUpMenu"));
}

// Not a fixture case, because the build kind has to be chosen in the options before the game
// boots. Each harness lives for one pass of the loop, so the first game is gone before the second
// starts.
TEST(ProgressionDebug, DebugButtonsPayOnlyInADevelopmentBuild) {
    for (bool dev : {false, true}) {
        GameHarness::Options o;
        o.developmentBuild = dev;
        GameHarness h(o);
        auto* g = dynamic_cast<Game*>(Menus::GameScript.get());
        ASSERT_NE(g, nullptr);
        Menus::Menu->ButtonWasPressedBroadcast("DebugCurrency");
        Menus::Menu->ButtonWasPressedBroadcast("DebugXP");
        EXPECT_EQ(g->GetCurrency(Curr::Diamonds), dev ? 100 : 0);
        EXPECT_EQ(Saver::GetInt("Experience"), dev ? 5000 : 0);
        // The main menu has to follow the new experience at once. The expected level comes from
        // the game's own table, while the other build stays at level 1.
        EXPECT_EQ(h.TextOf("MainLevelValue"), dev ? std::to_string(g->Level(5000)) : "1");
    }
}

}  // namespace

namespace {

// Two tutorial states change what the screens do: in 52 a purchase goes through without a
// question, in 49 a claim pays as usual, and each then leads back to the main menu. The state has
// to be set before the screen is opened.
TEST_F(ProgressionFlow, TutorialStepsBuyAtOnceAndClaimBackToTheMainMenu) {
    g->TutorialState = 52;
    Saver::Set("Currency", 20);
    g->UnlockSubpage = 0;
    g->ShowUnlock(0);
    Press("UnlockArrowNext");  // the tutorial holds the page
    EXPECT_EQ(g->UnlockSubpage, 0);
    Press("UnlockButton1");
    EXPECT_EQ(Popup(), "");  // no question asked
    EXPECT_TRUE(g->PieceUnlocked(1, 0));
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 0);
    EXPECT_FALSE(h->IsShown("UnlockMenu"));
    EXPECT_TRUE(h->IsShown("MainMenu"));

    // The state is moved by hand, and the purse is empty after the purchase, so the 5 diamonds
    // below are the claim's alone.
    g->TutorialState = 49;
    g->ShowShop();
    g->ClaimPrize();
    EXPECT_EQ(g->GetCurrency(Curr::Diamonds), 5);
    EXPECT_FALSE(h->IsShown("ShopMenu"));
    EXPECT_TRUE(h->IsShown("MainMenu"));
}

}  // namespace
