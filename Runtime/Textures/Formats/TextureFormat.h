// The two format numberings that textures and render textures store, and a texture's own colour
// space. Each is a type of its own: a number of one kind passed where another is expected reads as
// a different format (wrong pixels, no crash), so the compiler refuses the mix.
#pragma once

#include <cstdint>

// The format number serialized textures store (1 to 65), plus three formats used only inside the
// image code. A loaded number may be anything: every lookup by it is bounded.
enum class TextureFormat : int32_t
{
    kNone = 0,
    kAlpha8 = 1,
    kARGB4444 = 2,
    kRGB24 = 3,
    kRGBA32 = 4,
    kARGB32 = 5,
    kARGBFloat = 6,
    kRGB565 = 7,
    kBGR24 = 8,
    kR16 = 9,
    kDXT1 = 10,
    kDXT3 = 11,
    kDXT5 = 12,
    kRGBA4444 = 13,
    kBGRA32 = 14,
    kRHalf = 15,
    kRGHalf = 16,
    kRGBAHalf = 17,
    kRFloat = 18,
    kRGFloat = 19,
    kRGBAFloat = 20,
    kYUY2 = 21,
    kRGB9e5Float = 22,
    kRGBFloat = 23,
    kBC6H = 24,
    kBC7 = 25,
    kBC4 = 26,
    kBC5 = 27,
    kDXT1Crunched = 28,
    kDXT5Crunched = 29,
    kPVRTC_RGB2 = 30,
    kPVRTC_RGBA2 = 31,
    kPVRTC_RGB4 = 32,
    kPVRTC_RGBA4 = 33,
    kETC_RGB4 = 34,
    kATC_RGB4 = 35,
    kATC_RGBA8 = 36,
    kEAC_R = 41,
    kEAC_R_SIGNED = 42,
    kEAC_RG = 43,
    kEAC_RG_SIGNED = 44,
    kETC2_RGB = 45,
    kETC2_RGBA1 = 46,
    kETC2_RGBA8 = 47,
    kASTC_RGB_4x4 = 48,
    kASTC_RGB_5x5 = 49,
    kASTC_RGB_6x6 = 50,
    kASTC_RGB_8x8 = 51,
    kASTC_RGB_10x10 = 52,
    kASTC_RGB_12x12 = 53,
    kASTC_RGBA_4x4 = 54,
    kASTC_RGBA_5x5 = 55,
    kASTC_RGBA_6x6 = 56,
    kASTC_RGBA_8x8 = 57,
    kASTC_RGBA_10x10 = 58,
    kASTC_RGBA_12x12 = 59,
    kETC_RGB4_3DS = 60,
    kETC_RGBA8_3DS = 61,
    kRG16 = 62,
    kR8 = 63,
    kETC_RGB4Crunched = 64,
    kETC2_RGBA8Crunched = 65,
    // Image-internal formats, never stored in a texture.
    kABGR32 = 1000,
    kLuminance8 = 1001,
    kARGB1555 = 1002,
};

// Numbers 0 to 65 index the per-texture-format tables.
inline constexpr int32_t kTextureFormatTableSize = 66;

// The render texture format number (0 to 27).
enum class RenderTextureFormat : int32_t
{
    kARGB32 = 0,
    kDepth = 1,
    kARGBHalf = 2,
    kShadowmap = 3,
    kRGB565 = 4,
    kARGB4444 = 5,
    kARGB1555 = 6,
    kDefault = 7,
    kARGB2101010 = 8,
    kDefaultHDR = 9,
    kARGB64 = 10,
    kARGBFloat = 11,
    kRGFloat = 12,
    kRGHalf = 13,
    kRFloat = 14,
    kRHalf = 15,
    kR8 = 16,
    kARGBInt = 17,
    kRGInt = 18,
    kRInt = 19,
    kBGRA32 = 20,
    kVideo = 21,
    kRGB111110Float = 22,
    kRG32 = 23,
    kRGBAUShort = 24,
    kRG16 = 25,
    kBGRA10101010_XR = 26,
    kBGR101010_XR = 27,
    // Also the "none" value of the graphics format table's column.
    kCount = 28,
};

inline constexpr int32_t kRenderTextureFormatTableSize = 28;

// A texture's own colour-space value (its serialized m_ColorSpace): 1 means the texel data is
// sRGB-encoded. Not the active colour space of the player settings, where 1 means linear.
enum class TextureColorSpace : int32_t
{
    kLinear = 0,
    kSRGB = 1,
};

inline constexpr int32_t ToInt(TextureFormat format) { return static_cast<int32_t>(format); }
inline constexpr int32_t ToInt(RenderTextureFormat format) { return static_cast<int32_t>(format); }
