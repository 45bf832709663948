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

// One run's triangles: the shares (the sums' memory order: tangent x, y, z, bitangent x, y, z)
// and, as columns, the cosine at each corner, already clamped to [-1, 1] as the arc cosine takes
// it.
struct TangentRun
{
    alignas(32) double cells[kTangentRun][6];
    alignas(32) double cosines[3][kTangentRun];
    alignas(32) uint32_t arcCosineSlots[3][kTangentRun];
};

// The arc-cosine cache has 2^kArcCosineSlotBits slots, chosen by a hash of the cosine's bits that
// the lanes work out with the cosines.
const uint32_t kArcCosineSlotBits = 8;

// Where a run's corners are read from. Positions below wideLimit are read as 16 bytes (the next
// vertex's first four bytes unused); the others, the last of which may end the buffer, as 12.
struct TangentVertexSource
{
    StridedView positions, uvs;
    uint32_t wideLimit;
};

// A finished run whose shares, weighted by its corners' angles, are still to be added to the
// sums.
struct TangentRunSums
{
    const double (*cells)[6];
    const double (*angles)[3];
    const uint32_t (*corners)[3];
    uint32_t count;
    double* sums;
};

// count is padded to a multiple of four by the caller (the spare corners repeat the last
// triangle's); the spare triangles' results are not used. A previous run, where given, is added
// to its sums between the steps, where its store-to-load chains overlap the divides.
void ComputeTangentRunSharesTwoLanes(const TangentVertexSource& source, const uint32_t (*corners)[3], uint32_t count, TangentRun& run,
    const TangentRunSums* previous);
void ComputeTangentRunSharesFourLanes(const TangentVertexSource& source, const uint32_t (*corners)[3], uint32_t count, TangentRun& run,
    const TangentRunSums* previous);
// Each of count triangles' shares, weighted by its corners' angles, added to the corners' sums in
// triangle order.
void AddTangentRunSharesTwoLanes(const double (*cells)[6], const double (*angles)[3], const uint32_t (*corners)[3], uint32_t count, double* sums);
void AddTangentRunSharesFourLanes(const double (*cells)[6], const double (*angles)[3], const uint32_t (*corners)[3], uint32_t count, double* sums);
// A chunk job's run: the corners of vertices the chunk names first (marks[vertex] == mark) added
// to their sums as on one thread; the others' shares weighted and kept, in triangle order, for the
// summing thread.
struct TangentChunkShares
{
    const uint32_t* marks;
    uint32_t mark;
    double* sums;
    double (*kept)[6];
    uint32_t* keptCorners;
    uint32_t keptCount;
};
void KeepTangentChunkSharesTwoLanes(const double (*cells)[6], const double (*angles)[3], const uint32_t (*corners)[3], uint32_t count,
    TangentChunkShares& chunk);
void KeepTangentChunkSharesFourLanes(const double (*cells)[6], const double (*angles)[3], const uint32_t (*corners)[3], uint32_t count,
    TangentChunkShares& chunk);
// Corner shares already weighted (six doubles each, 16-byte aligned) added to the corners' sums.
void AddTangentCornerSharesTwoLanes(const double* shares, const uint32_t* corners, uint32_t cornerCount, double* sums);
void AddTangentCornerSharesFourLanes(const double* shares, const uint32_t* corners, uint32_t cornerCount, double* sums);
void FinalizeVertexTangentsTwoLanes(const TangentAccumulator* sums, StridedView normals, uint32_t vertexCount, StridedView tangents);
void FinalizeVertexTangentsFourLanes(const TangentAccumulator* sums, StridedView normals, uint32_t vertexCount, StridedView tangents);
// The scalar finalisation of vertices [first, end), for degenerate sums and the last vertices.
void FinalizeVertexTangentRange(const TangentAccumulator* sums, StridedView normals, uint32_t first, uint32_t end, StridedView tangents);

namespace
{
#if defined(__SSE2__)
// Three floats of vertex i (x, y, z and an unused lane); below wideLimit read as 16 bytes, the
// next vertex's first four unused.
inline __m128 LoadFloats3(StridedView view, uint32_t i, uint32_t wideLimit)
{
    const uint8_t* p = view.data + size_t(i) * view.stride;
    if (i < wideLimit)
        return _mm_loadu_ps(reinterpret_cast<const float*>(p));
    float xyz[3];
    std::memcpy(xyz, p, sizeof(xyz));
    return _mm_set_ps(0.0f, xyz[2], xyz[1], xyz[0]);
}

inline __m128 LoadPositionFloats(const TangentVertexSource& source, uint32_t i)
{
    return LoadFloats3(source.positions, i, source.wideLimit);
}

// The vertices a finalisation of count vertices may read as 16 bytes.
inline uint32_t WideLimit(StridedView view, uint32_t count)
{
    return view.stride >= 12 && count > 0 ? count - 1 : 0;
}

// The slots of two cosines, in the low half of each 64-bit lane: the two halves of the bits folded
// together, times a 32-bit golden-ratio constant, the product's top bits.
inline __m128i ArcCosineSlots(__m128d cosines)
{
    const __m128i bits = _mm_castpd_si128(cosines);
    const __m128i product = _mm_mul_epu32(_mm_xor_si128(bits, _mm_srli_epi64(bits, 32)), _mm_set1_epi32(int(0x9E3779B1u)));
    return _mm_and_si128(_mm_srli_epi64(product, 32 - kArcCosineSlotBits), _mm_set1_epi32((1 << kArcCosineSlotBits) - 1));
}

inline __m128 LoadUvFloats(const TangentVertexSource& source, uint32_t i)
{
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source.uvs.data + size_t(i) * source.uvs.stride)));
}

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

    // One register of triangles, one a lane: edges 0-1, 0-2 and 1-2, and the texture steps.
    struct Triangles
    {
        Value e1x, e1y, e1z, e2x, e2y, e2z, e3x, e3y, e3z;
        Value du1, du2, dv1, dv2;
    };
    // Triangles corners[0] and corners[1], widened to double before each difference as the
    // scalar loop does.
    static void Gather(const TangentVertexSource& source, const uint32_t (*corners)[3], Triangles& out)
    {
        __m128d e1xy[2], e1zw[2], e2xy[2], e2zw[2], e3xy[2], e3zw[2], d1[2], d2[2];
#pragma GCC unroll 2
        for (uint32_t j = 0; j < 2; ++j)
        {
            const __m128 f0 = LoadPositionFloats(source, corners[j][0]), f1 = LoadPositionFloats(source, corners[j][1]);
            const __m128 f2 = LoadPositionFloats(source, corners[j][2]);
            const __m128d p0xy = _mm_cvtps_pd(f0), p0zw = _mm_cvtps_pd(_mm_movehl_ps(f0, f0));
            const __m128d p1xy = _mm_cvtps_pd(f1), p1zw = _mm_cvtps_pd(_mm_movehl_ps(f1, f1));
            const __m128d p2xy = _mm_cvtps_pd(f2), p2zw = _mm_cvtps_pd(_mm_movehl_ps(f2, f2));
            e1xy[j] = _mm_sub_pd(p1xy, p0xy);
            e1zw[j] = _mm_sub_pd(p1zw, p0zw);
            e2xy[j] = _mm_sub_pd(p2xy, p0xy);
            e2zw[j] = _mm_sub_pd(p2zw, p0zw);
            e3xy[j] = _mm_sub_pd(p2xy, p1xy);
            e3zw[j] = _mm_sub_pd(p2zw, p1zw);
            const __m128d uv0 = _mm_cvtps_pd(LoadUvFloats(source, corners[j][0]));
            d1[j] = _mm_sub_pd(_mm_cvtps_pd(LoadUvFloats(source, corners[j][1])), uv0);
            d2[j] = _mm_sub_pd(_mm_cvtps_pd(LoadUvFloats(source, corners[j][2])), uv0);
        }
        Columns(e1xy, e1zw, out.e1x, out.e1y, out.e1z);
        Columns(e2xy, e2zw, out.e2x, out.e2y, out.e2z);
        Columns(e3xy, e3zw, out.e3x, out.e3y, out.e3z);
        Columns(d1, out.du1, out.dv1);
        Columns(d2, out.du2, out.dv2);
    }
    // Two (x, y) rows to x and y columns, and two (z, unused) rows to a z column.
    static void Columns(const Value (&xy)[2], Value& x, Value& y)
    {
        x = _mm_unpacklo_pd(xy[0], xy[1]);
        y = _mm_unpackhi_pd(xy[0], xy[1]);
    }
    static void Columns(const Value (&xy)[2], const Value (&zw)[2], Value& x, Value& y, Value& z)
    {
        Columns(xy, x, y);
        z = _mm_unpacklo_pd(zw[0], zw[1]);
    }
    // A triangle's six share values, and a vertex sum they are added to (times a corner angle).
    struct Share
    {
        __m128d a, b, c;
    };
    // Run cells and kept chunk shares are 16-byte aligned (aligned loads also stay whole on the
    // 32-bit build, which splits unaligned ones).
    static Share LoadShare(const double* p) { return Share{_mm_load_pd(p), _mm_load_pd(p + 2), _mm_load_pd(p + 4)}; }
    static void AddWeighted(double* sum, const Share& share, double angle)
    {
        const __m128d weight = _mm_set1_pd(angle);
        _mm_storeu_pd(sum, _mm_add_pd(_mm_loadu_pd(sum), _mm_mul_pd(share.a, weight)));
        _mm_storeu_pd(sum + 2, _mm_add_pd(_mm_loadu_pd(sum + 2), _mm_mul_pd(share.b, weight)));
        _mm_storeu_pd(sum + 4, _mm_add_pd(_mm_loadu_pd(sum + 4), _mm_mul_pd(share.c, weight)));
    }
    static void StoreWeighted(double* out, const Share& share, double angle)
    {
        const __m128d weight = _mm_set1_pd(angle);
        _mm_store_pd(out, _mm_mul_pd(share.a, weight));
        _mm_store_pd(out + 2, _mm_mul_pd(share.b, weight));
        _mm_store_pd(out + 4, _mm_mul_pd(share.c, weight));
    }
    static void Add(double* sum, const Share& share)
    {
        _mm_storeu_pd(sum, _mm_add_pd(_mm_loadu_pd(sum), share.a));
        _mm_storeu_pd(sum + 2, _mm_add_pd(_mm_loadu_pd(sum + 2), share.b));
        _mm_storeu_pd(sum + 4, _mm_add_pd(_mm_loadu_pd(sum + 4), share.c));
    }
    static Value Min(Value a, Value b) { return _mm_min_pd(a, b); }
    static void StoreArcCosineSlots(uint32_t* out, Value cosines)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi32(ArcCosineSlots(cosines), _MM_SHUFFLE(2, 0, 2, 0)));
    }
    static Value Max(Value a, Value b) { return _mm_max_pd(a, b); }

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
    // Two vertices' normals, widened from float.
    static void LoadNormals(StridedView normals, uint32_t v, uint32_t wideLimit, Value& x, Value& y, Value& z)
    {
        const __m128 n0 = LoadFloats3(normals, v, wideLimit), n1 = LoadFloats3(normals, v + 1, wideLimit);
        const __m128d xy0 = _mm_cvtps_pd(n0), xy1 = _mm_cvtps_pd(n1);
        x = _mm_unpacklo_pd(xy0, xy1);
        y = _mm_unpackhi_pd(xy0, xy1);
        z = _mm_unpacklo_pd(_mm_cvtps_pd(_mm_movehl_ps(n0, n0)), _mm_cvtps_pd(_mm_movehl_ps(n1, n1)));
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

    // One register of triangles, one a lane: edges 0-1, 0-2 and 1-2, and the texture steps.
    struct Triangles
    {
        Value e1x, e1y, e1z, e2x, e2y, e2z, e3x, e3y, e3z;
        Value du1, du2, dv1, dv2;
    };
    // Triangles corners[0] to corners[3], widened to double before each difference.
    static void Gather(const TangentVertexSource& source, const uint32_t (*corners)[3], Triangles& out)
    {
        Value e1[4], e2[4], e3[4];
        __m128d d1[4], d2[4];
#pragma GCC unroll 4
        for (uint32_t j = 0; j < 4; ++j)
        {
            const Value p0 = _mm256_cvtps_pd(LoadPositionFloats(source, corners[j][0]));
            const Value p1 = _mm256_cvtps_pd(LoadPositionFloats(source, corners[j][1]));
            const Value p2 = _mm256_cvtps_pd(LoadPositionFloats(source, corners[j][2]));
            e1[j] = _mm256_sub_pd(p1, p0);
            e2[j] = _mm256_sub_pd(p2, p0);
            e3[j] = _mm256_sub_pd(p2, p1);
            const __m128d uv0 = _mm_cvtps_pd(LoadUvFloats(source, corners[j][0]));
            d1[j] = _mm_sub_pd(_mm_cvtps_pd(LoadUvFloats(source, corners[j][1])), uv0);
            d2[j] = _mm_sub_pd(_mm_cvtps_pd(LoadUvFloats(source, corners[j][2])), uv0);
        }
        Columns(e1, out.e1x, out.e1y, out.e1z);
        Columns(e2, out.e2x, out.e2y, out.e2z);
        Columns(e3, out.e3x, out.e3y, out.e3z);
        out.du1 = Join(_mm_unpacklo_pd(d1[0], d1[1]), _mm_unpacklo_pd(d1[2], d1[3]));
        out.dv1 = Join(_mm_unpackhi_pd(d1[0], d1[1]), _mm_unpackhi_pd(d1[2], d1[3]));
        out.du2 = Join(_mm_unpacklo_pd(d2[0], d2[1]), _mm_unpacklo_pd(d2[2], d2[3]));
        out.dv2 = Join(_mm_unpackhi_pd(d2[0], d2[1]), _mm_unpackhi_pd(d2[2], d2[3]));
    }
    // Four (x, y, z, unused) rows to x, y and z columns.
    static void Columns(const Value (&rows)[4], Value& x, Value& y, Value& z)
    {
        const Value xz01 = _mm256_unpacklo_pd(rows[0], rows[1]), yw01 = _mm256_unpackhi_pd(rows[0], rows[1]);
        const Value xz23 = _mm256_unpacklo_pd(rows[2], rows[3]), yw23 = _mm256_unpackhi_pd(rows[2], rows[3]);
        x = _mm256_permute2f128_pd(xz01, xz23, 0x20);
        y = _mm256_permute2f128_pd(yw01, yw23, 0x20);
        z = _mm256_permute2f128_pd(xz01, xz23, 0x31);
    }
    static Value Join(__m128d low, __m128d high) { return _mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1); }
    struct Share
    {
        __m256d a;
        __m128d b;
    };
    static Share LoadShare(const double* p) { return Share{_mm256_loadu_pd(p), _mm_loadu_pd(p + 4)}; }
    static void AddWeighted(double* sum, const Share& share, double angle)
    {
        const Value weight = _mm256_set1_pd(angle);
        _mm256_storeu_pd(sum, _mm256_add_pd(_mm256_loadu_pd(sum), _mm256_mul_pd(share.a, weight)));
        _mm_storeu_pd(sum + 4, _mm_add_pd(_mm_loadu_pd(sum + 4), _mm_mul_pd(share.b, _mm256_castpd256_pd128(weight))));
    }
    static void StoreWeighted(double* out, const Share& share, double angle)
    {
        const Value weight = _mm256_set1_pd(angle);
        _mm256_storeu_pd(out, _mm256_mul_pd(share.a, weight));
        _mm_store_pd(out + 4, _mm_mul_pd(share.b, _mm256_castpd256_pd128(weight)));
    }
    static void Add(double* sum, const Share& share)
    {
        _mm256_storeu_pd(sum, _mm256_add_pd(_mm256_loadu_pd(sum), share.a));
        _mm_storeu_pd(sum + 4, _mm_add_pd(_mm_loadu_pd(sum + 4), share.b));
    }
    static Value Min(Value a, Value b) { return _mm256_min_pd(a, b); }
    static void StoreArcCosineSlots(uint32_t* out, Value cosines)
    {
        const __m128 low = _mm_castsi128_ps(ArcCosineSlots(_mm256_castpd256_pd128(cosines)));
        const __m128 high = _mm_castsi128_ps(ArcCosineSlots(_mm256_extractf128_pd(cosines, 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))));
    }
    static Value Max(Value a, Value b) { return _mm256_max_pd(a, b); }

    static void StoreCells(double (*cells)[6], Value tx, Value ty, Value tz, Value sx, Value sy, Value sz)
    {
        TwoLanes::StoreCells(cells, _mm256_castpd256_pd128(tx), _mm256_castpd256_pd128(ty), _mm256_castpd256_pd128(tz),
            _mm256_castpd256_pd128(sx), _mm256_castpd256_pd128(sy), _mm256_castpd256_pd128(sz));
        TwoLanes::StoreCells(cells + 2, _mm256_extractf128_pd(tx, 1), _mm256_extractf128_pd(ty, 1), _mm256_extractf128_pd(tz, 1),
            _mm256_extractf128_pd(sx, 1), _mm256_extractf128_pd(sy, 1), _mm256_extractf128_pd(sz, 1));
    }
    static void LoadSums(const double* a, Value& tx, Value& ty, Value& tz, Value& bx, Value& by, Value& bz)
    {
        const Value r0 = _mm256_loadu_pd(a), r1 = _mm256_loadu_pd(a + 6), r2 = _mm256_loadu_pd(a + 12), r3 = _mm256_loadu_pd(a + 18);
        const Value xz01 = _mm256_unpacklo_pd(r0, r1), yw01 = _mm256_unpackhi_pd(r0, r1);
        const Value xz23 = _mm256_unpacklo_pd(r2, r3), yw23 = _mm256_unpackhi_pd(r2, r3);
        tx = _mm256_permute2f128_pd(xz01, xz23, 0x20);
        ty = _mm256_permute2f128_pd(yw01, yw23, 0x20);
        tz = _mm256_permute2f128_pd(xz01, xz23, 0x31);
        bx = _mm256_permute2f128_pd(yw01, yw23, 0x31);
        const __m128d s0 = _mm_loadu_pd(a + 4), s1 = _mm_loadu_pd(a + 10), s2 = _mm_loadu_pd(a + 16), s3 = _mm_loadu_pd(a + 22);
        by = Join(_mm_unpacklo_pd(s0, s1), _mm_unpacklo_pd(s2, s3));
        bz = Join(_mm_unpackhi_pd(s0, s1), _mm_unpackhi_pd(s2, s3));
    }
    static void LoadNormals(StridedView normals, uint32_t v, uint32_t wideLimit, Value& x, Value& y, Value& z)
    {
        const __m128 n0 = LoadFloats3(normals, v, wideLimit), n1 = LoadFloats3(normals, v + 1, wideLimit);
        const __m128 n2 = LoadFloats3(normals, v + 2, wideLimit), n3 = LoadFloats3(normals, v + 3, wideLimit);
        const __m128 xy01 = _mm_unpacklo_ps(n0, n1), zw01 = _mm_unpackhi_ps(n0, n1);
        const __m128 xy23 = _mm_unpacklo_ps(n2, n3), zw23 = _mm_unpackhi_ps(n2, n3);
        x = _mm256_cvtps_pd(_mm_movelh_ps(xy01, xy23));
        y = _mm256_cvtps_pd(_mm_movehl_ps(xy23, xy01));
        z = _mm256_cvtps_pd(_mm_movelh_ps(zw01, zw23));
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

// The length of (x, y, z) per lane, and x / length, or zero where the length is 1e-10 or less (a
// NaN length divides, as the scalar test lets it).
template<typename L>
inline typename L::Value LengthLanes(typename L::Value x, typename L::Value y, typename L::Value z)
{
    return L::Sqrt(L::Add(L::Add(L::Mul(x, x), L::Mul(y, y)), L::Mul(z, z)));
}

template<typename L>
inline void DivideByLengthLanes(typename L::Value& x, typename L::Value& y, typename L::Value& z, typename L::Value length)
{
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

// One register of gathered triangles, run position t.
template<typename L>
inline void ComputeTangentSharesAt(const typename L::Triangles& g, TangentRun& run, uint32_t t)
{
    typedef typename L::Value V;
    const V areaLimit = L::Set(1e-8), signBit = L::Set(-0.0), one = L::Set(1.0), minusOne = L::Set(-1.0);
    const V du1 = g.du1, du2 = g.du2, dv1 = g.dv1, dv2 = g.dv2;
    const V det = L::Sub(L::Mul(du1, dv2), L::Mul(du2, dv1));
    const V area = L::AndNot(signBit, det);
    // A lane whose mapping has no area (or is not a number) keeps zero shares.
    const V mapped = L::GreaterEqual(area, areaLimit);
    const V r = L::Div(one, det);
    const V ax = g.e1x, ay = g.e1y, az = g.e1z, bx = g.e2x, by = g.e2y, bz = g.e2z;
    V tx = L::Mul(L::Sub(L::Mul(ax, dv2), L::Mul(bx, dv1)), r);
    V ty = L::Mul(L::Sub(L::Mul(ay, dv2), L::Mul(by, dv1)), r);
    V tz = L::Mul(L::Sub(L::Mul(az, dv2), L::Mul(bz, dv1)), r);
    V sx = L::Mul(L::Sub(L::Mul(bx, du1), L::Mul(ax, du2)), r);
    V sy = L::Mul(L::Sub(L::Mul(by, du1), L::Mul(ay, du2)), r);
    V sz = L::Mul(L::Sub(L::Mul(bz, du1), L::Mul(az, du2)), r);
    DivideByLengthLanes<L>(tx, ty, tz, LengthLanes<L>(tx, ty, tz));
    DivideByLengthLanes<L>(sx, sy, sz, LengthLanes<L>(sx, sy, sz));
    L::StoreCells(run.cells + t, L::And(mapped, L::Mul(tx, area)), L::And(mapped, L::Mul(ty, area)), L::And(mapped, L::Mul(tz, area)),
        L::And(mapped, L::Mul(sx, area)), L::And(mapped, L::Mul(sy, area)), L::And(mapped, L::Mul(sz, area)));

    // The unit edges, and the cosine at each corner clamped as the scalar code clamps it: max and
    // min return their second operand for a NaN, which passes through as there, and -1, 1 and -0
    // keep their bits.
    V ux = ax, uy = ay, uz = az, vx = bx, vy = by, vz = bz;
    V wx = g.e3x, wy = g.e3y, wz = g.e3z;
    DivideByLengthLanes<L>(ux, uy, uz, LengthLanes<L>(ux, uy, uz));
    DivideByLengthLanes<L>(vx, vy, vz, LengthLanes<L>(vx, vy, vz));
    DivideByLengthLanes<L>(wx, wy, wz, LengthLanes<L>(wx, wy, wz));
    const V cosines[3] = {L::Min(one, L::Max(minusOne, DotLanes<L>(ux, uy, uz, vx, vy, vz))),
        L::Min(one, L::Max(minusOne, L::Xor(DotLanes<L>(wx, wy, wz, ux, uy, uz), signBit))),
        L::Min(one, L::Max(minusOne, DotLanes<L>(vx, vy, vz, wx, wy, wz)))};
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
    {
        L::Store(run.cosines[k] + t, cosines[k]);
        L::StoreArcCosineSlots(run.arcCosineSlots[k] + t, cosines[k]);
    }
}

template<typename L>
void AddTangentRunShares(const double (*cells)[6], const double (*angles)[3], const uint32_t (*corners)[3], uint32_t count, double* sums)
{
    for (uint32_t t = 0; t < count; ++t)
    {
        const typename L::Share share = L::LoadShare(cells[t]);
        L::AddWeighted(sums + size_t(corners[t][0]) * 6, share, angles[t][0]);
        L::AddWeighted(sums + size_t(corners[t][1]) * 6, share, angles[t][1]);
        L::AddWeighted(sums + size_t(corners[t][2]) * 6, share, angles[t][2]);
    }
}

// A register of the run's corners gathered at a time, straight to its shares and cosines, with as
// many of the previous run's triangles added to the sums after each register.
template<typename L>
void ComputeTangentRunShares(const TangentVertexSource& source, const uint32_t (*corners)[3], uint32_t count, TangentRun& run,
    const TangentRunSums* previous)
{
    uint32_t added = 0;
    const uint32_t pending = previous != nullptr ? previous->count : 0;
    for (uint32_t t = 0; t < count; t += L::kWidth)
    {
        typename L::Triangles g;
        L::Gather(source, corners + t, g);
        ComputeTangentSharesAt<L>(g, run, t);
        if (added < pending)
        {
            const uint32_t step = pending - added < L::kWidth ? pending - added : L::kWidth;
            AddTangentRunShares<L>(previous->cells + added, previous->angles + added, previous->corners + added, step, previous->sums);
            added += step;
        }
    }
    if (added < pending)
        AddTangentRunShares<L>(previous->cells + added, previous->angles + added, previous->corners + added, pending - added, previous->sums);
}

template<typename L>
void KeepTangentChunkShares(const double (*cells)[6], const double (*angles)[3], const uint32_t (*corners)[3], uint32_t count,
    TangentChunkShares& chunk)
{
    // Locals, so that the kept corners' stores are not taken to change the chunk's fields.
    const uint32_t* marks = chunk.marks;
    const uint32_t mark = chunk.mark;
    double* sums = chunk.sums;
    double (*kept)[6] = chunk.kept;
    uint32_t* keptCorners = chunk.keptCorners;
    uint32_t keptCount = chunk.keptCount;
    for (uint32_t t = 0; t < count; ++t)
    {
        const typename L::Share share = L::LoadShare(cells[t]);
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t vertex = corners[t][k];
            if (marks[vertex] == mark)
                L::AddWeighted(sums + size_t(vertex) * 6, share, angles[t][k]);
            else
            {
                L::StoreWeighted(kept[keptCount], share, angles[t][k]);
                keptCorners[keptCount++] = vertex;
            }
        }
    }
    chunk.keptCount = keptCount;
}

template<typename L>
void AddTangentCornerShares(const double* shares, const uint32_t* corners, uint32_t cornerCount, double* sums)
{
    for (uint32_t c = 0; c < cornerCount; ++c)
        L::Add(sums + size_t(corners[c]) * 6, L::LoadShare(shares + size_t(c) * 6));
}

// kGroups registers of vertices (kWidth each) at once, step for step as the scalar finalisation,
// the groups' steps interleaved so that their root and divide chains overlap; a group with a
// degenerate sum (where the scalar code builds its frame from the axes) is finalised by the scalar
// code.
template<typename L, uint32_t kGroups>
inline void FinalizeVertexTangentGroupsAt(const TangentAccumulator* accumulators, StridedView normals, uint32_t wideLimit, uint32_t v,
    StridedView tangents)
{
    typedef typename L::Value V;
    const double* sums = reinterpret_cast<const double*>(accumulators);
    const V limit = L::Set(1e-6), one = L::Set(1.0), minusOne = L::Set(-1.0), zero = L::Set(0.0);
    V tx[kGroups], ty[kGroups], tz[kGroups], bx[kGroups], by[kGroups], bz[kGroups], nx[kGroups], ny[kGroups], nz[kGroups];
    V h[kGroups], k[kGroups];
#pragma GCC unroll 2
    for (uint32_t g = 0; g < kGroups; ++g)
    {
        L::LoadSums(sums + size_t(v + g * L::kWidth) * 6, tx[g], ty[g], tz[g], bx[g], by[g], bz[g]);
        L::LoadNormals(normals, v + g * L::kWidth, wideLimit, nx[g], ny[g], nz[g]);
    }
#pragma GCC unroll 2
    for (uint32_t g = 0; g < kGroups; ++g)
    {
        const V nt = DotLanes<L>(nx[g], ny[g], nz[g], tx[g], ty[g], tz[g]);
        tx[g] = L::Sub(tx[g], L::Mul(nx[g], nt));
        ty[g] = L::Sub(ty[g], L::Mul(ny[g], nt));
        tz[g] = L::Sub(tz[g], L::Mul(nz[g], nt));
        h[g] = L::Sqrt(DotLanes<L>(tx[g], ty[g], tz[g], tx[g], ty[g], tz[g]));
    }
#pragma GCC unroll 2
    for (uint32_t g = 0; g < kGroups; ++g)
    {
        // Exact where the lane is not degenerate (its length is above 1e-6 or not a number).
        tx[g] = L::Div(tx[g], h[g]);
        ty[g] = L::Div(ty[g], h[g]);
        tz[g] = L::Div(tz[g], h[g]);
    }
#pragma GCC unroll 2
    for (uint32_t g = 0; g < kGroups; ++g)
    {
        const V nb = DotLanes<L>(nx[g], ny[g], nz[g], bx[g], by[g], bz[g]);
        const V tb = L::Mul(DotLanes<L>(tx[g], ty[g], tz[g], bx[g], by[g], bz[g]), h[g]);
        bx[g] = L::Sub(L::Sub(bx[g], L::Mul(nx[g], nb)), L::Mul(tx[g], tb));
        by[g] = L::Sub(L::Sub(by[g], L::Mul(ny[g], nb)), L::Mul(ty[g], tb));
        bz[g] = L::Sub(L::Sub(bz[g], L::Mul(nz[g], nb)), L::Mul(tz[g], tb));
        k[g] = L::Sqrt(DotLanes<L>(bx[g], by[g], bz[g], bx[g], by[g], bz[g]));
    }
#pragma GCC unroll 2
    for (uint32_t g = 0; g < kGroups; ++g)
    {
        const uint32_t first = v + g * L::kWidth;
        if (L::Any(L::Or(L::LessEqual(h[g], limit), L::LessEqual(k[g], limit))))
        {
            FinalizeVertexTangentRange(accumulators, normals, first, first + L::kWidth, tangents);
            continue;
        }
        bx[g] = L::Div(bx[g], k[g]);
        by[g] = L::Div(by[g], k[g]);
        bz[g] = L::Div(bz[g], k[g]);
        // Which side of the normal-tangent plane the bitangent falls on.
        const V cx = L::Sub(L::Mul(ny[g], tz[g]), L::Mul(nz[g], ty[g]));
        const V cy = L::Sub(L::Mul(nz[g], tx[g]), L::Mul(nx[g], tz[g]));
        const V cz = L::Sub(L::Mul(nx[g], ty[g]), L::Mul(ny[g], tx[g]));
        const V above = L::Greater(DotLanes<L>(cx, cy, cz, bx[g], by[g], bz[g]), zero);
        L::StoreTangents(tangents, first, tx[g], ty[g], tz[g], L::Or(L::And(above, one), L::AndNot(above, minusOne)));
    }
}

template<typename L>
void FinalizeVertexTangentGroups(const TangentAccumulator* accumulators, StridedView normals, uint32_t vertexCount, StridedView tangents)
{
    const uint32_t wideLimit = WideLimit(normals, vertexCount);
    uint32_t v = 0;
    for (; v + 2 * L::kWidth <= vertexCount; v += 2 * L::kWidth)
        FinalizeVertexTangentGroupsAt<L, 2>(accumulators, normals, wideLimit, v, tangents);
    for (; v + L::kWidth <= vertexCount; v += L::kWidth)
        FinalizeVertexTangentGroupsAt<L, 1>(accumulators, normals, wideLimit, v, tangents);
    FinalizeVertexTangentRange(accumulators, normals, v, vertexCount, tangents);
}
}
