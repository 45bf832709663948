// Mesh skinning inputs: bind poses, per-vertex bone weights with their derived 2-bone and 1-bone
// forms, the bone-index check, and the per-bone bounds in bind-pose space.
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstring>
#include <limits>

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

// Each axis is tested by itself, so one point can move both corners. A NaN coordinate fails both
// comparisons and leaves that axis as it was.
void Widen(BoundsMinMax& box, const Vector3f& p)
{
    box.m_Min = Vector3f(p.x < box.m_Min.x ? p.x : box.m_Min.x, p.y < box.m_Min.y ? p.y : box.m_Min.y, p.z < box.m_Min.z ? p.z : box.m_Min.z);
    box.m_Max = Vector3f(p.x > box.m_Max.x ? p.x : box.m_Max.x, p.y > box.m_Max.y ? p.y : box.m_Max.y, p.z > box.m_Max.z ? p.z : box.m_Max.z);
}

// Every weighted vertex widens the box of each bone that influences it, in bind-pose space.
void ComputeBoneBounds(const BoneWeights4* weights, uint32_t vertexCount, const dynamic_array<BlendShapeVertex>& shapeVertices,
    const uint8_t* positions, uint32_t stride, const Matrix4x4f* bindPoses, BoundsMinMax* boxes)
{
    // The bytes are copied out because the positions sit stride bytes apart in an interleaved
    // stream that is only known as a byte pointer.
    auto position = [&](uint32_t v) {
        Vector3f p;
        std::memcpy(&p, positions + size_t(v) * stride, sizeof(p));
        return p;
    };
    if (shapeVertices.empty())
    {
        // Slots with zero weight are skipped, so a bone listed there does not grow. Bone indices
        // are used here without a range test: the caller must have passed CheckBoneIndices for the
        // size of bindPoses and boxes.
        for (uint32_t v = 0; v < vertexCount; ++v)
            for (int k = 0; k < 4; ++k)
                if (weights[v].weight[k] > 0)
                    Widen(boxes[weights[v].boneIndex[k]], bindPoses[weights[v].boneIndex[k]].MultiplyPoint3(position(v)));
        return;
    }
    // With blend shapes, each vertex first gets its own mesh-space box, holding the base position
    // and every displaced one. That box is then carried into the space of each influencing bone.
    dynamic_array<BoundsMinMax> extremes(kMemTempAlloc);
    extremes.resize_uninitialized(vertexCount);
    if (extremes.size() != vertexCount)
        return;
    for (uint32_t v = 0; v < vertexCount; ++v)
        extremes[v] = BoundsMinMax(position(v), position(v));
    // Deltas are applied to the base position one at a time, not summed. A vertex at x = 1 with
    // deltas +2 and -3 spans -2 to 3.
    for (const BlendShapeVertex& delta : shapeVertices)
        if (delta.index < vertexCount)
            Widen(extremes[delta.index], position(delta.index) + delta.vertex);
    for (uint32_t v = 0; v < vertexCount; ++v)
        for (int k = 0; k < 4; ++k)
            if (weights[v].weight[k] > 0)
            {
                const Matrix4x4f& pose = bindPoses[weights[v].boneIndex[k]];
                Widen(boxes[weights[v].boneIndex[k]], pose.MultiplyPoint3(extremes[v].m_Min));
                Widen(boxes[weights[v].boneIndex[k]], pose.MultiplyPoint3(extremes[v].m_Max));
            }
}
}

// An index past the last sub-mesh stores nothing, yet the bounds notification still goes out.
void Mesh::SetSubMeshBounds(uint32_t subMesh, const AABB& aabb)
{
    UnshareSharedData();
    if (subMesh < GetSubMeshCount())
        m_SharedData->subMeshes[subMesh].localAABB = aabb;
    NotifyBoundsChanged();
}

void Mesh::SetBindposes(const Matrix4x4f* matrices, uint32_t count)
{
    // This has to come before the reference below is taken, since unsharing can replace the record
    // that m_SharedData points to.
    UnshareSharedData();
    dynamic_array<Matrix4x4f, 16>& poses = m_SharedData->bindPoses;
    if (poses.capacity() < count)
        poses.reserve(count);
    poses.assign(matrices, matrices + count);
}

void Mesh::SetBoneWeights(const BoneWeights4* weights, uint32_t count)
{
    UnshareSharedData();
    // The derived arrays freed here live in the shared record, so unsharing must come first or
    // another holder would lose its own. They are dropped even when the count is then refused; the
    // old weights stay and the caches are rebuilt on demand.
    ClearSkinCaches();
    dynamic_array<BoneWeights4, 16>& skin = m_SharedData->skin;
    if (count != 0)
    {
        if (count != GetVertexCount())
        {
            ErrorStringObject("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
                GetInstanceID());
            return;
        }
        if (skin.capacity() < count)
            skin.reserve(count);
        skin.assign(weights, weights + count);
        MarkChannelsModified(0);
    }
    else
        skin.clear_dealloc();
}

// The scan result is kept in m_MaxBoneIndex: -1 means not scanned, -2 means a negative index was
// found, and anything else is the largest index. Keeping the largest index rather than the verdict
// lets later calls pass another bone count: a largest index of 5 fails for 5 bones and passes for
// 6. Slots with zero weight are checked too.
bool Mesh::CheckBoneIndices(int32_t boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex >= 0)
        return m_MaxBoneIndex < boneCount;
    // Failure is recorded before the scan, so the early return below leaves it cached.
    m_MaxBoneIndex = -2;
    // A mesh without weights ends with 0 and so passes for any positive bone count.
    int32_t largest = 0;
    for (const BoneWeights4& w : m_SharedData->skin)
        for (int k = 0; k < 4; ++k)
        {
            if (w.boneIndex[k] < 0)
                return false;
            largest = w.boneIndex[k] > largest ? w.boneIndex[k] : largest;
        }
    m_MaxBoneIndex = largest;
    return largest < boneCount;
}

// The narrower forms are built on first request and kept beside the full weights. The returned
// pointer refers to those arrays, so replacing or clearing the weights invalidates it.
const void* Mesh::GetBoneWeights(int bonesPerVertex)
{
    SharedMeshData& data = *m_SharedData;
    if (data.skin.empty())
        return nullptr;
    switch (bonesPerVertex)
    {
        case 4:
            return data.skin.data();
        case 2:
            // Equal size is the only sign that the derived array is current, so new weights of the
            // same count need ClearSkinCaches.
            if (data.skin2.size() != data.skin.size())
            {
                data.skin2.resize_uninitialized(data.skin.size());
                for (size_t v = 0; v < data.skin.size() && v < data.skin2.size(); ++v)
                {
                    const BoneWeights4& w = data.skin[v];
                    // The first two slots are taken as stored, without sorting, and rescaled to
                    // sum to 1: 0.5 and 0.3 become 0.625 and 0.375.
                    const float sum = w.weight[0] + w.weight[1];
                    // Two zero weights would divide by zero: the first bone then takes the vertex whole.
                    const float s = sum > 0 ? 1.0f / sum : 0.0f;
                    data.skin2[v] = sum > 0 ? BoneWeights2{{w.weight[0] * s, w.weight[1] * s}, {w.boneIndex[0], w.boneIndex[1]}}
                                            : BoneWeights2{{1.0f, 0.0f}, {w.boneIndex[0], w.boneIndex[1]}};
                }
            }
            // A resize that fell short yields null instead of a partly filled array.
            return data.skin2.size() == data.skin.size() ? data.skin2.data() : nullptr;
        case 1:
            if (data.skin1.size() != data.skin.size())
            {
                data.skin1.resize_uninitialized(data.skin.size());
                for (size_t v = 0; v < data.skin.size() && v < data.skin1.size(); ++v)
                    data.skin1[v] = data.skin[v].boneIndex[0];
            }
            return data.skin1.size() == data.skin.size() ? data.skin1.data() : nullptr;
        default:
            return nullptr;
    }
}

void Mesh::ClearSkinCaches()
{
    m_CachedBonesBounds.clear_dealloc();
    m_SharedData->skin2.clear_dealloc();
    m_SharedData->skin1.clear_dealloc();
    m_MaxBoneIndex = -1;
    // The device copies of the weights go with them.
    ReleaseBoneWeightBuffers();
}

const dynamic_array<BoundsMinMax>& Mesh::GetCachedBonesBounds()
{
    const dynamic_array<Matrix4x4f, 16>& poses = m_SharedData->bindPoses;
    // A box count equal to the pose count marks the cache as current; with no bind poses the empty
    // array returns here.
    if (m_CachedBonesBounds.size() == poses.size())
        return m_CachedBonesBounds;
    if (!CheckBoneIndices(int32_t(poses.size())))
    {
        ErrorStringObject("Bone index is not within the number of bones.", GetInstanceID());
        // Left empty, the cache still mismatches the poses, so the next call tries again and
        // repeats the message.
        m_CachedBonesBounds.clear_dealloc();
        return m_CachedBonesBounds;
    }
    const size_t old = m_CachedBonesBounds.size();
    m_CachedBonesBounds.resize_uninitialized(poses.size());
    // Boxes start inverted so that the first point sets both corners. A bone that no vertex is
    // weighted to keeps its minimum above its maximum.
    for (size_t i = old; i < m_CachedBonesBounds.size(); ++i)
        m_CachedBonesBounds[i] = BoundsMinMax(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity));
    const VertexData& vertices = m_SharedData->vertexData;
    const StridedChannel view = GetChannelView(kShaderChannelVertex, kVertexFormatFloat, 3);
    // The smaller count keeps the loops inside both the weights and the positions; without weights
    // it is 0.
    const uint32_t count = uint32_t(m_SharedData->skin.size()) < vertices.GetVertexCount() ? uint32_t(m_SharedData->skin.size())
                                                                                           : vertices.GetVertexCount();
    if (view.data != nullptr && m_CachedBonesBounds.size() == poses.size())
        ComputeBoneBounds(m_SharedData->skin.data(), count, m_Shapes.vertices, view.data, view.stride, poses.data(),
            m_CachedBonesBounds.data());
    return m_CachedBonesBounds;
}
