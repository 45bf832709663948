// A render pass of the scriptable render context on the Vulkan device (lavapipe), which runs render
// passes natively: the whole pass with both its sub-passes reaches the device in one
// BeginRenderPass, the device advances through them, and no back-buffer proxy is made.
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class ScriptableRenderPassesVulkan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string skip = m_Device.Create(0);
        if (!skip.empty())
            GTEST_SKIP() << skip;
        device = m_Device.device;
        ownPool = GetTempBufferManagerPtr() == nullptr;
        if (ownPool)
            CreateTempBufferManager();
    }
    void TearDown() override
    {
        if (device != nullptr && ownPool)
            DestroyTempBufferManager();
        m_Device.Destroy();
        device = nullptr;
    }

    RenderSurfaceBase* Color()
    {
        RenderSurfaceHandle surface =
            device->CreateRenderColorSurface(TextureID(900 + m_Device.surfaces.size()), 32, 32, 1, 1, kTexDim2D, 0, 0);
        m_Device.surfaces.push_back(surface);
        return surface.object;
    }
    VulkanGfxDevice* device = nullptr;
    bool ownPool = false;

private:
    LavapipeTestDevice m_Device;
};

ScriptRenderPassAttachment ClearedAttachment(RenderSurfaceBase* surface, float r, float g, float b)
{
    ScriptRenderPassAttachment attachment = {};
    attachment.loadAction = kRenderPassClear;
    attachment.storeAction = kRenderPassStore;
    attachment.loadStoreTarget.type = kRenderTargetSurfacePointer;
    attachment.loadStoreTarget.buffer = surface;
    attachment.loadStoreTarget.cubeFace = -1;
    attachment.clearColor[0] = r;
    attachment.clearColor[1] = g;
    attachment.clearColor[2] = b;
    attachment.clearColor[3] = 1.0f;
    return attachment;
}
}

TEST_F(ScriptableRenderPassesVulkan, APassWithTwoSubPassesReachesTheDeviceWholeWithoutProxies)
{
    ASSERT_TRUE(GetGraphicsCaps().hasRenderPasses);
    ScriptRenderPassAttachment first = ClearedAttachment(Color(), 1.0f, 0.0f, 0.0f);
    ScriptRenderPassAttachment second = ClearedAttachment(Color(), 0.0f, 1.0f, 0.0f);
    ScriptRenderPassAttachment* both[] = {&first, &second};
    ScriptRenderPassAttachment* firstOnly[] = {&first};
    ScriptRenderPassAttachment* secondOnly[] = {&second};
    const size_t inUse = GetTempBufferManager().GetInUseCount();
    LogTestCapture capture;

    {
        ScriptableRenderContext context;
        ASSERT_TRUE(context.BeginRenderPass(32, 32, 1, both, 2, nullptr));
        ASSERT_TRUE(context.BeginSubPass(firstOnly, 1, nullptr, 0, false));
        ASSERT_TRUE(context.BeginSubPass(secondOnly, 1, firstOnly, 1, false));
        context.Submit();
        // Open after the first Submit: the device holds the whole pass and runs its second sub-pass.
        const RenderPassSetup& active = device->GetActiveRenderPass();
        ASSERT_EQ(2u, active.subPasses.size()) << "both sub-passes in the one BeginRenderPass";
        ASSERT_EQ(2u, active.attachments.size());
        EXPECT_EQ(1, device->GetCurrentSubPass());
        EXPECT_EQ(1u, active.subPasses[1].inputAttachments.size());
        EXPECT_EQ(inUse, GetTempBufferManager().GetInUseCount()) << "no proxy on a device with native passes";
        context.EndRenderPass();
        context.Submit();
        EXPECT_EQ(-1, device->GetCurrentSubPass()) << "the pass ended";
    }

    // Without a script mapper the context finds no copy-with-depth shader, which this device never needs.
    for (const std::string& text : capture.ListenedTexts())
        if (text != "Unable to use Blit. Shader is not yet initialized!")
            ADD_FAILURE() << text;
}

