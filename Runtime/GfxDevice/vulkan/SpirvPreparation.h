// Preparing a Vulkan program stage's SPIR-V before its shader module is made: decoding the
// stage's SMOL-V blob, pointing the instancing buffer's per-instance array at a length constant
// the program factory sets for the device, and turning the fragment stage's first small uniform
// buffer into push constants. The rewrites read only the instructions they need and skip every
// other one by its word count.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>

// Decodes stage `stage` of a program blob (per stage, from byte 4 + 8 x stage: the offset and
// size of its SMOL-V data, both 0 when absent) into `words`, which the caller passes empty. An
// absent stage, a stage whose data lies outside the blob, or data that does not decode leaves
// `words` empty: a partly decoded module is never handed on.
void DecodeStageSpirv(const void* blob, size_t blobSize, int stage, dynamic_array<uint32_t>& words);

// Gives the one-member instancing buffer's array of two structs a new length constant (value 2)
// and returns the index of that constant's value word, for the caller to overwrite; -1 when the
// module has no such buffer or is malformed. The header's id bound is raised by one either way.
int32_t PatchInstancingArraySize(dynamic_array<uint32_t>& words);

// Turns the first uniform buffer whose size, rounded up to 16, is at most maxPushConstantSize
// into push constants: its variable and pointer types change storage class, its binding and set
// decorations go. Returns the buffer's binding word 0x38000000 | (set & 0x7f) << 16 | binding
// with outSize the rounded size, or -1 (outSize 0, words unchanged) when nothing was converted.
int32_t ConvertUniformBufferToPushConstants(dynamic_array<uint32_t>& words, uint32_t maxPushConstantSize, uint32_t& outSize);

// Every variable decorated with descriptor set fromSet and a binding whose bit is set in
// bindingMask (bindings 0-31) is decorated with set toSet instead. Returns how many were moved, or
// -1 (words unchanged) when the module is malformed.
int32_t MoveBindingsToDescriptorSet(dynamic_array<uint32_t>& words, uint32_t fromSet, uint32_t bindingMask, uint32_t toSet);
