// Fuzz entry for the whole mesh reader: byte 0 picks the byte order (bit 0) and the raw-forcing
// transfer option (bit 1); the rest is read as a stored mesh, which is then uploaded to nothing
// and queried as a load would leave it; then its normals and tangents are worked out again, as a
// script may ask of any loaded mesh, over whatever indices and channels the bytes gave it.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <cstdint>
#include <cstring>

namespace
{
constexpr uint32_t kMostRecalculatedVertices = 1u << 20;

template<class Reader>
void ReadMesh(dynamic_array<uint8_t>& bytes, uint32_t flags)
{
    MemoryCacheReader cache(&bytes);
    Reader reader(flags, kMemTempAlloc);
    reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
    Mesh mesh(kMemBaseObject);
    mesh.Transfer(reader);
    reader.GetCachedReader().End();
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    mesh.GetAllTriangles(triangles);
    mesh.RecalculateBounds();
    mesh.GetCachedBonesBounds();
    // A stored mesh may name millions of vertices without a channel, which costs no bytes until a
    // channel is added; the recalculation is fuzzed on meshes of a size the fuzzer's memory allows.
    if (mesh.GetVertexCount() <= kMostRecalculatedVertices)
    {
        mesh.RecalculateNormals();
        mesh.RecalculateTangents();
    }
    mesh.CleanupBeforeDestroy();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.resize_uninitialized(size - 1);
    memcpy(bytes.data(), data + 1, size - 1);
    const uint32_t flags = (data[0] & 2) != 0 ? uint32_t(kSerializeForCopyOption) : 0u;
    if ((data[0] & 1) != 0)
        ReadMesh<StreamReadTransferSwapped>(bytes, flags);
    else
        ReadMesh<StreamReadTransfer>(bytes, flags);
    return 0;
}
