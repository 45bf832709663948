// GPU instancing support: the process-wide facts computed once the device's capabilities are known
// (whether instancing batches are formed and how the instancing constant layout is built), and the
// per-batch record the render loops keep while they build an instancing batch.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/RenderNode.h"

#include <cstdint>

class PropertySheet;
class RenderNodeQueue;
struct PassPrograms;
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

// Shapes of a property in a batch's name list: per-instance scalar, vector or matrix, or a value
// shared by all instances (which a per-renderer sheet can therefore not vary).
enum InstancedPropertyShape : int32_t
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

// One per-instance constant buffer of a layout: {name id, size in bytes}. The device's instancing
// buffer calls read lists of these as pairs of words.
struct InstancingConstantBuffer
{
    int32_t nameID;
    int32_t size;
};

// Where one per-instance value lives in its buffer: instance k at offset + k * stride.
struct InstancedPropertyEntry
{
    // -1 for a combined entry.
    int32_t nameID;
    uint8_t buffer;
    // Low 7 bits: the instanced property kind; bit 7: merged into a combined entry.
    uint8_t kind;
    // Low 4 bits: data type (0 float, 1 half, 2 integer); high 4 bits: shape (0 scalar, 1 vector, 2 matrix).
    uint8_t type;
    uint8_t elementCount;
    uint16_t offset;
    uint16_t stride;
};
static_assert(sizeof(InstancedPropertyEntry) == 12, "an entry is three words");

// Prepares one node of an instanced draw: its streams and range; false skips the node.
typedef bool (*InstancedNodePreparation)(const RenderNodeQueue& queue, const RenderNodeBatchPair& pair, uint32_t channels,
    MeshBuffers& streams, DrawBuffersRange& range);

class InstancedDrawBatch;
// The render loops' instanced drawing, installed by them.
struct InstancedDrawProvider
{
    void (*drawNodes)(InstancedDrawBatch& batch, const RenderNodeQueue& queue, const RenderNodeBatchPair* pairs, int32_t count,
        uint32_t channels, InstancedNodePreparation prepare);
    // The layout of an applied pass's programs, and an explicit draw of one mesh whose instances
    // are the sheet's "kavri_ObjectToWorldArray".
    void (*prepare)(InstancedDrawBatch& batch, const PassPrograms& programs);
    void (*drawMesh)(InstancedDrawBatch& batch, PropertySheet& instances, const MeshBuffers& streams, const DrawBuffersRange& range,
        uint32_t channels);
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
    // The listed property of that name id (the first of equal ids), or null. Inline: the
    // batched draws ask it for every entry of every node's sheet.
    const InstancedProperty* FindProperty(int32_t nameID) const
    {
        return IsPropertyIndexCurrent() ? FindPropertyThroughIndex(nameID) : FindPropertyInOrder(nameID);
    }
    // Whether the index was built from the list as it is (storage and length); the lookup through
    // it is valid only then.
    bool IsPropertyIndexCurrent() const { return indexedProperties == properties.data() && indexedPropertyCount == properties.size(); }
    const InstancedProperty* FindPropertyThroughIndex(int32_t nameID) const
    {
        const size_t mask = propertySlots.size() - 1;
        const PropertySlot* slots = propertySlots.data();
        for (size_t slot = PropertySlotOf(nameID, propertySlotShift);; slot = (slot + 1) & mask)
        {
            if (slots[slot].index < 0)
                return nullptr;
            if (slots[slot].nameID == nameID)
                return properties.data() + slots[slot].index;
        }
    }
    // The same through the sorted list, for a list that is not indexed.
    const InstancedProperty* FindPropertyInOrder(int32_t nameID) const;
    // Fibonacci hashing: name ids are small consecutive integers, which the multiply spreads over
    // the high bits that the shift keeps.
    static size_t PropertySlotOf(int32_t nameID, uint32_t shift) { return (uint32_t(nameID) * 0x9E3779B1u) >> shift; }
    // Builds the hashed index of the sorted property list once it is complete (the layout build
    // does). Reset drops the index; a list of another length or storage than the indexed one is
    // searched in order instead.
    void IndexProperties();
    // Through the render loops' instanced drawing; nothing is drawn until they install it.
    void DrawNodes(const RenderNodeQueue& queue, const RenderNodeBatchPair* pairs, int32_t count, uint32_t channels,
        InstancedNodePreparation prepare);
    // Builds the per-instance layout of the pass's programs (not instanced until the render loops install it).
    void Prepare(const PassPrograms& programs);
    // Draws the sheet's instances in as many device draws as the layout's maximum count needs.
    void Draw(PropertySheet& instances, const MeshBuffers& streams, const DrawBuffersRange& range, uint32_t channels);

    // 1 when the device buffers are sized to each draw's instance count.
    uint8_t flags;
    // The largest instance count of one draw; -1 (0xFFFFFFFF): no instancing layout prepared, which
    // the batched draws read as no instancing.
    int32_t layoutIndex;
    // The built-in per-instance arrays the shader declares (bit per kind), and a reserved word.
    uint32_t words[2];
    // The material's sheet: values an instance source lacks.
    const PropertySheet* fallbackValues;
    // Sorted by name id.
    dynamic_array<InstancedProperty> properties;
    // Open addressing over properties: the id and its position, -1 in an empty slot. It answers
    // only while properties is the list it was built from (same storage and length).
    struct PropertySlot
    {
        int32_t nameID;
        int32_t index;
    };
    dynamic_array<PropertySlot> propertySlots;
    const InstancedProperty* indexedProperties;
    // kNoPropertyIndex while there is no index.
    size_t indexedPropertyCount;
    static constexpr size_t kNoPropertyIndex = ~size_t(0);
    // 32 minus log2 of the slot count: the hash keeps the product's high bits.
    uint32_t propertySlotShift;
    // The per-instance buffers, each buffer's extent entry, and the entries.
    dynamic_array<InstancingConstantBuffer> buffers;
    dynamic_array<uint32_t> extentEntries;
    dynamic_array<InstancedPropertyEntry> entries;
};
