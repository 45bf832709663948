// The native operations behind the scripting Mesh class's internal calls: channel presence and
// the refused-access message, the sub-mesh accessors, the sub-mesh count, the device buffers a
// script may ask for, and the skin and bind-pose copies.
//
// Operations that a script may call with bad arguments fill a MeshScriptCheck instead of
// raising: the binding raises its message as an argument exception. The check holds its text
// inline, so the binding owns nothing when it raises.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class Mesh;
struct BoneWeights4;

struct MeshScriptCheck
{
    bool failed = false;
    char message[160] = {};

    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

inline constexpr const char* kSubMeshCountNegativeMessage = "subMeshCount can't be set to negative value";
inline constexpr const char* kCantAccessChannelMessage =
    "Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import settings)";
inline constexpr const char* kInvalidVertexBufferIndexMessage = "Invalid buffer index - got %i, should be [0,%i)";
// The sub-mesh accessors and the non-allocating copies check what a script hands them.
inline constexpr const char* kSubMeshIndexOutOfRangeMessage = "Sub-mesh index %i is out of range [0,%i)";
inline constexpr const char* kBoneWeightsArrayTooShortMessage = "Bone weights array holds %u elements, the mesh has %u";
inline constexpr const char* kBindposesArrayTooShortMessage = "Bind poses array holds %u elements, the mesh has %u";
inline constexpr const char* kIndexArrayTooShortMessage = "Index array holds %u elements, the mesh gives %u";
inline constexpr const char* kChannelArrayTooShortMessage = "Vertex channel array holds %u elements, the mesh has %u";
inline constexpr const char* kChannelArrayElementMessage = "Vertex channel array elements are %i bytes, channel %i takes %u";
inline constexpr const char* kChannelCountOutOfRangeMessage = "Vertex channel count %i is outside the array's %u elements";
inline constexpr const char* kIndexCountOutOfRangeMessage = "Index count %i is outside the array's %u elements";
inline constexpr const char* kTopologyOutOfRangeMessage = "Mesh topology %i is not one of the mesh topologies";

// Logs the refused access of a channel (0-7) as an error with no object attached.
void PrintErrorCantAccessChannel(const Mesh& mesh, int32_t channel);
// True when the vertex data has the channel; false for anything outside 0-7.
bool MeshHasChannel(const Mesh& mesh, int32_t channel);

enum SubMeshQuery
{
    kSubMeshTopology,
    kSubMeshIndexStart,
    kSubMeshIndexCount,
    kSubMeshBaseVertex,
};
// The sub-mesh's topology, first index (its first byte over the index size), index count or base
// vertex; 0 with the check failed when the index is outside the sub-meshes.
int32_t QuerySubMesh(const Mesh& mesh, int32_t subMesh, SubMeshQuery query, MeshScriptCheck& check);

// A negative count logs the error and changes nothing; otherwise the sub-mesh count is set and
// the bounds recalculated.
void SetSubMeshCountFromScript(Mesh& mesh, int32_t count);

// The triangle list of one sub-mesh, or of every sub-mesh in order when subMesh is -1; a sub-mesh
// outside the mesh or of lines or points logs the mesh's error and gives nothing.
void GetTrianglesForScript(const Mesh& mesh, int32_t subMesh, bool applyBaseVertex, dynamic_array<int32_t>& triangles);
// The sub-mesh's indices in its own topology; a sub-mesh outside the mesh logs and gives nothing.
void GetIndicesForScript(const Mesh& mesh, int32_t subMesh, bool applyBaseVertex, dynamic_array<int32_t>& indices);
// Into a caller's array of capacity elements from element 0; a shorter array fails the check and
// receives nothing.
void CopyIndicesToScript(const dynamic_array<int32_t>& indices, int32_t* destination, uint32_t capacity, MeshScriptCheck& check);
// The first count of the array's arrayLength indices become the sub-mesh's; sub-mesh -1 first
// leaves the mesh exactly one sub-mesh. A count outside the array or an unknown topology fails the
// check with the mesh unchanged; what the mesh refuses itself it logs.
void SetIndicesFromScript(Mesh& mesh, int32_t subMesh, int32_t topology, const int32_t* indices, uint32_t arrayLength, int32_t count,
    bool calculateBounds, int32_t baseVertex, MeshScriptCheck& check);

// One element of a channel as scripts hold it: vertices and normals 3 floats, colours 4 bytes as
// Color32 or else 4 floats, tangents 4 floats, texture coordinates 2-4 floats by the component
// count. Reading, every channel but the colours follows the component count; writing, only the
// texture coordinates do. False (no array, nothing set) for any other channel or count.
struct ScriptChannelElement
{
    uint8_t format;
    uint8_t dimension;
    uint32_t bytes;
};
bool GetScriptChannelElement(int32_t channel, bool asColor32, int32_t dimension, bool forWriting, ScriptChannelElement& element);
// Vertex-count elements of the channel, converted to the element's format (zero without the channel).
void ReadChannelForScript(const Mesh& mesh, int32_t channel, const ScriptChannelElement& element, void* destination);
// Sets the channel from count elements through the mesh's per-channel setters; null clears it.
void WriteChannelFromScript(Mesh& mesh, int32_t channel, const ScriptChannelElement& element, const void* values, uint32_t count);

// The skin's entry count and the copy into a caller's array of capacity elements; a shorter array
// fails the check and receives nothing.
uint32_t GetBoneWeightCount(const Mesh& mesh);
void CopyBoneWeights(const Mesh& mesh, BoneWeights4* destination, uint32_t capacity, MeshScriptCheck& check);
uint32_t GetBindposeCount(const Mesh& mesh);
void CopyBindposes(const Mesh& mesh, Matrix4x4f* destination, uint32_t capacity, MeshScriptCheck& check);

// Device side (Device/MeshScriptingBuffers.cpp). The stream count of the mesh's device buffer set,
// built for all its channels; a stream's and the index buffer's native pointers, null without a
// device or a buffer. An index outside the streams fails the check.
int32_t GetMeshVertexBufferCount(Mesh& mesh);
void* GetMeshNativeVertexBufferPointer(Mesh& mesh, int32_t index, MeshScriptCheck& check);
void* GetMeshNativeIndexBufferPointer(Mesh& mesh);
