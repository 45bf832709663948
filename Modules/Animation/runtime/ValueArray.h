// Value arrays: the typed values of controller parameters and animated bindings. A
// ValueArrayConstant names the values (id, type, index within the type's group); a ValueArray
// holds them grouped by type in one 64-aligned block; a ValueArrayMask flags entries and a
// ValueArrayWeight holds one accumulated weight per entry. Creation, release, lookup by id, copies
// and mask operations.
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"
#include "Runtime/Serialization/BlobTransfer.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>

class AnimationAllocator;

// The m_Type of a value entry.
enum ValueType : uint32_t
{
    kValueTypeFloat = 1,
    kValueTypeInt = 3,
    kValueTypeBool = 4,
    kValueTypePosition = 6,
    kValueTypeQuaternion = 7,
    kValueTypeScale = 8,
    // Stored in the bool group with kValueTypeBool.
    kValueTypeTrigger = 9,
    // A fresh entry's type: no group.
    kValueTypeUnset = 10,
};

struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_Type = kValueTypeUnset;
    uint32_t m_Index = 0;

    static const char* GetTypeString() { return "ValueConstant"; }
    static constexpr size_t kMinimumStreamSize = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct ValueArrayConstant
{
    uint32_t m_ValueCount = 0;
    OffsetPtr<ValueConstant> m_ValueArray;

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobOnly(m_ValueCount, "m_ValueCount", transfer);
        TransferBlobArray(m_ValueArray, m_ValueCount, "m_ValueArray", transfer);
    }

    // The first entry with the id; -1 for none, no entries or a null constant.
    static int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);
};

struct ValueArray
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<float4> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float4> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float4> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_BoolCount = 0;
    OffsetPtr<bool> m_BoolValues;
};

// One byte per entry (0 clear, 1 set); bools and triggers are never masked.
struct ValueArrayMask
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<uint8_t> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<uint8_t> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<uint8_t> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<uint8_t> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<uint8_t> m_IntValues;

    // Every byte of the five groups.
    void Fill(uint8_t value);
    void Clear() { Fill(0); }
    void FillFloats(uint8_t value);
    void ClearFloats() { FillFloats(0); }
    // Each byte XOR 1.
    void Invert();
    void InvertFloats();
};

// One float weight per entry. The int group stands before the float group in the header, while
// the data block holds position, quaternion, scale, float, int.
struct ValueArrayWeight
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<float> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float> m_ScaleValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<float> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;

    // Every byte of the five weight arrays.
    void Fill(uint8_t value);
};

inline int32_t ValueArrayConstant::FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    const ValueConstant* entries = constant != nullptr ? constant->m_ValueArray.Get() : nullptr;
    if (entries == nullptr)
        return -1;
    for (uint32_t i = 0; i < constant->m_ValueCount; ++i)
    {
        if (entries[i].m_ID == id)
            return int32_t(i);
    }
    return -1;
}

static_assert(sizeof(ValueConstant) == 12, "a value entry is three 32-bit words");
static_assert(sizeof(ValueArrayConstant) == 8, "a constant is a count and an offset");
static_assert(sizeof(ValueArray) == 48, "a value array header is six counts and six offsets");
static_assert(sizeof(ValueArrayMask) == 40 && sizeof(ValueArrayWeight) == 40, "five counts and five offsets");

// Creation and release. Every operation takes the allocator last; releases ignore null. Creation
// gives null when the allocator has no memory.
ValueArrayConstant* CreateValueArrayConstant(const uint32_t* types, uint32_t count, AnimationAllocator& allocator);
ValueArrayConstant* CreateUniformValueArrayConstant(uint32_t type, uint32_t count, AnimationAllocator& allocator);
// The first count entries of the source (callers pass the source's own count).
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count, AnimationAllocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, AnimationAllocator& allocator);

// Positions (0, 0, 0, 0), quaternions (0, 0, 0, 1), scales (1, 1, 1, 1), everything else 0.
ValueArray* AllocateValueArray(const ValueArrayConstant& constant, AnimationAllocator& allocator);
// The same laid out in place in a 16-aligned block of GetValueArraySize bytes.
ValueArray* InitializeValueArray(const ValueArrayConstant& constant, void* block);
// Only a float group: one zeroed float per float entry.
ValueArray* AllocateFloatValueArray(const ValueArrayConstant& constant, AnimationAllocator& allocator);
void FreeValueArray(ValueArray* values, AnimationAllocator& allocator);
ValueArrayMask* AllocateValueArrayMask(const ValueArrayConstant& constant, AnimationAllocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, AnimationAllocator& allocator);
ValueArrayWeight* AllocateValueArrayWeight(const ValueArrayConstant& constant, AnimationAllocator& allocator);
void DestroyValueArrayWeight(ValueArrayWeight* weights, AnimationAllocator& allocator);

// A parameter by id: the entry's m_Index in the group of the type read (the entry's own type is
// not tested). False, the value untouched, when the id is unknown or the index is beyond the group.
// Blend trees read their parameters through the float form every evaluation: it is inline.
inline bool ReadFloatParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, float& value)
{
    const int32_t entry = ValueArrayConstant::FindValueIndex(constant, id);
    if (entry < 0 || values == nullptr || values->m_FloatValues.IsNull())
        return false;
    const uint32_t index = constant->m_ValueArray[uint32_t(entry)].m_Index;
    if (index >= values->m_FloatCount)
        return false;
    value = values->m_FloatValues[index];
    return true;
}
bool ReadIntParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, int32_t& value);
bool ReadBoolParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, bool& value);

// The byte size of the value array AllocateValueArray makes for the constant.
uint32_t GetValueArraySize(const ValueArrayConstant& constant);

// Copies, source first, bit for bit. Each group copies only elements both arrays (and the mask)
// hold.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
void ValueArrayCopyFloats(const ValueArray& source, ValueArray& destination);
// The set entries of the mask, for the position, quaternion, scale, float and int groups.
void ValueArrayMaskedCopy(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
void ValueArrayMaskedCopyFloats(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
// Through a map from each destination entry to a source entry (-1: none): entries of equal type
// copy their value. Entries and indices outside either constant or either array are skipped.
void ValueArrayCopyToConstant(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);
// The same with a map from each source entry to a destination entry.
void ValueArrayCopyFromConstant(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);

// Mask operations, source first; over the entries both masks hold.
void ValueArrayMaskCopy(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskCopyFloats(const ValueArrayMask& source, ValueArrayMask& destination);
// 1 where the destination is set, else the source byte.
void ValueArrayMaskOr(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskOrFloats(const ValueArrayMask& source, ValueArrayMask& destination);
// The source byte where the destination is set, else 0.
void ValueArrayMaskAnd(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskAndFloats(const ValueArrayMask& source, ValueArrayMask& destination);
