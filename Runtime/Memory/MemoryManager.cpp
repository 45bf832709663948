// TEMPORARY seed: plain C library allocation behind the labelled calls, so that every area
// builds while the memory manager is being written. Replaced whole by the memory manager.
#include "Runtime/Memory/Allocation.h"

#include <cstdlib>
#include <cstring>

void* KavriMalloc(size_t size, size_t alignment, MemLabel, int, const char*, int)
{
    if (size == 0)
        size = 1;
    size_t a = ((alignment - 1) | 15) + 1;
    void* p = nullptr;
    if (posix_memalign(&p, a, size) != 0)
        return nullptr;
    return p;
}
void* KavriMallocAligned(size_t size, MemLabel label, size_t alignment, const char* file, int line) { return KavriMalloc(size, alignment, label, 0, file, line); }
void* KavriMallocAlignedCopy(size_t size, MemLabel label, size_t alignment, const char* file, int line) { return KavriMalloc(size, alignment, label, 0, file, line); }
void* KavriCalloc(size_t count, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    void* p = KavriMalloc(count * size, alignment, label, options, file, line);
    if (p)
        memset(p, 0, count * size);
    return p;
}
void* KavriRealloc(void* ptr, size_t size, size_t, MemLabel, int, const char*, int) { return realloc(ptr, size); }
void KavriFree(void* ptr, MemLabel) { free(ptr); }
void ReportOutOfMemory(size_t, size_t, MemLabel, const char*, int) {}
