/*
 * Brings the booted game to a fixed fighting scene and lets a test change or measure it from
 * there. Both starters share one path: store the brick design in the player's save slot, set the
 * match fields on Game, hide the menus, start the LoadGame coroutine and step frames until
 * destruction is under way. They return false when the scene has no Game script or the wait runs
 * out. The harness must already have booted, because the Game is found through Menus.
 */
#include "tests/harness/MatchFrame.h"

#include "bench/brick_design.h"
#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"

namespace matchframe {

namespace {

// Past the first run, with the brick in the player's slot.
Game* BootWithBrick(GameHarness& h, const std::string& design) {
    auto* g = dynamic_cast<Game*>(Menus::GameScript.get());
    if (!g) return nullptr;
    h.Step(5);
    h.CloseFirstRun();
    h.Step(2);
    Saver::Set("SlotData" + std::to_string(g->SelectedSaveSlot), design);
    return g;
}

}  // namespace

bool StartEightCarMatch(GameHarness& h, int seed, float settle) {
    const std::string design = bench::BrickCreationString();
    Game* g = BootWithBrick(h, design);
    if (!g) return false;
    g->MatchLength = 120;
    g->MatchSeed = seed;
    Game::CData.assign(static_cast<size_t>(Game::CarSlots), nullptr);
    // Slot 0 stays null here, since the player's brick goes in through the save slot; the ids
    // 1037, 1074 and so on keep the opponents distinct.
    for (int i = 1; i < Game::CarSlots; ++i) {
        auto car = std::make_shared<Game::ACreation>();
        car->Name = "Brick" + std::to_string(i);
        car->CarData = design;
        car->DatabaseID = 1000 + 37 * i;
        Game::CData[static_cast<size_t>(i)] = car;
    }
    Menus::Hid("MainMenu");
    Menus::Hid("TickerMenu");
    g->StartCoroutine(Game::Menu->LoadGame(1));
    if (!h.StepUntil([&] { return g->IsDestruction && g->DestructionStartTime > 0; }, 20)) return false;
    h.StepSeconds(settle);
    return true;
}

bool StartTestDrive(GameHarness& h, float settle) {
    const std::string design = bench::BrickCreationString();
    Game* g = BootWithBrick(h, design);
    if (!g) return false;
    g->TestDriveData = design;
    g->TestDrive = true;
    Menus::Hid("MainMenu");
    Menus::Hid("TickerMenu");
    g->StartCoroutine(Game::Menu->LoadGame(1));
    if (!h.StepUntil([&] { return g->IsDestruction && Game::CData.size() == 1 && Game::CData[0]; }, 20)) return false;
    h.StepSeconds(settle);
    return true;
}

bool Demolish(int index) {
    auto* g = dynamic_cast<Game*>(Menus::GameScript.get());
    if (!g || index < 0 || index >= static_cast<int>(Game::CData.size()) || !Game::CData[static_cast<size_t>(index)])
        return false;
    Game::ACreation& car = *Game::CData[static_cast<size_t>(index)];
    // The joints of the whole car are broken before the single CheckAttachedBlocks call, and the
    // outcome is read from Dead. Entries whose Block is null are skipped.
    for (const auto& [cell, block] : car.BlockDictionary)
        if (block->Block) g->BreakBlockJoints(index, block->Block.get());
    g->CheckAttachedBlocks(index);
    return car.Dead;
}

int BlocksInPlay() {
    int n = 0;
    for (const auto& car : Game::CData)
        if (car) n += car->BlockDictionary.Count();
    return n;
}

}  // namespace matchframe
