// Value array constants, value arrays, masks and weights: creation, release, lookup, copies and
// mask operations.
#include "Modules/Animation/runtime/ValueArray.h"

#include "Runtime/Serialization/AnimationAllocator.h"

#include <cstring>
#include <new>

namespace
{
    // How many entries of a constant fall into each value group. Bools and triggers share one
    // count because they share one group.
    struct GroupCounts
    {
        uint32_t position = 0;
        uint32_t quaternion = 0;
        uint32_t scale = 0;
        uint32_t floats = 0;
        uint32_t ints = 0;
        uint32_t bools = 0;

        // Entries that a mask or weight blob covers: bools is left out because neither blob has a
        // bool group. The sum is 64-bit so that adding five 32-bit counts cannot wrap before the
        // caller checks the size.
        uint64_t Masked() const { return uint64_t(position) + quaternion + scale + floats + ints; }
    };

    // Sorts the entries by m_Type, ignoring m_Index. A constant without an entry array yields all
    // zeros whatever its m_ValueCount says, and kValueTypeUnset or an unknown code adds to no
    // group, so the counts can sum to less than m_ValueCount. The type cases must agree with
    // GroupOf, or the group sizes would no longer match the indices handed out by
    // CreateValueArrayConstant.
    GroupCounts CountGroups(const ValueArrayConstant& constant)
    {
        GroupCounts counts;
        const ValueConstant* entries = constant.m_ValueArray.Get();
        if (entries == nullptr)
            return counts;
        for (uint32_t i = 0; i < constant.m_ValueCount; ++i)
        {
            switch (entries[i].m_Type)
            {
            case kValueTypePosition: ++counts.position; break;
            case kValueTypeQuaternion: ++counts.quaternion; break;
            case kValueTypeScale: ++counts.scale; break;
            case kValueTypeFloat: ++counts.floats; break;
            case kValueTypeInt: ++counts.ints; break;
            case kValueTypeBool:
            case kValueTypeTrigger: ++counts.bools; break;
            default: break;
            }
        }
        return counts;
    }

    // Header, then 16 bytes per position, quaternion and scale, 4 per float and int, 1 per bool.
    // One position, two floats and three bools give 48 + 16 + 8 + 3 = 75. The result is 64-bit and
    // unchecked; callers compare it with UINT32_MAX before using it as a size.
    uint64_t ValueArrayBytes(const GroupCounts& counts)
    {
        return sizeof(ValueArray) + 16 * (uint64_t(counts.position) + counts.quaternion + counts.scale) + 4 * (uint64_t(counts.floats) + counts.ints) + counts.bools;
    }

    // Makes the header and its entry array as two separate allocations, which
    // DestroyValueArrayConstant releases separately. A count of 0 gives a header without an entry
    // array. On failure whatever was allocated is released and the result is null, so callers have
    // nothing to clean up.
    ValueArrayConstant* CreateConstant(uint32_t count, AnimationAllocator& allocator)
    {
        void* header = allocator.Allocate(sizeof(ValueArrayConstant), alignof(ValueArrayConstant));
        if (header == nullptr)
            return nullptr;
        ValueArrayConstant* constant = new (header) ValueArrayConstant();
        if (count == 0)
            return constant;
        // The entry array must stay within 32 bits: at 12 bytes an entry, 357913941 entries
        // (4294967292 bytes) pass and one more fails. The product is taken in 64 bits, since a
        // 32-bit one would wrap and pass the test.
        if (uint64_t(count) * sizeof(ValueConstant) > UINT32_MAX)
        {
            allocator.Deallocate(constant);
            return nullptr;
        }
        void* memory = allocator.Allocate(size_t(count) * sizeof(ValueConstant), alignof(ValueConstant));
        ValueConstant* entries = static_cast<ValueConstant*>(memory);
        if (entries == nullptr || !constant->m_ValueArray.Set(entries))
        {
            allocator.Deallocate(entries);
            allocator.Deallocate(constant);
            return nullptr;
        }
        // The allocated memory is raw, so each entry is constructed to id 0, kValueTypeUnset and
        // index 0 before anyone reads it.
        for (uint32_t i = 0; i < count; ++i)
            new (&entries[i]) ValueConstant();
        constant->m_ValueCount = count;
        return constant;
    }

    // The group index of a type code, shared by bools and triggers; -1 for codes without a group.
    int GroupOf(uint32_t type)
    {
        // These numbers are shared knowledge: CreateValueArrayConstant uses them to index its six
        // counters and CopyEntry switches on them. Renumbering a group means changing CopyEntry
        // too.
        switch (type)
        {
        case kValueTypePosition: return 0;
        case kValueTypeQuaternion: return 1;
        case kValueTypeScale: return 2;
        case kValueTypeFloat: return 3;
        case kValueTypeInt: return 4;
        case kValueTypeBool:
        case kValueTypeTrigger: return 5;
        default: return -1;
        }
    }

    // Places one group at the cursor and moves the cursor past it. An empty group leaves the
    // pointer as constructed and the cursor where it was, so the next group takes that place.
    // elementSize must equal the stored size of T, and the calls must follow the block order.
    template<class T>
    void SetGroup(uint32_t& count, OffsetPtr<T>& values, uint32_t groupCount, uint8_t*& cursor, size_t elementSize)
    {
        count = groupCount;
        if (groupCount != 0)
            values.Set(reinterpret_cast<T*>(cursor));
        cursor += size_t(groupCount) * elementSize;
    }

    // Copies the leading elements that both groups hold: with 3 source and 5 destination elements,
    // the first 3 are replaced and the last 2 keep their values. The zero test keeps memcpy away
    // from the pointers of empty groups. The two ranges must not overlap, as memcpy requires.
    template<class T>
    void CopyPrefix(const OffsetPtr<T>& source, uint32_t sourceCount, const OffsetPtr<T>& destination, uint32_t destinationCount)
    {
        const uint32_t count = sourceCount < destinationCount ? sourceCount : destinationCount;
        if (count != 0)
            memcpy(destination.Get(), source.Get(), size_t(count) * sizeof(T));
    }

    uint32_t Smallest(uint32_t a, uint32_t b, uint32_t c)
    {
        const uint32_t ab = a < b ? a : b;
        return ab < c ? ab : c;
    }

    // Copies element i where mask byte i is nonzero, up to the shortest of the three counts. With
    // counts 4, 3 and 5 and a mask starting 1, 0, 2, elements 0 and 2 are copied and element 1
    // keeps its old value. An empty group on either side or in the mask makes the count 0, so none
    // of the pointers is dereferenced.
    template<class T>
    void MaskedCopyGroup(const OffsetPtr<T>& source, uint32_t sourceCount, const OffsetPtr<T>& destination, uint32_t destinationCount, const OffsetPtr<uint8_t>& mask, uint32_t maskCount)
    {
        const uint32_t count = Smallest(sourceCount, destinationCount, maskCount);
        const T* from = source.Get();
        T* to = destination.Get();
        const uint8_t* set = mask.Get();
        for (uint32_t i = 0; i < count; ++i)
        {
            if (set[i] != 0)
                to[i] = from[i];
        }
    }

    // One value of a group, copied when both indices lie inside their arrays.
    template<class T>
    void CopyValue(const OffsetPtr<T>& source, uint32_t sourceCount, uint32_t sourceIndex, const OffsetPtr<T>& destination, uint32_t destinationCount, uint32_t destinationIndex)
    {
        if (sourceIndex < sourceCount && destinationIndex < destinationCount)
            destination.Get()[destinationIndex] = source.Get()[sourceIndex];
    }

    // Copies the value behind one entry to the place of another, each located by its own m_Index.
    // The type codes must be equal, not just the groups: a bool entry does not copy to a trigger
    // entry although both live in group 5. CopyValue drops indices beyond either array, and types
    // without a group copy nothing.
    void CopyEntry(const ValueConstant& sourceEntry, const ValueArray& source, const ValueConstant& destinationEntry, ValueArray& destination)
    {
        if (sourceEntry.m_Type != destinationEntry.m_Type)
            return;
        const uint32_t from = sourceEntry.m_Index;
        const uint32_t to = destinationEntry.m_Index;
        switch (GroupOf(sourceEntry.m_Type))
        {
        case 0: CopyValue(source.m_PositionValues, source.m_PositionCount, from, destination.m_PositionValues, destination.m_PositionCount, to); break;
        case 1: CopyValue(source.m_QuaternionValues, source.m_QuaternionCount, from, destination.m_QuaternionValues, destination.m_QuaternionCount, to); break;
        case 2: CopyValue(source.m_ScaleValues, source.m_ScaleCount, from, destination.m_ScaleValues, destination.m_ScaleCount, to); break;
        case 3: CopyValue(source.m_FloatValues, source.m_FloatCount, from, destination.m_FloatValues, destination.m_FloatCount, to); break;
        case 4: CopyValue(source.m_IntValues, source.m_IntCount, from, destination.m_IntValues, destination.m_IntCount, to); break;
        case 5: CopyValue(source.m_BoolValues, source.m_BoolCount, from, destination.m_BoolValues, destination.m_BoolCount, to); break;
        default: break;
        }
    }

    // The five groups of a mask as (count, bytes) pairs, position first.
    struct MaskGroups
    {
        uint32_t counts[5];
        // Borrowed pointers into the mask's data block. They are writable even when taken from a
        // const mask, and writing through them changes the mask itself.
        uint8_t* bytes[5];
    };

    // Puts the groups in GroupOf order, so index 3 is the float group; Combine relies on that for
    // its floats-only form. The counts are copies, while the byte pointers still refer to the
    // mask.
    MaskGroups GroupsOf(const ValueArrayMask& mask)
    {
        return MaskGroups{{mask.m_PositionCount, mask.m_QuaternionCount, mask.m_ScaleCount, mask.m_FloatCount, mask.m_IntCount},
            {mask.m_PositionValues.Get(), mask.m_QuaternionValues.Get(), mask.m_ScaleValues.Get(), mask.m_FloatValues.Get(), mask.m_IntValues.Get()}};
    }

    // How CombineGroup merges a source byte into a destination byte.
    enum class MaskOperation
    {
        kCopy,
        kOr,
        kAnd,
    };

    // Works over the entries both groups hold. Destination bytes past the source's count stay as
    // they are for every operation, so kAnd does not clear them.
    void CombineGroup(const uint8_t* source, uint32_t sourceCount, uint8_t* destination, uint32_t destinationCount, MaskOperation operation)
    {
        const uint32_t count = sourceCount < destinationCount ? sourceCount : destinationCount;
        for (uint32_t i = 0; i < count; ++i)
        {
            switch (operation)
            {
            case MaskOperation::kCopy: destination[i] = source[i]; break;
            // A set destination is normalised to 1, while a clear one takes the source byte
            // unchanged: 5 with any source gives 1, but 0 with 7 gives 7.
            case MaskOperation::kOr: destination[i] = destination[i] != 0 ? 1 : source[i]; break;
            // Tests for nonzero instead of ANDing bits: destination 2 and source 1 are both set
            // and give 1, where 2 & 1 would give 0.
            case MaskOperation::kAnd: destination[i] = destination[i] != 0 ? source[i] : 0; break;
            }
        }
    }

    // Shared body of the six mask operations, which differ just in the operation and in whether
    // groups other than floats take part.
    void Combine(const ValueArrayMask& source, ValueArrayMask& destination, MaskOperation operation, bool floatsOnly)
    {
        const MaskGroups from = GroupsOf(source);
        const MaskGroups to = GroupsOf(destination);
        // floatsOnly narrows the range to 3 up to 4, which runs the float group alone; otherwise
        // groups 0 to 4 are visited.
        for (int group = floatsOnly ? 3 : 0; group < (floatsOnly ? 4 : 5); ++group)
            CombineGroup(from.bytes[group], from.counts[group], to.bytes[group], to.counts[group], operation);
    }

    // Releases what AllocateGroupBlob made. All five groups share one data block, and the position
    // pointer marks its start, so that is the one data pointer to release. Releasing the other
    // group pointers as well would hand the allocator addresses inside the block.
    template<class Header>
    void DestroyGroupBlob(Header* header, AnimationAllocator& allocator)
    {
        if (header == nullptr)
            return;
        // The block goes first because its address is read from the header.
        allocator.Deallocate(header->m_PositionValues.Get());
        allocator.Deallocate(header);
    }
}

// Builds entries from type codes and gives each the next free index in its group. Types float,
// position, float, bool, trigger get indices 0, 0, 1, 0, 1: the trigger continues the bool
// numbering. Ids stay 0 for the caller to fill in. The types array must hold count codes and is
// not read when count is 0.
ValueArrayConstant* CreateValueArrayConstant(const uint32_t* types, uint32_t count, AnimationAllocator& allocator)
{
    ValueArrayConstant* constant = CreateConstant(count, allocator);
    if (constant == nullptr || count == 0)
        return constant;
    ValueConstant* entries = constant->m_ValueArray.Get();
    uint32_t groupIndices[6] = {0, 0, 0, 0, 0, 0};
    for (uint32_t k = 0; k < count; ++k)
    {
        entries[k].m_Type = types[k];
        const int group = GroupOf(types[k]);
        // A code without a group is still stored as the type, but its index stays 0 and no counter
        // moves.
        if (group >= 0)
            entries[k].m_Index = groupIndices[group]++;
    }
    return constant;
}

// With one type for all entries, the index within the group equals the entry's place, so no
// counters are needed. Unlike CreateValueArrayConstant, it numbers the entries even when the type
// has no group.
ValueArrayConstant* CreateUniformValueArrayConstant(uint32_t type, uint32_t count, AnimationAllocator& allocator)
{
    ValueArrayConstant* constant = CreateConstant(count, allocator);
    if (constant == nullptr || count == 0)
        return constant;
    ValueConstant* entries = constant->m_ValueArray.Get();
    for (uint32_t k = 0; k < count; ++k)
    {
        entries[k].m_Type = type;
        entries[k].m_Index = k;
    }
    return constant;
}

ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count, AnimationAllocator& allocator)
{
    // Never more entries than the source holds.
    if (count > source.m_ValueCount || source.m_ValueArray.IsNull())
        count = source.m_ValueArray.IsNull() ? 0 : source.m_ValueCount;
    // The count is clamped by now: asking for 8 entries of a source with 5 copies 5, and a source
    // without an entry array gives an empty constant, not null.
    ValueArrayConstant* constant = CreateConstant(count, allocator);
    // Entries are three plain words without offsets, so their bytes stay valid at a new address.
    // The header is not copied this way: its offset has to refer to the new entry array.
    if (constant != nullptr && count != 0)
        memcpy(static_cast<void*>(constant->m_ValueArray.Get()), source.m_ValueArray.Get(), size_t(count) * sizeof(ValueConstant));
    return constant;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, AnimationAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // Entries before header, because the header holds the offset that leads to them.
    allocator.Deallocate(constant->m_ValueArray.Get());
    allocator.Deallocate(constant);
}

namespace
{
    // Looks up the id, then uses the entry's m_Index in the group passed in. The id's place in the
    // constant and its index in the group are separate numbers: the entry at place 4 may hold
    // index 1. A null constant or unknown id gives a negative entry, so the constant is
    // dereferenced further down just when it exists and has entries. value is written as the last
    // step, after every check has passed.
    template<class T>
    bool ReadParameter(const ValueArrayConstant* constant, const OffsetPtr<T>& group, uint32_t count, uint32_t id, T& value)
    {
        const int32_t entry = ValueArrayConstant::FindValueIndex(constant, id);
        if (entry < 0 || group.IsNull())
            return false;
        const uint32_t index = constant->m_ValueArray[uint32_t(entry)].m_Index;
        if (index >= count)
            return false;
        value = group[index];
        return true;
    }
}

bool ReadIntParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, int32_t& value)
{
    return values != nullptr && ReadParameter(constant, values->m_IntValues, values->m_IntCount, id, value);
}

// Follows the same steps as ReadParameter, but fetches the stored element as a raw byte instead of
// reading it as a bool. The group may hold triggers as well, and both kinds are read here by id.
bool ReadBoolParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, bool& value)
{
    if (values == nullptr || values->m_BoolValues.IsNull())
        return false;
    const int32_t entry = ValueArrayConstant::FindValueIndex(constant, id);
    if (entry < 0)
        return false;
    const uint32_t index = constant->m_ValueArray[uint32_t(entry)].m_Index;
    if (index >= values->m_BoolCount)
        return false;
    // A stored byte other than 0 or 1 reads as true, never as such a byte in a bool.
    uint8_t byte = 0;
    memcpy(&byte, values->m_BoolValues.Get() + index, 1);
    value = byte != 0;
    return true;
}

uint32_t GetValueArraySize(const ValueArrayConstant& constant)
{
    const uint64_t bytes = ValueArrayBytes(CountGroups(constant));
    // 0 reports a size beyond 32 bits. It cannot be mistaken for a real size, since even an empty
    // array takes the 48 bytes of its header.
    return bytes > UINT32_MAX ? 0 : uint32_t(bytes);
}

// Lays out header and groups in a block the caller supplies and still owns. The block must hold
// the full size from ValueArrayBytes; nothing here checks it. One position, one quaternion, two
// floats and one bool land at byte offsets 48, 64, 80 and 88, for 89 bytes in all.
ValueArray* InitializeValueArray(const ValueArrayConstant& constant, void* block)
{
    const GroupCounts counts = CountGroups(constant);
    ValueArray* values = new (block) ValueArray();
    // Every group's size is a multiple of the next one's alignment: no padding.
    uint8_t* cursor = static_cast<uint8_t*>(block) + sizeof(ValueArray);
    // Groups run from the largest element to the smallest. The 48-byte header is a multiple of 16,
    // so a 16-aligned block keeps every float4 aligned; placing bools earlier would misalign the
    // floats and ints after them.
    SetGroup(values->m_PositionCount, values->m_PositionValues, counts.position, cursor, 16);
    SetGroup(values->m_QuaternionCount, values->m_QuaternionValues, counts.quaternion, cursor, 16);
    SetGroup(values->m_ScaleCount, values->m_ScaleValues, counts.scale, cursor, 16);
    SetGroup(values->m_FloatCount, values->m_FloatValues, counts.floats, cursor, 4);
    SetGroup(values->m_IntCount, values->m_IntValues, counts.ints, cursor, 4);
    SetGroup(values->m_BoolCount, values->m_BoolValues, counts.bools, cursor, 1);
    for (uint32_t i = 0; i < counts.position; ++i)
        new (&values->m_PositionValues[i]) float4{0.0f, 0.0f, 0.0f, 0.0f};
    // The identity rotation, so an unwritten quaternion is still a valid one.
    for (uint32_t i = 0; i < counts.quaternion; ++i)
        new (&values->m_QuaternionValues[i]) float4{0.0f, 0.0f, 0.0f, 1.0f};
    for (uint32_t i = 0; i < counts.scale; ++i)
        new (&values->m_ScaleValues[i]) float4{1.0f, 1.0f, 1.0f, 1.0f};
    // Floats, ints and bools lie back to back, so one memset clears all three: zero bytes are
    // 0.0f, 0 and false. In the example above InitializeValueArray's layout, that is 9 bytes
    // starting at offset 80.
    const size_t scalarBytes = 4 * (size_t(counts.floats) + counts.ints) + counts.bools;
    if (scalarBytes != 0)
        memset(static_cast<uint8_t*>(block) + sizeof(ValueArray) + 16 * (size_t(counts.position) + counts.quaternion + counts.scale), 0, scalarBytes);
    return values;
}

// Sizes the array and refuses one beyond 32 bits before allocating. Header and groups form a
// single allocation, so FreeValueArray releases everything in one call. The constant's types must
// not change between the sizing here and the second count inside InitializeValueArray.
ValueArray* AllocateValueArray(const ValueArrayConstant& constant, AnimationAllocator& allocator)
{
    const uint64_t bytes = ValueArrayBytes(CountGroups(constant));
    if (bytes > UINT32_MAX)
        return nullptr;
    // The 64-byte alignment also meets the 16 bytes that InitializeValueArray needs for its float4
    // groups.
    void* block = allocator.Allocate(size_t(bytes), 64);
    if (block == nullptr)
        return nullptr;
    return InitializeValueArray(constant, block);
}

// Float entries keep the indices they have in a full array, so the same constant can read this one
// through ReadFloatParameter. The other five counts stay 0, which makes copies between this and a
// full array skip those groups.
ValueArray* AllocateFloatValueArray(const ValueArrayConstant& constant, AnimationAllocator& allocator)
{
    const uint32_t floats = CountGroups(constant).floats;
    const uint64_t bytes = sizeof(ValueArray) + 4 * uint64_t(floats);
    if (bytes > UINT32_MAX)
        return nullptr;
    void* block = allocator.Allocate(size_t(bytes), 64);
    if (block == nullptr)
        return nullptr;
    ValueArray* values = new (block) ValueArray();
    uint8_t* cursor = static_cast<uint8_t*>(block) + sizeof(ValueArray);
    SetGroup(values->m_FloatCount, values->m_FloatValues, floats, cursor, 4);
    if (floats != 0)
        memset(values->m_FloatValues.Get(), 0, size_t(floats) * 4);
    return values;
}

// One release is enough because the groups lie in the same block as the header.
void FreeValueArray(ValueArray* values, AnimationAllocator& allocator)
{
    if (values != nullptr)
        allocator.Deallocate(values);
}

namespace
{
    // The header and the one data block of a mask (1-byte elements) or weight blob (floats).
    template<class Header, class Element>
    Header* AllocateGroupBlob(const ValueArrayConstant& constant, AnimationAllocator& allocator, uint32_t Header::*const (&countFields)[5], OffsetPtr<Element> Header::*const (&pointerFields)[5])
    {
        const GroupCounts counts = CountGroups(constant);
        // Bool and trigger entries are dropped from the total, so a constant that holds nothing
        // else yields a header with no data block.
        const uint64_t total = counts.Masked();
        // The limit applies to bytes, so a weight blob, at 4 bytes an entry, reaches it with a
        // quarter of the entries a mask can have.
        if (total * sizeof(Element) > UINT32_MAX)
            return nullptr;
        void* memory = allocator.Allocate(sizeof(Header), 4);
        if (memory == nullptr)
            return nullptr;
        Header* header = new (memory) Header();
        if (total == 0)
            return header;
        Element* block = static_cast<Element*>(allocator.Allocate(size_t(total) * sizeof(Element), alignof(Element)));
        if (block == nullptr)
        {
            allocator.Deallocate(header);
            return nullptr;
        }
        // A new mask starts with every entry clear, and new weights start at 0.0f.
        memset(block, 0, size_t(total) * sizeof(Element));
        // This order sets the layout of the data block and must match the order of the field
        // tables passed in.
        const uint32_t groupCounts[5] = {counts.position, counts.quaternion, counts.scale, counts.floats, counts.ints};
        Element* cursor = block;
        for (int group = 0; group < 5; ++group)
        {
            header->*countFields[group] = groupCounts[group];
            // Empty groups get a pointer too, unlike in SetGroup. With no positions and two
            // quaternions, both pointers hold the block start; if the position pointer were
            // skipped, DestroyGroupBlob could not find the block to release it.
            if (!(header->*pointerFields[group]).Set(cursor))
            {
                allocator.Deallocate(block);
                allocator.Deallocate(header);
                return nullptr;
            }
            cursor += groupCounts[group];
        }
        return header;
    }

    // The data block order: position, quaternion, scale, float, int.
    uint32_t ValueArrayMask::*const kMaskCounts[5] = {&ValueArrayMask::m_PositionCount, &ValueArrayMask::m_QuaternionCount, &ValueArrayMask::m_ScaleCount, &ValueArrayMask::m_FloatCount, &ValueArrayMask::m_IntCount};
    OffsetPtr<uint8_t> ValueArrayMask::*const kMaskPointers[5] = {&ValueArrayMask::m_PositionValues, &ValueArrayMask::m_QuaternionValues, &ValueArrayMask::m_ScaleValues, &ValueArrayMask::m_FloatValues, &ValueArrayMask::m_IntValues};
    // Fields are named one by one, so the int group standing before the float group in this header
    // does not matter: index 3 is floats here as in the mask tables.
    uint32_t ValueArrayWeight::*const kWeightCounts[5] = {&ValueArrayWeight::m_PositionCount, &ValueArrayWeight::m_QuaternionCount, &ValueArrayWeight::m_ScaleCount, &ValueArrayWeight::m_FloatCount, &ValueArrayWeight::m_IntCount};
    OffsetPtr<float> ValueArrayWeight::*const kWeightPointers[5] = {&ValueArrayWeight::m_PositionValues, &ValueArrayWeight::m_QuaternionValues, &ValueArrayWeight::m_ScaleValues, &ValueArrayWeight::m_FloatValues, &ValueArrayWeight::m_IntValues};
}

// Entries that are bools or triggers get no mask byte. The mask's indices match m_Index of entries
// numbered by CreateValueArrayConstant, so one index addresses both a value and its flag.
ValueArrayMask* AllocateValueArrayMask(const ValueArrayConstant& constant, AnimationAllocator& allocator)
{
    return AllocateGroupBlob<ValueArrayMask, uint8_t>(constant, allocator, kMaskCounts, kMaskPointers);
}

void DestroyValueArrayMask(ValueArrayMask* mask, AnimationAllocator& allocator)
{
    DestroyGroupBlob(mask, allocator);
}

// Same layout as the mask with a float in place of each byte; a group index therefore means the
// same entry in both.
ValueArrayWeight* AllocateValueArrayWeight(const ValueArrayConstant& constant, AnimationAllocator& allocator)
{
    return AllocateGroupBlob<ValueArrayWeight, float>(constant, allocator, kWeightCounts, kWeightPointers);
}

void DestroyValueArrayWeight(ValueArrayWeight* weights, AnimationAllocator& allocator)
{
    DestroyGroupBlob(weights, allocator);
}

// Stores the byte as given, without reducing it to 0 or 1. Masked copies treat any nonzero byte as
// set, but Invert expects 0 or 1. Empty groups are skipped so that memset gets no pointer from
// them.
void ValueArrayMask::Fill(uint8_t value)
{
    const MaskGroups groups = GroupsOf(*this);
    for (int group = 0; group < 5; ++group)
    {
        if (groups.counts[group] != 0)
            memset(groups.bytes[group], value, groups.counts[group]);
    }
}

void ValueArrayMask::FillFloats(uint8_t value)
{
    if (m_FloatCount != 0)
        memset(m_FloatValues.Get(), value, m_FloatCount);
}

// Flips bit 0, which swaps set and clear just for bytes that are 0 or 1. A mask filled with 2
// would turn into 3 and still count as set.
void ValueArrayMask::Invert()
{
    const MaskGroups groups = GroupsOf(*this);
    for (int group = 0; group < 5; ++group)
    {
        for (uint32_t i = 0; i < groups.counts[group]; ++i)
            groups.bytes[group][i] ^= 1;
    }
}

void ValueArrayMask::InvertFloats()
{
    // With no floats the loop does not run, so the pointer is not used.
    uint8_t* bytes = m_FloatValues.Get();
    for (uint32_t i = 0; i < m_FloatCount; ++i)
        bytes[i] ^= 1;
}

// Writes a byte pattern, not a weight: 0 gives 0.0f, but 1 gives four bytes of 0x01, a float of
// about 2.4e-38 and not 1.0f.
void ValueArrayWeight::Fill(uint8_t value)
{
    for (int group = 0; group < 5; ++group)
    {
        const uint32_t count = this->*kWeightCounts[group];
        if (count != 0)
            memset((this->*kWeightPointers[group]).Get(), value, size_t(count) * sizeof(float));
    }
}

// Matches elements by position within each group and consults no constant, so the values
// correspond when both arrays were laid out from the same types. For differing layouts,
// ValueArrayCopyToConstant and ValueArrayCopyFromConstant go through a map instead.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
{
    CopyPrefix(source.m_PositionValues, source.m_PositionCount, destination.m_PositionValues, destination.m_PositionCount);
    CopyPrefix(source.m_QuaternionValues, source.m_QuaternionCount, destination.m_QuaternionValues, destination.m_QuaternionCount);
    CopyPrefix(source.m_ScaleValues, source.m_ScaleCount, destination.m_ScaleValues, destination.m_ScaleCount);
    CopyPrefix(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount);
    CopyPrefix(source.m_IntValues, source.m_IntCount, destination.m_IntValues, destination.m_IntCount);
    CopyPrefix(source.m_BoolValues, source.m_BoolCount, destination.m_BoolValues, destination.m_BoolCount);
}

void ValueArrayCopyFloats(const ValueArray& source, ValueArray& destination)
{
    CopyPrefix(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount);
}

// Bools and triggers in the destination stay untouched, since the mask has no group for them;
// ValueArrayCopy does copy them.
void ValueArrayMaskedCopy(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    MaskedCopyGroup(source.m_PositionValues, source.m_PositionCount, destination.m_PositionValues, destination.m_PositionCount, mask.m_PositionValues, mask.m_PositionCount);
    MaskedCopyGroup(source.m_QuaternionValues, source.m_QuaternionCount, destination.m_QuaternionValues, destination.m_QuaternionCount, mask.m_QuaternionValues, mask.m_QuaternionCount);
    MaskedCopyGroup(source.m_ScaleValues, source.m_ScaleCount, destination.m_ScaleValues, destination.m_ScaleCount, mask.m_ScaleValues, mask.m_ScaleCount);
    MaskedCopyGroup(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount, mask.m_FloatValues, mask.m_FloatCount);
    MaskedCopyGroup(source.m_IntValues, source.m_IntCount, destination.m_IntValues, destination.m_IntCount, mask.m_IntValues, mask.m_IntCount);
}

void ValueArrayMaskedCopyFloats(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    MaskedCopyGroup(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount, mask.m_FloatValues, mask.m_FloatCount);
}

// Walks the destination entries, so map must hold destinationConstant.m_ValueCount elements.
// Several destination entries may name the same source entry and each receives its value. A null
// map or a constant without entries copies nothing.
void ValueArrayCopyToConstant(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    const ValueConstant* from = sourceConstant.m_ValueArray.Get();
    const ValueConstant* to = destinationConstant.m_ValueArray.Get();
    if (from == nullptr || to == nullptr || map == nullptr)
        return;
    for (uint32_t k = 0; k < destinationConstant.m_ValueCount; ++k)
    {
        const int32_t s = map[k];
        // The sign is tested before the cast, because -1 as unsigned would be a huge index; the
        // second test then bounds it by the source's entry count.
        if (s >= 0 && uint32_t(s) < sourceConstant.m_ValueCount)
            CopyEntry(from[s], source, to[k], destination);
    }
}

// Walks the source entries, so here map must hold sourceConstant.m_ValueCount elements. When two
// source entries map to one destination entry, the later one that copies wins: with map 2, -1, 2
// and equal types, source entry 2 overwrites what entry 0 wrote, and entry 1 is skipped.
void ValueArrayCopyFromConstant(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    const ValueConstant* from = sourceConstant.m_ValueArray.Get();
    const ValueConstant* to = destinationConstant.m_ValueArray.Get();
    if (from == nullptr || to == nullptr || map == nullptr)
        return;
    for (uint32_t k = 0; k < sourceConstant.m_ValueCount; ++k)
    {
        const int32_t d = map[k];
        if (d >= 0 && uint32_t(d) < destinationConstant.m_ValueCount)
            CopyEntry(from[k], source, to[d], destination);
    }
}

// Copies bytes as they are, so a nonzero byte other than 1 carries over. Destination entries
// beyond the source's counts keep their flags.
void ValueArrayMaskCopy(const ValueArrayMask& source, ValueArrayMask& destination)
{
    Combine(source, destination, MaskOperation::kCopy, false);
}

void ValueArrayMaskCopyFloats(const ValueArrayMask& source, ValueArrayMask& destination)
{
    Combine(source, destination, MaskOperation::kCopy, true);
}

// Accumulates into the destination, so calling it for several sources in turn gives their union.
void ValueArrayMaskOr(const ValueArrayMask& source, ValueArrayMask& destination)
{
    Combine(source, destination, MaskOperation::kOr, false);
}

void ValueArrayMaskOrFloats(const ValueArrayMask& source, ValueArrayMask& destination)
{
    Combine(source, destination, MaskOperation::kOr, true);
}

// Repeated calls narrow the destination to the entries set in every source, within the range both
// masks hold.
void ValueArrayMaskAnd(const ValueArrayMask& source, ValueArrayMask& destination)
{
    Combine(source, destination, MaskOperation::kAnd, false);
}

void ValueArrayMaskAndFloats(const ValueArrayMask& source, ValueArrayMask& destination)
{
    Combine(source, destination, MaskOperation::kAnd, true);
}
