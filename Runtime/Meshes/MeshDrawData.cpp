// The mesh node record's references and the shader channel names.
#include "Runtime/Meshes/MeshDrawData.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstring>

namespace
{
// Fills and drops the mesh references a render node carries, and maps shader channel names to
// numbers. Init takes the references when a node is made, and MeshNodeCleanupCallback passes the
// node's record to Release, which gives them back. The format object below is shared by the whole
// process: it is registered during static initialization and afterwards read through
// GetMeshExtraStreamVertexFormat.
StaticVertexFormat s_ExtraStreamFormat;
// The bool exists so that its initializer runs the registration at start-up. It must stay below
// the format object, since statics of one source file are initialized in order of declaration.
const bool s_ExtraStreamFormatRegistered = [] {
    StaticVertexFormat::Register(s_ExtraStreamFormat, 1u << kShaderChannelNormal);
    return true;
}();
}

VertexFormat* GetMeshExtraStreamVertexFormat()
{
    return s_ExtraStreamFormat.format;
}

// Overwrites the fields without releasing what they held, so a record that still owns references
// must go through Release first. The two GfxBuffer pointers are stored as given, and Release does
// not touch them.
void MeshDrawData::Init(MeshDrawData& record, Mesh& mesh, Mesh* extraStreamsMesh, int32_t ownerID, GfxBuffer* stream0Override,
    GfxBuffer* extraStream)
{
    record.meshData = mesh.RetainSharedData();
    record.meshBuffers = mesh.RetainGpuBuffers();
    record.extraStreamsMeshData = extraStreamsMesh != nullptr ? extraStreamsMesh->RetainSharedData() : nullptr;
    record.extraStreamsMeshBuffers = extraStreamsMesh != nullptr ? extraStreamsMesh->RetainGpuBuffers() : nullptr;
    record.ownerID = ownerID;
    record.stream0Override = stream0Override;
    record.extraStream = extraStream;
}

void MeshDrawData::Release(MeshDrawData& record)
{
    if (record.meshData != nullptr)
        ReleaseSharedMeshData(record.meshData);
    if (record.meshBuffers != nullptr)
        ReleaseMeshGpuBuffers(record.meshBuffers);
    if (record.extraStreamsMeshData != nullptr)
        ReleaseSharedMeshData(record.extraStreamsMeshData);
    if (record.extraStreamsMeshBuffers != nullptr)
        ReleaseMeshGpuBuffers(record.extraStreamsMeshBuffers);
    // Nulling the pointers makes a second Release of the same record do nothing.
    record.meshData = record.extraStreamsMeshData = nullptr;
    record.meshBuffers = record.extraStreamsMeshBuffers = nullptr;
}

void MeshNodeCleanupCallback(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (node.userData != nullptr)
        MeshDrawData::Release(*static_cast<MeshDrawData*>(node.userData));
    node.userData = nullptr;
}

int32_t GetShaderChannelIndexFromName(const char* name)
{
    static const char* const kNames[kShaderChannelCount] = {"vertex", "normal", "color", "texcoord", "texcoord1", "texcoord2",
        "texcoord3", "tangent"};
    if (name == nullptr)
        return -1;
    char lower[16];
    size_t length = 0;
    for (; name[length] != '\0'; ++length)
    {
        // One byte stays reserved for the terminator, so names of up to 15 characters are compared
        // and longer ones give -1.
        if (length + 1 >= sizeof(lower))
            return -1;
        lower[length] = ToLowerASCII(name[length]);
    }
    lower[length] = '\0';
    for (int32_t i = 0; i < kShaderChannelCount; ++i)
        if (std::strcmp(lower, kNames[i]) == 0)
            return i;
    return -1;
}
