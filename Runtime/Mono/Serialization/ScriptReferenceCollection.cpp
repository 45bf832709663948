// The read-only reference pass: its command functions and the loop that runs a remap list
// through them.
#include "Runtime/Mono/Serialization/ScriptReferenceCollection.h"

#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"
#include "Runtime/Mono/Serialization/SerializationCommandCache.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"

namespace
{
// Walks the fields of a managed script object and hands the instance IDs of the objects it
// references to a functor, storing nothing back into those fields. CollectScriptInstanceReferences
// takes a command list made for the remap kind, cached or built on the spot, and
// RunReferenceCollectCommands steps through it, exchanging each remap function for its collecting
// counterpart through GetReferenceCollectFunction. The array and nested-class functions call back
// into these two, so the walk recurses. All share the cursor in the context: a function whose
// command has nested commands must skip them even when it visits nothing.
PPtrRemapTransfer& CollectTransfer(const SerializationCommandContext* context)
{
    return GetCommandTransfer<PPtrRemapTransfer>(context);
}

// Push and pop test the same unchanged metaFlags, so a pair balances as long as no return lies
// between the two calls.
void PushFlags(PPtrRemapTransfer& transfer, const SerializationCommandData* command)
{
    if (command->metaFlags != 0)
        transfer.PushMetaFlags(command->metaFlags);
}
void PopFlags(PPtrRemapTransfer& transfer, const SerializationCommandData* command)
{
    if (command->metaFlags != 0)
        transfer.PopMetaFlags();
}

// The id goes through the functor on a copy; the field keeps its wrapper, live or not.
void CollectReference(MonoObject* wrapper, PPtrRemapTransfer& transfer)
{
    int32_t instanceID = GetInstanceIDOfManagedObject(wrapper);
    transfer.TransferPPtr(instanceID);
}

// Reads the slot as an object pointer, so it fits arrays of references only; the index has to be
// below ElementCount, as nothing is checked here.
MonoObject* ElementAt(const ArrayFieldValue& value, int32_t index)
{
    return LoadField<MonoObject*>(static_cast<const uint8_t*>(GetManagedArrayElementAddress(value.array, uint32_t(index), int(sizeof(void*)))));
}

// A null array or a negative count gives 0, so loops over the result need no check of their own.
int32_t ElementCount(const ArrayFieldValue& value)
{
    return value.array != nullptr && value.count > 0 ? value.count : 0;
}

void CollectSingleReference(const SerializationCommandData* command, SerializationCommandContext* context)
{
    PPtrRemapTransfer& transfer = CollectTransfer(context);
    PushFlags(transfer, command);
    CollectReference(LoadField<MonoObject*>(GetCommandFieldAddress(command, context)), transfer);
    PopFlags(transfer, command);
}

// Element by element, without a staging list.
void CollectReferenceArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    PPtrRemapTransfer& transfer = CollectTransfer(context);
    // The downcast relies on CollectArrayField, which runs element functions with an
    // ArrayFieldCommandContext; a plain context has no value member to read.
    const ArrayFieldValue& value = *static_cast<ArrayFieldCommandContext*>(context)->value;
    PushFlags(transfer, command);
    const int32_t count = ElementCount(value);
    for (int32_t i = 0; i < count; ++i)
        CollectReference(ElementAt(value, i), transfer);
    PopFlags(transfer, command);
}

// A struct is visited where it lies; a class field's object only when there is one.
void CollectNestedClass(const SerializationCommandData* command, SerializationCommandContext* context)
{
    // Comes before the early returns: it moves the shared cursor past the nested commands, which
    // the outer loop would otherwise run against the owner's instance.
    const SerializationCommand* first = SkipNestedCommands(context, command->nestedCommandCount);
    if (context->instance.base == nullptr)
        return;
    ManagedInstanceLocation nested;
    // Only structs go through GetNestedInstanceLocation, because for a null class field it would
    // construct an object and store it.
    if (command->isValueType)
        nested = GetNestedInstanceLocation(command, context);
    else
    {
        MonoObject* object = LoadField<MonoObject*>(GetCommandFieldAddress(command, context));
        if (object == nullptr)
            return;
        nested = ManagedInstanceLocation{1, reinterpret_cast<uint8_t*>(object), command->fieldClass, -1};
    }
    PPtrRemapTransfer& transfer = CollectTransfer(context);
    PushFlags(transfer, command);
    // The field's meta flags stay pushed during the nested run, so they also cover references
    // found deeper down.
    RunReferenceCollectCommands(first, command->nestedCommandCount, nested, transfer);
    PopFlags(transfer, command);
}

// Structs are visited inside the array; a null element object is passed over.
void CollectNestedArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    const ArrayFieldValue& value = *static_cast<ArrayFieldCommandContext*>(context)->value;
    // Skipped once for the whole array, even an empty one; every visited element then runs the
    // same commands with a cursor of its own. With 2 plain nested commands and 3 structs, the
    // outer cursor passes 2 commands while 6 runs take place.
    const SerializationCommand* first = SkipNestedCommands(context, command->nestedCommandCount);
    PPtrRemapTransfer& transfer = CollectTransfer(context);
    const int32_t count = ElementCount(value);
    const bool structs = IsManagedValueType(command->valueClass);
    PushFlags(transfer, command);
    for (int32_t i = 0; i < count; ++i)
    {
        // The struct test has to come first: a struct element's bytes are field data, not an
        // object pointer, and must not be loaded as one.
        if (!structs && ElementAt(value, i) == nullptr)
            continue;
        // LocateArrayElement makes an object only for a null slot, which is passed over above.
        RunReferenceCollectCommands(first, command->nestedCommandCount, LocateArrayElement(value, command->valueClass, i), transfer);
    }
    PopFlags(transfer, command);
}

// The field's array (a list's items and count) handed to the element's collecting function; a
// null field, a null list and an empty one give nothing, and nothing is stored back.
void CollectArrayField(const SerializationCommandData* command, SerializationCommandContext* context)
{
    // The command carries the remap kind's element function, so it needs the same exchange as the
    // outer one. Elements without a counterpart, such as AnimationCurve, end here before the array
    // is fetched.
    SerializationCommandFunction element = GetReferenceCollectFunction(command->elementFunction);
    if (element == nullptr || context->instance.base == nullptr)
    {
        SkipNestedCommands(context, command->nestedCommandCount);
        return;
    }
    // The accessor would make a list object for a null list field: look first.
    if (LoadField<MonoObject*>(GetCommandFieldAddress(command, context)) == nullptr)
    {
        SkipNestedCommands(context, command->nestedCommandCount);
        return;
    }
    ArrayFieldAccessor accessor;
    accessor.Init(context->instance, command->field);
    ArrayFieldValue value = accessor.GetArray();
    // A list's count never reaches past its items.
    if (value.array != nullptr)
    {
        // A count of 5 over 4 items becomes 4, while a list using 3 of 4 slots keeps its 3.
        const int32_t length = int32_t(LoadField<uintptr_t>(reinterpret_cast<const uint8_t*>(value.array) + kManagedArrayLengthOffset));
        if (value.count > length)
            value.count = length;
    }
    ArrayFieldCommandContext extended;
    // The copy holds the same cursor pointer, so a skip made by the element function also moves
    // the outer loop on.
    static_cast<SerializationCommandContext&>(extended) = *context;
    extended.value = &value;
    // Both value and extended are locals, valid only during this call. The meta flags are left to
    // the element function, which pushes them itself.
    element(command, &extended);
}

// No script code runs inside the pass.
void PassOverCallback(const SerializationCommandData*, SerializationCommandContext*) {}

bool SameFunctions(const GUIStyleFieldFunctions& a, const GUIStyleFieldFunctions& b)
{
    return a.single == b.single && a.array == b.array;
}
} // namespace

ScriptFieldKindFunctions MakeReferenceCollectFunctions()
{
    // Zeroed first, so rows that nothing below fills stay null.
    ScriptFieldKindFunctions functions = {};
    functions.kind = kTransferKindReferenceCollect;
    functions.callbackFunction = PassOverCallback;
    functions.arrayFieldFunction = CollectArrayField;
    functions.nestedSingle = CollectNestedClass;
    functions.nestedArray = CollectNestedArray;
    functions.objectSingle = CollectSingleReference;
    functions.objectArray = CollectReferenceArray;
    // These three rows are instantiated without kHoldsReferences, so they receive the function
    // that does nothing.
    AddNativeValueFunctions(kTransferKindReferenceCollect, functions);
    return functions;
}

// Finds the counterpart by comparing function pointers, so it only works for commands built for
// the remap kind. Null means the command has nothing to collect, and callers must then skip its
// nested commands.
SerializationCommandFunction GetReferenceCollectFunction(SerializationCommandFunction remapFunction)
{
    if (remapFunction == nullptr)
        return nullptr;
    const ScriptFieldKindFunctions& remap = GetScriptFieldKindFunctions(kTransferKindRemap);
    const ScriptFieldKindFunctions& collect = GetScriptFieldKindFunctions(kTransferKindReferenceCollect);
    const SerializationCommandFunction pairs[][2] = {
        {remap.objectSingle, collect.objectSingle},
        {remap.objectArray, collect.objectArray},
        {remap.arrayFieldFunction, collect.arrayFieldFunction},
        {remap.nestedSingle, collect.nestedSingle},
        {remap.nestedArray, collect.nestedArray},
        {remap.callbackFunction, collect.callbackFunction},
    };
    for (const auto& pair : pairs)
        if (pair[0] == remapFunction)
            return pair[1];
    // The rows that hold references: the GUI module's style row.
    if (IMGUIModuleInterface* gui = GetIMGUIModule())
    {
        const GUIStyleFieldFunctions remapStyle = gui->GetGUIStyleFieldFunctions(kTransferKindRemap);
        const GUIStyleFieldFunctions collectStyle = gui->GetGUIStyleFieldFunctions(kTransferKindReferenceCollect);
        // If the module answers both kinds with the same functions, there is no separate
        // collecting version; returning one would run the remap function, which may write to the
        // objects.
        if (!SameFunctions(remapStyle, collectStyle))
        {
            if (remapFunction == remapStyle.single)
                return collectStyle.single;
            if (remapFunction == remapStyle.array)
                return collectStyle.array;
        }
    }
    return nullptr;
}

// The commands are a flat list in which nested ones follow their owner, and count includes them.
// Each call makes its own cursor, so nested runs do not disturb the caller's.
void RunReferenceCollectCommands(const SerializationCommand* first, int32_t count, const ManagedInstanceLocation& instance, PPtrRemapTransfer& transfer)
{
    SerializationCommandCursor cursor = {first, first, first + count, count, count};
    SerializationCommandContext context = {instance, &cursor, &transfer};
    const SerializationCommand* current = cursor.first;
    while (current != cursor.end)
    {
        // Set before the function runs, because SkipNestedCommands starts from here. For a command
        // at index 1 of 5, next is index 2 and remaining is 3.
        cursor.next = current + 1;
        cursor.remaining = int32_t(cursor.end - cursor.next);
        if (SerializationCommandFunction function = GetReferenceCollectFunction(current->function))
            function(&current->data, &context);
        else
            SkipNestedCommands(&context, current->data.nestedCommandCount);
        // Not simply current + 1: with 2 nested commands skipped, a command at index 1 is followed
        // by the one at index 4.
        current = cursor.next;
    }
}

void CollectScriptInstanceReferences(GenerateIDFunctor& functor, MonoObject* instance, MonoClass* klass, MonoScriptCache* scriptCache)
{
    if (instance == nullptr || klass == nullptr)
        return;
    // Never reads references back, so the values the functor answers change nothing.
    PPtrRemapTransfer transfer(0, false);
    transfer.SetGenerateIDFunctor(&functor);
    // The remap kind is asked for on purpose, since GetReferenceCollectFunction recognises only
    // that kind's functions.
    const TransferKindKey key = {kTransferKindRemap, 1};
    const ManagedInstanceLocation location = {1, reinterpret_cast<uint8_t*>(instance), klass, -1};
    if (const dynamic_array<SerializationCommand>* commands = GetCachedSerializationCommands(scriptCache, key, nullptr))
    {
        RunReferenceCollectCommands(commands->data(), int32_t(commands->size()), location, transfer);
        return;
    }
    // Without a cached list, one is built for this call alone; it has to outlive the run, which
    // works on pointers into it.
    SerializationCommandList list(false);
    BuildSerializationCommandList(klass, key, list);
    RunReferenceCollectCommands(list.commands.data(), int32_t(list.commands.size()), location, transfer);
}
