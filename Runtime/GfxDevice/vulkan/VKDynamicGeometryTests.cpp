// The Vulkan dynamic geometry buffer on the fake driver: chunk records in pages of 64, NewFrame
// emptying only the tables of the frame it ends, chunks drawn from their ring allocations with
// default streams for missing channels, and the ring settling on a small cycle over many frames.
#include "Runtime/GfxDevice/vulkan/VKDynamicGeometry.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRingTestSupport.h"
#include "Runtime/Meshes/VertexChannels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
const VkPhysicalDevice kPhysicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);
constexpr uint64_t kDefaultDataBuffer = 0xDEF0;

struct DrawCall
{
    std::vector<VKDrawStream> streams;
    VKDrawStream indices;
    uint32_t indexSize;
    std::vector<DrawBuffersRange> ranges;
    uint32_t channelMask;
};

struct ScriptedDevice
{
    std::vector<DrawCall> draws;
    std::vector<uint32_t> defaultVertexCounts;

    static void DrawRanges(void* context, const VKDrawStream* streams, uint32_t streamCount, const VKDrawStream& indices,
        uint32_t indexSize, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration*, uint32_t channelMask)
    {
        static_cast<ScriptedDevice*>(context)->draws.push_back({std::vector<VKDrawStream>(streams, streams + streamCount), indices,
            indexSize, std::vector<DrawBuffersRange>(ranges, ranges + rangeCount), channelMask});
    }
    static VKDrawStream DefaultStream(void* context, uint32_t channel, uint32_t vertexCount)
    {
        static_cast<ScriptedDevice*>(context)->defaultVertexCounts.push_back(vertexCount);
        return {kDefaultDataBuffer, channel * 256u, 4};
    }
};

constexpr uint32_t kPositionOnly = 1u << kShaderChannelVertex;

class VulkanDynamicGeometry : public UploadRingTest
{
protected:
    VKDynamicGeometryDevice Device()
    {
        return {ScriptedDevice::DrawRanges, ScriptedDevice::DefaultStream, &device, 0xFF};
    }
    DynamicGeometryChunk Chunk(int32_t id, uint32_t stamp) { return {nullptr, nullptr, id, stamp}; }

    VKBufferManager manager{kPhysicalDevice, kDevice};
    VKUploadRing ring{&manager, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT, 4096, false, 16,
        VKUploadRing::kVertexRing, nullptr};
    ScriptedDevice device;
};
}

TEST_F(VulkanDynamicGeometry, RecordsGrowInPagesOf64AndStayPutWhileMoreAreAdded)
{
    VKDynamicGeometryBuffer buffer(&ring, 1, Device());
    EXPECT_EQ(nullptr, buffer.GetChunkRecord(Chunk(130, 0), false));
    EXPECT_EQ(nullptr, buffer.GetChunkRecord(Chunk(-1, 0), true));
    VKDynamicChunkInfo* first = buffer.GetChunkRecord(Chunk(3, 0), true);
    ASSERT_NE(nullptr, first);
    first->vertexCount = 11;
    VKDynamicChunkInfo* last = buffer.GetChunkRecord(Chunk(130, 0), true);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(-1, last->topology);
    EXPECT_EQ(nullptr, last->vertexAllocation.mapped);
    EXPECT_EQ(131u, VKDynamicGeometryBuffer::GetRecordCountForTests(0));
    EXPECT_EQ(3u, VKDynamicGeometryBuffer::GetPageCountForTests(0));
    EXPECT_EQ(first, buffer.GetChunkRecord(Chunk(3, 0), false));
    EXPECT_EQ(11u, first->vertexCount);
    EXPECT_EQ(0u, VKDynamicGeometryBuffer::GetRecordCountForTests(1));
    EXPECT_EQ(0u, VKDynamicGeometryBuffer::GetRecordCountForTests(2));
}

TEST_F(VulkanDynamicGeometry, NewFrameEmptiesItsParityAndTheRenderSideOnly)
{
    VKDynamicGeometryBuffer buffer(&ring, 1, Device());
    ASSERT_NE(nullptr, buffer.GetChunkRecord(Chunk(4, 2), true));
    ASSERT_NE(nullptr, buffer.GetChunkRecord(Chunk(4, 3), true));
    ASSERT_NE(nullptr, buffer.GetChunkRecord(Chunk(4, 3 | kDynamicChunkRenderSideBit), true));
    buffer.NewFrame(3);
    EXPECT_EQ(5u, VKDynamicGeometryBuffer::GetRecordCountForTests(0));
    EXPECT_EQ(0u, VKDynamicGeometryBuffer::GetRecordCountForTests(1));
    EXPECT_EQ(0u, VKDynamicGeometryBuffer::GetRecordCountForTests(2));
    EXPECT_EQ(1u, VKDynamicGeometryBuffer::GetPageCountForTests(1)) << "pages stay for the next frames";
    EXPECT_EQ(nullptr, buffer.GetChunkRecord(Chunk(4, 3), false));
    // A record made again is fresh.
    VKDynamicChunkInfo* again = buffer.GetChunkRecord(Chunk(0, 3), true);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(-1, again->topology);
}

TEST_F(VulkanDynamicGeometry, ChunksDrawFromTheirAllocationsWithDefaultsForMissingChannels)
{
    VKDynamicGeometryBuffer buffer(&ring, 1, Device());
    struct Case
    {
        const char* what;
        uint32_t maxIndices;
        uint32_t channelMask;
        uint32_t streams;
    };
    const Case cases[] = {
        {"positions only", 0, kPositionOnly, 1},
        {"colour missing", 0, kPositionOnly | (1u << kShaderChannelColor), 2},
        {"indexed, colour and first uv missing", 6, kPositionOnly | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0), 3},
    };
    for (const Case& c : cases)
    {
        device.draws.clear();
        device.defaultVertexCounts.clear();
        DynamicGeometryChunk chunk = buffer.NewChunkHandle();
        ASSERT_TRUE(buffer.GetChunk(16, 8, 2, c.maxIndices, kPrimitiveTriangles, chunk)) << c.what;
        ASSERT_NE(nullptr, chunk.vertices);
        std::memset(chunk.vertices, 0, 16 * 8);
        if (c.maxIndices != 0)
            std::memset(chunk.indices, 0, 2 * c.maxIndices);
        buffer.ReleaseChunk(chunk, 8, c.maxIndices);
        // Starts in bytes: 20 bytes is two whole vertices of 16.
        const DynamicChunkRange range = {16, 20, 6, 2, 4, c.maxIndices};
        buffer.DrawChunk(chunk, c.channelMask, kPositionOnly, nullptr, &range, 1);
        ASSERT_EQ(1u, device.draws.size()) << c.what;
        const DrawCall& draw = device.draws[0];
        const VKDynamicChunkInfo* info = buffer.GetChunkRecord(chunk, false);
        ASSERT_EQ(c.streams, draw.streams.size()) << c.what;
        EXPECT_EQ(info->vertexAllocation.buffer, draw.streams[0].buffer);
        EXPECT_EQ(info->vertexAllocation.offset, draw.streams[0].offset);
        EXPECT_EQ(16u, draw.streams[0].stride);
        for (size_t s = 1; s < draw.streams.size(); ++s)
            EXPECT_EQ(kDefaultDataBuffer, draw.streams[s].buffer) << c.what;
        ASSERT_EQ(1u, draw.ranges.size());
        if (c.maxIndices != 0)
        {
            EXPECT_EQ(2u, draw.indexSize);
            EXPECT_EQ(info->indexAllocation.buffer, draw.indices.buffer);
            EXPECT_EQ(info->indexAllocation.offset, draw.indices.offset);
            EXPECT_EQ(2u, draw.ranges[0].baseVertex);
            EXPECT_EQ(4u, draw.ranges[0].firstIndexByte);
        }
        else
        {
            EXPECT_EQ(0u, draw.indexSize);
            EXPECT_EQ(2u, draw.ranges[0].firstVertex);
        }
        // The defaults cover every vertex the range reaches.
        for (uint32_t count : device.defaultVertexCounts)
            EXPECT_EQ(8u, count) << c.what;
    }
}

TEST_F(VulkanDynamicGeometry, WithoutRingMemoryAChunkIsRefused)
{
    VKDynamicGeometryBuffer buffer(nullptr, 1, Device());
    DynamicGeometryChunk chunk = buffer.NewChunkHandle();
    EXPECT_FALSE(buffer.GetChunk(16, 8, 2, 6, kPrimitiveTriangles, chunk));
    EXPECT_EQ(nullptr, chunk.vertices);
    EXPECT_EQ(nullptr, chunk.indices);
}

// Three chunks a frame with two frames in flight: once the GPU keeps up, the ring reuses the
// chunks it retired and no buffer is created any more; the record tables stay at three.
TEST_F(VulkanDynamicGeometry, FramesSettleOnASmallCycleOfRingChunks)
{
    VKDynamicGeometryBuffer buffer(&ring, 1, Device());
    int createdAfterWarmUp = -1;
    uint64_t fence = 1;
    for (int frame = 0; frame < 60; ++frame)
    {
        buffer.SetFenceValue(fence);
        for (int i = 0; i < 3; ++i)
        {
            DynamicGeometryChunk chunk = buffer.NewChunkHandle();
            ASSERT_TRUE(buffer.GetChunk(16, 64, 2, 96, kPrimitiveTriangles, chunk)) << frame;
            std::memset(chunk.vertices, 0, 16 * 64);
            buffer.ReleaseChunk(chunk, 64, 96);
            buffer.DrawChunk(chunk, kPositionOnly, kPositionOnly, nullptr, nullptr, 0);
        }
        buffer.NewFrame(int32_t(AdvanceDynamicGeometryFrame()));
        ++fence;
        VKFence::SetCompletedValueForTests(fence > 2 ? fence - 2 : 0);
        if (frame == 10)
            createdAfterWarmUp = driver.buffersCreated;
        EXPECT_LE(VKDynamicGeometryBuffer::GetRecordCountForTests(0), 3u);
        EXPECT_LE(VKDynamicGeometryBuffer::GetRecordCountForTests(1), 3u);
    }
    EXPECT_EQ(180u, device.draws.size());
    EXPECT_EQ(createdAfterWarmUp, driver.buffersCreated);
    EXPECT_LE(driver.buffersCreated, 4);
    EXPECT_EQ(fence - 1, buffer.GetFenceValue());
}
