/*
 * Packs strided source vertices into a tight interleaved stream, transforming them on the way.
 * TransformVertices resolves matrix and flags once into a TransformTerms, works out the packed
 * vertex size, then picks one of eight loop instantiations from a table. The loop advances source,
 * extra and destination pointers one vertex at a time. The size calculation and the loop's writes
 * follow the same conditions, so a change to the channels in one has to be made in the other.
 */
#include "Runtime/Meshes/TransformVertices.h"

#include "Runtime/Math/Matrix3x3.h"

#include <cstring>

namespace
{
// Constant for a whole call. The matrices are stored by columns with three floats each, so row r
// of column c is at c * 3 + r.
struct TransformTerms
{
    float m[12]; // positions: the mirrored matrix, columns 0-3 of rows 0-2
    float n[9];  // normals
    float a[9];  // tangents: the object matrix's 3x3 part
    float generatedNormal[3];
    float generatedTangent[4];
    uint32_t colorWord;
    bool writeColor;
    bool writeTexCoord;
    bool generateNormal;
    bool generateTangent;
};

// Copies bytes because the source pointer need not be aligned for float; n counts floats.
inline void Load(const uint8_t* from, float* to, size_t n)
{
    std::memcpy(to, from, sizeof(float) * n);
}

// Applies a 3x3 matrix without translation and without normalising. in and out must be different
// arrays, since out[0] is written while in[0] is still needed.
inline void Direction(const float* m, const float in[3], float out[3])
{
    out[0] = m[0] * in[0] + m[3] * in[1] + m[6] * in[2];
    out[1] = m[1] * in[0] + m[4] * in[1] + m[7] * in[2];
    out[2] = m[2] * in[0] + m[5] * in[1] + m[8] * in[2];
}

// One loop per combination of source normals, source tangents and generated channels, so that the
// per-vertex tests fold away; the terms are copied to locals before the loop.
template <bool kNormals, bool kTangents, bool kGenerate>
uint8_t* TransformLoop(uint8_t* out, const TransformTerms& terms, int32_t count, const uint8_t* positions,
    int32_t normalOffset, int32_t tangentOffset, int32_t stride, const uint8_t* extra, int32_t extraStride, int32_t extraWords)
{
    // out is a byte pointer and may alias the caller's terms, so reading through the reference
    // could force a reload after each write.
    const TransformTerms t = terms;
    for (int32_t v = 0; v < count; ++v)
    {
        float in[4];
        float result[4];
        Load(positions, in, 3);
        result[0] = t.m[0] * in[0] + t.m[3] * in[1] + t.m[6] * in[2] + t.m[9];
        result[1] = t.m[1] * in[0] + t.m[4] * in[1] + t.m[7] * in[2] + t.m[10];
        result[2] = t.m[2] * in[0] + t.m[5] * in[1] + t.m[8] * in[2] + t.m[11];
        std::memcpy(out, result, 12);
        out += 12;
        // A source normal takes precedence over a generated one, so a vertex gets one normal at
        // most.
        if (kNormals)
        {
            Load(positions + normalOffset, in, 3);
            Direction(t.n, in, result);
            std::memcpy(out, result, 12);
            out += 12;
        }
        else if (kGenerate && t.generateNormal)
        {
            std::memcpy(out, t.generatedNormal, 12);
            out += 12;
        }
        if (kGenerate && t.writeColor)
        {
            std::memcpy(out, &t.colorWord, 4);
            out += 4;
        }
        if (extra != nullptr)
        {
            // Whole words: the copied channels are 4-byte aligned in every layout we batch.
            std::memcpy(out, extra, size_t(extraWords) * 4);
            out += size_t(extraWords) * 4;
            extra += extraStride;
        }
        if (kGenerate && t.writeTexCoord)
        {
            std::memset(out, 0, 8);
            out += 8;
        }
        if (kTangents)
        {
            Load(positions + tangentOffset, in, 4);
            Direction(t.a, in, result);
            // w carries the handedness sign and is not a direction, so it bypasses the matrix.
            result[3] = in[3];
            std::memcpy(out, result, 16);
            out += 16;
        }
        else if (kGenerate && t.generateTangent)
        {
            std::memcpy(out, t.generatedTangent, 16);
            out += 16;
        }
        // Advanced last, because the normal and tangent offsets above are relative to this
        // vertex's position.
        positions += stride;
    }
    return out;
}

using TransformLoopFunction = uint8_t* (*)(uint8_t*, const TransformTerms&, int32_t, const uint8_t*, int32_t, int32_t,
    int32_t, const uint8_t*, int32_t, int32_t);

// Indexed by source normals (1), source tangents (2) and generated channels (4).
const TransformLoopFunction kTransformLoops[8] = {
    TransformLoop<false, false, false>, TransformLoop<true, false, false>,
    TransformLoop<false, true, false>, TransformLoop<true, true, false>,
    TransformLoop<false, false, true>, TransformLoop<true, false, true>,
    TransformLoop<false, true, true>, TransformLoop<true, true, true>,
};
}

int32_t TransformVertices(uint8_t* destination, const Matrix4x4f& matrix, int32_t count, const uint8_t* positions,
    int32_t normalOffset, int32_t tangentOffset, int32_t stride, const uint8_t* extra, int32_t extraStride,
    int32_t extraSize, uint32_t flags, uint32_t colorWord)
{
    // Offset 0 counts as present; a negative offset means the channel is absent.
    const bool hasNormals = normalOffset >= 0;
    const bool hasTangents = tangentOffset >= 0;
    const bool generate = (flags & kTransformVertexGenerateAny) != 0;
    // Copying is in 4-byte words: an extraSize of 8 gives 2. With no words extra becomes null, so
    // the loop needs just one test.
    const int32_t extraWords = extra != nullptr && extraSize > 0 ? extraSize / 4 : 0;
    if (extraWords == 0)
        extra = nullptr;

    TransformTerms terms = {};
    Matrix3x3f normalMatrix(matrix);
    // Taken before the inversion below, since tangents go through the plain matrix even when
    // normals do not.
    const Matrix3x3f tangentMatrix = normalMatrix;
    if ((flags & kTransformVertexInverseTranspose) != 0)
        normalMatrix.InvertTranspose();
    Matrix4x4f mirrored = matrix;
    if ((flags & (kTransformVertexMirrorX | kTransformVertexMirrorY)) != 0)
    {
        const float sx = (flags & kTransformVertexMirrorX) != 0 ? -1.0f : 1.0f;
        const float sy = (flags & kTransformVertexMirrorY) != 0 ? -1.0f : 1.0f;
        // The flip acts on source coordinates, before the translation: y = 2 with a translation of
        // 5 becomes -2 + 5 = 3.
        mirrored.Scale(Vector3f(sx, sy, 1.0f));
    }
    // Drops the fourth row of the 4x4 matrix; its translation at 12 to 14 lands in m[9] to m[11].
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            terms.m[c * 3 + r] = mirrored.m_Data[c * 4 + r];
    std::memcpy(terms.n, normalMatrix.m_Data, sizeof(terms.n));
    std::memcpy(terms.a, tangentMatrix.m_Data, sizeof(terms.a));
    const float sign = (flags & kTransformVertexNegativeSign) != 0 ? -1.0f : 1.0f;
    for (int r = 0; r < 3; ++r)
    {
        // The generated normal is the matrix's third column, the image of +z, and keeps its scale:
        // a z scale of 3 gives (0, 0, 3). The tangent is the first column, and the sign reaches
        // only its w.
        terms.generatedNormal[r] = sign * normalMatrix.m_Data[6 + r];
        terms.generatedTangent[r] = tangentMatrix.m_Data[r];
    }
    terms.generatedTangent[3] = sign;
    terms.colorWord = colorWord;
    terms.writeColor = (flags & kTransformVertexColor) != 0;
    terms.writeTexCoord = (flags & kTransformVertexTexCoord) != 0;
    terms.generateNormal = (flags & kTransformVertexGenerateNormal) != 0;
    terms.generateTangent = (flags & kTransformVertexGenerateTangent) != 0;

    // Adds up what the loop writes: with all four channels generated and no extra words, 12 + 12 +
    // 4 + 8 + 16 = 52 bytes.
    int32_t vertexSize = 12 + extraWords * 4;
    if (hasNormals || (generate && terms.generateNormal))
        vertexSize += 12;
    if (generate && terms.writeColor)
        vertexSize += 4;
    if (generate && terms.writeTexCoord)
        vertexSize += 8;
    if (hasTangents || (generate && terms.generateTangent))
        vertexSize += 16;
    // The size is still returned for an empty call, and neither destination nor source is touched.
    if (count <= 0)
        return vertexSize;

    // The bits match the table's order: source tangents plus generation give 2 | 4 = 6, the entry
    // TransformLoop<false, true, true>.
    const int loop = (hasNormals ? 1 : 0) | (hasTangents ? 2 : 0) | (generate ? 4 : 0);
    kTransformLoops[loop](destination, terms, count, positions, normalOffset, tangentOffset, stride, extra, extraStride, extraWords);
    return vertexSize;
}
