#pragma once
// The game server's behaviour, independent of the HTTP library: one request in, one reply out.
// Requests are served one at a time against SQLite, each inside one transaction.
#include "server/Database.h"
#include "server/Faults.h"
#include "server/Fields.h"
#include "server/ServerConfig.h"

#include <atomic>
#include <map>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace bbserver {

struct HttpRequest {
    std::string method;  // "GET", "HEAD", "POST", ...
    std::string path;    // decoded path
    std::string target;  // raw request target, query included
    std::string contentType;
    std::string body;
    std::string remoteAddr;
    bool bodyTooLarge = false;
};

struct HttpReply {
    int status = 200;
    std::string contentType;
    std::string body;
};

class Service {
public:
    Service(const ServerConfig& config, Faults& faults);
    ~Service();

    bool Open(std::string* error);
    void Close();

    HttpReply Handle(const HttpRequest& request);

    // Queues currency for a device (registering it when new); delivered through the unlock check.
    bool QueueGift(const std::string& deviceId, int32_t diamonds, int32_t gold, const std::string& reason);

    // Wakes every request that an injected delay holds back.
    void CancelDelays();
    void AllowDelays();

    int64_t Now() const;

    // Requests answered so far for one script name ("checkUnlocks.php"), whatever their status.
    int RequestCount(const std::string& script) const;
    // Requests answered with a 4xx status (malformed, unsigned, out of contract).
    int RefusedCount() const;

    struct Player {
        int64_t id = 0;
        std::string deviceId;
        std::string friendCode;
        std::string secret;
        std::string nameNe;
        int64_t weekly = 0;
        int64_t career = 0;
        bool created = false;  // registered by the current request
    };

    struct Call {
        const HttpRequest& request;
        std::string script;
        std::string rawQuery;
        bool hasQuery = false;
        std::vector<Field> fields;
        std::string deviceForLog;
    };

    using Handler = HttpReply (Service::*)(Call&);

private:
    struct Route {
        const char* script;
        bool post;
        int scope;  // 0 game script, 1 board script under /System/, 2 consent query, 3 admin
        Handler handler;
    };
    static const Route kRoutes[];

    mutable std::mutex countsMutex_;
    std::map<std::string, int> requestCounts_;
    int refusedCount_ = 0;

    const Route* Resolve(const HttpRequest& request, bool* knownPath) const;
    HttpReply Dispatch(const Route& route, Call& call);

    // Common request steps.
    std::optional<Fields> Take(Call& call, std::initializer_list<std::string_view> names, HttpReply* fail);
    Player EnsurePlayer(const std::string& deviceId);
    // The crew's leader, or nothing when there is no such crew.
    std::optional<int64_t> CrewLeader(int64_t crewId);
    void UpdateName(int64_t playerId, const std::string& nameNe);
    void RollConquestWeek();
    int64_t WeekStart(int64_t now) const;
    void InsertGift(int64_t playerId, int64_t diamonds, int64_t gold, const std::string& reason);
    std::string RandomCode(const char* alphabet, int length);
    uint64_t Draw(uint64_t bound);
    template <class T>
    void Shuffle(std::vector<T>& items);

    // Seed pool.
    void SeedDesignsIfEmpty();

    // Crew helpers.
    std::optional<int64_t> CrewOf(int64_t playerId);
    int MemberCount(int64_t crewId);
    std::string CrewRecord(int64_t crewId, int64_t viewerId);
    std::string ListEntry(int64_t crewId);
    void RemoveMember(int64_t playerId, int64_t crewId);
    std::string ChatLines(int64_t crewId, int64_t lastMid, bool newest, int64_t* lastId);

    // Scripts.
    HttpReply CheckUnlocks(Call& call);
    HttpReply FirstScript(Call& call);
    HttpReply Friends(Call& call);
    HttpReply Claiming(Call& call);
    HttpReply Soards(Call& call);
    HttpReply Boards(Call& call);
    HttpReply Matchmaking(Call& call);
    HttpReply RacerReport(Call& call);
    HttpReply Featured(Call& call);
    HttpReply Consent(Call& call);
    HttpReply CrewCheck(Call& call);
    HttpReply CrewUnfilled(Call& call);
    HttpReply CrewSearch(Call& call);
    HttpReply CrewJoin(Call& call);
    HttpReply CrewCreate(Call& call);
    HttpReply CrewLeave(Call& call);
    HttpReply CrewKick(Call& call);
    HttpReply CrewMottoP(Call& call);
    HttpReply GetMessages(Call& call);
    HttpReply SendMessage(Call& call);
    HttpReply CrewBoards(Call& call);
    HttpReply CrewAdvance(Call& call);
    HttpReply GameRetrieve(Call& call);
    HttpReply GameReport(Call& call);
    HttpReply AdminGift(Call& call);
    HttpReply AdminFault(Call& call);

    void SleepFor(int milliseconds);

    const ServerConfig& config_;
    Faults& faults_;
    Database db_;
    std::mutex mutex_;  // one request at a time inside the database
    std::mt19937_64 rng_;
    std::mutex delayMutex_;
    std::condition_variable delayWake_;
    bool delaysCancelled_ = false;
};

// Replies.
HttpReply TextReply(std::string body);
HttpReply EmptyReply(int status);

// Rounds half to even and limits to int32 (tunable values are decimals).
int32_t RoundTunable(const std::string& value);

// Plain decimal, optional fraction, no exponent: what a tunable value may look like on the wire.
bool IsPlainDecimal(const std::string& value);

}  // namespace bbserver
