// The dynamic geometry buffer over device buffers, on the recording device: chunk handles per
// frame, quad emulation, range conversion and the buffer sizing of both modes.
#include "Runtime/GfxDevice/PooledDynamicGeometryBuffer.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Keeps the arguments of each draw for the tests to inspect, on top of what the recording base
// class does with the call.
class RangeRecordingDevice : public RecordingGfxDevice
{
public:
    struct Draw
    {
        GfxBuffer* indexBuffer;
        int32_t indexSize;
        GfxBuffer* vertexBuffer;
        uint32_t stride;
        std::vector<DrawBuffersRange> ranges;
    };

    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override
    {
        RecordingGfxDevice::DrawBuffers(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration, channelMask);
        // The ranges are copied because the array belongs to the caller and may be gone or changed
        // by the time a test looks. Without streams, the buffer and stride are recorded as null
        // and 0.
        draws.push_back(Draw{indexBuffer, indexSize, streamCount > 0 ? streams[0].buffer : nullptr, streamCount > 0 ? streams[0].stride : 0,
            std::vector<DrawBuffersRange>(ranges, ranges + rangeCount)});
    }

    std::vector<Draw> draws;
};

class PooledDynamicGeometryBufferTest : public testing::Test
{
protected:
    // Lets the device hand out writable memory and turns native quads off, so that quad chunks go
    // through the conversion. The capability is global, so its old value is kept for TearDown to
    // restore.
    void SetUp() override
    {
        device.mapBuffers = true;
        savedQuads = GetGraphicsCaps().hasNativeQuad;
        GetGraphicsCaps().hasNativeQuad = false;
    }
    void TearDown() override { GetGraphicsCaps().hasNativeQuad = savedQuads; }

    // Starts a frame of its own on the main side, as the player loop does.
    static void NextFrame(DynamicGeometryBuffer& buffer) { buffer.NewFrame(int32_t(AdvanceDynamicGeometryFrame())); }

    // Reads back what was written into a buffer's mapped memory, taking two bytes per index; the
    // offset is in bytes, not indices.
    std::vector<uint16_t> MappedIndices(GfxBuffer* buffer, uint32_t byteOffset, uint32_t count)
    {
        std::vector<uint16_t> out(count);
        std::memcpy(out.data(), device.mappedMemory[buffer].data() + byteOffset, count * 2);
        return out;
    }

    RangeRecordingDevice device;
    bool savedQuads = false;
};

// A handle no buffer has filled in yet: the id of -1 marks it as without a record.
DynamicGeometryChunk FreshHandle()
{
    return DynamicGeometryChunk{nullptr, nullptr, -1, 0};
}
}

// A handle is tied to its frame by the stamp. Within the frame a repeated request keeps id 0 for
// the same handle, while a second handle gets 1; after NewFrame the old stamp no longer matches
// and numbering restarts.
TEST_F(PooledDynamicGeometryBufferTest, HandlesKeepTheirIdWithinAFrameAndGoStaleAfterIt)
{
    PooledDynamicGeometryBuffer buffer(device, 1, 0, 0);
    ASSERT_FALSE(buffer.IsRenderSide());
    NextFrame(buffer);
    DynamicGeometryChunk a = FreshHandle();
    DynamicGeometryChunk b = FreshHandle();
    ASSERT_TRUE(buffer.RequestChunk(12, 3, 0, kPrimitiveTriangles, a));
    buffer.ReleaseChunk(a, 3, 0);
    ASSERT_TRUE(buffer.RequestChunk(12, 3, 3, kPrimitiveTriangles, b));
    buffer.ReleaseChunk(b, 3, 3);
    EXPECT_EQ(0, a.id);
    EXPECT_EQ(1, b.id);
    EXPECT_EQ(GetDynamicGeometryFrame(false) & 0x7FFFFFFFu, a.stamp) << "main side: bit 31 clear";
    EXPECT_TRUE(buffer.IsChunkValid(a));

    // Reused in the same frame: the same id and record.
    ASSERT_TRUE(buffer.RequestChunk(12, 4, 0, kPrimitiveTriangles, a));
    EXPECT_EQ(0, a.id);
    buffer.ReleaseChunk(a, 4, 0);

    NextFrame(buffer);
    EXPECT_FALSE(buffer.IsChunkValid(a));
    EXPECT_FALSE(buffer.IsChunkValid(FreshHandle()));
    // Handle b had id 1 in the earlier frame. Being stale, it is numbered anew and becomes the
    // first chunk of this one.
    ASSERT_TRUE(buffer.RequestChunk(12, 3, 0, kPrimitiveTriangles, b));
    EXPECT_EQ(0, b.id) << "a later frame numbers its chunks from 0 again";
    EXPECT_TRUE(buffer.IsChunkValid(b));
    buffer.ReleaseChunk(b, 3, 0);
    EXPECT_EQ(GetDynamicGeometryFrame(false), GetDynamicGeometryFrame(true)) << "both sides name the frame alike";
}

TEST_F(PooledDynamicGeometryBufferTest, QuadsBecomeTrianglesWhenTheDeviceCannotDrawThem)
{
    PooledDynamicGeometryBuffer buffer(device, 1, 0, 0);
    NextFrame(buffer);

    // Ten vertices without indices: two quads, the last two vertices ignored.
    DynamicGeometryChunk chunk = FreshHandle();
    ASSERT_TRUE(buffer.RequestChunk(12, 10, 0, kPrimitiveQuads, chunk));
    EXPECT_EQ(nullptr, chunk.indices);
    buffer.ReleaseChunk(chunk, 10, 0);
    // With no ranges given, the whole chunk is drawn as a single range.
    buffer.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(1u, device.draws.size());
    const RangeRecordingDevice::Draw& draw = device.draws[0];
    ASSERT_NE(nullptr, draw.indexBuffer);
    EXPECT_EQ(2, draw.indexSize);
    ASSERT_EQ(1u, draw.ranges.size());
    EXPECT_EQ(kPrimitiveTriangles, draw.ranges[0].topology);
    // Ten vertices hold two whole quads, and each becomes two triangles: 2 * 6 = 12 indices.
    // Vertices 8 and 9 appear in none of them.
    EXPECT_EQ(12u, draw.ranges[0].indexCount);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), MappedIndices(draw.indexBuffer, 0, 12));

    // The same asked with no index size, as immediate mode asks: bare vertices still convert.
    DynamicGeometryChunk bare = FreshHandle();
    ASSERT_TRUE(buffer.GetChunk(12, 4, 0, 0, kPrimitiveQuads, bare));
    buffer.ReleaseChunk(bare, 4, 0);
    buffer.DrawChunk(bare, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(kPrimitiveTriangles, device.draws[1].ranges[0].topology);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3}), MappedIndices(device.draws[1].indexBuffer, 0, 6));
    // Drops the bare draw, so the indexed chunk below is recorded at position 1 again.
    device.draws.pop_back();

    // With indices the caller's quads are split: (a, b, c, d) -> (a, b, c) and (a, c, d).
    DynamicGeometryChunk indexed = FreshHandle();
    // Room for nine indices is requested, but only the eight released ones count, which makes two
    // quads.
    ASSERT_TRUE(buffer.RequestChunk(12, 8, 9, kPrimitiveQuads, indexed));
    ASSERT_NE(nullptr, indexed.indices);
    const uint16_t quads[8] = {7, 6, 5, 4, 0, 2, 1, 3};
    std::memcpy(indexed.indices, quads, sizeof(quads));
    buffer.ReleaseChunk(indexed, 8, 8);
    buffer.DrawChunk(indexed, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(12u, device.draws[1].ranges[0].indexCount);
    // The first quad 7, 6, 5, 4 gives 7, 6, 5 and 7, 5, 4; the second gives 0, 2, 1 and 0, 1, 3.
    // The values themselves are kept, only their grouping changes.
    EXPECT_EQ((std::vector<uint16_t>{7, 6, 5, 7, 5, 4, 0, 2, 1, 0, 1, 3}), MappedIndices(device.draws[1].indexBuffer, 0, 12));

    // 32-bit indices cannot be converted: the chunk fails with both pointers null.
    DynamicGeometryChunk wide = FreshHandle();
    EXPECT_FALSE(buffer.GetChunk(12, 4, 4, 4, kPrimitiveQuads, wide));
    EXPECT_EQ(nullptr, wide.vertices);
    EXPECT_EQ(nullptr, wide.indices);

    // A device that draws quads gets them as they are.
    GetGraphicsCaps().hasNativeQuad = true;
    DynamicGeometryChunk native = FreshHandle();
    ASSERT_TRUE(buffer.RequestChunk(12, 4, 0, kPrimitiveQuads, native));
    buffer.ReleaseChunk(native, 4, 0);
    buffer.DrawChunk(native, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(3u, device.draws.size());
    EXPECT_EQ(nullptr, device.draws[2].indexBuffer);
    EXPECT_EQ(kPrimitiveQuads, device.draws[2].ranges[0].topology);
    EXPECT_EQ(4u, device.draws[2].ranges[0].vertexCount);
}

// Covers three ways to have nothing to draw: a chunk released with no vertices, an indexed chunk
// released with no indices, and a handle that was never requested. None of them may reach the
// device.
TEST_F(PooledDynamicGeometryBufferTest, EmptyChunksDrawNothing)
{
    PooledDynamicGeometryBuffer buffer(device, 2, 0, 0);
    NextFrame(buffer);
    DynamicGeometryChunk noVertices = FreshHandle();
    ASSERT_TRUE(buffer.RequestChunk(12, 4, 0, kPrimitiveTriangles, noVertices));
    buffer.ReleaseChunk(noVertices, 0, 0);
    buffer.DrawChunk(noVertices, 1, 1, nullptr, nullptr, 0);
    DynamicGeometryChunk noIndices = FreshHandle();
    ASSERT_TRUE(buffer.RequestChunk(12, 4, 6, kPrimitiveTriangles, noIndices));
    buffer.ReleaseChunk(noIndices, 4, 0);
    buffer.DrawChunk(noIndices, 1, 1, nullptr, nullptr, 0);
    DynamicGeometryChunk never = FreshHandle();
    buffer.DrawChunk(never, 1, 1, nullptr, nullptr, 0);
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(PooledDynamicGeometryBufferTest, SubAllocatedChunksShareABufferAndDrawAtTheirOffsets)
{
    // Mode 2 with small minimums, so that the limits are met after a few chunks: vertex buffers
    // start at 256 bytes and index buffers at 64.
    PooledDynamicGeometryBuffer buffer(device, 2, 256, 64);
    NextFrame(buffer);
    DynamicGeometryChunk first = FreshHandle();
    ASSERT_TRUE(buffer.RequestChunk(20, 5, 6, kPrimitiveTriangles, first));
    buffer.ReleaseChunk(first, 3, 3); // 60 vertex bytes, 6 index bytes used
    DynamicGeometryChunk second = FreshHandle();
    // Needs 4 * 16 = 64 bytes from offset 64, ending at 128, so it fits in the same buffer of 256.
    // Its 12 index bytes follow the first chunk's 6.
    ASSERT_TRUE(buffer.RequestChunk(16, 4, 6, kPrimitiveTriangles, second));
    buffer.ReleaseChunk(second, 4, 6);
    ASSERT_EQ(1u, buffer.GetVertexBuffers().size());
    EXPECT_EQ(256u, buffer.GetVertexBuffers()[0]->GetBufferSize());
    EXPECT_EQ(64u, buffer.GetIndexBuffers()[0]->GetBufferSize());
    // The first chunk asked for 100 bytes but used 60, and it is the used amount that the next
    // offset is built on.
    EXPECT_EQ(1u, device.CallsStartingWith("BeginBufferWrite(64, 64)").size()) << "the second chunk starts at 60 rounded up to its stride";
    EXPECT_EQ(1u, device.CallsStartingWith("BeginBufferWrite(6, 12)").size());

    // Two ranges of the second chunk: byte starts become vertex numbers past the first chunk.
    const DynamicChunkRange ranges[2] = {{16, 0, 2, 2, 0, 3}, {16, 32, 2, 2, 6, 3}};
    buffer.DrawChunk(second, 0x9, 0x9, nullptr, ranges, 2);
    ASSERT_EQ(1u, device.draws.size());
    const RangeRecordingDevice::Draw& draw = device.draws[0];
    EXPECT_EQ(buffer.GetVertexBuffers()[0], draw.vertexBuffer);
    EXPECT_EQ(16u, draw.stride);
    ASSERT_EQ(2u, draw.ranges.size());
    // The chunk's own index data begins at byte 6, so the ranges start at 6 + 0 and 6 + 6.
    EXPECT_EQ(6u, draw.ranges[0].firstIndexByte);
    // The chunk lies at byte 64, so with stride 16 the ranges begin at vertices 64 / 16 = 4 and
    // (64 + 32) / 16 = 6. As they are indexed, this goes into baseVertex and firstVertex stays 0.
    EXPECT_EQ(4u, draw.ranges[0].baseVertex);
    EXPECT_EQ(12u, draw.ranges[1].firstIndexByte);
    EXPECT_EQ(6u, draw.ranges[1].baseVertex);
    EXPECT_EQ(0u, draw.ranges[1].firstVertex);
    EXPECT_EQ(2u, draw.ranges[1].vertexCount);

    // Data that would exactly reach the buffer's end moves to the next buffer.
    DynamicGeometryChunk exact = FreshHandle();
    ASSERT_TRUE(buffer.RequestChunk(16, 8, 0, kPrimitiveTriangles, exact)); // 128 + 128 = 256
    buffer.ReleaseChunk(exact, 8, 0);
    EXPECT_EQ(2u, buffer.GetVertexBuffers().size());
    EXPECT_EQ(1u, device.CallsStartingWith("BeginBufferWrite(0, 128)").size());

    // A large request gets the next power of two.
    DynamicGeometryChunk large = FreshHandle();
    // 4 * 375000 = 1500000 bytes don't fit behind the 128 already used in the second buffer, so a
    // third is made, rounded up to 2097152.
    ASSERT_TRUE(buffer.RequestChunk(4, 375000, 0, kPrimitiveTriangles, large));
    // Releasing it with nothing used still leaves the large buffer in the list.
    buffer.ReleaseChunk(large, 0, 0);
    ASSERT_EQ(3u, buffer.GetVertexBuffers().size());
    EXPECT_EQ(2097152u, buffer.GetVertexBuffers()[2]->GetBufferSize());

    // The next frame starts again in the first buffer; the buffers stay.
    const size_t created = device.CallsStartingWith("CreateBuffer").size();
    NextFrame(buffer);
    DynamicGeometryChunk again = FreshHandle();
    ASSERT_TRUE(buffer.RequestChunk(20, 5, 0, kPrimitiveTriangles, again));
    buffer.ReleaseChunk(again, 5, 0);
    EXPECT_EQ(created, device.CallsStartingWith("CreateBuffer").size());
    // One of these came from the very first chunk, also 5 vertices of stride 20, and the other
    // from this frame, which starts at offset 0 of the first buffer again.
    EXPECT_EQ(2u, device.CallsStartingWith("BeginBufferWrite(0, 100)").size());
}

// In mode 1 each chunk of a frame takes the next buffer, and the buffers are matched up by
// position from frame to frame. Only the one whose size differs is replaced.
TEST_F(PooledDynamicGeometryBufferTest, ExactSizedBuffersAreReplacedWhenTheSizeChanges)
{
    PooledDynamicGeometryBuffer buffer(device, 1, 0, 0);
    NextFrame(buffer);
    DynamicGeometryChunk chunk = FreshHandle();
    ASSERT_TRUE(buffer.RequestChunk(12, 8, 0, kPrimitiveTriangles, chunk)); // 96 bytes
    buffer.ReleaseChunk(chunk, 8, 0);
    DynamicGeometryChunk other = FreshHandle();
    ASSERT_TRUE(buffer.RequestChunk(12, 8, 0, kPrimitiveTriangles, other)); // a buffer of its own
    buffer.ReleaseChunk(other, 8, 0);
    EXPECT_EQ(2u, buffer.GetVertexBuffers().size());

    NextFrame(buffer);
    // Leaves only the calls of the replacement in the log, so the exact sequence can be compared.
    device.calls.clear();
    ASSERT_TRUE(buffer.RequestChunk(20, 5, 0, kPrimitiveTriangles, chunk)); // 100 bytes into the first buffer
    buffer.ReleaseChunk(chunk, 5, 0);
    // The old buffer of 96 bytes is deleted before its successor of 100 is created. No index
    // buffer call appears, because the chunk asked for no indices.
    const std::vector<std::string> expected = {"DeleteBuffer(96)", "CreateBuffer(100, 1, 0)", "BeginBufferWrite(0, 100)", "EndBufferWrite(100)"};
    EXPECT_EQ(expected, device.calls);
    EXPECT_EQ(100u, buffer.GetVertexBuffers()[0]->GetBufferSize());
    // The second buffer was not needed in this frame and keeps its size.
    EXPECT_EQ(96u, buffer.GetVertexBuffers()[1]->GetBufferSize());
}

TEST_F(PooledDynamicGeometryBufferTest, NoMemoryFailsTheChunkAndCommitsNothing)
{
    // Buffers can still be created, but opening one for writing gives no memory.
    device.mapBuffers = false;
    PooledDynamicGeometryBuffer buffer(device, 1, 0, 0);
    NextFrame(buffer);
    DynamicGeometryChunk chunk = FreshHandle();
    EXPECT_FALSE(buffer.RequestChunk(12, 4, 6, kPrimitiveTriangles, chunk));
    EXPECT_EQ(nullptr, chunk.vertices);
    EXPECT_EQ(nullptr, chunk.indices);
    // The record already names the vertex buffer when the mapping fails, so the commit ends that
    // write with 0 bytes. There is just one such call, so no index buffer write was ended.
    EXPECT_EQ(1u, device.CallsStartingWith("EndBufferWrite(0)").size()) << "the mapped vertex buffer is ended with nothing written";

    // The null device's buffer is a pooled one whose device maps nothing.
    NullGfxDevice null(kMemGfxDevice);
    DynamicGeometryBuffer* nullBuffer = null.GetDynamicGeometryBuffer();
    ASSERT_NE(nullptr, nullBuffer);
    DynamicGeometryChunk nothing = FreshHandle();
    // The failure is reported through the return value, so callers on the null device simply skip
    // their drawing.
    EXPECT_FALSE(nullBuffer->RequestChunk(12, 4, 0, kPrimitiveTriangles, nothing));
}
