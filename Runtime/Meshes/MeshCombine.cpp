/*
 * Joins several meshes, each with its own transform and lightmap mapping, into one target mesh
 * through a vertex step and an index step. Packed records are first decoded into combine
 * instances; the general path then filters them and runs both steps, while the static batch
 * functions run one step each. The vertex step settles one channel layout for the target and
 * appends the instances one behind another. The index step has to place its base indices where
 * those vertices landed, either by counting vertices in the same order or by taking given offsets.
 */
#include "Runtime/Meshes/MeshCombine.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>
#include <string>

namespace
{
    inline uint32_t Bit(int channel) { return 1u << channel; }

    // The comparison is exact, so a scale of 0.999 already counts as a mapping.
    bool IsNoScaleOffset(const Vector4f& v) { return v.x == 1.0f && v.y == 1.0f && v.z == 0.0f && v.w == 0.0f; }

    const VertexData& VerticesOf(const Mesh& mesh) { return mesh.GetSharedData().vertexData; }

    // Accepted by the vertex and index steps (the checks of CombineMeshes report the rest).
    bool IsCombinable(const CombineInstance& instance)
    {
        if (instance.mesh == nullptr || VerticesOf(*instance.mesh).GetDataPtr() == nullptr)
            return false;
        if (instance.subMeshIndex < 0 || size_t(instance.subMeshIndex) >= instance.mesh->GetSubMeshCount())
            return false;
        // The additional streams are read with the vertex numbers of the mesh, so both need the
        // same vertex count.
        return instance.vertexStreamsMesh == nullptr || instance.vertexStreamsMesh->GetVertexCount() == instance.mesh->GetVertexCount();
    }

    // The mesh that gives an instance's channel: the additional streams where they have it.
    const Mesh& SourceOf(const CombineInstance& instance, int channel)
    {
        if (instance.vertexStreamsMesh != nullptr && VerticesOf(*instance.vertexStreamsMesh).HasChannel(channel))
            return *instance.vertexStreamsMesh;
        // The mesh is returned even when it lacks the channel too, so callers still have to test
        // for it.
        return *instance.mesh;
    }

    uint32_t ChannelsOf(const CombineInstance& instance)
    {
        uint32_t channels = VerticesOf(*instance.mesh).GetChannelMask();
        if (instance.vertexStreamsMesh != nullptr)
            channels |= VerticesOf(*instance.vertexStreamsMesh).GetChannelMask();
        return channels;
    }

    // Weights without bind poses, or bind poses without weights, do not make a mesh skinned.
    bool HasSkin(const Mesh& mesh) { return !mesh.GetSharedData().skin.empty() && !mesh.GetSharedData().bindPoses.empty(); }

    inline Vector3f LoadVector3(const uint8_t* p)
    {
        Vector3f v;
        // A byte copy, because a vertex inside an interleaved stream need not be aligned for a
        // Vector3f.
        std::memcpy(&v, p, sizeof(v));
        return v;
    }

    inline void StoreVector3(uint8_t* p, const Vector3f& v) { std::memcpy(p, &v, sizeof(v)); }

    // A length of 0.00001 or less gives the zero vector instead of a division by almost nothing. A
    // NaN length fails the comparison and gives zero as well.
    inline Vector3f NormalizeOrZero(const Vector3f& v)
    {
        const float length = Magnitude(v);
        return length > 0.00001f ? v / length : Vector3f(0, 0, 0);
    }

    // Normals and tangents need separate matrices because a non-uniform scale stretches tangents
    // along with the surface, while normals must stay perpendicular to it.
    struct DirectionTransforms
    {
        Matrix3x3f normals;
        Matrix3x3f tangents;
        bool normalize;
    };

    // Non-uniform scale: normals through the inverse transpose, both renormalised; uniform
    // scale: the scale divided out, so that unit directions stay unit without renormalising.
    DirectionTransforms MakeDirectionTransforms(const Matrix4x4f& transform)
    {
        DirectionTransforms out;
        out.normals = Matrix3x3f(transform);
        out.tangents = out.normals;
        out.normalize = false;
        const TransformScaleClass scale = transform.ClassifyScale(0.00001f);
        if (scale == kNonUniformScaleTransform)
        {
            // With scale (2, 1, 1) the inverse transpose scales by (0.5, 1, 1). A normal along (1,
            // 1, 0) becomes (0.5, 1, 0) and its tangent (1, -1, 0) becomes (2, -1, 0); their dot
            // product is still 0, but their lengths have changed, hence the normalize flag.
            out.normals.InvertTranspose();
            out.normalize = true;
        }
        else if (scale == kUniformScaleTransform)
        {
            // All axes have the same length here, so the x axis stands for them: scale 2 gives a
            // factor of 0.5.
            const float inverse = 1.0f / transform.GetAxisXLength();
            out.normals.MultiplyScalar(inverse);
            out.tangents.MultiplyScalar(inverse);
        }
        return out;
    }

    struct TargetLayout
    {
        uint32_t channels;
        VertexChannelFormats formats;
    };

    // Takes the union of the channels of all combinable instances, and for each texture coordinate
    // the largest dimension found, so that no instance loses components. Instances without a
    // channel get fallback values from the write functions.
    TargetLayout ComputeTargetLayout(const CombineInstances& instances)
    {
        TargetLayout layout;
        // Positions are in the layout even when no instance is combinable.
        layout.channels = Bit(kShaderChannelVertex);
        layout.formats = kDefaultVertexChannelFormats;
        // Two components are the minimum, which also leaves room for a scale and offset.
        uint8_t dimensions[4] = {2, 2, 2, 2};
        for (const CombineInstance& instance : instances)
        {
            if (!IsCombinable(instance))
                continue;
            const uint32_t channels = ChannelsOf(instance);
            layout.channels |= channels;
            for (int k = 0; k < 4; ++k)
            {
                const int channel = kShaderChannelTexCoord0 + k;
                if ((channels & Bit(channel)) == 0)
                    continue;
                // One instance with a 2-component channel and another with 4 components make the
                // target channel 4 wide.
                const uint8_t dimension = VerticesOf(SourceOf(instance, channel)).GetChannel(channel).dimension;
                dimensions[k] = dimension > dimensions[k] ? dimension : dimensions[k];
            }
            // Lightmap coordinates made from TexCoord0.
            const bool hasUV0 = (channels & Bit(kShaderChannelTexCoord0)) != 0;
            const uint8_t uv0Dimension = hasUV0 ? VerticesOf(SourceOf(instance, kShaderChannelTexCoord0)).GetChannel(kShaderChannelTexCoord0).dimension : 0;
            const struct
            {
                int channel;
                const Vector4f& scaleOffset;
            } lightmaps[2] = {{kShaderChannelTexCoord1, instance.lightmapScaleOffset}, {kShaderChannelTexCoord2, instance.realtimeLightmapScaleOffset}};
            for (const auto& lightmap : lightmaps)
            {
                // A lightmap channel is added for an instance that has TexCoord0, lacks the
                // channel itself and has a real scale or offset. With the neutral mapping the copy
                // would equal TexCoord0, so this instance does not ask for the channel.
                if (!hasUV0 || (channels & Bit(lightmap.channel)) != 0 || IsNoScaleOffset(lightmap.scaleOffset))
                    continue;
                layout.channels |= Bit(lightmap.channel);
                const int k = lightmap.channel - kShaderChannelTexCoord0;
                dimensions[k] = uv0Dimension > dimensions[k] ? uv0Dimension : dimensions[k];
            }
        }
        // A copy from a lower coordinate channel always fits.
        for (int k = 1; k < 4; ++k)
            dimensions[k] = dimensions[k] < dimensions[k - 1] ? dimensions[k - 1] : dimensions[k];
        // The dimensions now never fall from one channel to the next: {2, 2, 3, 2} has become {2,
        // 2, 3, 3}, and {4, 2, 3, 2} has become {4, 4, 4, 4}.
        for (int k = 0; k < 4; ++k)
            layout.formats.channels[kShaderChannelTexCoord0 + k].dimension = dimensions[k];
        return layout;
    }

    // Writes the positions of one instance from target vertex first onwards. The scratch array
    // belongs to the caller so that its memory can serve several instances.
    void WritePositions(const CombineInstance& instance, uint32_t first, const Mesh::StridedChannel& out, bool applyTransforms,
        dynamic_array<Vector3f>& scratch)
    {
        const Mesh& source = SourceOf(instance, kShaderChannelVertex);
        const uint32_t n = source.GetVertexCount();
        // Float positions are read in place; other formats are converted first.
        Mesh::StridedChannel in = source.GetChannelView(kShaderChannelVertex, kVertexFormatFloat, 3);
        if (in.data == nullptr)
        {
            scratch.resize_uninitialized(n);
            source.GetVertices(scratch.data());
            in = Mesh::StridedChannel{reinterpret_cast<uint8_t*>(scratch.data()), uint32_t(sizeof(Vector3f))};
        }
        // The cast to size_t comes before the multiplication, so a large vertex number times the
        // stride does not wrap at 32 bits.
        uint8_t* destination = out.data + size_t(first) * out.stride;
        if (applyTransforms)
            TransformPoints(instance.transform, reinterpret_cast<const Vector3f*>(in.data), in.stride, reinterpret_cast<Vector3f*>(destination),
                out.stride, n);
        else
            for (uint32_t v = 0; v < n; ++v)
                StoreVector3(destination + size_t(v) * out.stride, LoadVector3(in.data + size_t(v) * in.stride));
    }

    // Fills the normals and tangents of n target vertices. An instance without normals gets (0, 1,
    // 0), and one without tangents gets (1, 0, 0, 1); these defaults are not transformed.
    void WriteDirections(const CombineInstance& instance, uint32_t first, uint32_t n, const Mesh::StridedChannel& normalsOut,
        const Mesh::StridedChannel& tangentsOut, bool applyTransforms)
    {
        // The empty value is not read: each use of the matrices below is guarded by
        // applyTransforms.
        const DirectionTransforms transforms = applyTransforms ? MakeDirectionTransforms(instance.transform) : DirectionTransforms{};
        if (normalsOut.data != nullptr)
        {
            const Mesh& source = SourceOf(instance, kShaderChannelNormal);
            const Mesh::StridedChannel in = source.GetChannelView(kShaderChannelNormal, kVertexFormatFloat, 3);
            const bool present = VerticesOf(source).HasChannel(kShaderChannelNormal);
            uint8_t* destination = normalsOut.data + size_t(first) * normalsOut.stride;
            for (uint32_t v = 0; v < n && (in.data != nullptr || !present); ++v)
            {
                Vector3f normal(0, 1, 0);
                if (in.data != nullptr)
                {
                    normal = LoadVector3(in.data + size_t(v) * in.stride);
                    if (applyTransforms)
                    {
                        normal = transforms.normals.MultiplyVector3(normal);
                        // Needed after a non-uniform scale alone; a uniform scale was already
                        // divided out of the matrix.
                        if (transforms.normalize)
                            normal = NormalizeOrZero(normal);
                    }
                }
                StoreVector3(destination + size_t(v) * normalsOut.stride, normal);
            }
        }
        if (tangentsOut.data != nullptr)
        {
            const Mesh& source = SourceOf(instance, kShaderChannelTangent);
            const Mesh::StridedChannel in = source.GetChannelView(kShaderChannelTangent, kVertexFormatFloat, 4);
            const bool present = VerticesOf(source).HasChannel(kShaderChannelTangent);
            uint8_t* destination = tangentsOut.data + size_t(first) * tangentsOut.stride;
            for (uint32_t v = 0; v < n && (in.data != nullptr || !present); ++v)
            {
                float tangent[4] = {1, 0, 0, 1};
                if (in.data != nullptr)
                {
                    // All four components are copied, but just x, y and z pass through the matrix,
                    // so w reaches the target unchanged.
                    std::memcpy(tangent, in.data + size_t(v) * in.stride, sizeof(tangent));
                    if (applyTransforms)
                    {
                        Vector3f xyz = transforms.tangents.MultiplyVector3(Vector3f(tangent[0], tangent[1], tangent[2]));
                        if (transforms.normalize)
                            xyz = NormalizeOrZero(xyz);
                        tangent[0] = xyz.x;
                        tangent[1] = xyz.y;
                        tangent[2] = xyz.z;
                    }
                }
                std::memcpy(destination + size_t(v) * tangentsOut.stride, tangent, sizeof(tangent));
            }
        }
    }

    // Fills each texture coordinate channel that the target has, falling back to lower channels of
    // the instance and applying the lightmap mappings on the way.
    void WriteTexCoords(const CombineInstance& instance, uint32_t first, uint32_t n, const Mesh& target)
    {
        for (int k = 0; k < 4; ++k)
        {
            const int channel = kShaderChannelTexCoord0 + k;
            const ChannelInfo& info = VerticesOf(target).GetChannel(channel);
            const Mesh::StridedChannel out = target.GetChannelView(channel, kVertexFormatFloat, 1);
            if (out.data == nullptr)
                continue;
            // TexCoordk, else the nearest lower coordinate channel the instance has.
            const Mesh* source = nullptr;
            int from = channel;
            for (; from >= kShaderChannelTexCoord0 && source == nullptr; --from)
            {
                // On the same channel the additional streams win over the mesh, but a higher
                // channel of the mesh wins over a lower one of the streams.
                if (instance.vertexStreamsMesh != nullptr && VerticesOf(*instance.vertexStreamsMesh).HasChannel(from))
                    source = instance.vertexStreamsMesh;
                else if (VerticesOf(*instance.mesh).HasChannel(from))
                    source = instance.mesh;
            }
            // The loop steps down once more after a hit, and this undoes it. For TexCoord2 with
            // just TexCoord0 present, from ends one below TexCoord0 and is brought back to it.
            ++from;
            uint8_t* destination = out.data + size_t(first) * out.stride;
            const uint32_t dimension = info.dimension;
            if (source == nullptr)
            {
                // The instance has no coordinates at this channel or below. The zeros are written
                // vertex by vertex because other channels may lie between them in the stream.
                for (uint32_t v = 0; v < n; ++v)
                    std::memset(destination + size_t(v) * out.stride, 0, dimension * sizeof(float));
                continue;
            }
            const Mesh::StridedChannel in = source->GetChannelView(from, kVertexFormatFloat, 1);
            if (in.data == nullptr)
                continue;
            const uint32_t sourceDimension = VerticesOf(*source).GetChannel(from).dimension;
            // Components the source lacks stay 0: a 2-component source in a 4-component target
            // gives (u, v, 0, 0).
            const uint32_t copied = sourceDimension < dimension ? sourceDimension : dimension;
            // TexCoord1 takes the lightmap mapping and TexCoord2 the realtime one, whether the
            // values come from that channel itself or from a lower one. TexCoord0 and TexCoord3
            // are copied as they are.
            const Vector4f* mapping = k == 1 ? &instance.lightmapScaleOffset : (k == 2 ? &instance.realtimeLightmapScaleOffset : nullptr);
            const bool mapped = mapping != nullptr && dimension >= 2 && !IsNoScaleOffset(*mapping);
            for (uint32_t v = 0; v < n; ++v)
            {
                float uv[4] = {0, 0, 0, 0};
                std::memcpy(uv, in.data + size_t(v) * in.stride, copied * sizeof(float));
                if (mapped)
                {
                    // Scale first, then offset: (0.5, 0.5) with the mapping (0.25, 0.25, 0.5, 0)
                    // becomes (0.625, 0.125).
                    uv[0] = uv[0] * mapping->x + mapping->z;
                    uv[1] = uv[1] * mapping->y + mapping->w;
                }
                std::memcpy(destination + size_t(v) * out.stride, uv, dimension * sizeof(float));
            }
        }
    }

    // Writes four bytes of colour for each vertex. An instance without colours gets 0xFF in all
    // four, which is opaque white.
    void WriteColors(const CombineInstance& instance, uint32_t first, uint32_t n, const Mesh::StridedChannel& out,
        dynamic_array<ColorRGBA32>& scratch)
    {
        const Mesh& source = SourceOf(instance, kShaderChannelColor);
        uint8_t* destination = out.data + size_t(first) * out.stride;
        if (!VerticesOf(source).HasChannel(kShaderChannelColor))
        {
            for (uint32_t v = 0; v < n; ++v)
                std::memset(destination + size_t(v) * out.stride, 0xFF, 4);
            return;
        }
        scratch.resize_uninitialized(n);
        // GetColors32 delivers 4-byte colours in vertex order, so the source's own storage format
        // does not matter here. The scratch array must already hold n entries.
        source.GetColors32(scratch.data());
        for (uint32_t v = 0; v < n; ++v)
            std::memcpy(destination + size_t(v) * out.stride, &scratch[v], 4);
    }
}

// Measures the instances, resizes the target once and then appends each instance at a running
// vertex and bind pose position. Both passes skip instances by the same test; otherwise the totals
// would not match what is written.
void CombineMeshVertices(const CombineInstances& instances, const char* name, Mesh& target, bool applyTransforms)
{
    // Summed in 64 bits so that an overflow shows: two meshes of 3,000,000,000 vertices give
    // 6,000,000,000 here instead of a wrapped small number.
    uint64_t totalVertices = 0;
    uint32_t totalBindPoses = 0;
    bool skinned = false;
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombinable(instance))
            continue;
        totalVertices += instance.mesh->GetVertexCount();
        // Counts the bind poses of unskinned instances too, because the write loop copies those as
        // well once the result is skinned.
        totalBindPoses += uint32_t(instance.mesh->GetSharedData().bindPoses.size());
        skinned = skinned || HasSkin(*instance.mesh);
    }
    // Leaves before the target is cleared, so on this error it keeps its old content.
    if (totalVertices > 0xFFFFFFFFu)
    {
        ErrorString("Cannot combine meshes: the combined vertex count does not fit in 32 bits");
        return;
    }
    const TargetLayout layout = ComputeTargetLayout(instances);

    // Copied before the target is cleared and renamed, in case the pointer leads into the target's
    // own name. Null becomes an empty name.
    const std::string targetName = name != nullptr ? name : "";
    target.Clear(true);
    SharedMeshData& data = target.GetWritableSharedData();
    // Sized before the vertices so that the vertex streams take the skinned layout.
    if (skinned)
        data.skin.resize_initialized(size_t(totalVertices), BoneWeights4{});
    target.ResizeVertices(uint32_t(totalVertices), layout.channels, layout.channels, target.GetStreamLayout(), layout.formats);
    target.SetName(targetName.c_str());
    // The writes below rely on room for every vertex, so a resize that gave another count ends the
    // step.
    if (target.GetVertexCount() != totalVertices)
        return;
    dynamic_array<uint32_t>& nameHashes = target.GetBoneNameHashesForWriting();
    if (skinned)
    {
        // Makes sure of one entry for each vertex after the resize. Vertices of instances without
        // usable weights keep the zero weights given here.
        data.skin.resize_initialized(size_t(totalVertices), BoneWeights4{});
        data.bindPoses.resize_uninitialized(totalBindPoses);
        // Runs parallel to the bind poses: entry p names the bone of bind pose p, and 0 stands
        // where a source has no matching hash.
        nameHashes.resize_initialized(totalBindPoses, 0);
    }
    else
    {
        data.bindPoses.clear_dealloc();
        nameHashes.clear_dealloc();
    }

    // The views point into the target's vertex data, so they are taken after the resize, and
    // nothing in the loop may resize it again. A channel missing from the layout has a null view
    // and is skipped.
    const Mesh::StridedChannel positions = target.GetChannelView(kShaderChannelVertex, kVertexFormatFloat, 3);
    const Mesh::StridedChannel normals = target.GetChannelView(kShaderChannelNormal, kVertexFormatFloat, 3);
    const Mesh::StridedChannel tangents = target.GetChannelView(kShaderChannelTangent, kVertexFormatFloat, 4);
    const Mesh::StridedChannel colors = target.GetChannelView(kShaderChannelColor, kVertexFormatColor, 4);
    dynamic_array<Vector3f> positionScratch(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colorScratch(kMemTempAlloc);
    uint32_t first = 0;
    uint32_t bindPoseBase = 0;
    bool rootSet = false;
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombinable(instance))
            continue;
        const Mesh& mesh = *instance.mesh;
        const uint32_t n = mesh.GetVertexCount();
        if (positions.data != nullptr)
            WritePositions(instance, first, positions, applyTransforms, positionScratch);
        WriteDirections(instance, first, n, normals, tangents, applyTransforms);
        WriteTexCoords(instance, first, n, target);
        if (colors.data != nullptr)
            WriteColors(instance, first, n, colors, colorScratch);

        if (skinned)
        {
            const SharedMeshData& source = mesh.GetSharedData();
            // Weights are copied just when there is one entry for each vertex.
            if (source.skin.size() == n)
            {
                for (uint32_t v = 0; v < n; ++v)
                {
                    BoneWeights4 weights = source.skin[v];
                    // Bone numbers are local to their mesh and move by the bind poses already
                    // written: after a first mesh with 3 bind poses, bone 1 of the second becomes
                    // bone 4. The entry is a copy, so the source mesh keeps its numbers.
                    for (int b = 0; b < 4; ++b)
                        weights.boneIndex[b] += int32_t(bindPoseBase);
                    data.skin[first + v] = weights;
                }
            }
            const uint32_t poses = uint32_t(source.bindPoses.size());
            for (uint32_t p = 0; p < poses; ++p)
                data.bindPoses[bindPoseBase + p] = source.bindPoses[p];
            const dynamic_array<uint32_t>& hashes = mesh.GetBoneNameHashes();
            // Hashes are used when they match the bind poses one to one; otherwise every bone of
            // this instance gets 0.
            for (uint32_t p = 0; p < poses; ++p)
                nameHashes[bindPoseBase + p] = hashes.size() == poses ? hashes[p] : 0;
            bindPoseBase += poses;
        }
        // The first combined instance decides the root bone, even if its hash is 0; later
        // instances do not replace it.
        if (!rootSet)
        {
            target.SetRootBoneNameHash(mesh.GetRootBoneNameHash());
            rootSet = true;
        }
        first += n;
    }
    // The weights and bind poses were written straight into the shared data, so data derived from
    // the earlier skin has to be dropped here.
    target.ClearSkinCaches();
    target.MarkModified(layout.channels, false);
}

// Runs over the instances twice: first to find the index width and list sizes, then to write the
// triangles. With useGivenOffsets each instance brings its own base vertex; otherwise the base is
// the vertex count of the listed instances before it, which requires the vertices to have been
// appended in that same order.
void CombineMeshIndices(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useGivenOffsets)
{
    // The largest index any instance writes decides whether 16 bits still hold them.
    uint64_t indexEnd = 0;
    uint64_t running = 0;
    uint64_t sum = 0, largest = 0;
    for (const CombineInstance& instance : instances)
    {
        if (instance.mesh == nullptr || instance.subMeshIndex < 0 || size_t(instance.subMeshIndex) >= instance.mesh->GetSubMeshCount())
            continue;
        // The offset passes through uint32_t first, so its sign is not extended into the 64-bit
        // sum.
        const uint64_t base = useGivenOffsets ? uint64_t(uint32_t(instance.vertexOffset)) : running;
        running += instance.mesh->GetVertexCount();
        const uint64_t end = base + instance.mesh->GetVertexCount();
        indexEnd = end > indexEnd ? end : indexEnd;
        const uint64_t count = instance.mesh->GetSharedData().subMeshes[size_t(instance.subMeshIndex)].indexCount;
        sum += count;
        largest = count > largest ? count : largest;
    }
    // indexEnd is one past the last vertex an instance can address: 65535 means indices up to
    // 65534 and stays at 16 bits, while 65536 switches to 32. The format is widened here but not
    // narrowed.
    if (target.GetIndexFormat() == kMeshIndexFormat16 && indexEnd > 65535)
    {
        WarningString(Format("Combined mesh %s has %llu vertices, more than 16-bit indices address; it uses 32-bit indices",
            target.GetName(), (unsigned long long)indexEnd).c_str());
        target.SetIndexFormat(kMeshIndexFormat32);
    }
    const bool sixteenBit = target.GetIndexFormat() == kMeshIndexFormat16;
    dynamic_array<uint32_t> indices32(kMemDynamicArray);
    dynamic_array<uint16_t> indices16(kMemDynamicArray);
    // A merged list holds all instances together, while separate lists reuse one buffer, so the
    // largest is enough. This is just a reservation; push_back can still grow the list.
    const size_t capacity = size_t(mergeSubMeshes ? sum + 1 : largest + 1);
    if (sixteenBit)
        indices16.reserve(capacity);
    else
        indices32.reserve(capacity);

    dynamic_array<int32_t> triangles(kMemTempAlloc);
    // Starts over, because the second pass has to arrive at the same bases as the first.
    running = 0;
    auto appendInstance = [&](const CombineInstance& instance) {
        const uint32_t base = useGivenOffsets ? uint32_t(instance.vertexOffset) : uint32_t(running);
        // Moves on by the whole mesh, not just the chosen submesh, because the vertex step copies
        // all vertices of each instance. A mesh listed twice for two submeshes therefore has its
        // vertices in the target twice.
        running += instance.mesh->GetVertexCount();
        instance.mesh->GetTriangles(triangles, uint32_t(instance.subMeshIndex), true);
        // A mirroring transform turns the triangles over: the list is written backwards.
        const bool reverse = Matrix3x3f(instance.transform).GetDeterminant() < 0.0f;
        const size_t count = triangles.size();
        for (size_t i = 0; i < count; ++i)
        {
            // Backwards, (0, 1, 2, 3, 4, 5) becomes (5, 4, 3, 2, 1, 0): each triple stays together
            // with its winding turned round, and the order of the triangles is reversed too. A
            // base of 100 makes the first index 105.
            const uint32_t index = base + uint32_t(triangles[reverse ? count - 1 - i : i]);
            if (sixteenBit)
                indices16.push_back(uint16_t(index));
            else
                indices32.push_back(index);
        }
    };
    // Must stay the same test as in the first pass, or the index width would be chosen for other
    // instances than those written.
    auto isListed = [](const CombineInstance& instance) {
        return instance.mesh != nullptr && instance.subMeshIndex >= 0 && size_t(instance.subMeshIndex) < instance.mesh->GetSubMeshCount();
    };
    const uint32_t widthFlag = sixteenBit ? Mesh::kIndices16Bit : 0u;

    if (mergeSubMeshes)
    {
        target.SetSubMeshCount(1, true);
        for (const CombineInstance& instance : instances)
            if (isListed(instance))
                appendInstance(instance);
        const void* list = sixteenBit ? static_cast<const void*>(indices16.data()) : static_cast<const void*>(indices32.data());
        const uint32_t count = uint32_t(sixteenBit ? indices16.size() : indices32.size());
        target.SetIndicesWithFlags(list, count, 0, kPrimitiveTriangles, 0x70u | widthFlag, 0);
        // The box is computed from the target's vertices, so these have to be in place before the
        // indices.
        target.RecalculateSubMeshBounds(0);
        return;
    }

    // Submesh i belongs to instance i. An instance that is skipped still keeps its slot, so the
    // numbers of the later ones do not shift.
    target.SetSubMeshCount(uint32_t(instances.size()), true);
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const CombineInstance& instance = instances[i];
        if (instance.mesh == nullptr)
            continue;
        // One pair of buffers serves all instances and is emptied for each.
        indices16.clear();
        indices32.clear();
        // With an invalid submesh index the list stays empty and is still set, giving a submesh
        // without triangles.
        if (isListed(instance))
            appendInstance(instance);
        const void* list = sixteenBit ? static_cast<const void*>(indices16.data()) : static_cast<const void*>(indices32.data());
        const uint32_t count = uint32_t(sixteenBit ? indices16.size() : indices32.size());
        target.SetIndicesWithFlags(list, count, uint32_t(i), kPrimitiveTriangles, 0x40u | widthFlag, 0);
    }
}

// Checks the instances, reports those it leaves out and runs both steps on the rest. Without
// merging, the submeshes are numbered by the accepted instances, so one left out here makes no
// empty submesh.
void CombineMeshes(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useMatrices)
{
    if (!target.GetIsReadable())
    {
        ErrorString(Format("Cannot combine into mesh that does not allow access: %s", target.GetName()).c_str());
        return;
    }
    uint32_t indexFormat = target.GetIndexFormat();
    CombineInstances accepted(kMemTempAlloc);
    accepted.reserve(instances.size());
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const CombineInstance& instance = instances[i];
        Mesh* mesh = instance.mesh;
        if (mesh == nullptr)
        {
            WarningString(Format("Combine mesh instance %zu is null.", i).c_str());
            continue;
        }
        // The target is cleared before the sources are read, so it cannot be one of them. This
        // ends the whole call, with the target still unchanged.
        if (mesh == &target)
        {
            ErrorString(Format("Cannot combine into a mesh that is also in the CombineInstances input: %s", target.GetName()).c_str());
            return;
        }
        if (instance.subMeshIndex < 0 || size_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        {
            WarningString(Format("Submesh index %d is invalid for mesh %s.", instance.subMeshIndex, mesh->GetName()).c_str());
            continue;
        }
        if (!mesh->GetIsReadable())
        {
            WarningString(Format("Cannot combine mesh that does not allow access: %s", mesh->GetName()).c_str());
            continue;
        }
        // A mesh without vertices adds nothing and is passed over without a warning.
        if (mesh->GetVertexCount() == 0)
            continue;
        // Together with the checks above this covers what the vertex step tests, so both steps
        // handle the same instances and their running vertex counts agree.
        if (VerticesOf(*mesh).GetDataPtr() == nullptr ||
            (instance.vertexStreamsMesh != nullptr && instance.vertexStreamsMesh->GetVertexCount() != mesh->GetVertexCount()))
        {
            WarningString(Format("Cannot combine mesh: %s", mesh->GetName()).c_str());
            continue;
        }
        accepted.push_back(instance);
        // One accepted 32-bit mesh is enough to make the result 32-bit; a mesh that was left out
        // has no say.
        if (mesh->GetIndexFormat() == kMeshIndexFormat32)
            indexFormat = kMeshIndexFormat32;
    }
    // Set ahead of the index step, which reads the width from the target and may still widen it.
    target.SetIndexFormat(indexFormat);
    // A copy, since the vertex step clears and renames the target that owns this text.
    const std::string name = target.GetName();
    CombineMeshVertices(accepted, name.c_str(), target, useMatrices);
    CombineMeshIndices(accepted, target, mergeSubMeshes, false);
    target.RecalculateBounds();
    target.FormatVerticesForDevice();
}

namespace
{
    inline int32_t LoadInt(const uint8_t* p)
    {
        int32_t value;
        std::memcpy(&value, p, sizeof(value));
        return value;
    }

    inline void LoadFloats(const uint8_t* p, float* out, int count) { std::memcpy(out, p, sizeof(float) * size_t(count)); }

    // ID 0, an object that cannot be found and an object of another type all give null, which the
    // combine steps skip.
    Mesh* ResolveMesh(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        Object* object = FindOrLoadObject(instanceID);
        return object != nullptr && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr;
    }

    // Reads 32 bytes: four floats for the lightmap, then four for the realtime lightmap. Each load
    // fills x, y, z and w through the address of x.
    void LoadScaleOffsets(const uint8_t* p, CombineInstance& instance)
    {
        LoadFloats(p, &instance.lightmapScaleOffset.x, 4);
        LoadFloats(p + 16, &instance.realtimeLightmapScaleOffset.x, 4);
    }
}

// The sizes follow from the offsets read below: 8 + 64 + 32 = 104, 12 + 64 + 32 = 108 and 16 + 64
// = 80 bytes, where 64 is the matrix and 32 the two mappings. Size and offsets must change
// together, as the size is also the step from record to record.
uint32_t GetCombineInstanceRecordSize(CombineInstanceRecordKind kind)
{
    switch (kind)
    {
        case kCombineMeshesRecord: return 104;
        case kStaticBatchVerticesRecord: return 108;
        case kStaticBatchIndicesRecord: return 80;
    }
    return 0;
}

// Replaces the content of out with one instance for each record, in order. A record whose mesh
// does not resolve is kept with a null mesh, so instance i still belongs to record i.
void ReadCombineInstanceRecords(CombineInstanceRecordKind kind, const uint8_t* records, size_t count, bool hasLightmapData,
    CombineInstances& out)
{
    const uint32_t size = GetCombineInstanceRecordSize(kind);
    out.clear();
    out.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* record = records + i * size;
        // Made anew for each record, so fields that a kind does not carry keep their defaults
        // instead of values from the record before.
        CombineInstance instance;
        switch (kind)
        {
            case kCombineMeshesRecord:
                instance.mesh = ResolveMesh(LoadInt(record));
                instance.subMeshIndex = LoadInt(record + 4);
                LoadFloats(record + 8, instance.transform.m_Data, 16);
                // The record has the same size without lightmap data; its last 32 bytes are then
                // left unread.
                if (hasLightmapData)
                    LoadScaleOffsets(record + 72, instance);
                break;
            case kStaticBatchVerticesRecord:
                instance.mesh = ResolveMesh(LoadInt(record));
                instance.vertexStreamsMesh = ResolveMesh(LoadInt(record + 8));
                LoadFloats(record + 12, instance.transform.m_Data, 16);
                LoadScaleOffsets(record + 76, instance);
                break;
            case kStaticBatchIndicesRecord:
                instance.mesh = ResolveMesh(LoadInt(record));
                // This offset becomes the base of the instance's indices, because the index step
                // for static batches runs with given offsets.
                instance.vertexOffset = LoadInt(record + 4);
                instance.subMeshIndex = LoadInt(record + 12);
                LoadFloats(record + 16, instance.transform.m_Data, 16);
                break;
        }
        out.push_back(instance);
    }
}

void CombineMeshesFromRecords(Mesh& self, const uint8_t* records, size_t count, bool mergeSubMeshes, bool useMatrices, bool hasLightmapData)
{
    CombineInstances instances(kMemTempAlloc);
    ReadCombineInstanceRecords(kCombineMeshesRecord, records, count, hasLightmapData, instances);
    CombineMeshes(instances, self, mergeSubMeshes, useMatrices);
}

// Creates a mesh that holds the combined, transformed vertices, or returns null if the object
// cannot be made. Its triangles are added separately by StaticBatchCombineIndices.
Mesh* StaticBatchCombineVertices(const uint8_t* records, size_t count, const char* meshName)
{
    CombineInstances instances(kMemTempAlloc);
    ReadCombineInstanceRecords(kStaticBatchVerticesRecord, records, count, true, instances);
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(&kTypeRecordMesh, &kTypeRecordMesh, 0, kMemBaseObject, kCreateObjectDefault));
    if (mesh == nullptr)
        return nullptr;
    // The new object is put into its default state and set up as loaded before the vertex step
    // fills it.
    mesh->Reset();
    mesh->OnLoaded();
    CombineMeshVertices(instances, meshName, *mesh, true);
    return mesh;
}

// Adds one submesh for each record to a mesh whose vertices are already combined. The vertex
// offsets in the records must match the places the vertices were given there.
void StaticBatchCombineIndices(const uint8_t* records, size_t count, Mesh& mesh)
{
    CombineInstances instances(kMemTempAlloc);
    ReadCombineInstanceRecords(kStaticBatchIndicesRecord, records, count, false, instances);
    CombineMeshIndices(instances, mesh, false, true);
    // Read access is withdrawn after the indices are written, and both flags are set before
    // OnLoaded runs, so that it sees their final values.
    mesh.SetIsReadable(false);
    mesh.SetKeepIndices(true);
    mesh.OnLoaded();
}
