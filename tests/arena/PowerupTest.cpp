// Crates on a bare controller: where they drop, who may take one, the reward roll, and the
// 20 s boosts with the player's powerup panel.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ArenaFixture.h"
#include "arena/Powerup.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"

using namespace engine;

namespace {

using Reward = Game::PowerupReward;

// Gives the crate tests a controller with a fixed random seed, a crate template and helpers that
// build cars, lay crates and report touches. A crate starts in CreatePowerup, joins
// PowerupsForGrabs once it lies in the arena, and leaves that list when PowerupTouched hands it to
// a car. The reward then acts through the car's fields, with boosts run by PowerupStat and
// PowerupStatEnd. Most tests call Built before LayCrate, because crates keep clear of car centres,
// and LayCrate steps the simulation while it waits.
class PowerupTest : public ArenaTest {
protected:
    void SetUp() override {
        ArenaTest::SetUp();
        // The tune table is static, so it is filled only when an earlier test has not done so
        // already.
        if (!Menus::Tunes.count("PlayerHandicap")) g->InitializeTune();
        // A fixed seed makes the drop spots and reward rolls the same on every run.
        g->MatchRandom.InitState(5);
        // The crate template as the scene gives it: a trigger and its ten looks.
        GameObject* crate = GameObject::Create("CratePrefab");
        auto* box = crate->AddComponent<BoxCollider>();
        box->SetTrigger(true);
        box->SetSize({1.4f, 1.4f, 1.4f});
        crate->AddComponent<Powerup>();
        // The order matters because the looks are reached by child index: 0 to 4 are the crate's
        // own states, and 5 to 9 the rewards in the order heal, attack, nitro, speed, grip.
        const char* looks[] = {"Closed", "Ground", "Carried", "Shadow", "Open",
                               "Heal",   "Attack", "Nitro",   "Speed",  "Grip"};
        for (int i = 0; i < 10; ++i) {
            GameObject* look = GameObject::Create(looks[i]);
            look->transform()->SetParent(crate->transform(), false);
            // A crate on the ground shows Closed, Ground and Shadow; the other looks wait until it
            // is carried or opened.
            look->SetActive(i < 2 || i == 3);
        }
        // The template itself must stay out of play. Crates made from it are hidden too until they
        // have found a spot.
        crate->SetActive(false);
        g->CratePrefab = crate;
        g->FragmentsHolder = GameObject::Create("FragmentsHolder");
        Loc::LocalizationDictionary["statabbreviated0"] = "ATK";
        Loc::LocalizationDictionary["statabbreviated1"] = "SPD";
        Loc::LocalizationDictionary["statabbreviated2"] = "GRP";
    }
    void TearDown() override {
        // The dictionary and the UI pointer are static and would otherwise carry over into the
        // next test.
        Loc::LocalizationDictionary.clear();
        Menus::NewUI = nullptr;
        ArenaTest::TearDown();
    }
    // The default car, assembled, in slot i, its centre where the seat is.
    Game::ACreation& Built(int i) {
        Place(i, g->DefaultCarString);
        g->AssembleCar(i);
        // The seat exists only after assembly, so the centre is set last. CrateSpotClear measures
        // from Center, and a stale one would put the clear zone in the wrong place.
        Car(i).Center = Car(i).Seat->position();
        return Car(i);
    }
    // Drops a crate and steps until it lies in the arena.
    Transform* LayCrate() {
        g->StartCoroutine(g->CreatePowerup());
        // The drop tries one spot a frame, so it may take a while; after 100 frames the helper
        // gives up and returns null, which callers have to check.
        for (int frame = 0; frame < 100 && g->PowerupsForGrabs.empty(); ++frame) Steps(1);
        Steps(30);  // grown and settled
        // New crates join at the back, so the one just laid is returned even when older crates
        // still lie about.
        return g->PowerupsForGrabs.empty() ? nullptr : g->PowerupsForGrabs.back().get();
    }
    static Collider* BodyCollider(Game::ACreation& car) {
        // Takes the first block that has a collider and is still on the car's layer. Type 22 is
        // passed over because a wheel is touched through its hull, which has cases of its own.
        for (const auto& [cell, block] : car.BlockDictionary)
            if (block->Block && block->Block->layer == Game::Layers::CarBlocks && block->Type != 22)
                if (auto* c = block->Block->GetComponent<Collider>()) return c;
        return nullptr;
    }
    void Touch(Collider* col, Transform* crate) {
        g->StartCoroutine(g->PowerupTouched(col, crate ? crate->gameObject() : nullptr));
    }
    bool Listed(const Transform* crate) const {
        // Only the addresses are compared; the crate itself is not read.
        for (const auto& t : g->PowerupsForGrabs)
            if (t.get() == crate) return true;
        return false;
    }
};

}  // namespace

TEST(Powerups, TheRollNeverGivesAHealToAFitCarNorANitroWithoutANitroBlock) {
    struct Case {
        float health;
        bool nitro;
        std::array<float, 5> share;  // heal, attack, nitro, speed, grip
    };
    // The rewards still allowed share the roll evenly: five give 0.2 each, four 0.25 and three a
    // third. The row at 0.9 pins the limit, where a heal is already ruled out.
    const Case cases[] = {
        {0.5f, true, {0.2f, 0.2f, 0.2f, 0.2f, 0.2f}},
        {0.95f, true, {0, 0.25f, 0.25f, 0.25f, 0.25f}},
        {0.9f, true, {0, 0.25f, 0.25f, 0.25f, 0.25f}},
        {0.5f, false, {0.25f, 0.25f, 0, 0.25f, 0.25f}},
        {1, false, {0, 1 / 3.0f, 0, 1 / 3.0f, 1 / 3.0f}},
    };
    // With 20000 rolls a share of a third strays by about 0.0033 (one standard deviation), so the
    // tolerance of 0.015 leaves room for more than four of them.
    constexpr int kRolls = 20000;
    for (const Case& c : cases) {
        RandomStream random(17);
        std::array<int, 5> seen{};
        // The reward's enum value serves as the index, so its order has to match the share
        // columns.
        for (int k = 0; k < kRolls; ++k) ++seen[static_cast<size_t>(Game::RollPowerupReward(random, c.health, c.nitro))];
        for (size_t r = 0; r < 5; ++r) {
            const float share = static_cast<float>(seen[r]) / kRolls;
            // A forbidden reward is checked by its count, since the tolerance would let a few slip
            // through.
            if (c.share[r] == 0) {
                EXPECT_EQ(seen[r], 0) << "reward " << r << " health " << c.health << " nitro " << c.nitro;
            } else {
                EXPECT_NEAR(share, c.share[r], 0.015f) << "reward " << r << " health " << c.health << " nitro " << c.nitro;
            }
        }
    }
}

TEST(Powerups, ASpotIsClearOnlyTenUnitsFromEveryCarCentreAcrossTheFloor) {
    // Slot 1 stays null on purpose: an empty slot must be passed over.
    std::vector<Game::ACreationPtr> cars(3);
    cars[0] = std::make_shared<Game::ACreation>();
    cars[0]->Center = Vector3(0, 100, 0);
    cars[2] = std::make_shared<Game::ACreation>();
    cars[2]->Center = Vector3(30, 160, 0);  // high up: only the floor distance counts
    struct Case {
        Vector3 spot;
        bool clear;
    };
    // A distance of exactly 10 is clear: (6, 8) lies at 10, while (5.9, 8) lies at about 9.94. The
    // spot (20, 0) is 10 from the car at x 30, and (21, 1) only about 9.06.
    for (const Case c : {Case{{6, 0, 8}, true}, Case{{5.9f, 0, 8}, false}, Case{{0, 0, 9.99f}, false},
                         Case{{20, 0, 0}, true}, Case{{21, 0, 1}, false}, Case{{15, 0, -12}, true}})
        EXPECT_EQ(Game::CrateSpotClear(c.spot, cars), c.clear) << c.spot.x << ", " << c.spot.z;
}

TEST_F(PowerupTest, ACrateDropsOnlyOnAFreeSpotDrawingOncePerFrameAndNeverInAnAllStarMatch) {
    // Sixteen cars cover every spot of the floor.
    Game::CData.assign(16, nullptr);
    for (int i = 0; i < 16; ++i) {
        auto car = std::make_shared<Game::ACreation>();
        // A 4 by 4 grid with 12.5 between centres, from -18.75 to 18.75. The worst-placed spot,
        // midway between four cars or in a corner of the floor, is 6.25 x 1.414 = 8.84 from a
        // centre and so never 10 away.
        car->Center = Vector3(-18.75f + 12.5f * static_cast<float>(i % 4), 100, -18.75f + 12.5f * static_cast<float>(i / 4));
        Game::CData[static_cast<size_t>(i)] = car;
    }
    g->AllStarMatch = true;
    const RandomStream::State before = g->MatchRandom.state();
    g->StartCoroutine(g->CreatePowerup());
    Steps(5);
    EXPECT_EQ(g->FragmentsHolder->transform()->childCount(), 0) << "no crate in an all-star match";
    EXPECT_EQ(g->MatchRandom.state(), before) << "and no draw";

    g->AllStarMatch = false;
    g->StartCoroutine(g->CreatePowerup());
    RandomStream twin(5);
    twin.SetState(before);
    // The twin repeats the two integer draws, x and z, from the saved state. It draws before each
    // step because the routine tries its first spot inside StartCoroutine.
    for (int frame = 0; frame < 4; ++frame) {
        twin.Range(-25, 25);
        twin.Range(-25, 25);
        EXPECT_EQ(g->MatchRandom.state(), twin.state()) << "one spot drawn in frame " << frame;
        Steps(1);
    }
    EXPECT_TRUE(g->PowerupsForGrabs.empty());
    ASSERT_EQ(g->FragmentsHolder->transform()->childCount(), 1);
    EXPECT_FALSE(g->FragmentsHolder->transform()->GetChild(0)->gameObject()->activeSelf()) << "hidden while it waits";

    // The four middle cars leave: the next clear spot takes it.
    for (size_t i : {5u, 6u, 9u, 10u}) Game::CData[i] = nullptr;
    for (int frame = 0; frame < 400 && g->PowerupsForGrabs.empty(); ++frame) Steps(1);
    ASSERT_EQ(g->PowerupsForGrabs.size(), 1u);
    Transform* crate = g->PowerupsForGrabs[0].get();
    EXPECT_TRUE(Game::CrateSpotClear(crate->position(), Game::CData));
    EXPECT_EQ(crate->position().x, std::round(crate->position().x)) << "whole-unit spots";
    EXPECT_GE(crate->position().x, -25);
    // The integer Range leaves out its upper end, so 24 is the highest spot.
    EXPECT_LE(crate->position().x, 24);
    // The loop above stops in the very frame the crate is listed, so its size is still zero.
    EXPECT_NEAR(crate->localScale().x, 0.0f, 1e-6f) << "it grows from nothing";
    Steps(12);
    // Twelve steps are 0.24 s. The crate swells past its final 0.7 before it settles, which is why
    // a larger size is expected here than below.
    EXPECT_GT(crate->localScale().x, 0.9f) << "grown in a quarter second";
    EXPECT_NEAR(crate->position().y, 100.5f, 0.05f) << "half a unit over the floor";
    Steps(15);
    EXPECT_NEAR(crate->localScale().x, 0.7f, 0.02f) << "settled";
    const Quaternion r0 = crate->rotation();
    Steps(50);
    // Fifty steps make one second.
    EXPECT_NEAR(Quaternion::Angle(r0, crate->rotation()), 50, 1) << "50 degrees a second about its up axis";
    EXPECT_NEAR(crate->GetChild(3)->position().y, 100.02f, 1e-4f) << "the shadow on the floor";
}

TEST_F(PowerupTest, ACarDrivenOntoACrateCarriesItOpensItAndIsFreeAgain) {
    Game::ACreation& car = Built(0);
    Built(1);
    Steps(60);
    // The car has dropped and settled during the 60 steps, so its centre has to follow the seat
    // before a spot is chosen.
    car.Center = car.Seat->position();
    // A Ref and not a bare pointer, because the crate is destroyed during the test and the check
    // at the end needs to see that.
    Ref<Transform> crate = LayCrate();
    ASSERT_TRUE(crate);
    // The crate is put onto the car (a trigger follows script moves).
    crate->SetPosition(car.Seat->position());
    // Read before the touch, so that a nitro reward shows as one more.
    const int nitros = car.NitrosRemaining;
    Steps(2);
    ASSERT_TRUE(car.AlreadyCollectingPowerup);
    EXPECT_FALSE(Listed(crate));
    EXPECT_EQ(crate->parent(), car.Seat.get()) << "carried on the seat";
    EXPECT_FALSE(crate->gameObject()->GetComponent<Collider>()->enabled()) << "no further touches";
    EXPECT_FALSE(crate->GetChild(1)->gameObject()->activeSelf());
    EXPECT_TRUE(crate->GetChild(2)->gameObject()->activeSelf());
    Steps(55);  // about 1.1 s: over the car
    const float k = car.Creation->localScale().x;
    // The crate hovers 0.7 above the car's top, measured along the seat's up axis. The height
    // shrinks with the car's scale: a height of 4 at scale 0.5 would put it 1 + 0.7 = 1.7 over the
    // centre.
    const Vector3 over = car.Center + car.Seat->up() * (car.Dimensions.y * 0.5f * k + 0.7f);
    EXPECT_LT(Vector3::Distance(crate->position(), over), 0.5f);
    Steps(10);  // opened
    EXPECT_TRUE(crate->GetChild(4)->gameObject()->activeSelf());
    EXPECT_FALSE(crate->GetChild(0)->gameObject()->activeSelf());
    int shown = 0;
    for (int r = 5; r < 10; ++r) shown += crate->GetChild(r)->gameObject()->activeSelf() ? 1 : 0;
    EXPECT_EQ(shown, 1) << "one reward";
    // A fit car cannot roll a heal, so one of these two has to have happened.
    EXPECT_TRUE(car.ActivePowerup != -1 || car.NitrosRemaining == nitros + 1) << "a fit car gets a boost or a nitro";
    Steps(80);  // the reward shrinks away
    EXPECT_FALSE(crate) << "gone";
    EXPECT_FALSE(car.AlreadyCollectingPowerup) << "free to take another";
}

TEST_F(PowerupTest, OnlyAnAttachedBlockOfACarInPlayTakesACrateAndAWheelHullCountsAsItsWheel) {
    Game::ACreation& car = Built(0);
    Collider* body = BodyCollider(car);
    ASSERT_NE(body, nullptr);
    ASSERT_FALSE(car.WheelMeshColliders.empty());
    Collider* hull = car.WheelMeshColliders[0].get();
    // The dictionary is keyed by the block's object. A hull hangs below its wheel's object, so the
    // lookup goes through the parent, while a body collider sits on the block itself.
    const Game::ABlockPtr wheel = *car.BlockDictionaryObj.Find(hull->transform()->parent()->gameObject()->GetInstanceID());
    ASSERT_EQ(wheel->Type, 22) << "a hull's block is its wheel";
    const Game::ABlockPtr block = *car.BlockDictionaryObj.Find(body->gameObject()->GetInstanceID());
    enum What { Detached, Unattached, DetachedWheel, Dead, Quit, Collecting, Floor, WheelHull, Block };
    // The refused cases come first and the two accepted ones last. Each pass sets every condition
    // anew from what, so nothing carries over from the case before.
    for (What what : {Detached, Unattached, DetachedWheel, Dead, Quit, Collecting, Floor, WheelHull, Block}) {
        Transform* crate = LayCrate();
        ASSERT_NE(crate, nullptr) << "case " << what;
        Collider* col = body;
        car.AlreadyCollectingPowerup = what == Collecting;
        body->gameObject()->layer = what == Detached ? Game::Layers::Detached : Game::Layers::CarBlocks;
        block->Attached = what != Unattached;
        wheel->Attached = what != DetachedWheel;
        car.Dead = what == Dead;
        car.Quit = what == Quit;
        // The floor's collider belongs to no car, so there is nobody to give the crate to.
        if (what == Floor) col = g->Arena->GetComponent<Collider>();
        if (what == WheelHull || what == DetachedWheel) col = hull;
        Touch(col, crate);
        const bool takes = what == WheelHull || what == Block;
        EXPECT_EQ(!Listed(crate), takes) << "case " << what;
        // In the Collecting case the flag is true because the test set it; the crate still has to
        // stay on the list.
        EXPECT_EQ(car.AlreadyCollectingPowerup, takes || what == Collecting) << "case " << what;
        // Cleared by hand, since the wheel hull's pickup would otherwise make the car refuse the
        // crate in the Block case.
        car.AlreadyCollectingPowerup = false;
    }
}

TEST_F(PowerupTest, TwoCarsInOneStepTheFirstTakesItAndTheSecondStaysFree) {
    Game::ACreation& first = Built(0);
    Game::ACreation& second = Built(1);
    Transform* crate = LayCrate();
    ASSERT_NE(crate, nullptr);
    // Both crates are laid before the first touch because LayCrate steps the simulation, and the
    // touches have to fall into one step.
    Transform* other = LayCrate();
    ASSERT_NE(other, nullptr);
    Touch(BodyCollider(first), crate);
    Touch(BodyCollider(second), crate);
    EXPECT_TRUE(first.AlreadyCollectingPowerup);
    EXPECT_FALSE(second.AlreadyCollectingPowerup) << "found it taken";
    // The late touch must not move the crate to the second car's seat.
    EXPECT_EQ(crate->parent(), first.Seat.get());
    Touch(BodyCollider(second), other);
    EXPECT_TRUE(second.AlreadyCollectingPowerup) << "and takes another";
    EXPECT_TRUE(g->PowerupsForGrabs.empty());
}

TEST_F(PowerupTest, AnyPickupEndsTheRunningBoostAtOnceAndItsTimerWithIt) {
    Game::ACreation& car = Built(0);
    // Below 0.9, so a heal can be rolled as well; a heal also has to end the running boost.
    car.Health = 0.5f;  // a heal is possible
    const int speed = car.StatValues[Game::StatSpeed];
    g->PowerupStat(0, Game::StatSpeed);
    EXPECT_EQ(car.StatValues[Game::StatSpeed], speed + 2);
    Steps(50);  // a second into the boost
    Transform* crate = LayCrate();
    ASSERT_NE(crate, nullptr);
    // Laying the crate took some time, so it is confirmed that the boost is still running;
    // otherwise the checks after the touch would prove nothing.
    ASSERT_EQ(car.ActivePowerup, Game::StatSpeed);
    Touch(BodyCollider(car), crate);
    // No step lies between the touch and these checks, so the boost has to end inside the touch
    // itself.
    EXPECT_EQ(car.StatValues[Game::StatSpeed], speed) << "before the crate opens";
    EXPECT_EQ(car.ActivePowerup, -1);
    EXPECT_EQ(car.ActivePowerupBoost, 0);
    // Whatever the crate gave has run out 25 s on; the old timer never took the +2 off again.
    Steps(25 * 50);
    EXPECT_EQ(car.StatValues[Game::StatSpeed], speed);
    EXPECT_EQ(car.ActivePowerup, -1);
}

TEST_F(PowerupTest, ABoostShowsOnThePlayersPanelForTwentySecondsAndAnEndWithoutOneDoesNothing) {
    // The player's panel and attack figure.
    GameObject* ui = GameObject::Create("UI");
    Menus::NewUI = ui;
    // A null parent hangs the object directly under the UI root.
    auto add = [&](const char* name, Transform* parent) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(parent ? parent : ui->transform(), false);
        return go;
    };
    GameObject* panel = add("InGamePowerup", nullptr);
    panel->SetActive(false);
    auto* icon = add("InGamePowerupIcon", panel->transform())->AddComponent<Image>();
    auto* label = add("InGamePowerupText", panel->transform())->AddComponent<engine::Text>();
    auto* fill = add("InGamePowerupProgress", panel->transform())->AddComponent<Image>();
    auto* stat = add("InGameStat", nullptr)->AddComponent<engine::Text>();
    g->IconAttack = Resources::Load<Sprite>("Textures/UI/Icons/Attack");
    g->IconSpeed = Resources::Load<Sprite>("Textures/UI/Icons/Speed");
    g->IconGrip = Resources::Load<Sprite>("Textures/UI/Icons/Grip");
    // Without loaded sprites the icon checks below would compare null with null and pass.
    ASSERT_TRUE(g->IconAttack && g->IconSpeed && g->IconGrip);

    Game::CData.assign(2, nullptr);
    for (auto& c : Game::CData) c = std::make_shared<Game::ACreation>();
    Game::ACreation& car = Car(0);
    car.StatValues[Game::StatAttack] = 3;
    g->PowerupStat(0, Game::StatAttack);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(label->text, "ATK +2");
    EXPECT_EQ(icon->sprite, g->IconAttack);
    EXPECT_EQ(car.StatValues[Game::StatAttack], 5);
    // 500 steps are 10 of the 20 s, so the bar stands at half.
    Steps(500);
    EXPECT_NEAR(fill->fillAmount, 0.5f, 0.01f) << "half the time left";
    EXPECT_EQ(car.ActivePowerup, Game::StatAttack);
    // 1001 steps in all, 20.02 s: one step beyond the end.
    Steps(501);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(car.StatValues[Game::StatAttack], 3);
    // The figure on screen is one above the stored value, so a stat of 3 reads 4.
    EXPECT_EQ(stat->text, "4") << "the attack figure back";
    EXPECT_EQ(car.ActivePowerup, -1);

    // Grip on the opponent: the player's panel stays as it is.
    g->PowerupStat(1, Game::StatGrip);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(Car(1).StatValues[Game::StatGrip], 2);
    g->PowerupStat(0, Game::StatSpeed);
    EXPECT_EQ(label->text, "SPD +2");
    EXPECT_EQ(icon->sprite, g->IconSpeed);

    // An attack boost ending on an opponent puts its bar's attack figure back.
    GameObject* bar = GameObject::Create("HealthBar1");
    Car(1).HealthBar = bar->AddComponent<Image>();
    // The attack figure is looked up under the bar's fourth child, so three more parts have to
    // come before it.
    for (int part = 0; part < 4; ++part) add(("Part" + std::to_string(part)).c_str(), bar->transform());
    add("StatIcon", bar->transform()->GetChild(3));
    auto* barStat = add("StatValue", bar->transform()->GetChild(3))->AddComponent<engine::Text>();
    // A car has only one boost at a time, so the grip is ended before the attack boost begins.
    g->PowerupStatEnd(1);  // the grip
    Car(1).StatValues[Game::StatAttack] = 6;
    g->PowerupStat(1, Game::StatAttack);
    g->PowerupStatEnd(1);
    // The stored 6 rises to 8 with the boost and returns to 6, shown as 7.
    EXPECT_EQ(barStat->text, "7");

    // An end with no valid boost leaves the stats alone.
    for (int bad : {-1, 3, 7}) {
        Car(1).ActivePowerup = bad;
        Car(1).ActivePowerupBoost = 2;
        const std::array<int, 4> stats{Car(1).StatValues[0], Car(1).StatValues[1], Car(1).StatValues[2],
                                       Car(1).StatValues[3]};
        g->PowerupStatEnd(1);
        for (size_t s = 0; s < 4; ++s) EXPECT_EQ(Car(1).StatValues[s], stats[s]) << "boost " << bad;
        // The field is left as it was found, not reset to -1, which shows that the call returned
        // without acting.
        EXPECT_EQ(Car(1).ActivePowerup, bad);
    }
    g->PowerupStatEnd(9);  // no such car
}
