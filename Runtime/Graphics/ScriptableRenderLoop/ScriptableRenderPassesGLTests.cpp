// Render passes of the scriptable render context on the OpenGL core device (llvmpipe, 64 x 64),
// which runs no passes of its own: a pass naming the back buffer draws into a proxy texture, which
// reaches the screen only when the pass ends; through the plain copy when the pass's depth is a
// texture, through "Hidden/BlitCopyWithDepth" when the back buffer's depth takes a proxy too.
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"

#include "Runtime/Camera/Render/CubeSceneGLTestSupport.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
constexpr int32_t kScreenSize = 64;
const float kBlue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};

ScriptRenderPassAttachment AttachmentOf(int32_t type, int32_t format = 0, int32_t nameID = -1)
{
    ScriptRenderPassAttachment attachment = {};
    attachment.loadAction = kRenderPassClear;
    attachment.storeAction = kRenderPassStore;
    attachment.format = format;
    attachment.loadStoreTarget.type = type;
    attachment.loadStoreTarget.nameID = nameID;
    attachment.loadStoreTarget.cubeFace = -1;
    attachment.clearDepth = 1.0f;
    return attachment;
}

class ScriptableRenderPassesGL : public CubeSceneGLTest
{
protected:
    void SetUp() override
    {
        CubeSceneGLTest::SetUp();
        if (device == nullptr || HasFatalFailure())
            return;
        shaders.Add(MakeBlitCopyWithDepthShaderData());
        m_Buffer = RenderingCommandBuffer::Create(kMemRenderer);
    }
    void TearDown() override
    {
        if (m_Buffer != nullptr)
            m_Buffer->Release();
        if (Material* material = GetBlitCopyWithDepthMaterial())
            DeleteObject(material);
        CubeSceneGLTest::TearDown();
    }

    void ClearScreen(const float color[4])
    {
        device->BeginFrame();
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        device->SetViewport(RectInt{0, 0, kScreenSize, kScreenSize});
        device->Clear(kGfxClearAll, color, 1.0f, 0);
    }
    // How many screen pixels are not the colour (within 1).
    int32_t PixelsOtherThan(const float color[4])
    {
        std::vector<uint8_t> pixels(size_t(kScreenSize) * kScreenSize * 4);
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, kScreenSize, kScreenSize}, pixels.data(), int32_t(pixels.size())));
        int32_t other = 0;
        for (size_t p = 0; p < pixels.size(); p += 4)
            for (int32_t c = 0; c < 3; ++c)
                if (std::abs(int(pixels[p + size_t(c)]) - int(color[c] * 255.0f)) > 1)
                {
                    ++other;
                    break;
                }
        return other;
    }
    // A pass over the given attachments whose one sub-pass writes the first colour attachment
    // red; the pass stays open after the first Submit, and ends with the second.
    void DrawRedThroughPass(ScriptRenderPassAttachment* const* colors, int32_t colorCount, ScriptRenderPassAttachment* depth)
    {
        ScriptableRenderContext context;
        if (depth != nullptr && depth->loadStoreTarget.type == kRenderTargetTempRTByName)
        {
            // The depth texture is a temporary of a command buffer the context ran before.
            m_Buffer->AddGetTemporaryRT(depth->loadStoreTarget.nameID, kScreenSize, kScreenSize, 2, 0, 1, 0, 1, false, 0, false);
            context.ExecuteCommandBuffer(*m_Buffer);
            m_Buffer->Clear();
        }
        ASSERT_TRUE(context.BeginRenderPass(kScreenSize, kScreenSize, 1, colors, colorCount, depth));
        ASSERT_TRUE(context.BeginSubPass(colors, 1, nullptr, 0, false));
        m_Buffer->AddClearRenderTarget(kGfxClearColor, kRed, 1.0f, 0);
        context.ExecuteCommandBuffer(*m_Buffer);
        context.Submit();
        EXPECT_EQ(0, PixelsOtherThan(kBlue)) << "inside the pass the drawing goes into the proxy";
        context.EndRenderPass();
        context.Submit();
        EXPECT_EQ(0, PixelsOtherThan(kRed)) << "the pass's end shows the proxy on the screen";
    }

    RenderingCommandBuffer* m_Buffer = nullptr;
};
}

TEST_F(ScriptableRenderPassesGL, ABackBufferColourWithATextureDepthDrawsIntoAProxyShownWhenThePassEnds)
{
    ASSERT_NE(nullptr, device);
    ASSERT_FALSE(GetGraphicsCaps().hasRenderPasses);
    const size_t inUse = GetTempBufferManager().GetInUseCount();
    ClearScreen(kBlue);
    ScriptRenderPassAttachment color = AttachmentOf(kRenderTargetBackBufferColor);
    ScriptRenderPassAttachment depth = AttachmentOf(kRenderTargetTempRTByName, 1, PropertyNameToID("_PassDepth"));
    ScriptRenderPassAttachment* colors[] = {&color};
    LogTestCapture capture;
    DrawRedThroughPass(colors, 1, &depth);
    for (const std::string& text : capture.ListenedTexts())
        ADD_FAILURE() << text;
    EXPECT_EQ(inUse, GetTempBufferManager().GetInUseCount()) << "the proxy and the depth texture are back in the pool";
    device->EndFrame();
}

TEST_F(ScriptableRenderPassesGL, BackBufferColourAndDepthTakeTwoProxiesShownThroughTheCopyWithDepth)
{
    ASSERT_NE(nullptr, device);
    const size_t inUse = GetTempBufferManager().GetInUseCount();
    ClearScreen(kBlue);
    // Three attachments: the back buffer's depth takes a proxy as well, and both come back
    // through the copy that writes depth.
    ScriptRenderPassAttachment color = AttachmentOf(kRenderTargetBackBufferColor);
    ScriptRenderPassAttachment extra = AttachmentOf(kRenderTargetNone);
    extra.storeAction = kRenderPassStoreDontCare;
    ScriptRenderPassAttachment depth = AttachmentOf(kRenderTargetBackBufferDepth, 1);
    ScriptRenderPassAttachment* colors[] = {&color, &extra};
    LogTestCapture capture;
    DrawRedThroughPass(colors, 2, &depth);
    ASSERT_NE(nullptr, GetBlitCopyWithDepthMaterial());
    for (const std::string& text : capture.ListenedTexts())
        ADD_FAILURE() << text;
    EXPECT_EQ(inUse, GetTempBufferManager().GetInUseCount());
    device->EndFrame();
}
