// GPU instancing support: the process-wide facts computed once the device's capabilities are known
// (whether instancing batches are formed and how the instancing constant layout is built), and the
// per-batch record the render loops keep while they build an instancing batch.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/RenderNode.h"

#include <cstdint>

class PropertySheet;
class RenderNodeQueue;
struct DrawBuffersRange;
struct MeshBuffers;

enum InstancingSupportFlags : uint32_t
{
    kInstancingSupported = 1u << 0,
    kInstancingBatchFlag = 1u << 1,
    kInstancingLayoutKindA = 1u << 2,
    kInstancingLayoutKindB = 1u << 3,
};

// Clears the facts, then reads the capabilities and the backend device's renderer kind; the
// callback of engine event list 16.
void UpdateInstancingSupport();
uint32_t GetInstancingSupportFlags();
// The device's constant-buffer size capped at 65536; 0 without instancing.
uint32_t GetInstancingConstantBufferLimit();
bool IsInstancingSupported();
bool InstancingFlagsBitsOneAndTwo();
// Registers UpdateInstancingSupport in list 16, and removes it again (the start-up pair calls these).
void UpdateInstancingSupportCallback();
void RemoveInstancingSupportCallback();

// Kinds of an instanced property in a batch's list.
enum InstancedPropertyKind : int32_t
{
    kInstancedPropertyFloat = 0,
    kInstancedPropertyVector = 1,
    kInstancedPropertyMatrix = 2,
    kInstancedPropertyUnusable = 3,
};
struct InstancedProperty
{
    int32_t nameID;
    int32_t kind;
};

// Prepares one node of an instanced draw: its streams and range; false skips the node.
typedef bool (*InstancedNodePreparation)(const RenderNodeQueue& queue, const RenderNodeBatchPair& pair, uint32_t channels,
    MeshBuffers& streams, DrawBuffersRange& range);

class InstancedDrawBatch;
// The render loops' instanced drawing, installed by them.
struct InstancedDrawProvider
{
    void (*drawNodes)(InstancedDrawBatch& batch, const RenderNodeQueue& queue, const RenderNodeBatchPair* pairs, int32_t count,
        uint32_t channels, InstancedNodePreparation prepare);
};
void SetInstancedDrawProvider(const InstancedDrawProvider* provider);
const InstancedDrawProvider* GetInstancedDrawProvider();

class InstancedDrawBatch
{
public:
    InstancedDrawBatch();

    void Reset();
    // Whether a node's custom property sheet can be drawn through this batch's per-instance layout.
    bool CanUsePropertySheet(const PropertySheet& sheet) const;
    // Through the render loops' instanced drawing; nothing is drawn until they install it.
    void DrawNodes(const RenderNodeQueue& queue, const RenderNodeBatchPair* pairs, int32_t count, uint32_t channels,
        InstancedNodePreparation prepare);

    uint8_t flags;
    // -1: no instancing layout prepared, which the batched draws read as no instancing.
    int32_t layoutIndex;
    uint32_t words[2];
    uint32_t word;
    // Sorted by name id.
    dynamic_array<InstancedProperty> properties;
    dynamic_array<uint8_t> workArrays[3];
};
