// GfxDeviceClient: recording of every operation it knows into the command stream, or the direct
// call of the backend device with the client's records translated; the mirrored state; the waits
// for the render thread (answer-back operations, CPU fences, the present throttle, borrowing).
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/Threaded/ClientDeviceRegistry.h"
#include "Runtime/GfxDevice/Threaded/ClientDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ClientDynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Threaded/ClientVertexLayoutCache.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/RenderLoops/ScalableBufferManager.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Threads/PagedStreamBuffer.h"
#include "Runtime/Threads/StreamRingBuffer.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/time.h>
#include <time.h>


// Main-thread waiting for ring space: one writer thread owns the main stream, so one total.
static std::atomic<int64_t> s_WriterWaitStart(-2);
// Sum of the finished waits in microseconds. BeginFrameStats sets it back to zero and
// EndFrameStats takes it off the frame's render time, so between those two calls it holds the
// waiting of the current frame. Relaxed ordering is enough because the number guards no other
// data.
static std::atomic<int64_t> s_WriterWaitTotal(0);

// Wall-clock time as one 64-bit number. The seconds are widened before the multiplication, so the
// product does not overflow a 32-bit time_t: 2 seconds and 500 microseconds give 2000500.
static int64_t NowMicroseconds()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000000 + now.tv_usec;
}

// Callback installed on the main stream, told when a wait begins and when it ends. Entering stores
// a start time; leaving adds the time since then to the total and puts the marker -2 back. A leave
// without a matching enter finds a negative start and adds nothing.
void GfxDeviceClient::WriterWaitHook(bool entering)
{
    if (entering)
    {
        s_WriterWaitStart.store(NowMicroseconds(), std::memory_order_relaxed);
        return;
    }
    // A start of -2 means that no wait is open. Real times are not negative, so the sign alone
    // separates the two cases and no second flag is needed.
    const int64_t start = s_WriterWaitStart.load(std::memory_order_relaxed);
    if (start >= 0)
        s_WriterWaitTotal.fetch_add(NowMicroseconds() - start, std::memory_order_relaxed);
    s_WriterWaitStart.store(-2, std::memory_order_relaxed);
}

// Reads the running total without clearing it. A wait that is still open is not in the number yet,
// because the hook adds a wait when it ends.
int64_t GfxDeviceClient::GetWriterWaitMicroseconds()
{
    return s_WriterWaitTotal.load(std::memory_order_relaxed);
}

// Gives a recording context its empty state: no stream, no stage active, no shaders set. The
// constructor calls this for both contexts before it creates their streams, so a client without a
// render thread is left with a null stream in context 0.
static void InitContext(ClientStreamContext& context)
{
    context.stream = nullptr;
    context.resourceOpRecorded = false;
    context.shadersSet = false;
    std::memset(context.stageFlags, 0, sizeof(context.stageFlags));
    context.stencilRefWhenDisabled = 0;
}

static ClientRenderSurface* NewClientSurface(bool color)
{
    ClientRenderSurface* surface = static_cast<ClientRenderSurface*>(KavriMalloc(sizeof(ClientRenderSurface), 16, kMemGfxThread,
        kAllocateOptionNone, __FILE__, __LINE__));
    std::memset(surface, 0, sizeof(ClientRenderSurface));
    surface->samples = 1;
    surface->dimension = 2;
    surface->colorSurface = color ? 1 : 0;
    return surface;
}

// Builds one of three arrangements. A threaded client gets a ring stream and a worker that reads
// it; a client that shares a worker gets a paged stream and makes no worker; a client without
// threading has no main stream and calls the backend directly. The initial values describe a
// device on which nothing is set: the scissor state is -1, neither on nor off.
GfxDeviceClient::GfxDeviceClient(MemLabel label, uint32_t flags, uint32_t ringSize)
    : GfxDevice(label)
    , m_Worker(nullptr)
    , m_BackendDevice(nullptr)
    , m_RecordingDepth(0)
    , m_CurrentStream(nullptr)
    , m_BlendStates(kMemGfxThread)
    , m_DepthStates(kMemGfxThread)
    , m_StencilStates(kMemGfxThread)
    , m_RasterStates(kMemGfxThread)
    , m_Viewport{0, 0, 0, 0}
    , m_ScissorRect{0, 0, 0, 0}
    , m_ScissorEnabled(-1)
    , m_ActiveDepthSurface(nullptr)
    , m_ActiveColorCount(1)
    , m_AcquireCount(0)
    , m_CPUFence(0)
    , m_DeviceStateKey(0)
    , m_PresentCount(0)
    , m_PresentPending(false)
    , m_Wireframe(false)
    , m_SRGBWrite(false)
    , m_ApplyingBaseState(false)
    , m_RandomWriteTargetsSet(false)
    , m_OwnerThread(pthread_self())
#if !defined(NDEBUG)
    , m_AddressedBlocks(kMemGfxThread)
#endif
{
    InitContext(m_Contexts[0]);
    InitContext(m_Contexts[1]);
    for (RenderSurfaceBase*& surface : m_ActiveColorSurfaces)
        surface = nullptr;
    // m_Threaded is fixed for the client's life, while m_WriteCommands changes: it is off while
    // this thread borrows the device and on while a display list is recorded. Code that chooses
    // between recording and calling has to pick the right one of the two.
    m_Threaded = GetGfxThreadingMode() != kGfxThreadingModeNonThreadedClient;
    m_WriteCommands = m_Threaded;
    m_SharedWorker = (flags & kGfxClientSharesWorker) != 0;

    if (m_Threaded && !m_SharedWorker)
    {
        // The ring has the size the caller asked for, so a writer that is far ahead has to wait
        // for the reader to free space. Those waits are what WriterWaitHook measures.
        StreamRingBuffer* stream = KAVRI_NEW(StreamRingBuffer, kMemGfxThread)(kMemGfxDevice);
        stream->Create(StreamRingBuffer::kModeThreaded, ringSize);
        // State setters do not submit, and pieces of large data may be as large as a small ring.
        stream->SetEagerHandOver(true);
        m_Contexts[0].stream = stream;
    }
    else if (m_Threaded)
    {
        PagedStreamBuffer* stream = KAVRI_NEW(PagedStreamBuffer, kMemGfxThread)();
        UseStreamBlockPool(*stream);
        // The render thread may wait here for a job that waits for a program of its own.
        stream->SetReaderIdleCallback(GfxDeviceWorker::AnswerRequestsWhileIdle);
        m_Contexts[0].stream = stream;
    }
    // The stream for display lists is made in every mode, also without a render thread, since
    // BeginRecording switches to context 1 whatever the threading is. It grows instead of
    // wrapping, because nothing reads it until the recording has ended.
    StreamRingBuffer* recording = KAVRI_NEW(StreamRingBuffer, kMemGfxThread)(kMemGfxDevice);
    recording->Create(StreamRingBuffer::kModeGrowable, 0);
    m_Contexts[1].stream = recording;
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = m_Contexts[0].stream;
    // Clients that share a worker are left out: they may be written by job threads, and the wait
    // times live in statics that assume a single writer.
    if (!m_SharedWorker && m_CurrentStream != nullptr)
        m_CurrentStream->SetWriterWaitHook(WriterWaitHook);

    ResetTransformState();
    // The worker is made without a render thread as well; it then gets a null stream and serves to
    // run the bytes of recorded display lists. For a client that shares a worker, m_Worker is
    // still null when the constructor ends.
    if (!m_SharedWorker)
        m_Worker = KAVRI_NEW(GfxDeviceWorker, kMemGfxThread)(m_CurrentStream);
    // Scripts' fences ask the backend from any thread: through this client, which orders them
    // after the creations it queued.
    if (m_Threaded && !m_SharedWorker)
        SetGPUFenceClient(this);

    // The two back-buffer records live as long as the client, so their addresses can be handed out
    // and written into commands at any time. The backend surfaces behind them are filled in later
    // by AttachBackendDevice and may change after that.
    ClientRenderSurface* backColor = NewClientSurface(true);
    ClientRenderSurface* backDepth = NewClientSurface(false);
    backColor->backBuffer = backDepth->backBuffer = 1;
    m_BackBufferColor = RenderSurfaceHandle(backColor);
    // Takes this client's share of the vertex layout cache. The destructor gives it back with the
    // matching Release, after the worker is gone.
    m_BackBufferDepth = RenderSurfaceHandle(backDepth);    ClientVertexLayoutCache::Acquire();
}

// Tears down in dependency order: objects that need recording are deleted while the stream still
// has a reader, then the quit command is sent and awaited, then the worker goes, and only after it
// the declarations, streams and state records that its commands pointed to. Freeing any of those
// earlier would leave the render thread with dangling addresses.
GfxDeviceClient::~GfxDeviceClient()
{
    // Set before anything else, because EndGeometryJobFrame reads it: a client that shares a
    // worker must not write to its stream once its destruction has begun.
    m_Destroying = true;
    if (GetGPUFenceClient() == this)
        SetGPUFenceClient(nullptr);
    // The buffers the base still holds are deleted through this client, so recorded.
    ReleaseDeviceObjects();
    // The backend may outlive this client, so it must not keep it as the driver of its reset
    // lists. The comparison leaves a driver that another client has installed in its place.
    if (m_BackendDevice != nullptr && m_BackendDevice->GetResetListsDriver() == this)
        m_BackendDevice->SetResetListsDriver(nullptr);
    if (m_Threaded && !m_SharedWorker && m_BackendDevice != nullptr && m_Contexts[0].stream != nullptr)
    {
        // Quit has to go to the main stream. If a display list were still open, the current stream
        // would be the recording, which the render thread does not read.
        m_CurrentStream = m_Contexts[0].stream;
        WriteCommand(kGfxCmdQuit);
        SubmitCommands();
        // With a render thread, its signal tells that everything before the quit has run. Without
        // one, the commands still in the stream are run here, on the calling thread.
        if (m_Worker != nullptr && m_Worker->IsThreaded())
            m_Worker->WaitForSignal();
        else if (m_Worker != nullptr)
            m_Worker->RunCommands(*m_Contexts[0].stream);
    }
#if !defined(NDEBUG)
    m_AddressedBlocks.clear_dealloc();
#endif
    // The worker (and with it the backend device) goes first: nothing reads the streams after it.
    if (!m_SharedWorker)
        KAVRI_DELETE(m_Worker, kMemGfxThread);
    m_Worker = nullptr;
    // The shared declarations go only now: commands the render thread ran until here used them.
    ClientVertexLayoutCache::Release();
    // The streams are deleted from the recording down to the main stream. The pointer is cleared
    // as well, so nothing that runs later in the destructor can find a freed stream.
    for (int i = 1; i >= 0; --i)
    {
        KAVRI_DELETE(m_Contexts[i].stream, kMemGfxThread);
        m_Contexts[i].stream = nullptr;
    }
    // State records are shared by equal descriptions and are not freed one by one during the
    // client's life. They are raw zeroed allocations, so they are freed without a destructor call.
    for (ClientBlendState* record : m_BlendStates)
        KAVRI_FREE(kMemGfxThread, record);
    for (ClientDepthState* record : m_DepthStates)
        KAVRI_FREE(kMemGfxThread, record);
    for (ClientStencilState* record : m_StencilStates)
        KAVRI_FREE(kMemGfxThread, record);
    for (ClientRasterState* record : m_RasterStates)
        KAVRI_FREE(kMemGfxThread, record);
    KAVRI_FREE(kMemGfxThread, m_BackBufferColor.object);
    KAVRI_FREE(kMemGfxThread, m_BackBufferDepth.object);
    m_BackBufferColor = m_BackBufferDepth = RenderSurfaceHandle();
    DestroyDynamicGeometryBuffer();
}

// Puts the client's mirror of the transforms back to identity. The world-view product is written
// directly and its dirty flag cleared, since the product of two identities is known; the two dirty
// marks on the parameters make later users read the new values.
void GfxDeviceClient::ResetTransformState()
{
    m_Builtins.cubemapFace = -1;
    m_Builtins.mipLevel = 0;
    m_Builtins.depthSlice = 0;
    m_Builtins.builtinsDirty = 1;
    m_Builtins.worldMatrix.SetIdentity();
    m_Builtins.projectionMatrix.SetIdentity();
    m_Builtins.worldViewMatrix.SetIdentity();
    m_Builtins.params.matrices[kShaderMatGlMatrixProjection].SetIdentity();
    m_Builtins.params.matrices[kShaderMatMatrixV].SetIdentity();
    m_Builtins.params.matrices[kShaderMatMatrixVP].SetIdentity();
    m_Builtins.params.dirty = 1;
    m_Builtins.worldMatrixDirty = 0;
}

// Connects the client to a device, replaces it, or detaches it when the argument is null. It
// copies what the client must answer without asking the render thread: the renderer, the number of
// queued frames, the state key and the back-buffer surfaces.
void GfxDeviceClient::AttachBackendDevice(GfxDevice* device)
{
    // The device being replaced must stop calling this client. This has to come before
    // m_BackendDevice is overwritten, as the old pointer is lost after that.
    if (m_BackendDevice != nullptr && m_BackendDevice->GetResetListsDriver() == this)
        m_BackendDevice->SetResetListsDriver(nullptr);
    m_BackendDevice = device;
    ClientRenderSurface* backColor = static_cast<ClientRenderSurface*>(m_BackBufferColor.object);
    ClientRenderSurface* backDepth = static_cast<ClientRenderSurface*>(m_BackBufferDepth.object);
    if (device == nullptr)
    {
        // Without a device the client reports the null renderer and one queued frame, and the
        // back-buffer records lose their backend pointers so that no stale surface can be reached
        // through them.
        m_Renderer = kGfxRendererNull;
        m_MaxQueuedFrames = 1;
        m_DeviceStateKey = 0;
        backColor->backend = backDepth->backend = nullptr;
        return;
    }
    if (m_SharedWorker && m_Worker != nullptr)
    {
        // The device belongs to the render thread: its description comes from the worker.
        const GfxDeviceWorker::DeviceDescription& description = m_Worker->GetDeviceDescription();
        m_Renderer = description.renderer;
        m_MaxQueuedFrames = description.maxQueuedFrames;
        m_DeviceStateKey = description.deviceStateKey;
        backColor->backend = description.backBufferColor;
        backDepth->backend = description.backBufferDepth;
        return;
    }
    // A reset of the backend (its lost-context rebuild among them) runs the lists through this
    // client, on the thread that holds the device.
    device->SetResetListsDriver(this);
    m_Renderer = device->GetRenderer();
    m_MaxQueuedFrames = device->GetMaxQueuedFrames();
    m_DeviceStateKey = device->GetDeviceStateKey();
    // The worker gets the device last, when the client's own copies are complete. For a threaded
    // client this is also where the back buffers are passed on to the worker.
    TakeBackendBackBuffers();
    if (m_Worker != nullptr)
        m_Worker->SetDevice(device);
}

// Points the two permanent back-buffer records at the surfaces the backend has now. It must run
// again whenever the backend may have made new ones, as HandleInvalidState and ResetDevice do;
// callers that hold the records notice nothing, because the records themselves stay where they
// are.
void GfxDeviceClient::TakeBackendBackBuffers()
{
    if (m_BackendDevice == nullptr)
        return;
    RenderSurfaceBase* color = m_BackendDevice->GetBackBufferColorSurface().object;
    RenderSurfaceBase* depth = m_BackendDevice->GetBackBufferDepthSurface().object;
    static_cast<ClientRenderSurface*>(m_BackBufferColor.object)->backend = color;
    static_cast<ClientRenderSurface*>(m_BackBufferDepth.object)->backend = depth;
    // Secondary clients made from now on copy them.
    if (!m_SharedWorker && m_Worker != nullptr)
        m_Worker->SetBackBuffers(color, depth);
}

// ---- Recording primitives ----

void GfxDeviceClient::WriteCommand(uint32_t id)
{
    // A command in the stream is its id followed by its operands. The reader has no separators to
    // go by, so the order and the sizes of the writes in each method below are a contract with the
    // code that plays the stream.
    WriteGfxUnit<uint32_t>(Stream(), id);
}

void GfxDeviceClient::WritePointer(const void* pointer)
{
    WriteGfxUnit<const void*>(Stream(), pointer);
}

void GfxDeviceClient::WriteWord(uint32_t word)
{
    WriteGfxUnit<uint32_t>(Stream(), word);
}

// Copies a block into the stream, reserving its size rounded up to four bytes so that the next
// unit stays aligned: 5 bytes take 8. The padding is not written. It returns where the block lies,
// which NoteRecordedBlock needs, or null when the size is zero or nothing could be reserved.
void* GfxDeviceClient::WriteBytes(const void* data, uint32_t size)
{
    if (size == 0)
        return nullptr;
    void* destination = Stream().WriteReserve(GfxStreamAlign4(size), 4);
    if (destination != nullptr)
        std::memcpy(destination, data, size);
    return destination;
}

// Shared form of the operations whose one argument is a 32-bit value. The same value goes into the
// stream, or to the backend through the member pointer; the call stays virtual, so the backend's
// override runs. The casts keep the bits of negative values.
void GfxDeviceClient::RecordOrCallWord(uint32_t id, int32_t value, void (GfxDevice::*direct)(int32_t))
{
    if (m_WriteCommands)
    {
        WriteCommand(id);
        WriteWord(uint32_t(value));
    }
    else
        (m_BackendDevice->*direct)(value);
}

// Hands what has been written so far over to the reader. Without a main stream it does nothing.
// During a recording it acts on the recording's stream, so it does not push commands of the main
// stream.
void GfxDeviceClient::SubmitCommands()
{
    if (m_CurrentStream != nullptr)
        m_CurrentStream->WritePublish();
#if !defined(NDEBUG)
    // Blocks passed by address belong to commands of the main stream, so they are checked only
    // when that stream is submitted.
    if (!m_AddressedBlocks.empty() && m_CurrentStream == m_Contexts[0].stream)
        CheckAddressedBlocks();
#endif
}

#if !defined(NDEBUG)
// Debug builds check the rule of data passed by address: the caller leaves it unchanged until the
// render thread has used it. Each block is remembered with a checksum and a CPU fence inserted
// after its command; a block that changes before its fence is reached is reported.
static uint32_t ChecksumBlock(const void* data, uint32_t size)
{
    // A 32-bit FNV-1a hash. The result depends on both the value and the position of the bytes, so
    // two swapped bytes are noticed too. An empty block gives the start value.
    uint32_t hash = 2166136261u;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// Walks the remembered blocks once and packs those still in use to the front. A block whose fence
// has been reached is dropped unchecked, because its owner may change it by then; a changed block
// is reported once and dropped; the others stay for the next check.
void GfxDeviceClient::CheckAddressedBlocks()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_AddressedBlocks.size(); ++i)
    {
        AddressedBlock& block = m_AddressedBlocks[i];
        if (m_Worker->HasReachedCPUFence(block.fence))
            continue;
        if (ChecksumBlock(block.data, block.size) != block.checksum)
        {
            ReportLogEntry("Data passed by address to the graphics device changed before the render thread used it", 0, __FILE__,
                __LINE__, kLogModeAssert);
            continue;
        }
        // kept is at most i, so an entry is moved to its own place or an earlier one and no entry
        // still to be visited is overwritten.
        m_AddressedBlocks[kept++] = block;
    }
    m_AddressedBlocks.resize_uninitialized(kept);
}
#endif

// Writes the data operand of a command in one of three forms: the address alone, pieces for a size
// the stream counts as large, or one block in place. With byPointer the caller must leave the
// memory unchanged until the render thread has used it; in the other two forms the memory is free
// again when this returns.
void GfxDeviceClient::WriteBufferData(const void* data, uint32_t size, bool byPointer)
{
    StreamRingBuffer& stream = Stream();
    if (byPointer)
    {
        WritePointer(data);
        SubmitCommands();
#if !defined(NDEBUG)
        // The block is the last unit of its command: a fence written now follows the command.
        if (m_Threaded && m_RecordingDepth == 0 && m_CurrentStream == m_Contexts[0].stream && data != nullptr && !m_SharedWorker)
        {
            // The older blocks are checked first, which also keeps the list short. The new block
            // then gets a fence of its own, so debug builds use up fence numbers here that other
            // builds do not.
            CheckAddressedBlocks();
            const uint32_t fence = InsertCPUFence();
            m_AddressedBlocks.push_back(AddressedBlock{data, size, ChecksumBlock(data, size), fence});
        }
#endif
        return;
    }
    // The form depends on the stream and the size, not on the contents. The large form spreads the
    // block over several pieces, so no single reservation has to hold all of it.
    if (GfxStreamUsesLargeForm(stream, size))
    {
        stream.WriteLargeData(data, size, 4, kGfxStreamPieceSize);
        return;
    }
    // The bytes already written are handed over before the reservation and the block right after
    // it, so neither waits for a later submit. The position of the block is noted between the two,
    // for patches in a display list.
    SubmitCommands();
    NoteRecordedBlock(WriteBytes(data, size));
    SubmitCommands();
}

void GfxDeviceClient::NoteRecordedBlock(const void* destination)
{
    // Offsets into a recording stay valid when it grows; in other streams nothing is patched.
    m_LastBlockOffset = -1;
    // The offset is counted from the start of the recording: a block 64 bytes after the base is
    // remembered as 64. Outside a recording the value stays -1, which makes AddDisplayListPatch
    // refuse.
    if (m_RecordingDepth != 0 && destination != nullptr)
        m_LastBlockOffset = int32_t(static_cast<const uint8_t*>(destination) - Stream().GetWriterView().base);
}

// Registers a place in the last recorded block that is to be filled again at each play of the
// list. It belongs directly after the call that wrote the block, as another block replaces the
// remembered offset. It returns false when there is no recording, no block or no such kind.
bool GfxDeviceClient::AddDisplayListPatch(DisplayListPatchKind kind, const DisplayListPatch& patch)
{
    if (m_RecordingDepth == 0 || m_LastBlockOffset < 0 || kind < 0 || kind >= kDisplayListPatchKindCount)
        return false;
    DisplayListPatches& patches = m_CurrentContext->patches;
    DisplayListPatch entry = patch;
    // The caller counts from the start of its block, the list from the start of the recording.
    // With the block at 64 and a patch at 8, the entry is stored at 72.
    entry.offset = m_LastBlockOffset + patch.offset;
    // A texture or an integer is a single value, whatever count the caller filled in.
    if (kind == kDisplayListPatchTexture || kind == kDisplayListPatchInteger)
        entry.count = 1;
    patches.lists[kind].push_back(entry);
    // Kinds up to the matrix kind can cover several elements, so the number of elements is summed
    // next to the list of patches.
    if (kind <= kDisplayListPatchMatrix)
        patches.elementTotals[kind] += entry.count;
    return true;
}

// Replaces the client's knowledge of which shader stages are in use. No command is written;
// IsShaderActive answers from these flags.
void GfxDeviceClient::SetStageFlags(const uint8_t flags[kShaderStageCount])
{
    std::memcpy(m_CurrentContext->stageFlags, flags, sizeof(m_CurrentContext->stageFlags));
}

// Writes a text as its length and its bytes. The length counts the terminator, so the reader can
// use the bytes in the stream as a C string: "ab" has length 3 and takes 4 bytes. A null name is
// sent as a lone terminator with length 1.
void GfxDeviceClient::WriteName(const char* name)
{
    const char* text = name != nullptr ? name : "";
    const uint32_t length = uint32_t(std::strlen(text)) + 1;
    WriteWord(length);
    WriteBytes(text, length);
}

// Common form of the commands with one surface and one word. Pass false for publish when the
// caller appends more operands, as SetSurfaceDynamicallyScalable does, or when the command may
// wait for a later submit.
void GfxDeviceClient::WriteSurfaceCommand(uint32_t id, const RenderSurfaceBase* surface, uint32_t word, bool publish)
{
    WriteCommand(id);
    WritePointer(surface);
    WriteWord(word);
    if (publish)
        SubmitCommands();
}

// Translation for direct calls: a surface without a backend counterpart, null included, stands for
// the back buffer. It reads the backend, so it belongs on the thread that holds the device.
RenderSurfaceBase* GfxDeviceClient::BackendSurfaceOrBackBuffer(RenderSurfaceBase* surface, bool color) const
{
    RenderSurfaceBase* backend = GetBackendSurface(surface);
    if (backend != nullptr)
        return backend;
    return color ? m_BackendDevice->GetBackBufferColorSurface().object : m_BackendDevice->GetBackBufferDepthSurface().object;
}

// ---- Parallel recording ----

void GfxDeviceClient::ExecuteClientStream(GfxDeviceClient& secondary)
{
    // In direct mode there is no main stream that could refer to the other one, so nothing is
    // written.
    if (!m_WriteCommands)
        return;
    WriteCommand(kGfxCmdExecuteStream);
    // What travels is the address of the other client's current stream, not its contents. That
    // stream must therefore stay alive until the render thread has come to its end.
    WritePointer(secondary.m_CurrentStream);
    SubmitCommands();
}

// Ends the stream of a client that shares the worker. The release command is its last one: once it
// is submitted the render thread may give the client back for reuse, so the calling job must not
// touch the client afterwards.
void GfxDeviceClient::FinishSecondaryRecording()
{
    m_CurrentStream = m_Contexts[0].stream;
    WriteCommand(kGfxCmdReleaseClientDevice);
    WritePointer(this);
    SubmitCommands();
}

// ---- Display lists ----

bool GfxDeviceClient::BeginRecording()
{
    // Recordings do not nest. A second call while one is open changes nothing and returns false.
    if (m_RecordingDepth != 0)
        return false;
    m_RecordingDisplayList = true;
    ClientStreamContext& previous = *m_CurrentContext;
    m_RecordingDepth = 1;
    m_CurrentContext = &m_Contexts[1];
    // The recording starts with the stage flags in force outside, so IsShaderActive keeps
    // answering correctly. shadersSet starts out false: only a list that sets shaders itself will
    // change the flags of whoever plays it.
    std::memcpy(m_CurrentContext->stageFlags, previous.stageFlags, sizeof(previous.stageFlags));
    m_CurrentContext->shadersSet = false;
    m_CurrentContext->stencilRefWhenDisabled = 0;
    m_CurrentContext->resourceOpRecorded = false;
    // From here on operations are written even if the client otherwise calls the backend directly.
    // EndRecording works out the normal value again.
    m_WriteCommands = true;
    m_CurrentStream = m_CurrentContext->stream;
    return true;
}

// Closes the recording, makes a list of it and plays that list once, because the recorded
// operations have not been carried out yet. The result says whether the list can be kept. When it
// is false because of a resource operation, the commands have still been played and out stays
// null.
bool GfxDeviceClient::EndRecording(ClientDisplayList** out, const PropertySheet* properties)
{
    *out = nullptr;
    if (m_RecordingDepth == 0)
        return false;
    WriteCommand(kGfxCmdEndDisplayList);
    StreamRingBuffer& recording = Stream();
    ClientStreamContext& context = *m_CurrentContext;
    // Read before the context is reset below. It tells whether the recording holds an operation
    // that must not be repeated, such as a creation, an upload or a deletion.
    const bool resourceOp = context.resourceOpRecorded;
    DisplayListContextState state;
    state.shadersSet = context.shadersSet;
    std::memcpy(state.stageFlags, context.stageFlags, sizeof(state.stageFlags));
    state.stencilRefWhenDisabled = context.stencilRefWhenDisabled;
    // The list is built from the recording's bytes, its patches and the state the recording ends
    // with. This has to happen before the stream is created anew, which gives those bytes up.
    ClientDisplayList* list =
        KAVRI_NEW(ClientDisplayList, kMemGfxDevice)(recording.GetReaderBuffer(), recording.GetDataSize(), context.patches, state, this);
    // Rewind the recording for the next one.
    recording.Create(StreamRingBuffer::kModeGrowable, 0);
    context.resourceOpRecorded = false;
    context.shadersSet = false;
    std::memset(context.stageFlags, 0, sizeof(context.stageFlags));
    context.stencilRefWhenDisabled = 0;
    context.patches.Clear();
    m_LastBlockOffset = -1;

    m_RecordingDepth = 0;
    m_RecordingDisplayList = false;
    // Commands are written again only when there is a render thread and this thread is not
    // borrowing the device. A recording made during a borrow thus returns to direct calls.
    m_WriteCommands = m_Threaded && m_AcquireCount == 0;
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = m_Contexts[0].stream;

    // Played only now that the main stream and the normal mode are back in place; earlier, the
    // call would have been written into the recording itself.
    list->Call(*this, properties);
    if (resourceOp)
    {
        // Gives up the client's own reference. In threaded mode the list lives on until the render
        // thread has played it, as CallDisplayList took a reference for that play.
        list->Release();
        return false;
    }
    *out = list;
    return true;
}

bool GfxDeviceClient::EndDisplayList(GfxDisplayList** out, const PropertySheet* properties)
{
    // The list goes through a variable of its own type, since the two functions differ in the
    // pointer type of their output. It is null when nothing is kept.
    ClientDisplayList* list = nullptr;
    const bool kept = EndRecording(&list, properties);
    *out = list;
    return kept;
}

// Plays a list either by queueing its address or by running its bytes at once. Afterwards the
// client's mirror gets the stage flags and the stencil reference the list was recorded with, as it
// does not see the commands inside the list.
void GfxDeviceClient::CallDisplayList(ClientDisplayList& list, const PropertySheet* properties)
{
    dynamic_array<uint8_t> values(kMemTempAlloc);
    // The patch values are computed here, on the calling thread, from the properties as they are
    // now. The render thread gets finished bytes and does not look at the caller's sheet.
    if (list.HasPatches())
        list.ComputePatchValues(properties, *this, values);
    if (m_WriteCommands)
    {
        // A recording that calls a list would drop this one reference at each of its plays: it is
        // played once and not kept.
        if (m_RecordingDepth != 0)
            MarkResourceOp();
        // The render thread drops this reference once it has played the list.
        list.AddRef();
        WriteCommand(kGfxCmdCallDisplayList);
        WritePointer(&list);
        const uint8_t* group = values.data();
        // The values follow in the order of the kinds, and kinds without data are left out. No
        // sizes are written, because the reader can take them from the list itself.
        for (int32_t kind = 0; kind < kDisplayListPatchKindCount; ++kind)
        {
            const uint32_t size = list.GetPatches().GetGroupSize(kind);
            if (size == 0)
                continue;
            WriteBytes(group, size);
            group += size;
        }
        SubmitCommands();
    }
    else
    {
        // Without a stream the values are put into the list's own bytes just before these are run,
        // so each play overwrites what the previous one left there.
        if (list.HasPatches())
            list.ApplyPatchValues(values.data());
        m_Worker->ExecuteRecordedBytes(list.GetBytes(), list.GetSize());
    }
    const DisplayListContextState& state = list.GetContextState();
    if (state.shadersSet)
        SetStageFlags(state.stageFlags);
    SetStencilRefWhenDisabled(state.stencilRefWhenDisabled);
}

// ---- Lifetime and state ----

void GfxDeviceClient::InvalidateState()
{
    // Three states are brought back together: the common one in the base class, the client's
    // transform mirror, and that of the backend. If one were left out, the client would answer
    // with values the backend no longer has.
    GfxDevice::InvalidateState();
    ResetTransformState();
    if (m_WriteCommands)
        WriteCommand(kGfxCmdInvalidateState);
    else
        m_BackendDevice->InvalidateState();
}

int32_t GfxDeviceClient::GetDeviceLevel() const
{
    // Asked of the backend on the calling thread, without a command or a wait. Zero stands for
    // having no device.
    return m_BackendDevice != nullptr ? m_BackendDevice->GetDeviceLevel() : 0;
}

// The value is kept in the client as well, so reading it back does not depend on whether the
// render thread has run the command.
void GfxDeviceClient::SetMaxQueuedFrames(int32_t count)
{
    m_MaxQueuedFrames = count;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetMaxQueuedFrames);
        WriteWord(uint32_t(count));
    }
    else
        m_BackendDevice->SetMaxQueuedFrames(count);
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil)
{
    if (m_WriteCommands)
    {
        // The four colour floats are copied into the unit, so the caller's array is free again on
        // return.
        GfxCmdClearUnit unit;
        unit.clearFlags = clearFlags;
        std::memcpy(unit.color, color, sizeof(unit.color));
        unit.depth = depth;
        unit.stencil = stencil;
        WriteCommand(kGfxCmdClear);
        WriteGfxUnit(Stream(), unit);
        SubmitCommands();
    }
    else
        m_BackendDevice->Clear(clearFlags, color, depth, stencil);
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool invert)
{
    // An unchanged flag costs nothing. The price is that this method cannot be used to send the
    // current value again; ReapplyRenderState writes the command itself for that reason.
    if (GetInvertProjectionMatrix() == invert)
        return;
    // The base updates the view-projection product through the virtual: that is part of this
    // operation on the backend too, not a command of its own.
    m_ApplyingBaseState = true;
    GfxDevice::SetInvertProjectionMatrix(invert);
    m_ApplyingBaseState = false;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetInvertProjectionMatrix);
        WriteWord(invert ? 1 : 0);
    }
    else
        m_BackendDevice->SetInvertProjectionMatrix(invert);
}

void GfxDeviceClient::RenderTargetBarrier()
{
    if (m_WriteCommands)
        WriteCommand(kGfxCmdRenderTargetBarrier);
    else
        m_BackendDevice->RenderTargetBarrier();
}

// Equal descriptions share one record: the cache is searched by the description's bytes.
template<typename Record, typename Description>
static Record* FindStateRecord(dynamic_array<Record*>& cache, const Description& description, bool& created)
{
    // The comparison covers the whole description, including any padding bytes, so descriptions
    // have to be filled the same way to be found. A match is returned even if its backend object
    // is still waiting to be created: commands that use it come later in the stream than its
    // creation.
    for (Record* record : cache)
        if (std::memcmp(&record->sourceState, &description, sizeof(Description)) == 0)
        {
            created = false;
            return record;
        }
    // The cache holds pointers, so the records keep their addresses when the array grows. That
    // matters, because these addresses have been returned to callers and written into commands.
    Record* record = static_cast<Record*>(KavriMalloc(sizeof(Record), 16, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__));
    std::memset(record, 0, sizeof(Record));
    std::memcpy(&record->sourceState, &description, sizeof(Description));
    cache.push_back(record);
    created = true;
    return record;
}

// Returns the shared record for this description at once. When it is new and commands are written,
// the render thread creates the backend object and stores it in the record later; until then the
// record serves only as a handle. The depth, stencil and raster versions work the same way.
const DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    bool created;
    ClientBlendState* record = FindStateRecord(m_BlendStates, state, created);
    if (!created)
        return record;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdCreateBlendState);
        WritePointer(record);
        SubmitCommands();
    }
    else
        record->backend = m_BackendDevice->CreateBlendState(state);
    return record;
}

const DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    bool created;
    ClientDepthState* record = FindStateRecord(m_DepthStates, state, created);
    if (!created)
        return record;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdCreateDepthState);
        WritePointer(record);
        SubmitCommands();
    }
    else
        record->backend = m_BackendDevice->CreateDepthState(state);
    return record;
}

const DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    bool created;
    ClientStencilState* record = FindStateRecord(m_StencilStates, state, created);
    if (!created)
        return record;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdCreateStencilState);
        WritePointer(record);
        SubmitCommands();
    }
    else
        record->backend = m_BackendDevice->CreateStencilState(state);
    return record;
}

const DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    // The padding after the last field takes no part in the key.
    GfxRasterState key;
    // All bytes are cleared and the fields copied one by one, so two equal states with different
    // rubbish in their padding still find the same record.
    std::memset(&key, 0, sizeof(key));
    key.cullMode = state.cullMode;
    key.depthBias = state.depthBias;
    key.slopeScaledDepthBias = state.slopeScaledDepthBias;
    key.depthClip = state.depthClip;
    bool created;
    ClientRasterState* record = FindStateRecord(m_RasterStates, key, created);
    if (!created)
        return record;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdCreateRasterState);
        WritePointer(record);
        SubmitCommands();
    }
    else
        record->backend = m_BackendDevice->CreateRasterState(key);
    return record;
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    // The command carries the client's record, not the backend's state, since the backend field
    // may not be filled yet on this thread. In direct mode the record is dereferenced here, so it
    // must not be null.
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetBlendState);
        WritePointer(state);
    }
    else
        m_BackendDevice->SetBlendState(static_cast<const ClientBlendState*>(state)->backend);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetRasterState);
        WritePointer(state);
    }
    else
        m_BackendDevice->SetRasterState(static_cast<const ClientRasterState*>(state)->backend);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetDepthState);
        WritePointer(state);
    }
    else
        m_BackendDevice->SetDepthState(static_cast<const ClientDepthState*>(state)->backend);
}

// The reference value is not part of the shared state record, so it travels beside it and can
// change without a new record being made.
void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetStencilState);
        WritePointer(state);
        WriteWord(uint32_t(stencilRef));
    }
    else
        m_BackendDevice->SetStencilState(static_cast<const ClientStencilState*>(state)->backend, stencilRef);
}

// Pure bookkeeping, nothing is sent. The value is kept in the client and in the current context;
// from the context it goes into a display list, which hands it back to the client that plays the
// list.
void GfxDeviceClient::SetStencilRefWhenDisabled(int32_t ref)
{
    m_StencilRefWhenDisabled = ref;
    m_CurrentContext->stencilRefWhenDisabled = ref;
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    // Mirrored because ReapplyRenderState has to send it again and a client that shares the worker
    // copies it in CopyContextDataFrom.
    m_SRGBWrite = enable;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetSRGBWrite);
        WriteWord(enable ? 1 : 0);
    }
    else
        m_BackendDevice->SetSRGBWrite(enable);
}

void GfxDeviceClient::SetInvertCulling(bool invert)
{
    // The builtins are updated on the client too, not just on the backend: GetInvertCulling and
    // ReapplyRenderState take the value from here.
    m_Builtins.invertCulling = invert ? 1 : 0;
    m_Builtins.builtinsDirty = 1;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetInvertCulling);
        WriteWord(invert ? 1 : 0);
    }
    else
        m_BackendDevice->SetInvertCulling(invert);
}

void GfxDeviceClient::SetForcedCullMode(int32_t mode)
{
    m_Builtins.forcedCullMode = mode;
    m_Builtins.builtinsDirty = 1;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetForcedCullMode);
        WriteWord(uint32_t(mode));
    }
    else
        m_BackendDevice->SetForcedCullMode(mode);
}

void GfxDeviceClient::SetWireframe(bool wireframe)
{
    m_Wireframe = wireframe;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetWireframe);
        WriteWord(wireframe ? 1 : 0);
    }
    else
        m_BackendDevice->SetWireframe(wireframe);
}

// ---- Transforms ----

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    // The base class updates the client's own matrices first. Shader values are prepared on this
    // thread, so they need the new matrix before the render thread has seen the command.
    GfxDevice::SetWorldMatrix(matrix);
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetWorldMatrix);
        WriteGfxUnit(Stream(), matrix);
    }
    else
        m_BackendDevice->SetWorldMatrix(matrix);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetViewMatrix);
        WriteGfxUnit(Stream(), matrix);
    }
    else
        m_BackendDevice->SetViewMatrix(matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetProjectionMatrix);
        WriteGfxUnit(Stream(), matrix);
    }
    else
        m_BackendDevice->SetProjectionMatrix(matrix);
}

void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    // SetInvertProjectionMatrix reaches this method through the base class. The backend updates
    // its product itself as part of that operation, so a command here would do the work twice.
    if (m_ApplyingBaseState)
        return;
    if (m_WriteCommands)
        WriteCommand(kGfxCmdUpdateViewProjectionMatrix);
    else
        m_BackendDevice->UpdateViewProjectionMatrix();
}

void GfxDeviceClient::SetNegativeScaleWinding(bool negative, uint32_t transformFlags)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetNegativeScaleWinding);
        WriteWord(negative ? 1 : 0);
        WriteWord(transformFlags);
    }
    else
        m_BackendDevice->SetNegativeScaleWinding(negative, transformFlags);
}

// ---- Viewport, textures, shaders ----

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    // The client answers questions about the viewport from this copy, whatever the render thread
    // has executed so far.
    m_Viewport = rect;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetViewport);
        WriteGfxUnit(Stream(), rect);
    }
    else
        m_BackendDevice->SetViewport(rect);
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_ScissorRect = rect;
    // The enabled state has three values: -1 until the first scissor call, 1 after a rectangle, 0
    // after DisableScissor. The rectangle is kept when the scissor is turned off.
    m_ScissorEnabled = 1;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetScissorRect);
        WriteGfxUnit(Stream(), rect);
    }
    else
        m_BackendDevice->SetScissorRect(rect);
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorEnabled = 0;
    if (m_WriteCommands)
        WriteCommand(kGfxCmdDisableScissor);
    else
        m_BackendDevice->DisableScissor();
}

void GfxDeviceClient::SetTextures(ShaderStage stage, int32_t count, const GfxTextureBinding* textures)
{
    // The binding array is copied into the stream and its position noted, so that
    // AddDisplayListPatch can mark single bindings in it for replacement at each play.
    if (m_WriteCommands)
    {
        GfxCmdSetTexturesUnit unit{int32_t(stage), count};
        WriteCommand(kGfxCmdSetTextures);
        WriteGfxUnit(Stream(), unit);
        if (count > 0)
            NoteRecordedBlock(WriteBytes(textures, uint32_t(sizeof(GfxTextureBinding)) * uint32_t(count)));
    }
    else
        m_BackendDevice->SetTextures(stage, count, textures);
}

void GfxDeviceClient::SetTextureParams(TextureID textureID, const TextureSamplerRecord& params)
{
    // The test includes m_Threaded, so a threaded client queues this command even while it holds
    // the device itself. The texture uploads and copies below use the same test.
    if (m_Threaded || m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetTextureParams);
        WriteWord(textureID);
        WriteGfxUnit(Stream(), params);
        SubmitCommands();
    }
    else
        m_BackendDevice->SetTextureParams(textureID, params);
}

void GfxDeviceClient::SetShadersMainThread(const void* programSetup)
{
    // The set-up lives only for this call: the programs, their parameter records and the prepared
    // values go into the command, never the set-up's address.
    const MainThreadShaderSetup* setup = static_cast<const MainThreadShaderSetup*>(programSetup);
    ClientStreamContext& context = *m_CurrentContext;
    // The flags are rebuilt from nothing: a stage whose variant has no program ends up inactive,
    // and a null set-up turns every stage off.
    std::memset(context.stageFlags, 0, sizeof(context.stageFlags));
    GpuProgramStageEntry entries[kShaderStageCount];
    const GpuProgramStageEntry* stages[kShaderStageCount] = {};
    for (int32_t i = 0; i < kShaderStageCount; ++i)
    {
        SubProgram* variant = setup != nullptr ? setup->variants[i] : nullptr;
        GpuProgram* program = variant != nullptr ? variant->GetGpuProgram() : nullptr;
        if (program == nullptr)
            continue;
        entries[i] = GpuProgramStageEntry{program, &variant->GetParameters()};
        stages[i] = &entries[i];
        context.stageFlags[i] = 1;
    }
    // Tells EndRecording that the list changes the shaders. The stage flags it leaves behind are
    // then applied by whoever plays the list.
    context.shadersSet = true;
    const PropertySheet* local = setup != nullptr ? setup->localProperties : nullptr;
    const PropertySheet* global = setup != nullptr ? setup->globalProperties : nullptr;

    if (!m_WriteCommands)
    {
        // A threadable backend takes the same collected stages and property sheets that the stream
        // version is made from. Any other backend gets the original set-up and works from that.
        if (m_BackendDevice->IsThreadable())
            SetShadersThreadableFromStages(*static_cast<GfxBackendDevice*>(m_BackendDevice), stages, local, global);
        else
            m_BackendDevice->SetShadersMainThread(programSetup);
        return;
    }

    GfxCmdSetShadersUnit unit;
    for (int32_t i = 0; i < kShaderStageCount; ++i)
    {
        // The unit has a slot for each stage, and a null program marks an unused one. The reader
        // needs that to know for which stages a block of values follows.
        unit.programs[i] = stages[i] != nullptr ? stages[i]->program : nullptr;
        unit.parameters[i] = stages[i] != nullptr ? const_cast<GpuProgramParameters*>(stages[i]->parameters) : nullptr;
    }
    WriteCommand(kGfxCmdSetShaders);
    WriteGfxUnit(Stream(), unit);
    // The value blocks follow in stage order and only for stages with a program. Properties are
    // read now, so later changes to the sheets do not affect this command.
    for (int32_t i = 0; i < kShaderStageCount; ++i)
        if (stages[i] != nullptr)
            WritePreparedValues(*stages[i]->parameters, local, global);
    SubmitCommands();
}

// Writes the values of one stage as a size and a block of exactly that many bytes, plus alignment.
// Normally they are prepared straight into the stream, which saves a copy; a large block is
// prepared in temporary memory and sent in pieces.
void GfxDeviceClient::WritePreparedValues(const GpuProgramParameters& parameters, const PropertySheet* local, const PropertySheet* global)
{
    // The prepared size bounds what the values take; the render thread skips the whole block.
    const uint32_t size = uint32_t(parameters.GetPreparedSize());
    // Written even when it is zero, because the reader expects a size for each stage that has a
    // program.
    WriteWord(size);
    if (size == 0)
        return;
    StreamRingBuffer& stream = Stream();
    if (GfxStreamUsesLargeForm(stream, size))
    {
        dynamic_array<uint8_t> values(kMemTempAlloc);
        parameters.PrepareValues(local, global, values);
        // The values may take less than the prepared size. The rest is filled with zeros, as the
        // size already written promises the full length.
        values.resize_initialized(size, 0);
        stream.WriteLargeData(values.data(), size, 4, kGfxStreamPieceSize);
        return;
    }
    SubmitCommands();
    uint8_t* destination = static_cast<uint8_t*>(stream.WriteReserve(GfxStreamAlign4(size), 4));
    if (destination == nullptr)
        return;
    // Prepared in place: the array borrows the reserved bytes, which the prepared size covers.
    dynamic_array<uint8_t> values(kMemTempAlloc);
    // The array starts empty with a capacity of size bytes, all of it stream memory. As long as
    // the values fit, it does not allocate and does not own what it points to.
    values.assign_external(destination, 0, size);
    const bool recording = m_RecordingDepth != 0;
    ValuePatchList patches;
    bool usedDefaultTexture = false;
    // During a recording the patches must count from the start of the recording, so the position
    // of this block is passed along and added to them. Outside a recording no patches are
    // collected.
    const uint32_t baseOffset = recording ? uint32_t(destination - stream.GetWriterView().base) : 0;
    parameters.PrepareValues(local, global, values, baseOffset, recording ? &patches : nullptr, &usedDefaultTexture);
    size_t written = values.size();
    // An array that has moved had to grow past its capacity and left the stream. The mismatch is
    // reported, and what fits is copied back so that the block keeps its promised length.
    if (values.data() != destination)
    {
        ReportLogEntry("Prepared shader values outgrew their parameters' prepared size", 0, __FILE__, __LINE__, kLogModeAssert);
        written = written < size ? written : size;
        std::memcpy(destination, values.data(), written);
    }
    // Clears the unused end together with the alignment bytes. With a size of 10 and 6 bytes
    // written, the block takes 12 and the last 6 become zero.
    std::memset(destination + written, 0, GfxStreamAlign4(size) - written);
    if (!recording)
        return;
    // Values from the local sheet stay as recorded; the rest are written afresh by each play. A
    // texture that fell to its default would stay the default in every play: not kept.
    AddPreparedValuePatches(patches);
    if (usedDefaultTexture)
        MarkResourceOp();
}

void GfxDeviceClient::AddPreparedValuePatches(const ValuePatchList& patches)
{
    // Moves the patches of one shader stage into the recording's lists. Their offsets already
    // count from the start of the recording, so unlike in AddDisplayListPatch nothing is added to
    // them.
    DisplayListPatches& out = m_CurrentContext->patches;
    // The position in this array is the patch kind, so the order must follow the enumeration.
    // Swapping two entries would file patches under the wrong kind.
    const dynamic_array<ValuePatch>* lists[kDisplayListPatchKindCount] = {&patches.floatPatches, &patches.vectorPatches,
        &patches.matrixPatches, &patches.texturePatches, &patches.bufferPatches};
    for (int32_t kind = 0; kind < kDisplayListPatchKindCount; ++kind)
        for (const ValuePatch& patch : *lists[kind])
        {
            // Prepared texture sections hold sampler bindings.
            const DisplayListPatch entry = {int32_t(patch.offset), patch.name, patch.location, patch.extra, patch.sampler,
                int16_t(patch.available), patch.count, kind == kDisplayListPatchTexture ? kDisplayListTextureSampler : kDisplayListTextureBinding,
                patch.multisampled};
            out.lists[kind].push_back(entry);
            if (kind <= kDisplayListPatchMatrix)
                out.elementTotals[kind] += entry.count;
        }
}

bool GfxDeviceClient::IsShaderActive(ShaderStage stage) const
{
    // Answered from the client's flags, without the render thread. A stage outside the valid range
    // counts as inactive.
    return stage >= 0 && stage < kShaderStageCount && m_CurrentContext->stageFlags[stage] != 0;
}

void GfxDeviceClient::DestroySubProgram(SubProgram* subProgram)
{
    if (m_WriteCommands)
    {
        // A recording that destroys something may be played once and not again, so it is marked
        // and EndRecording will not keep it. The same mark appears at the other creations, uploads
        // and deletions below.
        MarkResourceOp();
        WriteCommand(kGfxCmdDestroySubProgram);
        WritePointer(subProgram);
    }
    else
        m_BackendDevice->DestroySubProgram(subProgram);
}

// Returns a finished program, so unlike most creations it cannot simply be queued. The thread that
// holds the device makes it directly; any other thread leaves a request with the worker and sleeps
// until the render thread has answered.
GpuProgram* GfxDeviceClient::CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& code, GpuProgramCreationData& data)
{
    // Without a render thread the calling thread is the one that executes.
    if (!m_Threaded || IsBackendGfxDeviceOwnerThread() || m_Worker == nullptr || !m_Worker->IsThreaded())
        return m_BackendDevice->CreateGpuProgram(programType, code, data);
    // The render thread creates it: a request on the worker's queue, one command on the main
    // stream (even while a recording is open), and a wait on the request's own semaphore. The
    // code and the creation data stay the caller's: it waits below until the answer.
    GpuProgramRequest request;
    request.programType = programType;
    request.code = &code;
    request.data = &data;
    request.result = nullptr;
    sem_init(&request.done, 0, 0);
    // Queued before the command is written. In the other order the render thread could reach the
    // command and find no request.
    m_Worker->QueueGpuProgramRequest(request);
    // Only the client's own thread writes its stream; from any other thread the render thread
    // finds the request between commands or while it waits for work, woken until it answers.
    const bool ownThread = pthread_equal(pthread_self(), m_OwnerThread) && !m_SharedWorker;
    // The current stream is switched for this one command and put back afterwards, so an open
    // recording continues as if nothing had happened.
    if (ownThread)
    {
        StreamRingBuffer* saved = m_CurrentStream;
        m_CurrentStream = m_Contexts[0].stream;
        WriteCommand(kGfxCmdCreatePendingGpuPrograms);
        SubmitCommands();
        m_CurrentStream = saved;
    }
    // The request must stay alive until answered: interrupted or failed waits wait again.
    for (;;)
    {
        // The client's own thread can sleep without a limit: its command is in the stream and will
        // be reached. Other threads have written no command, so they wake up at intervals to nudge
        // the render thread.
        if (ownThread)
        {
            if (sem_wait(&request.done) == 0)
                break;
        }
        else
        {
            timespec until;
            clock_gettime(CLOCK_REALTIME, &until);
            // The deadline lies one millisecond ahead. The nanoseconds must stay below one second:
            // 999500000 plus 1000000 gives 1000500000, which becomes one more second and 500000
            // nanoseconds.
            until.tv_nsec += 1000000;
            if (until.tv_nsec >= 1000000000)
            {
                until.tv_sec += 1;
                until.tv_nsec -= 1000000000;
            }
            if (sem_timedwait(&request.done, &until) == 0)
                break;
            if (errno == ETIMEDOUT)
            {
                // The render thread may be asleep on the main stream, or, while it plays the
                // stream of a client that shares the worker, on that one. Both are woken, as this
                // thread cannot tell which it is.
                m_Worker->WakeSleepingRenderThread();
                if (m_SharedWorker && m_Contexts[0].stream != nullptr)
                    m_Contexts[0].stream->WakeSleepingReader();
                continue;
            }
        }
        // An interruption by a signal is normal and passes silently. Other errors are reported,
        // but the loop goes on, since the request lives on this stack frame and the render thread
        // still writes to it.
        if (errno != EINTR)
            ErrorString("Failed to wait on a semaphore (GPU program request)");
    }
    // Reached only after a successful wait, so the render thread has finished with the request and
    // its semaphore.
    sem_destroy(&request.done);
    return request.result;
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    // Queued only if there is a render thread, the caller is not the thread that holds the device,
    // and commands are being written. The program must not be used once this has been called.
    if (m_Threaded && !IsBackendGfxDeviceOwnerThread() && m_WriteCommands)
    {
        MarkResourceOp();
        WriteCommand(kGfxCmdDestroyGpuProgram);
        WritePointer(program);
    }
    else
        m_BackendDevice->DestroyGpuProgram(program);
}

// ---- Buffers and draws ----

GfxBuffer* GfxDeviceClient::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t createFlags)
{
    // The caller gets the record at once and can use it in further commands. Its backend buffer is
    // filled in when the creation runs, which comes before those commands in the stream.
    ClientGfxBuffer* record = KAVRI_NEW(ClientGfxBuffer, kMemGfxThread)(desc);
    RegisterBuffer(record);
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdCreateBuffer);
        WritePointer(record);
        // Says whether a data block follows, as the description alone does not tell the reader.
        // With the lowest bit of createFlags set, only the address of the data is sent and the
        // caller must keep the memory.
        WriteWord(initialData != nullptr ? 1 : 0);
        WriteWord(createFlags);
        if (initialData != nullptr)
            WriteBufferData(initialData, desc.size, (createFlags & 1) != 0);
        SubmitCommands();
    }
    else
        record->backend = m_BackendDevice->CreateBuffer(desc, initialData, createFlags);
    return record;
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t updateFlags)
{
    ClientGfxBuffer* record = static_cast<ClientGfxBuffer*>(buffer);
    // Replaces the whole contents: the length comes from the record, not from the caller, so data
    // must hold at least that many bytes. The lowest bit of updateFlags again means that only the
    // address is sent.
    if (m_WriteCommands)
    {
        GfxCmdUpdateBufferUnit unit{record, updateFlags, data != nullptr ? 1u : 0u};
        WriteCommand(kGfxCmdUpdateBuffer);
        WriteGfxUnit(Stream(), unit);
        if (data != nullptr)
            WriteBufferData(data, record->GetBufferSize(), (updateFlags & 1) != 0);
    }
    else
        m_BackendDevice->UpdateBuffer(record->backend, data, updateFlags);
}

// Opens a write and returns memory to fill. When commands are written this is a temporary block,
// as the real buffer can be mapped only where the backend runs. The record has room for one such
// block, so a write must be ended before the next one on the same buffer begins.
void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size)
{
    ClientGfxBuffer* record = static_cast<ClientGfxBuffer*>(buffer);
    if (!m_WriteCommands)
        return m_BackendDevice->BeginBufferWrite(record->backend, offset, size);
    // Offset and size both zero mean the whole buffer. A size of zero at any other offset stays
    // zero.
    if (offset == 0 && size == 0)
        size = record->GetBufferSize();
    // At least one byte is allocated, so a write of size zero still gets a block of its own.
    record->staging = KavriMalloc(size != 0 ? size : 1, 32, kMemGfxThread, kAllocateOptionNone, __FILE__, __LINE__);
    record->writeOffset = offset;
    record->writeSize = size;
    return record->staging;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten)
{
    ClientGfxBuffer* record = static_cast<ClientGfxBuffer*>(buffer);
    if (!m_WriteCommands)
    {
        m_BackendDevice->EndBufferWrite(record->backend, bytesWritten);
        return;
    }
    // Ending with zero bytes drops the write without a command. Otherwise only the bytes really
    // written are sent, starting at the offset given to BeginBufferWrite.
    if (bytesWritten != 0 && record->staging != nullptr)
    {
        GfxCmdWriteBufferUnit unit{record, record->writeOffset, bytesWritten};
        WriteCommand(kGfxCmdWriteBuffer);
        WriteGfxUnit(Stream(), unit);
        // Copied, not passed by address: the temporary block is freed just below, long before the
        // render thread may get to the command.
        WriteBufferData(record->staging, bytesWritten, false);
    }
    KAVRI_FREE(kMemGfxThread, record->staging);
    record->staging = nullptr;
    record->writeOffset = 0;
    record->writeSize = 0;
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ClientGfxBuffer* record = static_cast<ClientGfxBuffer*>(buffer);
    // The buffer leaves the base class's list on this thread at once, whoever frees the record
    // later. After this call the record must not be used.
    UnregisterBuffer(record);
    if (m_WriteCommands)
    {
        // The render thread deletes the backend buffer and the record.
        WriteCommand(kGfxCmdDeleteBuffer);
        WritePointer(record);
        SubmitCommands();
        return;
    }
    if (record->backend != nullptr)
        m_BackendDevice->DeleteBuffer(record->backend);
    KAVRI_DELETE(record, kMemGfxThread);
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const void* channelLayout)
{
    // Returns the client's declaration for this layout. Its backend counterpart is made on first
    // use by GetBackendVertexDeclaration, so no command is needed here.
    return ClientVertexLayoutCache::Get()->GetVertexDeclaration(channelLayout);
}

void GfxDeviceClient::SyncGraphicsJobs()
{
    ClientVertexLayoutCache::Get()->MergeNewDeclarations();
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
    const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask)
{
    enum { kMaxStreams = 8 };
    // Both paths handle at most eight streams, the size of the local array used for the direct
    // call; further streams are ignored.
    if (streamCount > kMaxStreams)
        streamCount = kMaxStreams;
    if (m_Threaded && m_WriteCommands)
    {
        // The counts stand in front of the arrays, so the reader knows how many stream entries and
        // ranges follow. Buffers and the declaration are the client's objects and are translated
        // when the command is played.
        GfxCmdDrawBuffersUnit unit{indexBuffer, indexSize, streamCount, rangeCount, declaration, channelMask};
        WriteCommand(kGfxCmdDrawBuffers);
        WriteGfxUnit(Stream(), unit);
        if (streamCount > 0)
        {
            uint8_t* entries = static_cast<uint8_t*>(Stream().WriteReserve(uint32_t(sizeof(GfxCmdStreamEntry)) * uint32_t(streamCount), 4));
            for (int32_t i = 0; entries != nullptr && i < streamCount; ++i)
            {
                GfxCmdStreamEntry entry{streams[i].buffer, streams[i].stride};
                // Entries are copied bytewise because the reserved memory is only guaranteed to be
                // aligned to four bytes, while an entry holds a pointer.
                std::memcpy(entries + i * sizeof(entry), &entry, sizeof(entry));
            }
        }
        if (rangeCount > 0)
            WriteBytes(ranges, uint32_t(sizeof(DrawBuffersRange)) * uint32_t(rangeCount));
        SubmitCommands();
        return;
    }
    // In a direct call the translation happens here. The array lives on the stack, so it serves
    // for the duration of this call and no longer.
    VertexStreamSource backendStreams[kMaxStreams];
    for (int32_t i = 0; i < streamCount; ++i)
    {
        backendStreams[i].buffer = GetBackendBuffer(streams[i].buffer);
        backendStreams[i].stride = streams[i].stride;
    }
    VertexDeclaration* backendDeclaration = GetBackendDeclaration(declaration);
    m_BackendDevice->DrawBuffers(GetBackendBuffer(indexBuffer), indexSize, backendStreams, streamCount, ranges, rangeCount,
        backendDeclaration, channelMask);
}

VertexDeclaration* GetBackendVertexDeclaration(GfxDevice& backend, void* record)
{
    if (record == nullptr)
        return nullptr;
    ClientVertexDeclaration* declaration = static_cast<ClientVertexDeclaration*>(static_cast<VertexDeclaration*>(record));
    // Made on first use and then kept in the client's declaration. Since the field is filled
    // without a lock, this must run on the thread that holds the backend device.
    if (declaration->backend == nullptr)
        declaration->backend = backend.GetVertexDeclaration(declaration->layout);
    return declaration->backend;
}

VertexDeclaration* GfxDeviceClient::GetBackendDeclaration(VertexDeclaration* declaration)
{
    return GetBackendVertexDeclaration(*m_BackendDevice, declaration);
}

// Dynamic batching runs on the backend device (on the render thread when threaded); the client
// only mirrors the world matrix the batch's draw leaves behind.
void GfxDeviceClient::BeginDynamicBatching(uint32_t channelMask, uint32_t formatChannels, int32_t vertexStride,
    VertexDeclaration* declaration, int32_t maxVertices, int32_t maxIndices, int32_t topology)
{
    // A quad takes four indices and is drawn as two triangles with six: 400 indices become 600.
    // Here the result is needed only for its sign, which decides whether the batch can be open at
    // all.
    const int32_t indexLimit = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    // Remembers whether the backend will accept this batch. DynamicBatchMesh sends nothing while
    // it is false, and EndDynamicBatching uses it to decide about the world matrix.
    m_ClientBatchOpen = maxVertices >= 0 && indexLimit >= 0 && vertexStride > 0;
    if (m_WriteCommands)
    {
        GfxCmdBeginDynamicBatchingUnit unit{channelMask, formatChannels, vertexStride, declaration, maxVertices, maxIndices, topology};
        WriteCommand(kGfxCmdBeginDynamicBatching);
        WriteGfxUnit(Stream(), unit);
        return;
    }
    m_BackendDevice->BeginDynamicBatching(channelMask, formatChannels, vertexStride, GetBackendDeclaration(declaration), maxVertices,
        maxIndices, topology);
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& toWorld, const DynamicBatchSource& source, int32_t firstVertex,
    int32_t vertexCount, const uint16_t* indices, int32_t indexCount, uint32_t transformFlags, uint32_t word)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->DynamicBatchMesh(toWorld, source, firstVertex, vertexCount, indices, indexCount, transformFlags, word);
        return;
    }
    // What the backend would leave out is not sent; neither is a mesh whose bytes are missing.
    if (!m_ClientBatchOpen || vertexCount < 0 || indexCount < 0 || firstVertex < 0 || (indexCount > 0 && indices == nullptr) ||
        (vertexCount > 0 && source.data == nullptr))
        return;
    // Works out which part of each vertex stream and of the indices the mesh uses, so only those
    // bytes are copied. Arguments that do not give valid blocks end the call before anything is
    // written.
    const GfxDynamicBatchMeshBlocks blocks = GetDynamicBatchMeshBlocks(source, firstVertex, vertexCount, indexCount);
    if (!blocks.valid)
        return;
    GfxCmdDynamicBatchMeshUnit unit{toWorld, source, firstVertex, vertexCount, indices, indexCount, transformFlags, word};
    WriteCommand(kGfxCmdDynamicBatchMesh);
    WriteGfxUnit(Stream(), unit);
    // Streams without bytes are skipped without a mark. The reader can find the same blocks from
    // the source and the counts in the unit.
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if (blocks.streamBytes[s] != 0)
            Stream().WriteLargeData(source.data + blocks.streamStart[s], blocks.streamBytes[s], 4, kGfxStreamPieceSize);
    if (blocks.indexBytes != 0)
        Stream().WriteLargeData(indices, blocks.indexBytes, 4, kGfxStreamPieceSize);
    SubmitCommands();
}

void GfxDeviceClient::EndDynamicBatching(uint32_t transformType)
{
    const bool wasOpen = m_ClientBatchOpen;
    // Closed before either path is taken, so a mesh added after the end is refused until the next
    // begin. The old value is kept for the check below.
    m_ClientBatchOpen = false;
    if (!m_WriteCommands)
    {
        m_BackendDevice->EndDynamicBatching(transformType);
        return;
    }
    WriteCommand(kGfxCmdEndDynamicBatching);
    WriteWord(transformType);
    SubmitCommands();
    // The backend draws the batch with the identity world matrix; prepared shader values that
    // follow must see it too (a chunk the backend refused is not known here).
    if (wasOpen)
        GfxDevice::SetWorldMatrix(Matrix4x4f::identity);
}

void GfxDeviceClient::DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount)
{
    if (m_WriteCommands)
    {
        GfxCmdDrawProceduralUnit unit{int32_t(topology), vertexCount, instanceCount};
        WriteCommand(kGfxCmdDrawProcedural);
        WriteGfxUnit(Stream(), unit);
    }
    else
        m_BackendDevice->DrawProcedural(topology, vertexCount, instanceCount);
}

// ---- Render surfaces ----

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdResolveColorSurface);
        // The client's records are sent and translated during playback. The order, source before
        // destination, is the only thing that tells them apart in the stream.
        WritePointer(source.object);
        WritePointer(destination.object);
    }
    else
        m_BackendDevice->ResolveColorSurface(RenderSurfaceHandle(GetBackendSurface(source.object)),
            RenderSurfaceHandle(GetBackendSurface(destination.object)));
}

void GfxDeviceClient::DiscardSurfaceContents(RenderSurfaceHandle surface)
{
    // The record changes immediately, so code on this thread sees the new load action even though
    // the discard itself is still in the stream.
    if (surface.object != nullptr)
        surface.object->loadAction = kSurfaceDontCare;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdDiscardSurfaceContents);
        WritePointer(surface.object);
    }
    else
        m_BackendDevice->DiscardSurfaceContents(RenderSurfaceHandle(GetBackendSurface(surface.object)));
}

RenderSurfaceHandle GfxDeviceClient::GetActiveColorSurface(int32_t index)
{
    // Answered from the mirror that SetRenderTargetsNative keeps. It holds the client's records,
    // not the backend's surfaces, and an index out of range gives an empty handle.
    if (index < 0 || index >= kMaxSupportedRenderTargets)
        return RenderSurfaceHandle();
    return RenderSurfaceHandle(m_ActiveColorSurfaces[index]);
}

RenderSurfaceHandle GfxDeviceClient::GetActiveDepthSurface()
{
    return RenderSurfaceHandle(m_ActiveDepthSurface);
}

int32_t GfxDeviceClient::GetActiveRenderTargetCount()
{
    return m_ActiveColorCount;
}

bool GfxDeviceClient::IsRenderingToBackBuffer()
{
    // Depends on the first colour target alone. Without one the answer is no, even if the backend
    // itself would draw to the back buffer.
    return m_ActiveColorSurfaces[0] != nullptr && m_ActiveColorSurfaces[0]->backBuffer != 0;
}

int32_t GfxDeviceClient::GetCurrentTargetWidth()
{
    // The size comes from the record of the first colour target, so no wait is needed. Zero means
    // that there is no such target.
    const RenderSurfaceBase* surface = m_ActiveColorSurfaces[0];
    if (surface == nullptr)
        return 0;
    return surface->width;
}

int32_t GfxDeviceClient::GetCurrentTargetHeight()
{
    const RenderSurfaceBase* surface = m_ActiveColorSurfaces[0];
    if (surface == nullptr)
        return 0;
    return surface->height;
}

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool colorSurface)
{
    // The record is returned before the backend surface exists. The render thread stores the
    // surface in it when it gets to the command.
    ClientRenderSurface* record = NewClientSurface(colorSurface);
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdAllocRenderSurface);
        WritePointer(record);
        WriteWord(colorSurface ? 1 : 0);
    }
    else
        record->backend = m_BackendDevice->AllocRenderSurface(colorSurface);
    return record;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // After the command is written the record belongs to the render thread. In direct mode the
    // backend's surface goes first and the record after it, since the record holds the only
    // pointer to it here.
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdDeallocRenderSurface);
        WritePointer(surface);
        return;
    }
    ClientRenderSurface* record = static_cast<ClientRenderSurface*>(surface);
    if (record->backend != nullptr)
        m_BackendDevice->DeallocRenderSurface(record->backend);
    KAVRI_FREE(kMemGfxThread, record);
}

bool GfxDeviceClient::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t colorFormat)
{
    ClientRenderSurface* record = static_cast<ClientRenderSurface*>(surface);
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdCreateColorRenderSurfacePlatform);
        WritePointer(record);
        WriteWord(uint32_t(colorFormat));
        // When the command is only queued the outcome is not known yet, so true means accepted,
        // not created. A real answer is given in direct mode only.
        return true;
    }
    if (record->backend == nullptr)
        return false;
    // The description the caller filled in lives in the client's record. It is copied over the
    // backend's surface first, because the backend creates from its own surface. Just the common
    // part is copied, so the client's extra fields stay out of it.
    std::memcpy(record->backend, static_cast<RenderSurfaceBase*>(record), sizeof(RenderSurfaceBase));
    return m_BackendDevice->CreateColorRenderSurfacePlatform(record->backend, colorFormat);
}

bool GfxDeviceClient::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat)
{
    ClientRenderSurface* record = static_cast<ClientRenderSurface*>(surface);
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdCreateDepthRenderSurfacePlatform);
        WritePointer(record);
        WriteWord(uint32_t(depthFormat));
        return true;
    }
    if (record->backend == nullptr)
        return false;
    std::memcpy(record->backend, static_cast<RenderSurfaceBase*>(record), sizeof(RenderSurfaceBase));
    return m_BackendDevice->CreateDepthRenderSurfacePlatform(record->backend, depthFormat);
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    // Forgets the surface if it is one of the current targets. Otherwise the getters above would
    // go on returning a record whose surface no longer exists. The target count is left as it was.
    for (RenderSurfaceBase*& active : m_ActiveColorSurfaces)
        if (active == surface)
            active = nullptr;
    if (m_ActiveDepthSurface == surface)
        m_ActiveDepthSurface = nullptr;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdDestroyRenderSurfacePlatform);
        WritePointer(surface);
    }
    else if (RenderSurfaceBase* backend = GetBackendSurface(surface))
        m_BackendDevice->DestroyRenderSurfacePlatform(backend);
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    ClientRenderSurface* to = static_cast<ClientRenderSurface*>(destination);
    const ClientRenderSurface* from = static_cast<const ClientRenderSurface*>(source);
    // Copies the description and the two extra fields, but not the backend pointer. Each record
    // thus keeps its own backend surface, and the backend is asked to copy between those.
    std::memcpy(static_cast<RenderSurfaceBase*>(to), static_cast<const RenderSurfaceBase*>(from), sizeof(RenderSurfaceBase));
    to->value = from->value;
    to->reserved = from->reserved;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdCopyRenderSurfaceDesc);
        WritePointer(destination);
        WritePointer(source);
    }
    else if (to->backend != nullptr && from->backend != nullptr)
        m_BackendDevice->CopyRenderSurfaceDesc(to->backend, from->backend);
}

void GfxDeviceClient::SetRenderTargetsNative(const RenderTargetSetup& setup)
{
    // The clamp protects the fixed array of the mirror. Slots from count on are set to null, so
    // targets of an earlier, larger set do not linger: after three targets, a set of one leaves
    // slots 1 and 2 empty.
    const int32_t count = setup.colorCount < kMaxSupportedRenderTargets ? setup.colorCount : kMaxSupportedRenderTargets;
    for (int32_t i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColorSurfaces[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveDepthSurface = setup.depth;
    m_ActiveColorCount = setup.colorCount;
    const RenderSurfaceBase* color = m_ActiveColorSurfaces[0];
    // A mismatch is reported here, where the caller can still be identified, and not on the render
    // thread. The back buffer is left out of the check, and so is a set without colour or depth.
    if (color != nullptr && color->backBuffer == 0 && setup.depth != nullptr &&
        (color->width != setup.depth->width || color->height != setup.depth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetRenderTargets);
        WriteGfxUnit(Stream(), setup);
        SubmitCommands();
        return;
    }
    // The caller's set-up is left as it is and a copy gets the backend's surfaces. Missing
    // surfaces are replaced by the back buffer.
    RenderTargetSetup translated = setup;
    for (int32_t i = 0; i < count; ++i)
        translated.color[i] = BackendSurfaceOrBackBuffer(setup.color[i], true);
    translated.depth = BackendSurfaceOrBackBuffer(setup.depth, false);
    m_BackendDevice->SetRenderTargets(translated);
}

bool GfxDeviceClient::IsTextureSizeSupported(int32_t width, int32_t height) const
{
    // A plain question to the backend on the calling thread. Without a device the base class
    // answers.
    return m_BackendDevice != nullptr ? m_BackendDevice->IsTextureSizeSupported(width, height) : GfxDevice::IsTextureSizeSupported(width, height);
}

// ---- Textures ----

void GfxDeviceClient::UploadTexture2D(TextureID textureID, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width,
    int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags)
{
    if (m_Threaded || m_WriteCommands)
    {
        MarkResourceOp();
        GfxCmdUploadTexture2DUnit unit{textureID, dimension, dataSize, width, height, format, mipCount, uploadFlags, 0};
        WriteCommand(kGfxCmdUploadTexture2D);
        WriteGfxUnit(Stream(), unit);
        // The lowest bit of uploadFlags means that the pixels are passed by address and must stay
        // unchanged until they are used. ReleaseSharedTextureData waits on a fence for this
        // reason.
        WriteBufferData(data, uint32_t(dataSize), (uploadFlags & 1) != 0);
    }
    else
        m_BackendDevice->UploadTexture2D(textureID, dimension, data, dataSize, width, height, format, mipCount, uploadFlags);
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID textureID, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x,
    int32_t y, int32_t width, int32_t height, int32_t format)
{
    if (m_Threaded || m_WriteCommands)
    {
        MarkResourceOp();
        GfxCmdUploadTextureSubData2DUnit unit{textureID, dataSize, mipLevel, x, y, width, height, format};
        WriteCommand(kGfxCmdUploadTextureSubData2D);
        WriteGfxUnit(Stream(), unit);
        // Partial updates have no flag for passing by address, so the pixels are copied and the
        // caller's block is free on return.
        WriteBufferData(data, uint32_t(dataSize), false);
    }
    else
        m_BackendDevice->UploadTextureSubData2D(textureID, data, dataSize, mipLevel, x, y, width, height, format);
}

void GfxDeviceClient::UploadTextureCube(TextureID textureID, const uint8_t* data, int32_t faceDataSize, int32_t size, int32_t format,
    int32_t mipCount, uint32_t uploadFlags)
{
    if (m_Threaded || m_WriteCommands)
    {
        MarkResourceOp();
        GfxCmdUploadTextureCubeUnit unit{textureID, faceDataSize, size, format, mipCount, 0, uploadFlags};
        WriteCommand(kGfxCmdUploadTextureCube);
        WriteGfxUnit(Stream(), unit);
        // The size is given per face and the block holds six of them: 1000 bytes per face make
        // 6000. The unsigned multiplication gives the range of 32 bits without a sign.
        WriteBufferData(data, uint32_t(faceDataSize) * 6u, (uploadFlags & 1) != 0);
    }
    else
        m_BackendDevice->UploadTextureCube(textureID, data, faceDataSize, size, format, mipCount, uploadFlags);
}

void GfxDeviceClient::UploadTexture3D(TextureID textureID, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
    int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags)
{
    if (m_Threaded || m_WriteCommands)
    {
        MarkResourceOp();
        GfxCmdUploadTexture3DUnit unit{textureID, dataSize, width, height, depth, format, mipCount, uploadFlags};
        WriteCommand(kGfxCmdUploadTexture3D);
        WriteGfxUnit(Stream(), unit);
        WriteBufferData(data, uint32_t(dataSize), (uploadFlags & 1) != 0);
    }
    else
        m_BackendDevice->UploadTexture3D(textureID, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
}

void GfxDeviceClient::DeleteTexture(TextureID textureID)
{
    // Jobs that have been scheduled may still record commands that name this texture. They are
    // waited for first, so the deletion comes after them.
    WaitForThreadDevicePendingJobs();
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdDeleteTexture);
        WriteWord(textureID);
    }
    else
        m_BackendDevice->DeleteTexture(textureID);
}

void GfxDeviceClient::CopyTextureFull(TextureID source, TextureID destination)
{
    if (m_Threaded || m_WriteCommands)
    {
        MarkResourceOp();
        WriteCommand(kGfxCmdCopyTextureFull);
        WriteWord(source);
        WriteWord(destination);
    }
    else
        m_BackendDevice->CopyTextureFull(source, destination);
}

void GfxDeviceClient::SetTextureName(TextureID textureID, const char* name)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->SetTextureName(textureID, name);
        return;
    }
    MarkResourceOp();
    const uint32_t length = uint32_t(std::strlen(name != nullptr ? name : "")) + 1;
    WriteCommand(kGfxCmdSetTextureName);
    WriteWord(textureID);
    WriteWord(length);
    WriteBytes(name != nullptr ? name : "", length);
}

// ---- Frames ----

int32_t GfxDeviceClient::IsPresentDeferred()
{
    // With a render thread the present is carried out later in any case, so the backend is not
    // asked.
    return m_Threaded ? 1 : m_BackendDevice->IsPresentDeferred();
}

// Opens the frame in the mirror and on the backend. This is where the main thread is held back: if
// a present is still outstanding it waits for it before the first command of the new frame is
// written.
void GfxDeviceClient::BeginFrame()
{
    m_Builtins.insideFrame = 1;
    m_Builtins.builtinsDirty = 1;
    if (m_WriteCommands)
    {
        // The present throttle: the main thread runs at most one frame ahead of the render thread.
        if (m_PresentPending && m_Worker != nullptr)
        {
            m_Worker->WaitForPresent();
            m_PresentPending = false;
        }
        WriteCommand(kGfxCmdBeginFrame);
    }
    else
        m_BackendDevice->BeginFrame();
    // Refreshed once per frame from the backend, so the value the client answers with can be no
    // older than the start of the frame.
    m_DeviceStateKey = m_BackendDevice->GetDeviceStateKey();
}

void GfxDeviceClient::EndFrame()
{
    // Without a frame the call does nothing, so an end that comes twice does not reach the
    // backend.
    if (!IsInsideFrame())
        return;
    if (m_WriteCommands)
        WriteCommand(kGfxCmdEndFrame);
    else
        m_BackendDevice->EndFrame();
    m_Builtins.insideFrame = 0;
    m_Builtins.builtinsDirty = 1;
    const int32_t mode = GetGfxThreadingMode();
    // The new vertex declarations are merged at the end of the frame, except in the two modes with
    // jobs, where this call leaves the merge to others.
    if (mode != kGfxThreadingModeClientWorkerJobs && mode != kGfxThreadingModeNativeJobs)
        SyncGraphicsJobs();
}

void GfxDeviceClient::PresentFrame()
{
    PresentFrameWithCount(-1);
}

// Presents the frame; a count of -1 means that none was given, which in direct mode selects the
// plain call. In the stream the value is passed on as it is.
void GfxDeviceClient::PresentFrameWithCount(int32_t count)
{
    if (!m_WriteCommands)
    {
        if (count == -1)
            m_BackendDevice->PresentFrame();
        else
            m_BackendDevice->PresentFrameWithCount(count);
        return;
    }
    ++m_PresentCount;
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    // The first word is 1 only for the first present since BeginFrame last waited. BeginFrame
    // waits once however many presents came before it: two presents in a row are written with 1
    // and 0, and one wait follows.
    GfxCmdPresentUnit unit{wasPending ? 0u : 1u, count, m_PresentCount};
    WriteCommand(kGfxCmdPresentFrame);
    WriteGfxUnit(Stream(), unit);
    SubmitCommands();
}

void GfxDeviceClient::NewDynamicGeometryFrame(int32_t frameIndex)
{
    if (m_Threaded && m_WriteCommands)
    {
        WriteCommand(kGfxCmdNewDynamicGeometryFrame);
        WriteWord(uint32_t(frameIndex));
        SubmitCommands();
    }
    else
        m_BackendDevice->NewDynamicGeometryFrame(frameIndex);
}

bool GfxDeviceClient::IsValidState()
{
    // Having no device counts as valid, so HandleInvalidState then has nothing to repair.
    return m_BackendDevice == nullptr || m_BackendDevice->IsValidState();
}

void GfxDeviceClient::Flush()
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdFlush);
        SubmitCommands();
    }
    else
        m_BackendDevice->Flush();
}

void GfxDeviceClient::FinishRendering()
{
    // Waits until the render thread has finished. While a list is recorded nothing happens: the
    // command would not run before the list is played, and a wait for its signal would not end.
    if (m_WriteCommands && m_RecordingDepth == 0)
    {
        WriteCommand(kGfxCmdFinishRendering);
        SubmitCommands();
        m_Worker->WaitForSignal();
    }
    else if (!m_WriteCommands)
        m_BackendDevice->FinishRendering();
}

void GfxDeviceClient::ReleaseSharedMeshData(SharedMeshData* data)
{
    // Buffers created and updated from the mesh's bytes are read by the render thread when it
    // runs the commands queued so far; the bytes must stay until then.
    if (m_Threaded)
        WaitOnCPUFence(InsertCPUFence());
    GfxDevice::ReleaseSharedMeshData(data);
}

void GfxDeviceClient::ReleaseSharedTextureData(SharedTextureData* data)
{
    // The upload commands queued so far read the block's pixels on the render thread.
    if (m_Threaded)
        WaitOnCPUFence(InsertCPUFence());
    GfxDevice::ReleaseSharedTextureData(data);
}

// Marks the current place in the stream and returns its number. The command carries no number:
// client and render thread both count the fences, so the count here must go up exactly once for
// each command.
uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    WriteCommand(kGfxCmdInsertCPUFence);
    SubmitCommands();
    ++m_CPUFence;
    // Zero is skipped when the counter wraps, because it is the answer of a client without a
    // render thread. After 4294967295 comes 1.
    if (m_CPUFence == 0)
        m_CPUFence = 1;
    return m_CPUFence;
}

// Tells which number the next InsertCPUFence will return, with the same step over zero, without
// writing a command. It holds only if no other fence is inserted in between.
uint32_t GfxDeviceClient::GetNextCPUFence()
{
    if (!m_Threaded)
        return 0;
    return m_CPUFence + 1 == 0 ? 1 : m_CPUFence + 1;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded)
        return;
    // The difference is read as a signed number, so the order survives a wrap of the counter. With
    // the counter at 5, fence 6 gives 1 and is refused, as it was not inserted yet; with the
    // counter at 1, fence 4294967295 gives -2 and is accepted as older.
    if (int32_t(fence - m_CPUFence) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    m_Worker->WaitForCPUFence(fence);
}

// Takes the device from the render thread so that this thread can call the backend directly. Calls
// may be nested and must be balanced by ReleaseDeviceFromCurrentThread; only the outermost pair
// does the work.
void GfxDeviceClient::AcquireDeviceOnCurrentThread()
{
    if (!m_Threaded)
        return;
    if (++m_AcquireCount > 1)
        return;
    StreamRingBuffer* saved = m_CurrentStream;
    // The request goes to the main stream even during a recording, since the recording would not
    // be read before its end. The stream in use is restored right after it.
    m_CurrentStream = m_Contexts[0].stream;
    WriteCommand(kGfxCmdAcquireDeviceOnCurrentThread);
    SubmitCommands();
    m_CurrentStream = saved;
    // The signal says that the render thread has run everything queued before and has let go of
    // the device. Taking it over earlier would have two threads use it at once.
    if (!m_SharedWorker)
        m_Worker->WaitForSignal();
    m_BackendDevice->AcquireDeviceOnCurrentThread();
    SetBackendGfxDeviceOwnerThread(Thread::GetCurrentThreadID());
    // Last step: from now on every operation that tests this flag goes straight to the backend,
    // until the matching release.
    m_WriteCommands = false;
}

void GfxDeviceClient::ReleaseDeviceFromCurrentThread()
{
    if (!m_Threaded)
        return;
    // Only the last release goes on: a count of 2 drops to 1 and returns, a count of 1 drops to 0
    // and gives the device back.
    if (m_AcquireCount-- >= 2)
        return;
    // This thread lets go first and sends the command second. In the reverse order the render
    // thread could take the device while it is still bound here.
    m_BackendDevice->ReleaseDeviceFromCurrentThread();
    // Must come before the command below in effect: from this point the operations of this client
    // are queued again and so run after the device has returned.
    m_WriteCommands = true;
    StreamRingBuffer* saved = m_CurrentStream;
    m_CurrentStream = m_Contexts[0].stream;
    WriteCommand(kGfxCmdReleaseDeviceFromCurrentThread);
    SubmitCommands();
    m_CurrentStream = saved;
    if (!m_SharedWorker)
        m_Worker->WaitForSignal();
}

bool GfxDeviceClient::CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32)
{
    if (!m_WriteCommands)
        return m_BackendDevice->CaptureScreenshot(x, y, width, height, rgba32);
    if (m_RecordingDepth != 0)
    {
        // The answer would come only when the list is played: refused.
        ErrorString("CaptureScreenshot cannot be recorded into a display list");
        return false;
    }
    uint8_t result = 0;
    // The unit holds the addresses of the caller's pixels and of the local result. Both stay valid
    // because this call does not return before the signal, so the wait must not be removed or
    // postponed.
    GfxCmdCaptureScreenshotUnit unit{x, y, width, height, rgba32, &result};
    WriteCommand(kGfxCmdCaptureScreenshot);
    WriteGfxUnit(Stream(), unit);
    SubmitCommands();
    m_Worker->WaitForSignal();
    return result != 0;
}

bool GfxDeviceClient::ReadPixels(const RectInt& rect, uint8_t* destination, int32_t destinationBytes)
{
    if (!m_WriteCommands)
        return m_BackendDevice->ReadPixels(rect, destination, destinationBytes);
    if (m_RecordingDepth != 0)
    {
        ErrorString("ReadPixels cannot be recorded into a display list");
        return false;
    }
    uint8_t result = 0;
    // Works like CaptureScreenshot: the render thread writes the pixels and the result through
    // these addresses while this thread waits for it.
    GfxCmdReadPixelsUnit unit{rect, destination, destinationBytes, &result};
    WriteCommand(kGfxCmdReadPixels);
    WriteGfxUnit(Stream(), unit);
    SubmitCommands();
    m_Worker->WaitForSignal();
    return result != 0;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y, int32_t width,
    int32_t height)
{
    // Borrowed rather than recorded: the grab is rare and reads the current frame.
    if (m_WriteCommands)
    {
        // While the device is borrowed, commands queued so far have run, so the grab sees the
        // frame as it is at this point. The surfaces can be translated here, because their
        // creations have run too.
        AcquireDeviceOnCurrentThread();
        m_BackendDevice->GrabIntoRenderTexture(RenderSurfaceHandle(GetBackendSurface(color.object)),
            RenderSurfaceHandle(GetBackendSurface(depth.object)), x, y, width, height);
        ReleaseDeviceFromCurrentThread();
        return;
    }
    m_BackendDevice->GrabIntoRenderTexture(RenderSurfaceHandle(GetBackendSurface(color.object)),
        RenderSurfaceHandle(GetBackendSurface(depth.object)), x, y, width, height);
}

// ---- Statistics ----

void GfxDeviceClient::ResetFrameStats()
{
    // There are two sets of counters, the client's and the backend's. Each of the statistics
    // methods changes both, in the order of the stream for the latter.
    GfxDevice::ResetFrameStats();
    if (m_WriteCommands)
        WriteCommand(kGfxCmdResetFrameStats);
    else
        m_BackendDevice->ResetFrameStats();
}

void GfxDeviceClient::BeginFrameStats()
{
    GfxDevice::BeginFrameStats();
    if (m_WriteCommands)
    {
        // The waiting time is counted per frame, so it starts at zero together with the client's
        // statistics.
        s_WriterWaitTotal.store(0, std::memory_order_relaxed);
        WriteCommand(kGfxCmdBeginFrameStats);
    }
    else
        m_BackendDevice->BeginFrameStats();
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    if (m_WriteCommands)
    {
        // Waiting for ring space is not work of the main thread, so it is taken off. Microseconds
        // times 1000 are nanoseconds, and times 1e-9 seconds: 2500 microseconds take off 0.0025.
        m_CurrentStats.renderTime -= double(s_WriterWaitTotal.load(std::memory_order_relaxed)) * 1000.0 * 1e-9;
        WriteCommand(kGfxCmdEndFrameStats);
    }
    else
        m_BackendDevice->EndFrameStats();
}

void GfxDeviceClient::SaveFrameStats()
{
    GfxDevice::SaveFrameStats();
    if (m_WriteCommands)
        WriteCommand(kGfxCmdSaveFrameStats);
    else
        m_BackendDevice->SaveFrameStats();
}

void GfxDeviceClient::RestoreFrameStats()
{
    GfxDevice::RestoreFrameStats();
    if (m_WriteCommands)
        WriteCommand(kGfxCmdRestoreFrameStats);
    else
        m_BackendDevice->RestoreFrameStats();
}

void GfxDeviceClient::SynchronizeFrameStats()
{
    if (m_Threaded)
    {
        // A copy taken under the worker's mutex: the 64-bit counters are never read torn.
        m_Worker->GetFrameStats(m_CurrentStats);
        // The command follows the copy, so what it brings about on the render thread is not yet in
        // the numbers just taken. They describe an earlier point of the stream.
        WriteCommand(kGfxCmdSynchronizeFrameStats);
        return;
    }
    m_CurrentStats = m_BackendDevice->GetFrameStats();
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    // The two values are kept because ReapplyRenderState sends them again after other streams have
    // run.
    m_Builtins.globalDepthBias = bias;
    m_Builtins.globalSlopeDepthBias = slopeBias;
    m_Builtins.builtinsDirty = 1;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetGlobalDepthBias);
        WriteGfxUnit(Stream(), bias);
        WriteGfxUnit(Stream(), slopeBias);
    }
    else
        m_BackendDevice->SetGlobalDepthBias(bias, slopeBias);
}

int32_t GfxDeviceClient::GetDefaultColorFormat() const
{
    return m_BackendDevice != nullptr ? m_BackendDevice->GetDefaultColorFormat() : GfxDevice::GetDefaultColorFormat();
}

int32_t GfxDeviceClient::GetDefaultHDRColorFormat() const
{
    return m_BackendDevice != nullptr ? m_BackendDevice->GetDefaultHDRColorFormat() : GfxDevice::GetDefaultHDRColorFormat();
}

void* GfxDeviceClient::GetNativeGfxDevice()
{
    // The native device is read while the render thread has let go of it. The calls nest, so this
    // also works for a caller that has borrowed the device already.
    AcquireDeviceOnCurrentThread();
    void* native = m_BackendDevice->GetNativeGfxDevice();
    ReleaseDeviceFromCurrentThread();
    return native;
}

// ---- Plug-in events ----

void GfxDeviceClient::InsertCallbackWithData(GfxPluginEventWithDataCallback callback, int32_t eventId, void* data)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdInsertCallbackWithData);
        WritePointer(reinterpret_cast<const void*>(callback));
        WriteWord(uint32_t(eventId));
        // This word is the size of data lying in the stream. Zero means that none does and that
        // the pointer behind it is passed on; IssuePluginCustomBlit uses the same command with a
        // size and the bytes instead.
        WriteWord(0);
        WritePointer(data);
        SubmitCommands();
    }
    else
        m_BackendDevice->InsertCallbackWithData(callback, eventId, data);
}

void GfxDeviceClient::IssuePluginEvent(GfxPluginEventCallback callback, int32_t eventId)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdIssuePluginEvent);
        WritePointer(reinterpret_cast<const void*>(callback));
        WriteWord(uint32_t(eventId));
    }
    else
        m_BackendDevice->IssuePluginEvent(callback, eventId);
}

DynamicGeometryBuffer* GfxDeviceClient::CreateDynamicGeometryBuffer()
{
    // The buffer gets this client, through which it records its chunks and draws.
    return KAVRI_NEW(ClientDynamicGeometryBuffer, m_MemLabel)(*this);
}

void GfxDeviceClient::RecordDynamicGeometryChunk(uint32_t vertexStride, uint32_t indexStride, uint32_t vertexCount, uint32_t indexCount,
    int32_t topology, const DynamicGeometryChunk& chunk, const void* vertices, const void* indices)
{
    // Vertices and indices follow the unit as separate blocks. Their sizes are products of count
    // and stride from that same unit, 100 vertices of 32 bytes making 3200, so no sizes are
    // written.
    GfxCmdDynamicGeometryChunkUnit unit{vertexStride, indexStride, vertexCount, indexCount, topology, chunk};
    WriteCommand(kGfxCmdDynamicGeometryChunk);
    WriteGfxUnit(Stream(), unit);
    Stream().WriteLargeData(vertices, vertexCount * vertexStride, 4, kGfxStreamPieceSize);
    if (indexCount > 0)
        Stream().WriteLargeData(indices, indexCount * indexStride, 4, kGfxStreamPieceSize);
    SubmitCommands();
}

void GfxDeviceClient::RecordDynamicGeometryDraw(const DynamicGeometryChunk& chunk, uint32_t channelMask, uint32_t formatChannels,
    VertexDeclaration* declaration, const DynamicChunkRange* ranges, int32_t rangeCount)
{
    // A missing list or a negative count becomes a draw without ranges. The unit then says zero
    // and no block follows, so the stream stays readable.
    if (rangeCount < 0 || ranges == nullptr)
        rangeCount = 0;
    GfxCmdDynamicGeometryDrawUnit unit{channelMask, formatChannels, declaration, chunk, rangeCount};
    WriteCommand(kGfxCmdDynamicGeometryDraw);
    WriteGfxUnit(Stream(), unit);
    if (rangeCount > 0)
        WriteBytes(ranges, uint32_t(sizeof(DynamicChunkRange)) * uint32_t(rangeCount));
    SubmitCommands();
}

void GfxDeviceClient::DrawDynamicGeometryDirect(const DynamicGeometryChunk& chunk, uint32_t channelMask, uint32_t formatChannels,
    VertexDeclaration* declaration, const DynamicChunkRange* ranges, int32_t rangeCount)
{
    // The backend's own buffer draws the chunk, so the chunk must have been made by it. The
    // client's declaration is exchanged for the backend's first.
    DynamicGeometryBuffer* buffer = m_BackendDevice != nullptr ? m_BackendDevice->GetDynamicGeometryBuffer() : nullptr;
    if (buffer == nullptr)
        return;
    VertexDeclaration* backendDeclaration = GetBackendDeclaration(declaration);
    buffer->DrawChunk(chunk, channelMask, formatChannels, backendDeclaration, ranges, rangeCount);
}

// ---- Geometry jobs ----

void GfxDeviceClient::ScheduleGeometryJobs(JobFunction function, const GeometryJobRequest* requests, int32_t count)
{
    if (!m_WriteCommands)
    {
        GfxDevice::ScheduleGeometryJobs(function, requests, count);
        return;
    }
    // With nothing to schedule no command is written, so the reader can rely on at least one
    // entry.
    if (count <= 0 || requests == nullptr)
        return;
    const GfxCmdScheduleGeometryJobsUnit unit{function, count};
    WriteCommand(kGfxCmdScheduleGeometryJobs);
    WriteGfxUnit(Stream(), unit);
    for (int32_t i = 0; i < count; ++i)
    {
        // A copy is sent because the output pointer is cleared for recordings. The caller's array
        // of requests itself is not changed, though the output records it points to are.
        GeometryJobRequest entry = requests[i];
        GeometryJobOutput* output = entry.output;
        // The caller's record is the job's user data (its first four words take the mapped
        // pointers and sizes), so the render thread writes into it and hands it to the job, which
        // is where the job finds what else its caller put behind those words. It reads nothing
        // until then. A display list replays later than its caller's record lives: its jobs get
        // a record of the render thread's.
        if (output != nullptr)
            *output = GeometryJobOutput{nullptr, nullptr, entry.vertexSize, entry.indexSize};
        if (m_RecordingDisplayList)
            entry.output = nullptr;
        WriteGfxUnit(Stream(), entry);
    }
    SubmitCommands();
}

// The vertex and index memory can be mapped only on the render thread, so the jobs are started
// there. The caller gets a handle for the chunk immediately and can already record draws with it.
void GfxDeviceClient::ScheduleDynamicGeometryJobs(JobForEachFunction function, JobFunction combine, GeometryJobsScheduledCallback done,
    DynamicGeometryJobRequest* requests, int32_t count, int32_t topology, DynamicGeometryChunk& outChunk)
{
    if (!m_WriteCommands)
    {
        GfxDevice::ScheduleDynamicGeometryJobs(function, combine, done, requests, count, topology, outChunk);
        return;
    }
    if (count < 0 || requests == nullptr)
        count = 0;
    ClientDynamicGeometryBuffer* buffer = static_cast<ClientDynamicGeometryBuffer*>(GetDynamicGeometryBuffer());
    // Measured here only to learn whether the requests need any memory. If they do not, or if
    // there is no buffer, the chunk gets the id -1, which marks it as empty.
    const DynamicGeometryLayout layout = MeasureDynamicGeometryRequests(requests, count, nullptr);
    outChunk = buffer != nullptr ? buffer->NewChunkHandle() : DynamicGeometryChunk{nullptr, nullptr, -1, 0};
    if (buffer == nullptr || !layout.NeedsChunk())
        outChunk.id = -1;
    // With a combine function the requests are the jobs' (it releases them), as on every device.
    const bool owned = combine != nullptr;
    if (owned)
        MarkResourceOp();
    // With a combine function the address of the requests is sent and the array belongs to the
    // jobs. Otherwise the pointer is null and a copy of the array follows the unit.
    const GfxCmdScheduleDynamicGeometryJobsUnit unit{function, combine, done, count, owned ? requests : nullptr, topology, outChunk};
    WriteCommand(kGfxCmdScheduleDynamicGeometryJobs);
    WriteGfxUnit(Stream(), unit);
    if (!owned && count > 0)
    {
        WriteBufferData(requests, uint32_t(sizeof(DynamicGeometryJobRequest)) * uint32_t(count), false);
        // The write pointers are known only to the render thread. They are cleared in the caller's
        // array so that nobody takes old values for mapped memory.
        for (int32_t i = 0; i < count; ++i)
            requests[i].vertexWrite = requests[i].indexWrite = nullptr;
    }
    SubmitCommands();
    if (outChunk.id >= 0)
        buffer->NoteJobChunk();
}

void GfxDeviceClient::EndGeometryJob(uint32_t geometryJobHandle)
{
    // A handle that is not valid any more, or a client in direct mode, is left to the base class.
    // Nothing is written in that case.
    if (!m_WriteCommands || !m_GeometryJobIds.IsValidHandle(geometryJobHandle))
    {
        GfxDevice::EndGeometryJob(geometryJobHandle);
        return;
    }
    // Frees the handle (and ends a job scheduled here while commands were not written).
    GfxDevice::EndGeometryJob(geometryJobHandle);
    WriteCommand(kGfxCmdEndGeometryJob);
    // The render thread keeps its jobs by slot, so the version bits of the handle are masked off.
    // The slot is free again here, but a job that takes it over is scheduled by a later command,
    // so the two do not meet.
    WriteWord(geometryJobHandle & VersionedIndexPool::kIndexMask);
    SubmitCommands();
}

void GfxDeviceClient::EndGeometryJobFrame()
{
    GfxDevice::EndGeometryJobFrame();
    // A secondary client's stream may be over when it is destroyed; the main client's frame end
    // covers every job the render thread scheduled.
    if (!m_WriteCommands || (m_SharedWorker && m_Destroying))
        return;
    WriteCommand(kGfxCmdEndGeometryJobFrame);
    SubmitCommands();
}

// ---- Sparse textures ----

SparseTextureTileSize GfxDeviceClient::CreateSparseTexture(TextureID textureID, int32_t width, int32_t height, int32_t format,
    int32_t mipCount)
{
    if (!m_WriteCommands)
        return m_BackendDevice->CreateSparseTexture(textureID, width, height, format, mipCount);
    // The tile size is the answer of the backend, and a recording or a job stream is played too
    // late to give it. The caller gets a size of 1 by 1 along with the error.
    if (m_RecordingDepth != 0 || m_SharedWorker)
    {
        ErrorString("CreateSparseTexture cannot be recorded into a display list or a job stream");
        return SparseTextureTileSize{1, 1};
    }
    SparseTextureTileSize result{1, 1};
    // The render thread writes through the address of the local result, which the wait below keeps
    // alive. The 1 by 1 set beforehand remains if it writes nothing.
    const GfxCmdQueryTextureAllocationUnit unit{textureID, width, height, format, mipCount, &result};
    WriteCommand(kGfxCmdQueryTextureAllocation);
    WriteGfxUnit(Stream(), unit);
    SubmitCommands();
    m_Worker->WaitForSignal();
    return result;
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID textureID, int32_t tileX, int32_t tileY, int32_t mipLevel, const uint8_t* data,
    int32_t dataSize, int32_t rowBytes)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->UploadSparseTextureTile(textureID, tileX, tileY, mipLevel, data, dataSize, rowBytes);
        return;
    }
    MarkResourceOp();
    // Pixels are sent by copy. The last word says whether the caller gave any, since the size
    // alone does not tell a missing block from an empty one.
    const GfxCmdUpdateTextureDataUnit unit{textureID, tileX, tileY, mipLevel, dataSize, rowBytes, data != nullptr ? 1u : 0u};
    WriteCommand(kGfxCmdUpdateTextureData);
    WriteGfxUnit(Stream(), unit);
    if (data != nullptr && dataSize > 0)
        WriteBufferData(data, uint32_t(dataSize), false);
    SubmitCommands();
}

// ---- Timer queries ----

void ClientTimerQuery::Measure()
{
    // The query is only a record that knows its client. The client decides whether the measurement
    // is queued or made on the backend's query right away.
    client->MeasureTimerQuery(*this);
}

uint64_t ClientTimerQuery::GetElapsed(uint32_t flags)
{
    return client->GetTimerQueryElapsed(*this, flags);
}

GfxTimerQuery* GfxDeviceClient::CreateTimerQuery()
{
    if (!m_WriteCommands)
    {
        GfxTimerQuery* backend = m_BackendDevice->CreateTimerQuery();
        // In direct mode a backend without timer queries shows at once as a null result. In
        // threaded mode the record is returned before that is known, so its backend query can be
        // null and is checked at each direct use.
        if (backend == nullptr)
            return nullptr;
        ClientTimerQuery* record = KAVRI_NEW(ClientTimerQuery, kMemGfxThread)(*this);
        record->backend = backend;
        return record;
    }
    MarkResourceOp();
    ClientTimerQuery* record = KAVRI_NEW(ClientTimerQuery, kMemGfxThread)(*this);
    WriteCommand(kGfxCmdCreateTimerQuery);
    WritePointer(record);
    SubmitCommands();
    return record;
}

void GfxDeviceClient::DeleteTimerQuery(GfxTimerQuery* query)
{
    if (query == nullptr)
        return;
    ClientTimerQuery* record = static_cast<ClientTimerQuery*>(query);
    if (!m_WriteCommands)
    {
        // The backend's query goes before the record that holds its pointer. A record whose query
        // was not created is simply deleted.
        if (record->backend != nullptr)
            m_BackendDevice->DeleteTimerQuery(record->backend);
        KAVRI_DELETE(record, kMemGfxThread);
        return;
    }
    // The render thread deletes the backend's query and the record.
    MarkResourceOp();
    WriteCommand(kGfxCmdDeleteTimerQuery);
    WritePointer(record);
    SubmitCommands();
}

void GfxDeviceClient::BeginTimerQueries()
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->BeginTimerQueries();
        return;
    }
    WriteCommand(kGfxCmdBeginTimerQueries);
    SubmitCommands();
}

void GfxDeviceClient::EndTimerQueries()
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->EndTimerQueries();
        return;
    }
    WriteCommand(kGfxCmdEndTimerQueries);
    SubmitCommands();
}

void GfxDeviceClient::MeasureTimerQuery(ClientTimerQuery& query)
{
    if (!m_WriteCommands)
    {
        // Measuring without a backend query does nothing; GetTimerQueryElapsed then gives the
        // value for no result.
        if (query.backend != nullptr)
            query.backend->Measure();
        return;
    }
    WriteCommand(kGfxCmdMeasureTimerQuery);
    WritePointer(&query);
    SubmitCommands();
}

uint64_t GfxDeviceClient::GetTimerQueryElapsed(ClientTimerQuery& query, uint32_t flags)
{
    // All bits set stand for no result. The same value is returned for a missing query, a refused
    // call and an answer the backend did not fill in.
    if (!m_WriteCommands)
        return query.backend != nullptr ? query.backend->GetElapsed(flags) : ~uint64_t(0);
    if (m_RecordingDepth != 0 || m_SharedWorker)
    {
        ErrorString("GetElapsed of a timer query cannot be recorded into a display list or a job stream");
        return ~uint64_t(0);
    }
    uint64_t result = ~uint64_t(0);
    // The answer is written into the local variable, so this call waits for the render thread to
    // catch up. That makes it costly in the middle of a frame.
    const GfxCmdGetTimerQueryElapsedUnit unit{&query, flags, &result};
    WriteCommand(kGfxCmdGetTimerQueryElapsed);
    WriteGfxUnit(Stream(), unit);
    SubmitCommands();
    m_Worker->WaitForSignal();
    return result;
}

// ---- Indirect draws ----

void GfxDeviceClient::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
    VertexDeclaration* declaration, uint32_t unused, GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t byteOffset)
{
    enum { kMaxStreams = 8 };
    // The count is held between 0 and 8, so both the reservation and the local array below are
    // large enough.
    if (streamCount < 0)
        streamCount = 0;
    if (streamCount > kMaxStreams)
        streamCount = kMaxStreams;
    if (m_Threaded && m_WriteCommands)
    {
        // The argument buffer is sent as a client record like the others. Its contents are read on
        // the device, so the number of vertices is not known here.
        GfxCmdDrawBuffersIndirectUnit unit{indexBuffer, streamCount, declaration, unused, int32_t(topology), arguments, byteOffset};
        WriteCommand(kGfxCmdDrawBuffersIndirect);
        WriteGfxUnit(Stream(), unit);
        if (streamCount != 0)
        {
            void* entries = Stream().WriteReserve(uint32_t(sizeof(GfxCmdStreamEntry)) * uint32_t(streamCount), 4);
            for (int32_t i = 0; entries != nullptr && i < streamCount; ++i)
            {
                GfxCmdStreamEntry entry{streams[i].buffer, streams[i].stride};
                std::memcpy(static_cast<GfxCmdStreamEntry*>(entries) + i, &entry, sizeof(entry));
            }
        }
        SubmitCommands();
        return;
    }
    VertexStreamSource backendStreams[kMaxStreams];
    const int32_t count = streamCount;
    for (int32_t i = 0; i < count; ++i)
        backendStreams[i] = VertexStreamSource{GetBackendBuffer(streams[i].buffer), streams[i].stride};
    VertexDeclaration* backendDeclaration = GetBackendDeclaration(declaration);
    m_BackendDevice->DrawBuffersIndirect(GetBackendBuffer(indexBuffer), backendStreams, count, backendDeclaration, unused, topology,
        GetBackendBuffer(arguments), byteOffset);
}

void GfxDeviceClient::DrawProceduralIndirect(GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t byteOffset)
{
    if (m_WriteCommands)
    {
        // The operands are written one by one here, without a unit. The reader has to take them in
        // this order: topology, arguments, byte offset.
        WriteCommand(kGfxCmdDrawProceduralIndirect);
        WriteWord(uint32_t(topology));
        WritePointer(arguments);
        WriteWord(byteOffset);
    }
    else
        m_BackendDevice->DrawProceduralIndirect(topology, GetBackendBuffer(arguments), byteOffset);
}

void GfxDeviceClient::DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount,
    int32_t firstIndex)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdDrawProceduralIndexed);
        WriteWord(uint32_t(topology));
        WritePointer(indexBuffer);
        WriteWord(uint32_t(indexCount));
        WriteWord(uint32_t(instanceCount));
        WriteWord(uint32_t(firstIndex));
    }
    else
        m_BackendDevice->DrawProceduralIndexed(topology, GetBackendBuffer(indexBuffer), indexCount, instanceCount, firstIndex);
}

void GfxDeviceClient::DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t byteOffset)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdDrawProceduralIndexedIndirect);
        WriteWord(uint32_t(topology));
        WritePointer(indexBuffer);
        WritePointer(arguments);
        WriteWord(byteOffset);
    }
    else
        m_BackendDevice->DrawProceduralIndexedIndirect(topology, GetBackendBuffer(indexBuffer), GetBackendBuffer(arguments), byteOffset);
}

// ---- Surface hints, aliases and names ----

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (m_WriteCommands)
    {
        GfxCmdSurfacePairUnit unit{color.object, depth.object};
        WriteCommand(kGfxCmdResolveDepthIntoTexture);
        WriteGfxUnit(Stream(), unit);
    }
    else
        m_BackendDevice->ResolveDepthIntoTexture(RenderSurfaceHandle(GetBackendSurface(color.object)),
            RenderSurfaceHandle(GetBackendSurface(depth.object)));
}

void GfxDeviceClient::HintColorSurfaceReleased(RenderSurfaceBase* surface, bool flag)
{
    if (m_WriteCommands)
        WriteSurfaceCommand(kGfxCmdHintColorSurfaceReleased, surface, flag ? 1 : 0, false);
    else
        m_BackendDevice->HintColorSurfaceReleased(GetBackendSurface(surface), flag);
}

void GfxDeviceClient::HintDepthSurfaceReleased(RenderSurfaceBase* surface, bool flag)
{
    if (m_WriteCommands)
        WriteSurfaceCommand(kGfxCmdHintDepthSurfaceReleased, surface, flag ? 1 : 0, false);
    else
        m_BackendDevice->HintDepthSurfaceReleased(GetBackendSurface(surface), flag);
}

void GfxDeviceClient::SetSurfaceDynamicallyScalable(RenderSurfaceBase* surface, bool scalable)
{
    if (m_WriteCommands)
    {
        // Nothing is published yet, because one more word belongs to this command.
        WriteSurfaceCommand(kGfxCmdSetSurfaceDynamicallyScalable, surface, scalable ? 1 : 0, false);
        WriteWord(0);
    }
    else
        m_BackendDevice->SetSurfaceDynamicallyScalable(GetBackendSurface(surface), scalable);
}

void GfxDeviceClient::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID oldTextureID)
{
    if (m_WriteCommands)
    {
        // The old id goes along as the word; the new one is in the surface's record, which the
        // render thread reads when it plays the command.
        WriteSurfaceCommand(kGfxCmdAliasRenderSurfacePlatform, surface, oldTextureID, false);
        return;
    }
    RenderSurfaceBase* backend = GetBackendSurface(surface);
    if (backend == nullptr)
        return;
    // The alias's new texture id lives in the client record: the backend surface learns it first.
    std::memcpy(backend, surface, sizeof(RenderSurfaceBase));
    m_BackendDevice->AliasRenderSurfacePlatform(backend, oldTextureID);
}

void GfxDeviceClient::SetSurfaceResolveHint(RenderSurfaceBase* surface, int32_t flags)
{
    if (m_WriteCommands)
    {
        GfxCmdSurfaceValueUnit unit{surface, flags};
        WriteCommand(kGfxCmdSetSurfaceResolveHint);
        WriteGfxUnit(Stream(), unit);
    }
    else
        m_BackendDevice->SetSurfaceResolveHint(GetBackendSurface(surface), flags);
}

void GfxDeviceClient::ReleaseNativeSurfaceHint(int32_t value)
{
    RecordOrCallWord(kGfxCmdReleaseNativeSurfaceHint, value, &GfxDevice::ReleaseNativeSurfaceHint);
}

void GfxDeviceClient::GenerateMips(RenderSurfaceBase* surface)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdGenerateMips);
        WritePointer(surface);
    }
    else
        m_BackendDevice->GenerateMips(GetBackendSurface(surface));
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->SetRenderSurfaceName(GetBackendSurface(surface), name);
        return;
    }
    // The text is copied into the stream, so the caller's string need not live on. As a resource
    // operation it also keeps the recording around it from being kept.
    MarkResourceOp();
    WriteCommand(kGfxCmdSetRenderSurfaceName);
    WritePointer(surface);
    WriteName(name);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->SetBufferName(GetBackendBuffer(buffer), name);
        return;
    }
    MarkResourceOp();
    WriteCommand(kGfxCmdSetBufferName);
    WritePointer(buffer);
    WriteName(name);
}

// ---- Texture arrays and copies ----

void GfxDeviceClient::UploadTexture2DArray(TextureID textureID, const uint8_t* data, int32_t sliceSize, int32_t width, int32_t height,
    int32_t sliceCount, int32_t format, int32_t mipCount, uint32_t uploadFlags)
{
    if (m_Threaded || m_WriteCommands)
    {
        MarkResourceOp();
        GfxCmdUploadTexture2DArrayUnit unit{textureID, sliceSize, width, height, sliceCount, format, mipCount, uploadFlags};
        WriteCommand(kGfxCmdUploadTexture2DArray);
        WriteGfxUnit(Stream(), unit);
        // One block holds all slices one after the other: 4 slices of 1000 bytes make 4000. The
        // lowest bit of uploadFlags again selects passing by address.
        WriteBufferData(data, uint32_t(sliceSize) * uint32_t(sliceCount), (uploadFlags & 1) != 0);
    }
    else
        m_BackendDevice->UploadTexture2DArray(textureID, data, sliceSize, width, height, sliceCount, format, mipCount, uploadFlags);
}

void GfxDeviceClient::UploadTextureCubeArray(TextureID textureID, const uint8_t* data, int32_t sliceSize, int32_t width, int32_t height,
    int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t uploadFlags)
{
    if (m_Threaded || m_WriteCommands)
    {
        MarkResourceOp();
        // Faces of a cube are square, so the width alone describes them.
        GfxCmdUploadTextureCubeArrayUnit unit{textureID, sliceSize, width, cubeCount, format, mipCount, uploadFlags};
        WriteCommand(kGfxCmdUploadTextureCubeArray);
        WriteGfxUnit(Stream(), unit);
        // The block holds six faces for each cube: with 1024 bytes per face and 2 cubes that is
        // 12288.
        WriteBufferData(data, uint32_t(sliceSize) * 6u * uint32_t(cubeCount), (uploadFlags & 1) != 0);
    }
    else
        m_BackendDevice->UploadTextureCubeArray(textureID, data, sliceSize, width, width, cubeCount, format, mipCount, uploadFlags);
    (void)height;
}

void GfxDeviceClient::CopyTextureSlice(TextureID source, int32_t sourceElement, int32_t sourceMip, TextureID destination,
    int32_t destinationElement, int32_t destinationMip)
{
    if (m_Threaded || m_WriteCommands)
    {
        MarkResourceOp();
        GfxCmdCopyTextureSliceUnit unit{source, sourceElement, sourceMip, destination, destinationElement, destinationMip, {0, 0}};
        WriteCommand(kGfxCmdCopyTextureSlice);
        WriteGfxUnit(Stream(), unit);
    }
    else
        m_BackendDevice->CopyTextureSlice(source, sourceElement, sourceMip, destination, destinationElement, destinationMip);
}

void GfxDeviceClient::CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
    int32_t width, int32_t height, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
    int32_t destinationY)
{
    if (m_Threaded || m_WriteCommands)
    {
        MarkResourceOp();
        GfxCmdCopyTextureRegionUnit unit{source, sourceElement, sourceMip, sourceX, sourceY, width, height, destination,
            destinationElement, destinationMip, destinationX, destinationY, {0, 0}};
        WriteCommand(kGfxCmdCopyTextureRegion);
        WriteGfxUnit(Stream(), unit);
    }
    else
        m_BackendDevice->CopyTextureRegion(source, sourceElement, sourceMip, sourceX, sourceY, width, height, destination,
            destinationElement, destinationMip, destinationX, destinationY);
}

// A native texture's registration changes what its id names for every later command, so a
// recording that holds one is not kept.
void GfxDeviceClient::RegisterNativeTexture(TextureID textureID, void* nativeTexture, int32_t dimension)
{
    if (m_Threaded || m_WriteCommands)
    {
        MarkResourceOp();
        GfxCmdRegisterNativeTextureUnit unit{textureID, nativeTexture, dimension};
        WriteCommand(kGfxCmdRegisterNativeTexture);
        WriteGfxUnit(Stream(), unit);
    }
    else
        m_BackendDevice->RegisterNativeTexture(textureID, nativeTexture, dimension);
}

void GfxDeviceClient::UnregisterNativeTexture(TextureID textureID)
{
    if (m_Threaded || m_WriteCommands)
    {
        MarkResourceOp();
        WriteCommand(kGfxCmdUnregisterNativeTexture);
        WriteWord(textureID);
    }
    else
        m_BackendDevice->UnregisterNativeTexture(textureID);
}

// ---- Immediate mode ----

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    // Each vertex is a command of its own and takes the normal, colour and texture coordinates set
    // before it. The order of the calls therefore has to be kept exactly, which the stream does.
    if (!m_WriteCommands)
    {
        m_BackendDevice->ImmediateVertex(x, y, z);
        return;
    }
    WriteCommand(kGfxCmdImmediateVertex);
    WriteGfxUnit(Stream(), GfxCmdImmediateVectorUnit{x, y, z});
    SubmitCommands();
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    // Attributes are not submitted by themselves. The next ImmediateVertex hands them over
    // together with the vertex they belong to.
    if (!m_WriteCommands)
    {
        m_BackendDevice->ImmediateNormal(x, y, z);
        return;
    }
    WriteCommand(kGfxCmdImmediateNormal);
    WriteGfxUnit(Stream(), GfxCmdImmediateVectorUnit{x, y, z});
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->ImmediateColor(r, g, b, a);
        return;
    }
    const float color[4] = {r, g, b, a};
    WriteCommand(kGfxCmdImmediateColor);
    WriteGfxUnit(Stream(), color);
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->ImmediateTexCoordAll(x, y, z);
        return;
    }
    WriteCommand(kGfxCmdImmediateTexCoordAll);
    WriteGfxUnit(Stream(), GfxCmdImmediateVectorUnit{x, y, z});
}

void GfxDeviceClient::ImmediateTexCoord(int32_t unit, float x, float y, float z)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->ImmediateTexCoord(unit, x, y, z);
        return;
    }
    WriteCommand(kGfxCmdImmediateTexCoord);
    WriteGfxUnit(Stream(), GfxCmdImmediateTexCoordUnit{unit, x, y, z});
}

void GfxDeviceClient::ImmediateBegin(int32_t primitiveKind, int32_t channelMask)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->ImmediateBegin(primitiveKind, channelMask);
        return;
    }
    WriteCommand(kGfxCmdImmediateBegin);
    WriteGfxUnit(Stream(), GfxCmdWordPairUnit{primitiveKind, channelMask});
    SubmitCommands();
}

void GfxDeviceClient::ImmediateEnd()
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->ImmediateEnd();
        return;
    }
    WriteCommand(kGfxCmdImmediateEnd);
    SubmitCommands();
}

// ---- Compute ----

void GfxDeviceClient::SetComputeBufferData(GfxBuffer* buffer, const void* data, uint32_t size, uint32_t offset)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->SetComputeBufferData(GetBackendBuffer(buffer), data, size, offset);
        return;
    }
    // The data is copied into the stream, so the caller may change its memory after the call. A
    // recording with such an update is played once and not kept.
    MarkResourceOp();
    WriteCommand(kGfxCmdSetComputeBufferData);
    WritePointer(buffer);
    WriteWord(size);
    WriteWord(offset);
    WriteBufferData(data, size, false);
}

void GfxDeviceClient::GetComputeBufferData(GfxBuffer* buffer, void* destination, uint32_t size, uint32_t offset)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->GetComputeBufferData(GetBackendBuffer(buffer), destination, size, offset);
        return;
    }
    if (m_RecordingDepth != 0 || m_SharedWorker)
    {
        // The answer would come only when the stream is played, after this call returned.
        ErrorString("GetComputeBufferData cannot be recorded into a display list or a job stream");
        return;
    }
    // The render thread writes straight into the caller's memory, which must stay valid until the
    // signal. The wait also means that all commands before this one have been run.
    WriteCommand(kGfxCmdGetComputeBufferData);
    WritePointer(buffer);
    WriteWord(size);
    WriteWord(offset);
    WritePointer(destination);
    SubmitCommands();
    m_Worker->WaitForSignal();
}

void GfxDeviceClient::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetComputeBufferCounterValue);
        WritePointer(buffer);
        WriteWord(value);
    }
    else
        m_BackendDevice->SetComputeBufferCounterValue(GetBackendBuffer(buffer), value);
}

void GfxDeviceClient::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdCopyComputeBufferCount);
        WritePointer(source);
        WritePointer(destination);
        WriteWord(destinationOffset);
    }
    else
        m_BackendDevice->CopyComputeBufferCount(GetBackendBuffer(source), GetBackendBuffer(destination), destinationOffset);
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int32_t index, TextureID textureID)
{
    // The client remembers only that some target has been set, not which one.
    // ClearRandomWriteTargets takes the mark away for all of them together.
    m_RandomWriteTargetsSet = true;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetRandomWriteTargetTexture);
        WriteWord(uint32_t(index));
        WriteWord(textureID);
    }
    else
        m_BackendDevice->SetRandomWriteTargetTexture(index, textureID);
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int32_t index, GfxBuffer* buffer)
{
    m_RandomWriteTargetsSet = true;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetRandomWriteTargetBuffer);
        WriteWord(uint32_t(index));
        WritePointer(buffer);
    }
    else
        m_BackendDevice->SetRandomWriteTargetBuffer(index, GetBackendBuffer(buffer));
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTargetsSet = false;
    if (m_WriteCommands)
        WriteCommand(kGfxCmdClearRandomWriteTargets);
    else
        m_BackendDevice->ClearRandomWriteTargets();
}

bool GfxDeviceClient::HasActiveRandomWriteTarget() const
{
    // Asks for both a target that was set and a device that supports such targets, so setting one
    // on a device without them does not count.
    return m_RandomWriteTargetsSet && GetGraphicsCaps().maxRandomWriteTargets > 0;
}

void GfxDeviceClient::ComputeHint(int32_t hint)
{
    RecordOrCallWord(kGfxCmdComputeHint, hint, &GfxDevice::ComputeHint);
}

// ---- Stereo output ----

void GfxDeviceClient::SetStereoTarget(int32_t eye)
{
    RecordOrCallWord(kGfxCmdSetStereoTarget, eye, &GfxDevice::SetStereoTarget);
}

void GfxDeviceClient::DiscardDepthBuffer(int32_t value)
{
    RecordOrCallWord(kGfxCmdDiscardDepthBuffer, value, &GfxDevice::DiscardDepthBuffer);
}

void GfxDeviceClient::SetStereoMode(int32_t mode)
{
    // The mirror decides whether anything is sent, so a repeated mode costs nothing. It must match
    // the backend, or a needed change would be dropped here.
    if (m_Builtins.stereoMode == mode)
        return;
    m_Builtins.stereoMode = mode;
    m_Builtins.builtinsDirty = 1;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetStereoMode);
        WriteWord(uint32_t(mode));
    }
    else
        m_BackendDevice->SetStereoMode(mode);
}

void GfxDeviceClient::SendVRDeviceEvent(int32_t eventId, int32_t data)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSendVRDeviceEvent);
        WriteGfxUnit(Stream(), GfxCmdWordPairUnit{eventId, data});
    }
    else
        m_BackendDevice->SendVRDeviceEvent(eventId, data);
}

// ---- GPU fences ----

void GfxDeviceClient::CreateGPUFence(uint32_t fence, int32_t stage)
{
    if (m_WriteCommands)
    {
        // A display list may run any number of times: only the stream's own creations are counted.
        if (!m_RecordingDisplayList && m_Worker != nullptr)
            m_Worker->NoteQueuedGPUFence(fence);
        WriteCommand(kGfxCmdCreateGPUFence);
        WriteWord(fence);
        WriteWord(uint32_t(stage));
        SubmitCommands();
    }
    else
        m_BackendDevice->CreateGPUFence(fence, stage);
}

// May be asked from any thread. A fence whose creation is still in the stream has not passed, and
// the backend, which does not know it yet, is not asked. Without a device there is nothing to wait
// for and the answer is true.
bool GfxDeviceClient::HasGPUFencePassed(uint32_t fence)
{
    if (m_Worker != nullptr && m_Worker->IsGPUFenceQueued(fence))
        return false;
    return m_BackendDevice == nullptr || m_BackendDevice->HasGPUFencePassed(fence);
}

void GfxDeviceClient::ReleaseGPUFence(uint32_t fence)
{
    // If the creation is still queued, the worker keeps the release until it has run. Passed on at
    // once, it would reach the backend before the fence exists.
    if (m_Worker != nullptr && m_Worker->DeferGPUFenceRelease(fence))
        return;
    if (m_BackendDevice != nullptr)
        m_BackendDevice->ReleaseGPUFence(fence);
}

void GfxDeviceClient::WaitOnGPUFence(uint32_t fence, int32_t stage)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdWaitOnGPUFence);
        WriteWord(fence);
        WriteWord(uint32_t(stage));
    }
    else
        m_BackendDevice->WaitOnGPUFence(fence, stage);
}

// ---- Samplers, property sheets and constant buffers ----

void GfxDeviceClient::SetSamplers(ShaderStage stage, int32_t count, const int32_t* samplers)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->SetSamplers(stage, count, samplers);
        return;
    }
    // A missing array counts as zero samplers. The unit carries the corrected count, so the reader
    // does not look for a block that was not written.
    const int32_t n = count > 0 && samplers != nullptr ? count : 0;
    WriteCommand(kGfxCmdSetSamplers);
    WriteGfxUnit(Stream(), GfxCmdSetTexturesUnit{int32_t(stage), n});
    if (n != 0)
        WriteBytes(samplers, uint32_t(sizeof(int32_t)) * uint32_t(n));
}

void GfxDeviceClient::SetShaderPropertiesCopied(const PropertySheet& properties)
{
    // An empty sheet would change nothing, so it costs no command.
    if (properties.GetEntryCount() == 0)
        return;
    if (!m_WriteCommands)
    {
        m_BackendDevice->SetShaderPropertiesCopied(properties);
        return;
    }
    // The sheet's flat copy travels as a data block; the render thread reads a sheet over it.
    const uint32_t size = uint32_t(properties.GetFlattenedSize());
    dynamic_array<uint8_t> flat(kMemTempAlloc);
    // The flat copy is made in temporary memory and then written to the stream. The caller may
    // change or delete the sheet once this returns.
    flat.resize_uninitialized(size);
    properties.FlattenTo(flat.data());
    WriteCommand(kGfxCmdSetShaderPropertiesCopied);
    WriteWord(size);
    WriteBufferData(flat.data(), size, false);
}

void GfxDeviceClient::SetShaderPropertiesShared(const PropertySheet* properties)
{
    // Unlike the copied version, this one sends only the address. The reference taken below keeps
    // the sheet alive, but not unchanged, so the caller must not modify it until the render thread
    // has used it.
    if (properties == nullptr || properties->GetEntryCount() == 0)
        return;
    if (!m_WriteCommands)
    {
        m_BackendDevice->SetShaderPropertiesShared(properties);
        return;
    }
    // The render thread drops this reference once the backend has the sheet.
    const_cast<PropertySheet*>(properties)->AddRef();
    WriteCommand(kGfxCmdSetShaderPropertiesShared);
    WritePointer(properties);
}

void GfxDeviceClient::UpdateConstantBuffer(int32_t bufferID, int32_t bindIndex, const void* data, int32_t size)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->UpdateConstantBuffer(bufferID, bindIndex, data, size);
        return;
    }
    // Missing data or a size that is not positive becomes zero bytes, and then no block follows
    // the unit.
    const int32_t bytes = data != nullptr && size > 0 ? size : 0;
    WriteCommand(kGfxCmdUpdateConstantBuffer);
    WriteGfxUnit(Stream(), GfxCmdUpdateConstantBufferUnit{bufferID, bindIndex, bytes});
    if (bytes != 0)
        WriteBufferData(data, uint32_t(bytes), false);
}

void GfxDeviceClient::RemapConstantBuffers(const int32_t* oldBindings, const int32_t* newBindings, int32_t count, int32_t value)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->RemapConstantBuffers(oldBindings, newBindings, count, value);
        return;
    }
    // Each list holds count {name id, size} pairs, as every backend reads them.
    const int32_t n = count > 0 && oldBindings != nullptr && newBindings != nullptr ? count : 0;
    // The old bindings come first, the new ones second, and the single value last. The value is
    // written even when both lists are empty.
    WriteCommand(kGfxCmdRemapConstantBuffers);
    WriteWord(uint32_t(n));
    for (const int32_t* list : {oldBindings, newBindings})
    {
        if (n == 0)
            break;
        WriteBytes(list, uint32_t(kConstantBufferPairBytes) * uint32_t(n));
    }
    WriteWord(uint32_t(value));
}

void GfxDeviceClient::AllocateConstantBufferUpdates(void** outBlocks, uint32_t kind, const int32_t* sizes, int32_t count)
{
    // First half of a pair with UpdateConstantBuffersAfterJob: the jobs fill these blocks and the
    // second call has them uploaded. Both halves must run in the same mode, since the blocks come
    // either from the backend or from this client.
    if (!m_WriteCommands)
    {
        m_BackendDevice->AllocateConstantBufferUpdates(outBlocks, kind, sizes, count);
        return;
    }
    // The render thread frees them after the upload, under the same label.
    for (int32_t i = 0; i < count; ++i)
        outBlocks[i] = sizes[i] > 0 ? KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, size_t(sizes[i]), 16) : nullptr;
}

void GfxDeviceClient::UpdateConstantBuffersAfterJob(JobFence& fence, void** blocks, const ConstantBufferBinding* bindings,
    const int32_t* sizes, int32_t count)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->UpdateConstantBuffersAfterJob(fence, blocks, bindings, sizes, count);
        return;
    }
    const int32_t n = count > 0 ? count : 0;
    WriteCommand(kGfxCmdUpdateConstantBuffersAfterJob);
    // The fence goes into the stream by value, so that the render thread can wait for the jobs
    // before it uploads. The main thread does not wait for them here.
    WriteGfxUnit(Stream(), fence);
    WriteWord(uint32_t(n));
    if (n != 0)
    {
        // Sizes, bindings and block addresses follow as three arrays of n elements. The blocks'
        // contents are not copied, as the jobs may still be writing them.
        WriteBytes(sizes, uint32_t(sizeof(int32_t)) * uint32_t(n));
        WriteBytes(bindings, uint32_t(sizeof(ConstantBufferBinding)) * uint32_t(n));
        WriteBytes(blocks, uint32_t(sizeof(void*)) * uint32_t(n));
    }
    // The blocks belong to the render thread from here on.
    for (int32_t i = 0; i < n; ++i)
        blocks[i] = nullptr;
}

// ---- Surfaces, back buffers, contexts and displays ----

void GfxDeviceClient::HintColorSurfaceAcquired(RenderSurfaceBase* surface, const float* clearValues, uint32_t flags)
{
    WriteSurfaceAcquired(kGfxCmdHintColorSurfaceAcquired, surface, clearValues, flags);
}

void GfxDeviceClient::HintDepthSurfaceAcquired(RenderSurfaceBase* surface, const float* clearValues, uint32_t flags)
{
    WriteSurfaceAcquired(kGfxCmdHintDepthSurfaceAcquired, surface, clearValues, flags);
}

// Common to both hints; the id is written as the command or, in direct mode, selects the backend
// method. It must be one of the two, as anything but the colour id is taken for depth.
void GfxDeviceClient::WriteSurfaceAcquired(uint32_t id, RenderSurfaceBase* surface, const float* clearValues, uint32_t flags)
{
    if (!m_WriteCommands)
    {
        if (id == kGfxCmdHintColorSurfaceAcquired)
            m_BackendDevice->HintColorSurfaceAcquired(GetBackendSurface(surface), clearValues, flags);
        else
            m_BackendDevice->HintDepthSurfaceAcquired(GetBackendSurface(surface), clearValues, flags);
        return;
    }
    // The clear values are copied: the caller's array need not outlive the call.
    WriteCommand(id);
    WritePointer(surface);
    // Announces whether four floats follow. The flags come after them in either case.
    WriteWord(clearValues != nullptr ? 1u : 0u);
    if (clearValues != nullptr)
    {
        float values[4];
        std::memcpy(values, clearValues, sizeof(values));
        WriteGfxUnit(Stream(), values);
    }
    WriteWord(flags);
    SubmitCommands();
}

void GfxDeviceClient::CopyBackBufferDescription(RenderSurfaceBase* record, const RenderSurfaceBase* source)
{
    // Either side may be missing, and the record then keeps its old description. The flag is set
    // again after the copy, because the source need not be marked as a back buffer.
    if (record == nullptr || source == nullptr)
        return;
    std::memcpy(record, source, sizeof(RenderSurfaceBase));
    record->backBuffer = 1;
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetBackBufferColorDepthSurface);
        WritePointer(color);
        WritePointer(depth);
        SubmitCommands();
    }
    else
        m_BackendDevice->SetBackBufferColorDepthSurface(GetBackendSurface(color), GetBackendSurface(depth));
    // Only the descriptions: the back-buffer records keep following the backend's own surfaces.
    CopyBackBufferDescription(m_BackBufferColor.object, color);
    CopyBackBufferDescription(m_BackBufferDepth.object, depth);
}

void GfxDeviceClient::RelinkBackBufferRecords()
{
    // Used after direct calls that may have switched the backend to other back buffers. In
    // threaded mode the render thread does this, for which the commands carry the addresses of
    // both records.
    static_cast<ClientRenderSurface*>(m_BackBufferColor.object)->backend = m_BackendDevice->GetBackBufferColorSurface().object;
    static_cast<ClientRenderSurface*>(m_BackBufferDepth.object)->backend = m_BackendDevice->GetBackBufferDepthSurface().object;
}

void GfxDeviceClient::SetActiveContext(void* context)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->SetActiveContext(context);
        RelinkBackBufferRecords();
        return;
    }
    // A change of context cannot be put off to a later play, so recordings and job streams refuse
    // it.
    if (m_RecordingDepth != 0 || m_SharedWorker)
    {
        ErrorString("SetActiveContext cannot be recorded into a display list or a job stream");
        return;
    }
    WriteCommand(kGfxCmdSetActiveContext);
    WritePointer(context);
    // The records go along so that their backend pointers can be renewed where the context is
    // switched. After the signal the context is active and the records are up to date.
    WritePointer(m_BackBufferColor.object);
    WritePointer(m_BackBufferDepth.object);
    SubmitCommands();
    m_Worker->WaitForSignal();
}

void GfxDeviceClient::SetActiveDisplay(int32_t displayIndex)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->SetActiveDisplay(displayIndex);
        RelinkBackBufferRecords();
        return;
    }
    // Works like SetActiveContext but does not wait, so the backend pointers in the two records
    // may change only later, when the render thread gets here.
    WriteCommand(kGfxCmdSetActiveDisplay);
    WriteWord(uint32_t(displayIndex));
    WritePointer(m_BackBufferColor.object);
    WritePointer(m_BackBufferDepth.object);
    SubmitCommands();
}

// The upload manager's step runs where the backend's commands run: on the render thread when
// threaded, so that its uploads reach the backend without a copy into the stream.
void GfxDeviceClient::AsyncResourceUploadTimeSlice(int32_t timeSliceMs, int32_t bufferSizeMB, TextureID awaitedTextureID)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->AsyncResourceUploadTimeSlice(timeSliceMs, bufferSizeMB, awaitedTextureID);
        return;
    }
    WriteCommand(kGfxCmdAsyncResourceUploadTimeSlice);
    // The client passes only the limits of the step and the texture being waited for. It does not
    // learn from this call how much was uploaded.
    WriteWord(uint32_t(timeSliceMs));
    WriteWord(uint32_t(bufferSizeMB));
    WriteWord(awaitedTextureID);
    SubmitCommands();
}

// Commands written after this one run after the request has finished, so the caller need not wait.
void GfxDeviceClient::SyncAsyncResourceUpload(TextureID textureID, void* request, uint32_t version, int32_t bufferSizeMB)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->SyncAsyncResourceUpload(textureID, request, version, bufferSizeMB);
        return;
    }
    WriteCommand(kGfxCmdSyncAsyncResourceUpload);
    WriteWord(textureID);
    // The request is sent by address, so it must stay alive until the render thread has finished
    // it.
    WritePointer(request);
    WriteWord(version);
    WriteWord(uint32_t(bufferSizeMB));
    SubmitCommands();
}

void GfxDeviceClient::ApplyDynamicResolutionSettings(const ScalableBufferManagerSettings& settings)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->ApplyDynamicResolutionSettings(settings);
        return;
    }
    WriteCommand(kGfxCmdApplyDynamicResolutionSettings);
    WriteGfxUnit(Stream(), settings);
}

void GfxDeviceClient::ResizeDynamicRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale)
{
    if (!m_WriteCommands)
    {
        m_BackendDevice->ResizeDynamicRenderSurface(GetBackendSurface(surface), widthScale, heightScale);
        return;
    }
    WriteCommand(kGfxCmdResizeDynamicRenderSurface);
    WritePointer(surface);
    WriteGfxUnit(Stream(), widthScale);
    WriteGfxUnit(Stream(), heightScale);
}

void GfxDeviceClient::InsertCallbackKind6(GfxPluginEventWithDataCallback callback, void* data)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdInsertCallbackKind6);
        // Only the two pointers are sent. What data points to must still be there when the
        // callback runs on the render thread.
        WritePointer(reinterpret_cast<const void*>(callback));
        WritePointer(data);
        SubmitCommands();
    }
    else
        m_BackendDevice->InsertCallbackKind6(callback, data);
}

namespace
{
// A plug-in blit has no command of its own: it travels as a callback with data, the backend, the
// plug-in's callback and its record copied into the stream, so that the plug-in runs on the
// render thread, which owns the backend's context, like every other plug-in call.
struct CustomBlitCall
{
    // Filled in by the recording side, because a plain callback gets no device. The struct is
    // copied byte by byte into the stream and out again.
    GfxDevice* backend;
    GfxPluginCustomBlitCallback callback;
    GfxCustomBlitParams params;
};

// Runs on the render thread as an ordinary callback with data. The event id is not needed, so the
// parameter has no name.
void RunCustomBlitOnBackend(int32_t, void* data)
{
    // The copy in the stream is only 4-byte aligned.
    CustomBlitCall call;
    std::memcpy(&call, data, sizeof(call));
    call.backend->IssuePluginCustomBlit(call.callback, call.params);
}
} // namespace

void GfxDeviceClient::IssuePluginCustomBlit(GfxPluginCustomBlitCallback callback, const GfxCustomBlitParams& params)
{
    if (callback == nullptr)
        return;
    if (!m_WriteCommands)
    {
        m_BackendDevice->IssuePluginCustomBlit(callback, params);
        return;
    }
    // Everything the trampoline needs is gathered in one record, including the backend, so that it
    // depends on no global when it runs.
    const CustomBlitCall call = {m_BackendDevice, callback, params};
    WriteCommand(kGfxCmdInsertCallbackWithData);
    WritePointer(reinterpret_cast<const void*>(&RunCustomBlitOnBackend));
    WriteWord(params.command);
    // A size other than zero tells the reader that the data lies in the stream behind this word,
    // and the callback gets the address of those bytes.
    WriteWord(uint32_t(sizeof(call)));
    WriteBytes(&call, uint32_t(sizeof(call)));
    SubmitCommands();
}

// The record is copied into the stream; the render thread hands the callback that copy.
void GfxDeviceClient::IssuePluginCustomTextureUpdate(GfxPluginTextureUpdateCallback callback, const GfxCustomTextureUpdateParams& params)
{
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdIssuePluginCustomTextureUpdate);
        WritePointer(reinterpret_cast<const void*>(callback));
        // No size is written, as the record has a fixed one. The callback must copy what it wants
        // to keep, because the stream memory is used again.
        WriteBytes(&params, uint32_t(sizeof(params)));
        SubmitCommands();
    }
    else
        m_BackendDevice->IssuePluginCustomTextureUpdate(callback, params);
}

// ---- Render passes ----

void GfxDeviceClient::TranslateRenderPassSetup(const RenderPassSetup& setup, RenderPassSetup& out)
{
    // Makes a copy of the whole set-up in which the attachments name the backend's surfaces. The
    // caller's set-up is left alone, since it may be used again with the client's records.
    for (const SubPassDescription& subPass : setup.subPasses)
    {
        SubPassDescription& copy = out.subPasses.emplace_back();
        copy.inputAttachments = subPass.inputAttachments;
        copy.colorAttachments = subPass.colorAttachments;
        copy.readOnlyDepth = subPass.readOnlyDepth;
    }
    out.attachments = setup.attachments;
    for (RenderPassAttachment& attachment : out.attachments)
        attachment.surface = GetBackendSurface(attachment.surface);
    out.depthAttachmentIndex = setup.depthAttachmentIndex;
}

void GfxDeviceClient::BeginRenderPassImpl(const RenderPassSetup& setup)
{
    // Decides between real and emulated passes. NextSubPassImpl and EndRenderPassImpl ask the same
    // capability, so a pass begun one way is also continued and ended that way.
    if (!GetGraphicsCaps().hasRenderPasses)
    {
        // Emulated here, through this client's own target and clear operations.
        GfxDevice::BeginRenderPassImpl(setup);
        return;
    }
    if (!m_WriteCommands)
    {
        RenderPassSetup translated;
        TranslateRenderPassSetup(setup, translated);
        m_BackendDevice->BeginRenderPass(translated);
        return;
    }
    StreamRingBuffer& stream = Stream();
    WriteCommand(kGfxCmdBeginRenderPass);
    // The set-up has variable length, so each list is preceded by its count. A subpass with inputs
    // {0} and colours {1, 2} is written as 1, 0, 2, 1, 2 and then its depth flag.
    WriteWord(uint32_t(setup.subPasses.size()));
    for (const SubPassDescription& subPass : setup.subPasses)
    {
        for (const dynamic_array<int32_t>* list : {&subPass.inputAttachments, &subPass.colorAttachments})
        {
            WriteWord(uint32_t(list->size()));
            if (!list->empty())
                WriteBytes(list->data(), uint32_t(sizeof(int32_t) * list->size()));
        }
        // Only the low eight bits are kept, so the word the reader gets is defined whatever the
        // conversion leaves above them.
        WriteWord(uint32_t(subPass.readOnlyDepth) & 0xFFu);
    }
    WriteWord(uint32_t(setup.attachments.size()));
    // The attachments are copied with the client's surfaces in them. They are translated during
    // playback, when the surfaces' creations have run.
    if (!setup.attachments.empty())
        WriteBytes(setup.attachments.data(), uint32_t(sizeof(RenderPassAttachment) * setup.attachments.size()));
    WriteWord(uint32_t(setup.depthAttachmentIndex));
    SubmitCommands();
}

void GfxDeviceClient::NextSubPassImpl()
{
    // An emulated pass is advanced by the base class, which uses this client's own operations.
    // These are queued or called as usual, so no command is needed here.
    if (!GetGraphicsCaps().hasRenderPasses)
        GfxDevice::NextSubPassImpl();
    else if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdNextSubPass);
        SubmitCommands();
    }
    else
        m_BackendDevice->NextSubPass();
}

void GfxDeviceClient::EndRenderPassImpl()
{
    // Same choice as at the beginning of the pass. Mixing the two would leave either the backend's
    // pass or the emulated one open.
    if (!GetGraphicsCaps().hasRenderPasses)
        GfxDevice::EndRenderPassImpl();
    else if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdEndRenderPass);
        SubmitCommands();
    }
    else
        m_BackendDevice->EndRenderPass();
}

// ---- Compute programs and constant buffers ----

ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, int32_t size)
{
    // The handle points to a small cell of the client. The backend's program is stored in it when
    // the creation has run, so the handle can be used in commands straight away.
    ClientComputeProgram* cell = KAVRI_NEW(ClientComputeProgram, kMemGfxThread)();
    ComputeProgramHandle handle;
    handle.object = cell;
    if (!m_WriteCommands)
    {
        cell->backend = m_BackendDevice->CreateComputeProgram(code, size);
        return handle;
    }
    // Missing code or a size that is not positive is sent as zero bytes. The cell is still
    // returned, so the handle alone does not show whether a program came of it.
    const uint32_t bytes = code != nullptr && size > 0 ? uint32_t(size) : 0u;
    MarkResourceOp();
    WriteCommand(kGfxCmdCreateComputeProgram);
    WritePointer(cell);
    WriteWord(bytes);
    Stream().WriteLargeData(code, bytes, 4, kGfxStreamPieceSize);
    return handle;
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    ClientComputeProgram* cell = static_cast<ClientComputeProgram*>(handle.object);
    // The caller's handle is emptied at once, so it cannot be used by mistake while the deletion
    // is still waiting in the stream.
    handle = ComputeProgramHandle();
    if (cell == nullptr)
        return;
    // The render thread deletes both the program and the cell. Commands with this handle that were
    // written before are played first and still find it.
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdDestroyComputeProgram);
        WritePointer(cell);
        return;
    }
    m_BackendDevice->DestroyComputeProgram(cell->backend);
    KAVRI_DELETE(cell, kMemGfxThread);
}

void GfxDeviceClient::SetActiveComputeProgram(ComputeProgramHandle handle)
{
    // An empty handle is ignored and the program active so far remains. The cell itself is sent,
    // since its backend program may not exist yet on this thread.
    if (handle.object == nullptr)
        return;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetActiveComputeProgram);
        WritePointer(handle.object);
    }
    else
        m_BackendDevice->SetActiveComputeProgram(GetBackendComputeProgram(handle));
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z)
{
    if (handle.object == nullptr)
        return;
    if (m_WriteCommands)
    {
        // The three group counts follow the cell. They are not checked here, so a zero is passed
        // on like any other value.
        WriteCommand(kGfxCmdDispatchComputeProgram);
        WritePointer(handle.object);
        WriteWord(x);
        WriteWord(y);
        WriteWord(z);
    }
    else
        m_BackendDevice->DispatchComputeProgram(GetBackendComputeProgram(handle), x, y, z);
}

void GfxDeviceClient::DispatchComputeProgramIndirect(ComputeProgramHandle handle, GfxBuffer* arguments, uint32_t byteOffset)
{
    if (handle.object == nullptr)
        return;
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdDispatchComputeProgramIndirect);
        WritePointer(handle.object);
        // The group counts are taken from this buffer on the device, starting at the given byte
        // offset.
        WritePointer(arguments);
        WriteWord(byteOffset);
    }
    else
        m_BackendDevice->DispatchComputeProgramIndirect(GetBackendComputeProgram(handle), GetBackendBuffer(arguments), byteOffset);
}

void GfxDeviceClient::CreateComputeConstantBuffers(int32_t count, const int32_t* sizes, int32_t* outIDs)
{
    // The count is held between zero and the limit, which is also the size of the local array.
    // Entries of outIDs beyond the limit are not written.
    const int32_t n = count < 0 ? 0 : (count > kMaxComputeConstantBuffers ? kMaxComputeConstantBuffers : count);
    if (!m_WriteCommands)
    {
        int32_t ids[kMaxComputeConstantBuffers] = {};
        // The ids go through a zeroed local array, so an id the backend does not set comes out as
        // 0 and not as whatever the caller had there.
        m_BackendDevice->CreateComputeConstantBuffers(n, sizes, ids);
        for (int32_t i = 0; i < n; ++i)
            outIDs[i] = ids[i];
        return;
    }
    if (m_RecordingDepth != 0 || m_SharedWorker)
    {
        ErrorString("CreateComputeConstantBuffers cannot be recorded into a display list or a job stream");
        // The caller still gets defined ids after a refusal: zeros, and not the values its array
        // held before.
        for (int32_t i = 0; i < n; ++i)
            outIDs[i] = 0;
        return;
    }
    // The interface answers with the backend's ids themselves, so the caller waits for them.
    WriteCommand(kGfxCmdCreateComputeConstantBuffers);
    WriteWord(uint32_t(n));
    if (n != 0)
        WriteBytes(sizes, uint32_t(sizeof(int32_t)) * uint32_t(n));
    // The address of the caller's array is sent after the sizes, and the render thread fills it.
    // The array must hold n entries and is valid after the signal.
    WritePointer(outIDs);
    SubmitCommands();
    m_Worker->WaitForSignal();
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int32_t count, const int32_t* ids)
{
    // The same limit as at creation, so a list that was cut there is cut here in the same place.
    const int32_t n = count < 0 ? 0 : (count > kMaxComputeConstantBuffers ? kMaxComputeConstantBuffers : count);
    if (!m_WriteCommands)
    {
        m_BackendDevice->DestroyComputeConstantBuffers(n, ids);
        return;
    }
    WriteCommand(kGfxCmdDestroyComputeConstantBuffers);
    WriteWord(uint32_t(n));
    if (n != 0)
        WriteBytes(ids, uint32_t(sizeof(int32_t)) * uint32_t(n));
}

void GfxDeviceClient::SetComputeProgramName(ComputeProgramHandle handle, const char* label)
{
    if (handle.object == nullptr)
        return;
    if (!m_WriteCommands)
    {
        m_BackendDevice->SetComputeProgramName(GetBackendComputeProgram(handle), label);
        return;
    }
    MarkResourceOp();
    WriteCommand(kGfxCmdSetComputeProgramName);
    WritePointer(handle.object);
    WriteName(label);
}

void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeShaderKernel& kernel,
    dynamic_array<ComputeShaderCB, 0>& constantBuffers, dynamic_array<ComputeLooseUniform, 0>& looseUniforms, bool resourcesResolved)
{
    if (handle.object == nullptr)
        return;
    if (!m_WriteCommands)
    {
        m_BackendDevice->ResolveComputeProgramResources(GetBackendComputeProgram(handle), kernel, constantBuffers, looseUniforms,
            resourcesResolved);
        return;
    }
    // The results go into the caller's own objects, which a list played later could no longer rely
    // on, so the call is refused instead of being recorded.
    if (m_RecordingDepth != 0 || m_SharedWorker)
    {
        ErrorString("ResolveComputeProgramResources cannot be recorded into a display list or a job stream");
        return;
    }
    // The backend rewrites the caller's lists: the caller's objects are the render thread's
    // until the signal.
    WriteCommand(kGfxCmdResolveComputeProgramResources);
    WritePointer(handle.object);
    WritePointer(&kernel);
    WritePointer(&constantBuffers);
    WritePointer(&looseUniforms);
    WriteWord(resourcesResolved ? 1u : 0u);
    SubmitCommands();
    m_Worker->WaitForSignal();
}

void GfxDeviceClient::SetComputeUniform(ComputeProgramHandle handle, const ComputeLooseUniform& uniform, int32_t byteCount, const void* data)
{
    if (handle.object == nullptr)
        return;
    // The size is zero when there is no data, so the block in the stream and the pointer in the
    // direct call agree with each other.
    const uint32_t size = data != nullptr && byteCount > 0 ? uint32_t(byteCount) : 0u;
    if (!m_WriteCommands)
    {
        m_BackendDevice->SetComputeUniform(GetBackendComputeProgram(handle), uniform, byteCount, size != 0 ? data : nullptr);
        return;
    }
    WriteCommand(kGfxCmdSetComputeUniform);
    WritePointer(handle.object);
    WriteGfxUnit(Stream(), uniform);
    WriteWord(size);
    WriteBufferData(data, size, false);
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int32_t count, const int32_t* handles, uint32_t dirtyMask, int32_t dataSize,
    const uint8_t* data, const int32_t* sizes, const int32_t* offsets, const int32_t* bindPoints)
{
    const int32_t n = count < 0 ? 0 : (count > kMaxComputeConstantBuffers ? kMaxComputeConstantBuffers : count);
    // Missing data is treated as zero bytes in both paths. The limits are applied before the paths
    // split, so they behave alike.
    const uint32_t bytes = data != nullptr && dataSize > 0 ? uint32_t(dataSize) : 0u;
    if (!m_WriteCommands)
    {
        m_BackendDevice->UpdateComputeConstantBuffers(n, handles, dirtyMask, int32_t(bytes), bytes != 0 ? data : nullptr, sizes, offsets,
            bindPoints);
        return;
    }
    // The ids are the backend's own (creation answered them back), so they travel as words.
    WriteCommand(kGfxCmdUpdateComputeConstantBuffers);
    WriteWord(uint32_t(n));
    WriteWord(dirtyMask);
    // The four lists are woven together, four words per buffer. All n entries are written, not
    // just those in the mask. A missing list gives 0, or -1 for the bind point, so the layout does
    // not depend on which lists the caller has.
    for (int32_t i = 0; i < n; ++i)
    {
        WriteWord(uint32_t(handles != nullptr ? handles[i] : 0));
        WriteWord(uint32_t(sizes != nullptr ? sizes[i] : 0));
        WriteWord(uint32_t(offsets != nullptr ? offsets[i] : 0));
        WriteWord(uint32_t(bindPoints != nullptr ? bindPoints[i] : -1));
    }
    WriteWord(bytes);
    Stream().WriteLargeData(data, bytes, 4, kGfxStreamPieceSize);
}

// Brings a count into the range from zero to the fixed limit, so that -3 becomes 0. Both paths of
// UpdateComputeResources depend on it: one for its local arrays, the other for the length it
// announces.
static int32_t ClampComputeList(int32_t count)
{
    return count < 0 ? 0 : (count > GfxDeviceClient::kMaxComputeConstantBuffers ? GfxDeviceClient::kMaxComputeConstantBuffers : count);
}

template<typename Word>
static uint32_t ComputeListWord(const Word* list, int32_t i, int32_t missing)
{
    return list != nullptr ? uint32_t(list[i]) : uint32_t(missing);
}

// Binds textures, samplers, input buffers and output buffers for a compute kernel in one command.
// Each list may be null on its own. In direct mode just the buffers are translated, since textures
// and samplers are named by ids that both sides share.
void GfxDeviceClient::UpdateComputeResources(int32_t textureCount, const TextureID* textures, const int32_t* textureDimensions,
    const int32_t* textureBindPoints, int32_t samplerCount, const uint32_t* samplers, int32_t inputCount, GfxBuffer* const* inputBuffers,
    const int32_t* inputBindPoints, const ComputeBufferCounter* inputCounters, int32_t outputCount, GfxBuffer* const* outputBuffers,
    const TextureID* outputTextures, const int32_t* outputTextureDimensions, const int32_t* outputBindPoints,
    const ComputeBufferCounter* outputCounters)
{
    // A list holds at most 16 entries, the most a kernel binds.
    textureCount = ClampComputeList(textureCount);
    samplerCount = ClampComputeList(samplerCount);
    inputCount = ClampComputeList(inputCount);
    outputCount = ClampComputeList(outputCount);
    if (!m_WriteCommands)
    {
        GfxBuffer* inputs[kMaxComputeConstantBuffers];
        GfxBuffer* outputs[kMaxComputeConstantBuffers];
        for (int32_t i = 0; i < inputCount; ++i)
            inputs[i] = inputBuffers != nullptr ? GetBackendBuffer(inputBuffers[i]) : nullptr;
        for (int32_t i = 0; i < outputCount; ++i)
            outputs[i] = outputBuffers != nullptr ? GetBackendBuffer(outputBuffers[i]) : nullptr;
        // A list that was null is passed on as null and not as an array of null buffers, so the
        // backend can still tell the difference.
        m_BackendDevice->UpdateComputeResources(textureCount, textures, textureDimensions, textureBindPoints, samplerCount, samplers,
            inputCount, inputBuffers != nullptr ? inputs : nullptr, inputBindPoints, inputCounters, outputCount,
            outputBuffers != nullptr ? outputs : nullptr, outputTextures, outputTextureDimensions, outputBindPoints, outputCounters);
        return;
    }
    // A default counter takes the place of a missing one, which keeps all buffer entries equally
    // long.
    const ComputeBufferCounter noCounter;
    // Four lists follow, each with its count in front: three words per texture, one per sampler,
    // then the input and output entries with a pointer and a counter each. Outputs carry both a
    // buffer and a texture, as either may be bound.
    WriteCommand(kGfxCmdUpdateComputeResources);
    WriteWord(uint32_t(textureCount));
    for (int32_t i = 0; i < textureCount; ++i)
    {
        WriteWord(ComputeListWord(textures, i, 0));
        WriteWord(ComputeListWord(textureDimensions, i, 0));
        WriteWord(ComputeListWord(textureBindPoints, i, -1));
    }
    WriteWord(uint32_t(samplerCount));
    for (int32_t i = 0; i < samplerCount; ++i)
        WriteWord(ComputeListWord(samplers, i, 0));
    WriteWord(uint32_t(inputCount));
    for (int32_t i = 0; i < inputCount; ++i)
    {
        WritePointer(inputBuffers != nullptr ? inputBuffers[i] : nullptr);
        WriteWord(ComputeListWord(inputBindPoints, i, -1));
        WriteGfxUnit(Stream(), inputCounters != nullptr ? inputCounters[i] : noCounter);
    }
    WriteWord(uint32_t(outputCount));
    for (int32_t i = 0; i < outputCount; ++i)
    {
        WritePointer(outputBuffers != nullptr ? outputBuffers[i] : nullptr);
        WriteWord(ComputeListWord(outputTextures, i, 0));
        WriteWord(ComputeListWord(outputTextureDimensions, i, 0));
        WriteWord(ComputeListWord(outputBindPoints, i, -1));
        WriteGfxUnit(Stream(), outputCounters != nullptr ? outputCounters[i] : noCounter);
    }
}

// ---- Skin bone buffers, set-pass counts ----

void* GfxDeviceClient::CreateSkinBoneBuffer()
{
    ClientSkinBoneBuffer* record = KAVRI_NEW(ClientSkinBoneBuffer, kMemGfxThread)();
    record->backend = nullptr;
    // The choice depends on m_Threaded, so a threaded client queues the creation even while it
    // holds the device. DeleteSkinBoneBuffer uses the same test, which keeps the two in stream
    // order.
    if (!m_Threaded)
    {
        record->backend = m_BackendDevice->CreateSkinBoneBuffer();
        return record;
    }
    WriteCommand(kGfxCmdCreateSkinBoneBuffer);
    WritePointer(record);
    SubmitCommands();
    return record;
}

void GfxDeviceClient::DeleteSkinBoneBuffer(void* boneBuffer)
{
    ClientSkinBoneBuffer* record = static_cast<ClientSkinBoneBuffer*>(boneBuffer);
    if (record == nullptr)
        return;
    if (m_Threaded)
    {
        WriteCommand(kGfxCmdDeleteSkinBoneBuffer);
        WritePointer(record);
        SubmitCommands();
        return;
    }
    // Only reached without a render thread. Otherwise the record belongs to the render thread
    // after the command and is freed there.
    if (record->backend != nullptr)
        m_BackendDevice->DeleteSkinBoneBuffer(record->backend);
    KAVRI_DELETE(record, kMemGfxThread);
}

void GfxDeviceClient::AddSetPassCall()
{
    if (m_Threaded)
        WriteCommand(kGfxCmdAddSetPassCall);
    else
        m_BackendDevice->AddSetPassCall();
}

// ---- Answered or performed on the calling thread ----

void* GfxDeviceClient::GetNativeTexturePointer(TextureID textureID)
{
    // Borrowing the device first makes the render thread run what is queued, so a texture whose
    // upload was just recorded already has its native object.
    AcquireDeviceOnCurrentThread();
    void* native = m_BackendDevice->GetNativeTexturePointer(textureID);
    ReleaseDeviceFromCurrentThread();
    return native;
}

void* GfxDeviceClient::GetNativeBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    // The translation of the buffer is done after the device has been taken: before that, the
    // backend pointer might not have been filled in yet.
    AcquireDeviceOnCurrentThread();
    void* native = m_BackendDevice->GetNativeBufferPointer(GetBackendBuffer(buffer));
    ReleaseDeviceFromCurrentThread();
    return native;
}

int32_t GfxDeviceClient::GetRenderJobCount(int32_t itemCount) const
{
    // Asked of the backend directly, as it alone knows what suits it; the base class answers while
    // there is none.
    return m_BackendDevice != nullptr ? m_BackendDevice->GetRenderJobCount(itemCount) : GfxDevice::GetRenderJobCount(itemCount);
}

int32_t GfxDeviceClient::GetMinRenderJobItemCount() const
{
    return m_BackendDevice != nullptr ? m_BackendDevice->GetMinRenderJobItemCount() : GfxDevice::GetMinRenderJobItemCount();
}

// Repairs a lost device state and returns whether the device can be used. Geometry jobs and an
// open frame are ended first, because the backend is rebuilt on this thread while it is borrowed.
// The frame is opened again only if the repair succeeded, so a false answer leaves the client
// outside a frame.
bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    EndGeometryJobFrame();
    bool answer;
    // Remembered now, since EndFrame clears the flag that IsInsideFrame reads.
    const bool insideFrame = IsInsideFrame();
    if (insideFrame)
        EndFrame();
    AcquireDeviceOnCurrentThread();
    answer = m_BackendDevice->HandleInvalidState();
    // A rebuilt context comes with back-buffer surfaces of its own; the old ones went with it.
    if (answer)
        TakeBackendBackBuffers();
    ReleaseDeviceFromCurrentThread();
    if (insideFrame && answer)
        BeginFrame();
    return answer;
}

void GfxDeviceClient::ResetDevice()
{
    if (m_BackendDevice == nullptr)
    {
        GfxDevice::ResetDevice();
        return;
    }
    // The backend makes its objects again on this thread while it holds the device; its two
    // halves come back here, so the modules' lists run on this thread through this client.
    AcquireDeviceOnCurrentThread();
    m_BackendDevice->ResetDevice();
    // Done while the device is still held here, so the new surfaces can be read without the render
    // thread working on them.
    TakeBackendBackBuffers();
    ReleaseDeviceFromCurrentThread();
}

bool GfxDeviceClient::UpdateDynamicBuffersAfterRendering()
{
    return GetGfxThreadingMode() != kGfxThreadingModeClientWorkerJobs;
}

// The handle is an ordinary surface record that owns no backend object. It can therefore be given
// wherever a client surface is expected, once UpdateGpuDataHandle has filled it.
void* GfxDeviceClient::CreateGpuDataHandle()
{
    ClientRenderSurface* record = NewClientSurface(false);
    record->colorSurface = 0;
    return record;
}

// Points the record at a native object that belongs to the caller. With null data the old
// description stays, but the backend pointer is cleared.
void GfxDeviceClient::UpdateGpuDataHandle(void*& handle, int32_t value, void* data)
{
    ClientRenderSurface* record = static_cast<ClientRenderSurface*>(handle);
    if (record == nullptr)
        return;
    // The first eight words of the backend object are its description as callers read it.
    if (data != nullptr)
        std::memcpy(record, data, 8 * sizeof(int32_t));
    record->backend = static_cast<RenderSurfaceBase*>(data);
    record->value = value;
    record->reserved = 0;
}

void GfxDeviceClient::ReleaseGpuDataHandle(void*& handle)
{
    // Frees the record alone. The object it pointed to was not made here and stays with its owner.
    KAVRI_FREE(kMemGfxThread, handle);
    handle = nullptr;
}

void GfxDeviceClient::CopyContextDataFrom(const GfxDevice& other)
{
    // Copying onto itself would drop the client's own render targets below, so it does nothing.
    if (&other == this)
        return;
    GfxDevice::CopyContextDataFrom(other);
    // Render targets are not taken over: a client that records for a job starts without any and
    // sets its own. The colour space flag is copied here because it lives in this class and not in
    // the state the base class copies.
    m_ActiveColorCount = 0;
    for (RenderSurfaceBase*& surface : m_ActiveColorSurfaces)
        surface = nullptr;
    m_ActiveDepthSurface = nullptr;
    m_SRGBWrite = const_cast<GfxDevice&>(other).GetSRGBWrite();
}

// ---- Parallel recording of rendering jobs ----

namespace
{
// What one job needs. Function and user data are the same for the whole batch, while the job and
// the client it records through are its own.
struct ParallelRecordingJob
{
    GfxRenderJobFunction function;
    GfxRenderJob* job;
    GfxRenderJobData* userData;
    GfxDeviceClient* secondary;
};

// Shared by the jobs of one call, which find their record by index. The array must not move or be
// freed before the last of them is done.
struct ParallelRecordingBatch
{
    ParallelRecordingJob* jobs;
    int32_t count;
};

void FreeParallelRecordingBatch(void* data)
{
    // Given to the batch as its final step, so it runs when the jobs have finished. With no jobs,
    // ExecuteRenderJobs calls it itself. The array goes first, as its address is in the batch.
    ParallelRecordingBatch* batch = static_cast<ParallelRecordingBatch*>(data);
    KAVRI_FREE(kMemTempJobAlloc, batch->jobs);
    KAVRI_DELETE(batch, kMemTempJobAlloc);
}
}

void GfxDeviceClient::ReapplyRenderState()
{
    // The flag itself, without the compare of SetInvertProjectionMatrix.
    const bool invert = GetInvertProjectionMatrix();
    if (m_WriteCommands)
    {
        WriteCommand(kGfxCmdSetInvertProjectionMatrix);
        WriteWord(invert ? 1u : 0u);
    }
    else
        m_BackendDevice->SetInvertProjectionMatrix(invert);
    SetInvertCulling(GetInvertCulling());
    SetForcedCullMode(m_Builtins.forcedCullMode);
    SetGlobalDepthBias(m_Builtins.globalDepthBias, m_Builtins.globalSlopeDepthBias);
    SetSRGBWrite(m_SRGBWrite);
}

// Body of one recording job. It makes the client that shares the worker the graphics device of
// this thread, records the job's commands through it, ends the stream and puts the former device
// back.
void GfxDeviceClient::RunParallelRecordingJob(void* data, unsigned index)
{
    ParallelRecordingJob& record = static_cast<ParallelRecordingBatch*>(data)->jobs[index];
    GfxDeviceClient& secondary = *record.secondary;
    GfxDevice* previous = GetGfxDevice();
    SetThreadGfxDevice(&secondary);
    // This thread writes the secondary's stream from here on.
    secondary.m_OwnerThread = pthread_self();
    // Comes before the job's function, so the job's commands are played on the state that the main
    // client had when the job was scheduled.
    secondary.ReapplyRenderState();
    record.function(record.job, record.userData);
    record.job->OnJobDone();
    // After this the client may be given to someone else, so the steps below touch only the job
    // and the user data. The job's device pointer is cleared for the same reason.
    secondary.FinishSecondaryRecording();
    record.job->device = nullptr;
    // Drops the references taken in ExecuteRenderJobs. They kept the job and the user data alive
    // until here, even if the caller released its own right after scheduling.
    record.job->Release();
    if (record.userData != nullptr)
        record.userData->Release();
    SetThreadGfxDevice(previous);
}

JobFence GfxDeviceClient::ExecuteRenderJobs(int32_t count, GfxRenderJobFunction function, GfxRenderJob* const* jobs,
    GfxRenderJobData* userData, const JobFence& dependency)
{
    // Parallel recording needs the mode with client jobs, a job queue, and a client that writes to
    // its main stream. In any other case, an open recording or a call from within such a job
    // included, the base class runs the jobs.
    if (!m_WriteCommands || GetGfxThreadingMode() != kGfxThreadingModeClientWorkerJobs || m_SharedWorker || m_RecordingDepth != 0 ||
        !HasJobQueue())
        return GfxDevice::ExecuteRenderJobs(count, function, jobs, userData, dependency);
    const int32_t n = count > 0 ? count : 0;
    ParallelRecordingBatch* batch = KAVRI_NEW(ParallelRecordingBatch, kMemTempJobAlloc)();
    batch->count = n;
    // Memory for at least one record is taken even when there are no jobs, so the batch is freed
    // the same way in both cases.
    batch->jobs = static_cast<ParallelRecordingJob*>(
        KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ParallelRecordingJob) * size_t(n != 0 ? n : 1), 16));
    for (int32_t i = 0; i < n; ++i)
    {
        // Each job gets a client of its own, which shares this worker but writes a separate
        // stream. The state is copied now, so later changes on the main client do not reach the
        // job.
        GfxDeviceClient* secondary = GetClientDeviceRegistry().AcquireClientDevice(m_Worker);
        secondary->CopyContextDataFrom(*this);
        if (userData != nullptr)
            userData->AddRef();
        jobs[i]->AddRef();
        jobs[i]->device = secondary;
        batch->jobs[i] = ParallelRecordingJob{function, jobs[i], userData, secondary};
        // The render thread plays the job's stream here, however late the job records it.
        ExecuteClientStream(*secondary);
    }
    // Placed behind the streams of the jobs, so the commands the main client writes next find its
    // own state again and not that of the last job.
    ReapplyRenderState();
    // The main stream is handed over before the jobs are started. The render thread may thus reach
    // a job's stream before the job has written anything, and then has to wait there for it.
    SubmitCommands();
    JobFence fence;
    JobBatch jobBatch(0, 1);
    if (n != 0)
        jobBatch.ScheduleJobBatch(fence, RunParallelRecordingJob, batch, n, FreeParallelRecordingBatch, dependency);
    else
        FreeParallelRecordingBatch(batch);
    jobBatch.KickJobs();
    // The fence is remembered with the client, so that operations which must not overtake the
    // jobs, such as DeleteTexture, can wait for them. The caller gets the same fence for its own
    // waiting.
    AddPendingJobFence(fence);
    return fence;
}
