/*
 * Runs each test against its own server and turns game actions into HTTP requests. SetUp picks a
 * new database path and Restart builds and starts the server on it; TearDown stops the server
 * before the files are deleted. Script helpers build a form, which PostGame encodes and PostPath
 * sends, and the answer comes back as a Reply. Helpers that sign a request use the same escaped
 * texts for the signature and the fields, so the two agree. Server and test read one shared clock,
 * which moves only when a test advances it.
 */
#pragma once
// A real server on a free loopback port with a temporary database, and a client that speaks to it
// the way the game does: raw GET queries and form posts whose every value is percent-encoded.
#include "protocol/Wire.h"
#include "server/Server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace servertest {

using Form = std::vector<std::pair<std::string, std::string>>;

// With an answer, error is empty; without one, status is 0 and body is empty. An empty body alone
// therefore does not show that the server replied.
struct Reply {
    int status = 0;  // 0: no HTTP answer at all
    std::string body;
    std::string error;  // the client's error when there was no answer
};

// The client's form encoder: everything but A-Z a-z 0-9 - _ . ~ is percent-encoded.
inline std::string FormEncode(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 0x80 up give a table index of 0 to 15 below. A blank (0x20)
    // becomes "%20" and "%" becomes "%25".
    for (unsigned char c : text) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == '~';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// Keeps the order of the fields and any repeated names. Values that are already escaped are
// encoded again: "Red%20Fox" is sent as "Red%2520Fox", and form decoding gives back the first
// form.
inline std::string EncodeForm(const Form& form)
{
    std::string body;
    for (const auto& [name, value] : form) {
        if (!body.empty())
            body.push_back('&');
        body += FormEncode(name) + "=" + FormEncode(value);
    }
    return body;
}

// Only makes up a name. The process id keeps test programs running side by side apart, and the
// counter keeps the tests within one process apart.
inline std::string TempDbPath()
{
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path();
    return (dir / ("bb_server_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".db")).string();
}

// Also removes the two side files SQLite keeps next to a database in write-ahead mode. The error
// code overload does not throw, and a missing file is no error.
inline void RemoveDb(const std::string& path)
{
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix, ec);
}

// The second and third parts of the checkUnlocks reply. The secret is what signed chat and
// progress requests must carry.
struct Registration {
    std::string friendCode;
    std::string secret;
};

class ServerFixture : public ::testing::Test {
protected:
    static constexpr int64_t kStartTime = 1700000000;  // Tuesday 2023-11-14 22:13:20 UTC

    // If the server cannot start, the fatal failure raised in Restart makes GoogleTest skip the
    // test body.
    void SetUp() override
    {
        dbPath_ = TempDbPath();
        Restart();
    }

    void TearDown() override
    {
        // The server uses the database files, so it has to go before they are removed.
        server_.reset();
        RemoveDb(dbPath_);
    }

    // Starts (again) on the same database file; tweak adjusts the configuration first.
    void Restart(const std::function<void(bbserver::ServerConfig&)>& tweak = {})
    {
        // Ends the old server first. Without this it would live until the assignment below, after
        // the new one has been constructed.
        server_.reset();
        bbserver::ServerConfig config;
        config.strict = true;
        config.logRequests = false;
        config.rngSeed = 12345;
        // The server's function gets its own share of the counter rather than a pointer to the
        // fixture. The time carries over a restart, and the atomic lets server threads read it
        // while a test advances it.
        auto clock = clock_;
        config.clock = [clock] { return clock->load(); };
        // Runs after the defaults, so a test can override any of them, the clock included. An
        // empty function counts as false and is skipped.
        if (tweak)
            tweak(config);
        server_ = std::make_unique<bbserver::Server>(config);
        // Port 0 lets the system choose a free port, which Client() then asks for. A failure
        // leaves only this function, so a test that restarts the server itself carries on.
        ASSERT_TRUE(server_->Start("127.0.0.1", 0, dbPath_));
    }

    // Moves the shared clock without sleeping. The overload with a device is something else: it
    // sends a progress report.
    void Advance(int64_t seconds) { clock_->fetch_add(seconds); }
    int64_t Now() const { return clock_->load(); }

    httplib::Client Client() const
    {
        httplib::Client client("127.0.0.1", server_->port());
        // Paths and queries are passed on exactly as the caller wrote them, so escapes already in
        // them are not encoded again.
        client.set_url_encode(false);
        // The time-outs turn a server that hangs into a Reply with status 0 instead of a test that
        // never ends.
        client.set_connection_timeout(5, 0);
        client.set_read_timeout(10, 0);
        return client;
    }

    static std::string Game(const std::string& script) { return "/System/Blockbout/" + script; }

    // The target must already be a valid path and query. Every call uses a new client, so threads
    // can call this at the same time.
    Reply GetPath(const std::string& target) const
    {
        auto client = Client();
        auto res = client.Get(target.c_str());
        return res ? Reply{res->status, res->body, ""} : Reply{0, "", httplib::to_string(res.error())};
    }

    Reply PostPath(const std::string& path, const std::string& body,
                   const std::string& type = "application/x-www-form-urlencoded") const
    {
        auto client = Client();
        auto res = client.Post(path.c_str(), body, type.c_str());
        return res ? Reply{res->status, res->body, ""} : Reply{0, "", httplib::to_string(res.error())};
    }

    Reply PostGame(const std::string& script, const Form& form) const { return PostPath(Game(script), EncodeForm(form)); }

    Registration Register(const std::string& device) const
    {
        Reply r = GetPath(Game("checkUnlocks.php?tag=" + device + "&DeviceID=" + device));
        auto parts = wire::Split(r.body, ':');
        EXPECT_EQ(r.status, 200);
        EXPECT_GE(parts.size(), 3u);
        // EXPECT does not end the function, so the size is tested again before the parts are
        // indexed. A failed registration gives two empty strings.
        if (parts.size() < 3)
            return {};
        return {parts[1], parts[2]};
    }

    // Crew helpers; names are given unescaped and sent NE-escaped as the client does.
    Reply CreateCrew(const std::string& device, const std::string& player, const std::string& crewName,
                     const std::string& tag, bool isPrivate = false, const std::string& motto = "") const
    {
        return PostGame("CrewCreate.php", {{"DeviceID", device},
                                           {"PlayerName", wire::NEscapeURL(player)},
                                           {"CrewName", wire::NEscapeURL(crewName)},
                                           {"HearthName", "gkxx"},
                                           {"CrewTag", wire::NEscapeURL(tag)},
                                           {"CrewIcon", "3"},
                                           {"CrewMotto", wire::NEscapeURL(motto)},
                                           {"CrewPrivacy", isPrivate ? "1" : "0"}});
    }

    Reply JoinCrew(const std::string& device, const std::string& player, int64_t crewId,
                   const std::string& code = "") const
    {
        return PostGame("CrewJoin.php", {{"DeviceID", device},
                                         {"PlayerName", wire::NEscapeURL(player)},
                                         {"HearthName", "gkxx"},
                                         {"CrewID", std::to_string(crewId)},
                                         {"InviteCode", code}});
    }

    // Values are sent and signed as given, without range checks, so tests can also report numbers
    // the server must refuse.
    Reply Advance(const std::string& device, const std::string& secret, const std::string& player, int progress,
                  int progress2, const std::string& car = "NO", int table = 0, int prestige = 0) const
    {
        std::string name = wire::NEscapeURL(player);
        std::string t = std::to_string(table), pr = std::to_string(prestige);
        return PostGame("CrewAdvance.php",
                        {{"DeviceID", device},
                         {"PlayerName", name},
                         {"Progress", std::to_string(progress)},
                         {"Progress2", std::to_string(progress2)},
                         {"Secret", secret},
                         {"CarData", car},
                         {"BuildTable", t},
                         {"Prestige", pr},
                         {"scra", wire::CrewAdvanceSignature(device, car, t, pr, name, progress, progress2, secret)}});
    }

    // The signature covers device and crew but not lastMid.
    Reply GetMessages(const std::string& device, int64_t crewId, int64_t lastMid) const
    {
        std::string crew = std::to_string(crewId);
        return PostGame("GetMessages.php", {{"DeviceID", device},
                                            {"CrewID", crew},
                                            {"LastMID", std::to_string(lastMid)},
                                            {"scra", wire::GetMessagesSignature(device, crew)}});
    }

    Reply SendMessage(const std::string& device, const std::string& secret, int64_t crewId, const std::string& player,
                      const std::string& message, int64_t lastMid = 0) const
    {
        std::string crew = std::to_string(crewId);
        std::string name = wire::NEscapeURL(player), text = wire::NEscapeURL(message);
        return PostGame("SendMessage.php", {{"DeviceID", device},
                                            {"CrewID", crew},
                                            {"PlayerName", name},
                                            {"Message", text},
                                            {"Secret", secret},
                                            {"LastMID", std::to_string(lastMid)},
                                            {"scra", wire::SendMessageSignature(device, name, secret, text, crew)}});
    }

    // Takes the first field of the record after the status: "1:7;Red%20Fox;..." gives 7. Any reply
    // without status "1" gives 0, which tests treat as no crew.
    static int64_t CrewIdOf(const Reply& createOrJoin)
    {
        auto parts = wire::Split(createOrJoin.body, ':');
        if (parts.size() < 2 || parts[0] != "1")
            return 0;
        return std::stoll(wire::Split(parts[1], ';')[0]);
    }

    std::shared_ptr<std::atomic<int64_t>> clock_ = std::make_shared<std::atomic<int64_t>>(kStartTime);
    std::string dbPath_;
    std::unique_ptr<bbserver::Server> server_;
};

}  // namespace servertest
