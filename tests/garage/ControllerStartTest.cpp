// The game controller's start-up in a small game scene, its one-second tick, the return to the
// main menu, the tracked angle of the player's wheels and the layer change of a tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "ControllerScene.h"
#include "engine/core/Log.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"

using namespace engine;
using Types = Game::Types;

TEST_F(ControllerTest, FirstLaunchPreparesTheTutorialAndOpensTheMenus) {
    // Created before Boot() so that it catches what start-up logs; the last check of the test
    // depends on that.
    LogCapture log;
    Boot();
    EXPECT_TRUE(Saver::GetBoolean("LaunchedBefore"));
    EXPECT_TRUE(g->TutorialActive);
    EXPECT_EQ(Saver::Get("SlotData0"), "");  // the tutorial has the player build the first car
    // While the tutorial is active, these parts of the main menu cannot be pressed.
    for (const char* locked : {"MainShop", "MainAvatar", "MainCrew"}) EXPECT_FALSE(Interactable(locked)) << locked;
    EXPECT_FALSE(Menus::PlayerName.empty());
    // The name in use and the saved one must be equal, or the player would have another name at
    // the next launch.
    EXPECT_EQ(Saver::Get("PlayerName"), Menus::PlayerName);
    EXPECT_TRUE(std::filesystem::exists(folder / Saver::Format::FileName));

    // The switch to the menus ran last: the main menu is up, with nothing to play yet, and the
    // name entry has been offered.
    EXPECT_EQ(Menus::GameMode, 0);
    EXPECT_TRUE(Shown("MainMenu"));
    EXPECT_TRUE(Shown("TickerMenu"));
    EXPECT_FALSE(Interactable("MainPlay"));
    EXPECT_TRUE(Saver::GetBoolean("EnteredPlayerName"));
    EXPECT_EQ(Game::CData.size(), 8u);

    // Scene preparation.
    EXPECT_FALSE(Shown("InventoryExtensionMenu"));
    EXPECT_FALSE(Shown("DebugMenu"));  // not a development build
    ASSERT_TRUE(g->HealthBarPrefab);   // found by its name
    // The scene leaves the template active, so this shows that start-up switched it off.
    EXPECT_FALSE(g->HealthBarPrefab->activeSelf());
    ASSERT_TRUE(Menus::FadeMenu);
    EXPECT_EQ(Menus::FadeMenu->transform()->localPosition().z, -200);
    EXPECT_EQ(RenderSettings::ambientLight, Color(0.75f, 0.75f, 0.75f, 1));
    ASSERT_TRUE(g->DirectionalLight);
    EXPECT_NEAR(g->DirectionalLightStartingRotation.x, 50, 1e-3f);
    // The scene's own value comes back in the range from 0 to 360, not as -30.
    EXPECT_NEAR(g->DirectionalLightStartingRotation.y, 330, 1e-3f);
    ASSERT_EQ(g->ShadowMats.size(), 20u);
    EXPECT_EQ(g->ShadowMats[0]->color().a, 0);
    // The alphas run from 0 for the first material to 0.475 for the last, which equals 19 steps of
    // 0.025.
    EXPECT_FLOAT_EQ(g->ShadowMats[19]->color().a, 0.475f);
    // The entries must be separate materials, since a shared one could hold only a single alpha.
    EXPECT_NE(g->ShadowMats[0], g->ShadowMats[1]);
    // The offsets to all neighbours of a cell: 3 * 3 * 3 = 27 combinations of -1, 0 and 1, less
    // the cell itself.
    ASSERT_EQ(g->DirectionsAll.size(), 26u);
    EXPECT_EQ(g->DirectionsAll.front(), Vec3(-1, -1, -1));
    EXPECT_EQ(g->DirectionsAll.back(), Vec3(1, 1, 1));
    for (const Vec3& d : g->DirectionsAll) EXPECT_NE(d, Vec3(0, 0, 0));
    // The vectors are compared in order, so the order of the six faces is fixed too: x and z
    // differ in which sign comes first.
    EXPECT_EQ(g->Directions, (std::vector<Vec3>{Vec3(-1, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, -1, 0),
                                                 Vec3(0, 0, 1), Vec3(0, 0, -1)}));
    EXPECT_FALSE(log.Contains(LogType::Warning, "not registered"));
}

TEST_F(ControllerTest, TheCatalogueReadsTheTunableTheFrameworkRegistered) {
    // A value the server sent on an earlier run: registered before the catalogue is built.
    Saver::Set("ScaleLateGameGrind", 2.0f);
    Saver::Set("RefreshedTunes", true);
    LogCapture log;
    Boot();
    EXPECT_FLOAT_EQ(Menus::Tune("ScaleLateGameGrind"), 2);
    // The cost already includes the saved scale of 2, which is possible only if the tune was
    // registered before the catalogue was built.
    EXPECT_EQ(g->CraftTypes[static_cast<size_t>(Types::Block)].Pieces[2].Cost, 500);
    EXPECT_FALSE(log.Contains(LogType::Warning, "not registered"));
    // Adding or removing a tune changes this count.
    EXPECT_EQ(Menus::TunesList.size(), 17u);
}

TEST_F(ControllerTest, LaterLaunchesKeepACarInSlotZero) {
    struct Case {
        std::string stored, expected;
    };
    // A single block of type 20 at the origin: unlike the default car, but valid, so start-up has
    // no reason to replace it.
    const std::string own = "0,0,0,0,0,0,20,0,1,-1,0";
    for (const Case& c : {Case{"", Game().DefaultCarString}, Case{own, own}}) {
        SCOPED_TRACE(c.stored);
        // Both cases run within one test, so the scene and the saved values of the first launch
        // must be gone before the second is prepared.
        Engine::Reset();
        ResetSaver();
        // These two flags make it a later launch, without the tutorial and without the offer to
        // enter a name.
        Saver::Set("LaunchedBefore", true);
        Saver::Set("EnteredPlayerName", true);
        Saver::Set("SlotData0", c.stored);
        Boot();
        EXPECT_EQ(Saver::Get("SlotData0"), c.expected);
        EXPECT_FALSE(g->TutorialActive);
        EXPECT_TRUE(Interactable("MainShop"));
        EXPECT_TRUE(Interactable("MainPlay"));
    }
}

TEST_F(ControllerTest, TickRunsOnceASecondAndRestartsWithEachModeSwitch) {
    Saver::Set("LaunchedBefore", true);
    Saver::Set("EnteredPlayerName", true);
    int ticks = 0;
    // Added before Boot(), because the first tick already runs during start-up.
    Game::TickSteps.push_back([&ticks](Game&) { ++ticks; });
    Boot();
    EXPECT_EQ(ticks, 1);  // the menu set-up starts it
    Frames(3);            // 0.75 s
    EXPECT_EQ(ticks, 1);
    Frames(1);
    EXPECT_EQ(ticks, 2);
    Frames(2);  // half-way to the next
    // The coroutine runs up to its first wait as soon as it is started, so the new tick is counted
    // without another frame.
    g->StartCoroutine(Menus::Menu->LoadGame(0));
    EXPECT_EQ(ticks, 3);  // the new set-up's tick; the old one is stopped
    Frames(3);
    // The old tick had half a second left and would have fired after two of these three frames.
    // The count of 3 shows that it was stopped and that the new second began at the switch.
    EXPECT_EQ(ticks, 3);
    Frames(1);
    EXPECT_EQ(ticks, 4);
    Frames(4);
    EXPECT_EQ(ticks, 5);
}

TEST_F(ControllerTest, ReturnToMainShowsPrestigeAndPlayOnlyWithACar) {
    Saver::Set("LaunchedBefore", true);
    Saver::Set("EnteredPlayerName", true);
    Saver::Set("SlotData0", "");
    Boot();
    Saver::Set("SlotData0", "");  // start-up filled it: take it away again
    Saver::Set("Prestige", 3);
    g->ReturnToMain();
    EXPECT_TRUE(Shown("MainPrestigeBox"));
    EXPECT_EQ(TextOf("MainPrestigeValue"), "3");
    EXPECT_FALSE(Interactable("MainPlay"));
    EXPECT_FALSE(g->UsingAnySaveSlot());

    Saver::Set("Prestige", 0);
    // Only the fifth slot holds a car, so the search has to go through all the slots and not just
    // the first.
    Saver::Set("SlotData4", g->DefaultCarString);  // the last of the five slots
    g->ReturnToMain();
    EXPECT_FALSE(Shown("MainPrestigeBox"));
    EXPECT_FALSE(Shown("MainPrestigeValue"));
    EXPECT_TRUE(Interactable("MainPlay"));
}

TEST_F(ControllerTest, ControllerWithoutTheFrameworkDoesNotStart) {
    LogCapture log;
    // The object has the usual name but no Menus, so the missing component is what stops the
    // controller.
    GameObject* go = GameObject::Create("FrameworkObject");
    Game* lone = go->AddComponent<Game>();
    Frames(1);
    EXPECT_TRUE(log.Contains(LogType::Error, "no framework component"));
    // Start-up gave up before building the catalogue.
    EXPECT_TRUE(lone->CraftTypes.empty());
}

TEST(TrackedAngle, FollowsThePitchTheShortWayAndWrapsIntoRange) {
    // Sine and cosine of 30 degrees, from which the tilted forward and up vectors are made; right
    // stays on the x axis.
    const float s = 0.5f, c = 0.8660254f;
    struct Case {
        const char* what;
        float start;
        Vector3 forward, up, right;
        float dt, expected;
    };
    // From 20 to 14 in 0.1 s is three tenths of the way to level, while a full second reaches the
    // target. From 170 the short way to -30 goes up by 160 to 330, which wraps to -30. With up
    // lying level there is no pitch to follow, so the angle is kept and only wrapped: 185 - 360 =
    // -175 and -185 + 360 = 175.
    const Case cases[] = {
        {"level, a tenth of a second", 20, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, 0.1f, 14},
        {"nose down 30", 0, {0, -s, c}, {0, c, s}, {1, 0, 0}, 1, -30},
        {"nose up 30", 0, {0, s, c}, {0, c, -s}, {1, 0, 0}, 1, 30},
        {"through 180 the short way", 170, {0, -s, c}, {0, c, s}, {1, 0, 0}, 1, -30},
        {"on its side: kept, then wrapped", 185, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}, 1, -175},
        {"on its side, below -180", -185, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}, 1, 175},
        {"on its side, in range", 40, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}, 1, 40},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_NEAR(Game::TrackAngle(k.start, k.forward, k.up, k.right, k.dt), k.expected, 1e-3f);
    }
}

TEST(ChangeLayers, EveryDescendantButNotTheRoot) {
    // A plain TEST has no fixture to prepare the engine, so it is reset here and again at the end.
    Engine::Reset();
    GameObject* root = GameObject::Create("Root");
    root->layer = 3;
    GameObject* child = GameObject::Create("Child");
    GameObject* grandchild = GameObject::Create("Grandchild");
    child->transform()->SetParent(root->transform());
    grandchild->transform()->SetParent(child->transform());
    Game::ChangeLayersRecursively(root->transform(), 9);
    // The root keeps its layer; a caller that wants it changed must set it separately.
    EXPECT_EQ(root->layer, 3);
    EXPECT_EQ(child->layer, 9);
    // The grandchild shows that the change goes below the direct children.
    EXPECT_EQ(grandchild->layer, 9);
    Game::ChangeLayersRecursively(grandchild->transform(), 12);  // no children: nothing changes
    EXPECT_EQ(grandchild->layer, 9);
    Engine::Reset();
}
