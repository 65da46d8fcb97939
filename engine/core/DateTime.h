#pragma once
// Calendar date and time of day, kept as ticks of 100 ns since 0001-01-01 00:00:00 (proleptic
// Gregorian calendar), with no time zone: a wall-clock value, as the game's rules use dates.
// Texts use the "en-US" conventions the save file holds ("1/1/2011 1:00:00 AM").
//
// Nothing here throws: values outside 0001-01-01 .. 9999-12-31 23:59:59.9999999 are clamped to
// that range with a warning in the log.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

enum class DayOfWeek { Sunday = 0, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

struct TimeSpan {
    static constexpr int64_t TicksPerMillisecond = 10'000;
    static constexpr int64_t TicksPerSecond = 10'000'000;
    static constexpr int64_t TicksPerMinute = 600'000'000;
    static constexpr int64_t TicksPerHour = 36'000'000'000;
    static constexpr int64_t TicksPerDay = 864'000'000'000;

    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(int64_t ticks) : ticks_(ticks) {}

    static constexpr TimeSpan FromTicks(int64_t ticks) { return TimeSpan(ticks); }
    // The product is truncated to whole ticks; NaN gives zero, overflow the largest span.
    static TimeSpan FromMilliseconds(double value);
    static TimeSpan FromSeconds(double value);
    static TimeSpan FromMinutes(double value);
    static TimeSpan FromHours(double value);
    static TimeSpan FromDays(double value);

    constexpr int64_t Ticks() const { return ticks_; }
    // Components; a negative span has negative components.
    constexpr int Days() const { return static_cast<int>(ticks_ / TicksPerDay); }
    constexpr int Hours() const { return static_cast<int>((ticks_ / TicksPerHour) % 24); }
    constexpr int Minutes() const { return static_cast<int>((ticks_ / TicksPerMinute) % 60); }
    constexpr int Seconds() const { return static_cast<int>((ticks_ / TicksPerSecond) % 60); }
    constexpr int Milliseconds() const { return static_cast<int>((ticks_ / TicksPerMillisecond) % 1000); }

    constexpr double TotalDays() const { return static_cast<double>(ticks_) / TicksPerDay; }
    constexpr double TotalHours() const { return static_cast<double>(ticks_) / TicksPerHour; }
    constexpr double TotalMinutes() const { return static_cast<double>(ticks_) / TicksPerMinute; }
    constexpr double TotalSeconds() const { return static_cast<double>(ticks_) / TicksPerSecond; }
    constexpr double TotalMilliseconds() const { return static_cast<double>(ticks_) / TicksPerMillisecond; }

    // Saturating at the int64 range.
    TimeSpan operator+(TimeSpan other) const;
    TimeSpan operator-(TimeSpan other) const;
    TimeSpan operator-() const;

    constexpr auto operator<=>(const TimeSpan&) const = default;

private:
    int64_t ticks_ = 0;
};

class DateTime {
public:
    static constexpr int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
    static constexpr int64_t UnixEpochTicks = 621'355'968'000'000'000;

    // 0001-01-01 00:00:00.
    constexpr DateTime() = default;
    // Out-of-range parts are clamped one by one (month to 1..12, day to the month's length,
    // hour to 0..23, ...) and a warning is logged: 2023-02-30 becomes 2023-02-28.
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0);

    static DateTime FromTicks(int64_t ticks);
    static constexpr DateTime MinValue() { return DateTime(); }
    static DateTime MaxValue() { return FromTicks(MaxTicks); }
    static bool IsLeapYear(int year);
    // 0 for a month outside 1..12.
    static int DaysInMonth(int year, int month);

    // Local wall time and UTC, from engine::Clock.
    static DateTime Now();
    static DateTime UtcNow();
    // Milliseconds since 1970-01-01 00:00:00 (no time zone applied either way).
    static DateTime FromUnixMillis(int64_t millis);
    int64_t ToUnixMillis() const;

    int64_t Ticks() const { return ticks_; }
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Millisecond() const;
    ::engine::DayOfWeek DayOfWeek() const;
    int DayOfYear() const;  // 1..366
    DateTime Date() const;  // midnight of the same day

    // Fractional amounts are exact to the tick (the remainder below a tick is dropped).
    DateTime AddTicks(int64_t ticks) const;
    DateTime AddMilliseconds(double value) const;
    DateTime AddSeconds(double value) const;
    DateTime AddMinutes(double value) const;
    DateTime AddHours(double value) const;
    DateTime AddDays(double value) const;
    DateTime Add(TimeSpan span) const { return AddTicks(span.Ticks()); }

    DateTime operator+(TimeSpan span) const { return AddTicks(span.Ticks()); }
    DateTime operator-(TimeSpan span) const { return AddTicks(-span.Ticks()); }
    TimeSpan operator-(const DateTime& other) const { return TimeSpan(ticks_ - other.ticks_); }
    constexpr auto operator<=>(const DateTime&) const = default;

    // "en-US" general date and long time: "M/d/yyyy h:mm:ss tt", e.g. "1/1/2011 1:00:00 AM".
    std::string ToString() const;
    // Custom format: yyyy yy y, MM M, MMM MMMM (English month names), dd d, ddd dddd (day
    // names), HH H, hh h, mm m, ss s, tt t, f..fffffff and F..FFFFFFF (fractions), ':' and '/',
    // 'quoted' or "quoted" literals, \x for a literal x, %x for a lone specifier. Any other
    // character is copied. Single letters are always custom specifiers ("d" gives the day).
    std::string ToString(std::string_view format) const;

    // Accepts, with blanks around: "M/d/yyyy", optionally followed by a time "h:mm[:ss[.f]]"
    // with "AM"/"PM" (any letter case) or "H:mm[:ss[.f]]" on the 24-hour clock; and ISO
    // "yyyy-MM-dd" optionally followed by " HH:mm:ss" or "THH:mm:ss" (fraction allowed).
    // Anything else, or an impossible date or time, gives false and leaves `result` unchanged.
    static bool TryParse(std::string_view text, DateTime& result);

private:
    constexpr explicit DateTime(int64_t ticks, int) : ticks_(ticks) {}
    int64_t ticks_ = 0;
};

}  // namespace engine
