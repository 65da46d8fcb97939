#pragma once
// The server tunables: the game's adjustable numbers in the order the unlock check sends their
// values, with their built-in defaults and the range a value must lie in to be used. A value
// from the server or the save file outside its range (or not finite) is refused and the
// tunable keeps what it had, so one bad number cannot zero a payout or make a car invulnerable.
#include <array>
#include <string_view>

#include "protocol/Wire.h"

struct ServerTunable {
    std::string_view Name;
    float Default;
    float Min;  // inclusive
    float Max;  // inclusive
};

inline constexpr std::array<ServerTunable, 17> ServerTunables = {{
    {"TuneConquestWeek", 0, 0, 1000000},
    {"TuneConquestDiamonds1", 4000, 0, 100000},
    {"TuneConquestDiamonds2", 2000, 0, 100000},
    {"TuneConquestDiamonds3", 1000, 0, 100000},
    {"TuneConquestDiamonds4", 500, 0, 100000},
    {"TuneDiamondPayout", 1, 0.01f, 100},
    {"TuneXPPayout", 1, 0.01f, 100},
    {"TuneConquestGold1", 200, 0, 100000},
    {"TuneConquestGold2", 100, 0, 100000},
    {"TuneConquestGold3", 50, 0, 100000},
    {"TuneConquestGold4", 25, 0, 100000},
    {"MaxOpponentPrestige", 0, 0, 1000},
    {"ScaleActualDamageDiscrepancy", 0.5f, 0, 10},
    {"ScaleXPDamageDiscrepancy", 1, 0, 10},
    {"PlayerHandicap", 1, 0.01f, 100},
    {"ScaleLateGameGrind", 1, 0.01f, 100},
    {"TuneWorldRank", 0.1f, 0.001f, 1000},
}};
static_assert(ServerTunables.size() == wire::kTunableCount, "the server sends one value per tunable");

// The entry of a tunable, or nullptr for a name the table does not hold.
inline const ServerTunable* FindServerTunable(std::string_view name) {
    for (const ServerTunable& t : ServerTunables)
        if (t.Name == name) return &t;
    return nullptr;
}
