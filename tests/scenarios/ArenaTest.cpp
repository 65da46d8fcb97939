// A test drive and a debug match through the real game scene: the cars on the spawn ring as
// physics cars, the intro, and the player driving with the touch zones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/platform/Application.h"
#include "engine/ui/Image.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

Game* Controller() { return dynamic_cast<Game*>(Menus::GameScript.get()); }

float Yaw(Vector3 f) { return std::atan2(f.x, f.z) * Mathf::Rad2Deg; }

// Starts the editor's way into a test drive and steps until the car stands on its wheels.
void StartTestDrive(GameHarness& h, Game& g) {
    // A first launch opens the name entry over everything; the editor's player has one.
    h.Step(5);
    Menus::Hid("Login");
    h.Step(2);
    // The tutorial's welcome hint would hold the driving controls.
    if (Menus::PopupMenu) Menus::PopupMenu->SetActive(false);
    // As the editor's test button leaves the screen.
    Menus::Hid("MainMenu");
    Menus::Hid("TickerMenu");
    g.TestDrive = true;
    g.TestDriveData = g.DefaultCarString;
    g.StartCoroutine(Game::Menu->LoadGame(1));
    ASSERT_TRUE(h.StepUntil([&] { return g.IsDestruction; }, 10));
    h.StepSeconds(1.5f);
}

float ZoneAlpha(const GameHarness& h, const char* zone) {
    GameObject* go = h.Find(zone);
    auto* image = go ? go->GetComponent<Image>() : nullptr;
    return image ? static_cast<Color>(image->color).a : -1;
}

}  // namespace

TEST(Arena, TestDriveDrivesTurnsAndLeaves) {
    LogCapture log;
    GameHarness h;
    Game* g = Controller();
    ASSERT_NE(g, nullptr);
    StartTestDrive(h, *g);
    ASSERT_EQ(Game::CData.size(), 1u);
    Game::ACreation& car = *Game::CData[0];
    ASSERT_TRUE(car.SeatRigidbody);
    EXPECT_NEAR(car.Center.x, g->WorldX() + 30, 1.5f) << "on the ring at angle 0";
    EXPECT_NEAR(car.Center.z, 0, 1.5f);
    EXPECT_NEAR(std::fabs(Yaw(car.Seat->forward())), 90, 3) << "facing -x";
    EXPECT_LT(car.Seat->forward().x, 0);
    for (const auto& wc : car.WheelColliders) EXPECT_TRUE(wc && wc->isGrounded());
    EXPECT_FALSE(h.IsShown("VersusMenu"));
    EXPECT_FALSE(h.IsShown("CountdownMenu"));
    EXPECT_FALSE(h.IsShown("InGameStats"));
    EXPECT_EQ(h.TextOf("InGameTimer"), "");

    // Go: forward, along -x.
    const Vector3 start = car.Seat->position();
    ASSERT_TRUE(h.Hold("InGameGo", 1));
    h.StepSeconds(2);
    EXPECT_LT(car.Seat->position().x, start.x - 3) << "Go moves the car forward";
    EXPECT_FLOAT_EQ(ZoneAlpha(h, "InGameGo"), 1);
    EXPECT_FLOAT_EQ(ZoneAlpha(h, "InGameStop"), 0.5f);

    // Left + Go: turns left (the heading swings toward -z when driving along -x).
    const float yaw0 = Yaw(car.Seat->forward());
    ASSERT_TRUE(h.Hold("InGameLeft", 2));
    h.StepSeconds(1.5f);
    float turned = Yaw(car.Seat->forward()) - yaw0;
    if (turned > 180) turned -= 360;
    if (turned < -180) turned += 360;
    EXPECT_LT(turned, -15) << "Left turns the car to its left";
    EXPECT_FLOAT_EQ(ZoneAlpha(h, "InGameLeft"), 1);

    // Both steering zones: straight, both at half alpha.
    ASSERT_TRUE(h.Hold("InGameRight", 3));
    h.StepSeconds(1);
    EXPECT_NEAR(car.SteerAngle, 0, 0.5f);
    EXPECT_FLOAT_EQ(ZoneAlpha(h, "InGameLeft"), 0.5f);
    EXPECT_FLOAT_EQ(ZoneAlpha(h, "InGameRight"), 0.5f);

    // The zones are tested by their rectangles: a hidden one still counts.
    h.Release(2);
    h.Release(3);
    const Vector2 stop = h.ScreenCentreOf("InGameStop");
    Menus::Hid("InGameStop");
    h.Hold(stop, 2);
    EXPECT_EQ(car.AccelerationValue, 0) << "go and stop together";
    h.Release(1);
    h.Step(1);
    EXPECT_EQ(car.AccelerationValue, -1);
    Menus::Sho("InGameStop");
    h.Hold(h.ScreenCentreOf("InGameGo"), 1);

    // A popup over the match releases the controls.
    Game::Menu->Popup("Test", "A popup over the match");
    h.Step(2);
    EXPECT_EQ(car.AccelerationValue, 0);
    EXPECT_FLOAT_EQ(ZoneAlpha(h, "InGameGo"), 0.5f);
    Menus::Hid("Popup");
    h.Release(1);
    h.Release(2);
    h.Release(3);

    // Nitro: one, then the button waits for its cool-down.
    ASSERT_EQ(car.NitrosRemaining, 1) << "the default car carries a nitro";
    ASSERT_TRUE(h.Press("InGameNitro"));
    EXPECT_TRUE(car.NitroOnCooldown);
    EXPECT_EQ(car.NitrosRemaining, 0);
    EXPECT_EQ(h.TextOf("InGameNitroTimer"), "0");
    h.StepSeconds(1);
    EXPECT_GT(car.NitroBoost, 0.9f);
    EXPECT_EQ(car.AccelerationValue, 1) << "nitro drives the car on its own";
    h.StepSeconds(7);
    EXPECT_FALSE(car.NitroOnCooldown);
    EXPECT_EQ(car.NitroBoost, 0);

    // Flip: in a test drive at once, free of charge, and back on the wheels in half a second.
    ASSERT_TRUE(h.Press("InGameFlip"));
    EXPECT_TRUE(car.Flipping || car.LastFlip <= Time::time);
    EXPECT_FALSE(h.IsShown("InGameGo")) << "no driving while flipping";
    h.StepSeconds(1);
    EXPECT_FALSE(car.Flipping);
    EXPECT_TRUE(h.IsShown("InGameGo"));
    EXPECT_FLOAT_EQ(car.Health, 1);
    h.StepSeconds(1.5f);
    EXPECT_LT(Vector3::Angle(car.Seat->up(), Vector3::up()), 5) << "set down upright";
    EXPECT_EQ(GameObject::Find("FlipPivot"), nullptr);
    for (const auto& wc : car.WheelColliders) EXPECT_TRUE(wc->isGrounded());

    // Leaving the test drive: back to the menus, no car left.
    ASSERT_TRUE(h.Press("InGamePause"));
    ASSERT_TRUE(h.Press("PauseEndGame"));
    ASSERT_TRUE(h.StepUntil([&] { return Menus::GameMode == 0 && !g->IsDestruction; }, 10));
    h.Step(2);
    EXPECT_EQ(GameObject::Find("Creation0"), nullptr);
    EXPECT_FALSE(log.Contains(LogType::Error, "outine"));
}

TEST(Arena, DebugMatchPlaysTheVersusScreenAndTheCountdown) {
    LogCapture log;
    GameHarness h;
    Game* g = Controller();
    ASSERT_NE(g, nullptr);
    h.Step(5);
    g->DebugMatch = true;
    g->StartCoroutine(Game::Menu->LoadGame(1));
    ASSERT_TRUE(h.StepUntil([&] { return h.IsShown("VersusMenu"); }, 10));
    ASSERT_EQ(Game::CData.size(), static_cast<size_t>(Game::CarSlots));
    for (int i = 0; i < Game::CarSlots; ++i) {
        const Game::ACreation& car = *Game::CData[static_cast<size_t>(i)];
        const std::string n = std::to_string(i);
        EXPECT_TRUE(h.IsShown("VersusCard" + n));
        const std::string name = h.TextOf("VersusName" + n);
        EXPECT_NE(name.find(car.Name), std::string::npos) << name;
        EXPECT_EQ(h.IsShown("VersusFlagNoClan" + n), car.ClanTag.empty()) << "slot " << n;
        EXPECT_EQ(name.find('(') != std::string::npos, !car.ClanTag.empty()) << name;
        EXPECT_TRUE(car.SeatRigidbody) << "slot " << n << " is a physics car";
    }
    // Eight cars on the ring, 30 from the arena's centre line.
    for (const auto& car : Game::CData) {
        const Vector3 p = car->Creation->position();
        EXPECT_NEAR(std::hypot(p.x - g->WorldX(), p.z), 30, 0.01f);
    }

    ASSERT_TRUE(h.StepUntil([&] { return h.IsShown("CountdownMenu"); }, 10));
    const float countdownStart = Time::time;
    ASSERT_TRUE(h.IsShown("LetterboxMenu"));
    ASSERT_TRUE(h.StepUntil([&] { return h.Find("LetterboxBottom")->transform()->localScale().y < 1; }, 5));
    EXPECT_NEAR(Time::time - countdownStart, 2.8f, 0.05f) << "the bars start closing after 2.8 s";
    ASSERT_TRUE(h.StepUntil([&] { return !h.IsShown("CountdownMenu"); }, 6));
    EXPECT_NEAR(Time::time - countdownStart, 4 / 1.05f, 0.1f) << "four numbers of about 0.95 s";
    h.Step(2);
    EXPECT_TRUE(h.IsShown("InGameMenu"));
    EXPECT_FALSE(h.IsShown("LetterboxMenu"));
    EXPECT_TRUE(g->IsDestruction);
    EXPECT_FALSE(log.Contains(LogType::Error, "outine"));
}

TEST(Arena, RammingAWreckDemolishesItAndARestartStartsEveryCarAfresh) {
    LogCapture log;
    GameHarness::Options options;
    options.developmentBuild = true;  // no versus screen, no countdown
    GameHarness h(options);
    Game* g = Controller();
    ASSERT_NE(g, nullptr);
    h.Step(5);
    Menus::Hid("Login");
    g->DebugMatch = true;
    g->MatchSeed = 1;  // the same opponents' paths every run
    g->StartCoroutine(Game::Menu->LoadGame(1));
    ASSERT_TRUE(h.StepUntil([&] { return g->IsDestruction && g->ReadyForPhys; }, 15));
    ASSERT_EQ(Game::CData.size(), static_cast<size_t>(Game::CarSlots));

    // The car straight across the ring has no health left; the player drives into it.
    Game::ACreation& wreck = *Game::CData[4];
    wreck.Health = 0;
    ASSERT_TRUE(h.Hold("InGameGo", 1));
    ASSERT_TRUE(h.StepUntil([&] { return wreck.Dead; }, 20)) << "rammed to pieces";
    h.Release(1);
    const float demolished = Time::time;
    EXPECT_NEAR(wreck.FinishTime, demolished, 0.1f);
    for (const auto& [cell, b] : wreck.BlockDictionary) {
        EXPECT_FALSE(b->Attached);
        EXPECT_EQ(b->Block->layer, Game::Layers::Detached);
    }
    // The car that hit it last (the opponents drive at it too) has the demolition.
    const int killer = g->LastToucher(4);
    ASSERT_GE(killer, 0) << "a car hit it within the last second";
    EXPECT_EQ(Game::CData[static_cast<size_t>(killer)]->StatKills, 1);
    GameObject* holder = g->FragmentsHolder.get();
    ASSERT_NE(holder, nullptr);
    // Its driver is thrown out.
    ASSERT_EQ(wreck.RagdollRigidbodies.size(), 11u);
    const Ref<GameObject> driver = g->CharParams[4].Character;
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->transform()->parent(), nullptr);
    for (const auto& rb : wreck.RagdollRigidbodies) {
        ASSERT_TRUE(rb);
        EXPECT_FALSE(rb->isKinematic());
        EXPECT_EQ(rb->gameObject()->layer, Game::Layers::Ragdoll);
    }

    // The pieces shrink away in 4 s; the dust and chips of the wreck end by themselves.
    std::vector<Ref<GameObject>> effects;
    for (int c = 0; c < holder->transform()->childCount(); ++c) {
        GameObject* e = holder->transform()->GetChild(c)->gameObject();
        if (e->name == "Cloudy" || e->name.rfind("Fragment", 0) == 0) effects.emplace_back(e);
    }
    EXPECT_FALSE(effects.empty()) << "the ram raised dust and chips";
    h.StepSeconds(4.5f);
    for (const auto& [cell, b] : wreck.BlockDictionary) EXPECT_FALSE(b->Block->activeSelf());
    Game::CData[0]->SeatRigidbody->SetVelocity(Vector3::zero());
    h.StepSeconds(3);
    // The other cars fight on and raise fresh dust; what the wreck raised has ended.
    for (const Ref<GameObject>& e : effects) EXPECT_FALSE(e && e->activeInHierarchy()) << e->name;
    // The driver comes to rest, freezes and sinks away.
    ASSERT_TRUE(h.StepUntil([&] { return !driver->activeSelf(); }, 20));
    for (const auto& rb : wreck.RagdollRigidbodies) EXPECT_TRUE(rb->isKinematic());

    // Restart: the same records, none of them demolished any more.
    // (Pressed through the dispatcher: the opponents' floating bars may cover the pause button.)
    g->StartCoroutine(g->ButtonWasPressed("InGamePause"));
    h.Step(1);
    ASSERT_TRUE(h.IsShown("PauseReset"));
    g->StartCoroutine(g->ButtonWasPressed("PauseReset"));
    h.Step(2);
    ASSERT_TRUE(h.StepUntil([&] { return g->IsDestruction && g->ReadyForPhys; }, 15));
    for (const auto& car : Game::CData) {
        ASSERT_TRUE(car);
        EXPECT_FALSE(car->Dead);
        EXPECT_FALSE(car->Ragdolled);
        EXPECT_FLOAT_EQ(car->Health, 1);
        EXPECT_EQ(car->StatKills, 0);
    }
    EXPECT_FALSE(driver) << "the thrown driver went with the old match";
    for (const auto& [cell, b] : Game::CData[4]->BlockDictionary) {
        EXPECT_TRUE(b->Attached);
        EXPECT_NE(b->Block->layer, Game::Layers::Detached);
    }
    EXPECT_FALSE(log.Contains(LogType::Error, "outine"));
}
