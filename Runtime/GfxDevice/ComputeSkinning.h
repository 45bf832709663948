// Compute skinning: the device operation SkinMeshOnGPU skins one mesh with a kernel of the
// built-in "internalskinning.compute", chosen by the vertex channels and bones per vertex.
#pragma once

#include <cstdint>

class ComputeShaderBase;
class GfxBuffer;
class Matrix4x4f;

// The renderer's skin bone buffer: its second word is the buffer holding the bone matrices.
struct SkinBoneBuffer
{
    void* owner;
    GfxBuffer* boneMatrices;
};

enum SkinningChannels : uint32_t
{
    kSkinChannelPosition = 0x1,
    kSkinChannelNormal = 0x2,
    kSkinChannelTangent = 0x80,
};

struct ComputeSkinMeshInfo
{
    GfxBuffer*& sourceVertexBuffer;
    GfxBuffer* skinBuffer;
    SkinBoneBuffer* boneBuffer;
    GfxBuffer* destinationBuffer;
    int32_t vertexCount;
    // 1, 2 or 4.
    int32_t bonesPerVertex;
    uint32_t channelMask;
};

// The pose of one GPU skinning job as UpdateSkinPoseBuffer uploads it: boneCount matrices of 64
// bytes each.
struct SkinPoseUpload
{
    int32_t boneCount;
    const Matrix4x4f* boneMatrices;
};

// The device's default mode words for a new buffer (QueryDefaultBufferMode).
struct GfxDefaultBufferMode
{
    uint32_t mode;
    uint32_t flags;
};

inline constexpr const char* kSkinningComputeShaderName = "internalskinning.compute";
inline constexpr int32_t kSkinningVerticesPerGroup = 64;

// The kernel of a channel set and bone count; -1 when the channels are not supported (position
// is required; only normals and tangents may accompany it).
int32_t GetSkinningKernelIndex(uint32_t channelMask, int32_t bonesPerVertex);
// Thread groups in x for a vertex count (64 vertices per group).
int32_t GetSkinningGroupCount(int32_t vertexCount);

// The lookup of the built-in kernel resource, installed with the built-in resources; until then,
// and whenever it answers null, skinning does nothing and the next call asks again.
typedef ComputeShaderBase* (*SkinningComputeShaderProvider)();
void SetSkinningComputeShaderProvider(SkinningComputeShaderProvider provider);
// Forgets the shader found so far (when the built-in resources are unloaded).
void ResetSkinningComputeShader();
