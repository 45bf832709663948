// Fields that reference engine objects, and arrays and lists of them: stored as {file id, path
// id} pairs through each transfer's own reference transfer, resolved back to managed wrappers.
#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstring>

#if defined(__i386__)
static_assert(sizeof(ManagedPPtr) == 12, "the staging element of the 32-bit player");
#endif

// An id turns into a wrapper in two steps: the live engine object is looked up, then its existing
// wrapper is returned or a new one made. The class argument is unnamed and plays no part, so the
// result depends on the id and the transfer flags alone. An id whose object cannot be found gives
// null, just as id 0 does.
MonoObject* ScriptingObjectFromInstanceID(int32_t instanceID, MonoClass*, uint32_t transferFlags)
{
    // Id 0 is the null reference, so it is answered before any lookup or load is tried.
    if (instanceID == 0)
        return nullptr;
    // The loading thread never loads on demand: it finds live objects under the lock and has the
    // store produce the others.
    Object* object = (transferFlags & kLoadingThreadOption) != 0 ? FindOrLoadObject(instanceID, true) : FindObjectByInstanceID(instanceID, false);
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

// The field's array is first brought to the length of the list, then slot i receives the wrapper
// of id i. Ids that resolve to nothing store null in their slot, so the positions of the others do
// not shift.
void FillManagedArrayFromPPtrList(const ManagedPPtrList& list, ArrayFieldValue& value, MonoClass* elementClass, uint32_t transferFlags)
{
    const int32_t count = int32_t(list.size());
    // When the array cannot be resized, no slot is written. The array is read from the value only
    // after this call, because resizing may put another one there.
    if (!ResizeArrayFieldValue(value, elementClass, count))
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        // An array of references holds pointers, so the element size is that of a pointer: with
        // 8-byte pointers, element 3 starts 24 bytes after element 0.
        uint8_t* slot = static_cast<uint8_t*>(GetManagedArrayElementAddress(value.array, uint32_t(i), int(sizeof(void*))));
        StoreManagedReference(slot, ScriptingObjectFromInstanceID(list[size_t(i)].instanceID, elementClass, transferFlags));
    }
}

// A class called Texture gives "PPtr<$Texture>". With no class, or a class without a name, nothing
// goes between the marks and the result is "PPtr<$>", the same text the type tree reader asks for.
EngineString MakePPtrTypeName(MonoClass* referencedClass)
{
    EngineString name("PPtr<$", kMemString);
    const char* className = referencedClass != nullptr ? GetManagedClassName(referencedClass) : nullptr;
    if (className != nullptr)
        name += className;
    name += ">";
    return name;
}

namespace
{
// Only name and "PPtr" shape are compared on reading: a reference stored for any class is taken.
constexpr char kAnyReferenceTypeName[] = "PPtr<$>";
// The smallest stored reference: a 32-bit file id and a 64-bit path id.
constexpr size_t kStoredReferenceSize = 12;

// Copying the bytes reads the pointer out of raw field memory without casting the address to a
// pointer type, so no alignment or aliasing rule is relied on.
MonoObject* LoadReference(const uint8_t* address)
{
    MonoObject* value;
    std::memcpy(&value, address, sizeof(value));
    return value;
}

// The index is not checked here: the caller must have a non-null array and stay below its count,
// as the loop in StageInstanceIDs does.
MonoObject* ArrayElement(const ArrayFieldValue& value, int32_t index)
{
    return LoadReference(static_cast<const uint8_t*>(GetManagedArrayElementAddress(value.array, uint32_t(index), int(sizeof(void*)))));
}

// Stands in for kinds without reference handling, so that their table entries can still be called
// and leave both field and stream alone.
void NoTransfer(const SerializationCommandData*, SerializationCommandContext*) {}

// --- Single references ---
template<class Reader>
void StreamReadReference(const SerializationCommandData* command, SerializationCommandContext* context)
{
    Reader& transfer = GetCommandTransfer<Reader>(context);
    // The id is read into a local and resolved afterwards; the managed field is written once, with
    // the finished wrapper or null. The transfer's flags go along because they decide whether the
    // object may be loaded.
    int32_t instanceID = 0;
    transfer.TransferPPtr(instanceID);
    StoreManagedReference(GetCommandFieldAddress(command, context), ScriptingObjectFromInstanceID(instanceID, command->valueClass, transfer.GetFlags()));
}

void StreamWriteReference(const SerializationCommandData* command, SerializationCommandContext* context)
{
    // Only the id, held in a local, is handed to the transfer, so writing never changes the
    // managed field.
    int32_t instanceID = GetInstanceIDOfManagedObject(LoadReference(GetCommandFieldAddress(command, context)));
    GetCommandTransfer<StreamWriteTransfer>(context).TransferPPtr(instanceID);
}

void BuildReferenceNode(TypeTreeBuildTransfer& transfer, const char* name, MonoClass* referencedClass, const void* address, uint32_t metaFlags)
{
    const EngineString typeName = MakePPtrTypeName(referencedClass);
    transfer.AddNode(name, typeName.c_str(), address, metaFlags);
    // The id is a placeholder, since only the layout matters here. The call must stay between
    // AddNode and EndNode so that whatever it adds to the tree falls under this reference's node.
    int32_t instanceID = 0;
    transfer.TransferPPtr(instanceID);
    transfer.EndNode();
}

void BuildReference(const SerializationCommandData* command, SerializationCommandContext* context)
{
    // A tree can be built from the class alone. Without an instance the address stays null instead
    // of being computed as an offset from a null base.
    const uint8_t* address = context->instance.base != nullptr ? GetCommandFieldAddress(command, context) : nullptr;
    BuildReferenceNode(GetCommandTransfer<TypeTreeBuildTransfer>(context), command->fieldName, command->valueClass, address, command->metaFlags);
}

void TypeTreeReadReference(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeReadTransfer& transfer = GetCommandTransfer<TypeTreeReadTransfer>(context);
    ConversionFunction conversion = nullptr;
    // A field that is not stored was never opened, so this path returns without EndField and the
    // managed field keeps its value.
    if (transfer.BeginField(command->fieldName, kAnyReferenceTypeName, &conversion, true) == TypeTreeReadTransfer::kFieldNotStored)
        return;
    int32_t instanceID = 0;
    transfer.TransferPPtr(instanceID);
    transfer.EndField();
    // The outcome is asked for after the field is closed. If it was not read, the present
    // reference stays, where storing the initial id 0 would have cleared it.
    if (transfer.DidReadLastField())
        StoreManagedReference(GetCommandFieldAddress(command, context), ScriptingObjectFromInstanceID(instanceID, command->valueClass, transfer.GetFlags()));
}

// Every reference is written back, changed or not: a wrapper bound to no object becomes null.
void RemapReference(const SerializationCommandData* command, SerializationCommandContext* context)
{
    PPtrRemapTransfer& transfer = GetCommandTransfer<PPtrRemapTransfer>(context);
    uint8_t* address = GetCommandFieldAddress(command, context);
    int32_t instanceID = GetInstanceIDOfManagedObject(LoadReference(address));
    // The push and the pop below test the same unchanged value, so the flag stack is balanced on
    // return. The flags must be in force while TransferPPtr runs, as that is when the transfer
    // sees the id.
    if (command->metaFlags != 0)
        transfer.PushMetaFlags(command->metaFlags);
    transfer.TransferPPtr(instanceID);
    if (command->metaFlags != 0)
        transfer.PopMetaFlags();
    StoreManagedReference(address, ScriptingObjectFromInstanceID(instanceID, command->valueClass, transfer.GetFlags()));
}

// --- Arrays and lists of references, over a staging list of instance ids ---
void StageInstanceIDs(const ArrayFieldValue& value, ManagedPPtrList& list)
{
    // A null array or a count below zero is staged as an empty list.
    const int32_t count = value.array != nullptr && value.count > 0 ? value.count : 0;
    list.resize_initialized(size_t(count));
    // The size is tested again because the resize may fail. The list then differs from the count
    // and the loop ends before writing to missing elements.
    for (int32_t i = 0; i < count && list.size() == size_t(count); ++i)
        list[size_t(i)].instanceID = GetInstanceIDOfManagedObject(ArrayElement(value, i));
}

template<class Reader>
void StreamReadReferenceArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    Reader& transfer = GetCommandTransfer<Reader>(context);
    ArrayFieldValue& value = *static_cast<ArrayFieldCommandContext*>(context)->value;
    int32_t count = 0;
    // The reader is told that each element takes at least 12 bytes, so a count of 5 stands for 60
    // bytes of data or more.
    transfer.ReadArraySize(count, kStoredReferenceSize);
    ManagedPPtrList list(kMemTempAlloc);
    list.resize_initialized(size_t(count));
    if (list.size() != size_t(count))
    {
        // No room for the staging list: the references are passed over and the field kept.
        transfer.GetCachedReader().Skip(size_t(count) * kStoredReferenceSize);
        return;
    }
    // All ids are taken from the stream before the first object is resolved, so the managed array
    // is touched only when this field's data has been consumed.
    for (ManagedPPtr& element : list)
        transfer.TransferPPtr(element.instanceID);
    transfer.Align();
    FillManagedArrayFromPPtrList(list, value, command->valueClass, transfer.GetFlags());
}

// Count, references and alignment go out in the order StreamReadReferenceArray takes them in. The
// count comes from the staging list and so matches the number of references that follow; a null
// array is written as count 0, like an empty one.
void StreamWriteReferenceArray(const SerializationCommandData*, SerializationCommandContext* context)
{
    StreamWriteTransfer& transfer = GetCommandTransfer<StreamWriteTransfer>(context);
    ManagedPPtrList list(kMemTempAlloc);
    StageInstanceIDs(*static_cast<ArrayFieldCommandContext*>(context)->value, list);
    int32_t count = int32_t(list.size());
    transfer.TransferBasicData(count);
    for (ManagedPPtr& element : list)
        transfer.TransferPPtr(element.instanceID);
    transfer.Align();
}

// Describes the shape and not the contents: one "data" node stands for the elements whatever the
// array holds. The command's meta flags go on the outer node only.
void BuildReferenceArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeBuildTransfer& transfer = GetCommandTransfer<TypeTreeBuildTransfer>(context);
    const uint32_t emptyVector = 0;
    transfer.AddNode(command->fieldName, "vector", &emptyVector, command->metaFlags);
    transfer.BeginArray("Array", "Array", nullptr, 0);
    BuildReferenceNode(transfer, "data", command->valueClass, nullptr, 0);
    transfer.EndArray();
    transfer.EndNode();
}

void TypeTreeReadReferenceArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeReadTransfer& transfer = GetCommandTransfer<TypeTreeReadTransfer>(context);
    ArrayFieldValue& value = *static_cast<ArrayFieldCommandContext*>(context)->value;
    if (transfer.BeginField(command->fieldName, "vector", nullptr, true) == TypeTreeReadTransfer::kFieldNotStored)
        return;
    // An "Array" without its "size" leaves the count at -1: no element is read, no array made.
    int32_t count = -1;
    ManagedPPtrList list(kMemTempAlloc);
    if (transfer.ReadArraySize("Array", "Array", count))
    {
        // The count decides what happens to the field: -1 keeps it, 0 gives it an array of no
        // elements, and 3 sizes the list to 3 ids and reads them. A list that cannot be sized puts
        // the count back to -1, yet the array and field are still closed below.
        if (count > 0)
        {
            list.resize_initialized(size_t(count));
            if (list.size() != size_t(count))
                count = -1;
        }
        if (count > 0)
        {
            // Every stored element is acceptable.
            ReadStoredArrayElements(transfer, kAnyReferenceTypeName, count, [&](int32_t i) { transfer.TransferPPtr(list[size_t(i)].instanceID); });
        }
        transfer.EndArray();
    }
    transfer.EndField();
    if (count >= 0 && transfer.DidReadLastField())
        FillManagedArrayFromPPtrList(list, value, command->valueClass, transfer.GetFlags());
}

void RemapReferenceArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    PPtrRemapTransfer& transfer = GetCommandTransfer<PPtrRemapTransfer>(context);
    ArrayFieldValue& value = *static_cast<ArrayFieldCommandContext*>(context)->value;
    ManagedPPtrList list(kMemTempAlloc);
    StageInstanceIDs(value, list);
    if (command->metaFlags != 0)
        transfer.PushMetaFlags(command->metaFlags);
    // Null elements are handed over too, as entry i of the list must still belong to slot i when
    // the array is refilled.
    for (ManagedPPtr& element : list)
        transfer.TransferPPtr(element.instanceID);
    if (command->metaFlags != 0)
        transfer.PopMetaFlags();
    // The count is unchanged, so the same managed array is refilled in place.
    FillManagedArrayFromPPtrList(list, value, command->valueClass, transfer.GetFlags());
}
} // namespace

// Each case sets both the single and the array function, so no entry keeps an earlier value. The
// two stream read kinds share one template and differ only in the reader type, which settles the
// byte order.
void AddObjectReferenceFunctions(uint8_t kind, ScriptFieldKindFunctions& functions)
{
    switch (kind)
    {
    case kTransferKindStreamRead:
        functions.objectSingle = StreamReadReference<StreamReadTransfer>;
        functions.objectArray = StreamReadReferenceArray<StreamReadTransfer>;
        break;
    case kTransferKindStreamReadSwapped:
        functions.objectSingle = StreamReadReference<StreamReadTransferSwapped>;
        functions.objectArray = StreamReadReferenceArray<StreamReadTransferSwapped>;
        break;
    case kTransferKindStreamWrite:
        functions.objectSingle = StreamWriteReference;
        functions.objectArray = StreamWriteReferenceArray;
        break;
    case kTransferKindTypeTreeRead:
        functions.objectSingle = TypeTreeReadReference;
        functions.objectArray = TypeTreeReadReferenceArray;
        break;
    case kTransferKindTypeTreeBuild:
        functions.objectSingle = BuildReference;
        functions.objectArray = BuildReferenceArray;
        break;
    case kTransferKindRemap:
        functions.objectSingle = RemapReference;
        functions.objectArray = RemapReferenceArray;
        break;
    default:
        functions.objectSingle = NoTransfer;
        functions.objectArray = NoTransfer;
        break;
    }
}
