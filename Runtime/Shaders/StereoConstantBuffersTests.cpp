// The stereo constant-buffer table: filled at start-up with the ids every other user of the
// names gets, and the size check sub-program creation applies to the four checked buffers.
#include "Runtime/Shaders/StereoConstantBuffers.h"

#include <gtest/gtest.h>

TEST(StereoConstantBuffers, StartUpFillsEveryRecordWithTheSharedIDs)
{
    // Start-up ran the initialiser; the sizes show it. Other tests of this program restart the
    // name registry, so the ids are taken again before they are compared.
    EXPECT_EQ(1088, g_StereoGlobals.size);
    InitializeStereoConstantBufferNames();
    struct Case
    {
        const StereoConstantBufferInfo* info;
        const char* name;
        int32_t size;
        bool checked;
    };
    const Case cases[] = {
        {&g_StereoGlobals, "KavriStereoGlobals", 1088, true},
        {&g_StereoGlobalsLeftRight, "KavriStereoGlobals_LeftRight", 1088, false},
        {&g_StereoEyeIndex, "KavriStereoEyeIndex", 16, true},
        {&g_EyeIndexLeft, "KavriEyeIndex_Left", 16, false},
        {&g_EyeIndexRight, "KavriEyeIndex_Right", 16, false},
        {&g_StereoEyeIndices, "KavriStereoEyeIndices", 32, true},
        {&g_StereoEyeIndicesLeftRight, "KavriStereoEyeIndices_LeftRight", 32, false},
        {&g_DrawCallInfo, "KavriDrawCallInfo", 16, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PropertyNameToID(c.name), c.info->name.index) << c.name;
        EXPECT_EQ(c.size, c.info->size) << c.name;
        EXPECT_EQ(c.checked ? c.info : nullptr, FindCheckedStereoConstantBuffer(PropertyNameToID(c.name))) << c.name;
    }
    EXPECT_EQ(nullptr, FindCheckedStereoConstantBuffer(PropertyNameToID("_SomeOtherBuffer")));
}

TEST(StereoConstantBuffers, SizesAreComparedRoundedUpToSixteen)
{
    EXPECT_TRUE(StereoConstantBufferSizeMatches(g_StereoEyeIndices, 32));
    EXPECT_TRUE(StereoConstantBufferSizeMatches(g_StereoEyeIndices, 20));
    EXPECT_FALSE(StereoConstantBufferSizeMatches(g_StereoEyeIndices, 48));
    EXPECT_FALSE(StereoConstantBufferSizeMatches(g_StereoEyeIndices, 16));
    EXPECT_TRUE(StereoConstantBufferSizeMatches(g_StereoGlobals, 1088));
}
