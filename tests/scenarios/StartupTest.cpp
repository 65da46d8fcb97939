// The start-up scene from launch into the game scene: the consent question, the server
// check-in with its popup, the one unlock check of a launch and the loading bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "server/Server.h"
#include "services/Remotes.h"
#include "services/Splash.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

GameHarness::Options StartupScene() {
    GameHarness::Options o;
    o.scene = 0;
    return o;
}

GameObject* InScene(const std::string& path) {
    const std::string root = path.substr(0, path.find('/'));
    for (GameObject* r : World::Roots()) {
        if (r->name != root) continue;
        if (root == path) return r;
        Transform* t = r->transform()->Find(path.substr(root.size() + 1));
        return t ? t->gameObject() : nullptr;
    }
    return nullptr;
}

Splash* TheSplash() {
    GameObject* go = InScene("Splash");
    return go ? go->GetComponent<Splash>() : nullptr;
}

bool Shown(const std::string& path) {
    GameObject* go = InScene(path);
    return go && go->activeInHierarchy();
}

void Click(const std::string& path) {
    GameObject* go = InScene(path);
    ASSERT_NE(go, nullptr) << path;
    go->GetComponent<Button>()->onClick.Invoke();
}

bool InGameScene() { return SceneManager::activeSceneIndex() == 1 && GameObject::Find("FrameworkObject"); }

}  // namespace

TEST(Startup, ConsentAnswersOnFileSendNoQuery) {
    for (int saved : {1, 2, 4}) {
        GameHarness h(StartupScene());
        Saver::SetInt("DataConsent", saved);
        h.StepSeconds(4.5f);
        EXPECT_EQ(h.server()->RequestCount("pubvendors"), 0) << saved;
        EXPECT_EQ(Saver::GetInt("DataConsent"), saved);
        EXPECT_FALSE(Shown("DataConsentUI/DataConsent"));
    }
}

TEST(Startup, ConsentRegionReplies) {
    {
        // Outside the region: not required, stored without asking.
        GameHarness h(StartupScene());
        h.server()->faults().SetConsent(bbserver::ConsentMode::False);
        ASSERT_TRUE(h.StepUntil([] { return Saver::GetInt("DataConsent") != 0; }, 8));
        EXPECT_EQ(Saver::GetInt("DataConsent"), 4);
        EXPECT_EQ(h.server()->RequestCount("pubvendors"), 1);
    }
    {
        // No answer in the reply: nothing stored, asked again next launch.
        GameHarness h(StartupScene());
        h.server()->faults().SetConsent(bbserver::ConsentMode::NoKey);
        ASSERT_TRUE(h.StepUntil([&] { return h.server()->RequestCount("pubvendors") == 1; }, 8));
        h.StepSeconds(1);
        EXPECT_EQ(Saver::GetInt("DataConsent"), 0);
        EXPECT_FALSE(Shown("DataConsentUI/DataConsent"));
    }
    {
        // Inside: the question waits for the player; the bar stands still meanwhile.
        GameHarness h(StartupScene());
        h.server()->faults().SetConsent(bbserver::ConsentMode::True);
        ASSERT_TRUE(h.StepUntil([] { return Shown("DataConsentUI/DataConsent"); }, 8));
        const float width = TheSplash()->LoadingBarWidth;
        h.StepSeconds(8);
        EXPECT_TRUE(Shown("DataConsentUI/DataConsent"));
        EXPECT_FALSE(InGameScene());
        EXPECT_EQ(TheSplash()->LoadingBarWidth, width);
        EXPECT_FALSE(InScene("DataConsentUI/DataConsent/AcceptButton/AcceptButtonText")
                         ->GetComponent<engine::Text>()
                         ->text.starts_with("\""));
        Click("DataConsentUI/DataConsent/AcceptButton");
        EXPECT_FALSE(Shown("DataConsentUI/DataConsent"));
        EXPECT_EQ(Saver::GetInt("DataConsent"), 2);
        EXPECT_TRUE(h.StepUntil(InGameScene, 15));
    }
}

TEST(Startup, OneUnlockCheckPerLaunchAndTheBarStaysInItsFrame) {
    LogCapture log;
    GameHarness h(StartupScene());
    Ref<GameObject> fill = InScene("GameSplashUI/LoadingBarFill");
    ASSERT_TRUE(fill);
    float widest = 0;
    for (int frame = 0; !InGameScene(); ++frame) {
        ASSERT_LT(frame, 60 * 20) << "the game scene never loaded";
        if (fill) widest = std::max(widest, fill->GetComponent<RectTransform>()->sizeDelta().x);
        h.Step();
        // Replies of the loopback server arrive in real time.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(widest, 5.0f) << "the bar grew while waiting";
    EXPECT_LE(widest, 324.0f);
    h.StepSeconds(2);
    EXPECT_TRUE(Menus::Remote);
    EXPECT_EQ(h.server()->RequestCount("checkUnlocks.php"), 1);
    EXPECT_TRUE(Remotes::ServerTimeSynced);
    for (const LogEntry& e : log.entries()) EXPECT_NE(e.type, LogType::Error) << e.text;
}

TEST(Startup, CheckInRequiredWithTheServerDown) {
    GameHarness h(StartupScene());
    auto& faults = h.server()->faults();
    faults.SetHttp500("checkUnlocks.php", -1);
    TheSplash()->RequireInternetCheckIn = true;
    TheSplash()->AllowOfflinePlay = false;
    ASSERT_TRUE(h.StepUntil([] { return Shown("PopupUI/Popup"); }, 20));
    EXPECT_FALSE(Shown("PopupUI/Popup/PopupButtons/PopupTwo1")) << "no offline play offered";
    EXPECT_EQ(InScene("PopupUI/Popup/PopupButtons/PopupTwo2/PopupButton2Text")->GetComponent<engine::Text>()->text,
              "TRY AGAIN");

    // Still down: the popup comes back once the new check has failed, never sooner than 0.5 s.
    Click("PopupUI/Popup/PopupButtons/PopupTwo2");
    EXPECT_FALSE(Shown("PopupUI/Popup"));
    h.StepSeconds(0.4f);
    EXPECT_FALSE(Shown("PopupUI/Popup"));
    ASSERT_TRUE(h.StepUntil([] { return Shown("PopupUI/Popup"); }, 20));
    EXPECT_FALSE(InGameScene());

    // Back up: the next try syncs the clock and the game scene loads.
    faults.Clear();
    Click("PopupUI/Popup/PopupButtons/PopupTwo2");
    EXPECT_TRUE(h.StepUntil(InGameScene, 20));
    EXPECT_TRUE(Remotes::ServerTimeSynced);
}

TEST(Startup, AReplySlowerThanTheSplashStillSyncsTheClock) {
    GameHarness h(StartupScene());
    Saver::SetInt("DataConsent", 4);  // no consent query to wait for
    // The launch's check went out in the first frame, before a delay could be set: its answer is
    // let go and a slow check takes its place on the same component.
    auto* remote = dynamic_cast<Remotes*>(Menus::Remote.get());
    ASSERT_NE(remote, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    remote->StopAllCoroutines();
    h.server()->faults().SetDelay("checkUnlocks.php", 6000);
    remote->StartCheck();
    const auto start = std::chrono::steady_clock::now();
    // Frames without waiting: the splash is over long before the reply.
    for (int i = 0; i < 60 * 14 && !InGameScene(); ++i) h.Step();
    ASSERT_TRUE(InGameScene());
    ASSERT_FALSE(Remotes::ServerTimeSynced) << "the reply came before the scene change; the test proves nothing";
    // Game time stands still meanwhile, so the request stays inside its time limit.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(6500));
    EXPECT_TRUE(h.StepUntil([] { return Remotes::ServerTimeSynced; }, 3.0f));
    EXPECT_TRUE(Remotes::FinishedCheckUnlocksProcess);
}
