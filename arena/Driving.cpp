// One driving model for every car: throttle and steering from -1/0/1 inputs, the engine and
// tyre sounds, nitro and the flip back onto the wheels.
#include <cmath>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Image.h"
#include "framework/Menus.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"

using namespace engine;

namespace {

constexpr const char* kZones[] = {"InGameLeft", "InGameRight", "InGameGo", "InGameStop"};
// Upper bound on the search in FlipLandingSpot. When it runs out, the last spot is used even if
// other cars are still near.
constexpr int kLandingPasses = 100;

// Looks a car up by index and gives null for an index outside CData. A slot inside the range can
// hold null too, so every caller tests the result before using it.
Game::ACreationPtr CarAt(int i) {
    if (i < 0 || i >= static_cast<int>(Game::CData.size())) return nullptr;
    return Game::CData[static_cast<size_t>(i)];
}

// The block record of a part of the car (its wheel or engine object).
const CarModel::ABlock* BlockOf(const CarModel::ACreation& car, const Transform* t) {
    if (!t) return nullptr;
    // The dictionary is keyed by the instance ID of the part's GameObject, so a part that has no
    // entry there yields null.
    const CarModel::ABlockPtr* b = car.BlockDictionaryObj.Find(t->gameObject()->GetInstanceID());
    return b ? b->get() : nullptr;
}

// A null part or one without a block record counts as not attached, so the throttle and steering
// code treats it like a part that came off.
bool PartAttached(const CarModel::ACreation& car, const Transform* t) {
    const CarModel::ABlock* b = BlockOf(car, t);
    return b && b->Attached;
}

bool WheelAttached(const CarModel::ACreation& car, size_t w) {
    return w < car.Wheels.size() && PartAttached(car, car.Wheels[w].get());
}

Vector3 MoveTowards(Vector3 from, Vector3 to, float maxDistance) {
    const Vector3 d = to - from;
    const float len = d.magnitude();
    // Landing exactly on the target when it is within reach prevents overshoot. The zero test
    // keeps the division below from dividing by a zero length.
    if (len <= maxDistance || len == 0) return to;
    return from + d / len * maxDistance;
}

// Ignores height, so a car in the air still crowds the ground below it.
float HorizontalDistance(Vector3 a, Vector3 b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Car 0 shows its flip charge in the in-game UI, the other cars on their own indicator image,
// which may be absent.
void SetFlipFill(const Game::ACreation& car, int i, float fill) {
    if (i == 0)
        ui::SetFill("InGameFlipBlackout", fill);
    else if (car.FlipIndicator)
        car.FlipIndicator->fillAmount = fill;
}

void ShowFlipIndicator(const Game::ACreation& car, bool on) {
    if (car.FlipIndicator && car.FlipIndicator->transform()->parent())
        car.FlipIndicator->transform()->parent()->gameObject()->SetActive(on);
}

// Everything of the car that the flip carries: bodies kinematic and colliders off, wheel blocks
// on a layer that meets nothing; and back.
void CarryCar(Game::ACreation& car, bool carried) {
    for (const auto& [cell, block] : car.BlockDictionary) {
        GameObject* go = block->Block.get();
        // Blocks that are no longer attached stay ordinary physics objects and are left out of the
        // flip.
        if (!go || !block->Attached) continue;
        if (block->Type == static_cast<int>(Game::Types::Wheel)) {
            // Wheel blocks change only their layer. The continue keeps their Rigidbody and
            // colliders untouched here; the wheel mesh colliders are switched in the loop at the
            // end.
            go->layer = carried ? Game::Layers::FlippingWheels : Game::Layers::Wheels;
            continue;
        }
        if (auto* rb = go->GetComponent<Rigidbody>()) rb->SetKinematic(carried);
        for (Collider* c : go->GetComponents<Collider>()) c->SetEnabled(!carried);
    }
    for (const auto& mc : car.WheelMeshColliders)
        if (mc) mc->SetEnabled(!carried);
}

}  // namespace

// t is the throttle of the whole car and picks which rpm limit applies; d is the input of this one
// wheel and scales the torque, so a detached wheel with d = 0 gets none.
float Game::DriveTorque(const ACreation& car, int t, int d, float rpm, float massRpmScalar) {
    // Heavier cars reach their limit at lower rpm. With massRpmScalar 0.5, Mass 384 gives s = 0.5
    // + 0.5 * 2 = 1.5, so a MaxRPM of 300 cuts the drive at 200 rpm. Mass 192 gives s = 1 whatever
    // the scalar.
    const float s = (1 - massRpmScalar) + massRpmScalar * car.Mass / 192;
    const float maxRpm = Mathf::Max(1.0f, car.MaxRPM());
    if (s > 0) {
        if (t == -1 && rpm < -maxRpm / s) return 0;
        // Nitro raises only the forward limit, by up to 200 before the division by s. Past a limit
        // the wheel gets no torque but is not braked here.
        if (t == 1 && rpm > (maxRpm + car.NitroBoost * 200) / s) return 0;
    }
    const int wheels = Mathf::Max(1, static_cast<int>(car.Wheels.size()));
    // The car's torque is split over the size of Wheels, attached or not. Grip 2 without nitro on
    // four wheels gives (400 + 100 + 100) * 3 / 4 = 450 per wheel; full nitro raises that to 675.
    return (static_cast<float>(car.StatValues[StatGrip]) * 200 + 100 + car.NitroBoost * 300 + 100) *
           static_cast<float>(d) * 3 / static_cast<float>(wheels);
}

void Game::CarAcceleration(int Index, int Value) {
    const ACreationPtr ptr = CarAt(Index);
    if (!ptr) return;
    ACreation& car = *ptr;
    const float dt = Time::deltaTime;
    int t = Value;
    // A missing engine or a running flip outranks nitro, and nitro replaces only a neutral input,
    // so the driver can still brake during a boost.
    if (!PartAttached(car, car.Engine.get()) || car.Flipping)
        t = 0;
    else if (car.NitroBoost > 0 && Value == 0)
        t = 1;  // nitro drives the car on its own
    // CarSteering reads this for the launch and braking sound, so it holds the throttle actually
    // applied, not the raw input.
    car.AccelerationValue = t;

    float rpm0 = 0;
    for (size_t w = 0; w < car.WheelColliders.size(); ++w) {
        WheelCollider* wc = car.WheelColliders[w].get();
        if (!wc) continue;
        const float rpm = wc->rpm();
        // The engine sound follows the first wheel collider alone; if that one is null, rpm0 stays
        // 0.
        if (w == 0) rpm0 = rpm;
        const int d = WheelAttached(car, w) ? t : 0;
        if (w < car.WheelIsFront.size() && !car.WheelIsFront[w]) {
            // The rear slides when braking or reversing.
            WheelFrictionCurve c = wc->sidewaysFriction();
            c.stiffness = d == -1 ? 0.5f : 1.0f;
            wc->SetSidewaysFriction(c);
        }
        wc->SetMotorTorque(DriveTorque(car, t, d, rpm, MassRPMScalar));
        if (w < car.WheelsVisible.size() && car.WheelsVisible[w]) {
            const float side = w < car.WheelIsLeft.size() && car.WheelIsLeft[w] ? -1.0f : 1.0f;
            // Left and right wheels turn in opposite directions about their own Y axis. At 60 rpm
            // a wheel turns 240 degrees a second.
            car.WheelsVisible[w]->Rotate(Vector3(0, side * rpm * dt * 4, 0), Space::Self);
        }
    }
    // The pitch ceiling eases toward a target between 0.2 and 1.2: 500 rpm gives 0.7, and reverse
    // rpm clamps to 0.2.
    car.RPMPitchLimit += (Mathf::Clamp(rpm0 * 0.001f, 0.0f, 1.0f) + 0.2f - car.RPMPitchLimit) * Mathf::Clamp01(dt);
    car.Pitch += (t != 0 ? 1.0f : -1.0f) * dt;
    car.Pitch = Mathf::Clamp(car.Pitch, 0.0f, car.RPMPitchLimit);
    // Added after the clamp, so the boost does not pile up: the next call clamps Pitch back to the
    // ceiling before adding it again.
    car.Pitch += car.NitroBoost * 0.3f;
}

void Game::CarSteering(int Index, int Value) {
    const ACreationPtr ptr = CarAt(Index);
    if (!ptr) return;
    ACreation& car = *ptr;
    const float dt = Time::deltaTime;
    bool anyGrounded = false;
    for (size_t w = 0; w < car.WheelColliders.size(); ++w) {
        WheelCollider* wc = car.WheelColliders[w].get();
        if (wc && wc->isGrounded()) anyGrounded = true;
        if (w >= car.WheelIsFront.size() || !car.WheelIsFront[w]) continue;
        const bool left = w < car.WheelIsLeft.size() && car.WheelIsLeft[w];
        const int e = WheelAttached(car, w) && !car.Flipping ? Value : 0;
        // Eases toward 30 degrees either way. With dt 0.02 each step closes 20% of the gap: 0, 6,
        // 10.8. Clamp01 stops a long frame from overshooting. SteerAngle belongs to the car but is
        // stepped once per front wheel, so two front wheels ease it twice per call.
        car.SteerAngle += (static_cast<float>(e) * 30 - car.SteerAngle) * Mathf::Clamp01(dt * 10);
        float steer = car.SteerAngle * 0.8f;
        // The player's outer front wheel turns half as far.
        if (Index == 0 && ((e == 1 && left) || (e == -1 && !left))) steer *= 0.5f;
        if (wc) wc->SetSteerAngle(steer);
        if (car.SeatWheel) car.SeatWheel->SetLocalEulerAngles(Vector3(0, 0, -car.SteerAngle));
        if (w < car.WheelMeshColliders.size() && car.WheelMeshColliders[w])
            car.WheelMeshColliders[w]->transform()->SetLocalEulerAngles(
                Vector3(0, (left ? 0.0f : 180.0f) + car.SteerAngle * 0.45f, 90));
        if (w < car.WheelVerticalAxles.size() && car.WheelVerticalAxles[w])
            car.WheelVerticalAxles[w]->SetLocalEulerAngles(Vector3(0, car.SteerAngle * 0.7f, 0));
    }
    if (Index != 0) return;

    // The player's tyre sound and wheel dust.
    const Vector3 v = car.SeatRigidbody ? car.SeatRigidbody->velocity() : Vector3::zero();
    const float speed = v.magnitude();
    const float maxRpm = Mathf::Max(1.0f, car.MaxRPM());
    float rate = 10;
    bool braking = car.AccelerationValue == -1 && speed > 3;
    // An angle of 90 degrees or more between velocity and seat forward means the car moves
    // backwards. The speed test comes first because a zero velocity has no direction. Reversing
    // therefore makes no braking screech, and the volume follows more slowly.
    if (speed > 0 && car.Seat && Vector3::Angle(v, car.Seat->forward()) >= 90) {
        rate = Value == 0 ? 5.0f : 1.0f;  // rolling backwards
        braking = false;
    }
    // Wheelspin on pulling away: 0.7 at a standstill, 0.35 at speed 7.5 and nothing from 15 up.
    const float launch =
        car.AccelerationValue == 1 && anyGrounded ? Mathf::Max(0.0f, 1 - speed / 15) * 0.7f : 0.0f;
    // Cornering adds nothing up to speed 10. At speed 14 with a MaxRPM of 300 it is 0.75 * 4 *
    // 0.17 = 0.51; cars with a higher MaxRPM need more speed for the same screech.
    const float corner = anyGrounded ? Mathf::Clamp(std::fabs(static_cast<float>(Value) * 0.75f) *
                                                        Mathf::Max(speed - 10, 0.0f) * 0.17f * (300 / maxRpm),
                                                    0.0f, 99999.0f)
                                     : 0.0f;
    const float f = Mathf::Clamp01(launch + (braking && anyGrounded ? 1.0f : 0.0f) + corner);
    float tyreVolume = 0;
    if (AudioSource* tyre = car.TireAudioSource.get()) {
        // The target volume peaks at 0.35, and rate sets how fast the volume gets there.
        tyre->volume += (f * 0.35f - tyre->volume) * Mathf::Clamp01(rate * dt);
        tyreVolume = tyre->volume;
    }
    for (size_t w = 0; w < car.WheelParticleEmitters.size(); ++w) {
        ParticleSystem* dust = car.WheelParticleEmitters[w].get();
        if (!dust) continue;
        const bool grounded = w < car.WheelColliders.size() && car.WheelColliders[w] && car.WheelColliders[w]->isGrounded();
        // A grounded wheel keeps its dust while either the screech is audible or the car is moving
        // at 5 or more, so fading sound and dust end together at low speed.
        if (!grounded || (tyreVolume < 0.1f && speed < 5)) {
            dust->emission.enabled = false;
            continue;
        }
        dust->emission.enabled = true;
        // With f = 1, speed 15 and a MaxRPM of 300, alpha is 0.2 + 0.1 = 0.3, and half that on
        // front wheels.
        float alpha = f * 0.2f + speed * (300 / maxRpm) / 150;
        if (w < car.WheelIsFront.size() && car.WheelIsFront[w]) alpha *= 0.5f;
        dust->main.startColor = MinMaxGradient(Color(1, 1, 1, alpha));
    }
}

void Game::SetEngineSound(int i) {
    const ACreationPtr car = CarAt(i);
    if (!car || !car->EngineAudioSource) return;
    AudioSource* src = car->EngineAudioSource.get();
    src->pitch = car->Pitch + 0.5f;
    const float T = Time::time;
    // A tremor whose rate depends on the index keeps several engines from pulsing in step. It
    // starts only above Pitch 0.4. At Pitch 1 the volume is 0.216, give or take 0.032; at Pitch 0
    // it is a steady 0.096.
    float volume = (std::sin((2 * static_cast<float>(i) + 40) * T) * 0.2f * Mathf::Clamp(car->Pitch - 0.4f, 0.0f, 999.0f) + 0.8f) *
                   0.3f * (car->Pitch * 0.5f + 0.4f);
    if (i != 0) volume *= 0.4f;
    src->volume = volume;
}

Routine Game::Nitro(int Index) {
    const ACreationPtr car = CarAt(Index);
    // The button row starts it unchecked: a car on cool-down or without nitros does nothing.
    if (!car || car->NitroOnCooldown || car->NitrosRemaining < 1) co_return;
    // Set before the first wait, so a second press cannot spend another nitro. NitroParallel
    // clears it, well after the boost below has ended.
    car->NitroOnCooldown = true;
    car->NitrosRemaining -= 1;
    if (Index == 0) {
        ui::SetInteractable("InGameNitro", false);
        ui::SetText("InGameNitroTimer", text::FormatInt(car->NitrosRemaining));
    }
    StartCoroutine(NitroParallel(Index));
    if (car->NitroAudioSource) car->NitroAudioSource->Play();
    if (car->NitroParticleEmitter) car->NitroParticleEmitter->Play();

    // Rise over 0.5 s, hold 2 s, fall over 1 s.
    car->NitroBoost = 0;
    for (float r = 0;;) {
        co_await NextFrame();
        r += 2 * Time::deltaTime;
        if (r >= 1) break;
        car->NitroBoost = r;
    }
    co_await WaitForSeconds(2);
    car->NitroBoost = 1;
    for (float g = 0;;) {
        co_await NextFrame();
        g += Time::deltaTime;
        if (g >= 1) break;
        car->NitroBoost = 1 - g;
    }
    car->NitroBoost = 0;
}

// Runs beside Nitro and owns the cool-down: about 2 s with the particles on while the blackout
// fills, then 5 s while it drains. Only then can the car use nitro again.
Routine Game::NitroParallel(int Index) {
    const ACreationPtr car = CarAt(Index);
    if (!car) co_return;
    const bool you = Index == 0;
    for (float elapsed = 0; elapsed < 2; elapsed += Time::deltaTime) {
        if (you) {
            ui::SetFill("InGameNitroBlackout", elapsed * 0.5f);
            CameraSwayFactor = Mathf::Max(CameraSwayFactor, 0.5f);
            CameraSwaySpeed = Mathf::Max(20.0f, CameraSwayFactor);
        }
        co_await NextFrame();
    }
    if (car->NitroParticleEmitter) car->NitroParticleEmitter->Stop();
    if (you) ui::SetFill("InGameNitroBlackout", 1);
    for (float c = 0;;) {
        co_await NextFrame();
        c += Time::deltaTime / 5;
        if (c >= 1) break;
        if (you) ui::SetFill("InGameNitroBlackout", 1 - c);
    }
    if (you) {
        ui::SetFill("InGameNitroBlackout", 0);
        // With no nitros left the button stays disabled, though the cool-down flag is still
        // cleared below.
        if (car->NitrosRemaining > 0) ui::SetInteractable("InGameNitro", true);
    }
    car->NitroOnCooldown = false;
}

Vector3 Game::FlipLandingSpot(Vector3 spot, Vector3 arena, Vector3 worldDimensions, const std::vector<Vector3>& others,
                              RandomStream& random) {
    // The quarter is judged from arena.x along x and from 0 along z, and the bounds below use the
    // same centre.
    const float sx = spot.x - arena.x >= 0 ? 1.0f : -1.0f;
    const float sz = spot.z >= 0 ? 1.0f : -1.0f;
    const float wx = worldDimensions.x - 5, wz = worldDimensions.z - 5;
    const float px = spot.x, pz = spot.z;
    // A car beyond the bounds, which lie 5 units inside worldDimensions, is first pulled up to 5
    // units toward the centre line on that axis.
    if (std::fabs(px - arena.x) > wx) spot = MoveTowards(spot, Vector3(arena.x, spot.y, spot.z), 5);
    if (std::fabs(pz) > wz) spot = MoveTowards(spot, Vector3(spot.x, spot.y, 0), 5);
    // Toward the corner diagonally opposite the car's quarter, in 5-unit steps while crowded.
    Vector3 aim(arena.x - wx * sx, spot.y, -wz * sz);
    for (int pass = 0; pass < kLandingPasses; ++pass) {
        bool crowded = false;
        for (const Vector3& c : others)
            if (HorizontalDistance(c, spot) < 8) crowded = true;
        // The first pass never stops here, so a flip shifts the car even when nobody is near.
        // After that the search ends at the first spot with no other car within 8 units.
        if (pass > 0 && !crowded) break;
        spot = MoveTowards(spot, aim, 5);
        // Once the aim is nearly reached and the spot may still be crowded, a random aim inside
        // the bounds keeps the search moving.
        if (Vector3::Distance(spot, aim) < 4)
            aim = Vector3(arena.x + random.Range(-wx, wx), spot.y, random.Range(-wz, wz));
    }
    return spot;
}

// Keeps only the heading of the seat, so the car lands level and facing the way it faced before.
Quaternion Game::FlipSetDownRotation(Vector3 seatForward) {
    seatForward.y = 0;
    // Straight up or down has no heading.
    if (seatForward.sqrMagnitude() < 1e-10f) return Quaternion::LookRotation(Vector3::forward(), Vector3::up());
    return Quaternion::LookRotation(seatForward, Vector3::up());
}

Routine Game::FlipCar(int i) {
    const ACreationPtr car = CarAt(i);
    if (!car || car->Flipping) co_return;
    // While this is set, CarAcceleration and CarSteering treat the input as 0 and a second FlipCar
    // returns at once.
    car->Flipping = true;
    car->LastFlip = MatchTime();
    if (i != 0)
        ShowFlipIndicator(*car, true);
    else
        for (const char* zone : kZones) Menus::Hid(zone);

    // Charge; the player's second press clears Flipping and so cancels it.
    const float flipTime = car->Health <= 0 ? 4.0f : 2.0f;
    // In a test drive the charge starts full, so the loop ends after a single frame.
    float p = TestDrive ? 1.0f : 0.0f;
    while (car->Flipping) {
        SetFlipFill(*car, i, p);
        co_await NextFrame();
        p += Time::deltaTime / flipTime;
        if (p >= 1) break;
    }
    // A finished charge leaves Flipping set, so a cleared flag here means a cancel. Leaving before
    // TakeDamage means a cancelled flip does not change the car's health.
    if (!car->Flipping) co_return;

    TakeDamage(i, -0.15f);
    if (i == 0) ui::SetInteractable("InGameFlip", false);
    if (car->Dead || car->Quit) {
        if (i != 0) ShowFlipIndicator(*car, false);
        co_return;
    }
    if (!car->Seat || !car->Creation) {
        car->Flipping = false;
        co_return;
    }

    // Lift.
    Transform* seat = car->Seat.get();
    Vector3 forward = seat->forward();
    forward.y = 0;
    GameObject* pivot = GameObject::Create("FlipPivot");
    if (FragmentsHolder) pivot->transform()->SetParent(FragmentsHolder->transform(), false);
    // The pivot sits at the car's centre with the seat's rotation, so turning it to finalRot
    // levels the seat and swings the car about its middle.
    pivot->transform()->SetPositionAndRotation(car->Center, seat->rotation());
    CarryCar(*car, true);
    co_await NextFrame();
    // The car's object can go away during a wait, so it is tested again after each one before use.
    if (!car->Creation) co_return;

    Transform* pt = pivot->transform();
    car->Creation->SetParent(pt, true);
    const Quaternion startRot = pt->rotation();
    const Quaternion finalRot = FlipSetDownRotation(forward);
    const Vector3 startPos = pt->position();
    const float k = car->Creation->localScale().x;
    const Vector3 arena = Arena ? Arena->position() : Vector3(WorldX(), 100, 0);
    // Height that puts the wheels just above the floor. With arena.y 100, scale 1, Dimensions.y 2
    // and a wheel radius of 0.5 it is 100 + 1.5 + 0.5 = 102. The last term makes up for any gap
    // between pivot and Center.
    Vector3 finalPos(startPos.x,
                     arena.y + k * (car->Dimensions.y * 0.5f + WheelColliderRadius) + 0.5f + (startPos.y - car->Center.y),
                     startPos.z);
    std::vector<Vector3> others;
    for (size_t j = 0; j < CData.size(); ++j)
        if (static_cast<int>(j) != i && CData[j]) others.push_back(CData[j]->Center);
    finalPos = FlipLandingSpot(finalPos, arena, WorldDimensions, others, MatchRandom);

    // Carry it over in 0.5 s.
    for (float q = 0; q < 1; q += 2 * Time::deltaTime) {
        const float c = Mathf::Clamp01(q);
        // Smoothstep: starts and stops gently. A quarter of the time covers about 0.16 of the way,
        // half the time exactly half.
        const float h = 3 * c * c - 2 * c * c * c;
        pt->SetPositionAndRotation(startPos + (finalPos - startPos) * h, Quaternion::Lerp(startRot, finalRot, h));
        SetFlipFill(*car, i, 1 - q);
        co_await NextFrame();
        if (!car->Creation) co_return;
    }

    // Set down.
    pt->SetPositionAndRotation(finalPos, finalRot);
    SetFlipFill(*car, i, 0);
    if (i != 0) {
        ShowFlipIndicator(*car, false);
    } else {
        ui::SetInteractable("InGameFlip", true);
        for (const char* zone : kZones) Menus::Sho(zone);
    }
    // The car must leave the pivot before the pivot is destroyed, or it would be destroyed along
    // with it.
    car->Creation->SetParent(nullptr, true);
    Destroy(pivot);
    // Physics comes back only once the car stands at its final pose, and Flipping is cleared last
    // so that input stays off until then.
    CarryCar(*car, false);
    car->Flipping = false;
}
