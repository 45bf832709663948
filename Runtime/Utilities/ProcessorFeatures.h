// The x86 instruction-set extensions that the processor and the operating system support,
// detected once by a static initialiser before main runs.
#pragma once

#include <cstdint>

struct ProcessorFeatures
{
    uint8_t reserved; // stays 0
    uint8_t hasFMA;
    uint8_t hasF16C;
    uint8_t hasAVX512F;
    uint8_t hasAVX2;
    uint8_t hasAVX;
    uint8_t hasSSE42;
    uint8_t hasSSE41;
    uint8_t hasSSSE3;
    uint8_t hasSSE3;
    uint8_t hasSSE2;
    uint8_t initialized;
};

// The processor queries behind detection, replaceable so detection can be tested with any answers.
struct ProcessorQueryFunctions
{
    // regs receives EAX, EBX, ECX, EDX of the leaf and sub-leaf.
    void (*cpuid)(uint32_t leaf, uint32_t subLeaf, uint32_t regs[4]);
    // Only called when the processor reports OSXSAVE.
    uint64_t (*xgetbv)(uint32_t index);
};

const ProcessorQueryFunctions& GetHostProcessorQueryFunctions();

// Fills every field of the record (the leading byte is cleared).
void DetectProcessorFeatures(ProcessorFeatures& features, const ProcessorQueryFunctions& queries);

// The process-wide record, filled during static initialisation.
const ProcessorFeatures& GetProcessorFeatures();

// Online processors, at least 1 (or the override when one is set).
int GetProcessorCount();
// Test seam: fixes the processor count; 0 removes the override.
void SetProcessorCountOverride(int count);
