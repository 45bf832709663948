// The SMOL-V codec: the compact, lossless form of SPIR-V in which Vulkan shader code arrives.
// Varint operands, result ids stored as differences, the most frequent opcodes renumbered.
// Self-contained: no engine state, no allocation while decoding.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The decoded module's size in bytes, or 0 for data that is not a SMOL-V stream of SPIR-V 1.0/1.1.
size_t SmolvGetDecodedSize(const void* data, size_t size);
// Decodes into the caller's buffer (at least the decoded size). Every read and write is bounded;
// false for damaged input, and the buffer then holds a partial module.
bool SmolvDecode(const void* data, size_t size, void* output, size_t outputSize);

enum SmolvEncodeFlags : uint32_t
{
    kSmolvEncodeStripDebugInfo = 1,
};
// Appends the SMOL-V form of a SPIR-V 1.0/1.1 module to output; false for damaged input (what was
// appended so far stays).
bool SmolvEncode(const void* spirv, size_t size, dynamic_array<uint8_t>& output, uint32_t flags);

// Measuring a set of SPIR-V modules and their SMOL-V forms: per opcode the instructions, SPIR-V
// words and SMOL-V bytes, the byte lengths of the varints per column, and the totals. Each record
// belongs to one caller; nothing is shared.
struct SmolvStats
{
    enum : uint32_t
    {
        kOpcodeCount = 331,
        kInstructions = 0,
        kSpirvWords = 331,
        kSmolvBytes = 662,
        // Varints by byte length 0-5: opcode and length, result type, result id and difference
        // operands, other operands.
        kOpVarintLengths = 993,
        kTypeVarintLengths = 999,
        kResultVarintLengths = 1005,
        kOtherVarintLengths = 1011,
        kTotalInstructions = 1017,
        kTotalWords = 1018,
        kTotalSmolvBytes = 1019,
        kModules = 1020,
        kCounterCount = 1021,
    };
    uint32_t counters[kCounterCount];
};

SmolvStats* SmolvStatsCreate();
void SmolvStatsDestroy(SmolvStats* stats);
// False (counters unchanged) for data that is not SPIR-V 1.0/1.1, or not SMOL-V of it.
bool SmolvStatsCountSpirv(SmolvStats* stats, const void* spirv, size_t size);
bool SmolvStatsCountSmolv(SmolvStats* stats, const void* smolv, size_t size);
// The report, to standard output or to the given stream.
void SmolvStatsPrint(const SmolvStats* stats);
void SmolvStatsPrint(const SmolvStats* stats, FILE* out);
// The opcode's name without "Op" ("#9" for numbers without one); null above 330.
const char* SmolvGetOpcodeName(uint32_t opcode);
