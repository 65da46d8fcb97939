// The crew record and crew listing readers, the member order and the display of server texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "garage/Game.h"

namespace {

// Icons are numbered from 0, so 59 is the highest that a read may give.
constexpr int kIcons = 60;
// The member limit handed to the reader, which accepts lists of up to five times this size.
constexpr int kLimit = 20;

// A record of 14 fields with the given member list, icon, token-free.
std::string Record(const std::string& members, const std::string& you = "1", const std::string& admin = "0",
                   const std::string& icon = "12") {
    // Fields are split at ';' and texts are percent-encoded. The arguments go in as they are, so a
    // ';' inside one would shift each field after it.
    return "77;Road%20Kings;" + you + ";" + admin + ";" + members + ";AB12CD34;0;" + icon +
           ";RK1;Go%20fast;1;2026-12-01;3600;2";
}

// A member is id, name, weekly, career and one more number, with '^' between members. Careers are
// equal here, so the weekly medals decide, and Bob, sent second, must move to the front.
const std::string kTwoMembers = "7,Ann,5,100,3^9,Bob,9,100,0";

std::string Members(int n) {
    std::string out;
    // The separator goes before each entry but the first, so the list has no empty piece at its
    // end. Ids count from 1, names from P0.
    for (int i = 0; i < n; ++i) out += (i ? "^" : "") + std::to_string(i + 1) + ",P" + std::to_string(i) + ",1,1,1";
    return out;
}

}  // namespace

TEST(CrewRecord, TwoMembersAreSortedAndTheIndicesFollowTheirIds) {
    Game::CrewRecordRead r;
    // With the default arguments the record says you = 1 and admin = 0, meaning Bob and Ann in the
    // order sent. Sorting swaps the two, so the indices must become 0 and 1, or the player would
    // be taken for the wrong member.
    ASSERT_TRUE(Game::ReadCrewRecord(Record(kTwoMembers), kIcons, kLimit, "earlier", r));
    const Game::Crew& c = r.crew;
    EXPECT_EQ(c.ID, 77);
    EXPECT_EQ(c.Name, "Road Kings");
    ASSERT_EQ(c.Members.size(), 2u);
    EXPECT_EQ(c.Members[0].ID, 9);  // equal career, more weekly medals
    EXPECT_EQ(c.Members[1].ID, 7);
    EXPECT_EQ(c.IndexYou, 0);
    EXPECT_EQ(c.IndexAdmin, 1);
    // The crew totals are sums over the members, 5 + 9 and 100 + 100, while r.weekly and r.career
    // are the player's own values, here Bob's.
    EXPECT_EQ(c.Weekly, 14);
    EXPECT_EQ(c.Career, 200);
    EXPECT_EQ(r.weekly, 9);
    EXPECT_EQ(r.career, 100);
    EXPECT_EQ(c.AdminName, "Ann");
    EXPECT_FALSE(c.IsAdmin);
    EXPECT_EQ(c.InviteCode, "AB12CD34");
    EXPECT_EQ(c.Icon, 12);
    EXPECT_EQ(c.Tag, "RK1");
    EXPECT_EQ(c.Motto, "Go fast");
    EXPECT_TRUE(c.IsPrivate);
    EXPECT_EQ(c.FoundingDate, "2026-12-01");
    EXPECT_EQ(r.seconds, 3600);
    EXPECT_EQ(r.league, 2);
    EXPECT_EQ(c.MemberCount, 2);
}

TEST(CrewRecord, RefusedRecordsAndEdgeValues) {
    struct Case {
        const char* what;
        std::string data;
        bool ok;
    };
    std::string thirteen = Record(kTwoMembers);
    // Cutting at the last ';' takes away the final field and leaves 13.
    thirteen = thirteen.substr(0, thirteen.rfind(';'));
    std::string badIcon = Record(kTwoMembers, "1", "0", "x7");
    // Numbers are read strictly: a blank, a plus sign or a trailing letter refuses the whole
    // record. Missing member fields do not, and with a limit of 20 a list of 100 members passes
    // while 101 is refused.
    const Case cases[] = {
        {"13 fields", thirteen, false},
        {"non-integer icon", badIcon, false},
        {"non-integer index", Record(kTwoMembers, "one"), false},
        {"blank around a number", Record(kTwoMembers, " 1"), false},
        {"plus sign", Record(kTwoMembers, "+1"), false},
        {"non-integer member number", Record("7,Ann,5x,100,3"), false},
        {"more than five times the limit", Record(Members(5 * kLimit + 1)), false},
        {"five times the limit", Record(Members(5 * kLimit)), true},
        {"short member entries", Record("7,Ann^9"), true},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        Game::CrewRecordRead r;
        EXPECT_EQ(Game::ReadCrewRecord(c.data, kIcons, kLimit, "", r), c.ok) << c.what;
    }
}

TEST(CrewRecord, IconsIndicesAndTotalsAreKeptInRange) {
    Game::CrewRecordRead r;
    // The same r is filled again by each read below, so every read has to replace what the one
    // before left in the fields checked.
    ASSERT_TRUE(Game::ReadCrewRecord(Record(kTwoMembers, "1", "0", "-3"), kIcons, kLimit, "", r));
    EXPECT_EQ(r.crew.Icon, 0);
    ASSERT_TRUE(Game::ReadCrewRecord(Record(kTwoMembers, "1", "0", "500"), kIcons, kLimit, "", r));
    EXPECT_EQ(r.crew.Icon, kIcons - 1);
    // With no icons at all, the upper bound of count minus one would be -1; the result must still
    // be 0.
    ASSERT_TRUE(Game::ReadCrewRecord(Record(kTwoMembers, "1", "0", "500"), 0, kLimit, "", r));
    EXPECT_EQ(r.crew.Icon, 0);

    // Indices naming nobody keep their values; the leader's name stays the earlier one, and
    // equal indices naming nobody give no leader rights.
    ASSERT_TRUE(Game::ReadCrewRecord(Record(kTwoMembers, "5", "5"), kIcons, kLimit, "Old Lord", r));
    EXPECT_EQ(r.crew.IndexYou, 5);
    EXPECT_EQ(r.crew.IndexAdmin, 5);
    EXPECT_EQ(r.crew.AdminName, "Old Lord");
    EXPECT_FALSE(r.crew.IsAdmin);
    // The stored index stays 5, but r.you reports that it names no member.
    EXPECT_EQ(r.you, -1);
    // Index 1 does name a member, so equal indices now make the player the leader.
    ASSERT_TRUE(Game::ReadCrewRecord(Record(kTwoMembers, "1", "1"), kIcons, kLimit, "", r));
    EXPECT_TRUE(r.crew.IsAdmin);

    // Negative totals read as 0; sums saturate.
    ASSERT_TRUE(Game::ReadCrewRecord(Record("1,A,-5,2147483647^2,B,-1,2147483647"), kIcons, kLimit, "", r));
    // Each weekly value is below zero and counts as 0, not as -6 in total. The two careers would
    // wrap to -2 in a plain 32-bit sum.
    EXPECT_EQ(r.crew.Weekly, 0);
    EXPECT_EQ(r.crew.Career, 2147483647);
}

TEST(CrewRecord, MembersOrderByCareerThenWeekly) {
    std::vector<Game::CrewMember> m(5);
    // Each pair is career, weekly. The first and last pairs are equal on purpose.
    const int values[5][2] = {{10, 1}, {30, 0}, {10, 7}, {20, 5}, {10, 1}};
    for (int i = 0; i < 5; ++i) {
        m[i].Career = values[i][0];
        m[i].Weekly = values[i][1];
        m[i].ID = i;
    }
    // Career decides before weekly, so 30 with no weekly medals leads, and the three tens follow
    // as 7, 1, 1. The ids are not compared, since std::sort may leave equal members in either
    // order.
    std::sort(m.begin(), m.end(), Game::CrewSortMembers);
    const int careers[] = {30, 20, 10, 10, 10};
    const int weeklies[] = {0, 5, 7, 1, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m[i].Career, careers[i]) << i;
        EXPECT_EQ(m[i].Weekly, weeklies[i]) << i;
    }
    Game::CrewMember a, b;
    // std::sort needs a strict order; a comparison that returned true for equal members would be
    // undefined behaviour.
    EXPECT_FALSE(Game::CrewSortMembers(a, b));  // equal members: neither comes first
}

TEST(CrewListing, ListingsAreReadWholeOrRefused) {
    // Leader, crew name, member count, icon, tag, motto, id, privacy, then weekly and career
    // joined by a comma. Counting from 0, that pair is field 8.
    const std::string entry = "Ann;Road%20Kings;7;12;RK1;Go;77;0;40,900";
    struct Case {
        const char* what;
        std::string data;
        int entries;  // -1: refused
    };
    // Entries are split at '~', and a lone 0 is an empty slot. One bad entry refuses the whole
    // listing, and so does the empty piece after a trailing '~'.
    const Case cases[] = {
        {"empty text", "", -1},
        {"trailing ~", entry + "~", -1},
        {"only empty slots", "0~0", 2},
        {"one entry", entry, 1},
        {"eight fields", "Ann;Road;7;12;RK1;Go;77;0", -1},
        {"negative count", "Ann;Road;-1;12;RK1;Go;77;0;1,2", -1},
        {"field 8 without comma", "Ann;Road;7;12;RK1;Go;77;0;40", -1},
        {"field 8 not numbers", "Ann;Road;7;12;RK1;Go;77;0;40,x", -1},
        {"non-integer id", "Ann;Road;7;12;RK1;Go;id;0;40,900", -1},
        {"slot and entry", "0~" + entry, 2},
        {"extra fields ignored", entry + ";more;fields", 1},
    };
    for (const Case& c : cases) {
        auto list = Game::ReadCrewListing(c.data, kIcons);
        if (c.entries < 0) {
            EXPECT_FALSE(list) << c.what;
        } else {
            // The list is read through just below, so a refused one has to end the test here.
            ASSERT_TRUE(list) << c.what;
            EXPECT_EQ(static_cast<int>(list->size()), c.entries) << c.what;
        }
    }
    auto list = Game::ReadCrewListing("0~" + entry, kIcons);
    ASSERT_TRUE(list);
    EXPECT_TRUE((*list)[0].EmptySlot);
    const Game::Crew& c = (*list)[1];
    EXPECT_FALSE(c.EmptySlot);
    EXPECT_EQ(c.AdminName, "Ann");
    EXPECT_EQ(c.Name, "Road Kings");
    EXPECT_EQ(c.MemberCount, 7);
    EXPECT_TRUE(c.Members.empty());  // a listing carries only the count
    EXPECT_EQ(c.Icon, 12);
    EXPECT_EQ(c.ID, 77);
    EXPECT_EQ(c.Weekly, 40);
    EXPECT_EQ(c.Career, 900);
}

TEST(CrewListing, PrivacyIconsAndHeaderLine) {
    struct Case {
        const char* privacy;
        bool isPrivate;
    };
    // Just "1" means private. Unlike the numeric fields, an empty or odd privacy value does not
    // refuse the listing but reads as public.
    for (const Case& p : {Case{"1", true}, Case{"0", false}, Case{"", false}, Case{"x", false}}) {
        auto list = Game::ReadCrewListing(std::string("A;N;1;0;T;M;5;") + p.privacy + ";0,0", kIcons);
        ASSERT_TRUE(list) << p.privacy;
        EXPECT_EQ((*list)[0].IsPrivate, p.isPrivate) << "privacy '" << p.privacy << "'";
    }
    // Icons are clamped per entry: 500 becomes 59 and -3 becomes 0.
    auto icons = Game::ReadCrewListing("A;N;1;500;T;M;5;0;0,0~A;N;1;-3;T;M;6;0;0,0", kIcons);
    ASSERT_TRUE(icons);
    EXPECT_EQ((*icons)[0].Icon, kIcons - 1);
    EXPECT_EQ((*icons)[1].Icon, 0);

    Game::Crew c;
    c.Tag = "RK1";
    c.AdminName = "Ann";
    // Without a motto the dash and the quotes are left out too.
    EXPECT_EQ(Game::CrewHeaderLine(c, "Lord"), "(RK1) Lord Ann");
    c.Motto = "Go fast";
    EXPECT_EQ(Game::CrewHeaderLine(c, "Lord"), "(RK1) Lord Ann - \"Go fast\"");
}

TEST(CrewDisplay, ServerTextsCannotFormTagsOrControlCharacters) {
    EXPECT_EQ(Game::CrewDisplayText("Road Kings"), "Road Kings");
    // A zero-width space after each '<' breaks the tag while the text looks the same; '>' stays as
    // it is.
    EXPECT_EQ(Game::CrewDisplayText("<size=300>x</size>"), "<\u200Bsize=300>x<\u200B/size>");
    // The literal is split because \x7fd would be read as one longer hex escape.
    EXPECT_EQ(Game::CrewDisplayText("a\nb\tc\x7f" "d"), "a b c d");
    // U+0085 takes two bytes in UTF-8 but gives one space, so the text is handled by character,
    // not by byte.
    EXPECT_EQ(Game::CrewDisplayText("a\u0085b"), "a b");
    EXPECT_EQ(Game::CrewDisplayText("Ünïcødé 王"), "Ünïcødé 王");
}
