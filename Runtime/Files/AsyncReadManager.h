// The asynchronous read manager: one "AsyncReadManager" worker thread that reads byte ranges of
// files into caller memory, through a cache of ten open files shared with synchronous reads.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdint>

class File;

enum AsyncReadStatus : int32_t
{
    kAsyncReadComplete = 0,
    kAsyncReadInProgress = 1,
    kAsyncReadFailed = 2,
    kAsyncReadNotStarted = 3,
};

// Owned, created and destroyed by the caller; the manager never allocates or frees one.
struct AsyncReadRequest
{
    EngineString path{kMemString};
    void* buffer = nullptr;
    uint32_t size = 0;
    // Widened to 64 bits for the read: a request cannot reach 4 GiB or beyond.
    uint32_t offset = 0;
    // Polled by the owner while the worker completes the request.
    std::atomic<int32_t> status{kAsyncReadNotStarted};
    // Non-zero when the worker takes the request: it fails without a read. Never written by the manager.
    std::atomic<uint32_t> cancel{0};
    void* userData = nullptr;
    // 1 while a thread waits in WaitForCompletion.
    uint8_t waiting = 0;
    Semaphore completionSemaphore;

    AsyncReadStatus GetStatus() const { return static_cast<AsyncReadStatus>(status.load(std::memory_order_acquire)); }
};

class AsyncReadFileCache
{
public:
    static constexpr int kSlotCount = 10;

    AsyncReadFileCache();
    ~AsyncReadFileCache();
    AsyncReadFileCache(const AsyncReadFileCache&) = delete;
    AsyncReadFileCache& operator=(const AsyncReadFileCache&) = delete;

    // The open file for path (opened into the least recently used slot when missing); null, with
    // "Could not open file <path> for read" reported, when it cannot be opened. The caller holds
    // the manager's file mutex.
    File* Lookup(const EngineString& path);
    void Close(const EngineString& path);
    void CloseAll();

    // For tests: the path a slot holds (empty when free) and its last-use stamp.
    const EngineString& GetSlotPath(int slot) const { return m_Slots[slot].path; }
    uint32_t GetSlotStamp(int slot) const { return m_Slots[slot].stamp; }

private:
    struct Slot
    {
        File* file;
        EngineString path;
        uint32_t stamp;
    };

    void FreeSlot(Slot& slot);

    Slot m_Slots[kSlotCount];
    uint32_t m_UseCounter;
};

class AsyncReadManager
{
public:
    // Starts the worker.
    AsyncReadManager();
    // Finishes the batch the worker holds; requests queued after it stay InProgress.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    // Queues the read; a failure shows as kAsyncReadFailed in the request's status (a file that
    // cannot be opened is reported as well, a short read is not).
    void Request(AsyncReadRequest& request);
    // Returns at once unless the request is in progress; cannot fail.
    void WaitForCompletion(AsyncReadRequest& request);
    // The same read on the calling thread, with the same failure status and report.
    void SyncRead(AsyncReadRequest& request);
    void CloseCachedFile(const EngineString& path);
    void CloseAllCachedFiles();
    void CompleteRequest(AsyncReadRequest& request, AsyncReadStatus status);

    // For tests, under the file mutex.
    EngineString GetCachedPath(int slot);

private:
    static void* WorkerEntry(void* userData);
    void WorkerLoop();
    // Reads through the cache under the file mutex.
    AsyncReadStatus ReadThroughCache(AsyncReadRequest& request);

    dynamic_array<AsyncReadRequest*> m_Pending;
    Mutex m_QueueMutex;
    Semaphore m_WakeSemaphore;
    Thread m_Worker;
    AsyncReadFileCache m_Cache;
    Mutex m_FileMutex;
};

// The global manager: made by engine initialisation, destroyed at shutdown (memory label File).
void InitializeAsyncReadManager();
void CleanupAsyncReadManager();
AsyncReadManager* GetAsyncReadManager();
