// The opponents' fitting at a match set-up: seven opponents, each a 100-block design read from
// its text, given stats for the player's level, cut down and spread to its attack against the
// stat the design implies, and written back as text. Target: under 5 ms per set-up.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "garage/Game.h"

namespace {

// A full 5 x 4 x 5 block of cells: body types and tiers mixed, with the parts a car needs.
std::string HundredBlockDesign() {
    Game::BlockMap D;
    int index = 0;
    for (int y = 0; y < 4; ++y)
        for (int z = -2; z <= 2; ++z)
            for (int x = -2; x <= 2; ++x) {
                auto b = std::make_shared<Game::ABlock>();
                b->Pos = Vec3(x, y, z);
                b->Type = index % 10;
                b->Piece = index % 6;
                b->BlockIndex = index;
                b->ConnectedBlockIndex = index - 1;
                D.Set(b->Pos, b);
                ++index;
            }
    const std::pair<Vec3, int> parts[] = {{Vec3(0, 3, 0), 20},  {Vec3(0, 1, 0), 21},  {Vec3(-2, 0, -2), 22},
                                          {Vec3(2, 0, -2), 22}, {Vec3(-2, 0, 2), 22}, {Vec3(2, 0, 2), 22},
                                          {Vec3(0, 0, -2), 23}, {Vec3(1, 3, 1), 25},  {Vec3(-1, 3, 1), 28}};
    for (const auto& [cell, type] : parts) {
        Game::ABlockPtr& b = *D.Find(cell);
        b->Type = type;
        b->Piece = 0;
    }
    return Game::DataDictionaryToString(D);
}

void OpponentFitting(benchmark::State& state) {
    engine::Engine::Reset();
    Game game;
    game.BuildCraftTypeTables(1);
    const std::string design = HundredBlockDesign();
    Game::OpponentFitInputs in;
    in.PlayerLevel = static_cast<int>(state.range(0));
    in.StatMax0 = game.StatMax(Game::StatAttack);
    in.HighestPieceForLevel = [&game](int type, int level) { return game.HighestPieceForLevel(type, level); };
    auto implied = [&game](const Game::BlockMap& blocks) { return game.MinimumCarStat(blocks, Game::StatAttack); };
    for (auto _ : state) {
        for (int id = 1; id <= 7; ++id) {
            const Game::OpponentStats st = Game::FitOpponentStats(id * 37, in, game.LevelsPerBodyUpgrade);
            Game::BlockMap D = game.DataStringToDictionary(design);
            game.FitOpponentDesign(D, st.StatValues, implied);
            benchmark::DoNotOptimize(Game::DataDictionaryToString(D));
        }
    }
    engine::Engine::Reset();
}
BENCHMARK(OpponentFitting)->Arg(5)->Arg(45)->Arg(95)->Unit(benchmark::kMillisecond);

}  // namespace
