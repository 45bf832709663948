// The table of the engine core module's classes and methods in fixed slots, looked up by name
// once per load of the managed assemblies, so that no caller looks a core class up at the moment
// of use; and the after-load and before-unload lists it is rebuilt and released through.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

// Turns one list of rows into a struct of typed handles, a parallel array of lookup names and
// compile-time checks that the two line up. At a load the after-load list runs
// BuildCoreScriptingClasses, which looks the rows up and publishes the table through an atomic
// pointer; GetCoreScriptingClasses hands that table to readers, unless a test table is installed,
// which wins. At an unload the before-unload list runs FreeCoreScriptingClasses. Both steps
// release memory, so a reference obtained before a reload must not be used after it: fetch the
// table again. CommonManagedClasses is a separate table, passed here only by reference, so its
// declaration is enough.
struct CommonManagedClasses;

// Every entry lies in this assembly.
inline constexpr char kCoreModuleAssemblyName[] = "KavriEngine.CoreModule.dll";

// X(slot, member, CLASS or METHOD, QUIET or LOGGED, namespace, class, method or nullptr). A class
// name with '/' would name a nested class; a method is found by name whatever its parameter
// count, in the class or else its bases. A logged entry that is not found reports an error.
#define KAVRI_CORE_SCRIPTING_CLASSES(X) \
    X(0, underscoreAndroidJNIHelper, CLASS, QUIET, "KavriEngine", "_AndroidJNIHelper", nullptr) \
    X(1, androidJNIHelper, CLASS, QUIET, "KavriEngine", "AndroidJNIHelper", nullptr) \
    X(2, animationCurve, CLASS, LOGGED, "KavriEngine", "AnimationCurve", nullptr) \
    X(3, applicationCallLogCallback, METHOD, LOGGED, "KavriEngine", "Application", "CallLogCallback") \
    X(4, applicationCallLowMemory, METHOD, LOGGED, "KavriEngine", "Application", "CallLowMemory") \
    X(5, applicationInvokeOnBeforeRender, METHOD, LOGGED, "KavriEngine", "Application", "InvokeOnBeforeRender") \
    X(6, assemblyIsEditorAssembly, CLASS, LOGGED, "KavriEngine", "AssemblyIsEditorAssembly", nullptr) \
    X(7, assetBundleCreateRequest, CLASS, LOGGED, "KavriEngine", "AssetBundleCreateRequest", nullptr) \
    X(8, assetBundleRequest, CLASS, LOGGED, "KavriEngine", "AssetBundleRequest", nullptr) \
    X(9, asyncOperation, CLASS, LOGGED, "KavriEngine", "AsyncOperation", nullptr) \
    X(10, asyncOperationInvokeCompletionEvent, METHOD, LOGGED, "KavriEngine", "AsyncOperation", "InvokeCompletionEvent") \
    X(11, atomicSafetyHandle, CLASS, QUIET, "KavriEngine", "AtomicSafetyHandle", nullptr) \
    X(12, attributeHelperEngineCheckIsEditorScript, METHOD, LOGGED, "KavriEngine", "AttributeHelperEngine", "CheckIsEditorScript") \
    X(13, attributeHelperEngineGetDefaultExecutionOrderFor, METHOD, LOGGED, "KavriEngine", "AttributeHelperEngine", "GetDefaultExecutionOrderFor") \
    X(14, attributeHelperEngineGetParentTypeDisallowingMultipleInclusion, METHOD, LOGGED, "KavriEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion") \
    X(15, attributeHelperEngineGetRequiredComponents, METHOD, LOGGED, "KavriEngine", "AttributeHelperEngine", "GetRequiredComponents") \
    X(16, behaviour, CLASS, QUIET, "KavriEngine", "Behaviour", nullptr) \
    X(17, bitStream, CLASS, QUIET, "KavriEngine", "BitStream", nullptr) \
    X(18, boneWeight, CLASS, QUIET, "KavriEngine", "BoneWeight", nullptr) \
    X(19, bounds, CLASS, QUIET, "KavriEngine", "Bounds", nullptr) \
    X(20, boundsInt, CLASS, QUIET, "KavriEngine", "BoundsInt", nullptr) \
    X(21, cachedAssetBundle, CLASS, QUIET, "KavriEngine", "CachedAssetBundle", nullptr) \
    X(22, cacheIndex, CLASS, QUIET, "KavriEngine", "CacheIndex", nullptr) \
    X(23, camera, CLASS, QUIET, "KavriEngine", "Camera", nullptr) \
    X(24, cameraFireOnPostRender, METHOD, LOGGED, "KavriEngine", "Camera", "FireOnPostRender") \
    X(25, cameraFireOnPreCull, METHOD, LOGGED, "KavriEngine", "Camera", "FireOnPreCull") \
    X(26, cameraFireOnPreRender, METHOD, LOGGED, "KavriEngine", "Camera", "FireOnPreRender") \
    X(27, classLibraryInitializerInit, METHOD, LOGGED, "KavriEngine", "ClassLibraryInitializer", "Init") \
    X(28, allocator, CLASS, QUIET, "KavriEngine.Collections", "Allocator", nullptr) \
    X(29, deallocateOnJobCompletionAttribute, CLASS, LOGGED, "KavriEngine.Collections", "DeallocateOnJobCompletionAttribute", nullptr) \
    X(30, nativeContainerAttribute, CLASS, LOGGED, "KavriEngine.Collections", "NativeContainerAttribute", nullptr) \
    X(31, nativeContainerIsAtomicWriteOnlyAttribute, CLASS, LOGGED, "KavriEngine.Collections", "NativeContainerIsAtomicWriteOnlyAttribute", nullptr) \
    X(32, nativeContainerSupportsDeallocateOnJobCompletionAttribute, CLASS, LOGGED, "KavriEngine.Collections", "NativeContainerSupportsDeallocateOnJobCompletionAttribute", nullptr) \
    X(33, nativeContainerSupportsMinMaxWriteRestrictionAttribute, CLASS, LOGGED, "KavriEngine.Collections", "NativeContainerSupportsMinMaxWriteRestrictionAttribute", nullptr) \
    X(34, nativeDisableParallelForRestrictionAttribute, CLASS, LOGGED, "KavriEngine.Collections", "NativeDisableParallelForRestrictionAttribute", nullptr) \
    X(35, nativeFixedLengthAttribute, CLASS, LOGGED, "KavriEngine.Collections", "NativeFixedLengthAttribute", nullptr) \
    X(36, nativeMatchesParallelForLengthAttribute, CLASS, LOGGED, "KavriEngine.Collections", "NativeMatchesParallelForLengthAttribute", nullptr) \
    X(37, readOnlyAttribute, CLASS, LOGGED, "KavriEngine.Collections", "ReadOnlyAttribute", nullptr) \
    X(38, writeOnlyAttribute, CLASS, LOGGED, "KavriEngine.Collections", "WriteOnlyAttribute", nullptr) \
    X(39, color, CLASS, QUIET, "KavriEngine", "Color", nullptr) \
    X(40, color32, CLASS, QUIET, "KavriEngine", "Color32", nullptr) \
    X(41, colorGamut, CLASS, QUIET, "KavriEngine", "ColorGamut", nullptr) \
    X(42, component, CLASS, LOGGED, "KavriEngine", "Component", nullptr) \
    X(43, contextMenu, CLASS, LOGGED, "KavriEngine", "ContextMenu", nullptr) \
    X(44, coroutine, CLASS, LOGGED, "KavriEngine", "Coroutine", nullptr) \
    X(45, nativeCSSNodeMeasureInvoke, METHOD, LOGGED, "KavriEngine.CSSLayout", "Native", "CSSNodeMeasureInvoke") \
    X(46, cullingGroupSendEvents, METHOD, LOGGED, "KavriEngine", "CullingGroup", "SendEvents") \
    X(47, customRenderTexture, CLASS, QUIET, "KavriEngine", "CustomRenderTexture", nullptr) \
    X(48, customRenderTextureUpdateZone, CLASS, QUIET, "KavriEngine", "CustomRenderTextureUpdateZone", nullptr) \
    X(49, defaultExecutionOrder, CLASS, QUIET, "KavriEngine", "DefaultExecutionOrder", nullptr) \
    X(50, diagnosticSwitch, CLASS, QUIET, "KavriEngine", "DiagnosticSwitch", nullptr) \
    X(51, diagnosticSwitchAppendDiagnosticSwitchToList, METHOD, QUIET, "KavriEngine", "DiagnosticSwitch", "AppendDiagnosticSwitchToList") \
    X(52, display, CLASS, QUIET, "KavriEngine", "Display", nullptr) \
    X(53, displayFireDisplaysUpdated, METHOD, LOGGED, "KavriEngine", "Display", "FireDisplaysUpdated") \
    X(54, displayRecreateDisplayList, METHOD, LOGGED, "KavriEngine", "Display", "RecreateDisplayList") \
    X(55, enumInfoCreateEnumInfoFromNativeEnum, METHOD, QUIET, "KavriEngine", "EnumInfo", "CreateEnumInfoFromNativeEnum") \
    X(56, kavriEventBase, CLASS, QUIET, "KavriEngine.Events", "KavriEventBase", nullptr) \
    X(57, cameraPlayable, CLASS, LOGGED, "KavriEngine.Experimental.Playables", "CameraPlayable", nullptr) \
    X(58, materialEffectPlayable, CLASS, LOGGED, "KavriEngine.Experimental.Playables", "MaterialEffectPlayable", nullptr) \
    X(59, textureMixerPlayable, CLASS, LOGGED, "KavriEngine.Experimental.Playables", "TextureMixerPlayable", nullptr) \
    X(60, texturePlayableOutput, CLASS, LOGGED, "KavriEngine.Experimental.Playables", "TexturePlayableOutput", nullptr) \
    X(61, cameraProperties, CLASS, QUIET, "KavriEngine.Experimental.Rendering", "CameraProperties", nullptr) \
    X(62, coreCameraValues, CLASS, QUIET, "KavriEngine.Experimental.Rendering", "CoreCameraValues", nullptr) \
    X(63, cullResults, CLASS, QUIET, "KavriEngine.Experimental.Rendering", "CullResults", nullptr) \
    X(64, drawShadowsSettings, CLASS, QUIET, "KavriEngine.Experimental.Rendering", "DrawShadowsSettings", nullptr) \
    X(65, renderPipelineManagerCleanupRenderPipeline, METHOD, LOGGED, "KavriEngine.Experimental.Rendering", "RenderPipelineManager", "CleanupRenderPipeline") \
    X(66, renderPipelineManagerDoRenderLoop_Internal, METHOD, LOGGED, "KavriEngine.Experimental.Rendering", "RenderPipelineManager", "DoRenderLoop_Internal") \
    X(67, scriptableCullingParameters, CLASS, QUIET, "KavriEngine.Experimental.Rendering", "ScriptableCullingParameters", nullptr) \
    X(68, shadowSplitData, CLASS, QUIET, "KavriEngine.Experimental.Rendering", "ShadowSplitData", nullptr) \
    X(69, visibleLight, CLASS, QUIET, "KavriEngine.Experimental.Rendering", "VisibleLight", nullptr) \
    X(70, visibleReflectionProbe, CLASS, QUIET, "KavriEngine.Experimental.Rendering", "VisibleReflectionProbe", nullptr) \
    X(71, exposedReference, CLASS, QUIET, "KavriEngine", "ExposedReference`1", nullptr) \
    X(72, failedToLoadScriptObject, CLASS, LOGGED, "KavriEngine", "FailedToLoadScriptObject", nullptr) \
    X(73, gradient, CLASS, LOGGED, "KavriEngine", "Gradient", nullptr) \
    X(74, gradientAlphaKey, CLASS, QUIET, "KavriEngine", "GradientAlphaKey", nullptr) \
    X(75, gradientColorKey, CLASS, QUIET, "KavriEngine", "GradientColorKey", nullptr) \
    X(76, hash128, CLASS, QUIET, "KavriEngine", "Hash128", nullptr) \
    X(77, helpURLAttribute, CLASS, QUIET, "KavriEngine", "HelpURLAttribute", nullptr) \
    X(78, hideInInspector, CLASS, QUIET, "KavriEngine", "HideInInspector", nullptr) \
    X(79, hostData, CLASS, QUIET, "KavriEngine", "HostData", nullptr) \
    X(80, imageEffectAfterScale, CLASS, QUIET, "KavriEngine", "ImageEffectAfterScale", nullptr) \
    X(81, imageEffectOpaque, CLASS, QUIET, "KavriEngine", "ImageEffectOpaque", nullptr) \
    X(82, imageEffectTransformsToLDR, CLASS, QUIET, "KavriEngine", "ImageEffectTransformsToLDR", nullptr) \
    X(83, iSerializationCallbackReceiver, CLASS, LOGGED, "KavriEngine", "ISerializationCallbackReceiver", nullptr) \
    X(84, iSerializationCallbackReceiverOnAfterDeserialize, METHOD, LOGGED, "KavriEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize") \
    X(85, iSerializationCallbackReceiverOnBeforeSerialize, METHOD, LOGGED, "KavriEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize") \
    X(86, keyframe, CLASS, LOGGED, "KavriEngine", "Keyframe", nullptr) \
    X(87, layerMask, CLASS, QUIET, "KavriEngine", "LayerMask", nullptr) \
    X(88, lightmapData, CLASS, QUIET, "KavriEngine", "LightmapData", nullptr) \
    X(89, lOD, CLASS, QUIET, "KavriEngine", "LOD", nullptr) \
    X(90, managedStreamHelpersManagedStreamLength, METHOD, LOGGED, "KavriEngine", "ManagedStreamHelpers", "ManagedStreamLength") \
    X(91, managedStreamHelpersManagedStreamRead, METHOD, LOGGED, "KavriEngine", "ManagedStreamHelpers", "ManagedStreamRead") \
    X(92, managedStreamHelpersManagedStreamSeek, METHOD, LOGGED, "KavriEngine", "ManagedStreamHelpers", "ManagedStreamSeek") \
    X(93, matrix4x4, CLASS, QUIET, "KavriEngine", "Matrix4x4", nullptr) \
    X(94, monoBehaviour, CLASS, LOGGED, "KavriEngine", "MonoBehaviour", nullptr) \
    X(95, playerConnectionConnectedCallbackInternal, METHOD, LOGGED, "KavriEngine.Networking.PlayerConnection", "PlayerConnection", "ConnectedCallbackInternal") \
    X(96, playerConnectionDisconnectedCallback, METHOD, LOGGED, "KavriEngine.Networking.PlayerConnection", "PlayerConnection", "DisconnectedCallback") \
    X(97, playerConnectionMessageCallbackInternal, METHOD, LOGGED, "KavriEngine.Networking.PlayerConnection", "PlayerConnection", "MessageCallbackInternal") \
    X(98, networkMessageInfo, CLASS, QUIET, "KavriEngine", "NetworkMessageInfo", nullptr) \
    X(99, networkPlayer, CLASS, QUIET, "KavriEngine", "NetworkPlayer", nullptr) \
    X(100, networkViewID, CLASS, QUIET, "KavriEngine", "NetworkViewID", nullptr) \
    X(101, object, CLASS, LOGGED, "KavriEngine", "Object", nullptr) \
    X(102, plane, CLASS, QUIET, "KavriEngine", "Plane", nullptr) \
    X(103, playable, CLASS, LOGGED, "KavriEngine.Playables", "Playable", nullptr) \
    X(104, playableAsset, CLASS, LOGGED, "KavriEngine.Playables", "PlayableAsset", nullptr) \
    X(105, playableAssetInternal_CreatePlayable, METHOD, LOGGED, "KavriEngine.Playables", "PlayableAsset", "Internal_CreatePlayable") \
    X(106, playableAssetInternal_GetPlayableAssetDuration, METHOD, LOGGED, "KavriEngine.Playables", "PlayableAsset", "Internal_GetPlayableAssetDuration") \
    X(107, playableBehaviour, CLASS, LOGGED, "KavriEngine.Playables", "PlayableBehaviour", nullptr) \
    X(108, playableGraph, CLASS, QUIET, "KavriEngine.Playables", "PlayableGraph", nullptr) \
    X(109, playableHandle, CLASS, QUIET, "KavriEngine.Playables", "PlayableHandle", nullptr) \
    X(110, playableOutput, CLASS, LOGGED, "KavriEngine.Playables", "PlayableOutput", nullptr) \
    X(111, playableOutputHandle, CLASS, QUIET, "KavriEngine.Playables", "PlayableOutputHandle", nullptr) \
    X(112, scriptPlayableOutput, CLASS, LOGGED, "KavriEngine.Playables", "ScriptPlayableOutput", nullptr) \
    X(113, preferBinarySerialization, CLASS, LOGGED, "KavriEngine", "PreferBinarySerialization", nullptr) \
    X(114, proceduralPropertyDescription, CLASS, QUIET, "KavriEngine", "ProceduralPropertyDescription", nullptr) \
    X(115, customSampler, CLASS, QUIET, "KavriEngine.Profiling", "CustomSampler", nullptr) \
    X(116, profiler, CLASS, QUIET, "KavriEngine.Profiling", "Profiler", nullptr) \
    X(117, recorder, CLASS, QUIET, "KavriEngine.Profiling", "Recorder", nullptr) \
    X(118, sampler, CLASS, QUIET, "KavriEngine.Profiling", "Sampler", nullptr) \
    X(119, propertyName, CLASS, QUIET, "KavriEngine", "PropertyName", nullptr) \
    X(120, quaternion, CLASS, QUIET, "KavriEngine", "Quaternion", nullptr) \
    X(121, rect, CLASS, QUIET, "KavriEngine", "Rect", nullptr) \
    X(122, rectInt, CLASS, QUIET, "KavriEngine", "RectInt", nullptr) \
    X(123, rectOffset, CLASS, QUIET, "KavriEngine", "RectOffset", nullptr) \
    X(124, rectTransformSendReapplyDrivenProperties, METHOD, LOGGED, "KavriEngine", "RectTransform", "SendReapplyDrivenProperties") \
    X(125, commandBuffer, CLASS, QUIET, "KavriEngine.Rendering", "CommandBuffer", nullptr) \
    X(126, gPUFence, CLASS, QUIET, "KavriEngine.Rendering", "GPUFence", nullptr) \
    X(127, graphicsDeviceType, CLASS, QUIET, "KavriEngine.Rendering", "GraphicsDeviceType", nullptr) \
    X(128, reflectionProbeBlendInfo, CLASS, QUIET, "KavriEngine.Rendering", "ReflectionProbeBlendInfo", nullptr) \
    X(129, sphericalHarmonicsL2, CLASS, QUIET, "KavriEngine.Rendering", "SphericalHarmonicsL2", nullptr) \
    X(130, renderTexture, CLASS, QUIET, "KavriEngine", "RenderTexture", nullptr) \
    X(131, resolution, CLASS, QUIET, "KavriEngine", "Resolution", nullptr) \
    X(132, resourceRequest, CLASS, LOGGED, "KavriEngine", "ResourceRequest", nullptr) \
    X(133, rPC, CLASS, QUIET, "KavriEngine", "RPC", nullptr) \
    X(134, sceneManager, CLASS, LOGGED, "KavriEngine.SceneManagement", "SceneManager", nullptr) \
    X(135, sceneManagerInternal_ActiveSceneChanged, METHOD, LOGGED, "KavriEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged") \
    X(136, sceneManagerInternal_SceneLoaded, METHOD, LOGGED, "KavriEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded") \
    X(137, sceneManagerInternal_SceneUnloaded, METHOD, LOGGED, "KavriEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded") \
    X(138, scriptableObject, CLASS, LOGGED, "KavriEngine", "ScriptableObject", nullptr) \
    X(139, sendMouseEventsDoSendMouseEvents, METHOD, LOGGED, "KavriEngine", "SendMouseEvents", "DoSendMouseEvents") \
    X(140, sendMouseEventsSetMouseMoved, METHOD, LOGGED, "KavriEngine", "SendMouseEvents", "SetMouseMoved") \
    X(141, formerlySerializedAsAttribute, CLASS, LOGGED, "KavriEngine.Serialization", "FormerlySerializedAsAttribute", nullptr) \
    X(142, serializeField, CLASS, LOGGED, "KavriEngine", "SerializeField", nullptr) \
    X(143, serializePrivateVariables, CLASS, LOGGED, "KavriEngine", "SerializePrivateVariables", nullptr) \
    X(144, setupCoroutine, CLASS, LOGGED, "KavriEngine", "SetupCoroutine", nullptr) \
    X(145, setupCoroutineInvokeMember, METHOD, LOGGED, "KavriEngine", "SetupCoroutine", "InvokeMember") \
    X(146, setupCoroutineInvokeMoveNext, METHOD, LOGGED, "KavriEngine", "SetupCoroutine", "InvokeMoveNext") \
    X(147, stackTraceUtilityExtractStackTrace, METHOD, LOGGED, "KavriEngine", "StackTraceUtility", "ExtractStackTrace") \
    X(148, stackTraceUtilityPostprocessStacktrace, METHOD, LOGGED, "KavriEngine", "StackTraceUtility", "PostprocessStacktrace") \
    X(149, stackTraceUtilityExtractStringFromExceptionInternal, METHOD, LOGGED, "KavriEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal") \
    X(150, stackTraceUtilitySetProjectFolder, METHOD, LOGGED, "KavriEngine", "StackTraceUtility", "SetProjectFolder") \
    X(151, texture, CLASS, QUIET, "KavriEngine", "Texture", nullptr) \
    X(152, trackedReference, CLASS, QUIET, "KavriEngine", "TrackedReference", nullptr) \
    X(153, spriteAtlasManagerRequestAtlas, METHOD, LOGGED, "KavriEngine.D2U", "SpriteAtlasManager", "RequestAtlas") \
    X(154, kavriException, CLASS, LOGGED, "KavriEngine", "KavriException", nullptr) \
    X(155, kavriSynchronizationContextExecuteTasks, METHOD, LOGGED, "KavriEngine", "KavriSynchronizationContext", "ExecuteTasks") \
    X(156, kavriSynchronizationContextInitializeSynchronizationContext, METHOD, LOGGED, "KavriEngine", "KavriSynchronizationContext", "InitializeSynchronizationContext") \
    X(157, vector2, CLASS, QUIET, "KavriEngine", "Vector2", nullptr) \
    X(158, vector2Int, CLASS, QUIET, "KavriEngine", "Vector2Int", nullptr) \
    X(159, vector3, CLASS, QUIET, "KavriEngine", "Vector3", nullptr) \
    X(160, vector3Int, CLASS, QUIET, "KavriEngine", "Vector3Int", nullptr) \
    X(161, vector4, CLASS, QUIET, "KavriEngine", "Vector4", nullptr) \
    X(162, waitForEndOfFrame, CLASS, LOGGED, "KavriEngine", "WaitForEndOfFrame", nullptr) \
    X(163, waitForFixedUpdate, CLASS, LOGGED, "KavriEngine", "WaitForFixedUpdate", nullptr) \
    X(164, waitForSeconds, CLASS, LOGGED, "KavriEngine", "WaitForSeconds", nullptr) \
    X(165, dictationRecognizerDictationRecognizer_InvokeCompletedEvent, METHOD, LOGGED, "KavriEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeCompletedEvent") \
    X(166, dictationRecognizerDictationRecognizer_InvokeErrorEvent, METHOD, LOGGED, "KavriEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeErrorEvent") \
    X(167, dictationRecognizerDictationRecognizer_InvokeHypothesisGeneratedEvent, METHOD, LOGGED, "KavriEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeHypothesisGeneratedEvent") \
    X(168, dictationRecognizerDictationRecognizer_InvokeResultGeneratedEvent, METHOD, LOGGED, "KavriEngine.Windows.Speech", "DictationRecognizer", "DictationRecognizer_InvokeResultGeneratedEvent") \
    X(169, phraseRecognitionSystemPhraseRecognitionSystem_InvokeErrorEvent, METHOD, LOGGED, "KavriEngine.Windows.Speech", "PhraseRecognitionSystem", "PhraseRecognitionSystem_InvokeErrorEvent") \
    X(170, phraseRecognitionSystemPhraseRecognitionSystem_InvokeStatusChangedEvent, METHOD, LOGGED, "KavriEngine.Windows.Speech", "PhraseRecognitionSystem", "PhraseRecognitionSystem_InvokeStatusChangedEvent") \
    X(171, phraseRecognizerInvokePhraseRecognizedEvent, METHOD, LOGGED, "KavriEngine.Windows.Speech", "PhraseRecognizer", "InvokePhraseRecognizedEvent") \
    X(172, phraseRecognizerMarshalSemanticMeaning, METHOD, LOGGED, "KavriEngine.Windows.Speech", "PhraseRecognizer", "MarshalSemanticMeaning") \
    X(173, yieldInstruction, CLASS, QUIET, "KavriEngine", "YieldInstruction", nullptr)

// The kind column of a row is pasted onto this prefix to pick the member's type: row 2, with
// animationCurve and CLASS, becomes "MonoClass* animationCurve;". The paste happens when the list
// is expanded, so both type macros must be defined before the struct, though not before the list
// itself. The source file pastes the same word onto its own KAVRI_CORE_SLOT_KIND_ prefix to choose
// the lookup, so a further kind needs a macro in both places and a branch of its own in LookUp,
// which takes whatever is not a class for a method.
#define KAVRI_CORE_SLOT_TYPE_CLASS MonoClass*
// Row 3, with applicationCallLogCallback and METHOD, becomes "MonoMethod*
// applicationCallLogCallback;". For such a row LookUp passes both the class name and the method
// name, while for a class row it ignores the last column, which is why that column can be nullptr
// there. StoreSlot copies the bytes of a void* into the member whatever its kind, so the type
// named here has to be a pointer to an object, of the same size as void*; a wider type or a small
// struct would break the size and offset checks.
#define KAVRI_CORE_SLOT_TYPE_METHOD MonoMethod*

// Holds handles and nothing else, because the source file treats it as a plain array of pointers:
// it clears the memory with memset, writes slots by byte offset and asserts that the size is the
// slot count times the pointer size. A virtual function, or an extra field at either end, would
// fail those asserts. With 8-byte pointers slot 4, applicationCallLowMemory, lies at byte 32; with
// 4-byte pointers it lies at byte 16. A null member can mean that its slot has not been filled
// yet, since the table is current while the build is still running, so check a handle before using
// it.
struct CoreScriptingClasses
{
// Uses two of the seven columns, the kind for the type and the member for the name. The mode and
// the three name strings matter only to the second expansion in the source file, which builds the
// lookup array from the same rows, so a member and its lookup cannot come from different rows. The
// members get no initializer: the shared table of nulls is made with empty braces and an allocated
// one is cleared with memset before it is published. The closing semicolon is part of this macro,
// so the expansion below needs none.
#define KAVRI_CORE_SLOT_MEMBER(slot, member, kind, mode, nameSpace, className, methodName) KAVRI_CORE_SLOT_TYPE_##kind member;
    // Members are laid out in the order of the rows; the slot number places nothing and is only
    // checked, by an assert that a member's offset equals its slot times the pointer size.
    // Exchanging rows 1 and 2 without renumbering them would therefore stop the build, and a row
    // put in the middle means renumbering all rows after it. Appending is simpler: a logged class
    // added as slot 174 moves no existing member, but the slot count must become 175, and in the
    // source file's asserts the class count goes from 121 to 122 and the logged count from 96 to
    // 97.
    KAVRI_CORE_SCRIPTING_CLASSES(KAVRI_CORE_SLOT_MEMBER)
#undef KAVRI_CORE_SLOT_MEMBER
};

// One more than the last slot number, 173, as slots count from zero. It is written by hand and
// compared in the source file with both the number of rows and the size of the struct, so a wrong
// value shows up when that source is compiled, not where this header is included. The other
// asserts split the same total: 121 classes and 53 methods make 174, and 96 logged entries leave
// 78 quiet ones. With 8-byte pointers the table takes 174 * 8 = 1392 bytes, with 4-byte pointers
// 696.
inline constexpr int kCoreScriptingClassCount = 174;

// The current table. When none exists it is built first on the main thread (and the rebuild and
// release registered with the reload lists); a worker thread, or any thread while no runtime is
// bound, never builds it and gets a table of nulls instead. Never null.
const CoreScriptingClasses& GetCoreScriptingClasses();
// A new table (label ScriptManager, 16-byte aligned) made current before its first lookup, then
// filled slot by slot; the previous one is released. Main thread.
void BuildCoreScriptingClasses();
// Releases the current table; none is current afterwards.
void FreeCoreScriptingClasses();
// Whether a table is current (no build).
bool HasCoreScriptingClasses();
// Tests: makes a caller-owned table current (null: none) and returns the previous current one,
// which the caller puts back; a table installed so is never freed by the runtime.
const CoreScriptingClasses* ReplaceCoreScriptingClassesForTests(const CoreScriptingClasses* table);

// The script manager runs the after-load list once the managed assemblies are loaded and the
// before-unload list before they are unloaded or reloaded. A callback already in its list is
// not added again. The after-load runner then fills the script manager's common class table
// (FillCommonManagedClasses, ManagedCall.h): an after-load callback must not read that table. The
// before-unload runner runs its list and then sets all of the table's handles to null.
void RegisterAssemblyReloadCallbacks(void (*afterLoad)(), void (*beforeUnload)());
// Call it on the main thread with the new assemblies loaded, because BuildCoreScriptingClasses is
// in the list and looks names up in them. It is put there by a static object's constructor, so the
// core table is rebuilt even if nobody has asked for it. If GetCoreScriptingClasses had already
// built one on demand, the rebuild replaces and releases it, and references to the earlier one end
// with this call. The argument is filled only after the whole list has run, so by then the core
// rebuild has been tried; if its allocation failed, whatever table was current before stays
// current.
void RunAfterAssemblyLoadCallbacks(CommonManagedClasses& table);
// Call it while the old assemblies are still loaded. The list runs first, so its callbacks still
// find the argument as the last fill left it, and the handles are cleared only afterwards.
// FreeCoreScriptingClasses is in this list; once it has run, a callback that calls
// GetCoreScriptingClasses on the main thread with a runtime bound would build a new table from
// assemblies about to go, so a callback that merely wants to know whether a table exists should
// ask HasCoreScriptingClasses. A repeated call finds no core table to release, but runs the other
// callbacks again. A table installed by a test is left in place.
void RunBeforeAssemblyUnloadCallbacks(CommonManagedClasses& table);
