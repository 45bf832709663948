// RenderNode: one renderer prepared for drawing, written in place by extraction jobs into a queue's
// pre-sized array and copied by the merge; the provider interface every renderer carries; and the
// scene renderer entries and lists that culling reads.
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>
#include <type_traits>

class InstancedDrawBatch;
class MaterialStateBlock;
class PropertySheet;
class RenderNodeQueue;
struct PagedBumpAllocator;
struct SceneLightingData;

// The renderer type index: the low six bits of a provider's type byte. Each question about a
// range of type indices has one answer here.
enum : uint8_t
{
    kRendererTypeIndexMask = 0x3F,
    kFirstRendererComponentType = 1,
    kLastRendererComponentType = 10,
    kRendererTypeIntermediate = 11,
    // The slots of the update registry and the per-type culling lists.
    kRendererTypeSlotCount = 12,
};

// Whether the type index is that of a renderer component class (MeshRenderer 1 .. SpriteMask 10).
inline bool IsRendererComponentType(uint32_t typeIndex) { return typeIndex >= kFirstRendererComponentType && typeIndex <= kLastRendererComponentType; }

// Shared per-node property data: reference counted, destroyed through its first virtual operation
// and freed with its own label by the queue's Clear.
class RenderNodeSharedProperties
{
public:
    virtual void Destroy() = 0;
    std::atomic<int32_t> refCount{1};
};

typedef void (*RenderNodeDrawFunction)(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex);
struct ShaderPassContext;
// A custom-draw node (custom-draw word 1) keeps this in its draw slot instead: the render loop
// calls it with the current pass state when its queue position reaches the node's queue.
typedef void (*RenderNodeCustomDrawFunction)(const RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& state);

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
    // First: the queue's clear reads it beside the node's references (see RenderNode).
    RenderNodeCleanupFunction cleanup;
    RenderNodeDrawFunction draw;
    RenderNodeDrawFunction drawMotionVectors;
    RenderNodeBatchedDrawFunction drawBatched;
};

// The transform part of a provider, written by its type's update: the frame of the last update
// (-1 before the first), the matrices and the bounds.
struct RendererTransformInfo
{
    int32_t lastUpdateCounter;
    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    AABB worldAABB;
    AABB localAABB;
    int32_t transformType;
};

struct RendererStaticBatchInfo
{
    uint16_t firstSubMesh;
    // 0: not statically batched.
    uint16_t subMeshCount;
};

enum : uint8_t
{
    kProviderReceiveShadowsBit = 0x01,
    kProviderMotionVectorsShift = 2,
    kProviderVisibleBit = 0x10,
    kProviderReflectionProbesShift = 6,
    kProviderCastShadowsShift = 6,
    kProviderDynamicOccludeeBit = 0x04,
};

inline constexpr uint32_t kSortingGroupNone = 0xFFFFF;

// The bits of a render node's flags word the render loops read; the fill leaves the word 0 and the
// renderer kinds set it.
enum : uint32_t
{
    kRenderNodeFlagBatchable = 1u << 0,
    // The request bits: GPU instancing and procedural instancing.
    kRenderNodeFlagInstancing = 1u << 1,
    kRenderNodeFlagProceduralInstancing = 1u << 2,
    kRenderNodeRequestBits = kRenderNodeFlagInstancing | kRenderNodeFlagProceduralInstancing,
};

// A node's light-probe sample: barycentric weights in the probe cell that holds its sample position
// and the cell (-1: none). For a provider that names its own probe the cell is that probe's index.
struct RenderNodeProbeSample
{
    float weights[4];
    float searchValue;
    int32_t cell;
};

// Bit 5 of the flag byte: the provider supplies its own probe sample (one probe, no interpolation).
inline constexpr uint8_t kProviderOwnProbeSampleBit = 0x20;

struct RenderNode
{
    // Fields lie by the walks over many nodes that read them (see the byte ranges below). The
    // first 64 bytes hold what the queue's clear and the shadow caster list read; from the
    // materials to flagByte lies all the forward draw reads (callbacks, world matrix, state words),
    // which it reads in sorted order where each line is a miss; then the words the list build,
    // the light selection and the sort keys read in node order.
    AABB worldAABB;
    uint16_t materialCount;
    uint16_t firstSubMesh;
    uint16_t subMeshCount;
    // Sub-meshes of the mesh's combined static batch the node draws; 0 when not statically batched.
    uint16_t staticBatchSubMeshCount;
    // From the extraction job's pages; each entry holds a reference.
    RenderNodeMaterial* materials;
    RenderNodeSharedProperties* sharedProperties;
    // One reference held by the node; null without per-renderer overrides.
    PropertySheet* customProperties;
    RenderNodeCallbacks callbacks;
    Matrix4x4f worldMatrix;
    int32_t transformType;
    uint32_t flags;
    int32_t customDraw;
    float lodFade;
    int32_t lightProbeHint;
    uint16_t lightmapIndex;
    uint16_t lightmapIndexDynamic;
    uint8_t rendererType;
    uint8_t flagByte;
    uint8_t probeUsageByte;
    uint8_t lodMask;
    uint32_t sortingKey;
    uint32_t sortingGroupWord;
    float sortingFudge;
    uint32_t customPropertiesHash;
    int16_t lightProbeProxyVolumeIndex;
    // The reflection probe the anchor forces (-1: none) and its importance.
    int16_t probeIndices[2];
    uint8_t typeByte;
    uint8_t motionFlags;
    // The layer, or for custom-draw nodes their render queue.
    int32_t layer;
    Vector4f lightmapST;
    Vector4f lightmapSTDynamic;
    RenderNodeProbeSample probeSample;
    class RenderNodeProvider* provider;
    Matrix4x4f previousWorldMatrix;
    // Where reflection probes are chosen for the node: its world bounds, or around its anchor.
    AABB reflectionProbeBounds;
    uint32_t customPropertiesLayoutHash;
    int32_t rendererInstanceID;
    // From here to the end the provider's base fill leaves every field 0 (see FillRenderNodeBase):
    // new fields that start out 0 belong here.
    uint32_t customFlags;
    uint32_t meshRenderID;
    void* userData;
    uint16_t canvasWord;

    // Sprite-like renderers take no probes: both usages 0, no proxy volume, no forced reflection probe.
    void DisableProbes();
};

// The draw slot of a custom-draw node holds a custom draw function.
inline void SetRenderNodeCustomDraw(RenderNode& node, RenderNodeCustomDrawFunction function)
{
    node.customDraw = 1;
    // Through the generic function type: the slot only stores it, the flag says how to call it.
    node.callbacks.draw = reinterpret_cast<RenderNodeDrawFunction>(reinterpret_cast<void (*)()>(function));
}
inline RenderNodeCustomDrawFunction GetRenderNodeCustomDraw(const RenderNode& node)
{
    return node.customDraw == 1 ? reinterpret_cast<RenderNodeCustomDrawFunction>(reinterpret_cast<void (*)()>(node.callbacks.draw)) : nullptr;
}

// Jobs write nodes in place into a pre-sized array and the merge copies them to fill holes: the
// node must be a plain record.
static_assert(std::is_trivially_copyable<RenderNode>::value, "RenderNode is copied bytewise between job ranges");

// The walks over many nodes and the bytes of the node each reads: a field one of them reads,
// moved out of its range, costs that walk a line its prefetch does not ask for.
struct RenderNodeByteRange
{
    size_t first;
    size_t end;

    constexpr bool Holds(size_t offset, size_t size) const { return offset >= first && offset + size <= end; }
};
// The shadow caster list: the bounds, the counts and the materials.
inline constexpr RenderNodeByteRange kRenderNodeCasterBytes{offsetof(RenderNode, worldAABB), offsetof(RenderNode, sharedProperties)};
// The queue's clear: the counts, the materials, the references and the cleanup callback.
inline constexpr RenderNodeByteRange kRenderNodeHeldBytes{offsetof(RenderNode, materialCount), offsetof(RenderNode, callbacks) + sizeof(RenderNodeCleanupFunction)};
// The forward draw, in sorted order: the materials, the callbacks, the world matrix and the state words.
inline constexpr RenderNodeByteRange kRenderNodeDrawBytes{offsetof(RenderNode, materials), offsetof(RenderNode, flagByte) + sizeof(uint8_t)};

static_assert(kRenderNodeCasterBytes.end <= 64 && kRenderNodeHeldBytes.end <= 64, "the caster list and the clear read the node's first 64 bytes");
static_assert(kRenderNodeCasterBytes.Holds(offsetof(RenderNode, staticBatchSubMeshCount), sizeof(uint16_t)) &&
        kRenderNodeCasterBytes.Holds(offsetof(RenderNode, firstSubMesh), sizeof(uint16_t)) &&
        kRenderNodeCasterBytes.Holds(offsetof(RenderNode, materials), sizeof(void*)),
    "the caster list's fields");
static_assert(kRenderNodeHeldBytes.Holds(offsetof(RenderNode, materialCount), sizeof(uint16_t)) &&
        kRenderNodeHeldBytes.Holds(offsetof(RenderNode, sharedProperties), sizeof(void*)) &&
        kRenderNodeHeldBytes.Holds(offsetof(RenderNode, customProperties), sizeof(void*)),
    "the clear's fields");
static_assert(kRenderNodeDrawBytes.Holds(offsetof(RenderNode, callbacks.draw), sizeof(RenderNodeDrawFunction)) &&
        kRenderNodeDrawBytes.Holds(offsetof(RenderNode, callbacks.drawBatched), sizeof(RenderNodeBatchedDrawFunction)) &&
        kRenderNodeDrawBytes.Holds(offsetof(RenderNode, worldMatrix), sizeof(Matrix4x4f)) &&
        kRenderNodeDrawBytes.Holds(offsetof(RenderNode, transformType), sizeof(int32_t)) &&
        kRenderNodeDrawBytes.Holds(offsetof(RenderNode, flags), sizeof(uint32_t)) &&
        kRenderNodeDrawBytes.Holds(offsetof(RenderNode, customDraw), sizeof(int32_t)) &&
        kRenderNodeDrawBytes.Holds(offsetof(RenderNode, lodFade), sizeof(float)) &&
        kRenderNodeDrawBytes.Holds(offsetof(RenderNode, lightProbeHint), sizeof(int32_t)) &&
        kRenderNodeDrawBytes.Holds(offsetof(RenderNode, lightmapIndex), sizeof(uint16_t)) &&
        kRenderNodeDrawBytes.Holds(offsetof(RenderNode, rendererType), sizeof(uint8_t)),
    "the forward draw's fields");

// Asks for every line of the node's bytes in the range ahead of use: steps of one line from the
// first byte, and the last byte. These are inlined by force: a function that only prefetches
// counts as one without effects, and its calls would be dropped before they are inlined.
template<RenderNodeByteRange kRange>
__attribute__((always_inline)) inline void PrefetchRenderNodeBytes(const RenderNode& node)
{
    static_assert(kRange.first < kRange.end && kRange.end <= sizeof(RenderNode), "a range of the node's bytes");
    const char* bytes = reinterpret_cast<const char*>(&node);
    for (size_t offset = kRange.first; offset < kRange.end - 1; offset += 64)
        __builtin_prefetch(bytes + offset);
    __builtin_prefetch(bytes + kRange.end - 1);
}

__attribute__((always_inline)) inline void PrefetchRenderNodeCasterFields(const RenderNode& node) { PrefetchRenderNodeBytes<kRenderNodeCasterBytes>(node); }
__attribute__((always_inline)) inline void PrefetchRenderNodeHeldFields(const RenderNode& node) { PrefetchRenderNodeBytes<kRenderNodeHeldBytes>(node); }
// With lightmap scale-offsets the draw reads those too.
__attribute__((always_inline)) inline void PrefetchRenderNodeDrawFields(const RenderNode& node, bool lightmapScaleOffsets)
{
    PrefetchRenderNodeBytes<kRenderNodeDrawBytes>(node);
    if (lightmapScaleOffsets)
        PrefetchRenderNodeBytes<RenderNodeByteRange{offsetof(RenderNode, lightmapST), offsetof(RenderNode, lightmapSTDynamic) + sizeof(Vector4f)}>(node);
}

// A whole node copied with unrolled 16-byte moves: for a record of this size compilers choose a
// string move, whose start-up costs about as much as the copy itself.
inline void CopyRenderNode(RenderNode& to, const RenderNode& from)
{
    constexpr size_t kWhole = sizeof(RenderNode) / 16;
    uint8_t* out = reinterpret_cast<uint8_t*>(&to);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(&from);
#pragma GCC unroll 32
    for (size_t i = 0; i < kWhole; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 16), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * 16)));
    if constexpr (sizeof(RenderNode) % 16 != 0)
        __builtin_memcpy(out + kWhole * 16, in + kWhole * 16, sizeof(RenderNode) % 16);
}

// Every byte of the node zero (a value-initialised node) with unrolled 16-byte stores: for a record
// of this size compilers choose a string store, whose start-up costs about as much as the stores.
inline void ClearRenderNode(RenderNode& node)
{
    constexpr size_t kWhole = sizeof(RenderNode) / 16;
    uint8_t* out = reinterpret_cast<uint8_t*>(&node);
    const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 32
    for (size_t i = 0; i < kWhole; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 16), zero);
    if constexpr (sizeof(RenderNode) % 16 != 0)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + sizeof(RenderNode) - 16), zero);
}

// What extraction hands a provider: where to write and from which pages to take per-node data.
struct RenderNodeRequest
{
    class RenderNodeProvider* provider;
    float lodFade;
    int32_t nodeIndex;
    PagedBumpAllocator* allocator;
    // The scene lighting gathered once on the main thread for the whole extraction; the node's
    // probe sample is taken against it. Null outside extraction: the active settings' probes.
    const SceneLightingData* sceneLighting = nullptr;
};

// The interface every renderer carries: its type (0..63; extraction groups by it), how it turns
// into a node, and the state every node of it starts from.
class RenderNodeProvider
{
public:
    explicit RenderNodeProvider(uint8_t rendererType);
    virtual ~RenderNodeProvider();

    // The index written, or -1 when the renderer produces no node.
    virtual int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) = 0;
    // Main-thread work before AddAsRenderNode for providers extracted outside the jobs.
    virtual void PrepareRenderNode() {}
    // The will-render callbacks of this provider's type (engine event list 42 + type) for it
    // alone, with the current camera's culling parameters (none without a current camera).
    // Types above 11 have no list of their own: the lists from 54 on serve other events.
    void DispatchWillRender();
    virtual void BecameVisible() { m_FlagByte |= kProviderVisibleBit; }
    virtual void BecameInvisible() { m_FlagByte &= static_cast<uint8_t>(~kProviderVisibleBit); }
    // Lightweight providers (tests, culling fakes) need not answer these.
    virtual int GetLayer() const { return 0; }
    virtual int GetMaterialCount() const { return 0; }
    virtual int32_t GetMaterial(int index) const { return 0; }
    virtual int GetSubMeshIndexForMaterial(int materialIndex) const { return materialIndex; }
    virtual int32_t GetStaticBatchMeshID() const { return 0; }
    // This frame's transform becomes the previous one (motion vectors); a skinned renderer also
    // swaps its skinning buffers.
    virtual void UpdatePreviousTransform() { m_TransformInfo.previousWorldMatrix = m_TransformInfo.worldMatrix; }
    // The renderer component behind the interface, or null for other providers.
    virtual class Renderer* GetRendererComponent() { return nullptr; }
    virtual int GetSortableElementCount() const { return 1; }
    virtual uint32_t GetSortingGroupID(int element) const { return m_SortingGroupWord >> 12; }
    virtual void SetSortingGroupID(uint32_t id, int element) { m_SortingGroupWord = (id << 12) | (m_SortingGroupWord & 0xFFF); }
    virtual uint32_t GetSortingGroupOrder(int element) const { return m_SortingGroupWord & 0xFFF; }
    virtual void SetSortingGroupOrder(uint32_t order, int element) { m_SortingGroupWord = (m_SortingGroupWord & ~0xFFFu) | (order & 0xFFF); }
    virtual uint64_t GetSortingKey(int element) const { return uint64_t(m_SortingKey) | (uint64_t(m_SortingGroupWord) << 32); }
    virtual void SetSortingKey(uint64_t key, int element)
    {
        m_SortingKey = static_cast<uint32_t>(key);
        m_SortingGroupWord = static_cast<uint32_t>(key >> 32);
    }

    uint8_t GetRendererType() const { return m_RendererTypeByte & kRendererTypeIndexMask; }
    // Asks for the lines extraction reads first (the type byte, the transform record) ahead of
    // use: the providers of a visible list lie scattered over the heap.
    void PrefetchForExtraction() const
    {
        __builtin_prefetch(&m_RendererTypeByte);
        __builtin_prefetch(&m_TransformInfo);
    }
    uint8_t GetTypeByte() const { return m_RendererTypeByte; }
    uint8_t GetFlagByte() const { return m_FlagByte; }
    uint8_t GetProbeUsageByte() const { return m_ProbeUsageByte; }
    int32_t GetLastUpdateFrame() const { return m_TransformInfo.lastUpdateCounter; }
    void SetLastUpdateFrame(int32_t frame) { m_TransformInfo.lastUpdateCounter = frame; }
    // The update callbacks write it directly.
    RendererTransformInfo& GetTransformInfoForUpdate() { return m_TransformInfo; }
    const RendererTransformInfo& PeekTransformInfo() const { return m_TransformInfo; }
    const RendererStaticBatchInfo& GetStaticBatchInfo() const { return m_StaticBatchInfo; }
    uint32_t GetSortingKeyWord() const { return m_SortingKey; }
    uint32_t GetSortingGroupWord() const { return m_SortingGroupWord; }
    PropertySheet* GetCustomProperties() const { return m_CustomProperties; }
    const Vector4f& GetLightmapST(int which) const { return m_LightmapST[which & 1]; }
    // 0 the static lightmap, 1 the dynamic one: the stored index, or -1 for 0xFFFF (none).
    int32_t GetLightmapIndex(int which) const
    {
        const uint16_t index = m_LightmapIndex[which & 1];
        return index == 0xFFFF ? -1 : int32_t(index);
    }
    uint16_t GetStoredLightmapIndex(int which) const { return m_LightmapIndex[which & 1]; }
    int32_t GetLightProbeVolumeOverride() const { return m_LightProbeVolumeOverride; }

    // The default fill in its pieces (FillNodeFromRenderer runs the first three in order). The
    // base: the provider's state copied (its property sheet referenced), the per-node words
    // cleared, the layer, LOD mask and owning renderer. The light probes: the installed lighting
    // fill (sample, proxy volume, reflection-probe anchor). Material ids: entries from the pages
    // (none and no page space without materials), state blocks left to the main thread. None of
    // the three loads an object: node jobs use them.
    void FillRenderNodeBase(float lodFade, RenderNode& node);
    void FillRenderNodeLightProbes(const SceneLightingData* sceneLighting, RenderNode& node);
    void FillRenderNodeMaterialIDs(PagedBumpAllocator* allocator, RenderNode& node);
    // Material entries with their state blocks (one reference each). The main-thread form loads
    // materials and gives empty or unknown slots the built-in default material: always true. The
    // job form takes only loaded materials whose blocks are current; otherwise it releases what it
    // took and answers false, and the main thread completes the node.
    bool FillRenderNodeMaterials(PagedBumpAllocator& allocator, RenderNode& node) { return FillRenderNodeMaterials(allocator, node, true); }
    bool FillRenderNodeMaterialsNoLoad(PagedBumpAllocator& allocator, RenderNode& node) { return FillRenderNodeMaterials(allocator, node, false); }
    int32_t GetProbeAnchor() const { return m_ProbeAnchor; }
    // The probe cell found last; the search of the next fill starts there. Two cameras' node jobs
    // may fill one provider in a frame: any cell either found is a good start, so a relaxed
    // 32-bit atomic access is all it needs.
    int32_t GetLightProbeHint() const { return std::atomic_ref<int32_t>(const_cast<int32_t&>(m_LightProbeHint)).load(std::memory_order_relaxed); }
    void SetLightProbeHint(int32_t cell) { std::atomic_ref<int32_t>(m_LightProbeHint).store(cell, std::memory_order_relaxed); }

protected:
    RendererTransformInfo m_TransformInfo;
    RendererStaticBatchInfo m_StaticBatchInfo;
    uint32_t m_SortingKey;
    uint32_t m_SortingGroupWord;
    PropertySheet* m_CustomProperties;
    Vector4f m_LightmapST[2];
    uint16_t m_LightmapIndex[2];
    int32_t m_LightProbeHint;
    uint8_t m_RendererTypeByte;
    uint8_t m_FlagByte;
    uint8_t m_ProbeUsageByte;
    uint8_t m_ProviderSpare;
    // Instance ids; 0 = none.
    int32_t m_LightProbeVolumeOverride;
    int32_t m_ProbeAnchor;

private:
    bool FillRenderNodeMaterials(PagedBumpAllocator& allocator, RenderNode& node, bool mayLoad);
};

// The default fill of a node from its provider: the provider's template, its references taken, the
// per-node words cleared, the layer and owner, and the material entries (ids) from the pages.
// Materials are resolved to state blocks by the drawing side, which knows materials.
void FillNodeFromRenderer(RenderNode& node, RenderNodeProvider& provider, const RenderNodeRequest& request);
// Drops the state-block references of the node's first count material entries.
void ReleaseRenderNodeMaterials(RenderNode& node, uint16_t count);
// The lighting part of the fill (light-probe sample, proxy volume, reflection-probe anchor), which
// the lighting code installs; without it a node keeps no sample (cell -1) and its provider's usage.
typedef void (*RenderNodeLightProbeFill)(RenderNode& node, RenderNodeProvider& provider, const SceneLightingData* sceneLighting);
// Null restores the default.
void SetRenderNodeLightProbeFill(RenderNodeLightProbeFill fill);
// The current camera's culling parameters handed to will-render callbacks outside a cull; the
// camera code installs it (without it, and without a current camera, no parameters).
typedef void* (*WillRenderCameraParametersFunction)();
void SetWillRenderCameraParametersFunction(WillRenderCameraParametersFunction function);
WillRenderCameraParametersFunction GetWillRenderCameraParametersFunction();
// Drops the node's reference on its custom property sheet (the queue's clear).
void ReleaseRenderNodeCustomProperties(RenderNode& node);

// One scene renderer entry: what culling reads of a renderer, copied in whenever it changes.
struct SceneRendererEntry
{
    // Scenes (cameras) that may see the renderer.
    uint64_t sceneCullingMask;
    // Null for a hole.
    RenderNodeProvider* provider;
    int32_t layer;
    // The object's index in the occlusion data, -1 for a dynamic entry.
    int32_t staticIndex;
    // Which LOD data record of the culling parameters applies.
    uint16_t lodDataIndex;
    uint16_t dynamicOccludee;
    uint8_t lodMask;
    // Bit 0 enabled; the two highest bits mark entries that occlusion results drop.
    uint8_t flags;
    uint16_t padding;
    // Low 28 bits the LOD group index; bit 28 "OnWillRenderObject" receivers; bit 29 removal
    // pending (the default deferral skips it); bits 30-31 the shadow casting mode.
    uint32_t lodGroupWord;
};

#if KAVRI_I386_LAYOUT
static_assert(sizeof(SceneRendererEntry) == 32, "scene renderer entries are 32 bytes on i386");
#endif

inline constexpr uint64_t kDefaultSceneCullingMask = 0x8000000000000000ull;

enum : uint32_t
{
    kSceneRendererLODGroupMask = (1u << 28) - 1,
    kSceneRendererWillRenderObject = 1u << 28,
    kSceneRendererRemovalPending = 1u << 29,
    kSceneRendererSkipDeferral = kSceneRendererRemovalPending,
    kSceneRendererShadowShift = 30,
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
