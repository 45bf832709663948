// The profiler's central object: thread registration, the recording operations on each thread's
// stream, the frame lifecycle, capture switching, GPU timing, the overflow reaction and the
// capture-file output. A self-contained service: nothing in the player creates it.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Threads/ThreadId.h"

#include <atomic>
#include <cstdint>

class ProfilerBlockPool;
class ProfilerDispatcher;
class ProfilerOutputWriter;
class ProfilerFileWriter;
class ReadWriteLock;
class ThreadBlockWriter;
struct FileEntry;
struct ProfilerMarker;

typedef void (*ProfilerFrameCallback)(int32_t frameIndex, void* userData);

struct ProfilerThreadEntry
{
    uint64_t threadId;
    ThreadBlockWriter* writer;
    ProfilerFrameCallback frameCallback;
    void* userData;
    // 1 when registered without a frame callback (the main thread writes its frame boundaries).
    uint32_t flags;
    EngineString groupName;
    EngineString threadName;
};

struct ProfilerThreadInfo
{
    uint64_t threadId;
    uint32_t flags;
    EngineString groupName;
    EngineString threadName;
};

class ProfilerManager
{
public:
    // useSenderThread false: no sender thread runs and NextFrame pumps the dispatcher.
    explicit ProfilerManager(MemLabel label, bool useSenderThread = true);
    virtual ~ProfilerManager();
    ProfilerManager(const ProfilerManager&) = delete;
    ProfilerManager& operator=(const ProfilerManager&) = delete;

    virtual void SetEnabled(bool on);
    virtual void SetThreadEnabled(bool on);
    virtual void SetGPUProfilingEnabled(bool on);
    virtual void NextFrame();
    virtual void ThreadNextFrame(int64_t time, int32_t frameIndex);
    virtual void EmitSample(uint32_t markerId, uint16_t kind);
    virtual void EmitSampleWithValue(uint32_t markerId, uint16_t kind, uint32_t value);
    virtual void EmitSampleWithMetadata(uint32_t markerId, uint16_t kind, uint8_t count);
    virtual void EmitSampleFlagged(uint32_t markerId, uint16_t kind);
    virtual uint32_t NewGPUSampleId();
    virtual void AddMetadataInt32(int32_t value);
    virtual void AddMetadataUInt32(uint32_t value);
    virtual void AddMetadataInt64(int64_t value);
    virtual void AddMetadataUInt64(uint64_t value);
    virtual void AddMetadataFloat(float value);
    virtual void AddMetadataDouble(double value);
    virtual void AddMetadataString(const EngineString& value);
    virtual void AddMetadataBlob(const void* data, uint32_t byteCount);
    virtual void AddMetadataString16(const uint16_t* units, uint32_t unitCount);
    virtual void RecordAllocation(uint32_t size);
    virtual ThreadBlockWriter* GetCurrentThreadWriter();
    virtual void EmitKind5Record(const void* a, uint32_t aCount, const void* b, uint32_t bCount, const void* c, uint32_t cCount, const void* d, uint32_t dBytes);
    virtual void EmitKind6Record(const void* a, uint32_t aCount, const void* b, uint32_t bBytes);
    virtual void EmitKind7Record(const void* a, uint32_t aCount, const void* b, uint32_t bBytes, const void* c, uint32_t cCount);
    virtual void EmitPairList(uint32_t value, const uint32_t* pairs, uint8_t count);
    virtual void BeginGPUSample(uint32_t section);
    virtual void RegisterThread(const char* groupName, const char* threadName, ProfilerFrameCallback frameCallback, void* userData);
    virtual void UnregisterThread();
    virtual void ReleaseGPUResources();

    ThreadBlockWriter* GetOrCreateThreadWriter();
    void DestroyThreadWriter(ThreadBlockWriter* writer);
    void WriteFrameBoundary(ThreadBlockWriter* writer, int64_t time, int32_t frameIndex);
    void FlushAll();
    void DisableAndDiscard();
    void GetThreadInfos(dynamic_array<ProfilerThreadInfo>& out);
    void AddOutput(ProfilerOutputWriter* output);
    void RemoveOutput(ProfilerOutputWriter* output);
    static void OnPoolOverflow(bool over, void* manager);

    bool SetOutputFile(const EngineString& path);
    bool OpenFileOutput(const FileEntry& entry);
    void SetFileOutputEnabled(bool on);
    bool IsFileOutputEnabled() const;

    bool IsCaptureRunning() const;
    int32_t GetFrameIndex() const { return m_FrameIndex.load(std::memory_order_acquire); }
    bool IsGPUActive() const { return m_GPUActive.load(std::memory_order_acquire); }
    bool IsReenablePending() const { return m_ReenablePending.load(std::memory_order_acquire); }
    uint64_t GetMainThreadIdForStream() const { return uint64_t(uintptr_t(m_MainThreadId)); }
    const EngineString& GetOutputFileName() const { return m_OutputFileName; }
    ProfilerFileWriter* GetFileOutput() const { return m_FileOutput; }
    ProfilerBlockPool& GetBlockPool() { return *m_BlockPool; }
    ProfilerDispatcher& GetDispatcher() { return *m_Dispatcher; }
    size_t GetThreadEntryCount() const { return m_ThreadEntries.size(); }
    MemLabel GetMemoryLabel() const { return m_Label; }

private:
    void CompleteOverflowDiscard();
    bool IsMainThread() const;
    void CollectGPUResults(ThreadBlockWriter* writer);
    void BeginGPUFrame(ThreadBlockWriter* writer);
    void DestroyOutput(ProfilerOutputWriter* output);
    ProfilerThreadEntry* FindEntry(const ThreadBlockWriter* writer);

    // Asked for by any thread, read by recording threads.
    std::atomic<bool> m_GPURequested;
    std::atomic<bool> m_GPUActive;
    std::atomic<int32_t> m_FrameIndex;
    dynamic_array<ProfilerThreadEntry> m_ThreadEntries;
    ReadWriteLock* m_ThreadListLock;
    ProfilerDispatcher* m_Dispatcher;
    ProfilerBlockPool* m_BlockPool;
    ProfilerOutputWriter* m_NetworkOutput;
    EngineString m_OutputFileName;
    ProfilerFileWriter* m_FileOutput;
    ThreadId m_MainThreadId;
    std::atomic<bool> m_ReenablePending;
    // An overflow stopped delivery; the outputs are finished at the next safe point.
    std::atomic<bool> m_DiscardPending;
    MemLabel m_Label;
};

ProfilerManager* GetProfilerManager();
// Non-null only while a capture runs.
ProfilerManager* GetActiveProfilerManager();
// The calling thread becomes the main thread.
void InitializeProfilerManager(bool useSenderThread = true);
void DestroyProfilerManager();
// The calling thread's writer on the instance, created when needed; null without an instance.
ThreadBlockWriter* GetOrCreateThreadWriter();

// The markers whose ids the manager writes.
const ProfilerMarker& GetFrameTimeProfilerMarker();
const ProfilerMarker& GetGCAllocProfilerMarker();
