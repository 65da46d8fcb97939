#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bbserver {

// The 17 tunables the unlock check sends, in the client's registration order.
inline std::vector<std::string> DefaultTunables()
{
    return {"0", "4000", "2000", "1000", "500", "1", "1", "200", "100", "50", "25", "0", "0.5", "1", "1", "1", "0.1"};
}

struct ServerConfig {
    std::string host = "127.0.0.1";  // loopback unless told otherwise
    int port = 0;                    // 0: pick a free port
    std::string dbPath;              // SQLite file; created when missing
    std::string systemName = "Blockbout";
    std::vector<std::string> tunables = DefaultTunables();
    std::string seedDesignsPath;     // seed pool file for an empty database; empty: the built-in generator
    int64_t timeBetweenPrizes = 3600;
    int64_t weekAnchor = 4 * 86400;  // any conquest week boundary; default Monday 1970-01-05 00:00 UTC
    std::function<int64_t()> clock;  // UTC seconds since 1970; empty: the system clock
    uint64_t rngSeed = 0;            // matchmaking draws; 0: seeded from the system
    bool strict = false;             // also check field order and query shape
    bool admin = false;              // the /_admin/ routes, loopback callers only
    bool logRequests = true;
    std::string gameData;            // the game data text of a forced code-10 reply, [A-Za-z0-9]*
    size_t maxBodyBytes = 64 * 1024;
    size_t maxUrlBytes = 4 * 1024;
    size_t maxFields = 16;
    int threads = 8;
    int maxConnections = 128;        // served at once; more wait for a free worker
    int chatKeepPerCrew = 500;
    int chatReplyLines = 50;
};

}  // namespace bbserver
