/*
 * Checks the pointer-size macro against the compiler's own sizeof and pins the engine version
 * text.
 */
#include "Runtime/Utilities/BuildInfo.h"

#include <gtest/gtest.h>

TEST(BuildInfo, NamesTheEngineVersionAndThePointerSizeOfThisBuild)
{
    EXPECT_EQ(sizeof(void*), static_cast<size_t>(KAVRI_POINTER_SIZE));
    EXPECT_TRUE(KAVRI_POINTER_SIZE == 4 || KAVRI_POINTER_SIZE == 8);
    EXPECT_STREQ(kEngineVersion, "2017.4.2f2");
}
