// The profiler manager: threads, recording, frames, captures, GPU timing and capture files.
#include "Runtime/Profiler/ProfilerManager.h"

#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Profiler/ProfilerBlockPool.h"
#include "Runtime/Profiler/ProfilerDispatcher.h"
#include "Runtime/Profiler/ProfilerFileWriter.h"
#include "Runtime/Profiler/ProfilerGpuProvider.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Profiler/ProfilerStreamFormat.h"
#include "Runtime/Profiler/ProfilerTime.h"
#include "Runtime/Profiler/ThreadBlockWriter.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstring>
#include <pthread.h>

// Gathers profiling events from many threads into one stream. A thread gets a ThreadBlockWriter,
// found through a pthread key and also listed in m_ThreadEntries; the emit methods fetch it and
// write one message between BeginMessage and EndMessage. s_Active is set only while a capture
// runs, and SetEnabled, the overflow callback and the destructor switch it. NextFrame, accepted on
// the main thread only, is the heartbeat: it finishes a pending discard, collects GPU times, pumps
// the dispatcher and marks the frame boundary in the writers. Threads registered with a frame
// callback write without a lock and mark their own boundaries, so other threads must leave their
// writers alone while they record.
static constexpr uint32_t kProfilerBlockSize = 16384;
static constexpr uint32_t kProfilerInitialBlockCount = 32;
static constexpr uint32_t kProfilerFreeBlockLimit = 1048576;
static constexpr uint32_t kProfilerOverflowThreshold = 16777216;

static StaticProfilerMarker s_FrameTimeMarker("FrameTime", 20);
static StaticProfilerMarker s_GCAllocMarker("GC.Alloc", 19);
static StaticProfilerMarker s_CollectGlobalStatsMarker("Profiler.CollectGlobalStats", 15);
static StaticProfilerMarker s_CollectAudioStatsMarker("Profiler.CollectAudioStats", 15);

const ProfilerMarker& GetFrameTimeProfilerMarker() { return s_FrameTimeMarker.marker; }
const ProfilerMarker& GetGCAllocProfilerMarker() { return s_GCAllocMarker.marker; }

static ProfilerManager* s_Instance = nullptr;
// Non-null only while a capture runs, unlike s_Instance, which lasts as long as the manager. The
// release stores pair with acquire loads, so a thread that sees the pointer also sees the capture
// state set up before it.
static std::atomic<ProfilerManager*> s_Active{nullptr};

// The per-thread writer key. Runtime cleanup deletes and re-creates it, so that every thread reads
// null afterwards; at program exit the entry goes and the key is deleted.
static pthread_key_t s_WriterKey;

namespace
{
struct ProfilerThreadKey
{
    ProfilerThreadKey()
    {
        // No destructor is given to the key, so a thread that ends does not free its writer by
        // itself; UnregisterThread has to be called on that thread first.
        pthread_key_create(&s_WriterKey, nullptr);
        m_RegistrationId = RegisterRuntimeInitializeAndCleanup::Register(nullptr, Cleanup, -1000000, &s_WriterKey);
    }
    ~ProfilerThreadKey()
    {
        // The callback goes before the key does, otherwise a later cleanup would delete a dead key
        // and create a new one nobody releases.
        RegisterRuntimeInitializeAndCleanup::Unregister(m_RegistrationId);
        pthread_key_delete(s_WriterKey);
    }
    static void Cleanup(void* userData)
    {
        pthread_key_t* key = static_cast<pthread_key_t*>(userData);
        pthread_key_delete(*key);
        pthread_key_create(key, nullptr);
    }
    uint64_t m_RegistrationId;
};
ProfilerThreadKey s_ThreadKey;
}

static ThreadBlockWriter* GetThreadWriter()
{
    return static_cast<ThreadBlockWriter*>(pthread_getspecific(s_WriterKey));
}

static void SetThreadWriter(ThreadBlockWriter* writer)
{
    pthread_setspecific(s_WriterKey, writer);
}

// The writer of a guarded operation: null when missing or disabled.
static ThreadBlockWriter* GetRecordingWriter()
{
    ThreadBlockWriter* writer = GetThreadWriter();
    return writer != nullptr && !writer->IsDisabled() ? writer : nullptr;
}

// Does nothing on purpose. What counts is that the pointer is not null: NextFrame and FlushAll
// then treat the thread as one that looks after its own writer.
static void EmptyFrameCallback(int32_t, void*)
{
}

ProfilerManager* GetProfilerManager() { return s_Instance; }
ProfilerManager* GetActiveProfilerManager() { return s_Active.load(std::memory_order_acquire); }

void InitializeProfilerManager(bool useSenderThread)
{
    if (s_Instance != nullptr)
        return;
    ProfilerManager* manager = KAVRI_NEW(ProfilerManager, kMemProfiler)(kMemProfiler, useSenderThread);
    // Out of memory (already reported): the player runs without the profiler.
    if (manager == nullptr)
        return;
    s_Instance = manager;
    // The manager must be created on the thread that will call NextFrame, because the constructor
    // stores the current thread as the main one. The callback makes the loop in NextFrame pass
    // over this entry, and NextFrame writes the main thread's boundary itself.
    manager->RegisterThread("", "Main Thread", EmptyFrameCallback, nullptr);
    if (ThreadBlockWriter* writer = GetThreadWriter())
        writer->SetNeedsLock(false);
}

void DestroyProfilerManager()
{
    if (s_Instance == nullptr)
        return;
    KAVRI_DELETE(s_Instance, kMemProfiler);
    s_Instance = nullptr;
    s_Active.store(nullptr, std::memory_order_release);
}

ThreadBlockWriter* GetOrCreateThreadWriter()
{
    return s_Instance != nullptr ? s_Instance->GetOrCreateThreadWriter() : nullptr;
}

ProfilerManager::ProfilerManager(MemLabel label, bool useSenderThread)
    : m_GPURequested(false)
    , m_GPUActive(false)
    , m_FrameIndex(-1)
    , m_ThreadEntries(label)
    , m_ThreadListLock(KAVRI_NEW(ReadWriteLock, label)())
    , m_Dispatcher(nullptr)
    , m_BlockPool(KAVRI_NEW(ProfilerBlockPool, label)())
    , m_NetworkOutput(nullptr)
    , m_OutputFileName(label)
    , m_FileOutput(nullptr)
    , m_MainThreadId(Thread::GetCurrentThreadID())
    , m_ReenablePending(false)
    , m_DiscardPending(false)
    , m_Label(label)
{
    // The pool is fully configured before the dispatcher receives it and starts, so limits and
    // overflow callback are in place when the first writer asks for a block.
    m_BlockPool->Init(label, kProfilerBlockSize, kProfilerInitialBlockCount);
    m_BlockPool->SetFreeLimit(kProfilerFreeBlockLimit);
    m_BlockPool->SetOverflowThreshold(kProfilerOverflowThreshold);
    m_BlockPool->SetOverflowCallback(OnPoolOverflow, this);
    m_Dispatcher = KAVRI_NEW(ProfilerDispatcher, label)(label, m_BlockPool, useSenderThread);
    m_Dispatcher->Start();
}

ProfilerManager::~ProfilerManager()
{
    // A capture stopped by an overflow has already cleared s_Active, so the branch below would
    // miss it; this call ends it as discarded.
    CompleteOverflowDiscard();
    if (IsCaptureRunning())
    {
        s_Active.store(nullptr, std::memory_order_release);
        FlushAll();
        m_Dispatcher->EndCapture(GetFrameIndex(), false);
    }

    m_ThreadListLock->WriteLock();
    for (ProfilerThreadEntry& entry : m_ThreadEntries)
    {
        // Threads may still be recording. Disabling turns away new events in GetRecordingWriter,
        // and requiring the lock ends the lock-free mode before the outputs and writers are torn
        // down.
        entry.writer->SetDisabled(true);
        entry.writer->SetNeedsLock(true);
    }
    m_ThreadListLock->WriteUnlock();

    if (m_NetworkOutput != nullptr)
    {
        DestroyOutput(m_NetworkOutput);
        m_NetworkOutput = nullptr;
    }
    if (m_FileOutput != nullptr)
    {
        DestroyOutput(m_FileOutput);
        m_FileOutput = nullptr;
    }

    m_ThreadListLock->WriteLock();
    ThreadBlockWriter* ownWriter = GetThreadWriter();
    for (ProfilerThreadEntry& entry : m_ThreadEntries)
    {
        // Only the calling thread's key can be reset from here, since pthread_setspecific acts on
        // the current thread alone.
        if (entry.writer == ownWriter)
            SetThreadWriter(nullptr);
        KAVRI_DELETE(entry.writer, m_Label);
    }
    m_ThreadEntries.clear_dealloc();
    m_ThreadListLock->WriteUnlock();

    // Teardown runs against the order of construction: the writers were given the dispatcher, and
    // the dispatcher was given the pool, so each goes before what it points to.
    KAVRI_DELETE(m_Dispatcher, m_Label);
    m_Dispatcher = nullptr;
    KAVRI_DELETE(m_BlockPool, m_Label);
    m_BlockPool = nullptr;
    KAVRI_DELETE(m_ThreadListLock, m_Label);
    m_ThreadListLock = nullptr;
}

void ProfilerManager::DestroyOutput(ProfilerOutputWriter* output)
{
    // The output is disabled and taken off the dispatcher before it is deleted, so that the
    // dispatcher holds no pointer to freed memory.
    m_Dispatcher->SetOutputEnabled(output, false, GetFrameIndex());
    m_Dispatcher->RemoveOutput(output);
    KAVRI_DELETE(output, m_Label);
}

bool ProfilerManager::IsCaptureRunning() const
{
    return s_Active.load(std::memory_order_acquire) != nullptr;
}

bool ProfilerManager::IsMainThread() const
{
    return pthread_equal(Thread::GetCurrentThreadID(), m_MainThreadId) != 0;
}

// The caller must hold m_ThreadListLock and drop the result before unlocking, because adding or
// erasing an entry can move the others. Returns null for a writer that is not listed.
ProfilerThreadEntry* ProfilerManager::FindEntry(const ThreadBlockWriter* writer)
{
    for (ProfilerThreadEntry& entry : m_ThreadEntries)
    {
        if (entry.writer == writer)
            return &entry;
    }
    return nullptr;
}

// ---- threads ----

ThreadBlockWriter* ProfilerManager::GetOrCreateThreadWriter()
{
    // The list, searched by thread id, decides whether a writer exists, so a second call on the
    // same thread returns the first writer. The lock is held from the search to the insertion to
    // keep the two steps together.
    uint64_t threadId = uint64_t(uintptr_t(Thread::GetCurrentThreadID()));
    m_ThreadListLock->WriteLock();
    ThreadBlockWriter* result = nullptr;
    for (ProfilerThreadEntry& entry : m_ThreadEntries)
    {
        if (entry.threadId == threadId)
        {
            result = entry.writer;
            break;
        }
    }
    if (result == nullptr)
    {
        result = KAVRI_NEW(ThreadBlockWriter, m_Label)(m_Label, m_Dispatcher);
        // Out of memory (already reported): the thread goes unprofiled.
        if (result == nullptr)
        {
            m_ThreadListLock->WriteUnlock();
            return nullptr;
        }
        // A new writer starts disabled, so GetRecordingWriter returns null for it until
        // RegisterThread has stored the names and written the thread info, or SetThreadEnabled
        // turns it on.
        result->SetDisabled(true);
        SetThreadWriter(result);
        ProfilerThreadEntry& entry = m_ThreadEntries.emplace_back();
        entry.threadId = result->GetThreadId();
        entry.writer = result;
        entry.frameCallback = nullptr;
        entry.userData = nullptr;
        entry.flags = 0;
        entry.groupName.SetLabel(m_Label);
        entry.threadName.SetLabel(m_Label);
    }
    m_ThreadListLock->WriteUnlock();
    return result;
}

// Must run on the thread being registered, since the writer is found through that thread's key. A
// thread that already has a writer gets a warning and keeps its names and callback. A null name
// leaves the stored one as it was, and the thread info message is written only when both names are
// given.
void ProfilerManager::RegisterThread(const char* groupName, const char* threadName, ProfilerFrameCallback frameCallback, void* userData)
{
    if (ThreadBlockWriter* existing = GetThreadWriter())
    {
        WarningString(Format("Thread %llu(\"%s\"/\"%s\") already initialized", (unsigned long long)existing->GetThreadId(),
            groupName != nullptr ? groupName : "", threadName != nullptr ? threadName : "").c_str());
        return;
    }
    ThreadBlockWriter* writer = GetOrCreateThreadWriter();
    if (writer == nullptr)
        return;
    // A callback is a promise that this thread alone writes to its writer, which is what allows it
    // to skip the lock. Without one, NextFrame and FlushAll write to it from outside and the lock
    // must stay on.
    if (frameCallback != nullptr)
        writer->SetNeedsLock(false);

    m_ThreadListLock->WriteLock();
    if (ProfilerThreadEntry* entry = FindEntry(writer))
    {
        if (frameCallback != nullptr)
        {
            entry->frameCallback = frameCallback;
            entry->userData = userData;
        }
        // The stored flag matches the one in the thread info message: 1 when the writer needs its
        // lock, 0 when it does not.
        entry->flags = writer->GetNeedsLock() ? 1 : 0;
        if (groupName != nullptr)
            entry->groupName = groupName;
        if (threadName != nullptr)
            entry->threadName = threadName;
    }
    m_ThreadListLock->WriteUnlock();

    if (groupName != nullptr && threadName != nullptr)
    {
        bool locked = writer->BeginMessage();
        writer->WriteThreadInfo(writer->GetThreadId(), writer->GetNeedsLock() ? 1 : 0, groupName, uint32_t(strlen(groupName)),
            threadName, uint32_t(strlen(threadName)));
        writer->EndMessage(locked);
    }
    // Comes last, so that the thread info is in the stream before the first sample this thread can
    // record.
    writer->SetDisabled(false);
}

// Ends profiling for the calling thread. The entry leaves the list first, so NextFrame and
// FlushAll can no longer reach the writer; only then is it closed and deleted. A thread without a
// writer returns at once.
void ProfilerManager::UnregisterThread()
{
    ThreadBlockWriter* writer = GetThreadWriter();
    if (writer == nullptr)
        return;
    writer->SetNeedsLock(true);

    m_ThreadListLock->WriteLock();
    for (size_t i = 0; i < m_ThreadEntries.size(); ++i)
    {
        if (m_ThreadEntries[i].writer == writer)
        {
            m_ThreadEntries.erase(m_ThreadEntries.begin() + i);
            break;
        }
    }
    m_ThreadListLock->WriteUnlock();

    if (IsCaptureRunning())
        WriteFrameBoundary(writer, GetProfilerTime(), -1);
    KAVRI_DELETE(writer, m_Label);
    SetThreadWriter(nullptr);
}

// Takes the writer as an argument, so it may belong to another thread; the key is cleared only
// when it is the caller's own. Null is accepted and ignored.
void ProfilerManager::DestroyThreadWriter(ThreadBlockWriter* writer)
{
    if (writer == nullptr)
        return;
    if (IsCaptureRunning())
        WriteFrameBoundary(writer, GetProfilerTime(), -1);
    if (GetThreadWriter() == writer)
        SetThreadWriter(nullptr);
    KAVRI_DELETE(writer, m_Label);
}

// Fills the array with a snapshot taken under the lock, so the caller can read it while threads
// come and go. Earlier contents of the array are dropped.
void ProfilerManager::GetThreadInfos(dynamic_array<ProfilerThreadInfo>& out)
{
    out.clear();
    m_ThreadListLock->WriteLock();
    for (const ProfilerThreadEntry& entry : m_ThreadEntries)
    {
        ProfilerThreadInfo& info = out.emplace_back();
        info.threadId = entry.threadId;
        info.flags = entry.flags;
        info.groupName = entry.groupName;
        info.threadName = entry.threadName;
    }
    m_ThreadListLock->WriteUnlock();
}

ThreadBlockWriter* ProfilerManager::GetCurrentThreadWriter()
{
    return GetThreadWriter();
}

void ProfilerManager::SetThreadEnabled(bool on)
{
    if (ThreadBlockWriter* writer = GetThreadWriter())
        writer->SetDisabled(!on);
}

// ---- capture switching ----

void ProfilerManager::CompleteOverflowDiscard()
{
    // The exchange lets just one caller see the flag as set, so the discard is completed once
    // however many safe points are reached.
    if (!m_DiscardPending.exchange(false, std::memory_order_acq_rel))
        return;
    // The capture is ended as discarded before the flush, so the half-filled blocks that FlushAll
    // closes arrive after its end and not as part of its data.
    m_Dispatcher->EndCapture(GetFrameIndex(), true);
    FlushAll();
}

void ProfilerManager::SetEnabled(bool on)
{
    CompleteOverflowDiscard();
    // Asking for the current state changes nothing; in particular, enabling a running capture does
    // not reset its frame index.
    if (on == IsCaptureRunning())
        return;
    if (on)
    {
        m_FrameIndex.store(0, std::memory_order_release);
        m_Dispatcher->BeginCapture(0);
        // Published last: the frame index is 0 and the dispatcher has begun the capture before
        // other threads can see it as active.
        s_Active.store(this, std::memory_order_release);
    }
    else
    {
        // Stopping goes the other way round from starting: no new events first, then the flush,
        // and the end of the capture last, so that the flushed blocks still belong to it.
        s_Active.store(nullptr, std::memory_order_release);
        FlushAll();
        m_Dispatcher->EndCapture(GetFrameIndex(), false);
    }
}

void ProfilerManager::SetGPUProfilingEnabled(bool on)
{
    // Only a request. NextFrame combines it with what the provider reports, so it takes effect at
    // the next frame boundary and not in the middle of a frame.
    m_GPURequested = on;
}

void ProfilerManager::FlushAll()
{
    // The caller's own writer is handled apart from the list, because the loop below skips threads
    // with a frame callback and the main thread is one of them.
    ThreadBlockWriter* own = GetThreadWriter();
    if (own != nullptr)
    {
        bool locked = own->BeginMessage();
        own->CloseBlockIfHasMessage();
        own->EndMessage(locked);
    }
    m_ThreadListLock->WriteLock();
    for (ProfilerThreadEntry& entry : m_ThreadEntries)
    {
        // A thread with a frame callback may write without a lock, so closing its block from here
        // could collide with a message it is writing.
        if (entry.frameCallback != nullptr || entry.writer == own)
            continue;
        bool locked = entry.writer->BeginMessage();
        entry.writer->CloseBlockIfHasMessage();
        entry.writer->EndMessage(locked);
    }
    m_ThreadListLock->WriteUnlock();
}

void ProfilerManager::DisableAndDiscard()
{
    CompleteOverflowDiscard();
    if (!IsCaptureRunning())
        return;
    s_Active.store(nullptr, std::memory_order_release);
    // Here the capture ends before the flush, the reverse of SetEnabled(false), because the
    // remaining data is to be thrown away and not delivered.
    m_Dispatcher->EndCapture(GetFrameIndex(), true);
    FlushAll();
}

void ProfilerManager::OnPoolOverflow(bool over, void* userData)
{
    ProfilerManager* manager = static_cast<ProfilerManager*>(userData);
    // The call with false is ignored. An index of -1 means no capture has begun yet, as the first
    // SetEnabled(true) sets it to 0.
    if (!over || manager->GetFrameIndex() == -1)
        return;
    WarningString("Skipping profile frame. Receiver can not keep up with the amount of data sent");
    // This runs inside whichever thread's block acquisition crossed the threshold, possibly with
    // that writer's spin lock, the thread list or an output held: only stop delivery here and
    // leave the outputs and the writers to the next safe point (NextFrame, SetEnabled).
    if (manager->IsCaptureRunning())
    {
        s_Active.store(nullptr, std::memory_order_release);
        manager->m_Dispatcher->SuspendDelivery();
        manager->m_DiscardPending.store(true, std::memory_order_release);
    }
    // Asks NextFrame to start a new capture, so that recording resumes by itself once the
    // overflowing one has been discarded.
    manager->m_ReenablePending.store(true, std::memory_order_release);
}

// ---- frames ----

void ProfilerManager::WriteFrameBoundary(ThreadBlockWriter* writer, int64_t time, int32_t frameIndex)
{
    if (writer == nullptr || writer->IsDisabled())
        return;
    uint32_t frameTimeId = s_FrameTimeMarker.marker.id;
    bool locked = writer->BeginMessage();
    // The boundary sits between the end of one FrameTime sample and the start of the next, so that
    // sample spans a thread's whole frame. The sample times are read afresh, while the boundary
    // carries the time passed in, which NextFrame shares among the threads it marks itself.
    writer->WriteSample(kProfilerMessageEndSample, 0, frameTimeId, GetProfilerTime());
    writer->EndMessage(locked);
    locked = writer->BeginMessage();
    writer->WriteFrameBoundaryMessage(time, frameIndex);
    writer->EndMessage(locked);
    locked = writer->BeginMessage();
    writer->WriteSample(kProfilerMessageBeginSample, 0, frameTimeId, GetProfilerTime());
    writer->EndMessage(locked);
}

// Lets a thread with its own frame callback mark the boundary on its own writer. A missing or
// disabled writer arrives as null, and WriteFrameBoundary then does nothing.
void ProfilerManager::ThreadNextFrame(int64_t time, int32_t frameIndex)
{
    WriteFrameBoundary(GetRecordingWriter(), time, frameIndex);
}

void ProfilerManager::NextFrame()
{
    if (!IsMainThread())
        return;
    CompleteOverflowDiscard();
    // After an overflow in frame 120, the call above ends that capture as discarded at index 120,
    // SetEnabled(true) resets the index to 0, and the increment below makes this frame 1.
    if (m_ReenablePending.load(std::memory_order_acquire))
    {
        SetEnabled(true);
        m_ReenablePending.store(false, std::memory_order_release);
    }
    if (!IsCaptureRunning())
        return;

    // fetch_add returns the old value, hence the + 1: the first call after a start turns 0 into 1
    // and reports 1.
    int32_t frameIndex = m_FrameIndex.fetch_add(1, std::memory_order_acq_rel) + 1;
    ThreadBlockWriter* mainWriter = GetThreadWriter();
    // m_GPUActive still holds the decision made for the frame now ending, so its samples are
    // closed and collected before the flag is worked out again below.
    if (m_GPUActive)
        CollectGPUResults(mainWriter);
    m_Dispatcher->Pump();

    ProfilerGpuProvider& provider = GetProfilerGpuProvider();
    // Decided once per frame, so the calls to BeginGPUSample within a frame agree on whether
    // timing is on. Graphics jobs rule it out, even when timer queries are supported.
    m_GPUActive = m_GPURequested && !provider.UsesGraphicsJobs() && provider.SupportsTimerQueries() && provider.IsPlayingThisFrame();

    int64_t now = GetProfilerTime();
    WriteFrameBoundary(mainWriter, now, frameIndex);

    m_ThreadListLock->WriteLock();
    for (ProfilerThreadEntry& entry : m_ThreadEntries)
    {
        // Callbacks run while the thread list is locked for writing, so threads that want to
        // register or unregister wait until the loop has finished.
        if (entry.frameCallback != nullptr)
            entry.frameCallback(frameIndex, entry.userData);
        else
            WriteFrameBoundary(entry.writer, now, frameIndex);
    }
    m_ThreadListLock->WriteUnlock();

    // Starts after the boundary has been written, so the opening GPU sample falls into the new
    // frame.
    if (m_GPUActive)
        BeginGPUFrame(mainWriter);
}

// ---- samples and values ----

void ProfilerManager::EmitSample(uint32_t markerId, uint16_t kind)
{
    ThreadBlockWriter* writer = GetRecordingWriter();
    if (writer == nullptr)
        return;
    // The time is taken before BeginMessage, so that waiting for the writer's lock does not shift
    // the sample.
    int64_t time = GetProfilerTime();
    bool locked = writer->BeginMessage();
    writer->WriteSample(kind, 0, markerId, time);
    writer->EndMessage(locked);
}

void ProfilerManager::EmitSampleWithValue(uint32_t markerId, uint16_t kind, uint32_t value)
{
    ThreadBlockWriter* writer = GetRecordingWriter();
    if (writer == nullptr)
        return;
    int64_t time = GetProfilerTime();
    bool locked = writer->BeginMessage();
    writer->WriteSampleWithValue(kind, 0, markerId, time, value);
    writer->EndMessage(locked);
}

void ProfilerManager::EmitSampleWithMetadata(uint32_t markerId, uint16_t kind, uint8_t count)
{
    ThreadBlockWriter* writer = GetRecordingWriter();
    if (writer == nullptr)
        return;
    int64_t time = GetProfilerTime();
    bool locked = writer->BeginMessage();
    bool written = writer->WriteSampleWithMetadata(kind, 0, markerId, time, count);
    // There is no EndMessage here: the message stays open for the announced number of values,
    // which the AddMetadata methods then write into it. If the sample could not be written, a
    // count of 0 means no values are awaited. Callers must supply exactly as many values as they
    // announced.
    writer->HoldForMetadata(locked, written ? count : 0);
}

void ProfilerManager::EmitSampleFlagged(uint32_t markerId, uint16_t kind)
{
    ThreadBlockWriter* writer = GetRecordingWriter();
    if (writer == nullptr)
        return;
    int64_t time = GetProfilerTime();
    bool locked = writer->BeginMessage();
    writer->WriteSample(kind, 1, markerId, time);
    writer->EndMessage(locked);
}

// Draws from the same per-writer counter as BeginGPUSample, so the two do not hand out the same id
// in turn. Returns 0 when the thread is not recording.
uint32_t ProfilerManager::NewGPUSampleId()
{
    ThreadBlockWriter* writer = GetRecordingWriter();
    if (writer == nullptr)
        return 0;
    bool locked = writer->BeginMessage();
    uint32_t id = ++writer->m_GpuSampleCounter;
    writer->WriteGPUSampleId(id);
    writer->EndMessage(locked);
    return id;
}

// Metadata values belong to the sample event before them, so they do not look at the disabled
// flag; a thread without a writer writes nothing.
#define PROFILER_WRITE_METADATA(call)                 \
    ThreadBlockWriter* writer = GetThreadWriter();   \
    if (writer == nullptr)                            \
        return;                                       \
    if (writer->IsHoldingForMetadata())               \
    {                                                 \
        writer->call;                                 \
        writer->MetadataValueWritten();               \
        return;                                       \
    }                                                 \
    bool locked = writer->BeginMessage();             \
    writer->call;                                     \
    writer->EndMessage(locked)

// While the writer is holding for metadata, the value goes into the message the sample left open,
// and each one is counted off. Otherwise it becomes a message of its own.
void ProfilerManager::AddMetadataInt32(int32_t value) { PROFILER_WRITE_METADATA(WriteMetadataInt32(value)); }
void ProfilerManager::AddMetadataUInt32(uint32_t value) { PROFILER_WRITE_METADATA(WriteMetadataUInt32(value)); }
void ProfilerManager::AddMetadataInt64(int64_t value) { PROFILER_WRITE_METADATA(WriteMetadataInt64(value)); }
void ProfilerManager::AddMetadataUInt64(uint64_t value) { PROFILER_WRITE_METADATA(WriteMetadataUInt64(value)); }
void ProfilerManager::AddMetadataFloat(float value) { PROFILER_WRITE_METADATA(WriteMetadataFloat(value)); }
void ProfilerManager::AddMetadataDouble(double value) { PROFILER_WRITE_METADATA(WriteMetadataDouble(value)); }
void ProfilerManager::AddMetadataString(const EngineString& value)
{
    PROFILER_WRITE_METADATA(WriteMetadataBytes(kProfilerMetadataString, value.c_str(), uint32_t(value.size())));
}
void ProfilerManager::AddMetadataBlob(const void* data, uint32_t byteCount)
{
    PROFILER_WRITE_METADATA(WriteMetadataBytes(kProfilerMetadataBlob, data, byteCount));
}
void ProfilerManager::AddMetadataString16(const uint16_t* units, uint32_t unitCount)
{
    // The byte count is a 32-bit field.
    if (unitCount > 0x7FFFFFFFu)
        return;
    // Two bytes per unit: the largest accepted count, 2147483647, gives 4294967294 bytes, which
    // still fits, while one unit more would wrap to 0.
    PROFILER_WRITE_METADATA(WriteMetadataBytes(kProfilerMetadataString16, units, unitCount * 2));
}
#undef PROFILER_WRITE_METADATA

// Writes a GC.Alloc sample as three messages: begin, size, end. The size has to come between the
// two, since that position is what ties it to this sample. The end reads the clock again and so
// has its own time.
void ProfilerManager::RecordAllocation(uint32_t size)
{
    ThreadBlockWriter* writer = GetRecordingWriter();
    if (writer == nullptr)
        return;
    uint32_t markerId = s_GCAllocMarker.marker.id;
    int64_t time = GetProfilerTime();
    bool locked = writer->BeginMessage();
    writer->WriteSample(kProfilerMessageBeginSample, 0, markerId, time);
    writer->EndMessage(locked);
    locked = writer->BeginMessage();
    writer->WriteAllocationSize(size);
    writer->EndMessage(locked);
    time = GetProfilerTime();
    locked = writer->BeginMessage();
    writer->WriteSample(kProfilerMessageEndSample, 0, markerId, time);
    writer->EndMessage(locked);
}

// The four arrays go out within one message, so on a writer that uses its lock no other thread's
// data can land between them.
void ProfilerManager::EmitKind5Record(const void* a, uint32_t aCount, const void* b, uint32_t bCount, const void* c, uint32_t cCount, const void* d, uint32_t dBytes)
{
    ThreadBlockWriter* writer = GetRecordingWriter();
    if (writer == nullptr)
        return;
    bool locked = writer->BeginMessage();
    writer->WriteKind5Record(a, aCount, b, bCount, c, cCount, d, dBytes);
    writer->EndMessage(locked);
}

void ProfilerManager::EmitKind6Record(const void* a, uint32_t aCount, const void* b, uint32_t bBytes)
{
    ThreadBlockWriter* writer = GetRecordingWriter();
    if (writer == nullptr)
        return;
    bool locked = writer->BeginMessage();
    writer->WriteKind6Record(a, aCount, b, bBytes);
    writer->EndMessage(locked);
}

void ProfilerManager::EmitKind7Record(const void* a, uint32_t aCount, const void* b, uint32_t bBytes, const void* c, uint32_t cCount)
{
    ThreadBlockWriter* writer = GetRecordingWriter();
    if (writer == nullptr)
        return;
    bool locked = writer->BeginMessage();
    writer->WriteKind7Record(a, aCount, b, bBytes, c, cCount);
    writer->EndMessage(locked);
}

// The count is 8 bits wide, so one call carries at most 255 pairs; a longer list has to be split
// by the caller.
void ProfilerManager::EmitPairList(uint32_t value, const uint32_t* pairs, uint8_t count)
{
    ThreadBlockWriter* writer = GetRecordingWriter();
    if (writer == nullptr)
        return;
    bool locked = writer->BeginMessage();
    writer->WritePairList(value, pairs, count);
    writer->EndMessage(locked);
}

// ---- GPU timing ----

void ProfilerManager::BeginGPUSample(uint32_t section)
{
    if (!m_GPUActive)
        return;
    ThreadBlockWriter* writer = GetRecordingWriter();
    if (writer == nullptr)
        return;
    ProfilerGpuProvider& provider = GetProfilerGpuProvider();
    bool locked = writer->BeginMessage();
    uint32_t id = ++writer->m_GpuSampleCounter;
    writer->WriteGPUSampleId(id);
    ProfilerTimerQuery query;
    // Queries whose results have been read are used again before a new one is created, so the
    // number of device queries settles at what the frames in flight need.
    if (!writer->m_FreeTimerQueries.empty())
    {
        query = writer->m_FreeTimerQueries.back();
        writer->m_FreeTimerQueries.pop_back();
    }
    else
        query = provider.CreateTimerQuery();
    GpuSampleEntry entry = {query, id, section};
    // The entry is stored even when no query could be created, as its id is already in the stream;
    // CollectGPUResults skips entries with a null query.
    writer->m_GpuSamples[writer->m_CurrentGpuList].push_back(entry);
    if (query != nullptr)
        provider.MeasureTimerQuery(query);
    writer->EndMessage(locked);
}

void ProfilerManager::BeginGPUFrame(ThreadBlockWriter* writer)
{
    if (writer == nullptr)
        return;
    GetProfilerGpuProvider().BeginTimerQueries();
    BeginGPUSample(0);
}

void ProfilerManager::CollectGPUResults(ThreadBlockWriter* writer)
{
    if (writer == nullptr)
        return;
    ProfilerGpuProvider& provider = GetProfilerGpuProvider();
    if (!writer->m_GpuSamples[writer->m_CurrentGpuList].empty())
    {
        // This last time stamp must be taken before the current list changes, so that it belongs
        // to the frame that is ending, and before EndTimerQueries closes the measuring.
        BeginGPUSample(0);
        provider.EndTimerQueries();
    }
    // The lists form a ring. The one after the current list is the oldest, filled kGpuListCount -
    // 1 GPU frames ago, which gives the GPU time to finish before its results are read. From the
    // last index the step wraps to 0.
    uint32_t next = (writer->m_CurrentGpuList + 1) % ThreadBlockWriter::kGpuListCount;
    int option = provider.UseVRTimerQueryOption() ? 1 : 3;
    dynamic_array<GpuSampleEntry>& list = writer->m_GpuSamples[next];
    for (const GpuSampleEntry& entry : list)
    {
        if (entry.query == nullptr)
            continue;
        uint64_t elapsed = provider.GetTimerQueryElapsed(entry.query, option);
        // Nanoseconds become whole microseconds, rounded down: 2500999 gives 2500. The two largest
        // 64-bit values mean there is no result and must be caught before the division, which
        // would turn them into ordinary-looking times.
        uint32_t microseconds = elapsed >= ~uint64_t(0) - 1 ? kProfilerNoGPUResult : uint32_t(elapsed / 1000);
        writer->WriteGPUSampleResult(entry.sampleId, microseconds, uint8_t(entry.section));
        writer->m_FreeTimerQueries.push_back(entry.query);
    }
    // The list just read becomes the current one and is emptied, so the coming frame fills it from
    // the start. Its queries have already moved to the free list.
    writer->m_CurrentGpuList = next;
    list.clear();
}

void ProfilerManager::ReleaseGPUResources()
{
    // Cleared first so that BeginGPUSample stops taking queries while they are released. The
    // request set by SetGPUProfilingEnabled stays, so a later NextFrame can turn timing on again.
    m_GPUActive = false;
    FlushAll();
    ProfilerGpuProvider& provider = GetProfilerGpuProvider();
    m_ThreadListLock->WriteLock();
    for (ProfilerThreadEntry& entry : m_ThreadEntries)
        entry.writer->ReleaseGPUQueries(provider);
    m_ThreadListLock->WriteUnlock();
}

// ---- outputs ----

void ProfilerManager::AddOutput(ProfilerOutputWriter* output)
{
    // The output gets its state before it joins the dispatcher, so one added in the middle of a
    // capture is already enabled when it is first handed data.
    m_Dispatcher->SetOutputEnabled(output, IsCaptureRunning(), GetFrameIndex());
    m_Dispatcher->AddOutput(output);
}

void ProfilerManager::RemoveOutput(ProfilerOutputWriter* output)
{
    m_Dispatcher->SetOutputEnabled(output, false, GetFrameIndex());
    m_Dispatcher->RemoveOutput(output);
}

// Chooses the capture file; an empty path closes the current one and counts as success. The
// extension is added only when absent: "run" becomes "run.raw", and "run.raw" stays. On failure
// the stored name is cleared and the earlier file is closed too, since OpenFileOutput drops it
// before trying the new one.
bool ProfilerManager::SetOutputFile(const EngineString& path)
{
    m_OutputFileName = path;
    if (m_OutputFileName.empty())
    {
        if (m_FileOutput != nullptr)
        {
            m_Dispatcher->RemoveOutput(m_FileOutput);
            KAVRI_DELETE(m_FileOutput, m_Label);
            m_FileOutput = nullptr;
        }
        return true;
    }
    if (!EndsWith(m_OutputFileName, ".raw"))
        m_OutputFileName += ".raw";
    FileEntry entry(m_OutputFileName.c_str());
    bool result = OpenFileOutput(entry);
    if (!result)
    {
        ErrorString(Format("Failed to initialize profiler output data file: %s", m_OutputFileName.c_str()).c_str());
        m_OutputFileName.clear();
    }
    ReleaseFileEntry(entry);
    return result;
}

bool ProfilerManager::OpenFileOutput(const FileEntry& entry)
{
    // Remembers whether the old file was recording, so that changing files carries on in the same
    // state. With no earlier file the new one starts disabled and waits for SetFileOutputEnabled.
    bool wasEnabled = false;
    if (m_FileOutput != nullptr)
    {
        wasEnabled = m_FileOutput->IsEnabled();
        m_Dispatcher->RemoveOutput(m_FileOutput);
        KAVRI_DELETE(m_FileOutput, m_Label);
        m_FileOutput = nullptr;
    }
    ProfilerFileWriter* output = KAVRI_NEW(ProfilerFileWriter, m_Label)(m_Label, this, GetProfilerMarkerRegistry(), m_Dispatcher);
    if (!output->Open(entry))
    {
        KAVRI_DELETE(output, m_Label);
        return false;
    }
    // Stored only after the file has opened, so m_FileOutput is either null or an output with an
    // open file.
    m_FileOutput = output;
    m_Dispatcher->SetOutputEnabled(output, wasEnabled, GetFrameIndex());
    m_Dispatcher->AddOutput(output);
    return true;
}

void ProfilerManager::SetFileOutputEnabled(bool on)
{
    // SetOutputFile has to succeed first; without an open file the call reports an error and
    // changes nothing, even when asked to switch off.
    if (m_FileOutput == nullptr)
    {
        ErrorString("No file name has been specified");
        return;
    }
    m_Dispatcher->SetOutputEnabled(m_FileOutput, on, GetFrameIndex());
}

bool ProfilerManager::IsFileOutputEnabled() const
{
    return m_FileOutput != nullptr && m_FileOutput->IsEnabled();
}
