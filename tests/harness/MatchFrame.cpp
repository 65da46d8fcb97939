#include "tests/harness/MatchFrame.h"

#include <array>
#include <cstdlib>
#include <map>

#include "framework/Menus.h"
#include "framework/Saver.h"
#include "garage/Game.h"

namespace matchframe {

std::string BrickDesign() {
    std::map<std::array<int, 3>, int> indexAt;
    int index = 0;
    for (int y = 0; y < 4; ++y)
        for (int z = -2; z <= 2; ++z)
            for (int x = -2; x <= 2; ++x) indexAt[{y, z, x}] = ++index;
    std::string s;
    for (const auto& [c, i] : indexAt) {
        const int y = c[0], z = c[1], x = c[2];
        const bool wheel = y == 0 && std::abs(x) == 2 && std::abs(z) == 2;
        int type = 0, rotX = 0, rotY = 0, connected = -1;
        if (x == 0 && y == 3 && z == -1) type = 20;  // seat
        if (x == 0 && y == 3 && z == 1) type = 21;   // engine
        if (wheel) {
            type = 22;
            rotX = 270;
            rotY = x < 0 ? 90 : 270;
            connected = indexAt[{0, z, x > 0 ? 1 : -1}];
        }
        if (!s.empty()) s += ",,";
        for (int v : {x, y, z, rotX, rotY, 0, type, 0, i, connected}) s += std::to_string(v) + ",";
        s += "0";
    }
    return s;
}

bool StartEightCarMatch(GameHarness& h, int seed, float settle) {
    auto* g = dynamic_cast<Game*>(Menus::GameScript.get());
    if (!g) return false;
    h.Step(5);
    h.CloseFirstRun();
    h.Step(2);
    const std::string design = BrickDesign();
    Saver::Set("SlotData" + std::to_string(g->SelectedSaveSlot), design);
    g->MatchLength = 120;
    g->MatchSeed = seed;
    Game::CData.assign(static_cast<size_t>(Game::CarSlots), nullptr);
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

int BlocksInPlay() {
    int n = 0;
    for (const auto& car : Game::CData)
        if (car) n += car->BlockDictionary.Count();
    return n;
}

}  // namespace matchframe
