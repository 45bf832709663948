// Format descriptions from the descriptor table, and the fixed name tables.
#include "Runtime/Images/GraphicsFormatNames.h"

#include "Runtime/Logging/LogOutput.h"

#include <cstdio>

namespace
{
    // Indexed by a descriptor's swizzle value. Values 4 and 5 print nothing, so only channels that
    // map to R, G, B or A show up in the name.
    const char* const kSwizzleLetters[6] = {"R", "G", "B", "A", "", ""};

    // Texture format n is at index n - 1, so 10 finds "RGB Compressed DXT1" at index 9. Unused
    // numbers hold "Unsupported" to keep the later entries in place; removing one would shift
    // every name after it.
    const char* const kTextureFormatNames[65] = {
        "Alpha 8", "ARGB 16 bit", "RGB 24 bit", "RGBA 32 bit", "ARGB 32 bit", "ARGB float", "RGB 16 bit",
        "BGR 24 bit", "Alpha 16 bit", "RGB Compressed DXT1", "RGBA Compressed DXT3", "RGBA Compressed DXT5",
        "RGBA 16 bit", "BGRA 32 bit", "R Half", "RG Half", "RGBA Half", "R Float", "RG Float", "RGBA Float",
        "Unsupported", "Unsupported", "Unsupported", "RGB HDR Compressed BC6H", "RGB(A) Compressed BC7",
        "R Compressed BC4", "RG Compressed BC5", "RGB Crunched DXT1", "RGBA Crunched DXT5",
        "RGB Compressed PVRTC 2 bits", "RGBA Compressed PVRTC 2 bits", "RGB Compressed PVRTC 4 bits",
        "RGBA Compressed PVRTC 4 bits", "RGB Compressed ETC 4 bits", "RGB Compressed ATC 4 bits",
        "RGBA Compressed ATC 8 bits", "Unsupported", "Unsupported", "Unsupported", "Unsupported",
        "11-bit R Compressed EAC 4 bit", "11-bit signed R Compressed EAC 4 bit", "11-bit RG Compressed EAC 8 bit",
        "11-bit signed RG Compressed EAC 8 bit", "RGB Compressed ETC2 4 bits", "RGB + 1-bit Alpha Compressed ETC2 4 bits",
        "RGBA Compressed ETC2 8 bits", "RGB Compressed ASTC 4x4 block", "RGB Compressed ASTC 5x5 block",
        "RGB Compressed ASTC 6x6 block", "RGB Compressed ASTC 8x8 block", "RGB Compressed ASTC 10x10 block",
        "RGB Compressed ASTC 12x12 block", "RGBA Compressed ASTC 4x4 block", "RGBA Compressed ASTC 5x5 block",
        "RGBA Compressed ASTC 6x6 block", "RGBA Compressed ASTC 8x8 block", "RGBA Compressed ASTC 10x10 block",
        "RGBA Compressed ASTC 12x12 block", "RGB Compressed ETC 4 bits (3DS)", "RGBA Compressed ETC 8 bits (3DS)",
        "Unsupported", "Unsupported", "RGB Crunched ETC", "RGBA Crunched ETC2",
    };

    // Numbers 10 to 65; ASTC (48 to 59) is answered before the table.
    const char* const kCompressionNames[56] = {
        "DXT1", "DXT3", "DXT5", "Uncompressed", "Uncompressed", "Uncompressed", "Uncompressed", "Uncompressed",
        "Uncompressed", "Uncompressed", "Uncompressed", "Uncompressed", "Uncompressed", "Uncompressed", "BC6H",
        "BC7", "BC4", "BC5", "Crunch", "Crunch", "PVRTC", "PVRTC", "PVRTC", "PVRTC", "ETC1", "ATC", "ATC",
        "Uncompressed", "Uncompressed", "Uncompressed", "Uncompressed", "EAC", "EAC", "EAC", "EAC", "ETC2",
        "ETC2", "ETC2", "ASTC", "ASTC", "ASTC", "ASTC", "ASTC", "ASTC", "ASTC", "ASTC", "ASTC", "ASTC", "ASTC",
        "ASTC", "ETC1 (3DS)", "ETC1 (3DS)", "Uncompressed", "Uncompressed", "Crunch", "Crunch",
    };
}

// Builds the text in order: channel letters or "Alpha", then the bits per channel or the
// compression name, then the number type. A packed format starts with its descriptor name instead
// and gets no separate bit count.
EngineString GetGfxFormatDescription(GfxFormat format)
{
    EngineString text(kMemString);
    // None, YUV and video have fixed texts and return before the descriptor is looked up.
    if (format == GfxFormat::kNone)
    {
        text = "None";
        return text;
    }
    if (format == GfxFormat::kYUV || format == GfxFormat::kVideo)
    {
        text = "YUV";
        return text;
    }
    const GfxFormatDesc& desc = GetGfxFormatDesc(format);
    if (IsPackedGfxFormat(format))
        text += desc.name;
    else if (desc.alphaComponents == 1 && desc.colorComponents == 0)
        text += "Alpha";
    else
        for (uint32_t swizzle : desc.swizzle)
            text += kSwizzleLetters[swizzle < 6 ? swizzle : 5];

    // For DXT1 this turns "RGB" into "RGB Compressed DXT1"; the number type follows further down.
    if (IsCompressedGfxFormat(format))
    {
        text += " Compressed ";
        text += desc.name;
    }
    else if (!IsPackedGfxFormat(format))
    {
        const uint32_t components = uint32_t(desc.colorComponents) + desc.alphaComponents;
        char bits[16];
        // Bits per channel from the pixel size: four bytes over four channels is 4 * 8 / 4 = 8, as
        // in "RGBA8". A descriptor with no channels prints 0 instead of dividing by zero.
        std::snprintf(bits, sizeof(bits), "%u", components != 0 ? uint32_t(desc.blockSize) * 8 / components : 0u);
        text += bits;
    }

    // Depth and stencil formats end here, without a number type.
    if (IsDepthGfxFormat(format) || IsStencilGfxFormat(format))
        return text;
    const bool isUnsigned = IsUnsignedGfxFormat(format);
    const bool isSigned = IsSignedGfxFormat(format);
    // The order matters: sRGB is tested first, so a format that is also normalized reads " sRGB"
    // and not " UNorm". At most one suffix is added, and a format matching no test gets none.
    if (IsSRGBGfxFormat(format))
        text += " sRGB";
    else if (IsFloatingPointGfxFormat(format) && isUnsigned)
        text += " UFloat";
    else if (IsFloatingPointGfxFormat(format) && isSigned)
        text += " SFloat";
    else if (IsNormalizedGfxFormat(format) && isUnsigned)
        text += " UNorm";
    else if (IsNormalizedGfxFormat(format) && isSigned)
        text += " SNorm";
    else if (IsNonNormalizedGfxFormat(format) && isUnsigned)
        text += " UInt";
    else if (IsNonNormalizedGfxFormat(format) && isSigned)
        text += " SInt";
    return text;
}

void PrintFormatDecompressionWarning(GfxFormat format)
{
    // The string is kept in a local so that the pointer from c_str stays valid during the print.
    const EngineString description = GetGfxFormatDescription(format);
    PrintConsole("%s format is not supported, decompressing texture\n", description.c_str());
}

const char* GetTextureFormatName(int32_t format)
{
    // Numbers start at 1, so 0 and negative values are turned away here before they could index in
    // front of the table.
    if (format < 1 || format > 65)
        return "Unsupported";
    return kTextureFormatNames[format - 1];
}

const char* GetTextureCompressionName(int32_t format)
{
    // Covers all twelve ASTC numbers, both the RGB and the RGBA block sizes.
    if (format >= 48 && format <= 59)
        return "ASTC";
    // Numbers below 10 are plain formats and have no table entry, which is why the index below
    // subtracts 10: format 24 reads entry 14, "BC6H".
    if (format < 10 || format > 65)
        return "Uncompressed";
    return kCompressionNames[format - 10];
}

const char* GetColorSpaceName(int32_t colorSpace)
{
    if (colorSpace == 0)
        return "Linear";
    if (colorSpace == 1)
        return "sRGB";
    // Any number other than 0 and 1 ends here, so the result is never null.
    return "Unsupported";
}
