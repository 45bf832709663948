// Block decoders of the DXT family, BC4 and BC5, and the dispatcher over every decoded format.
#include "Runtime/Images/ImageDecompression.h"

#include "Runtime/Images/BC6HBC7Decoding.h"
#include "Runtime/Logging/LogOutput.h"

#include <cstring>

namespace
{
// Unpacks 4x4 blocks into pixels. DecodeCompressedImage checks the format, rounds the size up to
// whole blocks and picks a decoder; those for DXT, BC4 and BC5 walk the source block by block,
// left to right and top to bottom. Their helpers build a palette from two endpoints, then let
// packed indices choose from it. Colour goes down first, since it writes all four channels, and
// alpha then replaces a single one. destWidth must be at least blocksX * 4, or a block's
// right-hand pixels spill into the next row.
inline uint8_t* PixelAt(uint8_t* destination, int destWidth, int x, int y)
{
    return destination + (size_t(y) * size_t(destWidth) + size_t(x)) * 4;
}

// Eight alpha values from the two endpoint bytes, the interpolants rounded to nearest.
void BuildAlphaPalette(const uint8_t* block, uint8_t palette[8])
{
    const int a0 = block[0];
    const int a1 = block[1];
    palette[0] = uint8_t(a0);
    palette[1] = uint8_t(a1);
    if (a0 > a1)
    {
        // Adding 3 before dividing by 7 rounds to nearest: 255 and 0 give (6 * 255 + 3) / 7 = 219,
        // where truncation would give 218.
        for (int i = 1; i <= 6; ++i)
            palette[i + 1] = uint8_t(((7 - i) * a0 + i * a1 + 3) / 7);
    }
    else
    {
        // Equal endpoints also come here, which leaves four interpolants and the fixed values 0
        // and 255. For endpoints 0 and 255 the first interpolant is (255 + 2) / 5 = 51.
        for (int i = 1; i <= 4; ++i)
            palette[i + 1] = uint8_t(((5 - i) * a0 + i * a1 + 2) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
}

inline uint64_t AlphaIndexBits(const uint8_t* block)
{
    // Bytes 2 to 7 join lowest first, so pixel p, counted along the rows, has its index at bit 3 *
    // p, even where it crosses a byte boundary.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    return bits;
}

void DecodeColorBlock(const uint8_t* block, uint8_t* destination, int destWidth, int bx, int by)
{
    uint8_t palette[16];
    DecodeDXT1Palette(block, palette);
    for (int y = 0; y < 4; ++y)
    {
        // One byte per row, with the leftmost pixel in the lowest two bits: 0xE4 picks colours 0,
        // 1, 2, 3.
        const uint8_t indices = block[4 + y];
        uint8_t* row = PixelAt(destination, destWidth, bx * 4, by * 4 + y);
        for (int x = 0; x < 4; ++x)
            std::memcpy(row + x * 4, palette + ((indices >> (2 * x)) & 3) * 4, 4);
    }
}

void DecodeAlphaBlockInto(const uint8_t* block, uint8_t* destination, int destWidth, int bx, int by, int channel)
{
    uint8_t palette[8];
    BuildAlphaPalette(block, palette);
    const uint64_t bits = AlphaIndexBits(block);
    for (int y = 0; y < 4; ++y)
    {
        uint8_t* row = PixelAt(destination, destWidth, bx * 4, by * 4 + y);
        for (int x = 0; x < 4; ++x)
            row[x * 4 + channel] = palette[(bits >> (3 * (y * 4 + x))) & 7];
    }
}
} // namespace

void DecodeDXT1Palette(const uint8_t* block, uint8_t out[16])
{
    const uint32_t c0 = uint32_t(block[0]) | (uint32_t(block[1]) << 8);
    const uint32_t c1 = uint32_t(block[2]) | (uint32_t(block[3]) << 8);
    int colors[2][3];
    const uint32_t words[2] = {c0, c1};
    for (int i = 0; i < 2; ++i)
    {
        const uint32_t r = (words[i] >> 11) & 31;
        const uint32_t g = (words[i] >> 5) & 63;
        const uint32_t b = words[i] & 31;
        // Repeating the top bits in the low ones stretches the range to the full 0 to 255: 5-bit
        // 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
        colors[i][0] = int((r << 3) | (r >> 2));
        colors[i][1] = int((g << 2) | (g >> 4));
        colors[i][2] = int((b << 3) | (b >> 2));
    }
    for (int c = 0; c < 3; ++c)
    {
        out[c] = uint8_t(colors[0][c]);
        out[4 + c] = uint8_t(colors[1][c]);
        // The two packed words are compared, not single channels, so all three channels take the
        // same branch. Red 255 and 0 give 170 and 85 in the first; in the second they give 127 and
        // then 0.
        if (c0 > c1)
        {
            out[8 + c] = uint8_t((2 * colors[0][c] + colors[1][c]) / 3);
            out[12 + c] = uint8_t((colors[0][c] + 2 * colors[1][c]) / 3);
        }
        else
        {
            out[8 + c] = uint8_t((colors[0][c] + colors[1][c]) >> 1);
            out[12 + c] = 0;
        }
    }
    out[3] = 255;
    out[7] = 255;
    out[11] = 255;
    out[15] = c0 > c1 ? 255 : 0;
}

void DecodeDXT1Blocks(int blocksX, int blocksY, int destWidth, const uint8_t* source, uint8_t* destination)
{
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx, source += 8)
            DecodeColorBlock(source, destination, destWidth, bx, by);
    }
}

void DecodeDXT3Blocks(int blocksX, int blocksY, int destWidth, const uint8_t* source, uint8_t* destination)
{
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx, source += 16)
        {
            DecodeColorBlock(source + 8, destination, destWidth, bx, by);
            for (int y = 0; y < 4; ++y)
            {
                // Each row's 16 bits hold four alphas, leftmost in the low nibble; times 17
                // spreads 0 to 15 over 0 to 255, so 8 becomes 136.
                const uint32_t word = uint32_t(source[2 * y]) | (uint32_t(source[2 * y + 1]) << 8);
                uint8_t* row = PixelAt(destination, destWidth, bx * 4, by * 4 + y);
                for (int x = 0; x < 4; ++x)
                    row[x * 4 + 3] = uint8_t(((word >> (4 * x)) & 15) * 17);
            }
        }
    }
}

void DecodeDXT5Blocks(int blocksX, int blocksY, int destWidth, const uint8_t* source, uint8_t* destination)
{
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx, source += 16)
        {
            DecodeColorBlock(source + 8, destination, destWidth, bx, by);
            DecodeAlphaBlockInto(source, destination, destWidth, bx, by, 3);
        }
    }
}

void DecodeBC4BC5Blocks(int blocksX, int blocksY, int destWidth, const uint8_t* source, uint8_t* destination, bool twoChannels)
{
    const int blockBytes = twoChannels ? 16 : 8;
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx, source += blockBytes)
        {
            // Clears the block's four rows of 16 bytes, as the alpha helper fills red, and with
            // twoChannels green, but not blue or alpha.
            for (int y = 0; y < 4; ++y)
                std::memset(PixelAt(destination, destWidth, bx * 4, by * 4 + y), 0, 16);
            DecodeAlphaBlockInto(source, destination, destWidth, bx, by, 0);
            if (twoChannels)
                DecodeAlphaBlockInto(source + 8, destination, destWidth, bx, by, 1);
        }
    }
}

bool DecodeCompressedImage(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int height,
    const uint8_t* source, int destWidth, int destHeight, uint8_t* destination)
{
    // The format is checked before the size, so an unsupported format answers false even for an
    // empty image.
    switch (sourceFormat)
    {
        case TextureFormat::kDXT1:
        case TextureFormat::kDXT3:
        case TextureFormat::kDXT5:
        case TextureFormat::kBC6H:
        case TextureFormat::kBC7:
        case TextureFormat::kBC4:
        case TextureFormat::kBC5:
            break;
        default:
            return false;
    }
    if (width <= 0 || height <= 0)
        return true;
    // Partial blocks count as whole: a width of 6 gives (6 + 3) / 4 = 2 blocks.
    const int blocksX = (width + 3) / 4;
    const int blocksY = (height + 3) / 4;
    switch (sourceFormat)
    {
        case TextureFormat::kDXT1: DecodeDXT1Blocks(blocksX, blocksY, destWidth, source, destination); break;
        case TextureFormat::kDXT3: DecodeDXT3Blocks(blocksX, blocksY, destWidth, source, destination); break;
        case TextureFormat::kDXT5: DecodeDXT5Blocks(blocksX, blocksY, destWidth, source, destination); break;
        case TextureFormat::kBC6H: DecompressBC6HImage(blocksX, blocksY, destWidth, source, destination, int(destinationFormat)); break;
        case TextureFormat::kBC7: DecompressBC7Image(blocksX, blocksY, destWidth, source, destination); break;
        case TextureFormat::kBC4: DecodeBC4BC5Blocks(blocksX, blocksY, destWidth, source, destination, false); break;
        // Only kBC5 can arrive here, as the first switch let no other unlisted format through.
        default: DecodeBC4BC5Blocks(blocksX, blocksY, destWidth, source, destination, true); break;
    }
    return true;
}

bool DecodeCompressedImage(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int height,
    size_t sourceSize, const uint8_t* source, int destWidth, int destHeight, uint8_t* destination)
{
    return DecodeCompressedImage(sourceFormat, destinationFormat, width, height, source, destWidth, destHeight, destination);
}

void PrintDecompressionWarning(TextureFormat format)
{
    // The ranges below rest on the numeric values of TextureFormat, so renumbering it would change
    // the names printed. Code 60 matches none and is printed as a number.
    const int code = int(format);
    const char* family = nullptr;
    if (code >= 10 && code <= 12)
        family = "DXT";
    else if (code == 24 || code == 25)
        family = "BC6H/BC7";
    else if (code == 26 || code == 27)
        family = "BC4/BC5";
    else if (code == 28 || code == 29)
        family = "Crunch";
    else if (code >= 30 && code <= 33)
        family = "PVRTC";
    else if (code == 34 || code == 64)
        family = "ETC";
    else if (code == 35 || code == 36)
        family = "ATC";
    else if (code >= 41 && code <= 44)
        family = "EAC";
    else if ((code >= 45 && code <= 47) || code == 65)
        family = "ETC2";
    else if (code >= 48 && code <= 59)
        family = "ASTC";
    if (family != nullptr)
        PrintConsole("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        PrintConsole("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", code);
}
