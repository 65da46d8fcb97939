// The arena routine: the cars onto the spawn ring and into physics, the versus screen and the
// countdown, then every frame of the fight the player's touch zones and the cars' engines.
#include <cmath>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Application.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Menus.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"

using namespace engine;

namespace {

// World units from the arena's middle to each start place; two cars facing each other across the
// ring start 60 apart.
constexpr float kRingRadius = 30;
constexpr int kMaxCrewIcons = 1000;  // icon numbers run 0..999

// Returns null both when the object is missing and when it lacks the component, so callers need a
// single test.
template <class T>
T* ComponentNamed(const std::string& name) {
    GameObject* go = Game::SceneObject(name);
    return go ? go->GetComponent<T>() : nullptr;
}

// Fills an empty list and leaves a filled one alone, so a restart does not add entries twice. It
// stops at the first missing number, which keeps a list index equal to the number in the object's
// name; skipping a gap would shift every later entry.
template <class T>
void ResolveList(std::vector<Ref<T>>& list, const std::string& prefix, int count) {
    if (!list.empty()) return;
    for (int i = 0; i < count; ++i) {
        T* c = ComponentNamed<T>(prefix + std::to_string(i));
        if (!c) break;
        list.emplace_back(c);
    }
}

// Changes alpha alone, so a red tint given to a control after wheel loss stays.
void SetAlpha(Image* image, float a) {
    if (!image) return;
    Color c = image->color;
    c.a = a;
    image->color = c;
}

// A missing zone, or one without a RectTransform, counts as not touched, which leaves the keyboard
// working.
bool Inside(const std::string& zone, const std::vector<Vector2>& points) {
    GameObject* go = Game::UIObject(zone);
    auto* rect = go ? dynamic_cast<RectTransform*>(go->transform()) : nullptr;
    if (!rect) return false;
    const Rect r = rect->GetScreenRect();
    for (const Vector2& p : points)
        if (r.Contains(p)) return true;
    return false;
}

}  // namespace

// Spreads n cars evenly over the ring. r turns the ring by whole places, so with four cars r = 5
// equals r = 1 and just decides who starts where. For i = 0, r = 0 the angle is 0, giving x =
// worldX + 30, z = 0 and yaw 270; a quarter turn on, z is 30 and yaw 180. A yaw of 270 minus the
// angle points the car's +z axis at the middle.
Game::SpawnPlace Game::SpawnRing(int i, int n, int r, float worldX) {
    // Guards the division for an empty match.
    n = Mathf::Max(1, n);
    const float a = 2 * Mathf::PI * static_cast<float>(r + i) / static_cast<float>(n);
    return {worldX + kRingRadius * std::cos(a), kRingRadius * std::sin(a), 270 - a * Mathf::Rad2Deg};
}

// A car without a clan tag gets the neutral icon, whatever its icon number says. With 40 icons
// loaded, number 57 becomes 39 and -1 becomes 0.
std::shared_ptr<Sprite> Game::CrewIconFor(const ACreation& car) const {
    if (car.ClanTag.empty() || CrewIcons.empty()) return CrewIconNone;
    // The icon number comes from the server or the save: kept inside the list.
    const int icon = Mathf::Clamp(car.ClanIcon, 0, static_cast<int>(CrewIcons.size()) - 1);
    return CrewIcons[static_cast<size_t>(icon)];
}

// Touch zones and keys are joined with "or", so either can hold a control. Opposite directions may
// both be set; FightStep takes the result from Steering and Throttle.
Game::ZoneInput Game::ReadZones() {
    std::vector<Vector2> points;
    points.reserve(Menus::Touches.size());
    // Every touch of the frame counts, whatever its phase and whether a control claimed it.
    for (const CustomTouch& t : Menus::Touches) points.push_back(t.position);
    ZoneInput in;
    in.Left = Inside("InGameLeft", points) || Input::GetKey(KeyCode::LeftArrow) || Input::GetKey(KeyCode::A);
    in.Right = Inside("InGameRight", points) || Input::GetKey(KeyCode::RightArrow) || Input::GetKey(KeyCode::D);
    in.Go = Inside("InGameGo", points) || Input::GetKey(KeyCode::UpArrow) || Input::GetKey(KeyCode::W);
    in.Stop = Inside("InGameStop", points) || Input::GetKey(KeyCode::DownArrow) || Input::GetKey(KeyCode::S);
    return in;
}

namespace {

// Each field is looked up only while it is empty, so calling this at every match start costs
// little. What the scene lacks stays null, and later code tests for it.
void ResolveArenaScene(Game& g) {
    if (!g.VersusMenu) g.VersusMenu = Game::UIObject("VersusMenu");
    if (!g.CountdownMenu) g.CountdownMenu = Game::UIObject("CountdownMenu");
    if (!g.LetterboxMenu) g.LetterboxMenu = Game::UIObject("LetterboxMenu");
    if (!g.LetterboxTop)
        if (GameObject* go = Game::UIObject("LetterboxTop")) g.LetterboxTop = go->transform();
    if (!g.LetterboxBottom)
        if (GameObject* go = Game::UIObject("LetterboxBottom")) g.LetterboxBottom = go->transform();
    const int slots = Game::CarSlots;
    ResolveList(g.VersusNames, "VersusName", slots);
    ResolveList(g.VersusFlags, "VersusFlag", slots);
    // These are plain objects without a component to ask for, so ResolveList does not fit; the
    // stop at the first gap is the same.
    if (g.VersusFlagNoClans.empty())
        for (int i = 0; i < slots; ++i) {
            GameObject* go = Game::UIObject("VersusFlagNoClan" + std::to_string(i));
            if (!go) break;
            g.VersusFlagNoClans.emplace_back(go);
        }
    ResolveList(g.VersusPrestigeValues, "VersusPrestigeValue", slots);
    ResolveList(g.VersusLevelValues, "VersusLevelValue", slots);
    ResolveList(g.VersusStatValues, "VersusStatValue", slots);
    ResolveList(g.CountdownNumbers, "CountdownNumber", 16);
    // Icons load until the first missing number, so a gap cuts the list: with 40 absent, a present
    // 41 is not loaded and the list holds 0 to 39.
    if (g.CrewIcons.empty())
        for (int i = 0; i < kMaxCrewIcons; ++i) {
            auto icon = Resources::Load<Sprite>("Textures/UI/Crew/CrewIcon" + std::to_string(i));
            if (!icon) break;
            g.CrewIcons.push_back(std::move(icon));
        }
    if (!g.CrewIconNone) g.CrewIconNone = Resources::Load<Sprite>("Textures/UI/Crew/CrewIconNone");
    if (!g.GongSource) g.GongSource = ComponentNamed<AudioSource>("GongSource");
    if (!g.MatchStartingSource) g.MatchStartingSource = ComponentNamed<AudioSource>("MatchStartingSource");
    if (!g.BeepLowSource) g.BeepLowSource = ComponentNamed<AudioSource>("BeepLowSource");
    if (!g.BeepHighSource) g.BeepHighSource = ComponentNamed<AudioSource>("BeepHighSource");
    if (!g.DingSource) g.DingSource = ComponentNamed<AudioSource>("DingSource");
    if (!g.PowerupActivateSource) g.PowerupActivateSource = ComponentNamed<AudioSource>("PowerupActivateSource");
    if (!g.IconAttack) g.IconAttack = Resources::Load<Sprite>("Textures/UI/Icons/Attack");
    if (!g.IconSpeed) g.IconSpeed = Resources::Load<Sprite>("Textures/UI/Icons/Speed");
    if (!g.IconGrip) g.IconGrip = Resources::Load<Sprite>("Textures/UI/Icons/Grip");
    if (!g.TheCanvas) g.TheCanvas = Menus::NewUI ? Menus::NewUI->GetComponent<Canvas>() : nullptr;
    auto resolve = [](Ref<GameObject>& field, const char* name) {
        if (!field) field = Game::SceneObject(name);
    };
    resolve(g.EngineSourcePrefab, "EngineSourcePrefab");
    resolve(g.NitroSourcePrefab, "NitroSourcePrefab");
    resolve(g.TireSourcePrefab, "TireSourcePrefab");
    resolve(g.CrashSourcePrefab, "CrashSourcePrefab");
    resolve(g.ThudSourcePrefab, "ThudSourcePrefab");
    resolve(g.DeathSourcePrefab, "DeathSourcePrefab");
    if (!g.Arena)
        if (GameObject* go = Game::SceneObject("Arena")) g.Arena = go->transform();
    resolve(g.Clouds, "Clouds");
    resolve(g.FragmentPrefab, "FragmentPrefab");
    resolve(g.DeathParticles, "DeathParticles");
    resolve(g.RagdolPrefab, "RagdolPrefab");
    // A failed load leaves the list empty, so code that picks from it must allow for that.
    auto clips = [](std::vector<std::shared_ptr<AudioClip>>& list, const char* path) {
        if (!list.empty()) return;
        if (auto clip = Resources::Load<AudioClip>(path)) list.push_back(std::move(clip));
    };
    clips(g.CrashSoundsSmall, "Audio/CrashSmall");
    clips(g.CrashSoundsMedium, "Audio/CrashMedium");
    clips(g.CrashSoundsLarge, "Audio/CrashLarge");
    clips(g.ThudSounds, "Audio/Thud");
}

// Until the characters bring their figures, a car without one gets a plain driver with the
// same bones, seated the way car building seats a figure.
void SeatStandInDriver(Game& g, int i) {
    // CharParams may be shorter than the car list, so i is checked against it. CData is indexed
    // with the same i, which the caller takes from its loop over CData.
    if (i < 0 || i >= static_cast<int>(g.CharParams.size())) return;
    Game::CharParam& figure = g.CharParams[static_cast<size_t>(i)];
    const Game::ACreationPtr& car = Game::CData[static_cast<size_t>(i)];
    if (figure.Character || !car || !car->Seat) return;
    auto prefab = Resources::Load<Prefab>("Prefabs/Match/Driver");
    if (!prefab) return;
    GameObject* driver = Instantiate(*prefab);
    // The position and rotation set next are relative to the seat, so the parent has to be in
    // place first.
    driver->transform()->SetParent(car->Seat.get(), false);
    driver->transform()->SetLocalPosition(Vector3(0, -1.18f, 0));
    driver->transform()->SetLocalRotation(Quaternion::identity());
    driver->layer = Game::Layers::Drivers;
    Game::ChangeLayersRecursively(driver->transform(), Game::Layers::Drivers);
    // Stored because DuplicateRigidbodyPart looks the figure up here to give it bodies; seating
    // must therefore come before that step.
    figure.Character = driver;
}

void Play(const Ref<AudioSource>& source) {
    if (source) source->Play();
}

// An index outside the list gives null, which is how the versus screen notices that it has fewer
// cards than cars.
template <class T>
T* Slot(const std::vector<Ref<T>>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].get() : nullptr;
}

}  // namespace

// Runs a match from set-up to fight: cars are placed, the intro plays if wanted, then FightStep
// runs once a frame. The last loop has no exit, so the routine lasts until it is stopped from
// outside.
Routine Game::Destruction() {
    SetMatchCollisionMatrix();
    // A seeded match plays the same whatever the menus did with the physics before it.
    Physics::StartAfresh();
    ResolveArenaScene(*this);
    // Empty entries are counted too, so i stays the same for the car record, its ring place and
    // its card.
    const int N = static_cast<int>(CData.size());
    Transform* cam = transform();

    // Opening.
    TrackedAngle = 0;
    // These fields live on the controller and would otherwise carry over from the previous match.
    ReadyForPhys = false;
    TimeExpired = false;
    LastDestructionCamOffset = NormSmooth = VelVel = Vector3::zero();
    CamActionSmoothed = 0;
    if (N > 0 && CData[0]) ui::SetText("InGameNitroTimer", text::FormatInt(CData[0]->NitrosRemaining));
    // One draw turns the ring for all cars. The loop below draws again for each car, so adding,
    // removing or reordering draws changes how a seeded match plays.
    const int r = MatchRandom.Range(0, 100);
    const float arenaY = Arena ? Arena->position().y : 100.0f;
    for (int i = 0; i < N; ++i) {
        const ACreationPtr car = CData[static_cast<size_t>(i)];
        if (!car) continue;
        // A restart plays the same records again: each starts as a fresh car would.
        ResetMatchState(*car);
        if (!car->Creation) continue;
        Transform* root = car->Creation.get();
        // The factor multiplies the present scale, so the model has to arrive here at its
        // unenlarged size. s is read back afterwards and includes the factor.
        root->SetLocalScale(root->localScale() * 50);
        const float s = root->localScale().x;
        const SpawnPlace at = SpawnRing(i, N, r, WorldX());
        root->SetRotation(Quaternion::Euler(0, at.yaw, 0));
        // Half the car's height plus a wheel radius, both scaled, set it on the floor, and 0.1
        // keeps it just clear. At s = 1 and a height of 4 over a floor at 100, the root stands at
        // 102.1 plus the wheel radius.
        root->SetPosition(Vector3(at.x, arenaY + s * (car->Dimensions.y / 2 + WheelColliderRadius) + 0.1f, at.z));
        StartCoroutine(PrepareCar(i));
        // DuplicateRigidbodyPart appends, so old entries have to go first. Ragdoll also reads the
        // front entry as the hips, the first path in RagdollPaths.
        car->RagdollRigidbodies.clear();
        SeatStandInDriver(*this, i);
        for (const std::string& path : RagdollPaths()) DuplicateRigidbodyPart(i, path);
        SpawnDriver(*car, MatchRandom);
        // For eight cars and a four second clip, car 3 starts 1.5 seconds in. N cannot be 0 inside
        // this loop.
        if (AudioSource* engine = car->EngineAudioSource.get()) {
            // Spread over the loop so the engines do not play in unison.
            if (engine->clip) engine->SetTime(engine->clip->length() / static_cast<float>(N) * static_cast<float>(i));
        }
        Play(car->TireAudioSource);
        car->Seed = MatchRandom.Range(0, 100);
        SetEngineSound(i);
    }

    // Test drives and development builds skip the versus screen and the countdown and go straight
    // to the fight.
    const bool intro = !TestDrive && !Application::isDevelopmentBuild;
    if (intro) {
        // Versus screen.
        Play(GongSource);
        const Vector3 pose(WorldX(), 105, -30);
        cam->SetPosition(pose);
        cam->SetRotation(Quaternion::Euler(20, 0, 0));
        // Camera and target get the same pose, so there is no distance left over from the garage
        // to ease across.
        CameraTargetDestination = pose;
        CameraLookAngle(Vector3(20, 0, 0));
        CameraSwaySpeed = 0.2f;
        if (VersusMenu) VersusMenu->SetActive(true);
        Play(MatchStartingSource);
        bool shortList = false;
        for (int i = 0; i < N; ++i) {
            const ACreationPtr car = CData[static_cast<size_t>(i)];
            engine::Text* name = Slot(VersusNames, i);
            Image* flag = Slot(VersusFlags, i);
            GameObject* noClan = Slot(VersusFlagNoClans, i);
            engine::Text* prestige = Slot(VersusPrestigeValues, i);
            engine::Text* level = Slot(VersusLevelValues, i);
            engine::Text* stat = Slot(VersusStatValues, i);
            // A card counts only if all its parts exist; otherwise the car is left out as a whole
            // and one warning is logged after the loop.
            if (!name || !flag || !noClan || !prestige || !level || !stat) {
                shortList = true;
                continue;
            }
            if (!car) continue;
            // The label is built in two steps, tag then name, as in "(TAG) Name". It is cleared
            // first because a restart uses the same label.
            name->text.clear();
            const bool crew = !car->ClanTag.empty();
            noClan->SetActive(!crew);
            flag->sprite = CrewIconFor(*car);
            if (crew) name->text = "(" + car->ClanTag + ") ";
            // The label's parent is the box drawn around it, so hiding the parent removes both
            // when the prestige is 0.
            if (Transform* box = prestige->transform()->parent()) box->gameObject()->SetActive(car->Prestige != 0);
            prestige->text = text::FormatInt(car->Prestige);
            level->text = text::FormatInt(car->Level);
            name->text += car->Name;
            // The stored stat counts from zero: a 4 is shown as 5.
            stat->text = text::FormatInt(car->StatValues[StatAttack] + 1);
        }
        if (shortList)
            Log::Warning("The versus screen has cards for fewer than " + std::to_string(N) + " cars; the others are left out");
        // Lasts three seconds. The target moves 2 units a second, so it drifts from z = -30 to
        // about -24.
        for (float c = 0; c < 1; c += Time::deltaTime / 3) {
            CameraTargetDestination.z += 2 * Time::deltaTime;
            co_await NextFrame();
        }
        // The first fade is awaited, so the versus screen is still up until it ends. The second
        // runs alongside what follows.
        if (Menus* menus = Menu.get()) {
            co_await StartCoroutine(menus->FadeLight(0.5f, 1));
            StartCoroutine(menus->FadeLight(0, 1));
        }
        if (VersusMenu) VersusMenu->SetActive(false);
    }

    IsDestruction = true;
    UpdateCenter(0);
    cam->SetPosition(DestructionCamPosition());
    CameraTargetDestination = cam->position();

    if (intro) {
        // Letterbox and countdown.
        CameraMoveFactor = CameraLookFactor = 9999;
        // Not awaited: the bars run beside the countdown and remove themselves.
        StartCoroutine(ShowLetterbox());
        if (CountdownMenu) CountdownMenu->SetActive(true);
        // All numbers are hidden first, because the scene may leave them on and the loop shows
        // them one at a time, in list order.
        for (const auto& number : CountdownNumbers)
            if (number) number->gameObject()->SetActive(false);
        for (size_t n = 0; n < CountdownNumbers.size(); ++n) {
            engine::Text* number = CountdownNumbers[n].get();
            if (!number) continue;
            number->gameObject()->SetActive(true);
            number->transform()->SetLocalScale(Vector3::one());
            Play(BeepLowSource);
            // At 1.05 a second each number lasts about 0.95 seconds, so three take about 2.9.
            for (float f = 0; f < 1; f += 1.05f * Time::deltaTime) {
                // The scene may go away while the routine waits. number is a plain pointer, so the
                // Ref in the list is asked again before each use.
                if (!CountdownNumbers[n]) break;
                Color c = number->color;
                // Alpha stays full for the first half, then falls: at f = 0.75 it is 0.5, while
                // the scale has grown to 1.375.
                c.a = Mathf::Clamp01(2 - 2 * f);
                number->color = c;
                const float scale = 1 + f / 2;
                number->transform()->SetLocalScale(Vector3(scale, scale, scale));
                co_await NextFrame();
            }
            if (CountdownNumbers[n]) number->gameObject()->SetActive(false);
        }
        if (CountdownMenu) CountdownMenu->SetActive(false);
    }

    // The fight.
    Menus::Sho("InGameMenu");
    // Shows the full length at once, before RunMatch has had its first turn.
    ui::SetText("InGameTimer", text::FormatInt(MatchLength));
    CameraMoveFactor = 60;
    CameraLookFactor = 10;
    for (const auto& car : CData)
        if (car && car->EngineAudioSource) car->EngineAudioSource->Play();
    Play(GongSource);
    Play(BeepHighSource);
    // Started without waiting, so the match's own course and the frame loop below run side by
    // side.
    StartCoroutine(RunMatch());
    while (true) {
        FightStep();
        co_await NextFrame();
    }
}

Routine Game::ShowLetterbox() {
    if (LetterboxMenu) LetterboxMenu->SetActive(true);
    for (const auto& bar : {LetterboxTop, LetterboxBottom})
        if (bar) {
            Vector3 s = bar->localScale();
            s.y = 1;
            bar->SetLocalScale(s);
        }
    // The bars stay full for 2.8 seconds and then shrink within a third of a second.
    co_await WaitForSeconds(2.8f);
    for (float f = 0;;) {
        // f is advanced before the bars are set and the end is tested after, so the last pass
        // writes a height of exactly 0.
        f += 3 * Time::deltaTime;
        const float y = 1 - Mathf::Min(f, 1.0f);
        for (const auto& bar : {LetterboxBottom, LetterboxTop})
            if (bar) {
                Vector3 s = bar->localScale();
                s.y = y;
                bar->SetLocalScale(s);
            }
        if (f >= 1) break;
        co_await NextFrame();
    }
    if (LetterboxMenu) LetterboxMenu->SetActive(false);
}

// One frame of the fight: the player's input goes to car 0, then every car's centre and engine
// sound are brought up to date, then the opponents drive. The camera sway dies down last.
void Game::FightStep() {
    const float dt = Time::deltaTime;
    int steering = 0, throttle = 0;
    Image* images[] = {InGameLeftImage.get(), InGameRightImage.get(), InGameGoImage.get(), InGameStopImage.get()};
    // While a popup is open, steering and throttle stay 0, so the player's car gets no input, but
    // the match is not paused and the opponents still drive.
    if (Menus::PopupMenu && Menus::PopupMenu->activeInHierarchy()) {
        for (Image* image : images) SetAlpha(image, 0.5f);
    } else {
        const ZoneInput in = ReadZones();
        // In tutorial state 32 the first use of any control moves the tutorial on to 33.
        if (TutorialState == 32 && (in.Left || in.Right || in.Go || in.Stop)) StartCoroutine(Tutorial(33));
        steering = in.Steering();
        throttle = in.Throttle();
        SetAlpha(images[0], steering == -1 ? 1.0f : 0.5f);
        SetAlpha(images[1], steering == 1 ? 1.0f : 0.5f);
        SetAlpha(images[2], throttle == 1 ? 1.0f : 0.5f);
        SetAlpha(images[3], throttle == -1 ? 1.0f : 0.5f);
    }
    // Called with 0 as well, so letting go of a control takes effect in the same frame.
    CarSteering(0, steering);
    CarAcceleration(0, throttle);
    // This loop goes over all cars before DriveOpponents, so opponents do not act on a mix of old
    // and new centres.
    for (int i = 0; i < static_cast<int>(CData.size()); ++i) {
        UpdateCenter(i);
        SetEngineSound(i);
    }
    DriveOpponents(dt);
    // The share removed per frame is 5 percent at 60 frames a second. The cap at 1 keeps a long
    // frame from overshooting zero: 0.5 seconds would give 1.5 and flip the sign.
    const float ease = Mathf::Min(3 * dt, 1.0f);
    CameraSwayFactor += (0 - CameraSwayFactor) * ease;
    CameraSwaySpeed += (0 - CameraSwaySpeed) * ease;
}
