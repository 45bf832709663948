// The JSON document types shared by the JSON writer and reader: the labelled memory adapter and
// the value and document types built on it.
#pragma once

#include "Runtime/Memory/Allocation.h"

#include <cstddef>
#include <rapidjson/document.h>

// Stateless: every document, parser and text writer of a thread takes its memory from the
// thread's temporary allocator.
class JsonDocumentAllocator
{
public:
    static const bool kNeedFree = true;

    void* Malloc(size_t size);
    void* Realloc(void* block, size_t oldSize, size_t newSize);
    static void Free(void* block);
};

typedef rapidjson::GenericValue<rapidjson::UTF8<>, JsonDocumentAllocator> JsonValue;
typedef rapidjson::GenericDocument<rapidjson::UTF8<>, JsonDocumentAllocator, JsonDocumentAllocator> JsonDocument;
