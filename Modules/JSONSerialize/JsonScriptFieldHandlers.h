// The JSON kinds of script serialization: the command functions that move a script object's
// fields between managed memory and a JsonReader (kind 9) or JsonWriter (kind 8), and the
// handler sets built from them.
#pragma once

#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"

#include <cstdint>

inline constexpr uint8_t kTransferKindJsonWrite = 8;
inline constexpr uint8_t kTransferKindJsonRead = 9;

// With this transfer option, fields carrying kJsonSkippableFieldMetaFlag are neither read nor
// written.
inline constexpr uint32_t kJsonSkipMarkedFieldsOption = 1u << 1;
inline constexpr uint32_t kJsonSkippableFieldMetaFlag = 1u << 19;

// The functions of the kind (8 or 9); the others get an empty table.
const ScriptFieldKindFunctions& GetJsonScriptFieldFunctions(uint8_t kind);
// The engine value types and the native-value classes (AnimationCurve, Gradient, RectOffset).
void AddJsonValueFieldFunctions(uint8_t kind, ScriptFieldKindFunctions& functions);

// The GUIStyle row's functions, when the GUI module is there.
void SetJsonGUIStyleFunctions(uint8_t kind, SerializationHandlerSet& set);

void InitJsonReadHandlers(SerializationHandlerSet& set);
void InitJsonWriteHandlers(SerializationHandlerSet& set);

// Whether the transfer's skip option and the command's flag leave the field out.
template<class Transfer>
inline bool IsJsonFieldSkipped(const Transfer& transfer, const SerializationCommandData* command)
{
    return (transfer.GetFlags() & kJsonSkipMarkedFieldsOption) != 0 && (command->metaFlags & kJsonSkippableFieldMetaFlag) != 0;
}
