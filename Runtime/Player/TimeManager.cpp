// TimeManager: advancing the frame clock, the fixed-step test, the target frame-rate wait, resets,
// setters, the stored layout, and the frame pacing of player-loop position 1.
#include "Runtime/Player/TimeManager.h"

#include "Runtime/Assets/LoadSceneOperation.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TimeManagerClocks.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/ElapsedRealtime.h"

#include <cmath>
#include <new>

namespace
{
// Turns readings of a real-time clock into the game's frame clock, fixed-step clock and the active
// copy that stands for whichever is current. On each pass FramePacingSlot decides on a rate,
// waits, then calls Update; StepFixedTime afterwards lets the fixed clock catch up, one step per
// call, until it returns false. m_ZeroTime links real and game time: it is the real time at which
// the frame clock would have read zero. The clock, pacing functions and target rate are file-level
// state shared by all callers, and the null entries have fallbacks.
constexpr float kDefaultFixedTimestep = 0.02f;
constexpr float kDefaultMaximumTimestep = 1.0f / 3.0f;
constexpr float kDefaultMaximumParticleTimestep = 0.03f;
// The lower limit also keeps the step above zero, which the 1 / step divisions rely on.
constexpr float kMinimumFixedTimestep = 0.0001f;
constexpr float kMaximumFixedTimestep = 10.0f;
// The step a frame advances right after a pause, before real time is trusted again.
constexpr float kFrameStepAfterPause = 0.02f;
// Both the least step for a running clock and the limit below which InverseDelta stops dividing.
constexpr float kMinimumFrameStep = 0.00001f;
constexpr int kSpinReadsBetweenStallChecks = 1000;

// Each entry is optional; a null one selects the engine's own function.
TimeManagerClock s_Clock = {nullptr, nullptr, nullptr};
FramePacingProvider s_FramePacing = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
int32_t s_TargetFrameRate = -1;

double ReadRealtime()
{
    return s_Clock.realtime != nullptr ? s_Clock.realtime() : GetElapsedRealtime();
}

void SleepFor(double seconds)
{
    if (s_Clock.sleep != nullptr)
        s_Clock.sleep(seconds);
    else
        Thread::Sleep(seconds);
}

bool HumanIsControlling()
{
    return s_Clock.isHumanControllingUs != nullptr ? s_Clock.isHumanControllingUs() : IsHumanControllingUs();
}

// A frame that did not move, for example at time scale 0, gives 1 instead of a division by zero.
float InverseDelta(float deltaTime)
{
    return deltaTime > kMinimumFrameStep ? 1.0f / deltaTime : 1.0f;
}

void StepSmoothing(TimeHolder& clock)
{
    clock.smoothingWeight = 0.8f * clock.smoothingWeight + 0.2f;
    const float k = 0.2f / clock.smoothingWeight;
    clock.smoothDeltaTime = clock.deltaTime * k + clock.smoothDeltaTime * (1.0f - k);
}

TimeHolder ZeroClock()
{
    TimeHolder clock = {0.0, 0.0, 0.0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    return clock;
}

float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

float Max(float a, float b)
{
    return a > b ? a : b;
}

// Returns null when the allocation fails, without running the constructor.
Object* ProduceTimeManager(MemLabel label, ObjectCreationMode)
{
    void* memory = KavriMallocAligned(sizeof(TimeManager), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) TimeManager(label) : nullptr;
}

const bool s_ClassFunctionsInstalled = SetEngineClassFunctions(kTypeRecordTimeManager, ProduceTimeManager, sizeof(TimeManager));
}

void SetTimeManagerClock(const TimeManagerClock& clock)
{
    s_Clock = clock;
}

const TimeManagerClock& GetTimeManagerClock()
{
    return s_Clock;
}

IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

const TypeRecord* TimeManager::GetTypeRecord()
{
    return &kTypeRecordTimeManager;
}

TimeManager::TimeManager(MemLabel label)
    : GlobalGameManager(label)
    , m_FixedTime(ZeroClock())
    , m_DynamicTime(ZeroClock())
    , m_ActiveTime(ZeroClock())
    , m_FirstFrameAfterReset(true)
    , m_FirstFrameAfterPause(true)
    , m_FirstFixedFrameAfterReset(true)
    , m_FrameCount(0)
    , m_RenderedFrameCount(0)
    , m_CaptureFrameRate(0)
    , m_ZeroTime(0.0)
    , m_StartupTime(0.0)
    , m_LevelLoadOffset(0.0)
    , m_Frozen(false)
    , m_InFixedTimeStep(false)
    , m_TimeScale(1.0f)
    , m_MaximumTimestep(kDefaultMaximumTimestep)
    , m_MaximumParticleTimestep(kDefaultMaximumParticleTimestep)
    , m_LastFrameStart(0.0)
{
    (void)s_ClassFunctionsInstalled;
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    if (IsInPlayMode())
    {
        m_DynamicTime.deltaTime = 0.02f;
        m_DynamicTime.unscaledDeltaTime = 0.02f;
        m_DynamicTime.invDeltaTime = 50.0f;
    }
    // Copied after the play-mode values are filled in, so the active clock starts with them too.
    m_ActiveTime = m_DynamicTime;
    // One reading serves both origins, so game time and real time start from the same instant.
    const double now = ReadRealtime();
    m_ZeroTime = now;
    m_StartupTime = now;
}

TimeManager::~TimeManager() = default;

// Rebuilds the values derived from the loaded step, for example 0.02 giving an inverse of 50. The
// step must not be zero here.
void TimeManager::AwakeFromLoad()
{
    m_FixedTime.smoothDeltaTime = m_FixedTime.deltaTime;
    m_FixedTime.invDeltaTime = 1.0f / m_FixedTime.deltaTime;
}

// The step is clamped first because both maximums are then raised to it: a step of 0.5 lifts the
// default maximum of a third of a second to 0.5.
void TimeManager::CheckConsistency()
{
    m_FixedTime.deltaTime = Clamp(m_FixedTime.deltaTime, kMinimumFixedTimestep, kMaximumFixedTimestep);
    m_MaximumTimestep = Max(m_MaximumTimestep, m_FixedTime.deltaTime);
    m_MaximumParticleTimestep = Max(m_MaximumParticleTimestep, m_FixedTime.deltaTime);
}

// Restores the settings only; the running clocks and counters are left to ResetTime.
void TimeManager::Reset()
{
    Super::Reset();
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    m_MaximumTimestep = kDefaultMaximumTimestep;
    m_TimeScale = 1.0f;
    m_MaximumParticleTimestep = kDefaultMaximumParticleTimestep;
}

// Copies the clocks to the shared record, so it belongs after the last change to m_ActiveTime and
// the frame count.
void TimeManager::PublishClocks() const
{
    TimeManagerClocks& clocks = GetTimeManagerClocks();
    clocks.fixedTime = m_FixedTime.curTime;
    clocks.frameTime = m_DynamicTime.curTime;
    clocks.currentTime = m_ActiveTime.curTime;
    clocks.frameCount = m_FrameCount;
}

double TimeManager::GetRealtime() const
{
    return ReadRealtime() - m_StartupTime;
}

// Picks the new game time by one of several rules, then applies it in one common tail. After
// ResetTime without a capture rate, the first call holds the time still, the second takes the
// fixed step meant for a pause, and the third begins to follow real time.
void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderedFrameCount;
    // A frozen manager still counts frames, but its clocks stand still.
    if (m_Frozen)
    {
        PublishClocks();
        return;
    }

    const double now = ReadRealtime();
    const double realtime = now - m_StartupTime;
    // Uses the previous unscaledTime, so it must precede the assignment below. This delta is
    // neither limited nor scaled.
    m_DynamicTime.unscaledDeltaTime = static_cast<float>(realtime - m_DynamicTime.unscaledTime);
    m_DynamicTime.unscaledTime = realtime;

    double time;
    if (m_CaptureFrameRate > 0)
    {
        // Capturing ignores how long the frame really took: at rate 50 and scale 0.5 the step is
        // 0.01.
        const float step = (1.0f / static_cast<float>(m_CaptureFrameRate)) * m_TimeScale;
        time = m_DynamicTime.curTime + step;
    }
    else if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = false;
        PublishClocks();
        return;
    }
    else if (m_FirstFrameAfterPause)
    {
        // The real time spent paused is not used here, and moving m_ZeroTime below keeps it out of
        // the next frame too.
        time = m_DynamicTime.curTime + kFrameStepAfterPause * m_TimeScale;
    }
    else
    {
        const double proposed = now - m_ZeroTime;
        const double delta = proposed - m_DynamicTime.curTime;
        // The limits apply to the real delta before scaling: after a 2 second hitch the clock
        // moves a third of a second at scale 1 and two thirds at scale 2. A clock that has not
        // moved still yields the minimum step. At scale 1 the proposed time is used directly,
        // avoiding the rounding of the delta to float.
        if (delta > m_MaximumTimestep)
            time = m_DynamicTime.curTime + m_MaximumTimestep * m_TimeScale;
        else if (delta < kMinimumFrameStep)
            time = m_DynamicTime.curTime + kMinimumFrameStep * m_TimeScale;
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            time = proposed;
        else
            time = m_DynamicTime.curTime + static_cast<float>(delta) * m_TimeScale;
    }

    // Must be computed before curTime is overwritten.
    m_DynamicTime.deltaTime = static_cast<float>(time - m_DynamicTime.curTime);
    m_DynamicTime.lastTime = m_DynamicTime.curTime;
    m_DynamicTime.curTime = time;
    m_DynamicTime.invDeltaTime = InverseDelta(m_DynamicTime.deltaTime);
    StepSmoothing(m_DynamicTime);
    // Re-anchors the origin so the next delta covers only the real time since this frame. With now
    // at 100 and time at 10 the origin becomes 90, and a reading of 100.02 then proposes 10.02.
    m_ZeroTime = now - time;
    m_ActiveTime = m_DynamicTime;

    if (m_FirstFrameAfterPause)
    {
        m_FirstFrameAfterPause = false;
        // Weight 0 makes the next frame's delta replace the smoothed value, so the artificial step
        // after a pause is forgotten. It follows the copy to m_ActiveTime, which keeps this
        // frame's weight.
        m_DynamicTime.smoothingWeight = 0.0f;
    }
    PublishClocks();
}

// Advances the fixed clock by at most one step and returns whether one should be simulated. With a
// step of 0.02, the fixed clock at 0.04 and the frame clock at 0.05, the next time of 0.06 lies
// ahead, so it returns false and makes the frame clock active again.
bool TimeManager::StepFixedTime()
{
    const double next = m_FixedTime.curTime + m_FixedTime.deltaTime;
    if (next > m_DynamicTime.curTime && !m_FirstFixedFrameAfterReset)
    {
        m_InFixedTimeStep = false;
        m_ActiveTime = m_DynamicTime;
        PublishClocks();
        return false;
    }

    m_FixedTime.lastTime = m_FixedTime.curTime;
    // The first step after a reset runs at the current fixed time without advancing it.
    if (!m_FirstFixedFrameAfterReset)
        m_FixedTime.curTime = next;

    // Scale 0 would divide by zero, so the unscaled values then keep their last state.
    if (m_TimeScale != 0.0f)
    {
        // Converts the distance to the frame clock back into real time: at scale 0.5, a fixed time
        // 0.02 behind lies 0.04 of real time behind.
        const double unscaled = (m_FixedTime.curTime - m_DynamicTime.curTime) / m_TimeScale + m_DynamicTime.unscaledTime;
        m_FixedTime.unscaledDeltaTime = static_cast<float>(unscaled - m_FixedTime.unscaledTime);
        m_FixedTime.unscaledTime = unscaled;
    }

    m_InFixedTimeStep = true;
    m_FirstFixedFrameAfterReset = false;
    // Code run during the step sees the fixed clock as the current time.
    m_ActiveTime = m_FixedTime;
    PublishClocks();
    return true;
}

// Gives the answer StepFixedTime would give, without changing anything, so the two conditions have
// to stay in agreement.
bool TimeManager::IsFixedStepDue() const
{
    if (m_FixedTime.curTime + m_FixedTime.deltaTime > m_DynamicTime.curTime)
        return m_FirstFixedFrameAfterReset;
    return true;
}

// Blocks until one frame length has passed since the last frame start, and records the new start
// on every way out. A rate of 0 or less only records it.
void TimeManager::WaitForTargetFrameRate(float targetFps)
{
    const double now = ReadRealtime();
    if (targetFps <= 0.0f)
    {
        m_LastFrameStart = now;
        return;
    }

    // Aims 0.1 ms short of the full frame: 60 frames per second gives about 16.57 ms instead of
    // 16.67.
    const double frame = 1.0 / static_cast<double>(targetFps) - 0.0001;
    const double elapsed = now - m_LastFrameStart;
    if (std::fabs(elapsed) <= 0.000001 && HumanIsControlling())
    {
        // The clock has not moved since the last frame started: waiting would only stall.
        m_LastFrameStart = ReadRealtime();
        return;
    }
    // A late frame restarts the schedule from now, so the lost time is not made up by shortening
    // later frames.
    if (elapsed >= frame)
    {
        m_LastFrameStart = ReadRealtime();
        return;
    }

    SleepFor(frame - elapsed);

    // The sleep is coarse; spin for the rest so that the frame starts on time.
    double lastChecked = ReadRealtime();
    int reads = 0;
    for (;;)
    {
        CpuPause();
        const double time = ReadRealtime();
        if (time - m_LastFrameStart >= frame)
        {
            // Advancing by the frame rather than to the read time keeps the rate from drifting.
            m_LastFrameStart += frame;
            return;
        }
        // A clock that stopped would keep this loop spinning for ever, so every 1000 reads the
        // time is compared with the one at the previous check, and an unchanged value ends the
        // wait.
        if (++reads == kSpinReadsBetweenStallChecks)
        {
            if (time == lastChecked)
            {
                m_LastFrameStart = ReadRealtime();
                return;
            }
            lastChecked = time;
            reads = 0;
        }
    }
}

// Starts the clocks again from zero. The fixed timestep, time scale and both maximums survive as
// settings, but the capture rate is cleared, so it has to be set after this call.
void TimeManager::ResetTime(bool playMode)
{
    m_FrameCount = 0;
    m_RenderedFrameCount = 0;
    m_CaptureFrameRate = 0;
    m_LevelLoadOffset = 0.0;

    // Saved first, because the step is stored inside the clock that is about to be zeroed.
    const float fixedTimestep = m_FixedTime.deltaTime;
    m_FixedTime = ZeroClock();
    m_FixedTime.deltaTime = fixedTimestep;
    m_FixedTime.unscaledDeltaTime = fixedTimestep;
    m_FixedTime.invDeltaTime = 1.0f / fixedTimestep;

    m_DynamicTime = ZeroClock();
    if (playMode)
    {
        m_DynamicTime.deltaTime = 0.02f;
        m_DynamicTime.unscaledDeltaTime = 0.02f;
        m_DynamicTime.invDeltaTime = 50.0f;
    }
    m_ActiveTime = m_DynamicTime;

    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
    m_FirstFixedFrameAfterReset = true;
    m_InFixedTimeStep = false;

    const double now = ReadRealtime();
    m_StartupTime = now;
    m_ZeroTime = now;
    PublishClocks();
}

// Jumps the frame clock. A jump backwards gives a negative delta, for which InverseDelta answers
// 1.
void TimeManager::SetTime(double time)
{
    m_DynamicTime.lastTime = m_DynamicTime.curTime;
    m_DynamicTime.curTime = time;
    m_DynamicTime.deltaTime = static_cast<float>(time - m_DynamicTime.lastTime);
    m_DynamicTime.invDeltaTime = InverseDelta(m_DynamicTime.deltaTime);
    StepSmoothing(m_DynamicTime);
    m_ActiveTime = m_DynamicTime;
    // Moves the origin along with the jump; otherwise the next Update would measure a delta that
    // includes it.
    m_ZeroTime = ReadRealtime() - time;
    PublishClocks();
}

void TimeManager::DidLoadLevel()
{
    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
    // The frame clock itself keeps running over a load. Loading at 12.5 stores -12.5, which added
    // to the frame time gives 0 at that moment.
    m_LevelLoadOffset = -m_DynamicTime.curTime;
}

void TimeManager::SetPaused()
{
    m_FirstFrameAfterPause = true;
}

void TimeManager::SetFixedDeltaTime(float fixedDeltaTime)
{
    const float value = Clamp(fixedDeltaTime, kMinimumFixedTimestep, kMaximumFixedTimestep);
    m_FixedTime.deltaTime = value;
    m_FixedTime.smoothDeltaTime = value;
    // Keeps the rule of CheckConsistency that the longest frame step is never below the fixed one.
    m_MaximumTimestep = Max(m_MaximumTimestep, value);
    m_FixedTime.invDeltaTime = 1.0f / value;
}

void TimeManager::SetMaximumDeltaTime(float maximumDeltaTime)
{
    m_MaximumTimestep = Max(m_FixedTime.deltaTime, maximumDeltaTime);
}

void TimeManager::SetMaximumParticleDeltaTime(float maximumDeltaTime)
{
    m_MaximumParticleTimestep = Max(m_FixedTime.deltaTime, maximumDeltaTime);
}

// A rejected value leaves the old scale in place. NaN fails both comparisons and is rejected as
// well.
void TimeManager::SetTimeScale(float scale)
{
    if (scale >= 0.0f && scale <= 100.0f)
        m_TimeScale = scale;
    else
        ErrorString("Time.timeScale is out of range. Needs to be between 0 and 100.");
}

// Dereferences the table entry, so the manager must already exist; GetTimeManagerIfPresent serves
// callers that cannot count on that.
TimeManager& GetTimeManager()
{
    return *static_cast<TimeManager*>(GetManagerByIndex(kManagerTimeManager));
}

TimeManager* GetTimeManagerIfPresent()
{
    return GetManagerAs<TimeManager>(kManagerTimeManager);
}

// A finished scene load restarts the level time of the time manager, when there is one.
static void TellTimeManagerLevelLoaded()
{
    if (TimeManager* time = GetTimeManagerIfPresent())
        time->DidLoadLevel();
}
// The comma expression installs the provider while statics are initialised and gives the constant
// its value.
static const bool s_LevelLoadTimeProviderInstalled = (SetLevelLoadTimeProvider(TellTimeManagerLevelLoaded), true);

// The shaders' time vectors: the time since the scene loaded, and both delta times.
static ShaderTimeSource ShaderTimeFromTimeManager()
{
    TimeManager* time = GetTimeManagerIfPresent();
    if (time == nullptr)
        return ShaderTimeSource{0.0, 0.0, 0.0f, 0.0f};
    // The second value is an offset: added to the first, it gives the time since the scene loaded.
    return ShaderTimeSource{time->GetCurTime(), time->GetTimeSinceSceneLoad() - time->GetCurTime(), time->GetDeltaTime(), time->GetSmoothDeltaTime()};
}
static const bool s_ShaderTimeSourceInstalled = (SetShaderTimeSourceProvider(ShaderTimeFromTimeManager), true);

int32_t GetTargetFrameRate()
{
    return s_TargetFrameRate;
}

void SetTargetFrameRate(int32_t rate)
{
    s_TargetFrameRate = rate;
}

void SetFramePacingProvider(const FramePacingProvider& services)
{
    s_FramePacing = services;
}

const FramePacingProvider& GetFramePacingProvider()
{
    return s_FramePacing;
}

// Works out the rate to report and whether the processor has to wait for it. The two rates can
// differ: with no target the reported rate is -1, while the wait may use 1000.
FramePacingDecision DecideFramePacing()
{
    const FramePacingProvider& services = s_FramePacing;
    // The presence of the function itself marks an XR device; its answer only says who controls
    // the timing.
    const bool hasXRDevice = services.xrControlsFrameTiming != nullptr;
    const bool xrControlsTiming = hasXRDevice && services.xrControlsFrameTiming();

    int32_t vSyncCount = 0;
    float rate = static_cast<float>(s_TargetFrameRate);
    if (!xrControlsTiming && services.qualityVSyncCount != nullptr)
    {
        vSyncCount = services.qualityVSyncCount();
        if (vSyncCount > 0)
        {
            // An unknown refresh rate counts as 60, so a vSync count of 2 then gives 30. This
            // replaces the target frame rate set by the user.
            int32_t refresh = services.currentRefreshRate != nullptr ? services.currentRefreshRate() : 0;
            if (refresh <= 0)
                refresh = 60;
            rate = static_cast<float>(refresh) / static_cast<float>(vSyncCount);
        }
    }
    if (rate <= 0.0f)
        rate = -1.0f;
    else if (rate > 1000.0f)
        rate = 1000.0f;

    FramePacingDecision decision = {vSyncCount, rate, false, 0.0f};
    if (hasXRDevice)
    {
        // Without a target the wait rate is -1 here, and WaitForTargetFrameRate then just records
        // the frame start.
        decision.wait = !xrControlsTiming;
        decision.waitRate = rate;
    }
    else
    {
        const int32_t maxVSync = services.maxSupportedVSyncCount != nullptr ? services.maxSupportedVSyncCount() : 0;
        // Waits when vSync is off or when the display cannot skip that many refreshes, such as a
        // count of 3 with a maximum of 2.
        if (vSyncCount == 0 || maxVSync < vSyncCount)
        {
            decision.wait = true;
            // Even without a target the loop is held to 1000 frames per second.
            decision.waitRate = rate >= 0.0f ? rate : 1000.0f;
        }
    }
    return decision;
}

float GetEffectiveTargetFrameRate()
{
    return DecideFramePacing().targetRate;
}

// Runs the start of a frame in order: cluster check, wait, camera check, clock. When the cluster
// holds the frame back, nothing happens, and the frame count does not move.
void FramePacingSlot()
{
    const FramePacingProvider& services = s_FramePacing;
    if (services.clusterShouldRunFrame != nullptr && !services.clusterShouldRunFrame())
        return;

    TimeManager* timeManager = GetTimeManagerIfPresent();
    const FramePacingDecision decision = DecideFramePacing();
    if (decision.wait && timeManager != nullptr)
        timeManager->WaitForTargetFrameRate(decision.waitRate);

    if (services.cameraFrameCheck != nullptr)
        services.cameraFrameCheck();

    // Comes after the wait so that the new frame time includes the time spent waiting.
    if (timeManager != nullptr)
        timeManager->Update();
}
