// Building a program's parameter description: add operations, the built-in matrix slots with
// their earlier locations, the pass's property-name set, and the sort, counts and prepared size.
#include "Runtime/Shaders/GpuProgramParameters.h"

#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <algorithm>
#include <cstring>

// Keeps m_Ids sorted and free of duplicates, which Contains needs for its binary search. Ids that
// carry a built-in tag are left out. -1 has every bit set and would look tagged, so it is exempted
// and stored like an ordinary id.
void ShaderPropertyNameSet::Insert(int32_t id)
{
    if (id != -1 && (uint32_t(id) & kBuiltinTagMask) != 0)
        return;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    // Yields the place where id is or belongs, so one search serves both the duplicate test and
    // the insertion.
    int32_t* position = std::lower_bound(m_Ids.begin(), m_Ids.end(), id);
    if (position == m_Ids.end() || *position != id)
        m_Ids.insert(position, id);
}

bool ShaderPropertyNameSet::Contains(int32_t id)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return std::binary_search(m_Ids.begin(), m_Ids.end(), id);
}

// The copy is made while the read lock is held, so the caller can walk it while other threads go
// on inserting.
dynamic_array<int32_t> ShaderPropertyNameSet::CopyIds()
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return m_Ids;
}

namespace
{
    // Lets the add operations run without a name set.
    void EnterName(ShaderPropertyNameSet* names, int32_t id)
    {
        if (names != nullptr)
            names->Insert(id);
    }

    // Orders by rows, then columns, then the matrix bit. AddVectorParam stores one row, so scalars
    // (1 by 1) come first, wider vectors next and matrices with more rows last. That is the
    // grouping SortAndCount counts off from the front.
    bool ValueLess(const GpuProgramParameters::ValueParameter& a, const GpuProgramParameters::ValueParameter& b)
    {
        if (a.rows != b.rows)
            return a.rows < b.rows;
        if (a.columns != b.columns)
            return a.columns < b.columns;
        return (a.flags & 1) < (b.flags & 1);
    }

    // Sorts and counts one value list; returns its prepared bytes (without the trailing 4).
    int32_t SortAndCount(dynamic_array<GpuProgramParameters::ValueParameter>& values, int32_t& scalars, int32_t& vectors, int32_t& matrices)
    {
        // The three counts are lengths of consecutive runs, so they mean something just as long as
        // the list stays in this order.
        std::sort(values.begin(), values.end(), ValueLess);
        size_t i = 0;
        while (i < values.size() && values[i].columns == 1)
            ++i;
        scalars = int32_t(i);
        size_t vectorStart = i;
        while (i < values.size() && (values[i].flags & 1) == 0)
            ++i;
        vectors = int32_t(i - vectorStart);
        matrices = int32_t(values.size() - i);
        int32_t bytes = 0;
        for (size_t v = 0; v < values.size(); ++v)
        {
            // An array size of 0 marks a plain value, which still takes one element.
            int32_t n = values[v].arraySize > 0 ? values[v].arraySize : 1;
            int32_t element = v < size_t(scalars) ? 4 : v < size_t(scalars + vectors) ? 16 : 64;
            // A 4-byte header comes before the elements. One float and an array of four vectors
            // take (4 + 4) + (4 + 64) = 76 bytes.
            bytes += 4 + element * n;
        }
        return bytes;
    }
}

// A negative index means the value lies outside any constant buffer; other indices must name a
// buffer already added.
void GpuProgramParameters::AddValue(const ValueParameter& value, int constantBufferIndex)
{
    if (constantBufferIndex >= 0)
        m_ConstantBuffers[size_t(constantBufferIndex)].values.push_back(value);
    else
        m_Values.push_back(value);
}

// A struct member goes into its struct's member list, which needs a valid constantBufferIndex as
// well as structIndex; arraySize is not kept for it. Other vectors get flags 0, which keeps them
// out of the matrix group when SortAndCount runs.
void GpuProgramParameters::AddVectorParam(const char* name, int index, int arraySize, int type, uint8_t dimension, int constantBufferIndex, int structIndex, ShaderPropertyNameSet* names)
{
    int32_t id = PropertyNameToID(name);
    if (structIndex != -1)
        m_ConstantBuffers[size_t(constantBufferIndex)].structs[size_t(structIndex)].members.push_back(StructMember{id, index, type, 1, dimension});
    else
        AddValue(ValueParameter{id, index, arraySize, type, 1, dimension, 0}, constantBufferIndex);
    EnterName(names, id);
}

// Flag 1 is the matrix bit that ValueLess and SortAndCount go by.
void GpuProgramParameters::AddMatrixParam(const char* name, int index, int arraySize, int type, uint8_t rows, uint8_t columns, int constantBufferIndex, int structIndex, ShaderPropertyNameSet* names)
{
    AddMatrixParamWithFlags(name, index, arraySize, type, rows, columns, constantBufferIndex, structIndex, 1, names);
}

// A struct member is stored and done with. A built-in matrix fills its slot first and, unless it
// is one of the two object matrices, then goes on to become an ordinary value as well.
void GpuProgramParameters::AddMatrixParamWithFlags(const char* name, int index, int arraySize, int type, uint8_t rows, uint8_t columns, int constantBufferIndex, int structIndex, uint8_t flags, ShaderPropertyNameSet* names)
{
    int32_t id = PropertyNameToID(name);
    if (structIndex != -1)
    {
        m_ConstantBuffers[size_t(constantBufferIndex)].structs[size_t(structIndex)].members.push_back(StructMember{id, index, type, rows, columns});
        EnterName(names, id);
        return;
    }
    int slot = -1;
    if (GetBuiltinMatrixSlot(name, &slot))
    {
        BuiltinMatrixParameter& entry = m_BuiltinMatrices[slot];
        // The slot is already taken, so its present location moves to the first free further entry
        // before the new one overwrites it. The latest location is therefore the one in the slot
        // itself.
        if (entry.index != -1)
        {
            // Earlier locations of the same matrix are kept (four at most; a fifth is dropped).
            for (BuiltinMatrixLocation& location : m_FurtherBuiltinLocations[slot])
                if (location.index == -1)
                {
                    location = BuiltinMatrixLocation{entry.index, entry.constantBufferNameId, entry.constantBufferSize};
                    break;
                }
        }
        entry.index = index;
        entry.rows = rows;
        entry.columns = columns;
        if (constantBufferIndex >= 0)
        {
            entry.constantBufferNameId = m_ConstantBuffers[size_t(constantBufferIndex)].nameId;
            entry.constantBufferSize = m_ConstantBuffers[size_t(constantBufferIndex)].size;
        }
        // Keeps bit 1 alone; the matrix bit would say nothing new about a matrix slot.
        entry.flag = uint8_t(flags & 2);
        // The object matrices are per draw only: no value, no property name.
        if (slot == kBuiltinMatrixSlotObjectToWorld || slot == kBuiltinMatrixSlotWorldToObject)
            return;
    }
    AddValue(ValueParameter{id, index, arraySize, type, rows, columns, flags}, constantBufferIndex);
    EnterName(names, id);
}

// Textures stay in the order they were added, and PrepareValues writes their bindings in that
// order.
void GpuProgramParameters::AddTextureParam(const char* name, int index, int samplerIndex, uint8_t multisampled, int dimension, ShaderPropertyNameSet* names)
{
    int32_t id = PropertyNameToID(name);
    m_Textures.push_back(TextureParameter{id, index, samplerIndex, multisampled, dimension});
    EnterName(names, id);
}

void GpuProgramParameters::AddUAVParam(const char* name, int index, int originalIndex, ShaderPropertyNameSet* names)
{
    int32_t id = PropertyNameToID(name);
    m_UAVs.push_back(UAVParameter{id, index, originalIndex});
    EnterName(names, id);
}

// The position in m_Buffers is the number written before the handle in the prepared data, so the
// order of these calls shows in the output.
void GpuProgramParameters::AddBufferParam(const char* name, int index, ShaderPropertyNameSet* names, int word1, int word2)
{
    int32_t id = PropertyNameToID(name);
    m_Buffers.push_back(BufferParameter{id, index, {word1, word2}});
    EnterName(names, id);
}

// Has to run after the last add and before values are prepared. It sorts the lists, and prepared
// data refers to values by their sorted position, so a value added later would be missing from the
// counts and could shift the numbers.
void GpuProgramParameters::MakeReady()
{
    int32_t size = SortAndCount(m_Values, m_ScalarCount, m_VectorCount, m_MatrixCount) + 4;
    for (ConstantBuffer& buffer : m_ConstantBuffers)
    {
        int32_t bytes = SortAndCount(buffer.values, buffer.scalarCount, buffer.vectorCount, buffer.matrixCount);
        // A buffer of another kind than 0 contributes just its end marker, matching what
        // PrepareValues writes for it.
        size += buffer.kind != 0 ? 4 : bytes + 4;
    }
    // Each section adds 4 bytes for its count or end marker. With one float and one texture the
    // sum is 8 + 4, then 16 + 4, then 4 and 4, so 40. PrepareValues uses the result to reserve
    // capacity, not as the exact length.
    size += 16 * int32_t(m_Textures.size()) + 4;
    size += 20 * int32_t(m_Buffers.size()) + 4;
    size += 8 * int32_t(m_Samplers.size()) + 4;
    m_PreparedSize = size;
}

// ---- Prepared values ----

namespace
{
    // Stands where a header has its value number, so value numbers must stay below it.
    constexpr uint16_t kSectionEnd = 0xFFFF;
    constexpr uint32_t kBufferSectionEnd = 0xFFFFFFFFu;

    // Copies bytes, so T must be trivially copyable and the write position need not be aligned for
    // it. Growing out may move its storage; pointers into it do not survive a call.
    template<typename T>
    void Append(dynamic_array<uint8_t>& out, const T& value)
    {
        const size_t at = out.size();
        out.resize_uninitialized(at + sizeof(T));
        std::memcpy(out.data() + at, &value, sizeof(T));
    }

    // Number first, then element count: 4 bytes, the figure added to offsets when a patch is
    // recorded.
    void AppendHeader(dynamic_array<uint8_t>& out, uint16_t number, uint16_t count)
    {
        const uint16_t header[2] = {number, count};
        Append(out, header);
    }

    // Bytes one element of a built-in value holds, by its tag; 0 for untagged ids.
    size_t BuiltinElementBytes(int32_t nameId)
    {
        switch (uint32_t(nameId) & kBuiltinTagMask)
        {
            case kBuiltinVectorTag: return 16;
            case kBuiltinMatrixTag: return 64;
            case kBuiltinTextureTag: return sizeof(TextureSlot);
            default: return 0;
        }
    }

    // Groups are numbered 0 for floats, 1 for vectors and 2 for matrices here, in GroupTotal, in
    // the two tables below and in LookupGroup. The order is the one SortAndCount produces.
    dynamic_array<ValuePatch>& GroupPatches(ValuePatchList& list, int group)
    {
        return group == 0 ? list.floatPatches : group == 1 ? list.vectorPatches : list.matrixPatches;
    }

    int32_t& GroupTotal(ValuePatchList& list, int group)
    {
        return group == 0 ? list.floatElementTotal : group == 1 ? list.vectorElementTotal : list.matrixElementTotal;
    }

    constexpr size_t kGroupElementBytes[3] = {4, 16, 64};
    constexpr PropertyKind kGroupKinds[3] = {kPropertyKindFloat, kPropertyKindVector, kPropertyKindMatrix};

    // The result's source says where the value came from, which decides whether
    // PrepareValueSection records a patch.
    PropertyValueRef LookupGroup(int group, const PrepareValuesContext& context, int32_t nameId)
    {
        if (group == 0)
            return LookupShaderFloat(context.local, context.global, nameId);
        if (group == 1)
            return LookupShaderVector(context.local, context.global, nameId);
        return LookupShaderMatrix(context.local, context.global, nameId);
    }

    int FindSheetEntry(const PropertySheet* sheet, PropertyKind kind, int32_t nameId)
    {
        return FindPropertyInSection(sheet, kind, nameId);
    }

    void EndSection(dynamic_array<uint8_t>& out) { AppendHeader(out, kSectionEnd, 0); }
}

// Writes every value of one list as a header and its full element count, padding with zeros, and
// closes with an end marker. The list must be sorted and the counts must be those SortAndCount
// returned for it.
void PrepareValueSection(const dynamic_array<GpuProgramParameters::ValueParameter>& values, int32_t scalars, int32_t vectors, int32_t matrices,
    dynamic_array<uint8_t>& out, const PrepareValuesContext& context)
{
    // Running ends of the groups: 1 scalar, 2 vectors and 1 matrix give 1, 3 and 4. The index n is
    // not reset between groups, so it is the value's position in the whole list.
    const int32_t groupEnds[3] = {scalars, scalars + vectors, scalars + vectors + matrices};
    int32_t n = 0;
    for (int group = 0; group < 3; ++group)
    {
        const size_t elementBytes = kGroupElementBytes[group];
        for (; n < groupEnds[group] && size_t(n) < values.size(); ++n)
        {
            const GpuProgramParameters::ValueParameter& value = values[size_t(n)];
            const PropertyValueRef ref = LookupGroup(group, context, value.nameId);
            const int32_t count = value.arraySize > 0 ? value.arraySize : 1;
            // Values from the local sheet or from no source need no patch. Others are recorded
            // with their place in the output and where they were found.
            if (context.patches != nullptr && ref.source != kPropertySourceLocal && ref.source != kPropertySourceUnset)
            {
                // Taken before the header is appended, so 4 is added to point at the data. With
                // baseOffset 100 and 12 bytes in out, the data starts at 116.
                const ValuePatch patch = {context.baseOffset + uint32_t(out.size()) + 4, value.nameId, ref.location, 0, 0, uint16_t(ref.count), uint16_t(count)};
                GroupPatches(*context.patches, group).push_back(patch);
                GroupTotal(*context.patches, group) += count;
            }
            AppendHeader(out, uint16_t(n), uint16_t(count));
            const size_t bytes = size_t(count) * elementBytes;
            // Copies no more than the source holds. An array of four vectors with two stored takes
            // 64 bytes: 32 copied, 32 cleared.
            size_t copied = size_t(count < ref.count ? count : ref.count) * elementBytes;
            // A built-in of another kind than the group holds fewer bytes than the group reads.
            const size_t builtinBytes = ref.source == kPropertySourceBuiltin ? BuiltinElementBytes(value.nameId) * size_t(ref.count) : 0;
            // A matrix read from a built-in vector copies 16 bytes and clears the other 48. An
            // untagged id gives 0 here, which means no such limit.
            if (builtinBytes != 0 && copied > builtinBytes)
                copied = builtinBytes;
            const size_t at = out.size();
            // The new bytes are uninitialized, so the copy and the clearing below must cover all
            // of them together.
            out.resize_uninitialized(at + bytes);
            std::memcpy(out.data() + at, ref.value, copied);
            std::memset(out.data() + at + copied, 0, bytes - copied);
        }
    }
    EndSection(out);
}

// Writes just the values the sheet holds, with no lookup elsewhere, no patches and no zero
// padding. The counts must come from SortAndCount, as in PrepareValueSection.
void PrepareValueSectionFromSheet(const dynamic_array<GpuProgramParameters::ValueParameter>& values, int32_t scalars, int32_t vectors, int32_t matrices,
    dynamic_array<uint8_t>& out, const PropertySheet* sheet)
{
    const int32_t groupEnds[3] = {scalars, scalars + vectors, scalars + vectors + matrices};
    int32_t n = 0;
    for (int group = 0; group < 3; ++group)
    {
        for (; n < groupEnds[group] && size_t(n) < values.size(); ++n)
        {
            const GpuProgramParameters::ValueParameter& value = values[size_t(n)];
            const int entry = FindSheetEntry(sheet, kGroupKinds[group], value.nameId);
            // Skipped without a header. Later values keep their own numbers because n still
            // advances, so the numbers in the output may have gaps.
            if (entry < 0)
                continue;
            const int32_t wanted = value.arraySize > 0 ? value.arraySize : 1;
            const int32_t stored = PropertySheet::GetElementCount(sheet->GetDescriptionAt(entry));
            // The header states what is really written: four elements wanted and two stored gives
            // a count of 2 and two elements of data.
            const int32_t count = stored < wanted ? stored : wanted;
            AppendHeader(out, uint16_t(n), uint16_t(count));
            const size_t bytes = size_t(count) * kGroupElementBytes[group];
            const size_t at = out.size();
            out.resize_uninitialized(at + bytes);
            std::memcpy(out.data() + at, sheet->GetValueAt(entry), bytes);
        }
    }
    EndSection(out);
}

// Appends the sections in a fixed order: loose values, one section per constant buffer, textures
// behind a count, buffers up to an end marker, samplers behind a count. MakeReady must have set
// the value counts beforehand. Both patches and outUsedDefaultTexture may be null.
void GpuProgramParameters::PrepareValues(const PropertySheet* local, const PropertySheet* global, dynamic_array<uint8_t>& out,
    uint32_t baseOffset, ValuePatchList* patches, bool* outUsedDefaultTexture) const
{
    // Room for the whole block is made once, on top of what out already holds.
    if (out.capacity() < out.size() + size_t(m_PreparedSize))
        out.reserve(out.size() + size_t(m_PreparedSize));
    const PrepareValuesContext context = {local, global, patches, baseOffset};
    PrepareValueSection(m_Values, m_ScalarCount, m_VectorCount, m_MatrixCount, out, context);
    for (const ConstantBuffer& buffer : m_ConstantBuffers)
    {
        // Instancing and built-in per-draw buffers are filled by the device itself.
        if (buffer.kind != 0)
            EndSection(out);
        else
            PrepareValueSection(buffer.values, buffer.scalarCount, buffer.vectorCount, buffer.matrixCount, out, context);
    }

    // Holds the place of the texture count. It is kept as an offset, since appending the bindings
    // may move the storage.
    const size_t countAt = out.size();
    Append(out, uint32_t(0));
    bool usedDefault = false;
    for (const TextureParameter& texture : m_Textures)
    {
        const PropertyValueRef ref = LookupShaderTexture(local, global, texture.nameId, texture.dimension, texture.multisampled != 0);
        if (patches != nullptr)
        {
            if (ref.source == kPropertySourceGlobal || ref.source == kPropertySourceBuiltin)
            {
                // A built-in texture is recorded under its own tagged id, rebuilt from the
                // location, while a global one keeps the parameter's name id.
                const int32_t name = ref.source == kPropertySourceBuiltin ? int32_t(uint32_t(ref.location) | kBuiltinTextureTag) : texture.nameId;
                // Bindings have no header, so the offset is the current end of out, without the 4
                // added for values and buffers.
                const ValuePatch patch = {baseOffset + uint32_t(out.size()), name, ref.location, texture.index, int16_t(texture.samplerIndex), 1, 1,
                    texture.multisampled};
                patches->texturePatches.push_back(patch);
                ++patches->texturePatchCount;
            }
            else if (ref.source == kPropertySourceDefault)
                usedDefault = true;
        }
        SamplerTextureBinding binding;
        ResolveSamplerTexture(static_cast<const TextureSlot*>(ref.value), uint32_t(texture.index), uint32_t(texture.samplerIndex), texture.multisampled != 0, binding);
        Append(out, binding);
    }
    if (!m_Textures.empty())
    {
        const uint32_t count = uint32_t(m_Textures.size());
        // Each texture appended a binding, whatever its source, so the list's size is the count.
        std::memcpy(out.data() + countAt, &count, sizeof(count));
    }
    if (outUsedDefaultTexture != nullptr)
        *outUsedDefaultTexture = usedDefault;

    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        const PropertyValueRef ref = LookupShaderBuffer(local, global, m_Buffers[i].nameId);
        if (patches != nullptr && ref.source != kPropertySourceLocal && ref.source != kPropertySourceUnset)
        {
            // The 4 steps over the buffer's number, so the patch points at the handle in the pair.
            const ValuePatch patch = {baseOffset + uint32_t(out.size()) + 4, m_Buffers[i].nameId, ref.location, 0, 0, 1, 1};
            patches->bufferPatches.push_back(patch);
            ++patches->bufferPatchCount;
        }
        uint32_t handle;
        // Copied as bytes because ref.value carries no promise of alignment for a 32-bit read.
        std::memcpy(&handle, ref.value, sizeof(handle));
        const uint32_t pair[2] = {uint32_t(i), handle};
        Append(out, pair);
    }
    // Buffers end with a marker in place of a leading count, so a reader goes by the number in
    // each pair.
    Append(out, kBufferSectionEnd);

    // Samplers are copied from the description itself; no property is looked up and no patch is
    // recorded.
    Append(out, uint32_t(m_Samplers.size()));
    for (const SamplerParameter& sampler : m_Samplers)
    {
        const uint32_t words[2] = {uint32_t(sampler.bindPoint), sampler.sampler};
        Append(out, words);
    }
}

// The sparse counterpart of PrepareValues: same section order, but holding just what this one
// sheet provides. Entries that are missing are left out instead of getting a default.
void GpuProgramParameters::PrepareValuesFromSheet(const PropertySheet* sheet, dynamic_array<uint8_t>& out) const
{
    PrepareValueSectionFromSheet(m_Values, m_ScalarCount, m_VectorCount, m_MatrixCount, out, sheet);
    for (const ConstantBuffer& buffer : m_ConstantBuffers)
    {
        // Just kind 2 is passed over here, whereas PrepareValues passes over every kind but 0. The
        // end marker is still written, so that later sections keep their place in the order.
        if (buffer.kind == 2)
            EndSection(out);
        else
            PrepareValueSectionFromSheet(buffer.values, buffer.scalarCount, buffer.vectorCount, buffer.matrixCount, out, sheet);
    }

    const size_t countAt = out.size();
    Append(out, uint32_t(0));
    // Counted one by one, because textures may be skipped and the list's size would then be too
    // high.
    uint32_t count = 0;
    for (const TextureParameter& texture : m_Textures)
    {
        const int entry = FindSheetEntry(sheet, kPropertyKindTexture, texture.nameId);
        if (entry < 0)
            continue;
        const TextureSlot* slot = reinterpret_cast<const TextureSlot*>(sheet->GetValueAt(entry));
        // Leaves out a slot without a texture, and one whose dimension differs from the declared
        // one, unless the parameter accepts any dimension.
        if (slot->textureID == 0 || (texture.dimension != kTexDimAny && texture.dimension != slot->dimension))
            continue;
        SamplerTextureBinding binding;
        ResolveSamplerTexture(slot, uint32_t(texture.index), uint32_t(texture.samplerIndex), texture.multisampled != 0, binding);
        Append(out, binding);
        ++count;
    }
    if (count != 0)
        std::memcpy(out.data() + countAt, &count, sizeof(count));

    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        const int entry = FindSheetEntry(sheet, kPropertyKindBuffer, m_Buffers[i].nameId);
        if (entry < 0)
            continue;
        uint32_t handle;
        std::memcpy(&handle, sheet->GetValueAt(entry), sizeof(handle));
        // Carries the buffer's position in m_Buffers, not a running count, so the numbers stay
        // right when earlier buffers were skipped.
        const uint32_t pair[2] = {uint32_t(i), handle};
        Append(out, pair);
    }
    Append(out, kBufferSectionEnd);
    // A sheet supplies no samplers here; the zero count keeps the section present.
    Append(out, uint32_t(0));
}
