// Test and fuzz helpers: animation constants filled with seeded random values, built through the
// runtime's own creation operations (the fourth components of stored vectors keep the values a
// reader gives them, so a round trip can be compared through blob images).
#pragma once

#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <new>
#include <random>

namespace AnimationTestData
{
    // Every random value comes from one std::mt19937 passed by reference, so a constant depends on
    // the seed and on the exact order of draws; adding, removing or moving a draw changes the
    // values after it. The Fill helpers write into records that already exist, while the Make
    // helpers take memory from the given allocator, fill it and return the pointer. MakeHuman
    // joins them: skeleton first, then a pose sized by it, then the human around both, then hands,
    // handles and colliders. Values are drawn independently, with indices kept in fixed ranges.
    // The engine's sequence is fixed by the C++ standard but the float distribution's is not, so
    // floats can differ between standard libraries.
    inline float RandomFloat(std::mt19937& random, float range = 10.0f)
    {
        return std::uniform_real_distribution<float>(-range, range)(random);
    }

    // Writes three components one by one and leaves the fourth as the record's creation set it;
    // assigning a whole float3 would overwrite it.
    inline void FillVector(float3& v, std::mt19937& random)
    {
        v.x = RandomFloat(random);
        v.y = RandomFloat(random);
        v.z = RandomFloat(random);
    }

    inline void FillXform(xform& x, std::mt19937& random)
    {
        FillVector(x.t, random);
        // The braces matter: a braced list evaluates its draws from left to right, while the order
        // of function arguments is unspecified and could change the values for a seed.
        x.q = QuaternionNormalize(float4{RandomFloat(random), RandomFloat(random), RandomFloat(random), RandomFloat(random)});
        // Scale is drawn from -2 to 2, so it can be negative or close to zero. Unlike the
        // translation, all four components are set here, the last to 1.
        x.s = float3{RandomFloat(random, 2.0f), RandomFloat(random, 2.0f), RandomFloat(random, 2.0f), 1.0f};
    }

    // Unlike the rotation in FillXform, the two quaternions are not normalized. Minimum and
    // maximum limits are separate draws, so a minimum can exceed its maximum, and the type can be
    // any 32-bit value.
    inline void FillAxes(Axes& axes, std::mt19937& random)
    {
        axes.m_PreQ = float4{RandomFloat(random), RandomFloat(random), RandomFloat(random), RandomFloat(random)};
        axes.m_PostQ = float4{RandomFloat(random), RandomFloat(random), RandomFloat(random), RandomFloat(random)};
        FillVector(axes.m_Sgn, random);
        FillVector(axes.m_Limit.m_Min, random);
        FillVector(axes.m_Limit.m_Max, random);
        axes.m_Length = RandomFloat(random);
        axes.m_Type = uint32_t(random());
    }

    // Parents are earlier nodes, axes indices valid or -1: the checks of a read skeleton pass.
    inline Skeleton* MakeSkeleton(AnimationAllocator& allocator, std::mt19937& random, uint32_t nodeCount, uint32_t axesCount)
    {
        Skeleton* skeleton = CreateSkeleton(nodeCount, axesCount, allocator);
        for (uint32_t i = 0; i < nodeCount; ++i)
        {
            // Node 3, for example, gets parent 0, 1 or 2. Testing i == 0 first also keeps the
            // modulo from dividing by zero.
            skeleton->m_Node[i].m_ParentId = i == 0 ? -1 : int32_t(random() % i);
            // The test for no axes must come first, since it short-circuits both later draws and
            // avoids a modulo by zero. Otherwise about one node in three gets -1, and with two
            // axes the rest get 0 or 1.
            skeleton->m_Node[i].m_AxesId = axesCount == 0 || random() % 3 == 0 ? -1 : int32_t(random() % axesCount);
            skeleton->m_ID[i] = uint32_t(random());
        }
        for (uint32_t i = 0; i < axesCount; ++i)
            FillAxes(skeleton->m_AxesArray[i], random);
        return skeleton;
    }

    inline SkeletonPose* MakePose(AnimationAllocator& allocator, std::mt19937& random, const Skeleton& skeleton)
    {
        SkeletonPose* pose = AllocateSkeletonPose(skeleton, allocator);
        // The loop runs over the pose's own count, so the skeleton is needed only to size the
        // pose.
        for (uint32_t i = 0; i < pose->m_Count; ++i)
            FillXform(pose->m_X[i], random);
        return pose;
    }

    inline Hand* MakeHand(AnimationAllocator& allocator, std::mt19937& random)
    {
        Hand* hand = new (allocator.Allocate(sizeof(Hand), alignof(Hand))) Hand();
        // The remainder is cast to signed before 1 is subtracted, so 0 to 39 becomes -1 to 38
        // without unsigned wraparound. The range is not tied to any skeleton, as none is passed
        // in.
        for (int32_t& index : hand->m_HandBoneIndex)
            index = int32_t(random() % 40) - 1;
        return hand;
    }

    inline void FillHandle(Handle& handle, std::mt19937& random)
    {
        FillXform(handle.m_X, random);
        handle.m_ParentHumanIndex = uint32_t(random() % 25);
        handle.m_ID = uint32_t(random());
    }

    inline void FillCollider(HumanCollider& collider, std::mt19937& random)
    {
        FillXform(collider.m_X, random);
        // The type stays within 0 to 3 and each motion type within 0 to 2. The limits below are
        // independent draws of either sign.
        collider.m_Type = uint32_t(random() % 4);
        collider.m_XMotionType = uint32_t(random() % 3);
        collider.m_YMotionType = uint32_t(random() % 3);
        collider.m_ZMotionType = uint32_t(random() % 3);
        collider.m_MinLimitX = RandomFloat(random);
        collider.m_MaxLimitX = RandomFloat(random);
        collider.m_MaxLimitY = RandomFloat(random);
        collider.m_MaxLimitZ = RandomFloat(random);
    }

    // A human with a skeleton, its pose, both hands, handles and colliders, all values random.
    inline Human* MakeHuman(AnimationAllocator& allocator, std::mt19937& random, uint32_t nodeCount = 6, uint32_t handles = 2, uint32_t colliders = 3)
    {
        // The skeleton always gets two axes, whatever the node count. It and the pose must exist
        // before CreateHuman, which takes both.
        Skeleton* skeleton = MakeSkeleton(allocator, random, nodeCount, 2);
        SkeletonPose* pose = MakePose(allocator, random, *skeleton);
        Human* human = CreateHuman(skeleton, pose, handles, colliders, allocator);
        FillXform(human->m_RootX, random);
        human->m_LeftHand.Set(MakeHand(allocator, random));
        human->m_RightHand.Set(MakeHand(allocator, random));
        for (uint32_t i = 0; i < handles; ++i)
            FillHandle(human->m_Handles[i], random);
        for (uint32_t i = 0; i < colliders; ++i)
            FillCollider(human->m_ColliderArray[i], random);
        for (uint32_t i = 0; i < kHumanBoneCount; ++i)
        {
            // nodeCount must be at least 1 here, because it is the divisor. With the default six
            // nodes the result runs from -1 to 4.
            human->m_HumanBoneIndex[i] = int32_t(random() % nodeCount) - 1;
            human->m_HumanBoneMass[i] = RandomFloat(random, 1.0f);
            // The added 1 makes room for -1 and keeps the divisor above zero. Three colliders give
            // -1 to 2; no colliders always give -1.
            human->m_ColliderIndex[i] = int32_t(random() % (colliders + 1)) - 1;
        }
        human->m_Scale = RandomFloat(random);
        human->m_ArmTwist = RandomFloat(random);
        human->m_ForeArmTwist = RandomFloat(random);
        human->m_UpperLegTwist = RandomFloat(random);
        human->m_LegTwist = RandomFloat(random);
        human->m_ArmStretch = RandomFloat(random);
        human->m_LegStretch = RandomFloat(random);
        human->m_FeetSpacing = RandomFloat(random);
        human->m_HasLeftHand = random() % 2 == 0;
        human->m_HasRightHand = random() % 2 == 0;
        human->m_HasTDoF = random() % 2 == 0;
        return human;
    }

    inline ValueArrayConstant* MakeValueArrayConstant(AnimationAllocator& allocator, std::mt19937& random, uint32_t count)
    {
        static const uint32_t kTypes[] = {kValueTypeFloat, kValueTypeInt, kValueTypeBool, kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypeTrigger};
        uint32_t types[64];
        // The 7 must match the length of kTypes. The loop stops at 64, the size of the local
        // array, so a larger count cannot write past it.
        for (uint32_t k = 0; k < count && k < 64; ++k)
            types[k] = kTypes[random() % 7];
        // The same cap as in the loop is applied again, so only filled entries are passed on: a
        // count of 100 gives 64 values.
        ValueArrayConstant* constant = CreateValueArrayConstant(types, count < 64 ? count : 64, allocator);
        // IDs are independent draws, so nothing here keeps them unique.
        for (uint32_t k = 0; k < constant->m_ValueCount; ++k)
            constant->m_ValueArray[k].m_ID = uint32_t(random());
        return constant;
    }

    inline void FillHumanPose(HumanPose& pose, std::mt19937& random)
    {
        FillXform(pose.m_RootX, random);
        FillVector(pose.m_LookAtPosition, random);
        pose.m_LookAtWeight = float4{RandomFloat(random), RandomFloat(random), RandomFloat(random), RandomFloat(random)};
        for (HumanGoal& goal : pose.m_GoalArray)
        {
            FillXform(goal.m_X, random);
            goal.m_WeightT = RandomFloat(random);
            goal.m_WeightR = RandomFloat(random);
            FillVector(goal.m_HintT, random);
            goal.m_HintWeightT = RandomFloat(random);
        }
        // Both hands go through one loop, left before right, so they get the same fields in the
        // same order of draws.
        HandPose* hands[2] = {&pose.m_LeftHandPose, &pose.m_RightHandPose};
        for (HandPose* hand : hands)
        {
            FillXform(hand->m_GrabX, random);
            for (float& dof : hand->m_DoFArray)
                dof = RandomFloat(random);
            hand->m_Override = RandomFloat(random);
            hand->m_CloseOpen = RandomFloat(random);
            hand->m_InOut = RandomFloat(random);
            hand->m_Grab = RandomFloat(random);
        }
        for (float& dof : pose.m_DoFArray)
            dof = RandomFloat(random);
        for (float3& tdof : pose.m_TDoFArray)
            FillVector(tdof, random);
    }

    inline SkeletonMask* MakeSkeletonMask(AnimationAllocator& allocator, std::mt19937& random, uint32_t count)
    {
        SkeletonMaskElement elements[16];
        // As with the value types, the cap appears both here and in the call below; a count of 20
        // fills and passes 16 elements. Weights lie between -1 and 1.
        for (uint32_t i = 0; i < count && i < 16; ++i)
            elements[i] = SkeletonMaskElement{uint32_t(random()), RandomFloat(random, 1.0f)};
        return CreateSkeletonMask(count < 16 ? count : 16, elements, allocator);
    }
}
