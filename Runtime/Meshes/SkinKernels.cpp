// The skinning kernels. Vertices are read and written with unaligned 16-byte accesses whose fourth
// float is the source float that follows the attribute, so a vertex's stores may spill into the
// next vertex (which its own stores then overwrite). The destination is usually a mapped device
// buffer without slack, and the source may be a blend-shape scratch without slack: the last vertex
// is therefore deformed in a block of its own and exactly one stride is copied out.
#include "Runtime/Meshes/SkinKernels.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace
{
// Large enough for any skinned vertex (48 bytes) and the 16-byte access at its last attribute.
constexpr int32_t kLastVertexBlockSize = 80;

// Builds one vertex's matrix as the weighted sum of its palette entries, column by column, with
// the translation in m[3]. The weights are used as stored, so weights that do not add up to 1
// scale the result, and bone indices are not checked against the palette size.
template<int kBones>
inline void BlendMatrix(const Matrix4x4f* palette, const void* influences, int32_t vertex, __m128 m[4])
{
    if constexpr (kBones == 1)
    {
        // With one bone, influences is a bare array of int32_t palette indices without weights,
        // unlike the BoneWeights records of the other two cases.
        const float* bone = palette[static_cast<const int32_t*>(influences)[vertex]].m_Data;
        for (int c = 0; c < 4; ++c)
            m[c] = _mm_load_ps(bone + 4 * c);
    }
    else if constexpr (kBones == 2)
    {
        const BoneWeights2& r = static_cast<const BoneWeights2*>(influences)[vertex];
        const float* a = palette[r.boneIndex[0]].m_Data;
        const float* b = palette[r.boneIndex[1]].m_Data;
        const __m128 wa = _mm_set1_ps(r.weight[0]);
        const __m128 wb = _mm_set1_ps(r.weight[1]);
        for (int c = 0; c < 4; ++c)
            m[c] = _mm_add_ps(_mm_mul_ps(wa, _mm_load_ps(a + 4 * c)), _mm_mul_ps(wb, _mm_load_ps(b + 4 * c)));
    }
    else
    {
        const BoneWeights4& r = static_cast<const BoneWeights4*>(influences)[vertex];
        const float* b0 = palette[r.boneIndex[0]].m_Data;
        const float* b1 = palette[r.boneIndex[1]].m_Data;
        const float* b2 = palette[r.boneIndex[2]].m_Data;
        const float* b3 = palette[r.boneIndex[3]].m_Data;
        const __m128 w0 = _mm_set1_ps(r.weight[0]);
        const __m128 w1 = _mm_set1_ps(r.weight[1]);
        const __m128 w2 = _mm_set1_ps(r.weight[2]);
        const __m128 w3 = _mm_set1_ps(r.weight[3]);
        for (int c = 0; c < 4; ++c)
        {
            const __m128 s01 = _mm_add_ps(_mm_mul_ps(w0, _mm_load_ps(b0 + 4 * c)), _mm_mul_ps(w1, _mm_load_ps(b1 + 4 * c)));
            const __m128 s23 = _mm_add_ps(_mm_mul_ps(w2, _mm_load_ps(b2 + 4 * c)), _mm_mul_ps(w3, _mm_load_ps(b3 + 4 * c)));
            m[c] = _mm_add_ps(s01, s23);
        }
    }
}

// M3x3 x v (lanes 0-2), with lane 3 of v passed through.
inline __m128 TransformKeepW(const __m128 m[4], __m128 v, __m128 keepW, bool withTranslation)
{
    // The matrix is stored by columns, so the product is m[0] * x + m[1] * y + m[2] * z, with each
    // component of v spread over all lanes first.
    __m128 r = _mm_add_ps(_mm_add_ps(
        _mm_mul_ps(m[0], _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0))),
        _mm_mul_ps(m[1], _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)))),
        _mm_mul_ps(m[2], _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2))));
    if (withTranslation)
        r = _mm_add_ps(r, m[3]);
    // Lanes set in keepW come from v and the others from r. The fourth float may belong to the
    // next attribute or be a tangent's w, so it has to leave as it came in.
    return _mm_or_ps(_mm_andnot_ps(keepW, r), _mm_and_ps(keepW, v));
}

template<bool kNormals, bool kTangents>
inline void SkinVertex(const __m128 m[4], const uint8_t* source, uint8_t* destination, int32_t normalOffset, int32_t tangentOffset, __m128 keepW)
{
    // The stores must run in ascending offset order. With normals at 12 and tangents at 24, the
    // position store covers bytes 0-15 and puts the unskinned normal x at 12; the normal store
    // (12-27) replaces it and spills into tangent x, which the tangent store (24-39) replaces in
    // turn.
    _mm_storeu_ps(reinterpret_cast<float*>(destination),
        TransformKeepW(m, _mm_loadu_ps(reinterpret_cast<const float*>(source)), keepW, true));
    if constexpr (kNormals)
        _mm_storeu_ps(reinterpret_cast<float*>(destination + normalOffset),
            TransformKeepW(m, _mm_loadu_ps(reinterpret_cast<const float*>(source + normalOffset)), keepW, false));
    if constexpr (kTangents)
        _mm_storeu_ps(reinterpret_cast<float*>(destination + tangentOffset),
            TransformKeepW(m, _mm_loadu_ps(reinterpret_cast<const float*>(source + tangentOffset)), keepW, false));
}

template<int kBones, bool kNormals, bool kTangents>
void SkinVertices(const SkinKernelArgs& args)
{
    const int32_t count = args.vertexCount;
    if (count <= 0)
        return;
    // Bytes of a vertex the stores write; anything after them is carried over from the source.
    const int32_t written = kTangents ? args.tangentOffset + 16 : kNormals ? args.normalOffset + 16 : 12;
    // With tangents at 24, written is 40: a stride of 40 needs no copy, while a stride of 48 has 8
    // more bytes to carry over. Positions alone count as 12 bytes, because the fourth float stored
    // is only the source's own value.
    if (written < args.destinationStride)
    {
        // The smaller stride keeps each row inside both vertices. This pass has to come before the
        // skinning loop, since it copies whole rows and would put undeformed positions back over
        // the results.
        const int32_t rowBytes = std::min(args.sourceStride, args.destinationStride);
        for (int32_t v = 0; v < count; ++v)
            std::memcpy(args.destination + v * args.destinationStride, args.source + v * args.sourceStride, rowBytes);
    }

    // _mm_set_epi32 takes the highest lane first, so the all-ones mask lands in lane 3.
    const __m128 keepW = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    __m128 m[4];
    const uint8_t* source = args.source;
    uint8_t* destination = args.destination;
    // Stops one vertex short so that a wide access always has a following vertex to run into. With
    // stride 24 and normals at 12, the normal access covers bytes 12-27, four of them in the next
    // vertex. For a single vertex the loop does not run and both pointers stay at the start.
    for (int32_t v = 0; v < count - 1; ++v)
    {
        BlendMatrix<kBones>(args.palette, args.influences, v, m);
        SkinVertex<kNormals, kTangents>(m, source, destination, args.normalOffset, args.tangentOffset, keepW);
        source += args.sourceStride;
        destination += args.destinationStride;
    }

    // Zero-filled, so a 16-byte load that reaches past the copied stride reads defined values.
    alignas(16) uint8_t sourceBlock[kLastVertexBlockSize] = {};
    alignas(16) uint8_t destinationBlock[kLastVertexBlockSize];
    const int32_t sourceBytes = std::min(args.sourceStride, kLastVertexBlockSize);
    const int32_t destinationBytes = std::min(args.destinationStride, kLastVertexBlockSize);
    std::memcpy(sourceBlock, source, sourceBytes);
    // Starting from the source vertex carries over the channels the kernel does not write, as the
    // row copy does for the other vertices.
    std::memcpy(destinationBlock, sourceBlock, sizeof(destinationBlock));
    BlendMatrix<kBones>(args.palette, args.influences, count - 1, m);
    SkinVertex<kNormals, kTangents>(m, sourceBlock, destinationBlock, args.normalOffset, args.tangentOffset, keepW);
    // Copies one stride at most, which leaves the spilled lane behind in the block: at stride 24,
    // bytes 24-27 of the normal store never reach the destination.
    std::memcpy(destination, destinationBlock, destinationBytes);
}
}

void SkinPositions1(const SkinKernelArgs& args) { SkinVertices<1, false, false>(args); }
void SkinPositions2(const SkinKernelArgs& args) { SkinVertices<2, false, false>(args); }
void SkinPositions4(const SkinKernelArgs& args) { SkinVertices<4, false, false>(args); }
void SkinPositionsNormals1(const SkinKernelArgs& args) { SkinVertices<1, true, false>(args); }
void SkinPositionsNormals2(const SkinKernelArgs& args) { SkinVertices<2, true, false>(args); }
void SkinPositionsNormals4(const SkinKernelArgs& args) { SkinVertices<4, true, false>(args); }
void SkinPositionsNormalsTangents1(const SkinKernelArgs& args) { SkinVertices<1, true, true>(args); }
void SkinPositionsNormalsTangents2(const SkinKernelArgs& args) { SkinVertices<2, true, true>(args); }
void SkinPositionsNormalsTangents4(const SkinKernelArgs& args) { SkinVertices<4, true, true>(args); }

SkinKernel GetSkinKernel(int32_t bonesPerVertex, bool skinNormals, bool skinTangents)
{
    // Rows select the channel set and columns the bone count, in the order 1, 2, 4.
    static const SkinKernel kKernels[3][3] = {
        {SkinPositions1, SkinPositions2, SkinPositions4},
        {SkinPositionsNormals1, SkinPositionsNormals2, SkinPositionsNormals4},
        {SkinPositionsNormalsTangents1, SkinPositionsNormalsTangents2, SkinPositionsNormalsTangents4},
    };
    const int column = bonesPerVertex == 1 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 4 ? 2 : -1;
    if (column < 0)
        return nullptr;
    // Tangents requested without normals fall back to the positions-only row.
    const int row = !skinNormals ? 0 : skinTangents ? 2 : 1;
    return kKernels[row][column];
}
