// The temporary pool with the render textures' provider installed: it hands out real render
// textures with device surfaces, reuses a released one for the same description, makes a new one
// for another, and its sampler resets and filter modes reach the device.
#include "Runtime/Textures/RenderTexturePool.h"

#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Textures/RenderTextureTestSupport.h"

#include <string>

namespace
{
class RenderTexturePoolTest : public RenderTextureDeviceTest
{
protected:
    void SetUp() override
    {
        RenderTextureDeviceTest::SetUp();
        InstallRenderTexturePoolProvider();
    }
    void TearDown() override
    {
        // The pool is emptied while its provider and the device are still in place. The base
        // TearDown clears the device pointers, so it has to come last.
        m_Pool.DestroyAll();
        RemoveRenderTexturePoolProvider();
        RenderTextureDeviceTest::TearDown();
    }

    static RenderTextureDesc Desc(int32_t width, int32_t height, uint32_t options = 0)
    {
        // Only size and options vary, so two descriptions made here are equal exactly when those
        // three arguments are.
        return TempBufferManager::MakeTempBufferDesc(width, height, 2, 0, options, 1, 1, 1, 0);
    }
    static RenderTexture* AsRenderTexture(Object* object)
    {
        return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
    }
    // The filter mode of the last sampler record the device got for the id, or -1.
    int32_t LastFilterModeOf(TextureID id) const
    {
        // For id 7 the prefix is "SetTextureParams(7, "; the comma keeps id 70 from matching.
        const std::string prefix = "SetTextureParams(" + std::to_string(id) + ", ";
        const std::vector<std::string> records = m_Device.CallsStartingWith(prefix.c_str());
        if (records.empty())
            return -1;
        // Dimension, then the filter mode.
        const std::string& last = records.back();
        // In "SetTextureParams(7, 2, 1, ..." the search starts after the id, finds the separator
        // behind the 2, and the two skipped characters leave stoi at the 1, where it stops at the
        // next comma.
        const size_t afterDimension = last.find(", ", prefix.size());
        return std::stoi(last.substr(afterDimension + 2));
    }

    TempBufferManager m_Pool;
};
}

TEST_F(RenderTexturePoolTest, HandsOutCreatedRenderTexturesNamedByThePool)
{
    RenderTexture* texture = AsRenderTexture(m_Pool.GetTempBufferFromDesc(Desc(64, 32)));
    ASSERT_NE(nullptr, texture);
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_NE(nullptr, texture->GetColorSurface());
    EXPECT_NE(nullptr, texture->GetDepthSurface());
    EXPECT_EQ(64, texture->GetWidth());
    EXPECT_EQ(32, texture->GetHeight());
    EXPECT_EQ(2, texture->GetDepthFormat());
    EXPECT_STREQ("TempBuffer 1 64x32", texture->GetName());
    EXPECT_EQ(0x3Du, texture->GetHideFlags());
    EXPECT_EQ(&GetRenderTexturePoolProvider(), &GetTempBufferTextureProvider());
    // The pool's queries answer from the texture itself.
    TempBufferTextureProvider& provider = GetTempBufferTextureProvider();
    EXPECT_EQ(texture->GetTextureID(), provider.GetTextureID(*texture));
    EXPECT_EQ(texture->GetColorSurface(), provider.GetCopyColorSurface(*texture).object);
    EXPECT_EQ(texture->GetDepthSurface(), provider.GetRenderDepthSurface(*texture).object);
    EXPECT_EQ(64, provider.GetRenderTextureDesc(*texture).width);
}

TEST_F(RenderTexturePoolTest, TheSameDescriptionReusesTheReleasedTextureAndAnotherMakesANewOne)
{
    Object* first = m_Pool.GetTempBufferFromDesc(Desc(64, 64));
    ASSERT_NE(nullptr, AsRenderTexture(first));
    m_Device.ClearLog();
    // A release only hints both surfaces to the device; the object stays with the pool, ready for
    // the next equal request.
    m_Pool.ReleaseTempBuffer(first);
    EXPECT_EQ(1u, m_Device.CallsStartingWith("HintColorSurfaceReleased(64, 0)").size());
    EXPECT_EQ(1u, m_Device.CallsStartingWith("HintDepthSurfaceReleased(64, 0)").size());
    // Still created while it waits in the pool.
    EXPECT_TRUE(AsRenderTexture(first)->IsCreated());

    m_Device.ClearLog();
    Object* again = m_Pool.GetTempBufferFromDesc(Desc(64, 64));
    EXPECT_EQ(first, again);
    // The count covers textures made, not requests served, so a reuse leaves it at 1.
    EXPECT_EQ(1, m_Pool.GetCreatedCount());
    EXPECT_EQ(1u, m_Device.CallsStartingWith("HintColorSurfaceAcquired(64, ").size());
    EXPECT_EQ(1u, m_Device.CallsStartingWith("HintDepthSurfaceAcquired(64, ").size());
    EXPECT_TRUE(m_Device.CallsStartingWith("CreateColorRenderSurfacePlatform").empty());

    // In use, so the same description makes a second texture; so does another size.
    Object* second = m_Pool.GetTempBufferFromDesc(Desc(64, 64));
    Object* other = m_Pool.GetTempBufferFromDesc(Desc(32, 64));
    ASSERT_NE(nullptr, AsRenderTexture(second));
    ASSERT_NE(nullptr, AsRenderTexture(other));
    EXPECT_NE(first, second);
    EXPECT_NE(first, other);
    EXPECT_EQ(32, AsRenderTexture(other)->GetWidth());
    EXPECT_EQ(3, m_Pool.GetCreatedCount());
    m_Pool.ReleaseTempBuffer(other);
    EXPECT_EQ(other, m_Pool.GetTempBufferFromDesc(Desc(32, 64)));
    // 64 x 32 has as many pixels as the 32 x 64 texture but is another description: the sides are
    // matched, not the area.
    EXPECT_NE(other, m_Pool.GetTempBufferFromDesc(Desc(64, 32)));
}

TEST_F(RenderTexturePoolTest, FilterModesAndSamplerResetsReachTheDevice)
{
    RenderTexture* texture = AsRenderTexture(m_Pool.GetTempBufferFromDesc(Desc(16, 16)));
    ASSERT_NE(nullptr, texture);
    const TextureID id = texture->GetTextureID();
    TempBufferTextureProvider& provider = GetTempBufferTextureProvider();
    m_Device.ClearLog();
    provider.SetFilterMode(*texture, 0);
    EXPECT_EQ(0, texture->GetSettings().m_FilterMode);
    EXPECT_EQ(0, LastFilterModeOf(id));
    texture->SetWrapMode(0);
    // A negative sign turns the texel height of a 16 high texture into -1/16, a leftover that the
    // next user must not inherit.
    provider.SetTexelHeightSign(*texture, false);
    float texelWidth = 0.0f, texelHeight = 0.0f;
    texture->GetTexelSize(texelWidth, texelHeight);
    EXPECT_FLOAT_EQ(-1.0f / 16.0f, texelHeight);

    // Handed out again: bilinear, clamped, the texel height positive, applied.
    m_Pool.ReleaseTempBuffer(texture);
    m_Device.ClearLog();
    ASSERT_EQ(texture, m_Pool.GetTempBufferFromDesc(Desc(16, 16)));
    EXPECT_EQ(1, texture->GetSettings().m_FilterMode);
    EXPECT_EQ(1, texture->GetSettings().m_WrapU);
    // The log was cleared after the release, so this record can only come from the pool's own
    // reset while handing the texture out.
    EXPECT_EQ(1, LastFilterModeOf(id));
    texture->GetTexelSize(texelWidth, texelHeight);
    EXPECT_FLOAT_EQ(1.0f / 16.0f, texelHeight);
}

TEST_F(RenderTexturePoolTest, OnDemandTexturesWaitForTheirSurfacesAndAreDiscardedWhenReused)
{
    RenderTexture* texture = AsRenderTexture(m_Pool.GetTempBufferFromDesc(Desc(8, 8, kTempBufferCreateOnDemand)));
    ASSERT_NE(nullptr, texture);
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_NE(0u, texture->GetFlags() & kRTFlagCreateOnDemand);
    // Created by hand, because the provider discards contents only for a texture that has
    // surfaces; without this the discard count at the end would be 0.
    ASSERT_TRUE(texture->Create());
    m_Pool.ReleaseTempBuffer(texture);
    m_Device.ClearLog();
    ASSERT_EQ(texture, m_Pool.GetTempBufferFromDesc(Desc(8, 8, kTempBufferCreateOnDemand)));
    // Colour and depth surfaces.
    EXPECT_EQ(2u, m_Device.CallsStartingWith("DiscardSurfaceContents").size());
}

TEST_F(RenderTexturePoolTest, RemovingTheProviderBringsTheStandInsBack)
{
    RemoveRenderTexturePoolProvider();
    Object* standIn = m_Pool.GetTempBufferFromDesc(Desc(8, 8));
    ASSERT_NE(nullptr, standIn);
    EXPECT_FALSE(standIn->Is<RenderTexture>());
    m_Pool.DestroyAll();
    // Removing twice, or while another provider is installed, leaves the installed one alone.
    InstallRenderTexturePoolProvider();
    RemoveRenderTexturePoolProvider();
    RemoveRenderTexturePoolProvider();
    EXPECT_NE(&GetRenderTexturePoolProvider(), &GetTempBufferTextureProvider());
}
