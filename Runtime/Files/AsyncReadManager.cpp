// The asynchronous read manager's worker loop, request queue and cache of open files.
#include "Runtime/Files/AsyncReadManager.h"

#include "Runtime/Files/File.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

// ---------------------------------------------------------------------------------------------
// AsyncReadFileCache

AsyncReadFileCache::AsyncReadFileCache() : m_UseCounter(0)
{
    // File objects are created on a slot's first use, not here. Stamp 0 marks a free slot, and
    // real stamps begin at 1 because Lookup increments the counter before using it.
    for (Slot& slot : m_Slots)
    {
        slot.file = nullptr;
        slot.path = EngineString(kMemFile);
        slot.stamp = 0;
    }
}

AsyncReadFileCache::~AsyncReadFileCache()
{
    // Closes the files before their objects are deleted. After the manager's destructor this is a
    // second pass over slots that are already free, which changes nothing.
    CloseAll();
    for (Slot& slot : m_Slots)
        KAVRI_DELETE(slot.file, kMemFile);
}

// Keeps the File object for the slot's next path; only the open file, the path and the stamp are
// given up.
void AsyncReadFileCache::FreeSlot(Slot& slot)
{
    if (slot.file != nullptr && slot.file->IsOpen())
        slot.file->Close();
    slot.path.clear();
    slot.stamp = 0;
}

File* AsyncReadFileCache::Lookup(const EngineString& path)
{
    // Advances on every lookup, hit or miss, so a larger stamp means a more recent use.
    ++m_UseCounter;
    for (Slot& slot : m_Slots)
    {
        // Exact bytes: paths that differ only in letter case are different files here.
        if (slot.path.size() == path.size() && memcmp(slot.path.c_str(), path.c_str(), path.size()) == 0 && !path.empty())
        {
            slot.stamp = m_UseCounter;
            return slot.file;
        }
    }
    // Free slots have stamp 0, so they are taken first (in index order), then the least recently used.
    Slot* chosen = &m_Slots[0];
    // The strict comparison keeps the lowest index on a tie. With stamps 1 to 10 in slots 0 to 9,
    // an eleventh file takes slot 0 and gets stamp 11; the next miss then takes slot 1, whose
    // stamp is 2.
    for (Slot& slot : m_Slots)
    {
        if (slot.stamp < chosen->stamp)
            chosen = &slot;
    }
    if (chosen->file == nullptr)
        chosen->file = KAVRI_NEW(File, kMemFile)();
    else if (chosen->file->IsOpen())
        chosen->file->Close();
    // The old file is already closed here, so a failed open still costs the evicted path its
    // place, and the slot ends up free.
    chosen->path.clear();
    if (chosen->file != nullptr && chosen->file->Open(path, kFileOpenRead, 0))
    {
        chosen->stamp = m_UseCounter;
        chosen->path = path;
        return chosen->file;
    }
    ReportLogEntry(Format("Could not open file %s for read", path.c_str()).c_str(), 0, __FILE__, __LINE__, kLogModeError);
    chosen->stamp = 0;
    chosen->path.clear();
    return nullptr;
}

void AsyncReadFileCache::Close(const EngineString& path)
{
    for (Slot& slot : m_Slots)
    {
        if (slot.path.size() == path.size() && memcmp(slot.path.c_str(), path.c_str(), path.size()) == 0 && !slot.path.empty())
            FreeSlot(slot);
    }
}

void AsyncReadFileCache::CloseAll()
{
    for (Slot& slot : m_Slots)
        FreeSlot(slot);
}

// ---------------------------------------------------------------------------------------------
// AsyncReadManager

AsyncReadManager::AsyncReadManager() : m_Pending(kMemFile)
{
    m_Pending.reserve(16);
    m_Worker.SetName("AsyncReadManager");
    // Started in the constructor's body, when every member already exists, because the worker uses
    // the queue, the semaphore, the cache and both mutexes.
    m_Worker.Run(&AsyncReadManager::WorkerEntry, this, 0, -1);
}

AsyncReadManager::~AsyncReadManager()
{
    // The quit flag must be set before the wake-up. In the other order the worker could wake, see
    // no quit, and sleep again while WaitForExit waits for it.
    m_Worker.SignalQuit();
    m_WakeSemaphore.Signal();
    m_Worker.WaitForExit(true);
    Mutex::AutoLock lock(m_FileMutex);
    m_Cache.CloseAll();
}

void* AsyncReadManager::WorkerEntry(void* userData)
{
    static_cast<AsyncReadManager*>(userData)->WorkerLoop();
    return nullptr;
}

AsyncReadStatus AsyncReadManager::ReadThroughCache(AsyncReadRequest& request)
{
    // Held over the read as well as the lookup, since another thread's lookup could otherwise
    // evict and close this file in the middle of the read. Reads therefore run one at a time,
    // whether queued or synchronous.
    Mutex::AutoLock lock(m_FileMutex);
    File* file = m_Cache.Lookup(request.path);
    if (file == nullptr)
        return kAsyncReadFailed;
    uint64_t bytesRead = file->ReadAt(uint64_t(request.offset), request.buffer, request.size);
    // A short read counts as a failure, though the bytes that were read may already be in the
    // buffer.
    return bytesRead == request.size ? kAsyncReadComplete : kAsyncReadFailed;
}

void AsyncReadManager::WorkerLoop()
{
    dynamic_array<AsyncReadRequest*> batch(kMemFile);
    batch.reserve(16);
    // Covers a manager destroyed before its worker got going.
    if (m_Worker.IsQuitSignaled())
        return;
    for (;;)
    {
        // The semaphore retries interrupted waits and reports any other failure itself.
        m_WakeSemaphore.WaitForSignal();

        // Taking the whole queue at once means later signals can find it empty; such a pass does
        // nothing and waits again.
        m_QueueMutex.Lock();
        batch.reserve(m_Pending.size());
        for (AsyncReadRequest* request : m_Pending)
            batch.push_back(request);
        m_Pending.clear();

        for (AsyncReadRequest* request : batch)
        {
            // Released during the read so that other threads can queue and wait meanwhile. It is
            // taken again before the status goes out, so that a waiter's check and its waiting
            // flag cannot slip in between.
            m_QueueMutex.Unlock();
            AsyncReadStatus result = kAsyncReadFailed;
            if (request->cancel.load(std::memory_order_acquire) == 0)
                result = ReadThroughCache(*request);
            m_QueueMutex.Lock();
            // Read before the status goes out: an owner that sees it finished without waiting may
            // free the request at once. A waiter keeps it until it has the lock back.
            const bool waiting = request->waiting != 0;
            request->status.store(result, std::memory_order_release);
            if (waiting)
                request->completionSemaphore.Signal();
        }
        m_QueueMutex.Unlock();
        batch.clear();
        if (m_Worker.IsQuitSignaled())
            return;
    }
}

void AsyncReadManager::Request(AsyncReadRequest& request)
{
    m_QueueMutex.Lock();
    // Set before the worker can see the request, or it might overwrite a finished status. Only the
    // pointer is queued: request and buffer must stay alive until the status leaves InProgress.
    request.status.store(kAsyncReadInProgress, std::memory_order_release);
    m_Pending.push_back(&request);
    m_QueueMutex.Unlock();
    m_WakeSemaphore.Signal();
}

void AsyncReadManager::WaitForCompletion(AsyncReadRequest& request)
{
    if (request.status.load(std::memory_order_acquire) != kAsyncReadInProgress)
        return;
    m_QueueMutex.Lock();
    // Checked again under the lock, because the worker may have finished since the first check. It
    // would have seen no waiter and sent no signal, so waiting now would never end.
    if (request.status.load(std::memory_order_acquire) != kAsyncReadInProgress)
    {
        m_QueueMutex.Unlock();
        return;
    }
    // The completion sends one signal, so a request supports one waiting thread at a time.
    request.waiting = 1;
    m_QueueMutex.Unlock();
    request.completionSemaphore.WaitForSignal();
    // The signal is sent with this mutex held. Taking it here ensures the worker is done with the
    // request before the caller may free it.
    m_QueueMutex.Lock();
    request.waiting = 0;
    m_QueueMutex.Unlock();
}

void AsyncReadManager::SyncRead(AsyncReadRequest& request)
{
    // The status changes only after the read, so it does not pass through InProgress. The cancel
    // flag is not consulted and no waiter is signalled.
    request.status.store(ReadThroughCache(request), std::memory_order_release);
}

void AsyncReadManager::CloseCachedFile(const EngineString& path)
{
    Mutex::AutoLock lock(m_FileMutex);
    m_Cache.Close(path);
}

void AsyncReadManager::CloseAllCachedFiles()
{
    Mutex::AutoLock lock(m_FileMutex);
    m_Cache.CloseAll();
}

// Publishes a status under the same locking as the worker, without touching the queue or the file
// cache.
void AsyncReadManager::CompleteRequest(AsyncReadRequest& request, AsyncReadStatus status)
{
    Mutex::AutoLock lock(m_QueueMutex);
    // As in the worker: nothing of the request is read once its status is out.
    const bool waiting = request.waiting != 0;
    request.status.store(status, std::memory_order_release);
    if (waiting)
        request.completionSemaphore.Signal();
}

EngineString AsyncReadManager::GetCachedPath(int slot)
{
    Mutex::AutoLock lock(m_FileMutex);
    return m_Cache.GetSlotPath(slot);
}

// ---------------------------------------------------------------------------------------------
// The global manager

namespace
{
AsyncReadManager* s_AsyncReadManager = nullptr;
}

void InitializeAsyncReadManager()
{
    // Calling this again keeps the existing manager and its worker.
    if (s_AsyncReadManager == nullptr)
        s_AsyncReadManager = KAVRI_NEW(AsyncReadManager, kMemFile)();
}

void CleanupAsyncReadManager()
{
    KAVRI_DELETE(s_AsyncReadManager, kMemFile);
    s_AsyncReadManager = nullptr;
}

AsyncReadManager* GetAsyncReadManager()
{
    return s_AsyncReadManager;
}
