// The static module list, the core internal-call table and the registration of every internal call.
#include "Runtime/Settings/ModuleStartup.h"

#include "Runtime/Mono/ScriptingAssemblies.h"
#include "Runtime/Objects/TypeRecord.h"
#include "Runtime/Settings/CallbackLists.h"

// Plain zero-initialised storage: filled by static initialisers of any source file, whatever
// their order.
static ModuleRegistrationFunction s_StaticModules[kStaticModuleCount];
// Indexed by CoreInternalCallGroup. A null slot means that nothing was installed for that group,
// and RegisterAllInternalCalls passes over it.
static InternalCallRegistrationFunction s_CoreInternalCallGroups[kCoreInternalCallGroupCount];

// The position here is the run order, and it differs from the enum order: the crash report group
// stands at index 3 and again at index 9, so 95 groups fill 96 entries and from there on an entry
// sits one past its enum value (Gradient is 9 in the enum, 10 here). Raising the size without
// adding an entry would still compile: the tail would be zero, which is
// kCoreInternalCallsSystemInfo, and that group would run twice.
const CoreInternalCallGroup kCoreInternalCallTable[kCoreInternalCallTableSize] = {
    kCoreInternalCallsSystemInfo,
    kCoreInternalCallsLayerMask,
    kCoreInternalCallsSortingLayer,
    kCoreInternalCallsCrashReport,
    kCoreInternalCallsAssetBundleCreateRequest,
    kCoreInternalCallsAssetBundleManifest,
    kCoreInternalCallsCaching,
    kCoreInternalCallsCaching2,
    kCoreInternalCallsCache,
    kCoreInternalCallsCrashReport,
    kCoreInternalCallsGradient,
    kCoreInternalCallsCullingGroup,
    kCoreInternalCallsNoAllocHelpers,
    kCoreInternalCallsRenderSettings,
    kCoreInternalCallsMeshRenderer,
    kCoreInternalCallsOcclusionPortal,
    kCoreInternalCallsScreen,
    kCoreInternalCallsSplashScreen,
    kCoreInternalCallsStaticBatchingHelper,
    kCoreInternalCallsReflectionProbe,
    kCoreInternalCallsGraphicsSettings,
    kCoreInternalCallsTexture,
    kCoreInternalCallsRectOffset,
    kCoreInternalCallsGizmos,
    kCoreInternalCallsEmpty,
    kCoreInternalCallsVector3,
    kCoreInternalCallsColorUtility,
    kCoreInternalCallsAsyncOperation,
    kCoreInternalCallsObject,
    kCoreInternalCallsCamera,
    kCoreInternalCallsCameraStereoMatrices,
    kCoreInternalCallsShaderPassName,
    kCoreInternalCallsComponent,
    kCoreInternalCallsComputeShader,
    kCoreInternalCallsGameObject,
    kCoreInternalCallsMonoBehaviour,
    kCoreInternalCallsTransform,
    kCoreInternalCallsLODGroup,
    kCoreInternalCallsShader,
    kCoreInternalCallsTime,
    kCoreInternalCallsBehaviour,
    kCoreInternalCallsDebugLogHandler,
    kCoreInternalCallsDisplay,
    kCoreInternalCallsLight,
    kCoreInternalCallsLineUtility,
    kCoreInternalCallsDynamicGI,
    kCoreInternalCallsGIDebugVisualisation,
    kCoreInternalCallsRandom,
    kCoreInternalCallsGyroscope,
    kCoreInternalCallsApplication,
    kCoreInternalCallsSortingGroup,
    kCoreInternalCallsSprite,
    kCoreInternalCallsSpritePhysicsShapes,
    kCoreInternalCallsSpriteAtlasManager,
    kCoreInternalCallsLightProbeGroup,
    kCoreInternalCallsLightProbeProxyVolume,
    kCoreInternalCallsCursor,
    kCoreInternalCallsBootConfigData,
    kCoreInternalCallsPlayerPrefs,
    kCoreInternalCallsBillboardAsset,
    kCoreInternalCallsPlayableHandle,
    kCoreInternalCallsPlayableGraph,
    kCoreInternalCallsPlayableOutputHandle,
    kCoreInternalCallsPlayableOutputHandleValidity,
    kCoreInternalCallsCameraPlayable,
    kCoreInternalCallsMaterialEffectPlayable,
    kCoreInternalCallsTextureMixerPlayable,
    kCoreInternalCallsTexturePlayableGraphExtensions,
    kCoreInternalCallsTexturePlayableOutput,
    kCoreInternalCallsCommandBuffer,
    kCoreInternalCallsGPUFence,
    kCoreInternalCallsDrivenRectTransformTracker,
    kCoreInternalCallsSphericalHarmonicsL2,
    kCoreInternalCallsRuntimeUndo,
    kCoreInternalCallsResources,
    kCoreInternalCallsPropertyNameUtils,
    kCoreInternalCallsNetworkPlayer,
    kCoreInternalCallsPing,
    kCoreInternalCallsTextAsset,
    kCoreInternalCallsHash128,
    kCoreInternalCallsPlayerConnection,
    kCoreInternalCallsPlayerConnectionInternal,
    kCoreInternalCallsScriptingRuntime,
    kCoreInternalCallsProceduralMaterial,
    kCoreInternalCallsCrashReporting,
    kCoreInternalCallsScene,
    kCoreInternalCallsSceneManager,
    kCoreInternalCallsDrivenPropertyManager,
    kCoreInternalCallsSceneUtility,
    kCoreInternalCallsProfiler,
    kCoreInternalCallsSampler,
    kCoreInternalCallsRecorder,
    kCoreInternalCallsUnsafeUtility,
    kCoreInternalCallsAtomicSafetyHandle,
    kCoreInternalCallsRenderPassAttachment,
    kCoreInternalCallsScriptableRenderContext,
};

// Only stores the pointer; the function runs when RunStaticModuleList reaches the slot, so an
// installation after that has no effect until the list is run again.
void SetStaticModuleRegistration(StaticModule module, ModuleRegistrationFunction registration)
{
    // The enum's underlying type is int, so a cast value can lie outside the list.
    // kStaticModuleCount (46) is itself out of range; the last slot is 45.
    if (module < 0 || module >= kStaticModuleCount)
        return;
    // A second installation for the same slot replaces the first.
    s_StaticModules[module] = registration;
}

ModuleRegistrationFunction GetStaticModuleRegistration(StaticModule module)
{
    // The range test must come first: it keeps the array from being read with a bad index.
    return module >= 0 && module < kStaticModuleCount ? s_StaticModules[module] : nullptr;
}

// Shared by all three callback lists and by every module that IsModuleWithoutNativeWork names.
static void ModuleWithoutNativeWork()
{
}

// The numbers in the names are positions counted from 1, so kStaticModuleNoNativeWork6 has the
// value 5.
static bool IsModuleWithoutNativeWork(int module)
{
    // kStaticModuleBundlePatchRefresh has the same value as kStaticModuleNoNativeWork45 and is
    // covered by that case; a label of its own would be a duplicate and not compile.
    switch (module)
    {
        case kStaticModuleSpriteShape:
        case kStaticModuleNoNativeWork6:
        case kStaticModuleNoNativeWork37:
        case kStaticModuleNoNativeWork43:
        case kStaticModuleNoNativeWork45:
        case kStaticModuleNoNativeWork46:
            return true;
        default:
            return false;
    }
}

// Keeps no record of having run: a second call registers everything again on top of the entries
// already in the lists.
void RunStaticModuleList()
{
    for (int module = 0; module < kStaticModuleCount; ++module)
    {
        // An installed function takes precedence, even in a slot marked as having no native work.
        // The empty callbacks are the fallback for such a slot, and they take up an entry in each
        // list like a real module.
        if (s_StaticModules[module] != nullptr)
            s_StaticModules[module]();
        else if (IsModuleWithoutNativeWork(module))
            RegisterModuleCallbacks(ModuleWithoutNativeWork, ModuleWithoutNativeWork, ModuleWithoutNativeWork);
    }
}

void RegisterModuleCallbacks(void (*registerInternalCalls)(), void (*initialize)(), void (*cleanup)())
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // The three registrations are independent: when one list is full, the other two still take
    // their function.
    callbacks.registerInternalCalls.Register(registerInternalCalls);
    callbacks.initialize.Register(initialize);
    callbacks.cleanup.Register(cleanup);
}

void SetModuleOfTypes(const char* moduleName, TypeRecord* const* types, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Null entries are allowed and skipped. The record keeps the pointer itself, not a copy of
        // the text.
        if (types[i] != nullptr)
            types[i]->module = moduleName;
    }
}

void SetCoreInternalCallGroup(CoreInternalCallGroup group, InternalCallRegistrationFunction registration)
{
    // The limit is the number of groups (95), not the table size (96): the crash report group has
    // one slot although the table names it twice.
    if (group < 0 || group >= kCoreInternalCallGroupCount)
        return;
    s_CoreInternalCallGroups[group] = registration;
}

void RegisterAllInternalCalls()
{
    // Walks the table, not the slots, so the function of a group listed twice is called twice.
    for (CoreInternalCallGroup group : kCoreInternalCallTable)
    {
        if (s_CoreInternalCallGroups[group] != nullptr)
            s_CoreInternalCallGroups[group]();
    }
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Must come before Invoke, which runs what the list holds at that moment; a module that
    // registers later gets no internal-call registration from this pass.
    RunModuleStartup(callbacks);
    callbacks.registerInternalCalls.Invoke();
}

dynamic_array<EngineString> GetAllUserAssemblyNames()
{
    dynamic_array<EngineString> names(kMemDynamicArray);
    void* manager = GetMonoManager();
    int count = GetAssemblyCount(manager);
    for (int i = 0; i < count; ++i)
    {
        // The kind is checked first, so no name is fetched for an assembly that is not a user one.
        if (GetAssemblyKind(manager, i) != kScriptingAssemblyUser)
            continue;
        EngineString name = GetAssemblyName(manager, i);
        // Because entries are left out, an index into the result is not an assembly index of the
        // scripting runtime.
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

static void JobSystemModuleCallback()
{
}

void RegisterJobSystemModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Pointers into the shared lists, so the loop adds to the real ones; the same function goes
    // into all three.
    FixedCallbackList<>* lists[] = {&callbacks.registerInternalCalls, &callbacks.initialize, &callbacks.cleanup};
    // A full list reports and takes no entry.
    for (FixedCallbackList<>* list : lists)
        list->Register(JobSystemModuleCallback);
}
