// Collisions and damage: contacts summed per pair of cars over a short window, each closed
// window turned into damage, credit, torn-off blocks, sounds, a dust cloud and fragments; a
// car's health and bar; how hard its joints are to break.
#include <cmath>
#include <limits>
#include <string>

#include "arena/Coll.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "framework/Menus.h"
#include "garage/Game.h"

using namespace engine;

namespace {

using Layers = CarModel::Layers;

// Contacts at 0 s and 0.05 s share a window, one at 0.2 s is ignored, and one at 0.3 s opens the
// next.
constexpr float kWindowReopen = 0.25f;  // s: a new window opens this long after the last one opened
// Must stay below kWindowReopen: the gap gives DamageStep time to process the sum before a new
// window overwrites the timer and velocities.
constexpr float kWindowCollect = 0.1f;  // s: contacts count this long after a window opens

// Gives nullptr for a slot out of range and for an empty slot. The pointer is borrowed from CData,
// so a coroutine that needs the car after a wait must hold the shared pointer instead.
CarModel::ACreation* CarAt(int i) {
    if (i < 0 || i >= static_cast<int>(Game::CData.size())) return nullptr;
    return Game::CData[static_cast<size_t>(i)].get();
}

// The seven lists are indexed by the other car's slot and must all reach j. ResetMatchState sizes
// them together; until it has run, contacts for the car are dropped.
bool HasSlot(const CarModel::ACreation& car, int j) {
    const size_t n = static_cast<size_t>(j);
    return j >= 0 && n < car.CollidedTimer.size() && n < car.CollidedForce.size() && n < car.CollidedNormal.size() &&
           n < car.CollidedPos.size() && n < car.CollidedObj.size() && n < car.VelocityOfThisBeforeCollision.size() &&
           n < car.VelocityOfOtherBeforeCollision.size();
}

// The floor of 1 keeps the 300 / RevLimit factors finite. A limit of 300 gives factor 1, and 600
// gives 0.5.
float RevLimit(const CarModel::ACreation& car) { return Mathf::Max(1.0f, car.MaxRPM()); }

// The hit block's transform for a damage number; none once the block is gone.
Ref<Transform> HitTransform(const CarModel::ACreation& car, size_t s) {
    GameObject* hit = car.CollidedObj[s].get();
    return Ref<Transform>(hit ? hit->transform() : nullptr);
}

// Whole-list uniform choice; nullptr for an empty list.
std::shared_ptr<AudioClip> AnyOf(const std::vector<std::shared_ptr<AudioClip>>& list, RandomStream& random) {
    if (list.empty()) return nullptr;
    // Relies on the integer Range leaving out its upper bound, so the index stays below size().
    return list[static_cast<size_t>(random.Range(0, static_cast<int>(list.size())))];
}

}  // namespace

// Amount is a signed fraction of full health: -0.1 takes a tenth, a positive value heals. Test
// drives change nothing.
void Game::TakeDamage(int Index, float Amount) {
    if (TestDrive) return;
    ACreation* found = CarAt(Index);
    if (!found) return;
    ACreation& car = *found;
    // Returns before the bar is touched, so further hits on a car at zero do not restart the
    // animation or the red flash.
    if ((Amount < 0 && car.Health <= 0) || (Amount > 0 && car.Health >= 1)) return;
    car.Health = Mathf::Clamp(car.Health + Amount, 0.0f, 1.0f);
    if (car.HealthBarWhite) {
        Vector3 s = car.HealthBarWhite->localScale();
        s.x = car.Health;
        car.HealthBarWhite->SetLocalScale(s);
    }
    // The bar's trail and flash come with the in-match display, by name.
    if (car.HealthBarAnimation) StopCoroutine(car.HealthBarAnimation);
    car.HealthBarAnimation = {};
    if (HasHandler("AnimateHealthBar")) car.HealthBarAnimation = StartCoroutine("AnimateHealthBar", Index);
    if (car.Health <= 0) StartNamed("FlashRedHealthBar", Index);
}

// Values come from a default-constructed record, so the starting values are kept in one place.
// Call it once CData has its final size, since the contact lists get one entry per slot. Blocks,
// joints and mass are left alone.
void Game::ResetMatchState(ACreation& car) {
    const ACreation fresh;
    car.Health = fresh.Health;
    car.Dead = fresh.Dead;
    car.Quit = fresh.Quit;
    car.Quitting = fresh.Quitting;
    car.SoonToQuit = fresh.SoonToQuit;
    car.NeedToCheckAttachedBlocks = fresh.NeedToCheckAttachedBlocks;
    car.JointStrengthSmoothed = fresh.JointStrengthSmoothed;
    car.Ragdolled = fresh.Ragdolled;
    car.FinishTime = fresh.FinishTime;
    car.LastImpactCloud = fresh.LastImpactCloud;
    car.LastCrashSound = fresh.LastCrashSound;
    car.LastThudSound = fresh.LastThudSound;
    car.TouchingTarget = fresh.TouchingTarget;
    car.StatDamageDealt = fresh.StatDamageDealt;
    car.StatHits = fresh.StatHits;
    car.StatKills = fresh.StatKills;
    const size_t n = CData.size();
    // assign overwrites old entries as well as sizing the list, so no half-collected window
    // survives a restart. Entry j holds contacts with car j; the car's own entry holds those with
    // the arena.
    car.CollidedForce.assign(n, 0.0f);
    car.CollidedTimer.assign(n, 0.0f);
    car.CollidedNormal.assign(n, Vector3::zero());
    car.CollidedPos.assign(n, Vector3::zero());
    car.VelocityOfThisBeforeCollision.assign(n, Vector3::zero());
    car.VelocityOfOtherBeforeCollision.assign(n, Vector3::zero());
    car.CollidedObj.assign(n, Ref<GameObject>());
    car.RagdollRigidbodies.clear();
}

// Only adds up contacts; the damage is worked out later, when DamageStep finds the window closed.
// Each car records its own side of a crash, so one crash between two cars can fill a slot in both
// records.
void Game::Collided(int ThisIndex, GameObject* ThisBlockObject, const Collision& TheCollision) {
    ACreation* self = CarAt(ThisIndex);
    GameObject* other = TheCollision.gameObject;
    if (!self || !ThisBlockObject || !other) return;
    // Parts that have come off and ragdoll limbs no longer hurt the car they came from.
    if (ThisBlockObject->layer == Layers::Detached || ThisBlockObject->layer == Layers::Ragdoll) return;
    const int otherLayer = other->layer;
    if (otherLayer != Layers::Arena && otherLayer != Layers::CarBlocks && otherLayer != Layers::Wheels) return;

    // The car's own slot stands for the arena, and ProcessContactSlot recognises it by j == A.
    int j = ThisIndex;
    ACreation* them = self;
    if (otherLayer != Layers::Arena) {
        Transform* root = other->transform()->root();
        j = -1;
        // The other car is found by comparing the hit object's root with each Creation. An object
        // under no car's root leaves j at -1 and the contact is dropped.
        for (int k = 0; k < static_cast<int>(CData.size()); ++k)
            if (CData[static_cast<size_t>(k)] && CData[static_cast<size_t>(k)]->Creation.get() == root) {
                j = k;
                break;
            }
        if (j < 0 || j == ThisIndex) return;
        them = CData[static_cast<size_t>(j)].get();
        // The random span is drawn once while TouchingTarget stays set. Touching another car
        // meanwhile changes Target but not the timing.
        if (!self->TouchingTarget) {
            self->TouchingTarget = true;
            self->TouchTime = 0;
            self->TouchRand = MatchRandom.Range(0.4f, 3.0f);
        }
        self->Target = j;
    }
    if (!HasSlot(*self, j)) return;
    const size_t s = static_cast<size_t>(j);

    const float now = MatchTime();
    if (now - self->CollidedTimer[s] > kWindowReopen) {
        self->CollidedTimer[s] = now;
        // Last frame's velocities are used because the collision has already changed the bodies'
        // speeds when the contact is reported. They are taken once per window, so later contacts
        // do not replace them.
        self->VelocityOfThisBeforeCollision[s] = self->VelocityLastFrame;
        self->VelocityOfOtherBeforeCollision[s] = them->VelocityLastFrame;
    }
    if (now - self->CollidedTimer[s] < kWindowCollect) {
        // The last block to touch within the window becomes the hit block. For the arena none is
        // recorded.
        if (j != ThisIndex) self->CollidedObj[s] = ThisBlockObject;
        Vector3 normal;
        if (!TheCollision.contacts.empty()) {
            self->CollidedPos[s] = TheCollision.contacts.front().point;
            for (const ContactPoint& cp : TheCollision.contacts) normal += cp.normal;
            normal = normal / static_cast<float>(TheCollision.contacts.size());
        }
        const float step = Time::fixedDeltaTime > 0 ? Time::fixedDeltaTime : 0.02f;
        // Impulse over step time is the mean force. An impulse of 100 at 0.02 s gives 5000 * 0.5 *
        // 0.0005 = 1.25. The floor of 0.01 keeps the sum above zero, which DamageStep needs to
        // process the window.
        const float F = Mathf::Max(TheCollision.impulse.magnitude() / step * 0.5f * 0.0005f, 0.01f);
        self->CollidedForce[s] += F;
        // Weighted by force, so the hardest contacts decide the direction that ProcessContactSlot
        // later normalizes.
        self->CollidedNormal[s] += normal * F;
    }
}

// Sets a flag only: however many joints break in one step, DamageStep runs CheckAttachedBlocks
// once for them.
void Game::JointBroke(int i) {
    if (ACreation* car = CarAt(i)) car->NeedToCheckAttachedBlocks = true;
}

// Joints lists can still hold destroyed or disabled joints, so test an entry with this before
// using it.
bool Game::JointHolds(const Joint* j) { return j && !j->IsDestroyed() && j->enabled(); }

// A car with health gets a fixed, very high break force. At zero health the force follows the
// car's motion, so the joints hold through fast driving and give way to harder knocks.
void Game::SetJointStrength(int Index) {
    ACreation* found = CarAt(Index);
    if (!found) return;
    ACreation& car = *found;
    if (car.Health > 0) {
        car.JointStrengthSmoothed = 1000000;
    } else {
        // Brings the value down from the 1000000 of a healthy car as soon as health is gone.
        car.JointStrengthSmoothed = Mathf::Clamp(car.JointStrengthSmoothed, 0.0f, 100000.0f);
        const float k = Index == 0 ? 1.3f : 1.0f;
        const float spin = car.SeatRigidbody ? car.SeatRigidbody->angularVelocity().magnitude() : 0.0f;
        // Spin 2 and speed 10 give 2000 + 15000 + 2000 = 19000; slot 0 gets 1.3 times that, 24700.
        const float target = k * (spin * 1000 + car.VelocityLastFrame.magnitude() * 1500 + 2000);
        // The factor is clamped to 1, so at a 0.02 s step (0.02 * 500 = 10) the value lands on the
        // target and cannot overshoot it.
        car.JointStrengthSmoothed += (target - car.JointStrengthSmoothed) * Mathf::Clamp01(Time::fixedDeltaTime * 500);
    }
    for (const auto& [cell, block] : car.BlockDictionary) {
        const float force = car.JointStrengthSmoothed *
                            (Index == 0 && block->Type == static_cast<int>(Types::Wheel) ? 3.0f : 1.0f);
        for (const auto& j : block->Joints)
            if (JointHolds(j.get())) j->SetBreakForce(force);
    }
}

// Runs once per fixed step. Joint strengths are set first, then each car in turn has its loose
// blocks checked and its closed windows processed.
void Game::DamageStep() {
    if (!IsDestruction) return;
    const int N = static_cast<int>(CData.size());
    if (ReadyForPhys)
        for (int k = 0; k < N; ++k) SetJointStrength(k);
    const float now = MatchTime();
    for (int A = 0; A < N; ++A) {
        ACreation* car = CarAt(A);
        if (!car) continue;
        if (car->NeedToCheckAttachedBlocks) {
            // Cleared before the call, so a joint that breaks during the check raises the flag
            // again for the next step.
            car->NeedToCheckAttachedBlocks = false;
            CheckAttachedBlocks(A);
        }
        if (A == 0)
            for (const auto& wheel : car->Wheels) {
                if (!wheel) continue;
                // A wheel may have lost its hinge, so it is looked up on each step instead of
                // being stored.
                if (auto* hinge = wheel->gameObject()->GetComponent<HingeJoint>()) {
                    JointSpring s = hinge->spring();
                    s.targetPosition = TrackedAngle;
                    hinge->SetSpring(s);
                }
            }
        for (int j = 0; j < N; ++j) {
            // If the lists do not reach j they do not reach a higher slot either, so the loop can
            // end.
            if (!HasSlot(*car, j)) break;
            const size_t s = static_cast<size_t>(j);
            // Waits until the window takes no more contacts. Processing sets the force to 0, so
            // each window is handled once.
            if (now - car->CollidedTimer[s] > kWindowCollect && car->CollidedForce[s] > 0) ProcessContactSlot(A, j);
        }
    }
}

// Settles what car A suffers from slot j; the other car's share is settled from its own record.
// Scaling is written back into the slot, so a second call without close() would scale the same
// force twice.
void Game::ProcessContactSlot(int A, int j) {
    ACreation* self = CarAt(A);
    if (!self || !HasSlot(*self, j)) return;
    const size_t s = static_cast<size_t>(j);
    const bool arena = j == A;
    ACreation* other = arena ? self : CarAt(j);
    // The timer is left alone, so the next window still counts from when this one opened.
    auto close = [&] {
        self->CollidedForce[s] = 0;
        self->CollidedNormal[s] = Vector3::zero();
    };
    if (!other) {
        close();
        return;
    }

    // Force scaling by the cars' weights and engines.
    const float M = MassRPMScalar;
    // Stands in for a zero mass, which would break the division by m below.
    const float m = self->Mass > 0 ? self->Mass : 1.0f;
    if (arena) {
        // MassRPMScalar blends in the last mass term: 0 drops it, 1 applies it fully. With M = 0,
        // a rev limit of 300 and mass 100, the factor is 1 * 0.8 * 1 * 1 = 0.8.
        self->CollidedForce[s] *= (300 / RevLimit(*self)) * (m * 0.1f / 200 + 0.75f) * (100 / m) * ((1 - M) + M * m / 192);
    } else {
        const float n = other->Mass;
        const float both = m + n > 0 ? m + n : 1.0f;
        // Here the other car's engine and mass count. Two cars of mass 200, a limit of 300 and M =
        // 0 give 1 * 1 * 1 * 0.85 = 0.85.
        self->CollidedForce[s] *=
            (300 / RevLimit(*other)) * (400 / both) * ((1 - M) + M * n / 192) * (n * 0.1f / 200 + 0.75f);
    }
    const float F = self->CollidedForce[s];
    float D = F * 1.5f;
    float X = 0;

    if (!arena) {
        // Who rammed whom: the car that closed faster along the contact takes less.
        const Vector3 sum = self->CollidedNormal[s];
        // Normals that cancel out give a zero vector. Both closing speeds are then 0, and so is D.
        const Vector3 N = sum.magnitude() > 0.00001f ? sum.normalized() : Vector3::zero();
        const float a = std::fabs(Vector3::Dot(self->VelocityOfThisBeforeCollision[s], N));
        const float o = std::fabs(Vector3::Dot(self->VelocityOfOtherBeforeCollision[s], N));
        // With a = 10 and o = 4 the car was clearly the rammer and takes nothing. At a = 10 and o
        // = 6 it takes 6 / 16 = 0.375 of D, and at equal speeds about half. The small constant
        // avoids 0 / 0.
        if (2 * o < a) D = 0;
        else D *= o / (a + o + 0.0001f);
        // Where the car was hit.
        const Vector3 forward = self->Seat ? self->Seat->forward() : Vector3::zero();
        const Vector3 toOther = other->Center - self->Center;
        if (forward.magnitude() > 0 && toOther.magnitude() > 0) {
            const float angle = Vector3::Angle(forward, toOther);
            // Measured from the seat's forward to the other car's centre: a hit on the side counts
            // double, one from behind 1.5 times, and one within 50 degrees of the front stays as
            // it is.
            if (angle > 50 && angle < 130) D *= 2;
            else if (angle >= 130) D *= 1.5f;
        }
        D *= 1.5f;
        const int level = Level();
        // Slot 0 takes less on top of the tuning value: a factor of 0.6 below level 4, 0.8 from
        // there on.
        if (A == 0) D *= TuneOrDefault("PlayerHandicap") * (level < 4 ? 0.6f : 0.8f);
        const int h = self->StatValues[StatAttack], g = other->StatValues[StatAttack];
        // K scales the damage and J the credit. With a tuning value of 0.1 and a lead of 5 in
        // attack, the car takes 1 / 1.5 = 0.67 of the damage; trailing by 5 it takes 1.5 times.
        float K = 1, J = 1;
        if (h > g) {
            K = 1 / (TuneOrDefault("ScaleActualDamageDiscrepancy") * static_cast<float>(h - g) + 1);
            J = 1 / (TuneOrDefault("ScaleXPDamageDiscrepancy") * static_cast<float>(h - g) + 1);
        } else if (h < g) {
            K = TuneOrDefault("ScaleActualDamageDiscrepancy") * static_cast<float>(g - h) + 1;
            J = TuneOrDefault("ScaleXPDamageDiscrepancy") * static_cast<float>(g - h) + 1;
        }
        // Must come before D *= K, since credit uses J in place of K. Level 5 gives a factor of 4
        // * 0.5 + 1 = 3; the all-star 50.5 equals the formula at level 100.
        X = D * J * (AllStarMatch ? 50.5f : static_cast<float>(level - 1) * 0.5f + 1);
        D *= K;
    }

    // Health, credit and the damage number.
    if (D >= 1 && self->Health > 0) {
        // D counts hundredths of full health, so 10 takes a tenth. Anything below 1 is dropped by
        // the test above.
        TakeDamage(A, D * -0.01f);
        if (arena) {
            if (A == 0) StartCoroutine(ShowDamageText(0, D, Ref<Transform>(), self->CollidedPos[s]));
        } else {
            // Credit goes to the car that did the hitting, unless it is dead or has quit.
            if (!other->Dead && !other->Quit) other->StatDamageDealt += X * TuneOrDefault("TuneXPPayout");
            StartCoroutine(ShowDamageText(A, X, HitTransform(*self, s), Vector3::zero()));
            if (j == 0 && HasHandler("InGameDamageJump")) {
                StopCoroutine("InGameDamageJump");
                StartCoroutine("InGameDamageJump");
            }
        }
    }

    // A car without health sheds the block that was hit; a retired one everything on its seat.
    if (!arena && Mathf::RoundToInt(F) >= 2) {
        if (self->Quit) {
            bool any = false;
            // Here BreakBlockJoints stands left of the ||, so it runs for every block even after
            // one has already come loose.
            for (const auto& [cell, block] : self->BlockDictionary)
                if (block->Block && block->Type != static_cast<int>(Types::Seat))
                    any = BreakBlockJoints(A, block->Block.get()) || any;
            if (any) JointBroke(A);
        } else if (self->Health <= 0) {
            GameObject* hit = self->CollidedObj[s].get();
            // A hit block that no longer exists counts as the seat, so nothing is broken. The type
            // test also protects a second seat, which self->Seat does not point to.
            bool seat = !hit || (self->Seat && hit == self->Seat->gameObject());
            if (hit)
                if (const ABlockPtr* b = self->BlockDictionaryObj.Find(hit->GetInstanceID()))
                    seat = seat || (*b)->Type == static_cast<int>(Types::Seat);
            if (!seat && BreakBlockJoints(A, hit)) {
                JointBroke(A);
                if (j == 0 || A == 0) StartCoroutine(ShowDamageText(A, D, HitTransform(*self, s), Vector3::zero()));
            }
        }
    }

    if (A == 0) ShakeCam(F);
    StartCoroutine(MakeImpactCloud(A, self->CollidedPos[s]));

    // A crash between two cars sounds and sheds fragments once, from the lower slot.
    if (j >= A) {
        const float now = MatchTime();
        const float v = A == 0 ? 1.0f : 0.7f;
        if (now - self->LastCrashSound > 0.25f) {
            AudioSource* crash = self->CrashAudioSource.get();
            if (crash) crash->pitch = MatchRandom.Range(0.55f, 0.7f);
            // Set even when the hit is too soft for a clip, so a light touch also holds back the
            // next crash sound for 0.25 s.
            self->LastCrashSound = now;
            if (F >= 1.5f && crash) {
                if (F < 5) {
                    if (auto clip = AnyOf(CrashSoundsSmall, MatchRandom)) crash->PlayOneShot(clip, v * 0.35f);
                } else if (F < 10) {
                    if (auto clip = AnyOf(CrashSoundsMedium, MatchRandom)) crash->PlayOneShot(clip, v * 0.42f);
                } else if (auto clip = AnyOf(CrashSoundsLarge, MatchRandom)) {
                    crash->PlayOneShot(clip, v * 0.5f);
                }
            }
        }
        if (A == 0 && now - self->LastThudSound > 0.15f) {
            self->LastThudSound = now;
            if (AudioSource* thud = self->ThudAudioSource.get()) {
                thud->pitch = MatchRandom.Range(0.75f, 0.9f);
                // Volume grows with force: 5 gives 0.4, anything up to 2.5 stays at 0.2, and from
                // 12.5 on it is full.
                if (auto clip = AnyOf(ThudSounds, MatchRandom)) thud->PlayOneShot(clip, v * Mathf::Clamp(F * 0.08f, 0.2f, 1.0f));
            }
        }
        if (!arena && F >= 2) StartCoroutine(DoFragments(A, self->CollidedPos[s], F));
    }
    // Comes last because the steps above still read the summed normal and force.
    close();
}

Routine Game::MakeImpactCloud(int ThisIndex, Vector3 Pos) {
    ACreation* car = CarAt(ThisIndex);
    if (!car || !Clouds) co_return;
    // At most one cloud per car in 0.15 s, whichever slots the hits came from.
    if (MatchTime() - car->LastImpactCloud <= 0.15f) co_return;
    GameObject* made = Instantiate(Clouds.get());
    made->name = "Cloudy";
    if (FragmentsHolder) made->transform()->SetParent(FragmentsHolder->transform(), true);
    made->transform()->SetPosition(Pos);
    made->SetActive(true);
    car->LastImpactCloud = MatchTime();
    const Ref<GameObject> cloud(made);
    // Keeps the car's record alive across the waits below, even if its slot in CData is emptied or
    // reused.
    const ACreationPtr keep = CData[static_cast<size_t>(ThisIndex)];
    // c grows at half speed, so the cloud lasts two seconds. It ends early if the cloud or the
    // seat's body disappears.
    for (float c = 0; c < 1; c += Time::deltaTime * 0.5f) {
        if (!cloud || !keep->SeatRigidbody) break;
        cloud->transform()->SetPosition(cloud->transform()->position() + keep->SeatRigidbody->velocity() * 0.005f);
        co_await NextFrame();
    }
    if (cloud) Destroy(cloud.get());
}

Routine Game::DoFragments(int Index, Vector3 Pos, float Magnitude) {
    ACreation* car = CarAt(Index);
    if (!car || !FragmentPrefab) co_return;
    struct Chip {
        Ref<GameObject> obj;
        Vector3 velocity;
        Vector3 spin;
    };
    // Force 2, the least that ProcessContactSlot sends, gives 3 chips; force 10 gives 8 * 0.25 + 3
    // = 5.
    const int count = static_cast<int>(std::ceil((Magnitude - 2) * 0.25f + 3));
    const Vector3 carVelocity = car->SeatRigidbody ? car->SeatRigidbody->velocity() : Vector3::zero();
    std::vector<Chip> chips;
    chips.reserve(static_cast<size_t>(Mathf::Max(count, 0)));
    for (int n = 0; n < count; ++n) {
        GameObject* made = Instantiate(FragmentPrefab.get());
        const float scale = MatchRandom.Range(0.15f, 0.35f);
        made->transform()->SetLocalScale(Vector3(scale, scale, scale));
        made->transform()->SetPosition(Pos + MatchRandom.onUnitSphere() * 0.3f);
        // One draw per statement: C++ does not fix the order in which function arguments are
        // evaluated, so draws inside the call could use the random stream in a different order.
        const float rx = static_cast<float>(MatchRandom.Range(0, 360));
        const float ry = static_cast<float>(MatchRandom.Range(0, 360));
        const float rz = static_cast<float>(MatchRandom.Range(0, 360));
        made->transform()->SetRotation(Quaternion::Euler(rx, ry, rz));
        Chip chip;
        chip.obj = made;
        const float vx = MatchRandom.Range(1.0f, 4.0f);
        const float vy = MatchRandom.Range(3.0f, 10.0f);
        const float vz = MatchRandom.Range(1.0f, 4.0f);
        // Chips fly mostly upwards and take on 40 percent of the car's speed, read once before the
        // loop.
        chip.velocity = Vector3(vx, vy, vz) + carVelocity * 0.4f;
        const float sx = MatchRandom.Range(1.0f, 4.0f);
        const float sy = MatchRandom.Range(1.0f, 4.0f);
        const float sz = MatchRandom.Range(1.0f, 4.0f);
        chip.spin = Vector3(sx, sy, sz);
        if (FragmentsHolder) made->transform()->SetParent(FragmentsHolder->transform(), true);
        made->SetActive(true);
        chips.push_back(chip);
    }
    while (true) {
        const float dt = Time::deltaTime;
        bool above = false;
        for (Chip& chip : chips) {
            GameObject* go = chip.obj.get();
            if (!go) continue;
            Transform* t = go->transform();
            t->SetPosition(t->position() + chip.velocity * dt);
            const float sc = t->localScale().x + (0 - t->localScale().x) * Mathf::Clamp01(dt);
            t->SetLocalScale(Vector3(sc, sc, sc));
            chip.velocity.y -= 20 * dt;
            t->Rotate(chip.spin * (dt * 30));
            if (t->position().y > 100) above = true;
        }
        co_await NextFrame();
        if (!above) break;
    }
    for (Chip& chip : chips)
        if (chip.obj) Destroy(chip.obj.get());
}

namespace {

// The variable exists for its initializer, which registers DamageStep as a fixed step at program
// start; nothing reads it, hence maybe_unused.
[[maybe_unused]] const bool installed = [] {
    Game::FixedSteps.push_back([](Game& g) { g.DamageStep(); });
    return true;
}();

}  // namespace
