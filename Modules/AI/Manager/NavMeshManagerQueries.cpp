// NavMeshManager: the spatial queries through the shared query object (4096 nodes), lifted onto
// height meshes where a height is reported; every query answers "nothing found" without a mesh.
#include "Modules/AI/Manager/NavMeshManager.h"

#include "Modules/AI/Data/NavMeshProjectSettings.h"
#include "Modules/AI/Manager/HeightMeshQuery.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <limits>

namespace
{
    const float kInfinity = std::numeric_limits<float>::infinity();

    // Infinite position and distance keep a caller who ignores the return value from taking the
    // result for a hit at the origin.
    NavMeshHit NotFound()
    {
        return NavMeshHit{Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(0.0f, 0.0f, 0.0f), kInfinity, 0, 0};
    }

    // Returns null if the agent type has no settings, and the callers then fall back to stored
    // extents. The id -1 may be missing without an error being logged.
    const NavMeshBuildSettings* AgentTypeSettings(int32_t agentTypeID)
    {
        NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
        const NavMeshBuildSettings* found = settings != nullptr ? settings->GetSettingsByID(agentTypeID) : nullptr;
        if (found == nullptr && agentTypeID != -1)
            ErrorString(Format("NavMeshBuildSettings for agent type ID: %d wasn't found", agentTypeID).c_str());
        return found;
    }
}

// Prefers the settings of the agent type and otherwise uses the extents left by the latest surface
// load.
Vector3f NavMeshManager::GetQueryExtents(int32_t agentTypeID) const
{
    if (const NavMeshBuildSettings* settings = AgentTypeSettings(agentTypeID))
        return Vector3f(settings->agentRadius, settings->agentHeight, settings->agentRadius);
    return m_QueryExtents;
}

// Differs from GetQueryExtents in its vertical size, which is the climb and not the height.
Vector3f NavMeshManager::GetLinkQueryExtents(int32_t agentTypeID) const
{
    if (const NavMeshBuildSettings* settings = AgentTypeSettings(agentTypeID))
        return Vector3f(settings->agentRadius, settings->agentClimb, settings->agentRadius);
    return m_LinkExtents;
}

// Success is judged by the ref and not by the status. Without a query object the outputs stay
// untouched, and a search that finds nothing sets ref to 0.
bool NavMeshManager::FindNearestPoly(uint64_t& ref, Vector3f& point, const Vector3f& position, const Vector3f& extents, const NavMeshQueryFilter& filter) const
{
    if (m_Query == nullptr)
        return false;
    NavMeshPolyRef found = 0;
    m_Query->FindNearestPoly(position, extents, filter, &found, &point);
    ref = found;
    return found != 0;
}

// Returns true only if something blocks the ray before the target. False has two meanings that the
// hit tells apart: a free path fills in the end point, while a missing start polygon or a failed
// query leaves the infinite values.
bool NavMeshManager::Raycast(NavMeshHit& hit, const Vector3f& source, const Vector3f& target, const NavMeshQueryFilter& filter) const
{
    const Vector3f extents = GetQueryExtents(filter.agentTypeID);
    hit = NotFound();
    uint64_t startRef = 0;
    Vector3f nearest;
    // This also proves that m_Query exists, because the lookup fails without it.
    if (!FindNearestPoly(startRef, nearest, source, extents, filter))
        return false;
    NavMeshRaycastHit ray = {};
    if (NavMeshStatusFailed(m_Query->Raycast(startRef, nearest, target, filter, &ray, nullptr, nullptr, 0)))
        return false;
    const float t = ray.t;
    // t runs from the point found on the mesh, not from the source: with 2 and 10 as x and t at
    // 0.25, the result is 0.75 * 2 + 0.25 * 10 = 4.
    Vector3f point((1.0f - t) * nearest.x + t * target.x, (1.0f - t) * nearest.y + t * target.y, (1.0f - t) * nearest.z + t * target.z);
    Vector3f projected = point;
    // The straight line can pass above or below sloping ground, so the point is set onto the last
    // polygon reached. If that fails, the interpolated point is kept.
    if (NavMeshStatusSucceeded(m_Query->ProjectToPoly(ray.lastRef, point, &projected)))
        point = projected;
    if (m_HeightMeshQuery != nullptr)
        m_HeightMeshQuery->SetPositionHeight(point);
    hit.position = point;
    hit.normal = ray.normal;
    // Measured from the source as the caller gave it, so the step from there to the mesh is
    // included.
    hit.distance = Magnitude(point - source);
    hit.mask = int32_t(ray.hitRef != 0 ? m_NavMesh->GetPolyFlags(ray.hitRef) : 0);
    hit.hit = t < 1.0f ? 1 : 0;
    return t < 1.0f;
}

// The query writes straight into the hit, so both failure paths overwrite it with NotFound and
// leave no half-filled result. The position is not lifted onto the height meshes.
bool NavMeshManager::FindClosestEdge(NavMeshHit& hit, const Vector3f& position, const NavMeshQueryFilter& filter) const
{
    const Vector3f extents = GetQueryExtents(filter.agentTypeID);
    uint64_t startRef = 0;
    Vector3f nearest;
    if (!FindNearestPoly(startRef, nearest, position, extents, filter))
    {
        hit = NotFound();
        return false;
    }
    uint32_t mask = 0;
    if (NavMeshStatusSucceeded(m_Query->FindClosestEdge(startRef, nearest, filter, &hit.distance, &hit.position, &hit.normal, &mask)))
    {
        hit.mask = int32_t(mask);
        hit.hit = 1;
        return true;
    }
    hit = NotFound();
    return false;
}

// Searches a box first and then applies maxDistance as a true distance. The box reaches further at
// its corners: with a limit of 1, a point offset by 0.9 in x and z lies inside it but is about
// 1.27 away and is refused.
bool NavMeshManager::SamplePosition(NavMeshHit& hit, const Vector3f& position, const NavMeshQueryFilter& filter, float maxDistance) const
{
    hit = NotFound();
    const Vector3f extents(maxDistance, maxDistance, maxDistance);
    uint64_t ref = 0;
    Vector3f nearest;
    if (!FindNearestPoly(ref, nearest, position, extents, filter))
        return false;
    // Taken before the height is adjusted, so the reported distance belongs to the point on the
    // polygon and not to the lifted position.
    const float distance = Magnitude(nearest - position);
    if (distance > maxDistance)
        return false;
    if (m_HeightMeshQuery != nullptr)
        m_HeightMeshQuery->SetPositionHeight(nearest);
    hit = NavMeshHit{nearest, Vector3f(0.0f, 0.0f, 0.0f), distance, int32_t(m_NavMesh->GetPolyFlags(ref)), 1};
    return true;
}

// Returns the number of polygons and sets path.status to 0 for a complete path, 1 for a partial
// one and 2 for none. If an input is not finite or an end has no polygon nearby, it returns 0 and
// leaves the record untouched.
int32_t NavMeshManager::CalculatePath(NavMeshPathRecord& path, const Vector3f& source, const Vector3f& target, const NavMeshQueryFilter& filter) const
{
    if (m_Query == nullptr || !IsFinite(source) || !IsFinite(target))
        return 0;
    const Vector3f extents = GetQueryExtents(filter.agentTypeID);
    uint64_t endRef = 0, startRef = 0;
    Vector3f endPoint, startPoint;
    if (!FindNearestPoly(endRef, endPoint, target, extents, filter) || !FindNearestPoly(startRef, startPoint, source, extents, filter))
        return 0;
    int count = 0;
    // The search keeps its state in the shared query object from here until the result is copied,
    // so no other path search may use that object in between.
    NavMeshStatus status = m_Query->InitPathSearch(startRef, endRef, startPoint, endPoint, filter);
    // In progress counts as going on: only a failure stops the search.
    if (!NavMeshStatusFailed(status))
        status = m_Query->UpdatePathSearch(65535, nullptr);
    if (!NavMeshStatusFailed(status))
        status = m_Query->FinalizePathSearch(&count);
    if (!NavMeshStatusFailed(status))
    {
        path.ReservePolygons(count);
        path.polygons.resize_uninitialized(size_t(count));
        int copied = 0;
        m_Query->CopyPathSearchResult(path.polygons.data(), &copied, count);
        // The copy can deliver fewer polygons than announced, so the list is cut to what was
        // really written.
        path.polygons.resize_uninitialized(size_t(copied));
        count = copied;
    }
    else
    {
        count = 0;
        path.polygons.clear();
    }
    // Stores the mesh's change stamp along with the path, so that a later change of the mesh can
    // be noticed. The positions are the points found on the mesh, not the ones asked for.
    path.timeStamp = m_NavMesh->GetChangeStamp();
    path.sourcePosition = startPoint;
    path.targetPosition = endPoint;
    // The test for an empty path also protects the access to the last polygon below.
    if (NavMeshStatusFailed(status) || count == 0)
    {
        path.status = 2;
        return 0;
    }
    if (!NavMeshStatusDetail(status, kNavMeshPartialResult))
    {
        path.status = 0;
        return count;
    }
    Vector3f closest;
    // A partial path ends before the target, so the target is moved to a point on the last polygon
    // reached. With that, CalculatePathCorners finds the end inside the path.
    if (NavMeshStatusSucceeded(m_Query->ClampToPoly(path.polygons[size_t(count) - 1], endPoint, &closest)))
    {
        path.status = 1;
        path.targetPosition = closest;
        return count;
    }
    path.status = 2;
    return 0;
}

// The corners array must have room for maxCorners entries. Fewer than 2 are refused, since a path
// needs at least its start and its end.
int32_t NavMeshManager::CalculatePathCorners(Vector3f* corners, int32_t maxCorners, const NavMeshPathRecord& path) const
{
    if (m_Query == nullptr || corners == nullptr || maxCorners < 2 || path.polygons.empty())
        return 0;
    // Working space for the query, which fills flags and refs beside the corners; they are dropped
    // on return.
    dynamic_array<NavMeshPolyRef> refs(kMemTempAlloc);
    dynamic_array<uint8_t> flags(kMemTempAlloc);
    refs.resize_uninitialized(size_t(maxCorners));
    flags.resize_uninitialized(size_t(maxCorners));
    int count = 0;
    const NavMeshStatus status = m_Query->CalculateCorners(path.sourcePosition, path.targetPosition, path.polygons.data(), int(path.polygons.size()), corners,
        flags.data(), refs.data(), &count, maxCorners);
    return NavMeshStatusSucceeded(status) ? count : 0;
}

int32_t NavMeshManager::GetPolygonOwner(uint64_t ref) const
{
    if (m_NavMesh == nullptr)
        return 0;
    // Links are handled first, since their owner is kept by the mesh, while other polygons get
    // theirs from the instance that loaded their tile.
    if (IsOffMeshLinkRef(ref))
    {
        int32_t owner = 0;
        return NavMeshStatusSucceeded(m_NavMesh->GetOffMeshLinkOwner(ref, &owner)) ? owner : 0;
    }
    const NavMeshTile* tile = m_NavMesh->GetTileFromRef(ref);
    if (tile == nullptr)
        return 0;
    // The surface id of a tile is also the instance id, because LoadTile was given that id.
    const NavMeshDataInstance* instance = FindInstance(tile->surfaceId);
    return instance != nullptr ? instance->owner : 0;
}

// Walks the tiles that are loaded now, so carved tiles appear in their carved form. Polygons do
// not share vertices in the output, and areas holds one value per triangle, a third as many as
// indices.
void NavMeshManager::Triangulate(NavMeshTriangulation& out) const
{
    // Emptied before the mesh is tested, so that a missing mesh gives an empty result and not the
    // previous one.
    out.areas.clear_dealloc();
    out.indices.clear_dealloc();
    out.vertices.clear_dealloc();
    if (m_NavMesh == nullptr)
        return;
    dynamic_array<Vector3f> tileVertices(kMemTempAlloc);
    for (uint32_t t = 0; t < m_NavMesh->GetTileCapacity(); ++t)
    {
        const NavMeshTile* tile = m_NavMesh->GetTile(t);
        if (tile == nullptr || tile->header == nullptr)
            continue;
        const int vertCount = tile->header->vertCount;
        tileVertices.resize_uninitialized(size_t(vertCount));
        for (int v = 0; v < vertCount; ++v)
            tileVertices[v] = NavMeshTileToWorld(*tile, tile->GetVertex(v));
        const NavMeshPolyRef base = m_NavMesh->MakeTileRef(tile);
        for (int j = 0; j < tile->header->polyCount; ++j)
        {
            const NavMeshPoly& poly = tile->polys[j];
            const int n = poly.vertCount;
            // Fewer than three corners make no triangle, and such a polygon adds no vertices
            // either.
            if (n <= 2)
                continue;
            const int32_t first = int32_t(out.vertices.size());
            for (int k = 0; k < n; ++k)
            {
                Vector3f projected = tileVertices[poly.verts[k]];
                // Polygon j's ref is the tile's ref with j in its low bits. A corner used by two
                // polygons is projected onto each of them separately.
                if (m_Query != nullptr)
                    m_Query->ProjectToPoly(base | NavMeshPolyRef(j), projected, &projected);
                out.vertices.push_back(projected);
            }
            // Builds a fan around the first corner: 5 corners starting at index 10 give (10, 11,
            // 12), (10, 12, 13) and (10, 13, 14), which is n - 2 triangles.
            for (int k = 2; k < n; ++k)
            {
                out.indices.push_back(first);
                out.indices.push_back(first + k - 1);
                out.indices.push_back(first + k);
                out.areas.push_back(int32_t(poly.area));
            }
        }
    }
}
