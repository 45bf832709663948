/*
 * Tests the controller map together with the device registry, and the connection events together
 * with the event queue and the input clock. Both tests work on process-wide state, so each begins
 * by releasing and recreating what it uses, which makes device ids start at 1, and ends by leaving
 * fresh state behind. The event test reads its results from s_Events, which a receiver fills
 * during DeliverInputEvents.
 */
#include "Runtime/Input/NativeInputEvents.h"
#include "Runtime/Input/NativeInputDeviceRegistry.h"
#include "Runtime/Utilities/ElapsedRealtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(ControllerDeviceMap, AnnouncesControllersOnceAndKeepsThemUntilReleased)
{
    // The registry takes its device ids from the queue's state, so it is released before that
    // state and created after it.
    ReleaseNativeInputDeviceRegistry();
    ReleaseNativeInputState();
    CreateNativeInputState();
    CreateNativeInputDeviceRegistry();
    ControllerDeviceMap map;
    // Only the addresses are used, as controller handles; the map stores them without looking
    // behind them.
    int controllers[3];
    const int32_t first = map.Register(40, &controllers[0], nullptr, EngineString("{\"a\":1}"));
    const int32_t second = map.Register(41, &controllers[1], nullptr, EngineString("{\"b\":2}"));
    EXPECT_EQ(1, first);
    EXPECT_EQ(2, second);
    // A second registration of the same instance keeps the first id and announces nothing.
    EXPECT_EQ(map.Register(40, &controllers[2], nullptr, EngineString("again")), 0);
    // Three calls to Register but only two reports: the refused one did not reach the registry.
    EXPECT_EQ(2u, GetPendingDeviceDiscoveryCount());
    EXPECT_EQ(map.FindDeviceId(40), first);
    EXPECT_EQ(map.FindDeviceId(41), second);
    EXPECT_EQ(map.FindDeviceId(42), 0);
    // More controllers than any fixed table held in one run.
    for (int i = 0; i < 40; ++i)
        ASSERT_NE(map.Register(100 + i, nullptr, nullptr, EngineString("pad")), 0);
    // The two first controllers and the 40 of the loop; the refused registration added no entry.
    EXPECT_EQ(42, map.Count());
    map.Clear();
    EXPECT_EQ(0, map.Count());
    EXPECT_EQ(map.FindDeviceId(40), 0);
    ReleaseNativeInputDeviceRegistry();
    ReleaseNativeInputState();
    CreateNativeInputState();
    CreateNativeInputDeviceRegistry();
}

namespace
{
// One element per event, each a copy, because the queue's buffer is reused after the delivery.
std::vector<std::vector<uint8_t>> s_Events;
void RecordHandOver(int32_t count, const void* events)
{
    const uint8_t* at = static_cast<const uint8_t*>(events);
    for (int32_t i = 0; i < count; ++i)
    {
        uint32_t size;
        std::memcpy(&size, at + 4, 4);
        s_Events.emplace_back(at, at + size);
        at += size;
    }
}
double ClockAt()
{
    return 1000.0;
}
}

TEST(NativeInputEvents, DeviceConnectionEventsArePackedAndOnlyForKnownDevices)
{
    ReleaseNativeInputState();
    CreateNativeInputState();
    SetInputEventReceiverProvider(RecordHandOver);
    // Makes 1 to 3 the known device ids that the rows below rely on.
    for (int i = 0; i < 3; ++i)
        AllocateNativeInputDeviceId();
    // The input clock is the engine's elapsed real time: 12.5 s after its first reading.
    ResetElapsedRealtimeForTesting();
    SetElapsedRealtimeClockForTesting(ClockAt);
    // The first reading after the reset fixes the zero point at 1000.0, so it has to happen before
    // the clock is moved on; 1012.5 then reads as 12.5.
    GetElapsedRealtime();
    SetElapsedRealtimeClockForTesting([] { return 1012.5; });
    struct Row
    {
        bool connected;
        int32_t deviceId;
        double time;
        bool queued;
        double expectedTime;
    } rows[] = {
        {false, 0, 1.0, false, 0},
        {true, 4, 1.0, false, 0},
        {true, -2, 1.0, false, 0},
        {false, 1, -1.0, true, 12.5},
        {true, 3, 0.0, true, 0.0},
        {true, 2, 7.25, true, 7.25},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.deviceId);
        s_Events.clear();
        if (row.connected)
            QueueDeviceConnectedEvent(row.deviceId, row.time);
        else
            QueueDeviceDisconnectedEvent(row.deviceId, row.time);
        DeliverInputEvents();
        if (!row.queued)
        {
            // The delivery still calls the receiver, but with a count of 0, so nothing is
            // recorded.
            EXPECT_TRUE(s_Events.empty());
            continue;
        }
        ASSERT_EQ(1u, s_Events.size());
        const std::vector<uint8_t>& e = s_Events[0];
        ASSERT_EQ(20u, e.size());
        EXPECT_EQ(0, std::memcmp(e.data(), row.connected ? "NOCD" : "SIDD", 4));
        uint32_t size;
        int32_t deviceId;
        double time;
        std::memcpy(&size, e.data() + 4, 4);
        std::memcpy(&deviceId, e.data() + 8, 4);
        std::memcpy(&time, e.data() + 12, 8);
        EXPECT_EQ(20u, size);
        EXPECT_EQ(row.deviceId, deviceId);
        EXPECT_EQ(row.expectedTime, time);
    }
    // The test clock and the receiver would outlive this test, so both are taken out before the
    // queue is made anew.
    SetElapsedRealtimeClockForTesting(nullptr);
    ResetElapsedRealtimeForTesting();
    SetInputEventReceiverProvider(nullptr);
    ReleaseNativeInputState();
    CreateNativeInputState();
    EXPECT_EQ(kDeviceConnectedEventType, uint32_t('D') << 24 | uint32_t('C') << 16 | uint32_t('O') << 8 | uint32_t('N'));
    EXPECT_EQ(kNativeInputGenericEventType, uint32_t('G') << 24 | uint32_t('E') << 16 | uint32_t('N') << 8 | uint32_t('R'));
}
