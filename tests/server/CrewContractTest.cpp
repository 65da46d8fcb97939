// Contract tests of the twelve crew scripts and of matchmaking, whose pool the crew report feeds.
#include "ContractFixture.h"

#include "server/Designs.h"

#include <map>
#include <set>

namespace {

using servertest::Form;
using servertest::Registration;
using servertest::Reply;

// Eleven parts separated by ",,", each of eleven numbers separated by commas. The pool must accept
// this car as it stands, because the refused cars below are mostly made by changing it in one
// respect.
const std::string kCar =
    "0,0,-1,0,0,0,0,0,1,-1,0,,0,0,0,0,0,0,0,0,2,-1,0,,0,0,1,0,0,0,0,0,3,-1,0,,0,0,2,0,0,0,0,0,5,-1,0,,"
    "-1,0,-1,270,90,0,22,0,6,1,0,,-1,0,2,270,90,0,22,0,7,5,0,,1,0,-1,270,270,0,22,0,8,1,0,,"
    "1,0,2,270,270,0,22,0,9,5,0,,0,1,-1,0,0,0,20,0,10,1,0,,0,1,2,0,0,0,21,0,11,5,0,,0,1,1,0,0,0,23,0,12,3,0";

// A crew record: exactly 14 fields with members "id,name,weekly,career,level".
struct Record {
    // Fields stay as text. The tests rely on these positions: 0 crew id, 1 name, 2 the requester's
    // index among the members, 3 the leader's index, 4 the members, 5 invite code, 7 icon, 8 tag,
    // 9 motto, 10 privacy, 11 founding date, 12 seconds left in the week.
    std::vector<std::string> f;
    std::vector<std::vector<std::string>> members;
};

// Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. With a
// wrong field count the members stay empty, so callers should check sizes before indexing.
Record ParseRecord(const std::string& text)
{
    Record r;
    r.f = wire::Split(text, ';');
    EXPECT_EQ(r.f.size(), 14u) << text;
    if (r.f.size() == 14)
        for (const auto& m : wire::Split(r.f[4], '^')) {
            r.members.push_back(wire::Split(m, ','));
            EXPECT_EQ(r.members.back().size(), 5u) << m;
        }
    return r;
}

// A crew listing: entries of 9 fields (or "0"), never empty and never ending in "~".
std::vector<std::vector<std::string>> ParseListing(const std::string& text)
{
    std::vector<std::vector<std::string>> entries;
    for (const auto& e : wire::Split(text, '~')) {
        // An empty slot "0" becomes an empty vector and keeps its place, so positions and the
        // number of entries still match the reply.
        entries.push_back(e == "0" ? std::vector<std::string>{} : wire::Split(e, ';'));
        if (e != "0") {
            EXPECT_EQ(entries.back().size(), 9u) << e;
        }
    }
    return entries;
}

class ServerCrewContract : public servertest::ServerFixture {
protected:
    // Registers a device and founds a crew with it; returns the crew id.
    int64_t Found(const std::string& device, const std::string& player, const std::string& crew,
                  const std::string& tag, bool isPrivate = false)
    {
        Reply r = CreateCrew(device, player, crew, tag, isPrivate);
        // After a failure the caller goes on with crew id 0, the value CrewIdOf gives for a
        // refusal.
        EXPECT_EQ(wire::Split(r.body, ':')[0], "1") << r.body;
        return CrewIdOf(r);
    }

    Reply CrewCheck(const std::string& device) const { return PostGame("CrewCheck.php", {{"DeviceID", device}}); }

    // Takes the member's id, the first field of a member entry, and not the index in the list. The
    // signature uses it as a 32-bit number.
    Reply Kick(const std::string& device, int64_t crewId, int64_t member) const
    {
        std::string crew = std::to_string(crewId);
        return PostGame("CrewKick.php", {{"DeviceID", device},
                                         {"CrewID", crew},
                                         {"KickNum", std::to_string(member)},
                                         {"scra", wire::CrewKickSignature(device, crew, static_cast<int32_t>(member))}});
    }

    Reply Leave(const std::string& device) const
    {
        return PostGame("CrewLeave.php", {{"DeviceID", device}, {"scra", wire::CrewLeaveSignature(device)}});
    }

    // The signature is made over the escaped motto, exactly as sent, and the privacy value. The
    // crew id is sent but is not part of it.
    Reply Motto(const std::string& device, int64_t crewId, const std::string& motto, const std::string& privacy) const
    {
        std::string esc = wire::NEscapeURL(motto);
        return PostGame("CrewMottoP.php", {{"DeviceID", device},
                                           {"CrewID", std::to_string(crewId)},
                                           {"CrewPrivacy", privacy},
                                           {"CrewMotto", esc},
                                           {"scra", wire::CrewMottoSignature(device, esc, privacy)}});
    }

    Reply Boards(const std::string& device, bool career, int num) const
    {
        return PostGame("CrewBoards.php",
                        {{"DeviceID", device}, {"IsCareer", career ? "1" : "0"}, {"Num", std::to_string(num)}});
    }

    // Sends no device, so the list cannot depend on who asks.
    Reply Unfilled(int num = 6) const { return PostGame("CrewUnfilled.php", {{"Num", std::to_string(num)}}); }

    Reply Matchmaking(const std::string& device, int table) const
    {
        return PostGame("Matchmaking.php", {{"DeviceID", device}, {"BuildTable", std::to_string(table)}});
    }

    // The record's third field is the requester's index among the members, and the entry there
    // begins with the id. The device must be in a crew: otherwise the second part of the reply is
    // its secret and does not parse as a record.
    int64_t MemberIdOf(const std::string& device, int64_t crewId)
    {
        Record r = ParseRecord(wire::Split(CrewCheck(device).body, ':')[1]);
        int you = std::stoi(r.f[2]);
        EXPECT_EQ(std::stoll(r.f[0]), crewId);
        return std::stoll(r.members.at(static_cast<size_t>(you))[0]);
    }
};

// Checks the record from founding field by field, then requires the crew check to return the same
// text.
TEST_F(ServerCrewContract, CreatingGivesTheFullRecordAndTheCheckFindsIt)
{
    Registration reg = Register("dev.L");
    // The names contain blanks and the motto a comma and a colon, both of which separate parts of
    // replies. The reply splits into two parts and fourteen fields only if the texts stay escaped.
    Reply created = CreateCrew("dev.L", "Lead Er", "Red Fox", "R F", false, "Go, go: fast!");
    auto parts = wire::Split(created.body, ':');
    ASSERT_EQ(parts.size(), 2u) << created.body;
    EXPECT_EQ(parts[0], "1");
    Record r = ParseRecord(parts[1]);
    EXPECT_EQ(r.f[1], "Red%20Fox");
    EXPECT_EQ(r.f[2], "0");
    EXPECT_EQ(r.f[3], "0");
    ASSERT_EQ(r.members.size(), 1u);
    EXPECT_EQ(r.members[0][1], "Lead%20Er");
    EXPECT_EQ(r.members[0][4], "1");
    EXPECT_EQ(r.f[5].size(), 8u);
    EXPECT_EQ(r.f[6], "0");
    EXPECT_EQ(r.f[7], "3");
    EXPECT_EQ(r.f[8], "R%20F");
    EXPECT_EQ(r.f[9], wire::NEscapeURL("Go, go: fast!")) << "escaped texts are stored verbatim";
    EXPECT_EQ(r.f[10], "0");
    // The date comes from the fixture's clock, which starts on that day, and not from the
    // machine's.
    EXPECT_EQ(r.f[11], "2023-11-14");
    // 2023-11-14 22:13:20 is a Tuesday; the week ends on Monday 2023-11-20 00:00 UTC.
    EXPECT_EQ(r.f[12], std::to_string(1700438400 - Now()));
    EXPECT_EQ(r.f[13], "0");

    auto check = wire::Split(CrewCheck("dev.L").body, ':');
    ASSERT_EQ(check.size(), 3u);
    EXPECT_EQ(check[0], "1");
    // The whole text can be compared, countdown included, because the test clock stands still
    // between the two requests.
    EXPECT_EQ(check[1], parts[1]);
    EXPECT_EQ(check[2], reg.secret);
    Registration other = Register("dev.O");
    // Without a crew the status is -1 and the secret follows directly, with no record between
    // them.
    EXPECT_EQ(CrewCheck("dev.O").body, "-1:" + other.secret);
    // A malformed device id is refused by the HTTP status and not by a status in the body.
    EXPECT_EQ(PostGame("CrewCheck.php", {{"DeviceID", "a b"}}).status, 400);
}

// Each case spoils one thing in an otherwise good request. The last line sends the good values for
// the same device, which shows that nothing else caused the refusals and that none of them left a
// crew behind.
TEST_F(ServerCrewContract, CreateRefusesBadTextsAndSecondCrews)
{
    // This device is already in a crew, which the last case needs.
    Found("dev.C0", "Owner", "First Crew", "FC1");
    struct Case {
        const char* what;
        std::string device, player, crew, tag, motto, icon;
    };
    const Case cases[] = {
        {"crew name too short", "dev.C1", "Ann", "Abc", "ABC", "", "1"},
        {"crew name with two blanks", "dev.C1", "Ann", "Ab  cd", "ABC", "", "1"},
        {"tag of lower case", "dev.C1", "Ann", "Good Name", "abc", "", "1"},
        {"tag too long", "dev.C1", "Ann", "Good Name", "ABCD", "", "1"},
        {"motto too long", "dev.C1", "Ann", "Good Name", "ABC", std::string(81, 'm'), "1"},
        {"icon out of range", "dev.C1", "Ann", "Good Name", "ABC", "", "1000"},
        {"player name with '-'", "dev.C1", "An-n", "Good Name", "ABC", "", "1"},
        {"already in a crew", "dev.C0", "Owner", "Good Name", "ABC", "", "1"},
    };
    for (const Case& c : cases) {
        // Posts the form directly because CreateCrew always sends icon 3, and one case needs
        // another icon.
        Reply r = PostGame("CrewCreate.php", {{"DeviceID", c.device},
                                              {"PlayerName", wire::NEscapeURL(c.player)},
                                              {"CrewName", wire::NEscapeURL(c.crew)},
                                              {"HearthName", "gkxx"},
                                              {"CrewTag", wire::NEscapeURL(c.tag)},
                                              {"CrewIcon", c.icon},
                                              {"CrewMotto", wire::NEscapeURL(c.motto)},
                                              {"CrewPrivacy", "0"}});
        EXPECT_EQ(r.body, "0") << c.what;
    }
    // A crew name whose escaping is not the client's (a raw "+" for a blank) is refused too.
    Reply raw = PostGame("CrewCreate.php", {{"DeviceID", "dev.C1"}, {"PlayerName", "Ann"}, {"CrewName", "Good+Name"},
                                            {"HearthName", "gkxx"}, {"CrewTag", "ABC"}, {"CrewIcon", "1"},
                                            {"CrewMotto", ""}, {"CrewPrivacy", "0"}});
    // EncodeForm sends the plus sign as "%2B", so the server receives a real "+" in the name and
    // not a blank.
    EXPECT_EQ(raw.body, "0");
    EXPECT_EQ(CreateCrew("dev.C1", "Ann", "Good Name", "ABC").body.substr(0, 2), "1:");
}

TEST_F(ServerCrewContract, JoinListShowsOnlyPublicCrewsWithRoomAndNeverAnEmptySlot)
{
    // With nothing to list the body is empty, unlike the crew search, which answers "0".
    EXPECT_EQ(Unfilled().body, "") << "no crews yet";
    // Three crews, of which only this one may be listed: the second is private and the third gets
    // filled to the limit.
    int64_t open = Found("dev.J0", "Open Lead", "Open Crew", "OPN");
    Found("dev.J1", "Secret Lead", "Closed Crew", "CLS", true);
    int64_t full = Found("dev.J2", "Full Lead", "Full Crew", "FUL");
    for (int i = 1; i < wire::kCrewMembersLimit; ++i)
        ASSERT_EQ(JoinCrew("dev.F" + std::to_string(i), "Member " + std::to_string(i), full).body.substr(0, 2), "1:");

    Reply list = Unfilled();
    ASSERT_FALSE(list.body.empty());
    // The list has no padding: neither an empty slot nor a trailing separator may follow the last
    // crew.
    EXPECT_EQ(list.body.find("~0"), std::string::npos);
    EXPECT_NE(list.body.back(), '~');
    auto entries = ParseListing(list.body);
    ASSERT_EQ(entries.size(), 1u) << list.body;
    EXPECT_EQ(entries[0][0], "Open%20Lead");
    EXPECT_EQ(entries[0][1], "Open%20Crew");
    // The founder alone makes one member.
    EXPECT_EQ(entries[0][2], "1");
    // Fields 6 to 8 of an entry are the crew id, the privacy flag and the weekly and career totals
    // as a pair.
    EXPECT_EQ(entries[0][6], std::to_string(open));
    EXPECT_EQ(entries[0][7], "0");
    EXPECT_EQ(entries[0][8], "0,0");

    // The 21st member is refused; leaving frees the place.
    EXPECT_EQ(JoinCrew("dev.F20", "Member 20", full).body, "-2");
    // The refused device is still in no crew, so its second attempt succeeds as soon as one member
    // has left.
    EXPECT_EQ(Leave("dev.F3").body, "1");
    EXPECT_EQ(JoinCrew("dev.F20", "Member 20", full).body.substr(0, 2), "1:");
}

// The refused attempts come first, all from a device that must stay without a crew, or the valid
// join after them would fail.
TEST_F(ServerCrewContract, JoiningFollowsPrivacyCodesAndOneCrewPerDevice)
{
    int64_t secret = Found("dev.P0", "Boss", "Hidden Ones", "HID", true);
    int64_t other = Found("dev.Q0", "Chief", "Open Ones", "OPN");
    // The code is read from the founder's own record, since the reply to founding is not kept.
    Record boss = ParseRecord(wire::Split(CrewCheck("dev.P0").body, ':')[1]);
    const std::string code = boss.f[5];
    std::string lower = code;
    // The cast matters because tolower is undefined for negative char values.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    EXPECT_EQ(JoinCrew("dev.P1", "Ann", secret).body, "-1") << "private without the code";
    EXPECT_EQ(JoinCrew("dev.P1", "Ann", secret, "ZZZZZZZZ").body, "-1");
    EXPECT_EQ(JoinCrew("dev.P1", "Ann", 99999).body, "-1") << "unknown crew";
    // The code is right here, so only the name can be the reason.
    EXPECT_EQ(JoinCrew("dev.P1", "An~n%", secret, lower).body, "-1") << "name not a valid player name";
    Reply joined = JoinCrew("dev.P1", "Ann", secret, lower);
    ASSERT_EQ(wire::Split(joined.body, ':')[0], "1") << "codes match case-insensitively";
    Record r = ParseRecord(wire::Split(joined.body, ':')[1]);
    EXPECT_EQ(r.f[2], "1") << "IndexYou points at the new member";
    EXPECT_EQ(r.f[3], "0");
    EXPECT_EQ(r.members.size(), 2u);
    // The retry leaves out the code and still gets the record, so a member is recognised before
    // the code is asked for. The replies match to the letter because neither the clock nor the
    // crew has changed.
    EXPECT_EQ(JoinCrew("dev.P1", "Ann", secret).body, joined.body) << "a retried join is harmless";
    EXPECT_EQ(JoinCrew("dev.P1", "Ann", other).body, "-1") << "one crew per device";

    // The search finds private and full crews alike, by code in any case.
    auto found = ParseListing(PostGame("CrewSearch.php", {{"InviteCode", lower}}).body);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0][6], std::to_string(secret));
    EXPECT_EQ(found[0][7], "1");
    EXPECT_EQ(PostGame("CrewSearch.php", {{"InviteCode", "ZZZZZZZZ"}}).body, "0");
    // A malformed code gets the same answer as an unknown one.
    EXPECT_EQ(PostGame("CrewSearch.php", {{"InviteCode", "AB-12"}}).body, "0");
}

// First come requests that must fail on signature, token or form, then requests that are properly
// signed but come from the wrong person. The successful changes come last because they alter the
// crew that the earlier checks need.
TEST_F(ServerCrewContract, SignaturesSecretsAndLeaderRightsAreChecked)
{
    Registration lead = Register("dev.K0");
    int64_t crew = Found("dev.K0", "Boss", "Kick Crew", "KCK");
    Registration mem = Register("dev.K1");
    ASSERT_EQ(JoinCrew("dev.K1", "Mem", crew).body.substr(0, 2), "1:");
    // Registered but never in the crew, so it can sign correctly and still has no rights there.
    Registration out = Register("dev.K9");
    // Each device looks up its own id, and both ids are needed for the kicks below.
    int64_t memberId = MemberIdOf("dev.K1", crew);
    int64_t leaderId = MemberIdOf("dev.K0", crew);
    const std::string c = std::to_string(crew);

    // Refusals come in two forms. Leaving, kicking and the motto answer 403 with an empty body,
    // while chat and progress reports answer 200 with "-1:" and the device's registered secret.
    struct Case {
        const char* what;
        std::string script;
        Form form;
        int status;
        std::string body;
    };
    // The signature cases sign something slightly different from what they send, such as "Ho" for
    // "Hi" or progress 2 for 1. The token cases are signed correctly over the wrong token, so only
    // the token can be at fault.
    const Case cases[] = {
        {"leave, bad signature", "CrewLeave.php", {{"DeviceID", "dev.K1"}, {"scra", wire::CrewLeaveSignature("dev.K2")}}, 403, ""},
        {"kick, bad signature", "CrewKick.php",
         {{"DeviceID", "dev.K0"}, {"CrewID", c}, {"KickNum", std::to_string(memberId)},
          {"scra", wire::CrewKickSignature("dev.K0", c, static_cast<int32_t>(memberId) + 1)}}, 403, ""},
        {"motto, bad signature", "CrewMottoP.php",
         {{"DeviceID", "dev.K0"}, {"CrewID", c}, {"CrewPrivacy", "0"}, {"CrewMotto", "Hi"},
          {"scra", wire::CrewMottoSignature("dev.K0", "Ho", "0")}}, 403, ""},
        {"chat read, bad signature", "GetMessages.php",
         {{"DeviceID", "dev.K1"}, {"CrewID", c}, {"LastMID", "0"}, {"scra", wire::GetMessagesSignature("dev.K1", "1" + c)}},
         200, "-1:" + mem.secret},
        {"chat send, wrong token", "SendMessage.php",
         {{"DeviceID", "dev.K1"}, {"CrewID", c}, {"PlayerName", "Mem"}, {"Message", "hi"}, {"Secret", "nope"},
          {"LastMID", "0"}, {"scra", wire::SendMessageSignature("dev.K1", "Mem", "nope", "hi", c)}},
         200, "-1:" + mem.secret},
        {"report, bad signature", "CrewAdvance.php",
         {{"DeviceID", "dev.K1"}, {"PlayerName", "Mem"}, {"Progress", "1"}, {"Progress2", "1"}, {"Secret", mem.secret},
          {"CarData", "NO"}, {"BuildTable", "0"}, {"Prestige", "0"},
          {"scra", wire::CrewAdvanceSignature("dev.K1", "NO", "0", "0", "Mem", 1, 2, mem.secret)}},
         200, "-1:" + mem.secret},
        {"report, wrong token", "CrewAdvance.php",
         {{"DeviceID", "dev.K1"}, {"PlayerName", "Mem"}, {"Progress", "1"}, {"Progress2", "1"}, {"Secret", lead.secret},
          {"CarData", "NO"}, {"BuildTable", "0"}, {"Prestige", "0"},
          {"scra", wire::CrewAdvanceSignature("dev.K1", "NO", "0", "0", "Mem", 1, 1, lead.secret)}},
         200, "-1:" + mem.secret},
        {"report, missing field", "CrewAdvance.php", {{"DeviceID", "dev.K1"}, {"PlayerName", "Mem"}}, 400, ""},
    };
    // All cases use the same crew and must leave it unchanged: the second device still has to be a
    // member afterwards.
    for (const Case& k : cases) {
        Reply r = PostGame(k.script, k.form);
        EXPECT_EQ(r.status, k.status) << k.what;
        EXPECT_EQ(r.body, k.body) << k.what;
    }

    // Leader rights and membership.
    EXPECT_EQ(Kick("dev.K1", crew, leaderId).body, "-1") << "only the leader kicks";
    EXPECT_EQ(Kick("dev.K0", crew, leaderId).body, "-2") << "the leader cannot kick himself";
    // An unknown member id gets the same -2 as the leader's own id.
    EXPECT_EQ(Kick("dev.K0", crew, 99999).body, "-2");
    EXPECT_EQ(Motto("dev.K1", crew, "Mine now", "1").body, "-1");
    // The signature is valid and the device known, so this refusal depends on membership alone.
    EXPECT_EQ(GetMessages("dev.K9", crew, 0).body, "-1:" + out.secret) << "not a member";
    EXPECT_EQ(SendMessage("dev.K9", out.secret, crew, "Out", "let me in").body, "-1:" + out.secret);
    EXPECT_EQ(SendMessage("dev.K1", mem.secret, crew, "Mem", "").body, "-1:" + mem.secret) << "empty line";

    // The leader changes the motto and kicks; the kick answers with a bare record.
    EXPECT_EQ(Motto("dev.K0", crew, "We, the best: 100%", "1").body, "1");
    Reply kicked = Kick("dev.K0", crew, memberId);
    Record r = ParseRecord(kicked.body);
    EXPECT_EQ(r.f[0], c) << "no status part before the record";
    EXPECT_EQ(r.members.size(), 1u);
    // The record returned by the kick also shows the motto and privacy set just before, so both
    // were stored.
    EXPECT_EQ(r.f[9], wire::NEscapeURL("We, the best: 100%"));
    EXPECT_EQ(r.f[10], "1");
    // The kicked device gets the answer of a device in no crew, with its own secret unchanged.
    EXPECT_EQ(CrewCheck("dev.K1").body, "-1:" + mem.secret);
}

// The id in each reply serves as the position for the next request: a client sends it back as
// LastMID and gets only what came later.
TEST_F(ServerCrewContract, ChatKeepsOrderAndAnswersAfterTheLastKnownLine)
{
    Registration a = Register("dev.M0");
    int64_t crew = Found("dev.M0", "Ann", "Chat Crew", "CHT");
    Registration b = Register("dev.M1");
    ASSERT_EQ(JoinCrew("dev.M1", "Bob", crew).body.substr(0, 2), "1:");

    // The four parts are status, last id, lines and secret. With no lines the third part is empty
    // but its colon remains.
    EXPECT_EQ(GetMessages("dev.M0", crew, 0).body, "1:0::" + a.secret) << "an empty chat";
    Reply sent = SendMessage("dev.M0", a.secret, crew, "Ann", "Hi there, mate");
    auto parts = wire::Split(sent.body, ':');
    ASSERT_EQ(parts.size(), 4u) << sent.body;
    EXPECT_EQ(parts[0], "1");
    // The comma within the text must arrive as "%2c", because a plain comma separates the name
    // from the text.
    EXPECT_EQ(parts[2], "Ann,Hi%20there%2c%20mate");
    EXPECT_EQ(parts[3], a.secret);
    int64_t firstId = std::stoll(parts[1]);

    // Bob passes the id of Ann's line, so the reply starts after it and holds only his own.
    Reply second = SendMessage("dev.M1", b.secret, crew, "Bob", "yo", firstId);
    EXPECT_EQ(wire::Split(second.body, ':')[2], "Bob,yo") << "only lines after LastMID, the new one included";
    auto all = wire::Split(GetMessages("dev.M1", crew, 0).body, ':');
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2], "Ann,Hi%20there%2c%20mate;Bob,yo");
    auto later = wire::Split(GetMessages("dev.M1", crew, firstId).body, ':');
    EXPECT_EQ(later[2], "Bob,yo");
    // Both fetches end at the same newest line, so their last ids agree although they began at
    // different places.
    EXPECT_EQ(later[1], all[1]);
    auto none = wire::Split(GetMessages("dev.M1", crew, std::stoll(all[1])).body, ':');
    EXPECT_EQ(none[2], "");
    EXPECT_EQ(none[1], all[1]) << "LastID echoes LastMID when nothing is new";

    // A first fetch gets the newest fifty, oldest first.
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(SendMessage("dev.M0", a.secret, crew, "Ann", "n" + std::to_string(i)).body.substr(0, 2), "1:");
    // The loop adds n0 to n59 after two earlier lines. The newest fifty of these 62 are n10 to
    // n59.
    auto newest = wire::Split(wire::Split(GetMessages("dev.M0", crew, 0).body, ':')[2], ';');
    ASSERT_EQ(newest.size(), 50u);
    EXPECT_EQ(newest.front(), "Ann,n10");
    EXPECT_EQ(newest.back(), "Ann,n59");

    // With the switch on, even a member's correctly signed read gets this bare text, without
    // status, parts or secret.
    server_->faults().SetChatOverload(true);
    EXPECT_EQ(GetMessages("dev.M0", crew, 0).body, "XXX");
}

// Sixty lines wait for Bob when he sends his own, more than the fifty a first fetch returns. The
// last id in a reply must therefore belong to the last line that reply carries: with the newest id
// in the chat, the next fetch would skip the lines between.
TEST_F(ServerCrewContract, ASendWithManyLinesPendingLosesNoneOverTheNextFetches)
{
    Registration a = Register("dev.P0");
    int64_t crew = Found("dev.P0", "Ann", "Pending Crew", "PND");
    Registration b = Register("dev.P1");
    ASSERT_EQ(JoinCrew("dev.P1", "Bob", crew).body.substr(0, 2), "1:");
    Reply first = SendMessage("dev.P0", a.secret, crew, "Ann", "start");
    // The position at which Bob stops reading. Everything sent after it is due to him.
    const int64_t seen = std::stoll(wire::Split(first.body, ':')[1]);
    std::vector<std::string> expected;
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(SendMessage("dev.P0", a.secret, crew, "Ann", "p" + std::to_string(i)).body.substr(0, 2), "1:");
        expected.push_back("Ann,p" + std::to_string(i));
    }
    expected.push_back("Bob,mine");

    // Bob last saw "start": his send and the fetches after it bring every line once, in order.
    std::vector<std::string> got;
    auto parts = wire::Split(SendMessage("dev.P1", b.secret, crew, "Bob", "mine", seen).body, ':');
    // Each pass uses up one reply and asks for the next from its last id. An empty lines part ends
    // the loop, and the limit of five ends it if a server keeps repeating lines.
    for (int fetch = 0; fetch < 5; ++fetch) {
        ASSERT_EQ(parts.size(), 4u);
        if (parts[2].empty()) break;
        for (const std::string& line : wire::Split(parts[2], ';')) got.push_back(line);
        parts = wire::Split(GetMessages("dev.P1", crew, std::stoll(parts[1])).body, ':');
    }
    // Comparing vectors catches a lost line, a repeated one and a wrong order alike.
    EXPECT_EQ(got, expected);
}

// The crew loses its members one by one, the founder first, and is looked up by its code at the
// end.
TEST_F(ServerCrewContract, LeavingPassesTheLeadAndTheLastLeaveDissolvesTheCrew)
{
    int64_t crew = Found("dev.V0", "Boss", "Leave Crew", "LVE");
    Registration low = Register("dev.V1");
    Registration high = Register("dev.V2");
    ASSERT_EQ(JoinCrew("dev.V1", "Low", crew).body.substr(0, 2), "1:");
    ASSERT_EQ(JoinCrew("dev.V2", "High", crew).body.substr(0, 2), "1:");
    // The first member leads in weekly points (5 to 1) and joined first, the second leads in
    // career points (50 to 10). Only a choice by career points gives the lead to "High".
    ASSERT_EQ(Advance("dev.V1", low.secret, "Low", 5, 10).body, "1:" + low.secret);
    ASSERT_EQ(Advance("dev.V2", high.secret, "High", 1, 50).body, "1:" + high.secret);
    // Saved now because no member will be left to read it from after the last one leaves.
    const std::string code = ParseRecord(wire::Split(CrewCheck("dev.V0").body, ':')[1]).f[5];

    EXPECT_EQ(Leave("dev.V0").body, "1");
    Record r = ParseRecord(wire::Split(CrewCheck("dev.V1").body, ':')[1]);
    ASSERT_EQ(r.members.size(), 2u);
    // Field 3 is the leader's index and field 2 that of the asking device, both into the same
    // member list.
    EXPECT_EQ(r.members[static_cast<size_t>(std::stoi(r.f[3]))][1], "High") << "highest career leads";
    EXPECT_EQ(r.members[static_cast<size_t>(std::stoi(r.f[2]))][2], "5") << "member weekly is its own";

    EXPECT_EQ(Leave("dev.V1").body, "1");
    EXPECT_EQ(Leave("dev.V1").body, "1") << "also for a device in no crew";
    EXPECT_EQ(Leave("dev.V2").body, "1");
    EXPECT_EQ(PostGame("CrewSearch.php", {{"InviteCode", code}}).body, "0") << "the empty crew is gone";
}

// The same device reports first outside a crew and then inside one, so the totals show which part
// of the first report was kept.
TEST_F(ServerCrewContract, ProgressReportsCountWithinBoundsAndWeeklyOnlyInACrew)
{
    Registration solo = Register("dev.W0");
    EXPECT_EQ(Advance("dev.W0", solo.secret, "Solo", 40, 70).body, "1:" + solo.secret);
    // Each row puts just one of the four values out of range and leaves the others at 0. The
    // career total of 70 checked below also shows that none of these reports was counted.
    for (auto [progress, progress2, table, prestige] :
         {std::tuple{10001, 0, 0, 0}, std::tuple{0, -1, 0, 0}, std::tuple{0, 0, 5, 0}, std::tuple{0, 0, 0, 1000}})
        EXPECT_EQ(Advance("dev.W0", solo.secret, "Solo", progress, progress2, "NO", table, prestige).body,
                  "-1:" + solo.secret);
    // A fresh device passes with the empty token it holds before its first check.
    EXPECT_EQ(Advance("dev.W9", "", "Newbie", 0, 3).body.substr(0, 2), "1:");

    // Founded only after the first report, so its 40 weekly points had no crew to count for while
    // its 70 career points stayed with the player.
    int64_t crew = Found("dev.W0", "Solo", "Medal Crew", "MDL");
    Record r = ParseRecord(wire::Split(CrewCheck("dev.W0").body, ':')[1]);
    EXPECT_EQ(r.members[0][2], "0") << "weekly medals outside a crew do not count";
    EXPECT_EQ(r.members[0][3], "70") << "career points always count";
    // Reports add to the totals: weekly 0 + 40 = 40, career 70 + 30 = 100.
    ASSERT_EQ(Advance("dev.W0", solo.secret, "Solo", 40, 30).body, "1:" + solo.secret);
    r = ParseRecord(wire::Split(CrewCheck("dev.W0").body, ':')[1]);
    EXPECT_EQ(r.members[0][2], "40");
    EXPECT_EQ(r.members[0][3], "100");
    EXPECT_EQ(ParseListing(Unfilled().body)[0][8], "40,100") << "crew totals sum the members";
    (void)crew;
}

TEST_F(ServerCrewContract, BoardsAlwaysHaveFiveParts)
{
    // The parts are the top list, three places around the requester's crew, its rank and two empty
    // texts. The parts are returned even when the count is wrong, so a caller that indexes them
    // relies on all five being there.
    auto check = [&](const std::string& device, bool career, int num, size_t topSize, const std::string& rank) {
        Reply r = Boards(device, career, num);
        auto parts = wire::Split(r.body, '`');
        EXPECT_EQ(parts.size(), 5u) << r.body;
        if (parts.size() != 5)
            return parts;
        EXPECT_EQ(ParseListing(parts[0]).size(), topSize) << r.body;
        EXPECT_EQ(ParseListing(parts[1]).size(), 3u) << r.body;
        EXPECT_EQ(parts[2], rank);
        EXPECT_EQ(parts[3], "");
        EXPECT_EQ(parts[4], "");
        return parts;
    };
    // The expected top size of 1 is the slot "0", which stands in for an empty list.
    EXPECT_EQ(check("dev.B9", false, 10, 1, "0")[0], "0") << "no crew at all: one empty slot";

    std::map<std::string, Registration> regs;
    const char* devices[] = {"dev.B0", "dev.B1", "dev.B2"};
    // The career points sent are 100 minus these, so 70, 90 and 80. The two boards therefore rank
    // the crews in opposite orders, and mixing them up would show.
    const int weekly[] = {30, 10, 20};
    for (int i = 0; i < 3; ++i) {
        regs[devices[i]] = Register(devices[i]);
        // The crew must exist before the report, or the weekly points would not count.
        Found(devices[i], "Lead " + std::to_string(i), "Board Crew " + std::to_string(i), "BC" + std::to_string(i));
        ASSERT_EQ(Advance(devices[i], regs[devices[i]].secret, "Lead", weekly[i], 100 - weekly[i]).body.substr(0, 2), "1:");
    }
    // Conquest: B0 (30), B2 (20), B1 (10). B2 is second: its neighbours are B0 above, B1 below.
    auto parts = check("dev.B2", false, 10, 3, "2");
    auto top = ParseListing(parts[0]);
    EXPECT_EQ(top[0][1], "Board%20Crew%200");
    EXPECT_EQ(top[2][1], "Board%20Crew%201");
    auto near = ParseListing(parts[1]);
    // The three places are always the requester's crew, the one above it and the one below it.
    EXPECT_EQ(near[0][1], "Board%20Crew%202") << "the requester's crew comes first";
    EXPECT_EQ(near[1][1], "Board%20Crew%200");
    EXPECT_EQ(near[2][1], "Board%20Crew%201");
    // The first crew has no one above; the career board reverses the order.
    auto first = ParseListing(check("dev.B0", false, 10, 3, "1")[1]);
    // The slot above stays in the list as "0", so the crew below keeps its third place.
    EXPECT_TRUE(first[1].empty());
    auto career = check("dev.B1", true, 15, 3, "1");
    // The second crew is last by weekly points but first by career points, 90 against 80 and 70.
    EXPECT_EQ(ParseListing(career[0])[0][1], "Board%20Crew%201");
    // The top list is still full for such a device, but its rank is 0 and all three places around
    // it are empty.
    EXPECT_EQ(check("dev.B9", false, 10, 3, "0")[1], "0~0~0") << "a device in no crew";
    // Asking for 500 entries still gives the three crews there are, without padding.
    check("dev.B0", false, 500, 3, "1");
}

// Two crews end the week with 50 and 20 points. The clock is then moved past the week's end, and
// the first unlock check of each member brings the prize.
TEST_F(ServerCrewContract, ConquestWeekEndQueuesPrizesOnce)
{
    Registration a = Register("dev.Z0");
    Registration b = Register("dev.Z1");
    Registration c = Register("dev.Z2");
    int64_t winner = Found("dev.Z0", "Ace", "Winners", "WIN");
    // Bee never reports any progress, so her prize depends on membership alone.
    ASSERT_EQ(JoinCrew("dev.Z1", "Bee", winner).body.substr(0, 2), "1:");
    Found("dev.Z2", "Cee", "Runners", "RUN");
    ASSERT_EQ(Advance("dev.Z0", a.secret, "Ace", 50, 0).body.substr(0, 2), "1:");
    ASSERT_EQ(Advance("dev.Z2", c.secret, "Cee", 20, 0).body.substr(0, 2), "1:");
    Register("dev.Z3");  // no crew, no prize

    // The clock has not moved since the start, so this is 1700438400 - 1700000000 + 5 = 438405
    // seconds.
    Advance(1700438400 - Now() + 5);  // just past Monday 00:00 UTC
    // Status 9 with the prize takes the place of the usual "3:" answer for this one check.
    EXPECT_EQ(GetPath(Game("checkUnlocks.php?tag=dev.Z0&DeviceID=dev.Z0")).body, "9:4000,200") << "rank 1";
    EXPECT_EQ(GetPath(Game("checkUnlocks.php?tag=dev.Z1&DeviceID=dev.Z1")).body, "9:4000,200") << "every member";
    EXPECT_EQ(GetPath(Game("checkUnlocks.php?tag=dev.Z2&DeviceID=dev.Z2")).body, "9:2000,100") << "rank 2";
    // A device in no crew gets the usual answer straight away.
    EXPECT_EQ(GetPath(Game("checkUnlocks.php?tag=dev.Z3&DeviceID=dev.Z3")).body.substr(0, 2), "3:");
    Record r = ParseRecord(wire::Split(CrewCheck("dev.Z0").body, ':')[1]);
    EXPECT_EQ(r.members[0][2], "0") << "weekly totals start again";
    // The new week has run for five seconds, which leaves 604800 - 5 = 604795.
    EXPECT_EQ(r.f[12], std::to_string(7 * 86400 - 5));

    // Acknowledged, and the same week never pays again.
    Advance(2);
    // Having fetched the prize is enough: the next check of each device is an ordinary one again.
    for (const char* d : {"dev.Z0", "dev.Z1", "dev.Z2"})
        EXPECT_EQ(GetPath(Game(std::string("checkUnlocks.php?tag=") + d + "&DeviceID=" + d)).body.substr(0, 2), "3:");
    // Looks once more an hour into the new week, in case the finished week were settled a second
    // time.
    Advance(3600);
    EXPECT_EQ(GetPath(Game("checkUnlocks.php?tag=dev.Z0&DeviceID=dev.Z0")).body.substr(0, 2), "3:");
    (void)b;
}

// No player has reported a car yet, so all seven opponents must come from the cars the server
// starts with.
TEST_F(ServerCrewContract, MatchmakingOnAFreshDatabaseGivesSevenGoodRecordsForEveryTier)
{
    for (int table : {-3, 0, 1, 2, 3, 4, 9}) {
        // Tables outside 0 to 4 are expected to act as the nearest tier: -3 as 0 and 9 as 4.
        int tier = std::clamp(table, 0, 4);
        Reply r = Matchmaking("dev.MM", table);
        ASSERT_EQ(r.status, 200);
        EXPECT_NE(r.body.back(), '~');
        auto records = wire::Split(r.body, '~');
        ASSERT_EQ(records.size(), 7u) << "table " << table;
        // Collects the last field of each record. A car offered twice would leave fewer than seven
        // entries.
        std::set<std::string> ids;
        for (const auto& rec : records) {
            // For a reported car, fields 1, 2, 4 and 5 hold crew tag, crew icon, face and
            // prestige. The cars offered here have none of these, so the fields are empty or "0".
            auto f = wire::Split(rec, ';');
            ASSERT_EQ(f.size(), 7u) << rec;
            EXPECT_FALSE(f[0].empty());
            EXPECT_EQ(f[1], "");
            EXPECT_EQ(f[2], "0");
            std::string why;
            // Applies the server's own rule for pool cars, with the clamped tier and not the table
            // that was asked for.
            EXPECT_TRUE(bbserver::AcceptPoolDesign(f[3], tier, &why)) << why << ": " << f[3];
            EXPECT_EQ(f[4], "");
            EXPECT_EQ(f[5], "0");
            EXPECT_GT(std::stoll(f[6]), 0);
            ids.insert(f[6]);
        }
        EXPECT_EQ(ids.size(), 7u) << "the seed pool is large enough for seven different cars";
    }
}

// Reports four unacceptable cars and then a good one, and asks from a second device which of them
// turn up as opponents.
TEST_F(ServerCrewContract, ReportedCarsEnterThePoolOnlyWhenValid)
{
    Registration a = Register("dev.D0");
    int64_t crew = Found("dev.D0", "Car Maker", "Car Crew", "CAR");
    // Builds the 64 numbers "0,1,...,63", with the comma before every number but the first.
    std::string face;
    for (int i = 0; i < 64; ++i)
        face += (i ? "," : "") + std::to_string(i);
    // Stores the face that the pool record must show later. The name is written in its escaped
    // form because PostGame escapes only for the form.
    ASSERT_EQ(PostGame("RacerReport.php", {{"DeviceID", "dev.D0"}, {"PlayerName", "Car%20Maker"}, {"FaceData", face}})
                  .body,
              "1");

    std::string oversize = kCar;
    // Adds whole parts of eleven numbers, so the text keeps the shape of a design and ends just
    // over the size limit.
    while (oversize.size() <= wire::kMaxDesignBytes)
        oversize += ",,0,1,0,0,0,0,26,0,99,1,0";
    std::string outOfGrid = kCar;
    // Replaces exactly the 13 characters searched for, changing the part's first number from 1 to
    // 3. The text must occur in kCar, since replace throws if find returns npos.
    outOfGrid.replace(outOfGrid.find("1,0,2,270,270"), 13, "3,0,2,270,270");
    struct Case {
        const char* what;
        std::string car;
    };
    const Case refused[] = {
        {"oversize", oversize},
        {"malformed", kCar + ",,1,2,3"},
        {"outside the grid", outOfGrid},
        {"no engine", "0,0,0,0,0,0,0,0,1,-1,0,,0,1,0,0,0,0,20,0,2,1,0,,-1,0,0,270,90,0,22,0,3,1,0"},
    };
    // Counts the opponents that carry this player's name, escaped as it is in the reply.
    auto opponentsFrom = [&](const std::string& device, int table) {
        int mine = 0;
        for (const auto& rec : wire::Split(Matchmaking(device, table).body, '~'))
            if (wire::Split(rec, ';')[0] == "Car%20Maker")
                ++mine;
        return mine;
    };
    for (const Case& c : refused) {
        EXPECT_EQ(Advance("dev.D0", a.secret, "Car Maker", 1, 1, c.car, 0, 12).body, "1:" + a.secret)
            << c.what << ": the progress still counts";
        // Checked after each report, so a car that gets in is tied to its case.
        EXPECT_EQ(opponentsFrom("dev.D1", 0), 0) << c.what;
    }

    // Differs from the refused reports only in the car, so the car alone decides whether it enters
    // the pool.
    ASSERT_EQ(Advance("dev.D0", a.secret, "Car Maker", 1, 1, kCar, 0, 12).body, "1:" + a.secret);
    // The device that reported the car asks here. The same request from another device, next, does
    // find it.
    EXPECT_EQ(opponentsFrom("dev.D0", 0), 0) << "never the player's own car";
    auto records = wire::Split(Matchmaking("dev.D1", 0).body, '~');
    ASSERT_EQ(records.size(), 7u);
    // Counts matches and goes on after the first, so a car offered twice fails the check below.
    int found = 0;
    for (const auto& rec : records) {
        auto f = wire::Split(rec, ';');
        if (f[0] != "Car%20Maker")
            continue;
        ++found;
        // Tag and icon come from the crew (CreateCrew sends icon 3), the face from the racer
        // report, and the car and prestige 12 from the progress report. The car must come back
        // character for character.
        EXPECT_EQ(f[1], "CAR");
        EXPECT_EQ(f[2], "3");
        EXPECT_EQ(f[3], kCar);
        EXPECT_EQ(f[4], face);
        EXPECT_EQ(f[5], "12");
    }
    EXPECT_EQ(found, 1) << "at most one car per device";
    // The same car asked for at table 1 must not appear, although nothing else has changed.
    EXPECT_EQ(opponentsFrom("dev.D1", 1), 0) << "a car reported for tier 0 is not a tier-1 opponent";
    (void)crew;
}

}  // namespace
