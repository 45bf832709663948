// The query object through which agents, crowds and the navigation manager ask questions of one
// tile mesh: points on polygons, the nearest polygon, portals, the sliced path search, corners
// and the walks along the surface. One thread at a time per object; the mesh must not change
// during a call.
#pragma once

#include "Modules/AI/NavMesh/NavMeshTileData.h"
#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class NavMesh;
class NavMeshNodePool;
class NavMeshNodeQueue;
struct NavMeshNode;
struct NavMeshTile;
struct NavMeshPoly;

struct NavMeshQueryFilter
{
    // Cost per unit of distance inside a polygon of each area.
    float areaCost[kNavMeshAreaCount];
    // A polygon or off-mesh link is usable when its flags share a bit with this mask.
    uint32_t areaMask;
    int32_t agentTypeID;

    NavMeshQueryFilter() : areaMask(0xFFFFFFFFu), agentTypeID(0)
    {
        for (int i = 0; i < kNavMeshAreaCount; ++i)
            areaCost[i] = 1.0f;
    }
};

// Corner flags of CalculateCorners.
inline constexpr uint8_t kStraightPathStart = 1;
inline constexpr uint8_t kStraightPathEnd = 2;
inline constexpr uint8_t kStraightPathOffMeshLink = 4;

struct NavMeshRaycastHit
{
    // Fraction of the segment travelled; 1 when it ends on the mesh.
    float t;
    // World normal of the stopping edge (unit in XZ), zero when the walk did not stop at one.
    Vector3f normal;
    float pathCost;
    NavMeshPolyRef lastRef;
    // Beyond the stopping edge: 0 for a wall, the refused neighbour, or lastRef at the end.
    NavMeshPolyRef hitRef;
};

class NavMeshQuery
{
public:
    static constexpr int kSmallPoolNodes = 64;
    static constexpr int kSmallPoolBuckets = 32;

    NavMeshQuery();
    ~NavMeshQuery() { Release(); }
    NavMeshQuery(const NavMeshQuery&) = delete;
    NavMeshQuery& operator=(const NavMeshQuery&) = delete;

    // Attaches the mesh and makes the pools: 1 to 3 nodes count as 4; false for a negative
    // count, more than 65535 nodes, or memory that cannot be had. 0 makes only the small pool.
    bool Init(const NavMesh* navMesh, int maxNodes);
    void Release();
    const NavMesh* GetAttachedNavMesh() const { return m_NavMesh; }

    // Points on polygons (world coordinates in and out).
    NavMeshStatus GetUpAxis(NavMeshPolyRef ref, Vector3f* outUp) const;
    NavMeshStatus ClampToPoly(NavMeshPolyRef ref, const Vector3f& point, Vector3f* outPoint) const;
    // point in the tile's frame for a ground polygon, in the world for an off-mesh link.
    NavMeshStatus SampleHeight(NavMeshPolyRef ref, const Vector3f& point, float* outHeight) const;
    NavMeshStatus ProjectToPoly(NavMeshPolyRef ref, const Vector3f& point, Vector3f* outPoint) const;
    NavMeshStatus SnapToPolySurface(Vector3f* outPoint, NavMeshPolyRef ref, const Vector3f& point) const;
    NavMeshStatus FindNearestPoly(const Vector3f& center, const Vector3f& extents, const NavMeshQueryFilter& filter, NavMeshPolyRef* outRef, Vector3f* outPoint) const;
    NavMeshStatus QueryPolygons(const Vector3f& center, const Vector3f& extents, const NavMeshQueryFilter& filter, int* outCount, NavMeshPolyRef* refs, int capacity) const;
    NavMeshStatus GetPortal(NavMeshPolyRef from, NavMeshPolyRef to, Vector3f* outLeft, Vector3f* outRight) const;

    // The sliced path search; the filter must outlive the search.
    NavMeshStatus InitPathSearch(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const Vector3f& startPos, const Vector3f& endPos, const NavMeshQueryFilter& filter);
    NavMeshStatus UpdatePathSearch(int maxIterations, int* outIterations);
    NavMeshStatus FinalizePathSearch(int* outCount);
    NavMeshStatus FinalizePartialPathSearch(int* outCount, const NavMeshPolyRef* existing, int existingSize);
    NavMeshStatus CopyPathSearchResult(NavMeshPolyRef* refs, int* outCount, int capacity);
    bool WasVisited(NavMeshPolyRef ref) const;
    NavMeshStatus GetPathSearchStatus() const { return m_Search.status; }

    // The turning points of a polygon path, with points where it enters and leaves off-mesh links.
    NavMeshStatus CalculateCorners(const Vector3f& startPos, const Vector3f& endPos, const NavMeshPolyRef* path, int pathSize, Vector3f* outPoints, uint8_t* outFlags,
        NavMeshPolyRef* outRefs, int* outCount, int maxPoints) const;
    int AppendLinkCrossings(int fromIndex, int toIndex, const NavMeshPolyRef* path, int count, const Vector3f& point, Vector3f* points, uint8_t* flags, NavMeshPolyRef* refs, int maxPoints) const;

    // Walks along the surface.
    NavMeshStatus SlideAlongSurface(NavMeshPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos, const NavMeshQueryFilter& filter, Vector3f* outResultPos,
        NavMeshPolyRef* outVisited, int* outVisitedCount, int maxVisited);
    NavMeshStatus Raycast(NavMeshPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos, const NavMeshQueryFilter& filter, NavMeshRaycastHit* outHit,
        NavMeshPolyRef* outPath, int* outPathCount, int maxPath) const;
    NavMeshStatus FindClosestEdge(NavMeshPolyRef startRef, const Vector3f& center, const NavMeshQueryFilter& filter, float* outDistance, Vector3f* outHitPos,
        Vector3f* outHitNormal, uint32_t* outPolyFlags);
    NavMeshStatus CollectLocalPolys(NavMeshPolyRef startRef, const Vector3f& center, float radius, const NavMeshQueryFilter& filter, NavMeshPolyRef* outRefs,
        NavMeshPolyRef* outParents, int* outCount, int maxCount);
    // Segments as point pairs in the tile's frame; segment refs (optional) also ask for portals.
    NavMeshStatus GetPolyBoundarySegments(NavMeshPolyRef ref, const NavMeshQueryFilter& filter, Vector3f* outSegments, NavMeshPolyRef* outSegmentRefs, int* outCount,
        int maxSegments) const;

    bool PassesFilter(NavMeshPolyRef ref, const NavMeshQueryFilter& filter) const;
    // The cost per unit of distance inside a polygon or off-mesh link under the filter.
    float GetCost(NavMeshPolyRef ref, const NavMeshQueryFilter& filter) const;

private:
    struct SearchState
    {
        NavMeshStatus status;
        NavMeshNode* bestNode;
        NavMeshNode* pathStart;
        float bestCost;
        NavMeshPolyRef startRef;
        NavMeshPolyRef endRef;
        Vector3f startPos;
        Vector3f endPos;
        const NavMeshQueryFilter* filter;
    };

    void ClearSearch();
    float Heuristic(NavMeshPolyRef ref, const Vector3f& endPos, bool* ok) const;
    int ReverseChain(NavMeshNode* last);

    const NavMesh* m_NavMesh;
    SearchState m_Search;
    NavMeshNodePool* m_SmallNodePool;
    NavMeshNodePool* m_NodePool;
    NavMeshNodeQueue* m_OpenList;
};

// The outline test of a point against a polygon in XZ (tile frame): inside, or the nearest edge
// with its squared distance and nearest point (edge 255 and 3.4028235e38 without vertices).
struct NavMeshOutlineResult
{
    bool inside;
    int edge;
    float edgeSqrDistance;
    Vector3f nearest;
};
NavMeshOutlineResult TestPolygonOutline(const Vector3f* verts, int count, const Vector3f& point);
