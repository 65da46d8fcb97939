// The build editor: opening a grid with the slot's car, the per-frame editing routine (orbit,
// pinch zoom, taps that place, remove or turn blocks), closing, and the small garage screens
// that lead into it.
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"

using namespace engine;

namespace {

// The layer of a hit object decides what a tap may do: place on the floor, act on a car block, or
// nothing.
constexpr int kLayerFloor = 8;
constexpr int kLayerCarBlocks = 11;
constexpr int kLayerIgnoredByTap = 27;
constexpr float kTapRange = 300;

// Cell bounds, inclusive at both ends: left and right run along the grid's local x, back and front
// along its local z. In world space the camera code maps back to front onto x, and left to right
// onto z with the sign turned.
struct GridLimits {
    int left, right, back, front, top;
};
// Indexed by grid number. Entry 0 spans -1 to 2 both ways, a floor of 4 by 4 cells; the last spans
// -2 to 2, 5 by 5.
constexpr GridLimits kGrids[] = {
    {-1, 2, -1, 2, 2}, {-1, 2, -2, 2, 2}, {-1, 2, -2, 2, 3}, {-2, 2, -2, 2, 3}, {-2, 2, -2, 2, 4},
};

// Pixels to inches; a device that reports no density counts as the common phone density.
float Inches(float pixels) { return pixels / (Settings::DPI > 0 ? Settings::DPI : 163.0f); }

// Shrinks v toward zero. The clamp makes a long frame stop the motion instead of reversing it:
// with 8 * dt, any dt from 0.125 s up gives exactly zero.
Vector2 MoveToward(Vector2 v, float fraction) { return v + (Vector2::zero() - v) * Mathf::Clamp01(fraction); }

}  // namespace

// Opens the editor on a fresh car in slot 0. The limits must be set before the arrow and floor are
// laid out, and the car must be loaded before the editing routine starts to frame it.
void Game::MoveToBuild(int Grid) {
    // A second copy of the routine would place two blocks per tap.
    StopCoroutine("IsBuilding");
    SelectedGrid = Grid;
    HideInventoryMinimumArrows();
    SetDecalColor(0);

    ShowInventoryChallenge(CData.empty() || !CData[0] ? nullptr : &CData[0]->BlockDictionary);

    const CraftType* plate = TypeOf(static_cast<int>(Types::Plate));
    if (plate && !plate->Pieces.empty() && plate->Pieces[0].Inv && plate->Pieces[0].Inv->transform()->childCount() > 0)
        SetLicensePlateText(plate->Pieces[0].Inv->transform()->GetChild(0)->gameObject(), 0);

    // Flagged types start on the piece before the one LowestSetLocked reports: 3 gives piece 2,
    // while 0 would give -1 and is clamped to 0. Other types start on piece 0.
    for (int t = 0; t < static_cast<int>(CraftTypes.size()); ++t) {
        CraftType& type = CraftTypes[static_cast<size_t>(t)];
        type.InventoryLastPiece = 0;
        if (type.InventoryForceHighest || type.InventoryDefaultToHighest)
            type.InventoryLastPiece = Mathf::Clamp(LowestSetLocked(t) - 1, 0, 9999);
    }

    // A number outside the table leaves the limits as they were.
    if (Grid >= 0 && Grid < static_cast<int>(std::size(kGrids))) {
        const GridLimits& g = kGrids[Grid];
        GridLimitLeft = g.left;
        GridLimitRight = g.right;
        GridLimitBack = g.back;
        GridLimitFront = g.front;
        GridLimitTop = g.top;
    }

    if (GridCubePrefab) GridCubePrefab->SetActive(false);
    if (TheGrid) TheGrid->gameObject()->SetActive(true);
    if (GridArrow) {
        GridArrow->SetActive(true);
        Transform* a = GridArrow->transform();
        // Centres the arrow between back and front, one cell beyond the left edge. Grid 0 gives x
        // = (2 - 1) * 0.5 = 0.5 and z = 1 + 1 = 2; the height stays as it was.
        a->SetLocalPosition(Vector3(static_cast<float>(GridLimitFront + GridLimitBack) * 0.5f, a->localPosition().y,
                                    static_cast<float>(1 - GridLimitLeft)));
    }

    if (TheGrid) {
        // Works on a copy of the child list, so destroying children cannot disturb the loop. The
        // template is spared because the floor below is cloned from it.
        std::vector<Transform*> old(TheGrid->children().begin(), TheGrid->children().end());
        for (Transform* child : old)
            if (!GridCubePrefab || child != GridCubePrefab->transform()) Destroy(child->gameObject());
    }

    if (GridCubePrefab) {
        Transform* tpl = GridCubePrefab->transform();
        for (int x = GridLimitLeft; x <= GridLimitRight; ++x)
            for (int z = GridLimitBack; z <= GridLimitFront; ++z) {
                GameObject* cube = Instantiate(GridCubePrefab.get(), tpl->parent());
                cube->transform()->SetLocalScale(tpl->localScale());
                cube->transform()->SetLocalRotation(tpl->localRotation());
                // Only the height comes from the template. x and z are the cell itself, which
                // BuildTap reads back from the local position of the cube that was hit.
                cube->transform()->SetLocalPosition(
                    Vector3(static_cast<float>(x), tpl->localPosition().y, static_cast<float>(z)));
                cube->SetActive(true);
            }
    } else {
        Log::Warning("Build editor: no floor cube template (GridCubePrefab); the grid has no floor");
    }

    // Slot 0 holds the car being edited; BuildTap and InventoryPress read it there.
    if (CData.empty()) CData.assign(CarSlots, nullptr);
    CData[0] = std::make_shared<ACreation>();
    std::string design;
    // A design handed over by TestDriveHandOff wins over the saved slot, so unsaved edits survive
    // the drive. Clearing the flag makes the next opening read the slot again.
    if (TestDrive) {
        design = TestDriveData;
        TestDrive = false;
    } else {
        design = Saver::Get("SlotData" + std::to_string(SelectedSaveSlot));
    }
    BuildFromSave(design, 0, true);

    PreviousWeight = 0;
    CalculateSturdiness();

    const Vector3 p = GridParent ? GridParent->position() : Vector3::zero();
    // Starting values only: BuildingFrame sets the destination anew each time it runs.
    CameraTargetDestination = Vector3(p.x, 2.89f, 3.5f);
    CameraLookState = 0;
    CameraTargetLook = p;
    CameraLookFactor = 20;
    CameraSwayFactor = 0;

    StartCoroutine("IsBuilding");
    ShowInventory(0);
}

// Runs until StopCoroutine ends it by name. The inertia and pinch state are locals, so each
// opening starts at rest.
Routine Game::IsBuilding() {
    CameraMoveFactor = 6;
    CameraTargetZoom = 60;
    CamOffset = Vector2(0, 0.75f);
    Vector2 inertia;
    bool twoFingers = false;
    // MainCar opens the grid before it starts tutorial step 3, so the state can still be 0 here.
    // The flag blocks orbiting and most inventory presses until the test button clears it at step
    // 31.
    if (TutorialState == 0 && TutorialActive) BuildingTutorial = true;
    while (true) {
        GameObject* unlock = UIObject("UnlockMenu");
        // Editing stands still while the unlock screen covers it; a missing screen counts as
        // closed.
        if (!unlock || !unlock->activeSelf()) BuildingFrame(inertia, twoFingers, Time::deltaTime);
        co_await NextFrame();
    }
}

// Handles one frame: touches first, then coasting and pinch, then the camera target from the
// resulting offset. CamOffset.x is the orbit angle in radians and CamOffset.y the height from 0 to
// 1.
void Game::BuildingFrame(Vector2& inertia, bool& twoFingers, float dt) {
    std::vector<CustomTouch>& touches = Menus::Touches;
    Vector2 p0, p1;
    // p0 takes the first position, zero meaning not yet filled, and p1 the last of the others. The
    // pair is used only when several fingers are down.
    for (const CustomTouch& t : touches) {
        if (p0 == Vector2::zero())
            p0 = t.position;
        else
            p1 = t.position;
    }
    const bool several = Input::touchCount() > 1;

    for (CustomTouch& t : touches) {
        const int finger = t.fingerId;
        const Vector2 pos = t.position;
        // Each case's own condition first: claiming a touch consumes it.
        if (t.phase == 0 && Menus::Began(t)) {
            SlidingFinger = finger;
            TouchStart = TouchLastFrame = pos;
            // Records the pair as the pinch baseline, so the first spread measured below is no
            // jump.
            if (several) {
                TwoFingersLastFrame[0] = p0;
                TwoFingersLastFrame[1] = p1;
            }
        } else if (t.phase == 1 && finger == SlidingFinger && touches.size() == 1 && Menus::Moved(t)) {
            // The first move only updates TouchLastFrame; sliding begins with the second. A finger
            // that barely trembles therefore still counts as a tap when it lifts.
            if ((TouchLastFrame != TouchStart || SlidThisFrame) && !twoFingers && !BuildingTutorial) {
                SlidThisFrame = true;
                const Vector2 d = pos - TouchLastFrame;
                // One inch of drag turns the orbit by one radian. At 163 pixels per inch, 163
                // pixels to the right lower x by 1 and add -0.15 to the inertia.
                CamOffset.x -= Inches(d.x);
                CamOffset.y += Inches(d.y * -0.75f);
                inertia.x -= Inches(d.x) * 0.15f;
                inertia.y -= Inches(d.y) * 0.15f;
            }
            // Updated even when the slide is refused, so the orbit does not leap once sliding is
            // allowed again.
            TouchLastFrame = pos;
        } else if (t.phase == 2 && finger == SlidingFinger && !BuildingTutorial && Menus::Stationary(t)) {
            // A resting finger brakes the coasting: at 60 frames a second the factor is 0.5, which
            // halves the inertia each frame.
            inertia = MoveToward(inertia, 30 * dt);
        } else if (t.phase == 3 && !SlidThisFrame && Menus::Ended(t)) {
            if (Camera* cam = Camera::main())
                BuildTap(cam->ScreenPointToRay(Vector3(pos.x, pos.y, 0)));
            else
                Log::Warning("Build editor: no main camera; the tap is dropped");
        }
    }

    // Runs after the touch loop, so the frame in which a finger lifts still sees SlidThisFrame and
    // does not take the end of a slide for a tap.
    if (touches.empty()) {
        SlidThisFrame = false;
        CamOffset.x += inertia.x;
        CamOffset.y += inertia.y * 0.75f;
    }
    if (several) {
        twoFingers = true;
        // Marks the pinch as a slide, so lifting the fingers places no block.
        SlidThisFrame = true;
        const float spread = (p0 - p1).magnitude() - (TwoFingersLastFrame[0] - TwoFingersLastFrame[1]).magnitude();
        // Fingers moving one inch apart lower the zoom target by 20, for example from 60 to 40.
        CameraTargetZoom = Mathf::Clamp(CameraTargetZoom + Inches(spread) * -20, 27.0f, 100.0f);
        TwoFingersLastFrame[0] = p0;
        TwoFingersLastFrame[1] = p1;
    } else {
        // Cleared only after the loop, so the finger left over from a pinch cannot orbit in its
        // first frame alone.
        twoFingers = false;
    }
    CamOffset.y = Mathf::Clamp(CamOffset.y, 0.0f, 1.0f);
    inertia = MoveToward(inertia, 8 * dt);

    // The orbit: the car's length lies along world x, its width along world z.
    const float a = CamOffset.x, h = CamOffset.y;
    const float sc = GridParent ? GridParent->localScale().x : 1.0f;
    const Vector3 P = GridParent ? GridParent->position() : Vector3::zero();
    const float D = CData.empty() || !CData[0] ? 0.0f : CData[0]->Dimensions.y;
    const float tall = D >= 1 ? D - 1 : 0.0f;
    const float w = Mathf::Max(Mathf::Max(static_cast<float>(GridLimitRight - GridLimitLeft) * 0.5f, tall), 0.0f);
    const float l = Mathf::Max(Mathf::Max(static_cast<float>(GridLimitFront - GridLimitBack) * 0.5f, tall), 0.0f);
    // Draws the orbit inward as the camera rises: 1 at height 0, about 0.58 at 0.75, and down to
    // 0.2 * sc at the top.
    const float k = Mathf::Max(1 - h * h * h, 0.2f * sc);
    const int m = Mathf::Max(Mathf::Max(GridLimitFront, GridLimitBack), Mathf::Max(GridLimitLeft, GridLimitRight));
    // Height range of the orbit. With the limits in kGrids m is 2 and the power is about 3.29, so
    // the first term, at least 4, decides.
    const float s = Mathf::Max(Mathf::Max(D, 1.0f) + 3, std::pow(static_cast<float>(m) + 0.5f, 1.3f));
    const float cx = P.x + sc * static_cast<float>(GridLimitFront + GridLimitBack) * 0.5f;
    const float cz = P.z + sc * static_cast<float>(-(GridLimitRight + GridLimitLeft)) * 0.5f;
    CameraTargetDestination = Vector3(cx + std::sin(a) * (l + 3.5f) * sc * k, P.y + 0.3f + h * sc * s,
                                      cz - std::cos(a) * (w + 3.5f) * sc * k);

    Transform* cam = transform();
    // The transform serves as a scratch pad: it is aimed, tilted by 4 degrees and read, then given
    // its old rotation back. Only the target angles leave this block.
    const Quaternion kept = cam->rotation();
    cam->LookAt(Vector3(cx, P.y + sc * D * 0.5f + 0.1f, cz));
    cam->Rotate(Vector3(4, 0, 0), Space::Self);
    CameraLookAngle(cam->eulerAngles());
    cam->SetRotation(kept);
}

void Game::BuildTap(const Ray& ray) {
    RaycastHit hit;
    if (!Physics::Raycast(ray, hit, kTapRange) || !hit.collider) return;
    GameObject* obj = hit.collider->gameObject();
    if (!obj || obj->layer == kLayerIgnoredByTap || CData.empty() || !CData[0] || !TheGrid) return;
    const Vector3 local = obj->transform()->localPosition();
    const Vec3 cell(local);
    // The neighbour on the tapped side: a block at (0, 1, 0) hit on a face whose grid-space normal
    // is (0, 1, 0) gives (0, 2, 0).
    const Vec3 target(local + TheGrid->InverseTransformDirection(hit.normal));

    ACreation& car = *CData[0];
    // A block removed this frame is still in the scene until the frame ends: it is no longer
    // part of the car.
    const ABlockPtr* placed = car.BlockDictionary.Find(cell);
    const bool carBlock = obj->layer == kLayerCarBlocks && placed && (*placed)->Block.get() == obj;

    // Delete and rotate modes end the tap even when it missed the car, so neither can fall through
    // to placing a block.
    if (BuildDelete) {
        if (carBlock) RemoveBlock(obj, cell);
        return;
    }
    if (BuildRotate) {
        if (carBlock) RotateBlock(cell);
        return;
    }
    if (SelectedInventorySlot < 0 || SelectedInventorySlot >= static_cast<int>(InventoryBlocksToShow.size()) ||
        !InventoryBlocksToShow[static_cast<size_t>(SelectedInventorySlot)])
        return;
    const int T = InventoryBlocksToShow[static_cast<size_t>(SelectedInventorySlot)]->Type;
    // On the floor the new block itself must be stackable, and -1 stands where a tapped block's
    // index would go. On the car, the block that was hit must be stackable instead.
    if (obj->layer == kLayerFloor) {
        if (IsStackable(T)) CreateBlock(T, SelectedInventoryPiece, DecalColor, target, hit.normal, false, 0, CurrentBlockIndex, -1);
        return;
    }
    if (!carBlock) return;
    int hitType = 0;
    // A block object's name is its type number as text; any other name ends the tap.
    if (!text::TryParseInt(obj->name, hitType) || !IsStackable(hitType)) return;
    CreateBlock(T, SelectedInventoryPiece, DecalColor, target, hit.normal, false, 0, CurrentBlockIndex,
                (*placed)->BlockIndex);
}

// Leaves without saving, so callers that want to keep the design call SaveGunData first.
// IsBuilding must stop before the camera is set, or its next frame would overwrite the
// destination.
void Game::ExitBuild() {
    Menus::Hid("InventoryMenu");
    CameraSwayFactor = 1;
    StopCoroutine("IsBuilding");
    CameraTargetDestination = Vector3(0, 2.89f, 1.5f);
    CameraLookAngle(Vector3(18, 0, 0));
    if (TheGrid) TheGrid->gameObject()->SetActive(false);
    if (GridArrow) GridArrow->SetActive(false);
    ShowCar();
    Menus::Sho("TickerMenu");
}

void Game::ShowGrid() {
    Menus::Sho("GridMenu");
    const int highest = HighestGrid(Level());
    for (int b = 0; b < static_cast<int>(GridUnlockRequirements.size()); ++b) {
        const std::string n = std::to_string(b);
        ui::SetText("GridUnlockValue" + n, text::FormatInt(GridUnlockRequirements[static_cast<size_t>(b)]));
        // Only the highest grid can be pressed. With highest at 2, grids 0 and 1 are disabled but
        // carry no lock box, 2 is enabled, and later ones show the box.
        ui::SetInteractable("GridButton" + n, b == highest);
        if (b > highest)
            Menus::Sho("GridUnlockBox" + n);
        else
            Menus::Hid("GridUnlockBox" + n);
    }
}

// Also called again after the music is toggled, to refresh the muted sign.
void Game::ShowSettings() {
    Menus::Sho("SettingsMenu");
    if (Menus::MuteMusic)
        Menus::Sho("SettingsMusicMuted");
    else
        Menus::Hid("SettingsMusicMuted");
    ui::SetText("SettingsFriendCode", Loc::L("MY FRIEND CODE") + ": " + Saver::Get("code"));
}
