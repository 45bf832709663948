// The Animator's avatar, settings, output-weight and statistics accessors; each answers a
// neutral value without its avatar, controller or bindings and reports nothing.
#include "Modules/Animation/animator/Animator.h"

#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Runtime/Playables/PlayableOutput.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Reads and adjusts an Animator from outside its update. Avatar queries share one check that both
// the avatar pointer and its asset are present, and fall back to false, a scale of 1 or a height
// of 0. Setters store into the Animator or push the value on to the controller input or the
// output. The statistics build on each other: the clip list is gathered on demand, its curve
// counts are summed, and the sums are formatted as text.
const Avatar* PresentAvatar(const Avatar* avatar)
{
    return avatar != nullptr && avatar->GetAsset() != nullptr ? avatar : nullptr;
}
}

bool Animator::IsHuman() const
{
    const Avatar* avatar = PresentAvatar(GetAvatar());
    return avatar != nullptr && avatar->IsHuman();
}

bool Animator::HasRootMotion() const
{
    const Avatar* avatar = PresentAvatar(GetAvatar());
    return avatar != nullptr && avatar->HasRootMotion();
}

float Animator::GetHumanScale() const
{
    const Avatar* avatar = PresentAvatar(GetAvatar());
    return avatar != nullptr ? avatar->GetHumanScale() : 1.0f;
}

float Animator::GetLeftFeetBottomHeight() const
{
    const Avatar* avatar = PresentAvatar(GetAvatar());
    return avatar != nullptr ? avatar->GetLeftFeetBottomHeight() : 0.0f;
}

float Animator::GetRightFeetBottomHeight() const
{
    const Avatar* avatar = PresentAvatar(GetAvatar());
    return avatar != nullptr ? avatar->GetRightFeetBottomHeight() : 0.0f;
}

// Writes the speed twice: to the Animator's own field and, when a controller is running, to the
// input that controller reads.
void Animator::SetSpeed(float speed)
{
    // Negative speeds exist only while recording or playing back.
    if (m_RecorderMode == kRecorderOffline && !(speed > 0.0f))
        speed = 0.0f;
    // Stored even when there is no controller yet; the copy below needs the controller asset, its
    // playable and the playable's memory, and is skipped if one of them is absent.
    m_Speed = speed;
    if (GetRuntimeAnimatorController() != nullptr && m_ControllerPlayable != nullptr && m_ControllerPlayable->GetControllerMemory() != nullptr)
        if (ControllerInput* input = m_ControllerPlayable->GetControllerInput())
            input->m_Speed = m_Speed;
}

// The weight goes straight to the resolved output and is not kept here, so a call made while the
// output does not resolve has no effect.
void Animator::SetOwnOutputWeight(float weight)
{
    if (PlayableOutput* output = m_Output.ResolveOrNull())
        output->SetWeight(weight);
}

void Animator::SetHasTransformHierarchy(bool has)
{
    if (has == m_HasTransformHierarchy)
        return;
    // The flag changes in both cases, but the teardown is skipped while the Animator is in its
    // update tail.
    m_HasTransformHierarchy = has;
    if ((m_StateFlags & kAnimatorInUpdateTail) == 0)
        Teardown();
}

// Fills the cached list only when it is empty, so later calls return the same clips until
// something clears it. Outputs whose source is gone or is not an animation playable add nothing.
// The result refers to the member itself, not to a copy.
const dynamic_array<AnimationClip*>& Animator::GetAnimationClips()
{
    if (m_AnimationClips.empty())
        for (const AnimatorOutputEntry& entry : m_Outputs)
            if (AnimationPlayable* source = AsAnimationPlayable(entry.source.ResolveOrNull()))
                source->CollectAnimationClips(m_AnimationClips);
    return m_AnimationClips;
}

// Adds up the clips one list entry at a time, so a clip listed twice counts twice. An unbound
// Animator returns before the clip list is touched.
AnimationClipStats Animator::GetClipStatistics()
{
    AnimationClipStats sum;
    if (!IsBound())
        return sum;
    for (AnimationClip* clip : GetAnimationClips())
    {
        if (clip == nullptr)
            continue;
        const AnimationClipStats stats = clip->GetStats();
        sum.size += stats.size;
        sum.positionCurves += stats.positionCurves;
        sum.quaternionCurves += stats.quaternionCurves;
        sum.eulerCurves += stats.eulerCurves;
        sum.scaleCurves += stats.scaleCurves;
        sum.muscleCurves += stats.muscleCurves;
        sum.genericCurves += stats.genericCurves;
        sum.pptrCurves += stats.pptrCurves;
        sum.totalCurves += stats.totalCurves;
        sum.constantCurves += stats.constantCurves;
        sum.denseCurves += stats.denseCurves;
        sum.streamCurves += stats.streamCurves;
    }
    return sum;
}

EngineString Animator::GetStats()
{
    const AnimationClipStats stats = GetClipStatistics();
    // Share of all curves, with the zero total caught before the division: 50 constant curves out
    // of 200 print as 25.0%, and no curves at all print as 0.0%.
    auto percent = [&](int32_t part) { return stats.totalCurves > 0 ? float(part) / float(stats.totalCurves) * 100.0f : 0.0f; };
    EngineString text(kMemString);
    // This is the length of the list, so it includes null entries that the curve sums skip.
    text += Format("Clip Count: %d\n", int(GetAnimationClips().size()));
    text += Format("Curves Pos: %d Quat: %d Euler: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n", stats.positionCurves, stats.quaternionCurves,
        stats.eulerCurves, stats.scaleCurves, stats.muscleCurves, stats.genericCurves, stats.pptrCurves);
    text += Format("Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n", stats.totalCurves, stats.constantCurves,
        double(percent(stats.constantCurves)), stats.denseCurves, double(percent(stats.denseCurves)), stats.streamCurves, double(percent(stats.streamCurves)));
    return text;
}
