// The crew service: records, listings, joining and founding, leaving and kicking, the motto, chat,
// the two boards and the progress report that also feeds the matchmaking pool.
#include "protocol/Wire.h"
#include "server/Designs.h"
#include "server/Log.h"
#include "server/Service.h"
#include "server/TextRules.h"

namespace bbserver {

namespace {

// Every crew column a listing or record needs, with totals summed over the current members.
constexpr const char* kCrewSummary =
    "SELECT c.id AS id, c.name_ne AS name_ne, c.tag_ne AS tag_ne, c.motto_ne AS motto_ne, c.icon AS icon, "
    "c.private AS private, COALESCE(lp.name_ne, '') AS leader_name, c.created_at AS created_at, "
    "(SELECT COUNT(*) FROM members m WHERE m.crew_id=c.id) AS n, "
    "(SELECT COALESCE(SUM(p.weekly),0) FROM members m JOIN players p ON p.id=m.player_id WHERE m.crew_id=c.id) AS wk, "
    "(SELECT COALESCE(SUM(p.career),0) FROM members m JOIN players p ON p.id=m.player_id WHERE m.crew_id=c.id) AS cr "
    "FROM crews c LEFT JOIN players lp ON lp.id=c.leader_id";

// Gives a table t of crew id and total, onto which a caller appends its own SELECT. COALESCE turns
// the NULL sum of a crew without members into 0, so it still ranks.
constexpr const char* kWeeklyTotals =
    "WITH t AS (SELECT c.id AS id, (SELECT COALESCE(SUM(p.weekly),0) FROM members m JOIN players p "
    "ON p.id=m.player_id WHERE m.crew_id=c.id) AS total FROM crews c) ";
// Has the same shape as the weekly text, so CrewBoards can swap one for the other and leave the
// rest of its queries alone.
constexpr const char* kCareerTotals =
    "WITH t AS (SELECT c.id AS id, (SELECT COALESCE(SUM(p.career),0) FROM members m JOIN players p "
    "ON p.id=m.player_id WHERE m.crew_id=c.id) AS total FROM crews c) ";

// Inclusive: CrewCreate accepts icons 0 to 999.
constexpr int kIconMax = 999;

// Fits a 64-bit total into the range of a non-negative 32-bit number. Two members at 2000000000
// each sum to 4000000000, which goes out as 2147483647; a negative value goes out as 0.
std::string Saturated(int64_t v)
{
    return std::to_string(std::clamp<int64_t>(v, 0, INT32_MAX));
}

// Compares without stopping at the first difference, so a timing probe learns nothing.
bool SameText(std::string_view a, std::string_view b)
{
    // Equal lengths are a precondition of the loop below, which indexes both texts with one
    // counter.
    if (a.size() != b.size())
        return false;
    // Bits are only ever added to diff, so it ends at zero only if every byte pair matched.
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Accepts exactly "1" or "0"; other text, the empty one included, gives no value. Callers must
// test the optional first and then dereference it, since a present false is a valid answer.
std::optional<bool> ParseFlag(const std::string& text)
{
    if (text == "1")
        return true;
    if (text == "0")
        return false;
    return std::nullopt;
}

// YYYY-MM-DD of a UTC time (days-from-civil inverse; no time zone or locale involved).
std::string UtcDate(int64_t seconds)
{
    // Rounds towards the earlier day. Second -1 gives -((1 + 86399) / 86400) = -1, the day before
    // the epoch, where plain division would give 0.
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    // Moves day zero from 1970-01-01 to 0000-03-01. Years then start in March, and a leap day
    // falls at the very end of one.
    days += 719468;
    // An era is 400 years, or 146097 days. The subtraction for negative days makes this round down
    // as well, which keeps doe within 0 to 146096.
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t doe = days - era * 146097;
    // Takes the leap days out before dividing by 365. For 951782400 seconds, days is 730484, era 4
    // and doe 146096, so yoe is (146096 - 100 + 4 - 1) / 365 = 399.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. Continuing the example, doy is 365, mp is 1827 / 153 = 11, d
    // is 365 - 337 + 1 = 29 and m is 2.
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February still belong to the March-based year before, so the example's 1999
    // becomes 2000 and the result is 2000-02-29.
    if (m <= 2)
        ++y;
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
    return text;
}

// Reads columns by position, so the row must come from kCrewSummary or a SELECT * over it.
// Reordering that list means changing the indexes here too.
std::string EntryFromRow(const Statement& s)
{
    // leader;name;count;icon;tag;motto;id;privacy;weekly,career
    return s.Text(6) + ";" + s.Text(1) + ";" + std::to_string(s.Int(8)) + ";" + std::to_string(s.Int(4)) + ";" +
           s.Text(2) + ";" + s.Text(3) + ";" + std::to_string(s.Int(0)) + ";" + (s.Int(5) ? "1" : "0") + ";" +
           Saturated(s.Int(9)) + "," + Saturated(s.Int(10));
}

}  // namespace

// ---- Crew helpers ---------------------------------------------------------------------------------

std::optional<int64_t> Service::CrewOf(int64_t playerId)
{
    // No value means the player is in no crew. The join, leave, chat and board handlers rely on
    // this lookup rather than on the CrewID a client sends.
    Statement s = db_.Prepare("SELECT crew_id FROM members WHERE player_id=?");
    s.Bind(1, playerId);
    if (s.Step())
        return s.Int(0);
    return std::nullopt;
}

int Service::MemberCount(int64_t crewId)
{
    // COUNT gives a row even when nothing matches, so an unknown crew counts as 0.
    Statement s = db_.Prepare("SELECT COUNT(*) FROM members WHERE crew_id=?");
    s.Bind(1, crewId);
    return s.Step() ? static_cast<int>(s.Int(0)) : 0;
}

// A crew that isn't found yields the empty slot instead of an error, so a list built from these
// entries keeps its positions.
std::string Service::ListEntry(int64_t crewId)
{
    Statement s = db_.Prepare(std::string(kCrewSummary) + " WHERE c.id=?");
    s.Bind(1, crewId);
    return s.Step() ? EntryFromRow(s) : std::string(wire::kEmptySlot);
}

// Builds the full record that a member sees, invite code included. Unlike ListEntry it throws for
// a missing crew, so callers look the crew up first.
std::string Service::CrewRecord(int64_t crewId, int64_t viewerId)
{
    Statement c = db_.Prepare("SELECT name_ne, tag_ne, motto_ne, icon, private, invite_code, founded, league, "
                              "leader_id FROM crews WHERE id=?");
    c.Bind(1, crewId);
    if (!c.Step())
        throw DbError("crew record of a missing crew");
    int64_t leader = c.Int(8);
    std::vector<std::string> members;
    // Positions in the member list, counted from 0. They stay 0 when no row matches, so indexYou
    // means something only for a viewer who is a member.
    int indexYou = 0, indexAdmin = 0;
    {
        // The player id breaks ties between equal join times, which keeps the order, and with it
        // both indexes, the same from one call to the next.
        Statement m = db_.Prepare("SELECT p.id, p.name_ne, p.weekly, p.career FROM members m JOIN players p "
                                  "ON p.id=m.player_id WHERE m.crew_id=? ORDER BY m.joined_at, m.player_id LIMIT 20");
        m.Bind(1, crewId);
        while (m.Step()) {
            int64_t id = m.Int(0);
            // The size is read before the push below, so it equals the index this row is about to
            // get.
            if (id == viewerId)
                indexYou = static_cast<int>(members.size());
            if (id == leader)
                indexAdmin = static_cast<int>(members.size());
            members.push_back(std::to_string(id) + "," + m.Text(1) + "," + Saturated(m.Int(2)) + "," +
                              Saturated(m.Int(3)) + ",1");
        }
    }
    int64_t now = Now();
    // Counts down to the next week. With a week start one hour ago this is 604800 - 3600 = 601200.
    int64_t secondsLeft = WeekStart(now) + 7 * 86400 - now;
    // Fields are known by position alone, and their order differs from the SELECT above.
    // Semicolons part the fields, carets the members, and commas the values within a member.
    std::vector<std::string> f = {std::to_string(crewId),
                                  c.Text(0),
                                  std::to_string(indexYou),
                                  std::to_string(indexAdmin),
                                  wire::Join(members, "^"),
                                  c.Text(5),
                                  "0",
                                  std::to_string(c.Int(3)),
                                  c.Text(1),
                                  c.Text(2),
                                  c.Int(4) ? "1" : "0",
                                  c.Text(6),
                                  std::to_string(secondsLeft),
                                  std::to_string(c.Int(7))};
    return wire::Join(f, ";");
}

// A missing crew gives no value. Compared with a plain player id that is always unequal, so
// callers need no separate check for an unknown crew.
std::optional<int64_t> Service::CrewLeader(int64_t crewId)
{
    Statement s = db_.Prepare("SELECT leader_id FROM crews WHERE id=?");
    s.Bind(1, crewId);
    if (!s.Step())
        return std::nullopt;
    return s.Int(0);
}

// Takes a player out of the crew and keeps the rule that a crew has a leader among its members or
// doesn't exist. The caller passes the crew the player is in now.
void Service::RemoveMember(int64_t playerId, int64_t crewId)
{
    // Must come before the search for a successor, or the departing leader could be picked again.
    db_.Prepare("DELETE FROM members WHERE player_id=?").Bind(1, playerId).Run();
    // A crew's weekly total is summed from its members' own counters, so points must not travel
    // with the player into the next crew.
    db_.Prepare("UPDATE players SET weekly=0 WHERE id=?").Bind(1, playerId).Run();
    // An ordinary member's departure ends here, as does the case of a crew that no longer exists.
    if (CrewLeader(crewId) != playerId)
        return;
    // The lead passes to the member with the highest career, then weekly, then the earliest join.
    Statement next = db_.Prepare("SELECT m.player_id FROM members m JOIN players p ON p.id=m.player_id "
                                 "WHERE m.crew_id=? ORDER BY p.career DESC, p.weekly DESC, m.joined_at ASC, "
                                 "m.player_id ASC LIMIT 1");
    next.Bind(1, crewId);
    if (next.Step()) {
        db_.Prepare("UPDATE crews SET leader_id=? WHERE id=?").Bind(1, next.Int(0)).Bind(2, crewId).Run();
    } else {
        // Nobody is left to lead, so the crew goes along with its chat, and its invite code stops
        // matching in CrewSearch.
        db_.Prepare("DELETE FROM chat WHERE crew_id=?").Bind(1, crewId).Run();
        db_.Prepare("DELETE FROM crews WHERE id=?").Bind(1, crewId).Run();
    }
}

// Returns at most chatReplyLines lines with ids above lastMid, in ascending order. lastId receives
// the id of the last line returned, or the starting point if there was none, so a client can send
// it back as its next LastMID.
std::string Service::ChatLines(int64_t crewId, int64_t lastMid, bool newest, int64_t* lastId)
{
    // A negative id is treated as 0, which also keeps the reported lastId from going below 0.
    int64_t after = std::max<int64_t>(lastMid, 0);
    *lastId = after;
    Statement s = db_.Prepare(newest ? "SELECT id, sender_ne, message_ne FROM (SELECT id, sender_ne, message_ne FROM "
                                       "chat WHERE crew_id=? AND id>? ORDER BY id DESC LIMIT ?) ORDER BY id ASC"
                                     : "SELECT id, sender_ne, message_ne FROM chat WHERE crew_id=? AND id>? "
                                       "ORDER BY id ASC LIMIT ?");
    s.Bind(1, crewId).Bind(2, after).Bind(3, config_.chatReplyLines);
    std::vector<std::string> lines;
    while (s.Step()) {
        *lastId = s.Int(0);
        lines.push_back(s.Text(1) + "," + s.Text(2));
    }
    return wire::Join(lines, ";");
}

// ---- C1 to C12 ------------------------------------------------------------------------------------

HttpReply Service::CrewCheck(Call& call)
{
    HttpReply fail;
    // Take either yields the named fields or leaves in fail the reply to send. The other handlers
    // open in the same way.
    auto f = Take(call, {"DeviceID"}, &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("DeviceID");
    if (!IsValidDeviceId(id))
        return EmptyReply(400);
    Player p = EnsurePlayer(id);
    // A database error in here becomes a "0" reply that still carries the secret, instead of
    // leaving the handler. "1" brings the crew record and "-1" says the player has no crew.
    try {
        if (auto crew = CrewOf(p.id))
            return TextReply("1:" + CrewRecord(*crew, p.id) + ":" + p.secret);
        return TextReply("-1:" + p.secret);
    } catch (const DbError& e) {
        log::Error(std::string("CrewCheck.php: ") + e.what());
        return TextReply("0:" + p.secret);
    }
}

// Wraps the summary in an outer SELECT so the filter and sort can use its computed columns n and
// wk, while the column positions EntryFromRow depends on stay the same.
HttpReply Service::CrewUnfilled(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"Num"}, &fail);
    if (!f)
        return fail;
    auto num = ParseInt32(f->Get("Num"));
    if (!num)
        return EmptyReply(400);
    // Public crews with room only: a private crew is joined by its code.
    Statement s = db_.Prepare("SELECT * FROM (" + std::string(kCrewSummary) +
                              ") WHERE private=0 AND n<20 ORDER BY wk DESC, created_at DESC, id DESC LIMIT ?");
    // The lower bound matters: SQLite takes a negative LIMIT as no limit at all.
    s.Bind(1, std::clamp(*num, 1, wire::kCrewMembersLimit));
    std::vector<std::string> entries;
    while (s.Step())
        entries.push_back(EntryFromRow(s));
    return TextReply(wire::Join(entries, "~"));
}

HttpReply Service::CrewSearch(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"InviteCode"}, &fail);
    if (!f)
        return fail;
    std::string code = f->Get("InviteCode");
    bool shape = code.size() == static_cast<size_t>(wire::kInviteCodeLength);
    // Checks each character as typed and raises it to upper case in the same pass, as CrewCreate
    // draws codes from capitals and digits. ASCII ranges are used, so the locale has no say.
    for (char& c : code) {
        shape = shape && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    // A malformed code and an unknown one get the same answer.
    if (!shape)
        return TextReply("0");
    Statement s = db_.Prepare("SELECT id FROM crews WHERE invite_code=?");
    s.Bind(1, code);
    if (!s.Step())
        return TextReply("0");
    return TextReply(ListEntry(s.Int(0)));
}

// Replies "1" with the record, "-2" for a full crew and "-1" for other refusals. A request that
// can't be parsed gets status 400 before any player is looked up.
HttpReply Service::CrewJoin(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"DeviceID", "PlayerName", "HearthName", "CrewID", "InviteCode"}, &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("DeviceID");
    auto crewId = ParseInt32(f->Get("CrewID"));
    if (!IsValidDeviceId(id) || !crewId)
        return EmptyReply(400);
    Player p = EnsurePlayer(id);
    const std::string& name = f->Get("PlayerName");
    if (!IsValidEscapedPlayerName(name))
        return TextReply("-1");
    bool isPrivate = false;
    std::string invite;
    {
        // The block ends this statement, and its read, before the writes below.
        Statement s = db_.Prepare("SELECT private, invite_code FROM crews WHERE id=?");
        s.Bind(1, *crewId);
        if (!s.Step())
            return TextReply("-1");
        isPrivate = s.Int(0) != 0;
        invite = s.Text(1);
    }
    // Comes before the code and room checks, so repeating a join succeeds even if the crew has
    // since become private or full. Membership of a different crew is refused: the player has to
    // leave that one first.
    if (auto mine = CrewOf(p.id)) {
        if (*mine != *crewId)
            return TextReply("-1");
        UpdateName(p.id, name);  // a retried join is harmless
        return TextReply("1:" + CrewRecord(*crewId, p.id));
    }
    // For a public crew the typed code is ignored, whatever it holds.
    if (isPrivate) {
        std::string typed = f->Get("InviteCode");
        for (char& c : typed)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        if (typed != invite)
            return TextReply("-1");
    }
    // Tested last, so only a player who could otherwise join learns that the crew is full.
    if (MemberCount(*crewId) >= wire::kCrewMembersLimit)
        return TextReply("-2");
    db_.Prepare("INSERT INTO members(player_id, crew_id, joined_at) VALUES(?,?,?)")
        .Bind(1, p.id)
        .Bind(2, *crewId)
        .Bind(3, Now())
        .Run();
    // Starts the new member at zero, so that medals from before don't lift the crew's weekly
    // total.
    db_.Prepare("UPDATE players SET weekly=0, name_ne=? WHERE id=?").Bind(1, name).Bind(2, p.id).Run();
    return TextReply("1:" + CrewRecord(*crewId, p.id));
}

// Founds a crew with the caller as leader and first member. Unparseable numbers or flags get
// status 400; a bad name, tag, motto or icon, or already being in a crew, gets "0".
HttpReply Service::CrewCreate(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"DeviceID", "PlayerName", "CrewName", "HearthName", "CrewTag", "CrewIcon", "CrewMotto",
                         "CrewPrivacy"},
                  &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("DeviceID");
    auto icon = ParseInt32(f->Get("CrewIcon"));
    auto privacy = ParseFlag(f->Get("CrewPrivacy"));
    if (!IsValidDeviceId(id) || !icon || !privacy)
        return EmptyReply(400);
    Player p = EnsurePlayer(id);
    const std::string& name = f->Get("PlayerName");
    if (!IsValidEscapedPlayerName(name) || !IsValidEscapedCrewName(f->Get("CrewName")) ||
        !IsValidEscapedCrewTag(f->Get("CrewTag")) || !IsValidEscapedMotto(f->Get("CrewMotto")) || *icon < 0 ||
        *icon > kIconMax || CrewOf(p.id))
        return TextReply("0");
    std::string invite;
    // Draws until a code is unused. The counter starts at 0 and the test is for more than 50, so
    // the 52nd taken code in a row throws.
    for (int attempt = 0;; ++attempt) {
        invite = RandomCode("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", wire::kInviteCodeLength);
        Statement s = db_.Prepare("SELECT 1 FROM crews WHERE invite_code=?");
        s.Bind(1, invite);
        if (!s.Step())
            break;
        if (attempt > 50)
            throw DbError("invite codes exhausted");
    }
    // Read once, so the founding date, the creation time and the founder's join time agree even
    // around midnight.
    int64_t now = Now();
    db_.Prepare("INSERT INTO crews(name_ne, tag_ne, motto_ne, icon, private, invite_code, founded, league, leader_id, "
                "created_at) VALUES(?,?,?,?,?,?,?,0,?,?)")
        .Bind(1, f->Get("CrewName"))
        .Bind(2, f->Get("CrewTag"))
        .Bind(3, f->Get("CrewMotto"))
        .Bind(4, *icon)
        .Bind(5, *privacy ? 1 : 0)
        .Bind(6, invite)
        .Bind(7, UtcDate(now))
        .Bind(8, p.id)
        .Bind(9, now)
        .Run();
    // Has to be read before the members insert below, which may replace the connection's last row
    // id.
    int64_t crewId = db_.LastInsertId();
    // Handlers parse CrewID as a 32-bit number, so a crew with a larger id could not be named in a
    // request.
    if (crewId >= INT32_MAX)
        throw DbError("crew ids exhausted");
    // leader_id alone doesn't make the founder a member: CrewOf, the member count and the record
    // all read this table.
    db_.Prepare("INSERT INTO members(player_id, crew_id, joined_at) VALUES(?,?,?)")
        .Bind(1, p.id)
        .Bind(2, crewId)
        .Bind(3, now)
        .Run();
    db_.Prepare("UPDATE players SET weekly=0, name_ne=? WHERE id=?").Bind(1, name).Bind(2, p.id).Run();
    return TextReply("1:" + CrewRecord(crewId, p.id));
}

HttpReply Service::CrewLeave(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"DeviceID", "scra"}, &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("DeviceID");
    if (!IsValidDeviceId(id))
        return EmptyReply(400);
    // Checked before the player is looked up, so a wrong signature ends the request without
    // touching the database.
    if (!SameText(f->Get("scra"), wire::CrewLeaveSignature(id)))
        return EmptyReply(403);
    Player p = EnsurePlayer(id);
    // A player without a crew still gets "1", so a repeated leave looks the same as the first.
    if (auto crew = CrewOf(p.id))
        RemoveMember(p.id, *crew);
    return TextReply("1");
}

HttpReply Service::CrewKick(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"DeviceID", "CrewID", "KickNum", "scra"}, &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("DeviceID");
    auto crewId = ParseInt32(f->Get("CrewID"));
    auto kick = ParseInt32(f->Get("KickNum"));
    if (!IsValidDeviceId(id) || !crewId || !kick)
        return EmptyReply(400);
    // The signature takes CrewID as the text that was sent, but KickNum as the parsed number.
    if (!SameText(f->Get("scra"), wire::CrewKickSignature(id, f->Get("CrewID"), *kick)))
        return EmptyReply(403);
    Player p = EnsurePlayer(id);
    // Also covers an unknown crew, whose missing leader equals no player.
    if (CrewLeader(*crewId) != p.id)
        return TextReply("-1");
    // KickNum is a player id, not a position in the member list. Since the leader can't be the
    // target, the RemoveMember call below never has to hand on the lead or delete the crew.
    auto targetCrew = CrewOf(*kick);
    if (*kick == p.id || !targetCrew || *targetCrew != *crewId)
        return TextReply("-2");
    RemoveMember(*kick, *crewId);
    // The bare record, without the "1:" that CrewJoin puts in front.
    return TextReply(CrewRecord(*crewId, p.id));
}

HttpReply Service::CrewMottoP(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"DeviceID", "CrewID", "CrewPrivacy", "CrewMotto", "scra"}, &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("DeviceID");
    auto crewId = ParseInt32(f->Get("CrewID"));
    auto privacy = ParseFlag(f->Get("CrewPrivacy"));
    if (!IsValidDeviceId(id) || !crewId || !privacy)
        return EmptyReply(400);
    const std::string& motto = f->Get("CrewMotto");
    if (!SameText(f->Get("scra"), wire::CrewMottoSignature(id, motto, f->Get("CrewPrivacy"))))
        return EmptyReply(403);
    Player p = EnsurePlayer(id);
    // Only the current leader may edit; an invalid motto gets the same "-1" as a caller who
    // doesn't lead.
    if (CrewLeader(*crewId) != p.id || !IsValidEscapedMotto(motto))
        return TextReply("-1");
    // Motto and privacy are always written together. The invite code stays as it was, so a crew
    // turned private is joined with the code it already had.
    db_.Prepare("UPDATE crews SET motto_ne=?, private=? WHERE id=?")
        .Bind(1, motto)
        .Bind(2, *privacy ? 1 : 0)
        .Bind(3, *crewId)
        .Run();
    return TextReply("1");
}

HttpReply Service::GetMessages(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"DeviceID", "CrewID", "LastMID", "scra"}, &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("DeviceID");
    auto crewId = ParseInt32(f->Get("CrewID"));
    auto lastMid = ParseInt32(f->Get("LastMID"));
    if (!IsValidDeviceId(id) || !crewId || !lastMid)
        return EmptyReply(400);
    // Answered before any database work, and without the secret that the later replies carry.
    if (faults_.ChatOverload())
        return TextReply("XXX");
    Player p = EnsurePlayer(id);
    // The crew comes from the members table, so someone who has left can't go on reading with the
    // old CrewID.
    auto crew = CrewOf(p.id);
    if (!SameText(f->Get("scra"), wire::GetMessagesSignature(id, f->Get("CrewID"))) || !crew || *crew != *crewId)
        return TextReply("-1:" + p.secret);
    // Catching up after a known line goes oldest first, so nothing between two fetches is skipped;
    // a first fetch gets the newest lines.
    int64_t lastId = 0;
    std::string lines = ChatLines(*crewId, *lastMid, *lastMid <= 0, &lastId);
    return TextReply("1:" + std::to_string(lastId) + ":" + lines + ":" + p.secret);
}

HttpReply Service::SendMessage(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"DeviceID", "CrewID", "PlayerName", "Message", "Secret", "LastMID", "scra"}, &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("DeviceID");
    auto crewId = ParseInt32(f->Get("CrewID"));
    auto lastMid = ParseInt32(f->Get("LastMID"));
    if (!IsValidDeviceId(id) || !crewId || !lastMid)
        return EmptyReply(400);
    Player p = EnsurePlayer(id);
    const std::string& name = f->Get("PlayerName");
    const std::string& message = f->Get("Message");
    const std::string& secret = f->Get("Secret");
    bool signedOk =
        SameText(f->Get("scra"), wire::SendMessageSignature(id, name, secret, message, f->Get("CrewID")));
    // Normally the sent secret must equal the stored one. An empty secret passes only while
    // p.created is set.
    bool tokenOk = SameText(secret, p.secret) || (p.created && secret.empty());
    auto crew = CrewOf(p.id);
    if (!signedOk || !tokenOk || !crew || *crew != *crewId || !IsValidEscapedChatLine(message) ||
        !IsValidEscapedPlayerName(name))
        return TextReply("-1:" + p.secret);
    // The sender's name is stored with the line, so a later rename leaves old lines unchanged.
    db_.Prepare("INSERT INTO chat(crew_id, player_id, sender_ne, message_ne, at) VALUES(?,?,?,?,?)")
        .Bind(1, *crewId)
        .Bind(2, p.id)
        .Bind(3, name)
        .Bind(4, message)
        .Bind(5, Now())
        .Run();
    // Trims to the newest chatKeepPerCrew lines. With ids 1 to 6 and a limit of 5, offset 5 from
    // the newest is id 1, so only that line goes. With fewer lines the subquery is NULL, the
    // comparison isn't true and nothing is deleted.
    db_.Prepare("DELETE FROM chat WHERE crew_id=?1 AND id <= (SELECT id FROM chat WHERE crew_id=?1 ORDER BY id DESC "
                "LIMIT 1 OFFSET ?2)")
        .Bind(1, *crewId)
        .Bind(2, config_.chatKeepPerCrew)
        .Run();
    UpdateName(p.id, name);
    // Oldest first after LastMID, as GetMessages answers: with more pending than one reply holds,
    // the rest (the new line among them) comes with the next fetch and nothing is skipped.
    int64_t lastId = 0;
    std::string lines = ChatLines(*crewId, *lastMid, *lastMid <= 0, &lastId);
    return TextReply("1:" + std::to_string(lastId) + ":" + lines + ":" + p.secret);
}

// Replies with the top list, then the caller's crew and the ones just above and below it, then its
// rank, with backticks between the parts.
HttpReply Service::CrewBoards(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"DeviceID", "IsCareer", "Num"}, &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("DeviceID");
    auto career = ParseFlag(f->Get("IsCareer"));
    auto num = ParseInt32(f->Get("Num"));
    if (!IsValidDeviceId(id) || !career || !num)
        return EmptyReply(400);
    Player p = EnsurePlayer(id);
    // More than 15 top rows would push the neighbourhood out of the client's rows 15 to 17.
    int rows = std::clamp(*num, 1, 15);
    const std::string totals = *career ? kCareerTotals : kWeeklyTotals;

    // Finds the crew at a position counted from 0, or the empty slot outside the board. Negative
    // offsets need their own test because SQLite treats them as 0 and would return the top crew.
    auto entryAt = [&](int64_t offset) -> std::string {
        if (offset < 0)
            return std::string(wire::kEmptySlot);
        Statement s = db_.Prepare(totals + "SELECT id FROM t ORDER BY total DESC, id ASC LIMIT 1 OFFSET ?");
        s.Bind(1, offset);
        return s.Step() ? ListEntry(s.Int(0)) : std::string(wire::kEmptySlot);
    };
    std::vector<std::string> top;
    {
        // Every ranking query here sorts by total downwards and then by id upwards. The top rows,
        // the rank and the neighbours agree only while that holds.
        Statement s = db_.Prepare(totals + "SELECT id FROM t ORDER BY total DESC, id ASC LIMIT ?");
        s.Bind(1, rows);
        std::vector<int64_t> ids;
        while (s.Step())
            ids.push_back(s.Int(0));
        for (int64_t crewId : ids)
            top.push_back(ListEntry(crewId));
    }
    if (top.empty())
        top.push_back(std::string(wire::kEmptySlot));

    // Stays like this, with rank 0, for a player without a crew.
    std::string neighbours = "0~0~0";
    int64_t rank = 0;
    if (auto mine = CrewOf(p.id)) {
        int64_t total = 0;
        {
            Statement s = db_.Prepare(totals + "SELECT total FROM t WHERE id=?");
            s.Bind(1, *mine);
            total = s.Step() ? s.Int(0) : 0;
        }
        // Counts the crews ahead under the same tie rule. With totals of 50, 30 and 30 for ids 1,
        // 2 and 3, crew 3 has two ahead and ranks 3rd.
        Statement s = db_.Prepare(totals + "SELECT COUNT(*) FROM t WHERE total>?1 OR (total=?1 AND id<?2)");
        s.Bind(1, total).Bind(2, *mine);
        rank = (s.Step() ? s.Int(0) : 0) + 1;
        // rank counts from 1 but entryAt from 0, so rank - 2 is the crew above and rank the one
        // below. At rank 3 these are offsets 1 and 3; at rank 1 the upper one is -1, an empty
        // slot.
        neighbours = ListEntry(*mine) + "~" + entryAt(rank - 2) + "~" + entryAt(rank);
    }
    return TextReply(wire::Join(top, "~") + "`" + neighbours + "`" + std::to_string(rank) + "``");
}

HttpReply Service::CrewAdvance(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"DeviceID", "PlayerName", "Progress", "Progress2", "Secret", "CarData", "BuildTable",
                         "Prestige", "scra"},
                  &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("DeviceID");
    auto progress = ParseInt32(f->Get("Progress"));
    auto progress2 = ParseInt32(f->Get("Progress2"));
    auto table = ParseInt32(f->Get("BuildTable"));
    auto prestige = ParseInt32(f->Get("Prestige"));
    if (!IsValidDeviceId(id) || !progress || !progress2 || !table || !prestige)
        return EmptyReply(400);
    Player p = EnsurePlayer(id);
    const std::string& name = f->Get("PlayerName");
    const std::string& secret = f->Get("Secret");
    const std::string& car = f->Get("CarData");
    bool signedOk = SameText(f->Get("scra"), wire::CrewAdvanceSignature(id, car, f->Get("BuildTable"),
                                                                          f->Get("Prestige"), name, *progress,
                                                                          *progress2, secret));
    bool tokenOk = SameText(secret, p.secret) || (p.created && secret.empty());
    auto inRange = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
    // All checks come before the first write, so a refused report changes neither the totals nor
    // the pool.
    if (!signedOk || !tokenOk || !inRange(*progress, 0, wire::kMaxProgressPerReport) ||
        !inRange(*progress2, 0, wire::kMaxProgressPerReport) || !inRange(*table, 0, wire::kTierCount - 1) ||
        !inRange(*prestige, 0, 999) || !IsValidEscapedPlayerName(name))
        return TextReply("-1:" + p.secret);

    // Career points count with or without a crew; weekly medals only while a member.
    bool member = CrewOf(p.id).has_value();
    // Totals stop at INT32_MAX instead of growing past it: 2147483600 plus a report of 100 is
    // stored as 2147483647.
    int64_t careerTotal = std::min<int64_t>(p.career + *progress2, INT32_MAX);
    int64_t weeklyTotal = member ? std::min<int64_t>(p.weekly + *progress, INT32_MAX) : p.weekly;
    db_.Prepare("UPDATE players SET career=?, weekly=?, prestige=?, name_ne=? WHERE id=?")
        .Bind(1, careerTotal)
        .Bind(2, weeklyTotal)
        .Bind(3, *prestige)
        .Bind(4, name)
        .Bind(5, p.id)
        .Run();
    // "NO" or an empty text means no design was sent. The points are already stored by now, so a
    // rejected design costs the player nothing and the reply is still "1".
    if (car != "NO" && !car.empty()) {
        std::string why;
        if (AcceptPoolDesign(car, *table, &why)) {
            // Each player holds at most one design per tier; a newer one replaces the old row.
            db_.Prepare("INSERT INTO designs(player_id, tier, creation, at) VALUES(?,?,?,?) "
                        "ON CONFLICT(player_id, tier) DO UPDATE SET creation=excluded.creation, at=excluded.at")
                .Bind(1, p.id)
                .Bind(2, *table)
                .Bind(3, car)
                .Bind(4, Now())
                .Run();
        } else {
            log::Warning("CrewAdvance.php: design from " + ShortId(id) + " kept out of the pool: " + why);
        }
    }
    return TextReply("1:" + p.secret);
}

}  // namespace bbserver
