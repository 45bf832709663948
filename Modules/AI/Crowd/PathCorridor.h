// PathCorridor: the polygons from the one under an agent to the one of its target. It shrinks at
// its start as the agent moves, takes shortcuts, is cut at off-mesh links and gives the next
// corners of the straight path. Searches go through the caller's query and filter.
#pragma once

#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class NavMesh;
class NavMeshQuery;
struct NavMeshQueryFilter;
struct CrowdAgent;

inline constexpr uint8_t kCorridorValid = 0x01;
inline constexpr uint8_t kCorridorPartial = 0x02;

class PathCorridor
{
public:
    PathCorridor();

    void SetNavMesh(const NavMesh* navMesh) { m_NavMesh = navMesh; }
    const NavMesh* GetNavMesh() const { return m_NavMesh; }

    void Reset(NavMeshPolyRef ref, const Vector3f& pos);
    void Invalidate();
    void SnapToTarget();
    void Clear() { m_Path.clear(); }
    void ReleasePath() { m_Path.clear_dealloc(); }

    NavMeshStatus SetCorridor(const Vector3f& target, const NavMeshQuery* query, const NavMeshPolyRef* path, int count, bool partial);
    NavMeshStatus FindCorners(Vector3f* verts, uint8_t* flags, NavMeshPolyRef* polys, int* count, int maxCorners, const NavMeshQuery* query) const;
    void MovePosition(const Vector3f& newPos, NavMeshQuery* query, const NavMeshQueryFilter* filter);
    void OptimizePathVisibility(const Vector3f& next, const NavMeshQuery* query, const NavMeshQueryFilter* filter);
    bool OptimizePathTopology(NavMeshQuery* query, const NavMeshQueryFilter* filter);
    bool MoveOverOffMeshConnection(NavMeshPolyRef linkRef, const Vector3f& agentPos, Vector3f* start, Vector3f* end, const NavMeshQuery* query);
    bool TryMoveTarget(NavMeshPolyRef ref, const Vector3f& pos);

    // Splices a visited list into the path start at the furthest common polygon; false (path
    // unchanged) when they share none.
    bool MergeStartShortcut(const NavMeshPolyRef* visited, int count);
    bool MergeStartMoved(const NavMeshPolyRef* visited, int count);

    void SetValid(bool on) { SetFlags(on, kCorridorValid); }
    void SetPartial(bool on) { SetFlags(on, kCorridorPartial); }
    void SetFlags(bool on, uint8_t mask) { m_Flags = on ? uint8_t(m_Flags | mask) : uint8_t(m_Flags & ~mask); }
    void SetStale(bool stale);
    bool IsStale() const;
    bool IsValid() const { return (m_Flags & kCorridorValid) != 0; }
    bool IsPartial() const { return (m_Flags & kCorridorPartial) != 0; }
    uint8_t GetFlags() const { return m_Flags; }
    uint32_t GetStamp() const { return m_Stamp; }
    void SetStamp(uint32_t stamp) { m_Stamp = stamp; }

    const Vector3f& GetPosition() const { return m_Position; }
    const Vector3f& GetTarget() const { return m_Target; }
    void SetPosition(const Vector3f& position) { m_Position = position; }
    const NavMeshPolyRef* GetPath() const { return m_Path.data(); }
    int GetPathCount() const { return int(m_Path.size()); }
    size_t GetPathCapacity() const { return m_Path.capacity(); }
    NavMeshPolyRef GetFirstPoly() const { return m_Path.empty() ? 0 : m_Path[0]; }
    NavMeshPolyRef GetLastPoly() const { return m_Path.empty() ? 0 : m_Path[m_Path.size() - 1]; }

private:
    uint32_t CurrentStamp() const;
    // Puts head (headCount references) in front of path[keepFrom ..].
    void SpliceHead(const NavMeshPolyRef* head, int headCount, bool reversed, int keepFrom);

    Vector3f m_Position;
    Vector3f m_Target;
    dynamic_array<NavMeshPolyRef> m_Path;
    uint8_t m_Flags;
    uint32_t m_Stamp;
    const NavMesh* m_NavMesh;
};

// The path length still ahead through the known corners, +infinity when the end lies beyond them.
float GetRemainingDistance(const Vector3f& position, int cornerCount, const uint8_t* cornerFlags, const Vector3f* cornerVerts, const PathCorridor& corridor);
float GetDistanceToPathEnd(const CrowdAgent& agent, float fallback);
