// The Vulkan device on lavapipe driven only through GfxDevice calls: off-screen render surfaces
// made and destroyed by the device, targets set, cleared whole and in part, a program from the
// factory made current and drawn from dynamic geometry under a scissor and as the OpenGL
// dynamic-geometry golden scene in both buffer modes, textures uploaded and copied into a target,
// read back; buffers made, written and read back; compute kernels dispatched into buffers read
// back; graphics jobs drawing into the open pass.
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

#include "Runtime/GfxDevice/DynamicGeometrySceneTestSupport.h"
#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorBindingState.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKResource.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgramTestSupport.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Testing/TestSupport.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Textures/Formats/GraphicsFormat.h"
#include "Runtime/Utilities/ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Each case runs with direct recording, with recording through the secondary pool, and in the
// native-jobs threading mode (the submission thread and job devices).
class VulkanLavapipeDeviceOperations : public ::testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override
    {
        const std::string skip = vulkan.Create(GetParam());
        if (!skip.empty())
            GTEST_SKIP() << skip;
        device = vulkan.device;
    }
    void TearDown() override { vulkan.Destroy(); }

    // Drawn without the projection's vertical flip, as the back buffer is: its rows run top-down
    // and the engine's bottom-up rectangles are flipped against it.
    RenderSurfaceBase* Color(int32_t samples)
    {
        RenderSurfaceHandle surface = device->CreateRenderColorSurface(TextureID(700 + vulkan.surfaces.size()), 64, 64, samples, 1,
            kTexDim2D, 0, kSurfaceFlippedRows);
        vulkan.surfaces.push_back(surface);
        return surface.object;
    }

    void Bind(RenderSurfaceBase* color)
    {
        RenderTargetSetup setup = {};
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        device->SetRenderTargets(setup);
    }

    // A 64 x 64 single-sampled target bound over the whole viewport, culling off, cleared to the
    // colour; null when no target could be made.
    RenderSurfaceBase* BindClearedTarget(const float (&color)[4])
    {
        RenderSurfaceBase* target = Color(1);
        if (target == nullptr)
            return nullptr;
        Bind(target);
        device->SetViewport(RectInt{0, 0, 64, 64});
        device->SetForcedCullMode(0);
        device->Clear(kGfxClearColor, color, 1.0f, 0);
        return target;
    }

    // The 4 x 4 cell pattern the sampling tests upload: each channel a function of the cell.
    static uint8_t CellTexel(uint32_t x, uint32_t y, uint32_t c)
    {
        return uint8_t(c == 0 ? 40 * x + 20 : c == 1 ? 50 * y + 30 : c == 2 ? 100 : 255);
    }
    static std::vector<uint8_t> CellTexels()
    {
        std::vector<uint8_t> texels(4 * 4 * 4);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                for (uint32_t c = 0; c < 4; ++c)
                    texels[(y * 4 + x) * 4 + c] = CellTexel(x, y, c);
        return texels;
    }
    // A 4 x 4 RGBA8 texture sampled by point, clamped, without depth comparison.
    void UploadPointSampledTexture(TextureID id, const std::vector<uint8_t>& texels)
    {
        device->UploadTexture2D(id, kTexDim2D, texels.data(), int32_t(texels.size()), 4, 4, int32_t(ToInt(GfxFormat::kRGBA8_UNorm)), 1, 0);
        TextureSamplerRecord point = {};
        point.dimension = kTexDim2D;
        point.filterMode = 0;
        point.wrapU = point.wrapV = point.wrapW = 1;
        point.anisoLevel = 1;
        point.comparisonMode = 1; // no depth comparison
        device->SetTextureParams(id, point);
    }
    // The variant vertex stage's whole-target triangle from dynamic geometry, then the pixels of
    // the 64 x 64 target that are not the cell pattern stretched over it (read back bottom-up).
    int DrawTriangleAndCountPixelsOffTheCells()
    {
        return DrawTriangle() ? CountPixelsOffTheCells() : -1;
    }
    bool DrawTriangle()
    {
        DynamicGeometryBuffer* geometry = device->GetDynamicGeometryBuffer();
        DynamicGeometryChunk chunk = geometry->NewChunkHandle();
        if (!geometry->GetChunk(16, 3, 2, 0, kPrimitiveTriangles, chunk))
            return false;
        std::memset(chunk.vertices, 0, 16 * 3);
        geometry->ReleaseChunk(chunk, 3, 0);
        geometry->DrawChunk(chunk, 1u << kShaderChannelVertex, 1u << kShaderChannelVertex, nullptr, nullptr, 0);
        return true;
    }
    int CountPixelsOffTheCells()
    {
        std::vector<uint8_t> read(64 * 64 * 4, 0);
        if (!device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size())))
            return -1;
        int wrong = 0;
        for (uint32_t row = 0; row < 64; ++row)
            for (uint32_t column = 0; column < 64; ++column)
                for (uint32_t c = 0; c < 4; ++c)
                    wrong += read[(row * 64 + column) * 4 + c] != CellTexel(column / 16, (63 - row) / 16, c);
        return wrong;
    }

    // The dynamic-geometry scenes' program: positions and vertex colours, the colour drawn as it is.
    GpuProgram* CreateVertexColorProgram()
    {
        GpuProgramCreationData data;
        data.channelTargets[kShaderChannelVertex] = kShaderChannelVertex;
        data.channelTargets[kShaderChannelColor] = kShaderChannelColor;
        return device->CreateGpuProgram(kShaderGpuProgramSPIRV,
            MakeVulkanProgramBlob(0, {{0, "VertexColor_vert_plain"}, {1, "Color_frag_plain"}}), data);
    }

    LavapipeTestDevice vulkan;
    VulkanGfxDevice* device = nullptr;
};
}

INSTANTIATE_TEST_SUITE_P(VulkanLavapipeRecording, VulkanLavapipeDeviceOperations, ::testing::Values(0, 1, 2),
    [](const ::testing::TestParamInfo<int32_t>& info) {
        return info.param == 0 ? "Direct" : info.param == 1 ? "SecondaryPool" : "NativeJobs";
    });

// A target cleared red whole, its lower-left quarter (the engine's rows 0-31) blue through the
// viewport, read back bottom-up; a multisampled target reads back resolved, and the device's
// queries answer the bound surface.
TEST_P(VulkanLavapipeDeviceOperations, TargetsSetClearedAndReadBackThroughTheDevice)
{
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    uint8_t redTexel[4];
    uint8_t blueTexel[4];
    ColorToRGBA8(red, redTexel);
    ColorToRGBA8(blue, blueTexel);
    for (int32_t samples : {1, 4})
    {
        RenderSurfaceBase* target = Color(samples);
        ASSERT_NE(nullptr, target) << samples;
        Bind(target);
        EXPECT_EQ(target, device->GetActiveColorSurface(0).object) << samples;
        EXPECT_EQ(1, device->GetActiveRenderTargetCount()) << samples;
        EXPECT_EQ(64, device->GetCurrentTargetWidth()) << samples;
        device->SetViewport(RectInt{0, 0, 64, 64});
        device->Clear(kGfxClearColor, red, 1.0f, 0);
        device->SetViewport(RectInt{0, 0, 32, 32});
        EXPECT_EQ(0, device->GetViewport().y) << "the engine's rectangle is kept as given";
        device->Clear(kGfxClearColor, blue, 1.0f, 0);

        std::vector<uint8_t> read(64 * 64 * 4, 0x55);
        ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size()))) << samples;
        int wrong = 0;
        for (uint32_t row = 0; row < 64; ++row)
            for (uint32_t column = 0; column < 64; ++column)
                wrong += std::memcmp(&read[(row * 64 + column) * 4], row < 32 && column < 32 ? blueTexel : redTexel, 4) != 0;
        EXPECT_EQ(0, wrong) << "samples " << samples << " first texel " << int(read[0]) << " " << int(read[1]) << " "
                            << int(read[2]);
        EXPECT_FALSE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), 64 * 4)) << "a destination too small is refused";
    }
}

// A render texture asking for two or four samples with a depth buffer gets them from the device's
// sample masks (two are made with four on a device whose framebuffers lack two, as lavapipe's);
// cleared red, its lower-left quarter blue, it is resolved on switching away and reads back the
// cleared colours.
TEST_P(VulkanLavapipeDeviceOperations, AMultisampledRenderTextureIsClearedResolvedAndReadBack)
{
    EnsureEngineClassesNumbered();
    CreateRenderSurfaceOwnerMap();
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    uint8_t redTexel[4];
    uint8_t blueTexel[4];
    ColorToRGBA8(red, redTexel);
    ColorToRGBA8(blue, blueTexel);
    const bool framebuffersTakeTwo = (GetVulkanPhysicalDeviceLimits().framebufferColorSampleCounts & VK_SAMPLE_COUNT_2_BIT) != 0;
    const int32_t cases[][2] = {{2, 1}, {2, 2}, {4, 1}, {4, 2}};
    for (const auto& c : cases)
    {
        const int32_t requested = c[0], depthFormat = c[1];
        RenderTexture* texture = static_cast<RenderTexture*>(
            ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
        texture->SetWidth(64);
        texture->SetHeight(64);
        texture->SetColorFormat(0);
        texture->SetDepthFormat(depthFormat);
        texture->SetAntiAliasing(requested);
        texture->OnLoaded();
        ASSERT_TRUE(texture->Create()) << depthFormat;
        ASSERT_NE(nullptr, texture->GetColorSurface());
        const int32_t made = requested == 2 && !framebuffersTakeTwo ? 4 : requested;
        EXPECT_EQ(made, texture->GetColorSurface()->samples) << requested << " samples, depth " << depthFormat;
        ASSERT_NE(nullptr, texture->GetDepthSurface());
        EXPECT_EQ(made, texture->GetDepthSurface()->samples) << requested << " samples, depth " << depthFormat;

        ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, 0));
        device->SetViewport(RectInt{0, 0, 64, 64});
        device->Clear(kGfxClearAll, red, 1.0f, 0);
        device->SetViewport(RectInt{0, 0, 32, 32});
        device->Clear(kGfxClearColor, blue, 1.0f, 0);
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);

        // The texture's sampled surface holds the resolved texels.
        RenderSurfaceBase* sampled =
            texture->GetResolvedColorSurface() != nullptr ? texture->GetResolvedColorSurface() : texture->GetColorSurface();
        RenderTargetSetup setup = {};
        setup.color[0] = sampled;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        device->SetRenderTargets(setup);
        std::vector<uint8_t> read(64 * 64 * 4, 0x55);
        ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size())));
        // The texture was drawn flipped: its texel rows run bottom-up, so the device's read-back
        // (which turns top-down rows into bottom-up ones) gives them upside down.
        int wrong = 0;
        for (uint32_t row = 0; row < 64; ++row)
            for (uint32_t column = 0; column < 64; ++column)
                wrong += std::memcmp(&read[(row * 64 + column) * 4], 63 - row < 32 && column < 32 ? blueTexel : redTexel, 4) != 0;
        EXPECT_EQ(0, wrong) << requested << " samples, depth " << depthFormat << " first texel " << int(read[0]) << " " << int(read[1]) << " "
                            << int(read[2]);
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        DeleteObject(texture);
    }
}

// The engine's viewport (rows from the bottom) is flipped only against targets whose rows run
// top-down: the back buffer and render textures drawn without a vertical flip. A render texture
// drawn flipped holds its rows bottom-up, so the lower-left quarter lands in its first rows, the
// ones a texture samples at the bottom; read back, those come last.
TEST_P(VulkanLavapipeDeviceOperations, ViewportsAreFlippedOnlyAgainstTargetsWhoseRowsRunTopDown)
{
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    uint8_t blueTexel[4];
    ColorToRGBA8(blue, blueTexel);
    for (const bool topDown : {true, false})
    {
        SCOPED_TRACE(topDown ? "rows top-down" : "drawn flipped");
        RenderSurfaceHandle surface = device->CreateRenderColorSurface(TextureID(980 + int(topDown)), 64, 64, 1, 1, kTexDim2D, 0,
            topDown ? kSurfaceFlippedRows : 0);
        ASSERT_NE(nullptr, surface.object);
        vulkan.surfaces.push_back(surface);
        Bind(surface.object);
        device->SetViewport(RectInt{0, 0, 64, 64});
        device->Clear(kGfxClearColor, red, 1.0f, 0);
        device->SetViewport(RectInt{0, 0, 32, 32});
        device->Clear(kGfxClearColor, blue, 1.0f, 0);
        std::vector<uint8_t> read(64 * 64 * 4, 0x55);
        ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size())));
        // The read-back's rows 0-31 hold the blue quarter for the top-down target, rows 32-63 for the other.
        for (const uint32_t row : {0u, 31u, 32u, 63u})
            EXPECT_EQ((row < 32) == topDown, std::memcmp(&read[row * 64 * 4], blueTexel, 4) == 0) << "row " << row;
    }
}

// A read-back reads the face a cube target is bound at, from colour and from single-channel float
// targets alike (a point light's distance cube): each face cleared to its own red, read back in
// another order.
TEST_P(VulkanLavapipeDeviceOperations, ReadPixelsReadsTheBoundFaceOfACubeTarget)
{
    const int32_t formats[] = {int32_t(RenderTextureFormat::kARGB32), int32_t(RenderTextureFormat::kRFloat),
        int32_t(RenderTextureFormat::kRHalf)};
    for (const int32_t format : formats)
    {
        SCOPED_TRACE(format);
        RenderSurfaceHandle cube = device->CreateRenderColorSurface(TextureID(990 + format), 16, 16, 1, 1, kTexDimCube, format, 0);
        ASSERT_NE(nullptr, cube.object);
        vulkan.surfaces.push_back(cube);
        const auto bindFace = [&](int32_t face) {
            RenderTargetSetup setup = {};
            setup.color[0] = cube.object;
            setup.colorCount = 1;
            setup.cubemapFace = face;
            device->SetRenderTargets(setup);
            device->SetViewport(RectInt{0, 0, 16, 16});
        };
        for (int32_t face = 0; face < 6; ++face)
        {
            bindFace(face);
            const float red[4] = {0.1f + 0.15f * float(face), 0, 0, 1};
            device->Clear(kGfxClearColor, red, 1.0f, 0);
        }
        for (const int32_t face : {3, 0, 5, 1, 4, 2})
        {
            bindFace(face);
            std::vector<uint8_t> read(16 * 16 * 4, 0x55);
            ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 16, 16}, read.data(), int32_t(read.size()))) << "face " << face;
            for (const size_t texel : {size_t(0), size_t(100), size_t(255)})
                EXPECT_NEAR(int(std::lround((0.1f + 0.15f * float(face)) * 255.0f)), int(read[texel * 4]), 1) << "face " << face;
        }
    }
}

// An alias of a target shares its images: destroying either leaves the other to be cleared and
// read back (the validation layers see no destroyed image in use), and destroying both is clean.
TEST_P(VulkanLavapipeDeviceOperations, AnAliasAndItsSourceOutliveEachOther)
{
    const float green[4] = {0, 1, 0, 1};
    uint8_t greenTexel[4];
    ColorToRGBA8(green, greenTexel);
    for (int32_t samples : {1, 4})
        for (bool aliasDestroyedFirst : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "samples " << samples << (aliasDestroyedFirst ? ", alias first" : ", source first"));
            RenderSurfaceBase* source = Color(samples);
            ASSERT_NE(nullptr, source);
            RenderSurfaceHandle alias(device->AliasRenderSurface(TextureID(900 + vulkan.surfaces.size()), source));
            ASSERT_NE(nullptr, alias.object);
            Bind(aliasDestroyedFirst ? source : alias.object);
            device->SetViewport(RectInt{0, 0, 64, 64});
            device->Clear(kGfxClearColor, green, 1.0f, 0);
            device->FinishRendering();
            if (aliasDestroyedFirst)
                device->DestroyRenderSurface(alias);
            else
            {
                device->DestroyRenderSurface(vulkan.surfaces.back());
                vulkan.surfaces.back() = alias;
            }
            RenderSurfaceBase* kept = vulkan.surfaces.back().object;
            Bind(kept);
            std::vector<uint8_t> read(64 * 64 * 4, 0x55);
            ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size())));
            int wrong = 0;
            for (size_t texel = 0; texel < read.size(); texel += 4)
                wrong += std::memcmp(&read[texel], greenTexel, 4) != 0;
            EXPECT_EQ(0, wrong);
            device->Clear(kGfxClearColor, green, 1.0f, 0);
            device->FinishRendering();
        }
}

// A program made by the device's factory from the SMOL-V test stages (a full-target triangle,
// black without its colour constants) drawn from a dynamic geometry chunk into a red target under
// the engine's scissor of the left half and lower right quarter: those read back black, the rest
// red. A draw whose blend state writes no channel, and a draw without a drawable program, change
// nothing.
TEST_P(VulkanLavapipeDeviceOperations, AFactoryProgramDrawsDynamicGeometryIntoTheTargetUnderTheScissor)
{
    GpuProgramCreationData data;
    GpuProgram* program = device->CreateGpuProgram(kShaderGpuProgramSPIRV,
        MakeVulkanProgramBlob(0, {{0, "Variant_vert_plain"}, {1, "Variant_frag_plain"}}), data);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    RenderSurfaceBase* target = Color(1);
    ASSERT_NE(nullptr, target);
    Bind(target);
    device->SetViewport(RectInt{0, 0, 64, 64});
    const float red[4] = {1, 0, 0, 1};
    device->Clear(kGfxClearColor, red, 1.0f, 0);

    DynamicGeometryBuffer* geometry = device->GetDynamicGeometryBuffer();
    ASSERT_NE(nullptr, geometry);
    const RectInt scissors[] = {{0, 0, 32, 64}, {32, 0, 32, 32}};
    for (const RectInt& scissor : scissors)
    {
        GpuProgram* programs[kShaderStageEntryCount] = {program};
        const GpuProgramParameters* parameters[kShaderStageEntryCount] = {};
        const uint8_t* values[kShaderStageEntryCount] = {};
        device->SetShadersThreadable(programs, parameters, values);
        device->SetScissorRect(scissor);
        DynamicGeometryChunk chunk = geometry->NewChunkHandle();
        ASSERT_TRUE(geometry->GetChunk(16, 3, 2, 0, kPrimitiveTriangles, chunk));
        std::memset(chunk.vertices, 0, 16 * 3);
        geometry->ReleaseChunk(chunk, 3, 0);
        geometry->DrawChunk(chunk, 1u << kShaderChannelVertex, 1u << kShaderChannelVertex, nullptr, nullptr, 0);
    }
    // A blend state that writes no channel (one object per description) leaves the target as it
    // was under a draw over all of it.
    GfxBlendState noWrites;
    std::memset(&noWrites, 0, sizeof(noWrites));
    for (RenderTargetBlendState& blend : noWrites.renderTarget)
        blend.srcBlend = 1;
    const DeviceBlendState* masked = device->CreateBlendState(noWrites);
    ASSERT_NE(nullptr, masked);
    EXPECT_EQ(masked, device->CreateBlendState(noWrites));
    {
        GpuProgram* programs[kShaderStageEntryCount] = {program};
        const GpuProgramParameters* parameters[kShaderStageEntryCount] = {};
        const uint8_t* values[kShaderStageEntryCount] = {};
        device->SetShadersThreadable(programs, parameters, values);
        device->SetBlendState(masked);
        device->DisableScissor();
        EXPECT_FALSE(device->IsScissorEnabled());
        DynamicGeometryChunk chunk = geometry->NewChunkHandle();
        ASSERT_TRUE(geometry->GetChunk(16, 3, 2, 0, kPrimitiveTriangles, chunk));
        std::memset(chunk.vertices, 0, 16 * 3);
        geometry->ReleaseChunk(chunk, 3, 0);
        geometry->DrawChunk(chunk, 1u << kShaderChannelVertex, 1u << kShaderChannelVertex, nullptr, nullptr, 0);
        device->SetBlendState(nullptr);
    }
    // Without a drawable program the draw is skipped: the upper right quarter stays red.
    GpuProgram* none[kShaderStageEntryCount] = {};
    const GpuProgramParameters* noParameters[kShaderStageEntryCount] = {};
    const uint8_t* noValues[kShaderStageEntryCount] = {};
    device->SetShadersThreadable(none, noParameters, noValues);
    device->DisableScissor();
    DynamicGeometryChunk skipped = geometry->NewChunkHandle();
    ASSERT_TRUE(geometry->GetChunk(16, 3, 2, 0, kPrimitiveTriangles, skipped));
    std::memset(skipped.vertices, 0, 16 * 3);
    geometry->ReleaseChunk(skipped, 3, 0);
    geometry->DrawChunk(skipped, 1u << kShaderChannelVertex, 1u << kShaderChannelVertex, nullptr, nullptr, 0);

    std::vector<uint8_t> read(64 * 64 * 4, 0x55);
    ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size())));
    const uint8_t black[4] = {0, 0, 0, 255};
    const uint8_t redTexel[4] = {255, 0, 0, 255};
    int wrong = 0;
    for (uint32_t row = 0; row < 64; ++row)
        for (uint32_t column = 0; column < 64; ++column)
        {
            const bool drawn = column < 32 || row < 32;
            wrong += std::memcmp(&read[(row * 64 + column) * 4], drawn ? black : redTexel, 4) != 0;
        }
    EXPECT_EQ(0, wrong) << "engine row 0 " << int(read[0]) << " " << int(read[1]) << " " << int(read[2]) << ", row 63 right "
                        << int(read[(63 * 64 + 63) * 4]);
    device->DestroyGpuProgram(program);
}

// The OpenGL dynamic-geometry golden scene (dynamic_geometry_scene) in each recording mode, on
// the device's own buffer and on a sub-allocating pooled one: Vulkan draws no quads, so both
// chunks take the triangle emulation, and the read-back must match the same golden image.
TEST_P(VulkanLavapipeDeviceOperations, DynamicGeometryQuadsGiveTheOpenGLGoldenInBothBufferModes)
{
    using namespace dynamic_geometry_scene;
    GpuProgram* program = CreateVertexColorProgram();
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    const VertexChannelLayout layout = ColorVertexLayout();
    VertexDeclaration* declaration = device->GetVertexDeclaration(&layout);
    ASSERT_NE(nullptr, declaration);
    GpuProgram* programs[kShaderStageEntryCount] = {program};
    const GpuProgramParameters* parameters[kShaderStageEntryCount] = {};
    const uint8_t* values[kShaderStageEntryCount] = {};
    const float black[4] = {0, 0, 0, 1};

    CheckBothBufferModes(
        *device, declaration,
        [&] {
            device->BeginFrame();
            ASSERT_NE(nullptr, BindClearedTarget(black));
            device->SetShadersThreadable(programs, parameters, values);
        },
        [&] {
            std::vector<uint8_t> read(64 * 64 * 4, 0x55);
            EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size())));
            return read;
        },
        [&] { device->EndFrame(); }, 2);
    device->DestroyGpuProgram(program);
}

// A texture uploaded through the device, copied whole into a render texture's texture by id and
// in part over it from a second upload; the target's read-back rows run bottom-up, so engine
// row r is upload row 63 - r. An id the device does not know copies nothing.
TEST_P(VulkanLavapipeDeviceOperations, TexturesUploadedThroughTheDeviceCopyIntoATarget)
{
    constexpr TextureID kSource = 801;
    constexpr TextureID kPatch = 802;
    const int32_t rgba8 = int32_t(ToInt(GfxFormat::kRGBA8_UNorm));
    auto texel = [](uint32_t x, uint32_t y, uint32_t c) { return uint8_t(c == 0 ? x * 4 : c == 1 ? y * 4 : c == 2 ? 77 : 255); };
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                pixels[(y * 64 + x) * 4 + c] = texel(x, y, c);
    device->UploadTexture2D(kSource, kTexDim2D, pixels.data(), int32_t(pixels.size()), 64, 64, rgba8, 1, 0);
    const std::vector<uint8_t> white(8 * 8 * 4, 255);
    device->UploadTexture2D(kPatch, kTexDim2D, white.data(), int32_t(white.size()), 8, 8, rgba8, 1, 0);
    EXPECT_NE(nullptr, device->GetNativeTexturePointer(kSource));
    EXPECT_EQ(nullptr, device->GetNativeTexturePointer(TextureID(999)));

    RenderSurfaceBase* target = Color(1);
    ASSERT_NE(nullptr, target);
    device->CopyTextureFull(kSource, target->textureID);
    device->CopyTextureRegion(kPatch, 0, 0, 0, 0, 8, 8, target->textureID, 0, 0, 16, 4);
    device->CopyTextureFull(TextureID(999), target->textureID);
    Bind(target);
    std::vector<uint8_t> read(64 * 64 * 4, 0);
    ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size())));
    int wrong = 0;
    for (uint32_t row = 0; row < 64; ++row)
        for (uint32_t column = 0; column < 64; ++column)
        {
            const uint32_t y = 63 - row;
            const bool patched = column >= 16 && column < 24 && y >= 4 && y < 12;
            for (uint32_t c = 0; c < 4; ++c)
                wrong += read[(row * 64 + column) * 4 + c] != (patched ? 255 : texel(column, y, c));
        }
    EXPECT_EQ(0, wrong) << "engine row 0: " << int(read[0]) << " " << int(read[1]) << " " << int(read[2]);
    device->DeleteTexture(kSource);
    device->DeleteTexture(kPatch);
    EXPECT_EQ(nullptr, device->GetNativeTexturePointer(kSource));
}

// A structured buffer made with its data through the device, part of it replaced, read back
// whole (the read waits for the GPU), then deleted once the GPU is done with it.
TEST_P(VulkanLavapipeDeviceOperations, BuffersMadeWrittenAndReadBackThroughTheDevice)
{
    GfxBufferDesc desc = {};
    desc.size = 256;
    desc.target = kVKBufferStructured;
    desc.stride = 4;
    desc.flags = 90;
    std::vector<uint8_t> initial(256);
    for (size_t i = 0; i < initial.size(); ++i)
        initial[i] = uint8_t(i);
    GfxBuffer* buffer = device->CreateBuffer(desc, initial.data(), 0);
    ASSERT_NE(nullptr, buffer);
    EXPECT_NE(nullptr, device->GetNativeBufferPointer(buffer));
    const std::vector<uint8_t> patch(16, 0xEE);
    device->SetComputeBufferData(buffer, patch.data(), 16, 64);
    std::vector<uint8_t> read(256, 0);
    device->GetComputeBufferData(buffer, read.data(), 256, 0);
    std::vector<uint8_t> expected = initial;
    std::fill(expected.begin() + 64, expected.begin() + 80, uint8_t(0xEE));
    EXPECT_EQ(expected, read);
    device->DeleteBuffer(buffer);
}

// Render-target changes, vertex and index buffer uploads and dynamic allocations count only while
// the frame is measured, and a reset empties them.
TEST_P(VulkanLavapipeDeviceOperations, FrameStatisticsCountOnlyWhileTheFrameIsMeasured)
{
    RenderSurfaceBase* first = Color(1);
    RenderSurfaceBase* second = Color(1);
    DynamicGeometryBuffer* geometry = device->GetDynamicGeometryBuffer();
    ASSERT_NE(nullptr, geometry);
    GfxBufferDesc desc = {};
    desc.size = 64;
    desc.target = kVKBufferVertex | kVKBufferIndex;
    desc.stride = 4;
    const std::vector<uint8_t> data(64, 7);
    const auto frameWork = [&] {
        Bind(first);
        Bind(second);
        GfxBuffer* buffer = device->CreateBuffer(desc, data.data(), 0);
        device->UpdateBuffer(buffer, data.data(), 0);
        device->DeleteBuffer(buffer);
        DynamicGeometryChunk chunk = geometry->NewChunkHandle();
        ASSERT_TRUE(geometry->GetChunk(16, 3, 2, 6, kPrimitiveTriangles, chunk));
        geometry->ReleaseChunk(chunk, 3, 6);
    };

    device->ResetFrameStats();
    frameWork();
    EXPECT_EQ(0, device->GetFrameStats().renderTextureChanges);
    EXPECT_EQ(0u, device->GetUploadStats().vertexUploads);
    EXPECT_EQ(0u, device->GetDynamicGeometryStats().vertexAllocations.load());

    device->BeginFrameStats();
    frameWork();
    device->EndFrameStats();
    frameWork();
    const VKBufferUploadStats& uploads = device->GetUploadStats();
    const VKDynamicGeometryStats& dynamic = device->GetDynamicGeometryStats();
    EXPECT_EQ(2, device->GetFrameStats().renderTextureChanges);
    EXPECT_EQ(2u, uploads.vertexUploads);
    EXPECT_EQ(128u, uploads.vertexBytes);
    EXPECT_EQ(2u, uploads.indexUploads);
    EXPECT_EQ(128u, uploads.indexBytes);
    EXPECT_EQ(1u, dynamic.vertexAllocations.load());
    EXPECT_EQ(48u, dynamic.vertexBytes.load());
    EXPECT_EQ(1u, dynamic.indexAllocations.load());
    EXPECT_EQ(12u, dynamic.indexBytes.load());

    device->ResetFrameStats();
    EXPECT_EQ(0, device->GetFrameStats().renderTextureChanges);
    EXPECT_EQ(0u, uploads.vertexUploads);
    EXPECT_EQ(0u, uploads.indexBytes);
    EXPECT_EQ(0u, dynamic.vertexAllocations.load());
    EXPECT_EQ(0u, dynamic.indexBytes.load());
}

// Targets cleared or only bound, destroyed in the same frame, the frame then presented and the
// next one begun: their images, views and memory go only once the GPU is past the frame (the
// validation layers report any object destroyed while a command buffer still uses it).
TEST_P(VulkanLavapipeDeviceOperations, TargetsDestroyedInTheFrameThatDrewIntoThemOutliveTheirLastUse)
{
    const float blue[4] = {0, 0, 1, 1};
    for (int frame = 0; frame < 3; ++frame)
    {
        device->BeginFrame();
        for (int32_t samples : {1, 4})
        {
            RenderTargetSetup setup = {};
            RenderSurfaceHandle color = device->CreateRenderColorSurface(TextureID(950 + samples), 64, 64, samples, 1, kTexDim2D, 0, 0);
            RenderSurfaceHandle depth = device->CreateRenderDepthSurface(TextureID(0), 64, 64, samples, 1, kTexDim2D, 2, 0);
            ASSERT_NE(nullptr, color.object);
            ASSERT_NE(nullptr, depth.object);
            setup.color[0] = color.object;
            setup.depth = depth.object;
            setup.colorCount = 1;
            setup.cubemapFace = -1;
            device->SetRenderTargets(setup);
            device->SetViewport(RectInt{0, 0, 64, 64});
            device->Clear(kGfxClearAll, blue, 1.0f, 0);
            // Submitted work that uses the targets, not yet finished by the GPU.
            device->Flush();
            device->DestroyRenderSurface(color);
            device->DestroyRenderSurface(depth);
        }
        // Made (its first layout change recorded) and bound, then left for another target and
        // destroyed without a draw of its own.
        RenderSurfaceHandle bound = device->CreateRenderColorSurface(TextureID(960), 64, 64, 1, 1, kTexDim2D, 0, 0);
        RenderSurfaceHandle other = device->CreateRenderColorSurface(TextureID(961), 64, 64, 1, 1, kTexDim2D, 0, 0);
        Bind(bound.object);
        Bind(other.object);
        device->Flush();
        device->DestroyRenderSurface(bound);
        device->Clear(kGfxClearColor, blue, 1.0f, 0);
        device->DestroyRenderSurface(other);
        device->EndFrame();
        device->PresentFrame();
    }
}

// A program whose pipeline and texture descriptor set the frame's draws bind, destroyed once
// right after the frame was submitted (not yet known finished) and once while its draws are still
// being recorded: its pipelines, and the pools of the set provider only it used, wait in the
// release queue instead of going under the command buffers that use them (the validation run
// reports such a destruction).
TEST_P(VulkanLavapipeDeviceOperations, AProgramDestroyedRightAfterItsDrawsOutlivesThem)
{
    constexpr TextureID kTexture = 812;
    const uint32_t word = uint32_t(BindingWord(0, 1, 2));
    UploadPointSampledTexture(kTexture, CellTexels());
    const GfxTextureBinding binding = {kTexture, int32_t(word), 0, kTexDim2D};
    const float red[4] = {1, 0, 0, 1};
    VKReleaseQueue* queue = GetCurrentReleaseQueue();
    ASSERT_NE(nullptr, queue);
    for (bool submitted : {true, false})
    {
        device->BeginFrame();
        GpuProgramCreationData data;
        data.parameters.AddTextureParam("_MainTex", int32_t(word), 0, 0, 2, nullptr);
        GpuProgram* program = device->CreateGpuProgram(kShaderGpuProgramSPIRV,
            MakeVulkanProgramBlob(0, {{0, "Variant_vert_plain"}, {1, "Sampled_frag_plain"}}), data);
        ASSERT_NE(nullptr, program);
        ASSERT_TRUE(program->IsSupported());
        ASSERT_NE(nullptr, BindClearedTarget(red));
        GpuProgram* programs[kShaderStageEntryCount] = {program};
        const GpuProgramParameters* parameters[kShaderStageEntryCount] = {};
        const uint8_t* values[kShaderStageEntryCount] = {};
        device->SetShadersThreadable(programs, parameters, values);
        device->SetTextures(kShaderFragment, 1, &binding);
        ASSERT_TRUE(DrawTriangle());
        if (submitted)
        {
            device->EndFrame();
            device->PresentFrame();
        }
        const size_t queuedBefore = queue->GetQueuedCount();
        device->DestroyGpuProgram(program);
        EXPECT_LT(queuedBefore, queue->GetQueuedCount()) << (submitted ? "submitted" : "recording");
        if (!submitted)
        {
            device->EndFrame();
            device->PresentFrame();
        }
    }
    device->FinishRendering();
    device->DeleteTexture(kTexture);
}

// A target made in one frame, cleared in later ones and made again in the middle of a frame that
// already cleared it (a render texture whose surface is created anew): the images it had stay
// until the GPU is past that frame, whatever stamp they last carried.
TEST_P(VulkanLavapipeDeviceOperations, ATargetMadeAgainKeepsItsImagesForTheRecordedWork)
{
    const float blue[4] = {0, 0, 1, 1};
    const float green[4] = {0, 1, 0, 1};
    RenderSurfaceBase* color = Color(1);
    ASSERT_NE(nullptr, color);
    for (int frame = 0; frame < 4; ++frame)
    {
        device->BeginFrame();
        Bind(color);
        device->SetViewport(RectInt{0, 0, 64, 64});
        device->Clear(kGfxClearColor, blue, 1.0f, 0);
        if (frame >= 2)
        {
            ASSERT_TRUE(device->CreateColorRenderSurfacePlatform(color, 0)) << frame;
            Bind(color);
            device->Clear(kGfxClearColor, green, 1.0f, 0);
        }
        device->EndFrame();
        device->PresentFrame();
    }
    std::vector<uint8_t> read(64 * 64 * 4, 0x55);
    Bind(color);
    ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size())));
    const uint8_t greenTexel[4] = {0, 255, 0, 255};
    EXPECT_EQ(0, CountBytesOtherThanTexel(read.data(), 64 * 64, greenTexel));
}

// A program sampling a texture uploaded through the device, bound by its binding word with point
// sampling set through the device: every pixel is its 16x16 cell's texel, the cells counted from
// the top of the target (engine row r is target row 63 - r). Uploaded again after a draw and before
// the frame's work is submitted, the texture's new image must not take the old one with it: the
// recorded draw samples the image it was recorded with (alive until the GPU has run it), the next
// draw the new pixels.
TEST_P(VulkanLavapipeDeviceOperations, ATextureBoundThroughTheDeviceIsSampledByTheDraw)
{
    constexpr TextureID kTexture = 811;
    const uint32_t word = uint32_t(BindingWord(0, 1, 2));
    GpuProgramCreationData data;
    data.parameters.AddTextureParam("_MainTex", int32_t(word), 0, 0, 2, nullptr);
    GpuProgram* program = device->CreateGpuProgram(kShaderGpuProgramSPIRV,
        MakeVulkanProgramBlob(0, {{0, "Variant_vert_plain"}, {1, "Sampled_frag_plain"}}), data);
    ASSERT_NE(nullptr, program);
    UploadPointSampledTexture(kTexture, CellTexels());

    RenderSurfaceBase* target = Color(1);
    ASSERT_NE(nullptr, target);
    Bind(target);
    device->SetViewport(RectInt{0, 0, 64, 64});
    GpuProgram* programs[kShaderStageEntryCount] = {program};
    const GpuProgramParameters* parameters[kShaderStageEntryCount] = {};
    const uint8_t* values[kShaderStageEntryCount] = {};
    const GfxTextureBinding binding = {kTexture, int32_t(word), 0, kTexDim2D};
    const auto bindAndDraw = [&] {
        device->SetShadersThreadable(programs, parameters, values);
        device->SetTextures(kShaderFragment, 1, &binding);
        return DrawTriangle();
    };
    ASSERT_TRUE(bindAndDraw());
    EXPECT_EQ(0, CountPixelsOffTheCells());

    ASSERT_TRUE(bindAndDraw());
    const std::vector<uint8_t> black(4 * 4 * 4, 0);
    UploadPointSampledTexture(kTexture, black);
    EXPECT_EQ(0, CountPixelsOffTheCells()) << "the recorded draw samples the image it was recorded with";
    ASSERT_TRUE(bindAndDraw());
    EXPECT_EQ(64 * 64 * 4, CountPixelsOffTheCells()) << "the next draw samples the new pixels: no channel of the cells is 0";
    device->DeleteTexture(kTexture);
    device->DestroyGpuProgram(program);
}

// A program sampling one texture of each image kind where only the 2D slot has an image: every
// other slot (id 0, an id never uploaded, a record whose upload never made an image) samples the
// device's opaque black stand-in of its kind, so the draw gives the 2D cells alone. Before the
// stand-ins those descriptors stayed unwritten and the driver crashed inside the draw.
TEST_P(VulkanLavapipeDeviceOperations, TextureSlotsWithoutAnImageSampleTheStandInOfTheirKind)
{
    constexpr TextureID kCells = 821;
    constexpr TextureID kNeverUploaded = 822;
    constexpr TextureID kWithoutImage = 823;
    struct Slot
    {
        const char* name;
        uint32_t binding;
        int32_t dimension;
    };
    static const Slot kSlots[] = {
        {"planeTexture", 1, kTexDim2D},
        {"cubeTexture", 2, kTexDimCube},
        {"layeredTexture", 3, kTexDim2DArray},
        {"volumeTexture", 4, kTexDim3D},
        {"cubesTexture", 5, kTexDimCubeArray},
    };
    GpuProgramCreationData data;
    for (const Slot& slot : kSlots)
        data.parameters.AddTextureParam(slot.name, BindingWord(0, slot.binding, 2), 0, 0, slot.dimension, nullptr);
    GpuProgram* program = device->CreateGpuProgram(kShaderGpuProgramSPIRV,
        MakeVulkanProgramBlob(0, {{0, "Variant_vert_plain"}, {1, "SampledKinds_frag_plain"}}), data);
    ASSERT_NE(nullptr, program);
    UploadPointSampledTexture(kCells, CellTexels());
    TextureSamplerRecord sampler = {};
    sampler.dimension = kTexDim2DArray;
    sampler.anisoLevel = 1;
    sampler.comparisonMode = 1;
    device->SetTextureParams(kWithoutImage, sampler);

    // Which id each of the four other slots gets, case by case.
    struct Case
    {
        const char* what;
        TextureID others[4];
    };
    const Case cases[] = {
        {"id 0 everywhere", {0, 0, 0, 0}},
        {"ids never uploaded", {kNeverUploaded, kNeverUploaded, kNeverUploaded, kNeverUploaded}},
        {"records without an image", {kWithoutImage, kWithoutImage, kWithoutImage, kWithoutImage}},
        {"a mixture", {kWithoutImage, 0, kNeverUploaded, 0}},
    };
    const float red[4] = {1, 0, 0, 1};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NE(nullptr, BindClearedTarget(red));
        GpuProgram* programs[kShaderStageEntryCount] = {program};
        const GpuProgramParameters* parameters[kShaderStageEntryCount] = {};
        const uint8_t* values[kShaderStageEntryCount] = {};
        device->SetShadersThreadable(programs, parameters, values);
        GfxTextureBinding bindings[5] = {{kCells, BindingWord(0, 1, 2), 0, kTexDim2D}};
        for (int i = 0; i < 4; ++i)
            bindings[i + 1] = {c.others[i], BindingWord(0, kSlots[i + 1].binding, 2), 0, kSlots[i + 1].dimension};
        device->SetTextures(kShaderFragment, 5, bindings);
        ASSERT_TRUE(DrawTriangle());
        EXPECT_EQ(0, CountPixelsOffTheCells()) << "the stand-ins add nothing to the 2D cells";
    }
    device->DeleteTexture(kCells);
    device->DeleteTexture(kWithoutImage);
    device->DestroyGpuProgram(program);
}

// A quad from engine vertex and index buffers drawn with a program whose object-to-clip matrix
// is the device's world matrix (a constant committed to the descriptor sets before the draw):
// each case clears the target red and draws black into the columns its matrix places the quad
// on; without the constant the quad collapses and nothing is drawn. A program without vertex
// inputs draws its full-target triangle directly and from an argument buffer, unindexed and
// indexed. The target stays bound across the cases: after each read-back the next clear and draw
// still reach it.
TEST_P(VulkanLavapipeDeviceOperations, EngineBufferAndVertexlessDrawsReadTheirConstants)
{
    GpuProgramCreationData placedData;
    placedData.parameters.GetConstantBuffers().emplace_back();
    GpuProgramParameters::ConstantBuffer& block = placedData.parameters.GetConstantBuffers()[0];
    block.nameId = PropertyNameToID("PerDraw");
    block.size = 96;
    block.bindIndex = BindingWord(0, 0, 1);
    placedData.parameters.AddMatrixParam("kavri_ObjectToWorld", 0, 0, kShaderValueFloat, 4, 4, 0, -1, nullptr);
    placedData.channelTargets[kShaderChannelVertex] = 0;
    placedData.channelTargets[kShaderChannelNormal] = 1;
    placedData.channelTargets[kShaderChannelTexCoord0] = 2;
    GpuProgram* placed = device->CreateGpuProgram(kShaderGpuProgramSPIRV,
        MakeVulkanProgramBlob(0, {{0, "Transform_vert_plain"}, {1, "Variant_frag_plain"}}), placedData);
    GpuProgramCreationData fullData;
    GpuProgram* full = device->CreateGpuProgram(kShaderGpuProgramSPIRV,
        MakeVulkanProgramBlob(0, {{0, "Variant_vert_plain"}, {1, "Variant_frag_plain"}}), fullData);
    ASSERT_NE(nullptr, placed);
    ASSERT_NE(nullptr, full);
    ASSERT_TRUE(placed->IsSupported());

    // The unit square: position, normal and texture coordinate, 32 bytes a vertex.
    std::vector<float> vertices;
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const float* corner : corners)
        vertices.insert(vertices.end(), {corner[0], corner[1], 0, 0, 0, 1, corner[0], corner[1]});
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    const uint32_t indexedArguments[5] = {6, 1, 0, 0, 0};
    const uint32_t arguments[4] = {3, 1, 0, 0};
    // The vertex-less triangle's three indices behind two that a first index of 2 skips.
    const uint16_t vertexlessIndices[] = {7, 7, 0, 1, 2, 0};
    const uint32_t vertexlessIndexedArguments[5] = {3, 1, 2, 0, 0};
    auto make = [&](uint32_t target, uint32_t stride, const void* data, uint32_t size) {
        GfxBufferDesc desc = {};
        desc.size = size;
        desc.target = target;
        desc.stride = stride;
        return device->CreateBuffer(desc, data, 0);
    };
    GfxBuffer* vertexBuffer = make(kVKBufferVertex, 32, vertices.data(), uint32_t(vertices.size() * 4));
    GfxBuffer* indexBuffer = make(kVKBufferIndex, 2, indices, sizeof(indices));
    GfxBuffer* indexedArgumentBuffer = make(kVKBufferIndirectArguments, 4, indexedArguments, sizeof(indexedArguments));
    GfxBuffer* argumentBuffer = make(kVKBufferIndirectArguments, 4, arguments, sizeof(arguments));
    GfxBuffer* vertexlessIndexBuffer = make(kVKBufferIndex, 2, vertexlessIndices, sizeof(vertexlessIndices));
    GfxBuffer* vertexlessArgumentBuffer =
        make(kVKBufferIndirectArguments, 4, vertexlessIndexedArguments, sizeof(vertexlessIndexedArguments));
    ASSERT_TRUE(vertexBuffer != nullptr && indexBuffer != nullptr && indexedArgumentBuffer != nullptr && argumentBuffer != nullptr);
    ASSERT_TRUE(vertexlessIndexBuffer != nullptr && vertexlessArgumentBuffer != nullptr);
    ChannelInfo channels[kShaderChannelCount] = {};
    channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    channels[kShaderChannelNormal] = {0, 12, kVertexFormatFloat, 3};
    channels[kShaderChannelTexCoord0] = {0, 24, kVertexFormatFloat, 2};
    VertexDeclaration* declaration = device->GetVertexDeclaration(channels);
    ASSERT_NE(nullptr, declaration);
    const VertexStreamSource stream = {vertexBuffer, 32};

    enum Kind
    {
        kIndexed,
        kStrip,
        kIndexedIndirect,
        kVertexless,
        kVertexlessIndirect,
        kVertexlessIndexed,
        kVertexlessIndexedIndirect,
    };
    const struct
    {
        const char* what;
        Kind kind;
        // The quad's clip-space x is xScale * x + xOffset.
        float xScale, xOffset;
        uint32_t firstColumn, endColumn;
    } cases[] = {
        {"indexed triangles on the left half", kIndexed, 1, -1, 0, 32},
        {"an unindexed strip on the right half", kStrip, 1, 0, 32, 64},
        {"indexed from an argument buffer on the second quarter", kIndexedIndirect, 0.5f, -0.5f, 16, 32},
        {"without vertex buffers over the whole target", kVertexless, 1, 0, 0, 64},
        {"without vertex buffers from an argument buffer", kVertexlessIndirect, 1, 0, 0, 64},
        {"without vertex buffers, indexed from the third index", kVertexlessIndexed, 1, 0, 0, 64},
        {"without vertex buffers, indexed from an argument buffer", kVertexlessIndexedIndirect, 1, 0, 0, 64},
    };
    RenderSurfaceBase* target = Color(1);
    ASSERT_NE(nullptr, target);
    Bind(target);
    device->SetViewport(RectInt{0, 0, 64, 64});
    device->SetForcedCullMode(0);
    const float red[4] = {1, 0, 0, 1};
    const uint8_t black[4] = {0, 0, 0, 255};
    const uint8_t redTexel[4] = {255, 0, 0, 255};
    for (const auto& c : cases)
    {
        device->Clear(kGfxClearColor, red, 1.0f, 0);
        Matrix4x4f world;
        world.SetIdentity();
        world.m_Data[0] = c.xScale;
        world.m_Data[12] = c.xOffset;
        world.m_Data[5] = 2;
        world.m_Data[13] = -1;
        device->SetWorldMatrix(world);
        GpuProgram* programs[kShaderStageEntryCount] = {c.kind < kVertexless ? placed : full};
        const GpuProgramParameters* parameters[kShaderStageEntryCount] = {c.kind < kVertexless ? &placedData.parameters : nullptr};
        const uint8_t* values[kShaderStageEntryCount] = {};
        device->SetShadersThreadable(programs, parameters, values);
        const DrawBuffersRange indexed = {kPrimitiveTriangles, 0, 6, 0, 0, 4, 1, 0};
        const DrawBuffersRange strip = {kPrimitiveTriangleStrip, 0, 0, 0, 0, 4, 1, 0};
        switch (c.kind)
        {
            case kIndexed: device->DrawBuffers(indexBuffer, 2, &stream, 1, &indexed, 1, declaration, 0xFF); break;
            case kStrip: device->DrawBuffers(nullptr, 2, &stream, 1, &strip, 1, declaration, 0xFF); break;
            case kIndexedIndirect:
                device->DrawBuffersIndirect(indexBuffer, &stream, 1, declaration, 0, kPrimitiveTriangles, indexedArgumentBuffer, 0);
                break;
            case kVertexless: device->DrawProcedural(kPrimitiveTriangles, 3, 1); break;
            case kVertexlessIndirect: device->DrawProceduralIndirect(kPrimitiveTriangles, argumentBuffer, 0); break;
            case kVertexlessIndexed: device->DrawProceduralIndexed(kPrimitiveTriangles, vertexlessIndexBuffer, 3, 1, 2); break;
            case kVertexlessIndexedIndirect:
                device->DrawProceduralIndexedIndirect(kPrimitiveTriangles, vertexlessIndexBuffer, vertexlessArgumentBuffer, 0);
                break;
        }
        std::vector<uint8_t> read(64 * 64 * 4, 0x55);
        ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size()))) << c.what;
        int wrong = 0;
        for (uint32_t row = 0; row < 64; ++row)
            for (uint32_t column = 0; column < 64; ++column)
            {
                const bool drawn = column >= c.firstColumn && column < c.endColumn;
                wrong += std::memcmp(&read[(row * 64 + column) * 4], drawn ? black : redTexel, 4) != 0;
            }
        EXPECT_EQ(0, wrong) << c.what << ": row 0 column 0 " << int(read[0]) << " " << int(read[1]) << " " << int(read[2])
                            << ", column 63 " << int(read[63 * 4]) << " " << int(read[63 * 4 + 1]);
    }
    for (GfxBuffer* buffer : {vertexBuffer, indexBuffer, indexedArgumentBuffer, argumentBuffer, vertexlessIndexBuffer, vertexlessArgumentBuffer})
        device->DeleteBuffer(buffer);
    device->DestroyGpuProgram(placed);
    device->DestroyGpuProgram(full);
}

// A native pass of two subpasses: the first clears one target, the second draws a program whose
// framebuffer input reads the first target's pixel and writes it, channels reversed, into the
// second target. Every pixel of the second target is the reversed clear colour.
TEST_P(VulkanLavapipeDeviceOperations, AFramebufferInputReadsWhatTheEarlierSubpassWrote)
{
    GpuProgramCreationData data;
    data.parameters.AddTextureParam("hlslcc_fbinput0", BindingWord(0, 0, 2), -1, 0, 2, nullptr);
    GpuProgram* program =
        device->CreateGpuProgram(kShaderGpuProgramSPIRV, MakeVulkanProgramBlob(0, {{0, "Variant_vert_plain"}, {1, "Subpass_frag_plain"}}), data);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_EQ(1u, static_cast<GpuProgramVK*>(program)->framebufferInputs.size());
    RenderSurfaceBase* earlier = Color(1);
    RenderSurfaceBase* later = Color(1);
    ASSERT_TRUE(earlier != nullptr && later != nullptr);

    RenderPassSetup setup;
    RenderPassAttachment attachment = {};
    attachment.surface = earlier;
    attachment.loadAction = kRenderPassClear;
    attachment.storeAction = kRenderPassStore;
    const float clear[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    std::memcpy(attachment.clearColor, clear, sizeof(clear));
    setup.attachments.push_back(attachment);
    attachment.surface = later;
    attachment.loadAction = kRenderPassDontCare;
    setup.attachments.push_back(attachment);
    setup.subPasses.resize_initialized(2);
    setup.subPasses[0].colorAttachments.push_back(0);
    setup.subPasses[1].inputAttachments.push_back(0);
    setup.subPasses[1].colorAttachments.push_back(1);
    device->BeginRenderPass(setup);
    device->NextSubPass();
    device->SetViewport(RectInt{0, 0, 64, 64});
    GpuProgram* programs[kShaderStageEntryCount] = {program};
    const GpuProgramParameters* parameters[kShaderStageEntryCount] = {&data.parameters};
    const uint8_t* values[kShaderStageEntryCount] = {};
    device->SetShadersThreadable(programs, parameters, values);
    device->SetForcedCullMode(0);
    device->DrawProcedural(kPrimitiveTriangles, 3, 1);
    device->EndRenderPass();

    Bind(later);
    std::vector<uint8_t> read(64 * 64 * 4, 0x55);
    ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size())));
    const uint8_t reversed[4] = {255, 153, 102, 51};
    EXPECT_EQ(0, CountBytesOtherThanTexel(read.data(), 64 * 64, reversed))
        << "first pixel " << int(read[0]) << " " << int(read[1]) << " " << int(read[2]) << " " << int(read[3]);
    device->DestroyGpuProgram(program);
}

namespace
{
uint32_t SquarePlusSeven(uint32_t index)
{
    return index * index + 7u;
}

// Outputs bound to kernels through the device: each buffer at its binding word.
void BindComputeOutputs(GfxDevice& device, GfxBuffer* const* buffers, const int32_t* words, int32_t count)
{
    const TextureID noTextures[2] = {};
    const int32_t dimensions[2] = {};
    device.UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, count, buffers, noTextures,
        dimensions, words, nullptr);
}
}

// A kernel writing a function of its thread index into a compute buffer, dispatched through the
// device directly and from an argument buffer, the buffers found by their compute buffer ids and
// read back through the device. An argument buffer the device cannot name (a vertex buffer)
// dispatches nothing.
TEST_P(VulkanLavapipeDeviceOperations, AKernelDispatchedThroughTheDeviceWritesItsThreadIndicesFunction)
{
    constexpr uint32_t kCount = 256;
    const VKTestShader& shader = FindVKTestShader("Squares_comp_plain");
    ComputeProgramHandle program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(shader.words), int32_t(shader.wordCount * 4));
    ASSERT_TRUE(program.IsValid());
    EXPECT_FALSE(device->CreateComputeProgram(nullptr, 16).IsValid());

    auto make = [&](uint32_t target, const void* data, uint32_t size) {
        GfxBufferDesc desc = {};
        desc.size = size;
        desc.target = target;
        desc.stride = 4;
        desc.flags = uint32_t(device->AllocateComputeBufferID());
        return device->CreateBuffer(desc, data, 0);
    };
    const std::vector<uint32_t> zeros(kCount, 0);
    const uint32_t groups[3] = {2, 1, 1};
    GfxBuffer* direct = make(kVKBufferStructured, zeros.data(), kCount * 4);
    GfxBuffer* indirect = make(kVKBufferStructured, zeros.data(), kCount * 4);
    GfxBuffer* arguments = make(kVKBufferIndirectArguments, groups, sizeof(groups));
    GfxBuffer* vertices = make(kVKBufferVertex, groups, sizeof(groups));
    ASSERT_TRUE(direct != nullptr && indirect != nullptr && arguments != nullptr && vertices != nullptr);
    const int32_t word = int32_t(MakeBindingWord(0, 0, 0));

    struct Case
    {
        const char* what;
        GfxBuffer* target;
        GfxBuffer* arguments;
        // Threads 0 ... written - 1 write their value, the rest keep 0.
        uint32_t written;
    };
    const Case cases[] = {
        {"direct, 4 groups", direct, nullptr, kCount},
        {"from a vertex buffer's arguments", indirect, vertices, 0},
        {"from the argument buffer's 2 groups", indirect, arguments, 128},
    };
    for (const Case& c : cases)
    {
        BindComputeOutputs(*device, &c.target, &word, 1);
        if (c.arguments == nullptr)
            device->DispatchComputeProgram(program, kCount / 64, 1, 1);
        else
            device->DispatchComputeProgramIndirect(program, c.arguments, 0);
        std::vector<uint32_t> values(kCount, 0x55555555u);
        device->GetComputeBufferData(c.target, values.data(), kCount * 4, 0);
        int wrong = 0;
        for (uint32_t i = 0; i < kCount; ++i)
            wrong += values[i] != (i < c.written ? SquarePlusSeven(i) : 0u);
        EXPECT_EQ(0, wrong) << c.what << ": value 1 " << values[1] << ", value 200 " << values[200];
    }
    for (GfxBuffer* buffer : {direct, indirect, arguments, vertices})
        device->DeleteBuffer(buffer);
    device->DestroyComputeProgram(program);
    EXPECT_FALSE(program.IsValid());
}

// A kernel's constants set through the device: the block at the kernel's binding is copied from
// the constant data at its offset; an entry the kernel does not use (-1) is skipped, and one
// reaching past the data's size is not bound over the good one.
TEST_P(VulkanLavapipeDeviceOperations, AKernelsConstantsComeFromTheConstantDataAtTheirOffsets)
{
    constexpr uint32_t kCount = 128;
    const VKTestShader& shader = FindVKTestShader("Scaled_comp_plain");
    ComputeProgramHandle program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(shader.words), int32_t(shader.wordCount * 4));
    ASSERT_TRUE(program.IsValid());
    int32_t handles[3] = {};
    const int32_t sizes[3] = {8, 8, 8};
    device->CreateComputeConstantBuffers(3, sizes, handles);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), std::vector<int32_t>(handles, handles + 3));

    GfxBufferDesc desc = {};
    desc.size = kCount * 4;
    desc.target = kVKBufferStructured;
    desc.stride = 4;
    desc.flags = uint32_t(device->AllocateComputeBufferID());
    const std::vector<uint32_t> zeros(kCount, 0);
    GfxBuffer* target = device->CreateBuffer(desc, zeros.data(), 0);
    ASSERT_NE(nullptr, target);
    const int32_t word = int32_t(MakeBindingWord(0, 0, 0));
    // {scale, bias} pairs: the unused entry's, the kernel's, and past the 16 bytes of data.
    const uint32_t data[6] = {11, 13, 3, 5, 100, 100};
    const int32_t offsets[3] = {0, 8, 16};
    const int32_t constantWord = int32_t(MakeBindingWord(0, 1, 0));
    const int32_t bindPoints[3] = {-1, constantWord, constantWord};
    device->UpdateComputeConstantBuffers(3, handles, 0x7, 16, reinterpret_cast<const uint8_t*>(data), sizes, offsets, bindPoints);
    BindComputeOutputs(*device, &target, &word, 1);
    device->DispatchComputeProgram(program, kCount / 64, 1, 1);
    std::vector<uint32_t> values(kCount, 0);
    device->GetComputeBufferData(target, values.data(), kCount * 4, 0);
    int wrong = 0;
    for (uint32_t i = 0; i < kCount; ++i)
        wrong += values[i] != i * 3u + 5u;
    EXPECT_EQ(0, wrong) << "value 1 " << values[1];
    device->DeleteBuffer(target);
    device->DestroyComputeProgram(program);
}

namespace
{
// The job system graphics jobs run on, made for the test when the process has none.
struct ScopedJobSystem
{
    ScopedJobSystem()
    {
        if (own)
            InitializeJobSystem();
    }
    ~ScopedJobSystem()
    {
        if (!own)
            return;
        StopJobSystemWorkers();
        DestroyJobSystem();
    }
    const bool own = !HasJobQueue();
};

// A graphics job drawing the full-target triangle into the lower-left 4x4 pixels of its own 8x8
// cell of the target (cells numbered along the rows from the bottom); odd cells draw it from a
// chunk of the device's dynamic geometry (shared by every job device), even ones without vertices.
struct CellJob : GfxRenderJob
{
    CellJob(int32_t cell, GpuProgram* full) : GfxRenderJob(kMemGfxDevice), index(cell), program(full) {}
    int32_t index;
    GpuProgram* program;
};

void DrawCell(GfxRenderJob* job, GfxRenderJobData*)
{
    const CellJob& cell = *static_cast<CellJob*>(job);
    // Every Vulkan recording device is a backend device.
    GfxBackendDevice& device = *static_cast<GfxBackendDevice*>(job->device);
    device.SetViewport(RectInt{cell.index % 8 * 8, cell.index / 8 * 8, 4, 4});
    GpuProgram* programs[kShaderStageEntryCount] = {cell.program};
    const GpuProgramParameters* parameters[kShaderStageEntryCount] = {};
    const uint8_t* values[kShaderStageEntryCount] = {};
    device.SetShadersThreadable(programs, parameters, values);
    if (cell.index % 2 == 0)
    {
        device.DrawProcedural(kPrimitiveTriangles, 3, 1);
        return;
    }
    DynamicGeometryBuffer* geometry = device.GetDynamicGeometryBuffer();
    DynamicGeometryChunk chunk = geometry->NewChunkHandle();
    if (!geometry->GetChunk(16, 3, 2, 0, kPrimitiveTriangles, chunk))
        return;
    std::memset(chunk.vertices, 0, 16 * 3);
    geometry->ReleaseChunk(chunk, 3, 0);
    geometry->DrawChunk(chunk, 1u << kShaderChannelVertex, 1u << kShaderChannelVertex, nullptr, nullptr, 0);
}
}

// A batch of 63 graphics jobs, each drawing its cell through the device it is handed (in the
// native-jobs mode a job device recording its own secondary command buffer on a worker, else this
// device in turn), inside the pass the target's clear began; the device then draws the last cell
// into the same pass after the batch. Every cell's quarter reads back black, the rest red.
TEST_P(VulkanLavapipeDeviceOperations, GraphicsJobsDrawTheirCellsIntoTheOpenPass)
{
    ScopedJobSystem jobSystem;
    GpuProgramCreationData fullData;
    GpuProgram* full = device->CreateGpuProgram(kShaderGpuProgramSPIRV,
        MakeVulkanProgramBlob(0, {{0, "Variant_vert_plain"}, {1, "Variant_frag_plain"}}), fullData);
    ASSERT_NE(nullptr, full);
    const float red[4] = {1, 0, 0, 1};
    ASSERT_NE(nullptr, BindClearedTarget(red));

    constexpr int32_t kJobs = 63;
    std::vector<GfxRenderJob*> jobs;
    for (int32_t i = 0; i < kJobs; ++i)
        jobs.push_back(KAVRI_NEW(CellJob, kMemGfxDevice)(i, full));
    device->ExecuteRenderJobs(kJobs, &DrawCell, jobs.data(), nullptr, JobFence());
    CellJob last(kJobs, full);
    last.device = device;
    DrawCell(&last, nullptr);
    device->SetViewport(RectInt{0, 0, 64, 64});

    std::vector<uint8_t> read(64 * 64 * 4, 0x55);
    ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size())));
    const uint8_t black[4] = {0, 0, 0, 255};
    const uint8_t redTexel[4] = {255, 0, 0, 255};
    int wrongCells = 0;
    for (uint32_t cell = 0; cell < 64; ++cell)
    {
        int wrong = 0;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
            {
                const uint32_t row = cell / 8 * 8 + y;
                const uint32_t column = cell % 8 * 8 + x;
                wrong += std::memcmp(&read[(row * 64 + column) * 4], x < 4 && y < 4 ? black : redTexel, 4) != 0;
            }
        wrongCells += wrong != 0;
        EXPECT_EQ(0, wrong) << "cell " << cell;
    }
    EXPECT_EQ(0, wrongCells);
    // The read-back waited for the batch: every job has run, on a job device in native-jobs mode.
    for (GfxRenderJob* job : jobs)
    {
        EXPECT_EQ(GetParam() == 2, job->device != device);
        job->Release();
    }
    if (GetParam() == 2)
        EXPECT_EQ(size_t(GetProcessorCount() + 1), device->CountIdleJobDevices());
    device->DestroyGpuProgram(full);
}

namespace
{
// A graphics job that notes a GPU fence after its work, through the device it is handed.
void NoteFence(GfxRenderJob* job, GfxRenderJobData*)
{
    job->device->CreateGPUFence(802, 0);
}
}

// GPU fences asked for as scripts and command buffers ask (through the backend device): a fence
// after a frame's clear has not passed while the frame records and passes once its submission
// is done, as does one a graphics job notes (on a job device in the native-jobs mode); released,
// it is forgotten.
TEST_P(VulkanLavapipeDeviceOperations, AGPUFencePassesOnceTheGPUIsPastTheWorkBeforeIt)
{
    ScopedJobSystem jobSystem;
    EXPECT_TRUE(GetGraphicsCaps().supportsGPUFence);
    const float red[4] = {1, 0, 0, 1};
    ASSERT_NE(nullptr, BindClearedTarget(red));
    device->CreateGPUFence(801, 0);
    GfxRenderJob* job = KAVRI_NEW(GfxRenderJob, kMemGfxDevice)(kMemGfxDevice);
    device->ExecuteRenderJobs(1, &NoteFence, &job, nullptr, JobFence());
    EXPECT_FALSE(HasGPUFencePassedOnBackend(801));
    EXPECT_FALSE(HasGPUFencePassedOnBackend(802));
    EXPECT_FALSE(HasGPUFencePassedOnBackend(803)) << "never made";
    device->EndFrame();
    device->PresentFrame();
    int frames = 1;
    for (; frames < 8 && !(HasGPUFencePassedOnBackend(801) && HasGPUFencePassedOnBackend(802)); ++frames)
    {
        device->BeginFrame();
        device->Clear(kGfxClearColor, red, 1.0f, 0);
        device->EndFrame();
        device->PresentFrame();
        if (frames == 3)
            device->FinishRendering();
    }
    EXPECT_TRUE(HasGPUFencePassedOnBackend(801)) << frames << " frames";
    EXPECT_TRUE(HasGPUFencePassedOnBackend(802)) << frames << " frames";
    EXPECT_EQ(GetParam() == 2, job->device != device);
    job->Release();
    ReleaseGPUFenceOnBackend(801);
    ReleaseGPUFenceOnBackend(802);
    EXPECT_EQ(0u, device->GetGPUFenceCount());
}

// A kernel writing a random-write render texture bound as a kernel output (a bind point with bit
// 31 set holds a texture): the target reads back with every texel holding its own position.
TEST_P(VulkanLavapipeDeviceOperations, AKernelWritesAStorageImageThatReadsBackAsItsTexelPositions)
{
    const VKTestShader& shader = FindVKTestShader("Texels_comp_plain");
    ComputeProgramHandle program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(shader.words), int32_t(shader.wordCount * 4));
    ASSERT_TRUE(program.IsValid());
    const TextureID texture(760);
    RenderSurfaceHandle surface = device->CreateRenderColorSurface(texture, 64, 64, 1, 1, kTexDim2D, 0, kRTFlagEnableRandomWrite);
    ASSERT_NE(nullptr, surface.object);
    vulkan.surfaces.push_back(surface);
    GfxBuffer* noBuffer = nullptr;
    const int32_t dimension = kTexDim2D;
    const int32_t word = int32_t(MakeBindingWord(0, 0, 0) | 0x80000000u);
    device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 1, &noBuffer, &texture,
        &dimension, &word, nullptr);
    device->DispatchComputeProgram(program, 8, 8, 1);

    Bind(surface.object);
    std::vector<uint8_t> read(64 * 64 * 4, 0x55);
    ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size())));
    // Engine row r is the image's row 63 - r.
    int wrong = 0;
    for (uint32_t row = 0; row < 64; ++row)
        for (uint32_t column = 0; column < 64; ++column)
        {
            const uint8_t expected[4] = {uint8_t(column), uint8_t(63 - row), 255, 255};
            wrong += std::memcmp(&read[(row * 64 + column) * 4], expected, 4) != 0;
        }
    EXPECT_EQ(0, wrong) << "row 0 column 1: " << int(read[4]) << " " << int(read[5]) << " " << int(read[6]) << " " << int(read[7]);
    device->DestroyComputeProgram(program);
}

// A kernel reading a texture uploaded through the device, bound by its binding word (a built-in
// sampler named at the same binding): each thread fetches its texel's red channel, its own
// index, into a compute buffer.
TEST_P(VulkanLavapipeDeviceOperations, AKernelReadsATextureBoundThroughTheDevice)
{
    constexpr uint32_t kCount = 256;
    constexpr TextureID kSource = 803;
    std::vector<uint8_t> pixels(kCount * 4, 255);
    for (uint32_t i = 0; i < kCount; ++i)
        pixels[i * 4] = uint8_t(i);
    device->UploadTexture2D(kSource, kTexDim2D, pixels.data(), int32_t(pixels.size()), 16, 16, int32_t(ToInt(GfxFormat::kRGBA8_UNorm)), 1, 0);
    const VKTestShader& shader = FindVKTestShader("Fetch_comp_plain");
    ComputeProgramHandle program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(shader.words), int32_t(shader.wordCount * 4));
    ASSERT_TRUE(program.IsValid());
    GfxBufferDesc desc = {};
    desc.size = kCount * 4;
    desc.target = kVKBufferStructured;
    desc.stride = 4;
    desc.flags = uint32_t(device->AllocateComputeBufferID());
    const std::vector<uint32_t> zeros(kCount, 0);
    GfxBuffer* target = device->CreateBuffer(desc, zeros.data(), 0);
    ASSERT_NE(nullptr, target);

    const int32_t textureWord = int32_t(MakeBindingWord(0, 0, 0));
    const int32_t dimension = kTexDim2D;
    // Built-in sampler code 0 (point, clamped) at binding 0.
    const uint32_t sampler = 0u << 16 | 0u;
    const TextureID noTexture = 0;
    const int32_t bufferWord = int32_t(MakeBindingWord(0, 1, 0));
    device->UpdateComputeResources(1, &kSource, &dimension, &textureWord, 1, &sampler, 0, nullptr, nullptr, nullptr, 1, &target,
        &noTexture, &dimension, &bufferWord, nullptr);
    device->DispatchComputeProgram(program, kCount / 64, 1, 1);
    std::vector<uint32_t> values(kCount, 0x55555555u);
    device->GetComputeBufferData(target, values.data(), kCount * 4, 0);
    int wrong = 0;
    for (uint32_t i = 0; i < kCount; ++i)
        wrong += values[i] != i;
    EXPECT_EQ(0, wrong) << "value 1 " << values[1] << ", value 200 " << values[200];
    device->DeleteBuffer(target);
    device->DestroyComputeProgram(program);
    device->DeleteTexture(kSource);
}

namespace
{
// The whole-target triangle of the variant vertex stage (black), from dynamic geometry or with no
// vertex buffer at all.
void DrawVariantTriangle(VulkanGfxDevice& device, GpuProgram* program, bool dynamicGeometry)
{
    GpuProgram* programs[kShaderStageEntryCount] = {program};
    const GpuProgramParameters* parameters[kShaderStageEntryCount] = {};
    const uint8_t* values[kShaderStageEntryCount] = {};
    device.SetShadersThreadable(programs, parameters, values);
    if (!dynamicGeometry)
    {
        device.DrawProcedural(kPrimitiveTriangles, 3, 1);
        return;
    }
    DynamicGeometryBuffer* geometry = device.GetDynamicGeometryBuffer();
    DynamicGeometryChunk chunk = geometry->NewChunkHandle();
    ASSERT_TRUE(geometry->GetChunk(16, 3, 2, 0, kPrimitiveTriangles, chunk));
    std::memset(chunk.vertices, 0, 16 * 3);
    geometry->ReleaseChunk(chunk, 3, 0);
    geometry->DrawChunk(chunk, 1u << kShaderChannelVertex, 1u << kShaderChannelVertex, nullptr, nullptr, 0);
}

int CountTexels(const std::vector<uint8_t>& pixels, const uint8_t (&texel)[4])
{
    int count = 0;
    for (size_t i = 0; i + 4 <= pixels.size(); i += 4)
        count += std::memcmp(&pixels[i], texel, 4) == 0;
    return count;
}
}

// Inverting the projection mirrors what is drawn, so the front face turns with it on every draw,
// dynamic geometry included: with back faces culled, the one triangle is drawn under exactly one
// of the two projections.
TEST_P(VulkanLavapipeDeviceOperations, TheFrontFaceTurnsWithAnInvertedProjectionOnEveryDraw)
{
    GpuProgramCreationData data;
    GpuProgram* program = device->CreateGpuProgram(kShaderGpuProgramSPIRV,
        MakeVulkanProgramBlob(0, {{0, "Variant_vert_plain"}, {1, "Variant_frag_plain"}}), data);
    ASSERT_NE(nullptr, program);
    // The state cache keys on every byte of a description: its padding must be zero, which a
    // brace list of the members does not promise.
    GfxRasterState cullBack;
    std::memset(&cullBack, 0, sizeof(cullBack));
    cullBack.cullMode = 2;
    cullBack.depthClip = 1;
    const DeviceRasterState* raster = device->CreateRasterState(cullBack);
    ASSERT_NE(nullptr, raster);
    RenderSurfaceBase* target = Color(1);
    ASSERT_NE(nullptr, target);
    const uint8_t black[4] = {0, 0, 0, 255};
    for (const bool dynamicGeometry : {true, false})
    {
        int drawn[2] = {};
        for (const bool invert : {false, true})
        {
            Bind(target);
            device->SetViewport(RectInt{0, 0, 64, 64});
            const float red[4] = {1, 0, 0, 1};
            device->Clear(kGfxClearColor, red, 1.0f, 0);
            device->SetInvertProjectionMatrix(invert);
            device->SetRasterState(raster);
            DrawVariantTriangle(*device, program, dynamicGeometry);
            std::vector<uint8_t> read(64 * 64 * 4, 0x55);
            ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size())));
            drawn[invert] = CountTexels(read, black);
        }
        device->SetInvertProjectionMatrix(false);
        EXPECT_EQ(0, std::min(drawn[0], drawn[1])) << (dynamicGeometry ? "dynamic geometry" : "no vertex buffer");
        EXPECT_EQ(64 * 64, std::max(drawn[0], drawn[1])) << (dynamicGeometry ? "dynamic geometry" : "no vertex buffer");
    }
    device->SetRasterState(nullptr);
    device->DestroyGpuProgram(program);
}

// Targets set while a pass is open wait as a pending pass: the next draw begins it and lands in
// the new target, leaving the previous one as it was.
TEST_P(VulkanLavapipeDeviceOperations, ADrawAfterTheTargetsChangeInAnOpenPassGoesToTheNewTargets)
{
    GpuProgramCreationData data;
    GpuProgram* program = device->CreateGpuProgram(kShaderGpuProgramSPIRV,
        MakeVulkanProgramBlob(0, {{0, "Variant_vert_plain"}, {1, "Variant_frag_plain"}}), data);
    ASSERT_NE(nullptr, program);
    RenderSurfaceBase* first = Color(1);
    RenderSurfaceBase* second = Color(1);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    const float green[4] = {0, 1, 0, 1};
    const float red[4] = {1, 0, 0, 1};
    Bind(second);
    device->SetViewport(RectInt{0, 0, 64, 64});
    device->Clear(kGfxClearColor, green, 1.0f, 0);
    Bind(first);
    device->SetViewport(RectInt{0, 0, 64, 64});
    device->Clear(kGfxClearColor, red, 1.0f, 0);
    // The left half of the first target, drawn inside its pass.
    device->SetScissorRect(RectInt{0, 0, 32, 64});
    DrawVariantTriangle(*device, program, true);
    // The right half, after the second target is set: no clear begins its pass.
    Bind(second);
    device->SetViewport(RectInt{0, 0, 64, 64});
    device->SetScissorRect(RectInt{32, 0, 32, 64});
    DrawVariantTriangle(*device, program, true);
    device->DisableScissor();

    const uint8_t black[4] = {0, 0, 0, 255};
    const uint8_t redTexel[4] = {255, 0, 0, 255};
    const uint8_t greenTexel[4] = {0, 255, 0, 255};
    const struct
    {
        RenderSurfaceBase* surface;
        const uint8_t* left;
        const uint8_t* right;
    } expected[] = {{second, greenTexel, black}, {first, black, redTexel}};
    for (const auto& e : expected)
    {
        Bind(e.surface);
        std::vector<uint8_t> read(64 * 64 * 4, 0x55);
        ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size())));
        int wrong = 0;
        for (uint32_t row = 0; row < 64; ++row)
            for (uint32_t column = 0; column < 64; ++column)
                wrong += std::memcmp(&read[(row * 64 + column) * 4], column < 32 ? e.left : e.right, 4) != 0;
        EXPECT_EQ(0, wrong) << (e.surface == first ? "first target" : "second target");
    }
    device->DestroyGpuProgram(program);
}

// A property sheet given after the program was set up (a blit's own sheet with its source) goes
// over the program's values through its parameter record: the draw samples the sheet's texture,
// not the one bound before.
TEST_P(VulkanLavapipeDeviceOperations, APropertySheetAfterTheProgramRebindsItsTexture)
{
    constexpr TextureID kCells = 821, kPlain = 822;
    const uint32_t word = uint32_t(BindingWord(0, 1, 2));
    GpuProgramCreationData data;
    data.parameters.AddTextureParam("_MainTex", int32_t(word), 0, 0, 2, nullptr);
    GpuProgram* program = device->CreateGpuProgram(kShaderGpuProgramSPIRV,
        MakeVulkanProgramBlob(0, {{0, "Variant_vert_plain"}, {1, "Sampled_frag_plain"}}), data);
    ASSERT_NE(nullptr, program);
    GpuProgramParameters record;
    record.AddTextureParam("_MainTex", int32_t(word), 0, 0, 2, nullptr);
    UploadPointSampledTexture(kCells, CellTexels());
    UploadPointSampledTexture(kPlain, std::vector<uint8_t>(4 * 4 * 4, 7));

    RenderSurfaceBase* target = Color(1);
    ASSERT_NE(nullptr, target);
    Bind(target);
    device->SetViewport(RectInt{0, 0, 64, 64});
    GpuProgram* programs[kShaderStageEntryCount] = {program};
    const GpuProgramParameters* parameters[kShaderStageEntryCount] = {&record};
    const uint8_t* values[kShaderStageEntryCount] = {};
    device->SetShadersThreadable(programs, parameters, values);
    const GfxTextureBinding binding = {kPlain, int32_t(word), 0, kTexDim2D};
    device->SetTextures(kShaderFragment, 1, &binding);
    PropertySheet sheet(kMemTempAlloc);
    sheet.SetTextureProperty(PropertyNameToID("_MainTex"), kCells, kTexDim2D, 0);
    device->SetShaderPropertiesCopied(sheet);
    EXPECT_EQ(0, DrawTriangleAndCountPixelsOffTheCells());
    device->DeleteTexture(kCells);
    device->DeleteTexture(kPlain);
    device->DestroyGpuProgram(program);
}

// A frame of random overlapping triangles (fixed seed) under depth-tested, alpha-blended and
// additive states, with a clear of part of the target inside the pass and a detour to a second
// target, read back from both: splitting its draws into submissions (the first command buffer
// holding 1 or 7 draws, or more than the frame has), or submitting at its pass boundaries (after
// at least 1, 4 or more draws than the frame has), gives the bytes of the frame's one
// submission. Only direct recording splits; the other modes record on as before.
TEST_P(VulkanLavapipeDeviceOperations, AFrameSplitIntoSubmissionsReadsBackTheBytesOfOneSubmission)
{
    using dynamic_geometry_scene::ColorVertex;
    GpuProgram* program = CreateVertexColorProgram();
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    const VertexChannelLayout layout = dynamic_geometry_scene::ColorVertexLayout();
    VertexDeclaration* declaration = device->GetVertexDeclaration(&layout);
    ASSERT_NE(nullptr, declaration);
    RenderSurfaceBase* colors[2] = {Color(1), Color(1)};
    ASSERT_NE(nullptr, colors[0]);
    ASSERT_NE(nullptr, colors[1]);
    RenderSurfaceHandle depth = device->CreateRenderDepthSurface(TextureID(0), 64, 64, 1, 1, kTexDim2D, 2, kSurfaceFlippedRows);
    ASSERT_TRUE(depth.IsValid());
    vulkan.surfaces.push_back(depth);

    // Opaque with depth test and write, alpha-blended over it without depth writes, additive.
    GfxBlendState blends[3];
    std::memset(blends, 0, sizeof(blends));
    const uint8_t factors[3][2] = {{1, 0}, {5, 10}, {1, 1}};
    for (int32_t b = 0; b < 3; ++b)
        for (RenderTargetBlendState& target : blends[b].renderTarget)
            target = RenderTargetBlendState{15, factors[b][0], factors[b][1], factors[b][0], factors[b][1], 0, 0};
    const GfxDepthState depths[3] = {{1, 4}, {0, 4}, {0, 8}};
    const DeviceBlendState* blendStates[3];
    const DeviceDepthState* depthStates[3];
    for (int32_t s = 0; s < 3; ++s)
    {
        blendStates[s] = device->CreateBlendState(blends[s]);
        depthStates[s] = device->CreateDepthState(depths[s]);
        ASSERT_NE(nullptr, blendStates[s]);
        ASSERT_NE(nullptr, depthStates[s]);
    }
    constexpr int32_t kDraws = 48;
    auto bind = [&](RenderSurfaceBase* color) {
        RenderTargetSetup setup = {};
        setup.color[0] = color;
        setup.depth = depth.object;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        device->SetRenderTargets(setup);
        device->SetViewport(RectInt{0, 0, 64, 64});
    };
    auto frame = [&](uint32_t drawsPerSubmission, uint32_t drawsBeforePassEnd) {
        std::vector<uint8_t> read(2 * 64 * 64 * 4, 0x55);
        device->SetDrawsPerSubmission(drawsPerSubmission);
        device->SetDrawsBeforePassEndSubmission(drawsBeforePassEnd);
        std::mt19937 random(2718);
        std::uniform_real_distribution<float> position(-1.0f, 1.0f);
        std::uniform_real_distribution<float> depthValue(0.0f, 1.0f);
        std::uniform_int_distribution<int32_t> channel(0, 255);
        device->BeginFrame();
        const float clears[2][4] = {{0.1f, 0.2f, 0.3f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}};
        for (int32_t t = 1; t >= 0; --t)
        {
            bind(colors[t]);
            device->Clear(kGfxClearAll, clears[t], 1.0f, 0);
        }
        device->SetForcedCullMode(0);
        GpuProgram* programs[kShaderStageEntryCount] = {program};
        const GpuProgramParameters* parameters[kShaderStageEntryCount] = {};
        const uint8_t* values[kShaderStageEntryCount] = {};
        DynamicGeometryBuffer* geometry = device->GetDynamicGeometryBuffer();
        for (int32_t i = 0; i < kDraws; ++i)
        {
            if (i == kDraws / 2)
            {
                const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
                device->SetViewport(RectInt{8, 8, 20, 24});
                device->Clear(kGfxClearColor, green, 1.0f, 0);
                device->SetViewport(RectInt{0, 0, 64, 64});
            }
            if (i == kDraws / 2 + 8)
                bind(colors[1]);
            if (i == kDraws / 2 + 12)
                bind(colors[0]);
            device->SetShadersThreadable(programs, parameters, values);
            device->SetBlendState(blendStates[i % 3]);
            device->SetDepthState(depthStates[i % 3]);
            DynamicGeometryChunk chunk = geometry->NewChunkHandle();
            if (!geometry->GetChunk(sizeof(ColorVertex), 3, 2, 0, kPrimitiveTriangles, chunk))
                return std::vector<uint8_t>();
            ColorVertex* vertices = static_cast<ColorVertex*>(chunk.vertices);
            for (int32_t v = 0; v < 3; ++v)
                vertices[v] = ColorVertex{position(random), position(random), depthValue(random), uint8_t(channel(random)),
                    uint8_t(channel(random)), uint8_t(channel(random)), uint8_t(channel(random))};
            geometry->ReleaseChunk(chunk, 3, 0);
            geometry->DrawChunk(chunk, dynamic_geometry_scene::kChannels, dynamic_geometry_scene::kChannels, declaration, nullptr, 0);
        }
        device->SetBlendState(nullptr);
        device->SetDepthState(nullptr);
        for (int32_t t = 0; t < 2; ++t)
        {
            bind(colors[t]);
            EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data() + t * 64 * 64 * 4, 64 * 64 * 4));
        }
        device->EndFrame();
        device->SetDrawsPerSubmission(0);
        device->SetDrawsBeforePassEndSubmission(0);
        return read;
    };

    const std::vector<uint8_t> oneSubmission = frame(0, 0);
    ASSERT_FALSE(oneSubmission.empty());
    // The frame drew: the first target is neither its clear colour throughout nor unread.
    EXPECT_NE(std::count(oneSubmission.begin(), oneSubmission.begin() + 64 * 64 * 4, uint8_t(0x55)), 64 * 64 * 4);
    const uint32_t kSplits[] = {1, 7, kDraws + 1};
    for (uint32_t drawsPerSubmission : kSplits)
    {
        const uint32_t before = device->GetEarlySubmissionCount();
        const std::vector<uint8_t> split = frame(drawsPerSubmission, 0);
        const uint32_t submissions = device->GetEarlySubmissionCount() - before;
        EXPECT_TRUE(split == oneSubmission) << drawsPerSubmission << " draws in the first command buffer";
        if (GetParam() == 0 && drawsPerSubmission <= uint32_t(kDraws))
            EXPECT_GT(submissions, 0u) << drawsPerSubmission;
        else
            EXPECT_EQ(0u, submissions) << drawsPerSubmission;
    }
    // The detour to the second target begins a pass after 32 draws, the way back one after 4 more.
    struct PassEndCase
    {
        uint32_t drawsBeforePassEnd;
        uint32_t directSubmissions;
    };
    const PassEndCase kPassEnds[] = {{1, 2}, {4, 2}, {5, 1}, {kDraws + 1, 0}};
    for (const PassEndCase& passEnd : kPassEnds)
    {
        const uint32_t before = device->GetEarlySubmissionCount();
        const std::vector<uint8_t> split = frame(0, passEnd.drawsBeforePassEnd);
        const uint32_t submissions = device->GetEarlySubmissionCount() - before;
        EXPECT_TRUE(split == oneSubmission) << passEnd.drawsBeforePassEnd << " draws before a pass boundary submits";
        EXPECT_EQ(GetParam() == 0 ? passEnd.directSubmissions : 0u, submissions) << passEnd.drawsBeforePassEnd;
    }
    device->DestroyGpuProgram(program);
}

// Frames that are read back and never presented (tests, captures, benchmarks): the read-back
// waits for the queue, after which the frame's command buffers are reused, not made anew for
// every frame while the old ones wait for a fence that no present will signal.
TEST_P(VulkanLavapipeDeviceOperations, FramesReadBackWithoutAPresentReuseTheirCommandBuffers)
{
    const float blue[4] = {0, 0, 1, 1};
    RenderSurfaceBase* target = BindClearedTarget(blue);
    ASSERT_NE(nullptr, target);
    std::vector<uint8_t> read(64 * 64 * 4, 0);
    VulkanGfxDevice::PoolCounts warm = {};
    for (int32_t frame = 0; frame < 24; ++frame)
    {
        device->BeginFrame();
        Bind(target);
        const float color[4] = {float(frame % 2), 0.0f, float(1 - frame % 2), 1.0f};
        device->Clear(kGfxClearColor, color, 1.0f, 0);
        ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, read.data(), int32_t(read.size())));
        EXPECT_EQ(frame % 2 == 0 ? 0 : 255, int32_t(read[0])) << frame;
        device->EndFrame();
        if (frame == 3)
            warm = device->GetPoolCounts();
    }
    const VulkanGfxDevice::PoolCounts counts = device->GetPoolCounts();
    EXPECT_EQ(warm.recordersCreated, counts.recordersCreated);
    EXPECT_LE(counts.inFlightPrimary, warm.inFlightPrimary);
}
