// SkinMeshInfo: one frame's deformation of one skinned mesh (sources, destination, palette,
// influences, blend shape weights and the palette job), and its CPU deformation.
#pragma once

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <atomic>
#include <cstdint>

class BlendShapeData;
class GfxBuffer;
struct MeshBlendShape;
struct MeshBlendShapeChannel;
struct SharedMeshData;

struct SkinMeshInfo
{
    // Written only by the device's CPU-skinning service, after it mapped the output.
    void* outputOverride;
    void* secondOutput;
    int32_t outputSize;
    int32_t secondOutputSize;

    int32_t bonesPerVertex;
    const void* influences;
    int32_t boneCount;
    const uint8_t* source;
    uint8_t* destination;
    int32_t sourceStride;
    int32_t destinationStride;
    int32_t normalOffset;
    int32_t tangentOffset;
    bool skinNormals;
    bool skinTangents;
    int32_t vertexCount;
    Matrix4x4f* boneMatrices;
    float* blendShapeWeights;
    int32_t blendShapeWeightCount;
    const BlendShapeData* blendShapeData;
    JobFence fence;
    bool releaseAfterJob;
    bool skinOnGPU;
    GfxBuffer* gpuInfluenceBuffer;
    SharedMeshData* retainedMeshData;
    std::atomic<int32_t> referenceCount;

    void Retain() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    void ReleaseResources();
};

// The header the palette follows, rounded so that the palette stays 64-byte aligned behind it.
inline constexpr size_t kSkinMeshInfoAlignment = 64;
inline constexpr size_t kSkinMeshInfoHeaderSize = (sizeof(SkinMeshInfo) + kSkinMeshInfoAlignment - 1) & ~(kSkinMeshInfoAlignment - 1);
#if KAVRI_I386_LAYOUT
static_assert(kSkinMeshInfoHeaderSize == 128, "the palette starts 128 bytes into the block");
#endif

inline constexpr const char* kSkinPaletteMisalignedMessage = "cachedPose should be 64-byte aligned";

// A record with room for max(1, boneCount) matrices and the weights, one reference.
SkinMeshInfo* CreateSkinMeshInfo(int32_t boneCount, int32_t blendShapeWeightCount);
void ReleaseSkinMeshInfo(SkinMeshInfo* info);

// Synchronous deformation; the reference count is left alone.
void DeformSkinnedMesh(SkinMeshInfo& info);
// Job body: into outputOverride when set, then drops a reference when releaseAfterJob is set.
void DeformSkinnedMeshJob(SkinMeshInfo* info);
// Palette skinning from source to destination (the kernels, SkinKernels.h).
void DeformSkinnedVertices(SkinMeshInfo& info);
// Source vertices plus the weighted blend shape deltas, into a scratch of sourceStride x vertexCount bytes.
void ApplyBlendShapes(const SkinMeshInfo& info, uint8_t* scratch);
void ApplyBlendShapeFrame(const BlendShapeData& data, const MeshBlendShape& frame, float factor, const SkinMeshInfo& info, uint8_t* vertices);

// The frames of one channel and their factors for a weight: at most two entries.
struct BlendShapeFrameFactor
{
    int32_t frame;
    float factor;
};
int32_t ComputeBlendShapeFrameFactors(const float* fullWeights, int32_t frameCount, float weight, BlendShapeFrameFactor out[2]);
// Blend weights and frame factors at or below this contribute nothing.
inline constexpr float kBlendShapeWeightEpsilon = 0.0001f;
// False for a channel whose frames lie outside the frames or weights (a load that kept bad data).
bool BlendShapeChannelFramesValid(const BlendShapeData& data, const MeshBlendShapeChannel& channel);
