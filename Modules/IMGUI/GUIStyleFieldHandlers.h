// Script fields, arrays and lists of GUIStyle in the binary transfer kinds: the GUIStyle row's
// functions that the GUI module's interface hands the handler sets.
#pragma once

#include "Runtime/Objects/IMGUIModuleInterface.h"

#include <cstdint>

typedef struct _MonoObject MonoObject;

// The row's functions of a binary kind or of the read-only reference pass; both null for any
// other kind.
GUIStyleFieldFunctions GetGUIStyleFieldFunctions(uint8_t kind);
// Tells a style object that a read has replaced its record: its "InternalOnAfterDeserialize",
// when the published GUI module's style class has one (an exception is logged). Nothing for null.
void CallGUIStyleAfterDeserialize(MonoObject* style);
