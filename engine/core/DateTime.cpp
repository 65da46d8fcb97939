/*
 * Turns calendar dates and times into one count of ticks and back, and does arithmetic, formatting
 * and parsing on that count. Parts become ticks through DaysFromCivil and ToTicks; CivilFromTicks
 * is the reverse, run again for each date part asked for, while hours and smaller parts come
 * straight from the ticks by division. Each way of making a DateTime keeps its ticks within
 * 0..MaxTicks, by clamping or by refusing the input, and the divisions and table lookups depend on
 * that. Parsing checks a text's shape first and its ranges last.
 */
#include "engine/core/DateTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"

namespace engine {
namespace {

// Days of the year before each month, with the row picked by IsLeapYear as 0 or 1. The thirteenth
// entry is the year's length: it gives December an end and stops the month search in
// CivilFromTicks.
constexpr int kDaysBefore[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};
// 400 years hold 97 leap days: 400 * 365 + 97 = 146097. The shorter cycles below follow the same
// way, with 24 leap days in 100 years and one in 4.
constexpr int kDaysPer400Years = 146097;
constexpr int kDaysPer100Years = 36524;
constexpr int kDaysPer4Years = 1461;

constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
// In the order of the DayOfWeek enum, whose value is the index in ToString.
constexpr const char* kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Days from 0001-01-01 to the given date. The month indexes the table unchecked, so it must
// already be 1..12.
int64_t DaysFromCivil(int year, int month, int day) {
    const int64_t y = year - 1;
    // The full years before this one give 365 days each plus their leap days. For 2011-01-01, y is
    // 2010: 733650 + 502 - 20 + 5 = 734137.
    return y * 365 + y / 4 - y / 100 + y / 400 + kDaysBefore[DateTime::IsLeapYear(year)][month - 1] + day - 1;
}

struct Civil {
    int year, month, day, dayOfYear;
};

// Takes off whole 400-, 100-, 4- and 1-year cycles in turn, leaving the zero-based day of the year
// in n. Day 734137 gives 5 cycles of 400, none of 100, 2 of 4 and 2 single years: 2000 + 8 + 2 + 1
// = 2011, with n at 0. Ticks must not be negative.
Civil CivilFromTicks(int64_t ticks) {
    int n = static_cast<int>(ticks / TimeSpan::TicksPerDay);
    const int y400 = n / kDaysPer400Years;
    n -= y400 * kDaysPer400Years;
    int y100 = n / kDaysPer100Years;
    // The fourth century of a cycle is one day longer, so day 146096 divides to 4 and would land
    // in the next cycle's first year.
    if (y100 == 4) y100 = 3;  // last day of a 400-year cycle
    n -= y100 * kDaysPer100Years;
    const int y4 = n / kDaysPer4Years;
    n -= y4 * kDaysPer4Years;
    int y1 = n / 365;
    if (y1 == 4) y1 = 3;  // last day of a leap cycle
    n -= y1 * 365;
    const int year = y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1;
    const int* before = kDaysBefore[DateTime::IsLeapYear(year)];
    // With n at 59, a common year stops at March 1 and a leap year at February 29.
    int month = 1;
    while (n >= before[month]) ++month;
    return {year, month, n - before[month - 1] + 1, n + 1};
}

// Ticks for a validated date and time.
int64_t ToTicks(int year, int month, int day, int hour, int minute, int second, int64_t fractionTicks) {
    return DaysFromCivil(year, month, day) * TimeSpan::TicksPerDay + hour * TimeSpan::TicksPerHour +
           minute * TimeSpan::TicksPerMinute + second * TimeSpan::TicksPerSecond + fractionTicks;
}

// TryParse relies on this for all ranges, since its digit readers let through values such as
// minute 99. Hour 24 and second 60 are refused.
bool ValidDateTime(int year, int month, int day, int hour, int minute, int second) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DateTime::DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
           second >= 0 && second <= 59;
}

int64_t ClampTicks(int64_t ticks, std::string_view what) {
    if (ticks < 0 || ticks > DateTime::MaxTicks) {
        Log::Warning(std::string("DateTime: ") + std::string(what) + " out of range, clamped");
        return std::clamp<int64_t>(ticks, 0, DateTime::MaxTicks);
    }
    return ticks;
}

// A sum can overflow only when both operands have the same sign, so the sign of b tells which end
// was passed.
int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

// `value` units of `ticksPerUnit` ticks: the whole units exactly, the fraction truncated to the
// tick, magnitudes beyond `limit` cut to it. False for NaN.
bool UnitsToTicks(double value, int64_t ticksPerUnit, int64_t limit, int64_t& ticks) {
    if (std::isnan(value)) return false;
    const double whole = std::trunc(value);
    // Tested before the cast below, because converting a double outside the int64 range is
    // undefined. Infinities end here too.
    if (std::fabs(whole) > static_cast<double>(limit / ticksPerUnit)) {
        ticks = value < 0 ? -limit : limit;
        return true;
    }
    // Whole units are multiplied as integers, so a large value loses no ticks to double rounding.
    // 1.5 days is 864,000,000,000 + 432,000,000,000. Both parts carry the sign of the value, and
    // the fraction may still pass the int64 limit, hence the saturating sum.
    ticks = SaturatingAdd(static_cast<int64_t>(whole) * ticksPerUnit,
                          static_cast<int64_t>((value - whole) * static_cast<double>(ticksPerUnit)));
    return true;
}

TimeSpan SpanFromUnits(double value, int64_t ticksPerUnit) {
    int64_t ticks = 0;
    if (!UnitsToTicks(value, ticksPerUnit, std::numeric_limits<int64_t>::max(), ticks)) {
        Log::Warning("TimeSpan: NaN given, using zero");
        return TimeSpan();
    }
    return TimeSpan(ticks);
}

// --- parsing ----------------------------------------------------------------------------------

struct Cursor {
    // A view only: the parsed text must outlive the cursor.
    std::string_view s;
    size_t i = 0;

    bool AtEnd() const { return i >= s.size(); }
    // The end reads as a NUL, so Eat fails there for any real character without a check of its
    // own.
    char Peek() const { return AtEnd() ? '\0' : s[i]; }
    bool Eat(char c) {
        if (Peek() != c) return false;
        ++i;
        return true;
    }
    // The count lets TryParse insist on a blank between date and time.
    int SkipBlanks() {
        int n = 0;
        while (!AtEnd() && (s[i] == ' ' || s[i] == '\t')) ++i, ++n;
        return n;
    }
    // minDigits..maxDigits decimal digits.
    bool Number(int minDigits, int maxDigits, int& value) {
        // Stops at maxDigits and leaves further digits unread, so the separator expected next
        // fails: in "1/123/2011" the day reads 12 and then meets a 3. On failure the cursor and
        // value have still moved.
        int n = 0;
        value = 0;
        while (n < maxDigits && !AtEnd() && s[i] >= '0' && s[i] <= '9') {
            value = value * 10 + (s[i] - '0');
            ++i, ++n;
        }
        return n >= minDigits;
    }
};

// "h:mm[:ss[.fffffff]]" and an optional designator. Hour is 24-hour unless a designator follows.
bool ParseTime(Cursor& c, int& hour, int& minute, int& second, int64_t& fraction) {
    // Only the shape is checked here; TryParse checks the ranges afterwards.
    if (!c.Number(1, 2, hour) || !c.Eat(':') || !c.Number(1, 2, minute)) return false;
    second = 0;
    fraction = 0;
    if (c.Eat(':')) {
        if (!c.Number(1, 2, second)) return false;
        if (c.Eat('.')) {
            // Each digit is worth a tenth of the one before: ".25" gives 2,000,000 + 500,000
            // ticks. Digits past the seventh are below a tick, so they are read but dropped.
            int64_t scale = TimeSpan::TicksPerSecond;
            int digits = 0;
            while (!c.AtEnd() && c.Peek() >= '0' && c.Peek() <= '9') {
                if (digits < 7) {
                    scale /= 10;
                    fraction += (c.Peek() - '0') * scale;
                }
                ++digits;
                ++c.i;
            }
            if (digits == 0) return false;
        }
    }
    // Blanks belong to the time only when a designator follows; otherwise the cursor goes back to
    // here.
    const size_t beforeBlanks = c.i;
    c.SkipBlanks();
    const std::string_view rest = c.s.substr(c.i);
    if (rest.size() >= 2 && (rest[1] == 'M' || rest[1] == 'm') &&
        (rest[0] == 'A' || rest[0] == 'a' || rest[0] == 'P' || rest[0] == 'p')) {
        const bool pm = rest[0] == 'P' || rest[0] == 'p';
        // With a designator 12 counts as 0 before the half day is added, so 12 AM becomes 0 and 12
        // PM becomes 12, while "13:00 PM" is refused.
        if (hour > 12) return false;
        if (hour == 12) hour = 0;
        if (pm) hour += 12;
        c.i += 2;
    } else {
        c.i = beforeBlanks;
    }
    return true;
}

// --- formatting -------------------------------------------------------------------------------

void AppendPadded(std::string& out, int64_t value, int width) {
    // The width is a minimum: year 5 at width 4 gives "0005", but 2011 at width 3 stays "2011".
    const std::string digits = text::FormatInt(value);
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<size_t>(width) - digits.size(), '0');
    out += digits;
}

}  // namespace

// --- TimeSpan ---------------------------------------------------------------------------------

TimeSpan TimeSpan::FromMilliseconds(double value) { return SpanFromUnits(value, TicksPerMillisecond); }
TimeSpan TimeSpan::FromSeconds(double value) { return SpanFromUnits(value, TicksPerSecond); }
TimeSpan TimeSpan::FromMinutes(double value) { return SpanFromUnits(value, TicksPerMinute); }
TimeSpan TimeSpan::FromHours(double value) { return SpanFromUnits(value, TicksPerHour); }
TimeSpan TimeSpan::FromDays(double value) { return SpanFromUnits(value, TicksPerDay); }

TimeSpan TimeSpan::operator+(TimeSpan other) const { return TimeSpan(SaturatingAdd(ticks_, other.ticks_)); }
TimeSpan TimeSpan::operator-(TimeSpan other) const { return *this + -other; }
TimeSpan TimeSpan::operator-() const {
    // The lowest int64 has no positive counterpart, so its negation is cut to the highest.
    return TimeSpan(ticks_ == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -ticks_);
}

// --- DateTime ---------------------------------------------------------------------------------

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    // Year and month are clamped before the day, whose upper bound depends on them. An unclamped
    // month 13 would give a length of 0 and an invalid range for std::clamp.
    const int y = std::clamp(year, 1, 9999);
    const int mo = std::clamp(month, 1, 12);
    const int d = std::clamp(day, 1, DaysInMonth(y, mo));
    const int h = std::clamp(hour, 0, 23);
    const int mi = std::clamp(minute, 0, 59);
    const int s = std::clamp(second, 0, 59);
    const int ms = std::clamp(millisecond, 0, 999);
    if (y != year || mo != month || d != day || h != hour || mi != minute || s != second || ms != millisecond) {
        Log::Warning("DateTime: invalid " + text::FormatInt(year) + "-" + text::FormatInt(month) + "-" +
                     text::FormatInt(day) + " " + text::FormatInt(hour) + ":" + text::FormatInt(minute) + ":" +
                     text::FormatInt(second) + "." + text::FormatInt(millisecond) + ", clamped");
    }
    ticks_ = ToTicks(y, mo, d, h, mi, s, ms * TimeSpan::TicksPerMillisecond);
}

// The private constructor takes ticks as they are, so the range has to be settled before calling
// it.
DateTime DateTime::FromTicks(int64_t ticks) { return DateTime(ClampTicks(ticks, "ticks"), 0); }

bool DateTime::IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DateTime::DaysInMonth(int year, int month) {
    if (month < 1 || month > 12) return 0;
    const int* before = kDaysBefore[IsLeapYear(year)];
    return before[month] - before[month - 1];
}

DateTime DateTime::Now() {
    Clock& clock = Clock::Get();
    // The offset is added to the UTC milliseconds, so the result reads as local wall time and
    // keeps no trace of the zone.
    return FromUnixMillis(SaturatingAdd(clock.UtcUnixMillis(), int64_t(clock.LocalOffsetMinutes()) * 60'000));
}

DateTime DateTime::UtcNow() { return FromUnixMillis(Clock::Get().UtcUnixMillis()); }

DateTime DateTime::FromUnixMillis(int64_t millis) {
    // Both bounds are whole milliseconds inside the tick range, so after the clamp the
    // multiplication below cannot overflow. The upper one ends at .999, not at MaxTicks.
    constexpr int64_t minMillis = -UnixEpochTicks / TimeSpan::TicksPerMillisecond;
    constexpr int64_t maxMillis = (MaxTicks - UnixEpochTicks) / TimeSpan::TicksPerMillisecond;
    if (millis < minMillis || millis > maxMillis) {
        Log::Warning("DateTime: Unix time " + text::FormatInt(millis) + " ms out of range, clamped");
        millis = std::clamp(millis, minMillis, maxMillis);
    }
    return DateTime(UnixEpochTicks + millis * TimeSpan::TicksPerMillisecond, 0);
}

int64_t DateTime::ToUnixMillis() const {
    // Each side is divided before subtracting, so times before 1970 round down as well: one tick
    // before the epoch gives -1, where dividing the difference would give 0.
    return ticks_ / TimeSpan::TicksPerMillisecond - UnixEpochTicks / TimeSpan::TicksPerMillisecond;
}

int DateTime::Year() const { return CivilFromTicks(ticks_).year; }
int DateTime::Month() const { return CivilFromTicks(ticks_).month; }
int DateTime::Day() const { return CivilFromTicks(ticks_).day; }
int DateTime::DayOfYear() const { return CivilFromTicks(ticks_).dayOfYear; }
int DateTime::Hour() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerHour) % 24); }
int DateTime::Minute() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerMinute) % 60); }
int DateTime::Second() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerSecond) % 60); }
int DateTime::Millisecond() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerMillisecond) % 1000); }

::engine::DayOfWeek DateTime::DayOfWeek() const {
    // 0001-01-01 was a Monday.
    return static_cast<::engine::DayOfWeek>((ticks_ / TimeSpan::TicksPerDay + 1) % 7);
}

DateTime DateTime::Date() const { return DateTime(ticks_ - ticks_ % TimeSpan::TicksPerDay, 0); }

DateTime DateTime::AddTicks(int64_t ticks) const {
    int64_t r;
    // The overflow test comes first because r holds a wrapped value after an overflow.
    if (__builtin_add_overflow(ticks_, ticks, &r) || r < 0 || r > MaxTicks) {
        Log::Warning("DateTime: result of an addition out of range, clamped");
        // Starting from a valid value, a positive amount can only pass the upper end and a
        // negative one only the lower.
        return DateTime(ticks > 0 ? MaxTicks : 0, 0);
    }
    return DateTime(r, 0);
}

namespace {
// MaxTicks spans the whole range, so cutting a larger amount to it still reaches the same end.
DateTime AddUnits(const DateTime& d, double value, int64_t ticksPerUnit) {
    int64_t ticks = 0;
    if (!UnitsToTicks(value, ticksPerUnit, DateTime::MaxTicks, ticks)) {
        Log::Warning("DateTime: NaN added, value unchanged");
        return d;
    }
    return d.AddTicks(ticks);
}
}  // namespace

DateTime DateTime::AddMilliseconds(double value) const { return AddUnits(*this, value, TimeSpan::TicksPerMillisecond); }
DateTime DateTime::AddSeconds(double value) const { return AddUnits(*this, value, TimeSpan::TicksPerSecond); }
DateTime DateTime::AddMinutes(double value) const { return AddUnits(*this, value, TimeSpan::TicksPerMinute); }
DateTime DateTime::AddHours(double value) const { return AddUnits(*this, value, TimeSpan::TicksPerHour); }
DateTime DateTime::AddDays(double value) const { return AddUnits(*this, value, TimeSpan::TicksPerDay); }

// TryParse reads this form back, less any fraction of a second.
std::string DateTime::ToString() const { return ToString("M/d/yyyy h:mm:ss tt"); }

std::string DateTime::ToString(std::string_view format) const {
    const Civil civil = CivilFromTicks(ticks_);
    const int hour = Hour();
    std::string out;
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        size_t run = 1;
        while (i + run < format.size() && format[i + run] == c) ++run;
        // Caps the padding and keeps the cast in range; the index still advances by the full run.
        const int n = static_cast<int>(std::min<size_t>(run, 16));
        switch (c) {
            case 'y':
                if (n <= 2) AppendPadded(out, civil.year % 100, n);
                else AppendPadded(out, civil.year, n);
                break;
            case 'M':
                if (n <= 2) AppendPadded(out, civil.month, n);
                else if (n == 3) out.append(kMonthNames[civil.month - 1], 3);
                else out += kMonthNames[civil.month - 1];
                break;
            case 'd':
                if (n <= 2) AppendPadded(out, civil.day, n);
                else if (n == 3) out.append(kDayNames[static_cast<int>(DayOfWeek())], 3);
                else out += kDayNames[static_cast<int>(DayOfWeek())];
                break;
            case 'h': AppendPadded(out, hour % 12 == 0 ? 12 : hour % 12, std::min(n, 2)); break;
            case 'H': AppendPadded(out, hour, std::min(n, 2)); break;
            case 'm': AppendPadded(out, Minute(), std::min(n, 2)); break;
            case 's': AppendPadded(out, Second(), std::min(n, 2)); break;
            case 't':
                if (n == 1) out += hour < 12 ? 'A' : 'P';
                else out += hour < 12 ? "AM" : "PM";
                break;
            case 'f':
            case 'F': {
                const int digits = std::min(n, 7);
                // Seven digits of ticks below the second, cut rather than rounded to the wanted
                // count. For "fff", 50,000 ticks become 5 and are padded to "005".
                int64_t fraction = ticks_ % TimeSpan::TicksPerSecond;
                for (int k = digits; k < 7; ++k) fraction /= 10;
                std::string text;
                AppendPadded(text, fraction, digits);
                if (c == 'F') {
                    while (!text.empty() && text.back() == '0') text.pop_back();
                    // A dropped fraction takes a point written just before it along.
                    if (text.empty() && !out.empty() && out.back() == '.') out.pop_back();
                }
                out += text;
                break;
            }
            case '\'':
            case '"': {
                // A missing closing quote makes the rest of the format literal. The index is set
                // here rather than by the run, which for an empty pair of quotes already covers
                // both.
                const size_t close = format.find(c, i + 1);
                const size_t end = close == std::string_view::npos ? format.size() : close;
                out.append(format.substr(i + 1, end - i - 1));
                i = close == std::string_view::npos ? format.size() : close + 1;
                continue;
            }
            case '\\':
                if (i + 1 < format.size()) out += format[i + 1];
                // A backslash at the very end writes nothing, and the index passing the size just
                // ends the loop.
                i += 2;
                continue;
            case '%':
                // The next specifier stands alone; nothing to write for the sign itself.
                i += 1;
                continue;
            default:
                out.append(run, c);
                break;
        }
        i += run;
    }
    return out;
}

bool DateTime::TryParse(std::string_view text, DateTime& result) {
    Cursor c{text};
    c.SkipBlanks();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int64_t fraction = 0;

    const size_t start = c.i;
    int first = 0;
    if (!c.Number(1, 4, first)) return false;
    // The digit count decides what the first number may be: one or two for a month, exactly four
    // for a year.
    const size_t firstDigits = c.i - start;
    if (c.Eat('/')) {
        // M/d/yyyy
        month = first;
        if (firstDigits > 2 || !c.Number(1, 2, day) || !c.Eat('/')) return false;
        if (!c.Number(4, 4, year)) return false;
        // Trailing blanks alone are fine. Text directly after the year is not read as a time and
        // fails the end check below.
        if (c.SkipBlanks() > 0 && !c.AtEnd())
            if (!ParseTime(c, hour, minute, second, fraction)) return false;
    } else if (firstDigits == 4 && c.Eat('-')) {
        // yyyy-MM-dd
        year = first;
        if (!c.Number(2, 2, month) || !c.Eat('-') || !c.Number(2, 2, day)) return false;
        if (c.Eat('T')) {
            // After a T the time is required, so "2011-01-01T" fails.
            if (!ParseTime(c, hour, minute, second, fraction)) return false;
        } else if (c.SkipBlanks() > 0 && !c.AtEnd()) {
            if (!ParseTime(c, hour, minute, second, fraction)) return false;
        }
    } else {
        return false;
    }
    c.SkipBlanks();
    if (!c.AtEnd()) return false;
    // Impossible dates such as 2023-02-30 are refused, not clamped as in the constructor. The
    // result is written only after this last check.
    if (!ValidDateTime(year, month, day, hour, minute, second)) return false;
    result = DateTime(ToTicks(year, month, day, hour, minute, second, fraction), 0);
    return true;
}

}  // namespace engine
