// FillVulkanGraphicsCaps: the engine's capability record from the physical device.
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKLookupTables.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Textures/Formats/GraphicsFormat.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

// Fills the engine's capability record from one Vulkan physical device and answers related
// questions about sample counts, vendors, vertex formats and software devices.
// FillVulkanGraphicsCaps queries the driver and writes the record in numbered steps, several of
// which read what earlier ones stored, so their order matters. The device properties and limits it
// reads stay in two file-level copies, which the getters and VulkanSurfaceSampleCount use later
// and which hold zeros until it has run. Sample counts travel as 64-bit masks in which bit N
// stands for N samples; they are gathered per format, then narrowed by the framebuffer limits near
// the end.
static VkPhysicalDeviceProperties s_Properties;
// A separate copy of s_Properties.limits, so the two must be refreshed together.
static VkPhysicalDeviceLimits s_Limits;

// The reference stays valid for the whole process, but its contents are all zero before
// FillVulkanGraphicsCaps and are overwritten if that runs again.
const VkPhysicalDeviceProperties& GetVulkanPhysicalDeviceProperties()
{
    return s_Properties;
}

const VkPhysicalDeviceLimits& GetVulkanPhysicalDeviceLimits()
{
    return s_Limits;
}

// Turns Vulkan's flags, where the flag value is itself the sample count, into a mask indexed by
// count. Flags 0x5 (1 and 4 samples) set bits 1 and 4, giving 0x12. Counts of 32 and 64 are
// dropped because the loop ends at 16.
uint64_t SampleCountMask(VkSampleCountFlags counts)
{
    uint64_t mask = 0;
    for (uint32_t samples = 1; samples <= 16; samples <<= 1)
        if (counts & samples)
            mask |= uint64_t(1) << samples;
    return mask;
}

// Gives the sample count a surface is made with when the caller asks for a given number. It reads
// s_Limits, so before FillVulkanGraphicsCaps it can do no more than return the rounded request.
uint32_t VulkanSurfaceSampleCount(int32_t samples)
{
    const uint32_t rounded = RoundSampleCount(samples);
    // One count for every attachment kind, so a target's colour and depth surfaces agree.
    const VkSampleCountFlags framebuffer =
        s_Limits.framebufferColorSampleCounts & s_Limits.framebufferDepthSampleCounts & s_Limits.framebufferStencilSampleCounts;
    // Three cases need no search: single sampling, limits that share no count (or are still zero),
    // and a count every attachment kind takes. The bit test works because a Vulkan sample flag
    // equals its count.
    if (rounded < 2 || framebuffer == 0 || (framebuffer & rounded) != 0)
        return rounded;
    // Reached when the rounded count is missing from the shared limits. With 1 and 4 available
    // (0x5), a request for 2 has no matching bit; if the chooser answers 4, the result is 4. A
    // lower answer is ignored, so the result is never below the rounded request.
    const uint32_t served = uint32_t(ChooseBackBufferSampleCount(int32_t(rounded), framebuffer, false));
    return served > rounded ? served : rounded;
}

// Scans the table for a PCI or Khronos vendor id and returns a string literal, which needs no
// freeing. An id that is not listed gives null, which callers must handle. Some vendors appear
// under two ids.
const char* GetVulkanVendorName(uint32_t vendorID)
{
    struct Vendor
    {
        uint32_t id;
        const char* name;
    };
    static const Vendor kVendors[] = {
        {0x0000, "REFERENCE"}, {0x3D3D, "3dLabs"}, {0x102B, "Matrox"}, {0x5333, "S3"}, {0x1039, "SIS"},
        {0x18CA, "XGI"}, {0x8086, "Intel"}, {0x1002, "ATI"}, {0x10DE, "NVIDIA"}, {0x1023, "Trident"},
        {0x104A, "Imagination Technologies"}, {0x1106, "VIA/S3"}, {0x121A, "3dfx"}, {0x1AB8, "Parallels"},
        {0x1414, "Microsoft"}, {0x15AD, "VMWare"}, {0x5143, "Qualcomm"}, {0x4144564E, "NVIDIA"}, {0x13B5, "ARM"},
        {0x1010, "Imagination Technologies"}};
    for (const Vendor& vendor : kVendors)
        if (vendor.id == vendorID)
            return vendor.name;
    return nullptr;
}

// Bytes to hold in reserve for the driver's own heap use: 64 MiB (67108864) in a 64-bit process,
// 16 MiB in a 32-bit one, and zero unless the device is a software one running on the CPU.
size_t VulkanDriverHeapPad(VkPhysicalDeviceType type, size_t pointerSize)
{
    if (type != VK_PHYSICAL_DEVICE_TYPE_CPU)
        return 0;
    // A 32-bit process has less address space to hold in reserve.
    return pointerSize >= 8 ? size_t(64) << 20 : size_t(16) << 20;
}

// True just for a software (CPU) device, as are the three predicates below. They take the type as
// an argument instead of reading s_Properties, so they can be asked before the capability record
// is filled.
bool VulkanSeparatesVertexUniforms(VkPhysicalDeviceType type)
{
    return type == VK_PHYSICAL_DEVICE_TYPE_CPU;
}

bool VulkanKeepsBoundVertexStreams(VkPhysicalDeviceType type)
{
    return type == VK_PHYSICAL_DEVICE_TYPE_CPU;
}

bool VulkanBindsGeometryStageImage(VkPhysicalDeviceType type)
{
    return type == VK_PHYSICAL_DEVICE_TYPE_CPU;
}

bool VulkanPoolsCommandMemory(VkPhysicalDeviceType type)
{
    return type == VK_PHYSICAL_DEVICE_TYPE_CPU;
}

// Looks up the Vulkan format for an engine vertex format and a component count from 1 to 4. Format
// 2 with four components gives R8G8B8A8_UNORM. Whether the device can fetch it from a vertex
// buffer is tested separately, in step 9.
VkFormat GetVulkanVertexFormat(int32_t vertexFormat, int32_t componentCount)
{
#define VKF(name) VK_FORMAT_##name
    // The row is the engine's vertex format number and the column is the component count minus
    // one, so rows can't be reordered or inserted without changing that numbering. The 13 is
    // repeated in the range check below.
    static const VkFormat kVertexFormats[13][4] = {
        {VKF(R32_SFLOAT), VKF(R32G32_SFLOAT), VKF(R32G32B32_SFLOAT), VKF(R32G32B32A32_SFLOAT)},
        {VKF(R16_SFLOAT), VKF(R16G16_SFLOAT), VKF(R16G16B16_SFLOAT), VKF(R16G16B16A16_SFLOAT)},
        // Colour channels are unsigned normalised bytes, one to four of them.
        {VKF(R8_UNORM), VKF(R8G8_UNORM), VKF(R8G8B8_UNORM), VKF(R8G8B8A8_UNORM)},
        {VKF(R8_UNORM), VKF(R8G8_UNORM), VKF(R8G8B8_UNORM), VKF(R8G8B8A8_UNORM)},
        {VKF(R8_SNORM), VKF(R8G8_SNORM), VKF(R8G8B8_SNORM), VKF(R8G8B8A8_SNORM)},
        {VKF(R16_UNORM), VKF(R16G16_UNORM), VKF(R16G16B16_UNORM), VKF(R16G16B16A16_UNORM)},
        {VKF(R16_SNORM), VKF(R16G16_SNORM), VKF(R16G16B16_SNORM), VKF(R16G16B16A16_SNORM)},
        {VKF(R8_UINT), VKF(R8G8_UINT), VKF(R8G8B8_UINT), VKF(R8G8B8A8_UINT)},
        {VKF(R8_SINT), VKF(R8G8_SINT), VKF(R8G8B8_SINT), VKF(R8G8B8A8_SINT)},
        {VKF(R16_UINT), VKF(R16G16_UINT), VKF(R16G16B16_UINT), VKF(R16G16B16A16_UINT)},
        {VKF(R16_SINT), VKF(R16G16_SINT), VKF(R16G16B16_SINT), VKF(R16G16B16A16_SINT)},
        {VKF(R32_UINT), VKF(R32G32_UINT), VKF(R32G32B32_UINT), VKF(R32G32B32A32_UINT)},
        {VKF(R32_SINT), VKF(R32G32_SINT), VKF(R32G32B32_SINT), VKF(R32G32B32A32_SINT)},
    };
#undef VKF
    // Must come before the lookup, since either value could index outside the table. Step 9 treats
    // the undefined format as unsupported.
    if (vertexFormat < 0 || vertexFormat >= 13 || componentCount < 1 || componentCount > 4)
        return VK_FORMAT_UNDEFINED;
    return kVertexFormats[vertexFormat][componentCount - 1];
}

// Asks which sample counts the device allows for one format and usage. The query names a 2D image
// with optimal tiling because Vulkan reports a single sample for linear images.
static uint64_t ImageSampleMask(VkPhysicalDevice physicalDevice, VkFormat format, VkImageUsageFlags usage)
{
    VkImageFormatProperties properties = {};
    // A combination the device rejects leaves the properties zero: an empty mask.
    vk.vkGetPhysicalDeviceImageFormatProperties(physicalDevice, format, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL, usage,
        0, &properties);
    return SampleCountMask(properties.sampleCounts);
}

// The sample counts render textures ask for (per format, and per depth buffer), from the image
// masks found per format limited by what a framebuffer of the device can hold. Without them every
// render texture would be made with one sample.
// A count the device serves with a higher one it has (two with four) is offered too, as on a
// device whose driver rounds a request up: anti-aliasing at two samples then multisamples.
static uint64_t WithServedSampleCounts(uint64_t mask)
{
    // Counts are tried in ascending order, and a bit is added only on the strength of a higher
    // one, so an added bit never justifies a later one. With mask 0x12 (1 and 4), if a request for
    // 2 is served with 4, bit 2 is added and the mask becomes 0x16.
    for (int32_t samples = 2; samples <= 16; samples *= 2)
    {
        const uint32_t served = VulkanSurfaceSampleCount(samples);
        if (served > uint32_t(samples) && served <= 16 && (mask & (uint64_t(1) << served)) != 0)
            mask |= uint64_t(1) << samples;
    }
    return mask;
}

// Combines the per-format masks with the framebuffer limits into the masks the engine reads. It
// needs the render-texture counts, the depth-stencil format and supportsReadableDepthStencil
// already stored, so it has to run after step 22 has set them.
static void FillRenderTextureSampleMasks(GraphicsCaps& caps, const VkPhysicalDeviceLimits& limits)
{
    const GraphicsCapsVulkan& vulkan = caps.vulkanCaps;
    // colorSampleCounts has its low 32 bits all set, so in practice the framebuffer limit decides
    // here.
    const uint64_t colorLimit = vulkan.colorSampleCounts & SampleCountMask(limits.framebufferColorSampleCounts);
    const uint64_t depthLimit = SampleCountMask(limits.framebufferDepthSampleCounts);
    const uint64_t stencilLimit = SampleCountMask(limits.framebufferStencilSampleCounts);
    for (int32_t f = 0; f < kRenderTextureFormatCount; ++f)
    {
        const uint64_t limit = IsDepthRenderTextureFormat(static_cast<RenderTextureFormat>(f)) ? depthLimit : colorLimit;
        caps.msaaSampleMask[f] = WithServedSampleCounts(vulkan.renderTextureSampleCounts[f] & limit);
        caps.msaaSampleMaskSRGB[f] = WithServedSampleCounts(vulkan.renderTextureSampleCountsSRGB[f] & limit);
    }
    // Depth buffer 1 is 16-bit depth; 2 is the chosen depth-stencil format, which falls back to
    // 16-bit depth when it is sampled and cannot be read, so both must take the count.
    uint64_t depthStencil = vulkan.depthStencilSampleCounts & depthLimit & stencilLimit;
    // Either format may end up being used, so only shared counts survive. If depth-stencil allows
    // 1, 2, 4 and 8 (0x116) but 16-bit depth only 1 and 4 (0x12), the result is 0x12 before served
    // counts are added.
    if (!vulkan.supportsReadableDepthStencil)
        depthStencil &= vulkan.depthSampleCounts;
    // Index 0 has no depth format to satisfy, so colour alone limits it.
    caps.depthMsaaSampleMask[0] = WithServedSampleCounts(colorLimit);
    caps.depthMsaaSampleMask[1] = WithServedSampleCounts(vulkan.depthSampleCounts & depthLimit);
    caps.depthMsaaSampleMask[2] = vulkan.depthStencilFormat == 0 ? 0 : WithServedSampleCounts(depthStencil);
}

static VkFormatProperties FormatProperties(VkPhysicalDevice physicalDevice, VkFormat format)
{
    VkFormatProperties properties = {};
    vk.vkGetPhysicalDeviceFormatProperties(physicalDevice, format, &properties);
    return properties;
}

// True if linear or optimal tiling offers the feature. Given several bits, one match in either
// tiling would be enough, so pass a single bit as the callers here do.
static bool InAnyTiling(const VkFormatProperties& properties, VkFormatFeatureFlags feature)
{
    return ((properties.linearTilingFeatures | properties.optimalTilingFeatures) & feature) != 0;
}

// Expects a chosen physical device and loaded Vulkan entry points. Some fields are written only
// under a condition, such as the memory flags, depthSampleCounts and ambientProbeScale, and
// otherwise keep what the record held, so pass in a freshly initialised record.
void FillVulkanGraphicsCaps(GraphicsCaps& caps, const VKContext& context)
{
    GraphicsCapsVulkan& vulkan = caps.vulkanCaps;
    const VkPhysicalDevice physicalDevice = context.physicalDevice;

    // 1. Features, properties and memory; the copies live for the rest of the process.
    VkPhysicalDeviceFeatures features = {};
    VkPhysicalDeviceMemoryProperties memory = {};
    vk.vkGetPhysicalDeviceFeatures(physicalDevice, &features);
    vk.vkGetPhysicalDeviceProperties(physicalDevice, &s_Properties);
    vk.vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memory);
    // Has to precede everything that goes through VulkanSurfaceSampleCount, which reads this copy.
    // The record stores pointers to the statics, so filling a second record also changes what the
    // first one's pointers show.
    s_Limits = s_Properties.limits;
    vulkan.vulkanProperties = &s_Properties;
    vulkan.vulkanLimits = &s_Limits;
    const VkPhysicalDeviceLimits& limits = s_Limits;
    // Clamped to the fixed array sizes in Vulkan's structure, so the loops below can't read past
    // them.
    const uint32_t heapCount = memory.memoryHeapCount < VK_MAX_MEMORY_HEAPS ? memory.memoryHeapCount : VK_MAX_MEMORY_HEAPS;
    const uint32_t typeCount = memory.memoryTypeCount < VK_MAX_MEMORY_TYPES ? memory.memoryTypeCount : VK_MAX_MEMORY_TYPES;

    // 2-3. Heaps and memory types (these only ever become true).
    if (heapCount >= 2)
        for (uint32_t i = 0; i < heapCount; ++i)
            if ((memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) == 0)
                vulkan.hasNonDeviceLocalHeap = true;
    for (uint32_t i = 0; i < typeCount; ++i)
    {
        const VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
        if (flags & VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT)
            vulkan.hasLazilyAllocatedMemory = true;
        // Both bits must be on the same memory type. Flags 0xA (visible and cached) pass, while
        // 0x6 (visible and coherent) do not.
        const VkMemoryPropertyFlags hostCached = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        if ((flags & hostCached) == hostCached)
            vulkan.hasHostCachedMemory = true;
    }

    // 4-6. Identification and its console lines.
    const uint32_t vendorID = s_Properties.vendorID;
    caps.rendererString = s_Properties.deviceName;
    // Null for an unlisted id, so it is tested before a string is built from it. Id 0x1234 yields
    // "Unknown (ID=1234)".
    const char* vendorName = GetVulkanVendorName(vendorID);
    caps.vendorString = vendorName != nullptr ? EngineString(vendorName) : Format("Unknown (ID=%x)", vendorID);
    caps.driverVersionString = Format("0x%08x", s_Properties.driverVersion);
    caps.fixedVersionString.clear();
    caps.vendorID = static_cast<int32_t>(vendorID);
    caps.deviceID = static_cast<int32_t>(s_Properties.deviceID);
    const uint32_t apiVersion = s_Properties.apiVersion;
    // Vulkan packs the version as major from bit 22, ten bits of minor from bit 12 and twelve bits
    // of patch. 0x403000 unpacks to 1.3.0.
    const int major = static_cast<int>(apiVersion >> 22);
    const int minor = static_cast<int>((apiVersion >> 12) & 0x3FF);
    const int patch = static_cast<int>(apiVersion & 0xFFF);
    PrintConsole("Vulkan API version %d.%d.%d\n", major, minor, patch);
    PrintConsole("Vulkan vendor=[%s] id=[%x]\n", caps.vendorString.c_str(), vendorID);
    PrintConsole("Vulkan renderer=[%s] id=[%x]\n", s_Properties.deviceName, s_Properties.deviceID);
    PrintConsole("Vulkan device type %d\n", static_cast<int>(s_Properties.deviceType));
    PrintConsole("Vulkan driverversion=[%s] uint=[%d]\n", caps.driverVersionString.c_str(),
        static_cast<int>(s_Properties.driverVersion));
    caps.versionString = Format("Vulkan %d.%d.%d [%s]", major, minor, patch, caps.driverVersionString.c_str());

    // 7-8. Vendor classes and shader capabilities.
    const bool isImagination = vendorID == 0x104A;
    const bool isQualcomm = vendorID == 0x5143;
    const bool isARM = vendorID == 0x13B5;
    // Decided by vendor id, since core Vulkan has no query for tiled rendering.
    vulkan.hasTiledGPU = isImagination || isQualcomm || isARM;
    vulkan.vendorIsImagination = isImagination;
    // The two values differ only in bit 0x200000, granted when eight colour attachments are
    // available. The bits 0x8, 0x1000, 0x2000 and 0x30000 are clear in both and are added in step
    // 24.
    caps.shaderCaps = limits.maxColorAttachments >= 8 ? 0x20CFF7u : 0xCFF7u;
    caps.defaultVertexChannelMask = 255;

    // 9. Vertex formats usable from vertex buffers.
    for (int32_t format = 0; format < kVertexFormatCount; ++format)
    {
        // Bit (count - 1) marks a usable component count. A format that can be fetched with 1, 2
        // and 4 components but not 3 ends up with binary 1011, or 11.
        caps.vertexFormatDimensionMask[format] = 0;
        for (int32_t count = 1; count <= 4; ++count)
        {
            const VkFormat vkFormat = GetVulkanVertexFormat(format, count);
            if (vkFormat != VK_FORMAT_UNDEFINED &&
                (FormatProperties(physicalDevice, vkFormat).bufferFeatures & VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT) != 0)
                caps.vertexFormatDimensionMask[format] |= 1 << (count - 1);
        }
    }

    // 10. Device-local memory in megabytes, summed in single precision.
    float memoryMB = 0.0f;
    for (uint32_t i = 0; i < heapCount; ++i)
        if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
            memoryMB += static_cast<float>(memory.memoryHeaps[i].size) * (1.0f / 1048576.0f);
    caps.videoMemoryMB = memoryMB;

    // 11-12. Anisotropy and limits, with the first group of fixed settings.
    caps.hasAnisoFilter = features.samplerAnisotropy != VK_FALSE;
    if (caps.hasAnisoFilter)
    {
        // The limit is a float and is truncated. The floor of 1 keeps the level valid as a plain,
        // non-anisotropic setting.
        const int32_t anisotropy = static_cast<int32_t>(limits.maxSamplerAnisotropy);
        caps.maxAnisoLevel = anisotropy > 1 ? anisotropy : 1;
    }
    else
        caps.maxAnisoLevel = 1;
    // The engine uses at most 64 units however many the device offers; the storage buffers and
    // colour attachments below are capped at 8 in the same way.
    caps.maxTexUnits = static_cast<int32_t>(limits.maxPerStageDescriptorSampledImages < 64 ? limits.maxPerStageDescriptorSampledImages : 64);
    vulkan.maxConstantBufferSize = static_cast<int32_t>(limits.maxUniformBufferRange);
    caps.maxTextureSize = static_cast<int32_t>(limits.maxImageDimension2D);
    caps.maxRenderTextureSize = static_cast<int32_t>(limits.maxImageDimension2D);
    caps.maxCubemapSize = static_cast<int32_t>(limits.maxImageDimensionCube);
    caps.maxTextureArraySlices = static_cast<int32_t>(limits.maxImageArrayLayers);
    vulkan.maxComputeBufferInputs = static_cast<int32_t>(limits.maxPerStageDescriptorStorageBuffers < 8 ? limits.maxPerStageDescriptorStorageBuffers : 8);
    caps.maxMRTs = static_cast<int32_t>(limits.maxColorAttachments < 8 ? limits.maxColorAttachments : 8);
    vulkan.hasIndependentBlend = features.independentBlend != VK_FALSE;
    vulkan.hasLogicOp = features.logicOp != VK_FALSE;
    // Relies on the memory type scan of step 3 having run.
    caps.supportsMemorylessRenderTargets = vulkan.hasLazilyAllocatedMemory;
    caps.usesOpenGLTextureCoords = false;
    caps.maxVSyncCount = 1;
    vulkan.hasMipMaxLevel = true;
    vulkan.hasNativeStereo = true;
    caps.hasMultiSample = true;
    vulkan.hasMultiSampleAutoResolve = true;
    vulkan.hasBlendAdvanced = false;
    vulkan.hasBlendAdvancedCoherent = false;
    caps.hasTimerQuery = true;
    vulkan.hasFontTextureInPlaceUpdate = true;
    caps.hasRenderPasses = true;
    caps.hasIndirectArguments = true;

    // 13-14. Sample counts and the depth-stencil format.
    vulkan.colorSampleCounts = 0x00000000FFFFFFFFull;
    if (FormatProperties(physicalDevice, VK_FORMAT_D16_UNORM).optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)
        vulkan.depthSampleCounts =
            ImageSampleMask(physicalDevice, VK_FORMAT_D16_UNORM, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    vulkan.depthStencilFormat = 0;
    // Tried in order of preference, with the first attachable format ending the search, so D32
    // with stencil is used only if D24 with stencil is not attachable. If neither is, the format
    // stays 0, which equals VK_FORMAT_UNDEFINED and switches off render-texture format 1 in step
    // 17.
    for (VkFormat candidate : {VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT})
    {
        const VkFormatProperties properties = FormatProperties(physicalDevice, candidate);
        if (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)
            vulkan.depthStencilSampleCounts =
                ImageSampleMask(physicalDevice, candidate, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
        if (InAnyTiling(properties, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
        {
            vulkan.depthStencilFormat = static_cast<uint32_t>(candidate);
            break;
        }
    }
    if (vulkan.depthStencilFormat == 0)
        PrintConsole("Can't find any supported Vulkan depth-stencil format");

    // 15. Texture formats.
    for (int32_t f = 0; f < kTextureFormatCount; ++f)
    {
        const VkFormat format = GetVkFormatAndSwizzle(f, false).format;
        caps.supportsTextureFormat[f] = format != VK_FORMAT_UNDEFINED &&
            InAnyTiling(FormatProperties(physicalDevice, format), VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
    }

    // 16-17. Render-texture formats (7 and 9, the defaults, follow in step 19). Depth is the
    // format chosen above, in this record (which need not be the process-wide one yet).
    auto renderTextureFormat = [&vulkan](int32_t f, bool sRGB) {
        return f == 1 ? static_cast<VkFormat>(vulkan.depthStencilFormat) : GetRenderTextureVkFormat(f, sRGB);
    };
    // Cleared up front because the loop below leaves unsupported formats early, and their masks
    // must read as empty.
    for (uint64_t& mask : vulkan.renderTextureSampleCounts)
        mask = 0;
    for (uint64_t& mask : vulkan.renderTextureSampleCountsSRGB)
        mask = 0;
    for (int32_t f = 0; f < kRenderTextureFormatCount; ++f)
    {
        if (f == 7 || f == 9)
            continue;
        const VkFormat format = renderTextureFormat(f, false);
        if (format == VK_FORMAT_UNDEFINED)
        {
            caps.supportsRenderTextureFormat[f] = false;
            vulkan.supportsRandomWriteOnRenderTextureFormat[f] = false;
            continue;
        }
        const VkFormatProperties properties = FormatProperties(physicalDevice, format);
        const bool depth = IsDepthRenderTextureFormat(static_cast<RenderTextureFormat>(f));
        // A depth format with a known Vulkan format is accepted without a feature test here; for
        // format 1 attachability was already checked in step 14.
        caps.supportsRenderTextureFormat[f] = depth || InAnyTiling(properties, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT);
        vulkan.supportsRandomWriteOnRenderTextureFormat[f] = InAnyTiling(properties, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT);
        if (!caps.supportsRenderTextureFormat[f])
            continue;
        const VkImageUsageFlags usage =
            depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        vulkan.renderTextureSampleCounts[f] = ImageSampleMask(physicalDevice, format, usage);
        // Support was judged on the linear variant alone. If the device rejects the sRGB one, the
        // query simply leaves this mask empty.
        vulkan.renderTextureSampleCountsSRGB[f] = ImageSampleMask(physicalDevice, renderTextureFormat(f, true), usage);
    }

    // 18-19. The default HDR format: blendable and linearly filterable first, then renderable.
    const int32_t hdrCandidates[] = {11, 2, 8};
    bool hdrChosen = false;
    for (int32_t candidate : hdrCandidates)
    {
        const VkFormatFeatureFlags needed =
            VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
        if (HasFormatFeatures(GetRenderTextureVkFormat(candidate, false), VK_IMAGE_TILING_OPTIMAL, needed))
        {
            vulkan.defaultHDRRenderTextureFormat = candidate;
            hdrChosen = true;
            break;
        }
    }
    // The weaker test runs only if no candidate passed and the record brought no non-zero choice
    // of its own. If this finds nothing either, the value stays 0 and format 9 copies entry 0
    // below.
    if (!hdrChosen && vulkan.defaultHDRRenderTextureFormat == 0)
    {
        for (int32_t candidate : hdrCandidates)
        {
            if (caps.supportsRenderTextureFormat[candidate])
            {
                vulkan.defaultHDRRenderTextureFormat = candidate;
                break;
            }
        }
    }
    const int32_t hdr = vulkan.defaultHDRRenderTextureFormat;
    // Guards the table lookups against a preset value outside the render-texture range.
    const int32_t hdrIndex = hdr >= 0 && hdr < kRenderTextureFormatCount ? hdr : 0;
    const struct
    {
        int32_t target;
        int32_t source;
    } defaults[] = {{7, 0}, {9, hdrIndex}};
    // Formats 7 and 9 were skipped in step 17 because they stand for another format, and 9 can't
    // be resolved before the HDR choice. With HDR format 2, entry 9 takes all four results of
    // entry 2.
    for (const auto& entry : defaults)
    {
        caps.supportsRenderTextureFormat[entry.target] = caps.supportsRenderTextureFormat[entry.source];
        vulkan.supportsRandomWriteOnRenderTextureFormat[entry.target] = vulkan.supportsRandomWriteOnRenderTextureFormat[entry.source];
        vulkan.renderTextureSampleCounts[entry.target] = vulkan.renderTextureSampleCounts[entry.source];
        vulkan.renderTextureSampleCountsSRGB[entry.target] = vulkan.renderTextureSampleCountsSRGB[entry.source];
    }
    PrintConsole("Vulkan: default RenderTexture HDR format: %d (%d)\n", hdr,
        static_cast<int>(GetRenderTextureVkFormat(hdr, false)));

    // 20-21. Usage bits per graphics format, and blending per render-texture format.
    for (int32_t g = 0; g < kGraphicsFormatCount && g < kVulkanGraphicsFormatCount; ++g)
        caps.formatUsage[g] = VulkanFormatUsageBits(physicalDevice, GetVulkanGraphicsFormat(g));
    // Comes after the loop so that it replaces whatever the loop stored at 56, and before the
    // blending pass, which reads this table.
    if (56 < kGraphicsFormatCount)
        caps.formatUsage[56] = VulkanFormatUsageBits(physicalDevice, GetRenderTextureVkFormat(8, false));
    for (int32_t f = 0; f < kRenderTextureFormatCount; ++f)
    {
        const GfxFormat graphics = GetGfxFormatOfRenderTextureFormat(static_cast<RenderTextureFormat>(f), false);
        const uint32_t g = ToInt(graphics);
        // The index is unsigned, so a graphics format beyond the table fails the range test and
        // counts as not blendable instead of being read out of bounds.
        caps.supportsBlendingOnRenderTextureFormat[f] =
            g < static_cast<uint32_t>(kGraphicsFormatCount) && (caps.formatUsage[g] & kVulkanFormatUsageBlend) != 0;
    }

    // 22. The second group of fixed settings, then depth support.
    caps.has3DTextures = true;
    caps.npotSupport = 2;
    caps.imageEffectsSupport = 2;
    caps.hasSRGBReadWrite = true;
    caps.hasRenderToCubemap = true;
    caps.has3DRenderTextures = false;
    caps.hasRawShadowDepth = true;
    vulkan.supportsDepthRenderTextures = caps.supportsRenderTextureFormat[1];
    // Only optimal tiling counts here, unlike the texture formats of step 15. The result decides
    // both supportsDepthBufferTextures and whether the depth-stencil mask is narrowed to the
    // 16-bit depth counts.
    vulkan.supportsReadableDepthStencil = caps.supportsRenderTextureFormat[1] && vulkan.depthStencilFormat != 0 &&
        (FormatProperties(physicalDevice, static_cast<VkFormat>(vulkan.depthStencilFormat)).optimalTilingFeatures &
            VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) != 0;
    vulkan.supportsShadowMapRenderTextures = caps.supportsRenderTextureFormat[3];
    // Depth and shadow-map render textures are depth images the device samples (shadow maps through
    // a comparing sampler), as on OpenGL; shadows and screen-space shadows need both.
    caps.hasNativeDepthTexture = vulkan.supportsDepthRenderTextures;
    caps.hasNativeShadowMap = vulkan.supportsShadowMapRenderTextures;
    // A camera target's depth is sampled where it is (the deferred lights and the camera's motion
    // read it in passes that bind it with kRenderTargetSampledDepth; nothing copies it here), so its
    // texture name reaches the image.
    caps.supportsDepthBufferTextures = vulkan.supportsReadableDepthStencil;
    // The engine-wide sample masks once the format tables and the readable depth are known; the
    // render surfaces resolve multisampled images in their pass.
    FillRenderTextureSampleMasks(caps, limits);
    caps.multisampleAutoResolve = vulkan.hasMultiSampleAutoResolve;

    // 23. Mirror once needs the mirror-clamp extension.
    caps.supportsTextureWrapMirrorOnce = IsDeviceExtensionEnabled(context, "VK_KHR_sampler_mirror_clamp_to_edge");
    // Passes the same answer on outside the record; changing the field alone would leave the two
    // in disagreement.
    SetMirrorOnceSupported(caps.supportsTextureWrapMirrorOnce);

    // 24. The third group, then the shader stages the device offers.
    caps.hasGPUSkinning = true;
    caps.hasComputeSkinning = true;
    caps.usesReversedZBuffer = true;
    caps.sparseTextures = 0;
    // These bits are added to the base value of step 8, so they can't move above it. With all of
    // them and eight colour attachments, shaderCaps ends as 0x23FFFF.
    if (features.geometryShader)
        caps.shaderCaps |= 0x1000;
    if (features.tessellationShader)
        caps.shaderCaps |= 0x30000;
    // 128 components are 32 four-component vectors, and both the vertex output and the fragment
    // input must hold that many for the values to pass between the stages.
    if (limits.maxVertexOutputComponents >= 128 && limits.maxFragmentInputComponents >= 128)
        caps.shaderCaps |= 0x8;
    if (features.imageCubeArray)
        caps.shaderCaps |= 0x2000;

    // 25. The Vulkan block.
    vulkan.hasShaderClipDistance = features.shaderClipDistance != VK_FALSE;
    vulkan.supportsObjectDebugNames = false;
    // Nanoseconds per timestamp tick, so GPU tick differences must be multiplied by it: at 52.08,
    // 1000 ticks are 52080 ns.
    vulkan.timestampPeriod = limits.timestampPeriod;
    // Vulkan allows line and point polygon modes only with this feature.
    vulkan.hasWireframe = features.fillModeNonSolid != VK_FALSE;
    caps.copyTextureSupport = 31;
    // The device's GPU fences pass with the fence values of its submissions.
    caps.supportsGPUFence = true;
    vulkan.vendorIsARM = isARM;
    vulkan.vendorIsQualcomm = isQualcomm;

    // 26. Driver workarounds.
    if (isQualcomm && apiVersion <= 0x40001E)
    {
        vulkan.qualcommOldDriverWorkaround = true;
        vulkan.readbackNeedsIntermediateCopy = true;
        vulkan.forbidMultisampledBackBuffer = false;
        vulkan.usePushConstantsForUniforms = 0;
    }
    else
    {
        vulkan.qualcommOldDriverWorkaround = false;
        vulkan.readbackNeedsIntermediateCopy = isQualcomm;
        vulkan.forbidMultisampledBackBuffer = false;
        vulkan.usePushConstantsForUniforms = isARM ? 1 : 0;
    }
    if (vendorID == 0x10DE || vendorID == 0x4144564E)
        vulkan.usePushConstantsForUniforms = 0;
    // Written only for ARM; other vendors keep the value the record came with.
    if (isARM)
        vulkan.ambientProbeScale = 100.0f;
    vulkan.qualcommPipelineStateWorkaround = isQualcomm;
    vulkan.useSubmissionThread = true;
}
