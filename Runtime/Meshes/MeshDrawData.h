// MeshDrawData: the record a mesh render node carries from extraction to the end of the frame. It
// holds one reference on the mesh's shared data and GPU buffer record (and on a second mesh's that
// supplies more vertex streams), so the node draws what was extracted even when the mesh changes or
// goes away meanwhile. The draw set-ups turn it into streams and a range for the device; they live
// with the renderers' drawing (Runtime/Graphics/Drawing/MeshDrawDataSetup.cpp), above the device.
#pragma once

#include "Runtime/Meshes/Mesh.h"

#include <cstdint>

struct DrawBuffersRange;
class GfxBuffer;
class GfxDevice;

struct MeshDrawData
{
    SharedMeshData* meshData;
    SharedMeshData* extraStreamsMeshData;
    MeshGpuBuffers* meshBuffers;
    MeshGpuBuffers* extraStreamsMeshBuffers;
    // The renderer's instance id, or 0.
    int32_t ownerID;
    // A vertex buffer in place of the mesh's first stream (skinned output), and one more stream
    // appended on request.
    GfxBuffer* stream0Override;
    GfxBuffer* extraStream;

    // Takes one reference on each of the mesh's records (and the extra-streams mesh's when given).
    static void Init(MeshDrawData& record, Mesh& mesh, Mesh* extraStreamsMesh, int32_t ownerID, GfxBuffer* stream0Override,
        GfxBuffer* extraStream);
    // Drops the references Init took; the last one frees a record.
    static void Release(MeshDrawData& record);

    // The streams of the record for the requested channels (keep: append after the caller's index
    // buffer and streams, look no declaration up; useExtraStream: append the extra stream as normals).
    static bool SetupVertexStreams(const MeshDrawData& record, uint32_t channels, MeshBuffers& streams, bool keep, bool useExtraStream);
    // The streams and the draw range of one sub-mesh (index clamped to the last).
    static bool SetupDraw(const MeshDrawData& record, uint32_t channels, int32_t subMeshIndex, MeshBuffers& streams,
        DrawBuffersRange& range, bool keep);
    // The draw range of one sub-mesh alone (index clamped to the last), for callers that set up
    // their streams themselves.
    static bool SetupSubMeshRange(const MeshDrawData& record, int32_t subMeshIndex, DrawBuffersRange& range);
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(MeshDrawData) == 28, "seven words");
#endif

class RenderNodeQueue;
// The cleanup callback of nodes whose custom draw data is a MeshDrawData: drops its references.
void MeshNodeCleanupCallback(RenderNodeQueue& queue, uint32_t nodeIndex);

// "vertex", "normal", "color", "texcoord", "texcoord1".."texcoord3", "tangent" (any case) give
// 0..7; any other name -1.
int32_t GetShaderChannelIndexFromName(const char* name);

// The format of the extra stream (normals in a stream of their own).
VertexFormat* GetMeshExtraStreamVertexFormat();
