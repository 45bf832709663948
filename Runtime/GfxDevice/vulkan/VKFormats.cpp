// The Vulkan format tables and their lookups. Every lookup by VkFormat checks the value against
// the table first: extension formats have values far beyond the core range.
#include "Runtime/GfxDevice/vulkan/VKFormats.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstring>

// Answers questions about Vulkan formats from tables indexed by format value, texture code or
// render-texture code. Static initialisers fill the block facts and the render-texture tables,
// while the feature masks stay zero until InitFormatFeatures asks the device. Lookups by VkFormat
// go through GetVkFormatInfo and handle its null result themselves. Answers that depend on
// features, such as FindSupportedTextureFormat and CanBlit, therefore need the device query first.
// The asserts here pin the enum values that the run table below spells out as bare numbers.
static_assert(VK_FORMAT_R4G4_UNORM_PACK8 == 1 && VK_FORMAT_A1R5G5B5_UNORM_PACK16 == 8, "16-bit run");
static_assert(VK_FORMAT_R8_UNORM == 9 && VK_FORMAT_R8_SRGB == 15 && VK_FORMAT_R8G8_SRGB == 22, "8-bit runs");
static_assert(VK_FORMAT_R8G8B8_UNORM == 23 && VK_FORMAT_B8G8R8_SRGB == 36, "24-bit run");
static_assert(VK_FORMAT_R8G8B8A8_UNORM == 37 && VK_FORMAT_A2B10G10R10_SINT_PACK32 == 69, "32-bit run");
static_assert(VK_FORMAT_R16_UNORM == 70 && VK_FORMAT_R16G16_UNORM == 77 && VK_FORMAT_R16G16B16_UNORM == 84 &&
    VK_FORMAT_R16G16B16A16_UNORM == 91 && VK_FORMAT_R16G16B16A16_SFLOAT == 97, "16-bit channel runs");
static_assert(VK_FORMAT_R32_UINT == 98 && VK_FORMAT_R32G32B32A32_SFLOAT == 109, "32-bit channel runs");
static_assert(VK_FORMAT_R64_UINT == 110 && VK_FORMAT_R64G64B64A64_SFLOAT == 121, "64-bit channel runs");
static_assert(VK_FORMAT_B10G11R11_UFLOAT_PACK32 == 122 && VK_FORMAT_E5B9G9R9_UFLOAT_PACK32 == 123, "packed floats");
static_assert(VK_FORMAT_D16_UNORM == 124 && VK_FORMAT_X8_D24_UNORM_PACK32 == 125 && VK_FORMAT_D32_SFLOAT == 126 &&
    VK_FORMAT_S8_UINT == 127 && VK_FORMAT_D16_UNORM_S8_UINT == 128 && VK_FORMAT_D24_UNORM_S8_UINT == 129 &&
    VK_FORMAT_D32_SFLOAT_S8_UINT == 130, "depth and stencil formats");
static_assert(VK_FORMAT_BC1_RGB_UNORM_BLOCK == 131 && VK_FORMAT_BC4_UNORM_BLOCK == 139 &&
    VK_FORMAT_BC5_UNORM_BLOCK == 141 && VK_FORMAT_BC7_SRGB_BLOCK == 146, "BC formats");
static_assert(VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK == 147 && VK_FORMAT_ETC2_R8G8B8A8_UNORM_BLOCK == 151 &&
    VK_FORMAT_EAC_R11_UNORM_BLOCK == 153 && VK_FORMAT_EAC_R11G11_UNORM_BLOCK == 155, "ETC2 and EAC formats");
static_assert(VK_FORMAT_ASTC_4x4_UNORM_BLOCK == 157 && VK_FORMAT_ASTC_12x12_SRGB_BLOCK == 184, "ASTC formats");
static_assert(VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT == 0x100 && VK_FORMAT_FEATURE_BLIT_SRC_BIT == 0x400 &&
    VK_FORMAT_FEATURE_BLIT_DST_BIT == 0x800 && VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT == 0x1000,
    "feature bits the tables name");
// InitFormatFeatures passes the address of linearTilingFeatures as a VkFormatProperties. That
// works only while the three masks lie back to back in Vulkan's order: the first at byte 4 and the
// last 12 - 4 = 8 bytes after it. A field added between them would be overwritten by the query.
static_assert(offsetof(VkFormatInfo, linearTilingFeatures) == 4 &&
    offsetof(VkFormatInfo, bufferFeatures) - offsetof(VkFormatInfo, linearTilingFeatures) == sizeof(VkFormatProperties) - 4 &&
    sizeof(VkFormatProperties) == 12, "the device query writes straight into the row");

// Indexed directly by the VkFormat value. Block facts and flags are fixed after static
// initialisation; the three masks change later.
static VkFormatInfo s_FormatInfo[kVkFormatInfoCount];
// Set by the first InitFormatFeatures and cleared only by the test reset, so one physical device's
// answers serve the whole process.
static bool s_FormatFeaturesInitialized = false;

namespace
{
// A range of consecutive format values, both ends included, that share the same block size and
// flags.
struct FormatRun
{
    int first;
    int last;
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t bytes;
    uint8_t flags;
};

// The runs cover 1 to 156 without gap or overlap; the ASTC formats from 157 on are filled
// separately because their extents differ. Bytes are per block, which is one texel for
// uncompressed formats. Combined depth-stencil rows add up both aspects: 130 has 4 bytes of depth
// and 1 of stencil, giving 5.
const FormatRun kFormatRuns[] = {
    {1, 1, 1, 1, 1, 0},
    {2, 8, 1, 1, 2, 0},
    {9, 15, 1, 1, 1, 0},
    {16, 22, 1, 1, 2, 0},
    {23, 36, 1, 1, 3, 0},
    {37, 69, 1, 1, 4, 0},
    {70, 76, 1, 1, 2, 0},
    {77, 83, 1, 1, 4, 0},
    {84, 90, 1, 1, 6, 0},
    {91, 97, 1, 1, 8, 0},
    {98, 100, 1, 1, 4, 0},
    {101, 103, 1, 1, 8, 0},
    {104, 106, 1, 1, 12, 0},
    {107, 109, 1, 1, 16, 0},
    {110, 112, 1, 1, 8, 0},
    {113, 115, 1, 1, 16, 0},
    {116, 118, 1, 1, 24, 0},
    {119, 121, 1, 1, 32, 0},
    {122, 123, 1, 1, 4, 0},
    {124, 124, 1, 1, 2, kVkFormatDepth},
    {125, 126, 1, 1, 4, kVkFormatDepth},
    {127, 127, 1, 1, 1, kVkFormatStencil},
    {128, 128, 1, 1, 3, kVkFormatDepth | kVkFormatStencil},
    {129, 129, 1, 1, 4, kVkFormatDepth | kVkFormatStencil},
    {130, 130, 1, 1, 5, kVkFormatDepth | kVkFormatStencil},
    {131, 134, 4, 4, 8, kVkFormatCompressed},
    {135, 138, 4, 4, 16, kVkFormatCompressed},
    {139, 140, 4, 4, 8, kVkFormatCompressed},
    {141, 146, 4, 4, 16, kVkFormatCompressed},
    {147, 150, 4, 4, 8, kVkFormatCompressed},
    {151, 152, 4, 4, 16, kVkFormatCompressed},
    {153, 154, 4, 4, 8, kVkFormatCompressed},
    {155, 156, 4, 4, 16, kVkFormatCompressed},
};

// ASTC extents in format order, each as UNORM then SRGB.
const uint8_t kAstcExtents[14][2] = {
    {4, 4}, {5, 4}, {5, 5}, {6, 5}, {6, 6}, {8, 5}, {8, 6}, {8, 8}, {10, 5}, {10, 6}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};

// Fills the block facts during static initialisation. The language fixes no order between the
// static constructors of different source files, so a lookup made from another file's static
// constructor may still see zero rows.
struct FormatInfoInitializer
{
    FormatInfoInitializer()
    {
        // Row 0, the undefined format, is the only row that neither loop below writes. Its zero
        // block extent is what ComputeRegionByteSize tests for.
        std::memset(s_FormatInfo, 0, sizeof(s_FormatInfo));
        for (const FormatRun& run : kFormatRuns)
            for (int f = run.first; f <= run.last; ++f)
                s_FormatInfo[f] = VkFormatInfo{run.blockWidth, run.blockHeight, run.bytes, run.flags, 0, 0, 0};
        // There are 14 extents with two formats each, hence 28 rows. For i = 11, i / 2 = 5 selects
        // {8, 5} for format 168, the SRGB half of that pair. ASTC blocks take 16 bytes whatever
        // their extent.
        for (int i = 0; i < 28; ++i)
        {
            const uint8_t* extent = kAstcExtents[i / 2];
            s_FormatInfo[157 + i] = VkFormatInfo{extent[0], extent[1], 16, kVkFormatCompressed, 0, 0, 0};
        }
    }
};
const FormatInfoInitializer s_FormatInfoInitializer;

// One texture code's mapping. An undefined format means that the code has no format for that
// colour space, fallback is the next code to try with 0 ending the chain, and swizzle is an index
// into kSwizzles or -1 for none.
struct TextureFormatRow
{
    VkFormat linearFormat;
    VkFormat srgbFormat;
    int32_t fallback;
    int32_t swizzle;
};

#define VKF(name) VK_FORMAT_##name
// The texture code is the row index, so rows must keep their place even when both formats are
// undefined. Fallbacks are codes too: 9 leads to 18, then 15, 16, 17 and 0. A changed fallback
// must still lead to 0 without a loop.
const TextureFormatRow kTextureFormats[kVulkanTextureFormatCount] = {
    {VKF(UNDEFINED), VKF(UNDEFINED), 4, -1},
    {VKF(R8_UNORM), VKF(UNDEFINED), 4, 5},
    {VKF(R4G4B4A4_UNORM_PACK16), VKF(UNDEFINED), 4, 1},
    {VKF(R8G8B8_UNORM), VKF(R8G8B8_SRGB), 4, 4},
    {VKF(R8G8B8A8_UNORM), VKF(R8G8B8A8_SRGB), 0, -1},
    {VKF(R8G8B8A8_UNORM), VKF(R8G8B8A8_SRGB), 4, 1},
    {VKF(R32G32B32A32_SFLOAT), VKF(UNDEFINED), 20, 6},
    {VKF(R5G6B5_UNORM_PACK16), VKF(UNDEFINED), 4, -1},
    {VKF(R8G8B8A8_UNORM), VKF(UNDEFINED), 4, 2},
    {VKF(R16_UNORM), VKF(UNDEFINED), 18, 0},
    {VKF(BC1_RGB_UNORM_BLOCK), VKF(BC1_RGB_SRGB_BLOCK), 4, -1},
    {VKF(BC2_UNORM_BLOCK), VKF(BC2_SRGB_BLOCK), 4, -1},
    {VKF(BC3_UNORM_BLOCK), VKF(BC3_SRGB_BLOCK), 4, -1},
    {VKF(R4G4B4A4_UNORM_PACK16), VKF(UNDEFINED), 4, -1},
    {VKF(R8G8B8A8_UNORM), VKF(R8G8B8A8_SRGB), 4, 3},
    {VKF(R16_SFLOAT), VKF(UNDEFINED), 16, -1},
    {VKF(R16G16_SFLOAT), VKF(UNDEFINED), 17, -1},
    {VKF(R16G16B16A16_SFLOAT), VKF(UNDEFINED), 0, -1},
    {VKF(R32_SFLOAT), VKF(UNDEFINED), 15, -1},
    {VKF(R32G32_SFLOAT), VKF(UNDEFINED), 16, -1},
    {VKF(R32G32B32A32_SFLOAT), VKF(UNDEFINED), 17, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 0, -1},
    {VKF(E5B9G9R9_UFLOAT_PACK32), VKF(UNDEFINED), 0, -1},
    {VKF(R32G32B32_SFLOAT), VKF(UNDEFINED), 20, -1},
    {VKF(BC6H_UFLOAT_BLOCK), VKF(UNDEFINED), 16, -1},
    {VKF(BC7_UNORM_BLOCK), VKF(BC7_SRGB_BLOCK), 4, -1},
    {VKF(BC4_UNORM_BLOCK), VKF(UNDEFINED), 4, -1},
    {VKF(BC5_UNORM_BLOCK), VKF(UNDEFINED), 4, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 4, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 4, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 4, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 4, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 4, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 4, -1},
    {VKF(ETC2_R8G8B8_UNORM_BLOCK), VKF(ETC2_R8G8B8_SRGB_BLOCK), 4, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 4, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 4, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 0, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 0, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 0, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 0, -1},
    {VKF(EAC_R11_UNORM_BLOCK), VKF(UNDEFINED), 15, -1},
    {VKF(EAC_R11_SNORM_BLOCK), VKF(UNDEFINED), 15, -1},
    {VKF(EAC_R11G11_UNORM_BLOCK), VKF(UNDEFINED), 16, -1},
    {VKF(EAC_R11G11_SNORM_BLOCK), VKF(UNDEFINED), 16, -1},
    {VKF(ETC2_R8G8B8_UNORM_BLOCK), VKF(ETC2_R8G8B8_SRGB_BLOCK), 4, -1},
    {VKF(ETC2_R8G8B8A1_UNORM_BLOCK), VKF(ETC2_R8G8B8A1_SRGB_BLOCK), 4, -1},
    {VKF(ETC2_R8G8B8A8_UNORM_BLOCK), VKF(ETC2_R8G8B8A8_SRGB_BLOCK), 4, -1},
    {VKF(ASTC_4x4_UNORM_BLOCK), VKF(ASTC_4x4_SRGB_BLOCK), 4, -1},
    {VKF(ASTC_5x5_UNORM_BLOCK), VKF(ASTC_5x5_SRGB_BLOCK), 4, -1},
    {VKF(ASTC_6x6_UNORM_BLOCK), VKF(ASTC_6x6_SRGB_BLOCK), 4, -1},
    {VKF(ASTC_8x8_UNORM_BLOCK), VKF(ASTC_8x8_SRGB_BLOCK), 4, -1},
    {VKF(ASTC_10x10_UNORM_BLOCK), VKF(ASTC_10x10_SRGB_BLOCK), 4, -1},
    {VKF(ASTC_12x12_UNORM_BLOCK), VKF(ASTC_12x12_SRGB_BLOCK), 4, -1},
    {VKF(ASTC_4x4_UNORM_BLOCK), VKF(ASTC_4x4_SRGB_BLOCK), 4, -1},
    {VKF(ASTC_5x5_UNORM_BLOCK), VKF(ASTC_5x5_SRGB_BLOCK), 4, -1},
    {VKF(ASTC_6x6_UNORM_BLOCK), VKF(ASTC_6x6_SRGB_BLOCK), 4, -1},
    {VKF(ASTC_8x8_UNORM_BLOCK), VKF(ASTC_8x8_SRGB_BLOCK), 4, -1},
    {VKF(ASTC_10x10_UNORM_BLOCK), VKF(ASTC_10x10_SRGB_BLOCK), 4, -1},
    {VKF(ASTC_12x12_UNORM_BLOCK), VKF(ASTC_12x12_SRGB_BLOCK), 4, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 4, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 4, -1},
    {VKF(R8G8_UNORM), VKF(UNDEFINED), 16, -1},
    {VKF(R8_UNORM), VKF(UNDEFINED), 15, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 4, -1},
    {VKF(UNDEFINED), VKF(UNDEFINED), 4, -1},
};

#define SW(name) VK_COMPONENT_SWIZZLE_##name
// Indexed by the swizzle column above; each entry lists the sources for the r, g, b and a outputs.
// Entry 5, used by code 1, returns zero for the colours and the single stored channel as alpha.
const VkComponentMapping kSwizzles[7] = {
    {SW(R), SW(R), SW(R), SW(R)},
    {SW(G), SW(B), SW(A), SW(R)},
    {SW(B), SW(G), SW(R), SW(ONE)},
    {SW(B), SW(G), SW(R), SW(A)},
    {SW(R), SW(G), SW(B), SW(ONE)},
    {SW(ZERO), SW(ZERO), SW(ZERO), SW(R)},
    {SW(G), SW(B), SW(R), SW(A)},
};
#undef SW

// Starting values indexed by render-texture code. The working copies below are separate because
// entry 8 may be replaced for the device. Entry 1 is not what callers get, since
// GetRenderTextureVkFormat answers that code from the device caps.
const VkFormat kRenderTextureFormatsAtStart[kVulkanRenderTextureFormatCount] = {
    VKF(R8G8B8A8_UNORM), VKF(D24_UNORM_S8_UINT), VKF(R16G16B16A16_SFLOAT), VKF(D16_UNORM),
    VKF(R5G6B5_UNORM_PACK16), VKF(R4G4B4A4_UNORM_PACK16), VKF(A1R5G5B5_UNORM_PACK16), VKF(UNDEFINED),
    VKF(A2R10G10B10_UNORM_PACK32), VKF(UNDEFINED), VKF(R16G16B16A16_UNORM), VKF(R32G32B32A32_SFLOAT),
    VKF(R32G32_SFLOAT), VKF(R16G16_SFLOAT), VKF(R32_SFLOAT), VKF(R16_SFLOAT),
    VKF(R8_UNORM), VKF(R32G32B32A32_SINT), VKF(R32G32_SINT), VKF(R32_SINT),
    VKF(B8G8R8A8_UNORM), VKF(UNDEFINED), VKF(B10G11R11_UFLOAT_PACK32), VKF(R16G16_UNORM),
    VKF(R16G16B16A16_UINT), VKF(R8G8_UNORM), VKF(UNDEFINED), VKF(UNDEFINED),
    VKF(UNDEFINED), VKF(UNDEFINED), VKF(UNDEFINED), VKF(UNDEFINED),
};
#undef VKF
}

static VkFormat s_RenderTextureFormatsLinear[kVulkanRenderTextureFormatCount];
static VkFormat s_RenderTextureFormatsSRGB[kVulkanRenderTextureFormatCount];

// Restores both working tables, used at static initialisation and by the test reset.
static void ResetRenderTextureTables()
{
    std::memcpy(s_RenderTextureFormatsLinear, kRenderTextureFormatsAtStart, sizeof(s_RenderTextureFormatsLinear));
    std::memcpy(s_RenderTextureFormatsSRGB, kRenderTextureFormatsAtStart, sizeof(s_RenderTextureFormatsSRGB));
    // Only codes 0 and 20 get a different format for sRGB. Every other code returns the same
    // format in both colour spaces, so a request for sRGB does not guarantee an sRGB format.
    s_RenderTextureFormatsSRGB[0] = VK_FORMAT_R8G8B8A8_SRGB;
    s_RenderTextureFormatsSRGB[20] = VK_FORMAT_B8G8R8A8_SRGB;
}

namespace
{
// Without this the working tables would hold zeros, which is VK_FORMAT_UNDEFINED, until something
// called the reset.
struct RenderTextureTableInitializer
{
    RenderTextureTableInitializer() { ResetRenderTextureTables(); }
};
const RenderTextureTableInitializer s_RenderTextureTableInitializer;
}

const VkFormatInfo* GetVkFormatInfo(VkFormat format)
{
    // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, and 185 is
    // the first value past the table.
    const uint32_t value = static_cast<uint32_t>(format);
    return value < static_cast<uint32_t>(kVkFormatInfoCount) ? &s_FormatInfo[value] : nullptr;
}

// Queries every core format and then corrects the result for particular devices. The corrections
// must follow the loop, because the query overwrites all three masks of a row.
void InitFormatFeatures(VkPhysicalDevice physicalDevice)
{
    if (s_FormatFeaturesInitialized)
        return;
    s_FormatFeaturesInitialized = true;
    // Starts at 1 because VK_FORMAT_UNDEFINED is not a format to query; row 0 keeps zero masks.
    // Each call writes 12 bytes from the first mask on and leaves the row's block facts alone.
    for (int f = 1; f < kVkFormatInfoCount; ++f)
        vk.vkGetPhysicalDeviceFormatProperties(physicalDevice, static_cast<VkFormat>(f),
            reinterpret_cast<VkFormatProperties*>(&s_FormatInfo[f].linearTilingFeatures));
    VkPhysicalDeviceProperties properties = {};
    vk.vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    // For this vendor ID the blend bit is added to whatever the driver reported, so later checks
    // accept blending into this format with optimal tiling.
    if (properties.vendorID == 0x13B5)
        s_FormatInfo[VK_FORMAT_B10G11R11_UFLOAT_PACK32].optimalTilingFeatures |= VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT;
    const VkFormatFeatureFlags renderAndSample = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
    const VkFormatFeatureFlags a2r10 = s_FormatInfo[VK_FORMAT_A2R10G10B10_UNORM_PACK32].optimalTilingFeatures;
    const VkFormatFeatureFlags a2b10 = s_FormatInfo[VK_FORMAT_A2B10G10R10_UNORM_PACK32].optimalTilingFeatures;
    // The substitute is used only if the preferred layout lacks sampling or rendering and the
    // other layout has both. If neither has both, code 8 keeps its starting format.
    if ((a2r10 & renderAndSample) != renderAndSample && (a2b10 & renderAndSample) == renderAndSample)
    {
        // Both colour spaces change together, since code 8 has no separate sRGB format.
        s_RenderTextureFormatsLinear[8] = VK_FORMAT_A2B10G10R10_UNORM_PACK32;
        s_RenderTextureFormatsSRGB[8] = VK_FORMAT_A2B10G10R10_UNORM_PACK32;
    }
}

// Clears the masks but keeps the block facts, which are written only at static initialisation.
// Clearing the flag lets the next InitFormatFeatures query again.
void ResetFormatFeaturesForTests()
{
    for (VkFormatInfo& row : s_FormatInfo)
        row.linearTilingFeatures = row.optimalTilingFeatures = row.bufferFeatures = 0;
    ResetRenderTextureTables();
    s_FormatFeaturesInitialized = false;
}

void SetFormatFeaturesForTests(VkFormat format, VkFormatFeatureFlags linear, VkFormatFeatureFlags optimal,
    VkFormatFeatureFlags buffer)
{
    // A format without a row is ignored silently, so a test that names an extension format changes
    // nothing.
    if (static_cast<uint32_t>(format) >= static_cast<uint32_t>(kVkFormatInfoCount))
        return;
    VkFormatInfo& row = s_FormatInfo[format];
    row.linearTilingFeatures = linear;
    row.optimalTilingFeatures = optimal;
    row.bufferFeatures = buffer;
}

static const TextureFormatRow* GetTextureFormatRow(int32_t textureFormat)
{
    return textureFormat >= 0 && textureFormat < kVulkanTextureFormatCount ? &kTextureFormats[textureFormat] : nullptr;
}

// Returns the format together with the channel mapping its image view needs. An unknown code gives
// the undefined format, as does a code without a format in the requested colour space.
VulkanFormatAndSwizzle GetVkFormatAndSwizzle(int32_t textureFormat, bool sRGB)
{
    VulkanFormatAndSwizzle result = {VK_FORMAT_UNDEFINED, {}};
    const TextureFormatRow* row = GetTextureFormatRow(textureFormat);
    if (row == nullptr)
        return result;
    result.format = sRGB ? row->srgbFormat : row->linearFormat;
    // The mapping otherwise stays zero, which is VK_COMPONENT_SWIZZLE_IDENTITY in every channel.
    // Code 9 with sRGB has no format, so it returns identity although its row names a swizzle.
    if (row->swizzle >= 0 && result.format != VK_FORMAT_UNDEFINED)
        result.swizzle = kSwizzles[row->swizzle];
    return result;
}

// For uses that cannot apply a channel mapping. A row with a swizzle counts as having no format
// here: code 5 gives undefined, while code 4 gives the same R8G8B8A8 format that 5 is stored in.
VkFormat GetUnswizzledVkFormat(int32_t textureFormat, bool sRGB)
{
    const TextureFormatRow* row = GetTextureFormatRow(textureFormat);
    if (row == nullptr || row->swizzle >= 0)
        return VK_FORMAT_UNDEFINED;
    return sRGB ? row->srgbFormat : row->linearFormat;
}

// Returns 0 for an unknown code as well as at the end of a chain, so a loop over fallbacks stops
// in both cases.
int32_t GetTextureFormatFallback(int32_t textureFormat)
{
    const TextureFormatRow* row = GetTextureFormatRow(textureFormat);
    return row != nullptr ? row->fallback : 0;
}

// Walks the fallback chain from the requested code and returns a texture code, not a VkFormat. If
// R32_SFLOAT cannot be sampled but R16_SFLOAT can, code 18 gives 15. The colour space stays as
// requested for the whole chain, so codes without an sRGB format are passed over when sRGB is set.
int32_t FindSupportedTextureFormat(int32_t textureFormat, bool sRGB, VkImageTiling tiling, VkFormatFeatureFlags features,
    bool allowSwizzled)
{
    int32_t code = textureFormat;
    // The chains are short and acyclic; the bound only guards against a table mistake.
    for (int steps = 0; code != 0 && steps < kVulkanTextureFormatCount; ++steps)
    {
        const TextureFormatRow* row = GetTextureFormatRow(code);
        if (row == nullptr)
            return 0;
        const VkFormat format = sRGB ? row->srgbFormat : row->linearFormat;
        // The undefined test is needed on its own: with no feature bits requested,
        // HasFormatFeatures answers true even for the undefined format. Swizzled rows are passed
        // over, not treated as a failure, when the caller cannot use them.
        if (format != VK_FORMAT_UNDEFINED && (row->swizzle < 0 || allowSwizzled) && HasFormatFeatures(format, tiling, features))
            return code;
        code = row->fallback;
    }
    return 0;
}

VkFormat GetRenderTextureVkFormat(int32_t renderTextureFormat, bool sRGB)
{
    // Comes before the table read so that code 1 follows the depth-stencil format held in the
    // caps. The sRGB flag has no effect on it.
    if (renderTextureFormat == 1)
        return static_cast<VkFormat>(GetGraphicsCaps().vulkanCaps.depthStencilFormat);
    if (renderTextureFormat < 0 || renderTextureFormat >= kVulkanRenderTextureFormatCount)
        return VK_FORMAT_UNDEFINED;
    return sRGB ? s_RenderTextureFormatsSRGB[renderTextureFormat] : s_RenderTextureFormatsLinear[renderTextureFormat];
}

// Kinds 0 and 1 are answered without reading the caps; other values, negative ones included, take
// the device's format.
VkFormat GetDepthVkFormat(int32_t depthKind, bool sampled)
{
    if (depthKind == 0)
        return VK_FORMAT_UNDEFINED;
    if (depthKind == 1)
        return VK_FORMAT_D16_UNORM;
    const GraphicsCapsVulkan& caps = GetGraphicsCaps().vulkanCaps;
    // Falling back to 16-bit depth also drops stencil, so a caller that asked for a sampled target
    // should check the result with HasStencil.
    if (sampled && !caps.supportsReadableDepthStencil)
        return VK_FORMAT_D16_UNORM;
    return static_cast<VkFormat>(caps.depthStencilFormat);
}

bool IsDepthFormat(VkFormat format)
{
    const VkFormatInfo* info = GetVkFormatInfo(format);
    return info != nullptr && (info->flags & kVkFormatDepth) != 0;
}

// True for the stencil-only format as well, so it does not imply IsDepthFormat.
bool HasStencil(VkFormat format)
{
    const VkFormatInfo* info = GetVkFormatInfo(format);
    return info != nullptr && (info->flags & kVkFormatStencil) != 0;
}

bool IsCompressedVkFormat(VkFormat format)
{
    const VkFormatInfo* info = GetVkFormatInfo(format);
    return info != nullptr && (info->flags & kVkFormatCompressed) != 0;
}

// For compressed formats this is the size of a whole block, not of a texel. The undefined format
// and values past the table both give 0.
uint32_t GetBytesPerBlock(VkFormat format)
{
    const VkFormatInfo* info = GetVkFormatInfo(format);
    return info != nullptr ? info->bytesPerBlock : 0;
}

// May return 0x0, so a caller that divides by the extent must check it first.
VkExtent2D GetBlockExtent(VkFormat format)
{
    const VkFormatInfo* info = GetVkFormatInfo(format);
    return info != nullptr ? VkExtent2D{info->blockWidth, info->blockHeight} : VkExtent2D{0, 0};
}

bool HasFormatFeatures(VkFormat format, VkImageTiling tiling, VkFormatFeatureFlags features)
{
    const VkFormatInfo* info = GetVkFormatInfo(format);
    // Without a row no feature is known, yet a request for no features still holds, as it does for
    // rows whose mask is zero.
    if (info == nullptr)
        return features == 0;
    // Any tiling other than linear reads the optimal mask.
    const VkFormatFeatureFlags mask = tiling == VK_IMAGE_TILING_LINEAR ? info->linearTilingFeatures : info->optimalTilingFeatures;
    // All requested bits must be present; a partial match fails.
    return (mask & features) == features;
}

uint64_t ComputeRegionByteSize(VkFormat format, VkExtent3D extent)
{
    const VkFormatInfo* info = GetVkFormatInfo(format);
    // Row 0 exists but has a zero extent, so the null check alone would not prevent a division by
    // zero below.
    if (info == nullptr || info->blockWidth == 0 || info->blockHeight == 0)
        return 0;
    // Rounds up to whole blocks. BC1 at 5x3 needs 2 by 1 blocks of 8 bytes, so 16. Widening before
    // the addition keeps a width near the 32-bit limit from wrapping.
    const uint64_t blocksWide = (uint64_t(extent.width) + info->blockWidth - 1) / info->blockWidth;
    const uint64_t blocksHigh = (uint64_t(extent.height) + info->blockHeight - 1) / info->blockHeight;
    // Multiplied in 64 bits: 65536 x 65536 x 2 texels of 4 bytes come to 2^35, which does not fit
    // in 32.
    return uint64_t(info->bytesPerBlock) * extent.depth * blocksWide * blocksHigh;
}

// Halves each side once per mip level, but keeps width and height at one block or more and depth
// at 1 or more. The result is not rounded to whole blocks: a BC1 width of 20 gives 10 at mip 1,
// which ComputeRegionByteSize later counts as 3 blocks.
VkExtent3D ComputeMipExtent(VkExtent3D extent, VkFormat format, uint32_t mip)
{
    const VkExtent2D block = GetBlockExtent(format);
    // Shifting a 32-bit value by 32 or more is undefined in C++, so larger mips are held at 31.
    const uint32_t shift = mip < 32 ? mip : 31;
    VkExtent3D result;
    result.width = extent.width >> shift;
    result.height = extent.height >> shift;
    result.depth = extent.depth >> shift;
    // An ASTC 8x8 image 256 wide gives 256 >> 6 = 4 at mip 6, raised here to 8. For a format with
    // a 0x0 block this raises nothing, so the width can reach 0.
    if (result.width < block.width)
        result.width = block.width;
    if (result.height < block.height)
        result.height = block.height;
    if (result.depth < 1)
        result.depth = 1;
    return result;
}

// Checks optimal tiling only, so the answer does not apply to linear images. Direction matters,
// because the source and destination need different feature bits.
bool CanBlit(VkFormat source, VkFormat destination)
{
    const VkFormatInfo* sourceInfo = GetVkFormatInfo(source);
    const VkFormatInfo* destinationInfo = GetVkFormatInfo(destination);
    if (sourceInfo == nullptr || destinationInfo == nullptr)
        return false;
    if ((sourceInfo->optimalTilingFeatures & VK_FORMAT_FEATURE_BLIT_SRC_BIT) == 0 ||
        (destinationInfo->optimalTilingFeatures & VK_FORMAT_FEATURE_BLIT_DST_BIT) == 0)
        return false;
    const uint8_t aspects = kVkFormatDepth | kVkFormatStencil;
    // The flags of both sides are combined, so one depth or stencil format is enough to demand
    // identical formats. This refuses colour to depth as well as one depth format to another.
    if (((sourceInfo->flags | destinationInfo->flags) & aspects) != 0 && source != destination)
        return false;
    return true;
}
