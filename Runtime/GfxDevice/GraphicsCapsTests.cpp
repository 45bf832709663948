// Graphics capabilities: defaults, the shader-level rule, format queries and the requirement check.
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <string>

// Checks the capability record against fixed values and hand-built cases. The tests put a few
// fields into a local record, call a function and compare, often from a table of inputs and
// expected results, so the process-wide record is not what they examine. Colour space, memory
// size, fallback chain and the computed event are shared by the whole process, though. Tests that
// need them install small functions of their own and remove them at the end, or later tests would
// see them.
TEST(GraphicsCaps, ConstructorDefaults)
{
    GraphicsCaps caps;
    EXPECT_TRUE(caps.rendererString.empty());
    EXPECT_EQ(1u, caps.shaderCaps);
    EXPECT_EQ(2, caps.activeTier);
    EXPECT_EQ(4u, caps.defaultVertexChannelMask);
    EXPECT_EQ(16.0f, caps.videoMemoryMB);
    EXPECT_EQ(1, caps.maxAnisoLevel);
    EXPECT_EQ(8, caps.maxTexUnits);
    EXPECT_EQ(256, caps.maxTextureSize);
    EXPECT_EQ(64, caps.maxCubemapSize);
    EXPECT_EQ(128, caps.maxRenderTextureSize);
    EXPECT_EQ(1, caps.maxTextureArraySlices);
    EXPECT_EQ(1, caps.maxMRTs);
    EXPECT_TRUE(caps.has32BitIndexBuffer);
    EXPECT_TRUE(caps.hasMipMappedRenderTextures);
    EXPECT_TRUE(caps.supportsMultisampledTextures);
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
    {
        EXPECT_EQ(i == 7 || i == 9, caps.supportsRenderTextureFormat[i]) << i;
        EXPECT_TRUE(caps.supportsBlendingOnRenderTextureFormat[i]) << i;
    }
    EXPECT_TRUE(caps.supportsTextureWrapMirrorOnce);
    EXPECT_TRUE(caps.clearHonorsViewport);
    EXPECT_TRUE(caps.hasRenderToCubemap);
    EXPECT_TRUE(caps.hasRawShadowDepth);
    EXPECT_FALSE(caps.hasSRGBReadWrite);
    EXPECT_FALSE(caps.strideZeroDefaultVertices);
    EXPECT_EQ(0, caps.npotSupport);
    EXPECT_EQ(0xFF, caps.deviceTable0[0]);
    // This is the last of the 224 entries, so the fill covered the whole table; the limits are
    // checked at their last index in the same way.
    EXPECT_EQ(0xFF, caps.deviceTable1[223]);
    EXPECT_EQ(-1, caps.deviceLimits[5]);
    EXPECT_EQ(0u, caps.formatUsage[kGraphicsFormatCount - 1]);
}

TEST(GraphicsCaps, ShaderLevelRule)
{
    struct Case
    {
        uint32_t caps;
        int32_t level;
    };
    // Rows from 0x1 to 0x3DFF7 match whole bit sets; the later ones mostly add single bits to 0x1.
    // For 0x1 | 0x1000 the index goes from 0 straight to 4, giving 40 without the bits between.
    // The last row equals 0xFF7, which already holds 0x10, and shows that this bit does not pull
    // 35 down to 30.
    const Case cases[] = {
        {0x0, 30},        // index -1 is read as 2
        {0x1, 20},
        {0x21, 25},
        {0xE3, 30},       // the null device
        {0xFF7, 35},
        {0x1FF7, 40},
        {0xCFF7, 45},
        {0x31FF7, 46},
        {0x3DFF7, 50},
        {0x1 | 0x10, 30},
        {0x1 | 0x800, 35},
        {0x1 | 0x1000, 40},
        {0x1 | 0x4000, 45},
        {0x1 | 0x20000, 46},
        {0x1 | 0x20000 | 0x40000, 50},
        {0x1 | 0x4000 | 0x20000, 50},
        {0x1 | 0x40000, 50},
        {0xFF7 | 0x10, 35},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.level, GetShaderLevel(c.caps)) << std::hex << c.caps;
}

TEST(GraphicsCaps, SparseTexturesNeedTheCapabilityAndTheBit)
{
    GraphicsCaps caps;
    caps.shaderCaps = 0x40000 | 0x1;
    // The bit is present but sparseTextures is still 0 from the constructor, so the answer is no.
    EXPECT_FALSE(caps.HasShaderCaps(0x40000));
    EXPECT_TRUE(caps.HasShaderCaps(0x1));
    caps.sparseTextures = 1;
    EXPECT_TRUE(caps.HasShaderCaps(0x40001));
    EXPECT_FALSE(caps.HasShaderCaps(0x2));
}

namespace
{
GfxFormat F(uint32_t number)
{
    return static_cast<GfxFormat>(number);
}

// A small chain: 5 -> 4 -> 3 -> 0; 9 -> 0.
GfxFormat TestFallback(GfxFormat format)
{
    switch (ToInt(format))
    {
        case 5: return F(4);
        case 4: return F(3);
        default: return GfxFormat::kNone;
    }
}

// The test framework builds a new fixture for each test, so caps starts from the defaults with no
// usages set. The provider is global and is therefore put back to null after each test.
class GraphicsCapsFormatTest : public testing::Test
{
protected:
    void SetUp() override { SetGraphicsFormatFallbackProvider(TestFallback); }
    void TearDown() override { SetGraphicsFormatFallbackProvider(nullptr); }
    GraphicsCaps caps;
};
}

TEST_F(GraphicsCapsFormatTest, FallbackWalksTheChainToTheFirstUsableFormat)
{
    caps.formatUsage[3] = kFormatUsageSample | kFormatUsageRender4x;
    EXPECT_EQ(F(3), caps.GetFallbackFormat(F(5)));
    EXPECT_EQ(GfxFormat::kNone, caps.GetFallbackFormat(F(9))) << "the chain ends without a sampled format";
    EXPECT_EQ(GfxFormat::kNone, caps.GetFallbackFormatUsage4(F(5)));
    // Index 2 asks for the 4x bit 0x40, which format 3 has; index 0 asks for 0x10, which no format
    // on the chain has.
    EXPECT_EQ(F(3), caps.GetCompatibleFormat(F(5), 2));
    EXPECT_EQ(GfxFormat::kNone, caps.GetCompatibleFormat(F(5), 0));
}

TEST_F(GraphicsCapsFormatTest, SupportModes)
{
    caps.formatUsage[3] = kFormatUsageSample | kFormatUsageBlend;
    EXPECT_FALSE(caps.IsFormatSampleSupported(F(5), 0));
    // Mode 1 follows 5 to 4 to 3, which has the bit; mode 0 above stops at 5 itself.
    EXPECT_TRUE(caps.IsFormatSampleSupported(F(5), 1));
    EXPECT_FALSE(caps.IsFormatSampleSupported(F(5), 2)) << "other modes test the format itself";
    EXPECT_TRUE(caps.IsFormatSampleSupported(F(3), 0));
    EXPECT_TRUE(caps.IsFormatBlendSupported(F(5), 1));
    EXPECT_FALSE(caps.IsFormatSupportedUsage4(F(5), 1));
    EXPECT_FALSE(caps.IsFormatSampleSupported(GfxFormat::kNone, 1)) << "format 0 has no chain";
    EXPECT_FALSE(caps.IsFormatSampleSupported(F(5000), 1)) << "a number outside the table is not supported";
    // Render bits do not imply each other: with only 0x20 set, index 1 passes and index 0 fails.
    caps.formatUsage[5] = kFormatUsageRender2x;
    EXPECT_TRUE(caps.IsFormatSupported(F(5), 1, 0));
    EXPECT_FALSE(caps.IsFormatSupported(F(5), 0, 0));
}

namespace
{
int s_ColorSpace = 0;
int FixedColorSpace()
{
    return s_ColorSpace;
}
}

TEST(GraphicsCaps, RequirementCheckMessages)
{
    struct Case
    {
        int32_t renderer;
        int32_t level;
        int32_t major, minor;
        bool srgb;
        int colorSpace;
        const char* message;
    };
    // Rows sit on both sides of each version limit, such as 3.1 and 3.2 for renderer 17. Renderer
    // 4 passes linear colour without sRGB where 17 is refused, and level 2 with version 0.0 gets
    // the message without a version number.
    const Case cases[] = {
        {4, 0, 0, 0, false, 1, ""},
        {17, 9, 4, 5, false, 1, "Your GPU (Test GPU) or driver doesn't support linear rendering"},
        {17, 9, 4, 5, true, 1, ""},
        {17, 5, 3, 1, false, 0, "OpenGL 3.2 is required. Your GPU (Test GPU) or OpenGL drivers only supports OpenGL 3.1"},
        {17, 5, 3, 2, false, 0, ""},
        {8, 1, 1, 9, false, 0, "OpenGL ES 2.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 1.9"},
        {8, 1, 2, 0, false, 0, ""},
        {11, 2, 0, 0, false, 0, "Your GPU (Test GPU) or driver doesn't support OpenGL ES 3"},
        {11, 2, 2, 9, false, 0, "OpenGL ES 3.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 2.9"},
        {11, 2, 3, 0, false, 0, ""},
        {11, 3, 3, 0, false, 0, "OpenGL ES 3.1 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {11, 4, 3, 1, false, 0, ""},
        {21, 0, 0, 0, false, 0, ""},
    };
    SetActiveColorSpaceProvider(FixedColorSpace);
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.rendererString = "Test GPU";
        caps.glCaps.glLevel = c.level;
        caps.glCaps.majorVersion = c.major;
        caps.glCaps.minorVersion = c.minor;
        caps.hasSRGBReadWrite = c.srgb;
        s_ColorSpace = c.colorSpace;
        EXPECT_STREQ(c.message, CheckGraphicsRequirements(caps, c.renderer).c_str()) << c.renderer << " level " << c.level;
    }
    SetActiveColorSpaceProvider(nullptr);
}

namespace
{
int32_t s_MemoryMB = 0;
int32_t FixedMemory()
{
    return s_MemoryMB;
}
// Keeps counting across rows, so the test compares against the value from before each call.
int s_CapsComputedCount = 0;
void CountCapsComputed()
{
    ++s_CapsComputedCount;
}
}

TEST(GraphicsCaps, DeferredLightingNeedsFeaturesFormatAndMemory)
{
    struct Case
    {
        uint32_t shaderCaps;
        bool format1;
        int32_t memory;
        int32_t mrts;
        bool lighting, shading;
    };
    // The first two rows sit on either side of 450 MB. The third has three render targets, one too
    // few for shading. The last two have ample memory and targets but lack the shader bit or
    // format 1.
    const Case cases[] = {
        {0x80, true, 449, 4, false, false},
        {0x80, true, 450, 4, true, true},
        {0x80, true, 450, 3, true, false},
        {0x00, true, 4096, 8, false, false},
        {0x80, false, 4096, 8, false, false},
    };
    SetPhysicalMemoryMBProvider(FixedMemory);
    GetEngineEventCallbacks().graphicsCapabilitiesComputed.Register(CountCapsComputed);
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.shaderCaps = c.shaderCaps;
        caps.supportsRenderTextureFormat[1] = c.format1;
        caps.maxMRTs = c.mrts;
        s_MemoryMB = c.memory;
        const int before = s_CapsComputedCount;
        FinishGraphicsCapsInitialization(caps);
        EXPECT_EQ(c.lighting, caps.hasDeferredLighting) << c.memory;
        EXPECT_EQ(c.shading, caps.hasDeferredShading) << c.memory;
        // The event fires once per call, also in rows where deferred stays off.
        EXPECT_EQ(before + 1, s_CapsComputedCount);
    }
    // The callback list is shared, so a callback left here would go on counting in later tests.
    GetEngineEventCallbacks().graphicsCapabilitiesComputed.Unregister(CountCapsComputed);
    SetPhysicalMemoryMBProvider(nullptr);
}

TEST(GraphicsCaps, ReleasingTheStringsEmptiesThem)
{
    GraphicsCaps caps;
    caps.rendererString = "a renderer name long enough to leave the inline buffer";
    caps.vendorString = "vendor";
    ReleaseGraphicsCapsStrings(caps);
    EXPECT_TRUE(caps.rendererString.empty());
    EXPECT_TRUE(caps.vendorString.empty());
}

TEST(GraphicsCaps, RequirementCheckWithoutARendererUsesTheMainDevice)
{
    // No device registered: the check runs as for the null renderer, which needs no sRGB.
    SetActiveColorSpaceProvider(FixedColorSpace);
    // Linear colour with hasSRGBReadWrite still false is refused for any other renderer, so the
    // empty text shows that the null kind was used.
    s_ColorSpace = 1;
    GraphicsCaps caps;
    EXPECT_STREQ("", CheckGraphicsRequirements(caps).c_str());
    SetActiveColorSpaceProvider(nullptr);
}

namespace
{
// Texture format t uses graphics format t + 1; render-texture format i uses 100 + i.
GfxFormat TextureToGraphics(int32_t t) { return static_cast<GfxFormat>(t + 1); }
GfxFormat RenderTextureToGraphics(int32_t i) { return static_cast<GfxFormat>(100 + i); }
}

TEST(GraphicsCaps, FormatSupportTablesFollowTheUsages)
{
    GraphicsCaps caps;
    caps.formatUsage[1] = kFormatUsageSample;
    caps.formatUsage[5] = kFormatUsageSample | kFormatUsageBlend;
    caps.formatUsage[100] = kFormatUsageRender1x | kFormatUsageBlend;
    caps.formatUsage[103] = kFormatUsageRender4x;
    caps.formatUsage[104] = kFormatUsageBlend;
    ComputeFormatSupportTables(caps, TextureToGraphics, RenderTextureToGraphics);
    struct TextureCase
    {
        int32_t format;
        bool supported;
    };
    // Texture format t reads usage t + 1: 0 and 4 land on entries 1 and 5, which can be sampled,
    // while 1, 5 and 65 land on 2, 6 and 66, which are zero. Index 65 is the last in the table.
    const TextureCase kTextures[] = {{0, true}, {1, false}, {4, true}, {5, false}, {65, false}};
    for (const TextureCase& c : kTextures)
        EXPECT_EQ(c.supported, caps.supportsTextureFormat[c.format]) << c.format;
    struct RenderCase
    {
        int32_t format;
        bool render;
        bool blend;
    };
    // The defaults (7 and 9 supported, blending everywhere) are replaced by what the usages say.
    const RenderCase kRender[] = {{0, true, true}, {3, false, false}, {4, false, true}, {7, false, false}, {9, false, false}};
    // Format 3 maps to 103, which has only the 4x bit, and fails because the table asks for one
    // sample. Format 4 maps to 104, which can blend but not render, so the two answers differ.
    for (const RenderCase& c : kRender)
    {
        EXPECT_EQ(c.render, caps.supportsRenderTextureFormat[c.format]) << c.format;
        EXPECT_EQ(c.blend, caps.supportsBlendingOnRenderTextureFormat[c.format]) << c.format;
    }
}
