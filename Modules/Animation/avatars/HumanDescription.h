// HumanDescription: how the avatar builder reads a scene hierarchy as an avatar: the human bone
// mapping onto transform names, the skeleton's transforms with their reference pose, the humanoid
// settings and, for a generic avatar, the transform that carries root motion. Names match exactly
// (same bytes, no case folding or trimming), first match from the front.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct HumanLimit
{
    Vector3f m_Min{0.0f, 0.0f, 0.0f};
    Vector3f m_Max{0.0f, 0.0f, 0.0f};
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
    float m_AxisLength = 0.0f;
    // Set: m_Min and m_Max (degrees) replace the bone's built-in limits.
    bool m_Modified = false;
};

// One human bone mapped onto a transform name (the managed HumanBone).
struct HumanBoneMapping
{
    HumanBoneMapping() = default;
    explicit HumanBoneMapping(const char* humanName) : m_HumanName(humanName, kMemString) {}

    // The scene transform that plays the bone; empty: not mapped.
    EngineString m_BoneName{kMemString};
    EngineString m_HumanName{kMemString};
    HumanLimit m_Limit;
};

struct SkeletonBone
{
    EngineString m_Name{kMemString};
    EngineString m_ParentName{kMemString};
    Vector3f m_Position{0.0f, 0.0f, 0.0f};
    Quaternionf m_Rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};
};

struct HumanDescription
{
    dynamic_array<HumanBoneMapping> m_Human{kMemString};
    // The first entry describes the avatar's root transform.
    dynamic_array<SkeletonBone> m_Skeleton{kMemString};
    // Seven floats side by side, copied as one block into the humanoid constant.
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    EngineString m_RootMotionBoneName{kMemString};
    Quaternionf m_RootMotionBoneRotation{0.0f, 0.0f, 0.0f, 1.0f};
    bool m_HasTranslationDoF = false;
    bool m_CheckSkeletonParents = true;
};

bool SameName(const EngineString& a, const EngineString& b);
const HumanBoneMapping* FindHumanBoneByHumanName(const HumanBoneMapping* first, const HumanBoneMapping* last, const EngineString& name);
const HumanBoneMapping* FindHumanBoneByBoneName(const HumanBoneMapping* first, const HumanBoneMapping* last, const EngineString& name);
