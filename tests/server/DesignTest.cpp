// Creation strings, pool acceptance and the seed-pool generator.
#include "protocol/Wire.h"
#include "server/Designs.h"
#include "tools/design_gen.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using bbserver::AcceptPoolDesign;
using bbserver::BlockRecord;
using bbserver::ParseCreationString;

// The game's default car: four cubes in a row, four wheels, seat, engine and nitro.
const std::string kDefaultCar =
    "0,0,-1,0,0,0,0,0,1,-1,0,,0,0,0,0,0,0,0,0,2,-1,0,,0,0,1,0,0,0,0,0,3,-1,0,,0,0,2,0,0,0,0,0,5,-1,0,,"
    "-1,0,-1,270,90,0,22,0,6,1,0,,-1,0,2,270,90,0,22,0,7,5,0,,1,0,-1,270,270,0,22,0,8,1,0,,"
    "1,0,2,270,270,0,22,0,9,5,0,,0,1,-1,0,0,0,20,0,10,1,0,,0,1,2,0,0,0,21,0,11,5,0,,0,1,1,0,0,0,23,0,12,3,0";

// Turns a creation string into blocks for the round trip and for the build rules, which work on
// parsed records.
std::vector<BlockRecord> Parse(const std::string& text)
{
    std::vector<BlockRecord> blocks;
    // A failed parse is reported together with its text and the test goes on, because the fatal
    // ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(ParseCreationString(text, &blocks, 1000)) << text;
    return blocks;
}

TEST(ServerCreationString, ParsesElevenIntegersPerRecord)
{
    struct Case {
        std::string text;
        bool valid;
    };
    // The fields of a record are joined by one comma and the records by two. An empty text is a
    // valid design of no records, while a double comma with nothing before or after it stands for
    // an empty record and is refused.
    const Case cases[] = {
        {"", true},
        {kDefaultCar, true},
        {"0,0,0,0,0,0,0,0,1,-1,0", true},
        {"0,0,0,0,0,0,0,0,1,-1,0,,", false},        // trailing separator: an empty last record
        {",,0,0,0,0,0,0,0,0,1,-1,0", false},        // leading separator
        {"0,0,0,0,0,0,0,0,1,-1", false},            // 10 fields
        {"0,0,0,0,0,0,0,0,1,-1,0,5", false},        // 12 fields
        {"0,0,0,0,0,0,0,0,1.5,-1,0", false},
        {"0,0,0,0,0,0,0,x,1,-1,0", false},
        {"0,0,0,0,0,0,0, 0,1,-1,0", false},         // blanks never travel in a design
        {"0,0,0,0,0,0,0,0,1,-1,2147483648", false}, // beyond int32
        {"0,0,0,0,0,0,0,0,1,-1,+3", false},
    };
    // The null output asks for the verdict alone, so the parser has to work without a place to
    // store blocks.
    for (const Case& c : cases)
        EXPECT_EQ(ParseCreationString(c.text, nullptr, 1000), c.valid) << c.text;
    // The comparison is on the whole text, so formatting must bring back the same field order, the
    // same negative numbers and no separator after the last record.
    EXPECT_EQ(bbserver::FormatCreationString(Parse(kDefaultCar)), kDefaultCar);
}

TEST(ServerPoolDesign, AcceptsOnlyCarsThatFitTheTier)
{
    // The text is taken by value, so kDefaultCar stays unchanged. The searched part must occur in
    // it: find would otherwise return npos and the replacement would throw. Only the first match
    // is changed, which is why the patterns below carry neighbouring fields along.
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    std::string bigDesign = kDefaultCar;
    // Each pass adds 25 bytes, so the loop ends at the first length above the limit.
    while (bigDesign.size() <= wire::kMaxDesignBytes)
        bigDesign += ",,0,1,0,0,0,0,26,0,99,1,0";
    struct Case {
        const char* what;
        std::string text;
        int tier;
        bool accepted;
    };
    // Most refusals change one detail of a car that is known to pass. For "same cell twice", block
    // 3 moves from z = 1 to z = 2, where block 5 already stands. For "second engine", type 23
    // becomes 21, the type block 11 already has. The z = -2 case uses tier 0, whose grid starts at
    // z = -1.
    const Case cases[] = {
        {"default car, tier 0", kDefaultCar, 0, true},
        {"default car fits larger grids", kDefaultCar, 4, true},
        {"empty", "", 0, false},
        {"malformed", kDefaultCar + ",,1,2", 0, false},
        {"oversize", bigDesign, 4, false},
        {"outside the grid (x = 3)", replace(kDefaultCar, "1,0,2,270,270", "3,0,2,270,270"), 4, false},
        {"outside tier 0 (z = -2)", replace(kDefaultCar, "0,0,-1,0,0,0,0,0,1", "0,0,-2,0,0,0,0,0,1"), 0, false},
        {"same cell twice", replace(kDefaultCar, "0,0,1,0,0,0,0,0,3", "0,0,2,0,0,0,0,0,3"), 0, false},
        {"no seat", replace(kDefaultCar, ",0,0,0,20,0,10", ",0,0,0,0,0,10"), 0, false},
        {"second engine", replace(kDefaultCar, ",0,0,0,23,0,12", ",0,0,0,21,0,12"), 0, false},
        {"unknown type", replace(kDefaultCar, ",0,0,0,23,0,12", ",0,0,0,29,0,12"), 0, false},
        {"seat piece out of range", replace(kDefaultCar, ",0,0,0,20,0,10", ",0,0,0,20,1,10"), 0, false},
        {"orientation above 360", replace(kDefaultCar, "270,90,0,22,0,6", "361,90,0,22,0,6"), 0, false},
        {"colour above 143", replace(kDefaultCar, "23,0,12,3,0", "23,0,12,3,144"), 0, false},
        {"tier out of range", kDefaultCar, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AcceptPoolDesign(c.text, c.tier, nullptr), c.accepted) << c.what;

    // Count limits: five exhausts are one too many.
    std::string exhausts = "0,0,0,0,0,0,0,0,1,-1,0,,0,0,1,0,0,0,0,0,2,-1,0,,-1,0,0,270,90,0,22,0,3,1,0,,"
                           "0,1,0,0,0,0,20,0,4,1,0,,0,1,1,0,0,0,21,0,5,2,0";
    // All five cells are free in the base car and lie inside the tier-0 grid, so neither a shared
    // cell nor the position can explain the last refusal.
    const int exhaustCells[][3] = {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}, {2, 0, 0}};
    // The string grows by one exhaust per pass and is checked each time: i = 0 to 3 gives one to
    // four exhausts and passes, i = 4 gives the fifth and fails. The base car has a single wheel,
    // so acceptance into the pool does not ask for four; that belongs to the build rules.
    for (int i = 0; i < 5; ++i) {
        exhausts += ",," + std::to_string(exhaustCells[i][0]) + "," + std::to_string(exhaustCells[i][1]) + "," +
                    std::to_string(exhaustCells[i][2]) + ",0,0,0,24,0," + std::to_string(6 + i) + ",1,0";
        EXPECT_EQ(AcceptPoolDesign(exhausts, 0, nullptr), i < 4) << (i + 1) << " exhausts";
    }
}

TEST(ServerFaceString, IsSixtyFourCellsOfThePalette)
{
    std::string face;
    // Even cells get 143 and odd cells -1, so the valid face holds both ends of the allowed range.
    for (int i = 0; i < 64; ++i)
        face += (i ? "," : "") + std::to_string(i % 2 ? -1 : 143);
    EXPECT_TRUE(bbserver::IsValidFaceString(face));
    // One cell more makes 65; cutting at the last comma in the next check leaves 63.
    EXPECT_FALSE(bbserver::IsValidFaceString(face + ",0"));
    EXPECT_FALSE(bbserver::IsValidFaceString(face.substr(0, face.rfind(','))));
    // The first cell is swapped for 144 and then for -2, each one step outside the range, while
    // the count stays at 64.
    EXPECT_FALSE(bbserver::IsValidFaceString("144" + face.substr(face.find(','))));
    EXPECT_FALSE(bbserver::IsValidFaceString("-2" + face.substr(face.find(','))));
    EXPECT_FALSE(bbserver::IsValidFaceString(""));
}

TEST(ServerBuildRules, CatchTheGaragesWholeCarFaults)
{
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    EXPECT_TRUE(designgen::MeetsBuildRules(Parse(kDefaultCar), nullptr));
    struct Case {
        const char* what;
        std::string text;
    };
    // These faults concern how blocks stand to each other, so each text still parses. The
    // three-wheel case removes the record together with the double comma before it; leaving that
    // comma pair behind would create an empty record.
    const Case cases[] = {
        {"block above the seat", kDefaultCar + ",,0,2,-1,0,0,0,1,0,13,10,0"},
        {"block in a wheel's rim plane", kDefaultCar + ",,-1,1,-1,0,0,0,0,0,13,10,0"},
        {"frame block not connected", kDefaultCar + ",,2,0,0,0,0,0,0,0,13,-1,0"},
        {"three wheels", replace(kDefaultCar, ",,1,0,2,270,270,0,22,0,9,5,0", "")},
        {"wheel pointing up", replace(kDefaultCar, "1,0,2,270,270,0,22", "1,0,2,0,0,0,22")},
        {"seat facing backwards", replace(kDefaultCar, "0,1,-1,0,0,0,20", "0,1,-1,0,180,0,20")},
        {"trim in mid air", replace(kDefaultCar, "0,1,1,0,0,0,23", "0,1,1,180,0,0,23")},
    };
    // Parse has its own expectation, so a text broken by a bad edit shows up as a parse failure
    // and cannot pass for a broken build rule.
    for (const Case& c : cases)
        EXPECT_FALSE(designgen::MeetsBuildRules(Parse(c.text), nullptr)) << c.what;
}

TEST(ServerSeedPool, IsDeterministicValidAndLargeEnoughForEveryTier)
{
    // The generator runs again for the comparisons below, which look at the size and at the first
    // and last seed lines.
    const auto pool = designgen::GenerateSeedPool();
    EXPECT_EQ(pool.size(), designgen::GenerateSeedPool().size());
    EXPECT_EQ(designgen::FormatSeedLine(pool.front()), designgen::FormatSeedLine(designgen::GenerateSeedPool().front()));
    EXPECT_EQ(designgen::FormatSeedLine(pool.back()), designgen::FormatSeedLine(designgen::GenerateSeedPool().back()));

    int perTier[wire::kTierCount] = {};
    std::set<std::string> names, designs;
    for (const auto& d : pool) {
        // These two checks must be fatal and come before the count, because the tier is used as an
        // index into perTier and a bad value would write outside the array.
        ASSERT_GE(d.tier, 0);
        ASSERT_LT(d.tier, wire::kTierCount);
        ++perTier[d.tier];
        std::string why;
        // Both checks are needed: this one judges the design against its tier, the next one the
        // car as a whole without knowing the tier.
        EXPECT_TRUE(AcceptPoolDesign(d.creation, d.tier, &why)) << why << ": " << d.creation;
        EXPECT_TRUE(designgen::MeetsBuildRules(Parse(d.creation), &why)) << why << ": " << d.creation;
        EXPECT_GE(d.name.size(), 3u);
        EXPECT_LE(d.name.size(), 8u);
        EXPECT_EQ(d.name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_"),
                  std::string::npos);
        // The set refuses a name it already holds, so the flag turns false at the first repeat.
        EXPECT_TRUE(names.insert(d.name).second) << "handle repeats: " << d.name;
        designs.insert(d.creation);
    }
    for (int t = 0; t < wire::kTierCount; ++t)
        EXPECT_GE(perTier[t], 30) << "tier " << t;
    // Some repeated designs are tolerated, unlike repeated names. With 200 cars, for example, more
    // than 180 must differ.
    EXPECT_GT(designs.size(), pool.size() * 9 / 10) << "the generator should vary its cars";

    // Larger tiers use the room they have: some tier-4 car reaches beyond the tier-0 grid.
    bool outgrows = false;
    // The loop above has already accepted these cars for their own tier, so a refusal with only
    // the tier changed to 0 comes from the smaller tier.
    for (const auto& d : pool)
        if (d.tier == 4 && !AcceptPoolDesign(d.creation, 0, nullptr))
            outgrows = true;
    EXPECT_TRUE(outgrows);
}

}  // namespace
