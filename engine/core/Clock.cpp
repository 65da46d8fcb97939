/*
 * Supplies the process-wide clock, a system one until Set replaces it.
 */
#include "engine/core/Clock.h"

#include <chrono>
#include <ctime>

namespace engine {
namespace {
class SystemClock : public Clock {
public:
    double RealtimeSeconds() override {
        using namespace std::chrono;
        // Counts from this object's construction, so restoring the system clock starts again near
        // zero.
        return duration<double>(steady_clock::now() - start_).count();
    }
    int64_t UtcUnixMillis() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
    int LocalOffsetMinutes() override {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // tm_gmtoff is in seconds east of UTC: 19800 gives 330, -12600 gives -210.
        return static_cast<int>(local.tm_gmtoff / 60);
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

std::shared_ptr<Clock>& Current() {
    static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}
}  // namespace

// The reference is valid only while that clock stays installed, since Set may destroy it.
Clock& Clock::Get() { return *Current(); }
void Clock::Set(std::shared_ptr<Clock> clock) {
    Current() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

}  // namespace engine
