// The internal calls of KavriEngine.Mesh: creation, channel presence, the sub-mesh accessors and
// count, the device buffers, blend shapes, bone weights and bind poses, and the vertex positions;
// and those of KavriEngine.MeshFilter and KavriEngine.MeshRenderer.
// Every call on a managed mesh without a native one raises the null-object exception first; bad
// indices and array lengths raise argument exceptions.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Mono/ScriptingString.h"

#include <cstdint>

// The registrar of the core table's MeshRenderer group, which carries the Mesh class's calls
// (installed by static registration).
void RegisterMeshBindings();

void Mesh_Internal_Create(MonoObject* self);
// KavriEngine.MeshFilter: the shared mesh and the filter's own.
MonoObject* MeshFilter_get_sharedMesh(MonoObject* self);
void MeshFilter_set_sharedMesh(MonoObject* self, MonoObject* mesh);
MonoObject* MeshFilter_get_mesh(MonoObject* self);
void MeshFilter_set_mesh(MonoObject* self, MonoObject* mesh);
// KavriEngine.MeshRenderer: the mesh whose vertex streams are drawn with the filter's.
MonoObject* MeshRenderer_get_additionalVertexStreams(MonoObject* self);
void MeshRenderer_set_additionalVertexStreams(MonoObject* self, MonoObject* mesh);
MonoObject* Mesh_FromInstanceID(int32_t instanceID);
void Mesh_PrintErrorCantAccessChannel(MonoObject* self, int32_t channel);
bool Mesh_HasChannel(MonoObject* self, int32_t channel);
int32_t Mesh_GetTopologyImpl(MonoObject* self, int32_t subMesh);
uint32_t Mesh_GetIndexStartImpl(MonoObject* self, int32_t subMesh);
uint32_t Mesh_GetIndexCountImpl(MonoObject* self, int32_t subMesh);
uint32_t Mesh_GetBaseVertexImpl(MonoObject* self, int32_t subMesh);
int32_t Mesh_get_subMeshCount(MonoObject* self);
void Mesh_set_subMeshCount(MonoObject* self, int32_t count);
int32_t Mesh_get_vertexBufferCount(MonoObject* self);
void* Mesh_GetNativeVertexBufferPtr(MonoObject* self, int32_t index);
void* Mesh_GetNativeIndexBufferPtr(MonoObject* self);
int32_t Mesh_get_vertexCount(MonoObject* self);
MonoArray* Mesh_GetVerticesImpl(MonoObject* self);
void Mesh_SetVerticesImpl(MonoObject* self, MonoArray* vertices);
bool Mesh_get_isReadable(MonoObject* self);
MonoArray* Mesh_GetNormalsImpl(MonoObject* self);
void Mesh_SetNormalsImpl(MonoObject* self, MonoArray* values);
MonoArray* Mesh_GetTangentsImpl(MonoObject* self);
void Mesh_SetTangentsImpl(MonoObject* self, MonoArray* values);
MonoArray* Mesh_GetColorsImpl(MonoObject* self);
void Mesh_SetColorsImpl(MonoObject* self, MonoArray* values);
MonoArray* Mesh_GetColors32Impl(MonoObject* self);
void Mesh_SetColors32Impl(MonoObject* self, MonoArray* values);
MonoArray* Mesh_GetUVImpl(MonoObject* self, int32_t uvIndex);
void Mesh_SetUVImpl(MonoObject* self, int32_t uvIndex, MonoArray* values);
// Sub-mesh -1 gives the triangles of every sub-mesh; base vertices are added when asked.
MonoArray* Mesh_GetTrianglesImpl(MonoObject* self, int32_t subMesh, bool applyBaseVertex);
MonoArray* Mesh_GetIndicesImpl(MonoObject* self, int32_t subMesh, bool applyBaseVertex);
// Into the script's array from element 0; a shorter array raises and receives nothing.
void Mesh_GetTrianglesNonAllocImpl(MonoObject* self, MonoArray* values, int32_t subMesh, bool applyBaseVertex);
void Mesh_GetIndicesNonAllocImpl(MonoObject* self, MonoArray* values, int32_t subMesh, bool applyBaseVertex);
// Sub-mesh -1 leaves the mesh one sub-mesh holding the indices.
void Mesh_SetIndicesImpl(
    MonoObject* self, int32_t subMesh, int32_t topology, MonoArray* indices, int32_t count, bool calculateBounds, int32_t baseVertex);
// Channel arrays by shader channel: Vector2-4 by the component count, colours as Color or Color32.
MonoArray* Mesh_GetAllocArrayFromChannelImpl(MonoObject* self, int32_t channel, bool asColor32, int32_t dimension);
void Mesh_GetArrayFromChannelImpl(MonoObject* self, int32_t channel, bool asColor32, int32_t dimension, MonoArray* values);
void Mesh_SetArrayForChannelImpl(MonoObject* self, int32_t channel, bool asColor32, int32_t dimension, MonoArray* values, int32_t count);
void Mesh_SetTrianglesImpl(MonoObject* self, MonoArray* triangles, int32_t subMesh, bool calculateBounds, int32_t baseVertex);
void Mesh_RecalculateBounds(MonoObject* self);
void Mesh_RecalculateNormalsImpl(MonoObject* self);
void Mesh_RecalculateTangentsImpl(MonoObject* self);
void Mesh_UploadMeshDataImpl(MonoObject* self, bool markNoLongerReadable);
void Mesh_ClearImpl(MonoObject* self, bool keepVertexLayout);
int32_t Mesh_get_blendShapeCount(MonoObject* self);
void Mesh_ClearBlendShapes(MonoObject* self);
int32_t Mesh_GetBlendShapeIndex(MonoObject* self, ScriptingStringPtr name);
ScriptingStringPtr Mesh_GetBlendShapeName(MonoObject* self, int32_t shapeIndex);
int32_t Mesh_GetBlendShapeFrameCount(MonoObject* self, int32_t shapeIndex);
float Mesh_GetBlendShapeFrameWeight(MonoObject* self, int32_t shapeIndex, int32_t frameIndex);
void Mesh_GetBlendShapeFrameVertices(
    MonoObject* self, int32_t shapeIndex, int32_t frameIndex, MonoArray* deltaVertices, MonoArray* deltaNormals, MonoArray* deltaTangents);
void Mesh_AddBlendShapeFrame(
    MonoObject* self, ScriptingStringPtr name, float frameWeight, MonoArray* deltaVertices, MonoArray* deltaNormals, MonoArray* deltaTangents);
int32_t Mesh_GetBoneWeightCount(MonoObject* self);
MonoArray* Mesh_get_boneWeights(MonoObject* self);
void Mesh_GetBoneWeightsNonAllocImpl(MonoObject* self, MonoArray* weights);
void Mesh_set_boneWeights(MonoObject* self, MonoArray* weights);
MonoArray* Mesh_get_bindposes(MonoObject* self);
void Mesh_GetBindposesNonAllocImpl(MonoObject* self, MonoArray* poses);
void Mesh_set_bindposes(MonoObject* self, MonoArray* poses);
// Combining: the instances are CombineInstance records (104 bytes) or the static batching helper's
// vertex (108) and index (80) records; a null array raises.
void Mesh_CombineMeshesImpl(MonoObject* self, MonoArray* instances, bool mergeSubMeshes, bool useMatrices, bool hasLightmapData);
MonoObject* StaticBatchingHelper_InternalCombineVertices(MonoArray* instances, ScriptingStringPtr meshName);
void StaticBatchingHelper_InternalCombineIndices(MonoArray* instances, MonoObject* combinedMesh);
