// Script fields of the engine's value types and of the classes whose data is a native value
// (AnimationCurve, Gradient, RectOffset) as JSON, in the JSON forms of the native types.
// Value types are read into a copy of the field (JsonScriptFieldFunctions.h), so components the
// JSON lacks keep their values; native values are read into a fresh temporary that replaces the
// whole value.
#include "Modules/JSONSerialize/JsonScriptFieldHandlers.h"

#include "Modules/JSONSerialize/JsonScriptFieldFunctions.h"
#include "Modules/JSONSerialize/JsonValueTransfers.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStyleFieldHandlers.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/IntVector.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Utilities/BitField.h"

#include <cstring>

namespace
{
// A property name is its identifier, in the form {"id": identifier}.
struct PropertyNameValue
{
    // The number sits in a type of its own so that the overloads below are chosen; a bare int32_t
    // would take the integer form. The struct has no other member, so loading and storing it moves
    // exactly these 4 bytes.
    int32_t id;
};
// The shared field templates find this overload through the type of value, so it must stay in the
// same namespace as PropertyNameValue.
void JsonTransferField(JsonReader& reader, PropertyNameValue& value, const char* name, uint32_t metaFlags)
{
    JsonTransferPropertyName(reader, value.id, name, metaFlags);
}
// Takes the value as const, because the write templates pass a const copy of the field.
void JsonTransferField(JsonWriter& writer, const PropertyNameValue& value, const char* name, uint32_t metaFlags)
{
    JsonTransferPropertyName(writer, value.id, name, metaFlags);
}

// --- Native values behind a managed object ---
// A read fills a fresh temporary, which replaces the field's whole value when the member was
// there; a null field is written with the default value and stays null.
template<class Native>
void ReadWrapped(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonReader& reader = GetCommandTransfer<JsonReader>(context);
    if (context->instance.base == nullptr || IsJsonFieldSkipped(reader, command))
        return;
    // Starts from the type's default and not from the field, unlike ReadJsonFieldValue. Parts the
    // JSON object lacks therefore end up at their defaults, even if the field held something else.
    Native value{};
    JsonTransferField(reader, value, command->fieldName, command->metaFlags);
    // An absent member stores nothing, so the default value above does not reach the field.
    if (reader.WasFound())
        StoreWrappedNativeValue(command, context, value);
}

// Serves GUIStyle too, since the call that styles need belongs to reading alone.
template<class Native>
void WriteWrapped(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonWriter& writer = GetCommandTransfer<JsonWriter>(context);
    if (context->instance.base == nullptr || IsJsonFieldSkipped(writer, command))
        return;
    // The slot holds a reference to a managed object, so the native value is fetched through a
    // helper and not loaded from the field's bytes.
    const Native value = GetWrittenNativeValue<Native>(GetCommandFieldAddress(command, context));
    JsonTransferField(writer, value, command->fieldName, command->metaFlags);
}

// Native values are all read first, then put behind managed objects of the command's valueClass.
// An absent member leaves the array as it was, while a null or an empty array passes on an empty
// staging array.
template<class Native>
void ReadWrappedArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonReader& reader = GetCommandTransfer<JsonReader>(context);
    if (IsJsonFieldSkipped(reader, command))
        return;
    dynamic_array<Native> staging(kMemTempAlloc);
    if (ReadJsonArrayMember(reader, command, staging, Native{}, [](JsonReader& r, Native& element) { JsonTransferField(r, element, nullptr, 0u); }))
        FillManagedWrapperArray(staging, JsonArrayValueOf(context), command->valueClass);
}

// Null elements are written as default values.
template<class Native>
void WriteWrappedArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonWriter& writer = GetCommandTransfer<JsonWriter>(context);
    if (IsJsonFieldSkipped(writer, command))
        return;
    dynamic_array<Native> staging(kMemTempAlloc);
    // Gathers the native values up front, so the writer below deals with plain values and needs no
    // test for null elements.
    GatherWrapperArray(JsonArrayValueOf(context), staging);
    // The count is that of the gathered values, so the index stays within staging.
    writer.TransferElements(int32_t(staging.size()), command->fieldName, command->metaFlags, [&staging](JsonWriter& w, int32_t i) {
        JsonTransferField(w, staging[size_t(i)], "data", 0u);
    });
}

// --- GUI styles: a native-value class whose objects are told when a read has replaced it ---
void ReadStyle(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonReader& reader = GetCommandTransfer<JsonReader>(context);
    if (context->instance.base == nullptr || IsJsonFieldSkipped(reader, command))
        return;
    // A fresh style, so nothing of the field's old style is kept when the member is there.
    GUIStyle value;
    JsonTransferField(reader, value, command->fieldName, command->metaFlags);
    // The call is made on the managed object that StoreWrappedNativeValue returns, and so after
    // the new value is in place. An absent member makes no call, as nothing was replaced.
    if (reader.WasFound())
        CallGUIStyleAfterDeserialize(StoreWrappedNativeValue(command, context, value));
}

// Differs from ReadWrappedArray in its last step: once the array is filled, each element is told
// of the read.
void ReadStyleArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonReader& reader = GetCommandTransfer<JsonReader>(context);
    if (IsJsonFieldSkipped(reader, command))
        return;
    dynamic_array<GUIStyle> staging(kMemTempAlloc);
    if (!ReadJsonArrayMember(reader, command, staging, GUIStyle(), [](JsonReader& r, GUIStyle& element) { JsonTransferField(r, element, nullptr, 0u); }))
        return;
    ArrayFieldValue& value = JsonArrayValueOf(context);
    // Must come before the loop. value is a reference, so the loop sees the array and count as
    // they stand after the fill. All elements have their new styles before the first call is made.
    FillManagedWrapperArray(staging, value, command->valueClass);
    // JsonWrittenCount gives 0 for a null array, so the loop then makes no call. The slots hold
    // references to the style objects, hence the pointer-sized stride.
    for (int32_t i = 0; i < JsonWrittenCount(value); ++i)
        CallGUIStyleAfterDeserialize(LoadField<MonoObject*>(static_cast<const uint8_t*>(GetManagedArrayElementAddress(value.array, uint32_t(i), int(sizeof(void*))))));
}

// For types whose managed field has the same bytes as Native, which are copied whole. The row's
// fixedBuffer entry is not touched, so in a table from BuildFunctions it stays null.
template<class Native>
void FillValue(bool reading, ScriptFieldKindFunctions& functions, int row)
{
    functions.single[row] = reading ? ReadJsonFieldValue<Native> : WriteJsonFieldValue<Native>;
    functions.array[row] = reading ? ReadJsonFieldArray<Native> : WriteJsonFieldArray<Native>;
}

// For classes whose field is a reference to a managed object. FillValue would be wrong for them,
// as it would copy the native type's bytes over the reference.
template<class Native>
void FillWrapped(bool reading, ScriptFieldKindFunctions& functions, int row)
{
    functions.single[row] = reading ? ReadWrapped<Native> : WriteWrapped<Native>;
    functions.array[row] = reading ? ReadWrappedArray<Native> : WriteWrappedArray<Native>;
}
} // namespace

void AddJsonValueFieldFunctions(uint8_t kind, ScriptFieldKindFunctions& functions)
{
    // Every kind but the JSON read kind counts as writing here, so the caller must pass one of the
    // two JSON kinds.
    const bool reading = kind == kTransferKindJsonRead;
    FillValue<Vector2f>(reading, functions, kScriptFieldRowVector2);
    FillValue<Vector3f>(reading, functions, kScriptFieldRowVector3);
    FillValue<Vector4f>(reading, functions, kScriptFieldRowVector4);
    FillValue<Quaternionf>(reading, functions, kScriptFieldRowQuaternion);
    FillValue<int2_storage>(reading, functions, kScriptFieldRowVector2Int);
    FillValue<int3_storage>(reading, functions, kScriptFieldRowVector3Int);
    FillValue<ColorRGBAf>(reading, functions, kScriptFieldRowColor);
    FillValue<ColorRGBA32>(reading, functions, kScriptFieldRowColor32);
    FillValue<Rectf>(reading, functions, kScriptFieldRowRect);
    FillValue<RectInt>(reading, functions, kScriptFieldRowRectInt);
    FillValue<AABB>(reading, functions, kScriptFieldRowBounds);
    FillValue<BoundsInt>(reading, functions, kScriptFieldRowBoundsInt);
    FillValue<Matrix4x4f>(reading, functions, kScriptFieldRowMatrix4x4);
    FillValue<BitField>(reading, functions, kScriptFieldRowLayerMask);
    // Uses the wrapper struct and not int32_t, so the field gets the {"id": identifier} form; an
    // identifier of 7 is written as {"id": 7}.
    FillValue<PropertyNameValue>(reading, functions, kScriptFieldRowPropertyName);
    // From here on the fields are references, so these rows need the wrapped functions.
    FillWrapped<AnimationCurve>(reading, functions, kScriptFieldRowAnimationCurve);
    FillWrapped<Gradient>(reading, functions, kScriptFieldRowGradient);
    FillWrapped<RectOffset>(reading, functions, kScriptFieldRowRectOffset);
}

// Replaces the functions of the style row in a set whose rows already exist. Without a GUI module
// or its style class the set is left as it is, so the module has to be published before the set is
// built.
void SetJsonGUIStyleFunctions(uint8_t kind, SerializationHandlerSet& set)
{
    IMGUIModuleInterface* gui = GetIMGUIModule();
    MonoClass* styleClass = gui != nullptr ? gui->GetGUIStyleClass() : nullptr;
    if (styleClass == nullptr)
        return;
    const bool reading = kind == kTransferKindJsonRead;
    for (ManagedTypeHandlers& row : set.rows)
    {
        // The row is found by its class and not by a fixed index, unlike the rows filled above.
        if (row.klass != styleClass)
            continue;
        row.single = reading ? ReadStyle : WriteWrapped<GUIStyle>;
        row.array = reading ? ReadStyleArray : WriteWrappedArray<GUIStyle>;
    }
}
