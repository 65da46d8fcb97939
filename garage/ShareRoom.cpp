// The share room: the player's car small and alone in front of the camera, turned by a finger,
// zoomed by a pinch and shared through the system's share sheet; and the feature screen, which
// uses the same turning after a check with the game's server.
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Application.h"
#include "engine/render/ScreenCapture.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"

using namespace engine;

namespace {

// The inertia a drag of one inch gives, and the turn of one unit of inertia, degrees a frame.
constexpr float kDragInertia = 0.15f;
constexpr float kTurnDegrees = 150;
constexpr float kZoomNear = -17, kZoomFar = -22;

float Dpi() { return Settings::DPI > 0 ? Settings::DPI : 1.0f; }

Vector2 Toward0(Vector2 v, float fraction) { return v * (1 - Mathf::Clamp01(fraction)); }

void HideLoading() {
    if (Menus::LoadingMenu) Menus::LoadingMenu->SetActive(false);
}

}  // namespace

std::string Game::SharePicturePath() { return Application::PersistentDataPath() + "/Blockbout"; }

Routine Game::MoveToShare() {
    if (Menus* m = Menu.get()) co_await StartCoroutine(m->FadeLight(0.5f));
    if (CData.empty()) CData.assign(CarSlots, nullptr);
    CData[0] = std::make_shared<ACreation>();
    CData[0]->FaceData = Saver::Get("flag_Draw");
    BuildFromSave(Saver::Get("SlotData" + std::to_string(SelectedSaveSlot)), 0, false);
    Menus::Sho("CameraDustParticles");
    if (Menus* m = Menu.get()) StartCoroutine(m->FadeLight(0, 4));
    Menus::Sho("ShareMenu");
    StopCoroutine("ShareRoom");
    StartCoroutine("ShareRoom");
}

Routine Game::ExitShare() {
    Menus::Hid("ShareMenu");
    if (Menus* m = Menu.get()) co_await StartCoroutine(m->FadeLight(0.5f));
    ShowCar();
    Menus::Sho("TickerMenu");
    InitializeMainMenuCamera();
    if (Menus* m = Menu.get()) StartCoroutine(m->FadeLight(0));
    StopCoroutine("ShareRoom");
}

Routine Game::ShareRoom() {
    // A slot without a car (the feature screen before any car was shown) still turns nothing.
    ACreation* car = CData.empty() ? nullptr : CData[0].get();
    Transform* root = car ? car->Creation.get() : nullptr;
    const float d = car ? Mathf::Max(car->Dimensions.z, car->Dimensions.x) : 0.0f;
    Transform* cam = transform();
    CameraTargetDestination = Vector3(0, 2.5f, d * -0.2f * 0.5f - 16.8f);
    cam->SetPosition(CameraTargetDestination);
    CameraSwayFactor = 0.2f;
    CameraMoveFactor = 2.5f;
    if (DirectionalLight) DirectionalLight->SetEulerAngles(Vector3(40, 13, 263));
    if (root) {
        root->SetPosition(Vector3(0, 2.5f, -16));
        root->SetLocalScale(Vector3::one() * 0.2f);
        root->SetEulerAngles(Vector3(0, 90, 0));
        cam->LookAt(root);
    }
    CameraTargetRotation = cam->eulerAngles();
    CameraLookState = 1;  // hold the rotation just taken
    ShareInertia = Vector2::zero();
    while (true) {
        ShareRoomFrame(Time::deltaTime);
        co_await NextFrame();
    }
}

void Game::ShareRoomFrame(float dt) {
    const bool pinch = Input::touchCount() > 1;
    Vector2 p0 = Vector2::zero(), p1 = Vector2::zero();
    if (pinch)
        for (const CustomTouch& t : Menus::Touches) (p0 == Vector2::zero() ? p0 : p1) = t.position;
    for (CustomTouch& t : Menus::Touches) {
        const int finger = t.fingerId;
        if (Menus::Began(t)) {
            SlidingFinger = finger;
            TouchStart = TouchLastFrame = t.position;
            if (pinch) {
                TwoFingersLastFrame[0] = p0;
                TwoFingersLastFrame[1] = p1;
            }
        } else if (finger == SlidingFinger && Menus::Moved(t)) {
            SlidThisFrame = true;
            const Vector2 moved = t.position - TouchLastFrame;
            ShareInertia.x -= moved.x / Dpi() * kDragInertia;
            ShareInertia.y -= moved.y / Dpi() * kDragInertia;
            TouchLastFrame = t.position;
        } else if (finger == SlidingFinger && Menus::Stationary(t)) {
            ShareInertia = Toward0(ShareInertia, 30 * dt);
        }
    }
    if (Input::touchCount() == 0) SlidThisFrame = false;
    if (pinch) {
        const float spread = (p0 - p1).magnitude() - (TwoFingersLastFrame[0] - TwoFingersLastFrame[1]).magnitude();
        CameraTargetDestination.z = Mathf::Clamp(CameraTargetDestination.z + spread / Dpi() * 2, kZoomFar, kZoomNear);
        TwoFingersLastFrame[0] = p0;
        TwoFingersLastFrame[1] = p1;
        ShareInertia = Vector2::zero();
    }
    ShareInertia = Toward0(ShareInertia, 8 * dt);
    // The turn is per frame, not per second.
    if (ACreation* car = CData.empty() ? nullptr : CData[0].get())
        if (Transform* root = car->Creation.get())
            root->Rotate(Vector3(-kTurnDegrees * ShareInertia.y, kTurnDegrees * ShareInertia.x, 0), Space::World);
}

Routine Game::TakeScreen() {
    // An older picture must never go out with this share.
    const std::string path = SharePicturePath();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    ShareShotTaken = false;
    Menus::Hid("ShareMenu");
    const bool queued = ScreenCapture::CaptureScreenshot(path);
    co_await NextFrame();
    Menus::Sho("ShareMenu");
    ShareShotTaken = queued && std::filesystem::exists(path, ec);
    if (!ShareShotTaken) Log::Warning("No picture of the share room could be taken; the text is shared alone");
}

Routine Game::MoveToFeature() {
    Menus* m = Menu.get();
    if (m) m->LoadingExit(Loc::L("Loading"));
    HttpRequest request = HttpRequest::Get(Menus::GameScriptURL("Featured.php"));
    float waited = 0;
    while (Menus::KeepWaiting(request, waited)) {
        // The player closed the loading screen: the check ends without a word.
        if (!Menus::LoadingMenu || !Menus::LoadingMenu->activeSelf()) {
            request.Abort();
            co_return;
        }
        co_await NextFrame();
    }
    if (!Menus::LoadingMenu || !Menus::LoadingMenu->activeSelf()) co_return;
    if (!request.error().empty()) {
        Log::Warning("Featured check failed: " + request.error());
        if (m) m->Popup(Loc::L("Error"), Loc::L("TryLater"));
        HideLoading();
        co_return;
    }
    if (m) co_await StartCoroutine(m->FadeLight(0.5f));
    if (m) StartCoroutine(m->FadeLight(0));
    StopCoroutine("ShareRoom");
    StartCoroutine("ShareRoom");
    Menus::Hid("MainMenu");
    Menus::Hid("TickerMenu");
    // Without its screen the player would stand in an empty room with no way back.
    Menus::Sho("FeatureMenu");
    HideLoading();
}
