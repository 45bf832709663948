// The render-target operations of every recording device, answered by its VKRenderTargets: the
// device hands its recording state, managers and the core device's frame operations in through
// VKRenderTargetDevice and forwards the GfxDevice calls.
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargets.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
VulkanGfxDeviceBase& Of(void* device)
{
    return *static_cast<VulkanGfxDeviceBase*>(device);
}

VKCommandRecorder* CurrentRecorder(void* device)
{
    return Of(device).GetCurrentCommandBuffer();
}

VKCommandRecorder* UploadRecorder(void* device)
{
    return Of(device).GetUploadCommandBuffer();
}

void EnsureBackBufferAcquired(void* device)
{
    if (VulkanGfxDevice* core = GetVulkanGfxDevice())
        core->EnsureBackBufferAcquired();
}

void EnsureOutsidePass(void* device)
{
    Of(device).EnsureOutsideRenderPass();
}

void EnterPassRecording(void* device)
{
    Of(device).EnterRecordingState(kVKRecordingInsidePass);
}

int32_t RecordingState(void* device)
{
    return Of(device).GetRecordingState();
}

void PassBegun(void* device)
{
    Of(device).OnRenderPassBegun();
}

// Read-back needs the GPU to have finished everything recorded so far; a job device's work is the
// core device's frame, so the core submits and waits.
void SubmitAndWaitIdle(void*)
{
    if (VulkanGfxDevice* core = GetVulkanGfxDevice())
        core->FinishRendering();
}

int32_t AcquiredImageIndex(void* device)
{
    return Of(device).GetAcquiredImageIndex();
}

void RenderPassChanged(void* device, const RenderPassSetup&)
{
    Of(device).OnRenderTargetsChanged();
}

void BindBackBuffer(void*)
{
    if (VulkanGfxDevice* core = GetVulkanGfxDevice())
        core->BindBackBufferAsRenderTarget();
}

// A surface is often destroyed in the frame that drew into it: its images, views and memory wait
// in the release queue until the GPU is past everything recorded so far.
void RetainSurfaceImagesForRecordedWork(RenderSurfaceBase* surface)
{
    VulkanGfxDevice* core = GetVulkanGfxDevice();
    if (surface != nullptr && core != nullptr)
        VKRenderSurface::FromBase(surface)->RetainUntil(core->GetNextFenceValue());
}
}

void VulkanGfxDeviceBase::CreateRenderTargetUnit()
{
    if (m_RenderTargets != nullptr)
        KAVRI_DELETE(m_RenderTargets, kMemGfxDevice);
    VKRenderTargetDevice device = {};
    device.device = this;
    device.renderTargets = m_RenderTargetState;
    device.textureManager = m_TextureManager;
    device.bufferManager = m_BufferManager;
    device.isJobDevice = m_IsJobDevice;
    device.currentRecorder = CurrentRecorder;
    device.uploadRecorder = UploadRecorder;
    device.ensureBackBufferAcquired = EnsureBackBufferAcquired;
    device.ensureOutsideRenderPass = EnsureOutsidePass;
    device.enterPassRecording = EnterPassRecording;
    device.recordingState = RecordingState;
    device.passBegun = PassBegun;
    device.invalidateDescriptorSets = nullptr;
    device.submitAndWaitIdle = SubmitAndWaitIdle;
    device.acquiredImageIndex = AcquiredImageIndex;
    device.bindBackBufferAsRenderTarget = BindBackBuffer;
    device.renderPassChanged = RenderPassChanged;
    device.statisticsEnabled = &m_StatisticsEnabled;
    // The engine's counter is signed; the unsigned view of it is an allowed alias.
    device.renderTargetChanges = reinterpret_cast<uint32_t*>(&GetFrameStats().renderTextureChanges);
    m_RenderTargets = KAVRI_NEW(VKRenderTargets, kMemGfxDevice)(device);
}

void VulkanGfxDeviceBase::DestroyRenderTargetUnit()
{
    if (m_RenderTargets != nullptr)
        KAVRI_DELETE(m_RenderTargets, kMemGfxDevice);
    m_RenderTargets = nullptr;
}

void VulkanGfxDeviceBase::OnRenderPassBegun()
{
    InvalidateAppliedState();
}

void VulkanGfxDeviceBase::SetRenderTargetsNative(const RenderTargetSetup& setup)
{
    if (m_RenderTargets != nullptr)
        m_RenderTargets->SetRenderTargetsNative(setup);
}

void VulkanGfxDeviceBase::Clear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil)
{
    if (m_RenderTargets != nullptr)
        m_RenderTargets->Clear(clearFlags, color, depth, uint32_t(stencil));
}

void VulkanGfxDeviceBase::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (m_RenderTargets != nullptr)
        m_RenderTargets->ResolveColorSurface(source.object, destination.object);
}

void VulkanGfxDeviceBase::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (m_RenderTargets != nullptr)
        m_RenderTargets->ResolveDepthSurface(color.object, depth.object);
}

void VulkanGfxDeviceBase::DiscardSurfaceContents(RenderSurfaceHandle surface)
{
    if (m_RenderTargets != nullptr)
        m_RenderTargets->DiscardSurfaceContents(surface.object);
}

RenderSurfaceHandle VulkanGfxDeviceBase::GetActiveColorSurface(int32_t index)
{
    return RenderSurfaceHandle(m_RenderTargets != nullptr ? m_RenderTargets->GetActiveColorSurface(index) : nullptr);
}

RenderSurfaceHandle VulkanGfxDeviceBase::GetActiveDepthSurface()
{
    return RenderSurfaceHandle(m_RenderTargets != nullptr ? m_RenderTargets->GetActiveDepthSurface() : nullptr);
}

int32_t VulkanGfxDeviceBase::GetActiveRenderTargetCount()
{
    return m_RenderTargets != nullptr ? int32_t(m_RenderTargets->GetActiveColorCount()) : 0;
}

int32_t VulkanGfxDeviceBase::GetCurrentTargetWidth()
{
    return m_RenderTargets != nullptr ? m_RenderTargets->GetCurrentTargetWidth() : 0;
}

int32_t VulkanGfxDeviceBase::GetCurrentTargetHeight()
{
    return m_RenderTargets != nullptr ? m_RenderTargets->GetCurrentTargetHeight() : 0;
}

bool VulkanGfxDeviceBase::ReadPixels(const RectInt& rect, uint8_t* destination, int32_t destinationBytes)
{
    return m_RenderTargets != nullptr && m_RenderTargets->ReadPixelsToMemory(rect, destination, destinationBytes);
}

bool VulkanGfxDeviceBase::CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32)
{
    if (m_RenderTargets == nullptr || m_BackBufferColor.object == nullptr || width <= 0 || height <= 0)
        return false;
    return m_RenderTargets->ReadSurfacePixelsToMemory(m_BackBufferColor.object, RectInt{x, y, width, height}, rgba32, width * height * 4);
}

void VulkanGfxDeviceBase::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int32_t x, int32_t y, int32_t width,
    int32_t height)
{
    if (m_RenderTargets != nullptr)
        m_RenderTargets->CopyCurrentTargetToSurface(color.object, x, y, width, height);
}

int32_t VulkanGfxDeviceBase::GetRenderSurfaceRecordSize(bool) const
{
    return int32_t(sizeof(VKRenderSurface));
}

RenderSurfaceBase* VulkanGfxDeviceBase::AllocRenderSurface(bool colorSurface)
{
    VKRenderSurface* surface = KAVRI_NEW(VKRenderSurface, kMemGfxDevice)();
    surface->colorSurface = colorSurface ? 1 : 0;
    return surface;
}

void VulkanGfxDeviceBase::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    VKRenderSurface* vulkan = VKRenderSurface::FromBase(surface);
    // A freed copy (a saved back-buffer description) no longer holds the images it shares.
    if (vulkan->share != nullptr)
    {
        RetainSurfaceImagesForRecordedWork(surface);
        vulkan->ReleaseVulkanData(m_TextureManager);
    }
    KAVRI_DELETE(vulkan, kMemGfxDevice);
}

// The Vulkan record is more than the bare surface (a byte copy from the base would also miss its
// layout): copies share the images through a holder count instead of owning them twice.
void VulkanGfxDeviceBase::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    // What the destination held is let go first, perhaps as its last holder.
    if (VKRenderSurface::FromBase(destination)->share != nullptr)
        RetainSurfaceImagesForRecordedWork(destination);
    VKRenderSurface::FromBase(destination)->CopyFrom(*static_cast<const VKRenderSurface*>(source), m_TextureManager);
}

// A surface made again lets go of the images it had: as at destruction, they wait for the work
// recorded so far (their own stamps may predate their use as attachments).
bool VulkanGfxDeviceBase::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t colorFormat)
{
    if (m_RenderTargets == nullptr)
        return false;
    RetainSurfaceImagesForRecordedWork(surface);
    return m_RenderTargets->CreateColorSurfaceImages(surface, colorFormat);
}

bool VulkanGfxDeviceBase::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat)
{
    if (m_RenderTargets == nullptr)
        return false;
    RetainSurfaceImagesForRecordedWork(surface);
    return m_RenderTargets->CreateDepthSurfaceImages(surface, depthFormat);
}

void VulkanGfxDeviceBase::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (m_RenderTargets == nullptr)
        return;
    RetainSurfaceImagesForRecordedWork(surface);
    m_RenderTargets->ReleaseSurfaceImages(surface);
}
