// Buffer handling behind dynamic_array: allocation, reallocation and the copy out of a foreign buffer.
#include "Runtime/Containers/DynamicArray.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstring>

#if KAVRI_I386_LAYOUT
// Supplies the untyped memory work for dynamic_array, which stores the returned pointer and new
// capacity itself and keeps the old ones on null.
static_assert(sizeof(dynamic_array<int>) == 16, "dynamic_array is {data, label, size, capacity}");
#endif

namespace DynamicArrayDetail
{
    void* Reallocate(void* data, size_t size, size_t capacityField, size_t newCapacity, size_t elementSize, size_t alignment, MemLabel label)
    {
        // Capping the byte count at half the address range stops the product from wrapping and
        // keeps the capacity clear of the top bit, which marks foreign buffers.
        if (newCapacity > (~size_t(0) >> 1) / elementSize)
        {
            ReportOutOfMemory(~size_t(0), alignment, label, __FILE__, __LINE__);
            return nullptr;
        }
        size_t bytes = newCapacity * elementSize;
        if ((capacityField & kExternalBit) != 0 || data == nullptr)
        {
            void* buffer = KavriMalloc(bytes, alignment, label, kAllocateOptionNone, __FILE__, __LINE__);
            // Only the live elements are copied, and a foreign block is not freed.
            if (buffer != nullptr && data != nullptr)
                memcpy(buffer, data, size * elementSize);
            return buffer;
        }
        return KavriRealloc(data, bytes, alignment, label, kAllocateOptionNone, __FILE__, __LINE__);
    }

    void Free(void* data, MemLabel label)
    {
        KavriFree(data, label);
    }
}
