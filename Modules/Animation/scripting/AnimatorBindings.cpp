// The managed Animator's internal calls. Every call converts its arguments before it checks
// `this` (a null or destroyed Animator raises NullReferenceException with an empty message);
// parameter failures never raise: the failure texts are built for nobody and a failed read gives
// 0, 0.0 or false.
#include "Modules/Animation/scripting/AnimatorBindings.h"

#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/animator/TransformHierarchyOptimization.h"
#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/avatars/HumanTrait.h"
#include "Modules/Animation/bindings/AnimatorGenericBindings.h"
#include "Modules/Animation/controllers/AnimatorControllerParameter.h"
#include "Modules/Animation/controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/MotionOutput.h"
#include "Modules/Animation/scripting/AnimationModuleRegistration.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Modules/Animation/scripting/ClipInfoScripting.h"
#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Scene/Transform.h"

#include <cstdint>
#include <cstring>

namespace
{
// The Animator's parameter status of a curve-driven parameter.
constexpr int32_t kParameterControlledByCurve = 16;
// Behaviour wrappers up to this many bytes are gathered on the stack.
constexpr size_t kStackListBytes = 2000;

// Callers dereference the result without a null check, so the raise for a null or destroyed
// Animator must leave the calling function. Put anything that has to happen before that raise,
// such as converting arguments, ahead of the call to this function.
Animator* Self(MonoObject* self)
{
    return NativeOrRaise<Animator>(self);
}

// The managed target-matching weights: position per axis, then rotation.
struct ManagedMatchTargetWeightMask
{
    // MatchTarget reads this struct straight from the script's memory through a pointer, so the
    // field order and sizes must stay those of the managed struct: three position floats, then one
    // rotation float.
    Vector3f position;
    float rotation;
};

// The Transform argument's native object; null for null or destroyed.
Transform* TransformArgument(MonoObject* transform)
{
    // A missing Transform is no error at this level: the null goes on to the Animator, unlike a
    // missing `this`, which raises.
    return NativeOrNull<Transform>(transform);
}

// A human bone id in the scripts' order as the avatar's bone index.
int32_t BoneOfHumanId(int32_t humanId)
{
    // The mapping needs no Animator, so callers run it before they resolve `this`.
    return HumanTrait::BoneIndexFromHumanId(humanId);
}

// A System.Type argument's class; a null type raises "(null)".
MonoClass* TypeArgument(MonoObject* type)
{
    // This has to come first, because the class lookup below is only meant to see a real type
    // object.
    RequireNonNull(type);
    return GetClassOfSystemType(type);
}

// Each behaviour id as its wrapper in a new array of the class; a behaviour without a wrapper
// raises "(null)".
MonoArray* BehaviourArray(const dynamic_array<int32_t>& ids, MonoClass* klass)
{
    // Works in two passes: first every id is turned into its wrapper in a plain list, then the
    // managed array is allocated and filled. A behaviour without a wrapper therefore raises before
    // any array exists, and no half-filled array can reach a script.
    const size_t count = ids.size();
    // With 8-byte pointers this holds 2000 / 8 = 250 entries. It is not initialised, so only the
    // first `count` entries may be read, and only after the loop below has written them.
    MonoObject* stackList[kStackListBytes / sizeof(MonoObject*)];
    dynamic_array<MonoObject*> heapList(kMemTempAlloc);
    MonoObject** list = stackList;
    // The comparison is >=, so the list moves to the heap one entry before the stack would be too
    // small: with 8-byte pointers, 249 ids take 1992 bytes and stay on the stack, while 250 ids
    // take exactly 2000 and go to the heap. The stack list can therefore never overflow.
    if (count * sizeof(MonoObject*) >= kStackListBytes)
    {
        // Leaving the new entries uninitialised is fine because the loop below writes every one of
        // them before the second pass reads any.
        heapList.resize_uninitialized(count);
        list = heapList.data();
    }
    for (size_t i = 0; i < count; ++i)
    {
        list[i] = WrapperOfInstanceID(ids[i]);
        if (list[i] == nullptr)
        {
            // Released by hand before the raise, because control does not come back here
            // afterwards to do it. When the stack list is in use the heap list is empty and there
            // is nothing to give back.
            heapList.clear_dealloc();
            // The constant null argument makes this raise every time. The loop must not go on
            // after it, since `list` may point into the heap list that was just released.
            RaiseNullReferenceIfNull(nullptr);
        }
    }
    // The elements are references, so the element size is that of a pointer, whatever the class.
    // With no ids this still asks for an array of length 0, so a script gets an empty array and
    // not null.
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(klass), sizeof(MonoObject*), uint32_t(count));
    if (array == nullptr)
        return nullptr;
    // Each reference is stored on its own through StoreManagedReference and not with a block copy,
    // because a garbage collector may need to be told about references written into managed
    // memory. Keep it that way if this loop is changed.
    for (size_t i = 0; i < count; ++i)
        StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, uint32_t(i), sizeof(MonoObject*))), list[i]);
    return static_cast<MonoArray*>(array);
}

// --- 0: AnimatorClipInfo ---
MonoObject* AnimatorClipInfo_ClipInstanceToScriptingObject(int32_t instanceID)
{
    // Id 0 stands for no clip and skips the lookup. Any other id returns what the lookup gives,
    // and a null from it is passed on, where BehaviourArray would raise.
    return instanceID != 0 ? WrapperOfInstanceID(instanceID) : nullptr;
}

// --- 1-24: avatar queries, root motion and stored settings ---
bool Animator_get_isOptimizable(MonoObject* self)
{
    // The dereference relies on Self having raised already for a null or destroyed Animator.
    return IsAnimatorOptimizable(*Self(self));
}

bool Animator_get_isHuman(MonoObject* self)
{
    return Self(self)->IsHuman();
}

bool Animator_get_hasRootMotion(MonoObject* self)
{
    return Self(self)->HasRootMotion();
}

bool Animator_get_isRootPositionOrRotationControlledByCurves(MonoObject* self)
{
    // No generic bindings means that no curve drives the root, so the answer is false. Otherwise
    // one bound slot is enough: -1 marks an unbound slot and 0 is a valid one, so a position slot
    // of -1 with a rotation slot of 0 gives true.
    const AnimatorGenericBindings* bindings = Self(self)->GetGenericBindings();
    return bindings != nullptr && (bindings->rootPositionSlot != -1 || bindings->rootRotationSlot != -1);
}

float Animator_get_humanScale(MonoObject* self)
{
    return Self(self)->GetHumanScale();
}

bool Animator_get_isInitialized(MonoObject* self)
{
    return Self(self)->IsInitialized();
}

// Vectors and quaternions go back through an out pointer instead of a return value. Self runs
// before the store, so when it raises the caller's variable keeps its old content. The other
// INTERNAL getters of this shape work the same way.
void Animator_INTERNAL_get_deltaPosition(MonoObject* self, Vector3f* out)
{
    *out = Self(self)->GetDeltaPosition();
}

void Animator_INTERNAL_get_deltaRotation(MonoObject* self, Quaternionf* out)
{
    *out = Self(self)->GetDeltaRotation();
}

void Animator_INTERNAL_get_velocity(MonoObject* self, Vector3f* out)
{
    *out = Self(self)->GetVelocity();
}

void Animator_INTERNAL_get_angularVelocity(MonoObject* self, Vector3f* out)
{
    *out = Self(self)->GetAngularVelocity();
}

void Animator_INTERNAL_get_rootPosition(MonoObject* self, Vector3f* out)
{
    *out = Self(self)->GetRootPosition();
}

void Animator_INTERNAL_set_rootPosition(MonoObject* self, const Vector3f* value)
{
    // The value is read through the caller's pointer before `this` is resolved, which keeps the
    // file's order of arguments first. The Animator then works from this local copy and not from
    // the script's memory. The other setters that take a pointer follow the same pattern.
    const Vector3f position = *value;
    Self(self)->SetRootPosition(position);
}

void Animator_INTERNAL_get_rootRotation(MonoObject* self, Quaternionf* out)
{
    *out = Self(self)->GetRootRotation();
}

void Animator_INTERNAL_set_rootRotation(MonoObject* self, const Quaternionf* value)
{
    const Quaternionf rotation = *value;
    Self(self)->SetRootRotation(rotation);
}

bool Animator_get_applyRootMotion(MonoObject* self)
{
    return Self(self)->GetApplyRootMotion();
}

void Animator_set_applyRootMotion(MonoObject* self, bool apply)
{
    Self(self)->SetApplyRootMotion(apply);
}

bool Animator_get_linearVelocityBlending(MonoObject* self)
{
    return Self(self)->GetLinearVelocityBlending();
}

void Animator_set_linearVelocityBlending(MonoObject* self, bool blend)
{
    Self(self)->SetLinearVelocityBlending(blend);
}

int32_t Animator_get_updateMode(MonoObject* self)
{
    // The managed enum travels as a plain 32-bit integer in both directions, and neither this
    // getter nor its setter checks the range.
    return Self(self)->GetUpdateMode();
}

void Animator_set_updateMode(MonoObject* self, int32_t mode)
{
    Self(self)->SetUpdateMode(mode);
}

bool Animator_get_hasTransformHierarchy(MonoObject* self)
{
    return Self(self)->GetHasTransformHierarchy();
}

bool Animator_get_allowConstantClipSamplingOptimization(MonoObject* self)
{
    return Self(self)->GetAllowConstantClipSamplingOptimization();
}

void Animator_set_allowConstantClipSamplingOptimization(MonoObject* self, bool allow)
{
    Self(self)->SetAllowConstantClipSamplingOptimization(allow);
}

float Animator_get_gravityWeight(MonoObject* self)
{
    // The order of the tests matters: `initialized` comes first, then each pointer is checked
    // before the next one is reached through it. A script cannot tell the 0.0 of a missing motion
    // output from a real gravity weight of 0.0.
    const AnimatorAvatarData& data = Self(self)->GetAvatarData();
    if (!data.initialized || data.avatarOutput == nullptr || data.avatarOutput->m_MotionOutput == nullptr)
        return 0.0f;
    return data.avatarOutput->m_MotionOutput->m_GravityWeight;
}

// --- 25-43: body, goals, hints, look-at and bones ---
void Animator_INTERNAL_CALL_GetBodyPositionInternal(MonoObject* self, Vector3f* out)
{
    *out = Self(self)->GetBodyPosition();
}

void Animator_INTERNAL_CALL_SetBodyPositionInternal(MonoObject* self, const Vector3f* value)
{
    // Copied first for the same reason as the root position: the argument is converted before
    // `this` is checked.
    const Vector3f position = *value;
    Self(self)->SetBodyPosition(position);
}

void Animator_INTERNAL_CALL_GetBodyRotationInternal(MonoObject* self, Quaternionf* out)
{
    *out = Self(self)->GetBodyRotation();
}

void Animator_INTERNAL_CALL_SetBodyRotationInternal(MonoObject* self, const Quaternionf* value)
{
    const Quaternionf rotation = *value;
    Self(self)->SetBodyRotation(rotation);
}

// The goal index goes to the Animator as the script gave it, with no range check in this layer.
// The same holds for the hint index of the calls further down.
void Animator_INTERNAL_CALL_GetIKPositionInternal(MonoObject* self, int32_t goal, Vector3f* out)
{
    *out = Self(self)->GetGoalPosition(goal);
}

void Animator_INTERNAL_CALL_SetIKPositionInternal(MonoObject* self, int32_t goal, const Vector3f* value)
{
    // Only the position is set here. Its weight has its own call, so a script sets the two
    // separately, and the same goes for rotations and hints.
    const Vector3f position = *value;
    Self(self)->SetGoalPosition(goal, position);
}

void Animator_INTERNAL_CALL_GetIKRotationInternal(MonoObject* self, int32_t goal, Quaternionf* out)
{
    *out = Self(self)->GetGoalRotation(goal);
}

void Animator_INTERNAL_CALL_SetIKRotationInternal(MonoObject* self, int32_t goal, const Quaternionf* value)
{
    const Quaternionf rotation = *value;
    Self(self)->SetGoalRotation(goal, rotation);
}

float Animator_GetIKPositionWeightInternal(MonoObject* self, int32_t goal)
{
    return Self(self)->GetGoalWeightPosition(goal);
}

void Animator_SetIKPositionWeightInternal(MonoObject* self, int32_t goal, float weight)
{
    Self(self)->SetGoalWeightPosition(goal, weight);
}

float Animator_GetIKRotationWeightInternal(MonoObject* self, int32_t goal)
{
    return Self(self)->GetGoalWeightRotation(goal);
}

void Animator_SetIKRotationWeightInternal(MonoObject* self, int32_t goal, float weight)
{
    Self(self)->SetGoalWeightRotation(goal, weight);
}

void Animator_INTERNAL_CALL_GetIKHintPositionInternal(MonoObject* self, int32_t hint, Vector3f* out)
{
    *out = Self(self)->GetHintPosition(hint);
}

void Animator_INTERNAL_CALL_SetIKHintPositionInternal(MonoObject* self, int32_t hint, const Vector3f* value)
{
    const Vector3f position = *value;
    Self(self)->SetHintPosition(hint, position);
}

float Animator_GetHintWeightPositionInternal(MonoObject* self, int32_t hint)
{
    return Self(self)->GetHintWeightPosition(hint);
}

void Animator_SetIKHintPositionWeightInternal(MonoObject* self, int32_t hint, float weight)
{
    Self(self)->SetHintWeightPosition(hint, weight);
}

void Animator_INTERNAL_CALL_SetLookAtPositionInternal(MonoObject* self, const Vector3f* value)
{
    const Vector3f position = *value;
    Self(self)->SetLookAtPosition(position);
}

// Body, head and eyes scaled by the overall weight; the clamp as given. `this` is checked again
// before each step.
void Animator_SetLookAtWeightInternal(MonoObject* self, float weight, float body, float head, float eyes, float clamp)
{
    // The overall weight is folded into three components here, so the Animator never receives it
    // as a value of its own. With weight 0.5, body 0.2, head 1.0 and eyes 0.0, the stored
    // components are 0.1, 0.5 and 0.0.
    Self(self)->SetLookAtWeightComponent(kLookAtBody, body * weight);
    Self(self)->SetLookAtWeightComponent(kLookAtHead, head * weight);
    Self(self)->SetLookAtWeightComponent(kLookAtEyes, weight * eyes);
    // The clamp is not multiplied by the weight: with weight 0 the other three components become 0
    // for ordinary inputs, but the clamp is still stored as the script gave it.
    Self(self)->SetLookAtWeightComponent(kLookAtClamp, clamp);
}

void Animator_INTERNAL_CALL_SetBoneLocalRotationInternal(MonoObject* self, int32_t humanBoneId, const Quaternionf* value)
{
    // The script's bone id must be mapped first, because the Animator takes the avatar's bone
    // index here and not the human id. GetBoneTransformInternal does the same mapping.
    const int32_t bone = BoneOfHumanId(humanBoneId);
    const Quaternionf rotation = *value;
    Self(self)->SetBoneLocalRotation(bone, rotation);
}

// --- 44-48: behaviours and feet ---
MonoObject* Animator_GetBehaviour(MonoObject* self, MonoObject* type)
{
    // The type is resolved before `this`, so with both a null type and a destroyed Animator the
    // script sees the "(null)" exception of the type and not the empty message of the Animator.
    MonoClass* klass = TypeArgument(type);
    return GetOrCreateScriptingWrapper(Self(self)->GetBehaviour(klass));
}

MonoArray* Animator_InternalGetBehaviours(MonoObject* self, MonoObject* type)
{
    // The class is used twice: the Animator selects the behaviours by it, and it becomes the
    // element class of the returned array.
    MonoClass* klass = TypeArgument(type);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Self(self)->GetBehaviours(klass, ids);
    return BehaviourArray(ids, klass);
}

MonoArray* Animator_InternalGetBehavioursByKey(MonoObject* self, int32_t fullPathHash, int32_t layer, MonoObject* type)
{
    MonoClass* klass = TypeArgument(type);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // Here the class plays no part in the search, which goes by state hash and layer alone. It
    // only sets the element class of the array, so a script-side caller must ask for a class that
    // suits whatever behaviours the state holds.
    Self(self)->GetBehavioursByKey(fullPathHash, layer, ids);
    return BehaviourArray(ids, klass);
}

bool Animator_get_stabilizeFeet(MonoObject* self)
{
    return Self(self)->GetStabilizeFeet();
}

void Animator_set_stabilizeFeet(MonoObject* self, bool stabilize)
{
    Self(self)->SetStabilizeFeet(stabilize);
}

// --- 49-64: layers, states, clips and parameters ---
int32_t Animator_get_layerCount(MonoObject* self)
{
    return Self(self)->GetLayerCount();
}

ScriptingStringPtr Animator_GetLayerName(MonoObject* self, int32_t layer)
{
    // The engine string is turned into a new managed string on each call, so a script that needs
    // the name often does better to keep it.
    return NewManagedStringFromEngineString(Self(self)->GetLayerName(layer));
}

int32_t Animator_GetLayerIndex(MonoObject* self, ScriptingStringPtr name)
{
    // The native copy of the name has to outlive the search, because GetLayerIndex receives only a
    // pointer to its characters. Passing the c_str() of a temporary stored in a variable would
    // leave that pointer dangling.
    const EngineString text = ManagedStringToString(name);
    return Self(self)->GetLayerIndex(text.c_str());
}

float Animator_GetLayerWeight(MonoObject* self, int32_t layer)
{
    const Animator* animator = Self(self);
    // -1.0 says that there is no output or no controller playable to read a weight from, which a
    // script can tell apart from a layer whose weight is 0.0. Both lists are tested before the
    // layer is looked at, so the layer number makes no difference in that case.
    if (animator->GetOutputs().empty() || animator->GetControllerPlayables().empty())
        return -1.0f;
    return animator->GetLayerWeight(layer);
}

void Animator_SetLayerWeight(MonoObject* self, int32_t layer, float weight)
{
    Self(self)->SetLayerWeight(layer, weight);
}

AnimatorStateInfoScripting Animator_GetCurrentAnimatorStateInfo(MonoObject* self, int32_t layer)
{
    // Cleared first, so that whatever words the Animator does not write reach the script as zeros
    // and not as stack garbage. The next-state call relies on the same clearing.
    AnimatorStateInfoScripting result = {};
    Self(self)->GetCurrentAnimatorStateInfo(layer, result.words);
    return result;
}

AnimatorStateInfoScripting Animator_GetNextAnimatorStateInfo(MonoObject* self, int32_t layer)
{
    AnimatorStateInfoScripting result = {};
    Self(self)->GetNextAnimatorStateInfo(layer, result.words);
    return result;
}

void Animator_GetAnimatorTransitionInfo(MonoObject* self, int32_t layer, uint32_t (*out)[8])
{
    // The eight words are written straight into the caller's memory. There is no cleared local in
    // between, as there is for the state infos, so this layer does not reset the words beforehand.
    Self(self)->GetAnimatorTransitionInfo(layer, *out);
}

int32_t Animator_GetCurrentAnimatorClipInfoCount(MonoObject* self, int32_t layer)
{
    // The flag selects the side of a transition: false reads the clips of the current state, true
    // those of the next one. The four calls that count or return clips differ in this flag alone
    // within each pair.
    return Self(self)->GetAnimatorClipInfoCount(layer, false);
}

MonoArray* Animator_GetCurrentAnimatorClipInfo(MonoObject* self, int32_t layer)
{
    // The entries are gathered in temporary native memory first and only then converted, so the
    // managed array can be made once with its final size.
    dynamic_array<AnimatorClipInfoEntry> infos(kMemTempAlloc);
    Self(self)->GetAnimatorClipInfo(layer, false, infos);
    return ClipInfosToNewManagedArray(infos);
}

void Animator_GetAnimatorClipInfoInternal(MonoObject* self, int32_t layer, bool current, MonoObject* list)
{
    dynamic_array<AnimatorClipInfoEntry> infos(kMemTempAlloc);
    // The flag is turned round on purpose: the script says whether it wants the current state,
    // while the Animator asks whether it should take the next one. A script's `current` of true
    // thus becomes false here, the same value that GetCurrentAnimatorClipInfo passes.
    Self(self)->GetAnimatorClipInfo(layer, !current, infos);
    // The results go into the list that the script supplied, where the two array-returning calls
    // make a new array each time.
    ClipInfosIntoManagedList(infos, list);
}

int32_t Animator_GetNextAnimatorClipInfoCount(MonoObject* self, int32_t layer)
{
    return Self(self)->GetAnimatorClipInfoCount(layer, true);
}

MonoArray* Animator_GetNextAnimatorClipInfo(MonoObject* self, int32_t layer)
{
    dynamic_array<AnimatorClipInfoEntry> infos(kMemTempAlloc);
    Self(self)->GetAnimatorClipInfo(layer, true, infos);
    return ClipInfosToNewManagedArray(infos);
}

bool Animator_IsInTransition(MonoObject* self, int32_t layer)
{
    return Self(self)->IsInTransition(layer);
}

// The class is looked up on every call, before `this`.
MonoArray* Animator_get_parameters(MonoObject* self)
{
    MonoClass* klass = AnimatorControllerParameterArrayClass();
    // The records are collected into a temporary list and each becomes a new managed object, so
    // the script holds a snapshot. Changing an object of the returned array does not by itself
    // change the Animator's parameter.
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    Self(self)->GetParameters(parameters);
    return AnimatorControllerParametersToManagedArray(klass, parameters);
}

int32_t Animator_get_parameterCount(MonoObject* self)
{
    // The count comes from collecting the whole parameter list and taking its size, so it costs
    // about as much as the native half of get_parameters. A script should read it once before a
    // loop and not on every pass.
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    Self(self)->GetParameters(parameters);
    return int32_t(parameters.size());
}

// --- 65-71: pivot and target matching ---
float Animator_get_feetPivotActive(MonoObject* self)
{
    const AnimatorAvatarData& data = Self(self)->GetAvatarData();
    // Only `initialized` is tested, so this relies on initialised avatar data having an avatar
    // input. Without it the answer is 0.0, which is also a possible pivot value.
    return data.initialized ? data.avatarInput->m_FeetPivotActive : 0.0f;
}

void Animator_set_feetPivotActive(MonoObject* self, float pivot)
{
    Self(self)->SetFeetPivotActive(pivot);
}

float Animator_get_pivotWeight(MonoObject* self)
{
    const AnimatorAvatarData& data = Self(self)->GetAvatarData();
    // Same rule as for the feet pivot, but read from the avatar's memory and not from its input:
    // the pointer is followed only once the data is initialised.
    return data.initialized ? data.avatarMemory->m_PivotWeight : 0.0f;
}

void Animator_INTERNAL_get_pivotPosition(MonoObject* self, Vector3f* out)
{
    *out = Self(self)->GetPivotPosition();
}

void Animator_INTERNAL_CALL_MatchTarget(MonoObject* self, const Vector3f* position, const Quaternionf* rotation, int32_t target,
    const ManagedMatchTargetWeightMask* mask, float startTime, float targetTime)
{
    // All three structs are copied out before `this` is resolved. The mask is then split, because
    // the Animator takes the position weights and the rotation weight as separate arguments.
    const Vector3f matchPosition = *position;
    const Quaternionf matchRotation = *rotation;
    const ManagedMatchTargetWeightMask weights = *mask;
    Self(self)->MatchTarget(matchPosition, matchRotation, target, weights.position, weights.rotation, startTime, targetTime);
}

void Animator_InterruptMatchTarget(MonoObject* self, bool complete)
{
    Self(self)->InterruptMatchTarget(complete);
}

bool Animator_get_isMatchingTarget(MonoObject* self)
{
    return Self(self)->IsMatchingTarget();
}

// --- 72-77: speed, cross-fades and plays ---
float Animator_get_speed(MonoObject* self)
{
    return Self(self)->GetSpeed();
}

void Animator_set_speed(MonoObject* self, float speed)
{
    Self(self)->SetSpeed(speed);
}

void Animator_CrossFadeInFixedTime(MonoObject* self, int32_t stateHash, float duration, int32_t layer, float timeOffset, float transitionTime)
{
    // Mind the argument order when comparing with the Play calls: the duration stands between the
    // state hash and the layer here, while the Play calls go from the hash directly to the layer.
    Self(self)->CrossFadeInFixedTime(stateHash, duration, layer, timeOffset, transitionTime);
}

void Animator_CrossFade(MonoObject* self, int32_t stateHash, float duration, int32_t layer, float timeOffset, float transitionTime)
{
    Self(self)->CrossFade(stateHash, duration, layer, timeOffset, transitionTime);
}

// Play is a cross-fade of no duration.
void Animator_PlayInFixedTime(MonoObject* self, int32_t stateHash, int32_t layer, float time)
{
    // The script's time is passed as the time offset, and both the duration and the transition
    // time are 0. A call with layer 1 and time 0.5 becomes CrossFadeInFixedTime(stateHash, 0.0, 1,
    // 0.5, 0.0).
    Self(self)->CrossFadeInFixedTime(stateHash, 0.0f, layer, time, 0.0f);
}

void Animator_Play(MonoObject* self, int32_t stateHash, int32_t layer, float time)
{
    // The same mapping as PlayInFixedTime, but through CrossFade, so the time is read in that
    // method's unit and not as fixed time.
    Self(self)->CrossFade(stateHash, 0.0f, layer, time, 0.0f);
}

// --- 78-84: targets and bones ---
void Animator_SetTarget(MonoObject* self, int32_t target, float targetTime)
{
    Self(self)->SetTarget(target, targetTime);
}

void Animator_INTERNAL_get_targetPosition(MonoObject* self, Vector3f* out)
{
    *out = Self(self)->GetTargetPosition();
}

void Animator_INTERNAL_get_targetRotation(MonoObject* self, Quaternionf* out)
{
    *out = Self(self)->GetTargetRotation();
}

// No transform is ever controlled from here; `this` is not checked.
bool Animator_IsControlled(MonoObject*, MonoObject*)
{
    // Neither argument is looked at, so even a null or destroyed Animator gets false and no
    // exception.
    return false;
}

bool Animator_IsBoneTransform(MonoObject* self, MonoObject* transform)
{
    // Resolved before `this`. A null or destroyed Transform does not raise: the Animator is asked
    // about a null pointer instead.
    const Transform* native = TransformArgument(transform);
    return Self(self)->IsBoneTransform(native);
}

MonoObject* Animator_get_avatarRoot(MonoObject* self)
{
    return GetOrCreateScriptingWrapper(GetAnimatorAvatarRoot(*Self(self)));
}

MonoObject* Animator_GetBoneTransformInternal(MonoObject* self, int32_t humanBoneId)
{
    // The human id is mapped before `this` is checked, as in the rotation setter above. The
    // resulting bone is then returned as its managed wrapper, which is created if it does not
    // exist yet.
    const int32_t bone = BoneOfHumanId(humanBoneId);
    return GetOrCreateScriptingWrapper(Self(self)->GetBoneTransform(bone));
}

// --- 85-97: culling, playback and recording ---
int32_t Animator_get_cullingMode(MonoObject* self)
{
    return Self(self)->GetCullingMode();
}

void Animator_set_cullingMode(MonoObject* self, int32_t mode)
{
    Self(self)->SetCullingMode(mode);
}

void Animator_StartPlayback(MonoObject* self)
{
    Self(self)->StartPlayback();
}

void Animator_StopPlayback(MonoObject* self)
{
    Self(self)->StopPlayback();
}

float Animator_get_playbackTime(MonoObject* self)
{
    const Animator* animator = Self(self);
    // The time has a meaning only while the recorder plays back. In any other recorder mode the
    // answer is -1.0, so a script must not take the result for a position without checking for
    // that.
    return animator->GetRecorderMode() == kRecorderPlayback ? animator->GetPlaybackTime() : -1.0f;
}

void Animator_set_playbackTime(MonoObject* self, float time)
{
    // Unlike the getter, this does not look at the recorder mode and passes the time on in every
    // case.
    Self(self)->SetPlaybackTime(time);
}

void Animator_StartRecording(MonoObject* self, int32_t frameCount)
{
    Self(self)->StartRecording(frameCount);
}

void Animator_StopRecording(MonoObject* self)
{
    Self(self)->StopRecording();
}

float Animator_get_recorderStartTime(MonoObject* self)
{
    return Self(self)->GetRecorderStartTime();
}

// The recorder's times are its own; `this` is not checked.
void Animator_set_recorderStartTime(MonoObject*, float)
{
}

float Animator_get_recorderStopTime(MonoObject* self)
{
    return Self(self)->GetRecorderStopTime();
}

// The value is dropped, as with the start time. The function still has to exist, because every
// name in the call list needs a function of the same name.
void Animator_set_recorderStopTime(MonoObject*, float)
{
}

int32_t Animator_get_recorderMode(MonoObject* self)
{
    return Self(self)->GetRecorderMode();
}

// --- 98-108: controller, playables, states, avatar, statistics, graph, IK pass ---
MonoObject* Animator_get_runtimeAnimatorController(MonoObject* self)
{
    return GetOrCreateScriptingWrapper(Self(self)->GetRuntimeAnimatorController());
}

void Animator_set_runtimeAnimatorController(MonoObject* self, MonoObject* controller)
{
    // A null or destroyed controller is not an error and arrives at the Animator as null. It is
    // resolved before `this`, so a bad Animator still raises afterwards.
    RuntimeAnimatorController* native = NativeOrNull<RuntimeAnimatorController>(controller);
    Self(self)->SetRuntimeAnimatorController(native);
}

bool Animator_get_hasBoundPlayables(MonoObject* self)
{
    return Self(self)->HasBoundPlayables();
}

void Animator_ClearInternalControllerPlayable(MonoObject* self)
{
    Self(self)->ClearInternalControllerPlayable();
}

bool Animator_HasState(MonoObject* self, int32_t layer, int32_t stateHash)
{
    return Self(self)->HasState(layer, stateHash);
}

int32_t Animator_StringToHash(ScriptingStringPtr name)
{
    // Needs no Animator. It is the same hash that the calls taking a parameter name use, so a
    // script can compute an id once with this and pass it to the matching ID call, which saves
    // hashing the string on each call.
    return HashManagedStringCRC32(name);
}

MonoObject* Animator_get_avatar(MonoObject* self)
{
    return GetOrCreateScriptingWrapper(Self(self)->GetAvatar());
}

void Animator_set_avatar(MonoObject* self, MonoObject* avatar)
{
    // Handled like the controller: null and destroyed avatars both reach the Animator as null.
    Avatar* native = NativeOrNull<Avatar>(avatar);
    Self(self)->SetAvatar(native);
}

ScriptingStringPtr Animator_GetStats(MonoObject* self)
{
    return NewManagedStringFromEngineString(Self(self)->GetStats());
}

void Animator_INTERNAL_CALL_InternalGetCurrentGraph(MonoObject* self, PlayableGraphHandle* out)
{
    const Animator* animator = Self(self);
    // The handle is cleared before the graph is tested, so a script gets a null node and version 0
    // when there is no valid graph, and never old content of its variable. Self comes first, so a
    // raise leaves the variable untouched.
    out->node = nullptr;
    out->version = 0;
    if (animator->GetGraphHandle().IsValid())
        *out = animator->GetGraphHandle();
}

bool Animator_CheckIfInIKPassInternal(MonoObject* self)
{
    return Self(self)->IsInIKPass();
}

// --- 109-128: parameters by name and by id ---
void Animator_SetFloatString(MonoObject* self, ScriptingStringPtr name, float value)
{
    // The name is hashed before `this` is resolved, and from there on the call is the same as its
    // ID form. This holds for each String and ID pair below, so a change to one should be made to
    // the other.
    const int32_t id = HashManagedStringCRC32(name);
    Animator* animator = Self(self);
    animator->SetFloat(id, value);
}

void Animator_SetFloatID(MonoObject* self, int32_t id, float value)
{
    Animator* animator = Self(self);
    animator->SetFloat(id, value);
}

float Animator_GetFloatString(MonoObject* self, ScriptingStringPtr name)
{
    const int32_t id = HashManagedStringCRC32(name);
    Animator* animator = Self(self);
    // The zero set here is what a failed read returns: the status of GetFloat is ignored, and the
    // result is whatever `value` holds afterwards. Removing the initial value would return an
    // undefined number for an unknown parameter.
    float value = 0.0f;
    animator->GetFloat(id, value);
    return value;
}

float Animator_GetFloatID(MonoObject* self, int32_t id)
{
    Animator* animator = Self(self);
    float value = 0.0f;
    animator->GetFloat(id, value);
    return value;
}

void Animator_SetBoolString(MonoObject* self, ScriptingStringPtr name, bool value)
{
    const int32_t id = HashManagedStringCRC32(name);
    Animator* animator = Self(self);
    animator->SetBool(id, value);
}

void Animator_SetBoolID(MonoObject* self, int32_t id, bool value)
{
    Animator* animator = Self(self);
    animator->SetBool(id, value);
}

bool Animator_GetBoolString(MonoObject* self, ScriptingStringPtr name)
{
    const int32_t id = HashManagedStringCRC32(name);
    Animator* animator = Self(self);
    // False doubles as the answer for a failed read, so a script cannot tell a parameter that is
    // off from one that does not exist.
    bool value = false;
    animator->GetBool(id, value);
    return value;
}

bool Animator_GetBoolID(MonoObject* self, int32_t id)
{
    Animator* animator = Self(self);
    bool value = false;
    animator->GetBool(id, value);
    return value;
}

void Animator_SetIntegerString(MonoObject* self, ScriptingStringPtr name, int32_t value)
{
    const int32_t id = HashManagedStringCRC32(name);
    Animator* animator = Self(self);
    animator->SetInteger(id, value);
}

void Animator_SetIntegerID(MonoObject* self, int32_t id, int32_t value)
{
    Animator* animator = Self(self);
    animator->SetInteger(id, value);
}

int32_t Animator_GetIntegerString(MonoObject* self, ScriptingStringPtr name)
{
    const int32_t id = HashManagedStringCRC32(name);
    Animator* animator = Self(self);
    // Same scheme with 0 as the fallback value, which is also a perfectly ordinary integer
    // parameter.
    int32_t value = 0;
    animator->GetInteger(id, value);
    return value;
}

int32_t Animator_GetIntegerID(MonoObject* self, int32_t id)
{
    Animator* animator = Self(self);
    int32_t value = 0;
    animator->GetInteger(id, value);
    return value;
}

void Animator_SetTriggerString(MonoObject* self, ScriptingStringPtr name)
{
    const int32_t id = HashManagedStringCRC32(name);
    Animator* animator = Self(self);
    // A trigger has no value argument: it is set here and cleared by the separate reset call, each
    // with nothing but the id.
    animator->SetTrigger(id);
}

void Animator_SetTriggerID(MonoObject* self, int32_t id)
{
    Animator* animator = Self(self);
    animator->SetTrigger(id);
}

void Animator_ResetTriggerString(MonoObject* self, ScriptingStringPtr name)
{
    const int32_t id = HashManagedStringCRC32(name);
    Animator* animator = Self(self);
    animator->ResetTrigger(id);
}

void Animator_ResetTriggerID(MonoObject* self, int32_t id)
{
    Animator* animator = Self(self);
    animator->ResetTrigger(id);
}

// Status 16 is true; 1 (done) and every failure are false.
bool Animator_IsParameterControlledByCurveString(MonoObject* self, ScriptingStringPtr name)
{
    const int32_t id = HashManagedStringCRC32(name);
    // This compares with the one status value and does not test for non-zero. A shortcut such as
    // `!= 0` would turn the done status 1 into true.
    return Self(self)->IsParameterControlledByCurve(id) == kParameterControlledByCurve;
}

bool Animator_IsParameterControlledByCurveID(MonoObject* self, int32_t id)
{
    return Self(self)->IsParameterControlledByCurve(id) == kParameterControlledByCurve;
}

void Animator_SetFloatStringDamp(MonoObject* self, ScriptingStringPtr name, float value, float dampTime, float deltaTime)
{
    const int32_t id = HashManagedStringCRC32(name);
    Animator* animator = Self(self);
    // The damping time and the time step both come from the script and are passed on unchanged. No
    // frame time is looked up here, so the caller has to supply the step that fits its own update.
    animator->SetFloatDamp(id, value, dampTime, deltaTime);
}

void Animator_SetFloatIDDamp(MonoObject* self, int32_t id, float value, float dampTime, float deltaTime)
{
    Animator* animator = Self(self);
    animator->SetFloatDamp(id, value, dampTime, deltaTime);
}

// --- 129-140: mass centre, feet, manual update, root motion, hashes, switches ---
bool Animator_get_layersAffectMassCenter(MonoObject* self)
{
    return Self(self)->GetLayersAffectMassCenter();
}

void Animator_set_layersAffectMassCenter(MonoObject* self, bool affect)
{
    Self(self)->SetLayersAffectMassCenter(affect);
}

float Animator_get_leftFeetBottomHeight(MonoObject* self)
{
    return Self(self)->GetLeftFeetBottomHeight();
}

float Animator_get_rightFeetBottomHeight(MonoObject* self)
{
    return Self(self)->GetRightFeetBottomHeight();
}

void Animator_Update(MonoObject* self, float deltaTime)
{
    // Runs at once with the script's time step, which is passed on as given, with no check for
    // zero or negative values here.
    Self(self)->Update(deltaTime);
}

void Animator_Rebind(MonoObject* self)
{
    Self(self)->Rebind();
}

void Animator_ApplyBuiltinRootMotion(MonoObject* self)
{
    Self(self)->ApplyBuiltinRootMotion();
}

ScriptingStringPtr Animator_ResolveHash(MonoObject* self, int32_t hash)
{
    // Goes the opposite way to StringToHash: a hash comes in and the Animator supplies the text,
    // which is returned as a new managed string.
    return NewManagedStringFromEngineString(Self(self)->ResolveHash(hash));
}

bool Animator_get_logWarnings(MonoObject* self)
{
    return Self(self)->GetLogWarnings();
}

void Animator_set_logWarnings(MonoObject* self, bool log)
{
    Self(self)->SetLogWarnings(log);
}

bool Animator_get_fireEvents(MonoObject* self)
{
    return Self(self)->GetFireEvents();
}

void Animator_set_fireEvents(MonoObject* self, bool fire)
{
    Self(self)->SetFireEvents(fire);
}

// Takes a function of any signature, so the table needs no cast per entry. The signature is lost
// in the conversion, and the compiler cannot compare it with the managed declaration: when a
// parameter or return type changes here, the managed side has to change with it.
template<class F>
const void* Call(F* function)
{
    return reinterpret_cast<const void*>(function);
}
}

// One list gives both tables, so a name never parts from its function.
#define KAVRI_ANIMATOR_CALLS(X) \
    X(AnimatorClipInfo, ClipInstanceToScriptingObject) \
    X(Animator, get_isOptimizable) \
    X(Animator, get_isHuman) \
    X(Animator, get_hasRootMotion) \
    X(Animator, get_isRootPositionOrRotationControlledByCurves) \
    X(Animator, get_humanScale) \
    X(Animator, get_isInitialized) \
    X(Animator, INTERNAL_get_deltaPosition) \
    X(Animator, INTERNAL_get_deltaRotation) \
    X(Animator, INTERNAL_get_velocity) \
    X(Animator, INTERNAL_get_angularVelocity) \
    X(Animator, INTERNAL_get_rootPosition) \
    X(Animator, INTERNAL_set_rootPosition) \
    X(Animator, INTERNAL_get_rootRotation) \
    X(Animator, INTERNAL_set_rootRotation) \
    X(Animator, get_applyRootMotion) \
    X(Animator, set_applyRootMotion) \
    X(Animator, get_linearVelocityBlending) \
    X(Animator, set_linearVelocityBlending) \
    X(Animator, get_updateMode) \
    X(Animator, set_updateMode) \
    X(Animator, get_hasTransformHierarchy) \
    X(Animator, get_allowConstantClipSamplingOptimization) \
    X(Animator, set_allowConstantClipSamplingOptimization) \
    X(Animator, get_gravityWeight) \
    X(Animator, INTERNAL_CALL_GetBodyPositionInternal) \
    X(Animator, INTERNAL_CALL_SetBodyPositionInternal) \
    X(Animator, INTERNAL_CALL_GetBodyRotationInternal) \
    X(Animator, INTERNAL_CALL_SetBodyRotationInternal) \
    X(Animator, INTERNAL_CALL_GetIKPositionInternal) \
    X(Animator, INTERNAL_CALL_SetIKPositionInternal) \
    X(Animator, INTERNAL_CALL_GetIKRotationInternal) \
    X(Animator, INTERNAL_CALL_SetIKRotationInternal) \
    X(Animator, GetIKPositionWeightInternal) \
    X(Animator, SetIKPositionWeightInternal) \
    X(Animator, GetIKRotationWeightInternal) \
    X(Animator, SetIKRotationWeightInternal) \
    X(Animator, INTERNAL_CALL_GetIKHintPositionInternal) \
    X(Animator, INTERNAL_CALL_SetIKHintPositionInternal) \
    X(Animator, GetHintWeightPositionInternal) \
    X(Animator, SetIKHintPositionWeightInternal) \
    X(Animator, INTERNAL_CALL_SetLookAtPositionInternal) \
    X(Animator, SetLookAtWeightInternal) \
    X(Animator, INTERNAL_CALL_SetBoneLocalRotationInternal) \
    X(Animator, GetBehaviour) \
    X(Animator, InternalGetBehaviours) \
    X(Animator, InternalGetBehavioursByKey) \
    X(Animator, get_stabilizeFeet) \
    X(Animator, set_stabilizeFeet) \
    X(Animator, get_layerCount) \
    X(Animator, GetLayerName) \
    X(Animator, GetLayerIndex) \
    X(Animator, GetLayerWeight) \
    X(Animator, SetLayerWeight) \
    X(Animator, GetCurrentAnimatorStateInfo) \
    X(Animator, GetNextAnimatorStateInfo) \
    X(Animator, GetAnimatorTransitionInfo) \
    X(Animator, GetCurrentAnimatorClipInfoCount) \
    X(Animator, GetCurrentAnimatorClipInfo) \
    X(Animator, GetAnimatorClipInfoInternal) \
    X(Animator, GetNextAnimatorClipInfoCount) \
    X(Animator, GetNextAnimatorClipInfo) \
    X(Animator, IsInTransition) \
    X(Animator, get_parameters) \
    X(Animator, get_parameterCount) \
    X(Animator, get_feetPivotActive) \
    X(Animator, set_feetPivotActive) \
    X(Animator, get_pivotWeight) \
    X(Animator, INTERNAL_get_pivotPosition) \
    X(Animator, INTERNAL_CALL_MatchTarget) \
    X(Animator, InterruptMatchTarget) \
    X(Animator, get_isMatchingTarget) \
    X(Animator, get_speed) \
    X(Animator, set_speed) \
    X(Animator, CrossFadeInFixedTime) \
    X(Animator, CrossFade) \
    X(Animator, PlayInFixedTime) \
    X(Animator, Play) \
    X(Animator, SetTarget) \
    X(Animator, INTERNAL_get_targetPosition) \
    X(Animator, INTERNAL_get_targetRotation) \
    X(Animator, IsControlled) \
    X(Animator, IsBoneTransform) \
    X(Animator, get_avatarRoot) \
    X(Animator, GetBoneTransformInternal) \
    X(Animator, get_cullingMode) \
    X(Animator, set_cullingMode) \
    X(Animator, StartPlayback) \
    X(Animator, StopPlayback) \
    X(Animator, get_playbackTime) \
    X(Animator, set_playbackTime) \
    X(Animator, StartRecording) \
    X(Animator, StopRecording) \
    X(Animator, get_recorderStartTime) \
    X(Animator, set_recorderStartTime) \
    X(Animator, get_recorderStopTime) \
    X(Animator, set_recorderStopTime) \
    X(Animator, get_recorderMode) \
    X(Animator, get_runtimeAnimatorController) \
    X(Animator, set_runtimeAnimatorController) \
    X(Animator, get_hasBoundPlayables) \
    X(Animator, ClearInternalControllerPlayable) \
    X(Animator, HasState) \
    X(Animator, StringToHash) \
    X(Animator, get_avatar) \
    X(Animator, set_avatar) \
    X(Animator, GetStats) \
    X(Animator, INTERNAL_CALL_InternalGetCurrentGraph) \
    X(Animator, CheckIfInIKPassInternal) \
    X(Animator, SetFloatString) \
    X(Animator, SetFloatID) \
    X(Animator, GetFloatString) \
    X(Animator, GetFloatID) \
    X(Animator, SetBoolString) \
    X(Animator, SetBoolID) \
    X(Animator, GetBoolString) \
    X(Animator, GetBoolID) \
    X(Animator, SetIntegerString) \
    X(Animator, SetIntegerID) \
    X(Animator, GetIntegerString) \
    X(Animator, GetIntegerID) \
    X(Animator, SetTriggerString) \
    X(Animator, SetTriggerID) \
    X(Animator, ResetTriggerString) \
    X(Animator, ResetTriggerID) \
    X(Animator, IsParameterControlledByCurveString) \
    X(Animator, IsParameterControlledByCurveID) \
    X(Animator, SetFloatStringDamp) \
    X(Animator, SetFloatIDDamp) \
    X(Animator, get_layersAffectMassCenter) \
    X(Animator, set_layersAffectMassCenter) \
    X(Animator, get_leftFeetBottomHeight) \
    X(Animator, get_rightFeetBottomHeight) \
    X(Animator, Update) \
    X(Animator, Rebind) \
    X(Animator, ApplyBuiltinRootMotion) \
    X(Animator, ResolveHash) \
    X(Animator, get_logWarnings) \
    X(Animator, set_logWarnings) \
    X(Animator, get_fireEvents) \
    X(Animator, set_fireEvents)

// Turns an entry into its lookup name by joining string literals: X(Animator, Play) becomes
// "KavriEngine.Animator::Play". The comma belongs to the macro, because the list itself has no
// separators.
#define KAVRI_ANIMATOR_CALL_NAME(klass, method) "KavriEngine." #klass "::" #method,
// Pastes the same two words into the function's name, so X(Animator, Play) becomes
// Call(Animator_Play). An entry without a function of exactly that name does not compile.
#define KAVRI_ANIMATOR_CALL_FUNCTION(klass, method) Call(klass##_##method),

// The names end with a null entry, while the functions have no such end mark. Code that walks both
// tables must stop at the null name or at the count, and must not read a function for the last
// slot.
const char* const kAnimatorBindingNames[] = {KAVRI_ANIMATOR_CALLS(KAVRI_ANIMATOR_CALL_NAME) nullptr};
// Expanded from the same list, so index i names the same call in both tables. The numbers in the
// section headings above are these indices: 0 is the clip info call and 1 is get_isOptimizable.
const void* const kAnimatorBindingFunctions[] = {KAVRI_ANIMATOR_CALLS(KAVRI_ANIMATOR_CALL_FUNCTION)};
// Adding or removing an entry stops the build here until the count constant is changed too, which
// keeps the declared size and the tables in step.
static_assert(sizeof(kAnimatorBindingFunctions) / sizeof(void*) == kAnimatorBindingCount, "the table's 141 calls");
// The extra 1 is the null that ends the names: 141 functions against 142 name slots.
static_assert(sizeof(kAnimatorBindingFunctions) / sizeof(void*) + 1 == sizeof(kAnimatorBindingNames) / sizeof(char*), "one function per name");
