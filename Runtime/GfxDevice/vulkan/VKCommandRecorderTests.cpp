// The command recorder: what each kind records directly or defers, the pending global barrier,
// pool recycling, and the deferred stream byte for byte.
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The tests record commands through a recorder and compare two outputs: the names of the calls
// that reach a fake Vulkan driver, and the bytes the recorder appends to its deferred stream.
// Which output a command takes depends on the recording kind, so a test calls Begin first, or
// leaves it out to have everything written to the stream. The driver object is declared before the
// recorder so that it is still alive when the recorder's destructor runs. Stream offsets are
// absolute and build on one another: a change in one command's layout shifts every later offset in
// the same test.
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

// Copies the bytes out, so the offset needs no alignment. Nothing checks the range: at + 4 must
// not exceed GetStreamSize().
uint32_t ReadU32(const VKCommandRecorder& recorder, size_t at)
{
    uint32_t value;
    std::memcpy(&value, recorder.GetStreamData() + at, 4);
    return value;
}

// Same contract as ReadU32, with 8 bytes. The stream pointer is fetched on every call, so an
// offset stays usable after more commands are appended.
uint64_t ReadU64(const VKCommandRecorder& recorder, size_t at)
{
    uint64_t value;
    std::memcpy(&value, recorder.GetStreamData() + at, 8);
    return value;
}

// Every byte of [from, to) is zero (stream padding).
bool ZeroBetween(const VKCommandRecorder& recorder, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (recorder.GetStreamData()[i] != 0)
            return false;
    return true;
}

// Builds a region whose fields depend on the seed, so a region that is dropped, repeated or out of
// order changes the compared bytes. Blit(2) reads a 2x3 area of mip 2 and writes a 4x5 area of mip
// 3.
VkImageBlit Blit(int32_t seed)
{
    VkImageBlit blit = {};
    blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(seed), 0, 1};
    blit.srcOffsets[1] = {seed, seed + 1, 1};
    blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(seed + 1), 0, 1};
    blit.dstOffsets[1] = {seed * 2, seed * 2 + 1, 1};
    return blit;
}
}

TEST(VulkanCommandRecorder, KindsDecideBetweenDirectAndDeferred)
{
    FakeVulkanDriver driver;
    const VkBufferCopy copy = {0, 16, 64};
    const VkClearColorValue color = {};
    const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    struct Case
    {
        int32_t kind;
        bool begin;
        bool direct;
    };
    // Kind 1 is begun and still defers, since Vulkan allows no transfer commands inside a render
    // pass. Kind 3 stands for a recorder on which Begin was never called.
    const Case cases[] = {{0, true, true}, {1, true, false}, {2, true, true}, {3, false, false}};
    for (const Case& c : cases)
    {
        // Only kind 0 needs a pool of primary command buffers; the others get a secondary pool.
        VKCommandRecorder recorder(kDevice, 0, c.kind == 0);
        driver.commands.clear();
        if (c.begin)
            recorder.Begin(c.kind, 0, 0, 0);
        // Drops whatever Begin logged, so the comparison below sees the transfer commands alone.
        driver.commands.clear();
        recorder.CopyBuffer(0x10, 0x20, 1, &copy);
        recorder.ClearColorImage(0x30, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &range);
        // Query results: copied, then the queries reset.
        recorder.CopyQueryResults(0x40, 4, 0x50);
        if (c.direct)
        {
            EXPECT_EQ((std::vector<std::string>{"CopyBuffer", "ClearColorImage", "CopyQueryPoolResults", "ResetQueryPool"}),
                driver.commands)
                << c.kind;
            // Holds only before End, which appends the finished command buffer to the stream as an
            // entry of its own.
            EXPECT_EQ(0u, recorder.GetStreamSize()) << c.kind;
        }
        else
        {
            EXPECT_TRUE(driver.commands.empty()) << c.kind;
            // A stream entry starts with its command id, so offset 0 holds the id of the first
            // deferred call, CopyBuffer.
            EXPECT_EQ(uint32_t(kVKStreamCopyBuffer), ReadU32(recorder, 0)) << c.kind;
        }
    }
}

TEST(VulkanCommandRecorder, RenderPassStepsOfSecondaryKindsGoToTheStream)
{
    FakeVulkanDriver driver;
    VKCommandRecorder recorder(kDevice, 0, false);
    recorder.Begin(kVKRecordSecondaryOutsidePass, 0, 0, 0);
    const VkClearValue clears[2] = {};
    VkRenderPassBeginInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = U64ToHandle<VkRenderPass>(0x77);
    info.framebuffer = U64ToHandle<VkFramebuffer>(0x88);
    info.clearValueCount = 2;
    info.pClearValues = clears;
    driver.commands.clear();
    // Vulkan accepts a render pass begin only in a primary command buffer, so a secondary kind has
    // to defer it even while its own command buffer is open.
    recorder.BeginRenderPass(&info, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
    EXPECT_TRUE(driver.commands.empty());
    EXPECT_TRUE(recorder.IsDeferredPassOpen());
    EXPECT_FALSE(recorder.HasNoPassSinceEnd());
    EXPECT_EQ(0x77u, recorder.GetCurrentRenderPass());
    EXPECT_EQ(0x88u, recorder.GetCurrentFramebuffer());
    // The entry is the id, the whole begin structure and then the clear values, with no word for
    // the contents argument. With the 32-bit sizes that is 4 + 48 + 2 * 16 = 84 bytes. The clear
    // values are appended because the structure holds only a pointer to them.
    EXPECT_EQ(4 + sizeof(VkRenderPassBeginInfo) + 2 * sizeof(VkClearValue), recorder.GetStreamSize());
    recorder.NextSubpass();
    recorder.EndRenderPass(0x77, 0x99);
    EXPECT_FALSE(recorder.IsDeferredPassOpen());
    // The current pass returns to 0 although a nonzero second handle was passed to EndRenderPass.
    EXPECT_EQ(0u, recorder.GetCurrentRenderPass());
    EXPECT_TRUE(driver.commands.empty());
}

// A primary's next subpass takes its commands as the pass does: inline draws in a directly
// recorded pass, secondary command buffers in a pass that executes them.
TEST(VulkanCommandRecorder, APrimarysNextSubpassTakesItsCommandsAsThePassDoes)
{
    for (const VkSubpassContents contents : {VK_SUBPASS_CONTENTS_INLINE, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS})
    {
        FakeVulkanDriver driver;
        VKCommandRecorder recorder(kDevice, 0, true);
        recorder.Begin(kVKRecordPrimary, 0, 0, 0);
        VkRenderPassBeginInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        info.renderPass = U64ToHandle<VkRenderPass>(0x77);
        recorder.BeginRenderPass(&info, contents);
        // NextSubpass has no contents parameter, so the recorder has to reuse what BeginRenderPass
        // was given.
        recorder.NextSubpass();
        EXPECT_EQ(contents, driver.lastSubpassContents);
        recorder.EndRenderPass(0, 0);
        recorder.End();
    }
}

TEST(VulkanCommandRecorder, BufferBarriersOfThePrimaryKindBecomeOneGlobalBarrier)
{
    FakeVulkanDriver driver;
    VKCommandRecorder recorder(kDevice, 0, true);
    recorder.Begin(kVKRecordPrimary, 0, 0, 0);
    VkBufferMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    driver.commands.clear();
    recorder.BufferBarriers(VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 1, &barrier);
    recorder.BufferBarriers(VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 1, &barrier);
    VkRenderPassBeginInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = U64ToHandle<VkRenderPass>(0x77);
    recorder.BeginRenderPass(&info, VK_SUBPASS_CONTENTS_INLINE);
    // Each buffer barrier is recorded at once and its destination is also remembered. The two
    // remembered destinations merge into a single global barrier, which has to precede
    // BeginRenderPass.
    EXPECT_EQ((std::vector<std::string>{"BufferBarrier", "BufferBarrier", "GlobalBarrier", "BeginRenderPass"}), driver.commands);
    // The global barrier continues the chain: the destination stage and access of the buffer
    // barriers become its source, and its own destination is all graphics stages.
    EXPECT_EQ(uint32_t(VK_PIPELINE_STAGE_TRANSFER_BIT), driver.lastBarrierSrc);
    EXPECT_EQ(uint32_t(VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT), driver.lastBarrierDst);
    EXPECT_EQ(uint32_t(VK_ACCESS_TRANSFER_WRITE_BIT), driver.lastMemoryBarrierSrcAccess);
    EXPECT_EQ(0x61u, driver.lastMemoryBarrierDstAccess);
    // Inside the pass a buffer barrier records and remembers nothing.
    recorder.BufferBarriers(VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, 1, &barrier);
    EXPECT_EQ(0u, recorder.GetPendingDstStages());
    recorder.EndRenderPass(0, 0);
    const VkCommandBuffer ended = recorder.End();
    // There is no third BufferBarrier, so the one issued inside the pass never reached the driver.
    // End adds no second GlobalBarrier either, because nothing was pending.
    EXPECT_EQ((std::vector<std::string>{"BufferBarrier", "BufferBarrier", "GlobalBarrier", "BeginRenderPass", "EndRenderPass", "End"}),
        driver.commands);
    // The ended command buffer is the stream's entry.
    EXPECT_EQ(uint32_t(kVKStreamExecuteCommandBuffer), ReadU32(recorder, 0));
    const void* written;
    // The pointer follows the 4-byte id at the next multiple of its own size: offset 4 in a 32-bit
    // build, offset 8 in a 64-bit one.
    std::memcpy(&written, recorder.GetStreamData() + sizeof(void*), sizeof(void*));
    EXPECT_EQ(static_cast<const void*>(ended), written);
    EXPECT_EQ(nullptr, recorder.GetCommandBuffer());
    // End clears the command buffer but keeps the kind; Reset is what returns it to
    // kVKRecordNothingBegun.
    EXPECT_EQ(kVKRecordPrimary, recorder.GetKind());
}

TEST(VulkanCommandRecorder, InheritanceOnlyWithRenderPassAndFramebuffer)
{
    FakeVulkanDriver driver;
    VKCommandRecorder recorder(kDevice, 0, false);
    recorder.Begin(kVKRecordSecondaryInPass, 0x11, 0x22, 1);
    EXPECT_EQ(uint32_t(VK_COMMAND_BUFFER_LEVEL_SECONDARY), uint32_t(driver.lastLevel));
    EXPECT_EQ(uint32_t(VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT | VK_COMMAND_BUFFER_USAGE_RENDER_PASS_CONTINUE_BIT),
        driver.lastBegin.flags);
    EXPECT_EQ(0x11u, HandleToU64(driver.lastInheritance.renderPass));
    EXPECT_EQ(1u, driver.lastInheritance.subpass);
    recorder.End();
    // Here a render pass is given without a framebuffer. The pass is then left out of the
    // inheritance info, and the continue flag is not set.
    recorder.Begin(kVKRecordSecondaryOutsidePass, 0x11, 0, 0);
    EXPECT_EQ(uint32_t(VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT), driver.lastBegin.flags);
    EXPECT_EQ(0u, HandleToU64(driver.lastInheritance.renderPass));
    // An ended command buffer is not reused before Reset, so the second Begin allocates another.
    EXPECT_EQ(2, driver.commandBuffersAllocated);
}

TEST(VulkanCommandRecorder, ResetRecyclesCommandBuffersOrRecreatesThePool)
{
    FakeVulkanDriver driver;
    GraphicsCapsVulkan& caps = GetGraphicsCaps().vulkanCaps;
    // The caps are global to the process, so the old value is put back at the end to keep other
    // tests unaffected.
    const bool saved = caps.qualcommOldDriverWorkaround;
    {
        VKCommandRecorder recorder(kDevice, 0, true);
        for (int i = 0; i < 3; ++i)
        {
            recorder.Begin(kVKRecordPrimary, 0, 0, 0);
            recorder.End();
        }
        EXPECT_GT(recorder.GetStreamSize(), 0u);
        caps.qualcommOldDriverWorkaround = false;
        // Reset reads the workaround flag when called: the same recorder resets its pool here and
        // replaces it further down. It also empties the stream, so the stream must have been
        // consumed by then.
        recorder.Reset(42);
        EXPECT_EQ(3u, recorder.GetFreeCommandBufferCount());
        EXPECT_EQ(0u, recorder.GetUsedCommandBufferCount());
        EXPECT_EQ(0u, recorder.GetStreamSize());
        EXPECT_EQ(42u, recorder.GetFenceValue());
        EXPECT_EQ(kVKRecordNothingBegun, recorder.GetKind());
        EXPECT_EQ(1, driver.poolResets);
        // Recycled command buffers come back before any new allocation.
        recorder.Begin(kVKRecordPrimary, 0, 0, 0);
        recorder.End();
        // Still the three allocations from the loop; the fourth Begin took one from the free list.
        EXPECT_EQ(3, driver.commandBuffersAllocated);

        caps.qualcommOldDriverWorkaround = true;
        recorder.Reset(43);
        EXPECT_EQ(2u, recorder.GetFreeCommandBufferCount());
        // One pool comes from the constructor and one from Reset, which destroys the first.
        EXPECT_EQ(2, driver.poolsCreated);
        EXPECT_EQ(1, driver.poolsDestroyed);
    }
    // The recorder's destructor, run at the end of the inner scope, destroys the replacement pool.
    EXPECT_EQ(2, driver.poolsDestroyed);
    caps.qualcommOldDriverWorkaround = saved;
}

TEST(VulkanCommandRecorder, StreamLayoutPerCommand)
{
    FakeVulkanDriver driver;
    VKCommandRecorder recorder(kDevice, 0, false);
    // Kind 3: nothing begun, everything is written.
    const VkImageBlit blits[3] = {Blit(1), Blit(2), Blit(3)};
    recorder.BlitImage(0x1111222233334444ull, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0x5555666677778888ull,
        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 3, blits, VK_FILTER_LINEAR);
    EXPECT_EQ(12u, ReadU32(recorder, 0));
    EXPECT_TRUE(ZeroBetween(recorder, 4, 8));
    EXPECT_EQ(0x1111222233334444ull, ReadU64(recorder, 8));
    EXPECT_EQ(uint32_t(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL), ReadU32(recorder, 16));
    EXPECT_TRUE(ZeroBetween(recorder, 20, 24));
    EXPECT_EQ(0x5555666677778888ull, ReadU64(recorder, 24));
    EXPECT_EQ(uint32_t(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL), ReadU32(recorder, 32));
    EXPECT_EQ(3u, ReadU32(recorder, 36));
    // The id, two handles, two layouts, the count and the padding take 40 bytes; three regions of
    // 80 bytes follow, which puts the filter at 40 + 240 = 280.
    EXPECT_EQ(0, std::memcmp(recorder.GetStreamData() + 40, blits, 240));
    EXPECT_EQ(uint32_t(VK_FILTER_LINEAR), ReadU32(recorder, 280));
    EXPECT_EQ(284u, recorder.GetStreamSize());

    // Timestamp after the blit: its u64 pool lands on the next multiple of 8.
    recorder.WriteTimestamp(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0xABCDEF0123456789ull, 7);
    EXPECT_EQ(16u, ReadU32(recorder, 284));
    EXPECT_EQ(uint32_t(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT), ReadU32(recorder, 288));
    EXPECT_TRUE(ZeroBetween(recorder, 292, 296));
    EXPECT_EQ(0xABCDEF0123456789ull, ReadU64(recorder, 296));
    EXPECT_EQ(7u, ReadU32(recorder, 304));

    recorder.CopyQueryResults(0x42, 4, 0x43);
    EXPECT_EQ(17u, ReadU32(recorder, 308));
    EXPECT_EQ(0x42u, ReadU64(recorder, 312));
    EXPECT_EQ(4u, ReadU32(recorder, 320));
    // The count ends at 324, so four padding bytes precede this handle.
    EXPECT_EQ(0x43u, ReadU64(recorder, 328));

    const VKReserved14Record reserved = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28}};
    recorder.AppendReserved14(&reserved);
    EXPECT_EQ(14u, ReadU32(recorder, 336));
    // The record is copied as raw bytes straight after its id, ending at 340 + 28 = 368.
    EXPECT_EQ(0, std::memcmp(recorder.GetStreamData() + 340, reserved.bytes, 28));
    recorder.AppendReserved15();
    EXPECT_EQ(15u, ReadU32(recorder, 368));
    recorder.EndRenderPass(0x61, 0);
    EXPECT_EQ(2u, ReadU32(recorder, 372));
    EXPECT_EQ(0x61u, ReadU64(recorder, 376));
    // A zero second handle still takes its full 8 bytes, so the entry has the same size whatever
    // is passed.
    EXPECT_EQ(0u, ReadU64(recorder, 384));

    const VkClearDepthStencilValue depth = {0.25f, 3};
    const VkImageSubresourceRange ranges[2] = {{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1}, {VK_IMAGE_ASPECT_STENCIL_BIT, 1, 2, 3, 4}};
    recorder.ClearDepthStencilImage(0x99, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &depth, 2, ranges);
    EXPECT_EQ(6u, ReadU32(recorder, 392));
    EXPECT_EQ(0x99u, ReadU64(recorder, 400));
    EXPECT_EQ(uint32_t(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL), ReadU32(recorder, 408));
    EXPECT_EQ(0, std::memcmp(recorder.GetStreamData() + 412, &depth, 8));
    EXPECT_EQ(2u, ReadU32(recorder, 420));
    EXPECT_EQ(0, std::memcmp(recorder.GetStreamData() + 424, ranges, 40));
    // Two ranges of 20 bytes from 424 end the stream at 464; no padding is added after the last
    // entry.
    EXPECT_EQ(464u, recorder.GetStreamSize());
    EXPECT_TRUE(driver.commands.empty());
}

#if defined(__i386__)
// The 32-bit product's stream: structures at their i386 sizes, dispatchable handles as u32.
TEST(VulkanCommandRecorder, ProductStreamGoldenBytes)
{
    FakeVulkanDriver driver;
    VKCommandRecorder recorder(kDevice, 0, false);
    // Zeroing the structure fixes the bytes of the fields not set below, such as pNext and the
    // queue families.
    VkImageMemoryBarrier image = {};
    image.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    image.srcAccessMask = 0x11;
    image.dstAccessMask = 0x22;
    image.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    image.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    image.image = 0x0102030405060708ull;
    image.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    recorder.ImageBarriers(1, 2, 1, &image);
    // Sixteen bytes hold the id, both stage masks and the count, and the 60-byte barrier follows,
    // 76 in all. The image handle appears low byte first, at offset 48.
    const uint8_t expected[] = {
        4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
        45, 0, 0, 0, 0, 0, 0, 0, 0x11, 0, 0, 0, 0x22, 0, 0, 0,
        0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        8, 7, 6, 5, 4, 3, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0,
        1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    // A fatal check, because the comparison below would otherwise read past a shorter stream.
    ASSERT_EQ(sizeof(expected), recorder.GetStreamSize());
    EXPECT_EQ(0, std::memcmp(expected, recorder.GetStreamData(), sizeof(expected)));

    recorder.Reset(1);
    recorder.Begin(kVKRecordSecondaryInPass, 0, 0, 0);
    const VkCommandBuffer ended = recorder.End();
    // A 4-byte id and a 4-byte handle. Reset emptied the stream, so this entry starts at offset 0.
    ASSERT_EQ(8u, recorder.GetStreamSize());
    EXPECT_EQ(0u, ReadU32(recorder, 0));
    EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ended)), ReadU32(recorder, 4));
}
#endif
