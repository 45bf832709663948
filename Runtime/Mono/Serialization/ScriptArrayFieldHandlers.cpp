// Element-array and fixed-buffer functions of the primitive rows. The stored form is the engine's
// own "vector": the transfers' array transfer does the work (their count bound included), over a
// staging array of raw elements of the field's width that carry the script type's stored name.
#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"

#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstring>

using namespace ScriptFieldTypeNames;

int32_t FixedBufferCapacity(const SerializationCommandData* command, size_t elementSize)
{
    const int32_t bytes = g_MonoFunctions.mono_class_array_element_size != nullptr ? g_MonoFunctions.mono_class_array_element_size(command->fieldClass) : 0;
    return bytes > 0 ? int32_t(size_t(bytes) / elementSize) : 0;
}

namespace
{

// The bits of one element; never a float value.
template<class Storage, const char* kTypeName>
struct RawElement
{
    Storage bits;
};
} // namespace

template<class Storage, const char* kTypeName>
struct SerializeTraits<RawElement<Storage, kTypeName>> : SerializeTraitsForBasicType<RawElement<Storage, kTypeName>>
{
    static const char* GetTypeString() { return kTypeName; }
};

namespace
{
template<class Storage, const char* kTypeName>
using Staging = dynamic_array<RawElement<Storage, kTypeName>>;


// The stored "vector" of the field, accepted by name whatever its stored type name; elements
// stored with their own fixed-size type are addressed directly, others are read one by one and
// converted where a conversion is known (0 otherwise). False when the field is not stored; a
// stored field without an "Array" gives no elements.
template<class Storage, const char* kTypeName>
bool ReadStagingThroughTypeTree(TypeTreeReadTransfer& transfer, const char* name, Staging<Storage, kTypeName>& staging)
{
    if (transfer.BeginField(name, "vector", nullptr, true) == TypeTreeReadTransfer::kFieldNotStored)
        return false;
    // An "Array" without its "size" leaves the count at -1: the field keeps its array.
    int32_t count = -1;
    if (!transfer.ReadArraySize("Array", "Array", count))
    {
        transfer.EndField();
        return true;
    }
    if (count < 0)
    {
        transfer.EndArray();
        transfer.EndField();
        return false;
    }
    staging.resize_initialized(size_t(count));
    if (count > 0 && staging.size() == size_t(count))
    {
        const int found = transfer.BeginField("data", kTypeName, nullptr, false);
        if (found == TypeTreeReadTransfer::kFieldStoredSameTypeFixedSize)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                transfer.EnterArrayElement(i);
                transfer.ReadCurrentFieldValue(staging[size_t(i)].bits);
            }
            transfer.EndField();
        }
        else
        {
            if (found != TypeTreeReadTransfer::kFieldNotStored)
                transfer.EndField();
            transfer.GetCurrentArrayPosition()->currentElementIndex = 0;
            for (int32_t i = 0; i < count; ++i)
                transfer.ReadPrimitiveField(staging[size_t(i)].bits, "data", kTypeName);
        }
    }
    transfer.EndArray();
    transfer.EndField();
    return true;
}

// Reads the stored array into the staging elements; false when a type tree does not store it.
template<class Transfer, class Storage, const char* kTypeName>
bool ReadStaging(Transfer& transfer, const SerializationCommandData* command, Staging<Storage, kTypeName>& staging)
{
    if constexpr (__is_same(Transfer, TypeTreeReadTransfer))
        return ReadStagingThroughTypeTree(transfer, command->fieldName, staging);
    else
    {
        SerializeTraits<Staging<Storage, kTypeName>>::Transfer(staging, transfer);
        return true;
    }
}

template<class Transfer, class Storage, const char* kTypeName>
void ReadArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    ArrayFieldValue& value = *static_cast<ArrayFieldCommandContext*>(context)->value;
    Staging<Storage, kTypeName> staging(kMemTempAlloc);
    if (!ReadStaging<Transfer, Storage, kTypeName>(GetCommandTransfer<Transfer>(context), command, staging))
        return;
    StoreStagedArray(command, value, staging.data(), int32_t(staging.size()), sizeof(Storage));
}

template<class Transfer, class Storage, const char* kTypeName>
void ReadFixedBuffer(const SerializationCommandData* command, SerializationCommandContext* context)
{
    Staging<Storage, kTypeName> staging(kMemTempAlloc);
    ReadStaging<Transfer, Storage, kTypeName>(GetCommandTransfer<Transfer>(context), command, staging);
    // The whole stored array is consumed; the buffer takes what fits.
    const int32_t capacity = FixedBufferCapacity(command, sizeof(Storage));
    const size_t copied = staging.size() < size_t(capacity) ? staging.size() : size_t(capacity);
    if (copied != 0)
        std::memcpy(GetCommandFieldAddress(command, context), staging.data(), copied * sizeof(Storage));
}

template<class Storage>
void WriteArray(const SerializationCommandData*, SerializationCommandContext* context)
{
    const ArrayFieldValue& value = *static_cast<ArrayFieldCommandContext*>(context)->value;
    const int32_t count = value.array != nullptr && value.count > 0 ? value.count : 0;
    WriteRawElements(GetCommandTransfer<StreamWriteTransfer>(context), count != 0 ? GetManagedArrayElementAddress(value.array, 0, int(sizeof(Storage))) : nullptr,
        count, sizeof(Storage));
}

template<class Storage>
void WriteFixedBuffer(const SerializationCommandData* command, SerializationCommandContext* context)
{
    WriteRawElements(GetCommandTransfer<StreamWriteTransfer>(context), GetCommandFieldAddress(command, context), FixedBufferCapacity(command, sizeof(Storage)),
        sizeof(Storage));
}

// "vector" > "Array" > "data"; small elements align the vector node too.
template<class Storage, const char* kTypeName>
void BuildArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeBuildTransfer& transfer = GetCommandTransfer<TypeTreeBuildTransfer>(context);
    Staging<Storage, kTypeName> empty(kMemTempAlloc);
    transfer.Transfer(empty, command->fieldName, command->metaFlags);
    if constexpr (sizeof(Storage) < 4)
        transfer.Align();
}

void NoTransfer(const SerializationCommandData*, SerializationCommandContext*) {}

template<class Storage, const char* kTypeName>
void Fill(uint8_t kind, ScriptFieldKindFunctions& functions, int row)
{
    switch (kind)
    {
    case kTransferKindStreamRead:
        functions.array[row] = ReadArray<StreamReadTransfer, Storage, kTypeName>;
        functions.fixedBuffer[row] = ReadFixedBuffer<StreamReadTransfer, Storage, kTypeName>;
        break;
    case kTransferKindStreamReadSwapped:
        functions.array[row] = ReadArray<StreamReadTransferSwapped, Storage, kTypeName>;
        functions.fixedBuffer[row] = ReadFixedBuffer<StreamReadTransferSwapped, Storage, kTypeName>;
        break;
    case kTransferKindTypeTreeRead:
        functions.array[row] = ReadArray<TypeTreeReadTransfer, Storage, kTypeName>;
        functions.fixedBuffer[row] = ReadFixedBuffer<TypeTreeReadTransfer, Storage, kTypeName>;
        break;
    case kTransferKindStreamWrite:
        functions.array[row] = WriteArray<Storage>;
        functions.fixedBuffer[row] = WriteFixedBuffer<Storage>;
        break;
    case kTransferKindTypeTreeBuild:
        functions.array[row] = BuildArray<Storage, kTypeName>;
        functions.fixedBuffer[row] = BuildArray<Storage, kTypeName>;
        break;
    default:
        functions.array[row] = NoTransfer;
        functions.fixedBuffer[row] = NoTransfer;
        break;
    }
}
} // namespace

void StoreStagedArray(const SerializationCommandData* command, ArrayFieldValue& value, const void* elements, int32_t count, size_t elementSize)
{
    // The same length keeps the managed array (a list's item array may be longer than its count).
    if (value.count != count)
    {
        MonoArray* array = static_cast<MonoArray*>(NewManagedArray(reinterpret_cast<ScriptingClass*>(command->valueClass), int(elementSize), uint32_t(count)));
        if (array == nullptr)
            return;
        value = {array, count};
    }
    if (count != 0)
        std::memcpy(GetManagedArrayElementAddress(value.array, 0, int(elementSize)), elements, size_t(count) * elementSize);
}

void WriteRawElements(StreamWriteTransfer& transfer, const void* elements, int32_t count, size_t elementSize)
{
    transfer.TransferBasicData(count);
    if (count > 0)
        transfer.GetCachedWriter().WriteBytes(elements, size_t(count) * elementSize);
    transfer.Align();
}

void AddPrimitiveArrayFunctions(uint8_t kind, ScriptFieldKindFunctions& functions)
{
    Fill<uint32_t, kInt>(kind, functions, kScriptFieldRowInt32);
    Fill<uint8_t, kUInt8>(kind, functions, kScriptFieldRowBoolean);
    Fill<uint32_t, kFloat>(kind, functions, kScriptFieldRowSingle);
    Fill<uint8_t, kUInt8>(kind, functions, kScriptFieldRowByte);
    Fill<uint16_t, kSInt16>(kind, functions, kScriptFieldRowInt16);
    Fill<uint64_t, kSInt64>(kind, functions, kScriptFieldRowInt64);
    Fill<uint16_t, kUInt16>(kind, functions, kScriptFieldRowChar);
    Fill<uint8_t, kSInt8>(kind, functions, kScriptFieldRowSByte);
    Fill<uint16_t, kUInt16>(kind, functions, kScriptFieldRowUInt16);
    Fill<uint32_t, kUnsignedInt>(kind, functions, kScriptFieldRowUInt32);
    Fill<uint64_t, kUInt64>(kind, functions, kScriptFieldRowUInt64);
    Fill<uint64_t, kDouble>(kind, functions, kScriptFieldRowDouble);
}
