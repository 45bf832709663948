// The vector row kernels against the scalar reference: every direct packed pair, every float and
// half pair, on random rows of awkward lengths and offsets, at every kernel level this processor
// runs; and every half and a sweep of float bit patterns through the half kernels.
#include "Runtime/Images/PixelRowKernels.h"

#include "Runtime/Images/FloatPixelConverters.h"
#include "Runtime/Images/PackedPixelConverters.h"
#include "Runtime/Images/PixelFormatInfo.h"
#include "Runtime/Math/ColorConversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
    const TextureFormat kPackedFormats[] = {TextureFormat::kLuminance8, TextureFormat::kAlpha8, TextureFormat::kRGB565,
        TextureFormat::kRGB24, TextureFormat::kARGB1555, TextureFormat::kARGB4444, TextureFormat::kARGB32, TextureFormat::kBGR24,
        TextureFormat::kABGR32, TextureFormat::kRGBA4444, TextureFormat::kBGRA32, TextureFormat::kRGBA32};
    const uint32_t kCounts[] = {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 257, 1000};
    const PixelRowKernelLevel kLevels[] = {kPixelRowKernelsSSE2, kPixelRowKernelsSSSE3, kPixelRowKernelsF16C};

    // Restores the best level however the test ends.
    struct KernelLimit
    {
        explicit KernelLimit(PixelRowKernelLevel level) { SetPixelRowKernelLimit(level); }
        ~KernelLimit() { SetPixelRowKernelLimit(kPixelRowKernelsF16C); }
    };

    std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(count);
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        return bytes;
    }

    // The row read from srcOffset and written at dstOffset, guard bytes before and after it.
    std::vector<uint8_t> RunRowAt(BlitRowFunc func, const std::vector<uint8_t>& src, size_t srcOffset, uint32_t count, size_t dstBytes,
        size_t dstOffset, PixelRowKernelLevel level)
    {
        KernelLimit limit(level);
        std::vector<uint8_t> dst(dstOffset + dstBytes + 1, 0xCD);
        BlitRowArgs args = {};
        args.src = src.data() + srcOffset;
        args.dst = dst.data() + dstOffset;
        args.count = count;
        func(args);
        for (size_t i = 0; i < dstOffset; ++i)
            EXPECT_EQ(dst[i], 0xCD) << "wrote before the row";
        EXPECT_EQ(dst.back(), 0xCD) << "wrote past the row";
        return dst;
    }

    // The row at a 1-byte offset (unaligned) with a guard byte after it.
    std::vector<uint8_t> RunRow(BlitRowFunc func, const std::vector<uint8_t>& src, uint32_t count, size_t dstBytes, PixelRowKernelLevel level)
    {
        return RunRowAt(func, src, 1, count, dstBytes, 1, level);
    }

    void ExpectLevelsMatchReference(BlitRowFunc func, int32_t srcPixelBytes, int32_t dstPixelBytes, const char* what)
    {
        for (uint32_t count : kCounts)
        {
            const std::vector<uint8_t> src = RandomBytes(size_t(count) * srcPixelBytes + 1, count * 7919u + uint32_t(srcPixelBytes));
            const size_t dstBytes = size_t(count) * dstPixelBytes;
            const std::vector<uint8_t> reference = RunRow(func, src, count, dstBytes, kPixelRowKernelsScalar);
            for (PixelRowKernelLevel level : kLevels)
            {
                if (level > GetPixelRowKernelLevel())
                    continue;
                EXPECT_EQ(RunRow(func, src, count, dstBytes, level), reference) << what << " count " << count << " level " << level;
            }
        }
    }
}

TEST(PixelRowKernels, EveryDirectPackedPairMatchesTheScalarReference)
{
    for (TextureFormat from : kPackedFormats)
        for (TextureFormat to : kPackedFormats)
        {
            BlitRowFunc func = GetPackedRowFunc(0, from, to);
            if (func == nullptr)
                continue;
            const std::string what = std::to_string(ToInt(from)) + "->" + std::to_string(ToInt(to));
            ExpectLevelsMatchReference(func, GetPixelFormatInfo(from).bytesPerPixel, GetPixelFormatInfo(to).bytesPerPixel, what.c_str());
        }
}

TEST(PixelRowKernels, EveryFloatPairMatchesTheScalarReference)
{
    const int32_t bytes[kFloatKindCount] = {4, 8, 12, 16, 16, 2, 4, 8};
    for (int s = 0; s < kFloatKindCount; ++s)
        for (int d = 0; d < kFloatKindCount; ++d)
        {
            BlitRowFunc func = GetFloatToFloatRowFunc(FloatFormatKind(s), FloatFormatKind(d));
            if (func == nullptr)
                continue;
            const std::string what = "float kind " + std::to_string(s) + "->" + std::to_string(d);
            ExpectLevelsMatchReference(func, bytes[s], bytes[d], what.c_str());
        }
}

TEST(PixelRowKernels, EveryHalfWidensExactlyAtEveryLevel)
{
    std::vector<uint16_t> halves(65536);
    for (uint32_t h = 0; h < 65536; ++h)
        halves[h] = uint16_t(h);
    for (PixelRowKernelLevel level : kLevels)
    {
        if (level > GetPixelRowKernelLevel())
            continue;
        KernelLimit limit(level);
        std::vector<uint32_t> bits(65536, 0);
        ASSERT_EQ(HalfToFloatBitsFast(reinterpret_cast<const uint8_t*>(halves.data()), reinterpret_cast<uint8_t*>(bits.data()), 65536), 65536u);
        for (uint32_t h = 0; h < 65536; ++h)
            ASSERT_EQ(bits[h], HalfToFloatBits(uint16_t(h))) << std::hex << "half 0x" << h << " level " << level;
    }
}

// Every exponent with mantissas at the rounding boundaries (the tie, either side of it, the
// extremes) and random ones, both signs: the cases where a vector formula parts from the table.
TEST(PixelRowKernels, FloatBitsNarrowLikeTheTableAtEveryLevel)
{
    std::vector<uint32_t> bits;
    std::mt19937 random(5);
    const uint32_t mantissas[] = {0, 1, 0xFFF, 0x1000, 0x1001, 0x7FF000, 0x7FFFFF, 0x400000, 0x2000, 0x1FFF};
    for (uint32_t sign = 0; sign < 2; ++sign)
        for (uint32_t e = 0; e < 256; ++e)
        {
            for (uint32_t m : mantissas)
                bits.push_back(sign << 31 | e << 23 | m);
            for (int k = 0; k < 16; ++k)
                bits.push_back(sign << 31 | e << 23 | (random() & 0x7FFFFF));
        }
    for (int k = 0; k < 100000; ++k)
        bits.push_back(uint32_t(random()));
    while (bits.size() % 8 != 0)
        bits.push_back(0);
    for (PixelRowKernelLevel level : kLevels)
    {
        if (level > GetPixelRowKernelLevel())
            continue;
        KernelLimit limit(level);
        std::vector<uint16_t> halves(bits.size());
        ASSERT_EQ(FloatBitsToHalfFast(reinterpret_cast<const uint8_t*>(bits.data()), reinterpret_cast<uint8_t*>(halves.data()), uint32_t(bits.size())),
            uint32_t(bits.size()));
        for (size_t i = 0; i < bits.size(); ++i)
            ASSERT_EQ(halves[i], FloatBitsToHalf(bits[i])) << std::hex << "float bits 0x" << bits[i] << " level " << level;
    }
}

TEST(PixelRowKernels, ScalarLimitTurnsEveryKernelOff)
{
    KernelLimit limit(kPixelRowKernelsScalar);
    const std::vector<uint8_t> src = RandomBytes(64, 1);
    std::vector<uint8_t> dst(256);
    const uint8_t order[4] = {3, 0, 1, 2};
    EXPECT_EQ(GetPixelRowKernelLevel(), kPixelRowKernelsScalar);
    EXPECT_EQ(SwizzleByteQuadsFast(src.data(), dst.data(), 16, order), 0u);
    EXPECT_EQ(RGB565ToARGB32Fast(src.data(), dst.data(), 16), 0u);
    EXPECT_EQ(FloatBitsToHalfFast(src.data(), dst.data(), 16), 0u);
    EXPECT_EQ(HalfToFloatBitsFast(src.data(), dst.data(), 16), 0u);
}

namespace
{
    struct RowFunc
    {
        BlitRowFunc func;
        int32_t srcPixelBytes;
        int32_t dstPixelBytes;
        std::string what;
    };

    // Every direct packed pair and every float and half pair.
    std::vector<RowFunc> AllRowFuncs()
    {
        std::vector<RowFunc> funcs;
        for (TextureFormat from : kPackedFormats)
            for (TextureFormat to : kPackedFormats)
                if (BlitRowFunc func = GetPackedRowFunc(0, from, to))
                    funcs.push_back({func, GetPixelFormatInfo(from).bytesPerPixel, GetPixelFormatInfo(to).bytesPerPixel,
                        std::to_string(ToInt(from)) + "->" + std::to_string(ToInt(to))});
        const int32_t bytes[kFloatKindCount] = {4, 8, 12, 16, 16, 2, 4, 8};
        for (int s = 0; s < kFloatKindCount; ++s)
            for (int d = 0; d < kFloatKindCount; ++d)
                if (BlitRowFunc func = GetFloatToFloatRowFunc(FloatFormatKind(s), FloatFormatKind(d)))
                    funcs.push_back({func, bytes[s], bytes[d], "float kind " + std::to_string(s) + "->" + std::to_string(d)});
        return funcs;
    }

    std::vector<uint8_t> AsBytes(const std::vector<uint32_t>& words)
    {
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        return bytes;
    }

    // Every level this processor runs gives the scalar loop's halves for these float bits, with
    // the row read and written at each start from 0 to 3 bytes (whole blocks and the tail both).
    void ExpectHalvesLikeTheTable(const std::vector<uint32_t>& bits, const char* what)
    {
        BlitRowFunc func = GetFloatToFloatRowFunc(kFloatKindRFloat, kFloatKindRHalf);
        ASSERT_NE(func, nullptr);
        for (size_t offset = 0; offset < 4; ++offset)
        {
            std::vector<uint8_t> src(offset);
            const std::vector<uint8_t> bytes = AsBytes(bits);
            src.insert(src.end(), bytes.begin(), bytes.end());
            const uint32_t count = uint32_t(bits.size());
            for (PixelRowKernelLevel level : kLevels)
            {
                if (level > GetPixelRowKernelLevel())
                    continue;
                const std::vector<uint8_t> dst = RunRowAt(func, src, offset, count, size_t(count) * 2, offset, level);
                for (uint32_t i = 0; i < count; ++i)
                {
                    uint16_t half;
                    std::memcpy(&half, &dst[offset + size_t(i) * 2], 2);
                    ASSERT_EQ(half, FloatBitsToHalf(bits[i])) << std::hex << what << ": float bits 0x" << bits[i] << " level " << level
                                                              << " offset " << offset;
                }
            }
        }
    }
}

// Every row length from 0 to 67 (whole vector blocks, each tail length, two blocks and more) with
// the source and destination starting at every byte offset within a word.
TEST(PixelRowKernels, EveryShortLengthAndStartMatchesTheScalarReference)
{
    for (const RowFunc& row : AllRowFuncs())
        for (uint32_t count = 0; count <= 67; ++count)
        {
            const std::vector<uint8_t> src = RandomBytes(size_t(count) * row.srcPixelBytes + 3, count * 104729u + uint32_t(row.srcPixelBytes));
            const size_t dstBytes = size_t(count) * row.dstPixelBytes;
            for (size_t srcOffset = 0; srcOffset < 4; ++srcOffset)
                for (size_t dstOffset = 0; dstOffset < 4; ++dstOffset)
                {
                    const std::vector<uint8_t> reference = RunRowAt(row.func, src, srcOffset, count, dstBytes, dstOffset, kPixelRowKernelsScalar);
                    for (PixelRowKernelLevel level : kLevels)
                    {
                        if (level > GetPixelRowKernelLevel())
                            continue;
                        ASSERT_EQ(RunRowAt(row.func, src, srcOffset, count, dstBytes, dstOffset, level), reference)
                            << row.what << " count " << count << " starts " << srcOffset << "/" << dstOffset << " level " << level;
                    }
                }
        }
}

// Every value of the 16-bit packed formats, and every half, in one row through each converter
// that reads them.
TEST(PixelRowKernels, EverySixteenBitPatternMatchesTheScalarReference)
{
    std::vector<uint8_t> src(1 + 65536 * 2);
    for (uint32_t v = 0; v < 65536; ++v)
    {
        const uint16_t w = uint16_t(v);
        std::memcpy(&src[1 + v * 2], &w, 2);
    }
    for (const RowFunc& row : AllRowFuncs())
    {
        const uint32_t count = 65536 * 2 / uint32_t(row.srcPixelBytes);
        if (row.srcPixelBytes > 8)
            continue;
        const std::vector<uint8_t> reference = RunRow(row.func, src, count, size_t(count) * row.dstPixelBytes, kPixelRowKernelsScalar);
        for (PixelRowKernelLevel level : kLevels)
        {
            if (level > GetPixelRowKernelLevel())
                continue;
            ASSERT_EQ(RunRow(row.func, src, count, size_t(count) * row.dstPixelBytes, level), reference) << row.what << " level " << level;
        }
    }
}

// The floats where narrowing is easiest to get wrong, each at every position of a vector block
// and in the scalar tail: zeros, float denormals, the half subnormal range and its ties, the
// smallest normal half, the largest finite half and the overflow tie, infinities, and quiet and
// signalling NaNs whose payload sits only in the bits the narrowing drops.
TEST(PixelRowKernels, SpecialFloatsNarrowLikeTheTableInEveryLane)
{
    const uint32_t specials[] = {
        0x00000000, 0x00000001, 0x007FFFFF, 0x00800000, // zero, float denormals, the smallest normal float
        0x33000000, 0x32FFFFFF, 0x33000001, // 2^-25: the tie below the smallest half subnormal, either side
        0x33800000, 0x33C00000, 0x33BFFFFF, 0x33C00001, // 2^-24 and the tie between one and two of it
        0x387FC000, 0x387FBFFF, 0x387FFFFF, 0x38800000, // the top of the subnormal halves and the smallest normal half
        0x3F800000, 0x3F801000, 0x3F800FFF, 0x3F803000, // 1.0 and ties just above it
        0x477FE000, 0x477FEFFF, 0x477FF000, 0x477FFFFF, 0x47800000, // 65504, below and at the overflow tie, 65536
        0x7F7FFFFF, 0x7F800000, // the largest float, infinity
        0x7F800001, 0x7F800FFF, 0x7F801000, 0x7FBFFFFF, // signalling NaNs
        0x7FC00000, 0x7FC00001, 0x7FFFFFFF, // quiet NaNs
    };
    std::vector<uint32_t> bits;
    for (uint32_t sign = 0; sign < 2; ++sign)
        for (uint32_t special : specials)
            for (uint32_t lane = 0; lane < 9; ++lane)
            {
                // A block of eights around it, in range, so that each lane holds the special once.
                for (uint32_t k = 0; k < 9; ++k)
                    bits.push_back(k == lane ? (sign << 31 | special) : 0x3E800000u + k);
            }
    ExpectHalvesLikeTheTable(bits, "special");
}

// Every boundary between neighbouring finite halves (their exact midpoint, which rounds away from
// zero, and the floats either side of it) and the midpoint between the largest half and 65536.
TEST(PixelRowKernels, EveryTieBetweenNeighbouringHalvesNarrowsLikeTheTable)
{
    std::vector<uint32_t> bits;
    for (uint32_t h = 0; h < 0x7C00; ++h)
    {
        const float low = HalfToFloat(uint16_t(h));
        const float high = h == 0x7BFF ? 65536.0f : HalfToFloat(uint16_t(h + 1));
        const float middle = low + (high - low) * 0.5f; // exact: a half has far fewer digits than a float
        uint32_t m;
        std::memcpy(&m, &middle, 4);
        for (uint32_t sign = 0; sign < 2; ++sign)
        {
            bits.push_back(sign << 31 | (m - 1));
            bits.push_back(sign << 31 | m);
            bits.push_back(sign << 31 | (m + 1));
        }
    }
    ExpectHalvesLikeTheTable(bits, "tie");
}

// Two-step plans run a long row in pieces through their intermediate row: the result is the two
// converters run over the whole row, at every kernel level, for every planned pair.
TEST(PixelRowKernels, TwoStepPlansInPiecesMatchBothStepsOverTheWholeRow)
{
    const TextureFormat floatFormats[] = {TextureFormat::kRFloat, TextureFormat::kRGFloat, TextureFormat::kRGBFloat, TextureFormat::kRGBAFloat,
        TextureFormat::kARGBFloat, TextureFormat::kRHalf, TextureFormat::kRGHalf, TextureFormat::kRGBAHalf};
    struct Pair
    {
        TextureFormat from, to;
        PackedConversionPlan (*planner)(TextureFormat, TextureFormat);
    };
    std::vector<Pair> pairs;
    for (TextureFormat from : kPackedFormats)
        for (TextureFormat to : kPackedFormats)
            pairs.push_back({from, to, PlanPackedConversion});
    for (TextureFormat from : floatFormats)
    {
        for (TextureFormat to : floatFormats)
            pairs.push_back({from, to, PlanFloatConversion});
        for (TextureFormat to : kPackedFormats)
        {
            pairs.push_back({from, to, PlanFloatToPackedConversion});
            pairs.push_back({to, from, PlanPackedToFloatConversion});
        }
    }
    const uint32_t count = 5003; // pieces of every intermediate size, and a tail
    for (const Pair& pair : pairs)
    {
        PackedConversionPlan plan = pair.planner(pair.from, pair.to);
        if (!plan.IsUsable() || !plan.twoStep)
            continue;
        const size_t srcBytes = size_t(GetPixelFormatInfo(pair.from).bytesPerPixel);
        const size_t dstBytes = size_t(GetPixelFormatInfo(pair.to).bytesPerPixel);
        ASSERT_EQ(plan.sourcePixelBytes, int32_t(srcBytes));
        ASSERT_EQ(plan.destinationPixelBytes, int32_t(dstBytes));
        const std::vector<uint8_t> src = RandomBytes(count * srcBytes, uint32_t(ToInt(pair.from) * 31 + ToInt(pair.to)));
        for (PixelRowKernelLevel level : {kPixelRowKernelsScalar, kPixelRowKernelsSSE2, kPixelRowKernelsSSSE3, kPixelRowKernelsF16C})
        {
            if (level > GetPixelRowKernelLevel())
                continue;
            KernelLimit limit(level);
            std::vector<uint8_t> middle(size_t(count) * size_t(plan.scratchElementSize)), expected(count * dstBytes + 1, 0xCD);
            BlitRowArgs args = {};
            args.src = src.data();
            args.dst = middle.data();
            args.count = count;
            plan.first(args);
            args.src = middle.data();
            args.dst = expected.data();
            plan.second(args);
            std::vector<uint8_t> dst(count * dstBytes + 1, 0xCD);
            ASSERT_TRUE(plan.ConvertRow(dst.data(), src.data(), count));
            ASSERT_EQ(dst, expected) << ToInt(pair.from) << "->" << ToInt(pair.to) << " level " << level;
        }
    }
}
