// The scripts' avatar-building calls ("KavriEngine.AvatarBuilder") and hierarchy-optimisation
// calls ("KavriEngine.AnimatorUtility"), and the managed form of a human description with its
// conversion both ways.
#pragma once

#include "Modules/Animation/avatars/HumanDescription.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Mono/ScriptingString.h"

#include <cstdint>

// The managed records as the runtime lays them out (the fields, after any object header).
struct ManagedHumanLimit
{
    Vector3f m_Min;
    Vector3f m_Max;
    Vector3f m_Center;
    float m_AxisLength;
    // 1: the bone keeps its built-in limits (the native record's modified flag is false).
    int32_t m_UseDefaultValues;
};

struct ManagedHumanBone
{
    ScriptingStringPtr m_BoneName;
    ScriptingStringPtr m_HumanName;
    ManagedHumanLimit m_Limit;
};

struct ManagedSkeletonBone
{
    ScriptingStringPtr m_Name;
    ScriptingStringPtr m_ParentName;
    Vector3f m_Position;
    Quaternionf m_Rotation;
    Vector3f m_Scale;
};

// The argument of the human build: no root-motion name, rotation or builder flags.
struct ManagedHumanDescription
{
    MonoArray* m_Human;
    MonoArray* m_Skeleton;
    float m_ArmTwist;
    float m_ForeArmTwist;
    float m_UpperLegTwist;
    float m_LegTwist;
    float m_ArmStretch;
    float m_LegStretch;
    float m_FeetSpacing;
    bool m_HasTranslationDoF;
};

static_assert(sizeof(ManagedHumanLimit) == 44, "the managed limit's 44 bytes");
#if defined(__i386__)
static_assert(sizeof(ManagedHumanBone) == 52 && sizeof(ManagedSkeletonBone) == 48, "the managed bones' sizes on the 32-bit product");
#endif

void HumanLimitFromScripting(const ManagedHumanLimit& in, HumanLimit& out);
void HumanLimitToScripting(const HumanLimit& in, ManagedHumanLimit& out);
void HumanBoneFromScripting(const ManagedHumanBone& in, HumanBoneMapping& out);
void HumanBoneToScripting(const HumanBoneMapping& in, ManagedHumanBone& out);
void SkeletonBoneFromScripting(const ManagedSkeletonBone& in, SkeletonBone& out);
void SkeletonBoneToScripting(const SkeletonBone& in, ManagedSkeletonBone& out);
// Both bone vectors replaced (a null array gives an empty one), the seven floats and the flag
// copied; the root-motion name, rotation and the skeleton-parent check stay as they were.
void HumanDescriptionFromScripting(const ManagedHumanDescription& in, HumanDescription& out);
// New arrays of the animation class table's "HumanBone" and "SkeletonBone" classes (null
// without them), then the floats and the flag.
void HumanDescriptionToScripting(const HumanDescription& in, ManagedHumanDescription& out);

MonoObject* AvatarBuilder_BuildGenericAvatar(MonoObject* gameObject, ScriptingStringPtr rootMotionTransformName);
MonoObject* AvatarBuilder_INTERNAL_CALL_BuildHumanAvatarMono(MonoObject* gameObject, ManagedHumanDescription* description);
void AnimatorUtility_OptimizeTransformHierarchy(MonoObject* gameObject, MonoArray* exposedTransforms);
void AnimatorUtility_DeoptimizeTransformHierarchy(MonoObject* gameObject);

// The registration groups, in their order: names end with a null entry, functions stand beside.
extern const char* const kAvatarBuilderCallNames[];
extern const void* const kAvatarBuilderCallFunctions[];
extern const char* const kAnimatorUtilityCallNames[];
extern const void* const kAnimatorUtilityCallFunctions[];
