// The one way the game talks to its server: addresses, the timed GET and POST, the reply split,
// the escapings and the hash. The escaping and hashing rules themselves live in protocol/, which
// the stand-in server compiles too.
#include <string>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "framework/Menus.h"
#include "framework/Settings.h"
#include "protocol/Wire.h"
#include "services/App.h"

using namespace engine;

namespace {

// An empty address is logged but still returned. Script names are appended without a slash in
// between, so ServerBaseURL has to end with one.
std::string BaseURL() {
    if (Menus::ServerBaseURL.empty()) Log::Error("ServerBaseURL is not set: the request cannot leave");
    return Menus::ServerBaseURL;
}

}  // namespace

std::string Menus::GameScriptPath(const std::string& script) {
    return App::SystemName + "/" + script;
}

std::string Menus::GameScriptURL(const std::string& script) {
    return BaseURL() + GameScriptPath(script);
}

Menus::ReplyParts Menus::ColonReply(std::string_view body) {
    return wire::Split(body, wire::kStatusSep);
}

// The reply is tested before the clock, so one that arrives in the very frame the limit is reached
// still counts. `elapsed` belongs to the caller, which uses it afterwards to tell a timeout from
// another error.
bool Menus::KeepWaiting(HttpRequest& request, float& elapsed, float timeLimit) {
    if (request.isDone()) return false;
    if (elapsed >= timeLimit) {
        request.Abort();
        return false;
    }
    // Unscaled time keeps the limit running while the game's own time is slowed or stopped.
    elapsed += Time::unscaledDeltaTime;
    return true;
}

// Everything is taken by value because the routine outlives the call that made it. It ends in one
// of the two callbacks, not both, and either may be empty.
Routine Menus::TimedRequest(HttpRequest request, float timeLimit, TextFunction onReply, TextFunction onFail) {
    float elapsed = 0;
    while (KeepWaiting(request, elapsed, timeLimit)) co_await NextFrame();

    // An aborted request has to carry an error, or a timeout would be handed on here as a reply.
    if (request.error().empty()) {
        if (onReply) onReply(request.text());
        co_return;
    }
    std::string error =
        elapsed >= timeLimit ? "no reply within " + text::FormatGeneral(timeLimit) + " s" : request.error();
    Log::Warning("Request " + request.url() + " failed: " + error);
    if (onFail) onFail(error);
}

// Not a coroutine itself: the request is created during this call and the routine of TimedRequest
// is returned for the caller to start. The reply is split for the caller, and the error text stops
// here after being logged.
Routine Menus::CallScript(std::string script, PartsFunction returnFunction, std::function<void()> failFunction) {
    return TimedRequest(
        HttpRequest::Get(BaseURL() + script, RequestTransportLimit), RequestTimeLimit,
        [returnFunction = std::move(returnFunction)](const std::string& body) {
            if (returnFunction) returnFunction(ColonReply(body));
        },
        [failFunction = std::move(failFunction)](const std::string&) {
            if (failFunction) failFunction();
        });
}

// Unlike CallScript it hands over the reply unsplit and passes the error text on.
Routine Menus::PostScript(std::string script, HttpForm form, TextFunction returnFunction, TextFunction failFunction) {
    return TimedRequest(HttpRequest::Post(BaseURL() + script, form, RequestTransportLimit),
                        RequestTimeLimit, std::move(returnFunction), std::move(failFunction));
}

std::string Menus::Hash(std::string_view str) {
    return wire::Hash(str);
}

std::string Menus::QueryDeviceID() {
    return wire::PlainURLEscape(Settings::DeviceID);
}

// The first field finds `out` empty and gets '?', later ones '&': a=1 and b=2 give "?a=1&b=2".
// Values are escaped but keys are not, so keys must be plain. The views are read only during the
// call, which lets callers pass temporaries.
std::string Menus::Query(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
    std::string out;
    for (const auto& [key, value] : fields) {
        out += out.empty() ? '?' : '&';
        out.append(key);
        out += '=';
        out += wire::PlainURLEscape(value);
    }
    return out;
}
