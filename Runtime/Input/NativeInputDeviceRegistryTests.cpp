// Tests of the native input device registry: ids, discoveries handed over once wanted, the
// connection reports and the by-id device calls.
#include "Runtime/Input/NativeInputDeviceRegistry.h"

#include "Runtime/Input/NativeInputEventQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
std::vector<std::pair<int32_t, std::string>> s_Discovered;
std::vector<std::vector<uint8_t>> s_Events;

void RecordDiscovery(int32_t deviceId, const char* descriptor, size_t length)
{
    s_Discovered.emplace_back(deviceId, std::string(descriptor, length));
}

void RecordEvents(int32_t count, const void* events)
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

// Answers with what it was asked, so that a test sees the call reach it.
class EchoDevice : public NativeInputDevice
{
public:
    bool GetDeviceConfiguration(EngineString& out) const override
    {
        out = "config";
        return true;
    }
    bool SetDeviceConfiguration(const EngineString&) const override { return true; }
    bool GetControlConfiguration(int control, EngineString& out) const override
    {
        out = std::to_string(control).c_str();
        return true;
    }
    int SendOutput(int code, void*, int size) const override { return code * 1000 + size; }
};

class NativeInputDeviceRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseNativeInputDeviceRegistry();
        ReleaseNativeInputState();
        CreateNativeInputState();
        CreateNativeInputDeviceRegistry();
        SetDeviceDiscoveredReceiver(RecordDiscovery);
        SetInputEventReceiverProvider(RecordEvents);
        s_Discovered.clear();
        s_Events.clear();
    }
    void TearDown() override
    {
        SetDeviceDiscoveredReceiver(nullptr);
        SetInputEventReceiverProvider(nullptr);
        ReleaseNativeInputDeviceRegistry();
        ReleaseNativeInputState();
        CreateNativeInputState();
        CreateNativeInputDeviceRegistry();
    }
};
}

TEST_F(NativeInputDeviceRegistryTest, DiscoveriesWaitForTheCallbackFlagAndGoOverOnceInOrder)
{
    EchoDevice pad;
    EXPECT_EQ(1, ReportNewInputDevice(EngineString("{\"a\":1}"), nullptr));
    EXPECT_EQ(2, ReportNewInputDevice(EngineString("{\"b\":2}"), &pad));
    EXPECT_EQ(3, ReportNewInputDevice(EngineString(""), nullptr));
    SendNativeInputEvents();
    EXPECT_TRUE(s_Discovered.empty());
    EXPECT_EQ(3u, GetPendingDeviceDiscoveryCount());

    SetHasDeviceDiscoveredCallback(true);
    SendNativeInputEvents();
    EXPECT_EQ((std::vector<std::pair<int32_t, std::string>>{{1, "{\"a\":1}"}, {2, "{\"b\":2}"}, {3, ""}}), s_Discovered);
    SendNativeInputEvents();
    EXPECT_EQ(3u, s_Discovered.size());
    EXPECT_EQ(4, ReportNewInputDevice(EngineString("late"), nullptr));
    SendNativeInputEvents();
    ASSERT_EQ(4u, s_Discovered.size());
    EXPECT_EQ(4, s_Discovered.back().first);
}

TEST_F(NativeInputDeviceRegistryTest, ByIdCallsReachTheDeviceObjectOnly)
{
    EchoDevice pad;
    const int32_t bare = ReportNewInputDevice(EngineString("bare"), nullptr);
    const int32_t withObject = ReportNewInputDevice(EngineString("pad"), &pad);
    EngineString out("kept");
    EXPECT_FALSE(GetControlConfigurationById(bare, 1, out));
    EXPECT_EQ(0, SendOutputById(bare, 5, nullptr, 8));
    EXPECT_FALSE(GetControlConfigurationById(99, 1, out));
    EXPECT_STREQ("kept", out.c_str());
    EXPECT_TRUE(GetControlConfigurationById(withObject, 7, out));
    EXPECT_STREQ("7", out.c_str());
    EXPECT_EQ(5008, SendOutputById(withObject, 5, nullptr, 8));
    EXPECT_TRUE(GetDeviceConfigurationById(withObject, out));
    EXPECT_STREQ("config", out.c_str());
}

TEST_F(NativeInputDeviceRegistryTest, ConnectionReportsQueueOnlyForKnownIds)
{
    ReportNewInputDevice(EngineString("one"), nullptr);
    ReportInputDeviceDisconnect(0, -1.0);
    ReportInputDeviceDisconnect(2, -1.0);
    ReportInputDeviceReconnect(-3, -1.0);
    ReportInputDeviceDisconnect(1, 5.0);
    const double before = GetElapsedRealtimeForInput();
    ReportInputDeviceReconnect(1, -1.0);
    DeliverInputEvents();
    ASSERT_EQ(2u, s_Events.size());
    struct Expected
    {
        uint32_t type;
    } expected[] = {{0x44444953}, {0x44434F4E}};
    for (size_t i = 0; i < 2; ++i)
    {
        ASSERT_EQ(20u, s_Events[i].size());
        uint32_t type;
        int32_t deviceId;
        double time;
        std::memcpy(&type, s_Events[i].data(), 4);
        std::memcpy(&deviceId, s_Events[i].data() + 8, 4);
        std::memcpy(&time, s_Events[i].data() + 12, 8);
        EXPECT_EQ(expected[i].type, type);
        EXPECT_EQ(1, deviceId);
        if (i == 0)
        {
            EXPECT_EQ(5.0, time);
        }
        else
        {
            EXPECT_GE(time, before);
        }
    }
}

TEST_F(NativeInputDeviceRegistryTest, ReportsFromManyThreadsGetDistinctIdsInOrder)
{
    constexpr int kThreads = 4;
    constexpr int kReports = 500;
    std::vector<std::thread> threads;
    std::vector<std::vector<int32_t>> ids(kThreads);
    std::atomic<bool> go{false};
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([t, &ids, &go] {
            while (!go.load())
            {
            }
            for (int i = 0; i < kReports; ++i)
            {
                ids[t].push_back(ReportNewInputDevice(EngineString(std::to_string(t).c_str()), nullptr));
                EngineString out;
                GetControlConfigurationById(1, 0, out);
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    std::vector<bool> seen(kThreads * kReports + 1, false);
    for (const std::vector<int32_t>& list : ids)
    {
        for (size_t i = 0; i < list.size(); ++i)
        {
            ASSERT_GE(list[i], 1);
            ASSERT_LE(list[i], kThreads * kReports);
            EXPECT_FALSE(seen[size_t(list[i])]);
            seen[size_t(list[i])] = true;
            if (i > 0)
            {
                EXPECT_GT(list[i], list[i - 1]);
            }
        }
    }
    SetHasDeviceDiscoveredCallback(true);
    SendNativeInputEvents();
    ASSERT_EQ(size_t(kThreads * kReports), s_Discovered.size());
    for (size_t i = 0; i < s_Discovered.size(); ++i)
        EXPECT_EQ(int32_t(i + 1), s_Discovered[i].first);
}
