// The CPU skinning kernels: 4-wide matrix-palette skinning of positions, normals and tangents
// for one, two or four bones per vertex.
#pragma once

#include <cstdint>

class Matrix4x4f;

struct SkinKernelArgs
{
    const uint8_t* source;
    uint8_t* destination;
    int32_t sourceStride;
    int32_t destinationStride;
    int32_t normalOffset;
    int32_t tangentOffset;
    int32_t vertexCount;
    const void* influences;
    // At least 16-byte aligned: columns are loaded with aligned loads.
    const Matrix4x4f* palette;
};

typedef void (*SkinKernel)(const SkinKernelArgs& args);

void SkinPositions1(const SkinKernelArgs& args);
void SkinPositions2(const SkinKernelArgs& args);
void SkinPositions4(const SkinKernelArgs& args);
void SkinPositionsNormals1(const SkinKernelArgs& args);
void SkinPositionsNormals2(const SkinKernelArgs& args);
void SkinPositionsNormals4(const SkinKernelArgs& args);
void SkinPositionsNormalsTangents1(const SkinKernelArgs& args);
void SkinPositionsNormalsTangents2(const SkinKernelArgs& args);
void SkinPositionsNormalsTangents4(const SkinKernelArgs& args);

// Null for a bone count other than 1, 2 or 4; tangents are skinned only together with normals.
SkinKernel GetSkinKernel(int32_t bonesPerVertex, bool skinNormals, bool skinTangents);
