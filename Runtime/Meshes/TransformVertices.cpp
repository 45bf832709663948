#include "Runtime/Meshes/TransformVertices.h"

#include <cmath>
#include <cstring>

namespace
{
inline void LoadFloats(const uint8_t* from, float* to, int n)
{
    std::memcpy(to, from, sizeof(float) * size_t(n));
}

inline void TransformPoint(const Matrix4x4f& m, const float in[3], float out[3])
{
    const float* d = m.m_Data;
    for (int r = 0; r < 3; ++r)
        out[r] = d[r] * in[0] + d[4 + r] * in[1] + d[8 + r] * in[2] + d[12 + r];
}

inline void TransformDirection(const Matrix4x4f& m, const float in[3], float out[3], bool normalize)
{
    const float* d = m.m_Data;
    for (int r = 0; r < 3; ++r)
        out[r] = d[r] * in[0] + d[4 + r] * in[1] + d[8 + r] * in[2];
    if (normalize)
    {
        const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        if (length > 1e-20f)
            for (int r = 0; r < 3; ++r)
                out[r] /= length;
    }
}
}

int32_t TransformVertices(uint8_t* destination, const Matrix4x4f& matrix, int32_t count, const uint8_t* positions,
    int32_t normalOffset, int32_t tangentOffset, int32_t stride, const uint8_t* block, int32_t blockStride,
    int32_t blockSize, uint32_t flags, uint32_t)
{
    const bool normalize = (flags & kTransformVertexNormalize) != 0;
    const int32_t outStride = 12 + (normalOffset >= 0 ? 12 : 0) + (tangentOffset >= 0 ? 16 : 0) + (block != nullptr ? blockSize : 0);
    for (int32_t v = 0; v < count; ++v)
    {
        const uint8_t* source = positions + size_t(v) * size_t(stride);
        uint8_t* out = destination + size_t(v) * size_t(outStride);
        float in[4];
        float result[4];
        LoadFloats(source, in, 3);
        TransformPoint(matrix, in, result);
        std::memcpy(out, result, 12);
        out += 12;
        if (normalOffset >= 0)
        {
            LoadFloats(source + normalOffset, in, 3);
            TransformDirection(matrix, in, result, normalize);
            std::memcpy(out, result, 12);
            out += 12;
        }
        if (tangentOffset >= 0)
        {
            LoadFloats(source + tangentOffset, in, 4);
            TransformDirection(matrix, in, result, normalize);
            result[3] = in[3];
            std::memcpy(out, result, 16);
            out += 16;
        }
        if (block != nullptr && blockSize > 0)
            std::memcpy(out, block + size_t(v) * size_t(blockStride), size_t(blockSize));
    }
    return outStride;
}
