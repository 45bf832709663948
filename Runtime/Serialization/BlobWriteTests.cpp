// Tests of the constant-blob writer's values and offset pointers and of the chunked blob allocator.
#include "Runtime/Serialization/BlobWrite.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    template<class Array>
    std::vector<uint8_t> Bytes(const Array& blob)
    {
        return std::vector<uint8_t>(blob.begin(), blob.end());
    }

    // A blob of `length` bytes of 0xAA with one element covering all of it.
    void StartBlob(ConstantBlobWriter::Output& blob, ConstantBlobWriter& writer, uint32_t length, uint32_t cursor)
    {
        blob.resize_initialized(length, 0xAA);
        writer.PushPendingElement({0, cursor, 0, length});
    }
}

TEST(ConstantBlobWriter, WidePointersOnlyForTheThreeTargets)
{
    struct Case { int platform; bool wide; };
    const Case cases[] = {{19, true}, {24, true}, {25, true}, {-2, false}, {2, false}, {18, false}, {20, false}, {26, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.wide, UsesWidePointers(c.platform)) << c.platform;
        ConstantBlobWriter::Output blob;
        ConstantBlobWriter writer(blob, 0, c.platform);
        EXPECT_EQ(c.wide ? 8 : 4, writer.GetPointerSize()) << c.platform;
    }
}

TEST(ConstantBlobWriter, ConstructionState)
{
    ConstantBlobWriter::Output blob;
    ConstantBlobWriter writer(blob, 0x201, -2);
    EXPECT_TRUE(writer.IsPointeePending());
    EXPECT_FALSE(writer.GetShareIdenticalData());
    EXPECT_TRUE(writer.SwapsBytes());
    EXPECT_FALSE(writer.HasWidePointers());
    EXPECT_EQ(0u, writer.GetPendingElementCount());
    ConstantBlobWriter littleEndian(blob, 0x1FF, 24);
    EXPECT_FALSE(littleEndian.SwapsBytes());
}

TEST(ConstantBlobWriter, OffsetPointerLayouts)
{
    // The element's cursor is at 8 in a 20-byte blob; with alignment 4 the pointee lands at 20
    // (offset 12), with alignment 8 at 24 (offset 16).
    struct Case { uint32_t flags; int platform; uint32_t alignment; std::vector<uint8_t> expectedPointer; };
    const Case cases[] = {
        {0, 2, 4, {0x0C, 0, 0, 0}},
        {0, -2, 8, {0x10, 0, 0, 0}},
        {0x200, 2, 8, {0, 0, 0, 0x10}},
        {0, 24, 8, {0x10, 0, 0, 0, 0, 0, 0, 0}},
        {0x200, 24, 8, {0, 0, 0, 0, 0, 0, 0, 0x10}},
        {0x200, 19, 1, {0, 0, 0, 0, 0, 0, 0, 0x0C}},
    };
    for (const Case& c : cases)
    {
        ConstantBlobWriter::Output blob;
        ConstantBlobWriter writer(blob, c.flags, c.platform);
        StartBlob(blob, writer, 20, 8);
        ConstantBlobWriter::Relocation relocation = {1, 2, 3};
        int size = writer.WriteOffsetPointer(true, &relocation, c.alignment);
        ASSERT_EQ(int(c.expectedPointer.size()), size);

        std::vector<uint8_t> expected(20, 0xAA);
        std::copy(c.expectedPointer.begin(), c.expectedPointer.end(), expected.begin() + 8);
        EXPECT_EQ(expected, Bytes(blob)) << "flags " << c.flags << " platform " << c.platform;
        uint32_t target = c.alignment == 8 ? 24 : 20;
        EXPECT_EQ(8u, relocation.pointerPosition);
        EXPECT_EQ(target, relocation.targetOffset);
        EXPECT_EQ(20u, relocation.blobLengthBeforePointee);
        EXPECT_EQ(8u + size, writer.GetCurrentElement().cursor);
        EXPECT_TRUE(writer.IsPointeePending());
    }
}

TEST(ConstantBlobWriter, NullOffsetPointerStoresZeroAndTheNullRecord)
{
    ConstantBlobWriter::Output blob;
    ConstantBlobWriter writer(blob, 0, 25);
    StartBlob(blob, writer, 16, 4);
    ConstantBlobWriter::Relocation relocation = {1, 2, 3};
    EXPECT_EQ(8, writer.WriteOffsetPointer(false, &relocation, 4));
    std::vector<uint8_t> expected(16, 0xAA);
    std::fill(expected.begin() + 4, expected.begin() + 12, 0);
    EXPECT_EQ(expected, Bytes(blob));
    EXPECT_EQ(0xfffffu, relocation.pointerPosition);
    EXPECT_EQ(0xfffffu, relocation.targetOffset);
    EXPECT_EQ(0xfffffu, relocation.blobLengthBeforePointee);
    EXPECT_FALSE(writer.IsPointeePending());
}

TEST(ConstantBlobWriter, PointerPositionIsTheInnermostElementsOffsetPlusCursor)
{
    ConstantBlobWriter::Output blob;
    ConstantBlobWriter writer(blob, 0, 2);
    blob.resize_initialized(32, 0);
    writer.PushPendingElement({0, 4, 0, 16});
    writer.PushPendingElement({16, 8, 0, 16});
    ConstantBlobWriter::Relocation relocation;
    writer.WriteOffsetPointer(true, &relocation, 4);
    EXPECT_EQ(24u, relocation.pointerPosition);
    EXPECT_EQ(8, blob[24]); // 32 - 24
    EXPECT_EQ(4u, writer.GetCurrentElement().cursor - 8);
    writer.PopPendingElement();
    EXPECT_EQ(4u, writer.GetCurrentElement().cursor);
}

TEST(ConstantBlobWriter, PointerSizedValueLayouts)
{
    struct Case { uint32_t flags; int platform; std::vector<uint8_t> expected; };
    const Case cases[] = {
        {0, 2, {0x04, 0x03, 0x02, 0x01, 0xAA, 0xAA, 0xAA, 0xAA}},
        {0x200, 2, {0x01, 0x02, 0x03, 0x04, 0xAA, 0xAA, 0xAA, 0xAA}},
        {0, 24, {0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05}},
        {0x200, 24, {0x05, 0x06, 0x07, 0x08, 0x01, 0x02, 0x03, 0x04}},
    };
    for (const Case& c : cases)
    {
        ConstantBlobWriter::Output blob;
        blob.resize_initialized(12, 0xAA);
        ConstantBlobWriter writer(blob, c.flags, c.platform);
        writer.WritePointerSizedValue(2, 0x01020304u, 0x05060708u);
        std::vector<uint8_t> expected = {0xAA, 0xAA};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.resize(12, 0xAA);
        EXPECT_EQ(expected, Bytes(blob)) << c.flags << " " << c.platform;
    }
}

TEST(ConstantBlobWriter, WritesOutsideTheBlobAreRefused)
{
    LogTestCapture capture;
    ConstantBlobWriter::Output blob;
    blob.resize_initialized(6, 0xAA);
    ConstantBlobWriter writer(blob, 0, 24);
    writer.WritePointerSizedValue(0, 1, 2);
    EXPECT_EQ(std::vector<uint8_t>(6, 0xAA), Bytes(blob));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Constant blob write outside the blob\n", capture.listened[0].text);
    EXPECT_EQ(unsigned(kLogModeError), capture.listened[0].mode);
}

TEST(ChunkedBlobAllocator, StartsWithOneZeroFilledBlock)
{
    ChunkedBlobAllocator allocator(kMemSerialization, 64);
    ASSERT_EQ(1u, allocator.GetBlockCount());
    EXPECT_EQ(0u, allocator.GetBlobLength());
    EXPECT_EQ(64u, allocator.GetBlock(0).bufferSize);
    EXPECT_EQ(0u, allocator.GetBlock(0).blobPosition);
    const uint8_t* buffer = allocator.GetBlock(0).buffer;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer) % 16);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(0, buffer[i]);
}

TEST(ChunkedBlobAllocator, PaddingThatOverflowsTheBlockStartsANewBlockAtTheAlignedPosition)
{
    ChunkedBlobAllocator allocator(kMemSerialization, 256);
    uint8_t* first = static_cast<uint8_t*>(allocator.Allocate(250, 1));
    EXPECT_EQ(allocator.GetBlock(0).buffer, first);
    uint8_t* second = static_cast<uint8_t*>(allocator.Allocate(16, 8));
    ASSERT_EQ(2u, allocator.GetBlockCount());
    EXPECT_EQ(256u, allocator.GetBlock(0).usedBytes);
    EXPECT_EQ(allocator.GetBlock(1).buffer, second);
    EXPECT_EQ(256u, allocator.GetBlock(1).blobPosition);
    EXPECT_EQ(256u, allocator.GetBlock(1).bufferSize);
    EXPECT_EQ(16u, allocator.GetBlock(1).usedBytes);
    EXPECT_EQ(272u, allocator.GetBlobLength());
    EXPECT_EQ(256u, allocator.GetBlobPosition(second));
    EXPECT_EQ(249u, allocator.GetBlobPosition(first + 249));
}

TEST(ChunkedBlobAllocator, AllocatingExactlyTheRemainingSpaceStartsANewBlock)
{
    ChunkedBlobAllocator allocator(kMemSerialization, 64);
    allocator.Allocate(32, 1);
    allocator.Allocate(31, 1);
    EXPECT_EQ(1u, allocator.GetBlockCount());
    allocator.Allocate(1, 1);
    EXPECT_EQ(2u, allocator.GetBlockCount());
    EXPECT_EQ(63u, allocator.GetBlock(1).blobPosition);
}

TEST(ChunkedBlobAllocator, AlignmentHoldsRelativeToTheBlob)
{
    struct Case { uint32_t firstSize, alignment, expectedPosition; };
    const Case cases[] = {{3, 4, 4}, {5, 8, 8}, {9, 16, 16}, {16, 16, 16}, {1, 1, 1}};
    for (const Case& c : cases)
    {
        ChunkedBlobAllocator allocator(kMemSerialization, 1024);
        allocator.Allocate(c.firstSize, 1);
        void* p = allocator.Allocate(4, c.alignment);
        EXPECT_EQ(c.expectedPosition, allocator.GetBlobPosition(p)) << c.firstSize << " " << c.alignment;
    }
}

TEST(ChunkedBlobAllocator, LargeAllocationGetsABlockRoundedToTheBlockSize)
{
    ChunkedBlobAllocator allocator(kMemSerialization, 100);
    allocator.Allocate(10, 1);
    void* big = allocator.Allocate(250, 4);
    ASSERT_EQ(2u, allocator.GetBlockCount());
    EXPECT_EQ(300u, allocator.GetBlock(1).bufferSize);
    EXPECT_EQ(12u, allocator.GetBlock(1).blobPosition);
    EXPECT_EQ(12u, allocator.GetBlobPosition(big));
    EXPECT_EQ(262u, allocator.GetBlobLength());
    EXPECT_EQ(12u, allocator.GetUsedBytesUpTo(0));
    EXPECT_EQ(262u, allocator.GetUsedBytesUpTo(1));
}

TEST(ChunkedBlobAllocator, CopiesTheBlobBlockAfterBlock)
{
    ChunkedBlobAllocator allocator(kMemSerialization, 8);
    uint8_t* a = static_cast<uint8_t*>(allocator.Allocate(5, 1));
    for (int i = 0; i < 5; ++i)
        a[i] = uint8_t(i + 1);
    uint8_t* b = static_cast<uint8_t*>(allocator.Allocate(4, 4)); // pads the first block to 8
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(0x10 + i);
    dynamic_array<uint8_t> copy;
    allocator.CopyTo(copy);
    std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 0, 0, 0, 0x10, 0x11, 0x12, 0x13};
    EXPECT_EQ(expected, Bytes(copy));
    uint8_t raw[12];
    allocator.CopyTo(raw);
    EXPECT_EQ(expected, std::vector<uint8_t>(raw, raw + 12));
}

TEST(ChunkedBlobAllocator, PointerOutsideEveryBlockHasPositionZero)
{
    ChunkedBlobAllocator allocator(kMemSerialization, 16);
    int local = 0;
    EXPECT_EQ(0u, allocator.GetBlobPosition(&local));
    allocator.Free(allocator.Allocate(4, 4));
    EXPECT_EQ(4u, allocator.GetBlobLength());
}

TEST(ChunkedBlobAllocator, AppendedBlockIsZeroFilledAndTakesLaterAllocations)
{
    ChunkedBlobAllocator allocator(kMemSerialization, 32);
    allocator.Allocate(10, 1);
    ASSERT_TRUE(allocator.AppendBlock(48, 10));
    ASSERT_EQ(2u, allocator.GetBlockCount());
    const ChunkedBlobAllocator::Block& block = allocator.GetBlock(1);
    EXPECT_EQ(10u, block.blobPosition);
    EXPECT_EQ(48u, block.bufferSize);
    EXPECT_EQ(0u, block.usedBytes);
    for (uint32_t i = 0; i < block.bufferSize; ++i)
        EXPECT_EQ(0, block.buffer[i]);
    uint8_t* p = static_cast<uint8_t*>(allocator.Allocate(4, 4)); // pads 10 -> 12 inside the new block
    EXPECT_EQ(block.buffer + 2, p);
    EXPECT_EQ(12u, allocator.GetBlobPosition(p));
    EXPECT_EQ(16u, allocator.GetBlobLength());
}
