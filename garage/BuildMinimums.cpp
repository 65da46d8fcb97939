// Block counts of a car and the minimum counts a car needs (a seat, an engine, a wheel).
#include "garage/Game.h"

int Game::BlocksOfType(const BlockMap& Dic, int Type) {
    int count = 0;
    for (const auto& [cell, block] : Dic)
        if (block->Type == Type) ++count;
    return count;
}

bool Game::NotEnoughBlocksOfType(const BlockMap* Dic, int Type) const {
    if (!Dic) return true;
    if (Type < 0 || Type >= static_cast<int>(CraftTypes.size())) return false;
    const int minimum = CraftTypes[static_cast<size_t>(Type)].BuildMinimum;
    if (minimum < 1) return false;
    return BlocksOfType(*Dic, Type) < minimum;
}

bool Game::BuildMeetsMinimums(const BlockMap& Dic) const {
    for (int t = 0; t < static_cast<int>(CraftTypes.size()); ++t)
        if (NotEnoughBlocksOfType(&Dic, t)) return false;
    return true;
}
