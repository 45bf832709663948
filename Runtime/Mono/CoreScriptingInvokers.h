// One typed invoker per core method entry of the core class table: the managed signature of every
// core callback fixed in one place (arguments in managed order, static or on a target, result,
// exception channel). With an exception slot the exception lands there and nothing is logged;
// without one it is logged once with instance id 0. After an exception the result is false, 0,
// null or empty text. A method entry that was not found makes no call.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

// Engine code reaches managed callbacks through these functions: each one packs its parameters
// into a ManagedCall for one slot of the class table, then either invokes it or gives it to the
// installed observer. The managed result comes back as a plain C++ value, an unconverted managed
// object, or data written through a pointer parameter. The record type is only named by reference
// here, so a forward declaration is enough and includers do not pull in ManagedCall.h.
struct ManagedCall;

// The last parameter defaults to null, so a caller that leaves it out turns an exception thrown by
// the log callback into a log entry of its own.
void InvokeApplicationCallLogCallback(const EngineString& condition, const EngineString& stackTrace, int32_t type, bool invokedOnMainThread, MonoObject** exception = nullptr);
void InvokeApplicationCallLowMemory(MonoObject** exception = nullptr);
void InvokeApplicationInvokeOnBeforeRender(MonoObject** exception = nullptr);
void InvokeAsyncOperationInvokeCompletionEvent(MonoObject* target, MonoObject** exception = nullptr);
// The argument is a System.Type object, not a MonoClass. False also stands for an exception or a
// missing method entry, so it does not prove that the check ran.
bool InvokeAttributeHelperEngineCheckIsEditorScript(MonoObject* type, MonoObject** exception = nullptr);
// An order of 0 is also the failure value. ManagedAttributeManager passes an exception slot here
// so that it can log the exception with the asking object's instance id instead of 0.
int32_t InvokeAttributeHelperEngineGetDefaultExecutionOrderFor(MonoObject* type, MonoObject** exception = nullptr);
// Gives a System.Type object or null. ManagedAttributeManager turns it back into a class with
// GetClassOfSystemType.
MonoObject* InvokeAttributeHelperEngineGetParentTypeDisallowingMultipleInclusion(MonoObject* type, MonoObject** exception = nullptr);
// The result is declared as a plain object although it is a managed array of types. The caller
// casts it to MonoArray before reading elements.
MonoObject* InvokeAttributeHelperEngineGetRequiredComponents(MonoObject* type, MonoObject** exception = nullptr);
void InvokeCameraFireOnPostRender(MonoObject* camera, MonoObject** exception = nullptr);
void InvokeCameraFireOnPreCull(MonoObject* camera, MonoObject** exception = nullptr);
void InvokeCameraFireOnPreRender(MonoObject* camera, MonoObject** exception = nullptr);
void InvokeClassLibraryInitializerInit(MonoObject** exception = nullptr);
// There is no return value, so a measured size can only come back through result. It must point at
// storage large enough for what the managed method writes, and it must stay valid until the call
// ends.
void InvokeNativeCSSNodeMeasureInvoke(void* node, float width, int32_t widthMode, float height, int32_t heightMode, void* result, MonoObject** exception = nullptr);
void InvokeCullingGroupSendEvents(MonoObject* cullingGroup, void* events, int32_t count, MonoObject** exception = nullptr);
// Nine managed arguments, the longest list in this header, still within the twelve that a
// ManagedCall can hold.
void InvokeDiagnosticSwitchAppendDiagnosticSwitchToList(MonoObject* list, const EngineString& name, const EngineString& description, int32_t flags, MonoObject* value, MonoObject* minValue, MonoObject* maxValue, MonoObject* persistentValue, MonoObject* enumInfo, MonoObject** exception = nullptr);
void InvokeDisplayFireDisplaysUpdated(MonoObject** exception = nullptr);
void InvokeDisplayRecreateDisplayList(MonoArray* nativeDisplays, MonoObject** exception = nullptr);
MonoObject* InvokeEnumInfoCreateEnumInfoFromNativeEnum(MonoArray* names, MonoArray* values, MonoArray* annotations, bool isFlags, MonoObject** exception = nullptr);
void InvokeRenderPipelineManagerCleanupRenderPipeline(MonoObject** exception = nullptr);
void InvokeRenderPipelineManagerDoRenderLoop_Internal(MonoObject* pipeline, MonoArray* cameras, void* loop, MonoObject** exception = nullptr);
void InvokeISerializationCallbackReceiverOnAfterDeserialize(MonoObject* target, MonoObject** exception = nullptr);
void InvokeISerializationCallbackReceiverOnBeforeSerialize(MonoObject* target, MonoObject** exception = nullptr);
// The length comes back through result, not as a return value. A missing method entry makes no
// call, so managed code then writes nothing there.
void InvokeManagedStreamHelpersManagedStreamLength(MonoObject* stream, void* result, MonoObject** exception = nullptr);
void InvokeManagedStreamHelpersManagedStreamRead(MonoArray* buffer, int32_t offset, int32_t count, MonoObject* stream, void* result, MonoObject** exception = nullptr);
// The const pointer is input that is only read, the plain one is where the answer goes. The offset
// is signed and 64 bits wide, so it can express a move backwards and positions beyond 2 GB.
void InvokeManagedStreamHelpersManagedStreamSeek(int64_t offset, const void* origin, MonoObject* stream, void* result, MonoObject** exception = nullptr);
void InvokePlayerConnectionConnectedCallbackInternal(int32_t playerId, MonoObject** exception = nullptr);
void InvokePlayerConnectionDisconnectedCallback(int32_t playerId, MonoObject** exception = nullptr);
void InvokePlayerConnectionMessageCallbackInternal(void* data, int64_t size, int64_t guid, const EngineString& messageId, MonoObject** exception = nullptr);
void InvokePlayableAssetInternal_CreatePlayable(MonoObject* asset, const void* graph, MonoObject* owner, void* handle, MonoObject** exception = nullptr);
void InvokePlayableAssetInternal_GetPlayableAssetDuration(MonoObject* asset, void* duration, MonoObject** exception = nullptr);
void InvokeRectTransformSendReapplyDrivenProperties(MonoObject* rectTransform, MonoObject** exception = nullptr);
// Both scenes are handed over by address. The storage behind the two pointers has to stay alive
// and unchanged until the invoker returns.
void InvokeSceneManagerInternal_ActiveSceneChanged(const void* previousActiveScene, const void* newActiveScene, MonoObject** exception = nullptr);
void InvokeSceneManagerInternal_SceneLoaded(const void* scene, int32_t mode, MonoObject** exception = nullptr);
void InvokeSceneManagerInternal_SceneUnloaded(const void* scene, MonoObject** exception = nullptr);
void InvokeSendMouseEventsDoSendMouseEvents(int32_t skipRTCameras, MonoObject** exception = nullptr);
void InvokeSendMouseEventsSetMouseMoved(MonoObject** exception = nullptr);
// Null can mean that the managed method returned null, that it threw, or that no call was made.
// Only a filled exception slot tells the second case from the others.
MonoObject* InvokeSetupCoroutineInvokeMember(MonoObject* behaviour, const EngineString& name, MonoObject* argument, MonoObject** exception = nullptr);
void InvokeSetupCoroutineInvokeMoveNext(MonoObject* enumerator, void* returnValue, MonoObject** exception = nullptr);
EngineString InvokeStackTraceUtilityExtractStackTrace(MonoObject** exception = nullptr);
EngineString InvokeStackTraceUtilityPostprocessStacktrace(const EngineString& stackTrace, bool stripEngineInternalInformation, MonoObject** exception = nullptr);
// Two exceptions are in play: thrown is the one being examined, while the last parameter receives
// one raised by the extraction itself. The message and stack trace come back as managed objects
// through the two reference parameters, not as engine strings.
void InvokeStackTraceUtilityExtractStringFromExceptionInternal(MonoObject* thrown, MonoObject** message, MonoObject** stackTrace, MonoObject** exception = nullptr);
void InvokeStackTraceUtilitySetProjectFolder(const EngineString& folder, MonoObject** exception = nullptr);
bool InvokeSpriteAtlasManagerRequestAtlas(const EngineString& tag, MonoObject** exception = nullptr);
void InvokeKavriSynchronizationContextExecuteTasks(MonoObject** exception = nullptr);
void InvokeKavriSynchronizationContextInitializeSynchronizationContext(MonoObject** exception = nullptr);
void InvokeDictationRecognizerInvokeCompletedEvent(MonoObject* target, int32_t cause, MonoObject** exception = nullptr);
void InvokeDictationRecognizerInvokeErrorEvent(MonoObject* target, const EngineString& error, int32_t hresult, MonoObject** exception = nullptr);
void InvokeDictationRecognizerInvokeHypothesisGeneratedEvent(MonoObject* target, const EngineString& keyword, MonoObject** exception = nullptr);
void InvokeDictationRecognizerInvokeResultGeneratedEvent(MonoObject* target, const EngineString& keyword, int32_t confidence, MonoObject** exception = nullptr);
void InvokePhraseRecognitionSystemInvokeErrorEvent(int32_t errorCode, MonoObject** exception = nullptr);
void InvokePhraseRecognitionSystemInvokeStatusChangedEvent(int32_t status, MonoObject** exception = nullptr);
void InvokePhraseRecognizerInvokePhraseRecognizedEvent(MonoObject* target, const EngineString& text, int32_t confidence, MonoArray* semanticMeanings, int64_t phraseStartFileTime, int64_t phraseDurationTicks, MonoObject** exception = nullptr);
// The one count is the only length that goes with the three raw pointers, so it has to hold for
// the keys, the values and the value sizes alike.
MonoObject* InvokePhraseRecognizerMarshalSemanticMeaning(void* keys, void* values, void* valueSizes, int32_t count, MonoObject** exception = nullptr);

// Tests: while an observer is installed every invoker hands its prepared call (with the table
// slot it calls) to the observer instead of invoking it, and returns the empty result.
typedef void (*CoreInvokerObserver)(int slot, const ManagedCall& call);
// The observer can read the prepared arguments but cannot run the call, because it gets a const
// reference and Invoke is not const. Under an observer an int invoker gives 0, so
// CallGetDefaultExecutionOrderFor also answers 0. The earlier observer is not returned, so nested
// tests have to remember it themselves.
void SetCoreInvokerObserver(CoreInvokerObserver observer);
