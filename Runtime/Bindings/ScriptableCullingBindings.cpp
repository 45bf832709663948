// KavriEngine.Experimental.Rendering.CullResults: the calls on the native cull. Nothing raises.
#include "Runtime/Bindings/ScriptableCullingBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullResults.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Settings/ModuleStartup.h"

#include <cstring>

int32_t CullResults_GetLightIndicesCount(ScriptableCullResults* results)
{
    return GetLightIndicesCount(results);
}

MonoArray* CullResults_GetLightIndexMap(ScriptableCullResults* results)
{
    dynamic_array<int32_t> map(kMemTempAlloc);
    ScriptingClass* int32Class = GetCommonManagedClasses().int32Class;
    if (!GetLightIndexMap(results, map) || int32Class == nullptr)
        return nullptr;
    void* array = NewManagedArray(int32Class, int(sizeof(int32_t)), uint32_t(map.size()));
    if (array != nullptr && !map.empty())
        std::memcpy(GetManagedArrayElementAddress(array, 0, int(sizeof(int32_t))), map.data(), map.size() * sizeof(int32_t));
    return static_cast<MonoArray*>(array);
}

void CullResults_SetLightIndexMap(ScriptableCullResults* results, MonoArray* mapping)
{
    const uint32_t count = mapping != nullptr ? GetManagedArrayLength(mapping) : 0;
    const int32_t* values = count != 0 ? static_cast<const int32_t*>(GetManagedArrayElementAddress(mapping, 0, int(sizeof(int32_t)))) : nullptr;
    SetLightIndexMap(results, values, int32_t(count > uint32_t(INT32_MAX) ? INT32_MAX : count));
}

bool CullResults_GetShadowCasterBounds(ScriptableCullResults* results, int32_t lightIndex, AABB* bounds)
{
    AABB found;
    const bool any = GetShadowCasterBounds(results, lightIndex, found);
    if (bounds != nullptr)
        *bounds = found;
    return any;
}

namespace
{
const char* const kScriptableCullingNames[] = {
    "KavriEngine.Experimental.Rendering.CullResults::GetLightIndicesCount",
    "KavriEngine.Experimental.Rendering.CullResults::GetLightIndexMap",
    "KavriEngine.Experimental.Rendering.CullResults::SetLightIndexMap",
    "KavriEngine.Experimental.Rendering.CullResults::GetShadowCasterBounds",
    nullptr,
};
const void* const kScriptableCullingFunctions[] = {
    reinterpret_cast<const void*>(&CullResults_GetLightIndicesCount),
    reinterpret_cast<const void*>(&CullResults_GetLightIndexMap),
    reinterpret_cast<const void*>(&CullResults_SetLightIndexMap),
    reinterpret_cast<const void*>(&CullResults_GetShadowCasterBounds),
};
static_assert(sizeof(kScriptableCullingNames) / sizeof(kScriptableCullingNames[0])
    == sizeof(kScriptableCullingFunctions) / sizeof(kScriptableCullingFunctions[0]) + 1);

const bool s_ScriptableCullingBindingsInstalled =
    (SetCoreInternalCallGroup(kCoreInternalCallsScriptableRenderContext, RegisterScriptableCullingBindings), true);
}

void RegisterScriptableCullingBindings()
{
    (void)s_ScriptableCullingBindingsInstalled;
    RegisterBindingTable(kScriptableCullingNames, kScriptableCullingFunctions);
}
