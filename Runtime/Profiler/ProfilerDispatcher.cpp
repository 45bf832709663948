// The profiler dispatcher and its sender thread.
#include "Runtime/Profiler/ProfilerDispatcher.h"

#include "Runtime/Profiler/ProfilerBlockPool.h"
#include "Runtime/Profiler/ProfilerOutputWriter.h"
#include "Runtime/Threads/LockFree.h"

// An output that keeps failing (a full disk, a receiver gone) must not keep a core busy: the
// sender waits a little longer after each failure in a row, up to 16 ms.
static void DefaultRetryPause(uint32_t failures)
{
    // Needs failures to be at least 1, because 0 - 1 would wrap to a huge shift. Failures 1 to 5
    // give 1, 2, 4, 8 and 16 ms, and it stays at 16 from there.
    uint32_t shift = failures < 5 ? failures - 1 : 4;
    Thread::Sleep(0.001 * double(1u << shift));
}

// Shared by all dispatchers, and atomic because a test may replace it while a sender thread reads
// it.
static std::atomic<ProfilerDispatcher::RetryPauseFunction> s_RetryPause{DefaultRetryPause};

void ProfilerDispatcher::SetRetryPauseFunctionForTests(RetryPauseFunction pause)
{
    s_RetryPause.store(pause != nullptr ? pause : DefaultRetryPause);
}

// Blocks are accepted from here on and wait in the queue until Start or Pump. The pool is only
// borrowed and must outlive the dispatcher, whose destructor still returns blocks to it.
ProfilerDispatcher::ProfilerDispatcher(MemLabel label, ProfilerBlockPool* pool, bool useThread)
    : m_Active(true)
    , m_Pool(pool)
    , m_Queue(CreateLockFreeQueue(label))
    , m_NoWait(false)
    , m_UseThread(useThread)
    , m_Outputs(label)
    , m_Label(label)
{
    m_SenderThread.SetName("Profiler.Dispatcher");
}

ProfilerDispatcher::~ProfilerDispatcher()
{
    if (m_SenderThread.IsRunning())
    {
        // Set before the signal, so that the woken sender does not go back to waiting on the
        // semaphore and miss its quit request.
        m_NoWait.store(true, std::memory_order_release);
        m_WakeSemaphore.Signal();
        m_SenderThread.WaitForExit(true);
    }
    else
        Pump();
    // Blocks still queued (the sender stops at its quit request) go back to the pool.
    DrainQueue();
    DestroyLockFreeQueue(m_Queue, m_Label);
    m_Queue = nullptr;
}

void ProfilerDispatcher::Start()
{
    if (!m_UseThread || m_SenderThread.IsRunning())
        return;
    m_SenderThread.SetPriority(kLowestPriority);
    m_SenderThread.Run(SenderLoop, this, 0, -1);
}

ProfilerBlock* ProfilerDispatcher::AcquireBlock(uint32_t size)
{
    ProfilerBlock* block = m_Pool->Acquire(size);
    if (block != nullptr)
    {
        // A block from the pool may have been used before, so its fill level is reset. The single
        // reference is the one DispatchBlock gives up after delivery.
        block->used = 0;
        block->SetReferenceCount(1);
    }
    return block;
}

void ProfilerDispatcher::ReleaseBlock(ProfilerBlock* block)
{
    if (block->RemoveReference() == 0)
        m_Pool->Release(block);
}

void ProfilerDispatcher::Enqueue(ProfilerBlock* block)
{
    if (!IsActive())
    {
        m_Pool->Release(block);
        return;
    }
    // The queue links blocks through their own memory. From here on the block belongs to the
    // consumer, which may release it at once, so the caller must not touch it again.
    m_Queue->Enqueue(reinterpret_cast<LockFreeQueueNode*>(block));
    if (!m_NoWait.load(std::memory_order_acquire))
        m_WakeSemaphore.Signal();
}

void ProfilerDispatcher::DispatchBlock(ProfilerBlock* block)
{
    // An empty block is not shown to the outputs but is still released below.
    if (block->used != 0)
    {
        m_OutputsMutex.Lock();
        for (size_t i = 0; i < m_Outputs.size(); ++i)
            m_Outputs[i]->ProcessBlock(block);
        m_OutputsMutex.Unlock();
    }
    ReleaseBlock(block);
}

bool ProfilerDispatcher::ProcessOneBlock()
{
    // Held until the block is delivered, so a capture cannot begin or end halfway through one.
    // Where both mutexes are needed, this one is taken before the outputs mutex; the reverse order
    // could deadlock.
    Mutex::AutoLock lock(m_QueueMutex);
    if (!IsActive())
        return false;
    // The node that comes back may not be the one that was queued; it carries the block's fields.
    ProfilerBlock* block = reinterpret_cast<ProfilerBlock*>(m_Queue->Dequeue());
    if (block == nullptr)
        return false;
    DispatchBlock(block);
    return true;
}

bool ProfilerDispatcher::FlushOutputs()
{
    Mutex::AutoLock lock(m_OutputsMutex);
    for (size_t i = 0; i < m_Outputs.size(); ++i)
    {
        if (!m_Outputs[i]->FlushPending())
            return false;
    }
    return true;
}

void* ProfilerDispatcher::SenderLoop(void* userData)
{
    static_cast<ProfilerDispatcher*>(userData)->RunSender();
    return nullptr;
}

void ProfilerDispatcher::RunSender()
{
    uint32_t failures = 0;
    while (!m_SenderThread.IsQuitSignaled())
    {
        if (ProcessOneBlock())
            continue;
        // Reached only once no block could be taken. After a failure the loop skips the semaphore,
        // since data is still pending and no new signal may come to trigger a retry.
        if (!FlushOutputs())
        {
            ++failures;
            s_RetryPause.load()(failures);
            continue;
        }
        failures = 0;
        // A block queued after the last look is not missed, because its signal stays counted in
        // the semaphore. Signals left over from blocks already handled only cause an extra empty
        // pass.
        if (!m_NoWait.load(std::memory_order_acquire))
            m_WakeSemaphore.WaitForSignal();
    }
}

void ProfilerDispatcher::Pump()
{
    if (m_SenderThread.IsRunning())
        return;
    while (ProcessOneBlock())
    {
    }
    FlushOutputs();
}

// Dequeues directly because ProcessOneBlock takes nothing while the dispatcher is inactive. The
// outputs never see these blocks.
void ProfilerDispatcher::DrainQueue()
{
    while (ProfilerBlock* block = reinterpret_cast<ProfilerBlock*>(m_Queue->Dequeue()))
        ReleaseBlock(block);
}

void ProfilerDispatcher::BeginCapture(int32_t frameIndex)
{
    Mutex::AutoLock queueLock(m_QueueMutex);
    m_OutputsMutex.Lock();
    for (size_t i = 0; i < m_Outputs.size(); ++i)
        m_Outputs[i]->SetEnabled(true, frameIndex);
    m_OutputsMutex.Unlock();
    // Opened last, so the first block accepted finds the outputs already enabled.
    m_Active.store(true, std::memory_order_release);
}

void ProfilerDispatcher::EndCapture(int32_t frameIndex, bool discard)
{
    Mutex::AutoLock queueLock(m_QueueMutex);
    // Cleared before the drain, so that submitters start dropping their blocks instead of
    // refilling the queue.
    m_Active.store(false, std::memory_order_release);
    while (ProfilerBlock* block = reinterpret_cast<ProfilerBlock*>(m_Queue->Dequeue()))
    {
        if (discard)
            ReleaseBlock(block);
        else
            DispatchBlock(block);
    }
    // Locked only after the drain, because DispatchBlock takes this mutex itself for each block.
    Mutex::AutoLock outputsLock(m_OutputsMutex);
    for (size_t i = 0; i < m_Outputs.size(); ++i)
    {
        if (discard)
            m_Outputs[i]->DropPending();
        m_Outputs[i]->SetEnabled(false, frameIndex);
    }
}

void ProfilerDispatcher::AddOutput(ProfilerOutputWriter* output)
{
    Mutex::AutoLock lock(m_OutputsMutex);
    // Only the pointer is kept, and duplicates are not checked: an output added twice gets each
    // block twice.
    m_Outputs.push_back(output);
}

void ProfilerDispatcher::RemoveOutput(ProfilerOutputWriter* output)
{
    Mutex::AutoLock lock(m_OutputsMutex);
    for (size_t i = 0; i < m_Outputs.size(); ++i)
    {
        if (m_Outputs[i] == output)
        {
            // The last output fills the gap, so the order of the list may change. An output that
            // is not listed leaves it as it was.
            m_Outputs[i] = m_Outputs.back();
            m_Outputs.pop_back();
            return;
        }
    }
}

void ProfilerDispatcher::SetOutputEnabled(ProfilerOutputWriter* output, bool on, int32_t frameIndex)
{
    Mutex::AutoLock lock(m_OutputsMutex);
    output->SetEnabled(on, frameIndex);
}

size_t ProfilerDispatcher::GetOutputCount()
{
    Mutex::AutoLock lock(m_OutputsMutex);
    return m_Outputs.size();
}

ProfilerOutputWriter* ProfilerDispatcher::GetOutput(size_t index)
{
    Mutex::AutoLock lock(m_OutputsMutex);
    // The list may shrink between GetOutputCount and this call, so a caller looping over indexes
    // must expect null.
    return index < m_Outputs.size() ? m_Outputs[index] : nullptr;
}
