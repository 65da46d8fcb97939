// The build editor in the real game scene: from the main menu to the grid, touch gestures on the
// car, the inventory, leaving with or without saving, and the test drive's round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/Selectable.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "engine/ui/Slider.h"
#include "garage/Game.h"
#include "garage/InterfaceLookup.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

// A returning player in the main menu, slot 0 holding the default car.
class BuildEditor : public ::testing::Test {
protected:
    void SetUp() override {
        game = std::make_unique<GameHarness>();
        g = dynamic_cast<Game*>(Menus::GameScript.get());
        ASSERT_NE(g, nullptr);
        Menus::Hid("Login");
        g->TutorialActive = false;
        Saver::Set("SlotData0", g->DefaultCarString);
        Saver::Set("SeenGridTut", true);
        g->ReturnToMain();
        game->Step(2);
    }

    void OpenEditor(int level = 1) {
        Saver::Set("Experience", g->TotalExperienceAtLevel(level));
        ASSERT_TRUE(game->Press("MainCar"));
        ASSERT_TRUE(game->Press("CarBuild"));
        ASSERT_TRUE(game->Press("SlotsButton0"));
        ASSERT_TRUE(game->IsShown("GridMenu"));
        const int grid = g->HighestGrid(level);
        ASSERT_TRUE(game->Press("GridButton" + std::to_string(grid)));
        ASSERT_TRUE(game->IsShown("InventoryMenu"));
        // Let the camera settle on the grid.
        game->StepSeconds(3);
    }

    Game::ACreation& Car() { return *Game::CData[0]; }
    int Blocks() { return Car().BlockDictionary.Count(); }
    bool Interactable(const std::string& name) {
        auto* s = game->Find(name)->GetComponent<Selectable>();
        return s && s->IsInteractable();
    }
    // Where a cell's face centre shows on the screen.
    Vector2 ScreenOf(Vector3 cellFace) {
        Vector3 world = g->TheGrid->TransformPoint(cellFace);
        Vector3 p = Camera::main()->WorldToScreenPoint(world);
        return {p.x, p.y};
    }
    int FloorCubes() {
        int n = 0;
        for (Transform* c : g->TheGrid->children())
            if (c->gameObject()->name.rfind("GridCubePrefab", 0) == 0 && c->gameObject()->activeSelf()) ++n;
        return n;
    }

    std::unique_ptr<GameHarness> game;
    Game* g = nullptr;
};

}  // namespace

TEST_F(BuildEditor, TheGameCameraIsTheMainCameraAndHidesTheInterfaceAndPreviewLayers) {
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->gameObject(), g->gameObject());
    EXPECT_EQ(cam->cullingMask & (1 << 5), 0);
    EXPECT_EQ(cam->cullingMask & (1 << 30), 0);
    EXPECT_NE(cam->cullingMask & (1 << 11), 0);
}

TEST_F(BuildEditor, GridMenuOpensTheSizeOfTheLevel) {
    struct Case {
        int level, grid, cubes;
    };
    for (const Case c : {Case{14, 0, 16}, Case{15, 1, 20}, Case{61, 3, 25}}) {
        SCOPED_TRACE(c.level);
        Saver::Set("Experience", g->TotalExperienceAtLevel(c.level));
        g->ShowGrid();
        for (int b = 0; b < 5; ++b) {
            EXPECT_EQ(Interactable("GridButton" + std::to_string(b)), b == c.grid) << b;
            EXPECT_EQ(game->IsShown("GridUnlockBox" + std::to_string(b)), b > c.grid) << b;
        }
        EXPECT_EQ(game->TextOf("GridUnlockValue1"), "15");
        g->MoveToBuild(c.grid);
        game->Step(1);
        EXPECT_EQ(FloorCubes(), c.cubes);
        EXPECT_EQ(Blocks(), 11);
        g->ExitBuild();
        Menus::Hid("CarMenu");
    }
}

TEST_F(BuildEditor, OneMoveIsATapTwoAreADragThatKeepsTurning) {
    OpenEditor();
    ASSERT_TRUE(game->Press("InventoryButton0"));  // the plain block
    EXPECT_EQ(g->SelectedInventorySlot, 0);
    const Vector2 top = ScreenOf(Vector3(0, 0.5f, 0));  // the top face of the block at (0, 0, 0)

    // Down, one small movement, up: still a tap, and the block goes on that face.
    game->Hold(top);
    game->Hold(top + Vector2(2, 0));
    game->Release();
    game->Step(1);
    EXPECT_EQ(Blocks(), 12);
    EXPECT_TRUE(Car().BlockDictionary.ContainsKey(Vec3(0, 1, 0)));

    // Two movements turn the camera and place nothing.
    const float angle = g->CamOffset.x;
    game->Hold(top + Vector2(0, -200));
    game->Hold(top + Vector2(40, -200));
    game->Hold(top + Vector2(120, -200));
    EXPECT_LT(g->CamOffset.x, angle);
    game->Release();
    game->Step(1);
    EXPECT_EQ(Blocks(), 12);
    // Released, the turn goes on and slows down.
    const float a0 = g->CamOffset.x;
    game->Step(1);
    const float a1 = g->CamOffset.x;
    game->Step(1);
    const float a2 = g->CamOffset.x;
    EXPECT_LT(a1, a0);
    EXPECT_LT(a2, a1);
    EXPECT_LT(std::fabs(a2 - a1), std::fabs(a1 - a0));
    game->StepSeconds(2);

    // A finger held still stops the turning at once.
    game->Hold(top + Vector2(0, -200));
    game->Hold(top + Vector2(40, -200));
    game->Hold(top + Vector2(120, -200));
    game->Step(20);  // stationary
    game->Release();
    game->Step(1);
    const float b0 = g->CamOffset.x;
    game->StepSeconds(1);
    EXPECT_NEAR(g->CamOffset.x, b0, std::fabs(a1 - a0) * 0.1f);
    EXPECT_EQ(Blocks(), 12);
}

TEST_F(BuildEditor, PinchZoomsWithinItsLimitsAndLiftingTheFingersPlacesNothing) {
    OpenEditor();
    ASSERT_TRUE(game->Press("InventoryButton0"));
    const Vector2 top = ScreenOf(Vector3(0, 0.5f, 0));
    game->Hold(top, 1);
    game->Hold(top + Vector2(10, 0), 2);
    for (int i = 1; i <= 10; ++i) game->Hold(top + Vector2(10 + 300.0f * i, 0), 2);
    EXPECT_EQ(g->CameraTargetZoom, 27);
    for (int i = 10; i >= 0; --i) game->Hold(top + Vector2(10 + 300.0f * i, 0), 2);
    for (int i = 0; i < 10; ++i) game->Hold(top + Vector2(10 + (i % 2 ? 1 : 2), 0), 2);
    EXPECT_GT(g->CameraTargetZoom, 27);
    game->Hold(top + Vector2(1500, 0), 1);
    game->Hold(top + Vector2(0, 0), 1);
    game->Hold(top + Vector2(2, 0), 2);
    EXPECT_EQ(g->CameraTargetZoom, 100);
    // One finger after the other, both over the block's top face.
    game->Release(2);
    game->Release(1);
    game->Step(2);
    EXPECT_EQ(Blocks(), 11);
    EXPECT_GE(g->CamOffset.y, 0);
    EXPECT_LE(g->CamOffset.y, 1);
}

TEST_F(BuildEditor, AnInventoryPressPlacesNothingBehindIt) {
    OpenEditor();
    ASSERT_TRUE(game->Press("InventoryButton0"));
    const Vector2 top = ScreenOf(Vector3(0, 0.5f, 0));
    // Put the slot button right over the face.
    Transform* button = game->Find("InventoryButton1")->transform();
    const Vector2 off = top - game->ScreenCentreOf("InventoryButton1");
    button->SetPosition(button->position() + Vector3(off.x, off.y, 0));
    game->Step(1);
    ASSERT_LT((game->ScreenCentreOf("InventoryButton1") - top).magnitude(), 2);
    ASSERT_TRUE(game->Press("InventoryButton1"));
    EXPECT_EQ(g->SelectedInventorySlot, 1);
    EXPECT_EQ(Blocks(), 11);
}

TEST_F(BuildEditor, BackLeavesAnUnchangedCarAndAsksForAChangedOne) {
    OpenEditor();
    ASSERT_TRUE(game->Press("InventoryBack"));
    EXPECT_FALSE(game->IsShown("InventoryMenu"));
    EXPECT_FALSE(game->IsShown("SaveOrTrashMenu"));
    EXPECT_TRUE(game->IsShown("CarMenu"));
    Menus::Hid("CarMenu");

    // Changed, then thrown away: the slot keeps its car.
    g->MoveToBuild(0);
    game->Step(2);
    g->SwitchInventory(0, 0);
    ASSERT_NE(g->CreateBlock(0, 0, 0, Vec3(0, 1, 0), Vector3::up(), false, 0, g->CurrentBlockIndex, 2), nullptr);
    ASSERT_TRUE(game->Press("InventoryBack"));
    ASSERT_TRUE(game->IsShown("SaveOrTrashMenu"));
    ASSERT_TRUE(game->Press("SaveOrTrashTrash"));
    EXPECT_FALSE(game->IsShown("SaveOrTrashMenu"));
    EXPECT_FALSE(game->IsShown("InventoryMenu"));
    EXPECT_EQ(Saver::Get("SlotData0"), g->DefaultCarString);
    EXPECT_FALSE(g->TestDrive);

    // Changed and saved.
    Menus::Hid("CarMenu");
    g->MoveToBuild(0);
    game->Step(2);
    ASSERT_NE(g->CreateBlock(0, 0, 0, Vec3(0, 1, 0), Vector3::up(), false, 0, g->CurrentBlockIndex, 2), nullptr);
    ASSERT_TRUE(game->Press("InventoryBack"));
    ASSERT_TRUE(game->Press("SaveOrTrashSave"));
    EXPECT_EQ(g->DataStringToDictionary(Saver::Get("SlotData0")).Count(), 12);

    // A car without a seat is held back with the seat's arrow on the parts page.
    Menus::Hid("CarMenu");
    g->MoveToBuild(0);
    game->Step(2);
    const Vec3 seatCell(0, 1, -1);
    g->RemoveBlock((*Car().BlockDictionary.Find(seatCell))->Block.get(), seatCell);
    ASSERT_TRUE(game->Press("InventoryBack"));
    EXPECT_FALSE(game->IsShown("SaveOrTrashMenu"));
    EXPECT_TRUE(game->IsShown("InventoryMenu"));
    EXPECT_EQ(g->CurrentInventoryGroup, 2);
    EXPECT_TRUE(game->IsShown("InventoryMinimumArrow0"));
    EXPECT_FALSE(game->IsShown("InventoryMinimumArrow1"));
}

TEST_F(BuildEditor, TestDriveHandOffAndReturnToTheSameGrid) {
    OpenEditor(15);
    ASSERT_EQ(g->SelectedGrid, 1);
    ASSERT_NE(g->CreateBlock(0, 0, 0, Vec3(0, 0, -2), Vector3(0, 0, -1), false, 0, g->CurrentBlockIndex, 1), nullptr);
    const std::string tested = Game::DataDictionaryToString(Car().BlockDictionary);
    ASSERT_TRUE(game->Press("InventoryTest"));
    EXPECT_TRUE(g->TestDrive);
    EXPECT_EQ(g->TestDriveData, tested);
    ASSERT_TRUE(game->StepUntil([] { return Menus::GameMode == 1 && Game::CData.size() == 1 && Game::CData[0]; }));
    EXPECT_TRUE(game->StepUntil([&] { return game->IsShown("InGameMenu"); }, 5));
    EXPECT_EQ(Saver::Get("SlotData0"), g->DefaultCarString);  // a test drive saves nothing

    Menus::Menu->ButtonWasPressedBroadcast("PauseEndGame");
    ASSERT_TRUE(game->StepUntil([&] { return Menus::GameMode == 0 && game->IsShown("InventoryMenu"); }));
    EXPECT_FALSE(g->TestDrive);
    EXPECT_EQ(g->SelectedGrid, 1);
    EXPECT_EQ(Game::DataDictionaryToString(Car().BlockDictionary), tested);
    EXPECT_FALSE(game->IsShown("MainMenu"));
    EXPECT_FALSE(game->IsShown("TickerMenu"));
}

namespace {

// The slot button's previews: its children off the interface layer.
std::vector<GameObject*> Previews(GameObject* button) {
    std::vector<GameObject*> out;
    for (Transform* c : button->transform()->children())
        if (c->gameObject()->layer != 5) out.push_back(c->gameObject());
    return out;
}

}  // namespace

TEST_F(BuildEditor, InventoryPagesPiecesAndPreviews) {
    OpenEditor();
    // The parts page has nine types: the tenth slot is empty and inert.
    g->ShowInventory(2);
    EXPECT_EQ(Previews(game->Find("InventoryButton8")).size(), 1u);
    EXPECT_TRUE(Previews(game->Find("InventoryButton9")).empty());
    ASSERT_TRUE(game->Press("InventoryButton9"));
    EXPECT_EQ(g->SelectedInventorySlot, -1);
    g->SwitchInventory(42, 0);
    g->SwitchInventory(0, 7);
    EXPECT_EQ(g->SelectedInventorySlot, -1);

    // The second piece of a slot becomes its first; the strip then lists the former first piece.
    g->ShowInventory(0);
    ASSERT_TRUE(game->Press("InventoryButton0"));
    ASSERT_TRUE(game->IsShown("InventoryExtensionMenu"));
    ASSERT_TRUE(game->Press("InventoryExtensionButton0"));
    EXPECT_EQ(g->SelectedInventoryPiece, 1);
    const auto& entry = *g->InventoryBlocksToShow[0];
    EXPECT_EQ(entry.BlocksToUse[0].Piece, 1);
    EXPECT_EQ(entry.BlocksToUse[1].Piece, 0);
    auto previews = Previews(game->Find("InventoryButton0"));
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0], g->CraftTypes[0].Pieces[1].Inv.get());
    EXPECT_TRUE(previews[0]->activeSelf());
    EXPECT_TRUE(game->IsShown("InventoryLock0"));  // piece 1 is bought, not free
    ASSERT_EQ(Previews(game->Find("InventoryExtensionButton0")).size(), 1u);
    EXPECT_EQ(Previews(game->Find("InventoryExtensionButton0"))[0], g->CraftTypes[0].Pieces[0].Inv.get());
    // Every press of a slot with several pieces opens the strip.
    ASSERT_TRUE(game->Press("InventoryButton0"));
    EXPECT_TRUE(game->IsShown("InventoryExtensionMenu"));

    // The previews keep turning.
    const Quaternion before = previews[0]->transform()->localRotation();
    game->Step(10);
    EXPECT_NE(previews[0]->transform()->localRotation(), before);
}

TEST_F(BuildEditor, AmountsIndicatorsAndWeight) {
    OpenEditor();
    const std::string exhausts = ",,-1,1,0,0,0,0,24,0,13,-1,0,,1,1,0,0,0,0,24,0,14,-1,0,,-1,1,1,0,0,0,24,0,15,-1,0,,"
                                 "1,1,1,0,0,0,24,0,16,-1,0";
    g->BuildFromSave(g->DefaultCarString + exhausts, 0, true);
    ASSERT_EQ(Game::BlocksOfType(Car().BlockDictionary, 24), 4);
    g->ShowInventory(2);
    g->SwitchInventory(4, 0);  // the exhaust
    EXPECT_EQ(game->TextOf("InventoryAmount4"), "0");
    EXPECT_EQ(ui::TextOf("InventoryAmount4")->color, Color(1, 0.1f, 0.1f, 1));
    EXPECT_FALSE(game->IsShown("InventoryAmount3"));
    EXPECT_TRUE(g->BuildIndicators.empty());
    const Vec3 cell(1, 1, 1);
    g->RemoveBlock((*Car().BlockDictionary.Find(cell))->Block.get(), cell);
    EXPECT_EQ(game->TextOf("InventoryAmount4"), "1");
    EXPECT_EQ(ui::TextOf("InventoryAmount4")->color, Color::white());
    EXPECT_FALSE(g->BuildIndicators.empty());

    // A seat for a car without one: only on top faces and floor cells with nothing above.
    g->BuildFromSave("0,0,0,0,0,0,0,0,1,-1,0,,1,0,0,0,0,0,0,0,2,-1,0,,1,1,0,0,0,0,0,0,3,-1,0", 0, true);
    g->SwitchInventory(0, 0);
    ASSERT_EQ(g->SelectedInventoryType, 20);
    ASSERT_FALSE(g->BuildIndicators.empty());
    for (const auto& ind : g->BuildIndicators) {
        EXPECT_EQ(ind->transform()->forward(), Vector3::up());
        const Vector3 p = ind->transform()->localPosition();
        const Vec3 below(p - Vector3(0, 0.5f, 0));
        EXPECT_FALSE(below == Vec3(1, 0, 0)) << "below a block";
    }
    // Floor cells everywhere but under the blocks, and the top of (0, 0, 0); (1, 1, 0) is the top layer.
    EXPECT_EQ(g->BuildIndicators.size(), 16u - 2u + 1u);

    // No piece selected: no indicators, also after a removal.
    ASSERT_TRUE(game->Press("InventoryX"));
    EXPECT_TRUE(game->IsShown("InventoryXHighlight"));
    EXPECT_TRUE(g->BuildIndicators.empty());
    g->RemoveBlock((*Car().BlockDictionary.Find(Vec3(1, 1, 0)))->Block.get(), Vec3(1, 1, 0));
    EXPECT_TRUE(g->BuildIndicators.empty());

    // One plain block weighs 32 kg on a gauge of 3200.
    g->BuildFromSave("0,0,0,0,0,0,0,0,1,-1,0", 0, true);
    g->CalculateSturdiness();
    game->StepSeconds(1.2f);
    EXPECT_EQ(game->TextOf("InventoryWeightValue"), "32<size='26'> kg</size>");
    EXPECT_NEAR(game->Find("InventoryStatSlider")->GetComponent<Slider>()->value(), 0.01f, 1e-5f);
}

TEST_F(BuildEditor, DecalColourGoesIntoTheBlockAndStartsOverAtTheNextOpening) {
    OpenEditor();
    Saver::Set("U,26,0", true);
    g->SetDecalColor(5);
    g->ShowInventory(2);
    g->SwitchInventory(6, 0);
    EXPECT_TRUE(game->IsShown("InventoryColorButton"));
    ASSERT_NE(g->CreateBlock(26, 0, g->DecalColor, Vec3(0, 1, 0), Vector3::up(), false, 0, g->CurrentBlockIndex, 5),
              nullptr);
    EXPECT_EQ((*Car().BlockDictionary.Find(Vec3(0, 1, 0)))->Color, 5);
    g->ExitBuild();
    g->MoveToBuild(0);
    EXPECT_EQ(g->DecalColor, 0);
    // A colour outside the palette shows colour 0.
    g->SetDecalColor(900);
    EXPECT_EQ(ui::ImageOf("InventoryColorIndicator")->color, NDraw::kColors[0]);
}

TEST_F(BuildEditor, DecalColourComesFromThePickerAndClosingItKeepsNone) {
    OpenEditor();
    Saver::Set("U,26,0", true);
    g->ShowInventory(2);
    g->SwitchInventory(6, 0);
    ASSERT_TRUE(game->Press("InventoryColor"));
    EXPECT_TRUE(game->IsShown("ColorMenu"));
    EXPECT_FALSE(game->IsShown("InventoryMenu"));
    ASSERT_TRUE(game->Press("ColorPicker40"));
    EXPECT_EQ(g->DecalColor, 40);
    EXPECT_FALSE(game->IsShown("ColorMenu"));
    EXPECT_TRUE(game->IsShown("InventoryMenu"));
    EXPECT_EQ(ui::ImageOf("InventoryColorIndicator")->color, NDraw::kColors[40]);
    // Closed without a pick: nothing chosen.
    ASSERT_TRUE(game->Press("InventoryColor"));
    ASSERT_TRUE(game->Press("ColorPickerMenu"));
    EXPECT_EQ(g->DecalColor, -1);
    EXPECT_TRUE(game->IsShown("InventoryMenu"));
    EXPECT_FALSE(game->IsShown("DrawMenu"));
}

// Every face a piece could go on shows an indicator exactly when a tap on that face places it.
TEST_F(BuildEditor, IndicatorsMarkExactlyTheFacesATapAccepts) {
    OpenEditor();
    Saver::Set("U,1,0", true);
    const char* cars[] = {
        "0,0,0,0,0,0,0,0,1,-1,0,,1,0,0,0,0,0,0,0,2,-1,0,,0,1,0,0,0,0,1,0,3,-1,0",  // two blocks and a slant
        "0,0,-1,0,0,0,0,0,1,-1,0,,0,0,0,0,0,0,0,0,2,-1,0,,-1,0,-1,270,90,0,22,0,3,1,0,,0,1,-1,0,0,0,20,0,4,1,0",
    };
    struct Pick {
        int group, slot, type;
    };
    const Pick picks[] = {{0, 0, 0}, {0, 1, 1}, {2, 0, 20}, {2, 2, 22}};
    int placed = 0, refused = 0;
    for (const char* car : cars) {
        for (const Pick& pick : picks) {
            SCOPED_TRACE(testing::Message() << car << " type " << pick.type);
            // The candidate faces: every face of a stackable block and every floor top.
            std::vector<std::pair<Vec3, Vec3>> faces;  // (cell the face belongs to, direction)
            g->BuildFromSave(car, 0, true);
            for (const auto& [cell, block] : Car().BlockDictionary)
                if (g->IsStackable(block->Type))
                    for (const Vec3& d : g->Directions) faces.emplace_back(cell, d);
            for (int x = g->GridLimitLeft; x <= g->GridLimitRight; ++x)
                for (int z = g->GridLimitBack; z <= g->GridLimitFront; ++z) faces.emplace_back(Vec3(x, -1, z), Vec3(0, 1, 0));
            for (const auto& [cell, d] : faces) {
                g->BuildFromSave(car, 0, true);
                g->ShowInventory(pick.group);
                g->SwitchInventory(pick.slot, 0);
                ASSERT_EQ(g->SelectedInventoryType, pick.type);
                const Vector3 local = Vector3(static_cast<float>(cell.x), static_cast<float>(cell.y),
                                              static_cast<float>(cell.z)) +
                                      Vector3(static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)) * 0.5f;
                bool marked = false;
                for (const auto& ind : g->BuildIndicators) marked = marked || ind->transform()->localPosition() == local;
                game->Step(1);  // the previous build's objects are gone
                const Vector3 centre = g->TheGrid->TransformPoint(local);
                const Vector3 n = g->TheGrid->TransformDirection(
                    Vector3(static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)));
                const int before = Car().BlockDictionary.Count();
                g->BuildTap(Ray(centre + n * 0.4f, -n));
                const bool tapPlaced = Car().BlockDictionary.Count() > before;
                EXPECT_EQ(marked, tapPlaced) << "face of " << cell.ToString() << " toward " << d.ToString();
                (tapPlaced ? placed : refused)++;
            }
        }
    }
    // Both answers come up often.
    EXPECT_GT(placed, 20);
    EXPECT_GT(refused, 20);
}

TEST_F(BuildEditor, GarageScreensAndTheirBackButtons) {
    // The launch's unlock check brings the code.
    ASSERT_TRUE(game->StepUntil([] { return !Saver::Get("code").empty(); }));
    ASSERT_TRUE(game->Press("MainSettings"));
    EXPECT_TRUE(game->IsShown("SettingsMenu"));
    EXPECT_EQ(game->TextOf("SettingsFriendCode"), "MY FRIEND CODE: " + Saver::Get("code"));
    const bool muted = Menus::MuteMusic;
    ASSERT_TRUE(game->Press("SettingsMusic"));
    EXPECT_NE(Menus::MuteMusic, muted);
    EXPECT_EQ(game->IsShown("SettingsMusicMuted"), Menus::MuteMusic);
    ASSERT_TRUE(game->Press("SettingsBack"));

    ASSERT_TRUE(game->Press("MainCar"));
    EXPECT_TRUE(Interactable("CarShare"));  // slot 0 holds a car
    ASSERT_TRUE(game->Press("CarBuild"));
    ASSERT_TRUE(game->Press("SlotsBack"));
    EXPECT_TRUE(game->IsShown("CarMenu"));
    ASSERT_TRUE(game->Press("CarBuild"));
    // A slot not bought yet opens no grid (without diamonds it only says so).
    Menus::Menu->ButtonWasPressedBroadcast("SlotsButton3");
    EXPECT_FALSE(game->IsShown("GridMenu"));
    Menus::Hid("Popup");
    ASSERT_TRUE(game->Press("SlotsButton0"));
    ASSERT_TRUE(game->Press("GridBack"));
    EXPECT_TRUE(game->IsShown("CarMenu"));
    EXPECT_FALSE(game->IsShown("GridMenu"));

    // The grid hint is shown once.
    Saver::Set("SeenGridTut", false);
    ASSERT_TRUE(game->Press("CarBuild"));
    ASSERT_TRUE(game->Press("SlotsButton0"));
    EXPECT_TRUE(game->IsShown("Popup"));
    EXPECT_TRUE(Saver::GetBoolean("SeenGridTut"));
}

TEST_F(BuildEditor, ALockedPieceOpensTheUnlockScreenAndComesBackToTheInventory) {
    OpenEditor();
    ASSERT_TRUE(game->Press("InventoryButton1"));  // the slant: its first piece is bought, not free
    ASSERT_FALSE(g->PieceUnlocked(1, 0));
    const Vector3 n = g->TheGrid->TransformDirection(Vector3::up());
    g->BuildTap(Ray(g->TheGrid->TransformPoint(Vector3(0, 0.9f, 0)), -n));
    EXPECT_EQ(Blocks(), 11);
    EXPECT_TRUE(game->IsShown("UnlockMenu"));
    EXPECT_FALSE(game->IsShown("InventoryMenu"));
    EXPECT_TRUE(g->UnlockCameFromInventory);
    EXPECT_EQ(game->TextOf("PopupText"), "You have not unlocked this item");
    // The editing routine waits while the unlock screen is up.
    const Vector3 target = g->CameraTargetDestination;
    g->CamOffset.x += 1;
    game->Step(3);
    EXPECT_EQ(g->CameraTargetDestination, target);

    Menus::Hid("Popup");
    Menus::Menu->ButtonWasPressedBroadcast("UnlockBack");
    EXPECT_FALSE(game->IsShown("UnlockMenu"));
    EXPECT_TRUE(game->IsShown("InventoryMenu"));
    EXPECT_FALSE(g->UnlockCameFromInventory);
    game->Step(1);
    EXPECT_NE(g->CameraTargetDestination, target);
}
