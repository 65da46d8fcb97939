/*
 * Tests the text form of a car in both directions, from text to a map of blocks by cell and back.
 * Text is first checked for form, size and position; the reader then drops or corrects what the
 * catalogue does not know, and the writer turns a map into text again. The catalogue tables supply
 * the limits for pieces, so the fixture builds them before each test. Small helpers assemble the
 * input records, which keeps the order of the fields in one place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "garage/Game.h"

using namespace engine;

namespace {

// One block as 11 comma-separated fields: cell, three angles, type, piece, index, connected index
// and colour. The angles argument holds three fields in one string. Record(0, 0, 0, 0) gives
// "0,0,0,0,0,0,0,0,1,-1,0", where -1 means that the block is connected to no other.
std::string Record(int x, int y, int z, int type, int piece = 0, int index = 1, int connected = -1, int colour = 0,
                   std::string angles = "0,0,0") {
    return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "," + angles + "," +
           std::to_string(type) + "," + std::to_string(piece) + "," + std::to_string(index) + "," +
           std::to_string(connected) + "," + std::to_string(colour);
}

// Records are separated by two commas, and none follows the last one. An empty list gives an empty
// string, which is a valid car without blocks.
std::string Join(const std::vector<std::string>& records) {
    std::string out;
    for (const auto& r : records) out += (out.empty() ? "" : ",,") + r;
    return out;
}

// Lays n blocks in layers of 5 by 5, with x and z from -2 to 2 and y one higher after every 25, so
// no cell is used twice. Block 33, for example, lands on (1, 1, -1) with index 34.
std::string Repeat(int n) {
    std::vector<std::string> r;
    for (int i = 0; i < n; ++i) r.push_back(Record(i % 5 - 2, i / 25, (i / 5) % 5 - 2, 0, 0, i + 1));
    return Join(r);
}

class CreationStringTest : public ::testing::Test {
protected:
    // The reader limits piece numbers by these tables, so they must exist before a string is read.
    void SetUp() override { game.BuildCraftTypeTables(1); }
    Game game;
};

}  // namespace

TEST_F(CreationStringTest, Validity) {
    const std::string one = Record(0, 0, 0, 0);
    struct Case {
        std::string text;
        bool valid;
    };
    // Spaces and a leading plus are accepted, and so are both ends of the int range, while
    // 2147483648 is one too many. Three commas split into a separator and an empty first field,
    // which gives the second record 12 fields. 100 blocks fill 5 * 5 * 4 cells, so the 101st is
    // refused. A coordinate may reach 10 either way; -2147483648 is included because its absolute
    // value does not fit an int.
    const Case cases[] = {
        {"", true},
        {game.DefaultCarString, true},
        {one, true},
        {" 0, 0 ,0,0,0,0,0,0,+1,-1,0 ", true},
        {"0,0,0,0,0,0,0,0,-2147483648,2147483647,0", true},
        {one + ",,", false},  // the last record has one field
        {",," + one, false},
        {one + ",,," + one, false},
        {"0,0,0,0,0,0,0,0,1,-1", false},      // 10 fields
        {"0,0,0,0,0,0,0,0,1,-1,0,0", false},  // 12 fields
        {"0,0,0,0,0,0,0,0,1.5,-1,0", false},
        {"0,0,0,0,0,0,0,0,x,-1,0", false},
        {"0,0,0,0,0,0,0,0,2147483648,-1,0", false},
        {"0,0,0,0,0,0,0,0,,-1,0", false},
        // Outside input: no design holds more blocks than the largest grid has cells, and no
        // block lies far outside it.
        {Repeat(100), true},
        {Repeat(101), false},
        {Record(10, -10, 10, 0), true},
        {Record(11, 0, 0, 0), false},
        {Record(0, -11, 0, 0), false},
        {Record(0, 0, 2147483647, 0), false},
        {Record(0, 0, -2147483648, 0), false},
    };
    for (const Case& c : cases) {
        std::string why;
        // The message shows only the start of the text, since the strings from Repeat are very
        // long.
        EXPECT_EQ(Game::DataStringFormattedProperly(c.text, why), c.valid) << "'" << c.text.substr(0, 80) << "'";
        // A reason is given exactly when the text is refused, so callers can show it without a
        // further test.
        EXPECT_EQ(why.empty(), c.valid);
    }
}

TEST_F(CreationStringTest, InvalidTextReadsAsNoBlocksWithALogLine) {
    // One example for each kind of refusal: a broken record, a number that is not whole, too many
    // blocks and a cell too far out.
    for (const std::string& bad : {Record(0, 0, 0, 0) + ",,", std::string("0,0,0,0,0,0,0,0,1.5,-1,0"), Repeat(101),
                                   Record(40, 0, 0, 0)}) {
        // A new capture for each text, so a line logged for an earlier one cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_TRUE(game.DataStringToDictionary(bad).Empty());
        EXPECT_TRUE(log.Contains(LogType::Warning, "Creation string refused"));
    }
    EXPECT_TRUE(game.DataStringToDictionary("").Empty());
}

TEST_F(CreationStringTest, ReaderCleansUnknownTypesPiecesAndColours) {
    struct Case {
        std::string record;
        bool kept;
        int piece, colour;
    };
    // Unknown types are dropped, while pieces are moved to the nearest valid one: 9 becomes 5 and
    // -4 becomes 0. Colours are not clamped but fall back to 0, so 144 gives 0 and not the last
    // colour, 143.
    const Case cases[] = {
        {Record(0, 0, 0, 35), false, 0, 0},      // a type from a newer version
        {Record(0, 0, 0, -1), false, 0, 0},
        {Record(0, 0, 0, 0, 9), true, 5, 0},     // Block has pieces 0 to 5
        {Record(0, 0, 0, 20, 3), true, 0, 0},    // Seat has one piece
        {Record(0, 0, 0, 22, -4), true, 0, 0},
        {Record(0, 0, 0, 26, 2, 1, -1, 143), true, 2, 143},
        {Record(0, 0, 0, 26, 2, 1, -1, 144), true, 2, 0},  // colours never index past the palette
        {Record(0, 0, 0, 0, 0, 1, -1, -7), true, 0, 0},
    };
    for (const Case& c : cases) {
        const auto dic = game.DataStringToDictionary(c.record);
        SCOPED_TRACE(c.record);
        ASSERT_EQ(dic.Count(), c.kept ? 1 : 0);
        // A dropped record leaves no block to look up.
        if (!c.kept) continue;
        const auto& block = *dic.Find(Vec3(0, 0, 0));
        EXPECT_EQ(block->Piece, c.piece);
        EXPECT_EQ(block->Color, c.colour);
        // Reading produces data only; no scene object is attached to the block.
        EXPECT_FALSE(block->Block);
    }
}

TEST_F(CreationStringTest, ReaderFillsEveryField) {
    // Type, piece, index, connected index and colour all have different values, so two fields read
    // in the wrong order would show.
    const auto dic = game.DataStringToDictionary(Record(-1, 0, 2, 22, 4, 7, 5, 9, "270,90,0"));
    ASSERT_EQ(dic.Count(), 1);
    const auto& b = *dic.Find(Vec3(-1, 0, 2));
    EXPECT_EQ(b->Pos, Vec3(-1, 0, 2));
    // Norm holds the three angles of the record in their written order.
    EXPECT_EQ(b->Norm, Vector3(270, 90, 0));
    EXPECT_EQ(b->Type, 22);
    EXPECT_EQ(b->Piece, 4);
    EXPECT_EQ(b->BlockIndex, 7);
    EXPECT_EQ(b->ConnectedBlockIndex, 5);
    EXPECT_EQ(b->Color, 9);
}

// The car builder keeps the first block on a cell; the reader agrees, so checks made on the
// read text describe the car that gets built.
TEST_F(CreationStringTest, FirstRecordForACellWins) {
    LogCapture log;
    // The third record names the cell of the first with another type and piece, so the result
    // tells which of the two was kept.
    const auto dic = game.DataStringToDictionary(
        Join({Record(0, 0, 0, 0, 1, 1), Record(1, 0, 0, 0, 0, 2), Record(0, 0, 0, 21, 3, 3)}));
    ASSERT_EQ(dic.Count(), 2);
    EXPECT_EQ((*dic.Find(Vec3(0, 0, 0)))->Type, 0);
    EXPECT_EQ((*dic.Find(Vec3(0, 0, 0)))->Piece, 1);
    EXPECT_TRUE(log.Contains(LogType::Warning, "occupied cell"));
}

TEST_F(CreationStringTest, ConnectedBlockThatIsMissingOrItselfHangsOnNothing) {
    // A connection refers to a block's index, not to its place in the text or its cell: the second
    // record names index 1 and so hangs on the block at (0, 0, 0).
    const auto dic = game.DataStringToDictionary(Join({Record(0, 0, 0, 0, 0, 1, -1), Record(0, 0, 1, 0, 0, 2, 1),
                                                       Record(0, 0, 2, 25, 0, 3, 3), Record(0, 1, 0, 26, 0, 4, 77)}));
    ASSERT_EQ(dic.Count(), 4);  // all kept as blocks
    // The result of Find is used without a test, so only cells known to be filled may be asked
    // for; the count above vouches for the four used here.
    auto at = [&](int x, int y, int z) { return *dic.Find(Vec3(x, y, z)); };
    EXPECT_EQ(Game::ConnectedBlockOf(dic, *at(0, 0, 0)), nullptr);  // on the floor
    EXPECT_EQ(Game::ConnectedBlockOf(dic, *at(0, 0, 1)), at(0, 0, 0));
    EXPECT_EQ(Game::ConnectedBlockOf(dic, *at(0, 0, 2)), nullptr);  // names itself
    EXPECT_EQ(Game::ConnectedBlockOf(dic, *at(0, 1, 0)), nullptr);  // names no block
}

TEST_F(CreationStringTest, DefaultCarRoundTripsByteForByte) {
    const auto dic = game.DataStringToDictionary(game.DefaultCarString);
    EXPECT_EQ(dic.Count(), 11);
    // Equal text needs more than equal blocks: the map must also give them back in the order in
    // which they were read.
    EXPECT_EQ(Game::DataDictionaryToString(dic), game.DefaultCarString);
    EXPECT_EQ(Game::DataDictionaryToString(Game::BlockMap()), "");
}

TEST_F(CreationStringTest, WriterRoundsAnglesHalfToEvenAndWritesTheKeyCell) {
    Game::BlockMap dic;
    struct Case {
        float angle;
        const char* text;
    };
    // Halves go to the even neighbour, so 89.5 and 90.5 both give 90. A small negative angle is
    // written as 0 without a minus sign, and 359.6 becomes 360 instead of wrapping to 0.
    const Case cases[] = {{89.5f, "90"}, {90.5f, "90"}, {359.6f, "360"}, {0.5f, "0"}, {-0.5f, "0"}, {270.0f, "270"}};
    for (const Case& c : cases) {
        // Emptied so that each round writes exactly one record.
        dic.Clear();
        // The block's own cell differs from its key on purpose: the key is what gets written.
        dic.Set(Vec3(1, 2, 3), std::make_shared<Game::ABlock>(nullptr, 21, 2, 4, 8, 6, Vector3(c.angle, 0, c.angle),
                                                               Vec3(9, 9, 9)));
        // The constructor takes colour 4 ahead of index 8 and connected index 6, but the text puts
        // the colour last: 21,2,8,6,4.
        EXPECT_EQ(Game::DataDictionaryToString(dic),
                  std::string("1,2,3,") + c.text + ",0," + c.text + ",21,2,8,6,4");
    }
}

TEST_F(CreationStringTest, AllStarRaisesStaggeredBlocksToTheirLastPiece) {
    // Pairs of type and starting piece, with the expected piece at the same position in the next
    // list. Types 0, 21, 22 and 23 rise to 5 and type 11 rises to 1. Type 20 has only piece 0, and
    // types 24 to 28 keep the piece they had.
    const std::vector<std::pair<int, int>> before = {{0, 0},  {11, 0}, {20, 0}, {21, 0}, {22, 2}, {23, 0},
                                                     {24, 1}, {25, 3}, {26, 2}, {27, 0}, {28, 4}};
    const int after[] = {5, 1, 0, 5, 5, 5, 1, 3, 2, 0, 4};
    std::vector<std::string> records;
    // The blocks stand in rows of five, each on its own cell, because the reader would drop a
    // second block on the same cell.
    for (size_t i = 0; i < before.size(); ++i)
        records.push_back(Record(static_cast<int>(i) % 5 - 2, 0, static_cast<int>(i) / 5, before[i].first,
                                 before[i].second, static_cast<int>(i) + 1));
    const auto dic = game.DataStringToDictionary(game.MakeAllStar(Join(records)));
    ASSERT_EQ(dic.Count(), 11);
    int i = 0;
    // The map is walked in the order of the records, so the counter can index both lists.
    for (const auto& [cell, block] : dic) {
        EXPECT_EQ(block->Type, before[static_cast<size_t>(i)].first);
        EXPECT_EQ(block->Piece, after[i]) << "type " << block->Type;
        ++i;
    }
    EXPECT_EQ(game.MakeAllStar(""), "");
    // Text that cannot be read comes back as an empty car and is not passed through.
    EXPECT_EQ(game.MakeAllStar("not a car"), "");
}
