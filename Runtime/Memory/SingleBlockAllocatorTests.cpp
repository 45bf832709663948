// Single-block allocator: offsets and alignment of the plan, pointer slots set at commit, copies.
#include "Runtime/Memory/SingleBlockAllocator.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MallocAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace
{
    // Checks the planned offsets, sizes and alignments, then the pointers and contents that a
    // commit leaves behind. The structure below is the parent piece of the first test: its two
    // pointer members are the slots that the commit fills in. The other tests plan with plain
    // local variables as slots, and some never commit because the plan itself is what they check.
    struct alignas(4) Hierarchy
    {
        uint8_t header[84];
        void* elements;
        void* empty;
    };
#if KAVRI_I386_LAYOUT
    // With 4-byte pointers this is 84 + 4 + 4.
    static_assert(sizeof(Hierarchy) == 92, "test structure");
#endif
    // The element array starts at the next 16-byte boundary after the structure (96 on i386).
    constexpr uint32_t kElementsOffset = (sizeof(Hierarchy) + 15) / 16 * 16;
    // On i386 that is 96 + 480 = 576 bytes; the empty piece adds nothing.
    constexpr uint32_t kTotalSize = kElementsOffset + 48 * 10;
}

TEST(SingleBlockAllocator, StructureAndArraysShareOneAlignedBlock)
{
    MallocAllocator counting("ALLOC_SINGLEBLOCK_TEST");
    MemLabel label = GetMemoryManager().AddCustomAllocator(&counting);
    Hierarchy* hierarchy = nullptr;
    SingleBlockAllocator plan;
    EXPECT_EQ(4u, plan.GetAlignment());
    ASSERT_TRUE(plan.Reserve(&hierarchy, 1, 4));
    // The slot is given as an offset within piece 0, since the structure has no address until the
    // commit.
    ASSERT_TRUE(plan.Reserve(offsetof(Hierarchy, elements), 0, 48, 10, 16));
    ASSERT_TRUE(plan.Reserve(offsetof(Hierarchy, empty), 0, 8, 0, 4));
    EXPECT_EQ(kTotalSize, plan.GetTotalSize());
    // The structure asked for 4 and the elements for 16; the block takes the larger.
    EXPECT_EQ(16u, plan.GetAlignment());
    EXPECT_EQ(kElementsOffset, plan.GetEntry(1).offset);
    EXPECT_EQ(3, plan.GetEntryCount());
    ASSERT_TRUE(plan.Commit(label));
    ASSERT_NE(nullptr, hierarchy);
    EXPECT_EQ(1u, counting.GetNumberOfAllocations());
    EXPECT_EQ(kTotalSize, counting.GetPtrSize(hierarchy));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(hierarchy) % 16);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(hierarchy) + kElementsOffset, hierarchy->elements);
    // An empty piece still gets the offset it was planned at.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(hierarchy) + kTotalSize, hierarchy->empty);
    // The structure sits at offset 0, so its address is the block's, and this one call frees the
    // arrays too.
    KavriFree(hierarchy, label);
    EXPECT_EQ(0u, counting.GetNumberOfAllocations());
    GetMemoryManager().RemoveCustomAllocator(label);
}

TEST(SingleBlockAllocator, AlignTotalTo64RoundsTotalAndRaisesAlignment)
{
    struct Case
    {
        uint32_t total;
        uint32_t expectedTotal;
    };
    // 100 rounds up to 128, 128 is already a multiple and stays, and 0 stays 0 though the
    // alignment still rises to 64.
    static const Case kCases[] = {{100, 128}, {128, 128}, {0, 0}, {1, 64}};
    for (const Case& c : kCases)
    {
        void* slot = nullptr;
        SingleBlockAllocator plan;
        plan.Reserve(reinterpret_cast<uintptr_t>(&slot), -1, 1, c.total, 1);
        plan.AlignTotalTo64();
        EXPECT_EQ(c.expectedTotal, plan.GetTotalSize()) << c.total;
        EXPECT_EQ(64u, plan.GetAlignment());
    }
}

TEST(SingleBlockAllocator, ReserveWithCopyFillsThePieceFromTheOldArray)
{
    int oldValues[5] = {1, 2, 3, 4, 5};
    int* values = oldValues;
    char* header = nullptr;
    SingleBlockAllocator plan;
    // Three bytes leave the total off an int boundary, so the next piece has to move from offset 3
    // to 4.
    plan.Reserve(&header, 3, 1);
    // Room for 8 elements, the 5 old ones copied.
    plan.ReserveWithCopy(reinterpret_cast<uintptr_t>(&values), sizeof(int), 8, 5, alignof(int));
    // Five old elements of 4 bytes; the other three places are left unfilled.
    EXPECT_EQ(20u, plan.GetEntry(1).copySize);
    ASSERT_TRUE(plan.Commit(kMemTransform));
    EXPECT_EQ(header + 4, reinterpret_cast<char*>(values));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(i + 1, values[i]);
    // header was planned first, so it holds the block's address; values points inside the block
    // and cannot be freed.
    KavriFree(header, kMemTransform);

    SingleBlockAllocator clamped;
    int* more = oldValues;
    clamped.ReserveWithCopy(reinterpret_cast<uintptr_t>(&more), sizeof(int), 2, 5, alignof(int));
    // Only 2 of the 5 old elements fit, so 2 * 4 bytes would be copied.
    EXPECT_EQ(8u, clamped.GetEntry(0).copySize);
}

TEST(SingleBlockAllocator, PlanRefusesMoreThan64PiecesAndLateParents)
{
    void* slots[65];
    SingleBlockAllocator plan;
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(plan.Reserve(reinterpret_cast<uintptr_t>(&slots[i]), -1, 4, 1, 4));
    // Capturing starts after the 64 accepted pieces, so only the refusals are recorded.
    LogTestCapture capture;
    EXPECT_FALSE(plan.Reserve(reinterpret_cast<uintptr_t>(&slots[64]), -1, 4, 1, 4));
    // A refused piece leaves the plan as it was.
    EXPECT_EQ(64, plan.GetEntryCount());
    SingleBlockAllocator late;
    // Parent index 0 is refused because the plan is still empty and has no piece 0.
    EXPECT_FALSE(late.Reserve(0, 0, 4, 1, 4));
    ASSERT_EQ(2u, capture.listened.size());
    EXPECT_EQ("SingleBlockAllocator plan is full (64 pieces)\n", capture.listened[0].text);
    EXPECT_EQ("SingleBlockAllocator parent entry must be planned before its children\n", capture.listened[1].text);
}
