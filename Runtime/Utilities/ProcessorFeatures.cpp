// Processor feature detection through CPUID and XGETBV, the process-wide feature record and the
// processor count.
#include "Runtime/Utilities/ProcessorFeatures.h"

#include <atomic>
#include <cstddef>
#include <unistd.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

// Fills a twelve-byte feature record from CPUID and XGETBV answers, and reports the number of
// online processors. Detection reaches the processor through a pair of function pointers, so the
// same code runs with the host queries or with scripted ones. A static object's constructor runs
// it once on the process-wide record, and the getter then returns that record without a check. A
// static initialiser in another source file that reads it earlier may see all zeros, with
// initialized still 0. The processor count is separate and takes an atomic override first.
static_assert(sizeof(ProcessorFeatures) == 12, "the feature record is twelve one-byte fields");
static_assert(offsetof(ProcessorFeatures, hasFMA) == 1 && offsetof(ProcessorFeatures, hasAVX) == 5, "field order");
static_assert(offsetof(ProcessorFeatures, hasSSE2) == 10 && offsetof(ProcessorFeatures, initialized) == 11, "field order");

namespace
{
    // On other architectures the registers read as zero, so detection sees a highest leaf of 0 and
    // leaves every feature at 0.
    void HostCpuid(uint32_t leaf, uint32_t subLeaf, uint32_t regs[4])
    {
#if defined(__i386__) || defined(__x86_64__)
        unsigned int a = 0, b = 0, c = 0, d = 0;
        __cpuid_count(leaf, subLeaf, a, b, c, d);
        regs[0] = a;
        regs[1] = b;
        regs[2] = c;
        regs[3] = d;
#else
        regs[0] = regs[1] = regs[2] = regs[3] = 0;
#endif
    }

    // XGETBV returns its 64-bit value in EDX:EAX. It raises an invalid-opcode fault unless the
    // operating system has enabled XSAVE, so callers must test OSXSAVE first.
    uint64_t HostXgetbv(uint32_t index)
    {
#if defined(__i386__) || defined(__x86_64__)
        uint32_t low = 0, high = 0;
        // Spelled as bytes so that no XSAVE code-generation switch is needed.
        __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(index));
        return (static_cast<uint64_t>(high) << 32) | low;
#else
        return 0;
#endif
    }

    const ProcessorQueryFunctions kHostQueries = {HostCpuid, HostXgetbv};

    inline uint8_t Bit(uint32_t value, int bit)
    {
        return static_cast<uint8_t>((value >> bit) & 1u);
    }

    ProcessorFeatures s_ProcessorFeatures;

    struct ProcessorFeaturesInitializer
    {
        ProcessorFeaturesInitializer() { DetectProcessorFeatures(s_ProcessorFeatures, kHostQueries); }
    };
    // Exists only for its constructor, which performs the detection.
    ProcessorFeaturesInitializer s_ProcessorFeaturesInitializer;
}

const ProcessorQueryFunctions& GetHostProcessorQueryFunctions()
{
    return kHostQueries;
}

void DetectProcessorFeatures(ProcessorFeatures& features, const ProcessorQueryFunctions& queries)
{
    // Clears whatever the caller passed in, so fields that the branches below do not reach stay 0.
    features = ProcessorFeatures();
    uint32_t regs[4];
    // Leaf 0 returns the highest supported basic leaf in EAX.
    queries.cpuid(0, 0, regs);
    uint32_t highestLeaf = regs[0];
    if (highestLeaf != 0)
    {
        queries.cpuid(1, 0, regs);
        uint32_t ecx = regs[2];
        uint32_t edx = regs[3];
        features.hasSSE3 = Bit(ecx, 0);
        features.hasSSSE3 = Bit(ecx, 9);
        features.hasSSE41 = Bit(ecx, 19);
        features.hasSSE42 = Bit(ecx, 20);
        features.hasSSE2 = Bit(edx, 26);

        // AVX needs the processor (OSXSAVE, AVX) and the operating system (SSE and AVX state saved).
        if (Bit(ecx, 27) && Bit(ecx, 28))
        {
            uint64_t enabledState = queries.xgetbv(0);
            // Mask 6 is bit 1 (SSE state) plus bit 2 (AVX state), and both must be set: 7 passes,
            // while 2 or 4 alone fails.
            if ((enabledState & 6u) == 6u)
            {
                features.hasAVX = 1;
                // Leaf 7 may be asked only when the processor reports it, since a query beyond the
                // highest leaf can return unrelated data.
                if (highestLeaf > 6)
                {
                    uint32_t leaf7[4];
                    queries.cpuid(7, 0, leaf7);
                    features.hasAVX2 = Bit(leaf7[1], 5);
                    features.hasAVX512F = Bit(leaf7[1], 16);
                }
            }
        }

        features.hasF16C = Bit(ecx, 29);
        features.hasFMA = Bit(ecx, 12);
    }
    // Set even when leaf 0 reported nothing: it means that detection ran, not that a feature was
    // found.
    features.initialized = 1;
}

const ProcessorFeatures& GetProcessorFeatures()
{
    return s_ProcessorFeatures;
}

// Zero means no override.
static std::atomic<int> s_ProcessorCountOverride{0};

int GetProcessorCount()
{
    int forced = s_ProcessorCountOverride.load(std::memory_order_relaxed);
    if (forced > 0)
        return forced;
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, which becomes 1 here so that callers never get zero or a
    // negative count.
    return online < 1 ? 1 : static_cast<int>(online);
}

void SetProcessorCountOverride(int count)
{
    s_ProcessorCountOverride.store(count > 0 ? count : 0, std::memory_order_relaxed);
}
