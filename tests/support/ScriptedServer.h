/*
 * Requests are handled on the HTTP library's threads while the test thread scripts replies and
 * reads the records, with one mutex guarding what they share. A request is noted as arrived, waits
 * while its path is held, is recorded in full, and then gets its rule's reply or a 404. Start must
 * succeed before the port and base URL are usable, and Stop releases held requests before it joins
 * the listener.
 */
#pragma once
// A loopback HTTP server whose replies each test scripts by path; it records what arrives and
// can hold requests back until released.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class ScriptedServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string target;  // path and raw query as sent
        std::string body;
        httplib::Params params;
    };
    struct Reply {
        int status = 200;
        std::string body;
    };
    using Rule = std::function<Reply(const Request&)>;

    // Listens on a free loopback port; false when it could not.
    bool Start() {
        // Each connection closes after one response, so no worker lingers on an idle client.
        server_.set_keep_alive_max_count(1);
        auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
        server_.Get(".*", handler);
        server_.Post(".*", handler);
        // Binding before the thread starts makes the port known when Start returns; the listening
        // call itself blocks, hence the thread.
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) return false;
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 5000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return server_.is_running();
    }
    void Stop() {
        // A handler still waiting on a held path would otherwise delay shutdown by up to 10
        // seconds. A second Stop is harmless, as the thread is no longer joinable.
        ReleaseAll();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    ~ScriptedServer() { Stop(); }

    int port() const { return port_; }
    // The client's ServerBaseURL for this server.
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/System/"; }
    static std::string GamePath(const std::string& script) { return "/System/Blockbout/" + script; }

    // Replies to a path ("/System/Blockbout/checkUnlocks.php"); unknown paths get 404.
    void Answer(const std::string& path, Rule rule) {
        std::lock_guard lock(mutex_);
        rules_[path] = std::move(rule);
    }
    void Answer(const std::string& path, const std::string& body, int status = 200) {
        // The body and status are captured by value because the rule runs later, on a server
        // thread.
        Answer(path, [body, status](const Request&) { return Reply{status, body}; });
    }
    // Requests to the path wait (at most 10 s of real time) until Release.
    void Hold(const std::string& path) {
        std::lock_guard lock(mutex_);
        held_.insert(path);
    }
    void Release(const std::string& path) {
        std::lock_guard lock(mutex_);
        held_.erase(path);
        // Waiters for different paths share one condition variable, so all are woken and each
        // rechecks its own path.
        cv_.notify_all();
    }
    void ReleaseAll() {
        std::lock_guard lock(mutex_);
        held_.clear();
        cv_.notify_all();
    }
    std::vector<Request> Requests(const std::string& path) {
        std::lock_guard lock(mutex_);
        std::vector<Request> out;
        for (auto& r : requests_)
            if (r.path == path) out.push_back(r);
        return out;
    }
    // Counts held requests too, unlike Requests, so a test can tell that a request is waiting.
    int Arrived(const std::string& path) {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (auto& r : arrivals_) n += r == path;
        return n;
    }

private:
    void Handle(const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(mutex_);
        arrivals_.push_back(req.path);
        // The wait gives up the mutex, letting the test thread release the path. After a timeout
        // the request simply proceeds.
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return held_.count(req.path) == 0; });
        Request r{req.method, req.path, req.target, req.body, req.params};
        requests_.push_back(r);
        auto it = rules_.find(req.path);
        if (it == rules_.end()) {
            res.status = 404;
            return;
        }
        // The rule is copied and run unlocked, so it may call this server's methods without
        // deadlock; rules can therefore run concurrently.
        Rule rule = it->second;
        lock.unlock();
        Reply reply = rule(r);
        res.status = reply.status;
        res.set_content(reply.body, "text/plain; charset=utf-8");
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::string, Rule> rules_;
    std::set<std::string> held_;
    std::vector<Request> requests_;
    std::vector<std::string> arrivals_;
};
