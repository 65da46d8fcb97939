// Start-up and profile scripts: the unlock check, the clock, friend codes, the prize claim, the
// score board, the face upload, the featured gate and the ad network's consent query.
#include "protocol/Wire.h"
#include "server/Designs.h"
#include "server/Log.h"
#include "server/Service.h"
#include "server/TextRules.h"

namespace bbserver {

namespace {

// An empty list gives an empty string, so a reply built on it ends in the bare colon that the
// caller puts in front.
std::string TunableTail(const std::vector<std::string>& tunables)
{
    return wire::Join(tunables, ":");
}

// The length is compared first and counts bytes, and the letter test uses plain ASCII ranges, so
// lower-case letters, blanks and bytes of multi-byte characters are refused whatever the locale.
bool IsUpperAlnum(const std::string& text, size_t length)
{
    if (text.size() != length)
        return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

}  // namespace

// E1. Registration, token, gifts, server time and tunables.
HttpReply Service::CheckUnlocks(Call& call)
{
    HttpReply fail;
    // When Take gives no fields, it is fail that goes back as the reply; the other handlers follow
    // the same pattern.
    auto f = Take(call, {"tag", "DeviceID"}, &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("DeviceID");
    // The device id is sent twice, and both copies must agree before a player is looked up for it.
    if (!IsValidDeviceId(id) || f->Get("tag") != id)
        return EmptyReply(400);
    Player p = EnsurePlayer(id);
    int64_t now = Now();
    std::string head = p.friendCode + ":" + p.secret;
    std::string tail = ":" + TunableTail(config_.tunables);

    // A forced code returns before the gift steps below, so such a reply neither acknowledges nor
    // hands out gifts.
    switch (faults_.UnlockCode()) {
    case 1:
        return TextReply("1:" + head + tail);
    case 2: {
        // Counts the players who have entered this player's code; Friends writes one row per
        // entrant under the code's owner.
        Statement s = db_.Prepare("SELECT COUNT(*) FROM friend_entries WHERE owner_id=?");
        s.Bind(1, p.id);
        int64_t k = s.Step() ? s.Int(0) : 0;
        return TextReply("2:" + head + ":" + std::to_string(k) + tail);
    }
    case 10:
        return TextReply("10:" + head + ":" + std::to_string(now) + ":0:" + config_.gameData + tail);
    case 69:
    case 70:
        return TextReply(std::to_string(faults_.UnlockCode()) + ":" + head + ":" + std::to_string(now) + tail);
    default:
        break;
    }

    // The client's check right after a gift reply acknowledges it; a batch whose reply was lost
    // (no check within the window) goes back to the queue and out again.
    {
        // MIN over no rows still yields one row holding NULL, hence the IsNull test. This step
        // must come before the queue is read, so that a batch put back here can go out again in
        // this same request.
        Statement s = db_.Prepare("SELECT MIN(sent_at) FROM gifts WHERE player_id=? AND state='sent'");
        s.Bind(1, p.id);
        if (s.Step() && !s.IsNull(0)) {
            int64_t sentAt = s.Int(0);
            // The limit is inclusive: for a batch sent at 1000, a check at exactly 1000 plus the
            // window still marks it done, and one second later it is queued again.
            if (now - sentAt <= wire::kGiftAckWindowSeconds)
                db_.Prepare("UPDATE gifts SET state='done' WHERE player_id=? AND state='sent'").Bind(1, p.id).Run();
            else
                db_.Prepare("UPDATE gifts SET state='queued', sent_at=NULL WHERE player_id=? AND state='sent'")
                    .Bind(1, p.id)
                    .Run();
        }
    }
    int64_t diamonds = 0, gold = 0;
    std::vector<int64_t> batch;
    {
        Statement s = db_.Prepare("SELECT id, diamonds, gold FROM gifts WHERE player_id=? AND state='queued' "
                                  "ORDER BY id LIMIT 100");
        s.Bind(1, p.id);
        while (s.Step()) {
            int64_t d = s.Int(1), g = s.Int(2);
            // Stops at the first gift that would pass the ceiling in either currency instead of
            // skipping it, which keeps gifts in id order. If the ceiling were 100, queued diamonds
            // of 60, 30 and 20 would send 90 now and leave the 20 queued.
            if (diamonds + d > wire::kGiftCeiling || gold + g > wire::kGiftCeiling)
                break;
            diamonds += d;
            gold += g;
            batch.push_back(s.Int(0));
        }
    }
    if (!batch.empty()) {
        // The whole batch gets the same time, and earlier sent rows were settled above, so one
        // MIN(sent_at) speaks for all of it at the next check.
        for (int64_t giftId : batch)
            db_.Prepare("UPDATE gifts SET state='sent', sent_at=? WHERE id=?").Bind(1, now).Bind(2, giftId).Run();
        // A gift reply carries only the two sums; friend code, secret, clock and tunables wait for
        // a check that finds nothing to send.
        return TextReply("9:" + std::to_string(diamonds) + "," + std::to_string(gold));
    }
    return TextReply("3:" + head + ":" + std::to_string(now) + tail);
}

// E2. Clock resync: the whole query is the device id.
HttpReply Service::FirstScript(Call& call)
{
    call.deviceForLog = ShortId(call.rawQuery);
    if (!IsValidDeviceId(call.rawQuery))
        return EmptyReply(400);
    EnsurePlayer(call.rawQuery);
    return TextReply("1:" + std::to_string(Now()));
}

// E3. Entering a friend's code.
HttpReply Service::Friends(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"tag", "code", "vcode"}, &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("tag");
    const std::string& code = f->Get("code");
    call.deviceForLog = ShortId(id);
    auto vcode = ParseInt32(f->Get("vcode"));
    // The code must be valid UTF-8 before the check value is computed, because Utf16Sum returns -1
    // for malformed text and that would enter the formula like a real sum.
    if (!IsValidDeviceId(id) || !vcode || !wire::IsValidUtf8(code))
        return EmptyReply(400);
    if (*vcode != wire::FriendsCheckValue(id, code))
        return EmptyReply(403);
    Player p = EnsurePlayer(id);
    // A badly formed code and an unknown one both answer "2"; this test merely spares the lookup.
    if (!IsUpperAlnum(code, wire::kFriendCodeLength))
        return TextReply("2");
    int64_t owner = 0;
    {
        Statement s = db_.Prepare("SELECT id FROM players WHERE friend_code=?");
        s.Bind(1, code);
        if (!s.Step())
            return TextReply("2");
        owner = s.Int(0);
    }
    if (owner == p.id)
        return TextReply("4");
    db_.Prepare("INSERT OR IGNORE INTO friend_entries(owner_id, entrant_id, at) VALUES(?,?,?)")
        .Bind(1, owner)
        .Bind(2, p.id)
        .Bind(3, Now())
        .Run();
    // Read directly after the insert: no changed row means this entrant had already entered this
    // owner's code.
    return TextReply(db_.Changes() == 0 ? "3" : "1");
}

// E4. The framework's timed prize.
HttpReply Service::Claiming(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"tag", "vcode"}, &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("tag");
    call.deviceForLog = ShortId(id);
    auto vcode = ParseInt32(f->Get("vcode"));
    if (!IsValidDeviceId(id) || !vcode)
        return EmptyReply(400);
    Player p = EnsurePlayer(id);
    // A refused claim answers "0": the client's failure path would leave its loading screen up.
    if (*vcode != wire::ClaimingCheckValue(id))
        return TextReply("0");
    int64_t now = Now();
    Statement s = db_.Prepare("SELECT last_claim FROM players WHERE id=?");
    s.Bind(1, p.id);
    // A player with no recorded claim is due at once. With a wait of 3600 and a last claim at
    // 1000, 4599 is refused and 4600 is granted.
    bool due = !s.Step() || s.IsNull(0) || now - s.Int(0) >= config_.timeBetweenPrizes;
    if (!due)
        return TextReply("0");
    // Only a granted claim moves the time, so asking too early does not lengthen the wait.
    db_.Prepare("UPDATE players SET last_claim=? WHERE id=?").Bind(1, now).Bind(2, p.id).Run();
    return TextReply("1");
}

// E5. Score post: the client sends running totals and bests, so the latest value is kept.
HttpReply Service::Soards(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"uID", "tag", "game", "cat", "score", "vcode"}, &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("uID");
    const std::string& tag = f->Get("tag");
    const std::string& game = f->Get("game");
    call.deviceForLog = ShortId(id);
    auto cat = ParseInt32(f->Get("cat"));
    auto score = ParseInt32(f->Get("score"));
    auto vcode = ParseInt32(f->Get("vcode"));
    if (!IsValidDeviceId(id) || !cat || *cat < 1 || *cat > 3 || !score || !vcode)
        return EmptyReply(400);
    if (*vcode != wire::SoardsCheckValue(tag, game, *cat, *score))
        return EmptyReply(403);
    Player p = EnsurePlayer(id);
    // An empty game name is accepted and stored as it is, so those scores form a board of their
    // own.
    if (*score < 0 || !IsValidPlainEscapedPlayerName(tag) || (game != config_.systemName && !game.empty()))
        return TextReply("0");
    // A lower score also replaces the stored one. The time is renewed on each post, so among equal
    // scores a player who posts again falls behind those who reached it earlier.
    db_.Prepare("INSERT INTO scores(game, cat, player_id, tag_pe, score, at) VALUES(?,?,?,?,?,?) "
                "ON CONFLICT(game, cat, player_id) DO UPDATE SET tag_pe=excluded.tag_pe, score=excluded.score, "
                "at=excluded.at")
        .Bind(1, game)
        .Bind(2, *cat)
        .Bind(3, p.id)
        .Bind(4, tag)
        .Bind(5, *score)
        .Bind(6, Now())
        .Run();
    return TextReply("1");
}

// E6. Board read: the top ten, then the thirteen ranks around the player, then the rank above those.
HttpReply Service::Boards(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"game", "uID", "cat"}, &fail);
    if (!f)
        return fail;
    const std::string& game = f->Get("game");
    const std::string& id = f->Get("uID");
    call.deviceForLog = ShortId(id);
    auto cat = ParseInt32(f->Get("cat"));
    if (!IsValidDeviceId(id) || !cat || *cat < 1 || *cat > 3)
        return EmptyReply(400);
    Player p = EnsurePlayer(id);

    auto entries = [&](int64_t offset, int64_t limit) {
        std::vector<std::string> out;
        Statement s = db_.Prepare("SELECT tag_pe, score FROM scores WHERE game=? AND cat=? "
                                  "ORDER BY score DESC, at ASC, player_id ASC LIMIT ? OFFSET ?");
        s.Bind(1, game).Bind(2, *cat).Bind(3, limit).Bind(4, offset);
        while (s.Step())
            out.push_back(s.Text(0) + "-" + std::to_string(s.Int(1)));
        return out;
    };
    // A player without a score on this board gets ranks 1 to 13.
    int64_t first = 1, last = 13;
    {
        Statement mine = db_.Prepare("SELECT score, at FROM scores WHERE game=? AND cat=? AND player_id=?");
        mine.Bind(1, game).Bind(2, *cat).Bind(3, p.id);
        if (mine.Step()) {
            int64_t score = mine.Int(0), at = mine.Int(1);
            // Counts the rows ahead of the player under the same order as the ORDER BY in entries;
            // change both together, or the window will no longer centre on the player.
            Statement above = db_.Prepare(
                "SELECT COUNT(*) FROM scores WHERE game=?1 AND cat=?2 AND "
                "(score>?3 OR (score=?3 AND (at<?4 OR (at=?4 AND player_id<?5))))");
            above.Bind(1, game).Bind(2, *cat).Bind(3, score).Bind(4, at).Bind(5, p.id);
            int64_t rank = above.Step() ? above.Int(0) + 1 : 1;
            // Rank 20 gives ranks 14 to 26. Near the top the window shrinks instead of shifting:
            // rank 3 gives 1 to 9, nine entries.
            first = std::max<int64_t>(1, rank - 6);
            last = rank + 6;
        }
    }
    // Ranks start at 1 and offsets at 0, hence first - 1. The closing number lets the reader
    // number the middle part: for rank 20 it is 13, so its first entry is rank 14.
    std::string body = wire::Join(entries(0, 10), ",") + ":" + wire::Join(entries(first - 1, last - first + 1), ",") +
                       ":" + std::to_string(first - 1);
    return TextReply(body);
}

// E8. Face upload; the name is kept when valid, a bad face is ignored.
HttpReply Service::RacerReport(Call& call)
{
    HttpReply fail;
    auto f = Take(call, {"DeviceID", "PlayerName", "FaceData"}, &fail);
    if (!f)
        return fail;
    const std::string& id = f->Get("DeviceID");
    if (!IsValidDeviceId(id))
        return EmptyReply(400);
    Player p = EnsurePlayer(id);
    // Face and name are judged separately, so a bad one does not stop the other from being saved,
    // and the reply is "1" either way.
    if (IsValidFaceString(f->Get("FaceData")))
        db_.Prepare("UPDATE players SET face=? WHERE id=?").Bind(1, f->Get("FaceData")).Bind(2, p.id).Run();
    else
        log::Warning("RacerReport.php: face ignored (not 64 values in -1..143)");
    if (IsValidEscapedPlayerName(f->Get("PlayerName")))
        UpdateName(p.id, f->Get("PlayerName"));
    return TextReply("1");
}

// E9. Any success opens the feature screen.
HttpReply Service::Featured(Call& call)
{
    if (config_.strict && call.hasQuery)
        return EmptyReply(400);
    return TextReply("1");
}

// E10. The ad network's consent-region answer.
HttpReply Service::Consent(Call&)
{
    HttpReply reply{200, "application/json", ""};
    // Each mode answers with status 200 and a JSON content type, even Garbage, so the client can
    // tell them apart by the body alone.
    switch (faults_.Consent()) {
    case ConsentMode::False: reply.body = R"({"is_request_in_eea_or_unknown":false})"; break;
    case ConsentMode::True: reply.body = R"({"is_request_in_eea_or_unknown":true})"; break;
    case ConsentMode::NoKey: reply.body = R"({"vendors":[]})"; break;
    case ConsentMode::Garbage: reply.body = "<html>oops</html>"; break;
    }
    return reply;
}

}  // namespace bbserver
