// TilemapRenderer: the component, its messages and its chunk arithmetic.
#include "Modules/Tilemap/TilemapRenderer.h"

#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

namespace
{
// A failed allocation returns null without running the constructor.
Object* ProduceTilemapRenderer(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(TilemapRenderer), 16);
    return memory != nullptr ? new (memory) TilemapRenderer(label) : nullptr;
}

// Registration happens while static objects are initialized. The constant exists to give the call
// a place to run, and the constructor mentions it so that it counts as used.
const bool s_TilemapRendererFunctions = SetEngineClassFunctions(kTypeRecordTilemapRenderer, ProduceTilemapRenderer, sizeof(TilemapRenderer),
    TilemapRenderer::InitializeClass, nullptr, TilemapRenderer::CleanupClass);

// Gives 0 when there is no time manager. Change stamps and last-use stamps both come from here, so
// they stay comparable in that case too.
int32_t CurrentFrame()
{
    const TimeManager* time = GetTimeManagerIfPresent();
    return time != nullptr ? int32_t(time->GetRenderedFrameCount()) : 0;
}

// A message without data is passed on as 0, which has no change bit set and so does nothing.
void HandleTilemapChanged(Object* receiver, int, MessageData* data)
{
    static_cast<TilemapRenderer*>(receiver)->OnTilemapChanged(data != nullptr ? int32_t(data->data) : 0);
}

// The component travels as an integer in the message. A missing one becomes null, which
// OnDidAddComponent ignores.
void HandleDidAddComponent(Object* receiver, int, MessageData* data)
{
    static_cast<TilemapRenderer*>(receiver)->OnDidAddComponent(data != nullptr ? reinterpret_cast<Component*>(data->data) : nullptr);
}

void HandleDidRemoveComponent(Object* receiver, int, MessageData* data)
{
    static_cast<TilemapRenderer*>(receiver)->OnDidRemoveComponent(data != nullptr ? reinterpret_cast<Component*>(data->data) : nullptr);
}

// The receiver takes a reference, so a missing payload has to be stopped here and cannot be passed
// on as null.
void HandleTileChanged(Object* receiver, int, MessageData* data)
{
    if (data != nullptr && data->data != 0)
        static_cast<TilemapRenderer*>(receiver)->OnTileChanged(*reinterpret_cast<const TileChangeInfo*>(data->data));
}

// Chunk sides are divisors, so they must be at least 1: a side of 0 or -5 becomes 1.
int32_t ClampChunkSide(int32_t side) { return side < 1 ? 1 : side; }

// An empty rectangle: nothing seen.
constexpr float kNoCells[4] = {2147483647.0f, 2147483647.0f, -2147483648.0f, -2147483648.0f};

// One rebuild pass: the snapshot, and per selected chunk its key, its target data (one reference)
// and the batches its gather job fills for its build job.
struct ChunkBuildItem
{
    TilemapChunkKey key;
    TilemapChunkRenderData* data;
    dynamic_array<TilemapChunkBatch> batches{kMemTempJobAlloc};
    // A build job receives only its item, and finds the snapshot and the countdown through this
    // pointer.
    struct ChunkBuildPass* pass;
};
// Lives in job memory from ScheduleChunkRebuild until its last build job ends. The scheduling call
// returns long before that, so nothing in here may point to that call's stack.
struct ChunkBuildPass
{
    const Tilemap* tilemap;
    // Owned by the pass and held in an allocation of its own, freed together with it.
    TilemapSpriteSnapshot* snapshot;
    int32_t width;
    int32_t height;
    int32_t sortOrder;
    // Copied when the pass is scheduled. Edits wait for the gather jobs but not for the build
    // jobs, so a build job must not read the colour, or anything else, from the tilemap.
    ColorRGBAf tilemapColor;
    dynamic_array<ChunkBuildItem> items{kMemTempJobAlloc};
    // Build jobs still to finish: the last one frees the pass.
    std::atomic<int32_t> pendingBuilds{0};
};

// Both objects were constructed in raw blocks, so their destructors are called by hand before the
// memory is returned. The snapshot goes first because its pointer is stored in the pass.
void FreeChunkBuildPass(ChunkBuildPass* pass)
{
    pass->snapshot->~TilemapSpriteSnapshot();
    KAVRI_FREE(kMemTempJobAlloc, pass->snapshot);
    pass->~ChunkBuildPass();
    KAVRI_FREE(kMemTempJobAlloc, pass);
}

// Reads the tiles: edits of the tilemap wait for these.
void GatherChunkTilesJob(void* userData, unsigned index)
{
    ChunkBuildPass& pass = *static_cast<ChunkBuildPass*>(userData);
    // Each invocation writes only the batches of its own item, so the gather jobs need no lock
    // between them.
    ChunkBuildItem& item = pass.items[index];
    GatherTilemapChunk(*pass.tilemap, *pass.snapshot, item.key.x, item.key.y, pass.width, pass.height, pass.sortOrder, item.batches);
}

// Writes one chunk's meshes from its batches; readers of that chunk wait for this job alone.
void BuildChunkMeshesJob(void* userData)
{
    ChunkBuildItem& item = *static_cast<ChunkBuildItem*>(userData);
    ChunkBuildPass* pass = item.pass;
    BuildTilemapChunkMeshes(*pass->snapshot, item.batches, pass->tilemapColor, *item.data);
    // The item's memory and its reference are given up before the countdown: once the count has
    // dropped, another job may free the pass and this item with it.
    item.batches.clear_dealloc();
    item.data->Release();
    item.data = nullptr;
    // fetch_sub returns the value before the subtraction, so with three builds the jobs see 3, 2
    // and 1, and the one that sees 1 is the last. Acquire and release ordering makes the work of
    // the other jobs visible before the pass is destroyed.
    if (pass->pendingBuilds.fetch_sub(1, std::memory_order_acq_rel) == 1)
        FreeChunkBuildPass(pass);
}

// Edits of a tilemap wait for the jobs of its renderer that read its tiles.
void WaitForRendererOfTilemap(Tilemap& tilemap)
{
    GameObject* gameObject = tilemap.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // Only the gather fences are waited for. Build jobs work from the snapshot and the batches, so
    // an edit need not wait for meshes to be finished.
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component != nullptr && component->Is<TilemapRenderer>())
            static_cast<TilemapRenderer*>(component)->WaitForTileReaders();
    }
}

constexpr int kChunksPerCullingJob = 128;
// Sizes both arrays of the culling pass, so that each job range has a rectangle of its own.
constexpr int kMaxCullingJobs = 16;

// One culling pass: what the jobs read, and one visible rectangle per job range.
struct ChunkCullingPass
{
    const Tilemap* tilemap = nullptr;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    Plane planes[6];
    TilemapChunkRange range;
    // Chunks per row. It has 64 bits because the distance between two 32-bit chunk coordinates may
    // not fit in 32.
    int64_t width = 0;
    int3_storage chunkSize{1, 1, 1};
    float halfDepth = 0.1f;
    Vector3f halfChunk;
    int rangeCount = 0;
    BlockRange ranges[kMaxCullingJobs];
    // Each holds smallest x, smallest y, largest x and largest y in cells, with the largest
    // included.
    int64_t rects[kMaxCullingJobs][4];
};

// Tests the chunks numbered first .. end - 1 and writes the cells their visible ones cover.
void CullChunkIndices(const ChunkCullingPass& pass, int64_t first, int64_t end, int64_t rect[4])
{
    // Starts inside out, so the first visible chunk sets all four sides. If none is visible the
    // smallest stays above the largest, which is how later steps recognize an empty result.
    rect[0] = rect[1] = INT32_MAX;
    rect[2] = rect[3] = INT32_MIN;
    const int3_storage& size = pass.chunkSize;
    for (int64_t index = first; index < end; ++index)
    {
        // Turns the running number back into a row and a column: with 5 chunks per row, index 7 is
        // row 1, column 2, counted from the range's smallest chunk.
        const int64_t cy = pass.range.min.y + index / pass.width;
        const int64_t cx = pass.range.min.x + index % pass.width;
        // The middle of the chunk in cell units: chunk 1 with a side of 32 has its centre at 32 +
        // 16 = 48.
        const Vector3f centreCells(float(cx * size.x + size.x * 0.5), float(cy * size.y + size.y * 0.5), pass.halfDepth);
        const Vector3f centre = pass.tilemap->CellToLocalInterpolated(centreCells);
        AABB box;
        // The box is moved to world space because the planes were extracted from a world-to-clip
        // matrix.
        TransformAABB(AABB(centre, pass.halfChunk), pass.localToWorld, box);
        if (!IntersectsPlanes(box, pass.planes))
            continue;
        rect[0] = std::min<int64_t>(rect[0], cx * size.x);
        rect[1] = std::min<int64_t>(rect[1], cy * size.y);
        // The last cell is included, so chunk 1 with a side of 32 covers cells 32 to 63.
        rect[2] = std::max<int64_t>(rect[2], (cx + 1) * size.x - 1);
        rect[3] = std::max<int64_t>(rect[3], (cy + 1) * size.y - 1);
    }
}

void CullChunkRangeJob(void* userData, unsigned index)
{
    ChunkCullingPass& pass = *static_cast<ChunkCullingPass*>(userData);
    const BlockRange& range = pass.ranges[index];
    // The start is widened before the size is added, so the end is computed in 64 bits.
    CullChunkIndices(pass, range.startIndex, int64_t(range.startIndex) + range.rangeSize, pass.rects[index]);
}

void ReleaseChunk(TilemapChunk* chunk)
{
    if (chunk == nullptr)
        return;
    if (chunk->data != nullptr)
    {
        // The build job writes into this data, so it has to finish before the chunk gives up its
        // reference. Drawing code that still holds a reference of its own keeps the data after
        // that.
        chunk->data->WaitForBuild();
        chunk->data->Release();
    }
    chunk->~TilemapChunk();
    KAVRI_FREE(kMemTilemap, chunk);
}
}

// Mixes both coordinates in unsigned arithmetic, where overflow wraps in a defined way, so
// negative coordinates work as well.
uint32_t HashTilemapChunkKey(const TilemapChunkKey& key)
{
    uint32_t h = uint32_t(key.x) * 4097u + 0x7ED55D16u;
    h = (h ^ 0xC761C23Cu ^ uint32_t(key.y)) ^ (h >> 19);
    h = h * 33u;
    h = ((h + 0x165667B1u) << 9) ^ (h - 0x160733E3u);
    return h;
}

int32_t TilemapChunkCoordinate(float cell, int32_t chunkSize)
{
    // Rounds down instead of towards zero: cell -1 with a side of 32 belongs to chunk -1.
    // Truncation would put it in chunk 0 together with cell 1.
    const float chunk = std::floor(cell / float(ClampChunkSide(chunkSize)));
    // Converting a float outside the 32-bit range to an integer is undefined, so such values are
    // pinned to the nearest end. The negated test also catches NaN, which gives INT32_MIN.
    if (!(chunk >= -2147483648.0f && chunk < 2147483648.0f))
        return chunk > 0.0f ? INT32_MAX : INT32_MIN;
    return int32_t(chunk);
}

// Both ends are included, and the largest is the chunk that holds origin + size. Origin 0 and size
// 40 with a side of 32 give chunks 0 to 1. The sum is made in 64 bits so that an origin near the
// limit does not overflow.
TilemapChunkRange TilemapBoundsChunkRange(const int3_storage& origin, const int3_storage& size, const int3_storage& chunkSize)
{
    TilemapChunkRange range;
    range.min = TilemapChunkKey{TilemapChunkCoordinate(float(origin.x), chunkSize.x), TilemapChunkCoordinate(float(origin.y), chunkSize.y)};
    range.max = TilemapChunkKey{TilemapChunkCoordinate(float(int64_t(origin.x) + size.x), chunkSize.x),
        TilemapChunkCoordinate(float(int64_t(origin.y) + size.y), chunkSize.y)};
    return range;
}

IMPLEMENT_OBJECT_SERIALIZE(TilemapRenderer)

const TypeRecord* TilemapRenderer::GetTypeRecord() { return &kTypeRecordTilemapRenderer; }

void TilemapRenderer::InitializeClass()
{
    // Tilemap edits reach the fences of this renderer through this hook. Without it an edit could
    // change tiles while gather jobs read them.
    SetTilemapBeforeEditFunction(WaitForRendererOfTilemap);
    RegisterTilemapDrawing();
    // The registry and the message table are each used only if they exist, so the class can be
    // initialized without them.
    if (RendererUpdateRegistry* registry = GetRendererUpdateRegistry())
        registry->RegisterRendererType(kRendererTypeTilemap, UpdateRendererTransforms, CreateRendererUpdateData, CreateRendererUpdateDataFor, DestroyRendererUpdateData);
    if (MessageHandlers* table = GetMessageHandlers())
    {
        table->RegisterMessageHandler(&kTypeRecordTilemapRenderer, kTilemapChanged, HandleTilemapChanged, &kTypeRecordInt);
        table->RegisterMessageHandler(&kTypeRecordTilemapRenderer, kTilemapTileChanged, HandleTileChanged, nullptr);
        table->RegisterMessageHandler(&kTypeRecordTilemapRenderer, kDidAddComponent, HandleDidAddComponent, &kTypeRecordComponent);
        table->RegisterMessageHandler(&kTypeRecordTilemapRenderer, kDidRemoveComponent, HandleDidRemoveComponent, &kTypeRecordComponent);
    }
}

void TilemapRenderer::CleanupClass()
{
    // Takes the hook away only while it is still this renderer's, leaving a function installed by
    // someone else in place.
    if (GetTilemapBeforeEditFunction() == WaitForRendererOfTilemap)
        SetTilemapBeforeEditFunction(nullptr);
    UnregisterTilemapDrawing();
}

TilemapRenderer::TilemapRenderer(MemLabel label)
    : Renderer(label, kRendererTypeTilemap), m_ChunkSize{32, 32, 32}, m_MaxChunkCount(16), m_MaxFrameAge(16), m_SortOrder(kTilemapSortBottomLeft),
      m_MaskInteraction(0), m_Tilemap(nullptr), m_LastChangeFrame(0), m_Chunks(kMemTilemap)
{
    // No cells are visible until the first culling pass, so GetVisibleChunkRange gives an empty
    // range before that.
    std::copy(kNoCells, kNoCells + 4, m_VisibleCells);
    (void)s_TilemapRendererFunctions;
    SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
}

TilemapRenderer::~TilemapRenderer()
{
    ReleaseAllChunks();
}

// Chunks are released while the base class is still intact. The destructor releases them again,
// which then finds an empty map and does nothing.
void TilemapRenderer::CleanupBeforeDestroy()
{
    ReleaseAllChunks();
    Renderer::CleanupBeforeDestroy();
}

void TilemapRenderer::WaitForTileReaders()
{
    // A fence without a group has no job behind it, so there is nothing to wait for.
    if (m_GatherFence.group != nullptr)
        WaitForJobFence(m_GatherFence);
}

// Goes through the gather fence first, as the builds depend on it, and then through the build
// fence of each chunk.
void TilemapRenderer::WaitForChunkBuilds()
{
    WaitForTileReaders();
    for (const auto& slot : m_Chunks)
        if (slot.value->data != nullptr)
            slot.value->data->WaitForBuild();
}

void TilemapRenderer::ReleaseAllChunks()
{
    // Waits for all jobs before the first chunk is destroyed.
    WaitForChunkBuilds();
    for (auto& slot : m_Chunks)
        ReleaseChunk(slot.value);
    m_Chunks.clear();
}

TilemapChunk* TilemapRenderer::FindChunk(const TilemapChunkKey& key) const
{
    auto* slot = m_Chunks.Find(key);
    return slot != nullptr ? slot->value : nullptr;
}

void TilemapRenderer::OnTileChanged(const TileChangeInfo& info)
{
    if (m_ChunkSize.x <= 0 || m_ChunkSize.y <= 0)
        return;
    // Cell (33, -1) with 32 x 32 chunks gives the key (1, -1).
    const TilemapChunkKey key{TilemapChunkCoordinate(float(info.position.x), m_ChunkSize.x), TilemapChunkCoordinate(float(info.position.y), m_ChunkSize.y)};
    // A stamp of -1 is below the change frame, so the next PrepareChunks finds this chunk stale
    // while its neighbours stay valid. A chunk not in the map needs no mark, since it is built
    // when it first becomes visible.
    if (TilemapChunk* chunk = FindChunk(key))
        chunk->builtFrame = -1;
}

TilemapChunkRange TilemapRenderer::GetVisibleChunkRange() const
{
    const float* r = m_VisibleCells;
    // The comparisons are negated so that NaN counts as empty too. The result runs from 0 to -1,
    // which makes loops over it end at once.
    if (!(r[0] <= r[2]) || !(r[1] <= r[3]))
        return TilemapChunkRange{{0, 0}, {-1, -1}};
    return TilemapChunkRange{{TilemapChunkCoordinate(r[0], m_ChunkSize.x), TilemapChunkCoordinate(r[1], m_ChunkSize.y)},
        {TilemapChunkCoordinate(r[2], m_ChunkSize.x), TilemapChunkCoordinate(r[3], m_ChunkSize.y)}};
}

void TilemapRenderer::CullChunks(const Plane planes[6])
{
    if (m_Tilemap == nullptr)
        return;
    const TilemapChunkRange range = TilemapBoundsChunkRange(m_Tilemap->GetOrigin(), m_Tilemap->GetSize(), m_ChunkSize);
    const int64_t count = range.Count();
    if (count == 0)
        return;
    ChunkCullingPass pass;
    pass.tilemap = m_Tilemap;
    if (GameObject* gameObject = GetGameObjectPtr())
        if (Transform* transform = gameObject->GetTransform())
            pass.localToWorld = transform->GetLocalToWorldMatrix();
    std::copy(planes, planes + 6, pass.planes);
    pass.range = range;
    pass.width = int64_t(range.max.x) - range.min.x + 1;
    pass.chunkSize = m_ChunkSize;
    // Half the depth of the map, but at least 0.1, so that the box of a map without depth still
    // has some thickness.
    pass.halfDepth = std::max(std::fabs(float(m_Tilemap->GetSize().z)) * 0.5f, 0.1f);
    pass.halfChunk = m_Tilemap->GetCellsLocalSize(Vector3f(m_ChunkSize.x * 0.5f, m_ChunkSize.y * 0.5f, pass.halfDepth));
    // The chunks are numbered row by row and tested in job ranges of at least 128; the jobs only
    // read, each into a rectangle of its own, and the pass is waited for here.
    if (HasJobQueue() && count <= INT32_MAX)
    {
        pass.rangeCount = SplitIntoJobRanges(pass.ranges, int(count), kChunksPerCullingJob);
        // The pass and the fence live on this stack frame, so the wait must come before the
        // function can return.
        JobFence fence;
        ScheduleJobBatch(fence, CullChunkRangeJob, &pass, pass.rangeCount, nullptr);
        WaitForJobFence(fence);
    }
    else
        CullChunkIndices(pass, 0, count, pass.rects[0]);
    int64_t merged[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    // Without jobs the range count is still 0 and the result lies in the first rectangle, hence at
    // least one round. Rectangles of jobs that saw nothing are inside out and do not change the
    // result.
    for (int r = 0; r < std::max(pass.rangeCount, 1); ++r)
    {
        merged[0] = std::min(merged[0], pass.rects[r][0]);
        merged[1] = std::min(merged[1], pass.rects[r][1]);
        merged[2] = std::max(merged[2], pass.rects[r][2]);
        merged[3] = std::max(merged[3], pass.rects[r][3]);
    }
    for (int i = 0; i < 4; ++i)
        m_VisibleCells[i] = float(merged[i]);
}

// Culls first, because both the region reported to the tilemap and the chunk range come from the
// new visible cells. Then it looks for a reason to rebuild: a changed material, or a visible chunk
// that is missing or stale.
void TilemapRenderer::PrepareChunks(const Matrix4x4f& worldToClip)
{
    if (m_Tilemap == nullptr)
        return;
    Plane planes[6];
    ExtractFrustumPlanes(worldToClip, planes);
    CullChunks(planes);
    const float* r = m_VisibleCells;
    // As a float 2147483647 rounds up to 2^31, so the comparison catches the first value that does
    // not fit. NaN becomes INT32_MIN.
    auto truncated = [](float v) { return v >= 2147483647.0f ? INT32_MAX : (v <= -2147483648.0f || !(v == v) ? INT32_MIN : int32_t(v)); };
    TilemapVisibleRegion region{{truncated(std::min(r[0], r[2])), truncated(std::min(r[1], r[3])), 0, 0},
        {truncated(std::max(r[0], r[2])), truncated(std::max(r[1], r[3])), 0, 0}};
    // With nothing visible the rectangle is inside out, and ordering its sides as above would turn
    // it into the whole cell range. A single cell in the far corner is reported instead, so that
    // the animation does not run for the entire map.
    if (!(r[0] <= r[2]) || !(r[1] <= r[3]))
        region = TilemapVisibleRegion{{INT32_MIN, INT32_MIN, 0, 0}, {INT32_MIN, INT32_MIN, 0, 0}};
    m_Tilemap->AddVisibleRegion(region);
    Object* material = GetMaterialCount() > 0 && GetMaterial(0) != 0 ? FindOrLoadObject(GetMaterial(0)) : nullptr;
    const uint32_t checksum = material != nullptr && material->Is<Material>() ? static_cast<Material*>(material)->ComputeStateChecksum() : 0u;
    const TilemapChunkRange range = GetVisibleChunkRange();
    if (checksum != m_MaterialChecksum)
    {
        // Stored before the rebuild, so the next call sees an equal checksum and goes back to
        // testing single chunks.
        m_MaterialChecksum = checksum;
        InvalidateAllChunks();
        // Chunks built earlier in this frame count as fresh by frame, but their vertex channels
        // were chosen for the old material: every one is rebuilt.
        for (auto& slot : m_Chunks)
            if (slot.value != nullptr)
                slot.value->builtFrame = -1;
        ScheduleChunkRebuild(range);
        return;
    }
    // The counters have 64 bits because a range may end at INT32_MAX, where a 32-bit counter could
    // not step past the end.
    for (int64_t cy = range.min.y; cy <= range.max.y; ++cy)
        for (int64_t cx = range.min.x; cx <= range.max.x; ++cx)
        {
            const TilemapChunk* chunk = FindChunk(TilemapChunkKey{int32_t(cx), int32_t(cy)});
            // One stale chunk is enough, as the rebuild goes over the range itself and skips the
            // fresh ones. After a change in frame 40 a chunk stamped 38 is stale and one stamped
            // 40 is not.
            if (chunk == nullptr || chunk->builtFrame < m_LastChangeFrame)
            {
                ScheduleChunkRebuild(range);
                return;
            }
        }
}

void TilemapRenderer::ScheduleChunkRebuild(const TilemapChunkRange& range)
{
    if (range.Count() == 0 || m_Tilemap == nullptr)
        return;
    // The gather jobs of the last pass wrote their batches; the pass owns them until its builds end.
    WaitForTileReaders();
    struct Selected
    {
        TilemapChunkKey key;
        TilemapChunkRenderData* data;
    };
    dynamic_array<Selected> selected(kMemTempAlloc);
    for (int64_t cy = range.min.y; cy <= range.max.y; ++cy)
        for (int64_t cx = range.min.x; cx <= range.max.x; ++cx)
        {
            const TilemapChunkKey key{int32_t(cx), int32_t(cy)};
            bool inserted = false;
            // Finds the chunk or makes a slot for it; inserted tells which, so that only a new
            // slot gets a chunk allocated.
            auto* slot = m_Chunks.Insert(key, &inserted);
            if (inserted)
            {
                void* memory = KAVRI_MALLOC_ALIGNED(kMemTilemap, sizeof(TilemapChunk), alignof(TilemapChunk));
                slot->value = new (memory) TilemapChunk();
                slot->value->data = TilemapChunkRenderData::Create();
            }
            TilemapChunk& chunk = *slot->value;
            if (!inserted && chunk.builtFrame >= m_LastChangeFrame)
                continue;
            // A node still drawing the old geometry keeps it: the chunk takes fresh data. Kept
            // data is emptied only after the job still filling it is done.
            if (chunk.data != nullptr)
            {
                chunk.data->WaitForBuild();
                chunk.data->Release();
            }
            chunk.data = TilemapChunkRenderData::Create();
            if (chunk.data != nullptr)
                selected.push_back(Selected{key, chunk.data});
            // The stamp is the change the chunk now includes, not the current frame. It also
            // replaces the -1 left by OnTileChanged.
            chunk.builtFrame = m_LastChangeFrame;
        }
    if (selected.empty())
        return;
    // The channels the material's passes read, collected here: applying the passes is main-thread work.
    Object* materialObject = GetMaterialCount() > 0 && GetMaterial(0) != 0 ? FindOrLoadObject(GetMaterial(0)) : nullptr;
    const uint32_t channels = CollectTilemapMaterialChannels(materialObject != nullptr && materialObject->Is<Material>() ? static_cast<Material*>(materialObject) : nullptr);
    // Without a job queue the chunks are built before this call returns, so the snapshot can live
    // on the stack and no extra references are needed.
    if (!HasJobQueue())
    {
        const TilemapSpriteSnapshot snapshot(*m_Tilemap, channels);
        for (const Selected& item : selected)
            BuildTilemapChunk(*m_Tilemap, snapshot, item.key.x, item.key.y, m_ChunkSize.x, m_ChunkSize.y, m_SortOrder, *item.data);
        return;
    }
    // The snapshot is taken here, on the main thread. One gather invocation per chunk reads the
    // tiles; then one build job per chunk, after the gathering, writes that chunk's meshes and
    // leaves its fence in the chunk's data.
    void* passMemory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ChunkBuildPass), alignof(ChunkBuildPass));
    void* snapshotMemory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(TilemapSpriteSnapshot), alignof(TilemapSpriteSnapshot));
    // The values in braces follow the order of the fields in ChunkBuildPass, so reordering those
    // fields means changing this line as well.
    ChunkBuildPass* pass = new (passMemory) ChunkBuildPass{m_Tilemap, new (snapshotMemory) TilemapSpriteSnapshot(*m_Tilemap, channels), m_ChunkSize.x, m_ChunkSize.y,
        m_SortOrder, m_Tilemap->GetColor()};
    // Sized once, before any job is scheduled: the jobs get pointers into this array, and a later
    // resize could move the items.
    pass->items.resize_initialized(selected.size());
    for (size_t i = 0; i < selected.size(); ++i)
    {
        // This reference belongs to the build job, which releases it at its end. It keeps the data
        // alive independently of the chunk's own reference.
        selected[i].data->Retain();
        pass->items[i].key = selected[i].key;
        pass->items[i].data = selected[i].data;
        pass->items[i].pass = pass;
    }
    // The count must be complete before the first build is scheduled. A build that finished early
    // could otherwise take itself for the last and free the pass under the others.
    pass->pendingBuilds.store(int32_t(pass->items.size()), std::memory_order_relaxed);
    ScheduleJobBatch(m_GatherFence, GatherChunkTilesJob, pass, int(pass->items.size()), nullptr);
    // The last build job may free the pass: read nothing of it after the loop.
    const size_t count = pass->items.size();
    ChunkBuildItem* items = pass->items.data();
    for (size_t i = 0; i < count; ++i)
    {
        TilemapChunkRenderData* data = items[i].data;
        // Depending on the gather fence makes each build start after the whole batch of gather
        // jobs. The items stay readable in this loop because the count cannot reach zero before
        // the last build is scheduled.
        ScheduleJob(data->buildFence, BuildChunkMeshesJob, &items[i], m_GatherFence);
    }
}

// Fills out in drawing order and returns how many were written. Each entry carries a reference
// that the caller has to release.
int32_t TilemapRenderer::CollectVisibleChunks(TilemapChunkRenderData** out, int32_t capacity)
{
    const TilemapChunkRange range = GetVisibleChunkRange();
    const bool downwards = m_SortOrder == kTilemapSortTopLeft || m_SortOrder == kTilemapSortTopRight;
    const bool rightToLeft = m_SortOrder == kTilemapSortBottomRight || m_SortOrder == kTilemapSortTopRight;
    const int32_t frame = CurrentFrame();
    int32_t count = 0;
    const int64_t rows = int64_t(range.max.y) - range.min.y + 1;
    const int64_t columns = int64_t(range.max.x) - range.min.x + 1;
    for (int64_t r = 0; r < rows && range.Count() > 0; ++r)
        for (int64_t c = 0; c < columns; ++c)
        {
            // Walks the rows from the end the sort order asks for: rows 0 to 2 come as 2, 1, 0
            // when sorting starts at the top.
            const int64_t cy = downwards ? range.max.y - r : range.min.y + r;
            const int64_t cx = rightToLeft ? range.max.x - c : range.min.x + c;
            TilemapChunk* chunk = FindChunk(TilemapChunkKey{int32_t(cx), int32_t(cy)});
            // Chunks beyond the capacity are passed over and not stamped as used, so they age like
            // chunks out of view.
            if (chunk == nullptr || chunk->data == nullptr || count >= capacity)
                continue;
            chunk->data->Retain();
            out[count++] = chunk->data;
            // EvictChunks judges the age of a chunk by this stamp.
            chunk->lastUsedFrame = frame;
        }
    return count;
}

void TilemapRenderer::EvictChunks()
{
    if (uint32_t(m_Chunks.size()) <= m_MaxChunkCount)
        return;
    struct Age
    {
        TilemapChunkKey key;
        int32_t lastUsed;
    };
    dynamic_array<Age> ages(kMemTempAlloc);
    for (const auto& slot : m_Chunks)
        ages.push_back(Age{slot.key, slot.value->lastUsedFrame});
    // Most recently used first, so the candidates for eviction are taken from the end.
    std::sort(ages.begin(), ages.end(), [](const Age& a, const Age& b) { return a.lastUsed > b.lastUsed; });
    const int64_t frame = CurrentFrame();
    size_t remaining = ages.size();
    while (remaining > m_MaxChunkCount)
    {
        const Age& oldest = ages[remaining - 1];
        // Being over the limit is not enough, the chunk must also be old: with a maximum age of
        // 16, one last used in frame 10 may go from frame 27 on. The loop can stop at the first
        // that is too young, because the ones before it were used at least as recently. More
        // chunks than the limit may therefore remain.
        if (!(int64_t(oldest.lastUsed) + m_MaxFrameAge < frame))
            break;
        auto* slot = m_Chunks.Find(oldest.key);
        if (slot != nullptr)
        {
            // The chunk is released before its slot is erased, since the slot holds the pointer to
            // it.
            ReleaseChunk(slot->value);
            m_Chunks.Erase(slot);
        }
        --remaining;
    }
}

void TilemapRenderer::OnLoaded()
{
    Renderer::OnLoaded();
    GameObject* gameObject = GetGameObjectPtr();
    // On an inactive object the tilemap pointer is left as it is, the same condition
    // OnDidAddComponent uses.
    if (gameObject != nullptr && gameObject->IsActive())
        m_Tilemap = static_cast<Tilemap*>(gameObject->GetComponentOfType(&kTypeRecordTilemap));
    UpdateLocalBounds();
    // A stored value outside the three modes draws without interaction, as the setter makes it.
    m_MaskInteraction = uint32_t(m_MaskInteraction) <= 2u ? m_MaskInteraction : 0;
    UpdateMaskInteractionProperty();
}

void TilemapRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // Raises sides below 1 in stored settings, which do not pass through SetChunkSize.
    m_ChunkSize = int3_storage{ClampChunkSide(m_ChunkSize.x), ClampChunkSide(m_ChunkSize.y), ClampChunkSide(m_ChunkSize.z)};
}

void TilemapRenderer::ScriptReset()
{
    Renderer::ScriptReset();
    m_ChunkSize = int3_storage{32, 32, 32};
    m_MaxChunkCount = 16;
    m_MaxFrameAge = 16;
    m_LastChangeFrame = 0;
    m_MaskInteraction = 0;
}

void TilemapRenderer::SetChunkSize(const int3_storage& size)
{
    const int3_storage clamped{ClampChunkSide(size.x), ClampChunkSide(size.y), ClampChunkSide(size.z)};
    // Compares after clamping, so asking for 0 when the side is already 1 causes no rebuild.
    if (clamped == m_ChunkSize)
        return;
    m_ChunkSize = clamped;
    InvalidateAllChunks();
}

void TilemapRenderer::SetSortOrder(int32_t order)
{
    if (order == m_SortOrder)
        return;
    m_SortOrder = order;
    // The order is handed to the gathering of each chunk, so chunks gathered under the old one
    // have to be built again.
    InvalidateAllChunks();
}

void TilemapRenderer::SetMaskInteraction(int32_t interaction)
{
    // As an unsigned number a negative value becomes very large, so one comparison rejects both
    // ends: -1 and 3 both become 0.
    m_MaskInteraction = uint32_t(interaction) <= 2u ? interaction : 0;
    UpdateMaskInteractionProperty();
}

void TilemapRenderer::UpdateMaskInteractionProperty()
{
    // Shaders that clip by the mask themselves read the mode from the renderer's sheet.
    static int32_t s_Name = -1;
    // The name is looked up once and its id is shared by all renderers.
    if (s_Name < 0)
        s_Name = PropertyNameToID("_MaskInteraction");
    PropertySheet& sheet = GetWritablePropertySheet();
    sheet.SetFloat(s_Name, float(uint32_t(m_MaskInteraction)));
    // The hash is renewed after the value is written, so that it matches the new contents of the
    // sheet.
    sheet.UpdateHash();
}

// Builds nothing itself. It raises the frame that chunk stamps are compared with, and
// PrepareChunks rebuilds the visible chunks that fall below it; the others wait until they come
// into view.
void TilemapRenderer::InvalidateAllChunks() { m_LastChangeFrame = CurrentFrame(); }

void TilemapRenderer::UpdateLocalBounds()
{
    if (m_Tilemap != nullptr)
        SetLocalAABB(m_Tilemap->GetLocalBounds());
}

void TilemapRenderer::OnTilemapChanged(int32_t value)
{
    // Either of these bits already leads to a full invalidation, so the colour bit is looked at
    // only when both are absent. Colour matters because the chunk meshes are built with it.
    if ((value & (kTilemapBoundsChanged | kTilemapLayoutChanged)) != 0)
    {
        UpdateLocalBounds();
        QueueBoundsUpdate();
        InvalidateAllChunks();
    }
    else if ((value & kTilemapColorChanged) != 0)
        InvalidateAllChunks();
}

void TilemapRenderer::OnDidAddComponent(Component* component)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (component != nullptr && gameObject != nullptr && gameObject->IsActive() && component->Is<Tilemap>())
        m_Tilemap = static_cast<Tilemap*>(component);
}

void TilemapRenderer::OnDidRemoveComponent(Component* component)
{
    // Compares pointers, so removing another component leaves the link alone. With the pointer
    // cleared, culling, preparing and rebuilding return early and do not touch the removed
    // tilemap.
    if (component != nullptr && component == m_Tilemap)
    {
        m_Tilemap = nullptr;
        InvalidateAllChunks();
    }
}
