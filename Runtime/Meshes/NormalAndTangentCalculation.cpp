#include "Runtime/Meshes/NormalAndTangentCalculation.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TangentFrames.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TangentLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
template<typename T>
T Load(StridedView view, uint32_t i)
{
    T v;
    std::memcpy(&v, view.data + size_t(i) * view.stride, sizeof(T));
    return v;
}

template<typename T>
void Store(StridedView view, uint32_t i, const T& v)
{
    std::memcpy(view.data + size_t(i) * view.stride, &v, sizeof(T));
}
}

void CalculateVertexNormalsScalar(StridedView positions, const uint32_t* triangles, uint32_t vertexCount, uint32_t triangleCount,
    StridedView normals)
{
    for (uint32_t v = 0; v < vertexCount; ++v)
        Store(normals, v, Vector3f(0, 0, 0));
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        const uint32_t i0 = triangles[t * 3], i1 = triangles[t * 3 + 1], i2 = triangles[t * 3 + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const Vector3f p0 = Load<Vector3f>(positions, i0);
        const Vector3f n = Cross(Load<Vector3f>(positions, i1) - p0, Load<Vector3f>(positions, i2) - p0);
        Store(normals, i0, Load<Vector3f>(normals, i0) + n);
        Store(normals, i1, Load<Vector3f>(normals, i1) + n);
        Store(normals, i2, Load<Vector3f>(normals, i2) + n);
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const Vector3f n = Load<Vector3f>(normals, v);
        const float squared = n.x * n.x + n.y * n.y + n.z * n.z;
        if (squared != 0.0f)
            Store(normals, v, n * (1.0f / std::sqrt(squared)));
    }
}

#if defined(__SSE2__)
// The same sums in the same order as the scalar code, in 16-byte cells (one load and one store a
// corner, which the processor forwards when neighbouring triangles share a vertex), then four
// vertices normalised at a time.
namespace
{
// x, y, z and a zero w. All but the last vertex are read as 16 bytes (the next one's first four
// bytes masked off); the last one, which may end the buffer, as 12.
inline __m128 LoadPosition(StridedView view, uint32_t i, uint32_t last, __m128 xyzMask)
{
    const uint8_t* p = view.data + size_t(i) * view.stride;
    if (i < last)
        return _mm_and_ps(_mm_loadu_ps(reinterpret_cast<const float*>(p)), xyzMask);
    float xyz[3];
    std::memcpy(xyz, p, sizeof(xyz));
    return _mm_set_ps(0.0f, xyz[2], xyz[1], xyz[0]);
}

inline __m128 Cross4(__m128 a, __m128 b)
{
    const __m128 aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bZXY = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 aZXY = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    return _mm_sub_ps(_mm_mul_ps(aYZX, bZXY), _mm_mul_ps(aZXY, bYZX));
}
}

void CalculateVertexNormals(StridedView positions, const uint32_t* triangles, uint32_t vertexCount, uint32_t triangleCount,
    StridedView normals)
{
    const uint32_t padded = (vertexCount + 3) & ~3u;
    dynamic_array<float> cells(kMemTempAlloc);
    cells.resize_initialized(size_t(padded) * 4, 0.0f);
    if (cells.size() != size_t(padded) * 4 || padded < vertexCount)
    {
        CalculateVertexNormalsScalar(positions, triangles, vertexCount, triangleCount, normals);
        return;
    }
    float* sums = cells.data();
    const __m128 xyzMask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const uint32_t last = positions.stride >= 12 ? vertexCount - 1 : 0;
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        const uint32_t i0 = triangles[t * 3], i1 = triangles[t * 3 + 1], i2 = triangles[t * 3 + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const __m128 p0 = LoadPosition(positions, i0, last, xyzMask);
        const __m128 n = Cross4(_mm_sub_ps(LoadPosition(positions, i1, last, xyzMask), p0), _mm_sub_ps(LoadPosition(positions, i2, last, xyzMask), p0));
        float* c0 = sums + size_t(i0) * 4;
        _mm_storeu_ps(c0, _mm_add_ps(_mm_loadu_ps(c0), n));
        float* c1 = sums + size_t(i1) * 4;
        _mm_storeu_ps(c1, _mm_add_ps(_mm_loadu_ps(c1), n));
        float* c2 = sums + size_t(i2) * 4;
        _mm_storeu_ps(c2, _mm_add_ps(_mm_loadu_ps(c2), n));
    }
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    for (uint32_t v = 0; v < vertexCount; v += 4)
    {
        __m128 x = _mm_loadu_ps(sums + size_t(v) * 4), y = _mm_loadu_ps(sums + size_t(v) * 4 + 4);
        __m128 z = _mm_loadu_ps(sums + size_t(v) * 4 + 8), w = _mm_loadu_ps(sums + size_t(v) * 4 + 12);
        _MM_TRANSPOSE4_PS(x, y, z, w);
        const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
        const __m128 keep = _mm_cmpeq_ps(squared, zero);
        const __m128 scale = _mm_div_ps(one, _mm_sqrt_ps(squared));
        x = _mm_or_ps(_mm_and_ps(keep, x), _mm_andnot_ps(keep, _mm_mul_ps(x, scale)));
        y = _mm_or_ps(_mm_and_ps(keep, y), _mm_andnot_ps(keep, _mm_mul_ps(y, scale)));
        z = _mm_or_ps(_mm_and_ps(keep, z), _mm_andnot_ps(keep, _mm_mul_ps(z, scale)));
        _MM_TRANSPOSE4_PS(x, y, z, w);
        const __m128 rows[4] = {x, y, z, w};
        for (uint32_t k = 0; k < 4 && v + k < vertexCount; ++k)
        {
            alignas(16) float out[4];
            _mm_store_ps(out, rows[k]);
            std::memcpy(normals.data + size_t(v + k) * normals.stride, out, 3 * sizeof(float));
        }
    }
}
#else
void CalculateVertexNormals(StridedView positions, const uint32_t* triangles, uint32_t vertexCount, uint32_t triangleCount,
    StridedView normals)
{
    CalculateVertexNormalsScalar(positions, triangles, vertexCount, triangleCount, normals);
}
#endif

void CalculateVertexTangentsScalar(StridedView positions, StridedView normals, StridedView uvs, const uint32_t* indices,
    uint32_t vertexCount, uint32_t indexCount, StridedView tangents)
{
    for (uint32_t v = 0; v < vertexCount; ++v)
        Store(tangents, v, Vector4f(0, 0, 0, 0));
    dynamic_array<TangentAccumulator> sums(kMemTempAlloc);
    sums.resize_initialized(vertexCount, TangentAccumulator{});
    if (sums.size() != vertexCount)
        return;
    for (uint32_t i = 0; i + 3 <= indexCount; i += 3)
    {
        const uint32_t corner[3] = {indices[i], indices[i + 1], indices[i + 2]};
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
            continue;
        Vector3f p[3];
        Vector2f uv[3];
        for (int k = 0; k < 3; ++k)
        {
            p[k] = Load<Vector3f>(positions, corner[k]);
            uv[k] = Load<Vector2f>(uvs, corner[k]);
        }
        TangentAccumulator contribution[3];
        ComputeTriangleTangentContributions(p, uv, contribution);
        for (int k = 0; k < 3; ++k)
        {
            TangentAccumulator& sum = sums[corner[k]];
            for (int c = 0; c < 3; ++c)
            {
                sum.tangent[c] += contribution[k].tangent[c];
                sum.bitangent[c] += contribution[k].bitangent[c];
            }
        }
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        Vector4f tangent;
        FinalizeVertexTangent(sums[v], Load<Vector3f>(normals, v), &tangent);
        Store(tangents, v, tangent);
    }
}

void FinalizeVertexTangentRange(const TangentAccumulator* sums, StridedView normals, uint32_t first, uint32_t end, StridedView tangents)
{
    for (uint32_t v = first; v < end; ++v)
    {
        Vector4f tangent;
        FinalizeVertexTangent(sums[v], Load<Vector3f>(normals, v), &tangent);
        Store(tangents, v, tangent);
    }
}

#if defined(__SSE2__)
// The scalar loop's double-precision steps, operation for operation, with two or four triangles
// (or vertices) in the lanes of one register (TangentLanes.h); each corner's share is added to the
// vertex sum in cells of two or four doubles instead of a staged contribution.
namespace
{
static_assert(sizeof(TangentAccumulator) == 6 * sizeof(double), "the sums are read as six doubles a vertex");

// Corner angles repeat across regular meshes (grids, extrusions, lathed shapes): the arc cosines
// of the last cosines are kept by the cosine's bits, so that a repeated cosine is a look-up, with
// the very value the arc cosine gives. 2.0 is never a clamped cosine, so it marks an empty slot.
class ArcCosineCache
{
public:
    ArcCosineCache()
    {
        uint64_t empty;
        const double two = 2.0;
        std::memcpy(&empty, &two, sizeof(empty));
        for (uint64_t& key : m_Keys)
            key = empty;
    }
    // The angles of count cosines, already clamped to [-1, 1] (or NaNs), each beside its
    // ArcCosineSlots hash, to one corner of each triangle's three angles; the loop's bounds kept
    // in registers, a look-up is a handful of instructions. The cosine is loaded as a double and
    // its bits taken from that register: the 32-bit build would otherwise load the bits as two
    // words and store them for the arc cosine's argument, which its 8-byte load cannot forward.
    void Angles(const double* cosines, const uint32_t* slots, uint32_t count, double (*angles)[3], int corner)
    {
        for (uint32_t t = 0; t < count; ++t)
        {
            const double cosine = cosines[t];
            uint64_t bits;
            std::memcpy(&bits, &cosine, sizeof(bits));
            const uint32_t slot = slots[t];
            if (__builtin_expect(m_Keys[slot] != bits, 0))
            {
                m_Keys[slot] = bits;
                m_Values[slot] = std::acos(cosine);
            }
            angles[t][corner] = m_Values[slot];
        }
    }

private:
    uint64_t m_Keys[1u << kArcCosineSlotBits];
    double m_Values[1u << kArcCosineSlotBits] = {};
};

// Whether all count indices (a multiple of four) are below limit.
bool IndicesBelow(const uint32_t* indices, uint32_t count, uint32_t limit)
{
    // Unsigned order through the signed compare, both sides offset by the sign bit.
    const __m128i sign = _mm_set1_epi32(int(0x80000000u)), bound = _mm_set1_epi32(int(limit ^ 0x80000000u));
    __m128i below = _mm_set1_epi32(-1);
    for (uint32_t k = 0; k < count; k += 4)
        below = _mm_and_si128(below, _mm_cmpgt_epi32(bound, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + k)), sign)));
    return _mm_movemask_epi8(below) == 0xFFFF;
}

bool HasFourLanes()
{
#if defined(KAVRI_TANGENTS_FOUR_LANES)
    static const bool hasAvx = __builtin_cpu_supports("avx");
    return hasAvx;
#else
    return false;
#endif
}

struct TangentInputs
{
    StridedView positions, normals, uvs;
    const uint32_t* indices;
    uint32_t vertexCount, indexCount;
    bool fourLanes;

    TangentVertexSource Source() const
    {
        return TangentVertexSource{positions, uvs, positions.stride >= 12 ? vertexCount - 1 : 0};
    }
};

// The valid triangles (every index inside the vertices) of indices [first, end) in runs: a
// register of triangles at a time (one a lane) their corners gathered, shares and corner cosines,
// then the arc cosines. Each step's triangles are independent, so their long divide, root and
// arc-cosine chains overlap instead of running one triangle after another. With sums given, each
// run is added to them during the next run's shares (the last one after it), so every vertex still
// sums its corners in triangle order; otherwise each run goes to the sink in triangle order.
template<typename Sink>
void ComputeTriangleRuns(const TangentInputs& in, uint32_t first, uint32_t end, double* sums, Sink& sink)
{
    TangentRun runs[2];
    uint32_t corners[2][kTangentRun][3];
    double angles[2][kTangentRun][3];
    TangentRunSums pending{nullptr, nullptr, nullptr, 0, sums};
    ArcCosineCache arcCosines;
    const TangentVertexSource source = in.Source();
    for (uint32_t i = first, slot = 0; i + 3 <= end; slot ^= 1)
    {
        uint32_t (*runCorners)[3] = corners[slot];
        uint32_t count = 0;
        if (end - i >= kTangentRun * 3 && IndicesBelow(in.indices + i, kTangentRun * 3, in.vertexCount))
        {
            std::memcpy(runCorners, in.indices + i, sizeof(corners[0]));
            count = kTangentRun;
            i += kTangentRun * 3;
        }
        for (; count < kTangentRun && i + 3 <= end; i += 3)
        {
            uint32_t* corner = runCorners[count];
            corner[0] = in.indices[i];
            corner[1] = in.indices[i + 1];
            corner[2] = in.indices[i + 2];
            count += corner[0] < in.vertexCount && corner[1] < in.vertexCount && corner[2] < in.vertexCount;
        }
        // A run stops short only at the end of the indices.
        if (count == 0)
            break;
        // The spare lanes of the last register work on the last triangle again; their results
        // are not used.
        for (uint32_t spare = count; spare % 4 != 0; ++spare)
            std::memcpy(runCorners[spare], runCorners[count - 1], sizeof(runCorners[0]));
        TangentRun& run = runs[slot];
        const TangentRunSums* previous = pending.count != 0 ? &pending : nullptr;
        if (in.fourLanes)
            ComputeTangentRunSharesFourLanes(source, runCorners, count, run, previous);
        else
            ComputeTangentRunSharesTwoLanes(source, runCorners, count, run, previous);
        double (*runAngles)[3] = angles[slot];
        for (int k = 0; k < 3; ++k)
            arcCosines.Angles(run.cosines[k], run.arcCosineSlots[k], count, runAngles, k);
        if (sums != nullptr)
            pending = TangentRunSums{run.cells, runAngles, runCorners, count, sums};
        else
            sink(run.cells, runAngles, runCorners, count);
    }
    if (pending.count == 0)
        return;
    if (in.fourLanes)
        AddTangentRunSharesFourLanes(pending.cells, pending.angles, pending.corners, pending.count, sums);
    else
        AddTangentRunSharesTwoLanes(pending.cells, pending.angles, pending.corners, pending.count, sums);
}

// Large meshes: chunks of triangles get their shares and angles in jobs. A vertex's corners in
// the first chunk that names it are added to its sum by that chunk's job (no other job touches
// that sum, and they are its first corners); the corners of later chunks are kept, weighted, and
// this thread adds them chunk by chunk once each chunk is done, so every vertex sums its corners
// in triangle order as on one thread. Which chunk names a vertex first is marked by a chain of
// jobs, one a chunk in chunk order, each ahead of its chunk's job, all scheduled at the start so
// that the chain can run ahead of the chunks; the mark clears the vertex's sum, so that the
// calling thread does not clear them all before the first job can start (the finalisation clears
// those of vertices no chunk names). A ring of chunk slots bounds the scratch memory. The vertices
// below the lowest index of every chunk still to be summed are finished, so once the marks (which
// find each chunk's lowest index) are in, blocks of them are finalised in jobs meanwhile: most
// meshes name their vertices roughly in triangle order.
const uint32_t kTangentChunkTriangles = 2048;
const uint32_t kTangentJobMinimumChunks = 4;
const uint32_t kTangentChunkSlotLimit = 16;
const uint32_t kTangentFinalizeJobVertices = 8192;

// Indices [firstIndex, endIndex) of chunk number.
struct TangentChunkRange
{
    const TangentInputs* inputs;
    // Per vertex, one more than the first chunk that names it (0: none yet).
    uint32_t* firstChunks;
    double* sums;
    uint32_t number, firstIndex, endIndex;
};

struct TangentChunkMark
{
    TangentChunkRange range;
    uint32_t lowestIndex;
};

struct TangentChunk
{
    TangentChunkRange range;
    uint32_t count;
    // The kept corners, each share already weighted by its angle, so that the summing thread
    // only adds.
    alignas(16) double shares[kTangentChunkTriangles * 3][6];
    uint32_t corners[kTangentChunkTriangles * 3];
};

// Marks the vertices no earlier chunk names and clears their sums; the chain's order keeps the
// earlier marks done, and the chunk jobs running meanwhile read only vertices already marked.
void MarkTangentChunkJob(void* userData)
{
    TangentChunkMark& job = *static_cast<TangentChunkMark*>(userData);
    const TangentChunkRange& chunk = job.range;
    // Locals, so that the marks' stores are not taken to change the indices.
    const uint32_t* indices = chunk.inputs->indices + chunk.firstIndex;
    const uint32_t indexCount = chunk.endIndex - chunk.firstIndex, vertexCount = chunk.inputs->vertexCount, mark = chunk.number + 1;
    uint32_t* marks = chunk.firstChunks;
    double* sums = chunk.sums;
    const __m128d zero = _mm_setzero_pd();
    uint32_t lowest = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        const uint32_t vertex = indices[i];
        lowest = vertex < lowest ? vertex : lowest;
        if (vertex < vertexCount && marks[vertex] == 0)
        {
            marks[vertex] = mark;
            double* sum = sums + size_t(vertex) * 6;
            _mm_storeu_pd(sum, zero);
            _mm_storeu_pd(sum + 2, zero);
            _mm_storeu_pd(sum + 4, zero);
        }
    }
    job.lowestIndex = lowest;
}

void ComputeTangentChunkJob(void* userData)
{
    TangentChunk& chunk = *static_cast<TangentChunk*>(userData);
    const TangentChunkRange& range = chunk.range;
    TangentChunkShares shares{range.firstChunks, range.number + 1, range.sums, chunk.shares, chunk.corners, 0};
    const bool fourLanes = range.inputs->fourLanes;
    auto keep = [&shares, fourLanes](const double (*cells)[6], const double (*angles)[3], const uint32_t (*corners)[3], uint32_t count) {
        if (fourLanes)
            KeepTangentChunkSharesFourLanes(cells, angles, corners, count, shares);
        else
            KeepTangentChunkSharesTwoLanes(cells, angles, corners, count, shares);
    };
    ComputeTriangleRuns(*range.inputs, range.firstIndex, range.endIndex, nullptr, keep);
    chunk.count = shares.keptCount;
}

struct TangentFinalizeJobs
{
    TangentAccumulator* sums;
    // Per vertex, 0 where no chunk names it (its sum not yet cleared).
    const uint32_t* firstChunks;
    StridedView normals, tangents;
    uint32_t vertexCount;
    bool fourLanes;
};

// One block of kTangentFinalizeJobVertices vertices.
struct TangentFinalizeBlock
{
    const TangentFinalizeJobs* jobs;
    uint32_t number;
};

void FinalizeVertexTangentsJob(void* userData)
{
    const TangentFinalizeBlock& block = *static_cast<const TangentFinalizeBlock*>(userData);
    const TangentFinalizeJobs& jobs = *block.jobs;
    const uint32_t first = block.number * kTangentFinalizeJobVertices;
    const uint32_t count = jobs.vertexCount - first < kTangentFinalizeJobVertices ? jobs.vertexCount - first : kTangentFinalizeJobVertices;
    const StridedView normals{jobs.normals.data + size_t(first) * jobs.normals.stride, jobs.normals.stride};
    const StridedView tangents{jobs.tangents.data + size_t(first) * jobs.tangents.stride, jobs.tangents.stride};
    for (uint32_t v = first; v < first + count; ++v)
        if (jobs.firstChunks[v] == 0)
            jobs.sums[v] = TangentAccumulator{};
    if (jobs.fourLanes)
        FinalizeVertexTangentsFourLanes(jobs.sums + first, normals, count, tangents);
    else
        FinalizeVertexTangentsTwoLanes(jobs.sums + first, normals, count, tangents);
}

// The sums (in the uncleared accumulators) and the tangents; false (nothing done) where there are
// no job workers, the mesh is small or the scratch cannot be had.
bool CalculateTangentsInJobs(const TangentInputs& in, TangentAccumulator* accumulators, StridedView tangents)
{
    double* sums = reinterpret_cast<double*>(accumulators);
    const uint32_t workerCount = HasJobQueue() ? GetJobWorkerCount() : 0;
    const uint32_t chunkCount = uint32_t((uint64_t(in.indexCount / 3) + kTangentChunkTriangles - 1) / kTangentChunkTriangles);
    if (workerCount == 0 || chunkCount < kTangentJobMinimumChunks)
        return false;
    uint32_t slotCount = 2 * workerCount + 2;
    slotCount = slotCount < kTangentChunkSlotLimit ? slotCount : kTangentChunkSlotLimit;
    slotCount = slotCount < chunkCount ? slotCount : chunkCount;
    dynamic_array<TangentChunk> slots(kMemTempAlloc);
    slots.resize_uninitialized(slotCount);
    dynamic_array<TangentChunkMark> marks(kMemTempAlloc);
    marks.resize_uninitialized(chunkCount);
    dynamic_array<JobFence> markFences(kMemTempAlloc);
    markFences.resize_initialized(chunkCount, JobFence());
    dynamic_array<uint32_t> firstChunks(kMemTempAlloc);
    firstChunks.resize_initialized(in.vertexCount, 0u);
    const uint32_t blockCount = (in.vertexCount + kTangentFinalizeJobVertices - 1) / kTangentFinalizeJobVertices;
    dynamic_array<TangentFinalizeBlock> blocks(kMemTempAlloc);
    blocks.resize_uninitialized(blockCount);
    dynamic_array<JobFence> blockFences(kMemTempAlloc);
    blockFences.resize_initialized(blockCount, JobFence());
    if (slots.size() != slotCount || marks.size() != chunkCount || markFences.size() != chunkCount || firstChunks.size() != in.vertexCount
        || blocks.size() != blockCount || blockFences.size() != blockCount)
        return false;
    for (uint32_t c = 0; c < chunkCount; ++c)
    {
        const uint32_t firstIndex = c * kTangentChunkTriangles * 3;
        const uint32_t endIndex = in.indexCount - firstIndex < kTangentChunkTriangles * 3 ? in.indexCount : firstIndex + kTangentChunkTriangles * 3;
        marks[c].range = TangentChunkRange{&in, firstChunks.data(), sums, c, firstIndex, endIndex};
        ScheduleJob(markFences[c], MarkTangentChunkJob, &marks[c], c == 0 ? JobFence() : markFences[c - 1], kJobFlagNoDefaultDependency);
    }
    const TangentFinalizeJobs finalizeJobs{accumulators, firstChunks.data(), in.normals, tangents, in.vertexCount, in.fourLanes};
    uint32_t finalizedBlocks = 0;
    bool marksDone = false;
    // Every block whose vertices end at or below finished (rounded down to whole blocks).
    auto finalizeBelow = [&](uint64_t finished) {
        for (; finalizedBlocks < blockCount && uint64_t(finalizedBlocks + 1) * kTangentFinalizeJobVertices <= finished; ++finalizedBlocks)
        {
            blocks[finalizedBlocks] = TangentFinalizeBlock{&finalizeJobs, finalizedBlocks};
            ScheduleJob(blockFences[finalizedBlocks], FinalizeVertexTangentsJob, &blocks[finalizedBlocks], JobFence(), kJobFlagNoDefaultDependency);
        }
    };
    JobFence fences[kTangentChunkSlotLimit];
    auto schedule = [&](uint32_t c) {
        TangentChunk& chunk = slots[c % slotCount];
        chunk.range = marks[c].range;
        ScheduleJob(fences[c % slotCount], ComputeTangentChunkJob, &chunk, markFences[c], kJobFlagNoDefaultDependency);
    };
    for (uint32_t c = 0; c < slotCount; ++c)
        schedule(c);
    for (uint32_t c = 0; c < chunkCount; ++c)
    {
        TangentChunk& chunk = slots[c % slotCount];
        // Later chunks (and marks and blocks) meanwhile, rather than only what this chunk needs,
        // so that this thread works as one more worker: the ring holds enough chunks ahead.
        while (!HasFenceCompleted(fences[c % slotCount]) && ExecuteOneJobIfAvailable())
        {
        }
        WaitForJobFence(fences[c % slotCount]);
        if (in.fourLanes)
            AddTangentCornerSharesFourLanes(chunk.shares[0], chunk.corners, chunk.count, sums);
        else
            AddTangentCornerSharesTwoLanes(chunk.shares[0], chunk.corners, chunk.count, sums);
        if (c + slotCount < chunkCount)
            schedule(c + slotCount);
        // A finalisation reads the marks of its vertices (which no later chunk names) to clear
        // the sums of those no chunk names: only once every mark is in. The last mark's end
        // means every mark's (the chain's order).
        if (c + 1 == chunkCount || (!marksDone && !HasFenceCompleted(markFences[chunkCount - 1])))
            continue;
        if (!marksDone)
        {
            // From here each chunk's lowest index is the lowest of it and every later chunk.
            for (uint32_t k = chunkCount - 1; k-- > 0;)
                marks[k].lowestIndex = marks[k + 1].lowestIndex < marks[k].lowestIndex ? marks[k + 1].lowestIndex : marks[k].lowestIndex;
            marksDone = true;
        }
        finalizeBelow(marks[c + 1].lowestIndex);
    }
    // Every mark job is done (each chunk job followed its own); this clears their fences.
    for (JobFence& fence : markFences)
        WaitForJobFence(fence);
    finalizeBelow(uint64_t(blockCount) * kTangentFinalizeJobVertices);
    for (JobFence& fence : blockFences)
        WaitForJobFence(fence);
    return true;
}

void CalculateVertexTangentsInLanes(StridedView positions, StridedView normals, StridedView uvs, const uint32_t* indices,
    uint32_t vertexCount, uint32_t indexCount, StridedView tangents, bool fourLanes, bool allowJobs)
{
    // Cleared here only on one thread: with jobs, each vertex's sum is cleared by the job that
    // marks it.
    dynamic_array<TangentAccumulator> accumulators(kMemTempAlloc);
    accumulators.resize_uninitialized(vertexCount);
    if (accumulators.size() != vertexCount)
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
            Store(tangents, v, Vector4f(0, 0, 0, 0));
        return;
    }
    const TangentInputs in{positions, normals, uvs, indices, vertexCount, indexCount, fourLanes};
    if (allowJobs && CalculateTangentsInJobs(in, accumulators.data(), tangents))
        return;
    std::fill_n(accumulators.data(), vertexCount, TangentAccumulator{});
    double* sums = reinterpret_cast<double*>(accumulators.data());
    auto unused = [](const double (*)[6], const double (*)[3], const uint32_t (*)[3], uint32_t) {};
    ComputeTriangleRuns(in, 0, indexCount, sums, unused);
    if (fourLanes)
        FinalizeVertexTangentsFourLanes(accumulators.data(), normals, vertexCount, tangents);
    else
        FinalizeVertexTangentsTwoLanes(accumulators.data(), normals, vertexCount, tangents);
}
}

void ComputeTangentRunSharesTwoLanes(const TangentVertexSource& source, const uint32_t (*corners)[3], uint32_t count, TangentRun& run,
    const TangentRunSums* previous)
{
    ComputeTangentRunShares<TwoLanes>(source, corners, count, run, previous);
}

void AddTangentRunSharesTwoLanes(const double (*cells)[6], const double (*angles)[3], const uint32_t (*corners)[3], uint32_t count, double* sums)
{
    AddTangentRunShares<TwoLanes>(cells, angles, corners, count, sums);
}

void KeepTangentChunkSharesTwoLanes(const double (*cells)[6], const double (*angles)[3], const uint32_t (*corners)[3], uint32_t count,
    TangentChunkShares& chunk)
{
    KeepTangentChunkShares<TwoLanes>(cells, angles, corners, count, chunk);
}

void AddTangentCornerSharesTwoLanes(const double* shares, const uint32_t* corners, uint32_t cornerCount, double* sums)
{
    AddTangentCornerShares<TwoLanes>(shares, corners, cornerCount, sums);
}

void FinalizeVertexTangentsTwoLanes(const TangentAccumulator* sums, StridedView normals, uint32_t vertexCount, StridedView tangents)
{
    FinalizeVertexTangentGroups<TwoLanes>(sums, normals, vertexCount, tangents);
}

void CalculateVertexTangents(StridedView positions, StridedView normals, StridedView uvs, const uint32_t* indices,
    uint32_t vertexCount, uint32_t indexCount, StridedView tangents)
{
    CalculateVertexTangentsInLanes(positions, normals, uvs, indices, vertexCount, indexCount, tangents, HasFourLanes(), true);
}

void CalculateVertexTangentsTwoLanes(StridedView positions, StridedView normals, StridedView uvs, const uint32_t* indices,
    uint32_t vertexCount, uint32_t indexCount, StridedView tangents)
{
    CalculateVertexTangentsInLanes(positions, normals, uvs, indices, vertexCount, indexCount, tangents, false, true);
}
#else
void CalculateVertexTangents(StridedView positions, StridedView normals, StridedView uvs, const uint32_t* indices,
    uint32_t vertexCount, uint32_t indexCount, StridedView tangents)
{
    CalculateVertexTangentsScalar(positions, normals, uvs, indices, vertexCount, indexCount, tangents);
}

void CalculateVertexTangentsTwoLanes(StridedView positions, StridedView normals, StridedView uvs, const uint32_t* indices,
    uint32_t vertexCount, uint32_t indexCount, StridedView tangents)
{
    CalculateVertexTangentsScalar(positions, normals, uvs, indices, vertexCount, indexCount, tangents);
}
#endif

float CalculateMeshSurfaceArea(const Matrix4x4f& matrix, const Mesh& mesh)
{
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    mesh.GetAllTriangles(triangles);
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.resize_uninitialized(mesh.GetVertexCount());
    if (positions.size() != mesh.GetVertexCount())
        return 0;
    mesh.GetVertices(positions.data());
    for (Vector3f& p : positions)
        p = matrix.MultiplyPoint3(p);
    double area = 0;
    for (size_t t = 0; t + 3 <= triangles.size(); t += 3)
    {
        const uint32_t a = uint32_t(triangles[t]), b = uint32_t(triangles[t + 1]), c = uint32_t(triangles[t + 2]);
        if (a >= positions.size() || b >= positions.size() || c >= positions.size())
            continue;
        const Vector3f n = Cross(positions[b] - positions[a], positions[c] - positions[a]);
        area += 0.5 * std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    }
    return float(area);
}
