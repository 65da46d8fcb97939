// The garage's save-slot menu and car builder in the real game scene.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/DateTime.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"
#include "tests/harness/GameHarness.h"

using namespace engine;

namespace {

Game* TheGame() { return dynamic_cast<Game*>(Menus::GameScript.get()); }

// The default car with one record replaced.
std::string DefaultCarWith(const Game& g, const std::string& from, const std::string& to) {
    std::string s = g.DefaultCarString;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

constexpr const char* kSeatRecord = "0,1,-1,0,0,0,20,0,10,1,0";

}  // namespace

TEST(GarageScene, SlotMenuShowsPricesAndDatesOfTheScene) {
    GameHarness game;
    Game* g = TheGame();
    ASSERT_NE(g, nullptr);
    Saver::Set("SlotsUnlocked", 1);
    Saver::Set("SlotData0", g->DefaultCarString);  // filled at start-up, never saved since
    Saver::Set("SlotData1", g->DefaultCarString);
    Saver::Set("SlotDate1", DateTime(2024, 3, 5, 18, 30, 0));

    g->ShowSlots(Game::SlotsStates::Build);
    game.Step(2);
    ASSERT_TRUE(game.IsShown("SlotsMenu"));
    EXPECT_TRUE(game.IsShown("SlotsButtonCost2"));
    EXPECT_EQ(game.TextOf("SlotsButtonCost2"), "-200");
    EXPECT_FALSE(game.IsShown("SlotsButtonCost1"));
    EXPECT_FALSE(game.IsShown("SlotsButtonCost3"));
    EXPECT_TRUE(game.IsShown("SlotsButtonDate0"));
    EXPECT_EQ(game.TextOf("SlotsButtonDate0"), "01/01/2011");
    EXPECT_EQ(game.TextOf("SlotsButtonDate1"), "03/05/2024");
    EXPECT_FALSE(game.IsShown("SlotsButtonDate3"));
    auto* slot3 = game.Find("SlotsButton3")->GetComponent<Button>();
    ASSERT_NE(slot3, nullptr);
    EXPECT_FALSE(slot3->interactable());

    // For play, the slot for sale is neither priced nor pressable.
    g->ShowSlots(Game::SlotsStates::Play);
    EXPECT_FALSE(game.IsShown("SlotsButtonCost2"));
    EXPECT_FALSE(game.Find("SlotsButton2")->GetComponent<Button>()->interactable());
}

TEST(GarageScene, BuilderBuildsWhatTheReaderReads) {
    GameHarness game;
    Game* g = TheGame();
    ASSERT_NE(g, nullptr);
    for (auto& car : Game::CData) car = std::make_shared<Game::ACreation>();

    // A seat of a piece this version does not have reads as its last piece, for the arena and
    // for the editor alike.
    const std::string seatPiece3 = DefaultCarWith(*g, kSeatRecord, "0,1,-1,0,0,0,20,3,10,1,0");
    {
        LogCapture log;
        g->BuildFromSave(seatPiece3, 1, false);
        EXPECT_NE(Game::CData[1]->Seat, nullptr);
        EXPECT_EQ(Game::CData[1]->BlockDictionary.Count(), 11);
        EXPECT_FALSE(log.Contains(LogType::Warning, "default car"));
    }
    g->BuildFromSave(seatPiece3, 0, true);
    EXPECT_EQ(Game::CData[0]->BlockDictionary.Count(), 11);
    EXPECT_EQ(g->DataDictionaryToString(Game::CData[0]->BlockDictionary), g->DefaultCarString);

    // A seat of a type this version does not know is no seat: the arena gets the default car.
    {
        LogCapture log;
        g->BuildFromSave(DefaultCarWith(*g, kSeatRecord, "0,1,-1,0,0,0,35,0,10,1,0"), 1, false);
        EXPECT_TRUE(log.Contains(LogType::Warning, "building the default car"));
        EXPECT_NE(Game::CData[1]->Seat, nullptr);
        EXPECT_EQ(Game::CData[1]->BlockDictionary.Count(), 11);
    }

    // An engine the scene cannot make (its piece has no model) is caught after the build.
    Game::CraftPiece& enginePiece = g->CraftTypes[static_cast<size_t>(Game::Types::Engine)].Pieces[1];
    const Ref<GameObject> model = enginePiece.Obj;
    enginePiece.Obj = nullptr;
    {
        LogCapture log;
        g->BuildFromSave(DefaultCarWith(*g, "0,1,2,0,0,0,21,0,11,5,0", "0,1,2,0,0,0,21,1,11,5,0"), 1, false);
        EXPECT_TRUE(log.Contains(LogType::Warning, "No model for block type 21"));
        EXPECT_TRUE(log.Contains(LogType::Warning, "built without a seat, an engine or a wheel"));
        EXPECT_NE(Game::CData[1]->Engine, nullptr);
        EXPECT_EQ(Game::CData[1]->BlockDictionary.Count(), 11);
    }
    enginePiece.Obj = model;
}

TEST(GarageScene, ALockedSlotFurtherOnIsBoughtDirectly) {
    GameHarness game;
    Game* g = TheGame();
    ASSERT_NE(g, nullptr);
    g->ShowSlots(Game::SlotsStates::Build);
    const auto pressSlot3 = [&] {
        Menus::Menu->ButtonWasPressedBroadcast("SlotsButton3");
        game.Step(2);
    };
    g->AddCurrency(Game::Curr::Diamonds, 299 - g->GetCurrency(Game::Curr::Diamonds));
    pressSlot3();
    EXPECT_EQ(Saver::GetInt("SlotsUnlocked"), 0);
    EXPECT_TRUE(game.IsShown("Popup"));

    g->AddCurrency(Game::Curr::Diamonds, 1);
    pressSlot3();
    EXPECT_EQ(Saver::GetInt("SlotsUnlocked"), 3);  // slots 1 to 3 open at once
    EXPECT_EQ(g->GetCurrency(Game::Curr::Diamonds), 0);
    EXPECT_FALSE(game.IsShown("SlotsButtonCost1"));
    EXPECT_TRUE(game.IsShown("SlotsButtonDate3"));
    EXPECT_TRUE(game.IsShown("SlotsButtonCost4"));
}
