// The corridor's operations and its two splices; the distance helpers that read its corners.
#include "Modules/AI/Crowd/PathCorridor.h"

#include "Modules/AI/Crowd/CrowdTypes.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"

#include <cmath>
#include <cstring>

// Holds an agent's path as a list of polygon references, running from the polygon at its position
// to the one at its target. SetCorridor installs a whole path, FindCorners turns it into steering
// points, and MovePosition advances the position along the surface. Movement and the two
// optimizers replace only the front of the list, through a merge that finds a polygon shared with
// the old path and a splice that keeps everything after it. A stamp copied from the mesh tells
// whether the path predates a mesh change. The free functions at the end measure distances from
// corners already found.
PathCorridor::PathCorridor() : m_Position(Vector3f::zero), m_Target(Vector3f::zero), m_Path(kMemAI), m_Flags(0), m_Stamp(0), m_NavMesh(nullptr) {}

// Without a mesh this gives 0, the same value SetStale stores as its stale mark, so such a
// corridor always reads as stale.
uint32_t PathCorridor::CurrentStamp() const { return m_NavMesh != nullptr ? m_NavMesh->GetChangeStamp() : 0; }

// A zero ref still leaves one entry in the path, so the list is not empty; position and target
// then keep their old values and only the flags show that the corridor is not valid.
void PathCorridor::Reset(NavMeshPolyRef ref, const Vector3f& pos)
{
    m_Path.resize_uninitialized(1);
    m_Path[0] = ref;
    if (ref != 0)
    {
        m_Position = m_Target = pos;
        m_Flags = kCorridorValid;
    }
    else
        m_Flags = 0;
    m_Stamp = CurrentStamp();
}

void PathCorridor::Invalidate()
{
    m_Path.resize_uninitialized(1);
    m_Path[0] = 0;
    m_Flags = 0;
    m_Stamp = CurrentStamp();
}

// Keeps only the last polygon, the one belonging to the target, so that the path still starts
// where the position now is.
void PathCorridor::SnapToTarget()
{
    m_Position = m_Target;
    if (!m_Path.empty())
    {
        const NavMeshPolyRef last = m_Path[m_Path.size() - 1];
        m_Path.resize_uninitialized(1);
        m_Path[0] = last;
    }
}

void PathCorridor::SetStale(bool stale) { m_Stamp = stale ? 0 : CurrentStamp(); }

bool PathCorridor::IsStale() const { return m_Stamp == 0 || m_Stamp != CurrentStamp(); }

NavMeshStatus PathCorridor::SetCorridor(const Vector3f& target, const NavMeshQuery* query, const NavMeshPolyRef* path, int count, bool partial)
{
    if (count < 0)
        count = 0;
    // Rounds up to blocks of 16 and adds one more, leaving at least 16 spare entries for later
    // splices: 16 polygons reserve 32, 17 reserve 48.
    const size_t room = size_t(16 * ((count + 15) / 16 + 1));
    if (m_Path.capacity() < room)
        m_Path.reserve(room);
    m_Path.resize_uninitialized(size_t(count));
    if (count > 0)
        std::memmove(m_Path.data(), path, sizeof(NavMeshPolyRef) * size_t(count));
    // Path, flags and the raw target are stored before the checks below, so a failure status still
    // leaves the new path in place with an unclamped target.
    m_Flags = uint8_t(kCorridorValid | (partial ? kCorridorPartial : 0));
    m_Target = target;
    if (count == 0 || m_NavMesh == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;

    const NavMeshPolyRef last = m_Path[size_t(count - 1)];
    if (IsOffMeshLinkRef(last))
    {
        const NavMeshOffMeshLink* link = m_NavMesh->GetOffMeshLink(last);
        if (link == nullptr)
            return kNavMeshFailure | kNavMeshInvalidParam;
        // A link has no surface to project onto, so the target is placed on the line between the
        // midpoints of its ends, in proportion to its distance from each. With d0 = 1 and d1 = 3,
        // u is 0.25, a quarter of the way from a to b. If both distances are zero, u is 0 and a is
        // used.
        const Vector3f a = (link->ends[0].segmentStart + link->ends[0].segmentEnd) * 0.5f;
        const Vector3f b = (link->ends[1].segmentStart + link->ends[1].segmentEnd) * 0.5f;
        const float d0 = Magnitude(target - a), d1 = Magnitude(target - b);
        const float sum = d0 + d1;
        const float u = sum > 0.0f ? d0 / sum : 0.0f;
        m_Target = a * (1.0f - u) + b * u;
        return kNavMeshSuccess;
    }
    Vector3f clamped;
    if (query == nullptr || NavMeshStatusFailed(query->ProjectToPoly(last, target, &clamped)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    m_Target = clamped;
    return kNavMeshSuccess;
}

// A failed corner search is reported as success with a count of zero, so callers must look at the
// count. The three arrays need room for maxCorners entries.
NavMeshStatus PathCorridor::FindCorners(Vector3f* verts, uint8_t* flags, NavMeshPolyRef* polys, int* count, int maxCorners, const NavMeshQuery* query) const
{
    *count = 0;
    if (m_Path.empty() || query == nullptr)
        return kNavMeshSuccess;
    int n = 0;
    const NavMeshStatus status = query->CalculateCorners(m_Position, m_Target, m_Path.data(), int(m_Path.size()), verts, flags, polys, &n, maxCorners);
    if (NavMeshStatusFailed(status) || n <= 0)
        return kNavMeshSuccess;
    int first = 0;
    // Skips leading corners within 0.01 units in x and z, which give no usable direction. Height
    // is ignored, and a link corner is kept however close it is, because it has to be reached to
    // start the crossing.
    while (first < n && (flags[first] & kStraightPathOffMeshLink) == 0)
    {
        const float dx = verts[first].x - m_Position.x, dz = verts[first].z - m_Position.z;
        if (dx * dx + dz * dz > 0.0001f)
            break;
        ++first;
    }
    if (first > 0)
    {
        for (int i = first; i < n; ++i)
        {
            verts[i - first] = verts[i];
            flags[i - first] = flags[i];
            polys[i - first] = polys[i];
        }
        n -= first;
    }
    // Cuts the list after the first link corner, since what lies beyond it can't be walked to
    // directly.
    for (int i = 0; i < n; ++i)
        if ((flags[i] & kStraightPathOffMeshLink) != 0)
        {
            n = i + 1;
            break;
        }
    *count = n;
    return kNavMeshSuccess | (status & kNavMeshPartialResult);
}

void PathCorridor::MovePosition(const Vector3f& newPos, NavMeshQuery* query, const NavMeshQueryFilter* filter)
{
    // A change in height alone counts as no move.
    if (newPos.x == m_Position.x && newPos.z == m_Position.z)
        return;
    if (m_Path.empty() || query == nullptr || filter == nullptr)
        return;
    constexpr int kMaxVisited = 16;
    NavMeshPolyRef visited[kMaxVisited];
    int visitedCount = 0;
    Vector3f reached;
    const NavMeshStatus status = query->SlideAlongSurface(m_Path[0], m_Position, newPos, *filter, &reached, visited, &visitedCount, kMaxVisited);
    if (NavMeshStatusFailed(status))
        return;
    // Must come before the projection: after a successful merge m_Path[0] is the last polygon
    // visited, the one that holds the reached point.
    MergeStartMoved(visited, visitedCount);
    Vector3f projected;
    if (NavMeshStatusSucceeded(query->ProjectToPoly(m_Path[0], reached, &projected)))
        m_Position = projected;
    else
        m_Position = reached;
}

void PathCorridor::OptimizePathVisibility(const Vector3f& next, const NavMeshQuery* query, const NavMeshQueryFilter* filter)
{
    if (m_Path.empty() || query == nullptr || filter == nullptr)
        return;
    constexpr int kMaxCrossed = 32;
    NavMeshPolyRef crossed[kMaxCrossed];
    int crossedCount = 0;
    NavMeshRaycastHit hit;
    const NavMeshStatus status = query->Raycast(m_Path[0], m_Position, next, *filter, &hit, crossed, &crossedCount, kMaxCrossed);
    if (NavMeshStatusFailed(status))
        return;
    // A single crossed polygon offers nothing to shorten, and a ray stopped before 99% of the way
    // doesn't show that the next point is in direct reach.
    if (crossedCount > 1 && hit.t > 0.99f)
        MergeStartShortcut(crossed, crossedCount);
}

bool PathCorridor::OptimizePathTopology(NavMeshQuery* query, const NavMeshQueryFilter* filter)
{
    if (m_Path.size() <= 2 || query == nullptr || filter == nullptr)
        return false;
    constexpr int kMaxResult = 8;
    NavMeshStatus status = query->InitPathSearch(m_Path[0], m_Path[m_Path.size() - 1], m_Position, m_Target, *filter);
    if (NavMeshStatusFailed(status))
        return false;
    // One bounded update only, so an unfinished search is accepted; the finalizing call gets the
    // current path and the result replaces just its front.
    status = query->UpdatePathSearch(kMaxResult, nullptr);
    if (!NavMeshStatusSucceeded(status) && !NavMeshStatusInProgress(status))
        return false;
    int found = 0;
    status = query->FinalizePartialPathSearch(&found, m_Path.data(), int(m_Path.size()));
    if (!NavMeshStatusSucceeded(status))
        return false;
    NavMeshPolyRef result[kMaxResult];
    int count = 0;
    status = query->CopyPathSearchResult(result, &count, kMaxResult);
    if (!NavMeshStatusSucceeded(status) || count <= 0)
        return false;
    return MergeStartShortcut(result, count);
}

bool PathCorridor::MoveOverOffMeshConnection(NavMeshPolyRef linkRef, const Vector3f& agentPos, Vector3f* start, Vector3f* end, const NavMeshQuery* query)
{
    const int n = int(m_Path.size());
    NavMeshPolyRef previous = 0;
    int index = -1;
    for (int i = 0; i < n; ++i)
    {
        if (m_Path[size_t(i)] == linkRef)
        {
            index = i;
            break;
        }
        previous = m_Path[size_t(i)];
    }
    if (index < 0 || index + 1 >= n || m_NavMesh == nullptr)
        return false;
    // Read before the erase, which shifts the indices. A path of A, link, B becomes just B, so the
    // corridor starts on the far side.
    const NavMeshPolyRef next = m_Path[size_t(index + 1)];
    m_Path.erase(m_Path.begin(), m_Path.begin() + index + 1);
    (void)query;
    const NavMeshOffMeshLink* link = m_NavMesh->GetOffMeshLink(linkRef);
    if (link == nullptr)
        return false;
    const NavMeshStatus status = link->width > 0.0f ? m_NavMesh->GetOffMeshLinkPortal(previous, linkRef, next, agentPos, start, end)
                                                    : m_NavMesh->GetOffMeshLinkEndPoints(previous, linkRef, start, end);
    if (!NavMeshStatusSucceeded(status))
        return false;
    m_Position = *end;
    return true;
}

// Moves the target only within the current last polygon of an up-to-date path; otherwise nothing
// changes and false is returned. The point is stored as given, without projection.
bool PathCorridor::TryMoveTarget(NavMeshPolyRef ref, const Vector3f& pos)
{
    if (m_Path.empty() ? ref != 0 : m_Path[m_Path.size() - 1] != ref)
        return false;
    if (IsStale())
        return false;
    m_Target = pos;
    return true;
}

namespace
{
    // The furthest path polygon that was visited, at its last place in the visited list.
    bool FindFurthestCommon(const NavMeshPolyRef* path, int pathCount, const NavMeshPolyRef* visited, int count, int& outI, int& outJ)
    {
        // Searching from the path's end makes the first match the one that drops the most old
        // path.
        for (int i = pathCount - 1; i >= 0; --i)
            for (int j = count - 1; j >= 0; --j)
                if (path[i] == visited[j])
                {
                    outI = i;
                    outJ = j;
                    return true;
                }
        return false;
    }
}

// Replaces the entries before keepFrom with head. The list grows before the tail is moved and
// shrinks only afterwards, so the tail is never cut off. The head must not lie in m_Path, whose
// entries are moved before it is copied.
void PathCorridor::SpliceHead(const NavMeshPolyRef* head, int headCount, bool reversed, int keepFrom)
{
    const int oldSize = int(m_Path.size());
    const int tail = oldSize - keepFrom;
    const int newSize = headCount + tail;
    if (size_t(newSize) > m_Path.capacity() || !m_Path.owns_data())
        m_Path.reserve(size_t(newSize));
    if (newSize > oldSize)
        m_Path.resize_uninitialized(size_t(newSize));
    NavMeshPolyRef* data = m_Path.data();
    std::memmove(data + headCount, data + keepFrom, sizeof(NavMeshPolyRef) * size_t(tail));
    for (int k = 0; k < headCount; ++k)
        data[k] = reversed ? head[headCount - 1 - k] : head[k];
    m_Path.resize_uninitialized(size_t(newSize));
}

// Takes visited in travel order up to the shared polygon, which the kept tail supplies: path A B C
// D with visited A E D gives A E D.
bool PathCorridor::MergeStartShortcut(const NavMeshPolyRef* visited, int count)
{
    int i, j;
    if (count <= 0 || !FindFurthestCommon(m_Path.data(), int(m_Path.size()), visited, count, i, j))
        return false;
    SpliceHead(visited, j, false, i);
    return true;
}

// Here the agent has already walked the visited polygons, so those after the shared one are put in
// front in reverse, as the way back. Path A B C with visited A D E gives E D A B C; visited A B
// gives B C.
bool PathCorridor::MergeStartMoved(const NavMeshPolyRef* visited, int count)
{
    int i, j;
    if (count <= 0 || !FindFurthestCommon(m_Path.data(), int(m_Path.size()), visited, count, i, j))
        return false;
    // visited[j + 1 .. count - 1], newest first.
    SpliceHead(visited + j + 1, count - 1 - j, true, i);
    return true;
}

float GetRemainingDistance(const Vector3f& position, int cornerCount, const uint8_t* cornerFlags, const Vector3f* cornerVerts, const PathCorridor& corridor)
{
    if (cornerCount <= 0)
        return Magnitude(corridor.GetTarget() - position);
    // The corners stop short of the path's end, so the length is unknown and reported as infinite.
    if ((cornerFlags[cornerCount - 1] & kStraightPathEnd) == 0)
        return INFINITY;
    float length = Magnitude(cornerVerts[0] - position);
    for (int i = 1; i < cornerCount; ++i)
        length += Magnitude(cornerVerts[i] - cornerVerts[i - 1]);
    return length;
}

// Measures a straight line to the last corner, not the length along the corners as
// GetRemainingDistance does; the caller chooses the value for when the end isn't among them.
float GetDistanceToPathEnd(const CrowdAgent& agent, float fallback)
{
    if (agent.cornerCount <= 0)
        return Magnitude(agent.corridor.GetTarget() - agent.position);
    if ((agent.cornerFlags[agent.cornerCount - 1] & kStraightPathEnd) != 0)
        return Magnitude(agent.cornerVerts[agent.cornerCount - 1] - agent.position);
    return fallback;
}
