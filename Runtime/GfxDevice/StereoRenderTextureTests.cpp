// Stereo render textures over the temporary-texture pool, and the colour gamut query.
#include "Runtime/GfxDevice/StereoRenderTexture.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/TimeManagerClocks.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Checks that a stereo target takes one or two textures from the temporary pool, gives them back,
// and reports calls made in the wrong state. The fixture binds a recording device and creates the
// pool before each test, then destroys the pooled textures, the pool and the binding in that
// order. Pool counts and texture identity show whether textures were really returned and reused. A
// separate test covers the colour gamut query.
class StereoRenderTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetThreadGfxDevice(&device);
        CreateTempBufferManager();
    }
    void TearDown() override
    {
        GetTempBufferManager().DestroyAll();
        DestroyTempBufferManager();
        SetThreadGfxDevice(nullptr);
    }
    static RenderTextureDesc Desc(int32_t perEye)
    {
        RenderTextureDesc desc = TempBufferManager::MakeTempBufferDesc(128, 128, 0, 0, 0, 1, 1, 1, 0);
        // Set afterwards because MakeTempBufferDesc writes 0 here, which means one texture for
        // both eyes.
        desc.perEye = perEye;
        return desc;
    }
    RecordingGfxDevice device;
};
}

TEST_F(StereoRenderTextureTest, OneTextureServesBothEyes)
{
    StereoRenderTexture target;
    EXPECT_TRUE(target.IsEmpty());
    target.Allocate(Desc(0));
    ASSERT_FALSE(target.IsEmpty());
    EXPECT_EQ(target.GetEyeTexture(0), target.GetEyeTexture(1));
    target.Release();
    EXPECT_TRUE(target.IsEmpty());
    EXPECT_EQ(1, GetTempBufferManager().GetFreeCount());
}

TEST_F(StereoRenderTextureTest, ATexturePerEyeGivesTwoDistinctPooledTextures)
{
    StereoRenderTexture target;
    target.Allocate(Desc(1));
    Object* left = target.GetEyeTexture(0);
    Object* right = target.GetEyeTexture(1);
    ASSERT_NE(nullptr, left);
    ASSERT_NE(nullptr, right);
    EXPECT_NE(left, right);
    EXPECT_EQ(2u, GetTempBufferManager().GetInUseCount());
    target.Release();
    EXPECT_EQ(2, GetTempBufferManager().GetFreeCount());
    // Given back, the same two serve the next allocation.
    target.Allocate(Desc(1));
    // The check accepts either order, so it does not depend on which free texture the pool hands
    // out first.
    EXPECT_TRUE((target.GetEyeTexture(0) == left && target.GetEyeTexture(1) == right) ||
        (target.GetEyeTexture(0) == right && target.GetEyeTexture(1) == left));
    target.ReleaseIfAllocated();
    // The second call finds nothing allocated and stays silent, unlike Release.
    target.ReleaseIfAllocated();
}

TEST_F(StereoRenderTextureTest, DoubleAllocateAndDoubleReleaseAreReportedOnce)
{
    LogTestCapture capture;
    StereoRenderTexture target;
    target.Allocate(Desc(0));
    Object* first = target.GetEyeTexture(0);
    target.Allocate(Desc(1));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(std::string(kStereoRenderTextureAllocatedMessage) + "\n", capture.listened[0].text);
    // The refused request asked for a texture per eye, yet both eyes still share the first
    // texture.
    EXPECT_EQ(first, target.GetEyeTexture(1));
    target.Release();
    target.Release();
    ASSERT_EQ(2u, capture.listened.size());
    EXPECT_EQ(std::string(kStereoRenderTextureNotAllocatedMessage) + "\n", capture.listened[1].text);
}

TEST_F(StereoRenderTextureTest, AFailedAllocationStaysAllocatedWithoutTextures)
{
    LogTestCapture capture;
    StereoRenderTexture target;
    RenderTextureDesc invalid = Desc(1);
    // The pool refuses fewer than one sample, so both requests return null.
    invalid.antiAliasing = 0;
    target.Allocate(invalid);
    EXPECT_TRUE(target.IsAllocated());
    EXPECT_TRUE(target.IsEmpty());
    // The null first texture is handed to the pool, which ignores it, so no message is logged.
    target.Release();
    EXPECT_FALSE(target.IsAllocated());
    EXPECT_TRUE(capture.listened.empty());
    target.Reset();
    EXPECT_FALSE(target.IsAllocated());
}

TEST(ColorGamut, IsZeroAcrossFrames)
{
    for (int frame = 0; frame < 3; ++frame)
    {
        GetTimeManagerClocks().frameCount = frame;
        EXPECT_EQ(0, GetActiveColorGamut());
        // The same frame again, so this call takes the cached answer.
        EXPECT_EQ(0, GetActiveColorGamut());
    }
    // The clocks are shared by the process, so the frame count is put back.
    GetTimeManagerClocks().frameCount = 0;
}
