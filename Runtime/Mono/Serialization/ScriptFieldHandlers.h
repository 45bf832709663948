// The command functions of each transfer kind, as the handler sets take them.
#pragma once

#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"

// Never null; families not yet there are null entries.
const ScriptFieldKindFunctions& GetScriptFieldKindFunctions(uint8_t kind);

// The callback, array-field and nested-class functions of the kind, filled into the table.
void AddComposedFieldFunctions(uint8_t kind, ScriptFieldKindFunctions& functions);
// Element-array functions of primitive rows (null where a kind has none yet).
void AddPrimitiveArrayFunctions(uint8_t kind, ScriptFieldKindFunctions& functions);

// Streamed readers' option that suppresses the serialization callbacks.
inline constexpr uint32_t kTransferSkipSerializationCallbacks = 0x80;
