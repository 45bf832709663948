// The command functions of each transfer kind, as the handler sets take them.
#pragma once

#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"

// Never null; families not yet there are null entries.
const ScriptFieldKindFunctions& GetScriptFieldKindFunctions(uint8_t kind);

// The callback, array-field and nested-class functions of the kind, filled into the table.
void AddComposedFieldFunctions(uint8_t kind, ScriptFieldKindFunctions& functions);
// Element-array functions of primitive rows (null where a kind has none yet).
void AddPrimitiveArrayFunctions(uint8_t kind, ScriptFieldKindFunctions& functions);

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
