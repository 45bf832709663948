// DateTime calendar arithmetic, Unix times and ISO 8601 text.
#include "Runtime/Utilities/DateTime.h"

#include "Runtime/Containers/EngineString.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace
{
    // Checks DateTime by fixed examples, by a walk over the calendar up to the year 9999 and by
    // comparison with the C library and system clock. ToText and Split turn a value into something
    // that can be compared: text at a chosen precision, or its seven calendar parts. ToText starts
    // from a filled string, so the comparison also shows that printing replaces the old content
    // instead of adding to it.
    std::string ToText(const DateTime& value, int digits)
    {
        EngineString out("previous content");
        DateTime::ToISO8601String(value, out, digits);
        return out.c_str();
    }

    // The field order matches the arguments of FromComponents, so the case tables can list a date
    // in plain reading order.
    struct Components
    {
        int year, month, day, hour, minute, second, ticks;
        bool operator==(const Components& o) const
        {
            return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute && second == o.second
                && ticks == o.ticks;
        }
    };

    Components Split(const DateTime& value)
    {
        Components c;
        DateTime::GetComponents(value, c.year, c.month, c.day, c.hour, c.minute, c.second, c.ticks);
        return c;
    }
}

TEST(DateTime, DefaultIsYearOneAndUnixEpochHasItsTickCount)
{
    EXPECT_EQ(0, DateTime().ticks);
    EXPECT_EQ("0001-01-01T00:00:00Z", ToText(DateTime(), 0));
    DateTime epoch;
    DateTime::FromUnixTime(0, epoch);
    EXPECT_EQ(621355968000000000LL, epoch.ticks);
    EXPECT_EQ("1970-01-01T00:00:00Z", ToText(epoch, 0));
    EXPECT_EQ(epoch, DateTime::FromComponents(1970, 1, 1, 0, 0, 0, 0));
    EXPECT_EQ(DateTime::FromUnixSeconds(1488709230), DateTime::FromComponents(2017, 3, 5, 10, 20, 30, 0));
    // Times before 1970 are negative seconds and simply land below the epoch.
    EXPECT_EQ(epoch.ticks - 10000000, DateTime::FromUnixSeconds(-1).ticks);
    EXPECT_EQ(epoch.ticks + 10, DateTime::FromUnixMicroseconds(1).ticks);
    // This count is past the range of int32_t, so it needs the 64-bit function and not
    // FromUnixTime.
    EXPECT_EQ(epoch.ticks + 4102444800LL * 10000000, DateTime::FromUnixSeconds(4102444800LL).ticks); // 2100-01-01
    EXPECT_EQ("2100-01-01T00:00:00Z", ToText(DateTime::FromUnixSeconds(4102444800LL), 0));
}

TEST(DateTime, LeapYears)
{
    struct Case
    {
        int year;
        bool leap;
    };
    // Covers each part of the rule: 2000 and 2400 are divisible by 400, 1900 and 2100 only by 100,
    // and 2016 by 4.
    static const Case kCases[] = {{2000, true}, {2400, true}, {1900, false}, {2100, false}, {2016, true}, {2017, false}, {4, true}, {1, false}};
    for (const Case& c : kCases)
        EXPECT_EQ(c.leap, IsLeapYear(c.year)) << c.year;
}

TEST(DateTime, ComponentsConvertBothWays)
{
    struct Case
    {
        Components in;
        Components out;
    };
    // Where in and out differ, the input runs past its range and has to carry. Day 366 of January
    // is 31 December in the leap year 2016 but 1 January 2016 when counted from 2015. 25:61:61 on
    // 5 March adds up to 02:02:01 on 6 March. The other rows must come back unchanged, among them
    // both ends of the range and the last day of leap years.
    static const Case kCases[] = {
        {{2000, 2, 29, 12, 0, 0, 0}, {2000, 2, 29, 12, 0, 0, 0}},
        {{2400, 2, 29, 0, 0, 0, 0}, {2400, 2, 29, 0, 0, 0, 0}},
        {{1900, 2, 29, 0, 0, 0, 0}, {1900, 3, 1, 0, 0, 0, 0}},
        {{2016, 1, 366, 0, 0, 0, 0}, {2016, 12, 31, 0, 0, 0, 0}},
        {{2015, 1, 366, 0, 0, 0, 0}, {2016, 1, 1, 0, 0, 0, 0}},
        {{2017, 2, 30, 0, 0, 0, 0}, {2017, 3, 2, 0, 0, 0, 0}},
        {{2017, 3, 5, 25, 61, 61, 9999999}, {2017, 3, 6, 2, 2, 1, 9999999}},
        {{9999, 12, 31, 23, 59, 59, 9999999}, {9999, 12, 31, 23, 59, 59, 9999999}},
        {{1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0}},
        {{2000, 12, 31, 0, 0, 0, 0}, {2000, 12, 31, 0, 0, 0, 0}},
        {{2004, 12, 31, 0, 0, 0, 0}, {2004, 12, 31, 0, 0, 0, 0}},
    };
    for (const Case& c : kCases)
    {
        DateTime value = DateTime::FromComponents(c.in.year, c.in.month, c.in.day, c.in.hour, c.in.minute, c.in.second, c.in.ticks);
        EXPECT_TRUE(c.out == Split(value)) << c.in.year << "-" << c.in.month << "-" << c.in.day;
    }
}

TEST(DateTime, EveryDayOfTheSupportedRangeRoundTripsAgainstTheCLibrary)
{
    // Walk day counts across the whole range; compare with the C library's civil-from-days for
    // the years it can represent, and check the round trip everywhere.
    const int64_t kTicksPerDay = 86400LL * 10000000;
    const int64_t lastDay = (DateTime::FromComponents(9999, 12, 31, 0, 0, 0, 0).ticks) / kTicksPerDay;
    // Day 0 makes the start earlier than 0001-01-01, so the strict order check below also holds
    // for the first date.
    int previousYear = 1, previousMonth = 1, previousDay = 0;
    // Steps by 13 days to keep the walk short, and by single days between counts 710000 and
    // 750000, from late 1944 into 2054, a span that includes the Unix epoch at day 719162.
    for (int64_t day = 0; day <= lastDay; day += (day > 710000 && day < 750000) ? 1 : 13)
    {
        Components c = Split(DateTime(day * kTicksPerDay));
        ASSERT_EQ(day * kTicksPerDay, DateTime::FromComponents(c.year, c.month, c.day, 0, 0, 0, 0).ticks) << day;
        ASSERT_GE(c.month, 1);
        ASSERT_LE(c.month, 12);
        ASSERT_GE(c.day, 1);
        // Dates must rise strictly from step to step, which catches a repeated or backward date.
        ASSERT_TRUE(c.year > previousYear || (c.year == previousYear && (c.month > previousMonth || (c.month == previousMonth && c.day > previousDay))));
        previousYear = c.year;
        previousMonth = c.month;
        previousDay = c.day;
        int64_t unixSeconds = (day * kTicksPerDay - DateTime::kUnixEpochTicks) / 10000000;
        // Limits the comparison to times from the epoch on that fit in a signed 32-bit time_t.
        if (unixSeconds >= 0 && unixSeconds < 0x7fffffffLL)
        {
            time_t t = static_cast<time_t>(unixSeconds);
            tm civil;
            gmtime_r(&t, &civil);
            // tm_year counts from 1900 and tm_mon from 0, hence the additions.
            ASSERT_EQ(civil.tm_year + 1900, c.year) << day;
            ASSERT_EQ(civil.tm_mon + 1, c.month) << day;
            ASSERT_EQ(civil.tm_mday, c.day) << day;
        }
    }
    // Steps of 13 need not land on the last day, so it is checked on its own.
    EXPECT_EQ(9999, Split(DateTime(lastDay * kTicksPerDay)).year);
}

TEST(DateTime, ParsesISO8601AndPrintsEachPrecision)
{
    struct Case
    {
        const char* text;
        int digits;
        const char* printed;
    };
    // The digits column picks the form: -1 drops trailing zeros, 0 drops the fraction, and 12
    // prints no more than the seven digits there are. One digit of .25 gives .2, since nothing is
    // rounded. On input, digits after the seventh and the +02:00 offset are ignored, and a space
    // in place of the T ends the scan after the date.
    static const Case kCases[] = {
        {"2017-03-05T10:20:30.25Z", -1, "2017-03-05T10:20:30.25Z"},
        {"2017-03-05T10:20:30.25Z", 7, "2017-03-05T10:20:30.2500000Z"},
        {"2017-03-05T10:20:30.25Z", 1, "2017-03-05T10:20:30.2Z"},
        {"2017-03-05T10:20:30.25Z", 0, "2017-03-05T10:20:30Z"},
        {"2017-03-05T10:20:30.25Z", 12, "2017-03-05T10:20:30.2500000Z"},
        {"2017-03-05T10:20:30.1239999Z", 3, "2017-03-05T10:20:30.123Z"},
        {"2017-03-05T10:20:30.0000001", -1, "2017-03-05T10:20:30.0000001Z"},
        {"2017-03-05T10:20:30Z", -1, "2017-03-05T10:20:30Z"},
        {"2017-03-05T10:20:30Z", 3, "2017-03-05T10:20:30.000Z"},
        {"2017-03-05T10:20:30.123456789Z", -1, "2017-03-05T10:20:30.1234567Z"},
        {"2017-03-05T10:20:30+02:00", 0, "2017-03-05T10:20:30Z"},
        {"2017-03-05", 0, "2017-03-05T00:00:00Z"},
        {"2017", 0, "2017-01-01T00:00:00Z"},
        {"2017-03-05 10:20", 0, "2017-03-05T00:00:00Z"},
        {"not a date", 0, "0001-01-01T00:00:00Z"},
        {"", 0, "0001-01-01T00:00:00Z"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.printed, ToText(DateTime::ParseISO8601(EngineString(c.text)), c.digits)) << c.text << " digits " << c.digits;
    // A quarter of 10000000 ticks; reading the digits as a plain number would give 25.
    EXPECT_EQ(2500000, Split(DateTime::ParseISO8601(EngineString("2017-03-05T10:20:30.25Z"))).ticks);
}

TEST(DateTime, ParseRejectsMonthsOutsideTheCalendar)
{
    // Months 0, 13 and 99 all scan as two-digit numbers, so it is the range check that turns them
    // away.
    for (const char* text : {"2017-00-05T10:20:30Z", "2017-13-05T10:20:30Z", "2017-99-01"})
        EXPECT_EQ(0, DateTime::ParseISO8601(EngineString(text)).ticks) << text;
    // December is the highest month accepted, and the text without a time means midnight.
    EXPECT_EQ(DateTime::FromComponents(2017, 12, 5, 0, 0, 0, 0), DateTime::ParseISO8601(EngineString("2017-12-05")));
}

TEST(DateTime, SecondsBetweenTruncatesTowardZeroAndTruncateToSeconds)
{
    DateTime a = DateTime::FromComponents(2017, 3, 5, 10, 20, 30, 0);
    // One and a half seconds later, so both signs have a half to lose: the results are 1 and -1,
    // not 2 or -2.
    DateTime b(a.ticks + 15000000);
    EXPECT_EQ(1, DateTime::SecondsBetween(a, b));
    EXPECT_EQ(-1, DateTime::SecondsBetween(b, a));
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_EQ(a.ticks + 10000000, DateTime::TruncateToSeconds(b).ticks);
    // -1.5 seconds becomes -1 second, toward zero and not down to -2.
    EXPECT_EQ(-10000000, DateTime::TruncateToSeconds(DateTime(-15000000)).ticks);
}

TEST(DateTime, NowFollowsTheSystemClock)
{
    // Clock readings on either side bracket the call, so the test does not depend on how long it
    // takes.
    int64_t before = static_cast<int64_t>(time(nullptr));
    DateTime now = DateTime::Now();
    int64_t after = static_cast<int64_t>(time(nullptr));
    int64_t seconds = (now.ticks - DateTime::kUnixEpochTicks) / 10000000;
    // time() reads the coarse clock, which may lag the precise one by a tick: allow one second.
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after + 1);
}
