// Buffer resources: memory choice, texel views, the destruction order the resource listeners
// rely on, release against scripted fences, creation from several threads, and real buffers on
// lavapipe.
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"

#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKResourceListeners.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
const VkPhysicalDevice kPhysicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

// Logs the announcements into the fake driver's command log, so that their order against the
// destroy calls shows.
class LoggingListener : public VKResourceListener
{
public:
    // Registers for just the three destruction events. The destructor unregisters, because the
    // listener is a local of the test and the global registry would otherwise keep a dangling
    // pointer to it.
    explicit LoggingListener(FakeVulkanDriver& driver) : m_Driver(driver)
    {
        GetResourceListeners().Register(this, kVKEventBufferDestroyed | kVKEventShaderBufferDestroyed | kVKEventBufferViewDestroyed);
    }
    ~LoggingListener() { GetResourceListeners().Unregister(this); }
    void OnBufferDestroyed(uint64_t buffer) override { Log("Buffer", buffer); }
    void OnShaderBufferDestroyed(uint64_t buffer) override { Log("ShaderBuffer", buffer); }
    void OnBufferViewDestroyed(uint64_t view) override { Log("BufferView", view); }

private:
    void Log(const char* kind, uint64_t handle)
    {
        // Handles are logged in decimal: buffer 0x7001 appears as "heard Buffer 28673".
        m_Driver.commands.push_back(std::string("heard ") + kind + " " + std::to_string(handle));
    }
    FakeVulkanDriver& m_Driver;
};
}

// Each case makes one buffer, compares what the fake driver received with what the resource
// reports, and destroys it before the next case.
TEST(VulkanBufferManager, MemoryTypeAndViewsFollowTheRequest)
{
    FakeVulkanDriver driver;
    VKBufferManager manager(kPhysicalDevice, kDevice);
    struct Case
    {
        const char* what;
        uint32_t usage;
        uint32_t required;
        // In the fake driver's memory table type 0 is device-local, and type 1 is host-visible and
        // coherent; the expectations below rely on that.
        uint32_t expectedType;
        bool views;
    };
    const Case cases[] = {
        {"a host-visible vertex buffer", VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 1, false},
        {"a device-local index buffer", VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0, false},
        {"a structured compute buffer", 0x23 | 0xc, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0, true},
        {"a uniform texel buffer alone", VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 1, true},
    };
    for (const Case& c : cases)
    {
        // Formats pile up in the driver, so they are cleared for each case to see its own views
        // alone.
        driver.bufferViewFormats.clear();
        VKBufferResource* resource = manager.CreateBufferResource(4000, c.usage, c.required);
        ASSERT_NE(nullptr, resource) << c.what;
        EXPECT_NE(0u, resource->GetBuffer());
        EXPECT_EQ(c.usage, driver.bufferUsages.back());
        EXPECT_EQ(c.usage, resource->GetUsage());
        EXPECT_EQ(4000u, resource->GetSize());
        EXPECT_EQ(c.expectedType, resource->GetMemoryBlock().memoryTypeIndex) << c.what;
        EXPECT_EQ(driver.memory.memoryTypes[c.expectedType].propertyFlags, resource->GetMemoryFlags());
        EXPECT_EQ(c.expectedType == 1, resource->IsHostVisible());
        EXPECT_EQ(c.expectedType == 1, resource->IsHostCoherent());
        EXPECT_EQ(c.expectedType == 1, resource->GetMappedPointer() != nullptr);
        // Sub-allocated from the pool, not a device allocation of its own.
        EXPECT_NE(0u, resource->GetMemoryBlock().subAllocation) << c.what;
        if (c.views)
        {
            // The same order as the kinds 1 to 3, which GetTexelView depends on.
            const std::vector<VkFormat> formats = {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32_SINT, VK_FORMAT_R32_UINT};
            EXPECT_EQ(formats, driver.bufferViewFormats) << c.what;
            for (int kind = 1; kind <= 3; ++kind)
                EXPECT_NE(0u, resource->GetTexelView(kind));
            // Kinds must lead to different views, not to one view returned three times.
            EXPECT_NE(resource->GetTexelView(1), resource->GetTexelView(3));
        }
        else
        {
            EXPECT_TRUE(driver.bufferViewFormats.empty()) << c.what;
            EXPECT_EQ(0u, resource->GetTexelView(1));
        }
        // Kinds 0 and 4 lie just outside the valid range on either side.
        EXPECT_EQ(0u, resource->GetTexelView(0));
        EXPECT_EQ(0u, resource->GetTexelView(4));
        VKResource::DestroyResourceNow(resource);
    }
    // Every buffer lives in the first 256 KiB block of its type's pool.
    EXPECT_EQ(2u, driver.allocationSizes.size());
    EXPECT_EQ(uint64_t(VKBufferManager::kBlockSize), driver.allocationSizes[0]);
}

// Three ways to fail, each returning null: no memory type with the property, a type the buffer
// does not allow, and a buffer that cannot be created.
TEST(VulkanBufferManager, NoFittingMemoryGivesNullAndDestroysTheBuffer)
{
    FakeVulkanDriver driver;
    // Only device-local memory: a host-visible request cannot be met.
    driver.memory.memoryTypeCount = 1;
    VKBufferManager manager(kPhysicalDevice, kDevice);
    EXPECT_EQ(nullptr, manager.CreateBufferResource(256, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT));
    // The buffer is created before memory is sought, because its requirements decide which types
    // it may use. So one was made and has to be destroyed again.
    EXPECT_EQ(1, driver.buffersCreated);
    EXPECT_EQ(1u, driver.destroyedBuffers.size());
    EXPECT_EQ(0, driver.allocateCalls);
    EXPECT_EQ(0, driver.bufferViewsCreated);
    // The buffer's allowed types exclude the one that fits.
    driver.memory.memoryTypeCount = 2;
    // Bit 0 allows type 0 alone, while the host-visible memory is type 1.
    driver.bufferRequirements.memoryTypeBits = 0x1;
    // The manager reads the memory properties in its constructor, so the restored type count takes
    // a new manager to be seen.
    VKBufferManager second(kPhysicalDevice, kDevice);
    EXPECT_EQ(nullptr, second.CreateBufferResource(256, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT));
    EXPECT_EQ(2u, driver.destroyedBuffers.size());
    // A failed vkCreateBuffer: no handle to bind or destroy.
    driver.createBufferResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    // Device-local memory would be available here, so the null comes from the failed creation
    // alone. The destroyed count stays at 2.
    EXPECT_EQ(nullptr, second.CreateBufferResource(256, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
    EXPECT_EQ(2u, driver.destroyedBuffers.size());
    // None of the three attempts got as far as binding memory.
    EXPECT_EQ(0, driver.bindCalls);
}

// Listener messages and destroy calls land in one command log, so comparing the whole log checks
// their order as well as their presence.
TEST(VulkanBufferManager, DestructionAnnouncesEachHandleBeforeDestroyingIt)
{
    FakeVulkanDriver driver;
    LoggingListener listener(driver);
    VKBufferManager manager(kPhysicalDevice, kDevice);
    struct Case
    {
        const char* what;
        uint32_t usage;
        std::vector<std::string> expected;
    };
    // The fake driver numbers buffers from 0x7001 and views from 0x8001. The cases must therefore
    // run in this order, one buffer each, for the expected handles to match.
    const std::string first = std::to_string(0x7001), second = std::to_string(0x7002), third = std::to_string(0x7003);
    const Case cases[] = {
        {"a vertex buffer", VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, {"heard Buffer " + first, "DestroyBuffer"}},
        {"a uniform buffer", VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
            {"heard Buffer " + second, "heard ShaderBuffer " + second, "DestroyBuffer"}},
        {"a texel buffer", 0x23 | 0xc,
            {"heard BufferView " + std::to_string(0x8001), "DestroyBufferView", "heard BufferView " + std::to_string(0x8002),
                "DestroyBufferView", "heard BufferView " + std::to_string(0x8003), "DestroyBufferView",
                "heard Buffer " + third, "heard ShaderBuffer " + third, "DestroyBuffer"}},
    };
    for (const Case& c : cases)
    {
        VKBufferResource* resource = manager.CreateBufferResource(512, c.usage, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        ASSERT_NE(nullptr, resource);
        // Cleared after creation, so that the log holds just what destruction adds.
        driver.commands.clear();
        VKResource::DestroyResourceNow(resource);
        EXPECT_EQ(c.expected, driver.commands) << c.what;
    }
    // The memory went back to the pool: the same range serves the next buffer.
    VKBufferResource* again = manager.CreateBufferResource(512, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    ASSERT_NE(nullptr, again);
    // Offset 0 is free again only if the ranges of the earlier cases were returned.
    EXPECT_EQ(0u, again->GetMemoryBlock().offset);
    VKResource::DestroyResourceNow(again);
}

TEST(VulkanBufferManager, ReleasedBuffersWaitForTheGPUsLastUse)
{
    FakeVulkanDriver driver;
    VKBufferManager manager(kPhysicalDevice, kDevice);
    {
        // Declared after the manager, so the queue goes first and the allocator still exists for
        // whatever the queue destroys.
        VKReleaseQueue queue(kDevice);
        SetCurrentReleaseQueue(&queue);
        // The completed value is 3 * 2^32. The first buffer is stamped with exactly that and
        // counts as finished; the second is stamped one higher. Their high words are equal and
        // they differ in the low 32 bits alone, so the comparison has to use the full 64-bit
        // value.
        VKFence::SetCompletedValueForTests(uint64_t(3) << 32);
        VKBufferResource* passed = manager.CreateBufferResource(256, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        VKBufferResource* pending = manager.CreateBufferResource(256, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        ASSERT_TRUE(passed != nullptr && pending != nullptr);
        EXPECT_EQ(&queue, pending->GetQueue());
        passed->SetLastUse(uint64_t(3) << 32);
        // Above the completed value only in the high word: still in use.
        pending->SetLastUse((uint64_t(3) << 32) + 1);
        // Kept aside because the resource object is gone once the queue collects it.
        const uint64_t pendingBuffer = pending->GetBuffer();
        passed->Release();
        // A last use equal to the completed value is already passed, so Release destroys the
        // buffer without queueing it.
        EXPECT_EQ(1u, driver.destroyedBuffers.size());
        pending->Release();
        EXPECT_EQ(1u, driver.destroyedBuffers.size());
        EXPECT_EQ(1u, queue.GetQueuedCount());
        // Collecting while the completed value stands still must not destroy the queued buffer.
        queue.Collect();
        EXPECT_EQ(1u, driver.destroyedBuffers.size());
        VKFence::SetCompletedValueForTests((uint64_t(3) << 32) + 1);
        queue.Collect();
        ASSERT_EQ(2u, driver.destroyedBuffers.size());
        EXPECT_EQ(pendingBuffer, driver.destroyedBuffers[1]);
        // Both settings are global: the queue pointer would dangle after this block, and the
        // completed value would carry over into later tests.
        SetCurrentReleaseQueue(nullptr);
        VKFence::SetCompletedValueForTests(0);
    }
}

TEST(VulkanLavapipe, BufferResourcesHoldWrittenDataAndTexelViews)
{
    LavapipeTestHarness harness;
    // Skips only when validation was asked for, the library loads and the layer is absent; a
    // library that does not load goes on to fail at the context check.
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* context = InitializeVulkanContext();
    ASSERT_NE(nullptr, context);
    harness.AttachCallback(context->instance);
    {
        // The block ends the manager's life before DestroyVulkanContext takes away the device its
        // memory came from.
        VKBufferManager manager(context->physicalDevice, context->device);
        VKBufferResource* staging = manager.CreateBufferResource(4096, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | 0x23 | 0xc,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        ASSERT_NE(nullptr, staging);
        ASSERT_TRUE(staging->IsHostVisible());
        ASSERT_NE(nullptr, staging->GetMappedPointer());
        for (int kind = 1; kind <= 3; ++kind)
            EXPECT_NE(0u, staging->GetTexelView(kind));
        std::memset(staging->GetMappedPointer(), 0x5A, 4096);
        // Writes to non-coherent memory reach the device only after a flush.
        if (!staging->IsHostCoherent())
            FlushMappedRange(context->device, &staging->GetMemoryBlock(), 0, VK_WHOLE_SIZE);
        // The last of the 4096 bytes shows that the mapping covers the whole buffer.
        EXPECT_EQ(0x5A, static_cast<uint8_t*>(staging->GetMappedPointer())[4095]);

        VKBufferResource* local = manager.CreateBufferResource(65536, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        ASSERT_NE(nullptr, local);
        EXPECT_NE(0u, local->GetMemoryFlags() & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        // Vertex and transfer usage include no texel bit, so there are no views.
        EXPECT_EQ(0u, local->GetTexelView(1));

        // Buffers made from several threads at once each get their own range.
        std::vector<VKBufferResource*> made(4 * 16, nullptr);
        std::vector<std::thread> threads;
        // The result vector has its full size before the threads start: each thread writes its own
        // 16 elements, with no reallocation to race on. The thread number is captured by value
        // because the loop changes it while threads run.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t]() {
                // Sizes run from 1024 to 4864 bytes, so neighbouring ranges differ in length.
                for (int i = 0; i < 16; ++i)
                    made[t * 16 + i] = manager.CreateBufferResource(1024 + 256 * i, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
            });
        for (std::thread& thread : threads)
            thread.join();
        // Each pair is compared once. Offsets mean something only within one device memory, so
        // pairs from different blocks are passed over. Ranges are half-open: one ending at 1024
        // and one starting at 1024 do not overlap.
        for (size_t i = 0; i < made.size(); ++i)
        {
            ASSERT_NE(nullptr, made[i]);
            for (size_t j = 0; j < i; ++j)
                if (made[i]->GetMemoryBlock().memory == made[j]->GetMemoryBlock().memory)
                {
                    const VKMemoryBlock& a = made[i]->GetMemoryBlock();
                    const VKMemoryBlock& b = made[j]->GetMemoryBlock();
                    EXPECT_TRUE(a.offset + a.size <= b.offset || b.offset + b.size <= a.offset) << i << " overlaps " << j;
                }
        }
        // No GPU work was submitted with these buffers, so they can be destroyed without waiting
        // for a fence.
        for (VKBufferResource* resource : made)
            VKResource::DestroyResourceNow(resource);
        VKResource::DestroyResourceNow(local);
        VKResource::DestroyResourceNow(staging);
    }
    // The callback was attached to the instance, so it is detached before the context goes.
    harness.DetachCallback();
    DestroyVulkanContext();
}
