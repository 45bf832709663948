// Array properties between sheets and managed arrays and lists; element classes from the core table.
#include "Runtime/Shaders/ScriptingPropertyArrays.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Shaders/ShaderGlobalProperties.h"

#include <cstring>

namespace
{
// Moves float, vector, colour and matrix arrays between a property sheet and managed memory as raw
// byte copies. The element value selects the sheet's property kind, the managed class and the byte
// size of one element, and these three must agree for the copies to be right. The setter bounds
// the script's count and hands the sheet a pointer into the managed array. The getters find the
// stored block by name and kind, then copy it into a new array or into a list's item array.
PropertyKind KindOf(ScriptPropertyElement element)
{
    switch (element)
    {
        case kScriptPropertyFloat: return kPropertyKindFloat;
        case kScriptPropertyMatrix4x4: return kPropertyKindMatrix;
        default: return kPropertyKindVector;
    }
}

// Colour and vector are told apart here although KindOf gives both the same kind, because the
// managed array must have the element type the script expects. The getters check the result for
// null before using it.
ScriptingClass* ClassOf(ScriptPropertyElement element)
{
    switch (element)
    {
        case kScriptPropertyFloat: return GetCommonManagedClasses().singleClass;
        case kScriptPropertyVector4: return reinterpret_cast<ScriptingClass*>(GetCoreScriptingClasses().vector4);
        case kScriptPropertyColor: return reinterpret_cast<ScriptingClass*>(GetCoreScriptingClasses().color);
        default: return reinterpret_cast<ScriptingClass*>(GetCoreScriptingClasses().matrix4x4);
    }
}

// The size comes from the sheet's own table, so stored and managed elements use one stride and a
// block can be copied whole.
int ElementSize(ScriptPropertyElement element)
{
    return int(PropertySheet::kElementSizes[KindOf(element)]);
}
}

const void* GetScriptArrayElements(MonoArray* values, ScriptPropertyElement element, int32_t& count)
{
    // The count is both input and result: a request for 10 elements of an array holding 4 leaves 4
    // here.
    count = BoundArrayCount(count, GetManagedArrayLength(values));
    // An empty range has no element 0 to take the address of, so zero is tested first.
    return count != 0 ? GetManagedArrayElementAddress(values, 0, ElementSize(element)) : nullptr;
}

void SetSheetArrayFromScript(PropertySheet& sheet, int32_t name, ScriptPropertyElement element, MonoArray* values, int32_t count)
{
    const void* elements = GetScriptArrayElements(values, element, count);
    if (elements != nullptr)
        sheet.SetArrayProperty(name, KindOf(element), elements, count);
}

MonoArray* GetSheetArrayToScript(const PropertySheet& sheet, int32_t name, ScriptPropertyElement element)
{
    int32_t count = 0;
    const uint8_t* stored = FindSheetArray(sheet, name, KindOf(element), count);
    ScriptingClass* elementClass = ClassOf(element);
    if (stored == nullptr || elementClass == nullptr)
        return nullptr;
    const int size = ElementSize(element);
    void* array = NewManagedArray(elementClass, size, uint32_t(count));
    // Both factors are widened before multiplying, so the byte count is not computed in 32-bit
    // int.
    if (array != nullptr)
        std::memcpy(GetManagedArrayElementAddress(array, 0, size), stored, size_t(count) * size_t(size));
    return static_cast<MonoArray*>(array);
}

void FillScriptListFromSheet(const PropertySheet& sheet, int32_t name, ScriptPropertyElement element, MonoObject* list)
{
    // Checked before the list is touched: without an element class the list keeps its contents and
    // version.
    ScriptingClass* elementClass = ClassOf(element);
    if (list == nullptr || elementClass == nullptr)
        return;
    int32_t count = 0;
    const uint8_t* stored = FindSheetArray(sheet, name, KindOf(element), count);
    const int size = ElementSize(element);
    // Also runs with a count of 0, which is how a missing property empties the list.
    void* items = PrepareManagedListItems(list, elementClass, size, uint32_t(count));
    if (items != nullptr && count != 0)
        std::memcpy(GetManagedArrayElementAddress(items, 0, size), stored, size_t(count) * size_t(size));
}
