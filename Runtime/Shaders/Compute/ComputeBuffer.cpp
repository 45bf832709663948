// ComputeBuffer: the type-to-target mapping, device buffer creation and the global list, scripts'
// creation and destruction with the pending list of buffers let go off the main thread, the
// liveness checks of recorded pointers, the ranged copies and the counter operations.
#include "Runtime/Shaders/Compute/ComputeBuffer.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Format.h"

#include <cstdint>

ComputeBuffer* ComputeBuffer::s_Head = nullptr;

namespace
{
    GfxDevice* GetComputeDevice()
    {
        return GetGfxDevice();
    }

    // Buffers handed over by other threads, waiting for the main thread.
    Mutex& PendingMutex()
    {
        static Mutex mutex;
        return mutex;
    }

    dynamic_array<ComputeBuffer*>& PendingBuffers()
    {
        static dynamic_array<ComputeBuffer*> buffers(kMemGfxDevice);
        return buffers;
    }

    // While no main thread id is recorded (0), the caller counts as being on the main thread, so
    // early start-up code creates and deletes directly.
    bool OffTheMainThread()
    {
        return GetMainThreadID() != 0 && !CurrentThreadIsMainThread();
    }
}

// Each known type bit maps to its own target bit, and 0x4 is added unless the raw or indirect bit
// is there. Type 2 gives 0x10 | 0x4 = 20, while 257 (256 + 1) gives 0x40 | 0x8 = 72.
uint32_t ComputeBufferTypeToBufferTarget(uint32_t type)
{
    uint32_t target = 0;
    if ((type & kComputeBufferRaw) != 0)
        target |= 0x8;
    if ((type & kComputeBufferAppend) != 0)
        target |= 0x10;
    if ((type & kComputeBufferCounter) != 0)
        target |= 0x20;
    if ((type & kComputeBufferIndirectArguments) != 0)
        target |= 0x40;
    if ((target & (0x8 | 0x40)) == 0)
        target |= 0x4;
    return target;
}

ComputeBuffer::ComputeBuffer(int32_t count, int32_t stride, uint32_t type)
    : m_Count(count), m_Stride(stride), m_Type(type)
{
    // m_PrevNext holds the address of whichever pointer leads to this buffer, s_Head or the m_Next
    // of a newer one. The destructor can then unlink from any place without walking the list.
    m_Next = s_Head;
    if (s_Head != nullptr)
        s_Head->m_PrevNext = &m_Next;
    m_PrevNext = &s_Head;
    s_Head = this;

    // The device description holds the size in 32 bits; the product is taken in 64.
    if (count < 0 || stride < 0 || GetTotalSize() > UINT32_MAX)
    {
        ErrorString(Format("ComputeBuffer of %d elements of stride %d refused: count and stride must not be negative and their product must fit in 32 bits",
            count, stride).c_str());
        // The refused buffer is already in the list and stays there until its destructor runs.
        // With both values 0 its total size is 0, so GetCopySize refuses each range and
        // RecreateAllGpuBuffers passes it over.
        m_Count = 0;
        m_Stride = 0;
        return;
    }
    CreateGpuBuffer();
}

ComputeBuffer::~ComputeBuffer()
{
    // The device buffer goes before the unlinking, so the release listeners run while IsLive still
    // finds this buffer.
    ReleaseGpuBuffer();
    if (m_PrevNext != nullptr)
    {
        *m_PrevNext = m_Next;
        if (m_Next != nullptr)
            m_Next->m_PrevNext = m_PrevNext;
    }
    m_Next = nullptr;
    m_PrevNext = nullptr;
}

ComputeBuffer* ComputeBuffer::Create(int32_t count, int32_t stride, uint32_t type)
{
    // Buffers queued by other threads are deleted first, which gives their device memory back
    // before more is asked for.
    DeletePending();
    return KAVRI_NEW(ComputeBuffer, kMemGfxDevice)(count, stride, type);
}

void ComputeBuffer::Destroy(ComputeBuffer* buffer)
{
    // Deleting here would change the unlocked global list and call the device from the wrong
    // thread, so only the pointer is queued, under the mutex.
    if (OffTheMainThread())
    {
        if (buffer != nullptr)
        {
            Mutex::AutoLock lock(PendingMutex());
            PendingBuffers().push_back(buffer);
        }
        return;
    }
    DeletePending();
    if (buffer != nullptr)
        KAVRI_DELETE(buffer, kMemGfxDevice);
}

void ComputeBuffer::DeletePending()
{
    if (OffTheMainThread())
        return;
    // The queue is copied and emptied under the lock, and the deleting is done after it is let go.
    // Release listeners and device calls therefore never run with the mutex held, and other
    // threads can go on queueing meanwhile.
    dynamic_array<ComputeBuffer*> buffers(kMemTempAlloc);
    {
        Mutex::AutoLock lock(PendingMutex());
        buffers.assign(PendingBuffers().begin(), PendingBuffers().end());
        PendingBuffers().clear();
    }
    for (ComputeBuffer* buffer : buffers)
        KAVRI_DELETE(buffer, kMemGfxDevice);
}

size_t ComputeBuffer::GetPendingCount()
{
    Mutex::AutoLock lock(PendingMutex());
    return PendingBuffers().size();
}

void ComputeBuffer::CreateGpuBuffer()
{
    GfxDevice* device = GetComputeDevice();
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute) || device == nullptr)
    {
        m_Buffer = nullptr;
        return;
    }
    // The id comes from the backend device when there is one, otherwise from the current device.
    // It travels in desc.flags, where GetBufferID and HasUsableBuffer read it back; an id of 0
    // makes the buffer unusable for copies and counters.
    GfxDevice* backend = GetBackendGfxDevice();
    GfxBufferDesc desc = {};
    desc.size = uint32_t(GetTotalSize());
    desc.target = ComputeBufferTypeToBufferTarget(m_Type);
    desc.stride = uint32_t(m_Stride);
    desc.flags = uint32_t((backend != nullptr ? backend : device)->AllocateComputeBufferID());
    m_Buffer = device->CreateBuffer(desc, nullptr, 0);
}

void ComputeBuffer::ReleaseGpuBuffer()
{
    if (m_Buffer == nullptr)
        return;
    // Listeners must hear of the buffer before DeleteBuffer, while the pointer they compare with
    // their bindings still names an existing object. Clearing m_Buffer at the end makes a second
    // call return early.
    GetReleaseListeners().Invoke(m_Buffer);
    GfxDevice* device = GetComputeDevice();
    if (device != nullptr)
        device->DeleteBuffer(m_Buffer);
    m_Buffer = nullptr;
}

void ComputeBuffer::ReleaseAllGpuBuffers()
{
    // Queued buffers are deleted outright first; otherwise they would merely be released here and
    // given new device buffers by the re-create pass.
    DeletePending();
    for (ComputeBuffer* buffer = s_Head; buffer != nullptr; buffer = buffer->m_Next)
        buffer->ReleaseGpuBuffer();
}

void ComputeBuffer::RecreateAllGpuBuffers()
{
    for (ComputeBuffer* buffer = s_Head; buffer != nullptr; buffer = buffer->m_Next)
    {
        // A refused buffer has nothing to make; one that kept its device buffer is not given a
        // second (the re-create list may run without the release list before it).
        if ((buffer->m_Stride == 0 && buffer->m_Count == 0) || buffer->m_Buffer != nullptr)
            continue;
        buffer->CreateGpuBuffer();
    }
}

ComputeBuffer::ReleaseListeners& ComputeBuffer::GetReleaseListeners()
{
    // Zero-filled static storage is an empty list, so static initialisers may register.
    static ReleaseListeners s_Listeners;
    return s_Listeners;
}

// Only addresses are compared and the argument is never dereferenced, so a pointer to a deleted
// buffer may be passed. The cost grows with the number of live buffers.
bool ComputeBuffer::IsLive(const ComputeBuffer* buffer)
{
    if (buffer == nullptr)
        return false;
    for (const ComputeBuffer* live = s_Head; live != nullptr; live = live->m_Next)
        if (live == buffer)
            return true;
    return false;
}

// Like IsLive, this reads nothing through the argument. The result is the list's own pointer,
// which also turns the const pointer into a writable one.
GfxBuffer* ComputeBuffer::FindLiveDeviceBuffer(const GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    for (const ComputeBuffer* live = s_Head; live != nullptr; live = live->m_Next)
        if (live->m_Buffer == buffer)
            return live->m_Buffer;
    return nullptr;
}

uint32_t ComputeBuffer::GetBufferID() const
{
    return m_Buffer != nullptr ? m_Buffer->GetDesc().flags : 0;
}

bool ComputeBuffer::HasUsableBuffer() const
{
    return m_Buffer != nullptr && m_Buffer->GetDesc().flags != 0;
}

// The request is cut to the room left, then rounded down to whole elements. With 10 elements of 16
// bytes, 1000 bytes at offset 32 become 160 - 32 = 128, and 20 bytes at offset 0 become 16.
size_t ComputeBuffer::GetCopySize(const void* memory, size_t byteCount, size_t byteOffset) const
{
    const uint64_t total = GetTotalSize();
    // The stride is tested for 0 before the remainder is taken, since dividing by 0 is undefined.
    if (memory == nullptr || byteCount == 0 || !HasUsableBuffer() || uint64_t(byteOffset) >= total || m_Stride == 0 ||
        byteOffset % size_t(m_Stride) != 0)
        return 0;
    uint64_t size = total - byteOffset;
    if (uint64_t(byteCount) < size)
        size = byteCount;
    return size_t(size - size % uint64_t(m_Stride));
}

void ComputeBuffer::SetData(const void* source, size_t byteCount, size_t byteOffset)
{
    // Size and offset both lie within the total, which the constructor keeps to 32 bits, so the
    // casts below lose nothing.
    const size_t size = GetCopySize(source, byteCount, byteOffset);
    if (size != 0)
        GetComputeDevice()->SetComputeBufferData(m_Buffer, source, uint32_t(size), uint32_t(byteOffset));
}

void ComputeBuffer::GetData(void* destination, size_t byteCount, size_t byteOffset)
{
    const size_t size = GetCopySize(destination, byteCount, byteOffset);
    if (size != 0)
        GetComputeDevice()->GetComputeBufferData(m_Buffer, destination, uint32_t(size), uint32_t(byteOffset));
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (HasUsableBuffer() && (m_Type & kComputeBufferHasCounter) != 0)
        GetComputeDevice()->SetComputeBufferCounterValue(m_Buffer, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationByteOffset)
{
    if (source == nullptr || destination == nullptr || !source->HasUsableBuffer() || !destination->HasUsableBuffer())
        return;
    // A misaligned offset only brings a warning; the copy still goes to the device with the offset
    // as given.
    if (destinationByteOffset % 4 != 0)
        WarningString("dstOffsetBytes must be a multiple of 4");
    // Only the source needs a hidden counter; the destination can be of another type, such as an
    // indirect arguments buffer.
    if ((source->m_Type & kComputeBufferHasCounter) != 0)
        GetComputeDevice()->CopyComputeBufferCount(source->m_Buffer, destination->m_Buffer, destinationByteOffset);
}

void* ComputeBuffer::GetNativeBufferPointer()
{
    GfxDevice* device = GetComputeDevice();
    return device != nullptr ? device->GetNativeBufferPointer(m_Buffer) : nullptr;
}

namespace
{
// A device reset or a lost context takes every compute buffer's device buffer with it.
const bool s_ComputeBufferResetListsRegistered = [] {
    // The two lists work as a pair: the first drops the device buffers while the ComputeBuffer
    // objects stay listed, the second walks the same objects and builds new ones from their stored
    // count, stride and type.
    GetGfxDeviceReleaseResourceCallbacks().Register(ComputeBuffer::ReleaseAllGpuBuffers);
    GetGfxDeviceResourceCallbacks().Register(ComputeBuffer::RecreateAllGpuBuffers);
    return true;
}();
}
