// The command functions of each transfer kind, as the handler sets take them.
#pragma once

#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstring>

// A field's bits as T and back, wherever the field lies (no alignment assumed).
template<class T>
inline T LoadField(const uint8_t* address)
{
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}
template<class T>
inline void StoreField(uint8_t* address, const T& value)
{
    std::memcpy(address, &value, sizeof(T));
}

// Never null; families not yet there are null entries.
const ScriptFieldKindFunctions& GetScriptFieldKindFunctions(uint8_t kind);

// The callback, array-field and nested-class functions of the kind, filled into the table.
void AddComposedFieldFunctions(uint8_t kind, ScriptFieldKindFunctions& functions);
// Element-array functions of primitive rows (null where a kind has none yet).
void AddPrimitiveArrayFunctions(uint8_t kind, ScriptFieldKindFunctions& functions);
// The single and array functions of fields that reference engine objects.
void AddObjectReferenceFunctions(uint8_t kind, ScriptFieldKindFunctions& functions);
// The single and array functions of the AnimationCurve, Gradient and RectOffset rows.
void AddNativeValueFunctions(uint8_t kind, ScriptFieldKindFunctions& functions);
// The functions of the read-only reference pass (ScriptReferenceCollection.h): the shapes that
// can hold references and the native-value rows.
ScriptFieldKindFunctions MakeReferenceCollectFunctions();

// Makes the array field's value a new managed array of count elements of the class when its count
// differs (a null field always); false when the runtime could not make one.
inline bool ResizeArrayFieldValue(ArrayFieldValue& value, MonoClass* elementClass, int32_t count)
{
    if (value.count == count && value.array != nullptr)
        return true;
    MonoArray* array = static_cast<MonoArray*>(NewManagedArray(reinterpret_cast<ScriptingClass*>(elementClass), int(sizeof(void*)), uint32_t(count)));
    if (array == nullptr)
        return false;
    value = {array, count};
    return true;
}

// A new object of the class with its parameterless constructor run (a thrown exception logged).
MonoObject* NewConstructedManagedObject(MonoClass* klass);

// The native value behind a managed wrapper (its first field); null for a null object and for
// one whose constructor made no value. For the classes whose objects own a native value
// (AnimationCurve, Gradient, RectOffset, and the GUI module's GUIStyle).
template<class Native>
Native* GetWrappedNativeValue(MonoObject* object)
{
    if (object == nullptr)
        return nullptr;
    return static_cast<Native*>(LoadField<void*>(reinterpret_cast<uint8_t*>(object) + kManagedFirstFieldOffset));
}

// A read native value into the field's object (a null field first gets a new constructed object,
// stored); an object without a native value takes nothing. The object, or null.
template<class Native>
MonoObject* StoreWrappedNativeValue(const SerializationCommandData* command, SerializationCommandContext* context, const Native& value)
{
    uint8_t* address = GetCommandFieldAddress(command, context);
    MonoObject* object = LoadField<MonoObject*>(address);
    if (object == nullptr)
        object = NewConstructedManagedObject(command->valueClass);
    Native* native = GetWrappedNativeValue<Native>(object);
    if (native == nullptr)
        return nullptr;
    *native = value;
    StoreManagedReference(address, object);
    return object;
}

// The value written for the field at address: its object's, or the default value for a null
// field or an object without a native value.
template<class Native>
Native GetWrittenNativeValue(const uint8_t* address)
{
    const Native* native = GetWrappedNativeValue<Native>(LoadField<MonoObject*>(address));
    return native != nullptr ? *native : Native{};
}

// Staged native values into the array field's value: a new managed array of the element class
// when the count differs, else the present one; a null slot first gets a new constructed object,
// then every element's native value is overwritten.
template<class Native>
void FillManagedWrapperArray(const dynamic_array<Native>& staging, ArrayFieldValue& value, MonoClass* elementClass)
{
    const int32_t count = int32_t(staging.size());
    if (!ResizeArrayFieldValue(value, elementClass, count))
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        uint8_t* slot = static_cast<uint8_t*>(GetManagedArrayElementAddress(value.array, uint32_t(i), int(sizeof(void*))));
        MonoObject* object = LoadField<MonoObject*>(slot);
        if (object == nullptr)
        {
            object = NewConstructedManagedObject(elementClass);
            if (object == nullptr)
                continue;
            StoreManagedReference(slot, object);
        }
        if (Native* native = GetWrappedNativeValue<Native>(object))
            *native = staging[size_t(i)];
    }
}

// The native values behind the array's elements, a default value for a null element.
template<class Native>
void GatherWrapperArray(const ArrayFieldValue& value, dynamic_array<Native>& staging)
{
    const int32_t count = value.array != nullptr && value.count > 0 ? value.count : 0;
    staging.clear_dealloc();
    staging.resize_initialized(size_t(count));
    if (staging.size() != size_t(count))
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint8_t* slot = static_cast<const uint8_t*>(GetManagedArrayElementAddress(value.array, uint32_t(i), int(sizeof(void*))));
        if (const Native* native = GetWrappedNativeValue<Native>(LoadField<MonoObject*>(slot)))
            staging[size_t(i)] = *native;
    }
}

// Shared by every kind's composed functions, and by the kinds modules add.
// The resolved callback on the context's instance (a struct in place); nothing without one.
void InvokeSerializationCallback(const SerializationCommandData* command, const SerializationCommandContext* context);
// The outer function of array and list fields: the field's array (a new empty one for a null field
// with nullAsEmpty) handed to the command's element function, then stored back when storeBack
// (may be null) says so and the element function left a count.
void RunArrayFieldCommand(const SerializationCommandData* command, SerializationCommandContext* context, bool nullAsEmpty,
    bool (*storeBack)(const SerializationCommandContext*));
// Where a nested class field's fields lie: a struct inside its owner, or the field's object (a
// null field gets a constructed one, stored); without an owner a fresh struct or no object.
ManagedInstanceLocation GetNestedInstanceLocation(const SerializationCommandData* command, const SerializationCommandContext* context);
// The number of elements of elementSize bytes a fixed-size buffer field holds.
int32_t FixedBufferCapacity(const SerializationCommandData* command, size_t elementSize);

// One staged reference; only the id is moved, the other two words spell a type name where one
// is built.
struct ManagedPPtr
{
    int32_t instanceID;
    char* typeName;
    MonoClass* referencedClass;
};
typedef dynamic_array<ManagedPPtr> ManagedPPtrList;

// The managed wrapper of the object an id names, loading it when needed (on the loading thread,
// transfer option kLoadingThreadOption, through the store's threaded lookup); null for id 0 and
// for an id that names no object.
MonoObject* ScriptingObjectFromInstanceID(int32_t instanceID, MonoClass* referencedClass, uint32_t transferFlags);
// The staged ids into the array field's value: a new managed array when the count differs, else
// the present one, refilled in place.
void FillManagedArrayFromPPtrList(const ManagedPPtrList& list, ArrayFieldValue& value, MonoClass* elementClass, uint32_t transferFlags);
// Element index of a managed array of a serializable class: a struct inside the array, or the
// element object (a null slot first gets a new constructed one).
ManagedInstanceLocation LocateArrayElement(const ArrayFieldValue& value, MonoClass* elementClass, int32_t index);
class EngineString;
// "PPtr<$" + the class's name without namespace + ">".
EngineString MakePPtrTypeName(MonoClass* referencedClass);

// Each text a new managed string in the array field's value; the array is replaced (by one of the
// command's element class) only when the count differs.
void StoreStagedStrings(const SerializationCommandData* command, ArrayFieldValue& value, const dynamic_array<EngineString>& texts);
class StreamWriteTransfer;
// Hands count staged elements to the array field's value: a new managed array of the command's
// element class when the count differs (a null field always gets one), else the present array,
// overwritten in place.
void StoreStagedArray(const SerializationCommandData* command, ArrayFieldValue& value, const void* elements, int32_t count, size_t elementSize);
// The count, the elements as they lie in memory, then alignment.
void WriteRawElements(StreamWriteTransfer& transfer, const void* elements, int32_t count, size_t elementSize);

// The stored type names of primitive fields and their array elements (template arguments of the
// field functions, so they have linkage).
namespace ScriptFieldTypeNames
{
inline constexpr char kUInt8[] = "UInt8";
inline constexpr char kSInt8[] = "SInt8";
inline constexpr char kSInt16[] = "SInt16";
inline constexpr char kUInt16[] = "UInt16";
inline constexpr char kInt[] = "int";
inline constexpr char kUnsignedInt[] = "unsigned int";
inline constexpr char kFloat[] = "float";
inline constexpr char kSInt64[] = "SInt64";
inline constexpr char kUInt64[] = "UInt64";
inline constexpr char kDouble[] = "double";
}

// Streamed readers' option that suppresses the serialization callbacks.
inline constexpr uint32_t kTransferSkipSerializationCallbacks = 0x80;

// The count elements of the open stored array, each accepted by name under "data": fixed-size
// ones addressed directly, others looked up one by one (a missing one is skipped). read(i) reads
// the open element i.
template<class ReadElement>
void ReadStoredArrayElements(TypeTreeReadTransfer& transfer, const char* typeName, int32_t count, ReadElement read)
{
    const int found = transfer.BeginField("data", typeName, nullptr, true);
    if (found == TypeTreeReadTransfer::kFieldStoredSameTypeFixedSize)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            transfer.EnterArrayElement(i);
            read(i);
        }
        transfer.EndField();
        return;
    }
    if (found != TypeTreeReadTransfer::kFieldNotStored)
        transfer.EndField();
    transfer.GetCurrentArrayPosition()->currentElementIndex = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (transfer.BeginField("data", typeName, nullptr, true) == TypeTreeReadTransfer::kFieldNotStored)
            continue;
        read(i);
        transfer.EndField();
    }
}
