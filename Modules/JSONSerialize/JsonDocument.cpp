// The labelled memory adapter of the JSON documents.
#include "Modules/JSONSerialize/JsonDocument.h"

static const size_t kJsonDocumentAlignment = 16;

void* JsonDocumentAllocator::Malloc(size_t size)
{
    // A request for nothing gets null without reaching the engine's allocator.
    if (size == 0)
        return nullptr;
    return KavriMalloc(size, kJsonDocumentAlignment, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
}

void* JsonDocumentAllocator::Realloc(void* block, size_t oldSize, size_t newSize)
{
    (void)oldSize;
    // Shrinking to nothing is a free, so the caller must drop the old pointer.
    if (newSize == 0)
    {
        KavriFree(block, kMemTempAlloc);
        return nullptr;
    }
    if (block == nullptr)
        return Malloc(newSize);
    return KavriRealloc(block, newSize, kJsonDocumentAlignment, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
}

void JsonDocumentAllocator::Free(void* block)
{
    // The label must match the one the block was allocated with in Malloc and Realloc.
    KavriFree(block, kMemTempAlloc);
}
