// The chat reply (to a fetch or a send) and the board reply, read before anything is applied.
#include <gtest/gtest.h>

#include <string>

#include "garage/Game.h"

namespace {
// Passed on as the number of icons the board listings may use.
constexpr int kIcons = 60;
const std::string kEntry = "Ann;Road%20Kings;7;12;RK1;Go;77;0;40,900";

std::string Entries(int n) {
    std::string out;
    // Joins n copies with '~' between them, the separator of a crew listing.
    for (int i = 0; i < n; ++i) out += (i ? "~" : "") + kEntry;
    return out;
}
}  // namespace

// The reply is split at ':' and its first part decides the shape: "1" needs exactly four parts
// (status, id, lines, token), "-1" needs two, and the bare text XXX means overloaded. Any other
// form is unreadable. The id 2147483648 is one more than a 32-bit int holds and must not wrap.
TEST(CrewChatReply, KindsIdLinesAndToken) {
    using K = Game::CrewChatRead::Kind;
    struct Case {
        const char* what;
        std::string reply;
        K kind;
        int id;
        const char* lines;
        const char* token;
    };
    const Case cases[] = {
        {"lines", "1:12:Ann,hi;Bob,yo:tok", K::Good, 12, "Ann,hi;Bob,yo", "tok"},
        {"no new lines", "1:3::tok", K::Good, 3, "", "tok"},
        {"refused", "-1:tok", K::Refused, 0, "", "tok"},
        {"overloaded", "XXX", K::Overloaded, 0, "", ""},
        {"id not a number", "1:x:Ann,hi:tok", K::Unreadable, 0, "", ""},
        {"id past 32 bits", "1:2147483648:Ann,hi:tok", K::Unreadable, 0, "", ""},
        {"three parts", "1:12:Ann,hi", K::Unreadable, 0, "", ""},
        {"five parts", "1:12:Ann,hi:tok:more", K::Unreadable, 0, "", ""},
        {"refused without token", "-1", K::Unreadable, 0, "", ""},
        {"another status", "0:tok", K::Unreadable, 0, "", ""},
        {"empty", "", K::Unreadable, 0, "", ""},
    };
    for (const Case& c : cases) {
        const Game::CrewChatRead r = Game::ReadCrewChatReply(c.reply);
        EXPECT_EQ(r.kind, c.kind) << c.what;
        // Id, lines and token are compared for good replies; for the other kinds the kind alone is
        // tested.
        if (r.kind != K::Good) continue;
        EXPECT_EQ(r.id, c.id) << c.what;
        EXPECT_EQ(r.lines, c.lines) << c.what;
        EXPECT_EQ(r.token, c.token) << c.what;
    }
}

// A board reply has five parts split at '`': the top crews, the neighbourhood, the rank and two
// more, left empty here. So "`4``" closes a full reply, while "`4`" leaves it one part short.
TEST(CrewBoardsReply, TopCrewsThenTheNeighbourhoodOrRefused) {
    struct Case {
        const char* what;
        std::string reply;
        int entries;  // -1: refused
        int topCount;
        int rank;
    };
    // Twenty top crews are cut to 15, which with the 3 near ones gives 18. An empty near slot
    // still counts as an entry, but a neighbourhood of a single entry refuses the reply.
    const Case cases[] = {
        {"three top, three near", Entries(3) + "`" + "0~" + kEntry + "~0" + "`4``", 6, 3, 4},
        {"more top crews than top rows", Entries(20) + "`" + Entries(3) + "`1``", 18, 15, 1},
        {"one near entry", Entries(3) + "`" + kEntry + "`4``", -1, 0, 0},
        {"rank not a number", Entries(3) + "`" + Entries(3) + "`x``", -1, 0, 0},
        {"four parts", Entries(3) + "`" + Entries(3) + "`4`", -1, 0, 0},
        {"a broken top listing", "Ann;Road`" + Entries(3) + "`4``", -1, 0, 0},
        {"empty", "", -1, 0, 0},
    };
    for (const Case& c : cases) {
        Game::CrewList combined;
        int topCount = -1, rank = -1;
        const bool ok = Game::ReadCrewBoards(c.reply, kIcons, combined, topCount, rank);
        // A refused row has -1 entries, so the sign of that column is also the expected result.
        EXPECT_EQ(ok, c.entries >= 0) << c.what;
        if (!ok) continue;
        ASSERT_TRUE(combined) << c.what;
        EXPECT_EQ(static_cast<int>(combined->size()), c.entries) << c.what;
        EXPECT_EQ(topCount, c.topCount) << c.what;
        EXPECT_EQ(rank, c.rank) << c.what;
    }
    // The neighbourhood comes as the player's crew, the one above, the one below; the rows
    // show the one above first.
    auto named = [](const std::string& lord) { return lord + ";Road;7;12;RK1;Go;77;0;40,900"; };
    Game::CrewList combined;
    int topCount = 0, rank = 0;
    // Pat is the player's crew, Abe the one above and Ben the one below. After the single top crew
    // the near rows must therefore come out as Abe, Pat, Ben.
    ASSERT_TRUE(Game::ReadCrewBoards(named("Top") + "`" + named("Pat") + "~" + named("Abe") + "~" + named("Ben") + "`2``",
                                     kIcons, combined, topCount, rank));
    ASSERT_EQ(combined->size(), 4u);
    const char* order[] = {"Top", "Abe", "Pat", "Ben"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ((*combined)[i].AdminName, order[i]) << i;
}
