// The CPU side of the scripting Mesh class's operations.
#include "Runtime/Meshes/MeshScripting.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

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
            return int32_t(record.firstByte / mesh.GetIndexSize());
        case kSubMeshIndexCount:
            return int32_t(record.indexCount);
        case kSubMeshBaseVertex:
            return int32_t(record.baseVertex);
    }
    return 0;
}

void SetSubMeshCountFromScript(Mesh& mesh, int32_t count)
{
    if (count < 0)
    {
        ErrorString(kSubMeshCountNegativeMessage);
        return;
    }
    mesh.SetSubMeshCount(uint32_t(count), true);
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
    if (!poses.empty())
        std::memcpy(static_cast<void*>(destination), poses.data(), poses.size() * sizeof(Matrix4x4f));
}
