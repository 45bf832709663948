// The vector steps of tangent calculation written once over the register width: a run's triangle
// shares and corner cosines, and the vertices' finalisation. Two lanes (SSE2) are built in
// NormalAndTangentCalculation.cpp, four (AVX) in NormalAndTangentCalculationAvx.cpp; each step is
// the scalar loop's double-precision operations in its order, so every width gives the same bits.
#pragma once

#include "Runtime/Math/TangentFrames.h"
#include "Runtime/Meshes/NormalAndTangentCalculation.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX__)
#include <immintrin.h>
#endif

// Triangles per run; a multiple of every register width.
const uint32_t kTangentRun = 64;

// One run's triangles as columns: edges 0-1, 0-2 and 1-2, texture steps, then the shares (the sums'
// memory order: tangent x, y, z, bitangent x, y, z) and the cosine at each corner.
struct TangentRun
{
    alignas(32) double e1x[kTangentRun], e1y[kTangentRun], e1z[kTangentRun];
    alignas(32) double e2x[kTangentRun], e2y[kTangentRun], e2z[kTangentRun];
    alignas(32) double e3x[kTangentRun], e3y[kTangentRun], e3z[kTangentRun];
    alignas(32) double du1s[kTangentRun], du2s[kTangentRun], dv1s[kTangentRun], dv2s[kTangentRun];
    alignas(32) double cells[kTangentRun][6];
    alignas(32) double cosines[3][kTangentRun];
};

// count is padded to a multiple of four by the caller; the spare triangles' results are not used.
void ComputeTangentRunSharesTwoLanes(TangentRun& run, uint32_t count);
void ComputeTangentRunSharesFourLanes(TangentRun& run, uint32_t count);
void FinalizeVertexTangentsTwoLanes(const TangentAccumulator* sums, StridedView normals, uint32_t vertexCount, StridedView tangents);
void FinalizeVertexTangentsFourLanes(const TangentAccumulator* sums, StridedView normals, uint32_t vertexCount, StridedView tangents);
// The scalar finalisation of vertices [first, end), for degenerate sums and the last vertices.
void FinalizeVertexTangentRange(const TangentAccumulator* sums, StridedView normals, uint32_t first, uint32_t end, StridedView tangents);

namespace
{
#if defined(__SSE2__)
struct TwoLanes
{
    typedef __m128d Value;
    static const uint32_t kWidth = 2;
    static Value Load(const double* p) { return _mm_load_pd(p); }
    static void Store(double* p, Value v) { _mm_store_pd(p, v); }
    static Value Set(double v) { return _mm_set1_pd(v); }
    static Value Add(Value a, Value b) { return _mm_add_pd(a, b); }
    static Value Sub(Value a, Value b) { return _mm_sub_pd(a, b); }
    static Value Mul(Value a, Value b) { return _mm_mul_pd(a, b); }
    static Value Div(Value a, Value b) { return _mm_div_pd(a, b); }
    static Value Sqrt(Value a) { return _mm_sqrt_pd(a); }
    static Value And(Value a, Value b) { return _mm_and_pd(a, b); }
    static Value AndNot(Value a, Value b) { return _mm_andnot_pd(a, b); }
    static Value Or(Value a, Value b) { return _mm_or_pd(a, b); }
    static Value Xor(Value a, Value b) { return _mm_xor_pd(a, b); }
    static Value GreaterEqual(Value a, Value b) { return _mm_cmpge_pd(a, b); }
    static Value Greater(Value a, Value b) { return _mm_cmpgt_pd(a, b); }
    static Value LessEqual(Value a, Value b) { return _mm_cmple_pd(a, b); }
    // Not less or equal: true for a NaN, as the scalar "not <=" tests are.
    static Value NotLessEqual(Value a, Value b) { return _mm_cmpnle_pd(a, b); }
    static bool Any(Value mask) { return _mm_movemask_pd(mask) != 0; }

    // Triangle t and t + 1 in the lanes; cells in the sums' memory order, one triangle a row.
    static void StoreCells(double (*cells)[6], Value tx, Value ty, Value tz, Value sx, Value sy, Value sz)
    {
        _mm_store_pd(cells[0], _mm_unpacklo_pd(tx, ty));
        _mm_store_pd(cells[0] + 2, _mm_unpacklo_pd(tz, sx));
        _mm_store_pd(cells[0] + 4, _mm_unpacklo_pd(sy, sz));
        _mm_store_pd(cells[1], _mm_unpackhi_pd(tx, ty));
        _mm_store_pd(cells[1] + 2, _mm_unpackhi_pd(tz, sx));
        _mm_store_pd(cells[1] + 4, _mm_unpackhi_pd(sy, sz));
    }
    // Two vertices' sums (six doubles each) to one component a register.
    static void LoadSums(const double* a, Value& tx, Value& ty, Value& tz, Value& bx, Value& by, Value& bz)
    {
        const __m128d a0 = _mm_loadu_pd(a), a1 = _mm_loadu_pd(a + 2), a2 = _mm_loadu_pd(a + 4);
        const __m128d b0 = _mm_loadu_pd(a + 6), b1 = _mm_loadu_pd(a + 8), b2 = _mm_loadu_pd(a + 10);
        tx = _mm_unpacklo_pd(a0, b0);
        ty = _mm_unpackhi_pd(a0, b0);
        tz = _mm_unpacklo_pd(a1, b1);
        bx = _mm_unpackhi_pd(a1, b1);
        by = _mm_unpacklo_pd(a2, b2);
        bz = _mm_unpackhi_pd(a2, b2);
    }
    // Two vertices' normals, widened from float (built in registers: a vector load of values
    // just stored one at a time would wait for the stores).
    static void LoadNormals(StridedView normals, uint32_t v, Value& x, Value& y, Value& z)
    {
        float n0[3], n1[3];
        std::memcpy(n0, normals.data + size_t(v) * normals.stride, sizeof(n0));
        std::memcpy(n1, normals.data + size_t(v + 1) * normals.stride, sizeof(n1));
        x = _mm_set_pd(n1[0], n0[0]);
        y = _mm_set_pd(n1[1], n0[1]);
        z = _mm_set_pd(n1[2], n0[2]);
    }
    // (x, y, z, w) as floats, one row a vertex.
    static void StoreTangents(StridedView tangents, uint32_t v, Value x, Value y, Value z, Value w)
    {
        const __m128 xy = _mm_movelh_ps(_mm_cvtpd_ps(x), _mm_cvtpd_ps(y));
        const __m128 zw = _mm_movelh_ps(_mm_cvtpd_ps(z), _mm_cvtpd_ps(w));
        _mm_storeu_ps(reinterpret_cast<float*>(tangents.data + size_t(v) * tangents.stride), _mm_shuffle_ps(xy, zw, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(reinterpret_cast<float*>(tangents.data + size_t(v + 1) * tangents.stride), _mm_shuffle_ps(xy, zw, _MM_SHUFFLE(3, 1, 3, 1)));
    }
};
#endif

#if defined(__AVX__)
struct FourLanes
{
    typedef __m256d Value;
    static const uint32_t kWidth = 4;
    static Value Load(const double* p) { return _mm256_load_pd(p); }
    static void Store(double* p, Value v) { _mm256_store_pd(p, v); }
    static Value Set(double v) { return _mm256_set1_pd(v); }
    static Value Add(Value a, Value b) { return _mm256_add_pd(a, b); }
    static Value Sub(Value a, Value b) { return _mm256_sub_pd(a, b); }
    static Value Mul(Value a, Value b) { return _mm256_mul_pd(a, b); }
    static Value Div(Value a, Value b) { return _mm256_div_pd(a, b); }
    static Value Sqrt(Value a) { return _mm256_sqrt_pd(a); }
    static Value And(Value a, Value b) { return _mm256_and_pd(a, b); }
    static Value AndNot(Value a, Value b) { return _mm256_andnot_pd(a, b); }
    static Value Or(Value a, Value b) { return _mm256_or_pd(a, b); }
    static Value Xor(Value a, Value b) { return _mm256_xor_pd(a, b); }
    // The ordered, quiet predicates the SSE2 compares use.
    static Value GreaterEqual(Value a, Value b) { return _mm256_cmp_pd(a, b, _CMP_GE_OS); }
    static Value Greater(Value a, Value b) { return _mm256_cmp_pd(a, b, _CMP_GT_OS); }
    static Value LessEqual(Value a, Value b) { return _mm256_cmp_pd(a, b, _CMP_LE_OS); }
    static Value NotLessEqual(Value a, Value b) { return _mm256_cmp_pd(a, b, _CMP_NLE_US); }
    static bool Any(Value mask) { return _mm256_movemask_pd(mask) != 0; }

    static void StoreCells(double (*cells)[6], Value tx, Value ty, Value tz, Value sx, Value sy, Value sz)
    {
        TwoLanes::StoreCells(cells, _mm256_castpd256_pd128(tx), _mm256_castpd256_pd128(ty), _mm256_castpd256_pd128(tz),
            _mm256_castpd256_pd128(sx), _mm256_castpd256_pd128(sy), _mm256_castpd256_pd128(sz));
        TwoLanes::StoreCells(cells + 2, _mm256_extractf128_pd(tx, 1), _mm256_extractf128_pd(ty, 1), _mm256_extractf128_pd(tz, 1),
            _mm256_extractf128_pd(sx, 1), _mm256_extractf128_pd(sy, 1), _mm256_extractf128_pd(sz, 1));
    }
    static void LoadSums(const double* a, Value& tx, Value& ty, Value& tz, Value& bx, Value& by, Value& bz)
    {
        __m128d low[6], high[6];
        TwoLanes::LoadSums(a, low[0], low[1], low[2], low[3], low[4], low[5]);
        TwoLanes::LoadSums(a + 12, high[0], high[1], high[2], high[3], high[4], high[5]);
        Value* out[6] = {&tx, &ty, &tz, &bx, &by, &bz};
        for (int c = 0; c < 6; ++c)
            *out[c] = _mm256_insertf128_pd(_mm256_castpd128_pd256(low[c]), high[c], 1);
    }
    static void LoadNormals(StridedView normals, uint32_t v, Value& x, Value& y, Value& z)
    {
        float n[4][3];
        for (uint32_t k = 0; k < 4; ++k)
            std::memcpy(n[k], normals.data + size_t(v + k) * normals.stride, sizeof(n[k]));
        x = _mm256_cvtps_pd(_mm_set_ps(n[3][0], n[2][0], n[1][0], n[0][0]));
        y = _mm256_cvtps_pd(_mm_set_ps(n[3][1], n[2][1], n[1][1], n[0][1]));
        z = _mm256_cvtps_pd(_mm_set_ps(n[3][2], n[2][2], n[1][2], n[0][2]));
    }
    static void StoreTangents(StridedView tangents, uint32_t v, Value x, Value y, Value z, Value w)
    {
        __m128 rows[4] = {_mm256_cvtpd_ps(x), _mm256_cvtpd_ps(y), _mm256_cvtpd_ps(z), _mm256_cvtpd_ps(w)};
        _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
        for (uint32_t k = 0; k < 4; ++k)
            _mm_storeu_ps(reinterpret_cast<float*>(tangents.data + size_t(v + k) * tangents.stride), rows[k]);
    }
};
#endif

// x / length per lane, or zero where the length is 1e-10 or less (a NaN length divides, as the
// scalar test lets it).
template<typename L>
inline void DivideByLengths(typename L::Value& x, typename L::Value& y, typename L::Value& z)
{
    const typename L::Value length = L::Sqrt(L::Add(L::Add(L::Mul(x, x), L::Mul(y, y)), L::Mul(z, z)));
    const typename L::Value keep = L::NotLessEqual(length, L::Set(1e-10));
    x = L::And(keep, L::Div(x, length));
    y = L::And(keep, L::Div(y, length));
    z = L::And(keep, L::Div(z, length));
}

template<typename L>
inline typename L::Value DotLanes(typename L::Value ax, typename L::Value ay, typename L::Value az, typename L::Value bx, typename L::Value by,
    typename L::Value bz)
{
    return L::Add(L::Add(L::Mul(ax, bx), L::Mul(ay, by)), L::Mul(az, bz));
}

template<typename L>
void ComputeTangentRunShares(TangentRun& run, uint32_t count)
{
    typedef typename L::Value V;
    const V areaLimit = L::Set(1e-8), signBit = L::Set(-0.0), one = L::Set(1.0);
    for (uint32_t t = 0; t < count; t += L::kWidth)
    {
        const V du1 = L::Load(run.du1s + t), du2 = L::Load(run.du2s + t);
        const V dv1 = L::Load(run.dv1s + t), dv2 = L::Load(run.dv2s + t);
        const V det = L::Sub(L::Mul(du1, dv2), L::Mul(du2, dv1));
        const V area = L::AndNot(signBit, det);
        // A lane whose mapping has no area (or is not a number) keeps zero shares.
        const V mapped = L::GreaterEqual(area, areaLimit);
        const V r = L::Div(one, det);
        const V ax = L::Load(run.e1x + t), ay = L::Load(run.e1y + t), az = L::Load(run.e1z + t);
        const V bx = L::Load(run.e2x + t), by = L::Load(run.e2y + t), bz = L::Load(run.e2z + t);
        V tx = L::Mul(L::Sub(L::Mul(ax, dv2), L::Mul(bx, dv1)), r);
        V ty = L::Mul(L::Sub(L::Mul(ay, dv2), L::Mul(by, dv1)), r);
        V tz = L::Mul(L::Sub(L::Mul(az, dv2), L::Mul(bz, dv1)), r);
        V sx = L::Mul(L::Sub(L::Mul(bx, du1), L::Mul(ax, du2)), r);
        V sy = L::Mul(L::Sub(L::Mul(by, du1), L::Mul(ay, du2)), r);
        V sz = L::Mul(L::Sub(L::Mul(bz, du1), L::Mul(az, du2)), r);
        DivideByLengths<L>(tx, ty, tz);
        DivideByLengths<L>(sx, sy, sz);
        L::StoreCells(run.cells + t, L::And(mapped, L::Mul(tx, area)), L::And(mapped, L::Mul(ty, area)), L::And(mapped, L::Mul(tz, area)),
            L::And(mapped, L::Mul(sx, area)), L::And(mapped, L::Mul(sy, area)), L::And(mapped, L::Mul(sz, area)));

        // The unit edges, and the cosine at each corner.
        V ux = ax, uy = ay, uz = az, vx = bx, vy = by, vz = bz;
        V wx = L::Load(run.e3x + t), wy = L::Load(run.e3y + t), wz = L::Load(run.e3z + t);
        DivideByLengths<L>(ux, uy, uz);
        DivideByLengths<L>(vx, vy, vz);
        DivideByLengths<L>(wx, wy, wz);
        L::Store(run.cosines[0] + t, DotLanes<L>(ux, uy, uz, vx, vy, vz));
        L::Store(run.cosines[1] + t, L::Xor(DotLanes<L>(wx, wy, wz, ux, uy, uz), signBit));
        L::Store(run.cosines[2] + t, DotLanes<L>(vx, vy, vz, wx, wy, wz));
    }
}

// kWidth vertices at a time, step for step as the scalar finalisation; a group with a degenerate
// sum (where the scalar code builds its frame from the axes) is finalised by the scalar code.
template<typename L>
void FinalizeVertexTangentGroups(const TangentAccumulator* accumulators, StridedView normals, uint32_t vertexCount, StridedView tangents)
{
    typedef typename L::Value V;
    const double* sums = reinterpret_cast<const double*>(accumulators);
    const V limit = L::Set(1e-6), one = L::Set(1.0), minusOne = L::Set(-1.0), zero = L::Set(0.0);
    uint32_t v = 0;
    for (; v + L::kWidth <= vertexCount; v += L::kWidth)
    {
        V tx, ty, tz, bx, by, bz;
        L::LoadSums(sums + size_t(v) * 6, tx, ty, tz, bx, by, bz);
        V nx, ny, nz;
        L::LoadNormals(normals, v, nx, ny, nz);

        const V nt = DotLanes<L>(nx, ny, nz, tx, ty, tz);
        tx = L::Sub(tx, L::Mul(nx, nt));
        ty = L::Sub(ty, L::Mul(ny, nt));
        tz = L::Sub(tz, L::Mul(nz, nt));
        const V h = L::Sqrt(DotLanes<L>(tx, ty, tz, tx, ty, tz));
        // Exact where the lane is not degenerate (its length is above 1e-6 or not a number).
        tx = L::Div(tx, h);
        ty = L::Div(ty, h);
        tz = L::Div(tz, h);
        const V nb = DotLanes<L>(nx, ny, nz, bx, by, bz);
        const V tb = L::Mul(DotLanes<L>(tx, ty, tz, bx, by, bz), h);
        bx = L::Sub(L::Sub(bx, L::Mul(nx, nb)), L::Mul(tx, tb));
        by = L::Sub(L::Sub(by, L::Mul(ny, nb)), L::Mul(ty, tb));
        bz = L::Sub(L::Sub(bz, L::Mul(nz, nb)), L::Mul(tz, tb));
        const V k = L::Sqrt(DotLanes<L>(bx, by, bz, bx, by, bz));
        if (L::Any(L::Or(L::LessEqual(h, limit), L::LessEqual(k, limit))))
        {
            FinalizeVertexTangentRange(accumulators, normals, v, v + L::kWidth, tangents);
            continue;
        }
        bx = L::Div(bx, k);
        by = L::Div(by, k);
        bz = L::Div(bz, k);
        // Which side of the normal-tangent plane the bitangent falls on.
        const V cx = L::Sub(L::Mul(ny, tz), L::Mul(nz, ty));
        const V cy = L::Sub(L::Mul(nz, tx), L::Mul(nx, tz));
        const V cz = L::Sub(L::Mul(nx, ty), L::Mul(ny, tx));
        const V above = L::Greater(DotLanes<L>(cx, cy, cz, bx, by, bz), zero);
        L::StoreTangents(tangents, v, tx, ty, tz, L::Or(L::And(above, one), L::AndNot(above, minusOne)));
    }
    FinalizeVertexTangentRange(accumulators, normals, v, vertexCount, tangents);
}
}
