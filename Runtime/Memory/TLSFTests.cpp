// Tests of the TLSF pools: the pool size limits and overhead, aligned allocation, coalescing on
// free, aligned reallocation in place and by moving, and consistency under a random workload.
#include "Runtime/Memory/TLSF.h"

#include "Runtime/Utilities/BuildInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

namespace
{
// Exercises the pool functions through their public interface with GoogleTest. Most tests build a
// TLSFPool, allocate, resize or free in it, then judge the result by tlsf_check for the free lists
// and by Walk for the physical order of blocks. A recurring final check is that one block remains
// after everything is freed, which shows that the merges lost nothing. Expected sizes depend on
// the pointer size, so they are computed from the pool constants or given separately for the
// 32-bit layout.
struct WalkedBlock
{
    void* pointer;
    size_t size;
    int used;
};

// The user pointer is the vector that Walk hands to tlsf_walk_pool.
void CollectBlock(void* pointer, size_t size, int used, void* user)
{
    static_cast<std::vector<WalkedBlock>*>(user)->push_back({pointer, size, used});
}

// Lists the blocks in address order, without the sentinel. Each call also expects consistent
// physical links, so a test that only counts blocks checks those as well.
std::vector<WalkedBlock> Walk(tlsf_t tlsf)
{
    std::vector<WalkedBlock> blocks;
    EXPECT_EQ(0, tlsf_walk_pool(tlsf, CollectBlock, &blocks));
    return blocks;
}

// A pool over system memory, released with the fixture.
class TLSFPool
{
public:
    // The pool is built over m_Memory, which therefore has to be declared before m_Tlsf: members
    // are initialised in declaration order.
    explicit TLSFPool(size_t bytes) : m_Memory(memalign(16, bytes)), m_Tlsf(tlsf_create(m_Memory, bytes)) {}
    ~TLSFPool() { free(m_Memory); }
    tlsf_t Get() const { return m_Tlsf; }

private:
    void* m_Memory;
    tlsf_t m_Tlsf;
};

// A request rounded up to the pool's block step (4 bytes on the 32-bit product, 8 on the host).
constexpr size_t Step(size_t size)
{
    // Step(100) is 100 with 4-byte steps and 104 with 8-byte steps.
    return (size + kTlsfAlignSize - 1) & ~(kTlsfAlignSize - 1);
}
} // namespace

TEST(TLSF, CreateRejectsPoolSizesOutsideTheLimits)
{
    struct Case
    {
        size_t bytes;
        bool accepted;
    };
    // Rejected sizes never touch the memory, so a small buffer stands for the huge ones.
    const Case cases[] = {{0, false}, {100, false}, {kTlsfPoolOverhead - 1, false}, {kTlsfPoolSizeMin - 1, false},
        {kTlsfPoolSizeMin, true}, {kTlsfPoolSizeMin + 888, true},
        {kTlsfBlockSizeMax + kTlsfPoolOverhead + kTlsfAlignSize, false}, {0xFFFFFFFFu, false}};
    // Accepted sizes do write their control structure here, so the buffer must hold the largest of
    // them: 4,096 bytes on the 32-bit layout and 6,944 with 8-byte pointers.
    alignas(16) static char buffer[8192];
    // The limits this message has always reported on the 32-bit product.
#if KAVRI_I386_LAYOUT
    const std::string expected = "tlsf_create: Pool size must be between 3208 and 1073744956 bytes.\n";
#else
    const std::string expected = "tlsf_create: Pool size must be between " + std::to_string(kTlsfPoolSizeMin) + " and " +
        std::to_string(kTlsfPoolSizeReportedMax) + " bytes.\n";
#endif
    for (const Case& c : cases)
    {
        testing::internal::CaptureStdout();
        tlsf_t tlsf = tlsf_create(buffer, c.bytes);
        // Pushes out text still held in the stdio buffer, so that it belongs to this case's
        // capture.
        fflush(stdout);
        std::string printed = testing::internal::GetCapturedStdout();
        if (c.accepted)
        {
            EXPECT_NE(nullptr, tlsf) << c.bytes;
            EXPECT_EQ("", printed) << c.bytes;
        }
        else
        {
            EXPECT_EQ(nullptr, tlsf) << c.bytes;
            // The whole text is compared, so a change to the wording or to either reported limit
            // fails here.
            EXPECT_EQ(expected, printed) << c.bytes;
        }
    }
}

TEST(TLSF, NewPoolIsOneFreeBlockAfterTheOverhead)
{
    const size_t sizes[] = {kTlsfPoolSizeMin, kTlsfPoolSizeMin + 891, 65536, 1048576};
    for (size_t bytes : sizes)
    {
        TLSFPool pool(bytes);
        ASSERT_NE(nullptr, pool.Get());
        std::vector<WalkedBlock> blocks = Walk(pool.Get());
        ASSERT_EQ(1u, blocks.size()) << bytes;
        // Bytes beyond the last full step are left unused: the minimum plus 891 leaves 903 bytes
        // on the 32-bit layout, which are rounded down to 900.
        EXPECT_EQ((bytes - kTlsfPoolOverhead) & ~(kTlsfAlignSize - 1), blocks[0].size) << bytes;
        EXPECT_EQ(0, blocks[0].used);
        EXPECT_EQ(0, tlsf_check(pool.Get()));
    }
}

TEST(TLSF, SmallestPoolServesOneMinimumBlock)
{
    TLSFPool pool(kTlsfPoolSizeMin);
    void* p = tlsf_malloc(pool.Get(), 1);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(kTlsfBlockSizeMin, tlsf_block_size(p));
    // The first request took the only block whole, as it is too small to split, so all lists are
    // empty now.
    EXPECT_EQ(nullptr, tlsf_malloc(pool.Get(), 1));
    tlsf_free(pool.Get(), p);
    EXPECT_EQ(0, tlsf_check(pool.Get()));
}

TEST(TLSF, BlockSizeOfNullIsZero)
{
    EXPECT_EQ(0u, tlsf_block_size(nullptr));
}

TEST(TLSF, RequestsAreRoundedToTheBlockStepWithTheMinimumBlockAtLeast)
{
    struct Case
    {
        size_t request;
        size_t blockSize;
    };
    // Four-byte steps and 12 bytes at least on the 32-bit product, eight and 24 on the host.
#if KAVRI_I386_LAYOUT
    const Case cases[] = {{0, 12}, {1, 12}, {12, 12}, {13, 16}, {100, 100}, {101, 104}};
#else
    const Case cases[] = {{0, 24}, {1, 24}, {24, 24}, {25, 32}, {100, 104}, {101, 104}, {105, 112}};
#endif
    TLSFPool pool(65536);
    for (const Case& c : cases)
    {
        void* p = tlsf_malloc(pool.Get(), c.request);
        ASSERT_NE(nullptr, p);
        // The exact size can be expected because each block is cut from one large free block, and
        // the split leaves no surplus. Freeing it before the next case restores that state.
        EXPECT_EQ(c.blockSize, tlsf_block_size(p)) << c.request;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % kTlsfAlignSize);
        tlsf_free(pool.Get(), p);
    }
}

TEST(TLSF, MemalignHonoursEveryAlignment)
{
    TLSFPool pool(1 << 20);
    std::vector<void*> blocks;
    // Twelve alignments with three sizes each give 36 live blocks. With 8-byte steps, the
    // alignment of 4 is raised to 8 by the allocator.
    for (size_t alignment = 4; alignment <= 8192; alignment *= 2)
    {
        for (size_t size : {1u, 24u, 1000u})
        {
            void* p = tlsf_memalign(pool.Get(), alignment, size);
            ASSERT_NE(nullptr, p) << alignment << " " << size;
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignment) << alignment;
            EXPECT_GE(tlsf_block_size(p), size);
            // Fills the whole request, so a payload that overlapped a header would damage it and
            // show up in the checks below.
            memset(p, 0x5A, size);
            blocks.push_back(p);
        }
    }
    EXPECT_EQ(0, tlsf_check(pool.Get()));
    for (void* p : blocks)
        tlsf_free(pool.Get(), p);
    // The leading gaps cut for alignment must merge back too, not only the blocks handed out.
    EXPECT_EQ(1u, Walk(pool.Get()).size());
}

TEST(TLSF, FreeingInAnyOrderCoalescesBackToOneBlock)
{
    // The orders reach the different merge cases. In {1, 3, 0, 2}, block 1 has used neighbours and
    // stays alone, 3 joins the free rest behind it, 0 joins 1 after it, and 2 joins free blocks on
    // both sides.
    const int orders[][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {2, 0, 3, 1}};
    for (const auto& order : orders)
    {
        TLSFPool pool(65536);
        size_t initial = Walk(pool.Get())[0].size;
        void* blocks[4];
        for (void*& p : blocks)
            p = tlsf_malloc(pool.Get(), 1000);
        for (int index : order)
        {
            tlsf_free(pool.Get(), blocks[index]);
            EXPECT_EQ(0, tlsf_check(pool.Get()));
        }
        std::vector<WalkedBlock> walked = Walk(pool.Get());
        ASSERT_EQ(1u, walked.size());
        // Equal sizes show that each merge also gave back the size word of the header it removed.
        EXPECT_EQ(initial, walked[0].size);
    }
}

TEST(TLSF, SecondFreeOfABlockChangesNothing)
{
    TLSFPool pool(65536);
    void* a = tlsf_malloc(pool.Get(), 100);
    void* b = tlsf_malloc(pool.Get(), 100);
    tlsf_free(pool.Get(), a);
    // Block a starts the pool and is followed by the used b, so the first free merged it with
    // nothing. Its header still stands with the free flag set, and the second call returns on that
    // flag.
    tlsf_free(pool.Get(), a);
    EXPECT_EQ(0, tlsf_check(pool.Get()));
    // Three blocks are expected: a free, b used, and the free rest of the pool.
    EXPECT_EQ(2u, Walk(pool.Get()).size() - 1);
    tlsf_free(pool.Get(), b);
    EXPECT_EQ(1u, Walk(pool.Get()).size());
}

TEST(TLSF, ReallocShrinkKeepsPointerAndReturnsTheTail)
{
    TLSFPool pool(65536);
    char* p = static_cast<char*>(tlsf_memalign(pool.Get(), 16, 1000));
    void* guard = tlsf_malloc(pool.Get(), 16);
    memset(p, 7, 1000);
    void* q = tlsf_realloc_aligned(pool.Get(), p, 16, 200);
    EXPECT_EQ(p, q);
    // 200 is a multiple of both block steps, so no rounding shows.
    EXPECT_EQ(200u, tlsf_block_size(q));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(7, p[i]);
    // The cut-off tail is free and can be handed out again.
    std::vector<WalkedBlock> walked = Walk(pool.Get());
    bool tailFree = false;
    // The tail's payload starts one size word after the 200 bytes kept. Only its address is
    // compared, because its size depends on whether a free block behind it was merged in.
    for (const WalkedBlock& block : walked)
        tailFree |= block.used == 0 && static_cast<char*>(block.pointer) == p + 200 + kTlsfBlockOverhead;
    EXPECT_TRUE(tailFree);
    EXPECT_EQ(0, tlsf_check(pool.Get()));
    tlsf_free(pool.Get(), q);
    tlsf_free(pool.Get(), guard);
}

TEST(TLSF, ReallocTailSmallerThanABlockHeaderStaysWithTheBlock)
{
    TLSFPool pool(65536);
    void* p = tlsf_malloc(pool.Get(), 100);
    void* guard = tlsf_malloc(pool.Get(), 16);
    // The tail (12 bytes on the 32-bit product, 16 on the host) cannot hold a free block's header.
    void* q = tlsf_realloc_aligned(pool.Get(), p, 4, 88);
    EXPECT_EQ(p, q);
    // The block keeps its full size. On the 32-bit layout a cut at 88 would need 16 + 88 = 104
    // bytes, and the block has 100.
    EXPECT_EQ(Step(100), tlsf_block_size(q));
    tlsf_free(pool.Get(), q);
    tlsf_free(pool.Get(), guard);
}

TEST(TLSF, ReallocGrowsIntoTheFollowingFreeBlock)
{
    TLSFPool pool(65536);
    char* p = static_cast<char*>(tlsf_malloc(pool.Get(), 100));
    memset(p, 3, 100);
    // The rest of the pool follows p and is free. On the 32-bit layout the merge gives 100 +
    // 62,236 + 4 = 62,340 bytes, of which 4,000 are kept and the tail is listed again.
    void* q = tlsf_realloc_aligned(pool.Get(), p, 4, 4000);
    EXPECT_EQ(p, q);
    EXPECT_GE(tlsf_block_size(q), 4000u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(3, p[i]);
    EXPECT_EQ(0, tlsf_check(pool.Get()));
    tlsf_free(pool.Get(), q);
}

TEST(TLSF, ReallocMovesWhenTheNeighbourIsUsedOrTheAlignmentDiffers)
{
    TLSFPool pool(65536);
    char* p = static_cast<char*>(tlsf_malloc(pool.Get(), 100));
    void* neighbour = tlsf_malloc(pool.Get(), 100);
    // Every byte differs from the others, so a copy that was shifted or cut short would be
    // noticed.
    for (int i = 0; i < 100; ++i)
        p[i] = char(i);
    // The used neighbour rules out growth in place, so the content is copied to a new block.
    char* grown = static_cast<char*>(tlsf_realloc_aligned(pool.Get(), p, 4, 500));
    ASSERT_NE(nullptr, grown);
    EXPECT_NE(p, grown);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(char(i), grown[i]);

    // The block is large enough for 50 bytes, so only the alignment can force a move, and then
    // just the 50 requested bytes are copied.
    char* realigned = static_cast<char*>(tlsf_realloc_aligned(pool.Get(), grown, 4096, 50));
    ASSERT_NE(nullptr, realigned);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(realigned) % 4096);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(char(i), realigned[i]);
    EXPECT_EQ(0, tlsf_check(pool.Get()));
    tlsf_free(pool.Get(), realigned);
    tlsf_free(pool.Get(), neighbour);
    EXPECT_EQ(1u, Walk(pool.Get()).size());
}

TEST(TLSF, ReallocFailureLeavesTheBlockUntouched)
{
    TLSFPool pool(8192);
    char* p = static_cast<char*>(tlsf_malloc(pool.Get(), 100));
    void* neighbour = tlsf_malloc(pool.Get(), 100);
    memset(p, 9, 100);
    // The request exceeds the whole pool, so the allocation for the move fails before anything is
    // copied or freed.
    EXPECT_EQ(nullptr, tlsf_realloc_aligned(pool.Get(), p, 4, 100000));
    EXPECT_EQ(Step(100), tlsf_block_size(p));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(9, p[i]);
    tlsf_free(pool.Get(), p);
    tlsf_free(pool.Get(), neighbour);
}

TEST(TLSF, ReallocOfSizeZeroFreesAndOfNullAllocates)
{
    TLSFPool pool(65536);
    void* p = tlsf_realloc_aligned(pool.Get(), nullptr, 64, 100);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 64);
    EXPECT_EQ(nullptr, tlsf_realloc_aligned(pool.Get(), p, 64, 0));
    // A single block shows that the call with size 0 really freed p, since the null it returned
    // would look the same for a failure.
    EXPECT_EQ(1u, Walk(pool.Get()).size());
}

TEST(TLSF, RequestsAboveTheLargestBlockFail)
{
    TLSFPool pool(65536);
    // The first three are refused by the size limit before any list is searched. 70000 is a valid
    // size, but no block in this pool is that large.
    const size_t sizes[] = {kTlsfBlockSizeMax, kTlsfBlockSizeMax + 1, 0xFFFFFFF0u, 70000};
    for (size_t size : sizes)
    {
        EXPECT_EQ(nullptr, tlsf_malloc(pool.Get(), size)) << size;
        EXPECT_EQ(nullptr, tlsf_memalign(pool.Get(), 64, size)) << size;
    }
    EXPECT_EQ(0, tlsf_check(pool.Get()));
}

TEST(TLSF, RandomWorkloadKeepsBlocksDisjointAndThePoolConsistent)
{
    TLSFPool pool(1 << 20);
    // The fixed seed repeats the same sequence of operations on every run, so a failing step can
    // be reproduced.
    std::mt19937 random(1234);
    struct Live
    {
        unsigned char* pointer;
        size_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 4000; ++step)
    {
        // About two steps in three allocate, so the pool fills up over time and failed allocations
        // become part of the test.
        bool allocate = live.empty() || random() % 3 != 0;
        if (allocate)
        {
            // Mixes many small requests with some of up to 19,999 bytes; zero can occur as well.
            // The alignments below run from 4 to 4 << 5 = 128.
            size_t size = random() % 3 == 0 ? random() % 20000 : random() % 300;
            size_t alignment = size_t(4) << (random() % 6);
            unsigned char* p = static_cast<unsigned char*>(tlsf_memalign(pool.Get(), alignment, size));
            // A full pool is an expected outcome, so the step is skipped and nothing is recorded.
            if (p == nullptr)
                continue;
            ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignment);
            // The low byte of the step marks the block, so an overwrite by a block with a
            // different mark is caught when this one is next checked.
            unsigned char fill = static_cast<unsigned char>(step);
            memset(p, fill, size);
            live.push_back({p, size, fill});
        }
        else
        {
            size_t index = random() % live.size();
            Live entry = live[index];
            // The content is verified before the block is resized or freed, while it still has to
            // be intact.
            for (size_t i = 0; i < entry.size; ++i)
                ASSERT_EQ(entry.fill, entry.pointer[i]) << "block overwritten at step " << step;
            if (random() % 4 == 0)
            {
                size_t size = random() % 2000;
                unsigned char* q = static_cast<unsigned char*>(tlsf_realloc_aligned(pool.Get(), entry.pointer, 16, size));
                if (q != nullptr && size != 0)
                {
                    // Only the bytes common to the old and new size are promised to survive; the
                    // rest is refilled below.
                    size_t kept = size < entry.size ? size : entry.size;
                    for (size_t i = 0; i < kept; ++i)
                        ASSERT_EQ(entry.fill, q[i]);
                    memset(q, entry.fill, size);
                    live[index] = {q, size, entry.fill};
                    continue;
                }
                // The reallocation has already freed the block, so only the record is dropped. A
                // null for any other size leaves the old block in place, and it goes on to the
                // normal free below.
                if (size == 0)
                {
                    live.erase(live.begin() + index);
                    continue;
                }
            }
            tlsf_free(pool.Get(), entry.pointer);
            live.erase(live.begin() + index);
        }
        if (step % 500 == 0)
        {
            ASSERT_EQ(0, tlsf_check(pool.Get())) << step;
        }
    }
    for (const Live& entry : live)
        tlsf_free(pool.Get(), entry.pointer);
    EXPECT_EQ(0, tlsf_check(pool.Get()));
    // All sizes and alignments used must have merged back into one block, whatever order the
    // blocks were freed in.
    EXPECT_EQ(1u, Walk(pool.Get()).size());
}
