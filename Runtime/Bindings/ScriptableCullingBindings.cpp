// KavriEngine.Experimental.Rendering.CullResults: the camera's parameters, the cull and the calls on
// the native cull. Only a camera without a native object raises.
#include "Runtime/Bindings/ScriptableCullingBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/ComputeBufferBindings.h"
#include "Runtime/Bindings/DrawRendererBindings.h"
#include "Runtime/Bindings/ScriptableRenderContextBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/ScriptableRenderLoop/CullResultsLists.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullResults.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullingParameters.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Settings/ModuleStartup.h"

#include <cstring>

namespace
{
// Readies the managed list for the records and copies them in; a missing list is left alone.
template<typename T>
void StoreInList(MonoObject* list, MonoClass* elementClass, const dynamic_array<T>& records)
{
    // Without the element class the list cannot be prepared for these records, so nothing is
    // copied then either.
    if (list == nullptr || elementClass == nullptr)
        return;
    // The list is prepared before the records are tested for emptiness, so an empty result still
    // reaches it as a count of 0.
    void* items = PrepareManagedListItems(list, reinterpret_cast<ScriptingClass*>(elementClass), int(sizeof(T)), uint32_t(records.size()));
    if (items == nullptr || records.empty())
        return;
    // The records go over as one block of bytes, so T must match the managed struct in size and
    // field order. A field added on one side only would shift every later value.
    std::memcpy(GetManagedArrayElementAddress(items, 0, int(sizeof(T))), records.data(), records.size() * sizeof(T));
}
} // namespace

bool CullResults_GetCullingParameters_Internal(MonoObject* camera, bool stereoAware, ScriptableCullingParameters* parameters, int32_t managedSize)
{
    Object* object = camera != nullptr ? GetNativeObjectOfWrapper(camera) : nullptr;
    // Tested before the layout, so a missing camera raises even when the size is wrong too.
    if (object == nullptr || !object->Is<Camera>())
        RaiseNullObjectException(camera);
    // Scripts pass the size of their own struct. If it differs from the native one, the write
    // below could miss fields or run past the end, so the call reports it and returns false before
    // touching the target.
    if (managedSize != int32_t(sizeof(ScriptableCullingParameters)) || parameters == nullptr)
    {
        KAVRI_REPORT(kCullingParametersLayoutMessage, kLogModeError);
        return false;
    }
    // Zeroed first, so whatever GetCullingParameters leaves unset is converted as 0 and not as
    // leftover stack bytes.
    CullingParameters filled;
    std::memset(static_cast<void*>(&filled), 0, sizeof(filled));
    // On false the caller's struct keeps what it held, since the conversion only runs after
    // success.
    if (!static_cast<Camera*>(object)->GetCullingParameters(stereoAware, filled))
        return false;
    ToScriptableCullingParameters(filled, *parameters);
    return true;
}

void FillScriptCullResultsLists(ScriptableCullResults& cull, int32_t reflectionProbeSortOption, ScriptCullResults& results)
{
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    // The index is also the list number given to CollectVisibleLights: 0 collects for
    // visibleLights and 1 for visibleOffscreenLights. Swapping the entries would swap the lists
    // scripts see.
    MonoObject* const lightLists[2] = {results.visibleLights, results.visibleOffscreenLights};
    for (int32_t list = 0; list < 2; ++list)
    {
        // Declared inside the loop, so the second list starts empty and does not carry over the
        // first one's lights.
        dynamic_array<VisibleLight> lights(kMemTempAlloc);
        CollectVisibleLights(cull.common.lightCulling.visibleLights, list, lights);
        StoreInList(lightLists[list], classes.visibleLight, lights);
    }
    dynamic_array<VisibleReflectionProbe> probes(kMemTempAlloc);
    CollectVisibleReflectionProbes(cull.reflectionProbes, reflectionProbeSortOption, probes);
    StoreInList(results.visibleReflectionProbes, classes.visibleReflectionProbe, probes);
}

void CullResults_INTERNAL_CALL_Internal_Cull(const ScriptableCullingParameters* parameters, ScriptableRenderContext* const* context, ScriptCullResults* results)
{
    // With null parameters the call returns before the handles are cleared, so the results keep
    // their old contents.
    if (results == nullptr || parameters == nullptr)
        return;
    // The context arrives as a pointer to a pointer, and either level may be null; both cases end
    // in the same report.
    ScriptableRenderContext* owner = context != nullptr ? *context : nullptr;
    // Cleared before the later exits, so a reused struct cannot keep the handles of an earlier
    // cull when this one fails. The lists are not touched on those paths.
    results->cullResults = results->cullResultsHandle = nullptr;
    if (owner == nullptr)
    {
        KAVRI_REPORT(kCullNeedsContextMessage, kLogModeError);
        return;
    }
    CullingParameters native;
    FromScriptableCullingParameters(*parameters, native);
    // Both start as null, so Cull receives null for whatever GetCullCallback does not fill in.
    ScriptableCullCallback callback = nullptr;
    void* callbackUserData = nullptr;
    owner->GetCullCallback(callback, callbackUserData);
    ScriptableCullResults* cull = ScriptableCullResults::Cull(native, callback, callbackUserData);
    // Both fields receive the same pointer, or null when the cull gave nothing.
    results->cullResults = results->cullResultsHandle = cull;
    if (cull == nullptr)
        return;
    FillScriptCullResultsLists(*cull, parameters->reflectionProbeSortOption, *results);
    // Reached only with an existing cull whose lists are already filled, so the context is never
    // handed null from here.
    owner->AddCullResults(cull);
}

int32_t CullResults_GetLightIndicesCount(ScriptableCullResults* results)
{
    return GetLightIndicesCount(results);
}

void CullResults_FillLightIndices(ScriptableCullResults* results, MonoObject* computeBuffer)
{
    // The managed buffer is turned into its native one here, because the function that fills it
    // works on native objects.
    FillLightIndices(results, ComputeBufferOfManaged(computeBuffer));
}

MonoArray* CullResults_GetLightIndexMap(ScriptableCullResults* results)
{
    dynamic_array<int32_t> map(kMemTempAlloc);
    ScriptingClass* int32Class = GetCommonManagedClasses().int32Class;
    // Null means there was no map to give or no int class. An empty map still yields an array of
    // length 0, so scripts can tell the two apart.
    if (!GetLightIndexMap(results, map) || int32Class == nullptr)
        return nullptr;
    void* array = NewManagedArray(int32Class, int(sizeof(int32_t)), uint32_t(map.size()));
    // An empty array has no element 0 whose address could be taken, so the copy is skipped for it.
    if (array != nullptr && !map.empty())
        std::memcpy(GetManagedArrayElementAddress(array, 0, int(sizeof(int32_t))), map.data(), map.size() * sizeof(int32_t));
    return static_cast<MonoArray*>(array);
}

void CullResults_SetLightIndexMap(ScriptableCullResults* results, MonoArray* mapping)
{
    const uint32_t count = mapping != nullptr ? GetManagedArrayLength(mapping) : 0;
    // A null array and an empty one both arrive as a null pointer with count 0.
    const int32_t* values = count != 0 ? static_cast<const int32_t*>(GetManagedArrayElementAddress(mapping, 0, int(sizeof(int32_t)))) : nullptr;
    // The managed length is unsigned and the callee takes a signed count. Clamping keeps it from
    // turning negative: 3,000,000,000 would be passed as 2,147,483,647.
    SetLightIndexMap(results, values, int32_t(count > uint32_t(INT32_MAX) ? INT32_MAX : count));
}

bool CullResults_GetShadowCasterBounds(ScriptableCullResults* results, int32_t lightIndex, AABB* bounds)
{
    AABB found;
    const bool any = GetShadowCasterBounds(results, lightIndex, found);
    // Written whether or not casters were found, so callers must go by the returned flag and not
    // by the bounds.
    if (bounds != nullptr)
        *bounds = found;
    return any;
}

namespace
{
// The managed out arguments are always written.
template<typename Compute>
bool ComputeShadowView(Matrix4x4f* view, Matrix4x4f* projection, ShadowSplitData* split, Compute compute)
{
    // The computation writes into locals, so it needs no null tests of its own, and each out
    // pointer can be missing independently of the others.
    Matrix4x4f viewMatrix, projectionMatrix;
    ShadowSplitData splitData;
    const bool computed = compute(viewMatrix, projectionMatrix, splitData);
    if (view != nullptr)
        *view = viewMatrix;
    if (projection != nullptr)
        *projection = projectionMatrix;
    if (split != nullptr)
        *split = splitData;
    return computed;
}
} // namespace

bool CullResults_ComputeSpotShadowMatricesAndCullingPrimitives(ScriptableCullResults* results, int32_t lightIndex, Matrix4x4f* view,
    Matrix4x4f* projection, ShadowSplitData* split)
{
    // Capturing by reference is fine because ComputeShadowView runs the lambda before it returns
    // and does not keep it.
    return ComputeShadowView(view, projection, split, [&](Matrix4x4f& v, Matrix4x4f& p, ShadowSplitData& s) {
        return ComputeSpotShadowMatrices(results, lightIndex, v, p, s);
    });
}

bool CullResults_ComputePointShadowMatricesAndCullingPrimitives(ScriptableCullResults* results, int32_t lightIndex, int32_t face,
    float fieldOfViewBias, Matrix4x4f* view, Matrix4x4f* projection, ShadowSplitData* split)
{
    // Only the face and the field of view bias are added to the spot light's arguments; the out
    // values are handled the same way.
    return ComputeShadowView(view, projection, split, [&](Matrix4x4f& v, Matrix4x4f& p, ShadowSplitData& s) {
        return ComputePointShadowMatrices(results, lightIndex, face, fieldOfViewBias, v, p, s);
    });
}

bool CullResults_INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives(ScriptableCullResults* results, int32_t lightIndex,
    int32_t splitIndex, int32_t splitCount, const Vector3f* splitRatio, int32_t shadowResolution, float nearPlaneOffset, Matrix4x4f* view,
    Matrix4x4f* projection, ShadowSplitData* split)
{
    // A missing split ratio counts as three zeros, so the computation still runs and the out
    // arguments are still written.
    const Vector3f ratio = splitRatio != nullptr ? *splitRatio : Vector3f(0, 0, 0);
    return ComputeShadowView(view, projection, split, [&](Matrix4x4f& v, Matrix4x4f& p, ShadowSplitData& s) {
        return ComputeDirectionalShadowMatrices(results, lightIndex, splitIndex, splitCount, ratio, shadowResolution, nearPlaneOffset, v, p, s);
    });
}

namespace
{
const char* const kScriptableCullingNames[] = {
    "KavriEngine.Experimental.Rendering.CullResults::GetCullingParameters_Internal",
    "KavriEngine.Experimental.Rendering.CullResults::INTERNAL_CALL_Internal_Cull",
    "KavriEngine.Experimental.Rendering.CullResults::GetLightIndicesCount",
    "KavriEngine.Experimental.Rendering.CullResults::FillLightIndices",
    "KavriEngine.Experimental.Rendering.CullResults::GetLightIndexMap",
    "KavriEngine.Experimental.Rendering.CullResults::SetLightIndexMap",
    "KavriEngine.Experimental.Rendering.CullResults::GetShadowCasterBounds",
    "KavriEngine.Experimental.Rendering.CullResults::ComputeSpotShadowMatricesAndCullingPrimitives",
    "KavriEngine.Experimental.Rendering.CullResults::ComputePointShadowMatricesAndCullingPrimitives",
    "KavriEngine.Experimental.Rendering.CullResults::INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives",
    nullptr,
};
// The order must follow kScriptableCullingNames, since a name and its function are matched by
// index alone.
const void* const kScriptableCullingFunctions[] = {
    reinterpret_cast<const void*>(&CullResults_GetCullingParameters_Internal),
    reinterpret_cast<const void*>(&CullResults_INTERNAL_CALL_Internal_Cull),
    reinterpret_cast<const void*>(&CullResults_GetLightIndicesCount),
    reinterpret_cast<const void*>(&CullResults_FillLightIndices),
    reinterpret_cast<const void*>(&CullResults_GetLightIndexMap),
    reinterpret_cast<const void*>(&CullResults_SetLightIndexMap),
    reinterpret_cast<const void*>(&CullResults_GetShadowCasterBounds),
    reinterpret_cast<const void*>(&CullResults_ComputeSpotShadowMatricesAndCullingPrimitives),
    reinterpret_cast<const void*>(&CullResults_ComputePointShadowMatricesAndCullingPrimitives),
    reinterpret_cast<const void*>(&CullResults_INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives),
};
// Ten functions stand against ten names and the closing nullptr. A forgotten entry in one table
// stops the build, but a wrong order does not.
static_assert(sizeof(kScriptableCullingNames) / sizeof(kScriptableCullingNames[0])
    == sizeof(kScriptableCullingFunctions) / sizeof(kScriptableCullingFunctions[0]) + 1);

// This runs during static initialization. The comma expression calls SetCoreInternalCallGroup for
// its effect and then yields true as the variable's value, so the registrar is handed over without
// a call from elsewhere in this file.
const bool s_ScriptableCullingBindingsInstalled =
    (SetCoreInternalCallGroup(kCoreInternalCallsScriptableRenderContext, RegisterScriptableCullingBindings), true);
}

// As the registrar given for the ScriptableRenderContext group, this also has to run the draw
// renderer and render context registrations; dropping either call here would leave its bindings
// out of the group.
void RegisterScriptableCullingBindings()
{
    (void)s_ScriptableCullingBindingsInstalled;
    RegisterBindingTable(kScriptableCullingNames, kScriptableCullingFunctions);
    RegisterDrawRendererBindings();
    RegisterScriptableRenderContextBindings();
}
