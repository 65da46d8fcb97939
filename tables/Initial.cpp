/*
 * Keeps the game's name lists and monster text in one set of tables, built on first use and then
 * handed out by reference through the accessors. Separately, ReadMonsterData turns monster text
 * into a list of designs, checking each record, block and field on the way. It works only on the
 * text it is given and does not read the tables, so a caller passes in MonsterData or another text
 * in the same format.
 */
#include "tables/Initial.h"

#include <set>
#include <tuple>

#include "engine/core/Scene.h"
#include "engine/core/Text.h"
#include "tables/InitialData.h"

BLOCKBOUT_COMPONENT(Initial);

// Filled once inside Get and constant afterwards, so the accessors can return references instead
// of copies.
struct Initial::Tables {
    std::string PlayerNames;
    std::string MonsterData;
    std::vector<std::string> ChapterNamesEnglish, ChapterNamesSpanish, ChapterNamesFrench, ChapterNamesChinese;
    std::vector<MonsterNames> BossNamesEnglish, BossNamesSpanish, BossNamesFrench, BossNamesChinese;
    std::vector<MonsterNames> MinionNamesEnglish, MinionNamesSpanish, MinionNamesFrench, MinionNamesChinese;
};

namespace {

std::vector<std::string> Chapters() {
    std::vector<std::string> names(initial_data::kChapterCount);
    for (size_t n = 0; n < names.size(); ++n) names[n] = initial_data::kChapterNames[n];
    return names;
}

// Six groups cut in order from one flat list; every call makes arrays of its own.
template <size_t Count>
std::vector<Initial::MonsterNames> Groups(const char* const (&names)[Count], const std::array<int, 6>& sizes) {
    std::vector<Initial::MonsterNames> table;
    table.reserve(sizes.size());
    // Carries on from group to group. Sizes starting 2, 3 give names 0 and 1 to the first group
    // and 2 to 4 to the second. The sizes must not add up to more than Count, as the index is not
    // checked.
    size_t next = 0;
    for (int size : sizes) {
        std::vector<std::string> group(static_cast<size_t>(size));
        for (std::string& name : group) name = names[next++];
        table.emplace_back(std::move(group));
    }
    return table;
}

}  // namespace

const Initial::Tables& Initial::Get() {
    // A function-local static: the first call builds it, even with several threads calling, and
    // later calls return the same object. References into it stay good until the program's static
    // objects are destroyed.
    static const Tables tables = [] {
        using namespace initial_data;
        Tables t;
        t.PlayerNames = kPlayerNames;
        t.MonsterData = kMonsterData;
        // Nothing is translated: each language slot holds its own copy of the English texts.
        t.ChapterNamesEnglish = Chapters();
        t.ChapterNamesSpanish = Chapters();
        t.ChapterNamesFrench = Chapters();
        t.ChapterNamesChinese = Chapters();
        t.BossNamesEnglish = Groups(kBossNames, kBossGroupSizes);
        t.BossNamesSpanish = Groups(kBossNames, kBossGroupSizes);
        t.BossNamesFrench = Groups(kBossNames, kBossGroupSizes);
        t.BossNamesChinese = Groups(kBossNames, kBossGroupSizes);
        t.MinionNamesEnglish = Groups(kMinionNames, kMinionGroupSizes);
        t.MinionNamesSpanish = Groups(kMinionNames, kMinionGroupSizes);
        t.MinionNamesFrench = Groups(kMinionNames, kMinionGroupSizes);
        t.MinionNamesChinese = Groups(kMinionNames, kMinionGroupSizes);
        // Set inside the initialiser, so it turns true only when the tables are really built.
        built_ = true;
        return t;
    }();
    return tables;
}

// Asking does not build the tables.
bool Initial::IsBuilt() { return built_; }

// Whichever accessor is called first builds all the tables, not just the one it returns.
const std::string& Initial::PlayerNames() { return Get().PlayerNames; }
const std::string& Initial::MonsterData() { return Get().MonsterData; }
const std::vector<std::string>& Initial::ChapterNamesEnglish() { return Get().ChapterNamesEnglish; }
const std::vector<std::string>& Initial::ChapterNamesSpanish() { return Get().ChapterNamesSpanish; }
const std::vector<std::string>& Initial::ChapterNamesFrench() { return Get().ChapterNamesFrench; }
const std::vector<std::string>& Initial::ChapterNamesChinese() { return Get().ChapterNamesChinese; }
const std::vector<Initial::MonsterNames>& Initial::BossNamesEnglish() { return Get().BossNamesEnglish; }
const std::vector<Initial::MonsterNames>& Initial::BossNamesSpanish() { return Get().BossNamesSpanish; }
const std::vector<Initial::MonsterNames>& Initial::BossNamesFrench() { return Get().BossNamesFrench; }
const std::vector<Initial::MonsterNames>& Initial::BossNamesChinese() { return Get().BossNamesChinese; }
const std::vector<Initial::MonsterNames>& Initial::MinionNamesEnglish() { return Get().MinionNamesEnglish; }
const std::vector<Initial::MonsterNames>& Initial::MinionNamesSpanish() { return Get().MinionNamesSpanish; }
const std::vector<Initial::MonsterNames>& Initial::MinionNamesFrench() { return Get().MinionNamesFrench; }
const std::vector<Initial::MonsterNames>& Initial::MinionNamesChinese() { return Get().MinionNamesChinese; }

// ---- the design format

namespace {

// A plain decimal integer: optional "-", no leading zeros, no blanks, no "-0".
bool ParseInt(const std::string& s, int& out) {
    size_t p = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) p = 1;
    // Refuses an empty string and a lone "-". Four digits at most keep the value within 9999, so
    // the sum below cannot overflow.
    if (p >= s.size() || s.size() - p > 4) return false;
    // "0" passes, while "07" and "-0" do not, so each number has just one spelling.
    if (s[p] == '0' && (s.size() - p > 1 || negative)) return false;
    int v = 0;
    for (size_t k = p; k < s.size(); ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        // "270" goes 2, 27, 270.
        v = v * 10 + (s[k] - '0');
    }
    // Written only on success; a refused string leaves out as it was.
    out = negative ? -v : v;
    return true;
}

bool NameOk(const std::string& name) {
    // The length is tested first, so name[0] is there to read. "Golem" passes; "Orc" is too short.
    if (name.size() < 4 || name.size() > 10 || name[0] < 'A' || name[0] > 'Z') return false;
    for (size_t k = 1; k < name.size(); ++k)
        if (name[k] < 'a' || name[k] > 'z') return false;
    return true;
}

bool OneOf(int v, std::initializer_list<int> allowed) {
    for (int a : allowed)
        if (v == a) return true;
    return false;
}

}  // namespace

// All or nothing: designs is emptied first and filled only when the whole text has passed. The
// first problem found ends the reading and is described in why, which is left untouched on
// success.
bool Initial::ReadMonsterData(const std::string& text, std::vector<MonsterDesign>& designs, std::string& why) {
    designs.clear();
    std::vector<MonsterDesign> read;
    const std::vector<std::string> records = engine::text::Split(text, "~");
    for (size_t r = 0; r < records.size(); ++r) {
        // Records and blocks are counted from 1 in the messages.
        const std::string where = "record " + std::to_string(r + 1);
        const std::string& record = records[r];
        // The separators nest by length: "~" between records, ",,," after the name, ",," between
        // blocks and "," between fields. The longer ones must be cut first, since each contains
        // the shorter.
        const size_t split = record.find(",,,");
        if (split == std::string::npos) {
            why = where + " has no \",,,\" after its name";
            return false;
        }
        MonsterDesign design;
        design.name = record.substr(0, split);
        if (!NameOk(design.name)) {
            why = where + ": the name \"" + design.name + "\" is not one word of 4 to 10 letters, a capital then lower case";
            return false;
        }
        const std::vector<std::string> blocks = engine::text::Split(record.substr(split + 3), ",,");
        if (blocks.size() < 6 || blocks.size() > 90) {
            why = where + " (" + design.name + ") has " + std::to_string(blocks.size()) + " blocks, not 6 to 90";
            return false;
        }
        // Made anew for each record, so two designs may use the same cell but two blocks of one
        // design may not.
        std::set<std::tuple<int, int, int>> cells;
        for (size_t b = 0; b < blocks.size(); ++b) {
            const std::string at = where + " (" + design.name + "), block " + std::to_string(b + 1);
            const std::vector<std::string> fields = engine::text::Split(blocks[b], ",");
            // Exactly eight fields, so the loop below fills the whole of v.
            if (fields.size() != 8) {
                why = at + " has " + std::to_string(fields.size()) + " fields, not 8";
                return false;
            }
            int v[8];
            for (size_t f = 0; f < 8; ++f) {
                if (!ParseInt(fields[f], v[f])) {
                    why = at + ": \"" + fields[f] + "\" is not a plain integer";
                    return false;
                }
            }
            // Fields go in by position: "0,1,0,0,90,0,2,1" is cell (0, 1, 0), rotations 0, 90 and
            // 0, kind 2 and variant 1.
            MonsterBlock m{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
            // A rotation of 180 is accepted about Y and Z but not about X.
            const bool inRange = m.x >= -4 && m.x <= 4 && m.y >= 1 && m.y <= 5 && m.z >= -3 && m.z <= 2 &&
                                 OneOf(m.rotX, {0, 90, 270}) && OneOf(m.rotY, {0, 90, 180, 270}) &&
                                 OneOf(m.rotZ, {0, 90, 180, 270}) && m.kind >= 0 && m.kind <= 8 &&
                                 m.variant >= 0 && m.variant <= 3;
            if (!inRange) {
                why = at + " \"" + blocks[b] + "\" has a value out of range";
                return false;
            }
            // emplace reports false when the set already holds the cell; rotation and kind play no
            // part in the comparison.
            if (!cells.emplace(m.x, m.y, m.z).second) {
                why = at + " shares its cell with an earlier block";
                return false;
            }
            design.blocks.push_back(m);
        }
        read.push_back(std::move(design));
    }
    designs = std::move(read);
    return true;
}
