#pragma once
// Car designs and faces as they travel: parsing a creation string and deciding whether a design may
// enter the matchmaking pool for a build-grid tier.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bbserver {

struct BlockRecord {
    int32_t cx = 0, cy = 0, cz = 0;  // cell
    int32_t ox = 0, oy = 0, oz = 0;  // orientation, euler degrees
    int32_t type = 0;
    int32_t piece = 0;
    int32_t blockIndex = 0;
    int32_t connectedIndex = -1;
    int32_t colour = 0;
};

// Block type numbers the pool rules name.
enum BlockType : int32_t {
    kBlockCube = 0,
    kWindowBlock = 10,
    kSeat = 20,
    kEngine = 21,
    kWheel = 22,
    kNitro = 23,
    kExhaust = 24,
    kLight = 25,
    kDecal = 26,
    kPlate = 27,
    kHat = 28,
};

// Number of pieces of a block type; 0 for a number outside the catalogue.
int PieceCount(int32_t type);
// Types that carry other blocks and form a car's frame.
bool IsStackable(int32_t type);

// Records joined by ",,", each exactly 11 int32 fields joined by ",". The empty text is a valid
// empty design. Stops (false) once more than maxRecords records are seen.
bool ParseCreationString(std::string_view text, std::vector<BlockRecord>* out, size_t maxRecords);

std::string FormatCreationString(const std::vector<BlockRecord>& blocks);

// Pool acceptance for tier: non-empty, at most 8 KiB, every record inside the tier's grid, one block
// per cell, types, pieces, orientations and colours in range, and the per-car counts (exactly one
// seat and one engine, a wheel, at most 1 nitro, 4 exhausts, 5 lights, 1 plate).
bool AcceptPoolDesign(std::string_view text, int tier, std::string* why);

// Exactly 64 integers in -1..143 joined by ",".
bool IsValidFaceString(std::string_view text);

}  // namespace bbserver
