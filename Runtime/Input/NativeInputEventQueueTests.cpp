/*
 * Drives the event queue through its public functions, with the test's own thread as the main
 * thread and short-lived std::threads as the other producers. The fixture gives each test a fresh
 * queue and installs a receiver that copies each hand-over into s_HandOvers, so the usual path is
 * to build an event, queue it, call DeliverInputEvents and inspect the copy. Events built by
 * MakeEvent carry a tag that tells their origin and order. s_HandOvers is touched only by the
 * delivering thread, during a delivery or between two, and so needs no lock.
 */
#include "Runtime/Input/NativeInputEventQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace
{
struct HandOver
{
    int32_t count;
    // Kept only to compare addresses; the memory behind it is refilled by later events, so the
    // contents are read from bytes instead.
    const void* address;
    std::vector<uint8_t> bytes;
};
std::vector<HandOver> s_HandOvers;

// Events are packed without padding, so one that follows a 233-byte event starts at an odd
// address; memcpy reads the size field there without an unaligned access.
uint32_t SizeOf(const uint8_t* event)
{
    uint32_t size;
    std::memcpy(&size, event + 4, 4);
    return size;
}

// Copies the events while the call lasts, stepping from one to the next by the size in each
// header. A hand-over of 0 events comes with a null address, which the loop then does not touch.
void RecordHandOver(int32_t count, const void* events)
{
    HandOver handOver{count, events, {}};
    const uint8_t* at = static_cast<const uint8_t*>(events);
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t size = SizeOf(at);
        handOver.bytes.insert(handOver.bytes.end(), at, at + size);
        at += size;
    }
    s_HandOvers.push_back(std::move(handOver));
}

// An event of the given size whose bytes after the header all hold the tag.
std::vector<uint8_t> MakeEvent(uint32_t size, uint8_t tag)
{
    // At least 20 bytes are allocated even for a smaller size, so that writing the type and size
    // fields stays in bounds. The size field still holds the small number: MakeEvent(7, 3) is a
    // 20-byte block that claims 7 bytes.
    std::vector<uint8_t> event(size < 20 ? 20 : size, tag);
    const uint32_t type = 0x54455354; // TEST
    // The tag doubles as the device id, so that a header-only event of 20 bytes, which has no
    // payload, can still be recognised.
    const int32_t deviceId = tag;
    const double time = tag * 0.5;
    std::memcpy(event.data(), &type, 4);
    std::memcpy(event.data() + 4, &size, 4);
    if (size >= 20)
    {
        std::memcpy(event.data() + 8, &deviceId, 4);
        std::memcpy(event.data() + 12, &time, 8);
    }
    return event;
}

// The tags of the events of one hand-over, in order; the events must follow each other.
std::vector<uint8_t> TagsOf(const HandOver& handOver)
{
    std::vector<uint8_t> tags;
    size_t at = 0;
    while (at < handOver.bytes.size())
    {
        // Byte 8 is the low byte of the device id on a little-endian machine, which is where
        // MakeEvent put the tag.
        tags.push_back(handOver.bytes[at + 8]);
        at += SizeOf(handOver.bytes.data() + at);
    }
    EXPECT_EQ(at, handOver.bytes.size());
    return tags;
}

class NativeInputEventQueueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A queue may exist already, from the runtime or from the TearDown of the test before;
        // releasing it first also sets the device count back to 0.
        ReleaseNativeInputState();
        CreateNativeInputState();
        SetInputEventReceiverProvider(RecordHandOver);
        s_HandOvers.clear();
    }
    void TearDown() override
    {
        SetInputEventReceiverProvider(nullptr);
        ReleaseNativeInputState();
        // Leaves a fresh queue behind for tests outside this fixture that expect one to exist.
        CreateNativeInputState();
    }
};
} // namespace

TEST_F(NativeInputEventQueueTest, AnEmptyHandOverPassesZeroAndNull)
{
    DeliverInputEvents();
    ASSERT_EQ(1u, s_HandOvers.size());
    EXPECT_EQ(0, s_HandOvers[0].count);
    EXPECT_EQ(nullptr, s_HandOvers[0].address);
}

TEST_F(NativeInputEventQueueTest, CheckedQueueingTakesAWholeHeaderTo256Bytes)
{
    struct Row
    {
        // The rows sit on both sides of each limit: 19 and 20 around the whole header, 256 and 257
        // around the maximum.
        uint32_t size;
        bool queued;
    } rows[] = {{7, false}, {8, false}, {19, false}, {20, true}, {256, true}, {257, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.size);
        s_HandOvers.clear();
        const std::vector<uint8_t> event = MakeEvent(row.size, 3);
        QueueInputEventChecked(event.data());
        DeliverInputEvents();
        // A dropped event still leads to one hand-over, with count 0, because a delivery calls the
        // receiver even when nothing is queued.
        ASSERT_EQ(1u, s_HandOvers.size());
        EXPECT_EQ(row.queued ? 1 : 0, s_HandOvers[0].count);
        if (row.queued)
        {
            EXPECT_EQ(std::vector<uint8_t>(event.begin(), event.begin() + row.size), s_HandOvers[0].bytes);
        }
    }
}

TEST_F(NativeInputEventQueueTest, TheBufferGrowsByAtLeast1024BytesAndIsReusedFromTheStart)
{
    EXPECT_EQ(8192u, GetInputEventBufferSize());
    // 8180 bytes in 35 events of 233 bytes and one of 25.
    for (int i = 0; i < 35; ++i)
        QueueInputEvent(MakeEvent(233, 1).data());
    // The temporary vector lives until the end of the statement, which is enough because the queue
    // copies the event before it returns.
    QueueInputEvent(MakeEvent(25, 1).data());
    EXPECT_EQ(8192u, GetInputEventBufferSize());
    // 8180 bytes are used and 12 are free, so 24 more need 8204. That is only 12 over the size,
    // but the buffer grows by a whole step of 1024, from 8192 to 9216.
    QueueInputEvent(MakeEvent(24, 2).data());
    EXPECT_EQ(9216u, GetInputEventBufferSize());
    DeliverInputEvents();
    ASSERT_EQ(1u, s_HandOvers.size());
    EXPECT_EQ(37, s_HandOvers[0].count);
    EXPECT_EQ(8204u, s_HandOvers[0].bytes.size());

    QueueInputEvent(MakeEvent(24, 9).data());
    DeliverInputEvents();
    ASSERT_EQ(2u, s_HandOvers.size());
    // The same address shows that delivery empties the buffer without giving its memory back, and
    // that the next event is written at its start again.
    EXPECT_EQ(s_HandOvers[0].address, s_HandOvers[1].address);
    EXPECT_EQ(std::vector<uint8_t>{9}, TagsOf(s_HandOvers[1]));
    EXPECT_EQ(9216u, GetInputEventBufferSize());
}

TEST_F(NativeInputEventQueueTest, MainThreadEventsComeFirstThenOtherThreadsInReservationOrder)
{
    QueueInputEvent(MakeEvent(24, 'A').data());
    // Joining at once finishes D's reservation before E's thread starts, which makes the order of
    // the two certain. B and C are queued after D and still come before it, since the ring is
    // emptied behind the main thread's events.
    std::thread([] { QueueInputEvent(MakeEvent(36, 'D').data()); }).join();
    QueueInputEvent(MakeEvent(32, 'B').data());
    std::thread([] { QueueInputEvent(MakeEvent(20, 'E').data()); }).join();
    QueueInputEvent(MakeEvent(80, 'C').data());
    DeliverInputEvents();
    ASSERT_EQ(1u, s_HandOvers.size());
    EXPECT_EQ(5, s_HandOvers[0].count);
    EXPECT_EQ((std::vector<uint8_t>{'A', 'B', 'C', 'D', 'E'}), TagsOf(s_HandOvers[0]));
    EXPECT_EQ(24u + 32 + 80 + 36 + 20, s_HandOvers[0].bytes.size());
}

// Each producer overfills the ring many times; every event arrives once the main thread delivers,
// and each producer's events keep their order.
TEST_F(NativeInputEventQueueTest, ProducersWaitOnAFullRingAndResumeAfterDelivery)
{
    constexpr int kProducers = 4;
    // With a 4-byte length each event takes at least 32 bytes of the ring, so 4096 bytes hold at
    // most 128 of the 2400 events, and producers must wait for deliveries.
    constexpr int kEventsEach = 600;
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
    {
        producers.emplace_back([p, &finished] {
            for (int i = 0; i < kEventsEach; ++i)
            {
                std::vector<uint8_t> event = MakeEvent(28, uint8_t(p));
                const int32_t sequence = i;
                // The sequence number goes right behind the header; together with the producer's
                // number in the device id it identifies the event.
                std::memcpy(event.data() + 20, &sequence, 4);
                QueueInputEvent(event.data());
            }
            finished.fetch_add(1);
        });
    }
    int delivered = 0;
    int32_t next[kProducers] = {};
    // The main thread has to keep delivering while producers run: joining them first would hang,
    // as a producer on a full ring waits for a delivery. Once all have finished, the second
    // condition keeps the loop going until the last events are out of the ring.
    while (finished.load() < kProducers || delivered < kProducers * kEventsEach)
    {
        s_HandOvers.clear();
        DeliverInputEvents();
        // The list was cleared just before and a delivery makes exactly one call, even without
        // events, so element 0 exists and is the current hand-over.
        const HandOver& handOver = s_HandOvers[0];
        for (int32_t e = 0; e < handOver.count; ++e)
        {
            const uint8_t* event = handOver.bytes.data() + size_t(e) * 28;
            int32_t sequence;
            std::memcpy(&sequence, event + 20, 4);
            const uint8_t producer = event[8];
            // Guards the index into next.
            ASSERT_LT(producer, kProducers);
            // Each producer's numbers must come as 0, 1, 2 and so on without a gap; how the
            // producers interleave is left open.
            EXPECT_EQ(next[producer]++, sequence);
        }
        delivered += handOver.count;
        // More than 2400 events in total would mean that some were delivered twice.
        ASSERT_LE(delivered, kProducers * kEventsEach);
    }
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_EQ(kProducers * kEventsEach, delivered);
}

TEST_F(NativeInputEventQueueTest, WithoutAReceiverEventsAreDroppedAndNothingIsHandedOver)
{
    SetInputEventReceiverProvider(nullptr);
    QueueInputEvent(MakeEvent(24, 1).data());
    // A producer of another thread never waits for a receiver that does not exist.
    std::thread([] {
        // 1000 events of 64 bytes are far more than the 4096-byte ring holds, so the join returns
        // only if they are dropped rather than waited for.
        for (int i = 0; i < 1000; ++i)
            QueueInputEvent(MakeEvent(64, 2).data());
    }).join();
    DeliverInputEvents();
    EXPECT_TRUE(s_HandOvers.empty());
    SetInputEventReceiverProvider(RecordHandOver);
    // The receiver is back, and a count of 0 shows that the earlier events were dropped when
    // queued and not merely held back.
    DeliverInputEvents();
    ASSERT_EQ(1u, s_HandOvers.size());
    EXPECT_EQ(0, s_HandOvers[0].count);
}

TEST_F(NativeInputEventQueueTest, AProducerThatWasToldToGiveUpDropsInsteadOfWaiting)
{
    // Nothing is delivered until the producer has been joined, so without this setting it would
    // sleep on the full ring forever.
    SetInputEventProducersGiveUp(true);
    std::thread([] {
        for (int i = 0; i < 1000; ++i)
            QueueInputEvent(MakeEvent(64, 2).data());
    }).join();
    DeliverInputEvents();
    ASSERT_EQ(1u, s_HandOvers.size());
    // The ring held what fitted (4096 bytes, each record with a 4-byte length); the rest was dropped.
    EXPECT_GT(s_HandOvers[0].count, 0);
    // A 64-byte event and its length take 68 bytes, and 4096 / 68 is 60 in whole numbers, so at
    // most 60 events can have fitted.
    EXPECT_LT(s_HandOvers[0].count, 4096 / 68 + 1);
}

TEST_F(NativeInputEventQueueTest, GenericEventsCarryTheirFieldsAtTheirOffsets)
{
    QueueGenericEvent(kNativeInputGenericEventType, 3, 1.25, 7, -32768, -1.0);
    DeliverInputEvents();
    ASSERT_EQ(1u, s_HandOvers.size());
    ASSERT_EQ(1, s_HandOvers[0].count);
    const std::vector<uint8_t>& e = s_HandOvers[0].bytes;
    ASSERT_EQ(36u, e.size());
    // The type code has its first character in the most significant byte, so a little-endian
    // machine stores the characters in reverse.
    EXPECT_EQ(0, std::memcmp(e.data(), "RNEG", 4));
    int32_t deviceId, control, intValue;
    double time, value;
    std::memcpy(&deviceId, e.data() + 8, 4);
    std::memcpy(&time, e.data() + 12, 8);
    std::memcpy(&control, e.data() + 20, 4);
    std::memcpy(&intValue, e.data() + 24, 4);
    std::memcpy(&value, e.data() + 28, 8);
    EXPECT_EQ(3, deviceId);
    EXPECT_EQ(1.25, time);
    EXPECT_EQ(7, control);
    EXPECT_EQ(-32768, intValue);
    EXPECT_EQ(-1.0, value);
}

TEST_F(NativeInputEventQueueTest, DeviceIdsRunFromOneAndAreNeverReused)
{
    // Holds only because SetUp released the old state, and the device count with it.
    EXPECT_EQ(0, GetNativeInputDeviceCount());
    EXPECT_EQ(1, AllocateNativeInputDeviceId());
    EXPECT_EQ(2, AllocateNativeInputDeviceId());
    EXPECT_EQ(2, GetNativeInputDeviceCount());
}

TEST_F(NativeInputEventQueueTest, TypedEventsCarryTheirFieldsAndZeroElsewhere)
{
    struct Field
    {
        // Counted from the start of the event, header included.
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    auto word = [](int32_t v) { std::vector<uint8_t> b(4); std::memcpy(b.data(), &v, 4); return b; };
    auto real = [](float v) { std::vector<uint8_t> b(4); std::memcpy(b.data(), &v, 4); return b; };
    uint8_t tracking[kNativeInputTrackingPayloadSize];
    // Bytes 1 to 80 are all different and none is 0, so a shifted, shortened or missing copy of
    // the record shows up.
    for (size_t i = 0; i < sizeof(tracking); ++i)
        tracking[i] = uint8_t(i + 1);
    struct Row
    {
        const char* name;
        uint32_t type;
        uint32_t size;
        // A std::function rather than a plain function pointer, because the tracking row captures
        // the record by reference.
        std::function<void()> queue;
        std::vector<Field> fields;
    };
    const std::vector<Row> rows = {
        {"key", kNativeInputKeyDownType, 24, [] { QueueKeyEvent(kNativeInputKeyDownType, 2, 0.5, 275); }, {{20, word(275)}}},
        {"text", kNativeInputTextType, 24, [] { QueueTextEvent(kNativeInputTextType, 2, 0.5, 233); }, {{20, word(233)}}},
        {"click", kNativeInputClickType, 32, [] { QueueClickEvent(kNativeInputClickType, 2, 0.5, true, 6, 2); },
            {{20, {1}}, {24, word(6)}, {28, word(2)}}},
        {"pointer move", kNativeInputPointerMoveType, 80, [] { QueuePointerMoveEvent(kNativeInputPointerMoveType, 2, 0.5, 1.5f, 2.5f, -1.0f, 4.0f, 3); },
            {{24, real(1.5f)}, {28, real(2.5f)}, {36, real(-1.0f)}, {40, real(4.0f)}, {76, word(3)}}},
        {"pointer", 0x50545220, 80, [] { QueuePointerEvent(0x50545220, 2, 0.5, 9, 1.5f, 2.5f, -1.0f, 4.0f); },
            {{20, word(9)}, {24, real(1.5f)}, {28, real(2.5f)}, {64, real(-1.0f)}, {68, real(4.0f)}}},
        {"tracking", kNativeInputTrackingType, 104, [&tracking] { QueueTrackingEvent(kNativeInputTrackingType, 2, 0.5, 12, tracking); },
            {{20, word(12)}, {24, std::vector<uint8_t>(tracking, tracking + sizeof(tracking))}}},
    };
    EXPECT_EQ(0x4B455944u, kNativeInputKeyDownType);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        s_HandOvers.clear();
        row.queue();
        DeliverInputEvents();
        ASSERT_EQ(1u, s_HandOvers.size());
        ASSERT_EQ(1, s_HandOvers[0].count);
        const std::vector<uint8_t>& e = s_HandOvers[0].bytes;
        ASSERT_EQ(row.size, e.size());
        uint32_t type, size;
        int32_t deviceId;
        double time;
        std::memcpy(&type, e.data(), 4);
        std::memcpy(&size, e.data() + 4, 4);
        std::memcpy(&deviceId, e.data() + 8, 4);
        std::memcpy(&time, e.data() + 12, 8);
        EXPECT_EQ(row.type, type);
        EXPECT_EQ(row.size, size);
        EXPECT_EQ(2, deviceId);
        EXPECT_EQ(0.5, time);
        // The header is taken from the event itself, since its four fields were checked above. The
        // rest starts as 0 and receives the row's fields, so a stray byte anywhere else fails the
        // comparison; for a pointer move these are bytes 20 to 23, 32 to 35 and 44 to 75.
        std::vector<uint8_t> expected(e.begin(), e.begin() + 20);
        expected.resize(row.size, 0);
        for (const Field& field : row.fields)
            std::copy(field.bytes.begin(), field.bytes.end(), expected.begin() + field.offset);
        EXPECT_EQ(expected, e);
    }
}
