/*
 * Turns visible lines into per-frame ribbon vertices in two stages. PrepareLineGeometryJobs
 * allocates one block holding a header, a dense array of requests and matching job records. For
 * each line with at least two points it takes a reference on the points and parameters and fixes
 * the matrices. Once the vertexWrite pointers are filled in, LineGeometryJob runs once per
 * request, finds its record through the header in front of the requests, builds the vertices and
 * drops both references. ReleaseLineGeometryJobs must come last, because the jobs read that block.
 * LinePositions::MakeExclusive lets a writer change points while a job still reads the old ones.
 */
#include "Runtime/Effects/LineGeometryJobs.h"

#include "Runtime/Effects/LineBuilder.h"
#include "Runtime/Effects/LineParameters.h"
#include "Runtime/Memory/Allocation.h"

#include <cmath>
#include <new>

LinePositions::LinePositions(MemLabel label) : m_Label(label), m_Points(label), m_RefCount(1) {}

// The new block starts with a count of 1, which belongs to the caller and is given back with
// Release.
LinePositions* LinePositions::Create(MemLabel label)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(LinePositions), 16);
    return new (memory) LinePositions(label);
}

void LinePositions::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier use of the points visible before they
    // are destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is a member, so it is copied out before the destructor ends its lifetime;
    // KavriFree still needs it.
    const MemLabel label = m_Label;
    this->~LinePositions();
    KavriFree(this, label);
}

LinePositions* LinePositions::MakeExclusive(LinePositions*& holder)
{
    // Only the holder adds references, so a count of 1 cannot grow meanwhile.
    if (holder->GetRefCount() == 1)
        return holder;
    // The points are copied before Release, since a job may drop its reference meanwhile and leave
    // this call to free the old block.
    LinePositions* copy = Create(holder->m_Label);
    copy->m_Points.assign(holder->m_Points.begin(), holder->m_Points.end());
    holder->Release();
    holder = copy;
    return copy;
}

uint32_t GetLineRendererVertexCount(uint32_t pointCount, const LineParameters& parameters, bool loop)
{
    if (pointCount < 2)
        return 0;
    // A loop counts one extra point for the closing segment. Two looped points with two corner
    // vertices and no caps count as 3 points and give 2 * (3 + 2 * 2) = 14 vertices.
    const size_t count = GetLineVertexCount(loop ? pointCount + 1 : pointCount, parameters.numCornerVertices, parameters.numCapVertices, loop);
    return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(count);
}

namespace
{
typedef float Matrix3[3][3]; // [row][column]

// out must be a different matrix from a and b, because its elements are written while the inputs
// are still being read.
void Multiply3(const Matrix3& a, const Matrix3& b, Matrix3& out)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

// Eigen-decomposition of a symmetric matrix by Jacobi rotations: s becomes diagonal, v holds the
// eigenvectors as columns.
void JacobiEigen(Matrix3& s, Matrix3& v)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            v[r][c] = r == c ? 1.0f : 0.0f;
    // Each sweep visits the pairs (0,1), (0,2) and (1,2). Clearing one pair can refill another, so
    // the sweeps repeat.
    for (int sweep = 0; sweep < 12; ++sweep)
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q)
            {
                if (std::fabs(s[p][q]) < 1e-30f)
                    continue;
                // This angle makes s[p][q] zero after the rotation. With both diagonal entries 2
                // and s[p][q] = 1, atan2(2, 0) gives theta = 45 degrees and the diagonal becomes 1
                // and 3. atan2 also copes with equal diagonal entries, where a quotient would
                // divide by zero.
                const double theta = 0.5 * std::atan2(2.0 * s[p][q], double(s[q][q]) - double(s[p][p]));
                const float c = float(std::cos(theta));
                const float sn = float(std::sin(theta));
                for (int k = 0; k < 3; ++k)
                {
                    const float skp = s[k][p];
                    const float skq = s[k][q];
                    s[k][p] = c * skp - sn * skq;
                    s[k][q] = sn * skp + c * skq;
                }
                // The rows get the same rotation as the columns above, which keeps s symmetric and
                // its eigenvalues unchanged. v takes the column rotation alone, so it accumulates
                // the product of all rotations.
                for (int k = 0; k < 3; ++k)
                {
                    const float spk = s[p][k];
                    const float sqk = s[q][k];
                    s[p][k] = c * spk - sn * sqk;
                    s[q][k] = sn * spk + c * sqk;
                }
                for (int k = 0; k < 3; ++k)
                {
                    const float vkp = v[k][p];
                    const float vkq = v[k][q];
                    v[k][p] = c * vkp - sn * vkq;
                    v[k][q] = sn * vkp + c * vkq;
                }
            }
}

// a+ = (a^T a)+ a^T with singular values below 1e-6 given a zero reciprocal.
void PseudoInverse3(const Matrix3& a, Matrix3& out)
{
    Matrix3 at;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            at[r][c] = a[c][r];
    Matrix3 s;
    Multiply3(at, a, s);
    Matrix3 v;
    JacobiEigen(s, v);
    Matrix3 scaled; // v * diag(1 / lambda)
    for (int k = 0; k < 3; ++k)
    {
        const float lambda = s[k][k];
        // lambda is a squared singular value, hence the root before comparing; fabs avoids a NaN
        // when rounding leaves it slightly negative. A singular value of 2 has lambda 4 and
        // reciprocal 0.25, and the final multiplication by a^T turns that into 0.5.
        const float reciprocal = std::sqrt(std::fabs(lambda)) < 1e-6f ? 0.0f : 1.0f / lambda;
        for (int r = 0; r < 3; ++r)
            scaled[r][k] = v[r][k] * reciprocal;
    }
    Matrix3 vt;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            vt[r][c] = v[c][r];
    Matrix3 inverseNormal;
    Multiply3(scaled, vt, inverseNormal);
    Multiply3(inverseNormal, at, out);
}
} // namespace

Matrix4x4f RobustInverseAffine(const Matrix4x4f& matrix)
{
    Matrix4x4f result;
    result.SetIdentity();
    Matrix3 a;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = matrix.Get(r, c);
    float meanSq = 0.0f;
    for (int c = 0; c < 3; ++c)
        meanSq += a[0][c] * a[0][c] + a[1][c] * a[1][c] + a[2][c] * a[2][c];
    // The mean of the squared column lengths sets the overall size. If it is nearly zero or not
    // finite, inverse keeps its zeros and nothing is divided.
    meanSq /= 3.0f;
    Matrix3 inverse = {};
    if (meanSq >= 1e-30f && std::isfinite(meanSq))
    {
        const float scale = 1.0f / std::sqrt(meanSq);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                a[r][c] *= scale;
        const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
        const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
        const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
        const float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
        // The threshold is applied after normalising, so it measures shape and not size: a uniform
        // scale of 0.001 still has determinant 1 here and is inverted directly.
        if (std::fabs(det) > 1e-6f)
        {
            const float id = 1.0f / det;
            inverse[0][0] = c00 * id;
            inverse[1][0] = c01 * id;
            inverse[2][0] = c02 * id;
            inverse[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * id;
            inverse[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * id;
            inverse[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * id;
            inverse[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * id;
            inverse[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * id;
            inverse[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * id;
        }
        else
            PseudoInverse3(a, inverse);
        // Inverting scale * A gives A^-1 / scale, so one more multiplication by scale restores
        // A^-1. For a uniform scale of 2, scale is 0.5, the normalised inverse is the identity and
        // the result is 0.5 on the diagonal.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                inverse[r][c] *= scale;
    }
    const Vector3f t = matrix.GetPosition();
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            result.Get(r, c) = inverse[r][c];
        // The inverse of x -> A x + t has translation -(A^-1 t), so it must use the finished,
        // rescaled inverse.
        result.Get(r, 3) = -(inverse[r][0] * t.x + inverse[r][1] * t.y + inverse[r][2] * t.z);
    }
    return result;
}

// The transform's own position is not used. With identity axes and extent 0 the output origin is
// (0, 0, 1), and build subtracts 1 from z.
void MakeTransformZFacingMatrices(const Matrix4x4f& localToWorld, float extent, Matrix4x4f& build, Matrix4x4f& output)
{
    output.SetIdentity();
    for (int r = 0; r < 3; ++r)
    {
        output.Get(r, 0) = localToWorld.Get(r, 0);
        output.Get(r, 1) = localToWorld.Get(r, 1);
        output.Get(r, 2) = localToWorld.Get(r, 2);
        output.Get(r, 3) = localToWorld.Get(r, 2) * (extent + 1.0f);
    }
    build = RobustInverseAffine(output);
}

namespace
{
struct LineGeometryJobRecord
{
    Matrix4x4f buildMatrix;
    Matrix4x4f outputMatrix;
    LineParameters* parameters;
    LinePositions* positions;
    uint32_t pointCount;
    bool loop;
};

// The alignment pads the size to a multiple of 16, so the requests directly behind the header
// start aligned and HeaderOf can step back by exactly sizeof.
struct alignas(16) LineGeometryBatchHeader
{
    LineGeometryJobRecord* jobs;
    int32_t count;
};

// alignment must be a power of two for the mask to work: AlignTo(20, 16) is 35 with the low four
// bits cleared, 32.
size_t AlignTo(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

LineGeometryBatchHeader* HeaderOf(void* requests)
{
    return reinterpret_cast<LineGeometryBatchHeader*>(static_cast<uint8_t*>(requests) - sizeof(LineGeometryBatchHeader));
}
} // namespace

LineGeometryBatch PrepareLineGeometryJobs(const LineGeometrySource* sources, uint32_t count, const Matrix4x4f& cameraMatrix, LinePreparedGeometry* prepared)
{
    LineGeometryBatch batch{nullptr, 0};
    for (uint32_t i = 0; i < count; ++i)
        prepared[i] = LinePreparedGeometry{0, 0, false, false};
    if (count == 0)
        return batch;

    // One block: the header, the requests the device fills, then the job records.
    const size_t requestsAt = sizeof(LineGeometryBatchHeader);
    // Space is reserved for every source, including those skipped later, so appending needs no
    // bounds check.
    const size_t jobsAt = AlignTo(requestsAt + sizeof(DynamicGeometryJobRequest) * count, 16);
    const size_t total = jobsAt + sizeof(LineGeometryJobRecord) * count;
    uint8_t* block = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, total, 16));
    if (block == nullptr)
        return batch;
    LineGeometryBatchHeader* header = new (block) LineGeometryBatchHeader{reinterpret_cast<LineGeometryJobRecord*>(block + jobsAt), 0};
    DynamicGeometryJobRequest* requests = reinterpret_cast<DynamicGeometryJobRequest*>(block + requestsAt);

    Matrix4x4f cameraInverse;
    Matrix4x4f::InvertAffine(cameraMatrix, cameraInverse);
    // Which source each request came from, kept in the prepared array's offsets until measured.
    for (uint32_t i = 0; i < count; ++i)
    {
        const LineGeometrySource& source = sources[i];
        const uint32_t pointCount = uint32_t(source.positions->m_Points.size());
        if (pointCount < 2)
            continue;
        const LineParameters& parameters = *source.parameters;
        LineGeometryJobRecord& job = *new (&header->jobs[header->count]) LineGeometryJobRecord;
        // These references keep the points and parameters alive until LineGeometryJob releases
        // them, even if the component moves on to new copies.
        source.positions->AddRef();
        source.parameters->AddRef();
        job.parameters = source.parameters;
        job.positions = source.positions;
        job.loop = source.loop;
        job.pointCount = source.loop ? pointCount + 1 : pointCount;
        if (parameters.alignment == 0)
        {
            job.buildMatrix = cameraMatrix;
            job.outputMatrix = cameraInverse;
        }
        else
            MakeTransformZFacingMatrices(source.localToWorld, source.worldExtent, job.buildMatrix, job.outputMatrix);
        // Local points must first be taken to world space, so localToWorld is applied before the
        // build matrix. The output matrix is the same in both cases.
        if (!source.useWorldSpace)
        {
            Matrix4x4f toBuild;
            MultiplyMatrices4x4Scalar(job.buildMatrix, source.localToWorld, toBuild);
            job.buildMatrix = toBuild;
        }
        // Requests and job records share the index header->count, and LineGeometryJob relies on
        // that pairing.
        DynamicGeometryJobRequest& request = requests[header->count];
        request.vertexWrite = nullptr;
        request.indexWrite = nullptr;
        request.vertexCount = GetLineRendererVertexCount(pointCount, parameters, source.loop);
        request.indexCount = 0;
        request.vertexStride = uint32_t(GetLineVertexStride(parameters));
        request.indexStride = 2;
        prepared[i] = LinePreparedGeometry{0, request.vertexCount, parameters.generateLightingData, true};
        ++header->count;
    }
    if (header->count == 0)
    {
        // No line was accepted, so no references were taken and freeing the block is all the
        // cleanup needed.
        KavriFree(block, kMemTempJobAlloc);
        return batch;
    }
    // The device places request i at the running byte total rounded up to its stride.
    dynamic_array<uint64_t> starts(kMemTempAlloc);
    starts.resize_uninitialized(size_t(header->count) * 2);
    MeasureDynamicGeometryRequests(requests, header->count, starts.data());
    int32_t next = 0;
    // Requests were appended in source order, so walking the prepared entries in the same order
    // matches each with its request. starts holds two values per request; the even one is the
    // vertex byte offset.
    for (uint32_t i = 0; i < count; ++i)
        if (prepared[i].prepared)
            prepared[i].offset = uint32_t(starts[size_t(next++) * 2]);
    batch.requests = requests;
    batch.count = header->count;
    return batch;
}

void LineGeometryJob(void* requests, unsigned index)
{
    LineGeometryBatchHeader* header = HeaderOf(requests);
    const DynamicGeometryJobRequest& request = static_cast<DynamicGeometryJobRequest*>(requests)[index];
    LineGeometryJobRecord& job = header->jobs[index];
    if (request.vertexWrite != nullptr)
    {
        uint8_t* cursor = static_cast<uint8_t*>(request.vertexWrite);
        BuildLineVertices(cursor, *job.parameters, job.buildMatrix, job.outputMatrix, job.positions->m_Points.data(), job.pointCount, job.loop);
    }
    // The references are dropped even when there was no vertex memory. Each index may run only
    // once, since the pointers are null afterwards.
    job.positions->Release();
    job.parameters->Release();
    job.positions = nullptr;
    job.parameters = nullptr;
}

// Accepts the null requests of an empty batch. It does not drop references, so a job that never
// ran would leave its points and parameters held.
void ReleaseLineGeometryJobs(void* requests)
{
    if (requests == nullptr)
        return;
    KavriFree(HeaderOf(requests), kMemTempJobAlloc);
}
