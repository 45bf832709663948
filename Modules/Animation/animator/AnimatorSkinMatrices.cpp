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
#include "Runtime/Threads/ReadWriteLock.h"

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
// and the result's bottom row is (0 0 0 1). Written out column by column: a loop with the
// translation column as a special case is neither unrolled nor scheduled well by the compiler.
inline __m128 AffineColumn(__m128 a0, __m128 a1, __m128 a2, const float* bc, __m128 rowMask)
{
    const __m128 value = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a0, _mm_set1_ps(bc[0])), _mm_mul_ps(a1, _mm_set1_ps(bc[1]))), _mm_mul_ps(a2, _mm_set1_ps(bc[2])));
    return _mm_and_ps(value, rowMask);
}

inline void MultiplyAffine(const float* a, const float* b, float* out)
{
    const __m128 rowMask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 a0 = _mm_loadu_ps(a);
    const __m128 a1 = _mm_loadu_ps(a + 4);
    const __m128 a2 = _mm_loadu_ps(a + 8);
    // The translation column keeps its 1 in the bottom row.
    const __m128 a3 = _mm_or_ps(_mm_and_ps(_mm_loadu_ps(a + 12), rowMask), _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
    _mm_storeu_ps(out, AffineColumn(a0, a1, a2, b, rowMask));
    _mm_storeu_ps(out + 4, AffineColumn(a0, a1, a2, b + 4, rowMask));
    _mm_storeu_ps(out + 8, AffineColumn(a0, a1, a2, b + 8, rowMask));
    _mm_storeu_ps(out + 12, _mm_add_ps(AffineColumn(a0, a1, a2, b + 12, rowMask), a3));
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

namespace
{
// What a pose is read from; null skeleton when the Animator has no animated pose.
struct PoseSource
{
    const Skeleton* skeleton = nullptr;
    const xform* localX = nullptr;
    const xform* avatarX = nullptr;
    uint32_t count = 0;
};

PoseSource GetPoseSource(Animator& animator, int32_t rootNode)
{
    PoseSource source;
    const AnimatorAvatarData& data = animator.GetAvatarData();
    if (data.avatarConstant == nullptr || data.avatarOutput == nullptr || data.avatarOutput->m_SkeletonPose == nullptr)
        return source;
    const Skeleton* skeleton = data.avatarConstant->m_AvatarSkeleton.Get();
    const SkeletonPose& local = *data.avatarOutput->m_SkeletonPose;
    if (skeleton == nullptr || local.m_X.IsNull())
        return source;
    const uint32_t count = local.m_Count < skeleton->m_Count ? local.m_Count : skeleton->m_Count;
    if (rootNode < 0 || uint32_t(rootNode) >= count)
        return source;
    source.skeleton = skeleton;
    source.localX = local.m_X.Get();
    source.avatarX = data.avatarMemory != nullptr ? &data.avatarMemory->m_AvatarX : nullptr;
    source.count = count;
    return source;
}

void FillGlobalPose(const PoseSource& source, int32_t rootNode, Matrix4x4f* matrices, float rootRotation[4])
{
    const xform* localX = source.localX;
    const Node* nodes = source.skeleton->m_Node.Get();
    // Parents come before their children: each world matrix is its parent's times its local one.
    for (uint32_t i = 0; i < source.count; ++i)
    {
        const int32_t parent = nodes != nullptr ? nodes[i].m_ParentId : -1;
        if (i == 0 && source.avatarX != nullptr)
            StoreXformMatrix(*source.avatarX, matrices[0].m_Data);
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
        const xform& x = at == 0 && source.avatarX != nullptr ? *source.avatarX : localX[at];
        rootX = k == depth - 1 ? x : Compose(rootX, x);
    }
    rootRotation[0] = rootX.q.x;
    rootRotation[1] = rootX.q.y;
    rootRotation[2] = rootX.q.z;
    rootRotation[3] = rootX.q.w;
}
}

Matrix4x4f* GetAnimatorGlobalSkeletonPose(Animator& animator, int32_t rootNode, uint32_t& nodeCount, float rootRotation[4])
{
    nodeCount = 0;
    const PoseSource source = GetPoseSource(animator, rootNode);
    if (source.skeleton == nullptr)
        return nullptr;
    // One block: header, then the matrices.
    const size_t bytes = sizeof(PoseBlockHeader) + size_t(source.count) * sizeof(Matrix4x4f);
    void* block = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16);
    if (block == nullptr)
        return nullptr;
    static_cast<PoseBlockHeader*>(block)->nodeCount = source.count;
    Matrix4x4f* matrices = reinterpret_cast<Matrix4x4f*>(static_cast<char*>(block) + sizeof(PoseBlockHeader));
    FillGlobalPose(source, rootNode, matrices, rootRotation);
    nodeCount = source.count;
    return matrices;
}

// The cached pose: what it was built from (a copy of the local pose, compared whole on every
// request) and, per node, the world matrix and the root-relative one.
struct AnimatorSkinPoseCacheBlock
{
    ReadWriteLock lock;
    const Skeleton* skeleton = nullptr;
    const xform* localX = nullptr;
    bool hasAvatarX = false;
    xform avatarX;
    int32_t rootNode = -1;
    uint32_t count = 0;
    uint32_t capacity = 0;
    std::atomic<uint32_t> builds{0};
    xform* snapshot = nullptr;
    Matrix4x4f* globals = nullptr;
    Matrix4x4f* rootRelative = nullptr;

    ~AnimatorSkinPoseCacheBlock() { FreeBuffers(); }

    void FreeBuffers()
    {
        if (snapshot != nullptr)
            KAVRI_FREE(kMemAnimation, snapshot);
        if (globals != nullptr)
            KAVRI_FREE(kMemAnimation, globals);
        snapshot = nullptr;
        globals = nullptr;
        rootRelative = nullptr;
        capacity = 0;
    }

    // Under at least the read lock.
    bool Matches(const PoseSource& source, int32_t root) const
    {
        if (skeleton != source.skeleton || localX != source.localX || count != source.count || rootNode != root)
            return false;
        if (hasAvatarX != (source.avatarX != nullptr))
            return false;
        if (hasAvatarX && std::memcmp(&avatarX, source.avatarX, sizeof(xform)) != 0)
            return false;
        return std::memcmp(snapshot, source.localX, size_t(count) * sizeof(xform)) == 0;
    }

    // Under the write lock. False when out of memory (the cache is then left empty).
    bool Build(const PoseSource& source, int32_t root)
    {
        skeleton = nullptr;
        if (capacity < source.count)
        {
            FreeBuffers();
            snapshot = static_cast<xform*>(KAVRI_MALLOC_ALIGNED(kMemAnimation, size_t(source.count) * sizeof(xform), 16));
            globals = static_cast<Matrix4x4f*>(KAVRI_MALLOC_ALIGNED(kMemAnimation, size_t(source.count) * 2 * sizeof(Matrix4x4f), 16));
            if (snapshot == nullptr || globals == nullptr)
            {
                FreeBuffers();
                return false;
            }
            rootRelative = globals + source.count;
            capacity = source.count;
        }
        std::memcpy(static_cast<void*>(snapshot), source.localX, size_t(source.count) * sizeof(xform));
        hasAvatarX = source.avatarX != nullptr;
        if (hasAvatarX)
            std::memcpy(static_cast<void*>(&avatarX), source.avatarX, sizeof(xform));
        float rootRotation[4];
        FillGlobalPose(source, root, globals, rootRotation);
        float inverseRoot[16];
        BuildInverseRoot(rootRotation, globals[root].m_Data, inverseRoot);
        for (uint32_t i = 0; i < source.count; ++i)
            MultiplyAffine(inverseRoot, globals[i].m_Data, rootRelative[i].m_Data);
        skeleton = source.skeleton;
        localX = source.localX;
        count = source.count;
        rootNode = root;
        builds.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
};

AnimatorSkinPoseCache::~AnimatorSkinPoseCache()
{
    if (AnimatorSkinPoseCacheBlock* block = m_Block.load(std::memory_order_acquire))
        KAVRI_DELETE(block, kMemAnimation);
}

AnimatorSkinPoseCache& AnimatorSkinPoseCache::operator=(const AnimatorSkinPoseCache& other)
{
    // Only ever assigned on the main thread with no skin job running (the Animator's data is reset).
    if (this != &other)
    {
        if (AnimatorSkinPoseCacheBlock* block = m_Block.exchange(nullptr, std::memory_order_acq_rel))
            KAVRI_DELETE(block, kMemAnimation);
    }
    return *this;
}

AnimatorSkinPoseCacheBlock* AnimatorSkinPoseCache::GetOrCreateBlock()
{
    AnimatorSkinPoseCacheBlock* block = m_Block.load(std::memory_order_acquire);
    if (block != nullptr)
        return block;
    AnimatorSkinPoseCacheBlock* made = KAVRI_NEW(AnimatorSkinPoseCacheBlock, kMemAnimation)();
    if (m_Block.compare_exchange_strong(block, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    // Another job thread made it first.
    KAVRI_DELETE(made, kMemAnimation);
    return block;
}

uint32_t AnimatorSkinPoseCache::GetBuildCountForTests() const
{
    const AnimatorSkinPoseCacheBlock* block = m_Block.load(std::memory_order_acquire);
    return block != nullptr ? block->builds.load(std::memory_order_relaxed) : 0;
}

void ReleaseAnimatorGlobalSkeletonPose(Matrix4x4f* pose)
{
    if (pose == nullptr)
        return;
    KAVRI_FREE(kMemTempJobAlloc, reinterpret_cast<char*>(pose) - sizeof(PoseBlockHeader));
}

namespace
{
void WriteSkinMatrices(const AnimatorPoseJob& job, const Matrix4x4f* globals, const Matrix4x4f* rootRelative, uint32_t nodeCount)
{
    // Misaligned storage is reported; the stores below are unaligned ones, so it is still written.
    if ((reinterpret_cast<uintptr_t>(job.output) & 15u) != 0)
        ErrorString(kSkinMatricesMisalignedMessage);
    // Copied out of the request: the stores through the output could otherwise alias it and make
    // every bone reload them.
    const uint16_t* boneIndices = job.boneIndices;
    const int32_t boneCount = job.boneCount;
    const bool worldMatricesOnly = job.worldMatricesOnly;
    const Matrix4x4f* bindPoses = job.meshData != nullptr ? job.meshData->bindPoses.data() : nullptr;
    const size_t bindPoseCount = bindPoses != nullptr ? job.meshData->bindPoses.size() : 0;
    // Bones with a bind pose each cost one product with the shared root-relative pose.
    const int32_t withBindPose = worldMatricesOnly || bindPoses == nullptr ? 0 : int32_t(bindPoseCount < size_t(boneCount) ? bindPoseCount : size_t(boneCount));
    float* out = job.output[0].m_Data;
    for (int32_t i = 0; i < boneCount; ++i, out += 16)
    {
        const uint32_t node = boneIndices[i];
        // A bone outside the skeleton has no pose of its own: the identity keeps it at the root.
        if (node >= nodeCount)
        {
            static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            std::memcpy(out, kIdentity, sizeof(kIdentity));
        }
        else if (i < withBindPose)
            MultiplyAffine(rootRelative[node].m_Data, bindPoses[i].m_Data, out);
        else
            std::memcpy(out, (worldMatricesOnly ? globals : rootRelative)[node].m_Data, 16 * sizeof(float));
    }
}
}

void ComputeSkinMatricesFromAnimator(const AnimatorPoseJob& job)
{
    if (job.output == nullptr || job.boneCount <= 0)
    {
        ReleaseOwnedRequest(job);
        return;
    }
    // Only the module's Animator has a pose; any other component gets the no-pose answer.
    Animator* animator = job.animator != nullptr && job.animator->IsDerivedFrom(&kTypeRecordAnimator) ? static_cast<Animator*>(job.animator) : nullptr;
    const PoseSource source = animator != nullptr ? GetPoseSource(*animator, job.rootIndex) : PoseSource();
    AnimatorSkinPoseCacheBlock* cache = source.skeleton != nullptr ? animator->GetAvatarData().skinPoseCache.GetOrCreateBlock() : nullptr;
    if (cache != nullptr)
    {
        // Readers share the built pose; the first to find it stale rebuilds it alone.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            {
                ReadWriteLock::AutoReadLock read(cache->lock);
                if (cache->Matches(source, job.rootIndex))
                {
                    WriteSkinMatrices(job, cache->globals, cache->rootRelative, cache->count);
                    ReleaseOwnedRequest(job);
                    return;
                }
            }
            ReadWriteLock::AutoWriteLock write(cache->lock);
            if (!cache->Matches(source, job.rootIndex) && !cache->Build(source, job.rootIndex))
                break;
        }
    }
    // No pose, or no memory for the shared one: the pose is built for this request alone.
    uint32_t nodeCount = 0;
    float rootRotation[4];
    Matrix4x4f* pose = animator != nullptr ? GetAnimatorGlobalSkeletonPose(*animator, job.rootIndex, nodeCount, rootRotation) : nullptr;
    if (pose == nullptr)
    {
        ErrorString(kNoAnimatedPoseMessage);
        WriteIdentities(job.output, job.boneCount);
        ReleaseOwnedRequest(job);
        return;
    }
    // World matrices are wanted as they are; otherwise they become root-relative in place.
    if (!job.worldMatricesOnly)
    {
        float inverseRoot[16];
        BuildInverseRoot(rootRotation, pose[job.rootIndex].m_Data, inverseRoot);
        for (uint32_t i = 0; i < nodeCount; ++i)
        {
            float rootRelative[16];
            MultiplyAffine(inverseRoot, pose[i].m_Data, rootRelative);
            std::memcpy(pose[i].m_Data, rootRelative, sizeof(rootRelative));
        }
    }
    WriteSkinMatrices(job, pose, pose, nodeCount);
    ReleaseAnimatorGlobalSkeletonPose(pose);
    ReleaseOwnedRequest(job);
}
