// TimeManager: the global manager of game time (frame, fixed and active clocks, time scale, maximum
// steps, capture frame rate) and the frame pacing of the first player-loop slot.
#pragma once

#include "Runtime/Objects/GameManager.h"

#include <cstdint>

struct TimeHolder
{
    double curTime;
    double lastTime;
    double unscaledTime;
    float deltaTime;
    float unscaledDeltaTime;
    float smoothDeltaTime;
    float smoothingWeight;
    float invDeltaTime;
};

// Where the time manager reads real time and how it sleeps. Every null member falls back to the
// engine's own (GetElapsedRealtime, Thread::Sleep, IsHumanControllingUs); tests script them.
struct TimeManagerClock
{
    double (*realtime)();
    void (*sleep)(double seconds);
    bool (*isHumanControllingUs)();
};
void SetTimeManagerClock(const TimeManagerClock& clock);
const TimeManagerClock& GetTimeManagerClock();

class BoundedByteCursor;
class StreamWriteTransfer;

class TimeManager : public GlobalGameManager
{
public:
    typedef GlobalGameManager Super;

    explicit TimeManager(MemLabel label);
    ~TimeManager() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The time record of a cluster master's frame-state message (a fixed 197 bytes, no
    // alignment). Reading applies a whole record or, when it is short, nothing (one error, false).
    void WriteTimeFrameState(StreamWriteTransfer& transfer);
    bool ReadTimeFrameState(BoundedByteCursor& cursor);

    void OnLoaded() override { AwakeFromLoad(); }
    void AwakeFromLoad();
    void CheckConsistency() override;
    void Reset() override;

    void Update();
    bool StepFixedTime();
    bool IsFixedStepDue() const;
    void WaitForTargetFrameRate(float targetFps);
    void ResetTime(bool playMode);
    void SetTime(double time);
    void DidLoadLevel();
    void SetPaused();

    void SetFixedDeltaTime(float fixedDeltaTime);
    void SetMaximumDeltaTime(float maximumDeltaTime);
    void SetMaximumParticleDeltaTime(float maximumDeltaTime);
    void SetTimeScale(float scale);
    void SetCaptureFrameRate(int32_t rate) { m_CaptureFrameRate = rate; }
    void SetFrozen(bool frozen) { m_Frozen = frozen; }

    // Real time now minus the start-up time.
    double GetRealtime() const;

    // The queries behind the scripting API's Time class.
    double GetCurTime() const { return m_ActiveTime.curTime; }
    double GetTimeSinceSceneLoad() const { return m_ActiveTime.curTime + m_LevelLoadOffset; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.smoothDeltaTime; }
    double GetUnscaledTime() const { return m_ActiveTime.unscaledTime; }
    float GetUnscaledDeltaTime() const { return m_ActiveTime.unscaledDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.invDeltaTime; }
    double GetFixedTime() const { return m_FixedTime.curTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    double GetFixedUnscaledTime() const { return m_FixedTime.unscaledTime; }
    float GetFixedUnscaledDeltaTime() const { return m_FixedTime.unscaledDeltaTime; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderedFrameCount() const { return m_RenderedFrameCount; }
    float GetTimeScale() const { return m_TimeScale; }
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    float GetMaximumParticleDeltaTime() const { return m_MaximumParticleTimestep; }
    int32_t GetCaptureFrameRate() const { return m_CaptureFrameRate; }
    bool IsInFixedTimeStep() const { return m_InFixedTimeStep; }
    bool IsFrozen() const { return m_Frozen; }

    const TimeHolder& GetFixedClock() const { return m_FixedTime; }
    const TimeHolder& GetDynamicClock() const { return m_DynamicTime; }
    const TimeHolder& GetActiveClock() const { return m_ActiveTime; }
    double GetLastFrameStart() const { return m_LastFrameStart; }
    // The elapsed real time the time since start-up counts from (native input's zero event time).
    double GetRealtimeZero() const { return m_StartupTime; }

private:
    // Hands the clocks to the readers that must not depend on this class (delayed calls).
    void PublishClocks() const;

    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrameAfterReset;
    bool m_FirstFrameAfterPause;
    bool m_FirstFixedFrameAfterReset;
    int32_t m_FrameCount;
    int32_t m_RenderedFrameCount;
    int32_t m_CaptureFrameRate;
    double m_ZeroTime;
    double m_StartupTime;
    double m_LevelLoadOffset;
    bool m_Frozen;
    bool m_InFixedTimeStep;
    float m_TimeScale;
    float m_MaximumTimestep;
    float m_MaximumParticleTimestep;
    double m_LastFrameStart;
};

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTime.deltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
    transfer.Transfer(m_MaximumParticleTimestep, "Maximum Particle Timestep");
}

// Slot 7 of the manager table; the caller relies on the manager existing.
TimeManager& GetTimeManager();
// Null before the global managers are loaded.
TimeManager* GetTimeManagerIfPresent();

// The application's target frame rate; -1 means none.
int32_t GetTargetFrameRate();
void SetTargetFrameRate(int32_t rate);

// What the frame pacing asks of the cluster synchroniser, the XR device, the quality settings, the
// screen, the graphics capabilities and the camera registry. Those subsystems install their
// answers; a null member means the subsystem is absent.
struct FramePacingProvider
{
    // Installed cluster synchroniser: true when either of its conditions for running this frame holds.
    bool (*clusterShouldRunFrame)();
    // Installed XR device: whether it controls frame timing.
    bool (*xrControlsFrameTiming)();
    // Present quality settings: the current level's vSyncCount.
    int32_t (*qualityVSyncCount)();
    // The refresh rate of the current resolution in Hz.
    int32_t (*currentRefreshRate)();
    // The device's maximum supported vsync count; absent means the display cannot pace frames.
    int32_t (*maxSupportedVSyncCount)();
    // The camera registry's per-frame check and, when it reports true, its follow-up work.
    void (*cameraFrameCheck)();
};
void SetFramePacingProvider(const FramePacingProvider& services);
const FramePacingProvider& GetFramePacingProvider();

struct FramePacingDecision
{
    int32_t vSyncCount;
    // The effective target rate; -1 for none.
    float targetRate;
    bool wait;
    // The argument of WaitForTargetFrameRate when wait is set.
    float waitRate;
};
FramePacingDecision DecideFramePacing();

float GetEffectiveTargetFrameRate();
// Player-loop position 1.
void FramePacingSlot();
