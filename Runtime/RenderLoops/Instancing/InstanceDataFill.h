// Writing a range of instances' values into the per-instance constant blocks, entry by entry of an
// instancing layout: from a matrix array and a property block (explicit instanced draws), or from
// render nodes (the render loops' batches). Either may run in a job: it reads only the entries,
// the sources and the fallback sheet, and writes only the blocks.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"

#include <cstdint>

class Matrix4x4f;
class PropertySheet;
class RenderNodeQueue;
struct RenderNode;
struct RenderNodeBatchPair;

// Matrices: one per instance of the whole draw. The block's array properties hold one element per instance.
struct InstanceArraySource
{
    const Matrix4x4f* matrices;
    const PropertySheet* propertyBlock;
};
// Instance k of the range is instances[start + k], a node of the queue.
struct InstanceNodeSource
{
    const RenderNodeBatchPair* instances;
    const RenderNodeQueue* queue;
};

enum InstancedValueSource : int32_t
{
    kInstancedValueInSource = 0,
    kInstancedValueInFallback = 1,
    kInstancedValueNowhere = 2,
};

// Instance start + j is written at blocks[entry.buffer] + entry.offset + j * entry.stride.
void FillInstanceDataFromArrays(const dynamic_array<InstancedPropertyEntry>& entries, uint8_t* const* blocks, uint32_t start, uint32_t count,
    const PropertySheet* fallback, const InstanceArraySource& source);
void FillInstanceDataFromRenderNodes(const dynamic_array<InstancedPropertyEntry>& entries, uint8_t* const* blocks, uint32_t start,
    uint32_t count, const PropertySheet* fallback, const InstanceNodeSource& source);

// Looks the entry's name up in the sheet section of its shape (scalar, vector, matrix): the
// source sheet first (may be null), then the fallback.
InstancedValueSource FindInstancedPropertyValue(const InstancedPropertyEntry& entry, const PropertySheet* source, const PropertySheet* fallback,
    int32_t& outIndex, uint32_t& outValueOffset);
InstancedValueSource FindFallbackPropertyValue(const InstancedPropertyEntry& entry, const PropertySheet* fallback, int32_t& outIndex,
    uint32_t& outValueOffset);
// True for a node made by a sprite renderer; otherwise warns with the renderer as the log object.
bool CheckSpriteRendererNode(const RenderNode& node);
// The LOD fade value as instanced shaders read it: in sixteenths below 1, or the negated fade-out value.
float QuantizeInstancedLODFade(float fade);
