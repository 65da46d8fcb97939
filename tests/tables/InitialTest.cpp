/*
 * Checks the built-in name tables and the packed monster text, from the moment the tables are
 * built to the faults their reader reports. Two helpers serve the table tests: one applies the
 * spelling rules to a single name, the other joins the groups of a table into one list. The first
 * test watches the tables being built, so it has to run before the rest; the others share no state
 * and do not depend on their order. Sizes are written out as numbers here, so adding or removing
 * an entry means changing them too.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Text.h"
#include "framework/Menus.h"
#include "garage/Game.h"
#include "tables/Initial.h"

namespace {

using Groups = std::vector<Initial::MonsterNames>;

// The profanity checks lower the name but not the list entry, so an entry with a capital letter
// would match nothing.
std::string Lower(const std::string& s) { return engine::text::ToLowerInvariant(s); }

// Plain ASCII words of the allowed characters, single blanks, no blank at either end.
void ExpectName(const std::string& s, size_t minLen, size_t maxLen, bool hyphen, const std::string& what) {
    SCOPED_TRACE(what + " \"" + s + "\"");
    // The ASSERT lines leave only this helper, not the calling test, and they come first because
    // front() and back() need a string that is not empty.
    ASSERT_GE(s.size(), minLen);
    ASSERT_LE(s.size(), maxLen);
    EXPECT_NE(s.front(), ' ');
    EXPECT_NE(s.back(), ' ');
    EXPECT_EQ(s.find("  "), std::string::npos);
    int blanks = 0;
    for (char c : s) {
        if (c == ' ') ++blanks;
        else EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c)) || (hyphen && c == '-')) << c;
    }
    // Double and outer blanks are refused above, so two blanks mean exactly three words.
    EXPECT_LE(blanks, 2) << "more than three words";
    for (const std::string& bad : Menus::ProfanityList()) EXPECT_EQ(Lower(s).find(bad), std::string::npos) << bad;
}

std::vector<std::string> Flat(const Groups& groups) {
    std::vector<std::string> all;
    // Groups are joined in order and their borders are lost, so group sizes have to be checked
    // separately.
    for (const auto& g : groups) all.insert(all.end(), g.Names.begin(), g.Names.end());
    return all;
}

}  // namespace

// Runs first in this program: nothing before it has read a table.
TEST(InitialTables, BuiltOnFirstReadOfAnyTable) {
    EXPECT_FALSE(Initial::IsBuilt());
    // Reading one table, here the French chapters, is enough to turn the flag on. A read in an
    // earlier test or in static setup would already fail the line above.
    EXPECT_EQ(Initial::ChapterNamesFrench().size(), 53u);
    EXPECT_TRUE(Initial::IsBuilt());
}

TEST(InitialTables, PlayerHandles) {
    const std::vector<std::string> handles = engine::text::Split(Initial::PlayerNames(), ',');
    ASSERT_EQ(handles.size(), 500u);
    std::set<std::string> seen;
    for (const std::string& h : handles) {
        SCOPED_TRACE(h);
        ASSERT_GE(h.size(), 3u);
        ASSERT_LE(h.size(), 8u);
        for (char c : h) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << c;
        // insert() reports false in second when the lowered handle is already there, so "Ace" and
        // "ACE" count as a repeat.
        EXPECT_TRUE(seen.insert(Lower(h)).second) << "handle repeated (ignoring case)";
        for (const std::string& bad : Menus::ProfanityList()) EXPECT_EQ(Lower(h).find(bad), std::string::npos);
    }
}

TEST(InitialTables, ShapesOfEveryLanguageSlot) {
    // The three lists must keep the same language order, because one slot number indexes all of
    // them.
    const std::vector<const std::vector<std::string>*> chapters = {
        &Initial::ChapterNamesEnglish(), &Initial::ChapterNamesSpanish(), &Initial::ChapterNamesFrench(),
        &Initial::ChapterNamesChinese()};
    const std::vector<const Groups*> bosses = {&Initial::BossNamesEnglish(), &Initial::BossNamesSpanish(),
                                               &Initial::BossNamesFrench(), &Initial::BossNamesChinese()};
    const std::vector<const Groups*> minions = {&Initial::MinionNamesEnglish(), &Initial::MinionNamesSpanish(),
                                                &Initial::MinionNamesFrench(), &Initial::MinionNamesChinese()};
    // The boss groups add up to 216 names and the minion groups to 743, the totals that the name
    // test expects.
    const std::vector<size_t> bossSizes{39, 49, 52, 30, 29, 17};
    const std::vector<size_t> minionSizes{166, 157, 157, 127, 98, 38};
    // Holds the address of each array seen so far. A slot adds 15: one for chapters, then one
    // table and six groups for bosses and the same for minions, which makes 60 over four slots. An
    // accessor that handed out another slot's table would repeat an address.
    std::set<const void*> arrays;
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE("language slot " + std::to_string(slot));
        EXPECT_EQ(chapters[static_cast<size_t>(slot)]->size(), 53u);
        EXPECT_TRUE(arrays.insert(chapters[static_cast<size_t>(slot)]->data()).second);
        for (auto [table, sizes] : {std::pair{bosses[static_cast<size_t>(slot)], &bossSizes},
                                    std::pair{minions[static_cast<size_t>(slot)], &minionSizes}}) {
            // Stops the test before the loop below indexes a table that is too short.
            ASSERT_EQ(table->size(), 6u);
            EXPECT_TRUE(arrays.insert(table->data()).second);
            for (size_t g = 0; g < 6; ++g) {
                EXPECT_EQ((*table)[g].Names.size(), (*sizes)[g]) << "group " << g;
                // Every record owns its array: no two tables share one.
                EXPECT_TRUE(arrays.insert((*table)[g].Names.data()).second);
            }
        }
        // Nothing is translated yet: every slot holds the English texts in the same order.
        EXPECT_EQ(*chapters[static_cast<size_t>(slot)], Initial::ChapterNamesEnglish());
        // Compares names only; together with the group sizes checked above, this also fixes which
        // group each name stands in.
        EXPECT_EQ(Flat(*bosses[static_cast<size_t>(slot)]), Flat(Initial::BossNamesEnglish()));
        EXPECT_EQ(Flat(*minions[static_cast<size_t>(slot)]), Flat(Initial::MinionNamesEnglish()));
    }
}

TEST(InitialTables, NamesMeetTheirRulesAndStandInOneListOnly) {
    std::set<std::string> all;
    for (const std::string& c : Initial::ChapterNamesEnglish()) {
        ExpectName(c, 10, 18, false, "chapter");
        EXPECT_TRUE(all.insert(c).second) << c;
    }
    // Bosses and minions share this set, so a minion that repeats a boss is caught. Chapters have
    // their own set, and both compare with case.
    std::set<std::string> names;
    const std::vector<std::string> bosses = Flat(Initial::BossNamesEnglish());
    const std::vector<std::string> minions = Flat(Initial::MinionNamesEnglish());
    EXPECT_EQ(bosses.size(), 216u);
    EXPECT_EQ(minions.size(), 743u);
    for (const std::string& b : bosses) {
        ExpectName(b, 6, 20, false, "boss");
        EXPECT_TRUE(names.insert(b).second) << "boss name twice: " << b;
    }
    for (const std::string& m : minions) {
        ExpectName(m, 4, 20, true, "minion");
        EXPECT_TRUE(names.insert(m).second) << "minion name twice or also a boss: " << m;
    }
}

TEST(InitialTables, MonsterDataReadsAsTwentySevenDesigns) {
    std::vector<Initial::MonsterDesign> designs;
    std::string why;
    ASSERT_TRUE(Initial::ReadMonsterData(Initial::MonsterData(), designs, why)) << why;
    ASSERT_EQ(designs.size(), 27u);
    size_t blocks = 0;
    for (const auto& d : designs) {
        blocks += d.blocks.size();
        for (const auto& b : d.blocks) EXPECT_NE(b.kind, 7) << d.name;
    }
    EXPECT_EQ(blocks, 701u);
    const std::string& text = Initial::MonsterData();
    // A separator at either end would add an empty record, which the reader refuses, as the "~"
    // case further down shows.
    EXPECT_NE(text.front(), '~');
    EXPECT_NE(text.back(), '~');
}

// The designs are not cars: a block list of 8 integers fails the creation-string rule.
TEST(InitialTables, MonsterBlockListIsNotACreationString) {
    // Takes the first record and skips its name and the three commas, which leaves just the
    // blocks.
    const std::string first = engine::text::Split(Initial::MonsterData(), '~')[0];
    const std::string blocks = first.substr(first.find(",,,") + 3);
    std::string why;
    EXPECT_FALSE(Game::DataStringFormattedProperly(blocks, why));
    EXPECT_FALSE(why.empty());
}

TEST(InitialTables, ReadMonsterDataNamesTheFirstFault) {
    // Six valid blocks split by ",,", each holding x, y, z, three rotations, kind and variant. The
    // last one has a negative x, three different turns and the highest kind and variant used here,
    // so swapped fields would show.
    const std::string six = "0,1,0,0,0,0,1,0,,1,1,0,0,0,0,1,0,,2,1,0,0,0,0,1,0,,3,1,0,0,0,0,1,0,,4,1,0,0,0,0,1,0,,-1,1,0,90,180,270,8,3";
    struct Case {
        std::string text;
        std::string fault;  // a part of the reason; empty for text that reads
    };
    // Most faulty cases add a seventh block at the free cell 0,1,1, so the one changed field is
    // the only thing wrong. The shared-cell case uses 0,1,0 with another kind and variant, which
    // does not excuse the overlap.
    const std::vector<Case> cases = {
        {"Rover,,," + six, ""},
        {"Rover,,," + six + "~Tank,,," + six, ""},
        {"Rover" + six, "no \",,,\""},
        {"rover,,," + six, "name"},
        {"Rov,,," + six, "name"},
        {"RoverRoverRo,,," + six, "name"},
        {"RoVer,,," + six, "name"},
        {"Rover,,,0,1,0,0,0,0,1,0", "1 blocks"},
        {"Rover,,," + six + ",,0,1,1,0,0,0,1", "7 fields"},
        {"Rover,,," + six + ",,0,1,1,0,0,0,1,0,0", "9 fields"},
        {"Rover,,," + six + ",,0,1,01,0,0,0,1,0", "not a plain integer"},
        {"Rover,,," + six + ",,0,1,-0,0,0,0,1,0", "not a plain integer"},
        {"Rover,,," + six + ",,0,1, 1,0,0,0,1,0", "not a plain integer"},
        {"Rover,,," + six + ",,5,1,1,0,0,0,1,0", "out of range"},
        {"Rover,,," + six + ",,0,6,1,0,0,0,1,0", "out of range"},
        {"Rover,,," + six + ",,0,1,1,180,0,0,1,0", "out of range"},
        {"Rover,,," + six + ",,0,1,1,0,45,0,1,0", "out of range"},
        {"Rover,,," + six + ",,0,1,1,0,0,0,9,0", "out of range"},
        {"Rover,,," + six + ",,0,1,1,0,0,0,1,4", "out of range"},
        {"Rover,,," + six + ",,0,1,0,0,0,0,2,2", "shares its cell"},
        {"Rover,,," + six + ",", "fields"},
        {"Rover,,," + six + "~", "record 2"},
        {"", "record 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Initial::MonsterDesign> designs;
        std::string why;
        const bool ok = Initial::ReadMonsterData(c.text, designs, why);
        if (c.fault.empty()) {
            EXPECT_TRUE(ok) << why;
            ASSERT_FALSE(designs.empty());
            EXPECT_EQ(designs[0].name, "Rover");
            ASSERT_EQ(designs[0].blocks.size(), 6u);
            const auto& last = designs[0].blocks[5];
            EXPECT_EQ(std::vector<int>({last.x, last.y, last.z, last.rotX, last.rotY, last.rotZ, last.kind, last.variant}),
                      std::vector<int>({-1, 1, 0, 90, 180, 270, 8, 3}));
        } else {
            EXPECT_FALSE(ok);
            // A fault must leave no designs behind, even when an earlier record was good, as in
            // the "record 2" case.
            EXPECT_TRUE(designs.empty());
            // Only a part of the reason is compared, so the wording around it may change.
            EXPECT_NE(why.find(c.fault), std::string::npos) << why;
        }
    }
}
