// GfxDeviceWorker: the render thread's loop and the execution of every command it knows on the
// backend device, translating client records into backend objects.
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Threaded/ClientDeviceRegistry.h"
#include "Runtime/RenderLoops/ScalableBufferManager.h"
#include "Runtime/GfxDevice/Threaded/ClientDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceCommands.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Threads/LockFree.h"
#include "Runtime/Threads/StreamRingBuffer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Format.h"

#include <cerrno>
#include <cstring>
#include <sys/time.h>

// The render thread's idle time while its reader slept: process-wide, as only one render thread
// exists; written and read on the render thread (the statistics commands run there).
static std::atomic<int64_t> s_IdleStart(-2);
// Holds microseconds. IdleHook adds each finished sleep, kGfxCmdBeginFrameStats sets the sum back
// to zero, and kGfxCmdEndFrameStats takes it off the frame's render time. Between those two
// commands it therefore covers a single statistics frame.
static std::atomic<int64_t> s_IdleTotal(0);
// The worker of the render thread, whose idle reader answers program requests.
static std::atomic<GfxDeviceWorker*> s_RenderThreadWorker(nullptr);

// Static, because the stream's idle callback carries no worker argument: the worker is found
// through s_RenderThreadWorker. The result tells the reader whether at least one request was
// answered. Before RenderThreadEntry has stored its worker, and after the destructor has cleared
// the pointer, it answers nothing and returns false.
bool GfxDeviceWorker::AnswerRequestsWhileIdle()
{
    GfxDeviceWorker* worker = s_RenderThreadWorker.load(std::memory_order_acquire);
    return worker != nullptr && worker->ExecuteGpuProgramRequests();
}

// Wall-clock time since the Unix epoch in one integer: 2 seconds and 5 microseconds give 2000005.
// Present-day values are far above zero, which leaves negative numbers free for IdleHook to mean
// that no sleep is being timed.
static int64_t NowMicroseconds()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000000 + now.tv_usec;
}

// Called by the main stream around a sleep of its reader. Entering stores the start time; leaving
// adds the difference to s_IdleTotal. Entering at 1000 and leaving at 1500 adds 500. A leave
// without a matching enter finds the start at -2 and adds nothing.
void GfxDeviceWorker::IdleHook(bool entering)
{
    if (entering)
    {
        s_IdleStart.store(NowMicroseconds(), std::memory_order_relaxed);
        return;
    }
    const int64_t start = s_IdleStart.load(std::memory_order_relaxed);
    if (start >= 0)
        s_IdleTotal.fetch_add(NowMicroseconds() - start, std::memory_order_relaxed);
    // Back to the mark for no open interval, so a second leave in a row cannot count the same
    // sleep twice.
    s_IdleStart.store(-2, std::memory_order_relaxed);
}

// Counts finished sleeps only: one still in progress is added when IdleHook sees its end. The
// value falls back to zero at the next kGfxCmdBeginFrameStats, so it is no running total for the
// whole process.
int64_t GfxDeviceWorker::GetIdleMicroseconds()
{
    return s_IdleTotal.load(std::memory_order_relaxed);
}

// Must be called straight after the failing semaphore call, before anything else can change errno,
// because the reason in the message is taken from it.
static void ReportSemaphoreFailure(const char* verb)
{
    EngineString message = Format("Failed to %s a semaphore (%s)\n", verb, std::strerror(errno));
    ErrorString(message.c_str());
}

// The second argument 0 keeps the semaphore private to this process's threads, and the count
// starts at 0, so a wait blocks until somebody posts. A failure is reported and construction goes
// on.
static void InitSemaphore(sem_t& semaphore)
{
    if (sem_init(&semaphore, 0, 0) != 0)
        ReportSemaphoreFailure("open");
}

static void DestroySemaphore(sem_t& semaphore)
{
    if (sem_destroy(&semaphore) != 0)
        ReportSemaphoreFailure("destroy");
}

// A post is counted, so one that comes before its wait is not lost: the wait then returns at once.
// The worker relies on this, as it may finish a command before the client starts to wait for the
// answer.
void GfxDeviceWorker::PostSemaphore(sem_t& semaphore)
{
    if (sem_post(&semaphore) != 0)
        ReportSemaphoreFailure("post to");
}

// Returns after taking one post, or after an error has been reported. In the second case no post
// was taken, and the caller goes on as if it had been woken.
void GfxDeviceWorker::WaitSemaphore(sem_t& semaphore)
{
    while (sem_wait(&semaphore) != 0)
    {
        // EINTR means that a signal handler interrupted the wait and no post was taken, so the
        // loop waits again. Returning here instead would let the caller read a result that the
        // render thread has not written yet.
        if (errno != EINTR)
        {
            ReportSemaphoreFailure("wait on");
            return;
        }
    }
}

// Leaves the worker without a device and without a thread: SetDevice comes next, then StartThread
// if commands are to run on their own thread. Until a device is set, the description is that of
// the null renderer with one queued frame. The stream is only pointed to; the destructor does not
// delete it, so it has to outlive the render thread.
GfxDeviceWorker::GfxDeviceWorker(StreamRingBuffer* mainStream)
    : m_TemporaryBuffer(kMemDynamicArray)
    , m_BatchMeshBytes(kMemGfxThread)
    , m_ShaderValues(kMemGfxThread)
    , m_QueuedFences(kMemGfxThread)
    , m_LastCommand(0)
    , m_Device(nullptr)
    , m_Thread(nullptr)
    , m_MainStream(mainStream)
    , m_ReachedFence(0)
    , m_PresentWaits(0)
    , m_Stopped(false)
    , m_Description{kGfxRendererNull, 1, 0, nullptr, nullptr}
    , m_ProgramRequests(CreateLockFreeQueue(kMemThread))
    , m_DynamicChunk{nullptr, nullptr, 0, 0}
    , m_JobOutputs(kMemGfxThread)
    , m_RetiredJobOutputs(kMemGfxThread)
{
    // Three separate semaphores for three kinds of wait: presents, CPU fences, and answers to
    // synchronous commands. With a shared one, the post for a present could wake a client that
    // waits for a query result.
    InitSemaphore(m_PresentSemaphore);
    InitSemaphore(m_FenceSemaphore);
    InitSemaphore(m_SignalSemaphore);
    m_StatsCopy.ResetCounters();
}

// Has to run before StartThread, which does nothing without a device. The description is first set
// to the null renderer's values, so a null device leaves no data of the previous one behind;
// otherwise renderer, queued frames, state key and back buffer surfaces are copied from the
// device. It is a snapshot: later changes in the device do not reach it.
void GfxDeviceWorker::SetDevice(GfxDevice* device)
{
    m_Device = device;
    m_Description = DeviceDescription{kGfxRendererNull, 1, 0, nullptr, nullptr};
    if (device != nullptr)
        m_Description = DeviceDescription{device->GetRenderer(), device->GetMaxQueuedFrames(), device->GetDeviceStateKey(),
            device->GetBackBufferColorSurface().object, device->GetBackBufferDepthSurface().object};
}

// The order matters: the thread ends first, because it uses the device, the queue and the
// semaphores. Then geometry jobs end, then the device goes, and the queue and semaphores last. The
// render thread leaves RunCommands only when a command ends its stream or the worker is stopped,
// so one of these has to happen for the join to finish.
GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
    {
        // The join comes before s_RenderThreadWorker is cleared and before the Thread object is
        // freed: a thread still running would use both, the pointer in its idle callback and the
        // object in the loop for a stopped worker.
        m_Thread->WaitForExit(true);
        s_RenderThreadWorker.store(nullptr, std::memory_order_release);
        KAVRI_DELETE(m_Thread, kMemThread);
        m_Thread = nullptr;
    }
    // The worker owns the backend device: it goes with the worker, on the destroying thread.
    SetBackendGfxDeviceOwnerThread(Thread::GetCurrentThreadID());
    // Jobs still running write through the worker's output records: they end first.
    if (m_Device != nullptr && (!m_JobOutputs.empty() || !m_RetiredJobOutputs.empty() || m_JobChunkPending))
        EndRecordedGeometryJobFrame();
    if (m_Device != nullptr)
    {
        // A device that is also the process's registered backend device is destroyed through the
        // registry's function; a device that only this worker knows is deleted directly. Doing
        // both would free it twice.
        if (GetBackendGfxDevice() == m_Device)
            DestroyBackendGfxDevice();
        else
            KAVRI_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }
    DestroyLockFreeQueue(m_ProgramRequests, kMemThread);
    DestroySemaphore(m_SignalSemaphore);
    DestroySemaphore(m_FenceSemaphore);
    DestroySemaphore(m_PresentSemaphore);
    m_TemporaryBuffer.clear_dealloc();
}

// Returns without doing anything when the thread already runs or no device is set, so a repeated
// call cannot start a second reader on the stream.
void GfxDeviceWorker::StartThread()
{
    if (m_Thread != nullptr || m_Device == nullptr)
        return;
    m_Thread = KAVRI_NEW(Thread, kMemThread)();
    m_Thread->SetName("KavriGfxDeviceWorker");
    m_Thread->SetTempAllocatorSize(262144);
    // The calling thread gives up the device before the new thread starts, because the first thing
    // RenderThreadEntry does is acquire it. After Run the calling thread must not use the backend
    // directly, unless the device is handed over by command.
    m_Device->ReleaseDeviceFromCurrentThread();
    m_Thread->Run(RenderThreadEntry, this, 0, GetThreadProcessor());
    m_Thread->SetPriority(GetThreadPriority());
}

// The setup goes in a fixed order: acquire the device, record this thread as its owner, activate
// the context, install the stream's hooks, and only then run commands. The commands call the
// backend straight away, so nothing may be taken from the stream before the device belongs to this
// thread.
void* GfxDeviceWorker::RenderThreadEntry(void* userData)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(userData);
    GfxDevice* device = worker->m_Device;
    device->AcquireDeviceOnCurrentThread();
    SetBackendGfxDeviceOwnerThread(Thread::GetCurrentThreadID());
    static_cast<GfxBackendDevice*>(device)->ActivateContextOnCurrentThread();
    worker->m_MainStream->SetReaderWaitHook(IdleHook);
    // Stored before the idle callback is installed, so the callback finds the worker from its
    // first call on. The release store pairs with the acquire load in AnswerRequestsWhileIdle:
    // whoever sees the pointer also sees the worker's fields as set up before it.
    s_RenderThreadWorker.store(worker, std::memory_order_release);
    worker->m_MainStream->SetReaderIdleCallback(AnswerRequestsWhileIdle);
    worker->RunCommands(*worker->m_MainStream);
    // A stopped worker still takes what the client writes, so that the client never waits for
    // space, until the owner joins the thread.
    if (worker->IsStopped())
    {
        // Reached only after Stop; a normal quit command leaves the stopped flag unset and goes
        // straight to releasing the device. The loop ends when the destructor's join signals the
        // thread to quit.
        while (!worker->m_Thread->IsQuitSignaled())
        {
            worker->m_MainStream->DiscardPublishedData();
            // Program requests wait on their own semaphores: they are still answered.
            worker->ExecuteGpuProgramRequests();
            Thread::Sleep(0.001);
        }
    }
    // Hand the context back before the thread ends: a context left current on a finished thread
    // cannot be made current by the destroying thread, so the device's objects and the context
    // would never be freed, and the driver's own threads would still be drawing the last frames
    // when the window system unloads the driver.
    device->ReleaseDeviceFromCurrentThread();
    return nullptr;
}

// The flag is stored before the posts, so a waiter woken by them sees it when it checks again, as
// WaitForCPUFence does in its loop. Later waits test the flag first and return without touching a
// semaphore. One post per semaphore wakes one waiter of each kind.
void GfxDeviceWorker::Stop()
{
    m_Stopped.store(true, std::memory_order_release);
    // Wake whoever waits on the worker: no answer will come any more.
    PostSemaphore(m_SignalSemaphore);
    PostSemaphore(m_PresentSemaphore);
    PostSemaphore(m_FenceSemaphore);
}

// Runs commands until one ends the stream or the worker is stopped, on the main stream as well as
// on recorded bytes. The result is true in both cases, also when the worker was stopped beforehand
// and nothing was read, so it does not tell the two apart.
bool GfxDeviceWorker::RunCommands(StreamRingBuffer& stream)
{
    if (IsStopped())
        return true;
    // Starts at 1 because the first command runs before the loop. The count therefore reaches 64
    // exactly after the 64th command, and after the reset to 0 again after 64 more.
    int count = 1;
    bool ended = ExecuteCommand(stream);
    while (!ended && !IsStopped())
    {
        ++count;
        ended = ExecuteCommand(stream);
        if (count == 64)
        {
            // Space is handed back once per 64 commands instead of after each, which keeps the
            // cost of publishing low for small commands. Commands with large payloads release the
            // space themselves, so that the writer does not have to wait for this batch.
            stream.ReadRelease();
            count = 0;
            // Requests from threads other than the client's are answered between commands.
            if (IsThreaded() && &stream == m_MainStream)
                ExecuteGpuProgramRequests();
        }
    }
    // Whatever ended the stream, the space it used is handed back.
    stream.ReadRelease();
    return true;
}

// Runs a finished recording through the same RunCommands as live commands, using a stream laid
// over the given bytes. The bytes must stay valid until this returns; kGfxCmdCallDisplayList
// releases its list only afterwards. A recording may call another list, which nests this function
// on the call stack.
void GfxDeviceWorker::ExecuteRecordedBytes(const void* bytes, uint32_t size)
{
    StreamRingBuffer stream(kMemGfxThread);
    stream.InitWithBuffer(bytes, size);
    RunCommands(stream);
}

// Only reports; the caller stops the worker. The last command in the message is the one that
// finished before this id was read, because m_LastCommand is set at the end of ExecuteCommand.
// That is often the command whose reader and writer disagree about the payload's length.
void GfxDeviceWorker::OnUnknownCommand(uint32_t id, StreamRingBuffer&)
{
    EngineString message = Format("Gfx command not handled: %d (Last command: %d)", int(id), int(m_LastCommand));
    // The payload of an unknown id cannot be skipped: reading on would take data for commands.
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeAssert);
    ErrorString(message.c_str());
}

// Queues the address and not a copy, so the request and the code and data it points to must stay
// alive until its semaphore is posted. The node allocated here is freed by
// ExecuteGpuProgramRequests. Queuing wakes nobody: the request is served by a later command, by
// the check between commands, or by the idle callback.
void GfxDeviceWorker::QueueGpuProgramRequest(GpuProgramRequest& request)
{
    LockFreeQueueNode* node = static_cast<LockFreeQueueNode*>(
        KavriMalloc(sizeof(LockFreeQueueNode), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__));
    SetNodeNext(node, nullptr);
    SetPayloadPointer(node, &request);
    m_ProgramRequests->Enqueue(node);
}

// For a request queued from a thread that cannot write to the client's stream: a reader asleep on
// the empty stream would otherwise not notice it. Without a render thread there is nobody to wake,
// and the call does nothing.
void GfxDeviceWorker::WakeSleepingRenderThread()
{
    if (IsThreaded() && m_MainStream != nullptr)
        m_MainStream->WakeSleepingReader();
}

// Empties the queue on the thread that runs the commands and returns whether it found anything. It
// is reached from kGfxCmdCreatePendingGpuPrograms, between batches of 64 commands, from the idle
// callback and from the loop of a stopped worker. An empty queue is normal, as an earlier caller
// may have served the request already.
bool GfxDeviceWorker::ExecuteGpuProgramRequests()
{
    // One command serves every request queued before it.
    bool any = false;
    while (LockFreeQueueNode* node = m_ProgramRequests->Dequeue())
    {
        any = true;
        GpuProgramRequest* request = static_cast<GpuProgramRequest*>(GetPayloadPointer(node));
        // The node has done its work once the request's address is out of it. It is freed before
        // the program is created; the request itself belongs to the thread that waits.
        KAVRI_FREE(kMemThread, node);
        // The result is written before the post, and the request is not touched after it: the
        // waiting thread may destroy the request as soon as it wakes.
        request->result = m_Device->CreateGpuProgram(request->programType, *request->code, *request->data);
        PostSemaphore(request->done);
    }
    return any;
}

// Waits for the answer to one synchronous command, such as a readback or a query. Those commands
// post exactly once, so the client has to wait once for each of them: a post left over would end
// the next wait before its result is written. On a stopped worker it returns at once, and the
// result memory may be unwritten.
void GfxDeviceWorker::WaitForSignal()
{
    if (IsStopped())
        return;
    WaitSemaphore(m_SignalSemaphore);
}

// Takes the post of one kGfxCmdPresentFrame that was sent with its signal flag set. The wait is
// counted before the stop check, so m_PresentWaits also includes calls that returned at once
// because the worker was stopped.
void GfxDeviceWorker::WaitForPresent()
{
    m_PresentWaits.fetch_add(1, std::memory_order_relaxed);
    if (IsStopped())
        return;
    WaitSemaphore(m_PresentSemaphore);
}

// Compares by signed difference so that the counter may wrap: with fence 2 and 0xFFFFFFFF reached,
// the difference is 3 and the caller waits; with fence 3 and 5 reached, it is -2 and the fence has
// passed. The loop is needed because posts of earlier fences stay counted in the semaphore, so a
// wake-up alone proves nothing.
void GfxDeviceWorker::WaitForCPUFence(uint32_t fence)
{
    while (int32_t(fence - m_ReachedFence.load(std::memory_order_acquire)) > 0 && !IsStopped())
        WaitSemaphore(m_FenceSemaphore);
}

// Gives the copy taken by the last kGfxCmdSynchronizeFrameStats that has run, not the device's
// live numbers, which belong to the render thread. Before the first one the counters are those
// reset in the constructor.
void GfxDeviceWorker::GetFrameStats(GfxDeviceStats& out)
{
    Mutex::AutoLock lock(m_StatsMutex);
    out = m_StatsCopy;
}

// Decides whether a block comes as one piece or in pieces. The stream does not say which form was
// used, so writer and reader have to reach the same answer from mode and size. A size equal to the
// limit still comes in one piece, and in modes other than threaded and paged the large form is not
// used.
static bool UsesLargeForm(const StreamRingBuffer& stream, uint32_t size)
{
    switch (stream.GetMode())
    {
        case StreamRingBuffer::kModeThreaded: return size > stream.GetMaxChunkSize();
        case StreamRingBuffer::kModePaged: return size > kGfxStreamPieceSize;
        default: return false;
    }
}

// Makes the same decision available to code that writes to a stream, so the rule exists in one
// place and both sides cannot drift apart.
bool GfxStreamUsesLargeForm(const StreamRingBuffer& stream, uint32_t size)
{
    return UsesLargeForm(stream, size);
}

// Works out which bytes of a mesh go into the stream. With offset 64, stride 32, first vertex 10
// and 4 vertices, a stream starts at 64 + 320 = 384 and takes 128 bytes; 6 indices take 12 bytes.
// ExecuteDynamicBatchMesh computes the block sizes with it instead of reading them, so the writer
// has to use the same numbers. Negative counts make the result invalid.
GfxDynamicBatchMeshBlocks GetDynamicBatchMeshBlocks(const DynamicBatchSource& source, int32_t firstVertex, int32_t vertexCount,
    int32_t indexCount)
{
    GfxDynamicBatchMeshBlocks blocks = {};
    blocks.valid = firstVertex >= 0 && vertexCount >= 0 && indexCount >= 0;
    if (!blocks.valid)
        return blocks;
    // Whole vertices of every stream a channel lives in: what the transform reads lies in them.
    bool used[kMaxVertexStreams] = {};
    // A channel with dimension 0 is not in use and does not claim its stream. The mask keeps the
    // stream number between 0 and 3.
    for (const ChannelInfo& channel : source.channels)
        if (channel.dimension != 0)
            used[channel.stream & 3] = true;
    // Summed in 64 bits, so a mesh that is too large is recognised by its true size instead of
    // passing with a wrapped 32-bit one.
    uint64_t total = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        // An unused stream, or any stream when there are no vertices, keeps start and length 0,
        // and the reader then takes no bytes for it.
        if (!used[s] || vertexCount == 0)
            continue;
        const uint64_t stride = source.streams[s].stride;
        const uint64_t start = uint64_t(source.streams[s].offset) + uint64_t(firstVertex) * stride;
        const uint64_t bytes = uint64_t(vertexCount) * stride;
        total += bytes;
        if (start > 0xFFFFFFFFu || bytes > 0xFFFFFFFFu)
            blocks.valid = false;
        // The narrowing may cut off high bits, but in that case valid has just been set to false
        // and the numbers must not be used.
        blocks.streamStart[s] = uint32_t(start);
        blocks.streamBytes[s] = uint32_t(bytes);
    }
    // Indices are 16 bits wide, hence two bytes each. They count towards the same limit as the
    // vertices because both end up in one buffer; 0x40000000 is 1 GiB, well below what a 32-bit
    // offset can address even with the padding added.
    total += uint64_t(indexCount) * 2u;
    blocks.indexBytes = uint32_t(uint64_t(indexCount) * 2u);
    // The render thread lays the copies out with padding in one buffer addressed by 32-bit offsets.
    if (total > 0x40000000u)
        blocks.valid = false;
    return blocks;
}

template<typename Record>
static Record* ReadRecord(StreamRingBuffer& stream)
{
    // Records travel as plain addresses. What comes back is the client's own object and not a
    // copy, which is how a create command can put the backend object where later commands will
    // find it.
    return static_cast<Record*>(ReadGfxUnit<void*>(stream));
}

// Returns a command's payload in whichever of three forms it was sent: by address, in pieces
// gathered in m_TemporaryBuffer, or in place in the stream. The result is valid until the next
// ReadRelease or FreeTemporaryBuffer, so callers pass it to the device first and clean up
// afterwards. The command's unit must have been copied out before, since the space it used is
// released here.
const void* GfxDeviceWorker::ReadDataBlock(StreamRingBuffer& stream, uint32_t size, bool byAddress)
{
    if (byAddress)
    {
        // Only the pointer is in the stream, and nothing is copied: the memory it names must stay
        // valid until the command has run. The stream's space can be handed back at once.
        const void* address = ReadGfxUnit<const void*>(stream);
        stream.ReadRelease();
        return address;
    }
    if (UsesLargeForm(stream, size))
    {
        // Pieces are joined here because the device needs one continuous block. The buffer is
        // shared by all commands of the worker, so a command may hold only one such block at a
        // time.
        m_TemporaryBuffer.resize_uninitialized(size);
        stream.ReadLargeData(m_TemporaryBuffer.data(), size, 4, kGfxStreamPieceSize);
        return m_TemporaryBuffer.data();
    }
    // The block's own space stays protected until the publication after the command.
    stream.ReadRelease();
    // The writer pads blocks to four bytes, and the reader has to take the padding too: 10 bytes
    // of data occupy 12. An empty block has no space in the stream and gives null.
    return size != 0 ? stream.ReadAcquire(GfxStreamAlign4(size), 4) : nullptr;
}

// For each stage with a program the stream holds a size word and, if the size is not 0, the
// values; stages without a program have neither. The loop must therefore look at the programs in
// the unit first to know what follows in the stream.
void GfxDeviceWorker::ExecuteSetShaders(StreamRingBuffer& stream)
{
    // Every stage's values are copied out, so a small ring need not hold all six blocks at once.
    const GfxCmdSetShadersUnit unit = ReadGfxUnit<GfxCmdSetShadersUnit>(stream);
    GpuProgram* programs[kShaderStageCount];
    const GpuProgramParameters* parameters[kShaderStageCount];
    const uint8_t* data[kShaderStageCount];
    size_t starts[kShaderStageCount];
    m_ShaderValues.resize_uninitialized(0);
    for (int32_t i = 0; i < kShaderStageCount; ++i)
    {
        programs[i] = static_cast<GpuProgram*>(unit.programs[i]);
        parameters[i] = static_cast<const GpuProgramParameters*>(unit.parameters[i]);
        // Kept as an offset and not as a pointer, because the array may move when it grows for a
        // later stage. With 20 bytes for the first stage and 6 for the second, the second starts
        // at 20 and the next at 28. The pointers are formed in the last loop, when the array has
        // its final size.
        starts[i] = m_ShaderValues.size();
        if (programs[i] == nullptr)
            continue;
        const uint32_t size = ReadGfxUnit<uint32_t>(stream);
        if (size == 0)
            continue;
        m_ShaderValues.resize_uninitialized(starts[i] + GfxStreamAlign4(size));
        uint8_t* destination = m_ShaderValues.data() + starts[i];
        if (UsesLargeForm(stream, size))
            stream.ReadLargeData(destination, size, 4, kGfxStreamPieceSize);
        else
        {
            // Hands back the space read so far before asking for the next block, so the ring needs
            // room for one stage's values at a time. That is why the unit and the size are held in
            // local copies.
            stream.ReadRelease();
            const void* values = stream.ReadAcquire(GfxStreamAlign4(size), 4);
            if (values != nullptr)
                std::memcpy(destination, values, GfxStreamAlign4(size));
            else
                std::memset(destination, 0, GfxStreamAlign4(size));
            // The values are in m_ShaderValues by now, so their space can be reused by the writer
            // while the remaining stages are read.
            stream.ReadRelease();
        }
    }
    for (int32_t i = 0; i < kShaderStageCount; ++i)
        data[i] = programs[i] != nullptr ? m_ShaderValues.data() + starts[i] : nullptr;
    // Every backend device derives from GfxBackendDevice (creation makes only those).
    static_cast<GfxBackendDevice*>(m_Device)->SetShadersThreadable(programs, parameters, data);
    m_Device->ClearChangedMatrices();
}

// The stream holds the count, the dirty mask, four words per buffer, and then one block with the
// contents of all of them. The four arrays passed to the device are parallel: the same index means
// the same buffer in each.
void GfxDeviceWorker::ExecuteUpdateComputeConstantBuffers(StreamRingBuffer& stream)
{
    const uint32_t count = ReadGfxUnit<uint32_t>(stream);
    const uint32_t dirtyMask = ReadGfxUnit<uint32_t>(stream);
    int32_t handles[kGfxMaxComputeListEntries];
    int32_t sizes[kGfxMaxComputeListEntries];
    int32_t offsets[kGfxMaxComputeListEntries];
    int32_t bindPoints[kGfxMaxComputeListEntries];
    // The arrays are filled up to this limit, while the loop below runs over the count as written,
    // so that the size word after the entries is found in its place.
    const uint32_t n = count < uint32_t(kGfxMaxComputeListEntries) ? count : uint32_t(kGfxMaxComputeListEntries);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Entries beyond the arrays are read and dropped: the writer never sends them.
        int32_t entry[4];
        for (int32_t& word : entry)
            word = ReadGfxUnit<int32_t>(stream);
        if (i >= n)
            continue;
        handles[i] = entry[0];
        sizes[i] = entry[1];
        offsets[i] = entry[2];
        bindPoints[i] = entry[3];
    }
    const uint32_t size = ReadGfxUnit<uint32_t>(stream);
    // Unlike ReadDataBlock, this path uses the large form for every size, also 0, where it passes
    // a null destination. The writer has to do the same; choosing the form by size on one side
    // only would put the two out of step.
    m_TemporaryBuffer.resize_uninitialized(size);
    stream.ReadLargeData(size != 0 ? m_TemporaryBuffer.data() : nullptr, size, 4, kGfxStreamPieceSize);
    m_Device->UpdateComputeConstantBuffers(int32_t(n), handles, dirtyMask, int32_t(size), size != 0 ? m_TemporaryBuffer.data() : nullptr,
        sizes, offsets, bindPoints);
    FreeTemporaryBuffer();
}

// Reads four lists in a fixed order: textures, samplers, input buffers, output buffers or
// textures. The fields of an entry are read before the check against the limit, because skipping
// an entry without reading it would leave its words to be taken for the next one. Client buffer
// records are replaced by backend buffers on the way.
void GfxDeviceWorker::ExecuteUpdateComputeResources(StreamRingBuffer& stream)
{
    const int32_t kMax = kGfxMaxComputeListEntries;
    TextureID textures[kMax];
    int32_t textureDimensions[kMax];
    int32_t textureBindPoints[kMax];
    uint32_t samplers[kMax];
    GfxBuffer* inputBuffers[kMax];
    int32_t inputBindPoints[kMax];
    ComputeBufferCounter inputCounters[kMax];
    GfxBuffer* outputBuffers[kMax];
    TextureID outputTextures[kMax];
    int32_t outputTextureDimensions[kMax];
    int32_t outputBindPoints[kMax];
    ComputeBufferCounter outputCounters[kMax];
    // Each list: a count, then its entries field by field; entries past 16 are read and dropped.
    auto readCount = [&stream](uint32_t& all) {
        // Gives back two numbers: the count as written, which says how much to read, and the count
        // limited to the arrays, which says how much to keep. A written count of 20 makes the
        // loops run 20 times and store 16 entries.
        all = ReadGfxUnit<uint32_t>(stream);
        return int32_t(all < uint32_t(kGfxMaxComputeListEntries) ? all : uint32_t(kGfxMaxComputeListEntries));
    };
    uint32_t all = 0;
    const int32_t textureCount = readCount(all);
    for (uint32_t i = 0; i < all; ++i)
    {
        const TextureID id = ReadGfxUnit<TextureID>(stream);
        const int32_t dimension = ReadGfxUnit<int32_t>(stream);
        const int32_t bindPoint = ReadGfxUnit<int32_t>(stream);
        if (int32_t(i) >= textureCount)
            continue;
        textures[i] = id;
        textureDimensions[i] = dimension;
        textureBindPoints[i] = bindPoint;
    }
    const int32_t samplerCount = readCount(all);
    for (uint32_t i = 0; i < all; ++i)
    {
        const uint32_t sampler = ReadGfxUnit<uint32_t>(stream);
        if (int32_t(i) < samplerCount)
            samplers[i] = sampler;
    }
    const int32_t inputCount = readCount(all);
    for (uint32_t i = 0; i < all; ++i)
    {
        GfxBuffer* buffer = GetBackendBuffer(ReadRecord<ClientGfxBuffer>(stream));
        const int32_t bindPoint = ReadGfxUnit<int32_t>(stream);
        const ComputeBufferCounter counter = ReadGfxUnit<ComputeBufferCounter>(stream);
        if (int32_t(i) >= inputCount)
            continue;
        inputBuffers[i] = buffer;
        inputBindPoints[i] = bindPoint;
        inputCounters[i] = counter;
    }
    const int32_t outputCount = readCount(all);
    for (uint32_t i = 0; i < all; ++i)
    {
        // An output entry has room for both a buffer and a texture. Both are passed on as they
        // came, and the choice between them is left to the device.
        GfxBuffer* buffer = GetBackendBuffer(ReadRecord<ClientGfxBuffer>(stream));
        const TextureID texture = ReadGfxUnit<TextureID>(stream);
        const int32_t dimension = ReadGfxUnit<int32_t>(stream);
        const int32_t bindPoint = ReadGfxUnit<int32_t>(stream);
        const ComputeBufferCounter counter = ReadGfxUnit<ComputeBufferCounter>(stream);
        if (int32_t(i) >= outputCount)
            continue;
        outputBuffers[i] = buffer;
        outputTextures[i] = texture;
        outputTextureDimensions[i] = dimension;
        outputBindPoints[i] = bindPoint;
        outputCounters[i] = counter;
    }
    m_Device->UpdateComputeResources(textureCount, textures, textureDimensions, textureBindPoints, samplerCount, samplers, inputCount,
        inputBuffers, inputBindPoints, inputCounters, outputCount, outputBuffers, outputTextures, outputTextureDimensions,
        outputBindPoints, outputCounters);
}

// Gives the memory back instead of just setting the size to 0, so one huge upload does not stay
// allocated for the worker's lifetime. Callers may use it without knowing the form of their block:
// when the block was read in place, the buffer is simply empty.
void GfxDeviceWorker::FreeTemporaryBuffer()
{
    m_TemporaryBuffer.clear_dealloc();
}

VertexDeclaration* GfxDeviceWorker::GetBackendDeclaration(void* record)
{
    return GetBackendVertexDeclaration(*m_Device, record);
}

// Turns the client's surfaces into the backend's in a local copy of the setup. A surface without a
// backend object stands for the back buffer, and the device's current one is put in its place, so
// a switch of context or display takes effect without new client records.
void GfxDeviceWorker::ExecuteSetRenderTargets(StreamRingBuffer& stream)
{
    RenderTargetSetup setup = ReadGfxUnit<RenderTargetSetup>(stream);
    const int32_t count = setup.colorCount < kMaxSupportedRenderTargets ? setup.colorCount : kMaxSupportedRenderTargets;
    for (int32_t i = 0; i < count; ++i)
    {
        RenderSurfaceBase* backend = GetBackendSurface(setup.color[i]);
        setup.color[i] = backend != nullptr ? backend : m_Device->GetBackBufferColorSurface().object;
    }
    RenderSurfaceBase* depth = GetBackendSurface(setup.depth);
    setup.depth = depth != nullptr ? depth : m_Device->GetBackBufferDepthSurface().object;
    m_Device->SetRenderTargets(setup);
}

// Copies the payload into a range of a buffer through a begin and end pair. The data is taken from
// the stream before the range is checked, so a refused write is reported and the next command is
// still read from the right place.
void GfxDeviceWorker::ExecuteWriteBuffer(StreamRingBuffer& stream)
{
    const GfxCmdWriteBufferUnit unit = ReadGfxUnit<GfxCmdWriteBufferUnit>(stream);
    const void* data = ReadDataBlock(stream, unit.size, false);
    GfxBuffer* backend = GetBackendBuffer(static_cast<GfxBuffer*>(unit.buffer));
    // In 64 bits: offset + size must not wrap past the capacity check.
    const uint64_t capacity = backend != nullptr ? backend->GetBufferSize() : 0;
    // With a capacity of 256, offset 200 and size 100 each fit, but together they reach 300 and
    // the write is refused. Offset 0xFFFFFFF0 and size 0x20 would come to 0x10 in 32 bits and look
    // small. A missing backend buffer counts as capacity 0 and ends in the same message.
    if (backend == nullptr || capacity < unit.offset || capacity < unit.size || capacity < uint64_t(unit.offset) + unit.size)
    {
        ErrorString("Illegal offset/size in BeginBufferWrite()");
    }
    else if (void* destination = m_Device->BeginBufferWrite(backend, unit.offset, unit.size))
    {
        // Only reached when the device returned memory to write to. A null from BeginBufferWrite
        // skips the copy and the matching EndBufferWrite, but not the clean-up below.
        std::memcpy(destination, data, unit.size);
        m_Device->EndBufferWrite(backend, unit.size);
    }
    FreeTemporaryBuffer();
    stream.ReadRelease();
}

// Draws with arguments that the backend takes from a buffer. The stream entries follow the unit
// directly, and their buffers as well as the index buffer, the declaration and the argument buffer
// are translated from client records.
void GfxDeviceWorker::ExecuteDrawBuffersIndirect(StreamRingBuffer& stream)
{
    const GfxCmdDrawBuffersIndirectUnit unit = ReadGfxUnit<GfxCmdDrawBuffersIndirectUnit>(stream);
    const int32_t streamCount = unit.streamCount < 0 ? 0 : unit.streamCount;
    enum { kMaxStreams = 8 };
    VertexStreamSource streams[kMaxStreams];
    if (streamCount != 0)
    {
        // The whole list is acquired even if it is longer than the 8 entries used, so the read
        // position ends behind it. The device then gets at most 8 streams.
        const GfxCmdStreamEntry* entries = static_cast<const GfxCmdStreamEntry*>(
            stream.ReadAcquire(uint32_t(sizeof(GfxCmdStreamEntry)) * uint32_t(streamCount), 4));
        for (int32_t i = 0; entries != nullptr && i < streamCount && i < kMaxStreams; ++i)
        {
            GfxCmdStreamEntry entry;
            // The block is aligned to four bytes while an entry holds a pointer, which may need
            // eight. Copying each entry out avoids reading a pointer from a misaligned address.
            std::memcpy(&entry, entries + i, sizeof(entry));
            streams[i].buffer = GetBackendBuffer(static_cast<GfxBuffer*>(entry.buffer));
            streams[i].stride = entry.stride;
        }
    }
    m_Device->DrawBuffersIndirect(GetBackendBuffer(static_cast<GfxBuffer*>(unit.indexBuffer)), streams,
        streamCount < kMaxStreams ? streamCount : kMaxStreams, GetBackendDeclaration(unit.declaration), unit.unused,
        GfxPrimitiveType(unit.topology), GetBackendBuffer(static_cast<GfxBuffer*>(unit.arguments)), unit.argumentsOffset);
    stream.ReadRelease();
}

// Opens a batch: the meshes of the following kGfxCmdDynamicBatchMesh commands are added to it
// until kGfxCmdEndDynamicBatching closes it. Apart from the vertex declaration, the values go to
// the device as they came.
void GfxDeviceWorker::ExecuteBeginDynamicBatching(StreamRingBuffer& stream)
{
    const GfxCmdBeginDynamicBatchingUnit unit = ReadGfxUnit<GfxCmdBeginDynamicBatchingUnit>(stream);
    m_Device->BeginDynamicBatching(unit.channelMask, unit.formatChannels, unit.vertexStride, GetBackendDeclaration(unit.declaration),
        unit.maxVertices, unit.maxIndices, unit.topology);
}

// Rebuilds a mesh in one buffer: padding, the first stream, padding, the next stream, and so on,
// with the indices at the end. A first stream of 128 bytes lies at 512, and the second starts at
// 512 + 128 + 512 = 1152. The block sizes are not in the stream; they follow from the unit through
// GetDynamicBatchMeshBlocks.
void GfxDeviceWorker::ExecuteDynamicBatchMesh(StreamRingBuffer& stream)
{
    // Zeroed space around each stream's copy: a source whose channels reach past their stride
    // (or before it, for normals kept in another stream) reads zeros instead of foreign memory.
    constexpr uint32_t kPadding = 512;
    const GfxCmdDynamicBatchMeshUnit unit = ReadGfxUnit<GfxCmdDynamicBatchMeshUnit>(stream);
    const GfxDynamicBatchMeshBlocks blocks = GetDynamicBatchMeshBlocks(unit.source, unit.firstVertex, unit.vertexCount, unit.indexCount);
    if (!blocks.valid)
        return; // the client sends no such mesh
    uint32_t offsets[kMaxVertexStreams];
    uint32_t size = kPadding;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        offsets[s] = size;
        size += GfxStreamAlign4(blocks.streamBytes[s]) + kPadding;
    }
    const uint32_t indexOffset = size;
    size += GfxStreamAlign4(blocks.indexBytes);
    // Kept between meshes, unlike m_TemporaryBuffer: a batch has many small meshes, and the same
    // memory can serve them one after the other. Since old contents remain, the padding has to be
    // zeroed again for each mesh.
    m_BatchMeshBytes.resize_uninitialized(size);
    uint8_t* bytes = m_BatchMeshBytes.data();
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        // Clears the 512 bytes in front of the stream, which are also the padding behind the
        // stream before it. The space in front of the indices, cleared after the loop, closes off
        // the last stream.
        std::memset(bytes + offsets[s] - kPadding, 0, kPadding);
        if (blocks.streamBytes[s] != 0)
            stream.ReadLargeData(bytes + offsets[s], blocks.streamBytes[s], 4, kGfxStreamPieceSize);
    }
    std::memset(bytes + indexOffset - kPadding, 0, kPadding);
    uint16_t* indices = nullptr;
    if (blocks.indexBytes != 0)
    {
        // Example for the rebasing below: with first vertex 100, index 103 becomes 3, the fourth
        // vertex of the copy. A mesh without indices reads nothing here and passes a null pointer
        // on.
        stream.ReadLargeData(bytes + indexOffset, blocks.indexBytes, 4, kGfxStreamPieceSize);
        indices = reinterpret_cast<uint16_t*>(bytes + indexOffset);
        // The copies start at the first vertex: indices count from there (16-bit arithmetic, as
        // the batch's own rebasing does).
        for (int32_t i = 0; i < unit.indexCount; ++i)
            indices[i] = uint16_t(indices[i] - uint16_t(unit.firstVertex));
    }
    DynamicBatchSource source = unit.source;
    // The copied source now describes the worker's buffer: new base address and new offsets, while
    // strides and channels stay as they were. As the first vertex of the range is at the start of
    // each copy, the device gets 0 as the first vertex.
    source.data = bytes;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        source.streams[s].offset = offsets[s];
    m_Device->DynamicBatchMesh(unit.toWorld, source, 0, unit.vertexCount, indices, unit.indexCount, unit.transformFlags, unit.word);
}

// Fills a chunk of the backend's dynamic geometry memory straight from the stream: vertices first,
// then indices if there are some. The draw comes later as its own command and finds the chunk in
// m_DynamicChunk.
void GfxDeviceWorker::ExecuteDynamicGeometryChunk(StreamRingBuffer& stream)
{
    GfxCmdDynamicGeometryChunkUnit unit = ReadGfxUnit<GfxCmdDynamicGeometryChunkUnit>(stream);
    // A chunk that jobs are still filling is completed before the buffer is asked for another one.
    // From here on the latest chunk comes from the stream and no longer from jobs, which the draw
    // needs to know.
    FinishPendingJobChunk();
    m_DynamicChunkFromJobs = false;
    DynamicGeometryBuffer* buffer = m_Device->IsValidState() ? m_Device->GetDynamicGeometryBuffer() : nullptr;
    DynamicGeometryChunk chunk{nullptr, nullptr, 0, 0};
    bool got = buffer != nullptr &&
        buffer->GetChunk(unit.vertexStride, unit.vertexCount, unit.indexStride, unit.indexCount, unit.topology, chunk);
    // Null destinations tell the reads below to pass over the bytes without storing them.
    if (!got)
        chunk.vertices = chunk.indices = nullptr;
    // A lost device or a refused chunk still consumes the bytes: the stream stays in step.
    stream.ReadLargeData(chunk.vertices, unit.vertexCount * unit.vertexStride, 4, kGfxStreamPieceSize);
    if (unit.indexCount > 0)
        stream.ReadLargeData(chunk.indices, unit.indexCount * unit.indexStride, 4, kGfxStreamPieceSize);
    if (got)
    {
        // The chunk is released with the numbers actually written before it is remembered: a draw
        // may use it only after that.
        buffer->ReleaseChunk(chunk, unit.vertexCount, unit.indexCount);
        m_DynamicChunk = chunk;
    }
}

// Draws ranges of a chunk filled earlier, either by a chunk command or by jobs. The ranges are
// read before the first early return, so a draw that is dropped still leaves the stream at the
// next command.
void GfxDeviceWorker::ExecuteDynamicGeometryDraw(StreamRingBuffer& stream)
{
    const GfxCmdDynamicGeometryDrawUnit unit = ReadGfxUnit<GfxCmdDynamicGeometryDrawUnit>(stream);
    const int32_t rangeCount = unit.rangeCount < 0 ? 0 : unit.rangeCount;
    const DynamicChunkRange* ranges = nullptr;
    if (rangeCount > 0)
        ranges = static_cast<const DynamicChunkRange*>(stream.ReadAcquire(uint32_t(sizeof(DynamicChunkRange)) * uint32_t(rangeCount), 4));
    // The vertices may still be in the making by jobs; the draw needs them complete.
    FinishPendingJobChunk();
    // A job batch's chunk is drawn by its own name; other draws use the last released chunk.
    const JobChunkName* named = nullptr;
    // Finds the backend chunk that belongs to the client's chunk of a job batch. Both id and stamp
    // must match, so a name left from an earlier batch that used the same id does not fit. A
    // negative id belongs to no name and leads to m_DynamicChunk.
    for (const JobChunkName& name : m_JobChunkNames)
        if (name.used && unit.chunk.id >= 0 && name.client.id == unit.chunk.id && name.client.stamp == unit.chunk.stamp)
            named = &name;
    const DynamicGeometryChunk chunk = named != nullptr ? named->backend : m_DynamicChunk;
    // The backend had no memory for the jobs' chunk: as a caller would, nothing is drawn.
    if ((named != nullptr || m_DynamicChunkFromJobs) && chunk.id < 0)
        return;
    if (!m_Device->IsValidState())
        return;
    DynamicGeometryBuffer* buffer = m_Device->GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    // The backend draws the chunk it handed out for the last release; the client's chunk words
    // name its own staging memory, which the backend never saw.
    buffer->DrawChunk(chunk, unit.channelMask, unit.formatChannels, GetBackendDeclaration(unit.declaration), ranges, rangeCount);
}

// Completes the last scheduled batch of chunk-filling jobs. The flag makes repeated calls
// harmless, so it stands in front of everything that depends on the batch: the next chunk, the
// next batch, a draw and a CPU fence.
void GfxDeviceWorker::FinishPendingJobChunk()
{
    if (!m_JobChunkPending)
        return;
    m_JobChunkPending = false;
    m_Device->GetGeometryJobTasks().FinishDynamicGeometryJob(*m_Device);
}

// Has the form of a job function so that it can be the combine step of a batch. It frees the copy
// made in ExecuteScheduleDynamicGeometryJobs and has to use the same memory label as the
// allocation there.
void GfxDeviceWorker::FreeCopiedGeometryRequests(void* requests)
{
    KAVRI_FREE(kMemGfxThread, requests);
}

// Schedules jobs that write into existing buffers. Each request is read and translated; one that
// brings no output record gets one from the worker. These records outlive the command, because the
// jobs run on after it, until EndRecordedGeometryJob or the end of the job frame frees them.
void GfxDeviceWorker::ExecuteScheduleGeometryJobs(StreamRingBuffer& stream)
{
    const GfxCmdScheduleGeometryJobsUnit unit = ReadGfxUnit<GfxCmdScheduleGeometryJobsUnit>(stream);
    const int32_t count = unit.count < 0 ? 0 : unit.count;
    dynamic_array<GeometryJobRequest> requests(kMemTempAlloc);
    requests.resize_uninitialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        GeometryJobRequest request = ReadGfxUnit<GeometryJobRequest>(stream);
        request.vertexBuffer = GetBackendBuffer(request.vertexBuffer);
        request.indexBuffer = GetBackendBuffer(request.indexBuffer);
        // The caller's record (its job's user data) when the stream carries one.
        if (request.output == nullptr)
        {
            // A handle holds an index together with a version, and the mask leaves the index.
            // Handles that differ only in the version share a place in m_JobOutputs, which is why
            // an older record may still be found there.
            const size_t index = request.jobHandle & VersionedIndexPool::kIndexMask;
            // Grown as needed and filled with null, so a place without a record can be told from
            // one in use.
            if (m_JobOutputs.size() <= index)
                m_JobOutputs.resize_initialized(index + 1, nullptr);
            // A job scheduled again before it ended may still run: its record waits for the frame end.
            if (m_JobOutputs[index] != nullptr)
                m_RetiredJobOutputs.push_back(m_JobOutputs[index]);
            m_JobOutputs[index] = KAVRI_NEW(GeometryJobOutput, kMemGfxThread)();
            request.output = m_JobOutputs[index];
        }
        requests[size_t(i)] = request;
    }
    stream.ReadRelease();
    // With no jobs or no function, nothing is scheduled, but the requests have been read all the
    // same, so the stream stays in step.
    if (count > 0 && unit.function != nullptr)
        m_Device->GetGeometryJobTasks().ScheduleGeometryJobs(*m_Device, unit.function, requests.data(), count);
}

// Schedules jobs that fill one dynamic chunk together. The requests come either as a pointer to
// the caller's array or, when that pointer is null, as a copy in the stream. The backend writes
// its chunk into m_DynamicChunk, and the following draws use it.
void GfxDeviceWorker::ExecuteScheduleDynamicGeometryJobs(StreamRingBuffer& stream)
{
    const GfxCmdScheduleDynamicGeometryJobsUnit unit = ReadGfxUnit<GfxCmdScheduleDynamicGeometryJobsUnit>(stream);
    const int32_t count = unit.count < 0 ? 0 : unit.count;
    DynamicGeometryJobRequest* requests = unit.requests;
    JobFunction combine = unit.combine;
    if (requests == nullptr && count > 0)
    {
        // Copied requests: the jobs write their pointers into a copy of the worker's, which the
        // batch's combine step frees once every job is done.
        const uint32_t size = uint32_t(sizeof(DynamicGeometryJobRequest)) * uint32_t(count);
        const void* data = ReadDataBlock(stream, size, false);
        // The jobs run after this command, when the stream's space has been released and the
        // temporary buffer freed. The requests therefore need an allocation of their own, which
        // lasts until the combine step.
        requests = static_cast<DynamicGeometryJobRequest*>(KavriMalloc(size, 16, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__));
        std::memcpy(requests, data, size);
        FreeTemporaryBuffer();
        combine = FreeCopiedGeometryRequests;
    }
    stream.ReadRelease();
    FinishPendingJobChunk();
    // The worker's copy of the caller's handle receives the backend's chunk, which the draw after
    // this command uses.
    m_DynamicChunk = unit.chunk;
    m_Device->GetGeometryJobTasks().ScheduleDynamicGeometryJobs(*m_Device, unit.function, combine, unit.done, requests, count,
        unit.topology, m_DynamicChunk);
    // The batch is now open: FinishPendingJobChunk has to complete it before its chunk is used.
    // The second flag tells the draw that a negative chunk id means the backend had no memory.
    m_JobChunkPending = true;
    m_DynamicChunkFromJobs = true;
    if (unit.chunk.id >= 0)
    {
        // Remembers which backend chunk stands for the client's one, so that several batches can
        // be scheduled before they are drawn. The table is a ring: after the last place the index
        // goes back to 0, and the oldest name is overwritten. A chunk with a negative id gets no
        // name.
        m_JobChunkNames[m_NextJobChunkName] = JobChunkName{unit.chunk, m_DynamicChunk, true};
        m_NextJobChunkName = (m_NextJobChunkName + 1) % kJobChunkNames;
    }
}

// The backend ends the job first, and only then is the output record freed, because a running job
// still writes to it. The index is masked in the same way as when scheduling. A job that used the
// caller's own record has no entry here, and nothing is freed for it.
void GfxDeviceWorker::EndRecordedGeometryJob(uint32_t jobIndex)
{
    const size_t index = jobIndex & VersionedIndexPool::kIndexMask;
    m_Device->GetGeometryJobTasks().EndGeometryJob(*m_Device, uint32_t(index));
    if (index < m_JobOutputs.size() && m_JobOutputs[index] != nullptr)
    {
        KAVRI_DELETE(m_JobOutputs[index], kMemGfxThread);
        m_JobOutputs[index] = nullptr;
    }
}

// Ends all jobs of the frame in the backend and then frees every output record of the worker, the
// retired ones included. Freeing first would leave running jobs writing to freed memory. The
// destructor uses it for the same purpose.
void GfxDeviceWorker::EndRecordedGeometryJobFrame()
{
    m_Device->GetGeometryJobTasks().EndGeometryJobFrame(*m_Device);
    // Ending the frame also ended the batch that was filling a chunk, so there is nothing left for
    // FinishPendingJobChunk to do.
    m_JobChunkPending = false;
    for (GeometryJobOutput*& output : m_JobOutputs)
    {
        if (output != nullptr)
            KAVRI_DELETE(output, kMemGfxThread);
        output = nullptr;
    }
    for (GeometryJobOutput* output : m_RetiredJobOutputs)
        KAVRI_DELETE(output, kMemGfxThread);
    m_RetiredJobOutputs.clear_dealloc();
}

// Takes the commands for sparse textures and timer queries, which ExecuteFurtherCommand hands over
// by id. The id has been read already, and each case reads just its payload.
void GfxDeviceWorker::ExecuteTimerAndSparseCommand(uint32_t id, StreamRingBuffer& stream)
{
    GfxDevice& device = *m_Device;
    switch (id)
    {
        case kGfxCmdQueryTextureAllocation:
        {
            const GfxCmdQueryTextureAllocationUnit u = ReadGfxUnit<GfxCmdQueryTextureAllocationUnit>(stream);
            const SparseTextureTileSize size = device.CreateSparseTexture(u.textureID, u.width, u.height, u.format, u.mipCount);
            // The result goes into memory the client named in the command, and the post follows
            // the write. The client must keep that memory alive and unread until its WaitForSignal
            // returns.
            std::memcpy(u.result, &size, sizeof(size));
            PostSemaphore(m_SignalSemaphore);
            break;
        }
        case kGfxCmdUpdateTextureData:
        {
            static const uint8_t kNoBytes[4] = {};
            const GfxCmdUpdateTextureDataUnit u = ReadGfxUnit<GfxCmdUpdateTextureDataUnit>(stream);
            // Flags are sent as whole words, but the low byte alone carries the value, so the rest
            // is masked off.
            const bool hasData = (u.hasData & 0xFFu) != 0;
            const void* data = hasData && u.size > 0 ? ReadDataBlock(stream, uint32_t(u.size), false) : nullptr;
            // Keeps two cases apart for the device: no data at all gives a null pointer, while
            // data of size 0 gives a valid pointer to a few unused bytes.
            const uint8_t* pixels = hasData ? (data != nullptr ? static_cast<const uint8_t*>(data) : kNoBytes) : nullptr;
            device.UploadSparseTextureTile(u.textureID, u.tileX, u.tileY, u.mipLevel, pixels, u.size, u.rowBytes);
            FreeTemporaryBuffer();
            stream.ReadRelease();
            break;
        }
        case kGfxCmdCreateTimerQuery: ReadRecord<ClientTimerQuery>(stream)->backend = device.CreateTimerQuery(); break;
        case kGfxCmdDeleteTimerQuery:
        {
            ClientTimerQuery* record = ReadRecord<ClientTimerQuery>(stream);
            if (record->backend != nullptr)
                device.DeleteTimerQuery(record->backend);
            // The record is freed here and not by the client, because commands written earlier may
            // still name it. Once this command runs, they have all been executed. Other delete
            // commands follow the same rule.
            KAVRI_DELETE(record, kMemGfxThread);
            break;
        }
        case kGfxCmdMeasureTimerQuery:
        {
            ClientTimerQuery* record = ReadRecord<ClientTimerQuery>(stream);
            if (record->backend != nullptr)
                record->backend->Measure();
            break;
        }
        case kGfxCmdGetTimerQueryElapsed:
        {
            const GfxCmdGetTimerQueryElapsedUnit u = ReadGfxUnit<GfxCmdGetTimerQueryElapsedUnit>(stream);
            const ClientTimerQuery* record = static_cast<const ClientTimerQuery*>(u.query);
            // A query without a backend object answers with all bits set, which keeps it apart
            // from a measured time of 0. The answer is posted in either case, since the client is
            // waiting.
            const uint64_t elapsed = record->backend != nullptr ? record->backend->GetElapsed(u.flags) : ~uint64_t(0);
            std::memcpy(u.result, &elapsed, sizeof(elapsed));
            PostSemaphore(m_SignalSemaphore);
            break;
        }
        case kGfxCmdBeginTimerQueries: device.BeginTimerQueries(); break;
        case kGfxCmdEndTimerQueries: device.EndTimerQueries(); break;
        default: break;
    }
}

// Behind the unit come first the stream entries and then the draw ranges, and they must be read in
// this order. The ranges are used in place, so nothing may release the stream before DrawBuffers
// has returned.
void GfxDeviceWorker::ExecuteDrawBuffers(StreamRingBuffer& stream)
{
    const GfxCmdDrawBuffersUnit unit = ReadGfxUnit<GfxCmdDrawBuffersUnit>(stream);
    const int32_t streamCount = unit.streamCount < 0 ? 0 : unit.streamCount;
    const int32_t rangeCount = unit.rangeCount < 0 ? 0 : unit.rangeCount;
    enum { kMaxStreams = 8 };
    VertexStreamSource streams[kMaxStreams];
    if (streamCount != 0)
    {
        const GfxCmdStreamEntry* entries = static_cast<const GfxCmdStreamEntry*>(
            stream.ReadAcquire(uint32_t(sizeof(GfxCmdStreamEntry)) * uint32_t(streamCount), 4));
        for (int32_t i = 0; i < streamCount && i < kMaxStreams; ++i)
        {
            GfxCmdStreamEntry entry;
            std::memcpy(&entry, entries + i, sizeof(entry));
            streams[i].buffer = GetBackendBuffer(static_cast<GfxBuffer*>(entry.buffer));
            streams[i].stride = entry.stride;
        }
    }
    const DrawBuffersRange* ranges = nullptr;
    if (rangeCount != 0)
        ranges = static_cast<const DrawBuffersRange*>(stream.ReadAcquire(uint32_t(sizeof(DrawBuffersRange)) * uint32_t(rangeCount), 4));
    m_Device->DrawBuffers(GetBackendBuffer(static_cast<GfxBuffer*>(unit.indexBuffer)), unit.indexSize, streams,
        streamCount < kMaxStreams ? streamCount : kMaxStreams, ranges, rangeCount, GetBackendDeclaration(unit.declaration),
        unit.channelMask);
}


// Reads one id and runs the command. The stream carries no payload length, so each case has to
// read exactly what the client wrote, even if it then does nothing. The result is true for the
// commands after which the stream must not be read further: quit, the end of a display list, the
// release of the client device, and an unknown id.
bool GfxDeviceWorker::ExecuteCommand(StreamRingBuffer& stream)
{
    const uint32_t id = ReadGfxUnit<uint32_t>(stream);
    GfxDevice& device = *m_Device;
    bool endsStream = false;
    switch (id)
    {
        case kGfxCmdInvalidateState: device.InvalidateState(); break;
        case kGfxCmdSetMaxQueuedFrames: device.SetMaxQueuedFrames(ReadGfxUnit<int32_t>(stream)); break;
        case kGfxCmdClear:
        {
            const GfxCmdClearUnit unit = ReadGfxUnit<GfxCmdClearUnit>(stream);
            device.Clear(unit.clearFlags, unit.color, unit.depth, unit.stencil);
            break;
        }
        case kGfxCmdSetInvertCulling: device.SetInvertCulling(ReadGfxUnit<uint32_t>(stream) != 0); break;
        case kGfxCmdSetForcedCullMode: device.SetForcedCullMode(ReadGfxUnit<int32_t>(stream)); break;
        case kGfxCmdSetInvertProjectionMatrix: device.SetInvertProjectionMatrix(ReadGfxUnit<uint32_t>(stream) != 0); break;
        case kGfxCmdRenderTargetBarrier: device.RenderTargetBarrier(); break;
        case kGfxCmdCreateBlendState:
        {
            // The client made this record and may already have written commands that use it. That
            // works because the stream keeps the order: by the time such a command runs, the
            // backend object is in place.
            ClientBlendState* record = ReadRecord<ClientBlendState>(stream);
            record->backend = device.CreateBlendState(record->sourceState);
            break;
        }
        case kGfxCmdCreateDepthState:
        {
            ClientDepthState* record = ReadRecord<ClientDepthState>(stream);
            record->backend = device.CreateDepthState(record->sourceState);
            break;
        }
        case kGfxCmdCreateStencilState:
        {
            ClientStencilState* record = ReadRecord<ClientStencilState>(stream);
            record->backend = device.CreateStencilState(record->sourceState);
            break;
        }
        case kGfxCmdCreateRasterState:
        {
            ClientRasterState* record = ReadRecord<ClientRasterState>(stream);
            record->backend = device.CreateRasterState(record->sourceState);
            break;
        }
        case kGfxCmdSetBlendState: device.SetBlendState(ReadRecord<ClientBlendState>(stream)->backend); break;
        case kGfxCmdSetDepthState: device.SetDepthState(ReadRecord<ClientDepthState>(stream)->backend); break;
        case kGfxCmdSetStencilState:
        {
            // The record is read in a statement of its own. C++ does not fix the order in which
            // arguments are evaluated, so two reads inside one call could take each other's words.
            // For the same reason, calls in this function contain at most one read from the stream
            // where the order matters.
            ClientStencilState* record = ReadRecord<ClientStencilState>(stream);
            device.SetStencilState(record->backend, ReadGfxUnit<int32_t>(stream));
            break;
        }
        case kGfxCmdSetRasterState: device.SetRasterState(ReadRecord<ClientRasterState>(stream)->backend); break;
        case kGfxCmdSetSRGBWrite: device.SetSRGBWrite(ReadGfxUnit<uint32_t>(stream) != 0); break;
        case kGfxCmdSetWorldMatrix: device.SetWorldMatrix(ReadGfxUnit<Matrix4x4f>(stream)); break;
        case kGfxCmdSetViewMatrix: device.SetViewMatrix(ReadGfxUnit<Matrix4x4f>(stream)); break;
        case kGfxCmdSetProjectionMatrix: device.SetProjectionMatrix(ReadGfxUnit<Matrix4x4f>(stream)); break;
        case kGfxCmdUpdateViewProjectionMatrix: device.UpdateViewProjectionMatrix(); break;
        case kGfxCmdSetNegativeScaleWinding:
        {
            const bool negative = (ReadGfxUnit<uint32_t>(stream) & 0xFF) != 0;
            device.SetNegativeScaleWinding(negative, ReadGfxUnit<uint32_t>(stream));
            break;
        }
        case kGfxCmdSetViewport: device.SetViewport(ReadGfxUnit<RectInt>(stream)); break;
        case kGfxCmdSetScissorRect: device.SetScissorRect(ReadGfxUnit<RectInt>(stream)); break;
        case kGfxCmdDisableScissor: device.DisableScissor(); break;
        case kGfxCmdSetTextures:
        {
            const GfxCmdSetTexturesUnit unit = ReadGfxUnit<GfxCmdSetTexturesUnit>(stream);
            const GfxTextureBinding* bindings = nullptr;
            // The bindings are used where they lie in the stream. A count of 0 means that nothing
            // follows the unit, and the device gets null.
            if (unit.count > 0)
                bindings = static_cast<const GfxTextureBinding*>(stream.ReadAcquire(uint32_t(sizeof(GfxTextureBinding)) * uint32_t(unit.count), 4));
            device.SetTextures(ShaderStage(unit.stage), unit.count, bindings);
            break;
        }
        case kGfxCmdSetTextureParams:
        {
            const TextureID texture = ReadGfxUnit<TextureID>(stream);
            device.SetTextureParams(texture, ReadGfxUnit<TextureSamplerRecord>(stream));
            stream.ReadRelease();
            break;
        }
        case kGfxCmdUploadTexture2D:
        {
            const GfxCmdUploadTexture2DUnit u = ReadGfxUnit<GfxCmdUploadTexture2DUnit>(stream);
            // Bit 0 of the upload flags says that the stream holds just the address of the pixels.
            // The other texture uploads and the buffer commands use the same bit in this way.
            const void* data = ReadDataBlock(stream, uint32_t(u.size), (u.uploadFlags & 1) != 0);
            device.UploadTexture2D(u.textureID, u.dimension, static_cast<const uint8_t*>(data), u.size, u.width, u.height, u.format,
                u.mipCount, u.uploadFlags);
            FreeTemporaryBuffer();
            stream.ReadRelease();
            break;
        }
        case kGfxCmdUploadTextureSubData2D:
        {
            const GfxCmdUploadTextureSubData2DUnit u = ReadGfxUnit<GfxCmdUploadTextureSubData2DUnit>(stream);
            const void* data = ReadDataBlock(stream, uint32_t(u.size), false);
            device.UploadTextureSubData2D(u.textureID, static_cast<const uint8_t*>(data), u.size, u.mipLevel, u.x, u.y, u.width,
                u.height, u.format);
            FreeTemporaryBuffer();
            stream.ReadRelease();
            break;
        }
        case kGfxCmdUploadTextureCube:
        {
            const GfxCmdUploadTextureCubeUnit u = ReadGfxUnit<GfxCmdUploadTextureCubeUnit>(stream);
            // The size in the unit is that of one face, and the block holds six of them in a row:
            // 1000 bytes per face make 6000.
            const void* data = ReadDataBlock(stream, uint32_t(u.faceDataSize) * 6u, (u.uploadFlags & 1) != 0);
            device.UploadTextureCube(u.textureID, static_cast<const uint8_t*>(data), u.faceDataSize, u.size, u.format, u.mipCount,
                u.uploadFlags);
            FreeTemporaryBuffer();
            stream.ReadRelease();
            break;
        }
        case kGfxCmdUploadTexture3D:
        {
            const GfxCmdUploadTexture3DUnit u = ReadGfxUnit<GfxCmdUploadTexture3DUnit>(stream);
            const void* data = ReadDataBlock(stream, uint32_t(u.size), (u.uploadFlags & 1) != 0);
            device.UploadTexture3D(u.textureID, static_cast<const uint8_t*>(data), u.size, u.width, u.height, u.depth, u.format,
                u.mipCount, u.uploadFlags);
            FreeTemporaryBuffer();
            stream.ReadRelease();
            break;
        }
        case kGfxCmdDeleteTexture: device.DeleteTexture(ReadGfxUnit<TextureID>(stream)); break;
        case kGfxCmdCopyTextureFull:
        {
            const TextureID source = ReadGfxUnit<TextureID>(stream);
            device.CopyTextureFull(source, ReadGfxUnit<TextureID>(stream));
            break;
        }
        case kGfxCmdBeginFrame: device.BeginFrame(); break;
        case kGfxCmdEndFrame: device.EndFrame(); break;
        case kGfxCmdPresentFrame:
        {
            const GfxCmdPresentUnit unit = ReadGfxUnit<GfxCmdPresentUnit>(stream);
            // The value -1 stands for a present without a count; other values are passed on as the
            // count.
            if (unit.value == -1)
                device.PresentFrame();
            else
                device.PresentFrameWithCount(unit.value);
            // Posted after the present and only on request. A post that nobody asked for would
            // stay in the semaphore and let a later WaitForPresent return too early.
            if ((unit.signal & 0xFF) != 0)
                PostSemaphore(m_PresentSemaphore);
            stream.ReadRelease();
            break;
        }
        case kGfxCmdFlush:
            device.Flush();
            stream.ReadRelease();
            break;
        case kGfxCmdFinishRendering:
            device.FinishRendering();
            PostSemaphore(m_SignalSemaphore);
            stream.ReadRelease();
            break;
        case kGfxCmdInsertCPUFence:
        {
            // A passed fence lets the caller free what the commands before it read, the meshes
            // of a job-filled chunk included: those jobs finish first.
            FinishPendingJobChunk();
            // Counts fences in the order they arrive, leaving out 0: after 0xFFFFFFFF comes 1. The
            // client has to number its fences in the same way. This is the only place that
            // advances the counter, so a plain load and store are enough, and the release store
            // makes the work before the fence visible to WaitForCPUFence.
            uint32_t reached = m_ReachedFence.load(std::memory_order_relaxed) + 1;
            if (reached == 0)
                reached = 1;
            m_ReachedFence.store(reached, std::memory_order_release);
            PostSemaphore(m_FenceSemaphore);
            break;
        }
        case kGfxCmdCaptureScreenshot:
        {
            const GfxCmdCaptureScreenshotUnit u = ReadGfxUnit<GfxCmdCaptureScreenshotUnit>(stream);
            // Pixels and success flag are both written straight into the client's memory, so the
            // client has to keep it valid until the post below.
            const bool ok = device.CaptureScreenshot(u.x, u.y, u.width, u.height, static_cast<uint8_t*>(u.pixels));
            *static_cast<uint8_t*>(u.result) = ok ? 1 : 0;
            PostSemaphore(m_SignalSemaphore);
            break;
        }
        case kGfxCmdReadPixels:
        {
            const GfxCmdReadPixelsUnit u = ReadGfxUnit<GfxCmdReadPixelsUnit>(stream);
            const bool ok = device.ReadPixels(u.rect, static_cast<uint8_t*>(u.destination), u.destinationBytes);
            *static_cast<uint8_t*>(u.result) = ok ? 1 : 0;
            PostSemaphore(m_SignalSemaphore);
            break;
        }
        case kGfxCmdResetFrameStats: device.ResetFrameStats(); break;
        case kGfxCmdBeginFrameStats:
            device.BeginFrameStats();
            // Starts the idle time of the new frame at zero, so that the end command subtracts
            // only sleeps that fall within it.
            s_IdleTotal.store(0, std::memory_order_relaxed);
            break;
        case kGfxCmdEndFrameStats:
            device.EndFrameStats();
            // Turns microseconds into seconds by way of nanoseconds: 2500 becomes 2500000 and then
            // 0.0025. Without this, the time the render thread slept for lack of commands would
            // count as render time.
            device.GetFrameStats().renderTime -= double(s_IdleTotal.load(std::memory_order_relaxed)) * 1000.0 * 1e-9;
            break;
        case kGfxCmdSaveFrameStats: device.SaveFrameStats(); break;
        case kGfxCmdRestoreFrameStats: device.RestoreFrameStats(); break;
        case kGfxCmdSynchronizeFrameStats:
        {
            Mutex::AutoLock lock(m_StatsMutex);
            m_StatsCopy = device.GetFrameStats();
            break;
        }
        case kGfxCmdSetGlobalDepthBias:
        {
            const float bias = ReadGfxUnit<float>(stream);
            device.SetGlobalDepthBias(bias, ReadGfxUnit<float>(stream));
            break;
        }
        case kGfxCmdSetWireframe: device.SetWireframe(ReadGfxUnit<uint32_t>(stream) != 0); break;
        case kGfxCmdQuit:
            // Answers the client and ends the stream. The main stream's RunCommands then returns,
            // and RenderThreadEntry goes on to release the device.
            PostSemaphore(m_SignalSemaphore);
            endsStream = true;
            break;
        case kGfxCmdCreateBuffer:
        {
            ClientGfxBuffer* record = ReadRecord<ClientGfxBuffer>(stream);
            const bool hasData = (ReadGfxUnit<uint32_t>(stream) & 0xFF) != 0;
            const uint32_t flags = ReadGfxUnit<uint32_t>(stream);
            // The block's length is not in the stream: it is the size in the buffer's own record.
            // Writer and reader therefore depend on the same description.
            const void* data = hasData ? ReadDataBlock(stream, record->GetBufferSize(), (flags & 1) != 0) : nullptr;
            record->backend = device.CreateBuffer(record->GetDesc(), data, flags);
            FreeTemporaryBuffer();
            stream.ReadRelease();
            break;
        }
        case kGfxCmdDeleteBuffer:
        {
            ClientGfxBuffer* record = ReadRecord<ClientGfxBuffer>(stream);
            if (record->backend != nullptr)
                device.DeleteBuffer(record->backend);
            KAVRI_DELETE(record, kMemGfxThread);
            stream.ReadRelease();
            break;
        }
        case kGfxCmdUpdateBuffer:
        {
            const GfxCmdUpdateBufferUnit u = ReadGfxUnit<GfxCmdUpdateBufferUnit>(stream);
            ClientGfxBuffer* record = static_cast<ClientGfxBuffer*>(u.buffer);
            const void* data = (u.hasData & 0xFF) != 0 ? ReadDataBlock(stream, record->GetBufferSize(), (u.updateFlags & 1) != 0) : nullptr;
            device.UpdateBuffer(record->backend, data, u.updateFlags);
            FreeTemporaryBuffer();
            stream.ReadRelease();
            break;
        }
        case kGfxCmdWriteBuffer: ExecuteWriteBuffer(stream); break;
        case kGfxCmdDrawBuffers: ExecuteDrawBuffers(stream); break;
        case kGfxCmdNewDynamicGeometryFrame: device.NewDynamicGeometryFrame(ReadGfxUnit<int32_t>(stream)); break;
        case kGfxCmdCallDisplayList:
        {
            // Runs a recorded list. If some of its values change from call to call, the current
            // ones follow in the stream and are written into the list's bytes before it runs.
            ClientDisplayList* list = static_cast<ClientDisplayList*>(ReadGfxUnit<void*>(stream));
            if (list->HasPatches())
            {
                // The current values, one unit per group, go into the list's bytes before it runs.
                const DisplayListPatches& patches = list->GetPatches();
                dynamic_array<uint8_t> values(kMemTempAlloc);
                for (int32_t kind = 0; kind < kDisplayListPatchKindCount; ++kind)
                {
                    // The sizes come from the list's patch table, so the stream holds the bare
                    // values in the order of the kinds. A kind with no patches has size 0 and
                    // nothing in the stream. Groups of 64 and 16 bytes end up at 0 and 64 in the
                    // array.
                    const uint32_t size = patches.GetGroupSize(kind);
                    if (size == 0)
                        continue;
                    const size_t at = values.size();
                    values.resize_uninitialized(at + size);
                    const void* group = stream.ReadAcquire(size, 4);
                    if (group != nullptr)
                        std::memcpy(values.data() + at, group, size);
                }
                list->ApplyPatchValues(values.data());
            }
            // The values have been copied into the list, so the space can be handed back before a
            // list of unknown length runs.
            stream.ReadRelease();
            ExecuteRecordedBytes(list->GetBytes(), list->GetSize());
            // Gives up the reference held for this command. It comes after the run, since the
            // bytes belong to the list and may go with it.
            list->Release();
            break;
        }
        case kGfxCmdEndDisplayList:
            stream.ReadRelease();
            // Ends the RunCommands call that reads the recording; the stream that called the list
            // carries on.
            endsStream = true;
            break;
        case kGfxCmdAllocRenderSurface:
        {
            ClientRenderSurface* record = ReadRecord<ClientRenderSurface>(stream);
            record->backend = device.AllocRenderSurface((ReadGfxUnit<uint32_t>(stream) & 0xFF) != 0);
            break;
        }
        case kGfxCmdCreateColorRenderSurfacePlatform:
        case kGfxCmdCreateDepthRenderSurfacePlatform:
        {
            ClientRenderSurface* record = ReadRecord<ClientRenderSurface>(stream);
            const int32_t format = ReadGfxUnit<int32_t>(stream);
            RenderSurfaceBase* backend = record->backend;
            if (backend == nullptr)
                break;
            // Copies the common part of the surface, as the client described it, into the
            // backend's object. The size is that of the base type, so what the backend keeps
            // behind it is left alone.
            std::memcpy(backend, static_cast<RenderSurfaceBase*>(record), sizeof(RenderSurfaceBase));
            const bool created = id == kGfxCmdCreateColorRenderSurfacePlatform ? device.CreateColorRenderSurfacePlatform(backend, format)
                                                                               : device.CreateDepthRenderSurfacePlatform(backend, format);
            if (!created)
            {
                // Both sides learn that the surface has no storage. The client does not read the
                // record's flags while a command naming it is in flight.
                backend->flags |= kSurfaceNoStorage;
                __atomic_or_fetch(&record->flags, uint32_t(kSurfaceNoStorage), __ATOMIC_RELAXED);
            }
            break;
        }
        case kGfxCmdDestroyRenderSurfacePlatform:
        {
            ClientRenderSurface* record = ReadRecord<ClientRenderSurface>(stream);
            // Removes the platform's storage only. The backend object and the client's record stay
            // until kGfxCmdDeallocRenderSurface frees both.
            if (record->backend != nullptr)
                device.DestroyRenderSurfacePlatform(record->backend);
            break;
        }
        case kGfxCmdDiscardSurfaceContents:
        {
            ClientRenderSurface* record = ReadRecord<ClientRenderSurface>(stream);
            device.DiscardSurfaceContents(RenderSurfaceHandle(GetBackendSurface(record)));
            break;
        }
        case kGfxCmdSetRenderTargets:
            ExecuteSetRenderTargets(stream);
            break;
        case kGfxCmdResolveColorSurface:
        {
            ClientRenderSurface* source = ReadRecord<ClientRenderSurface>(stream);
            ClientRenderSurface* destination = ReadRecord<ClientRenderSurface>(stream);
            device.ResolveColorSurface(RenderSurfaceHandle(GetBackendSurface(source)), RenderSurfaceHandle(GetBackendSurface(destination)));
            break;
        }
        case kGfxCmdCopyRenderSurfaceDesc:
        {
            ClientRenderSurface* destination = ReadRecord<ClientRenderSurface>(stream);
            ClientRenderSurface* source = ReadRecord<ClientRenderSurface>(stream);
            if (destination->backend != nullptr && source->backend != nullptr)
                device.CopyRenderSurfaceDesc(destination->backend, source->backend);
            break;
        }
        case kGfxCmdDeallocRenderSurface:
        {
            ClientRenderSurface* record = ReadRecord<ClientRenderSurface>(stream);
            if (record->backend != nullptr)
                device.DeallocRenderSurface(record->backend);
            KAVRI_FREE(kMemGfxThread, record);
            break;
        }
        case kGfxCmdReleaseDeviceFromCurrentThread:
            // The two ownership commands are named from the client's side, so the worker does the
            // opposite: when the client releases the device, the worker acquires it and becomes
            // the owner. The post tells the client that the change is complete.
            device.AcquireDeviceOnCurrentThread();
            SetBackendGfxDeviceOwnerThread(Thread::GetCurrentThreadID());
            PostSemaphore(m_SignalSemaphore);
            break;
        case kGfxCmdAcquireDeviceOnCurrentThread:
            // The client wants the device, so the worker lets go of it first and posts afterwards.
            // With the post in front, both threads could hold it for a moment.
            device.ReleaseDeviceFromCurrentThread();
            PostSemaphore(m_SignalSemaphore);
            break;
        case kGfxCmdInsertCallbackWithData:
        {
            GfxPluginEventWithDataCallback callback = reinterpret_cast<GfxPluginEventWithDataCallback>(ReadGfxUnit<void*>(stream));
            const int32_t eventId = ReadGfxUnit<int32_t>(stream);
            const uint32_t size = ReadGfxUnit<uint32_t>(stream);
            // With a size, the data was copied into the stream and the callback gets a pointer
            // into it, valid just for the call. With size 0 the pointer itself was sent and is
            // passed on unchanged.
            void* data = size != 0 ? stream.ReadAcquire(GfxStreamAlign4(size), 4) : ReadGfxUnit<void*>(stream);
            device.InsertCallbackWithData(callback, eventId, data);
            break;
        }
        case kGfxCmdIssuePluginEvent:
        {
            GfxPluginEventCallback callback = reinterpret_cast<GfxPluginEventCallback>(ReadGfxUnit<void*>(stream));
            device.IssuePluginEvent(callback, ReadGfxUnit<int32_t>(stream));
            break;
        }
        case kGfxCmdDrawProcedural:
        {
            const GfxCmdDrawProceduralUnit u = ReadGfxUnit<GfxCmdDrawProceduralUnit>(stream);
            device.DrawProcedural(GfxPrimitiveType(u.topology), u.vertexCount, u.instanceCount);
            break;
        }
        case kGfxCmdCreatePendingGpuPrograms: ExecuteGpuProgramRequests(); break;
        case kGfxCmdSetShaders: ExecuteSetShaders(stream); break;
        case kGfxCmdDestroySubProgram: device.DestroySubProgram(static_cast<SubProgram*>(ReadGfxUnit<void*>(stream))); break;
        case kGfxCmdDestroyGpuProgram: device.DestroyGpuProgram(static_cast<GpuProgram*>(ReadGfxUnit<void*>(stream))); break;
        case kGfxCmdExecuteStream:
        {
            // Runs a second stream to its end inside this one. The end of the inner stream is not
            // reported to the outside: endsStream stays false, and the outer stream continues with
            // its next command.
            StreamRingBuffer* inner = static_cast<StreamRingBuffer*>(ReadGfxUnit<void*>(stream));
            if (inner != nullptr)
                while (!ExecuteCommand(*inner) && !IsStopped()) {}
            break;
        }
        case kGfxCmdReleaseClientDevice:
        {
            GfxDeviceClient* client = static_cast<GfxDeviceClient*>(ReadGfxUnit<void*>(stream));
            GetClientDeviceRegistry().ReleaseClientDevice(client);
            endsStream = true;
            break;
        }
        case kGfxCmdSetTextureName:
        {
            const TextureID texture = ReadGfxUnit<TextureID>(stream);
            const uint32_t length = ReadGfxUnit<uint32_t>(stream);
            // The device gets no length, so the closing zero has to be part of the bytes sent. As
            // with data blocks, the padding to four bytes is read along.
            const char* name = static_cast<const char*>(stream.ReadAcquire(GfxStreamAlign4(length), 4));
            device.SetTextureName(texture, name);
            break;
        }
        case kGfxCmdHintColorSurfaceReleased:
        case kGfxCmdHintDepthSurfaceReleased:
        {
            RenderSurfaceBase* backend = GetBackendSurface(ReadRecord<ClientRenderSurface>(stream));
            const bool flag = (ReadGfxUnit<uint32_t>(stream) & 0xFF) != 0;
            if (id == kGfxCmdHintColorSurfaceReleased)
                device.HintColorSurfaceReleased(backend, flag);
            else
                device.HintDepthSurfaceReleased(backend, flag);
            stream.ReadRelease();
            break;
        }
        case kGfxCmdSetSurfaceDynamicallyScalable:
        {
            RenderSurfaceBase* backend = GetBackendSurface(ReadRecord<ClientRenderSurface>(stream));
            const bool scalable = ReadGfxUnit<uint32_t>(stream) != 0;
            // The payload has one more word than the device call needs. It is read and dropped so
            // that the next command starts in the right place.
            ReadGfxUnit<uint32_t>(stream);
            device.SetSurfaceDynamicallyScalable(backend, scalable);
            stream.ReadRelease();
            break;
        }
        case kGfxCmdAliasRenderSurfacePlatform:
        {
            ClientRenderSurface* record = ReadRecord<ClientRenderSurface>(stream);
            const TextureID oldTextureID = ReadGfxUnit<TextureID>(stream);
            if (record != nullptr && record->backend != nullptr)
            {
                // As when creating a surface, the backend object gets the client's current
                // description first, so the platform call works with the new values.
                std::memcpy(record->backend, static_cast<RenderSurfaceBase*>(record), sizeof(RenderSurfaceBase));
                device.AliasRenderSurfacePlatform(record->backend, oldTextureID);
            }
            break;
        }
        case kGfxCmdReleaseNativeSurfaceHint:
            device.ReleaseNativeSurfaceHint(ReadGfxUnit<int32_t>(stream));
            stream.ReadRelease();
            break;
        case kGfxCmdResolveDepthIntoTexture:
        {
            const GfxCmdSurfacePairUnit u = ReadGfxUnit<GfxCmdSurfacePairUnit>(stream);
            device.ResolveDepthIntoTexture(RenderSurfaceHandle(GetBackendSurface(static_cast<RenderSurfaceBase*>(u.first))),
                RenderSurfaceHandle(GetBackendSurface(static_cast<RenderSurfaceBase*>(u.second))));
            break;
        }
        case kGfxCmdSetSurfaceResolveHint:
        {
            const GfxCmdSurfaceValueUnit u = ReadGfxUnit<GfxCmdSurfaceValueUnit>(stream);
            device.SetSurfaceResolveHint(GetBackendSurface(static_cast<RenderSurfaceBase*>(u.surface)), u.value);
            break;
        }
        case kGfxCmdGenerateMips: device.GenerateMips(GetBackendSurface(ReadRecord<ClientRenderSurface>(stream))); break;
        case kGfxCmdSetRenderSurfaceName:
        {
            RenderSurfaceBase* backend = GetBackendSurface(ReadRecord<ClientRenderSurface>(stream));
            const uint32_t length = ReadGfxUnit<uint32_t>(stream);
            device.SetRenderSurfaceName(backend, static_cast<const char*>(stream.ReadAcquire(GfxStreamAlign4(length), 4)));
            break;
        }
        case kGfxCmdSetBufferName:
        {
            GfxBuffer* backend = GetBackendBuffer(ReadRecord<ClientGfxBuffer>(stream));
            const uint32_t length = ReadGfxUnit<uint32_t>(stream);
            device.SetBufferName(backend, static_cast<const char*>(stream.ReadAcquire(GfxStreamAlign4(length), 4)));
            break;
        }
        case kGfxCmdUploadTexture2DArray:
        {
            const GfxCmdUploadTexture2DArrayUnit u = ReadGfxUnit<GfxCmdUploadTexture2DArrayUnit>(stream);
            const void* data = ReadDataBlock(stream, uint32_t(u.sliceSize) * uint32_t(u.sliceCount), (u.uploadFlags & 1) != 0);
            device.UploadTexture2DArray(u.textureID, static_cast<const uint8_t*>(data), u.sliceSize, u.width, u.height, u.sliceCount,
                u.format, u.mipCount, u.uploadFlags);
            FreeTemporaryBuffer();
            stream.ReadRelease();
            break;
        }
        case kGfxCmdUploadTextureCubeArray:
        {
            const GfxCmdUploadTextureCubeArrayUnit u = ReadGfxUnit<GfxCmdUploadTextureCubeArrayUnit>(stream);
            const void* data = ReadDataBlock(stream, uint32_t(u.faceSize) * 6u * uint32_t(u.cubeCount), (u.uploadFlags & 1) != 0);
            device.UploadTextureCubeArray(u.textureID, static_cast<const uint8_t*>(data), u.faceSize, u.edge, u.edge, u.cubeCount, u.format,
                u.mipCount, u.uploadFlags);
            FreeTemporaryBuffer();
            stream.ReadRelease();
            break;
        }
        case kGfxCmdCopyTextureSlice:
        {
            const GfxCmdCopyTextureSliceUnit u = ReadGfxUnit<GfxCmdCopyTextureSliceUnit>(stream);
            device.CopyTextureSlice(u.source, u.sourceElement, u.sourceMip, u.destination, u.destinationElement, u.destinationMip);
            break;
        }
        case kGfxCmdCopyTextureRegion:
        {
            const GfxCmdCopyTextureRegionUnit u = ReadGfxUnit<GfxCmdCopyTextureRegionUnit>(stream);
            device.CopyTextureRegion(u.source, u.sourceElement, u.sourceMip, u.sourceX, u.sourceY, u.width, u.height, u.destination,
                u.destinationElement, u.destinationMip, u.destinationX, u.destinationY);
            break;
        }
        case kGfxCmdRegisterNativeTexture:
        {
            const GfxCmdRegisterNativeTextureUnit u = ReadGfxUnit<GfxCmdRegisterNativeTextureUnit>(stream);
            device.RegisterNativeTexture(u.textureID, u.nativeTexture, u.dimension);
            break;
        }
        case kGfxCmdUnregisterNativeTexture: device.UnregisterNativeTexture(ReadGfxUnit<TextureID>(stream)); break;
        case kGfxCmdImmediateVertex:
        case kGfxCmdImmediateNormal:
        case kGfxCmdImmediateTexCoordAll:
        {
            const GfxCmdImmediateVectorUnit u = ReadGfxUnit<GfxCmdImmediateVectorUnit>(stream);
            // The three commands share one payload of three floats, and the id alone decides which
            // call they go to.
            if (id == kGfxCmdImmediateVertex)
                device.ImmediateVertex(u.x, u.y, u.z);
            else if (id == kGfxCmdImmediateNormal)
                device.ImmediateNormal(u.x, u.y, u.z);
            else
                device.ImmediateTexCoordAll(u.x, u.y, u.z);
            break;
        }
        case kGfxCmdImmediateColor:
        {
            float color[4];
            const void* unit = stream.ReadAcquire(sizeof(color), 4);
            if (unit != nullptr)
                std::memcpy(color, unit, sizeof(color));
            else
                std::memset(color, 0, sizeof(color));
            device.ImmediateColor(color[0], color[1], color[2], color[3]);
            break;
        }
        case kGfxCmdImmediateTexCoord:
        {
            const GfxCmdImmediateTexCoordUnit u = ReadGfxUnit<GfxCmdImmediateTexCoordUnit>(stream);
            device.ImmediateTexCoord(u.unit, u.x, u.y, u.z);
            break;
        }
        case kGfxCmdImmediateBegin:
        {
            const GfxCmdWordPairUnit u = ReadGfxUnit<GfxCmdWordPairUnit>(stream);
            device.ImmediateBegin(u.first, u.second);
            break;
        }
        case kGfxCmdImmediateEnd: device.ImmediateEnd(); break;
        case kGfxCmdDrawBuffersIndirect: ExecuteDrawBuffersIndirect(stream); break;
        case kGfxCmdBeginDynamicBatching: ExecuteBeginDynamicBatching(stream); break;
        case kGfxCmdDynamicBatchMesh: ExecuteDynamicBatchMesh(stream); break;
        case kGfxCmdEndDynamicBatching: device.EndDynamicBatching(ReadGfxUnit<uint32_t>(stream)); break;
        case kGfxCmdDynamicGeometryChunk: ExecuteDynamicGeometryChunk(stream); break;
        case kGfxCmdDynamicGeometryDraw: ExecuteDynamicGeometryDraw(stream); break;
        case kGfxCmdDrawProceduralIndirect:
        {
            const int32_t topology = ReadGfxUnit<int32_t>(stream);
            GfxBuffer* arguments = GetBackendBuffer(ReadRecord<ClientGfxBuffer>(stream));
            device.DrawProceduralIndirect(GfxPrimitiveType(topology), arguments, ReadGfxUnit<uint32_t>(stream));
            break;
        }
        case kGfxCmdDrawProceduralIndexed:
        {
            const int32_t topology = ReadGfxUnit<int32_t>(stream);
            GfxBuffer* indexBuffer = GetBackendBuffer(ReadRecord<ClientGfxBuffer>(stream));
            const int32_t indexCount = ReadGfxUnit<int32_t>(stream);
            const int32_t instanceCount = ReadGfxUnit<int32_t>(stream);
            device.DrawProceduralIndexed(GfxPrimitiveType(topology), indexBuffer, indexCount, instanceCount, ReadGfxUnit<int32_t>(stream));
            break;
        }
        case kGfxCmdDrawProceduralIndexedIndirect:
        {
            const int32_t topology = ReadGfxUnit<int32_t>(stream);
            GfxBuffer* indexBuffer = GetBackendBuffer(ReadRecord<ClientGfxBuffer>(stream));
            GfxBuffer* arguments = GetBackendBuffer(ReadRecord<ClientGfxBuffer>(stream));
            device.DrawProceduralIndexedIndirect(GfxPrimitiveType(topology), indexBuffer, arguments, ReadGfxUnit<uint32_t>(stream));
            break;
        }
        case kGfxCmdSetComputeBufferData:
        {
            GfxBuffer* backend = GetBackendBuffer(ReadRecord<ClientGfxBuffer>(stream));
            const uint32_t size = ReadGfxUnit<uint32_t>(stream);
            const uint32_t offset = ReadGfxUnit<uint32_t>(stream);
            const void* data = ReadDataBlock(stream, size, false);
            device.SetComputeBufferData(backend, data, size, offset);
            FreeTemporaryBuffer();
            stream.ReadRelease();
            break;
        }
        case kGfxCmdGetComputeBufferData:
        {
            GfxBuffer* backend = GetBackendBuffer(ReadRecord<ClientGfxBuffer>(stream));
            const uint32_t size = ReadGfxUnit<uint32_t>(stream);
            const uint32_t offset = ReadGfxUnit<uint32_t>(stream);
            device.GetComputeBufferData(backend, ReadGfxUnit<void*>(stream), size, offset);
            // The device has written into the client's memory by now. Posting earlier would let
            // the client read a partly filled block.
            PostSemaphore(m_SignalSemaphore);
            break;
        }
        case kGfxCmdSetComputeBufferCounterValue:
        {
            GfxBuffer* backend = GetBackendBuffer(ReadRecord<ClientGfxBuffer>(stream));
            device.SetComputeBufferCounterValue(backend, ReadGfxUnit<uint32_t>(stream));
            break;
        }
        case kGfxCmdCopyComputeBufferCount:
        {
            GfxBuffer* source = GetBackendBuffer(ReadRecord<ClientGfxBuffer>(stream));
            GfxBuffer* destination = GetBackendBuffer(ReadRecord<ClientGfxBuffer>(stream));
            device.CopyComputeBufferCount(source, destination, ReadGfxUnit<uint32_t>(stream));
            break;
        }
        case kGfxCmdSetRandomWriteTargetTexture:
        {
            const int32_t index = ReadGfxUnit<int32_t>(stream);
            device.SetRandomWriteTargetTexture(index, ReadGfxUnit<TextureID>(stream));
            break;
        }
        case kGfxCmdSetRandomWriteTargetBuffer:
        {
            const int32_t index = ReadGfxUnit<int32_t>(stream);
            device.SetRandomWriteTargetBuffer(index, GetBackendBuffer(ReadRecord<ClientGfxBuffer>(stream)));
            break;
        }
        case kGfxCmdClearRandomWriteTargets: device.ClearRandomWriteTargets(); break;
        case kGfxCmdComputeHint: device.ComputeHint(ReadGfxUnit<int32_t>(stream)); break;
        case kGfxCmdSetStereoTarget: device.SetStereoTarget(ReadGfxUnit<int32_t>(stream)); break;
        case kGfxCmdDiscardDepthBuffer: device.DiscardDepthBuffer(ReadGfxUnit<int32_t>(stream)); break;
        case kGfxCmdSetStereoMode: device.SetStereoMode(ReadGfxUnit<int32_t>(stream)); break;
        case kGfxCmdSendVRDeviceEvent:
        {
            const GfxCmdWordPairUnit u = ReadGfxUnit<GfxCmdWordPairUnit>(stream);
            device.SendVRDeviceEvent(u.first, u.second);
            break;
        }
        case kGfxCmdCreateGPUFence:
        case kGfxCmdWaitOnGPUFence:
        {
            const uint32_t fence = ReadGfxUnit<uint32_t>(stream);
            const int32_t stage = ReadGfxUnit<int32_t>(stream);
            if (id == kGfxCmdCreateGPUFence)
            {
                device.CreateGPUFence(fence, stage);
                // The client may have released the fence while its create command was still on the
                // way. The release was then put off, and it is carried out here, right after the
                // last queued creation of that fence has run.
                if (FinishQueuedGPUFence(fence))
                    device.ReleaseGPUFence(fence);
            }
            else
                device.WaitOnGPUFence(fence, stage);
            stream.ReadRelease();
            break;
        }
        default:
            // Ids not handled above get a second chance in ExecuteFurtherCommand, which returns
            // false without having read anything if it does not know them either.
            if (ExecuteFurtherCommand(id, stream))
                break;
            OnUnknownCommand(id, stream);
            // Nothing after an unknown id can be trusted to be a command: the worker stops.
            Stop();
            endsStream = true;
            break;
    }
    // Set after the command has run, so that OnUnknownCommand can name the one before the id it
    // did not recognise.
    m_LastCommand = id;
    return endsStream;
}

// Switching the context or the display may give the device other back buffer surfaces. The
// client's two records are pointed at them here; otherwise they would go on naming the former
// ones. The color record comes first in the stream.
void GfxDeviceWorker::RefreshBackBufferRecords(StreamRingBuffer& stream)
{
    ClientRenderSurface* color = ReadRecord<ClientRenderSurface>(stream);
    ClientRenderSurface* depth = ReadRecord<ClientRenderSurface>(stream);
    color->backend = m_Device->GetBackBufferColorSurface().object;
    depth->backend = m_Device->GetBackBufferDepthSurface().object;
}

// Builds the setup from a flat description: the subpasses with their index lists, then the
// attachments, then the index of the depth attachment. Everything is copied, because the lists
// need their own arrays and the surfaces must be replaced by backend ones.
void GfxDeviceWorker::ExecuteBeginRenderPass(StreamRingBuffer& stream)
{
    // Rebuilt in worker memory for the duration of the command.
    RenderPassSetup setup;
    const uint32_t subPassCount = ReadGfxUnit<uint32_t>(stream);
    for (uint32_t i = 0; i < subPassCount; ++i)
    {
        SubPassDescription& subPass = setup.subPasses.emplace_back();
        // Two lists in fixed order, inputs before colors, each with its count in front. A count of
        // 0 has no block behind it, and the list stays empty.
        for (dynamic_array<int32_t>* list : {&subPass.inputAttachments, &subPass.colorAttachments})
        {
            const uint32_t count = ReadGfxUnit<uint32_t>(stream);
            if (count == 0)
                continue;
            const void* indices = stream.ReadAcquire(uint32_t(sizeof(int32_t)) * count, 4);
            list->resize_uninitialized(count);
            std::memcpy(list->data(), indices, sizeof(int32_t) * count);
        }
        subPass.readOnlyDepth = int32_t(ReadGfxUnit<uint32_t>(stream) & 0xFFu);
    }
    const uint32_t attachmentCount = ReadGfxUnit<uint32_t>(stream);
    if (attachmentCount != 0)
    {
        const void* attachments = stream.ReadAcquire(uint32_t(sizeof(RenderPassAttachment)) * attachmentCount, 4);
        setup.attachments.resize_uninitialized(attachmentCount);
        std::memcpy(setup.attachments.data(), attachments, sizeof(RenderPassAttachment) * attachmentCount);
        // Changes the worker's copy and not the bytes in the stream. The client's setup keeps its
        // own surfaces.
        for (RenderPassAttachment& attachment : setup.attachments)
            attachment.surface = GetBackendSurface(attachment.surface);
    }
    setup.depthAttachmentIndex = ReadGfxUnit<int32_t>(stream);
    m_Device->BeginRenderPass(setup);
    stream.ReadRelease();
}

// The second half of the command table. True means that the command was known and its payload has
// been read; false means an unknown id with the stream untouched. It has no way to end the stream,
// so commands that must do so belong in ExecuteCommand.
bool GfxDeviceWorker::ExecuteFurtherCommand(uint32_t id, StreamRingBuffer& stream)
{
    GfxDevice& device = *m_Device;
    switch (id)
    {
        case kGfxCmdSetSamplers:
        {
            // Uses the same unit as kGfxCmdSetTextures, of which only stage and count are needed;
            // here one word per sampler follows instead of a binding.
            const GfxCmdSetTexturesUnit u = ReadGfxUnit<GfxCmdSetTexturesUnit>(stream);
            const int32_t* samplers = u.count > 0
                ? static_cast<const int32_t*>(stream.ReadAcquire(uint32_t(sizeof(int32_t)) * uint32_t(u.count), 4))
                : nullptr;
            device.SetSamplers(ShaderStage(u.stage), u.count, samplers);
            return true;
        }
        case kGfxCmdSetShaderPropertiesCopied:
        {
            const uint32_t size = ReadGfxUnit<uint32_t>(stream);
            // The sheet below reads these bytes in place. Its inner scope makes sure that it is
            // gone before the temporary buffer is freed and the stream released.
            const void* flat = ReadDataBlock(stream, size, false);
            {
                // A sheet over the flat copy: it owns nothing, so destroying it frees nothing.
                PropertySheet sheet(kMemTempAlloc);
                sheet.AttachFlattened(flat, size);
                device.SetShaderPropertiesCopied(sheet);
            }
            FreeTemporaryBuffer();
            stream.ReadRelease();
            return true;
        }
        case kGfxCmdSetShaderPropertiesShared:
        {
            PropertySheet* sheet = static_cast<PropertySheet*>(ReadGfxUnit<void*>(stream));
            device.SetShaderPropertiesShared(sheet);
            // The sheet was sent by address, with a reference that kept it alive in the stream. It
            // is given back here, after the device has used the sheet, and the sheet must not be
            // touched afterwards.
            sheet->Release();
            return true;
        }
        case kGfxCmdUpdateConstantBuffer:
        {
            const GfxCmdUpdateConstantBufferUnit u = ReadGfxUnit<GfxCmdUpdateConstantBufferUnit>(stream);
            const void* data = u.size > 0 ? ReadDataBlock(stream, uint32_t(u.size), false) : nullptr;
            device.UpdateConstantBuffer(u.bufferID, u.bindIndex, data, u.size);
            FreeTemporaryBuffer();
            stream.ReadRelease();
            return true;
        }
        case kGfxCmdRemapConstantBuffers:
        {
            const uint32_t count = ReadGfxUnit<uint32_t>(stream);
            const int32_t* lists[2] = {nullptr, nullptr};
            // Two lists of the same length follow the count, one after the other. Without entries
            // neither is in the stream, and the device gets two null pointers; the last word is
            // read in both cases.
            for (const int32_t*& list : lists)
                if (count != 0)
                    list = static_cast<const int32_t*>(stream.ReadAcquire(uint32_t(kConstantBufferPairBytes) * count, 4));
            device.RemapConstantBuffers(lists[0], lists[1], int32_t(count), ReadGfxUnit<int32_t>(stream));
            return true;
        }
        case kGfxCmdUpdateConstantBuffersAfterJob:
        {
            // Uploads constant buffers whose contents are prepared by a job. The sizes, the
            // bindings and the addresses of the blocks come as three parallel arrays in the
            // stream; the contents stay in the blocks.
            JobFence fence = ReadGfxUnit<JobFence>(stream);
            const uint32_t count = ReadGfxUnit<uint32_t>(stream);
            const int32_t* sizes = nullptr;
            const ConstantBufferBinding* bindings = nullptr;
            void* const* blocks = nullptr;
            if (count != 0)
            {
                sizes = static_cast<const int32_t*>(stream.ReadAcquire(uint32_t(sizeof(int32_t)) * count, 4));
                bindings = static_cast<const ConstantBufferBinding*>(stream.ReadAcquire(uint32_t(sizeof(ConstantBufferBinding)) * count, 4));
                blocks = static_cast<void* const*>(stream.ReadAcquire(uint32_t(sizeof(void*)) * count, 4));
            }
            // The blocks are complete only when the job has finished, so the wait has to come
            // before the first of them is read. A fence without a group stands for no job, and
            // there is nothing to wait for.
            if (fence.group != nullptr)
                WaitForJobFence(fence);
            for (uint32_t i = 0; i < count; ++i)
            {
                void* block;
                // Copied out instead of read in place, because the arrays are aligned to four
                // bytes and a pointer may need eight.
                std::memcpy(&block, blocks + i, sizeof(block));
                ConstantBufferBinding binding;
                std::memcpy(&binding, bindings + i, sizeof(binding));
                int32_t size;
                std::memcpy(&size, sizes + i, sizeof(size));
                if (block != nullptr)
                    device.UpdateConstantBuffer(binding.bufferID, binding.bindIndex, block, size);
                // The blocks came into the worker's hands with the command, so they are freed here
                // once their contents have been passed to the device.
                KAVRI_FREE(kMemTempJobAlloc, block);
            }
            return true;
        }
        case kGfxCmdHintColorSurfaceAcquired:
        case kGfxCmdHintDepthSurfaceAcquired:
        {
            RenderSurfaceBase* backend = GetBackendSurface(ReadRecord<ClientRenderSurface>(stream));
            float values[4];
            // The four floats are in the stream only if this word is not 0. Without them the
            // device gets null, and the local array is not read.
            const bool hasValues = ReadGfxUnit<uint32_t>(stream) != 0;
            if (hasValues)
                std::memcpy(values, stream.ReadAcquire(uint32_t(sizeof(values)), 4), sizeof(values));
            const uint32_t flags = ReadGfxUnit<uint32_t>(stream);
            if (id == kGfxCmdHintColorSurfaceAcquired)
                device.HintColorSurfaceAcquired(backend, hasValues ? values : nullptr, flags);
            else
                device.HintDepthSurfaceAcquired(backend, hasValues ? values : nullptr, flags);
            stream.ReadRelease();
            return true;
        }
        case kGfxCmdSetBackBufferColorDepthSurface:
        {
            RenderSurfaceBase* color = GetBackendSurface(ReadRecord<ClientRenderSurface>(stream));
            device.SetBackBufferColorDepthSurface(color, GetBackendSurface(ReadRecord<ClientRenderSurface>(stream)));
            return true;
        }
        case kGfxCmdSetActiveContext:
            device.SetActiveContext(ReadGfxUnit<void*>(stream));
            // The records are updated before the post, so a client woken by it already finds the
            // surfaces of the new context.
            RefreshBackBufferRecords(stream);
            PostSemaphore(m_SignalSemaphore);
            return true;
        case kGfxCmdSetActiveDisplay:
            device.SetActiveDisplay(ReadGfxUnit<int32_t>(stream));
            // The same update as for a new context, but without a post: this command is not
            // synchronous, and a client must not wait for it.
            RefreshBackBufferRecords(stream);
            return true;
        case kGfxCmdAsyncResourceUploadTimeSlice:
        {
            const int32_t timeSliceMs = ReadGfxUnit<int32_t>(stream);
            const int32_t bufferSizeMB = ReadGfxUnit<int32_t>(stream);
            device.AsyncResourceUploadTimeSlice(timeSliceMs, bufferSizeMB, ReadGfxUnit<uint32_t>(stream));
            return true;
        }
        case kGfxCmdSyncAsyncResourceUpload:
        {
            const TextureID textureID = ReadGfxUnit<uint32_t>(stream);
            void* request = ReadGfxUnit<void*>(stream);
            const uint32_t version = ReadGfxUnit<uint32_t>(stream);
            device.SyncAsyncResourceUpload(textureID, request, version, ReadGfxUnit<int32_t>(stream));
            return true;
        }
        case kGfxCmdApplyDynamicResolutionSettings:
            device.ApplyDynamicResolutionSettings(ReadGfxUnit<ScalableBufferManagerSettings>(stream));
            return true;
        case kGfxCmdResizeDynamicRenderSurface:
        {
            RenderSurfaceBase* surface = GetBackendSurface(ReadRecord<ClientRenderSurface>(stream));
            const float widthScale = ReadGfxUnit<float>(stream);
            device.ResizeDynamicRenderSurface(surface, widthScale, ReadGfxUnit<float>(stream));
            return true;
        }
        case kGfxCmdIssuePluginCustomTextureUpdate:
        {
            GfxPluginTextureUpdateCallback callback = reinterpret_cast<GfxPluginTextureUpdateCallback>(ReadGfxUnit<void*>(stream));
            const void* params = stream.ReadAcquire(GfxStreamAlign4(uint32_t(sizeof(GfxCustomTextureUpdateParams))), 4);
            device.IssuePluginCustomTextureUpdate(callback, *static_cast<const GfxCustomTextureUpdateParams*>(params));
            return true;
        }
        case kGfxCmdInsertCallbackKind6:
        {
            GfxPluginEventWithDataCallback callback = reinterpret_cast<GfxPluginEventWithDataCallback>(ReadGfxUnit<void*>(stream));
            device.InsertCallbackKind6(callback, ReadGfxUnit<void*>(stream));
            return true;
        }
        case kGfxCmdBeginRenderPass: ExecuteBeginRenderPass(stream); return true;
        case kGfxCmdNextSubPass:
            device.NextSubPass();
            stream.ReadRelease();
            return true;
        case kGfxCmdEndRenderPass:
            device.EndRenderPass();
            stream.ReadRelease();
            return true;
        case kGfxCmdCreateComputeProgram:
        {
            ClientComputeProgram* cell = ReadRecord<ClientComputeProgram>(stream);
            const uint32_t size = ReadGfxUnit<uint32_t>(stream);
            // Program code is sent in the large form whatever its size, so ReadDataBlock, which
            // chooses by size, would not fit here. Size 0 gives the device a null pointer.
            m_TemporaryBuffer.resize_uninitialized(size);
            stream.ReadLargeData(m_TemporaryBuffer.data(), size, 4, kGfxStreamPieceSize);
            cell->backend = device.CreateComputeProgram(size != 0 ? m_TemporaryBuffer.data() : nullptr, int32_t(size));
            FreeTemporaryBuffer();
            return true;
        }
        case kGfxCmdDestroyComputeProgram:
        {
            // The record goes together with the backend program. This must be the last command
            // that names it, since commands further on in the stream would read freed memory.
            ClientComputeProgram* cell = ReadRecord<ClientComputeProgram>(stream);
            device.DestroyComputeProgram(cell->backend);
            KAVRI_DELETE(cell, kMemGfxThread);
            return true;
        }
        case kGfxCmdSetActiveComputeProgram:
            device.SetActiveComputeProgram(ReadRecord<ClientComputeProgram>(stream)->backend);
            return true;
        case kGfxCmdDispatchComputeProgram:
        {
            ClientComputeProgram* cell = ReadRecord<ClientComputeProgram>(stream);
            const uint32_t x = ReadGfxUnit<uint32_t>(stream);
            const uint32_t y = ReadGfxUnit<uint32_t>(stream);
            device.DispatchComputeProgram(cell->backend, x, y, ReadGfxUnit<uint32_t>(stream));
            return true;
        }
        case kGfxCmdDispatchComputeProgramIndirect:
        {
            ClientComputeProgram* cell = ReadRecord<ClientComputeProgram>(stream);
            GfxBuffer* arguments = GetBackendBuffer(ReadRecord<ClientGfxBuffer>(stream));
            device.DispatchComputeProgramIndirect(cell->backend, arguments, ReadGfxUnit<uint32_t>(stream));
            return true;
        }
        case kGfxCmdSetComputeProgramName:
        {
            ClientComputeProgram* cell = ReadRecord<ClientComputeProgram>(stream);
            const uint32_t length = ReadGfxUnit<uint32_t>(stream);
            device.SetComputeProgramName(cell->backend, static_cast<const char*>(stream.ReadAcquire(GfxStreamAlign4(length), 4)));
            return true;
        }
        case kGfxCmdResolveComputeProgramResources:
        {
            ClientComputeProgram* cell = ReadRecord<ClientComputeProgram>(stream);
            // Kernel and arrays are the client's own objects, used here directly by the device.
            // The client has to leave them alone until the post arrives.
            ComputeShaderKernel* kernel = static_cast<ComputeShaderKernel*>(ReadGfxUnit<void*>(stream));
            dynamic_array<ComputeShaderCB, 0>* buffers = static_cast<dynamic_array<ComputeShaderCB, 0>*>(ReadGfxUnit<void*>(stream));
            dynamic_array<ComputeLooseUniform, 0>* uniforms = static_cast<dynamic_array<ComputeLooseUniform, 0>*>(ReadGfxUnit<void*>(stream));
            const bool resolved = (ReadGfxUnit<uint32_t>(stream) & 0xFFu) != 0;
            device.ResolveComputeProgramResources(cell->backend, *kernel, *buffers, *uniforms, resolved);
            PostSemaphore(m_SignalSemaphore);
            return true;
        }
        case kGfxCmdSetComputeUniform:
        {
            ClientComputeProgram* cell = ReadRecord<ClientComputeProgram>(stream);
            const ComputeLooseUniform uniform = ReadGfxUnit<ComputeLooseUniform>(stream);
            const uint32_t size = ReadGfxUnit<uint32_t>(stream);
            const void* data = ReadDataBlock(stream, size, false);
            device.SetComputeUniform(cell->backend, uniform, int32_t(size), data);
            FreeTemporaryBuffer();
            return true;
        }
        case kGfxCmdUpdateComputeConstantBuffers: ExecuteUpdateComputeConstantBuffers(stream); return true;
        case kGfxCmdUpdateComputeResources: ExecuteUpdateComputeResources(stream); return true;
        case kGfxCmdCreateComputeConstantBuffers:
        case kGfxCmdDestroyComputeConstantBuffers:
        {
            enum { kMaxBuffers = 16 };
            const uint32_t count = ReadGfxUnit<uint32_t>(stream);
            int32_t words[kMaxBuffers] = {};
            // Up to 16 buffers are handled, but the block is acquired with its full length, so a
            // count of 20 moves the stream past 20 words and uses the first 16.
            const uint32_t n = count < kMaxBuffers ? count : kMaxBuffers;
            if (count != 0)
                std::memcpy(words, stream.ReadAcquire(uint32_t(sizeof(int32_t)) * count, 4), sizeof(int32_t) * n);
            if (id == kGfxCmdDestroyComputeConstantBuffers)
            {
                device.DestroyComputeConstantBuffers(int32_t(n), words);
                return true;
            }
            // Only the create command has this pointer in its payload, so it is read after the
            // destroy command has returned. The new ids are written to it before the post that
            // wakes the client.
            int32_t* out = static_cast<int32_t*>(ReadGfxUnit<void*>(stream));
            int32_t ids[kMaxBuffers] = {};
            device.CreateComputeConstantBuffers(int32_t(n), words, ids);
            std::memcpy(out, ids, sizeof(int32_t) * n);
            PostSemaphore(m_SignalSemaphore);
            return true;
        }
        case kGfxCmdCreateSkinBoneBuffer:
            ReadRecord<ClientSkinBoneBuffer>(stream)->backend = device.CreateSkinBoneBuffer();
            return true;
        case kGfxCmdDeleteSkinBoneBuffer:
        {
            ClientSkinBoneBuffer* record = ReadRecord<ClientSkinBoneBuffer>(stream);
            if (record->backend != nullptr)
                device.DeleteSkinBoneBuffer(record->backend);
            KAVRI_DELETE(record, kMemGfxThread);
            return true;
        }
        case kGfxCmdAddSetPassCall: device.AddSetPassCall(); return true;
        case kGfxCmdScheduleGeometryJobs: ExecuteScheduleGeometryJobs(stream); return true;
        case kGfxCmdScheduleDynamicGeometryJobs: ExecuteScheduleDynamicGeometryJobs(stream); return true;
        // Ending one job frees just its own record; the command after it ends all jobs of the
        // frame.
        case kGfxCmdEndGeometryJob: EndRecordedGeometryJob(ReadGfxUnit<uint32_t>(stream)); return true;
        case kGfxCmdEndGeometryJobFrame: EndRecordedGeometryJobFrame(); return true;
        case kGfxCmdQueryTextureAllocation:
        case kGfxCmdUpdateTextureData:
        case kGfxCmdCreateTimerQuery:
        case kGfxCmdDeleteTimerQuery:
        case kGfxCmdMeasureTimerQuery:
        case kGfxCmdGetTimerQueryElapsed:
        case kGfxCmdBeginTimerQueries:
        case kGfxCmdEndTimerQueries:
            ExecuteTimerAndSparseCommand(id, stream);
            return true;
        default: return false;
    }
}

// Notes that a create command for this fence has been put in the stream. The same fence may be
// queued several times, and the entry counts how many of its commands have not run yet. The list
// has its own mutex because it is used both by the side that queues and by the render thread.
void GfxDeviceWorker::NoteQueuedGPUFence(uint32_t fence)
{
    Mutex::AutoLock lock(m_QueuedFencesMutex);
    for (QueuedGPUFence& entry : m_QueuedFences)
        if (entry.fence == fence)
        {
            ++entry.queued;
            return;
        }
    m_QueuedFences.push_back({fence, 1, false});
}

// True while at least one create command for the fence is still to be executed. The answer can be
// out of date as soon as the lock is gone, as the render thread may finish the command right then.
bool GfxDeviceWorker::IsGPUFenceQueued(uint32_t fence)
{
    Mutex::AutoLock lock(m_QueuedFencesMutex);
    for (const QueuedGPUFence& entry : m_QueuedFences)
        if (entry.fence == fence)
            return true;
    return false;
}

// Asks for a release that cannot happen yet. True means that the fence is still queued and that
// the render thread will release it after its last create command; the caller must not do so
// itself. False means that nothing is queued and the release is up to the caller. Check and mark
// are made under one lock, so no command can finish in between.
bool GfxDeviceWorker::DeferGPUFenceRelease(uint32_t fence)
{
    Mutex::AutoLock lock(m_QueuedFencesMutex);
    for (QueuedGPUFence& entry : m_QueuedFences)
        if (entry.fence == fence)
        {
            entry.released = true;
            return true;
        }
    return false;
}

// Called after a create command has run. With two commands queued, the first call counts down to 1
// and returns false; the second removes the entry and returns whether a release was asked for
// meanwhile. A fence that was not noted also gives false.
bool GfxDeviceWorker::FinishQueuedGPUFence(uint32_t fence)
{
    Mutex::AutoLock lock(m_QueuedFencesMutex);
    for (size_t i = 0; i < m_QueuedFences.size(); ++i)
    {
        QueuedGPUFence& entry = m_QueuedFences[i];
        if (entry.fence != fence)
            continue;
        if (--entry.queued > 0)
            return false;
        // Read before the entry is overwritten: the reference points at the place in the array,
        // which holds another fence after the next line.
        const bool released = entry.released;
        // The last entry takes the free place, so nothing has to be moved up. The order of the
        // list changes, which does no harm, as entries are looked up by fence.
        m_QueuedFences[i] = m_QueuedFences.back();
        m_QueuedFences.pop_back();
        return released;
    }
    return false;
}
