// NavMeshManager: data instances (tiles loaded from the asset's bytes without owning them, height
// sources, bake-made links), the undo of a failed load, scene entries, runtime-build results and
// the carving services. Every operation that adds, removes or replaces tiles completes the pending
// carving jobs first, since they read the instances.
#include "Modules/AI/Manager/NavMeshManager.h"

#include "Modules/AI/Build/RuntimeNavMeshBuilder.h"
#include "Modules/AI/Carving/NavMeshCarving.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Manager/HeightMeshQuery.h"
#include "Modules/AI/Manager/NavMeshCallTrace.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>

namespace
{
    // Pairs a loaded tile with the address of the bytes it runs on. ReplaceSurfaceTiles sorts
    // these records by that address to find out which loaded tiles the changed asset still holds.
    struct OldTileRef
    {
        // Compared as an address only. It is null when the instance's ref named no live tile.
        const uint8_t* key;
        // Zero when there is no tile, and set to zero once an asset tile has claimed it, so a
        // non-zero value after the matching means the tile must be unloaded.
        uint64_t ref;
    };

    // Picks the message from the detail bits of the status. Format and memory failures get their
    // own text without the tile index; other failures name the tile and print the raw status in
    // hexadecimal.
    void ReportTileLoadFailure(int tileIndex, NavMeshStatus status)
    {
        if (NavMeshStatusDetail(status, kNavMeshWrongMagic) || NavMeshStatusDetail(status, kNavMeshWrongVersion))
            ErrorString("Loading NavMesh failed - wrong format. Please rebake the NavMesh.");
        else if (NavMeshStatusDetail(status, kNavMeshOutOfMemory))
            ErrorString("Loading NavMesh failed - out of memory.");
        else
            ErrorString(Format("Loading NavMesh tile #%d failed. Error code: %x", tileIndex, status).c_str());
    }
}

// Binary search, which relies on m_DataInstances being sorted by id; LoadNavMeshData keeps that
// order when it inserts. The pointer leads into the array itself, so adding or erasing an instance
// makes it stale.
const NavMeshDataInstance* NavMeshManager::FindInstance(int32_t id) const
{
    auto it = std::lower_bound(m_DataInstances.begin(), m_DataInstances.end(), id,
        [](const NavMeshDataInstance& instance, int32_t value) { return instance.id < value; });
    // lower_bound stops at the first id that is not smaller, so the id must still be compared:
    // with ids 3, 5 and 9, a search for 6 lands on 9 and has to answer null.
    return it != m_DataInstances.end() && it->id == id ? it : nullptr;
}

// The cast only takes off the const that FindInstance added: this method is not const, so the
// array is not either.
NavMeshDataInstance* NavMeshManager::FindInstanceMutable(int32_t id) { return const_cast<NavMeshDataInstance*>(FindInstance(id)); }

// Takes a position in the array, not an instance id. Positions shift when instances are added or
// removed.
NavMeshData* NavMeshManager::GetDataInstanceNavMeshData(int index) const
{
    return index >= 0 && size_t(index) < m_DataInstances.size() ? m_DataInstances[index].data : nullptr;
}

int32_t NavMeshManager::AddNavMeshData(NavMeshData* data)
{
    // Tested here as well, because the next line already reads the position and rotation from the
    // asset.
    if (data == nullptr)
        return 0;
    return AddNavMeshDataTransformed(data, data->GetPosition(), data->GetRotation());
}

// Returns the id of the new instance, or 0 when the asset is null, no mesh could be created or a
// tile failed to load. On success the surface is already carved, and agents and links have been
// told.
int32_t NavMeshManager::AddNavMeshDataTransformed(NavMeshData* data, const Vector3f& position, const Quaternionf& rotation)
{
    // Refused before the asset is read.
    if (data == nullptr)
        return 0;
    if (m_NavMesh == nullptr)
        CreateNavMesh();
    // Creation can fail, so the member is tested again and not taken for granted.
    if (m_NavMesh == nullptr)
        return 0;
    // The carving jobs read the instances that the load may move.
    if (m_Carving != nullptr)
        m_Carving->CompleteJobs();
    const int32_t id = LoadNavMeshData(data, position, rotation);
    if (id == 0)
    {
        // The mesh may have been created above for this load alone, so a failure has to check
        // whether it is still needed.
        ReleaseIfUnused();
        return 0;
    }
    // Carving comes before the notification, so that agents and links attach to the carved surface
    // and not to tiles that are about to be replaced.
    CarveSurfaceNow(id);
    NotifyAgentsAndLinks();
    return id;
}

// Works as all or nothing: the surface is registered first, then the tiles, height data and links
// are added, and the instance record is inserted last. A failed tile therefore leaves no record
// behind. The asset and m_NavMesh must not be null, and the carving jobs must be complete, since
// the insertion can move the instances.
int32_t NavMeshManager::LoadNavMeshData(NavMeshData* data, const Vector3f& position, const Quaternionf& rotation)
{
    NavMeshTraceStep("NavMeshManager::LoadNavMeshData");
    const NavMeshBuildSettings& settings = data->GetNavMeshBuildSettings();
    // These extents are the fallback of GetQueryExtents and GetLinkQueryExtents for agent types
    // without settings. The latest load sets them, even one that fails further down.
    m_QueryExtents = Vector3f(settings.agentRadius, settings.agentHeight, settings.agentRadius);
    m_LinkExtents = Vector3f(settings.agentRadius, settings.agentClimb, settings.agentRadius);

    const NavMeshTileDataList& tiles = data->GetNavMeshTiles();
    // The surface has to exist before its tiles, since LoadTile is given its id.
    const int32_t id = m_NavMesh->AddSurface(int(tiles.size()), settings, position, rotation);
    if (id == 0)
        return 0;
    dynamic_array<uint64_t> tileRefs(kMemAI);
    // Runs parallel to the asset's tile list, where 0 means that no tile is loaded at that index.
    // The undo below depends on the zeros.
    tileRefs.resize_initialized(tiles.size(), 0);
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        const dynamic_array<uint8_t>& bytes = tiles[i].m_MeshData;
        // An empty tile is no error. Its slot stays 0, so the later indexes still match the asset.
        if (bytes.empty())
            continue;
        NavMeshPolyRef ref = 0;
        // The flags are 0 and not kTileFreeData, so the bytes remain the asset's. They must stay
        // alive and in place for as long as the tile is loaded.
        const NavMeshStatus status = m_NavMesh->LoadTile(bytes.data(), int32_t(bytes.size()), 0, id, &ref);
        if (NavMeshStatusFailed(status))
        {
            ReportTileLoadFailure(int(i), status);
            // Undoes exactly what was loaded. If tile 3 of 5 fails, slots 0 to 2 hold refs, or 0
            // where a tile was empty, while slots 3 and 4 are still 0 and are skipped.
            for (uint64_t loaded : tileRefs)
            {
                if (loaded != 0)
                    m_NavMesh->UnloadTile(loaded, id, nullptr, nullptr);
            }
            // Goes after its tiles. Height data and links are added only once the tile loop has
            // finished, so there is nothing else to take back.
            m_NavMesh->RemoveSurface(id);
            return 0;
        }
        tileRefs[i] = ref;
    }
    m_HeightMeshQuery->AddSurface(id, settings.cellSize, settings.agentClimb, data->GetHeightMeshes(), data->GetHeightmaps());

    dynamic_array<uint64_t> linkRefs(kMemAI);
    for (const AutoOffMeshLinkData& link : data->GetOffMeshLinks())
    {
        NavMeshOffMeshLinkDesc desc = {};
        desc.start = link.m_Start;
        desc.end = link.m_End;
        desc.up = Vector3f(0.0f, 1.0f, 0.0f);
        desc.width = 0.0f;
        desc.costModifier = -1.0f;
        desc.direction = link.m_LinkDirection;
        // Stored areas above 31 would shift past the flag word: they get no flags.
        desc.flags = link.m_Area < 32 ? 1u << link.m_Area : 0u;
        desc.area = link.m_Area;
        desc.linkType = link.m_LinkType;
        // Links made by the bake start without an owner; SetOwner passes one on to them later.
        desc.owner = 0;
        desc.agentTypeID = data->GetAgentTypeID();
        const NavMeshPolyRef ref = m_NavMesh->AddOffMeshLink(desc, settings.agentRadius, settings.agentClimb);
        // A link that the mesh refuses is dropped without failing the load. linkRefs therefore
        // holds only real refs and does not run parallel to the asset's link list, unlike
        // tileRefs.
        if (ref != 0)
            linkRefs.push_back(ref);
    }

    // Finds the place that keeps the array sorted by id, which the binary search in FindInstance
    // needs.
    auto at = std::lower_bound(m_DataInstances.begin(), m_DataInstances.end(), id,
        [](const NavMeshDataInstance& instance, int32_t value) { return instance.id < value; });
    NavMeshDataInstance instance;
    instance.id = id;
    instance.data = data;
    instance.tileRefs.swap(tileRefs);
    instance.linkRefs.swap(linkRefs);
    instance.owner = 0;
    // Shifts the records behind this place and may reallocate the array, so pointers obtained
    // earlier from FindInstance must not be used after it.
    m_DataInstances.insert(at, instance);
    return id;
}

// Takes down what LoadNavMeshData built: height data, tiles, links, record, then surface. An
// unknown id changes no instance but still completes the carving jobs, and OnSceneUnloaded calls
// it with 0 for just that effect.
void NavMeshManager::RemoveNavMeshData(int32_t id)
{
    if (m_Carving != nullptr)
        m_Carving->CompleteJobs();
    NavMeshDataInstance* instance = FindInstanceMutable(id);
    if (instance == nullptr)
        return;
    if (m_HeightMeshQuery != nullptr)
        m_HeightMeshQuery->RemoveSurface(id);
    if (m_NavMesh != nullptr)
    {
        // Slots can be 0 for empty tiles, for tiles that failed to load and for tiles removed
        // since, so they are skipped.
        for (uint64_t ref : instance->tileRefs)
        {
            if (ref != 0)
                m_NavMesh->UnloadTile(ref, id, nullptr, nullptr);
        }
        for (uint64_t ref : instance->linkRefs)
            m_NavMesh->RemoveOffMeshLink(ref);
    }
    // The pointer is stale from here on; the remaining steps use only the id.
    m_DataInstances.erase(instance);
    if (m_NavMesh != nullptr)
        m_NavMesh->RemoveSurface(id);
    ReleaseIfUnused();
}

// The owner is kept in two places: in the record, where GetPolygonOwner finds it for ordinary
// polygons, and in each bake-made link, since link owners are read from the mesh. Both must be
// changed together. Returns false only for an unknown id.
bool NavMeshManager::SetOwner(int32_t id, int32_t owner)
{
    NavMeshDataInstance* instance = FindInstanceMutable(id);
    if (instance == nullptr)
        return false;
    instance->owner = owner;
    if (m_NavMesh != nullptr)
    {
        for (uint64_t ref : instance->linkRefs)
            m_NavMesh->SetOffMeshLinkOwner(ref, owner);
    }
    return true;
}

// Gives 0 both for an unknown id and for an instance without an owner.
int32_t NavMeshManager::GetOwner(int32_t id) const
{
    const NavMeshDataInstance* instance = FindInstance(id);
    return instance != nullptr ? instance->owner : 0;
}

// Scenes that show the same asset share one instance, while each call adds an entry of its own.
// OnSceneUnloaded uses these entries to tell whether an instance is still shown.
int32_t NavMeshManager::AddSceneNavMeshData(int32_t sceneHandle, NavMeshData* data)
{
    if (data == nullptr)
        return 0;
    int32_t id = 0;
    bool shared = false;
    // The search goes by asset and not by scene. The first match will do, since later entries for
    // the same asset copied its id.
    for (const SceneNavMeshEntry& entry : *m_SceneEntries)
    {
        if (entry.data == data)
        {
            id = entry.id;
            shared = true;
            break;
        }
    }
    if (!shared)
        id = AddNavMeshData(data);
    // The entry is written even if the load gave 0. Removing id 0 later finds no instance, because
    // LoadNavMeshData never records one under it.
    m_SceneEntries->push_back(SceneNavMeshEntry{data, sceneHandle, id});
    return id;
}

void NavMeshManager::OnSceneUnloaded(int32_t sceneHandle)
{
    // A scene that took in merged scenes holds several entries: every one of them goes, each
    // instance with it unless another scene still shows it.
    dynamic_array<SceneNavMeshEntry>& entries = *m_SceneEntries;
    bool found = false;
    // Each pass removes one entry and then searches from the start again, because erase_swap_back
    // moves the last entry into the gap and changes the order.
    for (;;)
    {
        int32_t id = 0;
        size_t at = entries.size();
        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (entries[i].sceneHandle == sceneHandle)
            {
                at = i;
                break;
            }
        }
        if (at == entries.size())
        {
            // No entry at all: only the completion of pending carving jobs has an effect.
            if (!found)
                RemoveNavMeshData(0);
            return;
        }
        found = true;
        id = entries[at].id;
        // Erased before the test for sharing; otherwise the entry would find itself and the
        // instance would never go.
        entries.erase_swap_back(entries.begin() + at);
        bool shared = false;
        // If scenes 1 and 2 both show instance 7, unloading scene 1 still finds the entry of scene
        // 2 and keeps the instance. Unloading scene 2 then finds none and removes it.
        for (const SceneNavMeshEntry& entry : entries)
            shared = shared || entry.id == id;
        if (!shared)
            RemoveNavMeshData(id);
    }
}

// Only the scene handle changes; instances and their ids stay as they are. The destination can end
// up with several entries, even two with the same id, which OnSceneUnloaded allows for.
void NavMeshManager::OnScenesMerged(int32_t sourceScene, int32_t destinationScene)
{
    for (SceneNavMeshEntry& entry : *m_SceneEntries)
    {
        if (entry.sceneHandle == sourceScene)
            entry.sceneHandle = destinationScene;
    }
}

// Has to run while the asset's tile bytes still exist, since loaded tiles use them in place.
// Instances go first, then the scene entries, then the build queue's knowledge of the asset.
void NavMeshManager::OnNavMeshDataDestroyed(NavMeshData* data)
{
    // The index advances only when nothing was removed: the erase moves the next instance to
    // position i, and it must be examined too.
    for (size_t i = 0; i < m_DataInstances.size();)
    {
        if (m_DataInstances[i].data == data)
            RemoveNavMeshData(m_DataInstances[i].id);
        else
            ++i;
    }
    dynamic_array<SceneNavMeshEntry>& entries = *m_SceneEntries;
    // The same rule applies here, except that erase_swap_back fills position i with the last
    // entry.
    for (size_t i = 0; i < entries.size();)
    {
        if (entries[i].data == data)
            entries.erase_swap_back(entries.begin() + i);
        else
            ++i;
    }
    if (m_BuildQueue != nullptr)
        m_BuildQueue->ForgetData(data);
}

// Carves one surface and returns when the work is finished, so that the caller can notify agents
// straight afterwards. Without a carving object it does nothing.
void NavMeshManager::CarveSurfaceNow(int32_t id)
{
    if (m_Carving == nullptr)
        return;
    // Jobs from earlier requests must end before the obstacles and the list of dirty surfaces
    // change under them.
    m_Carving->CompleteJobs();
    // Brings the obstacles up to date before the requests are collected, so that the carving does
    // not work from old shapes.
    if (!m_Obstacles.empty())
        UpdateObstacles();
    m_Carving->AddDirtySurface(id);
    m_Carving->CollectRequests();
    m_Carving->ScheduleJobs();
    // Waits for the jobs scheduled on the line above, unlike the first call, which clears away
    // older ones.
    m_Carving->CompleteJobs();
}

// Called after tiles have appeared, since an agent or link that found no mesh before gets another
// try here.
void NavMeshManager::NotifyAgentsAndLinks()
{
    // Agents create their crowd agents; link components re-register their connections.
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->CreateCrowdAgentIfNeeded();
    for (size_t i = 0; i < m_OffMeshLinkComponents.size(); ++i)
        m_OffMeshLinkComponents[i]->RegisterIfMissing();
}

// Brings a loaded instance in line with its asset after the asset's tiles have changed. The id
// stays the same, so handles and scene entries remain good. An unknown id is ignored.
void NavMeshManager::UpdateNavMeshData(int32_t id, const NavMeshBuildSettings& settings, const dynamic_array<int32_t>& changedTiles)
{
    NavMeshDataInstance* instance = FindInstanceMutable(id);
    if (instance == nullptr || m_NavMesh == nullptr)
        return;
    if (m_Carving != nullptr)
        m_Carving->CompleteJobs();
    // Tiles first, carving after them: the carving has to start from the new tile set.
    ReplaceSurfaceTiles(*instance, id, changedTiles);
    m_NavMesh->SetSurfaceSettings(id, settings);
    CarveSurfaceNow(id);
    NotifyAgentsAndLinks();
}

// Decides by the address of the bytes which tiles stay. Say buffers A, B and C are loaded as refs
// 1, 2 and 3 and the asset now holds B and D: ref 2 moves to slot 0, refs 1 and 3 are unloaded,
// and D is loaded into slot 1 if changedTiles names index 1. A tile running on carved bytes
// matches no asset buffer and is unloaded.
void NavMeshManager::ReplaceSurfaceTiles(NavMeshDataInstance& instance, int32_t id, const dynamic_array<int32_t>& changedTiles)
{
    dynamic_array<OldTileRef> old(kMemTempAlloc);
    old.reserve(instance.tileRefs.size());
    for (uint64_t ref : instance.tileRefs)
    {
        // A ref that no longer resolves is stored as 0 with a null key, so that it can neither be
        // matched nor unloaded.
        const NavMeshTile* tile = ref != 0 ? m_NavMesh->GetTileFromRef(ref) : nullptr;
        old.push_back(OldTileRef{tile != nullptr ? tile->data : nullptr, tile != nullptr ? ref : 0});
    }
    // The sort by address is what allows the binary search below.
    std::sort(old.begin(), old.end(), [](const OldTileRef& a, const OldTileRef& b) { return a.key < b.key; });

    const NavMeshTileDataList& tiles = instance.data->GetNavMeshTiles();
    // The old refs are already saved in the local array, so shrinking the list here loses none of
    // them.
    instance.tileRefs.resize_initialized(tiles.size(), 0);
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        // The resize sets only new slots to zero; slots that existed before still hold their old
        // ref until this line.
        instance.tileRefs[i] = 0;
        const uint8_t* key = tiles[i].m_MeshData.empty() ? nullptr : tiles[i].m_MeshData.data();
        // An empty tile must not be searched for, because its null key would match the entries of
        // dead refs.
        if (key == nullptr)
            continue;
        auto hit = std::lower_bound(old.begin(), old.end(), key, [](const OldTileRef& entry, const uint8_t* value) { return entry.key < value; });
        // Several old entries may share a key only when none names a tile (null keys).
        for (; hit != old.end() && hit->key == key; ++hit)
        {
            if (hit->ref != 0)
            {
                instance.tileRefs[i] = hit->ref;
                // Claims the tile, so that it is not given out twice or unloaded by the next loop.
                // The sort key is left alone, so the order still holds.
                hit->ref = 0;
                break;
            }
        }
    }
    // What nobody claimed has no place in the asset any more. It goes before the loading starts,
    // so that a changed tile does not meet its predecessor in the mesh.
    for (const OldTileRef& entry : old)
    {
        if (entry.ref != 0)
            m_NavMesh->UnloadTile(entry.ref, id, nullptr, nullptr);
    }
    for (int32_t c : changedTiles)
    {
        if (c < 0 || size_t(c) >= tiles.size())
            continue;
        const dynamic_array<uint8_t>& bytes = tiles[c].m_MeshData;
        // A slot that already has a ref was matched by address above; loading it again would put
        // the same tile in twice.
        if (bytes.empty() || instance.tileRefs[c] != 0)
            continue;
        NavMeshPolyRef ref = 0;
        // A failure costs only this tile: its slot stays 0 and the loop goes on, whereas
        // LoadNavMeshData undoes the whole surface.
        if (NavMeshStatusFailed(m_NavMesh->LoadTile(bytes.data(), int32_t(bytes.size()), 0, id, &ref)))
            ref = 0;
        instance.tileRefs[c] = ref;
    }
}

// Unloads a batch of tiles but keeps the instance, its links and its surface. The slots are set to
// 0 and not erased, so the other indexes still match the asset. Indexes out of range are skipped.
void NavMeshManager::RemoveSurfaceTiles(int32_t id, const dynamic_array<int32_t>& tileIndices)
{
    if (m_Carving != nullptr)
        m_Carving->CompleteJobs();
    NavMeshDataInstance* instance = FindInstanceMutable(id);
    if (instance == nullptr || m_NavMesh == nullptr)
        return;
    for (int32_t index : tileIndices)
    {
        if (index < 0 || size_t(index) >= instance->tileRefs.size())
            continue;
        if (instance->tileRefs[index] != 0)
            m_NavMesh->UnloadTile(instance->tileRefs[index], id, nullptr, nullptr);
        instance->tileRefs[index] = 0;
    }
}

// Appends without clearing the list first. The ids of one call come in ascending order, since the
// instances are sorted.
void NavMeshManager::GetSurfaceIdsForData(dynamic_array<int32_t>& ids, const NavMeshData* data) const
{
    for (const NavMeshDataInstance& instance : m_DataInstances)
    {
        if (instance.data == data)
            ids.push_back(instance.id);
    }
}

// Removes the instances that no scene entry names and the links added by scripts, with one warning
// for each kind if there were any. Instances that belong to scenes stay.
void NavMeshManager::RemoveLeakedData()
{
    if (m_BuildQueue != nullptr)
        m_BuildQueue->Clear();
    // The ids are collected first, because RemoveNavMeshData erases from the array that this loop
    // walks.
    dynamic_array<int32_t> leaked(kMemTempAlloc);
    for (const NavMeshDataInstance& instance : m_DataInstances)
    {
        bool named = false;
        for (const SceneNavMeshEntry& entry : *m_SceneEntries)
            named = named || entry.id == instance.id;
        if (!named)
            leaked.push_back(instance.id);
    }
    for (int32_t id : leaked)
        RemoveNavMeshData(id);
    if (!leaked.empty())
        WarningString(Format("Removed %d instance%s of leaked navmesh data while exiting play-mode.\nUse NavMesh.RemoveNavMeshData to remove navmesh data that has been added with NavMesh.AddNavMeshData.",
            int(leaked.size()), leaked.size() >= 2 ? "s" : "").c_str());
    int links = 0;
    for (uint32_t i = 0; i < m_LinkSlotCount; ++i)
    {
        // Slots without a connection are either free or hold a link that the mesh did not take.
        // There is nothing to remove for them, and they are not counted in the warning.
        if (m_LinkSlots[i].connectionRef != 0)
        {
            if (m_NavMesh != nullptr)
                m_NavMesh->RemoveOffMeshLink(m_LinkSlots[i].connectionRef);
            ++links;
        }
    }
    KAVRI_FREE(kMemAI, m_LinkSlots);
    m_LinkSlots = nullptr;
    // An empty free list with a count of 0 is the starting state, from which the next AddLink
    // allocates the slots anew.
    m_LinkFreeHead = -1;
    m_LinkSlotCount = 0;
    if (links != 0)
        WarningString(Format("Removed %d instance%s of leaked navmesh links while exiting play-mode.\nUse NavMesh.RemoveLink to remove navmesh link that has been added with NavMesh.AddLink.",
            links, links >= 2 ? "s" : "").c_str());
    // The check inside RemoveNavMeshData ran while the links were still there, so it is repeated
    // now that they are gone.
    ReleaseIfUnused();
}

// Reads the bounds from the asset's bytes and not from the loaded tiles, so a tile that was carved
// or removed is still reported with its baked bounds. Results are appended to what the array
// already holds.
void NavMeshManager::CollectTileBounds(dynamic_array<NavMeshTileBounds>& bounds) const
{
    size_t total = bounds.size();
    for (const NavMeshDataInstance& instance : m_DataInstances)
        total += instance.data->GetNavMeshTiles().size();
    // An upper limit, since tiles too short for a header are skipped below.
    bounds.reserve(total);
    for (const NavMeshDataInstance& instance : m_DataInstances)
    {
        const NavMeshTileDataList& tiles = instance.data->GetNavMeshTiles();
        for (size_t i = 0; i < tiles.size(); ++i)
        {
            const dynamic_array<uint8_t>& bytes = tiles[i].m_MeshData;
            // Leaves out empty tiles and keeps the copy below from reading past the end of a short
            // buffer.
            if (bytes.size() < sizeof(NavMeshTileHeader))
                continue;
            NavMeshTileHeader header;
            // Copied and not cast, because a byte buffer gives no promise of the header's
            // alignment.
            memcpy(&header, bytes.data(), sizeof(header));
            bounds.push_back(NavMeshTileBounds{Vector3f(header.bmin[0], header.bmin[1], header.bmin[2]),
                Vector3f(header.bmax[0], header.bmax[1], header.bmax[2]), instance.id, int32_t(i)});
        }
    }
}

// Points into the asset, so it is good only while the asset lives. These are the asset's settings,
// not the ones handed to UpdateNavMeshData.
const NavMeshBuildSettings* NavMeshManager::GetBuildSettings(int32_t id) const
{
    const NavMeshDataInstance* instance = FindInstance(id);
    return instance != nullptr ? &instance->data->GetNavMeshBuildSettings() : nullptr;
}

// Gives write access to the asset itself. While the tile is loaded from these bytes, its buffer
// must not be freed or reallocated.
NavMeshTileData* NavMeshManager::FindBakedTileData(int32_t id, int tileIndex) const
{
    const NavMeshDataInstance* instance = FindInstance(id);
    if (instance == nullptr)
        return nullptr;
    NavMeshTileDataList& tiles = instance->data->GetNavMeshTilesMutable();
    return tileIndex >= 0 && size_t(tileIndex) < tiles.size() ? &tiles[tileIndex] : nullptr;
}

// Single-tile form of RemoveSurfaceTiles. It does not complete the carving jobs, so the caller
// must make sure that none are still reading the instances.
void NavMeshManager::RemoveSurfaceTile(int32_t id, int tileIndex)
{
    NavMeshDataInstance* instance = FindInstanceMutable(id);
    if (instance == nullptr || m_NavMesh == nullptr || tileIndex < 0 || size_t(tileIndex) >= instance->tileRefs.size())
        return;
    if (instance->tileRefs[tileIndex] != 0)
        m_NavMesh->UnloadTile(instance->tileRefs[tileIndex], id, nullptr, nullptr);
    instance->tileRefs[tileIndex] = 0;
}

// Puts a slot back to the asset's own bytes, for instance after a carved tile is no longer wanted.
// It does nothing if those bytes are already in use, and an empty baked tile leaves the slot at 0.
void NavMeshManager::RestoreBakedTile(int32_t id, int tileIndex)
{
    NavMeshDataInstance* instance = FindInstanceMutable(id);
    if (instance == nullptr || m_NavMesh == nullptr || tileIndex < 0 || size_t(tileIndex) >= instance->tileRefs.size())
        return;
    // The range check was made against tileRefs, which the load and the replacement both size to
    // the asset's tile list.
    const NavMeshTileData& baked = instance->data->GetNavMeshTiles()[tileIndex];
    uint64_t& ref = instance->tileRefs[tileIndex];
    const NavMeshTile* loaded = ref != 0 ? m_NavMesh->GetTileFromRef(ref) : nullptr;
    // The same address means that the baked tile is still in place. Leaving here keeps its ref and
    // spares agents and links a needless notification.
    if (loaded != nullptr && !baked.m_MeshData.empty() && loaded->data == baked.m_MeshData.data())
        return;
    if (ref != 0)
        m_NavMesh->UnloadTile(ref, id, nullptr, nullptr);
    // Cleared before the load, so that an empty baked tile leaves no ref to the tile just
    // unloaded.
    ref = 0;
    if (!baked.m_MeshData.empty())
    {
        NavMeshPolyRef added = 0;
        if (NavMeshStatusFailed(m_NavMesh->LoadTile(baked.m_MeshData.data(), int32_t(baked.m_MeshData.size()), 0, id, &added)))
            added = 0;
        ref = added;
    }
    if (ref != 0)
        NotifyAgentsAndLinks();
}

// Takes over the buffer in every outcome: it is freed here if the instance, index or load fails,
// and otherwise belongs to the mesh. It must come from kMemAI. The slot has to be empty
// beforehand, since its old ref is overwritten without being unloaded.
void NavMeshManager::AddCarvedTile(int32_t id, int tileIndex, uint8_t* data, int32_t size)
{
    NavMeshDataInstance* instance = FindInstanceMutable(id);
    if (instance == nullptr || m_NavMesh == nullptr || tileIndex < 0 || size_t(tileIndex) >= instance->tileRefs.size())
    {
        KAVRI_FREE(kMemAI, data);
        return;
    }
    NavMeshPolyRef ref = 0;
    // kTileFreeData hands the bytes to the mesh, in contrast to baked tiles, which pass 0. After a
    // failure they are still ours to free.
    if (NavMeshStatusFailed(m_NavMesh->LoadTile(data, size, kTileFreeData, id, &ref)))
    {
        KAVRI_FREE(kMemAI, data);
        ref = 0;
    }
    instance->tileRefs[tileIndex] = ref;
    if (ref != 0)
        NotifyAgentsAndLinks();
}
