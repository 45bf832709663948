// In the address-sanitizer build a one-byte overflow of a labelled block is reported even where
// the block comes from one of the engine's pools, in both allocator modes; the last byte asked for
// stays usable and a freed block is handed out whole again.
#include "Runtime/Memory/AllocationRedzone.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct RedzoneCase
{
    const char* name;
    MemLabel label;
    size_t size;
};

// Bucket, medium-bucket and heap sizes of the default label; the temp label's stack and its
// overflow past the stack.
const RedzoneCase kCases[] = {
    {"default, 1 byte", kMemDefault, 1},
    {"default, 13 bytes", kMemDefault, 13},
    {"default, 16 bytes", kMemDefault, 16},
    // 191 and 192 end inside and at the edge of the second window the tail search reads.
    {"default, 191 bytes", kMemDefault, 191},
    {"default, 192 bytes", kMemDefault, 192},
    {"default, 300 bytes", kMemDefault, 300},
    {"default, 5000 bytes", kMemDefault, 5000},
    {"temp, 13 bytes", kMemTempAlloc, 13},
    {"temp, 64 bytes", kMemTempAlloc, 64},
    {"temp, 3 MiB", kMemTempAlloc, 3 << 20},
};

void WriteOnePastTheEnd(MemoryManager* manager, MemLabel label, size_t size)
{
    volatile char* bytes = static_cast<volatile char*>(manager != nullptr ? manager->Allocate(size, 16, label, kAllocateOptionNone, __FILE__, __LINE__)
                                                                          : KAVRI_MALLOC(label, size));
    bytes[size] = 1;
}

class AllocationRedzone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!kAllocationRedzones)
            GTEST_SKIP() << "only the address-sanitizer build poisons the tails of pooled blocks";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(AllocationRedzone, OneByteOverflowOfAPooledBlockIsReported)
{
    for (const RedzoneCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(WriteOnePastTheEnd(nullptr, c.label, c.size), "use-after-poison|heap-buffer-overflow");
    }
}

TEST_F(AllocationRedzone, OneByteOverflowIsReportedUnderTheSystemAllocatorToo)
{
    for (const RedzoneCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                MemoryManager* manager = MemoryManager::CreateForTests(true, true);
                WriteOnePastTheEnd(manager, c.label, c.size);
            },
            "use-after-poison|heap-buffer-overflow");
    }
}

TEST_F(AllocationRedzone, EveryByteAskedForIsUsableAndFreedBlocksComeBackWhole)
{
    for (const RedzoneCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 3; ++round)
        {
            char* bytes = static_cast<char*>(KAVRI_MALLOC(c.label, c.size));
            ASSERT_NE(nullptr, bytes);
            memset(bytes, 0x5A, c.size);
            // Grown and shrunk: the bytes kept move with the block, the new end is usable.
            bytes = static_cast<char*>(KAVRI_REALLOC(c.label, bytes, c.size + 5));
            ASSERT_NE(nullptr, bytes);
            EXPECT_EQ(0x5A, bytes[c.size - 1]);
            memset(bytes + c.size, 0x33, 5);
            bytes = static_cast<char*>(KAVRI_REALLOC(c.label, bytes, 1));
            ASSERT_NE(nullptr, bytes);
            EXPECT_EQ(0x5A, bytes[0]);
            KAVRI_FREE(c.label, bytes);
        }
    }
}
}
