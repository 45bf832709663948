// The stream writer of one recording thread: blocks come from and go to the dispatcher; it also
// keeps the thread's GPU samples for the two frames until their results can be read.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Profiler/ProfilerBlockWriter.h"
#include "Runtime/Profiler/ProfilerGpuProvider.h"

class ProfilerDispatcher;

struct GpuSampleEntry
{
    ProfilerTimerQuery query;
    uint32_t sampleId;
    // The low byte is reported.
    uint32_t section;
};

class ThreadBlockWriter : public ProfilerBlockWriter
{
public:
    static constexpr uint32_t kGpuListCount = 3;

    // The thread id is the creating thread's platform id.
    ThreadBlockWriter(MemLabel label, ProfilerDispatcher* dispatcher);
    // Releases the GPU queries, then closes and submits the open block.
    ~ThreadBlockWriter() override;

    ProfilerBlock* AcquireBlock(uint32_t size) override;
    void SubmitBlock(ProfilerBlock* block) override;

    // Every write of the manager goes through these. A sample with metadata and its values must
    // stay together, so the owner thread keeps the spin lock from the sample to its last value;
    // meanwhile its own writes take no lock and the main thread's frame writes wait.
    bool BeginMessage()
    {
        if (IsHoldingForMetadata())
            return false;
        return LockIfNeeded();
    }
    void EndMessage(bool locked) { UnlockIf(locked); }
    // After a sample with metadata: keeps the lock until count values have been written.
    void HoldForMetadata(bool locked, uint8_t count)
    {
        if (locked && count != 0)
            m_OutstandingMetadata = count;
        else
            UnlockIf(locked);
    }
    bool IsHoldingForMetadata() const { return IsOwnerThread() && m_OutstandingMetadata != 0; }
    void MetadataValueWritten()
    {
        if (--m_OutstandingMetadata == 0)
            Unlock();
    }
    bool IsOwnerThread() const;

    // Deletes every query of the three lists and the free list through the provider.
    void ReleaseGPUQueries(ProfilerGpuProvider& provider);

    uint32_t m_GpuSampleCounter;
    dynamic_array<GpuSampleEntry> m_GpuSamples[kGpuListCount];
    uint32_t m_CurrentGpuList;
    dynamic_array<ProfilerTimerQuery> m_FreeTimerQueries;

private:
    ProfilerDispatcher* m_Dispatcher;
    // Read and written only by the owner thread while it holds the spin lock.
    uint32_t m_OutstandingMetadata;
};
