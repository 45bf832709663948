// The animation clip's compiled constant and time range.
#include "Modules/Animation/clips/AnimationClip.h"

#include "Modules/Animation/runtime/ClipMuscle.h"

AnimationClip::AnimationClip(MemLabel label)
    : m_BlobAllocator(label), m_SampleRate(60.0f), m_Legacy(false), m_MuscleClip(nullptr), m_MuscleClipSize(0)
{
}

AnimationClip::~AnimationClip() = default;

ClipMuscleConstant* AnimationClip::GetMuscleClip() const
{
    return m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

void AnimationClip::SetMuscleClip(ClipMuscleConstant* constant, uint32_t size)
{
    m_MuscleClip = constant;
    m_MuscleClipSize = constant != nullptr ? size : 0;
}

void AnimationClip::ReleaseCompiledData()
{
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_BlobAllocator.Release();
}

void AnimationClip::GetRange(float& start, float& stop) const
{
    const ClipMuscleConstant* constant = GetMuscleClip();
    if (m_Legacy || constant == nullptr)
    {
        start = 0.0f;
        stop = 1.0f;
        return;
    }
    start = constant->m_StartTime;
    stop = constant->m_StopTime;
}

float AnimationClip::GetLength() const
{
    float start, stop;
    GetRange(start, stop);
    return stop;
}

float AnimationClip::GetAverageDuration() const
{
    const ClipMuscleConstant* constant = GetMuscleClip();
    return constant != nullptr ? constant->m_StopTime - constant->m_StartTime : 0.0f;
}
