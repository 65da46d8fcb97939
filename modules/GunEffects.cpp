// The gun's timed effects: bullet flight and impact, the opponent's replayed shot, muzzle
// flashes, the fade of a hole in nothing, recoil, and the reload interface's animations.
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/TrailRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Menus.h"
#include "framework/Settings.h"
#include "modules/Guns.h"

using namespace engine;

namespace {
// Plays the gun's effects as coroutines that move on a step per frame and hold most scene objects
// through Ref, testing them again after a wait because they may be gone. OpponentFire turns a
// peer's text into a ray and hands the result to MoveBullet, which flies the bullet, then shows
// the hole, spark and sound and sends GunsHit. Bullets, holes and sparks come from fixed lists
// used in rotation, so each use must undo what the last one left behind. The remaining routines
// animate flashes, recoil, reload controls and points through members such as IsFlashing,
// GunShotBounce and WeaponReloadOffset.
bool Contains(const std::vector<int>& layers, int layer) {
    for (int l : layers)
        if (l == layer) return true;
    return false;
}
template <class G>
void SetAlpha(G* g, float a) {
    if (g) g->color.a = a;
}
}  // namespace

// Writes the form that ParseShotPointText reads: three numbers split by commas, without spaces.
std::string Guns::ShotPointText(Vector3 p) {
    return text::FormatGeneral(p.x) + "," + text::FormatGeneral(p.y) + "," + text::FormatGeneral(p.z);
}

// Leaves point untouched on failure, since the numbers are gathered in v and copied over once all
// three have passed.
bool Guns::ParseShotPointText(const std::string& data, Vector3& point) {
    const std::vector<std::string> parts = text::Split(data, ',');
    if (parts.size() != 3) return false;
    float v[3];
    for (int i = 0; i < 3; ++i)
        if (!text::TryParseFloat(parts[static_cast<size_t>(i)], v[i]) || !std::isfinite(v[i])) return false;
    point = Vector3(v[0], v[1], v[2]);
    return true;
}

// Picks the clip list by the tag of what was hit. A tag outside the table, including the empty one
// of a miss, gets WallSounds with divisor 40. The table stores member pointers, so one static copy
// serves every Guns object.
const Guns::Clips& Guns::ImpactSounds(const std::string& tag, float& divisor) const {
    struct Entry {
        const char* tag;
        Clips Guns::*list;
        float divisor;
    };
    static const Entry table[] = {{"Glass", &Guns::GlassSounds, 60},      {"Wood", &Guns::WoodSounds, 20},
                                  {"Metal", &Guns::MetalSounds, 40},      {"SmallMetal", &Guns::SmallMetalSounds, 110},
                                  {"Body", &Guns::HitSounds, 80},         {"Splat", &Guns::SplatSounds, 40},
                                  {"Sand", &Guns::SandSounds, 60}};
    for (const Entry& e : table)
        if (tag == e.tag) {
            divisor = e.divisor;
            return this->*e.list;
        }
    divisor = 40;
    return WallSounds;
}

// RayInfo is copied so that it outlives the caller. After the first wait its collider pointer
// serves just to tell a hit from a miss; the object itself must be reached through hitCollider.
Routine Guns::MoveBullet(Ref<GameObject> Bullet, Ref<TrailRenderer> BulletTrail, RaycastHit RayInfo, bool WasYou) {
    // 1.
    const Vector3 Destination = RayInfo.point;
    // Without a bullet the start equals the destination, so the distance is 0 and the impact
    // follows after one frame.
    const Vector3 StartingPoint = Bullet ? Bullet->transform()->position() : Destination;
    const float TheDistance = Vector3::Distance(StartingPoint, Destination);
    // The hit object may be destroyed while the bullet flies: hold it by handle.
    const Ref<Collider> hitCollider(RayInfo.collider);
    const Ref<Rigidbody> hitBody(RayInfo.rigidbody);
    // 2.
    GameObject* hole = DecalAt(CurrentBulletDecal);
    Ref<GameObject> keptHole(hole);
    if (hole) {
        // Holes are reused, so this one may still be attached to an earlier target.
        hole->transform()->SetParent(nullptr, true);
        // The small lift along the normal keeps the hole from lying in the same plane as the
        // surface and flickering.
        hole->transform()->SetPosition(Destination + RayInfo.normal * 0.01f);
        if (RayInfo.collider)
            hole->transform()->SetRotation(Quaternion::FromToRotation(Vector3::up(), RayInfo.normal));
        else
            hole->transform()->LookAt(transform()->position());
    }
    // 3.
    std::string tag;
    int layer = 0;
    Vector3 LocalHitPoint;
    if (RayInfo.collider) {
        GameObject* target = RayInfo.collider->gameObject();
        tag = target->tag;
        layer = target->layer;
        // This is an offset in world axes: the target's rotation and scale are not taken out.
        LocalHitPoint = RayInfo.point - target->transform()->position();
        // This happens before the flight, not on impact, so the target's first collider is already
        // off while the bullet travels.
        if (Contains(LayersToDestroyCollider, layer))
            if (auto* first = target->GetComponent<Collider>()) first->SetEnabled(false);
        // Attaching comes after placing, so that the hole moves with the target from where it was
        // hit.
        if (hole && Contains(LayersToAttachDecal, layer)) hole->transform()->SetParent(target->transform(), true);
    }
    // 4.
    if (!BulletDecalArray.empty())
        CurrentBulletDecal = (CurrentBulletDecal + 1) % static_cast<int32_t>(BulletDecalArray.size());
    // 5.
    float progress = 0;
    // The hole index has moved on before this first wait, so a shot fired during the flight takes
    // the next hole in the list.
    if (Bullet) Bullet->transform()->SetPosition(StartingPoint);
    co_await NextFrame();
    // 6.
    while (true) {
        // progress is the share of the path covered: speed 100 over distance 50 with a 0.02 s
        // frame adds 0.04. A zero distance counts as arrived, which avoids dividing by zero.
        progress += TheDistance > 0 ? BulletSpeed * Time::deltaTime / TheDistance : 1;
        if (progress >= 1) break;
        if (Bullet)
            Bullet->transform()->SetPosition(Vector3::Lerp(StartingPoint, Destination, Mathf::Clamp01(progress)));
        co_await NextFrame();
    }
    // 7.
    if (keptHole) {
        keptHole->SetActive(true);
        if (Contains(LayersToHideDecal, layer)) keptHole->SetActive(false);
    }
    // 8.
    if (Settings::Quality >= MinQualityForSpark && (WasYou || ShowOpponentImpactParticles) && !Sparks.empty()) {
        GameObject* spark = Sparks[static_cast<size_t>(CurrentSpark) % Sparks.size()].get();
        if (spark) {
            // Switching off first makes the later SetActive(true) a real activation even if the
            // spark is still on from an earlier impact.
            spark->SetActive(false);
            spark->transform()->SetPosition(Destination + RayInfo.normal * 0.01f);
            // A zero normal gives no direction to look along, so the old rotation stays.
            if (RayInfo.normal.sqrMagnitude() > 0) spark->transform()->SetRotation(Quaternion::LookRotation(RayInfo.normal));
            spark->SetActive(true);
        }
        CurrentSpark = (CurrentSpark + 1) % static_cast<int32_t>(Sparks.size());
    }
    // 9. An empty list plays nothing; the impact goes on.
    float k = 40;
    const Clips& sounds = ImpactSounds(tag, k);
    if (!sounds.empty()) {
        const auto& clip = sounds[static_cast<size_t>(Random::Range(0, static_cast<int>(sounds.size())))];
        const Vector3 G = transform()->position();
        // The distance from the gun is the path length divided by k, so an impact 80 away with k =
        // 40 sounds from 2 units away.
        AudioSource::PlayClipAtPoint(clip, G + (G - Destination) / k, ImpactVolume);
    }
    // 10.
    if (keptHole) {
        if (RayInfo.collider) {
            // The tilt must come first: it brings the hole's own Z axis onto the line of the
            // surface normal, and the random spin that follows turns about that axis.
            keptHole->transform()->Rotate(Vector3(-90, 0, 0), Space::Self);
            keptHole->transform()->Rotate(Vector3(0, 0, static_cast<float>(Random::Range(0, 360))), Space::Self);
        } else if (FadeDecalOnNull) {
            // A hole with no surface behind it hangs in the air, so it fades out when
            // FadeDecalOnNull is set.
            StartCoroutine("FadeDecal", keptHole.get());
        }
    }
    // 11.
    if (WasYou) LastBulletYouLanded = RayInfo.point;
    // 12. The hit as it is now: a target destroyed in flight reads as no collider.
    RaycastHit landed = RayInfo;
    landed.collider = hitCollider.get();
    landed.rigidbody = hitBody.get();
    gameObject()->SendMessage("GunsHit", std::make_shared<const BulletInfo>(WasYou, landed, StartingPoint, LocalHitPoint),
                              true);
    // 13.
    if (BulletTrail) BulletTrail->time = 0;
    // The bullet stays active for one more frame with a zero trail time, so the trail can empty
    // before the object is switched off.
    co_await NextFrame();
    if (Bullet) Bullet->SetActive(false);
}

// While AllowOpponentFire is false the shot is held back and retried once a second, so it may play
// late but is not dropped.
Routine Guns::OpponentFire(std::string RayDestinationString) {
    // 1.
    while (!AllowOpponentFire) co_await WaitForSeconds(1);
    // 2. Peer input: exactly three finite numbers, else nothing happens.
    Vector3 target;
    if (!ParseShotPointText(RayDestinationString, target)) {
        Log::Warning("Guns: an opponent's shot \"" + RayDestinationString + "\" is not three numbers; ignored");
        co_return;
    }
    const Vector3 start = OpponentBulletPosition;
    // Equal points give no direction for a ray.
    if ((target - start).sqrMagnitude() == 0) co_return;
    // 3.
    if (Time::time - LastOpponentFire > 0.15f && OppGunSource) OppGunSource->Play();
    if (!OpponentMuzzleFlash.empty() && OpponentMuzzleFlash[0]) Restart("OpponentMuzzleFlashAction");
    // Updated for silent shots too. Shots 0.1 s apart therefore sound once, at the first, because
    // each later one is within 0.15 s of its predecessor.
    LastOpponentFire = Time::time;
    // 4.
    if (Bullets.empty()) co_return;
    TrailRenderer* trail = Bullets[static_cast<size_t>(CurrentBullet) % Bullets.size()].get();
    if (!trail) co_return;
    GameObject* b = trail->gameObject();
    b->SetActive(true);
    b->transform()->SetPositionAndRotation(start, Quaternion::identity());
    // Clearing follows the move, otherwise the trail would draw a streak from the bullet's last
    // resting place to the new start.
    trail->Clear();
    // MoveBullet set this to 0 when the bullet last landed, so it has to be restored on each use.
    trail->time = BulletTime;
    // 5.
    ShootRay = Ray(start, target - start);
    RayHit = RaycastHit{};
    if (!Physics::Raycast(ShootRay, RayHit, 1000, Physics::DefaultRaycastLayers)) {
        // A miss is passed on as a hit without a collider, at a point NoColliderTravelDist along
        // the ray, which is how MoveBullet recognises it.
        RayHit = RaycastHit{};
        RayHit.point = ShootRay.GetPoint(static_cast<float>(NoColliderTravelDist));
    }
    // 6.
    StartCoroutine(MoveBullet(Ref<GameObject>(b), Ref<TrailRenderer>(trail), RayHit, false));
    CurrentBullet = (CurrentBullet + 1) % static_cast<int32_t>(Bullets.size());
}

Routine Guns::MuzzleFlashAction() {
    const Gun* gun = CurrentGunRecord();
    if (!gun) {
        Log::Warning("Guns: a muzzle flash without an equipped gun; none shown");
        co_return;
    }
    // Copied before the first wait, so the gun record is not needed later.
    const float accuracy = gun->Accuracy;
    // 1-2. The resting colours are taken only while no flash runs, so a restart does not
    // mistake the flash for them.
    Material* body = nullptr;
    // The material is the fallback when there is no GunLight. It is the shared one, so the white
    // shows on everything using it until the resting colour is put back.
    if (!GunLight && GunObject)
        if (auto* r = GunObject->GetComponent<Renderer>()) body = r->sharedMaterial().get();
    if (GunLight) {
        GunLight->intensity = GunLightFlashAmount + GunLightIntensity;
    } else if (body) {
        if (!IsFlashing) bodyRestingColour_ = body->color();
        body->SetColor(Color(1, 1, 1, 1));
    }
    IsFlashing = true;
    // 3.
    for (const Ref<Transform>& flash : MuzzleFlash) {
        if (!flash) continue;
        if (auto* r = flash->gameObject()->GetComponent<Renderer>()) r->SetEnabled(true);
        flash->Rotate(Vector3(0, 0, static_cast<float>(Random::Range(0, 360))), Space::Self);
        const float r = Random::Range(1.0f, 2.0f);
        // Accuracy scales the flash from half to full size: with r = 1, accuracy 0 gives 10 times
        // SizeScale and accuracy 1 gives 20 times.
        const float s = SizeScale * r * 20 * (0.5f * accuracy + 0.5f);
        flash->SetLocalScale(Vector3(s, s, s));
    }
    // 4.
    for (int i = 0; i < 3; ++i) {
        for (const Ref<Transform>& flash : MuzzleFlash)
            if (flash) flash->Rotate(Vector3(0, 0, 100 * Time::deltaTime), Space::Self);
        // The flash lasts three frames, not a set time, so it is shorter at higher frame rates.
        co_await NextFrame();
    }
    // 5.
    if (GunLight) GunLight->intensity = GunLightIntensity;
    else if (body && GunObject) body->SetColor(bodyRestingColour_);
    for (const Ref<Transform>& flash : MuzzleFlash)
        if (flash)
            if (auto* r = flash->gameObject()->GetComponent<Renderer>()) r->SetEnabled(false);
    // A flash stopped before this line leaves IsFlashing true, so the next one keeps the saved
    // resting colour.
    IsFlashing = false;
}

// Works like MuzzleFlashAction but needs no gun record: the size uses a fixed 25 in place of
// accuracy, and neither light nor body colour is touched.
Routine Guns::OpponentMuzzleFlashAction() {
    for (const Ref<Transform>& flash : OpponentMuzzleFlash) {
        if (!flash) continue;
        if (auto* r = flash->gameObject()->GetComponent<Renderer>()) r->SetEnabled(true);
        flash->Rotate(Vector3(0, 0, static_cast<float>(Random::Range(0, 360))), Space::Self);
        const float s = Random::Range(1.0f, 2.0f) * 25 * SizeScale;
        flash->SetLocalScale(Vector3(s, s, s));
    }
    for (int i = 0; i < 3; ++i) {
        for (const Ref<Transform>& flash : OpponentMuzzleFlash)
            if (flash) flash->Rotate(Vector3(0, 0, 100 * Time::deltaTime), Space::Self);
        co_await NextFrame();
    }
    for (const Ref<Transform>& flash : OpponentMuzzleFlash)
        if (flash)
            if (auto* r = flash->gameObject()->GetComponent<Renderer>()) r->SetEnabled(false);
}

Routine Guns::FadeDecal(Ref<GameObject> TheDecal) {
    Renderer* r = TheDecal ? TheDecal->GetComponent<Renderer>() : nullptr;
    if (!r) co_return;
    const Ref<Renderer> renderer(r);
    float t = 1;
    do {
        // Losing 2 per second takes the alpha from 1 to 0 in half a second.
        t -= 2 * Time::deltaTime;
        if (!renderer) co_return;
        // The fade works on the renderer's own material, which leaves OriginalDecalMat opaque for
        // the other holes.
        auto own = renderer->material();
        Color c = own->color();
        c.a = t;
        own->SetColor(c);
        co_await NextFrame();
    } while (t > 0);
    if (!renderer) co_return;
    // Puts the shared material back before hiding, so the hole is visible again when its turn
    // comes round.
    renderer->SetSharedMaterial(OriginalDecalMat);
    if (TheDecal) TheDecal->SetActive(false);
}

Routine Guns::GunBounce() {
    const Gun* gun = CurrentGunRecord();
    if (!gun) co_return;
    // A higher Recoil value means less kick: 0 gives a scale of 1, and 1 gives 0.5.
    const float RecoilScale = 1 - 0.5f * gun->Recoil;
    CrosshairDrift += RecoilScale * (1 - 0.5f * gun->Accuracy) * 10;
    while (GunShotBounce < RecoilScale * 0.09f) {
        // The rise eases toward 0.19 but the loop stops by 0.09 times the scale; aiming past the
        // limit lets it get there instead of creeping up to it.
        GunShotBounce += Time::deltaTime * (0.19f - GunShotBounce) * 0.5f * 15;
        co_await NextFrame();
    }
    while (GunShotBounce > 0.001f) {
        // Halves every frame whatever the frame time: 0.09 drops below 0.001 in seven frames.
        GunShotBounce += (0 - GunShotBounce) * 0.5f;
        co_await NextFrame();
    }
}

Routine Guns::ReturnReloadButton() {
    const Gun* gun = CurrentGunRecord();
    const float reloadSpeed = gun ? gun->ReloadSpeed : 0.1f;
    const float ReloadStartPosition = ReloadButton ? ReloadButton->rectTransform()->anchoredPosition().y : 0;
    // ReloadSpeed 1 gives 0.25 s and 0 gives 0.75 s; with no gun the 0.1 fallback gives 0.7 s.
    const float EndTime = 0.25f + 0.5f * (1 - reloadSpeed);
    const float OffsetStartPosition = WeaponReloadOffset;
    float timer = 0;
    while (timer < EndTime) {
        // Advancing before use means the last pass runs with timer at or past EndTime, so the
        // button reaches its return position.
        timer += Time::deltaTime;
        SetHeight(ReloadButton.get(),
                  ReloadStartPosition + (ReloadButtonReturnPosition - ReloadStartPosition) * Mathf::Clamp01(timer / EndTime));
        // The weapon dips to -22 in the first quarter second, holds there if time allows, and
        // returns to 0 over the last 0.2 s.
        if (timer < 0.25f)
            WeaponReloadOffset = OffsetStartPosition + (-22 - OffsetStartPosition) * Mathf::Clamp01(4 * timer);
        else if (EndTime - timer < 0.2f)
            WeaponReloadOffset = -22 + 22 * Mathf::Clamp01(1 - (EndTime - timer) / 0.2f);
        co_await NextFrame();
    }
    // Cleared after the animation, so a reload counts as running until the button is back.
    IsReloading = false;
    Menus::Sho("Crosshair");
}

Routine Guns::FadeReloadHUD(float Target) {
    if (!ReloadButton) co_return;
    float a = ReloadButton->color.a;
    while (std::fabs(a - Target) > 0.001f) {
        // Covers a fixed share of the remaining gap, 0.2 at 60 frames a second. The clamp stops a
        // long frame from overshooting the target.
        a += (Target - a) * Mathf::Clamp01(12 * Time::deltaTime);
        if (!ReloadButton) co_return;
        ReloadButton->color.a = a;
        co_await NextFrame();
    }
}

// Repeats the hint while AmmoRemaining is 0, after a two-second grace period. Each round asks for
// the tilt first if that is in use, then shows the falling reload text.
Routine Guns::ShowReloadHelp() {
    co_await WaitForSeconds(2);
    SetHeight(ReloadHelp.get(), static_cast<float>(ReloadHelpReturnPosition));
    while (AmmoRemaining == 0) {
        const bool tilt = UseReloadTilt();
        if (tilt && !TiltedDown && ReloadTilt) {
            ReloadTilt->gameObject()->SetActive(true);
            ReloadTilt->color.a = 0.5f;
            while (!TiltedDown) {
                if (!ReloadTilt) co_return;
                // The hint pulses: it fades from 0.5 to 0.1 in one second, then jumps back.
                if (ReloadTilt->color.a <= 0.1f) ReloadTilt->color.a = 0.5f;
                ReloadTilt->color.a -= 0.4f * Time::deltaTime;
                co_await NextFrame();
            }
        }
        if (ReloadTilt) ReloadTilt->gameObject()->SetActive(false);
        UseReloadButton();
        // FadeReloadHUD writes the same button alpha every frame from its own copy, so it would
        // overwrite the values set below.
        StopCoroutine("FadeReloadHUD");
        if (ReloadHelp) {
            ReloadHelp->gameObject()->SetActive(true);
            SetHeight(ReloadHelp.get(), static_cast<float>(ReloadHelpReturnPosition));
            ReloadHelp->color.a = 0.5f;
        }
        SetAlpha(ReloadButton.get(), 0.5f);
        // The text falls and fades from 0.5 to 0 in one second. If tilt is in use and the device
        // is no longer tilted down, the loop ends early and the next round asks for the tilt
        // again.
        while (ReloadHelp && ReloadHelp->color.a > 0 && (!UseReloadTilt() || TiltedDown)) {
            SetHeight(ReloadHelp.get(), ReloadHelp->rectTransform()->anchoredPosition().y -
                                            70 * Settings::Scale * Time::deltaTime);
            ReloadHelp->color.a -= 0.5f * Time::deltaTime;
            // Over that second an untouched button dims from 0.5 to 0.2.
            if (!ReloadTouch && ReloadButton) ReloadButton->color.a -= 0.3f * Time::deltaTime;
            co_await NextFrame();
        }
        if (ReloadHelp) ReloadHelp->gameObject()->SetActive(false);
        if (ReloadShoot) ReloadShoot->gameObject()->SetActive(false);
        co_await WaitForSeconds(0.3f);
    }
}

// Alternates between two label pairs so that new points do not cut short the ones still floating
// up.
Routine Guns::ShowPoints(int Points) {
    PointFontTracker = !PointFontTracker;
    Ref<Text> text = PointFontTracker ? PointFont2 : PointFont1;
    Ref<Text> shadow = PointFontTracker ? PointFontShadow2 : PointFontShadow1;
    if (!text || !shadow) co_return;
    // Lowering green and blue to 0.4 turns negative points reddish.
    const float tint = Points < 0 ? 0.4f : 1;
    text->color.g = tint;
    text->color.b = tint;
    text->SetEnabled(true);
    shadow->SetEnabled(true);
    text->color.a = 1;
    shadow->color.a = 1;
    text->text = std::to_string(Points);
    shadow->text = text->text;
    const float s = static_cast<float>(Mathf::RoundToInt(Settings::Scale * 50));
    float c = 0;
    do {
        // c reaches 50 in half a second. Halfway, at 25, the label is 50 above its start with
        // alpha 0.5.
        c += 100 * Time::deltaTime;
        if (!text || !shadow) co_return;
        const float h = s + 2 * c;
        SetHeight(text.get(), h);
        SetHeight(shadow.get(), h - Settings::Scale);
        text->color.a = 1 - c / 50;
        shadow->color.a = text->color.a;
        co_await NextFrame();
    } while (c < 50);
}
