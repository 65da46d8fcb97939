// The step after every frame: the camera's look states and easing, and the match display (speed
// text, blob shadows, driver lean, opponents' bars and glare).
#include <gtest/gtest.h>

#include "GarageFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Settings.h"

using namespace engine;

namespace {

// A quaternion and its negative describe the same rotation, so the sign of the dot product is
// dropped. The limit of 1 - 1e-5 lets through a difference of about half a degree.
bool SameRotation(Quaternion a, Quaternion b) { return std::fabs(Quaternion::Dot(a, b)) > 1 - 1e-5f; }

// Game and Camera sit on the same object, so whatever AfterFrame does to the view can be read from
// the transform of cam. The tests use g, the controller on that object.
class SceneDisplayTest : public GarageTest {
protected:
    void SetUp() override {
        GarageTest::SetUp();
        cam = GameObject::Create("FrameworkObject");
        g = cam->AddComponent<Game>();
        camera = cam->AddComponent<Camera>();
    }
    Transform* Point(const char* name, Vector3 at) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetPosition(at);
        return go->transform();
    }
    GameObject* cam = nullptr;
    Game* g = nullptr;
    Camera* camera = nullptr;
};

}  // namespace

TEST(SpeedText, MilesInEnglishKilometresElsewhereHalvesToEven) {
    struct Case {
        float speed;
        const char* language;
        std::string expected;
    };
    // Speed is doubled for miles, 10 to 20, and multiplied by 3.2 for kilometres, 10 to 32. In the
    // second row 6.25 gives 12.5, which goes to the even 12, where ordinary rounding would give
    // 13.
    const Case cases[] = {
        {10, "English", "20<size='26'> MPH</size>"},
        {6.25f, "English", "12<size='26'> MPH</size>"},  // 12.5 rounds to 12
        {10, "German", "32<size='26'> " + Loc::L("KPH") + "</size>"},
        {0, "French", "0<size='26'> " + Loc::L("KPH") + "</size>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Game::SpeedText(c.speed, c.language), c.expected) << c.speed << c.language;
}

TEST(BlobShadow, ShadeFromTheBlocksHeightAboveTheFloor) {
    // From 101 upwards there is no shadow, marked by -1. Below that the index rises as the block
    // comes down: 0 at 100.99, 3 at 100.9 and 19 at 100.5. Lower blocks stay at 19, the last index
    // of a list of 20 materials.
    const std::pair<float, int> cases[] = {{101, -1}, {150, -1}, {100.9f, 3}, {100.5f, 19},
                                           {100, 19}, {99, 19},  {100.99f, 0}};
    for (const auto& [height, shade] : cases) EXPECT_EQ(Game::ShadowMaterialIndex(height), shade) << height;
}

TEST(Glare, FadesWithDistanceAndNeverGoesNegative) {
    EXPECT_FLOAT_EQ(Game::GlareBrightness(0), 0.4f);
    // The fade is a straight line that reaches zero at 120: 0.4 x (1 - 60 / 120) = 0.2. At 300 the
    // line would give -0.6, which is held at 0.
    EXPECT_FLOAT_EQ(Game::GlareBrightness(60), 0.2f);
    EXPECT_FLOAT_EQ(Game::GlareBrightness(120), 0);
    EXPECT_FLOAT_EQ(Game::GlareBrightness(300), 0);
}

TEST_F(SceneDisplayTest, BlendOfTwoTargetsAndAFullTurnInOneLongFrame) {
    // State 3 looks at a point between two targets. A ratio of 0.25 goes a quarter of the way from
    // the first to the second, so x is 0 + 0.25 x 8 = 2.
    g->CameraLookState = 3;
    g->CameraTarget = Point("A", {0, 0, 10});
    g->CameraTarget2 = Point("B", {8, 0, 10});
    g->CameraTargetRatio = 0.25f;
    g->AfterFrame(1);  // look factor 2: the fraction is clamped to 1
    EXPECT_EQ(g->CameraTargetLast, Vector3(2, 0, 10));
    EXPECT_TRUE(SameRotation(cam->transform()->rotation(), Quaternion::LookRotation({2, 0, 10})));
    EXPECT_EQ(cam->transform()->position(), Vector3::zero());  // no move factor before a mode set-up
}

// State 2 follows one object, which may be destroyed while it is being watched. The point seen
// last is kept for that case, and the camera changes to state 0, which looks at a fixed point.
TEST_F(SceneDisplayTest, LostTargetKeepsTheRotationOneFrameThenLooksAtTheLastPoint) {
    GameObject* driver = Point("Driver", {8, 0, 10})->gameObject();
    g->CameraLookState = 2;
    g->CameraTarget = driver->transform();
    g->AfterFrame(1);
    EXPECT_EQ(g->CameraTargetLast, Vector3(8, 0, 10));
    // Destroyed at once rather than at the end of a frame, so the very next AfterFrame already
    // finds the target gone.
    World::DestroyNow(driver);
    const Quaternion away = Quaternion::Euler(0, -90, 0);
    // Turned well away from the target, so that a turn in the frame that finds the loss would show
    // up.
    cam->transform()->SetRotation(away);
    g->AfterFrame(1);
    EXPECT_TRUE(SameRotation(cam->transform()->rotation(), away));
    // That frame only changes the state and copies the last point. The turn itself happens in the
    // frame after it.
    EXPECT_EQ(g->CameraLookState, 0);
    EXPECT_EQ(g->CameraTargetLook, Vector3(8, 0, 10));
    g->AfterFrame(1);
    EXPECT_TRUE(SameRotation(cam->transform()->rotation(), Quaternion::LookRotation({8, 0, 10})));
}

// With the camera exactly on its look point the direction has no length, and a rotation made from
// it could be NaN. The old rotation has to be kept.
TEST_F(SceneDisplayTest, CameraOnItsLookPointKeepsItsRotation) {
    const Quaternion start = Quaternion::Euler(20, 45, 0);
    cam->transform()->SetPosition({3, 4, 5});
    cam->transform()->SetRotation(start);
    g->CameraMoveFactor = 1;
    // The destination equals the current position, so the move in the same frame can't bring the
    // camera off the look point.
    g->CameraTargetDestination = {3, 4, 5};
    g->CameraLookState = 0;
    g->CameraTargetLook = {3, 4, 5};
    g->AfterFrame(1);
    const Quaternion now = cam->transform()->rotation();
    EXPECT_TRUE(std::isfinite(now.x) && std::isfinite(now.w));
    EXPECT_TRUE(SameRotation(now, start));
}

TEST_F(SceneDisplayTest, MovesAndZoomsTowardTheTargetsByTheirFractions) {
    Camera* second = GameObject::Create("CameraTrainingItemHeld")->AddComponent<Camera>();
    g->CameraTrainingItemHeld = second;
    // The move covers factor x frame time of the way: 2 x 0.125 = 0.25, and a quarter of 10 is
    // 2.5.
    g->CameraMoveFactor = 2;
    g->CameraTargetDestination = {10, 0, 0};
    g->CameraTargetZoom = 40;
    g->CameraLookState = 99;  // no turn
    g->AfterFrame(0.125f);
    EXPECT_NEAR(cam->transform()->position().x, 2.5f, 1e-5f);
    EXPECT_NEAR(camera->fieldOfView, 50, 1e-4f);  // 60 toward 40 by half
    // The second camera must have the same field of view, or what it draws would not line up with
    // the main picture.
    EXPECT_EQ(second->fieldOfView, camera->fieldOfView);
}

TEST_F(SceneDisplayTest, MatchDisplayFollowsTheCars) {
    Settings::Language = "English";
    // Twenty materials cover the indexes 0 to 19 that ShadowMaterialIndex can give. The names tell
    // them apart if a check fails.
    for (int i = 0; i < 20; ++i) {
        auto m = std::make_shared<Material>();
        m->name = "shade" + std::to_string(i);
        g->ShadowMats.push_back(m);
    }
    g->InGameSpeedValue = GameObject::Create("InGameSpeedValue")->AddComponent<engine::Text>();
    g->IsDestruction = true;
    // One entry for each car slot, since the display looks up the driver of a car by the car's
    // index.
    g->CharParams.assign(Game::CData.size(), Game::CharParam());

    // The player's car, rolling at 10 with the throttle down.
    auto you = std::make_shared<Game::ACreation>();
    // The length of (6, 8, 0) is 10, which gives the 20 MPH expected below.
    you->VelocityLastFrame = {6, 8, 0};
    you->AccelerationValue = 1;
    you->Center = {0, 100, 5};
    you->Dimensions = {3, 2, 4};
    you->Creation = GameObject::Create("Creation0")->transform();
    you->Creation->SetLocalScale({0.0115f, 0.0115f, 0.0115f});
    // One block on each side of the 101 limit: 100.9 gets material 3 and 101.5 gets no shadow.
    Transform* low = Point("LowBlock", {1, 100.9f, 2});
    Transform* high = Point("HighBlock", {1, 101.5f, 2});
    for (Transform* block : {low, high}) {
        GameObject* shadow = GameObject::Create("Shadow");
        shadow->transform()->SetParent(block, false);
        // Shadows and their renderers are parallel lists, so both must be added to in the same
        // step.
        you->Shadows.push_back(shadow->transform());
        you->ShadowRenderers.push_back(shadow->AddComponent<MeshRenderer>());
    }
    Game::CData[0] = you;

    // Slot 1 left empty; slot 2 an opponent steering, with its bar and two lights.
    auto rival = std::make_shared<Game::ACreation>();
    rival->Seat = Point("Seat2", {0, 100, 20});
    rival->SteerAngle = 10;
    GameObject* bar = GameObject::Create("HealthBar2");
    rival->HealthBar = bar->AddComponent<Image>();
    // The camera stays at the origin here, so the distances are 60 and 200: one inside the range
    // of the glare and one beyond it.
    LensFlare* nearLight = Point("Near", {0, 0, 60})->gameObject()->AddComponent<LensFlare>();
    LensFlare* farLight = Point("Far", {0, 0, 200})->gameObject()->AddComponent<LensFlare>();
    rival->Lights = {nearLight, farLight};
    g->CharParams[2].Body = Point("Body2", {0, 0, 0});
    Game::CData[2] = rival;

    // A whole second in one frame lets the easings arrive, so the checks can use their end values.
    g->AfterFrame(1);
    EXPECT_EQ(g->InGameSpeedValue->text, "20<size='26'> MPH</size>");
    EXPECT_FLOAT_EQ(g->CamActionSmoothed, 23);  // 8 x 1 + 1.5 x 10 x (300 / 300)
    EXPECT_FLOAT_EQ(g->CameraTargetZoom, 1.5f * 23 + 45);
    EXPECT_EQ(g->CameraLookState, 0);
    // The look point is the car's centre plus half its scaled height, less 0.2: 100 + 0.0115 - 0.2
    // = 99.8115.
    EXPECT_NEAR(g->CameraTargetLook.y, 100 + 2 * 0.5f * 0.0115f - 0.2f, 1e-4f);

    Transform* lowShadow = you->Shadows[0];
    EXPECT_TRUE(lowShadow->gameObject()->activeSelf());
    // The shadow lies just above the floor at 100, whatever the height of its block, so that the
    // two surfaces don't flicker. It keeps the block's x.
    EXPECT_NEAR(lowShadow->position().y, 100.02f, 1e-4f);
    EXPECT_EQ(lowShadow->position().x, 1);
    EXPECT_EQ(you->ShadowRenderers[0]->sharedMaterial(), g->ShadowMats[3]);
    EXPECT_FALSE(you->Shadows[1]->gameObject()->activeSelf());

    EXPECT_FLOAT_EQ(rival->BodyLean, 10);
    // The lean is added as a turn about x on top of the body's fixed -130 about z.
    EXPECT_TRUE(SameRotation(g->CharParams[2].Body->localRotation(), Quaternion::Euler(10, 0, -130)));
    EXPECT_FLOAT_EQ(rival->HeadLean, 10);
    // The bar floats 1 above the opponent's seat at (0, 100, 20).
    EXPECT_EQ(bar->transform()->position(), Vector3(0, 101, 20));
    // Turned to read from the camera: its forward points away from it.
    EXPECT_NEAR(Vector3::Dot(bar->transform()->forward(), bar->transform()->position().normalized()), 1, 1e-4f);
    EXPECT_FLOAT_EQ(nearLight->brightness, 0.2f);
    EXPECT_EQ(farLight->brightness, 0);

    // Demolished: the camera follows the driver's body.
    you->Dead = true;
    g->CharParams[0].Body = Point("Body0", {0, 102, 5});
    g->AfterFrame(0.02f);
    // Only the target changes here. State 2 then follows the body wherever it is thrown.
    EXPECT_EQ(g->CameraLookState, 2);
    EXPECT_EQ(g->CameraTarget.get(), g->CharParams[0].Body.get());
}

TEST_F(SceneDisplayTest, MatchCameraSettlesBehindAndAboveThePlayersCarAndHoldsWhileItLiesOnItsSide) {
    auto you = std::make_shared<Game::ACreation>();
    you->Dimensions = {5, 3, 7};
    you->Creation = GameObject::Create("Creation0")->transform();
    you->Creation->SetLocalScale({0.575f, 0.575f, 0.575f});
    you->Seat = Point("Seat0", {10, 100, 20});
    // With no offset, the centre falls on the seat and the distances below can be measured from
    // (10, 100, 20).
    you->CenterFromSeat = {0, 0, 0};
    Game::CData[0] = you;
    g->UpdateCenter(0);
    EXPECT_EQ(you->Center, Vector3(10, 100, 20));

    // DestructionCamPosition is called directly, with no engine step to set the frame time. At
    // 0.02 the 200 calls stand for 4 seconds, enough for the easing to settle.
    Time::deltaTime = 0.02f;
    Vector3 target;
    for (int i = 0; i < 200; ++i) target = g->DestructionCamPosition();
    // Heading +z: 7 x 0.5 x 0.575 + 5 - 0.07 behind, 3 x 0.5 x 0.575 + 2 above.
    EXPECT_NEAR(target.x, 10, 1e-3f);
    // Half the length is 7 x 0.5 x 0.575 = 2.0125, and 2.0125 + 5 - 0.07 = 6.9425.
    EXPECT_NEAR(target.z, 20 - 6.9425f, 1e-3f);
    EXPECT_NEAR(target.y, 100 + 2.8625f, 1e-3f);

    // On its side: the offset it had stays, whatever the heading does.
    you->Seat->SetRotation(Quaternion::Euler(0, 90, 90));
    for (int i = 0; i < 50; ++i) target = g->DestructionCamPosition();
    // The seat now also heads along +x. Had that heading been followed, the camera would have left
    // x = 10 for a place behind the car on that side.
    EXPECT_NEAR(target.z, 20 - 6.9425f, 1e-3f);
    EXPECT_NEAR(target.x, 10, 1e-3f);

    // Upside down, still heading +z: the camera swings round ahead of the car, as high as before.
    you->Seat->SetRotation(Quaternion::Euler(0, 0, 180));
    // The camera has to go from one side of the car to the other, so it gets 6 seconds here.
    for (int i = 0; i < 300; ++i) target = g->DestructionCamPosition();
    EXPECT_NEAR(target.z, 20 + 6.9425f, 1e-3f);
    EXPECT_NEAR(target.x, 10, 1e-3f);
    EXPECT_NEAR(target.y, 100 + 2.8625f, 1e-3f);

    // Demolished: frozen where it was.
    you->Dead = true;
    // Upright again and heading +z, a live car would bring the camera back to 20 - 6.9425. It has
    // to stay on the far side instead.
    you->Seat->SetRotation(Quaternion::identity());
    for (int i = 0; i < 50; ++i) target = g->DestructionCamPosition();
    EXPECT_NEAR(target.z, 20 + 6.9425f, 1e-3f);
}

TEST_F(SceneDisplayTest, LookAtFormsShakeAndAZoomThatRestartsAndSettlesOnItsTarget) {
    Transform* a = Point("A", {1, 0, 0});
    Transform* b = Point("B", {2, 0, 0});
    g->CameraLookAt(Vector3(4, 5, 6));
    EXPECT_EQ(g->CameraLookState, 0);
    EXPECT_EQ(g->CameraTargetLook, Vector3(4, 5, 6));
    g->CameraLookAt(a);
    EXPECT_EQ(g->CameraLookState, 2);
    EXPECT_EQ(g->CameraTarget.get(), a);
    // The first argument becomes the main target and the second the one blended in, so the order
    // of the two decides what the ratio means.
    g->CameraLookAt(b, a, 0.3f);
    EXPECT_EQ(g->CameraLookState, 3);
    EXPECT_EQ(g->CameraTarget.get(), b);
    EXPECT_EQ(g->CameraTarget2.get(), a);
    EXPECT_FLOAT_EQ(g->CameraTargetRatio, 0.3f);

    // The strength is used without its sign, so a negative shake is as strong as a positive one.
    g->ShakeCam(-2.5f);
    EXPECT_FLOAT_EQ(g->CameraSwayFactor, 2.5f);
    EXPECT_FLOAT_EQ(g->CameraSwaySpeed, 20);

    // The easing aims 0.2 past the target and stops on it, from either side.
    EXPECT_FLOAT_EQ(Game::ZoomStep(60, 40, 0.1f, 5), 49.9f);
    // The fraction is 0.1 x 5 = 0.5 and the aim is 39.8. Half the way from 40.1 leads to 39.95,
    // which is past 40, so the result is exactly 40. Without the extra 0.2 the steps would only
    // get closer and closer and the easing would not end.
    EXPECT_FLOAT_EQ(Game::ZoomStep(40.1f, 40, 0.1f, 5), 40);
    EXPECT_FLOAT_EQ(Game::ZoomStep(30, 40, 0.1f, 5), 35.1f);
    EXPECT_FLOAT_EQ(Game::ZoomStep(39.95f, 40, 0.1f, 5), 40);
    EXPECT_FLOAT_EQ(Game::ZoomStep(30, 40, 1, 5), 40);  // the fraction is at most 1

    // A second zoom replaces the first: one easing runs and it settles exactly on 70.
    g->started = true;  // frames run its routines; the controller's start-up is not under test
    g->CameraTargetZoom = 60;
    Time::deltaTime = 0.1f;
    g->ZoomCamera(40, 0.5f);
    EXPECT_FLOAT_EQ(g->ZoomSpeed, 5);
    EXPECT_FLOAT_EQ(g->CameraTargetZoom, 49.9f);  // its first frame runs at once
    // The first zoom is still under way. If both went on running, they would pull towards 40 and
    // 70 in turn and settle on neither.
    g->ZoomCamera(70, 0.5f);
    for (int i = 0; i < 40; ++i) Engine::Step(0.1f);
    EXPECT_EQ(g->CameraTargetZoom, 70);
    // A routine still running would move this value back towards 70 in the next frame.
    g->CameraTargetZoom = 55;
    Engine::Step(0.1f);
    EXPECT_EQ(g->CameraTargetZoom, 55) << "the easing ended once it arrived";
}

TEST_F(SceneDisplayTest, CentresFollowTheSeatsTurnAndTheCarsScale) {
    auto car = std::make_shared<Game::ACreation>();
    car->Creation = GameObject::Create("Creation1")->transform();
    car->Creation->SetLocalScale({0.5f, 0.5f, 0.5f});
    car->Seat = Point("Seat1", {0, 100, 0});
    car->Seat->SetRotation(Quaternion::Euler(0, 90, 0));
    // The offset is in the seat's own axes. The quarter turn takes (0, 1, 2) to (2, 1, 0), the
    // scale of 0.5 makes it (1, 0.5, 0), and adding the seat's position gives (1, 100.5, 0). The
    // scale comes from Creation, as the seat here is not its child.
    car->CenterFromSeat = {0, 1, 2};
    car->CenterFootprintFromSeat = {0, 0, 2};
    Game::CData[1] = car;
    g->UpdateCenter(1);
    EXPECT_NEAR(Vector3::Distance(car->Center, {1, 100.5f, 0}), 0, 1e-4f);
    EXPECT_NEAR(Vector3::Distance(car->CenterFootprint, {1, 100, 0}), 0, 1e-4f);
    g->UpdateCenter(5);  // an empty slot
}
