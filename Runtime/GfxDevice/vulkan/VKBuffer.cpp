/*
 * Manages the Vulkan resource behind a graphics buffer and an optional 4-byte counter beside it,
 * and moves data in and out of both. Update and BeginWrite replace a resource that is still in use
 * through EnsureResource, which takes back a retired one or falls through to CreateResource.
 * Host-visible memory is written through its mapping, other memory through a scratch ring and a
 * recorded copy. AccessBuffer and AccessCounter remember the latest stages and accesses and record
 * a barrier when a new use conflicts with them, so they must be called before the command that
 * uses the resource.
 */
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKTextureManager.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
constexpr uint32_t kHostStage = VK_PIPELINE_STAGE_HOST_BIT;
constexpr uint32_t kTransferStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
// The counter is a single 32-bit value, and this size is also the length of each counter upload
// and copy.
constexpr uint32_t kCounterBytes = 4;
// Transfer source and destination, storage buffer; indirect arguments add the indirect usage.
constexpr uint32_t kComputeUsage = 0x23;
constexpr uint32_t kIndirectComputeUsage = 0x123;
// Added to compute buffers that have no counter.
constexpr uint32_t kTexelUsage = 0xc;

// Usage modes 1 and 2 favour host-visible memory and allow writing in place. Keeping retired
// resources for reuse applies to mode 1 alone.
bool IsOftenWritten(uint32_t usageMode)
{
    return usageMode == 1 || usageMode == 2;
}

// The barrier rule shared by the buffer and its counter: a write before anything, or a write
// after reads, needs a barrier; reads after reads merge into the recorded masks.
void Access(VKCommandRecorder* recorder, VKBufferResource* resource, uint32_t& recordedStage, uint32_t& recordedAccess,
    uint32_t stage, uint32_t access)
{
    // With nothing recorded yet, neither branch runs and the masks are simply set. If a vertex
    // read and a fragment read came first, they merge, and a following compute write records a
    // barrier that waits for both stages.
    if ((recordedAccess & kVKWriteAccessMask) != 0 || ((recordedAccess & kVKReadAccessMask) != 0 && (access & kVKWriteAccessMask) != 0))
    {
        const bool afterWrite = (recordedAccess & kVKWriteAccessMask) != 0;
        VkBufferMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        // After reads only an execution dependency is needed.
        barrier.srcAccessMask = afterWrite ? recordedAccess : 0;
        barrier.dstAccessMask = afterWrite ? access : 0;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = U64ToHandle<VkBuffer>(resource->GetBuffer());
        barrier.offset = 0;
        barrier.size = VK_WHOLE_SIZE;
        recorder->BufferBarriers(recordedStage, stage, 1, &barrier);
    }
    else if ((recordedAccess & kVKReadAccessMask) != 0)
    {
        stage |= recordedStage;
        access |= recordedAccess;
    }
    // After a barrier the masks hold the new use alone, because the next barrier has to wait for
    // that one. The recorder is used on each path, so it must not be null even when no barrier is
    // needed.
    recordedStage = stage;
    recordedAccess = access;
    resource->SetLastUse(recorder->GetFenceValue());
}

// A copy of size bytes recorded between two buffers.
void RecordCopy(VKCommandRecorder* recorder, uint64_t source, uint64_t sourceOffset, uint64_t destination, uint64_t destinationOffset,
    uint64_t size)
{
    VkBufferCopy region = {sourceOffset, destinationOffset, size};
    recorder->CopyBuffer(source, destination, 1, &region);
}
}

// Writes length bytes at offset, or zeroes when source is null. It returns false when nothing was
// written. It records no barrier of its own, so a caller that tracks accesses has to announce the
// write first.
bool UploadToBufferResource(VkDevice device, VKBufferResource* resource, const void* source, uint64_t length, uint64_t offset,
    VKCommandRecorder* recorder, VKUploadRing* scratch, uint64_t fenceValue)
{
    if (resource == nullptr || length == 0 || offset >= resource->GetSize())
        return false;
    // Never past the end of the resource.
    length = std::min(length, resource->GetSize() - offset);
    if (resource->IsHostVisible())
    {
        uint8_t* mapped = static_cast<uint8_t*>(resource->GetMappedPointer());
        if (mapped == nullptr)
            return false;
        if (source != nullptr)
            std::memcpy(mapped + offset, source, size_t(length));
        else
            std::memset(mapped + offset, 0, size_t(length));
        // Host writes to non-coherent memory are not guaranteed to reach the device until the
        // range is flushed.
        if (!resource->IsHostCoherent())
            FlushMappedRange(device, &resource->GetMemoryBlock(), offset, length);
        return true;
    }
    // The ring takes a 32-bit size, so a longer upload is refused here rather than cut short by
    // the cast below.
    if (recorder == nullptr || scratch == nullptr || length > std::numeric_limits<uint32_t>::max())
        return false;
    const UploadAllocation staging = scratch->Allocate(uint32_t(length), recorder, fenceValue);
    if (staging.mapped == nullptr)
        return false;
    if (source != nullptr)
        std::memcpy(staging.mapped, source, size_t(length));
    else
        std::memset(staging.mapped, 0, size_t(length));
    RecordCopy(recorder, staging.buffer, staging.offset, resource->GetBuffer(), offset, length);
    // The copy is only recorded at this point; the fence value marks the destination as used by
    // this recording.
    resource->SetLastUse(recorder->GetFenceValue());
    return true;
}

// A resource is created at once when there is initial data or the buffer is a compute buffer. Any
// other buffer stays without one until Update or BeginWrite needs it.
VKBuffer::VKBuffer(const VKBufferDevice* device, VKBufferManager* bufferManager, const GfxBufferDesc& desc, const void* initialData,
    VKCommandRecorder* recorder, VKUploadRing* scratch, uint64_t fenceValue)
    : GfxBuffer(desc), m_Device(device), m_Resource(nullptr), m_CounterResource(nullptr), m_BufferManager(bufferManager), m_StageMask(0),
      m_AccessMask(0), m_CounterStageMask(0), m_CounterAccessMask(0), m_IsDynamic(desc.usage == 1), m_Registered(false),
      m_Retired(kMemGfxDevice)
{
    if (initialData != nullptr)
    {
        if (EnsureResource())
            UploadToBufferResource(m_BufferManager->GetDevice(), m_Resource, initialData, GetBufferSize(), 0, recorder, scratch,
                fenceValue);
    }
    else if (IsCompute())
    {
        EnsureResource();
    }
}

// A dynamic buffer's current resource joins the retired list first, so that ReleaseRetired gives
// up both together.
VKBuffer::~VKBuffer()
{
    if (m_Resource != nullptr)
    {
        if (m_IsDynamic)
            m_Retired.push_back(m_Resource);
        else
            m_Resource->Release();
        m_Resource = nullptr;
    }
    if (m_CounterResource != nullptr)
        m_CounterResource->Release();
    m_CounterResource = nullptr;
    // Unregisters under the same desc.flags value that CreateResource registered with, and only if
    // that registration took place.
    if (m_Registered && m_Device != nullptr && m_Device->textureManager != nullptr)
        m_Device->textureManager->UnregisterBuffer(GetDesc().flags);
    ReleaseRetired();
}

void VKBuffer::ReleaseRetired()
{
    for (VKBufferResource* resource : m_Retired)
        resource->Release();
    m_Retired.clear();
}

// Gives the buffer a resource it may write, dropping the current one and its counter. The old
// contents are not carried over. Returns false when creation fails, and m_Resource is then null.
bool VKBuffer::EnsureResource()
{
    if (m_Resource != nullptr)
    {
        // A dynamic buffer keeps its old resource for reuse, since it is likely to be needed again
        // soon; other buffers release theirs.
        if (m_IsDynamic)
            m_Retired.push_back(m_Resource);
        else
            m_Resource->Release();
        m_Resource = nullptr;
    }
    if (m_CounterResource != nullptr)
    {
        m_CounterResource->Release();
        m_CounterResource = nullptr;
    }
    if (!m_Retired.empty())
    {
        // Resources are appended at the back, so the front one has been retired longest and is the
        // likeliest to be idle. If it is still in use, the later ones are not tried and a new
        // resource is created.
        VKBufferResource* oldest = m_Retired[0];
        // A retired resource smaller than the current buffer size cannot be reused, so the whole
        // list is given up.
        if (oldest->GetSize() < GetBufferSize())
        {
            if (m_IsDynamic)
                ReleaseRetired();
        }
        else if (!oldest->IsInUse())
        {
            m_Retired.erase(m_Retired.begin());
            m_Resource = oldest;
            // The counter went with the old resource; compute buffers get it back.
            if ((GetDesc().target & kVKBufferWithCounter) != 0 && IsCompute())
                m_CounterResource =
                    m_BufferManager->CreateBufferResource(kCounterBytes, kComputeUsage, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
            return true;
        }
    }
    return CreateResource();
}

// Expects m_Resource and m_CounterResource to be empty, as EnsureResource leaves them, because
// both pointers are overwritten without a release.
bool VKBuffer::CreateResource()
{
    const GfxBufferDesc& desc = GetDesc();
    const bool often = IsOftenWritten(desc.usage);
    const bool compute = IsCompute();
    const bool separateHeap = GetGraphicsCaps().vulkanCaps.hasNonDeviceLocalHeap;
    // A buffer that names no kind at all (the device's default vertex streams come so) is drawn
    // from as vertices: Vulkan takes no buffer without a usage.
    const bool noKind = (desc.target & (kVKBufferVertex | kVKBufferIndex | kVKBufferCompute)) == 0;
    uint32_t usage = (desc.target & kVKBufferVertex) != 0 || noKind ? VK_BUFFER_USAGE_VERTEX_BUFFER_BIT
        : (desc.target & kVKBufferIndex) != 0                     ? VK_BUFFER_USAGE_INDEX_BUFFER_BIT
                                                                  : 0u;
    uint32_t memory = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    // With a separate heap, a buffer that is rarely written or used for compute goes to
    // device-local memory. The host cannot be counted on to map that, so it needs the transfer
    // destination usage for staged copies. A usage 1 vertex buffer stays host visible; the same
    // buffer as compute does not.
    if (separateHeap && (!often || compute))
    {
        usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        memory = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    }
    if (compute)
    {
        usage |= (desc.target & kVKBufferIndirectArguments) != 0 ? kIndirectComputeUsage : kComputeUsage;
        if ((desc.target & kVKBufferWithCounter) != 0)
            m_CounterResource = m_BufferManager->CreateBufferResource(kCounterBytes, kComputeUsage, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        else
            usage |= kTexelUsage;
        // Registration happens once per buffer, not per resource: the manager is given this
        // object, which stays the same while its resources are replaced.
        if (!m_Registered && m_Device != nullptr && m_Device->textureManager != nullptr)
        {
            m_Device->textureManager->RegisterBuffer(desc.flags, this);
            m_Registered = true;
        }
    }
    m_Resource = m_BufferManager->CreateBufferResource(GetBufferSize(), usage, memory);
    return m_Resource != nullptr;
}

void VKBuffer::Update(const void* source, VKCommandRecorder* recorder, VKUploadRing* scratch, uint64_t fenceValue, uint64_t length,
    uint64_t offset)
{
    // A buffer that is neither often written nor compute gets a new resource on each update. The
    // others are written in place unless the resource is still in use, when overwriting it could
    // change data the GPU has yet to read.
    const bool replace = m_Resource == nullptr || m_Resource->GetBuffer() == 0 || (!IsOftenWritten(GetDesc().usage) && !IsCompute()) ||
        m_Resource->IsInUse();
    // Nothing to write: the buffer keeps its resource and contents.
    if (offset >= GetBufferSize())
        return;
    if (replace && !EnsureResource())
        return;
    // The source is tested after the replacement, so a null source can still swap in a new
    // resource without writing to it.
    if (source == nullptr)
        return;
    // A length of 0 means the whole buffer, cut below to what remains after the offset.
    if (length == 0)
        length = GetBufferSize();
    length = std::min<uint64_t>(length, GetBufferSize() - offset);
    if (IsCompute() && recorder != nullptr)
    {
        // The write is announced with the stage that will perform it, host or transfer, so that it
        // is ordered after earlier shader accesses. This has to come before the upload records its
        // copy.
        if (m_Resource->IsHostVisible())
            AccessBuffer(recorder, kHostStage, VK_ACCESS_HOST_WRITE_BIT);
        else
            AccessBuffer(recorder, kTransferStage, VK_ACCESS_TRANSFER_WRITE_BIT);
    }
    UploadToBufferResource(m_BufferManager->GetDevice(), m_Resource, source, length, offset, recorder, scratch, fenceValue);
}

// Returns a pointer for direct writing at offset, or null when the memory cannot be mapped or the
// offset lies outside the buffer. The caller finishes with EndWrite, which flushes non-coherent
// memory.
void* VKBuffer::BeginWrite(uint64_t offset)
{
    const bool keep = m_Resource != nullptr && m_Resource->GetBuffer() != 0 && !m_Resource->IsInUse();
    if (!keep && !EnsureResource())
        return nullptr;
    if (!m_Resource->IsHostVisible() || m_Resource->GetMappedPointer() == nullptr || offset >= GetBufferSize())
        return nullptr;
    return static_cast<uint8_t*>(m_Resource->GetMappedPointer()) + offset;
}

void VKBuffer::EndWrite()
{
    // The written range is not passed in, so the whole mapping is flushed.
    if (m_Resource != nullptr && m_Resource->IsHostVisible() && !m_Resource->IsHostCoherent())
        FlushMappedRange(m_BufferManager->GetDevice(), &m_Resource->GetMemoryBlock(), 0, VK_WHOLE_SIZE);
}

bool VKBuffer::GetData(void* destination, uint64_t length, uint64_t offset, VKCommandRecorder* recorder)
{
    // Comparing length with the remaining size avoids adding offset and length, which could wrap.
    // In a 256-byte buffer, offset 192 with length 64 passes and length 65 fails.
    if (destination == nullptr || length == 0 || m_Resource == nullptr || recorder == nullptr || offset >= GetBufferSize() ||
        length > GetBufferSize() - offset)
        return false;
    VKBufferResource* readable = m_Resource;
    if (m_Resource->IsHostVisible())
    {
        AccessBuffer(recorder, kHostStage, VK_ACCESS_HOST_READ_BIT);
    }
    else
    {
        // Device-local contents are first copied into a temporary host-visible buffer of exactly
        // the requested length.
        readable = m_BufferManager->CreateBufferResource(length, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        if (readable == nullptr)
            return false;
        AccessBuffer(recorder, kTransferStage, VK_ACCESS_TRANSFER_READ_BIT);
        RecordCopy(recorder, m_Resource->GetBuffer(), offset, readable->GetBuffer(), 0, length);
        readable->SetLastUse(recorder->GetFenceValue());
        // The host reads the staging buffer after the copy.
        VkBufferMemoryBarrier toHost = {};
        toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toHost.buffer = U64ToHandle<VkBuffer>(readable->GetBuffer());
        toHost.size = VK_WHOLE_SIZE;
        recorder->BufferBarriers(kTransferStage, kHostStage, 1, &toHost);
        // The copy placed the requested range at the start of the staging buffer, so the source
        // offset no longer applies.
        offset = 0;
    }
    // Recorded commands have no effect until the GPU executes them, so the mapping is read only
    // after this callback.
    if (m_Device != nullptr && m_Device->finishRendering != nullptr)
        m_Device->finishRendering(m_Device->device);
    // Without invalidating non-coherent memory, the host could read stale cached bytes instead of
    // what the GPU wrote.
    if (!readable->IsHostCoherent())
        InvalidateMappedRange(m_BufferManager->GetDevice(), &readable->GetMemoryBlock(), 0, VK_WHOLE_SIZE);
    const uint8_t* mapped = static_cast<const uint8_t*>(readable->GetMappedPointer());
    const bool read = mapped != nullptr;
    if (read)
        std::memcpy(destination, mapped + offset, size_t(length));
    // The staging buffer is released on both outcomes; the buffer's own resource is left alone.
    if (readable != m_Resource)
        readable->Release();
    return read;
}

void VKBuffer::SetCounterValue(uint32_t value, VKCommandRecorder* recorder, VKUploadRing* scratch, uint64_t fenceValue)
{
    if (m_CounterResource == nullptr || recorder == nullptr)
        return;
    if (m_CounterResource->IsHostVisible())
        AccessCounter(recorder, kHostStage, VK_ACCESS_HOST_WRITE_BIT);
    else
        AccessCounter(recorder, kTransferStage, VK_ACCESS_TRANSFER_WRITE_BIT);
    // The value is copied into mapped or staging memory during this call, so passing the address
    // of the parameter is fine.
    UploadToBufferResource(m_BufferManager->GetDevice(), m_CounterResource, &value, kCounterBytes, 0, recorder, scratch, fenceValue);
}

void VKBuffer::CopyCounterTo(VKBuffer* destination, uint64_t offset, VKCommandRecorder* recorder)
{
    // Requires 4 bytes of room after the offset: in a 16-byte destination, 12 is accepted and 13
    // is not. The first comparison keeps the subtraction from wrapping.
    if (destination == nullptr || recorder == nullptr || m_CounterResource == nullptr || destination->m_Resource == nullptr ||
        offset > destination->GetBufferSize() || destination->GetBufferSize() - offset < kCounterBytes)
        return;
    // Both accesses come before the copy, so that any barrier for earlier writes to the counter or
    // uses of the destination is recorded ahead of it.
    VKBufferResource* target = destination->AccessBuffer(recorder, kTransferStage, VK_ACCESS_TRANSFER_WRITE_BIT);
    VKBufferResource* counter = AccessCounter(recorder, kTransferStage, VK_ACCESS_TRANSFER_READ_BIT);
    RecordCopy(recorder, counter->GetBuffer(), 0, target->GetBuffer(), offset, kCounterBytes);
}

VKBufferResource* VKBuffer::AccessBuffer(VKCommandRecorder* recorder, uint32_t stageMask, uint32_t accessMask)
{
    if (m_Resource == nullptr)
        return nullptr;
    Access(recorder, m_Resource, m_StageMask, m_AccessMask, stageMask, accessMask);
    return m_Resource;
}

VKBufferResource* VKBuffer::AccessCounter(VKCommandRecorder* recorder, uint32_t stageMask, uint32_t accessMask)
{
    if (m_CounterResource == nullptr)
        return nullptr;
    // The counter has its own masks because it is a separate Vulkan buffer, and its barriers must
    // not depend on how the main buffer was used.
    Access(recorder, m_CounterResource, m_CounterStageMask, m_CounterAccessMask, stageMask, accessMask);
    return m_CounterResource;
}

// Marks the resource as used by this recording, so a later Update sees it as in use and replaces
// it instead of overwriting it. No access is tracked and no barrier is recorded. The result is 0
// when there is no resource.
uint64_t VKBuffer::UseForDraw(VKCommandRecorder* recorder)
{
    if (m_Resource == nullptr)
        return 0;
    m_Resource->SetLastUse(recorder->GetFenceValue());
    return m_Resource->GetBuffer();
}

uint32_t VKBuffer::GetNativeBuffer() const
{
    return m_Resource != nullptr ? uint32_t(m_Resource->GetBuffer()) : 0u;
}

uint64_t VKBuffer::GetTexelView(int kind) const
{
    return m_Resource != nullptr ? m_Resource->GetTexelView(kind) : 0;
}
