// The upload ring: the lock-free fast path, retiring and reuse of chunks under the mutex, and the
// flush-and-copy step of a chunk's written range.
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFlushBatcher.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"

// Serves upload memory to several threads from one shared chunk. Allocate announces the caller's
// fence, then claims bytes with an atomic add; when that fails, AllocateSlow takes the mutex,
// retires the chunk and publishes a successor. AcquireChunk prefers the oldest retired chunk and
// otherwise has CreateChunk fill a spare or new record. Records move between current, retired
// queue and spare list, while m_AllChunks owns them until the destructor. FlushAndCopyChunk
// advances two marks per chunk, flushed and copied, so each call handles only what was claimed
// since the last one.
static constexpr size_t kRetiredGrowth = 128;

VKUploadRing::VKUploadRing(VKBufferManager* bufferManager, VkBufferUsageFlags usage, uint32_t chunkSize, bool deviceLocalCopy,
    uint32_t alignment, int32_t kind, VKFlushBatcher* flushBatcher)
    : m_Current(nullptr), m_HighestFence(0), m_Retired(kMemGfxDevice), m_RetiredHead(0), m_RetiredCount(0), m_Kind(kind),
      m_DeviceLocalCopy(deviceLocalCopy), m_BufferManager(bufferManager), m_Usage(usage),
      m_Alignment(alignment == 0 ? 1 : alignment), m_NeedsFlush(false), m_FlushBatcher(flushBatcher), m_ChunkSize(chunkSize),
      m_AllChunks(kMemGfxDevice), m_SpareChunks(kMemGfxDevice)
{
    UploadChunk* first = AcquireChunk(chunkSize);
    if (first != nullptr && !first->hostBuffer->IsHostCoherent())
    {
        m_NeedsFlush = true;
        if (m_FlushBatcher != nullptr)
            m_FlushBatcher->RegisterRing(this);
    }
    // May store null if creation failed; Allocate then goes to AllocateSlow, which tries again.
    m_Current.store(first, std::memory_order_seq_cst);
}

VKUploadRing::~VKUploadRing()
{
    UploadChunk* current = m_Current.load(std::memory_order_acquire);
    if (current != nullptr)
        DiscardChunk(current);
    while (m_RetiredCount != 0)
        DiscardChunk(PopRetired());
    // Discarding only parks records in m_SpareChunks; m_AllChunks lists each record once, so this
    // loop frees current, retired and spare ones alike.
    for (UploadChunk* chunk : m_AllChunks)
    {
        chunk->~UploadChunk();
        KAVRI_FREE(kMemGfxDevice, chunk);
    }
}

// The atomic add alone makes ranges disjoint: two threads can't get the same old value. A failed
// add is not undone. With capacity 4096 and old 4032, adding 256 leaves 4288, so even smaller
// requests fail from then on and the chunk is finished.
bool VKUploadRing::FitsRequest(UploadChunk* chunk, uint32_t aligned, uint32_t size, UploadAllocation* result)
{
    const uint32_t old = chunk->allocated.fetch_add(aligned, std::memory_order_relaxed);
    // The sum is taken in 64 bits because old may already lie past capacity and a 32-bit sum could
    // wrap to a small, fitting value.
    if (uint64_t(old) + aligned > chunk->capacity || chunk->mapped == nullptr)
        return false;
    result->mapped = chunk->mapped + old;
    result->buffer = chunk->allocationBuffer;
    result->offset = old;
    result->size = size;
    return true;
}

UploadAllocation VKUploadRing::Allocate(uint32_t size, VKCommandRecorder* recorder, uint64_t fenceValue)
{
    UploadAllocation result = {};
    // Rounding up would wrap past 32 bits here; with alignment 256, sizes above UINT32_MAX - 255
    // get the null allocation.
    if (size > UINT32_MAX - (m_Alignment - 1))
        return result;
    // The mask works only for power-of-two alignments: 100 at 256 gives 355 & ~255 = 256.
    // Alignment 1 leaves the size unchanged.
    const uint32_t aligned = (size + m_Alignment - 1) & ~(m_Alignment - 1);

    // Announce the fence before reading the current chunk: whoever retires that chunk afterwards
    // sees it, and the chunk is not reused before the GPU has passed this work too. Written once
    // a frame; otherwise a plain load.
    uint64_t highest = m_HighestFence.load(std::memory_order_seq_cst);
    // A failed exchange reloads highest, so the loop also ends when another thread has announced
    // an equal or later fence. The value never goes down.
    while (highest < fenceValue && !m_HighestFence.compare_exchange_weak(highest, fenceValue, std::memory_order_seq_cst))
    {
    }
    UploadChunk* chunk = m_Current.load(std::memory_order_seq_cst);
    if (chunk != nullptr && FitsRequest(chunk, aligned, size, &result))
        return result;
    return AllocateSlow(aligned, size, recorder, fenceValue);
}

UploadAllocation VKUploadRing::Allocate(uint32_t size, uint64_t fenceValue)
{
    if (m_DeviceLocalCopy)
    {
        ErrorString("An upload ring with a device-local copy needs a command recorder to allocate");
        return UploadAllocation{};
    }
    return Allocate(size, nullptr, fenceValue);
}

// If the retirer works for fence 4 but another thread announced 5, the chunk waits for 5.
uint64_t VKUploadRing::RetireFence(uint64_t fenceValue) const
{
    const uint64_t highest = m_HighestFence.load(std::memory_order_seq_cst);
    return fenceValue > highest ? fenceValue : highest;
}

UploadAllocation VKUploadRing::AllocateSlow(uint32_t aligned, uint32_t size, VKCommandRecorder* recorder, uint64_t fenceValue)
{
    UploadAllocation result = {};
    Mutex::AutoLock lock(m_Mutex);
    // Another thread may have replaced the chunk while this one waited for the mutex. Without the
    // second try, each waiter would retire a nearly empty chunk.
    UploadChunk* current = m_Current.load(std::memory_order_acquire);
    if (current != nullptr && FitsRequest(current, aligned, size, &result))
        return result;

    // m_ChunkSize matters only when there is no current chunk; otherwise the current capacity is
    // the base, so a ring that has grown stays grown. With 4 MiB, a 2 MiB request keeps 4 MiB,
    // while 2 MiB + 256 asks for 8 MiB + 1024.
    uint64_t newCapacity = m_ChunkSize;
    if (current != nullptr)
    {
        // Every later fetch-add on it fails (it is past its end); it waits only for the GPU, and
        // for the latest work a thread still holding it may be allocating for.
        newCapacity = 2 * uint64_t(aligned) <= current->capacity ? current->capacity : 4 * uint64_t(aligned);
        current->retiredFence = RetireFence(fenceValue);
        current->hostBuffer->SetLastUse(current->retiredFence);
        FlushAndCopyChunk(current, recorder, true);
        // Queued before AcquireChunk runs, so a larger successor drops this chunk along with the
        // older ones.
        PushRetired(current);
    }
    else if (2 * uint64_t(aligned) > newCapacity)
        newCapacity = 4 * uint64_t(aligned);
    // Four times a request above 1 GiB no longer fits the 32-bit capacity, so the chunk is made
    // exactly as large as the request.
    if (newCapacity > UINT32_MAX)
        newCapacity = aligned;

    UploadChunk* next = AcquireChunk(static_cast<uint32_t>(newCapacity));
    // Claimed before the chunk is published, so this caller gets offset 0 and no other thread can
    // use up the space first.
    if (next != nullptr)
        FitsRequest(next, aligned, size, &result);
    m_Current.store(next, std::memory_order_seq_cst);
    return result;
}

// Looks only at the head of the queue. If that chunk is large enough but still in use, it stays
// queued and a new chunk is created. Except in the constructor, the caller holds m_Mutex.
UploadChunk* VKUploadRing::AcquireChunk(uint32_t size)
{
    if (m_RetiredCount != 0)
    {
        UploadChunk* oldest = m_Retired[m_RetiredHead];
        if (oldest->capacity >= size)
        {
            if (!oldest->hostBuffer->IsInUse())
            {
                PopRetired();
                oldest->allocated.store(0, std::memory_order_relaxed);
                // Both marks must return to zero with the offset, or new writes below the old
                // marks would be neither flushed nor copied.
                oldest->copied = 0;
                oldest->flushed = 0;
                return oldest;
            }
        }
        else
        {
            while (m_RetiredCount != 0)
                DiscardChunk(PopRetired());
        }
    }
    return CreateChunk(size);
}

UploadChunk* VKUploadRing::CreateChunk(uint32_t size)
{
    UploadChunk* chunk = nullptr;
    const uint64_t completed = VKFence::GetCompletedValue();
    // Spare records are in no particular order, so all are searched; swapping the last one into
    // the gap is harmless because the loop stops there.
    for (size_t i = 0; i < m_SpareChunks.size(); ++i)
        if (m_SpareChunks[i]->retiredFence <= completed)
        {
            chunk = m_SpareChunks[i];
            m_SpareChunks.erase_swap_back(m_SpareChunks.begin() + i);
            break;
        }
    if (chunk == nullptr)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(UploadChunk), 16);
        if (memory == nullptr)
            return nullptr;
        chunk = new (memory) UploadChunk();
        m_AllChunks.push_back(chunk);
    }
    chunk->capacity = size;
    chunk->allocated.store(0, std::memory_order_relaxed);
    chunk->copied = 0;
    chunk->flushed = 0;
    chunk->retiredFence = 0;
    chunk->deviceBuffer = nullptr;
    // Stays null until the buffers exist, which makes FitsRequest refuse the record.
    chunk->mapped = nullptr;

    const uint32_t hostFlags = m_Kind == kConstantRing && GetGraphicsCaps().vulkanCaps.hasHostCachedMemory
        ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT
        : VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    chunk->hostBuffer = m_BufferManager->CreateBufferResource(size, m_Usage, hostFlags);
    if (chunk->hostBuffer != nullptr && m_DeviceLocalCopy)
        chunk->deviceBuffer = m_BufferManager->CreateBufferResource(size,
            VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (chunk->hostBuffer == nullptr || chunk->hostBuffer->GetMappedPointer() == nullptr ||
        (m_DeviceLocalCopy && chunk->deviceBuffer == nullptr))
    {
        // Never published, so the record is free again at once.
        DiscardChunk(chunk);
        return nullptr;
    }
    chunk->mapped = static_cast<uint8_t*>(chunk->hostBuffer->GetMappedPointer());
    // With a device-local copy the caller writes through the host mapping but binds the device
    // buffer. One offset serves both, since copies keep source and destination offsets equal.
    chunk->allocationBuffer = (m_DeviceLocalCopy ? chunk->deviceBuffer : chunk->hostBuffer)->GetBuffer();
    return chunk;
}

void VKUploadRing::DiscardChunk(UploadChunk* chunk)
{
    // The buffers wait for the GPU in the release queue. The fields the fast path reads stay as
    // they are until the record is reused, after its retire fence: a thread that read the
    // current pointer just before the chunk left may look at them until its own work is done.
    if (chunk->hostBuffer != nullptr)
        chunk->hostBuffer->Release();
    if (chunk->deviceBuffer != nullptr)
        chunk->deviceBuffer->Release();
    chunk->hostBuffer = nullptr;
    chunk->deviceBuffer = nullptr;
    m_SpareChunks.push_back(chunk);
}

void VKUploadRing::FlushAndCopyChunk(UploadChunk* chunk, VKCommandRecorder* recorder, bool copy)
{
    const uint32_t allocated = chunk->allocated.load(std::memory_order_relaxed);
    const uint32_t end = allocated < chunk->capacity ? allocated : chunk->capacity;
    if (m_NeedsFlush && chunk->flushed < end)
    {
        const VkPhysicalDeviceLimits* limits = static_cast<const VkPhysicalDeviceLimits*>(GetGraphicsCaps().vulkanCaps.vulkanLimits);
        const uint64_t atom = limits != nullptr && limits->nonCoherentAtomSize != 0 ? limits->nonCoherentAtomSize : 1;
        const VKMemoryBlock& block = chunk->hostBuffer->GetMemoryBlock();
        // Vulkan wants flush offsets in multiples of the atom. With atom 64, flushed 70 and end
        // 130, start is 64 and length rounds 66 up to 128.
        const uint64_t start = chunk->flushed / atom * atom;
        uint64_t length = (end - start + atom - 1) / atom * atom;
        // Rounding up to the atom must not reach past the memory block the buffer owns.
        if (start + length > block.size)
            length = block.size - start;
        const VkMappedMemoryRange range = MakeMappedRange(&block, start, length);
        if (m_FlushBatcher != nullptr)
            m_FlushBatcher->AddRange(&range);
        chunk->flushed = end;
    }
    // Without a recorder copied stays put, so a later call still records the range. The last test
    // also avoids an empty region, which Vulkan forbids.
    if (copy && m_DeviceLocalCopy && recorder != nullptr && chunk->copied < end)
    {
        const VkBufferCopy region = {chunk->copied, chunk->copied, end - chunk->copied};
        recorder->CopyBuffer(chunk->hostBuffer->GetBuffer(), chunk->deviceBuffer->GetBuffer(), 1, &region);
        chunk->copied = end;
        chunk->hostBuffer->SetLastUse(recorder->GetFenceValue());
        chunk->deviceBuffer->SetLastUse(recorder->GetFenceValue());
    }
}

// Only the current chunk needs this; a retiring one went through the same step in AllocateSlow.
void VKUploadRing::FlushAndRecordCopies(VKCommandRecorder* recorder)
{
    Mutex::AutoLock lock(m_Mutex);
    UploadChunk* current = m_Current.load(std::memory_order_acquire);
    if (current != nullptr)
        FlushAndCopyChunk(current, recorder, true);
}

void VKUploadRing::FlushWritten()
{
    if (!m_NeedsFlush)
        return;
    Mutex::AutoLock lock(m_Mutex);
    UploadChunk* current = m_Current.load(std::memory_order_acquire);
    // Flushes without copying, so the range stays due for the next FlushAndRecordCopies.
    if (current != nullptr)
        FlushAndCopyChunk(current, nullptr, false);
}

void VKUploadRing::PushRetired(UploadChunk* chunk)
{
    // Also true for the first push, when both are 0; growing then keeps the modulo below from
    // dividing by zero.
    if (m_RetiredCount == m_Retired.size())
    {
        dynamic_array<UploadChunk*> grown(kMemGfxDevice);
        grown.resize_uninitialized(m_Retired.size() + kRetiredGrowth);
        // Unwraps the ring so the oldest lands at index 0: with head 3 of 128, slots 3 to 127 come
        // first, then 0 to 2.
        for (size_t i = 0; i < m_RetiredCount; ++i)
            grown[i] = m_Retired[(m_RetiredHead + i) % m_Retired.size()];
        m_Retired.swap(grown);
        m_RetiredHead = 0;
    }
    m_Retired[(m_RetiredHead + m_RetiredCount) % m_Retired.size()] = chunk;
    ++m_RetiredCount;
}

// The queue must not be empty; callers check m_RetiredCount first.
UploadChunk* VKUploadRing::PopRetired()
{
    UploadChunk* chunk = m_Retired[m_RetiredHead];
    m_RetiredHead = (m_RetiredHead + 1) % m_Retired.size();
    --m_RetiredCount;
    return chunk;
}
