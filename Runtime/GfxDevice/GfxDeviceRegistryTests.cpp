// The device registry: thread-local, main and backend devices, owner thread, renderer names, the
// render surface owner map that lives with the main device.
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Profiler/ProfilerGpuProvider.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Drives the registry through its free functions, mostly with null or recording devices, and
// checks which device each thread sees, what destruction clears and which frame step advances the
// dynamic geometry. The registry's state is process-wide, so every test shares it and TearDown has
// to put it back. Devices handed to SetGfxDevice are freed by DestroyGfxDevice, while those that
// live on a test's stack are never registered. Counters that outlast a device are compared with a
// value read at the start of the test.
class GfxDeviceRegistryTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The main device goes first: if it is the backend too, this call clears the backend
        // pointer and the next one finds nothing left to free. A separate backend is freed by the
        // second call.
        DestroyGfxDevice();
        DestroyBackendGfxDevice();
        // A test may leave the owner set to a thread that has already ended, so the test thread
        // takes it back.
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
    // The three results start at values the checks below would refuse, so the test passes only if
    // the other thread really wrote them. The address 1 is only compared, never followed.
    GfxDevice* threadDevice = reinterpret_cast<GfxDevice*>(1);
    GfxDevice* currentOrMain = nullptr;
    bool isMain = true;
    std::thread other([&] {
        threadDevice = GetGfxDevice();
        currentOrMain = GetCurrentOrMainGfxDevice();
        isMain = IsThreadGfxDeviceMain();
    });
    // Joining makes the other thread's writes visible here before they are read.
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
    // DestroyGfxDevice empties the calling thread's slot as well when it holds the main device, so
    // no dangling pointer is left behind.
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
    // One device sits in three places: the thread slot, the main pointer and the backend pointer.
    // This call clears all three before it deletes the device.
    DestroyGfxDevice();
    EXPECT_EQ(nullptr, GetBackendGfxDevice()) << "the backend was the main device";
    // With the backend pointer already null this returns early; a stale pointer here would mean a
    // second delete.
    DestroyBackendGfxDevice();
}

TEST_F(GfxDeviceRegistryTest, OwnerThreadIsRecordedBeforeAnyBackendExists)
{
    EXPECT_EQ(nullptr, GetBackendGfxDevice());
    // With no backend device the setter has nothing to forward the thread to and just stores it.
    std::thread other([] { SetBackendGfxDeviceOwnerThread(pthread_self()); });
    // The handle has to be read before the join, since a joined std::thread no longer has one.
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
    // Kind 0 lies inside the table but has an empty name. 23 is the last entry, so 24 and -1 test
    // the two sides of the range check.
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
        // False makes UpdateGfxDeviceFrameBuffers do the work; true would make it return at once
        // and leave the frame to the present path.
        bool UpdateDynamicBuffersAfterRendering() override { return false; }
    };
    DeferringDevice* device = KAVRI_NEW(DeferringDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    // The index is process-wide and survives device changes, so its value depends on the tests run
    // earlier. If this is the first advance, it goes from -1 to 0.
    const int32_t before = GetDynamicGeometryFrameIndex();
    UpdateGfxDeviceFrameBuffers();
    EXPECT_EQ(before + 1, GetDynamicGeometryFrameIndex());
    auto* buffer = static_cast<NullDynamicGeometryBuffer*>(device->GetDynamicGeometryBuffer());
    // The device's own buffer must have been given the same number as the registry recorded.
    EXPECT_EQ(before + 1, buffer->GetFrameIndex());

    DestroyGfxDevice();
    // A plain RecordingGfxDevice updates after rendering, so the step below returns early and the
    // index stays where the first device left it.
    SetGfxDevice(KAVRI_NEW(RecordingGfxDevice, kMemGfxDevice)());
    UpdateGfxDeviceFrameBuffers();
    EXPECT_EQ(before + 1, GetDynamicGeometryFrameIndex()) << "the render step does the work";
}

TEST_F(GfxDeviceRegistryTest, PresentAdvancesTheFrameForDevicesThatUpdateAfterRendering)
{
    RecordingGfxDevice* device = KAVRI_NEW(RecordingGfxDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    const int32_t before = GetDynamicGeometryFrameIndex();
    // This is the shared geometry frame counter, read apart from the registry's index; one present
    // has to move both by exactly one.
    const uint32_t mainFrame = GetDynamicGeometryFrame(false);
    AdvanceGfxDeviceDynamicGeometryFrameAfterPresent();
    EXPECT_EQ(before + 1, GetDynamicGeometryFrameIndex());
    EXPECT_EQ(mainFrame + 1, GetDynamicGeometryFrame(false));
    EXPECT_EQ(before + 1, static_cast<NullDynamicGeometryBuffer*>(device->GetDynamicGeometryBuffer())->GetFrameIndex());

    class DeferringDevice : public RecordingGfxDevice
    {
    public:
        bool UpdateDynamicBuffersAfterRendering() override { return false; }
    };
    DestroyGfxDevice();
    // The opposite answer from the device: the present path must now leave the index alone, so a
    // frame is never advanced twice.
    SetGfxDevice(KAVRI_NEW(DeferringDevice, kMemGfxDevice)());
    AdvanceGfxDeviceDynamicGeometryFrameAfterPresent();
    EXPECT_EQ(before + 1, GetDynamicGeometryFrameIndex()) << "the frame-buffers step does the work";
}

TEST_F(GfxDeviceRegistryTest, RenderJobCountFollowsTheThreadingMode)
{
    // On the stack and never passed to SetGfxDevice, so TearDown does not try to delete it.
    RecordingGfxDevice device;
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    EXPECT_EQ(1, device.GetRenderJobCount(1000));
    EXPECT_EQ(128, device.GetMinRenderJobItemCount());
}

TEST_F(GfxDeviceRegistryTest, GraphicsJobCountIsAtLeastOneWhenTheDeviceAnswersNone)
{
    class NoJobsDevice : public RecordingGfxDevice
    {
    public:
        // Zero from the device must come out of GetGraphicsJobCount as 1.
        int32_t GetRenderJobCount(int32_t) const override { return 0; }
    };
    NoJobsDevice device;
    EXPECT_EQ(1, device.GetGraphicsJobCount(1000)) << "the render loops divide by it";
    EXPECT_EQ(128, device.GetMinGraphicsJobItems());
}

TEST_F(GfxDeviceRegistryTest, ProfilerGpuTimingGoesThroughTheRegisteredDevice)
{
    // Kept as a reference because the test compares addresses: a different object must answer
    // while the device is registered, and this same one afterwards.
    ProfilerGpuProvider& before = GetProfilerGpuProvider();
    RecordingGfxDevice* device = KAVRI_NEW(RecordingGfxDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    ProfilerGpuProvider& provider = GetProfilerGpuProvider();
    EXPECT_NE(&before, &provider);
    // The capability is read on each call, so flipping it changes the answer without installing
    // the provider again.
    GetGraphicsCaps().hasTimerQuery = true;
    EXPECT_TRUE(provider.SupportsTimerQueries());
    GetGraphicsCaps().hasTimerQuery = false;
    EXPECT_FALSE(provider.SupportsTimerQueries());
    EXPECT_EQ(nullptr, provider.CreateTimerQuery());
    provider.BeginTimerQueries();
    provider.EndTimerQueries();
    // SupportsTimerQueries leaves no entry, since it asks only the capabilities. CreateTimerQuery
    // is recorded even though the capability is off by then, so the provider forwards it
    // unconditionally.
    const std::vector<std::string> expected = {"CreateTimerQuery", "BeginTimerQueries", "EndTimerQueries"};
    EXPECT_EQ(expected, device->calls);
    DestroyGfxDevice();
    EXPECT_EQ(&before, &GetProfilerGpuProvider()) << "no device, no GPU timing";
}

TEST_F(GfxDeviceRegistryTest, SurfaceOwnerMapLivesWithTheMainDeviceAndForgetsDestroyedSurfaces)
{
    EXPECT_EQ(nullptr, GetRenderSurfaceOwnerMap()) << "no device, no map";
    RecordingGfxDevice* device = KAVRI_NEW(RecordingGfxDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    const RenderSurfaceOwnerMap* map = GetRenderSurfaceOwnerMap();
    ASSERT_NE(nullptr, map);

    // The map never looks behind an owner, so any address serves as one.
    alignas(16) static char ownerStorage[2][16];
    RenderTexture* colorOwner = reinterpret_cast<RenderTexture*>(ownerStorage[0]);
    RenderTexture* depthOwner = reinterpret_cast<RenderTexture*>(ownerStorage[1]);
    // The last argument, the creation flags, is 0, so neither surface joins the dynamic-resolution
    // manager and only the owner map is exercised.
    RenderSurfaceHandle color = device->CreateRenderColorSurface(5, 64, 32, 1, 1, 2, 0, 0);
    RenderSurfaceHandle depth = device->CreateRenderDepthSurface(5, 64, 32, 1, 1, 2, 2, 0);
    ASSERT_NE(nullptr, color.object);
    ASSERT_NE(nullptr, depth.object);
    // Saved as numbers because DestroyRenderSurface nulls the handle, and the map is searched for
    // the old address afterwards.
    const uintptr_t colorKey = reinterpret_cast<uintptr_t>(color.object);
    const uintptr_t depthKey = reinterpret_cast<uintptr_t>(depth.object);
    RegisterRenderSurfaceOwner(color.object, colorOwner);
    RegisterRenderSurfaceOwner(depth.object, depthOwner);
    EXPECT_EQ(colorOwner, map->Find(colorKey));
    EXPECT_EQ(depthOwner, map->Find(depthKey));
    EXPECT_EQ(2u, map->GetEntryCount());

    device->DestroyRenderSurface(color);
    EXPECT_EQ(nullptr, color.object);
    EXPECT_EQ(nullptr, map->Find(colorKey)) << "the surface left the map before it was destroyed";
    // Destroying one surface must take out its own entry only, so the count goes from 2 to 1 and
    // the depth owner stays.
    EXPECT_EQ(depthOwner, map->Find(depthKey));
    EXPECT_EQ(1u, map->GetEntryCount());
    device->DestroyRenderSurface(depth);
    EXPECT_EQ(nullptr, map->Find(depthKey));
    EXPECT_EQ(0u, map->GetEntryCount());

    // A surface that nobody registered is destroyed as before.
    RenderSurfaceHandle plain = device->CreateRenderColorSurface(6, 8, 8, 1, 1, 2, 0, 0);
    // Destruction always asks the map to drop the surface, so an address it does not hold must be
    // accepted.
    device->DestroyRenderSurface(plain);
    EXPECT_EQ(0u, map->GetEntryCount());

    DestroyGfxDevice();
    EXPECT_EQ(nullptr, GetRenderSurfaceOwnerMap()) << "destroyed with the main device";
}
