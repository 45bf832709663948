// Labelled allocation: the calls every engine allocation goes through. They never throw and
// never end the process; a failure is reported and yields null.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/TempAllocFastPath.h"

#include <cstddef>
#include <new>

// Allocation options: bit 0 is the may-fail bit (no out-of-memory report, overflow as warning).
enum AllocateOptions : int
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

inline constexpr size_t kDefaultMemoryAlignment = 16;

// Null when memory runs out (reported as out of memory, unless options has the may-fail bit) or
// when size and alignment overflow (reported as an error, a warning with the may-fail bit).
void* KavriMallocOutOfLine(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
inline void* KavriMalloc(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    if (label.identifier == kMemTempAlloc.identifier)
    {
        if (void* p = TempAllocFastPath::TryAllocate(size, alignment))
            return p;
    }
    return KavriMallocOutOfLine(size, alignment, label, options, file, line);
}
// As KavriMalloc without options: every failure is reported, and yields null.
void* KavriMallocAligned(size_t size, MemLabel label, size_t alignment, const char* file, int line);
void* KavriMallocAlignedCopy(size_t size, MemLabel label, size_t alignment, const char* file, int line);
// Zeroed; null, reported as for KavriMalloc, also when count times size overflows.
void* KavriCalloc(size_t count, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
// A null ptr allocates; size 0 frees ptr and gives null. On failure null, reported as for
// KavriMalloc, with the old block left as it was.
void* KavriRealloc(void* ptr, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
// A null ptr does nothing.
void KavriFreeOutOfLine(void* ptr, MemLabel label);
inline void KavriFree(void* ptr, MemLabel label)
{
    if (label.identifier == kMemTempAlloc.identifier && ptr != nullptr && TempAllocFastPath::TryDeallocate(ptr))
        return;
    KavriFreeOutOfLine(ptr, label);
}

// Reports an allocation that could not be served (the memory report and the out-of-memory log
// entry); returns, it never ends the process.
void ReportOutOfMemory(size_t size, size_t alignment, MemLabel label, const char* file, int line);

// Forms with further arguments (kept for callers that pass them) ignore those arguments.
template<typename Extra>
inline void* KavriMallocAligned(size_t size, MemLabel label, size_t alignment, Extra, const char* file, int line)
{
    return KavriMallocAligned(size, label, alignment, file, line);
}
template<typename Extra, typename MoreExtra>
inline void* KavriMallocAligned(size_t size, MemLabel label, size_t alignment, Extra, MoreExtra, const char* file, int line)
{
    return KavriMallocAligned(size, label, alignment, file, line);
}
template<typename Extra>
inline void KavriFree(void* ptr, MemLabel label, Extra)
{
    KavriFree(ptr, label);
}

#define KAVRI_MALLOC(label, size) KavriMalloc((size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define KAVRI_MALLOC_ALIGNED(label, size, alignment) KavriMallocAligned((size), (label), (alignment), __FILE__, __LINE__)
#define KAVRI_CALLOC(label, count, size) KavriCalloc((count), (size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define KAVRI_REALLOC(label, ptr, size) KavriRealloc((ptr), (size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define KAVRI_FREE(label, ptr) KavriFree((ptr), (label))

// Objects under a label: KAVRI_NEW(Type, label)(constructor arguments); null when out of memory.
#define KAVRI_NEW(type, label) new (KavriMallocAligned(sizeof(type), (label), alignof(type) > kDefaultMemoryAlignment ? alignof(type) : kDefaultMemoryAlignment, __FILE__, __LINE__)) type
#define KAVRI_DELETE(ptr, label) KavriDeleteObject((ptr), (label))

template<typename T>
inline void KavriDeleteObject(T* ptr, MemLabel label)
{
    if (ptr == nullptr)
        return;
    ptr->~T();
    KavriFree(ptr, label);
}
