// The shapes the JSON kinds' command functions share: a field read into a copy of itself and
// stored when its member was there, a field written under its name, and arrays staged through a
// temporary buffer. Included by the command function files only.
#pragma once

#include "Modules/JSONSerialize/JsonReader.h"
#include "Modules/JSONSerialize/JsonScriptFieldHandlers.h"
#include "Modules/JSONSerialize/JsonWriter.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"

#include <cstring>

inline ArrayFieldValue& JsonArrayValueOf(SerializationCommandContext* context)
{
    return *static_cast<ArrayFieldCommandContext*>(context)->value;
}

inline int32_t JsonWrittenCount(const ArrayFieldValue& value)
{
    return value.array != nullptr && value.count > 0 ? value.count : 0;
}

// The member of the command's field as a JSON array into staging, each element starting as start
// and read by readElement(JsonReader&, T&) through an unnamed visit; true when the member was
// there (a null or a value of another kind gives no elements).
template<class T, class ReadElement>
bool ReadJsonArrayMember(JsonReader& reader, const SerializationCommandData* command, dynamic_array<T>& staging, const T& start, ReadElement readElement)
{
    reader.TransferArrayMember(command->fieldName, "vector", command->metaFlags, [&](JsonReader& r, int32_t count) {
        staging.resize_initialized(size_t(count), start);
        for (int32_t i = 0; i < count && size_t(i) < staging.size(); ++i)
            readElement(r, staging[size_t(i)]);
    });
    return reader.WasFound();
}

template<class T>
T ZeroJsonValue()
{
    T value;
    std::memset(static_cast<void*>(&value), 0, sizeof(value));
    return value;
}

// T is the field's memory layout, whose JSON form JsonTransferField knows.
template<class T>
void ReadJsonFieldValue(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonReader& reader = GetCommandTransfer<JsonReader>(context);
    if (context->instance.base == nullptr || IsJsonFieldSkipped(reader, command))
        return;
    uint8_t* address = GetCommandFieldAddress(command, context);
    T value = LoadField<T>(address);
    JsonTransferField(reader, value, command->fieldName, command->metaFlags);
    if (reader.WasFound())
        StoreField(address, value);
}

template<class T>
void WriteJsonFieldValue(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonWriter& writer = GetCommandTransfer<JsonWriter>(context);
    if (context->instance.base == nullptr || IsJsonFieldSkipped(writer, command))
        return;
    const T value = LoadField<T>(GetCommandFieldAddress(command, context));
    JsonTransferField(writer, value, command->fieldName, command->metaFlags);
}

// Elements start at zero, so components an element lacks are 0.
template<class T>
void ReadJsonFieldArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonReader& reader = GetCommandTransfer<JsonReader>(context);
    if (IsJsonFieldSkipped(reader, command))
        return;
    dynamic_array<T> staging(kMemTempAlloc);
    if (ReadJsonArrayMember(reader, command, staging, ZeroJsonValue<T>(), [](JsonReader& r, T& element) { JsonTransferField(r, element, nullptr, 0u); }))
        StoreStagedArray(command, JsonArrayValueOf(context), staging.data(), int32_t(staging.size()), sizeof(T));
}

template<class T>
void WriteJsonFieldArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    JsonWriter& writer = GetCommandTransfer<JsonWriter>(context);
    if (IsJsonFieldSkipped(writer, command))
        return;
    const ArrayFieldValue& value = JsonArrayValueOf(context);
    writer.TransferElements(JsonWrittenCount(value), command->fieldName, command->metaFlags, [&value](JsonWriter& w, int32_t i) {
        const T element = LoadField<T>(static_cast<const uint8_t*>(GetManagedArrayElementAddress(value.array, uint32_t(i), int(sizeof(T)))));
        JsonTransferField(w, element, "data", 0u);
    });
}
