// Image records: sizes and mip counts per format family, allocation with its padding, reformat,
// clipping, edge extension, equality and the block image copies.
#include "Runtime/Images/ImageBuffer.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // Checks the size rules, the life of an image record and the block copies against worked
    // numbers. Size tests run tables of cases through the public functions, with formats given by
    // number where a name is not needed. Record tests compare pointers, strides and bytes after
    // allocating, reformatting, clipping and extending. Copy tests fill destinations with 0xEE
    // first, so a byte left alone can be told from a cleared or copied one.
    TextureFormat TF(int32_t number)
    {
        return static_cast<TextureFormat>(number);
    }

    // Frees the pixels at the end of a test, since the record itself frees nothing. Copying this
    // holder would free the same block twice, so tests take a reference to its image.
    struct OwnedImage
    {
        ImageBuffer image;
        OwnedImage(int32_t w, int32_t h, TextureFormat f) { image.Allocate(w, h, f); }
        ~OwnedImage() { KavriFree(image.m_Data, kMemNewDelete); }
    };
}

TEST(ImageSizes, ImageByteSizePerFormatFamily)
{
    // The format is a plain number so that the table can also hold values such as 9999 that stand
    // for no format.
    struct Case { int32_t w, h, format; int32_t bytes; };
    const Case cases[] = {
        // Plain pixels (RGB24 is three bytes), format 21, no format, crunched.
        {4, 4, 4, 64}, {3, 5, 3, 45}, {7, 1, 8, 21}, {2, 2, 20, 64}, {3, 2, 21, 12}, {5, 5, 0, 0}, {2, 2, 28, 0},
        {2, 2, 29, 0}, {2, 2, 64, 0}, {2, 2, 65, 0}, {4, 4, 1001, 16}, {4, 4, 9999, 0},
        // 4 x 4 blocks at sizes that are not multiples of 4.
        {4, 4, 10, 8}, {5, 5, 10, 32}, {1, 1, 12, 16}, {1, 1, 10, 8}, {6, 3, 26, 16}, {9, 9, 27, 144}, {1, 7, 24, 32},
        {5, 1, 25, 32}, {3, 3, 35, 8}, {3, 3, 36, 16},
        // ASTC blocks of every width.
        {4, 4, 48, 16}, {5, 5, 54, 64}, {6, 6, 49, 64}, {11, 11, 55, 144}, {13, 1, 56, 48}, {17, 17, 57, 144},
        {21, 10, 52, 48}, {25, 25, 59, 144},
        // PVRTC, ETC and EAC count bits over the raised size.
        {1, 1, 32, 32}, {1, 1, 30, 32}, {16, 8, 31, 32}, {32, 8, 30, 64}, {8, 8, 33, 32}, {1, 1, 34, 8}, {5, 5, 34, 13},
        {6, 6, 43, 36}, {1, 1, 47, 16}, {5, 5, 45, 13}, {5, 5, 60, 13}, {6, 6, 61, 36},
        // Zero and negative sizes.
        {0, 8, 4, 0}, {8, 0, 10, 0}, {-4, 4, 4, 0}, {0, 0, 34, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ComputeImageByteSize(c.w, c.h, TF(c.format)), c.bytes) << c.w << "x" << c.h << " format " << c.format;
    }
}

TEST(ImageSizes, SizesThatDoNotFitThirtyTwoBitsAreCaughtOnBothBuilds)
{
    // 16384 * 16384 pixels of 16 bytes are 2^28 * 2^4 = 2^32 bytes, too many for the 32-bit form,
    // which answers 0.
    EXPECT_EQ(ComputeImageByteSize64(16384, 16384, TextureFormat::kRGBAFloat), int64_t(1) << 32);
    EXPECT_EQ(ComputeImageByteSize(16384, 16384, TextureFormat::kRGBAFloat), 0);
    // About 2^29 blocks each way at 16 bytes make 2^62, which still fits the 64-bit count, so the
    // narrowing step is what yields 0.
    EXPECT_EQ(ComputeImageByteSize(0x7FFFFFFF, 0x7FFFFFFF, TextureFormat::kDXT5), 0);
    EXPECT_EQ(ComputeMipChainByteSize(16384, 16384, TextureFormat::kRGBAFloat, 15), 0);
    EXPECT_GT(ComputeMipChainByteSize64(16384, 16384, TextureFormat::kRGBAFloat, 15), int64_t(1) << 32);
}

TEST(ImageSizes, MipChainsAndCounts)
{
    EXPECT_EQ(ComputeMipChainByteSize(8, 8, TextureFormat::kRGBA32, 4), 256 + 64 + 16 + 4);
    EXPECT_EQ(ComputeFullMipChainByteSize(8, 8, TextureFormat::kRGBA32), 340);
    // Levels past 1 x 1 still cost one whole block, so three of them are 3 * 16 bytes.
    EXPECT_EQ(ComputeMipChainByteSize(1, 1, TextureFormat::kDXT5, 3), 48);
    EXPECT_EQ(ComputeMipChainByteSize(0, 8, TextureFormat::kRGBA32, 4), 0);
    EXPECT_EQ(ComputeFullMipChainByteSize(8, 0, TextureFormat::kRGBA32), 0);
    // A non-square DXT1 chain at sizes that are not multiples of 4: 8 + 8 + 8 + 8.
    EXPECT_EQ(ComputeMipChainByteSize(6, 3, TextureFormat::kDXT1, 4), 16 + 8 + 8 + 8);
    EXPECT_EQ(ComputeMipLevelByteSize(8, 8, TextureFormat::kRGBA32, 2), 16);
    // 8 >> 9 is 0 and is raised to 1, leaving a single pixel of 4 bytes.
    EXPECT_EQ(ComputeMipLevelByteSize(8, 8, TextureFormat::kRGBA32, 9), 4) << "levels stop at 1 x 1";
    // The offset of a level is the chain size before it.
    int32_t offset = 0;
    // Passing the level number as the count sums the levels before it. Level 0 starts at 0 and
    // level 1 at 40 * 24 = 960; the last round asks for level 6, one past the six levels of this
    // size.
    for (int32_t level = 0; level < 7; ++level)
    {
        EXPECT_EQ(ComputeMipChainByteSize(40, 24, TextureFormat::kETC2_RGBA8, level), offset) << level;
        offset += ComputeMipLevelByteSize(40, 24, TextureFormat::kETC2_RGBA8, level);
    }
    // A mip count read from a corrupt file costs a bounded loop; shift counts wrap at 32.
    EXPECT_EQ(ComputeMipChainByteSize64(1, 1, TextureFormat::kRGBA32, 0x7FFFFFFF), int64_t(0x7FFFFFFF) * 4);
    // The 33rd level shifts by 0 again, so it adds the full 2 x 2 image of 16 bytes.
    EXPECT_EQ(ComputeMipChainByteSize64(2, 2, TextureFormat::kRGBA32, 33),
        ComputeMipChainByteSize64(2, 2, TextureFormat::kRGBA32, 32) + 16);

    struct Count { int32_t w, h, d, levels; };
    // The cases let width, height and depth each decide the count in turn. 257 still has highest
    // bit 8, so it has as many levels as 256, and -1 read as unsigned has 32.
    const Count counts[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {256, 128, 1, 9}, {257, 1, 1, 9}, {1024, 1, 1, 11}, {1, 1, 1025, 11},
        {3, 5, 1, 3}, {-1, 1, 1, 32}, {16384, 16384, 1, 15}};
    for (const Count& c : counts)
    {
        EXPECT_EQ(ComputeMipLevelCount(c.w, c.h, c.d), c.levels) << c.w << "x" << c.h << "x" << c.d;
    }
}

TEST(ImageBuffer, AllocationPacksRowsAndZeroesThePadding)
{
    OwnedImage owned(5, 3, TextureFormat::kRGB24);
    const ImageBuffer& image = owned.image;
    ASSERT_NE(image.m_Data, nullptr);
    // Five pixels of three bytes, with no rounding of the row to a larger multiple.
    EXPECT_EQ(image.m_RowBytes, 15);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.m_Data) % 16, 0u);
    for (int32_t i = 0; i < 16; ++i)
    {
        // The three rows end at 3 * 15 = 45, so the padding begins there, at an offset that is not
        // aligned.
        EXPECT_EQ(image.m_Data[45 + i], 0) << i;
    }
    EXPECT_TRUE(image.HasData());
}

TEST(ImageBuffer, DescriptionsThatAreNotImagesHoldNoPixels)
{
    ImageBuffer image;
    // The record keeps the description it was asked for, though a block format has no bytes per
    // pixel, hence a stride of 0.
    image.Allocate(4, 4, TextureFormat::kDXT1);
    EXPECT_EQ(image.m_Format, TextureFormat::kDXT1);
    EXPECT_EQ(image.m_Width, 4);
    EXPECT_EQ(image.m_RowBytes, 0);
    EXPECT_EQ(image.m_Data, nullptr);
    // This format has a pixel size, 4 * 2 = 8 bytes a row, but is not one that image records hold,
    // so the stride is set and the pixels are not.
    image.Allocate(4, 4, TextureFormat::kR16);
    EXPECT_EQ(image.m_RowBytes, 8);
    EXPECT_EQ(image.m_Data, nullptr);
    // Mostly the numbers just outside the accepted ranges, where a shifted bound would show.
    for (int32_t code : {0, -3, 9, 10, 24, 61, 64, 1001, 1003})
    {
        EXPECT_FALSE(IsImageBufferFormat(TF(code))) << code;
    }
    uint8_t bytes[64] = {};
    struct Case { int32_t w, h; TextureFormat format; void* data; };
    // Each case spoils one thing: the pointer, the width, the format, the height, or the format by
    // having none.
    const Case cases[] = {{2, 2, TextureFormat::kRGBA32, nullptr}, {0, 2, TextureFormat::kRGBA32, bytes},
        {2, 2, TextureFormat::kLuminance8, bytes}, {2, -1, TextureFormat::kRGBA32, bytes}, {2, 2, TextureFormat::kNone, bytes}};
    for (const Case& c : cases)
    {
        image.InitWithData(c.w, c.h, 8, c.format, c.data);
        EXPECT_EQ(image.m_Data, nullptr);
        EXPECT_FALSE(image.HasData());
    }
    // The same buffer and stride with a proper description are accepted, so the refusals above
    // come from the description or the null pointer.
    image.InitWithData(2, 2, 8, TextureFormat::kRGBA32, bytes);
    EXPECT_EQ(image.m_Data, bytes);
    image.InitWithoutData(3, 1, TextureFormat::kRGBAHalf);
    EXPECT_EQ(image.m_RowBytes, 24);
    EXPECT_EQ(image.m_Data, nullptr);
}

TEST(ImageBuffer, OversizedAllocationIsRefusedWithAMessage)
{
    LogTestCapture capture;
    ImageBuffer image;
    // One row is 65536 * 4 = 262144 bytes and fits; the total of 2^34 does not, so the refusal
    // comes from the whole size. Nothing was allocated, so nothing is freed.
    image.Allocate(0x10000, 0x10000, TextureFormat::kRGBA32);
    EXPECT_EQ(image.m_Data, nullptr);
    ASSERT_EQ(capture.listened.size(), 1u);
    EXPECT_EQ(capture.listened[0].text, "Image of 65536x65536 pixels in format 4 is too large to allocate\n");
}

TEST(ImageBuffer, ReformatKeepsOrReplacesTheMemory)
{
    ImageBuffer image;
    image.Allocate(4, 4, TextureFormat::kRGBA32);
    uint8_t* first = image.m_Data;
    // The need falls from 16 * 4 + 4 = 68 to 8 * 2 + 4 = 20, and without exact a smaller need is
    // enough to stay.
    image.Reformat(2, 2, TextureFormat::kRGBA32, false);
    EXPECT_EQ(image.m_Data, first) << "smaller without exact keeps the block";
    EXPECT_EQ(image.m_RowBytes, 8);
    // The need is now measured from 20, not from the first block's real size. The check is for
    // non-null because an allocator may hand out the same address again.
    image.Reformat(4, 4, TextureFormat::kRGBA32, false);
    EXPECT_NE(image.m_Data, nullptr) << "a larger need replaces it";
    // 32 * 2 + 4 is 68 as well, so the shape changes while the block stays.
    image.Reformat(8, 2, TextureFormat::kRGBA32, true);
    uint8_t* same = image.m_Data;
    image.Reformat(8, 2, TextureFormat::kRGBA32, true);
    EXPECT_EQ(image.m_Data, same) << "need 68 equals need 68, even with exact";
    image.Reformat(4, 4, TextureFormat::kRGBA32, true);
    EXPECT_EQ(image.m_Data, same) << "4 x 4 RGBA32 also needs 68";
    // With exact a smaller need, 20 against 68, is replaced too.
    image.Reformat(2, 2, TextureFormat::kRGBA32, true);
    EXPECT_NE(image.m_Data, nullptr);
    // This also releases the last block, so the test ends without a free of its own.
    image.Reformat(2, 2, TextureFormat::kNone, false);
    EXPECT_EQ(image.m_Data, nullptr) << "no format, no pixels";
    EXPECT_FALSE(image.NeedsReformat(2, 2, TextureFormat::kNone));
    EXPECT_TRUE(image.NeedsReformat(2, 3, TextureFormat::kNone));
}

TEST(ImageBuffer, ClipSubImage)
{
    OwnedImage owned(20, 20, TextureFormat::kRGBA32);
    const ImageBuffer& image = owned.image;
    struct Case { int32_t x, y, w, h; int32_t outW, outH, startX, startY; bool hasData; };
    // A negative start moves to 0 with the requested size kept, so -5 with width 10 yields 10
    // columns. A start beyond the edge or a size of 0 or less yields an empty side, while the
    // other side keeps its clipped length.
    const Case cases[] = {
        {-5, 0, 10, 1, 10, 1, 0, 0, true}, {25, 0, 4, 4, 0, 4, 0, 0, false}, {18, 18, 5, 5, 2, 2, 18, 18, true},
        {3, 4, 5, 6, 5, 6, 3, 4, true}, {0, 0, 0, 5, 0, 5, 0, 0, false}, {5, 5, -3, 2, 0, 2, 5, 5, false},
        {0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 20, 20, 0, 0, true}, {-100, -100, 50, 50, 20, 20, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        const ImageBuffer view = image.ClipSubImage(c.x, c.y, c.w, c.h);
        EXPECT_EQ(view.m_Width, c.outW) << c.x << "," << c.y;
        EXPECT_EQ(view.m_Height, c.outH) << c.x << "," << c.y;
        // The stride stays the parent's 20 * 4 = 80, even for an empty view.
        EXPECT_EQ(view.m_RowBytes, 80);
        EXPECT_EQ(view.m_Format, TextureFormat::kRGBA32);
        EXPECT_EQ(view.m_Data, c.hasData ? image.m_Data + c.startY * 80 + c.startX * 4 : nullptr) << c.x << "," << c.y;
    }
    ImageBuffer empty;
    empty.InitWithoutData(4, 4, TextureFormat::kRGB24);
    // Clipping a record without pixels drops size and stride to 0 and keeps the format.
    const ImageBuffer none = empty.ClipSubImage(0, 0, 2, 2);
    EXPECT_EQ(none.m_Width, 0);
    EXPECT_EQ(none.m_RowBytes, 0);
    EXPECT_EQ(none.m_Format, TextureFormat::kRGB24);
}

TEST(ImageBuffer, ExtendEdgesCopiesWholePixels)
{
    OwnedImage owned(4, 4, TextureFormat::kRGBAFloat);
    ImageBuffer& image = owned.image;
    // The 256 bytes take the values 0 to 255 once each, so no two pixels look alike and a copy
    // from the wrong place is noticed.
    for (int32_t i = 0; i < 4 * 4 * 16; ++i)
        image.m_Data[i] = static_cast<uint8_t>(i);
    // A snapshot is needed because the edges are extended in place.
    std::vector<uint8_t> before(image.m_Data, image.m_Data + 256);
    image.ExtendEdges(2, 2);
    auto pixel = [&](const uint8_t* base, int x, int y) { return base + y * 64 + x * 16; };
    for (int32_t y = 0; y < 4; ++y)
    {
        for (int32_t x = 0; x < 4; ++x)
        {
            // Columns and rows from 2 on must come from index 1, the last used one.
            const int32_t sx = x < 2 ? x : 1;
            const int32_t sy = y < 2 ? y : 1;
            EXPECT_EQ(std::memcmp(pixel(image.m_Data, x, y), pixel(before.data(), sx, sy), 16), 0) << x << "," << y;
        }
    }
}

TEST(ImageBuffer, EqualsComparesDescriptionAndRows)
{
    ImageBuffer a, b;
    a.InitWithoutData(2, 2, TextureFormat::kRGBA32);
    b.InitWithoutData(2, 2, TextureFormat::kRGBA32);
    EXPECT_TRUE(a.Equals(b));
    uint8_t left[3 * 12] = {}, right[3 * 12] = {};
    for (int i = 0; i < 36; ++i)
        left[i] = right[i] = static_cast<uint8_t>(i);
    // Two 2 x 3 views with a stride of 12 bytes: the last row's spare bytes lie past the view.
    a.InitWithData(2, 3, 12, TextureFormat::kRGBA32, left);
    b.InitWithData(2, 3, 12, TextureFormat::kRGBA32, right);
    EXPECT_TRUE(a.Equals(b));
    // One side has pixels and the other none, with the same description otherwise.
    EXPECT_FALSE(a.Equals(ImageBuffer{TextureFormat::kRGBA32, 2, 3, 12, nullptr}));
    // Byte 5 lies in the second pixel of the first row. Flipping the same bit again restores the
    // buffer for the next check.
    right[5] ^= 1;
    EXPECT_FALSE(a.Equals(b));
    right[5] ^= 1;
    right[8] ^= 1; // between rows: part of the compared stride
    EXPECT_FALSE(a.Equals(b));
    right[8] ^= 1;
    right[35] ^= 1; // after the last row's pixels: not part of the image
    EXPECT_TRUE(a.Equals(b));
    b.InitWithData(2, 3, 12, TextureFormat::kBGRA32, right);
    EXPECT_FALSE(a.Equals(b));
    // Upside-down views compare their own rows.
    a.InitWithData(2, 3, -12, TextureFormat::kRGBA32, left + 24);
    // Offset 24 is the third row in memory, which is row 0 of a view with stride -12.
    b.InitWithData(2, 3, -12, TextureFormat::kRGBA32, right + 24);
    EXPECT_TRUE(a.Equals(b));
    // Byte 0 belongs to the last row of the upside-down view, so the loop must reach row 2 to find
    // the difference.
    right[0] ^= 1;
    EXPECT_FALSE(a.Equals(b));
}

TEST(BlockImages, CopyIntoALargerImageAndClearTheRest)
{
    // A 5 x 5 DXT5 image (2 x 2 blocks) into a 12 x 8 one (3 x 2 blocks).
    std::vector<uint8_t> src(2 * 2 * 16);
    // Values 1 to 64 leave no zero in the source, so copied bytes cannot pass for cleared ones.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint8_t>(i + 1);
    // At height 9 the destination has three block rows; the third has no source and must be
    // cleared whole.
    std::vector<uint8_t> dst(3 * 3 * 16, 0xEE);
    CopyBlockImage(TextureFormat::kDXT5, src.data(), 5, 5, dst.data(), 12, 9, true);
    for (int32_t row = 0; row < 3; ++row)
    {
        for (int32_t i = 0; i < 48; ++i)
        {
            // Source rows are 32 bytes apart and destination rows 48, so the first 32 bytes of
            // rows 0 and 1 are copied and the rest is zero.
            const uint8_t expected = row < 2 && i < 32 ? src[row * 32 + i] : 0;
            EXPECT_EQ(dst[row * 48 + i], expected) << row << " " << i;
        }
    }
    // Without clearing, and with 8-byte blocks: the rest stays.
    std::vector<uint8_t> dxt1(8, 0x42), wide(3 * 8, 0xEE);
    CopyBlockImage(TextureFormat::kDXT1, dxt1.data(), 4, 4, wide.data(), 12, 4, false);
    // Byte 7 ends the one copied block and byte 8 starts the first one left alone.
    EXPECT_EQ(wide[7], 0x42);
    EXPECT_EQ(wide[8], 0xEE);
    // ASTC 6 x 6 blocks: a 7 x 7 image is 2 x 2 blocks of 16 bytes.
    std::vector<uint8_t> astc(64, 0x11), astcDst(3 * 2 * 16, 0xEE);
    CopyBlockImage(TextureFormat::kASTC_RGB_6x6, astc.data(), 7, 7, astcDst.data(), 18, 12, true);
    // The destination is 3 x 2 blocks with 48 bytes a row. Byte 31 ends the second copied block,
    // byte 32 starts the cleared third, and 48 + 31 ends the copied part of the second row.
    EXPECT_EQ(astcDst[31], 0x11);
    EXPECT_EQ(astcDst[32], 0);
    EXPECT_EQ(astcDst[48 + 31], 0x11);
    // A destination smaller than the source is refused rather than overrun.
    std::vector<uint8_t> small(16, 0xEE);
    // One block of 16 bytes cannot take a source row of 32, so the call returns before it writes
    // or clears.
    CopyBlockImage(TextureFormat::kDXT5, src.data(), 5, 5, small.data(), 4, 4, true);
    EXPECT_EQ(small[0], 0xEE);
}

TEST(BlockImages, DXT1BecomesDXT5WithOpaqueAlpha)
{
    std::vector<uint8_t> dxt1(2 * 2 * 8);
    for (size_t i = 0; i < dxt1.size(); ++i)
        dxt1[i] = static_cast<uint8_t>(i);
    // Two rows of three 16-byte blocks, while the 6 x 5 source fills two blocks in each row.
    std::vector<uint8_t> dxt5(3 * 2 * 16, 0xEE);
    ConvertDXT1BlocksToDXT5(dxt1.data(), 6, 5, dxt5.data(), 12);
    for (int32_t row = 0; row < 2; ++row)
    {
        for (int32_t b = 0; b < 2; ++b)
        {
            const uint8_t* block = dxt5.data() + row * 48 + b * 16;
            for (int32_t i = 0; i < 8; ++i)
            {
                EXPECT_EQ(block[i], 0xFF);
                // The source is packed at two blocks a row, so row 1, block 0 is block 2 and
                // starts at byte 16. Its 8 bytes follow the 8 alpha bytes unchanged.
                EXPECT_EQ(block[8 + i], dxt1[(row * 2 + b) * 8 + i]);
            }
        }
        EXPECT_EQ(dxt5[row * 48 + 32], 0xEE) << "the third block of each row is not written";
    }
}
