// The matchmaking reply is read all or nothing: seven records of seven fields, numbers as the
// wire writes them, names and tags as the server accepts them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "garage/Game.h"

using namespace engine;

namespace {

// Feeds hand-written replies to Game::ReadOpponentList and checks both the records it fills and
// the reason it gives when it refuses. Record builds one record with fields split by semicolons,
// and Reply joins them with tildes, swapping record 3 for the case under test. A malformed reply
// is refused as a whole, while a well-formed icon number outside the list is only replaced by
// zero. The icon count here makes 0 to 59 the valid icons.
constexpr int kIcons = 60;
// The design is split by commas alone, so it passes through a record as a single field.
const std::string kDesign = "0,0,0,0,0,0,20,0,1,-1,0,,0,0,1,0,0,0,21,0,2,1,0";

std::string Record(int k, const std::string& name = "", const std::string& tag = "", const std::string& icon = "0",
                   const std::string& face = "", const std::string& prestige = "0", const std::string& id = "") {
    // An empty name or id means the default, so Record(3) gives Seed_3 and id 103. A record with a
    // truly empty name therefore has to be written out by hand, as the empty name case does.
    return (name.empty() ? "Seed_" + std::to_string(k) : name) + ";" + tag + ";" + icon + ";" + kDesign + ";" + face +
           ";" + prestige + ";" + (id.empty() ? std::to_string(100 + k) : id);
}

// Seven records; record 3 replaced when `third` is given.
std::string Reply(const std::string& third = "", int count = 7) {
    std::string s;
    for (int k = 0; k < count; ++k) {
        if (k) s += "~";
        // Only index 3 is swapped, so the records around it stay good and a reported fault can
        // come from nowhere else.
        s += k == 3 && !third.empty() ? third : Record(k);
    }
    return s;
}

}  // namespace

TEST(MatchmakingReply, SevenGoodRecordsFillEveryField) {
    std::vector<Game::OpponentRecordRead> out;
    std::string why;
    const std::string face(127, '1');
    // Name and tag arrive percent-encoded: AB%20 reads as three characters, the last a blank that
    // must be kept. The id is the largest a signed 32-bit integer holds.
    const std::string reply = Reply("John%20Smith;AB%20;12;" + kDesign + ";" + face + ";3;2147483647");
    ASSERT_TRUE(Game::ReadOpponentList(reply, kIcons, out, why)) << why;
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[0].Name, "Seed_0");
    EXPECT_EQ(out[0].ClanTag, "");
    EXPECT_EQ(out[0].FaceData, "") << "an empty face stays empty";
    EXPECT_EQ(out[0].CarData, kDesign);
    EXPECT_EQ(out[6].DatabaseID, 106);
    const Game::OpponentRecordRead& r = out[3];
    EXPECT_EQ(r.Name, "John Smith");
    EXPECT_EQ(r.ClanTag, "AB ");
    EXPECT_EQ(r.ClanIcon, 12);
    EXPECT_EQ(r.FaceData, face);
    EXPECT_EQ(r.Prestige, 3);
    EXPECT_EQ(r.DatabaseID, 2147483647);
}

TEST(MatchmakingReply, AnyFaultRefusesTheWholeReplyAndNamesWhere) {
    struct Case {
        const char* label;
        std::string reply;
        const char* where;
    };
    // Records and fields count from zero: name, tag, icon, design, face, prestige, id. An empty
    // body still counts as one record, and a trailing tilde opens an eighth, empty one. The
    // trailing newline sticks to the last id, so record 6, field 6 is blamed.
    const std::vector<Case> cases = {
        {"six records", Reply("", 6), "6 records"},
        {"eight records", Reply("", 8), "8 records"},
        {"empty body", "", "1 records"},
        {"trailing separator", Reply() + "~", "8 records"},
        {"six fields", Reply("A;;0;" + kDesign + ";;0"), "record 3: 6 fields"},
        {"eight fields", Reply(Record(3) + ";9"), "record 3: 8 fields"},
        {"plus sign", Reply(Record(3, "", "", "+1")), "record 3, field 2"},
        {"decimal point", Reply(Record(3, "", "", "0", "", "1.0")), "record 3, field 5"},
        {"trailing newline", Reply() + "\n", "record 6, field 6"},
        {"blank", Reply(Record(3, "", "", " 1")), "record 3, field 2"},
        {"empty number", Reply(Record(3, "", "", "0", "", "")), "record 3, field 5"},
        {"beyond int32", Reply(Record(3, "", "", "0", "", "0", "2147483648")), "record 3, field 6"},
        {"rich text in a name", Reply(Record(3, "A%3csize%3d99%3eB")), "record 3, field 0"},
        {"empty name", Reply(";;0;" + kDesign + ";;0;5"), "record 3, field 0"},
        {"name too long", Reply(Record(3, std::string(21, 'a'))), "record 3, field 0"},
        {"dash in a name", Reply(Record(3, "a-b")), "record 3, field 0"},
        {"two-letter tag", Reply(Record(3, "", "AB")), "record 3, field 1"},
        {"lower-case tag", Reply(Record(3, "", "abc")), "record 3, field 1"},
        {"two blanks in a tag", Reply(Record(3, "", "A%20%20")), "record 3, field 1"},
        {"tag with a tag", Reply(Record(3, "", "%3cb%3e")), "record 3, field 1"},
    };
    for (const Case& c : cases) {
        // Both are fresh for each case, so a message left by an earlier case cannot satisfy the
        // search below.
        std::vector<Game::OpponentRecordRead> out;
        std::string why;
        EXPECT_FALSE(Game::ReadOpponentList(c.reply, kIcons, out, why))
            << c.label;
        EXPECT_NE(why.find(c.where), std::string::npos) << c.label << ": " << why;
    }
}

TEST(MatchmakingReply, AnIconOutsideTheListReadsZeroWithALogLine) {
    LogCapture log;
    std::vector<Game::OpponentRecordRead> out;
    std::string why;
    ASSERT_TRUE(Game::ReadOpponentList(Reply(Record(3, "", "ABC", "999")), kIcons, out, why)) << why;
    EXPECT_EQ(out[3].ClanIcon, 0);
    EXPECT_TRUE(log.Contains(LogType::Warning, "record 3 names crew icon 999"));
    // A minus sign is a legal number on the wire, unlike the plus sign refused above, so -1 is
    // read and then replaced by zero.
    ASSERT_TRUE(Game::ReadOpponentList(Reply(Record(3, "", "ABC", "-1")), kIcons, out, why)) << why;
    EXPECT_EQ(out[3].ClanIcon, 0);
    // The last valid icon is 59 of 60. The vector is reused, so out[3] also shows that a new read
    // replaces the old records.
    ASSERT_TRUE(Game::ReadOpponentList(Reply(Record(3, "", "ABC", "59")), kIcons, out, why)) << why;
    EXPECT_EQ(out[3].ClanIcon, 59);
}
