// The core Vulkan device's frame lifecycle: command buffers taken from free lists and handed back
// by fence value, the frame's rotation at the first back-buffer use (one acquisition per frame,
// its semaphore waited on by exactly the next submission), submission and presentation, flush and
// finish, and the swap-chain reset with its back-buffer sample count.
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDisplays.h"
#include "Runtime/GfxDevice/vulkan/VKError.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsJobs.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargets.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageTransfers.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineCache.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/VKTextureManager.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/PlayerSettings.h"

static const char* const kFrameLifecycleSource = "Runtime/GfxDevice/vulkan/VKFrameLifecycle.cpp";

// ---- Recording state (every recording device) ----

void VulkanGfxDeviceBase::EnsureOutsideRenderPass()
{
    if (m_CurrentCommandBuffer == nullptr)
    {
        VulkanGfxDevice* core = GetVulkanGfxDevice();
        if (core == nullptr)
            return;
        if (core->UsesSubmissionThread())
            m_CurrentCommandBuffer = AcquireSecondaryCommandBuffer();
        else if (core->GetCurrentCommandBuffer() == nullptr)
            core->BeginDirectRecording();
        if (m_CurrentCommandBuffer == nullptr)
            return;
    }
    if (m_RecordingState == kVKRecordingOutsidePass)
        return;
    if (m_RecordingState == kVKRecordingInsidePass && m_RenderTargetState != nullptr)
        m_RenderTargetState->EndPass(m_CurrentCommandBuffer, true, 0, 3);
    const int32_t kind = m_CurrentCommandBuffer->GetKind();
    if (kind != kVKRecordNothingBegun && kind != kVKRecordPrimary)
        m_CurrentCommandBuffer->End();
    InvalidateAppliedState();
    if (m_CurrentCommandBuffer->GetKind() == kVKRecordNothingBegun)
        m_CurrentCommandBuffer->Begin(kVKRecordSecondaryOutsidePass, 0, 0, 0);
    m_RecordingState = kVKRecordingOutsidePass;
}

void VulkanGfxDeviceBase::EnterRecordingState(int32_t kind)
{
    // Targets set while a pass is open wait as a pending pass: a draw must begin it, not go on
    // into the pass of the previous targets.
    const bool passPending = kind == kVKRecordingInsidePass && m_RenderTargetState != nullptr && m_RenderTargetState->IsPending();
    if (m_RecordingState == kind && m_CurrentCommandBuffer != nullptr && !passPending)
        return;
    if (kind != kVKRecordingInsidePass)
    {
        EnsureOutsideRenderPass();
        return;
    }
    if (m_CurrentCommandBuffer == nullptr)
    {
        EnsureOutsideRenderPass();
        if (m_CurrentCommandBuffer == nullptr)
            return;
    }
    // Work that had to leave the pass (an upload, a copy) ended it over the bound targets: they
    // wait as a pending pass again, so what is recorded next lies inside one.
    if (m_RenderTargetState != nullptr && m_RenderTargets != nullptr && !m_RenderTargetState->IsPending() &&
        !m_RenderTargetState->IsPassOpen())
        m_RenderTargets->PendBoundTargets();
    if (m_RenderTargetState != nullptr && m_RenderTargetState->IsPending())
    {
        if (m_DrawsBeforePassEndSubmission != 0 && m_DrawsInCommandBuffer >= m_DrawsBeforePassEndSubmission)
            SubmitDrawsBeforePendingPass();
        // What a secondary recorded outside the pass (the acquired image's barrier) must run
        // before the pass begins: it is ended, and so sequenced, first.
        if (m_CurrentCommandBuffer->GetKind() == kVKRecordSecondaryOutsidePass)
            m_CurrentCommandBuffer->End();
        m_RenderTargetState->BeginPendingPass(m_CurrentCommandBuffer);
    }
    if (m_CurrentCommandBuffer->GetKind() == kVKRecordNothingBegun)
        m_CurrentCommandBuffer->Begin(kVKRecordSecondaryInPass, 0, 0, 0);
    InvalidateAppliedState();
    m_RecordingState = kVKRecordingInsidePass;
}

// ---- Pools ----

VKCommandRecorder* VulkanGfxDevice::AcquirePrimaryCommandBuffer()
{
    VKCommandRecorder* recorder = nullptr;
    if (!m_FreePrimaryCommandBuffers.empty())
    {
        recorder = m_FreePrimaryCommandBuffers.back();
        m_FreePrimaryCommandBuffers.pop_back();
    }
    else
    {
        recorder = KAVRI_NEW(VKCommandRecorder, kMemGfxDevice)(m_Context->device, m_Context->queueFamilyIndex, true, VKCommandHostMemory(m_CommandHostMemory));
        recorder->SetPrimaryStartSet(m_GeometryStageImageSet);
        ++m_RecordersCreated;
    }
    recorder->Reset(m_NextFenceValue);
    return recorder;
}

VKCommandRecorder* VulkanGfxDevice::AcquireSecondaryCommandBuffer()
{
    VKCommandRecorder* recorder = nullptr;
    {
        Mutex::AutoLock lock(m_SecondaryPoolMutex);
        if (!m_FreeSecondaryCommandBuffers.empty())
        {
            recorder = m_FreeSecondaryCommandBuffers.back();
            m_FreeSecondaryCommandBuffers.pop_back();
        }
        else
        {
            recorder = KAVRI_NEW(VKCommandRecorder, kMemGfxDevice)(m_Context->device, m_Context->queueFamilyIndex, false, VKCommandHostMemory(m_CommandHostMemory));
            ++m_RecordersCreated;
        }
    }
    recorder->Reset(m_NextFenceValue);
    return recorder;
}

VKCommandRecorder* VulkanGfxDevice::GetUploadCommandBuffer()
{
    if (m_UploadCommandBuffer == nullptr)
        m_UploadCommandBuffer = AcquirePrimaryCommandBuffer();
    if (m_UploadCommandBuffer->GetKind() == kVKRecordNothingBegun)
        m_UploadCommandBuffer->Begin(kVKRecordPrimary, 0, 0, 0);
    return m_UploadCommandBuffer;
}

VkSemaphore VulkanGfxDevice::TakeAcquireSemaphore()
{
    if (!m_FreeSemaphores.empty())
    {
        const VkSemaphore semaphore = m_FreeSemaphores.back();
        m_FreeSemaphores.pop_back();
        return semaphore;
    }
    VkSemaphoreCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    const VkResult result = vk.vkCreateSemaphore(m_Context->device, &info, nullptr, &semaphore);
    if (!VK_CHECK_RESULT(result, kFrameLifecycleSource))
        return VK_NULL_HANDLE;
    ++m_SemaphoresCreated;
    return semaphore;
}

VulkanGfxDevice::PoolCounts VulkanGfxDevice::GetPoolCounts() const
{
    PoolCounts counts;
    counts.freePrimary = m_FreePrimaryCommandBuffers.size();
    counts.inFlightPrimary = m_InFlightPrimaryCommandBuffers.size();
    counts.freeSecondary = m_FreeSecondaryCommandBuffers.size();
    counts.inFlightSecondary = m_InFlightSecondaryCommandBuffers.size();
    counts.freeSemaphores = m_FreeSemaphores.size();
    counts.inFlightSemaphores = m_InFlightSemaphores.size();
    counts.recordersCreated = m_RecordersCreated;
    counts.semaphoresCreated = m_SemaphoresCreated;
    counts.acquisitions = m_Acquisitions;
    return counts;
}

void VulkanGfxDevice::RecycleCompletedObjects()
{
    m_ReleaseQueue.Collect();
    const uint64_t completed = VKFence::GetCompletedValue();
    RecycleCompletedFront(m_InFlightSemaphores, m_FreeSemaphores, completed);
    RecycleCompletedFront(m_InFlightPrimaryCommandBuffers, m_FreePrimaryCommandBuffers, completed);
    if (m_JobSemaphores != nullptr)
        m_JobSemaphores->Recycle(completed);
    Mutex::AutoLock lock(m_SecondaryPoolMutex);
    RecycleCompletedFront(m_InFlightSecondaryCommandBuffers, m_FreeSecondaryCommandBuffers, completed);
}

// ---- Recording and submission ----

void VulkanGfxDevice::BeginDirectRecording()
{
    m_CurrentCommandBuffer = m_FramePrimaryCommandBuffer;
    // A primary already submitted in this frame (another display's present) goes on in a fresh
    // command buffer of its own; commands recorded without one would be lost.
    if (m_CurrentCommandBuffer != nullptr &&
        (m_CurrentCommandBuffer->GetKind() == kVKRecordNothingBegun || m_CurrentCommandBuffer->GetCommandBuffer() == nullptr))
        m_CurrentCommandBuffer->Begin(kVKRecordPrimary, 0, 0, 0);
}

void VulkanGfxDevice::SubmitCurrentCommandBuffer()
{
    if (m_VertexUploadRing != nullptr && m_VertexUploadRing->NeedsFlush())
        m_VertexUploadRing->FlushAndRecordCopies(m_UploadCommandBuffer);
    if (m_ConstantUploadRing != nullptr && m_ConstantUploadRing->NeedsFlush())
        m_ConstantUploadRing->FlushAndRecordCopies(m_UploadCommandBuffer);
    if (m_UploadCommandBuffer != nullptr)
    {
        m_TaskExecutor->ExecuteCommandBuffers(&m_UploadCommandBuffer, 1);
        m_InFlightPrimaryCommandBuffers.push_back({m_NextFenceValue, m_UploadCommandBuffer});
        m_UploadCommandBuffer = nullptr;
    }
    if (m_CurrentCommandBuffer != nullptr && m_CurrentCommandBuffer != m_FramePrimaryCommandBuffer)
    {
        if (m_CurrentCommandBuffer->GetKind() != kVKRecordNothingBegun)
            m_CurrentCommandBuffer->End();
        m_TaskExecutor->ExecuteCommandBuffers(&m_CurrentCommandBuffer, 1);
        Mutex::AutoLock lock(m_SecondaryPoolMutex);
        m_InFlightSecondaryCommandBuffers.push_back({m_NextFenceValue, m_CurrentCommandBuffer});
    }
    m_CurrentCommandBuffer = nullptr;
    m_RecordingState = kVKRecordingNoCommandBuffer;
    m_DrawsSinceSubmission = 0;
    m_DrawsInCommandBuffer = 0;
    m_DrawsBeforeNextSubmission = m_DrawsPerSubmission;
}

bool VulkanGfxDevice::RecordsFramePrimaryDirectly() const
{
    // Only the frame's own primary, recorded directly, is submitted early: secondaries and job
    // command buffers reach the queue through the lists that order them.
    const VKCommandRecorder* const recorder = m_CurrentCommandBuffer;
    return !m_UseSubmissionThread && recorder != nullptr && recorder == m_FramePrimaryCommandBuffer && recorder->GetKind() == kVKRecordPrimary &&
           recorder->GetCommandBuffer() != nullptr && m_RenderTargetState != nullptr;
}

void VulkanGfxDevice::SubmitEarlyAndRecordOn()
{
    // The uploads recorded so far go first, as they would with the frame's one submission.
    SubmitCurrentCommandBuffer();
    m_TaskExecutor->Submit(VK_NULL_HANDLE);
    ++m_EarlySubmissions;
    BeginDirectRecording();
}

void VulkanGfxDevice::SubmitDrawsAndContinuePass()
{
    if (!RecordsFramePrimaryDirectly() || !m_RenderTargetState->CanContinueInAnotherCommandBuffer())
        return;
    m_RenderTargetState->EndForContinuation(m_CurrentCommandBuffer);
    const uint32_t held = m_DrawsBeforeNextSubmission;
    SubmitEarlyAndRecordOn();
    m_DrawsBeforeNextSubmission = held <= 0x7FFFFFFFu ? held * 2 : held;
    // The draw being entered is the new command buffer's first.
    m_DrawsSinceSubmission = 1;
    m_RenderTargetState->ContinuePass(m_CurrentCommandBuffer);
    InvalidateAppliedState();
    m_RecordingState = kVKRecordingInsidePass;
}

void VulkanGfxDevice::SubmitDrawsBeforePendingPass()
{
    if (!RecordsFramePrimaryDirectly() || !m_RenderTargetState->IsPending())
        return;
    m_RenderTargetState->EndPassReplacedByPending(m_CurrentCommandBuffer);
    SubmitEarlyAndRecordOn();
    // The pending pass begins in the new command buffer, where nothing is bound yet.
    InvalidateAppliedState();
    m_RecordingState = kVKRecordingOutsidePass;
}

// ---- Acquisition and presentation ----

uint32_t VulkanGfxDevice::AcquireNextImage()
{
    ++m_Acquisitions;
    // No window yet: nothing to acquire, and no semaphore may be left for a submission to wait on.
    if (m_SwapChain == nullptr || m_SwapChain->GetHandle() == VK_NULL_HANDLE)
        return kVKNoSwapChainImage;
    const VkSemaphore semaphore = TakeAcquireSemaphore();
    if (semaphore == VK_NULL_HANDLE)
        return kVKNoSwapChainImage;
    uint32_t index = kVKNoSwapChainImage;
    m_SwapChain->AcquireNextImage(semaphore, &index, m_FramePrimaryCommandBuffer);
    if (index == kVKNoSwapChainImage)
    {
        // Nothing signals it: it stays unsignalled and reusable.
        m_FreeSemaphores.push_back(semaphore);
        return index;
    }
    m_TaskExecutor->SetAcquireSemaphore(index, semaphore);
    m_InFlightSemaphores.push_back({m_NextFenceValue, semaphore});
    return index;
}

// The acquired image becomes a colour attachment, and the back buffer the pending target.
static void PrepareAcquiredImage(VKSwapChain* swapChain, VKCommandRecorder* recorder, RenderTargetState* targets, uint32_t index)
{
    if (index >= swapChain->GetImageCount() || recorder == nullptr)
        return;
    // With intermediates the frame is drawn into the engine-sized one and scaled onto the
    // swap-chain image at present.
    VKImage* const drawn[] = {swapChain->GetImages()[index],
        swapChain->UsesIntermediate() ? swapChain->GetIntermediateImages()[index] : nullptr};
    for (VKImage* image : drawn)
        if (image != nullptr && image->layout != VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
            image->Transition(recorder, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    if (targets != nullptr)
        targets->BindBackBuffer(int32_t(index), 2);
}

int32_t VulkanGfxDevice::EnsureBackBufferAcquired()
{
    if (m_MainDisplayImage != kVKNoAcquiredImage)
        return m_MainDisplayImage;
    m_TaskExecutor->Sync();
    if (GetGfxThreadingMode() == kGfxThreadingModeNativeJobs)
        m_FlushBatcher.Flush();
    // Work recorded directly into the frame's primary before its first acquisition (the device's
    // first frame) is submitted, not dropped with the rotation.
    if (!m_UseSubmissionThread && m_FramePrimaryCommandBuffer != nullptr && m_CurrentCommandBuffer == m_FramePrimaryCommandBuffer &&
        m_FramePrimaryCommandBuffer->GetCommandBuffer() != nullptr)
    {
        EnsureOutsideRenderPass();
        SubmitCurrentCommandBuffer();
        m_TaskExecutor->Submit(VK_NULL_HANDLE);
    }
    m_TaskExecutor->ClearCurrentCommandBuffer();
    if (m_FramePrimaryCommandBuffer != nullptr)
    {
        if (m_CurrentCommandBuffer == m_FramePrimaryCommandBuffer)
        {
            m_CurrentCommandBuffer = nullptr;
            m_RecordingState = kVKRecordingNoCommandBuffer;
        }
        m_InFlightPrimaryCommandBuffers.push_back({m_NextFenceValue, m_FramePrimaryCommandBuffer});
    }
    VKFence::Update(m_Context->device);
    RecycleCompletedObjects();
    m_FramePrimaryCommandBuffer = AcquirePrimaryCommandBuffer();
    m_TaskExecutor->SetCurrentCommandBuffer(m_FramePrimaryCommandBuffer);
    if (!m_UseSubmissionThread && m_CurrentCommandBuffer == nullptr)
        BeginDirectRecording();
    const uint32_t index = AcquireNextImage();
    m_MainDisplayImage = int32_t(index);
    EnsureOutsideRenderPass();
    PrepareAcquiredImage(m_SwapChain, m_CurrentCommandBuffer, m_RenderTargetState, index);
    return m_MainDisplayImage;
}

void VulkanGfxDevice::PresentImage(uint32_t imageIndex, bool signalFence)
{
    EnsureOutsideRenderPass();
    const bool haveImage = imageIndex < m_SwapChain->GetImageCount();
    // Single-sampled stores; a multisampled back buffer resolves through the pass's resolve
    // attachment where the device can, else with a resolve after the pass.
    VKRenderSurface* color = static_cast<VKRenderSurface*>(m_BackBufferColor.object);
    const bool multisampled = color != nullptr && color->GetSampleCount() > 1 && color->ownImage != nullptr;
    const int32_t storeKind = !multisampled ? 1 : (color->NeedsResolve() ? 2 : 3);
    if (m_RenderTargetState != nullptr)
        m_RenderTargetState->EndPass(m_CurrentCommandBuffer, true, 3, storeKind);
    // The frame was drawn into the engine-sized image of this index: the swap chain's own image,
    // or, once the window's surface has another size, the intermediate scaled onto it.
    if (storeKind == 3 && haveImage && m_CurrentCommandBuffer != nullptr)
        ResolveImageLevel(m_CurrentCommandBuffer, color->ownImage, color->GetResolveImage(int32_t(imageIndex)), 0, 0);
    if (haveImage && m_CurrentCommandBuffer != nullptr)
    {
        VKImage* image = m_SwapChain->GetPresentImage(m_CurrentCommandBuffer, imageIndex);
        if (image->layout != VK_IMAGE_LAYOUT_PRESENT_SRC_KHR)
        {
            const VkPipelineStageFlags source = (image->accessMask & 0x1800) != 0 ? VK_PIPELINE_STAGE_TRANSFER_BIT
                                                                                 : VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
            image->Transition(m_CurrentCommandBuffer, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, source, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
        }
    }
    SubmitCurrentCommandBuffer();
    if (!signalFence)
    {
        if (haveImage)
            m_TaskExecutor->Present(m_SwapChain, imageIndex, VK_NULL_HANDLE);
        else
            m_TaskExecutor->Submit(VK_NULL_HANDLE);
        EnsureOutsideRenderPass();
        return;
    }
    const VkFence fence = VKFence::AcquireForSubmit(m_Context->device, &m_NextFenceValue);
    if (m_TextureManager != nullptr)
        m_TextureManager->SetRecordingFence(m_NextFenceValue);
    m_ReleaseQueue.SetRecordingFence(m_NextFenceValue);
    // Without an image the frame's work is still submitted, so its fence signals.
    if (haveImage)
        m_TaskExecutor->Present(m_SwapChain, imageIndex, fence);
    else
        m_TaskExecutor->Submit(fence);
    m_MainDisplayImage = kVKNoAcquiredImage;
    if (!m_UseSubmissionThread)
        EnsureBackBufferAcquired();
}

void VulkanGfxDevice::BindBackBufferAsRenderTarget()
{
    VKRenderSurface* color = static_cast<VKRenderSurface*>(m_BackBufferColor.object);
    VKRenderSurface* depth = static_cast<VKRenderSurface*>(m_BackBufferDepth.object);
    if (m_RenderTargetState == nullptr || color == nullptr)
        return;
    RenderTargetSetup setup = {};
    setup.color[0] = color;
    setup.colorCount = 1;
    // A back buffer without depth (player setting) binds colour alone.
    const bool hasDepth = depth != nullptr && depth->GetImage(0) != nullptr;
    setup.depth = hasDepth ? depth : nullptr;
    setup.cubemapFace = -1;
    VKAttachmentSurface* colorAttachment = color;
    m_RenderTargetState->SetRenderTargets(nullptr, setup, &colorAttachment, hasDepth ? depth : nullptr);
    // The viewport covers the new target until the draw state sets its own.
    m_Viewport = VKViewportState{0, 0, color->width, color->height};
}

void VulkanGfxDevice::SetAcquiredImage(int32_t index)
{
    m_MainDisplayImage = index;
    BindBackBufferAsRenderTarget();
    if (m_RenderTargetState != nullptr)
        m_RenderTargetState->BindBackBuffer(index, 2);
}

void VulkanGfxDevice::BeginBackBufferPassRecording()
{
    EnsureBackBufferAcquired();
    EnterRecordingState(kVKRecordingInsidePass);
}

void VulkanGfxDevice::SavePipelineCacheIfChanged()
{
    if (m_PipelineCache == nullptr)
        return;
    m_TaskExecutor->Sync();
    m_PipelineCache->SaveIfChanged();
}

int32_t ChooseBackBufferSampleCount(int32_t requested, VkSampleCountFlags supported, bool forbidMultisampled)
{
    if (requested < 2 || forbidMultisampled)
        return 1;
    if ((supported & VkSampleCountFlags(requested)) != 0)
        return requested;
    if (requested == 2 && (supported & VK_SAMPLE_COUNT_4_BIT) != 0)
        return 4;
    int32_t count = requested / 2;
    while (count > 1 && (supported & VkSampleCountFlags(count)) == 0)
        count /= 2;
    return count < 1 ? 1 : count;
}

// A back buffer without depth and stencil when the player settings ask for none.
static int32_t BackBufferDepthKind()
{
    const PlayerSettings* player = GetPlayerSettingsIfPresent();
    return player != nullptr && player->disableDepthAndStencilBuffers ? 0 : 2;
}

bool VulkanGfxDevice::ResetSwapChain(const SwapChainSettings& settings)
{
    ReturnToMainDisplay();
    const bool passWasOpen = m_RenderTargetState != nullptr && m_RenderTargetState->IsPassOpen();
    if (passWasOpen && m_CurrentCommandBuffer != nullptr)
        m_RenderTargetState->EndForBackBuffer(m_CurrentCommandBuffer);
    SubmitCurrentCommandBuffer();
    m_TaskExecutor->Submit(VK_NULL_HANDLE);
    m_TaskExecutor->Sync();
    if (m_MainDisplayImage == kVKNoAcquiredImage)
        VKFence::Update(m_Context->device);
    vk.vkQueueWaitIdle(m_Context->graphicsQueue);
    const bool result = m_SwapChain->Reset(settings, nullptr);

    // The old image's semaphore was consumed by the submission above; acquire on the new chain.
    m_MainDisplayImage = int32_t(AcquireNextImage());

    int32_t samples = 1;
    if (settings.sampleCount >= 2)
    {
        VkImageFormatProperties properties = {};
        VkSampleCountFlags supported = VK_SAMPLE_COUNT_1_BIT;
        if (vk.vkGetPhysicalDeviceImageFormatProperties(m_Context->physicalDevice, m_SwapChain->GetFormat(), VK_IMAGE_TYPE_2D,
                VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 0, &properties) == VK_SUCCESS)
            supported = properties.sampleCounts;
        samples = ChooseBackBufferSampleCount(int32_t(settings.sampleCount), supported, GetGraphicsCaps().vulkanCaps.forbidMultisampledBackBuffer);
    }
    m_BackBufferSamples = samples;

    m_FramePrimaryCommandBuffer->Reset(m_NextFenceValue);
    EnsureOutsideRenderPass();
    if (m_CurrentCommandBuffer != nullptr && m_BackBufferColorSurface != nullptr)
    {
        m_BackBufferColorSurface->width = int32_t(m_SwapChain->GetWidth());
        m_BackBufferColorSurface->height = int32_t(m_SwapChain->GetHeight());
        m_BackBufferDepthSurface->ReleaseVulkanData(m_TextureManager);
        m_BackBufferDepthSurface->CreateBackBufferDepth(m_CurrentCommandBuffer, m_TextureManager, m_SwapChain, BackBufferDepthKind(),
            samples);
        if (uint32_t(m_MainDisplayImage) < m_SwapChain->GetImageCount())
            m_BackBufferColorSurface->CreateBackBufferColor(m_CurrentCommandBuffer, m_TextureManager, uint32_t(m_MainDisplayImage),
                samples);
    }
    if (passWasOpen)
        BindBackBufferAsRenderTarget();
    PrepareAcquiredImage(m_SwapChain, m_CurrentCommandBuffer, passWasOpen ? m_RenderTargetState : nullptr,
        uint32_t(m_MainDisplayImage));
    // The frame goes on with the image acquired here: back-buffer targets bound from now on (no
    // rotation will come before the frame's present) stand for it.
    if (m_RenderTargetState != nullptr)
        m_RenderTargetState->SetBackBufferIndex(m_MainDisplayImage);
    // Display 0's record follows the main window.
    if (m_DisplayList != nullptr)
        m_DisplayList->CreateMainDisplay(settings.window, int32_t(m_SwapChain->GetWidth()), int32_t(m_SwapChain->GetHeight()), 0);
    return result;
}

bool VulkanGfxDevice::ResizeSwapChain(int32_t width, int32_t height)
{
    if (m_SwapChain == nullptr)
        return false;
    SwapChainSettings settings = m_SwapChain->GetSettings();
    settings.width = uint32_t(width);
    settings.height = uint32_t(height);
    return ResetSwapChain(settings);
}

// ---- GfxDevice operations ----

void VulkanGfxDevice::BeginFrame()
{
    m_Builtins.insideFrame = 1;
    m_Builtins.builtinsDirty = 1;
}

void VulkanGfxDevice::EndFrame()
{
    m_Builtins.insideFrame = 0;
    m_Builtins.builtinsDirty = 1;
    // Without graphics jobs nothing else looks declarations up at the frame's end.
    const int32_t mode = GetGfxThreadingMode();
    if (mode != kGfxThreadingModeClientWorkerJobs && mode != kGfxThreadingModeNativeJobs)
        SyncGraphicsJobs();
}

void VulkanGfxDeviceBase::BeginFrameStats()
{
    GfxDevice::BeginFrameStats();
    m_StatisticsEnabled = true;
}

void VulkanGfxDeviceBase::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    m_StatisticsEnabled = false;
}

void VulkanGfxDevice::BeginFrameStats()
{
    VulkanGfxDeviceBase::BeginFrameStats();
    m_DynamicGeometryStats.enabled.store(true, std::memory_order_relaxed);
}

void VulkanGfxDevice::EndFrameStats()
{
    VulkanGfxDeviceBase::EndFrameStats();
    m_DynamicGeometryStats.enabled.store(false, std::memory_order_relaxed);
}

void VulkanGfxDevice::ResetFrameStats()
{
    VulkanGfxDeviceBase::ResetFrameStats();
    m_UploadStats = VKBufferUploadStats();
    m_DynamicGeometryStats.ResetCounters();
}

void VulkanGfxDevice::PresentFrame()
{
    if (m_DisplayList != nullptr && m_DisplayList->GetDisplayCount() > 1)
    {
        if (m_SwapChain == m_MainSwapChain)
            EnsureBackBufferAcquired();
        m_DisplayList->PresentDisplays();
        // Display 0 is presented last; whatever PresentDisplays left current, it is display 0 now.
        ReturnToMainDisplay();
        return;
    }
    // A frame that never touched the back buffer still presents an image of its own.
    const int32_t index = EnsureBackBufferAcquired();
    PresentImage(uint32_t(index), true);
}

// ---- Displays ----

struct VKCoreDisplayCallbacks
{
    static VulkanGfxDevice& Of(void* device) { return *static_cast<VulkanGfxDevice*>(device); }

    static int32_t DisplayCount(void*)
    {
        const VKDisplayPlatform* platform = GetVulkanDisplayPlatform();
        const int32_t count = platform != nullptr && platform->displayCount != nullptr ? platform->displayCount() : 1;
        return count > 1 ? count : 1;
    }
    static bool QueryDisplay(void* device, int32_t index, VKScreenDisplay& out)
    {
        const VKDisplayPlatform* platform = GetVulkanDisplayPlatform();
        if (platform != nullptr && platform->queryDisplay != nullptr)
            return platform->queryDisplay(index, out);
        if (index != 0)
            return false;
        // Without the screen layer's displays the main window is display 0, always active.
        const SwapChainSettings& settings = Of(device).m_MainSwapChain->GetSettings();
        out = VKScreenDisplay{true, true, true, int32_t(settings.width), int32_t(settings.height)};
        return true;
    }
    static bool ActivateRecord(void* device, VKDisplay& display, const VKScreenDisplay& screen, int32_t index)
    {
        return Of(device).ActivateDisplayRecordOnDevice(display, screen, index);
    }
    static void MainWindow(void* device, uintptr_t& window, int32_t& width, int32_t& height)
    {
        const VKSwapChain& swapChain = *Of(device).m_MainSwapChain;
        window = swapChain.GetSettings().window;
        width = int32_t(swapChain.GetWidth());
        height = int32_t(swapChain.GetHeight());
    }
    static void DestroyWindow(void*, uintptr_t window)
    {
        const VKDisplayPlatform* platform = GetVulkanDisplayPlatform();
        if (platform != nullptr && platform->destroyWindow != nullptr && window != 0)
            platform->destroyWindow(window);
    }
    static uintptr_t CreateWindow(void* screen, int32_t index, int32_t width, int32_t height, uint32_t vSyncCount)
    {
        const VKDisplayPlatform* platform = static_cast<const VKDisplayPlatform*>(screen);
        return platform->createWindow != nullptr ? platform->createWindow(index, width, height, vSyncCount) : 0;
    }
    static VKSwapChain* CurrentSwapChain(void* device) { return Of(device).m_SwapChain; }
    static void SetCurrentSwapChain(void* device, VKSwapChain* swapChain) { Of(device).SwitchSwapChain(swapChain); }
    static void BackBufferSurfaces(void* device, VKRenderSurface*& color, VKRenderSurface*& depth)
    {
        color = static_cast<VKRenderSurface*>(Of(device).m_BackBufferColor.object);
        depth = static_cast<VKRenderSurface*>(Of(device).m_BackBufferDepth.object);
    }
    static void SetBackBufferSurfaces(void* device, VKRenderSurface* color, VKRenderSurface* depth)
    {
        Of(device).SetBackBufferSurfaces(color, depth);
    }
    static void SetViewport(void* device, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        Of(device).SetViewport(RectInt{x, y, width, height});
    }
    static void SetAcquiredImage(void* device, int32_t index)
    {
        VulkanGfxDevice& core = Of(device);
        // Display 0's image is the frame's own acquisition, not its record's.
        if (core.m_SwapChain == core.m_MainSwapChain)
            index = core.m_MainDisplayImage;
        if (index == kVKNoAcquiredImage)
            core.BindBackBufferAsRenderTarget();
        else
            core.SetAcquiredImage(index);
    }
    static void Present(void* device, VKDisplay& display)
    {
        VulkanGfxDevice& core = Of(device);
        if (display.isMain != 0)
            core.PresentImage(uint32_t(core.EnsureBackBufferAcquired()), true);
        else
            core.PresentImage(uint32_t(display.acquiredImage), false);
    }
    static int32_t AcquireNextImage(void* device, VKDisplay& display)
    {
        VulkanGfxDevice& core = Of(device);
        if (display.swapChain == nullptr)
            return -1;
        // The acquisition's semaphore joins the next submission's waits, with display 0's.
        VKSwapChain* const current = core.m_SwapChain;
        core.m_SwapChain = display.swapChain;
        const uint32_t index = core.AcquireNextImage();
        if (index != kVKNoSwapChainImage)
        {
            core.EnsureOutsideRenderPass();
            PrepareAcquiredImage(display.swapChain, core.m_CurrentCommandBuffer, nullptr, index);
        }
        core.m_SwapChain = current;
        return index == kVKNoSwapChainImage ? -1 : int32_t(index);
    }
    static void FinishRecordedWork(void* device) { Of(device).FinishRendering(); }
    static void DestroySwapChain(void*, VKSwapChain* swapChain)
    {
        if (swapChain == nullptr)
            return;
        swapChain->Destroy();
        KAVRI_DELETE(swapChain, kMemGfxDevice);
    }

    static VKDisplayDevice Make(VulkanGfxDevice& core)
    {
        VKDisplayDevice device = {};
        device.device = &core;
        device.textureManager = core.m_TextureManager;
        device.displayCount = DisplayCount;
        device.queryDisplay = QueryDisplay;
        device.activateRecord = ActivateRecord;
        device.mainWindow = MainWindow;
        device.destroyWindow = DestroyWindow;
        // The screen layer takes the device for the calling thread around the activation.
        device.acquireIfNotOwner = nullptr;
        device.release = nullptr;
        device.currentSwapChain = CurrentSwapChain;
        device.setCurrentSwapChain = SetCurrentSwapChain;
        device.backBufferSurfaces = BackBufferSurfaces;
        device.setBackBufferSurfaces = SetBackBufferSurfaces;
        device.setViewport = SetViewport;
        device.setAcquiredImage = SetAcquiredImage;
        device.present = Present;
        device.acquireNextImage = AcquireNextImage;
        device.destroySwapChain = DestroySwapChain;
        device.finishRecordedWork = FinishRecordedWork;
        return device;
    }
};

void VulkanGfxDevice::CreateDisplayList()
{
    m_DisplayList = KAVRI_NEW(VKDisplayList, kMemGfxDevice)(VKCoreDisplayCallbacks::Make(*this));
    m_DisplayList->InitDisplays();
}

void VulkanGfxDevice::DestroyDisplayList()
{
    if (m_DisplayList == nullptr)
        return;
    ReturnToMainDisplay();
    KAVRI_DELETE(m_DisplayList, kMemGfxDevice);
    m_DisplayList = nullptr;
}

void VulkanGfxDevice::SwitchSwapChain(VKSwapChain* swapChain)
{
    if (swapChain == m_SwapChain || swapChain == nullptr)
        return;
    if (m_SwapChain == m_MainSwapChain)
        m_SavedMainImage = m_MainDisplayImage;
    m_SwapChain = swapChain;
    if (swapChain == m_MainSwapChain)
        m_MainDisplayImage = m_SavedMainImage;
}

void VulkanGfxDevice::ReturnToMainDisplay()
{
    if (m_SwapChain == m_MainSwapChain)
        return;
    SetBackBufferSurfaces(m_BackBufferColorSurface, m_BackBufferDepthSurface);
    SwitchSwapChain(m_MainSwapChain);
    VKCoreDisplayCallbacks::SetAcquiredImage(this, m_MainDisplayImage);
}

bool VulkanGfxDevice::ActivateDisplayRecordOnDevice(VKDisplay& display, const VKScreenDisplay& screen, int32_t index)
{
    const VKDisplayPlatform* platform = GetVulkanDisplayPlatform();
    if (platform == nullptr || platform->createWindow == nullptr)
        return false;
    // The new back buffer's layouts are recorded outside any pass.
    EnsureOutsideRenderPass();
    // The current quality level decides the new swap chain's sync and samples, not the main one's.
    int32_t vSyncCount = int32_t(m_MainSwapChain->GetSettings().vSyncCount);
    int32_t antiAliasing = m_BackBufferSamples;
    if (platform->presentSettings != nullptr)
        platform->presentSettings(vSyncCount, antiAliasing);
    const VKDisplayResources resources = {m_Context, &m_BufferManager->GetSubAllocator(), m_FramebufferCache, &m_ReleaseQueue,
        m_TextureManager, m_CurrentCommandBuffer, uint32_t(vSyncCount > 0 ? vSyncCount : 0), antiAliasing > 1 ? antiAliasing : 1,
        BackBufferDepthKind(), VKCoreDisplayCallbacks::CreateWindow, const_cast<VKDisplayPlatform*>(platform)};
    return ActivateDisplayRecord(display, screen, index, resources, VKCoreDisplayCallbacks::Make(*this));
}

bool VulkanGfxDevice::ActivateDisplay(int32_t displayIndex)
{
    if (m_DisplayList == nullptr)
        return displayIndex == 0;
    // The frame's own image first: the rotation into a new frame happens on display 0 only.
    if (m_SwapChain == m_MainSwapChain)
        EnsureBackBufferAcquired();
    const uint32_t current = m_DisplayList->GetCurrentIndex();
    VKSwapChain* const swapChain = m_SwapChain;
    const bool activated = m_DisplayList->ActivateDisplay(displayIndex);
    // The activation made the new display current; rendering goes on where it was.
    if (activated && m_SwapChain != swapChain)
    {
        if (swapChain == m_MainSwapChain)
            ReturnToMainDisplay();
        else
            m_DisplayList->SetDisplayTarget(int32_t(current));
    }
    return activated;
}

void VulkanGfxDevice::SetActiveDisplay(int32_t displayIndex)
{
    if (m_DisplayList == nullptr || m_DisplayList->GetDisplayCount() <= 1)
        return;
    if (m_SwapChain == m_MainSwapChain)
        EnsureBackBufferAcquired();
    m_DisplayList->SetDisplayTarget(displayIndex);
}

void VulkanGfxDevice::Flush()
{
    if (!m_UseSubmissionThread)
        return;
    if (m_CurrentCommandBuffer != nullptr)
    {
        const int32_t kind = m_RecordingState;
        EnsureOutsideRenderPass();
        SubmitCurrentCommandBuffer();
        m_TaskExecutor->Submit(VK_NULL_HANDLE);
        EnterRecordingState(kind);
        return;
    }
    SubmitCurrentCommandBuffer();
    m_TaskExecutor->Submit(VK_NULL_HANDLE);
}

void VulkanGfxDevice::FinishRendering()
{
    EnsureBackBufferAcquired();
    EnsureOutsideRenderPass();
    SubmitCurrentCommandBuffer();
    m_TaskExecutor->Submit(VK_NULL_HANDLE);
    m_TaskExecutor->Sync();
    const bool idle = vk.vkQueueWaitIdle(m_Context->graphicsQueue) == VK_SUCCESS;
    // Direct recording goes on in a fresh primary: the submitted one is not begun again.
    const bool rotatePrimary = !m_UseSubmissionThread && m_FramePrimaryCommandBuffer != nullptr;
    if (rotatePrimary)
    {
        m_TaskExecutor->ClearCurrentCommandBuffer();
        m_InFlightPrimaryCommandBuffers.push_back({m_NextFenceValue, m_FramePrimaryCommandBuffer});
    }
    // Every command buffer handed over is submitted by now, so with the queue idle all are done
    // with. Frames read back without a present (whose fence recycles them) would otherwise leave
    // theirs waiting for good and make new ones every time.
    if (idle)
    {
        RecycleCompletedFront(m_InFlightPrimaryCommandBuffers, m_FreePrimaryCommandBuffers, ~uint64_t(0));
        Mutex::AutoLock lock(m_SecondaryPoolMutex);
        RecycleCompletedFront(m_InFlightSecondaryCommandBuffers, m_FreeSecondaryCommandBuffers, ~uint64_t(0));
    }
    if (rotatePrimary)
    {
        m_FramePrimaryCommandBuffer = AcquirePrimaryCommandBuffer();
        m_TaskExecutor->SetCurrentCommandBuffer(m_FramePrimaryCommandBuffer);
    }
    EnsureOutsideRenderPass();
}

// ---- Native render passes (the GfxDevice wrappers have validated the description) ----

void VulkanGfxDevice::BeginRenderPassImpl(const RenderPassSetup& setup)
{
    EnsureBackBufferAcquired();
    if (m_CurrentCommandBuffer == nullptr)
        EnsureOutsideRenderPass();
    if (m_RenderTargetState == nullptr || m_CurrentCommandBuffer == nullptr)
        return;
    dynamic_array<VKAttachmentSurface*> surfaces(kMemTempAlloc);
    surfaces.reserve(setup.attachments.size());
    for (const RenderPassAttachment& attachment : setup.attachments)
        surfaces.push_back(attachment.surface != nullptr ? static_cast<VKRenderSurface*>(attachment.surface) : nullptr);
    m_RenderTargetState->SetRenderTargets(m_CurrentCommandBuffer, setup, surfaces.data());
    if (m_StatisticsEnabled)
        ++GetFrameStats().renderTextureChanges;
    if (m_RenderTargetState->IsPending())
    {
        if (m_CurrentCommandBuffer->GetKind() == kVKRecordSecondaryOutsidePass)
            m_CurrentCommandBuffer->End();
        m_RenderTargetState->BeginPendingPass(m_CurrentCommandBuffer);
        InvalidateAppliedState();
        m_RecordingState = kVKRecordingInsidePass;
    }
}

void VulkanGfxDevice::NextSubPassImpl()
{
    if (m_RenderTargetState == nullptr || m_CurrentCommandBuffer == nullptr)
        return;
    m_RenderTargetState->NextSubpass(m_CurrentCommandBuffer, m_RenderTargetState->GetSubpass() + 1);
    InvalidateAppliedState();
}

void VulkanGfxDevice::EndRenderPassImpl()
{
    if (m_RenderTargetState != nullptr && m_CurrentCommandBuffer != nullptr)
        m_RenderTargetState->EndPass(m_CurrentCommandBuffer, false, 3, 4);
    // Back to recording outside a pass (a secondary of the pass is ended and replaced).
    EnsureOutsideRenderPass();
    BindBackBufferAsRenderTarget();
}
