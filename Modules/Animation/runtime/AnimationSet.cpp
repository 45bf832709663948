// Animation set creation and release.
#include "Modules/Animation/runtime/AnimationSet.h"

#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <new>

// Null only when the record itself cannot be allocated. If the clip array fails or is too large,
// the set comes back with a count of 0, so compare m_ClipCount with the count asked for.
AnimationSet* CreateAnimationSet(uint32_t clipCount, AnimationAllocator& allocator)
{
    void* record = allocator.Allocate(sizeof(AnimationSet), alignof(AnimationSet));
    if (record == nullptr)
        return nullptr;
    AnimationSet* set = new (record) AnimationSet();
    if (clipCount == 0 || uint64_t(clipCount) * sizeof(AnimationSetClip) > UINT32_MAX)
        return set;
    AnimationSetClip* clips = static_cast<AnimationSetClip*>(allocator.Allocate(size_t(clipCount) * sizeof(AnimationSetClip), alignof(AnimationSetClip)));
    if (clips == nullptr)
        return set;
    // The memory is raw; construction nulls the index pointers that DestroyAnimationSet later
    // releases.
    for (uint32_t i = 0; i < clipCount; ++i)
        new (&clips[i]) AnimationSetClip();
    // Array and count are set together, after construction, so the count never covers missing or
    // unconstructed entries.
    set->m_ClipArray = clips;
    set->m_ClipCount = clipCount;
    return set;
}

void DestroyAnimationSet(AnimationSet* set, AnimationAllocator& allocator)
{
    if (set == nullptr)
        return;
    // The index arrays are reached through the entries, so they go before the entry array. The
    // clips themselves are not released.
    for (uint32_t i = 0; i < set->m_ClipCount && set->m_ClipArray != nullptr; ++i)
    {
        ClipValueBinding& binding = set->m_ClipArray[i].m_Binding;
        allocator.Deallocate(binding.m_FloatIndex);
        allocator.Deallocate(binding.m_IntIndex);
        allocator.Deallocate(binding.m_PositionIndex);
        allocator.Deallocate(binding.m_QuaternionIndex);
        allocator.Deallocate(binding.m_ScaleIndex);
        allocator.Deallocate(binding.m_EulerIndex);
        allocator.Deallocate(binding.m_RotationOrder);
        allocator.Deallocate(binding.m_IntIsPPtrCurve);
    }
    allocator.Deallocate(set->m_ClipArray);
    DestroyValueArrayConstant(set->m_ValuesConstant, allocator);
    allocator.Deallocate(set);
}
