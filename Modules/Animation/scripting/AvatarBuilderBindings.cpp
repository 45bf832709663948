// Scripts build avatars at run time and optimise or restore an Animator's bone hierarchy. The
// game object is checked before anything is allocated: a raised exception leaves the frame without
// running destructors.
#include "Modules/Animation/scripting/AvatarBuilderBindings.h"

#include "Modules/Animation/animator/TransformHierarchyOptimization.h"
#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/avatars/AvatarBuilder.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/ManagedStringArrays.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Scene/GameObject.h"

#include <vector>

namespace
{
// Both branches give a string under the kMemString label. The converted text is a temporary that
// lasts only to the end of the expression, so the name is built from it there and then.
EngineString NameFromScripting(ScriptingStringPtr name)
{
    // A null string gives an empty name.
    return name != nullptr ? EngineString(ManagedStringToString(name).c_str(), kMemString) : EngineString(kMemString);
}

// The slot is a managed reference inside a managed record, so it is written through
// StoreManagedReference, like the array fields in HumanDescriptionToScripting, and not by plain
// assignment.
void StoreString(ScriptingStringPtr& slot, const EngineString& text)
{
    StoreManagedReference(reinterpret_cast<uint8_t*>(&slot), NewManagedStringFromEngineString(text));
}

// T must match the managed element's layout exactly, because sizeof(T) is the stride that finds
// the element. With the 52-byte ManagedHumanBone of the 32-bit build, element 2 starts 104 bytes
// after element 0. The index is not checked here; the callers' loops keep it below the array's
// length.
template<class T>
T& ManagedElement(MonoArray* array, uint32_t index)
{
    return *static_cast<T*>(GetManagedArrayElementAddress(array, index, int(sizeof(T))));
}

// Used by both build calls in place of NativeOrRaise, so that the exception carries this text.
// Both call it first, before they hold a description or a string whose destructor the exception
// would skip.
GameObject* LiveGameObjectOrRaise(MonoObject* gameObject)
{
    GameObject* native = NativeOrNull<GameObject>(gameObject);
    if (native == nullptr)
        RaiseNullReferenceException("go is null");
    return native;
}

// A run-time avatar (negative instance id) built from the game object and the description; a
// failed build is logged and the avatar returned all the same.
MonoObject* BuildAvatarFor(GameObject& gameObject, const HumanDescription& description, int32_t avatarType, int32_t options)
{
    Avatar* avatar = static_cast<Avatar*>(ProduceObject(&kTypeRecordObject, Avatar::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
    if (avatar == nullptr)
        return nullptr;
    // The order matters: Reset before the build, so that it cannot undo the result, then OnLoaded
    // once the build has filled the avatar, and the wrapper for scripts last.
    avatar->Reset();
    // The returned text is the error, empty on success. A failure does not return early, so
    // OnLoaded and the wrapper follow in both cases.
    const EngineString message = AvatarBuilder::BuildAvatar(*avatar, gameObject, description, avatarType, options);
    if (!message.empty())
        ErrorString(message.c_str());
    avatar->OnLoaded();
    return GetOrCreateScriptingWrapper(avatar);
}
}

void HumanLimitFromScripting(const ManagedHumanLimit& in, HumanLimit& out)
{
    out.m_Min = in.m_Min;
    out.m_Max = in.m_Max;
    out.m_Center = in.m_Center;
    out.m_AxisLength = in.m_AxisLength;
    // The sense is inverted: the managed word says "use the defaults", the native flag says
    // "modified". The test is against 1 and not for non-zero, so 0, 2 and -1 all give a modified
    // limit.
    out.m_Modified = in.m_UseDefaultValues != 1;
}

void HumanLimitToScripting(const HumanLimit& in, ManagedHumanLimit& out)
{
    out.m_Min = in.m_Min;
    out.m_Max = in.m_Max;
    out.m_Center = in.m_Center;
    out.m_AxisLength = in.m_AxisLength;
    // Writes only 0 or 1. A managed 2 is read as modified and so comes back as 0, not as 2.
    out.m_UseDefaultValues = in.m_Modified ? 0 : 1;
}

void HumanBoneFromScripting(const ManagedHumanBone& in, HumanBoneMapping& out)
{
    out.m_BoneName = NameFromScripting(in.m_BoneName);
    out.m_HumanName = NameFromScripting(in.m_HumanName);
    HumanLimitFromScripting(in.m_Limit, out.m_Limit);
}

// Fills the record in place. Each bone gets two new managed strings, so a description with 50
// mapped bones makes 100 of them.
void HumanBoneToScripting(const HumanBoneMapping& in, ManagedHumanBone& out)
{
    StoreString(out.m_BoneName, in.m_BoneName);
    StoreString(out.m_HumanName, in.m_HumanName);
    HumanLimitToScripting(in.m_Limit, out.m_Limit);
}

// The parent travels as a name and not as an index, so this conversion does not depend on the
// order of the bones in the array.
void SkeletonBoneFromScripting(const ManagedSkeletonBone& in, SkeletonBone& out)
{
    out.m_Name = NameFromScripting(in.m_Name);
    out.m_ParentName = NameFromScripting(in.m_ParentName);
    out.m_Position = in.m_Position;
    out.m_Rotation = in.m_Rotation;
    out.m_Scale = in.m_Scale;
}

void SkeletonBoneToScripting(const SkeletonBone& in, ManagedSkeletonBone& out)
{
    StoreString(out.m_Name, in.m_Name);
    StoreString(out.m_ParentName, in.m_ParentName);
    out.m_Position = in.m_Position;
    out.m_Rotation = in.m_Rotation;
    out.m_Scale = in.m_Scale;
}

void HumanDescriptionFromScripting(const ManagedHumanDescription& in, HumanDescription& out)
{
    // Cleared before the null test, so that a null array cannot leave bones of an earlier
    // conversion in the output.
    out.m_Skeleton.clear();
    if (in.m_Skeleton != nullptr)
    {
        const uint32_t count = GetManagedArrayLength(in.m_Skeleton);
        // Sized to the full count before the loop, so the vector does not grow while references to
        // its elements are being filled.
        out.m_Skeleton.resize_initialized(count);
        for (uint32_t i = 0; i < count; ++i)
            SkeletonBoneFromScripting(ManagedElement<ManagedSkeletonBone>(in.m_Skeleton, i), out.m_Skeleton[i]);
    }
    out.m_Human.clear();
    if (in.m_Human != nullptr)
    {
        const uint32_t count = GetManagedArrayLength(in.m_Human);
        out.m_Human.resize_initialized(count);
        for (uint32_t i = 0; i < count; ++i)
            HumanBoneFromScripting(ManagedElement<ManagedHumanBone>(in.m_Human, i), out.m_Human[i]);
    }
    out.m_ArmTwist = in.m_ArmTwist;
    out.m_ForeArmTwist = in.m_ForeArmTwist;
    out.m_UpperLegTwist = in.m_UpperLegTwist;
    out.m_LegTwist = in.m_LegTwist;
    out.m_ArmStretch = in.m_ArmStretch;
    out.m_LegStretch = in.m_LegStretch;
    out.m_FeetSpacing = in.m_FeetSpacing;
    out.m_HasTranslationDoF = in.m_HasTranslationDoF;
}

void HumanDescriptionToScripting(const HumanDescription& in, ManagedHumanDescription& out)
{
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    // The new array goes into the output before it is filled, and the loop then reaches it through
    // out.m_Human. The strings made for each bone are thus stored in an array that the record
    // already refers to.
    StoreManagedReference(reinterpret_cast<uint8_t*>(&out.m_Human),
        NewManagedArray(reinterpret_cast<ScriptingClass*>(classes.humanBone), int(sizeof(ManagedHumanBone)), uint32_t(in.m_Human.size())));
    // The null test stands in the loop condition: without an array nothing is written, and the
    // skeleton and the floats below are still converted.
    for (uint32_t i = 0; out.m_Human != nullptr && i < in.m_Human.size(); ++i)
        HumanBoneToScripting(in.m_Human[i], ManagedElement<ManagedHumanBone>(out.m_Human, i));
    StoreManagedReference(reinterpret_cast<uint8_t*>(&out.m_Skeleton),
        NewManagedArray(reinterpret_cast<ScriptingClass*>(classes.skeletonBone), int(sizeof(ManagedSkeletonBone)), uint32_t(in.m_Skeleton.size())));
    for (uint32_t i = 0; out.m_Skeleton != nullptr && i < in.m_Skeleton.size(); ++i)
        SkeletonBoneToScripting(in.m_Skeleton[i], ManagedElement<ManagedSkeletonBone>(out.m_Skeleton, i));
    out.m_ArmTwist = in.m_ArmTwist;
    out.m_ForeArmTwist = in.m_ForeArmTwist;
    out.m_UpperLegTwist = in.m_UpperLegTwist;
    out.m_LegTwist = in.m_LegTwist;
    out.m_ArmStretch = in.m_ArmStretch;
    out.m_LegStretch = in.m_LegStretch;
    out.m_FeetSpacing = in.m_FeetSpacing;
    out.m_HasTranslationDoF = in.m_HasTranslationDoF;
}

MonoObject* AvatarBuilder_BuildGenericAvatar(MonoObject* gameObject, ScriptingStringPtr rootMotionTransformName)
{
    GameObject* native = LiveGameObjectOrRaise(gameObject);
    HumanDescription description;
    // The only field set for a generic build; everything else keeps the defaults of
    // HumanDescription.
    description.m_RootMotionBoneName = NameFromScripting(rootMotionTransformName);
    return BuildAvatarFor(*native, description, kAvatarTypeGeneric, 0);
}

MonoObject* AvatarBuilder_INTERNAL_CALL_BuildHumanAvatarMono(MonoObject* gameObject, ManagedHumanDescription* description)
{
    GameObject* native = LiveGameObjectOrRaise(gameObject);
    HumanDescription converted;
    // A null description is no error here: the build goes on with a default one.
    if (description != nullptr)
        HumanDescriptionFromScripting(*description, converted);
    // The managed record has no field for this check and the conversion leaves it alone, so it has
    // to be set here, whether or not a description came in.
    converted.m_CheckSkeletonParents = true;
    return BuildAvatarFor(*native, converted, kAvatarTypeHuman, kAvatarOptionUseSkeletonNames);
}

void AnimatorUtility_OptimizeTransformHierarchy(MonoObject* gameObject, MonoArray* exposedTransforms)
{
    // The names first: the game object is checked after its arguments.
    std::vector<EngineString> names;
    ManagedStringArrayToVector(exposedTransforms, names);
    GameObject* native = NativeOrRaise<GameObject>(gameObject);
    // These pointers lead into the strings of names, which must stay unchanged and alive until the
    // call below returns.
    std::vector<const char*> paths;
    paths.reserve(names.size());
    for (const EngineString& name : names)
        paths.push_back(name.c_str());
    // An empty list is handed over as a null pointer with a count of 0.
    OptimizeTransformHierarchy(*native, paths.empty() ? nullptr : paths.data(), uint32_t(paths.size()));
}

void AnimatorUtility_DeoptimizeTransformHierarchy(MonoObject* gameObject)
{
    DeoptimizeTransformHierarchy(*NativeOrRaise<GameObject>(gameObject));
}

// Entry i belongs to entry i of the function table below, so a call must be added or moved in both
// at once. Only the names have an end mark; the function table relies on their count.
const char* const kAvatarBuilderCallNames[] = {
    "KavriEngine.AvatarBuilder::INTERNAL_CALL_BuildHumanAvatarMono",
    "KavriEngine.AvatarBuilder::BuildGenericAvatar",
    nullptr,
};
const void* const kAvatarBuilderCallFunctions[] = {
    reinterpret_cast<const void*>(&AvatarBuilder_INTERNAL_CALL_BuildHumanAvatarMono),
    reinterpret_cast<const void*>(&AvatarBuilder_BuildGenericAvatar),
};
const char* const kAnimatorUtilityCallNames[] = {
    "KavriEngine.AnimatorUtility::OptimizeTransformHierarchy",
    "KavriEngine.AnimatorUtility::DeoptimizeTransformHierarchy",
    nullptr,
};
const void* const kAnimatorUtilityCallFunctions[] = {
    reinterpret_cast<const void*>(&AnimatorUtility_OptimizeTransformHierarchy),
    reinterpret_cast<const void*>(&AnimatorUtility_DeoptimizeTransformHierarchy),
};
