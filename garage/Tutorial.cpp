// The first-run tutorial: a chain of numbered steps, each started where the player has just done
// the expected thing. A step runs once per installation, shows an English hint, makes the next
// control flash and opens or locks menu buttons.
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"

using namespace engine;

namespace {

constexpr float kHintDelay = 2;
constexpr int kWheelType = static_cast<int>(CarModel::Types::Wheel);

// The hints exist in English only, so other languages get the steps without their texts.
bool English() { return Settings::Language == "English"; }

// Changes the alpha alone and keeps the tint. Null is accepted because callers pass the result of
// GetComponent straight in.
void SetAlpha(Image* image, float a) {
    if (!image) return;
    Color c = image->color;
    c.a = a;
    image->color = c;
}

// The scripted placements: the cell each building step accepts and the step it leads to.
struct ScriptedCell {
    int step;
    Vec3 cell;
    int next;
};
// Where next jumps or the following step has no row, the player must first do something other than
// place a block: 7 leads to 12, which pages the inventory, and 18 to 19, which picks the seat's
// slot. Keep one row per step, since the lookup stops at the first match.
const ScriptedCell kScriptedCells[] = {
    {4, Vec3(0, 0, -1), 5},   {5, Vec3(0, 0, 0), 6},    {6, Vec3(0, 0, 1), 7},    {7, Vec3(0, 0, 2), 12},
    {15, Vec3(-1, 0, -1), 16}, {16, Vec3(-1, 0, 2), 17}, {17, Vec3(1, 0, -1), 18}, {18, Vec3(1, 0, 2), 19},
    {20, Vec3(0, 1, -1), 21}, {22, Vec3(0, 1, 2), 23},  {24, Vec3(0, 1, 1), 31},
};

}  // namespace

std::string Game::TutorialKey(int Index) { return "Tut" + std::to_string(Index); }

// Returns -1 both for a wrong cell and for a step that expects no placement. In state 7 the cell
// (0, 0, 2) gives 12 and (0, 0, 1) gives -1; state 19 has no row and gives -1 for any cell.
int Game::TutorialPlacementNext(int State, Vec3 Pos) {
    for (const ScriptedCell& s : kScriptedCells)
        if (s.step == State) return s.cell == Pos ? s.next : -1;
    return -1;
}

// The saved key is what makes a step run once; the other two flags switch off the whole chain,
// whatever has been saved.
bool Game::TutorialStepRuns(int Index) const {
    return !Saver::GetBoolean(TutorialKey(Index)) && !SkipTutorial && TutorialActive;
}

void Game::TutorialHint(const std::string& text) {
    if (!English()) return;
    if (Menus* m = Menu.get()) m->Popup(text, kHintDelay);
}

// A missing control costs only the flash, and the step carries on. The coroutine is started by its
// name because FlashButtonStop stops it by that name.
void Game::FlashNamed(const std::string& name) {
    GameObject* go = UIObject(name);
    if (!go) {
        Log::Warning("Tutorial: no control '" + name + "' to flash");
        return;
    }
    StartCoroutine("FlashButton", MsgArg(go));
}

// The position travels through a field, as the coroutine takes no argument. FlashGrid copies it
// before its first wait, so a later call does not move a flash already running.
void Game::FlashFace(Vector3 Pos) {
    FlashGridPosition = Pos;
    StartCoroutine("FlashGrid");
}

void Game::ShowSlotArrow(int k) {
    if (k >= 0 && k < static_cast<int>(InventoryMinimumArrows.size()) && InventoryMinimumArrows[static_cast<size_t>(k)])
        InventoryMinimumArrows[static_cast<size_t>(k)]->SetActive(true);
}

void Game::FlashSlot(int k) {
    if (k >= 0 && k < static_cast<int>(InventoryButtons.size()) && InventoryButtons[static_cast<size_t>(k)])
        StartCoroutine("FlashButton", MsgArg(InventoryButtons[static_cast<size_t>(k)].get()));
    else
        Log::Warning("Tutorial: no inventory slot " + std::to_string(k) + " to flash");
}

// Has no end of its own and blinks until FlashButtonStop. The image is kept as a Ref because the
// button may be destroyed during a wait; SetAlpha then does nothing.
Routine Game::FlashButton(Ref<GameObject> TheButton) {
    FlashingButton = TheButton;
    Image* image = TheButton ? TheButton->GetComponent<Image>() : nullptr;
    Ref<Image> img(image);
    while (true) {
        SetAlpha(img.get(), 0.1f);
        co_await WaitForSeconds(0.15f);
        SetAlpha(img.get(), 1);
        co_await WaitForSeconds(0.15f);
    }
}

// The blink may be cut off in its faint half, at alpha 0.1, so the image is set back to full
// alpha.
void Game::FlashButtonStop() {
    StopCoroutine("FlashButton");
    if (FlashingButton) SetAlpha(FlashingButton->GetComponent<Image>(), 1);
}

// Unlike FlashButton it needs no stop call: the loop ends when the indicator it marks is gone.
Routine Game::FlashGrid() {
    const Vector3 pos = FlashGridPosition;
    // The indicators of the new selection or placement are made in this frame.
    co_await NextFrame();
    Ref<GameObject> indicator;
    // Positions are matched with a tolerance, not exactly: a squared distance of 1e-10 is a
    // distance of 0.00001 units.
    for (const auto& ind : BuildIndicators)
        if (ind && (ind->transform()->localPosition() - pos).sqrMagnitude() < 1e-10f) {
            indicator = ind;
            break;
        }
    if (!indicator) co_return;
    Transform* t = indicator->transform();
    Ref<GameObject> arrow(t->childCount() > 0 ? t->GetChild(0)->gameObject() : nullptr);
    if (arrow) arrow->SetActive(true);
    Ref<Renderer> renderer(indicator->GetComponent<Renderer>());
    // Taken before the first swap, because the loop alternates between this material and
    // GridFlashMat and needs the original to go back to.
    GridMat = renderer ? renderer->sharedMaterial() : nullptr;
    FlashingGrid = indicator;
    float counter = 0, phase = 0;
    bool flash = false;
    while (indicator) {
        counter += Time::deltaTime;
        phase += 10 * Time::deltaTime;
        // The material changes about every quarter second, so a full blink takes about half a
        // second.
        if (counter > 0.25f) {
            counter = 0;
            flash = !flash;
            if (renderer) renderer->SetSharedMaterial(flash ? GridFlashMat : GridMat);
        }
        if (arrow) {
            Vector3 p = arrow->transform()->localPosition();
            // Swings the arrow between 1.75 and 3.25 along its local z. The phase grows by 10
            // radians a second, which makes about 1.6 swings a second.
            p.z = std::sin(phase) * 0.75f + 2.5f;
            arrow->transform()->SetLocalPosition(p);
        }
        co_await NextFrame();
    }
}

// Turns the car upside down for step 34 by hanging it under a temporary pivot, lifting and turning
// the pivot, and letting the car go again. The pivot makes the car turn about its Center and the
// seat's axes instead of the root's own origin.
Routine Game::FlipDemonstration() {
    ACreation* car = CData.empty() ? nullptr : CData[0].get();
    if (!car || !car->Creation || !car->Seat) {
        Log::Warning("Tutorial: no car or seat to turn over");
        co_return;
    }
    Ref<Transform> root = car->Creation;
    GameObject* pivot = GameObject::Create("TutorialFlipPivot");
    // The pivot is posed before the car is attached: moving it afterwards would drag the car
    // along.
    pivot->transform()->SetPositionAndRotation(car->Center, car->Seat->rotation());
    root->SetParent(pivot->transform(), true);
    // Kinematic bodies are not driven by forces, so physics does not pull the blocks away from the
    // pose set below. Wheels are skipped.
    for (const auto& [cell, block] : car->BlockDictionary)
        if (block->Type != kWheelType && block->Block)
            if (auto* body = block->Block->GetComponent<Rigidbody>()) body->SetKinematic(true);
    Ref<GameObject> held(pivot);
    co_await NextFrame();
    // The pivot may have been destroyed during the frame's wait, so it is tested again before use.
    if (!held) co_return;
    Transform* p = held->transform();
    p->SetPosition(p->position() + Vector3(0, 1, 0));
    p->Rotate(Vector3(0, 0, 180), Space::Self);
    // Detached before the pivot is destroyed, so that the car does not go with it; its world pose
    // is kept.
    if (root) root->SetParent(nullptr, true);
    Destroy(held.get());
}

// Entry point of each step. A refused step returns before touching anything, so TutorialState and
// a running flash stay as they were. Steps with waits go on after their key is saved, so one cut
// short is not repeated later.
Routine Game::Tutorial(int Index) {
    if (!TutorialStepRuns(Index)) co_return;
    TutorialState = Index;
    // Ends the previous step's flash before this step starts its own, so that one control blinks
    // at a time.
    FlashButtonStop();
    Saver::Set(TutorialKey(Index), true);
    Saver::Save();
    Menus* menus = Menu.get();

    switch (Index) {
        case 0:
            TutorialHint("Welcome to Blockbout! Time to craft yourself a car.");
            FlashNamed("MainCar");
            break;
        case 3:
            TutorialHint("Add some cubes to form the frame of your car.");
            ShowSlotArrow(0);
            FlashSlot(0);
            break;
        // Steps 4 to 7 lay the frame as a row of four cells, z from -1 to 2. Each flashed point
        // lies half a unit below the cell the table accepts: cell (0, 0, -1) has its face at (0,
        // -0.5, -1). Change the two together.
        case 4: FlashFace(Vector3(0, -0.5f, -1)); break;
        case 5: FlashFace(Vector3(0, -0.5f, 0)); break;
        case 6: FlashFace(Vector3(0, -0.5f, 1)); break;
        case 7: FlashFace(Vector3(0, -0.5f, 2)); break;
        case 12:
            TutorialHint("Page through your inventory to select wheels.");
            FlashNamed("InventoryCycle");
            break;
        // The control is the same as in step 12, but entering this step stopped its flash, so it
        // is started again.
        case 13: FlashNamed("InventoryCycle"); break;
        case 14:
            ShowSlotArrow(2);
            FlashSlot(2);
            break;
        case 15:
            // About half a turn in radians, for the wheels at x = -1. Step 17 sets it back to 0
            // for the wheels at x = 1, and steps 16 and 18 keep what the step before them set.
            CamOffset = Vector2(3.141f, 0.5f);
            FlashFace(Vector3(-0.5f, 0, -1));
            break;
        case 16: FlashFace(Vector3(-0.5f, 0, 2)); break;
        case 17:
            CamOffset = Vector2(0, 0.5f);
            FlashFace(Vector3(0.5f, 0, -1));
            break;
        case 18: FlashFace(Vector3(0.5f, 0, 2)); break;
        case 19:
            TutorialHint("Place your seat. Consider weight distribution as you build. An imbalanced car will be prone "
                         "to tipping.");
            ShowSlotArrow(0);
            FlashSlot(0);
            break;
        case 20:
            // The offset's second value goes from 0.5 to 0.75 here, as the faces from now on are
            // on top of the frame, at y = 0.5.
            CamOffset = Vector2(0, 0.75f);
            FlashFace(Vector3(0, 0.5f, -1));
            break;
        // Steps that only pick a slot, like this one, have no row in the placement table; the
        // placement itself belongs to the next step, here 22.
        case 21:
            ShowSlotArrow(1);
            FlashSlot(1);
            break;
        case 22:
            TutorialHint("Your car is entirely physics based. Its layout  affects everything from handling to turning "
                         "radius to traction. Experiment, experiment, experiment!");
            FlashFace(Vector3(0, 0.5f, 2));
            break;
        case 23:
            TutorialHint("Place your nitro. This part allows you to gain a quick burst of speed.");
            ShowSlotArrow(3);
            FlashSlot(3);
            break;
        case 24: FlashFace(Vector3(0, 0.5f, 1)); break;
        case 31:
            TutorialHint("Take your new car out for a test drive.");
            FlashNamed("InventoryTest");
            // Leaves the test button as the way on; step 32 brings the panel back.
            Menus::Hid("InventoryButtonPanel");
            break;
        case 32:
            TutorialHint("Use the arrow buttons to accelerate, brake, and turn.");
            Menus::Sho("InventoryBack");
            Menus::Sho("InventoryButtonPanel");
            break;
        case 33:
            // The step is already current and saved during this wait; only the hint and the nitro
            // button come late.
            co_await WaitForSeconds(4);
            TutorialHint("If your car has a nitro equipped, press the nitro button for a speed boost.");
            FlashNamed("InGameNitro");
            Menus::Sho("InGameNitro");
            break;
        case 34: {
            co_await WaitForSeconds(3);
            TutorialHint("If you get stuck, press the flip button.");
            // Waits until the car has been turned over, so the flip button appears when there is
            // something to flip.
            co_await StartCoroutine(FlipDemonstration());
            FlashNamed("InGameFlip");
            Menus::Sho("InGameFlip");
            Menus::Hid("InGameNitro");
            break;
        }
        case 39:
            if (English()) {
                co_await WaitForSeconds(1.5f);
                // Starts a chain of popups, each opening the next through PopupAsdf1 and
                // PopupAsdf2 until TutComplete. Other languages have no texts to show and go there
                // directly.
                TutorialPopup("Blockbout is a game of survival. The last car standing wins.", &Game::PopupAsdf1);
            } else {
                TutComplete();
            }
            break;
        case 45:
            TutorialHint("Time to compete in your first match.");
            FlashNamed("MainPlay");
            // Locks the garage so that the flashed play button is the one to press; step 46
            // unlocks it.
            ui::SetInteractable("MainCar", false);
            break;
        case 46:
            FlashNamed("PlayCompete");
            ui::SetInteractable("MainCar", true);
            break;
        case 48:
            TutorialHint("Check in to claim a new prize every day!");
            ui::SetInteractable("MainShop", true);
            ui::SetInteractable("MainCar", false);
            ui::SetInteractable("MainPlay", false);
            FlashNamed("MainShop");
            break;
        case 49:
            FlashNamed("ShopPrize");
            // With the back button hidden, claiming the prize is the way forward: ClaimPrize sees
            // state 49, closes the shop and starts step 50, which shows the button again.
            Menus::Hid("ShopBack");
            break;
        case 50:
            TutorialHint("You can afford to upgrade your car!");
            ui::SetInteractable("MainCar", true);
            ui::SetInteractable("MainShop", false);
            ui::SetInteractable("MainPlay", false);
            Menus::Sho("ShopBack");
            FlashNamed("MainCar");
            break;
        case 51:
            FlashNamed("CarUpgrade");
            for (const char* name : {"MainAvatar", "MainPlay", "MainShop"}) ui::SetInteractable(name, true);
            // The button goes by one of two names, so the one that exists is looked up first.
            ui::SetInteractable(UIObject("MainCrew") ? "MainCrew" : "MainClan", true);
            Menus::Hid("CarBack");
            // Build, share and back stay closed until step 52 opens them, which leaves the flashed
            // upgrade button.
            ui::SetInteractable("CarBuild", false);
            ui::SetInteractable("CarShare", false);
            break;
        case 52: {
            TutorialHint("Upgrade your car's body to increase your attack stat. Attack determines how much damage you "
                         "deal and take!");
            FlashNamed("UnlockButton1");
            Menus::Sho("CarBack");
            ui::SetInteractable("CarBuild", true);
            ui::SetInteractable("CarShare", true);
            // A player who cannot pay for the flashed piece keeps a way out of the unlock screen.
            if (TutorialCanAffordUnlock(1)) {
                Menus::Hid("UnlockBack");
            } else {
                Menus::Sho("UnlockBack");
                Log::Warning("Tutorial: the flashed piece costs more than the purse holds; the unlock screen keeps "
                             "its back button");
            }
            break;
        }
        case 53:
            if (English() && menus)
                menus->Popup("As you win, you will unlock powerups, bigger cars, rare parts, and so much more. Good "
                             "luck, " + Menus::PlayerName + "!",
                             kHintDelay);
            // Step 52 may have hidden this button, so it is shown again in every language, outside
            // the English test.
            Menus::Sho("UnlockBack");
            // Closes the chain: TutorialStepRuns refuses further steps from here on, even those
            // whose keys were never saved.
            TutorialActive = false;
            break;
        default:  // 47: the state alone
            break;
    }
}

// An index, type or piece that cannot be found counts as not affordable, which makes step 52 keep
// the back button. A purse equal to the cost is enough: 50 held pays for a piece costing 50.
bool Game::TutorialCanAffordUnlock(int n) const {
    if (n < 0 || n >= static_cast<int>(UnlockBlocksToShow.size())) return false;
    const BlockToUse& b = UnlockBlocksToShow[static_cast<size_t>(n)];
    const CraftType* type = TypeOf(b.Type);
    if (!type || b.Piece < 0 || b.Piece >= static_cast<int>(type->Pieces.size())) return false;
    const CraftPiece& piece = type->Pieces[static_cast<size_t>(b.Piece)];
    // Currency type 1 is paid in diamonds; other values fall back to gold.
    return GetCurrency(piece.CurrencyType == 1 ? Curr::Diamonds : Curr::Gold) >= piece.Cost;
}

void Game::TutorialPopup(const std::string& text, void (Game::*then)()) {
    Menus* menus = Menu.get();
    if (!menus) return;
    // The popup calls back after this method has returned, when the Game may be gone, so the
    // callback holds a Ref and tests it instead of capturing this.
    Ref<Game> self(this);
    menus->Popup(text,
                 [self, then] {
                     if (self) (self.get()->*then)();
                 },
                 kHintDelay);
}

void Game::PopupAsdf1() {
    TutorialPopup("In a collision, the faster car takes less damage. Target slow, unsuspecting opponents.",
                  &Game::PopupAsdf2);
}

void Game::PopupAsdf2() {
    TutorialPopup("The sides of a car are weak spots. Aim for your opponent's side while protecting your own.",
                  &Game::TutComplete);
}

// Reached from the last popup in English and straight from step 39 in other languages, so whatever
// must end the practice drive for both belongs here.
void Game::TutComplete() {
    Menus::Hid("InGameMenu");
    if (Menus* menus = Menu.get()) StartCoroutine(menus->LoadGame(0));
}
