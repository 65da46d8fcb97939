// Many clients at once on loopback: every reply stays well-formed and nothing is lost. The run is
// bounded in count (a fixed number of requests) and in time (client time-outs, ctest's limit).
#include "ContractFixture.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

using servertest::Registration;
using servertest::Reply;

// Adds nothing to the shared fixture, so each test still gets its own server and database from
// SetUp.
class ServerConcurrency : public servertest::ServerFixture {};

// Registration and joining run one after another, so the threads start with a fixed set of devices
// and one crew. They then make 16 x 10 rounds of five requests, 800 in all, and the stored result
// is checked only after they have ended.
TEST_F(ServerConcurrency, ParallelClientsLoseNoChatLineOrScore)
{
    constexpr int kClients = 16;
    constexpr int kRounds = 10;
    // One read must be able to carry every line of the run.
    Restart([](bbserver::ServerConfig& c) { c.chatReplyLines = kClients * kRounds; });
    // Filled before the threads start and only read by them, so these vectors need no lock.
    std::vector<Registration> regs(kClients);
    std::vector<std::string> devices(kClients), names(kClients);
    for (int i = 0; i < kClients; ++i) {
        devices[i] = "dev.par" + std::to_string(i);
        names[i] = "Racer " + std::to_string(i);
        regs[i] = Register(devices[i]);
    }
    int64_t crew = CrewIdOf(CreateCrew(devices[0], names[0], "Busy Crew", "BSY"));
    ASSERT_GT(crew, 0);
    for (int i = 1; i < kClients; ++i)
        ASSERT_EQ(JoinCrew(devices[i], names[i], crew).body.substr(0, 2), "1:");

    // The threads only collect failure texts under this lock. The main thread reports them after
    // the joins.
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    // Besides the caller's own check, a reply must have status 200 and must not end in a line
    // break. The empty() test comes first because back() on an empty string is undefined.
    auto expect = [&](bool ok, const std::string& what, const Reply& r) {
        if (ok && r.status == 200 && (r.body.empty() || r.body.back() != '\n'))
            return;
        // Taken on the failure path only, so passing requests do not make the clients wait for
        // each other.
        std::lock_guard<std::mutex> lock(failuresMutex);
        failures.push_back(what + " -> " + std::to_string(r.status) + " '" + r.body.substr(0, 120) + "' " + r.error);
    };

    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while earlier threads run.
    // Everything else is shared by reference and outlives the joins.
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            const std::string& dev = devices[i];
            for (int round = 0; round < kRounds; ++round) {
                // Texts such as "c3r7" name client and round, so all 160 lines differ and can be
                // looked for one by one afterwards.
                Reply sent = SendMessage(dev, regs[i].secret, crew, names[i], "c" + std::to_string(i) + "r" + std::to_string(round));
                auto sp = wire::Split(sent.body, ':');
                expect(sp.size() == 4 && sp[0] == "1" && sp[3] == regs[i].secret, "send", sent);

                // This escaped form goes into the check value and into the form. EncodeForm
                // escapes it once more, which the server's form decoding undoes.
                std::string tag = wire::PlainURLEscape(names[i]);
                // Grows with every round and differs between clients, since i stays below 100:
                // client 3 posts 203 in round 2 and ends with 903.
                int score = round * 100 + i;
                Reply posted = PostPath("/System/Soards.php",
                                        servertest::EncodeForm({{"uID", dev}, {"tag", tag}, {"game", "Blockbout"},
                                                                {"cat", "1"}, {"score", std::to_string(score)},
                                                                {"vcode", std::to_string(wire::SoardsCheckValue(tag, "Blockbout", 1, score))}}));
                expect(posted.body == "1", "score", posted);

                Reply check = GetPath(Game("checkUnlocks.php?tag=" + dev + "&DeviceID=" + dev));
                expect(wire::Split(check.body, ':').size() == 21 && check.body.substr(0, 2) == "3:", "check", check);

                // Ten rounds cycle through tables 0 to 4 twice.
                Reply match = PostGame("Matchmaking.php", {{"DeviceID", dev}, {"BuildTable", std::to_string(round % 5)}});
                auto records = wire::Split(match.body, '~');
                bool shaped = records.size() == 7;
                for (const auto& rec : records)
                    shaped = shaped && wire::Split(rec, ';').size() == 7;
                expect(shaped, "matchmaking", match);

                Reply read = GetMessages(dev, crew, 0);
                auto rp = wire::Split(read.body, ':');
                expect(rp.size() == 4 && rp[0] == "1", "read", read);
            }
        });
    // All threads must have ended before failures is read without its lock.
    for (auto& t : threads)
        t.join();
    for (const auto& f : failures)
        ADD_FAILURE() << f;

    // Every chat line arrived exactly once, in the order the server numbered them.
    auto parts = wire::Split(GetMessages(devices[0], crew, 0).body, ':');
    ASSERT_EQ(parts.size(), 4u);
    // Splitting the third part gives the lines in server order. The multiset below ignores that
    // order but keeps duplicates, so a line stored twice fails as surely as a lost one.
    std::vector<std::string> lines = wire::Split(parts[2], ';');
    std::multiset<std::string> got(lines.begin(), lines.end()), expected;
    for (int i = 0; i < kClients; ++i)
        for (int round = 0; round < kRounds; ++round)
            expected.insert(wire::NEscapeURL(names[i]) + ",c" + std::to_string(i) + "r" + std::to_string(round));
    EXPECT_EQ(got, expected);
    // Each client's own lines keep their order.
    for (int i = 0; i < kClients; ++i) {
        // The n-th line found for a client must be that of round n. The "r" closing the prefix
        // keeps client 1 ("c1r") from matching lines of client 11 ("c11r").
        int nextRound = 0;
        std::string prefix = wire::NEscapeURL(names[i]) + ",c" + std::to_string(i) + "r";
        for (const auto& line : lines)
            if (line.rfind(prefix, 0) == 0) {
                EXPECT_EQ(line, prefix + std::to_string(nextRound++));
            }
    }

    // Every player's latest score is on the board.
    for (int i = 0; i < kClients; ++i) {
        auto parts = wire::Split(GetPath("/System/Boards.php?game=Blockbout&uID=" + devices[i] + "&cat=1").body, ':');
        ASSERT_EQ(parts.size(), 3u);
        // Only the last round's score counts: for client 3 the entry ends in "-903".
        std::string own = wire::PlainURLEscape(names[i]) + "-" + std::to_string((kRounds - 1) * 100 + i);
        auto around = wire::Split(parts[1], ',');
        EXPECT_NE(std::find(around.begin(), around.end(), own), around.end()) << own;
    }
}

// A kept-alive client's replies come as soon as they are ready: with Nagle's algorithm each
// waited for the client's delayed acknowledgement (about 40 ms a request).
TEST_F(ServerConcurrency, KeptAliveRequestsAreAnsweredWithoutDelay)
{
    Register("dev.alive");
    // One client object serves all requests. GetPath would open a new connection each time and so
    // never reuse one.
    auto client = Client();
    client.set_keep_alive(true);
    // The limit comes to 20 x 20 = 400 ms, against about 800 ms if each reply waited 40 ms.
    constexpr int kRequests = 20;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRequests; ++i) {
        auto res = client.Get(Game("checkUnlocks.php?tag=dev.alive&DeviceID=dev.alive").c_str());
        ASSERT_TRUE(res) << i;
        ASSERT_EQ(res->status, 200);
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Half of what the delayed acknowledgements alone would cost.
    EXPECT_LT(ms, kRequests * 20) << ms << " ms for " << kRequests << " kept-alive requests";
}

// Idle kept-alive connections, as many as the workers and many more, hold up no new request.
TEST_F(ServerConcurrency, IdleKeptAliveConnectionsDelayNoOtherClient)
{
    Register("dev.idle");
    for (int idle : {8, 64}) {
        SCOPED_TRACE(idle);
        // Holds the clients until the end of the pass, because destroying one would close its
        // connection.
        std::vector<std::unique_ptr<httplib::Client>> idlers;
        for (int i = 0; i < idle; ++i) {
            idlers.push_back(std::make_unique<httplib::Client>("127.0.0.1", server_->port()));
            idlers.back()->set_keep_alive(true);
            // A completed request is what leaves an open, idle connection behind, as the client
            // connects only when it first sends.
            auto res = idlers.back()->Get("/System/Boards.php?game=Blockbout&uID=dev.idle&cat=1");
            ASSERT_TRUE(res) << i;
        }
        auto start = std::chrono::steady_clock::now();
        // Opens a connection of its own, so the measured time includes waiting for a worker to
        // take it.
        Reply fresh = GetPath(Game("checkUnlocks.php?tag=dev.idle&DeviceID=dev.idle"));
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(fresh.status, 200) << fresh.error;
        // Well under the time an idle connection may stay open (1 s).
        EXPECT_LT(ms, 500) << ms << " ms behind " << idle << " idle connections";
        // Closes this group, so the pass with 64 does not start with the earlier 8 still open.
        for (auto& c : idlers)
            c->stop();
    }
}

// The crew is filled to two below its limit, then six devices join at once. Which two get in is
// open, but the counts are not.
TEST_F(ServerConcurrency, RacingJoinsNeverOverfillACrew)
{
    int64_t crew = CrewIdOf(CreateCrew("dev.race0", "Boss", "Race Crew", "RCE"));
    // The founder is the first member, so these joins bring the crew to the limit less two: with a
    // limit of 20, 17 joins make 18 members.
    for (int i = 1; i < wire::kCrewMembersLimit - 2; ++i)
        ASSERT_EQ(JoinCrew("dev.race" + std::to_string(i), "Member", crew).body.substr(0, 2), "1:");
    constexpr int kRacers = 6;  // for two free places
    // Sized in advance so that each thread writes only its own element, which needs no lock.
    std::vector<std::string> replies(kRacers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRacers; ++i)
        threads.emplace_back([&, i] { replies[i] = JoinCrew("dev.racer" + std::to_string(i), "Racer", crew).body; });
    for (auto& t : threads)
        t.join();
    int joined = 0, full = 0;
    for (const auto& r : replies) {
        joined += r.substr(0, 2) == "1:";
        full += r == "-2";
    }
    EXPECT_EQ(joined, 2);
    // Checked as well as the successes, so a failed connection or any other answer cannot pass for
    // a refusal.
    EXPECT_EQ(full, kRacers - 2);
    auto check = wire::Split(PostGame("CrewCheck.php", {{"DeviceID", "dev.race0"}}).body, ':');
    ASSERT_EQ(check.size(), 3u);
    // Counts the stored members, the fifth field of the record, since correct replies alone would
    // not show an overfilled crew.
    EXPECT_EQ(wire::Split(wire::Split(check[1], ';')[4], '^').size(), static_cast<size_t>(wire::kCrewMembersLimit));
}

}  // namespace
