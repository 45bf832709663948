// Batches and draw calls from sorted elements, and the vertex and index bytes the writer lays
// down for each vertex layout of a canvas.
#include "Modules/UI/CanvasBatchData.h"
#include "Modules/UI/UIBatchGeometry.h"
#include "Modules/UI/UIBatchTestSupport.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Only the two counts are set on top of the shared element, so a case can claim 70,000 vertices
// without building a mesh of that size.
UIRenderElement Sized(int32_t index, int32_t material, int32_t texture, uint32_t vertices, uint32_t indices)
{
    UIRenderElement e = MakeUIElement(index, 0, 0, 10, 10, material, texture);
    e.subMesh.vertexCount = vertices;
    e.subMesh.indexCount = indices;
    return e;
}

// A batch reduced to plain values, so that an expected list can be written as a literal and
// compared as a whole.
struct BatchShape
{
    uint8_t kind;
    int32_t material;
    std::vector<std::vector<uint32_t>> drawCalls; // {firstIndexByte, indexCount, baseVertex, vertexCount} each
};

// Walks from each batch through firstDrawCall and drawCallCount rather than over the whole
// drawCalls vector, which may still hold entries of an earlier build. A placeholder has no draw
// calls and gives an empty list.
std::vector<BatchShape> ShapeOf(const CanvasBatchData& data)
{
    std::vector<BatchShape> shape;
    for (const CanvasBatch& batch : data.batches)
    {
        BatchShape s{batch.kind, batch.materialID, {}};
        for (int32_t i = 0; i < batch.drawCallCount; ++i)
        {
            const DrawBuffersRange& r = data.drawCalls[size_t(batch.firstDrawCall + i)].range;
            s.drawCalls.push_back({r.firstIndexByte, r.indexCount, r.baseVertex, r.vertexCount});
        }
        shape.push_back(s);
    }
    return shape;
}

// Has to stay in the namespace of BatchShape: the vector comparison inside EXPECT_EQ finds it by
// argument-dependent lookup, as GoogleTest finds PrintTo.
bool operator==(const BatchShape& a, const BatchShape& b)
{
    return a.kind == b.kind && a.material == b.material && a.drawCalls == b.drawCalls;
}

void PrintTo(const BatchShape& s, std::ostream* os)
{
    *os << "{kind " << int(s.kind) << ", material " << s.material << ", " << s.drawCalls.size() << " draw calls}";
}

// Starts a build the way a canvas rebuild does: the batches go and the used count returns to 0,
// but the drawCalls entries stay. The test of reused property sheets depends on those leftovers.
std::vector<UIGeometryInstruction> Build(CanvasBatchData& data, const std::vector<UIRenderElement>& elements, bool linear = false)
{
    // BuildBatches writes through a raw pointer, one instruction for each element at the same
    // index, so the vector needs its full size beforehand.
    std::vector<UIGeometryInstruction> instructions(elements.size());
    data.batches.clear();
    data.usedDrawCalls = 0;
    const float white[4] = {1, 1, 1, 1};
    BuildBatches(data, elements.data(), instructions.data(), int32_t(elements.size()), white, linear);
    return instructions;
}
}

TEST(UIBatchGeometry, ElementsBecomeBatchesAndDrawCalls)
{
    // Index offsets are in bytes, 2 per index, and base vertices in vertices. After one quad of 4
    // vertices and 6 indices the next range starts at byte 12 and vertex 4. With submeshes of
    // 10,000 vertices and 15,000 indices, six make 60,000 vertices; a seventh would pass 65,535,
    // so it opens a draw call at byte 6 * 15,000 * 2 = 180,000 and vertex 60,000. An oversized
    // submesh adds nothing to the counts, yet alone it still leaves a batch with one empty draw
    // call.
    const struct
    {
        const char* name;
        std::vector<UIRenderElement> elements;
        std::vector<BatchShape> shape;
    } cases[] = {
        {"no elements", {}, {}},
        {"a placeholder splits one material",
            {Sized(0, 1, 7, 4, 6), MakeUIBarrier(1, true), Sized(2, 1, 7, 4, 6)},
            {{0, 1, {{0, 6, 0, 4}}}, {1, 0, {}}, {0, 1, {{12, 6, 4, 4}}}}},
        {"two textures of one material", {Sized(0, 1, 7, 4, 6), Sized(1, 1, 8, 4, 6)}, {{0, 1, {{0, 6, 0, 4}, {12, 6, 4, 4}}}}},
        {"two materials", {Sized(0, 1, 7, 4, 6), Sized(1, 2, 7, 8, 12)}, {{0, 1, {{0, 6, 0, 4}}}, {0, 2, {{12, 12, 4, 8}}}}},
        {"70,000 vertices split into two draw calls",
            {Sized(0, 1, 7, 10000, 15000), Sized(1, 1, 7, 10000, 15000), Sized(2, 1, 7, 10000, 15000), Sized(3, 1, 7, 10000, 15000),
                Sized(4, 1, 7, 10000, 15000), Sized(5, 1, 7, 10000, 15000), Sized(6, 1, 7, 10000, 15000)},
            {{0, 1, {{0, 90000, 0, 60000}, {180000, 15000, 60000, 10000}}}}},
        {"an oversized submesh is skipped", {Sized(0, 1, 7, 4, 6), Sized(1, 1, 7, 70000, 3), Sized(2, 1, 7, 4, 6)}, {{0, 1, {{0, 12, 0, 8}}}}},
        {"an oversized submesh alone", {Sized(0, 1, 7, 65536, 3)}, {{0, 1, {{0, 0, 0, 0}}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CanvasBatchData data;
        const std::vector<UIGeometryInstruction> instructions = Build(data, c.elements);
        EXPECT_EQ(c.shape, ShapeOf(data));
        if (c.elements.empty())
            EXPECT_TRUE(data.bounds.IsEmpty());
        for (size_t i = 0; i < c.elements.size(); ++i)
        {
            // The limit is inclusive: 65,535 vertices still draw, 65,536 do not. Placeholders and
            // oversized submeshes keep their instruction slot, marked invalid, so instruction i
            // belongs to element i throughout.
            const bool drawable = !c.elements[i].isNestedCanvas && c.elements[i].subMesh.vertexCount <= 65535;
            EXPECT_EQ(drawable ? 1 : 0, instructions[i].isValid) << i;
        }
    }
}

TEST(UIBatchGeometry, InstructionsCarryTheirDrawCallsBaseVertexAndTheSkippedMeshReference)
{
    // Four real vertices are enough, because the build goes by the 70,000 claimed in the element.
    // The mesh serves as a pointer to recognise in the instruction.
    UITestMesh big = MakeUITestMesh(4, (1u << kShaderChannelVertex), {0, 1, 2});
    std::vector<UIRenderElement> elements = {Sized(0, 1, 7, 60000, 3), Sized(1, 1, 7, 70000, 3), Sized(2, 1, 7, 6000, 3)};
    elements[1].mesh = big.data;
    CanvasBatchData data;
    const std::vector<UIGeometryInstruction> instructions = Build(data, elements);
    EXPECT_EQ(0, instructions[0].drawCallBaseVertex);
    EXPECT_EQ(0, instructions[1].isValid);
    EXPECT_EQ(big.data, instructions[1].mesh) << "the writer releases the skipped element's reference";
    // 60,000 + 6,000 passes 65,535, so the third element opens a new draw call. Its base is 60,000
    // and not 130,000, since the skipped submesh takes no room in the vertex buffer.
    EXPECT_EQ(60000, instructions[2].drawCallBaseVertex);
    ReleaseSharedMeshData(big.data);
}

TEST(UIBatchGeometry, DrawCallSheetsAreReusedUnlessSomeoneElseHoldsThem)
{
    CanvasBatchData data;
    UIRenderElement a = Sized(0, 1, 7, 4, 6);
    a.texelSize[0] = 0.5f;
    Build(data, {a});
    ASSERT_EQ(1u, data.drawCalls.size());
    PropertySheet* first = data.drawCalls[0].properties;
    ASSERT_NE(nullptr, first);
    Build(data, {a});
    EXPECT_EQ(first, data.drawCalls[0].properties) << "refilled in place";

    // With a count of 2 the sheet is shared, and refilling it would change values under the other
    // holder. The build has to drop its own reference and take another sheet.
    first->AddRef(); // a draw in flight
    Build(data, {a});
    EXPECT_NE(first, data.drawCalls[0].properties);
    EXPECT_EQ(1, first->GetRefCount()) << "only the other holder is left";
    first->Release();
}

namespace
{
// Describes the whole mesh, with the indices of its first submesh, for a draw call based at vertex
// 0. The mesh pointer is borrowed without adding a reference, so the mesh must outlive the write,
// and several instructions may name the same one.
UIGeometryInstruction InstructionFor(const UITestMesh& mesh, const Matrix4x4f& transform, float r, float g, float b, float a)
{
    UIGeometryInstruction instruction = {};
    instruction.mesh = mesh.data;
    instruction.firstVertex = 0;
    instruction.vertexCount = int32_t(mesh.data->vertexData.GetVertexCount());
    instruction.firstIndexByte = 0;
    instruction.indexCount = int32_t(mesh.data->subMeshes[0].indexCount);
    instruction.transform = transform;
    instruction.color[0] = r;
    instruction.color[1] = g;
    instruction.color[2] = b;
    instruction.color[3] = a;
    instruction.isValid = 1;
    return instruction;
}

// Scales by 2 and then moves by (5, 7), with the translation in elements 12 and 13. The quad's
// corner (10, 20) becomes (2 * 10 + 5, 2 * 20 + 7) = (25, 47).
Matrix4x4f TranslateScale()
{
    Matrix4x4f m;
    m.SetIdentity();
    m[0] = 2.0f;
    m[5] = 2.0f;
    m[10] = 2.0f;
    m[12] = 5.0f;
    m[13] = 7.0f;
    return m;
}

}

// The strides add up from the fields: 12 bytes of position, 4 of colour and 8 of texture
// coordinate make 24; a normal adds 12 for 36; three more texture coordinate sets (24) and a
// tangent (16) give 76.
TEST(UIBatchGeometry, TheWriterLaysDownEveryVertexLayout)
{
    const float positions[4][3] = {{5, 7, 0}, {25, 7, 0}, {25, 47, 0}, {5, 47, 0}};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const struct
    {
        const char* name;
        int32_t flags;
        uint32_t meshChannels;
        int32_t stride;
    } cases[] = {
        {"position, colour and one texture coordinate", 0, kPositionColorUV, 24},
        {"with normals", kAdditionalShaderChannelsNormal, kPositionColorUV | (1u << kShaderChannelNormal), 36},
        {"every channel, the mesh lacking normals, two texture sets and tangents", 31, kPositionColorUV | (1u << kShaderChannelTexCoord1), 76},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The buffer below is sized from c.stride, so a layout that disagrees has to end the test
        // before anything is written.
        ASSERT_EQ(c.stride, GetUIVertexStride(c.flags));
        UITestMesh quad = MakeQuad(c.meshChannels);
        const UIGeometryInstruction instruction = InstructionFor(quad, TranslateScale(), 1.0f, 0.5f, 1.0f, 0.5f);
        Bytes expected;
        for (int v = 0; v < 4; ++v)
        {
            // The appends follow the interleaved order of a vertex: position, normal, colour,
            // texture coordinates 0 to 3, tangent. A field whose flag is off takes no bytes and
            // the later ones move up.
            expected.F(positions[v][0]).F(positions[v][1]).F(positions[v][2]);
            if (c.flags & kAdditionalShaderChannelsNormal)
            {
                const bool meshHasNormals = (c.meshChannels & (1u << kShaderChannelNormal)) != 0;
                // A mesh without normals gets (0, 0, -1), which the scale of 2 turns into -2.
                expected.F(0).F(0).F(meshHasNormals ? 2.0f : -2.0f); // transformed, not renormalised
            }
            // (255 * 1, 128 / 255 * 0.5, 0, 255 * 0.5) rounded half up.
            expected.B(255, 64, 0, 128);
            expected.F(uvs[v][0]).F(uvs[v][1]);
            if (c.flags & kAdditionalShaderChannelsTexCoord1)
                expected.F(3.0f).F(float(v));
            if (c.flags & kAdditionalShaderChannelsTexCoord2)
                expected.F(0).F(0);
            if (c.flags & kAdditionalShaderChannelsTexCoord3)
                expected.F(0).F(0);
            // The default tangent is (1, 0, 0, -1). Its direction is scaled to 2, while w, the
            // sign of the bitangent, passes through unchanged.
            if (c.flags & kAdditionalShaderChannelsTangent)
                expected.F(2.0f).F(0).F(0).F(-1.0f);
        }
        // The filler makes a byte the writer leaves out show up as a difference, where a zeroed
        // buffer could hide it behind an expected 0.
        std::vector<uint8_t> vertices(size_t(c.stride) * 4, 0xCD);
        std::vector<uint16_t> indices(6, 0xCDCD);
        WriteUIGeometry(&instruction, 1, c.flags, c.stride, false, vertices.data(), 4, indices.data(), 6);
        EXPECT_EQ(expected.data, vertices);
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0}), indices);
        ReleaseSharedMeshData(quad.data);
    }
}

TEST(UIBatchGeometry, IndicesFollowTheirDrawCallsBaseVertex)
{
    UITestMesh quad = MakeQuad(kPositionColorUV);
    UITestMesh wide = MakeUITestMesh(3, kPositionColorUV, {2, 1, 0, 7}, false, true); // 7 lies outside its 3 vertices
    UIGeometryInstruction instructions[3] = {InstructionFor(quad, Matrix4x4f::identity, 1, 1, 1, 1),
        InstructionFor(quad, Matrix4x4f::identity, 1, 1, 1, 1), InstructionFor(wide, Matrix4x4f::identity, 1, 1, 1, 1)};
    // The second quad starts a draw call of its own at vertex 4; the wide one continues it.
    instructions[1].drawCallBaseVertex = 4;
    instructions[2].drawCallBaseVertex = 4;
    std::vector<uint8_t> vertices(24 * 11);
    std::vector<uint16_t> indices(16, 0xCDCD);
    // The wide mesh lands at vertices 8 to 10 of the buffer, 4 past its base. Its indices 2, 1, 0
    // become 8 + 2 - 4 = 6, then 5 and 4; the out-of-range 7 falls back to the mesh's first
    // vertex, 4.
    WriteUIGeometry(instructions, 3, 0, 24, false, vertices.data(), 11, indices.data(), 16);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 0, 1, 2, 2, 3, 0, 6, 5, 4, 4}), indices);
    ReleaseSharedMeshData(quad.data);
    ReleaseSharedMeshData(wide.data);
}

// The writer multiplies vertex colour by instruction colour. In linear space 128 / 255 converts to
// about 0.216, which gives 55, while alpha stays 128. Without a colour channel 0.25 * 255 + 0.5 =
// 64.25 gives 64. Four times 128 / 255 exceeds one and clamps to 255.
TEST(UIBatchGeometry, ColoursConvertInLinearSpaceAndWithoutAColourChannel)
{
    const struct
    {
        const char* name;
        bool linear;
        bool withColor;
        bool floatColor;
        float instruction[4];
        uint8_t expected[4];
    } cases[] = {
        {"linear space converts the vertex colour", true, true, false, {1, 1, 1, 1}, {55, 55, 55, 128}},
        {"gamma space keeps it", false, true, false, {1, 1, 1, 1}, {128, 128, 128, 128}},
        {"no colour channel is white times the instruction", false, false, false, {0.5f, 1, 0.25f, 1}, {128, 255, 64, 255}},
        {"float colours are quantized first", false, true, true, {1, 1, 1, 1}, {128, 128, 128, 128}},
        {"a NaN colour gives zero, not the x86 integer indefinite", false, true, false,
            {std::numeric_limits<float>::quiet_NaN(), 1, 1, std::numeric_limits<float>::quiet_NaN()}, {0, 128, 128, 0}},
        {"colours above one clamp", false, true, false, {4, 1, 1, 1}, {255, 128, 128, 128}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t channels = c.withColor ? kPositionColorUV : (kPositionColorUV & ~(1u << kShaderChannelColor));
        UITestMesh mesh = MakeUITestMesh(1, channels, {0, 0, 0}, c.floatColor);
        std::memset(mesh.Position(0), 0, 12);
        if (c.withColor && c.floatColor)
        {
            float* f = mesh.ColorFloats(0);
            // Quantizes back to exactly 128, so float and byte colours share the same expected
            // result.
            f[0] = f[1] = f[2] = f[3] = 128.0f / 255.0f;
        }
        else if (c.withColor)
            std::memset(mesh.Color(0), 128, 4);
        const UIGeometryInstruction instruction = InstructionFor(mesh, Matrix4x4f::identity, c.instruction[0], c.instruction[1], c.instruction[2], c.instruction[3]);
        uint8_t vertex[24];
        uint16_t indices[3];
        WriteUIGeometry(&instruction, 1, 0, 24, c.linear, vertex, 1, indices, 3);
        // The colour sits right behind the 12 bytes of position, as no normal is asked for.
        EXPECT_EQ(c.expected[0], vertex[12]);
        EXPECT_EQ(c.expected[1], vertex[13]);
        EXPECT_EQ(c.expected[2], vertex[14]);
        EXPECT_EQ(c.expected[3], vertex[15]);
        ReleaseSharedMeshData(mesh.data);
    }
}

TEST(UIBatchGeometry, TheWriterStopsAtTheMappedSizeAndSkipsUnmappedBuffers)
{
    UITestMesh quad = MakeQuad(kPositionColorUV);
    const UIGeometryInstruction instructions[2] = {InstructionFor(quad, Matrix4x4f::identity, 1, 1, 1, 1), InstructionFor(quad, Matrix4x4f::identity, 1, 1, 1, 1)};
    std::vector<uint8_t> vertices(24 * 8, 0xCD);
    std::vector<uint16_t> indices(12, 0xCDCD);
    WriteUIGeometry(instructions, 2, 0, 24, false, vertices.data(), 6, indices.data(), 12);
    EXPECT_EQ(0xCD, vertices[24 * 4]) << "the second quad would pass the six mapped vertices";
    // The index buffer has room for both quads, but a quad is dropped whole: its indices would
    // refer to vertices that were not written.
    EXPECT_EQ(0xCDCD, indices[6]);
    // No expectation follows; the call has to return without writing through the null pointer.
    WriteUIGeometry(instructions, 2, 0, 24, false, nullptr, 8, indices.data(), 12);
    ReleaseSharedMeshData(quad.data);
}

TEST(UIBatchGeometry, LinearInstructionColoursConvertRedGreenBlueButNotAlpha)
{
    CanvasBatchData data;
    UIRenderElement e = Sized(0, 1, 7, 4, 6);
    e.color[0] = 0.5f;
    e.color[1] = 1.0f;
    e.color[2] = 0.0f;
    e.color[3] = 0.5f;
    e.groupAlpha = 0.5f;
    std::vector<UIGeometryInstruction> instructions(1);
    // BuildBatchesArgs holds a colour in bytes, and 128 / 255 falls on a byte step, so it survives
    // quantizing. The final alpha is canvas * element * group, 128 / 255 * 0.5 * 0.5. For red,
    // green and blue, 0 and 1 stay put under the conversion and 0.5 reveals whether it took place.
    const float canvas[4] = {1, 1, 1, 128.0f / 255.0f};
    BuildBatches(data, &e, instructions.data(), 1, canvas, true);
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.5f), instructions[0].color[0]);
    EXPECT_FLOAT_EQ(1.0f, instructions[0].color[1]);
    EXPECT_FLOAT_EQ(0.0f, instructions[0].color[2]);
    EXPECT_FLOAT_EQ(128.0f / 255.0f * 0.25f, instructions[0].color[3]);
}
