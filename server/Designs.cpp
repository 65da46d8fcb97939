/*
 * Converts creation strings to block records and back, and judges designs and face strings that
 * arrive as text. ParseCreationString checks syntax only; AcceptPoolDesign runs it first and then
 * applies the grid, range and per-car rules to the parsed records, asking PieceCount for the piece
 * limit of each type. No state is kept between calls, and a refusal is a false return, with a
 * reason text from AcceptPoolDesign when the caller supplies a place for it.
 */
#include "server/Designs.h"

#include "protocol/Wire.h"
#include "server/Fields.h"

#include <set>
#include <tuple>

namespace bbserver {

namespace {

// Indexed directly by block type, so the order must follow the BlockType numbers: entry 20 is the
// seat with 1 piece, entry 24 the exhaust with 4, entry 28 the hat with 7. An entry left out at
// the end would become 0, and the pool check would then refuse that type.
constexpr std::array<int32_t, wire::kBlockTypeCount> kPieceCounts = {
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  // body types
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // glass types
    1, 6, 6, 6, 4, 6, 6, 1, 7,     // seat, engine, wheel, nitro, exhaust, light, decal, plate, hat
};

bool Fail(std::string* why, const char* text)
{
    if (why)
        *why = text;
    return false;
}

}  // namespace

int PieceCount(int32_t type)
{
    // The range test comes before the cast, since a negative type would turn into a huge index.
    if (type < 0 || type >= wire::kBlockTypeCount)
        return 0;
    return kPieceCounts[static_cast<size_t>(type)];
}

bool IsStackable(int32_t type)
{
    return type == kBlockCube || type == kWindowBlock || type == kSeat || type == kEngine;
}

// A null out makes this a pure syntax check. On failure out may still hold the records read before
// the bad one, so callers use it only after true.
bool ParseCreationString(std::string_view text, std::vector<BlockRecord>* out, size_t maxRecords)
{
    if (out)
        out->clear();
    if (text.empty())
        return true;
    size_t start = 0;
    size_t count = 0;
    for (;;) {
        size_t end = text.find(wire::kBlockSep, start);
        std::string_view record =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Counted before the record is parsed, so work stops at record maxRecords + 1, and a limit
        // of 0 refuses any non-empty text.
        if (++count > maxRecords)
            return false;
        int32_t values[wire::kBlockRecordFields];
        size_t fieldStart = 0;
        for (int f = 0; f < wire::kBlockRecordFields; ++f) {
            size_t comma = record.find(',', fieldStart);
            bool last = f == wire::kBlockRecordFields - 1;
            // A comma must follow fields 0 to 9 and must not follow field 10. Too few fields, too
            // many, or the empty record after a trailing separator all fail here.
            if (last != (comma == std::string_view::npos))
                return false;
            auto value = ParseInt32(record.substr(fieldStart, last ? std::string_view::npos : comma - fieldStart));
            if (!value)
                return false;
            values[f] = *value;
            // On the last field comma is npos and this wraps to 0, which is harmless because the
            // loop ends there.
            fieldStart = comma + 1;
        }
        if (out)
            out->push_back({values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7],
                            values[8], values[9], values[10]});
        if (end == std::string_view::npos)
            return true;
        start = end + wire::kBlockSep.size();
    }
}

std::string FormatCreationString(const std::vector<BlockRecord>& blocks)
{
    std::string out;
    for (const BlockRecord& b : blocks) {
        if (!out.empty())
            out.append(wire::kBlockSep);
        // The same order in which ParseCreationString fills BlockRecord; changing one side alone
        // would break the round trip.
        const int32_t v[] = {b.cx,    b.cy,         b.cz,         b.ox,          b.oy,    b.oz,
                             b.type,  b.piece,      b.blockIndex, b.connectedIndex, b.colour};
        for (size_t i = 0; i < std::size(v); ++i) {
            if (i > 0)
                out.push_back(',');
            out.append(std::to_string(v[i]));
        }
    }
    return out;
}

bool AcceptPoolDesign(std::string_view text, int tier, std::string* why)
{
    if (tier < 0 || tier >= wire::kTierCount)
        return Fail(why, "tier out of range");
    if (text.empty())
        return Fail(why, "empty design");
    if (text.size() > wire::kMaxDesignBytes)
        return Fail(why, "design larger than 8 KiB");
    const wire::GridTier& grid = wire::kGridTiers[static_cast<size_t>(tier)];
    std::vector<BlockRecord> blocks;
    // With one block per cell, a design can't hold more blocks than the grid has cells, so the
    // cell count also bounds the parsing work.
    if (!ParseCreationString(text, &blocks, static_cast<size_t>(grid.Cells())))
        return Fail(why, "not a creation string, or more blocks than the grid holds");
    std::set<std::tuple<int32_t, int32_t, int32_t>> cells;
    int counts[wire::kBlockTypeCount] = {};
    for (const BlockRecord& b : blocks) {
        if (!grid.Contains(b.cx, b.cy, b.cz))
            return Fail(why, "block outside the tier's grid");
        if (!cells.insert({b.cx, b.cy, b.cz}).second)
            return Fail(why, "two blocks on one cell");
        // Must precede the increment of counts below, which uses the type as an array index.
        if (b.type < 0 || b.type >= wire::kBlockTypeCount)
            return Fail(why, "unknown block type");
        if (b.piece < 0 || b.piece >= PieceCount(b.type))
            return Fail(why, "piece out of range");
        // Both ends are allowed, so 0 and 360 are each accepted.
        for (int32_t angle : {b.ox, b.oy, b.oz})
            if (angle < 0 || angle > 360)
                return Fail(why, "orientation out of range");
        if (b.colour < wire::kColourMin || b.colour > wire::kColourMax)
            return Fail(why, "colour out of range");
        ++counts[b.type];
    }
    if (counts[kSeat] != 1)
        return Fail(why, "needs exactly one seat");
    if (counts[kEngine] != 1)
        return Fail(why, "needs exactly one engine");
    if (counts[kWheel] < 1)
        return Fail(why, "needs a wheel");
    if (counts[kNitro] > 1 || counts[kExhaust] > 4 || counts[kLight] > 5 || counts[kPlate] > 1)
        return Fail(why, "too many of a limited part");
    return true;
}

bool IsValidFaceString(std::string_view text)
{
    // Without padding, the longest valid text is 64 values of 3 characters plus 63 commas, 255 in
    // all. The limit of 320 stops oversized input before it is split into strings.
    if (text.size() > 64 * 5)
        return false;
    std::vector<std::string> cells = wire::Split(text, ',');
    if (cells.size() != static_cast<size_t>(wire::kFaceCells))
        return false;
    for (const std::string& c : cells) {
        auto v = ParseInt32(c);
        if (!v || *v < wire::kFaceMinValue || *v > wire::kFaceMaxValue)
            return false;
    }
    return true;
}

}  // namespace bbserver
