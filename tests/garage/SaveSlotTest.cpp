/*
 * Checks what the save slot menu shows and what saving a car writes. Most tests put values in
 * Saver first and then ask the game, because a slot's state is worked out from the stored unlock
 * value, car data and date. SlotsUnlocked is the index of the last open slot, not a count, so 1
 * opens slots 0 and 1. SlotButtonDisplay makes the decisions without any widgets, and the
 * ShowSlots test then checks that the same results reach buttons, texts and boxes. Saving is
 * tested in the other direction, from the player's car to the store and the file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "GarageFixture.h"
#include "engine/core/DateTime.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

using namespace engine;
using SlotsStates = Game::SlotsStates;

class SaveSlotTest : public GarageTest {};

TEST_F(SaveSlotTest, LockedSlotsAndTheNextOneForSale) {
    // Slots 0 and 1 are open, which makes slot 2 the next one for sale.
    Saver::Set("SlotsUnlocked", 1);
    struct Case {
        SlotsStates state;
        int slot;
        bool interactable, priceShown, dateShown;
    };
    // Only the Build state sells slots: slot 2 can be pressed and shows a price there, but is
    // disabled in Play and Share. Slots 3 and 4 stay disabled with no price, as slots are sold in
    // order.
    const Case cases[] = {
        {SlotsStates::Build, 0, true, false, true},  {SlotsStates::Build, 1, true, false, true},
        {SlotsStates::Build, 2, true, true, false},  {SlotsStates::Build, 3, false, false, false},
        {SlotsStates::Build, 4, false, false, false}, {SlotsStates::Play, 2, false, false, false},
        {SlotsStates::Share, 2, false, false, false}, {SlotsStates::Play, 1, true, false, true},
    };
    for (const Case& c : cases) {
        const auto d = game.SlotButtonDisplay(c.slot, c.state);
        SCOPED_TRACE(testing::Message() << "state " << static_cast<int>(c.state) << " slot " << c.slot);
        EXPECT_EQ(d.Interactable, c.interactable);
        EXPECT_EQ(d.PriceShown, c.priceShown);
        EXPECT_EQ(d.DateShown, c.dateShown);
    }
    EXPECT_EQ(game.SlotButtonDisplay(2, SlotsStates::Build).PriceText, "-200");
    // The price text is filled in even for an open slot. PriceShown, not an empty text, is what
    // hides it.
    EXPECT_EQ(game.SlotButtonDisplay(1, SlotsStates::Build).PriceText, "-20");
    // A sixth slot has no price in the table: no text, no crash.
    EXPECT_EQ(game.SlotButtonDisplay(5, SlotsStates::Build).PriceText, "");
}

TEST_F(SaveSlotTest, DatesOfUsedSlots) {
    Saver::Set("SlotsUnlocked", 2);
    Saver::Set("SlotData0", game.DefaultCarString);  // filled at start-up, never saved since
    Saver::Set("SlotData1", game.DefaultCarString);
    // Slot 1 gets both data and a date, slot 0 only data and slot 2 neither, although all three
    // are open.
    Saver::Set("SlotDate1", DateTime(2024, 3, 5, 18, 30, 0));
    // A slot that holds a car but no date shows this fixed fallback.
    EXPECT_EQ(game.SlotButtonDisplay(0, SlotsStates::Play).DateText, "01/01/2011");
    // Month comes first: 5 March, not 3 May.
    EXPECT_EQ(game.SlotButtonDisplay(1, SlotsStates::Play).DateText, "03/05/2024");
    EXPECT_EQ(game.SlotButtonDisplay(2, SlotsStates::Play).DateText, "");  // empty slot
}

TEST_F(SaveSlotTest, SavingStoresCarZeroInTheSelectedSlotAndWritesTheFile) {
    // The clock is set to 09:15 UTC with an offset of 120 minutes. The slot's date must be local
    // time, hence the 11:15 expected below.
    clock->unixMillis = DateTime(2024, 3, 5, 9, 15, 0).ToUnixMillis();
    clock->offsetMinutes = 120;
    Game::CData[0] = std::make_shared<Game::ACreation>();
    // The car is read from a string and must be written back as exactly the same string, so this
    // also checks that nothing is lost or reordered on the way.
    Game::CData[0]->BlockDictionary = game.DataStringToDictionary(game.DefaultCarString);
    game.SelectedSaveSlot = 3;
    game.SaveGunData();
    EXPECT_EQ(Saver::Get("SlotData3"), game.DefaultCarString);
    EXPECT_EQ(Saver::GetDate("SlotDate3"), DateTime(2024, 3, 5, 11, 15, 0));
    // Saving a car has to reach the disk at once instead of waiting for a later save.
    EXPECT_FALSE(Saver::needsSave());
    EXPECT_TRUE(std::filesystem::exists(folder / Saver::Format::FileName));
}

// This relies on CData[0] being empty at the start, though CData is static and the test above
// fills it.
TEST_F(SaveSlotTest, SavingWithoutAPlayerCarWritesNothing) {
    engine::LogCapture log;
    game.SaveGunData();
    EXPECT_EQ(Saver::Get("SlotData0"), "");
    EXPECT_TRUE(log.Contains(LogType::Error, "no player car"));
}

TEST_F(SaveSlotTest, ShowSlotsSetsTheWidgets) {
    GameObject* menu = GameObject::Create("SlotsMenu");
    // The menu starts hidden so that the check after ShowSlots proves that the call opened it.
    menu->SetActive(false);
    game.SlotsMenu = menu;
    // The four lists run in parallel: entry i of each belongs to slot i, so they must be filled in
    // the same order and to the same length.
    for (int i = 0; i < 5; ++i) {
        GameObject* button = GameObject::Create("Slot" + std::to_string(i));
        game.SlotsButtons.push_back(button->AddComponent<Button>());
        game.SlotsButtonCosts.push_back(GameObject::Create("Cost")->AddComponent<Text>());
        game.SlotsButtonDates.push_back(GameObject::Create("Date")->AddComponent<Text>());
        GameObject* box = GameObject::Create("Box");
        game.SlotsChallengeBoxes.push_back(box);
    }
    Saver::Set("SlotsUnlocked", 1);
    Saver::Set("SlotData1", game.DefaultCarString);
    Saver::Set("SlotDate1", DateTime(2024, 3, 5, 8, 0, 0));
    game.ShowSlots(SlotsStates::Build);
    EXPECT_EQ(game.CurrentSlotsState, SlotsStates::Build);
    EXPECT_TRUE(menu->activeSelf());
    // The build challenge's box on the open slots only.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(game.SlotsChallengeBoxes[i]->activeSelf(), i <= 1) << i;
    EXPECT_TRUE(game.SlotsButtons[2]->interactable());
    EXPECT_TRUE(game.SlotsButtonCosts[2]->gameObject()->activeSelf());
    EXPECT_EQ(game.SlotsButtonCosts[2]->text, "-200");
    EXPECT_FALSE(game.SlotsButtons[3]->interactable());
    EXPECT_FALSE(game.SlotsButtonCosts[3]->gameObject()->activeSelf());
    EXPECT_FALSE(game.SlotsButtonDates[3]->gameObject()->activeSelf());
    EXPECT_EQ(game.SlotsButtonDates[1]->text, "03/05/2024");
    EXPECT_TRUE(game.SlotsButtonDates[0]->gameObject()->activeSelf());
    // Slot 0 is open but holds no car, so its date widget is shown with an empty text.
    EXPECT_EQ(game.SlotsButtonDates[0]->text, "");

    // The second call has to undo what the first one showed: slot 2 was for sale in Build and must
    // now lose both its price and its button.
    game.ShowSlots(SlotsStates::Play);
    EXPECT_FALSE(game.SlotsButtons[2]->interactable());
    EXPECT_FALSE(game.SlotsButtonCosts[2]->gameObject()->activeSelf());
}

TEST_F(SaveSlotTest, DamagedUnlockCountStillOpensSlotZero) {
    // A negative value must not lock the player out of every slot.
    Saver::Set("SlotsUnlocked", -40);
    EXPECT_TRUE(game.SlotButtonDisplay(0, SlotsStates::Play).Interactable);
    EXPECT_FALSE(game.SlotButtonDisplay(1, SlotsStates::Play).Interactable);
}
