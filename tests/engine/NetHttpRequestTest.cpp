/*
 * Runs HttpRequest against a real HTTP server on the loopback address, covering success, failure,
 * time limits, aborts and parallel transfers. The server answers on its own threads while the test
 * thread calls Engine::Step, which is what moves a transfer forward, so a test starts a request,
 * steps frames until it is done and then reads error, text and response code. Handlers and tests
 * share flags and the received form under one mutex, and the condition variable holds replies back
 * until a test wants them. SetUp must have the server running before a request is sent, and
 * TearDown must free held replies before it stops the server.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/net/HttpRequest.h"

using namespace engine;

namespace {

// The /body route picks an entry by its index. The explicit length of 10 keeps the part after the
// nul, which a plain C string would lose.
const std::vector<std::string> kBodies = {
    "Привет, мир",
    "日本語のテキストと한국어",
    "  blanks and line breaks are kept \r\n\n",
    std::string("nul\0inside", 10),
    "",
};

// A loopback server on its own thread. "/slow" and "/gate" hold their reply until released
// (or until every gate request has arrived), each wait bounded so a failing test still ends.
class NetHttpRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        server_.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // The status comes from the path, so /status/404 answers with 404 and still has a
            // body.
            res.status = std::stoi(req.matches[1]);
            res.set_content("status page", "text/plain");
        });
        server_.Get(R"(/body/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(kBodies.at(std::stoul(req.matches[1])), "text/plain; charset=utf-8");
        });
        server_.Get("/large", [this](const httplib::Request&, httplib::Response& res) {
            // Read without the lock, so a test fills large_ before it sends the request and leaves
            // it alone afterwards.
            res.set_content(large_, "application/octet-stream");
        });
        server_.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            formBody_ = req.body;
            formType_ = req.get_header_value("Content-Type");
            // The library has already decoded the form into params; the raw body is kept too,
            // because only that shows the order of the fields.
            formParams_ = req.params;
            res.set_content("ok", "text/plain");
        });
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            slowArrived_ = true;
            // The wait gives up the mutex while it sleeps, so the test can read slowArrived_ and
            // call Release. If released_ is already set, the reply goes out at once.
            cv_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
            res.set_content("late", "text/plain");
        });
        server_.Get(R"(/gate/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            ++gateArrivals_;
            cv_.notify_all();
            // The last request to arrive makes the condition true, and its notify_all above wakes
            // those that came before it.
            cv_.wait_for(lock, std::chrono::seconds(10), [this] { return gateArrivals_ >= gateSize_; });
            res.set_content("gate" + req.matches[1].str(), "text/plain");
        });
        // One request per connection, so stop() need not wait out idle keep-alive connections.
        server_.set_keep_alive_max_count(1);
        // The system picks a free port, and it is known here before the server thread starts.
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the accept loop runs would be lost and leave the thread blocked.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(server_.is_running());
    }

    void TearDown() override {
        // Comes first, because a /slow handler still waiting would hold up the stop and the join
        // for as long as ten seconds.
        Release();
        server_.stop();
        if (thread_.joinable()) thread_.join();
        // Takes away the manual clock that the time limit test installs, so later tests do not run
        // on a clock that nobody advances.
        Clock::Set(nullptr);
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    void Release() {
        // Setting the flag under the mutex means a handler cannot miss the wake-up between testing
        // the condition and going to sleep.
        std::lock_guard lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }

    // Steps frames until `done` holds; bounded so that a hang fails instead of blocking.
    static bool StepUntil(const std::function<bool()>& done, int maxFrames = 5000) {
        for (int i = 0; i < maxFrames; ++i) {
            // The frame comes before the check, so at least one is run even when the condition
            // already holds. With the sleep of 1 ms below, the default 5000 frames give the server
            // at least five seconds.
            Engine::Step(1.0f / 60.0f);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // False means the frames ran out, so callers assert on it before they read any result.
    static bool Finish(const HttpRequest& req) {
        return StepUntil([&] { return req.isDone(); });
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Guards the flags, the arrival count and the form data, which server threads write and the
    // test thread reads.
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
    bool slowArrived_ = false;
    int gateArrivals_ = 0;
    // Zero lets every gate request through at once; a test that wants them held sets it before
    // sending.
    int gateSize_ = 0;
    std::string large_;
    std::string formBody_, formType_;
    httplib::Params formParams_;
};

TEST_F(NetHttpRequestTest, GetSucceedsOnlyThroughTheFramePump) {
    HttpRequest req = HttpRequest::Get(Url("/hello"));
    // Nothing happens inside the call: the frame loop's pump moves the transfer.
    EXPECT_FALSE(req.isDone());
    EXPECT_EQ(HttpRequest::InFlight(), 1);
    ASSERT_TRUE(Finish(req));
    EXPECT_EQ(req.error(), "");
    EXPECT_EQ(req.text(), "hello");
    EXPECT_EQ(req.responseCode(), 200);
    EXPECT_EQ(HttpRequest::InFlight(), 0);
}

TEST_F(NetHttpRequestTest, HttpErrorStatusFillsErrorAndKeepsBody) {
    for (int status : {404, 500}) {
        SCOPED_TRACE(status);
        HttpRequest req = HttpRequest::Get(Url("/status/" + std::to_string(status)));
        ASSERT_TRUE(Finish(req));
        EXPECT_EQ(req.responseCode(), status);
        // A reply with an error status is still a complete reply: error names the status, while
        // code and body stay readable. A failed connection differs in that its response code is 0.
        EXPECT_NE(req.error().find(std::to_string(status)), std::string::npos) << req.error();
        EXPECT_EQ(req.text(), "status page");
    }
}

TEST_F(NetHttpRequestTest, RefusedConnectionIsAnError) {
    // A port that was just free: bound, then closed, so nothing listens there.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is zero, so the system assigns a free one, and getsockname then reads back
    // which one it was.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    int port = ntohs(addr.sin_port);
    close(fd);

    HttpRequest req = HttpRequest::Get("http://127.0.0.1:" + std::to_string(port) + "/x");
    ASSERT_TRUE(Finish(req));
    EXPECT_FALSE(req.error().empty());
    EXPECT_EQ(req.responseCode(), 0);
    EXPECT_EQ(req.text(), "");
}

TEST_F(NetHttpRequestTest, AddressesOutsideHttpNeverLeave) {
    // A bare path (a request built on an empty base) must not reach the resolver either: each
    // ends at once, with no transfer.
    for (const char* url : {"", "file:///etc/passwd", "ftp://127.0.0.1/x", "not an address",
                            "Blockbout/checkUnlocks.php?tag=d&DeviceID=d", "//127.0.0.1/x", "127.0.0.1:80/x",
                            "httpx://127.0.0.1/x"}) {
        // Several of these lack only the scheme. "httpx" begins with the letters of "http", so a
        // check of the first four letters alone would let it pass.
        SCOPED_TRACE(url);
        HttpRequest req = HttpRequest::Get(url);
        // Done before any frame was stepped; Finish below then checks that further frames leave
        // such a request finished.
        EXPECT_TRUE(req.isDone());
        EXPECT_EQ(HttpRequest::InFlight(), 0);
        ASSERT_TRUE(Finish(req));
        EXPECT_FALSE(req.error().empty());
        EXPECT_EQ(req.text(), "");
        EXPECT_EQ(req.responseCode(), 0);
    }
}

TEST_F(NetHttpRequestTest, SlowReplyIsCutByTheTimeLimit) {
    struct Case {
        double limit;  // 0: the default
        double expected;
    };
    std::vector<HttpRequest> cut;
    for (Case c : {Case{0, HttpRequest::kDefaultTimeLimit}, Case{5, 5}}) {
        SCOPED_TRACE(c.expected);
        // Time passes only when the test advances this clock, so a long limit costs no real
        // waiting. It has to be in place before the request starts, since the limit is measured on
        // it.
        auto clock = std::make_shared<ManualClock>();
        Clock::Set(clock);
        {
            std::lock_guard lock(mutex_);
            // The second round would otherwise see the arrival left over from the first and not
            // wait for its own request.
            slowArrived_ = false;
        }
        HttpRequest req = c.limit > 0 ? HttpRequest::Get(Url("/slow"), c.limit) : HttpRequest::Get(Url("/slow"));
        // Waits until the server holds the request, so that the limit cuts a transfer that is
        // waiting for its reply and not one still connecting.
        ASSERT_TRUE(StepUntil([&] {
            std::lock_guard lock(mutex_);
            return slowArrived_;
        }));
        // Stops half a second short, at 4.5 for a limit of 5, where the request must still be
        // running. The next 0.5 reaches the limit, and a single frame then ends it.
        clock->Advance(c.expected - 0.5);
        for (int i = 0; i < 3; ++i) Engine::Step(1.0f / 60.0f);
        EXPECT_FALSE(req.isDone());
        clock->Advance(0.5);
        Engine::Step(1.0f / 60.0f);
        ASSERT_TRUE(req.isDone());
        EXPECT_EQ(req.error(), "Request timeout");
        EXPECT_EQ(req.responseCode(), 0);
        EXPECT_EQ(HttpRequest::InFlight(), 0);
        // Kept so that the same requests can be looked at again once the server has sent its late
        // replies.
        cut.push_back(req);
    }
    // The replies that come after the cut change nothing.
    Release();
    for (int i = 0; i < 20; ++i) {
        Engine::Step(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const HttpRequest& req : cut) {
        EXPECT_EQ(req.error(), "Request timeout");
        EXPECT_EQ(req.text(), "");
    }
}

TEST_F(NetHttpRequestTest, AbortEndsARunningRequestAtOnce) {
    HttpRequest req = HttpRequest::Get(Url("/slow"));
    ASSERT_TRUE(StepUntil([&] {
        std::lock_guard lock(mutex_);
        return slowArrived_;
    }));
    // Takes effect inside the call, with no frame in between. The late reply that Release sets
    // free must not replace the error or add a body.
    req.Abort();
    EXPECT_TRUE(req.isDone());
    EXPECT_EQ(req.error(), "Request aborted");
    EXPECT_EQ(HttpRequest::InFlight(), 0);
    Release();
    for (int i = 0; i < 20; ++i) Engine::Step(1.0f / 60.0f);
    EXPECT_EQ(req.error(), "Request aborted");
    EXPECT_EQ(req.text(), "");
}

TEST_F(NetHttpRequestTest, LargeBodyArrivesWhole) {
    // 8 << 20 is 8,388,608 bytes, far more than one read from a socket usually brings, so the body
    // has to be put together from many pieces.
    large_.resize(8 << 20);
    uint32_t x = 12345;
    for (char& ch : large_) {
        // The unsigned product wraps round at 32 bits, which is well defined, so every run makes
        // the same bytes. As they follow no simple pattern, a lost or swapped piece would show.
        x = x * 1664525u + 1013904223u;
        ch = static_cast<char>(x >> 24);
    }
    HttpRequest req = HttpRequest::Get(Url("/large"));
    ASSERT_TRUE(Finish(req));
    EXPECT_EQ(req.error(), "");
    ASSERT_EQ(req.text().size(), large_.size());
    // Compared inside EXPECT_TRUE so that a failure does not print both bodies of eight megabytes.
    EXPECT_TRUE(req.text() == large_);
}

TEST_F(NetHttpRequestTest, BodiesArriveByteForByteUntrimmed) {
    for (size_t i = 0; i < kBodies.size(); ++i) {
        SCOPED_TRACE(i);
        HttpRequest req = HttpRequest::Get(Url("/body/" + std::to_string(i)));
        ASSERT_TRUE(Finish(req));
        EXPECT_EQ(req.error(), "");
        EXPECT_EQ(req.text(), kBodies[i]);
    }
}

TEST_F(NetHttpRequestTest, FormPostKeepsFieldOrderAndReservedCharacters) {
    // A plus sign must be escaped, because form decoding turns a bare one into a space. The
    // Message value already looks escaped, so its percent signs need escaping again or it would
    // arrive as "ab c+d".
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"DeviceID", "abc_123.X"},
        {"PlayerName", "a b+c&d=e%f~g"},
        {"Message", "ab%20c%2bd"},
        {"Text", "Привет 日本 ✓"},
        {"Empty", ""},
        {"Symbols", "@;:<>?'/\\!#$,{}|^[]\"`"},
    };
    HttpForm form;
    for (auto& [name, value] : fields) form.AddField(name, value);
    form.AddField("Prestige", -3);

    HttpRequest req = HttpRequest::Post(Url("/form"), form);
    ASSERT_TRUE(Finish(req));
    ASSERT_EQ(req.error(), "");
    EXPECT_EQ(req.text(), "ok");

    std::lock_guard lock(mutex_);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and allows a charset after it.
    EXPECT_EQ(formType_.rfind("application/x-www-form-urlencoded", 0), 0u) << formType_;
    // Field order on the wire is the order they were added.
    std::vector<std::string> names;
    // Walks the raw body from one "&" to the next. For "a=1&b=2", of length 7, start goes 0, 4, 8
    // and the loop ends. The names need no decoding, as they hold only letters.
    for (size_t start = 0; start <= formBody_.size();) {
        size_t end = formBody_.find('&', start);
        if (end == std::string::npos) end = formBody_.size();
        std::string pair = formBody_.substr(start, end - start);
        names.push_back(pair.substr(0, pair.find('=')));
        start = end + 1;
    }
    std::vector<std::string> expectedNames;
    for (auto& f : fields) expectedNames.push_back(f.first);
    expectedNames.push_back("Prestige");
    EXPECT_EQ(names, expectedNames);
    // Each value decodes on the server to exactly what was added.
    for (auto& [name, value] : fields) {
        auto it = formParams_.find(name);
        ASSERT_NE(it, formParams_.end()) << name;
        EXPECT_EQ(it->second, value) << name;
    }
    EXPECT_EQ(formParams_.find("Prestige")->second, "-3");
}

TEST_F(NetHttpRequestTest, ManyRequestsRunAtOnce) {
    // Every gate reply waits until all gate requests have reached the server, so this only
    // finishes when the transfers really run side by side.
    constexpr int kCount = 6;
    // Set before the first request leaves, because the handlers compare their arrival count with
    // it.
    gateSize_ = kCount;
    std::vector<HttpRequest> requests;
    for (int i = 0; i < kCount; ++i) requests.push_back(HttpRequest::Get(Url("/gate/" + std::to_string(i))));
    EXPECT_EQ(HttpRequest::InFlight(), kCount);
    ASSERT_TRUE(StepUntil([&] {
        for (auto& r : requests)
            if (!r.isDone()) return false;
        return true;
    }));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(requests[i].error(), "");
        // The number in each reply shows that transfers running together do not swap their
        // results.
        EXPECT_EQ(requests[i].text(), "gate" + std::to_string(i));
    }
}

TEST_F(NetHttpRequestTest, DroppedHandleStillCompletesTheTransfer) {
    // Fire-and-forget posts (score reports) let go of the handle at once.
    HttpForm form;
    form.AddField("score", 13);
    // The returned handle is destroyed at the end of this statement, so InFlight falling to 0 is
    // the only sign left that the transfer has ended.
    HttpRequest::Post(Url("/form"), form);
    ASSERT_TRUE(StepUntil([] { return HttpRequest::InFlight() == 0; }));
    std::lock_guard lock(mutex_);
    EXPECT_EQ(formBody_, "score=13");
}

}  // namespace
