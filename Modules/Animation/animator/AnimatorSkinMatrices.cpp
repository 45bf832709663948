// Skin matrices from an optimised Animator's pose.
#include "Modules/Animation/animator/AnimatorSkinMatrices.h"

#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/AnimatorPoseJob.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/EngineClassRecords.h"

#include <cstring>

namespace
{
// The pose matrices are followed by the local-to-global scratch pose in the same block.
struct PoseBlockHeader
{
    uint32_t nodeCount;
    uint32_t padding[3];
};
static_assert(sizeof(PoseBlockHeader) == 16, "keeps the matrices 16-byte aligned");

// Columns of an affine product A x B, four floats at a time; B's bottom row is taken as (0 0 0 1)
// and the result's bottom row is (0 0 0 1).
inline void MultiplyAffine(const float* a, const float* b, float* out)
{
    const __m128 a0 = _mm_loadu_ps(a);
    const __m128 a1 = _mm_loadu_ps(a + 4);
    const __m128 a2 = _mm_loadu_ps(a + 8);
    const __m128 a3 = _mm_loadu_ps(a + 12);
    const __m128 rowMask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    for (int column = 0; column < 4; ++column)
    {
        const float* bc = b + column * 4;
        __m128 value = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a0, _mm_set1_ps(bc[0])), _mm_mul_ps(a1, _mm_set1_ps(bc[1]))), _mm_mul_ps(a2, _mm_set1_ps(bc[2])));
        value = _mm_and_ps(value, rowMask);
        if (column == 3)
            value = _mm_add_ps(value, _mm_and_ps(a3, rowMask));
        _mm_storeu_ps(out + column * 4, value);
    }
    out[15] = 1.0f;
}

inline void StoreXformMatrix(const xform& x, float* out)
{
    const AffineMatrix m = XformToMatrix(x);
    _mm_storeu_ps(out, _mm_and_ps(Load(m.c0), _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))));
    _mm_storeu_ps(out + 4, _mm_and_ps(Load(m.c1), _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))));
    _mm_storeu_ps(out + 8, _mm_and_ps(Load(m.c2), _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))));
    _mm_storeu_ps(out + 12, Load(m.c3));
    out[15] = 1.0f;
}

// The rigid inverse of the root: rotation R(q)^T, translation -(R(q)^T t); scale is kept out.
void BuildInverseRoot(const float q[4], const float* rootMatrix, float* out)
{
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // R(q) columns.
    const float r00 = 1 - 2 * (y * y + z * z), r10 = 2 * (x * y + w * z), r20 = 2 * (x * z - w * y);
    const float r01 = 2 * (x * y - w * z), r11 = 1 - 2 * (x * x + z * z), r21 = 2 * (y * z + w * x);
    const float r02 = 2 * (x * z + w * y), r12 = 2 * (y * z - w * x), r22 = 1 - 2 * (x * x + y * y);
    const float tx = rootMatrix[12], ty = rootMatrix[13], tz = rootMatrix[14];
    // Transposed: column j of R^T is row j of R.
    const float m[16] = {r00, r01, r02, 0, r10, r11, r12, 0, r20, r21, r22, 0,
        -(r00 * tx + r10 * ty + r20 * tz), -(r01 * tx + r11 * ty + r21 * tz), -(r02 * tx + r12 * ty + r22 * tz), 1};
    std::memcpy(out, m, sizeof(m));
}

void WriteIdentities(Matrix4x4f* output, int32_t count)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(static_cast<void*>(output + i), &identity, sizeof(identity));
}

void ReleaseOwnedRequest(const AnimatorPoseJob& job)
{
    if (job.ownsData)
        DestroyAnimatorPoseJob(const_cast<AnimatorPoseJob*>(&job));
}
}

Matrix4x4f* GetAnimatorGlobalSkeletonPose(Animator& animator, int32_t rootNode, uint32_t& nodeCount, float rootRotation[4])
{
    nodeCount = 0;
    const AnimatorAvatarData& data = animator.GetAvatarData();
    if (data.avatarConstant == nullptr || data.avatarOutput == nullptr || data.avatarOutput->m_SkeletonPose == nullptr)
        return nullptr;
    const Skeleton* skeleton = data.avatarConstant->m_AvatarSkeleton.Get();
    const SkeletonPose& local = *data.avatarOutput->m_SkeletonPose;
    if (skeleton == nullptr || local.m_X.IsNull())
        return nullptr;
    const uint32_t count = local.m_Count < skeleton->m_Count ? local.m_Count : skeleton->m_Count;
    if (rootNode < 0 || uint32_t(rootNode) >= count)
        return nullptr;

    // One block: header, then the matrices.
    const size_t bytes = sizeof(PoseBlockHeader) + size_t(count) * sizeof(Matrix4x4f);
    void* block = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16);
    if (block == nullptr)
        return nullptr;
    static_cast<PoseBlockHeader*>(block)->nodeCount = count;
    Matrix4x4f* matrices = reinterpret_cast<Matrix4x4f*>(static_cast<char*>(block) + sizeof(PoseBlockHeader));
    const xform* localX = local.m_X.Get();
    const Node* nodes = skeleton->m_Node.Get();
    // Parents come before their children: each world matrix is its parent's times its local one.
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = nodes != nullptr ? nodes[i].m_ParentId : -1;
        if (i == 0 && data.avatarMemory != nullptr)
            StoreXformMatrix(data.avatarMemory->m_AvatarX, matrices[0].m_Data);
        else if (parent >= 0 && uint32_t(parent) < i)
        {
            float localMatrix[16];
            StoreXformMatrix(localX[i], localMatrix);
            MultiplyAffine(matrices[parent].m_Data, localMatrix, matrices[i].m_Data);
        }
        else
            StoreXformMatrix(localX[i], matrices[i].m_Data);
    }
    // The root's world rotation along its own chain only.
    int32_t chain[64];
    int32_t depth = 0;
    for (int32_t at = rootNode; at >= 0 && depth < 64; at = nodes != nullptr && nodes[at].m_ParentId < at ? nodes[at].m_ParentId : -1)
        chain[depth++] = at;
    xform rootX;
    for (int32_t k = depth; k-- > 0;)
    {
        const int32_t at = chain[k];
        const xform& x = at == 0 && data.avatarMemory != nullptr ? data.avatarMemory->m_AvatarX : localX[at];
        rootX = k == depth - 1 ? x : Compose(rootX, x);
    }
    rootRotation[0] = rootX.q.x;
    rootRotation[1] = rootX.q.y;
    rootRotation[2] = rootX.q.z;
    rootRotation[3] = rootX.q.w;
    nodeCount = count;
    return matrices;
}

void ReleaseAnimatorGlobalSkeletonPose(Matrix4x4f* pose)
{
    if (pose == nullptr)
        return;
    KAVRI_FREE(kMemTempJobAlloc, reinterpret_cast<char*>(pose) - sizeof(PoseBlockHeader));
}

void ComputeSkinMatricesFromAnimator(const AnimatorPoseJob& job)
{
    if (job.output == nullptr || job.boneCount <= 0)
    {
        ReleaseOwnedRequest(job);
        return;
    }
    uint32_t nodeCount = 0;
    float rootRotation[4];
    // Only the module's Animator has a pose; any other component gets the no-pose answer.
    Animator* animator = job.animator != nullptr && job.animator->IsDerivedFrom(&kTypeRecordAnimator) ? static_cast<Animator*>(job.animator) : nullptr;
    Matrix4x4f* pose = animator != nullptr ? GetAnimatorGlobalSkeletonPose(*animator, job.rootIndex, nodeCount, rootRotation) : nullptr;
    if (pose == nullptr)
    {
        ErrorString(kNoAnimatedPoseMessage);
        WriteIdentities(job.output, job.boneCount);
        ReleaseOwnedRequest(job);
        return;
    }
    // Misaligned storage is reported; the stores below are unaligned ones, so it is still written.
    if ((reinterpret_cast<uintptr_t>(job.output) & 15u) != 0)
        ErrorString(kSkinMatricesMisalignedMessage);

    float inverseRoot[16];
    BuildInverseRoot(rootRotation, pose[job.rootIndex].m_Data, inverseRoot);
    const Matrix4x4f* bindPoses = job.meshData != nullptr ? job.meshData->bindPoses.data() : nullptr;
    const size_t bindPoseCount = job.meshData != nullptr ? job.meshData->bindPoses.size() : 0;
    float* out = job.output[0].m_Data;
    for (int32_t i = 0; i < job.boneCount; ++i, out += 16)
    {
        const uint32_t node = job.boneIndices[i];
        // A bone outside the skeleton has no pose of its own: the identity keeps it at the root.
        if (node >= nodeCount)
        {
            static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            std::memcpy(out, kIdentity, sizeof(kIdentity));
            continue;
        }
        const float* global = pose[node].m_Data;
        if (job.worldMatricesOnly)
        {
            std::memcpy(out, global, 16 * sizeof(float));
            continue;
        }
        if (bindPoses != nullptr && size_t(i) < bindPoseCount)
        {
            float rootRelative[16];
            MultiplyAffine(inverseRoot, global, rootRelative);
            MultiplyAffine(rootRelative, bindPoses[i].m_Data, out);
        }
        else
            MultiplyAffine(inverseRoot, global, out);
    }
    ReleaseAnimatorGlobalSkeletonPose(pose);
    ReleaseOwnedRequest(job);
}
