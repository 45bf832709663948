// The graphics format descriptor table and the two mapping tables, laid out as constant data.
#include "Runtime/Textures/Formats/GraphicsFormat.h"

namespace
{
    constexpr GfxFormatDesc Row(uint8_t blockSize, uint8_t blockWidth, uint8_t blockHeight, uint8_t blockDepth,
        const uint32_t (&swizzle)[4], uint32_t fallback, uint32_t alpha, int32_t textureFormat, int32_t renderTextureFormat,
        uint8_t colorComponents, uint8_t alphaComponents, const char* name, uint32_t flags)
    {
        return GfxFormatDesc{blockSize, blockWidth, blockHeight, blockDepth, {swizzle[0], swizzle[1], swizzle[2], swizzle[3]},
            static_cast<GfxFormat>(fallback), static_cast<GfxFormat>(alpha), static_cast<TextureFormat>(textureFormat),
            static_cast<RenderTextureFormat>(renderTextureFormat), colorComponents, alphaComponents, name, flags};
    }

    // Rows 1 to 52 are 13 groups of R, RG, RGB, RGBA; the sRGB row of a pair comes before its UNorm row.
    constexpr GfxFormatDesc kGfxFormatTable[kGfxFormatCount] = {
    Row(0, 0, 0, 0, {4, 4, 4, 5}, 0, 0, 0, 28, 0, 0, "None", 0x000), // 0 None
    Row(1, 1, 1, 1, {0, 4, 4, 5}, 4, 4, 63, 16, 1, 0, "", 0x01c), // 1 R8 sRGB
    Row(2, 1, 1, 1, {0, 1, 4, 5}, 4, 4, 62, 25, 2, 0, "", 0x01c), // 2 RG8 sRGB
    Row(3, 1, 1, 1, {0, 1, 2, 5}, 4, 4, 3, 28, 3, 0, "", 0x01c), // 3 RGB8 sRGB
    Row(4, 1, 1, 1, {0, 1, 2, 3}, 0, 4, 4, 0, 3, 1, "", 0x01c), // 4 RGBA8 sRGB
    Row(1, 1, 1, 1, {0, 4, 4, 5}, 8, 8, 63, 16, 1, 0, "", 0x018), // 5 R8 UNorm
    Row(2, 1, 1, 1, {0, 1, 4, 5}, 8, 8, 62, 25, 2, 0, "", 0x018), // 6 RG8 UNorm
    Row(3, 1, 1, 1, {0, 1, 2, 5}, 8, 8, 3, 28, 3, 0, "", 0x018), // 7 RGB8 UNorm
    Row(4, 1, 1, 1, {0, 1, 2, 3}, 0, 8, 4, 0, 3, 1, "", 0x018), // 8 RGBA8 UNorm
    Row(1, 1, 1, 1, {0, 4, 4, 5}, 12, 12, 0, 28, 1, 0, "", 0x028), // 9 R8 SNorm
    Row(2, 1, 1, 1, {0, 1, 4, 5}, 12, 12, 0, 28, 2, 0, "", 0x028), // 10 RG8 SNorm
    Row(3, 1, 1, 1, {0, 1, 2, 5}, 12, 12, 0, 28, 3, 0, "", 0x028), // 11 RGB8 SNorm
    Row(4, 1, 1, 1, {0, 1, 2, 3}, 0, 12, 0, 28, 3, 1, "", 0x028), // 12 RGBA8 SNorm
    Row(1, 1, 1, 1, {0, 4, 4, 5}, 16, 16, 0, 28, 1, 0, "", 0x050), // 13 R8 UInt
    Row(2, 1, 1, 1, {0, 1, 4, 5}, 16, 16, 0, 28, 2, 0, "", 0x050), // 14 RG8 UInt
    Row(3, 1, 1, 1, {0, 1, 2, 5}, 16, 16, 0, 28, 3, 0, "", 0x050), // 15 RGB8 UInt
    Row(4, 1, 1, 1, {0, 1, 2, 3}, 0, 16, 0, 28, 3, 1, "", 0x050), // 16 RGBA8 UInt
    Row(1, 1, 1, 1, {0, 4, 4, 5}, 20, 20, 0, 28, 1, 0, "", 0x060), // 17 R8 SInt
    Row(2, 1, 1, 1, {0, 1, 4, 5}, 20, 20, 0, 28, 2, 0, "", 0x060), // 18 RG8 SInt
    Row(3, 1, 1, 1, {0, 1, 2, 5}, 20, 20, 0, 28, 3, 0, "", 0x060), // 19 RGB8 SInt
    Row(4, 1, 1, 1, {0, 1, 2, 3}, 0, 20, 0, 28, 3, 1, "", 0x060), // 20 RGBA8 SInt
    Row(2, 1, 1, 1, {0, 4, 4, 5}, 24, 24, 0, 28, 1, 0, "", 0x018), // 21 R16 UNorm
    Row(4, 1, 1, 1, {0, 1, 4, 5}, 24, 24, 0, 23, 2, 0, "", 0x018), // 22 RG16 UNorm
    Row(6, 1, 1, 1, {0, 1, 2, 5}, 24, 24, 0, 28, 3, 0, "", 0x018), // 23 RGB16 UNorm
    Row(8, 1, 1, 1, {0, 1, 2, 3}, 0, 24, 0, 10, 3, 1, "", 0x018), // 24 RGBA16 UNorm
    Row(2, 1, 1, 1, {0, 4, 4, 5}, 28, 28, 0, 28, 1, 0, "", 0x028), // 25 R16 SNorm
    Row(4, 1, 1, 1, {0, 1, 4, 5}, 28, 28, 0, 28, 2, 0, "", 0x028), // 26 RG16 SNorm
    Row(6, 1, 1, 1, {0, 1, 2, 5}, 28, 28, 0, 28, 3, 0, "", 0x028), // 27 RGB16 SNorm
    Row(8, 1, 1, 1, {0, 1, 2, 3}, 0, 28, 0, 28, 3, 1, "", 0x028), // 28 RGBA16 SNorm
    Row(2, 1, 1, 1, {0, 4, 4, 5}, 32, 32, 0, 28, 1, 0, "", 0x050), // 29 R16 UInt
    Row(4, 1, 1, 1, {0, 1, 4, 5}, 32, 32, 0, 28, 2, 0, "", 0x050), // 30 RG16 UInt
    Row(6, 1, 1, 1, {0, 1, 2, 5}, 32, 32, 0, 28, 3, 0, "", 0x050), // 31 RGB16 UInt
    Row(8, 1, 1, 1, {0, 1, 2, 3}, 0, 32, 0, 24, 3, 1, "", 0x050), // 32 RGBA16 UInt
    Row(2, 1, 1, 1, {0, 4, 4, 5}, 36, 36, 0, 28, 1, 0, "", 0x060), // 33 R16 SInt
    Row(4, 1, 1, 1, {0, 1, 4, 5}, 36, 36, 0, 28, 2, 0, "", 0x060), // 34 RG16 SInt
    Row(6, 1, 1, 1, {0, 1, 2, 5}, 36, 36, 0, 28, 3, 0, "", 0x060), // 35 RGB16 SInt
    Row(8, 1, 1, 1, {0, 1, 2, 3}, 0, 36, 0, 28, 3, 1, "", 0x060), // 36 RGBA16 SInt
    Row(4, 1, 1, 1, {0, 4, 4, 5}, 0, 40, 0, 28, 1, 0, "", 0x050), // 37 R32 UInt
    Row(8, 1, 1, 1, {0, 1, 4, 5}, 0, 40, 0, 28, 2, 0, "", 0x050), // 38 RG32 UInt
    Row(12, 1, 1, 1, {0, 1, 2, 5}, 0, 40, 0, 28, 3, 0, "", 0x050), // 39 RGB32 UInt
    Row(16, 1, 1, 1, {0, 1, 2, 3}, 0, 40, 0, 28, 3, 1, "", 0x050), // 40 RGBA32 UInt
    Row(4, 1, 1, 1, {0, 4, 4, 5}, 0, 44, 0, 19, 1, 0, "", 0x060), // 41 R32 SInt
    Row(8, 1, 1, 1, {0, 1, 4, 5}, 0, 44, 0, 18, 2, 0, "", 0x060), // 42 RG32 SInt
    Row(12, 1, 1, 1, {0, 1, 2, 5}, 0, 44, 0, 28, 3, 0, "", 0x060), // 43 RGB32 SInt
    Row(16, 1, 1, 1, {0, 1, 2, 3}, 0, 44, 0, 17, 3, 1, "", 0x060), // 44 RGBA32 SInt
    Row(2, 1, 1, 1, {0, 4, 4, 5}, 48, 48, 15, 15, 1, 0, "", 0x0a0), // 45 R16 SFloat
    Row(4, 1, 1, 1, {0, 1, 4, 5}, 48, 48, 16, 13, 2, 0, "", 0x0a0), // 46 RG16 SFloat
    Row(6, 1, 1, 1, {0, 1, 2, 5}, 48, 48, 0, 28, 3, 0, "", 0x0a0), // 47 RGB16 SFloat
    Row(8, 1, 1, 1, {0, 1, 2, 3}, 52, 48, 17, 2, 3, 1, "", 0x0a0), // 48 RGBA16 SFloat
    Row(4, 1, 1, 1, {0, 4, 4, 5}, 52, 52, 18, 14, 1, 0, "", 0x0a0), // 49 R32 SFloat
    Row(8, 1, 1, 1, {0, 1, 4, 5}, 52, 52, 19, 12, 2, 0, "", 0x0a0), // 50 RG32 SFloat
    Row(12, 1, 1, 1, {0, 1, 2, 5}, 52, 52, 23, 28, 3, 0, "", 0x0a0), // 51 RGB32 SFloat
    Row(16, 1, 1, 1, {0, 1, 2, 3}, 0, 52, 20, 11, 3, 1, "", 0x0a0), // 52 RGBA32 SFloat
    Row(2, 1, 1, 1, {0, 1, 2, 5}, 8, 55, 7, 4, 3, 0, "R5G6B5", 0x01a), // 53 R5G6B5 UNorm
    Row(2, 1, 1, 1, {0, 1, 2, 3}, 8, 55, 0, 6, 3, 1, "RGB5A1", 0x01a), // 54 RGB5A1 UNorm
    Row(2, 1, 1, 1, {0, 1, 2, 3}, 8, 55, 13, 5, 3, 1, "RGBA4", 0x01a), // 55 RGBA4 UNorm
    Row(4, 1, 1, 1, {0, 1, 2, 3}, 0, 56, 0, 8, 3, 1, "RGB10A2", 0x01a), // 56 RGB10A2 UNorm
    Row(4, 1, 1, 1, {0, 1, 2, 3}, 0, 57, 0, 28, 3, 1, "RGB10A2", 0x052), // 57 RGB10A2 UInt
    Row(4, 1, 1, 1, {0, 1, 2, 3}, 0, 58, 0, 28, 3, 1, "RGB10A2", 0x062), // 58 RGB10A2 SInt
    Row(4, 1, 1, 1, {0, 1, 2, 5}, 47, 48, 22, 28, 3, 0, "RGB9E5", 0x092), // 59 RGB9E5 UFloat
    Row(4, 1, 1, 1, {0, 1, 2, 5}, 47, 48, 0, 22, 3, 0, "RG11B10", 0x092), // 60 RG11B10 UFloat
    Row(1, 1, 1, 1, {4, 4, 4, 0}, 8, 61, 1, 28, 0, 1, "", 0x018), // 61 Alpha8 UNorm
    Row(2, 1, 1, 1, {4, 4, 4, 0}, 61, 62, 9, 28, 0, 1, "", 0x018), // 62 Alpha16 UNorm
    Row(3, 1, 1, 1, {2, 1, 0, 5}, 3, 64, 8, 28, 3, 0, "", 0x01c), // 63 BGR8 sRGB
    Row(4, 1, 1, 1, {2, 1, 0, 3}, 4, 64, 14, 20, 3, 1, "", 0x01c), // 64 BGRA8 sRGB
    Row(3, 1, 1, 1, {2, 1, 0, 5}, 7, 66, 8, 28, 3, 0, "", 0x018), // 65 BGR8 UNorm
    Row(4, 1, 1, 1, {2, 1, 0, 3}, 8, 66, 14, 20, 3, 1, "", 0x018), // 66 BGRA8 UNorm
    Row(3, 1, 1, 1, {2, 1, 0, 5}, 11, 68, 0, 28, 3, 0, "", 0x028), // 67 BGR8 SNorm
    Row(4, 1, 1, 1, {2, 1, 0, 3}, 12, 68, 0, 28, 3, 1, "", 0x028), // 68 BGRA8 SNorm
    Row(3, 1, 1, 1, {2, 1, 0, 5}, 15, 70, 0, 28, 3, 0, "", 0x050), // 69 BGR8 UInt
    Row(4, 1, 1, 1, {2, 1, 0, 3}, 16, 70, 0, 28, 3, 1, "", 0x050), // 70 BGRA8 UInt
    Row(3, 1, 1, 1, {2, 1, 0, 5}, 19, 72, 0, 28, 3, 0, "", 0x060), // 71 BGR8 SInt
    Row(4, 1, 1, 1, {2, 1, 0, 3}, 20, 72, 0, 28, 3, 1, "", 0x060), // 72 BGRA8 SInt
    Row(2, 1, 1, 1, {2, 1, 0, 5}, 53, 75, 0, 28, 3, 0, "B5G6B5", 0x01a), // 73 B5G6B5 UNorm
    Row(2, 1, 1, 1, {2, 1, 0, 3}, 54, 75, 0, 28, 3, 1, "BGR5A1", 0x01a), // 74 BGR5A1 UNorm
    Row(2, 1, 1, 1, {2, 1, 0, 3}, 55, 75, 2, 28, 3, 1, "BGRA4", 0x01a), // 75 BGRA4 UNorm
    Row(4, 1, 1, 1, {2, 1, 0, 3}, 56, 76, 0, 28, 3, 1, "BGR10A2", 0x01a), // 76 BGR10A2 UNorm
    Row(4, 1, 1, 1, {2, 1, 0, 3}, 57, 77, 0, 28, 3, 1, "BGR10A2", 0x052), // 77 BGR10A2 UInt
    Row(4, 1, 1, 1, {2, 1, 0, 3}, 0, 78, 0, 28, 3, 1, "BGR10A2XR", 0x01e), // 78 BGR10A2XR sRGB
    Row(4, 1, 1, 1, {2, 1, 0, 3}, 0, 79, 0, 28, 3, 1, "BGR10A2XR", 0x01a), // 79 BGR10A2XR UNorm
    Row(4, 1, 1, 1, {2, 1, 0, 5}, 0, 82, 0, 28, 3, 0, "BGR10XR", 0x01e), // 80 BGR10XR sRGB
    Row(4, 1, 1, 1, {2, 1, 0, 5}, 0, 83, 0, 27, 3, 0, "BGR10XR", 0x01a), // 81 BGR10XR UNorm
    Row(8, 1, 1, 1, {2, 1, 0, 3}, 0, 82, 0, 28, 3, 1, "BGRA10XR", 0x01e), // 82 BGRA10XR sRGB
    Row(8, 1, 1, 1, {2, 1, 0, 3}, 0, 83, 0, 26, 3, 1, "BGRA10XR", 0x01a), // 83 BGRA10XR UNorm
    Row(4, 1, 1, 1, {3, 0, 1, 2}, 4, 84, 5, 28, 3, 1, "", 0x01c), // 84 ARGB8 sRGB
    Row(4, 1, 1, 1, {3, 0, 1, 2}, 8, 85, 5, 28, 3, 1, "", 0x018), // 85 ARGB8 UNorm
    Row(16, 1, 1, 1, {3, 0, 1, 2}, 52, 86, 6, 28, 3, 1, "", 0x0a0), // 86 ARGB32 SFloat
    Row(2, 1, 1, 1, {0, 1, 2, 3}, 0, 0, 0, 28, 1, 0, "D16 UInt", 0x142), // 87 D16 UInt
    Row(3, 1, 1, 1, {0, 1, 2, 3}, 0, 0, 0, 28, 1, 0, "D24 UInt", 0x142), // 88 D24 UInt
    Row(4, 1, 1, 1, {0, 1, 2, 3}, 0, 0, 0, 28, 2, 0, "D24 UInt S8 UInt", 0x342), // 89 D24 UInt S8 UInt
    Row(4, 1, 1, 1, {0, 1, 2, 3}, 0, 0, 0, 28, 1, 0, "D32 SFloat", 0x182), // 90 D32 SFloat
    Row(8, 1, 1, 1, {0, 1, 2, 3}, 0, 0, 0, 28, 2, 0, "D32 SFloat S8 UInt", 0x382), // 91 D32 SFloat S8 UInt
    Row(1, 1, 1, 1, {0, 1, 2, 3}, 0, 0, 0, 28, 1, 0, "S8 UInt", 0x242), // 92 S8 UInt
    Row(8, 4, 4, 1, {0, 1, 2, 5}, 4, 97, 10, 28, 3, 0, "DXT1", 0x01d), // 93 RGB Compressed DXT1 sRGB
    Row(8, 4, 4, 1, {0, 1, 2, 5}, 8, 98, 10, 28, 3, 0, "DXT1", 0x019), // 94 RGB Compressed DXT1 UNorm
    Row(16, 4, 4, 1, {0, 1, 2, 3}, 4, 95, 11, 28, 3, 1, "DXT3", 0x01d), // 95 RGBA Compressed DXT3 sRGB
    Row(16, 4, 4, 1, {0, 1, 2, 3}, 8, 96, 11, 28, 3, 1, "DXT3", 0x019), // 96 RGBA Compressed DXT3 UNorm
    Row(16, 4, 4, 1, {0, 1, 2, 3}, 4, 97, 12, 28, 3, 1, "DXT5", 0x01d), // 97 RGBA Compressed DXT5 sRGB
    Row(16, 4, 4, 1, {0, 1, 2, 3}, 8, 98, 12, 28, 3, 1, "DXT5", 0x019), // 98 RGBA Compressed DXT5 UNorm
    Row(8, 4, 4, 1, {0, 4, 4, 5}, 5, 0, 26, 28, 1, 0, "BC4", 0x019), // 99 R Compressed BC4 UNorm
    Row(8, 4, 4, 1, {0, 4, 4, 5}, 10, 0, 0, 28, 1, 0, "BC4", 0x029), // 100 R Compressed BC4 SNorm
    Row(16, 4, 4, 1, {0, 1, 4, 5}, 6, 0, 27, 28, 2, 0, "BC5", 0x019), // 101 RG Compressed BC5 UNorm
    Row(16, 4, 4, 1, {0, 1, 4, 5}, 10, 0, 0, 28, 2, 0, "BC5", 0x029), // 102 RG Compressed BC5 SNorm
    Row(16, 4, 4, 1, {0, 1, 2, 5}, 48, 0, 24, 28, 3, 0, "BC6H", 0x091), // 103 RGB Compressed BC6H UFloat
    Row(16, 4, 4, 1, {0, 1, 2, 5}, 48, 0, 0, 28, 3, 0, "BC6H", 0x0a1), // 104 RGB Compressed BC6H SFloat
    Row(16, 4, 4, 1, {0, 1, 2, 3}, 4, 105, 25, 28, 3, 1, "BC7", 0x01d), // 105 RGBA Compressed BC7 sRGB
    Row(16, 4, 4, 1, {0, 1, 2, 3}, 8, 106, 25, 28, 3, 1, "BC7", 0x019), // 106 RGBA Compressed BC7 UNorm
    Row(32, 16, 8, 1, {0, 1, 2, 5}, 4, 111, 30, 28, 3, 0, "PVRTC 2BPP", 0x41d), // 107 RGB Compressed PVRTC 2BPP sRGB
    Row(32, 16, 8, 1, {0, 1, 2, 5}, 8, 112, 30, 28, 3, 0, "PVRTC 2BPP", 0x419), // 108 RGB Compressed PVRTC 2BPP UNorm
    Row(32, 8, 8, 1, {0, 1, 2, 5}, 4, 113, 32, 28, 3, 0, "PVRTC 4BPP", 0x41d), // 109 RGB Compressed PVRTC 4BPP sRGB
    Row(32, 8, 8, 1, {0, 1, 2, 5}, 8, 114, 32, 28, 3, 0, "PVRTC 4BPP", 0x419), // 110 RGB Compressed PVRTC 4BPP UNorm
    Row(32, 16, 8, 1, {0, 1, 2, 3}, 4, 111, 31, 28, 3, 1, "PVRTC 2BPP", 0x41d), // 111 RGBA Compressed PVRTC 2BPP sRGB
    Row(32, 16, 8, 1, {0, 1, 2, 3}, 8, 112, 31, 28, 3, 1, "PVRTC 2BPP", 0x419), // 112 RGBA Compressed PVRTC 2BPP UNorm
    Row(32, 8, 8, 1, {0, 1, 2, 3}, 4, 113, 33, 28, 3, 1, "PVRTC 4BPP", 0x41d), // 113 RGBA Compressed PVRTC 4BPP sRGB
    Row(32, 8, 8, 1, {0, 1, 2, 3}, 8, 114, 33, 28, 3, 1, "PVRTC 4BPP", 0x419), // 114 RGBA Compressed PVRTC 4BPP UNorm
    Row(8, 4, 4, 1, {0, 1, 2, 5}, 8, 116, 35, 28, 3, 0, "ATC", 0x019), // 115 RGB Compressed ATC UNorm
    Row(16, 4, 4, 1, {0, 1, 2, 3}, 8, 116, 36, 28, 3, 1, "ATC", 0x019), // 116 RGBA Compressed ATC UNorm
    Row(8, 4, 4, 1, {0, 1, 2, 5}, 8, 123, 34, 28, 3, 0, "ETC", 0x419), // 117 RGB Compressed ETC UNorm
    Row(8, 4, 4, 1, {0, 1, 2, 5}, 4, 122, 45, 28, 3, 0, "ETC2", 0x41d), // 118 RGB Compressed ETC2 sRGB
    Row(8, 4, 4, 1, {0, 1, 2, 5}, 8, 123, 45, 28, 3, 0, "ETC2", 0x419), // 119 RGB Compressed ETC2 UNorm
    Row(8, 4, 4, 1, {0, 1, 2, 3}, 4, 122, 46, 28, 3, 1, "ETC2 punchthrough", 0x41d), // 120 RGBA Compressed ETC2 punchthrough sRGB
    Row(8, 4, 4, 1, {0, 1, 2, 3}, 8, 123, 46, 28, 3, 1, "ETC2 punchthrough", 0x419), // 121 RGBA Compressed ETC2 punchthrough UNorm
    Row(16, 4, 4, 1, {0, 1, 2, 3}, 4, 122, 47, 28, 3, 1, "ETC2", 0x41d), // 122 RGBA Compressed ETC2 sRGB
    Row(16, 4, 4, 1, {0, 1, 2, 3}, 8, 123, 47, 28, 3, 1, "ETC2", 0x419), // 123 RGBA Compressed ETC2 UNorm
    Row(8, 4, 4, 1, {0, 4, 4, 5}, 5, 0, 41, 28, 1, 0, "EAC", 0x419), // 124 R Compressed EAC UNorm
    Row(8, 4, 4, 1, {0, 4, 4, 5}, 10, 0, 42, 28, 1, 0, "EAC", 0x429), // 125 R Compressed EAC SNorm
    Row(16, 4, 4, 1, {0, 1, 4, 5}, 6, 0, 43, 28, 2, 0, "EAC", 0x419), // 126 RG Compressed EAC UNorm
    Row(16, 4, 4, 1, {0, 1, 4, 5}, 10, 0, 44, 28, 2, 0, "EAC", 0x429), // 127 RG Compressed EAC SNorm
    Row(16, 4, 4, 1, {0, 1, 2, 3}, 4, 128, 48, 28, 3, 1, "ASTC4X4", 0x01d), // 128 RGBA Compressed ASTC4X4 sRGB
    Row(16, 4, 4, 1, {0, 1, 2, 3}, 8, 129, 48, 28, 3, 1, "ASTC4X4", 0x019), // 129 RGBA Compressed ASTC4X4 UNorm
    Row(16, 5, 5, 1, {0, 1, 2, 3}, 4, 130, 49, 28, 3, 1, "ASTC5X5", 0x01d), // 130 RGBA Compressed ASTC5X5 sRGB
    Row(16, 5, 5, 1, {0, 1, 2, 3}, 8, 131, 49, 28, 3, 1, "ASTC5X5", 0x019), // 131 RGBA Compressed ASTC5X5 UNorm
    Row(16, 6, 6, 1, {0, 1, 2, 3}, 4, 132, 50, 28, 3, 1, "ASTC6X6", 0x01d), // 132 RGBA Compressed ASTC6X6 sRGB
    Row(16, 6, 6, 1, {0, 1, 2, 3}, 8, 133, 50, 28, 3, 1, "ASTC6X6", 0x019), // 133 RGBA Compressed ASTC6X6 UNorm
    Row(16, 8, 8, 1, {0, 1, 2, 3}, 4, 134, 51, 28, 3, 1, "ASTC8X8", 0x01d), // 134 RGBA Compressed ASTC8X8 sRGB
    Row(16, 8, 8, 1, {0, 1, 2, 3}, 8, 135, 51, 28, 3, 1, "ASTC8X8", 0x019), // 135 RGBA Compressed ASTC8X8 UNorm
    Row(16, 10, 10, 1, {0, 1, 2, 3}, 4, 136, 52, 28, 3, 1, "ASTC10X10", 0x01d), // 136 RGBA Compressed ASTC10X10 sRGB
    Row(16, 10, 10, 1, {0, 1, 2, 3}, 8, 137, 52, 28, 3, 1, "ASTC10X10", 0x019), // 137 RGBA Compressed ASTC10X10 UNorm
    Row(16, 12, 12, 1, {0, 1, 2, 3}, 4, 138, 53, 28, 3, 1, "ASTC12X12", 0x01d), // 138 RGBA Compressed ASTC12X12 sRGB
    Row(16, 12, 12, 1, {0, 1, 2, 3}, 8, 139, 53, 28, 3, 1, "ASTC12X12", 0x019), // 139 RGBA Compressed ASTC12X12 UNorm
    Row(2, 2, 2, 2, {4, 4, 4, 5}, 0, 0, 21, 28, 3, 0, "YUV", 0x000), // 140 YUV
    Row(2, 1, 1, 1, {0, 1, 2, 3}, 55, 141, 13, 7, 3, 1, "RGBA4", 0x01a), // 141 RGBA4 UNorm
    Row(2, 1, 1, 1, {0, 1, 2, 3}, 55, 142, 13, 9, 3, 1, "RGBA4", 0x01a), // 142 RGBA4 UNorm
    Row(2, 1, 1, 1, {0, 1, 2, 3}, 55, 0, 13, 1, 3, 1, "RGBA4", 0x11a), // 143 RGBA4
    Row(2, 1, 1, 1, {0, 1, 2, 3}, 55, 0, 13, 3, 3, 1, "RGBA4", 0x11a), // 144 RGBA4
    Row(2, 2, 2, 2, {4, 4, 4, 5}, 0, 0, 0, 21, 3, 0, "Video", 0x000), // 145 YUV
    };

    struct FormatPair
    {
        uint32_t linear;
        uint32_t sRGB;
    };

    // Indexed by TextureFormat 0 to 65; several numbers share rows (crunched DXT, RGB and RGBA ASTC).
    constexpr FormatPair kTextureFormatToGfxFormat[kTextureFormatTableSize] = {
    {0, 0}, // 0
    {61, 0}, // 1
    {75, 0}, // 2
    {7, 3}, // 3
    {8, 4}, // 4
    {85, 84}, // 5
    {86, 0}, // 6
    {53, 0}, // 7
    {65, 63}, // 8
    {62, 0}, // 9
    {94, 93}, // 10
    {96, 95}, // 11
    {98, 97}, // 12
    {55, 0}, // 13
    {66, 64}, // 14
    {45, 0}, // 15
    {46, 0}, // 16
    {48, 0}, // 17
    {49, 0}, // 18
    {50, 0}, // 19
    {52, 0}, // 20
    {140, 0}, // 21
    {59, 0}, // 22
    {51, 0}, // 23
    {103, 0}, // 24
    {106, 105}, // 25
    {99, 0}, // 26
    {101, 0}, // 27
    {94, 93}, // 28
    {98, 97}, // 29
    {108, 107}, // 30
    {112, 111}, // 31
    {110, 109}, // 32
    {114, 113}, // 33
    {117, 118}, // 34
    {115, 0}, // 35
    {116, 0}, // 36
    {0, 0}, // 37
    {0, 0}, // 38
    {0, 0}, // 39
    {0, 0}, // 40
    {124, 0}, // 41
    {125, 0}, // 42
    {126, 0}, // 43
    {127, 0}, // 44
    {119, 118}, // 45
    {121, 120}, // 46
    {123, 122}, // 47
    {129, 128}, // 48
    {131, 130}, // 49
    {133, 132}, // 50
    {135, 134}, // 51
    {137, 136}, // 52
    {139, 138}, // 53
    {129, 128}, // 54
    {131, 130}, // 55
    {133, 132}, // 56
    {135, 134}, // 57
    {137, 136}, // 58
    {139, 138}, // 59
    {117, 0}, // 60
    {123, 0}, // 61
    {6, 6}, // 62
    {5, 5}, // 63
    {117, 118}, // 64
    {123, 122}, // 65
    };

    constexpr FormatPair kRenderTextureFormatToGfxFormat[kRenderTextureFormatTableSize] = {
    {8, 4}, // 0
    {143, 0}, // 1
    {48, 0}, // 2
    {144, 0}, // 3
    {53, 0}, // 4
    {55, 0}, // 5
    {54, 0}, // 6
    {141, 0}, // 7
    {56, 0}, // 8
    {142, 0}, // 9
    {24, 0}, // 10
    {52, 0}, // 11
    {50, 0}, // 12
    {46, 0}, // 13
    {49, 0}, // 14
    {45, 0}, // 15
    {5, 0}, // 16
    {44, 0}, // 17
    {42, 0}, // 18
    {41, 0}, // 19
    {66, 64}, // 20
    {145, 0}, // 21
    {60, 0}, // 22
    {22, 0}, // 23
    {32, 0}, // 24
    {6, 2}, // 25
    {83, 82}, // 26
    {81, 80}, // 27
    };

    constexpr GfxSampleCountEntry kSampleCountEntries[4] = {{4, 1}, {5, 2}, {6, 4}, {7, 8}};

    inline bool HasFlags(GfxFormat format, uint32_t flags)
    {
        return (GetGfxFormatDesc(format).flags & flags) == flags;
    }

    inline uint32_t ComponentBytes(GfxFormat format)
    {
        const uint32_t components = GetGfxFormatComponentCount(format);
        return components != 0 ? GetGfxFormatBlockSize(format) / components : 0;
    }

    inline GfxFormat PickFromPair(const FormatPair& pair, bool sRGB)
    {
        return static_cast<GfxFormat>(sRGB && pair.sRGB != 0 ? pair.sRGB : pair.linear);
    }
}

const GfxFormatDesc& GetGfxFormatDesc(GfxFormat format)
{
    return IsValidGfxFormat(format) ? kGfxFormatTable[ToInt(format)] : kGfxFormatTable[0];
}

uint32_t GetGfxFormatColorComponents(GfxFormat format) { return GetGfxFormatDesc(format).colorComponents; }
uint32_t GetGfxFormatAlphaComponents(GfxFormat format) { return GetGfxFormatDesc(format).alphaComponents; }
uint32_t GetGfxFormatComponentCount(GfxFormat format)
{
    const GfxFormatDesc& desc = GetGfxFormatDesc(format);
    return static_cast<uint32_t>(desc.colorComponents) + desc.alphaComponents;
}
uint32_t GetGfxFormatBlockSize(GfxFormat format) { return GetGfxFormatDesc(format).blockSize; }

uint32_t GetGfxFormatMinimumSize(GfxFormat format)
{
    const GfxFormatDesc& desc = GetGfxFormatDesc(format);
    if ((desc.flags & kGfxFormatBlockIsMinimumSize) == 0)
        return 1;
    uint32_t size = desc.blockWidth;
    if (desc.blockHeight > size)
        size = desc.blockHeight;
    if (desc.blockDepth > size)
        size = desc.blockDepth;
    return size;
}

GfxFormat GetAlphaGfxFormat(GfxFormat format) { return GetGfxFormatDesc(format).alphaFormat; }
bool GfxFormatHasAlpha(GfxFormat format) { return GetGfxFormatDesc(format).alphaComponents != 0; }
bool IsAlphaOnlyGfxFormat(GfxFormat format)
{
    const GfxFormatDesc& desc = GetGfxFormatDesc(format);
    return desc.alphaComponents == 1 && desc.colorComponents == 0;
}
bool IsCompressedGfxFormat(GfxFormat format) { return HasFlags(format, kGfxFormatCompressed); }
bool IsPackedGfxFormat(GfxFormat format) { return HasFlags(format, kGfxFormatPacked); }
bool IsSRGBGfxFormat(GfxFormat format) { return HasFlags(format, kGfxFormatSRGB); }
bool IsNormalizedGfxFormat(GfxFormat format) { return HasFlags(format, kGfxFormatNormalized); }
bool IsUnsignedGfxFormat(GfxFormat format) { return HasFlags(format, kGfxFormatUnsigned); }
bool IsSignedGfxFormat(GfxFormat format) { return HasFlags(format, kGfxFormatSigned); }
bool IsUNormGfxFormat(GfxFormat format) { return HasFlags(format, kGfxFormatNormalized | kGfxFormatUnsigned); }
bool IsNonNormalizedGfxFormat(GfxFormat format)
{
    return !HasFlags(format, kGfxFormatNormalized) || HasFlags(format, kGfxFormatInteger);
}
bool IsFloatingPointGfxFormat(GfxFormat format) { return HasFlags(format, kGfxFormatFloat); }
bool IsFloatGfxFormat(GfxFormat format) { return HasFlags(format, kGfxFormatFloat) && ComponentBytes(format) == 4; }
bool IsHalfFloatGfxFormat(GfxFormat format) { return HasFlags(format, kGfxFormatFloat) && ComponentBytes(format) == 2; }
bool IsDepthGfxFormat(GfxFormat format) { return HasFlags(format, kGfxFormatDepth); }
bool IsStencilGfxFormat(GfxFormat format) { return HasFlags(format, kGfxFormatStencil); }

bool IsSwizzledGfxFormat(GfxFormat format)
{
    const uint32_t* s = GetGfxFormatDesc(format).swizzle;
    const bool plain = (s[0] == kGfxSwizzleR || s[0] == kGfxSwizzleZero) && (s[1] == kGfxSwizzleG || s[1] == kGfxSwizzleZero)
        && (s[2] == kGfxSwizzleB || s[2] == kGfxSwizzleZero) && (s[3] == kGfxSwizzleA || s[3] == kGfxSwizzleOne);
    return !plain;
}

bool IsPVRTCGfxFormat(GfxFormat format) { return ToInt(format) >= 107 && ToInt(format) <= 114; }
bool IsETCGfxFormat(GfxFormat format) { return ToInt(format) >= 117 && ToInt(format) <= 123; }
bool IsEACGfxFormat(GfxFormat format) { return ToInt(format) >= 124 && ToInt(format) <= 127; }

bool GfxFormatHasTextureFormat(GfxFormat format) { return GetGfxFormatDesc(format).textureFormat != TextureFormat::kNone; }
TextureFormat GetTextureFormatOfGfxFormat(GfxFormat format) { return GetGfxFormatDesc(format).textureFormat; }
bool GfxFormatHasRenderTextureFormat(GfxFormat format)
{
    return GetGfxFormatDesc(format).renderTextureFormat != RenderTextureFormat::kCount;
}
RenderTextureFormat GetRenderTextureFormatOfGfxFormat(GfxFormat format) { return GetGfxFormatDesc(format).renderTextureFormat; }

GfxFormat GetGfxFormatOfTextureFormat(TextureFormat format, bool sRGB)
{
    const int32_t index = ToInt(format);
    if (index < 0 || index >= kTextureFormatTableSize)
        return GfxFormat::kNone;
    return PickFromPair(kTextureFormatToGfxFormat[index], sRGB);
}

GfxFormat GetGfxFormatOfRenderTextureFormat(RenderTextureFormat format, bool sRGB)
{
    const int32_t index = ToInt(format);
    if (index < 0 || index >= kRenderTextureFormatTableSize)
        return GfxFormat::kNone;
    return PickFromPair(kRenderTextureFormatToGfxFormat[index], sRGB);
}

bool UseSRGBGfxFormat(TextureColorSpace textureColorSpace, ColorSpace activeColorSpace)
{
    return textureColorSpace == TextureColorSpace::kSRGB && activeColorSpace == kLinearColorSpace;
}

GfxFormat GetGfxFormatForTexture(TextureFormat format, TextureColorSpace textureColorSpace, ColorSpace activeColorSpace)
{
    return GetGfxFormatOfTextureFormat(format, UseSRGBGfxFormat(textureColorSpace, activeColorSpace));
}

GfxSampleCountEntry GetSampleCountEntry(int32_t index)
{
    return index >= 0 && index < 4 ? kSampleCountEntries[index] : kSampleCountEntries[0];
}

int32_t GetSampleCountIndex(int32_t samples)
{
    switch (samples)
    {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return 0;
    }
}

int32_t ClampSampleCount(int32_t samples, uint32_t usageWord, uint32_t usageMask)
{
    // A count that is not a power of two drops to the largest power of two below it.
    int32_t requested = samples;
    if (requested > 0 && (requested & (requested - 1)) != 0)
    {
        int32_t power = 1;
        while (power <= requested / 2)
            power *= 2;
        requested = power;
    }
    const uint32_t supported = ((usageWord & usageMask) >> 4) & 0xFu;
    int32_t deviceCount = 0;
    for (int32_t index = 3; index >= 0; --index)
    {
        if ((supported & (1u << index)) != 0)
        {
            deviceCount = kSampleCountEntries[index].sampleCount;
            break;
        }
    }
    return requested < deviceCount ? requested : deviceCount;
}
