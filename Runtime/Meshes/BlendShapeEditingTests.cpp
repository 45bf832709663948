// Tests of blend shape editing from scripts: frame appending with its checks, the queries, the
// frame read-back and the four-vertex blend.
#include "Runtime/Meshes/BlendShapeEditing.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Vertex v sits at (v, 0, 0). Most tests here need only the vertex count, which the delta arrays
// must match.
void MakeVertices(Mesh& mesh, uint32_t n)
{
    std::vector<Vector3f> positions;
    for (uint32_t v = 0; v < n; ++v)
        positions.push_back(Vector3f(float(v), 0, 0));
    mesh.SetVertices(positions.data(), n);
}

// Wraps the vector without copying, so the vector must outlive the call that reads the view.
BlendShapeDeltaArray In(const std::vector<Vector3f>& deltas)
{
    return BlendShapeDeltaArray{deltas.data(), uint32_t(deltas.size())};
}

BlendShapeDeltaOutput Out(std::vector<Vector3f>& deltas)
{
    return BlendShapeDeltaOutput{deltas.data(), uint32_t(deltas.size())};
}

// Turns a message into a string so that EXPECT_EQ compares text and not pointer values. Null,
// meaning accepted, becomes the empty string.
std::string Text(const char* message)
{
    return message != nullptr ? message : "";
}

// One delta per vertex, only vertex `moved` moving by `by`.
std::vector<Vector3f> OneMoving(uint32_t n, uint32_t moved, Vector3f by)
{
    std::vector<Vector3f> deltas(n, Vector3f::zero);
    // A moved index outside the array leaves every delta zero.
    if (moved < n)
        deltas[moved] = by;
    return deltas;
}

// Appends a frame in which only vertex 1 moves, by (0, 1, 0), so each accepted call stores exactly
// one delta. n must equal the mesh's vertex count or the call is refused.
const char* Add(Mesh& mesh, const char* name, float weight, uint32_t n = 4)
{
    const std::vector<Vector3f> deltas = OneMoving(n, 1, Vector3f(0, 1, 0));
    return mesh.AddBlendShapeFrame(name, weight, In(deltas), {}, {});
}
}

// Runs each list of appends on a fresh mesh, then compares the complete channel, weight and frame
// tables. Refused steps must therefore leave no trace.
TEST(BlendShapeEditing, AppendingFollowsTheShapeOrderAndWeightRules)
{
    struct Step
    {
        const char* name;
        float weight;
        // The message the step must return, or null when the frame must be accepted.
        const char* expected;
    };
    struct Case
    {
        const char* label;
        std::vector<Step> steps;
        std::vector<std::string> names;
        std::vector<int32_t> frameCounts;
        std::vector<float> fullWeights;
    };
    // In the case with shapes a and b, the second frame for a is refused because b now follows it,
    // while b may still grow. That leaves frame counts 1 and 2 and the weights 10, 10, 20 in one
    // flat list.
    const Case cases[] = {
        {"two rising frames of one shape, then an equal weight",
            {{"smile", 50, nullptr}, {"smile", 100, nullptr}, {"smile", 100, kBlendShapeFrameWeightMessage}}, {"smile"}, {2}, {50, 100}},
        {"a lower weight", {{"smile", 50, nullptr}, {"smile", 20, kBlendShapeFrameWeightMessage}}, {"smile"}, {1}, {50}},
        {"a NaN weight after a frame", {{"s", 1, nullptr}, {"s", std::nanf(""), kBlendShapeFrameWeightMessage}}, {"s"}, {1}, {1}},
        {"a shape that is not the last takes no frame",
            {{"a", 10, nullptr}, {"b", 10, nullptr}, {"a", 20, kBlendShapeNameExistsMessage}, {"b", 20, nullptr}}, {"a", "b"}, {1, 2},
            {10, 10, 20}},
        {"names differ by case", {{"a", 10, nullptr}, {"A", 5, nullptr}}, {"a", "A"}, {1, 1}, {10, 5}},
        {"a first frame takes any weight", {{"neg", -3, nullptr}}, {"neg"}, {1}, {-3}},
    };
    for (const Case& c : cases)
    {
        Mesh mesh(kMemBaseObject);
        MakeVertices(mesh, 4);
        for (const Step& step : c.steps)
            EXPECT_EQ(Text(step.expected), Text(Add(mesh, step.name, step.weight))) << c.label << ": " << step.name << " " << step.weight;
        const BlendShapeData& data = mesh.GetBlendShapeData();
        ASSERT_EQ(c.names.size(), data.channels.size()) << c.label;
        // Running total of the frames seen so far. Each shape must start where the one before it
        // ended: for a with 1 frame and b with 2, the starts are 0 and 1.
        int32_t expectedFirst = 0;
        for (size_t s = 0; s < c.names.size(); ++s)
        {
            const MeshBlendShapeChannel& channel = data.channels[s];
            EXPECT_EQ(c.names[s], channel.name.c_str()) << c.label;
            // The stored hash must be that of the exact name, since GetShapeIndexByHash compares
            // nothing else.
            EXPECT_EQ(ComputeCRC32(c.names[s].data(), c.names[s].size()), channel.nameHash) << c.label;
            EXPECT_EQ(expectedFirst, channel.frameIndex) << c.label;
            EXPECT_EQ(c.frameCounts[s], channel.frameCount) << c.label;
            expectedFirst += channel.frameCount;
        }
        // Weights of all shapes in order. A weight from a refused step would show up here as an
        // extra element.
        EXPECT_EQ(c.fullWeights, std::vector<float>(data.fullWeights.begin(), data.fullWeights.end())) << c.label;
        EXPECT_EQ(c.fullWeights.size(), data.shapes.size()) << c.label;
        EXPECT_EQ(c.fullWeights.size(), data.vertices.size()) << c.label << ": one moving vertex per frame";
    }
}

// Tries wrong lengths for each array on one three-vertex mesh and ends with a call that fits. The
// mesh is shared between cases, so anything left by a refused call would upset the later counts.
TEST(BlendShapeEditing, ArraysOfAnotherLengthAreRefusedBeforeAnythingChanges)
{
    Mesh mesh(kMemBaseObject);
    MakeVertices(mesh, 3);
    const std::vector<Vector3f> three(3, Vector3f(1, 0, 0));
    const std::vector<Vector3f> two(2, Vector3f(1, 0, 0));
    const std::vector<Vector3f> four(4, Vector3f(1, 0, 0));
    struct Case
    {
        const char* label;
        BlendShapeDeltaArray vertices, normals, tangents;
        const char* expected;
    };
    // Positions are required because the mesh has vertices, so leaving them out is refused like a
    // wrong length. Normals and tangents may be left out, but if given they must have three
    // elements.
    const Case cases[] = {
        {"short positions", In(two), {}, {}, kAddBlendShapeArraySizeMessage},
        {"long positions", In(four), {}, {}, kAddBlendShapeArraySizeMessage},
        {"no positions", {}, {}, {}, kAddBlendShapeArraySizeMessage},
        {"short normals", In(three), In(two), {}, kAddBlendShapeArraySizeMessage},
        {"long tangents", In(three), {}, In(four), kAddBlendShapeArraySizeMessage},
        {"all of the vertex count", In(three), In(three), In(three), nullptr},
    };
    // Number of appends accepted so far. Each one makes a new shape with one frame, so channels
    // and shapes must both equal it after every case.
    size_t shapes = 0;
    for (const Case& c : cases)
    {
        // The label doubles as the shape name, which keeps the names distinct and rules out the
        // name and weight refusals.
        EXPECT_EQ(Text(c.expected), Text(mesh.AddBlendShapeFrame(c.label, 1, c.vertices, c.normals, c.tangents))) << c.label;
        if (c.expected == nullptr)
            ++shapes;
        EXPECT_EQ(shapes, mesh.GetBlendShapeData().channels.size()) << c.label;
        EXPECT_EQ(shapes, mesh.GetBlendShapeData().shapes.size()) << c.label;
    }
}

// Checks a frame twice: first the records and flags as stored, then the full arrays read back from
// them. The second half shows that dropping still vertices loses nothing but deltas at or below
// the threshold.
TEST(BlendShapeEditing, FramesKeepOnlyMovingVerticesAndFlagTheirNormalsAndTangents)
{
    const uint32_t n = 5;
    struct Case
    {
        const char* label;
        std::vector<Vector3f> vertices, normals, tangents;
        // Vertex indices expected in the stored run, in rising order.
        std::vector<uint32_t> stored;
        bool hasNormals, hasTangents;
    };
    const std::vector<Vector3f> none;
    // The threshold case uses a delta equal to the epsilon, which the strict comparison leaves
    // out. In the last case vertex 4 has no position delta and is stored for its tangent alone, so
    // the run holds 0 and 4.
    const Case cases[] = {
        {"all zero", std::vector<Vector3f>(n, Vector3f::zero), none, none, {}, false, false},
        {"all zero with zero normals and tangents", std::vector<Vector3f>(n, Vector3f::zero), std::vector<Vector3f>(n, Vector3f::zero),
            std::vector<Vector3f>(n, Vector3f::zero), {}, false, false},
        {"deltas at the threshold stay out", OneMoving(n, 2, Vector3f(0.00001f, 0, 0)), none, none, {}, false, false},
        {"a position", OneMoving(n, 3, Vector3f(0, 0, 1)), none, none, {3}, false, false},
        {"a normal without position", std::vector<Vector3f>(n, Vector3f::zero), OneMoving(n, 1, Vector3f(0, 1, 0)),
            std::vector<Vector3f>(n, Vector3f::zero), {1}, true, false},
        {"a tangent and a position elsewhere", OneMoving(n, 0, Vector3f(1, 0, 0)), none, OneMoving(n, 4, Vector3f(0, 0, 2)), {0, 4}, false,
            true},
    };
    for (const Case& c : cases)
    {
        Mesh mesh(kMemBaseObject);
        MakeVertices(mesh, n);
        ASSERT_EQ(nullptr, mesh.AddBlendShapeFrame("f", 100, In(c.vertices), In(c.normals), In(c.tangents))) << c.label;
        const BlendShapeData& data = mesh.GetBlendShapeData();
        ASSERT_EQ(1u, data.shapes.size()) << c.label;
        const MeshBlendShape& frame = data.shapes[0];
        // The mesh had no deltas before, so the first frame's run must start at 0.
        EXPECT_EQ(0u, frame.firstVertex) << c.label;
        ASSERT_EQ(c.stored.size(), frame.vertexCount) << c.label;
        for (size_t i = 0; i < c.stored.size(); ++i)
            EXPECT_EQ(c.stored[i], data.vertices[i].index) << c.label;
        EXPECT_EQ(c.hasNormals, frame.hasNormals) << c.label;
        EXPECT_EQ(c.hasTangents, frame.hasTangents) << c.label;

        // Filled with 9s so that a zero read back later proves the call cleared the element.
        std::vector<Vector3f> vertices(n, Vector3f(9, 9, 9)), normals(n, Vector3f(9, 9, 9)), tangents(n, Vector3f(9, 9, 9));
        ASSERT_EQ(nullptr, mesh.GetBlendShapeFrameVertices(0, 0, Out(vertices), Out(normals), Out(tangents))) << c.label;
        for (uint32_t v = 0; v < n; ++v)
        {
            const Vector3f position = v < c.vertices.size() ? c.vertices[v] : Vector3f::zero;
            // A vertex that was not stored must read as zero, even if its input was a tiny delta
            // at the threshold.
            const bool storedVertex = std::find(c.stored.begin(), c.stored.end(), v) != c.stored.end();
            const Vector3f expectedPosition = storedVertex ? position : Vector3f::zero;
            // The flag is tested before c.normals is indexed, because the cases without normals
            // hold an empty vector there. The tangents below work the same way.
            const Vector3f expectedNormal = storedVertex && c.hasNormals ? c.normals[v] : Vector3f::zero;
            const Vector3f expectedTangent = storedVertex && c.hasTangents ? c.tangents[v] : Vector3f::zero;
            EXPECT_TRUE(vertices[v] == expectedPosition) << c.label << " vertex " << v;
            EXPECT_TRUE(normals[v] == expectedNormal) << c.label << " normal " << v;
            EXPECT_TRUE(tangents[v] == expectedTangent) << c.label << " tangent " << v;
        }
    }
}

// Sends the same index pairs through the weight query and the frame read-back, which must agree on
// every answer. Output lengths are then tried with valid indices.
TEST(BlendShapeEditing, FrameQueriesCheckBothIndicesAndTheOutputLengths)
{
    Mesh mesh(kMemBaseObject);
    MakeVertices(mesh, 4);
    // Shape a owns frame 0 of the shared arrays, and b owns frames 1 and 2. Shape 1, frame 1 is
    // therefore array element 1 + 1 = 2, with weight 60.
    ASSERT_EQ(nullptr, Add(mesh, "a", 10));
    ASSERT_EQ(nullptr, Add(mesh, "b", 30));
    ASSERT_EQ(nullptr, Add(mesh, "b", 60));
    const BlendShapeData& data = mesh.GetBlendShapeData();
    struct Case
    {
        int32_t shape, frame;
        const char* expected;
        float weight;
    };
    // Shape 0, frame 1 must be refused although the shared arrays have an element 1, because that
    // frame belongs to b.
    const Case cases[] = {
        {0, 0, nullptr, 10},
        {1, 0, nullptr, 30},
        {1, 1, nullptr, 60},
        {-1, 0, kBlendShapeIndexOutOfRangeMessage, 0},
        {2, 0, kBlendShapeIndexOutOfRangeMessage, 0},
        {0, 1, kBlendShapeFrameIndexOutOfRangeMessage, 0},
        {1, -1, kBlendShapeFrameIndexOutOfRangeMessage, 0},
        {1, 2, kBlendShapeFrameIndexOutOfRangeMessage, 0},
    };
    for (const Case& c : cases)
    {
        // Starts at -1 so that the 0 expected from refused calls shows the query wrote it.
        float weight = -1;
        EXPECT_EQ(Text(c.expected), Text(GetBlendShapeFrameWeight(data, c.shape, c.frame, weight))) << c.shape << "," << c.frame;
        EXPECT_EQ(c.weight, weight) << c.shape << "," << c.frame;
        // Four elements match the mesh, so only the indices can cause a refusal here.
        std::vector<Vector3f> out(4);
        EXPECT_EQ(Text(c.expected), Text(mesh.GetBlendShapeFrameVertices(c.shape, c.frame, Out(out), {}, {}))) << c.shape << "," << c.frame;
    }
    EXPECT_EQ(std::string(kBlendShapeIndexOutOfRangeMessage), Text(CheckBlendShapeIndex(data, 3)));
    EXPECT_EQ(nullptr, CheckBlendShapeIndex(data, 1));

    // Only the first of these fits the four-vertex mesh. The calls below vary one output at a
    // time: positions too short, positions missing, normals too long, tangents too short.
    std::vector<Vector3f> four(4), three(3), five(5);
    EXPECT_EQ(std::string(kGetBlendShapeFrameVerticesSizeMessage), Text(mesh.GetBlendShapeFrameVertices(0, 0, Out(three), {}, {})));
    EXPECT_EQ(std::string(kGetBlendShapeFrameVerticesSizeMessage), Text(mesh.GetBlendShapeFrameVertices(0, 0, {}, {}, {})));
    EXPECT_EQ(std::string(kGetBlendShapeFrameVerticesSizeMessage), Text(mesh.GetBlendShapeFrameVertices(0, 0, Out(four), Out(five), {})));
    EXPECT_EQ(std::string(kGetBlendShapeFrameVerticesSizeMessage), Text(mesh.GetBlendShapeFrameVertices(0, 0, Out(four), {}, Out(three))));
    // The index checks come first.
    EXPECT_EQ(std::string(kBlendShapeIndexOutOfRangeMessage), Text(mesh.GetBlendShapeFrameVertices(7, 0, Out(three), {}, {})));
}

// Covers the look-ups on an empty mesh, on two named shapes and after the data is cleared.
TEST(BlendShapeEditing, LookUpsByNameHashAndIndex)
{
    Mesh mesh(kMemBaseObject);
    MakeVertices(mesh, 2);
    // This reference is kept across the appends and the Clear below, so each check reads the
    // mesh's current data.
    const BlendShapeData& data = mesh.GetBlendShapeData();
    EXPECT_EQ(-1, data.GetShapeIndex("any"));
    EXPECT_EQ(-1, data.GetShapeIndex(""));
    EXPECT_EQ(std::string(""), data.GetShapeName(0));
    ASSERT_EQ(nullptr, Add(mesh, "jaw", 1, 2));
    ASSERT_EQ(nullptr, Add(mesh, "brow", 1, 2));
    struct Case
    {
        const char* name;
        int32_t index;
    };
    // Near misses of jaw: another case, a prefix and a trailing space. None may match, and a null
    // name gives -1 without being compared.
    const Case cases[] = {{"jaw", 0}, {"brow", 1}, {"Jaw", -1}, {"ja", -1}, {"jaw ", -1}, {nullptr, -1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.index, data.GetShapeIndex(c.name)) << (c.name ? c.name : "null");
        // Null is left out here because strlen cannot take it.
        if (c.name != nullptr)
            EXPECT_EQ(c.index, data.GetShapeIndexByHash(ComputeCRC32(c.name, std::strlen(c.name)))) << c.name;
    }
    EXPECT_EQ(std::string("brow"), data.GetShapeName(1));
    EXPECT_EQ(std::string(""), data.GetShapeName(5));
    EXPECT_EQ(std::string(""), data.GetShapeName(-1));

    // Clear must empty all four arrays together, since channels index shapes and fullWeights, and
    // shapes index vertices.
    mesh.GetBlendShapeDataForWriting().Clear();
    EXPECT_TRUE(data.channels.empty() && data.shapes.empty() && data.vertices.empty() && data.fullWeights.empty());
    EXPECT_EQ(-1, data.GetShapeIndex("jaw"));
    EXPECT_EQ(nullptr, Add(mesh, "jaw", 1, 2)) << "a cleared mesh starts again at shape 0";
    // The new frame must start at 0 again, with no offset left from the shapes that were cleared.
    EXPECT_EQ(0, data.channels[0].frameIndex);
}

// Checks that frames of two shapes take neighbouring runs in the shared delta array, and that each
// reads back only its own.
TEST(BlendShapeEditing, AppendedFramesFollowEachOtherInTheDeltaArray)
{
    Mesh mesh(kMemBaseObject);
    MakeVertices(mesh, 3);
    // The first frame moves vertices 0 and 2, so it stores two records at 0 and 1. The second
    // moves only vertex 1 and stores one record at position 2.
    const std::vector<Vector3f> first = {Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(3, 0, 0)};
    const std::vector<Vector3f> second = {Vector3f(0, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 0)};
    ASSERT_EQ(nullptr, mesh.AddBlendShapeFrame("s", 1, In(first), {}, {}));
    ASSERT_EQ(nullptr, mesh.AddBlendShapeFrame("t", 1, In(second), {}, {}));
    const BlendShapeData& data = mesh.GetBlendShapeData();
    ASSERT_EQ(2u, data.shapes.size());
    EXPECT_EQ(0u, data.shapes[0].firstVertex);
    EXPECT_EQ(2u, data.shapes[0].vertexCount);
    EXPECT_EQ(2u, data.shapes[1].firstVertex);
    EXPECT_EQ(1u, data.shapes[1].vertexCount);
    std::vector<Vector3f> out(3);
    // Frame 1 is read before frame 0 into the same vector, so the second read must also clear what
    // the first one wrote.
    ASSERT_EQ(nullptr, mesh.GetBlendShapeFrameVertices(1, 0, Out(out), {}, {}));
    EXPECT_TRUE(out == second);
    ASSERT_EQ(nullptr, mesh.GetBlendShapeFrameVertices(0, 0, Out(out), {}, {}));
    EXPECT_TRUE(out == first);
}

// Calls RecomputeFrameFlags on data built by hand, without a mesh.
TEST(BlendShapeEditing, RecomputedFlagsFollowTheStoredDeltas)
{
    BlendShapeData data;
    // The normal of length 0.00002 is above the threshold and must set its flag. The tangent of
    // the next record is exactly at the threshold and must not.
    data.vertices.push_back(BlendShapeVertex{Vector3f(1, 0, 0), Vector3f(0, 0.00002f, 0), Vector3f(0, 0, 0), 0});
    data.vertices.push_back(BlendShapeVertex{Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0.00001f), 1});
    // Both flags start opposite to the expected result, so the call has to set one and clear the
    // other.
    MeshBlendShape frame{0, 2, false, true};
    data.RecomputeFrameFlags(frame);
    EXPECT_TRUE(frame.hasNormals);
    EXPECT_FALSE(frame.hasTangents);
    // This run would end at 1 + 5 = 6, but only two deltas exist. Both flags start true to show
    // that they are cleared.
    MeshBlendShape outside{1, 5, true, true};
    data.RecomputeFrameFlags(outside);
    EXPECT_FALSE(outside.hasNormals) << "a run past the deltas is read as none";
    EXPECT_FALSE(outside.hasTangents);
}

// Blends four slots under different weights and compares all 24 output values, so a write to a
// wrong element fails as well.
TEST(BlendShapeEditing, FourVerticesBlendBelowBetweenAndAboveTheFrameWeights)
{
    // Shape 0: frames at 50 and 100 moving vertex 2 by +x and +2x; shape 1: one frame at 100 moving
    // vertex 5 by +y, with a normal delta.
    Mesh mesh(kMemBaseObject);
    MakeVertices(mesh, 8);
    ASSERT_EQ(nullptr, mesh.AddBlendShapeFrame("s", 50, In(OneMoving(8, 2, Vector3f(1, 0, 0))), {}, {}));
    ASSERT_EQ(nullptr, mesh.AddBlendShapeFrame("s", 100, In(OneMoving(8, 2, Vector3f(2, 0, 0))), {}, {}));
    ASSERT_EQ(nullptr, mesh.AddBlendShapeFrame("n", 100, In(OneMoving(8, 5, Vector3f(0, 1, 0))), In(OneMoving(8, 5, Vector3f(0, 0, 1))), {}));
    struct Case
    {
        float w0, w1;
        bool skinNormals;
        // Expected change of vertex 2's x, of vertex 5's y and of vertex 5's normal z.
        float x2, y5, nz5;
    };
    // At 25 the first frame applies by half, giving 0.5. At 75 the result lies halfway between the
    // frames, between 1 and 2, giving 1.5. At 150 it stays at the last frame's 2. The tiny weight
    // must change nothing, and skinNormals false must leave the normals alone while positions
    // still move.
    const Case cases[] = {
        {25, 0, true, 0.5f, 0, 0},
        {50, 0, true, 1, 0, 0},
        {75, 0, true, 1.5f, 0, 0},
        {100, 0, true, 2, 0, 0},
        {150, 0, true, 2, 0, 0},
        {0.00005f, 0, true, 0, 0, 0},
        {0, 50, true, 0, 0.5f, 0.5f},
        {0, 200, true, 0, 1, 1},
        {0, 50, false, 0, 0.5f, 0},
    };
    // Vertices 2 and 5 have deltas and 7 has none, while -1 stands for an unused slot. Slots 2 and
    // 3 must therefore come out unchanged.
    const int32_t indices[4] = {2, 5, 7, -1};
    for (const Case& c : cases)
    {
        SkinMeshInfo& info = *CreateSkinMeshInfo(0, 2);
        info.blendShapeData = &mesh.GetBlendShapeData();
        info.blendShapeWeights[0] = c.w0;
        info.blendShapeWeights[1] = c.w1;
        // The blend loop stops at this count, so it must cover both weights for shape 1 to take
        // part.
        info.blendShapeWeightCount = 2;
        info.skinNormals = c.skinNormals;
        // The x values are those MakeVertices gave vertices 2, 5 and 7, with 0 for the unused
        // slot. The four y and the four z values follow.
        float positions[12] = {2, 5, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        float normals[12] = {};
        ApplyBlendShapesToFourVertices(info, indices, positions, normals);
        // Each case creates and releases its own record. The results are in local arrays, so they
        // can be checked after the release.
        ReleaseSkinMeshInfo(&info);
        // Vertex 2 is in slot 0, so its x is element 0. Vertex 5 is in slot 1, so its y is element
        // 4 + 1 = 5 and its normal z is element 8 + 1 = 9.
        const std::vector<float> expectedPositions = {2 + c.x2, 5, 7, 0, 0, c.y5, 0, 0, 0, 0, 0, 0};
        const std::vector<float> expectedNormals = {0, 0, 0, 0, 0, 0, 0, 0, 0, c.nz5, 0, 0};
        EXPECT_EQ(expectedPositions, std::vector<float>(positions, positions + 12)) << c.w0 << " " << c.w1;
        EXPECT_EQ(expectedNormals, std::vector<float>(normals, normals + 12)) << c.w0 << " " << c.w1;
    }
}

// Builds the shape data by hand, because AddBlendShapeFrame stores only indices below the vertex
// count.
TEST(BlendShapeEditing, StoredIndicesPastTheMeshAreNotWrittenThrough)
{
    // Data a lenient load kept: a delta for vertex 10 of a three-vertex mesh.
    Mesh mesh(kMemBaseObject);
    MakeVertices(mesh, 3);
    BlendShapeData shapes;
    // A valid delta comes first, so the test also shows that skipping the bad one does not lose
    // the good one.
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), 0});
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(5, 5, 5), Vector3f(5, 5, 5), Vector3f(5, 5, 5), 10});
    // The run covers both records, and both flags are set so that normals and tangents are written
    // too.
    shapes.shapes.push_back(MeshBlendShape{0, 2, true, true});
    MeshBlendShapeChannel channel;
    channel.name.AssignText("kept");
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    // Needed for the call to get through: CheckBlendShapeFrameIndex refuses a frame that has no
    // weight.
    shapes.fullWeights.push_back(100);
    mesh.SetBlendShapeData(shapes);
    // One guard element past the three the call is told about.
    std::vector<Vector3f> vertices(4, Vector3f(9, 9, 9)), normals(4, Vector3f(9, 9, 9)), tangents(4, Vector3f(9, 9, 9));
    // The count of 3 is given by hand, because Out would report all four elements and the call
    // would be refused for its length.
    ASSERT_EQ(nullptr, mesh.GetBlendShapeFrameVertices(0, 0, BlendShapeDeltaOutput{vertices.data(), 3}, BlendShapeDeltaOutput{normals.data(), 3},
                           BlendShapeDeltaOutput{tangents.data(), 3}));
    EXPECT_TRUE(vertices[0] == Vector3f(1, 0, 0));
    EXPECT_TRUE(normals[0] == Vector3f(0, 1, 0));
    EXPECT_TRUE(tangents[0] == Vector3f(0, 0, 1));
    // Vertex 2 has no delta, so its 9s must have been cleared to zero.
    EXPECT_TRUE(vertices[2] == Vector3f::zero);
    // The guard element must still hold its 9s in all three arrays, which shows that neither the
    // clearing nor the copying went past the given count.
    for (const std::vector<Vector3f>* output : {&vertices, &normals, &tangents})
        EXPECT_TRUE((*output)[3] == Vector3f(9, 9, 9));
}
