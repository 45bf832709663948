// Upload rings: rounding, the size of the next chunk, reuse and discarding of retired chunks,
// flush ranges on non-coherent memory (atom rounding, clamped at the block's end), device-local
// copies, deferred flushes through the batcher, and allocation from several threads without
// overlap.
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFlushBatcher.h"
#include "Runtime/GfxDevice/vulkan/VKResource.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRingTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
const VkPhysicalDevice kPhysicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);
constexpr uint32_t kMiB = 1024 * 1024;
constexpr VkBufferUsageFlags kVertexUsage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT;

// The ring's environment, and host memory made non-coherent on request.
class VulkanUploadRing : public UploadRingTest
{
protected:
    void MakeHostMemoryNonCoherent() { driver.memory.memoryTypes[1].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT; }
};
}

TEST_F(VulkanUploadRing, AllocationsAdvanceByTheRoundedSizeAndReportTheAskedOne)
{
    VKBufferManager manager(kPhysicalDevice, kDevice);
    VKUploadRing ring(&manager, kVertexUsage, 4096, false, 256, VKUploadRing::kVertexRing, nullptr);
    const UploadAllocation first = ring.Allocate(100, nullptr, 1);
    const UploadAllocation second = ring.Allocate(100, 1);
    ASSERT_NE(nullptr, first.mapped);
    ASSERT_NE(nullptr, second.mapped);
    EXPECT_EQ(0u, first.offset);
    EXPECT_EQ(256u, second.offset);
    EXPECT_EQ(100u, first.size);
    EXPECT_EQ(static_cast<uint8_t*>(first.mapped) + 256, second.mapped);
    const UploadChunk* chunk = ring.GetCurrentChunk();
    EXPECT_EQ(chunk->hostBuffer->GetBuffer(), first.buffer);
    EXPECT_EQ(512u, chunk->allocated.load());
    EXPECT_EQ(kVertexUsage, chunk->hostBuffer->GetUsage());
    EXPECT_FALSE(ring.NeedsFlush());
}

TEST_F(VulkanUploadRing, ARequestThatDoesNotFitRetiresTheChunkAndSizesTheNext)
{
    struct Case
    {
        uint32_t request;
        uint32_t nextCapacity;
        // A bigger next chunk drops the retired ones, the full chunk among them.
        bool fullChunkKept;
    };
    // Twice the rounded request within the chunk keeps the chunk size, else four times it.
    const Case cases[] = {{2048, 4 * kMiB, true}, {2 * kMiB, 4 * kMiB, true}, {2 * kMiB + 1, 4 * (2 * kMiB + 256), false}};
    for (const Case& c : cases)
    {
        VKBufferManager manager(kPhysicalDevice, kDevice);
        VKUploadRing ring(&manager, kVertexUsage, 4 * kMiB, false, 256, VKUploadRing::kVertexRing, nullptr);
        ASSERT_NE(nullptr, ring.Allocate(4 * kMiB - 1024, 5).mapped);
        const UploadChunk* full = ring.GetCurrentChunk();
        const uint64_t fullBuffer = full->hostBuffer->GetBuffer();
        driver.destroyedBuffers.clear();
        const UploadAllocation next = ring.Allocate(c.request, 5);
        ASSERT_NE(nullptr, next.mapped) << c.request;
        EXPECT_EQ(0u, next.offset);
        EXPECT_NE(fullBuffer, next.buffer);
        EXPECT_EQ(c.nextCapacity, ring.GetCurrentChunk()->capacity) << c.request;
        ASSERT_EQ(c.fullChunkKept ? 1u : 0u, ring.GetRetiredCount()) << c.request;
        if (c.fullChunkKept)
        {
            EXPECT_EQ(full, ring.GetRetiredChunk(0));
            EXPECT_EQ(5u, full->hostBuffer->GetLastUse());
        }
        else
            EXPECT_EQ(std::vector<uint64_t>{fullBuffer}, driver.destroyedBuffers);
    }
}

TEST_F(VulkanUploadRing, RetiredChunksAreReusedOldestFirstOnceTheGpuHasPassedThem)
{
    VKBufferManager manager(kPhysicalDevice, kDevice);
    VKUploadRing ring(&manager, kVertexUsage, 4096, false, 16, VKUploadRing::kVertexRing, nullptr);
    std::vector<const UploadChunk*> chunks;
    ring.Allocate(4096, 1);
    for (uint64_t frame = 1; frame <= 3; ++frame)
    {
        chunks.push_back(ring.GetCurrentChunk());
        ring.Allocate(16, frame);
        ring.Allocate(4080, frame);
    }
    // The oldest was still in use each time: the queue grew and every chunk is new.
    EXPECT_EQ(3u, ring.GetRetiredCount());
    EXPECT_EQ(4, driver.buffersCreated);
    EXPECT_EQ(chunks[0], ring.GetRetiredChunk(0));
    EXPECT_EQ(chunks[2], ring.GetRetiredChunk(2));

    VKFence::SetCompletedValueForTests(1);
    const UploadChunk* fourth = ring.GetCurrentChunk();
    const UploadAllocation reused = ring.Allocate(32, 4);
    EXPECT_EQ(chunks[0], ring.GetCurrentChunk());
    EXPECT_EQ(0u, reused.offset);
    EXPECT_EQ(32u, ring.GetCurrentChunk()->allocated.load());
    EXPECT_EQ(4, driver.buffersCreated);
    ASSERT_EQ(3u, ring.GetRetiredCount());
    EXPECT_EQ(chunks[1], ring.GetRetiredChunk(0));
    EXPECT_EQ(fourth, ring.GetRetiredChunk(2));
    EXPECT_EQ(4u, fourth->hostBuffer->GetLastUse());
}

// A thread allocating for a later frame takes a range of the chunk; a lagging thread then
// retires the chunk with its own, older fence. The GPU passing the older fence must not free the
// chunk for reuse while the later work is still to read it.
TEST_F(VulkanUploadRing, ARetiredChunkWaitsForTheLatestWorkAllocatedFromIt)
{
    VKBufferManager manager(kPhysicalDevice, kDevice);
    VKUploadRing ring(&manager, kVertexUsage, 4096, false, 16, VKUploadRing::kVertexRing, nullptr);
    const UploadChunk* shared = ring.GetCurrentChunk();
    const UploadAllocation later = ring.Allocate(1024, 5);
    ring.Allocate(3072, 4);
    ring.Allocate(64, 4);
    ASSERT_EQ(1u, ring.GetRetiredCount());
    EXPECT_EQ(5u, shared->hostBuffer->GetLastUse());

    VKFence::SetCompletedValueForTests(4);
    ring.Allocate(4032, 6);
    const UploadAllocation next = ring.Allocate(64, 6);
    EXPECT_NE(shared, ring.GetCurrentChunk());
    EXPECT_NE(later.buffer, next.buffer);
    EXPECT_EQ(3, driver.buffersCreated);

    // Once the later work is done, the chunk serves again.
    VKFence::SetCompletedValueForTests(6);
    ring.Allocate(4032, 7);
    ring.Allocate(64, 7);
    EXPECT_EQ(shared, ring.GetCurrentChunk());
}

TEST_F(VulkanUploadRing, AnOldestChunkSmallerThanTheRequestDropsEveryRetiredChunk)
{
    VKBufferManager manager(kPhysicalDevice, kDevice);
    VKUploadRing ring(&manager, kVertexUsage, 4096, false, 16, VKUploadRing::kVertexRing, nullptr);
    ring.Allocate(4096, 1);
    ring.Allocate(16, 1);
    ASSERT_EQ(1u, ring.GetRetiredCount());
    VKFence::SetCompletedValueForTests(10);
    // 5000 rounds to 5008 and does not fit; the next chunk is four times that.
    const UploadAllocation large = ring.Allocate(5000, 2);
    ASSERT_NE(nullptr, large.mapped);
    EXPECT_EQ(20032u, ring.GetCurrentChunk()->capacity);
    EXPECT_EQ(0u, ring.GetRetiredCount());
    EXPECT_EQ(2u, driver.destroyedBuffers.size());
    EXPECT_EQ(3, driver.buffersCreated);
}

TEST_F(VulkanUploadRing, CoherentMemoryIsNeverHandedToTheBatcher)
{
    VKBufferManager manager(kPhysicalDevice, kDevice);
    VKFlushBatcher batcher(false, kDevice);
    VKUploadRing ring(&manager, kVertexUsage, 4096, false, 16, VKUploadRing::kVertexRing, &batcher);
    ring.Allocate(100, 1);
    ring.FlushAndRecordCopies(nullptr);
    ring.FlushWritten();
    batcher.Flush();
    EXPECT_FALSE(ring.NeedsFlush());
    EXPECT_FALSE(batcher.HasRings());
    EXPECT_EQ(0, driver.flushCalls);
}

TEST_F(VulkanUploadRing, NonCoherentRangesAreRoundedToTheAtomAndClampedAtTheBlockEnd)
{
    MakeHostMemoryNonCoherent();
    VKBufferManager manager(kPhysicalDevice, kDevice);
    VKFlushBatcher batcher(false, kDevice);
    {
        VKUploadRing ring(&manager, kVertexUsage, 4096, false, 1, VKUploadRing::kVertexRing, &batcher);
        ASSERT_TRUE(ring.NeedsFlush());
        ASSERT_TRUE(batcher.HasRings());
        const uint64_t blockOffset = ring.GetCurrentChunk()->hostBuffer->GetMemoryBlock().offset;
        ring.Allocate(70, 1);
        ring.FlushAndRecordCopies(nullptr);
        batcher.Flush();
        ring.Allocate(60, 1);
        ring.FlushAndRecordCopies(nullptr);
        batcher.Flush();
        // Nothing new written: nothing handed over, nothing flushed.
        ring.FlushAndRecordCopies(nullptr);
        batcher.Flush();
        ASSERT_EQ(2u, driver.flushedRanges.size());
        EXPECT_EQ(blockOffset + 0, driver.flushedRanges[0].offset);
        EXPECT_EQ(128u, driver.flushedRanges[0].size);
        EXPECT_EQ(blockOffset + 64, driver.flushedRanges[1].offset);
        EXPECT_EQ(128u, driver.flushedRanges[1].size);
    }
    driver.flushedRanges.clear();
    {
        // Beyond the pool's blocks: a dedicated allocation of exactly the chunk's size, whose
        // last atom is partial.
        VKFlushBatcher own(false, kDevice);
        VKUploadRing ring(&manager, kVertexUsage, 300010, false, 1, VKUploadRing::kVertexRing, &own);
        const VKMemoryBlock& block = ring.GetCurrentChunk()->hostBuffer->GetMemoryBlock();
        ASSERT_EQ(0u, block.offset);
        ASSERT_EQ(300010u, block.size);
        ring.Allocate(300010, 1);
        ring.FlushAndRecordCopies(nullptr);
        own.Flush();
        ASSERT_EQ(1u, driver.flushedRanges.size());
        EXPECT_EQ(0u, driver.flushedRanges[0].offset);
        EXPECT_EQ(300010u, driver.flushedRanges[0].size);
    }
}

TEST_F(VulkanUploadRing, ARetiringNonCoherentChunkHandsOverItsWrittenRange)
{
    MakeHostMemoryNonCoherent();
    VKBufferManager manager(kPhysicalDevice, kDevice);
    VKFlushBatcher batcher(false, kDevice);
    VKUploadRing ring(&manager, kVertexUsage, 4096, false, 64, VKUploadRing::kConstantRing, &batcher);
    ring.Allocate(4000, 1);
    ring.Allocate(200, 1);
    batcher.Flush();
    // The failed attempt pushed the offset past the end: the whole chunk counts as written.
    ASSERT_EQ(1u, driver.flushedRanges.size());
    EXPECT_EQ(4096u, driver.flushedRanges[0].size);
}

TEST_F(VulkanUploadRing, HostCachedMemoryIsAskedForOnlyByTheConstantRing)
{
    driver.memory.memoryTypeCount = 3;
    driver.memory.memoryTypes[2] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT, 0};
    driver.bufferRequirements.memoryTypeBits = 0x7;
    GetGraphicsCaps().vulkanCaps.hasHostCachedMemory = true;
    VKBufferManager manager(kPhysicalDevice, kDevice);
    const VKUploadRing vertex(&manager, kVertexUsage, 4096, false, 16, VKUploadRing::kVertexRing, nullptr);
    const VKUploadRing constant(&manager, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 4096, false, 16,
        VKUploadRing::kConstantRing, nullptr);
    ASSERT_NE(nullptr, vertex.GetCurrentChunk());
    ASSERT_NE(nullptr, constant.GetCurrentChunk());
    EXPECT_EQ(1u, vertex.GetCurrentChunk()->hostBuffer->GetMemoryBlock().memoryTypeIndex);
    EXPECT_EQ(2u, constant.GetCurrentChunk()->hostBuffer->GetMemoryBlock().memoryTypeIndex);
    // Host-cached without coherence needs flushing.
    EXPECT_TRUE(constant.NeedsFlush());
}

TEST_F(VulkanUploadRing, ADeviceLocalCopyRecordsEachWrittenRangeOnce)
{
    VKBufferManager manager(kPhysicalDevice, kDevice);
    VKCommandRecorder recorder(kDevice, 0, true);
    recorder.Reset(7);
    recorder.Begin(kVKRecordPrimary, 0, 0, 0);
    VKUploadRing ring(&manager, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 4096, true, 256,
        VKUploadRing::kConstantRing, nullptr);
    const UploadChunk* chunk = ring.GetCurrentChunk();
    ASSERT_NE(nullptr, chunk->deviceBuffer);
    EXPECT_EQ(uint32_t(VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT), chunk->deviceBuffer->GetUsage());
    EXPECT_EQ(0u, chunk->deviceBuffer->GetMemoryBlock().memoryTypeIndex);
    const UploadAllocation allocation = ring.Allocate(100, &recorder, 7);
    EXPECT_EQ(chunk->deviceBuffer->GetBuffer(), allocation.buffer);
    driver.commands.clear();
    ring.FlushAndRecordCopies(&recorder);
    ring.FlushAndRecordCopies(&recorder);
    EXPECT_EQ((std::vector<std::string>{"CopyBuffer"}), driver.commands);
    EXPECT_EQ(256u, chunk->copied);
    EXPECT_EQ(7u, chunk->deviceBuffer->GetLastUse());
    // Without a recorder the copy could not be made: refused.
    LogTestCapture capture;
    EXPECT_EQ(nullptr, ring.Allocate(16, 7).mapped);
    EXPECT_EQ(std::vector<std::string>{"An upload ring with a device-local copy needs a command recorder to allocate"},
        capture.ListenedTexts());
}

TEST_F(VulkanUploadRing, AFailedChunkCreationGivesANullAllocationAndTheRingRecovers)
{
    VKBufferManager manager(kPhysicalDevice, kDevice);
    VKUploadRing ring(&manager, kVertexUsage, 4096, false, 16, VKUploadRing::kVertexRing, nullptr);
    ring.Allocate(4096, 1);
    driver.createBufferResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    EXPECT_EQ(nullptr, ring.Allocate(16, 1).mapped);
    EXPECT_EQ(nullptr, ring.GetCurrentChunk());
    EXPECT_EQ(nullptr, ring.Allocate(16, 1).mapped);
    EXPECT_EQ(nullptr, ring.Allocate(UINT32_MAX, 1).mapped);
    driver.createBufferResult = VK_SUCCESS;
    const UploadAllocation again = ring.Allocate(16, 1);
    ASSERT_NE(nullptr, again.mapped);
    EXPECT_EQ(4096u, ring.GetCurrentChunk()->capacity);
}

TEST_F(VulkanUploadRing, DeferredFlushesCollectRingRangesAndRepeatUntilCleared)
{
    MakeHostMemoryNonCoherent();
    VKBufferManager manager(kPhysicalDevice, kDevice);
    VKFlushBatcher batcher(true, kDevice);
    VKUploadRing ring(&manager, kVertexUsage, 4096, false, 64, VKUploadRing::kVertexRing, &batcher);
    ring.Allocate(64, 1);
    // The batcher pulls the ring's range itself, and keeps it for the rest of the frame.
    batcher.Flush();
    batcher.Flush();
    EXPECT_EQ((std::vector<uint32_t>{1, 1}), driver.flushRangeCounts);
    batcher.ClearPending();
    batcher.Flush();
    EXPECT_EQ(2, driver.flushCalls);
}

// Four threads allocate at once through many chunk changes while the GPU keeps completing, so
// chunks are retired, discarded and reused under them. Each thread keeps its last allocations
// filled with its pattern and checks them all on every step; an overlap shows as a foreign byte.
// Two threads lag a few frames behind, as a late recording may, and keep their ranges briefly,
// while the other two keep theirs long: the laggers retire chunks the others still write into. The GPU is only ever said to have passed work no thread still writes for.
TEST_F(VulkanUploadRing, ConcurrentAllocationsNeverOverlap)
{
    // Released buffers wait for the GPU, as on the device (the queue ends before the manager
    // their memory returns to).
    VKBufferManager manager(kPhysicalDevice, kDevice);
    VKReleaseQueue queue(kDevice);
    VKReleaseQueue* const savedQueue = GetCurrentReleaseQueue();
    SetCurrentReleaseQueue(&queue);
    VKUploadRing ring(&manager, kVertexUsage, 16384, false, 16, VKUploadRing::kVertexRing, nullptr);
    constexpr int kThreads = 4;
    constexpr int kIterations = 4000;
    constexpr int kHeld = 32;
    std::atomic<uint64_t> frame{1};
    std::atomic<uint64_t> writing[kThreads];
    for (std::atomic<uint64_t>& value : writing)
        value.store(1);
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            struct Held
            {
                uint8_t* bytes;
                uint32_t size;
                uint64_t fence;
            };
            Held held[kHeld] = {};
            const uint8_t pattern = static_cast<uint8_t>(0x11 * (t + 1));
            const bool lagging = t % 2 == 1;
            const int holding = lagging ? 2 : kHeld;
            for (int i = 0; i < kIterations; ++i)
            {
                const uint64_t now = frame.load();
                const uint64_t fence = lagging && now > 3 ? now - 3 : now;
                Held& slot = held[i % holding];
                // The oldest held allocation is dropped; the GPU may pass everything before the
                // oldest fence still held.
                slot = Held{nullptr, 0, fence};
                uint64_t oldest = fence;
                for (const Held& h : held)
                    if (h.fence != 0)
                        oldest = std::min(oldest, h.fence);
                writing[t].store(oldest);
                // Mostly small, now and then large enough to force bigger chunks and discards.
                const uint32_t size = (i % 97 == 0) ? 9000 : 16 + static_cast<uint32_t>((i * 37 + t * 11) % 400);
                const UploadAllocation allocation = ring.Allocate(size, fence);
                if (allocation.mapped == nullptr)
                {
                    faults.fetch_add(1);
                    continue;
                }
                slot.bytes = static_cast<uint8_t*>(allocation.mapped);
                slot.size = size;
                std::memset(slot.bytes, pattern, size);
                std::this_thread::yield();
                for (const Held& h : held)
                    for (uint32_t b = 0; b < h.size; ++b)
                        if (h.bytes[b] != pattern)
                        {
                            faults.fetch_add(1);
                            break;
                        }
                if (t == 0 && i % 20 == 0)
                {
                    uint64_t completed = frame.fetch_add(1) + 1;
                    for (std::atomic<uint64_t>& value : writing)
                        completed = std::min(completed, value.load());
                    VKFence::SetCompletedValueForTests(completed - 1);
                }
            }
            writing[t].store(UINT64_MAX);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, faults.load());
    EXPECT_GT(driver.buffersCreated, 3);
    SetCurrentReleaseQueue(savedQueue);
}
