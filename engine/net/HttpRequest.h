#pragma once
// HTTP GET and form POST over libcurl's multi interface. Nothing blocks: a request starts when
// it is made, the frame loop's pump advances every transfer once per frame, and the routine that
// made it polls isDone():
//
//   HttpRequest req = HttpRequest::Get(url);
//   while (!req.isDone()) co_await NextFrame();
//   if (req.error().empty()) Use(req.text());
//
// A handle is cheap to copy; all copies see the same request. Dropping every handle does not
// cancel the transfer (fire-and-forget posts rely on that); it still ends at its time limit.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// Ordered form fields, sent as application/x-www-form-urlencoded.
class HttpForm {
public:
    void AddField(std::string name, std::string value);
    void AddField(std::string name, int value);  // invariant decimal

    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
    // name=value pairs joined by "&"; every byte but letters, digits and -._~ is percent-encoded
    // (a blank too), so a "+" in a value always arrives as a plus sign.
    std::string Encode() const;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

class HttpRequest {
public:
    // Transport time limit in seconds of engine::Clock time. Callers with a rule of their own
    // (a shorter summed-frame-time limit) keep it on top of this one.
    static constexpr double kDefaultTimeLimit = 30.0;
    // A reply body larger than this ends the request with an error instead of eating memory.
    static constexpr size_t kMaxBodyBytes = size_t{64} << 20;

    static HttpRequest Get(const std::string& url, double timeLimitSeconds = kDefaultTimeLimit);
    static HttpRequest Post(const std::string& url, const HttpForm& form,
                            double timeLimitSeconds = kDefaultTimeLimit);

    // An empty handle reads as a finished request with an error.
    HttpRequest();

    const std::string& url() const;
    // True once the exchange ended: reply received, transport error, time limit or Abort().
    bool isDone() const;
    // Empty on success; otherwise the transport error or the HTTP status ("HTTP 404 Not Found").
    const std::string& error() const;
    // The reply body exactly as received (also for HTTP error statuses), never trimmed.
    const std::string& text() const;
    // The final HTTP status, 0 when no reply came.
    long responseCode() const;
    // Ends a running request at once with the error "Request aborted"; nothing after that.
    void Abort();

    // Advances every transfer and finishes the ones that ended or ran out of time. Registered
    // with the frame loop on the first request; tests without a frame loop may call it directly.
    static void Pump();
    // Requests started and not yet finished.
    static int InFlight();
    // Ends every running request (error "Request aborted") and closes the kept-alive
    // connections, so that a server on the other end need not wait for them at exit.
    static void CloseConnections();

    struct State;

private:
    explicit HttpRequest(std::shared_ptr<State> state) : state_(std::move(state)) {}
    static HttpRequest Start(const std::string& url, const std::string* postBody, double timeLimit);

    std::shared_ptr<State> state_;
};

}  // namespace engine
