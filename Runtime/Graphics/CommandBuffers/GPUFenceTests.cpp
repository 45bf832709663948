#include "Runtime/Graphics/CommandBuffers/GPUFence.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Threads/AtomicOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A pool over a recording backend whose fences pass only when told.
class GPUFencePoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device.gpuFencesPass = false;
        SetBackendGfxDevice(&m_Device);
        CreateGPUFencePool();
        m_Pool = GetGPUFencePool();
        ASSERT_NE(nullptr, m_Pool);
    }
    void TearDown() override
    {
        DestroyGPUFencePool();
        SetBackendGfxDevice(nullptr);
    }
    size_t CountCalls(const std::string& text) const { return m_Device.CallsStartingWith(text.c_str()).size(); }

    RecordingGfxDevice m_Device;
    GpuFencePool* m_Pool = nullptr;
};
}

TEST_F(GPUFencePoolTest, PendingFencesStayUntilTheyPassThenTheirRecordsAreRecycledWithAnotherVersion)
{
    EXPECT_EQ(GpuFencePool::kInitialRecords, m_Pool->GetFreeCount());
    // One more than made up front: the pool grows.
    std::vector<GpuFence*> fences;
    for (int i = 0; i <= GpuFencePool::kInitialRecords; ++i)
        fences.push_back(m_Pool->Allocate());
    EXPECT_EQ(0, m_Pool->GetFreeCount());
    EXPECT_EQ(GpuFencePool::kInitialRecords + 1, m_Pool->GetPendingCount());
    EXPECT_NE(fences[0]->GetDeviceFence(), fences[1]->GetDeviceFence());
    const int32_t given = fences[0]->GetVersion();
    EXPECT_EQ(1, fences[0]->GetRefCount()) << "the pending list's reference";

    m_Pool->ProcessPending();
    EXPECT_EQ(GpuFencePool::kInitialRecords + 1, m_Pool->GetPendingCount()) << "nothing passed yet";
    EXPECT_EQ(given, fences[0]->GetVersion());

    const uint32_t firstDeviceFence = fences[0]->GetDeviceFence();
    m_Device.gpuFencesPass = true;
    m_Pool->ProcessPending();
    EXPECT_EQ(0, m_Pool->GetPendingCount());
    EXPECT_EQ(GpuFencePool::kInitialRecords + 1, m_Pool->GetFreeCount());
    EXPECT_EQ(1u, CountCalls("ReleaseGPUFence(" + std::to_string(firstDeviceFence) + ")"));
    // Seen passed, then recycled: a script's old version never matches again.
    EXPECT_EQ(given + 2, fences[0]->GetVersion());
    EXPECT_EQ(0u, fences[0]->GetDeviceFence());

    GpuFence* again = m_Pool->Allocate();
    EXPECT_EQ(GpuFencePool::kInitialRecords, m_Pool->GetFreeCount());
    EXPECT_NE(firstDeviceFence, again->GetDeviceFence());
    EXPECT_EQ(1, again->GetRefCount());
}

TEST_F(GPUFencePoolTest, ACommandBufferKeepsAPassedFenceOutOfTheFreeListAndPastThePoolsEnd)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    GpuFence* fence = m_Pool->Allocate();
    const uint32_t deviceFence = fence->GetDeviceFence();
    const int32_t given = fence->GetVersion();
    buffer->AddCreateGPUFence(fence, 1);
    EXPECT_EQ(2, fence->GetRefCount());

    m_Device.gpuFencesPass = true;
    m_Pool->ProcessPending();
    EXPECT_EQ(given + 1, fence->GetVersion()) << "passed, not yet recycled";
    EXPECT_EQ(GpuFencePool::kInitialRecords - 1, m_Pool->GetFreeCount());
    EXPECT_EQ(0u, CountCalls("ReleaseGPUFence"));

    // The pool goes first (the device is destroyed); the buffer's fence stays valid until the
    // buffer lets go of it, and is then kept rather than recycled into a pool that is gone.
    DestroyGPUFencePool();
    EXPECT_EQ(nullptr, GetGPUFencePool());
    EXPECT_EQ(1, fence->GetRefCount());
    EXPECT_EQ(deviceFence, fence->GetDeviceFence());
    buffer->Release();
    EXPECT_EQ(1u, CountCalls("ReleaseGPUFence(" + std::to_string(deviceFence) + ")"));
}

TEST_F(GPUFencePoolTest, AScriptsFenceStaysReadableAfterThePoolGoesAndTheNextPoolTakesItsRecordBack)
{
    // A script holds the pointer and the version it was given, no reference: one fence pending,
    // one a command buffer still holds when the pool goes.
    GpuFence* scripts = m_Pool->Allocate();
    const int32_t scriptsVersion = scripts->GetVersion();
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    GpuFence* held = m_Pool->Allocate();
    const int32_t heldVersion = held->GetVersion();
    buffer->AddCreateGPUFence(held, 1);
    const int32_t keptBefore = GetKeptGPUFenceRecordCount();

    DestroyGPUFencePool();
    // Every record of the pool is kept but the held one; each read is of live memory and no
    // version matches what the script was given, so the fences count as passed.
    EXPECT_EQ(keptBefore + GpuFencePool::kInitialRecords - 1, GetKeptGPUFenceRecordCount());
    EXPECT_NE(scriptsVersion, scripts->GetVersion());
    EXPECT_EQ(0u, scripts->GetDeviceFence());
    EXPECT_NE(heldVersion, held->GetVersion());
    buffer->Release();
    EXPECT_EQ(keptBefore + GpuFencePool::kInitialRecords, GetKeptGPUFenceRecordCount());
    EXPECT_NE(heldVersion, held->GetVersion());

    // The next device's pool starts from the kept records and allocates nothing new for them.
    CreateGPUFencePool();
    m_Pool = GetGPUFencePool();
    ASSERT_NE(nullptr, m_Pool);
    EXPECT_EQ(GpuFencePool::kInitialRecords, m_Pool->GetFreeCount());
    EXPECT_EQ(keptBefore, GetKeptGPUFenceRecordCount());
    std::vector<GpuFence*> reused;
    for (int i = 0; i < GpuFencePool::kInitialRecords; ++i)
        reused.push_back(m_Pool->Allocate());
    EXPECT_NE(reused.end(), std::find(reused.begin(), reused.end(), scripts));
    EXPECT_NE(reused.end(), std::find(reused.begin(), reused.end(), held));
    EXPECT_NE(scriptsVersion, scripts->GetVersion()) << "a reused record never shows an old version again";
    EXPECT_EQ(1, scripts->GetRefCount());
}

TEST_F(GPUFencePoolTest, DestroyingThePoolReleasesThePendingFencesNothingElseHolds)
{
    GpuFence* fence = m_Pool->Allocate();
    const uint32_t deviceFence = fence->GetDeviceFence();
    DestroyGPUFencePool();
    EXPECT_EQ(1u, CountCalls("ReleaseGPUFence(" + std::to_string(deviceFence) + ")"));
    // A second destruction finds no pool.
    DestroyGPUFencePool();
}

TEST_F(GPUFencePoolTest, ReleasesOnAnotherThreadRaceAllocationAndPollingWithoutLosingARecord)
{
    // The render thread drops command references while the main thread hands out and polls fences.
    constexpr int kFences = 2000;
    std::vector<GpuFence*> held(kFences, nullptr);
    for (GpuFence*& fence : held)
    {
        fence = m_Pool->Allocate();
        ASSERT_NE(nullptr, fence);
        fence->AddRef();
    }
    // Without a backend every fence has passed and releasing one asks no device (the recording
    // device's log is not for two threads).
    SetBackendGfxDevice(nullptr);
    std::thread releaser([&held] {
        for (GpuFence* fence : held)
            fence->Release();
    });
    for (int i = 0; i < kFences; ++i)
    {
        if (GpuFence* fence = m_Pool->Allocate())
            fence->GetVersion();
        m_Pool->ProcessPending();
    }
    releaser.join();
    m_Pool->ProcessPending();
    EXPECT_EQ(0, m_Pool->GetPendingCount());
    // Every record the pool made is back on its free list, none twice.
    std::vector<GpuFence*> drained;
    for (int count = m_Pool->GetFreeCount(); count > 0; --count)
        drained.push_back(m_Pool->Allocate());
    std::sort(drained.begin(), drained.end());
    EXPECT_EQ(drained.end(), std::adjacent_find(drained.begin(), drained.end()));
    EXPECT_GE(drained.size(), size_t(kFences));
}

namespace
{
// A device whose per-frame step is either the player loop's frame-buffer slot or the present path.
class FenceFrameDevice : public RecordingGfxDevice
{
public:
    explicit FenceFrameDevice(bool afterRendering) : m_AfterRendering(afterRendering) {}
    bool UpdateDynamicBuffersAfterRendering() override { return m_AfterRendering; }

private:
    bool m_AfterRendering;
};
}

TEST(GPUFencePoolDeviceTest, EveryDeviceStartMakesThePoolEachFramePollsItAndShutdownDestroysIt)
{
    InstallGPUFencePoolHooks();
    for (const bool afterRendering : {false, true})
    {
        FenceFrameDevice* device = KAVRI_NEW(FenceFrameDevice, kMemGfxDevice)(afterRendering);
        device->gpuFencesPass = false;
        SetGfxDevice(device);
        SetBackendGfxDevice(device);
        auto frame = [afterRendering] {
            if (afterRendering)
                AdvanceGfxDeviceDynamicGeometryFrameAfterPresent();
            else
                UpdateGfxDeviceFrameBuffers();
        };

        device->EditCaps().supportsGPUFence = false;
        CreateGPUFencePoolForDevice();
        EXPECT_NE(nullptr, GetGPUFencePool()) << "a device without fences has a pool too";
        frame();

        device->EditCaps().supportsGPUFence = true;
        CreateGPUFencePoolForDevice();
        GpuFencePool* pool = GetGPUFencePool();
        ASSERT_NE(nullptr, pool);
        GpuFence* fence = pool->Allocate();
        ASSERT_NE(nullptr, fence);
        const int32_t given = fence->GetVersion();
        fence->AddRef();  // the script's own reference
        frame();
        EXPECT_EQ(1, pool->GetPendingCount()) << afterRendering;
        device->gpuFencesPass = true;
        frame();
        EXPECT_EQ(0, pool->GetPendingCount()) << afterRendering;
        EXPECT_EQ(given + 1, fence->GetVersion());

        DestroyGfxDevice();
        EXPECT_EQ(nullptr, GetGPUFencePool());
        EXPECT_EQ(nullptr, GetBackendGfxDevice());
        // The script's fence outlives the pool and is freed by its last release.
        EXPECT_EQ(1, fence->GetRefCount());
        fence->Release();
    }
    SetGPUFencePoolHooks({nullptr, nullptr, nullptr});
}

TEST_F(GPUFencePoolTest, PassCountsThirtyThreeAllocationsAndTheEmptyFenceDevice)
{
    EXPECT_EQ(GpuFencePool::kInitialRecords, m_Pool->GetFreeCount());
    std::vector<GpuFence*> fences;
    for (int i = 0; i < GpuFencePool::kInitialRecords + 1; ++i)
        fences.push_back(m_Pool->Allocate());
    EXPECT_EQ(0, m_Pool->GetFreeCount());
    // A new record counts 1; records kept from earlier pools carry their count on.
    std::vector<int32_t> given;
    for (GpuFence* fence : fences)
    {
        EXPECT_GE(fence->GetPassCount(), 1);
        given.push_back(fence->GetPassCount());
    }
    GpuFence* unpooled = GpuFence::Create(kMemGfxDevice);
    EXPECT_EQ(1, unpooled->GetPassCount());
    unpooled->Release();
    // A second pending reference: one list entry (an intrusive stack holds a record once), both
    // references dropped when it passes. A command holds the first fence besides.
    m_Pool->AddPending(fences[0]);
    EXPECT_EQ(2, fences[0]->GetRefCount());
    EXPECT_EQ(GpuFencePool::kInitialRecords + 1, m_Pool->GetPendingCount());
    fences[0]->AddRef();
    m_Device.gpuFencesPass = true;
    m_Pool->ProcessPending();
    EXPECT_EQ(0, m_Pool->GetPendingCount());
    EXPECT_EQ(GpuFencePool::kInitialRecords, m_Pool->GetFreeCount()) << "every record no command holds";
    for (size_t i = 1; i < fences.size(); ++i)
        EXPECT_EQ(given[i] + 1, fences[i]->GetPassCount()) << i;
    EXPECT_EQ(given[0] + 2, fences[0]->GetPassCount()) << "both pending references seen passed";
    EXPECT_EQ(1, fences[0]->GetRefCount());
    EXPECT_EQ(GpuFencePool::kInitialRecords, m_Pool->GetFreeCount()) << "the held record stays out";
    // Pending again for the command: one more reference until it passes.
    m_Pool->AddPending(fences[0]);
    EXPECT_EQ(2, fences[0]->GetRefCount());
    EXPECT_EQ(1, m_Pool->GetPendingCount());
    m_Pool->ProcessPending();
    EXPECT_EQ(given[0] + 3, fences[0]->GetPassCount());
    ReleaseGpuFence(fences[0]);
    EXPECT_EQ(GpuFencePool::kInitialRecords + 1, m_Pool->GetFreeCount());
    ReleaseGpuFence(nullptr);
}

TEST(GPUFencePoolLifetime, DestroyingTwiceDoesNothingAndTheAtomicsAreLockFree)
{
    CreateGPUFencePool();
    DestroyGPUFencePool();
    DestroyGPUFencePool();
    EXPECT_EQ(nullptr, GetGPUFencePool());
    // The stacks' tagged cells and the fence counts need no lock on either build.
    EXPECT_TRUE(kAtomic64IsLockFree);
    EXPECT_TRUE(std::atomic<int32_t>::is_always_lock_free);
    std::atomic<uint64_t> wide{0};
    EXPECT_TRUE(wide.is_lock_free());
}

TEST_F(GPUFencePoolTest, TheRenderThreadReleasesWhileTheMainThreadAllocates)
{
    // 10^5 fences handed over one by one: the releaser drops each command reference as soon as it
    // is published, racing the allocations, second pending references and polls of the main
    // thread.
    constexpr int kIterations = 100000;
    SetBackendGfxDevice(nullptr);
    std::vector<std::atomic<GpuFence*>> handoff(kIterations);
    for (std::atomic<GpuFence*>& slot : handoff)
        slot.store(nullptr, std::memory_order_relaxed);
    std::thread releaser([&handoff] {
        for (std::atomic<GpuFence*>& slot : handoff)
        {
            GpuFence* fence;
            while ((fence = slot.load(std::memory_order_acquire)) == nullptr)
                std::this_thread::yield();
            ReleaseGpuFence(fence);
        }
    });
    for (int i = 0; i < kIterations; ++i)
    {
        GpuFence* fence = m_Pool->Allocate();
        ASSERT_NE(nullptr, fence);
        fence->AddRef();  // the command's reference, dropped on the render thread
        m_Pool->AddPending(fence);
        handoff[i].store(fence, std::memory_order_release);
        if (i % 16 == 0)
            m_Pool->ProcessPending();
    }
    releaser.join();
    m_Pool->ProcessPending();
    EXPECT_EQ(0, m_Pool->GetPendingCount());
    std::vector<GpuFence*> drained;
    for (int count = m_Pool->GetFreeCount(); count > 0; --count)
        drained.push_back(m_Pool->Allocate());
    std::sort(drained.begin(), drained.end());
    EXPECT_EQ(drained.end(), std::adjacent_find(drained.begin(), drained.end()));
    for (GpuFence* fence : drained)
        EXPECT_EQ(1, fence->GetRefCount());
}

TEST_F(GPUFencePoolTest, TwoThreadsAllocatingAtOnceNeverShareARecordOrADeviceFence)
{
    // Allocations race for the free records and the id block; none is polled or released, so
    // every fence handed out must be its own record with its own device fence.
    constexpr int kPerThread = 20000;
    SetBackendGfxDevice(nullptr);
    std::vector<GpuFence*> first(kPerThread), second(kPerThread);
    std::vector<uint32_t> firstIds(kPerThread), secondIds(kPerThread);
    const auto allocate = [this](std::vector<GpuFence*>& fences, std::vector<uint32_t>& ids) {
        for (int i = 0; i < kPerThread; ++i)
        {
            fences[i] = m_Pool->Allocate();
            ids[i] = fences[i] != nullptr ? fences[i]->GetDeviceFence() : 0;
        }
    };
    std::thread other([&] { allocate(second, secondIds); });
    allocate(first, firstIds);
    other.join();
    std::vector<GpuFence*> fences(first);
    fences.insert(fences.end(), second.begin(), second.end());
    std::vector<uint32_t> ids(firstIds);
    ids.insert(ids.end(), secondIds.begin(), secondIds.end());
    EXPECT_EQ(fences.end(), std::find(fences.begin(), fences.end(), nullptr));
    EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), 0u));
    std::sort(fences.begin(), fences.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(fences.end(), std::adjacent_find(fences.begin(), fences.end()));
    EXPECT_EQ(ids.end(), std::adjacent_find(ids.begin(), ids.end()));
    EXPECT_EQ(2 * kPerThread, m_Pool->GetPendingCount());
    m_Pool->ProcessPending();
    EXPECT_EQ(0, m_Pool->GetPendingCount());
    EXPECT_EQ(2 * kPerThread, m_Pool->GetFreeCount());
}
