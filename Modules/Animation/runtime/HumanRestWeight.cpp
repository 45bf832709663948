/*
 * Scores how near a pose is to rest: each muscle's closeness to 0 is weighted by the default mass
 * of its bone with everything below it, then the sum is divided by the total weight.
 */
#include "Modules/Animation/runtime/HumanRestWeight.h"

#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/HumanTables.h"

#include <algorithm>
#include <cmath>

static_assert(kHumanBoneCount == 25, "one subtree mass per body bone");

float HumanSubtreeMass(int32_t bone, float (&out)[25])
{
    if (bone < 0 || bone >= int32_t(kHumanBoneCount))
        return 0.0f;
    out[bone] = kHumanBoneDefaultMass[bone];
    const int32_t* children = kHumanBoneChildren[bone];
    for (int32_t c = 0; c < children[0] && c < 3; ++c)
        out[bone] += HumanSubtreeMass(children[1 + c], out);
    return out[bone];
}

float HumanPoseRestWeight(const HumanPose& pose, float range)
{
    float masses[25] = {};
    HumanSubtreeMass(kHips, masses);
    float weighted = 0.0f;
    float total = 0.0f;
    for (uint32_t m = 0; m < kMuscleCount; ++m)
    {
        // With range 0.5, a muscle at -0.25 gives 0.5, and one at 0.8 is clamped to 0.
        const float x = std::clamp((range - std::fabs(pose.m_DoFArray[m])) / range, 0.0f, 1.0f);
        const float w = masses[kMuscleBones[m]];
        weighted += x * w;
        total += w;
    }
    return weighted / total;
}
