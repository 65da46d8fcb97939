/*
 * Runs the game inside a test process: it resets engine and game state, swaps in a hand-driven
 * clock, starts an optional loopback server and loads a scene. The constructor does all of this,
 * so a test can act at once. After that, each frame the harness runs goes through Step, which
 * moves the clock and the engine together; taps and holds are injected touches followed by a few
 * frames. Controls are looked up by name on each call, so no object pointer is kept between calls.
 * The destructor tears the engine down and turns refused server requests into a test failure.
 */
#include "tests/harness/GameHarness.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/platform/Ads.h"
#include "engine/platform/Application.h"
#include "engine/platform/GameServices.h"
#include "engine/platform/Device.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Loc.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "framework/Settings.h"
#include "garage/Game.h"
#include "server/Server.h"
#include "services/Remotes.h"

using namespace engine;

namespace {
std::string MakeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "blockbout-harness-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return (std::filesystem::temp_directory_path() / "blockbout-harness").string();
    return pattern;
}

// Process-long state of the game goes back to a first start.
void ResetGameStatics() {
    Menus::Menu = nullptr;
    Menus::InstanceExists = false;
    Menus::NewUI = nullptr;
    Menus::GameScript = nullptr;
    Menus::Remote = nullptr;
    Menus::RootParents.clear();
    Menus::GameMode = 0;
    Menus::LastMode = 0;
    Menus::Touches.clear();
    Menus::TouchesAll.clear();
    Menus::ActiveButtonsLastFrame.clear();
    Menus::HasLastFrame = false;
    Menus::SelectedButton.clear();
    Menus::PopupMenu = nullptr;
    Menus::LoadingMenu = nullptr;
    Menus::FadeMenu = nullptr;
    Menus::IsSim = true;
    Menus::IsSinglePlayer = true;
    Menus::FoundOpponent = false;
    Menus::GameEnded = false;
    Menus::OnlinePlayers.clear();
    Menus::RandomSeed = 0;
    Menus::MyKey.clear();
    Menus::RetainingRandomSeed = false;
    Menus::NextMode = 0;
    Menus::MatchPrefix.clear();
    Menus::MatchAction.clear();
    Menus::MatchActionOpp.clear();
    Menus::MatchActionCapLogged = false;
    Menus::OpponentDatabaseID = 0;
    Menus::RematchData.clear();
    Menus::RematchResponse = 0;
    Menus::WaitingForRematch = false;
    Menus::RematchStarts = 0;
    Menus::MyGCID.clear();
    Menus::GameCenterFoundMatchRecently = false;
    Menus::GameCenterPlayersToMatch = 0;
    Menus::RelayTransport = nullptr;
    Menus::AdSDKInitialized = false;
    Menus::AdsStarted = false;
    Menus::RewardedVideo.reset();
    Menus::ClosedVideo.reset();
    Menus::EarnedReward = false;
    Menus::HoldAds = false;
    Menus::RewardedLoadedFlag = Menus::RewardedFailedFlag = Menus::RewardedOpeningFlag = false;
    Menus::RewardedEarnedFlag = Menus::RewardedClosedFlag = false;
    Menus::GameServicesAuthenticated = false;
    Menus::CurrentBoard = 0;
    Menus::RetrievedAndroidStorefrontThisSession = false;
    Menus::PublishingPurchaseReceiver = nullptr;
    Menus::PendingFadeAudio.clear();
    Menus::PendingCrewAdvance.clear();
    Menus::IsTutorial = false;
    Menus::TutorialAllow.clear();
    Menus::TutorialState = 0;
    Menus::MuteMusic = false;
    Menus::MuteSounds = false;
    Saver::myData.clear();
    Saver::saverState = 0;
    Settings::RetrievedPro = false;
    Menus::DebugAds = false;
    Menus::AdSDKInitialized = false;
    Remotes::ResetRunState();
    QualitySettings::anisotropicFiltering = QualitySettings::AnisotropicFiltering::Enable;
}
}  // namespace

GameHarness::GameHarness() : GameHarness(Options{}) {}

GameHarness::GameHarness(Options options) : options_(std::move(options)) { Boot(); }

// Order matters: old state goes first, then what the scene may read on loading (clock, data
// folder, screen size, language, server addresses) is put in place before LoadNow, and the first
// frame runs last.
void GameHarness::Boot() {
    Engine::Reset();
    ResetGameStatics();
    // Shared with the engine: the harness keeps its own pointer so that Step can advance the same
    // clock the game reads.
    clock_ = std::make_shared<ManualClock>();
    Clock::Set(clock_);
    // options_.dataDir stays empty for a temporary folder, and the destructor tests that, not
    // dataDir_, to decide whether to delete it.
    dataDir_ = options_.dataDir.empty() ? MakeTempDir() : options_.dataDir;
    Application::SetPersistentDataPath(dataDir_);
    Application::isDevelopmentBuild = options_.developmentBuild;
    Device::Reset();
    // No finger or key of an earlier game stays down.
    Input::Reset();
    // The platform stand-ins answer at once, so no placeholder screen holds back injected input.
    AdsStandIn::Reset();
    AdsStandIn::MakeImmediate();
    GameServicesStandIn::Reset();
    GameServicesStandIn::MakeImmediate();
    Application::ClearOpenedURLs();
    Device::SetScreenSize(options_.width, options_.height);
    Device::SetSystemLanguage(options_.language);
    if (options_.startServer) {
        bbserver::ServerConfig config;
        config.strict = options_.strictServer;
        if (!options_.serverTunables.empty()) config.tunables = options_.serverTunables;
        config.clock = options_.serverClock;
        config.rngSeed = options_.serverSeed;
        server_ = std::make_unique<bbserver::Server>(config);
        // Port 0 asks the system for a free port, so the addresses can be read only after Start.
        // The database sits in the data folder, so a boot on a kept folder uses the same server.db
        // path again.
        if (server_->Start("127.0.0.1", 0, dataDir_ + "/server.db")) {
            Menus::ServerBaseURL = server_->BaseUrl();
            Menus::AdServiceBaseURL = server_->AdBaseUrl();
        } else {
            // Boot carries on after this, so a non-null server() does not prove that the server is
            // running.
            Log::Error("Harness: the stand-in server did not start");
        }
    } else {
        Menus::ServerBaseURL.clear();
    }
    if (!options_.scenePath.empty())
        SceneManager::LoadNow(SceneManager::AddScene(options_.scenePath));
    else
        SceneManager::LoadNow(options_.scene);
    Step(1);
}

GameHarness::~GameHarness() {
    // The engine goes down first, while the server and the manual clock are still there for
    // whatever runs during teardown.
    Engine::Reset();
    // The count is read after the engine reset and before Stop. ADD_FAILURE records the failure
    // and goes on, so the rest of the cleanup still runs.
    if (server_ && options_.strictServer && server_->RefusedCount() > 0)
        ADD_FAILURE() << "the stand-in refused " << server_->RefusedCount()
                      << " request(s) of the game; its log names them";
    if (server_) server_->Stop();
    Clock::Set(nullptr);
    std::error_code ec;
    // The overload with an error code reports a failed delete through ec instead of throwing; an
    // exception leaving a destructor would end the process.
    if (options_.dataDir.empty()) std::filesystem::remove_all(dataDir_, ec);
}

void GameHarness::Step(int frames, float dt) {
    for (int i = 0; i < frames; ++i) {
        // The clock moves first, so code in the frame that reads it sees time already advanced by
        // dt.
        clock_->Advance(dt);
        Engine::Step(dt);
    }
}

void GameHarness::StepSeconds(float seconds, float dt) {
    // Adding 0.5 rounds to the nearest frame: 0.11 s at 1/60 is 6.6, so 7 frames. 0.001 s rounds
    // to 0, which the max below raises to 1.
    int frames = static_cast<int>(seconds / dt + 0.5f);
    Step(std::max(1, frames), dt);
}

bool GameHarness::StepUntil(const std::function<bool()>& done, float maxSeconds, float dt) {
    // The condition is tested before each frame, so one that already holds costs none. The default
    // of 20 s allows about 1200 frames, and so at least 1.2 s or so of real sleep before giving
    // up.
    for (float t = 0; t < maxSeconds; t += dt) {
        if (done()) return true;
        Step(1, dt);
        // Replies of the loopback server arrive in real time.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

GameObject* GameHarness::Find(const std::string& name) const {
    GameObject* ui = Menus::NewUI.get();
    if (!ui) ui = GameObject::Find("UI");
    if (!ui) return nullptr;
    if (ui->name == name) return ui;
    return Menus::FindActiveOrInactive(ui->transform(), name);
}

bool GameHarness::IsShown(const std::string& name) const {
    GameObject* go = Find(name);
    return go && go->activeInHierarchy();
}

std::string GameHarness::TextOf(const std::string& name) const {
    // The object's own Text wins over one on a child. An empty result can mean a missing object,
    // no Text or a blank one.
    GameObject* go = Find(name);
    if (!go) return {};
    if (auto* t = go->GetComponent<engine::Text>()) return t->text;
    if (auto* t = go->GetComponentInChildren<engine::Text>(true)) return t->text;
    return {};
}

Vector2 GameHarness::ScreenCentreOf(const std::string& name) const {
    GameObject* go = Find(name);
    auto* rect = go ? dynamic_cast<RectTransform*>(go->transform()) : nullptr;
    if (!rect) return {-1, -1};
    Canvas::UpdateRootRects();
    return rect->GetScreenRect().center();
}

void GameHarness::Tap(Vector2 point) {
    Input::InjectTap(point, 0);
    Step(3);
}

bool GameHarness::Press(const std::string& name) {
    // A missing or hidden control gets no touch at all. True means the tap was injected, not that
    // the control reacted.
    if (!IsShown(name)) return false;
    Tap(ScreenCentreOf(name));
    return true;
}

bool GameHarness::Hold(const std::string& name, int fingerId) {
    if (!IsShown(name)) return false;
    Hold(ScreenCentreOf(name), fingerId);
    return true;
}

void GameHarness::Hold(Vector2 point, int fingerId) {
    // Kept so that Release can lift the finger where it went down; a second Hold with the same id
    // replaces the point.
    held_[fingerId] = point;
    Input::InjectTouch(fingerId, point, true);
    Step(1);
}

void GameHarness::Release(int fingerId) {
    auto it = held_.find(fingerId);
    if (it == held_.end()) return;
    // The point is read before the erase, which invalidates the iterator.
    Input::InjectTouch(fingerId, it->second, false);
    held_.erase(it);
    Step(1);
}

void GameHarness::CloseFirstRun() {
    if (auto* g = dynamic_cast<Game*>(Menus::GameScript.get())) g->TutorialActive = false;
    if (Menus::LoginMenu) Menus::LoginMenu->SetActive(false);
}

bool GameHarness::PastFirstRun() {
    if (!StepUntil([] { return Remotes::ServerTimeSynced; })) return false;
    CloseFirstRun();
    StepSeconds(1);
    return true;
}
