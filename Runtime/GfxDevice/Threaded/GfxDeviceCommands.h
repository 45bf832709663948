// The device command stream: command ids and the fixed units of their payloads. A command is its
// 32-bit id (a unit of its own) followed by its payload units; a unit never straddles the end of a
// ring, so the division into units is part of the format and both sides use the structs below.
// Record and address cells are pointer-sized (one word on the product's i386 build).
#pragma once

#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Threads/StreamRingBuffer.h"

#include <cstdint>
#include <cstring>

enum GfxCommand : uint32_t
{
    kGfxCmdFirst = 10001,
    kGfxCmdInvalidateState = 10001,
    kGfxCmdSetMaxQueuedFrames = 10002,
    kGfxCmdClear = 10003,
    kGfxCmdSetInvertCulling = 10004,
    kGfxCmdSetForcedCullMode = 10005,
    kGfxCmdSetInvertProjectionMatrix = 10006,
    kGfxCmdRenderTargetBarrier = 10007,
    kGfxCmdCreateBlendState = 10008,
    kGfxCmdCreateDepthState = 10009,
    kGfxCmdCreateStencilState = 10010,
    kGfxCmdCreateRasterState = 10011,
    kGfxCmdSetBlendState = 10012,
    kGfxCmdSetDepthState = 10013,
    kGfxCmdSetStencilState = 10014,
    kGfxCmdSetRasterState = 10015,
    kGfxCmdSetSRGBWrite = 10016,
    kGfxCmdSetWorldMatrix = 10017,
    kGfxCmdSetViewMatrix = 10018,
    kGfxCmdSetProjectionMatrix = 10019,
    kGfxCmdUpdateViewProjectionMatrix = 10020,
    kGfxCmdSetNegativeScaleWinding = 10026,
    kGfxCmdSetViewport = 10027,
    kGfxCmdSetScissorRect = 10030,
    kGfxCmdDisableScissor = 10031,
    kGfxCmdSetTextures = 10032,
    kGfxCmdSetSamplers = 10033,
    kGfxCmdSetTextureParams = 10034,
    kGfxCmdSetShaderPropertiesCopied = 10035,
    kGfxCmdSetShaderPropertiesShared = 10036,
    kGfxCmdSetShaders = 10037,
    kGfxCmdDestroySubProgram = 10038,
    kGfxCmdUpdateConstantBuffer = 10039,
    kGfxCmdRemapConstantBuffers = 10040,
    kGfxCmdUpdateConstantBuffersAfterJob = 10041,
    kGfxCmdEndGeometryJobFrame = 10043,
    kGfxCmdEndGeometryJob = 10044,
    kGfxCmdScheduleGeometryJobs = 10045,
    kGfxCmdScheduleDynamicGeometryJobs = 10046,
    kGfxCmdBeginDynamicBatching = 10048,
    kGfxCmdDynamicBatchMesh = 10049,
    kGfxCmdEndDynamicBatching = 10050,
    kGfxCmdAddSetPassCall = 10051,
    kGfxCmdCreateSkinBoneBuffer = 10055,
    kGfxCmdDeleteSkinBoneBuffer = 10056,
    kGfxCmdCreateColorRenderSurfacePlatform = 10060,
    kGfxCmdCreateDepthRenderSurfacePlatform = 10061,
    kGfxCmdHintColorSurfaceReleased = 10062,
    kGfxCmdHintDepthSurfaceReleased = 10063,
    kGfxCmdHintColorSurfaceAcquired = 10064,
    kGfxCmdHintDepthSurfaceAcquired = 10065,
    kGfxCmdSetSurfaceDynamicallyScalable = 10066,
    kGfxCmdAliasRenderSurfacePlatform = 10067,
    kGfxCmdDestroyRenderSurfacePlatform = 10068,
    kGfxCmdReleaseNativeSurfaceHint = 10069,
    kGfxCmdDiscardSurfaceContents = 10070,
    kGfxCmdSetRenderTargets = 10071,
    kGfxCmdResolveColorSurface = 10072,
    kGfxCmdResolveDepthIntoTexture = 10073,
    kGfxCmdSetBackBufferColorDepthSurface = 10074,
    kGfxCmdSetSurfaceResolveHint = 10075,
    kGfxCmdGenerateMips = 10076,
    kGfxCmdRegisterNativeTexture = 10077,
    kGfxCmdUnregisterNativeTexture = 10078,
    kGfxCmdUploadTexture2D = 10079,
    kGfxCmdUploadTextureSubData2D = 10080,
    kGfxCmdUploadTextureCube = 10081,
    kGfxCmdUploadTexture3D = 10082,
    kGfxCmdUploadTexture2DArray = 10083,
    kGfxCmdUploadTextureCubeArray = 10084,
    kGfxCmdDeleteTexture = 10085,
    kGfxCmdQueryTextureAllocation = 10086,
    kGfxCmdUpdateTextureData = 10087,
    kGfxCmdCopyTextureFull = 10088,
    kGfxCmdCopyTextureSlice = 10089,
    kGfxCmdCopyTextureRegion = 10090,
    kGfxCmdBeginFrame = 10091,
    kGfxCmdEndFrame = 10092,
    kGfxCmdPresentFrame = 10093,
    kGfxCmdFlush = 10095,
    kGfxCmdFinishRendering = 10096,
    kGfxCmdInsertCPUFence = 10097,
    kGfxCmdImmediateVertex = 10098,
    kGfxCmdImmediateNormal = 10099,
    kGfxCmdImmediateColor = 10100,
    kGfxCmdImmediateTexCoordAll = 10101,
    kGfxCmdImmediateTexCoord = 10102,
    kGfxCmdImmediateBegin = 10103,
    kGfxCmdImmediateEnd = 10104,
    kGfxCmdCaptureScreenshot = 10105,
    kGfxCmdReadPixels = 10106,
    kGfxCmdSetActiveContext = 10108,
    kGfxCmdResetFrameStats = 10109,
    kGfxCmdBeginFrameStats = 10110,
    kGfxCmdEndFrameStats = 10111,
    kGfxCmdSaveFrameStats = 10112,
    kGfxCmdRestoreFrameStats = 10113,
    kGfxCmdSynchronizeFrameStats = 10114,
    kGfxCmdSetGlobalDepthBias = 10115,
    kGfxCmdSetWireframe = 10116,
    kGfxCmdQuit = 10117,
    kGfxCmdCreateBuffer = 10118,
    kGfxCmdDeleteBuffer = 10119,
    kGfxCmdUpdateBuffer = 10120,
    kGfxCmdWriteBuffer = 10121,
    kGfxCmdDrawBuffers = 10123,
    kGfxCmdDrawBuffersIndirect = 10124,
    kGfxCmdDynamicGeometryChunk = 10125,
    kGfxCmdDynamicGeometryDraw = 10126,
    kGfxCmdNewDynamicGeometryFrame = 10127,
    kGfxCmdCallDisplayList = 10128,
    kGfxCmdEndDisplayList = 10129,
    kGfxCmdAllocRenderSurface = 10138,
    kGfxCmdCopyRenderSurfaceDesc = 10139,
    kGfxCmdDeallocRenderSurface = 10140,
    kGfxCmdReleaseDeviceFromCurrentThread = 10141,
    kGfxCmdAcquireDeviceOnCurrentThread = 10142,
    kGfxCmdIssuePluginCustomTextureUpdate = 10153,
    kGfxCmdInsertCallbackKind6 = 10154,
    kGfxCmdInsertCallbackWithData = 10155,
    kGfxCmdIssuePluginEvent = 10156,
    kGfxCmdSetComputeBufferData = 10157,
    kGfxCmdGetComputeBufferData = 10158,
    kGfxCmdSetComputeBufferCounterValue = 10159,
    kGfxCmdCopyComputeBufferCount = 10160,
    kGfxCmdSetRandomWriteTargetTexture = 10161,
    kGfxCmdSetRandomWriteTargetBuffer = 10162,
    kGfxCmdClearRandomWriteTargets = 10163,
    kGfxCmdCreateComputeProgram = 10164,
    kGfxCmdDestroyComputeProgram = 10165,
    kGfxCmdResolveComputeProgramResources = 10166,
    kGfxCmdCreateComputeConstantBuffers = 10167,
    kGfxCmdDestroyComputeConstantBuffers = 10168,
    kGfxCmdUpdateComputeConstantBuffers = 10169,
    kGfxCmdSetActiveComputeProgram = 10170,
    kGfxCmdUpdateComputeResources = 10171,
    kGfxCmdDispatchComputeProgram = 10172,
    kGfxCmdDispatchComputeProgramIndirect = 10173,
    kGfxCmdDrawProcedural = 10174,
    kGfxCmdDrawProceduralIndirect = 10175,
    kGfxCmdDrawProceduralIndexed = 10176,
    kGfxCmdDrawProceduralIndexedIndirect = 10177,
    kGfxCmdDestroyGpuProgram = 10179,
    kGfxCmdSetStereoTarget = 10180,
    kGfxCmdDiscardDepthBuffer = 10181,
    kGfxCmdSetStereoMode = 10182,
    kGfxCmdSendVRDeviceEvent = 10183,
    kGfxCmdBeginRenderPass = 10184,
    kGfxCmdNextSubPass = 10185,
    kGfxCmdEndRenderPass = 10186,
    kGfxCmdExecuteStream = 10187,
    kGfxCmdReleaseClientDevice = 10188,
    kGfxCmdCreatePendingGpuPrograms = 10189,
    kGfxCmdSetTextureName = 10190,
    kGfxCmdSetRenderSurfaceName = 10191,
    kGfxCmdSetBufferName = 10192,
    kGfxCmdSetComputeProgramName = 10194,
    kGfxCmdSetActiveDisplay = 10195,
    kGfxCmdAsyncResourceUploadTimeSlice = 10196,
    kGfxCmdSyncAsyncResourceUpload = 10197,
    kGfxCmdComputeHint = 10198,
    kGfxCmdCreateGPUFence = 10199,
    kGfxCmdWaitOnGPUFence = 10200,
    // A compute program's loose uniform: program cell ; uniform record (6 words) ; byte count ;
    // the data (a data block of that size). Beyond the others, so no older id changes meaning.
    kGfxCmdSetComputeUniform = 10201,
    // GPU timer queries (query records are client cells holding the backend's query).
    kGfxCmdCreateTimerQuery = 10202,
    kGfxCmdDeleteTimerQuery = 10203,
    kGfxCmdMeasureTimerQuery = 10204,
    kGfxCmdGetTimerQueryElapsed = 10205,
    kGfxCmdBeginTimerQueries = 10206,
    kGfxCmdEndTimerQueries = 10207,
    // Dynamic resolution: the settings (two floats and the vSyncCount) ; surface record, two floats.
    kGfxCmdApplyDynamicResolutionSettings = 10208,
    kGfxCmdResizeDynamicRenderSurface = 10209,
    kGfxCmdLast = 10209,
};

// The most entries one compute constant-buffer update or one resource list carries.
inline constexpr int32_t kGfxMaxComputeListEntries = 16;

// Large data travels in pieces of this size (each piece a unit of its own).
inline constexpr uint32_t kGfxStreamPieceSize = 4096;
// A constant-buffer remap list entry: {name id, size in bytes}.
inline constexpr uint32_t kConstantBufferPairBytes = 2 * sizeof(int32_t);

// Payload units: packed to 4 bytes so that a unit is a run of words on every build.
#pragma pack(push, 4)
struct GfxCmdClearUnit
{
    uint32_t clearFlags;
    float color[4];
    float depth;
    int32_t stencil;
};
struct GfxCmdPresentUnit
{
    uint32_t signal; // low byte
    int32_t value;
    int32_t presentCount;
};
struct GfxCmdUploadTexture2DUnit
{
    TextureID textureID;
    int32_t dimension;
    int32_t size;
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
    int32_t reserved;
};
struct GfxCmdUploadTextureSubData2DUnit
{
    TextureID textureID;
    int32_t size;
    int32_t mipLevel;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t format;
};
struct GfxCmdUploadTextureCubeUnit
{
    TextureID textureID;
    int32_t faceDataSize;
    int32_t size;
    int32_t format;
    int32_t mipCount;
    int32_t reserved;
    uint32_t uploadFlags;
};
struct GfxCmdUploadTexture3DUnit
{
    TextureID textureID;
    int32_t size;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
};
struct GfxCmdDrawBuffersUnit
{
    void* indexBuffer;
    int32_t indexSize;
    int32_t streamCount;
    int32_t rangeCount;
    void* declaration;
    uint32_t channelMask;
};
struct GfxCmdStreamEntry
{
    void* buffer;
    uint32_t stride;
};
struct GfxCmdUpdateBufferUnit
{
    void* buffer;
    uint32_t updateFlags;
    uint32_t hasData;
};
struct GfxCmdWriteBufferUnit
{
    void* buffer;
    uint32_t offset;
    uint32_t size;
};
struct GfxCmdCaptureScreenshotUnit
{
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    void* pixels;
    void* result;
};
struct GfxCmdReadPixelsUnit
{
    RectInt rect;
    void* destination;
    int32_t destinationBytes;
    void* result;
};
struct GfxCmdSetTexturesUnit
{
    int32_t stage;
    int32_t count;
};
struct GfxCmdDrawProceduralUnit
{
    int32_t topology;
    int32_t vertexCount;
    int32_t instanceCount;
};
struct GfxCmdSurfaceValueUnit
{
    void* surface;
    int32_t value;
};
struct GfxCmdSurfacePairUnit
{
    void* first;
    void* second;
};
struct GfxCmdUploadTexture2DArrayUnit
{
    TextureID textureID;
    int32_t sliceSize;
    int32_t width;
    int32_t height;
    int32_t sliceCount;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
};
// Cube faces are square: the one edge stands for width and height.
struct GfxCmdUploadTextureCubeArrayUnit
{
    TextureID textureID;
    int32_t faceSize;
    int32_t edge;
    int32_t cubeCount;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
};
struct GfxCmdCopyTextureSliceUnit
{
    TextureID source;
    int32_t sourceElement;
    int32_t sourceMip;
    TextureID destination;
    int32_t destinationElement;
    int32_t destinationMip;
    int32_t reserved[2];
};
struct GfxCmdCopyTextureRegionUnit
{
    TextureID source;
    int32_t sourceElement;
    int32_t sourceMip;
    int32_t sourceX;
    int32_t sourceY;
    int32_t width;
    int32_t height;
    TextureID destination;
    int32_t destinationElement;
    int32_t destinationMip;
    int32_t destinationX;
    int32_t destinationY;
    int32_t reserved[2];
};
struct GfxCmdRegisterNativeTextureUnit
{
    TextureID textureID;
    void* nativeTexture;
    int32_t dimension;
};
struct GfxCmdImmediateVectorUnit
{
    float x;
    float y;
    float z;
};
struct GfxCmdImmediateTexCoordUnit
{
    int32_t unit;
    float x;
    float y;
    float z;
};
struct GfxCmdDrawBuffersIndirectUnit
{
    void* indexBuffer;
    int32_t streamCount;
    void* declaration;
    uint32_t unused;
    int32_t topology;
    void* arguments;
    uint32_t argumentsOffset;
};
struct GfxCmdBeginDynamicBatchingUnit
{
    uint32_t channelMask;
    uint32_t formatChannels;
    int32_t vertexStride;
    void* declaration; // client declaration record
    int32_t maxVertices;
    int32_t maxIndices;
    int32_t topology;
};
// The caller's matrix and source record by value, then its arguments. The source's data pointer
// and the index pointer are the caller's and only say where the bytes came from: the vertex
// range each stream holds and the indices follow as data blocks (GfxDynamicBatchMeshBlocks), so
// the render thread never reads mesh memory the caller may have changed or freed by then.
struct GfxCmdDynamicBatchMeshUnit
{
    Matrix4x4f toWorld;
    DynamicBatchSource source;
    int32_t firstVertex;
    int32_t vertexCount;
    const void* indices;
    int32_t indexCount;
    uint32_t transformFlags;
    uint32_t word;
};
struct GfxCmdDynamicGeometryChunkUnit
{
    uint32_t vertexStride;
    uint32_t indexStride;
    uint32_t vertexCount;
    uint32_t indexCount;
    int32_t topology;
    DynamicGeometryChunk chunk;
};
struct GfxCmdDynamicGeometryDrawUnit
{
    uint32_t channelMask;
    uint32_t formatChannels;
    void* declaration;
    DynamicGeometryChunk chunk;
    int32_t rangeCount;
};
// Followed by count geometry job requests (their output cells unused: the render thread gives
// each job an output record of its own).
struct GfxCmdScheduleGeometryJobsUnit
{
    JobFunction function;
    int32_t count;
};
// Requests by address when the combine function owns them, else count requests follow as a
// data block. The chunk is the caller's handle; the render thread's copy receives the chunk.
struct GfxCmdScheduleDynamicGeometryJobsUnit
{
    JobForEachFunction function;
    JobFunction combine;
    GeometryJobsScheduledCallback done;
    int32_t count;
    DynamicGeometryJobRequest* requests;
    int32_t topology;
    DynamicGeometryChunk chunk;
};
// Answer-back: the tile size goes to the result address.
struct GfxCmdQueryTextureAllocationUnit
{
    TextureID textureID;
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t mipCount;
    void* result;
};
// Followed by the tile's bytes (a data block of size bytes) when hasData is 1 and size is not 0.
struct GfxCmdUpdateTextureDataUnit
{
    TextureID textureID;
    int32_t tileX;
    int32_t tileY;
    int32_t mipLevel;
    int32_t size;
    int32_t rowBytes;
    uint32_t hasData;
};
// Answer-back: the elapsed time goes to the result address.
struct GfxCmdGetTimerQueryElapsedUnit
{
    void* query;
    uint32_t flags;
    void* result;
};
struct GfxCmdWordPairUnit
{
    int32_t first;
    int32_t second;
};
struct GfxCmdUpdateConstantBufferUnit
{
    int32_t bufferID;
    int32_t bindIndex;
    int32_t size;
};
// Followed, for each stage with a program in stage order, by the size of its prepared values and
// the values themselves (a data block of that size).
struct GfxCmdSetShadersUnit
{
    void* programs[kShaderStageCount];
    void* parameters[kShaderStageCount];
};
#pragma pack(pop)

#if KAVRI_I386_LAYOUT
static_assert(sizeof(GfxCmdClearUnit) == 28, "clear: flags, colour, depth, stencil");
static_assert(sizeof(GfxCmdPresentUnit) == 12, "present: signal, value, present count");
static_assert(sizeof(GfxCmdUploadTexture2DUnit) == 36, "2D upload: nine words");
static_assert(sizeof(GfxCmdUploadTextureSubData2DUnit) == 32, "partial upload: eight words");
static_assert(sizeof(GfxCmdUploadTextureCubeUnit) == 28, "cube upload: seven words");
static_assert(sizeof(GfxCmdUploadTexture3DUnit) == 32, "3D upload: eight words");
static_assert(sizeof(GfxCmdDrawBuffersUnit) == 24, "draw: six words");
static_assert(sizeof(GfxCmdStreamEntry) == 8, "stream entry: buffer record, stride");
static_assert(sizeof(GfxCmdUpdateBufferUnit) == 12, "buffer update: record, flags, has-data");
static_assert(sizeof(GfxCmdWriteBufferUnit) == 12, "buffer write: record, offset, size");
static_assert(sizeof(GfxCmdCaptureScreenshotUnit) == 24, "screenshot: six words");
static_assert(sizeof(RectInt) == 16, "rectangles are four words");
static_assert(sizeof(Matrix4x4f) == 64, "matrices are 16 floats");
static_assert(sizeof(DrawBuffersRange) == 32, "draw ranges are eight words");
static_assert(sizeof(GfxCmdSurfaceValueUnit) == 8, "surface and value: two words");
static_assert(sizeof(GfxCmdSurfacePairUnit) == 8, "two surface records");
static_assert(sizeof(GfxCmdUploadTexture2DArrayUnit) == 32, "2D array upload: eight words");
static_assert(sizeof(GfxCmdUploadTextureCubeArrayUnit) == 28, "cube array upload: seven words");
static_assert(sizeof(GfxCmdCopyTextureSliceUnit) == 32, "slice copy: eight words");
static_assert(sizeof(GfxCmdCopyTextureRegionUnit) == 56, "region copy: fourteen words");
static_assert(sizeof(GfxCmdRegisterNativeTextureUnit) == 12, "native texture: id, texture, dimension");
static_assert(sizeof(GfxCmdImmediateTexCoordUnit) == 16, "immediate texture coordinate: unit and three floats");
static_assert(sizeof(GfxCmdDrawBuffersIndirectUnit) == 28, "indirect draw: seven words");
static_assert(sizeof(GfxCmdDynamicGeometryChunkUnit) == 36, "dynamic chunk: five words and the chunk record");
static_assert(sizeof(GfxCmdDynamicGeometryDrawUnit) == 32, "dynamic draw: three words, the chunk record, range count");
static_assert(sizeof(GfxCmdUpdateConstantBufferUnit) == 12, "constant buffer update: id, bind index, size");
static_assert(sizeof(GfxCmdBeginDynamicBatchingUnit) == 28, "begin batching: seven words");
static_assert(sizeof(GfxCmdDynamicBatchMeshUnit) == 180, "batch mesh: matrix, 23-word source, six words");
static_assert(sizeof(GfxCmdSetShadersUnit) == 48, "set shaders: six programs, six parameter records");
static_assert(sizeof(GeometryJobRequest) == 32, "geometry job entries are eight words");
static_assert(sizeof(GfxCmdScheduleGeometryJobsUnit) == 8, "geometry jobs: function, count");
static_assert(sizeof(GfxCmdScheduleDynamicGeometryJobsUnit) == 40, "dynamic geometry jobs: six words and the chunk record");
static_assert(sizeof(GfxCmdQueryTextureAllocationUnit) == 24, "texture allocation: five words and the result address");
static_assert(sizeof(GfxCmdUpdateTextureDataUnit) == 28, "texture data: six words and the has-data word");
static_assert(sizeof(GfxCmdGetTimerQueryElapsedUnit) == 12, "timer query answer: query, flags, result address");
#endif

inline uint32_t GfxStreamAlign4(uint32_t size)
{
    return (size + 3u) & ~3u;
}

// One unit holding a copy of value (any trivially copyable type, padded to a multiple of 4).
template<typename T>
inline void WriteGfxUnit(StreamRingBuffer& stream, const T& value)
{
    void* p = stream.WriteReserve(GfxStreamAlign4(sizeof(T)), 4);
    if (p != nullptr)
        std::memcpy(p, &value, sizeof(T));
}

// Reads a unit written by WriteGfxUnit into a copy (units are only 4-byte aligned in the ring).
template<typename T>
inline T ReadGfxUnit(StreamRingBuffer& stream)
{
    T value;
    const void* p = stream.ReadAcquire(GfxStreamAlign4(sizeof(T)), 4);
    // Units hold plain words whatever member initialisers the type has.
    if (p != nullptr)
        std::memcpy(static_cast<void*>(&value), p, sizeof(T));
    else
        std::memset(static_cast<void*>(&value), 0, sizeof(T));
    return value;
}

// Whether a data block of this size travels in pieces: only through a stream of fixed capacity,
// a ring (above half of it) or a chain of blocks (above one piece); never in a recording.
bool GfxStreamUsesLargeForm(const StreamRingBuffer& stream, uint32_t size);

// The bytes of one batched mesh that travel after its unit: per vertex stream the run from the
// first vertex that the source's channels in that stream cover (0 for a stream without channels),
// then the indices. Computed alike on both sides from the unit alone.
struct GfxDynamicBatchMeshBlocks
{
    uint32_t streamStart[kMaxVertexStreams]; // offset of the run in the source's data
    uint32_t streamBytes[kMaxVertexStreams];
    uint32_t indexBytes;
    bool valid; // false: sizes beyond 32 bits, the mesh is not sent
};
GfxDynamicBatchMeshBlocks GetDynamicBatchMeshBlocks(const DynamicBatchSource& source, int32_t firstVertex, int32_t vertexCount,
    int32_t indexCount);

inline void WriteGfxCommand(StreamRingBuffer& stream, GfxCommand command)
{
    WriteGfxUnit<uint32_t>(stream, command);
}
