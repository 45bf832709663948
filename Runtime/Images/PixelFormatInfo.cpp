// The pixel layout records, constant data shared by every lookup.
#include "Runtime/Images/PixelFormatInfo.h"

#include <cstring>

namespace
{
    // Builds a mask from width and position: Packed(6, 5) is 63 << 5 = 0x07E0. The width must stay
    // below 32, and the unsigned literals let Packed(8, 24) reach the top bit without signed
    // overflow.
    constexpr ChannelLayout Packed(int32_t bits, int32_t shift)
    {
        return ChannelLayout{bits, shift, ((1u << bits) - 1u) << shift};
    }
    // Here shift is a component index and mask a flag for it, not bits of a pixel word:
    // Component(3) has mask 8. Such a record cannot be used to extract a value by masking.
    constexpr ChannelLayout Component(int32_t index)
    {
        return ChannelLayout{1, index, 1u << index};
    }
    // Zero bits marks an absent channel, and the zero mask makes masking operations on it select
    // nothing.
    constexpr ChannelLayout kNo{0, 0, 0};

    // The channels are passed alpha first whatever their order in memory; the order lies in the
    // shifts alone. The luminance slot is filled with kNo here and in the two builders below.
    constexpr PixelFormatInfo Integer(int32_t bytes, ChannelLayout a, ChannelLayout r, ChannelLayout g, ChannelLayout b)
    {
        return PixelFormatInfo{true, false, false, bytes, kNo, a, r, g, b};
    }
    constexpr PixelFormatInfo Float(int32_t bytes, ChannelLayout a, ChannelLayout r, ChannelLayout g, ChannelLayout b)
    {
        return PixelFormatInfo{false, true, false, bytes, kNo, a, r, g, b};
    }
    constexpr PixelFormatInfo Half(int32_t bytes, ChannelLayout a, ChannelLayout r, ChannelLayout g, ChannelLayout b)
    {
        return PixelFormatInfo{false, false, true, bytes, kNo, a, r, g, b};
    }

    constexpr PixelFormatInfo kAlpha8 = Integer(1, Packed(8, 0), kNo, kNo, kNo);
    // In a two-byte format the fields lie in the 16-bit word, so alpha at bits 12-15 is the high
    // half of the second byte in memory.
    constexpr PixelFormatInfo kARGB4444 = Integer(2, Packed(4, 12), Packed(4, 8), Packed(4, 4), Packed(4, 0));
    constexpr PixelFormatInfo kRGB24 = Integer(3, kNo, Packed(8, 0), Packed(8, 8), Packed(8, 16));
    // Shift 0 is the first byte in memory, since the pixel word is little-endian: the bytes here
    // are red, green, blue, alpha, while kARGB32 has alpha at shift 0.
    constexpr PixelFormatInfo kRGBA32 = Integer(4, Packed(8, 24), Packed(8, 0), Packed(8, 8), Packed(8, 16));
    constexpr PixelFormatInfo kARGB32 = Integer(4, Packed(8, 0), Packed(8, 8), Packed(8, 16), Packed(8, 24));
    constexpr PixelFormatInfo kARGBFloat = Float(16, Component(0), Component(1), Component(2), Component(3));
    constexpr PixelFormatInfo kRGB565 = Integer(2, kNo, Packed(5, 11), Packed(6, 5), Packed(5, 0));
    constexpr PixelFormatInfo kBGR24 = Integer(3, kNo, Packed(8, 16), Packed(8, 8), Packed(8, 0));
    constexpr PixelFormatInfo kRGBA4444 = Integer(2, Packed(4, 0), Packed(4, 12), Packed(4, 8), Packed(4, 4));
    constexpr PixelFormatInfo kBGRA32 = Integer(4, Packed(8, 24), Packed(8, 16), Packed(8, 8), Packed(8, 0));
    constexpr PixelFormatInfo kRHalf = Half(2, kNo, Component(0), kNo, kNo);
    constexpr PixelFormatInfo kRGHalf = Half(4, kNo, Component(0), Component(1), kNo);
    constexpr PixelFormatInfo kRGBAHalf = Half(8, Component(3), Component(0), Component(1), Component(2));
    constexpr PixelFormatInfo kRFloat = Float(4, kNo, Component(0), kNo, kNo);
    constexpr PixelFormatInfo kRGFloat = Float(8, kNo, Component(0), Component(1), kNo);
    constexpr PixelFormatInfo kRGBAFloat = Float(16, Component(3), Component(0), Component(1), Component(2));
    // Format 21 and RG16: red is the high byte of the 16-bit word.
    constexpr PixelFormatInfo kRG16 = Integer(2, kNo, Packed(8, 8), Packed(8, 0), kNo);
    constexpr PixelFormatInfo kRGBFloat = Float(12, kNo, Component(0), Component(1), Component(2));
    constexpr PixelFormatInfo kR8 = Integer(1, kNo, Packed(8, 0), kNo, kNo);
    constexpr PixelFormatInfo kABGR32 = Integer(4, Packed(8, 0), Packed(8, 24), Packed(8, 16), Packed(8, 8));
    // One byte of luminance: the record says only its kind and size.
    constexpr PixelFormatInfo kLuminance8 = Integer(1, kNo, kNo, kNo, kNo);
    constexpr PixelFormatInfo kARGB1555 = Integer(2, Packed(1, 15), Packed(5, 10), Packed(5, 5), Packed(5, 0));

    // Copying through memcpy lets rows start at any address; a cast to a 32-bit pointer would need
    // alignment.
    inline uint32_t Load32(const uint8_t* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    inline void Store32(uint8_t* p, uint32_t v)
    {
        std::memcpy(p, &v, 4);
    }
}

// Answers a reference to one of the constants above, so equal formats give equal addresses and
// nothing is allocated or released.
const PixelFormatInfo& GetPixelFormatInfo(TextureFormat format)
{
    switch (format)
    {
    case TextureFormat::kAlpha8: return kAlpha8;
    case TextureFormat::kARGB4444: return kARGB4444;
    case TextureFormat::kRGB24: return kRGB24;
    case TextureFormat::kARGB32: return kARGB32;
    case TextureFormat::kARGBFloat: return kARGBFloat;
    case TextureFormat::kRGB565: return kRGB565;
    case TextureFormat::kBGR24: return kBGR24;
    case TextureFormat::kRGBA4444: return kRGBA4444;
    case TextureFormat::kBGRA32: return kBGRA32;
    case TextureFormat::kRHalf: return kRHalf;
    case TextureFormat::kRGHalf: return kRGHalf;
    case TextureFormat::kRGBAHalf: return kRGBAHalf;
    case TextureFormat::kRFloat: return kRFloat;
    case TextureFormat::kRGFloat: return kRGFloat;
    case TextureFormat::kRGBAFloat: return kRGBAFloat;
    // Both codes return the same object, not merely equal records.
    case TextureFormat::kYUY2:
    case TextureFormat::kRG16: return kRG16;
    case TextureFormat::kRGBFloat: return kRGBFloat;
    case TextureFormat::kR8: return kR8;
    case TextureFormat::kABGR32: return kABGR32;
    case TextureFormat::kLuminance8: return kLuminance8;
    case TextureFormat::kARGB1555: return kARGB1555;
    // RGBA32 has no case of its own and arrives here too, so a caller cannot tell it from an
    // unknown code by the record.
    default: return kRGBA32;
    }
}

// Steps four bytes per pixel whatever layout.bytesPerPixel says, so the layout must be a 32-bit
// one. A width or height of zero or less changes nothing.
void FillAlphaChannel32(const PixelFormatInfo& layout, uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, uint8_t value)
{
    if (pixels == nullptr)
        return;
    const uint32_t mask = layout.alpha.mask;
    // The cast comes before the shift, so 0xAB at shift 24 gives 0xAB000000 without signed
    // overflow. With no alpha channel the mask is 0, and each pixel is written back as it was.
    const uint32_t bits = mask & (static_cast<uint32_t>(value) << layout.alpha.shift);
    for (int32_t y = 0; y < height; ++y)
    {
        // Widening y before the multiply keeps the offset of a large image from overflowing 32
        // bits on a 64-bit build. Being signed, it also allows a negative stride.
        uint8_t* row = pixels + static_cast<intptr_t>(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x)
            Store32(row + 4 * x, bits | (Load32(row + 4 * x) & ~mask));
    }
}

// Works in place and leaves red itself unchanged. Red goes into alpha without scaling or a second
// mask, so it must not be wider than alpha; the 32-bit integer layouts have eight bits for both.
void CopyRedToAlphaChannel32(const PixelFormatInfo& layout, uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes)
{
    if (pixels == nullptr)
        return;
    const uint32_t alphaMask = layout.alpha.mask;
    for (int32_t y = 0; y < height; ++y)
    {
        uint8_t* row = pixels + static_cast<intptr_t>(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x)
        {
            const uint32_t pixel = Load32(row + 4 * x);
            // Bringing red down to bit 0 first lets it move either way. The ABGR32 word 0x04030201
            // has red 4 at shift 24; placed at alpha's shift 0 it gives 0x04030204.
            const uint32_t red = (pixel & layout.red.mask) >> layout.red.shift;
            Store32(row + 4 * x, (pixel & ~alphaMask) | (red << layout.alpha.shift));
        }
    }
}
