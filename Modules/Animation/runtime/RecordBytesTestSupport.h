// Test helper: bit-for-bit comparisons of records with padding between their members. The padding
// of a copy or of a record on the stack holds whatever was there, so whole-record memcmp is only
// stable by luck of the build; these compare the members' bytes alone.
#pragma once

#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/MotionOutput.h"

#include <cstddef>
#include <cstring>

namespace RecordBytes
{
    template<class T>
    bool Same(const T& a, const T& b)
    {
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    }

    // Everything but the delta time, unless withDeltaTime.
    inline bool SameMotionOutput(const MotionOutput& a, const MotionOutput& b, bool withDeltaTime)
    {
        const size_t from = offsetof(MotionOutput, m_Velocity);
        const size_t to = offsetof(MotionOutput, m_XZMotionWeight) + sizeof(float);
        return (!withDeltaTime || Same(a.m_DeltaTime, b.m_DeltaTime)) && std::memcmp(reinterpret_cast<const char*>(&a) + from, reinterpret_cast<const char*>(&b) + from, to - from) == 0 && Same(a.m_TargetX, b.m_TargetX);
    }

    inline bool SameHumanGoal(const HumanGoal& a, const HumanGoal& b)
    {
        return Same(a.m_X, b.m_X) && Same(a.m_WeightT, b.m_WeightT) && Same(a.m_WeightR, b.m_WeightR) && Same(a.m_HintT, b.m_HintT) && Same(a.m_HintWeightT, b.m_HintWeightT);
    }

    inline bool SameHumanPose(const HumanPose& a, const HumanPose& b)
    {
        for (uint32_t g = 0; g < kGoalCount; ++g)
        {
            if (!SameHumanGoal(a.m_GoalArray[g], b.m_GoalArray[g]))
                return false;
        }
        return Same(a.m_RootX, b.m_RootX) && Same(a.m_LookAtPosition, b.m_LookAtPosition) && Same(a.m_LookAtWeight, b.m_LookAtWeight) && Same(a.m_LeftHandPose, b.m_LeftHandPose) &&
            Same(a.m_RightHandPose, b.m_RightHandPose) && Same(a.m_DoFArray, b.m_DoFArray) && Same(a.m_TDoFArray, b.m_TDoFArray);
    }
}
