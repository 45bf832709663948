// SkinMeshOnGPU: kernel choice, parameter binding and the dispatch.
#include "Runtime/GfxDevice/ComputeSkinning.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ComputeShaderBase.h"

#include <atomic>
#include <cstring>

namespace
{
// Skins one mesh by a compute dispatch and uploads poses into bone buffers. SkinMeshOnGPU takes
// the shader from s_Shader, or asks the function in s_Provider and keeps a non-null answer; it
// then picks the kernel, writes the vertex count, binds four buffers and dispatches. Installing a
// provider or resetting empties that cache. UpdateSkinPoseBuffer is a separate step that does not
// touch the shader and answers false when it wrote nothing.
std::atomic<SkinningComputeShaderProvider> s_Provider{nullptr};
std::atomic<ComputeShaderBase*> s_Shader{nullptr};

struct SkinningNames
{
    FastPropertyName bones, sourceVBO, sourceSkin, vertsOut, vertCount;
    SkinningNames()
    {
        bones.InitFromName("g_mBones");
        sourceVBO.InitFromName("g_SourceVBO");
        sourceSkin.InitFromName("g_SourceSkin");
        vertsOut.InitFromName("g_MeshVertsOut");
        vertCount.InitFromName("g_VertCount");
    }
};

// Resolved once per process, also when first calls race.
const SkinningNames& GetSkinningNames()
{
    static const SkinningNames s_Names;
    return s_Names;
}

}

// Kernels come in blocks of four, one block per bone count: the shift turns 1, 2 and 4 bones into
// blocks 0, 1 and 2, and within a block normals add 1 and tangents add 2. All three channels with
// 4 bones give 1 + 2 + 4 * 2 = 11.
int32_t GetSkinningKernelIndex(uint32_t channelMask, int32_t bonesPerVertex)
{
    const uint32_t kAllowed = kSkinChannelPosition | kSkinChannelNormal | kSkinChannelTangent;
    if ((channelMask & ~kAllowed) != 0 || (channelMask & kSkinChannelPosition) == 0)
        return -1;
    return ((channelMask & kSkinChannelNormal) != 0 ? 1 : 0) + ((channelMask & kSkinChannelTangent) != 0 ? 2 : 0) +
        4 * (bonesPerVertex >> 1);
}

int32_t GetSkinningGroupCount(int32_t vertexCount)
{
    // In 64 bits: a count near the top of the range must not wrap to a negative group count.
    return vertexCount > 0 ? int32_t((int64_t(vertexCount) + kSkinningVerticesPerGroup - 1) / kSkinningVerticesPerGroup) : 0;
}

void SetSkinningComputeShaderProvider(SkinningComputeShaderProvider provider)
{
    s_Provider.store(provider);
    // The cached shader came from the previous provider; without this, SkinMeshOnGPU would keep
    // using it and not ask the new one.
    s_Shader.store(nullptr);
}

void ResetSkinningComputeShader()
{
    s_Shader.store(nullptr);
}

void GfxDevice::SkinMeshOnGPU(ComputeSkinMeshInfo info)
{
    ComputeShaderBase* shader = s_Shader.load();
    if (shader == nullptr)
    {
        SkinningComputeShaderProvider provider = s_Provider.load();
        shader = provider != nullptr ? provider() : nullptr;
        if (shader == nullptr)
            return;
        s_Shader.store(shader);
    }
    const SkinningNames& names = GetSkinningNames();
    const int32_t kernel = GetSkinningKernelIndex(info.channelMask, info.bonesPerVertex);
    // Checked before the first write, so an unsupported channel set leaves the shader's parameters
    // as they were.
    if (kernel < 0)
        return;
    shader->WriteValueParameter(names.vertCount, 4, &info.vertexCount);
    shader->BindBufferParameter(uint32_t(kernel), names.bones, info.boneBuffer != nullptr ? info.boneBuffer->boneMatrices : nullptr);
    shader->BindBufferParameter(uint32_t(kernel), names.sourceVBO, info.sourceVertexBuffer);
    shader->BindBufferParameter(uint32_t(kernel), names.sourceSkin, info.skinBuffer);
    shader->BindBufferParameter(uint32_t(kernel), names.vertsOut, info.destinationBuffer);
    shader->Dispatch(uint32_t(kernel), uint32_t(GetSkinningGroupCount(info.vertexCount)), 1, 1);
}

bool GfxDevice::UpdateSkinPoseBuffer(GfxBuffer* buffer, const SkinPoseUpload& pose)
{
    if (buffer == nullptr || pose.boneMatrices == nullptr || pose.boneCount <= 0)
        return false;
    // A whole-buffer update reads the buffer's size from the source: only a buffer of exactly
    // the pose's size takes it, a larger one is written in part, a smaller one refused.
    const uint64_t bytes = uint64_t(pose.boneCount) * sizeof(Matrix4x4f);
    // The product is taken in 64 bits: 67108864 matrices of 64 bytes make 2^32, which would wrap
    // to 0 in 32 bits and pass this check.
    if (bytes > buffer->GetBufferSize())
        return false;
    if (bytes == buffer->GetBufferSize())
    {
        UpdateBuffer(buffer, pose.boneMatrices, 0);
        return true;
    }
    void* destination = BeginBufferWrite(buffer, 0, uint32_t(bytes));
    if (destination == nullptr)
        return false;
    std::memcpy(destination, pose.boneMatrices, size_t(bytes));
    EndBufferWrite(buffer, uint32_t(bytes));
    return true;
}
