// RenderNode: one renderer prepared for drawing, written in place by extraction jobs into a queue's
// pre-sized array and copied by the merge; the provider interface every renderer carries; and the
// scene renderer entries and lists that culling reads.
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

#include <atomic>
#include <cstdint>
#include <type_traits>

class InstancedDrawBatch;
class MaterialStateBlock;
class RenderNodeQueue;
struct PagedBumpAllocator;

// Shared per-node property data: reference counted, destroyed through its first virtual operation
// and freed with its own label by the queue's Clear.
class RenderNodeSharedProperties
{
public:
    virtual void Destroy() = 0;
    std::atomic<int32_t> refCount{1};
};

typedef void (*RenderNodeDrawFunction)(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex);

// A run of sorted nodes that share a pass and a batched-draw callback, as the render loops hand it over.
struct RenderNodeBatchPair
{
    int32_t nodeIndex;
    int32_t subMeshIndex;
};
struct RenderNodeBatchState
{
    uint8_t dynamicBatching;
    uint8_t flags[2];
    // The instancing batch the render loops prepared, or null.
    InstancedDrawBatch* instancing;
};
struct RenderNodeBatch
{
    const RenderNodeBatchPair* pairs;
    int32_t count;
    const RenderNodeBatchState* state;
};
typedef void (*RenderNodeBatchedDrawFunction)(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels);
typedef void (*RenderNodeCleanupFunction)(RenderNodeQueue& queue, uint32_t nodeIndex);

struct RenderNodeMaterial
{
    // One reference held by the node.
    MaterialStateBlock* state;
    int32_t materialInstanceID;
};

struct RenderNodeCallbacks
{
    RenderNodeDrawFunction draw;
    RenderNodeDrawFunction drawMotionVectors;
    RenderNodeBatchedDrawFunction drawBatched;
    RenderNodeCleanupFunction cleanup;
};

struct RenderNode
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    int32_t transformType;
    // The layer, or for custom-draw nodes their render queue.
    int32_t layer;
    int32_t customDraw;
    uint32_t flags;
    uint8_t motionFlags;
    uint8_t rendererType;
    uint16_t firstSubMesh;
    uint16_t subMeshCount;
    uint16_t materialCount;
    // Sub-meshes of the mesh's combined static batch the node draws; 0 when not statically batched.
    uint16_t staticBatchSubMeshCount;
    // From the extraction job's pages; each entry holds a reference.
    RenderNodeMaterial* materials;
    RenderNodeSharedProperties* sharedProperties;
    int32_t rendererInstanceID;
    uint32_t meshRenderID;
    float lodFade;
    void* userData;
    RenderNodeCallbacks callbacks;
};

// Jobs write nodes in place into a pre-sized array and the merge copies them to fill holes: the
// node must be a plain record.
static_assert(std::is_trivially_copyable<RenderNode>::value, "RenderNode is copied bytewise between job ranges");


// What extraction hands a provider: where to write and from which pages to take per-node data.
struct RenderNodeRequest
{
    class RenderNodeProvider* provider;
    float lodFade;
    int32_t nodeIndex;
    PagedBumpAllocator* allocator;
};

// The interface every renderer carries: its type (0..63; extraction groups by it) and how it turns
// into a node.
class RenderNodeProvider
{
public:
    explicit RenderNodeProvider(uint8_t rendererType) : m_RendererTypeByte(rendererType & 0x3F) {}
    virtual ~RenderNodeProvider() {}

    // The index written, or -1 when the renderer produces no node.
    virtual int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) = 0;
    // Main-thread work before AddAsRenderNode for providers extracted outside the jobs.
    virtual void PrepareRenderNode() {}

    uint8_t GetRendererType() const { return m_RendererTypeByte & 0x3F; }

protected:
    uint8_t m_RendererTypeByte;
};

// One scene renderer entry.
struct SceneRendererEntry
{
    RenderNodeProvider* provider;
    uint16_t lodDataIndex;
    uint8_t lodMask;
    uint8_t dynamicOccludee;
    // Bit 0 enabled; the two highest bits mark entries that occlusion results drop.
    uint8_t flags;
    uint8_t layer;
    uint16_t padding;
    // Low 28 bits the LOD group index; bit 29 an entry the default deferral skips.
    uint32_t lodGroupWord;
};

enum : uint32_t
{
    kSceneRendererLODGroupMask = (1u << 28) - 1,
    kSceneRendererSkipDeferral = 1u << 29,
};
enum : uint8_t
{
    kSceneRendererEnabled = 1,
    kSceneRendererOcclusionDropBits = 0xC0,
};

// {bounds, entries, count}: one of the five lists culling walks.
struct RendererList
{
    const AABB* bounds;
    const SceneRendererEntry* entries;
    int32_t count;
};

// Indices into a renderer list; the caller provides room for the list's count.
struct VisibleList
{
    int32_t* indices;
    int32_t count;
    uintptr_t extra;

    // Appends more's indices and sorts the whole list ascending.
    void AppendAndSort(const VisibleList& more);
};

inline constexpr int kRendererListCount = 5;
