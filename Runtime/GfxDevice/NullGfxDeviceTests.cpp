// The null device: its capability block, default render states, surfaces and neutral answers.
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/SubProgram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Builds the device through the factory, as a real start would, and keeps the text printed
// meanwhile for the test of the capability block.
class NullGfxDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The capture lives only within SetUp, so output from the test body is not mixed into the
        // stored text.
        LogTestCapture capture;
        // The factory returns the base type; the cast is valid because CreateNullGfxDevice makes
        // nothing but a NullGfxDevice.
        device = static_cast<NullGfxDevice*>(CreateNullGfxDevice());
        printed = capture.AllPrinted();
    }
    // Frees under the same label the factory allocated with.
    void TearDown() override { KAVRI_DELETE(device, kMemGfxDevice); }

    NullGfxDevice* device = nullptr;
    std::string printed;
};
}

TEST_F(NullGfxDeviceTest, PrintsItsCapabilityBlock)
{
    // Compares the whole text, so the order of the lines, their padding and the absence of further
    // output are checked too. The driver version is filled in but not printed.
    EXPECT_EQ("NullGfxDevice:\n    Version:  NULL 1.0 [1.0]\n    Renderer: Null Device\n    Vendor:   " + std::string(kNullDeviceVendor) + "\n", printed);
}

TEST_F(NullGfxDeviceTest, FillsTheNullCapabilities)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_STREQ("Null Device", caps.rendererString.c_str());
    EXPECT_STREQ("1.0", caps.versionString.c_str());
    EXPECT_STREQ("NULL 1.0 [1.0]", caps.fixedVersionString.c_str());
    EXPECT_STREQ("(null)", caps.driverVersionString.c_str());
    EXPECT_EQ(128.0f, caps.videoMemoryMB);
    EXPECT_EQ(0xE3u, caps.shaderCaps);
    // Ties the raw capability bits to the level derived from them: 0xE3 has to give shader level
    // 30.
    EXPECT_EQ(30, GetShaderLevel(caps.shaderCaps));
    EXPECT_EQ(0, caps.maxAnisoLevel);
    EXPECT_EQ(16, caps.maxTexUnits);
    EXPECT_EQ(4096, caps.maxTextureSize);
    EXPECT_EQ(512, caps.maxCubemapSize);
    EXPECT_EQ(4096, caps.maxRenderTextureSize);
    for (int i = 0; i < kTextureFormatCount; ++i)
        EXPECT_TRUE(caps.supportsTextureFormat[i]) << i;
    // Only the first render texture format may be reported, in contrast to the texture formats
    // above, which are all supported.
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
        EXPECT_EQ(i == 0, caps.supportsRenderTextureFormat[i]) << i;
    EXPECT_EQ(2, caps.npotSupport);
    EXPECT_EQ(2, caps.imageEffectsSupport);
    EXPECT_FALSE(caps.hasRenderToCubemap);
    EXPECT_FALSE(caps.has3DTextures);
    for (int32_t mask : caps.vertexFormatDimensionMask)
        EXPECT_EQ(15, mask);
}

// Each request deliberately differs from the default, so a device that copied the request into its
// answer would fail.
TEST_F(NullGfxDeviceTest, DefaultRenderStatesWhateverTheDescription)
{
    GfxBlendState additive = {};
    additive.renderTarget[0] = {0x0F, 1, 1, 1, 1, 0, 0};
    GfxBlendState other = {};
    // Two different descriptions must give the same pointer, which proves that no state is created
    // per request.
    const DeviceBlendState* blend = device->CreateBlendState(additive);
    EXPECT_EQ(blend, device->CreateBlendState(other));
    EXPECT_EQ(&kNullDeviceBlendState, blend);
    // Checks every target, although the request described only the first one.
    for (const RenderTargetBlendState& target : blend->sourceState.renderTarget)
    {
        EXPECT_EQ(0x0F, target.writeMask);
        EXPECT_EQ(1, target.srcBlend);
        EXPECT_EQ(0, target.dstBlend);
        EXPECT_EQ(1, target.srcBlendAlpha);
        EXPECT_EQ(0, target.dstBlendAlpha);
        EXPECT_EQ(0, target.blendOp);
        EXPECT_EQ(0, target.blendOpAlpha);
    }
    EXPECT_EQ(0, blend->sourceState.separateMRTBlend);
    EXPECT_EQ(0, blend->sourceState.alphaToMask);

    // Asks for no depth writes and compare function 8, and still gets writes on and function 2.
    const DeviceDepthState* depth = device->CreateDepthState(GfxDepthState{0, 8});
    EXPECT_EQ(1, depth->sourceState.depthWrite);
    EXPECT_EQ(2, depth->sourceState.depthFunc);

    GfxStencilState request = {1, 0x0F, 0x0F, 3, 2, 2, 2, 3, 2, 2, 2};
    const DeviceStencilState* stencil = device->CreateStencilState(request);
    const GfxStencilState expected = {0, 0xFF, 0xFF, 8, 0, 0, 0, 8, 0, 0, 0};
    // A byte comparison covers all stencil fields at once, so none can be left out by mistake.
    EXPECT_EQ(0, std::memcmp(&expected, &stencil->sourceState, sizeof(expected)));

    const DeviceRasterState* raster = device->CreateRasterState(GfxRasterState{0, 1.0f, 2.0f, 0});
    EXPECT_EQ(2, raster->sourceState.cullMode);
    EXPECT_EQ(0.0f, raster->sourceState.depthBias);
    EXPECT_EQ(0.0f, raster->sourceState.slopeScaledDepthBias);
    EXPECT_EQ(1, raster->sourceState.depthClip);
}

TEST_F(NullGfxDeviceTest, FreshDeviceRendersIntoTheBackBuffer)
{
    EXPECT_EQ(kGfxRendererNull, device->GetRenderer());
    EXPECT_EQ(-1, device->GetMaxQueuedFrames());
    // The count is 1 although no target was ever set; the two surface getters below then fall back
    // to the back buffer.
    EXPECT_EQ(1, device->GetActiveRenderTargetCount());
    RenderSurfaceHandle color = device->GetActiveColorSurface(0);
    RenderSurfaceHandle depth = device->GetActiveDepthSurface();
    // Compares the surface pointers, so an equal copy of the back-buffer record would not pass.
    EXPECT_EQ(device->GetBackBufferColorSurface().object, color.object);
    EXPECT_EQ(device->GetBackBufferDepthSurface().object, depth.object);
    EXPECT_EQ(1, color.object->colorSurface);
    EXPECT_EQ(1, color.object->backBuffer);
    EXPECT_EQ(2, color.object->dimension);
    EXPECT_EQ(1, color.object->samples);
    EXPECT_EQ(0, depth.object->colorSurface);
    EXPECT_EQ(1, depth.object->backBuffer);
    EXPECT_TRUE(device->IsRenderingToBackBuffer());
}

// Binds a texture, then an empty setup, to show that the second one clears what the first left
// behind.
TEST_F(NullGfxDeviceTest, RenderTargetsFallBackToTheBackBufferWhenEmpty)
{
    RenderSurfaceHandle texture = device->CreateRenderColorSurface(12, 64, 64, 1, 1, 2, 0, 0);
    RenderTargetSetup setup = {};
    setup.color[0] = texture.object;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    device->SetRenderTargets(setup);
    EXPECT_EQ(texture.object, device->GetActiveColorSurface(0).object);
    // The target size has to follow the 64 by 64 surface just bound.
    EXPECT_EQ(64, device->GetCurrentTargetWidth());
    EXPECT_FALSE(device->IsRenderingToBackBuffer());

    // A zeroed setup has color count 0 and no depth surface. The reported count drops to 0, yet
    // both getters still return usable surfaces.
    RenderTargetSetup none = {};
    none.cubemapFace = -1;
    device->SetRenderTargets(none);
    EXPECT_EQ(0, device->GetActiveRenderTargetCount());
    EXPECT_EQ(device->GetBackBufferColorSurface().object, device->GetActiveColorSurface(0).object);
    EXPECT_EQ(device->GetBackBufferDepthSurface().object, device->GetActiveDepthSurface().object);
    // Destroyed only after the empty setup has unbound it, so the device holds no pointer to it
    // any more.
    device->DestroyRenderSurface(texture);
}

// Sets rectangles far from the unit one, so a stored value would show up. Setting a scissor
// rectangle must not enable the scissor either.
TEST_F(NullGfxDeviceTest, ViewportAndScissorAreAlwaysTheUnitRectangle)
{
    device->SetViewport(RectInt{10, 20, 300, 400});
    device->SetScissorRect(RectInt{1, 2, 3, 4});
    EXPECT_EQ((RectInt{0, 0, 1, 1}), device->GetViewport());
    EXPECT_EQ((RectInt{0, 0, 1, 1}), device->GetScissorRect());
    EXPECT_FALSE(device->IsScissorEnabled());
}

TEST_F(NullGfxDeviceTest, CullingInversionIsStoredButForcedCullModeIsNot)
{
    device->SetInvertCulling(true);
    EXPECT_TRUE(device->GetInvertCulling());
    device->SetForcedCullMode(1);
    GfxBuiltinState state;
    device->SaveBuiltinState(state);
    // The request was 1, so -1 shows that the setter dropped it.
    EXPECT_EQ(-1, state.forcedCullMode);
}

TEST_F(NullGfxDeviceTest, BuffersLeaveTheListAsItWas)
{
    // The count is taken relative to the start, so the test does not depend on how many buffers
    // the device already owns.
    const int32_t before = device->GetBufferCount();
    GfxBufferDesc desc = {100, kGfxBufferTargetIndex, 1, 2, 3, 4};
    GfxBuffer* buffer = device->CreateBuffer(desc, nullptr, 0);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(0, std::memcmp(&desc, &buffer->GetDesc(), sizeof(desc)));
    // A write of the full 100 bytes is asked for, and even that gives no memory.
    EXPECT_EQ(nullptr, device->BeginBufferWrite(buffer, 0, 100));
    EXPECT_EQ(before + 1, device->GetBufferCount());
    device->DeleteBuffer(buffer);
    EXPECT_EQ(before, device->GetBufferCount());
}

TEST_F(NullGfxDeviceTest, ReadBacksZeroFillTheDestination)
{
    // 4 by 3 pixels of 4 bytes make 48 bytes. The filler 0xCD is not zero, so any byte left
    // unwritten makes the comparison fail.
    std::vector<uint8_t> pixels(4 * 3 * 4, 0xCD);
    EXPECT_TRUE(device->CaptureScreenshot(0, 0, 4, 3, pixels.data()));
    EXPECT_EQ(std::vector<uint8_t>(pixels.size(), 0), pixels);
    // Ten pixels of 4 bytes give the 40 bytes passed as the size, which is what decides how much
    // is cleared.
    std::vector<uint8_t> read(40, 0xCD);
    EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, 10, 1}, read.data(), int32_t(read.size())));
    EXPECT_EQ(std::vector<uint8_t>(read.size(), 0), read);
}

TEST_F(NullGfxDeviceTest, FrameBracketAndPrograms)
{
    device->BeginFrame();
    EXPECT_TRUE(device->IsInsideFrame());
    device->EndFrame();
    EXPECT_FALSE(device->IsInsideFrame());
    dynamic_array<uint8_t> code(kMemTempAlloc);
    GpuProgramCreationData data;
    // Type 99 and an empty code array show that neither argument is examined; the program still
    // has to report itself as supported.
    GpuProgram* program = device->CreateGpuProgram(99, code, data);
    ASSERT_NE(nullptr, program);
    EXPECT_TRUE(program->IsSupported());
    SubProgram* variant = KAVRI_NEW(SubProgram, kSubProgramLabel)();
    variant->SetGpuProgram(program);
    device->DestroySubProgram(variant);
    // Both destroy functions have to accept null, as cleanup code may call them for programs that
    // were never made.
    device->DestroySubProgram(nullptr);
    device->DestroyGpuProgram(nullptr);
    // Started only now, so the capture holds nothing but what SetShadersMainThread might print.
    LogTestCapture capture;
    device->SetShadersMainThread(nullptr);
    EXPECT_TRUE(capture.AllPrinted().empty()) << "the null device accepts main-thread shaders silently";
}
