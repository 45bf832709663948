#include "Runtime/Meshes/NormalAndTangentCalculation.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TangentFrames.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Meshes/Mesh.h"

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

#if defined(__SSE2__)
// The scalar loop's double-precision steps, operation for operation, with two triangles (or two
// vertices) in the lanes of one register; each corner's share is added to the vertex sum as three
// two-double cells instead of a staged contribution.
namespace
{
static_assert(sizeof(TangentAccumulator) == 6 * sizeof(double), "the sums are read as three cells of two doubles");

// x / length per lane, or zero where the length is 1e-10 or less (a NaN length divides, as the
// scalar test lets it).
inline void DivideByLengths(__m128d& x, __m128d& y, __m128d& z)
{
    const __m128d length = _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)), _mm_mul_pd(z, z)));
    const __m128d keep = _mm_cmpnle_pd(length, _mm_set1_pd(1e-10));
    x = _mm_and_pd(keep, _mm_div_pd(x, length));
    y = _mm_and_pd(keep, _mm_div_pd(y, length));
    z = _mm_and_pd(keep, _mm_div_pd(z, length));
}

inline __m128d Lanes(double first, double second) { return _mm_set_pd(second, first); }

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
    double Angle(double d)
    {
        if (d < -1.0)
            d = -1.0;
        else if (d > 1.0)
            d = 1.0;
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof(bits));
        const size_t slot = size_t((bits * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
        if (m_Keys[slot] == bits)
            return m_Values[slot];
        const double angle = std::acos(d);
        m_Keys[slot] = bits;
        m_Values[slot] = angle;
        return angle;
    }

private:
    static const uint32_t kSlotBits = 8;
    uint64_t m_Keys[1u << kSlotBits];
    double m_Values[1u << kSlotBits] = {};
};

// Two vertices' finalisation in the lanes of one register, step for step as the scalar one; a
// pair with a degenerate sum (where the scalar code builds its frame from the axes) is finalised
// by the scalar code instead.
void FinalizeVertexTangentPairs(const TangentAccumulator* accumulators, StridedView normals, uint32_t vertexCount, StridedView tangents)
{
    const double* sums = reinterpret_cast<const double*>(accumulators);
    const __m128d limit = _mm_set1_pd(1e-6), one = _mm_set1_pd(1.0), minusOne = _mm_set1_pd(-1.0), zero = _mm_setzero_pd();
    uint32_t v = 0;
    for (; v + 2 <= vertexCount; v += 2)
    {
        const double* a = sums + size_t(v) * 6;
        const __m128d a0 = _mm_loadu_pd(a), a1 = _mm_loadu_pd(a + 2), a2 = _mm_loadu_pd(a + 4);
        const __m128d b0 = _mm_loadu_pd(a + 6), b1 = _mm_loadu_pd(a + 8), b2 = _mm_loadu_pd(a + 10);
        __m128d tx = _mm_unpacklo_pd(a0, b0), ty = _mm_unpackhi_pd(a0, b0), tz = _mm_unpacklo_pd(a1, b1);
        __m128d bx = _mm_unpackhi_pd(a1, b1), by = _mm_unpacklo_pd(a2, b2), bz = _mm_unpackhi_pd(a2, b2);
        float n0[3], n1[3];
        std::memcpy(n0, normals.data + size_t(v) * normals.stride, sizeof(n0));
        std::memcpy(n1, normals.data + size_t(v + 1) * normals.stride, sizeof(n1));
        const __m128d nx = Lanes(n0[0], n1[0]), ny = Lanes(n0[1], n1[1]), nz = Lanes(n0[2], n1[2]);

        const __m128d nt = _mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, tx), _mm_mul_pd(ny, ty)), _mm_mul_pd(nz, tz));
        tx = _mm_sub_pd(tx, _mm_mul_pd(nx, nt));
        ty = _mm_sub_pd(ty, _mm_mul_pd(ny, nt));
        tz = _mm_sub_pd(tz, _mm_mul_pd(nz, nt));
        const __m128d h = _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(tx, tx), _mm_mul_pd(ty, ty)), _mm_mul_pd(tz, tz)));
        // Exact where the lane is not degenerate (its length is above 1e-6 or not a number).
        tx = _mm_div_pd(tx, h);
        ty = _mm_div_pd(ty, h);
        tz = _mm_div_pd(tz, h);
        const __m128d nb = _mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, bx), _mm_mul_pd(ny, by)), _mm_mul_pd(nz, bz));
        const __m128d tb = _mm_mul_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(tx, bx), _mm_mul_pd(ty, by)), _mm_mul_pd(tz, bz)), h);
        bx = _mm_sub_pd(_mm_sub_pd(bx, _mm_mul_pd(nx, nb)), _mm_mul_pd(tx, tb));
        by = _mm_sub_pd(_mm_sub_pd(by, _mm_mul_pd(ny, nb)), _mm_mul_pd(ty, tb));
        bz = _mm_sub_pd(_mm_sub_pd(bz, _mm_mul_pd(nz, nb)), _mm_mul_pd(tz, tb));
        const __m128d k = _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(bx, bx), _mm_mul_pd(by, by)), _mm_mul_pd(bz, bz)));
        const int degenerate = _mm_movemask_pd(_mm_or_pd(_mm_cmple_pd(h, limit), _mm_cmple_pd(k, limit)));
        if (degenerate != 0)
        {
            for (uint32_t w = v; w < v + 2; ++w)
            {
                Vector4f tangent;
                FinalizeVertexTangent(accumulators[w], Load<Vector3f>(normals, w), &tangent);
                Store(tangents, w, tangent);
            }
            continue;
        }
        bx = _mm_div_pd(bx, k);
        by = _mm_div_pd(by, k);
        bz = _mm_div_pd(bz, k);
        // Which side of the normal-tangent plane the bitangent falls on.
        const __m128d cx = _mm_sub_pd(_mm_mul_pd(ny, tz), _mm_mul_pd(nz, ty));
        const __m128d cy = _mm_sub_pd(_mm_mul_pd(nz, tx), _mm_mul_pd(nx, tz));
        const __m128d cz = _mm_sub_pd(_mm_mul_pd(nx, ty), _mm_mul_pd(ny, tx));
        const __m128d side = _mm_add_pd(_mm_add_pd(_mm_mul_pd(cx, bx), _mm_mul_pd(cy, by)), _mm_mul_pd(cz, bz));
        const __m128d above = _mm_cmpgt_pd(side, zero);
        const __m128d handedness = _mm_or_pd(_mm_and_pd(above, one), _mm_andnot_pd(above, minusOne));
        // (x0, x1, y0, y1) and (z0, z1, w0, w1) as floats, then one row a vertex.
        const __m128 xy = _mm_movelh_ps(_mm_cvtpd_ps(tx), _mm_cvtpd_ps(ty));
        const __m128 zw = _mm_movelh_ps(_mm_cvtpd_ps(tz), _mm_cvtpd_ps(handedness));
        _mm_storeu_ps(reinterpret_cast<float*>(tangents.data + size_t(v) * tangents.stride), _mm_shuffle_ps(xy, zw, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(reinterpret_cast<float*>(tangents.data + size_t(v + 1) * tangents.stride), _mm_shuffle_ps(xy, zw, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; v < vertexCount; ++v)
    {
        Vector4f tangent;
        FinalizeVertexTangent(accumulators[v], Load<Vector3f>(normals, v), &tangent);
        Store(tangents, v, tangent);
    }
}
}

void CalculateVertexTangents(StridedView positions, StridedView normals, StridedView uvs, const uint32_t* indices,
    uint32_t vertexCount, uint32_t indexCount, StridedView tangents)
{
    dynamic_array<TangentAccumulator> accumulators(kMemTempAlloc);
    accumulators.resize_initialized(vertexCount, TangentAccumulator{});
    if (accumulators.size() != vertexCount)
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
            Store(tangents, v, Vector4f(0, 0, 0, 0));
        return;
    }
    double* sums = reinterpret_cast<double*>(accumulators.data());
    // Triangles go in runs: their edges and texture steps gathered, then two triangles at a time
    // (one a lane) their shares and corner cosines, then the arc cosines, then the sums in
    // triangle order. Each step's triangles are independent, so their long divide, root and
    // arc-cosine chains overlap instead of running one triangle after another.
    const uint32_t kRun = 64;
    alignas(16) double e1x[kRun], e1y[kRun], e1z[kRun], e2x[kRun], e2y[kRun], e2z[kRun], e3x[kRun], e3y[kRun], e3z[kRun];
    alignas(16) double du1s[kRun], du2s[kRun], dv1s[kRun], dv2s[kRun];
    alignas(16) double cells[kRun][6];
    alignas(16) double angles[3][kRun];
    uint32_t corners[kRun][3];
    const __m128d areaLimit = _mm_set1_pd(1e-8), signBit = _mm_set1_pd(-0.0);
    ArcCosineCache arcCosines;
    for (uint32_t i = 0; i + 3 <= indexCount;)
    {
        uint32_t count = 0;
        for (; count < kRun && i + 3 <= indexCount; i += 3)
        {
            uint32_t* corner = corners[count];
            corner[0] = indices[i];
            corner[1] = indices[i + 1];
            corner[2] = indices[i + 2];
            if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
                continue;
            const Vector3f p0 = Load<Vector3f>(positions, corner[0]), p1 = Load<Vector3f>(positions, corner[1]);
            const Vector3f p2 = Load<Vector3f>(positions, corner[2]);
            const Vector2f uv0 = Load<Vector2f>(uvs, corner[0]), uv1 = Load<Vector2f>(uvs, corner[1]), uv2 = Load<Vector2f>(uvs, corner[2]);
            e1x[count] = double(p1.x) - double(p0.x);
            e1y[count] = double(p1.y) - double(p0.y);
            e1z[count] = double(p1.z) - double(p0.z);
            e2x[count] = double(p2.x) - double(p0.x);
            e2y[count] = double(p2.y) - double(p0.y);
            e2z[count] = double(p2.z) - double(p0.z);
            e3x[count] = double(p2.x) - double(p1.x);
            e3y[count] = double(p2.y) - double(p1.y);
            e3z[count] = double(p2.z) - double(p1.z);
            du1s[count] = double(uv1.x) - uv0.x;
            du2s[count] = double(uv2.x) - uv0.x;
            dv1s[count] = double(uv1.y) - uv0.y;
            dv2s[count] = double(uv2.y) - uv0.y;
            ++count;
        }
        // An odd run's spare lane works on the last triangle again; its results are not used.
        if (count % 2 != 0)
        {
            double* columns[] = {e1x, e1y, e1z, e2x, e2y, e2z, e3x, e3y, e3z, du1s, du2s, dv1s, dv2s};
            for (double* column : columns)
                column[count] = column[count - 1];
        }
        for (uint32_t t = 0; t < count; t += 2)
        {
            const __m128d du1 = _mm_load_pd(du1s + t), du2 = _mm_load_pd(du2s + t);
            const __m128d dv1 = _mm_load_pd(dv1s + t), dv2 = _mm_load_pd(dv2s + t);
            const __m128d det = _mm_sub_pd(_mm_mul_pd(du1, dv2), _mm_mul_pd(du2, dv1));
            const __m128d area = _mm_andnot_pd(signBit, det);
            // A lane whose mapping has no area (or is not a number) keeps zero shares.
            const __m128d mapped = _mm_cmpge_pd(area, areaLimit);
            const __m128d r = _mm_div_pd(_mm_set1_pd(1.0), det);
            const __m128d ax = _mm_load_pd(e1x + t), ay = _mm_load_pd(e1y + t), az = _mm_load_pd(e1z + t);
            const __m128d bx = _mm_load_pd(e2x + t), by = _mm_load_pd(e2y + t), bz = _mm_load_pd(e2z + t);
            __m128d tx = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(ax, dv2), _mm_mul_pd(bx, dv1)), r);
            __m128d ty = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(ay, dv2), _mm_mul_pd(by, dv1)), r);
            __m128d tz = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(az, dv2), _mm_mul_pd(bz, dv1)), r);
            __m128d sx = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(bx, du1), _mm_mul_pd(ax, du2)), r);
            __m128d sy = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(by, du1), _mm_mul_pd(ay, du2)), r);
            __m128d sz = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(bz, du1), _mm_mul_pd(az, du2)), r);
            DivideByLengths(tx, ty, tz);
            DivideByLengths(sx, sy, sz);
            tx = _mm_and_pd(mapped, _mm_mul_pd(tx, area));
            ty = _mm_and_pd(mapped, _mm_mul_pd(ty, area));
            tz = _mm_and_pd(mapped, _mm_mul_pd(tz, area));
            sx = _mm_and_pd(mapped, _mm_mul_pd(sx, area));
            sy = _mm_and_pd(mapped, _mm_mul_pd(sy, area));
            sz = _mm_and_pd(mapped, _mm_mul_pd(sz, area));
            // The sums' memory order: (tx, ty), (tz, bx), (by, bz), one triangle a lane.
            _mm_store_pd(cells[t], _mm_unpacklo_pd(tx, ty));
            _mm_store_pd(cells[t] + 2, _mm_unpacklo_pd(tz, sx));
            _mm_store_pd(cells[t] + 4, _mm_unpacklo_pd(sy, sz));
            _mm_store_pd(cells[t + 1], _mm_unpackhi_pd(tx, ty));
            _mm_store_pd(cells[t + 1] + 2, _mm_unpackhi_pd(tz, sx));
            _mm_store_pd(cells[t + 1] + 4, _mm_unpackhi_pd(sy, sz));

            // The unit edges 0-1, 0-2 and 1-2, and the cosine at each corner.
            __m128d ux = ax, uy = ay, uz = az, vx = bx, vy = by, vz = bz;
            __m128d wx = _mm_load_pd(e3x + t), wy = _mm_load_pd(e3y + t), wz = _mm_load_pd(e3z + t);
            DivideByLengths(ux, uy, uz);
            DivideByLengths(vx, vy, vz);
            DivideByLengths(wx, wy, wz);
            const __m128d uv = _mm_add_pd(_mm_add_pd(_mm_mul_pd(ux, vx), _mm_mul_pd(uy, vy)), _mm_mul_pd(uz, vz));
            const __m128d wu = _mm_add_pd(_mm_add_pd(_mm_mul_pd(wx, ux), _mm_mul_pd(wy, uy)), _mm_mul_pd(wz, uz));
            const __m128d vw = _mm_add_pd(_mm_add_pd(_mm_mul_pd(vx, wx), _mm_mul_pd(vy, wy)), _mm_mul_pd(vz, wz));
            _mm_store_pd(angles[0] + t, uv);
            _mm_store_pd(angles[1] + t, _mm_xor_pd(wu, signBit));
            _mm_store_pd(angles[2] + t, vw);
        }
        for (int k = 0; k < 3; ++k)
            for (uint32_t t = 0; t < count; ++t)
                angles[k][t] = arcCosines.Angle(angles[k][t]);
        for (uint32_t t = 0; t < count; ++t)
        {
            const __m128d cell0 = _mm_load_pd(cells[t]), cell1 = _mm_load_pd(cells[t] + 2), cell2 = _mm_load_pd(cells[t] + 4);
            for (int k = 0; k < 3; ++k)
            {
                const __m128d angle = _mm_set1_pd(angles[k][t]);
                double* sum = sums + size_t(corners[t][k]) * 6;
                _mm_storeu_pd(sum, _mm_add_pd(_mm_loadu_pd(sum), _mm_mul_pd(cell0, angle)));
                _mm_storeu_pd(sum + 2, _mm_add_pd(_mm_loadu_pd(sum + 2), _mm_mul_pd(cell1, angle)));
                _mm_storeu_pd(sum + 4, _mm_add_pd(_mm_loadu_pd(sum + 4), _mm_mul_pd(cell2, angle)));
            }
        }
    }
    FinalizeVertexTangentPairs(accumulators.data(), normals, vertexCount, tangents);
}
#else
void CalculateVertexTangents(StridedView positions, StridedView normals, StridedView uvs, const uint32_t* indices,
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
