// The game's buttons: every press reaches the controller by the control's name and is routed by
// a fixed, ordered table of exact names and name prefixes; the first group that takes a name
// handles it and no later group sees it.
#include <string>

#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/ShareSheet.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/RectTransform.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"
#include "services/App.h"

using namespace engine;

namespace {

// One routing rule: the name must start with the text when prefix is true, and equal it otherwise.
// The group number selects the case in ButtonWasPressed.
struct GroupTest {
    const char* name;
    bool prefix;
    int group;
};

// In the order they are tested.
constexpr GroupTest kGroups[] = {
    {"Popup", true, 1},          {"TickerImage", false, 2}, {"Shop", true, 3},       {"Main", true, 4},
    {"Debug", true, 5},          {"Avatar", true, 6},       {"Draw", true, 7},       {"Character", true, 8},
    {"Unlock", true, 9},         {"Car", true, 10},         {"Slots", true, 11},     {"Grid", true, 12},
    {"Feature", true, 13},       {"Play", true, 14},        {"InGame", true, 15},    {"Pause", true, 16},
    {"Crew", true, 17},          {"CreateCrew", true, 18},  {"JoinCrew", true, 18},  {"KickCrew", true, 18},
    {"Match", true, 18},         {"Inventory", true, 19},   {"GameOver", true, 20},  {"User", true, 21},
    {"FriendBack", false, 22},   {"LeaderboardsExit", false, 23}, {"SaveOrTrash", true, 24},
    {"Share", true, 25},         {"Settings", true, 26},    {"More", true, 27},
    {"LevelUpMenuButton", false, 28},
};

// Shared by the main menu and the user panel; each caller hides its own screen first.
void ShowFriendPanel() {
    Menus::Sho("Friend");
    ui::SetText("FriendMyBoxCode", Saver::Get("code"));
}

}  // namespace

// Returns the group of the first matching entry, so an entry that is a prefix of another must
// stand after it. "CrewBack" gives 17, while "TickerImage2" gives 0, because TickerImage must
// match exactly.
int Game::ButtonGroup(const std::string& Name) {
    for (const GroupTest& g : kGroups)
        if (g.prefix ? Menus::Begins(g.name, Name) : Name == g.name) return g.group;
    // No case uses 0, so a name outside the table ends in the default branch and does nothing.
    return 0;
}

// Decides only; the caller takes the payment and stores the result. With unlocked 1, 150 diamonds
// and costs 0, 50, 100, 200: slot 1 is Open, 2 is Bought, 3 is NotEnough and 4 is NotForSale.
Game::SlotPurchase Game::SlotPurchaseFor(int n, int unlocked, int diamonds, const std::vector<int>& costs) {
    // The table's length is the number of slots, so this test comes first and also guards the
    // index below.
    if (n < 0 || n >= static_cast<int>(costs.size())) return SlotPurchase::NotForSale;
    // Slot 0 is always open, whatever a damaged store says.
    unlocked = Mathf::Max(0, unlocked);
    if (n <= unlocked) return SlotPurchase::Open;
    // Any locked slot in the table is for sale; buying it opens every slot up to it.
    return diamonds >= costs[static_cast<size_t>(n)] ? SlotPurchase::Bought : SlotPurchase::NotEnough;
}

// Sends the edited car into a test drive without saving it to its slot. The design travels as text
// in TestDriveData, and the TestDrive flag tells MoveToBuild to reopen that text and the pause
// menu to treat the run as a drive.
void Game::TestDriveHandOff() {
    if (CData.empty() || !CData[0]) return;
    TestDriveData = DataDictionaryToString(CData[0]->BlockDictionary);
    TestDrive = true;
    ExitBuild();
    // Hidden after ExitBuild, because that call brings up the car screen and the ticker.
    Menus::Hid("CarMenu");
    Menus::Hid("TickerMenu");
    if (Menus* menus = Menu.get()) StartCoroutine(menus->LoadGame(1));
}

// Handles the editor's own buttons. car stays null when slot 0 is empty, and the test and back
// buttons then do nothing more than close the piece strip.
void Game::InventoryPress(const std::string& Name) {
    auto is = [&Name](const char* exact) { return Name == exact; };
    auto begins = [&Name](const char* prefix) { return Menus::Begins(prefix, Name); };
    Menus* menus = Menu.get();
    const BlockMap* car = CData.empty() || !CData[0] ? nullptr : &CData[0]->BlockDictionary;

    if (begins("InventoryButton")) {
        const int n = Menus::Trim(Name);
        // During the tutorial a press counts only if both step and button match a pair: at step 14
        // only button 2 is taken. Any other press returns before the selection changes.
        if (BuildingTutorial) {
            // One button per tutorial step.
            constexpr std::pair<int, int> kAccepted[] = {{3, 0}, {14, 2}, {19, 0}, {21, 1}, {23, 3}};
            bool accepted = false;
            for (const auto& [step, button] : kAccepted) accepted = accepted || (TutorialState == step && n == button);
            if (!accepted) return;
        }
        SwitchInventory(n, 0);
        if (BuildingTutorial) {
            // Each accepted step has its successor here, so the two tables must be kept in line: a
            // step missing from this one would accept its button and never move on. The return
            // below also keeps the piece strip closed during the tutorial.
            constexpr std::pair<int, int> kNext[] = {{3, 4}, {14, 15}, {19, 20}, {21, 22}, {23, 24}};
            for (const auto& [step, next] : kNext)
                if (TutorialState == step) {
                    StartCoroutine(Tutorial(next));
                    break;
                }
            return;
        }
        // Asked after the switch hid the strip, so every press of a slot with several pieces opens it.
        GameObject* panel = UIObject("InventoryExtension");
        const bool hidden = !panel || !panel->activeInHierarchy();
        // Null for a number outside the shown blocks, which the test below treats as nothing to
        // open.
        const auto entry = n >= 0 && n < static_cast<int>(InventoryBlocksToShow.size())
                               ? InventoryBlocksToShow[static_cast<size_t>(n)]
                               : nullptr;
        // A type with a single piece needs no strip, since there is nothing to choose.
        if ((SelectedInventorySlot != n || hidden) && entry && entry->BlocksToUse.size() > 1) {
            Menus::Sho("InventoryExtensionMenu");
            GameObject* button =
                n < static_cast<int>(InventoryButtons.size()) ? InventoryButtons[static_cast<size_t>(n)].get() : nullptr;
            auto* from = button ? dynamic_cast<RectTransform*>(button->transform()) : nullptr;
            auto* to = panel ? dynamic_cast<RectTransform*>(panel->transform()) : nullptr;
            // Moves the strip sideways to stand at the pressed button and keeps its own height. If
            // either object is missing or is no RectTransform, the strip opens where it was.
            if (from && to) to->SetAnchoredPosition(Vector2(from->anchoredPosition().x, to->anchoredPosition().y));
        }
    } else if (is("InventoryExtensionExit")) {
        if (!BuildingTutorial) Menus::Hid("InventoryExtensionMenu");
    } else if (begins("InventoryExtensionButton")) {
        // Shifted by one because 0 is what a plain slot press passes: InventoryExtensionButton0
        // passes 1.
        SwitchInventory(SelectedInventorySlot, Menus::Trim(Name) + 1);
    } else if (is("InventoryX")) {
        if (BuildingTutorial) return;
        // Delete and rotate exclude each other, so each button sets one flag and clears the other.
        // Slot -1 means no block is selected, which BuildTap refuses to place.
        BuildDelete = true;
        BuildRotate = false;
        SwitchInventory(-1, 0);
        Menus::Sho("InventoryXHighlight");
    } else if (is("InventoryRotate")) {
        if (BuildingTutorial) return;
        BuildDelete = false;
        BuildRotate = true;
        SwitchInventory(-1, 0);
        Menus::Sho("InventoryRotateHighlight");
    } else if (is("InventoryColor")) {
        // The face editor's picker chooses the decal colour; closing it reports -1.
        Menus::Hid("InventoryMenu");
        if (nDraw) nDraw->ColorPickerShow([this](int Col) { SetDecalColor(Col); });
    } else if (is("InventoryCycle")) {
        // The tutorial lets this button through at steps 12 and 13 only.
        if (BuildingTutorial && TutorialState != 12 && TutorialState != 13) return;
        HideInventoryMinimumArrows();
        // Steps through the groups and wraps: with a highest group of 2 the order is 0, 1, 2, 0.
        const int next = CurrentInventoryGroup + 1 > HighestInventoryGroup ? 0 : CurrentInventoryGroup + 1;
        ShowInventory(next);
        RefreshInventoryAmounts();
        // The else keeps one press from advancing two steps, should the first Tutorial call
        // already have changed the state.
        if (TutorialState == 12)
            StartCoroutine(Tutorial(13));
        else if (TutorialState == 13)
            StartCoroutine(Tutorial(14));
    } else if (is("InventoryTest")) {
        Menus::Hid("InventoryExtensionMenu");
        // In the tutorial the car can be tested only at step 31, the step that ends the guided
        // build.
        if (BuildingTutorial && TutorialState != 31) return;
        if (!car) return;
        // The counts are checked before the connection: a car lacking a required block gets the
        // arrows, and only a complete one is told that its blocks do not hang together.
        if (!BuildMeetsMinimums(*car)) {
            ShowInventoryMinimumArrows();
            return;
        }
        // Returns the zoom to the value IsBuilding starts with, undoing any pinch.
        CameraTargetZoom = 60;
        if (!CheckContinuousBuild()) {
            if (menus) menus->Popup(Loc::L("ContinuousBuild"));
            return;
        }
        // The tutorial's car is saved to its slot here, unlike an ordinary test drive, which
        // leaves the slot untouched.
        if (TutorialState == 31) {
            BuildingTutorial = false;
            SaveGunData();
        }
        TestDriveHandOff();
    } else if (is("InventoryBack")) {
        Menus::Hid("InventoryExtensionMenu");
        if (BuildingTutorial || !car) return;
        // The minimum counts hold for leaving as well, so the question about saving comes up only
        // for a car that has the required blocks.
        if (!BuildMeetsMinimums(*car)) {
            ShowInventoryMinimumArrows();
            return;
        }
        CameraTargetZoom = 60;
        // Compares the design as text with what the slot holds. An unchanged car leaves at once;
        // any difference, a new car in an empty slot included, brings up the question.
        if (Saver::Get("SlotData" + std::to_string(SelectedSaveSlot)) != DataDictionaryToString(*car))
            Menus::Sho("SaveOrTrashMenu");
        else
            ExitBuild();
    }
}

void Game::RestartFindMatch() {
    // Starting by name never stops a running copy: only one search may show its counter.
    StopCoroutine("FakeFindMatch");
    // StartNamed reports whether a routine of that name could be started; without one the press is
    // only logged.
    if (!StartNamed("FakeFindMatch")) Log::Warning("No matchmaking in this build: the slot choice does nothing");
}

// Ends in a slash, so the help button can append its folder directly.
std::string Game::GamePageURL() const { return MakerSiteURL + "/" + App::VelmoranURL + "/"; }

// Name is taken by value because this is a coroutine: it can pause at the share button, and the
// caller's string may be gone by then. The two helpers refer to that copy. Except for the
// screenshot, routines are started without waiting for them.
Routine Game::ButtonWasPressed(std::string Name) {
    auto is = [&Name](const char* exact) { return Name == exact; };
    auto begins = [&Name](const char* prefix) { return Menus::Begins(prefix, Name); };
    Menus* menus = Menu.get();

    // A social row pays once: per run by its flag, for good by its saved key.
    auto social = [this](bool& once, const char* key, const char* row, const char* page) {
        // Once either mark is set the press does nothing more, so the page opens only together
        // with the payment. Both marks are set before the diamonds are added.
        if (once || Saver::GetBoolean(key)) return;
        once = true;
        Saver::Set(key, true);
        AddCurrency(Curr::Diamonds, 20);
        Menus::Hid(row);
        Application::OpenURL(page);
    };

    // The cases are the group numbers of kGroups. Groups 1, 18 and 23 have no case and take the
    // default branch, yet their table entries still claim those names.
    switch (ButtonGroup(Name)) {
        case 2:
            ShowShop();
            break;
        case 3:  // shop
            if (is("ShopPrize")) {
                ClaimPrize();
            } else if (is("ShopFacebook")) {
                social(FacebookButtonOnce, "SharedFacebook", "ShopFacebook", FacebookPageURL.c_str());
            } else if (is("ShopTwitter")) {
                social(TwitterButtonOnce, "SharedTwitter", "ShopTwitter", TwitterPageURL.c_str());
            } else if (is("ShopBack")) {
                Menus::Hid("ShopMenu");
                // Screens are left in pairs like this one: the branch hides its own menu, and the
                // call brings up the next.
                ReturnToMain();
            }
            break;
        case 4:  // main menu
            if (is("MainPlay")) {
                Menus::Hid("MainMenu");
                ShowPlay();
                // Tutorial steps hang on ordinary buttons: each advances only from the state it
                // expects, so outside that state the button merely opens its screen.
                if (TutorialState == 45) StartCoroutine(Tutorial(46));
            } else if (is("MainCar")) {
                Menus::Hid("MainMenu");
                if (TutorialState == 0) {
                    // The first car is built on the smallest grid, and the editor cannot be left.
                    Menus::Hid("TickerMenu");
                    // Must come before step 3 is started, since IsBuilding turns the build
                    // tutorial on only while the state is still 0.
                    MoveToBuild(0);
                    StartCoroutine(Tutorial(3));
                    // Hidden last, because MoveToBuild has just shown the inventory this button
                    // belongs to.
                    Menus::Hid("InventoryBack");
                } else {
                    ShowCar();
                    if (TutorialState == 50) StartCoroutine(Tutorial(51));
                }
            } else if (is("MainSettings")) {
                Menus::Hid("MainMenu");
                ShowSettings();
            } else if (is("MainShop")) {
                if (TutorialState == 48) StartCoroutine(Tutorial(49));
                Menus::Hid("MainMenu");
                ShowShop();
            } else if (is("MainAvatar")) {
                Menus::Hid("MainMenu");
                Menus::Sho("AvatarMenu");
            } else if (is("MainFriend")) {
                Menus::Hid("MainMenu");
                ShowFriendPanel();
            } else if (is("MainFeature")) {
                StartCoroutine(MoveToFeature());
            } else if ((is("MainCrew") || is("MainClan")) && CrewButtonHook) {
                // The crew feature plugs in through this hook and receives the pressed name; when
                // no hook is set, both buttons do nothing.
                CrewButtonHook(*this, Name);
            }
            break;
        case 5:  // debug buttons
            // Tested before the individual names, so outside a development build each Debug button
            // is only logged.
            if (!Application::isDevelopmentBuild) {
                Log::Warning("Debug button " + Name + " ignored outside a development build");
            } else if (is("DebugCurrency")) {
                AddCurrency(Curr::Diamonds, 100);
            } else if (is("DebugXP")) {
                AddXP(5000);
                ReturnToMain();
            }
            break;
        case 6:  // avatar
            if (is("AvatarFace")) {
                // The face editor covers the screen without the ticker; DrawBack in the next group
                // brings back both menus hidden here.
                ShowDraw();
                Menus::Hid("AvatarMenu");
                Menus::Hid("TickerMenu");
            } else if (is("AvatarSkin")) {
                Menus::Hid("AvatarMenu");
                Menus::Sho("CharacterMenu");
                // Opens on the character stored as the player's own rather than on the first one.
                ShowCharacter(Saver::GetInt("YourCharacter"));
                Menus::Hid("MainMenu");
            } else if (is("AvatarBack")) {
                Menus::Hid("AvatarMenu");
                ReturnToMain();
            }
            break;
        case 7:  // face editor: it closes itself
            if (is("DrawBack")) {
                Menus::Sho("AvatarMenu");
                Menus::Sho("TickerMenu");
            }
            break;
        case 8:  // characters
            if (is("CharacterBack")) {
                ReturnToMain();
                Menus::Hid("CharacterMenu");
            } else if (begins("CharacterButton")) {
                ShowCharacter(Menus::Trim(Name));
            }
            break;
        case 9:  // unlock screen
            if (is("UnlockBack")) {
                // Back to the editor's inventory when the editor sent us, else to the car screen.
                if (UnlockCameFromInventory) {
                    // The ticker is hidden because the editor runs without it, and the inventory
                    // returns to the group that was open before.
                    Menus::Hid("TickerMenu");
                    ShowInventory(CurrentInventoryGroup);
                } else {
                    ShowCar();
                }
                // Hiding the menu also resumes editing, because IsBuilding skips its frames while
                // UnlockMenu is active.
                Menus::Hid("UnlockMenu");
                // Cleared after use, so a later visit from the car screen returns there.
                UnlockCameFromInventory = false;
            } else if (is("UnlockArrowPrevious") || is("UnlockArrowNext")) {
                // Step 52 holds the player on the page the tutorial opened: both arrows and tabs
                // are ignored, while the unlock buttons still work.
                if (TutorialState != 52) {
                    UnlockSubpage += is("UnlockArrowNext") ? 1 : -1;
                    ShowUnlock(UnlockPage);
                }
            } else if (begins("UnlockTab")) {
                if (TutorialState != 52 && Menus::Trim(Name) >= 0) {
                    // The subpage belongs to the tab being left, so a new tab starts at its first
                    // one.
                    UnlockSubpage = 0;
                    ShowUnlock(Menus::Trim(Name));
                }
            } else if (begins("UnlockButton")) {
                UnlockButtonPressed(Menus::Trim(Name));
            }
            break;
        case 10:  // car screen
            if (is("CarBack")) {
                Menus::Hid("CarMenu");
                ReturnToMain();
            } else if (is("CarBuild")) {
                Menus::Hid("CarMenu");
                // The state passed here is kept as CurrentSlotsState and decides what a press on
                // an open slot does and where the back button leads.
                ShowSlots(SlotsStates::Build);
            } else if (is("CarUpgrade")) {
                Menus::Hid("CarMenu");
                // Reset first, because ShowUnlock would otherwise open page 0 at the subpage left
                // from the last visit.
                UnlockSubpage = 0;
                ShowUnlock(0);
                if (TutorialState == 51) StartCoroutine(Tutorial(52));
            } else if (is("CarShare")) {
                Menus::Hid("CarMenu");
                ShowSlots(SlotsStates::Share);
            }
            break;
        case 11:  // save slots
            if (begins("SlotsButton")) {
                const int n = Menus::Trim(Name);
                // Read with its own range check, since SlotPurchaseFor returns only the decision
                // and n may lie outside the table.
                const int cost = n >= 0 && n < static_cast<int>(SlotsCosts.size()) ? SlotsCosts[static_cast<size_t>(n)] : 0;
                switch (SlotPurchaseFor(n, Saver::GetInt("SlotsUnlocked"), GetCurrency(Curr::Diamonds), SlotsCosts)) {
                    case SlotPurchase::Bought:
                        if (cost > 0) AddCurrency(Curr::Diamonds, -cost);
                        // Stores the highest open slot, not a count: 3 means slots 0 to 3 are
                        // open.
                        Saver::Set("SlotsUnlocked", n);
                        Saver::Save();
                        // Redraws the list for the same purpose. Buying does not select the slot;
                        // the player presses it again to use it.
                        ShowSlots(CurrentSlotsState);
                        break;
                    case SlotPurchase::NotEnough:
                        if (menus)
                            menus->Popup(Settings::Language == "English" ? "Not enough diamonds" : Loc::L("NotEnough"));
                        break;
                    case SlotPurchase::NotForSale:
                        Log::Warning("Save slot " + std::to_string(n) + " is not for sale");
                        break;
                    case SlotPurchase::Open:
                        // Choosing an open slot for the share room comes with it.
                        SelectedSaveSlot = n;
                        // The choice is already stored in SelectedSaveSlot at this point, and the
                        // build, share and match paths all follow it. For a match the slot menu
                        // stays open while the search starts.
                        if (CurrentSlotsState == SlotsStates::Play) RestartFindMatch();
                        if (CurrentSlotsState == SlotsStates::Build) {
                            Menus::Hid("SlotsMenu");
                            ShowGrid();
                            // The hint about larger cars appears at the first visit only. The flag
                            // is stored in any language, the text shown in English alone.
                            if (!Saver::GetBoolean("SeenGridTut")) {
                                if (Settings::Language == "English" && menus)
                                    menus->Popup("As you progress through the game, you will be able to build larger cars.",
                                                 2.0f);
                                Saver::Set("SeenGridTut", true);
                                Saver::Save();
                            }
                        } else if (CurrentSlotsState == SlotsStates::Share) {
                            Menus::Hid("SlotsMenu");
                            // The share room is shown without the ticker, as the editor is.
                            Menus::Hid("TickerMenu");
                            StartCoroutine(MoveToShare());
                        }
                        break;
                }
            } else if (is("SlotsBack")) {
                Menus::Hid("SlotsMenu");
                // Returns to the screen that opened the list: the Play screen for a match, the car
                // screen for building and sharing.
                if (CurrentSlotsState == SlotsStates::Play)
                    ShowPlay();
                else
                    ShowCar();
            }
            break;
        case 12:  // grid sizes
            if (is("GridBack")) {
                Menus::Hid("GridMenu");
                ShowCar();
            } else if (begins("GridButton")) {
                Menus::Hid("GridMenu");
                Menus::Hid("TickerMenu");
                // The number in the name is the index into the grid table. Both menus are hidden
                // here because MoveToBuild does not touch them.
                MoveToBuild(Menus::Trim(Name));
            }
            break;
        case 13:  // featured cars
            if (is("FeatureBack")) {
                if (menus) StartCoroutine(menus->LoadGame(0));
            } else if (menus) {
                menus->Popup("Want to get featured?",
                             "Share a picture of your car on facebook or twitter and you could win 5,000 gold! "
                             "Include its name and hashtag #blockbout");
            }
            break;
        case 14:  // Play screen
            if (is("PlayCompete")) {
                // At step 46 the search starts directly, skipping the choice of a slot, so the
                // slot selected earlier stays in force.
                if (TutorialState == 46) {
                    RestartFindMatch();
                } else {
                    Menus::Hid("PlayMenu");
                    ShowSlots(SlotsStates::Play);
                }
            } else if (is("PlayUpgrade")) {
                Menus::Hid("PlayMenu");
                ShowCar();
            } else if (is("PlayBack")) {
                Menus::Hid("PlayMenu");
                ReturnToMain();
            } else if (is("PlayPrestige")) {
                Menus::Hid("PlayMenu");
                // Done before the return, so the main screen is drawn with the result.
                Prestige();
                ReturnToMain();
            }
            break;
        case 15:  // match controls
            if (is("InGamePause")) {
                Menus::Sho("PauseMenu");
                Menus::Hid("InGameMenu");
            } else if (is("InGameFlip")) {
                // While a flip is in progress a press ends it: the flag drops, the button's
                // blackout empties and the four drive zones come back. Otherwise the press starts
                // a flip.
                if (!CData.empty() && CData[0] && CData[0]->Flipping) {
                    CData[0]->Flipping = false;
                    ui::SetFill("InGameFlipBlackout", 0);
                    for (const char* zone : {"InGameLeft", "InGameRight", "InGameGo", "InGameStop"}) Menus::Sho(zone);
                } else if (!CData.empty() && CData[0]) {
                    if (TutorialState == 34) StartCoroutine(Tutorial(39));
                    // The number is the car's slot; 0 is the player's car here, as it is for Nitro
                    // and CarQuit.
                    StartNamed("FlipCar", 0);
                }
            } else if (is("InGameNitro")) {
                if (TutorialState == 33) StartCoroutine(Tutorial(34));
                if (!CData.empty() && CData[0]) StartNamed("Nitro", 0);
            }
            break;
        case 16:  // pause menu
            if (is("PauseReset")) {
                // The same match or test drive again, from the records already in play.
                StopAllCoroutines();
                Menus::Hid("PauseMenu");
                // Started after StopAllCoroutines, which would otherwise end this routine along
                // with the old ones.
                StartCoroutine(SetupGame(1));
            } else if (is("PauseEndGame")) {
                Menus::Hid("PauseMenu");
                // A test drive has no results to show, so it goes straight back. TestDrive stays
                // set for MoveToBuild, which clears it when it reloads the design.
                if (TestDrive) {
                    if (menus) StartCoroutine(menus->LoadGame(0));
                } else {
                    // The player's car retires at once and the results follow.
                    YouQuit = true;
                    // Slot 0 is the player's car. YouQuit is set before the routine starts, so it
                    // can already be read there.
                    StartNamed("CarQuit", 0);
                }
            } else if (is("PauseBack")) {
                Menus::Hid("PauseMenu");
                Menus::Sho("InGameMenu");
            }
            break;
        case 17:  // crews: sub-groups in a fixed order after the back button
            if (is("CrewBack")) {
                Menus::Sho("TickerMenu");
                Menus::Hid("CrewMenu");
                ReturnToMain();
            } else if (CrewButtonHook) {
                // With a hook set, every crew name except the back button goes to it, and the
                // branches below are not reached. They serve only a game without the hook, where
                // they just open a menu.
                CrewButtonHook(*this, Name);
            } else if (begins("CrewCreate")) {
                if (is("CrewCreateIcon")) Menus::Sho("CrewChooseIconMenu");
            } else if (begins("CrewMine")) {
                if (is("CrewMineKick")) Menus::Sho("CrewKickMenu");
            }
            break;
        case 19:  // build editor
            InventoryPress(Name);
            break;
        case 20:  // results
            if (is("GameOverContinue") || is("GameOverBonusExit")) {
                // Once per results screen: a second press during the fade would report again.
                if (!GameOverExitPressed && menus) {
                    // Set before the load starts. Without a menu object the flag stays clear,
                    // since nothing was started.
                    GameOverExitPressed = true;
                    // The crews report the match's gains before the switch stops the controller.
                    if (CrewButtonHook) CrewButtonHook(*this, Name);
                    StartCoroutine(menus->LoadGame(0));
                }
            } else if (is("GameOverBonusVideo") && menus) {
                // Started on the menu object rather than on this controller, unlike the scene load
                // above.
                menus->StartCoroutine(menus->RunVideo());
            }
            break;
        case 21:  // user panel
            if (is("UserFriends")) {
                Menus::Hid("User");
                ShowFriendPanel();
            } else if (is("UserLeaderboards") && menus) {
                menus->ShowLeaderboards();
            } else if (is("UserBack")) {
                ReturnToMain();
            }
            break;
        case 22:
            Menus::Hid("Friend");
            ReturnToMain();
            break;
        case 24:  // save or trash
            if (is("SaveOrTrashSave")) {
                // Only the connection is checked here, because InventoryBack tests the minimum
                // counts before it shows this menu. A car in separate parts is not saved and the
                // editor stays open.
                if (CheckContinuousBuild()) {
                    SaveGunData();
                    ExitBuild();
                } else if (menus) {
                    menus->Popup(Loc::L("ContinuousBuild"));
                }
                // Closes the question either way; after a refusal the player is back in the editor
                // with the popup.
                Menus::Hid("SaveOrTrashMenu");
            } else if (is("SaveOrTrashTest")) {
                if (CheckContinuousBuild()) {
                    // Drives the design without saving it, so the slot keeps its earlier car until
                    // the player saves.
                    TestDriveHandOff();
                } else if (menus) {
                    menus->Popup(Loc::L("ContinuousBuild"));
                }
                Menus::Hid("SaveOrTrashMenu");
            } else if (is("SaveOrTrashTrash")) {
                // Leaves without a save, so the slot keeps its earlier design and the edits are
                // dropped.
                ExitBuild();
                Menus::Hid("SaveOrTrashMenu");
            } else if (is("SaveOrTrashBack")) {
                Menus::Hid("SaveOrTrashMenu");
            }
            break;
        case 25:  // share room
            if (is("ShareBack")) {
                StartCoroutine(ExitShare());
            } else if (is("ShareTake")) {
                // The one place that waits. ShareShotTaken and the picture are results of this
                // routine, so reading them earlier would describe a previous shot.
                co_await StartCoroutine(TakeScreen());
                std::string page = GamePageURL();
                // Drops the scheme to shorten the text: with a scheme of five letters the search
                // finds position 5 and 8 characters go. An address without one is left whole.
                if (const size_t scheme = page.find("://"); scheme != std::string::npos) page.erase(0, scheme + 3);
                ShareContent share;
                share.text = "Check out my car in #blockbout! " + page;
                // Without a picture the text goes alone.
                share.picturePath = ShareShotTaken ? SharePicturePath() : "";
                share.title = "My Blockbout Car";
                // Must agree with the picture path above: with no picture the share is declared as
                // plain text.
                share.mimeType = ShareShotTaken ? "image/png" : "text/plain";
                share.useChooser = true;
                ShareSheet::Share(share);
            }
            break;
        case 26:  // settings
            if (is("SettingsBack")) {
                Menus::Hid("SettingsMenu");
                ReturnToMain();
            } else if (is("SettingsHelp")) {
                Application::OpenURL(GamePageURL() + "support/");
            } else if (is("SettingsAchievements") && menus) {
                menus->ShowAchievements();
            } else if (is("SettingsLeaderboards") && menus) {
                menus->ShowLeaderboards();
            } else if (is("SettingsMusic") && menus) {
                // Toggled first, because the player below and the muted sign in ShowSettings both
                // read the new MuteMusic.
                menus->ToggleMusic();
                if (MenuMusic) {
                    if (Menus::MuteMusic)
                        MenuMusic->Stop();
                    else
                        MenuMusic->Play();
                }
                ShowSettings();
            }
            break;
        case 27: {  // cross-promotion
            // Pairs each button name with the number MoreLinkOpen expects. The numbers do not
            // follow the row order, so a new row needs its own.
            static const std::pair<const char*, int> kRows[] = {{"MoreBoltsmith", 6}, {"MoreGrimbrew", 7},
                                                               {"MoreHearthloom", 4}, {"MoreDuelreach", 3},
                                                               {"MoreHearthdig", 5}, {"MoreKickreach", 2}};
            // The names are compared whole and differ from each other, so one press opens at most
            // one link.
            for (const auto& [row, index] : kRows)
                if (is(row) && menus) menus->MoreLinkOpen(index);
            break;
        }
        case 28:
            Menus::Hid("LevelUpMenu");
            break;
        default:  // the framework's popups, boards without an action here, names of no group
            break;
    }
    co_return;
}
