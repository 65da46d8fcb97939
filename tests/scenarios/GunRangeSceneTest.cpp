// The gun range host scene (`blockbout --scene GunRange`): firing, reloading, impacts, the look
// controller and the gun's effects, through the real scene on a manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/render/Renderer.h"
#include "engine/render/TrailRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "modules/GunRangeHost.h"
#include "modules/Guns.h"
#include "modules/Gyro.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

// Every message the gun sends to its object, in order.
class ShotLog : public Behaviour {
public:
    struct Hit {
        Guns::BulletInfo info;
        int frame;
    };
    std::vector<std::string> events;
    std::vector<Hit> hits;
    std::vector<Vector3> fired;
    ShotLog() {
        OnMessage("GunsHit", [this](const MsgArg& a) {
            events.push_back("GunsHit");
            if (auto* i = a.AsRecord<Guns::BulletInfo>()) hits.push_back({*i, Time::frameCount});
        });
        OnMessage("GunsFired", [this](const MsgArg& a) {
            events.push_back("GunsFired");
            fired.push_back(a.AsVector3());
        });
        OnMessage("GunsReloadStarted", [this]() { events.push_back("GunsReloadStarted"); });
        OnMessage("GunsReloadFinished", [this]() { events.push_back("GunsReloadFinished"); });
    }
};

GameHarness::Options RangeScene() {
    GameHarness::Options o;
    o.scenePath = "Scenes/GunRange";
    return o;
}

struct Range {
    GameHarness game{RangeScene()};
    GameObject* camera = GameObject::Find("FrameworkObject");
    Guns* guns = camera ? camera->GetComponent<Guns>() : nullptr;
    Gyro* gyro = camera ? camera->GetComponent<Gyro>() : nullptr;
    ShotLog* log = camera ? camera->AddComponent<ShotLog>() : nullptr;
    float S = Settings::Scale;
    int W = 1920, H = 1080;

    Range() {
        // The desktop has no gyroscope; tests that want one inject it.
        Gyro::HasGyro = false;
        Gyro::ToggleGyro(false);
        // The round begins with a reload that raises the weapon.
        game.StepUntil([&] { return guns && !guns->IsReloading && Guns::AmmoRemaining > 0; }, 3);
    }
    int MaxAmmo() const { return Guns::AllGuns[static_cast<size_t>(Guns::CurrentGun)].MaxAmmo; }
    void TapFire() { game.Tap(Vector2(1400, 300)); }
    int ActiveTrails() const {
        int n = 0;
        for (auto& t : guns->Bullets) n += t && t->gameObject()->activeSelf();
        return n;
    }
    // Looks straight ahead with nothing but the target in `objects` in the way.
    void ClearTheRange() {
        for (const char* name : {"BackWall", "BodyTarget", "Ground"})
            if (GameObject* o = GameObject::Find(name)) o->SetActive(false);
        Gyro::Rotation = Vector2(0, 0);
        camera->transform()->SetRotation(Quaternion::identity());
        // The turn just made would widen the spread for seconds.
        game.Step(1);
        guns->CrosshairDrift = 0;
    }
    static int ObjectCount() {
        int n = 0;
        World::ForEachObject([&](GameObject*) { ++n; });
        return n;
    }
};

GameObject* Box(const char* name, Vector3 at, Vector3 size, int layer = 0, const char* tag = "Metal") {
    GameObject* b = GameObject::Create(name);
    b->transform()->SetPosition(at);
    b->transform()->SetLocalScale(size);
    b->layer = layer;
    b->tag = tag;
    b->AddComponent<BoxCollider>();
    return b;
}

}  // namespace

TEST(GunRangeScene, StartsARoundWithAFullMagazineAndNoErrors) {
    LogCapture log;
    Range r;
    ASSERT_NE(r.guns, nullptr);
    ASSERT_NE(r.gyro, nullptr);
    EXPECT_TRUE(Guns::AllowFireReload);
    EXPECT_EQ(Guns::AmmoRemaining, r.MaxAmmo());
    EXPECT_EQ(r.guns->AmmoFont->text, std::to_string(r.MaxAmmo()));
    EXPECT_EQ(r.guns->Bullets.size(), 30u);
    EXPECT_EQ(Guns::BulletDecalArray.size(), 30u);
    EXPECT_EQ(r.guns->Sparks.size(), 6u);
    ASSERT_TRUE(Guns::Weapon);
    EXPECT_EQ(Guns::MuzzleFlash.size(), 1u);
    EXPECT_EQ(Guns::GunObject->name, "Body");
    EXPECT_EQ(Guns::GunObject->layer, r.guns->CameraGunsLayer);
    EXPECT_FLOAT_EQ(r.guns->WeaponReloadOffset, 0) << "the first reload raised the weapon";
    EXPECT_EQ(PlayerPrefs::GetString("CurrentGun"), "0");
    EXPECT_EQ(PlayerPrefs::GetString("UseVibration"), "false") << "this desktop cannot vibrate";
    EXPECT_EQ(log.Count(LogType::Error), 0);
}

TEST(GunRangeScene, FireGate) {
    Range r;
    ASSERT_NE(r.guns, nullptr);
    const int full = Guns::AmmoRemaining;

    // Not allowed, then reloading: no round is used.
    Guns::AllowFireReload = false;
    r.TapFire();
    EXPECT_EQ(Guns::AmmoRemaining, full);
    Guns::AllowFireReload = true;
    r.guns->IsReloading = true;
    r.guns->Fire();
    EXPECT_EQ(Guns::AmmoRemaining, full);
    r.guns->IsReloading = false;

    // A tap and a second call in one frame: one round, one trail.
    const size_t firedBefore = r.log->fired.size();
    Input::InjectTap(Vector2(1400, 300));
    r.game.Step(1);
    r.guns->Fire();
    r.game.Step(2);
    EXPECT_EQ(Guns::AmmoRemaining, full - 1);
    EXPECT_EQ(r.log->fired.size(), firedBefore + 1);

    // The emptying shot starts the reload help; the next one only clicks.
    Guns::AmmoRemaining = 1;
    r.TapFire();
    EXPECT_EQ(Guns::AmmoRemaining, 0);
    EXPECT_EQ(r.guns->AmmoFont->text, "0");
    const size_t fired = r.log->fired.size();
    r.TapFire();
    EXPECT_EQ(Guns::AmmoRemaining, 0);
    EXPECT_EQ(r.log->fired.size(), fired);
    r.game.StepSeconds(2.2f);
    EXPECT_TRUE(r.guns->ReloadHelp->gameObject()->activeSelf()) << "the swipe hint shows 2 s after emptying";

    // Two muzzle points: two trails, one round.
    Guns::Unequip();
    r.game.Step(1);
    Guns::Equip(1);
    ASSERT_EQ(Guns::MuzzleFlash.size(), 2u);
    Guns::AmmoRemaining = 5;
    const size_t twinBefore = r.log->fired.size();
    r.TapFire();
    EXPECT_EQ(Guns::AmmoRemaining, 4);
    EXPECT_EQ(r.log->fired.size(), twinBefore + 2);
}

TEST(GunRangeScene, AfterUnequipNothingFiresOrMovesAndBadIndicesAreRefused) {
    LogCapture log;
    Range r;
    ASSERT_NE(r.guns, nullptr);
    Guns::Unequip();
    r.game.Step(1);
    EXPECT_FALSE(Guns::Weapon);
    const int ammo = Guns::AmmoRemaining;
    r.guns->Fire();
    r.guns->StartCoroutine(r.guns->Reload());
    r.game.Step(5);
    EXPECT_EQ(Guns::AmmoRemaining, ammo);
    EXPECT_TRUE(log.Contains(LogType::Warning, "without an equipped gun"));
    for (int bad : {-1, 2, 99}) {
        Guns::Equip(bad);
        EXPECT_FALSE(Guns::Weapon) << bad;
        EXPECT_EQ(Guns::CurrentGun, -1) << bad;
    }
    // Equipping over a held weapon replaces it.
    Guns::Equip(0);
    Ref<GameObject> first = Guns::Weapon;
    Guns::Equip(1);
    r.game.Step(1);
    EXPECT_FALSE(first);
    EXPECT_TRUE(Guns::Weapon);
}

TEST(GunRangeScene, ReloadDrag) {
    Range r;
    ASSERT_NE(r.guns, nullptr);
    const float S = r.S;
    const Vector2 button = r.game.ScreenCentreOf("GunsReloadButton");
    ASSERT_GT(button.y, r.H - 120 * S);
    ASSERT_GT(button.x, r.W - 100 * S);
    const int rest = r.guns->ReloadButtonReturnPosition;
    Guns::AmmoRemaining = 3;

    // Starting below the grab line or outside the strip does not grab.
    for (Vector2 start : {Vector2(button.x, r.H - 120 * S - 10), Vector2(r.W - 100 * S - 10, button.y)}) {
        Input::InjectTouch(0, start, true);
        r.game.Step(2);
        EXPECT_FALSE(r.guns->ReloadButtonActive) << start.x << ", " << start.y;
        Input::InjectTouch(0, start, false);
        r.game.Step(2);
    }

    // Pulled 44 x S or less: it glides back without a reload.
    const int shortPull = static_cast<int>(44 * S);
    Input::InjectTouch(0, button, true);
    r.game.Step(1);
    ASSERT_TRUE(r.guns->ReloadButtonActive);
    Input::InjectTouch(0, Vector2(button.x, button.y - static_cast<float>(shortPull)), true);
    r.game.Step(1);
    EXPECT_EQ(r.guns->ReloadButtonPosition, rest - shortPull);
    EXPECT_FALSE(r.guns->IsReloading);
    Input::InjectTouch(0, Vector2(button.x, button.y - static_cast<float>(shortPull)), false);
    r.game.StepSeconds(1);
    EXPECT_FALSE(r.guns->IsReloading);
    EXPECT_EQ(Guns::AmmoRemaining, 3);
    EXPECT_NEAR(r.guns->ReloadButton->rectTransform()->anchoredPosition().y, rest, 0.5f);

    // Pulled past: clamped at 45 x S, and the reload fills the magazine after its duration.
    r.log->events.clear();
    Input::InjectTouch(0, button, true);
    r.game.Step(1);
    Input::InjectTouch(0, Vector2(button.x, button.y - 80 * S), true);
    r.game.Step(1);
    EXPECT_EQ(r.guns->ReloadButtonPosition, static_cast<int>(rest - 45 * S));
    EXPECT_TRUE(r.guns->IsReloading);
    Input::InjectTouch(0, Vector2(button.x, button.y - 80 * S), false);
    const float duration = 0.25f + 0.5f * (1 - Guns::AllGuns[0].ReloadSpeed);
    r.game.StepSeconds(duration - 0.05f);
    EXPECT_EQ(Guns::AmmoRemaining, 3);
    r.game.StepSeconds(0.1f);
    EXPECT_EQ(Guns::AmmoRemaining, r.MaxAmmo());
    EXPECT_FALSE(r.guns->IsReloading);
    EXPECT_EQ(r.log->events, (std::vector<std::string>{"GunsReloadStarted", "GunsReloadFinished"}));
}

TEST(GunRangeScene, AResetDuringAReloadKeepsTheMagazineEmpty) {
    Range r;
    ASSERT_NE(r.guns, nullptr);
    Guns::AmmoRemaining = 2;
    r.guns->StartCoroutine(r.guns->Reload());
    r.game.Step(5);
    r.camera->SendMessage("ResetVariables");
    r.game.StepSeconds(1.5f);
    EXPECT_EQ(Guns::AmmoRemaining, 0);
    EXPECT_FALSE(Guns::AllowFireReload);
}

TEST(GunRangeScene, TiltGateWithTheGyroscope) {
    Range r;
    ASSERT_NE(r.guns, nullptr);
    Input::InjectGyro(Quaternion::identity(), Vector3(), Vector3(0, -1, 0), Vector3());
    r.game.Step(1);
    Gyro::HasGyro = true;
    Gyro::ToggleGyro(true);
    ASSERT_TRUE(r.guns->UseReloadTilt());
    Guns::AmmoRemaining = r.MaxAmmo();
    // The attitude is what it is; the gate reads the view's pitch, so set the view after the
    // look step by driving TiltOffset (it pitches the view up by that many degrees).
    Gyro::TiltOffset = 0;
    r.game.Step(2);
    const float base = r.camera->transform()->eulerAngles().x;
    auto pitchTo = [&](float degrees) {
        Gyro::TiltOffset = base - degrees;
        r.game.Step(2);
        return r.camera->transform()->eulerAngles().x;
    };
    struct Case {
        float pitch;
        bool open;
    };
    // Down past 30 opens; 29 keeps it open; 28 (below 30 - 1.5) closes; looking up changes nothing.
    const Case cases[] = {{40, true}, {29, true}, {28, false}, {29, false}, {-20, false}, {40, true}, {-20, true}};
    for (const Case& c : cases) {
        const float p = pitchTo(c.pitch);
        EXPECT_EQ(Guns::TiltedDown, c.open) << "pitch " << c.pitch << " (read " << p << ")";
    }
    Gyro::ToggleGyro(false);
}

TEST(GunRangeScene, ImpactsArriveAtBulletSpeedAndUseThePools) {
    Range r;
    ASSERT_NE(r.guns, nullptr);
    r.ClearTheRange();
    Guns::AmmoRemaining = 1000;
    GameObject* far = Box("FarTarget", Vector3(0, 1.6f, 86), Vector3(6, 6, 1));
    r.game.Step(1);
    r.guns->CrosshairDrift = 0;

    // 85-odd units away: the hit is reported in the frame the bullet has covered the distance.
    const float dt = 0.01f;
    r.log->hits.clear();
    r.guns->Fire();
    const int firedFrame = Time::frameCount;
    ASSERT_FALSE(r.log->fired.empty());
    EXPECT_NEAR(r.log->fired.back().z, 85.5f, 0.1f) << r.log->fired.back().x << ", " << r.log->fired.back().y;
    ASSERT_TRUE(r.game.StepUntil([&] { return !r.log->hits.empty(); }, 2, dt));
    const ShotLog::Hit& hit = r.log->hits.back();
    ASSERT_NE(hit.info.RayHit.collider, nullptr);
    EXPECT_EQ(hit.info.RayHit.collider->gameObject(), far);
    const float distance = Vector3::Distance(hit.info.Origin, hit.info.RayHit.point);
    EXPECT_NEAR(distance, 85, 1);
    const int frames = static_cast<int>(std::ceil(distance / (r.guns->BulletSpeed * dt) - 1e-4f));
    EXPECT_NEAR(hit.frame - firedFrame, frames, 1);
    EXPECT_NEAR(hit.info.LocalHit.z, -0.5f, 1e-3);

    // A collider on a listed layer is switched off when the shot leaves, not when it lands.
    Destroy(far);
    GameObject* pane = Box("Pane", Vector3(0, 1.6f, 30), Vector3(6, 6, 0.1f), 8, "Glass");
    r.game.Step(1);
    r.guns->Fire();
    EXPECT_FALSE(pane->GetComponent<Collider>()->enabled());
    ASSERT_TRUE(r.game.StepUntil([&] { return r.log->hits.size() == 2; }, 1));
    Destroy(pane);
    r.game.Step(1);

    // A miss lands 500 along the ray with a wall sound.
    const int sounds = AudioSource::clipsPlayedAtPoint();
    r.log->hits.clear();
    r.guns->Fire();
    ASSERT_TRUE(r.game.StepUntil([&] { return !r.log->hits.empty(); }, 4, 1.0f / 30));
    EXPECT_EQ(r.log->hits.back().info.RayHit.collider, nullptr);
    EXPECT_NEAR(Vector3::Distance(r.camera->transform()->position(), r.log->hits.back().info.RayHit.point), 500, 0.5f);
    EXPECT_EQ(AudioSource::clipsPlayedAtPoint(), sounds + 1);
    r.game.Step(2);

    // The 31st hole is the 1st again; a hundred shots make no objects (once the two holes that
    // went with the destroyed targets have been made again, in their first round).
    for (int i = 0; i < 30; ++i) {
        r.guns->Fire();
        r.game.Step(1);
    }
    r.game.StepSeconds(4, 1.0f / 30);
    const int objects = Range::ObjectCount();
    const int start = r.guns->CurrentBulletDecal;
    for (int i = 0; i < 100; ++i) {
        r.guns->Fire();
        EXPECT_EQ(r.guns->CurrentBulletDecal, (start + i + 1) % 30);
        r.game.Step(1);
    }
    r.game.StepSeconds(4, 1.0f / 30);
    EXPECT_EQ(Range::ObjectCount(), objects);
    EXPECT_EQ(r.ActiveTrails(), 0);
}

TEST(GunRangeScene, AHoleOnADestroyedTargetIsMadeAgain) {
    Range r;
    ASSERT_NE(r.guns, nullptr);
    r.ClearTheRange();
    Guns::AmmoRemaining = 100;
    GameObject* crate = Box("Crate", Vector3(0, 1.6f, 10), Vector3(3, 3, 1), 0, "Wood");
    r.game.Step(1);
    r.log->hits.clear();
    const int slot = r.guns->CurrentBulletDecal;
    r.guns->Fire();
    ASSERT_TRUE(r.game.StepUntil([&] { return !r.log->hits.empty(); }, 1));
    EXPECT_EQ(Guns::BulletDecalArray[static_cast<size_t>(slot)]->transform()->parent(), crate->transform());
    // Destroyed in flight: the report reads no collider.
    r.log->hits.clear();
    r.guns->Fire();
    Destroy(crate);
    ASSERT_TRUE(r.game.StepUntil([&] { return !r.log->hits.empty(); }, 1));
    EXPECT_EQ(r.log->hits.back().info.RayHit.collider, nullptr);
    // The hole that died with the crate comes back for its turn.
    r.guns->CurrentBulletDecal = slot;
    r.guns->Fire();
    r.game.Step(1);
    EXPECT_TRUE(Guns::BulletDecalArray[static_cast<size_t>(slot)]);
}

TEST(GunRangeScene, OpponentShots) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {{"1,2,3", true},      {"1e3,-2.5,0", true}, {"1,2", false},      {"1,2,3,4", false},
                          {"a,2,3", false},     {"NaN,1,2", false},   {"1,Infinity,2", false}, {"", false},
                          {"1,,3", false}};
    for (const Case& c : cases) {
        Vector3 p;
        EXPECT_EQ(Guns::ParseShotPointText(c.text, p), c.ok) << c.text;
    }
    Vector3 back;
    ASSERT_TRUE(Guns::ParseShotPointText(Guns::ShotPointText(Vector3(1.5f, -2, 1e-3f)), back));
    EXPECT_EQ(back, Vector3(1.5f, -2, 1e-3f));

    Range r;
    ASSERT_NE(r.guns, nullptr);
    Guns::EquipOpponent(0);
    Guns::AllowOpponentFire = true;
    Guns::OpponentBulletPosition = Vector3(0, 1.6f, 2);
    r.log->fired.clear();
    const int trails = r.ActiveTrails();
    r.camera->SendMessage("OpponentFire", std::string("0,1.6,50"));
    EXPECT_TRUE(Guns::OppGunSource->isPlaying());
    EXPECT_EQ(r.ActiveTrails(), trails + 1);
    Guns::OppGunSource->Stop();
    r.game.StepSeconds(0.1f);
    r.camera->SendMessage("OpponentFire", std::string("0,1.6,50"));
    EXPECT_FALSE(Guns::OppGunSource->isPlaying()) << "shots 0.1 s apart make one fire sound";
    EXPECT_EQ(r.ActiveTrails(), trails + 2);
    r.game.StepSeconds(0.2f);
    r.camera->SendMessage("OpponentFire", std::string("0,1.6,50"));
    EXPECT_TRUE(Guns::OppGunSource->isPlaying());
    // Bad text and a target on the start point show nothing.
    const int before = r.ActiveTrails();
    r.camera->SendMessage("OpponentFire", std::string("0,1.6"));
    r.camera->SendMessage("OpponentFire", std::string("0,1.6,2"));
    EXPECT_EQ(r.ActiveTrails(), before);
    EXPECT_TRUE(r.log->fired.empty()) << "opponents' shots are not the player's";
}

TEST(GunRangeScene, RecoilReturnFadeAndPoints) {
    Range r;
    ASSERT_NE(r.guns, nullptr);
    Guns::Gun& gun = Guns::AllGuns[static_cast<size_t>(Guns::CurrentGun)];

    // Recoil 0 rises to 0.09 or a little more, then halves down to 0.001 or less.
    gun.Recoil = 0;
    Guns::GunShotBounce = 0;
    r.guns->Restart("GunBounce");
    float peak = 0;
    for (int i = 0; i < 120; ++i) {
        r.game.Step(1);
        peak = std::max(peak, Guns::GunShotBounce);
    }
    EXPECT_GE(peak, 0.09f);
    EXPECT_LT(peak, 0.1f);
    EXPECT_LE(Guns::GunShotBounce, 0.001f);

    // The return at reload speed 1 takes 0.25 s and ends with the weapon raised.
    gun.ReloadSpeed = 1;
    r.guns->IsReloading = true;
    r.guns->Restart("ReturnReloadButton");
    r.game.StepSeconds(0.2f);
    EXPECT_TRUE(r.guns->IsReloading);
    r.game.StepSeconds(0.07f);
    EXPECT_FALSE(r.guns->IsReloading);
    EXPECT_FLOAT_EQ(r.guns->WeaponReloadOffset, 0);

    // A fade already at its target leaves the alpha alone; another eases towards it.
    r.guns->ReloadButton->color.a = 0.2005f;
    r.guns->Restart("FadeReloadHUD", 0.2f);
    EXPECT_FLOAT_EQ(r.guns->ReloadButton->color.a, 0.2005f);
    r.guns->Restart("FadeReloadHUD", 0.0f);
    r.game.StepSeconds(1);
    EXPECT_LE(r.guns->ReloadButton->color.a, 0.001f);

    // Points: tinted when negative, the pairs alternating (the second pair first).
    Guns::PointFontTracker = false;
    r.guns->StartCoroutine(Guns::ShowPoints(-5));
    EXPECT_EQ(Guns::PointFont2->text, "-5");
    EXPECT_FLOAT_EQ(Guns::PointFont2->color.g, 0.4f);
    EXPECT_FLOAT_EQ(Guns::PointFont2->color.b, 0.4f);
    r.guns->StartCoroutine(Guns::ShowPoints(0));
    EXPECT_EQ(Guns::PointFont1->text, "0");
    EXPECT_FLOAT_EQ(Guns::PointFont1->color.g, 1);
    r.game.StepSeconds(0.6f);
    EXPECT_LE(Guns::PointFont1->color.a, 0.0f);
    EXPECT_NEAR(Guns::PointFont1->rectTransform()->anchoredPosition().y,
                Mathf::RoundToInt(Settings::Scale * 50) + 100, 2);
}

TEST(GunRangeScene, AFrameOfNoTimeLeavesTheCrosshairFinite) {
    Range r;
    ASSERT_NE(r.guns, nullptr);
    r.game.Step(1, 0.0f);
    EXPECT_TRUE(std::isfinite(r.guns->CrosshairDrift));
    EXPECT_TRUE(std::isfinite(r.guns->CrosshairH1->rectTransform()->anchoredPosition().x));
}

TEST(GunRangeScene, SwipeLook) {
    Range r;
    ASSERT_NE(r.guns, nullptr);
    Guns::AllowFireReload = false;
    struct Sensitivity {
        float in, stored;
    };
    for (Sensitivity c : {Sensitivity{0, 0.1f}, Sensitivity{5, 1.9f}, Sensitivity{1, 1}}) {
        Gyro::AdjustSwipeSensitivity(c.in);
        EXPECT_FLOAT_EQ(Gyro::SwipeSensitivity, c.stored) << c.in;
        EXPECT_FLOAT_EQ(Saver::GetFloat("SwipeSensitivity"), c.stored) << c.in;
    }
    Gyro::AdjustSwipeSensitivity(std::nanf(""));
    EXPECT_FLOAT_EQ(Gyro::SwipeSensitivity, 1);

    const float k = Settings::DPI / 163;
    // The mouse dragged up by DPI / 163 pixels pitches the view 1 degree up; inverted, down.
    for (bool inverted : {false, true}) {
        Gyro::InvertSwipe = inverted;
        Gyro::Rotation = Vector2(0, 0);
        Input::InjectMouseMove(Vector2(400, 500));
        Input::InjectMouseButton(0, true);
        r.game.Step(1);
        Input::InjectMouseMove(Vector2(400, 500 + k));
        r.game.Step(1);
        Input::InjectMouseButton(0, false);
        r.game.Step(1);
        EXPECT_NEAR(Gyro::Rotation.x, inverted ? 1 : -1, 1e-3) << inverted;
    }
    Gyro::InvertSwipe = false;

    // A second finger on the left and any finger on the right are ignored.
    Gyro::Rotation = Vector2(0, 0);
    Input::InjectTouch(0, Vector2(300, 500), true);
    Input::InjectTouch(1, Vector2(600, 500), true);
    Input::InjectTouch(2, Vector2(1500, 500), true);
    r.game.Step(1);
    Input::InjectTouch(1, Vector2(700, 600), true);
    Input::InjectTouch(2, Vector2(1700, 700), true);
    r.game.Step(1);
    EXPECT_EQ(Gyro::Rotation, Vector2(0, 0));
    Input::InjectTouch(0, Vector2(300 + 10 * k, 500), true);
    r.game.Step(1);
    EXPECT_NEAR(Gyro::Rotation.y, 10, 1e-3);
    for (int f = 0; f < 3; ++f) Input::InjectTouch(f, Vector2(300, 500), false);
    r.game.Step(2);

    // No gyroscope here: asking for it stores "false".
    Gyro::ToggleGyro(true);
    EXPECT_FALSE(Gyro::UseGyro);
    EXPECT_EQ(PlayerPrefs::GetString("UseGyro"), "false");

    // A reset zeroes the swipe look and re-orientation turns it to the default heading, unless
    // ads are held back.
    r.gyro->DefaultYRotation = 35;
    r.camera->SendMessage("ResetVariables");
    r.game.Step(1);
    EXPECT_FLOAT_EQ(Gyro::Rotation.y, 35);
    EXPECT_FLOAT_EQ(Gyro::Rotation.x, 0);
    Menus::HoldAds = true;
    Gyro::Rotation.y = 5;
    r.gyro->OnApplicationFocus(true);
    r.game.Step(3);
    EXPECT_FLOAT_EQ(Gyro::Rotation.y, 5);
    Menus::HoldAds = false;
}

TEST(GunRangeScene, GyroscopeThumbTurnsAHundredDegreesASecond) {
    Range r;
    ASSERT_NE(r.guns, nullptr);
    Guns::AllowFireReload = false;
    Input::InjectGyro(Quaternion::identity(), Vector3(), Vector3(0, -1, 0), Vector3());
    Gyro::HasGyro = true;
    Gyro::ToggleGyro(true);
    Gyro::AllowingTurning = true;
    Gyro::Rotation = Vector2(0, 0);
    Input::InjectTouch(0, Vector2(300, 500), true);
    r.game.Step(1);
    Input::InjectTouch(0, Vector2(300 + 0.1f * Settings::DPI, 500), true);
    r.game.Step(60);
    EXPECT_NEAR(Gyro::Rotation.y, 100, 2);
    Input::InjectTouch(0, Vector2(300, 500), false);
    r.game.Step(1);
    Gyro::AllowingTurning = false;
    Gyro::ToggleGyro(false);
}
