// The slot machine host scene (`blockbout --scene SlotMachine`): runs, stops, wins and the
// machine's own guards.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/Text.h"
#include "modules/SlotMachine.h"
#include "modules/SlotMachineHost.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

GameHarness::Options SlotScene() {
    GameHarness::Options o;
    o.scenePath = "Scenes/SlotMachine";
    // The tests here use only the machine and its host, so no server is started.
    o.startServer = false;
    return o;
}

// Loads the scene and holds the two components the tests drive. `game` is declared first, so the
// scene exists when the constructor body searches it. The pointers are not owned and stay null
// when an object is missing, which is why each test asserts them before use.
struct Slot {
    GameHarness game{SlotScene()};
    SlotMachineProgram* machine = nullptr;
    SlotMachineHost* host = nullptr;
    Slot() {
        if (GameObject* m = GameObject::Find("SlotMachine")) machine = m->GetComponent<SlotMachineProgram>();
        if (GameObject* c = GameObject::Find("SlotCamera")) host = c->GetComponent<SlotMachineHost>();
    }
    // Steps until the run has ended (at most 20 s).
    bool RunToEnd() {
        // Gives false if the limit runs out first. The condition also holds for a machine that
        // never started, so true alone does not prove that a run took place.
        return game.StepUntil([&] { return !machine->machineRuns; }, 20);
    }
    // Reels are numbered from 1, and any number other than 1 or 2 reads the third. A reel without
    // a material or texture gives an empty name. Names are returned because symbols are compared
    // by name.
    std::string Shown(int reel) const {
        auto m = reel == 1 ? machine->mat1 : reel == 2 ? machine->mat2 : machine->mat3;
        return m && m->mainTexture() ? m->mainTexture()->name : "";
    }
};

}  // namespace

TEST(SlotMachineScene, GuaranteedWinRestsOnTheFirstSymbolAndMarksTheSecondPlace) {
    LogCapture log;
    Slot slot;
    ASSERT_NE(slot.machine, nullptr);
    ASSERT_NE(slot.host, nullptr);
    ASSERT_TRUE(slot.machine->CanRun());
    // Seeded after the scene is up, so random numbers drawn while loading do not shift the
    // sequence used by the run.
    Random::InitState(7);
    slot.machine->StartMachine(true);
    EXPECT_TRUE(slot.machine->machineRuns);
    ASSERT_TRUE(slot.RunToEnd());
    const std::string first = slot.machine->icons[0]->name;
    for (int reel = 1; reel <= 3; ++reel) EXPECT_EQ(slot.Shown(reel), first) << reel;
    EXPECT_EQ(slot.host->lastResult(), first);
    EXPECT_EQ(slot.host->results(), 1);
    EXPECT_TRUE(slot.machine->_jackPot);
    // Compared for exact equality: the board has to stand at the second marker's own position, not
    // merely near it.
    EXPECT_EQ(slot.machine->nrBoard->transform()->position(), slot.machine->nr2->transform()->position());
    // The show ends after 4.5 s with the flash light dark again.
    slot.game.StepSeconds(4.6f);
    EXPECT_FALSE(slot.machine->_jackPot);
    EXPECT_FALSE(slot.machine->flashLightTurning);
    EXPECT_EQ(slot.machine->fLight->GetComponent<Renderer>()->material()->GetColor("_Color"), Color(0, 0, 0, 1));
    // The capture was opened before the scene was loaded, so this covers loading, the run and the
    // show.
    EXPECT_EQ(log.Count(LogType::Error), 0);
}

TEST(SlotMachineScene, FreeRunsWinAtLeastAThirdOfTheTime) {
    Slot slot;
    ASSERT_NE(slot.machine, nullptr);
    Random::InitState(2024);
    // Short spins keep the test quick; the symbol rule is per frame, not per second.
    slot.machine->minSpinSeconds = 0.05f;
    slot.machine->maxSpinSeconds = 0.2f;
    int wins = 0, losses = 0;
    for (int run = 0; run < 200; ++run) {
        slot.machine->StartMachine(false);
        ASSERT_TRUE(slot.RunToEnd()) << run;
        const std::string& result = slot.host->lastResult();
        if (result == "-1") {
            ++losses;
            // A loss may show two equal symbols, such as A A B, but never three.
            EXPECT_FALSE(slot.Shown(1) == slot.Shown(2) && slot.Shown(2) == slot.Shown(3));
        } else {
            ++wins;
            EXPECT_EQ(result, slot.Shown(1));
        }
    }
    // Each run must report exactly once, so a lost or doubled report shows up here.
    EXPECT_EQ(slot.host->results(), 200);
    // 70 of 200 is 35 %, just above a third. The fixed seed keeps the count from varying with
    // chance between runs.
    EXPECT_GE(wins, 70) << "wins " << wins << ", losses " << losses;
    // Guards against a machine that wins every run, which would also meet the lower bound above.
    EXPECT_GT(losses, 0);
}

TEST(SlotMachineScene, StopWheelStopsOneReelPerCallAndNothingWhileIdle) {
    Slot slot;
    ASSERT_NE(slot.machine, nullptr);
    // Called before any run. It must not leave the stop flag set, or the request could carry over
    // into the next run.
    slot.machine->StopWheel();
    EXPECT_FALSE(slot.machine->machineRuns);
    EXPECT_FALSE(slot.machine->stop);

    // With 30 s spins no reel comes to rest by itself during the few frames stepped here, so every
    // stop seen is due to a call.
    slot.machine->minSpinSeconds = slot.machine->maxSpinSeconds = 30;
    slot.machine->StartMachine(false);
    slot.game.Step(1);
    // Pointers to the flags rather than copies, so each pass of the loop reads their current
    // state.
    const bool* reels[] = {&slot.machine->running1, &slot.machine->running2, &slot.machine->running3};
    for (int k = 0; k < 3; ++k) {
        slot.machine->StopWheel();
        // After call k the reels 0 to k are at rest and the later ones still turn. For k = 1 that
        // means false, false, true.
        for (int j = 0; j < 3; ++j) EXPECT_EQ(*reels[j], j > k) << "call " << k << ", reel " << j;
        slot.game.Step(1);
    }
    EXPECT_FALSE(slot.machine->machineRuns) << "the run ends in the frame after the third stop";
    EXPECT_EQ(slot.host->results(), 1);
}

TEST(SlotMachineScene, KeysRunAndStopTheMachineAndTheMouseOrbits) {
    Slot slot;
    ASSERT_NE(slot.machine, nullptr);
    Input::InjectKeyPress(KeyCode::Q);
    slot.game.Step(2);
    ASSERT_TRUE(slot.machine->machineRuns);
    // Q during a run does not pull again; E stops the first reel.
    Input::InjectKeyPress(KeyCode::E);
    slot.game.Step(2);
    EXPECT_FALSE(slot.machine->running1);
    EXPECT_TRUE(slot.machine->running3);
    ASSERT_TRUE(slot.RunToEnd());
    // A single result shows that the keys led to one run and that stopping a reel early did not
    // report a second one.
    EXPECT_EQ(slot.host->results(), 1);
    auto* result = GameObject::Find("SlotResultText");
    ASSERT_NE(result, nullptr);
    const std::string shown = result->GetComponent<Text>()->text;
    EXPECT_EQ(shown, slot.host->lastResult() == "-1" ? "No luck" : "Jackpot!");

    const float yaw = slot.host->yaw();
    Input::InjectMouseMove(Vector2(400, 300));
    Input::InjectMouseButton(0, true);
    slot.game.Step(1);
    Input::InjectMouseMove(Vector2(500, 300));
    slot.game.Step(1);
    Input::InjectMouseButton(0, false);
    slot.game.Step(1);
    // The drag goes from x = 400 to x = 500, so the yaw changes by 100 times OrbitSpeed. The frame
    // stepped at 400 with the button down fixes the starting point, and the jump to 400 adds
    // nothing.
    EXPECT_NEAR(slot.host->yaw() - yaw, 100 * slot.host->OrbitSpeed, 1e-3);
    const Vector3 toMachine = slot.host->OrbitTarget - slot.host->transform()->position();
    EXPECT_NEAR(toMachine.magnitude(), slot.host->OrbitDistance, 1e-3);
    // A dot product above 0.999 means the camera looks within about 2.6 degrees of its target.
    EXPECT_GT(Vector3::Dot(toMachine.normalized(), slot.host->transform()->forward()), 0.999f);
}

TEST(SlotMachineScene, TheCyclingCounterWrapsAndSameNamedTexturesWin) {
    Slot slot;
    ASSERT_NE(slot.machine, nullptr);
    slot.machine->minSpinSeconds = slot.machine->maxSpinSeconds = 30;
    slot.machine->StartMachine(false);
    // Set far past the limit so that one frame is enough to show the wrap to 100; the next frame
    // then counts on by one to 101.
    slot.machine->slotSpeed = 1000;
    slot.game.Step(1);
    EXPECT_FLOAT_EQ(slot.machine->slotSpeed, 100);
    slot.game.Step(1);
    EXPECT_FLOAT_EQ(slot.machine->slotSpeed, 101);

    // Two different textures of one name are one symbol.
    auto twin = std::make_shared<Texture2D>(4, 4);
    twin->name = slot.machine->icons[1]->name;
    slot.machine->StopWheel();
    slot.game.Step(1);
    slot.machine->StopWheel();
    slot.game.Step(1);
    // The order matters: reels 1 and 2 are already at rest and keep the textures given here. The
    // third still turns, so it is stopped right after its texture is set, with no frame in between
    // to change it.
    slot.machine->mat1->SetMainTexture(slot.machine->icons[1]);
    slot.machine->mat2->SetMainTexture(twin);
    slot.machine->mat3->SetMainTexture(slot.machine->icons[1]);
    slot.machine->StopWheel();
    ASSERT_TRUE(slot.RunToEnd());
    EXPECT_EQ(slot.host->lastResult(), twin->name);
}

TEST(SlotMachineScene, RefusesStartsItCannotRun) {
    LogCapture log;
    Slot slot;
    ASSERT_NE(slot.machine, nullptr);
    slot.machine->minSpinSeconds = slot.machine->maxSpinSeconds = 30;
    slot.machine->StartMachine(false);
    slot.machine->StartMachine(true);
    // The refused call asked for a sure win, so the flag staying false shows that it left the
    // current run's settings alone.
    EXPECT_FALSE(slot.machine->GuaranteeWin) << "a second pull during a run is refused";
    EXPECT_TRUE(log.Contains(LogType::Warning, "during a run"));

    // A machine with two symbols and no parts: logged, never started.
    GameObject* bare = GameObject::Create("BareMachine");
    auto* program = bare->AddComponent<SlotMachineProgram>();
    EXPECT_FALSE(program->CanRun());
    EXPECT_TRUE(log.Contains(LogType::Error, "no part \"roll_1\""));
    EXPECT_TRUE(log.Contains(LogType::Error, "at least three"));
    program->StartMachine(false);
    // Two frames are stepped so that a start that takes effect a little later would be noticed
    // too.
    slot.game.Step(2);
    EXPECT_FALSE(program->machineRuns);
}

TEST(SlotMachineScene, MotionStripsScrollWhileShownAndTheHelpLabelSitsTopLeft) {
    Slot slot;
    ASSERT_NE(slot.machine, nullptr);
    auto* flow = slot.machine->speed1->GetComponent<SlotSpeedFlow>();
    ASSERT_NE(flow, nullptr);
    slot.machine->minSpinSeconds = slot.machine->maxSpinSeconds = 30;
    slot.machine->StartMachine(false);
    slot.game.Step(30, 0.01f);
    // 30 frames of 0.01 s make 0.3 s, and at 10 per second the offset reaches 3.0. One frame is
    // worth 0.1, so the tolerance allows for a single frame more or less.
    EXPECT_NEAR(flow->uvCurrent.y, 10 * 0.3f, 0.11f);
    auto material = slot.machine->speed1->GetComponent<Renderer>()->sharedMaterial();
    // The offset must reach the material itself, and both ways of reading it have to agree with
    // the component's own value.
    EXPECT_EQ(material->GetTextureOffset("_MainTex"), flow->uvCurrent);
    EXPECT_EQ(material->mainTextureOffset(), flow->uvCurrent);

    auto* gui = slot.machine->GetComponent<SlotM_DemoGUI>();
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(gui->label(), nullptr);
    EXPECT_EQ(gui->label()->text, " - Press ' Q ' to Start \n - ' E ' to Stop \n - ' Mouse ' to orbit camera");
}
