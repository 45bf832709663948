// The device registry: thread-local, main and backend devices, owner thread, renderer names.
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Profiler/ProfilerGpuProvider.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class GfxDeviceRegistryTest : public testing::Test
{
protected:
    void TearDown() override
    {
        DestroyGfxDevice();
        DestroyBackendGfxDevice();
        SetBackendGfxDeviceOwnerThread(pthread_self());
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
};
}

TEST_F(GfxDeviceRegistryTest, OtherThreadsSeeOnlyTheMainDevice)
{
    LogTestCapture capture;
    GfxDevice* device = CreateNullGfxDevice();
    SetGfxDevice(device);
    EXPECT_EQ(device, GetGfxDevice());
    EXPECT_TRUE(IsThreadGfxDeviceMain());
    GfxDevice* threadDevice = reinterpret_cast<GfxDevice*>(1);
    GfxDevice* currentOrMain = nullptr;
    bool isMain = true;
    std::thread other([&] {
        threadDevice = GetGfxDevice();
        currentOrMain = GetCurrentOrMainGfxDevice();
        isMain = IsThreadGfxDeviceMain();
    });
    other.join();
    EXPECT_EQ(nullptr, threadDevice);
    EXPECT_EQ(device, currentOrMain);
    EXPECT_FALSE(isMain);
}

TEST_F(GfxDeviceRegistryTest, HasGfxDeviceFollowsTheMainDevice)
{
    LogTestCapture capture;
    EXPECT_FALSE(HasGfxDevice());
    SetGfxDevice(CreateNullGfxDevice());
    EXPECT_TRUE(HasGfxDevice());
    DestroyGfxDevice();
    EXPECT_FALSE(HasGfxDevice());
    EXPECT_EQ(nullptr, GetGfxDevice());
    EXPECT_TRUE(GetGraphicsCaps().rendererString.empty()) << "device strings are released with the device";
}

TEST_F(GfxDeviceRegistryTest, DirectModeDeviceIsMainAndBackendAndIsFreedOnce)
{
    LogTestCapture capture;
    GfxDevice* device = CreateNullGfxDevice();
    SetGfxDevice(device);
    SetBackendGfxDevice(device);
    SetBackendGfxDeviceOwnerThread(pthread_self());
    EXPECT_EQ(device, GetBackendGfxDevice());
    DestroyGfxDevice();
    EXPECT_EQ(nullptr, GetBackendGfxDevice()) << "the backend was the main device";
    DestroyBackendGfxDevice();
}

TEST_F(GfxDeviceRegistryTest, OwnerThreadIsRecordedBeforeAnyBackendExists)
{
    EXPECT_EQ(nullptr, GetBackendGfxDevice());
    std::thread other([] { SetBackendGfxDeviceOwnerThread(pthread_self()); });
    const ThreadId otherId = other.native_handle();
    other.join();
    EXPECT_TRUE(pthread_equal(otherId, GetBackendGfxDeviceOwnerThread()));
    EXPECT_FALSE(IsBackendGfxDeviceOwnerThread());
    SetBackendGfxDeviceOwnerThread(pthread_self());
    EXPECT_TRUE(IsBackendGfxDeviceOwnerThread());
}

TEST_F(GfxDeviceRegistryTest, RendererNames)
{
    struct Case
    {
        int32_t kind;
        const char* name;
    };
    const Case cases[] = {
        {0, ""}, {2, "Direct3D 11"}, {4, "Null"}, {8, "OpenGL ES 2"}, {11, "OpenGL ES 3"}, {17, "OpenGL Core"},
        {21, "Vulkan"}, {22, "Nintendo Switch (NVN)"}, {23, "Xbox One D3D12"}, {24, "Unknown device type"}, {-1, "Unknown device type"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, GetGfxDeviceRendererName(c.kind)) << c.kind;
}

TEST_F(GfxDeviceRegistryTest, FrameBuffersStepAdvancesTheFrameOnlyForDevicesThatDeferIt)
{
    class DeferringDevice : public RecordingGfxDevice
    {
    public:
        bool UpdateDynamicBuffersAfterRendering() override { return false; }
    };
    DeferringDevice* device = KAVRI_NEW(DeferringDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    const int32_t before = GetDynamicGeometryFrameIndex();
    UpdateGfxDeviceFrameBuffers();
    EXPECT_EQ(before + 1, GetDynamicGeometryFrameIndex());
    auto* buffer = static_cast<NullDynamicGeometryBuffer*>(device->GetDynamicGeometryBuffer());
    EXPECT_EQ(before + 1, buffer->GetFrameIndex());

    DestroyGfxDevice();
    SetGfxDevice(KAVRI_NEW(RecordingGfxDevice, kMemGfxDevice)());
    UpdateGfxDeviceFrameBuffers();
    EXPECT_EQ(before + 1, GetDynamicGeometryFrameIndex()) << "the render step does the work";
}

TEST_F(GfxDeviceRegistryTest, RenderJobCountFollowsTheThreadingMode)
{
    RecordingGfxDevice device;
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    EXPECT_EQ(1, device.GetRenderJobCount(1000));
    EXPECT_EQ(128, device.GetMinRenderJobItemCount());
}

TEST_F(GfxDeviceRegistryTest, ProfilerGpuTimingGoesThroughTheRegisteredDevice)
{
    ProfilerGpuProvider& before = GetProfilerGpuProvider();
    RecordingGfxDevice* device = KAVRI_NEW(RecordingGfxDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    ProfilerGpuProvider& provider = GetProfilerGpuProvider();
    EXPECT_NE(&before, &provider);
    GetGraphicsCaps().hasTimerQuery = true;
    EXPECT_TRUE(provider.SupportsTimerQueries());
    GetGraphicsCaps().hasTimerQuery = false;
    EXPECT_FALSE(provider.SupportsTimerQueries());
    EXPECT_EQ(nullptr, provider.CreateTimerQuery());
    provider.BeginTimerQueries();
    provider.EndTimerQueries();
    const std::vector<std::string> expected = {"CreateTimerQuery", "BeginTimerQueries", "EndTimerQueries"};
    EXPECT_EQ(expected, device->calls);
    DestroyGfxDevice();
    EXPECT_EQ(&before, &GetProfilerGpuProvider()) << "no device, no GPU timing";
}
