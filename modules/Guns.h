#pragma once
// A first-person gun on the camera object that also carries `Menus` and the look controller
// `Gyro`. A host calls `UpdateGun` every frame, equips a gun and sets `AllowFireReload`; the
// framework's "ResetVariables" and "ResolutionChanged" reach it as messages. Shots are ray casts
// with a pooled tracer; impacts, flashes, recoil and the reload hints are routines of their own.
// Messages to the components of its own object: "GunsHit" (a BulletInfo, a receiver required),
// "GunsFired" (the hit point), "GunsReloadStarted", "GunsReloadFinished".
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Message.h"
#include "engine/core/Object.h"
#include "engine/physics/Physics.h"

namespace engine {
class AudioClip;
class AudioSource;
class Collider;
class GameObject;
class Graphic;
class Image;
class Light;
class Material;
class Prefab;
class Text;
class TrailRenderer;
class Transform;
}  // namespace engine
class Menus;

class Guns : public engine::Behaviour {
public:
    struct Gun {
        std::string Name;
        // The weapon model; its direct children are the body and the "MuzzleFlash" quads.
        std::shared_ptr<engine::Prefab> Held;
        int32_t MaxAmmo = 0;
        float Accuracy = 0;
        float Recoil = 0;
        float ReloadSpeed = 0.1f;
        float Damage = 1;
        int32_t Requirement = 0;
        std::shared_ptr<engine::AudioClip> Fire;
        std::shared_ptr<engine::AudioClip> Reload;

        Gun() = default;
        Gun(std::string name, std::shared_ptr<engine::Prefab> held, int32_t maxAmmo, float accuracy, float reloadSpeed,
            float damage, int32_t requirement, std::shared_ptr<engine::AudioClip> fire,
            std::shared_ptr<engine::AudioClip> reload)
            : Name(std::move(name)), Held(std::move(held)), MaxAmmo(maxAmmo), Accuracy(accuracy),
              ReloadSpeed(reloadSpeed), Damage(damage), Requirement(requirement), Fire(std::move(fire)),
              Reload(std::move(reload)) {}
    };

    struct BulletInfo : engine::MsgRecord {
        bool WasYou = false;
        engine::RaycastHit RayHit;
        engine::Vector3 Origin;
        engine::Vector3 LocalHit;
        BulletInfo(bool wasYou, engine::RaycastHit hit, engine::Vector3 origin, engine::Vector3 localHit)
            : WasYou(wasYou), RayHit(hit), Origin(origin), LocalHit(localHit) {}
    };

    Guns();

    // ---- Configuration
    float GunVolume = 0.9f;
    float ImpactVolume = 1;
    int32_t MinQualityForSpark = 4;
    float BulletDecalSize = 1;
    engine::Ref<engine::Light> GunLight;
    float GunLightFlashAmount = 1.25f;
    float BulletSpeed = 170;
    engine::Vector3 BulletOriginOffset{0.1f, -0.1f, 0};
    int32_t NoColliderTravelDist = 500;
    bool FadeDecalOnNull = false;
    std::vector<int> LayersToDestroyCollider, LayersToAttachDecal, LayersToHideDecal;
    std::shared_ptr<engine::Prefab> Bullet;
    std::shared_ptr<engine::Prefab> Spark;
    bool ShowOpponentImpactParticles = false;
    std::shared_ptr<engine::AudioClip> NoAmmo;
    using Clips = std::vector<std::shared_ptr<engine::AudioClip>>;
    Clips GlassSounds, HitSounds, MetalSounds, SmallMetalSounds, WoodSounds, WallSounds, SplatSounds, SandSounds;
    std::shared_ptr<engine::Prefab> BulletDecal;
    float MovementScale = 1;
    float SizeScale = 1;
    engine::Vector3 GunChildOffset{-0.15f, 0.02f, 1};
    std::vector<Gun> Weapons;
    int32_t CameraGunsLayer = 5;

    // ---- Internal state
    float GunLightIntensity = 0;
    int32_t BulletDecalArrayLength = 30;
    int32_t CurrentBulletDecal = 0;
    std::shared_ptr<engine::Material> OriginalDecalMat;
    std::vector<engine::Ref<engine::GameObject>> Sparks;
    int32_t CurrentSpark = 0;
    engine::Ref<engine::Image> ReloadButton;
    engine::Ref<engine::Text> AmmoFont;
    engine::Ref<engine::Image> ReloadHelp, ReloadTilt, ReloadShoot;
    engine::Ref<engine::Image> CrosshairH1, CrosshairH2, CrosshairV1, CrosshairV2;
    float WeaponReloadOffset = 0;
    bool IsReloading = false;
    float CrosshairDrift = 0;
    bool ReloadButtonActive = false;
    bool ReloadTouch = false;
    int32_t ReloadPositionLastFrame = 0;
    int32_t ReloadButtonReturnPosition = 0;
    int32_t ReloadButtonPosition = 0;
    int32_t ReloadHelpReturnPosition = 0;
    engine::Ray ShootRay;
    engine::RaycastHit RayHit;
    Menus* Menu = nullptr;
    std::vector<engine::Ref<engine::TrailRenderer>> Bullets;
    int32_t CurrentBullet = 0;
    float BulletTime = 0;
    engine::Ref<engine::GameObject> CameraGuns;
    engine::Quaternion PreviousCameraRotation;
    bool FiredThisFrame = false;

    // ---- Shared state
    static inline engine::Ref<engine::AudioSource> YourGunSource, OppGunSource;
    static inline engine::Ref<engine::Transform> BulletDecalParent;
    static inline std::vector<engine::Ref<engine::GameObject>> BulletDecalArray;
    static inline engine::Ref<engine::Text> PointFont1, PointFontShadow1, PointFont2, PointFontShadow2;
    static inline bool PointFontTracker = false;
    static inline std::vector<Gun> AllGuns;
    static inline engine::Ref<engine::GameObject> Weapon;
    static inline std::vector<engine::Ref<engine::Transform>> MuzzleFlash;
    static inline engine::Ref<engine::GameObject> OpponentGun;
    static inline std::vector<engine::Ref<engine::Transform>> OpponentMuzzleFlash;
    static inline engine::Ref<engine::GameObject> GunObject;
    static inline int32_t AmmoRemaining = 0;
    static inline int32_t CurrentGun = -1;
    static inline float GunShotBounce = 0;
    static inline bool TiltedDown = false;
    static inline bool FirstFrame = true;
    static inline bool UseVibration = true;
    static inline bool IsFlashing = false;
    static inline bool AllowFireReload = false;
    static inline bool AllowOpponentFire = false;
    static inline float LastOpponentFire = 0;
    static inline engine::Vector3 OpponentBulletPosition;
    static inline engine::Vector2 WeaponSway;
    static inline Guns* This = nullptr;
    static inline engine::Vector3 LastBulletYouLanded;

    // ---- Operations
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void Fields(engine::FieldIO& io) override;

    void UpdateGun();
    void Fire();
    engine::Routine Reload();
    static void Equip(int32_t GunNumber);
    static void EquipOpponent(int32_t Index);
    static void EquipOpponent(int32_t Index, engine::GameObject* TheGun);
    static void Unequip();
    void ResetVariables();
    void ResolutionChanged();
    static void ToggleVibration(bool ShouldUse);
    bool UseReloadButton();
    bool UseReloadTilt();

    // ---- Effects (restart = stop the name, then start it)
    engine::Routine MoveBullet(engine::Ref<engine::GameObject> Bullet, engine::Ref<engine::TrailRenderer> BulletTrail,
                               engine::RaycastHit RayInfo, bool WasYou);
    engine::Routine OpponentFire(std::string RayDestinationString);
    engine::Routine MuzzleFlashAction();
    engine::Routine OpponentMuzzleFlashAction();
    engine::Routine FadeDecal(engine::Ref<engine::GameObject> TheDecal);
    engine::Routine GunBounce();
    engine::Routine ReturnReloadButton();
    engine::Routine FadeReloadHUD(float Target);
    engine::Routine ShowReloadHelp();
    // The floating points text; the module's user starts it on a component of its choice.
    static engine::Routine ShowPoints(int Points);

    // The hit point as the relay carries it: x, y and z as invariant decimals joined by ",".
    static std::string ShotPointText(engine::Vector3 point);
    // Exactly three finite invariant decimals; false otherwise.
    static bool ParseShotPointText(const std::string& text, engine::Vector3& point);
    // The impact sounds and placement divisor for a hit object's tag.
    const Clips& ImpactSounds(const std::string& tag, float& divisor) const;

    void Restart(const std::string& routine, const engine::MsgArg& arg = {});
    // Sets an interface element's anchored height.
    static void SetHeight(engine::Graphic* g, float y);

private:
    const Gun* CurrentGunRecord() const;
    engine::GameObject* DecalAt(int i);
    engine::GameObject* MakeDecal();
    void ParkDecal(engine::GameObject* decal);
    void SetCrosshairShown(bool shown);

    int resets_ = 0;  // counts ResetVariables, so a reload begun before one does not refill
    engine::Color bodyRestingColour_ = engine::Color::white();
    bool bodyColourTaken_ = false;
};

namespace engine {
// A gun table entry in a scene file: {"Name", "Held": "Prefabs/...", "MaxAmmo", "Accuracy",
// "Recoil", "ReloadSpeed", "Damage", "Requirement", "Fire": "Audio/...", "Reload": "Audio/..."}.
template <>
struct FieldTraits<Guns::Gun> {
    static void Write(nlohmann::json& j, const Guns::Gun& g);
    static bool Read(const nlohmann::json& j, Guns::Gun& g);
};
}  // namespace engine
