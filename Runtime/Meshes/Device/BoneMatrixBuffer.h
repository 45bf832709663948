// The GPU buffer of bone matrices a skinned renderer keeps for skinning on the GPU: made for the
// current bone count before each skinning, filled with the job's matrices, deleted when the
// renderer releases its GPU resources.
#pragma once

#include <cstdint>

class GfxBuffer;
struct SkinMeshInfo;

struct BoneMatrixBuffer
{
    int32_t boneCount = 0;
    GfxBuffer* buffer = nullptr;

    // Makes (or remakes, for another bone count) the buffer through the calling thread's device
    // and uploads the job's matrices; the device's upload result.
    static bool Update(BoneMatrixBuffer& holder, const SkinMeshInfo& job);
    // Deletes the buffer; the bone count stays, and the next update makes a buffer again.
    static void Release(BoneMatrixBuffer& holder);
};
