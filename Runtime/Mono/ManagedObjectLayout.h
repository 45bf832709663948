// Where the engine reads managed objects directly, by address arithmetic instead of runtime calls:
// an object header of two words {class table, synchronisation}, then the first field. On the
// 32-bit product these are the runtime build's contract; the host build's runtime tests compute
// the same facts from the runtime and check them against these.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kManagedObjectHeaderSize = 2 * sizeof(void*);
// The native object pointer of an engine object's wrapper, a coroutine's or an operation's
// native pointer, a wait's seconds: the first field after the header.
inline constexpr size_t kManagedFirstFieldOffset = kManagedObjectHeaderSize;
// A string: its length in UTF-16 units (32 bits), then the units.
inline constexpr size_t kManagedStringLengthOffset = kManagedObjectHeaderSize;
inline constexpr size_t kManagedStringCharsOffset = kManagedStringLengthOffset + sizeof(int32_t);
// An array: a bounds pointer, the length (pointer-sized), then the elements.
inline constexpr size_t kManagedArrayLengthOffset = kManagedObjectHeaderSize + sizeof(void*);
inline constexpr size_t kManagedArrayDataOffset = kManagedArrayLengthOffset + sizeof(void*);
// A boxed value follows the header.
inline constexpr size_t kManagedBoxedValueOffset = kManagedObjectHeaderSize;

static_assert(sizeof(void*) != 4 || (kManagedFirstFieldOffset == 8 && kManagedStringCharsOffset == 12
    && kManagedArrayLengthOffset == 12 && kManagedArrayDataOffset == 16 && kManagedStringLengthOffset == 8
    && kManagedBoxedValueOffset == 8 && kManagedObjectHeaderSize == 8), "the 32-bit runtime's object layout");
