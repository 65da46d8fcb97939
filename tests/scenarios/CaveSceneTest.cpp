// The cave host scene (`blockbout --scene Cave`) and the built-in tables staying unread.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/physics/Rigidbody.h"
#include "modules/CaveHost.h"
#include "modules/Test.h"
#include "tables/Initial.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

// Boots the game through GameHarness, steps it by hand and checks the state it reaches. A default
// run shows that three seconds of play leave Initial unbuilt; the other two tests load the cave
// scene and find its CaveHost on the camera object. Injected input takes effect when the harness
// steps, so the key test goes inject, step, check, and each part goes on from the cave and camera
// the part before it left.
TEST(BuiltInTables, AGameRunNeverBuildsThem) {
    GameHarness game;
    game.StepSeconds(3);
    EXPECT_FALSE(Initial::IsBuilt());
}

namespace {
GameHarness::Options CaveScene() {
    GameHarness::Options o;
    o.scenePath = "Scenes/Cave";
    o.startServer = false;
    return o;
}
}  // namespace

TEST(CaveScene, StartsInTheTunnelWithABallThatSettlesOnTheFloor) {
    LogCapture log;
    GameHarness cave(CaveScene());
    GameObject* camera = GameObject::Find("CaveCamera");
    ASSERT_NE(camera, nullptr);
    auto* host = camera->GetComponent<CaveHost>();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->cave(), nullptr);
    EXPECT_EQ(host->cave()->transform()->childCount(), 2);
    EXPECT_FLOAT_EQ(::Test::FloorPosition, 19);
    // The camera starts 1.5 above the floor: 19 + 1.5 = 20.5.
    EXPECT_EQ(camera->transform()->position(), Vector3(0, ::Test::FloorPosition + 1.5f, 1));
    ASSERT_NE(host->ball(), nullptr);
    cave.StepSeconds(4);
    // A ball at rest has its centre one radius above the floor.
    EXPECT_NEAR(host->ball()->transform()->position().y, ::Test::FloorPosition + host->BallRadius, 0.02f);
    EXPECT_EQ(log.Count(LogType::Error), 0);
}

TEST(CaveScene, KeysRegenerateAndMoveAndTheMouseLooks) {
    GameHarness cave(CaveScene());
    GameObject* camera = GameObject::Find("CaveCamera");
    ASSERT_NE(camera, nullptr);
    auto* host = camera->GetComponent<CaveHost>();
    ASSERT_NE(host, nullptr);
    // Held as a Ref so that it can be tested after the cave is destroyed; a raw pointer would
    // dangle.
    Ref<GameObject> first(host->cave());

    // R: a new cave from a new seed, the old one gone.
    const float seed = host->Seed;
    Input::InjectKeyPress(KeyCode::R);
    cave.Step(2);
    EXPECT_NE(host->Seed, seed);
    EXPECT_FALSE(first);
    ASSERT_NE(host->cave(), nullptr);
    EXPECT_EQ(host->cave()->transform()->childCount(), 2);

    // + and -: a more or less open cave.
    const float openness = host->Openness;
    Input::InjectKeyPress(KeyCode::Equals);
    cave.Step(2);
    EXPECT_NEAR(host->Openness, openness + 0.1f, 1e-5);
    Input::InjectKeyPress(KeyCode::Minus);
    cave.Step(2);
    EXPECT_NEAR(host->Openness, openness, 1e-5);

    // W walks down the tunnel.
    const Vector3 start = camera->transform()->position();
    // The key stays down until the matching false, so half a second of walking covers about half
    // of MoveSpeed.
    Input::InjectKey(KeyCode::W, true);
    cave.StepSeconds(0.5f);
    Input::InjectKey(KeyCode::W, false);
    cave.Step(1);
    EXPECT_NEAR(camera->transform()->position().z - start.z, host->MoveSpeed * 0.5f, 0.2f);
    EXPECT_NEAR(camera->transform()->position().y, start.y, 1e-4);

    // Dragging to the right turns the view to the right.
    Input::InjectMouseMove(Vector2(400, 300));
    Input::InjectMouseButton(0, true);
    // This step gives the drag its starting point before the pointer moves 100 to the right.
    cave.Step(1);
    Input::InjectMouseMove(Vector2(500, 300));
    cave.Step(1);
    Input::InjectMouseButton(0, false);
    cave.Step(1);
    EXPECT_GT(camera->transform()->forward().x, 0.2f);
}
