// The stand-in server's request handling: method, target (path and query), content type and
// form body through the same routing the HTTP layer uses, on in-memory databases, in the relaxed
// and in the strict mode. Input: method, target and content type on their own lines, then the body.
#include <cstdlib>
#include <memory>

#include "FuzzSupport.h"
#include "server/Log.h"
#include "protocol/Wire.h"
#include "server/Service.h"

namespace {
bbserver::Faults faults;
// The service keeps a reference to its settings: they live as long as it does.
bbserver::ServerConfig relaxedConfig, strictConfig;
std::unique_ptr<bbserver::Service> relaxed, strict;

std::unique_ptr<bbserver::Service> Open(bbserver::ServerConfig& config, bool isStrict) {
    config.dbPath = ":memory:";
    config.clock = [] { return int64_t{1700000000}; };
    config.rngSeed = 1;
    config.strict = isStrict;
    config.admin = true;
    config.logRequests = false;
    auto service = std::make_unique<bbserver::Service>(config, faults);
    std::string error;
    if (!service->Open(&error)) {
        std::fprintf(stderr, "server_requests: %s\n", error.c_str());
        std::abort();
    }
    return service;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    bbserver::log::SetInfoEnabled(false);
    relaxed = Open(relaxedConfig, false);
    strict = Open(strictConfig, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto p = fuzz::Pieces(fuzz::Bytes(data, size), 4);
    bbserver::HttpRequest r;
    r.method = p[0];
    r.target = p[1];
    // The HTTP layer hands over the path decoded, "+" kept.
    std::string path = r.target.substr(0, r.target.find('?'));
    std::string plusKept;
    for (char c : path) plusKept += c == '+' ? std::string("%2B") : std::string(1, c);
    r.path = wire::PlainURLUnescape(plusKept);
    r.contentType = p[2];
    r.body = p[3];
    r.bodyTooLarge = r.body.size() > 64 * 1024;
    if (r.bodyTooLarge) r.body.clear();
    r.remoteAddr = "127.0.0.1";
    (void)relaxed->Handle(r);
    (void)strict->Handle(r);
    return 0;
}
