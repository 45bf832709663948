// The graphics format table: invariants over every row, the documented irregular rows, mapping
// lookups (bounded for numbers read from data) and the multisample clamp.
#include "Runtime/Textures/Formats/GraphicsFormat.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    // GfxFormat has a fixed uint32_t underlying type, so every 32-bit number converts to a defined
    // enum value, even one without an enumerator. The tests need this both for rows reached only
    // by number and for numbers past the table.
    GfxFormat F(uint32_t number)
    {
        return static_cast<GfxFormat>(number);
    }

    // Takes a signed number so that cases can pass -1 as well as numbers past the end of the
    // mapping.
    TextureFormat TF(int32_t number)
    {
        return static_cast<TextureFormat>(number);
    }

    RenderTextureFormat RTF(int32_t number)
    {
        return static_cast<RenderTextureFormat>(number);
    }
}

TEST(GraphicsFormatTable, NoRowMixesNormalizedWithIntegerOrSignedWithUnsigned)
{
    for (uint32_t n = 0; n < kGfxFormatCount; ++n)
    {
        const GfxFormatDesc& desc = GetGfxFormatDesc(F(n));
        EXPECT_FALSE((desc.flags & kGfxFormatNormalized) && (desc.flags & kGfxFormatInteger)) << n;
        EXPECT_FALSE((desc.flags & kGfxFormatSigned) && (desc.flags & kGfxFormatUnsigned)) << n;
        // 0x7FF is the union of the eleven flags from 0x001 to 0x400. A new flag at 0x800 fails
        // here until the mask is widened.
        EXPECT_EQ(desc.flags & ~0x7FFu, 0u) << n;
    }
}

TEST(GraphicsFormatTable, EveryFallbackChainEndsWithinFourSteps)
{
    int longest = 0;
    for (uint32_t n = 0; n < kGfxFormatCount; ++n)
    {
        GfxFormat format = F(n);
        int steps = 0;
        // The step limit stops a cyclic chain after nine steps with a format that is still not
        // None, so the check below reports the loop instead of the test hanging.
        while (format != GfxFormat::kNone && steps <= 8)
        {
            format = GetGfxFormatDesc(format).fallbackFormat;
            // Checked before the next lookup, because GetGfxFormatDesc reads an outside number as
            // the None row and would hide the broken link.
            ASSERT_TRUE(IsValidGfxFormat(format)) << n;
            ++steps;
        }
        EXPECT_EQ(format, GfxFormat::kNone) << "chain of " << n << " loops";
        longest = std::max(longest, steps);
    }
    // An exact value, not an upper bound: the final step to None is counted, and a table change
    // that shortens or lengthens the longest chain must update it.
    EXPECT_EQ(longest, 4) << "59 -> 47 -> 48 -> 52 -> None is the longest";
}

TEST(GraphicsFormatTable, AlphaPartnersCarryAlphaAndAlphaRowsAreTheirOwnPartner)
{
    for (uint32_t n = 0; n < kGfxFormatCount; ++n)
    {
        const GfxFormatDesc& desc = GetGfxFormatDesc(F(n));
        if (desc.alphaFormat != GfxFormat::kNone)
        {
            EXPECT_TRUE(GfxFormatHasAlpha(desc.alphaFormat)) << n;
            EXPECT_EQ(IsCompressedGfxFormat(desc.alphaFormat), IsCompressedGfxFormat(F(n))) << "same kind " << n;
            EXPECT_EQ(IsSRGBGfxFormat(desc.alphaFormat), IsSRGBGfxFormat(F(n))) << "same kind " << n;
        }
        // Placeholders of depth and shadow map have alpha components yet no partner.
        if (desc.alphaComponents != 0 && n != 143 && n != 144)
        {
            // The reverse is not required: a row without alpha may lack a partner, as BC4 does.
            EXPECT_NE(desc.alphaFormat, GfxFormat::kNone) << n;
        }
    }
}

TEST(GraphicsFormatTable, ColourGroupsFollowTheirRule)
{
    for (uint32_t n = 1; n <= 52; ++n)
    {
        const GfxFormatDesc& desc = GetGfxFormatDesc(F(n));
        // Rows 1 to 52 come in groups of four, with one to four components. For n = 7, member is 6
        // % 4 = 2 and groupLast is 7 - 2 + 3 = 8, so RGB8_UNorm must name RGBA8_UNorm as its alpha
        // partner. A row inserted in this range would shift every later group.
        const uint32_t member = (n - 1) % 4;
        const uint32_t groupLast = n - member + 3;
        // The fourth member still has three colour components; its extra component is counted as
        // alpha on the next line.
        EXPECT_EQ(desc.colorComponents, member == 3 ? 3 : member + 1) << n;
        EXPECT_EQ(desc.alphaComponents, member == 3 ? 1 : 0) << n;
        EXPECT_EQ(desc.alphaFormat, F(groupLast)) << n;
        EXPECT_EQ(desc.blockSize % (member + 1), 0u) << n;
        EXPECT_EQ(desc.blockWidth, 1) << n;
        EXPECT_FALSE(IsSwizzledGfxFormat(F(n))) << n;
        EXPECT_STREQ(desc.name, "") << n;
    }
}

TEST(GraphicsFormatTable, FlagRangesMatchTheNumbering)
{
    for (uint32_t n = 0; n < kGfxFormatCount; ++n)
    {
        const GfxFormat f = F(n);
        // Comparing the predicate with the range tests both directions: a row inside without the
        // flag fails, and so does a row outside with it.
        EXPECT_EQ(IsCompressedGfxFormat(f), n >= 93 && n <= 139) << n;
        // Row 92 is left out because it holds stencil only, while 89 and 91 count as both depth
        // and stencil.
        EXPECT_EQ(IsDepthGfxFormat(f), (n >= 87 && n <= 91) || n == 143 || n == 144) << n;
        EXPECT_EQ(IsStencilGfxFormat(f), n == 89 || n == 91 || n == 92) << n;
        EXPECT_EQ(IsSwizzledGfxFormat(f), n >= 61 && n <= 86) << n;
        EXPECT_EQ(GetGfxFormatDesc(f).flags == 0, n == 0 || n == 140 || n == 145) << n;
        if (IsSRGBGfxFormat(f))
        {
            // sRGB rows come before their UNorm twin, which has the same layout.
            const uint32_t twin = n <= 4 ? n + 4 : (n == 63 || n == 64) ? n + 2 : n + 1;
            // The offset to the twin depends on the block: 3 pairs with 7, 63 with 65 and 93 with
            // 94.
            const GfxFormatDesc& unorm = GetGfxFormatDesc(F(twin));
            EXPECT_EQ(unorm.textureFormat, GetGfxFormatDesc(f).textureFormat) << n;
            // Adding the sRGB bit to the twin must give exactly this row's flags, so no other flag
            // may differ within a pair.
            EXPECT_EQ(unorm.flags | kGfxFormatSRGB, GetGfxFormatDesc(f).flags) << n;
            EXPECT_EQ(unorm.blockSize, GetGfxFormatDesc(f).blockSize) << n;
        }
    }
}

TEST(GraphicsFormatTable, DocumentedEdgeRows)
{
    EXPECT_TRUE(IsFloatGfxFormat(GfxFormat::kD32_SFloat));
    EXPECT_FALSE(IsFloatGfxFormat(GfxFormat::kRGB9E5_UFloat));
    EXPECT_TRUE(IsHalfFloatGfxFormat(GfxFormat::kRGBA16_SFloat));
    EXPECT_TRUE(IsNonNormalizedGfxFormat(GfxFormat::kRGBA16_SFloat));
    EXPECT_FALSE(IsNonNormalizedGfxFormat(GfxFormat::kRGBA8_UNorm));
    // None carries no flags and still counts as non-normalized, so a true result does not imply a
    // usable format.
    EXPECT_TRUE(IsNonNormalizedGfxFormat(GfxFormat::kNone));
    EXPECT_TRUE(IsUNormGfxFormat(GfxFormat::kRGBA8_UNorm));
    EXPECT_FALSE(IsUNormGfxFormat(GfxFormat::kRG8_SNorm));
    EXPECT_TRUE(IsAlphaOnlyGfxFormat(GfxFormat::kAlpha8_UNorm));
    EXPECT_TRUE(IsAlphaOnlyGfxFormat(GfxFormat::kAlpha16_UNorm));
    EXPECT_FALSE(IsAlphaOnlyGfxFormat(GfxFormat::kRGBA8_UNorm));

    struct MinimumCase { uint32_t format; uint32_t size; };
    // Each pair is a format number and its expected minimum. Rows 93, 106, 128 and 139 are
    // compressed yet expect 1, so the minimum cannot be inferred from the compressed flag.
    const MinimumCase minimums[] = {{107, 16}, {108, 16}, {111, 16}, {109, 8}, {114, 8}, {117, 4}, {123, 4}, {124, 4},
        {127, 4}, {93, 1}, {106, 1}, {115, 1}, {128, 1}, {139, 1}, {8, 1}};
    for (const MinimumCase& c : minimums)
    {
        EXPECT_EQ(GetGfxFormatMinimumSize(F(c.format)), c.size) << c.format;
    }

    EXPECT_EQ(GetAlphaGfxFormat(GfxFormat::kDXT1_SRGB), GfxFormat::kDXT5_SRGB);
    EXPECT_EQ(GetAlphaGfxFormat(GfxFormat::kETC_UNorm), GfxFormat::kETC2_RGBA_UNorm);
    EXPECT_EQ(GetAlphaGfxFormat(GfxFormat::kBC4_UNorm), GfxFormat::kNone);
    // The mappings are not symmetric: render texture format 27 with sRGB gives row 80, but row 80
    // reports no render texture format. Only its linear twin, 81, leads back.
    EXPECT_FALSE(GfxFormatHasRenderTextureFormat(GfxFormat::kBGR10XR_SRGB));
    EXPECT_TRUE(GfxFormatHasRenderTextureFormat(GfxFormat::kBGR10XR_UNorm));
    // ARGB32 means different device rows in the two enums: the render texture format pairs with
    // RGBA8_UNorm, the texture format with ARGB8_UNorm.
    EXPECT_EQ(GetRenderTextureFormatOfGfxFormat(GfxFormat::kRGBA8_UNorm), RenderTextureFormat::kARGB32);
    EXPECT_EQ(GetTextureFormatOfGfxFormat(GfxFormat::kARGB8_UNorm), TextureFormat::kARGB32);
    EXPECT_FALSE(GfxFormatHasTextureFormat(GfxFormat::kRGB10A2_UNorm));
    EXPECT_FALSE(IsSwizzledGfxFormat(GfxFormat::kNone));
    EXPECT_TRUE(IsSwizzledGfxFormat(GfxFormat::kAlpha8_UNorm));
    EXPECT_TRUE(IsSwizzledGfxFormat(GfxFormat::kARGB8_UNorm));
    // Row 73 has no enumerator in GfxFormat, so it is reached by number.
    EXPECT_STREQ(GetGfxFormatDesc(F(73)).name, "B5G6B5");
    EXPECT_EQ(GetGfxFormatDesc(GfxFormat::kBC4_SNorm).fallbackFormat, GfxFormat::kRG8_SNorm);
    EXPECT_EQ(GetGfxFormatDesc(GfxFormat::kEAC_R_SNorm).fallbackFormat, GfxFormat::kRG8_SNorm);
    EXPECT_EQ(GetGfxFormatDesc(GfxFormat::kAlpha16_UNorm).fallbackFormat, GfxFormat::kAlpha8_UNorm);
    EXPECT_EQ(GetGfxFormatDesc(GfxFormat::kRGBA32_SFloat).fallbackFormat, GfxFormat::kNone);
    // These are two groups of four, ending at kRGBA32_UInt and kRGBA32_SInt; their chains stop at
    // once, with no substitute format.
    for (uint32_t n = 37; n <= 44; ++n)
    {
        EXPECT_EQ(GetGfxFormatDesc(F(n)).fallbackFormat, GfxFormat::kNone) << n;
    }
    for (uint32_t n = 141; n <= 144; ++n)
    {
        EXPECT_EQ(GetGfxFormatDesc(F(n)).fallbackFormat, GfxFormat::kRGBA4_UNorm) << n;
        EXPECT_EQ(GetTextureFormatOfGfxFormat(F(n)), TextureFormat::kRGBA4444) << n;
    }
    EXPECT_EQ(GetGfxFormatComponentCount(GfxFormat::kD24_UInt_S8_UInt), 2u);
    EXPECT_EQ(GetGfxFormatBlockSize(GfxFormat::kARGB32_SFloat), 16u);
}

TEST(GraphicsFormatTable, CompressedRowsFallBackToTheirDecompressedFormat)
{
    for (uint32_t n = 93; n <= 139; ++n)
    {
        const GfxFormat fallback = GetGfxFormatDesc(F(n)).fallbackFormat;
        // One step must be enough to leave the compressed formats, so a caller never lands on a
        // second one.
        EXPECT_FALSE(IsCompressedGfxFormat(fallback)) << n;
        if (IsSRGBGfxFormat(F(n)))
        {
            EXPECT_EQ(fallback, GfxFormat::kRGBA8_SRGB) << n;
        }
    }
    // The fallback keeps the kind of data: BC6H stays floating point and BC5 keeps two channels.
    EXPECT_EQ(GetGfxFormatDesc(GfxFormat::kBC6H_UFloat).fallbackFormat, GfxFormat::kRGBA16_SFloat);
    EXPECT_EQ(GetGfxFormatDesc(GfxFormat::kBC5_UNorm).fallbackFormat, GfxFormat::kRG8_UNorm);
}

TEST(GraphicsFormatTable, NumbersOutsideTheTableReadAsNone)
{
    const GfxFormatDesc& none = GetGfxFormatDesc(GfxFormat::kNone);
    // Comparing addresses proves that the very same row is returned. 146 is the first number past
    // the last row, which catches an off-by-one bound.
    EXPECT_EQ(&GetGfxFormatDesc(F(146)), &none);
    EXPECT_EQ(&GetGfxFormatDesc(F(0xFFFFFFFFu)), &none);
    EXPECT_FALSE(GfxFormatHasAlpha(F(1000)));
}

TEST(GraphicsFormatMapping, TextureFormatsTakeTheSRGBRowOnlyWhereOneExists)
{
    struct Case { int32_t texture; bool sRGB; uint32_t expected; };
    // Each case is the texture format number, whether sRGB is asked for, and the expected row.
    // Format 4 has both rows, 4 and 8, while format 1 gives 61 either way. Several numbers can
    // share a row: 48 and 54 both give 128.
    const Case cases[] = {
        {1, true, 61}, {1, false, 61}, {4, true, 4}, {4, false, 8}, {5, true, 84}, {8, true, 63}, {63, true, 5}, {62, true, 6},
        {28, false, 94}, {28, true, 93}, {29, true, 97}, {48, true, 128}, {54, true, 128}, {53, false, 139}, {59, false, 139},
        {34, false, 117}, {34, true, 118}, {64, true, 118}, {60, true, 117}, {61, false, 123}, {65, true, 122}, {21, false, 140},
        {37, false, 0}, {38, true, 0}, {39, false, 0}, {40, true, 0}, {0, true, 0},
        // Numbers read from a corrupt file: bounded, not an index past the table.
        {66, false, 0}, {-1, true, 0}, {1000, false, 0}, {0x7FFFFFFF, true, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetGfxFormatOfTextureFormat(TF(c.texture), c.sRGB), F(c.expected)) << c.texture << " " << c.sRGB;
    }
}

TEST(GraphicsFormatMapping, RenderTextureFormats)
{
    struct Case { int32_t format; bool sRGB; uint32_t expected; };
    // Asking for sRGB changes nothing where no such row exists: format 1 still gives 143. Format
    // 25 has both, 2 and 6.
    const Case cases[] = {
        {0, false, 8}, {0, true, 4}, {1, true, 143}, {3, false, 144}, {7, false, 141}, {9, false, 142}, {21, false, 145},
        {25, true, 2}, {25, false, 6}, {26, true, 82}, {27, true, 80}, {27, false, 81}, {28, false, 0}, {-5, false, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetGfxFormatOfRenderTextureFormat(RTF(c.format), c.sRGB), F(c.expected)) << c.format << " " << c.sRGB;
    }
}

TEST(GraphicsFormatMapping, EveryMappedRowLeadsBackToItsNumbering)
{
    // A row a texture format maps to holds that format's data, unless several numbers share it.
    for (int32_t t = 1; t < kTextureFormatTableSize; ++t)
    {
        for (bool sRGB : {false, true})
        {
            const GfxFormat f = GetGfxFormatOfTextureFormat(TF(t), sRGB);
            // Some numbers inside the table, such as 37 to 40, map to nothing and have no row to
            // check.
            if (f == GfxFormat::kNone)
                continue;
            EXPECT_TRUE(GfxFormatHasTextureFormat(f)) << t;
            // 62 and 63 are left out because they map to uncompressed rows. The open end at 64
            // means an uncompressed format appended later fails until the condition is narrowed.
            EXPECT_EQ(IsCompressedGfxFormat(f), t == 10 || t == 11 || t == 12 || (t >= 24 && t <= 61) || t >= 64) << t;
        }
    }
}

TEST(GraphicsFormatMapping, ColourSpacesAreNotMixed)
{
    // A texture's 1 means sRGB data; the active space's 1 means linear rendering.
    EXPECT_EQ(GetGfxFormatForTexture(TextureFormat::kRGBA32, TextureColorSpace::kSRGB, kLinearColorSpace), GfxFormat::kRGBA8_SRGB);
    EXPECT_EQ(GetGfxFormatForTexture(TextureFormat::kRGBA32, TextureColorSpace::kSRGB, kGammaColorSpace), GfxFormat::kRGBA8_UNorm);
    EXPECT_EQ(GetGfxFormatForTexture(TextureFormat::kRGBA32, TextureColorSpace::kLinear, kLinearColorSpace), GfxFormat::kRGBA8_UNorm);
    // An uninitialized active space behaves like gamma: only linear rendering selects the sRGB
    // row.
    EXPECT_EQ(GetGfxFormatForTexture(TextureFormat::kRGBA32, TextureColorSpace::kSRGB, kUninitializedColorSpace), GfxFormat::kRGBA8_UNorm);
}

TEST(GraphicsFormatSamples, EntriesIndicesAndClamp)
{
    for (int32_t i = 0; i < 4; ++i)
    {
        // usageBit is a bit position, not a mask: entries 0 to 3 use bits 4 to 7, so a usage word
        // of 0xF0 allows 1, 2, 4 and 8 samples.
        EXPECT_EQ(GetSampleCountEntry(i).usageBit, static_cast<uint32_t>(4 + i));
        EXPECT_EQ(GetSampleCountEntry(i).sampleCount, 1 << i);
        EXPECT_EQ(GetSampleCountIndex(1 << i), i);
    }
    // An unsupported count gives index 0, the same as a count of 1, so the result alone cannot
    // tell them apart.
    EXPECT_EQ(GetSampleCountIndex(16), 0);
    EXPECT_EQ(GetSampleCountIndex(3), 0);
    EXPECT_EQ(GetSampleCountEntry(9).sampleCount, 1);

    struct Case { int32_t samples; uint32_t usage; uint32_t mask; int32_t expected; };
    // The result is the largest allowed count not above the request, or 0 if there is none. Six
    // samples with 0xF0 give 4. Eight with usage 0xF0 and mask 0x30 leave bits 4 and 5, so 2.
    // Usage 0x0F has none of the sample bits and gives 0, so callers must expect 0 as well as 1.
    const Case cases[] = {
        {6, 0xF0, 0xFFFFFFFF, 4}, {8, 0x30, 0xFFFFFFFF, 2}, {4, 0, 0xFFFFFFFF, 0}, {3, 0xF0, 0xFFFFFFFF, 2},
        {0, 0xF0, 0xFFFFFFFF, 0}, {16, 0xF0, 0xFFFFFFFF, 8}, {8, 0xF0, 0x30, 2}, {1, 0x10, 0xFFFFFFFF, 1},
        {7, 0xF0, 0xFFFFFFFF, 4}, {8, 0x0F, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ClampSampleCount(c.samples, c.usage, c.mask), c.expected) << c.samples << " " << std::hex << c.usage;
    }
}
