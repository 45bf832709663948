// TilemapRenderer: draws the tiles of the tilemap on its game object in rectangular chunks of
// cells. This holds the component (its stored form and properties), the chunk key and its hash,
// the chunk ranges the culling works over, and the cache of built chunks.
#pragma once

#include "Modules/Grid/GridFlowField.h"
#include "Modules/Tilemap/TilemapChunk.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/IntVector.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class Tilemap;
struct Plane;
struct TileChangeInfo;

enum TilemapSortOrder : int32_t
{
    kTilemapSortBottomLeft = 0,
    kTilemapSortBottomRight = 1,
    kTilemapSortTopLeft = 2,
    kTilemapSortTopRight = 3,
};

struct TilemapChunkKey
{
    int32_t x;
    int32_t y;
    bool operator==(const TilemapChunkKey& other) const { return x == other.x && y == other.y; }
};

// The first four steps of the 32-bit integer hash over x, with y mixed in at the second.
uint32_t HashTilemapChunkKey(const TilemapChunkKey& key);

// An inclusive range of chunks; empty when max lies below min on an axis.
struct TilemapChunkRange
{
    TilemapChunkKey min;
    TilemapChunkKey max;
    // 64 bits: the product of two 32-bit spans must not wrap.
    int64_t Count() const
    {
        if (max.x < min.x || max.y < min.y)
            return 0;
        return (int64_t(max.x) - min.x + 1) * (int64_t(max.y) - min.y + 1);
    }
};

struct TilemapChunkKeyHash
{
    uint32_t operator()(const TilemapChunkKey& key) const { return HashTilemapChunkKey(key); }
};
typedef HashMap<TilemapChunkKey, TilemapChunk*, TilemapChunkKeyHash> TilemapChunkMap;

// What a tilemap render node draws: counted references on its visible chunks' geometry.
struct TilemapRenderNodeData
{
    int32_t chunkCount;
    int32_t maskInteraction;
    TilemapChunkRenderData** chunks;
};

// The chunk of a cell coordinate along one axis (floor of cell / chunk size).
int32_t TilemapChunkCoordinate(float cell, int32_t chunkSize);
// The chunks the culling tests for a tilemap's bounds: up to origin + size (so one more column or
// row when that is a multiple of the chunk size).
TilemapChunkRange TilemapBoundsChunkRange(const int3_storage& origin, const int3_storage& size, const int3_storage& chunkSize);

// The extraction of tilemap nodes and the per-camera chunk preparation, in their engine lists.
void RegisterTilemapDrawing();
void UnregisterTilemapDrawing();
// The draw callbacks of a tilemap node (one node, or a run of them merged by texture).
void DrawTilemapRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex);
void DrawTilemapRenderNodes(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels);
void CleanupTilemapRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex);

class TilemapRenderer : public Renderer
{
public:
    explicit TilemapRenderer(MemLabel label);
    ~TilemapRenderer() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void CleanupClass();
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void OnLoaded() override;
    void CheckConsistency() override;
    void ScriptReset() override;
    void CleanupBeforeDestroy() override;
    // One node holding the visible chunks; -1 with more than one material or nothing visible.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;

    const int3_storage& GetChunkSize() const { return m_ChunkSize; }
    // A size below 1 on an axis would divide by zero when cells are cut into chunks: it becomes 1.
    void SetChunkSize(const int3_storage& size);
    uint32_t GetMaxChunkCount() const { return m_MaxChunkCount; }
    void SetMaxChunkCount(uint32_t count) { m_MaxChunkCount = count; }
    uint32_t GetMaxFrameAge() const { return m_MaxFrameAge; }
    void SetMaxFrameAge(uint32_t age) { m_MaxFrameAge = age; }
    int32_t GetSortOrder() const { return m_SortOrder; }
    void SetSortOrder(int32_t order);
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    // Values outside 0..2 have no stencil state: they act as no interaction.
    void SetMaskInteraction(int32_t interaction);
    // The float "_MaskInteraction" of the renderer's own sheet follows the stored mode.
    void UpdateMaskInteractionProperty();

    Tilemap* GetTilemap() const { return m_Tilemap; }
    void InvalidateAllChunks();
    int32_t GetLastChangeFrame() const { return m_LastChangeFrame; }
    void UpdateLocalBounds();

    // --- Chunks ---
    // The per-camera step: cull the chunks against the frustum, report the visible cells to the
    // tilemap and rebuild the visible chunks that are missing or stale.
    void PrepareChunks(const Matrix4x4f& worldToClip);
    void CullChunks(const Plane planes[6]);
    // The chunks covered by the visible cell rectangle (empty before any culling saw one).
    TilemapChunkRange GetVisibleChunkRange() const;
    int64_t CountVisibleChunks() const { return GetVisibleChunkRange().Count(); }
    const float* GetVisibleCellRect() const { return m_VisibleCells; }
    void ScheduleChunkRebuild(const TilemapChunkRange& range);
    // Fills the record's chunks (one reference each) in the sort order; returns how many.
    int32_t CollectVisibleChunks(TilemapChunkRenderData** out, int32_t capacity);
    // Beyond the chunk budget, releases the least recently used chunks older than the frame age.
    void EvictChunks();
    void ReleaseAllChunks();
    const TilemapChunkMap& GetChunks() const { return m_Chunks; }
    TilemapChunk* FindChunk(const TilemapChunkKey& key) const;
    void OnTileChanged(const TileChangeInfo& info);
    // Edits of the tilemap wait for the gather jobs, which read its tiles.
    void WaitForTileReaders();
    // The gather jobs and every chunk's build job.
    void WaitForChunkBuilds();
    const JobFence& GetGatherFence() const { return m_GatherFence; }

    // The message handlers.
    void OnTilemapChanged(int32_t value);
    void OnDidAddComponent(Component* component);
    void OnDidRemoveComponent(Component* component);

    int3_storage m_ChunkSize;
    uint32_t m_MaxChunkCount;
    uint32_t m_MaxFrameAge;
    int32_t m_SortOrder;
    int32_t m_MaskInteraction;

private:
    Tilemap* m_Tilemap;
    int32_t m_LastChangeFrame;
    TilemapChunkMap m_Chunks;
    // Of material 0 at the last preparation: a material edit rebuilds the visible chunks.
    uint32_t m_MaterialChecksum = 0;
    // The gather jobs of the outstanding rebuild pass, which read the tilemap; each chunk's build
    // job has its fence in the chunk's data.
    JobFence m_GatherFence;
    float m_VisibleCells[4]; // x min, y min, x max, y max (inclusive)
};

template<typename TransferFunction>
void TilemapRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    TransferFlowField(transfer, m_ChunkSize, "m_ChunkSize", 0x800000);
    transfer.Transfer(m_MaxChunkCount, "m_MaxChunkCount");
    transfer.Transfer(m_MaxFrameAge, "m_MaxFrameAge");
    transfer.Transfer(m_SortOrder, "m_SortOrder");
    transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");
    transfer.Align();
}
