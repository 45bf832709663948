// The CPU side of the scripting Mesh class's operations.
#include "Runtime/Meshes/MeshScripting.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The text is formatted into the check's own 160-byte array; vsnprintf cuts a longer message and
// still terminates it. A second failure overwrites the first message, and failed is not set back
// here, so a reused check still reads as failed.
void MeshScriptCheck::Fail(const char* format, ...)
{
    failed = true;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
}

void PrintErrorCantAccessChannel(const Mesh& mesh, int32_t channel)
{
    // The mesh name can be any length; snprintf cuts the whole message at 319 characters.
    char message[320];
    std::snprintf(message, sizeof(message), kCantAccessChannelMessage, GetChannelMessageName(channel), mesh.GetName());
    ErrorString(message);
}

bool MeshHasChannel(const Mesh& mesh, int32_t channel)
{
    if (channel < 0 || channel >= kShaderChannelCount)
        return false;
    return mesh.GetSharedData().vertexData.HasChannel(channel);
}

int32_t QuerySubMesh(const Mesh& mesh, int32_t subMesh, SubMeshQuery query, MeshScriptCheck& check)
{
    const size_t count = mesh.GetSubMeshCount();
    // With no sub-meshes the count is 0 and every index fails here, so the record below is read
    // only at an index that exists.
    if (subMesh < 0 || size_t(subMesh) >= count)
    {
        check.Fail(kSubMeshIndexOutOfRangeMessage, subMesh, int32_t(count));
        return 0;
    }
    const SubMesh& record = mesh.GetSharedData().subMeshes[size_t(subMesh)];
    switch (query)
    {
        case kSubMeshTopology:
            return record.topology;
        case kSubMeshIndexStart:
            // Scripts count in indices while the record holds a byte offset: first byte 12 gives 6
            // with 2-byte indices and 3 with 4-byte ones.
            return int32_t(record.firstByte / mesh.GetIndexSize());
        case kSubMeshIndexCount:
            return int32_t(record.indexCount);
        case kSubMeshBaseVertex:
            return int32_t(record.baseVertex);
    }
    // Reached only by a query value outside the four cases; the check is not marked failed then.
    return 0;
}

void SetSubMeshCountFromScript(Mesh& mesh, int32_t count)
{
    // Tested while still signed, because the cast below would turn -1 into 4294967295 sub-meshes.
    if (count < 0)
    {
        ErrorString(kSubMeshCountNegativeMessage);
        return;
    }
    mesh.SetSubMeshCount(uint32_t(count), true);
}

void GetTrianglesForScript(const Mesh& mesh, int32_t subMesh, bool applyBaseVertex, dynamic_array<int32_t>& triangles)
{
    if (subMesh != -1)
    {
        // Any other negative index is far past the last sub-mesh: the mesh reports it.
        mesh.GetTriangles(triangles, uint32_t(subMesh), applyBaseVertex);
        return;
    }
    // The loop appends, so whatever the caller left in the list has to go first; a mesh without
    // sub-meshes then gives an empty list.
    triangles.clear();
    dynamic_array<int32_t> one(kMemTempAlloc);
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        mesh.GetTriangles(one, s, applyBaseVertex);
        for (int32_t index : one)
            triangles.push_back(index);
    }
}

void GetIndicesForScript(const Mesh& mesh, int32_t subMesh, bool applyBaseVertex, dynamic_array<int32_t>& indices)
{
    // Here -1 does not mean every sub-mesh as it does for triangles: it becomes 4294967295, an
    // index outside the mesh.
    mesh.GetIndices(indices, uint32_t(subMesh), applyBaseVertex);
}

void CopyIndicesToScript(const dynamic_array<int32_t>& indices, int32_t* destination, uint32_t capacity, MeshScriptCheck& check)
{
    // A longer array is accepted, and its elements past the copied ones keep their values.
    if (capacity < indices.size())
    {
        check.Fail(kIndexArrayTooShortMessage, capacity, uint32_t(indices.size()));
        return;
    }
    if (!indices.empty())
        std::memcpy(destination, indices.data(), indices.size() * sizeof(int32_t));
}

void SetIndicesFromScript(Mesh& mesh, int32_t subMesh, int32_t topology, const int32_t* indices, uint32_t arrayLength, int32_t count,
    bool calculateBounds, int32_t baseVertex, MeshScriptCheck& check)
{
    // Both refusals come before the sub-mesh count is touched, which is what keeps the mesh
    // unchanged on a failed check. A count of 6 from an array of 10 passes, and so does 0.
    if (count < 0 || uint32_t(count) > arrayLength)
    {
        check.Fail(kIndexCountOutOfRangeMessage, count, arrayLength);
        return;
    }
    // The strip topology needs its own test because the range comparison alone does not refuse it.
    if (topology < kPrimitiveTriangles || topology > kPrimitivePoints || topology == kPrimitiveTriangleStrip)
    {
        check.Fail(kTopologyOutOfRangeMessage, topology);
        return;
    }
    if (subMesh == -1)
    {
        mesh.SetSubMeshCount(1, false);
        subMesh = 0;
    }
    // The casts keep the bits, so a negative index or base vertex reaches the mesh as a large
    // unsigned value.
    mesh.SetIndices(reinterpret_cast<const uint32_t*>(indices), uint32_t(count), uint32_t(subMesh), topology, calculateBounds,
        uint32_t(baseVertex));
}

// Chooses the layout that the read and write functions below take. The element is left untouched
// when the result is false.
bool GetScriptChannelElement(int32_t channel, bool asColor32, int32_t dimension, bool forWriting, ScriptChannelElement& element)
{
    if (channel < 0 || channel >= kShaderChannelCount)
        return false;
    if (channel == kShaderChannelColor)
    {
        element = asColor32 ? ScriptChannelElement{kVertexFormatColor, 4, 4} : ScriptChannelElement{kVertexFormatFloat, 4, 16};
        return true;
    }
    const bool texCoord = channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3;
    // Writing replaces the caller's component count: a 2 passed for normals becomes 3, and for
    // tangents 4. This must precede the range test, so only texture coordinates can fail it when
    // writing.
    if (forWriting && !texCoord)
        dimension = channel == kShaderChannelTangent ? 4 : 3;
    if (dimension < 2 || dimension > 4)
        return false;
    // Each component is a 4-byte float, so 3 components make a 12-byte element.
    element = ScriptChannelElement{kVertexFormatFloat, uint8_t(dimension), uint32_t(dimension) * 4};
    return true;
}

// No capacity is passed, so the caller must provide room for the vertex count times element.bytes.
void ReadChannelForScript(const Mesh& mesh, int32_t channel, const ScriptChannelElement& element, void* destination)
{
    mesh.ExtractChannel(channel, element.format, element.dimension, destination);
}

// The element should come from GetScriptChannelElement with forWriting set, since the casts below
// assume its fixed widths. The count is in elements, not bytes.
void WriteChannelFromScript(Mesh& mesh, int32_t channel, const ScriptChannelElement& element, const void* values, uint32_t count)
{
    // A null array may arrive with a nonzero count; zeroing it keeps the setters from being told
    // to read elements that are not there.
    if (values == nullptr)
        count = 0;
    switch (channel)
    {
        case kShaderChannelVertex:
            mesh.SetVertices(static_cast<const Vector3f*>(values), count);
            break;
        case kShaderChannelNormal:
            mesh.SetNormals(static_cast<const Vector3f*>(values), count);
            break;
        case kShaderChannelColor:
            if (element.format == kVertexFormatColor)
                mesh.SetColors32(static_cast<const ColorRGBA32*>(values), count);
            else
                mesh.SetColors(static_cast<const ColorRGBAf*>(values), count);
            break;
        case kShaderChannelTangent:
            mesh.SetTangents(static_cast<const Vector4f*>(values), count);
            break;
        default:
            // Every channel not listed above lands here, so the caller must pass only texture
            // coordinates: kShaderChannelTexCoord0 + 2 selects set 2. The dimension goes along
            // because only these vary in width.
            mesh.SetUVs(uint32_t(channel - kShaderChannelTexCoord0), static_cast<const float*>(values), element.dimension, count);
            break;
    }
}

uint32_t GetBoneWeightCount(const Mesh& mesh)
{
    return uint32_t(mesh.GetSharedData().skin.size());
}

void CopyBoneWeights(const Mesh& mesh, BoneWeights4* destination, uint32_t capacity, MeshScriptCheck& check)
{
    const auto& skin = mesh.GetSharedData().skin;
    if (capacity < skin.size())
    {
        check.Fail(kBoneWeightsArrayTooShortMessage, capacity, uint32_t(skin.size()));
        return;
    }
    // An empty container may hand out a null pointer, which memcpy does not allow even for zero
    // bytes.
    if (!skin.empty())
        std::memcpy(destination, skin.data(), skin.size() * sizeof(BoneWeights4));
}

uint32_t GetBindposeCount(const Mesh& mesh)
{
    return uint32_t(mesh.GetSharedData().bindPoses.size());
}

void CopyBindposes(const Mesh& mesh, Matrix4x4f* destination, uint32_t capacity, MeshScriptCheck& check)
{
    const auto& poses = mesh.GetSharedData().bindPoses;
    if (capacity < poses.size())
    {
        check.Fail(kBindposesArrayTooShortMessage, capacity, uint32_t(poses.size()));
        return;
    }
    // The cast to void* avoids the compiler warning about raw bytes written over a class type.
    if (!poses.empty())
        std::memcpy(static_cast<void*>(destination), poses.data(), poses.size() * sizeof(Matrix4x4f));
}
