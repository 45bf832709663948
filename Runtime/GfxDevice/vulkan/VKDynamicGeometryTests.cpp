// The Vulkan dynamic geometry buffer on the fake driver: chunk records in pages of 64, NewFrame
// emptying only the tables of the frame it ends, chunks drawn from their ring allocations with
// default streams for missing channels, the ring settling on a small cycle over many frames, and
// on lavapipe, chunks drawn through the applied draw state.
#include "Runtime/GfxDevice/vulkan/VKDynamicGeometry.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKApplyDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDrawRanges.h"
#include "Runtime/GfxDevice/vulkan/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKLavapipeTargetTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineMap.h"
#include "Runtime/GfxDevice/vulkan/VKTestShaders.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRingTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKVertexDeclaration.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/VertexChannels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Checks the buffer from two sides. Most tests run on a fake driver with ScriptedDevice as the
// drawing device, which notes every range draw and default stream request for comparison with the
// chunk records. The record tables are process-wide, so the expected counts rely on each test's
// own buffer having emptied them in its destructor. The last test replaces the scripted device
// with real command recording, submits the work and judges the result by the pixels read back.
const VkPhysicalDevice kPhysicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);
// Given out only by DefaultStream, so a recorded stream with this buffer is recognisable as a
// default one.
constexpr uint64_t kDefaultDataBuffer = 0xDEF0;

// Holds copies because the streams passed to the callback live in a local array of DrawChunkRanges
// and end with the call.
struct DrawCall
{
    std::vector<VKDrawStream> streams;
    VKDrawStream indices;
    uint32_t indexSize;
    std::vector<DrawBuffersRange> ranges;
    uint32_t channelMask;
};

// Its functions are static because the device struct holds plain function pointers; `context`
// carries the object.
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
        // The offset depends on the channel, so streams of different channels differ: channel 2
        // would start at byte 512.
        return {kDefaultDataBuffer, channel * 256u, 4};
    }
};

// Serves both as the channels a program reads and as the channels a chunk's layout contains.
constexpr uint32_t kPositionOnly = 1u << kShaderChannelVertex;

class VulkanDynamicGeometry : public UploadRingTest
{
protected:
    VKDynamicGeometryDevice Device()
    {
        // Mask 0xFF offers defaults for all eight channels the buffer can pass on. The pointers
        // lead to fixture members, which outlive a buffer local to a test.
        return {ScriptedDevice::DrawRanges, ScriptedDevice::DefaultStream, &device, 0xFF, &stats};
    }
    // A handle made by hand, so a test can choose id and stamp and call GetChunkRecord without
    // allocating any chunk memory.
    DynamicGeometryChunk Chunk(int32_t id, uint32_t stamp) { return {nullptr, nullptr, id, stamp}; }

    // Declared before the ring, which keeps a pointer to it, so it is also destroyed after the
    // ring.
    VKBufferManager manager{kPhysicalDevice, kDevice};
    VKUploadRing ring{&manager, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT, 4096, false, 16,
        VKUploadRing::kVertexRing, nullptr};
    ScriptedDevice device;
    VKDynamicGeometryStats stats;
};
}

TEST_F(VulkanDynamicGeometry, RecordsGrowInPagesOf64AndStayPutWhileMoreAreAdded)
{
    VKDynamicGeometryBuffer buffer(&ring, 1, Device());
    EXPECT_EQ(nullptr, buffer.GetChunkRecord(Chunk(130, 0), false));
    // A negative id has no record even when creation is asked for.
    EXPECT_EQ(nullptr, buffer.GetChunkRecord(Chunk(-1, 0), true));
    VKDynamicChunkInfo* first = buffer.GetChunkRecord(Chunk(3, 0), true);
    ASSERT_NE(nullptr, first);
    // A mark to be found again later: growth must neither move nor clear this record.
    first->vertexCount = 11;
    // The table holds 4 records here, so this call adds 4 to 130. That makes 131 records, and 131
    // over 64 rounds up to 3 pages.
    VKDynamicChunkInfo* last = buffer.GetChunkRecord(Chunk(130, 0), true);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(-1, last->topology);
    EXPECT_EQ(nullptr, last->vertexAllocation.mapped);
    EXPECT_EQ(131u, VKDynamicGeometryBuffer::GetRecordCountForTests(0));
    EXPECT_EQ(3u, VKDynamicGeometryBuffer::GetPageCountForTests(0));
    EXPECT_EQ(first, buffer.GetChunkRecord(Chunk(3, 0), false));
    EXPECT_EQ(11u, first->vertexCount);
    // Stamp 0 leads to table 0, so the other two must still be empty.
    EXPECT_EQ(0u, VKDynamicGeometryBuffer::GetRecordCountForTests(1));
    EXPECT_EQ(0u, VKDynamicGeometryBuffer::GetRecordCountForTests(2));
}

// Threads filling chunks at once (the render thread and graphics jobs) grow the table together:
// every record is made once, and the one a thread got earlier stays where it was.
TEST_F(VulkanDynamicGeometry, RecordsMadeFromSeveralThreadsStayPut)
{
    VKDynamicGeometryBuffer buffer(&ring, 1, Device());
    constexpr int kThreads = 4;
    constexpr int32_t kPerThread = 200;
    // Sized before the threads start; each thread then appends only to its own inner vector, which
    // needs no lock.
    std::vector<std::vector<VKDynamicChunkInfo*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int32_t i = 0; i < kPerThread; ++i)
            {
                // Ids interleave, thread 1 asking for 1, 5, 9 and so on, so all threads compete to
                // grow the same pages.
                VKDynamicChunkInfo* record = buffer.GetChunkRecord(Chunk(i * kThreads + t, 0), true);
                // Written without a lock, which works because each id belongs to exactly one
                // thread.
                record->vertexCount = uint32_t(i * kThreads + t);
                seen[t].push_back(record);
            }
        });
    // The checks below read what the threads wrote, so all of them must have finished.
    for (std::thread& thread : threads)
        thread.join();
    // 800 ids give exactly 800 records; growing twice for one id would show here as a higher
    // count.
    EXPECT_EQ(uint32_t(kThreads * kPerThread), VKDynamicGeometryBuffer::GetRecordCountForTests(0));
    for (int t = 0; t < kThreads; ++t)
        for (int32_t i = 0; i < kPerThread; ++i)
        {
            const int32_t id = i * kThreads + t;
            ASSERT_EQ(seen[t][size_t(i)], buffer.GetChunkRecord(Chunk(id, 0), false)) << id;
            EXPECT_EQ(uint32_t(id), seen[t][size_t(i)]->vertexCount);
        }
}

TEST_F(VulkanDynamicGeometry, NewFrameEmptiesItsParityAndTheRenderSideOnly)
{
    VKDynamicGeometryBuffer buffer(&ring, 1, Device());
    // Stamp 2 is even and goes to table 0, stamp 3 to table 1, and the render side bit sends the
    // third to table 2. Id 4 makes five records in each.
    ASSERT_NE(nullptr, buffer.GetChunkRecord(Chunk(4, 2), true));
    ASSERT_NE(nullptr, buffer.GetChunkRecord(Chunk(4, 3), true));
    ASSERT_NE(nullptr, buffer.GetChunkRecord(Chunk(4, 3 | kDynamicChunkRenderSideBit), true));
    buffer.NewFrame(3);
    EXPECT_EQ(5u, VKDynamicGeometryBuffer::GetRecordCountForTests(0));
    EXPECT_EQ(0u, VKDynamicGeometryBuffer::GetRecordCountForTests(1));
    EXPECT_EQ(0u, VKDynamicGeometryBuffer::GetRecordCountForTests(2));
    EXPECT_EQ(1u, VKDynamicGeometryBuffer::GetPageCountForTests(1)) << "pages stay for the next frames";
    // The page is still there, but with a count of 0 index 4 lies beyond the live records.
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
        // Zero makes the chunk unindexed, which moves the range's start from baseVertex to
        // firstVertex.
        uint32_t maxIndices;
        uint32_t channelMask;
        // The chunk's own stream plus one for each channel the program reads and the layout lacks.
        uint32_t streams;
    };
    const Case cases[] = {
        {"positions only", 0, kPositionOnly, 1},
        {"colour missing", 0, kPositionOnly | (1u << kShaderChannelColor), 2},
        {"indexed, colour and first uv missing", 6, kPositionOnly | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0), 3},
    };
    for (const Case& c : cases)
    {
        // The device outlives each case, so its notes are emptied to leave exactly one draw to
        // look at.
        device.draws.clear();
        device.defaultVertexCounts.clear();
        DynamicGeometryChunk chunk = buffer.NewChunkHandle();
        // Vertices of 16 bytes, at most 8 of them, and indices of 2 bytes.
        ASSERT_TRUE(buffer.GetChunk(16, 8, 2, c.maxIndices, kPrimitiveTriangles, chunk)) << c.what;
        ASSERT_NE(nullptr, chunk.vertices);
        std::memset(chunk.vertices, 0, 16 * 8);
        if (c.maxIndices != 0)
            std::memset(chunk.indices, 0, 2 * c.maxIndices);
        buffer.ReleaseChunk(chunk, 8, c.maxIndices);
        // Starts in bytes: 20 bytes is two whole vertices of 16.
        const DynamicChunkRange range = {16, 20, 6, 2, 4, c.maxIndices};
        // The start of 20 bytes becomes vertex 2, and with 6 vertices the range ends at 8, the
        // count asked of each default stream.
        buffer.DrawChunk(chunk, c.channelMask, kPositionOnly, nullptr, &range, 1);
        ASSERT_EQ(1u, device.draws.size()) << c.what;
        const DrawCall& draw = device.draws[0];
        // Can be looked up after the draw because no NewFrame has emptied the table.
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
            // Unlike the vertex start, the index start stays in bytes all the way to the device.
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
    // With a null ring the buffer can be built, but AllocateVertexMemory returns null, and
    // GetChunk must report that and leave no pointers behind.
    VKDynamicGeometryBuffer buffer(nullptr, 1, Device());
    DynamicGeometryChunk chunk = buffer.NewChunkHandle();
    EXPECT_FALSE(buffer.GetChunk(16, 8, 2, 6, kPrimitiveTriangles, chunk));
    EXPECT_EQ(nullptr, chunk.vertices);
    EXPECT_EQ(nullptr, chunk.indices);
}

// Allocations count only while the frame is measured, each kind with its bytes; a chunk without
// indices allocates vertices alone.
TEST_F(VulkanDynamicGeometry, AllocationsCountOnlyWhileStatisticsAreOn)
{
    VKDynamicGeometryBuffer buffer(&ring, 1, Device());
    // Returns nothing because ASSERT_TRUE needs a void function; a failure leaves the lambda, not
    // the test.
    const auto fill = [&](uint32_t maxIndices) {
        DynamicGeometryChunk chunk = buffer.NewChunkHandle();
        ASSERT_TRUE(buffer.GetChunk(16, 8, 2, maxIndices, kPrimitiveTriangles, chunk));
        buffer.ReleaseChunk(chunk, 8, maxIndices);
    };
    // Statistics start switched off, so this chunk must leave no trace in the counters.
    fill(6);
    EXPECT_EQ(0u, stats.vertexAllocations.load());
    EXPECT_EQ(0u, stats.indexAllocations.load());

    stats.enabled = true;
    fill(6);
    // Together with the chunk before it this gives two vertex allocations of 128 bytes, but only
    // one index allocation of 12 bytes.
    fill(0);
    EXPECT_EQ(2u, stats.vertexAllocations.load());
    EXPECT_EQ(2u * 16u * 8u, stats.vertexBytes.load());
    EXPECT_EQ(1u, stats.indexAllocations.load());
    EXPECT_EQ(6u * 2u, stats.indexBytes.load());

    stats.ResetCounters();
    EXPECT_TRUE(stats.enabled.load());
    EXPECT_EQ(0u, stats.vertexAllocations.load());
    EXPECT_EQ(0u, stats.indexBytes.load());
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
        // Set before the frame's chunks are allocated, because each allocation is tagged with the
        // value current at that moment.
        buffer.SetFenceValue(fence);
        for (int i = 0; i < 3; ++i)
        {
            DynamicGeometryChunk chunk = buffer.NewChunkHandle();
            // 1024 bytes of vertices and 192 of indices, so three chunks take 3648 bytes a frame.
            ASSERT_TRUE(buffer.GetChunk(16, 64, 2, 96, kPrimitiveTriangles, chunk)) << frame;
            std::memset(chunk.vertices, 0, 16 * 64);
            buffer.ReleaseChunk(chunk, 64, 96);
            // With no ranges given the chunk still yields one draw, hence 180 draws over 60
            // frames.
            buffer.DrawChunk(chunk, kPositionOnly, kPositionOnly, nullptr, nullptr, 0);
        }
        buffer.NewFrame(int32_t(AdvanceDynamicGeometryFrame()));
        ++fence;
        // Completion trails the frame just recorded by one: after the frame tagged 5, fence is 6
        // and 4 counts as completed, so that frame's memory is still in use.
        VKFence::SetCompletedValueForTests(fence > 2 ? fence - 2 : 0);
        // Taken once the ring has had time to settle. The count must be the same after the 49
        // remaining frames.
        if (frame == 10)
            createdAfterWarmUp = driver.buffersCreated;
        // Without the reset in NewFrame the counts would keep climbing past three.
        EXPECT_LE(VKDynamicGeometryBuffer::GetRecordCountForTests(0), 3u);
        EXPECT_LE(VKDynamicGeometryBuffer::GetRecordCountForTests(1), 3u);
    }
    EXPECT_EQ(180u, device.draws.size());
    EXPECT_EQ(createdAfterWarmUp, driver.buffersCreated);
    EXPECT_LE(driver.buffersCreated, 4);
    // The loop raises fence after its last SetFenceValue, so the buffer holds one less.
    EXPECT_EQ(fence - 1, buffer.GetFenceValue());
}

namespace
{
// Returns null for an unknown name, so callers must check before using the shader.
const VKTestShader* FindTestShader(const char* name)
{
    for (const VKTestShader& shader : kVKTestShaders)
        if (std::strcmp(shader.name, name) == 0)
            return &shader;
    return nullptr;
}

// The device's range drawing as the lavapipe draw does it: the draw recorded through the
// applied draw state.
struct LavapipeDraw
{
    // The test fills this struct by position, so the order of the members matters.
    VKDrawRecording recording;
    // The declaration passed to DrawRanges is ignored and this one used instead, which lets the
    // test give DrawChunk a null declaration.
    const VKVertexDeclaration* layout;
    int skipped;

    static void DrawRanges(void* context, const VKDrawStream* streams, uint32_t streamCount, const VKDrawStream& indices,
        uint32_t indexSize, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration*, uint32_t)
    {
        LavapipeDraw& self = *static_cast<LavapipeDraw*>(context);
        // A refused draw is counted, so the test can tell it apart from a draw that ran but gave
        // wrong pixels.
        if (!RecordDrawRanges(self.recording, streams, streamCount, self.layout, indices, indexSize, ranges, rangeCount))
            ++self.skipped;
    }
};

// Answers pipeline requests from a fixed program and device state. The GpuProgramVK argument goes
// unused, so the key may carry a made-up pointer.
struct MapPipelines
{
    VKPipelineMap* map;
    const VKPipelineProgram* program;
    const VKPipelineDeviceState* device;
    static VkPipeline Get(void* context, GpuProgramVK*, const VKPipelineKey& key)
    {
        const MapPipelines& self = *static_cast<const MapPipelines*>(context);
        return self.map->GetGraphicsPipeline(key, *self.program, *self.device);
    }
};
}

// A full-target triangle from a dynamic geometry chunk, drawn twice through the recorded draw
// ranges and the applied draw state: left half by the first scissor, the top-right quarter by the second; the rest keeps the
// clear colour.
TEST(VulkanLavapipe, DynamicGeometryChunksDrawThroughTheAppliedDrawState)
{
    LavapipeTestHarness harness;
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* vulkan = InitializeVulkanContext();
    ASSERT_NE(nullptr, vulkan);
    // Needs the instance, so it can only follow the creation of the context.
    harness.AttachCallback(vulkan->instance);
    const VkDevice device = vulkan->device;
    constexpr uint32_t kSize = 64;
    {
        // The inner scope destroys the manager, caches and rings while the device still exists,
        // before DestroyVulkanContext below.
        VKBufferManager manager(vulkan->physicalDevice, device);
        VKFramebufferCache framebuffers(device);
        RenderPassCache passes(device);
        const VKImageCreationContext creation = {device, &manager.GetMemoryProperties(), &manager.GetSubAllocator(), nullptr, &framebuffers};
        VKImage* image = CreateColorTargetImage(creation, device, kSize, kSize);
        ASSERT_NE(nullptr, image);
        VKBufferResource* readBack = CreateColorReadBackBuffer(manager, kSize, kSize);
        ASSERT_NE(nullptr, readBack);

        // The variant stages: a triangle over the whole target from the vertex index, red by its
        // specialization constant.
        const VKTestShader* vertexCode = FindTestShader("Variant_vert_plain");
        const VKTestShader* fragmentCode = FindTestShader("Variant_frag_plain");
        ASSERT_TRUE(vertexCode != nullptr && fragmentCode != nullptr);
        RedVariantProgram variant;
        // A fatal failure inside Build only returns from Build; the wrapper stops this test as
        // well.
        ASSERT_NO_FATAL_FAILURE(variant.Build(device, vertexCode, fragmentCode));
        VKPipelineDeviceState deviceState = LavapipePipelineDeviceState(vulkan->physicalDevice, device, &passes);
        VKPipelineMap map;
        MapPipelines source = {&map, &variant.program, &deviceState};
        ChannelInfo channels[kShaderChannelCount] = {};
        // Three floats take 12 bytes of the 16-byte vertex stride used for the chunks below.
        channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        VKVertexDeclaration* layout = CreateVKVertexDeclaration(channels);

        VKCommandRecorder recorder(device, vulkan->queueFamilyIndex, true);
        recorder.Reset(1);
        recorder.Begin(kVKRecordPrimary, 0, 0, 0);
        // The image has to be in the attachment layout before the render pass draws to it.
        image->Transition(&recorder, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        RenderSurfaceBase surface = {};
        ScriptedAttachmentSurface target(image, image->mainView);
        VKAttachmentSurface* surfaces[] = {&target};
        RenderPassSetup setup;
        SetUpLoadedColorTarget(setup, &surface);
        const VKViewportState fullTarget = {0, 0, int32_t(kSize), int32_t(kSize)};
        RenderTargetState targetState(&framebuffers, &passes, &fullTarget, false);
        targetState.SetRenderTargets(&recorder, setup, surfaces);
        // Green, against red triangles, shows which pixels no draw has touched.
        const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        // The clear is handed over before the pass begins, so it is in place ahead of both draws.
        ASSERT_TRUE(targetState.TakeClear(kVKClearColor, green, 1.0f, 0));
        targetState.BeginRenderPass(&recorder);
        ASSERT_NE(VK_NULL_HANDLE, targetState.GetRenderPass());

        VKUploadRing constants(&manager, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 64 * 1024, false, 256, VKUploadRing::kConstantRing, nullptr);
        VKUploadRing vertices(&manager, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT, 64 * 1024, false, 16,
            VKUploadRing::kVertexRing, nullptr);
        VKDrawState draw(&constants, 256, false);
        draw.GetPipelineState().key.program = reinterpret_cast<GpuProgramVK*>(uintptr_t(0x1000));
        draw.SetViewport({0, 0, int32_t(kSize), int32_t(kSize)});
        draw.ReapplyViewportAndScissor({false, int32_t(kSize)}, targetState.GetKey());
        VKPipelineStateRecord applied;
        applied.Reset();
        GfxDeviceStats stats;
        stats.ResetCounters();
        LavapipeDraw drawer = {{recorder.GetCommandBuffer(), &recorder, &draw, &applied, {MapPipelines::Get, &source}, nullptr, nullptr, &stats},
            layout, 0};
        // Mask 0 and no default stream function mean each draw has the chunk's stream alone, and
        // null stats count nothing. The buffer keeps a pointer to drawer, which is declared
        // earlier and so outlives it.
        VKDynamicGeometryBuffer buffer(&vertices, 1, {LavapipeDraw::DrawRanges, nullptr, &drawer, 0, nullptr});

        // On the 64-pixel target the first covers x 0 to 32 at full height, the second x 32 to 64
        // in the top 32 rows.
        const RectInt scissors[] = {{0, 0, int32_t(kSize / 2), int32_t(kSize)}, {int32_t(kSize / 2), 0, int32_t(kSize / 2), int32_t(kSize / 2)}};
        for (const RectInt& scissor : scissors)
        {
            // Set before the draw because the scissor is applied when the draw is recorded.
            draw.SetScissorRect(scissor);
            DynamicGeometryChunk chunk = buffer.NewChunkHandle();
            ASSERT_TRUE(buffer.GetChunk(16, 3, 2, 0, kPrimitiveTriangles, chunk));
            // Zeros are enough: the shader takes its positions from the vertex index, so the chunk
            // only has to supply three vertices.
            std::memset(chunk.vertices, 0, 16 * 3);
            buffer.ReleaseChunk(chunk, 3, 0);
            buffer.DrawChunk(chunk, 1u << kShaderChannelVertex, 1u << kShaderChannelVertex, nullptr, nullptr, 0);
        }
        EXPECT_EQ(0, drawer.skipped);
        EXPECT_EQ(2, stats.drawCalls);
        EXPECT_EQ(2, stats.triangles);
        EXPECT_EQ(6, stats.vertices);
        // The scissor differs between the draws, yet must not lead to a second pipeline.
        EXPECT_EQ(1u, map.GetEntryCount()) << "both draws share the key's pipeline";
        // The pass has to end before the read-back, as Vulkan allows no image copy inside a render
        // pass.
        targetState.EndPass(&recorder, false, -1, 0);
        // Must come before the submit, so that the GPU sees the vertex bytes written through the
        // mapping.
        vertices.FlushAndRecordCopies(&recorder);
        RecordColorTargetReadBack(&recorder, image, readBack, kSize, kSize);
        SubmitAndWait(*vulkan, recorder.End());
        // SubmitAndWait can fail fatally without leaving this function, and the buffer would then
        // hold no result worth reading.
        ASSERT_FALSE(HasFatalFailure());
        // Memory that is not host coherent must be invalidated before the CPU can rely on seeing
        // what the GPU wrote.
        if (!readBack->IsHostCoherent())
            InvalidateMappedRange(device, &readBack->GetMemoryBlock(), 0, VK_WHOLE_SIZE);

        const uint8_t* pixels = static_cast<const uint8_t*>(readBack->GetMappedPointer());
        const int wrong = CountPixelsOffRedLeftAndTopOverGreen(pixels, kSize);
        EXPECT_EQ(0, wrong) << "first pixel " << int(pixels[0]) << " " << int(pixels[1]) << " " << int(pixels[2]);

        // The submit has been waited for, so the GPU no longer uses these objects and they can be
        // destroyed at once.
        map.DestroyPipelines(device);
        KAVRI_DELETE(layout, kMemGfxDevice);
        variant.Destroy(device);
        VKResource::DestroyResourceNow(readBack);
        VKResource::DestroyResourceNow(image);
    }
    // Goes before the context is destroyed, since the callback was attached to its instance.
    harness.DetachCallback();
    DestroyVulkanContext();
}
