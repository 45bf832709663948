// Array properties of a sheet as scripts pass them (a plain value reads as one element): the setters take a managed array with a count,
// the getters make a new managed array or fill a managed list. Materials, property blocks and the
// global properties share these routines.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <cstdint>

// The managed element a getter makes; colours are vectors in the sheet.
enum ScriptPropertyElement : int32_t
{
    kScriptPropertyFloat = 0,
    kScriptPropertyVector4 = 1,
    kScriptPropertyColor = 2,
    kScriptPropertyMatrix4x4 = 3,
};

// The elements a setter reads: the array's storage with count cut to its length; null for a null
// array or a count of 0 or less.
const void* GetScriptArrayElements(MonoArray* values, ScriptPropertyElement element, int32_t& count);
// At most count elements from the array's start, never more than it holds; a null array or a
// count of 0 or less sets nothing.
void SetSheetArrayFromScript(PropertySheet& sheet, int32_t name, ScriptPropertyElement element, MonoArray* values, int32_t count);
// A new managed array with a copy of the stored elements; null when the property is missing,
// holds no elements or no array could be made.
MonoArray* GetSheetArrayToScript(const PropertySheet& sheet, int32_t name, ScriptPropertyElement element);
// The list gets the stored elements (its item array replaced only when too short) or, for a
// missing property, size 0 with its item array kept; its version moves on in both cases.
void FillScriptListFromSheet(const PropertySheet& sheet, int32_t name, ScriptPropertyElement element, MonoObject* list);
