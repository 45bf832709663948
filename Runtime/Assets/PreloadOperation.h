// PreloadOperation: the asynchronous operation that the loading queue runs (thread half, then
// time-sliced and final main-thread integration), with the wall clock the loading code measures by.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/AsyncOperation.h"

#include <atomic>
#include <cstdint>

enum PreloadOperationState : int32_t
{
    kPreloadOperationQueued = 0,
    kPreloadOperationPerformed = 1,
    kPreloadOperationDone = 2,
};

// Wall-clock microseconds; tests replace the clock to drive integration budgets (null restores).
typedef int64_t (*PreloadClockFunction)();
int64_t GetPreloadTimeMicroseconds();
void SetPreloadClockFunctionForTests(PreloadClockFunction clock);

inline int64_t PreloadMicrosecondsToNanoseconds(int64_t microseconds) { return microseconds * 1000; }
// Whole milliseconds between two clock readings.
inline int64_t PreloadElapsedMilliseconds(int64_t startMicroseconds, int64_t nowMicroseconds)
{
    return PreloadMicrosecondsToNanoseconds(nowMicroseconds - startMicroseconds) / 1000000;
}

class PreloadOperation : public AsyncOperation
{
public:
    explicit PreloadOperation(MemLabel label);
    ~PreloadOperation() override {}

    bool IsDone() override { return GetPreloadState() == kPreloadOperationDone; }
    float GetProgress() override { return m_Progress.load(std::memory_order_acquire); }
    int32_t GetPriority() override { return m_Priority.load(std::memory_order_acquire); }
    void SetPriority(int32_t priority) override { m_Priority.store(priority, std::memory_order_release); }
    bool GetAllowSceneActivation() override { return true; }
    void SetAllowSceneActivation(bool allow) override {}

    virtual void ReportTimings(float threadMilliseconds, float mainThreadMilliseconds, float timeSlicedMilliseconds, float totalMilliseconds) {}
    // Loading thread.
    virtual void Perform() = 0;
    // Main thread, every frame while the operation heads the integration queue; false while
    // work is left.
    virtual bool IntegrateTimeSliced(int budgetMilliseconds) { return true; }
    virtual void IntegrateMainThread() {}
    virtual bool MustCompleteNextFrame() { return false; }
    // False makes the loading thread wait until the main thread has integrated this operation.
    virtual bool CanThreadRunAhead() { return true; }
    virtual EngineString GetDebugName() { return EngineString(kMemString); }

    // The queue's bookkeeping. The state crosses threads: 1 is written by the loading thread,
    // 2 by the main thread, each after a full fence.
    int32_t GetPreloadState() const { return m_State.load(std::memory_order_acquire); }
    void SetPreloadState(int32_t state);
    int64_t GetStartTime() const { return m_StartTime.load(std::memory_order_acquire); }
    void SetStartTime(int64_t microseconds) { m_StartTime.store(microseconds, std::memory_order_release); }
    int64_t GetThreadTime() const { return m_ThreadTime.load(std::memory_order_acquire); }
    void SetThreadTime(int64_t microseconds) { m_ThreadTime.store(microseconds, std::memory_order_release); }
    int64_t GetTimeSlicedTime() const { return m_TimeSlicedTime.load(std::memory_order_acquire); }
    void AddTimeSlicedTime(int64_t microseconds) { m_TimeSlicedTime.fetch_add(microseconds, std::memory_order_acq_rel); }

    // Written by the loading code (also through a load progress record on the loading thread).
    std::atomic<float>* GetProgressTarget() { return &m_Progress; }
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_release); }

private:
    std::atomic<int32_t> m_State;
    std::atomic<int64_t> m_StartTime;
    std::atomic<int64_t> m_TimeSlicedTime;
    std::atomic<int64_t> m_ThreadTime;
    std::atomic<int32_t> m_Priority;
    // Written on the loading thread, read by the main thread.
    std::atomic<float> m_Progress;
};
