// The base behaviour of the device interface: construction, transforms, statistics, default
// vertex data, buffer list, render-surface records, plug-in events, and the forwarding of
// geometry jobs and immediate mode (render targets and passes: GfxDeviceRenderTargets.cpp).
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/TextureIDMap.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GpuProgramCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Utilities/ElapsedRealtime.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

// Supplies the behaviour that devices share unless they override it. Setters write into one block
// of built-in state and raise dirty flags, and derived matrices are refreshed from that block
// either at once or on demand. The device also owns the immediate mode object, the default vertex
// buffers, the dynamic geometry buffer and the geometry job table, and links its buffers into a
// ring. Teardown has two steps: ReleaseDeviceObjects runs while the concrete device can still
// unmap and delete, and the destructor then frees what the base owns. Identifiers come from atomic
// counters shared by all devices.
static_assert(std::is_trivially_copyable_v<GfxBuiltinState>, "built-in state is copied as one block");
// Fails to compile when a member is added or the padding changes, so that the copied size is
// looked at again.
static_assert(sizeof(GfxBuiltinState) == sizeof(BuiltinShaderParamValues) + 3 * sizeof(Matrix4x4f) + 48,
    "the copied run is exactly the parameter block, the three matrices and the small state");

// Texture identifiers 1 to 10 are never handed out.
static std::atomic<uint32_t> s_TextureIDCounter{10};
// Starts at 0 and is raised before use, so the first identifier handed out is 1.
static std::atomic<int32_t> s_ComputeBufferIDCounter{0};

GfxDeviceStats::GfxDeviceStats()
{
    std::memset(this, 0, sizeof(*this));
    static const int32_t kDefaultLimits[6] = {64, 64, 4, 4, 4, 0xC000};
    for (int i = 0; i < 6; ++i)
        limits[i] = kDefaultLimits[i];
}

// Clears what one frame gathers, the capture flag included, so set-pass calls stop counting until
// BeginFrameStats. The screen figures and limits stay.
void GfxDeviceStats::ResetCounters()
{
    drawCalls = batches = 0;
    triangles = vertices = 0;
    dynamicBatchedDrawCalls = dynamicBatches = 0;
    dynamicBatchedPrimitives = dynamicBatchedVertices = dynamicBatchingMicroseconds = 0;
    clearMicroseconds = 0;
    setPassCalls = 0;
    renderTextureChanges = 0;
    skinnedMeshes = 0;
    skinnedVertices = 0;
    capturing = 0;
    captureStartTime = 0.0;
    renderTime = 0.0;
}

// A negative depth keeps the earlier value, so a caller can change the extent alone. The byte
// total uses the stored depths: 1920 x 1080 with 4 + 4 + 4 gives 24,883,200.
void GfxDeviceStats::SetScreenStats(int32_t width, int32_t height, int32_t frontBPP, int32_t backBPP, int32_t depthBPP)
{
    screenWidth = width;
    screenHeight = height;
    if (frontBPP >= 0)
        screenFrontBPP = frontBPP;
    if (backBPP >= 0)
        screenBackBPP = backBPP;
    if (depthBPP >= 0)
        screenDepthBPP = depthBPP;
    // A negative extent has no pixels; a product beyond 64 bits saturates rather than wrapping.
    const int64_t w = width > 0 ? width : 0;
    const int64_t h = height > 0 ? height : 0;
    const int64_t bytesPerPixel = int64_t(screenFrontBPP) + screenBackBPP + screenDepthBPP;
    // Both factors are below 2^31, so this product fits in 64 bits; only the next multiplication
    // can overflow.
    int64_t pixels = w * h;
    int64_t bytes = 0;
    if (__builtin_mul_overflow(pixels, bytesPerPixel, &bytes))
        bytes = std::numeric_limits<int64_t>::max();
    screenBytes = bytes;
}

// Sets up the parts that need no concrete device. The default vertex buffers stay null here,
// because creating them takes CreateBuffer from the finished device.
GfxDevice::GfxDevice(MemLabel label)
    : m_MemLabel(label), m_StencilRefWhenDisabled(0), m_ChangedMatrices(kGfxViewMatrixChanged | kGfxProjectionMatrixChanged),
      m_RecordingDisplayList(false), m_ThreadableDevice(false), m_Renderer(kGfxRendererNull), m_MaxQueuedFrames(0),
      m_BackBufferSamples(1), m_ImmediateMode(nullptr), m_GeometryJobIds(label), m_PendingJobFences(label), m_SkinningHandles(label), m_SkinningOutputs(label), m_CurrentSubPass(-1),
      m_ActiveRenderPass(), m_SubPassActions(label), m_DynamicGeometryBuffer(nullptr), m_BufferList(GfxBufferDesc{})
{
    m_GeometryJobTasks.Initialize(label);
    m_DefaultVertexBuffers[0] = m_DefaultVertexBuffers[1] = nullptr;
    ResetBuiltinState();
    char name[32];
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        // The names run from _KavriFBInput0 upwards, one per render target; 32 characters hold the
        // prefix and any int.
        std::snprintf(name, sizeof(name), "_KavriFBInput%d", i);
        m_FramebufferFetchNames[i].InitFromName(name);
    }
    // Only the base part exists at this point, so a virtual call that Initialize makes on the
    // device cannot reach an override in a derived class.
    m_ImmediateMode = KAVRI_NEW(ImmediateMode, m_MemLabel)();
    m_ImmediateMode->Initialize(*this);
    // Attaching the stereo state: mode 0, both eyes.
    m_StereoState.Attach(nullptr, this);
}

// The matrices, parameters and flags return to their starting values. The dirty flags are set at
// the end so that the reset itself counts as a change.
void GfxDevice::ResetBuiltinState()
{
    // Zero everything but the texture slots, which start empty ({0, 0, any, 0, 0, no default}).
    m_Builtins = GfxBuiltinState{};
    // The eight light colours are consecutive vectors; they start black with a w of 1.
    for (int i = 0; i < 8; ++i)
        m_Builtins.params.vectors[kShaderVecLightColor0 + i].w = 1.0f;
    // Matches an unflipped projection; SetInvertProjectionMatrix changes it to -1 together with
    // the matrix.
    m_Builtins.params.vectors[kShaderVecProjectionParams].x = 1.0f;
    m_Builtins.params.dirty = 1;
    m_Builtins.worldMatrixDirty = 1;
    m_Builtins.cubemapFace = -1;
    m_Builtins.stereoTargetMask = 3;
    m_Builtins.forcedCullMode = -1;
    m_Builtins.builtinsDirty = 1;
}

GfxDevice::~GfxDevice()
{
    // Called first, while the members below still exist.
    GetGfxDeviceDestroyedCallbacks().Invoke();
    // Unmapping needs the concrete device, which is gone here (ReleaseDeviceObjects did it); the
    // job table still waits for jobs that write through this device's memory.
    m_GeometryJobIds.FreeAll();
    // The jobs may still use what this device owns, so their fences are waited for before anything
    // is deleted.
    for (size_t i = m_PendingJobFences.size(); i > 0; --i)
        WaitForJobFence(m_PendingJobFences[i - 1]);
    m_PendingJobFences.clear_dealloc();
    KAVRI_DELETE(m_ImmediateMode, m_MemLabel);
    m_ImmediateMode = nullptr;
    DestroyDynamicGeometryBuffer();
    // Buffers the concrete device did not delete are only unlinked: their storage is the device's.
    while (m_BufferList.m_Next != &m_BufferList)
        UnregisterBuffer(m_BufferList.m_Next);
}

// Made on first use. The test is repeated under the lock because two threads may both have seen
// null, and one buffer must come of it. Creation can leave the pointer null, so callers check the
// result.
DynamicGeometryBuffer* GfxDevice::GetDynamicGeometryBuffer()
{
    if (m_DynamicGeometryBuffer == nullptr)
    {
        LockDynamicBufferMutex();
        if (m_DynamicGeometryBuffer == nullptr)
            m_DynamicGeometryBuffer = CreateDynamicGeometryBuffer();
        UnlockDynamicBufferMutex();
    }
    return m_DynamicGeometryBuffer;
}

// The pointer is cleared, so a later GetDynamicGeometryBuffer makes a new buffer.
void GfxDevice::DestroyDynamicGeometryBuffer()
{
    KAVRI_DELETE(m_DynamicGeometryBuffer, m_MemLabel);
    m_DynamicGeometryBuffer = nullptr;
}

// The list is a ring closed by m_BufferList, so linking needs no special case for an empty list.
// The buffer goes in at the tail, and one that is already linked moves there.
void GfxDevice::RegisterBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->IsInList())
        UnregisterBuffer(buffer);
    buffer->m_Next = &m_BufferList;
    buffer->m_Prev = m_BufferList.m_Prev;
    m_BufferList.m_Prev->m_Next = buffer;
    m_BufferList.m_Prev = buffer;
}

void GfxDevice::UnregisterBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr || !buffer->IsInList())
        return;
    buffer->m_Prev->m_Next = buffer->m_Next;
    buffer->m_Next->m_Prev = buffer->m_Prev;
    // Pointing at itself marks the buffer as unlinked, so unregistering it again does nothing and
    // no pointer to a former neighbour remains.
    buffer->m_Prev = buffer->m_Next = buffer;
}

// Walks the ring until it is back at the head, so the cost grows with the number of buffers.
int32_t GfxDevice::GetBufferCount() const
{
    int32_t count = 0;
    for (const GfxBuffer* b = m_BufferList.m_Next; b != &m_BufferList; b = b->m_Next)
        ++count;
    return count;
}

// Makes room for one vertex of each kind; GetDefaultVertexBuffer replaces a buffer when a draw
// needs more.
void GfxDevice::CreateDefaultVertexBuffers()
{
    GetDefaultVertexBuffer(0, 1);
    GetDefaultVertexBuffer(1, 1);
}

// To be called before the concrete device is gone. ResetDevice calls it too and goes on using the
// device, so the immediate mode object is released here but deleted only in the destructor.
void GfxDevice::ReleaseDeviceObjects()
{
    // Jobs still writing into mapped buffers finish and unmap while the concrete device exists.
    EndGeometryJobFrame();
    if (m_ImmediateMode != nullptr)
        m_ImmediateMode->Release();
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer != nullptr)
            DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

// A device with a driver behind it passes the reset on, and the callbacks run once, on the driver.
void GfxDevice::ReleaseResourcesBeforeDeviceReset()
{
    if (m_ResetListsDriver != nullptr)
    {
        // The client's default buffers wrap ours: they go with the modules' resources.
        m_ResetListsDriver->ReleaseResourcesBeforeDeviceReset();
        m_ResetListsDriver->ReleaseDeviceObjects();
        return;
    }
    GetGfxDeviceReleaseResourceCallbacks().Invoke();
}

void GfxDevice::RecreateResourcesAfterDeviceReset()
{
    if (m_ResetListsDriver != nullptr)
    {
        m_ResetListsDriver->RecreateResourcesAfterDeviceReset();
        return;
    }
    GetGfxDeviceResourceCallbacks().Invoke();
}

// Each flag is handled on its own, and a reload function that was not installed is skipped.
// Shaders only produce a warning.
void GfxDevice::ReloadResources(uint32_t flags)
{
    const GfxResourceReloadFunctions& reload = GetGfxResourceReloadFunctions();
    // Render textures first: their surfaces would otherwise be uploaded as textures and then let go.
    if ((flags & kReloadRenderTextures) != 0 && reload.releaseAllRenderTextures != nullptr)
        reload.releaseAllRenderTextures();
    if ((flags & kReloadShaders) != 0)
        WarningString("Cannot reload shaders on this platform");
    if ((flags & kReloadTextures) != 0 && reload.reloadAllTextures != nullptr)
        reload.reloadAllTextures();
}

// Release runs from the modules down to the device, and recreation the other way, so the modules
// find the default buffers ready.
void GfxDevice::ResetDevice()
{
    // Modules delete their buffers while the device that made them still holds its own objects.
    ReleaseResourcesBeforeDeviceReset();
    ReleaseDeviceObjects();
    CreateDefaultVertexBuffers();
    RecreateResourcesAfterDeviceReset();
}

// Turns the rectangle's vertical origin over and clips it to the surface. With height 100, y 10
// and height 30 give y 60 and height 30; y 80 and height 40 reach past the edge and give y 0 and
// height 20. A rectangle wholly beyond the edge gets height 0.
void GfxDevice::FlipRectForSurfaceHeight(int32_t height, RectInt& rect)
{
    const int32_t y = height - rect.y - rect.height;
    const int32_t newY = y > 0 ? y : 0;
    const int32_t newHeight = (height - rect.y) - newY;
    rect.y = newY;
    rect.height = newHeight > 0 ? newHeight : 0;
}

// Rectangles change only for the back buffer and for surfaces marked as having flipped rows;
// others pass through.
void GfxDevice::FlipRectForSurface(const RenderSurfaceBase* surface, RectInt& rect) const
{
    if (surface == nullptr)
        return;
    if (surface->backBuffer != 0 || (surface->flags & kSurfaceFlippedRows) != 0)
        FlipRectForSurfaceHeight(surface->height, rect);
}

// The record is allocated for the source's kind, colour or depth, because the copy takes its size
// from that kind. Returns null when the allocation fails.
RenderSurfaceBase* GfxDevice::CloneRenderSurface(const RenderSurfaceBase* surface)
{
    RenderSurfaceBase* clone = AllocRenderSurface(surface->colorSurface != 0);
    if (clone != nullptr)
        CopyRenderSurfaceDesc(clone, surface);
    return clone;
}

void GfxDevice::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
    const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask)
{
    // The index size comes from the buffer's stride; without a buffer or a stride, 16-bit indices
    // are assumed.
    const int32_t indexSize = indexBuffer != nullptr && indexBuffer->GetDesc().stride != 0 ? int32_t(indexBuffer->GetDesc().stride) : 2;
    DrawBuffers(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration, channelMask);
}

// The event carries an integer, so the float's bits are copied, not its value: 1.0 arrives as
// 0x3F800000 and the receiver must turn it back.
void GfxDevice::SendVRDeviceFloatEvent(int32_t eventId, float value)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    SendVRDeviceEvent(eventId, bits);
}

void GfxDevice::SendVRDeviceEvent(int32_t eventId, int32_t data)
{
    if (VRDeviceInterface* vr = GetVRDevice())
        vr->SendPluginEvent(eventId, data);
}

// An empty fence has nothing to wait for and is not stored.
void GfxDevice::AddPendingJobFence(const JobFence& fence)
{
    if (fence.group != nullptr)
        m_PendingJobFences.push_back(fence);
}

// The fences are waited for newest first, then the list is emptied so that none is waited for
// twice. The two modes with graphics jobs also need those jobs synchronised.
void GfxDevice::WaitForPendingJobs()
{
    for (size_t i = m_PendingJobFences.size(); i > 0; --i)
        WaitForJobFence(m_PendingJobFences[i - 1]);
    m_PendingJobFences.clear();
    // The GPU fence pool that would be updated here is not part of this player yet.
    const int32_t mode = GetGfxThreadingMode();
    if (mode == kGfxThreadingModeClientWorkerJobs || mode == kGfxThreadingModeNativeJobs)
        SyncGraphicsJobs();
}

// outColor must have room for the returned count, which is capped at kMaxSupportedRenderTargets.
int32_t GfxDevice::GetActiveRenderTargets(RenderSurfaceHandle* outColor, RenderSurfaceHandle* outDepth)
{
    int32_t count = GetActiveRenderTargetCount();
    if (count > kMaxSupportedRenderTargets)
        count = kMaxSupportedRenderTargets;
    for (int32_t i = 0; i < count; ++i)
        outColor[i] = GetActiveColorSurface(i);
    *outDepth = GetActiveDepthSurface();
    return count;
}

// First half of a pair: a job fills these blocks, then UpdateConstantBuffersAfterJob uploads and
// frees them. A size of zero or less gives a null block, which the second half skips.
void GfxDevice::AllocateConstantBufferUpdates(void** outBlocks, uint32_t, const int32_t* sizes, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        outBlocks[i] = sizes[i] > 0 ? KAVRI_MALLOC_ALIGNED(m_MemLabel, size_t(sizes[i]), 16) : nullptr;
}

// Call it on the device that allocated the blocks, since they are freed under its label. The wait
// comes first because the job is still writing the blocks until its fence is done.
void GfxDevice::UpdateConstantBuffersAfterJob(JobFence& fence, void** blocks, const ConstantBufferBinding* bindings,
    const int32_t* sizes, int32_t count)
{
    if (fence.group != nullptr && HasJobQueue())
        GetJobQueue()->WaitForGroup(fence.group, fence.version);
    for (int32_t i = 0; i < count; ++i)
    {
        if (blocks[i] != nullptr)
            UpdateConstantBuffer(bindings[i].bufferID, bindings[i].bindIndex, blocks[i], sizes[i]);
        KAVRI_FREE(m_MemLabel, blocks[i]);
        // Cleared so that the caller's array keeps no pointer to freed memory.
        blocks[i] = nullptr;
    }
}

// The shader value is 1 for any non-zero eye, while the state keeps the index as given.
void GfxDevice::SetStereoEyeIndex(int32_t eye)
{
    m_Builtins.params.vectors[kShaderVecStereoEyeIndex].x = eye != 0 ? 1.0f : 0.0f;
    m_Builtins.stereoEye = eye;
    m_Builtins.builtinsDirty = 1;
}

// Drops the culling overrides and marks the parameters and the built-in state as changed. The
// plug-in hooks below use it on both sides of a call.
void GfxDevice::InvalidateState()
{
    m_Builtins.invertCulling = 0;
    m_Builtins.forcedCullMode = -1;
    m_Builtins.params.dirty = 1;
    m_Builtins.builtinsDirty = 1;
    if (m_ImmediateMode != nullptr)
        m_ImmediateMode->ResetCurrentVertex();
}

void GfxDevice::BeforePluginCall()
{
    InvalidateState();
}

void GfxDevice::AfterPluginCall()
{
    InvalidateState();
}

// The tier is written to the shared capabilities record, so it is not particular to this device.
void GfxDevice::SetActiveTier(int32_t tier)
{
    GetGraphicsCaps().activeTier = tier;
}

void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    // The row is negated in place, so setting the same value again would undo the flip.
    if ((m_Builtins.invertProjectionMatrix != 0) == invert)
        return;
    m_Builtins.invertProjectionMatrix = invert ? 1 : 0;
    m_Builtins.params.vectors[kShaderVecProjectionParams].x = invert ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_Builtins.params.matrices[kShaderMatGlMatrixProjection];
    for (int column = 0; column < 4; ++column)
        projection.m_Data[column * 4 + 1] = -projection.m_Data[column * 4 + 1];
    m_ChangedMatrices |= kGfxProjectionMatrixChanged;
    UpdateViewProjectionMatrix();
}

// The answer depends on the threading mode and the number of workers; the item count plays no
// part.
int32_t GfxDevice::GetRenderJobCount(int32_t itemCount) const
{
    const int32_t mode = GetGfxThreadingMode();
    if (mode == kGfxThreadingModeClientWorkerJobs || mode == kGfxThreadingModeNativeJobs)
        return static_cast<int32_t>(GetJobWorkerCount());
    return 1;
}

// Callers can divide by this: a worker count of 0 still gives 1.
int32_t GfxDevice::GetGraphicsJobCount(int32_t itemCount) const
{
    const int32_t count = GetRenderJobCount(itemCount);
    return count > 0 ? count : 1;
}

// Bit 2 of the transform flags marks a negative scale, which turns the triangle winding around.
void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformFlags)
{
    SetWorldMatrix(matrix);
    SetNegativeScaleWinding((transformFlags & 4) != 0, transformFlags);
}

// Only notes the change; the world-view product is computed when GetWorldViewMatrix asks for it.
void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_Builtins.worldMatrix = matrix;
    m_Builtins.worldMatrixDirty = 1;
}

// Also resets the world matrix to identity, so the view has to be set before the world matrix of a
// draw. The inverse and the view-projection product are refreshed at once. The matrix must be
// affine, since InvertAffine relies on it.
void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_Builtins.worldMatrixDirty = 1;
    m_Builtins.params.dirty = 1;
    Matrix4x4f* matrices = m_Builtins.params.matrices;
    matrices[kShaderMatMatrixV] = matrix;
    Matrix4x4f::InvertAffine(matrix, matrices[kShaderMatMatrixInvV]);
    m_Builtins.worldMatrix = Matrix4x4f::identity;
    MultiplyMatrices4x4Scalar(matrices[kShaderMatGlMatrixProjection], matrices[kShaderMatMatrixV], matrices[kShaderMatMatrixVP]);
    m_ChangedMatrices |= kGfxViewMatrixChanged;
}

// Keeps two copies: the matrix as given and the one adjusted to the device's clip space. The
// view-projection product is not touched here; UpdateViewProjectionMatrix refreshes it.
void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Builtins.params.dirty = 1;
    Matrix4x4f& deviceProjection = m_Builtins.params.matrices[kShaderMatGlMatrixProjection];
    deviceProjection = matrix;
    // The adjustment is the backend's even when this device is a client in front of it.
    GfxDevice* backend = GetBackendGfxDevice();
    GfxDevice& adjuster = backend != nullptr ? *backend : *this;
    adjuster.AdjustProjectionMatrixForDevice(deviceProjection, GetGraphicsCaps().usesMinusOneToOneClipDepth,
        m_Builtins.invertProjectionMatrix != 0);
    m_Builtins.projectionMatrix = matrix;
    m_ChangedMatrices |= kGfxProjectionMatrixChanged;
}

// Multiplies the adjusted projection by the view, so the product is already in the device's clip
// space.
void GfxDevice::UpdateViewProjectionMatrix()
{
    Matrix4x4f* matrices = m_Builtins.params.matrices;
    MultiplyMatrices4x4Scalar(matrices[kShaderMatGlMatrixProjection], matrices[kShaderMatMatrixV], matrices[kShaderMatMatrixVP]);
    m_Builtins.params.dirty = 1;
}

void GfxDevice::SetStereoTargetMask(int32_t mask)
{
    m_Builtins.stereoTargetMask = mask;
    m_Builtins.builtinsDirty = 1;
}

// Computes the product at most once per change: the world and view setters raise the flag and this
// clears it. The reference points into the state block, so its contents change with later calls.
const Matrix4x4f& GfxDevice::GetWorldViewMatrix()
{
    if (m_Builtins.worldMatrixDirty)
    {
        MultiplyMatrices4x4Scalar(m_Builtins.params.matrices[kShaderMatMatrixV], m_Builtins.worldMatrix, m_Builtins.worldViewMatrix);
        m_Builtins.worldMatrixDirty = 0;
    }
    return m_Builtins.worldViewMatrix;
}

// Rewrites rows of a column-stored matrix in place, so it must be applied once to a fresh matrix.
// With apiStyle the depth range stays -1..1: the z row is negated for reversed Z and flipY is not
// applied.
void GfxDevice::AdjustProjectionMatrixForDevice(Matrix4x4f& m, bool apiStyle, bool flipY)
{
    const bool reversedZ = GetGraphicsCaps().usesReversedZBuffer;
    if (apiStyle)
    {
        if (reversedZ)
            for (int column = 0; column < 4; ++column)
                m.m_Data[column * 4 + 2] = -m.m_Data[column * 4 + 2];
        return;
    }
    if (flipY)
        for (int column = 0; column < 4; ++column)
            m.m_Data[column * 4 + 1] = -m.m_Data[column * 4 + 1];
    // Clip depth -1..1 becomes 0..1, or 1..0 with reversed Z.
    const float s = reversedZ ? -0.5f : 0.5f;
    for (int column = 0; column < 4; ++column)
    {
        float& z = m.m_Data[column * 4 + 2];
        // Adds half the w row to the scaled z row. For w = 1, depth -1 gives 0 and 1 gives 1; with
        // s = -0.5 the same inputs give 1 and 0.
        z = z * s + m.m_Data[column * 4 + 3] * 0.5f;
    }
}

void GfxDevice::SetShaderPropertiesShared(const PropertySheet* properties)
{
    if (properties != nullptr)
        SetShaderPropertiesCopied(*properties);
}

// The program is allocated under the backend's label when a backend is registered, and under this
// device's own otherwise.
GpuProgram* GfxDevice::CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& code, GpuProgramCreationData& data)
{
    GfxDevice* backend = GetBackendGfxDevice();
    return CreateGpuProgramOfType(programType, code, data, backend != nullptr ? backend->GetMemoryLabel() : m_MemLabel);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    KAVRI_DELETE(program, m_MemLabel);
}

// Shared by all devices and starting at 1. Relaxed order is enough because the number only has to
// be unique.
int32_t GfxDevice::CreateSkinningBufferID()
{
    static std::atomic<int32_t> s_LastSkinningID{0};
    return s_LastSkinningID.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Returns 0 when the pool gives no handle. The output table grows to the handle's index, and the
// slot is cleared because an index can come round again after a release.
uint32_t GfxDevice::AllocateSkinningHandle()
{
    const uint32_t handle = m_SkinningHandles.AllocateHandle();
    if (handle == 0)
        return 0;
    const size_t index = handle & VersionedIndexPool::kIndexMask;
    if (index >= m_SkinningOutputs.size())
        m_SkinningOutputs.resize_initialized(index + 1, nullptr);
    m_SkinningOutputs[index] = nullptr;
    return handle;
}

// A stale handle is ignored. Its index may already belong to a newer handle, whose output must not
// be cleared.
void GfxDevice::ReleaseSkinningHandle(uint32_t handle)
{
    if (!IsValidSkinningHandle(handle))
        return;
    m_SkinningOutputs[handle & VersionedIndexPool::kIndexMask] = nullptr;
    m_SkinningHandles.FreeHandle(handle);
}

// Stores the pointer without taking ownership; a stale handle changes nothing.
void GfxDevice::SetSkinningOutput(uint32_t handle, GfxBuffer* output)
{
    if (IsValidSkinningHandle(handle))
        m_SkinningOutputs[handle & VersionedIndexPool::kIndexMask] = output;
}

GfxBuffer* GfxDevice::GetSkinningOutput(uint32_t handle) const
{
    return IsValidSkinningHandle(handle) ? m_SkinningOutputs[handle & VersionedIndexPool::kIndexMask] : nullptr;
}

void GfxDevice::ReleaseSharedMeshData(SharedMeshData* data)
{
    // Nothing is queued on a device that draws at once.
    ::ReleaseSharedMeshData(data);
}

// The leading colons pick the free function; without them the method would call itself.
void GfxDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    ::ReleaseSharedTextureData(data);
}

// Returns a buffer whose vertices are copies of one default vertex. Kind 1 is normal and tangent,
// 28 bytes; any other kind is colour, 16 bytes. A buffer that is big enough is reused, otherwise a
// larger one replaces it, so a pointer from an earlier call may be gone after this one.
GfxDefaultVertexBuffer GfxDevice::GetDefaultVertexBuffer(int32_t kind, int32_t vertexCount)
{
    const int index = kind == 1 ? 1 : 0;
    // With stride zero each vertex reads the same element, so the vertex count does not matter.
    if (GetGraphicsCaps().strideZeroDefaultVertices)
        return GfxDefaultVertexBuffer{m_DefaultVertexBuffers[index], 0};
    const uint32_t stride = index == 1 ? 28 : 16;
    uint64_t count = vertexCount > 0 ? uint64_t(vertexCount) : 1;
    GfxBuffer* existing = m_DefaultVertexBuffers[index];
    if (existing != nullptr && uint64_t(existing->GetBufferSize()) >= stride * count)
        return GfxDefaultVertexBuffer{existing, int32_t(stride)};

    if (existing != nullptr)
        DeleteBuffer(existing);
    // Cleared before the failure returns below, so the slot never keeps a deleted buffer.
    m_DefaultVertexBuffers[index] = nullptr;
    uint64_t rounded = 1;
    // Rounding up to a power of two makes regrowth rare as counts creep up: 100 vertices become
    // 128, which is 3584 bytes for kind 1.
    while (rounded < count)
        rounded <<= 1;
    // Buffer sizes are 32-bit: a request beyond that is refused rather than wrapped.
    const uint64_t size = rounded * stride;
    if (size > std::numeric_limits<uint32_t>::max() || size > std::numeric_limits<size_t>::max())
    {
        ErrorString(Format("Default vertex buffer of %llu vertices is too large", static_cast<unsigned long long>(rounded)).c_str());
        return GfxDefaultVertexBuffer{nullptr, int32_t(stride)};
    }

    // The two patterns are 4 x 4 = 16 and 7 x 4 = 28 bytes long and must match the strides above,
    // because the fill copies one stride from them.
    static const uint32_t kColorVertex[4] = {0x00FF0000u, 0x000000FFu, 0xFFFFFFFFu, 0x00000000u};
    static const float kNormalTangentVertex[7] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f};
    const void* pattern = index == 1 ? static_cast<const void*>(kNormalTangentVertex) : static_cast<const void*>(kColorVertex);

    unsigned char stackData[2000];
    // Small fills avoid the heap: 64 colour vertices take 1024 bytes of the array, while 128 take
    // 2048 and are allocated.
    unsigned char* data = size < sizeof(stackData) ? stackData
        : static_cast<unsigned char*>(KAVRI_MALLOC(kMemTempAlloc, static_cast<size_t>(size)));
    if (data == nullptr)
        return GfxDefaultVertexBuffer{nullptr, int32_t(stride)};
    for (uint64_t v = 0; v < rounded; ++v)
        std::memcpy(data + v * stride, pattern, stride);

    GfxBufferDesc desc = {};
    desc.size = static_cast<uint32_t>(size);
    desc.target = kGfxBufferTargetVertex;
    desc.stride = stride;
    GfxBuffer* buffer = CreateBuffer(desc, data, 0);
    // The source memory ends with this call, so CreateBuffer must be done with it when it returns.
    if (data != stackData)
        KAVRI_FREE(kMemTempAlloc, data);
    m_DefaultVertexBuffers[index] = buffer;
    return GfxDefaultVertexBuffer{buffer, int32_t(stride)};
}

// Counts only between BeginFrameStats and EndFrameStats.
void GfxDevice::AddSetPassCall()
{
    if (m_CurrentStats.capturing)
        ++m_CurrentStats.setPassCalls;
}

// The first colour target stands for the whole set; with none active the extent is 0.
int32_t GfxDevice::GetCurrentTargetWidth()
{
    RenderSurfaceHandle surface = GetActiveColorSurface(0);
    return surface.object != nullptr ? surface.object->width : 0;
}

int32_t GfxDevice::GetCurrentTargetHeight()
{
    RenderSurfaceHandle surface = GetActiveColorSurface(0);
    return surface.object != nullptr ? surface.object->height : 0;
}

bool GfxDevice::IsRenderingToBackBuffer()
{
    RenderSurfaceHandle surface = GetActiveColorSurface(0);
    return surface.object != nullptr && surface.object->backBuffer != 0;
}

// Copies the description into the existing records, so handles that point at them stay valid. The
// copy overwrites the back-buffer mark, which is why it is set again afterwards. A null argument
// leaves that record as it was.
void GfxDevice::SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    if (m_BackBufferColor.object != nullptr && color != nullptr)
    {
        CopyRenderSurfaceDesc(m_BackBufferColor.object, color);
        m_BackBufferColor.object->backBuffer = 1;
    }
    if (m_BackBufferDepth.object != nullptr && depth != nullptr)
    {
        CopyRenderSurfaceDesc(m_BackBufferDepth.object, depth);
        m_BackBufferDepth.object->backBuffer = 1;
    }
}

// A device may use a larger record than the base one, but never gets less than the base size. The
// memory is zeroed, so only the fields that do not start at zero are set.
RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool colorSurface)
{
    const int32_t size = GetRenderSurfaceRecordSize(colorSurface);
    void* memory = KAVRI_CALLOC(m_MemLabel, 1, size_t(size < int32_t(sizeof(RenderSurfaceBase)) ? sizeof(RenderSurfaceBase) : size_t(size)));
    if (memory == nullptr)
        return nullptr;
    RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(memory);
    surface->colorSurface = colorSurface ? 1 : 0;
    surface->samples = 1;
    return surface;
}

// For records from AllocRenderSurface on the same device, since they are freed under its label.
void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    KAVRI_FREE(m_MemLabel, surface);
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // The size follows the source's kind, so the destination must have been allocated for the same
    // kind.
    std::memcpy(destination, source, size_t(GetRenderSurfaceRecordSize(source->colorSurface != 0)));
}

bool GfxDevice::IsTextureSizeSupported(int32_t width, int32_t height) const
{
    const int32_t maximum = GetGraphicsCaps().maxRenderTextureSize;
    return width <= maximum && height <= maximum;
}

TextureID GfxDevice::AllocateTextureID()
{
    // The texture id map reserves its empty key (and the deleted key above it): the counter stops
    // before it rather than hand out an id that could never be stored.
    uint32_t current = s_TextureIDCounter.load(std::memory_order_relaxed);
    do
    {
        // Tested on each round, because a failed exchange reloads the counter with what another
        // thread stored. A return value of 0 means that no identifier was left.
        if (current + 1 >= kTextureIDMapEmptyKey)
        {
            KAVRI_REPORT("Texture identifiers are used up", kLogModeAssert);
            return 0;
        }
    } while (!s_TextureIDCounter.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
    return current + 1;
}

// The next allocated identifier is one above this value, which lets a test start just below the
// limit.
void SetLastTextureIDForTests(TextureID id)
{
    s_TextureIDCounter.store(id, std::memory_order_relaxed);
}

// Asking for the buffer creates it if need be, so the first frame may bring it into being.
void GfxDevice::NewDynamicGeometryFrame(int32_t frameIndex)
{
    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    if (buffer != nullptr)
        buffer->NewFrame(frameIndex);
}

void GfxDevice::ResetFrameStats()
{
    m_CurrentStats.ResetCounters();
}

// Begin and end work as a pair. Render time adds up over several pairs until ResetCounters.
void GfxDevice::BeginFrameStats()
{
    m_CurrentStats.capturing = 1;
    m_CurrentStats.captureStartTime = GetElapsedRealtime();
}

void GfxDevice::EndFrameStats()
{
    m_CurrentStats.capturing = 0;
    m_CurrentStats.renderTime += GetElapsedRealtime() - m_CurrentStats.captureStartTime;
}

// Only the counters travel between the two records; the screen figures stay where they are.
static void CopyStatsCounters(GfxDeviceStats& to, const GfxDeviceStats& from)
{
    // The capture flag and the times are not copied, so saving or restoring inside a capture does
    // not stop it.
    to.drawCalls = from.drawCalls;
    to.batches = from.batches;
    to.triangles = from.triangles;
    to.vertices = from.vertices;
    to.dynamicBatchedDrawCalls = from.dynamicBatchedDrawCalls;
    to.dynamicBatches = from.dynamicBatches;
    to.dynamicBatchedPrimitives = from.dynamicBatchedPrimitives;
    to.dynamicBatchedVertices = from.dynamicBatchedVertices;
    to.dynamicBatchingMicroseconds = from.dynamicBatchingMicroseconds;
    to.clearMicroseconds = from.clearMicroseconds;
    to.setPassCalls = from.setPassCalls;
    to.renderTextureChanges = from.renderTextureChanges;
}

void GfxDevice::SaveFrameStats()
{
    CopyStatsCounters(m_SavedStats, m_CurrentStats);
}

// Discards what was counted since SaveFrameStats, for work that should not show up in the
// statistics.
void GfxDevice::RestoreFrameStats()
{
    CopyStatsCounters(m_CurrentStats, m_SavedStats);
}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_Builtins.globalDepthBias = bias;
    m_Builtins.globalSlopeDepthBias = slopeBias;
    m_Builtins.builtinsDirty = 1;
}

void GfxDevice::GetGlobalDepthBias(float& bias, float& slopeBias) const
{
    bias = m_Builtins.globalDepthBias;
    slopeBias = m_Builtins.globalSlopeDepthBias;
}

void GfxDevice::InsertCallbackWithData(GfxPluginEventWithDataCallback callback, int32_t eventId, void* data)
{
    if (callback != nullptr)
        callback(eventId, data);
}

void GfxDevice::InsertCallbackKind6(GfxPluginEventWithDataCallback callback, void* data)
{
    InsertCallbackWithData(callback, 6, data);
}

// The state is invalidated on both sides of the call, even when there is no callback.
void GfxDevice::IssuePluginEvent(GfxPluginEventCallback callback, int32_t eventId)
{
    // A plug-in finds API state it may change freely, and the device re-reads it afterwards.
    BeforePluginCall();
    if (callback != nullptr)
        callback(eventId);
    AfterPluginCall();
}

void GfxDevice::IssuePluginCustomBlit(GfxPluginCustomBlitCallback callback, const GfxCustomBlitParams& params)
{
    BeforePluginCall();
    // The command is passed on its own as well as inside the parameters, which live only as long
    // as the caller's object.
    if (callback != nullptr)
        callback(params.command, &params);
    AfterPluginCall();
}

// The first identifier is 1, which leaves 0 free.
int32_t GfxDevice::AllocateComputeBufferID()
{
    return s_ComputeBufferIDCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace
{
    std::atomic<const AsyncUploadDeviceHooks*> s_AsyncUploadHooks{nullptr};
}

void SetAsyncUploadDeviceHooks(const AsyncUploadDeviceHooks* hooks)
{
    // The release store pairs with the acquire loads below: a thread that sees the pointer also
    // sees the hooks' contents. The pointer is kept as it is, so the hooks must outlive their use.
    s_AsyncUploadHooks.store(hooks, std::memory_order_release);
}

void GfxDevice::AsyncResourceUploadTimeSlice(int32_t timeSliceMs, int32_t bufferSizeMB, TextureID awaitedTextureID)
{
    // Without hooks the time slice does nothing. Once installed, the function pointers are called
    // unchecked, so both must be set.
    if (const AsyncUploadDeviceHooks* hooks = s_AsyncUploadHooks.load(std::memory_order_acquire))
        hooks->timeSlice(*this, timeSliceMs, bufferSizeMB, awaitedTextureID);
}

void GfxDevice::SyncAsyncResourceUpload(TextureID textureID, void* request, uint32_t version, int32_t bufferSizeMB)
{
    if (const AsyncUploadDeviceHooks* hooks = s_AsyncUploadHooks.load(std::memory_order_acquire))
        hooks->sync(*this, textureID, request, version, bufferSizeMB);
}

void GfxDevice::SetStereoMode(int32_t mode)
{
    if (m_Builtins.stereoMode != mode)
        m_Builtins.stereoMode = mode;
}

// The block is trivially copyable (asserted above), so a byte copy carries it whole, padding included.
void GfxDevice::SaveBuiltinState(GfxBuiltinState& out) const
{
    std::memcpy(&out, &m_Builtins, sizeof(GfxBuiltinState));
}

// The dirty flags come back with the block as they were when saved, not raised by the restore.
void GfxDevice::RestoreBuiltinState(const GfxBuiltinState& state)
{
    std::memcpy(&m_Builtins, &state, sizeof(GfxBuiltinState));
}

void GfxRenderJobData::Release()
{
    // The holder that takes the count from 1 to 0 deletes the object. Acquire and release order
    // make the other holders' writes visible before that.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KAVRI_DELETE(this, m_Label);
}

// Runs the jobs one after another on the calling thread, once the dependency is done. They have
// finished by the time it returns, so the returned fence is empty.
JobFence GfxDevice::ExecuteRenderJobs(int32_t count, GfxRenderJobFunction function, GfxRenderJob* const* jobs,
    GfxRenderJobData* userData, const JobFence& dependency)
{
    WaitForJobFenceNoClear(dependency);
    for (int32_t i = 0; i < count; ++i)
    {
        jobs[i]->device = this;
        function(jobs[i], userData);
        jobs[i]->OnJobDone();
    }
    return JobFence();
}

// Copies just the built-in state; buffers, statistics and handles stay with their own device.
void GfxDevice::CopyContextDataFrom(const GfxDevice& other)
{
    GfxBuiltinState state;
    other.SaveBuiltinState(state);
    RestoreBuiltinState(state);
}

void GfxBackendDevice::SetShadersMainThread(const void*)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void GfxDevice::ScheduleGeometryJobs(JobFunction function, const GeometryJobRequest* requests, int32_t count)
{
    m_GeometryJobTasks.ScheduleGeometryJobs(*this, function, requests, count);
}

void GfxDevice::ScheduleDynamicGeometryJobs(JobForEachFunction function, JobFunction combine, GeometryJobsScheduledCallback done,
    DynamicGeometryJobRequest* requests, int32_t count, int32_t topology, DynamicGeometryChunk& outChunk)
{
    m_GeometryJobTasks.ScheduleDynamicGeometryJobs(*this, function, combine, done, requests, count, topology, outChunk);
}

void GfxDevice::EndGeometryJob(uint32_t geometryJobHandle)
{
    // A stale or freed handle does nothing.
    if (!m_GeometryJobIds.IsValidHandle(geometryJobHandle))
        return;
    // The version is retired first, so a second call with this handle stops at the check above;
    // the index in its low bits still finds the table entry.
    m_GeometryJobIds.FreeHandle(geometryJobHandle);
    m_GeometryJobTasks.EndGeometryJob(*this, geometryJobHandle & VersionedIndexPool::kIndexMask);
}

// Ends each job and the dynamic chunk, then frees all handles, so a handle kept from this frame
// does nothing in the next.
void GfxDevice::EndGeometryJobFrame()
{
    m_GeometryJobTasks.EndGeometryJobFrame(*this);
    m_GeometryJobIds.FreeAll();
}

// The immediate mode object exists from constructor to destructor, so these forwarders do not test
// for null.
void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    m_ImmediateMode->Vertex(x, y, z);
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    m_ImmediateMode->Normal(x, y, z);
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    m_ImmediateMode->Color(r, g, b, a);
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    m_ImmediateMode->TexCoordAll(x, y, z);
}

void GfxDevice::ImmediateTexCoord(int32_t unit, float x, float y, float z)
{
    m_ImmediateMode->TexCoord(unit, x, y, z);
}

void GfxDevice::ImmediateBegin(int32_t primitiveKind, int32_t channelMask)
{
    m_ImmediateMode->Begin(primitiveKind, channelMask, false);
}

void GfxDevice::ImmediateEnd()
{
    m_ImmediateMode->End();
}
