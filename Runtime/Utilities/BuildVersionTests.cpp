// Build identity texts.
#include "Runtime/Utilities/BuildVersion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    // Upper-case digits are refused. An empty text passes, so callers check the length themselves.
    bool IsLowerHex(const std::string& text)
    {
        for (char c : text)
        {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
        }
        return true;
    }
}

TEST(BuildVersion, BranchName)
{
    EXPECT_STREQ("2017.4/release", GetBranchName());
}

TEST(BuildVersion, FullVersionStringIsVersionSpaceAndChangesetInParentheses)
{
    std::string full = GetFullVersionString();
    // Prefix of 12, changeset of 12 and the closing parenthesis make 25 characters. It is an
    // assert because the substr calls below depend on that length.
    ASSERT_EQ(std::string("2017.4.2f2 (").size() + 12 + 1, full.size());
    EXPECT_EQ("2017.4.2f2 (", full.substr(0, 12));
    EXPECT_EQ(')', full.back());
    // The changeset differs between builds, so the test checks its form and that both texts carry
    // the same one.
    std::string changeset = full.substr(12, 12);
    EXPECT_TRUE(IsLowerHex(changeset)) << changeset;
    EXPECT_EQ("2017.4.2f2_" + changeset, std::string(GetFullVersionTag()));
}

TEST(BuildVersion, RevisionNumberIsTheFirstSixChangesetDigitsInHex)
{
    // 11 is the length of "2017.4.2f2_".
    std::string changeset = std::string(GetFullVersionTag()).substr(11);
    // strtol recomputes the number independently of the digit loop in the code under test.
    EXPECT_EQ(static_cast<int>(strtol(changeset.substr(0, 6).c_str(), nullptr, 16)), GetBuildRevisionNumber());
}

TEST(BuildVersion, BuildTimeLiesAfterTheVersionWasReleased)
{
    // 2018-01-01T00:00:00Z: no build of this player can be older.
    EXPECT_GT(GetBuildTime(), 1514764800ull);
}
