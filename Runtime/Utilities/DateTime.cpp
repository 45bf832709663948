// Calendar arithmetic and text forms of DateTime.
#include "Runtime/Utilities/DateTime.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/Format.h"

#include <cstdio>
#include <cstring>
#include <sys/time.h>

namespace
{
    // Converts between a 64-bit tick count and calendar parts, Unix times and ISO 8601 text. The
    // count is the only state: FromComponents and GetComponents carry the calendar rules, and the
    // parser and printer go through them. Table rows are chosen by leap year, row 1 being the leap
    // one.
    constexpr int kDaysBeforeMonth[2][12] = {
        {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
        {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
    };
    constexpr int kDaysInMonth[2][12] = {
        {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
        {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    };
    constexpr int kFractionDigits = 7;

    inline int64_t DaysBeforeYear(int64_t year)
    {
        // Counts the full years before this one, with their leap days. Year 1 gives 0, and 1970
        // gives 719162.
        int64_t y = year - 1;
        return 365 * y + y / 4 - y / 100 + y / 400;
    }
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

DateTime DateTime::FromComponents(int year, int month, int day, int hour, int minute, int second, int ticksInSecond)
{
    // month must be 1 to 12 because it indexes the table, but day may run over: 30 February 2017
    // is 31 + 30 - 1 = 60 days into the year, which is 2 March.
    int64_t days = DaysBeforeYear(year) + kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0][month - 1] + day - 1;
    int64_t ticks = (((days * 24 + hour) * 60 + minute) * 60 + second) * kTicksPerSecond + ticksInSecond;
    return DateTime(ticks);
}

void DateTime::GetComponents(const DateTime& dateTime, int& year, int& month, int& day, int& hour, int& minute,
    int& second, int& ticksInSecond)
{
    // The split expects a count of zero or more, since the remainders below take the sign of a
    // negative one.
    int64_t wholeSeconds = dateTime.ticks / kTicksPerSecond;
    ticksInSecond = static_cast<int>(dateTime.ticks % kTicksPerSecond);
    second = static_cast<int>(wholeSeconds % 60);
    int64_t minutes = wholeSeconds / 60;
    minute = static_cast<int>(minutes % 60);
    int64_t hours = minutes / 60;
    hour = static_cast<int>(hours % 24);
    int64_t days = hours / 24;

    // The estimate is the true year or one past it (late in December of some years).
    int64_t y = (days * 400 + 97) / 146097 + 1;
    while (y > 1 && DaysBeforeYear(y) > days)
        --y;
    int64_t dayOfYear = days - DaysBeforeYear(y);
    int m = 0;
    for (;;)
    {
        int length = kDaysInMonth[IsLeapYear(static_cast<int>(y)) ? 1 : 0][m];
        if (dayOfYear < length)
            break;
        dayOfYear -= length;
        // Carries into the next year when the estimate falls short. Day 1095, 1 January of year 4,
        // gives y = 3 and dayOfYear 365; taking off twelve months leaves 0 in January of year 4.
        if (++m == 12)
        {
            m = 0;
            ++y;
        }
    }
    year = static_cast<int>(y);
    month = m + 1;
    day = static_cast<int>(dayOfYear) + 1;
}

void DateTime::FromUnixTime(int32_t seconds, DateTime& out)
{
    out = FromUnixSeconds(seconds);
}

DateTime DateTime::FromUnixSeconds(int64_t seconds)
{
    return DateTime(seconds * kTicksPerSecond + kUnixEpochTicks);
}

DateTime DateTime::FromUnixMicroseconds(int64_t microseconds)
{
    return DateTime(microseconds * 10 + kUnixEpochTicks);
}

DateTime DateTime::Now()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return FromUnixMicroseconds(static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec);
}

int64_t DateTime::SecondsBetween(const DateTime& a, const DateTime& b)
{
    return (b.ticks - a.ticks) / kTicksPerSecond;
}

DateTime DateTime::TruncateToSeconds(const DateTime& dateTime)
{
    // The remainder has the sign of ticks, so negative counts also move toward zero.
    return DateTime(dateTime.ticks - dateTime.ticks % kTicksPerSecond);
}

DateTime DateTime::ParseISO8601(const EngineString& text)
{
    unsigned year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    char fraction[kFractionDigits + 1] = {};
    // Scanning stops at the first mismatch and the remaining fields keep their defaults, so "2017"
    // means midnight on 1 January.
    sscanf(text.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u.%7[0-9]", &year, &month, &day, &hour, &minute, &second, fraction);
    // The month indexes the days-before-month table: text naming no real month is rejected.
    if (month < 1 || month > 12)
        return DateTime();
    size_t digits = strlen(fraction);
    // Pads on the right because the digits are a decimal fraction: "25" becomes "2500000", a
    // quarter second in ticks.
    for (size_t i = digits; i < kFractionDigits; ++i)
        fraction[i] = '0';
    fraction[kFractionDigits] = 0;
    int ticksInSecond = 0;
    for (int i = 0; i < kFractionDigits; ++i)
        ticksInSecond = ticksInSecond * 10 + (fraction[i] - '0');
    // Only the month was checked; other parts past their range simply carry over.
    return FromComponents(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), static_cast<int>(hour),
        static_cast<int>(minute), static_cast<int>(second), ticksInSecond);
}

void DateTime::ToISO8601String(const DateTime& dateTime, EngineString& out, int fractionDigits)
{
    int year, month, day, hour, minute, second, ticksInSecond;
    GetComponents(dateTime, year, month, day, hour, minute, second, ticksInSecond);
    EngineString text = Format("%04i-%02i-%02iT%02i:%02i:%02i", year, month, day, hour, minute, second);
    if (fractionDigits > 0 || (fractionDigits < 0 && ticksInSecond != 0))
        text = Format("%s.%07lu", text.c_str(), static_cast<unsigned long>(ticksInSecond));
    if (fractionDigits != -1)
    {
        // 19 characters of date and time plus the point make 20, so three digits cut the text at
        // 23. Cutting truncates: .1239999 prints as .123.
        size_t limit = static_cast<size_t>(fractionDigits) + 20;
        if (fractionDigits >= 0 && text.size() > limit)
            text.resize(limit);
    }
    else if (ticksInSecond != 0)
    {
        size_t end = text.size();
        // Needs no lower bound, because a non-zero fraction has a digit that stops it.
        while (text.c_str()[end - 1] == '0')
            --end;
        text.resize(end);
    }
    text.Append("Z");
    out = text;
}
