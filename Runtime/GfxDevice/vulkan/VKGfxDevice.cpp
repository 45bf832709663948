// The Vulkan device classes: construction of the recording device and of the core device with its
// shared objects in their fixed order, destruction in the reverse discipline (the plug-in shutdown
// event first, pending work submitted, the pipeline cache saved, the GPU idle before anything it may
// use is freed), the job devices of native graphics jobs, and the device singleton.
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetLayoutCache.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKGeometryStageImageSet.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsJobs.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineCache.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassCache.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKStateCaches.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/VKTextureManager.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/ProcessorFeatures.h"

#include <algorithm>
#include <malloc.h>

// Brings up the one core Vulkan device, keeps a pointer to it for the rest of the backend, and
// takes it down again. CreateVulkanGfxDevice makes the context and fills the capabilities, which
// the constructor then reads while it builds the managers, caches, upload rings and task executor.
// Under native graphics jobs it also makes a stock of job devices that share those managers and
// wait on a lock-free stack. Objects the GPU may still use go through the release queue, which the
// destructor drains several times because each round of deletions can add to it.
static VulkanGfxDevice* s_VulkanDevice = nullptr;
// Below 0 means no override, 0 turns the submission thread off and anything above turns it on. It
// is read in the core device's constructor, so it has to be set before the device is made.
static int32_t s_SubmissionThreadOverride = -1;

void SetVulkanSubmissionThreadOverrideForTests(int32_t useSubmissionThread)
{
    s_SubmissionThreadOverride = useSubmissionThread;
}

static constexpr int32_t kVulkanInitializeEvent = 0;
static constexpr int32_t kVulkanShutdownEvent = 1;
static constexpr uint32_t kVulkanFenceCount = 3;
// The initial stock of nodes, not a limit: PushIdleJobDevice makes another when the pool is empty.
static constexpr uint32_t kJobNodeCount = 64;
static constexpr size_t kPoolReserve = 8;
// A pass boundary submits the command buffer once it holds this many draws: the queue then draws
// a finished pass (a shadow map) while the next is recorded, and a frame of a few small passes
// stays one submission.
static constexpr uint32_t kDrawsBeforePassEndSubmission = 64;

VulkanGfxDevice* GetVulkanGfxDevice()
{
    return s_VulkanDevice;
}

GfxDevice* GetVulkanRecordingDevice()
{
    if (GetGfxThreadingMode() == kGfxThreadingModeNativeJobs)
        return GetGfxDevice();
    return GetBackendGfxDevice();
}

// ---- VulkanGfxDeviceBase ----

VulkanGfxDeviceBase::VulkanGfxDeviceBase(MemLabel label, VKContext* context)
    : NullGfxDevice(label), m_Context(context), m_Viewport{0, 0, 0, 0}, m_CurrentCommandBuffer(nullptr),
      m_RecordingState(kVKRecordingNoCommandBuffer), m_BufferManager(nullptr), m_TextureManager(nullptr), m_StateCaches(nullptr),
      m_VertexUploadRing(nullptr), m_RenderTargetState(nullptr), m_RenderTargets(nullptr), m_DrawState(nullptr), m_AppliedState(nullptr), m_BoundProgram(nullptr),
      m_PipelineDevice(nullptr), m_PipelineLookup(nullptr), m_VertexLayouts(nullptr), m_Draws(nullptr), m_RenderPassCache(nullptr), m_IsJobDevice(true), m_NextFenceValue(0),
      m_UploadCommandBuffer(nullptr), m_AcquiredImageIndex(-1), m_RandomWriteTargets(nullptr),
      m_StatisticsEnabled(false), m_DrawsPerSubmission(0), m_DrawsBeforeNextSubmission(0), m_DrawsSinceSubmission(0)
{
    // Every device starts out as a job device with no managers. The core constructor clears the
    // job flag and makes the managers itself, while job devices receive theirs through
    // ShareManagers.
    m_Renderer = kGfxRendererVulkan;
    m_Builtins.invertCulling = 0;
    m_Builtins.globalDepthBias = 0.0f;
    m_Builtins.globalSlopeDepthBias = 0.0f;
    m_Builtins.builtinsDirty = 1;
    m_MaxQueuedFrames = -1;
    m_ThreadableDevice = true;
}

// Frees what belongs to one device alone; managers and caches are shared and are left to the core
// device. For the core device this runs after its own destructor has already destroyed the draw
// state and the render target unit, so those calls must accept finding nothing left.
VulkanGfxDeviceBase::~VulkanGfxDeviceBase()
{
    DestroyRandomWriteTargets();
    DestroyRenderTargetUnit();
    DestroyDrawState();
    if (m_RenderTargetState != nullptr)
        KAVRI_DELETE(m_RenderTargetState, kMemGfxDevice);
    m_RenderTargetState = nullptr;
}

// May be called again, in which case the old state is replaced. The new state is given the address
// of this device's viewport and pointers to the shared caches, so it has to be deleted before any
// of them.
void VulkanGfxDeviceBase::CreateRenderTargetState(VKFramebufferCache* framebufferCache, RenderPassCache* renderPassCache,
    bool useSecondaryBuffers)
{
    if (m_RenderTargetState != nullptr)
        KAVRI_DELETE(m_RenderTargetState, kMemGfxDevice);
    m_RenderPassCache = renderPassCache;
    m_RenderTargetState = KAVRI_NEW(RenderTargetState, kMemGfxDevice)(framebufferCache, renderPassCache, &m_Viewport, useSecondaryBuffers);
    CreateRenderTargetUnit();
}

// A job device keeps no pool of its own and borrows from the core device. The result is null when
// there is no core device, so callers have to check it.
VKCommandRecorder* VulkanGfxDeviceBase::AcquireSecondaryCommandBuffer()
{
    VulkanGfxDevice* core = GetVulkanGfxDevice();
    return core != nullptr ? core->AcquireSecondaryCommandBuffer() : nullptr;
}

// ---- VulkanGfxDevice ----

VulkanGfxDevice::VulkanGfxDevice(MemLabel label, VKContext* context)
    : VulkanGfxDeviceBase(label, context), m_UseSubmissionThread(false),
      m_FlushBatcher(GetGfxThreadingMode() == kGfxThreadingModeNativeJobs, context->device), m_TaskExecutor(nullptr),
      m_FramePrimaryCommandBuffer(nullptr), m_SwapChain(nullptr), m_JobNodePool(nullptr), m_IdleJobDevices(nullptr),
      m_FreePrimaryCommandBuffers(kMemDynamicArray), m_InFlightPrimaryCommandBuffers(kMemDynamicArray),
      m_FreeSecondaryCommandBuffers(kMemDynamicArray), m_InFlightSecondaryCommandBuffers(kMemDynamicArray),
      m_FreeSemaphores(kMemDynamicArray), m_InFlightSemaphores(kMemDynamicArray), m_ConstantUploadRing(nullptr),
      m_FramebufferCache(nullptr), m_ReleaseQueue(context->device), m_PipelineCache(nullptr), m_MainDisplayImage(kVKNoAcquiredImage),
      m_DescriptorSetLayoutCache(nullptr), m_GeometryStageImageSet(nullptr), m_CommandHostMemory(kVKCommandMemoryDriver), m_BackBufferColorSurface(nullptr), m_BackBufferDepthSurface(nullptr),
      m_PreviousReleaseQueue(nullptr), m_RecordersCreated(0), m_SemaphoresCreated(0),
      m_Acquisitions(0), m_EarlySubmissions(0), m_TextureOperations(nullptr), m_BufferDevice(nullptr),
      m_Buffers(nullptr), m_ComputeBindings(nullptr), m_JobSemaphores(nullptr), m_DisplayList(nullptr),
      m_MainSwapChain(nullptr), m_SavedMainImage(kVKNoAcquiredImage), m_GPUFences(kMemGfxDevice), m_UploadStats()
{
    // Overrides the default of the base constructor, which has already run.
    m_IsJobDevice = false;
    m_DrawsBeforePassEndSubmission = kDrawsBeforePassEndSubmission;
    const bool nativeJobs = GetGfxThreadingMode() == kGfxThreadingModeNativeJobs;
    // Native jobs need the submission thread whatever the capabilities say. The test override
    // below is therefore ignored in that mode: an override of 0 turns the thread off in the other
    // modes but changes nothing here.
    m_UseSubmissionThread = nativeJobs || GetGraphicsCaps().vulkanCaps.useSubmissionThread;
    if (VulkanPoolsCommandMemory(GetVulkanPhysicalDeviceProperties().deviceType))
        m_CommandHostMemory = kVKCommandMemoryPooled;
    if (s_SubmissionThreadOverride >= 0 && !nativeJobs)
        m_UseSubmissionThread = s_SubmissionThreadOverride != 0;
    m_FreePrimaryCommandBuffers.reserve(kPoolReserve);
    m_InFlightPrimaryCommandBuffers.reserve(kPoolReserve);
    m_FreeSecondaryCommandBuffers.reserve(kPoolReserve);
    m_InFlightSecondaryCommandBuffers.reserve(kPoolReserve);
    m_FreeSemaphores.reserve(kPoolReserve);
    m_InFlightSemaphores.reserve(kPoolReserve);
    m_DescriptorSetLayoutCache = KAVRI_NEW(DescriptorSetLayoutCache, kMemGfxDevice)(context->device);

    // Published before the rest is built, so code reached from the steps below already finds the
    // device through GetVulkanGfxDevice, though it is not complete yet.
    s_VulkanDevice = this;
    // Remembered so that the destructor can put it back as the current queue.
    m_PreviousReleaseQueue = GetCurrentReleaseQueue();
    SetCurrentReleaseQueue(&m_ReleaseQueue);

    // Has to come before the managers: the value it returns is the first one recorded against, and
    // the texture manager and the release queue are both given it below.
    m_NextFenceValue = VKFence::Initialize(context->device, kVulkanFenceCount);

    m_RenderPassCache = KAVRI_NEW(RenderPassCache, kMemGfxDevice)(context->device);
    m_FramebufferCache = KAVRI_NEW(VKFramebufferCache, kMemGfxDevice)(context->device);
    // Two stacks share the same nodes. This one holds spare nodes, and the idle stack holds nodes
    // that carry a device, so passing a device around normally allocates nothing.
    m_JobNodePool = KAVRI_NEW(LockFreeStack, kMemGfxDevice)();
    for (uint32_t i = 0; i < kJobNodeCount; ++i)
        m_JobNodePool->Push(KAVRI_NEW(JobDeviceNode, kMemGfxDevice)());
    m_IdleJobDevices = KAVRI_NEW(LockFreeStack, kMemGfxDevice)();
    // The texture manager, the swap chain and both upload rings are given this manager or its
    // sub-allocator, so it is made before them and deleted after them.
    m_BufferManager = KAVRI_NEW(VKBufferManager, kMemGfxDevice)(context->physicalDevice, context->device);
    m_TextureManager = KAVRI_NEW(VKTextureManager, kMemGfxDevice)(context->physicalDevice, context->device, m_BufferManager,
        m_FramebufferCache, &m_ReleaseQueue);
    m_TextureManager->SetRecordingFence(m_NextFenceValue);
    m_ReleaseQueue.SetRecordingFence(m_NextFenceValue);
    m_StateCaches = KAVRI_NEW(VKStateCaches, kMemGfxDevice)();
    m_SwapChain = KAVRI_NEW(VKSwapChain, kMemGfxDevice)(context, &m_BufferManager->GetSubAllocator(), m_FramebufferCache, &m_ReleaseQueue);
    m_MainSwapChain = m_SwapChain;
    // The last argument asks for secondary command buffers, which the core device uses only with
    // the submission thread. Job devices always pass true.
    CreateRenderTargetState(m_FramebufferCache, m_RenderPassCache, m_UseSubmissionThread);
    CreateTextureOperations();

    const VkPhysicalDeviceLimits& limits = GetVulkanPhysicalDeviceLimits();
    // At least 16, and more where the device flushes memory in larger units: an atom size of 64
    // gives 64, and an atom size of 1 gives 16.
    const uint32_t vertexAlignment = std::max<uint32_t>(16, uint32_t(limits.nonCoherentAtomSize));
    // Constants are bound by offset into the ring, so each block has to start at a multiple of the
    // device's uniform buffer offset alignment.
    const uint32_t constantAlignment = std::max<uint32_t>(1, uint32_t(limits.minUniformBufferOffsetAlignment));
    m_VertexUploadRing = KAVRI_NEW(VKUploadRing, kMemGfxDevice)(m_BufferManager,
        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT, 0x400000, false, vertexAlignment, 0, &m_FlushBatcher);
    m_ConstantUploadRing = KAVRI_NEW(VKUploadRing, kMemGfxDevice)(m_BufferManager,
        VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 0x800000, false, constantAlignment, 1, &m_FlushBatcher);

    m_PipelineCache = KAVRI_NEW(VKPipelineCache, kMemGfxDevice)(context->device);
    // Programs made from now on are this device's.
    VKProgramDeviceCaps programCaps = ProgramDeviceCapsFrom(GetGraphicsCaps(), limits);
    programCaps.separateVertexUniformSet = VulkanSeparatesVertexUniforms(GetVulkanPhysicalDeviceProperties().deviceType);
    // The programs are given the descriptor set layout cache here, so the destructor shuts them
    // down before it deletes that cache.
    InitializeVulkanGpuPrograms(context->device, m_DescriptorSetLayoutCache, programCaps);
    SetProgramPipelineCache(m_PipelineCache->GetCache());
    // The draw state takes its constants from the ring made above, hence this order, and the
    // destructor undoes the two in reverse.
    CreateDrawState(m_ConstantUploadRing);
    CreateBufferOperations();
    CreateComputeUnit();
    if (VulkanBindsGeometryStageImage(GetVulkanPhysicalDeviceProperties().deviceType))
        m_GeometryStageImageSet = KAVRI_NEW(VKGeometryStageImageSet, kMemGfxDevice)(context->device, *m_BufferManager);

    // The back buffer: colour over the swap-chain images, depth made at the first swap-chain reset.
    m_BackBufferColorSurface = KAVRI_NEW(VKRenderSurface, kMemGfxDevice)();
    m_BackBufferColorSurface->colorSurface = 1;
    m_BackBufferColorSurface->backBuffer = 1;
    m_BackBufferColorSurface->BindToSwapChain(m_SwapChain);
    m_BackBufferDepthSurface = KAVRI_NEW(VKRenderSurface, kMemGfxDevice)();
    m_BackBufferDepthSurface->backBuffer = 1;
    SetBackBufferSurfaces(m_BackBufferColorSurface, m_BackBufferDepthSurface);
    CreateDisplayList();

    m_FramePrimaryCommandBuffer = AcquirePrimaryCommandBuffer();
    // The mode depends on native jobs alone. A submission thread asked for by the capabilities or
    // the test override still leaves the executor in immediate mode.
    m_TaskExecutor = KAVRI_NEW(VKTaskExecutor, kMemGfxDevice)(this, context,
        nativeJobs ? VKTaskExecutor::kModeThreaded : VKTaskExecutor::kModeImmediate, &m_FlushBatcher);
    m_TaskExecutor->Start();
    m_TaskExecutor->SetCurrentCommandBuffer(m_FramePrimaryCommandBuffer);
    // Without a submission thread the commands are recorded straight into the frame's primary
    // buffer, so it has to be acquired and handed to the executor first.
    if (!m_UseSubmissionThread)
        BeginDirectRecording();
    EnsureOutsideRenderPass();
    // Recorded into the first frame's commands outside any pass, before a draw can bind them (no
    // upload command buffer is opened for them).
    m_TextureManager->CreateFallbackImages(m_CurrentCommandBuffer);

    // Sent once the managers and the frame's command buffer exist, so a plug-in that reacts to the
    // event finds a device it can use.
    NotifyGraphicsDeviceEvent(nullptr, kGfxRendererVulkan, kVulkanInitializeEvent);

    if (nativeJobs)
    {
        m_JobSemaphores = KAVRI_NEW(VKJobSemaphorePool, kMemGfxDevice)();
        CreateJobDevices();
    }
}

// Makes one device more than there are processors, so 8 processors give 9. The managers are shared
// first because a new job device has none, and a device is pushed only when it is fully set up,
// since from then on it can be popped.
void VulkanGfxDevice::CreateJobDevices()
{
    const int32_t count = GetProcessorCount() + 1;
    for (int32_t i = 0; i < count; ++i)
    {
        VulkanGfxDeviceBase* device = CreateJobDevice();
        device->ShareManagers(m_BufferManager, m_TextureManager, m_VertexUploadRing);
        device->CreateRenderTargetState(m_FramebufferCache, m_RenderPassCache, true);
        device->CreateDrawState(m_ConstantUploadRing);
        PushIdleJobDevice(device);
    }
}

// Returns null when every job device is in use; the caller has to handle that, as none is made on
// demand.
VulkanGfxDeviceBase* VulkanGfxDevice::PopIdleJobDevice()
{
    JobDeviceNode* node = static_cast<JobDeviceNode*>(m_IdleJobDevices->Pop());
    if (node == nullptr)
        return nullptr;
    // Read before the node goes back to the pool, where another thread could take it at once and
    // store a different device in it.
    VulkanGfxDeviceBase* device = node->device;
    m_JobNodePool->Push(node);
    return device;
}

void VulkanGfxDevice::PushIdleJobDevice(VulkanGfxDeviceBase* device)
{
    JobDeviceNode* node = static_cast<JobDeviceNode*>(m_JobNodePool->Pop());
    // A new node simply joins the circulation and is freed with the others when the destructor
    // empties the pool.
    if (node == nullptr)
        node = KAVRI_NEW(JobDeviceNode, kMemGfxDevice)();
    // Has to be set before the push, which makes the node visible to other threads.
    node->device = device;
    m_IdleJobDevices->Push(node);
}

size_t VulkanGfxDevice::CountIdleJobDevices()
{
    // Takes the whole stack and puts it back: only while no job runs.
    LockFreeNode* first = m_IdleJobDevices->PopAll();
    size_t count = 0;
    LockFreeNode* last = nullptr;
    // The walk also finds the last node, which PushChain needs to put the whole chain back in one
    // step.
    for (LockFreeNode* node = first; node != nullptr; node = node->next)
    {
        ++count;
        last = node;
    }
    if (first != nullptr)
        m_IdleJobDevices->PushChain(first, last);
    return count;
}

// Reaches only the devices on the idle stack, so every job must have given its device back by now.
// The emptied nodes return to the node pool, which therefore has to outlive this call.
void VulkanGfxDevice::DestroyJobDevices()
{
    while (VulkanGfxDeviceBase* device = PopIdleJobDevice())
    {
        // A job's command buffer that was never handed back belongs to no pool list.
        if (VKCommandRecorder* recorder = device->GetCurrentCommandBuffer())
            KAVRI_DELETE(recorder, kMemGfxDevice);
        KAVRI_DELETE(device, kMemGfxDevice);
    }
}

// Runs in phases: submit what is recorded, stop the executor, wait for the queue, gather the
// recorders and semaphores and free them, then delete the managers from users to providers. A new
// member belongs after the idle wait if the GPU may use it, and before the deletion of whatever it
// was built from.
VulkanGfxDevice::~VulkanGfxDevice()
{
    NotifyGraphicsDeviceEvent(nullptr, kGfxRendererVulkan, kVulkanShutdownEvent);

    // What follows takes down the device's own swap chain and back buffer.
    ReturnToMainDisplay();
    // The idle wait further down covers only work that has been submitted, so the open command
    // buffer has to go to the queue first.
    SubmitCurrentCommandBuffer();
    m_TaskExecutor->Submit(VK_NULL_HANDLE);

    SavePipelineCacheIfChanged();
    // Programs made after the device (a test's own, or the next device's) must not create their
    // pipelines through the destroyed cache.
    SetProgramPipelineCache(0);
    KAVRI_DELETE(m_PipelineCache, kMemGfxDevice);
    m_PipelineCache = nullptr;

    // The swap chain's images go before the executor stops, as its presenter.
    m_MainDisplayImage = kVKNoAcquiredImage;

    ReleaseDeviceObjects();
    DestroyDynamicGeometryBuffer();
    DestroyBufferOperations();
    DestroyComputeUnit();

    m_TaskExecutor->Stop();
    KAVRI_DELETE(m_TaskExecutor, kMemGfxDevice);
    m_TaskExecutor = nullptr;
    // Nothing waits on a batch's semaphore once the submission thread is gone.
    if (m_JobSemaphores != nullptr)
        KAVRI_DELETE(m_JobSemaphores, kMemGfxDevice);
    m_JobSemaphores = nullptr;

    // Vulkan requires access to a queue to be synchronised by the caller. With the executor
    // stopped, its thread can no longer submit while this waits.
    vk.vkQueueWaitIdle(m_Context->graphicsQueue);
    // Further displays' swap chains, surfaces and windows go while the queue is idle.
    DestroyDisplayList();
    m_SwapChain->Destroy();
    VKFence::Shutdown(m_Context->device);

    RecycleCompletedObjects();
    // The handles are cleared before the surfaces they refer to are deleted below.
    m_BackBufferColor = RenderSurfaceHandle();
    m_BackBufferDepth = RenderSurfaceHandle();
    for (VKRenderSurface* surface : {m_BackBufferColorSurface, m_BackBufferDepthSurface})
    {
        // Needs the texture manager, so the surfaces cannot wait until the managers are deleted.
        surface->ReleaseVulkanData(m_TextureManager);
        surface->DetachFromSwapChain();
        KAVRI_DELETE(surface, kMemGfxDevice);
    }
    m_BackBufferColorSurface = m_BackBufferDepthSurface = nullptr;
    // Its destructor asks for an idle queue and gives a buffer back, so it belongs after the wait
    // and before the buffer manager goes.
    if (m_GeometryStageImageSet != nullptr)
        KAVRI_DELETE(m_GeometryStageImageSet, kMemGfxDevice);
    m_GeometryStageImageSet = nullptr;
    m_ReleaseQueue.DrainAll();

    // Every in-flight entry is complete now (the queue is idle); whatever recycling left behind
    // (a value stamped after the last fence) is freed the same way.
    for (const VKInFlightEntry<VKCommandRecorder*>& entry : m_InFlightPrimaryCommandBuffers)
        m_FreePrimaryCommandBuffers.push_back(entry.object);
    for (const VKInFlightEntry<VKCommandRecorder*>& entry : m_InFlightSecondaryCommandBuffers)
        m_FreeSecondaryCommandBuffers.push_back(entry.object);
    for (const VKInFlightEntry<VkSemaphore>& entry : m_InFlightSemaphores)
        m_FreeSemaphores.push_back(entry.object);
    m_InFlightPrimaryCommandBuffers.clear();
    m_InFlightSecondaryCommandBuffers.clear();
    m_InFlightSemaphores.clear();
    // These recorders are in neither the free nor the in-flight lists, so they are added by hand
    // to be deleted in the loops below.
    if (m_FramePrimaryCommandBuffer != nullptr)
        m_FreePrimaryCommandBuffers.push_back(m_FramePrimaryCommandBuffer);
    if (m_UploadCommandBuffer != nullptr)
        m_FreePrimaryCommandBuffers.push_back(m_UploadCommandBuffer);
    // In direct recording the current buffer is the frame's primary, which was added just above;
    // without the comparison it would be deleted twice.
    if (m_CurrentCommandBuffer != nullptr && m_CurrentCommandBuffer != m_FramePrimaryCommandBuffer)
        m_FreeSecondaryCommandBuffers.push_back(m_CurrentCommandBuffer);
    m_FramePrimaryCommandBuffer = m_UploadCommandBuffer = m_CurrentCommandBuffer = nullptr;
    for (VKCommandRecorder* recorder : m_FreePrimaryCommandBuffers)
        KAVRI_DELETE(recorder, kMemGfxDevice);
    for (VKCommandRecorder* recorder : m_FreeSecondaryCommandBuffers)
        KAVRI_DELETE(recorder, kMemGfxDevice);
    for (VkSemaphore semaphore : m_FreeSemaphores)
        vk.vkDestroySemaphore(m_Context->device, semaphore, nullptr);
    m_FreePrimaryCommandBuffers.clear();
    m_FreeSecondaryCommandBuffers.clear();
    m_FreeSemaphores.clear();

    // Job devices have draw states built on the constant ring and use the shared managers, so they
    // go before any of those.
    DestroyJobDevices();

    DestroyDrawState();
    KAVRI_DELETE(m_ConstantUploadRing, kMemGfxDevice);
    KAVRI_DELETE(m_VertexUploadRing, kMemGfxDevice);
    m_ConstantUploadRing = m_VertexUploadRing = nullptr;
    // The rings released their chunks through the queue.
    m_ReleaseQueue.DrainAll();
    KAVRI_DELETE(m_StateCaches, kMemGfxDevice);
    DestroyRenderTargetUnit();
    DestroyTextureOperations();
    KAVRI_DELETE(m_RenderTargetState, kMemGfxDevice);
    KAVRI_DELETE(m_TextureManager, kMemGfxDevice);
    KAVRI_DELETE(m_SwapChain, kMemGfxDevice);
    // Deleting the managers and the swap chain can queue more releases, and these have to finish
    // while the buffer manager still exists.
    m_ReleaseQueue.DrainAll();
    KAVRI_DELETE(m_BufferManager, kMemGfxDevice);
    m_StateCaches = nullptr;
    m_RenderTargetState = nullptr;
    m_TextureManager = nullptr;
    m_SwapChain = nullptr;
    m_BufferManager = nullptr;
    KAVRI_DELETE(m_IdleJobDevices, kMemGfxDevice);
    // DestroyJobDevices has moved the nodes of the idle stack here, so emptying this pool frees
    // them all.
    while (LockFreeNode* node = m_JobNodePool->Pop())
        KAVRI_DELETE(static_cast<JobDeviceNode*>(node), kMemGfxDevice);
    KAVRI_DELETE(m_JobNodePool, kMemGfxDevice);
    m_IdleJobDevices = m_JobNodePool = nullptr;
    // The texture manager, the swap chain and the render target states were given this cache, so
    // it outlives them.
    KAVRI_DELETE(m_FramebufferCache, kMemGfxDevice);
    KAVRI_DELETE(m_RenderPassCache, kMemGfxDevice);
    m_FramebufferCache = nullptr;
    m_RenderPassCache = nullptr;

    s_VulkanDevice = nullptr;
    ShutdownVulkanGpuPrograms();
    KAVRI_DELETE(m_DescriptorSetLayoutCache, kMemGfxDevice);
    m_DescriptorSetLayoutCache = nullptr;
    // The providers' descriptor pools went through the queue.
    m_ReleaseQueue.DrainAll();
    // Comes last, so that whatever is released during the teardown still lands in this device's
    // own queue.
    SetCurrentReleaseQueue(m_PreviousReleaseQueue);
}

void* VulkanGfxDevice::GetNativeGfxDevice()
{
    // The native handle is the Vulkan instance, not the logical device.
    return m_Context != nullptr ? static_cast<void*>(m_Context->instance) : nullptr;
}

int32_t VulkanGfxDevice::GetDefaultHDRColorFormat() const
{
    // The format the capabilities chose for the device (blendable and filterable where it can).
    const int32_t format = GetGraphicsCaps().vulkanCaps.defaultHDRRenderTextureFormat;
    // A value of 0 or less means that no format was chosen, and the general default applies.
    return format > 0 ? format : GfxDevice::GetDefaultHDRColorFormat();
}

void VulkanGfxDevice::SetBackBufferSurfaces(VKRenderSurface* color, VKRenderSurface* depth)
{
    m_BackBufferColor = RenderSurfaceHandle(color);
    m_BackBufferDepth = RenderSurfaceHandle(depth);
}

// Takes ownership of the object, so the caller must not touch it afterwards; null is ignored. The
// object is wrapped in a resource of the release queue, whose destructor deletes it.
void VulkanGfxDevice::DeleteAfterGpuUse(VKDeferredObject* object)
{
    if (object == nullptr)
        return;
    // The holder always waits in the queue, even when the GPU looks idle: the frame being
    // recorded may still name the object in commands not yet submitted.
    struct Holder : VKResource
    {
        Holder(VKReleaseQueue* queue, VKDeferredObject* held) : VKResource(queue), object(held) {}
        ~Holder() override { KAVRI_DELETE(object, kMemGfxDevice); }
        VKDeferredObject* object;
    };
    Holder* holder = KAVRI_NEW(Holder, kMemGfxDevice)(&m_ReleaseQueue, object);
    // Stamps the holder with the fence value of the frame being recorded, the last one whose
    // commands can name the object.
    holder->SetLastUse(m_NextFenceValue);
    holder->Release(true);
}

// ---- Creation ----

GfxDevice* CreateVulkanGfxDevice()
{
    // One core device at a time: a second would rebuild the context under the first.
    if (s_VulkanDevice != nullptr)
        return nullptr;
    VKContext* context = InitializeVulkanContext();
    if (context == nullptr)
        return nullptr;
    // A context without its device or queue makes no device at all.
    if (context->device == VK_NULL_HANDLE || context->graphicsQueue == VK_NULL_HANDLE ||
        context->queueFamilyIndex == kVulkanNoQueueFamily)
    {
        // The context was initialised above, so it is torn down here and a later attempt can start
        // afresh.
        DestroyVulkanContext();
        return nullptr;
    }
    // Has to come before the device is constructed, because the constructor reads these
    // capabilities to choose its threading and program options.
    FillVulkanGraphicsCaps(GetGraphicsCaps(), *context);
    const size_t heapPad = VulkanDriverHeapPad(GetVulkanPhysicalDeviceProperties().deviceType, sizeof(void*));
    // Makes the C library ask the system for this much extra each time it extends the heap, so it
    // extends it less often. The setting holds for the whole process, and a pad of 0 leaves it
    // alone.
    if (heapPad != 0)
        mallopt(M_TOP_PAD, int(heapPad));
    VulkanGfxDevice* device = KAVRI_NEW(VulkanGfxDevice, kMemGfxDevice)(kMemGfxDevice, context);
    return device;
}
