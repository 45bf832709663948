// InstancingLayout: where, for one applied pass, each per-instance value lives in the shader's
// per-instance constant buffers ("KavriInstancing..."), how many instances one draw carries, which
// built-in per-instance arrays the shader declares and which of its other properties all instances
// share. It is the renderers' instancing batch record (InstancedDrawBatch) with its operations: the
// batch renderer keeps one and rebuilds it when the applied programs change.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"

#include <cstdint>

class GfxDevice;
class GpuProgramParameters;
struct PassPrograms;

// The kind of an entry (low 7 bits of its kind byte).
enum InstancedPropertyKind : uint8_t
{
    kInstancedLODFade = 0,
    kInstancedSpriteFlip = 1,
    kInstancedSpriteRendererColor = 2,
    kInstancedObjectToWorld = 3,
    kInstancedWorldToObject = 4,
    // SpriteRendererColor immediately followed by SpriteFlip, filled as one value.
    kInstancedSpriteColorAndFlip = 5,
    // ObjectToWorld immediately followed by WorldToObject, filled as one value.
    kInstancedObjectToWorldAndInverse = 6,
    kInstancedCustom = 127,
};
enum : uint8_t
{
    kInstancedKindMask = 0x7F,
    kInstancedMergedBit = 0x80,
    // The five built-in arrays 0..4 have mask bits.
    kInstancedBuiltinKindCount = 5,
};
enum InstancedDataType : uint8_t
{
    kInstancedDataFloat = 0,
    kInstancedDataHalf = 1,
    kInstancedDataInt = 2,
};
// Program parameter type code of half values (0 float, 1 and 5 integers).
inline constexpr int32_t kShaderValueHalf = 3;

inline uint8_t GetEntryKind(const InstancedPropertyEntry& e) { return uint8_t(e.kind & kInstancedKindMask); }
inline bool IsEntryMerged(const InstancedPropertyEntry& e) { return (e.kind & kInstancedMergedBit) != 0; }
inline uint8_t GetEntryDataType(const InstancedPropertyEntry& e) { return uint8_t(e.type & 0x0F); }
inline uint8_t GetEntryShape(const InstancedPropertyEntry& e) { return uint8_t(e.type >> 4); }
inline uint32_t GetInstancedElementSize(uint8_t dataType) { return dataType == kInstancedDataHalf ? 2u : 4u; }
// The end of instance 0's value.
inline uint32_t GetEntryEnd(const InstancedPropertyEntry& e)
{
    return uint32_t(e.offset) + uint32_t(e.elementCount) * GetInstancedElementSize(GetEntryDataType(e));
}

// Ids of "kavri_BaseInstanceID" and the five built-in per-instance arrays (by kind).
int32_t GetBaseInstanceIDPropertyID();
int32_t GetInstancedBuiltinArrayID(uint8_t kind);

class InstancingLayout : public InstancedDrawBatch
{
public:
    static constexpr uint32_t kNotInstanced = 0xFFFFFFFFu;
    static constexpr int kProgramSlots = 6;

    uint32_t GetMaxInstances() const { return uint32_t(layoutIndex); }
    void SetMaxInstances(uint32_t count) { layoutIndex = int32_t(count); }
    bool IsInstanced() const { return GetMaxInstances() != kNotInstanced; }
    bool HasPerDrawSizing() const { return flags != 0; }
    uint32_t GetBuiltinMask() const { return words[0]; }

    // The batch record's reset: per-draw sizing from the capability flags, not instanced, lists freed.
    static void Reset(InstancingLayout& layout) { layout.InstancedDrawBatch::Reset(); }
    // The six programs applying a pass returned; empty slots are skipped.
    static void BuildFromPass(InstancingLayout& layout, const PassPrograms& programs);
    static void Build(InstancingLayout& layout, const GpuProgramParameters* const* descriptions, int count);
    // The instances one draw of a program with this description carries (its layout's count), 0
    // when it is not instanced: what a device that sizes the per-instance array at program
    // creation writes into it.
    static uint32_t CountInstances(const GpuProgramParameters& description);
    // The new entry, or null for a duplicate (same buffer and offset) or an unsupported data type
    // (whose entry stays, with element count 0, for the fill to report). stride 0: computed.
    static InstancedPropertyEntry* AddProperty(dynamic_array<InstancedPropertyEntry>& entries, int32_t nameID, uint8_t buffer,
        int32_t dataType, int32_t rows, int32_t columns, uint32_t stride, uint32_t offset);
    static void MergeBuiltinPair(dynamic_array<InstancedPropertyEntry>& entries, uint8_t first, uint8_t second, uint8_t combined);
    static void ComputeBufferExtents(InstancingLayout& layout);
    static int32_t FindOrAddConstantBuffer(InstancingLayout& layout, int32_t nameID, int32_t size);
    static void NoteProperty(InstancingLayout& layout, const InstancedPropertyEntry& entry);

    // Sizes (per-draw sizing) and opens the device buffers for count instances: blocks and
    // byteCounts get one slot per buffer; working is the buffer list as the device has it, updated.
    static void PrepareConstantBuffers(const InstancingLayout& layout, GfxDevice& device, void** blocks,
        InstancingConstantBuffer* working, int32_t* byteCounts, uint32_t count);
    // Gives the device buffers back their declared sizes after per-draw sizing.
    static void RestoreConstantBufferSizes(const InstancingLayout& layout, GfxDevice& device, const InstancingConstantBuffer* working);
    // Shader warm-up: with per-draw sizing, sizes and opens the buffers for count instances (which
    // selects the device's programs of that batch size) and writes one instance of identity and
    // zeros; working is the buffer list as the device has it, updated. Returns the per-draw sizing
    // flag.
    static bool PrimeForWarmup(const InstancingLayout& layout, GfxDevice& device, uint32_t count, InstancingConstantBuffer* working);
};
