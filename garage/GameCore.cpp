// The game controller's start-up when the game scene starts, its per-frame step, the one-second
// tick and a few small operations the other garage files share.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"
#include "services/ServerTunables.h"

using namespace engine;

using ui::Resolve;
using ui::ResolveComponent;

namespace {

constexpr int kShadowShades = 20;

GameObject* FindBelow(Transform* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->gameObject()->name == name) return root->gameObject();
    return Menus::FindActiveOrInactive(root, name);
}

// A per-slot list the scene left unset: prefix + n under the interface, one entry per slot
// (an absent object leaves its entry empty, which the slot menu skips).
void ResolveSlotObject(Ref<GameObject>& entry, const std::string& name) { entry = Game::UIObject(name); }
template <class T>
void ResolveSlotObject(Ref<T>& entry, const std::string& name) {
    GameObject* go = Game::UIObject(name);
    entry = go ? go->GetComponent<T>() : nullptr;
}
template <class T>
void ResolveSlotList(std::vector<Ref<T>>& list, const std::string& prefix, size_t slots) {
    if (!list.empty()) return;
    list.resize(slots);
    for (size_t n = 0; n < slots; ++n) ResolveSlotObject(list[n], prefix + std::to_string(n));
}

void Hide(GameObject* go) {
    if (go) go->SetActive(false);
}

// The angle in degrees between two directions; 0 when either has no length to speak of.
float AngleBetween(Vector3 a, Vector3 b) {
    const float la = a.magnitude(), lb = b.magnitude();
    if (la < 1e-15f || lb < 1e-15f) return 0;
    const float c = Mathf::Clamp(Vector3::Dot(a, b) / (la * lb), -1.0f, 1.0f);
    return std::acos(c) * Mathf::Rad2Deg;
}

}  // namespace

GameObject* Game::UIObject(const std::string& name) {
    if (!Menus::NewUI) return nullptr;
    return Menus::FindActiveOrInactive(Menus::NewUI->transform(), name);
}

GameObject* Game::SceneObject(const std::string& name) {
    if (GameObject* go = UIObject(name)) return go;
    for (GameObject* root : World::Roots())
        if (GameObject* go = FindBelow(root->transform(), name)) return go;
    return nullptr;
}

float Game::TuneOrDefault(const std::string& name) {
    if (auto it = Menus::Tunes.find(name); it != Menus::Tunes.end()) return it->second;
    const ServerTunable* t = FindServerTunable(name);
    Log::Warning("Tunable " + name + " is not registered yet; using its default");
    return t ? t->Default : 0.0f;
}

void Game::InitializeTune() {
    for (const ServerTunable& t : ServerTunables) Menus::TuneAdd(std::string(t.Name), t.Default);
}

std::vector<Vec3> Game::AxisDirections() {
    return {Vec3(-1, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, -1, 0), Vec3(0, 0, 1), Vec3(0, 0, -1)};
}

std::vector<Vec3> Game::NeighbourDirections() {
    std::vector<Vec3> out;
    out.reserve(26);
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            for (int z = -1; z <= 1; ++z)
                if (x != 0 || y != 0 || z != 0) out.emplace_back(x, y, z);
    return out;
}

void Game::Start() {
    // The framework has started before us (it comes first on the object).
    Menu = GetComponent<Menus>();
    nDraw = GetComponent<NDraw>();
    if (!Menu) {
        // Without the framework there is no interface and no mode switch to hand over to.
        Log::Error("Game: no framework component on '" + gameObject()->name + "'; the controller does not start");
        return;
    }
    // Gifts and achievements pay into the purse.
    Menus::AddCurrencyHook = [self = Ref<Game>(this)](int type, int amount) {
        if (Game* game = self.get()) game->AddCurrency(static_cast<Curr>(type), amount);
    };

    if (nDraw) nDraw->Initialize(Vector2(8, 8));
    ResolveCharacterParts();

    Resolve(CreationShadowPrefab, "CreationShadowPrefab");
    Resolve(HealthBarPrefab, "HealthBarPrefab");
    Resolve(DamageTextPrefab, "DamageTextPrefab");
    Resolve(InGameFeedPrefab, "InGameFeedPrefab");
    Resolve(BuildIndicatorPrefab, "BuildIndicatorPrefab");
    Resolve(CratePrefab, "CratePrefab");
    Resolve(GridArrow, "GridArrow");
    Resolve(SlotsMenu, "SlotsMenu");
    Resolve(WheelParticleEmitterPrefab, "WheelParticleEmitterPrefab");
    if (!TheGrid)
        if (GameObject* go = SceneObject("TheGrid")) TheGrid = go->transform();
    if (!DirectionalLight) {
        if (GameObject* go = SceneObject("DirectionalLight")) {
            DirectionalLight = go->transform();
        } else {
            for (Light* l : Light::All())
                if (l->type == LightType::Directional) {
                    DirectionalLight = l->transform();
                    break;
                }
        }
    }
    ResolveComponent(MenuMusic, "MenuMusic");
    ResolveComponent(BattleMusic, "BattleMusic");
    ResolveComponent(IncrementerSource, "IncrementerSource");
    ResolveComponent(CameraTrainingItemHeld, "CameraTrainingItemHeld");
    ResolveComponent(CoinAudio, "CoinAudio");
    // The save-slot buttons are "SlotsButton" + n when the scene gives no list.
    if (SlotsButtons.empty()) {
        for (int n = 0;; ++n) {
            GameObject* go = UIObject("SlotsButton" + std::to_string(n));
            Button* b = go ? go->GetComponent<Button>() : nullptr;
            if (!b) break;
            SlotsButtons.emplace_back(b);
        }
    }
    // Their prices, dates and challenge boxes likewise, one per button.
    const size_t slots = SlotsButtons.size();
    ResolveSlotList(SlotsButtonCosts, "SlotsButtonCost", slots);
    ResolveSlotList(SlotsButtonDates, "SlotsButtonDate", slots);
    ResolveSlotList(SlotsChallengeBoxes, "SlotsChallengeBox", slots);
    ResolveSlotList(SlotsChallengeCheckmarks, "SlotsChallengeCheckmark", slots);

    // Blob-shadow shades: copies of the shadow template's material, alpha 0 to 0.475.
    ShadowMats.clear();
    Renderer* shadowRenderer =
        CreationShadowPrefab ? CreationShadowPrefab->GetComponentInChildren<Renderer>(true) : nullptr;
    if (std::shared_ptr<Material> base = shadowRenderer ? shadowRenderer->sharedMaterial() : nullptr) {
        for (int i = 0; i < kShadowShades; ++i) {
            auto m = std::make_shared<Material>(*base);
            Color c = m->color();
            c.a = static_cast<float>(i) / 40.0f;
            m->SetColor(c);
            ShadowMats.push_back(std::move(m));
        }
    } else {
        Log::Warning("No blob-shadow material (CreationShadowPrefab): cars in a match cast no shadows");
    }

    RenderSettings::ambientLight = Color(0.75f, 0.75f, 0.75f, 1);

    // Interface parts used every frame of a match.
    InGameLeftImage = ui::ImageOf("InGameLeft");
    InGameRightImage = ui::ImageOf("InGameRight");
    InGameGoImage = ui::ImageOf("InGameGo");
    InGameStopImage = ui::ImageOf("InGameStop");
    if (engine::Text* t = ui::TextOf("GameOverResultsValues3")) GameOverResultsValueColor = t->color;
    InGameSpeedValue = ui::TextOf("InGameSpeedValue");

    // The catalogue reads a tunable: the framework registered them in its own start-up.
    if (!InventoryHolder) InventoryHolder = GameObject::Create("Inv Holder");
    if (CrewStartHook) CrewStartHook(*this);
    BuildCraftTypes();

    Menus::Hid("InventoryExtensionMenu");
    ResolveEditorObjects();
    Directions = AxisDirections();
    DirectionsAll = NeighbourDirections();
    for (GameObject* t : {HealthBarPrefab.get(), DamageTextPrefab.get(), InGameFeedPrefab.get(), CratePrefab.get(),
                          WheelParticleEmitterPrefab.get(), GridArrow.get()})
        Hide(t);
    if (BuildIndicatorPrefab) {
        Hide(BuildIndicatorPrefab.get());
        if (BuildIndicatorPrefab->transform()->childCount() > 0)
            Hide(BuildIndicatorPrefab->transform()->GetChild(0)->gameObject());
    }
    if (TheGrid) Hide(TheGrid->gameObject());

    TwoFingersLastFrame[0] = TwoFingersLastFrame[1] = Vector2::zero();
    DirectionalLightStartingRotation = DirectionalLight ? DirectionalLight->eulerAngles() : Vector3::zero();

    // The fade overlay draws in front of everything.
    if (Menus::FadeMenu) {
        Transform* fade = Menus::FadeMenu->transform();
        Vector3 p = fade->localPosition();
        p.z = -200;
        fade->SetLocalPosition(p);
    }

    if (Application::isDevelopmentBuild)
        Menus::Sho("DebugMenu");
    else
        Menus::Hid("DebugMenu");

    CData.assign(CarSlots, nullptr);

    if (!Saver::GetBoolean("LaunchedBefore")) {
        Saver::Set("flag_Draw", GenerateDefaultFace(Random::Range(0, 99)));
        // The tutorial has the player build the first car and opens these buttons again.
        TutorialActive = true;
        ui::SetInteractable("MainShop", false);
        ui::SetInteractable("MainAvatar", false);
        ui::SetInteractable(UIObject("MainCrew") ? "MainCrew" : "MainClan", false);
        GenerateChallenge();
        Saver::Set("LaunchedBefore", true);
        Menus::InitializePlayerName();
        Saver::Save();
    } else if (Saver::Get("SlotData0").empty()) {
        Saver::Set("SlotData0", DefaultCarString);
        Saver::Save();
    }

    // The level-up panel closes on its own button.
    if (GameObject* go = UIObject("LevelUpMenuButton"))
        if (Button* b = go->GetComponent<Button>()) b->onClick.AddListener([] { Menus::Hid("LevelUpMenu"); });

    // The tickers show the purse from the first frame.
    AddCurrency(Curr::Diamonds, 0);
    AddCurrency(Curr::Gold, 0);
    AddWeekly(0);
    AddCareer(0);
    AddXP(0);

    // The mode switch builds the main menu.
    StartCoroutine(Menu->LoadGame(0));
}

void Game::Update() {
    if (Menus* m = Menu.get()) m->CheckButtons();
    // Touches over controls are drawn too: the editor's grid lies under its own buttons' edges.
    if (NDraw* d = nDraw.get()) d->TakeTouches(Menus::Touches);
    if (Application::isDevelopmentBuild && Input::GetKeyDown(KeyCode::Q) && Menu) {
        // A match against generated opponents, for trying the arena out.
        Menus::Hid("MainMenu");
        Menus::Hid("TickerMenu");
        StopCoroutine("Destruction");
        DebugMatch = true;
        StartCoroutine(Menu->LoadGame(1));
    }
    if (!IsDestruction || CData.empty() || !CData[0] || !CData[0]->Seat) return;
    Transform* seat = CData[0]->Seat.get();
    TrackedAngle = TrackAngle(TrackedAngle, seat->forward(), seat->up(), seat->right(), Time::deltaTime);
}

float Game::TrackAngle(float current, Vector3 f, Vector3 u, Vector3 r, float dt) {
    const Vector3 down = Vector3::down();
    const Vector3 n = Vector3::Cross(Vector3::up(), f);
    const float nn = n.sqrMagnitude();
    Vector3 v = -u;
    if (nn >= std::numeric_limits<float>::min()) v = -u - n * (Vector3::Dot(n, -u) / nn);
    const float g = AngleBetween(v, down);
    const float side = AngleBetween(r, down);
    if (side > 30 && side < 150) {
        const float sign = Vector3::Dot(f, down) >= 0 ? -1.0f : 1.0f;
        const float target = g * sign;
        float d = target - current;
        d = d - std::floor(d / 360) * 360;
        if (d > 180) d -= 360;
        current += d * Mathf::Clamp01(3 * dt);
    }
    if (current > 180) {
        current = std::fmod(current, 360.0f);
        if (current > 180) current -= 360;
    } else if (current < -180) {
        current = std::fmod(current, 360.0f);
        if (current < -180) current += 360;
    }
    return current;
}

std::vector<std::function<void(Game&)>>& Game::Installers() {
    // A function-local list: layers add to it while the program's statics are being made.
    static std::vector<std::function<void(Game&)>> installers;
    return installers;
}

bool Game::StartNamed(const std::string& name, const MsgArg& arg) {
    if (!HasHandler(name)) return false;
    StartCoroutine(name, arg);
    return true;
}

void Game::OnApplicationPause(bool paused) {
    // Leaving the app forfeits a running match (intro, fight or results): nothing more is paid.
    if (!paused || Menus::GameMode != 1 || TutorialActive || TestDrive) return;
    Menus* menus = Menu.get();
    if (!menus) return;
    menus->Popup(Loc::L("YouDisconnected"), 1.0f);
    YouDisconnected = true;
    for (const char* name : {"PauseMenu", "InGameMenu", "VersusMenu", "CountdownMenu"}) Menus::Hid(name);
    StartCoroutine(menus->LoadGame(0));
}

void Game::StartMatchClock() {
    MatchEpoch = Time::timeAsDouble;
    MatchFixedEpochPending = true;
}

float Game::MatchTime() const {
    // Fixed steps keep their own time; their clock starts at the first step after the set-up.
    if (Time::inFixedTimeStep)
        return MatchFixedEpochPending ? 0.0f : static_cast<float>(Time::timeAsDouble - MatchFixedEpoch);
    return static_cast<float>(Time::timeAsDouble - MatchEpoch);
}

void Game::FixedUpdate() {
    if (MatchFixedEpochPending) {
        MatchFixedEpoch = Time::timeAsDouble;
        MatchFixedEpochPending = false;
    }
    for (size_t i = 0; i < FixedSteps.size(); ++i)
        if (FixedSteps[i]) FixedSteps[i](*this);
}

Routine Game::Tick() {
    while (true) {
        for (size_t i = 0; i < TickSteps.size(); ++i)
            if (TickSteps[i]) TickSteps[i](*this);
        ChallengeTick();
        co_await WaitForSeconds(1);
    }
}

void Game::ReturnToMain() {
    Menus::Sho("MainMenu");
    Menus::Sho("TickerMenu");
    ui::SetText("MainLevelValue", text::FormatInt(Level()));
    const int prestige = Saver::GetInt("Prestige");
    if (prestige != 0) {
        Menus::Sho("MainPrestigeBox");
        Menus::Sho("MainPrestigeValue");
        ui::SetText("MainPrestigeValue", text::FormatInt(prestige));
    } else {
        Menus::Hid("MainPrestigeBox");
        Menus::Hid("MainPrestigeValue");
    }
    ui::SetInteractable("MainPlay", UsingAnySaveSlot());
}

bool Game::UsingAnySaveSlot() const {
    for (size_t n = 0; n < SlotsButtons.size(); ++n)
        if (!Saver::Get("SlotData" + std::to_string(n)).empty()) return true;
    return false;
}

void Game::ChangeLayersRecursively(Transform* trans, int Lay) {
    if (!trans) return;
    std::vector<Transform*> pending(trans->children().begin(), trans->children().end());
    while (!pending.empty()) {
        Transform* t = pending.back();
        pending.pop_back();
        t->gameObject()->layer = Lay;
        pending.insert(pending.end(), t->children().begin(), t->children().end());
    }
}
