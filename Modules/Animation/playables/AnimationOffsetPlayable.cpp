/*
 * Rewrites the root motion of a playable's inputs once those inputs have run. One playable turns
 * the motion transform by its rotation and then adds its position. The other asks its inputs for
 * absolute motion and reports the change since the last evaluation as a velocity or a delta. It
 * keeps the last transform between calls, so its evaluations must follow frame order, and one
 * without motion makes it start again.
 */
#include "Modules/Animation/playables/AnimationOffsetPlayable.h"

#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/MotionOutput.h"

#include <cmath>

const char AnimationOffsetPlayable::kClassTag = 0;
const char AnimationMotionXToDeltaPlayable::kClassTag = 0;

namespace
{
    float4 Multiply(const float4& a, const float4& b)
    {
        return float4{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z, a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }

    float4 Conjugate(const float4& q) { return float4{-q.x, -q.y, -q.z, q.w}; }

    // q (v, 0) conj(q); q need not be of unit length.
    float4 Rotate(const float4& q, const float4& v)
    {
        const float4 r = Multiply(Multiply(q, float4{v.x, v.y, v.z, 0.0f}), Conjugate(q));
        return float4{r.x, r.y, r.z, 0.0f};
    }
}

AnimationOffsetPlayable::AnimationOffsetPlayable()
{
    SetPropagateSetTime(true);
}

float4 AnimationOffsetPlayable::GetRotation() const
{
    const float sum = m_Rotation.x * m_Rotation.x + m_Rotation.y * m_Rotation.y + m_Rotation.z * m_Rotation.z + m_Rotation.w * m_Rotation.w;
    // Written as a negation so that a NaN sum also falls back to the identity, as a zero rotation
    // does.
    if (!(sum > 1e-30f))
        return float4{0.0f, 0.0f, 0.0f, 1.0f};
    const float length = std::sqrt(sum);
    return float4{m_Rotation.x / length, m_Rotation.y / length, m_Rotation.z / length, m_Rotation.w / length};
}

void AnimationOffsetPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& target)
{
    ProcessInputsRootMotion(constant, input, target);
    MotionOutput* motion = target.m_Output->m_MotionOutput;
    if (motion == nullptr)
        return;
    const float3& t = motion->m_MotionX.t;
    // t refers into the transform overwritten below, so the turned point is worked out first.
    const float4 p = Rotate(m_Rotation, float4{t.x, t.y, t.z, 0.0f});
    motion->m_MotionX.t = float3{p.x + m_Position.x, p.y + m_Position.y, p.z + m_Position.z, t.w};
    motion->m_MotionX.q = Multiply(m_Rotation, motion->m_MotionX.q);
}

void AnimationMotionXToDeltaPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& target)
{
    AnimationEvaluationInput absolute = input;
    absolute.m_AbsoluteMotion = true;
    ProcessInputsAnimation(constant, absolute, target);
    AnimationEvaluationOutput& output = *target.m_Output;
    MotionOutput* motion = output.m_MotionOutput;
    if (motion == nullptr)
        return;
    const bool had = m_HasPrevious;
    m_HasPrevious = output.m_MotionWritten;
    // The stored transform stays, but m_HasPrevious is now false, so the next frame with motion
    // only records its own.
    if (!output.m_MotionWritten)
        return;
    const xform current = motion->m_MotionX;
    if (had)
    {
        const float dt = input.m_FrameInfo != nullptr ? input.m_FrameInfo->m_DeltaTime : 0.0f;
        // Must come before SetVelocity, which is handed no time step of its own.
        motion->m_DeltaTime = dt;
        const float4 deltaRotation = Multiply(Conjugate(m_PreviousRotation), current.q);
        const float4 moved{current.t.x - m_PreviousPosition.x, current.t.y - m_PreviousPosition.y, current.t.z - m_PreviousPosition.z, 0.0f};
        // Expresses the move in the previous orientation: after a quarter turn about y, a move
        // along -z comes out along +x.
        const float4 deltaPosition = Rotate(Conjugate(m_PreviousRotation), moved);
        SetVelocity(*motion, deltaPosition);
        SetAngularVelocity(*motion, deltaRotation);
        if (!input.m_MotionAsVelocity)
        {
            // Velocity times the step gives the delta back: 1 moved in 0.5 is 2, and 2 x 0.5 is 1.
            for (float4* v : {&motion->m_Velocity, &motion->m_AngularVelocity})
            {
                v->x *= dt;
                v->y *= dt;
                v->z *= dt;
            }
        }
    }
    m_PreviousPosition = float4{current.t.x, current.t.y, current.t.z, current.t.w};
    m_PreviousRotation = current.q;
    m_PreviousScale = float4{current.s.x, current.s.y, current.s.z, current.s.w};
}
