#pragma once
// Deterministic generator of the opponent designs a fresh server starts with. Every design follows
// the garage's block rules: a floor frame of cubes, a seat with nothing above it, one engine, four or
// six wheels on the frame's sides with their rim planes clear, and trim standing on the frame.
#include "server/Designs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace designgen {

struct SeedDesign {
    int tier = 0;
    std::string name;      // a made-up handle: 3-8 letters, digits and "_"
    std::string creation;  // CreationString
};

inline constexpr uint64_t kDefaultSeed = 0x5EEDB10Cull;
inline constexpr int kDefaultPerTier = 36;

// The same seed always gives the same pool.
std::vector<SeedDesign> GenerateSeedPool(int perTier = kDefaultPerTier, uint64_t seed = kDefaultSeed);

std::vector<bbserver::BlockRecord> GenerateDesign(int tier, uint64_t seed);

// The whole-car rules the garage enforces: one seat facing forward with nothing above it, at least
// four wheels pointing sideways with their eight rim-plane cells free, every frame block connected
// to the seat through face-adjacent frame blocks, and every trim block standing on a frame block.
bool MeetsBuildRules(const std::vector<bbserver::BlockRecord>& blocks, std::string* why);

// One seed-pool line: tier, tab, handle, tab, design.
std::string FormatSeedLine(const SeedDesign& design);

}  // namespace designgen
