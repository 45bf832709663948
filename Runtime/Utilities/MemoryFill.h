// Filling memory with a repeated 32-bit pattern, and the total the engine's allocators hold.
#pragma once

#include <cstddef>
#include <cstdint>

// Byte k of the range receives byte (k mod 4) of pattern in memory order.
void FillMemoryWithPattern32(void* destination, uint32_t pattern, uint64_t size);
size_t GetTotalAllocatedMemory();
