// Render textures on the real OpenGL device (llvmpipe), 64 x 32 (the window is 64 x 64): plain, with a depth buffer and
// with four samples, each created, made the active target (its viewport), cleared whole and
// then in one quadrant, resolved by switching away from it, read back texel by texel and
// released with the device's render-texture memory back where it was.
#include "Runtime/Textures/RenderTexture.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/Asset/ShaderGLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
    // Width and height differ, so a mix-up of the two shows in the viewport check and in the texel
    // positions.
    constexpr int32_t kWidth = 64;
    constexpr int32_t kHeight = 32;

    // The fixture holds each texture it makes until TearDown. The test may therefore release a
    // texture's surfaces, or stop early at a failed ASSERT, without deleting the object itself.
    class RenderTextureOnLlvmpipe : public LlvmpipeShaderTest
    {
    protected:
        void TearDown() override
        {
            if (device != nullptr)
            {
                // The back buffer is bound first, so that no texture is still the active target
                // when it is deleted.
                RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
                for (RenderTexture* texture : m_Textures)
                    DeleteObject(texture);
            }
            // The base class is torn down last, because the steps above still use the device.
            LlvmpipeShaderTest::TearDown();
        }
        RenderTexture* NewTexture(int32_t depthFormat, int32_t samples)
        {
            RenderTexture* texture = static_cast<RenderTexture*>(
                ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
            m_Textures.push_back(texture);
            // The setters must run before Create, since a created texture refuses every change.
            texture->SetWidth(kWidth);
            texture->SetHeight(kHeight);
            texture->SetColorFormat(0);
            texture->SetDepthFormat(depthFormat);
            texture->SetAntiAliasing(samples);
            texture->OnLoaded();
            return texture;
        }
        // The colour surface's texels, rows from the bottom; a multisampled texture is read through
        // its resolved surface.
        std::vector<uint8_t> Read(RenderTexture* texture)
        {
            RenderSurfaceBase* surface = texture->GetResolvedColorSurface() != nullptr ? texture->GetResolvedColorSurface() : texture->GetColorSurface();
            RenderTexture* owners[1] = {texture};
            // The chosen surface is bound directly, because SetActive takes a texture and not one
            // of its surfaces. ReadPixels then reads this single-sample target; no depth surface
            // is needed for that.
            SetRenderTargetSurfaces(1, &surface, nullptr, owners, 0, -1, 0, 0);
            // Four bytes per texel: 64 * 32 * 4 = 8192 bytes.
            std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
            EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, kWidth, kHeight}, pixels.data(), int32_t(pixels.size())));
            // The surface is unbound again, so the caller can release the texture without it being
            // the current target.
            RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
            return pixels;
        }

        std::vector<RenderTexture*> m_Textures;
    };
}

TEST_F(RenderTextureOnLlvmpipe, CreatedActivatedClearedResolvedAndReadBack)
{
    struct Case
    {
        const char* name;
        int32_t depthFormat;
        int32_t samples;
    };
    const Case cases[] = {{"plain", 0, 1}, {"with depth", 2, 1}, {"four samples", 2, 4}};
    const float outside[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float quadrant[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    const int expectedOutside[4] = {0, 0, 255, 255};
    // 0.5 * 255 is 127.5, so the green byte may come back as 127 or 128; the tolerance of 1 at the
    // end accepts both.
    const int expectedQuadrant[4] = {255, 128, 0, 255};
    // A device that resolves by itself needs no separate resolved surface, which changes what the
    // four-sample case expects below.
    const bool autoResolve = GetGraphicsCaps().multisampleAutoResolve;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, before Create, so that the difference is the memory of this
        // texture alone.
        const int64_t memoryBefore = device->GetRenderTextureMemory();
        RenderTexture* texture = NewTexture(c.depthFormat, c.samples);
        // The capture starts after the setters have run, so the check below concerns what Create
        // itself logs.
        LogTestCapture capture;
        ASSERT_TRUE(texture->Create());
        EXPECT_TRUE(capture.listened.empty());
        ASSERT_NE(nullptr, texture->GetColorSurface());
        // Expected in the plain case too: depth format 0 still comes with a depth surface object.
        ASSERT_NE(nullptr, texture->GetDepthSurface());
        EXPECT_EQ(c.samples, texture->GetColorSurface()->samples) << "the device's sample masks allow the count";
        // With one sample this expects no resolved surface; with four it expects one unless the
        // device resolves automatically.
        EXPECT_EQ(c.samples > 1 && !autoResolve, texture->GetResolvedColorSurface() != nullptr);
        // The texture's own id sits on the surface it is sampled from.
        RenderSurfaceBase* sampled = texture->GetResolvedColorSurface() != nullptr ? texture->GetResolvedColorSurface() : texture->GetColorSurface();
        EXPECT_EQ(texture->GetTextureID(), sampled->textureID);
        EXPECT_EQ(int64_t(texture->GetRegisteredMemory()), device->GetRenderTextureMemory() - memoryBefore);
        // Kept because the texture no longer offers this pointer once released; after Release the
        // test uses it just as a key for the owner lookup.
        RenderSurfaceBase* const color = texture->GetColorSurface();
        EXPECT_EQ(texture, FindRenderSurfaceOwner(color));

        // Caller flags of 0 leave out kRTKeepViewport and kRTNoAutoResolve, so the viewport
        // follows the texture and the later switch away resolves it.
        ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, 0));
        EXPECT_EQ(texture, RenderTexture::GetActive(0));
        const RectInt viewport = device->GetViewport();
        EXPECT_EQ(0, viewport.x);
        EXPECT_EQ(0, viewport.y);
        EXPECT_EQ(kWidth, viewport.width);
        EXPECT_EQ(kHeight, viewport.height);

        device->Clear(kGfxClearAll, outside, 1.0f, 0);
        // The scissor limits the second clear to 32 x 16 texels at the origin, 512 of the 2048;
        // the rest must keep the first clear's colour.
        device->SetScissorRect(RectInt{0, 0, kWidth / 2, kHeight / 2});
        device->Clear(kGfxClearColor, quadrant, 1.0f, 0);
        // Left enabled, the scissor would also cut down the whole-surface clear of the next case.
        device->DisableScissor();
        // Switching away resolves a multisampled texture into its resolved surface.
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);

        const std::vector<uint8_t> pixels = Read(texture);
        int worst = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
            {
                // Row 0 is the bottom one, matching the scissor's origin. In row 15, texel 31
                // (byte 3964) is the last one in the quadrant, and texel 32 (byte 3968) already
                // has the outside colour.
                const int* expected = x < kWidth / 2 && y < kHeight / 2 ? expectedQuadrant : expectedOutside;
                for (int k = 0; k < 4; ++k)
                    worst = std::max(worst, std::abs(int(pixels[size_t(y * kWidth + x) * 4 + k]) - expected[k]));
            }
        // One check on the largest difference reports a bad image once, not once for each of its
        // 8192 bytes.
        EXPECT_LE(worst, 1) << "largest difference from the cleared colours";

        texture->Release();
        EXPECT_FALSE(texture->IsCreated());
        EXPECT_EQ(memoryBefore, device->GetRenderTextureMemory());
        EXPECT_EQ(nullptr, FindRenderSurfaceOwner(color)) << "the owner map forgets the released surfaces";
    }
}
