// Human defaults, creation, mass folding, bone axes and the stored-version conversion.
#include "Modules/Animation/runtime/Human.h"

#include "Runtime/Serialization/AnimationAllocator.h"

#include <new>

namespace
{
    // Builds and maintains human records whose skeleton and pose are borrowed, while the handle
    // and collider arrays belong to the human. Creation first puts the defaults in place, then
    // links the borrowed parts and allocates the arrays; a failure at any later step goes through
    // the normal destroy path. Bone masses start out normalised, and folding only moves mass
    // between bones, so apart from rounding their total is kept. The bone index array is the
    // shared key: a negative entry means an absent bone to both the folding and the axes lookup.
    template<class T>
    bool AllocateRecords(OffsetPtr<T>& pointer, uint32_t& count, uint32_t wanted, AnimationAllocator& allocator)
    {
        if (wanted == 0)
            return true;
        // The product is taken in 64 bits, so a large count is refused here instead of wrapping to
        // a small allocation.
        if (uint64_t(wanted) * sizeof(T) > UINT32_MAX)
            return false;
        T* records = static_cast<T*>(allocator.Allocate(size_t(wanted) * sizeof(T), alignof(T)));
        if (records == nullptr || !pointer.Set(records))
        {
            allocator.Deallocate(records);
            return false;
        }
        for (uint32_t i = 0; i < wanted; ++i)
            new (&records[i]) T();
        // Set only after every record is constructed, so a failure leaves the count at its default
        // of zero.
        count = wanted;
        return true;
    }
}

void HumanDetail::InsertUpperChest(int32_t (&boneIndex)[kHumanBoneCount])
{
    // Runs from the end downwards so that each entry is read before it is overwritten; upwards,
    // one value would be smeared over the rest. The last entry is dropped, which is harmless when
    // at most 24 of the 25 were stored.
    for (uint32_t i = kHumanBoneCount - 1; i > kUpperChest; --i)
        boneIndex[i] = boneIndex[i - 1];
    boneIndex[kUpperChest] = -1;
}

Human::Human()
{
    InitHuman(*this);
}

void InitHuman(Human& human)
{
    human.m_RootX = IdentityXform();
    human.m_Skeleton.Reset();
    human.m_SkeletonPose.Reset();
    human.m_LeftHand.Reset();
    human.m_RightHand.Reset();
    human.m_HandlesCount = 0;
    human.m_Handles.Reset();
    human.m_ColliderCount = 0;
    human.m_ColliderArray.Reset();
    // The sum in single precision in bone order, every mass divided by that same sum.
    float sum = 0.0f;
    for (uint32_t i = 0; i < kHumanBoneCount; ++i)
        sum += kHumanBoneDefaultMass[i];
    for (uint32_t i = 0; i < kHumanBoneCount; ++i)
    {
        human.m_HumanBoneIndex[i] = -1;
        // Dividing by the sum makes the masses fractions of the whole body, adding up to 1 within
        // rounding.
        human.m_HumanBoneMass[i] = kHumanBoneDefaultMass[i] / sum;
        human.m_ColliderIndex[i] = -1;
    }
    human.m_Scale = 1.0f;
    human.m_ArmTwist = 0.5f;
    human.m_ForeArmTwist = 0.5f;
    human.m_UpperLegTwist = 0.5f;
    human.m_LegTwist = 0.5f;
    human.m_ArmStretch = 0.05f;
    human.m_LegStretch = 0.05f;
    human.m_FeetSpacing = 0.0f;
    human.m_HasLeftHand = false;
    human.m_HasRightHand = false;
    human.m_HasTDoF = false;
}

Human* CreateHuman(Skeleton* skeleton, SkeletonPose* pose, uint32_t handleCount, uint32_t colliderCount, AnimationAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Human), alignof(Human));
    if (memory == nullptr)
        return nullptr;
    Human* human = new (memory) Human();
    // Either link can be refused, and that counts as a failed creation just like lack of memory.
    const bool linked = human->m_Skeleton.Set(skeleton) && human->m_SkeletonPose.Set(pose);
    if (!linked || !AllocateRecords(human->m_Handles, human->m_HandlesCount, handleCount, allocator) ||
        !AllocateRecords(human->m_ColliderArray, human->m_ColliderCount, colliderCount, allocator))
    {
        // Works on a half-built human because the constructor left both array pointers reset: if
        // the colliders fail, the handles already allocated are still returned.
        DestroyHuman(human, allocator);
        return nullptr;
    }
    return human;
}

void DestroyHuman(Human* human, AnimationAllocator& allocator)
{
    if (human == nullptr)
        return;
    allocator.Deallocate(human->m_Handles.Get());
    allocator.Deallocate(human->m_ColliderArray.Get());
    allocator.Deallocate(human);
}

// With neck, upper chest and chest all absent, the neck's mass goes to the upper chest, then to
// the chest, and ends on the spine. Sources are zeroed, so a second call with the same mapping
// changes nothing. The spine and feet receive mass without being checked for presence.
void FoldMissingBoneMasses(Human& human)
{
    // In this order, so that a run of absent bones passes its mass on down to the first present.
    static const int32_t kFolds[][2] = {
        {kNeck, kUpperChest}, {kLeftShoulder, kUpperChest}, {kRightShoulder, kUpperChest}, {kUpperChest, kChest},
        {kChest, kSpine}, {kLeftToes, kLeftFoot}, {kRightToes, kRightFoot}};
    for (const auto& fold : kFolds)
    {
        if (human.m_HumanBoneIndex[fold[0]] >= 0)
            continue;
        human.m_HumanBoneMass[fold[1]] += human.m_HumanBoneMass[fold[0]];
        human.m_HumanBoneMass[fold[0]] = 0.0f;
    }
}

Axes GetHumanBoneAxes(const Human& human, uint32_t bone)
{
    if (bone >= kHumanBoneCount)
        return Axes();
    const int32_t node = human.m_HumanBoneIndex[bone];
    const Skeleton* skeleton = human.m_Skeleton.Get();
    // The node index comes from stored data, so it is checked against the node count before use,
    // as the axes index is below.
    if (node < 0 || skeleton == nullptr || uint32_t(node) >= skeleton->m_Count)
        return Axes();
    const int32_t axes = skeleton->m_Node[node].m_AxesId;
    if (axes < 0 || uint32_t(axes) >= skeleton->m_AxesCount)
        return Axes();
    Axes copy;
    const Axes& stored = skeleton->m_AxesArray[axes];
    copy.m_PreQ = stored.m_PreQ;
    copy.m_PostQ = stored.m_PostQ;
    copy.m_Sgn = stored.m_Sgn;
    copy.m_Limit = stored.m_Limit;
    copy.m_Length = stored.m_Length;
    copy.m_Type = stored.m_Type;
    return copy;
}
