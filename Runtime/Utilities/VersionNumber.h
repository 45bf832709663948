// VersionNumber: an engine version text such as "2017.4.2f2" held as numbers for comparison.
#pragma once

#include <cstdint>

struct VersionNumber
{
    enum ReleaseType : int32_t
    {
        kAlpha = 0,
        kBeta = 1,
        kFinal = 2,
        kPatch = 3,
        kExperimental = 4
    };

    int32_t major = 0;
    int32_t minor = 0;
    int32_t fix = 0;
    int32_t type = kAlpha;
    int32_t revision = 0;

    VersionNumber() = default;
    explicit VersionNumber(const char* text) { Parse(*this, text); }

    // Malformed text is reported as an error; the components read before the fault are kept.
    static void Parse(VersionNumber& version, const char* text);
    // True when a is earlier than b.
    static bool Compare(const VersionNumber& a, const VersionNumber& b);

    bool operator==(const VersionNumber& other) const;
    bool operator!=(const VersionNumber& other) const { return !(*this == other); }
    bool operator>(const VersionNumber& other) const;
};
static_assert(sizeof(VersionNumber) == 20, "five 32-bit components");

// The engine's own version, parsed once at start-up.
const VersionNumber& GetCurrentEngineVersionNumber();
