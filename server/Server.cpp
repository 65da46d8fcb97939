#include "server/Server.h"

#include "server/Log.h"
#include "server/Service.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace bbserver {

// The packaged library listens with a backlog of 5; a burst of parallel clients overflows that and
// the kernel answers with SYN cookies or drops, which clients see as reset connections.
class HttpServer : public httplib::Server {
public:
    bool WidenBacklog(int backlog) { return ::listen(svr_sock_, backlog) == 0; }
};

namespace {

// Each connection holds a worker for as long as it is kept alive. A fixed pool lets a few idle
// kept-alive clients hold every worker while a new request waits; this one starts another worker
// whenever none is free, up to a cap, so an idle client delays nobody until that many connections
// are open at once (and then only until the keep-alive time runs out).
class ConnectionPool : public httplib::TaskQueue {
public:
    ConnectionPool(size_t base, size_t cap) : cap_(std::max(base, cap))
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (workers_.size() < base)
            Spawn();
    }
    ~ConnectionPool() override = default;

    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(fn));
        if (idle_ < jobs_.size() && workers_.size() < cap_) {
            // Out of threads: the connection waits for a worker instead.
            try {
                Spawn();
            } catch (const std::system_error& e) {
                log::Warning(std::string("cannot start another worker: ") + e.what());
            }
        }
        cond_.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shutdown_ = true;
        }
        cond_.notify_all();
        for (auto& t : workers_)
            t.join();
    }

private:
    void Spawn() { workers_.emplace_back([this] { Work(); }); }

    void Work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            cond_.wait(lock, [this] { return !jobs_.empty() || shutdown_; });
            --idle_;
            if (jobs_.empty())
                return;
            std::function<void()> fn = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            fn();
            lock.lock();
        }
    }

    const size_t cap_;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> workers_;
    size_t idle_ = 0;
    bool shutdown_ = false;
};

HttpRequest FromHttplib(const httplib::Request& req)
{
    HttpRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    r.contentType = req.get_header_value("Content-Type");
    r.remoteAddr = req.remote_addr;
    return r;
}

void ToHttplib(const HttpReply& reply, httplib::Response& res)
{
    res.status = reply.status;
    if (reply.status == 200)
        res.set_content(reply.body, reply.contentType.c_str());
    else
        res.set_content("", "text/plain; charset=utf-8");
}

}  // namespace

Server::Server(ServerConfig config) : config_(std::move(config)) {}

Server::~Server() { Stop(); }

bool Server::Start(const std::string& host, int port, const std::string& dbPath)
{
    config_.host = host;
    config_.port = port;
    config_.dbPath = dbPath;
    return Start();
}

bool Server::Start()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (service_)
        return false;
    log::SetInfoEnabled(config_.logRequests);
    auto service = std::make_unique<Service>(config_, faults_);
    std::string error;
    if (!service->Open(&error)) {
        log::Error("server not started: " + error);
        return false;
    }
    service_ = std::move(service);
    if (!Listen(config_.port)) {
        service_.reset();
        return false;
    }
    log::Info("listening on " + config_.host + ":" + std::to_string(port_) + ", database " + config_.dbPath);
    return true;
}

bool Server::Listen(int port)
{
    auto http = std::make_unique<HttpServer>();
    size_t threads = static_cast<size_t>(std::max(2, config_.threads));
    size_t cap = static_cast<size_t>(std::max(0, config_.maxConnections));
    http->new_task_queue = [threads, cap] { return new ConnectionPool(threads, cap); };
    // Headers and body go out in separate writes: with Nagle's algorithm a kept-alive client's
    // reply would wait for the delayed acknowledgement of the first. Accepted sockets inherit it.
    http->set_tcp_nodelay(true);
    // SO_REUSEADDR only: httplib's default adds SO_REUSEPORT, which would let a second server share
    // the port and take half of its connections.
    http->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    });
    // An idle kept-alive connection gives its worker back after this long.
    http->set_keep_alive_timeout(1);
    http->set_read_timeout(5, 0);
    http->set_write_timeout(5, 0);
    // Bodies above our own bound are refused by the service with 400; this only stops giant uploads.
    http->set_payload_max_length(config_.maxBodyBytes * 4);
    Service* service = service_.get();
    size_t maxBody = config_.maxBodyBytes;

    http->Get(".*", [service](const httplib::Request& req, httplib::Response& res) {
        ToHttplib(service->Handle(FromHttplib(req)), res);
    });
    httplib::Server::HandlerWithContentReader postWithBody =
        [service, maxBody](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) {
            HttpRequest r = FromHttplib(req);
            // Read everything (httplib caps the total), keep at most maxBody: stopping early would
            // reset the connection and the client might never see the 400.
            reader([&](const char* data, size_t length) {
                if (r.body.size() + length > maxBody)
                    r.bodyTooLarge = true;
                else
                    r.body.append(data, length);
                return true;
            });
            ToHttplib(service->Handle(r), res);
        };
    http->Post(".*", postWithBody);
    httplib::Server::Handler postEmpty = [service](const httplib::Request& req, httplib::Response& res) {
        ToHttplib(service->Handle(FromHttplib(req)), res);
    };
    http->Post(".*", postEmpty);
    // Any other method: 405 on a known path, 404 elsewhere, decided by the same routing.
    http->set_pre_routing_handler([service](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "GET" || req.method == "HEAD" || req.method == "POST")
            return httplib::Server::HandlerResponse::Unhandled;
        ToHttplib(service->Handle(FromHttplib(req)), res);
        return httplib::Server::HandlerResponse::Handled;
    });

    int bound = port == 0 ? http->bind_to_any_port(config_.host) : (http->bind_to_port(config_.host, port) ? port : -1);
    if (bound <= 0) {
        log::Error("cannot listen on " + config_.host + ":" + std::to_string(port));
        return false;
    }
    if (!http->WidenBacklog(128))
        log::Warning("could not widen the listen backlog; bursts of clients may see resets");
    port_ = bound;
    service_->AllowDelays();
    httplib::Server* raw = http.get();
    http_ = std::move(http);
    thread_ = std::thread([raw] { raw->listen_after_bind(); });
    // stop() only takes effect once the accept loop runs; wait for it so a quick Stop cannot be lost.
    for (int i = 0; i < 5000 && !raw->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void Server::Unlisten()
{
    if (!http_)
        return;
    if (service_)
        service_->CancelDelays();
    http_->stop();
    if (thread_.joinable())
        thread_.join();
    http_.reset();
}

void Server::Stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    Unlisten();
    if (service_) {
        service_->Close();
        service_.reset();
        log::Info("stopped");
    }
    refused_ = false;
}

bool Server::running() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return service_ != nullptr;
}

int Server::port() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return port_;
}

std::string Server::BaseUrl() const { return AdBaseUrl() + "System/"; }

std::string Server::AdBaseUrl() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string host = config_.host.find(':') != std::string::npos ? "[" + config_.host + "]" : config_.host;
    return "http://" + host + ":" + std::to_string(port_) + "/";
}

bool Server::SetRefuse(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!service_ || on == refused_)
        return service_ != nullptr;
    if (on) {
        Unlisten();
        refused_ = true;
        return true;
    }
    if (!Listen(port_))
        return false;
    refused_ = false;
    return true;
}

bool Server::QueueGift(const std::string& deviceId, int32_t diamonds, int32_t gold, const std::string& reason)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return service_ && service_->QueueGift(deviceId, diamonds, gold, reason);
}

int Server::RequestCount(const std::string& script) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return service_ ? service_->RequestCount(script) : 0;
}

int Server::RefusedCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return service_ ? service_->RefusedCount() : 0;
}

}  // namespace bbserver
