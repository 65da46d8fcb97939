/*
 * Carries a player's values as plain public fields, with numbers starting at zero and flags at
 * false.
 */
#pragma once
// One participant of an online match.
#include <cstdint>
#include <string>
#include <vector>

struct OnlinePlayer {
    std::string Name;
    int32_t Mode = 0;
    int32_t DatabaseID = 0;
    int32_t Seed = 0;
    std::vector<std::string> Prefix;
    std::string Key;
    bool IsYou = false;
    std::string GCID;
    bool Disconnected = false;

    std::string DebugData() const;
};
