// Fault switches, the in-process life cycle the desktop player relies on, and the seed-pool file.
#include "ContractFixture.h"

#include <fstream>

namespace {

using servertest::Reply;

class ServerFaults : public servertest::ServerFixture {
protected:
    // The same id goes into both fields, tag first, which is the order strict mode wants. Repeated
    // calls for one device give the same body, and the tests use that body as their reference.
    Reply Check(const std::string& device) const
    {
        return GetPath(Game("checkUnlocks.php?tag=" + device + "&DeviceID=" + device));
    }
};

TEST_F(ServerFaults, RefusedConnectionsComeBackOnTheSamePortWithTheSameData)
{
    std::string before = Check("dev.f1").body;
    // The port is noted before the refusal, since a client that keeps its old address must find
    // the server there again.
    int port = server_->port();
    ASSERT_TRUE(server_->SetRefuse(true));
    EXPECT_EQ(Check("dev.f1").status, 0) << "no HTTP answer while refused";
    ASSERT_TRUE(server_->SetRefuse(false));
    EXPECT_EQ(server_->port(), port);
    EXPECT_EQ(Check("dev.f1").body, before);
}

TEST_F(ServerFaults, ErrorGarbageTruncationAndDelayAreWhatTheClientSees)
{
    const std::string normal = Check("dev.f2").body;

    // The count covers two answers of this script. The Featured.php request in between gets its
    // normal reply and uses up none of them, so the second Check still fails and the third is
    // normal.
    server_->faults().SetHttp500("checkUnlocks.php", 2);
    EXPECT_EQ(Check("dev.f2").status, 500);
    EXPECT_EQ(GetPath(Game("Featured.php")).body, "1") << "other scripts unaffected";
    Reply second = Check("dev.f2");
    EXPECT_EQ(second.status, 500);
    EXPECT_EQ(second.body, "");
    EXPECT_EQ(Check("dev.f2").body, normal) << "a counted switch runs out";

    // The star applies the switch to any script. Garbage arrives with status 200, so a client
    // cannot tell it from a good reply by the status.
    server_->faults().SetGarbage("*", true);
    Reply garbage = Check("dev.f2");
    EXPECT_EQ(garbage.status, 200);
    EXPECT_EQ(garbage.body, "<html>oops</html>");
    // Switches without a count stay on until cleared. Left on, this one would still be replacing
    // the body when truncation is tested.
    server_->faults().Clear();

    server_->faults().SetTruncate("checkUnlocks.php", true);
    // The half is rounded down, so a body of 7 bytes would be cut to 3.
    EXPECT_EQ(Check("dev.f2").body, normal.substr(0, normal.size() / 2));
    server_->faults().Clear();

    server_->faults().SetDelay("Featured.php", 3000);
    auto client = Client();
    // The arguments are seconds and microseconds, so this client waits 0.2 seconds for data, far
    // less than the delay.
    client.set_read_timeout(0, 200000);
    EXPECT_FALSE(client.Get(Game("Featured.php").c_str())) << "the reply comes after the client gave up";
    server_->faults().Clear();
    EXPECT_EQ(GetPath(Game("Featured.php")).body, "1");

    server_->faults().SetClockFixed(1234567890);
    EXPECT_EQ(GetPath(Game("firstScript.php?dev.f2")).body, "1:1234567890");
    // The offset is added to the fixed clock instead of replacing it: 1234567890 + 10 =
    // 1234567900. The expected value therefore depends on the fixed time set just before.
    server_->faults().SetClockOffset(10);
    EXPECT_EQ(GetPath(Game("firstScript.php?dev.f2")).body, "1:1234567900");
}

TEST_F(ServerFaults, SwitchTextsParseAsTheCommandLineGivesThem)
{
    bbserver::Faults f;
    // All texts go into the same object and add up. "clear" has to stay last, or "http500=*" would
    // still be in force when Soards.php is asked about below.
    for (const char* good : {"http500=Matchmaking.php:2", "http500=*", "garbage=all", "truncate=Boards.php",
                             "delay=*:17000", "chat_overload", "unlock_code=69", "consent=nokey", "clock=fixed:5",
                             "clock=offset:-30", "clear"})
        EXPECT_TRUE(f.Apply(good, nullptr)) << good;
    // A known switch name is not enough: a delay needs a number, a count must be numeric, and the
    // value must be one the switch knows.
    for (const char* bad : {"explode", "delay=*", "delay=*:x", "unlock_code=3", "consent=maybe", "clock=later:5",
                            "http500=x:y"})
        EXPECT_FALSE(f.Apply(bad, nullptr)) << bad;
    f.Apply("http500=Boards.php:1", nullptr);
    // Taking uses up the count, so the order matters: asking for another script leaves it alone,
    // the first request for Boards.php spends it, and the next finds nothing.
    EXPECT_FALSE(f.TakeHttp500("Soards.php"));
    EXPECT_TRUE(f.TakeHttp500("Boards.php"));
    EXPECT_FALSE(f.TakeHttp500("Boards.php"));
}

TEST_F(ServerFaults, AdminRoutesExistOnlyWhenAskedFor)
{
    const std::string body = servertest::EncodeForm({{"DeviceID", "dev.adm"}, {"Diamonds", "12"}, {"Gold", "0"}});
    // Without the admin setting the route answers like an unknown path. The same body is sent
    // again after the restart, so the setting alone makes the difference.
    EXPECT_EQ(PostPath("/_admin/gift", body).status, 404);
    Restart([](bbserver::ServerConfig& c) { c.admin = true; });
    EXPECT_EQ(PostPath("/_admin/gift", body).body, "1");
    // The gift is read back through the ordinary game script, with 12 diamonds and 0 gold after
    // the colon.
    EXPECT_EQ(Check("dev.adm").body, "9:12,0");
    EXPECT_EQ(PostPath("/_admin/fault", servertest::EncodeForm({{"Fault", "consent=true"}})).body, "1");
    EXPECT_EQ(GetPath("/getconfig/pubvendors").body, R"({"is_request_in_eea_or_unknown":true})");
}

TEST_F(ServerFaults, RelaxedModeTakesFieldsInAnyOrder)
{
    EXPECT_EQ(GetPath(Game("checkUnlocks.php?DeviceID=dev.f3&tag=dev.f3")).status, 400);
    // Relaxed mode lifts the order of the fields but not the set of names: "cache" passes on
    // Featured.php, while "x" is still refused.
    Restart([](bbserver::ServerConfig& c) { c.strict = false; });
    EXPECT_EQ(GetPath(Game("checkUnlocks.php?DeviceID=dev.f3&tag=dev.f3")).status, 200);
    EXPECT_EQ(GetPath(Game("Featured.php?cache=1")).body, "1");
    EXPECT_EQ(GetPath(Game("checkUnlocks.php?DeviceID=dev.f3&tag=dev.f3&x=1")).status, 400) << "unknown fields never";
}

TEST(ServerLifecycle, StartsOnAFreeLoopbackPortAndStopsCleanly)
{
    std::string db = servertest::TempDbPath();
    {
        bbserver::ServerConfig config;
        config.logRequests = false;
        bbserver::Server server(config);
        // Port 0 lets the system choose a free port, so tests can run side by side; port() then
        // reports the number actually bound.
        ASSERT_TRUE(server.Start("127.0.0.1", 0, db));
        EXPECT_GT(server.port(), 0);
        EXPECT_EQ(server.BaseUrl(), "http://127.0.0.1:" + std::to_string(server.port()) + "/System/");
        EXPECT_FALSE(server.Start()) << "already running";

        // The second server gets its own database, which leaves the shared port as the only thing
        // the two can clash over.
        bbserver::Server second(config);
        std::string otherDb = servertest::TempDbPath();
        EXPECT_FALSE(second.Start("127.0.0.1", server.port(), otherDb)) << "port in use";
        servertest::RemoveDb(otherDb);

        // The number is saved before Stop so that the client below can knock at the port the
        // server has just left.
        int port = server.port();
        server.Stop();
        EXPECT_FALSE(server.running());
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(1, 0);
        EXPECT_FALSE(client.Get("/System/Blockbout/Featured.php"));
    }
    servertest::RemoveDb(db);

    struct Case {
        const char* what;
        std::function<void(bbserver::ServerConfig&)> tweak;
    };
    // Each entry spoils one setting of an otherwise good configuration, and Start must return
    // false instead of running with it.
    const Case refused[] = {
        {"database folder missing", [](bbserver::ServerConfig& c) { c.dbPath = "/nonexistent/dir/x.db"; }},
        {"16 tunables", [](bbserver::ServerConfig& c) { c.tunables.pop_back(); }},
        {"tunable with an exponent", [](bbserver::ServerConfig& c) { c.tunables[3] = "1e3"; }},
        {"system name with a slash", [](bbserver::ServerConfig& c) { c.systemName = "a/b"; }},
    };
    for (const Case& c : refused) {
        bbserver::ServerConfig config;
        config.logRequests = false;
        config.dbPath = servertest::TempDbPath();
        // The tweak runs after the temporary path is set, so the first case can replace that path.
        c.tweak(config);
        bbserver::Server server(config);
        EXPECT_FALSE(server.Start()) << c.what;
        servertest::RemoveDb(config.dbPath);
    }
}

TEST(ServerLifecycle, SeedFileReplacesTheGeneratedPoolForItsTiers)
{
    std::string db = servertest::TempDbPath();
    std::string seeds = db + ".seeds";
    {
        // The inner block closes the stream, which puts the whole file on disk before the server
        // reads it.
        std::ofstream out(seeds);
        // A line holds tier, name and creation string, separated by tabs. The comment and the
        // malformed "Bad" design must be passed over without making Start fail.
        out << "# a comment\n"
            << "0\tAlpha\t0,0,0,0,0,0,0,0,1,-1,0,,0,1,0,0,0,0,20,0,2,1,0,,0,0,1,0,0,0,21,0,3,-1,0,,"
               "-1,0,0,270,90,0,22,0,4,1,0\n"
            << "0\tBad\t1,2,3\n"
            << "0\tBeta\t0,0,0,0,0,0,0,0,1,-1,5,,0,1,0,0,0,0,20,0,2,1,5,,0,0,1,0,0,0,21,0,3,-1,5,,"
               "1,0,0,270,270,0,22,0,4,1,5\n";
    }
    bbserver::ServerConfig config;
    config.logRequests = false;
    config.seedDesignsPath = seeds;
    bbserver::Server server(config);
    ASSERT_TRUE(server.Start("127.0.0.1", 0, db));
    httplib::Client client("127.0.0.1", server.port());
    auto res = client.Post("/System/Blockbout/Matchmaking.php", "DeviceID=dev.s1&BuildTable=0",
                           "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    auto records = wire::Split(res->body, '~');
    // Two usable designs still have to fill seven records, so designs are repeated when a tier has
    // too few.
    ASSERT_EQ(records.size(), 7u);
    std::set<std::string> names;
    for (const auto& r : records)
        names.insert(wire::Split(r, ';')[0]);
    // The set folds the repeats together. Equality also rules out "Bad" and any generated tier-0
    // car.
    EXPECT_EQ(names, (std::set<std::string>{"Alpha", "Beta"})) << "only the file's tier-0 designs, repeated";
    res = client.Post("/System/Blockbout/Matchmaking.php", "DeviceID=dev.s1&BuildTable=3",
                      "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(wire::Split(res->body, '~').size(), 7u) << "tiers the file lacks come from the generator";
    // The server is stopped first so that the database is no longer in use when it is deleted.
    server.Stop();
    servertest::RemoveDb(db);
    std::filesystem::remove(seeds);
}

}  // namespace
