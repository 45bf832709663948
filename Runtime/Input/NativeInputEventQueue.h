// The native input system's event queue: events queued on the main thread go straight into one
// growing buffer, events of other threads through a lock-free ring that the main thread empties
// into the buffer just before it hands every queued event to the input system in one call.
#pragma once

#include <cstdint>

// The header at the start of every native input event: 20 packed bytes in the machine's byte
// order, the time unaligned at byte 12 (copy it with memcpy). Events follow each other in the
// buffer without padding.
#pragma pack(push, 1)
struct NativeInputEventHeader
{
    // Four characters, the first in the most significant byte.
    uint32_t type;
    // The whole event, header included.
    uint32_t sizeInBytes;
    int32_t deviceId;
    // Seconds on the input clock.
    double time;
};
#pragma pack(pop)
static_assert(sizeof(NativeInputEventHeader) == 20, "the event header is 20 packed bytes");

// Writes the header's fields into the first 20 bytes of an event being built, byte by byte.
void WriteNativeInputEventHeader(uint8_t* event, uint32_t type, uint32_t sizeInBytes, int32_t deviceId, double time);

// Shorter events have no whole header, and the managed reader would take the next event's bytes
// for the rest of it.
inline constexpr uint32_t kNativeInputEventMinimumSize = 20;
inline constexpr uint32_t kNativeInputEventMaximumSize = 256;
inline constexpr uint32_t kNativeInputRingBytes = 4096;
inline constexpr uint32_t kNativeInputBufferBytes = 8192;
inline constexpr uint32_t kNativeInputBufferGrowth = 1024;
inline constexpr uint32_t kNativeInputGenericEventSize = 36;

// The generic control-state event's type code: the characters G, E, N, R.
inline constexpr uint32_t kNativeInputGenericEventType = 0x47454E52;

// What the input system installs: the receiver of each hand-over, with the event count and the
// address of the first event (null for none). Until one is installed nothing drains the queue,
// so events are dropped as they are queued (neither the buffer grows nor a producer waits).
typedef void (*InputEventReceiverProvider)(int32_t eventCount, const void* events);
void SetInputEventReceiverProvider(InputEventReceiverProvider receiver);

// Any thread. Queues a copy of the event's sizeInBytes bytes (at most 256). A thread other than
// the main thread that finds the ring full sleeps 1 ms at a time until the main thread has
// delivered, unless producers were told to give up (then its event is dropped).
void QueueInputEvent(const void* event);
// Events of 20 (a whole header) to 256 bytes are queued; others are dropped without a message.
void QueueInputEventChecked(const void* event);
// The 36-byte generic event: control at byte 20, its integer value at 24, its value at 28.
void QueueGenericEvent(uint32_t type, int32_t deviceId, double time, int32_t control, int32_t intValue, double value);

// The typed events, each a packed record behind the header; every byte a field does not name is
// 0. Any thread.
inline constexpr uint32_t kNativeInputKeyDownType = 0x4B455944;     // KEYD
inline constexpr uint32_t kNativeInputKeyUpType = 0x4B455955;       // KEYU
inline constexpr uint32_t kNativeInputTextType = 0x54455854;        // TEXT
inline constexpr uint32_t kNativeInputClickType = 0x434C494B;       // CLIK
inline constexpr uint32_t kNativeInputPointerMoveType = 0x5054524D; // PTRM
inline constexpr uint32_t kNativeInputTrackingType = 0x5452434B;    // TRCK
inline constexpr uint32_t kNativeInputKeyEventSize = 24;
inline constexpr uint32_t kNativeInputTextEventSize = 24;
inline constexpr uint32_t kNativeInputClickEventSize = 32;
inline constexpr uint32_t kNativeInputPointerEventSize = 80;
inline constexpr uint32_t kNativeInputTrackingEventSize = 104;
inline constexpr uint32_t kNativeInputTrackingPayloadSize = 80;

// Key code at 20.
void QueueKeyEvent(uint32_t type, int32_t deviceId, double time, int32_t keyCode);
// UTF-32 character at 20.
void QueueTextEvent(uint32_t type, int32_t deviceId, double time, int32_t character);
// Pressed byte at 20, button at 24, click count at 28.
void QueueClickEvent(uint32_t type, int32_t deviceId, double time, bool pressed, int32_t button, int32_t clickCount);
// Position at 24, delta at 36, display at 76.
void QueuePointerMoveEvent(uint32_t type, int32_t deviceId, double time, float x, float y, float deltaX, float deltaY, int32_t display);
// Pointer id at 20, position at 24, delta at 64.
void QueuePointerEvent(uint32_t type, int32_t deviceId, double time, int32_t pointerId, float x, float y, float deltaX, float deltaY);
// Tracking id at 20, then the caller's 80-byte record.
void QueueTrackingEvent(uint32_t type, int32_t deviceId, double time, int32_t trackingId, const void* record);

// Main thread. Moves the other threads' events (in the order of their reservations) behind the
// main thread's, hands all of them to the receiver in one call (also when there are none) and
// empties the buffer, which keeps its size. Without a receiver nothing is touched.
void DeliverInputEvents();

// The usable bytes of the main thread's event buffer (its size), 0 without the queue.
uint32_t GetInputEventBufferSize();

// Producers that find the ring full drop their events instead of waiting while this is set.
void SetInputEventProducersGiveUp(bool giveUp);

// The input clock: the engine's elapsed real time in seconds.
double GetElapsedRealtimeForInput();

// Device ids of the native input system run from 1 to the count; an id once given is never
// reused. Any thread.
int32_t GetNativeInputDeviceCount();
// The next device id (the count raised by one); the device registry's reports take theirs here.
int32_t AllocateNativeInputDeviceId();

// The queue's state lives from the runtime initialisation to its cleanup; tests that run without
// them (or need a fresh queue) make and release it here. Release forgets the device count too.
void CreateNativeInputState();
void ReleaseNativeInputState();
