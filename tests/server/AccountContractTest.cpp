// Contract tests of the start-up, profile, board and recorded-match scripts over real HTTP.
#include "ContractFixture.h"

#include "server/Designs.h"

namespace {

using servertest::Form;
using servertest::Registration;
using servertest::Reply;

// Each helper sends one request in the form the script expects, with a correct check value where
// the script needs one. Tests that want a refusal build the request themselves or shift the check
// value. Time passes through Advance, so waits of an hour cost nothing.
class ServerAccountContract : public servertest::ServerFixture {
protected:
    // The device goes in twice because the script refuses a tag that differs from DeviceID. It is
    // not escaped here, so callers pass ids that are valid in a URL as they stand.
    Reply Check(const std::string& device) const
    {
        return GetPath(Game("checkUnlocks.php?tag=" + device + "&DeviceID=" + device));
    }

    Reply PostScore(const std::string& device, const std::string& name, int cat, int score) const
    {
        // The name is escaped before the check value is computed, so the check covers the escaped
        // text: "Player 19" is counted and later listed as "Player+19".
        std::string tag = wire::PlainURLEscape(name);
        return PostPath("/System/Soards.php",
                        servertest::EncodeForm({{"uID", device},
                                                {"tag", tag},
                                                {"game", "Blockbout"},
                                                {"cat", std::to_string(cat)},
                                                {"score", std::to_string(score)},
                                                {"vcode", std::to_string(wire::SoardsCheckValue(tag, "Blockbout", cat, score))}}));
    }

    Reply Board(const std::string& device, int cat) const
    {
        return GetPath("/System/Boards.php?game=Blockbout&uID=" + device + "&cat=" + std::to_string(cat));
    }
};

// The first check creates the device, and later checks must find it again. Friend code and token
// are fixed at that moment; only the time may differ between replies.
TEST_F(ServerAccountContract, UnlockCheckRegistersOnceAndSendsTimeAndTunables)
{
    Reply first = Check("dev.A1");
    ASSERT_EQ(first.status, 200);
    auto parts = wire::Split(first.body, ':');
    // Four leading fields (code, friend code, token, time) and 17 tunables make 21 parts.
    ASSERT_EQ(parts.size(), 4u + 17u) << first.body;
    EXPECT_EQ(parts[0], "3");
    // Neither the friend code nor the token may contain a colon, which would shift every field
    // after it. The alphabets checked here rule that out.
    EXPECT_EQ(parts[1].size(), 6u);
    EXPECT_EQ(parts[1].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), std::string::npos);
    EXPECT_EQ(parts[2].size(), 32u);
    EXPECT_EQ(parts[2].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
              std::string::npos);
    EXPECT_EQ(parts[3], std::to_string(Now()));
    std::vector<std::string> tunables(parts.begin() + 4, parts.end());
    EXPECT_EQ(tunables, bbserver::DefaultTunables());
    // A closing line break would become part of the last tunable.
    EXPECT_NE(first.body.back(), '\n');

    Advance(100);
    auto again = wire::Split(Check("dev.A1").body, ':');
    ASSERT_GE(again.size(), 4u);
    EXPECT_EQ(again[1], parts[1]) << "the friend code never changes";
    EXPECT_EQ(again[2], parts[2]) << "the token never changes";
    EXPECT_EQ(again[3], std::to_string(Now()));
    EXPECT_NE(Register("dev.B1").friendCode, parts[1]);

    // A restart on the same database keeps the device.
    Restart();
    // Code and token must come from the database here, since the restarted server has to give out
    // the same values again.
    auto afterRestart = wire::Split(Check("dev.A1").body, ':');
    ASSERT_GE(afterRestart.size(), 3u);
    EXPECT_EQ(afterRestart[1], parts[1]);
    EXPECT_EQ(afterRestart[2], parts[2]);
}

// Each row expects one of three statuses: 404 for a path that names no script, 405 for a known
// script called with the wrong method, and 400 for the other refusals.
TEST_F(ServerAccountContract, MalformedRequestsAreRefusedWithAnEmptyBody)
{
    struct Case {
        const char* what;
        std::string method;
        std::string target;
        std::string body;
        std::string type;
        int status;
    };
    const std::string form = "application/x-www-form-urlencoded";
    const std::string longId(65, 'a');
    // Some rows turn on small details. "%2B1" decodes to "+1", and a signed number is refused. In
    // "a%2&" the escape is cut short by the separator. Field order counts, so the same two fields
    // swapped are refused. 70000 bytes exceed the 65536 of the body limit and 5000 exceed the 4096
    // of the URL limit.
    const Case cases[] = {
        {"tag differs from DeviceID", "GET", Game("checkUnlocks.php?tag=a1&DeviceID=a2"), "", "", 400},
        {"missing field", "GET", Game("checkUnlocks.php?tag=a1"), "", "", 400},
        {"duplicate field", "GET", Game("checkUnlocks.php?tag=a1&DeviceID=a1&DeviceID=a1"), "", "", 400},
        {"fields out of order", "GET", Game("checkUnlocks.php?DeviceID=a1&tag=a1"), "", "", 400},
        {"unknown field", "GET", Game("checkUnlocks.php?tag=a1&DeviceID=a1&x=1"), "", "", 400},
        {"device id with a blank", "GET", Game("checkUnlocks.php?tag=a%20b&DeviceID=a%20b"), "", "", 400},
        {"device id too long", "GET", Game("checkUnlocks.php?tag=" + longId + "&DeviceID=" + longId), "", "", 400},
        {"bad escape", "GET", Game("checkUnlocks.php?tag=a%2&DeviceID=a"), "", "", 400},
        {"clock resync with a key", "GET", Game("firstScript.php?DeviceID=a1"), "", "", 400},
        {"featured with a query", "GET", Game("Featured.php?x=1"), "", "", 400},
        {"board number out of range", "GET", "/System/Boards.php?game=Blockbout&uID=a1&cat=4", "", "", 400},
        {"wrong method", "POST", Game("checkUnlocks.php"), "tag=a1&DeviceID=a1", form, 405},
        {"wrong method for a post script", "GET", Game("Matchmaking.php?DeviceID=a1&BuildTable=0"), "", "", 405},
        {"unknown script", "GET", Game("nothing.php"), "", "", 404},
        {"other folder", "GET", "/System/Other/checkUnlocks.php?tag=a1&DeviceID=a1", "", "", 404},
        {"outside /System/", "GET", "/checkUnlocks.php", "", "", 404},
        {"wrong content type", "POST", Game("Matchmaking.php"), "DeviceID=a1&BuildTable=0", "text/plain", 400},
        {"form without =", "POST", Game("Matchmaking.php"), "DeviceID&BuildTable=0", form, 400},
        {"not a number", "POST", Game("Matchmaking.php"), "DeviceID=a1&BuildTable=%2B1", form, 400},
        {"body over 64 KiB", "POST", Game("Matchmaking.php"), "DeviceID=a1&BuildTable=0&x=" + std::string(70000, 'x'),
         form, 400},
        {"url over 4 KiB", "GET", Game("checkUnlocks.php?tag=a1&DeviceID=a1&p=" + std::string(5000, 'p')), "", "", 400},
    };
    for (const Case& c : cases) {
        // The content type matters only to POST rows; a GET row leaves body and type empty.
        Reply r = c.method == "GET" ? GetPath(c.target) : PostPath(c.target, c.body, c.type);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.body, "") << c.what;
    }
}

TEST_F(ServerAccountContract, ClockResyncAnswersTheServerTime)
{
    // The device id is the whole query, without a key; the table of malformed requests shows
    // DeviceID=a1 being refused here.
    Reply r = GetPath(Game("firstScript.php?dev.C1"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "1:" + std::to_string(Now()));
    // The other edition's empty system name gives a double slash.
    EXPECT_EQ(GetPath("/System//firstScript.php?dev.C1").body, "1:" + std::to_string(Now()));
}

// A gift stays pending after it is sent. The next check acknowledges it if it comes within the
// window; a later one gets the same gift again. So a lost reply costs the player nothing, and a
// received one is not paid twice.
TEST_F(ServerAccountContract, GiftsArriveOnceAndSurviveALostReply)
{
    Register("dev.G1");
    ASSERT_TRUE(server_->QueueGift("dev.G1", 5, 30));

    // Delivered, then acknowledged by the client's immediate follow-up check.
    EXPECT_EQ(Check("dev.G1").body, "9:5,30");
    // Two seconds fall within the window, so this check settles the gift and gets the ordinary
    // code 3.
    Advance(2);
    EXPECT_EQ(wire::Split(Check("dev.G1").body, ':')[0], "3");
    Advance(3600);
    EXPECT_EQ(wire::Split(Check("dev.G1").body, ':')[0], "3") << "an acknowledged gift is never paid twice";

    // A reply that never reached the client: no follow-up within the window, so it goes out again.
    ASSERT_TRUE(server_->QueueGift("dev.G1", 7, 0));
    EXPECT_EQ(Check("dev.G1").body, "9:7,0");
    // The window has passed by 50 seconds, so the check counts as a new request and not as an
    // acknowledgement. The one a second later does acknowledge.
    Advance(wire::kGiftAckWindowSeconds + 50);
    EXPECT_EQ(Check("dev.G1").body, "9:7,0");
    Advance(1);
    EXPECT_EQ(wire::Split(Check("dev.G1").body, ':')[0], "3");

    // Above the ceiling the rest follows in later replies.
    ASSERT_TRUE(server_->QueueGift("dev.G1", wire::kGiftCeiling + 5, 0));
    EXPECT_EQ(Check("dev.G1").body, "9:" + std::to_string(wire::kGiftCeiling) + ",0");
    Advance(1);
    // This check does two things: it acknowledges the first part and brings the remaining 5. Only
    // the check after it finds nothing pending.
    EXPECT_EQ(Check("dev.G1").body, "9:5,0");
    Advance(1);
    EXPECT_EQ(wire::Split(Check("dev.G1").body, ':')[0], "3");
}

// The number of fields before the tunables depends on the code, so a reader has to look at the
// code first. Code 1 gives 3 + 17 = 20 parts, code 10 gives 6 + 17 = 23.
TEST_F(ServerAccountContract, ForcedUnlockCodesAreWellFormed)
{
    Registration reg = Register("dev.U1");
    struct Case {
        int code;
        size_t parts;  // before the 17 tunables
    };
    for (Case c : {Case{1, 3}, Case{2, 4}, Case{10, 6}, Case{69, 4}, Case{70, 4}}) {
        server_->faults().SetUnlockCode(c.code);
        auto parts = wire::Split(Check("dev.U1").body, ':');
        ASSERT_EQ(parts.size(), c.parts + 17) << c.code;
        EXPECT_EQ(parts[0], std::to_string(c.code));
        EXPECT_EQ(parts[1], reg.friendCode);
        EXPECT_EQ(parts[2], reg.secret);
        // The fourth field changes its meaning: code 2 puts the number of players who entered the
        // friend code there, codes from 10 up put the server time. Code 1 has no such field, and
        // its tunables start at that place.
        if (c.code == 2) {
            EXPECT_EQ(parts[3], "0");
        }
        if (c.code >= 10) {
            EXPECT_EQ(parts[3], std::to_string(Now()));
        }
    }
}

TEST_F(ServerAccountContract, FriendCodesAreEnteredOnce)
{
    Registration a = Register("dev.FA");
    Register("dev.FB");
    // A delta other than 0 spoils the check value while the rest of the request stays valid.
    auto enter = [&](const std::string& device, const std::string& code, int vcodeDelta = 0) {
        int32_t v = wire::FriendsCheckValue(device, code) + vcodeDelta;
        return GetPath(Game("friends.php?tag=" + wire::PlainURLEscape(device) + "&code=" + wire::PlainURLEscape(code) +
                            "&vcode=" + std::to_string(v)));
    };
    // The refused request must not use up the device's single entry, or the next line would get 3
    // instead of 1.
    EXPECT_EQ(enter("dev.FB", a.friendCode, 1).status, 403);
    // The answers are 1 for accepted, 3 for a device that has already entered a code, 4 for its
    // own code and 2 for a code that is not valid.
    EXPECT_EQ(enter("dev.FB", a.friendCode).body, "1");
    EXPECT_EQ(enter("dev.FB", a.friendCode).body, "3");
    EXPECT_EQ(enter("dev.FA", a.friendCode).body, "4");
    // dev.FB has already entered a code, so getting 2 and not 3 shows that the code itself is
    // judged first. Friend codes hold only capitals and digits, so neither lower case nor a blank
    // can match.
    EXPECT_EQ(enter("dev.FB", "ab12cd").body, "2");
    EXPECT_EQ(enter("dev.FB", "AB 2CD").body, "2");
    server_->faults().SetUnlockCode(2);
    // Of all the tries above only the accepted one is counted.
    EXPECT_EQ(wire::Split(Check("dev.FA").body, ':')[3], "1") << "one player entered the code";
}

TEST_F(ServerAccountContract, PrizeClaimWaitsAnHour)
{
    auto claim = [&](int delta = 0) {
        return GetPath(Game("claiming.php?tag=dev.P1&vcode=" + std::to_string(wire::ClaimingCheckValue("dev.P1") + delta)))
            .body;
    };
    // A wrong check value is refused and does not start the hour, since the next claim succeeds at
    // once.
    EXPECT_EQ(claim(7), "0");
    EXPECT_EQ(claim(), "1");
    // At 3599 seconds the claim is one second early. That refusal does not restart the wait: one
    // second later, at 3600, the prize is paid.
    Advance(3599);
    EXPECT_EQ(claim(), "0");
    Advance(1);
    EXPECT_EQ(claim(), "1");
}

TEST_F(ServerAccountContract, ScoreBoardRanksTopAndNeighbours)
{
    // Twenty players with distinct totals; player k scores 100 + k.
    for (int k = 1; k <= 20; ++k)
        ASSERT_EQ(PostScore("dev.S" + std::to_string(k), "Player " + std::to_string(k), 2, 100 + k).body, "1");
    // A later, lower total replaces the earlier one (the client sends totals).
    ASSERT_EQ(PostScore("dev.S20", "Player 20", 2, 50).body, "1");

    // The reply has three parts: the top ten, the entries around the player, and the number of
    // ranks that lie before that second list.
    Reply r = Board("dev.S5", 2);
    auto parts = wire::Split(r.body, ':');
    ASSERT_EQ(parts.size(), 3u) << r.body;
    auto top = wire::Split(parts[0], ',');
    ASSERT_EQ(top.size(), 10u);
    // Player 20 fell from 120 to 50, so Player 19 leads with 119 and the tenth place has 110.
    EXPECT_EQ(top[0], "Player+19-119");
    EXPECT_EQ(top[9], "Player+10-110");
    // dev.S5 (105) ranks 15th: AROUND runs ranks 9 to 21 (the board has 20), r = 8, index 6 is the player.
    auto around = wire::Split(parts[1], ',');
    // Players 19 down to 6 stand above dev.S5, which makes 14 and puts it 15th. Six ranks on each
    // side would be 9 to 21, but the board ends at 20, so 12 entries remain. Ranks 1 to 8 come
    // before them, hence the 8 below.
    ASSERT_EQ(around.size(), 12u);
    EXPECT_EQ(parts[2], "8");
    EXPECT_EQ(around[6], wire::PlainURLEscape("Player 5") + "-105");
    EXPECT_EQ(around.back(), "Player+20-50");

    // A device without a row gets ranks 1 to 13.
    auto stranger = wire::Split(Board("dev.none", 2).body, ':');
    EXPECT_EQ(wire::Split(stranger[1], ',').size(), 13u);
    EXPECT_EQ(stranger[2], "0");

    // Refusals store nothing.
    std::string tag = wire::PlainURLEscape("Cheater");
    // Sent by hand because PostScore cannot produce a wrong check value. That gets status 403,
    // while a correct check value with a bad name or score gets the body "0".
    Reply bad = PostPath("/System/Soards.php",
                         servertest::EncodeForm({{"uID", "dev.X"}, {"tag", tag}, {"game", "Blockbout"}, {"cat", "2"},
                                                 {"score", "999"},
                                                 {"vcode", std::to_string(wire::SoardsCheckValue(tag, "Blockbout", 2, 999) + 1)}}));
    EXPECT_EQ(bad.status, 403);
    EXPECT_EQ(PostScore("dev.X", "Che-ater", 2, 999).body, "0") << "'-' would split a board entry";
    EXPECT_EQ(PostScore("dev.X", "Cheater", 2, -1).body, "0");
    // A stored 999 would have taken the first place. The 13 characters are the length of
    // "Player+19-119".
    EXPECT_EQ(wire::Split(Board("dev.S5", 2).body, ':')[0].substr(0, 13), "Player+19-119");
    EXPECT_EQ(wire::Split(Board("dev.S5", 3).body, ':')[0], "") << "another board is still empty";
}

TEST_F(ServerAccountContract, FeaturedAndConsentAnswerAsTheClientReadsThem)
{
    EXPECT_EQ(GetPath(Game("Featured.php")).body, "1");
    struct Case {
        bbserver::ConsentMode mode;
        const char* body;
    };
    // Two of the bodies lack the expected key, and one of those is not JSON at all, yet the
    // content type stays the same. This lets a client's handling of bad answers be tried.
    for (Case c : {Case{bbserver::ConsentMode::False, R"({"is_request_in_eea_or_unknown":false})"},
                   Case{bbserver::ConsentMode::True, R"({"is_request_in_eea_or_unknown":true})"},
                   Case{bbserver::ConsentMode::NoKey, R"({"vendors":[]})"},
                   Case{bbserver::ConsentMode::Garbage, "<html>oops</html>"}}) {
        server_->faults().SetConsent(c.mode);
        // The client is used directly because the test also reads a response header.
        auto client = Client();
        auto res = client.Get("/getconfig/pubvendors");
        // The result is empty when the request itself failed, so it is tested before it is
        // dereferenced.
        ASSERT_TRUE(res);
        EXPECT_EQ(res->body, c.body);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    }
}

// Reports are checked before they are stored, and another device then gets them back unchanged.
// The record id in the reply's head is what the player sends next time, so that the match just
// played is left out.
TEST_F(ServerAccountContract, RecordedMatchesAreStoredAndServedToOthers)
{
    auto report = [&](const std::string& device, const std::string& seed, const std::string& prefix,
                      const std::string& actions, const std::string& mode = "3") {
        return PostGame("GameReport.php", {{"SystemName", "BlockboutMP"}, {"DeviceID", device}, {"Advantage", "0"},
                                           {"Level", "1"}, {"GameMode", mode}, {"PlayerName", "Pilot+7"},
                                           {"RandomSeed", seed}, {"MatchPrefix", prefix}, {"MatchAction", actions}});
    };
    // last is the id of the record played before; 0 stands for none.
    auto retrieve = [&](const std::string& device, int64_t last, const std::string& mode = "3") {
        return PostGame("GameRetrieve.php", {{"SystemName", "BlockboutMP"}, {"DeviceID", device}, {"GameMode", mode},
                                             {"OpponentDatabaseID", std::to_string(last)}, {"Advantage", "0"},
                                             {"Level", "1"}, {"Wins", "0"}, {"Losses", "0"}});
    };
    // Eleven design numbers followed by ",,,0". An empty design is allowed as well: the reports
    // further down send ",,,0" alone.
    const std::string prefix = "0,0,0,0,0,0,0,0,0,-1,0,,,0";
    // Two entries of three fields each, with a double comma between entries.
    const std::string actions = "w,d,0.5,,l,u,1.2";
    // Refused: seed 0, empty or malformed action log, a prefix that is not a design plus ",,,0".
    EXPECT_EQ(report("dev.R1", "0", prefix, actions).body, "0");
    EXPECT_EQ(report("dev.R1", "250", prefix, "").body, "0");
    EXPECT_EQ(report("dev.R1", "250", prefix, "w,d,0.5,,x,u,1").body, "0");
    EXPECT_EQ(report("dev.R1", "250", prefix, "w,,0.5").body, "0");
    EXPECT_EQ(report("dev.R1", "250", "0,0,0,,,0", actions).body, "0");
    // This also proves that none of the refused reports left a record behind.
    EXPECT_EQ(retrieve("dev.R2", 0).body, "") << "nothing stored yet";

    ASSERT_EQ(report("dev.R1", "250", prefix, actions).body, "1");
    EXPECT_EQ(retrieve("dev.R1", 0).body, "") << "never the device's own match";
    Reply one = retrieve("dev.R2", 0);
    auto parts = wire::Split(one.body, wire::kSimPartSep);
    ASSERT_EQ(parts.size(), 3u) << one.body;
    // The head carries four fields; the second is the record's id and the last the seed as
    // reported. The name comes back still escaped, with its plus sign.
    auto head = wire::Split(parts[0], ',');
    ASSERT_EQ(head.size(), 4u);
    EXPECT_EQ(head[0], "3");
    EXPECT_EQ(head[2], "Pilot+7");
    EXPECT_EQ(head[3], "250");
    EXPECT_EQ(parts[1], prefix);
    EXPECT_EQ(parts[2], actions);

    // The rematch queue: up to three other records, joined by eight commas.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(report("dev.R3", std::to_string(-900 - i), ",,,0", actions, i % 2 ? "3" : "5").body, "1");
    // Five records exist by now, one from dev.R1 and four from dev.R3. Leaving out the one just
    // played gives four candidates, and the limit cuts them to three. Only two of the four were
    // reported with mode 3, so the queue also draws on the other mode.
    Reply queue = retrieve("dev.R2", std::stoll(head[1]));
    auto records = wire::Split(queue.body, wire::kRematchSep);
    ASSERT_EQ(records.size(), 3u) << queue.body;
    for (const auto& rec : records) {
        auto p = wire::Split(rec, wire::kSimPartSep);
        ASSERT_EQ(p.size(), 3u) << rec;
        EXPECT_NE(wire::Split(p[0], ',')[1], head[1]) << "not the record just played";
        EXPECT_FALSE(p[2].empty());
    }
}

}  // namespace
