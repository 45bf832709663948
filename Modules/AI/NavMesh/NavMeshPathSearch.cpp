// The sliced A* search over polygons and off-mesh links: a bounded number of expansions per
// call, revalidating references between slices, with partial results when the goal is out of
// reach.
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshNodePool.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/NavMesh/NavMeshQueryInternal.h"

namespace
{
    // Scaling the straight distance slightly down keeps the estimate just below it, so rounding
    // cannot push it above the real distance.
    constexpr float kHeuristicScale = 0.999f;
    // A squared length, so portals up to 0.01 units long are treated as a single point.
    constexpr float kMinPortalSqrLength = 0.0001f;
    // Crossing points stay 5 percent away from both ends of a portal. On a portal 4 units long
    // they lie between 0.2 and 3.8.
    constexpr float kPortalMinT = 0.05f;
    constexpr float kPortalMaxT = 0.95f;

    NavMeshStatus AsSuccess(NavMeshStatus status)
    {
        // Drops the state bits, such as in progress, and puts success in their place. Detail bits
        // like out of nodes or partial result survive, so the caller still learns about them.
        return (status & kNavMeshStatusDetailMask) | kNavMeshSuccess;
    }
}

float NavMeshQuery::Heuristic(NavMeshPolyRef ref, const Vector3f& endPos, bool* ok) const
{
    Vector3f nearest;
    // The distance is measured from the point of the polygon nearest to the goal. When no such
    // point can be found, ok turns false and the caller must not use the 0 returned, which would
    // read as being at the goal.
    if (NavMeshStatusFailed(ClampToPoly(ref, endPos, &nearest)))
    {
        *ok = false;
        return 0.0f;
    }
    *ok = true;
    return kHeuristicScale * Magnitude(endPos - nearest);
}

NavMeshStatus NavMeshQuery::InitPathSearch(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const Vector3f& startPos, const Vector3f& endPos, const NavMeshQueryFilter& filter)
{
    ClearSearch();
    // Failure is stored before any check, so each early return below leaves a search that
    // UpdatePathSearch will not run and FinalizePathSearch rejects.
    m_Search.status = kNavMeshFailure;
    m_Search.startRef = startRef;
    m_Search.endRef = endRef;
    m_Search.startPos = startPos;
    m_Search.endPos = endPos;
    // Only the address is kept. The filter has to stay alive and unchanged until the last
    // UpdatePathSearch call of this search.
    m_Search.filter = &filter;

    if (m_NavMesh == nullptr || startRef == 0 || endRef == 0 || !m_NavMesh->IsValidRef(startRef) || !m_NavMesh->IsValidRef(endRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (!PassesFilter(startRef, filter))
        return kNavMeshFailure;
    // A path within one polygon needs no nodes, so this succeeds even without a node pool. The
    // finalize and copy methods handle the case separately, since no best node exists.
    if (startRef == endRef)
    {
        m_Search.status = kNavMeshSuccess;
        return m_Search.status;
    }
    if (m_NodePool == nullptr || m_OpenList == nullptr)
        return kNavMeshFailure | kNavMeshOutOfNodes;

    m_NodePool->Clear();
    m_OpenList->Clear();
    Vector3f projected;
    const float h = NavMeshStatusFailed(ProjectToPoly(startRef, endPos, &projected)) ? 0.0f : kHeuristicScale * Magnitude(endPos - projected);
    NavMeshNode* start = m_NodePool->GetNode(startRef);
    start->pos = startPos;
    start->cost = 0.0f;
    start->total = h;
    // Writing the whole field also leaves the parent part at zero, so walks along the parents end
    // at this node.
    start->parentAndFlags = kNodeOpen;
    m_OpenList->Push(start);

    m_Search.status = kNavMeshInProgress;
    // The start counts as the best node from the outset, so a search that gets nowhere still
    // yields a path of one polygon.
    m_Search.bestNode = start;
    m_Search.bestCost = h;
    return m_Search.status;
}

NavMeshStatus NavMeshQuery::UpdatePathSearch(int maxIterations, int* outIterations)
{
    if (outIterations != nullptr)
        *outIterations = 0;
    if (!NavMeshStatusInProgress(m_Search.status))
        return m_Search.status;
    // Tiles may have been unloaded since the last slice. The two ends are checked once per call,
    // the polygons in between when they are expanded.
    if (!m_NavMesh->IsValidRef(m_Search.startRef) || !m_NavMesh->IsValidRef(m_Search.endRef))
    {
        m_Search.status = kNavMeshFailure;
        return kNavMeshFailure;
    }

    const NavMeshQueryFilter& filter = *m_Search.filter;
    int iterations = 0;
    // One iteration is one polygon taken off the open list. When the limit stops the loop, the
    // open list and nodes remain as they are and the next call continues from there.
    while (iterations < maxIterations && !m_OpenList->Empty())
    {
        ++iterations;
        NavMeshNode* current = m_OpenList->Pop();
        current->SetFlags(kNodeClosed);

        // The goal is accepted when it is taken off the list, not when it is first reached. Until
        // then a cheaper way into it can still replace its parent and cost.
        if (current->id == m_Search.endRef)
        {
            m_Search.bestNode = current;
            m_Search.status = AsSuccess(m_Search.status);
            if (outIterations != nullptr)
                *outIterations = iterations;
            return m_Search.status;
        }

        NavMeshNode* parent = m_NodePool->GetNodeAtIndex(current->GetParent());
        const NavMeshPolyRef parentRef = parent != nullptr ? parent->id : 0;
        // These nodes may stem from an earlier slice. A stale reference ends the whole search, and
        // the check has to come before the unchecked lookup below.
        if (!m_NavMesh->IsValidRef(current->id) || (parentRef != 0 && !m_NavMesh->IsValidRef(parentRef)))
        {
            m_Search.status = kNavMeshFailure;
            if (outIterations != nullptr)
                *outIterations = iterations;
            return m_Search.status;
        }

        // Ground polygons are resolved once here (the reference was just validated): their cost
        // and link list come straight from the record, and links between two of them give their
        // portal straight from the link, as GetPortal would find it.
        const NavMeshTile* currentTile = nullptr;
        // Stays null for an off-mesh link, and that is how the portal code below knows it cannot
        // use the ground shortcut.
        const NavMeshPoly* currentPoly = nullptr;
        float currentCost;
        const NavMeshPolyLink* firstLink;
        if (IsOffMeshLinkRef(current->id))
        {
            currentCost = GetCost(current->id, filter);
            firstLink = m_NavMesh->GetFirstLink(current->id);
        }
        else
        {
            m_NavMesh->GetTileAndPolyUnchecked(current->id, &currentTile, &currentPoly);
            // The mask keeps the index below kNavMeshAreaCount whatever value the tile data holds.
            currentCost = filter.areaCost[currentPoly->area & (kNavMeshAreaCount - 1)];
            const int32_t head = currentTile->polyFirstLink[DecodePolyIndex(current->id)];
            firstLink = head >= 0 ? &m_NavMesh->GetLink(head) : nullptr;
        }
        for (const NavMeshPolyLink* link = firstLink; link != nullptr; link = m_NavMesh->GetNextLink(link))
        {
            const NavMeshPolyRef neighbourRef = link->ref;
            if (neighbourRef == 0 || neighbourRef == parentRef)
                continue;
            const NavMeshTile* neighbourTile = nullptr;
            const NavMeshPoly* neighbourPoly = nullptr;
            if (IsOffMeshLinkRef(neighbourRef))
            {
                if (!PassesFilter(neighbourRef, filter))
                    continue;
            }
            else if (NavMeshStatusFailed(m_NavMesh->GetTileAndPoly(neighbourRef, &neighbourTile, &neighbourPoly)) || neighbourPoly == nullptr
                || (neighbourPoly->flags & filter.areaMask) == 0)
                continue;
            // Returns the polygon's existing node or a new one, and null once the pool is full.
            // The search then carries on with the nodes it has and only notes the shortage in its
            // status.
            NavMeshNode* neighbour = m_NodePool->GetNode(neighbourRef);
            if (neighbour == nullptr)
            {
                m_Search.status |= kNavMeshOutOfNodes;
                continue;
            }
            // The crossing point is chosen once, when the polygon is first reached. A cheaper
            // route found later keeps this position and changes only parent, cost and total.
            if (neighbour->IsNew())
            {
                Vector3f left, right;
                if (currentPoly != nullptr && neighbourPoly != nullptr && link->edge < currentPoly->vertCount)
                    GroundLinkPortal(currentTile, currentPoly, *link, &left, &right);
                else if (NavMeshStatusFailed(GetPortal(current->id, neighbourRef, &left, &right)))
                    continue;
                const Vector3f d = right - left;
                const float len2 = SqrMagnitude(d);
                if (len2 > kMinPortalSqrLength)
                {
                    // Projects the current position onto the portal. With a portal 4 units long
                    // and a position level with 5 units along it, t is 1.25, is clamped to 0.95,
                    // and the crossing point lies 3.8 units from left. The length test above keeps
                    // the division away from zero.
                    float t = Dot(current->pos - left, d) / len2;
                    t = t < kPortalMinT ? kPortalMinT : (t > kPortalMaxT ? kPortalMaxT : t);
                    neighbour->pos = left + d * t;
                }
                else
                    neighbour->pos = left;
            }

            // The stretch walked lies inside the current polygon, so it is weighted with that
            // polygon's area cost, not the neighbour's.
            float cost = current->cost + Magnitude(neighbour->pos - current->pos) * currentCost;
            float h = 0.0f;
            // For the goal polygon the last stretch to endPos is known, so it goes into the cost
            // and h stays 0. Its total is then a full path cost that can be compared with the
            // other open nodes.
            if (neighbourRef == m_Search.endRef)
                cost += Magnitude(m_Search.endPos - neighbour->pos) * GetCost(neighbourRef, filter);
            else if (neighbourPoly != nullptr)
                h = kHeuristicScale * Magnitude(m_Search.endPos - ClampToGroundPoly(neighbourTile, neighbourPoly, m_Search.endPos));
            else
            {
                bool ok;
                h = Heuristic(neighbourRef, m_Search.endPos, &ok);
                if (!ok)
                    continue;
            }
            const float total = cost + h;
            // Before the test below: a node that is then skipped can still be the best so far.
            if (h < m_Search.bestCost)
            {
                m_Search.bestCost = h;
                m_Search.bestNode = neighbour;
            }
            // A closed node is opened again when a cheaper way to it turns up. An equal total is
            // skipped, so the first route found is kept.
            if ((neighbour->IsOpen() || neighbour->IsClosed()) && total >= neighbour->total)
                continue;

            // Has to be read before the flags are set below. A node already in the open list must
            // be moved within it; pushing it would enter it twice.
            const bool wasOpen = neighbour->IsOpen();
            neighbour->SetParent(m_NodePool->GetNodeIndex(current));
            neighbour->cost = cost;
            neighbour->total = total;
            neighbour->SetFlags(kNodeOpen);
            if (wasOpen)
                m_OpenList->Modify(neighbour);
            else
                m_OpenList->Push(neighbour);
        }
    }

    // An empty list means everything within reach was expanded without arriving at the goal. That
    // still counts as success; FinalizePathSearch then marks the result as partial.
    if (m_OpenList->Empty())
        m_Search.status = AsSuccess(m_Search.status);
    if (outIterations != nullptr)
        *outIterations = iterations;
    return m_Search.status;
}

// Turns the parent chain around in place, so it can be read from the start. With C the last node
// and parents C to B to A, afterwards A leads to B and B to C, pathStart is A and the count is 3.
// Parents mean the next node from here on, so the search cannot be continued.
int NavMeshQuery::ReverseChain(NavMeshNode* last)
{
    NavMeshNode* previous = nullptr;
    NavMeshNode* node = last;
    int count = 0;
    while (node != nullptr)
    {
        // The old parent has to be fetched before the next line overwrites it, or the rest of the
        // chain would be lost.
        NavMeshNode* next = m_NodePool->GetNodeAtIndex(node->GetParent());
        node->SetParent(m_NodePool->GetNodeIndex(previous));
        previous = node;
        node = next;
        ++count;
    }
    m_Search.pathStart = previous;
    return count;
}

NavMeshStatus NavMeshQuery::FinalizePathSearch(int* outCount)
{
    *outCount = 0;
    // A status of 0 means no search is set up. One still in progress passes, so a caller may stop
    // early and take the path to the best node so far.
    if (NavMeshStatusFailed(m_Search.status) || m_Search.status == 0)
    {
        ClearSearch();
        return kNavMeshFailure;
    }
    if (m_Search.startRef == m_Search.endRef)
    {
        *outCount = 1;
        return AsSuccess(m_Search.status);
    }
    if (m_Search.bestNode == nullptr)
        return kNavMeshFailure;
    // Stored in the search itself, so CopyPathSearchResult reports the partial result too.
    if (m_Search.bestNode->id != m_Search.endRef)
        m_Search.status |= kNavMeshPartialResult;
    *outCount = ReverseChain(m_Search.bestNode);
    return AsSuccess(m_Search.status);
}

NavMeshStatus NavMeshQuery::FinalizePartialPathSearch(int* outCount, const NavMeshPolyRef* existing, int existingSize)
{
    *outCount = 0;
    if (existing == nullptr || existingSize <= 0)
        return kNavMeshFailure;
    if (NavMeshStatusFailed(m_Search.status) || m_Search.status == 0)
    {
        ClearSearch();
        return kNavMeshFailure;
    }
    if (m_Search.startRef == m_Search.endRef)
    {
        *outCount = 1;
        return AsSuccess(m_Search.status);
    }
    NavMeshNode* node = nullptr;
    // Looks for the furthest polygon of the existing path that this search has a node for. With a
    // path A, B, C, D and nodes for A to C only, D finds nothing and the new path ends at C.
    for (int i = existingSize - 1; i >= 0 && node == nullptr; --i)
        node = m_NodePool->FindNode(existing[i]);
    if (node == nullptr)
        return kNavMeshFailure;
    *outCount = ReverseChain(node);
    return AsSuccess(m_Search.status);
}

NavMeshStatus NavMeshQuery::CopyPathSearchResult(NavMeshPolyRef* refs, int* outCount, int capacity)
{
    *outCount = 0;
    if (NavMeshStatusFailed(m_Search.status) || m_Search.status == 0)
    {
        ClearSearch();
        return kNavMeshFailure;
    }
    // Copied first because ClearSearch below resets the search before the status is returned.
    NavMeshStatus status = m_Search.status;
    int count = 0;
    if (m_Search.startRef == m_Search.endRef)
    {
        if (capacity >= 1)
            refs[count++] = m_Search.startRef;
        else
            status |= kNavMeshBufferTooSmall;
    }
    else
    {
        // The chain has not been turned around yet, so there is nothing to copy. The search is
        // left uncleared and can still be finalized.
        if (m_Search.pathStart == nullptr)
            return kNavMeshFailure;
        if (capacity <= 0)
            status |= kNavMeshBufferTooSmall;
        // After ReverseChain the parent is the next polygon towards the goal. If the buffer is too
        // short, it receives the beginning of the path: with 5 polygons and room for 3, the first
        // three.
        for (NavMeshNode* node = m_Search.pathStart; node != nullptr && count < capacity; node = m_NodePool->GetNodeAtIndex(node->GetParent()))
        {
            refs[count++] = node->id;
            if (count == capacity)
            {
                // Also set when the path has exactly capacity polygons.
                status |= kNavMeshBufferTooSmall;
                break;
            }
        }
    }
    ClearSearch();
    *outCount = count;
    return AsSuccess(status);
}
