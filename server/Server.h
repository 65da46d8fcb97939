#pragma once
// The stand-in game server as a library: tests and the desktop player start one in-process on a
// loopback port with a database file of their choice; blockbout-server runs one on its own.
#include "server/Faults.h"
#include "server/ServerConfig.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace bbserver {

class Service;

class Server {
public:
    explicit Server(ServerConfig config = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the database (seeding the opponent pool when empty) and starts listening.
    bool Start();
    // The same with these three settings replacing the configured ones; port 0 picks a free port.
    bool Start(const std::string& host, int port, const std::string& dbPath);
    void Stop();
    bool running() const;

    int port() const;
    // "http://HOST:PORT/System/" - the client's ServerBaseURL.
    std::string BaseUrl() const;
    // "http://HOST:PORT/" - the ad network base the consent query is appended to.
    std::string AdBaseUrl() const;

    Faults& faults() { return faults_; }
    // Connection refused until cleared: stops listening, keeps the database and the port.
    bool SetRefuse(bool on);

    // Queues currency for a device; it arrives through the unlock check.
    bool QueueGift(const std::string& deviceId, int32_t diamonds, int32_t gold, const std::string& reason = "gift");

    // Requests answered so far for one script name ("checkUnlocks.php"); 0 when not running.
    int RequestCount(const std::string& script) const;
    // Requests refused with a 4xx status so far (with strict on: any the contract forbids).
    int RefusedCount() const;

    const ServerConfig& config() const { return config_; }

private:
    bool Listen(int port);
    void Unlisten();

    ServerConfig config_;
    Faults faults_;
    std::unique_ptr<Service> service_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    int port_ = 0;
    bool refused_ = false;
    mutable std::mutex mutex_;
};

}  // namespace bbserver
