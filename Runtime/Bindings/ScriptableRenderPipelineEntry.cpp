// The scriptable render pipeline entry over the scripting runtime.
#include "Runtime/Bindings/ScriptableRenderPipelineEntry.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingInvokers.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptObjectServices.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagedHandle.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

namespace
{
// Connects native rendering to the managed render pipeline through a table of function pointers
// that is installed at start-up and taken out at cleanup. A render builds a context on the stack,
// wraps the asset and the cameras for managed code, makes the managed call and then clears the
// intermediate renderers. Default material and shader queries take another path: they find a
// getter by name on the asset's wrapper, invoke it and map the result back to a native object.
// Both paths resolve the asset from the graphics settings on each call, so no asset pointer is
// kept here.
const char* const kDefaultMaterialMethods[] = {
    "GetDefaultMaterial",
    "GetDefaultParticleMaterial",
    "GetDefaultLineMaterial",
    "GetDefaultTerrainMaterial",
    "GetDefaultUIMaterial",
    "GetDefaultUIOverdrawMaterial",
    "GetDefaultUIETC1SupportedMaterial",
    "GetDefault2DMaterial",
};
// The kind is used directly as the index into the names, so their order must follow the enum. The
// assertion ties only the count (eight names, last kind 7); two swapped names would still compile.
static_assert(sizeof(kDefaultMaterialMethods) / sizeof(kDefaultMaterialMethods[0]) == kDefault2DMaterial + 1);

// The graphics settings' pipeline asset, loaded on demand; null for an empty reference or a
// missing object.
Object* ResolvePipelineAsset()
{
    GraphicsSettings* settings = GetManagerAs<GraphicsSettings>(kManagerGraphicsSettings);
    // A missing settings manager and an empty reference both end as id 0, which skips the load
    // below.
    const int32_t instanceID = settings != nullptr ? settings->GetCustomRenderPipeline().GetInstanceID() : 0;
    return instanceID != 0 ? FindOrLoadObject(instanceID) : nullptr;
}

template<class T>
T* As(Object* object)
{
    // The type check comes before the cast, so a getter that returns an object of another class
    // yields null and not a mistyped pointer.
    return object != nullptr && object->IsDerivedFrom(T::GetTypeRecord()) ? static_cast<T*>(object) : nullptr;
}

// The initialisers are positional: render, active query, default material, default shader. The
// order has to match the struct's members.
const ScriptableRenderPipelineFunctions kEntry = {
    RenderWithScriptableRenderPipelineThroughRuntime,
    IsScriptableRenderPipelineActiveThroughRuntime,
    GetDefaultMaterialFromRenderPipelineAsset,
    GetDefaultShaderFromRenderPipelineAsset,
};

// The materials ask the pipeline for its default material before falling back to "Standard".
Material* PipelineDefaultMaterial()
{
    // Goes through the graphics seam and not straight to the asset getter, so whichever function
    // table is installed at that moment gives the answer.
    return GetDefaultMaterialFromRenderPipeline(kDefaultMaterial);
}

void InstallEntry(void*)
{
    InstallScriptableRenderPipelineEntry();
}
void RemoveEntry(void*)
{
    SetScriptableRenderPipelineFunctions(nullptr);
    SetRenderPipelineDefaultMaterialFunction(nullptr);
    // The provider is read whole, changed in one member and written back, so that the settings'
    // other hooks survive the removal.
    GraphicsSettingsProvider provider = GetGraphicsSettingsProvider();
    provider.getDefault2DMaterialFromPipeline = nullptr;
    SetGraphicsSettingsProvider(&provider);
}
RegisterRuntimeInitializeAndCleanup s_EntryRegistration(InstallEntry, RemoveEntry, 0);
}

void RenderWithScriptableRenderPipelineThroughRuntime(const dynamic_array<Camera*>& cameras, ScriptableRenderCallback callback, void* userData)
{
    ScriptableRenderContext context;
    InvokeRenderPipeline(cameras, context, callback, userData);
    // Runs also when the invocation returned early for lack of a runtime. The context is still
    // alive here and is destroyed at the closing brace.
    ClearAllIntermediateRenderersCallback(nullptr);
}

ScriptableCullResults* InvokeRenderPipeline(const dynamic_array<Camera*>& cameras, ScriptableRenderContext& context, ScriptableRenderCallback callback,
    void* userData)
{
    if (GetMonoManagerIfPresent() == nullptr)
        return nullptr;
    // A null asset is no early exit: the managed loop is still called and receives null for it.
    Object* asset = ResolvePipelineAsset();
    MonoObject* managedAsset = asset != nullptr ? GetOrCreateScriptingWrapper(asset) : nullptr;
    // Has to be set before the managed call, which receives this same context and may use it while
    // it runs.
    context.SetRenderCallback(callback, userData);
    MonoArray* managedCameras = MakeManagedCameraArray(cameras);
    // An exception is logged by the call and ends only the call.
    InvokeRenderPipelineManagerDoRenderLoop_Internal(managedAsset, managedCameras, &context);
    // Reached after a managed exception too, so a cull made before the throw is still returned.
    // With three culls in the list the third is the result.
    const dynamic_array<ScriptableCullResults*>& culls = context.GetCullResults();
    return culls.empty() ? nullptr : culls.back();
}

MonoArray* MakeManagedCameraArray(const dynamic_array<Camera*>& cameras)
{
    dynamic_array<MonoObject*> wrappers(kMemTempAlloc);
    wrappers.reserve(cameras.size());
    // A null camera keeps its slot as a null element, so index i of the managed array is index i
    // of the list.
    for (Camera* camera : cameras)
        wrappers.push_back(camera != nullptr ? GetOrCreateScriptingWrapper(camera) : nullptr);
    return reinterpret_cast<MonoArray*>(NewManagedArrayFromPointers(wrappers.data(), uint32_t(wrappers.size()), GetCoreScriptingClasses().camera));
}

bool IsScriptableRenderPipelineActiveThroughRuntime()
{
    // The runtime is tested first, so without one the asset is not resolved. With one, this query
    // can load the asset.
    return GetMonoManagerIfPresent() != nullptr && ResolvePipelineAsset() != nullptr;
}

Object* InvokeRenderPipelineGetter(const char* methodName)
{
    Object* asset = ResolvePipelineAsset();
    if (asset == nullptr)
        return nullptr;
    MonoObject* managed = GetOrCreateScriptingWrapper(asset);
    if (managed == nullptr)
        return nullptr;
    // The search starts at the class of the wrapper itself, so each pipeline asset class can
    // supply its own getter; a missing one means null, not an error.
    MonoMethod* method = FindManagedMethodInClass(GetManagedObjectClass(managed), methodName, -1, kManagedMethodInstanceOnly);
    if (method == nullptr)
        return nullptr;
    ManagedCall call = ManagedCall::PrepareOnObject(managed, method);
    call.logException = true;
    MonoObject* exception = nullptr;
    MonoObject* result = call.Invoke(&exception);
    // A getter that throws has its exception logged by the call, and then counts as having given
    // no answer.
    if (exception != nullptr || result == nullptr)
        return nullptr;
    const int32_t instanceID = InstanceIDOfManaged(result);
    // The result is only looked up among existing objects, whereas the asset itself is loaded on
    // demand.
    return instanceID != 0 ? FindObjectByInstanceID(instanceID) : nullptr;
}

Material* GetDefaultMaterialFromRenderPipelineAsset(DefaultMaterialKind kind)
{
    // Guards the array index below: a kind of 8 returns null before the names are read.
    if (kind < kDefaultMaterial || kind > kDefault2DMaterial)
        return nullptr;
    return As<Material>(InvokeRenderPipelineGetter(kDefaultMaterialMethods[kind]));
}

Shader* GetDefaultShaderFromRenderPipelineAsset()
{
    return As<Shader>(InvokeRenderPipelineGetter("GetDefaultShader"));
}

void ClearAllIntermediateRenderersCallback(void*)
{
    if (PerCameraIntermediateRenderers* lists = GetPerCameraIntermediateRenderers())
        lists->ClearAll();
}

int32_t Default2DMaterialInstanceID()
{
    Material* material = GetDefaultMaterialFromRenderPipelineAsset(kDefault2DMaterial);
    return material != nullptr ? material->GetInstanceID() : 0;
}

void InstallScriptableRenderPipelineEntry()
{
    // Each step overwrites what was set before, so the function can be called again to restore the
    // entry after another table was installed.
    SetScriptableRenderPipelineFunctions(&kEntry);
    SetRenderPipelineDefaultMaterialFunction(PipelineDefaultMaterial);
    // The graphics settings' default sprite material comes from the pipeline asset first.
    GraphicsSettingsProvider provider = GetGraphicsSettingsProvider();
    provider.getDefault2DMaterialFromPipeline = Default2DMaterialInstanceID;
    SetGraphicsSettingsProvider(&provider);
}
