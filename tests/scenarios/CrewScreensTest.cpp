// The crew screen against the stand-in server: the crew check, the join list, the invite-code
// search, joining and founding a crew.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "server/Server.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

GameHarness::Options Strict() {
    GameHarness::Options o;
    o.strictServer = true;
    return o;
}

Game* Controller() { return dynamic_cast<Game*>(Menus::GameScript.get()); }

}  // namespace

TEST(CrewScreens, Explore) {
    LogCapture log;
    GameHarness game(Strict());
    game.StepSeconds(2);
    Game* g = Controller();
    ASSERT_TRUE(g);
    Menus::Hid("Login");
    g->CrewDebug = true;
    if (auto* b = game.Find("MainCrew")->GetComponent<Button>()) b->SetInteractable(true);
    EXPECT_TRUE(game.IsShown("MainCrew"));
    EXPECT_TRUE(game.Press("MainCrew"));
    std::printf("sel=%s crew=%d login=%d popup=%d hook=%d\n", Menus::SelectedButton.c_str(), game.IsShown("CrewMenu"), game.IsShown("Login"), game.IsShown("Popup"), (bool)Game::CrewButtonHook);
    EXPECT_TRUE(game.StepUntil([&] { return game.IsShown("CrewOutMenu"); }));
    EXPECT_EQ(game.server()->RequestCount("CrewCheck.php"), 1);
    EXPECT_EQ(game.server()->RequestCount("CrewUnfilled.php"), 1);
    for (const LogEntry& e : log.entries()) std::printf("LOG %s\n", e.text.c_str());
}
