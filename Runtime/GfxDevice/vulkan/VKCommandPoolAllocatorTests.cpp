// The command-pool allocator: blocks keep their bytes and alignment through a random sequence of
// allocations, reallocations and frees (checked against a plain model of the live blocks), freed
// blocks are reused, and a lavapipe pool records, resets and records again on it.
#include "Runtime/GfxDevice/vulkan/VKCommandPoolAllocator.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
struct LiveBlock
{
    uint8_t* memory;
    size_t size;
    size_t alignment;
    uint8_t fill;
};

bool HoldsFill(const LiveBlock& block)
{
    for (size_t i = 0; i < block.size; ++i)
        if (block.memory[i] != block.fill)
            return false;
    return true;
}
}

TEST(VulkanCommandPoolAllocator, RandomBlocksKeepTheirBytesAlignmentAndRanges)
{
    VKCommandPoolAllocator allocator;
    std::mt19937 random(20270101u);
    // Sizes around the pooled limit and the class edges, alignments past the granule too.
    const size_t sizes[] = {0, 1, 8, 15, 16, 17, 40, 100, 255, 256, 511, 512, 513, 1000, 4096, 70000};
    const size_t alignments[] = {1, 4, 8, 16, 32, 64, 256};
    std::vector<LiveBlock> live;
    for (int step = 0; step < 20000; ++step)
    {
        const uint32_t action = random() % 8;
        if (action < 4 || live.empty())
        {
            LiveBlock block = {nullptr, sizes[random() % std::size(sizes)], alignments[random() % std::size(alignments)],
                uint8_t(random())};
            block.memory = static_cast<uint8_t*>(allocator.Allocate(block.size, block.alignment));
            ASSERT_NE(nullptr, block.memory) << "step " << step;
            ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(block.memory) % (block.alignment > 16 ? block.alignment : 16)) << "step " << step;
            std::memset(block.memory, block.fill, block.size);
            live.push_back(block);
        }
        else if (action < 6)
        {
            LiveBlock& block = live[random() % live.size()];
            ASSERT_TRUE(HoldsFill(block)) << "step " << step;
            const size_t size = sizes[random() % std::size(sizes)];
            const size_t alignment = alignments[random() % std::size(alignments)];
            uint8_t* moved = static_cast<uint8_t*>(allocator.Reallocate(block.memory, size, alignment));
            if (size == 0)
            {
                EXPECT_EQ(nullptr, moved);
                block = live.back();
                live.pop_back();
                continue;
            }
            ASSERT_NE(nullptr, moved) << "step " << step;
            ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(moved) % (alignment > 16 ? alignment : 16)) << "step " << step;
            // The kept part still holds the old bytes; the rest is filled anew.
            const size_t kept = size < block.size ? size : block.size;
            for (size_t i = 0; i < kept; ++i)
                ASSERT_EQ(block.fill, moved[i]) << "step " << step << " byte " << i;
            block = {moved, size, alignment, uint8_t(random())};
            std::memset(block.memory, block.fill, block.size);
        }
        else
        {
            const size_t index = random() % live.size();
            ASSERT_TRUE(HoldsFill(live[index])) << "step " << step;
            allocator.Free(live[index].memory);
            live[index] = live.back();
            live.pop_back();
        }
    }
    // No two live blocks share a byte: each still holds only its own fill.
    for (const LiveBlock& block : live)
        EXPECT_TRUE(HoldsFill(block));
    for (const LiveBlock& block : live)
        allocator.Free(block.memory);
    allocator.Free(nullptr);
}

TEST(VulkanCommandPoolAllocator, FreedBlocksServeTheNextRequestsOfTheirSize)
{
    VKCommandPoolAllocator allocator;
    // A pool reset frees every command; recording the same frame again needs no new chunk.
    std::vector<void*> frame;
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 5000; ++i)
            frame.push_back(allocator.Allocate(size_t(24 + (i % 7) * 40), 8));
        const size_t chunks = allocator.GetChunkCount();
        for (void* block : frame)
            allocator.Free(block);
        frame.clear();
        if (round > 0)
            EXPECT_EQ(chunks, allocator.GetChunkCount()) << "round " << round;
    }
    EXPECT_GT(allocator.GetChunkCount(), 0u);
}

TEST(VulkanLavapipe, CommandPoolOnPooledHostMemoryRecordsAcrossResets)
{
    LavapipeTestHarness harness;
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* context = InitializeVulkanContext();
    ASSERT_NE(nullptr, context);
    harness.AttachCallback(context->instance);
    {
        VKBufferManager buffers(context->physicalDevice, context->device);
        VKBufferResource* target = buffers.CreateBufferResource(4096, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        ASSERT_NE(nullptr, target);
        VKCommandRecorder recorder(context->device, context->queueFamilyIndex, true, kVKCommandMemoryPooled);
        for (uint32_t frame = 1; frame <= 3; ++frame)
        {
            recorder.Reset(frame);
            recorder.Begin(kVKRecordPrimary, 0, 0, 0);
            // Many small commands, each its own driver allocation, filling the buffer word by word.
            for (uint32_t word = 0; word < 1024; ++word)
                vk.vkCmdFillBuffer(recorder.GetCommandBuffer(), U64ToHandle<VkBuffer>(target->GetBuffer()), word * 4, 4, word * frame);
            RecordHostReadBarrier(&recorder, target->GetBuffer());
            SubmitAndWait(*context, recorder.End());
            const uint32_t* words = static_cast<const uint32_t*>(target->GetMappedPointer());
            for (uint32_t word = 0; word < 1024; word += 97)
                EXPECT_EQ(word * frame, words[word]) << "frame " << frame;
        }
        VKResource::DestroyResourceNow(target);
    }
    harness.DetachCallback();
    DestroyVulkanContext();
}
