/*
 * Runs the start-up scene as one chain of coroutines. Start launches SplashSequence, which waits
 * in turn for the consent question, the server check and the ads SDK, and then starts the scene
 * load; the splash pictures and the loading bar run beside it. A menu holds the chain by being
 * active: its button handlers hide it, and the waiting coroutine looks at that state once a frame.
 * The bar's width is shared through LoadingBarWidth, which creeps up while waiting, and
 * loadWidth_, which takes over once the game scene loads.
 */
#include "services/Splash.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Application.h"
#include "engine/platform/Device.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "services/Remotes.h"
#include "services/ServerEndpoints.h"

using namespace engine;

BLOCKBOUT_COMPONENT(Splash);

namespace {

constexpr int kLayerInterface = 5;
// The cap on the fill before the 0.75 scale, so the widest fill drawn is 432 * 0.75 = 324.
constexpr float kMaxFill = 432;

// Passes null through, so lookups can be nested, as in Child(FindRoot(name), path), with one test
// at the end.
GameObject* Child(GameObject* go, const std::string& path) {
    if (!go) return nullptr;
    Transform* t = go->transform()->Find(path);
    return t ? t->gameObject() : nullptr;
}

// A top-level object of the scene by name, shown or not.
GameObject* FindRoot(const std::string& name) {
    for (GameObject* root : World::Roots())
        if (root->name == name) return root;
    return nullptr;
}

// A square screen counts as landscape.
bool Portrait() { return Device::ScreenHeight() > Device::ScreenWidth(); }

std::shared_ptr<Sprite> SplashSprite(const std::string& name) {
    return Resources::Load<Sprite>("Textures/Splash/" + name);
}

// A missing object or one without a Button is passed over silently, so a scene may leave out a
// button.
void Wire(GameObject* go, std::function<void()> action) {
    if (auto* b = go ? go->GetComponent<Button>() : nullptr) b->onClick.AddListener(std::move(action));
}

// Prefers a Text on the object itself, then takes one from its children, hidden ones included,
// because the popup is filled in before it is shown.
void SetText(GameObject* go, const std::string& value) {
    if (!go) return;
    auto* t = go->GetComponent<engine::Text>();
    if (!t) t = go->GetComponentInChildren<engine::Text>(true);
    if (t) t->text = value;
}

RectTransform* UIChild(const char* name, Transform* parent) {
    GameObject* go = GameObject::Create(name);
    go->layer = kLayerInterface;
    RectTransform* rt = RequireRectTransform(go);
    rt->SetParent(parent, false);
    rt->SetLocalPosition(Vector3::zero());
    rt->SetLocalScale(Vector3::one());
    rt->SetLocalRotation(Quaternion::identity());
    return rt;
}

}  // namespace

// HandleSplashImages starts this routine by its name, so the string here and the one there must
// stay the same.
Splash::Splash() {
    OnRoutine("AnimateLoadingBar", [this] { return AnimateLoadingBar(); });
}

// Lists the settings exchanged by name. The object references, such as LoadingBar and PopupMenu,
// are left out because the coroutines fill them at run time.
void Splash::Fields(FieldIO& io) {
    io("QualityForAniso", QualityForAniso);
    io("QualityForAA2", QualityForAA2);
    io("QualityForAA4", QualityForAA4);
    io("WaitForXcodeStart", WaitForXcodeStart);
    io("LoadingBarColor", LoadingBarColor);
    io("LoadingBarFillColor", LoadingBarFillColor);
    io("LoadingBarWidth", LoadingBarWidth);
    io("GameCenterWaitTime", GameCenterWaitTime);
    io("DebugDataConsent", DebugDataConsent);
    io("RequireInternetCheckIn", RequireInternetCheckIn);
    io("AllowOfflinePlay", AllowOfflinePlay);
    io("DebugAds", DebugAds);
    io("PrivacyPolicyURL", PrivacyPolicyURL);
}

void Splash::Start() { StartCoroutine(SplashSequence()); }

// With the default threshold of 3, quality 2 turns anisotropic filtering off and quality 3 leaves
// it as it was.
void Splash::InitializeQualitySettings() {
    if (Settings::Quality < QualityForAniso)
        QualitySettings::anisotropicFiltering = QualitySettings::AnisotropicFiltering::Disable;
}

// InitializeServerCheck reads this flag at the top of its loop and ends when it is set.
void Splash::ChoosePlayOffline() { Remotes::PlayOffline = true; }

// Hiding the popup lets the loop in InitializeServerCheck go round again and wait for the check's
// result.
void Splash::ChooseReCheckConnection() {
    if (auto* remote = dynamic_cast<Remotes*>(Menus::Remote.get())) remote->StartCheck();
    if (PopupMenu) PopupMenu->SetActive(false);
}

Routine Splash::SplashSequence() {
    // Settings is added ahead of the steps that read Settings::IsPro and Settings::Quality.
    gameObject()->AddComponent<Settings>();
    Remotes::MakeRemote();
    StartCoroutine(HandleSplashImages());
    InitializeQualitySettings();
    // About as long as the maker's splash takes to fade, so the consent question does not come up
    // over it.
    co_await WaitForSeconds(3);
    // Awaited before InitializeAds, so the ads SDK is not started from here until the consent step
    // has ended.
    co_await StartCoroutine(InitializeDataConsent());

    Menus::DebugAds = DebugAds;
    StartCoroutine(Menus::InitializeAds());
    Menus::InitializeAchievements();
    // The server popup takes its texts from Loc, so the language file has to be read before
    // InitializeServerCheck.
    Loc::LoadResource();
    // Not awaited: a slow sign-in does not hold up the steps below.
    StartCoroutine(Menus::InitializeGameCenter(GameCenterWaitTime));
    co_await NextFrame();

    co_await StartCoroutine(InitializeServerCheck());
    co_await StartCoroutine(WaitForAds());
    StartCoroutine(LoadGameScene());
}

Routine Splash::HandleSplashImages() {
    // The maker's splash.
    VelmoranSplash = FindRoot("VelmoranSplashUI");
    // These stay null when the maker's splash is missing. The loop at the end still runs then,
    // testing each one before use.
    GameObject* background = nullptr;
    GameObject* logo = nullptr;
    CanvasGroup* group = nullptr;
    if (!VelmoranSplash) {
        Log::Error("Start-up: no \"VelmoranSplashUI\" in the scene; the maker's splash is skipped");
    } else {
        VelmoranSplash->SetActive(true);
        if (auto* scaler = VelmoranSplash->GetComponent<CanvasScaler>())
            scaler->referenceResolution = Portrait() ? Vector2(2, 2436) : Vector2(2436, 2);
    }

    // The game's splash canvas with the loading bar.
    GameObject* ui = GameObject::Create("GameSplashUI");
    ui->layer = kLayerInterface;
    RequireRectTransform(ui);
    auto* canvas = ui->AddComponent<Canvas>();
    // Canvases with a higher sorting order draw over this one.
    canvas->sortingOrder = -1;
    canvas->renderMode = RenderMode::ScreenSpaceOverlay;
    auto* scaler = ui->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->screenMatchMode = CanvasScaler::ScreenMatchMode::MatchWidthOrHeight;
    scaler->referenceResolution = Vector2(1000, 1000);
    // Matches the longer side, so the square art covers the screen. At 1170 by 2532 the scale is
    // 2532 / 1000 = 2.532, and the art is 2532 pixels square, cropped at the sides.
    scaler->matchWidthOrHeight = Portrait() ? 1.0f : 0.0f;
    scaler->referencePixelsPerUnit = 50;
    ui->AddComponent<GraphicRaycaster>();

    RectTransform* splash = UIChild("Splash", ui->transform());
    splash->SetSizeDelta(scaler->referenceResolution);
    auto* splashImage = splash->gameObject()->AddComponent<Image>();
    std::shared_ptr<Sprite> art = Settings::IsPro ? SplashSprite("SplashPro@4x") : nullptr;
    // The standard art serves both the ordinary game and a Pro game whose own picture fails to
    // load.
    splashImage->sprite = art ? art : SplashSprite("Splash@4x");

    RectTransform* bar = UIChild("LoadingBar", ui->transform());
    RectTransform* fill = UIChild("LoadingBarFill", ui->transform());
    bar->SetSizeDelta(Vector2(369, 25.5f));
    fill->SetSizeDelta(Vector2(3, 3));
    for (RectTransform* rt : {bar, fill}) rt->SetAnchors(Vector2(0.5f, 0), Vector2(0.5f, 0));
    bar->SetAnchoredPosition(Vector2(0, 24));
    // With the pivot on its left edge the fill grows only to the right. It starts at x = -174, and
    // at its widest, 324, it ends at x = 150.
    fill->SetPivot(Vector2(0, 0.5f));
    fill->SetAnchoredPosition(Vector2(-174, 24));
    LoadingBar = bar->gameObject()->AddComponent<Image>();
    LoadingBarFill = fill->gameObject()->AddComponent<Image>();
    LoadingBar->sprite = SplashSprite("SplashLoadingBar@2x~ipad");
    LoadingBarFill->sprite = SplashSprite("SplashLoadingBarFill@2x~ipad");
    if (Settings::IsPro) LoadingBarColor = Color(2, 1.74f, 0.02f, 2);
    // Both images start transparent; AnimateLoadingBar then rewrites their colours each frame and
    // brings the alpha up.
    for (Image* img : {LoadingBar.get(), LoadingBarFill.get()}) {
        Color c = img->color;
        c.a = 0;
        img->color = c;
    }
    StartCoroutine("AnimateLoadingBar");

    background = Child(VelmoranSplash.get(), "Background");
    logo = Child(background, "Logo");
    group = background ? background->GetComponent<CanvasGroup>() : nullptr;
    if (background) background->SetActive(true);

    float f = 0;
    for (int frame = 0;; ++frame) {
        // At 0.33 a second f reaches 1 after about three seconds. The first pass adds nothing, so
        // the animation begins exactly at f = 0.
        if (frame > 0) f += Time::deltaTime * 0.33f;
        if (f >= 1) {
            if (VelmoranSplash) VelmoranSplash->SetActive(false);
            co_return;
        }
        if (background) background->transform()->SetLocalScale(Vector3::one() * (1 + 0.04f * f));
        if (logo) logo->transform()->SetLocalScale(Vector3::one() * (1 + 0.09f * f));
        // Fully opaque until f = 0.9, then faded out over the last tenth: f = 0.95 gives 1 - 0.05
        // * 10 = 0.5.
        if (group) group->alpha = f < 0.9f ? 1.0f : 1 - std::min((f - 0.9f) * 10, 1.0f);
        // The game's canvas is off for a single frame. The bar's coroutine belongs to this
        // component, not to the canvas, so it is not started again here.
        if (frame == 1) ui->SetActive(false);
        if (frame == 2) ui->SetActive(true);
        co_await NextFrame();
    }
}

// Has no end of its own; it goes on through every later step, including the scene load.
Routine Splash::AnimateLoadingBar() {
    float alpha = 0, cycle = 0;
    while (true) {
        const float dt = Time::deltaTime;
        // Takes one second to reach 0.4, which is doubled below to a final alpha of 0.8.
        alpha = std::min(alpha + dt * 0.4f, 0.4f);
        cycle += dt * 3;
        // Swings between 0.25 and 0.75, so after the doubling below the bar's colour is scaled by
        // 0.5 to 1.5. A full swing takes about 2.1 seconds.
        const float pulse = (std::cos(cycle) + 1) * 0.25f + 0.25f;
        // Moves only once the consent menu has been found and is hidden, so the bar stands still
        // while the player is being asked. From the default 10 it needs 14 seconds to reach 80.
        if (DataConsentMenu && !DataConsentMenu->activeSelf()) LoadingBarWidth = std::min(LoadingBarWidth + dt * 5, 80.0f);
        if (LoadingBarFill) {
            RectTransform* rt = LoadingBarFill->rectTransform();
            // Once LoadGameScene sets loadWidth_, that value wins, so the two coroutines do not
            // write different widths. Both use the 0.75 scale, which keeps the handover from
            // jumping.
            const float width = loadWidth_ >= 0 ? loadWidth_ : LoadingBarWidth * 0.75f;
            rt->SetSizeDelta(Vector2(width, rt->sizeDelta().y));
            const Color& c = LoadingBarFillColor;
            LoadingBarFill->color = Color(c.r * 2, c.g * 2, c.b * 2, alpha * 2);
        }
        if (LoadingBar) {
            const Color& c = LoadingBarColor;
            LoadingBar->color = Color(c.r * pulse * 2, c.g * pulse * 2, c.b * pulse * 2, alpha * 2);
        }
        co_await NextFrame();
    }
}

// Searches the text for the key instead of parsing the JSON. Blanks after the colon are skipped,
// but one before it means no match. A reply holding the key followed by " true" gives -1; a
// missing key or another value, such as null, gives 0.
int Splash::ConsentFromReply(const std::string& reply) {
    static const std::string key = "is_request_in_eea_or_unknown\":";
    const size_t at = reply.find(key);
    if (at == std::string::npos) return 0;
    size_t p = at + key.size();
    while (p < reply.size() && std::isspace(static_cast<unsigned char>(reply[p]))) ++p;
    const std::string_view rest = std::string_view(reply).substr(p);
    if (rest.substr(0, 5) == "false") return 4;
    if (rest.substr(0, 4) == "true") return -1;
    return 0;
}

Routine Splash::InitializeDataConsent() {
    GameObject* holder = FindRoot("DataConsentUI");
    GameObject* menu = Child(holder, "DataConsent");
    if (!menu) {
        Log::Error("Start-up: no \"DataConsentUI/DataConsent\" in the scene; the consent question is skipped");
        co_return;
    }
    // Stored before the menu is hidden, since the loading bar begins to creep when this reference
    // is set and the menu is inactive.
    DataConsentMenu = menu;
    menu->SetActive(false);
    // Accept stores 2 and decline stores 1. Hiding the menu is what releases the wait at the end
    // of this coroutine.
    Wire(Child(menu, "AcceptButton"), [this] {
        Saver::SetInt("DataConsent", 2);
        Saver::Save();
        if (DataConsentMenu) DataConsentMenu->SetActive(false);
    });
    Wire(Child(menu, "DeclineButton"), [this] {
        Saver::SetInt("DataConsent", 1);
        Saver::Save();
        if (DataConsentMenu) DataConsentMenu->SetActive(false);
    });
    Wire(Child(menu, "PrivacyPolicyButton"), [this] { Application::OpenURL(PrivacyPolicyURL); });
    const bool android = Application::platform == RuntimePlatform::Android;
    if (GameObject* t = Child(menu, "PrivacyTextAndroid")) t->SetActive(android);
    if (GameObject* t = Child(menu, "PrivacyTextiOS")) t->SetActive(!android);

    const bool debugOverride = Application::isDevelopmentBuild && DebugDataConsent;
    // A stored value other than 0 means the matter is settled, and no request is sent. The debug
    // setting asks again, but only in a development build.
    if (Saver::GetInt("DataConsent") != 0 && !debugOverride) co_return;

    // The name must match the table's row exactly, as the result is used without a null test.
    const ServerEndpoint* endpoint = FindServerEndpoint("getconfig/pubvendors");
    // The request gets 12 seconds, two more than the loop below waits, so the loop normally
    // decides when to give up.
    HttpRequest request = HttpRequest::Get(ServerEndpointURL(*endpoint), kConsentTimeLimit + 2);
    float waited = 0;
    while (!request.isDone() && waited < kConsentTimeLimit) {
        co_await NextFrame();
        waited += Time::deltaTime;
    }
    // Neither a timeout nor an error stores an answer, so a value still at 0 leads to a new query
    // at the next start.
    if (!request.isDone()) {
        request.Abort();
        Log::Warning("Data consent error - Server didn't respond in time");
        co_return;
    }
    if (!request.error().empty()) {
        Log::Warning("Data consent error - Web request error");
        co_return;
    }
    std::string reply = request.text();
    // The real request must still succeed before its reply is replaced by one that brings up the
    // question.
    if (debugOverride) {
        reply = R"({"is_request_in_eea_or_unknown":true})";
        co_await WaitForSeconds(2);
    }
    const int answer = ConsentFromReply(reply);
    if (answer == 4) {
        Saver::SetInt("DataConsent", 4);
    } else if (answer < 0) {
        const int saved = Saver::GetInt("DataConsent");
        if ((saved != 1 && saved != 2) || debugOverride) {
            // The language file is read later in the sequence; the question needs it now.
            if (!Loc::ContainsL("Accept")) Loc::LoadResource();
            // Hidden children are included because the menu is still inactive; the texts are
            // replaced before the player can see them.
            for (engine::Text* t : menu->GetComponentsInChildren<engine::Text>(true))
                t->text = Menus::QuotedKeyLocalization(t->text);
            menu->SetActive(true);
            while (DataConsentMenu && DataConsentMenu->activeSelf()) co_await NextFrame();
        }
    }
}

Routine Splash::InitializeServerCheck() {
    // Without the check-in this step is just a pause of 1.5 seconds.
    if (!RequireInternetCheckIn) {
        co_await WaitForSeconds(1.5f);
        co_return;
    }
    GameObject* popup = Child(FindRoot("PopupUI"), "Popup");
    // Without the popup there is no way to ask the player, so the sequence goes on without waiting
    // for the server.
    if (!popup) {
        Log::Error("Missing Splash Server UI");
        co_return;
    }
    PopupMenu = popup;
    // Leaves the two buttons inside the popup as the ones that respond.
    if (auto* own = popup->GetComponent<Button>()) own->SetInteractable(false);
    GameObject* one = Child(popup, "PopupButtons/PopupTwo1");
    GameObject* two = Child(popup, "PopupButtons/PopupTwo2");
    Wire(one, [this] {
        if (PopupMenu) PopupMenu->SetActive(false);
        ChoosePlayOffline();
    });
    Wire(two, [this] {
        if (PopupMenu) PopupMenu->SetActive(false);
        ChooseReCheckConnection();
    });
    SetText(Child(popup, "PopupButtons/PopupTwo1/PopupButton1Text"), text::ToUpperInvariant(Loc::L("PlayOffline")));
    SetText(Child(popup, "PopupButtons/PopupTwo2/PopupButton2Text"), text::ToUpperInvariant(Loc::L("TRY AGAIN")));
    SetText(Child(popup, "PopupImage/PopupText"), Loc::L("Server Error"));
    // When offline play is not allowed, trying again is the only choice left.
    if (!AllowOfflinePlay && one) one->SetActive(false);

    // Each round waits for the unlock check to finish, then shows the popup if the time is still
    // not synced. Either button hides it and begins the next round, which ends at once if offline
    // play was chosen.
    while (true) {
        if (Remotes::PlayOffline || Remotes::ServerTimeSynced) co_return;
        co_await WaitForSeconds(0.5f);
        while (!Remotes::FinishedCheckUnlocksProcess) co_await NextFrame();
        if (Remotes::ServerTimeSynced) co_return;
        popup->SetActive(true);
        while (PopupMenu && PopupMenu->activeSelf()) co_await NextFrame();
    }
}

// Gives the SDK six seconds at most. Running out of time is not an error, and the storefront call
// on Android is made in both cases.
Routine Splash::WaitForAds() {
    float waited = 0;
    while (true) {
        if (Menus::AdSDKInitialized) {
            if (Menus::DebugAds) Log::Info("Ads initialized during splash");
            break;
        }
        waited += Time::deltaTime;
        if (waited >= 6) break;
        co_await NextFrame();
    }
    if (Application::platform == RuntimePlatform::Android) {
        Menus::AndroidStorefront();
    }
}

Routine Splash::LoadGameScene() {
    co_await WaitForSeconds(0.25f);
    load_ = SceneManager::LoadSceneAsync(1);
    float counter = 0;
    while (load_ && !load_->isDone) {
        counter += Time::deltaTime * 0.75f;
        const float W = LoadingBarWidth;
        // The width joins elapsed time to load progress, so the bar keeps moving when progress
        // stalls. With W = 80, counter = 1 and progress = 0.5 it is 1 + 80 + 192 = 273, drawn as
        // 204.75.
        loadWidth_ = std::clamp(counter + W + (464 - W) * load_->progress, 0.0f, kMaxFill) * 0.75f;
        if (LoadingBarFill) {
            RectTransform* rt = LoadingBarFill->rectTransform();
            rt->SetSizeDelta(Vector2(loadWidth_, rt->sizeDelta().y));
        }
        co_await NextFrame();
    }
    // Still here once the load reports done: the game scene did not replace this one.
    Log::Error("Start-up: the game scene did not load");
}
