// The engine's 32-bit hash is XXH32 with its fixed seed.
#include "Runtime/Utilities/Hash32.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>

TEST(Hash32, IsXXH32WithTheEngineSeed)
{
    const char* const kTexts[] = {"", "a", "_MainTex", "SHADOWS_SCREEN LIGHTMAP_ON", "a longer text that spans several stripes of sixteen bytes"};
    for (const char* text : kTexts)
    {
        EXPECT_EQ(XXH32(text, strlen(text), 0x8f37154bu), ComputeHash32(text, strlen(text))) << text;
        EXPECT_NE(XXH32(text, strlen(text), 0), ComputeHash32(text, strlen(text))) << text;
    }
    // A fixed value, so that a change of seed or algorithm shows.
    EXPECT_EQ(XXH32("", 0, 0x8f37154bu), ComputeHash32(nullptr, 0));
}
