// The animation assets' calls in their registration order. Clip and controller arguments travel
// as instance ids (0 for none) computed before `this` is checked; clip results are resolved ids.
#include "Modules/Animation/scripting/AnimationAssetBindings.h"

#include "Modules/Animation/animator/HumanPoseHandler.h"
#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/avatars/AvatarMask.h"
#include "Modules/Animation/avatars/HumanTrait.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/clips/Motion.h"
#include "Modules/Animation/controllers/AnimatorOverrideController.h"
#include "Modules/Animation/controllers/RuntimeAnimatorController.h"
#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Scene/Transform.h"

#include <new>
#include <vector>

namespace
{
// A null managed string becomes an empty one, so callers can pass c_str() on without a check of
// their own.
EngineString Text(ScriptingStringPtr string)
{
    return string != nullptr ? ManagedStringToString(string) : EngineString();
}

// The override controller's methods take and return clips as ids, so managed clips are reduced to
// ids here. WrapperOfInstanceID makes the way back for results.
int32_t ClipID(MonoObject* clip)
{
    return InstanceIDOfManaged(clip, kTypeRecordAnimationClip);
}

// --- AnimatorOverrideController ---

AnimatorOverrideController* Override(MonoObject* self)
{
    // Callers dereference the result at once, relying on NativeOrRaise to raise instead of
    // returning null. The same holds for the Mask, MotionOf and AvatarOf helpers below.
    return NativeOrRaise<AnimatorOverrideController>(self);
}

void AnimatorOverrideController_Internal_CreateAnimatorOverrideController(MonoObject* self, MonoObject* controller)
{
    // The label is given twice: first for the allocation, then as the constructor's argument. The
    // object then gets its id and its default state before the managed wrapper is tied to it, and
    // OnLoaded runs on the bound object.
    AnimatorOverrideController* created = KAVRI_NEW(AnimatorOverrideController, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(created);
    created->Reset();
    BindScriptingWrapper(self, created);
    created->OnLoaded();
    // An override of an override binds to the base controller, never to another override.
    RuntimeAnimatorController* base = ResolveBaseController(NativeOrNull<RuntimeAnimatorController>(controller));
    // The controller is set last, after OnLoaded. When no base controller is found, id 0 is stored
    // and the new object overrides nothing yet.
    created->SetController(base != nullptr ? base->GetInstanceID() : 0);
}

MonoObject* AnimatorOverrideController_get_runtimeAnimatorController(MonoObject* self)
{
    return WrapperOfInstanceID(Override(self)->GetController());
}

void AnimatorOverrideController_set_runtimeAnimatorController(MonoObject* self, MonoObject* controller)
{
    const int32_t id = InstanceIDOfManaged(controller, kTypeRecordRuntimeAnimatorController);
    Override(self)->SetController(id);
}

MonoObject* AnimatorOverrideController_Internal_GetClipByName(MonoObject* self, ScriptingStringPtr name, bool effective)
{
    // The converted text is kept in a local because c_str() points into it and must stay valid for
    // the whole call.
    const EngineString text = Text(name);
    return WrapperOfInstanceID(Override(self)->GetClipByName(text.c_str(), effective));
}

void AnimatorOverrideController_Internal_SetClipByName(MonoObject* self, ScriptingStringPtr name, MonoObject* clip)
{
    const EngineString text = Text(name);
    // The name and the clip are both converted before Override can raise. The call then passes a
    // fixed true in the place where Internal_SetClip passes its caller's notify.
    const int32_t id = ClipID(clip);
    Override(self)->SetClipByName(text.c_str(), id, true);
}

MonoObject* AnimatorOverrideController_Internal_GetClip(MonoObject* self, MonoObject* original, bool effective)
{
    const int32_t id = ClipID(original);
    return WrapperOfInstanceID(Override(self)->GetClip(id, effective));
}

// Leaving notify to the caller lets a script make a run of replacements and then call
// SendNotification once at the end.
void AnimatorOverrideController_Internal_SetClip(MonoObject* self, MonoObject* original, MonoObject* overrideClip, bool notify)
{
    const int32_t originalID = ClipID(original);
    const int32_t overrideID = ClipID(overrideClip);
    Override(self)->SetClip(originalID, overrideID, notify);
}

void AnimatorOverrideController_SendNotification(MonoObject* self)
{
    Override(self)->SendNotification();
}

MonoObject* AnimatorOverrideController_Internal_GetOriginalClip(MonoObject* self, int32_t index)
{
    // The index is a position in the list of original clips, whose size get_overridesCount
    // reports.
    return WrapperOfInstanceID(Override(self)->GetOriginalClip(index));
}

MonoObject* AnimatorOverrideController_Internal_GetOverrideClip(MonoObject* self, MonoObject* original)
{
    // The override is looked up by the original clip's id, not by an index as in
    // Internal_GetOriginalClip.
    const int32_t id = ClipID(original);
    return WrapperOfInstanceID(Override(self)->GetOverrideClip(id));
}

int32_t AnimatorOverrideController_get_overridesCount(MonoObject* self)
{
    return int32_t(Override(self)->GetOriginalClips().size());
}

// --- AvatarMask ---

AvatarMask* Mask(MonoObject* self)
{
    return NativeOrRaise<AvatarMask>(self);
}

// Sets up the native mask in the same order as the override controller's creation: id, Reset,
// wrapper, OnLoaded. Keep the two in step if that order has to change.
void AvatarMask_Internal_CreateAvatarMask(MonoObject* self)
{
    AvatarMask* mask = KAVRI_NEW(AvatarMask, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(mask);
    mask->Reset();
    BindScriptingWrapper(self, mask);
    mask->OnLoaded();
}

bool AvatarMask_GetHumanoidBodyPartActive(MonoObject* self, int32_t part)
{
    // The cast turns a negative part into a very large one, -1 into 4294967295, so a single upper
    // bound test in the mask can cover both ends.
    return Mask(self)->GetBodyPartActive(uint32_t(part));
}

void AvatarMask_SetHumanoidBodyPartActive(MonoObject* self, int32_t part, bool active)
{
    Mask(self)->SetBodyPartActive(uint32_t(part), active);
}

int32_t AvatarMask_get_transformCount(MonoObject* self)
{
    return Mask(self)->GetTransformCount();
}

void AvatarMask_set_transformCount(MonoObject* self, int32_t count)
{
    Mask(self)->SetTransformCount(count);
}

void AvatarMask_Internal_AddTransformPath(MonoObject* self, MonoObject* transform, bool recursive)
{
    // The transform is resolved before the mask, so when both are missing the error raised
    // concerns the transform. It is passed on by reference, so it has to exist by then.
    Transform* native = NativeOrRaise<Transform>(transform);
    Mask(self)->AddTransformPath(*native, recursive);
}

void AvatarMask_Internal_RemoveTransformPath(MonoObject* self, MonoObject* transform, bool recursive)
{
    // Resolved in the same order as in Internal_AddTransformPath, so both calls raise alike.
    Transform* native = NativeOrRaise<Transform>(transform);
    Mask(self)->RemoveTransformPath(*native, recursive);
}

ScriptingStringPtr AvatarMask_GetTransformPath(MonoObject* self, int32_t index)
{
    return NewManagedStringFromEngineString(Mask(self)->GetTransformPath(index));
}

void AvatarMask_SetTransformPath(MonoObject* self, int32_t index, ScriptingStringPtr path)
{
    // A null path is stored as an empty one, since Text has already replaced it.
    const EngineString text = Text(path);
    Mask(self)->SetTransformPath(index, text.c_str());
}

// Active above one half: 0.5 itself is inactive.
bool AvatarMask_GetTransformActive(MonoObject* self, int32_t index)
{
    return Mask(self)->GetTransformWeight(index) > 0.5f;
}

void AvatarMask_SetTransformActive(MonoObject* self, int32_t index, bool active)
{
    // The mask stores weights, and this bool view writes the two ends. 1 and 0 read back as active
    // and inactive through GetTransformActive, while a weight of 0.3 set elsewhere reads as
    // inactive.
    Mask(self)->SetTransformWeight(index, active ? 1.0f : 0.0f);
}

bool AvatarMask_get_hasFeetIK(MonoObject* self)
{
    return Mask(self)->HasFeetIK();
}

// --- Motion ---

Motion* MotionOf(MonoObject* self)
{
    return NativeOrRaise<Motion>(self);
}

float Motion_get_averageDuration(MonoObject* self)
{
    return MotionOf(self)->GetAverageDuration();
}

float Motion_get_averageAngularSpeed(MonoObject* self)
{
    return MotionOf(self)->GetAverageAngularSpeed();
}

// The vector goes back through out, as the quaternion results further down do, so the caller
// supplies the storage.
void Motion_INTERNAL_get_averageSpeed(MonoObject* self, Vector3f* out)
{
    *out = MotionOf(self)->GetAverageSpeed();
}

float Motion_get_apparentSpeed(MonoObject* self)
{
    return MotionOf(self)->GetApparentSpeed();
}

bool Motion_get_isLooping(MonoObject* self)
{
    return MotionOf(self)->IsLooping();
}

bool Motion_get_legacy(MonoObject* self)
{
    return MotionOf(self)->IsLegacy();
}

bool Motion_get_isHumanMotion(MonoObject* self)
{
    return MotionOf(self)->IsHumanMotion();
}

// Neither reads its object: a player has nothing to retarget or to edit.
bool Motion_ValidateIfRetargetable(MonoObject*, bool)
{
    return false;
}

bool Motion_get_isAnimatorMotion(MonoObject*)
{
    return false;
}

// --- RuntimeAnimatorController ---

// One element per clip of the controller's list in order; null for a clip that is gone.
MonoArray* RuntimeAnimatorController_get_animationClips(MonoObject* self)
{
    const AnimationClipList& clips = NativeOrRaise<RuntimeAnimatorController>(self)->GetAnimationClips();
    // The element class comes from the clip's type record, so scripts receive an array typed as
    // clips and not as plain objects.
    MonoClass* klass = GetManagedClassForEngineType(&kTypeRecordAnimationClip);
    // The elements are references, hence the pointer size. If no array can be made, the loop
    // condition stops before the first store and the call returns null.
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(klass), int(sizeof(MonoObject*)), uint32_t(clips.size()));
    for (size_t i = 0; i < clips.size() && array != nullptr; ++i)
        StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, uint32_t(i), int(sizeof(MonoObject*)))),
            WrapperOfInstanceID(clips[i].GetInstanceID()));
    return static_cast<MonoArray*>(array);
}

// --- Avatar and HumanTrait ---

Avatar* AvatarOf(MonoObject* self)
{
    return NativeOrRaise<Avatar>(self);
}

// Scripts number bones by human id, while the native avatar and trait methods take a bone index.
// Calls with a human id convert it here first, and results that name a bone return through
// HumanIdFromBoneIndex.
int32_t Bone(int32_t humanId)
{
    return HumanTrait::BoneIndexFromHumanId(humanId);
}

// Both types are filled in the order x, y, z, w, so the components move across one for one.
Quaternionf ToQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

bool Avatar_get_isValid(MonoObject* self)
{
    return AvatarOf(self)->IsValid();
}

bool Avatar_get_isHuman(MonoObject* self)
{
    const Avatar* avatar = AvatarOf(self);
    // Validity is asked first, so an invalid avatar answers false here without its IsHuman being
    // consulted.
    return avatar->IsValid() && avatar->IsHuman();
}

void Avatar_SetMuscleMinMax(MonoObject* self, int32_t muscle, float minimum, float maximum)
{
    // A muscle number is passed on as it is. Unlike a human id, it needs no conversion through
    // Bone.
    AvatarOf(self)->SetMuscleMinMax(muscle, minimum, maximum);
}

void Avatar_SetParameter(MonoObject* self, int32_t parameter, float value)
{
    AvatarOf(self)->SetParameter(parameter, value);
}

float Avatar_GetAxisLength(MonoObject* self, int32_t humanId)
{
    // The bone is converted before the avatar is resolved, so the conversion has already run when
    // a missing avatar raises. The rotation calls below keep this order.
    const int32_t bone = Bone(humanId);
    return AvatarOf(self)->GetAxisLength(bone);
}

void Avatar_INTERNAL_CALL_GetPreRotation(MonoObject* self, int32_t humanId, Quaternionf* out)
{
    const int32_t bone = Bone(humanId);
    *out = ToQuaternion(AvatarOf(self)->GetPreRotation(bone));
}

void Avatar_INTERNAL_CALL_GetPostRotation(MonoObject* self, int32_t humanId, Quaternionf* out)
{
    const int32_t bone = Bone(humanId);
    *out = ToQuaternion(AvatarOf(self)->GetPostRotation(bone));
}

void Avatar_INTERNAL_CALL_GetZYPostQ(MonoObject* self, int32_t humanId, const Quaternionf* parent, const Quaternionf* rotation, Quaternionf* out)
{
    const int32_t bone = Bone(humanId);
    // The avatar works on float4, so both incoming quaternions are repacked with w last, matching
    // what ToQuaternion expects on the way out.
    const float4 p{parent->x, parent->y, parent->z, parent->w};
    const float4 r{rotation->x, rotation->y, rotation->z, rotation->w};
    *out = ToQuaternion(AvatarOf(self)->GetZYPostQ(bone, p, r));
}

void Avatar_INTERNAL_CALL_GetZYRoll(MonoObject* self, int32_t humanId, const Vector3f* muscles, Quaternionf* out)
{
    // The three muscle values travel as x, y and z of a float4 whose fourth component is set to 0.
    const int32_t bone = Bone(humanId);
    *out = ToQuaternion(AvatarOf(self)->GetZYRoll(bone, float4{muscles->x, muscles->y, muscles->z, 0.0f}));
}

void Avatar_INTERNAL_CALL_GetLimitSign(MonoObject* self, int32_t humanId, Vector3f* out)
{
    const int32_t bone = Bone(humanId);
    // Three components are handed back, one per axis, and the fourth is dropped.
    const float4 sign = AvatarOf(self)->GetLimitSign(bone);
    *out = Vector3f(sign.x, sign.y, sign.z);
}

int32_t HumanTrait_get_MuscleCount()
{
    // A literal, while HumanTrait_get_MuscleName sizes its array by the list of names. A change to
    // the muscles has to keep the two equal, or scripts that loop to this count will not match the
    // names.
    return 95;
}

// A new array of the runtime's string class, one string per name.
MonoArray* NamesToScripting(const std::vector<EngineString>& names)
{
    // Strings are references, so an element is one pointer wide. When the array cannot be made,
    // the loop is skipped and null is returned.
    void* array = NewManagedArray(GetCommonManagedClasses().stringClass, int(sizeof(void*)), uint32_t(names.size()));
    for (size_t i = 0; i < names.size() && array != nullptr; ++i)
        StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, uint32_t(i), int(sizeof(void*)))), NewManagedStringFromEngineString(names[i]));
    return static_cast<MonoArray*>(array);
}

MonoArray* HumanTrait_get_MuscleName()
{
    return NamesToScripting(HumanTrait::GetMuscleNames());
}

int32_t HumanTrait_get_BoneCount()
{
    // A literal like the muscle count, and likewise to be kept equal to the number of names that
    // HumanTrait_get_BoneName returns.
    return 55;
}

MonoArray* HumanTrait_get_BoneName()
{
    return NamesToScripting(HumanTrait::GetScriptingBoneNames());
}

int32_t HumanTrait_MuscleFromBone(int32_t humanId, int32_t axis)
{
    // The human id is converted on the way in, and the muscle number that comes back needs no
    // conversion.
    return HumanTrait::MuscleFromBone(Bone(humanId), axis);
}

int32_t HumanTrait_BoneFromMuscle(int32_t muscle)
{
    // The reverse path of MuscleFromBone: the muscle gives a bone index, which is then turned into
    // the human id that scripts use.
    return HumanTrait::HumanIdFromBoneIndex(HumanTrait::BoneFromMuscle(muscle));
}

bool HumanTrait_RequiredBone(int32_t humanId)
{
    return HumanTrait::RequiredBone(Bone(humanId));
}

int32_t HumanTrait_get_RequiredBoneCount()
{
    return HumanTrait::RequiredBoneCount();
}

bool HumanTrait_HasCollider(MonoObject* avatar, int32_t humanId)
{
    // As in the avatar calls, the bone is converted before a missing avatar can raise.
    const int32_t bone = Bone(humanId);
    return NativeOrRaise<Avatar>(avatar)->HasCollider(bone);
}

float HumanTrait_GetMuscleDefaultMin(int32_t muscle)
{
    return HumanTrait::GetMuscleDefaultMin(muscle);
}

float HumanTrait_GetMuscleDefaultMax(int32_t muscle)
{
    return HumanTrait::GetMuscleDefaultMax(muscle);
}

int32_t HumanTrait_GetParentBone(int32_t humanId)
{
    const int32_t parent = HumanTrait::GetParentBone(Bone(humanId));
    // -1 means that the bone has no parent. It is not a bone index, so it is returned as it is and
    // not sent through the conversion.
    return parent == -1 ? -1 : HumanTrait::HumanIdFromBoneIndex(parent);
}

// --- HumanPoseHandler ---
// The managed handler's first field is the native handler's address. A handler is used only while
// it is listed live, so a stale or forged address is refused rather than followed.

HumanPoseHandler** HandlerSlot(MonoObject* self)
{
    // Returns the address of the field, not its value, so that callers can both read and replace
    // the handler. The handler must stay the first field of the managed class, and self must not
    // be null.
    return reinterpret_cast<HumanPoseHandler**>(reinterpret_cast<uint8_t*>(self) + kManagedFirstFieldOffset);
}

// Gives either a live handler or null, so one null test is enough for the callers. A null self is
// handled here before HandlerSlot would compute an address from it.
HumanPoseHandler* LiveHandler(MonoObject* self)
{
    HumanPoseHandler* handler = self != nullptr ? *HandlerSlot(self) : nullptr;
    return HumanPoseHandler::IsLive(handler) ? handler : nullptr;
}

// The muscles' element 0, or null when the array cannot hold the pose.
float* Muscles(void* array)
{
    // A shorter array is refused as a whole, because the pose calls get a bare pointer and cannot
    // see its length. A longer one is accepted.
    if (array == nullptr || GetManagedArrayLength(array) < kHumanPoseMuscleCount)
        return nullptr;
    // The elements of a managed float array lie next to each other, so the address of element 0
    // serves as a plain float pointer to the whole pose.
    return static_cast<float*>(GetManagedArrayElementAddress(array, 0, int(sizeof(float))));
}

void HumanPoseHandler_Dispose(MonoObject* self)
{
    // The slot is written at the end even when no live handler is found, so a null self has to
    // leave before that.
    if (self == nullptr)
        return;
    // The slot is cleared afterwards whether or not this branch runs, so a second Dispose finds
    // null and releases nothing.
    if (HumanPoseHandler* handler = LiveHandler(self))
    {
        // The handler was built by placement new in memory from KAVRI_MALLOC_ALIGNED, so the
        // destructor is called by hand and the memory is then freed under the same label,
        // kMemAnimation.
        handler->~HumanPoseHandler();
        KAVRI_FREE(kMemAnimation, handler);
    }
    *HandlerSlot(self) = nullptr;
}

// A null or destroyed avatar or root makes no handler, so the pose calls answer false.
void HumanPoseHandler_Internal_HumanPoseHandler(MonoObject* self, MonoObject* avatar, MonoObject* root)
{
    // NativeOrNull is used here and not NativeOrRaise, so a missing avatar or root ends in an
    // empty slot without an exception.
    Avatar* nativeAvatar = NativeOrNull<Avatar>(avatar);
    Transform* nativeRoot = NativeOrNull<Transform>(root);
    if (self == nullptr)
        return;
    // Running this twice on one wrapper would otherwise lose the first handler. Dispose also
    // clears the slot, which is what the early return below and a failed allocation leave behind.
    HumanPoseHandler_Dispose(self);
    if (nativeAvatar == nullptr || nativeRoot == nullptr)
        return;
    // The memory is requested apart from the construction so that a failed allocation can be seen.
    // The slot then keeps the null that Dispose wrote.
    void* memory = KAVRI_MALLOC_ALIGNED(kMemAnimation, sizeof(HumanPoseHandler), 16);
    if (memory != nullptr)
        *HandlerSlot(self) = new (memory) HumanPoseHandler(nativeAvatar, nativeRoot);
}

bool HumanPoseHandler_INTERNAL_CALL_Internal_GetHumanPose(MonoObject* self, Vector3f* bodyPosition, Quaternionf* bodyRotation, void* muscles)
{
    // The array and the handler are looked up first and tested together with both pointers. A
    // false from that test leaves the caller's position, rotation and muscles unwritten.
    float* values = Muscles(muscles);
    HumanPoseHandler* handler = LiveHandler(self);
    if (handler == nullptr || values == nullptr || bodyPosition == nullptr || bodyRotation == nullptr)
        return false;
    return handler->GetHumanPose(*bodyPosition, *bodyRotation, values);
}

// Makes the same checks as the get call, but the pose is read through const pointers and applied
// by the handler.
bool HumanPoseHandler_INTERNAL_CALL_Internal_SetHumanPose(MonoObject* self, const Vector3f* bodyPosition, const Quaternionf* bodyRotation, void* muscles)
{
    const float* values = Muscles(muscles);
    HumanPoseHandler* handler = LiveHandler(self);
    if (handler == nullptr || values == nullptr || bodyPosition == nullptr || bodyRotation == nullptr)
        return false;
    return handler->SetHumanPose(*bodyPosition, *bodyRotation, values);
}

// Deducing F lets functions of differing signatures share one table of plain pointers. The
// signature is lost in the cast, so the managed declaration has to agree with the function here on
// parameters and result.
template<class F>
const void* Call(F* function)
{
    return reinterpret_cast<const void*>(function);
}
}

// Neighbouring literals join into one string, so AvatarMask and get_hasFeetIK give
// "KavriEngine.AvatarMask::get_hasFeetIK". The trailing comma lets rows follow each other in an
// array.
#define KAVRI_NAME(klass, method) "KavriEngine." #klass "::" #method,
// Pastes the same two words into a function name, here AvatarMask_get_hasFeetIK. A function above
// must therefore be named class, underscore, method, or its row will not compile.
#define KAVRI_FUNCTION(klass, method) Call(klass##_##method),

// A list is expanded once for names and once for functions, which keeps a name and its function at
// the same index. To add a call, write the function, add its row here and raise the count in the
// static_assert.
#define KAVRI_OVERRIDE_CALLS(X)                                                  \
    X(AnimatorOverrideController, Internal_CreateAnimatorOverrideController)     \
    X(AnimatorOverrideController, get_runtimeAnimatorController)                 \
    X(AnimatorOverrideController, set_runtimeAnimatorController)                 \
    X(AnimatorOverrideController, Internal_GetClipByName)                        \
    X(AnimatorOverrideController, Internal_SetClipByName)                        \
    X(AnimatorOverrideController, Internal_GetClip)                              \
    X(AnimatorOverrideController, Internal_SetClip)                              \
    X(AnimatorOverrideController, SendNotification)                              \
    X(AnimatorOverrideController, Internal_GetOriginalClip)                      \
    X(AnimatorOverrideController, Internal_GetOverrideClip)                      \
    X(AnimatorOverrideController, get_overridesCount)
#define KAVRI_MASK_CALLS(X)                             \
    X(AvatarMask, Internal_CreateAvatarMask)            \
    X(AvatarMask, GetHumanoidBodyPartActive)            \
    X(AvatarMask, SetHumanoidBodyPartActive)            \
    X(AvatarMask, get_transformCount)                   \
    X(AvatarMask, set_transformCount)                   \
    X(AvatarMask, Internal_AddTransformPath)            \
    X(AvatarMask, Internal_RemoveTransformPath)         \
    X(AvatarMask, GetTransformPath)                     \
    X(AvatarMask, SetTransformPath)                     \
    X(AvatarMask, GetTransformActive)                   \
    X(AvatarMask, SetTransformActive)                   \
    X(AvatarMask, get_hasFeetIK)
#define KAVRI_MOTION_CALLS(X)                  \
    X(Motion, get_averageDuration)             \
    X(Motion, get_averageAngularSpeed)         \
    X(Motion, INTERNAL_get_averageSpeed)       \
    X(Motion, get_apparentSpeed)               \
    X(Motion, get_isLooping)                   \
    X(Motion, get_legacy)                      \
    X(Motion, get_isHumanMotion)               \
    X(Motion, ValidateIfRetargetable)          \
    X(Motion, get_isAnimatorMotion)
#define KAVRI_RUNTIME_CONTROLLER_CALLS(X) X(RuntimeAnimatorController, get_animationClips)
// One group serves two classes, ten rows of Avatar and twelve of HumanTrait. This works because a
// row names its own class.
#define KAVRI_AVATAR_CALLS(X)                       \
    X(Avatar, get_isValid)                          \
    X(Avatar, get_isHuman)                          \
    X(Avatar, SetMuscleMinMax)                      \
    X(Avatar, SetParameter)                         \
    X(Avatar, GetAxisLength)                        \
    X(Avatar, INTERNAL_CALL_GetPreRotation)         \
    X(Avatar, INTERNAL_CALL_GetPostRotation)        \
    X(Avatar, INTERNAL_CALL_GetZYPostQ)             \
    X(Avatar, INTERNAL_CALL_GetZYRoll)              \
    X(Avatar, INTERNAL_CALL_GetLimitSign)           \
    X(HumanTrait, get_MuscleCount)                  \
    X(HumanTrait, get_MuscleName)                   \
    X(HumanTrait, get_BoneCount)                    \
    X(HumanTrait, get_BoneName)                     \
    X(HumanTrait, MuscleFromBone)                   \
    X(HumanTrait, BoneFromMuscle)                   \
    X(HumanTrait, RequiredBone)                     \
    X(HumanTrait, get_RequiredBoneCount)            \
    X(HumanTrait, HasCollider)                      \
    X(HumanTrait, GetMuscleDefaultMin)              \
    X(HumanTrait, GetMuscleDefaultMax)              \
    X(HumanTrait, GetParentBone)

// The INTERNAL_CALL_ and Internal_ prefixes are part of the registered names, so renaming one of
// these functions also changes the name that managed code has to bind to.
#define KAVRI_POSE_HANDLER_CALLS(X)                          \
    X(HumanPoseHandler, Dispose)                             \
    X(HumanPoseHandler, Internal_HumanPoseHandler)           \
    X(HumanPoseHandler, INTERNAL_CALL_Internal_GetHumanPose) \
    X(HumanPoseHandler, INTERNAL_CALL_Internal_SetHumanPose)

// The name tables end in a null entry and the function tables do not, so this one has 12 elements
// beside 11 functions. The null marks the end for code that walks the names.
const char* const kOverrideControllerCallNames[] = {KAVRI_OVERRIDE_CALLS(KAVRI_NAME) nullptr};
const void* const kOverrideControllerCallFunctions[] = {KAVRI_OVERRIDE_CALLS(KAVRI_FUNCTION)};
const char* const kAvatarMaskCallNames[] = {KAVRI_MASK_CALLS(KAVRI_NAME) nullptr};
const void* const kAvatarMaskCallFunctions[] = {KAVRI_MASK_CALLS(KAVRI_FUNCTION)};
const char* const kMotionCallNames[] = {KAVRI_MOTION_CALLS(KAVRI_NAME) nullptr};
const void* const kMotionCallFunctions[] = {KAVRI_MOTION_CALLS(KAVRI_FUNCTION)};
const char* const kRuntimeControllerCallNames[] = {KAVRI_RUNTIME_CONTROLLER_CALLS(KAVRI_NAME) nullptr};
const void* const kRuntimeControllerCallFunctions[] = {KAVRI_RUNTIME_CONTROLLER_CALLS(KAVRI_FUNCTION)};
const char* const kAvatarCallNames[] = {KAVRI_AVATAR_CALLS(KAVRI_NAME) nullptr};
const void* const kAvatarCallFunctions[] = {KAVRI_AVATAR_CALLS(KAVRI_FUNCTION)};
const char* const kHumanPoseHandlerCallNames[] = {KAVRI_POSE_HANDLER_CALLS(KAVRI_NAME) nullptr};
const void* const kHumanPoseHandlerCallFunctions[] = {KAVRI_POSE_HANDLER_CALLS(KAVRI_FUNCTION)};
// The function tables are measured because the name tables hold the extra null. Adding or dropping
// a row in a group listed here stops the build until its number is changed too.
static_assert(sizeof(kOverrideControllerCallFunctions) / sizeof(void*) == 11 && sizeof(kAvatarMaskCallFunctions) / sizeof(void*) == 12 &&
        sizeof(kMotionCallFunctions) / sizeof(void*) == 9 && sizeof(kAvatarCallFunctions) / sizeof(void*) == 22 &&
        sizeof(kHumanPoseHandlerCallFunctions) / sizeof(void*) == 4,
    "the groups' call counts");
