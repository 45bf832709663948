// The animatable width multiplier of line and trail renderers.
#include "Runtime/Effects/LineWidthBinding.h"

#include "Runtime/Effects/LineParameters.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/FloatPropertyBindingTable.h"
#include "Runtime/Objects/ModuleInterfaces.h"

namespace
{
// Lets animation curves read and write the width multiplier in a line or trail renderer's
// parameter record. All four public accessors go through one lookup of the record by way of the
// installed provider, so the two classes differ only in the table and binding type they register.
// Each class has one table pointer, non-null only while its table exists, which turns a repeated
// register or unregister into a no-op.
LineRendererParametersProvider s_ParametersProvider = nullptr;
FloatPropertyBindingTable* s_LineTable = nullptr;
FloatPropertyBindingTable* s_TrailTable = nullptr;

// Returns the address of the renderer's record pointer, not the record, because the setter may
// have to put a private copy there. A non-null result also means a non-null record, so callers
// dereference the slot without another check.
LineParameters** ParametersOf(Object* renderer)
{
    if (renderer == nullptr || s_ParametersProvider == nullptr)
        return nullptr;
    LineParameters** slot = s_ParametersProvider(*renderer);
    return slot != nullptr && *slot != nullptr ? slot : nullptr;
}

float GetRendererWidthMultiplier(Object* renderer)
{
    LineParameters** slot = ParametersOf(renderer);
    return slot != nullptr ? GetLineParametersWidthMultiplier(*slot) : 0.0f;
}

void SetRendererWidthMultiplier(Object* renderer, float value)
{
    if (LineParameters** slot = ParametersOf(renderer))
        SetLineParametersWidthMultiplier(*slot, value);
}

void RegisterWidthTable(FloatPropertyBindingTable*& table, const TypeRecord& type, int bindingType, FloatPropertyBindingTable::Getter getter,
    FloatPropertyBindingTable::Setter setter)
{
    IAnimationModule* animation = GetAnimationModule();
    // An existing table ends the call, so registering twice neither leaks the first table nor
    // registers a second.
    if (animation == nullptr || table != nullptr)
        return;
    table = CreateFloatPropertyBindingTable();
    if (table == nullptr)
        return;
    table->AddProperty(kLineWidthMultiplierPropertyPath, &kTypeRecordFloat, getter, setter);
    animation->RegisterCustomBinding(&type, bindingType, table);
}

void UnregisterWidthTable(FloatPropertyBindingTable*& table, const TypeRecord& type, int bindingType)
{
    if (table == nullptr)
        return;
    // The module must not call a table that is about to be freed.
    if (IAnimationModule* animation = GetAnimationModule())
        animation->RegisterCustomBinding(&type, bindingType, nullptr);
    // Reached even when the module has gone by now, so the table is still freed; the null pointer
    // then lets a later registration build a new one.
    DestroyFloatPropertyBindingTable(table);
    table = nullptr;
}

} // namespace

void SetLineRendererParametersProvider(LineRendererParametersProvider provider)
{
    s_ParametersProvider = provider;
}

float GetTrailRendererWidthMultiplier(Object* renderer) { return GetRendererWidthMultiplier(renderer); }
void SetTrailRendererWidthMultiplier(Object* renderer, float value) { SetRendererWidthMultiplier(renderer, value); }
float GetLineRendererWidthMultiplier(Object* renderer) { return GetRendererWidthMultiplier(renderer); }
void SetLineRendererWidthMultiplier(Object* renderer, float value) { SetRendererWidthMultiplier(renderer, value); }

void RegisterLineWidthMultiplierBinding()
{
    RegisterWidthTable(s_LineTable, kTypeRecordLineRenderer, kLineRendererWidthBindingType, GetLineRendererWidthMultiplier, SetLineRendererWidthMultiplier);
}

void UnregisterLineWidthMultiplierBinding()
{
    UnregisterWidthTable(s_LineTable, kTypeRecordLineRenderer, kLineRendererWidthBindingType);
}

void RegisterTrailWidthMultiplierBinding()
{
    RegisterWidthTable(s_TrailTable, kTypeRecordTrailRenderer, kTrailRendererWidthBindingType, GetTrailRendererWidthMultiplier, SetTrailRendererWidthMultiplier);
}

void UnregisterTrailWidthMultiplierBinding()
{
    UnregisterWidthTable(s_TrailTable, kTypeRecordTrailRenderer, kTrailRendererWidthBindingType);
}
