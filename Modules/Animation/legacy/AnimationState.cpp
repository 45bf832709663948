// AnimationState: wrapping, fading, the event cursor and the clip-change hook.
#include "Modules/Animation/legacy/AnimationState.h"

#include "Modules/Animation/animator/AnimationEvent.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kLargestBelowOne = 0.99999994f;

double FrameTimeNow()
{
    const TimeManager* time = GetTimeManagerIfPresent();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

float LoopTime(double time, float start, float length)
{
    const double a = time - start;
    return float(a - std::floor(a / length) * length) + start;
}

float PingPongTime(float time, float start, float length)
{
    const float a = time - start;
    const float b = a - std::floor(a / (2.0f * length)) * 2.0f * length - length;
    return length - std::fabs(b) + start;
}

// The ping-pong cycle number, truncated toward zero after lowering negative quotients; only its
// equality and parity are used, so it stays a double: a range next to zero gives quotients far
// beyond any integer type.
double CycleOf(double time, float start, float length)
{
    double q = (time - start) / length;
    if (q < 0.0)
        q -= kLargestBelowOne;
    return std::isfinite(q) ? std::trunc(q) : 0.0;
}

bool IsOddCycle(double cycle)
{
    return std::fmod(cycle, 2.0) != 0.0;
}

int SignOf(float value)
{
    if (value > 0.0f)
        return 1;
    if (value == 0.0f)
        return 0;
    return -1;
}
}

float WrapTime(float time, float rangeStart, float rangeStop, int32_t mode)
{
    if (!(time >= rangeStop || time < rangeStart))
        return time;
    const float length = rangeStop - rangeStart;
    switch (mode)
    {
        case kWrapOnce:
        case kWrapHold:
            return time >= rangeStop ? rangeStop : rangeStart;
        case kWrapLoop:
            // No range to wrap into: the start is the only time it has.
            return length > 0.0f ? LoopTime(time, rangeStart, length) : rangeStart;
        case kWrapPingPong:
            return length > 0.0f ? PingPongTime(time, rangeStart, length) : rangeStart;
        default:
            return time;
    }
}

AnimationState::AnimationState()
    : m_Curves(nullptr), m_Weight(0), m_WrappedTime(0), m_Time(0), m_LastGlobalTime(0), m_Layer(0), m_Speed(1), m_PlaybackSpeed(1), m_StopTime(kInfinity),
      m_FadeOutLength(0), m_TargetWeight(0), m_Flags(0), m_IsClone(false), m_EventCursor(kCursorSearch), m_EventIndex(-1), m_DirtyMask(0),
      m_WrapMode(kWrapDefault), m_BlendMode(0), m_FadeSpeed(0), m_StoppedWrappedTime(0), m_SavedWeight(0), m_RangeStart(0), m_RangeStop(0), m_Clip(nullptr),
      m_Name(kMemAnimation), m_ParentName(kMemAnimation), m_CurveCount(0)
{
    m_ClipUserNode.owner = this;
}

AnimationState::~AnimationState()
{
    m_MixingTransforms.clear();
    FreeCurves();
    if (m_ClipUserNode.next != nullptr)
    {
        m_ClipUserNode.previous->next = m_ClipUserNode.next;
        m_ClipUserNode.next->previous = m_ClipUserNode.previous;
        m_ClipUserNode.previous = m_ClipUserNode.next = nullptr;
    }
    // A script still holding the state's wrapper sees it as gone instead of a dangling record.
    ClearNativeObjectOfManagedWrapper(m_ManagedHandle.GetTarget());
    m_ManagedHandle.Release();
}

void AnimationState::TakeClipRange()
{
    m_Clip->GetRange(m_RangeStart, m_RangeStop);
    SetFlag(kClipHasEvents, !m_Clip->GetEvents().empty());
}

void AnimationState::Init(const EngineString& name, AnimationClip* clip, double globalTime, int32_t wrapMode, bool isClone)
{
    SetFlag(kClipHasEvents, false);
    m_IsClone = isClone;
    m_Clip = clip;
    if (clip != nullptr)
    {
        TakeClipRange();
        if (m_ClipUserNode.next != nullptr)
        {
            m_ClipUserNode.previous->next = m_ClipUserNode.next;
            m_ClipUserNode.next->previous = m_ClipUserNode.previous;
        }
        AnimationClipUserNode& head = clip->GetUserList();
        m_ClipUserNode.next = &head;
        m_ClipUserNode.previous = head.previous;
        head.previous->next = &m_ClipUserNode;
        head.previous = &m_ClipUserNode;
    }
    m_Name = name;
    m_Time = 0;
    m_EventCursor = kCursorSearch;
    m_LastGlobalTime = globalTime;
    m_BlendMode = 0;
    m_Weight = 0;
    m_FadeOutLength = 0;
    m_EventIndex = -1;
    m_Layer = 0;
    m_Speed = m_PlaybackSpeed = 1.0f;
    m_Flags &= uint8_t(kOwnsCurves | kClipHasEvents);
    m_WrapMode = wrapMode;
    m_WrappedTime = WrapTime(0.0f, m_RangeStart, m_RangeStop, m_WrapMode);
    UpdateStopTime();
    m_DirtyMask = 3;
}

void AnimationState::UpdateStopTime()
{
    const bool forward = m_Speed >= 0.0f;
    if (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce)
        m_StopTime = forward ? m_RangeStop : m_RangeStart;
    else
        m_StopTime = forward ? kInfinity : -kInfinity;
}

void AnimationState::SetTime(double time)
{
    m_Time = time;
    m_WrappedTime = WrapTime(float(time), m_RangeStart, m_RangeStop, m_WrapMode);
    m_EventCursor = kCursorSearch;
}

void AnimationState::SetSpeed(float speed)
{
    if (m_EventCursor == kCursorHalted)
    {
        if (speed != 0.0f)
        {
            int direction = speed > 0.0f ? 1 : -1;
            const float length = m_RangeStop - m_RangeStart;
            if (m_WrapMode == kWrapPingPong && length > 0.0f && IsOddCycle(CycleOf(m_Time, m_RangeStart, length)))
                direction = -direction;
            m_EventCursor = kCursorReady;
            m_EventIndex += direction;
        }
    }
    else if (SignOf(speed) != SignOf(m_Speed) || std::isnan(speed) != std::isnan(m_Speed))
        m_EventCursor = kCursorSearch;
    m_Speed = m_PlaybackSpeed = speed;
    UpdateStopTime();
}

void AnimationState::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(float(m_Time), m_RangeStart, m_RangeStop, mode);
    UpdateStopTime();
}

void AnimationState::SetEnabled(bool enabled)
{
    if (enabled && !IsEnabled())
        m_LastGlobalTime = FrameTimeNow();
    SetFlag(kEnabled, enabled);
}

void AnimationState::Stop()
{
    if (IsEnabled() && HasFlag(kAutoDestroy))
        SetFlag(kDestroyRequested, true);
    m_Time = 0;
    SetFlag(kEnabled, false);
    m_WrappedTime = WrapTime(0.0f, m_RangeStart, m_RangeStop, m_WrapMode);
    SetFlag(kFading, false);
    SetFlag(kStopWhenFadedOut, false);
    m_EventCursor = kCursorSearch;
}

void AnimationState::SetupFade(float target, float length, bool stopWhenFaded)
{
    float delta = target - m_Weight;
    delta = length > 0.001f ? delta / length : delta * 100000.0f;
    if (!(IsFading() && std::fabs(m_TargetWeight - target) < 0.0001f && std::fabs(m_FadeSpeed) > std::fabs(delta)))
        m_FadeSpeed = delta;
    if (std::fabs(m_FadeSpeed) <= 0.0001f)
        m_FadeSpeed = 100000.0f;
    m_TargetWeight = target;
    SetFlag(kAutoFadeOutStarted, false);
    SetFlag(kFading, true);
    SetFlag(kStopWhenFadedOut, stopWhenFaded);
}

void AnimationState::SetWeightImmediate(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    SetFlag(kFading, false);
    SetFlag(kAutoFadeOutStarted, false);
    SetFlag(kStopWhenFadedOut, stopWhenFaded);
}

void AnimationState::StopBySelf()
{
    m_StoppedWrappedTime = m_WrappedTime;
    if (IsEnabled() && HasFlag(kAutoDestroy))
        SetFlag(kDestroyRequested, true);
    m_Time = 0;
    SetFlag(kEnabled, false);
    SetFlag(kStopWhenFadedOut, false);
    m_WrappedTime = WrapTime(0.0f, m_RangeStart, m_RangeStop, m_WrapMode);
    m_EventCursor = kCursorSearch;
}

bool AnimationState::FireEvents(float toTime, bool forward, Object* owner, float begin, double offset, bool reverseOffset)
{
    if (m_Clip == nullptr)
        return true;
    const AnimationClip::Events& events = m_Clip->GetEvents();
    const int32_t count = int32_t(events.size());
    if (m_EventCursor == kCursorSearch)
    {
        int32_t found = -1;
        if (forward)
        {
            for (int32_t i = 0; i < count; ++i)
                if (events[size_t(i)].time >= m_WrappedTime)
                {
                    found = i;
                    break;
                }
        }
        else
        {
            for (int32_t i = count - 1; i >= 0; --i)
                if (events[size_t(i)].time <= m_WrappedTime)
                {
                    found = i;
                    break;
                }
        }
        if (found >= 0)
        {
            m_EventIndex = found;
            m_EventCursor = kCursorReady;
        }
        else
            m_EventCursor = kCursorNoneAhead;
    }
    for (;;)
    {
        if (m_EventIndex < 0 || m_EventIndex >= int32_t(m_Clip->GetEvents().size()))
            return true;
        const AnimationEvent event = m_Clip->GetEvents()[size_t(m_EventIndex)];
        if (forward ? event.time > toTime : toTime > event.time)
            return true;
        const float speedBefore = m_PlaybackSpeed;
        const float wrappedBefore = m_WrappedTime;
        FireAnimationEvent(event, owner, this, nullptr, nullptr);
        if (m_Clip == nullptr)
            return false;
        if (m_EventCursor == kCursorSearch)
        {
            if (SignOf(m_PlaybackSpeed) == SignOf(speedBefore) || m_WrappedTime != wrappedBefore)
                return false;
            m_WrappedTime = event.time;
            const double difference = double(event.time) - begin;
            m_Time = offset + (reverseOffset ? -difference : difference);
            if (m_PlaybackSpeed == 0.0f)
                m_EventCursor = kCursorHalted;
            else
            {
                m_EventCursor = kCursorReady;
                m_EventIndex += forward ? -1 : 1;
            }
            return false;
        }
        m_EventIndex += forward ? 1 : -1;
    }
}

bool AnimationState::Update(double globalTime, Object* owner)
{
    const float dt = float(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float delta = m_PlaybackSpeed * dt;
    if (delta != 0.0f)
    {
        const bool forward = m_PlaybackSpeed >= 0.0f;
        const float w0 = m_WrappedTime;
        const double oldTime = m_Time;
        m_Time += delta;
        const float n = w0 + delta;
        const float s = m_RangeStart;
        const float e = m_RangeStop;
        const float length = e - s;
        const double t = m_Time;
        const bool events = HasFlag(kClipHasEvents);
        float w = n;
        switch (m_WrapMode)
        {
            case kWrapLoop:
                if (n >= e)
                {
                    w = length > 0.0f ? LoopTime(t, s, length) : s;
                    if (events && FireEvents(e, forward, owner, s, t - (w - s) - length, false))
                    {
                        m_EventIndex = 0;
                        m_EventCursor = kCursorReady;
                        FireEvents(w, forward, owner, s, t - (w - s), false);
                    }
                }
                else if (n < s)
                {
                    w = length > 0.0f ? LoopTime(t, s, length) : s;
                    if (events && FireEvents(s, forward, owner, s, t + (e - w), false))
                    {
                        m_EventIndex = m_Clip != nullptr ? int32_t(m_Clip->GetEvents().size()) - 1 : -1;
                        m_EventCursor = kCursorReady;
                        FireEvents(w, forward, owner, s, t + (e - w) - length, false);
                    }
                }
                else if (events)
                    FireEvents(w, forward, owner, s, t - (w - s), false);
                break;
            case kWrapOnce:
            case kWrapHold:
                w = float(t) < s ? s : (float(t) > e ? e : float(t));
                if (events)
                    FireEvents(float(t), forward, owner, s, s, false);
                break;
            case kWrapDefault:
                w = n;
                if (events)
                    FireEvents(n, forward, owner, s, s, false);
                break;
            case kWrapPingPong:
            {
                w = length > 0.0f ? PingPongTime(float(t), s, length) : s;
                const double c0 = length > 0.0f ? CycleOf(oldTime, s, length) : 0.0;
                const double c1 = length > 0.0f ? CycleOf(t, s, length) : 0.0;
                const bool inClipForward = forward != IsOddCycle(c1);
                if (!events)
                    break;
                if (c0 == c1)
                    FireEvents(w, inClipForward, owner, s, t - (w - s), false);
                else if (inClipForward)
                {
                    const double offset = forward ? t - (w - s) : t + (w - s);
                    if (FireEvents(s, false, owner, s, offset, forward))
                    {
                        const AnimationClip::Events& list = m_Clip->GetEvents();
                        m_EventIndex = !list.empty() && list[0].time == s ? 1 : 0;
                        m_EventCursor = kCursorReady;
                        FireEvents(w, true, owner, e, offset, !forward);
                    }
                }
                else
                {
                    const double offset = forward ? t - (e - w) : t + (e - w);
                    if (FireEvents(e, true, owner, e, offset, !forward))
                    {
                        const AnimationClip::Events& list = m_Clip->GetEvents();
                        const int32_t last = int32_t(list.size()) - 1;
                        m_EventIndex = last >= 0 && list[size_t(last)].time == e ? last - 1 : last;
                        m_EventCursor = kCursorReady;
                        FireEvents(w, false, owner, s, offset, forward);
                    }
                }
                break;
            }
            default:
                ErrorString("Unknown wrapMode");
                w = n;
                break;
        }
        if (m_WrappedTime == w0)
            m_WrappedTime = w;
    }

    if (!HasFlag(kAutoFadeOutStarted) && (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce))
    {
        const double over = m_Speed >= 0.0f ? m_Time - (double(m_StopTime) - m_FadeOutLength) : (double(m_StopTime) + m_FadeOutLength) - m_Time;
        if (over > 0.0)
        {
            SetupFade(0.0f, m_FadeOutLength, true);
            SetFlag(kAutoFadeOutStarted, true);
            m_Weight += float(over) * m_FadeSpeed;
            const bool complete = m_FadeOutLength == 0.0f || (m_FadeSpeed > 0.0f && m_Weight > 0.0f) || (m_FadeSpeed <= 0.0f && m_Weight < 0.0f);
            if (complete)
            {
                m_Weight = m_TargetWeight;
                SetFlag(kFading, false);
                SetFlag(kAutoFadeOutStarted, false);
                StopBySelf();
                return true;
            }
        }
    }

    if (IsFading())
    {
        m_Weight += dt * m_FadeSpeed;
        const bool reached = (m_FadeSpeed > 0.0f && m_Weight > m_TargetWeight) || (m_FadeSpeed <= 0.0f && m_Weight < m_TargetWeight);
        if (reached)
        {
            m_Weight = m_TargetWeight;
            SetFlag(kFading, false);
            SetFlag(kAutoFadeOutStarted, false);
            if (HasFlag(kStopWhenFadedOut))
            {
                StopBySelf();
                return true;
            }
        }
    }
    return false;
}

void AnimationState::AddMixingTransform(Transform& transform, bool recursive)
{
    m_MixingTransforms.emplace(transform.GetInstanceID(), recursive);
    m_DirtyMask |= 1;
}

void AnimationState::RemoveMixingTransform(Transform& transform)
{
    m_DirtyMask |= 1;
    if (m_MixingTransforms.erase(transform.GetInstanceID()) == 0)
        ErrorString(Format("RemoveMixingTransform couldn't find transform '%s' in a list of mixing transforms. You can only remove transforms that have been "
                           "added through AddMixingTransform",
            transform.GetName())
                        .c_str());
}

bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    for (const auto& entry : m_MixingTransforms)
    {
        if (entry.second)
        {
            Object* mixing = FindOrLoadObject(entry.first);
            if (mixing != nullptr && mixing->IsDerivedFrom(&kTypeRecordTransform)
                && (mixing == &transform || Transform::IsChildOf(&transform, static_cast<Transform*>(mixing))))
                return true;
        }
        else if (entry.first == transform.GetInstanceID())
            return true;
    }
    return false;
}

void AnimationState::AllocateCurves(size_t count)
{
    m_Curves = static_cast<CurvePointer*>(KAVRI_MALLOC_ALIGNED(kMemAnimation, (count == 0 ? 1 : count) * sizeof(CurvePointer), alignof(CurvePointer)));
    for (size_t i = 0; i < count; ++i)
        m_Curves[i] = nullptr;
    m_CurveCount = count;
    SetFlag(kOwnsCurves, true);
}

void AnimationState::FreeCurves()
{
    if (m_Curves != nullptr && HasFlag(kOwnsCurves))
        KAVRI_FREE(kMemAnimation, m_Curves);
    m_Curves = nullptr;
    m_CurveCount = 0;
}

void AnimationState::ShareCurves(AnimationState& other)
{
    FreeCurves();
    SetFlag(kOwnsCurves, false);
    m_Curves = other.m_Curves;
    m_CurveCount = other.m_CurveCount;
}

void AnimationState::BeginStoppedPoseSample()
{
    SetFlag(kEnabled, true);
    std::swap(m_WrappedTime, m_StoppedWrappedTime);
    m_SavedWeight = m_Weight;
    m_Weight = 0.0001001f;
}

void AnimationState::EndStoppedPoseSample()
{
    SetFlag(kEnabled, false);
    std::swap(m_WrappedTime, m_StoppedWrappedTime);
    m_Weight = m_SavedWeight;
}

void AnimationState::RegisterClipNotification()
{
    AnimationClip::SetClipUserCallback(OnClipChanged);
}

void AnimationState::UnregisterClipNotification()
{
    AnimationClip::SetClipUserCallback(nullptr);
}

void AnimationState::OnClipChanged(AnimationClip* clip, AnimationClipUserNode& users)
{
    AnimationClipUserNode* node = users.next;
    while (node != nullptr && node != &users)
    {
        AnimationClipUserNode* next = node->next;
        AnimationState& state = *static_cast<AnimationState*>(node->owner);
        if (clip != nullptr)
        {
            state.TakeClipRange();
            state.m_DirtyMask |= 1;
        }
        else
        {
            state.SetFlag(kClipHasEvents, false);
            state.m_DirtyMask |= 1;
            state.m_Clip = nullptr;
            node->previous = node->next = nullptr;
        }
        node = next;
    }
    if (clip == nullptr)
        users.previous = users.next = &users;
}
