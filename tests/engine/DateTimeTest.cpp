/*
 * Checks a calendar date type and its time spans against dates worked out by hand, mostly as
 * tables of input and expected value run through one loop. The dates sit where calendar code tends
 * to slip: leap days, century years, year ends and both ends of the range. Values out of range are
 * pulled to the nearest valid one with a warning, which a log capture counts, while text that
 * cannot be parsed returns false and leaves the target alone. One fixture puts a manual clock in
 * place of the shared one, so that the current time is known to the millisecond.
 */
#include "engine/core/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"

using namespace engine;

namespace {

TEST(DateTime, CalendarParts) {
    struct Case {
        DateTime date;
        int year, month, day, hour, minute, second, millisecond;
        DayOfWeek weekday;
        int dayOfYear;
    };
    // 2000 is divisible by 400 and a leap year, so it ends on day 366; 1900 is not, so March 1 is
    // day 31 + 28 + 1 = 60, the same number as February 29 in 2024. A default date is the first
    // day of year 1.
    const Case cases[] = {
        {DateTime(2011, 1, 1, 1), 2011, 1, 1, 1, 0, 0, 0, DayOfWeek::Saturday, 1},
        {DateTime(2024, 2, 29, 23, 59, 58, 999), 2024, 2, 29, 23, 59, 58, 999, DayOfWeek::Thursday, 60},
        {DateTime(2000, 12, 31), 2000, 12, 31, 0, 0, 0, 0, DayOfWeek::Sunday, 366},
        {DateTime(1900, 3, 1), 1900, 3, 1, 0, 0, 0, 0, DayOfWeek::Thursday, 60},
        {DateTime(1970, 1, 1), 1970, 1, 1, 0, 0, 0, 0, DayOfWeek::Thursday, 1},
        {DateTime(), 1, 1, 1, 0, 0, 0, 0, DayOfWeek::Monday, 1},
        {DateTime::MaxValue(), 9999, 12, 31, 23, 59, 59, 999, DayOfWeek::Friday, 365},
    };
    for (const Case& c : cases) {
        // Names the date in each failure message, since the checks below do not print which row
        // they belong to.
        SCOPED_TRACE(c.date.ToString());
        EXPECT_EQ(c.date.Year(), c.year);
        EXPECT_EQ(c.date.Month(), c.month);
        EXPECT_EQ(c.date.Day(), c.day);
        EXPECT_EQ(c.date.Hour(), c.hour);
        EXPECT_EQ(c.date.Minute(), c.minute);
        EXPECT_EQ(c.date.Second(), c.second);
        EXPECT_EQ(c.date.Millisecond(), c.millisecond);
        EXPECT_EQ(c.date.DayOfWeek(), c.weekday);
        EXPECT_EQ(c.date.DayOfYear(), c.dayOfYear);
        // Date() keeps the day and drops the time.
        EXPECT_EQ(c.date.Date(), DateTime(c.year, c.month, c.day));
    }
    EXPECT_EQ(DateTime(1970, 1, 1).Ticks(), DateTime::UnixEpochTicks);
}

TEST(DateTime, InvalidPartsAreClampedWithAWarning) {
    LogCapture log;
    EXPECT_EQ(DateTime(2023, 2, 30), DateTime(2023, 2, 28));
    // Four parts are wrong here: year 0 becomes 1, month 13 becomes 12, hour 24 becomes 23 and
    // minute -1 becomes 0. They give one warning together, so the count with the line above is 2.
    EXPECT_EQ(DateTime(0, 13, 1, 24, -1), DateTime(1, 12, 1, 23, 0));
    EXPECT_EQ(log.Count(LogType::Warning), 2);
    log.Clear();
    // A real leap day must pass unchanged and without a warning.
    EXPECT_EQ(DateTime(2024, 2, 29), DateTime::FromTicks(DateTime(2024, 2, 29).Ticks()));
    EXPECT_EQ(log.Count(LogType::Warning), 0);
}

TEST(DateTime, EnUsText) {
    struct Case {
        DateTime date;
        const char* text;
    };
    // Midnight and noon are both written as 12, with AM and PM; the year is padded to four digits,
    // other date parts are not.
    const Case cases[] = {
        {DateTime(2011, 1, 1, 1, 0, 0), "1/1/2011 1:00:00 AM"},  // the save store's missing-date value
        {DateTime(2026, 12, 31, 23, 59, 59), "12/31/2026 11:59:59 PM"},
        {DateTime(2020, 6, 5, 0, 5, 9), "6/5/2020 12:05:09 AM"},
        {DateTime(2020, 6, 5, 12, 0, 0), "6/5/2020 12:00:00 PM"},
        {DateTime(2020, 1, 2, 3, 4, 5, 678), "1/2/2020 3:04:05 AM"},  // fraction dropped
        {DateTime(), "1/1/0001 12:00:00 AM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.date.ToString(), c.text);
        DateTime back;
        ASSERT_TRUE(DateTime::TryParse(c.text, back)) << c.text;
        // The text has no milliseconds, so they are taken off before the round trip is compared:
        // .678 comes back as .000.
        EXPECT_EQ(back, c.date.AddMilliseconds(-c.date.Millisecond())) << c.text;
    }
}

TEST(DateTime, ParsesEnUsAndIsoTexts) {
    struct Case {
        const char* text;
        DateTime expected;
    };
    // The marker may be lower case, and without one the hour counts from 0 to 23. Outer blanks are
    // skipped, and the ISO fraction .25 is 250 ms, not 25.
    const Case cases[] = {
        {"12/31/2026 11:59:59 pm", DateTime(2026, 12, 31, 23, 59, 59)},
        {"3/5/2024", DateTime(2024, 3, 5)},
        {"03/05/2024 1:45 PM", DateTime(2024, 3, 5, 13, 45)},
        {"3/5/2024 13:45:00", DateTime(2024, 3, 5, 13, 45)},
        {"3/5/2024 0:00:01", DateTime(2024, 3, 5, 0, 0, 1)},
        {"  2/29/2024 12:30:00 AM  ", DateTime(2024, 2, 29, 0, 30)},
        {"2024-03-05", DateTime(2024, 3, 5)},
        {"2024-03-05 13:45:10", DateTime(2024, 3, 5, 13, 45, 10)},
        {"2024-03-05T13:45:10", DateTime(2024, 3, 5, 13, 45, 10)},
        {"2024-03-05T13:45:10.25", DateTime(2024, 3, 5, 13, 45, 10, 250)},
    };
    for (const Case& c : cases) {
        DateTime parsed;
        ASSERT_TRUE(DateTime::TryParse(c.text, parsed)) << c.text;
        EXPECT_EQ(parsed, c.expected) << c.text;
    }

    // Each text is a near miss: a day the month lacks, hour 13 with PM, a year of two or five
    // digits, an hour without minutes, an ISO date without leading zeros, or something left over
    // at the end.
    const char* bad[] = {
        "", "garbage", "13/1/2020", "2/30/2023", "2/29/2023 1:00:00 AM", "1/1/2011 25:00:00",
        "1/1/2011 13:00:00 PM", "1/1/2011 1:60:00", "1/1/11", "1/1/10000", "2024-3-5", "2024-03-05x",
        "1/1/2011 1:00:00 AM x", "1/1/20111", "1/1/2011 1", "1/1/2011T1:00:00", "1/1/2011 1:00:00.",
    };
    // An odd date rather than the default one, so that a parser that resets its result on failure
    // is caught too.
    const DateTime untouched(1999, 9, 9);
    for (const char* text : bad) {
        DateTime parsed = untouched;
        EXPECT_FALSE(DateTime::TryParse(text, parsed)) << text;
        EXPECT_EQ(parsed, untouched) << text;
    }
}

TEST(DateTime, CustomFormats) {
    // Single digits show the zero padding, the afternoon hour tells HH from h, and 45 ms needs a
    // leading zero in the fraction.
    const DateTime d(2024, 3, 5, 14, 7, 9, 45);  // a Tuesday
    struct Case {
        const char* format;
        const char* text;
    };
    // Quotes and a backslash mark literal text, and % lets a single letter stand alone as a
    // format. FFF drops trailing zeros where fff keeps them.
    const Case cases[] = {
        {"MM/dd/yyyy", "03/05/2024"},
        {"M/d/yy", "3/5/24"},
        {"HH:mm:ss", "14:07:09"},
        {"h:m:s tt", "2:7:9 PM"},
        {"hh t", "02 P"},
        {"yyyy-MM-ddTHH:mm:ss.fff", "2024-03-05T14:07:09.045"},
        {"ss.FFF", "09.045"},
        {"dddd, MMMM d", "Tuesday, March 5"},
        {"ddd MMM", "Tue Mar"},
        {"'Day' d", "Day 5"},
        {"\\d d", "d 5"},
        {"%d", "5"},
    };
    for (const Case& c : cases) EXPECT_EQ(d.ToString(c.format), c.text) << c.format;
    EXPECT_EQ(DateTime(2011, 1, 1).ToString("MM/dd/yyyy"), "01/01/2011");
    // With no fraction to show, FFF writes nothing and takes the point before it away as well.
    EXPECT_EQ(DateTime(2011, 1, 1, 0, 0, 3).ToString("s.FFF"), "3");
}

TEST(DateTime, AddCrossesMonthYearAndLeapDays) {
    struct Case {
        DateTime start;
        double seconds;
        DateTime expected;
    };
    // The same step from February 28 lands on the 29th in 2024 and 2000, but on March 1 in 2023
    // and 1900. The last row spans 56 years with 14 leap days, 20454 days of 86400 seconds.
    const Case cases[] = {
        {DateTime(2011, 1, 31, 23, 59, 59), 1, DateTime(2011, 2, 1)},
        {DateTime(2024, 2, 28, 23, 59, 59), 1, DateTime(2024, 2, 29)},
        {DateTime(2023, 2, 28, 23, 59, 59), 1, DateTime(2023, 3, 1)},
        {DateTime(2000, 2, 28), 86400, DateTime(2000, 2, 29)},
        {DateTime(1900, 2, 28), 86400, DateTime(1900, 3, 1)},
        {DateTime(2026, 12, 31, 23, 59, 59), 1, DateTime(2027, 1, 1)},
        {DateTime(2024, 3, 1), -1, DateTime(2024, 2, 29, 23, 59, 59)},
        {DateTime(2024, 1, 1), 366.0 * 86400, DateTime(2025, 1, 1)},
        {DateTime(2024, 1, 1), 1.5, DateTime(2024, 1, 1, 0, 0, 1, 500)},
        {DateTime(1970, 1, 1), 1767225600, DateTime(2026, 1, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.start.AddSeconds(c.seconds), c.expected) << c.start.ToString() << " + " << c.seconds;

    const DateTime d(2024, 2, 28, 12);
    // From noon on the 28th, a day and a half crosses the leap day and ends at midnight on March
    // 1.
    EXPECT_EQ(d.AddDays(1.5), DateTime(2024, 3, 1));
    EXPECT_EQ(d.AddHours(-36), DateTime(2024, 2, 27));
    EXPECT_EQ(d.AddMinutes(90), DateTime(2024, 2, 28, 13, 30));
    EXPECT_EQ(d.AddMilliseconds(1), DateTime(2024, 2, 28, 12, 0, 0, 1));
    EXPECT_EQ(d.AddTicks(TimeSpan::TicksPerSecond), DateTime(2024, 2, 28, 12, 0, 1));
    EXPECT_EQ(d + TimeSpan::FromHours(12), DateTime(2024, 2, 29));
    EXPECT_EQ(d - TimeSpan::FromDays(28), DateTime(2024, 1, 31, 12));
    // Single-precision sums, as the server clock forms them.
    EXPECT_EQ(DateTime(2024, 1, 1).AddSeconds(12.5f), DateTime(2024, 1, 1, 0, 0, 12, 500));
}

TEST(DateTime, AdditionsOutOfRangeClamp) {
    LogCapture log;
    EXPECT_EQ(DateTime::MaxValue().AddSeconds(10), DateTime::MaxValue());
    EXPECT_EQ(DateTime::MinValue().AddDays(-1), DateTime::MinValue());
    // Sums this large must be limited before they become whole ticks, since converting a double
    // outside the integer's range is undefined.
    EXPECT_EQ(DateTime(2024, 1, 1).AddSeconds(1e300), DateTime::MaxValue());
    EXPECT_EQ(DateTime(2024, 1, 1).AddSeconds(-INFINITY), DateTime::MinValue());
    // NaN has no direction to clamp to, so the date stays as it was, still with a warning.
    EXPECT_EQ(DateTime(2024, 1, 1).AddSeconds(NAN), DateTime(2024, 1, 1));
    EXPECT_EQ(DateTime(2024, 1, 1).AddTicks(INT64_MAX), DateTime::MaxValue());
    EXPECT_EQ(DateTime::FromTicks(-5), DateTime::MinValue());
    // One for each line above, the call on FromTicks included.
    EXPECT_EQ(log.Count(LogType::Warning), 7);
}

TEST(DateTime, SubtractionGivesSpans) {
    // Two days, because the leap day lies between.
    const TimeSpan two = DateTime(2024, 3, 1) - DateTime(2024, 2, 28);
    EXPECT_EQ(two.TotalSeconds(), 172800.0);
    EXPECT_EQ(two.TotalDays(), 2.0);
    EXPECT_EQ(two.TotalHours(), 48.0);
    EXPECT_EQ((DateTime(2024, 2, 28) - DateTime(2024, 3, 1)).TotalSeconds(), -172800.0);
    EXPECT_EQ((DateTime(2024, 1, 1, 0, 0, 1, 250) - DateTime(2024, 1, 1)).TotalMilliseconds(), 1250.0);

    struct Case {
        TimeSpan span;
        int days, hours, minutes, seconds;
    };
    // Parts are cut toward zero and share the sign of the span: -90 s is -1 minute and -30
    // seconds, not -2 and 30. 3725 s is 3600 + 2 * 60 + 5.
    const Case cases[] = {
        {TimeSpan::FromSeconds(3725), 0, 1, 2, 5},
        {TimeSpan::FromSeconds(-90), 0, 0, -1, -30},
        {TimeSpan::FromDays(1.75), 1, 18, 0, 0},
        {TimeSpan::FromMinutes(61.5), 0, 1, 1, 30},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.span.Days(), c.days);
        EXPECT_EQ(c.span.Hours(), c.hours);
        EXPECT_EQ(c.span.Minutes(), c.minutes);
        EXPECT_EQ(c.span.Seconds(), c.seconds);
    }
    // A tick is 100 ns, so 1.5 ms is 15000 ticks and the fraction survives.
    EXPECT_EQ(TimeSpan::FromMilliseconds(1.5).Ticks(), 15000);
    // Too long a span stops at the largest tick count.
    EXPECT_EQ(TimeSpan::FromSeconds(1e300), TimeSpan(INT64_MAX));
    EXPECT_LT(TimeSpan::FromSeconds(1), TimeSpan::FromMinutes(1));
    EXPECT_EQ(-TimeSpan::FromSeconds(5), TimeSpan::FromSeconds(-5));
    // Opened after the oversized span above, so the one warning counted comes from NaN, which
    // gives an empty span.
    LogCapture log;
    EXPECT_EQ(TimeSpan::FromSeconds(NAN), TimeSpan());
    EXPECT_EQ(log.Count(LogType::Warning), 1);
}

class DateTimeClock : public ::testing::Test {
protected:
    // The clock is shared by the whole process, so it has to be cleared again or later tests would
    // see this frozen time. The fixture keeps its own pointer to move the time while a test runs.
    void SetUp() override { Clock::Set(clock_); }
    void TearDown() override { Clock::Set(nullptr); }
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

TEST_F(DateTimeClock, NowFollowsTheClock) {
    clock_->unixMillis = 1767225600000;  // 2026-01-01 00:00:00 UTC
    clock_->offsetMinutes = 120;
    // The offset touches Now and not UtcNow: 120 minutes turn midnight into 02:00.
    EXPECT_EQ(DateTime::UtcNow(), DateTime(2026, 1, 1));
    EXPECT_EQ(DateTime::Now(), DateTime(2026, 1, 1, 2));
    clock_->Advance(90.5);
    EXPECT_EQ(DateTime::Now(), DateTime(2026, 1, 1, 2, 1, 30, 500));
    // The change counts at once. UTC is 00:01:30.5 by now, and five hours earlier falls on the
    // last day of the year before.
    clock_->offsetMinutes = -300;
    EXPECT_EQ(DateTime::Now(), DateTime(2025, 12, 31, 19, 1, 30, 500));
}

TEST(DateTime, UnixMillis) {
    EXPECT_EQ(DateTime::FromUnixMillis(0), DateTime(1970, 1, 1));
    EXPECT_EQ(DateTime::FromUnixMillis(1767225600123), DateTime(2026, 1, 1, 0, 0, 0, 123));
    EXPECT_EQ(DateTime(2026, 1, 1, 0, 0, 0, 123).ToUnixMillis(), 1767225600123);
    // One tick before 1970 is a small part of a millisecond; cutting toward zero would give 0 and
    // place it after the epoch.
    EXPECT_EQ(DateTime::FromTicks(DateTime::UnixEpochTicks - 1).ToUnixMillis(), -1);  // floor
    EXPECT_EQ(DateTime(1969, 12, 31, 23, 59, 59).ToUnixMillis(), -1000);
    LogCapture log;
    // A millisecond has 10000 ticks, so the last whole one starts 9999 ticks before the maximum.
    EXPECT_EQ(DateTime::FromUnixMillis(INT64_MAX), DateTime::FromTicks(DateTime::MaxTicks - 9999));
    EXPECT_EQ(log.Count(LogType::Warning), 1);
}

}  // namespace
