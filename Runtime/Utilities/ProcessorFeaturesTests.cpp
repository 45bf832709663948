// Tests of processor feature detection through a scripted CPUID/XGETBV seam, and of the processor
// count.
#include "Runtime/Utilities/ProcessorFeatures.h"

#include <gtest/gtest.h>

namespace
{
    // The scripted answers of one processor, followed by counters of the queries it received.
    // Tests fill it by position, so {13, ecx, edx, ebx, xcr0, 0, 0, 0} depends on the field order;
    // a new field means updating each of those lists.
    struct FakeProcessor
    {
        uint32_t highestLeaf;
        uint32_t leaf1Ecx, leaf1Edx;
        uint32_t leaf7Ebx;
        uint64_t xcr0;
        int leaf1Queries, leaf7Queries, xgetbvQueries;
    };
    // Global because the query function pointers carry no context argument; the fake queries read
    // their answers here and count their calls here.
    FakeProcessor s_Fake;

    void FakeCpuid(uint32_t leaf, uint32_t subLeaf, uint32_t regs[4])
    {
        // Leaves that are not scripted, and leaf 7 with a non-zero sub-leaf, answer with zeros.
        regs[0] = regs[1] = regs[2] = regs[3] = 0;
        if (leaf == 0)
            regs[0] = s_Fake.highestLeaf;
        else if (leaf == 1)
        {
            ++s_Fake.leaf1Queries;
            regs[2] = s_Fake.leaf1Ecx;
            regs[3] = s_Fake.leaf1Edx;
        }
        else if (leaf == 7 && subLeaf == 0)
        {
            ++s_Fake.leaf7Queries;
            regs[1] = s_Fake.leaf7Ebx;
        }
    }

    uint64_t FakeXgetbv(uint32_t index)
    {
        ++s_Fake.xgetbvQueries;
        // Only index 0 holds the enabled-state mask, so asking for another register would make the
        // AVX checks fail.
        return index == 0 ? s_Fake.xcr0 : 0;
    }

    const ProcessorQueryFunctions kFakeQueries = {FakeCpuid, FakeXgetbv};

    // Bit 27 is OSXSAVE and bit 28 is AVX; detection wants both before it calls XGETBV.
    const uint32_t kOsxsaveAndAvx = (1u << 27) | (1u << 28);
    const uint32_t kAllLeaf1Ecx = 0xFFFFFFFFu;
    const uint32_t kAvx2AndAvx512 = (1u << 5) | (1u << 16);

    // Replaces the whole fake, which also resets the counters. After it returns, s_Fake holds the
    // query counts of this run until the next call.
    ProcessorFeatures Detect(const FakeProcessor& processor)
    {
        s_Fake = processor;
        ProcessorFeatures features;
        // A non-zero start value proves that detection clears the leading byte rather than leaving
        // it alone.
        features.reserved = 0x55;
        DetectProcessorFeatures(features, kFakeQueries);
        return features;
    }
}

TEST(ProcessorFeatures, Leaf1BitsSetTheirFlags)
{
    // Each row sets a single CPUID bit and names the one field it may turn on, through a pointer
    // to member.
    struct Case { uint32_t ecx, edx; uint8_t ProcessorFeatures::* field; };
    const Case cases[] = {
        {1u << 0, 0, &ProcessorFeatures::hasSSE3},
        {1u << 9, 0, &ProcessorFeatures::hasSSSE3},
        {1u << 19, 0, &ProcessorFeatures::hasSSE41},
        {1u << 20, 0, &ProcessorFeatures::hasSSE42},
        {0, 1u << 26, &ProcessorFeatures::hasSSE2},
        {1u << 29, 0, &ProcessorFeatures::hasF16C},
        {1u << 12, 0, &ProcessorFeatures::hasFMA},
    };
    // Every feature field is listed, so a bit that leaks into a second field is caught too. A new
    // feature field belongs in this list.
    uint8_t ProcessorFeatures::* const all[] = {
        &ProcessorFeatures::hasFMA, &ProcessorFeatures::hasF16C, &ProcessorFeatures::hasAVX512F,
        &ProcessorFeatures::hasAVX2, &ProcessorFeatures::hasAVX, &ProcessorFeatures::hasSSE42,
        &ProcessorFeatures::hasSSE41, &ProcessorFeatures::hasSSSE3, &ProcessorFeatures::hasSSE3,
        &ProcessorFeatures::hasSSE2,
    };
    for (const Case& c : cases)
    {
        // Leaf 7 offers every bit, but no row sets OSXSAVE and AVX together, so the AVX fields
        // must all stay 0.
        ProcessorFeatures features = Detect({13, c.ecx, c.edx, 0xFFFFFFFFu, 0, 0, 0, 0});
        for (auto field : all)
            EXPECT_EQ(field == c.field ? 1 : 0, features.*field) << "ecx " << c.ecx << " edx " << c.edx;
        EXPECT_EQ(0, features.reserved);
        EXPECT_EQ(1, features.initialized);
    }
}

TEST(ProcessorFeatures, HighestLeafZeroLeavesEveryFeatureFalseWithoutAskingLeaf1)
{
    // All feature bits and the enabled state are on offer, so only the highest leaf of 0 can keep
    // the flags clear.
    ProcessorFeatures features = Detect({0, kAllLeaf1Ecx, 0xFFFFFFFFu, kAvx2AndAvx512, 7, 0, 0, 0});
    EXPECT_EQ(0, s_Fake.leaf1Queries);
    // The fields are unsigned, so a sum of 0 means that each one is 0.
    EXPECT_EQ(0, features.hasSSE2 + features.hasSSE3 + features.hasAVX + features.hasFMA + features.hasAVX2);
    EXPECT_EQ(1, features.initialized);
}

TEST(ProcessorFeatures, AvxFamilyNeedsTheOperatingSystemToSaveTheAvxState)
{
    // The last column is the expected number of XGETBV calls: 1 when both leaf 1 bits are set,
    // otherwise 0. With highest leaf 6, AVX is still reported but the two leaf 7 features are not.
    struct Case { uint32_t highestLeaf; uint32_t ecx; uint64_t xcr0; uint8_t avx, avx2, avx512; int xgetbvQueries; };
    const Case cases[] = {
        {13, kOsxsaveAndAvx, 6, 1, 1, 1, 1},
        {13, kOsxsaveAndAvx, 7, 1, 1, 1, 1},
        {13, kOsxsaveAndAvx, 2, 0, 0, 0, 1}, // AVX state not enabled
        {13, kOsxsaveAndAvx, 4, 0, 0, 0, 1},
        {13, 1u << 28, 6, 0, 0, 0, 0},       // no OSXSAVE: XGETBV not executed
        {13, 1u << 27, 6, 0, 0, 0, 0},
        {6, kOsxsaveAndAvx, 6, 1, 0, 0, 1},  // no leaf 7
        {7, kOsxsaveAndAvx, 6, 1, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        // Leaf 7 offers AVX2 and AVX-512F in every row, so a 0 expected for them comes from the
        // checks before leaf 7, not from missing bits.
        ProcessorFeatures features = Detect({c.highestLeaf, c.ecx, 0, kAvx2AndAvx512, c.xcr0, 0, 0, 0});
        EXPECT_EQ(c.avx, features.hasAVX) << c.highestLeaf << " " << c.ecx << " " << c.xcr0;
        EXPECT_EQ(c.avx2, features.hasAVX2) << c.highestLeaf << " " << c.ecx << " " << c.xcr0;
        EXPECT_EQ(c.avx512, features.hasAVX512F) << c.highestLeaf << " " << c.ecx << " " << c.xcr0;
        EXPECT_EQ(c.xgetbvQueries, s_Fake.xgetbvQueries);
    }
}

TEST(ProcessorFeatures, Leaf7BitsAreReadSeparately)
{
    // One leaf 7 bit at a time, with everything before it satisfied, shows that neither flag is
    // derived from the other.
    ProcessorFeatures onlyAvx2 = Detect({13, kOsxsaveAndAvx, 0, 1u << 5, 6, 0, 0, 0});
    EXPECT_EQ(1, onlyAvx2.hasAVX2);
    EXPECT_EQ(0, onlyAvx2.hasAVX512F);
    ProcessorFeatures only512 = Detect({13, kOsxsaveAndAvx, 0, 1u << 16, 6, 0, 0, 0});
    EXPECT_EQ(0, only512.hasAVX2);
    EXPECT_EQ(1, only512.hasAVX512F);
}

TEST(ProcessorFeatures, TheProcessWideRecordIsFilledBeforeMain)
{
    EXPECT_EQ(1, GetProcessorFeatures().initialized);
    // The build requires SSE2, so the processor running it has it.
    EXPECT_EQ(1, GetProcessorFeatures().hasSSE2);
}

TEST(ProcessorFeatures, ProcessorCountFollowsOverrideUntilCleared)
{
    const int overrides[] = {1, 2, 3, 64};
    for (int count : overrides)
    {
        SetProcessorCountOverride(count);
        EXPECT_EQ(count, GetProcessorCount());
    }
    SetProcessorCountOverride(0);
    // Without an override the count depends on the machine, so only the lower bound can be
    // checked.
    EXPECT_GE(GetProcessorCount(), 1);
    // A negative count is stored as 0, so it clears the override instead of being returned.
    SetProcessorCountOverride(-5);
    EXPECT_GE(GetProcessorCount(), 1);
    // The override is process-wide and must not leak into tests that run later.
    SetProcessorCountOverride(0);
}
