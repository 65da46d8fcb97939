// After every frame: the camera eases toward the targets the menus, the editor, the share room
// and the match set, and while a match runs the match display follows the cars.
#include <cmath>
#include <string>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "garage/Gran.h"

using namespace engine;

namespace {

// The arena floor lies at this height; shadows sit just above it.
constexpr float kFloorHeight = 100;
constexpr float kShadowHeight = 100.02f;
// A look direction shorter than this has no direction to speak of.
constexpr float kMinLookDistance = 1e-4f;

}  // namespace

// The display shows twice the measured speed. A speed of 30 reads 60 MPH in English; in other
// languages it is 48.27 before doubling and reads 97 with the translated unit.
std::string Game::SpeedText(float speed, const std::string& language) {
    const bool miles = language == "English";
    const float value = miles ? speed : speed * 1.609f;
    const std::string unit = miles ? "MPH" : Loc::L("KPH");
    return text::FormatInt(Mathf::RoundToInt(2 * value)) + "<size='26'> " + unit + "</size>";
}

// Picks a shadow shade from the block's height above the floor. At 100.75 the value is 0.25 and
// the index 10; from 101 up it is -1, meaning no shadow; at 100.501 or lower the clamp gives 19,
// so the indices run from 0 to 19.
int Game::ShadowMaterialIndex(float blockHeight) {
    const float a = Mathf::Clamp(kFloorHeight + 1 - blockHeight, 0.0f, 0.499f);
    if (a == 0) return -1;
    return static_cast<int>(std::floor(a * 40));
}

// Fades linearly with distance: 0.4 at the camera, 0.2 at 60 and nothing from 120 on.
float Game::GlareBrightness(float distanceFromCamera) {
    return Mathf::Max(0.0f, 0.4f - distanceFromCamera / 300);
}

void Game::LateUpdate() { AfterFrame(Time::deltaTime); }

// The order matters: the sway and the match display set the values that MoveCamera uses, so
// running it earlier would leave the camera a frame behind.
void Game::AfterFrame(float dt) {
    CameraSway.x += dt * 1.2f * CameraSwaySpeed;
    CameraSway.y += dt * 0.8f * CameraSwaySpeed;
    // The two phases advance at different rates, so pitch and yaw drift apart instead of swinging
    // together. At a factor of 1 each reaches 3 degrees.
    CameraSwayUsable = Vector2(CameraSwayFactor * 3 * std::sin(CameraSway.x), CameraSwayFactor * 3 * std::sin(CameraSway.y));
    if (IsDestruction) MatchDisplay(dt);
    MoveCamera(dt);
}

void Game::MatchDisplay(float dt) {
    if (CData.empty() || !CData[0]) return;
    ACreation& you = *CData[0];
    // This is still the velocity stored in the previous pass; the car loop below refreshes it from
    // the rigidbody.
    const float v = you.VelocityLastFrame.magnitude();
    // Held to at least 1 because it is a divisor below.
    const float maxRpm = Mathf::Max(1.0f, you.MaxRPM());

    if (InGameSpeedValue) InGameSpeedValue->text = SpeedText(v, Settings::Language);
    const float action =
        8 * static_cast<float>(Mathf::Max(you.AccelerationValue, 0)) + 1.5f * v * (300 / maxRpm - 0.3f * you.NitroBoost);
    // Closes part of the gap each frame, 20% at a dt of 0.02. The clamp keeps a long frame from
    // overshooting.
    CamActionSmoothed += (action - CamActionSmoothed) * Mathf::Clamp01(10 * dt);

    if (you.Dead || you.Quit) {
        // Follows the thrown driver; without a figure the camera keeps to the last point.
        CameraLookState = 2;
        CameraTarget = CharParams.empty() ? nullptr : CharParams[0].Body;
    } else {
        CameraLookState = 0;
        const float scale = you.Creation ? you.Creation->localScale().x : 1.0f;
        // Looks a little below the car's top: half its scaled height above the centre, less 0.2.
        CameraTargetLook = you.Center + Vector3(0, you.Dimensions.y * 0.5f * scale - 0.2f, 0);
    }
    // Comes after the smoothing, since the camera's distance and height depend on
    // CamActionSmoothed.
    CameraTargetDestination = DestructionCamPosition();
    CameraTargetZoom = 1.5f * CamActionSmoothed + 45 + (300 / maxRpm) * (1.5f * v / 30) * you.NitroBoost * 20;

    Transform* cam = transform();
    const Vector3 camPos = cam->position();
    for (size_t i = 0; i < CData.size(); ++i) {
        if (!CData[i]) continue;
        ACreation& car = *CData[i];
        if (car.AudioHolder && car.Seat) car.AudioHolder->SetPosition(car.Seat->position());
        if (car.SeatRigidbody) car.VelocityLastFrame = car.SeatRigidbody->velocity();

        for (size_t j = 0; j < car.Shadows.size(); ++j) {
            Transform* shadow = car.Shadows[j].get();
            if (!shadow) continue;
            // The height comes from the parent block, because the shadow itself is moved to the
            // floor and its own height would say nothing about the block.
            const Vector3 p = shadow->parent() ? shadow->parent()->position() : shadow->position();
            shadow->SetPosition(Vector3(p.x, kShadowHeight, p.z));
            // Set in world space, so the shadow lies flat however the block is tilted.
            shadow->SetEulerAngles(Vector3::zero());
            const int shade = ShadowMaterialIndex(p.y);
            shadow->gameObject()->SetActive(shade >= 0);
            if (shade < 0 || shade >= static_cast<int>(ShadowMats.size())) continue;
            if (j < car.ShadowRenderers.size() && car.ShadowRenderers[j])
                car.ShadowRenderers[j]->SetSharedMaterial(ShadowMats[static_cast<size_t>(shade)]);
        }

        if (!car.Dead && !car.Quit) {
            // Body and head follow the steering at different rates, 8 and 5, so the head trails
            // the body.
            car.BodyLean += (car.SteerAngle - car.BodyLean) * Mathf::Clamp01(8 * dt);
            if (i < CharParams.size() && CharParams[i].Body)
                CharParams[i].Body->SetLocalEulerAngles(Vector3(10, 0, -120 - car.BodyLean));
            car.HeadLean += (car.SteerAngle - car.HeadLean) * Mathf::Clamp01(5 * dt);
            if (car.GranScript) car.GranScript->LookPos = Vector3(car.HeadLean * 0.025f, 0.8f, 1);
        }

        // Health bars and light flares are updated only for the other cars.
        if (i == 0) continue;
        if (car.HealthBar && car.Seat) {
            Transform* bar = car.HealthBar->transform();
            bar->SetPosition(car.Seat->position() + Vector3(0, 1, 0));
            if ((camPos - bar->position()).sqrMagnitude() > kMinLookDistance * kMinLookDistance) {
                bar->LookAt(camPos);
                // LookAt points the bar's forward axis at the camera; the half turn makes it point
                // away.
                bar->Rotate(Vector3(0, 180, 0), Space::Self);
            }
        }
        for (const auto& flare : car.Lights)
            if (flare) flare->brightness = GlareBrightness(Vector3::Distance(flare->transform()->position(), camPos));
    }
}

void Game::CameraLookAngle(Vector3 Rot) {
    CameraTargetRotation = Rot;
    CameraLookState = 1;
}

void Game::CameraLookAt(Vector3 Point) {
    CameraTargetLook = Point;
    CameraLookState = 0;
}

void Game::CameraLookAt(Ref<Transform> Target) {
    CameraTarget = std::move(Target);
    CameraLookState = 2;
}

// Ratio is the weight of Target2: 0 looks at the first target, 1 at the second, 0.5 midway between
// them.
void Game::CameraLookAt(Ref<Transform> Target, Ref<Transform> Target2, float Ratio) {
    CameraTarget = std::move(Target);
    CameraTarget2 = std::move(Target2);
    CameraTargetRatio = Ratio;
    CameraLookState = 3;
}

void Game::ZoomCamera(float Target, float Speed) {
    ZoomSpeed = Speed * 10;
    // Stops the running zoom first; otherwise two coroutines would pull CameraTargetZoom toward
    // different targets.
    StopCoroutine("ChangeFieldOfView");
    StartCoroutine("ChangeFieldOfView", Target);
}

// Moves the zoom one step and stops exactly on Target, which the loop in ChangeFieldOfView needs
// in order to end. From 45 toward 60 with k = 0.5 the step is half of 15.2 and gives 52.6.
float Game::ZoomStep(float zoom, float Target, float dt, float speed) {
    const float k = Mathf::Min(dt * speed, 1.0f);
    // Aims a little past the target so that the easing arrives instead of creeping.
    if (zoom < Target) return Mathf::Min(zoom + (Target + 0.2f - zoom) * k, Target);
    return Mathf::Max(zoom + (Target - 0.2f - zoom) * k, Target);
}

Routine Game::ChangeFieldOfView(float Target) {
    while (CameraTargetZoom != Target) {
        CameraTargetZoom = ZoomStep(CameraTargetZoom, Target, Time::deltaTime, ZoomSpeed);
        co_await NextFrame();
    }
}

// The sign of Amount is ignored. An Amount of 1 gives a factor of 1.6 and a speed of 8; 0 gives a
// speed of 0, which freezes the sway where it is. The values hold until something sets them again.
void Game::ShakeCam(float Amount) {
    CameraSwayFactor = std::fabs(Amount) * 0.6f + 1;
    CameraSwaySpeed = std::fabs(Amount) * 8;
}

void Game::InitializeMainMenuCamera() {
    CameraTargetDestination = Vector3(0, 2.89f, 1.5f);
    // Position and rotation are set directly as well as through the targets, so the menu starts in
    // place instead of easing in from the last view.
    transform()->SetPosition(CameraTargetDestination);
    CameraLookAngle(Vector3(18, 0, 0));
    transform()->SetRotation(Quaternion::Euler(18, 0, 0));
    CameraTargetZoom = 60;
    CameraMoveFactor = CameraSwayFactor = CameraSwaySpeed = 1;
    if (!CameraDustParticles) CameraDustParticles = SceneObject("CameraDustParticles");
    if (CameraDustParticles) CameraDustParticles->SetActive(true);
}

void Game::UpdateCenter(int i) {
    if (i < 0 || i >= static_cast<int>(CData.size()) || !CData[static_cast<size_t>(i)]) return;
    ACreation& car = *CData[static_cast<size_t>(i)];
    if (!car.Seat) return;
    const float scale = car.Creation ? car.Creation->localScale().x : 1.0f;
    const Quaternion r = car.Seat->rotation();
    const Vector3 p = car.Seat->position();
    // The offsets are kept relative to the seat and unscaled, so they are rotated with it and
    // multiplied by the car's scale.
    car.Center = p + (r * car.CenterFromSeat) * scale;
    car.CenterFootprint = p + (r * car.CenterFootprintFromSeat) * scale;
}

Vector3 Game::DestructionCamPosition() {
    if (CData.empty() || !CData[0]) return CameraTargetDestination;
    ACreation& you = *CData[0];
    const float s = you.Creation ? you.Creation->localScale().x : 1.0f;
    const float H = you.Dimensions.y, D = you.Dimensions.z;
    if (!you.Dead && !you.Quit && you.Seat) {
        // Gives -1 for an upright car and 1 for one on its roof. Near 0 the car lies on its side,
        // where the sign could flip from frame to frame, so the last offset is kept.
        const float d = Vector3::Dot(you.Seat->up(), Vector3::down());
        if (std::fabs(d) > 0.2f) {
            const float sign = d > 0 ? 1.0f : -1.0f;
            Vector3 f = you.Seat->forward();
            // Only the horizontal heading counts. A car pointing straight up or down has none, and
            // a zero vector is used instead of normalizing a tiny length.
            f.y = 0;
            f = f.magnitude() > 1e-5f ? f.normalized() : Vector3::zero();
            // An upright car yields its heading and a car on its roof the reverse. The smoothing
            // swings the camera round over several frames when this changes.
            NormSmooth = Vector3::SmoothDamp(NormSmooth, f * -sign, VelVel, 0.2f, 3, Time::deltaTime);
            // More action draws the camera closer: a car of length 4 at scale 1 gives 6.93 at rest
            // and 5.73 at an action of 10.
            const float distance = D * 0.5f * s + 5 - (CamActionSmoothed * 0.12f + 0.07f);
            LastDestructionCamOffset = NormSmooth * distance;
        }
    }
    // A dead or departed car keeps its last offset, so the camera stays on the same side of the
    // centre.
    const Vector3 o = LastDestructionCamOffset;
    return Vector3(you.Center.x - o.x, H * 0.5f * s + 2 - 0.03f * CamActionSmoothed + you.Center.y - o.y,
                   you.Center.z - o.z);
}

void Game::MoveCamera(float dt) {
    Transform* cam = transform();
    // Covers a share of the remaining distance each frame, 2% at a factor of 1 and a dt of 0.02,
    // so the approach slows near the target.
    cam->SetPosition(Vector3::Lerp(cam->position(), CameraTargetDestination, dt * CameraMoveFactor));

    if (Camera* c = GetComponent<Camera>()) {
        c->fieldOfView = Mathf::Lerp(c->fieldOfView, CameraTargetZoom, 4 * dt);
        if (CameraTrainingItemHeld) CameraTrainingItemHeld->fieldOfView = c->fieldOfView;
    }

    // Read after the move, so the look direction fits the camera's new place.
    const Vector3 pos = cam->position();
    bool turn = false;
    Quaternion look;
    // A look at the point the camera stands on has no direction: the camera keeps its rotation.
    auto lookAt = [&](Vector3 point) {
        const Vector3 d = point - pos;
        if (d.sqrMagnitude() < kMinLookDistance * kMinLookDistance) return;
        look = Quaternion::LookRotation(d, Vector3::up());
        turn = true;
    };
    // When a followed target is gone, the camera falls back to the last point seen. The rotation
    // pauses for this frame, and state 0 takes over on the next.
    auto lost = [&] {
        CameraLookState = 0;
        CameraTargetLook = CameraTargetLast;
    };
    // State 0 looks at a point, 1 holds a fixed rotation, 2 follows one target and 3 a weighted
    // point between two.
    switch (CameraLookState) {
        case 0:
            lookAt(CameraTargetLook);
            break;
        case 1:
            look = Quaternion::Euler(CameraTargetRotation);
            turn = true;
            break;
        case 2:
            if (CameraTarget) {
                CameraTargetLast = CameraTarget->position();
                lookAt(CameraTargetLast);
            } else {
                lost();
            }
            break;
        case 3:
            if (CameraTarget && CameraTarget2) {
                CameraTargetLast = CameraTarget->position() * (1 - CameraTargetRatio) +
                                   CameraTarget2->position() * CameraTargetRatio;
                lookAt(CameraTargetLast);
            } else {
                lost();
            }
            break;
        default:
            break;
    }
    if (!turn) return;
    const Quaternion sway = Quaternion::Euler(CameraSwayUsable.x, CameraSwayUsable.y, 0);
    // With the sway on the right of the product, it tilts about the axes of the look rotation and
    // not those of the world.
    cam->SetRotation(Quaternion::Lerp(cam->rotation(), look * sway, dt * CameraLookFactor));
}
