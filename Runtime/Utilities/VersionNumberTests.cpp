// Version text parsing, its error reports and the ordering of versions.
#include "Runtime/Utilities/VersionNumber.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Removes at most one line feed from the end, so that captured log text can be compared with
    // the plain message.
    std::string WithoutTrailingLineFeed(std::string text)
    {
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    // Fills the fields directly so that expected values do not depend on the parser under test.
    VersionNumber Make(int major, int minor, int fix, int type, int revision)
    {
        VersionNumber v;
        v.major = major;
        v.minor = minor;
        v.fix = fix;
        v.type = type;
        v.revision = revision;
        return v;
    }
}

TEST(VersionNumber, ParsesComponentsAndReportsTheFirstFault)
{
    struct Case
    {
        const char* text;
        VersionNumber expected;
        const char* message; // null: no report
    };
    // The fourth number is the release type, 0 for alpha up to 4 for experimental. Text that
    // simply ends gives type 2, while a fault before the release letter leaves the default 0:
    // compare "2017.4.2" with "2017.4.2q1". In "2017.4.2fb" the letter was already accepted, so
    // type 2 stays although the revision is faulty.
    const Case cases[] = {
        {"2017.4.2f2", Make(2017, 4, 2, 2, 2), nullptr},
        {"2017", Make(2017, 0, 0, 2, 0), nullptr},
        {"", Make(0, 0, 0, 2, 0), nullptr},
        {"5.0.0a1", Make(5, 0, 0, 0, 1), nullptr},
        {"5.0.0B3", Make(5, 0, 0, 1, 3), nullptr},
        {"2017.1.0p5", Make(2017, 1, 0, 3, 5), nullptr},
        {"2017.4.2X7", Make(2017, 4, 2, 4, 0), nullptr},
        {"2017.4.2x", Make(2017, 4, 2, 4, 0), nullptr},
        {"2017.4.2", Make(2017, 4, 2, 2, 0), nullptr},
        {"2017.4.2f", Make(2017, 4, 2, 2, 0), nullptr},
        {"2017.4.2f2rc", Make(2017, 4, 2, 2, 2), nullptr},
        {"2017.4f1", Make(2017, 4, 0, 0, 0), "Invalid version provided - separator (.) or end of string expected, got f"},
        {"2017.4.2q1", Make(2017, 4, 2, 0, 0), "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q"},
        {"2017.4.2Q1", Make(2017, 4, 2, 0, 0), "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got Q"},
        {"v2017", Make(0, 0, 0, 0, 0), "Invalid version provided - number digit(0 - 9) or end of string expected, got v"},
        {"2017..2", Make(2017, 0, 0, 0, 0), "Invalid version provided - number digit(0 - 9) or end of string expected, got ."},
        {"2017.4.2fb", Make(2017, 4, 2, 2, 0), "Invalid version provided - number digit(0 - 9) or end of string expected, got b"},
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        VersionNumber v;
        // A stale value that Parse must clear. The rows "" and "v2017" read no major number at all
        // and would still show 99 otherwise.
        v.major = 99;
        VersionNumber::Parse(v, c.text);
        EXPECT_TRUE(v == c.expected) << c.text << " gave " << v.major << "." << v.minor << "." << v.fix << " type " << v.type
                                     << " rev " << v.revision;
        if (c.message == nullptr)
        {
            EXPECT_TRUE(capture.listened.empty()) << c.text;
            continue;
        }
        // Exactly one report, since parsing stops at the first fault. It is asserted because
        // element 0 is read next; a failure here ends the whole test, not just this row.
        ASSERT_EQ(1u, capture.listened.size()) << c.text;
        EXPECT_EQ(c.message, WithoutTrailingLineFeed(capture.listened[0].text));
        EXPECT_EQ(1u, capture.listened[0].mode & 0x1u);
    }
}

TEST(VersionNumber, LongDigitRunsWrapWithoutOverflowingSigned)
{
    // The capture must exist before the version, whose constructor does the parsing and would do
    // any reporting.
    LogTestCapture capture;
    VersionNumber v("99999999999.1");
    // 99,999,999,999 mod 2^32 = 1,215,752,191.
    EXPECT_EQ(1215752191, v.major);
    // Parsing carries on after the wrapped number, so the components behind it are still read.
    EXPECT_EQ(1, v.minor);
    EXPECT_TRUE(capture.listened.empty());
}

TEST(VersionNumber, OrdersByComponentsWithReleaseTypesABFPX)
{
    // Each text must be strictly later than the one before it, as the loops derive the expected
    // answers from the positions alone. Placing f10 after f2 would catch a comparison by
    // characters, and 5.0.1a1 after 5.0.0x shows that the fix number outweighs the release type.
    const char* ascending[] = {"5.0.0a1", "5.0.0b1", "5.0.0f1", "5.0.0p1", "5.0.0x", "5.0.1a1", "5.1.0a1", "2017.4.2f1", "2017.4.2f2",
        "2017.4.2f10"};
    const int count = sizeof(ascending) / sizeof(ascending[0]);
    for (int i = 0; i < count; ++i)
    {
        // Every ordered pair is tried, including each text with itself, so the three operators are
        // checked for agreement in both directions.
        for (int j = 0; j < count; ++j)
        {
            VersionNumber a(ascending[i]);
            VersionNumber b(ascending[j]);
            EXPECT_EQ(i < j, VersionNumber::Compare(a, b)) << ascending[i] << " < " << ascending[j];
            EXPECT_EQ(i > j, a > b) << ascending[i] << " > " << ascending[j];
            EXPECT_EQ(i == j, a == b) << ascending[i] << " == " << ascending[j];
        }
    }
}

TEST(VersionNumber, EngineVersionIsParsedAtStartUp)
{
    // Tied to the engine version the program is built with: a new version text needs new numbers
    // here.
    EXPECT_TRUE(GetCurrentEngineVersionNumber() == Make(2017, 4, 2, 2, 2));
    EXPECT_TRUE(GetCurrentEngineVersionNumber() > VersionNumber("5.0.0a1"));
}
