// The native input event queue and its state.
#include "Runtime/Input/NativeInputEventQueue.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/LockFree.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/ElapsedRealtime.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

namespace
{
struct NativeInputState
{
    NativeInputState()
        : pendingCount(0)
        , giveUp(0)
        , buffer(kMemInput)
        , usedBytes(0)
        , eventCount(0)
        , deviceCount(0)
    {
        ring.Init(kNativeInputRingBytes);
        buffer.resize_uninitialized(kNativeInputBufferBytes);
    }
    ~NativeInputState() { ring.Free(); }

    // Events of threads other than the main thread, one record each.
    LockFreeMessageRing ring;
    std::atomic<int32_t> pendingCount;
    std::atomic<uint32_t> giveUp;
    // Its size is the number of usable bytes; only the main thread touches it.
    dynamic_array<uint8_t> buffer;
    int32_t usedBytes;
    int32_t eventCount;
    std::atomic<int32_t> deviceCount;
};

std::atomic<NativeInputState*> s_State{nullptr};
std::atomic<InputEventReceiverProvider> s_Receiver{nullptr};

uint32_t EventSize(const void* event)
{
    uint32_t size;
    std::memcpy(&size, static_cast<const uint8_t*>(event) + 4, 4);
    return size;
}

// The buffer grows by at least 1024 bytes at a time and never shrinks.
void AppendToBuffer(NativeInputState& state, const void* event, uint32_t size)
{
    const size_t needed = size_t(state.usedBytes) + size;
    if (needed > state.buffer.size())
    {
        const size_t grown = state.buffer.size() + (size > kNativeInputBufferGrowth ? size : kNativeInputBufferGrowth);
        state.buffer.reserve(grown);
        state.buffer.resize_uninitialized(grown);
    }
    std::memcpy(state.buffer.data() + state.usedBytes, event, size);
    state.usedBytes += int32_t(size);
    ++state.eventCount;
}

void QueueFromOtherThread(NativeInputState& state, const void* event, uint32_t size)
{
    uint32_t* record;
    while ((record = state.ring.Reserve(size)) == nullptr)
    {
        if (state.giveUp.load(std::memory_order_acquire) != 0 || s_Receiver.load(std::memory_order_acquire) == nullptr)
            return;
        Thread::Sleep(0.001);
    }
    state.ring.Commit(record, event, 0, size);
    state.pendingCount.fetch_add(1, std::memory_order_acq_rel);
}

void CreateStateAtStartup(void*)
{
    CreateNativeInputState();
}

void ReleaseStateAtCleanup(void*)
{
    ReleaseNativeInputState();
}

RegisterRuntimeInitializeAndCleanup s_StateRegistration(CreateStateAtStartup, ReleaseStateAtCleanup, 0);
} // namespace

void CreateNativeInputState()
{
    if (s_State.load(std::memory_order_acquire) != nullptr)
        return;
    void* memory = KavriMallocAligned(sizeof(NativeInputState), kMemInput, 16, __FILE__, __LINE__);
    if (memory != nullptr)
        s_State.store(new (memory) NativeInputState(), std::memory_order_release);
}

void ReleaseNativeInputState()
{
    NativeInputState* state = s_State.exchange(nullptr, std::memory_order_acq_rel);
    if (state == nullptr)
        return;
    state->~NativeInputState();
    KavriFree(state, kMemInput);
}

void SetInputEventReceiverProvider(InputEventReceiverProvider receiver)
{
    s_Receiver.store(receiver, std::memory_order_release);
}

void QueueInputEvent(const void* event)
{
    NativeInputState* state = s_State.load(std::memory_order_acquire);
    if (state == nullptr || event == nullptr || s_Receiver.load(std::memory_order_acquire) == nullptr)
        return;
    const uint32_t size = EventSize(event);
    if (size > kNativeInputEventMaximumSize)
        return;
    if (CurrentThreadIsMainThread())
        AppendToBuffer(*state, event, size);
    else
        QueueFromOtherThread(*state, event, size);
}

void QueueInputEventChecked(const void* event)
{
    if (event == nullptr)
        return;
    const uint32_t size = EventSize(event);
    if (size >= kNativeInputEventMinimumSize && size <= kNativeInputEventMaximumSize)
        QueueInputEvent(event);
}

void WriteNativeInputEventHeader(uint8_t* event, uint32_t type, uint32_t sizeInBytes, int32_t deviceId, double time)
{
    // Packed: the time sits at byte 12, so every field is copied in rather than stored through a
    // misaligned pointer.
    std::memcpy(event, &type, 4);
    std::memcpy(event + 4, &sizeInBytes, 4);
    std::memcpy(event + 8, &deviceId, 4);
    std::memcpy(event + 12, &time, 8);
}

void QueueGenericEvent(uint32_t type, int32_t deviceId, double time, int32_t control, int32_t intValue, double value)
{
    // The value is unaligned too.
    uint8_t event[kNativeInputGenericEventSize];
    WriteNativeInputEventHeader(event, type, kNativeInputGenericEventSize, deviceId, time);
    std::memcpy(event + 20, &control, 4);
    std::memcpy(event + 24, &intValue, 4);
    std::memcpy(event + 28, &value, 8);
    QueueInputEvent(event);
}

namespace
{
// Events are built as whole zeroed records and copied in, so no field is stored through a
// misaligned address.
#pragma pack(push, 1)
struct KeyEventRecord
{
    NativeInputEventHeader header;
    int32_t value;
};
struct ClickEventRecord
{
    NativeInputEventHeader header;
    uint8_t pressed;
    uint8_t padding[3];
    int32_t button;
    int32_t clickCount;
};
struct PointerMoveEventRecord
{
    NativeInputEventHeader header;
    uint8_t padding0[4];
    float position[2];
    uint8_t padding1[4];
    float delta[2];
    uint8_t padding2[32];
    int32_t display;
};
struct PointerEventRecord
{
    NativeInputEventHeader header;
    int32_t pointerId;
    float position[2];
    uint8_t padding0[32];
    float delta[2];
    uint8_t padding1[8];
};
struct TrackingEventRecord
{
    NativeInputEventHeader header;
    int32_t trackingId;
    uint8_t record[kNativeInputTrackingPayloadSize];
};
#pragma pack(pop)
static_assert(sizeof(KeyEventRecord) == kNativeInputKeyEventSize);
static_assert(sizeof(ClickEventRecord) == kNativeInputClickEventSize);
static_assert(sizeof(PointerMoveEventRecord) == kNativeInputPointerEventSize);
static_assert(offsetof(PointerMoveEventRecord, position) == 24 && offsetof(PointerMoveEventRecord, delta) == 36 && offsetof(PointerMoveEventRecord, display) == 76);
static_assert(sizeof(PointerEventRecord) == kNativeInputPointerEventSize);
static_assert(offsetof(PointerEventRecord, position) == 24 && offsetof(PointerEventRecord, delta) == 64);
static_assert(sizeof(TrackingEventRecord) == kNativeInputTrackingEventSize);

template<class Record>
void QueueRecord(Record& record, uint32_t type, int32_t deviceId, double time)
{
    uint8_t bytes[sizeof(Record)];
    std::memcpy(bytes, &record, sizeof(Record));
    WriteNativeInputEventHeader(bytes, type, sizeof(Record), deviceId, time);
    QueueInputEvent(bytes);
}
}

void QueueKeyEvent(uint32_t type, int32_t deviceId, double time, int32_t keyCode)
{
    KeyEventRecord record = {};
    record.value = keyCode;
    QueueRecord(record, type, deviceId, time);
}

void QueueTextEvent(uint32_t type, int32_t deviceId, double time, int32_t character)
{
    KeyEventRecord record = {};
    record.value = character;
    QueueRecord(record, type, deviceId, time);
}

void QueueClickEvent(uint32_t type, int32_t deviceId, double time, bool pressed, int32_t button, int32_t clickCount)
{
    ClickEventRecord record = {};
    record.pressed = pressed ? 1 : 0;
    record.button = button;
    record.clickCount = clickCount;
    QueueRecord(record, type, deviceId, time);
}

void QueuePointerMoveEvent(uint32_t type, int32_t deviceId, double time, float x, float y, float deltaX, float deltaY, int32_t display)
{
    PointerMoveEventRecord record = {};
    record.position[0] = x;
    record.position[1] = y;
    record.delta[0] = deltaX;
    record.delta[1] = deltaY;
    record.display = display;
    QueueRecord(record, type, deviceId, time);
}

void QueuePointerEvent(uint32_t type, int32_t deviceId, double time, int32_t pointerId, float x, float y, float deltaX, float deltaY)
{
    PointerEventRecord record = {};
    record.pointerId = pointerId;
    record.position[0] = x;
    record.position[1] = y;
    record.delta[0] = deltaX;
    record.delta[1] = deltaY;
    QueueRecord(record, type, deviceId, time);
}

void QueueTrackingEvent(uint32_t type, int32_t deviceId, double time, int32_t trackingId, const void* payload)
{
    TrackingEventRecord record = {};
    record.trackingId = trackingId;
    if (payload != nullptr)
        std::memcpy(record.record, payload, sizeof(record.record));
    QueueRecord(record, type, deviceId, time);
}

void DeliverInputEvents()
{
    NativeInputState* state = s_State.load(std::memory_order_acquire);
    InputEventReceiverProvider receiver = s_Receiver.load(std::memory_order_acquire);
    if (state == nullptr || receiver == nullptr)
        return;
    const int32_t pending = state->pendingCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < pending; ++i)
    {
        // A record's padded payload never exceeds the largest event.
        alignas(8) uint8_t event[kNativeInputEventMaximumSize];
        if (!state->ring.Read(event))
            break;
        state->pendingCount.fetch_sub(1, std::memory_order_acq_rel);
        AppendToBuffer(*state, event, EventSize(event));
    }
    receiver(state->eventCount, state->eventCount != 0 ? state->buffer.data() : nullptr);
    state->eventCount = 0;
    state->usedBytes = 0;
}

uint32_t GetInputEventBufferSize()
{
    NativeInputState* state = s_State.load(std::memory_order_acquire);
    return state != nullptr ? uint32_t(state->buffer.size()) : 0;
}

void SetInputEventProducersGiveUp(bool giveUp)
{
    if (NativeInputState* state = s_State.load(std::memory_order_acquire))
        state->giveUp.exchange(giveUp ? 1u : 0u, std::memory_order_acq_rel);
}

double GetElapsedRealtimeForInput()
{
    return GetElapsedRealtime();
}

int32_t GetNativeInputDeviceCount()
{
    NativeInputState* state = s_State.load(std::memory_order_acquire);
    return state != nullptr ? state->deviceCount.load(std::memory_order_acquire) : 0;
}

int32_t AllocateNativeInputDeviceId()
{
    NativeInputState* state = s_State.load(std::memory_order_acquire);
    return state != nullptr ? state->deviceCount.fetch_add(1, std::memory_order_acq_rel) + 1 : 0;
}
