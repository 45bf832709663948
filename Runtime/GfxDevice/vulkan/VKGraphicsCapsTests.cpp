// The capability record from a physical device: scripted devices for the branches lavapipe never
// takes, and lavapipe itself checked against the tables rather than its own strings.
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Arguments run optimal, linear, buffer, while the Vulkan struct stores linear first. Texture and
// attachment tests thus need one argument, and vertex tests pass two zeros to reach the buffer
// features.
VkFormatProperties Optimal(VkFormatFeatureFlags optimal, VkFormatFeatureFlags linear = 0, VkFormatFeatureFlags buffer = 0)
{
    VkFormatProperties properties = {};
    properties.linearTilingFeatures = linear;
    properties.optimalTilingFeatures = optimal;
    properties.bufferFeatures = buffer;
    return properties;
}

// Runs the real fill against a scripted device. The driver is not read in the body; the parameter
// makes the caller hold a live, configured fake while the fill queries it. Each call also replaces
// the process-wide properties and limits, so a test that fills twice sees the later device through
// functions such as VulkanSurfaceSampleCount.
std::unique_ptr<GraphicsCaps> FillFrom(FakeVulkanDriver& driver, std::string* printed = nullptr)
{
    VKContext context = {};
    // A made-up non-null handle; the rest of the context stays zero, so the fill has to manage
    // without an instance or a logical device.
    context.physicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
    std::unique_ptr<GraphicsCaps> caps(new GraphicsCaps());
    // The capture has to exist before the fill runs, because the identification and format lines
    // are printed during it.
    LogTestCapture capture;
    FillVulkanGraphicsCaps(*caps, context);
    if (printed != nullptr)
        *printed = capture.AllPrinted();
    return caps;
}

// The least a format needs in these tests to count as both a texture and a colour render target.
// It leaves out blending and linear filtering, so a test can add those to make one format better
// than another.
const VkFormatFeatureFlags kColor = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
// Attachment use alone; a test that wants a depth format shaders can read adds the sampled bit
// itself.
const VkFormatFeatureFlags kDepth = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
}

TEST(VulkanGraphicsCaps, IdentificationLinesAndVersionText)
{
    FakeVulkanDriver driver;
    // Vulkan packs the major version from bit 22, the minor from bit 12 and the patch below that,
    // so 0x400003 reads as 1.0.3.
    driver.properties.apiVersion = 0x400003;
    // Driver versions have no common packing, so the record shows the raw value: padded to eight
    // hex digits in the strings, and in decimal as well in the log, where 0xABCDE is 703710.
    driver.properties.driverVersion = 0xABCDE;
    driver.properties.vendorID = 0x8086;
    driver.properties.deviceID = 0x1912;
    driver.properties.deviceType = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
    std::string printed;
    std::unique_ptr<GraphicsCaps> caps = FillFrom(driver, &printed);
    EXPECT_EQ("Intel", caps->vendorString);
    EXPECT_EQ("fake device", caps->rendererString);
    EXPECT_EQ("0x000abcde", caps->driverVersionString);
    EXPECT_EQ("Vulkan 1.0.3 [0x000abcde]", caps->versionString);
    EXPECT_EQ(0x8086, caps->vendorID);
    EXPECT_EQ(0x1912, caps->deviceID);
    // One search string spans all five lines, so it pins their order and line breaks as well as
    // their text. Vendor and device ids are printed in hex without a prefix, and the device type
    // as its enum number, 1 for an integrated GPU.
    EXPECT_NE(std::string::npos,
        printed.find("Vulkan API version 1.0.3\nVulkan vendor=[Intel] id=[8086]\nVulkan renderer=[fake device] id=[1912]\n"
                     "Vulkan device type 1\nVulkan driverversion=[0x000abcde] uint=[703710]\n"));
}

// Checks that the vendor id selects the name and the driver workarounds, and that for one vendor
// the API version matters too. Each row gets a fresh fake, so no setting carries over from the row
// before.
TEST(VulkanGraphicsCaps, VendorTableAndWorkaroundsByVendor)
{
    struct Case
    {
        uint32_t vendor;
        uint32_t apiVersion;
        const char* name;
        // An int rather than a bool because the record's field is compared as a number: 1 when
        // uniforms go through push constants.
        int32_t pushConstants;
        bool oldQualcomm;
        bool intermediateReadback;
        bool tiled;
    };
    // The first two rows give different ids the same name. The two 0x5143 rows sit on either side
    // of a version limit: 0x40001E is 1.0.30 and still gets the old-driver workaround, 0x40001F is
    // 1.0.31 and does not, while the intermediate readback copy and the tiled flag stay on for
    // both. The last row is an id without a table entry, whose name is built from the id in
    // lowercase hex.
    const Case cases[] = {
        {0x4144564E, 0x400050, "NVIDIA", 0, false, false, false},
        {0x10DE, 0x400050, "NVIDIA", 0, false, false, false},
        {0x13B5, 0x400050, "ARM", 1, false, false, true},
        {0x5143, 0x40001E, "Qualcomm", 0, true, true, true},
        {0x5143, 0x40001F, "Qualcomm", 0, false, true, true},
        {0x1010, 0x400050, "Imagination Technologies", 0, false, false, false},
        {0xABCD, 0x400050, "Unknown (ID=abcd)", 0, false, false, false},
    };
    for (const Case& c : cases)
    {
        FakeVulkanDriver driver;
        driver.properties.vendorID = c.vendor;
        driver.properties.apiVersion = c.apiVersion;
        std::unique_ptr<GraphicsCaps> caps = FillFrom(driver);
        EXPECT_EQ(c.name, caps->vendorString) << std::hex << c.vendor;
        EXPECT_EQ(c.pushConstants, caps->vulkanCaps.usePushConstantsForUniforms) << std::hex << c.vendor;
        EXPECT_EQ(c.oldQualcomm, caps->vulkanCaps.qualcommOldDriverWorkaround) << std::hex << c.vendor;
        EXPECT_EQ(c.intermediateReadback, caps->vulkanCaps.readbackNeedsIntermediateCopy) << std::hex << c.vendor;
        EXPECT_EQ(c.tiled, caps->vulkanCaps.hasTiledGPU) << std::hex << c.vendor;
        // The scale is nonzero for just one vendor in the table, the same one that gets push
        // constants, so it is tested by id instead of by another column.
        EXPECT_EQ(c.vendor == 0x13B5 ? 100.0f : 0.0f, caps->vulkanCaps.ambientProbeScale);
        // Expected for every row: the submission thread does not depend on the vendor.
        EXPECT_TRUE(caps->vulkanCaps.useSubmissionThread);
    }
}

TEST(VulkanGraphicsCaps, HeapsMemoryTypesAndMemorySize)
{
    {
        // A lone heap without the device-local flag does not count as a separate non-local heap,
        // since the device has no other memory to tell it apart from.
        FakeVulkanDriver driver;
        driver.memory.memoryHeapCount = 1;
        // The cast comes before the shift because 4 << 30 is 2^32, which does not fit a 32-bit
        // int.
        driver.memory.memoryHeaps[0] = {uint64_t(4) << 30, 0};
        EXPECT_FALSE(FillFrom(driver)->vulkanCaps.hasNonDeviceLocalHeap);
    }
    FakeVulkanDriver driver;
    driver.memory.memoryHeapCount = 3;
    // Video memory is the sum of the device-local heaps: 4 GiB + 4 GiB gives the 8192 MB expected
    // below. The 16 GiB heap is left out of the sum but sets hasNonDeviceLocalHeap.
    driver.memory.memoryHeaps[0] = {uint64_t(4) << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    driver.memory.memoryHeaps[1] = {uint64_t(4) << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    driver.memory.memoryHeaps[2] = {uint64_t(16) << 30, 0};
    driver.memory.memoryTypeCount = 2;
    // A memory type is its property flags, then the index of its heap. The lazily allocated flag
    // here is what makes memoryless render targets available; the host-cached flag of the next
    // type sets its own field.
    driver.memory.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT, 0};
    driver.memory.memoryTypes[1] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT, 2};
    std::unique_ptr<GraphicsCaps> caps = FillFrom(driver);
    EXPECT_TRUE(caps->vulkanCaps.hasNonDeviceLocalHeap);
    EXPECT_TRUE(caps->vulkanCaps.hasLazilyAllocatedMemory);
    EXPECT_TRUE(caps->vulkanCaps.hasHostCachedMemory);
    EXPECT_TRUE(caps->supportsMemorylessRenderTargets);
    EXPECT_EQ(8192.0f, caps->videoMemoryMB);
}

TEST(VulkanGraphicsCaps, LimitsAndShaderCapabilities)
{
    FakeVulkanDriver driver;
    driver.properties.limits.maxColorAttachments = 4;
    // Far more than the engine's texture units: 1000 is expected to come out as 64, so the limit
    // is clamped and not copied.
    driver.properties.limits.maxPerStageDescriptorSampledImages = 1000;
    driver.properties.limits.maxPerStageDescriptorStorageBuffers = 4;
    driver.properties.limits.maxUniformBufferRange = 65536;
    driver.properties.limits.maxImageDimensionCube = 2048;
    driver.properties.limits.maxImageArrayLayers = 256;
    // A fractional limit, to show that the conversion to an integer drops the fraction: 16.5 gives
    // 16.
    driver.properties.limits.maxSamplerAnisotropy = 16.5f;
    driver.properties.limits.maxVertexOutputComponents = 128;
    driver.properties.limits.maxFragmentInputComponents = 128;
    driver.features.samplerAnisotropy = VK_TRUE;
    driver.features.geometryShader = VK_TRUE;
    driver.features.imageCubeArray = VK_TRUE;
    std::unique_ptr<GraphicsCaps> caps = FillFrom(driver);
    EXPECT_EQ(4, caps->maxMRTs);
    // Written as a base plus the bits this device adds, which together make 0xFFFF. The second
    // device below shares the base 0xCFF7 but gets different extra bits, so the two expectations
    // show which bits vary with limits and features.
    EXPECT_EQ(0xCFF7u | 0x1000u | 0x8u | 0x2000u, caps->shaderCaps);
    EXPECT_EQ(64, caps->maxTexUnits);
    EXPECT_EQ(4, caps->vulkanCaps.maxComputeBufferInputs);
    EXPECT_EQ(65536, caps->vulkanCaps.maxConstantBufferSize);
    // The test sets no 2D size, so 4096 comes from the fake's own limits, and textures and render
    // textures both get it.
    EXPECT_EQ(4096, caps->maxTextureSize);
    EXPECT_EQ(4096, caps->maxRenderTextureSize);
    EXPECT_EQ(2048, caps->maxCubemapSize);
    EXPECT_EQ(256, caps->maxTextureArraySlices);
    EXPECT_EQ(16, caps->maxAnisoLevel);
    EXPECT_TRUE(caps->hasAnisoFilter);
    EXPECT_TRUE(caps->usesReversedZBuffer);
    EXPECT_FALSE(caps->usesOpenGLTextureCoords);
    EXPECT_EQ(31, caps->copyTextureSupport);

    // The counterpart device: eight colour attachments and tessellation, without geometry shaders
    // or cube arrays.
    FakeVulkanDriver eight;
    eight.properties.limits.maxColorAttachments = 8;
    // The limit is 16 but the samplerAnisotropy feature stays off, so the level must be 1. The
    // feature decides, whatever the limit says.
    eight.properties.limits.maxSamplerAnisotropy = 16.0f;
    eight.features.tessellationShader = VK_TRUE;
    std::unique_ptr<GraphicsCaps> eightCaps = FillFrom(eight);
    EXPECT_EQ(0x20CFF7u | 0x30000u, eightCaps->shaderCaps);
    EXPECT_EQ(1, eightCaps->maxAnisoLevel);
}

// Follows sample counts from the raw Vulkan flags to what a render texture really gets. The test
// fills from several devices in turn, and the order matters: VulkanSurfaceSampleCount answers for
// the device filled last, and ValidateAntiAliasing for the caps last assigned to
// GetGraphicsCaps().
TEST(VulkanGraphicsCaps, DepthStencilChoiceAndSampleMasks)
{
    FakeVulkanDriver driver;
    driver.imageSampleCounts = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_4_BIT | VK_SAMPLE_COUNT_8_BIT;
    // The combined format is also sampled, which makes the depth-stencil readable; D16 can just be
    // attached. No framebuffer limits are set yet.
    driver.formats = {{VK_FORMAT_D32_SFLOAT_S8_UINT, Optimal(kDepth | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT)},
        {VK_FORMAT_D16_UNORM, Optimal(kDepth)}};
    std::unique_ptr<GraphicsCaps> caps = FillFrom(driver);
    EXPECT_EQ(uint32_t(VK_FORMAT_D32_SFLOAT_S8_UINT), caps->vulkanCaps.depthStencilFormat);
    // In these masks the bit number is the sample count itself: 1, 2, 4 and 8 samples are 0x2 +
    // 0x4 + 0x10 + 0x100 = 0x116. Vulkan's flags for the same counts are 0x0F.
    EXPECT_EQ(0x116u, caps->vulkanCaps.depthStencilSampleCounts);
    EXPECT_EQ(0x116u, caps->vulkanCaps.depthSampleCounts);
    EXPECT_EQ(0x00000000FFFFFFFFull, caps->vulkanCaps.colorSampleCounts);
    EXPECT_TRUE(caps->supportsRenderTextureFormat[1]);
    EXPECT_TRUE(caps->vulkanCaps.supportsReadableDepthStencil);
    // Depth and shadow-map render textures are native depth images: shadows need both.
    EXPECT_TRUE(caps->hasNativeDepthTexture);
    EXPECT_TRUE(caps->hasNativeShadowMap);
    EXPECT_EQ(0x116u, SampleCountMask(0x0F));
    // Counts above 16 are dropped, so of 1, 32 and 64 samples just bit 1 is left.
    EXPECT_EQ(0x2u, SampleCountMask(VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_32_BIT | VK_SAMPLE_COUNT_64_BIT));
    // A device with no framebuffer sample limits lets render textures take no count at all.
    EXPECT_EQ(0u, caps->depthMsaaSampleMask[2]);

    // The engine-wide masks render textures read: the format's image counts, limited by what a
    // framebuffer takes (colour to four samples, depth to eight, stencil to two).
    driver.formats.push_back({VK_FORMAT_R8G8B8A8_UNORM, Optimal(kColor)});
    driver.formats.push_back({VK_FORMAT_R8G8B8A8_SRGB, Optimal(kColor)});
    // The three limits differ on purpose, so each expected mask shows which of them was applied.
    // The images themselves take up to eight samples throughout.
    driver.properties.limits.framebufferColorSampleCounts = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_4_BIT;
    driver.properties.limits.framebufferDepthSampleCounts = driver.imageSampleCounts;
    driver.properties.limits.framebufferStencilSampleCounts = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT;
    std::unique_ptr<GraphicsCaps> limited = FillFrom(driver);
    ASSERT_TRUE(limited->supportsRenderTextureFormat[0]);
    // Image counts 1, 2, 4, 8 cut to the colour limit 1, 2, 4 give 0x2 + 0x4 + 0x10 = 0x16. The
    // sRGB variant has its own mask and is cut the same way.
    EXPECT_EQ(0x16u, limited->msaaSampleMask[0]);
    EXPECT_EQ(0x16u, limited->msaaSampleMaskSRGB[0]);
    EXPECT_EQ(limited->msaaSampleMask[0], limited->msaaSampleMask[7]) << "the default format follows format 0";
    EXPECT_EQ(0x116u, limited->msaaSampleMask[1]) << "a depth format is limited by the depth counts";
    EXPECT_EQ(0x116u, limited->depthMsaaSampleMask[1]);
    // 0x116 for depth cut by the stencil limit of one and two samples gives 0x2 + 0x4 = 0x6.
    EXPECT_EQ(0x6u, limited->depthMsaaSampleMask[2]) << "depth with stencil is limited by the stencil counts too";
    EXPECT_TRUE(limited->multisampleAutoResolve);
    // Four samples with a depth-stencil buffer stay four; eight come down to what both allow.
    GraphicsCaps saved = GetGraphicsCaps();
    // ValidateAntiAliasing reads the process-wide caps, so they are swapped here and put back
    // further down. Checks in between are EXPECTs: an ASSERT would return early and leave this
    // fake device's caps to later tests.
    GetGraphicsCaps() = *limited;
    int32_t samples = 4;
    // Colour format 0 allows 0x16 and depth index 1 allows 0x116; bit 4 is in both, so four
    // samples pass unchanged.
    ValidateAntiAliasing(samples, false, 0, 1, kTexDim2D);
    EXPECT_EQ(4, samples);
    samples = 8;
    // Depth index 2 includes stencil and allows 0x6. Together with the colour mask 0x16 that
    // leaves one and two samples, so eight is lowered to two.
    ValidateAntiAliasing(samples, false, 0, 2, kTexDim2D);
    EXPECT_EQ(2, samples);
    // Where every framebuffer takes the count, surfaces keep it (four is not lowered to the stencil's two).
    EXPECT_EQ(2u, VulkanSurfaceSampleCount(2));
    EXPECT_EQ(4u, VulkanSurfaceSampleCount(4));

    // A device with one and four samples only (as lavapipe): two samples are offered and made with
    // four, so anti-aliasing at two still multisamples.
    FakeVulkanDriver fourOnly;
    fourOnly.imageSampleCounts = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT;
    // Same formats as before, so the sample counts alone make the difference in what follows.
    fourOnly.formats = driver.formats;
    fourOnly.properties.limits.framebufferColorSampleCounts = fourOnly.imageSampleCounts;
    fourOnly.properties.limits.framebufferDepthSampleCounts = fourOnly.imageSampleCounts;
    fourOnly.properties.limits.framebufferStencilSampleCounts = fourOnly.imageSampleCounts;
    std::unique_ptr<GraphicsCaps> four = FillFrom(fourOnly);
    // The raw counts would give 0x12. Bit 2 is added because a request for two samples can be met
    // by a surface made with four.
    EXPECT_EQ(0x16u, four->msaaSampleMask[0]);
    EXPECT_EQ(0x16u, four->depthMsaaSampleMask[2]);
    GetGraphicsCaps() = *four;
    // The request stays two here, as the mask offers it; the step up to four happens later, when
    // the surface is made, and the table below covers it.
    samples = 2;
    ValidateAntiAliasing(samples, false, 0, 2, kTexDim2D);
    EXPECT_EQ(2, samples);
    samples = 8;
    ValidateAntiAliasing(samples, false, 0, 2, kTexDim2D);
    EXPECT_EQ(4, samples);
    // Pairs of requested and made counts. Zero becomes one; two is raised to four because the
    // device lacks it; three rounds up to four. Eight is above everything the device has and is
    // returned as it is, since the function never lowers a count.
    const uint32_t expectedCounts[][2] = {{0, 1}, {1, 1}, {2, 4}, {3, 4}, {4, 4}, {8, 8}};
    for (const auto& c : expectedCounts)
        EXPECT_EQ(c[1], VulkanSurfaceSampleCount(int32_t(c[0]))) << c[0] << " samples";
    // Restored before the last fill, which checks its own record and the process-wide limits.
    GetGraphicsCaps() = saved;

    // Without limits (before the caps are filled) a surface takes the rounded count.
    FakeVulkanDriver none;
    std::string printed;
    // This fill overwrites the process-wide limits with a device that reports no sample counts,
    // which is why two samples give 2 at the end of the test and not the 4 of the device before.
    // With no formats either, the depth-stencil choice ends at 0, VK_FORMAT_UNDEFINED, and a log
    // line instead of a failure.
    std::unique_ptr<GraphicsCaps> noDepth = FillFrom(none, &printed);
    EXPECT_EQ(0u, noDepth->vulkanCaps.depthStencilFormat);
    EXPECT_NE(std::string::npos, printed.find("Can't find any supported Vulkan depth-stencil format"));
    EXPECT_FALSE(noDepth->vulkanCaps.supportsReadableDepthStencil);
    EXPECT_EQ(2u, VulkanSurfaceSampleCount(2));
}

TEST(VulkanGraphicsCaps, DefaultHDRFormatPrefersBlendAndLinearFiltering)
{
    FakeVulkanDriver driver;
    const VkFormatFeatureFlags blendFilter =
        kColor | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    // Both float formats can be rendered to and sampled but neither blended nor filtered, so the
    // packed 10-bit format, which can do both, must win over them. The list has to be complete
    // before the format table is initialised from it.
    driver.formats = {{VK_FORMAT_R32G32B32A32_SFLOAT, Optimal(kColor)}, {VK_FORMAT_R16G16B16A16_SFLOAT, Optimal(kColor)},
        {VK_FORMAT_A2R10G10B10_UNORM_PACK32, Optimal(blendFilter)}, {VK_FORMAT_R8G8B8A8_UNORM, Optimal(kColor)}};
    // The format table learns the device's features as context creation would.
    InitFormatFeatures(nullptr);
    std::string printed;
    std::unique_ptr<GraphicsCaps> caps = FillFrom(driver, &printed);
    // 8 is the engine's render texture format index; the 58 in the log line is the VkFormat value
    // of the packed format.
    EXPECT_EQ(8, caps->vulkanCaps.defaultHDRRenderTextureFormat);
    EXPECT_TRUE(caps->supportsRenderTextureFormat[11]);
    // Formats 9 and 7 are compared with 8 and 0 instead of with a fixed value: what counts is that
    // each pair agrees.
    EXPECT_EQ(caps->supportsRenderTextureFormat[8], caps->supportsRenderTextureFormat[9]);
    EXPECT_EQ(caps->supportsRenderTextureFormat[0], caps->supportsRenderTextureFormat[7]);
    EXPECT_NE(std::string::npos, printed.find("Vulkan: default RenderTexture HDR format: 8 (58)\n"));
    EXPECT_TRUE(caps->supportsBlendingOnRenderTextureFormat[8]);
    // Format 11 is a usable render target that cannot blend, so the two support tables have to be
    // kept apart.
    EXPECT_FALSE(caps->supportsBlendingOnRenderTextureFormat[11]);
    EXPECT_TRUE(caps->supportsTextureFormat[4]);
    EXPECT_FALSE(caps->supportsTextureFormat[10]);
}

TEST(VulkanGraphicsCaps, VertexFormatComponentsFromBufferFeatures)
{
    FakeVulkanDriver driver;
    driver.formats = {{VK_FORMAT_R32G32B32_SFLOAT, Optimal(0, 0, VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT)},
        {VK_FORMAT_R32_SFLOAT, Optimal(0, 0, VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT)},
        {VK_FORMAT_R8G8B8A8_UNORM, Optimal(0, 0, VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT)}};
    std::unique_ptr<GraphicsCaps> caps = FillFrom(driver);
    // Bit n - 1 stands for n components. The float format has its one- and three-component
    // versions here, so bits 0 and 2 give 0x5; two and four components are missing from the device
    // and stay clear.
    EXPECT_EQ(0x5, caps->vertexFormatDimensionMask[0]);
    // The four-byte normalised format sets bit 3 for both engine formats that map to it, 2 and 3.
    EXPECT_EQ(0x8, caps->vertexFormatDimensionMask[2]);
    EXPECT_EQ(0x8, caps->vertexFormatDimensionMask[3]);
    // Format 12 is the last engine vertex format; none of its Vulkan formats is on this device, so
    // its mask is empty.
    EXPECT_EQ(0, caps->vertexFormatDimensionMask[12]);
}

// Colour channels of one to three bytes are unsigned normalised bytes, as the byte format's are:
// a mesh with a three-byte colour gets a vertex format, not an undefined one.
TEST(VulkanGraphicsCaps, ColourChannelsOfEveryWidthHaveTheByteFormats)
{
    for (int32_t components = 1; components <= 4; ++components)
    {
        // Compared with the byte format for each width, so the two mappings cannot drift apart.
        // Undefined is ruled out separately, because two undefined results would also be equal.
        EXPECT_EQ(GetVulkanVertexFormat(kVertexFormatUNorm8, components), GetVulkanVertexFormat(kVertexFormatColor, components)) << components;
        EXPECT_NE(VK_FORMAT_UNDEFINED, GetVulkanVertexFormat(kVertexFormatColor, components)) << components;
    }
    EXPECT_EQ(VK_FORMAT_R8G8B8_UNORM, GetVulkanVertexFormat(kVertexFormatColor, 3));
    // A component count outside 1 to 4 gives the undefined format.
    EXPECT_EQ(VK_FORMAT_UNDEFINED, GetVulkanVertexFormat(kVertexFormatColor, 5));

    FakeVulkanDriver driver;
    driver.formats = {{VK_FORMAT_R8_UNORM, Optimal(0, 0, VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT)},
        {VK_FORMAT_R8G8B8_UNORM, Optimal(0, 0, VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT)}};
    std::unique_ptr<GraphicsCaps> caps = FillFrom(driver);
    // One and three bytes set bits 0 and 2, showing that the fill looks up colour channels through
    // the same mapping.
    EXPECT_EQ(0x5, caps->vertexFormatDimensionMask[kVertexFormatColor]);
}

// Runs the fill on a real driver. Expected values are derived from the reported limits and the
// format table, so the test does not depend on one driver build.
TEST(VulkanLavapipe, CapabilitiesAgreeWithTheFormatTablesAndLimits)
{
    LavapipeTestHarness harness;
    // Skips when validation was asked for and the library loads but has no such layer. If the
    // library does not load, the test goes on and fails at the context check instead.
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* context = InitializeVulkanContext();
    ASSERT_NE(nullptr, context);
    harness.AttachCallback(context->instance);
    std::unique_ptr<GraphicsCaps> caps(new GraphicsCaps());
    LogTestCapture capture;
    FillVulkanGraphicsCaps(*caps, *context);
    const VkPhysicalDeviceProperties& properties = GetVulkanPhysicalDeviceProperties();
    const VkPhysicalDeviceLimits& limits = GetVulkanPhysicalDeviceLimits();
    EXPECT_EQ(static_cast<int32_t>(properties.vendorID), caps->vendorID);
    // Compares addresses: the record points at the process-wide properties, so a later fill
    // changes what an older record sees through this pointer.
    EXPECT_EQ(caps->vulkanCaps.vulkanProperties, &properties);
    EXPECT_EQ(static_cast<int32_t>(limits.maxImageDimension2D), caps->maxTextureSize);
    // The engine uses at most eight render targets, so a device offering more is cut to eight.
    EXPECT_EQ(static_cast<int32_t>(limits.maxColorAttachments < 8 ? limits.maxColorAttachments : 8), caps->maxMRTs);
    // Every texture format the record supports can be sampled by the format table, and back.
    for (int32_t f = 0; f < kTextureFormatCount; ++f)
    {
        const VkFormat format = GetVkFormatAndSwizzle(f, false).format;
        // Either tiling is enough for a texture format to count as supported. The undefined format
        // is tested first so that it is never looked up.
        const bool sampled = format != VK_FORMAT_UNDEFINED &&
            (HasFormatFeatures(format, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) ||
                HasFormatFeatures(format, VK_IMAGE_TILING_LINEAR, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT));
        EXPECT_EQ(sampled, caps->supportsTextureFormat[f]) << f;
    }
    EXPECT_TRUE(caps->supportsTextureFormat[4]);
    EXPECT_NE(0u, caps->vulkanCaps.depthStencilFormat);
    EXPECT_TRUE(IsDepthFormat(static_cast<VkFormat>(caps->vulkanCaps.depthStencilFormat)));
    EXPECT_TRUE(HasStencil(static_cast<VkFormat>(caps->vulkanCaps.depthStencilFormat)));
    EXPECT_TRUE(caps->supportsRenderTextureFormat[0]);
    // Bit 1 is one sample, the least a format that can be rendered to must offer.
    EXPECT_NE(0u, caps->vulkanCaps.renderTextureSampleCounts[0] & 0x2);
    EXPECT_EQ(caps->supportsTextureWrapMirrorOnce, IsDeviceExtensionEnabled(*context, "VK_KHR_sampler_mirror_clamp_to_edge"));
    const int32_t hdr = caps->vulkanCaps.defaultHDRRenderTextureFormat;
    // Which of the three candidates wins depends on what the driver can blend and filter, so each
    // is accepted.
    EXPECT_TRUE(hdr == 11 || hdr == 2 || hdr == 8) << hdr;
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Vulkan API version 1."));
    // The callback was attached to the context's instance, so it has to go before the context is
    // destroyed.
    harness.DetachCallback();
    DestroyVulkanContext();
}

// Only a CPU driver, which renders inside the process from its C heap, gets freed heap kept.
TEST(VulkanGraphicsCaps, OnlyCpuDevicesKeepFreedDriverHeap)
{
    const struct
    {
        VkPhysicalDeviceType type;
        // Passed in rather than taken from the build, so one test binary covers both the 32-bit
        // and the 64-bit sizes.
        size_t pointerSize;
        size_t pad;
    } cases[] = {
        {VK_PHYSICAL_DEVICE_TYPE_CPU, 8, size_t(64) << 20},
        {VK_PHYSICAL_DEVICE_TYPE_CPU, 4, size_t(16) << 20},
        {VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 8, 0},
        {VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, 4, 0},
        {VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, 8, 0},
        {VK_PHYSICAL_DEVICE_TYPE_OTHER, 8, 0},
    };
    // For a CPU device the pad follows the pointer size: 64 MiB with 8-byte pointers, 16 MiB with
    // 4-byte ones, where address space is scarce. The other device types get 0 at either size
    // tried.
    for (const auto& c : cases)
        EXPECT_EQ(c.pad, VulkanDriverHeapPad(c.type, c.pointerSize)) << int(c.type) << " / " << c.pointerSize;
}
