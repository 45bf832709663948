// AnimationState: the playback record of one clip inside a legacy Animation component: time and
// its wrapped form, speed, weight and fading, wrap mode, the event cursor and the transforms it may
// drive. Not an engine object; it lives inside its owner and follows its clip's changes.
#pragma once

#include "Modules/Animation/clips/AnimationClip.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/ManagedHandle.h"

#include <cstdint>
#include <map>

class Object;
class Transform;

enum WrapMode : int32_t
{
    kWrapDefault = 0,
    kWrapOnce = 1,
    kWrapLoop = 2,
    kWrapPingPong = 4,
    kWrapHold = 8,
};

// The time mapped into the range by the mode; unknown modes leave it unwrapped. A zero-length
// range gives its start under loop and ping-pong.
float WrapTime(float time, float rangeStart, float rangeStop, int32_t mode);

class AnimationState
{
public:
    enum EventCursor : uint8_t
    {
        kCursorReady = 0,
        kCursorSearch = 2,
        kCursorNoneAhead = 4,
        kCursorHalted = 6,
    };
    typedef void* CurvePointer;

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const EngineString& name, AnimationClip* clip, double globalTime, int32_t wrapMode, bool isClone);
    void SetTime(double time);
    void SetSpeed(float speed);
    void SetWrapMode(int32_t mode);
    void SetEnabled(bool enabled);
    void Stop();
    void SetupFade(float target, float length, bool stopWhenFaded);
    void SetWeightImmediate(float weight, bool stopWhenFaded);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    // One frame; true when the state stopped by itself in it.
    bool Update(double globalTime, Object* owner);

    void AddMixingTransform(Transform& transform, bool recursive);
    void RemoveMixingTransform(Transform& transform);
    bool ShouldMixTransform(Transform& transform) const;

    void AllocateCurves(size_t count);
    void FreeCurves();
    void ShareCurves(AnimationState& other);
    CurvePointer* GetCurves() const { return m_Curves; }

    void BeginStoppedPoseSample();
    void EndStoppedPoseSample();

    static void RegisterClipNotification();
    static void UnregisterClipNotification();
    static void OnClipChanged(AnimationClip* clip, AnimationClipUserNode& users);

    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    float GetWrappedTime() const { return m_WrappedTime; }
    double GetTime() const { return m_Time; }
    float GetSpeed() const { return m_Speed; }
    float GetPlaybackSpeed() const { return m_PlaybackSpeed; }
    void SetPlaybackSpeed(float speed) { m_PlaybackSpeed = speed; }
    int32_t GetLayer() const { return m_Layer; }
    void SetLayer(int32_t layer) { m_Layer = layer; m_DirtyMask |= 2; }
    int32_t GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int32_t mode) { m_BlendMode = mode; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    AnimationClip* GetClip() const { return m_Clip; }
    const EngineString& GetName() const { return m_Name; }
    void SetName(const EngineString& name) { m_Name = name; }
    // The managed wrapper's handle (scripts receive one wrapper per state).
    ManagedHandle& GetManagedHandle() { return m_ManagedHandle; }
    const EngineString& GetParentName() const { return m_ParentName; }
    void SetParentName(const EngineString& name) { m_ParentName = name; }
    float GetLength() const { return m_RangeStop; }
    float GetRangeStart() const { return m_RangeStart; }
    float GetStopTime() const { return m_StopTime; }
    float GetFadeOutLength() const { return m_FadeOutLength; }
    bool IsEnabled() const { return (m_Flags & kEnabled) != 0; }
    bool IsFading() const { return (m_Flags & kFading) != 0; }
    bool IsClone() const { return m_IsClone; }
    bool GetAutoDestroy() const { return (m_Flags & kAutoDestroy) != 0; }
    void SetAutoDestroy(bool on) { SetFlag(kAutoDestroy, on); }
    bool IsDestroyRequested() const { return (m_Flags & kDestroyRequested) != 0; }
    void RequestDestroy() { SetFlag(kDestroyRequested, true); }
    int32_t GetDirtyMask() const { return m_DirtyMask; }
    void ClearDirtyMask() { m_DirtyMask = 0; }
    EventCursor GetEventCursor() const { return m_EventCursor; }
    int32_t GetEventIndex() const { return m_EventIndex; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    float GetTargetWeight() const { return m_TargetWeight; }

private:
    enum Flag : uint8_t
    {
        kFading = 1,
        kEnabled = 2,
        kStopWhenFadedOut = 4,
        kAutoDestroy = 8,
        kOwnsCurves = 16,
        kAutoFadeOutStarted = 32,
        kDestroyRequested = 64,
        kClipHasEvents = 128,
    };
    void SetFlag(uint8_t flag, bool on) { m_Flags = on ? uint8_t(m_Flags | flag) : uint8_t(m_Flags & ~flag); }
    bool HasFlag(uint8_t flag) const { return (m_Flags & flag) != 0; }
    void UpdateStopTime();
    void TakeClipRange();
    // False when a callback interrupted the firing.
    bool FireEvents(float toTime, bool forward, Object* owner, float begin, double offset, bool reverseOffset);
    void StopBySelf();

    ManagedHandle m_ManagedHandle;
    CurvePointer* m_Curves;
    float m_Weight;
    float m_WrappedTime;
    double m_Time;
    double m_LastGlobalTime;
    int32_t m_Layer;
    float m_Speed;
    float m_PlaybackSpeed;
    float m_StopTime;
    float m_FadeOutLength;
    float m_TargetWeight;
    uint8_t m_Flags;
    bool m_IsClone;
    EventCursor m_EventCursor;
    int32_t m_EventIndex;
    int32_t m_DirtyMask;
    int32_t m_WrapMode;
    int32_t m_BlendMode;
    float m_FadeSpeed;
    float m_StoppedWrappedTime;
    float m_SavedWeight;
    float m_RangeStart;
    float m_RangeStop;
    AnimationClip* m_Clip;
    AnimationClipUserNode m_ClipUserNode;
    EngineString m_Name;
    EngineString m_ParentName;
    std::map<int32_t, bool> m_MixingTransforms;
    size_t m_CurveCount;
};
