// Immediate-mode drawing through the recording device: chunk requests, flushes of full batches,
// strips continued across a flush, and the draws of the dynamic geometry buffer.
#include "Runtime/GfxDevice/ImmediateMode.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Fixture whose recording device logs buffer calls as text and keeps the bytes of released chunks,
// so tests can check both the order of calls and the vertices written.
class ImmediateModeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        device.shaderActive = true;
        device.GetDynamicGeometryBuffer();
        device.ClearLog();
    }

    void Draw(int32_t kind, int32_t count, int32_t mask = -1)
    {
        device.ImmediateBegin(kind, mask);
        // x is the vertex's index, which lets ReleasedXs tell which vertices ended up in a chunk.
        for (int32_t i = 0; i < count; ++i)
            device.ImmediateVertex(float(i), float(i) * 2.0f, 0.0f);
        device.ImmediateEnd();
    }
    std::vector<float> ReleasedXs(size_t chunk) const
    {
        const RecordingDynamicGeometryBuffer::ReleasedChunk& c = buffer().released[chunk];
        std::vector<float> xs;
        for (size_t offset = 0; offset + sizeof(ImmediateVertex) <= c.vertices.size(); offset += sizeof(ImmediateVertex))
        {
            ImmediateVertex v;
            std::memcpy(&v, c.vertices.data() + offset, sizeof(v));
            xs.push_back(v.vertex.x);
        }
        return xs;
    }
    RecordingDynamicGeometryBuffer& buffer() const { return const_cast<RecordingGfxDevice&>(device).GetRecordingGeometryBuffer(); }

    RecordingGfxDevice device;
};
}

TEST_F(ImmediateModeTest, BatchesFlushWhenFullAndDrawOnlyWhatMakesAPrimitive)
{
    struct Case
    {
        const char* name;
        int32_t kind;
        int32_t count;
        std::vector<std::string> log;
    };
    // 88 is the vertex size and 768 the batch size; each case appends the number of its primitive
    // kind.
    const std::string get = "GetChunk(88, 768, 0, 0, ";
    // The triangle strip's second chunk holds the 232 remaining vertices plus 2 repeated ones, 234
    // in all. All 7 quad vertices are released though they make only 7 / 4 = 1 quad. One strip
    // vertex gives 1 - 2, which wraps far above the vertex count and is not drawn. With 768 points
    // the last vertex flushes at once and requests a second chunk, which End releases with 0
    // vertices.
    const Case cases[] = {
        // A line strip of 1,000 vertices: 768 and 232, with a gap between the two batches.
        {"line strip", kPrimitiveLineStrip, 1000,
            {get + "4)", "ReleaseChunk(768, 0)", "DrawChunk(127, 127, 0)", get + "4)", "ReleaseChunk(232, 0)", "DrawChunk(127, 127, 0)"}},
        // A triangle strip continues: its second batch starts with vertices 767 and 768.
        {"triangle strip", kPrimitiveTriangleStrip, 1000,
            {get + "1)", "ReleaseChunk(768, 0)", "DrawChunk(127, 127, 0)", get + "1)", "ReleaseChunk(234, 0)", "DrawChunk(127, 127, 0)"}},
        {"triangles of 4 vertices", kPrimitiveTriangles, 4, {get + "0)", "ReleaseChunk(4, 0)", "DrawChunk(127, 127, 0)"}},
        {"quads of 7 vertices", kPrimitiveQuads, 7, {get + "2)", "ReleaseChunk(7, 0)", "DrawChunk(127, 127, 0)"}},
        {"two triangle vertices", kPrimitiveTriangles, 2, {get + "0)", "ReleaseChunk(2, 0)"}},
        {"one strip vertex", kPrimitiveTriangleStrip, 1, {get + "1)", "ReleaseChunk(1, 0)"}},
        {"no vertices", kPrimitivePoints, 0, {get + "5)", "ReleaseChunk(0, 0)"}},
        {"exactly one full batch", kPrimitivePoints, 768,
            {get + "5)", "ReleaseChunk(768, 0)", "DrawChunk(127, 127, 0)", get + "5)", "ReleaseChunk(0, 0)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogTestCapture capture;
        device.ClearLog();
        // The cases share one device, so the kept chunks are emptied along with the call log.
        buffer().released.clear();
        Draw(c.kind, c.count);
        EXPECT_EQ(c.log, device.calls);
        EXPECT_TRUE(capture.listened.empty());
        EXPECT_FALSE(device.GetImmediateMode().IsOpen());
    }
}

TEST_F(ImmediateModeTest, StripVerticesAcrossTheFlush)
{
    Draw(kPrimitiveTriangleStrip, 1000);
    ASSERT_EQ(2u, buffer().released.size());
    const std::vector<float> second = ReleasedXs(1);
    ASSERT_EQ(234u, second.size());
    EXPECT_EQ(766.0f, second[0]); // vertex 767 (counting from 1)
    EXPECT_EQ(767.0f, second[1]); // vertex 768
    EXPECT_EQ(768.0f, second[2]);
    // 232 new vertices follow the 2 repeated ones, from x = 768 to x = 999.
    EXPECT_EQ(999.0f, second.back());

    // Emptied so that index 1 below is the line strip's second chunk, not the triangle strip's.
    buffer().released.clear();
    Draw(kPrimitiveLineStrip, 1000);
    const std::vector<float> lines = ReleasedXs(1);
    ASSERT_EQ(232u, lines.size());
    EXPECT_EQ(768.0f, lines[0]) << "a line strip starts afresh: 768 and 769 are not joined";
}

// Attributes set after Begin persist from vertex to vertex: they are set once here and have to
// show up in the second vertex too.
TEST_F(ImmediateModeTest, VertexTemplateCarriesAttributesAndResetsAtBegin)
{
    device.ImmediateColor(0.0f, 0.0f, 0.0f, 0.0f); // lost: Begin resets the current vertex
    device.ImmediateBegin(kPrimitiveTriangles, 3);
    EXPECT_EQ(Vector4f(1, 1, 1, 1).x, device.GetImmediateMode().GetCurrentVertex().color.x);
    device.ImmediateNormal(0.0f, 1.0f, 0.0f);
    device.ImmediateTexCoordAll(0.5f, 0.25f, 0.0f);
    device.ImmediateTexCoord(2, 9.0f, 8.0f, 7.0f);
    device.ImmediateTexCoord(4, 1.0f, 1.0f, 1.0f); // no fifth unit: nothing changes
    device.ImmediateColor(0.1f, 0.2f, 0.3f, 0.4f);
    device.ImmediateVertex(1.0f, 2.0f, 3.0f);
    device.ImmediateVertex(4.0f, 5.0f, 6.0f);
    device.ImmediateVertex(7.0f, 8.0f, 9.0f);
    device.ImmediateEnd();
    ASSERT_EQ(1u, buffer().released.size());
    const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk = buffer().released[0];
    ASSERT_EQ(3u * 88u, chunk.vertices.size());
    ImmediateVertex v;
    // Byte 88 is the start of the second vertex, which was given a position but no attributes of
    // its own.
    std::memcpy(&v, chunk.vertices.data() + 88, sizeof(v));
    // In struct order: position, normal, colour, then four texture coordinates, where TexCoord
    // replaced unit 2 after TexCoordAll had set all four. The 22 floats fill the 88 bytes of a
    // vertex.
    const float expected[22] = {4, 5, 6, 0, 1, 0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.25f, 0, 0.5f, 0.25f, 0, 9, 8, 7, 0.5f, 0.25f, 0};
    float actual[22];
    std::memcpy(actual, &v, sizeof(actual));
    for (int i = 0; i < 22; ++i)
        EXPECT_FLOAT_EQ(expected[i], actual[i]) << i;
    // The channel mask given to Begin reaches the draw; the format has all seven channels.
    EXPECT_EQ(1u, device.CallsStartingWith("DrawChunk(3, 127, 0)").size());
}

// With no active fragment program the chunk is still released, but an error takes the place of the
// draw.
TEST_F(ImmediateModeTest, WithoutAnActiveProgramEndReportsAndDiscards)
{
    device.shaderActive = false;
    LogTestCapture capture;
    Draw(kPrimitiveTriangles, 3);
    const std::vector<std::string> log = {"GetChunk(88, 768, 0, 0, 0)", "ReleaseChunk(3, 0)"};
    EXPECT_EQ(log, device.calls);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("GL.End requires material.SetPass before!\n", capture.listened[0].text);
    // The clear quad skips the check through the object itself.
    device.ClearLog();
    // shaderActive is still false, so it is the third argument that lets this quad be drawn.
    device.GetImmediateMode().Begin(kPrimitiveQuads, -1, true);
    for (int i = 0; i < 4; ++i)
        device.GetImmediateMode().Vertex(0.0f, 0.0f, 0.0f);
    device.GetImmediateMode().End();
    EXPECT_EQ(1u, device.CallsStartingWith("DrawChunk").size());
}

// A single GetChunk for ten vertices shows that Vertex does not ask again after a refusal, and
// that End then neither releases a chunk nor reports an error.
TEST_F(ImmediateModeTest, ARefusedChunkDropsTheVerticesSilently)
{
    buffer().refuseChunks = true;
    LogTestCapture capture;
    Draw(kPrimitiveLines, 10);
    EXPECT_EQ(std::vector<std::string>{"GetChunk(88, 768, 0, 0, 3)"}, device.calls);
    EXPECT_TRUE(capture.listened.empty());
}

// The log tells the two Begin calls apart: kind 3 and mask 1 come from the first, while the second
// would have given 5 and 7.
TEST_F(ImmediateModeTest, BeginWhileOpenKeepsTheOpenBatch)
{
    device.ImmediateBegin(kPrimitiveLines, 1);
    device.ImmediateBegin(kPrimitivePoints, 7);
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateVertex(1, 0, 0);
    device.ImmediateEnd();
    const std::vector<std::string> log = {"GetChunk(88, 768, 0, 0, 3)", "ReleaseChunk(2, 0)", "DrawChunk(1, 127, 0)"};
    EXPECT_EQ(log, device.calls);
    device.ClearLog();
    device.ImmediateVertex(0, 0, 0); // closed: nothing happens
    device.ImmediateEnd();
    EXPECT_TRUE(device.calls.empty());
}

TEST(ImmediatePrimitiveCount, FollowsTheKind)
{
    // The kinds are raw numbers: 0 triangles, 1 triangle strip, 2 quads, 3 lines, 4 line strip, 5
    // points. Kind 6 takes the default branch and gives 0. The last row pins the unsigned wrap for
    // a strip of 1 vertex, which DrawBatch rejects because the result exceeds n.
    const struct
    {
        int32_t kind;
        uint32_t n;
        uint32_t primitives;
    } cases[] = {{0, 7, 2}, {1, 5, 3}, {2, 9, 2}, {3, 5, 2}, {4, 5, 4}, {5, 5, 5}, {6, 5, 0}, {1, 1, 0xFFFFFFFFu}};
    for (const auto& c : cases)
        EXPECT_EQ(c.primitives, ImmediatePrimitiveCount(c.kind, c.n)) << c.kind << " " << c.n;
}
