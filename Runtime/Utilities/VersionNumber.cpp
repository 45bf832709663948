// Version text parsing and ordering.
#include "Runtime/Utilities/VersionNumber.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BuildInfo.h"
#include "Runtime/Utilities/Format.h"

namespace
{
    // These phrases become part of the logged message, which the version tests compare word for
    // word, so a change here needs the same change there.
    const char* const kExpectDigit = "number digit(0 - 9)";
    const char* const kExpectSeparator = "separator (.)";
    const char* const kExpectReleaseType = "release type(a|b|f|p|x)";

    void ReportInvalidVersion(const char* expectation, char got)
    {
        EngineString message = Format("Invalid version provided - %s or end of string expected, got %c", expectation, got);
        ErrorString(message.c_str());
    }

    inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // Reads a run of digits. Accumulates in unsigned arithmetic: a run too long for 32 bits wraps
    // instead of overflowing a signed value.
    bool ReadNumber(const char*& p, int32_t& out)
    {
        if (!IsDigit(*p))
        {
            // The end of the text is not a fault. The output keeps its value, which is how "2017"
            // ends up with minor and fix still 0.
            if (*p == 0)
                return true;
            ReportInvalidVersion(kExpectDigit, *p);
            return false;
        }
        uint32_t value = 0;
        for (; IsDigit(*p); ++p)
            value = value * 10u + static_cast<uint32_t>(*p - '0');
        out = static_cast<int32_t>(value);
        return true;
    }

    // At the end of the text this succeeds without moving, so the following ReadNumber meets the
    // same terminator and succeeds too. That lets Parse run its steps in a fixed order for
    // shortened versions.
    bool SkipSeparator(const char*& p)
    {
        if (*p == '.')
        {
            ++p;
            return true;
        }
        if (*p == 0)
            return true;
        ReportInvalidVersion(kExpectSeparator, *p);
        return false;
    }

    // The sign of a's component minus b's, computed without signed overflow.
    inline int CompareComponent(int32_t a, int32_t b)
    {
        int32_t difference = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
        return difference > 0 ? 1 : difference < 0 ? -1 : 0;
    }

    // The first differing component decides, from major down to revision. The comparison is
    // numeric, so 2017.4.2f10 comes after 2017.4.2f2. Release types order by their enum values,
    // which must therefore keep rising from alpha to experimental.
    int CompareVersions(const VersionNumber& a, const VersionNumber& b)
    {
        const int32_t left[5] = {a.major, a.minor, a.fix, a.type, a.revision};
        const int32_t right[5] = {b.major, b.minor, b.fix, b.type, b.revision};
        for (int i = 0; i < 5; ++i)
        {
            if (left[i] != right[i])
                return CompareComponent(left[i], right[i]);
        }
        return 0;
    }
}

void VersionNumber::Parse(VersionNumber& version, const char* text)
{
    // Resetting first keeps old values out of components the text does not reach. The type starts
    // as alpha and stays so if a fault stops parsing early: "2017.4f1" gives 2017.4.0 with type 0.
    version = VersionNumber();
    const char* p = text != nullptr ? text : "";
    if (!ReadNumber(p, version.major))
        return;
    if (!SkipSeparator(p) || !ReadNumber(p, version.minor))
        return;
    if (!SkipSeparator(p) || !ReadNumber(p, version.fix))
        return;

    char c = *p;
    // Only the comparison uses the lowered letter; a report shows the character as it was written.
    char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    switch (lower)
    {
        // Text that ends without a release letter counts as a final release. The pointer must stay
        // on the terminator so that the read of the revision stops there.
        case 0: version.type = kFinal; break;
        case 'a': version.type = kAlpha; ++p; break;
        case 'b': version.type = kBeta; ++p; break;
        case 'f': version.type = kFinal; ++p; break;
        case 'p': version.type = kPatch; ++p; break;
        // Returning here leaves the revision at 0 and ignores whatever follows: "2017.4.2X7" gives
        // revision 0 and no report.
        case 'x': version.type = kExperimental; return;
        default: ReportInvalidVersion(kExpectReleaseType, c); return;
    }
    // The result can be dropped because nothing follows and ReadNumber has already reported any
    // fault. Text after the digits is not examined, so "2017.4.2f2rc" parses as revision 2.
    ReadNumber(p, version.revision);
}

bool VersionNumber::Compare(const VersionNumber& a, const VersionNumber& b)
{
    // Strictly less, so equal versions give false in both directions.
    return CompareVersions(a, b) < 0;
}

bool VersionNumber::operator==(const VersionNumber& other) const
{
    return major == other.major && minor == other.minor && fix == other.fix && type == other.type && revision == other.revision;
}

bool VersionNumber::operator>(const VersionNumber& other) const
{
    return CompareVersions(*this, other) > 0;
}

const VersionNumber& GetCurrentEngineVersionNumber()
{
    // A function-local static is built on the first call, so another file's static initialiser can
    // call this before this file's own have run.
    static const VersionNumber s_Version(kEngineVersion);
    return s_Version;
}

namespace
{
    // Parsed during static initialisation, as the rest of start-up expects it ready.
    [[maybe_unused]] const VersionNumber& s_EngineVersionAtStartUp = GetCurrentEngineVersionNumber();
}
