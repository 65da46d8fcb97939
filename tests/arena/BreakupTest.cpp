/*
 * Exercises how cars come apart: which hits tear blocks off, when a car counts as demolished, who
 * gets the kill and how strong the joints are. Most tests build a car in a slot, then either break
 * joints directly or write a contact record and have it processed. CheckAttachedBlocks follows, by
 * hand or within an engine frame, and the tests then read the blocks' flags and layers, the car's
 * state and the recorded feed lines. Cars live in the shared slots of Game::CData, so a slot's
 * number decides both who is the player (slot 0) and who is credited.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ArenaFixture.h"
#include "engine/core/Time.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "framework/Loc.h"
#include "framework/Menus.h"

using namespace engine;

namespace {

// Keeps the feed lines the controller sends.
class FeedRecorder : public Behaviour {
public:
    FeedRecorder() {
        OnMessage("ItemFeed", [this](const MsgArg& a) { lines.push_back(a.AsString()); });
    }
    std::vector<std::string> lines;
};

class BreakupTest : public ArenaTest {
protected:
    void SetUp() override {
        ArenaTest::SetUp();
        // Tunes is static and outlives a single test, so it is filled only when an earlier test
        // hasn't done so.
        if (!Menus::Tunes.count("PlayerHandicap")) g->InitializeTune();
        feed = g->gameObject()->AddComponent<FeedRecorder>();
        // The killer's name replaces _XXX_ and the victim's _YYY_. The dictionary is static too,
        // which is why TearDown clears it.
        Loc::LocalizationDictionary["demolished"] = "_XXX_ demolished _YYY_";
        Loc::LocalizationDictionary["you"] = "You";
    }
    void TearDown() override {
        Loc::LocalizationDictionary.clear();
        ArenaTest::TearDown();
    }
    // The default car, assembled, in slot i.
    Game::ACreation& Built(int i) {
        // Place puts a new record in the slot, so a reference from an earlier Built or Rival call
        // on the same slot must not be used afterwards.
        Place(i, g->DefaultCarString);
        g->AssembleCar(i);
        Car(i).Name = "Car" + std::to_string(i);
        return Car(i);
    }
    // A bodiless rival record in slot i.
    Game::ACreation& Rival(int i) {
        // It has no blocks, which is enough for the other side of a contact or for receiving a
        // kill.
        auto car = std::make_shared<Game::ACreation>();
        car->Mass = 192;
        car->Name = "Car" + std::to_string(i);
        Game::CData[static_cast<size_t>(i)] = car;
        return *car;
    }
    // The cell must hold a block, since At gives null for an empty one and the result is
    // dereferenced here.
    GameObject* Obj(int x, int y, int z, int car = 0) { return At(x, y, z, car)->Block.get(); }
    // A closed window of car a with car b whose rounded force is well above 2.
    void HardHit(int a, int b, GameObject* hit) {
        // Fills only car a's entries about car b; b's own record stays untouched. The tests call
        // this again before each ProcessContactSlot.
        Game::ACreation& car = Car(a);
        const size_t s = static_cast<size_t>(b);
        car.CollidedTimer[s] = Time::time - 0.5f;
        car.CollidedForce[s] = 20;
        car.CollidedNormal[s] = Vector3(0, 0, 20);
        car.VelocityOfThisBeforeCollision[s] = Vector3(0, 0, 10);
        car.VelocityOfOtherBeforeCollision[s] = Vector3(0, 0, 2);
        car.CollidedObj[s] = hit;
    }
    // A block counts only when its flag is cleared and it has moved to the Detached layer. A car
    // without blocks would pass, so use this on built cars.
    bool AllDetached(int i) {
        for (const auto& [cell, b] : Car(i).BlockDictionary)
            if (b->Attached || b->Block->layer != Game::Layers::Detached) return false;
        return true;
    }

    FeedRecorder* feed = nullptr;
};

}  // namespace

TEST_F(BreakupTest, LosingTheEngineOrTheLastWheelDemolishesTheCar) {
    // The engine with all four wheels on.
    Game::ACreation& a = Built(0);
    ASSERT_TRUE(g->BreakBlockJoints(0, a.Engine->gameObject()));
    EXPECT_FALSE(g->BreakBlockJoints(0, a.Engine->gameObject())) << "nothing left to break";
    g->CheckAttachedBlocks(0);
    EXPECT_TRUE(a.Dead);
    // No frame runs between the break and the check, so the finish time must equal the current
    // clock exactly.
    EXPECT_EQ(a.FinishTime, Time::time);
    EXPECT_TRUE(AllDetached(0)) << "the whole car falls apart";
    EXPECT_TRUE(feed->lines.empty()) << "nobody touched it";

    // Wheels one by one: the car holds until the last one goes.
    Game::ACreation& b = Built(1);
    for (size_t w = 0; w < b.Wheels.size(); ++w) {
        ASSERT_TRUE(g->BreakBlockJoints(1, b.Wheels[w]->gameObject()));
        g->CheckAttachedBlocks(1);
        const bool last = w + 1 == b.Wheels.size();
        EXPECT_EQ(b.Dead, last) << "after wheel " << w;
        EXPECT_EQ(b.Wheels[w]->gameObject()->layer, Game::Layers::Detached);
        if (!last) {
            EXPECT_TRUE(At(0, 1, -1, 1)->Attached) << "the seat stays";
            EXPECT_TRUE(At(0, 1, 2, 1)->Attached) << "the engine stays";
        }
    }
    EXPECT_TRUE(AllDetached(1));
}

TEST_F(BreakupTest, HardHitsTearOffTheHitBlockButNeverTheSeatAndTakeARetiredCarApart) {
    Game::ACreation& a = Built(1);
    Rival(2);
    // With health at zero the same hit is aimed first at the seat, which must ask for no check,
    // and then at the nitro, which must.
    a.Health = 0;
    HardHit(1, 2, a.Seat->gameObject());
    g->ProcessContactSlot(1, 2);
    EXPECT_FALSE(a.NeedToCheckAttachedBlocks) << "the seat is never torn off";
    for (const auto& j : At(0, 1, -1, 1)->Joints) EXPECT_TRUE(Game::JointHolds(j.get()));

    HardHit(1, 2, Obj(0, 1, 1, 1));  // the nitro
    g->ProcessContactSlot(1, 2);
    EXPECT_TRUE(a.NeedToCheckAttachedBlocks);
    // ProcessContactSlot raises the request; the detaching shows after this call, made by hand
    // because no frame runs here.
    g->CheckAttachedBlocks(1);
    EXPECT_FALSE(At(0, 1, 1, 1)->Attached);
    EXPECT_EQ(Obj(0, 1, 1, 1)->layer, Game::Layers::Detached);
    EXPECT_FALSE(a.Dead);

    // A retired car with health left loses everything on its seat at once.
    Game::ACreation& b = Built(3);
    b.Quit = true;
    // The hit lands on an ordinary block, not the engine or a wheel, yet the whole car must go
    // because it has quit.
    HardHit(3, 2, Obj(0, 0, 0, 3));
    g->ProcessContactSlot(3, 2);
    ASSERT_TRUE(b.NeedToCheckAttachedBlocks);
    g->CheckAttachedBlocks(3);
    EXPECT_TRUE(b.Dead);
    EXPECT_TRUE(AllDetached(3));
}

TEST_F(BreakupTest, ABlockTornOffInTheFirstOfTwoStepsInOneFrameFallsInTheSecond) {
    Game::ACreation& a = Built(1);
    Rival(2);
    Steps(5);  // on the floor
    a.Health = 0;
    g->IsDestruction = true;
    HardHit(1, 2, Obj(0, 1, 1, 1));
    // One frame of 0.04 s holds two physics steps of 0.02 s. Nothing is called by hand here, so
    // the frame itself must process the hit and detach the block.
    Engine::StepFrames(1, 0.04f);
    EXPECT_FALSE(At(0, 1, 1, 1)->Attached);
    EXPECT_EQ(Obj(0, 1, 1, 1)->layer, Game::Layers::Detached);
    EXPECT_FALSE(a.Dead);
    EXPECT_TRUE(At(0, 0, 1, 1)->Attached) << "the block it hung on stays";
}

TEST_F(BreakupTest, DetachedBlocksShrinkForFourSecondsThenGo) {
    Game::ACreation& a = Built(0);
    GameObject* nitro = Obj(0, 1, 1);
    const float S = nitro->transform()->localScale().x;
    ASSERT_TRUE(g->BreakBlockJoints(0, nitro));
    g->CheckAttachedBlocks(0);
    EXPECT_FLOAT_EQ(nitro->GetComponent<Rigidbody>()->mass(), 0.5f);
    // 100 steps of 0.02 s are 2 s, half the shrinking time; the further 110 bring it to 4.2 s,
    // just past the four seconds.
    Steps(100);
    EXPECT_LT(nitro->transform()->localScale().x, S * 0.6f);
    EXPECT_TRUE(nitro->activeSelf());
    Steps(110);
    EXPECT_FALSE(nitro->activeSelf());
    EXPECT_FALSE(a.Dead);
}

TEST_F(BreakupTest, TheKillGoesToTheLatestToucherWithinASecond) {
    struct Case {
        const char* what;
        float ago[4];  // seconds since car 3's window with slots 0..2 opened (-1: never)
        int killer;
        const char* line;
    };
    const Case cases[] = {
        {"latest", {2, 0.5f, 0.3f, -1}, 2, "<color=#5cea3c>Car2</color> demolished <color=#fc2f2f>Car3</color>"},
        {"tie to the lowest slot", {-1, 0.4f, 0.4f, -1}, 1,
         "<color=#5cea3c>Car1</color> demolished <color=#fc2f2f>Car3</color>"},
        {"the player", {0.2f, 0.9f, -1, -1}, 0, "<color=#6283ff>You</color> demolished <color=#fc2f2f>Car3</color>"},
        {"too long ago", {1.5f, 1.2f, -1, -1}, -1, nullptr},
        {"never touched", {-1, -1, -1, -1}, -1, nullptr},
    };
    for (const Case& c : cases) {
        // At clock 50 a touch 0.3 s ago is stored as 49.7, while 0 stands for never touched. In
        // the first case the timers are 48, 49.5 and 49.7, so slot 2 wins; 48.5 and 48.8 are both
        // over a second old and credit nobody.
        SetClock(50);
        Rival(0);
        Rival(1);
        Rival(2);
        // Fresh records for all four slots each time, so no kill count or dead flag carries over
        // from the previous case.
        Game::ACreation& victim = Built(3);
        for (int j = 0; j < 3; ++j)
            victim.CollidedTimer[static_cast<size_t>(j)] = c.ago[j] < 0 ? 0 : Time::time - c.ago[j];
        feed->lines.clear();
        EXPECT_EQ(g->LastToucher(3), c.killer) << c.what;
        ASSERT_TRUE(g->BreakBlockJoints(3, victim.Engine->gameObject()));
        g->CheckAttachedBlocks(3);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(Car(k).StatKills, k == c.killer ? 1 : 0) << c.what << ", car " << k;
        if (c.line) {
            ASSERT_EQ(feed->lines.size(), 1u) << c.what;
            EXPECT_EQ(feed->lines[0], c.line) << c.what;
        } else {
            EXPECT_TRUE(feed->lines.empty()) << c.what;
        }
    }
}

TEST(RetireChance, FollowsTheWheelsLeftAndTheCarsInPlay) {
    struct Case {
        int f, r;
        float u;
        int inPlay;
        float chance;
    };
    // Fewer cars in play scale the chance down: 0.05 with 8 of 8 becomes 0.05 * 4 / 8 = 0.025 with
    // 4, and 0.8 becomes 0.2 with 2. The third value has a cut-off: 0.95 still gives 0.8, but
    // 0.951 gives 0.
    const Case cases[] = {
        {1, 2, 0.5f, 8, 0.05f},  {0, 2, 0.5f, 8, 0.25f},  {2, 0, 0.5f, 8, 0.1f},  {2, 1, 0.5f, 8, 0.05f},
        {0, 0, 0.5f, 8, 0.8f},   {1, 1, 0.5f, 8, 0.1f},   {0, 1, 0.2f, 8, 0.3f},  {2, 2, 0.1f, 8, 0},
        {1, 2, 0.96f, 8, 0},     {0, 0, 0.951f, 8, 0},    {0, 0, 0.95f, 8, 0.8f}, {1, 2, 0.5f, 4, 0.025f},
        {0, 0, 0.0f, 2, 0.2f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Game::RetireChance(c.f, c.r, c.u, c.inPlay, 8), c.chance, 1e-6f)
            << "f " << c.f << " r " << c.r << " u " << c.u << " in play " << c.inPlay;
}

TEST_F(BreakupTest, JointStrengthHoldsWithHealthAndFollowsSpeedWithout) {
    Game::ACreation& a = Built(0);
    Game::ACreation& b = Built(1);
    g->SetJointStrength(0);
    g->SetJointStrength(1);
    // With health left, the player's wheels hold three times as strongly as its other blocks,
    // while the rival's wheels get no such bonus.
    for (const auto& [cell, blk] : a.BlockDictionary)
        for (const auto& j : blk->Joints)
            EXPECT_EQ(j->breakForce(), blk->Type == static_cast<int>(Game::Types::Wheel) ? 3000000.0f : 1000000.0f);
    for (const auto& [cell, blk] : b.BlockDictionary)
        for (const auto& j : blk->Joints) EXPECT_EQ(j->breakForce(), 1000000.0f);

    // At rest with no health: 2000, 1.3 times for the player, three times that on its wheels.
    a.Health = b.Health = 0;
    a.VelocityLastFrame = b.VelocityLastFrame = Vector3::zero();
    g->SetJointStrength(0);
    g->SetJointStrength(1);
    EXPECT_FLOAT_EQ(a.JointStrengthSmoothed, 2600);
    EXPECT_FLOAT_EQ(b.JointStrengthSmoothed, 2000);
    EXPECT_FLOAT_EQ(a.Wheels[0]->gameObject()->GetComponent<HingeJoint>()->breakForce(), 7800);
    // Only the rival's speed changes, and a single call must take its strength from 2000 to 17000,
    // with no gradual rise over several calls.
    b.VelocityLastFrame = Vector3(0, 0, 10);
    g->SetJointStrength(1);
    EXPECT_FLOAT_EQ(b.JointStrengthSmoothed, 17000);
}
