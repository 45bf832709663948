// The animation playables' calls. Handles travel by address. Graph calls check the graph, playable
// calls the playable (a failed check raises its exception and does nothing else), output calls
// the output. The controller playable's parameter calls check too: a destroyed playable's node
// would name freed memory, so they do nothing and read back zero.
#include "Modules/Animation/scripting/AnimationPlayableBindings.h"

#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/avatars/AvatarMask.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/controllers/AnimatorControllerParameter.h"
#include "Modules/Animation/controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/playables/AnimationClipPlayable.h"
#include "Modules/Animation/playables/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/playables/AnimationMixerPlayable.h"
#include "Modules/Animation/playables/AnimationOffsetPlayable.h"
#include "Modules/Animation/playables/AnimationPlayableOutput.h"
#include "Modules/Animation/playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/scripting/AnimationModuleRegistration.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Modules/Animation/scripting/ClipInfoScripting.h"
#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableHandles.h"
#include "Runtime/Playables/PlayableOutput.h"

#include <cstring>
#include <new>

namespace
{
// The status of a call that found no live playable: nothing was done.
constexpr int32_t kParameterNoPlayable = 8;
// The only two statuses that Parameter lets through without a report are this one and the curve
// status. A parameter operation that returns any other value has its error reported on the
// playable.
constexpr int32_t kParameterDone = 1;
// Kept apart from done because IsParameterControlledByCurve answers through the status itself: 16
// is its yes. Setters and getters that return 16 are not reported either.
constexpr int32_t kParameterCurveStatus = 16;

// Turns a graph handle into the native graph, or null. Resolve runs only after CheckValid has
// passed, so callers need a single null test and must make it before they create or change
// anything.
PlayableGraph* Graph(const PlayableGraphHandle* graph)
{
    // The null test has to come first, because CheckValid takes the handle by reference and the
    // pointer is dereferenced to call it.
    if (graph == nullptr || !PlayableGraphHandle::CheckValid(*graph))
        return nullptr;
    return graph->Resolve();
}

// Shared entry of the playable calls outside the parameter group: validates the handle, resolves
// it and asks T for its own view of the node. T cannot be deduced from the argument, so each
// caller names it. Callers must test the result and choose their own neutral answer, such as 0,
// false, null or -1.
template<class T>
T* Checked(const PlayableHandle* handle)
{
    if (handle == nullptr || !PlayableHandle::CheckValidArgument(*handle, false))
        return nullptr;
    return T::FromPlayable(handle->Resolve());
}

// The parameter calls: no exception, the playable only while it lives and is a controller.
AnimatorControllerPlayable* LiveController(const PlayableHandle* handle)
{
    // IsValid stands here where Checked uses CheckValidArgument, and that is what keeps the
    // parameter calls free of exceptions. Swapping in Checked would make a parameter call on a
    // destroyed playable raise instead of giving status 8.
    if (handle == nullptr || !handle->IsValid())
        return nullptr;
    return AnimatorControllerPlayable::FromPlayable(handle->Resolve());
}

// Resolves an output handle and narrows it to an animation output. An output of another kind is
// valid but yields null, so the target calls ignore it without an exception.
AnimationPlayableOutput* Output(const PlayableOutputHandle* handle)
{
    if (handle == nullptr || !PlayableOutputHandle::CheckValid(*handle))
        return nullptr;
    PlayableOutput* output = handle->Resolve();
    // The kind is compared before the cast because static_cast checks nothing at run time; casting
    // another kind of output would read its memory with the wrong layout.
    return output->GetOutputKind() == kPlayableOutputAnimation ? static_cast<AnimationPlayableOutput*>(output) : nullptr;
}

// Lets the getters pass on an asset that was never set: a null native object becomes a null
// reference for the script, and no wrapper is asked for.
MonoObject* WrapperOrNull(Object* object)
{
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

// Copies a managed string to a native one, with null becoming an empty string. Callers can
// therefore use c_str() without a test, but must keep the returned object in a local for as long
// as they use that pointer.
EngineString Text(ScriptingStringPtr string)
{
    return string != nullptr ? ManagedStringToString(string) : EngineString();
}

// One place through which the playables of these calls are made. AddNewPlayable receives the
// caller's handle address, and the CreateHandle calls never write that address themselves. The
// graph must already have passed Graph, since it arrives as a reference.
template<class T>
T* Create(PlayableGraph& graph, PlayableHandle* out)
{
    return AddNewPlayable<T>(graph, out);
}

// --- AnimationClipPlayable ---

bool AnimationClipPlayable_CreateHandleInternal_Injected(const PlayableGraphHandle* graph, MonoObject* clip, PlayableHandle* out)
{
    // The graph is checked before anything is created, so a failed check returns false with no new
    // node and the caller's handle untouched. The other CreateHandle calls keep the same order.
    PlayableGraph* native = Graph(graph);
    if (native == nullptr)
        return false;
    // A null clip is not refused here: the playable is still created, its clip and asset reference
    // are both set to null, and the call returns true.
    AnimationClip* target = NativeOrNull<AnimationClip>(clip);
    AnimationClipPlayable* playable = Create<AnimationClipPlayable>(*native, out);
    // The clip goes in twice, as what the playable plays and as its asset reference. Both come
    // from the same pointer, and a change to one has to be matched in the other.
    playable->SetClip(target);
    playable->SetAssetReference(target);
    return true;
}

MonoObject* AnimationClipPlayable_GetAnimationClipInternal(const PlayableHandle* handle)
{
    AnimationClipPlayable* playable = Checked<AnimationClipPlayable>(handle);
    return playable != nullptr ? WrapperOrNull(playable->GetClip()) : nullptr;
}

bool AnimationClipPlayable_GetApplyFootIKInternal(const PlayableHandle* handle)
{
    AnimationClipPlayable* playable = Checked<AnimationClipPlayable>(handle);
    // False has two meanings for the script: the setting is off, or no playable was found. The &&
    // also keeps the getter from being called on null. GetRemoveStartOffsetInternal works the same
    // way.
    return playable != nullptr && playable->GetApplyFootIK();
}

void AnimationClipPlayable_SetApplyFootIKInternal(const PlayableHandle* handle, bool apply)
{
    if (AnimationClipPlayable* playable = Checked<AnimationClipPlayable>(handle))
        playable->SetApplyFootIK(apply);
}

bool AnimationClipPlayable_GetRemoveStartOffsetInternal(const PlayableHandle* handle)
{
    AnimationClipPlayable* playable = Checked<AnimationClipPlayable>(handle);
    return playable != nullptr && playable->GetRemoveStartOffset();
}

void AnimationClipPlayable_SetRemoveStartOffsetInternal(const PlayableHandle* handle, bool remove)
{
    if (AnimationClipPlayable* playable = Checked<AnimationClipPlayable>(handle))
        playable->SetRemoveStartOffset(remove);
}

// --- AnimationMixerPlayable ---

bool AnimationMixerPlayable_CreateHandleInternal_Injected(const PlayableGraphHandle* graph, int32_t inputCount, bool, PlayableHandle* out)
{
    // The unnamed bool is not read, but it has to stay in the parameter list: the managed side
    // passes four arguments, and without it the handle address would be taken from the wrong
    // position.
    PlayableGraph* native = Graph(graph);
    if (native == nullptr)
        return false;
    // Create returns the new playable directly, so the input count is set before the script sees
    // the handle as created.
    Create<AnimationMixerPlayable>(*native, out)->SetInputCount(inputCount);
    return true;
}

// --- AnimationMotionXToDeltaPlayable ---

bool AnimationMotionXToDeltaPlayable_CreateHandleInternal_Injected(const PlayableGraphHandle* graph, PlayableHandle* out)
{
    PlayableGraph* native = Graph(graph);
    if (native == nullptr)
        return false;
    Create<AnimationMotionXToDeltaPlayable>(*native, out);
    return true;
}

// --- AnimationLayerMixerPlayable ---

bool AnimationLayerMixerPlayable_CreateHandleInternal_Injected(const PlayableGraphHandle* graph, PlayableHandle* out)
{
    PlayableGraph* native = Graph(graph);
    if (native == nullptr)
        return false;
    Create<AnimationLayerMixerPlayable>(*native, out);
    return true;
}

bool AnimationLayerMixerPlayable_IsLayerAdditiveInternal(const PlayableHandle* handle, int32_t layer)
{
    // The layer number goes to the playable as it came, so its range is not checked at this level.
    // The same holds for the other calls that take a layer.
    AnimationLayerMixerPlayable* playable = Checked<AnimationLayerMixerPlayable>(handle);
    return playable != nullptr && playable->IsLayerAdditive(layer);
}

void AnimationLayerMixerPlayable_SetLayerAdditiveInternal(const PlayableHandle* handle, int32_t layer, bool additive)
{
    if (AnimationLayerMixerPlayable* playable = Checked<AnimationLayerMixerPlayable>(handle))
        playable->SetLayerAdditive(layer, additive);
}

void AnimationLayerMixerPlayable_SetLayerMaskFromAvatarMaskInternal(const PlayableHandle* handle, int32_t layer, MonoObject* mask)
{
    // The mask is resolved before the playable is checked, so with both arguments bad the mask's
    // exception is the one that comes first. The mask is dereferenced below without a test, which
    // relies on NativeOrRaise not coming back with null; NativeOrNull could not simply take its
    // place.
    AvatarMask* native = NativeOrRaise<AvatarMask>(mask);
    if (AnimationLayerMixerPlayable* playable = Checked<AnimationLayerMixerPlayable>(handle))
        playable->SetLayerMaskFromAvatarMask(layer, *native);
}

// --- AnimationOffsetPlayable ---

bool AnimationOffsetPlayable_CreateHandleInternal_Injected(const PlayableGraphHandle* graph, const Vector3f* position, const Quaternionf* rotation, PlayableHandle* out)
{
    PlayableGraph* native = Graph(graph);
    if (native == nullptr)
        return false;
    AnimationOffsetPlayable* playable = Create<AnimationOffsetPlayable>(*native, out);
    // The playable keeps its position as four floats, so the fourth is filled with 0: a script
    // position of (1, 2, 3) is stored as (1, 2, 3, 0). The rotation needs all four of its
    // components and is copied as it is, without being normalised here.
    playable->SetPosition(float4{position->x, position->y, position->z, 0.0f});
    playable->SetRotation(float4{rotation->x, rotation->y, rotation->z, rotation->w});
    return true;
}

void AnimationOffsetPlayable_GetPositionInternal_Injected(const PlayableHandle* handle, Vector3f* out)
{
    // The result goes through the out address, so a failed check leaves whatever the caller had
    // there. Unlike the state info calls, nothing is zeroed first.
    AnimationOffsetPlayable* playable = Checked<AnimationOffsetPlayable>(handle);
    if (playable == nullptr)
        return;
    // Copied component by component because the two types differ in size; the fourth float, which
    // the setter fills with 0, is dropped.
    const float4 position = playable->GetPosition();
    *out = Vector3f(position.x, position.y, position.z);
}

void AnimationOffsetPlayable_SetPositionInternal_Injected(const PlayableHandle* handle, const Vector3f* position)
{
    if (AnimationOffsetPlayable* playable = Checked<AnimationOffsetPlayable>(handle))
        playable->SetPosition(float4{position->x, position->y, position->z, 0.0f});
}

void AnimationOffsetPlayable_GetRotationInternal_Injected(const PlayableHandle* handle, Quaternionf* out)
{
    AnimationOffsetPlayable* playable = Checked<AnimationOffsetPlayable>(handle);
    if (playable == nullptr)
        return;
    // All four components go back in the order x, y, z, w, the order in which the setter stored
    // them.
    const float4 rotation = playable->GetRotation();
    *out = Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w);
}

void AnimationOffsetPlayable_SetRotationInternal_Injected(const PlayableHandle* handle, const Quaternionf* rotation)
{
    if (AnimationOffsetPlayable* playable = Checked<AnimationOffsetPlayable>(handle))
        playable->SetRotation(float4{rotation->x, rotation->y, rotation->z, rotation->w});
}

// --- AnimatorControllerPlayable ---

bool AnimatorControllerPlayable_CreateHandleInternal_Injected(const PlayableGraphHandle* graph, MonoObject* controller, PlayableHandle* out)
{
    PlayableGraph* native = Graph(graph);
    if (native == nullptr)
        return false;
    // As with clips, a null controller still gives a created playable and a true result; the
    // controller and the asset reference are then both null. The two are set from the same pointer
    // and must stay in step.
    RuntimeAnimatorController* target = NativeOrNull<RuntimeAnimatorController>(controller);
    AnimatorControllerPlayable* playable = Create<AnimatorControllerPlayable>(*native, out);
    playable->SetAnimatorController(target);
    playable->SetAssetReference(target);
    return true;
}

MonoObject* AnimatorControllerPlayable_GetAnimatorControllerInternal(const PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle);
    return playable != nullptr ? WrapperOrNull(playable->GetController()) : nullptr;
}

int32_t AnimatorControllerPlayable_GetLayerCountInternal(const PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle);
    return playable != nullptr ? playable->GetLayerCount() : 0;
}

ScriptingStringPtr AnimatorControllerPlayable_GetLayerNameInternal(const PlayableHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle);
    if (playable == nullptr)
        return nullptr;
    // The name is held in a local because the managed string is built from its buffer. The length
    // is passed along with the pointer, so the result does not depend on a search for the closing
    // zero.
    const EngineString name = playable->GetLayerName(layer);
    return NewManagedStringFromBuffer(name.c_str(), name.size());
}

int32_t AnimatorControllerPlayable_GetLayerIndexInternal(const PlayableHandle* handle, ScriptingStringPtr name)
{
    const EngineString text = Text(name);
    AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle);
    // The answer for a failed check is -1 and not 0, since 0 is the index of a real layer and a
    // script could go on to use it.
    return playable != nullptr ? playable->GetLayerIndex(text.c_str()) : -1;
}

float AnimatorControllerPlayable_GetLayerWeightInternal(const PlayableHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle);
    return playable != nullptr ? playable->GetLayerWeight(layer) : 0.0f;
}

void AnimatorControllerPlayable_SetLayerWeightInternal(const PlayableHandle* handle, int32_t layer, float weight)
{
    if (AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle))
        playable->SetLayerWeight(layer, weight);
}

// Common body of the two state info calls. The array is taken by reference to exactly nine words,
// which keeps its size known to the compiler: sizeof(out) is 36 bytes here, where a plain pointer
// parameter would give only the size of a pointer.
void StateInfo(const PlayableHandle* handle, int32_t layer, int32_t slot, uint32_t (&out)[9])
{
    // Zeroed before the check, so the script reads an all-zero record when the playable is not
    // found, and zeros in any word that GetAnimatorStateInfo leaves alone.
    std::memset(out, 0, sizeof(out));
    if (AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle))
        playable->GetAnimatorStateInfo(layer, slot, out);
}

void AnimatorControllerPlayable_GetCurrentAnimatorStateInfoInternal_Injected(const PlayableHandle* handle, int32_t layer, uint32_t (*out)[9])
{
    // Slot 0 asks for the current state and slot 1, in the call below, for the next one. The out
    // address points to the whole nine-word array, hence the dereference before it is passed on.
    StateInfo(handle, layer, 0, *out);
}

void AnimatorControllerPlayable_GetNextAnimatorStateInfoInternal_Injected(const PlayableHandle* handle, int32_t layer, uint32_t (*out)[9])
{
    StateInfo(handle, layer, 1, *out);
}

void AnimatorControllerPlayable_GetAnimatorTransitionInfoInternal_Injected(const PlayableHandle* handle, int32_t layer, uint32_t (*out)[8])
{
    // Same order as in StateInfo, but the transition record has eight words, so 32 bytes are
    // cleared. The two array sizes must match the structs that the scripts declare for them.
    std::memset(*out, 0, sizeof(*out));
    if (AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle))
        playable->GetAnimatorTransitionInfo(layer, *out);
}

int32_t AnimatorControllerPlayable_GetAnimatorClipInfoCountInternal(const PlayableHandle* handle, int32_t layer, bool current)
{
    AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle);
    return playable != nullptr ? playable->GetAnimatorClipInfoCount(layer, current) : 0;
}

// Gathers the clip infos of one layer into a temporary list and makes a new managed array from it.
// A failed check does not return early: the list stays empty and is converted all the same, so
// both paths end in the same conversion.
void* ClipInfos(const PlayableHandle* handle, int32_t layer, bool current)
{
    dynamic_array<AnimatorClipInfoEntry> infos(kMemTempAlloc);
    if (AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle))
        playable->GetAnimatorClipInfo(layer, current, infos);
    return ClipInfosToNewManagedArray(infos);
}

void* AnimatorControllerPlayable_GetCurrentAnimatorClipInfoInternal(const PlayableHandle* handle, int32_t layer)
{
    // The flag picks the side of a transition: true for the clips of the current state, false for
    // those of the next. GetAnimatorClipInfoCountInternal takes the same flag straight from the
    // script.
    return ClipInfos(handle, layer, true);
}

void* AnimatorControllerPlayable_GetNextAnimatorClipInfoInternal(const PlayableHandle* handle, int32_t layer)
{
    return ClipInfos(handle, layer, false);
}

ScriptingStringPtr AnimatorControllerPlayable_ResolveHashInternal(const PlayableHandle* handle, int32_t hash)
{
    AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle);
    if (playable == nullptr)
        return nullptr;
    // The script holds the hash as a signed number; the cast brings back the same 32 bits. A hash
    // of 0x80000000 reaches the script as -2147483648 and is 0x80000000 again here.
    const EngineString name = playable->ResolveHash(uint32_t(hash));
    return NewManagedStringFromBuffer(name.c_str(), name.size());
}

bool AnimatorControllerPlayable_IsInTransitionInternal(const PlayableHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle);
    return playable != nullptr && playable->IsInTransition(layer);
}

int32_t AnimatorControllerPlayable_GetParameterCountInternal(const PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle);
    if (playable == nullptr)
        return 0;
    // The count is taken by building the whole parameter list and reading its size, which agrees
    // with the length of the list behind GetParametersArrayInternal. The work is repeated on every
    // call, so a script loop does better to read the count once.
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    playable->GetParameters(parameters);
    return int32_t(parameters.size());
}

int32_t AnimatorControllerPlayable_StringToHash(ScriptingStringPtr name)
{
    // Needs no playable. The by-name parameter calls hash with the same function, so an id from
    // here reaches the same parameter through the ID calls as its name does through the String
    // calls. A null name gives 0.
    return HashManagedStringCRC32(name);
}

void AnimatorControllerPlayable_CrossFadeInFixedTimeInternal(const PlayableHandle* handle, int32_t state, float duration, int32_t layer, float fixedTime)
{
    // The four state calls differ only in what they hand to GotoState. Its last argument says
    // whether the time is fixed (true) or normalised (false), and the fourth is the fade duration.
    // Scripts pass state before layer while GotoState takes layer first, and a swapped pair would
    // still compile because the integers convert silently.
    if (AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle))
        playable->GotoState(layer, uint32_t(state), fixedTime, duration, 0.0f, true);
}

void AnimatorControllerPlayable_CrossFadeInternal(const PlayableHandle* handle, int32_t state, float duration, int32_t layer, float normalizedTime)
{
    if (AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle))
        playable->GotoState(layer, uint32_t(state), normalizedTime, duration, 0.0f, false);
}

void AnimatorControllerPlayable_PlayInFixedTimeInternal(const PlayableHandle* handle, int32_t state, int32_t layer, float fixedTime)
{
    // Playing is a cross fade with a duration of 0: a script's play of state S on layer 2 at fixed
    // time 0.5 becomes GotoState(2, S, 0.5, 0, 0, true).
    if (AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle))
        playable->GotoState(layer, uint32_t(state), fixedTime, 0.0f, 0.0f, true);
}

void AnimatorControllerPlayable_PlayInternal(const PlayableHandle* handle, int32_t state, int32_t layer, float normalizedTime)
{
    if (AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle))
        playable->GotoState(layer, uint32_t(state), normalizedTime, 0.0f, 0.0f, false);
}

bool AnimatorControllerPlayable_HasStateInternal(const PlayableHandle* handle, int32_t layer, int32_t state)
{
    AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle);
    // Here the script's order is layer and then state, the reverse of the play and cross fade
    // calls above.
    return playable != nullptr && playable->HasState(layer, uint32_t(state));
}

// One parameter call: by id, or by name (hashed, the name kept for the report). A playable that
// no longer lives is status 8 and is not touched.
template<class Operation>
int32_t Parameter(const PlayableHandle* handle, uint32_t id, const char* name, Operation operation)
{
    // LiveController is looked up on every call and the pointer is kept no longer than the call,
    // so a playable destroyed between two script calls is noticed by the second.
    AnimatorControllerPlayable* playable = LiveController(handle);
    if (playable == nullptr)
        return kParameterNoPlayable;
    // The operation runs exactly once and must return a status. Getters hand back their value
    // through a variable their lambda captures by reference, which leaves the return value free
    // for the status.
    const int32_t status = operation(*playable);
    if (status != kParameterDone && status != kParameterCurveStatus)
    {
        // The report uses the form in which the script named the parameter. The ID calls pass null
        // as the name, so their error can show only the number; the String calls always pass a
        // pointer, and then the id is not used for the report.
        if (name != nullptr)
            playable->ReportParameterErrorByName(status, name);
        else
            playable->ReportParameterError(status, id);
    }
    // The status is returned even after a report. The setters and getters drop it, while the curve
    // queries compare it with 16.
    return status;
}

// Writes four functions for one parameter type: set and get, each by name and by id. In the
// by-name forms the local text has to outlive the Parameter call, because the error report reads
// its buffer. Zero is the value a getter returns when there is no live playable or when the
// operation fails without writing; the variable starts with it, so it is never read uninitialised.
#define KAVRI_PARAMETER_PAIR(Setter, Getter, Type, Zero)                                                                     \
    void AnimatorControllerPlayable_##Setter##String(const PlayableHandle* handle, ScriptingStringPtr name, Type value)      \
    {                                                                                                                        \
        const EngineString text = Text(name);                                                                                \
        const uint32_t id = uint32_t(HashManagedStringCRC32(name));                                                          \
        Parameter(handle, id, text.c_str(), [&](AnimatorControllerPlayable& p) { return p.Setter(id, value); });             \
    }                                                                                                                        \
    void AnimatorControllerPlayable_##Setter##ID(const PlayableHandle* handle, int32_t id, Type value)                      \
    {                                                                                                                        \
        Parameter(handle, uint32_t(id), nullptr, [&](AnimatorControllerPlayable& p) { return p.Setter(uint32_t(id), value); }); \
    }                                                                                                                        \
    Type AnimatorControllerPlayable_##Getter##String(const PlayableHandle* handle, ScriptingStringPtr name)                 \
    {                                                                                                                        \
        const EngineString text = Text(name);                                                                                \
        const uint32_t id = uint32_t(HashManagedStringCRC32(name));                                                          \
        Type value = Zero;                                                                                                   \
        Parameter(handle, id, text.c_str(), [&](AnimatorControllerPlayable& p) { return p.Getter(id, value); });             \
        return value;                                                                                                        \
    }                                                                                                                        \
    Type AnimatorControllerPlayable_##Getter##ID(const PlayableHandle* handle, int32_t id)                                  \
    {                                                                                                                        \
        Type value = Zero;                                                                                                   \
        Parameter(handle, uint32_t(id), nullptr, [&](AnimatorControllerPlayable& p) { return p.Getter(uint32_t(id), value); }); \
        return value;                                                                                                        \
    }

// Each use makes four calls, twelve for the three types. The first line, for example, defines
// SetFloatString, SetFloatID, GetFloatString and GetFloatID with the class name in front. These
// pasted names must agree with the entries in the controller call list, or the tables do not
// compile.
KAVRI_PARAMETER_PAIR(SetFloat, GetFloat, float, 0.0f)
KAVRI_PARAMETER_PAIR(SetBool, GetBool, bool, false)
KAVRI_PARAMETER_PAIR(SetInteger, GetInteger, int32_t, 0)
#undef KAVRI_PARAMETER_PAIR

#define KAVRI_PARAMETER_TRIGGER(Operation)                                                                                   \
    void AnimatorControllerPlayable_##Operation##String(const PlayableHandle* handle, ScriptingStringPtr name)               \
    {                                                                                                                        \
        const EngineString text = Text(name);                                                                                \
        const uint32_t id = uint32_t(HashManagedStringCRC32(name));                                                          \
        Parameter(handle, id, text.c_str(), [&](AnimatorControllerPlayable& p) { return p.Operation(id); });                 \
    }                                                                                                                        \
    void AnimatorControllerPlayable_##Operation##ID(const PlayableHandle* handle, int32_t id)                               \
    {                                                                                                                        \
        Parameter(handle, uint32_t(id), nullptr, [&](AnimatorControllerPlayable& p) { return p.Operation(uint32_t(id)); });  \
    }

KAVRI_PARAMETER_TRIGGER(SetTrigger)
KAVRI_PARAMETER_TRIGGER(ResetTrigger)
#undef KAVRI_PARAMETER_TRIGGER

// Status 16 is true; 1 false; any other status is reported and false.
bool AnimatorControllerPlayable_IsParameterControlledByCurveString(const PlayableHandle* handle, ScriptingStringPtr name)
{
    // The text serves only the error report; the lookup goes by the hash taken from the managed
    // string itself.
    const EngineString text = Text(name);
    const uint32_t id = uint32_t(HashManagedStringCRC32(name));
    return Parameter(handle, id, text.c_str(), [&](AnimatorControllerPlayable& p) { return p.IsParameterControlledByCurve(id); }) == kParameterCurveStatus;
}

bool AnimatorControllerPlayable_IsParameterControlledByCurveID(const PlayableHandle* handle, int32_t id)
{
    // Comparing with 16 folds the other outcomes into false: 1 for a parameter no curve controls,
    // 8 for a playable that is gone, and any error that Parameter has already reported.
    return Parameter(handle, uint32_t(id), nullptr, [&](AnimatorControllerPlayable& p) { return p.IsParameterControlledByCurve(uint32_t(id)); }) == kParameterCurveStatus;
}

// The module's own two calls of the class (step 11): the clip infos into the caller's list, whose
// element array is reused while it is long enough, and the parameters.
void AnimatorControllerPlayable_INTERNAL_CALL_GetAnimatorClipInfoInternal(const PlayableHandle* handle, int32_t layer, bool current, MonoObject* list)
{
    // The playable is checked before the list is tested, so a bad handle raises even when the list
    // is null. A null list alone ends the call quietly. In both cases the list keeps its earlier
    // contents and is not emptied.
    AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle);
    if (playable == nullptr || list == nullptr)
        return;
    dynamic_array<AnimatorClipInfoEntry> infos(kMemTempAlloc);
    playable->GetAnimatorClipInfo(layer, current, infos);
    ClipInfosIntoManagedList(infos, list);
}

void* AnimatorControllerPlayable_INTERNAL_CALL_GetParametersArrayInternal(const PlayableHandle* handle)
{
    // A failed check returns null here, while the clip info calls still convert their empty list.
    // Managed code that reads the parameters has to allow for the null.
    AnimatorControllerPlayable* playable = Checked<AnimatorControllerPlayable>(handle);
    if (playable == nullptr)
        return nullptr;
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    playable->GetParameters(parameters);
    return AnimatorControllerParametersToManagedArray(AnimatorControllerParameterArrayClass(), parameters);
}

// --- AnimationPlayableOutput ---

MonoObject* AnimationPlayableOutput_InternalGetTarget(const PlayableOutputHandle* handle)
{
    AnimationPlayableOutput* output = Output(handle);
    return output != nullptr ? WrapperOrNull(output->GetTarget()) : nullptr;
}

void AnimationPlayableOutput_InternalSetTarget(const PlayableOutputHandle* handle, MonoObject* animator)
{
    // A null animator is passed on as a null target, which is how a script clears the target. The
    // handle is checked first, so the animator is not looked at when the output is missing.
    if (AnimationPlayableOutput* output = Output(handle))
        output->SetTarget(NativeOrNull<Animator>(animator));
}

// --- AnimationPlayableGraphExtensions ---

bool AnimationPlayableGraphExtensions_InternalCreateAnimationOutput(const PlayableGraphHandle* graph, ScriptingStringPtr name, PlayableOutputHandle* out)
{
    // The text is only needed for its hash: the output is given the hash of the name and not the
    // name itself.
    const EngineString text = Text(name);
    PlayableGraph* native = Graph(graph);
    if (native == nullptr)
        return false;
    // Memory and construction are separate steps: the block comes from the director's memory
    // label, aligned to 16 bytes, and placement new builds the output in it. Plain delete would
    // not match this allocation; removal goes through the graph's DestroyOutput.
    void* memory = KAVRI_MALLOC_ALIGNED(kMemDirector, sizeof(AnimationPlayableOutput), 16);
    AnimationPlayableOutput* output = new (memory) AnimationPlayableOutput(native, ComputeOutputNameHash(text.c_str()));
    // The output joins the graph before its handle is given to the script. From here on the graph
    // is what the script uses to count, find and destroy it.
    native->AddOutput(*output);
    *out = output->GetHandle();
    return true;
}

void AnimationPlayableGraphExtensions_InternalSyncUpdateAndTimeMode(const PlayableGraphHandle* graph, MonoObject* animator)
{
    // The animator is resolved first, so its exception comes before any check of the graph, and
    // neither graph setting has been touched by then. The pointer is used below without a null
    // test.
    Animator* native = NativeOrRaise<Animator>(animator);
    PlayableGraph* target = Graph(graph);
    if (target == nullptr)
        return;
    const int32_t mode = native->GetUpdateMode();
    // Both graph settings follow from the one update mode. Mode 0 gives time mode 1 and phase 3,
    // mode 1 gives time mode 1 and phase 0, and mode 2 gives time mode 2 and phase 3. A mode
    // outside these behaves like 0.
    target->SetTimeUpdateMode(mode == 2 ? 2 : 1);
    target->SetUpdatePhase(mode == 1 ? 0 : 3);
}

void AnimationPlayableGraphExtensions_InternalDestroyOutput(const PlayableGraphHandle* graph, const PlayableOutputHandle* output)
{
    // The checks run from left to right: the graph, then the null test, and only then the
    // dereference for CheckValid. The handle does not go through Output, so an output of any kind
    // is accepted here and not only animation outputs.
    PlayableGraph* native = Graph(graph);
    if (native == nullptr || output == nullptr || !PlayableOutputHandle::CheckValid(*output))
        return;
    native->DestroyOutput(*output->Resolve());
}

int32_t AnimationPlayableGraphExtensions_InternalAnimationOutputCount(const PlayableGraphHandle* graph)
{
    PlayableGraph* native = Graph(graph);
    // Count and lookup use the same kind constant, so a script can walk the animation outputs by
    // asking for the count and then for each index below it. A failed graph check counts as 0 and
    // the walk does not start.
    return native != nullptr ? native->GetOutputCountByKind(kPlayableOutputAnimation) : 0;
}

bool AnimationPlayableGraphExtensions_InternalGetAnimationOutput(const PlayableGraphHandle* graph, int32_t index, PlayableOutputHandle* out)
{
    PlayableGraph* native = Graph(graph);
    if (native == nullptr)
        return false;
    // The index is not checked here; a null result is how a lookup that found nothing shows. The
    // call then returns false and leaves the caller's handle unwritten.
    PlayableOutput* output = native->GetOutputByKind(kPlayableOutputAnimation, index);
    if (output == nullptr)
        return false;
    *out = output->GetHandle();
    return true;
}

// Erases the function's type so that calls with different signatures fit in one table. After this
// the compiler can no longer compare a function with its managed declaration, so a changed
// parameter list must be changed on both sides by hand.
template<class F>
const void* Call(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Builds the full registration name from the two tokens, so X(AnimationMixerPlayable,
// CreateHandleInternal_Injected) becomes
// "KavriEngine.Animations.AnimationMixerPlayable::CreateHandleInternal_Injected". The comma
// belongs to the macro, which is why the lists carry none and the tables can put nullptr straight
// after them.
#define KAVRI_NAME(klass, method) "KavriEngine.Animations." #klass "::" #method,
// Pastes the same two tokens with an underscore into the name of the C++ function. A renamed
// function breaks the build here, but renaming both it and its entry also changes the name the
// scripts bind to.
#define KAVRI_FUNCTION(klass, method) Call(klass##_##method),

// Each list is expanded twice, once with KAVRI_NAME and once with KAVRI_FUNCTION, so a name and
// its function always land at the same index. A new call needs one line here; writing the two
// tables by hand would let them drift apart and bind a name to the wrong function.
#define KAVRI_CONTROLLER_PLAYABLE_CALLS(X)                              \
    X(AnimatorControllerPlayable, CreateHandleInternal_Injected)        \
    X(AnimatorControllerPlayable, GetAnimatorControllerInternal)        \
    X(AnimatorControllerPlayable, GetLayerCountInternal)                \
    X(AnimatorControllerPlayable, GetLayerNameInternal)                 \
    X(AnimatorControllerPlayable, GetLayerIndexInternal)                \
    X(AnimatorControllerPlayable, GetLayerWeightInternal)               \
    X(AnimatorControllerPlayable, SetLayerWeightInternal)               \
    X(AnimatorControllerPlayable, GetCurrentAnimatorStateInfoInternal_Injected) \
    X(AnimatorControllerPlayable, GetNextAnimatorStateInfoInternal_Injected) \
    X(AnimatorControllerPlayable, GetAnimatorTransitionInfoInternal_Injected) \
    X(AnimatorControllerPlayable, GetAnimatorClipInfoCountInternal)     \
    X(AnimatorControllerPlayable, GetCurrentAnimatorClipInfoInternal)   \
    X(AnimatorControllerPlayable, GetNextAnimatorClipInfoInternal)      \
    X(AnimatorControllerPlayable, ResolveHashInternal)                  \
    X(AnimatorControllerPlayable, IsInTransitionInternal)               \
    X(AnimatorControllerPlayable, GetParameterCountInternal)            \
    X(AnimatorControllerPlayable, StringToHash)                         \
    X(AnimatorControllerPlayable, CrossFadeInFixedTimeInternal)         \
    X(AnimatorControllerPlayable, CrossFadeInternal)                    \
    X(AnimatorControllerPlayable, PlayInFixedTimeInternal)              \
    X(AnimatorControllerPlayable, PlayInternal)                         \
    X(AnimatorControllerPlayable, HasStateInternal)                     \
    X(AnimatorControllerPlayable, SetFloatString)                       \
    X(AnimatorControllerPlayable, SetFloatID)                           \
    X(AnimatorControllerPlayable, GetFloatString)                       \
    X(AnimatorControllerPlayable, GetFloatID)                           \
    X(AnimatorControllerPlayable, SetBoolString)                        \
    X(AnimatorControllerPlayable, SetBoolID)                            \
    X(AnimatorControllerPlayable, GetBoolString)                        \
    X(AnimatorControllerPlayable, GetBoolID)                            \
    X(AnimatorControllerPlayable, SetIntegerString)                     \
    X(AnimatorControllerPlayable, SetIntegerID)                         \
    X(AnimatorControllerPlayable, GetIntegerString)                     \
    X(AnimatorControllerPlayable, GetIntegerID)                         \
    X(AnimatorControllerPlayable, SetTriggerString)                     \
    X(AnimatorControllerPlayable, SetTriggerID)                         \
    X(AnimatorControllerPlayable, ResetTriggerString)                   \
    X(AnimatorControllerPlayable, ResetTriggerID)                       \
    X(AnimatorControllerPlayable, IsParameterControlledByCurveString)   \
    X(AnimatorControllerPlayable, IsParameterControlledByCurveID)

#define KAVRI_MIXER_CALLS(X) X(AnimationMixerPlayable, CreateHandleInternal_Injected)
#define KAVRI_MOTION_X_CALLS(X) X(AnimationMotionXToDeltaPlayable, CreateHandleInternal_Injected)
// The entries are registered from top to bottom, and the tests' recorder sees them in that order,
// so moving a line changes the recorded sequence.
#define KAVRI_GRAPH_CALLS(X)                                                \
    X(AnimationPlayableGraphExtensions, InternalCreateAnimationOutput)      \
    X(AnimationPlayableGraphExtensions, InternalSyncUpdateAndTimeMode)      \
    X(AnimationPlayableGraphExtensions, InternalDestroyOutput)              \
    X(AnimationPlayableGraphExtensions, InternalAnimationOutputCount)       \
    X(AnimationPlayableGraphExtensions, InternalGetAnimationOutput)
#define KAVRI_CLIP_CALLS(X)                                          \
    X(AnimationClipPlayable, CreateHandleInternal_Injected)          \
    X(AnimationClipPlayable, GetAnimationClipInternal)               \
    X(AnimationClipPlayable, GetApplyFootIKInternal)                 \
    X(AnimationClipPlayable, SetApplyFootIKInternal)                 \
    X(AnimationClipPlayable, GetRemoveStartOffsetInternal)           \
    X(AnimationClipPlayable, SetRemoveStartOffsetInternal)
#define KAVRI_OFFSET_CALLS(X)                                        \
    X(AnimationOffsetPlayable, CreateHandleInternal_Injected)        \
    X(AnimationOffsetPlayable, GetPositionInternal_Injected)         \
    X(AnimationOffsetPlayable, SetPositionInternal_Injected)         \
    X(AnimationOffsetPlayable, GetRotationInternal_Injected)         \
    X(AnimationOffsetPlayable, SetRotationInternal_Injected)
#define KAVRI_LAYER_MIXER_CALLS(X)                                   \
    X(AnimationLayerMixerPlayable, CreateHandleInternal_Injected)    \
    X(AnimationLayerMixerPlayable, IsLayerAdditiveInternal)          \
    X(AnimationLayerMixerPlayable, SetLayerAdditiveInternal)         \
    X(AnimationLayerMixerPlayable, SetLayerMaskFromAvatarMaskInternal)
#define KAVRI_OUTPUT_CALLS(X)                                        \
    X(AnimationPlayableOutput, InternalGetTarget)                    \
    X(AnimationPlayableOutput, InternalSetTarget)

// The closing nullptr is what ends the loop in RegisterGroup. Without it the loop would read past
// the table.
const char* const kControllerNames[] = {KAVRI_CONTROLLER_PLAYABLE_CALLS(KAVRI_NAME) nullptr};
// Has no closing null: it is read only at indices where the name table has an entry. Call is not
// constexpr, so this table may be filled during static initialisation, and registration must not
// be started from another source file's static initialiser.
const void* const kControllerFunctions[] = {KAVRI_CONTROLLER_PLAYABLE_CALLS(KAVRI_FUNCTION)};
// Counts functions only, as the name table has one more entry for its end mark. Adding or removing
// a controller call means changing the 40 here too.
static_assert(sizeof(kControllerFunctions) / sizeof(void*) == 40, "the controller playable's 40 calls");
const char* const kMixerNames[] = {KAVRI_MIXER_CALLS(KAVRI_NAME) nullptr};
const void* const kMixerFunctions[] = {KAVRI_MIXER_CALLS(KAVRI_FUNCTION)};
const char* const kMotionXNames[] = {KAVRI_MOTION_X_CALLS(KAVRI_NAME) nullptr};
const void* const kMotionXFunctions[] = {KAVRI_MOTION_X_CALLS(KAVRI_FUNCTION)};
const char* const kGraphNames[] = {KAVRI_GRAPH_CALLS(KAVRI_NAME) nullptr};
const void* const kGraphFunctions[] = {KAVRI_GRAPH_CALLS(KAVRI_FUNCTION)};
const char* const kClipNames[] = {KAVRI_CLIP_CALLS(KAVRI_NAME) nullptr};
const void* const kClipFunctions[] = {KAVRI_CLIP_CALLS(KAVRI_FUNCTION)};
// The playable extensions' one call is the playable core's; its group keeps its place empty.
const char* const kExtensionNames[] = {nullptr};
// The entry is never read, because the name table ends at once and RegisterAnimationCallGroup only
// records an empty step 18. It is there because an array cannot have zero elements.
const void* const kExtensionFunctions[] = {nullptr};
const char* const kOffsetNames[] = {KAVRI_OFFSET_CALLS(KAVRI_NAME) nullptr};
const void* const kOffsetFunctions[] = {KAVRI_OFFSET_CALLS(KAVRI_FUNCTION)};
const char* const kLayerMixerNames[] = {KAVRI_LAYER_MIXER_CALLS(KAVRI_NAME) nullptr};
const void* const kLayerMixerFunctions[] = {KAVRI_LAYER_MIXER_CALLS(KAVRI_FUNCTION)};
const char* const kOutputNames[] = {KAVRI_OUTPUT_CALLS(KAVRI_NAME) nullptr};
const void* const kOutputFunctions[] = {KAVRI_OUTPUT_CALLS(KAVRI_FUNCTION)};

// Runs parallel to kAnimationPlayableGroupNames: the same position in both must belong to the same
// class. With the size written out as 9, an extra entry fails to compile, but a forgotten one
// would leave a null at the end.
const void* const* const kGroupFunctions[9] = {kControllerFunctions, kMixerFunctions, kMotionXFunctions, kGraphFunctions, kClipFunctions,
    kExtensionFunctions, kOffsetFunctions, kLayerMixerFunctions, kOutputFunctions};
}

// The position of a group decides its step, counted from 13: the controller is 0 and step 13, the
// clips are 4 and step 17, the outputs are 8 and step 21. Reordering needs the same change in
// kGroupFunctions and in the index each Register function passes.
const char* const* const kAnimationPlayableGroupNames[9] = {kControllerNames, kMixerNames, kMotionXNames, kGraphNames, kClipNames,
    kExtensionNames, kOffsetNames, kLayerMixerNames, kOutputNames};

namespace
{
// Maps an index from 0 to 8 to its step and its pair of tables. The index is not checked, and the
// nine functions below are its callers, each with a fixed number.
void RegisterPlayableGroup(int index)
{
    RegisterAnimationCallGroup(kAnimationRegistrationFirstPlayableStep + index, kAnimationPlayableGroupNames[index], kGroupFunctions[index]);
}
}

// The indices follow the order in which RegisterAnimationModuleInternalCalls makes these nine
// calls, so the steps come out as 13 to 21 without a gap. Calling them in another order would keep
// the step numbers but change the sequence of registration.
void RegisterAnimatorControllerPlayableBindings() { RegisterPlayableGroup(0); }
void RegisterAnimationMixerPlayableBindings() { RegisterPlayableGroup(1); }
void RegisterAnimationMotionXToDeltaPlayableBindings() { RegisterPlayableGroup(2); }
void RegisterAnimationPlayableGraphExtensionsBindings() { RegisterPlayableGroup(3); }
void RegisterAnimationClipPlayableBindings() { RegisterPlayableGroup(4); }
void RegisterAnimationPlayableExtensionsBindings() { RegisterPlayableGroup(5); }
void RegisterAnimationOffsetPlayableBindings() { RegisterPlayableGroup(6); }
void RegisterAnimationLayerMixerPlayableBindings() { RegisterPlayableGroup(7); }
void RegisterAnimationPlayableOutputBindings() { RegisterPlayableGroup(8); }

// Registered as step 11, ahead of the same class's forty calls in step 13. These two tables are
// written by hand, so the order of the names has to be kept equal to that of the functions below.
const char* const kControllerPlayableModuleCallNames[] = {
    "KavriEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetAnimatorClipInfoInternal",
    "KavriEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetParametersArrayInternal",
    nullptr,
};
// Two functions for the two names above. A name added without its function would make
// RegisterGroup read beyond the end of this table.
const void* const kControllerPlayableModuleCallFunctions[] = {
    Call(AnimatorControllerPlayable_INTERNAL_CALL_GetAnimatorClipInfoInternal),
    Call(AnimatorControllerPlayable_INTERNAL_CALL_GetParametersArrayInternal),
};
