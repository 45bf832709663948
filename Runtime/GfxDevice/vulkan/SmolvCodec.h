// The SMOL-V codec: the compact, lossless form of SPIR-V in which Vulkan shader code arrives.
// Varint operands, result ids stored as differences, the most frequent opcodes renumbered.
// Self-contained: no engine state, no allocation while decoding.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>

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
