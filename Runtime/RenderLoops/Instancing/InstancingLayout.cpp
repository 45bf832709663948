// Building an instancing layout from the programs' parameter descriptions, and sizing and opening
// the device's per-instance buffers for one draw.
#include "Runtime/RenderLoops/Instancing/InstancingLayout.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/RenderLoops/Instancing/InstanceDataFill.h"
#include "Runtime/Shaders/Asset/ShaderState.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

// The device reads buffer lists as {name id, size} word pairs.
static_assert(sizeof(InstancingConstantBuffer) == 2 * sizeof(int32_t), "a buffer list entry is two words");
// PrepareConstantBuffers and PrimeForWarmup cast the working list to ConstantBufferBinding when
// they open and close the upload, so a field added to either struct must stop the build. Size is
// all this compares: the field order has to be kept equal by hand.
static_assert(sizeof(InstancingConstantBuffer) == sizeof(ConstantBufferBinding), "the upload reads the list as bindings");

namespace
{
FastPropertyName s_BaseInstanceID("kavri_BaseInstanceID");
// Indexed by InstancedPropertyKind, so the order must follow the enum values 0 to 4. AddProperty
// turns a matching position straight into an entry's kind, and swapping two names would send one
// array's data to the other.
FastPropertyName s_BuiltinArrays[kInstancedBuiltinKindCount] = {
    FastPropertyName("kavri_LODFadeArray"),
    FastPropertyName("kavri_SpriteFlipArray"),
    FastPropertyName("kavri_SpriteRendererColorArray"),
    FastPropertyName("kavri_ObjectToWorldArray"),
    FastPropertyName("kavri_WorldToObjectArray"),
};

// Wraps an existing id in a FastPropertyName to get its text back for the warnings, without
// registering a name.
const char* NameOf(int32_t id)
{
    FastPropertyName name;
    name.index = id;
    return name.GetName();
}

void WarnNonArray(int32_t property, int32_t buffer)
{
    WarningString(Format("Instancing: Ignore non-array property '%s' declared in cb '%s'.", NameOf(property), NameOf(buffer)).c_str());
}

// Integer division drops the remainder after step - 1 is added: 33 with step 32 gives 64 / 32 * 32
// = 64, while 32 stays 32. The step must not be zero.
uint32_t RoundUp(uint32_t value, uint32_t step) { return (value + step - 1) / step * step; }
}

int32_t GetBaseInstanceIDPropertyID() { return s_BaseInstanceID.index; }
// The combined kinds 5 and 6 and the custom kind 127 have no array name of their own and give -1.
int32_t GetInstancedBuiltinArrayID(uint8_t kind) { return kind < kInstancedBuiltinKindCount ? s_BuiltinArrays[kind].index : -1; }

void InstancingLayout::BuildFromPass(InstancingLayout& layout, const PassPrograms& programs)
{
    // The loop below indexes the pass's stages with this class's own slot count, so the two
    // constants have to agree.
    static_assert(kProgramSlots == kShaderStateProgramSlots, "one description per program slot");
    const GpuProgramParameters* descriptions[kProgramSlots];
    // The pointers refer to the parameters held by the programs. Build reads them during the call
    // and the layout does not keep them.
    for (int i = 0; i < kProgramSlots; ++i)
        descriptions[i] = programs.stages[i] != nullptr ? &programs.stages[i]->GetParameters() : nullptr;
    Build(layout, descriptions, kProgramSlots);
}

// Runs the full Build on a throwaway layout, so the number follows the same array, merge and
// buffer limit rules as a real one. A layout built from several stages takes the smallest count
// among them and can therefore end up lower than this.
uint32_t InstancingLayout::CountInstances(const GpuProgramParameters& description)
{
    const GpuProgramParameters* descriptions[1] = {&description};
    InstancingLayout layout;
    Build(layout, descriptions, 1);
    return layout.IsInstanced() ? layout.GetMaxInstances() : 0u;
}

// Works in two passes over the descriptions. The first turns the arrays of kind 1 buffers into
// entries and finds the instance count; the second lists the names shared by all instances.
// Merging, extents and the limit check sit between them because they need the complete entry list.
void InstancingLayout::Build(InstancingLayout& layout, const GpuProgramParameters* const* descriptions, int count)
{
    Reset(layout);
    // The sentinel is the largest uint32, so the first std::min replaces it with a real array
    // size. If it survives the loop, no array was found.
    uint32_t maxInstances = kNotInstanced;
    for (int d = 0; d < count; ++d)
    {
        if (descriptions[d] == nullptr)
            continue;
        for (const GpuProgramParameters::ConstantBuffer& cb : descriptions[d]->GetConstantBuffers())
        {
            if (cb.kind != 1)
                continue;
            // Per-draw sizing resizes one array of two-element records; any other shape keeps the declared sizes.
            if (layout.flags != 0 && !(cb.values.empty() && cb.structs.size() == 1 && cb.structs[0].arraySize == 2))
                layout.flags = 0;
            // The buffer is registered at its first real array. A block that declares none gets no
            // slot, and so no extent and no device write.
            int32_t buffer = -1;
            for (const GpuProgramParameters::ValueParameter& value : cb.values)
            {
                if (value.arraySize < 1)
                {
                    WarnNonArray(value.nameId, cb.nameId);
                    continue;
                }
                if (buffer < 0)
                    buffer = FindOrAddConstantBuffer(layout, cb.nameId, cb.size);
                // One draw must fit in all the arrays it reads: sizes 128 and 64 leave 64.
                maxInstances = std::min(maxInstances, uint32_t(value.arraySize));
                // Stride 0 lets AddProperty derive the stride from the value's own size. A null
                // result, for a duplicate or an unsupported type, is not noted.
                if (InstancedPropertyEntry* entry = AddProperty(layout.entries, value.nameId, uint8_t(buffer), value.type, value.rows,
                        value.columns, 0, uint32_t(value.index)))
                    NoteProperty(layout, *entry);
            }
            for (const GpuProgramParameters::StructParameter& record : cb.structs)
            {
                if (record.arraySize <= 0)
                {
                    WarnNonArray(record.nameId, cb.nameId);
                    continue;
                }
                if (buffer < 0)
                    buffer = FindOrAddConstantBuffer(layout, cb.nameId, cb.size);
                maxInstances = std::min(maxInstances, uint32_t(record.arraySize));
                for (const GpuProgramParameters::StructMember& member : record.members)
                {
                    // Members of a record array step by the whole record. With the record at 0, a
                    // size of 128 and a member at 64, instance 2 of that member lies at 64 + 2 *
                    // 128 = 320.
                    if (InstancedPropertyEntry* entry = AddProperty(layout.entries, member.nameId, uint8_t(buffer), member.type, member.rows,
                            member.columns, uint32_t(record.structSize), uint32_t(record.index + member.index)))
                        NoteProperty(layout, *entry);
                }
            }
        }
    }
    // Reset has already marked the layout as not instanced, and no entry or buffer was added, so
    // it can be left as it is.
    if (maxInstances == kNotInstanced)
        return;

    const uint32_t mask = layout.words[0];
    const uint32_t spriteBits = (1u << kInstancedSpriteFlip) | (1u << kInstancedSpriteRendererColor);
    // Both bits say that the two arrays exist somewhere; MergeBuiltinPair still checks that they
    // lie next to each other.
    if ((mask & spriteBits) == spriteBits)
        MergeBuiltinPair(layout.entries, kInstancedSpriteRendererColor, kInstancedSpriteFlip, kInstancedSpriteColorAndFlip);
    const uint32_t matrixBits = (1u << kInstancedObjectToWorld) | (1u << kInstancedWorldToObject);
    if ((mask & matrixBits) == matrixBits)
        MergeBuiltinPair(layout.entries, kInstancedObjectToWorld, kInstancedWorldToObject, kInstancedObjectToWorldAndInverse);
    // Must follow the merges: extents are indices into the entry list, and a merge inserts an
    // entry that shifts the later ones.
    ComputeBufferExtents(layout);

    if (layout.flags != 0 && !layout.buffers.empty())
    {
        // The buffer limit, not the declared array sizes, bounds the count. A zero stride or an
        // extent starting past the limit cannot be sized: such a layout is not instanced.
        const uint32_t limit = GetInstancingConstantBufferLimit();
        for (size_t i = 0; i < layout.buffers.size(); ++i)
        {
            const InstancedPropertyEntry& extent = layout.entries[layout.extentEntries[i]];
            // Guards the line below against a division by zero and against limit - offset wrapping
            // around to a huge count.
            if (extent.stride == 0 || extent.offset > limit)
            {
                maxInstances = kNotInstanced;
                break;
            }
            // Counts the whole strides between the extent's offset and the limit. A limit of 65536
            // with offset 0 and stride 128 would give 512.
            const uint32_t fit = (limit - extent.offset) / extent.stride;
            // The first buffer discards the count taken from the declared array sizes; later
            // buffers can just lower it.
            maxInstances = i == 0 ? fit : std::min(maxInstances, fit);
        }
    }
    // After a failed limit check this stores kNotInstanced while entries and buffers stay filled,
    // so callers must ask IsInstanced rather than test for empty lists.
    layout.SetMaxInstances(maxInstances);

    // NoteProperty has already pushed the custom per-instance names, so the shared ones added here
    // come after them. The stable sort below depends on that order.
    for (int d = 0; d < count; ++d)
    {
        if (descriptions[d] == nullptr)
            continue;
        for (const GpuProgramParameters::TextureParameter& texture : descriptions[d]->GetTextures())
            layout.properties.push_back(InstancedProperty{texture.nameId, kInstancedPropertyUnusable});
        // Loose values sit in no buffer: shared like those of ordinary buffers.
        for (const GpuProgramParameters::ValueParameter& value : descriptions[d]->GetValues())
            layout.properties.push_back(InstancedProperty{value.nameId, kInstancedPropertyUnusable});
        for (const GpuProgramParameters::ConstantBuffer& cb : descriptions[d]->GetConstantBuffers())
        {
            if (cb.kind == 1)
                continue;
            for (const GpuProgramParameters::ValueParameter& value : cb.values)
                layout.properties.push_back(InstancedProperty{value.nameId, kInstancedPropertyUnusable});
        }
    }
    // Stable, so the first of equal names stays: a name both per-instance and shared is per-instance.
    std::stable_sort(layout.properties.begin(), layout.properties.end(),
        [](const InstancedProperty& a, const InstancedProperty& b) { return a.nameID < b.nameID; });
    // If id 7 was noted as a per-instance vector and another stage declares it as a shared value,
    // the sort puts the vector record first and this drops the other.
    InstancedProperty* last = std::unique(layout.properties.begin(), layout.properties.end(),
        [](const InstancedProperty& a, const InstancedProperty& b) { return a.nameID == b.nameID; });
    layout.properties.erase(last, layout.properties.end());
    layout.IndexProperties();
}

InstancedPropertyEntry* InstancingLayout::AddProperty(dynamic_array<InstancedPropertyEntry>& entries, int32_t nameID, uint8_t buffer,
    int32_t dataType, int32_t rows, int32_t columns, uint32_t stride, uint32_t offset)
{
    // Looks for the first entry that is not below the new one in buffer or offset, which keeps the
    // entries of one buffer in ascending offset: with 0 and 128 present, 64 goes between them.
    size_t at = 0;
    while (at < entries.size() && !(entries[at].buffer >= buffer && entries[at].offset >= offset))
        ++at;
    // Stages of one pass often declare the same block. The first declaration of a location wins,
    // and the null result keeps its name from being noted twice.
    if (at < entries.size() && entries[at].buffer == buffer && entries[at].offset == offset)
        return nullptr;

    InstancedPropertyEntry entry = {};
    entry.nameID = nameID;
    entry.buffer = buffer;
    entry.kind = kInstancedCustom;
    for (uint8_t kind = 0; kind < kInstancedBuiltinKindCount; ++kind)
    {
        if (nameID == s_BuiltinArrays[kind].index)
            entry.kind = kind;
    }
    // The returned pointer holds until the next insertion, which may move the array; Build uses it
    // at once.
    InstancedPropertyEntry* inserted = entries.insert(entries.begin() + at, entry);

    uint8_t type;
    switch (dataType)
    {
    case 0: type = kInstancedDataFloat; break;
    case 1:
    case 5: type = kInstancedDataInt; break;
    case kShaderValueHalf: type = kInstancedDataHalf; break;
    default: return nullptr;
    }
    // Fewer than two rows make a float when there is one column and a vector otherwise; two or
    // more rows make a matrix.
    const uint8_t shape = rows < 2 ? (columns != 1 ? kInstancedPropertyVector : kInstancedPropertyFloat) : kInstancedPropertyMatrix;
    const int32_t elements = std::max(rows, 0) * std::max(columns, 0);
    // Data type in the low four bits, shape in the high four, as GetEntryDataType and
    // GetEntryShape unpack them.
    inserted->type = uint8_t(type | (shape << 4));
    inserted->elementCount = uint8_t(std::min(elements, 255));
    // A 4 x 4 float matrix has 16 elements of 4 bytes, so its computed stride is 64. Stride and
    // offset are kept in 16 bits and must stay below 65536.
    inserted->stride = uint16_t(stride != 0 ? stride : uint32_t(elements) * GetInstancedElementSize(type));
    inserted->offset = uint16_t(offset);
    return inserted;
}

void InstancingLayout::MergeBuiltinPair(dynamic_array<InstancedPropertyEntry>& entries, uint8_t first, uint8_t second, uint8_t combined)
{
    int32_t a = -1;
    int32_t b = -1;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (GetEntryKind(entries[i]) == first)
            a = int32_t(i);
        if (GetEntryKind(entries[i]) == second)
            b = int32_t(i);
    }
    if (a < 0 || b < 0)
        return;
    InstancedPropertyEntry& ea = entries[a];
    InstancedPropertyEntry& eb = entries[b];
    // The second value must start exactly where the first ends, with equal stride. In a record of
    // two float matrices at 0 and 64 with stride 128, the first ends at 64 and the pair merges;
    // two separate arrays longer than one element do not.
    if (ea.buffer != eb.buffer || ea.stride != eb.stride || GetEntryDataType(ea) != GetEntryDataType(eb) || eb.offset != GetEntryEnd(ea))
        return;
    // The originals stay in the list, flagged as covered by the combined entry. This has to happen
    // before the insert below, which can invalidate both references.
    ea.kind |= kInstancedMergedBit;
    eb.kind |= kInstancedMergedBit;
    InstancedPropertyEntry merged = {};
    merged.nameID = -1;
    merged.buffer = ea.buffer;
    merged.kind = combined;
    merged.type = GetEntryDataType(ea);
    // Two 16-element matrices become one value of 32 elements, 128 bytes when they are floats.
    merged.elementCount = uint8_t(ea.elementCount + eb.elementCount);
    merged.offset = ea.offset;
    merged.stride = ea.stride;
    entries.insert(entries.begin() + a, merged);
}

// Records, per buffer, the entry whose instance 0 value ends furthest. The byte counts and the
// instance limit are computed from that entry.
void InstancingLayout::ComputeBufferExtents(InstancingLayout& layout)
{
    layout.extentEntries.resize_initialized(layout.buffers.size(), 0u);
    for (size_t i = 0; i < layout.entries.size(); ++i)
    {
        const InstancedPropertyEntry& entry = layout.entries[i];
        if (entry.buffer >= layout.extentEntries.size())
            continue;
        uint32_t& extent = layout.extentEntries[entry.buffer];
        // The first entry of a run replaces the initial index 0, which may belong to another
        // buffer. After that a later end wins and a tie keeps the earlier entry, so a merged pair
        // stays ahead of its second half.
        if (i == 0 || layout.entries[i - 1].buffer != entry.buffer || GetEntryEnd(entry) > GetEntryEnd(layout.entries[extent]))
            extent = uint32_t(i);
    }
}

int32_t InstancingLayout::FindOrAddConstantBuffer(InstancingLayout& layout, int32_t nameID, int32_t size)
{
    for (size_t i = 0; i < layout.buffers.size(); ++i)
    {
        // Size is part of the identity: two stages declaring one name with different sizes get two
        // list entries.
        if (layout.buffers[i].nameID == nameID && layout.buffers[i].size == size)
            return int32_t(i);
    }
    layout.buffers.push_back(InstancingConstantBuffer{nameID, size});
    return int32_t(layout.buffers.size() - 1);
}

// Built-in arrays become mask bits, which Build tests before merging; custom values go to the
// property list with their shape.
void InstancingLayout::NoteProperty(InstancingLayout& layout, const InstancedPropertyEntry& entry)
{
    const uint8_t kind = GetEntryKind(entry);
    if (kind < kInstancedBuiltinKindCount)
        layout.words[0] |= 1u << kind;
    else if (kind == kInstancedCustom)
        layout.properties.push_back(InstancedProperty{entry.nameID, int32_t(GetEntryShape(entry))});
}

// Leaves the device buffers open for writing: the caller fills the blocks and then ends the writes
// with the same working list and byte counts. The count must not exceed GetMaxInstances, which is
// not checked here.
void InstancingLayout::PrepareConstantBuffers(const InstancingLayout& layout, GfxDevice& device, void** blocks,
    InstancingConstantBuffer* working, int32_t* byteCounts, uint32_t count)
{
    const size_t bufferCount = layout.buffers.size();
    // With a count of zero, count - 1 below would wrap around.
    if (bufferCount == 0 || count == 0)
        return;
    // The resize call needs the old sizes next to the new ones, and the loop overwrites working in
    // place.
    dynamic_array<InstancingConstantBuffer> previous(kMemTempAlloc);
    previous.assign(working, working + bufferCount);
    const uint32_t capabilities = GetInstancingSupportFlags();
    const bool perDraw = layout.HasPerDrawSizing();
    // Rounding lets nearby counts share one batch size: 33 to 64 instances all ask for 64, or for
    // 50 if that is the layout's maximum. Without the capability the exact count is used.
    const uint32_t sizing = perDraw && (capabilities & kInstancingLayoutKindA) != 0 ? std::min(layout.GetMaxInstances(), RoundUp(count, 32)) : count;
    for (size_t i = 0; i < bufferCount; ++i)
    {
        const InstancedPropertyEntry& extent = layout.entries[layout.extentEntries[i]];
        // The last instance needs its value, not a full stride: end 64, stride 128 and 3 instances
        // give 64 + 2 * 128 = 320 bytes.
        byteCounts[i] = int32_t(GetEntryEnd(extent) + (count - 1) * extent.stride);
        // Declarations whose arrays overlap (damaged shader data) can put a wider-strided entry's
        // last instance past the extent's: the block covers every write of the fill.
        for (const InstancedPropertyEntry& entry : layout.entries)
        {
            if (entry.buffer == i && entry.elementCount != 0)
                byteCounts[i] = std::max(byteCounts[i], int32_t(GetEntryEnd(entry) + (count - 1) * entry.stride));
        }
        if (perDraw)
        {
            // The device size is either the exact upload size or the size for the rounded count,
            // in steps of 2048. End 128, stride 128 and a sizing of 20 give 2560, rounded up to
            // 4096.
            working[i].size = (capabilities & kInstancingLayoutKindB) != 0 ? byteCounts[i]
                                                                             : int32_t(RoundUp(GetEntryEnd(extent) + (sizing - 1) * extent.stride, 2048));
        }
    }
    // Comes before the writes are opened, so that the blocks belong to buffers of the new size.
    if (perDraw)
        device.ResizeInstancingConstantBuffers(reinterpret_cast<const int32_t*>(previous.data()), reinterpret_cast<const int32_t*>(working),
            int32_t(bufferCount), int32_t(sizing));
    device.BeginInstancingConstantBufferWrites(blocks, reinterpret_cast<const ConstantBufferBinding*>(working), byteCounts, int32_t(bufferCount));
}

// The working list is read and not changed, so a caller that goes on using it must copy the
// declared sizes back itself, as SetWarmupBatchSize does.
void InstancingLayout::RestoreConstantBufferSizes(const InstancingLayout& layout, GfxDevice& device, const InstancingConstantBuffer* working)
{
    if (!layout.HasPerDrawSizing() || layout.buffers.empty())
        return;
    device.ResizeInstancingConstantBuffers(reinterpret_cast<const int32_t*>(working), reinterpret_cast<const int32_t*>(layout.buffers.data()),
        int32_t(layout.buffers.size()), 0);
}

bool InstancingLayout::PrimeForWarmup(const InstancingLayout& layout, GfxDevice& device, uint32_t count, InstancingConstantBuffer* working)
{
    if (!layout.HasPerDrawSizing())
        return false;
    // A count that cannot be primed touches no buffer, yet the result is still true, since it
    // reports the sizing mode and not success.
    if (!layout.IsInstanced() || count == 0 || count > layout.GetMaxInstances() || layout.buffers.empty())
        return true;
    const size_t n = layout.buffers.size();
    dynamic_array<void*> blocks(kMemTempAlloc);
    // Starting from null lets the clearing loop skip a block the device did not provide.
    blocks.resize_initialized(n, nullptr);
    dynamic_array<int32_t> byteCounts(kMemTempAlloc);
    byteCounts.resize_initialized(n, 0);
    PrepareConstantBuffers(layout, device, blocks.data(), working, byteCounts.data(), count);
    // Only instance 0 is written: the rest of the upload is zeros rather than whatever the blocks held.
    for (size_t i = 0; i < n; ++i)
    {
        if (blocks[i] != nullptr)
            std::memset(blocks[i], 0, size_t(byteCounts[i]));
    }
    // Every value but the transform is zero: one empty sheet serves as block and fallback.
    PropertySheet empty(kMemTempAlloc);
    const InstanceArraySource source = {&Matrix4x4f::identity, &empty};
    // Start 0 and count 1 write a single instance, whatever batch size the buffers were opened
    // for.
    FillInstanceDataFromArrays(layout.entries, reinterpret_cast<uint8_t* const*>(blocks.data()), 0, 1, &empty, source);
    JobFence none;
    // The fill was called directly above, so the fence passed along is an empty one with no job to
    // wait for.
    device.EndInstancingConstantBufferWrites(none, blocks.data(), reinterpret_cast<const ConstantBufferBinding*>(working), byteCounts.data(),
        int32_t(n));
    return true;
}
