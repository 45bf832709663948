// Device memory: the dedicated and pooled allocators' arithmetic against a scripted driver,
// memory-type choice and binding, mapped ranges, and sub-allocation on lavapipe.
#include "Runtime/GfxDevice/vulkan/VKMemory.h"

#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Checks the memory code mostly against FakeVulkanDriver, whose counters and last-call fields show
// which driver calls an allocation, bind, flush or free led to. The expected counts are exact, so
// a change in when blocks are created or freed shows up here. One test lets several threads share
// a pool and looks for overlapping ranges afterwards. The last runs the same path on a real driver
// and writes through the mapped pointers.
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);
// Indices into the fake driver's memory types: the tests rely on type 1 being host-visible and
// coherent, and on type 0 being device-local only.
constexpr uint32_t kHostType = 1;
constexpr uint32_t kDeviceType = 0;
}

// Follows one block of each type through its life. Free unmaps only what was mapped, so two frees
// go with a single unmap.
TEST(VulkanMemory, DedicatedAllocationMapsOnlyHostVisibleTypes)
{
    FakeVulkanDriver driver;
    VKMemoryBlock local = GetDedicatedMemoryAllocator()->Allocate(kDevice, &driver.memory, 4096, kDeviceType, 1024);
    EXPECT_FALSE(local.IsEmpty());
    EXPECT_EQ(0u, local.offset);
    EXPECT_EQ(4096u, local.size);
    EXPECT_EQ(nullptr, local.mapped);
    EXPECT_EQ(0u, local.subAllocation);
    EXPECT_EQ(uint32_t(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), local.propertyFlags);
    VKMemoryBlock host = GetDedicatedMemoryAllocator()->Allocate(kDevice, &driver.memory, 4096, kHostType, 0);
    EXPECT_NE(nullptr, host.mapped);
    EXPECT_EQ(1, driver.mapCalls);
    GetDedicatedMemoryAllocator()->Free(kDevice, &local);
    GetDedicatedMemoryAllocator()->Free(kDevice, &host);
    EXPECT_EQ(2, driver.freeCalls);
    EXPECT_EQ(1, driver.unmapCalls);
    // An empty block frees nothing; a refused allocation is an empty block.
    const VKMemoryBlock empty = {};
    GetDedicatedMemoryAllocator()->Free(kDevice, &empty);
    EXPECT_EQ(2, driver.freeCalls);
    // Makes vkAllocateMemory fail from here on.
    driver.allocateResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    EXPECT_TRUE(GetDedicatedMemoryAllocator()->Allocate(kDevice, &driver.memory, 64, kHostType, 0).IsEmpty());
}

// Requests are rounded up to powers of two, 100 to 256 and 1000 to 1024, and both fit the one
// device block.
TEST(VulkanMemory, PooledAllocatorCarvesPowerOfTwoRangesFromItsBlocks)
{
    FakeVulkanDriver driver;
    {
        // Lives in an inner scope so that the frees of its destructor can be counted afterwards.
        VKPooledMemoryAllocator allocator(256, 262144, 128);
        const VKMemoryBlock first = allocator.Allocate(kDevice, &driver.memory, 100, kHostType, 64);
        EXPECT_EQ(1, driver.allocateCalls);
        EXPECT_EQ((std::vector<uint64_t>{262144}), driver.allocationSizes);
        EXPECT_EQ(0u, first.offset);
        EXPECT_EQ(256u, first.size);
        EXPECT_NE(0u, first.subAllocation);
        // The first alignment, 64, is below the minimum of 256 and so does not raise the
        // granularity.
        EXPECT_EQ(256u, allocator.GetGranularity(kHostType));
        const VKMemoryBlock second = allocator.Allocate(kDevice, &driver.memory, 1000, kHostType, 16);
        EXPECT_EQ(first.memory, second.memory);
        EXPECT_EQ(1024u, second.size);
        // The range is aligned to its own size. As the first range holds bytes 0 to 255, this one
        // can start at 1024 at the earliest.
        EXPECT_EQ(0u, second.offset % 1024);
        EXPECT_EQ(static_cast<uint8_t*>(first.mapped) + second.offset, second.mapped);
        EXPECT_EQ(1, driver.allocateCalls);

        // Larger alignment than the granularity, and more than a block: dedicated allocations.
        const VKMemoryBlock aligned = allocator.Allocate(kDevice, &driver.memory, 512, kHostType, 1024);
        // The pool was passed over because 1024 exceeds its granularity of 256, fixed by the first
        // request. A dedicated block also keeps the exact size, here 512.
        EXPECT_EQ(0u, aligned.subAllocation);
        EXPECT_EQ(512u, aligned.size);
        // 300 KiB are 307200 bytes, more than the block's 262144.
        const VKMemoryBlock large = allocator.Allocate(kDevice, &driver.memory, 300 * 1024, kHostType, 256);
        EXPECT_EQ(0u, large.subAllocation);
        // One pool block and two dedicated allocations.
        EXPECT_EQ(3, driver.allocateCalls);

        // Freeing a range keeps the device block; the range is handed out again.
        allocator.Free(kDevice, &second);
        EXPECT_EQ(0, driver.freeCalls);
        const VKMemoryBlock again = allocator.Allocate(kDevice, &driver.memory, 1000, kHostType, 16);
        EXPECT_EQ(second.offset, again.offset);
        allocator.Free(kDevice, &aligned);
        allocator.Free(kDevice, &large);
        EXPECT_EQ(2, driver.freeCalls);
        // first and again are still handed out when the scope ends; the destructor frees their
        // block all the same.
        EXPECT_EQ(1u, allocator.GetAllocatedBlockCount(kHostType));
    }
    // The destructor returns the pool's device memory.
    EXPECT_EQ(3, driver.freeCalls);
}

// The pool has two blocks of 4096 bytes and each request fills one, so the third finds no range
// and becomes a dedicated allocation.
TEST(VulkanMemory, PoolGrowsIntoFurtherBlocksAndFallsBackWhenFull)
{
    FakeVulkanDriver driver;
    VKPooledMemoryAllocator allocator(256, 4096, 2);
    std::vector<VKMemoryBlock> blocks;
    for (int i = 0; i < 2; ++i)
        blocks.push_back(allocator.Allocate(kDevice, &driver.memory, 4096, kDeviceType, 256));
    EXPECT_NE(blocks[0].memory, blocks[1].memory);
    EXPECT_EQ(2u, allocator.GetAllocatedBlockCount(kDeviceType));
    const VKMemoryBlock overflow = allocator.Allocate(kDevice, &driver.memory, 4096, kDeviceType, 256);
    EXPECT_EQ(0u, overflow.subAllocation);
    EXPECT_EQ(3, driver.allocateCalls);
    // A block whose memory cannot be had sends the request to the dedicated allocator.
    VKPooledMemoryAllocator refused(256, 4096, 2);
    // Takes one of the two blocks while the driver still agrees. The next request gets a range in
    // the other block, whose memory is refused; the dedicated fallback is refused too, hence the
    // empty result.
    refused.Allocate(kDevice, &driver.memory, 4096, kHostType, 256);
    driver.allocateResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    EXPECT_TRUE(refused.Allocate(kDevice, &driver.memory, 4096, kHostType, 256).IsEmpty());
}

// Tests the choice of a type by itself, then through the bind functions with requirements set in
// the driver.
TEST(VulkanMemory, TypeChoiceAndBinding)
{
    FakeVulkanDriver driver;
    // Adds a type that is host-visible but not coherent, so that mask and flags can tell types 1
    // and 2 apart.
    driver.memory.memoryTypeCount = 3;
    driver.memory.memoryTypes[2] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0};
    // 0x7 allows all three types, and type 1 is the lowest that is host-visible. 0x4 allows type 2
    // alone, which fails once coherence is asked for.
    EXPECT_EQ(1, FindMemoryType(&driver.memory, 0x7, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT));
    EXPECT_EQ(2, FindMemoryType(&driver.memory, 0x4, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT));
    EXPECT_EQ(-1, FindMemoryType(&driver.memory, 0x4, VK_MEMORY_PROPERTY_HOST_COHERENT_BIT));
    // Bit 31 stands for a type beyond the three that exist, so nothing matches although no
    // property is required.
    EXPECT_EQ(-1, FindMemoryType(&driver.memory, 0x80000000u, 0));

    VKPooledMemoryAllocator allocator(256, 262144, 4);
    // Size, alignment and allowed types: 0x3 permits types 0 and 1, and the required flags leave
    // type 1.
    driver.bufferRequirements = {1000, 256, 0x3};
    const VKMemoryBlock bound = AllocateAndBindBuffer(kDevice, &driver.memory, &allocator, 0x1234,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    EXPECT_EQ(kHostType, bound.memoryTypeIndex);
    EXPECT_EQ(1, driver.bindCalls);
    EXPECT_EQ(bound.memory, driver.lastBoundMemory);
    EXPECT_EQ(bound.offset, driver.lastBoundOffset);
    // No type has the flags among the allowed bits: empty, nothing bound.
    driver.bufferRequirements = {1000, 256, 0x1};
    EXPECT_TRUE(AllocateAndBindBuffer(kDevice, &driver.memory, &allocator, 0x1234, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT).IsEmpty());
    // A null handle returns before the driver is asked for requirements.
    EXPECT_TRUE(AllocateAndBindImage(kDevice, &driver.memory, &allocator, 0, 0).IsEmpty());
    EXPECT_EQ(1, driver.bindCalls);
    // With no property required, the lowest allowed type is taken.
    const VKMemoryBlock image = AllocateAndBindImage(kDevice, &driver.memory, &allocator, 0x99, 0);
    EXPECT_EQ(kDeviceType, image.memoryTypeIndex);
    EXPECT_EQ(2, driver.bindCalls);
}

// The block is made by hand, since the range functions read only its fields. Its offset of 512
// makes block-relative and memory-relative offsets differ.
TEST(VulkanMemory, MappedRangesAndFlushes)
{
    FakeVulkanDriver driver;
    VKMemoryBlock block = {};
    block.memory = 0x5000;
    block.offset = 512;
    block.size = 256;
    const VkMappedMemoryRange whole = MakeMappedRange(&block, 64, VK_WHOLE_SIZE);
    // 512 + 64 = 576, and 256 - 64 = 192 bytes remain.
    EXPECT_EQ(576u, whole.offset);
    EXPECT_EQ(192u, whole.size);
    const VkMappedMemoryRange all = MakeWholeMappedRange(&block);
    EXPECT_EQ(512u, all.offset);
    EXPECT_EQ(256u, all.size);
    FlushMappedRange(kDevice, &block, 16, 32);
    EXPECT_EQ(1, driver.flushCalls);
    EXPECT_EQ(528u, driver.lastRange.offset);
    EXPECT_EQ(32u, driver.lastRange.size);
    InvalidateMappedRange(kDevice, &block, 0, VK_WHOLE_SIZE);
    EXPECT_EQ(1, driver.invalidateCalls);
    // VK_WHOLE_SIZE has become the block's 256 bytes, not the rest of the device memory.
    EXPECT_EQ(256u, driver.lastRange.size);
    VKMemoryBlock other = block;
    other.size = 1;
    EXPECT_TRUE(AllocationEquals(block, other));
    other.offset = 0;
    EXPECT_FALSE(AllocationEquals(block, other));
}

// The pool can't run full: at most 400 ranges of up to 1024 bytes are kept, 409600 of its 524288
// bytes. A dedicated block among the results is therefore a failure.
TEST(VulkanMemory, ThreadsSubAllocateWithoutOverlap)
{
    FakeVulkanDriver driver;
    VKPooledMemoryAllocator allocator(256, 65536, 8);
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    // Sized before the threads start; each thread appends only to its own list, so no lock is
    // needed.
    std::vector<std::vector<VKMemoryBlock>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&allocator, &driver, &results, t]() {
            for (int i = 0; i < kRounds; ++i)
            {
                // Sizes cycle through 256, 512 and 768, the last rounded up to 1024, so three
                // range sizes are in play at once.
                VKMemoryBlock block = allocator.Allocate(kDevice, &driver.memory, 256 + (i % 3) * 256, kDeviceType, 256);
                // Even rounds free at once and odd rounds keep, which mixes reused ranges with
                // ones still held.
                if (i % 2 == 0)
                    allocator.Free(kDevice, &block);
                else
                    results[t].push_back(block);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const std::vector<VKMemoryBlock>& list : results)
        for (const VKMemoryBlock& block : list)
        {
            ASSERT_NE(0u, block.subAllocation);
            // The handle's offset counts across the whole pool, so ranges from different blocks
            // can be compared directly.
            ranges.push_back({BuddyAllocator::HandleOffset(block.subAllocation), block.size});
        }
    std::sort(ranges.begin(), ranges.end());
    // Once sorted by start, comparing neighbours is enough to show that no two ranges overlap.
    for (size_t i = 1; i < ranges.size(); ++i)
        EXPECT_LE(ranges[i - 1].first + ranges[i - 1].second, ranges[i].first);
}

// Two buffers go from creation through binding to a mapped write, with the driver's own
// requirements and memory types.
TEST(VulkanLavapipe, PooledMemoryBacksAWrittenBuffer)
{
    LavapipeTestHarness harness;
    // Skips rather than fails when validation is asked for but its layer is not installed.
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* context = InitializeVulkanContext();
    ASSERT_NE(nullptr, context);
    harness.AttachCallback(context->instance);
    VkPhysicalDeviceMemoryProperties memory = {};
    vk.vkGetPhysicalDeviceMemoryProperties(context->physicalDevice, &memory);
    {
        // The inner scope ends before DestroyVulkanContext, so the pool's memory is freed while
        // the device still exists.
        VKPooledMemoryAllocator allocator(256, 262144, 128);
        VkBufferCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.size = 4000;
        info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
        VkBuffer buffers[2] = {};
        VKMemoryBlock blocks[2];
        for (int i = 0; i < 2; ++i)
        {
            ASSERT_EQ(VK_SUCCESS, vk.vkCreateBuffer(context->device, &info, nullptr, &buffers[i]));
            blocks[i] = AllocateAndBindBuffer(context->device, &memory, &allocator, HandleToU64(buffers[i]),
                VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
            ASSERT_FALSE(blocks[i].IsEmpty());
            ASSERT_NE(nullptr, blocks[i].mapped);
            // Each buffer gets its own fill byte, 0x40 or 0x41, so a write into the wrong one can
            // be told.
            std::memset(blocks[i].mapped, 0x40 + i, 4000);
            // Without coherence, host writes need a flush before the device may read them.
            if ((blocks[i].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) == 0)
                FlushMappedRange(context->device, &blocks[i], 0, VK_WHOLE_SIZE);
        }
        // Both live in the pool's first device block, side by side.
        EXPECT_EQ(blocks[0].memory, blocks[1].memory);
        EXPECT_NE(blocks[0].offset, blocks[1].offset);
        // The first buffer's last byte and the second's first byte are where neighbouring ranges
        // would overrun each other.
        EXPECT_EQ(0x40, static_cast<uint8_t*>(blocks[0].mapped)[3999]);
        EXPECT_EQ(0x41, static_cast<uint8_t*>(blocks[1].mapped)[0]);
        for (int i = 0; i < 2; ++i)
        {
            // The buffer goes first, so its range is not open for reuse while still bound.
            vk.vkDestroyBuffer(context->device, buffers[i], nullptr);
            allocator.Free(context->device, &blocks[i]);
        }
    }
    harness.DetachCallback();
    DestroyVulkanContext();
}
