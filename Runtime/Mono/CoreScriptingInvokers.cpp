// The core method invokers over ManagedCall and the core class table.
#include "Runtime/Mono/CoreScriptingInvokers.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Threads/MainThread.h"

#include <atomic>

namespace
{
// One observer is shared by every invoker on every thread, so the pointer is atomic and can be
// swapped while calls are running. Null, the starting value, means that calls really go to the
// managed side.
std::atomic<CoreInvokerObserver> s_Observer{nullptr};

// Invokers take no lock and attach nothing: a worker thread must already be attached, which a
// debug build checks (an attached thread has a current domain).
void CheckCallingThread()
{
#if !defined(NDEBUG)
    // The main thread is skipped before the domain is asked for. The function table entry is
    // tested too, because this check can run when the table has not been filled in, and then
    // nothing is reported. The reported file and line are those of this helper, so the invoker at
    // fault has to be read from the call stack.
    if (!CurrentThreadIsMainThread() && g_MonoFunctions.mono_domain_get != nullptr && g_MonoFunctions.mono_domain_get() == nullptr)
        ReportAssertion("Assertion failed: a core invoker is called on a thread that is not attached to the scripting runtime", __FILE__, 0, __LINE__);
#endif
}

// True when the call was handed to the test observer instead of being made.
bool Observed(int slot, const ManagedCall& call)
{
    // The pointer is loaded once into a local so that the null test and the call below use the
    // same value, even if another thread clears the observer in between. Acquire pairs with the
    // release store in SetCoreInvokerObserver, which makes whatever was set up before the observer
    // was installed visible here.
    CoreInvokerObserver observer = s_Observer.load(std::memory_order_acquire);
    if (observer == nullptr)
        return false;
    // The call already holds its method and all its arguments at this point. It is a local of the
    // invoker, so an observer must copy what it needs and not keep the reference after it returns.
    observer(slot, call);
    return true;
}

// The caller's slot takes the exception unlogged; without one it is logged (instance id 0).
// False when the call is not to be made.
bool Begin(int slot, ManagedCall& call, MonoObject** exception)
{
    // The slot is cleared before anything else, so a caller can pass an uninitialised pointer and
    // test it afterwards. This also holds when the observer takes the call: the slot then reads as
    // no exception.
    if (exception != nullptr)
        *exception = nullptr;
    // The observer comes before the thread check, so an observed call needs no attached thread. It
    // also sees the call before the logging fields below are set, and should not rely on them.
    if (Observed(slot, call))
        return false;
    CheckCallingThread();
    // These fields must be set before the Run helpers invoke the call. Exactly one route is chosen
    // for an exception: a null slot gives true here and the exception is logged, any other slot
    // gives false and the caller has to deal with it.
    call.logException = exception == nullptr;
    call.contextInstanceID = 0;
    return true;
}

// The slot number only tells the observer which invoker ran; the method itself was fixed earlier
// by Prepare. Nothing links the two, so a new invoker must pair its number with its class table
// field by hand, and existing numbers must stay put for observers that compare them.
void RunVoid(int slot, ManagedCall& call, MonoObject** exception)
{
    if (Begin(slot, call, exception))
        call.InvokeVoid(exception);
}

// Returns null when the observer takes the call. The result is a bare managed pointer with no GC
// handle taken here, so a caller that wants to keep it in native memory must root it itself.
MonoObject* RunObject(int slot, ManagedCall& call, MonoObject** exception)
{
    return Begin(slot, call, exception) ? call.Invoke(exception) : nullptr;
}

// The && stops at a false Begin, so InvokeBool does not run for an observed call and the answer is
// false.
bool RunBool(int slot, ManagedCall& call, MonoObject** exception)
{
    return Begin(slot, call, exception) && call.InvokeBool(exception);
}

// An observed call gives 0, which a caller cannot tell from a managed method that really returned
// 0.
int32_t RunInt(int slot, ManagedCall& call, MonoObject** exception)
{
    return Begin(slot, call, exception) ? call.InvokeInt(exception) : 0;
}

// An observed call gives a default constructed string, so callers must cope with an empty result.
EngineString RunString(int slot, ManagedCall& call, MonoObject** exception)
{
    return Begin(slot, call, exception) ? call.InvokeString(exception) : EngineString();
}
}

// Replaces the previous observer rather than chaining to it; null restores real calls. The store
// does not wait for other threads: one that has already loaded the old pointer may still call it
// after this returns, so the old observer and its data must stay valid until such calls are over.
void SetCoreInvokerObserver(CoreInvokerObserver observer)
{
    s_Observer.store(observer, std::memory_order_release);
}

// Arguments are positional: the order of the Add calls has to match the parameter order of the
// managed method, here as in all the invokers below. The strings are borrowed from the caller by
// reference and so outlive the call, which keeps the c_str pointers valid until it returns.
void InvokeApplicationCallLogCallback(const EngineString& condition, const EngineString& stackTrace, int32_t type, bool invokedOnMainThread, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().applicationCallLogCallback);
    call.AddString(condition.c_str());
    call.AddString(stackTrace.c_str());
    call.AddEnum(type);
    call.AddBool(invokedOnMainThread);
    RunVoid(3, call, exception);
}

void InvokeApplicationCallLowMemory(MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().applicationCallLowMemory);
    RunVoid(4, call, exception);
}

void InvokeApplicationInvokeOnBeforeRender(MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().applicationInvokeOnBeforeRender);
    RunVoid(5, call, exception);
}

// PrepareOnObject takes the target together with the method, so the target is not added as an
// argument. Invokers that use plain Prepare pass such an object with AddObject instead.
void InvokeAsyncOperationInvokeCompletionEvent(MonoObject* target, MonoObject** exception)
{
    ManagedCall call = ManagedCall::PrepareOnObject(target, GetCoreScriptingClasses().asyncOperationInvokeCompletionEvent);
    RunVoid(10, call, exception);
}

// False means either that the managed method said no or that an observer took the call.
bool InvokeAttributeHelperEngineCheckIsEditorScript(MonoObject* type, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().attributeHelperEngineCheckIsEditorScript);
    call.AddObject(type);
    return RunBool(12, call, exception);
}

// The order comes back as a plain integer through RunInt, so 0 also stands for a call that was not
// made.
int32_t InvokeAttributeHelperEngineGetDefaultExecutionOrderFor(MonoObject* type, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().attributeHelperEngineGetDefaultExecutionOrderFor);
    call.AddObject(type);
    return RunInt(13, call, exception);
}

MonoObject* InvokeAttributeHelperEngineGetParentTypeDisallowingMultipleInclusion(MonoObject* type, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().attributeHelperEngineGetParentTypeDisallowingMultipleInclusion);
    call.AddObject(type);
    return RunObject(14, call, exception);
}

MonoObject* InvokeAttributeHelperEngineGetRequiredComponents(MonoObject* type, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().attributeHelperEngineGetRequiredComponents);
    call.AddObject(type);
    return RunObject(15, call, exception);
}

// The camera is the first argument of a method prepared without a target, not the object the
// method is called on. The two camera invokers below work the same way and differ only in method
// and slot.
void InvokeCameraFireOnPostRender(MonoObject* camera, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().cameraFireOnPostRender);
    call.AddObject(camera);
    RunVoid(24, call, exception);
}

void InvokeCameraFireOnPreCull(MonoObject* camera, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().cameraFireOnPreCull);
    call.AddObject(camera);
    RunVoid(25, call, exception);
}

void InvokeCameraFireOnPreRender(MonoObject* camera, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().cameraFireOnPreRender);
    call.AddObject(camera);
    RunVoid(26, call, exception);
}

void InvokeClassLibraryInitializerInit(MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().classLibraryInitializerInit);
    RunVoid(27, call, exception);
}

// RunVoid gives nothing back, so the measured size can only arrive through the memory that result
// points to. That memory must stay valid for the whole call, and an observed call leaves it
// unwritten. Each size is followed by its own mode: width, widthMode, height, heightMode.
void InvokeNativeCSSNodeMeasureInvoke(void* node, float width, int32_t widthMode, float height, int32_t heightMode, void* result, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().nativeCSSNodeMeasureInvoke);
    call.AddIntPtr(node);
    call.AddFloat(width);
    call.AddEnum(widthMode);
    call.AddFloat(height);
    call.AddEnum(heightMode);
    call.AddIntPtr(result);
    RunVoid(45, call, exception);
}

// The events go over as a raw address with a separate count, and neither is checked here. The
// caller must keep the buffer alive until the call returns and pass a count that fits it.
void InvokeCullingGroupSendEvents(MonoObject* cullingGroup, void* events, int32_t count, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().cullingGroupSendEvents);
    call.AddObject(cullingGroup);
    call.AddIntPtr(events);
    call.AddInt(count);
    RunVoid(46, call, exception);
}

void InvokeDiagnosticSwitchAppendDiagnosticSwitchToList(MonoObject* list, const EngineString& name, const EngineString& description, int32_t flags, MonoObject* value, MonoObject* minValue, MonoObject* maxValue, MonoObject* persistentValue, MonoObject* enumInfo, MonoObject** exception)
{
    // This method may be absent from the class table, and then the invoker does nothing. The test
    // sits before Prepare and RunVoid, so no observer is told and the exception slot is not
    // written.
    if (GetCoreScriptingClasses().diagnosticSwitchAppendDiagnosticSwitchToList == nullptr)
        return;
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().diagnosticSwitchAppendDiagnosticSwitchToList);
    call.AddObject(list);
    call.AddString(name.c_str());
    call.AddString(description.c_str());
    call.AddEnum(flags);
    call.AddObject(value);
    call.AddObject(minValue);
    call.AddObject(maxValue);
    call.AddObject(persistentValue);
    call.AddObject(enumInfo);
    RunVoid(51, call, exception);
}

void InvokeDisplayFireDisplaysUpdated(MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().displayFireDisplaysUpdated);
    RunVoid(53, call, exception);
}

void InvokeDisplayRecreateDisplayList(MonoArray* nativeDisplays, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().displayRecreateDisplayList);
    call.AddArray(nativeDisplays);
    RunVoid(54, call, exception);
}

// Null has several sources: the method is absent from the class table, an observer took the call,
// or the call itself produced null. Callers should treat it as no enum info and not as an error by
// itself.
MonoObject* InvokeEnumInfoCreateEnumInfoFromNativeEnum(MonoArray* names, MonoArray* values, MonoArray* annotations, bool isFlags, MonoObject** exception)
{
    if (GetCoreScriptingClasses().enumInfoCreateEnumInfoFromNativeEnum == nullptr)
        return nullptr;
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().enumInfoCreateEnumInfoFromNativeEnum);
    call.AddArray(names);
    call.AddArray(values);
    call.AddArray(annotations);
    call.AddBool(isFlags);
    return RunObject(55, call, exception);
}

void InvokeRenderPipelineManagerCleanupRenderPipeline(MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().renderPipelineManagerCleanupRenderPipeline);
    RunVoid(65, call, exception);
}

// The pipeline and the cameras are managed references, while loop is a native address passed as a
// pointer-sized value that must stay valid during the call.
void InvokeRenderPipelineManagerDoRenderLoop_Internal(MonoObject* pipeline, MonoArray* cameras, void* loop, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().renderPipelineManagerDoRenderLoop_Internal);
    call.AddObject(pipeline);
    call.AddArray(cameras);
    call.AddIntPtr(loop);
    RunVoid(66, call, exception);
}

// The class table holds one entry for this callback while the target differs from call to call.
// Nothing here tests that the target implements it, so the caller must pass only objects that do.
void InvokeISerializationCallbackReceiverOnAfterDeserialize(MonoObject* target, MonoObject** exception)
{
    ManagedCall call = ManagedCall::PrepareOnObject(target, GetCoreScriptingClasses().iSerializationCallbackReceiverOnAfterDeserialize);
    RunVoid(84, call, exception);
}

void InvokeISerializationCallbackReceiverOnBeforeSerialize(MonoObject* target, MonoObject** exception)
{
    ManagedCall call = ManagedCall::PrepareOnObject(target, GetCoreScriptingClasses().iSerializationCallbackReceiverOnBeforeSerialize);
    RunVoid(85, call, exception);
}

// The length is not a return value: it comes through result, so the caller should set that storage
// beforehand in case the call throws or is observed.
void InvokeManagedStreamHelpersManagedStreamLength(MonoObject* stream, void* result, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().managedStreamHelpersManagedStreamLength);
    call.AddObject(stream);
    call.AddIntPtr(result);
    RunVoid(90, call, exception);
}

// The stream is the fourth argument here, after the buffer and its range, whereas the length
// invoker passes it first. Offset and count are forwarded unchecked, so the caller must keep them
// within the array.
void InvokeManagedStreamHelpersManagedStreamRead(MonoArray* buffer, int32_t offset, int32_t count, MonoObject* stream, void* result, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().managedStreamHelpersManagedStreamRead);
    call.AddArray(buffer);
    call.AddInt(offset);
    call.AddInt(count);
    call.AddObject(stream);
    call.AddIntPtr(result);
    RunVoid(91, call, exception);
}

void InvokeManagedStreamHelpersManagedStreamSeek(int64_t offset, const void* origin, MonoObject* stream, void* result, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().managedStreamHelpersManagedStreamSeek);
    call.AddInt64(offset);
    // The origin is given by address through AddStructPointer, unlike the enum values elsewhere
    // that go through AddEnum as integers. The variable it points to must therefore live until the
    // call returns.
    call.AddStructPointer(origin);
    call.AddObject(stream);
    call.AddIntPtr(result);
    RunVoid(92, call, exception);
}

void InvokePlayerConnectionConnectedCallbackInternal(int32_t playerId, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().playerConnectionConnectedCallbackInternal);
    call.AddInt(playerId);
    RunVoid(95, call, exception);
}

void InvokePlayerConnectionDisconnectedCallback(int32_t playerId, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().playerConnectionDisconnectedCallback);
    call.AddInt(playerId);
    RunVoid(96, call, exception);
}

void InvokePlayerConnectionMessageCallbackInternal(void* data, int64_t size, int64_t guid, const EngineString& messageId, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().playerConnectionMessageCallbackInternal);
    call.AddIntPtr(data);
    // AddUInt64 takes the low half first and the high half second. A size of 4294967298 (2 to the
    // power 32, plus 2) is sent as low 2 and high 1. The cast to uint64_t comes before the shift
    // so that a negative value shifts in zeros instead of copies of its sign bit.
    call.AddUInt64(uint32_t(uint64_t(size)), uint32_t(uint64_t(size) >> 32));
    // The guid is split in the same way and keeps its bit pattern: -2 becomes low 4294967294 and
    // high 4294967295.
    call.AddUInt64(uint32_t(uint64_t(guid)), uint32_t(uint64_t(guid) >> 32));
    call.AddString(messageId.c_str());
    RunVoid(97, call, exception);
}

// The graph is read-only input passed as a struct, while handle is a writable native address.
// Since the call returns nothing, a created playable can reach the caller only through handle.
void InvokePlayableAssetInternal_CreatePlayable(MonoObject* asset, const void* graph, MonoObject* owner, void* handle, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().playableAssetInternal_CreatePlayable);
    call.AddObject(asset);
    call.AddStructPointer(graph);
    call.AddObject(owner);
    call.AddIntPtr(handle);
    RunVoid(105, call, exception);
}

void InvokePlayableAssetInternal_GetPlayableAssetDuration(MonoObject* asset, void* duration, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().playableAssetInternal_GetPlayableAssetDuration);
    call.AddObject(asset);
    call.AddIntPtr(duration);
    RunVoid(106, call, exception);
}

void InvokeRectTransformSendReapplyDrivenProperties(MonoObject* rectTransform, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().rectTransformSendReapplyDrivenProperties);
    call.AddObject(rectTransform);
    RunVoid(124, call, exception);
}

// Both scenes are untyped pointers, so swapping them would still compile. The previous scene must
// go first and the new one second.
void InvokeSceneManagerInternal_ActiveSceneChanged(const void* previousActiveScene, const void* newActiveScene, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().sceneManagerInternal_ActiveSceneChanged);
    call.AddStructPointer(previousActiveScene);
    call.AddStructPointer(newActiveScene);
    RunVoid(135, call, exception);
}

void InvokeSceneManagerInternal_SceneLoaded(const void* scene, int32_t mode, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().sceneManagerInternal_SceneLoaded);
    call.AddStructPointer(scene);
    call.AddEnum(mode);
    RunVoid(136, call, exception);
}

void InvokeSceneManagerInternal_SceneUnloaded(const void* scene, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().sceneManagerInternal_SceneUnloaded);
    call.AddStructPointer(scene);
    RunVoid(137, call, exception);
}

// The flag travels as a 32-bit integer with AddInt, not with AddBool, because the argument kind
// has to agree with the managed parameter.
void InvokeSendMouseEventsDoSendMouseEvents(int32_t skipRTCameras, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().sendMouseEventsDoSendMouseEvents);
    call.AddInt(skipRTCameras);
    RunVoid(139, call, exception);
}

void InvokeSendMouseEventsSetMouseMoved(MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().sendMouseEventsSetMouseMoved);
    RunVoid(140, call, exception);
}

// The member is chosen by name on the managed side, so a wrong name does not show up here. The
// returned object is unrooted, as with any RunObject result.
MonoObject* InvokeSetupCoroutineInvokeMember(MonoObject* behaviour, const EngineString& name, MonoObject* argument, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().setupCoroutineInvokeMember);
    call.AddObject(behaviour);
    call.AddString(name.c_str());
    call.AddObject(argument);
    return RunObject(145, call, exception);
}

// The outcome of the step is delivered through returnValue, not returned. Give that storage a
// known value first, since an observed call does not touch it.
void InvokeSetupCoroutineInvokeMoveNext(MonoObject* enumerator, void* returnValue, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().setupCoroutineInvokeMoveNext);
    call.AddObject(enumerator);
    call.AddIntPtr(returnValue);
    RunVoid(146, call, exception);
}

EngineString InvokeStackTraceUtilityExtractStackTrace(MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().stackTraceUtilityExtractStackTrace);
    return RunString(147, call, exception);
}

// An observed call returns an empty string, not the original stack trace, so a caller that wants a
// fallback must keep its own copy.
EngineString InvokeStackTraceUtilityPostprocessStacktrace(const EngineString& stackTrace, bool stripEngineInternalInformation, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().stackTraceUtilityPostprocessStacktrace);
    call.AddString(stackTrace.c_str());
    call.AddBool(stripEngineInternalInformation);
    return RunString(148, call, exception);
}

// Two exceptions are in play: thrown is the one being turned into text, while exception receives
// one raised by this very call. Message and stackTrace are passed by reference for the managed
// side to fill in. Begin clears only the exception slot, so the caller should set both to null
// before calling.
void InvokeStackTraceUtilityExtractStringFromExceptionInternal(MonoObject* thrown, MonoObject** message, MonoObject** stackTrace, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().stackTraceUtilityExtractStringFromExceptionInternal);
    call.AddObject(thrown);
    call.AddReference(message);
    call.AddReference(stackTrace);
    RunVoid(149, call, exception);
}

void InvokeStackTraceUtilitySetProjectFolder(const EngineString& folder, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().stackTraceUtilitySetProjectFolder);
    call.AddString(folder.c_str());
    RunVoid(150, call, exception);
}

// False covers an observed call as well as a request that the managed side turned down.
bool InvokeSpriteAtlasManagerRequestAtlas(const EngineString& tag, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().spriteAtlasManagerRequestAtlas);
    call.AddString(tag.c_str());
    return RunBool(153, call, exception);
}

void InvokeKavriSynchronizationContextExecuteTasks(MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().kavriSynchronizationContextExecuteTasks);
    RunVoid(155, call, exception);
}

void InvokeKavriSynchronizationContextInitializeSynchronizationContext(MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().kavriSynchronizationContextInitializeSynchronizationContext);
    RunVoid(156, call, exception);
}

void InvokeDictationRecognizerInvokeCompletedEvent(MonoObject* target, int32_t cause, MonoObject** exception)
{
    ManagedCall call = ManagedCall::PrepareOnObject(target, GetCoreScriptingClasses().dictationRecognizerDictationRecognizer_InvokeCompletedEvent);
    call.AddEnum(cause);
    RunVoid(165, call, exception);
}

// The hresult is a plain integer and uses AddInt, while the cause in the completed event is an
// enum and uses AddEnum.
void InvokeDictationRecognizerInvokeErrorEvent(MonoObject* target, const EngineString& error, int32_t hresult, MonoObject** exception)
{
    ManagedCall call = ManagedCall::PrepareOnObject(target, GetCoreScriptingClasses().dictationRecognizerDictationRecognizer_InvokeErrorEvent);
    call.AddString(error.c_str());
    call.AddInt(hresult);
    RunVoid(166, call, exception);
}

void InvokeDictationRecognizerInvokeHypothesisGeneratedEvent(MonoObject* target, const EngineString& keyword, MonoObject** exception)
{
    ManagedCall call = ManagedCall::PrepareOnObject(target, GetCoreScriptingClasses().dictationRecognizerDictationRecognizer_InvokeHypothesisGeneratedEvent);
    call.AddString(keyword.c_str());
    RunVoid(167, call, exception);
}

void InvokeDictationRecognizerInvokeResultGeneratedEvent(MonoObject* target, const EngineString& keyword, int32_t confidence, MonoObject** exception)
{
    ManagedCall call = ManagedCall::PrepareOnObject(target, GetCoreScriptingClasses().dictationRecognizerDictationRecognizer_InvokeResultGeneratedEvent);
    call.AddString(keyword.c_str());
    call.AddEnum(confidence);
    RunVoid(168, call, exception);
}

// Unlike the dictation events, this one has no target: it is prepared from the method alone and
// carries just the code.
void InvokePhraseRecognitionSystemInvokeErrorEvent(int32_t errorCode, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().phraseRecognitionSystemPhraseRecognitionSystem_InvokeErrorEvent);
    call.AddEnum(errorCode);
    RunVoid(169, call, exception);
}

void InvokePhraseRecognitionSystemInvokeStatusChangedEvent(int32_t status, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().phraseRecognitionSystemPhraseRecognitionSystem_InvokeStatusChangedEvent);
    call.AddEnum(status);
    RunVoid(170, call, exception);
}

// The 64-bit times go over whole through AddInt64, without the split used for the player
// connection message. They are neighbours of the same type, so a swap would compile unnoticed:
// start time first, then duration.
void InvokePhraseRecognizerInvokePhraseRecognizedEvent(MonoObject* target, const EngineString& text, int32_t confidence, MonoArray* semanticMeanings, int64_t phraseStartFileTime, int64_t phraseDurationTicks, MonoObject** exception)
{
    ManagedCall call = ManagedCall::PrepareOnObject(target, GetCoreScriptingClasses().phraseRecognizerInvokePhraseRecognizedEvent);
    call.AddString(text.c_str());
    call.AddEnum(confidence);
    call.AddArray(semanticMeanings);
    call.AddInt64(phraseStartFileTime);
    call.AddInt64(phraseDurationTicks);
    RunVoid(171, call, exception);
}

// One count accompanies all three native arrays, so each must hold at least that many entries and
// stay alive until the call returns. The result is a managed object, null when an observer took
// the call.
MonoObject* InvokePhraseRecognizerMarshalSemanticMeaning(void* keys, void* values, void* valueSizes, int32_t count, MonoObject** exception)
{
    ManagedCall call = ManagedCall::Prepare(GetCoreScriptingClasses().phraseRecognizerMarshalSemanticMeaning);
    call.AddIntPtr(keys);
    call.AddIntPtr(values);
    call.AddIntPtr(valueSizes);
    call.AddInt(count);
    return RunObject(172, call, exception);
}
