// The gun component: set-up, the per-frame step, firing, reloading and equipping.
#include "modules/Guns.h"

#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/platform/Device.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/TrailRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Menus.h"
#include "framework/Settings.h"
#include "modules/Gyro.h"

using namespace engine;

// Carries one gun from scene set-up to shot and reload. Awake copies the gun table into shared
// state and makes the bullet-hole pool; Start then finds the interface elements, makes the tracer
// and spark pools and adds a second camera for the weapon. From there UpdateGun turns pad and
// touch input into Fire or Reload, then updates the hints, crosshair and weapon pose. Much of the
// state is static, including the table, the held weapon and the ammunition count, so the static
// Equip works on the same gun as the live component. Equip needs the table from Awake, and
// AllowFireReload must be set after ResetVariables, which clears it.
BLOCKBOUT_COMPONENT(Guns);

namespace engine {
// Works on a copy because g is const while the same io calls also serve Read, which assigns to the
// fields. The keys here and in Read must stay the same, or a saved gun loses that value when
// loaded.
void FieldTraits<Guns::Gun>::Write(nlohmann::json& j, const Guns::Gun& g) {
    j = nlohmann::json::object();
    FieldIO io(FieldIO::Mode::Write, j);
    Guns::Gun copy = g;
    io("Name", copy.Name);
    io("Held", copy.Held);
    io("MaxAmmo", copy.MaxAmmo);
    io("Accuracy", copy.Accuracy);
    io("Recoil", copy.Recoil);
    io("ReloadSpeed", copy.ReloadSpeed);
    io("Damage", copy.Damage);
    io("Requirement", copy.Requirement);
    io("Fire", copy.Fire);
    io("Reload", copy.Reload);
}
// Anything but a JSON object is refused before g is touched. The JSON is copied because j is const
// and FieldIO is handed a modifiable value.
bool FieldTraits<Guns::Gun>::Read(const nlohmann::json& j, Guns::Gun& g) {
    if (!j.is_object()) return false;
    nlohmann::json data = j;
    FieldIO io(FieldIO::Mode::Read, data, nullptr, "gun table");
    io("Name", g.Name);
    io("Held", g.Held);
    io("MaxAmmo", g.MaxAmmo);
    io("Accuracy", g.Accuracy);
    io("Recoil", g.Recoil);
    io("ReloadSpeed", g.ReloadSpeed);
    io("Damage", g.Damage);
    io("Requirement", g.Requirement);
    io("Fire", g.Fire);
    io("Reload", g.Reload);
    return true;
}
}  // namespace engine

namespace {

// The interface element of that name below the root "UI" as a T; a missing one is logged once.
template <class T>
T* FindInterface(const std::string& name) {
    // Menus::NewUI is preferred and the lookup by name is only the fallback. The search includes
    // inactive objects, since the reload hints may be switched off when it runs.
    GameObject* root = Menus::NewUI ? Menus::NewUI.get() : GameObject::Find("UI");
    GameObject* found = root ? Menus::FindActiveOrInactive(root->transform(), name) : nullptr;
    T* element = found ? found->GetComponent<T>() : nullptr;
    if (!element) Log::Error("Guns: interface element \"" + name + "\" not found below \"UI\"; it is left out");
    return element;
}

// A missing element counts as height 0, so the callers can take rest positions without testing for
// it.
float HeightOf(const Graphic* g) { return g ? g->rectTransform()->anchoredPosition().y : 0; }
void SetX(Graphic* g, float x) {
    if (!g) return;
    RectTransform* r = g->rectTransform();
    r->SetAnchoredPosition(Vector2(x, r->anchoredPosition().y));
}
void SetY(Graphic* g, float y) { Guns::SetHeight(g, y); }

}  // namespace

// Keeps the element's x. Null is ignored because an element that FindInterface could not find
// stays null for the whole run.
void Guns::SetHeight(Graphic* g, float y) {
    if (!g) return;
    RectTransform* r = g->rectTransform();
    r->SetAnchoredPosition(Vector2(r->anchoredPosition().x, y));
}

// Restart and StopCoroutine work by name, so a routine that must be stoppable is registered here.
// MoveBullet and Reload are started directly instead, which lets several tracers fly at once.
Guns::Guns() {
    OnMessage("ResetVariables", [this]() { ResetVariables(); });
    OnMessage("ResolutionChanged", [this]() { ResolutionChanged(); });
    OnRoutine("MuzzleFlashAction", [this]() { return MuzzleFlashAction(); });
    OnRoutine("OpponentMuzzleFlashAction", [this]() { return OpponentMuzzleFlashAction(); });
    OnRoutine("GunBounce", [this]() { return GunBounce(); });
    OnRoutine("ShowReloadHelp", [this]() { return ShowReloadHelp(); });
    OnRoutine("ReturnReloadButton", [this]() { return ReturnReloadButton(); });
    OnRoutine("FadeReloadHUD", [this](MsgArg a) { return FadeReloadHUD(a.AsFloat()); });
    OnRoutine("FadeDecal", [this](MsgArg a) { return FadeDecal(Ref<GameObject>(a.AsObject())); });
    // The relay delivers an opponent's shot as a message to the framework object.
    OnRoutine("OpponentFire", [this](MsgArg a) { return OpponentFire(a.AsString()); });
}

// Lists configuration only; running state such as ammunition is left out. Weapons goes through
// FieldTraits<Guns::Gun> above, entry by entry.
void Guns::Fields(FieldIO& io) {
    io("GunVolume", GunVolume);
    io("ImpactVolume", ImpactVolume);
    io("MinQualityForSpark", MinQualityForSpark);
    io("BulletDecalSize", BulletDecalSize);
    io("GunLight", GunLight);
    io("GunLightFlashAmount", GunLightFlashAmount);
    io("BulletSpeed", BulletSpeed);
    io("BulletOriginOffset", BulletOriginOffset);
    io("NoColliderTravelDist", NoColliderTravelDist);
    io("FadeDecalOnNull", FadeDecalOnNull);
    io("LayersToDestroyCollider", LayersToDestroyCollider);
    io("LayersToAttachDecal", LayersToAttachDecal);
    io("LayersToHideDecal", LayersToHideDecal);
    io("Bullet", Bullet);
    io("Spark", Spark);
    io("ShowOpponentImpactParticles", ShowOpponentImpactParticles);
    io("NoAmmo", NoAmmo);
    io("GlassSounds", GlassSounds);
    io("HitSounds", HitSounds);
    io("MetalSounds", MetalSounds);
    io("SmallMetalSounds", SmallMetalSounds);
    io("WoodSounds", WoodSounds);
    io("WallSounds", WallSounds);
    io("SplatSounds", SplatSounds);
    io("SandSounds", SandSounds);
    io("BulletDecal", BulletDecal);
    io("MovementScale", MovementScale);
    io("SizeScale", SizeScale);
    io("GunChildOffset", GunChildOffset);
    io("Weapons", Weapons);
    io("CameraGunsLayer", CameraGunsLayer);
}

// Gives null for -1, the value for no gun, and for an index past the table. The pointer leads into
// AllGuns, so it must not be kept across a co_await or a change of the table.
const Guns::Gun* Guns::CurrentGunRecord() const {
    if (CurrentGun < 0 || CurrentGun >= static_cast<int32_t>(AllGuns.size())) return nullptr;
    return &AllGuns[static_cast<size_t>(CurrentGun)];
}

void Guns::Awake() {
    // 1.
    Menu = GetComponent<Menus>();
    // The static functions reach the live component through This. With two components, the one
    // that woke last holds it.
    This = this;
    // A copy: later changes to Weapons do not reach the table that Equip and Fire read.
    AllGuns = Weapons;
    // 2.
    YourGunSource = gameObject()->AddComponent<AudioSource>();
    YourGunSource->playOnAwake = false;
    OppGunSource = gameObject()->AddComponent<AudioSource>();
    OppGunSource->playOnAwake = false;
    // The opponent's gun is quieter than yours: with GunVolume 0.9 the source plays at 0.63.
    OppGunSource->volume = GunVolume * 0.7f;
    // 3.
    if (BulletDecal) {
        if (const auto& node = BulletDecal->tree; node.is_object()) {
            // A throwaway hole is made just to read the template's material. This has to come
            // before the pool is filled, because MakeDecal gives OriginalDecalMat to each new
            // hole.
            GameObject* probe = BulletDecal->Instantiate();
            if (auto* r = probe ? probe->GetComponent<Renderer>() : nullptr) OriginalDecalMat = r->sharedMaterial();
            if (probe) Destroy(probe);
        }
    } else {
        Log::Error("Guns: no bullet-hole template; shots leave no holes");
    }
    // Root object for pooled holes, tracers and sparks. Start relies on it as the parent for its
    // own pools.
    GameObject* decals = GameObject::Create("Decals");
    BulletDecalParent = decals->transform();
    // 4.
    BulletDecalArray.clear();
    // Stops at the first failure, so the pool can be shorter than BulletDecalArrayLength; other
    // code goes by the array's size.
    for (int i = 0; i < BulletDecalArrayLength && BulletDecal; ++i) {
        GameObject* d = MakeDecal();
        if (!d) break;
        BulletDecalArray.emplace_back(d);
    }
    // 5.
    std::string vibration = PlayerPrefs::GetString("UseVibration");
    // Any stored text other than the two known values counts as unset, and the device's ability
    // then decides. A stored "yes", for example, becomes "true" on a device that can vibrate.
    if (vibration != "true" && vibration != "false") vibration.clear();
    if (vibration.empty()) {
        vibration = Device::SupportsVibration() ? "true" : "false";
        PlayerPrefs::SetString("UseVibration", vibration);
    }
    ToggleVibration(vibration == "true");
}

void Guns::OnDestroy() {
    // Clears the pointer only if it is still this component's, so a newer one that has already
    // taken over keeps its place.
    if (This == this) This = nullptr;
}

void Guns::Start() {
    // 1.
    ReloadButton = FindInterface<Image>("GunsReloadButton");
    ReloadHelp = FindInterface<Image>("GunsReloadHelp");
    ReloadTilt = FindInterface<Image>("GunsReloadLookDown");
    ReloadShoot = FindInterface<Image>("GunsReloadShoot");
    CrosshairH1 = FindInterface<Image>("GunsCrosshairH1");
    CrosshairH2 = FindInterface<Image>("GunsCrosshairH2");
    CrosshairV1 = FindInterface<Image>("GunsCrosshairV1");
    CrosshairV2 = FindInterface<Image>("GunsCrosshairV2");
    AmmoFont = FindInterface<Text>("GunsAmmoFont");
    PointFont1 = FindInterface<Text>("GunsPointFont1");
    PointFontShadow1 = FindInterface<Text>("GunsPointFontShadow1");
    PointFont2 = FindInterface<Text>("GunsPointFont2");
    PointFontShadow2 = FindInterface<Text>("GunsPointFontShadow2");
    // 2.
    ResolutionChanged();
    // 3.
    Bullets.clear();
    // The tracers wait inactive far below the scene until Fire takes them in turn. One template
    // without a trail ends the loop, as the other copies would fail the same way.
    for (int i = 0; i < 30 && Bullet; ++i) {
        GameObject* b = Instantiate(*Bullet, Vector3(0, -999, 0), Quaternion::identity(), BulletDecalParent.get());
        auto* trail = b ? b->GetComponent<TrailRenderer>() : nullptr;
        if (!trail) {
            Log::Error("Guns: the bullet template has no trail; shots fly unseen");
            if (b) Destroy(b);
            break;
        }
        // Width grows with the square root of the scale: a SizeScale of 4 doubles it.
        trail->startWidth *= std::sqrt(SizeScale);
        trail->endWidth *= std::sqrt(SizeScale);
        b->SetActive(false);
        Bullets.emplace_back(trail);
    }
    // Keeps the template's trail duration so that Fire can set it again on each reused tracer.
    if (!Bullets.empty()) BulletTime = Bullets[0]->time;
    // 4.
    Sparks.clear();
    for (int i = 0; i < 6 && Spark; ++i)
        if (GameObject* s = Instantiate(*Spark, Vector3(), Quaternion::identity(), BulletDecalParent.get()))
            Sparks.emplace_back(s);
    // 5.
    GameObject* overlay = GameObject::Create("CameraGuns");
    // The weapon is drawn by its own camera after the main view. Clearing only depth keeps the
    // scene's picture while stopping walls from covering the gun. With layer 5 the mask is 1 << 5
    // = 32.
    auto* cam = overlay->AddComponent<Camera>();
    cam->fieldOfView = 45;
    cam->depth = 1;
    cam->cullingMask = 1 << CameraGunsLayer;
    cam->clearFlags = CameraClearFlags::Depth;
    overlay->transform()->SetParent(transform(), false);
    overlay->transform()->SetLocalPosition(Vector3());
    overlay->transform()->SetLocalRotation(Quaternion::identity());
    CameraGuns = overlay;
    // Takes the weapon layer out of the main camera, which would otherwise draw the gun a second
    // time.
    if (auto* own = GetComponent<Camera>()) own->cullingMask &= ~(1 << CameraGunsLayer);
    // Seeds the turn measurement in UpdateGun, so the first frame does not count the starting
    // orientation as a fast turn.
    PreviousCameraRotation = transform()->localRotation();
    // 6.
    gameObject()->SendMessage("GunsHit", std::make_shared<const BulletInfo>(true, RaycastHit{}, Vector3(), Vector3()),
                              true);
}

// Takes the present heights as the rest positions, cut to whole pixels. Call it after the elements
// have been laid out and not during a drag, or the dragged height becomes the new rest.
void Guns::ResolutionChanged() {
    ReloadButtonReturnPosition = static_cast<int32_t>(HeightOf(ReloadButton.get()));
    ReloadHelpReturnPosition = static_cast<int32_t>(HeightOf(ReloadHelp.get()));
    ReloadButtonPosition = ReloadButtonReturnPosition;
}

// Sets the flag for this run and stores it, so the next Awake finds the same choice.
void Guns::ToggleVibration(bool ShouldUse) {
    UseVibration = ShouldUse;
    PlayerPrefs::SetString("UseVibration", ShouldUse ? "true" : "false");
}

bool Guns::UseReloadButton() {
    if (ReloadButton) ReloadButton->SetEnabled(true);
    return true;
}

// Besides answering whether tilt takes part in reloading, this enables the handle's image on each
// call.
bool Guns::UseReloadTilt() {
    if (ReloadButton) ReloadButton->SetEnabled(true);
    return Gyro::UseGyro;
}

// Stopping first keeps two runs of one routine from working on the same values. The name must be
// one registered in the constructor.
void Guns::Restart(const std::string& routine, const MsgArg& arg) {
    StopCoroutine(routine);
    StartCoroutine(routine, arg);
}

void Guns::SetCrosshairShown(bool shown) {
    for (Image* bar : {CrosshairH1.get(), CrosshairH2.get(), CrosshairV1.get(), CrosshairV2.get()})
        if (bar) bar->SetEnabled(shown);
}

// Call once a frame, after Menus has rebuilt the touches. Without a weapon nothing runs, not even
// the crosshair. Input comes before the pose, so a shot's effects can show in the same frame.
void Guns::UpdateGun() {
    // 1.
    if (!Weapon) return;
    const float dt = Time::deltaTime;
    const float S = Settings::Scale;
    const int W = Device::ScreenWidth(), H = Device::ScreenHeight();
    // 2.
    WeaponSway = WeaponSway + Vector2(1.2f * dt, 0.8f * dt);
    // Reopens the one shot allowed per frame, shared by the pad and all touches.
    FiredThisFrame = false;
    ReloadTouch = false;
    // 3.
    if (Menu && (Menu->ControllerButton(Menus::Xbox::TriggerRight) == Menus::Controller::Began ||
                 Menu->ControllerButton(Menus::Xbox::A) == Menus::Controller::Began))
        Fire();
    // 4.
    for (CustomTouch& touch : Menus::Touches) {
        const float x = touch.position.x, y = touch.position.y;
        // The fire zone is the right half of the screen below a top strip of 150 * S. At 800 by
        // 600 with S = 1 that means x > 400 and y < 450. Only a touch that has just begun fires,
        // so holding a finger down does not repeat.
        if (x > W / 2 && y < H - 150 * S && !ReloadButtonActive && !IsReloading && Menus::Began(touch)) {
            Fire();
            continue;
        }
        // The reload strip is the rightmost 100 * S pixels. ReloadTouch lets the first matching
        // touch own the handle for this frame, and when the gyro is used the view must also be
        // tilted down.
        if (!ReloadTouch && x > W - 100 * S && (!UseReloadTilt() || TiltedDown) && !IsReloading && AllowFireReload) {
            ReloadTouch = true;
            // A drag has to begin in the top 120 * S pixels but may go on lower in the strip,
            // since the handle is pulled downwards.
            if (y > H - 120 * S && Menus::Began(touch)) {
                ReloadButtonActive = true;
                StopCoroutine("FadeReloadHUD");
                Menus::Hid("Crosshair");
                if (ReloadButton) ReloadButton->color.a = 0.4f;
                // Storing the current y makes the first movement zero, so the handle does not jump
                // to the finger.
                ReloadPositionLastFrame = static_cast<int32_t>(y);
                ReloadButtonPosition = static_cast<int32_t>(HeightOf(ReloadButton.get()));
            }
            if (ReloadButtonActive) {
                ReloadButtonPosition += static_cast<int32_t>(y - static_cast<float>(ReloadPositionLastFrame));
                ReloadPositionLastFrame = static_cast<int32_t>(y);
                // The handle travels from its rest height to 45 * S below it. With a rest of -35
                // and S = 1 the range is -80 to -35.
                ReloadButtonPosition = static_cast<int32_t>(
                    Mathf::Clamp(static_cast<float>(ReloadButtonPosition), ReloadButtonReturnPosition - 45 * S,
                                 static_cast<float>(ReloadButtonReturnPosition)));
                SetHeight(ReloadButton.get(), static_cast<float>(ReloadButtonPosition));
                // Fires just short of the clamp at 45 * S. Whole pixels at S = 1 make that exactly
                // a 45 pixel pull, as 44 is not greater than 44.
                if (ReloadButtonReturnPosition - ReloadButtonPosition > 44 * S) {
                    StartCoroutine(Reload());
                    // Makes the block after the loop treat the drag as ended, though the finger
                    // may still be down.
                    ReloadTouch = false;
                }
                // The weapon dips with the handle: a full pull of 45 * S gives a target of -22.5,
                // which the pose step turns into 0.45 downwards at MovementScale 1.
                const float target = (ReloadButtonPosition - ReloadButtonReturnPosition) / S * 0.5f;
                WeaponReloadOffset = Mathf::Lerp(WeaponReloadOffset, target, 20 * dt);
            }
        }
    }
    // 5.
    UseReloadButton();
    // Reached when the finger lifts, leaves the strip or has triggered a reload. A running reload
    // waits for ReturnReloadButton itself, and a restart here would stop the run it waits for.
    if (!ReloadTouch && ReloadButtonActive) {
        if (!IsReloading) Restart("ReturnReloadButton");
        ReloadButtonActive = false;
        if (ReloadButton) ReloadButton->color.a = 0.2f;
    }
    // 6. After the touches, so this frame's shots left along the previous frame's view.
    if (auto* gyro = GetComponent<Gyro>()) gyro->UpdateGyro();
    // 7.
    const float T = AmmoRemaining == 0 ? 25.0f : 30.0f;
    const float p = transform()->eulerAngles().x;
    // Going down needs p above T, coming back needs p below T - 1.5, so a pitch trembling around
    // the limit does not flip the hints. With rounds left that is 30 and 28.5; with none it is 25
    // and 23.5.
    if (T < p && p <= 90) {
        // FirstFrame forces one fade after a reset even if TiltedDown already matches the view.
        if (UseReloadTilt() && (!TiltedDown || FirstFrame)) {
            FirstFrame = false;
            TiltedDown = true;
            Restart("FadeReloadHUD", 0.2f);
        }
    } else if ((p < T - 1.5f || FirstFrame) && UseReloadTilt()) {
        if (TiltedDown || FirstFrame) {
            TiltedDown = FirstFrame = false;
            Restart("FadeReloadHUD", 0.0f);
        }
    }
    // 8.
    const Color barColour = AmmoRemaining > 0 && !IsReloading ? Color(1, 1, 1, 0.4f) : Color(1, 0.2f, 0.2f, 0.45f);
    for (Image* bar : {CrosshairH1.get(), CrosshairH2.get(), CrosshairV1.get(), CrosshairV2.get()})
        if (bar) bar->color = barColour;
    // The bars are hidden while reloading, so the red colour chosen above is seen only with an
    // empty magazine.
    SetCrosshairShown(!IsReloading);
    // 9.
    const Gun* gun = CurrentGunRecord();
    const float A = gun ? gun->Accuracy : 0;
    const Quaternion now = transform()->localRotation();
    // A quaternion and its negative are the same rotation, so the sign is dropped.
    const float dot = std::fabs(Quaternion::Dot(now, PreviousCameraRotation));
    // Angle turned since the last frame, in degrees. The cut-off treats turns below about 0.16
    // degrees as rest, where rounding would otherwise make the bars tremble.
    const float a = dot > 0.999999f ? 0 : 2 * std::acos(std::min(dot, 1.0f)) * Mathf::Rad2Deg;
    // A frame of no time (time scale 0) would divide by zero: the drift waits for real frames.
    if (dt > 0) {
        // Dividing by 60 * dt makes the spread independent of frame rate: 1 degree in 1/60 s and 2
        // degrees in 1/30 s both give 80 at accuracy 0, and 56 at accuracy 1.
        const float target = a * 80 * (1 - 0.3f * A) / (60 * dt);
        CrosshairDrift = Mathf::Lerp(CrosshairDrift, target, 2.5f * dt);
    }
    // D is the part caused by turning, G the fixed gap of an inaccurate gun: accuracy 0.8 at S = 1
    // adds 1.5 pixels on each side.
    const float D = CrosshairDrift, G = 7.5f * S * (1 - A);
    // The offsets allow for bars 5 * S long. Measured from its left edge, one bar covers -6 to -1
    // and the other 1 to 6, leaving an even gap around the centre.
    SetX(CrosshairH1.get(), -6 * S - S * D - G);
    SetX(CrosshairH2.get(), S + S * D + G);
    SetY(CrosshairV1.get(), S + S * D + G);
    SetY(CrosshairV2.get(), -6 * S - S * D - G);
    PreviousCameraRotation = now;
    // 10.
    Transform* w = Weapon->transform();
    // Rotation trails the view, which gives the gun its weight, while position follows exactly.
    // The position must be set afresh before Translate, or sway and recoil would add up from frame
    // to frame.
    w->SetRotation(Quaternion::Lerp(w->rotation(), transform()->rotation(), 10 * dt));
    w->SetPosition(transform()->position());
    // B lifts the gun and pulls it back by the same amount, 0.7 * B * M.
    const float M = MovementScale, B = GunShotBounce;
    w->Translate(Vector3(M * 0.015f * std::sin(WeaponSway.y),
                         M * (0.7f * B + 0.015f * std::sin(WeaponSway.x) + 0.02f * WeaponReloadOffset), -0.7f * B * M),
                 Space::Self);
    if (Settings::AppConfig.IsPortrait && *Settings::AppConfig.IsPortrait)
        w->SetLocalPosition(w->localPosition() + Vector3(-0.07f, -0.1f, 0.15f));
}

void Guns::Fire() {
    // 1.
    if (FiredThisFrame) return;
    // Set before the other checks, so a refused attempt also uses up the frame and two touches
    // cannot click twice on an empty magazine.
    FiredThisFrame = true;
    // 2.
    if (!AllowFireReload || IsReloading) return;
    const Gun* gun = CurrentGunRecord();
    if (!gun) {
        Log::Warning("Guns: Fire without an equipped gun; nothing fired");
        return;
    }
    // 3.
    if (AmmoRemaining < 1) {
        if (NoAmmo && YourGunSource) YourGunSource->PlayOneShot(NoAmmo, 0.9f);
        return;
    }
    // 4.
    AmmoRemaining -= 1;
    if (AmmoFont) AmmoFont->text = std::to_string(AmmoRemaining);
    if (UseVibration) Device::Vibrate();
    // 5.
    if (YourGunSource) {
        // A slight random pitch keeps repeated shots from sounding identical.
        YourGunSource->pitch = Random::Range(0.95f, 1.05f);
        if (gun->Fire) YourGunSource->PlayOneShot(gun->Fire, GunVolume);
    }
    Restart("MuzzleFlashAction");
    // 6. One cartridge feeds every muzzle point.
    for (const Ref<Transform>& muzzle : MuzzleFlash) {
        // Without tracers the muzzle is skipped before the ray cast, so no hit is worked out
        // either, although the round is already spent.
        if (!muzzle || Bullets.empty()) continue;
        TrailRenderer* trail = Bullets[static_cast<size_t>(CurrentBullet) % Bullets.size()].get();
        if (!trail) continue;
        GameObject* b = trail->gameObject();
        b->SetActive(true);
        b->transform()->SetPositionAndRotation(muzzle->position() + BulletOriginOffset, Quaternion::identity());
        // The pooled trail starts afresh: no streak from where it last landed.
        trail->Clear();
        // Puts back the duration remembered in Start, whatever the tracer's previous flight left.
        trail->time = BulletTime;
        // Half-width of the spread at distance 1. Accuracy 0.8 and no drift give 0.75 * 0.0035 =
        // 0.0026, about 0.26 units at distance 100. A drift of 10 raises it to 0.0131.
        const float s = (0.3f * CrosshairDrift + 3.75f * (1 - gun->Accuracy)) * 0.0035f;
        const float r1 = Random::Range(-s, s);
        const float r2 = Random::Range(-s, s);
        const Vector3 direction = transform()->TransformDirection(Vector3(r2, r1, 1));
        // The ray leaves from the camera, not the muzzle, so shots land around the crosshair; only
        // the tracer starts at the gun.
        ShootRay = Ray(transform()->position(), direction);
        RayHit = RaycastHit{};
        if (!Physics::Raycast(ShootRay, RayHit, 300, Physics::DefaultRaycastLayers)) {
            // A miss keeps an empty collider, by which receivers tell it from a hit, and gets an
            // end point on the ray so the tracer still has somewhere to fly.
            RayHit = RaycastHit{};
            RayHit.point = ShootRay.GetPoint(static_cast<float>(NoColliderTravelDist));
        }
        StartCoroutine(MoveBullet(Ref<GameObject>(b), Ref<TrailRenderer>(trail), RayHit, true));
        gameObject()->SendMessage("GunsFired", RayHit.point, false);
        // "OpponentFire" must match the name registered in the constructor, where the other
        // player's game receives the point as text.
        if (!Menus::IsSim && Menu) Menu->GameCenterSend("Camera", "OpponentFire", ShotPointText(RayHit.point), true);
        // The pool is a ring: with 30 tracers the 31st shot takes the first one again.
        CurrentBullet = (CurrentBullet + 1) % static_cast<int32_t>(Bullets.size());
        Restart("GunBounce");
    }
    // 7.
    if (AmmoRemaining == 0) StartCoroutine("ShowReloadHelp");
}

// Refuses when already reloading, without a gun or with a full magazine; otherwise it blocks
// firing, waits for the handle to return and then refills. The rounds left are not added: the
// magazine is set to the gun's maximum.
Routine Guns::Reload() {
    // 1.
    if (IsReloading) co_return;
    const Gun* gun = CurrentGunRecord();
    if (!gun) {
        Log::Warning("Guns: Reload without an equipped gun; nothing reloaded");
        co_return;
    }
    if (AmmoRemaining >= gun->MaxAmmo) {
        if (NoAmmo && YourGunSource) YourGunSource->PlayOneShot(NoAmmo, 0.9f);
        co_return;
    }
    // Copied now because the gun record may change during the wait; the refill then uses the size
    // of the gun the reload began with.
    const int32_t maxAmmo = gun->MaxAmmo;
    const int resetsAtStart = resets_;
    // 2.
    if (gun->Reload && YourGunSource) YourGunSource->PlayOneShot(gun->Reload, GunVolume * 0.7f);
    // Raised before the first wait, so a second Reload leaves at once and Fire refuses.
    IsReloading = true;
    StopCoroutine("ShowReloadHelp");
    for (Image* hint : {ReloadHelp.get(), ReloadTilt.get(), ReloadShoot.get()})
        if (hint) hint->gameObject()->SetActive(false);
    if (ReloadButton) ReloadButton->color.a = 0.2f;
    gameObject()->SendMessage("GunsReloadStarted", {}, false);
    // 3.
    StopCoroutine("ReturnReloadButton");
    RoutineHandle back = StartCoroutine("ReturnReloadButton");
    // The refill waits for the handle's routine to end, so that routine sets how long this part of
    // the reload takes.
    co_await back;
    // 4. A reset since the reload began empties the magazine for good.
    if (resets_ != resetsAtStart) co_return;
    // Sent before the count changes, so the refill comes after the announcement.
    gameObject()->SendMessage("GunsReloadFinished", {}, false);
    AmmoRemaining = maxAmmo;
    if (AmmoFont) AmmoFont->text = std::to_string(maxAmmo);
}

// A refused number leaves the present weapon in hand. The ammunition count is not touched by a
// change of gun; only a reload or a reset sets it anew.
void Guns::Equip(int32_t GunNumber) {
    // An entry without a model is refused here, because Held is dereferenced below.
    if (GunNumber < 0 || GunNumber >= static_cast<int32_t>(AllGuns.size()) || !AllGuns[static_cast<size_t>(GunNumber)].Held) {
        Log::Error("Guns: no gun " + std::to_string(GunNumber) + " to equip; refused");
        return;
    }
    // A weapon already held would stay in the world, drawn and orphaned.
    if (Weapon) Destroy(Weapon.get());
    // 1.
    CurrentGun = GunNumber;
    PlayerPrefs::SetString("CurrentGun", std::to_string(CurrentGun));
    // 2.
    const Vector3 at = This ? This->transform()->position() : Vector3();
    GameObject* w = Instantiate(*AllGuns[static_cast<size_t>(CurrentGun)].Held, at, Quaternion::identity());
    if (!w) {
        Log::Error("Guns: gun " + std::to_string(GunNumber) + " could not be made");
        // The old weapon is already gone at this point; -1 makes Fire and Reload refuse instead of
        // using a gun with no model.
        CurrentGun = -1;
        return;
    }
    w->transform()->SetLocalScale(Vector3(0.35f, 0.35f, 0.35f));
    Weapon = w;
    // 3-4.
    MuzzleFlash.clear();
    const Vector3 offset = This ? This->GunChildOffset : Vector3(-0.15f, 0.02f, 1);
    // Only direct children are moved and put on the weapon layer. Those named "MuzzleFlash" become
    // the points Fire shoots from, one tracer each; of several others the last becomes GunObject.
    for (Transform* child : w->transform()->children()) {
        child->gameObject()->layer = This ? This->CameraGunsLayer : 5;
        child->SetLocalPosition(child->localPosition() + offset);
        if (child->gameObject()->name == "MuzzleFlash") MuzzleFlash.emplace_back(child);
        else GunObject = child->gameObject();
    }
}

// Changes only the sound of the opponent's gun; the overload below also takes its model and muzzle
// points.
void Guns::EquipOpponent(int32_t Index) {
    if (Index < 0 || Index >= static_cast<int32_t>(AllGuns.size())) {
        Log::Error("Guns: no gun " + std::to_string(Index) + " for the opponent; refused");
        return;
    }
    if (OppGunSource) OppGunSource->clip = AllGuns[static_cast<size_t>(Index)].Fire;
}

void Guns::EquipOpponent(int32_t Index, GameObject* TheGun) {
    // Checked here as well as in the call below, so a bad index leaves the previous opponent gun
    // and its muzzle points in place.
    if (Index < 0 || Index >= static_cast<int32_t>(AllGuns.size())) {
        Log::Error("Guns: no gun " + std::to_string(Index) + " for the opponent; refused");
        return;
    }
    EquipOpponent(Index);
    OpponentGun = TheGun;
    OpponentMuzzleFlash.clear();
    if (TheGun)
        for (Transform* child : TheGun->transform()->children())
            if (child->gameObject()->name == "MuzzleFlash") OpponentMuzzleFlash.emplace_back(child);
}

// Clearing Weapon stops UpdateGun, and -1 stops Fire and Reload even when called directly.
void Guns::Unequip() {
    if (Weapon) Destroy(Weapon.get());
    Weapon = nullptr;
    CurrentGun = -1;
}

// Takes a hole back for reuse. Moving it under the pool's root first detaches it from a target, so
// it no longer depends on that target's life.
void Guns::ParkDecal(GameObject* decal) {
    if (!decal) return;
    decal->transform()->SetParent(BulletDecalParent.get(), true);
    decal->transform()->SetPositionAndRotation(Vector3(0, -500, 0), Quaternion::identity());
    decal->SetActive(false);
    if (auto* r = decal->GetComponent<Renderer>()) r->SetSharedMaterial(OriginalDecalMat);
}

// Gives null for an index outside the pool or when a lost hole cannot be made again, so callers
// must test the result.
GameObject* Guns::DecalAt(int i) {
    if (i < 0 || i >= static_cast<int>(BulletDecalArray.size())) return nullptr;
    Ref<GameObject>& slot = BulletDecalArray[static_cast<size_t>(i)];
    // A hole attached to a target dies with it: make the slot's hole again.
    if (!slot && BulletDecal) slot = MakeDecal();
    return slot.get();
}

// Needs BulletDecal to be set, which both callers check. The new hole is parked below the scene
// and inactive.
GameObject* Guns::MakeDecal() {
    GameObject* d = Instantiate(*BulletDecal, Vector3(0, -500, 0), Quaternion::identity(), BulletDecalParent.get());
    if (!d) return nullptr;
    const float r = Random::Range(0.06f, 0.12f);
    // The random factor times 7 gives 0.42 to 0.84 of the template's size, before BulletDecalSize.
    d->transform()->SetLocalScale(d->transform()->localScale() * (r * 7 * BulletDecalSize));
    d->SetActive(false);
    if (auto* rend = d->GetComponent<Renderer>()) rend->SetSharedMaterial(OriginalDecalMat);
    return d;
}

// Prepares a new round: empty magazine, parked holes, lowered weapon and firing forbidden. The
// caller allows firing again and starts the reload that fills the magazine.
void Guns::ResetVariables() {
    // A reload still waiting compares this count with the one it began with and then ends without
    // refilling.
    ++resets_;
    // 1.
    if (CurrentGun >= 0) AmmoRemaining = 0;
    // 2.
    if (UseReloadTilt() && ReloadButton) ReloadButton->color.a = 0;
    FirstFrame = true;
    // 3.
    for (int i = 0; i < static_cast<int>(BulletDecalArray.size()); ++i) ParkDecal(DecalAt(i));
    // 4. During a flash the light is lit: its resting intensity stays the one taken before.
    if (GunLight && !IsFlashing) GunLightIntensity = GunLight->intensity;
    // 5.
    WeaponReloadOffset = -30;
    GunShotBounce = 0.001f;
    // Clearing IsReloading lets a new reload start at once, even while an older one is still
    // waiting to find out that it is void.
    IsReloading = ReloadButtonActive = ReloadTouch = false;
    ReloadPositionLastFrame = 0;
    // 6.
    if (!ReloadButton) ReloadButton = FindInterface<Image>("GunsReloadButton");
    // Taken from where the handle stands now; the rest position itself changes only in
    // ResolutionChanged.
    ReloadButtonPosition = static_cast<int32_t>(HeightOf(ReloadButton.get()));
    CrosshairDrift = 0;
    // 7.
    AllowFireReload = false;
    AllowOpponentFire = false;
    StartCoroutine("ShowReloadHelp");
}
