/*
 * Runs HTTP transfers on one shared libcurl multi handle without blocking the frame. Start checks
 * the input, sets up an easy handle and enters it with its State in the running map; Pump then
 * drives curl, which fills the State through OnHeader and OnBody. Endings go through Finish, which
 * sets the error and frees the easy handle, while its callers take the entry out of the map. Curl
 * holds raw pointers into the State, so the State must outlive its easy handle.
 */
#include "engine/net/HttpRequest.h"

#include <curl/curl.h>

#include <cmath>
#include <map>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"

namespace engine {

struct HttpRequest::State {
    CURL* easy = nullptr;
    std::string url;
    std::string postBody;  // curl reads it in place while the transfer runs
    std::string text;
    std::string error;
    std::string statusLine;  // reason phrase of the last status line seen
    long responseCode = 0;
    bool done = false;
    bool tooLarge = false;
    double deadline = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

struct Transfers {
    CURLM* multi = nullptr;
    // These shared pointers keep a State alive when the caller has dropped every handle to its
    // request.
    std::map<CURL*, std::shared_ptr<HttpRequest::State>> running;
    // Stays true after CloseConnections, so a multi handle made later does not register a second
    // pump.
    bool pumpRegistered = false;
};

Transfers& T() {
    static Transfers* t = new Transfers();  // outlives static destruction of callers
    return *t;
}

bool EnsureMulti() {
    Transfers& t = T();
    if (t.multi) return true;
    // The static runs curl's global setup once and remembers the outcome, so a failure is not
    // retried by later requests.
    static const bool globalOk = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!globalOk) return false;
    t.multi = curl_multi_init();
    if (!t.multi) return false;
    if (!t.pumpRegistered) {
        t.pumpRegistered = true;
        Engine::AddPump([] { HttpRequest::Pump(); });
    }
    return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<HttpRequest::State*>(user);
    size_t n = size * count;
    // Checked before appending, so text never grows past the limit whatever length the server
    // declared.
    if (s->text.size() + n > HttpRequest::kMaxBodyBytes) {
        s->tooLarge = true;
        return 0;  // makes curl end the transfer with a write error
    }
    s->text.append(data, n);
    return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<HttpRequest::State*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 404 Not Found\r\n": keep the reason phrase of the latest status line.
        size_t code = line.find(' ');
        // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the phrase starts at 13. The
        // npos test keeps code + 1 from wrapping to 0, and a line without a phrase yields an empty
        // one.
        size_t reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
        std::string_view phrase = reason == std::string_view::npos ? std::string_view{} : line.substr(reason + 1);
        while (!phrase.empty() && (phrase.back() == '\r' || phrase.back() == '\n')) phrase.remove_suffix(1);
        s->statusLine.assign(phrase.substr(0, 200));
    }
    return n;
}

// For log lines: the address without its query, which may carry player data.
std::string Loggable(const std::string& url) { return url.substr(0, url.find('?')); }

// Does not touch the running map, so a caller with an entry there must erase it. Also serves
// requests that never got an easy handle.
void Finish(HttpRequest::State& s, std::string error) {
    s.error = std::move(error);
    s.done = true;
    if (s.easy) {
        // libcurl wants an easy handle out of its multi handle before the cleanup call.
        if (T().multi) curl_multi_remove_handle(T().multi, s.easy);
        curl_easy_cleanup(s.easy);
        s.easy = nullptr;
    }
}

void FinishFromCurl(HttpRequest::State& s, CURLcode result) {
    if (result == CURLE_OK) {
        long code = 0;
        // The status has to be read now, because Finish frees the easy handle.
        curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &code);
        s.responseCode = code;
        std::string error;
        // To curl a 4xx or 5xx reply is a successful transfer, so it becomes an error here; the
        // body stays readable in text.
        if (code >= 400) {
            error = "HTTP " + std::to_string(code);
            if (!s.statusLine.empty()) error += " " + s.statusLine;
        }
        Finish(s, std::move(error));
        return;
    }
    long code = 0;
    curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &code);
    s.responseCode = code;
    std::string error;
    // Tested first, since curl's own message for this case would only report a failed write.
    if (s.tooLarge)
        error = "Reply larger than " + std::to_string(HttpRequest::kMaxBodyBytes) + " bytes";
    else if (s.errorBuffer[0] != '\0')
        error = s.errorBuffer;
    else
        error = curl_easy_strerror(result);
    Finish(s, std::move(error));
}

}  // namespace

void HttpForm::AddField(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
}

void HttpForm::AddField(std::string name, int value) { AddField(std::move(name), std::to_string(value)); }

std::string HttpForm::Encode() const {
    static const char* hex = "0123456789ABCDEF";
    auto append = [](std::string& out, const std::string& text) {
        // The unsigned type keeps c >> 4 within 0 to 15 for bytes from 0x80 up: "é" (C3 A9)
        // becomes %C3%A9, and the field "a b" = "1+1" becomes a%20b=1%2B1.
        for (unsigned char c : text) {
            bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '.' || c == '_' || c == '~';
            if (plain) {
                out += static_cast<char>(c);
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    };
    std::string out;
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (i) out += '&';
        append(out, fields_[i].first);
        out += '=';
        append(out, fields_[i].second);
    }
    return out;
}

HttpRequest::HttpRequest() : state_(std::make_shared<State>()) {
    state_->done = true;
    state_->error = "No request";
}

HttpRequest HttpRequest::Get(const std::string& url, double timeLimitSeconds) {
    return Start(url, nullptr, timeLimitSeconds);
}

HttpRequest HttpRequest::Post(const std::string& url, const HttpForm& form, double timeLimitSeconds) {
    std::string body = form.Encode();
    return Start(url, &body, timeLimitSeconds);
}

// Failures come back as an already finished request with its error set, so callers poll and check
// one way in every case.
HttpRequest HttpRequest::Start(const std::string& url, const std::string* postBody, double timeLimit) {
    auto s = std::make_shared<State>();
    s->url = url;
    // Written as a negation so that NaN is caught too. Infinity is refused because such a request
    // could stay in the map forever.
    if (!(timeLimit > 0) || !std::isfinite(timeLimit)) {
        Log::Warning("HttpRequest: invalid time limit for " + Loggable(url) + ", using " +
                     std::to_string(static_cast<int>(kDefaultTimeLimit)) + " s");
        timeLimit = kDefaultTimeLimit;
    }
    // One deadline covers the whole exchange, including connecting and redirects. Pump does the
    // comparison, so it takes effect at the next pump.
    s->deadline = Clock::Get().RealtimeSeconds() + timeLimit;

    if (url.empty()) {
        Log::Warning("HttpRequest: empty address");
        Finish(*s, "Empty address");
        return HttpRequest(s);
    }
    // Only absolute http(s) addresses go out: curl would guess a scheme for a bare path
    // ("Blockbout/x.php" with no base) and look its first word up as a host name.
    if (!text::StartsWith(text::ToLowerInvariant(url.substr(0, 8)), "http://") &&
        !text::StartsWith(text::ToLowerInvariant(url.substr(0, 8)), "https://")) {
        Log::Warning("HttpRequest: " + Loggable(url) + " is not an http or https address");
        Finish(*s, "Not an http or https address");
        return HttpRequest(s);
    }
    if (!EnsureMulti()) {
        Log::Error("HttpRequest: the HTTP client could not start");
        Finish(*s, "HTTP client unavailable");
        return HttpRequest(s);
    }
    s->easy = curl_easy_init();
    if (!s->easy) {
        Finish(*s, "HTTP client unavailable");
        return HttpRequest(s);
    }
    CURL* e = s->easy;
    curl_easy_setopt(e, CURLOPT_URL, s->url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, s.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s->errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, s.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, s.get());
    // Keeps curl from using signals for its timeouts, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Addresses can come from server replies: never let one reach a local file or another protocol.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // Refuses a reply at once when its declared length is too large; OnBody catches those that
    // declare none.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
    // A system proxy must never see loopback traffic (the embedded server, tests).
    curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    if (postBody) {
        // Copied into the State first, because the string Post passes in is gone when Start
        // returns.
        s->postBody = *postBody;
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, s->postBody.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s->postBody.size()));
    }
    CURLMcode added = curl_multi_add_handle(T().multi, e);
    if (added != CURLM_OK) {
        Log::Error(std::string("HttpRequest: ") + curl_multi_strerror(added));
        // The handle never joined the multi handle, so it is freed here and cleared; Finish would
        // otherwise try to remove it.
        curl_easy_cleanup(e);
        s->easy = nullptr;
        Finish(*s, curl_multi_strerror(added));
        return HttpRequest(s);
    }
    T().running[e] = s;
    return HttpRequest(s);
}

const std::string& HttpRequest::url() const { return state_->url; }
bool HttpRequest::isDone() const { return state_->done; }
const std::string& HttpRequest::error() const { return state_->error; }
const std::string& HttpRequest::text() const { return state_->text; }
long HttpRequest::responseCode() const { return state_->responseCode; }

void HttpRequest::Abort() {
    if (state_->done) return;
    // Saved because Finish clears easy, and the map entry is still to be found by it. After the
    // cleanup it serves only as a key.
    CURL* e = state_->easy;
    state_->text.clear();  // a part of a body is no reply
    Finish(*state_, "Request aborted");
    T().running.erase(e);
}

int HttpRequest::InFlight() { return static_cast<int>(T().running.size()); }

void HttpRequest::CloseConnections() {
    Transfers& t = T();
    while (!t.running.empty()) {
        // Holds the State across the erase, as the map may own the last reference.
        std::shared_ptr<State> s = t.running.begin()->second;
        t.running.erase(t.running.begin());
        s->text.clear();
        Finish(*s, "Request aborted");
    }
    if (t.multi) {
        // Comes after the loop has removed the easy handles. A later request gets a new multi
        // handle from EnsureMulti.
        curl_multi_cleanup(t.multi);  // closes the connection cache
        t.multi = nullptr;
    }
}

void HttpRequest::Pump() {
    Transfers& t = T();
    if (!t.multi || t.running.empty()) return;
    int stillRunning = 0;
    curl_multi_perform(t.multi, &stillRunning);

    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(t.multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = t.running.find(msg->easy_handle);
        if (it == t.running.end()) continue;
        std::shared_ptr<State> s = it->second;
        t.running.erase(it);
        // The result is passed by value, since msg is no longer valid once Finish removes the
        // handle.
        FinishFromCurl(*s, msg->data.result);
    }

    double now = Clock::Get().RealtimeSeconds();
    // Runs after the finished transfers were collected, so a reply completed in this pump counts
    // even if its deadline has just passed.
    for (auto it = t.running.begin(); it != t.running.end();) {
        if (now >= it->second->deadline) {
            std::shared_ptr<State> s = it->second;
            it = t.running.erase(it);
            Log::Warning("HttpRequest: no reply in time from " + Loggable(s->url));
            s->text.clear();
            Finish(*s, "Request timeout");
        } else {
            ++it;
        }
    }
}

}  // namespace engine
