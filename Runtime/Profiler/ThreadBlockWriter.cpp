// The recording threads' stream writer.
#include "Runtime/Profiler/ThreadBlockWriter.h"

#include "Runtime/Profiler/ProfilerDispatcher.h"
#include "Runtime/Threads/Thread.h"

// Takes profiler blocks from the dispatcher for one recording thread and queues them back to it
// once they hold messages. The constructor stores the calling thread's id and IsOwnerThread
// compares against it, so a writer has to be created on the thread that will record. The
// destructor gives back the GPU queries, then a lock still held for metadata, and only then locks
// again to close a block with messages or return an empty one.
ThreadBlockWriter::ThreadBlockWriter(MemLabel label, ProfilerDispatcher* dispatcher)
    : m_GpuSampleCounter(0)
    , m_GpuSamples{dynamic_array<GpuSampleEntry>(label), dynamic_array<GpuSampleEntry>(label), dynamic_array<GpuSampleEntry>(label)}
    , m_CurrentGpuList(0)
    , m_FreeTimerQueries(label)
    , m_Dispatcher(dispatcher)
    , m_OutstandingMetadata(0)
{
    m_ThreadId = uint64_t(uintptr_t(Thread::GetCurrentThreadID()));
}

ThreadBlockWriter::~ThreadBlockWriter()
{
    ReleaseGPUQueries(GetProfilerGpuProvider());
    // Values of a sample with metadata that never came: give the held lock back first.
    if (IsHoldingForMetadata())
    {
        // Cleared while the lock is still held, because the count may be touched only under it.
        m_OutstandingMetadata = 0;
        Unlock();
    }
    bool locked = LockIfNeeded();
    CloseBlockIfHasMessage();
    // A block opened for a message that was never written goes back unsent.
    if (m_Block != nullptr)
    {
        m_Dispatcher->ReleaseBlock(m_Block);
        m_Block = nullptr;
    }
    UnlockIf(locked);
}

bool ThreadBlockWriter::IsOwnerThread() const
{
    return uint64_t(uintptr_t(Thread::GetCurrentThreadID())) == m_ThreadId;
}

ProfilerBlock* ThreadBlockWriter::AcquireBlock(uint32_t size)
{
    return m_Dispatcher->AcquireBlock(size);
}

void ThreadBlockWriter::SubmitBlock(ProfilerBlock* block)
{
    m_Dispatcher->Enqueue(block);
}

void ThreadBlockWriter::ReleaseGPUQueries(ProfilerGpuProvider& provider)
{
    for (uint32_t list = 0; list < kGpuListCount; ++list)
    {
        for (const GpuSampleEntry& entry : m_GpuSamples[list])
        {
            if (entry.query != nullptr)
                provider.DeleteTimerQuery(entry.query);
        }
        m_GpuSamples[list].clear();
    }
    for (ProfilerTimerQuery query : m_FreeTimerQueries)
        provider.DeleteTimerQuery(query);
    m_FreeTimerQueries.clear();
}
