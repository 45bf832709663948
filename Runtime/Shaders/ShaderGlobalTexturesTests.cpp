// Global textures by property name.
#include "Runtime/Shaders/ShaderGlobalTextures.h"

#include <gtest/gtest.h>

TEST(ShaderGlobalTextures, SetReplacesAndUnknownOrUninitialisedNamesAnswerNothing)
{
    // The list is shared by the whole process, so entries of earlier tests have to go first.
    ClearGlobalTextures();
    FastPropertyName a;
    a.InitFromName("_GlobalTexTestA");
    FastPropertyName b;
    b.InitFromName("_GlobalTexTestB");
    // Values that no set uses, so an output touched by a failed lookup would show.
    uint32_t id = 7;
    int32_t dimension = 7;
    EXPECT_FALSE(GetGlobalTexture(a, id, dimension));
    EXPECT_EQ(7u, id);
    SetGlobalTexture(a, 11, 2);
    SetGlobalTexture(b, 12, 4);
    // Replaces 11 and 2 under the first name; the second name must keep its 12.
    SetGlobalTexture(a, 13, 5);
    ASSERT_TRUE(GetGlobalTexture(a, id, dimension));
    EXPECT_EQ(13u, id);
    EXPECT_EQ(5, dimension);
    ASSERT_TRUE(GetGlobalTexture(b, id, dimension));
    EXPECT_EQ(12u, id);
    // Never given a name, so the set below must store nothing.
    FastPropertyName none;
    SetGlobalTexture(none, 99, 2);
    EXPECT_FALSE(GetGlobalTexture(none, id, dimension));
    ClearGlobalTextures();
    EXPECT_FALSE(GetGlobalTexture(b, id, dimension));
}
