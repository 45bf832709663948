// Recorded draw ranges on the fake driver: index starts from byte offsets by index size, zero
// instances drawing one, unindexed draws without an index buffer, streams bound at their offsets,
// the frame statistics, a draw without a pipeline recording and counting nothing, and an index
// buffer the command buffer already has not bound again, nor, on a device that keeps them, its
// vertex streams.
#include "Runtime/GfxDevice/vulkan/VKDrawRanges.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRingTestSupport.h"
#include "Runtime/Meshes/MeshTopology.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Made-up handles that are passed along and not looked into. The scripted commands below leave
// their command buffer parameter unnamed, so these tests do not check which one was recorded into.
const VkPhysicalDevice kPhysicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);
const VkCommandBuffer kCommands = FakeVulkanDriver::FakeHandle<VkCommandBuffer>(0x30);

// One shape for both kinds of draw: count and first are in indices for an indexed draw and in
// vertices otherwise, and vertexOffset is 0 for an unindexed one. The first instance is not kept.
struct DrawCommand
{
    bool indexed;
    uint32_t count;
    uint32_t instances;
    uint32_t first;
    int32_t vertexOffset;
};
// What was recorded since the last reset. The record helpers assign a fresh one before each draw,
// so the checks see a single call of RecordDrawRanges.
struct Commands
{
    std::vector<DrawCommand> draws;
    std::vector<uint64_t> vertexBuffers;
    std::vector<uint64_t> vertexOffsets;
    int indexBinds = 0;
    uint64_t indexOffset = 0;
    // A value RecordDrawRanges does not bind with, so finding it afterwards means that no index
    // buffer was bound.
    VkIndexType indexType = VK_INDEX_TYPE_MAX_ENUM;
    int pipelineBinds = 0;
};
// Vulkan's command functions carry no user pointer, so they reach the running test's record
// through this static. It is valid only while a fixture lives.
Commands* s_Commands = nullptr;

void VKAPI_PTR CmdBindVertexBuffers(VkCommandBuffer, uint32_t first, uint32_t count, const VkBuffer* buffers, const VkDeviceSize* offsets)
{
    // The streams go in one bind from binding 0 up. The entries are appended, so a second bind
    // within one draw would show as a longer list.
    EXPECT_EQ(0u, first);
    for (uint32_t i = 0; i < count; ++i)
    {
        s_Commands->vertexBuffers.push_back(HandleToU64(buffers[i]));
        s_Commands->vertexOffsets.push_back(offsets[i]);
    }
}
void VKAPI_PTR CmdBindIndexBuffer(VkCommandBuffer, VkBuffer, VkDeviceSize offset, VkIndexType type)
{
    // Binds are counted, while offset and type are those of the last one.
    ++s_Commands->indexBinds;
    s_Commands->indexOffset = offset;
    s_Commands->indexType = type;
}
void VKAPI_PTR CmdDraw(VkCommandBuffer, uint32_t vertices, uint32_t instances, uint32_t first, uint32_t)
{
    s_Commands->draws.push_back({false, vertices, instances, first, 0});
}
void VKAPI_PTR CmdDrawIndexed(VkCommandBuffer, uint32_t indices, uint32_t instances, uint32_t first, int32_t vertexOffset, uint32_t)
{
    s_Commands->draws.push_back({true, indices, instances, first, vertexOffset});
}
void VKAPI_PTR CmdBindPipeline(VkCommandBuffer, VkPipelineBindPoint, VkPipeline)
{
    ++s_Commands->pipelineBinds;
}
// Viewport, scissor and stencil reference are not checked by these tests; the calls are accepted
// and dropped.
void VKAPI_PTR CmdSetViewport(VkCommandBuffer, uint32_t, uint32_t, const VkViewport*) {}
void VKAPI_PTR CmdSetScissor(VkCommandBuffer, uint32_t, uint32_t, const VkRect2D*) {}
void VKAPI_PTR CmdSetStencilReference(VkCommandBuffer, VkStencilFaceFlags, uint32_t) {}

// The pipeline every lookup answers with; 0 is the null handle and makes the draw fail for want of
// a pipeline.
uint64_t s_Pipeline = 0x7001;
VkPipeline ScriptedPipeline(void*, GpuProgramVK*, const VKPipelineKey&)
{
    return U64ToHandle<VkPipeline>(s_Pipeline);
}

// Fills the range by position, so the parameters follow the order of its members: the index start
// is in bytes, the vertex start in vertices.
DrawBuffersRange Range(int32_t topology, uint32_t firstIndexByte, uint32_t indexCount, uint32_t baseVertex, uint32_t firstVertex,
    uint32_t vertexCount, uint32_t instances)
{
    return {topology, firstIndexByte, indexCount, baseVertex, firstVertex, vertexCount, instances, 0};
}

// Holds the state that a device keeps between draws, namely the draw state, the applied record and
// the statistics. Record leaves all three alone, which lets a test check what one draw leaves for
// the next.
class VulkanDrawRanges : public UploadRingTest
{
protected:
    VulkanDrawRanges()
    {
        s_Commands = &commands;
        // A static outlives the test that changed it, and some tests set it to 0, so each one
        // starts by putting it back.
        s_Pipeline = 0x7001;
        vk.vkCmdBindVertexBuffers = CmdBindVertexBuffers;
        vk.vkCmdBindIndexBuffer = CmdBindIndexBuffer;
        vk.vkCmdDraw = CmdDraw;
        vk.vkCmdDrawIndexed = CmdDrawIndexed;
        vk.vkCmdBindPipeline = CmdBindPipeline;
        vk.vkCmdSetViewport = CmdSetViewport;
        vk.vkCmdSetScissor = CmdSetScissor;
        vk.vkCmdSetStencilReference = CmdSetStencilReference;
        applied.Reset();
        // No program lives at this address; the key only needs one that is not null, and
        // ScriptedPipeline does not look at it.
        draw.GetPipelineState().key.program = reinterpret_cast<GpuProgramVK*>(uintptr_t(0x1000));
        draw.SetViewport({0, 0, 64, 64});
        stats.ResetCounters();
    }
    ~VulkanDrawRanges() override { s_Commands = nullptr; }

    bool Record(const std::vector<VKDrawStream>& streams, VKDrawStream indices, uint32_t indexSize,
        const std::vector<DrawBuffersRange>& ranges)
    {
        // Only the recorded commands start over; the applied record keeps the binds of earlier
        // draws, as it would within one command buffer.
        commands = Commands();
        // The recorder, the descriptor providers and the random-write words are null.
        // keepsBoundStreams is not given and so is false: every draw through this helper binds its
        // streams.
        const VKDrawRecording recording = {kCommands, nullptr, &draw, &applied, {ScriptedPipeline, nullptr}, nullptr, nullptr, &stats};
        return RecordDrawRanges(recording, streams.data(), uint32_t(streams.size()), nullptr, indices, indexSize, ranges.data(),
            int32_t(ranges.size()));
    }

    // The order of these members matters: the ring takes the manager's address and the draw state
    // the ring's, so each is constructed before its user and destroyed after it.
    VKBufferManager manager{kPhysicalDevice, kDevice};
    VKUploadRing ring{&manager, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 64 * 1024, false, 256, VKUploadRing::kConstantRing, nullptr};
    VKDrawState draw{&ring, 256, true};
    VKPipelineStateRecord applied;
    GfxDeviceStats stats;
    Commands commands;
};
}

TEST_F(VulkanDrawRanges, IndexStartsInstancesAndUnindexedDraws)
{
    struct Case
    {
        const char* what;
        uint64_t indexBuffer;
        uint32_t indexSize;
        DrawBuffersRange range;
        DrawCommand expected;
        VkIndexType type;
    };
    // The byte start 12 becomes index 6 with 2-byte indices and index 3 with 4-byte ones; any size
    // but 4 counts as 2, so size 0 gives 6 again. Without an index buffer the vertex count and
    // first vertex are used and the index members ignored.
    const Case cases[] = {
        {"16-bit indices", 0x900, 2, Range(0, 12, 9, 4, 0, 20, 1), {true, 9, 1, 6, 4}, VK_INDEX_TYPE_UINT16},
        {"32-bit indices", 0x900, 4, Range(0, 12, 9, 4, 0, 20, 1), {true, 9, 1, 3, 4}, VK_INDEX_TYPE_UINT32},
        {"no index size given", 0x900, 0, Range(0, 12, 9, 0, 0, 20, 2), {true, 9, 2, 6, 0}, VK_INDEX_TYPE_UINT16},
        {"zero instances draw one", 0, 2, Range(0, 0, 0, 0, 5, 30, 0), {false, 30, 1, 5, 0}, VK_INDEX_TYPE_MAX_ENUM},
        {"index counts without an index buffer", 0, 2, Range(0, 12, 9, 0, 2, 6, 1), {false, 6, 1, 2, 0}, VK_INDEX_TYPE_MAX_ENUM},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(Record({{0x800, 64, 32}}, {c.indexBuffer, 128, 0}, c.indexSize, {c.range})) << c.what;
        ASSERT_EQ(1u, commands.draws.size()) << c.what;
        const DrawCommand& d = commands.draws[0];
        EXPECT_EQ(c.expected.indexed, d.indexed) << c.what;
        EXPECT_EQ(c.expected.count, d.count) << c.what;
        EXPECT_EQ(c.expected.instances, d.instances) << c.what;
        EXPECT_EQ(c.expected.first, d.first) << c.what;
        EXPECT_EQ(c.expected.vertexOffset, d.vertexOffset) << c.what;
        // One bind per indexed case holds only because of the order of the cases: they share
        // buffer and offset, but the type goes from 16 to 32 and back to 16 bits. Two neighbours
        // of the same type would leave the second without a bind.
        EXPECT_EQ(c.indexBuffer != 0 ? 1 : 0, commands.indexBinds) << c.what;
        EXPECT_EQ(c.type, commands.indexType) << c.what;
        if (c.indexBuffer != 0)
        {
            EXPECT_EQ(128u, commands.indexOffset);
        }
    }
}

TEST_F(VulkanDrawRanges, StreamsAreBoundAtTheirOffsetsUpToTheKeysLimit)
{
    // Five streams against a limit of four: 0x805 is dropped from the binds and from the key, and
    // the draw still goes ahead.
    const std::vector<VKDrawStream> streams = {{0x801, 16, 32}, {0x802, 0, 4}, {0x803, 8, 8}, {0x804, 0, 12}, {0x805, 0, 4}};
    ASSERT_TRUE(Record(streams, {0, 0, 0}, 0, {Range(0, 0, 0, 0, 0, 3, 1)}));
    EXPECT_EQ((std::vector<uint64_t>{0x801, 0x802, 0x803, 0x804}), commands.vertexBuffers);
    EXPECT_EQ((std::vector<uint64_t>{16, 0, 8, 0}), commands.vertexOffsets);
    const VKPipelineKey& key = draw.GetKey();
    EXPECT_EQ(4u, key.streamCount);
    EXPECT_EQ(32, key.strides[0]);
    EXPECT_EQ(12, key.strides[3]);
}

TEST_F(VulkanDrawRanges, StatisticsCountEachRangeAndTheFirstAsTheBatch)
{
    // A triangle strip of 10 indices in 3 instances: 8 triangles each; lines of 6 vertices: 3.
    ASSERT_TRUE(Record({{0x800, 0, 32}}, {0x900, 0, 0}, 2,
        {Range(1, 0, 10, 0, 0, 12, 3), Range(1, 20, 4, 0, 0, 5, 1)}));
    EXPECT_EQ(2, stats.drawCalls);
    EXPECT_EQ(1, stats.batches);
    // Strips of 10 and 4 indices make 8 and 2 triangles, times 3 instances and 1: 24 + 2.
    EXPECT_EQ(24 + 2, stats.triangles);
    // Taken from the ranges' vertex counts, 12 and 5, not from their 10 and 4 indices, with the
    // first counted once for each of its 3 instances.
    EXPECT_EQ(12 * 3 + 5, stats.vertices);
    EXPECT_EQ(1, draw.GetKey().topology) << "the first range's topology";

    ASSERT_TRUE(Record({{0x800, 0, 32}}, {0, 0, 0}, 2, {Range(3, 0, 0, 0, 0, 6, 1), Range(2, 0, 0, 0, 0, 8, 1)}));
    // The counters run on from the first call: two more ranges make 4 draw calls, but only one
    // more batch, since a batch is counted for the first range of a call.
    EXPECT_EQ(4, stats.drawCalls);
    EXPECT_EQ(2, stats.batches);
    // 6 line vertices give 3, and 8 quad vertices give 2 quads or 4 triangles, on top of the 26
    // from before.
    EXPECT_EQ(26 + 3 + 4, stats.triangles) << "lines by pairs, quads as two triangles";
}

TEST_F(VulkanDrawRanges, WithoutAPipelineNothingIsRecordedOrCounted)
{
    // With the null pipeline ApplyDrawState fails, and RecordDrawRanges returns before its first
    // bind, draw or count.
    s_Pipeline = 0;
    EXPECT_FALSE(Record({{0x800, 0, 32}}, {0x900, 0, 0}, 2, {Range(0, 0, 6, 0, 0, 4, 1)}));
    EXPECT_TRUE(commands.draws.empty());
    EXPECT_TRUE(commands.vertexBuffers.empty());
    EXPECT_EQ(0, commands.indexBinds);
    EXPECT_EQ(0, commands.pipelineBinds);
    EXPECT_EQ(0, stats.drawCalls);
    EXPECT_EQ(0, stats.batches);
}

TEST_F(VulkanDrawRanges, AnIndexBufferTheCommandBufferHasIsNotBoundAgain)
{
    const std::vector<DrawBuffersRange> range = {Range(0, 0, 6, 0, 0, 4, 1)};
    ASSERT_TRUE(Record({{0x801, 0, 32}}, {0x900, 0, 0}, 2, range));
    // The applied record starts out reset, so the first indexed draw has to bind.
    EXPECT_EQ(1, commands.indexBinds);

    struct Case
    {
        const char* what;
        VKDrawStream indices;
        uint32_t indexSize;
        int indexBinds;
        uint64_t boundOffset;
        VkIndexType boundType;
    };
    // In order, each case after the state the one before it left.
    const Case cases[] = {
        {"the same index buffer again", {0x900, 0, 0}, 2, 0, 0, VK_INDEX_TYPE_UINT16},
        {"the index offset moved", {0x900, 48, 0}, 2, 1, 48, VK_INDEX_TYPE_UINT16},
        {"the index size changed", {0x900, 48, 0}, 4, 1, 48, VK_INDEX_TYPE_UINT32},
        {"another index buffer", {0x901, 48, 0}, 4, 1, 48, VK_INDEX_TYPE_UINT32},
        {"an unindexed draw binds none", {0, 0, 0}, 2, 0, 0, VK_INDEX_TYPE_UINT32},
        {"and the indexed draw after it finds its buffer still bound", {0x901, 48, 0}, 4, 0, 0, VK_INDEX_TYPE_UINT32},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(Record({{0x801, 0, 32}}, c.indices, c.indexSize, range)) << c.what;
        EXPECT_EQ(c.indexBinds, commands.indexBinds) << c.what;
        // A draw that binds nothing leaves the offset and type of the fresh record, so the values
        // in those rows of the table are not compared.
        if (c.indexBinds != 0)
        {
            EXPECT_EQ(c.boundOffset, commands.indexOffset) << c.what;
            EXPECT_EQ(c.boundType, commands.indexType) << c.what;
        }
        // The index buffer alone is remembered here; the unchanged stream is bound again because
        // keepsBoundStreams is false.
        EXPECT_EQ(std::vector<uint64_t>{0x801}, commands.vertexBuffers) << c.what << ": streams are bound every draw";
        ASSERT_EQ(1u, commands.draws.size()) << c.what;
        EXPECT_EQ(c.indices.buffer != 0, commands.draws[0].indexed) << c.what;
    }

    // The state an indirect draw (no ranges) is recorded for binds its index buffer in any case.
    ASSERT_TRUE(Record({{0x801, 0, 32}}, {0x901, 48, 0}, 4, {}));
    // Buffer, offset and type are exactly those of the last case, so the bind comes from the
    // missing ranges and nothing else.
    EXPECT_EQ(1, commands.indexBinds);

    // A new command buffer or pass has none of the binds.
    ClearAppliedState(applied, draw);
    ASSERT_TRUE(Record({{0x801, 0, 32}}, {0x901, 48, 0}, 4, range));
    // The same arguments as the draw before: only the cleared record makes this bind necessary.
    // Skipping it would draw from an index buffer the new command buffer has not been given.
    EXPECT_EQ(1, commands.indexBinds);
    EXPECT_EQ(48u, commands.indexOffset);
    EXPECT_EQ(VK_INDEX_TYPE_UINT32, commands.indexType);
}

TEST_F(VulkanDrawRanges, ADrawWithoutAPipelineLeavesTheIndexBufferOwed)
{
    s_Pipeline = 0;
    // The failed draw returns before it writes the index buffer into the applied record. Had it
    // noted 0x900 there, the next draw would skip a bind that was never recorded.
    EXPECT_FALSE(Record({{0x801, 0, 32}}, {0x900, 0, 0}, 2, {Range(0, 0, 6, 0, 0, 4, 1)}));
    s_Pipeline = 0x7001;
    ASSERT_TRUE(Record({{0x801, 0, 32}}, {0x900, 0, 0}, 2, {Range(0, 0, 6, 0, 0, 4, 1)}));
    EXPECT_EQ(1, commands.indexBinds);
}

TEST_F(VulkanDrawRanges, ADeviceKeepingBoundStreamsBindsOnlyStreamsTheCommandBufferLacks)
{
    const std::vector<DrawBuffersRange> range = {Range(0, 0, 6, 0, 0, 4, 1)};
    // Does the work of the fixture's Record with keepsBoundStreams set, and always with the same
    // index buffer and range, so the streams are all that differs between draws.
    auto record = [&](const std::vector<VKDrawStream>& streams) {
        commands = Commands();
        VKDrawRecording recording = {kCommands, nullptr, &draw, &applied, {ScriptedPipeline, nullptr}, nullptr, nullptr, &stats};
        recording.keepsBoundStreams = true;
        return RecordDrawRanges(recording, streams.data(), uint32_t(streams.size()), nullptr, {0x900, 0, 0}, 2, range.data(),
            int32_t(range.size()));
    };
    struct Case
    {
        const char* what;
        std::vector<VKDrawStream> streams;
        // What the draw binds (empty: nothing).
        std::vector<uint64_t> boundBuffers;
        std::vector<uint64_t> boundOffsets;
    };
    // In order, each case after the state the one before it left.
    const Case cases[] = {
        {"the first draw binds its streams", {{0x801, 0, 32}, {0x802, 16, 8}}, {0x801, 0x802}, {0, 16}},
        {"the same streams again", {{0x801, 0, 32}, {0x802, 16, 8}}, {}, {}},
        {"a stride alone changed (it is the pipeline's)", {{0x801, 0, 16}, {0x802, 16, 4}}, {}, {}},
        {"the first streams of those bound", {{0x801, 0, 32}}, {}, {}},
        {"a second stream's offset moved", {{0x801, 0, 32}, {0x802, 48, 8}}, {0x801, 0x802}, {0, 48}},
        {"another buffer in the first stream", {{0x803, 0, 32}, {0x802, 48, 8}}, {0x803, 0x802}, {0, 48}},
        {"fewer streams bound anew", {{0x801, 0, 32}}, {0x801}, {0}},
        {"then more than the command buffer is known to have", {{0x801, 0, 32}, {0x802, 48, 8}}, {0x801, 0x802}, {0, 48}},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(record(c.streams)) << c.what;
        // One stream that differs has all of them bound again from binding 0, as with the moved
        // offset, where 0x801 is unchanged but bound too. Drawing with just the first of two bound
        // streams binds nothing and leaves both known. Binding 0x801 alone lowers the known count
        // to 1, so the following two streams are bound anew although 0x802 at 48 was bound before.
        EXPECT_EQ(c.boundBuffers, commands.vertexBuffers) << c.what;
        EXPECT_EQ(c.boundOffsets, commands.vertexOffsets) << c.what;
        // Skipping the bind must not skip the draw.
        ASSERT_EQ(1u, commands.draws.size()) << c.what;
    }

    // A draw without a pipeline binds nothing and leaves the record as it was.
    s_Pipeline = 0;
    // Stream 0x804 differs from what is bound, so it would have been bound had there been a
    // pipeline.
    EXPECT_FALSE(record({{0x804, 0, 32}}));
    EXPECT_TRUE(commands.vertexBuffers.empty());
    s_Pipeline = 0x7001;
    // These are the streams the last case left bound. They need no bind only because the failed
    // draw did not write 0x804 into the applied record.
    ASSERT_TRUE(record({{0x801, 0, 32}, {0x802, 48, 8}}));
    EXPECT_TRUE(commands.vertexBuffers.empty());

    // A new command buffer or pass has none of the binds.
    ClearAppliedState(applied, draw);
    // The same streams once more, bound this time because the cleared record knows of none: two
    // streams are more than a known count of 0.
    ASSERT_TRUE(record({{0x801, 0, 32}, {0x802, 48, 8}}));
    EXPECT_EQ((std::vector<uint64_t>{0x801, 0x802}), commands.vertexBuffers);
}
