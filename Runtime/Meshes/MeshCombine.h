// Combining many meshes into one: the union of their channels, their vertices (moved by their
// transforms when asked), merged skin and bind poses, and their triangles shifted to their place
// in the combined vertex list, as one sub-mesh or one per input. Static batching uses the vertex
// and the index steps on their own.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    // A renderer's additional vertex streams: its channels replace the mesh's where it has them.
    Mesh* vertexStreamsMesh = nullptr;
    int32_t subMeshIndex = 0;
    Matrix4x4f transform = Matrix4x4f::identity;
    // (scale x, scale y, offset x, offset y) of TexCoord1 and of TexCoord2; (1, 1, 0, 0) is none.
    Vector4f lightmapScaleOffset = Vector4f(1, 1, 0, 0);
    Vector4f realtimeLightmapScaleOffset = Vector4f(1, 1, 0, 0);
    // First vertex of the instance in the target, used when the index step is given offsets.
    int32_t vertexOffset = 0;
};

typedef dynamic_array<CombineInstance> CombineInstances;

// Checks the target and every instance (reporting what is skipped), then combines the accepted
// instances into target. A refused target is left unchanged.
void CombineMeshes(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useMatrices);
// Replaces the target's vertex data, skin, bind poses and bone name hashes; instances that cannot
// be combined are skipped without a message. The target is given name.
void CombineMeshVertices(const CombineInstances& instances, const char* name, Mesh& target, bool applyTransforms);
// Replaces the target's sub-meshes and indices. A 16-bit target whose indices would pass 65,535
// is switched to 32-bit indices with a warning rather than truncating them.
void CombineMeshIndices(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useGivenOffsets);

// The records the scripting side passes (32-bit little-endian fields): Mesh.CombineMeshes
// instances (104 bytes), and the static batching helper's vertex (108) and index (80) instances.
enum CombineInstanceRecordKind
{
    kCombineMeshesRecord = 0,
    kStaticBatchVerticesRecord = 1,
    kStaticBatchIndicesRecord = 2,
};
uint32_t GetCombineInstanceRecordSize(CombineInstanceRecordKind kind);
// Instance ids resolve through the object model (loading on demand; 0 or a non-mesh gives null).
// The scale/offset vectors of Mesh.CombineMeshes records are read only with hasLightmapData.
void ReadCombineInstanceRecords(CombineInstanceRecordKind kind, const uint8_t* records, size_t count, bool hasLightmapData,
    CombineInstances& out);

// The native halves of the combining internal calls.
void CombineMeshesFromRecords(Mesh& self, const uint8_t* records, size_t count, bool mergeSubMeshes, bool useMatrices, bool hasLightmapData);
// A new mesh holding the instances' vertices, transformed, under meshName; no messages.
Mesh* StaticBatchCombineVertices(const uint8_t* records, size_t count, const char* meshName);
// Writes the instances' indices at their given offsets, one sub-mesh each, then gives up the
// mesh's CPU copy of its vertices (keeping the indices) and uploads it.
void StaticBatchCombineIndices(const uint8_t* records, size_t count, Mesh& mesh);
