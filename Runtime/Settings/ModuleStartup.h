// Module start-up: the static module list (one registration function per optional module, run
// once in a fixed order), the core internal-call table and the registration of every internal call.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

#include <cstdint>

struct ModuleCallbacks;
struct TypeRecord;

// The modules in the order of the static list, which is also the order in which they register
// internal calls, initialise and clean up. The modules without native work keep their places.
enum StaticModule : int
{
    kStaticModuleClusterRenderer,
    kStaticModuleClusterInput,
    kStaticModuleUI,
    // The first slot of a module without native work, taken by the sprite shapes.
    kStaticModuleSpriteShape,
    kStaticModuleKNET,
    kStaticModuleNoNativeWork6,
    kStaticModuleGrid,
    kStaticModuleTilemap,
    kStaticModuleKavriWebRequest,
    kStaticModuleKavriWebRequestAudio,
    kStaticModuleKavriWebRequestTexture,
    kStaticModuleKavriWebRequestWWW,
    kStaticModuleAnimation,
    kStaticModuleParticleSystem,
    kStaticModuleParticlesLegacy,
    kStaticModuleTerrain,
    kStaticModuleWind,
    kStaticModuleAI,
    kStaticModuleTerrainPhysics,
    kStaticModulePhysics,
    kStaticModulePhysics2D,
    kStaticModuleSpriteMask,
    kStaticModuleKavriConnect,
    kStaticModuleCloudWebServices,
    kStaticModuleKavriAnalytics,
    kStaticModuleCrashReporting,
    kStaticModulePerformanceReporting,
    kStaticModuleAudio,
    kStaticModuleDirector,
    kStaticModuleTextRendering,
    kStaticModuleUmbra,
    kStaticModuleVR,
    kStaticModuleAR,
    kStaticModuleIMGUI,
    kStaticModuleJSONSerialize,
    kStaticModuleVideo,
    kStaticModuleNoNativeWork37,
    kStaticModuleVehicles,
    kStaticModuleInput,
    kStaticModuleCloth,
    kStaticModuleImageConversion,
    kStaticModuleScreenCapture,
    kStaticModuleNoNativeWork43,
    kStaticModuleAssetBundle,
    kStaticModuleNoNativeWork45,
    kStaticModuleNoNativeWork46,
    kStaticModuleCount,

    // The object refresh after bundle patching: a module whose three callbacks do nothing, in
    // the first such slot after the asset bundles.
    kStaticModuleBundlePatchRefresh = kStaticModuleNoNativeWork45,
};

typedef void (*ModuleRegistrationFunction)();

// A module installs its registration function in its slot from a static initialiser, so the core
// runs every linked module without naming any. Null empties the slot.
void SetStaticModuleRegistration(StaticModule module, ModuleRegistrationFunction registration);
// The slot's registration function; null when empty or out of range.
ModuleRegistrationFunction GetStaticModuleRegistration(StaticModule module);

class StaticModuleRegistrar
{
public:
    StaticModuleRegistrar(StaticModule module, ModuleRegistrationFunction registration) { SetStaticModuleRegistration(module, registration); }
};

// Runs the registration functions of the static list in order; a module without native work
// registers three functions that do nothing, a slot with no module linked does nothing.
void RunStaticModuleList();

// The last step of a module registration function: its internal-call registration, initialise
// and cleanup functions into the module callback lists (in that order). Each full list reports
// "Callback registration failed. Increase kMaxCallback." and takes no entry.
void RegisterModuleCallbacks(void (*registerInternalCalls)(), void (*initialize)(), void (*cleanup)());
// The job system's entry in each of the three module lists (it has no native work of its own there).
void RegisterJobSystemModule();
// Names the module of its classes' type records (the module name must outlive them).
void SetModuleOfTypes(const char* moduleName, TypeRecord* const* types, int count);

// The groups of the core scripting API's internal calls, named by the scripting class of their
// first call. The core internal-call table runs them in kCoreInternalCallTable order.
enum CoreInternalCallGroup : int
{
    kCoreInternalCallsSystemInfo,
    kCoreInternalCallsLayerMask,
    kCoreInternalCallsSortingLayer,
    kCoreInternalCallsCrashReport,
    kCoreInternalCallsAssetBundleCreateRequest,
    kCoreInternalCallsAssetBundleManifest,
    kCoreInternalCallsCaching,
    kCoreInternalCallsCaching2,
    kCoreInternalCallsCache,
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
    kCoreInternalCallGroupCount,
};

static constexpr int kCoreInternalCallTableSize = 96;
extern const CoreInternalCallGroup kCoreInternalCallTable[kCoreInternalCallTableSize];

typedef void (*InternalCallRegistrationFunction)();
// The subsystem behind a group installs its registration function (static initialiser). Null
// empties the slot.
void SetCoreInternalCallGroup(CoreInternalCallGroup group, InternalCallRegistrationFunction registration);

// Called by the scripting runtime once its domain is up: the core table in order, then the module
// start-up, then every module's own internal-call registration.
void RegisterAllInternalCalls();

// The names of the loaded user script assemblies, in the scripting runtime's order (label
// DynamicArray); empty names are left out.
dynamic_array<EngineString> GetAllUserAssemblyNames();
