// NavMeshAgent's script operations: destinations, positions and velocities, warp, stop and
// resume, queries from the agent's position, area costs, paths and off-mesh links. An agent that
// is not placed answers neutral values; the operations that need the crowd also report it.
#include "Modules/AI/Components/NavMeshAgent.h"

#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Manager/NavMeshManager.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // One null answer covers both an absent manager and a manager without a mesh, so callers test
    // a single pointer.
    const NavMesh* GetMesh()
    {
        const NavMeshManager* manager = GetNavMeshManager();
        return manager != nullptr ? manager->GetNavMesh() : nullptr;
    }

    // Gives the status numbers that GetPathStatus returns and CopyPathTo stores in a record: 2
    // invalid, 1 partial, 0 otherwise. SetPath reads the same numbers back, refusing 2 and handing
    // 1 on as the partial flag, so a change here has to be made there too.
    int32_t CorridorStatus(const PathCorridor& corridor)
    {
        // Validity is tested first, so a corridor that is both invalid and partial answers 2.
        if (!corridor.IsValid())
            return 2;
        return corridor.IsPartial() ? 1 : 0;
    }

    // Valid, activated, owner and type of a live link; false when the reference is no link.
    bool FillLinkHeader(const NavMesh& mesh, uint64_t ref, OffMeshLinkData& data)
    {
        // The lookup doubles as the test for being a link. On null, data stays as the caller left
        // it, which is why both callers zero it beforehand.
        const NavMeshOffMeshLink* link = mesh.GetOffMeshLink(ref);
        if (link == nullptr)
            return false;
        data.valid = 1;
        // Reduced to 0 or 1, so that callers don't see the raw flags: flags of 4 give 1.
        data.activated = link->flags != 0 ? 1 : 0;
        data.ownerInstanceID = link->owner;
        data.linkType = int32_t(link->linkType);
        return true;
    }
}

// Infinity on all three axes stands for "no destination", which cannot be mistaken for a point on
// the mesh. Unlike SetDestination, this does not report an agent that is not placed.
Vector3f NavMeshAgent::GetDestination() const
{
    // A handle of 0 means there is no crowd agent. Testing it here lets the one null check below
    // cover both the agent that is not placed and the absent crowd; the same line opens the later
    // operations.
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
    {
        const float inf = std::numeric_limits<float>::infinity();
        return Vector3f(inf, inf, inf);
    }
    return crowd->GetAgentDestination(m_AgentHandle);
}

// Files a request and returns before the path exists. IsPathPending turns true until a crowd
// update has dealt with it, so HasPath and GetPathStatus describe the new path only after that.
bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
    {
        ReportAgentNotPlaced("SetDestination");
        return false;
    }
    // Pushes a transform change made outside the simulation to the crowd first; without it the
    // path would start from the old simulated position.
    SyncIfMoved();
    return crowd->RequestMoveTarget(m_AgentHandle, target);
}

// The simulated position lies at the agent's foot and the transform sits above it by the base
// offset, so the offset is added back along the surface up. A base offset of 0.5 under a y scale
// of 2 gives a point 1 above the foot.
Vector3f NavMeshAgent::GetNextPosition()
{
    CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    const Transform* transform = GetAgentTransform();
    if (crowd == nullptr)
        return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    SyncIfMoved();
    const CrowdAgent* agent = crowd->GetAgent(m_AgentHandle);
    // The lossy scale includes the parents, so a stretched parent stretches the offset as well.
    const float scaleY = transform != nullptr ? transform->GetLossyScale().y : 1.0f;
    return agent->position + crowd->GetAgentSurfaceUp(m_AgentHandle) * (m_BaseOffset * scaleY);
}

// The inverse of GetNextPosition: the argument is at the transform's height, and the same scaled
// offset is subtracted to find the foot that the crowd moves to. Does nothing, and reports
// nothing, when the agent is not placed.
void NavMeshAgent::SetNextPosition(const Vector3f& position)
{
    CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
        return;
    SyncIfMoved();
    const Transform* transform = GetAgentTransform();
    const float scaleY = transform != nullptr ? transform->GetLossyScale().y : 1.0f;
    crowd->MoveAgent(m_AgentHandle, position - crowd->GetAgentSurfaceUp(m_AgentHandle) * (m_BaseOffset * scaleY));
    // The transform is written at once instead of in the next update, from the simulated position
    // and not from the argument. With updatePosition cleared the transform belongs to the caller
    // and is left alone.
    if (GetUpdatePosition())
        PlaceTransformAtSimulatedPosition();
}

// The offset applies to the foot position, so the base offset plays no part in the sum. A zero
// offset still re-places the transform: with base offset 0.5 over a surface at height 0 it ends up
// at 0.5.
void NavMeshAgent::Move(const Vector3f& offset)
{
    CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
    {
        ReportAgentNotPlaced("Move");
        return;
    }
    SyncIfMoved();
    // The position has to be read after SyncIfMoved; an earlier copy would carry the old place and
    // undo the outside move.
    crowd->MoveAgent(m_AgentHandle, crowd->GetAgent(m_AgentHandle)->position + offset);
    if (GetUpdatePosition())
        PlaceTransformAtSimulatedPosition();
}

// Replaces the crowd agent instead of moving it, so the handle changes and the destination and
// path are gone. When placing fails the result is false, but the transform has moved all the same.
bool NavMeshAgent::Warp(const Vector3f& position)
{
    RemoveFromCrowd();
    if (Transform* transform = GetAgentTransform())
        transform->SetPosition(position);
    // Comes after the transform is moved, because the new crowd agent is placed where the
    // transform stands.
    CreateCrowdAgent();
    return m_AgentHandle != 0;
}

Vector3f NavMeshAgent::GetVelocity() const
{
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    return crowd != nullptr ? crowd->GetAgent(m_AgentHandle)->actualVelocity : Vector3f(0, 0, 0);
}

// The velocity is dropped, not remembered for a later placement, when there is no crowd agent.
void NavMeshAgent::SetVelocity(const Vector3f& velocity)
{
    if (CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr)
        crowd->SetAgentVelocity(m_AgentHandle, velocity);
}

Vector3f NavMeshAgent::GetDesiredVelocity() const
{
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    return crowd != nullptr ? crowd->GetAgent(m_AgentHandle)->plannedVelocity : Vector3f(0, 0, 0);
}

// Falling back to the agent's own position makes the vector from the agent to its steering target
// zero, so a caller that steers by it stands still.
Vector3f NavMeshAgent::GetSteeringTarget() const
{
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
    {
        const Transform* transform = GetAgentTransform();
        return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    }
    return crowd->GetSteeringTarget(m_AgentHandle);
}

// Only the stopped state is set here; the path is kept for Resume to carry on with. Resetting the
// path ends the stopped state as well.
void NavMeshAgent::Stop()
{
    CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
        return ReportAgentNotPlaced("Stop");
    crowd->SetAgentStopped(m_AgentHandle, true);
}

void NavMeshAgent::Resume()
{
    CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
        return ReportAgentNotPlaced("Resume");
    crowd->SetAgentStopped(m_AgentHandle, false);
}

bool NavMeshAgent::IsStopped() const
{
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
    {
        ReportAgentNotPlaced("IsStopped");
        return false;
    }
    return crowd->IsAgentStopped(m_AgentHandle);
}

bool NavMeshAgent::DistanceToEdge(NavMeshHit& hit)
{
    CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
    {
        ReportAgentNotPlaced("DistanceToEdge");
        return false;
    }
    SyncIfMoved();
    const CrowdAgent* agent = crowd->GetAgent(m_AgentHandle);
    // Uses the crowd's filter for this agent, so the answer follows the areas this agent may walk
    // on.
    return GetNavMeshManager()->FindClosestEdge(hit, agent->corridor.GetPosition(), *crowd->GetAgentFilter(m_AgentHandle));
}

// True means that something stopped the ray before the target; SamplePathPosition relies on the
// same meaning. When the agent is not placed, hit keeps its old contents.
bool NavMeshAgent::Raycast(const Vector3f& target, NavMeshHit& hit)
{
    CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
    {
        ReportAgentNotPlaced("Raycast");
        return false;
    }
    SyncIfMoved();
    const CrowdAgent* agent = crowd->GetAgent(m_AgentHandle);
    return GetNavMeshManager()->Raycast(hit, agent->corridor.GetPosition(), target, *crowd->GetAgentFilter(m_AgentHandle));
}

float NavMeshAgent::GetAreaCost(int32_t area) const
{
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
    {
        ReportAgentNotPlaced("GetAreaCost");
        return 0.0f;
    }
    // The unsigned cast checks both ends at once: -1 becomes 4294967295 and fails like 32 does,
    // while 0 to 31 pass. The value indexes the cost array directly below.
    if (uint32_t(area) >= 32)
    {
        ErrorString("Area index out of bounds");
        return 0.0f;
    }
    return crowd->GetAgentFilter(m_AgentHandle)->areaCost[area];
}

void NavMeshAgent::SetAreaCost(int32_t area, float cost)
{
    CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
        return ReportAgentNotPlaced("SetAreaCost");
    if (uint32_t(area) >= 32)
        return ErrorString("Area index out of bounds");
    crowd->SetAgentAreaCost(m_AgentHandle, area, cost);
}

// --- Paths and links ---

Vector3f NavMeshAgent::GetPathEndPosition() const
{
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
    {
        const Transform* transform = GetAgentTransform();
        return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    }
    // The end of the corridor held now, whereas GetDestination asks the crowd for the destination.
    return crowd->GetAgent(m_AgentHandle)->corridor.GetTarget();
}

bool NavMeshAgent::HasPath() const
{
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    return crowd != nullptr && crowd->HasPath(m_AgentHandle);
}

bool NavMeshAgent::IsPathPending() const
{
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    return crowd != nullptr && (crowd->GetAgent(m_AgentHandle)->flags & kAgentRequestPending) != 0;
}

bool NavMeshAgent::IsPathStale() const
{
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    return crowd != nullptr && crowd->GetAgent(m_AgentHandle)->corridor.IsStale();
}

// An agent that is not placed answers 2, the same as an invalid path.
int32_t NavMeshAgent::GetPathStatus() const
{
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    return crowd != nullptr ? CorridorStatus(crowd->GetAgent(m_AgentHandle)->corridor) : 2;
}

// Infinity rather than 0 when the agent is not placed, so that a test such as "below 0.05" does
// not take it for one that has arrived.
float NavMeshAgent::GetRemainingDistance()
{
    CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
    {
        ReportAgentNotPlaced("GetRemainingDistance");
        return std::numeric_limits<float>::infinity();
    }
    SyncIfMoved();
    return crowd->GetRemainingDistance(m_AgentHandle);
}

// Plans from the agent's position without touching the path it follows; the result goes to the
// record, which SetPath can apply later.
int32_t NavMeshAgent::CalculatePolygonPath(const Vector3f& target, NavMeshPathRecord& path)
{
    CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
    {
        ReportAgentNotPlaced("CalculatePolygonPath");
        return 0;
    }
    SyncIfMoved();
    // A NaN or infinite target returns before the record is handed on, so path keeps what it held.
    if (!IsFinite(target))
        return 0;
    const CrowdAgent* agent = crowd->GetAgent(m_AgentHandle);
    return GetNavMeshManager()->CalculatePath(path, agent->corridor.GetPosition(), target, *crowd->GetAgentFilter(m_AgentHandle));
}

// True only if the corridor ends in the record's last polygon once the crowd has taken it. An
// empty record or one of status 2 clears the agent's path instead and answers false.
bool NavMeshAgent::SetPath(const NavMeshPathRecord& path)
{
    CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
    {
        ReportAgentNotPlaced("SetPath");
        return false;
    }
    SyncIfMoved();
    const int count = int(path.polygons.size());
    if (count > 0 && path.status != 2)
    {
        crowd->SetAgentPath(m_AgentHandle, path.sourcePosition, path.targetPosition, path.polygons.data(), count, path.status == 1);
        return crowd->GetAgent(m_AgentHandle)->corridor.GetLastPoly() == path.polygons[size_t(count - 1)];
    }
    SyncIfMoved();
    crowd->ResetAgentPath(m_AgentHandle);
    return false;
}

// Takes a snapshot that SetPath accepts again. When the agent is not placed only the polygons and
// the status are reset; the two positions in the record stay as they were.
void NavMeshAgent::CopyPathTo(NavMeshPathRecord& path) const
{
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
    {
        path.polygons.resize_uninitialized(0);
        path.status = 2;
        return;
    }
    const PathCorridor& corridor = crowd->GetAgent(m_AgentHandle)->corridor;
    const int count = corridor.GetPathCount();
    path.ReservePolygons(count);
    path.polygons.resize_uninitialized(size_t(count));
    // An empty corridor may have no array, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (count > 0)
        std::memcpy(path.polygons.data(), corridor.GetPath(), sizeof(uint64_t) * size_t(count));
    path.targetPosition = corridor.GetTarget();
    path.sourcePosition = corridor.GetPosition();
    path.status = CorridorStatus(corridor);
}

void NavMeshAgent::ResetPath()
{
    CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
        return ReportAgentNotPlaced("ResetPath");
    SyncIfMoved();
    crowd->ResetAgentPath(m_AgentHandle);
}

// During a crossing the link itself is the answer, taken from the traversal; otherwise, or without
// a traversal record, it is the corridor's first polygon. 0 means no polygon.
uint64_t NavMeshAgent::GetCurrentPolygon() const
{
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
        return 0;
    const CrowdAgent* agent = crowd->GetAgent(m_AgentHandle);
    if (agent->state == kAgentStateOffMeshLink)
    {
        if (const OffMeshLinkTraversal* traversal = crowd->GetOffMeshLinkTraversal(m_AgentHandle))
            return traversal->linkRef;
    }
    return agent->corridor.GetFirstPoly();
}

// Follows the crowd's corners for at most maxDistance and casts a ray along each leg; true means
// an area outside the mask or an edge stopped it. For legs of 3 and 4 and a maxDistance of 5, the
// first is cast whole and the second up to t = 2 / 4, and a hit 1 into the second is reported at
// 4.
bool NavMeshAgent::SamplePathPosition(int32_t areaMask, float maxDistance, NavMeshHit& hit)
{
    CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    const NavMesh* mesh = GetMesh();
    if (crowd == nullptr || mesh == nullptr)
    {
        ReportAgentNotPlaced("SamplePathPosition");
        return false;
    }
    SyncIfMoved();
    const CrowdAgent* agent = crowd->GetAgent(m_AgentHandle);
    const int32_t currentFlags = int32_t(mesh->GetPolyFlags(GetCurrentPolygon()));
    // Written as a negated comparison so that NaN ends up here too; maxDistance <= 0 would let it
    // through.
    if (agent->cornerCount == 0 || !(maxDistance > 0.0f))
    {
        hit = NavMeshHit{agent->position, Vector3f(0, 0, 0), 0.0f, currentFlags, 0};
        return false;
    }
    // A copy, because narrowing the mask in place would change the crowd agent's own filter. An
    // areaMask of -1 has all bits set and leaves the mask as it is.
    NavMeshQueryFilter filter = *crowd->GetAgentFilter(m_AgentHandle);
    filter.areaMask &= uint32_t(areaMask);
    Vector3f pos = agent->corridor.GetPosition();
    // The agent already stands on an area the caller excludes, so this is a hit at distance 0 and
    // no ray is needed.
    if ((mesh->GetPolyFlags(agent->corridor.GetFirstPoly()) & filter.areaMask) == 0)
    {
        hit = NavMeshHit{pos, Vector3f(0, 0, 0), 0.0f, currentFlags, 1};
        return true;
    }
    const NavMeshManager& manager = *GetNavMeshManager();
    float travelled = 0.0f;
    for (int i = 0; i < agent->cornerCount; ++i)
    {
        const Vector3f corner = agent->cornerVerts[i];
        const float d = Magnitude(corner - pos);
        const float remaining = maxDistance - travelled;
        if (d >= remaining)
        {
            const float t = remaining / d;
            const Vector3f end = pos * (1.0f - t) + corner * t;
            if (manager.Raycast(hit, pos, end, filter))
            {
                // The ray measures from the start of its own leg; the legs before it are added to
                // get the distance along the path.
                hit.distance += travelled;
                return true;
            }
            hit.distance = maxDistance;
            return false;
        }
        if (manager.Raycast(hit, pos, corner, filter))
        {
            hit.distance += travelled;
            return true;
        }
        pos = corner;
        travelled += d;
    }
    return false;
}

bool NavMeshAgent::IsOnOffMeshLink() const
{
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    return crowd != nullptr && crowd->GetAgent(m_AgentHandle)->state == kAgentStateOffMeshLink;
}

bool NavMeshAgent::GetCurrentOffMeshLinkData(OffMeshLinkData& data) const
{
    // Clearing first makes the failing returns below leave valid at 0. OffMeshLinkData has to stay
    // a plain struct for this.
    std::memset(&data, 0, sizeof(data));
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    const NavMesh* mesh = GetMesh();
    if (crowd == nullptr || mesh == nullptr || crowd->GetAgent(m_AgentHandle)->state != kAgentStateOffMeshLink)
        return false;
    const OffMeshLinkTraversal* traversal = crowd->GetOffMeshLinkTraversal(m_AgentHandle);
    if (traversal == nullptr || !FillLinkHeader(*mesh, traversal->linkRef, data))
        return false;
    data.startPosition = traversal->linkStart;
    data.endPosition = traversal->linkEnd;
    return true;
}

// Describes the first link ahead in the corridor. In a corridor A, B, L, C with link L the search
// stops at index 2, with B as prev and C as next.
bool NavMeshAgent::GetNextOffMeshLinkData(OffMeshLinkData& data) const
{
    std::memset(&data, 0, sizeof(data));
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    const NavMesh* mesh = GetMesh();
    if (crowd == nullptr || mesh == nullptr)
        return false;
    const CrowdAgent* agent = crowd->GetAgent(m_AgentHandle);
    const PathCorridor& corridor = agent->corridor;
    const int count = corridor.GetPathCount();
    if (!corridor.IsValid() || count <= 1)
        return false;
    const NavMeshPolyRef* polys = corridor.GetPath();
    // Starts at 1, past the polygon the agent is in, which also makes polys[i - 1] valid.
    int i = 1;
    while (i < count && mesh->GetOffMeshLink(polys[i]) == nullptr)
        ++i;
    if (i == count)
        return false;
    FillLinkHeader(*mesh, polys[i], data);
    const NavMeshPolyRef prev = polys[i - 1];
    const NavMeshPolyRef next = i + 1 < count ? polys[i + 1] : 0;
    NavMeshStatus status;
    // A link with width has no fixed end points; they depend on a reference point, which is the
    // agent's position unless one of its corners carries the 0x04 flag.
    if (mesh->GetOffMeshLink(polys[i])->width > 0.0f)
    {
        Vector3f reference = agent->position;
        for (int c = 0; c < agent->cornerCount && c < kCrowdMaxCorners; ++c)
        {
            if ((agent->cornerFlags[c] & 0x04) != 0)
            {
                reference = agent->cornerVerts[c];
                break;
            }
        }
        status = mesh->GetOffMeshLinkPortal(prev, polys[i], next, reference, &data.startPosition, &data.endPosition);
    }
    else
        status = mesh->GetOffMeshLinkEndPoints(prev, polys[i], &data.startPosition, &data.endPosition);
    // A status with the top bit set is a failure and becomes negative as a signed number. The
    // header is already filled by then, so everything is cleared again.
    if (int32_t(status) < 0)
    {
        std::memset(&data, 0, sizeof(data));
        return false;
    }
    return true;
}

// Deactivating records the link and its owner, and activating works on that record and then
// forgets it, so the link switched on is the one that was switched off. Both need the agent to be
// on a link at the time of the call.
void NavMeshAgent::ActivateCurrentOffMeshLink(bool activated)
{
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    const NavMesh* mesh = GetMesh();
    if (crowd == nullptr || mesh == nullptr || crowd->GetAgent(m_AgentHandle)->state != kAgentStateOffMeshLink)
        return;
    const OffMeshLinkTraversal* traversal = crowd->GetOffMeshLinkTraversal(m_AgentHandle);
    if (traversal == nullptr)
        return;
    if (!activated)
    {
        m_RecordedLinkRef = traversal->linkRef;
        int32_t owner = 0;
        if (!NavMeshStatusFailed(mesh->GetOffMeshLinkOwner(m_RecordedLinkRef, &owner)))
            m_RecordedLinkOwnerID = owner;
    }
    // A link owned by an OffMeshLink component is switched through the component, which keeps its
    // activated property in step; any other link is switched by its reference.
    Object* object = m_RecordedLinkOwnerID != 0 ? FindOrLoadObject(m_RecordedLinkOwnerID) : nullptr;
    if (object != nullptr && object->Is<OffMeshLink>())
        static_cast<OffMeshLink*>(object)->SetActivated(activated);
    else
        GetNavMeshManager()->SetOffMeshConnectionActive(m_RecordedLinkRef, activated);
    if (activated)
    {
        m_RecordedLinkOwnerID = 0;
        m_RecordedLinkRef = 0;
    }
}

// Ends the crossing by hand, for agents with automatic traversal off, which wait on the link until
// this is called.
void NavMeshAgent::CompleteOffMeshLink()
{
    CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    if (crowd == nullptr)
        return ReportAgentNotPlaced("CompleteOffMeshLink");
    crowd->CompleteOffMeshLink(m_AgentHandle);
}

// On a link this is the instance ID of the link's owner, because GetCurrentPolygon answers the
// link there.
int32_t NavMeshAgent::GetOwnerInstanceID() const
{
    const NavMeshManager* manager = GetNavMeshManager();
    if (m_AgentHandle == 0 || manager == nullptr)
        return 0;
    return manager->GetPolygonOwner(GetCurrentPolygon());
}
