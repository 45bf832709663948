// Property records: attribute words sorted into flags and kept words, defaults by type.
#include "Runtime/Shaders/ShaderPropertyListBuilders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs InitSerializedProperty over a table of word lists, checking for each row both the combined
// bits and the words left over, in their original order.
TEST(ShaderPropertyListBuilders, AttributeWordsBecomeFlagsIgnoringCaseAndTheRestAreKept)
{
    struct Row
    {
        std::vector<const char*> words;
        uint32_t flags;
        std::vector<std::string> kept;
    };
    // Expected bits are sums over table positions: "hdr" 0x10 and "SRGB" 0x20 give 0x30, while
    // 0x1, 0x2, 0x4 and 0x20 give 0x27. "Normal" given twice still yields 0x8, and the last row
    // covers a count of zero.
    const Row rows[] = {
        {{"hdr", "Foo", "SRGB"}, 0x30, {"Foo"}},
        {{"Normal", "normal"}, 0x8, {}},
        {{"hideininspector", "PerRendererData", "NoScaleOffset", "gamma"}, 0x27, {}},
        {{"Toggle", "Space"}, 0, {"Toggle", "Space"}},
        {{}, 0, {}},
    };
    for (const Row& row : rows)
    {
        SerializedProperty property;
        InitSerializedProperty(property, "_Main", "Main", kSerializedPropertyFloat, row.words.data(), row.words.size());
        EXPECT_EQ(row.flags, property.m_Flags);
        // Copied into std::string so that the comparison with the expected row is by content.
        std::vector<std::string> kept;
        for (const EngineString& word : property.m_Attributes)
            kept.push_back(word.c_str());
        EXPECT_EQ(row.kept, kept);
        EXPECT_STREQ("_Main", property.m_Name.c_str());
        EXPECT_STREQ("Main", property.m_Description.c_str());
        // The record is a float, so this checks the dimension set for properties that have no
        // texture.
        EXPECT_EQ(1, property.m_DefTexture.m_TexDim);
    }
}

// Appends one record of each type to a single list, then reads them back by index, so the order of
// the calls below fixes which index holds which type.
TEST(ShaderPropertyListBuilders, EachTypeStoresItsDefaultsAndAppends)
{
    dynamic_array<SerializedProperty> list(kMemShader);
    // Shared by the colour and vector records; 0.25 occurs only at index 2, so a shifted copy
    // would show there.
    const float color[4] = {1, 0.5f, 0.25f, 1};
    const char* hdr[] = {"HDR"};
    AddSerializedColorProperty(list, "_Color", "Colour", hdr, 1, color);
    AddSerializedVectorProperty(list, "_Vec", "Vector", nullptr, 0, color);
    AddSerializedFloatProperty(list, "_F", "Float", nullptr, 0, 3.0f);
    AddSerializedRangeProperty(list, "_R", "Range", nullptr, 0, 0.5f, 0.0f, 2.0f);
    SerializedTextureProperty texture;
    texture.m_DefaultName = "";
    // Differs from the initial 1, which proves that the texture builder overwrote it.
    texture.m_TexDim = 2;
    AddSerializedTextureProperty(list, "_Tex", "Texture", nullptr, 0, texture);
    // An ASSERT, so a short list ends the test before the indexing below.
    ASSERT_EQ(5u, list.size());
    EXPECT_EQ(kSerializedPropertyColor, list[0].m_Type);
    EXPECT_EQ(0x10u, list[0].m_Flags);
    EXPECT_FLOAT_EQ(0.25f, list[0].m_DefValue[2]);
    EXPECT_EQ(kSerializedPropertyVector, list[1].m_Type);
    EXPECT_FLOAT_EQ(1.0f, list[1].m_DefValue[3]);
    EXPECT_EQ(kSerializedPropertyFloat, list[2].m_Type);
    EXPECT_FLOAT_EQ(3.0f, list[2].m_DefValue[0]);
    // A slot the float builder does not write must still be zero.
    EXPECT_FLOAT_EQ(0.0f, list[2].m_DefValue[1]);
    EXPECT_EQ(kSerializedPropertyRange, list[3].m_Type);
    EXPECT_FLOAT_EQ(2.0f, list[3].m_DefValue[2]);
    EXPECT_FLOAT_EQ(0.0f, list[3].m_DefValue[3]);
    EXPECT_EQ(kSerializedPropertyTexture, list[4].m_Type);
    EXPECT_EQ(2, list[4].m_DefTexture.m_TexDim);
    EXPECT_STREQ("", list[4].m_DefTexture.m_DefaultName.c_str());
    // Stops before index 4, the texture record, whose dimension was set to 2.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(1, list[i].m_DefTexture.m_TexDim);
}
