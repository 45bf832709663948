// Each call finds the native director behind the managed one first and raises a
// NullReferenceException with an empty message for a null or destroyed one; property names and
// the graph handle travel by pointer.
#include "Modules/Director/Bindings/PlayableDirectorBindings.h"

#include "Modules/Director/PlayableDirector.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Objects/InstanceIDMap.h"

namespace
{
// Raising leaves the frame without destructors: nothing with one lives where this raises.
PlayableDirector& SelfOrRaise(MonoObject* self)
{
    // A null reference is never handed to the wrapper lookup. A null self and a wrapper with no
    // native object both end as a null object here, so one raise below covers them.
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(PlayableDirector::GetTypeRecord()))
        RaiseManagedException(CreateNullReferenceException());
    // Reached only when the type check above passed, because raising does not come back. That
    // check is what makes the static_cast valid.
    return *static_cast<PlayableDirector*>(object);
}

// For arguments that may be null, unlike self: a managed null becomes a native null and nothing is
// raised. A null asset thus reaches SetPlayableAsset, which stores id 0.
Object* NativeOf(MonoObject* managed)
{
    return managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
}

// The way back to managed code. Null stays null, so an unbound key or an empty asset slot is
// returned as a managed null and no wrapper is made.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

void SetPlayableAssetInternal(MonoObject* self, MonoObject* asset) { SelfOrRaise(self).SetPlayableAsset(NativeOf(asset)); }
MonoObject* GetPlayableAssetInternal(MonoObject* self)
{
    // The director keeps the asset as an instance id, so the object is looked up anew at each
    // call. Id 0 means no asset and skips the lookup.
    const int32_t asset = SelfOrRaise(self).GetPlayableAssetInstanceID();
    return WrapperOf(asset != 0 ? FindOrLoadObject(asset) : nullptr);
}
void SetReferenceValue(MonoObject* self, const int32_t* name, MonoObject* value)
{
    PlayableDirector& director = SelfOrRaise(self);
    Object* native = NativeOf(value);
    // By its id, so that an object being destroyed is stored as null.
    Object* resolved = native != nullptr ? FindOrLoadObject(native->GetInstanceID()) : nullptr;
    // The name id is read through its pointer only now, after self has been accepted.
    director.SetReferenceValue(*name, resolved);
}
MonoObject* GetReferenceValue(MonoObject* self, const int32_t* name, uint8_t* found)
{
    bool isFound = false;
    // The answer goes into a local bool first and is then written out as a byte of 0 or 1. If self
    // raises, the caller's byte stays untouched.
    Object* value = SelfOrRaise(self).GetReferenceValue(*name, isFound);
    *found = isFound ? 1 : 0;
    return WrapperOf(value);
}
void SetGenericBinding(MonoObject* self, MonoObject* key, MonoObject* value)
{
    PlayableDirector& director = SelfOrRaise(self);
    director.SetGenericBinding(NativeOf(key), NativeOf(value));
    // Storing the pair changes only the table. This call carries it to the outputs of a graph that
    // already exists; without a graph it returns at once, and BuildGraph applies the binding
    // later.
    director.ApplyBindings();
}
MonoObject* GetGenericBinding(MonoObject* self, MonoObject* key) { return WrapperOf(SelfOrRaise(self).GetGenericBinding(NativeOf(key))); }
// True for a key whose bound value is null as well, which GetGenericBinding alone cannot tell from
// a missing key.
uint8_t HasGenericBinding(MonoObject* self, MonoObject* key) { return SelfOrRaise(self).HasGenericBinding(NativeOf(key)) ? 1 : 0; }

void set_timeUpdateMode(MonoObject* self, int32_t mode) { SelfOrRaise(self).SetUpdateMode(mode); }
int32_t get_timeUpdateMode(MonoObject* self) { return SelfOrRaise(self).GetUpdateMode(); }
void set_time(MonoObject* self, double time) { SelfOrRaise(self).SetTime(time); }
double get_time(MonoObject* self) { return SelfOrRaise(self).GetTime(); }
void set_initialTime(MonoObject* self, double time) { SelfOrRaise(self).SetInitialTime(time); }
double get_initialTime(MonoObject* self) { return SelfOrRaise(self).GetInitialTime(); }
double get_duration(MonoObject* self) { return SelfOrRaise(self).GetDuration(); }
void Evaluate(MonoObject* self) { SelfOrRaise(self).Evaluate(); }
void Play(MonoObject* self) { SelfOrRaise(self).Play(); }
void Stop(MonoObject* self) { SelfOrRaise(self).Stop(); }
void Pause(MonoObject* self) { SelfOrRaise(self).Pause(); }
void Resume(MonoObject* self) { SelfOrRaise(self).Resume(); }
void RebuildGraph(MonoObject* self) { SelfOrRaise(self).RebuildGraph(); }
void ClearReferenceValue(MonoObject* self, const int32_t* name) { SelfOrRaise(self).ClearReferenceValue(*name); }
void ProcessPendingGraphChanges(MonoObject* self) { SelfOrRaise(self).ProcessPendingGraphChanges(); }
int32_t GetPlayState(MonoObject* self) { return SelfOrRaise(self).GetPlayState(); }
void SetWrapMode(MonoObject* self, int32_t mode) { SelfOrRaise(self).SetWrapMode(mode); }
int32_t GetWrapMode(MonoObject* self) { return SelfOrRaise(self).GetWrapMode(); }
void EvaluateNextFrame(MonoObject* self) { SelfOrRaise(self).EvaluateNextFrame(); }
// The handle is copied out by value. Before a graph has been built the copy is the null handle.
void GetGraphHandle(MonoObject* self, PlayableGraphHandle* out) { *out = SelfOrRaise(self).GetGraphHandle(); }
// Any nonzero byte counts as true. Only the initial state changes: a running graph goes on, and
// the requested state follows when OnLoaded or Reset next copies it.
void SetPlayOnAwake(MonoObject* self, uint8_t value) { SelfOrRaise(self).SetPlayOnAwake(value != 0); }
uint8_t GetPlayOnAwake(MonoObject* self) { return SelfOrRaise(self).GetPlayOnAwake() ? 1 : 0; }

// The function's address is stored without its type, so nothing checks a signature against the
// managed declaration. A change to parameters here must be matched there by hand.
struct DirectorCall
{
    const char* name;
    const void* function;
};

// The prefix is joined to the name by literal concatenation, so the name must be a string literal:
// "Play" becomes "KavriEngine.Playables.PlayableDirector::Play".
#define KAVRI_DIRECTOR_CALL(name, function) {"KavriEngine.Playables.PlayableDirector::" name, reinterpret_cast<const void*>(&function)}

// The names with INTERNAL_CALL_ or _Injected belong to the functions that take a name id or the
// graph handle by pointer.
const DirectorCall kDirectorCalls[] = {
    KAVRI_DIRECTOR_CALL("SetPlayableAssetInternal", SetPlayableAssetInternal),
    KAVRI_DIRECTOR_CALL("GetPlayableAssetInternal", GetPlayableAssetInternal),
    KAVRI_DIRECTOR_CALL("INTERNAL_CALL_SetReferenceValue", SetReferenceValue),
    KAVRI_DIRECTOR_CALL("INTERNAL_CALL_GetReferenceValue", GetReferenceValue),
    KAVRI_DIRECTOR_CALL("SetGenericBinding", SetGenericBinding),
    KAVRI_DIRECTOR_CALL("GetGenericBinding", GetGenericBinding),
    KAVRI_DIRECTOR_CALL("HasGenericBinding", HasGenericBinding),
    KAVRI_DIRECTOR_CALL("set_timeUpdateMode", set_timeUpdateMode),
    KAVRI_DIRECTOR_CALL("get_timeUpdateMode", get_timeUpdateMode),
    KAVRI_DIRECTOR_CALL("set_time", set_time),
    KAVRI_DIRECTOR_CALL("get_time", get_time),
    KAVRI_DIRECTOR_CALL("set_initialTime", set_initialTime),
    KAVRI_DIRECTOR_CALL("get_initialTime", get_initialTime),
    KAVRI_DIRECTOR_CALL("get_duration", get_duration),
    KAVRI_DIRECTOR_CALL("Evaluate", Evaluate),
    KAVRI_DIRECTOR_CALL("Play", Play),
    KAVRI_DIRECTOR_CALL("Stop", Stop),
    KAVRI_DIRECTOR_CALL("Pause", Pause),
    KAVRI_DIRECTOR_CALL("Resume", Resume),
    KAVRI_DIRECTOR_CALL("RebuildGraph", RebuildGraph),
    KAVRI_DIRECTOR_CALL("ClearReferenceValue_Injected", ClearReferenceValue),
    KAVRI_DIRECTOR_CALL("ProcessPendingGraphChanges", ProcessPendingGraphChanges),
    KAVRI_DIRECTOR_CALL("GetPlayState", GetPlayState),
    KAVRI_DIRECTOR_CALL("SetWrapMode", SetWrapMode),
    KAVRI_DIRECTOR_CALL("GetWrapMode", GetWrapMode),
    KAVRI_DIRECTOR_CALL("EvaluateNextFrame", EvaluateNextFrame),
    KAVRI_DIRECTOR_CALL("GetGraphHandle_Injected", GetGraphHandle),
    KAVRI_DIRECTOR_CALL("SetPlayOnAwake", SetPlayOnAwake),
    KAVRI_DIRECTOR_CALL("GetPlayOnAwake", GetPlayOnAwake),
};
}

// A new call needs only a row in the table. The names are literals and the functions are static
// code, so the registered pointers stay valid for the life of the program.
void RegisterPlayableDirectorBindings()
{
    for (const DirectorCall& call : kDirectorCalls)
        RegisterInternalCall(call.name, call.function);
}
