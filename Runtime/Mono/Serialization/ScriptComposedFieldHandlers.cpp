// The functions of the shapes not tied to one field type: serialization callbacks, the outer
// function of array and list fields, and nested serializable classes.
#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"

#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstring>

// Supplies the per-transfer functions for script callbacks, array fields and nested classes, and
// AddComposedFieldFunctions picks the set for one transfer kind. An array field goes through
// RunArrayFieldCommand, which loads the managed array into a local value, lets the element
// function work on it and may store it back. Nested handlers find the instance or element, take
// their nested commands off the shared cursor and run them there. That skip has to happen before a
// handler can return early, or the nested commands would next be run against the outer instance.
ManagedInstanceLocation LocateArrayElement(const ArrayFieldValue& value, MonoClass* elementClass, int32_t index)
{
    if (IsManagedValueType(elementClass))
    {
        // Structs are addressed inside the array.
        const int32_t size = g_MonoFunctions.mono_array_element_size(GetManagedObjectClass(reinterpret_cast<MonoObject*>(value.array)));
        // The base stays the array and the offset selects the element: with 12-byte structs, index
        // 3 lies 36 bytes past the array's data offset.
        return ManagedInstanceLocation{0, reinterpret_cast<uint8_t*>(value.array), elementClass, int32_t(kManagedArrayDataOffset) + size * index};
    }
    // Class elements are references, so the slot is pointer-sized. The array must be non-null and
    // the index within it, as neither is tested here.
    uint8_t* slot = static_cast<uint8_t*>(GetManagedArrayElementAddress(value.array, uint32_t(index), int(sizeof(void*))));
    MonoObject* element;
    std::memcpy(&element, slot, sizeof(element));
    // Writing and remapping come through here too, so they also fill null slots in the script's
    // own array.
    if (element == nullptr)
    {
        // A null slot gets a constructed instance.
        element = NewManagedObject(elementClass);
        RunDefaultConstructor(element);
        if (element != nullptr)
            StoreManagedReference(slot, element);
    }
    return ManagedInstanceLocation{1, reinterpret_cast<uint8_t*>(element), elementClass, -1};
}

// Runs the command's callback method on the current instance; which callback it is, and whether it
// is due, is settled by the caller.
void InvokeSerializationCallback(const SerializationCommandData* command, const SerializationCommandContext* context)
{
    const ManagedInstanceLocation& instance = context->instance;
    if (instance.base == nullptr)
        return;
    // A struct's implementation runs on the value in place.
    ManagedCall call = instance.isHeapObject ? ManagedCall::PrepareOnObject(reinterpret_cast<MonoObject*>(instance.base), command->callbackMethod)
                                             : ManagedCall::PrepareOnInstancePointer(instance.base + instance.inlineOffset, command->callbackMethod);
    // Receives what the script throws. The function still returns normally, so the transfer
    // carries on with its next command.
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
}

// Wraps an element function with the loading and storing of the array field. nullAsEmpty replaces
// a missing array with one of length 0 before the element function runs; storeBack decides
// afterwards whether the field is written, and null means it is not.
void RunArrayFieldCommand(const SerializationCommandData* command, SerializationCommandContext* context, bool nullAsEmpty, bool (*storeBack)(const SerializationCommandContext*))
{
    ArrayFieldAccessor accessor;
    accessor.Init(context->instance, command->field);
    // A count of -1 means no array, as distinct from 0 for an empty one. A reader that finds 0
    // stored elements therefore sees a difference from -1 and creates an empty array.
    ArrayFieldValue value = {nullptr, -1};
    if (context->instance.base != nullptr)
        value = accessor.GetArray();
    if (nullAsEmpty && value.count == -1)
        value = {static_cast<MonoArray*>(NewManagedArray(reinterpret_cast<ScriptingClass*>(command->valueClass), 0, 0)), 0};
    // Element functions cast their context down to this type to reach the value, so they must be
    // started from here. The pointer leads to a local and is valid just for this call.
    ArrayFieldCommandContext extended;
    static_cast<SerializationCommandContext&>(extended) = *context;
    extended.value = &value;
    if (command->elementFunction != nullptr)
        command->elementFunction(command, &extended);
    // Has to follow the element function, which may have replaced the array. A count still at -1
    // means that none was found or made, and the field is left alone.
    if (storeBack != nullptr && storeBack(context) && value.count != -1 && context->instance.base != nullptr)
        accessor.SetArray(value);
}

// Finds where the nested object's fields live: inside the outer instance for a struct, behind the
// field's reference for a class.
ManagedInstanceLocation GetNestedInstanceLocation(const SerializationCommandData* command, const SerializationCommandContext* context)
{
    const ManagedInstanceLocation& outer = context->instance;
    if (outer.base == nullptr)
    {
        // Without an outer instance a struct is given a temporary object of its own, while a class
        // is passed on with a null base.
        if (command->isValueType)
            return ManagedInstanceLocation{1, reinterpret_cast<uint8_t*>(NewManagedObject(command->fieldClass)), command->fieldClass, -1};
        return ManagedInstanceLocation{1, nullptr, command->fieldClass, -1};
    }
    if (command->isValueType)
    {
        int32_t inlineOffset = command->fieldOffset;
        // Field offsets count from the start of a boxed object, header included, but an embedded
        // struct has no header. With a 16-byte header, an outer struct at 40 and a field offset of
        // 24, the nested struct starts at 40 + 24 - 16 = 48. In a heap object the 24 is used as it
        // is.
        if (!outer.isHeapObject)
            inlineOffset += outer.inlineOffset - int32_t(kManagedObjectHeaderSize);
        return ManagedInstanceLocation{0, outer.base, command->fieldClass, inlineOffset};
    }
    // A class field holds a reference, so the location is resolved through the field and not by
    // adding offsets.
    return GetFieldInstanceLocation(command->field, outer, true);
}

namespace
{
void InvokeCallback(const SerializationCommandData* command, SerializationCommandContext* context)
{
    InvokeSerializationCallback(command, context);
}

template<class Transfer>
bool CallbacksSuppressed(const SerializationCommandContext* context)
{
    // The flag belongs to the transfer, so it silences callbacks for the whole run and not for a
    // single command.
    return (GetCommandTransfer<Transfer>(context).GetFlags() & kTransferSkipSerializationCallbacks) != 0;
}

template<class Reader>
void ReadCallback(const SerializationCommandData* command, SerializationCommandContext* context)
{
    if (command->callOnAfterDeserialize && !CallbacksSuppressed<Reader>(context))
        InvokeCallback(command, context);
}

void WriteCallback(const SerializationCommandData* command, SerializationCommandContext* context)
{
    if (command->callOnBeforeSerialize && !CallbacksSuppressed<StreamWriteTransfer>(context))
        InvokeCallback(command, context);
}

// A remap pass can stand in for either direction, so both callback kinds are considered, with at
// most one call per command.
void RemapCallback(const SerializationCommandData* command, SerializationCommandContext* context)
{
    PPtrRemapTransfer& transfer = GetCommandTransfer<PPtrRemapTransfer>(context);
    // The suppress flag is tested just for the before-serialize case. If that case is suppressed
    // or not requested, an after-deserialize command still runs, provided that the pass is reading
    // references.
    if (command->callOnBeforeSerialize && !CallbacksSuppressed<PPtrRemapTransfer>(context))
        InvokeCallback(command, context);
    else if (command->callOnAfterDeserialize && transfer.IsReadingReferences())
        InvokeCallback(command, context);
}

// A type tree describes layout and needs no script code to run; the empty function fills the table
// slot.
void BuildCallback(const SerializationCommandData*, SerializationCommandContext*) {}

// --- Array and list fields ---
bool AlwaysStoreBack(const SerializationCommandContext*)
{
    return true;
}
// A remap pass that is not reading references leaves the script's field as it was.
bool StoreBackWhenReadingReferences(const SerializationCommandContext* context)
{
    return GetCommandTransfer<PPtrRemapTransfer>(context).IsReadingReferences();
}

// kStoreBack is 0 for no store, 1 for a store each time and 2 for a store when references are
// being read. The value 2 treats the context's transfer as a PPtrRemapTransfer, so it must be
// paired with that type.
template<class Transfer, bool kNullAsEmpty, int kStoreBack>
void ArrayField(const SerializationCommandData* command, SerializationCommandContext* context)
{
    RunArrayFieldCommand(command, context, kNullAsEmpty, kStoreBack == 0 ? nullptr : kStoreBack == 1 ? AlwaysStoreBack : StoreBackWhenReadingReferences);
}

// --- Nested classes ---
ManagedInstanceLocation NestedLocation(const SerializationCommandData* command, const SerializationCommandContext* context)
{
    return GetNestedInstanceLocation(command, context);
}

// Serves reading and writing alike: a nested class has no header of its own in the stream, so its
// fields simply follow in command order.
template<class Transfer>
void StreamNestedClass(const SerializationCommandData* command, SerializationCommandContext* context)
{
    const ManagedInstanceLocation nested = NestedLocation(command, context);
    const SerializationCommand* first = SkipNestedCommands(context, command->nestedCommandCount);
    RunSerializationCommands(first, command->nestedCommandCount, nested, context->transfer);
}

void TypeTreeReadNestedClass(const SerializationCommandData* command, SerializationCommandContext* context)
{
    const ManagedInstanceLocation nested = NestedLocation(command, context);
    // Done before the field is looked up, so that the return for a field that is not stored leaves
    // the cursor behind the nested commands.
    const SerializationCommand* first = SkipNestedCommands(context, command->nestedCommandCount);
    TypeTreeReadTransfer& transfer = GetCommandTransfer<TypeTreeReadTransfer>(context);
    ConversionFunction conversion = nullptr;
    if (transfer.BeginField(command->fieldName, command->typeName, &conversion, true) == TypeTreeReadTransfer::kFieldNotStored)
        return;
    RunSerializationCommands(first, command->nestedCommandCount, nested, context->transfer);
    // Balances the successful BeginField; the early return above has opened nothing.
    transfer.EndField();
}

void RemapNestedClass(const SerializationCommandData* command, SerializationCommandContext* context)
{
    const ManagedInstanceLocation nested = NestedLocation(command, context);
    const SerializationCommand* first = SkipNestedCommands(context, command->nestedCommandCount);
    PPtrRemapTransfer& transfer = GetCommandTransfer<PPtrRemapTransfer>(context);
    // Zero pushes nothing, which leaves the outer flags in force. The pop below tests the same
    // value to keep the stack balanced.
    if (command->metaFlags != 0)
        transfer.PushMetaFlags(command->metaFlags);
    RunSerializationCommands(first, command->nestedCommandCount, nested, context->transfer);
    if (command->metaFlags != 0)
        transfer.PopMetaFlags();
}

void BuildNestedClass(const SerializationCommandData* command, SerializationCommandContext* context)
{
    const ManagedInstanceLocation nested = NestedLocation(command, context);
    const SerializationCommand* first = SkipNestedCommands(context, command->nestedCommandCount);
    TypeTreeBuildTransfer& transfer = GetCommandTransfer<TypeTreeBuildTransfer>(context);
    // The field address is computed from the instance, so without one the node gets a null
    // address.
    const uint8_t* address = context->instance.base != nullptr ? GetCommandFieldAddress(command, context) : nullptr;
    // Opened before the nested commands run so that their nodes become its children, and closed
    // after them.
    transfer.AddNode(command->fieldName, command->typeName, address, command->metaFlags);
    RunSerializationCommands(first, command->nestedCommandCount, nested, context->transfer);
    transfer.EndNode();
}

// --- Arrays and lists of nested classes: the element run is taken off the cursor and run over
// each element in turn ---
bool ResizeNestedArray(const SerializationCommandData* command, ArrayFieldValue& value, int32_t count)
{
    return ResizeArrayFieldValue(value, command->valueClass, count);
}

template<class Reader>
void StreamReadNestedArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    ArrayFieldValue& value = *static_cast<ArrayFieldCommandContext*>(context)->value;
    // Taken before the resize, whose failure returns early. The same run of commands is then
    // reused for each element.
    const SerializationCommand* first = SkipNestedCommands(context, command->nestedCommandCount);
    int32_t count = 0;
    // Every element takes at least a byte of the stream.
    GetCommandTransfer<Reader>(context).ReadArraySize(count, 1);
    if (!ResizeNestedArray(command, value, count))
        return;
    // Elements are located one at a time as the stream reaches them, and null slots receive their
    // object at that moment.
    for (int32_t i = 0; i < count; ++i)
        RunSerializationCommands(first, command->nestedCommandCount, LocateArrayElement(value, command->valueClass, i), context->transfer);
}

void StreamWriteNestedArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    const ArrayFieldValue& value = *static_cast<ArrayFieldCommandContext*>(context)->value;
    const SerializationCommand* first = SkipNestedCommands(context, command->nestedCommandCount);
    // A null array and an empty one both become 0, so a null array is stored as an empty one.
    int32_t count = value.array != nullptr && value.count > 0 ? value.count : 0;
    // The count precedes the elements, the order in which StreamReadNestedArray takes them back.
    GetCommandTransfer<StreamWriteTransfer>(context).TransferBasicData(count);
    for (int32_t i = 0; i < count; ++i)
        RunSerializationCommands(first, command->nestedCommandCount, LocateArrayElement(value, command->valueClass, i), context->transfer);
}

// Visits the elements in place: the array is neither resized nor replaced, though null slots are
// filled on the way.
void RemapNestedArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    const ArrayFieldValue& value = *static_cast<ArrayFieldCommandContext*>(context)->value;
    const SerializationCommand* first = SkipNestedCommands(context, command->nestedCommandCount);
    PPtrRemapTransfer& transfer = GetCommandTransfer<PPtrRemapTransfer>(context);
    // Pushed once around the loop, so the field's flags cover all of its elements.
    if (command->metaFlags != 0)
        transfer.PushMetaFlags(command->metaFlags);
    const int32_t count = value.array != nullptr && value.count > 0 ? value.count : 0;
    for (int32_t i = 0; i < count; ++i)
        RunSerializationCommands(first, command->nestedCommandCount, LocateArrayElement(value, command->valueClass, i), context->transfer);
    if (command->metaFlags != 0)
        transfer.PopMetaFlags();
}

// Names the "data" node when the tree is built and is used again to look it up on reading, so both
// sides must go through this function.
const char* ElementTypeName(const SerializationCommandData* command)
{
    const char* name = command->valueClass != nullptr ? GetManagedClassName(command->valueClass) : nullptr;
    return name != nullptr ? name : "Generic Mono";
}

void TypeTreeReadNestedElements(const SerializationCommandData* command, SerializationCommandContext* context, const SerializationCommand* first)
{
    TypeTreeReadTransfer& transfer = GetCommandTransfer<TypeTreeReadTransfer>(context);
    ArrayFieldValue& value = *static_cast<ArrayFieldCommandContext*>(context)->value;
    // An "Array" without its "size" gives no count: the elements cannot be found, so nothing is
    // made or read and the field keeps its array.
    int32_t count = -1;
    // False means that no array was opened, so returning without EndArray is correct. After true,
    // each path has to reach the EndArray below, including the one with a count of -1.
    if (!transfer.ReadArraySize("Array", "Array", count))
        return;
    // The order of the tests matters: a count of 0 still goes through the resize, which empties
    // the field's array, and then stops because there is nothing to read.
    if (count >= 0 && ResizeNestedArray(command, value, count) && count > 0)
    {
        // Every element exists before any is read; elements the data lacks keep their values.
        for (int32_t i = 0; i < count; ++i)
            LocateArrayElement(value, command->valueClass, i);
        // The lambda locates its element again by index and reads through captured references, so
        // it must not outlive this call.
        ReadStoredArrayElements(transfer, ElementTypeName(command), count, [&](int32_t i) {
            RunSerializationCommands(first, command->nestedCommandCount, LocateArrayElement(value, command->valueClass, i), context->transfer);
        });
    }
    transfer.EndArray();
}

void TypeTreeReadNestedArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    const SerializationCommand* first = SkipNestedCommands(context, command->nestedCommandCount);
    TypeTreeReadTransfer& transfer = GetCommandTransfer<TypeTreeReadTransfer>(context);
    ConversionFunction conversion = nullptr;
    // Matches the type name that BuildNestedArray gives the field node, elementClassName; the
    // element type's name belongs to the inner "data" node.
    if (transfer.BeginField(command->fieldName, command->elementClassName, &conversion, true) == TypeTreeReadTransfer::kFieldNotStored)
        return;
    // Kept apart so that its early return still comes back here and the field is closed.
    TypeTreeReadNestedElements(command, context, first);
    transfer.EndField();
}

// The field node carries the element class's name; its "data" holds one element's fields.
void BuildNestedArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    const SerializationCommand* first = SkipNestedCommands(context, command->nestedCommandCount);
    TypeTreeBuildTransfer& transfer = GetCommandTransfer<TypeTreeBuildTransfer>(context);
    transfer.AddNode(command->fieldName, command->elementClassName, nullptr, command->metaFlags);
    transfer.BeginArray("Array", "Array", nullptr, 0);
    transfer.AddNode("data", ElementTypeName(command), nullptr, 0);
    // One run with a null base is enough: the layout is the same for each element, so the tree
    // does not depend on the array's length or on there being an array at all.
    RunSerializationCommands(first, command->nestedCommandCount, ManagedInstanceLocation{0, nullptr, command->valueClass, -1}, context->transfer);
    // Closes "data", then "Array", then the field, the reverse of the order in which they were
    // opened.
    transfer.EndNode();
    transfer.EndArray();
    transfer.EndNode();
}
} // namespace

// Fills the four composed slots for one transfer kind, then the primitive array rows. An unlisted
// kind leaves those four slots as the caller set them.
void AddComposedFieldFunctions(uint8_t kind, ScriptFieldKindFunctions& functions)
{
    switch (kind)
    {
    case kTransferKindStreamRead:
        functions.callbackFunction = ReadCallback<StreamReadTransfer>;
        functions.nestedArray = StreamReadNestedArray<StreamReadTransfer>;
        // Readers keep a null array as -1 and store back each time, since reading may have made a
        // new array. If the data lacks the field, the count stays at -1 and nothing is stored.
        functions.arrayFieldFunction = ArrayField<StreamReadTransfer, false, 1>;
        functions.nestedSingle = StreamNestedClass<StreamReadTransfer>;
        break;
    case kTransferKindStreamReadSwapped:
        functions.callbackFunction = ReadCallback<StreamReadTransferSwapped>;
        functions.nestedArray = StreamReadNestedArray<StreamReadTransferSwapped>;
        functions.arrayFieldFunction = ArrayField<StreamReadTransferSwapped, false, 1>;
        functions.nestedSingle = StreamNestedClass<StreamReadTransferSwapped>;
        break;
    case kTransferKindStreamWrite:
        functions.callbackFunction = WriteCallback;
        functions.nestedArray = StreamWriteNestedArray;
        // A null array is written as an empty one, but with no store back the script's own field
        // remains null.
        functions.arrayFieldFunction = ArrayField<StreamWriteTransfer, true, 0>;
        functions.nestedSingle = StreamNestedClass<StreamWriteTransfer>;
        break;
    case kTransferKindTypeTreeRead:
        functions.callbackFunction = ReadCallback<TypeTreeReadTransfer>;
        functions.nestedArray = TypeTreeReadNestedArray;
        functions.arrayFieldFunction = ArrayField<TypeTreeReadTransfer, false, 1>;
        functions.nestedSingle = TypeTreeReadNestedClass;
        break;
    case kTransferKindTypeTreeBuild:
        functions.callbackFunction = BuildCallback;
        functions.nestedArray = BuildNestedArray;
        // Describing the layout needs no array, so none is made for a null field and none is
        // stored.
        functions.arrayFieldFunction = ArrayField<TypeTreeBuildTransfer, false, 0>;
        functions.nestedSingle = BuildNestedClass;
        break;
    case kTransferKindRemap:
        functions.callbackFunction = RemapCallback;
        functions.nestedArray = RemapNestedArray;
        // A null array is treated as empty, and that replacement reaches the script's field just
        // when the pass reads references.
        functions.arrayFieldFunction = ArrayField<PPtrRemapTransfer, true, 2>;
        functions.nestedSingle = RemapNestedClass;
        break;
    default:
        break;
    }
    // Runs for unlisted kinds too. Remapping gets functions that do nothing there, as primitive
    // elements hold no references.
    AddPrimitiveArrayFunctions(kind, functions);
}
