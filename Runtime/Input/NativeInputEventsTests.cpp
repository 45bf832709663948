#include "Runtime/Input/NativeInputEvents.h"

#include <gtest/gtest.h>

TEST(ControllerDeviceMap, RegistersFindsAndRemovesControllers)
{
    ControllerDeviceMap map;
    int controllers[ControllerDeviceMap::kMaxControllers + 1];
    const int32_t first = map.Register(40, &controllers[0]);
    const int32_t second = map.Register(41, &controllers[1]);
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    EXPECT_NE(first, second);
    // A second registration of the same instance keeps the first id.
    EXPECT_EQ(map.Register(40, &controllers[2]), 0);
    EXPECT_EQ(map.FindDeviceId(40), first);
    EXPECT_EQ(map.FindDeviceId(41), second);
    EXPECT_EQ(map.FindDeviceId(42), 0);

    ControllerDeviceMap::Entry removed = {};
    ASSERT_TRUE(map.Unregister(40, removed));
    EXPECT_EQ(removed.deviceId, first);
    EXPECT_EQ(removed.controller, &controllers[0]);
    EXPECT_FALSE(map.Unregister(40, removed));
    EXPECT_EQ(map.FindDeviceId(40), 0);
    EXPECT_EQ(map.FindDeviceId(41), second);
    // A reconnected controller is a new device.
    const int32_t again = map.Register(40, &controllers[0]);
    EXPECT_NE(again, first);
    EXPECT_NE(again, second);

    while (map.Count() < ControllerDeviceMap::kMaxControllers)
        ASSERT_NE(map.Register(100 + map.Count(), nullptr), 0);
    EXPECT_EQ(map.Register(999, nullptr), 0);
    EXPECT_EQ(map.FindDeviceId(999), 0);
}

namespace
{
int s_Removed = 0;
int s_States = 0;
void RecordRemoved(int32_t, double)
{
    ++s_Removed;
}
void RecordState(uint32_t, int32_t, double, int32_t, int32_t, double)
{
    ++s_States;
}
}

TEST(NativeInputEvents, QueuedEventsReachTheInstalledQueueOnly)
{
    s_Removed = s_States = 0;
    QueueDeviceRemovedEvent(1, -1.0);
    QueueControlStateEvent(kNativeInputGenericEventType, 1, 0.0, 0, 0, 0.0);
    const NativeInputEventProvider provider = {RecordRemoved, RecordState};
    SetNativeInputEventProvider(&provider);
    QueueDeviceRemovedEvent(1, -1.0);
    QueueControlStateEvent(kNativeInputGenericEventType, 1, 0.0, 0, 0, 0.0);
    SetNativeInputEventProvider(nullptr);
    QueueDeviceRemovedEvent(1, -1.0);
    EXPECT_EQ(s_Removed, 1);
    EXPECT_EQ(s_States, 1);
    EXPECT_EQ(kNativeInputGenericEventType, uint32_t('G') << 24 | uint32_t('E') << 16 | uint32_t('N') << 8 | uint32_t('R'));
}
