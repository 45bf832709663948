// BC7 and BC6H blocks built by hand from the block formats' rules (mode bits, partitions, anchors,
// p-bits, rotation, transformed endpoints, reversed bit runs), and the tables' own consistency.
#include "Runtime/Images/BC6HBC7Decoding.h"

#include "Runtime/Images/BlockModeTables.h"
#include "Runtime/Images/BlockTestSupport.h"
#include "Runtime/Images/ImageDecompression.h"
#include "Runtime/Math/ColorConversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace
{
// Builds BC7 and BC6H blocks field by field with BlockBitWriter, decodes them, and compares the
// texels with values worked out from the block layout. Fields must be put in stream order, since
// one wrong width shifts everything after it; the Position checks catch that before decoding. Most
// BC7 colours are compared as bytes through DecodeBC7ToBytes, while BC6H colours are compared as
// floats that must equal a particular half. Lerp64 repeats the 64-step integer interpolation on
// the expected side, with weights taken from the shared kBlockWeights tables.
int Lerp64(int a, int b, int weight)
{
    return (a * (64 - weight) + b * weight + 32) >> 6;
}

std::vector<uint8_t> DecodeBC7ToBytes(const BlockBitWriter& block)
{
    // The 0xCD fill makes a byte the decoder fails to write show up as 205 instead of passing as a
    // zero. With a destWidth of 4 the rows are packed, so texel t starts at byte t * 4.
    std::vector<uint8_t> pixels(64, 0xCD);
    DecompressBC7Image(1, 1, 4, block.Bytes(), pixels.data());
    return pixels;
}

TEST(BlockModeTables, AnchorsLieInTheirSubsets)
{
    // An anchor texel stores its index with one bit less, so the decoder must know where each
    // subset's anchor lies. Texel 0 is the anchor of subset 0 in every partition, which is why it
    // needs no table.
    for (int p = 0; p < 64; ++p)
    {
        EXPECT_EQ(0, kBlockPartitions2[p][0]) << p;
        EXPECT_EQ(0, kBlockPartitions3[p][0]) << p;
        EXPECT_EQ(1, kBlockPartitions2[p][kBlockAnchors2[p]]) << p;
        EXPECT_EQ(1, kBlockPartitions3[p][kBlockAnchors3Second[p]]) << p;
        EXPECT_EQ(2, kBlockPartitions3[p][kBlockAnchors3Third[p]]) << p;
    }
}

TEST(BlockModeTables, ModeRowsSpendExactly128Bits)
{
    for (int m = 0; m < kBC7ModeCount; ++m)
    {
        const BC7ModeInfo& mode = BC7ModeTable[m];
        const int subsets = mode.subsetsMinusOne + 1;
        const int endpoints = subsets * 2;
        // Mode m is written as m zero bits and a one, hence m + 1 bits. For mode 6 the sum is 7
        // mode bits, 2 p-bits, 2 x 28 endpoint bits and 63 index bits, which makes 128.
        int bits = m + 1 + mode.partitionBits + mode.rotationBits + mode.indexSelectionBits + mode.pBits;
        bits += endpoints * (mode.colorBits[0] + mode.colorBits[1] + mode.colorBits[2] + mode.alphaBits);
        // Each subset has one anchor whose index drops its top bit. The secondary indices exist
        // only in single-subset modes, so they lose one bit in all.
        bits += 16 * mode.indexBits - subsets;
        if (mode.secondaryIndexBits != 0)
            bits += 16 * mode.secondaryIndexBits - 1;
        EXPECT_EQ(128, bits) << "BC7 mode " << m;
        // A p-bit becomes the lowest bit of every channel of its endpoint, so it adds one bit of
        // precision whether it is shared by two endpoints or not.
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(mode.colorBits[c] + (mode.pBits != 0 ? 1 : 0), mode.endpointPrecision[c]) << "BC7 mode " << m;
    }
    for (int i = 0; i < kBC6HModeCount; ++i)
    {
        const BC6HModeInfo& mode = BC6HModeTable[i];
        const int regions = mode.twoRegions ? 2 : 1;
        // Modes 0 and 1 are told apart by two bits; the other modes need five.
        const int modeBits = mode.modeNumber < 2 ? 2 : 5;
        int bits = modeBits + (mode.twoRegions ? 5 : 0) + 16 * mode.indexBits - regions;
        bits += mode.endpointBits.red + mode.endpointBits.green + mode.endpointBits.blue;
        // The first endpoint is counted in endpointBits, so only the remaining one or three
        // endpoints have entries in deltaBits.
        for (int e = 0; e < regions * 2 - 1; ++e)
            bits += mode.deltaBits[e].red + mode.deltaBits[e].green + mode.deltaBits[e].blue;
        EXPECT_EQ(128, bits) << "BC6H mode " << int(mode.modeNumber);
        EXPECT_EQ(i, FindBC6HModeIndex(mode.modeNumber));
    }
    for (uint32_t reserved : {19u, 23u, 27u, 31u})
        EXPECT_EQ(-1, FindBC6HModeIndex(reserved));
}

TEST(ReadBits, FieldsStraddleBytesLowestBitFirst)
{
    const uint8_t bytes[4] = {0xB4, 0x5C, 0x01, 0x80};
    int position = 0;
    EXPECT_EQ(0u, ReadBits(bytes, position, 2));
    EXPECT_EQ(0x5u, ReadBits(bytes, position, 3));     // bits 2..4 of 0xB4
    EXPECT_EQ(0x25u, ReadBits(bytes, position, 6));    // 101 from 0xB4, 100 from 0x5C
    // A zero count must return 0 and leave the position alone, because modes without a given field
    // still read it with a width of 0. The position stays at 2 + 3 + 6 = 11.
    EXPECT_EQ(0u, ReadBits(bytes, position, 0));
    EXPECT_EQ(11, position);
    position = 31;
    EXPECT_EQ(1u, ReadBits(bytes, position, 1));
}

TEST(BC7Block, InvalidBlockIsTransparentBlack)
{
    uint8_t block[16];
    // Every byte after the first is 0xFF, so a search for the mode bit that ran on into byte 1
    // would find one and decode colours.
    std::memset(block, 0xFF, sizeof(block));
    block[0] = 0;
    ColorRGBAf texels[16];
    DecodeBC7Block(texels, block);
    for (const ColorRGBAf& texel : texels)
        EXPECT_EQ(ColorRGBAf(0, 0, 0, 0), texel);
}

TEST(BC7Block, Mode6WhiteEndpointsGiveOne)
{
    BlockBitWriter w;
    w.Put(0x40, 7);
    for (int i = 0; i < 8; ++i)
        w.Put(127, 7);
    // Each 7-bit 127 with a p-bit of 1 becomes 255. Both endpoints are equal, so the index bits,
    // which are not written here, cannot change the result.
    w.Put(1, 1).Put(1, 1);
    ColorRGBAf texels[16];
    DecodeBC7Block(texels, w.Bytes());
    for (const ColorRGBAf& texel : texels)
        EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), texel);
    const std::vector<uint8_t> bytes = DecodeBC7ToBytes(w);
    EXPECT_EQ(std::vector<uint8_t>(64, 255), bytes);
}

TEST(BC7Block, Mode6EverySixteenIndicesInOrder)
{
    // Endpoint 0 (0, 254, 0, 254) with p-bit 0, endpoint 1 (255, 1, 255, 1) with p-bit 1.
    BlockBitWriter w;
    w.Put(0x40, 7);
    w.Put(0, 7).Put(127, 7); // red
    w.Put(127, 7).Put(0, 7); // green
    w.Put(0, 7).Put(127, 7); // blue
    w.Put(127, 7).Put(0, 7); // alpha
    w.Put(0, 1).Put(1, 1);
    // Texel 0 is the anchor and takes 3 bits; its missing top bit reads as 0. The header is 65
    // bits long, and 3 + 15 x 4 index bits fill the block.
    w.Put(0, 3);
    for (int texel = 1; texel < 16; ++texel)
        w.Put(uint32_t(texel), 4);
    ASSERT_EQ(128, w.Position());
    const std::vector<uint8_t> bytes = DecodeBC7ToBytes(w);
    for (int texel = 0; texel < 16; ++texel)
    {
        const int weight = kBlockWeights4[texel];
        const uint8_t* p = bytes.data() + texel * 4;
        EXPECT_EQ(Lerp64(0, 255, weight), p[0]) << texel;
        EXPECT_EQ(Lerp64(254, 1, weight), p[1]) << texel;
        EXPECT_EQ(Lerp64(0, 255, weight), p[2]) << texel;
        EXPECT_EQ(Lerp64(254, 1, weight), p[3]) << texel;
    }
}

TEST(BC7Block, Mode4RotationAndIndexSelection)
{
    struct Case
    {
        int rotation;
        int indexSelection;
    };
    // The four cases cover every rotation and use each index selection twice.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
    for (const Case& c : cases)
    {
        BlockBitWriter w;
        w.Put(0x10, 5).Put(uint32_t(c.rotation), 2).Put(uint32_t(c.indexSelection), 1);
        w.Put(0, 5).Put(31, 5);  // red 0 -> 255
        w.Put(31, 5).Put(0, 5);  // green 255 -> 0
        w.Put(0, 5).Put(0, 5);   // blue 0
        w.Put(0, 6).Put(63, 6);  // alpha 0 -> 255
        // The 2-bit index set comes first in the stream and the 3-bit set second, whatever the
        // selection bit says. Each set has its own shortened index for texel 0.
        w.Put(0, 1);
        for (int texel = 1; texel < 16; ++texel)
            w.Put(uint32_t(texel % 4), 2);
        w.Put(0, 2);
        for (int texel = 1; texel < 16; ++texel)
            w.Put(uint32_t(texel % 8), 3);
        ASSERT_EQ(128, w.Position());
        const std::vector<uint8_t> bytes = DecodeBC7ToBytes(w);
        for (int texel = 0; texel < 16; ++texel)
        {
            int colorWeight = kBlockWeights2[texel % 4];
            int alphaWeight = kBlockWeights3[texel % 8];
            // The selection bit only changes which set drives colour and which drives alpha. In
            // the last case texel 1 has colour weight 9 and alpha weight 21, so before rotation it
            // is (36, 219, 0, 84).
            if (c.indexSelection != 0)
                std::swap(colorWeight, alphaWeight);
            int expected[4] = {Lerp64(0, 255, colorWeight), Lerp64(255, 0, colorWeight), 0, Lerp64(0, 255, alphaWeight)};
            // Rotation is applied after interpolation and swaps alpha with red, green or blue for
            // 1, 2 or 3. The texel (36, 219, 0, 84) under rotation 3 becomes (36, 219, 84, 0).
            if (c.rotation != 0)
                std::swap(expected[3], expected[c.rotation - 1]);
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_EQ(expected[ch], bytes[texel * 4 + ch]) << "rotation " << c.rotation << " texel " << texel << " channel " << ch;
        }
    }
}

TEST(BC7Block, Mode1SharesOnePBitPerSubset)
{
    BlockBitWriter w;
    w.Put(0x2, 2).Put(0, 6); // partition 0: columns 0-1 subset 0, columns 2-3 subset 1
    for (int e = 0; e < 4; ++e)
        w.Put(63, 6); // red
    for (int e = 0; e < 8; ++e)
        w.Put(0, 6); // green, blue
    // Two p-bits serve four endpoints: the first belongs to both endpoints of subset 0, the second
    // to both of subset 1. Red is the same at both ends of a subset, so the indices do not matter.
    w.Put(1, 1).Put(0, 1);
    ASSERT_EQ(82, w.Position());
    const std::vector<uint8_t> bytes = DecodeBC7ToBytes(w);
    for (int texel = 0; texel < 16; ++texel)
    {
        // 7-bit 127 widens to 255; 126 to 253.
        EXPECT_EQ((texel % 4) < 2 ? 255 : 253, bytes[texel * 4]) << texel;
        EXPECT_EQ(255, bytes[texel * 4 + 3]) << "no alpha bits: opaque";
    }
}

TEST(BC7Block, Mode0ThreeSubsetsWithTheirAnchors)
{
    // Partition 0 has anchors 0, 3 and 15: their indices are 2 bits, the rest 3.
    BlockBitWriter w;
    w.Put(1, 1).Put(0, 4);
    for (int e = 0; e < 6; ++e)
        w.Put((e & 1) != 0 ? 15u : 0u, 4); // red: 0 -> 15 in every subset
    for (int e = 0; e < 12; ++e)
        w.Put(0, 4);
    // The p-bit follows the endpoint's parity: 15 with a 1 gives the 5-bit value 31, which widens
    // to 255, and 0 with a 0 stays 0.
    for (int e = 0; e < 6; ++e)
        w.Put((e & 1) != 0 ? 1u : 0u, 1);
    for (int texel = 0; texel < 16; ++texel)
    {
        const bool anchor = texel == 0 || texel == 3 || texel == 15;
        // Every stored bit is 1, but an anchor's implied top bit is 0, so it gets index 3 where
        // the others get 7. With weight 27 that is red 108 instead of 255. A misplaced anchor
        // would also shift the indices after it.
        w.Put(anchor ? 3u : 7u, anchor ? 2 : 3);
    }
    ASSERT_EQ(128, w.Position());
    const std::vector<uint8_t> bytes = DecodeBC7ToBytes(w);
    for (int texel = 0; texel < 16; ++texel)
    {
        const bool anchor = texel == 0 || texel == 3 || texel == 15;
        EXPECT_EQ(anchor ? Lerp64(0, 255, kBlockWeights3[3]) : 255, bytes[texel * 4]) << texel;
    }
}

TEST(BC6HUnquantize, KnownValues)
{
    // Zero and the largest value map to the ends of the 16-bit range. Between them the result is
    // ((value << 16) + 0x8000) >> bitCount, so 512 at 10 bits gives 32800. From 15 bits on the
    // value passes through unchanged.
    EXPECT_EQ(0u, BC6HUnquantizeUnsigned(0, 10));
    EXPECT_EQ(0xFFFFu, BC6HUnquantizeUnsigned(1023, 10));
    EXPECT_EQ(32800u, BC6HUnquantizeUnsigned(512, 10));
    EXPECT_EQ(0x1234u, BC6HUnquantizeUnsigned(0x1234, 15));
    EXPECT_EQ(0x8000u, BC6HUnquantizeUnsigned(0x8000, 16));
    // The final step scales by 31/64: 65535 x 31 >> 6 = 31743, or 0x7BFF, the largest finite half.
    // Unsigned results therefore never reach infinity or NaN.
    EXPECT_EQ(31743u, BC6HFinishUnquantizeUnsigned(0xFFFF));
    EXPECT_EQ(0u, BC6HFinishUnquantizeUnsigned(0));
}

TEST(ConvertFloatColorToRGBA32, ClampsAndTruncates)
{
    uint8_t out[4];
    // 0.5 x 255 + 0.001 is 127.501 and truncates to 127. The small addend keeps 128/255 from
    // dropping to 127 when its product lands just under 128.
    ConvertFloatColorToRGBA32(out, ColorRGBAf(0.5f, 1.5f, -0.1f, 128.0f / 255.0f));
    EXPECT_EQ(127, out[0]);
    EXPECT_EQ(255, out[1]);
    EXPECT_EQ(0, out[2]);
    EXPECT_EQ(128, out[3]);
}

// Mode 3 block: red 1023 -> 0, green 0 -> 1023, blue 512 both; texel t takes index t.
BlockBitWriter Mode3Block()
{
    BlockBitWriter w;
    // The three channels of the first endpoint come before those of the second, and neither is
    // stored as a delta. With the mode bits this takes 65 bits, leaving 63 for a single region's
    // 4-bit indices.
    w.Put(3, 5).Put(1023, 10).Put(0, 10).Put(512, 10).Put(0, 10).Put(1023, 10).Put(512, 10);
    w.Put(0, 3);
    for (int texel = 1; texel < 16; ++texel)
        w.Put(uint32_t(texel), 4);
    return w;
}

TEST(BC6HBlock, Mode3PlainEndpointsEverySixteenIndices)
{
    const BlockBitWriter w = Mode3Block();
    ASSERT_EQ(128, w.Position());
    ColorRGBAf texels[16];
    DecodeBC6HBlock(texels, w.Bytes());
    for (int texel = 0; texel < 16; ++texel)
    {
        const int weight = kBlockWeights4[texel];
        // The order matters: endpoints are unquantized to 16 bits, interpolated, and only then
        // scaled by 31/64 and taken as the bits of a half. Interpolating the final halves would
        // round differently.
        EXPECT_EQ(HalfToFloat(uint16_t(BC6HFinishUnquantizeUnsigned(uint32_t(Lerp64(0xFFFF, 0, weight))))), texels[texel].r) << texel;
        EXPECT_EQ(HalfToFloat(uint16_t(BC6HFinishUnquantizeUnsigned(uint32_t(Lerp64(0, 0xFFFF, weight))))), texels[texel].g) << texel;
        EXPECT_EQ(HalfToFloat(uint16_t(BC6HFinishUnquantizeUnsigned(32800))), texels[texel].b) << texel;
        EXPECT_EQ(1.0f, texels[texel].a);
    }
    EXPECT_EQ(65504.0f, texels[0].r);
}

TEST(BC6HBlock, Mode15TopBitsAreStoredHighestFirst)
{
    BlockBitWriter w;
    // The 30 bits are the low ten bits of each channel of the first endpoint; the next 4 are red's
    // delta. All deltas are zero, so both endpoints agree and the indices have no effect.
    w.Put(15, 5).Put(0, 30).Put(0, 4);
    w.Put(1, 1).Put(0, 5);           // red: the first stored bit is bit 15
    w.Put(0, 4).Put(0, 5).Put(1, 1); // green: the last stored bit is bit 10
    w.Put(0, 4).Put(0, 6);
    ASSERT_EQ(65, w.Position());
    ColorRGBAf texels[16];
    DecodeBC6HBlock(texels, w.Bytes());
    for (const ColorRGBAf& texel : texels)
    {
        EXPECT_EQ(1.5f, texel.r); // 0x8000 * 31 >> 6 = 0x3E00
        EXPECT_EQ(HalfToFloat(0x01F0), texel.g);
        EXPECT_EQ(0.0f, texel.b);
    }
}

TEST(BC6HBlock, Mode0NegativeDeltaWrapsToThePrecision)
{
    BlockBitWriter w;
    w.Put(0, 2).Put(0, 3).Put(0, 30).Put(31, 5); // red delta of the second endpoint: -1
    // The indices of a two-region block fill its last 46 bits, so they start at bit 82. Seeking
    // there skips the other deltas and the partition number.
    w.SeekTo(82);
    for (int texel = 0; texel < 16; ++texel)
    {
        const bool anchor = texel == 0 || texel == 15;
        w.Put(anchor ? 3u : 7u, anchor ? 2 : 3);
    }
    ASSERT_EQ(128, w.Position());
    ColorRGBAf unsignedTexels[16];
    DecodeBC6HBlock(unsignedTexels, w.Bytes());
    ColorRGBAf signedTexels[16];
    DecodeBC6HBlockSigned(signedTexels, w.Bytes());
    for (int texel = 0; texel < 16; ++texel)
    {
        const bool regionZero = (texel % 4) < 2;
        // Unsigned: 0 + (-1) wraps to 1023, the top value. Signed: -1 unquantizes to -96.
        const float expectedUnsigned = !regionZero ? 0.0f : texel == 0 ? HalfToFloat(0x3450) : 65504.0f;
        // Signed values scale by 31/32 on the magnitude and carry the sign in bit 15. At weight
        // 27, -96 becomes -40, and 40 x 31 >> 5 = 38 gives 0x8026; the full -96 gives 93, or
        // 0x805D.
        const float expectedSigned = !regionZero ? 0.0f : texel == 0 ? HalfToFloat(0x8026) : HalfToFloat(0x805D);
        EXPECT_EQ(expectedUnsigned, unsignedTexels[texel].r) << texel;
        EXPECT_EQ(expectedSigned, signedTexels[texel].r) << texel;
        EXPECT_EQ(0.0f, unsignedTexels[texel].g);
        EXPECT_EQ(0.0f, signedTexels[texel].b);
    }
}

TEST(BC6HBlock, ReservedModesAreBlack)
{
    for (uint32_t mode : {19u, 23u, 27u, 31u})
    {
        uint8_t block[16];
        std::memset(block, 0xA5, sizeof(block));
        // Only the five mode bits are replaced, so the rest of the block holds nonzero data that
        // must not leak into the result. Unlike an invalid BC7 block, alpha stays 1.
        block[0] = uint8_t((block[0] & ~0x1F) | mode);
        ColorRGBAf texels[16];
        DecodeBC6HBlock(texels, block);
        for (const ColorRGBAf& texel : texels)
            EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), texel) << mode;
    }
}

TEST(BC6HImage, DestinationFormats)
{
    const BlockBitWriter w = Mode3Block();
    ColorRGBAf texels[16];
    DecodeBC6HBlock(texels, w.Bytes());

    std::vector<uint8_t> floats(16 * 16);
    ASSERT_TRUE(DecodeCompressedImage(TextureFormat::kBC6H, TextureFormat::kRGBAFloat, 4, 4, w.Bytes(), 4, 4, floats.data()));
    // A bytewise comparison, so float output must be the decoder's values unaltered, four packed
    // floats to a texel.
    EXPECT_EQ(0, std::memcmp(floats.data(), texels, sizeof(texels)));

    std::vector<uint16_t> halves(16 * 4);
    DecompressBC6HImage(1, 1, 4, w.Bytes(), reinterpret_cast<uint8_t*>(halves.data()), 17);
    for (int texel = 0; texel < 16; ++texel)
    {
        for (int c = 0; c < 4; ++c)
        {
            const uint16_t half = halves[texel * 4 + c];
            // Decoded BC6H values are exact halves, so storing them as RGBAHalf must lose nothing.
            EXPECT_EQ(texels[texel][c], HalfToFloat(half)) << texel;
            EXPECT_EQ(half, FloatToHalf(HalfToFloat(half)));
        }
    }
    EXPECT_EQ(0x7BFF, halves[0]);

    std::vector<uint8_t> bytes(16 * 4);
    // Format code 4 is neither 17 nor 20, so this takes the RGBA32 path, where HDR values above 1
    // clamp to 255.
    DecompressBC6HImage(1, 1, 4, w.Bytes(), bytes.data(), 4);
    for (int texel = 0; texel < 16; ++texel)
    {
        uint8_t expected[4];
        ConvertFloatColorToRGBA32(expected, texels[texel]);
        EXPECT_EQ(0, std::memcmp(expected, bytes.data() + texel * 4, 4)) << texel;
    }
}
}
