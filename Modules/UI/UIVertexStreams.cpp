// The UI vertex stream conversions over managed lists.
#include "Modules/UI/UIVertexStreams.h"

#include "Modules/TextRendering/TextRenderingScriptingClasses.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace
{
// These values index the attributes array that the calls receive. The four texture coordinate sets
// take 2 to 5, which is why normals start at 6; the default branches of SlotOf and ClassOf rely on
// that run of four.
enum AttributeList
{
    kPositions = 0,
    kColors = 1,
    kTexCoord0 = 2,
    kNormals = 6,
    kTangents = 7,
    kAttributeCount = 8,
};

// Starting value of each vertex that CreateUIVertexStream builds, before the attribute copies
// overwrite the parts SlotOf describes: normal along -z, opaque white, tangent along +x with w of
// -1.
const UIVertex kDefaultVertex = {{0, 0, 0}, {0, 0, -1}, {255, 255, 255, 255}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {1, 0, 0, -1}};

// A list's items array, its length, and its size cut to that length.
struct ListView
{
    void* items;
    // Slots in the backing array, which may exceed the number of items in use; 0 when there is no
    // array. Index checks go by this, loops over items go by size.
    uint32_t length;
    uint32_t size;
};

ListView ViewOf(MonoObject* list)
{
    uint32_t size = 0;
    void* items = GetManagedListItems(list, size);
    return ListView{items, items != nullptr ? GetManagedArrayLength(items) : 0, size};
}

// Where attribute k of a vertex lies and how large it is.
struct AttributeSlot
{
    size_t offset;
    size_t bytes;
};

// The byte counts must agree with the element classes ClassOf gives for the same list: 12 for a
// three-float vector, 4 for a colour, 16 for a four-float vector, 8 for a two-float one.
AttributeSlot SlotOf(int list)
{
    switch (list)
    {
        case kPositions: return {offsetof(UIVertex, position), 12};
        case kColors: return {offsetof(UIVertex, color), 4};
        case kNormals: return {offsetof(UIVertex, normal), 12};
        case kTangents: return {offsetof(UIVertex, tangent), 16};
        // The sets lie side by side, 8 bytes each: list 4 is set 2, so it starts 16 bytes into uv.
        default: return {offsetof(UIVertex, uv) + size_t(list - kTexCoord0) * 8, 8};
    }
}

ScriptingClass* ClassOf(int list)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    switch (list)
    {
        case kPositions:
        case kNormals: return reinterpret_cast<ScriptingClass*>(core.vector3);
        case kColors: return reinterpret_cast<ScriptingClass*>(core.color32);
        case kTangents: return reinterpret_cast<ScriptingClass*>(core.vector4);
        default: return reinterpret_cast<ScriptingClass*>(core.vector2);
    }
}

const char* kNullListMessage = "A vertex stream list argument is null.";

EngineString& CheckMessage()
{
    // Static, so the text returned by c_str outlives the call that made it; the next failing index
    // check overwrites it.
    static EngineString message;
    return message;
}
}

const char* CheckCreateUIVertexStream(MonoObject* vertices, MonoObject* const attributes[8], MonoObject* indices)
{
    if (vertices == nullptr || indices == nullptr)
        return kNullListMessage;
    // Starts at the largest value so that the first list replaces it. With slot counts 8, 4 and 8
    // it ends at 4: index 3 passes and index 4 is refused. A list without an array brings it to 0,
    // and then no index passes.
    uint32_t shortest = 0xFFFFFFFFu;
    for (int i = 0; i < kAttributeCount; ++i)
    {
        if (attributes[i] == nullptr)
            return kNullListMessage;
        const ListView view = ViewOf(attributes[i]);
        shortest = view.length < shortest ? view.length : shortest;
    }
    const ListView indexView = ViewOf(indices);
    const int32_t* values = indexView.items != nullptr ? static_cast<const int32_t*>(GetManagedArrayElementAddress(indexView.items, 0, 4)) : nullptr;
    for (uint32_t k = 0; k < indexView.size; ++k)
    {
        const int32_t index = values[k];
        if (index < 0 || uint32_t(index) >= shortest)
        {
            CheckMessage() = Format("Index %d at position %u of the index list lies outside the %u item slots of an attribute list.", index, k, shortest);
            return CheckMessage().c_str();
        }
    }
    return nullptr;
}

// Null tests are enough here: the split takes no indices, and it asks for its output lists at the
// size it is about to write.
const char* CheckSplitUIVertexStreams(MonoObject* vertices, MonoObject* const attributes[8])
{
    if (vertices == nullptr)
        return kNullListMessage;
    for (int i = 0; i < kAttributeCount; ++i)
    {
        if (attributes[i] == nullptr)
            return kNullListMessage;
    }
    return nullptr;
}

void CreateUIVertexStream(MonoObject* vertices, MonoObject* const attributes[8], MonoObject* indices)
{
    const ListView indexView = ViewOf(indices);
    const uint32_t n = indexView.size;
    const int32_t* values = indexView.items != nullptr ? static_cast<const int32_t*>(GetManagedArrayElementAddress(indexView.items, 0, 4)) : nullptr;
    // The vertices are put together in a temporary buffer, so a failed allocation returns before
    // the output list has been touched. With no indices the buffer stays null, and the output list
    // is still prepared for zero items below.
    UIVertex* built = n != 0 ? static_cast<UIVertex*>(KAVRI_MALLOC(kMemTempAlloc, size_t(n) * sizeof(UIVertex))) : nullptr;
    if (n != 0 && built == nullptr)
        return;
    const uint8_t* sources[kAttributeCount];
    for (int i = 0; i < kAttributeCount; ++i)
    {
        const ListView view = ViewOf(attributes[i]);
        sources[i] = view.items != nullptr ? static_cast<const uint8_t*>(GetManagedArrayElementAddress(view.items, 0, int(SlotOf(i).bytes))) : nullptr;
    }
    for (uint32_t k = 0; k < n; ++k)
    {
        built[k] = kDefaultVertex;
        // There is no range test here: CheckCreateUIVertexStream must have returned null for these
        // same lists first, since a negative or too large index would be used as it stands.
        const size_t index = size_t(values[k]);
        for (int i = 0; i < kAttributeCount; ++i)
        {
            const AttributeSlot slot = SlotOf(i);
            // Gathers one attribute from its packed array into the interleaved vertex. For index
            // 3, the colour is read from byte 12 of its array and the position from byte 36.
            std::memcpy(reinterpret_cast<uint8_t*>(&built[k]) + slot.offset, sources[i] + index * slot.bytes, slot.bytes);
        }
    }
    ScriptingClass* vertexClass = GetTextRenderingScriptingClasses().uiVertex;
    // The output list is first changed here, after the last read through the raw attribute
    // addresses taken above.
    if (void* items = PrepareManagedListItems(vertices, vertexClass, int(sizeof(UIVertex)), n))
    {
        if (n != 0)
            std::memcpy(GetManagedArrayElementAddress(items, 0, int(sizeof(UIVertex))), built, size_t(n) * sizeof(UIVertex));
    }
    KAVRI_FREE(kMemTempAlloc, built);
}

void SplitUIVertexStreams(MonoObject* vertices, MonoObject* const attributes[8])
{
    const ListView view = ViewOf(vertices);
    const uint32_t n = view.size;
    const UIVertex* source = view.items != nullptr ? static_cast<const UIVertex*>(GetManagedArrayElementAddress(view.items, 0, int(sizeof(UIVertex)))) : nullptr;
    // The lists are filled in this order, which differs from the parameter order; each entry is
    // still an index into attributes.
    static const int kOrder[kAttributeCount] = {kPositions, kNormals, kColors, kTexCoord0, kTexCoord0 + 1, kTexCoord0 + 2, kTexCoord0 + 3, kTangents};
    for (int list : kOrder)
    {
        const AttributeSlot slot = SlotOf(list);
        void* items = PrepareManagedListItems(attributes[list], ClassOf(list), int(slot.bytes), n);
        // Skips just this list and goes on with the next. The test on n comes after the prepare
        // call, so an empty source still has each output list prepared for zero items.
        if (items == nullptr || n == 0)
            continue;
        uint8_t* out = static_cast<uint8_t*>(GetManagedArrayElementAddress(items, 0, int(slot.bytes)));
        // Scatters one attribute out of the interleaved vertices: for colours, vertex v is read at
        // v times the vertex size plus the colour offset and written at byte 4v.
        for (uint32_t v = 0; v < n; ++v)
            std::memcpy(out + size_t(v) * slot.bytes, reinterpret_cast<const uint8_t*>(&source[v]) + slot.offset, slot.bytes);
    }
}

// Uses only the number of vertices, not their contents: three vertices give 0, 1, 2. With the
// lists from SplitUIVertexStreams, these indices make CreateUIVertexStream rebuild the vertices in
// their old order.
void SplitIndicesStreams(MonoObject* vertices, MonoObject* indices)
{
    const ListView view = ViewOf(vertices);
    const uint32_t n = view.size;
    void* items = PrepareManagedListItems(indices, GetCommonManagedClasses().int32Class, 4, n);
    if (items == nullptr || n == 0)
        return;
    int32_t* out = static_cast<int32_t*>(GetManagedArrayElementAddress(items, 0, 4));
    for (uint32_t i = 0; i < n; ++i)
        out[i] = int32_t(i);
}
