// The asynchronous upload manager: pools, the read-slot ring, the byte ring, the per-frame step
// and the uploads of every texture dimension.
#include "Runtime/Textures/AsyncUploadManager.h"

#include "Runtime/Assets/LoadObjectsOperation.h"
#include "Runtime/Files/FileFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Images/CrunchedTextureDecompression.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureSettings.h"
#include "Runtime/Textures/TextureStreamPath.h"
#include "Runtime/Textures/UploadRingBuffer.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <sys/time.h>
#include <thread>

namespace
{
    // Null until CreateAsyncUploadManager has run and again after DestroyAsyncUploadManager. The
    // device steps, the provider functions and the free functions at the end of the file reach the
    // manager through it.
    AsyncUploadManager* s_Manager = nullptr;

    // The pools link requests through their embedded node, so this cast holds only while link sits
    // at offset zero of AsyncUploadRequest.
    AsyncUploadRequest* RequestOf(LockFreeNode* node) { return reinterpret_cast<AsyncUploadRequest*>(node); }

    AsyncUploadRequest* NewRequest()
    {
        void* memory = KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(AsyncUploadRequest), 16);
        if (memory == nullptr)
            return nullptr;
        AsyncUploadRequest* request = new (memory) AsyncUploadRequest{};
        // Versions start at 1, which keeps 0 for the empty fence. A fence taken now holds 1,
        // finishing the upload makes the version 2, and the next use of the same request hands out
        // 2.
        request->version.store(1, std::memory_order_relaxed);
        return request;
    }

    void DeleteRequest(AsyncUploadRequest* request)
    {
        request->~AsyncUploadRequest();
        KAVRI_FREE(kMemGfxDevice, request);
    }

    // Everything but the version (which completes old fences) and the string buffers.
    void ClearRequest(AsyncUploadRequest& request)
    {
        request.textureID = 0;
        request.secondTextureID = 0;
        request.dataSize = request.faceSize = request.elementSize = 0;
        // IssueRead multiplies the data size by this count, so a plain single image needs 1 here,
        // not 0.
        request.imageCount = 1;
        request.cubeCount = 0;
        request.width = request.height = request.depth = 0;
        request.deviceWidth = request.deviceHeight = 0;
        request.uploadFlags = 0;
        request.mipBias = 0.0f;
        request.format = 0;
        request.packed = 0;
        request.flags = 0;
        request.data = nullptr;
        // The pointer is only dropped, not freed: whoever retires a request must have freed the
        // decompressed block before it goes back to the pool, as UploadRequest does.
        request.decompressedData = nullptr;
        request.paddedImage = UploadImageDesc{};
        request.convertedImage = UploadImageDesc{};
        request.texture = nullptr;
        request.fileOffset = 0;
        request.ringBytes = 0;
        request.producerValue = 0;
        ClearJobFence(request.jobFence);
        request.path.clear();
        request.ownerPath.clear();
        request.name.clear();
        request.jobState = kUploadJobNone;
    }

    LockFreeQueueNode* NewQueueNode()
    {
        void* memory = KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(LockFreeQueueNode), 16);
        return memory != nullptr ? new (memory) LockFreeQueueNode{} : nullptr;
    }

    void FreeQueueNode(LockFreeNode* node) { KAVRI_FREE(kMemGfxDevice, node); }

    int64_t NowMicroseconds()
    {
        timeval now;
        gettimeofday(&now, nullptr);
        // Seconds and microseconds joined in 64 bits: 3 s and 250000 us give 3250000.
        return int64_t(now.tv_sec) * 1000000 + now.tv_usec;
    }

    // Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, while 96 & 95
    // is 64. Zero and negative sizes are rejected first.
    bool IsPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

    // Without a worker a scheduled job would have nobody to run it, so ProcessCompletedReads then
    // does the work inline.
    bool HasJobWorkers() { return HasJobQueue() && GetJobWorkerCount() >= 1; }

    void ProcessUploadImagesJob(void* userData) { ProcessUploadImages(static_cast<AsyncUploadRequest*>(userData)); }
    void DeCruncherJob(void* userData) { DoDeCruncherJob(static_cast<AsyncUploadRequest*>(userData)); }

    // Where the read thread may open the file: the stream-path check against the owning file,
    // then the data folder for relative paths; archive paths stay as they are.
    bool ResolveReadPath(const AsyncUploadRequest& request, EngineString& out)
    {
        EngineString resolved;
        if (!ResolveTextureStreamPath(request.path.c_str(), request.ownerPath.c_str(), resolved))
            return false;
        // The eight characters compared are exactly the prefix, so anything after the colon is
        // accepted. With an empty data folder a relative path is passed on unchanged.
        if (std::strncmp(resolved.c_str(), "archive:", 8) == 0)
            out = resolved;
        else
        {
            EngineString dataFolder = GetDataFolder();
            out = dataFolder.empty() ? resolved : JoinPath(dataFolder, resolved);
        }
        return true;
    }

    // The loading code waits for a texture's upload through these.
    bool GetPendingUpload(Object* object, void** record, uint32_t* sequence)
    {
        // A true result means the texture has a fence, not that its upload is still running. The
        // caller finds that out by comparing the returned sequence with GetCurrentSequence. On
        // false the outputs are left untouched.
        const AsyncUploadFence fence = AsyncUploadManager::GetUploadFence(object);
        if (fence.request == nullptr)
            return false;
        *record = fence.request;
        *sequence = fence.version;
        return true;
    }
    uint32_t GetCurrentSequence(const void* record)
    {
        // The acquire pairs with the version increment in FinishRequest: a thread that sees the
        // new version also sees the writes made before it.
        return static_cast<const AsyncUploadRequest*>(record)->version.load(std::memory_order_acquire);
    }
    // Only textures carry an upload fence.
    bool ClassMayHaveUpload(const Object* object) { return object->IsDerivedFrom(Texture::GetTypeRecord()); }
    const AsyncUploadProvider kUploadProvider = {GetPendingUpload, GetCurrentSequence, RunAsyncResourceUpload, ClassMayHaveUpload};

    // The device's two upload operations run these on the device's own thread.
    // Device steps in flight, and whether the manager is going away: destruction waits for the
    // steps instead of draining the device, which at shutdown may have lost its context and must
    // not run the commands still queued.
    std::atomic<int32_t> s_DeviceStepsRunning{0};
    std::atomic<bool> s_ManagerClosing{false};
    struct DeviceStepScope
    {
        bool entered;
        DeviceStepScope()
        {
            // The count goes up before the closing flag is read. In the reverse order a step could
            // pass the test and still be missing from the count that DestroyAsyncUploadManager
            // waits on.
            s_DeviceStepsRunning.fetch_add(1, std::memory_order_acq_rel);
            entered = !s_ManagerClosing.load(std::memory_order_acquire) && s_Manager != nullptr;
        }
        // This runs for refused steps too, because the constructor counted them before it tested
        // the flag.
        ~DeviceStepScope() { s_DeviceStepsRunning.fetch_sub(1, std::memory_order_acq_rel); }
    };
    void TimeSliceOnDevice(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB, TextureID awaitedTextureID)
    {
        DeviceStepScope scope;
        if (scope.entered)
            s_Manager->AsyncResourceUpload(device, timeSliceMs, bufferSizeMB, awaitedTextureID);
    }
    void SyncOnDevice(GfxDevice& device, TextureID textureID, void* request, uint32_t version, int32_t bufferSizeMB)
    {
        DeviceStepScope scope;
        if (scope.entered)
            s_Manager->SyncUpload(device, textureID, static_cast<AsyncUploadRequest*>(request), version, bufferSizeMB);
    }
    // The device calls the manager through this table, so the upload code runs where the device
    // executes its commands and not on the thread that asked for the step.
    const AsyncUploadDeviceHooks kDeviceHooks = {TimeSliceOnDevice, SyncOnDevice};

    void CreateManagerCallback(void*) { CreateAsyncUploadManager(); }
    void DestroyManagerCallback(void*) { DestroyAsyncUploadManager(); }
    RegisterRuntimeInitializeAndCleanup s_ManagerRegistration(CreateManagerCallback, DestroyManagerCallback, 0);
}

// Packs the sampler and shape settings into one word: mip count in bits 0-7, aniso in 8-13,
// dimension in 14-17, usage mode in 18-21, filter in 22-24 and the three wrap modes in 25-30; bit
// 31 stays clear. Each value is masked to its field, so an aniso of 64 would become 0. Ten mips,
// aniso 1, dimension 2 and filter 1, with the rest zero, give 10 + 256 + 32768 + 4194304 =
// 4227338.
uint32_t PackUploadSettings(int32_t mipCount, int32_t aniso, int32_t dimension, int32_t usageMode, int32_t filterMode,
    int32_t wrapU, int32_t wrapV, int32_t wrapW)
{
    return (uint32_t(mipCount) & 0xFF) | (uint32_t(aniso) & 0x3F) << 8 | (uint32_t(dimension) & 0xF) << 14 |
        (uint32_t(usageMode) & 0xF) << 18 | (uint32_t(filterMode) & 0x7) << 22 | (uint32_t(wrapU) & 0x3) << 25 |
        (uint32_t(wrapV) & 0x3) << 27 | (uint32_t(wrapW) & 0x3) << 29;
}

// Fills the three pools up front so that queuing normally needs no heap allocation. A failed
// allocation here only leaves a pool smaller, since AllocateRequest and PopNode fall back to the
// heap when a pool is empty.
AsyncUploadManager::AsyncUploadManager()
{
    m_PendingQueue = CreateLockFreeQueue(kMemThread);
    m_ReadyQueue = CreateLockFreeQueue(kMemThread);
    m_PendingNodePool = CreateLockFreeStack();
    m_ReadyNodePool = CreateLockFreeStack();
    m_RequestPool = CreateLockFreeStack();
    for (AsyncReadRequest& slot : m_Slots)
    {
        // Slot paths are the manager's memory; the read request's default label is String.
        slot.path.~EngineString();
        new (&slot.path) EngineString(kMemManager);
        slot.status.store(kAsyncReadNotStarted, std::memory_order_relaxed);
    }
    for (int i = 0; i < kPoolSize; ++i)
    {
        if (LockFreeQueueNode* node = NewQueueNode())
            m_PendingNodePool->Push(node);
        if (LockFreeQueueNode* node = NewQueueNode())
            m_ReadyNodePool->Push(node);
        if (AsyncUploadRequest* request = NewRequest())
            m_RequestPool->Push(&request->link);
    }
}

// Tears down in dependency order: slots first, then the queues, the pools and last the ring,
// because reads and jobs write into ring memory until they have been waited for. No device step
// may be running any more; DestroyAsyncUploadManager sees to that before it calls this.
AsyncUploadManager::~AsyncUploadManager()
{
    // The read thread and job workers may still write into the ring and the requests: a read in
    // flight is cancelled where it has not started and waited for, and so is its job.
    AsyncReadManager* reads = GetAsyncReadManager();
    for (AsyncReadRequest& slot : m_Slots)
    {
        if (slot.GetStatus() == kAsyncReadInProgress && reads != nullptr)
        {
            slot.cancel.store(1, std::memory_order_release);
            reads->WaitForCompletion(slot);
        }
        // A slot that is back to not started has already handed its request to the ready queue or
        // the pool. Deleting only the requests of occupied slots keeps each one from being deleted
        // twice.
        if (slot.GetStatus() != kAsyncReadNotStarted && slot.userData != nullptr)
        {
            AsyncUploadRequest* request = static_cast<AsyncUploadRequest*>(slot.userData);
            if (request->jobFence.group != nullptr)
                WaitForJobFence(request->jobFence);
            if (request->decompressedData != nullptr)
                KAVRI_FREE(kMemTempJobAlloc, request->decompressedData);
            DeleteRequest(request);
        }
    }
    // The read thread publishes a status and then, under its queue lock, looks at the slot's
    // waiting flag: passing that lock once orders the slots' end after its last look.
    if (reads != nullptr)
    {
        AsyncReadRequest barrier;
        reads->CompleteRequest(barrier, kAsyncReadFailed);
    }
    // Requests that never reached a slot, and those ready for upload, go with the manager.
    auto drain = [](LockFreeQueue* queue, LockFreeQueueNode* extra) {
        if (extra != nullptr)
        {
            // The stalled request has not been given a slot, so it has neither a job to wait for
            // nor a decompressed block to free.
            DeleteRequest(static_cast<AsyncUploadRequest*>(GetPayloadPointer(extra)));
            FreeQueueNode(extra);
        }
        while (LockFreeQueueNode* node = queue->Dequeue())
        {
            AsyncUploadRequest* request = static_cast<AsyncUploadRequest*>(GetPayloadPointer(node));
            if (request->jobFence.group != nullptr)
                WaitForJobFence(request->jobFence);
            if (request->decompressedData != nullptr)
                KAVRI_FREE(kMemTempJobAlloc, request->decompressedData);
            DeleteRequest(request);
            FreeQueueNode(node);
        }
    };
    drain(m_PendingQueue, m_StalledNode);
    drain(m_ReadyQueue, nullptr);

    while (LockFreeNode* node = m_RequestPool->Pop())
        DeleteRequest(RequestOf(node));
    while (LockFreeNode* node = m_PendingNodePool->Pop())
        FreeQueueNode(node);
    while (LockFreeNode* node = m_ReadyNodePool->Pop())
        FreeQueueNode(node);
    UploadRingBuffer::Destroy(m_Ring);
    m_Ring = nullptr;
    DestroyLockFreeQueue(m_PendingQueue, kMemThread);
    DestroyLockFreeQueue(m_ReadyQueue, kMemThread);
    DestroyLockFreeStack(m_PendingNodePool);
    DestroyLockFreeStack(m_ReadyNodePool);
    DestroyLockFreeStack(m_RequestPool);
}

// Returns a cleared request that belongs to the caller until it goes to QueueUpload or
// ReleaseRequest, or null when memory runs out. A request made here beyond the initial pool joins
// the pool when it retires, so the pool grows to the peak demand.
AsyncUploadRequest* AsyncUploadManager::AllocateRequest()
{
    AsyncUploadRequest* request = nullptr;
    if (LockFreeNode* node = m_RequestPool->Pop())
    {
        request = RequestOf(node);
        ClearRequest(*request);
    }
    else
        request = NewRequest();
    if (request == nullptr)
        return nullptr;
    ClearRequest(*request);
    // After 2^32 uploads the version would wrap to 0, the value an empty fence carries, so it is
    // moved on to 1.
    if (request->version.load(std::memory_order_relaxed) == 0)
        request->version.store(1, std::memory_order_relaxed);
    return request;
}

// The fallback node ends up in a pool after use as well, so a burst costs its extra allocations
// once.
LockFreeQueueNode* AsyncUploadManager::PopNode(LockFreeStack* pool)
{
    if (LockFreeNode* node = pool->Pop())
        return static_cast<LockFreeQueueNode*>(node);
    return NewQueueNode();
}

// Hands the request to the device side and returns the fence to wait on. If no node can be had,
// the fence stays empty, nothing is queued and the request still belongs to the caller;
// IsUploadDone reports such a fence as done.
AsyncUploadFence AsyncUploadManager::QueueUpload(AsyncUploadRequest* request)
{
    AsyncUploadFence fence;
    if (request == nullptr)
        return fence;
    LockFreeQueueNode* node = PopNode(m_PendingNodePool);
    if (node == nullptr)
        return fence;
    fence.request = request;
    // The version has to be read before the request is enqueued. Afterwards the device thread
    // could finish the upload and raise it, and the fence would then wait for a version that
    // belongs to the next use.
    fence.version = request->version.load(std::memory_order_acquire);
    SetPayloadPointer(node, request);
    // Counted before it can be seen, so that the idle test never takes a queued request for none.
    m_QueuedCount.fetch_add(1, std::memory_order_acq_rel);
    m_PendingQueue->Enqueue(node);
    return fence;
}

// Returns a request that was not queued. It touches neither the counters nor the version, so a
// request that is already in the pipeline must retire through FinishRequest instead.
void AsyncUploadManager::ReleaseRequest(AsyncUploadRequest* request)
{
    if (request != nullptr)
        m_RequestPool->Push(&request->link);
}

// Tests for a different version rather than a larger one, so the answer also holds when the
// counter wraps. It may be asked long after the upload, since retired requests stay allocated in
// the pool until the manager is destroyed.
bool AsyncUploadManager::IsUploadDone(const AsyncUploadRequest* request, uint32_t version)
{
    return request == nullptr || request->version.load(std::memory_order_acquire) != version;
}

AsyncUploadFence AsyncUploadManager::GetUploadFence(Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(Texture::GetTypeRecord()))
        return AsyncUploadFence{};
    return static_cast<Texture*>(object)->GetUploadFence();
}

// One step of the pipeline on the device's thread: collect finished reads, upload ready requests
// until the time is spent, adjust the ring, then issue new reads. Collecting first lets a read
// that has just finished be uploaded in the same step, and uploading before issuing frees ring
// space for the new reads.
void AsyncUploadManager::AsyncResourceUpload(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB,
    TextureID awaitedTextureID)
{
    const int64_t start = NowMicroseconds();
    ProcessCompletedReads();

    for (;;)
    {
        // The time is tested before each upload, so one large texture may run past the slice. With
        // a slice of 2 ms the loop goes on while less than 0.002 s has passed; with 0 nothing is
        // uploaded, but reads are still collected and issued.
        const double elapsedSeconds = double((NowMicroseconds() - start) * 1000) * 1e-9;
        if (!(timeSliceMs / 1000.0 > elapsedSeconds))
            break;
        LockFreeQueueNode* node = m_ReadyQueue->Dequeue();
        if (node == nullptr)
            break;
        AsyncUploadRequest* request = static_cast<AsyncUploadRequest*>(GetPayloadPointer(node));
        // Copied first because UploadRequest returns the request to the pool, where another thread
        // may take and clear it at once.
        const TextureID uploadedID = request->textureID;
        UploadRequest(device, *request);
        m_ReadyNodePool->Push(node);
        // A synchronous waiter gets control back as soon as its own texture is done, even with
        // time left in the slice.
        if (uploadedID == awaitedTextureID)
            break;
    }

    ResizeRingBuffer(uint16_t(bufferSizeMB));

    // There is no ring while the manager is idle or when its allocation failed. Queued requests
    // then simply stay in the queue for a later step.
    if (m_Ring == nullptr)
        return;
    // The stalled request was dequeued earlier than anything still in the queue, so it goes first
    // and the order of requests is kept.
    LockFreeQueueNode* node = m_StalledNode != nullptr ? m_StalledNode : m_PendingQueue->Dequeue();
    while (node != nullptr)
    {
        // Slots are used strictly in turn. If the one at the cursor is still occupied, IssueRead
        // gets null and parks the node, even if another slot were free.
        AsyncReadRequest* slot = m_Slots[m_IssueCursor].GetStatus() == kAsyncReadNotStarted ? &m_Slots[m_IssueCursor] : nullptr;
        if (!IssueRead(node, slot))
            break;
        m_StalledNode = nullptr;
        m_IssueCursor = (m_IssueCursor + 1) % kSlotCount;
        node = m_PendingQueue->Dequeue();
    }
}

// Walks the slot ring from the oldest read and moves each finished one on: a failed read retires
// its request here, a complete one goes to the ready queue once its image job is done. It stops at
// the first slot that is not finished, so one slow read holds back those after it.
void AsyncUploadManager::ProcessCompletedReads()
{
    for (int visited = 0; visited < kSlotCount; ++visited)
    {
        AsyncReadRequest& slot = m_Slots[m_CompleteCursor];
        const AsyncReadStatus status = slot.GetStatus();
        if (status == kAsyncReadInProgress || status == kAsyncReadNotStarted)
            return;
        AsyncUploadRequest* request = static_cast<AsyncUploadRequest*>(slot.userData);
        // A failed request does not reach UploadRequest, so the work of FinishRequest is done
        // here. The version still moves on, which lets waiters continue although no pixels were
        // uploaded.
        if (status == kAsyncReadFailed && request != nullptr)
        {
            if (m_Ring != nullptr)
                m_Ring->Release(request->ringBytes);
            if (request->jobFence.group != nullptr)
                WaitForJobFence(request->jobFence);
            // Printed before the request goes back to the pool, because its next user clears the
            // name and the path.
            PrintConsole(kAsyncUploadReadFailedLine, request->name.c_str(), request->path.c_str());
            ++m_CompletedCount;
            request->version.fetch_add(1, std::memory_order_acq_rel);
            m_RequestPool->Push(&request->link);
        }
        else if (status == kAsyncReadComplete && request != nullptr)
        {
            const bool processImages = (request->flags & kUploadProcessImages) != 0;
            // Once a job runs it owns the format and sizes: the job state alone says to wait.
            if (request->jobState != kUploadJobNone || processImages || IsCrunchedTextureFormat(TextureFormat(request->format)))
            {
                // The state is set once and stays set, so later visits only poll the fence and do
                // not start the job a second time.
                if (request->jobState == kUploadJobNone)
                {
                    // An inline run leaves the job fence as ClearRequest set it, and the
                    // completion test below relies on such a fence counting as complete.
                    const bool inline_ = !HasJobWorkers();
                    if (processImages)
                    {
                        request->jobState = kUploadJobProcessImages;
                        if (inline_)
                            ProcessUploadImages(request);
                        else
                            ScheduleJobWithDefaultDependency(request->jobFence, ProcessUploadImagesJob, request);
                    }
                    else
                    {
                        request->jobState = kUploadJobDecrunch;
                        if (inline_)
                            DoDeCruncherJob(request);
                        else
                            ScheduleJobWithDefaultDependency(request->jobFence, DeCruncherJob, request);
                    }
                }
                // Later slots wait behind this one: requests retire in the order they were read.
                if (!HasFenceCompleted(request->jobFence))
                    return;
            }
            // Without a node the slot stays occupied and is tried again in the next step. The job
            // state remembers that the image work has been done.
            LockFreeQueueNode* node = PopNode(m_ReadyNodePool);
            if (node == nullptr)
                return;
            SetPayloadPointer(node, request);
            m_ReadyQueue->Enqueue(node);
        }
        // The slot covers only the read. The pixels stay in the ring block, which FinishRequest
        // releases after the upload.
        FreeSlot(slot);
    }
}

// Empties the slot at the completion cursor and advances the cursor, so it must be called for that
// slot and no other. The lock keeps CloseFile from seeing a slot that is half cleared.
void AsyncUploadManager::FreeSlot(AsyncReadRequest& slot)
{
    Mutex::AutoLock lock(m_Mutex);
    slot.status.store(kAsyncReadNotStarted, std::memory_order_release);
    slot.cancel.store(0, std::memory_order_relaxed);
    slot.path.clear();
    // The waiting flag belongs to the read manager, which clears it after its wait.
    slot.buffer = nullptr;
    slot.size = 0;
    slot.userData = nullptr;
    m_CompleteCursor = (m_CompleteCursor + 1) % kSlotCount;
}

// Turns a pending node into a read in the given slot. True means the node was used up, which
// includes requests that fail at once; false means it was parked in m_StalledNode and the caller
// must stop issuing. The ring must exist.
bool AsyncUploadManager::IssueRead(LockFreeQueueNode* node, AsyncReadRequest* slot)
{
    if (slot == nullptr)
    {
        m_StalledNode = node;
        return false;
    }
    AsyncUploadRequest& request = *static_cast<AsyncUploadRequest*>(GetPayloadPointer(node));
    const bool processImages = (request.flags & kUploadProcessImages) != 0;
    // One block holds the file data and, for processed images, the converted and the padded copy
    // behind it, each followed by one pixel of slack. With sizes 1000, 2000 and 4000 and pixels of
    // 4, 2 and 4 bytes, the file part ends at 1004, the converted image starts there, the padded
    // one starts at 3006, and the end at 7010 is rounded up to 7012. The sums are 64-bit so that
    // oversized requests can be detected below.
    uint64_t size = uint64_t(uint32_t(std::max(request.imageCount, 0))) * request.dataSize +
        uint32_t(GetUncompressedBytesPerPixel(TextureFormat(request.format)));
    uint64_t convertedOffset = 0, paddedOffset = 0;
    if (processImages)
    {
        convertedOffset = size;
        size += uint64_t(uint32_t(std::max(request.convertedImage.imageCount, 0))) * request.convertedImage.imageSize +
            uint32_t(GetUncompressedBytesPerPixel(TextureFormat(request.convertedImage.format)));
        paddedOffset = size;
        size += uint64_t(uint32_t(std::max(request.paddedImage.imageCount, 0))) * request.paddedImage.imageSize +
            uint32_t(GetUncompressedBytesPerPixel(TextureFormat(request.paddedImage.format)));
    }
    size = (size + 3) & ~uint64_t(3);

    // A path outside the data folder and archives, a size no ring can hold, or no read thread:
    // the slot fails at once and the request finishes as a failed read.
    EngineString readPath;
    AsyncReadManager* reads = GetAsyncReadManager();
    const bool readable = size <= uint64_t(INT32_MAX) && reads != nullptr && ResolveReadPath(request, readPath);
    if (!readable)
    {
        Mutex::AutoLock lock(m_Mutex);
        // Zero ring bytes make the later release give nothing back, since no block was taken.
        request.ringBytes = 0;
        request.data = nullptr;
        slot->path = request.path;
        slot->buffer = nullptr;
        slot->size = 0;
        slot->userData = &request;
        slot->status.store(kAsyncReadFailed, std::memory_order_release);
        // Counted as issued although nothing is read: ProcessCompletedReads will count it as
        // completed, and the two counters have to meet again before the ring can be resized.
        ++m_IssuedCount;
        m_PendingNodePool->Push(node);
        return true;
    }

    // Remembers the size of a request that the present ring is too small for. ResizeRingBuffer
    // builds a larger one once all issued requests have retired.
    if (uint64_t(std::max(m_Capacity, 0)) <= size)
        m_WantedCapacity = int32_t(size);
    uint8_t* block = m_Ring->Allocate(uint32_t(size));
    // The ring is full for now. The request waits until uploads release their blocks or the ring
    // is rebuilt.
    if (block == nullptr)
    {
        m_StalledNode = node;
        return false;
    }

    // Held until the slot is completely filled, so that CloseFile does not compare against a
    // half-written path.
    Mutex::AutoLock lock(m_Mutex);
    request.ringBytes = uint32_t(size);
    request.data = block;
    if (processImages)
    {
        request.convertedImage.data = block + convertedOffset;
        request.paddedImage.data = block + paddedOffset;
    }
    slot->buffer = block;
    // Only the file data is read. The slack and the room for converted and padded images are left
    // out; the product fits 32 bits because the whole block was checked against INT32_MAX.
    slot->size = uint32_t(std::max(request.imageCount, 0)) * request.dataSize;
    slot->offset = request.fileOffset;
    slot->path = readPath;
    slot->userData = &request;
    // Must come before the request is handed over: the read thread publishes its own status, and
    // setting this one afterwards could overwrite a finished read.
    slot->status.store(kAsyncReadInProgress, std::memory_order_release);
    reads->Request(*slot);
    ++m_IssuedCount;
    // The node is free again because the slot now carries the request in its user data.
    m_PendingNodePool->Push(node);
    return true;
}

// Creates, grows or drops the ring. It acts only when every issued request has completed, because
// until then blocks of the ring are still in use; for the same reason nothing has to be copied
// when the ring is replaced.
void AsyncUploadManager::ResizeRingBuffer(uint16_t bufferSizeMB)
{
    if (m_IssuedCount != m_CompletedCount)
        return;
    int32_t expected = m_IssuedCount;
    // If the queued count equals the issued count too, nothing is pending, and all counters
    // restart from zero. With three queued, issued and completed, the exchange succeeds and the
    // ring is freed. If another thread has just queued a fourth, the exchange fails and the ring
    // is kept or enlarged for it.
    if (m_QueuedCount.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
    {
        if (m_Capacity != 0)
        {
            UploadRingBuffer::Destroy(m_Ring);
            m_Ring = nullptr;
            m_Capacity = 0;
            m_WantedCapacity = 0;
        }
        m_CompletedCount = 0;
        m_IssuedCount = 0;
        return;
    }
    // The larger of the configured size and the largest request waiting for room wins. A setting
    // of 16 asks for 16777216 bytes, and a stalled request of 20000000 bytes raises that to its
    // own size.
    m_WantedCapacity = std::max<int64_t>(m_WantedCapacity, int64_t(bufferSizeMB) * 1048576);
    if (m_Capacity >= m_WantedCapacity && m_Ring != nullptr)
        return;
    UploadRingBuffer::Destroy(m_Ring);
    m_Capacity = m_WantedCapacity;
    m_Ring = UploadRingBuffer::Create(uint32_t(m_Capacity));
    // A capacity of 0 makes the next step try the creation again.
    if (m_Ring == nullptr)
        m_Capacity = 0;
}

// Creates the device texture from the request's pixels, applies its sampler settings and retires
// the request. The request is finished whether the upload worked or not, so waiters are released
// in both cases; the caller must not touch it afterwards.
bool AsyncUploadManager::UploadRequest(GfxDevice& device, AsyncUploadRequest& request)
{
    // Normally this does not block, since ProcessCompletedReads queues a request only after its
    // job fence has completed.
    if (request.jobFence.group != nullptr)
        WaitForJobFence(request.jobFence);

    GLTextureSettings settings;
    settings.m_FilterMode = request.GetFilterMode();
    settings.m_Aniso = request.GetAnisoLevel();
    settings.m_MipBias = request.mipBias;
    settings.m_WrapU = request.GetWrapU();
    settings.m_WrapV = request.GetWrapV();
    settings.m_WrapW = request.GetWrapW();
    ClampFilterForTextureFormat(settings, TextureFormat(request.format));

    const int32_t dimension = request.GetDimension();
    const bool hasMips = (request.flags & kUploadHasMipMaps) != 0;
    const int32_t colorSpace = request.GetColorSpace();
    const int32_t mipCount = request.GetMipCount();
    const int32_t arrayFormat = TextureFormatToDeviceFormat(request.format, colorSpace == 1 ? 1 : 0);
    const GraphicsCaps& caps = GetGraphicsCaps();
    auto apply = [&](TextureID id, bool nonPowerOfTwo) {
        ApplyTextureSettingsOnDevice(settings, device, id, TextureDimension(dimension), hasMips, colorSpace, kTexCompareUnchanged,
            nonPowerOfTwo);
    };
    // Uploads one 2D image under the given name. The format is a parameter because the converted
    // image may have another one than the request.
    auto upload2D = [&](TextureID id, const UploadImageDesc& image, int32_t format, bool padded) {
        TextureUploadRecord record;
        record.textureID = id;
        record.data = image.data;
        record.dataSize = image.imageSize;
        record.width = image.width;
        record.height = image.height;
        record.mipCount = mipCount;
        record.format = format;
        record.uploadFlags = uint32_t(request.uploadFlags);
        record.extra = request.GetUsageMode();
        record.colorSpaceColumn = colorSpace;
        record.masterTextureLimit = Texture::GetMasterTextureLimit();
        record.device = &device;
        record.alreadyReduced = padded;
        return Texture::UploadTexture2DWithLimits(record);
    };
    // An image larger than the request in either direction counts as padded: 128x64 made from a
    // 100x60 texture does, 128x64 made from 128x64 does not.
    auto isPadded = [&](const UploadImageDesc& image) { return image.width > request.width || image.height > request.height; };

    bool success = false;
    switch (dimension)
    {
        case kTexDim2D:
            if ((request.flags & kUploadProcessImages) == 0)
            {
                // A crunched texture has its pixels in the separate decompressed block, and
                // dataSize and format already describe that block; otherwise the pixels come
                // straight from the ring.
                UploadImageDesc image{request.decompressedData != nullptr ? request.decompressedData : request.data,
                    request.dataSize, request.width, request.height, 1, request.format, mipCount};
                const bool nonPowerOfTwo = !IsPowerOfTwo(request.width) || !IsPowerOfTwo(request.height);
                device.DeleteTexture(request.textureID);
                success = upload2D(request.textureID, image, request.format, false);
                apply(request.textureID, nonPowerOfTwo);
                if ((request.flags & kUploadSecondTexture) != 0)
                {
                    device.DeleteTexture(request.secondTextureID);
                    success = upload2D(request.secondTextureID, image, request.format, false);
                    apply(request.secondTextureID, nonPowerOfTwo);
                }
            }
            else if (request.GetUsageMode() == 6)
            {
                // ProcessUploadImages makes no converted image for usage mode 6, so the padded one
                // is what the main texture gets.
                device.DeleteTexture(request.textureID);
                success = upload2D(request.textureID, request.paddedImage, request.format, isPadded(request.paddedImage));
                apply(request.textureID, false);
            }
            else
            {
                // In the other usage modes the main texture takes the converted image, and the
                // padded image in the request's own format goes to the second texture if there is
                // one.
                device.DeleteTexture(request.textureID);
                success = upload2D(request.textureID, request.convertedImage, request.convertedImage.format, false);
                apply(request.textureID, false);
                if ((request.flags & kUploadSecondTexture) != 0)
                {
                    device.DeleteTexture(request.secondTextureID);
                    success = upload2D(request.secondTextureID, request.paddedImage, request.format, isPadded(request.paddedImage));
                    apply(request.secondTextureID, false);
                }
            }
            break;
        case kTexDim3D:
            if (caps.has3DTextures)
            {
                device.UploadTexture3D(request.textureID, request.data, int32_t(request.dataSize), request.width, request.height,
                    request.depth, TextureFormatToDeviceFormat(request.format, 0), mipCount, uint32_t(request.uploadFlags));
                apply(request.textureID, false);
            }
            // A device without 3D textures skips the upload without an error, and the request
            // still finishes. The two array cases do the same.
            success = true;
            break;
        case kTexDimCube:
        {
            const uint8_t* image = request.decompressedData != nullptr ? request.decompressedData : request.data;
            device.DeleteTexture(request.textureID);
            success = UploadCubemapData(request.textureID, image, request.dataSize, request.faceSize, request.width,
                request.height, mipCount, request.format, uint32_t(request.uploadFlags), colorSpace, device);
            apply(request.textureID, false);
            break;
        }
        case kTexDim2DArray:
            if ((caps.shaderCaps & kShaderRequire2DArray) != 0)
            {
                device.UploadTexture2DArray(request.textureID, request.data, int32_t(request.elementSize), request.width,
                    request.height, request.depth, arrayFormat, mipCount, uint32_t(request.uploadFlags));
                apply(request.textureID, false);
            }
            success = true;
            break;
        case kTexDimCubeArray:
            if ((caps.shaderCaps & kShaderRequireCubeArray) != 0)
            {
                device.UploadTextureCubeArray(request.textureID, request.data, int32_t(request.elementSize), request.width,
                    request.height, request.cubeCount, arrayFormat, mipCount, uint32_t(request.uploadFlags));
                apply(request.textureID, false);
            }
            success = true;
            break;
        default:
            success = false;
            break;
    }

    // Freed before the request is retired, since ClearRequest would only forget the pointer.
    if (request.decompressedData != nullptr)
    {
        KAVRI_FREE(kMemTempJobAlloc, request.decompressedData);
        request.decompressedData = nullptr;
    }
    if (!success)
        ErrorString(kAsyncUploadFailedError);
    // Has to precede FinishRequest, after which the name may already belong to another upload.
    if (!request.name.empty())
        device.SetTextureName(request.textureID, request.name.c_str());
    FinishRequest(request);
    return success;
}

// Retires an uploaded request. The version moves only after the upload, which completes its
// fences, and the push comes last because from then on another thread may take the request and
// clear it.
void AsyncUploadManager::FinishRequest(AsyncUploadRequest& request)
{
    ++m_CompletedCount;
    if (m_Ring != nullptr)
        m_Ring->Release(request.ringBytes);
    request.version.fetch_add(1, std::memory_order_acq_rel);
    m_RequestPool->Push(&request.link);
}

// Blocks on the read at the completion cursor, the one that all later slots wait behind. It
// returns at once when that read has finished or nothing is queued, so the caller has to loop.
void AsyncUploadManager::WaitForOldestRead()
{
    if (m_QueuedCount.load(std::memory_order_acquire) == 0)
        return;
    AsyncReadRequest& slot = m_Slots[m_CompleteCursor];
    AsyncReadManager* reads = GetAsyncReadManager();
    if (reads != nullptr && slot.GetStatus() == kAsyncReadInProgress)
        reads->WaitForCompletion(slot);
}

// Drives the normal pipeline in 2 ms slices until the version has moved on. Requests queued
// earlier are read and uploaded on the way, since the order is not changed for the awaited one.
void AsyncUploadManager::SyncUpload(GfxDevice& device, TextureID textureID, AsyncUploadRequest* request, uint32_t version,
    int32_t bufferSizeMB)
{
    while (!IsUploadDone(request, version))
    {
        AsyncResourceUpload(device, 2, bufferSizeMB, textureID);
        WaitForOldestRead();
    }
}

// Closes the cached file unless a slot still refers to it, in which case it reports an error and
// leaves the file open. The path is compared with the slot's path, which for an issued read is the
// resolved one.
void AsyncUploadManager::CloseFile(const EngineString& path)
{
    if (m_QueuedCount.load(std::memory_order_acquire) > 0)
    {
        Mutex::AutoLock lock(m_Mutex);
        for (int i = 0; i < kSlotCount; ++i)
        {
            // Occupied slots lie in one unbroken run from the completion cursor, so the first
            // unused slot ends the search.
            const AsyncReadRequest& slot = m_Slots[(m_CompleteCursor + i) % kSlotCount];
            if (slot.GetStatus() == kAsyncReadNotStarted)
                break;
            if (slot.path == path)
            {
                ErrorString(Format(kAsyncUploadCloseFileError, path.c_str()).c_str());
                return;
            }
        }
    }
    if (AsyncReadManager* reads = GetAsyncReadManager())
        reads->CloseCachedFile(path);
}

void AsyncUploadManager::CloseAllFiles()
{
    // The count goes back to zero only when ResizeRingBuffer finds the pipeline idle. Until such a
    // step has run, this refuses even if every upload is already done.
    if (m_QueuedCount.load(std::memory_order_acquire) > 0)
    {
        ErrorString(kAsyncUploadCloseAllFilesError);
        return;
    }
    if (AsyncReadManager* reads = GetAsyncReadManager())
        reads->CloseAllCachedFiles();
}

// Unpacks a crunched texture into a block of its own, which UploadRequest uploads and frees. It
// runs on a worker or inline, and until it is done no other code may read the request's format and
// sizes.
void DoDeCruncherJob(AsyncUploadRequest* request)
{
    const int32_t dimension = request->GetDimension();
    // Size and format go in describing the crunched data and come back describing the unpacked
    // data, so they are worked on as local copies.
    uint32_t size = request->dataSize;
    TextureFormat format = TextureFormat(request->format);
    void* block = DecompressCrunchedTexture(request->data, size, format, request->GetMipCount(), request->width,
        request->height, dimension == kTexDim2D ? 1 : 6, kMemTempJobAlloc);
    request->format = int32_t(format);
    if (block == nullptr)
    {
        ErrorString(kDeCruncherJobFailedError);
        request->decompressedData = nullptr;
        return;
    }
    request->decompressedData = static_cast<uint8_t*>(block);
    request->dataSize = size;
    // The six faces are equally large, so an unpacked size of 1536 bytes gives 256 per face.
    if (dimension == kTexDimCube)
        request->faceSize = size / 6;
}

// Builds the images the device needs from the file data, writing into the ring space that
// IssueRead reserved behind it. For each image and mip level it fills the converted copy, except
// in usage mode 6, and the padded copy.
void ProcessUploadImages(AsyncUploadRequest* request)
{
    const UploadImageDesc file{request->data, request->dataSize, request->width, request->height, request->imageCount,
        request->format, request->GetMipCount()};
    const bool halfSupported = GetGraphicsCaps().supportsTextureFormat[int32_t(TextureFormat::kRGBAHalf)];
    const bool converted = request->GetUsageMode() != 6;
    UploadImageDesc& padded = request->paddedImage;
    for (int32_t c = 0; c < request->imageCount; ++c)
    {
        for (int32_t i = 0; i < file.mipCount; ++i)
        {
            if (file.width == 0 || file.height == 0)
                continue;
            if (converted)
            {
                ImageBuffer view = request->convertedImage.GetImageView(c, i);
                file.BlitToImage(view, 2, true, c, halfSupported);
            }
            const TextureFormat paddedFormat = TextureFormat(padded.format);
            if (IsCompressedTextureFormat(paddedFormat))
            {
                // Each level halves the size but does not go below one pixel: a width of 256 is 32
                // at level 3 and 1 at level 9.
                const int32_t paddedWidth = std::max(1, padded.width >> i);
                const int32_t paddedHeight = std::max(1, padded.height >> i);
                // Compressed blocks are copied, not resampled, so the source is the file level
                // matched to the padded level's size. The cap keeps it within the levels the file
                // really has.
                const int32_t s = std::min(file.mipCount - 1, MatchMipLevelToSize(file.width, file.height, paddedWidth, paddedHeight));
                // The offset skips the images before c and then the s mip levels before the wanted
                // one.
                const uint8_t* source = file.data + int64_t(c) * file.imageSize +
                    ComputeMipChainByteSize64(file.width, file.height, TextureFormat(file.format), s);
                uint8_t* destination = padded.data + int64_t(c) * padded.imageSize +
                    ComputeMipChainByteSize64(padded.width, padded.height, paddedFormat, i);
                CopyBlockImage(paddedFormat, source, std::max(1, file.width >> s), std::max(1, file.height >> s), destination,
                    paddedWidth, paddedHeight, true);
            }
            else
            {
                // Uncompressed formats can be written pixel by pixel, so here the file image is
                // blitted into the padded level.
                ImageBuffer view = padded.GetImageView(c, i);
                file.BlitToImage(view, 0, true, c, halfSupported);
            }
        }
    }
}

// Uploads six faces that lie one after another. Data that is still crunched is unpacked first into
// a temporary block; requests that went through DoDeCruncherJob arrive with a plain format and
// skip that. False means the unpacking failed and nothing was sent to the device.
bool UploadCubemapData(TextureID textureID, const uint8_t* data, uint32_t dataSize, uint32_t faceSize, int32_t width,
    int32_t height, int32_t mipCount, int32_t format, uint32_t uploadFlags, int32_t colorSpace, GfxDevice& device)
{
    void* unpacked = nullptr;
    if (IsCrunchedTextureFormat(TextureFormat(format)))
    {
        TextureFormat unpackedFormat = TextureFormat(format);
        unpacked = DecompressCrunchedTexture(data, dataSize, unpackedFormat, mipCount, width, height, 6, kMemTempAlloc);
        if (unpacked == nullptr)
            return false;
        format = int32_t(unpackedFormat);
        data = static_cast<const uint8_t*>(unpacked);
        // DecompressCrunchedTexture has updated dataSize to the unpacked total, so the face size
        // passed in no longer applies.
        faceSize = dataSize / 6;
        uploadFlags &= ~1u;
    }
    device.UploadTextureCube(textureID, data, int32_t(faceSize), width, TextureFormatToDeviceFormat(format, colorSpace == 1 ? 1 : 0),
        mipCount, uploadFlags);
    // Freed as soon as the call returns, so the device must be done with the pixels, or have
    // copied them, by then.
    if (unpacked != nullptr)
        KAVRI_FREE(kMemTempAlloc, unpacked);
    return true;
}

AsyncUploadManager* GetAsyncUploadManager()
{
    return s_Manager;
}

// Does nothing if a manager exists, and leaves none if memory runs out. The provider and the hooks
// are installed last because their functions work on s_Manager.
void CreateAsyncUploadManager()
{
    if (s_Manager != nullptr)
        return;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemManager, sizeof(AsyncUploadManager), 16);
    if (memory == nullptr)
        return;
    s_Manager = new (memory) AsyncUploadManager();
    SetAsyncUploadProvider(&kUploadProvider);
    SetAsyncUploadDeviceHooks(&kDeviceHooks);
}

// Shuts down in a fixed order: cut off the loading code and the device, wait for the running
// steps, and only then destroy the manager they use.
void DestroyAsyncUploadManager()
{
    if (s_Manager == nullptr)
        return;
    SetAsyncUploadProvider(nullptr);
    // A render thread may be inside a time slice: once the hooks are gone and the manager is
    // marked closing no new one starts, and the one running is waited for.
    SetAsyncUploadDeviceHooks(nullptr);
    s_ManagerClosing.store(true, std::memory_order_release);
    while (s_DeviceStepsRunning.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    // The manager was built by placement new in its own allocation, so destructor and free are
    // separate steps.
    s_Manager->~AsyncUploadManager();
    KAVRI_FREE(kMemManager, s_Manager);
    s_Manager = nullptr;
    // Cleared again so that a manager created later accepts device steps.
    s_ManagerClosing.store(false, std::memory_order_release);
}

// Asks the device for one time slice with the current quality settings. The device gets back to
// the manager through TimeSliceOnDevice, so the upload need not happen on the calling thread.
void RunAsyncResourceUpload()
{
    AsyncUploadManager* manager = GetAsyncUploadManager();
    GfxDevice* device = GetGfxDevice();
    if (manager == nullptr || device == nullptr)
        return;
    // The last argument is the awaited texture: 0 stands for none, so the slice is not cut short
    // for a particular one.
    device->AsyncResourceUploadTimeSlice(QualitySettings::GetAsyncUploadTimeSlice(), QualitySettings::GetAsyncUploadBufferSize(), 0);
}

// Sends the wait to the device, which runs SyncUpload through its hook. Without a manager it
// returns at once, as nothing would ever complete the request.
void SyncAsyncResourceUpload(GfxDevice& device, TextureID textureID, AsyncUploadRequest* request, uint32_t version,
    int32_t bufferSizeMB)
{
    if (GetAsyncUploadManager() != nullptr)
        device.SyncAsyncResourceUpload(textureID, request, version, bufferSizeMB);
}
