#pragma once
// The only way engine and game code read the wall clock; tests install their own.
#include <cstdint>
#include <memory>

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary start, monotonic.
    virtual double RealtimeSeconds() = 0;
    // Milliseconds since 1970-01-01 00:00:00 UTC.
    virtual int64_t UtcUnixMillis() = 0;
    // Offset of local time from UTC, in minutes.
    virtual int LocalOffsetMinutes() = 0;

    static Clock& Get();
    // Installs a clock (nullptr restores the system clock).
    static void Set(std::shared_ptr<Clock> clock);
};

// A clock that only moves when told to (tests, headless runs).
class ManualClock : public Clock {
public:
    double realtime = 0;
    int64_t unixMillis = 1767225600000;  // 2026-01-01 00:00:00 UTC
    int offsetMinutes = 0;
    double RealtimeSeconds() override { return realtime; }
    int64_t UtcUnixMillis() override { return unixMillis; }
    int LocalOffsetMinutes() override { return offsetMinutes; }
    void Advance(double seconds) {
        realtime += seconds;
        unixMillis += static_cast<int64_t>(seconds * 1000.0);
    }
};

}  // namespace engine
