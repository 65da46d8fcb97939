// Cameras, culling, draw order, particles, trails and figures, all headless.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"
#include "engine/core/Scene.h"
#include "engine/platform/Device.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Light.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/TrailRenderer.h"

using namespace engine;

namespace {
// Runs small scenes without a window and checks the numbers and lists that come out: camera
// projections, pass contents, whole frames on a recording backend, particle and trail counts, and
// bone poses. The fixture fixes the screen at 1280 by 720 and builds cameras and quads, and Names
// turns a pass into object names so order can be compared. Tests of time step the engine with
// Frames, or call Simulate or Evaluate for a single component. Backend, ambient light and device
// settings are global, so TearDown puts them back for the next test.
class RenderTest : public EngineTest {
protected:
    // The base fixture goes first and the size is set afterwards, so the expected pixel positions,
    // such as a centre of (640, 360), rest on this size.
    void SetUp() override {
        EngineTest::SetUp();
        Device::SetScreenSize(1280, 720);
    }
    // The scene is torn down before the backend is replaced, and the device is reset last. A test
    // that keeps a raw pointer to its backend must not use it after this.
    void TearDown() override {
        EngineTest::TearDown();
        Graphics::SetBackend(nullptr);
        RenderSettings::ambientLight = Color(0.2f, 0.2f, 0.2f, 1);
        Device::Reset();
    }

    // A unit square in the XY plane; the two triangles share the diagonal from corner 0 to corner
    // 2.
    static std::shared_ptr<Mesh> Quad() {
        auto m = std::make_shared<Mesh>();
        m->SetVertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
        m->SetTriangles({0, 1, 2, 0, 2, 3});
        return m;
    }
    // Each object gets a material of its own but shares quad_, so objects differ by shader, place
    // and layer and not by geometry.
    MeshRenderer* Thing(const char* name, Vector3 at, const std::string& shader, int layer = 0) {
        auto* go = GameObject::Create(name);
        go->layer = layer;
        go->transform()->SetPosition(at);
        go->AddComponent<MeshFilter>()->SetSharedMesh(quad_);
        auto* r = go->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(std::make_shared<Material>(Shader::Find(shader)));
        return r;
    }
    // Every camera made here carries the MainCamera tag, so a test with several also exercises how
    // Camera::main chooses between them.
    Camera* MakeCamera(Vector3 at = {0, 0, -10}) {
        auto* go = GameObject::Create("Cam");
        go->tag = "MainCamera";
        go->transform()->SetPosition(at);
        return go->AddComponent<Camera>();
    }
    std::vector<std::string> Names(const RenderPass& p) {
        std::vector<std::string> out;
        // The static cast is unchecked: this helper may be used only on passes whose items all
        // come from renderers.
        for (auto& i : p.items) out.push_back(static_cast<const Renderer*>(i.source)->gameObject()->name);
        return out;
    }
    std::shared_ptr<Mesh> quad_ = Quad();
};
}  // namespace

TEST_F(RenderTest, ScreenPointsAndRaysAgreeWithTheProjection) {
    Camera* cam = MakeCamera({1, 2, -10});
    // Turned on two axes and moved off the origin, so a mistake in the view matrix cannot cancel
    // out.
    cam->transform()->SetRotation(Quaternion::Euler(10, 20, 0));
    Vector3 world(3, 1, 5);
    Vector3 s = cam->WorldToScreenPoint(world);
    // The z of a screen point is the distance along the camera's forward axis, not the straight
    // line to the point; ScreenToWorldPoint needs that value to get back.
    EXPECT_NEAR(s.z, Vector3::Dot(world - cam->transform()->position(), cam->transform()->forward()), 1e-3f);
    Vector3 back = cam->ScreenToWorldPoint(s);
    EXPECT_NEAR((back - world).magnitude(), 0, 1e-3f);
    Ray ray = cam->ScreenPointToRay(s);
    // Finds the point of the ray nearest to the world point. The two coincide when the ray passes
    // through it; the formula relies on a direction of length one.
    Vector3 onRay = ray.origin + ray.direction * Vector3::Dot(world - ray.origin, ray.direction);
    EXPECT_NEAR((onRay - world).magnitude(), 0, 1e-3f);
    // The middle of the screen looks straight ahead; the top edge is half the field of view up.
    Ray mid = cam->ScreenPointToRay({640, 360, 0});
    EXPECT_NEAR(Vector3::Angle(mid.direction, cam->transform()->forward()), 0, 1e-2f);
    Ray top = cam->ScreenPointToRay({640, 720, 0});
    // Pixel 720 is the top edge, so 30 degrees here means a full vertical field of view of 60.
    EXPECT_NEAR(Vector3::Angle(top.direction, cam->transform()->forward()), 30, 1e-2f);
    cam->orthographic = true;
    cam->orthographicSize = 4;
    // The orthographic size is half the view's height, so 4 units up reaches the top edge, y = 1,
    // whatever the distance; z stays the 3 units ahead.
    Vector3 o = cam->WorldToViewportPoint(cam->transform()->position() + cam->transform()->up() * 4 + cam->transform()->forward() * 3);
    EXPECT_NEAR(o.y, 1, 1e-4f);
    EXPECT_NEAR(o.z, 3, 1e-4f);
}

TEST_F(RenderTest, CameraPassKeepsItsLayersAndWhatIsInFrontAndSortsByQueueAndDistance) {
    Camera* cam = MakeCamera();
    Thing("NearSolid", {0, 0, 0}, "Standard");
    Thing("FarSolid", {0, 0, 5}, "Standard");
    Thing("NearGlass", {0, 0, 1}, "Transparent");
    Thing("FarGlass", {0, 0, 6}, "Transparent");
    Thing("Behind", {0, 0, -20}, "Standard");
    Thing("Interface", {0, 0, 2}, "Standard", 5);
    Thing("Off", {0, 0, 3}, "Standard")->SetEnabled(false);
    // Clears bit 5 alone, so Interface drops out by layer, while Behind and Off must drop out for
    // their own reasons.
    cam->cullingMask = ~(1 << 5);

    RenderPass pass = Graphics::BuildCameraPass(*cam, 1280, 720);
    // From z = -10 the solids lie at 10 and 15 and are listed near to far. The glass at 11 and 16
    // comes after them, far to near, because blending needs what is behind to be drawn first.
    EXPECT_EQ(Names(pass), (std::vector<std::string>{"NearSolid", "FarSolid", "FarGlass", "NearGlass"}));
    EXPECT_EQ(pass.viewportWidth, 1280);

    cam->cullingMask = 1 << 5;
    EXPECT_EQ(Names(Graphics::BuildCameraPass(*cam, 1280, 720)), (std::vector<std::string>{"Interface"}));
}

TEST_F(RenderTest, FrameDrawsTextureCamerasFirstThenByDepthAndTakesLightsAndAmbient) {
    // Graphics takes ownership on the next line; the raw pointer is kept to read the recorded
    // passes and stays valid until the backend is replaced.
    auto* null = new NullRenderBackend();
    Graphics::SetBackend(std::unique_ptr<RenderBackend>(null));
    Camera* top = MakeCamera();
    top->depth = 5;
    top->clearFlags = CameraClearFlags::Depth;
    Camera* base = MakeCamera();
    base->depth = -1;
    Camera* preview = MakeCamera();
    // The highest depth of the three, yet this camera is expected first: drawing to a texture
    // outranks depth, so that later passes can use the picture.
    preview->depth = 10;
    preview->targetTexture = std::make_shared<RenderTexture>(128, 64);
    auto* sun = GameObject::Create("Sun")->AddComponent<Light>();
    sun->type = LightType::Directional;
    sun->intensity = 0.5f;
    RenderSettings::ambientLight = Color(0.1f, 0.2f, 0.3f, 1);

    Graphics::RenderFrame(640, 360);
    const auto& passes = null->lastFrame();
    // preview, the black screen start, base, top
    ASSERT_EQ(passes.size(), 4u);
    EXPECT_EQ(passes[0].camera, preview);
    EXPECT_EQ(passes[0].targetWidth, 128);
    // The pass that starts the screen belongs to no camera, so code that reads the list has to
    // allow a null camera.
    EXPECT_EQ(passes[1].camera, nullptr);
    EXPECT_EQ(passes[2].camera, base);
    EXPECT_EQ(passes[3].camera, top);
    EXPECT_EQ(passes[3].clear, CameraClearFlags::Depth);
    EXPECT_EQ(passes[2].viewportWidth, 640);  // the frame's size, not the device's
    ASSERT_EQ(passes[2].lights.size(), 1u);
    // The light's colour arrives already multiplied by its intensity: white times 0.5.
    EXPECT_EQ(passes[2].lights[0].color, Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(passes[2].ambient, Color(0.1f, 0.2f, 0.3f, 1));
    // All three cameras carry the tag. The preview has a greater depth but draws to a texture, and
    // the answer is still the top screen camera.
    EXPECT_EQ(Camera::main(), top);
}

TEST_F(RenderTest, ParticleEmissionFollowsRateBurstsAndDuration) {
    // Set up while inactive: a system plays as soon as it is enabled.
    auto* go = GameObject::Create("Dust");
    go->SetActive(false);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->main.loop = false;
    ps->main.duration = 1;
    ps->main.startLifetime = 10;
    // Ten a second over steps of 0.1 s is one particle per frame, which makes the counts below
    // easy to follow.
    ps->emission.rateOverTime = 10;
    // A burst gives time, count, cycles and interval: five once at 0, then three at 0.5 and three
    // more at 0.7.
    ps->emission.bursts = {{0, MinMaxCurve(5), 1, 0.01f}, {0.5f, MinMaxCurve(3), 2, 0.2f}};
    EXPECT_FALSE(ps->isPlaying());
    go->SetActive(true);
    EXPECT_TRUE(ps->isPlaying());  // plays on awake
    EXPECT_EQ(ps->particleCount(), 5);  // the burst at time 0

    // The lifetime of 10 s outlasts all the emission, so until the last long wait the counts are
    // pure sums: here 5 from the burst and 4 from the rate.
    Frames(4, 0.1f);  // t = 0.4
    EXPECT_EQ(ps->particleCount(), 5 + 4);
    Frames(4, 0.1f);  // t = 0.8: bursts at 0.5 and 0.7
    EXPECT_EQ(ps->particleCount(), 5 + 8 + 3 + 3);
    Frames(5, 0.1f);  // the duration ends at 1: no more emission
    // Time is now 1.3, but the rate stops counting at 1: 5 + 10 + 6 = 21.
    EXPECT_EQ(ps->particleCount(), 5 + 10 + 6);
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(ps->isPlaying());  // until the last particle is gone
    // Ten more seconds bring the time to 11.3, past the 11 at which a particle born at the very
    // end of the duration dies.
    Frames(100, 0.1f);
    EXPECT_EQ(ps->particleCount(), 0);
    // Nobody called Stop: a system that does not loop stops by itself once it is empty.
    EXPECT_TRUE(ps->isStopped());
}

TEST_F(RenderTest, ParticleStopEmitAndCap) {
    auto* go = GameObject::Create("Sparks");
    go->SetActive(false);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->main.playOnAwake = false;
    ps->main.maxParticles = 25;
    ps->main.startLifetime = 1;
    ps->emission.rateOverTime = 100;
    go->SetActive(true);
    Frames(3, 0.1f);
    EXPECT_EQ(ps->particleCount(), 0);  // not playing
    // Emit works on a system that is not playing, and its particles count toward the cap.
    ps->Emit(7);
    EXPECT_EQ(ps->particleCount(), 7);
    ps->Play();
    Frames(2, 0.1f);
    // At ten a frame the total would be 7 + 10 + 10 = 27, so the cap cuts the second frame short.
    EXPECT_EQ(ps->particleCount(), 25);  // capped
    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    // The first seven are now 2 + 9 frames old, 1.1 s against a lifetime of 1. Stopping ends
    // emission but lets living particles age.
    Frames(9, 0.1f);  // the first seven have lived out their second
    EXPECT_LT(ps->particleCount(), 25);
    ps->Play();
    // With emission off, playing adds nothing, and 20 frames are twice the lifetime, so the system
    // must run empty.
    ps->emission.enabled = false;
    Frames(20, 0.1f);
    EXPECT_EQ(ps->particleCount(), 0);
    ps->emission.enabled = true;
    ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_TRUE(ps->isStopped());
}

TEST_F(RenderTest, ParticlesMoveWithVelocityForceAndGravityInTheirSpace) {
    struct Case {
        ParticleSystemSimulationSpace space;
        float expectX;  // after the emitter moved +10 in x
    } cases[] = {{ParticleSystemSimulationSpace::World, 0}, {ParticleSystemSimulationSpace::Local, 10}};
    for (auto& c : cases) {
        auto* go = GameObject::Create("Emitter");
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->Stop();  // it started when added; only the emitted particle counts
        ps->main.simulationSpace = c.space;
        ps->main.startSpeed = 0;
        ps->main.gravityModifier = 1;
        ps->main.startLifetime = 10;
        // Without a shape the particle starts at the emitter itself, so its x shows nothing but
        // the simulation space.
        ps->shape.enabled = false;
        ps->forceOverLifetime.enabled = true;
        ps->forceOverLifetime.force = {0, 0, 2};
        ps->velocityOverLifetime.enabled = true;
        ps->velocityOverLifetime.velocity = {0, 0, 1};
        ps->Emit(1);
        // The emitter moves after the particle is born: a world-space particle stays at x = 0, a
        // local one is carried along to 10.
        go->transform()->SetPosition({10, 0, 0});
        // Ten steps of 0.1 s make one second, so the accelerations can be read straight off as
        // velocities.
        for (int i = 0; i < 10; ++i) ps->Simulate(0.1f);
        Vector3 p = ps->particles()[0].position;
        // Positions are stored in the simulation space, so a local one must go through the
        // emitter's transform before the two cases can be compared.
        Vector3 world = c.space == ParticleSystemSimulationSpace::World ? p : go->transform()->TransformPoint(p);
        EXPECT_NEAR(world.x, c.expectX, 1e-4f);
        // z: constant 1 plus the force's growing push; y: gravity from rest.
        EXPECT_NEAR(ps->particles()[0].velocity.z, 2.0f, 1e-4f);
        EXPECT_NEAR(ps->particles()[0].velocity.y, -9.81f, 1e-3f);
        EXPECT_GT(world.z, 1.0f);
        // The destroy takes effect in the following frame, so the emitter is gone before the next
        // case makes its own.
        Destroy(go);
        Frames(1);
    }
}

TEST_F(RenderTest, ParticleSettingsComeFromSceneFiles) {
    LogCapture log;
    ASSERT_TRUE(SceneManager::BuildFromText(R"({"objects": [{"name": "Smoke", "components": [
        {"type": "ParticleSystem", "main": {"startSize": [0.5, 1.5], "startColor": {"min": [1,0,0,1], "max": [0,0,1,1]},
         "loop": false, "maxParticles": 99, "simulationSpace": "World"}, "shape": {"shapeType": 7}, "emission": {"rateOverTime": 3, "bursts": [{"time": 0.2, "count": 4}]},
         "colorOverLifetime": {"enabled": true, "color": [[0, 1, 1, 1, 1], [1, 1, 1, 1, 0]]}}]}]})",
                                            "test"));
    auto* ps = GameObject::Find("Smoke")->GetComponent<ParticleSystem>();
    ASSERT_TRUE(ps);
    // A pair of numbers in the file selects the random range between two constants.
    EXPECT_EQ(ps->main.startSize.mode, MinMaxCurve::Mode::TwoConstants);
    EXPECT_FALSE(ps->main.loop);
    EXPECT_EQ(ps->main.maxParticles, 99);
    EXPECT_EQ(ps->main.simulationSpace, ParticleSystemSimulationSpace::World);
    EXPECT_EQ(ps->shape.shapeType, ParticleSystemShapeType::Cone);  // 7 is no shape: the default stays
    ASSERT_EQ(ps->emission.bursts.size(), 1u);
    EXPECT_FLOAT_EQ(ps->emission.bursts[0].time, 0.2f);
    // An object with min and max does the same for colours.
    EXPECT_EQ(ps->main.startColor.mode, MinMaxGradient::Mode::TwoColors);
    ps->Emit(1);
    // A copy, so changing its remaining lifetime below leaves the system's own particle alone.
    Particle p = ps->particles()[0];
    EXPECT_GE(p.startSize, 0.5f);
    EXPECT_LE(p.startSize, 1.5f);
    p.remainingLifetime = p.startLifetime;  // just born: full alpha; at its end: none
    // Each colour key is a time followed by red, green, blue and alpha. The fade runs from alpha 1
    // at birth to 0 at the end, and both start colours have alpha 1, so the random choice between
    // them does not matter.
    EXPECT_NEAR(ps->CurrentColor(p).a, 1, 1e-5f);
    p.remainingLifetime = 0;
    EXPECT_NEAR(ps->CurrentColor(p).a, 0, 1e-5f);
}

TEST_F(RenderTest, ParticlesDrawAsCameraFacingQuads) {
    Camera* cam = MakeCamera();
    auto* ps = GameObject::Create("Glow")->AddComponent<ParticleSystem>();
    // The system began playing when it was added; stopping it leaves the three emitted particles
    // as the whole content.
    ps->Stop();
    ps->main.startSize = 2;
    ps->main.startSpeed = 0;
    ps->shape.enabled = false;
    ps->Emit(3);
    RenderPass pass = Graphics::BuildCameraPass(*cam, 1280, 720);
    // Three particles make one item: the system draws as a single merged mesh of 3 × 4 corners and
    // 3 × 6 indices.
    ASSERT_EQ(pass.items.size(), 1u);
    const Mesh& m = *pass.items[0].mesh;
    EXPECT_EQ(m.vertexCount(), 12);
    EXPECT_EQ(m.GetIndices(0).size(), 18u);
    // Square of side 2 facing the camera (which looks along +z).
    EXPECT_NEAR((m.vertices()[2] - m.vertices()[0]).magnitude(), 2 * std::sqrt(2.0f), 1e-4f);
    // Equal z at both ends means the quad stands square to the camera's view along z.
    EXPECT_NEAR(m.vertices()[2].z - m.vertices()[0].z, 0, 1e-5f);
    EXPECT_TRUE(ps->isVisible());
}

TEST_F(RenderTest, TrailRecordsPointsAsItMovesAndForgetsOldOnes) {
    auto* go = GameObject::Create("Bullet");
    auto* trail = go->AddComponent<TrailRenderer>();
    // With steps of 0.1 s a point survives at an age of 0.3 s and is dropped at 0.4, so the limit
    // never falls on a frame boundary.
    trail->time = 0.35f;
    trail->minVertexDistance = 0.5f;
    // Each step of one unit exceeds the minimum distance, so every frame records a point.
    for (int i = 0; i < 3; ++i) {
        go->transform()->SetPosition({static_cast<float>(i), 0, 0});
        Frames(1, 0.1f);
    }
    EXPECT_EQ(trail->positionCount(), 3);
    // Only 0.2 from the last point, under the 0.5 needed. The first point is then 0.3 s old and
    // still kept.
    go->transform()->SetPosition({2.2f, 0, 0});  // too close to the last point
    Frames(1, 0.1f);
    EXPECT_EQ(trail->positionCount(), 3);
    EXPECT_EQ(trail->GetPosition(0), Vector3(0, 0, 0));
    Frames(1, 0.1f);  // the first point is 0.4 s old now
    // The second point is 0.3 s old at this moment, so exactly one is dropped, from the oldest
    // end.
    EXPECT_EQ(trail->positionCount(), 2);
    EXPECT_EQ(trail->GetPosition(0), Vector3(1, 0, 0));
    trail->Clear();
    EXPECT_EQ(trail->positionCount(), 0);
}

namespace {
// An arm along +x from the shoulder: upper arm 1 long, forearm 1 long, a little bent.
struct Figure {
    GameObject* root;
    Animator* anim;
    Transform *upper, *lower, *hand, *head;
};
Figure MakeFigure() {
    Figure f;
    f.root = GameObject::Create("Figure");
    auto make = [](const char* name, Transform* parent, Vector3 local) {
        auto* t = GameObject::Create(name)->transform();
        // Passing false keeps the local values instead of the world pose, and the position set
        // next is then relative to the parent.
        t->SetParent(parent, false);
        t->SetLocalPosition(local);
        return t;
    };
    Transform* hips = make("Hips", f.root->transform(), {0, 1, 0});
    f.head = make("Head", hips, {0, 0.8f, 0});
    f.upper = make("Arm", hips, {0, 0.5f, 0});
    // The small z offset puts the elbow off the straight line, and each half of the arm is √(1 +
    // 0.05²) ≈ 1.00125 long.
    f.lower = make("Forearm", f.upper, {1, 0, 0.05f});
    f.hand = make("Hand", f.lower, {1, 0, -0.05f});
    auto avatar = std::make_shared<Avatar>();
    // Paths start below the figure's root and name each step of the hierarchy, so renaming or
    // reparenting a bone above means changing them here too. Bones without a path, such as the
    // left hand, stay unmapped.
    avatar->bonePaths[static_cast<size_t>(HumanBodyBones::Hips)] = "Hips";
    avatar->bonePaths[static_cast<size_t>(HumanBodyBones::Head)] = "Hips/Head";
    avatar->bonePaths[static_cast<size_t>(HumanBodyBones::RightUpperArm)] = "Hips/Arm";
    avatar->bonePaths[static_cast<size_t>(HumanBodyBones::RightLowerArm)] = "Hips/Arm/Forearm";
    avatar->bonePaths[static_cast<size_t>(HumanBodyBones::RightHand)] = "Hips/Arm/Forearm/Hand";
    f.anim = f.root->AddComponent<Animator>();
    f.anim->avatar = avatar;
    return f;
}

struct Reacher : Behaviour, AnimatorIKHandler {
    Vector3 target;
    Vector3 look;
    // Runs during Evaluate. The weights are cleared after each update, so goals and weights are
    // set again on every call.
    void OnAnimatorIK(int) override {
        auto* a = GetComponent<Animator>();
        a->SetIKPositionWeight(AvatarIKGoal::RightHand, 1);
        a->SetIKPosition(AvatarIKGoal::RightHand, target);
        a->SetLookAtWeight(1);
        a->SetLookAtPosition(look);
    }
};
}  // namespace

TEST_F(RenderTest, AnimatorPlaysNamedStatesOnBones) {
    Figure f = MakeFigure();
    auto c = AnimatorController::FromJson(R"({"default": "Idle", "states": [
        {"name": "Idle", "length": 1, "loop": true, "curves": [{"path": "Hips/Head", "rotation": [[0, 0, 0, 0], [1, 0, 90, 0]]}]},
        {"name": "Wave", "length": 2, "loop": false, "curves": [{"path": "Hips/Arm", "position": [[0, 0, 0.5, 0], [2, 0, 1.5, 0]]}]}]})",
                                          "test");
    ASSERT_TRUE(c);
    f.anim->SetController(c);
    f.anim->Evaluate(0.5f);
    // Play was not called, so the default state runs: half way through a turn from 0 to 90
    // degrees.
    EXPECT_NEAR(f.head->localEulerAngles().y, 45, 1e-3f);
    EXPECT_TRUE(f.anim->GetCurrentAnimatorStateInfo().IsName("Idle"));

    f.anim->Play("Wave");
    f.anim->speed = 2;
    f.anim->Evaluate(0.25f);  // half a second into the state
    // Speed 2 turns 0.25 s into 0.5 s of the state. The curve climbs from 0.5 to 1.5 in 2 s, so a
    // quarter of the way is 0.75.
    EXPECT_NEAR(f.upper->localPosition().y, 0.75f, 1e-4f);
    f.anim->Evaluate(10);  // not looping: holds the end
    EXPECT_NEAR(f.upper->localPosition().y, 1.5f, 1e-4f);
    EXPECT_FLOAT_EQ(f.anim->GetCurrentAnimatorStateInfo().normalizedTime, 1);

    // The capture has to exist before the call that logs.
    LogCapture log;
    f.anim->Play("Dance");
    EXPECT_TRUE(log.Contains(LogType::Warning, "no state"));
    // An unknown name leaves the current state running as well as warning.
    EXPECT_TRUE(f.anim->GetCurrentAnimatorStateInfo().IsName("Wave"));
    EXPECT_EQ(f.anim->GetBoneTransform(HumanBodyBones::RightHand), f.hand);
    EXPECT_EQ(f.anim->GetBoneTransform(HumanBodyBones::LeftHand), nullptr);
}

TEST_F(RenderTest, InverseKinematicsPutsTheHandOnItsTargetOrReachesTowardIt) {
    Figure f = MakeFigure();
    auto* r = f.root->AddComponent<Reacher>();
    Vector3 shoulder = f.upper->position();
    r->look = f.head->position() + Vector3(0, 0, -5);
    // Within reach: the hand lands on the target and the limb keeps its lengths.
    r->target = shoulder + Vector3(0.8f, -0.6f, 0.9f);
    f.anim->Evaluate(0.02f);
    EXPECT_NEAR((f.hand->position() - r->target).magnitude(), 0, 1e-3f);
    // The solver may turn bones but not stretch them; this is the upper arm's length from the
    // build.
    EXPECT_NEAR((f.lower->position() - f.upper->position()).magnitude(), 1.00125f, 1e-3f);
    // The head turned to face the look point.
    // Out of reach: the arm points straight at the target.
    r->target = shoulder + Vector3(0, 5, 0);
    f.anim->Evaluate(0.02f);
    Vector3 dir = (f.hand->position() - shoulder).normalized();
    EXPECT_NEAR(Vector3::Angle(dir, Vector3::up()), 0, 0.5f);
    // Weights are cleared after each update: with the handler off, the pose stays put.
    Vector3 before = f.hand->position();
    r->SetEnabled(false);
    // With no handler to set them again, the goals must have no pull, and the last pose is kept.
    f.anim->Evaluate(0.02f);
    EXPECT_NEAR((f.hand->position() - before).magnitude(), 0, 1e-5f);
}

TEST_F(RenderTest, LookAtTurnsTheHeadTowardThePoint) {
    Figure f = MakeFigure();
    auto* r = f.root->AddComponent<Reacher>();
    // The hand is asked to stay where it is, so the arm goal does not disturb the pose while the
    // head is tested.
    r->target = f.hand->position();
    r->look = f.head->position() + Vector3(1, 0, 1);  // 45 degrees to the right
    f.anim->Evaluate(0.02f);
    // The head's own forward axis is compared with the direction to the look point, both seen from
    // the head's position.
    Vector3 facing = f.head->rotation() * Vector3::forward();
    EXPECT_NEAR(Vector3::Angle(facing, Vector3(1, 0, 1)), 0, 0.5f);
}
