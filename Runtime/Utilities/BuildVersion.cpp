// Build constants. The build may define KAVRI_BUILD_CHANGESET (12 lower-case hex digits, as a
// string literal) and KAVRI_BUILD_TIME (seconds since 1970); otherwise the compile time stands in.
#include "Runtime/Utilities/BuildVersion.h"

#include "Runtime/Utilities/BuildInfo.h"
#include "Runtime/Utilities/HexUtility.h"

#ifndef KAVRI_BUILD_CHANGESET
#define KAVRI_BUILD_CHANGESET "000000000000"
#endif

// A macro and not kEngineVersion, since only literals can be joined with their neighbours at
// compile time. The SameText assertion keeps the two equal.
#define KAVRI_BUILD_VERSION "2017.4.2f2"

namespace
{
    constexpr const char kBranchName[] = "2017.4/release";
    constexpr const char kChangeset[] = KAVRI_BUILD_CHANGESET;
    constexpr const char kFullVersionString[] = KAVRI_BUILD_VERSION " (" KAVRI_BUILD_CHANGESET ")";
    constexpr const char kFullVersionTag[] = KAVRI_BUILD_VERSION "_" KAVRI_BUILD_CHANGESET;

    // Twelve digits plus the terminating zero. Only the length is checked here, not that the
    // characters are hexadecimal.
    static_assert(sizeof(kChangeset) == 13, "the changeset is 12 hexadecimal digits");

    constexpr bool SameText(const char* a, const char* b)
    {
        // Runs until both texts have ended. If one is shorter, its terminator differs from the
        // other's character and the loop returns before reading past either end.
        for (; *a != 0 || *b != 0; ++a, ++b)
        {
            if (*a != *b)
                return false;
        }
        return true;
    }
    static_assert(SameText(KAVRI_BUILD_VERSION, kEngineVersion), "build version and engine version disagree");

#ifndef KAVRI_BUILD_TIME
    // __DATE__ pads days below ten with a blank, so the blank counts as 0: "Jan  1" gives day 1.
    constexpr int DigitAt(const char* text, int index) { return text[index] == ' ' ? 0 : text[index] - '0'; }

    // Seconds since 1970 of the compiler's __DATE__ ("Mmm dd yyyy") and __TIME__ ("hh:mm:ss").
    constexpr uint64_t CompileTimeSeconds(const char* date, const char* time)
    {
        constexpr const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
        int month = 0;
        for (int m = 0; m < 12; ++m)
        {
            if (date[0] == kMonths[m * 3] && date[1] == kMonths[m * 3 + 1] && date[2] == kMonths[m * 3 + 2])
                month = m + 1;
        }
        int day = DigitAt(date, 4) * 10 + DigitAt(date, 5);
        int year = DigitAt(date, 7) * 1000 + DigitAt(date, 8) * 100 + DigitAt(date, 9) * 10 + DigitAt(date, 10);
        // Days from 1970-01-01 of a proleptic Gregorian date.
        int y = month <= 2 ? year - 1 : year;
        // Years are counted from March, so a leap day comes last in its year. An era is 400 such
        // years, which always have 146097 days.
        int era = y / 400;
        int yearOfEra = y - era * 400;
        // March counts as month 0, so 5 March gives 0 + 5 - 1 = 4.
        int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        // 719468 is the number of days from 1 March of year 0 to 1970-01-01. For 2017-03-05: 5 *
        // 146097 + 6213 - 719468 = 17230.
        int64_t days = static_cast<int64_t>(era) * 146097 + dayOfEra - 719468;
        int hour = DigitAt(time, 0) * 10 + DigitAt(time, 1);
        int minute = DigitAt(time, 3) * 10 + DigitAt(time, 4);
        int second = DigitAt(time, 6) * 10 + DigitAt(time, 7);
        // days is 64 bits wide, so the multiplication does not overflow an int.
        return static_cast<uint64_t>(days * 86400 + hour * 3600 + minute * 60 + second);
    }
    static_assert(CompileTimeSeconds("Jan  1 1970", "00:00:00") == 0, "build time arithmetic");
    static_assert(CompileTimeSeconds("Mar  5 2017", "10:20:30") == 1488709230ull, "build time arithmetic");

    constexpr uint64_t kBuildTime = CompileTimeSeconds(__DATE__, __TIME__);
#else
    constexpr uint64_t kBuildTime = KAVRI_BUILD_TIME;
#endif

    // Six digits fill 24 bits, so the result is at most 0xFFFFFF and cannot overflow or turn
    // negative.
    constexpr int RevisionNumber()
    {
        int value = 0;
        for (int i = 0; i < 6; ++i)
            value = value * 16 + HexDigitValueOrZero(kChangeset[i]);
        return value;
    }
}

// This and the next two functions return pointers to static arrays, valid for the whole run and
// not to be freed.
const char* GetBranchName() { return kBranchName; }
const char* GetFullVersionString() { return kFullVersionString; }
const char* GetFullVersionTag() { return kFullVersionTag; }
uint64_t GetBuildTime() { return kBuildTime; }
int GetBuildRevisionNumber() { return RevisionNumber(); }
