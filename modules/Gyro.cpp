/*
 * Turns touches and the gyroscope's attitude into the rotation of its own transform and, in
 * gyroscope mode, into a walk as well. Awake picks the mode from the stored preference and Start
 * reads the swipe gain. UpdateGyro then works in two passes: input first changes Rotation and
 * Movement, and those values plus the recoil are then applied to the transform. In gyroscope mode
 * Rotation.y is a heading correction that ReorientGyro measures, while in swipe mode Rotation is
 * the view angle itself. The working state is static, so all instances share it.
 */
#include "modules/Gyro.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/platform/Device.h"
#include "engine/platform/PlayerPrefs.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "modules/Guns.h"

using namespace engine;

BLOCKBOUT_COMPONENT(Gyro);

namespace {
// A stored or passed gain as the swipe look uses it: finite and within 0.1 .. 1.9.
float ClampSensitivity(float v) { return v < 0.1f ? 0.1f : std::min(v, 1.9f); }
}  // namespace

Gyro::Gyro() {
    OnMessage("ResetVariables", [this]() { ResetVariables(); });
    OnRoutine("ReorientGyro", [this]() { return ReorientGyro(); });
}

// UpdateGyro reads the shared copies of the invert, movement and turning flags, so a change to
// those fields takes effect at the next Awake or ResetVariables.
void Gyro::Fields(FieldIO& io) {
    io("DefaultYRotation", DefaultYRotation);
    io("SwipeIsInverted", SwipeIsInverted);
    io("CameraKickback", CameraKickback);
    io("AllowMovement", AllowMovement);
    io("AllowTurning", AllowTurning);
}

void Gyro::Awake() {
    // 1.
    Menu = GetComponent<Menus>();
    RotFix = Quaternion(0, 0, 1, 0);
    // 2.
    HasGyro = Input::gyroSupported();
    if (HasGyro) Input::gyro().enabled = true;
    // 3.
    std::string stored = PlayerPrefs::GetString("UseGyro");
    if (stored != "true" && stored != "false") {
        stored = HasGyro ? "true" : "false";
        PlayerPrefs::SetString("UseGyro", stored);
    }
    // HasGyro must be set before this call, because ToggleGyro tests it: a stored "true" on a
    // device without a gyroscope ends in swipe mode and is written back as "false".
    ToggleGyro(stored == "true");
    // 4.
    InvertSwipe = SwipeIsInverted;
    AllowingMovement = AllowMovement;
    AllowingTurning = AllowTurning;
}

void Gyro::Start() {
    if (Saver::Get("SwipeSensitivity").empty()) Saver::Set("SwipeSensitivity", 1.0f);
    const float stored = Saver::GetFloat("SwipeSensitivity");
    // The save file is outside input: a value the swipe look cannot use is brought into range.
    if (!std::isfinite(stored)) {
        Log::Warning("Gyro: the stored swipe sensitivity is not a number; taking 1");
        // NaN fails both comparisons in ClampSensitivity and would come out unchanged, so it
        // becomes 1 here. An infinity clamps normally, to 1.9 or 0.1.
        SwipeSensitivity = std::isnan(stored) ? 1.0f : ClampSensitivity(stored);
    } else {
        SwipeSensitivity = ClampSensitivity(stored);
    }
}

void Gyro::ToggleGyro(bool ShouldUse) {
    if (ShouldUse && HasGyro) {
        UseGyro = true;
        Guns::TiltedDown = true;
        PlayerPrefs::SetString("UseGyro", "true");
    } else {
        UseGyro = false;
        PlayerPrefs::SetString("UseGyro", "false");
    }
}

void Gyro::AdjustSwipeSensitivity(float Value) {
    if (std::isnan(Value)) {
        Log::Warning("Gyro: a swipe sensitivity that is not a number; unchanged");
        return;
    }
    // The clamped value is the one saved: 2.5 is stored as 1.9.
    SwipeSensitivity = ClampSensitivity(Value);
    Saver::Set("SwipeSensitivity", SwipeSensitivity);
    Saver::Save();
}

void Gyro::UpdateGyro() {
    const int W = Device::ScreenWidth();
    const float DPI = Settings::DPI > 0 ? Settings::DPI : 163;
    const float dt = Time::deltaTime;
    const float sigma = InvertSwipe ? -1.0f : 1.0f;

    // The desktop counts as the editor: the mouse turns the view unless a real finger is down.
    bool realFinger = false;
    for (const CustomTouch& t : Menus::Touches)
        if (t.fingerId >= 0 && t.fingerId != Input::kMouseFingerId) realFinger = true;

    if (UseGyro) {
        // 1. The thumb.
        bool used = false;
        if (AllowingMovement || AllowingTurning)
            for (CustomTouch& t : Menus::Touches) {
                if (t.position.x >= W / 2) continue;
                used = true;
                if (Menus::Began(t)) {
                    SwipeStart = t.position;
                } else if (Menus::Moved(t) || Menus::Stationary(t)) {
                    // The thumb acts as a joystick: its distance from SwipeStart sets a speed. At
                    // 163 DPI, 16.3 pixels to the right turn the view by 100 degrees per second.
                    if (AllowingTurning) Rotation.y += dt * (t.position.x - SwipeStart.x) / DPI * 1000;
                    Movement = (t.position.y - SwipeStart.y) / DPI * 326;
                }
                break;
            }
        if (!used) Movement = 0;
    } else {
        // 2. The finger.
        for (CustomTouch& t : Menus::Touches) {
            if (t.position.x >= W / 2) continue;
            // Once a real finger is down the mouse entry is passed over, so only one of them
            // drives the drag.
            if (t.fingerId == Input::kMouseFingerId && realFinger) continue;
            if (Menus::Began(t)) {
                SwipePositionLastFrame = t.position;
            } else if (Menus::Moved(t) || Menus::Stationary(t)) {
                const float k = DPI / 163;
                // Here the step since the last frame counts, so no dt is applied. At 326 DPI k is
                // 2, and a 20 pixel drag at gain 1 turns 10 degrees. Inversion affects the
                // vertical axis only.
                Rotation.x -= sigma * (t.position.y - SwipePositionLastFrame.y) / k * SwipeSensitivity;
                Rotation.y += SwipeSensitivity * (t.position.x - SwipePositionLastFrame.x) / k;
                SwipePositionLastFrame = t.position;
            }
            break;
        }
    }
    // 3.
    const float kick = CameraKickback ? -45 * Guns::GunShotBounce : 0;
    if (UseGyro) {
        // 4.
        TargetRotation = Quaternion::Slerp(TargetRotation, Input::gyro().attitude * RotFix, 20 * dt);
        // The rotation is rebuilt from the sensor each frame, so the Rotate calls below add their
        // full angles once instead of piling up.
        transform()->SetRotation(Quaternion::Euler(90, 90, 0) * TargetRotation);
        if (AllowingMovement) {
            const float psi = transform()->eulerAngles().y * Mathf::Deg2Rad;
            transform()->SetPosition(transform()->position() +
                                     Vector3(std::sin(psi), 0, std::cos(psi)) * (Movement * dt));
        }
        transform()->Rotate(Vector3::up(), Rotation.y, Space::World);
        transform()->Rotate(Vector3::right(), kick - TiltOffset, Space::Self);
    } else {
        // 5.
        transform()->SetRotation(
            Quaternion::Lerp(transform()->rotation(), Quaternion::Euler(kick + Rotation.x, Rotation.y, 0), 10 * dt));
    }
}

void Gyro::ResetVariables() {
    // 1.
    if (!UseGyro) Rotation = Vector2(0, 0);
    Movement = 0;
    // 2.
    const Vector3 mouse = Input::mousePosition();
    // Restarting from the current pointer keeps a drag already under way from jumping by the
    // distance to an old position.
    SwipePositionLastFrame = Vector2(mouse.x, mouse.y);
    // 3.
    TiltOffset = 24;
    InvertSwipe = SwipeIsInverted;
    AllowingMovement = AllowMovement;
    AllowingTurning = AllowTurning;
    // 4.
    StartCoroutine("ReorientGyro");
}

void Gyro::OnApplicationFocus(bool focused) {
    if (focused) StartCoroutine("ReorientGyro");
}

Routine Gyro::ReorientGyro() {
    // 1.
    if (Menus::HoldAds) co_return;
    // 2.
    if (!UseGyro) {
        Rotation.y = DefaultYRotation;
        co_return;
    }
    // 3.
    co_await NextFrame();
    co_await NextFrame();
    transform()->SetRotation(Quaternion::Euler(90, 90, 0) * Input::gyro().attitude * RotFix);
    // The correction makes the current heading read as the default one: with a default of 90 and a
    // measured 30 it is 60, which UpdateGyro adds about the world's up axis.
    Rotation.y = DefaultYRotation - transform()->eulerAngles().y;
}
