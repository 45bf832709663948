// The shape module's mesh emitters: particles placed on the cached mesh's vertices, on the
// perimeters of its triangles and segments, or inside its triangles, chosen by the area tables;
// directions along the interpolated normals, colours multiplied by vertex or material colours,
// and the skinned renderer's vertices deformed by its snapshot (blend shapes, then bones).
#include "Modules/ParticleSystem/ShapeModule.h"

#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Meshes/BlendShapeEditing.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Meshes/VertexChannels.h"

#include <emmintrin.h>

namespace
{
// Where an absent normal channel reads (stride 0): the zero vector.
const float kZeroNormal[3] = {0.0f, 0.0f, 0.0f};

// A NaN fails the first comparison and becomes 0. The added half makes the cast round to nearest:
// 0.5 gives 127.5 + 0.5 = 128, and 0.25 gives 64.25, so 64.
inline uint8_t FloatColorByte(float value)
{
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}

// x * y / 255 rounded, exact for every pair of bytes.
inline uint32_t MultiplyBytes(uint32_t x, uint32_t y)
{
    // Shifts stand in for the division by 255. For 200 and 128, q is 25728, q >> 8 is 100, and
    // 25828 >> 8 is 100 (200 * 128 / 255 = 100.39). A factor of 255 returns the other byte
    // unchanged.
    const uint32_t q = x * y + 128u;
    return (q + (q >> 8)) >> 8;
}

inline float Clamp01(float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// Three vertex colours blended by weights scaled to whole bytes, the sum saturating.
ColorRGBA32 BlendColors(const ColorRGBA32 c[3], const float a[3])
{
    uint32_t w[3];
    // The cast truncates, so the three weights may add up to slightly less than 255: 0.5, 0.25,
    // 0.25 become 127, 63, 63, and three white corners blend to 253.
    for (int k = 0; k < 3; ++k)
        w[k] = uint32_t(a[k] * 255.0f);
    uint8_t out[4];
    for (int channel = 0; channel < 4; ++channel)
    {
        uint32_t sum = 0;
        // Indexing from r relies on the four channel bytes lying next to each other in the order
        // r, g, b, a.
        for (int k = 0; k < 3; ++k)
            sum += MultiplyBytes((&c[k].r)[channel], w[k]);
        // Each product is rounded on its own, so the sum may exceed what the weights allow; the
        // clamp keeps it from wrapping to a dark value in the byte.
        out[channel] = uint8_t(sum < 255u ? sum : 255u);
    }
    return ColorRGBA32(out[0], out[1], out[2], out[3]);
}

// The vertex channels one emission reads, from the retained shared data (the mesh itself may be
// edited on the main thread meanwhile; its retained copy is not).
struct MeshChannels
{
    // Null unless the channel holds at least three floats per vertex; EmitMesh then places
    // nothing.
    const uint8_t* positions;
    uint32_t positionStride;
    const uint8_t* normals;
    uint32_t normalStride;
    // Null when colours are switched off or stored in a layout this variant cannot read; the
    // readers then take the sub-mesh's colour instead.
    const uint8_t* colors;
    uint32_t colorStride;
    uint32_t vertexCount;
};

MeshChannels ReadChannels(const SharedMeshData& data, bool useColors, bool floatColors)
{
    const VertexData& vertices = data.vertexData;
    // Zeroing matters: the null pointers mark unusable channels, and a normal stride left at 0
    // makes each vertex read the same fallback vector.
    MeshChannels c{};
    c.vertexCount = vertices.GetVertexCount();
    const ChannelInfo& position = vertices.GetChannel(kShaderChannelVertex);
    if (vertices.GetDataPtr() != nullptr && position.format == kVertexFormatFloat && position.dimension >= 3)
    {
        c.positions = vertices.GetChannelPointer(kShaderChannelVertex);
        c.positionStride = vertices.GetChannelStride(kShaderChannelVertex);
    }
    const ChannelInfo& normal = vertices.GetChannel(kShaderChannelNormal);
    c.normals = reinterpret_cast<const uint8_t*>(kZeroNormal);
    if (vertices.GetDataPtr() != nullptr && normal.format == kVertexFormatFloat && normal.dimension >= 3)
    {
        c.normals = vertices.GetChannelPointer(kShaderChannelNormal);
        c.normalStride = vertices.GetChannelStride(kShaderChannelNormal);
    }
    const ChannelInfo& color = vertices.GetChannel(kShaderChannelColor);
    // The gather step reads either four floats or four single bytes per vertex without converting,
    // so any other layout has to be turned down here.
    const bool usable = floatColors ? (color.format == kVertexFormatFloat && color.dimension >= 4)
                                    : (color.dimension >= 4 && GetVertexComponentByteSize(color.format) == 1);
    if (useColors && vertices.GetDataPtr() != nullptr && usable)
    {
        c.colors = vertices.GetChannelPointer(kShaderChannelColor);
        c.colorStride = vertices.GetChannelStride(kShaderChannelColor);
    }
    return c;
}

inline uint32_t VertexOf(const ShapeModule::AreaRecord& record, int32_t slot)
{
    return slot == 0 ? record.index0 : (slot == 1 ? record.index1 : record.index2);
}

// m = sum of w_k B[i_k]; an index past the palette contributes nothing.
template<int N>
void BlendBoneMatrices(const Matrix4x4f* bones, int32_t boneCount, const float* weights, const int32_t* indices, Matrix4x4f& out)
{
    // The palette entries are accumulated below, so the output must start at zero. If no index is
    // in range, the matrix stays all zero.
    for (int e = 0; e < 16; ++e)
        out.m_Data[e] = 0.0f;
    for (int k = 0; k < N; ++k)
    {
        if (indices[k] < 0 || indices[k] >= boneCount)
            continue;
        const float* b = bones[indices[k]].m_Data;
        for (int e = 0; e < 16; ++e)
            out.m_Data[e] += weights[k] * b[e];
    }
}
} // namespace

// Named wrapper with external linkage around the template, which is private to this source file;
// one exists for each influence layout that blends several bones.
void BlendBoneMatrices2(const Matrix4x4f* bones, int32_t boneCount, const BoneWeights2& influence, Matrix4x4f& out)
{
    BlendBoneMatrices<2>(bones, boneCount, influence.weight, influence.boneIndex, out);
}

void BlendBoneMatrices4(const Matrix4x4f* bones, int32_t boneCount, const BoneWeights4& influence, Matrix4x4f& out)
{
    BlendBoneMatrices<4>(bones, boneCount, influence.weight, influence.boneIndex, out);
}

// Picks a record with probability proportional to its size, for u in [0, 1]. Throughout, sum is
// the total size of the records before i, which the lookup entries must respect too. With sizes 3
// and 1, u = 0.75 gives target 3 and record 0, while u = 0.8 gives target 3.2 and record 1.
uint32_t ShapeModule::ChooseMeshElement(float u) const
{
    const uint32_t count = uint32_t(areaRecords.size());
    const float target = u * meshTotalArea;
    float sum = 0.0f;
    uint32_t i = 0;
    const uint32_t n = uint32_t(areaLookup.size());
    if (n != 0)
    {
        // Nearest entry, ties to even (the default rounding of the conversion).
        uint32_t v = uint32_t(_mm_cvtss_si32(_mm_set_ss(u * float(n))));
        // Rounding to nearest can land one past the end: with 50 entries, u = 0.995 gives 49.75,
        // which rounds to 50 and is pulled back to 49.
        v = v < n - 1 ? v : n - 1;
        sum = areaLookup[v].cumulativeSize;
        i = areaLookup[v].recordIndex;
    }
    // The nearest entry may lie on either side of the target, so the walk goes forward from a
    // start at or below it and backward from one above it.
    if (sum <= target)
    {
        for (; i < count;)
        {
            sum += areaRecords[i].size;
            ++i;
            if (target <= sum)
                return i - 1;
        }
    }
    else
    {
        // Removing record i's size first makes sum its lower bound, so the record owns the range
        // from sum, excluded, to sum plus its size. A record of size zero leaves sum unchanged and
        // cannot be returned here.
        while (i > 0)
        {
            --i;
            sum -= areaRecords[i].size;
            if (target > sum)
                return i;
        }
    }
    // Rounding at either end of the table: the heaviest element.
    return 0;
}

namespace
{
// Weights of the three corners of a point on the perimeter at x = 3u: [0, 1) on the edge 0-1,
// [1, 2) on 1-2, [2, 3] on 2-0, a third of the draws per edge whatever its length.
void SampleMeshEdges(const float u[4], float weights[3][4])
{
    for (int k = 0; k < 4; ++k)
    {
        // For u = 0.5, x is 1.5, K is 0.5 and L is 0, giving weights 0, 0.5, 0.5: the middle of
        // edge 1-2. For u = 0.9, x is 2.7 and the weights are 0.7, 0, 0.3. The clamped terms
        // cancel, so the weights add up to 1.
        const float x = 3.0f * u[k];
        const float K = Clamp01(x - 1.0f);
        const float L = Clamp01(x - 2.0f);
        weights[0][k] = Clamp01(1.0f - x) + L;
        weights[1][k] = Clamp01(x) - K;
        weights[2][k] = K - L;
    }
}

// Weights of a uniform point in a triangle: (a, b) folded back into the lower half of the square.
void SampleMeshTriangles(const float a[4], const float b[4], float weights[3][4])
{
    for (int k = 0; k < 4; ++k)
    {
        // The pair (0.8, 0.7) lies outside the triangle and folds to (0.2, 0.3), giving weights
        // 0.2, 0.3, 0.5. Without the fold the third weight would be -0.5.
        float x = a[k], y = b[k];
        if (x + y > 1.0f)
        {
            x = 1.0f - x;
            y = 1.0f - y;
        }
        weights[0][k] = x;
        weights[1][k] = y;
        weights[2][k] = 1.0f - x - y;
    }
}
} // namespace

namespace
{
// Four (element, corner) vertices: positions and normals (four x, four y, four z) and 8-bit
// colours, the slot colour where the mesh has none; skinned by the snapshot when there is one.
template<class ColorType>
void GatherMeshVertices(const ShapeModule& shape, const MeshChannels& c, const uint32_t elements[4], const int32_t slots[4], float positions[12],
    float normals[12], ColorRGBA32 colors[4])
{
    // ColorType is used for its size alone, as the switch between float and byte colours; it must
    // agree with the flag given to ReadChannels, which checked the channel for that layout.
    const bool floatColors = sizeof(ColorType) == sizeof(ColorRGBAf);
    const dynamic_array<ShapeModule::AreaRecord>& areaRecords = shape.areaRecords;
    const dynamic_array<ColorRGBA32>& subMeshColors = shape.subMeshColors;
    const SkinMeshInfo* skinningData = shape.skinningData;
    const uint32_t last = c.vertexCount != 0 ? c.vertexCount - 1 : 0;
    int32_t indices[4];
    for (int k = 0; k < 4; ++k)
    {
        const ShapeModule::AreaRecord& record = areaRecords[elements[k]];
        uint32_t v = VertexOf(record, slots[k]);
        // The tables were built from the mesh's vertices; a retained copy of fewer holds the last.
        v = v < last ? v : last;
        // Kept for the skinning below: blend shape deltas and bone influences are looked up by
        // mesh vertex, not by element.
        indices[k] = int32_t(v);
        // Strides are in bytes, so the offset is added before the cast to float; widening v first
        // keeps the product out of 32-bit arithmetic.
        const float* p = reinterpret_cast<const float*>(c.positions + size_t(v) * c.positionStride);
        const float* n = reinterpret_cast<const float*>(c.normals + size_t(v) * c.normalStride);
        for (int axis = 0; axis < 3; ++axis)
        {
            positions[axis * 4 + k] = p[axis];
            normals[axis * 4 + k] = n[axis];
        }
        if (c.colors == nullptr)
            colors[k] = subMeshColors[record.subMeshOrdinal];
        else if (floatColors)
        {
            const float* f = reinterpret_cast<const float*>(c.colors + size_t(v) * c.colorStride);
            colors[k] = ColorRGBA32(FloatColorByte(f[0]), FloatColorByte(f[1]), FloatColorByte(f[2]), FloatColorByte(f[3]));
        }
        else
        {
            const uint8_t* b = c.colors + size_t(v) * c.colorStride;
            colors[k] = ColorRGBA32(b[0], b[1], b[2], b[3]);
        }
    }
    if (skinningData == nullptr)
        return;
    const SkinMeshInfo& skin = *skinningData;
    // Blend shapes act on the mesh's own vertices, so they have to be applied before the bones
    // move them. The call handles the four lanes together and updates both arrays in place.
    if (skin.blendShapeWeightCount > 0 && skin.blendShapeData != nullptr)
        ApplyBlendShapesToFourVertices(skin, indices, positions, normals);
    // Without a usable palette the vertices keep their blend-shaped place in mesh space.
    if (skin.boneMatrices == nullptr || skin.boneCount <= 0 || skin.influences == nullptr)
        return;
    for (int k = 0; k < 4; ++k)
    {
        Matrix4x4f m;
        const size_t v = size_t(indices[k]);
        // The index was limited by the retained mesh copy, not by the snapshot, so it is checked
        // again before it reaches the influence array.
        if (v >= size_t(skin.vertexCount))
            continue;
        // Inside this switch, break goes on to the transform below, while continue moves to the
        // next vertex and leaves this one without bones.
        switch (skin.bonesPerVertex)
        {
            case 1:
            {
                // With one bone per vertex the influence array holds bare bone indices and no
                // weights, so the palette matrix is taken whole.
                const int32_t bone = static_cast<const int32_t*>(skin.influences)[v];
                if (bone < 0 || bone >= skin.boneCount)
                    continue;
                m = skin.boneMatrices[bone];
                break;
            }
            case 2: BlendBoneMatrices2(skin.boneMatrices, skin.boneCount, static_cast<const BoneWeights2*>(skin.influences)[v], m); break;
            case 4: BlendBoneMatrices4(skin.boneMatrices, skin.boneCount, static_cast<const BoneWeights4*>(skin.influences)[v], m); break;
            default: continue;
        }
        // Both results are computed from the old values of all three axes before the loop below
        // overwrites them.
        const Vector3f p = m.MultiplyPoint3(Vector3f(positions[k], positions[4 + k], positions[8 + k]));
        const Vector3f n = m.MultiplyVector3(Vector3f(normals[k], normals[4 + k], normals[8 + k]));
        for (int axis = 0; axis < 3; ++axis)
        {
            positions[axis * 4 + k] = p[axis];
            normals[axis * 4 + k] = n[axis];
        }
    }
}
} // namespace

// Fills particles [first, end) four at a time: sample the mesh, push along the normal, hand the
// group to ApplyShapeToNewParticles, then tint. The particles must already exist with their start
// colour. The order of the random draws is part of the result, since the tests compare it bit for
// bit with a scalar reference.
template<class ColorType>
void ShapeModule::EmitMesh(ParticleSystemParticles& particles, const Matrix4x4f& emitterMatrix, const Matrix4x4f& shapeMatrix, size_t first,
    size_t end, bool writeRotationAxis)
{
    // An empty table has to stop here: vertex mode takes a remainder by its size, and the weighted
    // choice would return record 0 of nothing.
    if (cachedMesh == nullptr || retainedMeshData == nullptr || areaRecords.empty())
        return;
    const MeshChannels channels = ReadChannels(*retainedMeshData, m_UseMeshColors, sizeof(ColorType) == sizeof(ColorRGBAf));
    if (channels.positions == nullptr)
        return;
    const uint32_t elementCount = uint32_t(areaRecords.size());
    // Vertex mode draws among this many corners, so a segment is sampled at its two ends only.
    const uint32_t perElement = indicesPerPrimitive == 2 ? 2u : 3u;
    const int32_t mode = placementMode;
    const float normalOffset = m_MeshNormalOffset;
    for (size_t group = first; group < end; group += 4)
    {
        // A short last group still draws and samples four lanes, and only this many are stored: 41
        // particles take eleven groups, the last storing one.
        const size_t lanes = end - group < 4 ? end - group : 4;
        float positions[3][4];
        float directions[3][4];
        ColorRGBA32 color[4];
        if (mode == kMeshShapeVertex)
        {
            alignas(16) uint32_t e[4], s[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(e), random.Next4());
            _mm_store_si128(reinterpret_cast<__m128i*>(s), random.Next4());
            int32_t slots[4];
            for (int k = 0; k < 4; ++k)
            {
                // The remainder ignores element size, so small triangles get as many particles as
                // large ones, and a vertex shared by several elements is picked once for each of
                // them.
                e[k] %= elementCount;
                slots[k] = int32_t(s[k] % perElement);
            }
            float p[12], n[12];
            GatherMeshVertices<ColorType>(*this, channels, e, slots, p, n, color);
            for (int axis = 0; axis < 3; ++axis)
                for (int k = 0; k < 4; ++k)
                {
                    positions[axis][k] = p[axis * 4 + k];
                    directions[axis][k] = n[axis * 4 + k];
                }
        }
        else
        {
            alignas(16) float u[4];
            _mm_store_ps(u, random.NextFloat4());
            uint32_t e[4];
            for (int k = 0; k < 4; ++k)
                e[k] = ChooseMeshElement(u[k]);
            float weights[3][4];
            if (mode == kMeshShapeEdge)
            {
                alignas(16) float x[4];
                _mm_store_ps(x, random.NextFloat4());
                SampleMeshEdges(x, weights);
            }
            else
            {
                alignas(16) float a[4], b[4];
                _mm_store_ps(a, random.NextFloat4());
                _mm_store_ps(b, random.NextFloat4());
                SampleMeshTriangles(a, b, weights);
            }
            float p[3][12], n[3][12];
            ColorRGBA32 corner[3][4];
            // Each lane has its own element, so one call fetches the same corner of four elements.
            // Corners are skinned before they are interpolated.
            for (int32_t slot = 0; slot < 3; ++slot)
            {
                const int32_t slots[4] = {slot, slot, slot, slot};
                GatherMeshVertices<ColorType>(*this, channels, e, slots, p[slot], n[slot], corner[slot]);
            }
            for (int axis = 0; axis < 3; ++axis)
                for (int k = 0; k < 4; ++k)
                {
                    const int at = axis * 4 + k;
                    positions[axis][k] = weights[0][k] * p[0][at] + weights[1][k] * p[1][at] + weights[2][k] * p[2][at];
                    directions[axis][k] = weights[0][k] * n[0][at] + weights[1][k] * n[1][at] + weights[2][k] * n[2][at];
                }
            for (int k = 0; k < 4; ++k)
            {
                // Blending three equal colours through truncated weights could turn 255 into 253,
                // so the sub-mesh colour is taken directly.
                if (channels.colors == nullptr)
                {
                    color[k] = subMeshColors[areaRecords[e[k]].subMeshOrdinal];
                    continue;
                }
                const ColorRGBA32 c[3] = {corner[0][k], corner[1][k], corner[2][k]};
                const float a[3] = {weights[0][k], weights[1][k], weights[2][k]};
                color[k] = BlendColors(c, a);
            }
        }
        // The interpolated normal is not normalised here, so the push shortens between diverging
        // corners: halfway between two unit normals at right angles it is about 0.707 of the
        // offset. A zero normal moves nothing.
        for (int axis = 0; axis < 3; ++axis)
            for (int k = 0; k < 4; ++k)
                positions[axis][k] += directions[axis][k] * normalOffset;
        ApplyShapeToNewParticles(emitterMatrix, shapeMatrix, particles, group, lanes, positions, directions, writeRotationAxis);
        // The tint multiplies whatever colour the particle already holds, so this must run just
        // once per new particle.
        ColorRGBA32* out = particles.color.data() + group;
        for (size_t k = 0; k < lanes; ++k)
            out[k] = ColorRGBA32(uint8_t(MultiplyBytes(out[k].r, color[k].r)), uint8_t(MultiplyBytes(out[k].g, color[k].g)),
                uint8_t(MultiplyBytes(out[k].b, color[k].b)), uint8_t(MultiplyBytes(out[k].a, color[k].a)));
    }
}

// The template's body is in this source file, so other files can link only to the two variants
// instantiated here.
template void ShapeModule::EmitMesh<ColorRGBAf>(ParticleSystemParticles&, const Matrix4x4f&, const Matrix4x4f&, size_t, size_t, bool);
template void ShapeModule::EmitMesh<ColorRGBA32>(ParticleSystemParticles&, const Matrix4x4f&, const Matrix4x4f&, size_t, size_t, bool);

void ShapeModule::EmitMeshShape(ParticleSystemParticles& particles, const Matrix4x4f& emitterMatrix, const Matrix4x4f& shapeMatrix, size_t first,
    size_t end, bool writeRotationAxis)
{
    if (cachedMesh == nullptr || retainedMeshData == nullptr || areaRecords.empty())
        return;
    // The variant by the stored colour format: four floats (or none), or four bytes.
    const ChannelInfo& color = retainedMeshData->vertexData.GetChannel(kShaderChannelColor);
    // With no colour channel either variant would do, because ReadChannels then leaves the colour
    // pointer null.
    if (!color.IsValid() || color.format == kVertexFormatFloat)
        EmitMesh<ColorRGBAf>(particles, emitterMatrix, shapeMatrix, first, end, writeRotationAxis);
    else
        EmitMesh<ColorRGBA32>(particles, emitterMatrix, shapeMatrix, first, end, writeRotationAxis);
}
