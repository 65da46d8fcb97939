/*
 * Checks how contacts between cars add up in time windows and how a closed window becomes damage.
 * Collided adds a contact to the reporting car's slot for the other car, and ProcessContactSlot
 * later turns that slot into lost health, credit for the other car, dust, fragments and a floating
 * number, then clears it. The cars have no physics, so the tests call both steps by hand, and most
 * fill a window directly instead of going through Collided. All records live in the shared
 * Game::CData, indexed by car.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ArenaFixture.h"
#include "arena/Coll.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"
#include "framework/Menus.h"
#include "framework/Saver.h"

using namespace engine;

namespace {

// Two or more car records standing as rigid markers: a root ("Creation<i>") with one block
// child, a seat facing +z and a centre, no physics.
class DamageTest : public ArenaTest {
protected:
    // The base SetUp goes first because everything after it uses g.
    void SetUp() override {
        ArenaTest::SetUp();
        // Menus::Tunes is static and can still be filled from an earlier test, so it is set up
        // only when the entry is absent.
        if (!Menus::Tunes.count("PlayerHandicap")) g->InitializeTune();
        g->FragmentsHolder = GameObject::Create("FragmentsHolder");
        g->Clouds = GameObject::Create("CloudTemplate");
        g->Clouds->SetActive(false);
        g->FragmentPrefab = GameObject::Create("ChipTemplate");
        g->FragmentPrefab->SetActive(false);
        // At time 10 a timer of 0 lies far more than a quarter second back, so the first contact
        // on a fresh slot opens a window.
        SetClock(10);
    }

    // Recording a slot again replaces its car with one of full health and no credit. The slot
    // holds the record, so a reference returned earlier must not be used after that.
    Game::ACreation& Record(int i, Vector3 center = Vector3::zero()) {
        auto car = std::make_shared<Game::ACreation>();
        GameObject* root = GameObject::Create("Creation" + std::to_string(i));
        root->transform()->SetPosition(center);
        GameObject* block = GameObject::Create("Block");
        block->layer = Game::Layers::CarBlocks;
        block->transform()->SetParent(root->transform(), false);
        GameObject* seat = GameObject::Create("Seat");
        seat->layer = Game::Layers::CarBlocks;
        seat->transform()->SetParent(root->transform(), false);
        car->Creation = root->transform();
        car->Seat = seat->transform();
        car->Center = center;
        car->Mass = 192;
        blocks[i] = block;
        Game::CData[static_cast<size_t>(i)] = car;
        return *car;
    }

    // A closed window of car a with car b: raw force f0 along the normal n, velocities before.
    void Window(int a, int b, float f0, Vector3 n, Vector3 vThis, Vector3 vOther) {
        // Passing the same index for a and b makes a window with the arena, since a car files
        // arena contacts under its own slot.
        Game::ACreation& car = Car(a);
        const size_t s = static_cast<size_t>(b);
        // 0.2 s back is past the tenth in which contacts are summed.
        car.CollidedTimer[s] = Time::time - 0.2f;
        car.CollidedForce[s] = f0;
        // The stored normal is a sum weighted by force, not a unit vector, so it has to grow with
        // f0.
        car.CollidedNormal[s] = n * f0;
        car.VelocityOfThisBeforeCollision[s] = vThis;
        car.VelocityOfOtherBeforeCollision[s] = vOther;
        car.CollidedObj[s] = blocks[a];
    }

    // Health runs from 0 to 1; damage is counted in points of a hundred, so a Health of 0.9 gives
    // 10.
    static float DamageTaken(const Game::ACreation& car) { return (1 - car.Health) * 100; }
    // Without a name it counts clouds and fragments together; the fragments are the total less the
    // "Cloudy" ones.
    int Children(const char* name = nullptr) const {
        int n = 0;
        Transform* holder = g->FragmentsHolder->transform();
        for (int c = 0; c < holder->childCount(); ++c)
            if (!name || holder->GetChild(c)->gameObject()->name == name) ++n;
        return n;
    }

    GameObject* blocks[Game::CarSlots] = {};
};

// Equal cars of mass 192 and speed 0 scale a raw force by (400 / 384) x 0.846.
constexpr float kScale = 400.0f / 384.0f * (192 * 0.1f / 200 + 0.75f);

Collision Contact(GameObject* other, Vector3 impulse, Vector3 normal = {0, 0, -1}) {
    Collision c;
    c.gameObject = other;
    c.transform = other->transform();
    ContactPoint p;
    // An uneven point, so a swapped axis would show when CollidedPos is compared with it.
    p.point = {1, 2, 3};
    p.normal = normal;
    c.contacts.push_back(p);
    c.impulse = impulse;
    return c;
}

}  // namespace

TEST_F(DamageTest, ContactsSumOverTheFirstTenthOfAWindowAndANewWindowOpensAfterAQuarterSecond) {
    Game::ACreation& a = Record(1);
    Record(2, {0, 0, 5});
    a.VelocityLastFrame = {0, 0, 4};
    Car(2).VelocityLastFrame = {0, 0, -3};
    const float t0 = Time::time;
    // |impulse| 80 over a 0.02 s step: 80 / 0.02 x 0.5 x 0.0005 = 1.
    struct Step {
        float at;
        float force;  // summed force afterwards
        float opened;
    };
    // At +0.2 the contact is too late to be summed and too early for a new window, so nothing
    // changes. At +0.3 a new window opens, but the sum goes on from 2 to 3: opening does not clear
    // the force, ProcessContactSlot does.
    const Step steps[] = {{0, 1, t0}, {0.05f, 2, t0}, {0.2f, 2, t0}, {0.3f, 3, t0 + 0.3f}};
    for (const Step& s : steps) {
        SetClock(t0 + s.at);
        g->Collided(1, blocks[1], Contact(blocks[2], {0, 0, 80}));
        EXPECT_FLOAT_EQ(a.CollidedForce[2], s.force) << "at +" << s.at;
        EXPECT_FLOAT_EQ(a.CollidedTimer[2], s.opened) << "at +" << s.at;
    }
    // The stored object is the reporter's own block, not the one it touched.
    EXPECT_EQ(a.CollidedObj[2].get(), blocks[1]);
    EXPECT_EQ(a.CollidedPos[2], Vector3(1, 2, 3));
    EXPECT_EQ(a.VelocityOfOtherBeforeCollision[2], Vector3(0, 0, -3));
    // Three of the four contacts counted, each adding force 1 along (0, 0, -1).
    EXPECT_EQ(a.CollidedNormal[2], Vector3(0, 0, -3));
    EXPECT_TRUE(a.TouchingTarget);
    EXPECT_EQ(a.Target, 2);
    // The value is drawn at random, so only its range can be checked.
    EXPECT_GE(a.TouchRand, 0.4f);
    EXPECT_LE(a.TouchRand, 3.0f);
}

TEST_F(DamageTest, ContactsAreFilteredByLayerAndOwnerAndNeverCountLessThanTheMinimum) {
    Game::ACreation& a = Record(1);
    Record(2, {0, 0, 5});
    GameObject* arena = g->Arena->gameObject();
    // It has the layer of a car block but no car root above it, so layer alone must not be enough.
    GameObject* stray = GameObject::Create("Stray");
    stray->layer = Game::Layers::CarBlocks;
    GameObject* crate = GameObject::Create("Crate");

    struct Case {
        const char* what;
        int reporterLayer;
        GameObject* other;
        int otherLayer;  // -1 keeps the object's own
        int slot;        // where the force lands, -1 nowhere
    };
    const Case cases[] = {
        {"car block", 11, blocks[2], -1, 2},
        {"wheel", 11, blocks[2], 20, 2},
        {"arena", 11, arena, -1, 1},
        {"detached reporter", 23, blocks[2], 11, -1},
        {"ragdoll reporter", 17, blocks[2], 11, -1},
        {"detached other", 11, blocks[2], 23, -1},
        {"other layer", 11, crate, -1, -1},
        {"no car's block", 11, stray, -1, -1},
    };
    for (const Case& c : cases) {
        a.CollidedForce.assign(a.CollidedForce.size(), 0.0f);
        a.CollidedTimer.assign(a.CollidedTimer.size(), 0.0f);
        blocks[1]->layer = c.reporterLayer;
        // The layer stays on the shared object for later cases. The first case needs the layer
        // Record gave blocks[2], and the cases after "wheel" set their own, so their order
        // matters.
        if (c.otherLayer >= 0) c.other->layer = c.otherLayer;
        g->Collided(1, blocks[1], Contact(c.other, Vector3::zero()));
        // Every slot is looked at, so a force filed under the wrong car fails as well.
        for (int j = 0; j < Game::CarSlots; ++j) {
            // A zero impulse still counts the minimum.
            const float expected = j == c.slot ? 0.01f : 0.0f;
            EXPECT_FLOAT_EQ(a.CollidedForce[static_cast<size_t>(j)], expected) << c.what << ", slot " << j;
        }
    }

    // The block's forwarder drops contacts with the same car.
    blocks[2]->layer = 11;
    blocks[1]->layer = 11;
    a.CollidedForce.assign(a.CollidedForce.size(), 0.0f);
    GameObject* sibling = GameObject::Create("Sibling");
    sibling->layer = 11;
    sibling->transform()->SetParent(a.Creation.get(), false);
    Coll* coll = blocks[1]->AddComponent<Coll>();
    coll->Gam = g;
    coll->ObjIndex = 1;
    coll->OnCollisionEnter(Contact(sibling, {0, 0, 80}));
    for (float f : a.CollidedForce) EXPECT_EQ(f, 0);
    // The counterpart to the sibling: the same forwarder passes on a contact with car 2, so the
    // zeros above come from the shared root and not from a dead forwarder.
    coll->OnCollisionEnter(Contact(blocks[2], {0, 0, 80}));
    EXPECT_FLOAT_EQ(a.CollidedForce[2], 1);
}

TEST_F(DamageTest, DamageFollowsWhoRammedWhereTheHitLandedAndTheLevel) {
    struct Case {
        const char* what;
        Vector3 otherCenter;
        Vector3 vThis, vOther;
        int level;  // 0: all-star
        bool testDrive;
        float damage;  // D
        float credit;  // X
    };
    // F is 10 x 0.88125 = 8.8125.
    const float F = 10 * kScale;
    // The other car's share of the summed speeds, 5 of 5 + 5; the small addend keeps the divisor
    // above zero. With it, front comes to about 9.91 and behind, at 10 of 12, to about 24.8.
    const float half = 5 / 10.0001f;
    const float front = F * 1.5f * half * 1.5f;
    const float behind = F * 1.5f * 10 / 12.0001f * 1.5f * 1.5f;
    // Car 1 faces +z, so the other car's centre decides the side that was hit: against the front,
    // a side hit counts double and a rear hit one and a half times. Level changes the credit
    // alone: 11 fits 1 + (21 - 1) x 0.5, and 50.5 is what the same sum gives at level 100.
    const Case cases[] = {
        {"head-on, front", {0, 0, 5}, {0, 0, 5}, {0, 0, -5}, 1, false, front, front},
        {"side", {5, 0, 0}, {0, 0, 5}, {0, 0, -5}, 1, false, front * 2, front * 2},
        {"rear", {0, 0, -5}, {0, 0, 5}, {0, 0, -5}, 1, false, front * 1.5f, front * 1.5f},
        {"rammer", {0, 0, 5}, {0, 0, 10}, {0, 0, 2}, 1, false, 0, 0},
        {"rammed from behind", {0, 0, -5}, {0, 0, 2}, {0, 0, 10}, 1, false, behind, behind},
        {"level 21", {0, 0, 5}, {0, 0, 5}, {0, 0, -5}, 21, false, front, front * 11},
        {"all-star", {0, 0, 5}, {0, 0, 5}, {0, 0, -5}, 0, false, front, front * 50.5f},
        {"test drive", {0, 0, 5}, {0, 0, 5}, {0, 0, -5}, 1, true, 0, front},
    };
    for (const Case& c : cases) {
        Record(1);
        Record(2, c.otherCenter);
        // Experience, AllStarMatch and TestDrive outlive a case, so each case sets all three.
        Saver::SetInt("Experience", c.level > 1 ? g->TotalExperienceAtLevel(c.level) : 0);
        g->AllStarMatch = c.level == 0;
        g->TestDrive = c.testDrive;
        Window(1, 2, 10, {0, 0, 1}, c.vThis, c.vOther);
        g->ProcessContactSlot(1, 2);
        EXPECT_NEAR(DamageTaken(Car(1)), c.damage, 1e-3f) << c.what;
        // Credit reaches about 500 in the all-star case, hence the wider tolerance.
        EXPECT_NEAR(Car(2).StatDamageDealt, c.credit, 1e-2f) << c.what;
        EXPECT_EQ(Car(1).CollidedForce[2], 0) << c.what << ": the slot is idle again";
        EXPECT_EQ(Car(1).CollidedNormal[2], Vector3::zero()) << c.what;
    }
}

TEST_F(DamageTest, ThePlayersHandicapAndUnequalAttackScaleTheDamage) {
    Record(0);
    Record(1, {0, 0, 5});
    Window(0, 1, 10, {0, 0, 1}, {0, 0, 5}, {0, 0, -5});
    g->ProcessContactSlot(0, 1);
    const float front = 10 * kScale * 1.5f * (5 / 10.0001f) * 1.5f;
    // Slot 0 is the player and takes 0.6 of the usual 9.91, about 5.95.
    EXPECT_NEAR(DamageTaken(Car(0)), front * 0.6f, 1e-3f) << "below level 4";

    // Attack 2 against 0: K = 1 / (0.5 x 2 + 1), J = 1 / (1 x 2 + 1).
    Record(1);
    Record(2, {0, 0, 5});
    // The points belong to the car that is hit: they halve what it loses, to about 4.96, and cut
    // the other car's credit to a third, about 3.30.
    Car(1).StatValues[Game::StatAttack] = 2;
    Window(1, 2, 10, {0, 0, 1}, {0, 0, 5}, {0, 0, -5});
    g->ProcessContactSlot(1, 2);
    EXPECT_NEAR(DamageTaken(Car(1)), front / 2, 1e-3f);
    EXPECT_NEAR(Car(2).StatDamageDealt, front / 3, 1e-3f);
}

TEST_F(DamageTest, WeakHitsDoNoDamageButStillRaiseDustAndFragments) {
    Record(1);
    Record(2, {0, 0, 5});
    // The rammer takes nothing, yet at F >= 2 the crash still sheds fragments.
    const float f0 = 3 / kScale;
    // Both cars move along +z and car 1 is the faster one behind, which makes it the rammer.
    Window(1, 2, f0, {0, 0, 1}, {0, 0, 10}, {0, 0, 2});
    g->ProcessContactSlot(1, 2);
    EXPECT_EQ(Car(1).Health, 1);
    EXPECT_EQ(Children("Cloudy"), 1);
    EXPECT_EQ(Children(), 1 + 4) << "ceil((3 - 2) x 0.25 + 3) fragments";
    EXPECT_FLOAT_EQ(Car(1).LastCrashSound, Time::time);

    // A second window within 0.15 s raises no second cloud; the higher slot sheds nothing.
    Window(2, 1, f0, {0, 0, -1}, {0, 0, 2}, {0, 0, 10});
    g->ProcessContactSlot(2, 1);
    EXPECT_EQ(Children(), 1 + 4 + 1) << "car 2's own cloud, no fragments from the higher slot";

    // Clouds and fragments end by themselves.
    Steps(150);
    EXPECT_EQ(Children(), 0);
}

TEST_F(DamageTest, AHitShowsItsNumberOverTheHitBlockAndThePlayersArenaHitsAtTheContact) {
    UseDamageNumberTemplate();

    Record(1);
    Record(2, {0, 0, 5});
    // Moves the block away from its car's centre, so the number's x tells which of the two it
    // follows.
    blocks[1]->transform()->SetPosition({4, 0, 0});
    Window(1, 2, 10, {0, 0, 1}, {0, 0, 5}, {0, 0, -5});
    g->ProcessContactSlot(1, 2);
    ASSERT_TRUE(g->DamageTextHolder);
    Transform* holder = g->DamageTextHolder->transform();
    ASSERT_EQ(holder->childCount(), 1);
    const float credit = 10 * kScale * 1.5f * (5 / 10.0001f) * 1.5f;
    // The credit of about 9.91 is shown rounded, as "10".
    EXPECT_EQ(holder->GetChild(0)->GetComponent<engine::Text>()->text, std::to_string(Mathf::RoundToInt(credit)));
    EXPECT_NEAR(holder->GetChild(0)->position().x, 4, 1e-4f) << "over the block that was hit";

    // The arena hurts only the player's number; an opponent's wall hit shows none.
    Record(0);
    Window(0, 0, 10, {0, 1, 0}, Vector3::zero(), Vector3::zero());
    // The block itself stays at x 0, so a number at 7 can only have come from the contact point.
    Car(0).CollidedPos[0] = Vector3(7, 1, 2);
    g->ProcessContactSlot(0, 0);
    ASSERT_EQ(holder->childCount(), 2);
    EXPECT_NEAR(holder->GetChild(1)->position().x, 7, 1e-4f);
    Window(1, 1, 10, {0, 1, 0}, Vector3::zero(), Vector3::zero());
    g->ProcessContactSlot(1, 1);
    EXPECT_EQ(holder->childCount(), 2);
}
