// Script fields as JSON: primitives, strings, arrays and lists of them, fixed-size buffers,
// references to engine objects, nested serializable classes and their arrays, and the
// serialization callbacks. Readers look their member up by field name in the reader's current
// object and change the field only when it is there; writers add one member per field.
#include "Modules/JSONSerialize/JsonScriptFieldHandlers.h"

#include "Modules/JSONSerialize/JsonScriptFieldFunctions.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"

#include <cstring>

namespace
{
// Gives TransferObject a type name that is never null: the managed class's own name, or "Generic
// Mono" when there is no class or the class yields no name.
const char* NestedTypeName(MonoClass* klass)
{
    const char* name = klass != nullptr ? GetManagedClassName(klass) : nullptr;
    return name != nullptr ? name : "Generic Mono";
}

// A fixed-size buffer takes the first elements of the JSON array; the rest keep their values.
template<class T>
void ReadFixedBuffer(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonReader& reader = GetCommandTransfer<JsonReader>(context);
    // The base is tested before GetCommandFieldAddress is called further down, so no field address
    // is formed for an instance without a base. The skip test comes before the reader is asked for
    // the member, so a skipped field costs no lookup.
    if (context->instance.base == nullptr || IsJsonFieldSkipped(reader, command))
        return;
    // The JSON array can be longer or shorter than the buffer, so it is read in full here and only
    // the part that fits is copied.
    dynamic_array<T> staging(kMemTempAlloc);
    // Elements start as T(), which is zero for the number types used here. An absent member
    // returns at this point; a null or a value of another kind goes on with no elements, and the
    // buffer keeps its contents either way.
    if (!ReadJsonArrayMember(reader, command, staging, T(), [](JsonReader& r, T& element) { JsonTransferField(r, element, nullptr, 0u); }))
        return;
    // The capacity is counted in elements of T, while the copy below is counted in bytes.
    const int32_t capacity = FixedBufferCapacity(command, sizeof(T));
    // The smaller of the two lengths is taken, so the copy never runs past the field. With a
    // capacity of 4, six JSON elements give 4 copied and two dropped; two JSON elements give 2
    // copied, and buffer elements 2 and 3 stay as they were.
    const size_t count = staging.size() < size_t(capacity) ? staging.size() : size_t(capacity);
    if (count > 0)
        std::memcpy(GetCommandFieldAddress(command, context), staging.data(), count * sizeof(T));
}

// A fixed-size buffer carries no count of its own, so all elements up to its capacity are written,
// unused ones included.
template<class T>
void WriteFixedBuffer(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonWriter& writer = GetCommandTransfer<JsonWriter>(context);
    if (context->instance.base == nullptr || IsJsonFieldSkipped(writer, command))
        return;
    const uint8_t* buffer = GetCommandFieldAddress(command, context);
    writer.TransferElements(FixedBufferCapacity(command, sizeof(T)), command->fieldName, command->metaFlags, [buffer](JsonWriter& w, int32_t i) {
        // Elements lie next to each other in the instance itself, so the address is plain
        // arithmetic: element 3 of an int32_t buffer is 12 bytes in. No managed array is involved,
        // unlike in WriteJsonFieldArray.
        const T element = LoadField<T>(buffer + size_t(i) * sizeof(T));
        JsonTransferField(w, element, "data", 0u);
    });
}

// --- Strings: a JSON null or any other value goes through the text rule, never to null ---
void ReadString(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonReader& reader = GetCommandTransfer<JsonReader>(context);
    if (context->instance.base == nullptr || IsJsonFieldSkipped(reader, command))
        return;
    // The text is read into a native string first, and a managed string is made only once the
    // member is known to be there. An absent member leaves the field's reference as it was.
    EngineString text(kMemString);
    reader.TransferString(text, command->fieldName, command->metaFlags);
    if (reader.WasFound())
        StoreManagedReference(GetCommandFieldAddress(command, context), NewManagedStringFromBuffer(text.c_str(), text.size()));
}

// The field holds a reference to a managed string, so the slot is loaded as a pointer and its text
// copied into a native string before the writer sees it.
void WriteString(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonWriter& writer = GetCommandTransfer<JsonWriter>(context);
    if (context->instance.base == nullptr || IsJsonFieldSkipped(writer, command))
        return;
    const EngineString text = ManagedStringToString(LoadField<ScriptingStringPtr>(GetCommandFieldAddress(command, context)));
    writer.TransferString(text, command->fieldName, command->metaFlags);
}

// Every element gets a new string, also when the array is kept.
void ReadStringArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonReader& reader = GetCommandTransfer<JsonReader>(context);
    if (IsJsonFieldSkipped(reader, command))
        return;
    // All the texts are staged natively before the managed array is touched, so an absent member
    // leaves both the array and its strings alone.
    dynamic_array<EngineString> staging(kMemTempAlloc);
    // Array elements have no member name, hence the nullptr. An element starts as an empty string,
    // so nothing of the old managed strings takes part in the read.
    if (!ReadJsonArrayMember(reader, command, staging, EngineString(kMemString), [](JsonReader& r, EngineString& element) { r.TransferString(element, nullptr); }))
        return;
    // Also reached with an empty staging array, when the member is an empty array, a null or a
    // value of another kind; the field is then given zero strings instead of being left alone.
    StoreStagedStrings(command, JsonArrayValueOf(context), staging);
}

// A null array and an empty one both count as 0 elements in JsonWrittenCount, so the two look the
// same in the JSON.
void WriteStringArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonWriter& writer = GetCommandTransfer<JsonWriter>(context);
    if (IsJsonFieldSkipped(writer, command))
        return;
    const ArrayFieldValue& value = JsonArrayValueOf(context);
    writer.TransferElements(JsonWrittenCount(value), command->fieldName, command->metaFlags, [&value](JsonWriter& w, int32_t i) {
        // A string array stores references, so the stride is the size of a pointer and not of any
        // text.
        const uint8_t* slot = static_cast<const uint8_t*>(GetManagedArrayElementAddress(value.array, uint32_t(i), int(sizeof(void*))));
        const EngineString text = ManagedStringToString(LoadField<ScriptingStringPtr>(slot));
        w.TransferString(text, "data");
    });
}

// --- References: {"m_FileID", "m_PathID"}, the instance id itself unless the transfer works on
// file data ---
constexpr char kReferenceTypeName[] = "PPtr<$>";

// Reads the identifier only, then turns it into a managed object; the object the field held before
// is not consulted. An absent member keeps the old reference.
void ReadReference(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonReader& reader = GetCommandTransfer<JsonReader>(context);
    if (context->instance.base == nullptr || IsJsonFieldSkipped(reader, command))
        return;
    int32_t instanceID = 0;
    reader.TransferPPtr(instanceID, command->fieldName, kReferenceTypeName, command->metaFlags);
    // The field's class and the reader's flags go along with the identifier, as the lookup must
    // yield an object for this field and under this transfer's options.
    if (reader.WasFound())
        StoreManagedReference(GetCommandFieldAddress(command, context), ScriptingObjectFromInstanceID(instanceID, command->valueClass, reader.GetFlags()));
}

// The mirror of ReadReference: the managed object is reduced to its instance id, and the object's
// own data is not written here.
void WriteReference(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonWriter& writer = GetCommandTransfer<JsonWriter>(context);
    if (context->instance.base == nullptr || IsJsonFieldSkipped(writer, command))
        return;
    const int32_t instanceID = GetInstanceIDOfManagedObject(LoadField<MonoObject*>(GetCommandFieldAddress(command, context)));
    writer.TransferPPtr(instanceID, command->fieldName, command->metaFlags);
}

// Works in two steps: the visits fill in identifiers alone, and FillManagedArrayFromPPtrList then
// sets up the managed array from the complete list. An empty list is passed on too, so a JSON null
// or an empty array still reaches the field.
void ReadReferenceArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonReader& reader = GetCommandTransfer<JsonReader>(context);
    if (IsJsonFieldSkipped(reader, command))
        return;
    ManagedPPtrList list(kMemTempAlloc);
    // An element starts with id 0 and two null pointers; the visit sets nothing but the id, and
    // the pointers are left to the fill step.
    if (ReadJsonArrayMember(reader, command, list, ManagedPPtr{0, nullptr, nullptr},
            [](JsonReader& r, ManagedPPtr& element) { r.TransferPPtr(element.instanceID, nullptr, kReferenceTypeName); }))
        FillManagedArrayFromPPtrList(list, JsonArrayValueOf(context), command->valueClass, reader.GetFlags());
}

void WriteReferenceArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonWriter& writer = GetCommandTransfer<JsonWriter>(context);
    if (IsJsonFieldSkipped(writer, command))
        return;
    const ArrayFieldValue& value = JsonArrayValueOf(context);
    writer.TransferElements(JsonWrittenCount(value), command->fieldName, command->metaFlags, [&value](JsonWriter& w, int32_t i) {
        // The array holds object references, so slots are one pointer apart.
        const uint8_t* slot = static_cast<const uint8_t*>(GetManagedArrayElementAddress(value.array, uint32_t(i), int(sizeof(void*))));
        const int32_t instanceID = GetInstanceIDOfManagedObject(LoadField<MonoObject*>(slot));
        w.TransferPPtr(instanceID, "data");
    });
}

// --- Nested classes: their commands follow the field's command and run over the nested value.
// A null class field has its new instance before anything is read or written ---
void ReadNestedClass(const SerializationCommandData* command, SerializationCommandContext* context)
{
    // Taken before the skip test, so a null class field gets its instance even when the field is
    // then skipped or its member is missing.
    const ManagedInstanceLocation nested = GetNestedInstanceLocation(command, context);
    // This has to happen on every path, before any return. The nested commands sit in the same
    // list right after this one, and without the step the outer run would go on into them with the
    // outer instance. With a nestedCommandCount of 3, the outer run passes over three commands and
    // first points at the first of them.
    const SerializationCommand* first = SkipNestedCommands(context, command->nestedCommandCount);
    JsonReader& reader = GetCommandTransfer<JsonReader>(context);
    if (IsJsonFieldSkipped(reader, command))
        return;
    // The nested commands run inside the object's visit, so their field names are looked up in the
    // nested JSON object and not in the one around it. Members missing there leave the nested
    // fields unchanged.
    reader.TransferObject(command->fieldName, NestedTypeName(nested.klass), command->metaFlags, [&](JsonReader& r) {
        RunSerializationCommands(first, command->nestedCommandCount, nested, &r);
    });
}

// Keeps the order of ReadNestedClass: locate the instance, step over the nested commands, and only
// then decide on skipping.
void WriteNestedClass(const SerializationCommandData* command, SerializationCommandContext* context)
{
    const ManagedInstanceLocation nested = GetNestedInstanceLocation(command, context);
    const SerializationCommand* first = SkipNestedCommands(context, command->nestedCommandCount);
    JsonWriter& writer = GetCommandTransfer<JsonWriter>(context);
    if (IsJsonFieldSkipped(writer, command))
        return;
    writer.TransferObject(command->fieldName, command->metaFlags, [&](JsonWriter& w) {
        RunSerializationCommands(first, command->nestedCommandCount, nested, &w);
    });
}

// Elements are read straight into the managed array, without staging, because the nested commands
// need a real instance to work on. ReadJsonArrayMember is therefore not used here.
void ReadNestedArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    ArrayFieldValue& value = JsonArrayValueOf(context);
    // Needed even if the field is skipped, or the outer run would take the element's commands for
    // its own.
    const SerializationCommand* first = SkipNestedCommands(context, command->nestedCommandCount);
    JsonReader& reader = GetCommandTransfer<JsonReader>(context);
    if (IsJsonFieldSkipped(reader, command))
        return;
    const char* elementTypeName = NestedTypeName(command->valueClass);
    const JsonReader::ArrayMember kind = reader.TransferArrayMember(command->fieldName, "Array", command->metaFlags, [&](JsonReader& r, int32_t count) {
        // The array must have its new length before any element is located. If the resize fails,
        // no element is visited.
        if (!ResizeArrayFieldValue(value, command->valueClass, count))
            return;
        for (int32_t i = 0; i < count; ++i)
        {
            // The location is found anew for each element and handed to the same commands: 3
            // elements with 2 nested commands make 6 command runs.
            const ManagedInstanceLocation element = LocateArrayElement(value, command->valueClass, i);
            // The visit is unnamed, as the reader steps through the array's elements by position.
            r.TransferObject(nullptr, elementTypeName, 0, [&](JsonReader& elementReader) {
                RunSerializationCommands(first, command->nestedCommandCount, element, &elementReader);
            });
        }
    });
    // A JSON null leaves an empty array, a null field included.
    if (kind == JsonReader::ArrayMember::kNull)
        ResizeArrayFieldValue(value, command->valueClass, 0);
}

void WriteNestedArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    const ArrayFieldValue& value = JsonArrayValueOf(context);
    // Comes before the skip test for the same reason as in the readers: the outer run must not
    // enter the element's commands.
    const SerializationCommand* first = SkipNestedCommands(context, command->nestedCommandCount);
    JsonWriter& writer = GetCommandTransfer<JsonWriter>(context);
    if (IsJsonFieldSkipped(writer, command))
        return;
    // A null array gives a count of 0, so LocateArrayElement is not called for it.
    writer.TransferElements(JsonWrittenCount(value), command->fieldName, command->metaFlags, [&](JsonWriter& w, int32_t i) {
        const ManagedInstanceLocation element = LocateArrayElement(value, command->valueClass, i);
        w.TransferObject("data", 0, [&](JsonWriter& elementWriter) {
            RunSerializationCommands(first, command->nestedCommandCount, element, &elementWriter);
        });
    });
}

// --- Array and list fields, callbacks ---
bool StoreBack(const SerializationCommandContext*)
{
    // The answer is the same for every context; whether the JSON member was there is not looked at
    // here.
    return true;
}

// The array functions above cast their context to ArrayFieldCommandContext without a check, so
// they may only be run with such a context. RunArrayFieldCommand is the way in for the field
// command, with false for reading and StoreBack as its store test.
void ReadArrayField(const SerializationCommandData* command, SerializationCommandContext* context)
{
    RunArrayFieldCommand(command, context, false, StoreBack);
}

// Passes true for writing and no store test, as the array functions for writing leave the field's
// value unchanged.
void WriteArrayField(const SerializationCommandData* command, SerializationCommandContext* context)
{
    RunArrayFieldCommand(command, context, true, nullptr);
}

void ReadCallback(const SerializationCommandData* command, SerializationCommandContext* context)
{
    // Two conditions must hold: the command asks for the call after reading, and the transfer does
    // not carry kTransferSkipSerializationCallbacks.
    if (command->callOnAfterDeserialize && (GetCommandTransfer<JsonReader>(context).GetFlags() & kTransferSkipSerializationCallbacks) == 0)
        InvokeSerializationCallback(command, context);
}

// The same test as ReadCallback, but on the flag for the call before writing; a class may want one
// of the calls without the other.
void WriteCallback(const SerializationCommandData* command, SerializationCommandContext* context)
{
    if (command->callOnBeforeSerialize && (GetCommandTransfer<JsonWriter>(context).GetFlags() & kTransferSkipSerializationCallbacks) == 0)
        InvokeSerializationCallback(command, context);
}

// Fills one row's three shapes for one direction. T sets how many bytes are loaded and stored, so
// it must match the managed field's size: int32_t in the Int64 row would move 4 of the 8 bytes.
template<class T>
void FillScalar(bool reading, ScriptFieldKindFunctions& functions, int row)
{
    functions.single[row] = reading ? ReadJsonFieldValue<T> : WriteJsonFieldValue<T>;
    functions.array[row] = reading ? ReadJsonFieldArray<T> : WriteJsonFieldArray<T>;
    functions.fixedBuffer[row] = reading ? ReadFixedBuffer<T> : WriteFixedBuffer<T>;
}

ScriptFieldKindFunctions BuildFunctions(uint8_t kind)
{
    // Starts with every entry null. Rows not filled below stay null, and a kind other than the two
    // JSON ones gets this empty table back.
    ScriptFieldKindFunctions functions = {};
    if (kind != kTransferKindJsonRead && kind != kTransferKindJsonWrite)
        return functions;
    const bool reading = kind == kTransferKindJsonRead;
    FillScalar<int32_t>(reading, functions, kScriptFieldRowInt32);
    // Booleans and bytes share a form; the Boolean row's meta flag makes it true and false.
    FillScalar<uint8_t>(reading, functions, kScriptFieldRowBoolean);
    FillScalar<float>(reading, functions, kScriptFieldRowSingle);
    FillScalar<uint8_t>(reading, functions, kScriptFieldRowByte);
    FillScalar<int16_t>(reading, functions, kScriptFieldRowInt16);
    FillScalar<int64_t>(reading, functions, kScriptFieldRowInt64);
    // A character is its UTF-16 code unit, a number.
    FillScalar<uint16_t>(reading, functions, kScriptFieldRowChar);
    FillScalar<int8_t>(reading, functions, kScriptFieldRowSByte);
    FillScalar<uint16_t>(reading, functions, kScriptFieldRowUInt16);
    FillScalar<uint32_t>(reading, functions, kScriptFieldRowUInt32);
    FillScalar<uint64_t>(reading, functions, kScriptFieldRowUInt64);
    FillScalar<double>(reading, functions, kScriptFieldRowDouble);
    // Strings are references and have no fixed-size buffer form, so that entry of the row stays
    // null.
    functions.single[kScriptFieldRowString] = reading ? ReadString : WriteString;
    functions.array[kScriptFieldRowString] = reading ? ReadStringArray : WriteStringArray;
    functions.callbackFunction = reading ? ReadCallback : WriteCallback;
    functions.arrayFieldFunction = reading ? ReadArrayField : WriteArrayField;
    functions.nestedSingle = reading ? ReadNestedClass : WriteNestedClass;
    functions.nestedArray = reading ? ReadNestedArray : WriteNestedArray;
    functions.objectSingle = reading ? ReadReference : WriteReference;
    functions.objectArray = reading ? ReadReferenceArray : WriteReferenceArray;
    // Adds the value type rows to the same table. That function takes every kind but the JSON read
    // kind as writing, so the early return above is what keeps other kinds from getting write
    // functions.
    AddJsonValueFieldFunctions(kind, functions);
    return functions;
}
} // namespace

const ScriptFieldKindFunctions& GetJsonScriptFieldFunctions(uint8_t kind)
{
    // Function-local statics are built once, on the first call, whatever kind is asked for, and
    // C++ makes that construction thread-safe. The references handed out stay valid until the
    // program ends.
    static const ScriptFieldKindFunctions read = BuildFunctions(kTransferKindJsonRead);
    static const ScriptFieldKindFunctions write = BuildFunctions(kTransferKindJsonWrite);
    static const ScriptFieldKindFunctions none = {};
    return kind == kTransferKindJsonRead ? read : kind == kTransferKindJsonWrite ? write : none;
}

void InitJsonReadHandlers(SerializationHandlerSet& set)
{
    // The set must be built before the style step, which searches the rows already in it. The
    // style functions are set per handler set and not in the shared table, as their row is found
    // by a class the GUI module supplies at run time.
    InitSerializationHandlerSet(set, GetJsonScriptFieldFunctions(kTransferKindJsonRead));
    SetJsonGUIStyleFunctions(kTransferKindJsonRead, set);
}

void InitJsonWriteHandlers(SerializationHandlerSet& set)
{
    // Same order as for reading: first the set's rows, then the style functions on top of them.
    InitSerializationHandlerSet(set, GetJsonScriptFieldFunctions(kTransferKindJsonWrite));
    SetJsonGUIStyleFunctions(kTransferKindJsonWrite, set);
}
