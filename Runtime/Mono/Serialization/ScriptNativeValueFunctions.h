// The command functions of script fields whose class wraps a native value behind the object's
// pointer (AnimationCurve, Gradient, RectOffset, and a module's classes such as the GUI module's
// GUIStyle), stored in the native value's own form. Readers fill a temporary and copy it into the
// field's object (created and stored when the field is null); writers write the object's value,
// a default one for a null field, which stays null. An object whose pointer is null (its
// constructor failed) is never dereferenced: it reads nothing in and writes the default value, so
// the stream keeps its shape.
#pragma once

#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

// Told of every object a read has filled (null: nothing to tell).
typedef void (*NativeValueAfterRead)(MonoObject* object);

inline void NoNativeValueTransfer(const SerializationCommandData*, SerializationCommandContext*) {}

namespace NativeValueFunctions
{
template<NativeValueAfterRead AfterRead>
inline void TellRead(MonoObject* object)
{
    if constexpr (AfterRead != nullptr)
    {
        if (object != nullptr)
            AfterRead(object);
    }
}

template<NativeValueAfterRead AfterRead>
inline void TellReadElements(const ArrayFieldValue& value)
{
    if constexpr (AfterRead != nullptr)
    {
        const int32_t count = value.array != nullptr && value.count > 0 ? value.count : 0;
        for (int32_t i = 0; i < count; ++i)
            TellRead<AfterRead>(LoadField<MonoObject*>(static_cast<const uint8_t*>(GetManagedArrayElementAddress(value.array, uint32_t(i), int(sizeof(void*))))));
    }
}

inline ArrayFieldValue& ArrayValueOf(SerializationCommandContext* context)
{
    return *static_cast<ArrayFieldCommandContext*>(context)->value;
}

template<class Reader, class Native, NativeValueAfterRead AfterRead>
void StreamRead(const SerializationCommandData* command, SerializationCommandContext* context)
{
    Native value{};
    SerializeTraits<Native>::Transfer(value, GetCommandTransfer<Reader>(context));
    TellRead<AfterRead>(StoreWrappedNativeValue(command, context, value));
}

template<class Native>
void StreamWrite(const SerializationCommandData* command, SerializationCommandContext* context)
{
    Native value = GetWrittenNativeValue<Native>(GetCommandFieldAddress(command, context));
    SerializeTraits<Native>::Transfer(value, GetCommandTransfer<StreamWriteTransfer>(context));
}

// Accepted by name whatever the stored type name; an absent field keeps its object (or null).
template<class Native, NativeValueAfterRead AfterRead>
void TypeTreeRead(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeReadTransfer& transfer = GetCommandTransfer<TypeTreeReadTransfer>(context);
    if (transfer.BeginField(command->fieldName, SerializeTraits<Native>::GetTypeString(), nullptr, true) == TypeTreeReadTransfer::kFieldNotStored)
        return;
    Native value{};
    SerializeTraits<Native>::Transfer(value, transfer);
    transfer.EndField();
    if (transfer.DidReadLastField())
        TellRead<AfterRead>(StoreWrappedNativeValue(command, context, value));
}

// The layout comes from a default value; the field is not read.
template<class Native>
void Build(const SerializationCommandData* command, SerializationCommandContext* context)
{
    Native value{};
    GetCommandTransfer<TypeTreeBuildTransfer>(context).Transfer(value, command->fieldName, command->metaFlags);
}

// The references inside the value are passed through the remap on a copy, which replaces the
// object's value (a null field first gets a new object, stored).
template<class Native>
void Remap(const SerializationCommandData* command, SerializationCommandContext* context)
{
    PPtrRemapTransfer& transfer = GetCommandTransfer<PPtrRemapTransfer>(context);
    Native value = GetWrittenNativeValue<Native>(GetCommandFieldAddress(command, context));
    if (command->metaFlags != 0)
        transfer.PushMetaFlags(command->metaFlags);
    SerializeTraits<Native>::Transfer(value, transfer);
    if (command->metaFlags != 0)
        transfer.PopMetaFlags();
    StoreWrappedNativeValue(command, context, value);
}

// The read-only pass: the references inside the object's own value, visited in place (that
// pass's transfer never reads them back); a null field or an object without a value is passed
// over, nothing is made.
template<class Native>
void Collect(const SerializationCommandData* command, SerializationCommandContext* context)
{
    PPtrRemapTransfer& transfer = GetCommandTransfer<PPtrRemapTransfer>(context);
    Native* native = GetWrappedNativeValue<Native>(LoadField<MonoObject*>(GetCommandFieldAddress(command, context)));
    if (native == nullptr || transfer.IsReadingReferences())
        return;
    if (command->metaFlags != 0)
        transfer.PushMetaFlags(command->metaFlags);
    SerializeTraits<Native>::Transfer(*native, transfer);
    if (command->metaFlags != 0)
        transfer.PopMetaFlags();
}

// --- Arrays and lists, over a staging vector ---
template<class Reader, class Native, NativeValueAfterRead AfterRead>
void StreamReadArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    // The count is bounded by the bytes left before the staging is sized.
    dynamic_array<Native> staging(kMemTempAlloc);
    SerializeTraits<dynamic_array<Native>>::Transfer(staging, GetCommandTransfer<Reader>(context));
    ArrayFieldValue& value = ArrayValueOf(context);
    FillManagedWrapperArray(staging, value, command->valueClass);
    TellReadElements<AfterRead>(value);
}

template<class Native>
void StreamWriteArray(const SerializationCommandData*, SerializationCommandContext* context)
{
    dynamic_array<Native> staging(kMemTempAlloc);
    GatherWrapperArray(ArrayValueOf(context), staging);
    SerializeTraits<dynamic_array<Native>>::Transfer(staging, GetCommandTransfer<StreamWriteTransfer>(context));
}

template<class Native, NativeValueAfterRead AfterRead>
void TypeTreeReadArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeReadTransfer& transfer = GetCommandTransfer<TypeTreeReadTransfer>(context);
    if (transfer.BeginField(command->fieldName, "vector", nullptr, true) == TypeTreeReadTransfer::kFieldNotStored)
        return;
    // An "Array" without its "size" leaves the count at -1: nothing is sized and the field keeps
    // its array.
    int32_t count = -1;
    dynamic_array<Native> staging(kMemTempAlloc);
    if (transfer.ReadArraySize("Array", "Array", count))
    {
        if (count > 0)
        {
            staging.resize_initialized(size_t(count));
            if (staging.size() != size_t(count))
                count = -1;
        }
        if (count > 0)
        {
            ReadStoredArrayElements(transfer, SerializeTraits<Native>::GetTypeString(), count,
                [&](int32_t i) { SerializeTraits<Native>::Transfer(staging[size_t(i)], transfer); });
        }
        transfer.EndArray();
    }
    transfer.EndField();
    if (count >= 0 && transfer.DidReadLastField())
    {
        ArrayFieldValue& value = ArrayValueOf(context);
        FillManagedWrapperArray(staging, value, command->valueClass);
        TellReadElements<AfterRead>(value);
    }
}

template<class Native>
void BuildArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeBuildTransfer& transfer = GetCommandTransfer<TypeTreeBuildTransfer>(context);
    const uint32_t emptyVector = 0;
    transfer.AddNode(command->fieldName, "vector", &emptyVector, command->metaFlags);
    transfer.BeginArray("Array", "Array", nullptr, 0);
    Native element{};
    transfer.Transfer(element, "data");
    transfer.EndArray();
    transfer.Align();
    transfer.EndNode();
}

// Every element's references through the remap (null elements as default values), then the
// values back into the array's objects.
template<class Native>
void RemapArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    PPtrRemapTransfer& transfer = GetCommandTransfer<PPtrRemapTransfer>(context);
    ArrayFieldValue& value = ArrayValueOf(context);
    dynamic_array<Native> staging(kMemTempAlloc);
    GatherWrapperArray(value, staging);
    if (command->metaFlags != 0)
        transfer.PushMetaFlags(command->metaFlags);
    for (Native& element : staging)
        SerializeTraits<Native>::Transfer(element, transfer);
    if (command->metaFlags != 0)
        transfer.PopMetaFlags();
    FillManagedWrapperArray(staging, value, command->valueClass);
}
// The read-only pass over the elements' own values in place; null elements are passed over.
template<class Native>
void CollectArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    PPtrRemapTransfer& transfer = GetCommandTransfer<PPtrRemapTransfer>(context);
    const ArrayFieldValue& value = ArrayValueOf(context);
    if (transfer.IsReadingReferences())
        return;
    const int32_t count = value.array != nullptr && value.count > 0 ? value.count : 0;
    if (command->metaFlags != 0)
        transfer.PushMetaFlags(command->metaFlags);
    for (int32_t i = 0; i < count; ++i)
    {
        const uint8_t* slot = static_cast<const uint8_t*>(GetManagedArrayElementAddress(value.array, uint32_t(i), int(sizeof(void*))));
        if (Native* native = GetWrappedNativeValue<Native>(LoadField<MonoObject*>(slot)))
            SerializeTraits<Native>::Transfer(*native, transfer);
    }
    if (command->metaFlags != 0)
        transfer.PopMetaFlags();
}
} // namespace NativeValueFunctions

// The single-value and array functions of a native-value row for the kind. AfterRead is told of
// every object a read filled; a value without object references does nothing in the remap and
// reference-collecting kinds (the references-only lists never hold it).
template<class Native, NativeValueAfterRead AfterRead = nullptr, bool kHoldsReferences = false>
void FillNativeValueFunctions(uint8_t kind, SerializationCommandFunction& single, SerializationCommandFunction& array)
{
    using namespace NativeValueFunctions;
    switch (kind)
    {
    case kTransferKindStreamRead:
        single = StreamRead<StreamReadTransfer, Native, AfterRead>;
        array = StreamReadArray<StreamReadTransfer, Native, AfterRead>;
        break;
    case kTransferKindStreamReadSwapped:
        single = StreamRead<StreamReadTransferSwapped, Native, AfterRead>;
        array = StreamReadArray<StreamReadTransferSwapped, Native, AfterRead>;
        break;
    case kTransferKindStreamWrite:
        single = StreamWrite<Native>;
        array = StreamWriteArray<Native>;
        break;
    case kTransferKindTypeTreeRead:
        single = TypeTreeRead<Native, AfterRead>;
        array = TypeTreeReadArray<Native, AfterRead>;
        break;
    case kTransferKindTypeTreeBuild:
        single = Build<Native>;
        array = BuildArray<Native>;
        break;
    case kTransferKindRemap:
        if constexpr (kHoldsReferences)
        {
            single = Remap<Native>;
            array = RemapArray<Native>;
            break;
        }
        [[fallthrough]];
    case kTransferKindReferenceCollect:
        if constexpr (kHoldsReferences)
        {
            single = Collect<Native>;
            array = CollectArray<Native>;
            break;
        }
        [[fallthrough]];
    default:
        single = NoNativeValueTransfer;
        array = NoNativeValueTransfer;
        break;
    }
}
