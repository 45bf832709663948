// DateTime: a point in time as 100-nanosecond ticks since 0001-01-01T00:00:00 (proleptic
// Gregorian, no time zone; system times are UTC), with calendar, Unix time and ISO 8601 forms.
#pragma once

#include <cstdint>

class EngineString;

bool IsLeapYear(int year);

struct DateTime
{
    static constexpr int64_t kTicksPerSecond = 10000000;
    static constexpr int64_t kUnixEpochTicks = 621355968000000000LL;

    int64_t ticks;

    DateTime() : ticks(0) {}
    explicit DateTime(int64_t tickCount) : ticks(tickCount) {}

    // month 1-12; the other components may run past their ranges and simply add.
    static DateTime FromComponents(int year, int month, int day, int hour, int minute, int second, int ticksInSecond);
    static void GetComponents(const DateTime& dateTime, int& year, int& month, int& day, int& hour, int& minute,
        int& second, int& ticksInSecond);

    static void FromUnixTime(int32_t seconds, DateTime& out);
    static DateTime FromUnixSeconds(int64_t seconds);
    static DateTime FromUnixMicroseconds(int64_t microseconds);
    static DateTime Now();

    // (b - a) in whole seconds, truncated toward zero.
    static int64_t SecondsBetween(const DateTime& a, const DateTime& b);
    static DateTime TruncateToSeconds(const DateTime& dateTime);

    // "YYYY-MM-DDTHH:MM:SS.fffffff" and a prefix of it; anything after the fraction is ignored
    // (no zone offset is applied). A month outside 1-12 rejects the text (0 ticks).
    static DateTime ParseISO8601(const EngineString& text);
    // fractionDigits: 0 none, n > 0 that many (at most 7, truncated), -1 the shortest exact fraction.
    static void ToISO8601String(const DateTime& dateTime, EngineString& out, int fractionDigits);

    bool operator<(const DateTime& other) const { return ticks < other.ticks; }
    bool operator==(const DateTime& other) const { return ticks == other.ticks; }
    bool operator!=(const DateTime& other) const { return ticks != other.ticks; }
};
static_assert(sizeof(DateTime) == 8, "one 64-bit tick count");
