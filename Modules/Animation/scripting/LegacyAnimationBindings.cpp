// The clip, legacy animation and animation state calls in their registration order. Arguments
// are converted before `this` is checked; a missing clip or component raises the empty-message
// null-object exception, a missing state "GetRef".
#include "Modules/Animation/scripting/LegacyAnimationBindings.h"

#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/legacy/Animation.h"
#include "Modules/Animation/legacy/AnimationState.h"
#include "Modules/Animation/legacy/SampleAnimation.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/ScriptComponentCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cstdint>
#include <vector>

namespace
{
// Resolves `this` for the clip calls. A missing clip does not return from here, so the callers use
// the result without a test of their own.
AnimationClip* Clip(MonoObject* self)
{
    return NativeOrRaise<AnimationClip>(self);
}

// The same for the component calls. The local-bounds calls further down use it for the check alone
// and drop the result.
Animation* Anim(MonoObject* self)
{
    return NativeOrRaise<Animation>(self);
}

// A state is reached through a tracked reference and not through NativeOrRaise as clips and
// components are, hence the separate lookup and message.
AnimationState* State(MonoObject* self)
{
    AnimationState* state = static_cast<AnimationState*>(GetNativeOfTrackedReference(self));
    if (state == nullptr)
        RaiseNullReferenceException("GetRef");
    return state;
}

// A null string is the empty one.
EngineString Text(ScriptingStringPtr string)
{
    return string != nullptr ? ManagedStringToString(string) : EngineString();
}

// Gives the instance id and not the clip, so that Animation_set_clip can store a PPtr without
// needing the native object.
int32_t ClipID(MonoObject* clip)
{
    return InstanceIDOfManaged(clip, kTypeRecordAnimationClip);
}

// --- AnimationClip ---

void AnimationClip_SampleAnimation(MonoObject* self, MonoObject* gameObject, float time)
{
    // The clip is checked before the game object, so with both missing it is the clip's exception
    // that is raised. The sampling below uses the clip's own wrap mode.
    AnimationClip* clip = Clip(self);
    GameObject* target = NativeOrRaise<GameObject>(gameObject);
    SampleAnimation(*target, *clip, time, clip->GetWrapMode());
}

// Called with a managed object that already exists, so the native clip is bound to that object and
// no wrapper is created, unlike the avatars built at run time.
void AnimationClip_Internal_CreateAnimationClip(MonoObject* self)
{
    AnimationClip* clip = KAVRI_NEW(AnimationClip, kMemBaseObject)(kMemBaseObject);
    // The id is assigned first, then the defaults are set, then the two sides are bound. OnLoaded
    // comes last, when the clip has its id, its defaults and its managed object.
    Object::AssignInstanceID(clip);
    clip->Reset();
    BindScriptingWrapper(self, clip);
    clip->OnLoaded();
}

float AnimationClip_get_length(MonoObject* self)
{
    return Clip(self)->GetLength();
}

float AnimationClip_get_startTime(MonoObject* self)
{
    // GetRange gives both ends at once; the stop is dropped here, and the start in the next call.
    float start = 0.0f, stop = 0.0f;
    Clip(self)->GetRange(start, stop);
    return start;
}

float AnimationClip_get_stopTime(MonoObject* self)
{
    float start = 0.0f, stop = 0.0f;
    Clip(self)->GetRange(start, stop);
    return stop;
}

float AnimationClip_get_frameRate(MonoObject* self)
{
    return Clip(self)->GetSampleRate();
}

void AnimationClip_set_frameRate(MonoObject* self, float rate)
{
    Clip(self)->SetSampleRate(rate);
}

// Works out which native type the curve drives, and for script classes also which script, then
// hands the curve to the clip. `this` is checked last, so a null type or an unknown script is
// reported even when the clip is missing too.
void AnimationClip_SetCurve(MonoObject* self, ScriptingStringPtr path, MonoObject* type, ScriptingStringPtr property, MonoObject* curve)
{
    if (type == nullptr)
        RaiseNullReferenceException("(null)");
    MonoClass* klass = GetClassOfSystemType(type);
    // Stays null when the managed type gives no class. That is not treated as an error here; the
    // null goes on to SetCurve.
    const TypeRecord* engineType = klass != nullptr ? FindNativeTypeOfManagedClass(klass) : nullptr;
    int32_t scriptID = 0;
    // The native type alone cannot tell one script class from another, so a curve on a
    // MonoBehaviour also needs the id of its script. Other types pass 0.
    if (engineType == &kTypeRecordMonoBehaviour)
    {
        // Without a script there is no id to bind the curve to, so the error is logged and the
        // clip is left unchanged. No exception reaches the caller.
        Object* script = FindScriptForClass(reinterpret_cast<ScriptingClass*>(klass));
        if (script == nullptr)
        {
            ErrorString("The script class couldn't be found");
            return;
        }
        scriptID = script->GetInstanceID();
    }
    // A null curve object is allowed and reaches SetCurve as a null pointer.
    const AnimationCurve* native = curve != nullptr ? static_cast<const AnimationCurve*>(GetNativeOfTrackedReference(curve)) : nullptr;
    const EngineString propertyName = Text(property);
    const EngineString pathName = Text(path);
    Clip(self)->SetCurve(pathName, engineType, scriptID, propertyName, native, true);
}

void AnimationClip_INTERNAL_CALL_EnsureQuaternionContinuity(MonoObject* self)
{
    Clip(self)->EnsureQuaternionContinuity();
}

void AnimationClip_INTERNAL_CALL_ClearCurves(MonoObject* self)
{
    Clip(self)->ClearCurves();
}

int32_t AnimationClip_get_wrapMode(MonoObject* self)
{
    return Clip(self)->GetWrapMode();
}

void AnimationClip_set_wrapMode(MonoObject* self, int32_t mode)
{
    Clip(self)->SetWrapMode(mode);
}

void AnimationClip_INTERNAL_get_localBounds(MonoObject* self, AABB* out)
{
    *out = Clip(self)->GetBounds();
}

void AnimationClip_INTERNAL_set_localBounds(MonoObject* self, const AABB* in)
{
    Clip(self)->SetBounds(*in);
}

bool AnimationClip_get_legacy(MonoObject* self)
{
    return Clip(self)->IsLegacy();
}

void AnimationClip_set_legacy(MonoObject* self, bool legacy)
{
    Clip(self)->SetLegacy(legacy);
}

bool AnimationClip_get_humanMotion(MonoObject* self)
{
    return Clip(self)->IsHumanMotion();
}

bool AnimationClip_get_empty(MonoObject* self)
{
    return Clip(self)->IsEmpty();
}

void AnimationClip_AddEventInternal(MonoObject* self, MonoObject* event)
{
    // The managed event is converted into this local first; the clip is resolved and changed only
    // after that.
    AnimationEvent native;
    AnimationEventFromScripting(event, native);
    Clip(self)->AddEvent(native);
}

// Replaces the clip's events in one step. The whole array is converted before the clip is touched,
// so a null at index 2 of 5 raises "Element 2 is null" and the clip keeps the events it had.
void AnimationClip_SetEventsInternal(MonoObject* self, MonoArray* events)
{
    std::vector<AnimationEvent> natives(GetManagedArrayLength(events));
    for (uint32_t i = 0; i < natives.size(); ++i)
    {
        // The elements are object references, so the slot holds a pointer that has to be read
        // before the event can be converted.
        MonoObject* element = *static_cast<MonoObject**>(GetManagedArrayElementAddress(events, i, int(sizeof(MonoObject*))));
        if (element == nullptr)
            RaiseNullReferenceException("Element %d is null", int(i));
        AnimationEventFromScripting(element, natives[i]);
    }
    // The clip gets a pointer and a count; for an empty array the count is 0.
    Clip(self)->SetEvents(natives.data(), natives.size());
}

MonoArray* AnimationClip_GetEventsInternal(MonoObject* self)
{
    // A reference to the clip's own list, not a copy; each event becomes a new managed object
    // below.
    const AnimationClip::Events& events = Clip(self)->GetEvents();
    MonoClass* klass = GetAnimationScriptingClasses().animationEvent;
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(klass), int(sizeof(MonoObject*)), uint32_t(events.size()));
    // The null test in the condition ends the loop at once when no array could be made, and
    // scripts then get null.
    for (size_t i = 0; i < events.size() && array != nullptr; ++i)
        StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, uint32_t(i), int(sizeof(MonoObject*)))), AnimationEventToScripting(events[i]));
    return static_cast<MonoArray*>(array);
}

// True as soon as one index in either group differs from -1, the value of an unused entry. With
// seven indices in each group, fourteen entries have to be -1 before the answer is false. A clip
// without muscle data has no index array to read and gives false first.
bool AnimationClip_get_hasRootMotion(MonoObject* self)
{
    const ClipMuscleConstant* constant = Clip(self)->GetMuscleClip();
    if (constant == nullptr)
        return false;
    // The motion and the root groups, seven curve indices each.
    for (uint32_t i = 0; i < kClipRootChannel + kClipTransformChannelCount; ++i)
        if (constant->m_IndexArray[kClipMotionChannel + i] != -1)
            return true;
    return false;
}

// --- Animation ---

MonoObject* Animation_get_clip(MonoObject* self)
{
    // Goes from the stored id to the wrapper, without handling the native clip here.
    return WrapperOfInstanceID(Anim(self)->GetClip().GetInstanceID());
}

void Animation_set_clip(MonoObject* self, MonoObject* clip)
{
    // The id is taken before the component is checked, in keeping with the order of the other
    // calls.
    const int32_t id = ClipID(clip);
    Anim(self)->SetClip(PPtr<AnimationClip>(id));
}

bool Animation_get_playAutomatically(MonoObject* self)
{
    return Anim(self)->GetPlayAutomatically();
}

void Animation_set_playAutomatically(MonoObject* self, bool on)
{
    Anim(self)->SetPlayAutomatically(on);
}

int32_t Animation_get_wrapMode(MonoObject* self)
{
    return Anim(self)->GetWrapMode();
}

void Animation_set_wrapMode(MonoObject* self, int32_t mode)
{
    Anim(self)->SetWrapMode(mode);
}

void Animation_INTERNAL_CALL_Stop(MonoObject* self)
{
    Anim(self)->Stop();
}

void Animation_Internal_StopByName(MonoObject* self, ScriptingStringPtr name)
{
    // Kept in a local because the call below gets a bare pointer into it. The other calls that
    // take a name do the same.
    const EngineString text = Text(name);
    Anim(self)->Stop(text.c_str());
}

void Animation_Internal_RewindByName(MonoObject* self, ScriptingStringPtr name)
{
    const EngineString text = Text(name);
    Anim(self)->Rewind(text.c_str());
}

void Animation_INTERNAL_CALL_Rewind(MonoObject* self)
{
    Anim(self)->Rewind();
}

void Animation_INTERNAL_CALL_Sample(MonoObject* self)
{
    Anim(self)->Sample();
}

bool Animation_get_isPlaying(MonoObject* self)
{
    return Anim(self)->IsPlaying();
}

bool Animation_IsPlaying(MonoObject* self, ScriptingStringPtr name)
{
    const EngineString text = Text(name);
    return Anim(self)->IsPlaying(text.c_str());
}

bool Animation_Play(MonoObject* self, ScriptingStringPtr name, int32_t mode)
{
    const EngineString text = Text(name);
    return Anim(self)->Play(text.c_str(), mode);
}

void Animation_CrossFade(MonoObject* self, ScriptingStringPtr name, float fadeLength, int32_t mode)
{
    const EngineString text = Text(name);
    Anim(self)->CrossFade(text.c_str(), fadeLength, mode);
}

void Animation_Blend(MonoObject* self, ScriptingStringPtr name, float targetWeight, float fadeLength)
{
    const EngineString text = Text(name);
    Anim(self)->Blend(text.c_str(), targetWeight, fadeLength);
}

MonoObject* Animation_CrossFadeQueued(MonoObject* self, ScriptingStringPtr name, float fadeLength, int32_t queue, int32_t mode)
{
    const EngineString text = Text(name);
    // Both queued calls end in the native PlayQueued. This one passes the caller's fade length,
    // while Animation_PlayQueued passes 0.0f, so playing queued is a cross-fade of zero length.
    return AnimationStateToScripting(Anim(self)->PlayQueued(text.c_str(), fadeLength, queue, mode));
}

MonoObject* Animation_PlayQueued(MonoObject* self, ScriptingStringPtr name, int32_t queue, int32_t mode)
{
    const EngineString text = Text(name);
    return AnimationStateToScripting(Anim(self)->PlayQueued(text.c_str(), 0.0f, queue, mode));
}

void Animation_AddClip(MonoObject* self, MonoObject* clip, ScriptingStringPtr name, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame)
{
    const EngineString text = Text(name);
    // Raises when the clip is missing, because AddClip takes a reference and cannot be given null.
    // It comes before the check of the component.
    AnimationClip* native = NativeOrRaise<AnimationClip>(clip);
    Anim(self)->AddClip(*native, text.c_str(), firstFrame, lastFrame, addLoopFrame);
}

void Animation_RemoveClip(MonoObject* self, MonoObject* clip)
{
    AnimationClip* native = NativeOrRaise<AnimationClip>(clip);
    Anim(self)->RemoveClip(*native);
}

int32_t Animation_GetClipCount(MonoObject* self)
{
    return Anim(self)->GetClipCount();
}

// Removal by name, under a method name of its own. The table macro pastes class and method into
// one function name, and two overloads of Animation_RemoveClip would make that name ambiguous.
void Animation_RemoveClip2(MonoObject* self, ScriptingStringPtr name)
{
    const EngineString text = Text(name);
    Anim(self)->RemoveClip(text.c_str());
}

void Animation_PlayDefaultAnimation(MonoObject* self, int32_t mode)
{
    Anim(self)->PlayDefaultAnimation(mode);
}

void Animation_INTERNAL_CALL_SyncLayer(MonoObject* self, int32_t layer)
{
    Anim(self)->SyncLayer(layer);
}

MonoObject* Animation_GetState(MonoObject* self, ScriptingStringPtr name)
{
    const EngineString text = Text(name);
    // When the component returns no state, scripts get null and no exception. GetStateAtIndex, by
    // contrast, raises for an index it cannot serve.
    return AnimationStateToScripting(Anim(self)->GetState(text.c_str()));
}

// Valid indices run from 0 to the state count less one. With 3 states, index 2 gives the last one,
// while 3 and -1 both fall through to the exception.
MonoObject* Animation_GetStateAtIndex(MonoObject* self, int32_t index)
{
    Animation* animation = Anim(self);
    // Tested before the cast to size_t below, which would turn -1 into a huge value. A negative
    // index also skips the building of the states.
    if (index >= 0)
    {
        // The states have to be built before the list is measured or read; GetStateCount does the
        // same, so its count and the indices accepted here agree.
        animation->BuildAnimationStates();
        if (size_t(index) < animation->GetStates().size())
            return AnimationStateToScripting(animation->GetStates()[size_t(index)]);
    }
    RaiseKavriException("Animation State out of bounds!");
}

int32_t Animation_GetStateCount(MonoObject* self)
{
    Animation* animation = Anim(self);
    animation->BuildAnimationStates();
    return int32_t(animation->GetStates().size());
}

bool Animation_get_animatePhysics(MonoObject* self)
{
    return Anim(self)->GetAnimatePhysics();
}

void Animation_set_animatePhysics(MonoObject* self, bool on)
{
    Anim(self)->SetAnimatePhysics(on);
}

bool Animation_get_animateOnlyIfVisible(MonoObject* self)
{
    // Only type 1 counts as "only if visible"; a component set to any other type through
    // cullingType reads as false.
    return Anim(self)->GetCullingType() == 1;
}

void Animation_set_animateOnlyIfVisible(MonoObject* self, bool on)
{
    // Writes the same field as cullingType, so setting false stores 0 whatever type was there
    // before.
    Anim(self)->SetCullingType(on ? 1 : 0);
}

int32_t Animation_get_cullingType(MonoObject* self)
{
    return Anim(self)->GetCullingType();
}

void Animation_set_cullingType(MonoObject* self, int32_t type)
{
    Anim(self)->SetCullingType(type);
}

// The component keeps no bounds of its own: zero, whatever was set.
void Animation_INTERNAL_get_localBounds(MonoObject* self, AABB* out)
{
    Anim(self);
    *out = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void Animation_INTERNAL_set_localBounds(MonoObject* self, const AABB*)
{
    // Called for its exception alone: a missing component still raises, and the value passed in is
    // ignored.
    Anim(self);
}

// --- AnimationState ---

bool AnimationState_get_enabled(MonoObject* self)
{
    return State(self)->IsEnabled();
}

void AnimationState_set_enabled(MonoObject* self, bool enabled)
{
    State(self)->SetEnabled(enabled);
}

float AnimationState_get_weight(MonoObject* self)
{
    return State(self)->GetWeight();
}

void AnimationState_set_weight(MonoObject* self, float weight)
{
    State(self)->SetWeight(weight);
}

int32_t AnimationState_get_wrapMode(MonoObject* self)
{
    return State(self)->GetWrapMode();
}

void AnimationState_set_wrapMode(MonoObject* self, int32_t mode)
{
    State(self)->SetWrapMode(mode);
}

float AnimationState_get_time(MonoObject* self)
{
    // The native time is cast to the float that scripts receive, so a long-running state may lose
    // precision here.
    return float(State(self)->GetTime());
}

void AnimationState_set_time(MonoObject* self, float time)
{
    State(self)->SetTime(time);
}

// A zero-length state gives the quotient by zero (infinity or NaN), unguarded.
float AnimationState_get_normalizedTime(MonoObject* self)
{
    const AnimationState* state = State(self);
    // The division is done in double and narrowed at the end. The result is not wrapped into 0 to
    // 1: a time of 3 in a state of length 2 gives 1.5.
    return float(state->GetTime() / double(state->GetLength()));
}

// The inverse of the getter: 1.5 on a state of length 2 sets the time to 3. For a zero-length
// state, any finite value sets the time to 0.
void AnimationState_set_normalizedTime(MonoObject* self, float time)
{
    AnimationState* state = State(self);
    state->SetTime(time * state->GetLength());
}

float AnimationState_get_speed(MonoObject* self)
{
    return State(self)->GetSpeed();
}

void AnimationState_set_speed(MonoObject* self, float speed)
{
    State(self)->SetSpeed(speed);
}

// Speed in state lengths per unit of time: a speed of 1 on a state of length 2 gives 0.5. The
// length is not tested for zero, so the quotient is then infinity or NaN.
float AnimationState_get_normalizedSpeed(MonoObject* self)
{
    const AnimationState* state = State(self);
    return state->GetSpeed() / state->GetLength();
}

void AnimationState_set_normalizedSpeed(MonoObject* self, float speed)
{
    AnimationState* state = State(self);
    // Undoes the getter's division: 0.5 on a state of length 2 gives a speed of 1. The scaled
    // value goes to both the speed and the playback speed, whereas set_speed passes its value to
    // SetSpeed alone.
    const float scaled = speed * state->GetLength();
    state->SetSpeed(scaled);
    state->SetPlaybackSpeed(scaled);
}

float AnimationState_get_length(MonoObject* self)
{
    return State(self)->GetLength();
}

int32_t AnimationState_get_layer(MonoObject* self)
{
    return State(self)->GetLayer();
}

void AnimationState_set_layer(MonoObject* self, int32_t layer)
{
    State(self)->SetLayer(layer);
}

MonoObject* AnimationState_get_clip(MonoObject* self)
{
    AnimationClip* clip = State(self)->GetClip();
    // A state may have no clip; scripts then get null.
    return clip != nullptr ? GetOrCreateScriptingWrapper(clip) : nullptr;
}

void AnimationState_AddMixingTransform(MonoObject* self, MonoObject* transform, bool recursive)
{
    // The transform is checked before the state, so with both missing the transform's exception
    // comes first. RemoveMixingTransform keeps the same order.
    Transform* native = NativeOrRaise<Transform>(transform);
    State(self)->AddMixingTransform(*native, recursive);
}

void AnimationState_RemoveMixingTransform(MonoObject* self, MonoObject* transform)
{
    Transform* native = NativeOrRaise<Transform>(transform);
    State(self)->RemoveMixingTransform(*native);
}

ScriptingStringPtr AnimationState_get_name(MonoObject* self)
{
    const EngineString& name = State(self)->GetName();
    // The length is passed along with the characters, so it does not have to be found again from
    // the terminator.
    return NewManagedStringFromBuffer(name.c_str(), name.size());
}

void AnimationState_set_name(MonoObject* self, ScriptingStringPtr name)
{
    const EngineString text = Text(name);
    State(self)->SetName(text);
}

int32_t AnimationState_get_blendMode(MonoObject* self)
{
    return State(self)->GetBlendMode();
}

void AnimationState_set_blendMode(MonoObject* self, int32_t mode)
{
    State(self)->SetBlendMode(mode);
}

// Lets the table hold functions of different signatures: F is deduced from each one, and the
// pointer is stored without its type. Nothing checks the signature after that, so parameters and
// return type must match the managed declaration exactly.
template<class F>
const void* Call(F* function)
{
    return reinterpret_cast<const void*>(function);
}
}

// The way every state reaches scripts, from the lookups by name and index and from the queued
// plays. The wrapper is found or made through the handle that the state itself holds, and a null
// state becomes a null managed object.
MonoObject* AnimationStateToScripting(AnimationState* state)
{
    if (state == nullptr)
        return nullptr;
    return GetOrCreateTrackedReferenceWrapper(state->GetManagedHandle(), state, GetAnimationScriptingClasses().animationState);
}

// The single list behind both tables. X is applied to each class and method pair, so names and
// functions cannot fall out of step. The order of the rows is the registration order, and a new
// call needs its row here as well as its function above.
#define KAVRI_LEGACY_ANIMATION_CALLS(X) \
    X(AnimationClip, SampleAnimation) \
    X(AnimationClip, Internal_CreateAnimationClip) \
    X(AnimationClip, get_length) \
    X(AnimationClip, get_startTime) \
    X(AnimationClip, get_stopTime) \
    X(AnimationClip, get_frameRate) \
    X(AnimationClip, set_frameRate) \
    X(AnimationClip, SetCurve) \
    X(AnimationClip, INTERNAL_CALL_EnsureQuaternionContinuity) \
    X(AnimationClip, INTERNAL_CALL_ClearCurves) \
    X(AnimationClip, get_wrapMode) \
    X(AnimationClip, set_wrapMode) \
    X(AnimationClip, INTERNAL_get_localBounds) \
    X(AnimationClip, INTERNAL_set_localBounds) \
    X(AnimationClip, get_legacy) \
    X(AnimationClip, set_legacy) \
    X(AnimationClip, get_humanMotion) \
    X(AnimationClip, get_empty) \
    X(AnimationClip, AddEventInternal) \
    X(AnimationClip, SetEventsInternal) \
    X(AnimationClip, GetEventsInternal) \
    X(AnimationClip, get_hasRootMotion) \
    X(Animation, get_clip) \
    X(Animation, set_clip) \
    X(Animation, get_playAutomatically) \
    X(Animation, set_playAutomatically) \
    X(Animation, get_wrapMode) \
    X(Animation, set_wrapMode) \
    X(Animation, INTERNAL_CALL_Stop) \
    X(Animation, Internal_StopByName) \
    X(Animation, Internal_RewindByName) \
    X(Animation, INTERNAL_CALL_Rewind) \
    X(Animation, INTERNAL_CALL_Sample) \
    X(Animation, get_isPlaying) \
    X(Animation, IsPlaying) \
    X(Animation, Play) \
    X(Animation, CrossFade) \
    X(Animation, Blend) \
    X(Animation, CrossFadeQueued) \
    X(Animation, PlayQueued) \
    X(Animation, AddClip) \
    X(Animation, RemoveClip) \
    X(Animation, GetClipCount) \
    X(Animation, RemoveClip2) \
    X(Animation, PlayDefaultAnimation) \
    X(Animation, INTERNAL_CALL_SyncLayer) \
    X(Animation, GetState) \
    X(Animation, GetStateAtIndex) \
    X(Animation, GetStateCount) \
    X(Animation, get_animatePhysics) \
    X(Animation, set_animatePhysics) \
    X(Animation, get_animateOnlyIfVisible) \
    X(Animation, set_animateOnlyIfVisible) \
    X(Animation, get_cullingType) \
    X(Animation, set_cullingType) \
    X(Animation, INTERNAL_get_localBounds) \
    X(Animation, INTERNAL_set_localBounds) \
    X(AnimationState, get_enabled) \
    X(AnimationState, set_enabled) \
    X(AnimationState, get_weight) \
    X(AnimationState, set_weight) \
    X(AnimationState, get_wrapMode) \
    X(AnimationState, set_wrapMode) \
    X(AnimationState, get_time) \
    X(AnimationState, set_time) \
    X(AnimationState, get_normalizedTime) \
    X(AnimationState, set_normalizedTime) \
    X(AnimationState, get_speed) \
    X(AnimationState, set_speed) \
    X(AnimationState, get_normalizedSpeed) \
    X(AnimationState, set_normalizedSpeed) \
    X(AnimationState, get_length) \
    X(AnimationState, get_layer) \
    X(AnimationState, set_layer) \
    X(AnimationState, get_clip) \
    X(AnimationState, AddMixingTransform) \
    X(AnimationState, RemoveMixingTransform) \
    X(AnimationState, get_name) \
    X(AnimationState, set_name) \
    X(AnimationState, get_blendMode) \
    X(AnimationState, set_blendMode)

// X(Animation, Play) gives the string "KavriEngine.Animation::Play" here, by joining adjacent
// literals, and the function Animation_Play in the next macro. A function's name must therefore be
// the class, an underscore and the managed method name.
#define KAVRI_CALL_NAME(klass, method) "KavriEngine." #klass "::" #method,
#define KAVRI_CALL_FUNCTION(klass, method) Call(klass##_##method),
// The null follows the expanded list directly, since each row already ends with its own comma.
// This table is thus one entry longer than the functions, 82 against 81.
const char* const kLegacyAnimationBindingNames[] = {KAVRI_LEGACY_ANIMATION_CALLS(KAVRI_CALL_NAME) nullptr};
const void* const kLegacyAnimationBindingFunctions[] = {KAVRI_LEGACY_ANIMATION_CALLS(KAVRI_CALL_FUNCTION)};
#undef KAVRI_CALL_NAME
#undef KAVRI_CALL_FUNCTION
// Stops the build when a row is added or dropped without this number being changed. Only the
// function table is measured, because the names have the extra null.
static_assert(sizeof(kLegacyAnimationBindingFunctions) / sizeof(void*) == 81, "81 calls in one table");
