/*
 * Samples a clip at chosen times and reduces the samples to summaries: curve values and roots at
 * both ends of the range, a pose difference with the feet, and mean linear and angular speeds.
 * Evaluation runs through a temporary ClipSampler, and the constant's channel bindings turn its
 * curve values into transforms or poses, so the bindings must be in place first. The speed pass
 * can read the start root that InitClipMuscleDeltaValues stores, so that function should run
 * before it when original orientation or orientation blending is enabled. Without a clip the
 * speeds become zero, while the other results stay untouched.
 */
#include "Modules/Animation/runtime/ClipMusclePrecompute.h"

#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/HumanVectorMath.h"
#include "Modules/Animation/runtime/HumanoidChannels.h"
#include "Modules/Animation/runtime/RootMotion.h"

#include <cmath>

namespace
{
    // The clip's values at one time, released with the sampler.
    struct ClipSampler
    {
        const Clip& clip;
        AnimationAllocator& allocator;
        ClipMemory* memory;
        ClipOutput* output;

        ClipSampler(const Clip& c, AnimationAllocator& a) : clip(c), allocator(a), memory(CreateClipMemory(c, a)), output(CreateClipOutput(c, a)) {}
        ~ClipSampler()
        {
            DestroyClipOutput(output, allocator);
            DestroyClipMemory(memory, allocator);
        }
        // Must be checked before At, which dereferences both the memory and the output.
        bool Valid() const { return memory != nullptr && output != nullptr; }
        // The result points into the sampler's single output, so a later call writes to the same
        // place. Use or convert the values before sampling another time.
        const float* At(float time)
        {
            ClipInput input;
            input.m_Time = time;
            EvaluateClip(clip, input, *memory, *output);
            return output->m_Values;
        }
    };

    float4 OffsetRotation(const ClipMuscleConstant& K)
    {
        float4 offset = HeadingOffsetRotation(K.m_OrientationOffsetY);
        // The conjugate of a unit quaternion is its inverse, so this cancels the clip's starting
        // rotation. It relies on m_StartX being filled already.
        if (K.m_KeepOriginalOrientation)
            offset = QuaternionNormalize(QuaternionMultiply(offset, HumanMath::Conj(K.m_StartX.q)));
        return offset;
    }

    xform MotionXOf(const ClipMuscleConstant& K, const float* values, bool hasMotion, const float4& offset)
    {
        // Motion curves take precedence and are used as they are, without the orientation offset.
        if (hasMotion)
            return GetMotionX(K, values);
        const xform root = GetRootX(K, values);
        xform x;
        x.t = root.t;
        // With orientation blending each sample gets the heading of the start root, so the
        // rotation stays constant and adds no turn to the angular speed.
        x.q = QuaternionNormalize(QuaternionMultiply(offset, HeadingRotation(K.m_LoopBlendOrientation ? K.m_StartX.q : root.q)));
        return x;
    }
}

void InitClipMuscleDeltaValues(ClipMuscleConstant& K, bool humanoid)
{
    const Clip* clip = K.m_Clip.Get();
    if (clip == nullptr)
        return;
    MemLabelAllocatorAdapter allocator(kMemTempAlloc);
    ClipSampler start(*clip, allocator);
    // A second output is needed because the start values must remain readable while the stop time
    // is evaluated; the evaluation memory is shared.
    ClipOutput* stopOutput = CreateClipOutput(*clip, allocator);
    if (!start.Valid() || stopOutput == nullptr)
    {
        // The sampler's destructor releases its own parts, but this output has no owner and needs
        // releasing on each exit.
        DestroyClipOutput(stopOutput, allocator);
        return;
    }
    const float* startValues = start.At(K.m_StartTime);
    ClipInput input;
    input.m_Time = K.m_StopTime;
    EvaluateClip(*clip, input, *start.memory, *stopOutput);
    const float* stopValues = stopOutput->m_Values;
    const uint32_t curves = GetClipCurveCount(K);
    // Both bounds matter: the delta count can be 0 when its array was not allocated, and the curve
    // count limits what the outputs are read for.
    for (uint32_t i = 0; i < K.m_ValueArrayDeltaCount && i < curves; ++i)
        K.m_ValueArrayDelta[i] = ValueDelta{startValues[i], stopValues[i]};
    K.m_StartX = GetRootX(K, startValues);
    K.m_StopX = GetRootX(K, stopValues);
    if (humanoid)
    {
        HumanPose startPose, stopPose;
        startPose.Reset();
        stopPose.Reset();
        HumanPoseFromChannelValues(K, startValues, startPose);
        HumanPoseFromChannelValues(K, stopValues, stopPose);
        // The difference is start minus stop, so a goal moving from z = 0 to z = 2 gives -2.
        HumanPoseSub(K.m_DeltaPose, startPose, stopPose);
        K.m_LeftFootStartX = startPose.m_GoalArray[0].m_X;
        K.m_RightFootStartX = startPose.m_GoalArray[1].m_X;
    }
    DestroyClipOutput(stopOutput, allocator);
}

void ComputeClipAverageSpeeds(ClipMuscleConstant& K, int32_t sampleCount)
{
    const Clip* clip = K.m_Clip.Get();
    // sampleCount is the number of steps and becomes a divisor below, so it has to be at least 1.
    if (sampleCount < 1 || clip == nullptr)
    {
        K.m_AverageSpeed = float3{};
        K.m_AverageAngularSpeed = 0.0f;
        return;
    }
    MemLabelAllocatorAdapter allocator(kMemTempAlloc);
    ClipSampler sampler(*clip, allocator);
    if (!sampler.Valid())
        return;
    bool hasMotion = false;
    for (int i = 0; i < 7; ++i)
        hasMotion = hasMotion || K.m_IndexArray[i] != -1;
    const float4 offset = OffsetRotation(K);
    const float n = float(sampleCount);
    const float h = (K.m_StopTime - K.m_StartTime) / n;
    float t = K.m_StartTime;
    float3 velocity{};
    float turn = 0.0f;
    xform previous;
    // The end is inclusive because n steps need n + 1 samples: over 0 to 1 with 4 steps, h is 0.25
    // and the times are 0, 0.25, 0.5, 0.75 and 1.
    for (int32_t i = 0; i <= sampleCount; ++i)
    {
        const xform x = MotionXOf(K, sampler.At(t), hasMotion, offset);
        if (i >= 1)
        {
            // Each step is measured relative to the previous sample, so the averaged velocity
            // follows the moving frame and not the clip's fixed axes.
            xform delta = Relative(previous, x);
            if (K.m_Mirror)
            {
                // Mirroring across the plane x = 0 negates sideways movement and the y and z parts
                // of the rotation, so a left turn becomes an equal right turn.
                delta.t.x = -delta.t.x;
                delta.q.y = -delta.q.y;
                delta.q.z = -delta.q.z;
            }
            // Keeps the division finite when w is near 0, which is a half turn within one step.
            const float divisor = std::fabs(delta.q.w) < 1e-6f ? 1e-6f : delta.q.w;
            // For a rotation about y the ratio is the tangent of half the angle, so doubling the
            // arctangent recovers the turn. A quaternion and its negation give the same ratio. One
            // step can express less than half a turn either way.
            turn += 2.0f * std::atan(delta.q.y / divisor) / h;
            velocity.x += delta.t.x / h;
            velocity.y += delta.t.y / h;
            velocity.z += delta.t.z / h;
        }
        previous = x;
        t += h;
    }
    K.m_AverageAngularSpeed = turn / n;
    K.m_AverageSpeed = float3{velocity.x / n, velocity.y / n, velocity.z / n, 0.0f};
    // Position blended over the loop must not count as travel, so these axes are cleared after
    // averaging; height has its own flag.
    if (K.m_LoopBlendPositionXZ)
    {
        K.m_AverageSpeed.x = 0.0f;
        K.m_AverageSpeed.z = 0.0f;
    }
    if (K.m_LoopBlendPositionY)
        K.m_AverageSpeed.y = 0.0f;
}

void ComputeClipDeltaPose(const ClipMuscleConstant& K, float time0, float time1, HumanPose& deltaPose, xform& rootX0, xform& rootX1, xform& leftFootX0, xform& rightFootX0, AnimationAllocator& allocator)
{
    const Clip* clip = K.m_Clip.Get();
    if (clip == nullptr)
        return;
    // Scratch memory comes from the caller's allocator here. If it cannot be obtained, the output
    // arguments keep what they held.
    ClipSampler sampler(*clip, allocator);
    if (!sampler.Valid())
        return;
    HumanPose pose0, pose1;
    pose0.Reset();
    pose1.Reset();
    // The first pose is extracted before the second At call because both calls share one output.
    HumanPoseFromChannelValues(K, sampler.At(time0), pose0);
    HumanPoseFromChannelValues(K, sampler.At(time1), pose1);
    HumanPoseSub(deltaPose, pose0, pose1);
    rootX0 = pose0.m_RootX;
    rootX1 = pose1.m_RootX;
    leftFootX0 = pose0.m_GoalArray[0].m_X;
    rightFootX0 = pose0.m_GoalArray[1].m_X;
}
