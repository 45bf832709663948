// Line geometry preparation and jobs: offsets as the device lays chunks out, and jobs that keep
// the points and parameters they were prepared with while the component writes new ones.
#include "Runtime/Effects/LineGeometryJobs.h"

#include "Runtime/Effects/LineBuilder.h"
#include "Runtime/Effects/LineParameters.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Owns one reference to each block. A count of 1 in the tests below therefore means that every job
// has let go.
struct TestLine
{
    LineParameters* parameters = LineParameters::Create(kMemRenderer);
    LinePositions* positions = LinePositions::Create(kMemRenderer);
    TestLine(std::initializer_list<Vector3f> points)
    {
        positions->m_Points.assign(points.begin(), points.end());
        // Selects the transform-facing matrices, which BuildDirect reproduces, instead of those
        // taken from the camera.
        parameters->alignment = kLineAlignmentFaceTransformZ;
    }
    TestLine(const TestLine&) = delete;
    ~TestLine()
    {
        parameters->Release();
        positions->Release();
    }
    // The returned pointers are borrowed: no reference is added, and a later MakeExclusive on the
    // line does not update them.
    LineGeometrySource Source(bool loop = false) const
    {
        LineGeometrySource source{parameters, positions, Matrix4x4f(), 0.0f, true, loop};
        source.localToWorld.SetIdentity();
        return source;
    }
};

// What the device does: one buffer for the chunk, each request at its measured start.
std::vector<uint8_t> RunLikeTheDevice(LineGeometryBatch batch, size_t extra = 0)
{
    std::vector<uint64_t> starts(size_t(batch.count) * 2);
    const DynamicGeometryLayout layout = MeasureDynamicGeometryRequests(batch.requests, batch.count, starts.data());
    // The 0xCD fill marks bytes that no job wrote, and extra adds a tail behind the chunk where an
    // overrun would show.
    std::vector<uint8_t> memory(size_t(layout.vertexCount * layout.vertexStride) + extra, 0xCD);
    for (int32_t i = 0; i < batch.count; ++i)
        batch.requests[i].vertexWrite = memory.data() + starts[size_t(i) * 2];
    for (int32_t i = 0; i < batch.count; ++i)
        LineGeometryJob(batch.requests, unsigned(i));
    // The block holds the job records, so it is freed only after the last job has returned.
    ReleaseLineGeometryJobs(batch.requests);
    return memory;
}

// Produces the expected bytes by calling the builder without a batch. It reads the parameters at
// once, so it has to run before a test changes them.
std::vector<uint8_t> BuildDirect(const LineParameters& parameters, const std::vector<Vector3f>& points)
{
    std::vector<uint8_t> out(GetLineVertexCount(uint32_t(points.size()), parameters.numCornerVertices, parameters.numCapVertices, false) * GetLineVertexStride(parameters));
    Matrix4x4f identity;
    identity.SetIdentity();
    // The job's matrices for a Z-facing line at the origin with no extent.
    Matrix4x4f output = identity;
    // Identity axes with extent 0 put the origin at z * (0 + 1), as MakeTransformZFacingMatrices
    // does for the sources made by TestLine.
    output.Get(2, 3) = 1.0f;
    const Matrix4x4f build = RobustInverseAffine(output);
    uint8_t* cursor = out.data();
    BuildLineVertices(cursor, parameters, build, output, points.data(), uint32_t(points.size()), false);
    return out;
}
} // namespace

// Mixes two strides, a loop and a line that gets no job, so offsets, vertex counts and the mapping
// from request to source are checked together.
TEST(LineGeometryJobs, ChunksLieAtTheRunningTotalRoundedToTheirStride)
{
    TestLine unlit({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 1, 0)});
    TestLine single({Vector3f(0, 0, 0)});
    TestLine lit({Vector3f(0, 0, 0), Vector3f(0, 1, 0)});
    lit.parameters->generateLightingData = true;
    TestLine looped({Vector3f(0, 0, 0), Vector3f(1, 0, 0)});
    looped.parameters->numCornerVertices = 2;
    const LineGeometrySource sources[] = {unlit.Source(), single.Source(), lit.Source(), looped.Source(true)};
    LinePreparedGeometry prepared[4];
    Matrix4x4f camera;
    camera.SetIdentity();
    const LineGeometryBatch batch = PrepareLineGeometryJobs(sources, 4, camera, prepared);
    ASSERT_EQ(3, batch.count);
    EXPECT_FALSE(prepared[1].prepared) << "one point: no job";
    // A skipped line must not gain a reference, as no job would ever release it.
    EXPECT_EQ(1, single.positions->GetRefCount());
    const struct
    {
        // The source index differs from the request index after the skipped line: source 2 is
        // request 1 and source 3 is request 2.
        int source;
        uint32_t offset, vertices;
        bool lit;
    } expected[] = {
        {0, 0, 6, false},
        // 144 bytes rounded up to 52.
        {2, 156, 4, true},
        // 156 + 208 = 364 rounded up to 24; two points looped: 2 * (3 + 2 * 2).
        {3, 384, 14, false},
    };
    for (const auto& e : expected)
    {
        EXPECT_TRUE(prepared[e.source].prepared);
        EXPECT_EQ(e.offset, prepared[e.source].offset) << e.source;
        EXPECT_EQ(e.vertices, prepared[e.source].vertexCount) << e.source;
        EXPECT_EQ(e.lit, prepared[e.source].lit);
        EXPECT_EQ(2, sources[e.source].positions->GetRefCount()) << "the job's reference";
        EXPECT_EQ(2, sources[e.source].parameters->GetRefCount());
    }
    // The 32 extra bytes lie beyond the measured chunk and are checked below for stray writes.
    const std::vector<uint8_t> memory = RunLikeTheDevice(batch, 32);
    for (const auto& e : expected)
    {
        EXPECT_EQ(1, sources[e.source].positions->GetRefCount());
        EXPECT_EQ(1, sources[e.source].parameters->GetRefCount());
    }
    for (size_t i = memory.size() - 32; i < memory.size(); ++i)
        ASSERT_EQ(0xCD, memory[i]);

    // Nothing to prepare: no batch.
    const LineGeometrySource none[] = {single.Source()};
    // The block was already freed inside the call, so this batch needs no release.
    const LineGeometryBatch empty = PrepareLineGeometryJobs(none, 1, camera, prepared);
    EXPECT_EQ(nullptr, empty.requests);
    EXPECT_EQ(0, empty.count);
}

// Compares bytes built after the line was changed with bytes built from its earlier state, which
// shows that the jobs work on their own snapshot.
TEST(LineGeometryJobs, JobsSeeThePointsAndParametersTheyWerePreparedWith)
{
    TestLine line({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 2, 0)});
    const std::vector<Vector3f> oldPoints(line.positions->m_Points.begin(), line.positions->m_Points.end());
    // Built before the edits below, while the parameters still have their first width.
    const std::vector<uint8_t> expected = BuildDirect(*line.parameters, oldPoints);
    const LineGeometrySource sources[] = {line.Source()};
    LinePreparedGeometry prepared[1];
    Matrix4x4f camera;
    camera.SetIdentity();
    const LineGeometryBatch batch = PrepareLineGeometryJobs(sources, 1, camera, prepared);
    ASSERT_EQ(1, batch.count);

    // The script changes everything before the jobs run.
    LinePositions* const before = line.positions;
    // The job's reference makes the count 2, so MakeExclusive copies the block and the new point
    // goes into the copy.
    LinePositions::MakeExclusive(line.positions)->m_Points[1] = Vector3f(5, 5, 5);
    EXPECT_NE(before, line.positions);
    SetLineParametersWidthMultiplier(line.parameters, 3.0f);
    // Reading before is valid here because the job's reference keeps the old block alive after the
    // line let go of it.
    EXPECT_EQ(1, before->GetRefCount()) << "only the job holds the old points";

    const std::vector<uint8_t> memory = RunLikeTheDevice(batch);
    // A single request starts at offset 0 with no padding, so the whole buffer can be compared
    // with the direct build.
    ASSERT_EQ(expected.size(), memory.size());
    EXPECT_EQ(0, std::memcmp(expected.data(), memory.data(), expected.size()));
    EXPECT_EQ(1, line.positions->GetRefCount());
    EXPECT_EQ(1, line.parameters->GetRefCount());
    // The new width stays on the line although the job used the old one.
    EXPECT_EQ(3.0f, line.parameters->widthMultiplier);
}

// Both outcomes of the race are allowed: a write copies the block while a job still holds it, or
// edits in place once the jobs are done. The test checks the final counts, not the vertices.
TEST(LineGeometryJobs, JobsOnAnotherThreadRaceTheComponentsWrites)
{
    for (int iteration = 0; iteration < 200; ++iteration)
    {
        TestLine line({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 1, 0), Vector3f(3, 0, 0)});
        // Both sources share the same points and parameters, so each block has a count of 3 after
        // preparation.
        const LineGeometrySource sources[] = {line.Source(), line.Source(true)};
        LinePreparedGeometry prepared[2];
        Matrix4x4f camera;
        camera.SetIdentity();
        const LineGeometryBatch batch = PrepareLineGeometryJobs(sources, 2, camera, prepared);
        ASSERT_EQ(2, batch.count);
        // The batch is captured by value; its requests pointer refers to the heap block, which the
        // worker frees.
        std::thread worker([batch] { RunLikeTheDevice(batch); });
        for (int write = 0; write < 4; ++write)
        {
            LinePositions::MakeExclusive(line.positions)->m_Points[size_t(write)] = Vector3f(float(write), 9, 9);
            SetLineParametersWidthMultiplier(line.parameters, float(write));
        }
        // Joining first ensures that both jobs have dropped their references before the counts are
        // read and the line is destroyed.
        worker.join();
        EXPECT_EQ(1, line.positions->GetRefCount());
        EXPECT_EQ(1, line.parameters->GetRefCount());
    }
}

// The cases cover each path of RobustInverseAffine. The scale (1e-4, 1e4, 1) is invertible on
// paper, but its determinant is about 5e-12 after normalising, so it takes the pseudo-inverse.
TEST(LineGeometryJobs, RobustInverseStaysFiniteForDegenerateMatrices)
{
    const struct
    {
        Vector3f position;
        Vector3f euler;
        Vector3f scale;
    } cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 1, 1)},
        {Vector3f(3, -2, 7), Vector3f(0.3f, 1.1f, -0.4f), Vector3f(2, 0.5f, 4)},
        {Vector3f(1, 2, 3), Vector3f(0.2f, 0, 0.9f), Vector3f(1e-4f, 1e4f, 1)},
        // One axis scaled to nothing: the pseudo-inverse, which still undoes what survives.
        {Vector3f(1, 2, 3), Vector3f(0.5f, 0.25f, 0), Vector3f(2, 0, 1)},
        {Vector3f(1, 2, 3), Vector3f(0, 0, 0), Vector3f(0, 0, 0)},
    };
    for (const auto& c : cases)
    {
        Matrix4x4f m;
        m.SetTRS(c.position, EulerToQuaternion(c.euler), c.scale);
        const Matrix4x4f inverse = RobustInverseAffine(m);
        for (int i = 0; i < 16; ++i)
            ASSERT_TRUE(std::isfinite(inverse[i])) << i;
        // m * inverse * m == m within float precision (the pseudo-inverse property).
        Matrix4x4f mi, mim;
        // A flattened matrix has no true inverse, so m * inverse need not be the identity;
        // multiplying by m again gives a check that holds for singular matrices too.
        MultiplyMatrices4x4Scalar(m, inverse, mi);
        MultiplyMatrices4x4Scalar(mi, m, mim);
        // The tolerance grows with the element: about 0.001 near zero and about 10 for an element
        // of 1e4.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m[i], mim[i], 1e-3f * (1.0f + std::fabs(m[i]))) << "element " << i << " scale " << c.scale.x << "," << c.scale.y << "," << c.scale.z;
        // Only the all-zero scale matches, since the flattened case has x = 2. The translation
        // column may hold -0.0, which compares equal to 0.0f.
        if (c.scale.x == 0 && c.scale.y == 0)
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 4; ++col)
                    EXPECT_EQ(0.0f, inverse.Get(r, col)) << "a matrix scaled to nothing inverts to nothing";
    }
}
