// The skin job record's lifetime and the CPU deformation: blend shapes first, then the palette.
#include "Runtime/Meshes/SkinMeshInfo.h"

#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinKernels.h"

#include <cstring>
#include <new>

namespace
{
// Runs the palette kernel from source, which is either the mesh's vertices or the blend-shape
// scratch; both use the record's source stride and offsets. The destination stays untouched when
// no kernel fits the bone count or an input is absent.
void DeformSkinnedVerticesFrom(const SkinMeshInfo& info, const uint8_t* source)
{
    const SkinKernel kernel = GetSkinKernel(info.bonesPerVertex, info.skinNormals, info.skinTangents);
    if (kernel == nullptr || info.vertexCount <= 0 || info.boneMatrices == nullptr || info.influences == nullptr)
        return;
    const SkinKernelArgs args{source, info.destination, info.sourceStride, info.destinationStride, info.normalOffset,
        info.tangentOffset, info.vertexCount, info.influences, info.boneMatrices};
    kernel(args);
}

void Deform(SkinMeshInfo& info)
{
    // The fence is waited on before any vertex data is read.
    if (info.fence.group != nullptr)
        WaitForJobFence(info.fence);
    if (info.destination == nullptr || info.vertexCount <= 0 || info.source == nullptr)
        return;
    const size_t bytes = size_t(info.sourceStride) * size_t(info.vertexCount);
    // Without bones or shapes the vertices are copied whole, then matrix 0 is applied.
    // CreateSkinMeshInfo reserves that matrix even for zero bones.
    if (info.boneCount == 0 && info.blendShapeWeightCount == 0)
    {
        std::memcpy(info.destination, info.source, bytes);
        if (info.boneMatrices != nullptr)
            TransformDirections(info.boneMatrices[0], reinterpret_cast<const Vector3f*>(info.source), info.sourceStride,
                reinterpret_cast<Vector3f*>(info.destination), info.destinationStride, info.vertexCount);
        return;
    }
    if (info.blendShapeWeightCount > 0)
    {
        // Shape deltas are added in place, so they go into a temporary copy and leave the source
        // vertices as they were. If the allocation fails, the destination is not written.
        uint8_t* scratch = static_cast<uint8_t*>(KAVRI_MALLOC(kMemTempAlloc, bytes));
        if (scratch == nullptr)
            return;
        ApplyBlendShapes(info, scratch);
        if (info.boneCount > 0)
            DeformSkinnedVerticesFrom(info, scratch);
        else
            std::memcpy(info.destination, scratch, bytes);
        // The kernel runs synchronously, so nothing reads the scratch any more at this point.
        KAVRI_FREE(kMemTempAlloc, scratch);
        return;
    }
    DeformSkinnedVerticesFrom(info, info.source);
}
}

// Places the record, its matrices and its blend weights in one block, freed as a unit by Release.
// Zero bones and three weights give the header, one matrix and 12 bytes. Only the header is
// cleared, so the caller has to fill both arrays before deforming.
SkinMeshInfo* CreateSkinMeshInfo(int32_t boneCount, int32_t blendShapeWeightCount)
{
    const size_t matrices = boneCount > 0 ? size_t(boneCount) : 1;
    const size_t weights = blendShapeWeightCount > 0 ? size_t(blendShapeWeightCount) : 0;
    const size_t size = kSkinMeshInfoHeaderSize + sizeof(Matrix4x4f) * matrices + sizeof(float) * weights;
    uint8_t* block = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, size, kSkinMeshInfoAlignment));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, kSkinMeshInfoHeaderSize);
    SkinMeshInfo* info = new (block) SkinMeshInfo();
    // The job gives up one reference when it finishes, which is the one set here unless the caller
    // takes more. Code that uses the record after the job needs its own reference or has to clear
    // this flag.
    info->releaseAfterJob = true;
    info->referenceCount.store(1, std::memory_order_relaxed);
    info->boneMatrices = reinterpret_cast<Matrix4x4f*>(block + kSkinMeshInfoHeaderSize);
    // Stays null without weights, which ApplyBlendShapes checks for.
    if (weights != 0)
        info->blendShapeWeights = reinterpret_cast<float*>(block + kSkinMeshInfoHeaderSize + sizeof(Matrix4x4f) * matrices);
    // The kernels load palette columns with aligned loads. A misaligned block is reported here but
    // still returned.
    if ((reinterpret_cast<uintptr_t>(block) & (kSkinMeshInfoAlignment - 1)) != 0)
        ErrorString(kSkinPaletteMisalignedMessage);
    return info;
}

// Waits for the fence before dropping the mesh data reference. Clearing the pointer makes a second
// call harmless to the reference count.
void SkinMeshInfo::ReleaseResources()
{
    if (fence.group != nullptr)
        WaitForJobFence(fence);
    if (retainedMeshData != nullptr)
    {
        ReleaseSharedMeshData(retainedMeshData);
        retainedMeshData = nullptr;
    }
}

void SkinMeshInfo::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. The
    // acquire-release order makes writes by earlier releasers visible to the thread that frees the
    // block.
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ReleaseResources();
    // The record was built with placement new in raw memory, so its destructor is called by hand
    // before the block is freed.
    this->~SkinMeshInfo();
    KAVRI_FREE(kMemTempJobAlloc, this);
}

void ReleaseSkinMeshInfo(SkinMeshInfo* info)
{
    if (info != nullptr)
        info->Release();
}

void DeformSkinnedMesh(SkinMeshInfo& info)
{
    Deform(info);
}

// Jobs may be entered from code that keeps only 4-byte stack alignment on i386.
__attribute__((force_align_arg_pointer)) void DeformSkinnedMeshJob(SkinMeshInfo* info)
{
    // The override has to replace the destination before Deform reads it.
    if (info->outputOverride != nullptr)
        info->destination = static_cast<uint8_t*>(info->outputOverride);
    Deform(*info);
    // This may free the record, so info must not be used afterwards.
    if (info->releaseAfterJob)
        info->Release();
}

// Goes straight to the palette kernel, without waiting on the fence or applying blend shapes.
void DeformSkinnedVertices(SkinMeshInfo& info)
{
    DeformSkinnedVerticesFrom(info, info.source);
}

// Splits a channel weight over at most two neighbouring frames, whose full weights must ascend.
// With full weights {50, 100}, a weight of 25 gives frame 0 at 0.5, 75 gives both frames at 0.5,
// and 120 gives frame 1 at 1.
int32_t ComputeBlendShapeFrameFactors(const float* fullWeights, int32_t frameCount, float weight, BlendShapeFrameFactor out[2])
{
    if (frameCount <= 0)
        return 0;
    if (fullWeights[0] > weight || frameCount == 1)
    {
        // A lone frame can exceed 1 here, such as 150 / 100 = 1.5; ApplyBlendShapeFrame limits it
        // to 1.
        out[0] = {0, weight / fullWeights[0]};
        return 1;
    }
    int32_t j = 0;
    // The comparison is strict, so a weight equal to the next full weight stays in this interval
    // and gives the factors 0 and 1.
    while (j < frameCount - 1 && weight > fullWeights[j + 1])
        ++j;
    if (j == frameCount - 1)
    {
        out[0] = {j, 1.0f};
        return 1;
    }
    const float t = (weight - fullWeights[j]) / (fullWeights[j + 1] - fullWeights[j]);
    out[0] = {j, 1.0f - t};
    out[1] = {j + 1, t};
    return 2;
}

void ApplyBlendShapes(const SkinMeshInfo& info, uint8_t* scratch)
{
    // Starting from a full copy lets vertices and channels without deltas pass through, and lets
    // the channels' deltas add up.
    std::memcpy(scratch, info.source, size_t(info.sourceStride) * size_t(info.vertexCount));
    if (info.blendShapeData == nullptr || info.blendShapeWeights == nullptr)
        return;
    const BlendShapeData& data = *info.blendShapeData;
    const int32_t channelCount = int32_t(data.channels.size());
    for (int32_t i = 0; i < info.blendShapeWeightCount && i < channelCount; ++i)
    {
        const float weight = info.blendShapeWeights[i];
        // Written as a negated comparison so that a NaN weight is skipped too.
        if (!(weight > kBlendShapeWeightEpsilon))
            continue;
        const MeshBlendShapeChannel& channel = data.channels[i];
        if (!BlendShapeChannelFramesValid(data, channel))
            continue;
        BlendShapeFrameFactor factors[2];
        const int32_t count = ComputeBlendShapeFrameFactors(data.fullWeights.data() + channel.frameIndex, channel.frameCount, weight, factors);
        // The frame number is relative to the channel, so the channel's first frame index is added
        // to find the shape.
        for (int32_t f = 0; f < count; ++f)
            ApplyBlendShapeFrame(data, data.shapes[channel.frameIndex + factors[f].frame], factors[f].factor, info, scratch);
    }
}

// A channel's frames index shapes and fullWeights alike, so the range must fit in both arrays.
bool BlendShapeChannelFramesValid(const BlendShapeData& data, const MeshBlendShapeChannel& channel)
{
    return channel.frameIndex >= 0 && channel.frameCount > 0
        && size_t(channel.frameIndex) + size_t(channel.frameCount) <= data.shapes.size()
        && size_t(channel.frameIndex) + size_t(channel.frameCount) <= data.fullWeights.size();
}

void ApplyBlendShapeFrame(const BlendShapeData& data, const MeshBlendShape& frame, float factor, const SkinMeshInfo& info, uint8_t* vertices)
{
    if (!(factor > kBlendShapeWeightEpsilon))
        return;
    if (factor > 1.0f)
        factor = 1.0f;
    // A frame whose delta range runs past the stored vertices is skipped whole.
    if (size_t(frame.firstVertex) + size_t(frame.vertexCount) > data.vertices.size())
        return;
    const bool normals = info.skinNormals && frame.hasNormals;
    // Tangent deltas require normals as well, matching the kernel choice in GetSkinKernel.
    const bool tangents = normals && info.skinTangents && frame.hasTangents;
    const BlendShapeVertex* deltas = data.vertices.data() + frame.firstVertex;
    const uint32_t vertexCount = uint32_t(info.vertexCount);
    for (uint32_t d = 0; d < frame.vertexCount; ++d)
    {
        const BlendShapeVertex& delta = deltas[d];
        // Indices past the mesh are dropped: the scratch has exactly vertexCount vertices.
        if (delta.index >= vertexCount)
            continue;
        // Deltas are sparse: each names the vertex it moves, and the source stride applies because
        // the scratch keeps the source layout.
        uint8_t* v = vertices + size_t(info.sourceStride) * delta.index;
        float* position = reinterpret_cast<float*>(v);
        position[0] += factor * delta.vertex.x;
        position[1] += factor * delta.vertex.y;
        position[2] += factor * delta.vertex.z;
        if (!normals)
            continue;
        float* normal = reinterpret_cast<float*>(v + info.normalOffset);
        normal[0] += factor * delta.normal.x;
        normal[1] += factor * delta.normal.y;
        normal[2] += factor * delta.normal.z;
        if (!tangents)
            continue;
        float* tangent = reinterpret_cast<float*>(v + info.tangentOffset);
        // Only x, y and z change; the tangent's w keeps its source value.
        tangent[0] += factor * delta.tangent.x;
        tangent[1] += factor * delta.tangent.y;
        tangent[2] += factor * delta.tangent.z;
    }
}
