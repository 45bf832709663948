// The program's own global operator new and delete: every C++ allocation goes through the memory
// manager under label NewDelete. They return null on failure and never throw.
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"

#include <new>

// Sends C++ allocation and release to the memory manager through two helpers that name the same
// label, kMemNewDelete. The allocating operators differ in their alignment and in the tag they
// pass as the file name, which tells single objects from arrays. The releasing operators all end
// in one Deallocate call that receives the pointer and the label alone.
static const char kOperatorNewFile[] = "Overloaded New";
static const char kOperatorNewArrayFile[] = "Overloaded New[]";

// An operator cannot know the source position of the new expression that called it, so a fixed tag
// takes the place of the file and the line is 0.
static inline void* OperatorNew(size_t size, size_t alignment, const char* file)
{
    return GetMemoryManager().Allocate(size, alignment, kMemNewDelete, kAllocateOptionNone, file, 0);
}

static inline void OperatorDelete(void* p)
{
    GetMemoryManager().Deallocate(p, kMemNewDelete);
}

void* operator new(size_t size)
{
    // The language wants a non-null pointer even for zero bytes, so a request of 0 is passed on as
    // 4, while 1 stays 1.
    return OperatorNew(size == 0 ? 4 : size, kDefaultMemoryAlignment, kOperatorNewFile);
}

void* operator new[](size_t size)
{
    return OperatorNew(size == 0 ? 4 : size, kDefaultMemoryAlignment, kOperatorNewArrayFile);
}

// As this form is noexcept, the new expression tests the result for null before it runs a
// constructor.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return OperatorNew(size, kDefaultMemoryAlignment, kOperatorNewFile);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return OperatorNew(size, kDefaultMemoryAlignment, kOperatorNewArrayFile);
}

// Over-aligned types: the same path with the type's alignment, so that no C++ block bypasses
// the manager.
void* operator new(size_t size, std::align_val_t alignment)
{
    // align_val_t is a scoped enum and needs the explicit cast; its value is the alignment in
    // bytes, so a type declared alignas(64) arrives as 64.
    return OperatorNew(size == 0 ? 4 : size, static_cast<size_t>(alignment), kOperatorNewFile);
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return OperatorNew(size == 0 ? 4 : size, static_cast<size_t>(alignment), kOperatorNewArrayFile);
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return OperatorNew(size, static_cast<size_t>(alignment), kOperatorNewFile);
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return OperatorNew(size, static_cast<size_t>(alignment), kOperatorNewArrayFile);
}

void operator delete(void* p) noexcept { OperatorDelete(p); }
void operator delete[](void* p) noexcept { OperatorDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { OperatorDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { OperatorDelete(p); }
void operator delete(void* p, size_t) noexcept { OperatorDelete(p); }
void operator delete[](void* p, size_t) noexcept { OperatorDelete(p); }
// The aligned forms must be replaced along with the aligned new: the library's own would hand a
// block of the manager to a different heap.
void operator delete(void* p, std::align_val_t) noexcept { OperatorDelete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { OperatorDelete(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { OperatorDelete(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { OperatorDelete(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { OperatorDelete(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { OperatorDelete(p); }
