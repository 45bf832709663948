// A mesh copied from another through a matrix: positions as points, normals through the inverse
// transpose, tangents through the matrix itself (keeping their sign), everything else unchanged.
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstring>

namespace
{
    // Directions too short to normalise become zero.
    inline Vector3f NormalizeOrZero(const Vector3f& v)
    {
        // Dividing by a zero length would give NaN or infinity. A length of 1e-6 is under the
        // threshold and yields the zero vector, as does a NaN length, for which the comparison is
        // false.
        const float length = Magnitude(v);
        return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
    }
}

// Gives this mesh the source's channel set, fills the transformed channels, copies the remaining
// data and then marks dependent state as changed. The source may be this same mesh, which shapes
// the order of the steps.
void Mesh::AssignTransformed(const Mesh& source, const Matrix4x4f& m)
{
    // Done before the reference below is taken: when source is this mesh, from has to refer to the
    // data held after unsharing.
    UnshareSharedData();
    const VertexData& from = source.m_SharedData->vertexData;
    const uint32_t n = from.GetVertexCount();
    const uint32_t channels = from.GetChannelMask();
    // Read before the resize: source may be this mesh.
    const VertexStreamLayout layout = from.GetStreamLayout();
    const VertexChannelFormats formats = from.GetChannelFormats();
    VertexData& to = m_SharedData->vertexData;
    // A refused resize has reported and left this mesh as it was.
    if (!to.Resize(n, channels, kShaderChannelAllMask & ~channels, layout, formats))
        return;

    // Both views are requested after the resize, so that they describe the storage it left. A
    // channel that yields no data on either side is skipped.
    const StridedChannel positionsIn = source.GetChannelView(kShaderChannelVertex, kVertexFormatFloat, 3);
    const StridedChannel positionsOut = GetChannelView(kShaderChannelVertex, kVertexFormatFloat, 3);
    if (positionsIn.data != nullptr && positionsOut.data != nullptr)
    {
        TransformPoints(m, reinterpret_cast<const Vector3f*>(positionsIn.data), positionsIn.stride,
            reinterpret_cast<Vector3f*>(positionsOut.data), positionsOut.stride, n);
    }

    // Kept unmodified for the tangents, which follow the surface; the normals need the inverted
    // copy to stay perpendicular to it.
    const Matrix3x3f directions(m);
    Matrix3x3f normals = directions;
    normals.InvertTranspose();

    const StridedChannel normalsIn = source.GetChannelView(kShaderChannelNormal, kVertexFormatFloat, 3);
    const StridedChannel normalsOut = GetChannelView(kShaderChannelNormal, kVertexFormatFloat, 3);
    if (normalsIn.data != nullptr && normalsOut.data != nullptr)
    {
        for (uint32_t v = 0; v < n; ++v)
        {
            Vector3f normal;
            // Read into a local before the write, so the loop also works when both views cover the
            // same memory.
            std::memcpy(&normal, normalsIn.data + size_t(v) * normalsIn.stride, sizeof(normal));
            normal = NormalizeOrZero(normals.MultiplyVector3(normal));
            std::memcpy(normalsOut.data + size_t(v) * normalsOut.stride, &normal, sizeof(normal));
        }
    }

    const StridedChannel tangentsIn = source.GetChannelView(kShaderChannelTangent, kVertexFormatFloat, 4);
    const StridedChannel tangentsOut = GetChannelView(kShaderChannelTangent, kVertexFormatFloat, 4);
    if (tangentsIn.data != nullptr && tangentsOut.data != nullptr)
    {
        for (uint32_t v = 0; v < n; ++v)
        {
            float tangent[4];
            std::memcpy(tangent, tangentsIn.data + size_t(v) * tangentsIn.stride, sizeof(tangent));
            // Only xyz is transformed and normalised. tangent[3] goes back as read, even if the
            // matrix mirrors.
            const Vector3f xyz = NormalizeOrZero(directions.MultiplyVector3(Vector3f(tangent[0], tangent[1], tangent[2])));
            tangent[0] = xyz.x;
            tangent[1] = xyz.y;
            tangent[2] = xyz.z;
            std::memcpy(tangentsOut.data + size_t(v) * tangentsOut.stride, tangent, sizeof(tangent));
        }
    }

    // Compares the data rather than the meshes: when both sides are the same object, indices,
    // sub-meshes and skin are already in place.
    if (m_SharedData != source.m_SharedData)
    {
        const SharedMeshData& sourceData = *source.m_SharedData;
        SharedMeshData& data = *m_SharedData;
        // The sub-mesh byte offsets are in the source's index width.
        data.indexFormat = sourceData.indexFormat;
        data.indexBuffer.assign(sourceData.indexBuffer.begin(), sourceData.indexBuffer.end());
        data.subMeshes.assign(sourceData.subMeshes.begin(), sourceData.subMeshes.end());
        data.skin.assign(sourceData.skin.begin(), sourceData.skin.end());
    }

    // Positions, normals and tangents are left out of this mask, as a plain copy would overwrite
    // the results written above.
    const uint32_t copied = channels & ((1u << kShaderChannelColor) | kShaderChannelTexCoordsMask);
    if (&source != this && copied != 0)
        CopyVertexDataChannels(n, copied, from, to);

    // The bounds are taken over as the source holds them, without applying m. The calls after it
    // deal with state that depends on the replaced vertices and indices.
    m_LocalAABB = source.m_LocalAABB;
    m_CollisionMesh.MarkModified();
    MarkIndicesModified(channels != 0);
    ReleaseGpuBuffers();
    ClearSkinCaches();
}
