#include "Runtime/Utilities/BuildInfo.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(BuildInfo, IsA32BitBuildOfTheExpectedVersion)
{
    EXPECT_EQ(sizeof(void*), 4u);
    EXPECT_STREQ(kEngineVersion, "2017.4.2f2");
}
