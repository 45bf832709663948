// The per-controller table of playable clips: for each clip the index arrays that map its curves
// onto the controller's values (its ClipValueBinding), and the value constant of those values.
// Blend tree leaves address the entries by clip id; the controller's binding code fills them.
#pragma once

#include <cstdint>

class AnimationAllocator;
class AnimationClip;
struct ValueArrayConstant;

// One entry per value of each group, in the order of the value array; -1 for no curve.
struct ClipValueBinding
{
    int16_t* m_PositionIndex = nullptr;
    int16_t* m_QuaternionIndex = nullptr;
    int16_t* m_EulerIndex = nullptr;
    int16_t* m_RotationOrder = nullptr;
    int16_t* m_ScaleIndex = nullptr;
    int16_t* m_FloatIndex = nullptr;
    int16_t* m_IntIndex = nullptr;
    // Per int value: not 0 when its curve holds an index into the object-reference table.
    int16_t* m_IntIsPPtrCurve = nullptr;
    // The clip's own table of object-reference integers (not owned) and its entry count, which
    // bounds every lookup.
    const int32_t* m_PPtrCurveMapping = nullptr;
    uint32_t m_PPtrCurveMappingCount = 0;
};

struct AnimationSetClip
{
    AnimationClip* m_Clip = nullptr;
    uint32_t m_Reserved = 0;
    ClipValueBinding m_Binding;
};

struct AnimationSet
{
    uint32_t m_ClipCount = 0;
    AnimationSetClip* m_ClipArray = nullptr;
    ValueArrayConstant* m_ValuesConstant = nullptr;
    int32_t m_GravityWeightIndex = -1;
    // Byte stride between the entries of a clip's object-reference table.
    int32_t m_ObjectReferenceStride = -1;
    bool m_HasRootMotion = false;

    // The clip of entry id, or null for an id beyond the table or an empty slot.
    AnimationClip* GetClip(uint32_t id) const
    {
        return id < m_ClipCount && m_ClipArray != nullptr ? m_ClipArray[id].m_Clip : nullptr;
    }
};

AnimationSet* CreateAnimationSet(uint32_t clipCount, AnimationAllocator& allocator);
// Every entry's owned index arrays, the entry array, the value constant, then the record; the
// clips' object-reference tables stay.
void DestroyAnimationSet(AnimationSet* set, AnimationAllocator& allocator);
