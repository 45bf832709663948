// GfxDeviceWorker: the reading end of a device client's command stream. In the threaded modes it
// owns the render thread "KavriGfxDeviceWorker", which executes the client's main stream on the
// backend device; without a thread it executes display lists and job streams for the client. It
// also holds the kit the client waits on: the answer-back signal, the present semaphore, the CPU
// fence counter and a copy of the frame statistics.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdint>
#include <semaphore.h>

class StreamRingBuffer;
struct GpuProgramCreationData;

// A GPU program asked for on a thread that does not own the backend device: the render thread
// creates it and posts the request's semaphore; the asking thread owns the request.
struct GpuProgramRequest
{
    int32_t programType;
    const dynamic_array<uint8_t>* code;
    GpuProgramCreationData* data;
    GpuProgram* result;
    sem_t done;
};
class Thread;
class GfxDeviceClient;
struct LockFreeQueue;

class GfxDeviceWorker
{
public:
    explicit GfxDeviceWorker(StreamRingBuffer* mainStream);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Executes commands until one ends the stream; true.
    virtual bool RunCommands(StreamRingBuffer& stream);
    // Logs the id: its payload cannot be skipped, so a derived worker that knows the id may read it.
    virtual void OnUnknownCommand(uint32_t id, StreamRingBuffer& stream);
    virtual int GetThreadProcessor() const { return -1; }
    virtual ThreadPriority GetThreadPriority() const { return kNormalPriority; }

    // Reads and executes one command; true for the commands that end the current stream.
    bool ExecuteCommand(StreamRingBuffer& stream);
    // Executes recorded bytes (a display list's) on the calling thread until they end.
    void ExecuteRecordedBytes(const void* bytes, uint32_t size);

    // The backend device's description as the owning client took it when it attached (before the
    // render thread started): what secondary clients copy, as the device itself is the render
    // thread's from then on.
    struct DeviceDescription
    {
        GfxDeviceRenderer renderer;
        int32_t maxQueuedFrames;
        int32_t deviceStateKey;
        RenderSurfaceBase* backBufferColor;
        RenderSurfaceBase* backBufferDepth;
    };
    void SetDevice(GfxDevice* device);
    // After the device rebuilt its context (the owning client holds the device): its new surfaces.
    void SetBackBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth)
    {
        m_Description.backBufferColor = color;
        m_Description.backBufferDepth = depth;
    }
    const DeviceDescription& GetDeviceDescription() const { return m_Description; }
    GfxDevice* GetDevice() const { return m_Device; }
    void StartThread();
    bool IsThreaded() const { return m_Thread != nullptr; }
    Thread* GetThread() const { return m_Thread; }

    // Queues a request for the next CmdCreatePendingGpuPrograms (any thread).
    void QueueGpuProgramRequest(GpuProgramRequest& request);
    // The render thread's readers call it while they wait: it answers pending program requests.
    static bool AnswerRequestsWhileIdle();
    // Wakes the render thread when it sleeps for want of commands, so that it answers requests.
    void WakeSleepingRenderThread();
    // True when there was one.
    bool ExecuteGpuProgramRequests();

    void WaitForSignal();
    void WaitForPresent();
    void WaitForCPUFence(uint32_t fence);
    bool HasReachedCPUFence(uint32_t fence) const
    {
        return IsStopped() || int32_t(fence - m_ReachedFence.load(std::memory_order_acquire)) <= 0;
    }
    // The statistics as of the last synchronisation, copied under the worker's mutex.
    void GetFrameStats(GfxDeviceStats& out);

    // After an unknown command: nothing more is executed and no wait on the worker blocks.
    bool IsStopped() const { return m_Stopped.load(std::memory_order_acquire); }

    uint32_t GetLastCommand() const { return m_LastCommand; }
    // The number of times the client waited on the present semaphore (tests count the throttle).
    uint32_t GetPresentWaitCount() const { return m_PresentWaits.load(std::memory_order_relaxed); }
    // GPU fences whose creation a client queued for the render thread, not executed yet (any
    // thread). Until it runs the fence has not passed (one created again must not answer for its
    // earlier work), and a release waits for it: the backend would insert a fence already
    // released otherwise. DeferGPUFenceRelease is true when the release is left to the creation;
    // FinishQueuedGPUFence, on the render thread after the backend's creation, is true when the
    // fence is to be released now.
    void NoteQueuedGPUFence(uint32_t fence);
    bool IsGPUFenceQueued(uint32_t fence);
    bool DeferGPUFenceRelease(uint32_t fence);
    bool FinishQueuedGPUFence(uint32_t fence);
    // Test seam: starts the fence counter at a value near the wrap.
    void SetReachedFenceForTests(uint32_t fence) { m_ReachedFence.store(fence, std::memory_order_relaxed); }

    // The render thread's idle time (microseconds) while its reader slept; 64-bit, read under the mutex.
    int64_t GetIdleMicroseconds();

private:
    static void* RenderThreadEntry(void* userData);
    static void IdleHook(bool entering);

    // Data blocks (inline, large or by address) as the writer chose them for this stream.
    const void* ReadDataBlock(StreamRingBuffer& stream, uint32_t size, bool byAddress);
    void FreeTemporaryBuffer();
    VertexDeclaration* GetBackendDeclaration(void* record);
    void ExecuteSetRenderTargets(StreamRingBuffer& stream);
    void ExecuteWriteBuffer(StreamRingBuffer& stream);
    void ExecuteDrawBuffers(StreamRingBuffer& stream);
    void ExecuteDrawBuffersIndirect(StreamRingBuffer& stream);
    void ExecuteBeginDynamicBatching(StreamRingBuffer& stream);
    void ExecuteDynamicBatchMesh(StreamRingBuffer& stream);
    void ExecuteDynamicGeometryChunk(StreamRingBuffer& stream);
    void ExecuteDynamicGeometryDraw(StreamRingBuffer& stream);
    // Geometry jobs run through the backend's geometry-job tasks directly; each job writes
    // through an output record of the worker's, kept until its job has ended.
    void ExecuteScheduleGeometryJobs(StreamRingBuffer& stream);
    void ExecuteScheduleDynamicGeometryJobs(StreamRingBuffer& stream);
    void EndRecordedGeometryJob(uint32_t jobIndex);
    void EndRecordedGeometryJobFrame();
    // A chunk that jobs fill is finished (its jobs done, the chunk released) before it is drawn
    // or another chunk is asked for.
    void FinishPendingJobChunk();
    static void FreeCopiedGeometryRequests(void* requests);
    void ExecuteTimerAndSparseCommand(uint32_t id, StreamRingBuffer& stream);
    // The programs with the stages' prepared values, handed to the backend's threadable set-up.
    void ExecuteSetShaders(StreamRingBuffer& stream);
    void ExecuteUpdateComputeConstantBuffers(StreamRingBuffer& stream);
    void ExecuteUpdateComputeResources(StreamRingBuffer& stream);
    // The commands of shader properties, constant buffers, compute, passes, contexts and skinning
    // buffers; false for an id that has no handler.
    bool ExecuteFurtherCommand(uint32_t id, StreamRingBuffer& stream);
    void ExecuteBeginRenderPass(StreamRingBuffer& stream);
    void RefreshBackBufferRecords(StreamRingBuffer& stream);
    void Stop();
    void PostSemaphore(sem_t& semaphore);
    void WaitSemaphore(sem_t& semaphore);

    dynamic_array<uint8_t> m_TemporaryBuffer;
    // A batched mesh's vertex runs and indices (the backend copies them into its chunk at once).
    dynamic_array<uint8_t> m_BatchMeshBytes;
    // The prepared values of the last CmdSetShaders (the backend may keep pointers until the next).
    dynamic_array<uint8_t> m_ShaderValues;
    sem_t m_PresentSemaphore;
    sem_t m_FenceSemaphore;
    sem_t m_SignalSemaphore;
    Mutex m_StatsMutex;
    struct QueuedGPUFence
    {
        uint32_t fence;
        int32_t queued;
        bool released;
    };
    Mutex m_QueuedFencesMutex;
    dynamic_array<QueuedGPUFence> m_QueuedFences;
    GfxDeviceStats m_StatsCopy;
    uint32_t m_LastCommand;
    GfxDevice* m_Device;
    Thread* m_Thread;
    StreamRingBuffer* m_MainStream;
    std::atomic<uint32_t> m_ReachedFence;
    std::atomic<uint32_t> m_PresentWaits;
    std::atomic<bool> m_Stopped;
    DeviceDescription m_Description;
    LockFreeQueue* m_ProgramRequests;
    // The backend chunk of the last released dynamic geometry chunk, which the next draw uses.
    DynamicGeometryChunk m_DynamicChunk;
    bool m_JobChunkPending = false;
    // The last chunk came from geometry jobs (not from a client's released bytes).
    bool m_DynamicChunkFromJobs = false;
    // The backend chunks of the latest job batches by the client's handle, so that a frame with
    // several batches (particle geometry, then trails) draws each from its own chunk.
    struct JobChunkName
    {
        DynamicGeometryChunk client;
        DynamicGeometryChunk backend;
        bool used;
    };
    static constexpr int kJobChunkNames = 8;
    JobChunkName m_JobChunkNames[kJobChunkNames] = {};
    int m_NextJobChunkName = 0;
    // By job index: the output record each scheduled job writes through; records replaced
    // before their job ended wait for the frame's end.
    dynamic_array<GeometryJobOutput*> m_JobOutputs;
    dynamic_array<GeometryJobOutput*> m_RetiredJobOutputs;
};
