// Fields, arrays and lists of the scripting classes whose data is a native value behind the
// object's pointer (AnimationCurve, Gradient, RectOffset): stored in the native value's own form.
// Readers fill a temporary and copy it into the field's object (created and stored when the
// field is null); writers write the object's value, a default one for a null field, which stays
// null. An object whose pointer is null (its constructor failed) is never dereferenced: it reads
// nothing in and writes the default value, so the stream keeps its shape.
#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"

#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Serialization/CurveSerializeTraits.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstring>

namespace
{
void NoTransfer(const SerializationCommandData*, SerializationCommandContext*) {}

template<class Reader, class Native>
void StreamReadWrapped(const SerializationCommandData* command, SerializationCommandContext* context)
{
    Native value{};
    SerializeTraits<Native>::Transfer(value, GetCommandTransfer<Reader>(context));
    StoreWrappedNativeValue(command, context, value);
}

template<class Native>
void StreamWriteWrapped(const SerializationCommandData* command, SerializationCommandContext* context)
{
    Native value = GetWrittenNativeValue<Native>(GetCommandFieldAddress(command, context));
    SerializeTraits<Native>::Transfer(value, GetCommandTransfer<StreamWriteTransfer>(context));
}

// Accepted by name whatever the stored type name; an absent field keeps its object (or null).
template<class Native>
void TypeTreeReadWrapped(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeReadTransfer& transfer = GetCommandTransfer<TypeTreeReadTransfer>(context);
    if (transfer.BeginField(command->fieldName, SerializeTraits<Native>::GetTypeString(), nullptr, true) == TypeTreeReadTransfer::kFieldNotStored)
        return;
    Native value{};
    SerializeTraits<Native>::Transfer(value, transfer);
    transfer.EndField();
    if (transfer.DidReadLastField())
        StoreWrappedNativeValue(command, context, value);
}

// The layout comes from a default value; the field is not read.
template<class Native>
void BuildWrapped(const SerializationCommandData* command, SerializationCommandContext* context)
{
    Native value{};
    GetCommandTransfer<TypeTreeBuildTransfer>(context).Transfer(value, command->fieldName, command->metaFlags);
}

// --- Arrays and lists ---
template<class Native>
using WrappedStaging = dynamic_array<Native>;

template<class Reader, class Native>
void StreamReadWrappedArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    // The count is bounded by the bytes left before the staging is sized.
    WrappedStaging<Native> staging(kMemTempAlloc);
    SerializeTraits<WrappedStaging<Native>>::Transfer(staging, GetCommandTransfer<Reader>(context));
    FillManagedWrapperArray(staging, *static_cast<ArrayFieldCommandContext*>(context)->value, command->valueClass);
}

template<class Native>
void StreamWriteWrappedArray(const SerializationCommandData*, SerializationCommandContext* context)
{
    WrappedStaging<Native> staging(kMemTempAlloc);
    GatherWrapperArray(*static_cast<ArrayFieldCommandContext*>(context)->value, staging);
    SerializeTraits<WrappedStaging<Native>>::Transfer(staging, GetCommandTransfer<StreamWriteTransfer>(context));
}

template<class Native>
void TypeTreeReadWrappedArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeReadTransfer& transfer = GetCommandTransfer<TypeTreeReadTransfer>(context);
    if (transfer.BeginField(command->fieldName, "vector", nullptr, true) == TypeTreeReadTransfer::kFieldNotStored)
        return;
    // An "Array" without its "size" leaves the count at -1: nothing is sized and the field keeps
    // its array.
    int32_t count = -1;
    WrappedStaging<Native> staging(kMemTempAlloc);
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
        FillManagedWrapperArray(staging, *static_cast<ArrayFieldCommandContext*>(context)->value, command->valueClass);
}

template<class Native>
void BuildWrappedArray(const SerializationCommandData* command, SerializationCommandContext* context)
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

template<class Native>
void FillWrapped(uint8_t kind, ScriptFieldKindFunctions& functions, int row)
{
    SerializationCommandFunction& single = functions.single[row];
    SerializationCommandFunction& array = functions.array[row];
    switch (kind)
    {
    case kTransferKindStreamRead:
        single = StreamReadWrapped<StreamReadTransfer, Native>;
        array = StreamReadWrappedArray<StreamReadTransfer, Native>;
        break;
    case kTransferKindStreamReadSwapped:
        single = StreamReadWrapped<StreamReadTransferSwapped, Native>;
        array = StreamReadWrappedArray<StreamReadTransferSwapped, Native>;
        break;
    case kTransferKindStreamWrite:
        single = StreamWriteWrapped<Native>;
        array = StreamWriteWrappedArray<Native>;
        break;
    case kTransferKindTypeTreeRead:
        single = TypeTreeReadWrapped<Native>;
        array = TypeTreeReadWrappedArray<Native>;
        break;
    case kTransferKindTypeTreeBuild:
        single = BuildWrapped<Native>;
        array = BuildWrappedArray<Native>;
        break;
    default:
        // These values hold no object references, so the references-only lists never hold them.
        single = NoTransfer;
        array = NoTransfer;
        break;
    }
}
} // namespace

MonoObject* NewConstructedManagedObject(MonoClass* klass)
{
    MonoObject* object = NewManagedObject(klass);
    RunDefaultConstructor(object);
    return object;
}

void AddNativeValueFunctions(uint8_t kind, ScriptFieldKindFunctions& functions)
{
    FillWrapped<AnimationCurve>(kind, functions, kScriptFieldRowAnimationCurve);
    FillWrapped<Gradient>(kind, functions, kScriptFieldRowGradient);
    FillWrapped<RectOffset>(kind, functions, kScriptFieldRowRectOffset);
}
