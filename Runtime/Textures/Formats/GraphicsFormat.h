// The device-level pixel format (GfxFormat), its constant descriptor table with fallback chains
// and alpha partners, the mapping of texture and render texture formats onto it, and the
// multisample entries of a device's per-format usage word.
#pragma once

#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>

enum class GfxFormat : uint32_t
{
    kNone = 0,
    kR8_SRGB = 1,
    kRGB8_SRGB = 3,
    kRGBA8_SRGB = 4,
    kR8_UNorm = 5,
    kRG8_UNorm = 6,
    kRGB8_UNorm = 7,
    kRGBA8_UNorm = 8,
    kRG8_SNorm = 10,
    kRGBA8_SNorm = 12,
    kRGBA16_UNorm = 24,
    kRGBA32_UInt = 40,
    kRGBA32_SInt = 44,
    kR16_SFloat = 45,
    kRG16_SFloat = 46,
    kRGB16_SFloat = 47,
    kRGBA16_SFloat = 48,
    kR32_SFloat = 49,
    kRG32_SFloat = 50,
    kRGB32_SFloat = 51,
    kRGBA32_SFloat = 52,
    kR5G6B5_UNorm = 53,
    kRGB5A1_UNorm = 54,
    kRGBA4_UNorm = 55,
    kRGB10A2_UNorm = 56,
    kRGB9E5_UFloat = 59,
    kRG11B10_UFloat = 60,
    kAlpha8_UNorm = 61,
    kAlpha16_UNorm = 62,
    kBGR8_SRGB = 63,
    kBGRA8_SRGB = 64,
    kBGR8_UNorm = 65,
    kBGRA8_UNorm = 66,
    kBGRA4_UNorm = 75,
    kBGR10XR_SRGB = 80,
    kBGR10XR_UNorm = 81,
    kARGB8_SRGB = 84,
    kARGB8_UNorm = 85,
    kARGB32_SFloat = 86,
    kD16_UInt = 87,
    kD24_UInt = 88,
    kD24_UInt_S8_UInt = 89,
    kD32_SFloat = 90,
    kD32_SFloat_S8_UInt = 91,
    kS8_UInt = 92,
    kDXT1_SRGB = 93,
    kDXT1_UNorm = 94,
    kDXT5_SRGB = 97,
    kDXT5_UNorm = 98,
    kBC4_UNorm = 99,
    kBC4_SNorm = 100,
    kBC5_UNorm = 101,
    kBC6H_UFloat = 103,
    kBC7_SRGB = 105,
    kBC7_UNorm = 106,
    kPVRTC_RGB2_SRGB = 107,
    kPVRTC_RGBA4_UNorm = 114,
    kETC_UNorm = 117,
    kETC2_RGB_SRGB = 118,
    kETC2_RGBA_SRGB = 122,
    kETC2_RGBA_UNorm = 123,
    kEAC_R_UNorm = 124,
    kEAC_R_SNorm = 125,
    kEAC_RG_SNorm = 127,
    kASTC4x4_SRGB = 128,
    kASTC12x12_UNorm = 139,
    kYUV = 140,
    kDefaultColorPlaceholder = 141,
    kDefaultHDRPlaceholder = 142,
    kDepthPlaceholder = 143,
    kShadowMapPlaceholder = 144,
    kVideo = 145,
};

inline constexpr uint32_t kGfxFormatCount = 146;

inline constexpr uint32_t ToInt(GfxFormat format) { return static_cast<uint32_t>(format); }
inline constexpr bool IsValidGfxFormat(GfxFormat format) { return ToInt(format) < kGfxFormatCount; }

enum GfxFormatFlags : uint32_t
{
    kGfxFormatCompressed = 0x001,
    kGfxFormatPacked = 0x002,
    kGfxFormatSRGB = 0x004,
    kGfxFormatNormalized = 0x008,
    kGfxFormatUnsigned = 0x010,
    kGfxFormatSigned = 0x020,
    kGfxFormatInteger = 0x040,
    kGfxFormatFloat = 0x080,
    kGfxFormatDepth = 0x100,
    kGfxFormatStencil = 0x200,
    kGfxFormatBlockIsMinimumSize = 0x400,
};

// What a swizzle entry takes: a stored component 0 to 3, or a constant.
enum GfxFormatSwizzle : uint32_t
{
    kGfxSwizzleR = 0,
    kGfxSwizzleG = 1,
    kGfxSwizzleB = 2,
    kGfxSwizzleA = 3,
    kGfxSwizzleZero = 4,
    kGfxSwizzleOne = 5,
};

struct GfxFormatDesc
{
    uint8_t blockSize;
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t blockDepth;
    uint32_t swizzle[4];
    GfxFormat fallbackFormat;
    GfxFormat alphaFormat;
    TextureFormat textureFormat;
    RenderTextureFormat renderTextureFormat;
    uint8_t colorComponents;
    uint8_t alphaComponents;
    const char* name;
    uint32_t flags;
};

// One multisample entry: the bit of the device's usage word and its sample count.
struct GfxSampleCountEntry
{
    uint32_t usageBit;
    int32_t sampleCount;
};

// The descriptor of a format; a number outside the table (a corrupt or future code) reads as None.
const GfxFormatDesc& GetGfxFormatDesc(GfxFormat format);

uint32_t GetGfxFormatColorComponents(GfxFormat format);
uint32_t GetGfxFormatAlphaComponents(GfxFormat format);
uint32_t GetGfxFormatComponentCount(GfxFormat format);
uint32_t GetGfxFormatBlockSize(GfxFormat format);
uint32_t GetGfxFormatMinimumSize(GfxFormat format);
GfxFormat GetAlphaGfxFormat(GfxFormat format);
bool GfxFormatHasAlpha(GfxFormat format);
bool IsAlphaOnlyGfxFormat(GfxFormat format);
bool IsCompressedGfxFormat(GfxFormat format);
bool IsPackedGfxFormat(GfxFormat format);
bool IsSRGBGfxFormat(GfxFormat format);
bool IsNormalizedGfxFormat(GfxFormat format);
bool IsUnsignedGfxFormat(GfxFormat format);
bool IsSignedGfxFormat(GfxFormat format);
bool IsUNormGfxFormat(GfxFormat format);
bool IsNonNormalizedGfxFormat(GfxFormat format);
bool IsFloatingPointGfxFormat(GfxFormat format);
bool IsFloatGfxFormat(GfxFormat format);
bool IsHalfFloatGfxFormat(GfxFormat format);
bool IsDepthGfxFormat(GfxFormat format);
bool IsStencilGfxFormat(GfxFormat format);
bool IsSwizzledGfxFormat(GfxFormat format);
bool IsPVRTCGfxFormat(GfxFormat format);
bool IsETCGfxFormat(GfxFormat format);
bool IsEACGfxFormat(GfxFormat format);
bool GfxFormatHasTextureFormat(GfxFormat format);
TextureFormat GetTextureFormatOfGfxFormat(GfxFormat format);
bool GfxFormatHasRenderTextureFormat(GfxFormat format);
RenderTextureFormat GetRenderTextureFormatOfGfxFormat(GfxFormat format);

// The sRGB row when asked for and one exists, else the linear row; a number outside the mapping
// table (read from data) gives None.
GfxFormat GetGfxFormatOfTextureFormat(TextureFormat format, bool sRGB);
GfxFormat GetGfxFormatOfRenderTextureFormat(RenderTextureFormat format, bool sRGB);

// Whether an upload takes the sRGB row: the texture's data is sRGB and the player renders in linear
// space (the active colour space's 1 means linear, the texture's 1 means sRGB data).
bool UseSRGBGfxFormat(TextureColorSpace textureColorSpace, ColorSpace activeColorSpace);

// The device format of a texture of that format and colour space in the given active space.
GfxFormat GetGfxFormatForTexture(TextureFormat format, TextureColorSpace textureColorSpace, ColorSpace activeColorSpace);

// Indices outside 0 to 3 read as entry 0.
GfxSampleCountEntry GetSampleCountEntry(int32_t index);
int32_t GetSampleCountIndex(int32_t samples);
int32_t ClampSampleCount(int32_t samples, uint32_t usageWord, uint32_t usageMask);

