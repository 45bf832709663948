// Target matching: the root motion of layer 0's current state is bent, frame by frame, so that a
// chosen part of the avatar arrives at a position and rotation at a normalised time. The step runs
// inside the Animator's evaluation job, so it only reads the controller playable.
#include "Modules/Animation/animator/Animator.h"

#include "Modules/Animation/playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/MotionOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// State infos are nine raw 32-bit words, some of them float bits. Word 3 is the normalised time
// and word 4 the length; words 0 to 2 are hashes. Copying the bytes keeps the bits as they are,
// where a cast would convert the integer.
float Word(const uint32_t (&info)[9], int index)
{
    float value = 0.0f;
    std::memcpy(&value, &info[index], 4);
    return value;
}

// A zero divisor gives 0, so an axis scaled to zero gets no correction instead of an infinite one.
// Tiny results are flattened to 0 as well.
float DivideOrZero(float value, float by)
{
    const float result = by != 0.0f ? value / by : 0.0f;
    return std::fabs(result) < 1e-9f ? 0.0f : result;
}
}

bool Animator::ReadMatchLayerState(uint32_t (&info)[9]) const
{
    if (m_ControllerPlayables.empty() || m_ControllerPlayables[0]->GetLayerCount() < 1)
        return false;
    return m_ControllerPlayables[0]->GetAnimatorStateInfo(0, 0, info);
}

// The state counts as the matched one if any of its three hashes equals the remembered one.
bool Animator::IsInMatchState() const
{
    uint32_t info[9] = {};
    if (!IsBound() || GetRuntimeAnimatorController() == nullptr || m_ControllerPlayable == nullptr || !ReadMatchLayerState(info))
        return false;
    const uint32_t hash = uint32_t(m_MatchStateHash);
    return hash == info[0] || hash == info[1] || hash == info[2];
}

void Animator::MatchTarget(const Vector3f& position, const Quaternionf& rotation, int32_t target, const Vector3f& positionWeight, float rotationWeight,
    float startTime, float targetTime)
{
    // A match already under way is not replaced; the caller has to interrupt it first.
    if (!AvatarTargetValid(target) || IsMatchingTarget() || !IsBound() || GetRuntimeAnimatorController() == nullptr || m_ControllerPlayable == nullptr ||
        m_AvatarData.avatarOutput->m_MotionOutput == nullptr)
        return;
    uint32_t info[9] = {};
    if (!ReadMatchLayerState(info) || IsInTransition(0))
        return;
    // Times are given within one loop and moved to the loop now playing. At n = 2.6, times 0.2 to
    // 0.8 become 2.6 to 2.8, starting at once. Times 0.2 to 0.4 have both passed and become 3.2 to
    // 3.4 in the next loop.
    const float n = Word(info, 3);
    const float whole = std::floor(n);
    const float fraction = n - whole;
    float start = whole + startTime;
    float end = whole + targetTime;
    if (startTime < fraction)
    {
        if (targetTime > fraction)
            start = whole + fraction;
        else
        {
            start += 1.0f;
            end += 1.0f;
        }
    }
    const bool loops = info[8] != 0;
    if (!loops && end < start)
        return;
    m_MatchPositionWeight = positionWeight;
    m_MatchRotationWeight = rotationWeight;
    m_MatchStartTime = start;
    m_MatchStateHash = int32_t(info[0]);
    m_MatchPosition = position;
    // A zero quaternion is no rotation and could not be normalised, so the identity takes its
    // place.
    m_MatchRotation = SqrMagnitude(rotation) > 0.0f ? rotation : Quaternionf(0, 0, 0, 1);
    m_AvatarData.avatarInput->m_TargetIndex = target;
    // In a looping state the end may lie before the start: 2.7 to 2.3 then ends at 3.3, one loop
    // later.
    m_AvatarData.avatarInput->m_TargetTime = start > end ? end + 1.0f : end;
}

// Completing is left to the next step, which then applies the whole correction; otherwise the
// match is dropped here and the motion stays as it is.
void Animator::InterruptMatchTarget(bool complete)
{
    if (complete)
    {
        m_MatchCompleteRequested = true;
        return;
    }
    m_MatchStartTime = -1.0f;
    m_MatchStateHash = -1;
}

void Animator::SetTarget(int32_t target, float targetTime)
{
    if (target > 5 || !IsBound() || GetRuntimeAnimatorController() == nullptr || m_ControllerPlayable == nullptr)
        return;
    m_AvatarData.avatarInput->m_TargetIndex = target;
    m_AvatarData.avatarInput->m_TargetTime = targetTime;
}

void Animator::MatchTargetStep()
{
    if (IsMatchingTarget())
    {
        const bool inTransition = !m_ControllerPlayables.empty() && m_ControllerPlayables[0]->GetLayerCount() > 0 && m_ControllerPlayables[0]->IsInTransition(0);
        // Once the state is being left there are no later frames to spread the error over, so the
        // rest is asked for in one go.
        if (inTransition || !IsInMatchState())
            m_MatchCompleteRequested = true;
    }
    if (!IsBound() || !IsMatchingTarget() || m_AvatarData.avatarOutput->m_MotionOutput == nullptr)
        return;
    MotionOutput& motion = *m_AvatarData.avatarOutput->m_MotionOutput;
    const AvatarInput& input = *m_AvatarData.avatarInput;
    const xform& root = m_AvatarData.avatarMemory->m_AvatarX;
    const Vector3f P(root.t.x, root.t.y, root.t.z);
    const Quaternionf R = NormalizeSafe(Quaternionf(root.q.x, root.q.y, root.q.z, root.q.w));
    const Vector3f S(root.s.x, root.s.y, root.s.z);
    // A human's velocity is held relative to the human scale. It is multiplied in here and divided
    // out again when the correction is written back.
    const float k = m_EvaluationConstant.m_IsHuman ? GetHumanScale() : 1.0f;
    const float dt = motion.m_DeltaTime;
    const Vector3f delta(dt * motion.m_Velocity.x, dt * motion.m_Velocity.y, dt * motion.m_Velocity.z);
    const Vector3f predicted = P + RotateVectorByQuat(R, Vector3f(delta.x * k * S.x, delta.y * k * S.y, delta.z * k * S.z));

    float n = 0.0f, length = 1.0f;
    uint32_t info[9] = {};
    if (m_ControllerPlayable != nullptr && ReadMatchLayerState(info))
    {
        n = Word(info, 3);
        length = Word(info, 4) > 0.0f ? Word(info, 4) : 1.0f;
    }
    if (n < m_MatchStartTime)
        return;
    const float step = DivideOrZero(dt, length);
    // The share of the error to remove now is this step over the time left before it. With steps
    // of 0.1 and a target of 0.8, n = 0.6 gives 0.1 / 0.3, n = 0.7 gives a half and n = 0.8 the
    // whole, so the correction is spread evenly.
    const float remaining = input.m_TargetTime - (n - step);
    float w = remaining > 0.0f ? std::clamp(step / remaining, 0.0f, 1.0f) : 1.0f;

    // The matched part relative to the root after this step.
    Vector3f partPosition(0, 0, 0);
    Quaternionf partRotation(0, 0, 0, 1);
    const int32_t target = input.m_TargetIndex;
    if (m_MatchCompleteRequested)
        w = 1.0f;
    if (!m_MatchCompleteRequested || target != 0)
    {
        partPosition = Vector3f(motion.m_TargetX.t.x, motion.m_TargetX.t.y, motion.m_TargetX.t.z);
        partRotation = NormalizeSafe(Quaternionf(motion.m_TargetX.q.x, motion.m_TargetX.q.y, motion.m_TargetX.q.z, motion.m_TargetX.q.w));
    }
    if (target >= 2 && target <= 5)
        partRotation = partRotation * AnimatorGoalRotationOffset(target - 2);

    const float4 deltaQ4 = ::GetDeltaRotation(motion);
    const Quaternionf deltaQ(deltaQ4.x, deltaQ4.y, deltaQ4.z, deltaQ4.w);
    const Quaternionf after = R * deltaQ;
    // The part turns with the root, so its offset is rotated by the root's rotation after the
    // step, not before it.
    const Vector3f partWorld = predicted + RotateVectorByQuat(after, Vector3f(partPosition.x * S.x, partPosition.y * S.y, partPosition.z * S.z));
    const Vector3f error = m_MatchPosition - partWorld;
    // Weights act on world axes, before the turn into root space; a y weight of 0 leaves the
    // clip's height alone.
    const Vector3f correction(error.x * m_MatchPositionWeight.x * w, error.y * m_MatchPositionWeight.y * w, error.z * m_MatchPositionWeight.z * w);
    // Back into the root's space and unscaled, as the motion record holds it.
    const Vector3f local = RotateVectorByQuat(Conjugate(R), correction);
    // With k = 2 and scale 1, a correction of 0.4 adds 0.2 here, which the scale turns back into
    // 0.4.
    const Vector3f corrected(delta.x + DivideOrZero(local.x, S.x * k), delta.y + DivideOrZero(local.y, S.y * k), delta.z + DivideOrZero(local.z, S.z * k));
    SetVelocity(motion, float4{corrected.x, corrected.y, corrected.z, 0.0f});

    const float turn = m_MatchRotationWeight * w;
    if (turn > 0.0f)
    {
        const Quaternionf partNow = after * partRotation;
        const Quaternionf wanted = NormalizeSafe(Slerp(partNow, m_MatchRotation, std::min(turn, 1.0f)));
        // Solves R * newDelta * partRotation = wanted for newDelta, so that turning the root
        // brings the part to the wanted rotation.
        const Quaternionf newDelta = NormalizeSafe(Conjugate(R) * wanted * Conjugate(partRotation));
        SetAngularVelocity(motion, float4{newDelta.x, newDelta.y, newDelta.z, newDelta.w});
    }
    // The full correction has been applied, so the match is over and the fields go back to their
    // idle values.
    if (w >= 1.0f)
    {
        m_MatchStartTime = -1.0f;
        m_MatchStateHash = -1;
    }
}
