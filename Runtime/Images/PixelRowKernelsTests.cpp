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

    // The row at a 1-byte offset (unaligned) with a guard byte after it.
    std::vector<uint8_t> RunRow(BlitRowFunc func, const std::vector<uint8_t>& src, uint32_t count, size_t dstBytes, PixelRowKernelLevel level)
    {
        KernelLimit limit(level);
        std::vector<uint8_t> dst(dstBytes + 2, 0xCD);
        BlitRowArgs args = {};
        args.src = src.data() + 1;
        args.dst = dst.data() + 1;
        args.count = count;
        func(args);
        EXPECT_EQ(dst.front(), 0xCD);
        EXPECT_EQ(dst.back(), 0xCD) << "wrote past the row";
        return dst;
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
