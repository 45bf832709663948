// Labelled allocation: the calls every engine allocation goes through. They never throw and
// never end the process; a failure is reported and yields null.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <new>

// Allocation options: bit 0 is the may-fail bit (no out-of-memory report, overflow as warning).
enum AllocateOptions : int
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

inline constexpr size_t kDefaultMemoryAlignment = 16;

void* KavriMalloc(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
void* KavriMallocAligned(size_t size, MemLabel label, size_t alignment, const char* file, int line);
void* KavriMallocAlignedCopy(size_t size, MemLabel label, size_t alignment, const char* file, int line);
void* KavriCalloc(size_t count, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
void* KavriRealloc(void* ptr, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
void KavriFree(void* ptr, MemLabel label);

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
