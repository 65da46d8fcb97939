// Opponents for a match, and the recorded-match exchange.
#include "protocol/Wire.h"
#include "server/Designs.h"
#include "server/Log.h"
#include "server/Service.h"
#include "server/TextRules.h"

#include <set>

namespace bbserver {

namespace {

constexpr int64_t kCandidateCap = 500;  // rows a draw looks at, so a request's work stays bounded
// 32768 bytes, applied separately to the name, the prefix and the action log of a report.
constexpr size_t kRecordedTextCap = 32 * 1024;

// Plain decimal seconds without sign or exponent: "12" and "12.5" pass, while ".5", "5." and
// "1.2.3" don't.
bool IsSeconds(std::string_view text)
{
    size_t digits = 0, dots = 0;
    for (char c : text) {
        if (c == '.') {
            if (++dots > 1 || digits == 0)
                return false;
        } else if (c >= '0' && c <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    // The digit test comes first, so back() is never reached on an empty text.
    return digits > 0 && text.back() != '.';
}

// Each action is one letter from the set, an alphanumeric token of 1 to 8 characters and a time,
// as in "w,a1,12.5". One bad action refuses the whole log.
bool IsActionLog(std::string_view text)
{
    if (text.empty())
        return false;
    for (const std::string& act : wire::Split(text, wire::kBlockSep)) {
        std::vector<std::string> f = wire::Split(act, ',');
        if (f.size() != 3)
            return false;
        // The length test guards the access to the first character.
        if (f[0].size() != 1 || std::string_view("wsclr").find(f[0][0]) == std::string_view::npos)
            return false;
        if (f[1].empty() || f[1].size() > 8)
            return false;
        for (char c : f[1])
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                return false;
        if (!IsSeconds(f[2]))
            return false;
    }
    return true;
}

// Prefix = CreationString ",,," "0"; an empty design gives ",,,0".
bool IsMatchPrefix(std::string_view text)
{
    static constexpr std::string_view kTail = ",,,0";
    // The tail is matched from the end, because the design in front of it contains commas of its
    // own.
    if (text.size() < kTail.size() || text.substr(text.size() - kTail.size()) != kTail)
        return false;
    std::string_view design = text.substr(0, text.size() - kTail.size());
    // Syntax only, with at most 1000 records: the null output discards the blocks, and no grid or
    // part-count rule is applied to a recorded match.
    return ParseCreationString(design, nullptr, 1000);
}

// Unlike a device id, an empty system name passes.
bool IsSystemNameText(const std::string& text)
{
    if (text.size() > 64)
        return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'))
            return false;
    return true;
}

}  // namespace

// E7. Exactly seven opponents for the tier: other players' reported cars first, then seed designs of
// the tier, then seeds of lower tiers (they fit any larger grid).
HttpReply Service::Matchmaking(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"DeviceID", "BuildTable"}, &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("DeviceID");
    auto table = ParseInt32(f->Get("BuildTable"));
    if (!IsValidDeviceId(id) || !table)
        return EmptyReply(400);
    // An out-of-range table is moved to the nearest tier, not refused: -3 becomes 0, and a number
    // past the end becomes the highest tier.
    int tier = std::clamp(*table, 0, wire::kTierCount - 1);
    Player p = EnsurePlayer(id);

    std::vector<int64_t> picks;
    // Shuffles one group of candidates and appends them until seven are picked. Shuffling within
    // the group keeps the priority between groups, since earlier picks stay in front.
    auto drawFrom = [&](Statement& s) {
        std::vector<int64_t> ids;
        while (s.Step())
            ids.push_back(s.Int(0));
        Shuffle(ids);
        for (int64_t i : ids)
            if (picks.size() < static_cast<size_t>(wire::kOpponentCount))
                picks.push_back(i);
    };
    {
        // Excludes the requester's own cars and looks at the newest rows up to the cap, so the
        // random draw favours recent designs in a large pool.
        Statement s = db_.Prepare("SELECT id FROM designs WHERE tier=? AND player_id IS NOT NULL AND player_id<>? "
                                  "ORDER BY id DESC LIMIT ?");
        s.Bind(1, tier).Bind(2, p.id).Bind(3, kCandidateCap);
        drawFrom(s);
    }
    // Goes down a tier only while picks are short. For tier 2 with three player cars and two seeds
    // of its own, the last two come from tier 1.
    for (int t = tier; t >= 0 && picks.size() < static_cast<size_t>(wire::kOpponentCount); --t) {
        Statement s = db_.Prepare("SELECT id FROM designs WHERE tier=? AND player_id IS NULL ORDER BY id LIMIT ?");
        s.Bind(1, t).Bind(2, kCandidateCap);
        drawFrom(s);
    }
    // Has to come before the filling loop below, which needs at least one pick to copy.
    if (picks.empty()) {
        log::Error("Matchmaking.php: the design pool is empty for tier " + std::to_string(tier));
        return EmptyReply(500);
    }
    // Repeats the picks in order until there are seven: A, B, C becomes A, B, C, A, B, C, A. One
    // entry is added per step, so i stays behind the end.
    for (size_t i = 0; picks.size() < static_cast<size_t>(wire::kOpponentCount); ++i)
        picks.push_back(picks[i]);

    std::vector<std::string> records;
    for (int64_t designId : picks) {
        // The left joins keep designs without a player and players without a crew; COALESCE
        // replaces their missing values with an empty text or 0.
        Statement s = db_.Prepare(
            "SELECT d.creation, d.player_id IS NULL, COALESCE(d.seed_name_ne, ''), COALESCE(p.name_ne, ''), "
            "COALESCE(p.face, ''), COALESCE(p.prestige, 0), COALESCE(c.tag_ne, ''), COALESCE(c.icon, 0) "
            "FROM designs d LEFT JOIN players p ON p.id=d.player_id "
            "LEFT JOIN members m ON m.player_id=d.player_id LEFT JOIN crews c ON c.id=m.crew_id WHERE d.id=?");
        s.Bind(1, designId);
        // A design that can't be read back is skipped here, and the count check after the loop
        // then turns the reply into a 500 instead of sending fewer than seven.
        if (!s.Step())
            continue;
        bool seed = s.Int(1) != 0;
        std::string name = seed ? s.Text(2) : s.Text(3);
        std::string tag = seed ? std::string() : s.Text(6);
        int64_t icon = seed ? 0 : s.Int(7);
        std::string face = seed ? std::string() : s.Text(4);
        int64_t prestige = seed ? 0 : s.Int(5);
        // Field order is name, tag, icon, creation string, face, prestige and design id. For seed
        // designs the tag and face are empty, and the icon and prestige are 0.
        records.push_back(name + ";" + tag + ";" + std::to_string(icon) + ";" + s.Text(0) + ";" + face + ";" +
                          std::to_string(prestige) + ";" + std::to_string(designId));
    }
    if (records.size() != static_cast<size_t>(wire::kOpponentCount))
        return EmptyReply(500);
    return TextReply(wire::Join(records, "~"));
}

// M1. A recorded opponent (id 0) or the rematch queue (the id of the last record played).
HttpReply Service::GameRetrieve(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"SystemName", "DeviceID", "GameMode", "OpponentDatabaseID", "Advantage", "Level", "Wins",
                         "Losses"},
                  &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("DeviceID");
    auto mode = ParseInt32(f->Get("GameMode"));
    auto last = ParseInt32(f->Get("OpponentDatabaseID"));
    // Advantage, level, wins and losses must be valid integers but play no part in choosing the
    // match.
    bool numbers = mode && last && ParseInt32(f->Get("Advantage")) && ParseInt32(f->Get("Level")) &&
                   ParseInt32(f->Get("Wins")) && ParseInt32(f->Get("Losses"));
    if (!IsValidDeviceId(id) || !numbers || !IsSystemNameText(f->Get("SystemName")))
        return EmptyReply(400);
    Player p = EnsurePlayer(id);

    // Same mode first, then any mode; never the requester's own reports or the record just played.
    std::vector<int64_t> ids;
    std::set<int64_t> taken;
    // A first request gets one record, a rematch request up to three.
    size_t want = *last == 0 ? 1 : 3;
    // The second pass runs only if the first found too few. Its query also returns the rows of the
    // first pass, so taken is needed to keep a match from being listed twice.
    for (int pass = 0; pass < 2 && ids.size() < want; ++pass) {
        Statement s = db_.Prepare(pass == 0 ? "SELECT id FROM recorded_matches WHERE system_name=? AND player_id<>? "
                                              "AND id<>? AND mode=? ORDER BY id DESC LIMIT ?"
                                            : "SELECT id FROM recorded_matches WHERE system_name=? AND player_id<>? "
                                              "AND id<>? ORDER BY id DESC LIMIT ?");
        // The first three parameters are common to both statements; the fourth is the mode in the
        // first pass and the row limit in the second.
        s.Bind(1, f->Get("SystemName")).Bind(2, p.id).Bind(3, *last);
        if (pass == 0)
            s.Bind(4, *mode).Bind(5, kCandidateCap);
        else
            s.Bind(4, kCandidateCap);
        std::vector<int64_t> found;
        while (s.Step())
            if (!taken.count(s.Int(0)))
                found.push_back(s.Int(0));
        Shuffle(found);
        for (int64_t i : found)
            if (ids.size() < want && taken.insert(i).second)
                ids.push_back(i);
    }
    std::vector<std::string> records;
    for (int64_t rid : ids) {
        Statement s = db_.Prepare("SELECT mode, name_pe, seed, prefix, actions FROM recorded_matches WHERE id=?");
        s.Bind(1, rid);
        // Fewer records than wanted, or none, is still a normal reply here, unlike in Matchmaking.
        if (s.Step())
            records.push_back(std::to_string(s.Int(0)) + "," + std::to_string(rid) + "," + s.Text(1) + "," +
                              std::to_string(s.Int(2)) + std::string(wire::kSimPartSep) + s.Text(3) +
                              std::string(wire::kSimPartSep) + s.Text(4));
    }
    return TextReply(wire::Join(records, wire::kRematchSep));
}

// M2. Stores this player's match for others to replay.
HttpReply Service::GameReport(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"SystemName", "DeviceID", "Advantage", "Level", "GameMode", "PlayerName", "RandomSeed",
                         "MatchPrefix", "MatchAction"},
                  &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("DeviceID");
    auto advantage = ParseInt32(f->Get("Advantage"));
    auto level = ParseInt32(f->Get("Level"));
    auto mode = ParseInt32(f->Get("GameMode"));
    auto seed = ParseInt32(f->Get("RandomSeed"));
    // Unreadable numbers or ids are answered with status 400, whereas unacceptable match content
    // further down gets a text reply of "0" and a log line.
    if (!IsValidDeviceId(id) || !advantage || !level || !mode || !seed || !IsSystemNameText(f->Get("SystemName")))
        return EmptyReply(400);
    Player p = EnsurePlayer(id);
    const std::string& name = f->Get("PlayerName");
    const std::string& prefix = f->Get("MatchPrefix");
    const std::string& actions = f->Get("MatchAction");
    // The size tests stand before the format checks, so short-circuiting keeps oversized text away
    // from the parsers. A seed of 0 is refused although it is a valid integer.
    if (*seed == 0 || name.size() > kRecordedTextCap || prefix.size() > kRecordedTextCap ||
        actions.size() > kRecordedTextCap || !IsValidPlainEscapedPlayerName(name) || !IsMatchPrefix(prefix) ||
        !IsActionLog(actions)) {
        log::Warning("GameReport.php: report not stored (seed, name, prefix or action log malformed)");
        return TextReply("0");
    }
    // The bind numbers follow the column list, so a new column must be added in all three places.
    // The temporary statement lives until the end of the whole expression, which lets the chain
    // finish with Run.
    db_.Prepare("INSERT INTO recorded_matches(system_name, player_id, mode, advantage, level, name_pe, seed, prefix, "
                "actions, at) VALUES(?,?,?,?,?,?,?,?,?,?)")
        .Bind(1, f->Get("SystemName"))
        .Bind(2, p.id)
        .Bind(3, *mode)
        .Bind(4, *advantage)
        .Bind(5, *level)
        .Bind(6, name)
        .Bind(7, *seed)
        .Bind(8, prefix)
        .Bind(9, actions)
        .Bind(10, Now())
        .Run();
    return TextReply("1");
}

}  // namespace bbserver
