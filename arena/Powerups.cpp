// Crates in the arena: the drop, the pickup that flies the crate over the car and opens it, and
// the 20 s stat boosts.
#include <cmath>
#include <string>

#include "arena/Powerup.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"

using namespace engine;

// Brings crates into the arena, hands them to cars and runs the timed boosts. CreatePowerup drops
// a crate and keeps it spinning until it is opened. A touch runs PowerupTouched, which asks
// PowerupTaker which car is meant, flies the crate over it, rolls a reward and pays it out. Stat
// rewards go through PowerupStat, whose timer ends in PowerupStatEnd. Cars are found by their
// index in CData, but the routines also hold the car's record across waits and compare the two,
// because a restart can put another record at the same index.
BLOCKBOUT_COMPONENT(Powerup);

namespace {

// The crate's children by role.
enum CrateChild {
    kClosed = 0,
    kOnGround = 1,
    kCarried = 2,
    kShadow = 3,
    kOpened = 4,
    kRewardHeal = 5,  // then attack, nitro, speed, grip
};
constexpr int kCrateChildren = 10;
constexpr float kShadowHeight = 100.02f;
constexpr float kBoostSeconds = 20;
constexpr int kBoost = 2;

// Gives null for a missing crate or an index past its children, so callers can name a role without
// knowing that this prefab has it.
Transform* Child(Transform* crate, int i) { return crate && i < crate->childCount() ? crate->GetChild(i) : nullptr; }

void Show(Transform* crate, int i, bool on) {
    if (Transform* c = Child(crate, i)) c->gameObject()->SetActive(on);
}

// The shadow is a child and follows each move and scale of the crate, so its world height has to
// be set again after every such change.
void HoldShadow(Transform* crate) {
    if (Transform* s = Child(crate, kShadow)) {
        Vector3 p = s->position();
        p.y = kShadowHeight;
        s->SetPosition(p);
    }
}

void Play(const Ref<AudioSource>& source) {
    if (source) source->Play();
}

// An index outside the table gives null. Callers also use it to test whether a record they hold is
// still the one in the table.
Game::ACreationPtr CarAt(int i) {
    if (i < 0 || i >= static_cast<int>(Game::CData.size())) return nullptr;
    return Game::CData[static_cast<size_t>(i)];
}

// The attack stat shown for a car: the player's counter, or the figure on an opponent's bar.
void ShowAttack(int i, const Game::ACreation& car) {
    // Stats are stored from 0 and shown from 1: a stored 3 reads 4, and 6 while a boost of 2 is
    // on.
    const std::string value = text::FormatInt(car.StatValues[Game::StatAttack] + 1);
    if (i == 0) {
        ui::SetText("InGameStat", value);
        return;
    }
    // On an opponent's bar the figure is child 1 of child 3. Both counts are checked first, so a
    // bar built differently is left as it is.
    Transform* bar = car.HealthBar ? car.HealthBar->transform() : nullptr;
    Transform* stat = bar && bar->childCount() > 3 ? bar->GetChild(3) : nullptr;
    if (stat && stat->childCount() > 1)
        if (engine::Text* t = ui::TextOf(stat->GetChild(1)->gameObject())) t->text = value;
}

bool HasNitroBlock(const Game::ACreation& car) {
    // Detached ones count too.
    for (const auto& [cell, block] : car.BlockDictionary)
        if (block && block->Type == static_cast<int>(Game::Types::Nitro)) return true;
    return false;
}

}  // namespace

// Measures across the floor only and ignores height. A car closer than 10 units spoils the spot:
// offsets 6 and 7 give 85 and fail, 6 and 8 give exactly 100 and pass. Empty slots are skipped.
bool Game::CrateSpotClear(Vector3 spot, const std::vector<ACreationPtr>& cars) {
    for (const auto& car : cars) {
        if (!car) continue;
        const float dx = car->Center.x - spot.x, dz = car->Center.z - spot.z;
        if (dx * dx + dz * dz < 100) return false;
    }
    return true;
}

// Each reward owns a fifth of the range from 0 to 1, and a draw that lands on an unsuitable one is
// thrown away. The remaining rewards so stay equally likely: at full health and without a nitro
// block, attack, speed and grip get a third each. Those three are never refused, so the loop can
// end. The number of draws taken from the stream varies.
Game::PowerupReward Game::RollPowerupReward(RandomStream& random, float health, bool hasNitroBlock) {
    while (true) {
        // The stream's value() includes 1, which would always be the grip.
        float u = random.value();
        while (u >= 1) u = random.value();
        // With health 0.95 a draw of 0.1 is rolled again; with health 0.5 it heals.
        if (u < 0.2f && health >= 0.9f) continue;
        if (u >= 0.4f && u < 0.6f && !hasNitroBlock) continue;
        if (u < 0.2f) return PowerupReward::Heal;
        if (u < 0.4f) return PowerupReward::Attack;
        if (u < 0.6f) return PowerupReward::Nitro;
        if (u < 0.8f) return PowerupReward::Speed;
        return PowerupReward::Grip;
    }
}

Routine Game::CreatePowerup() {
    if (AllStarMatch || !CratePrefab) co_return;
    Ref<GameObject> crate = Instantiate(CratePrefab.get(), FragmentsHolder ? FragmentsHolder->transform() : nullptr);
    // Without this link the crate's trigger handler returns at once and nobody could take it.
    if (Powerup* p = crate->GetComponent<Powerup>()) p->Gam = this;
    // Kept inactive while a spot is sought, which may take several frames.
    crate->SetActive(false);
    Vector3 spot;
    while (true) {
        spot = Vector3(WorldX() + static_cast<float>(MatchRandom.Range(-25, 25)), 0,
                       static_cast<float>(MatchRandom.Range(-25, 25)));
        // One try per frame, so a crowded arena delays the crate instead of hanging the game in
        // this loop.
        if (CrateSpotClear(spot, CData)) break;
        co_await NextFrame();
        if (!crate) co_return;
    }
    Transform* t = crate->transform();
    for (int i = 0; i < kCrateChildren; ++i) Show(t, i, i == kClosed || i == kOnGround || i == kShadow);
    crate->SetActive(true);
    t->SetPosition(spot);
    t->SetLocalScale(Vector3::zero());
    // Listed from here until a car takes it; PowerupTouched removes the entry.
    PowerupsForGrabs.emplace_back(t);

    const float floor = Arena ? Arena->position().y : 0;
    // Grow out of the floor, then settle at about 0.7.
    for (float p = 0; p < 1; p += 4 * Time::deltaTime) {
        if (!crate) co_return;
        t->SetLocalScale(Vector3(p, p, p));
        Vector3 at = t->position();
        // Height grows with scale: at p = 0.5 the crate is half size and 0.25 above the floor.
        at.y = floor + 0.5f * p;
        t->SetPosition(at);
        HoldShadow(t);
        co_await NextFrame();
    }
    for (float p = 0; p < 1; p += 4 * Time::deltaTime) {
        if (!crate) co_return;
        const float s = 1 - 0.3f * p;
        t->SetLocalScale(Vector3(s, s, s));
        HoldShadow(t);
        co_await NextFrame();
    }
    // Spins until it is opened.
    while (crate) {
        Transform* closed = Child(t, kClosed);
        // PowerupTouched hides the closed child when it opens the crate, and that is what ends
        // this routine.
        if (!closed || !closed->gameObject()->activeSelf()) co_return;
        t->Rotate(Vector3(0, 50 * Time::deltaTime, 0));
        co_await NextFrame();
    }
}

// Returns the index of the car that may take a crate through this collider, or -1. The collider
// must be on the car block layer, under the root of a car in the table, and belong to a block
// still attached to that car.
int Game::PowerupTaker(const Collider* col) const {
    if (!col) return -1;
    GameObject* obj = col->gameObject();
    if (obj->layer != Layers::CarBlocks) return -1;
    Transform* root = col->transform()->root();
    for (int i = 0; i < static_cast<int>(CData.size()); ++i) {
        const ACreationPtr& car = CData[static_cast<size_t>(i)];
        if (!car || !car->Creation || car->Creation.get() != root) continue;
        // A car takes one crate at a time, so one already busy with a pickup leaves this crate for
        // others.
        if (car->AlreadyCollectingPowerup || car->Dead || car->Quit) return -1;
        // A wheel's hull stands for its wheel block.
        GameObject* block = obj;
        for (const auto& hull : car->WheelMeshColliders)
            if (hull && hull.get() == col) {
                Transform* parent = obj->transform()->parent();
                block = parent ? parent->gameObject() : nullptr;
                break;
            }
        if (!block) return -1;
        // Blocks are looked up by the instance ID of their object, which is why a hull had to be
        // traded for its parent above.
        const ABlockPtr* b = car->BlockDictionaryObj.Find(block->GetInstanceID());
        return b && *b && (*b)->Attached ? i : -1;
    }
    return -1;
}

Routine Game::PowerupTouched(Ref<Collider> col, Ref<GameObject> Crate) {
    if (!Crate) co_return;
    Powerup* mark = Crate->GetComponent<Powerup>();
    if (mark && mark->Collected) co_return;
    const int c = PowerupTaker(col.get());
    if (c < 0) co_return;
    // Held by the routine: a restart may replace the record while the crate flies.
    const ACreationPtr car = CData[static_cast<size_t>(c)];
    Transform* seat = car->Seat.get();
    // Tested before the crate is marked, so a car without a seat leaves it free to be taken.
    if (!seat) co_return;

    // Taken: a second car touching it in the same step finds the mark.
    if (mark) mark->Collected = true;
    // Makes PowerupTaker refuse this car until the end of the routine, roughly 2.5 s later: 1 s of
    // flight, under 0.2 s of squeeze and pop, 1 s of display and a third of a second of shrinking.
    car->AlreadyCollectingPowerup = true;
    if (car->ActivePowerup != -1) {
        // The old timer must stop before its boost is removed. Left running, it would later call
        // PowerupStatEnd and cut short whichever boost is active by then. The old boost ends at
        // the touch, whatever the new crate holds.
        StopCoroutine(car->ActivePowerupRoutine);
        PowerupStatEnd(c);
    }
    Transform* t = Crate->transform();
    for (size_t k = 0; k < PowerupsForGrabs.size(); ++k)
        if (PowerupsForGrabs[k].get() == t) {
            PowerupsForGrabs.erase(PowerupsForGrabs.begin() + static_cast<std::ptrdiff_t>(k));
            break;
        }
    if (c == 0) Play(DingSource);

    if (Collider* trigger = Crate->GetComponent<Collider>()) trigger->SetEnabled(false);
    Show(t, kOnGround, false);
    Show(t, kCarried, true);
    t->SetParent(seat, true);
    // Read after the crate is parented, because the flight is interpolated in the seat's own space
    // and so follows a moving car.
    const Vector3 from = t->localPosition();
    const Vector3 s0 = t->localScale();
    const float k = car->Creation ? car->Creation->localScale().x : 1;
    // The goal lies above the car's centre along the seat's up: with a height of 4 and a scale of
    // 0.5 it is 4 * 0.5 * 0.5 + 0.7 = 1.7 away.
    const Vector3 to = seat->InverseTransformPoint(car->Center + seat->up() * (car->Dimensions.y * 0.5f * k + 0.7f));
    Transform* shadow = Child(t, kShadow);
    const Vector3 shadowScale = shadow ? shadow->localScale() : Vector3::one();

    // Fly up over the car, spinning, while the floor shadow shrinks away.
    float spin = 0, h = 0;
    for (float elapsed = 0; elapsed < 1;) {
        if (!Crate || !car->Seat) co_return;
        const float dt = Time::deltaTime;
        elapsed += dt;
        spin += 50 * dt;
        // h is full after half a second and f after a quarter, so the crate arrives first, then
        // the shadow vanishes, and the rest of the second is spinning.
        h = Mathf::Clamp01(h + 2 * dt);
        if (shadow) shadow->SetLocalScale(shadowScale * (1 - h));
        const float f = Mathf::Clamp01(2 * h);
        t->SetLocalScale(s0 + (Vector3(0.5f, 0.5f, 0.5f) - s0) * f);
        HoldShadow(t);
        t->SetLocalPosition(from + (to - from) * f);
        t->SetRotation(car->Seat->rotation() * Quaternion::AngleAxis(spin, Vector3::up()));
        co_await NextFrame();
    }
    // A squeeze and a pop.
    for (float p = 0; p < 1;) {
        if (!Crate) co_return;
        // Clamped before use, so the last pass lands exactly on 0.3, where the pop starts.
        p = Mathf::Clamp01(p + 8 * Time::deltaTime);
        const float s = 0.5f - 0.2f * p;
        t->SetLocalScale(Vector3(s, s, s));
        co_await NextFrame();
    }
    for (float p = 0; p < 1;) {
        if (!Crate) co_return;
        p = Mathf::Clamp01(p + 20 * Time::deltaTime);
        const float s = 0.3f + 0.3f * p;
        t->SetLocalScale(Vector3(s, s, s));
        co_await NextFrame();
    }
    if (!Crate) co_return;
    Show(t, kOpened, true);
    Show(t, kClosed, false);

    // Rolled at the opening, so health and blocks count as they are now, not as they were at the
    // touch.
    const PowerupReward reward = RollPowerupReward(MatchRandom, car->Health, HasNitroBlock(*car));
    // The crate's record may have been replaced by a restart: then the reward is for nobody.
    const bool current = CarAt(c) == car;
    // The reward's value is added to the first reward child, so the enum and the children must
    // keep the same order.
    Show(t, kRewardHeal + static_cast<int>(reward), true);
    if (current) {
        switch (reward) {
            // A positive amount raises health.
            case PowerupReward::Heal: TakeDamage(c, 0.25f); break;
            case PowerupReward::Attack:
                PowerupStat(c, StatAttack);
                // Has to follow PowerupStat, since it reads the stat already raised.
                ShowAttack(c, *car);
                break;
            case PowerupReward::Nitro:
                // Tested before the charge is added: only a count of zero without a cooldown needs
                // the button switched on.
                if (c == 0 && car->NitrosRemaining == 0 && !car->NitroOnCooldown) ui::SetInteractable("InGameNitro", true);
                car->NitrosRemaining += 1;
                if (c == 0) ui::SetText("InGameNitroTimer", text::FormatInt(car->NitrosRemaining));
                break;
            case PowerupReward::Speed: PowerupStat(c, StatSpeed); break;
            case PowerupReward::Grip: PowerupStat(c, StatGrip); break;
        }
        if (c == 0) Play(PowerupActivateSource);
    }
    t->SetLocalRotation(Quaternion::identity());
    co_await WaitForSeconds(1);

    // The reward shrinks away with the crate.
    Transform* shown = Child(t, kRewardHeal + static_cast<int>(reward));
    const Vector3 before = shown ? shown->localScale() : Vector3::one();
    for (float q = 0; q < 1; q += 3 * Time::deltaTime) {
        if (!Crate) co_return;
        if (shown) shown->SetLocalScale(before * (1 - q));
        co_await NextFrame();
    }
    if (Crate) Destroy(Crate.get());
    car->AlreadyCollectingPowerup = false;
}

// Records which stat is raised and by how much, so PowerupStatEnd can take off exactly that. There
// is room for one boost per car, so an earlier one must have been ended first, as PowerupTouched
// does.
void Game::PowerupStat(int i, int Stat) {
    const ACreationPtr car = CarAt(i);
    if (!car || Stat < StatAttack || Stat > StatGrip) return;
    car->ActivePowerup = Stat;
    car->ActivePowerupBoost = kBoost;
    car->StatValues[Stat] += kBoost;
    if (i == 0) {
        const std::shared_ptr<Sprite> icons[] = {IconAttack, IconSpeed, IconGrip};
        // The stat number indexes the icons directly; the range check at the top keeps it within
        // the three.
        if (Image* icon = ui::ImageOf("InGamePowerupIcon")) icon->sprite = icons[Stat];
        ui::SetText("InGamePowerupText",
                    Loc::L("StatAbbreviated" + text::FormatInt(Stat)) + " +" + text::FormatInt(car->ActivePowerupBoost));
        Menus::Sho("InGamePowerup");
    }
    // The handle is kept so that the next pickup can stop this timer.
    car->ActivePowerupRoutine = StartCoroutine("ActivePowerupInProgress", i);
}

Routine Game::ActivePowerupInProgress(int i) {
    const ACreationPtr car = CarAt(i);
    if (!car) co_return;
    for (float t = 0; t < kBoostSeconds; t += Time::deltaTime) {
        // A restart replaced the record: its boost went with it.
        if (CarAt(i) != car) co_return;
        // The bar drains from full: after 5 of the 20 s it stands at 0.75.
        if (i == 0) ui::SetFill("InGamePowerupProgress", 1 - t / kBoostSeconds);
        co_await NextFrame();
    }
    if (CarAt(i) == car) PowerupStatEnd(i);
}

// Undoes the recorded boost and clears the record, so a second call finds -1 and changes nothing.
// Both the timer and a new pickup end boosts through here.
void Game::PowerupStatEnd(int i) {
    const ACreationPtr car = CarAt(i);
    if (!car) return;
    const int stat = car->ActivePowerup;
    if (stat < StatAttack || stat > StatGrip) return;
    car->StatValues[stat] -= car->ActivePowerupBoost;
    if (stat == StatAttack) ShowAttack(i, *car);
    if (i == 0) Menus::Hid("InGamePowerup");
    car->ActivePowerup = -1;
    car->ActivePowerupBoost = 0;
}
