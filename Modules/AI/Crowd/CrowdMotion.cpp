// Turning corners into motion: the visibility shortcut and steering, avoidance planning,
// integration, collision resolution, moving along the mesh and the off-mesh link steps.
#include "Modules/AI/Crowd/CrowdInternal.h"

#include "Modules/AI/Crowd/ObstacleAvoidance.h"
#include "Modules/AI/Geometry/NavMeshGeometryHelpers.h"
#include "Modules/AI/Manager/HeightMeshQuery.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"

#include <cmath>

namespace
{
    // Cost of the straight line between two points under the filter. A failed ray gives 0, so the
    // caller must not read a low result as a cheap route.
    float RayCost(const NavMeshQuery* query, NavMeshPolyRef startRef, const Vector3f& from, const Vector3f& to, const NavMeshQueryFilter& filter)
    {
        NavMeshRaycastHit hit;
        hit.pathCost = 0.0f;
        if (NavMeshStatusFailed(query->Raycast(startRef, from, to, filter, &hit, nullptr, nullptr, 0)))
            return 0.0f;
        return hit.pathCost;
    }

    // q and -q describe the same rotation, so both the difference and the sum are tested. The
    // bound is on the squared length, which allows a distance of 1e-5.
    bool SameOrientation(const Quaternionf& a, const Quaternionf& b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z, dw = a.w - b.w;
        const float sx = a.x + b.x, sy = a.y + b.y, sz = a.z + b.z, sw = a.w + b.w;
        return dx * dx + dy * dy + dz * dz + dw * dw <= 1e-10f || sx * sx + sy * sy + sz * sz + sw * sw <= 1e-10f;
    }

    bool ListsNeighbour(const CrowdAgent& agent, CrowdHandle handle)
    {
        for (int i = 0; i < agent.neighbourCount; ++i)
            if (agent.neighbours[i].handle == handle)
                return true;
        return false;
    }
}

// Turns the current corners into a desired velocity for one agent. With auto braking it also slows
// the agent near the path end or places it there, so it may change position, velocity and corridor
// as well. It expects corners and remainingDistance to be up to date.
void CrowdPipeline::Steer(CrowdAgent& agent, float dt)
{
    // Braking is decided afresh each time; a flag left over would make Integrate ignore the
    // planned velocity.
    agent.flags = uint8_t(agent.flags & ~kAgentBraking);
    if (agent.state != kAgentStateWalking)
    {
        agent.desiredSpeed = 0.0f;
        agent.desiredVelocity = Vector3f::zero;
        return;
    }
    Vector3f direction = Vector3f::zero;
    if (agent.cornerCount > 0)
        direction = agent.cornerVerts[0] - agent.position;
    else if (agent.corridor.GetPathCount() > 0)
        direction = agent.corridor.GetTarget() - agent.position;
    // Normalising is skipped at zero length, where no direction exists; the desired velocity then
    // comes out as zero.
    if (SqrMagnitude(direction) > 0.0f)
        direction = Normalize(direction);
    const CrowdAgentParams& params = agent.params;
    agent.desiredSpeed = (agent.flags & kAgentStopped) != 0 ? 0.0f : params.maxSpeed;
    // The stopping distance counts only while there is a corner or more than one polygon ahead.
    if (agent.remainingDistance < params.stoppingDistance && (agent.cornerCount > 0 || agent.corridor.GetPathCount() > 1))
        agent.desiredSpeed = 0.0f;
    if ((params.updateFlags & kUpdateAutoBraking) != 0)
    {
        // The braking zone is two radii, so a radius of 0.5 gives 1 unit.
        const float R = 2.0f * params.radius;
        const float d = GetDistanceToPathEnd(agent, R);
        const float s = Magnitude(agent.velocity);
        const float step = dt * s;
        // Stops the agent when the coming step would reach or pass the end. The second half covers
        // a step longer than the zone: at speed 20 and dt 0.1 the step is 2, so with R = 1 the
        // distance is measured again with a range of 2.
        if ((d < step + 0.0001f && d < R) || (R < step && GetDistanceToPathEnd(agent, step) < step))
        {
            agent.desiredSpeed = 0.0f;
            // The corridor goes first, because the position is read back from it below. The
            // boundary was built around the old position and is dropped. With zero velocity,
            // Integrate then leaves the agent on the target.
            agent.corridor.SnapToTarget();
            agent.velocity = Vector3f::zero;
            agent.position = agent.corridor.GetPosition();
            agent.boundary.Reset();
            agent.flags |= kAgentBraking;
        }
        else if (d < R && params.maxSpeed * d < R * s)
        {
            // Uniform deceleration that ends at the target: s * s / (2 * d) is the rate, times dt.
            // With s = 2, d = 0.5 and dt = 0.1 the speed becomes 2 - 0.4 = 1.6. The branch above
            // took distances below about one step, so d is positive here and the result stays
            // above half of s.
            agent.desiredSpeed = s - s * s * dt / (2.0f * d);
            agent.boundary.Reset();
            agent.flags |= kAgentBraking;
        }
    }
    agent.desiredVelocity = direction * agent.desiredSpeed;
}

// Adds the average push away from nearby agents to the desired velocity. It reads the others'
// positions but writes only its own desiredVelocity, which Steer must have set before.
void CrowdPipeline::Separate(CrowdManager& crowd, CrowdAgent& agent)
{
    if (agent.state != kAgentStateWalking)
        return;
    const CrowdAgentParams& params = agent.params;
    const float D = 2.5f * params.radius;
    Vector3f force = Vector3f::zero;
    float count = 0.0f;
    for (int i = 0; i < agent.neighbourCount; ++i)
    {
        const CrowdHandle handle = agent.neighbours[i].handle;
        // Obstacles share the neighbour list but exert no push here; PlanAgent and
        // ResolveCollisions deal with them.
        if (GetCrowdHandleKind(handle) != kCrowdHandleAgent)
            continue;
        const CrowdAgent& other = crowd.m_Agents[GetCrowdHandleSlot(handle)];
        const Vector3f diff = agent.position - other.position;
        const float d2 = SqrMagnitude(diff);
        // Coinciding agents give no direction and would divide by nearly zero, so they are left to
        // ResolveCollisions.
        if (d2 < 0.00001f || d2 > D * D)
            continue;
        const float dist = std::sqrt(d2);
        const float u = dist / D;
        const float pw = CrowdPriorityWeight(params.priority, other.params.priority);
        // Dividing by dist makes diff a unit vector, and the strength falls from 1.4 * pw at
        // contact of the centres to 0 at D. At half that range u * u is 0.25, which gives 1.05 *
        // pw.
        force += diff * (2.0f * pw * (1.0f - u * u) * 0.7f / dist);
        count += 1.0f;
    }
    if (count > 0.0001f)
    {
        agent.desiredVelocity += force / count;
        const float speed2 = SqrMagnitude(agent.desiredVelocity);
        // With a desired speed of 0 the limit is 0 and the push is scaled away, so separation does
        // not set a halted agent moving.
        const float limit2 = agent.desiredSpeed * agent.desiredSpeed;
        if (speed2 > limit2)
            agent.desiredVelocity = agent.desiredVelocity * (limit2 / speed2);
    }
}

// The first loop finds corners and shortens corridors, the second steers over the same slice.
// Steer still uses the corners found before the shortcut, so a shortened corridor shows in the
// corners only when they are next computed.
void CrowdPipeline::FindCornersAndSteer(CrowdUpdateContext& context, int)
{
    CrowdManager& crowd = *context.crowd;
    const int* active = crowd.m_ActiveAgents.data() + context.slice.start;
    NavMeshQuery* query = context.query;
    for (int n = 0; n < context.slice.count; ++n)
    {
        const int slot = active[n];
        CrowdAgent& agent = crowd.m_Agents[size_t(slot)];
        // Agents in other states are passed over here, but the second loop still reaches them so
        // that Steer clears their desired velocity.
        if (agent.state != kAgentStateWalking)
            continue;
        const NavMeshQueryFilter& filter = crowd.m_Filters[size_t(slot)];
        const NavMeshStatus status = CrowdFindCorners(agent, query);
        agent.remainingDistance = GetRemainingDistance(agent.position, agent.cornerCount, agent.cornerFlags, agent.cornerVerts, agent.corridor);
        const Vector3f& at = agent.corridor.GetPosition();
        if (agent.cornerCount >= 2)
        {
            const Vector3f& c0 = agent.cornerVerts[0];
            const Vector3f& c1 = agent.cornerVerts[1];
            // The second corner must be at least 0.01 away, or the ray would have next to no
            // length.
            if (SqrMagnitude(c1 - at) >= 0.0001f)
            {
                const float a = RayCost(query, agent.corridor.GetFirstPoly(), at, c1, filter);
                // This also rejects a failed ray, whose cost of 0 would otherwise beat the way
                // around the corner.
                if (a >= 1.0f)
                {
                    const float b = RayCost(query, agent.corridor.GetFirstPoly(), at, c0, filter);
                    // This ray starts at the first corner, so it needs that corner's polygon and
                    // not the agent's.
                    const float c = RayCost(query, agent.cornerPolys[0], c0, c1, filter);
                    // The direct line is taken only if it costs less than going by the first
                    // corner: 5 against 3 + 4 shortens the path, 8 does not. Costs are compared,
                    // not lengths, so a short line through an expensive area can lose.
                    if (a < b + c)
                        agent.corridor.OptimizePathVisibility(c1, query, &filter);
                }
            }
        }
        else if (agent.cornerCount == 1)
        {
            // A partial result with one corner marks the corridor invalid, and no shortcut is
            // tried on it.
            if ((status & kNavMeshPartialResult) != 0)
                agent.corridor.SetValid(false);
            else if (SqrMagnitude(agent.cornerVerts[0] - at) >= 0.0001f)
                agent.corridor.OptimizePathVisibility(agent.cornerVerts[0], query, &filter);
        }
    }
    for (int n = 0; n < context.slice.count; ++n)
        Steer(crowd.m_Agents[size_t(active[n])], context.dt);
}

void CrowdPipeline::SeparateAgents(CrowdUpdateContext& context, int)
{
    CrowdManager& crowd = *context.crowd;
    const int* active = crowd.m_ActiveAgents.data() + context.slice.start;
    for (int n = 0; n < context.slice.count; ++n)
        Separate(crowd, crowd.m_Agents[size_t(active[n])]);
}

// Chooses the velocity to aim for by describing neighbours and walls to the avoidance query and
// sampling against them. Of the agents it writes only this one's plannedVelocity, while it reads
// the others' position, velocity and neighbour list, which must not change during this stage.
void CrowdPipeline::PlanAgent(CrowdManager& crowd, int slot, ObstacleAvoidanceQuery& avoidance)
{
    CrowdAgent& agent = crowd.m_Agents[size_t(slot)];
    const CrowdAgentParams& params = agent.params;
    if ((params.updateFlags & kUpdateObstacleAvoidance) == 0)
    {
        agent.plannedVelocity = agent.desiredVelocity;
        return;
    }
    const Quaternionf q = CrowdSurfaceRotation(crowd.m_NavMesh, agent.corridor.GetFirstPoly());
    avoidance.BeginAgent(agent.position, q, params.radius, params.height);
    // The agent's own handle is rebuilt from slot and salt so that it can be looked up in a
    // neighbour's list.
    const CrowdHandle self = MakeCrowdHandle(kCrowdHandleAgent, uint32_t(slot), agent.salt);
    for (int i = 0; i < agent.neighbourCount; ++i)
    {
        const CrowdHandle handle = agent.neighbours[i].handle;
        if (GetCrowdHandleKind(handle) == kCrowdHandleObstacle)
        {
            const CrowdObstacle& obstacle = crowd.m_Obstacles[GetCrowdHandleSlot(handle)];
            if (obstacle.shape == kObstacleShapeCapsule)
                avoidance.AddCapsule(obstacle.position, obstacle.size, obstacle.axisY, obstacle.velocity);
            else if (obstacle.shape == kObstacleShapeBox)
                avoidance.AddBox(obstacle.position, obstacle.size, obstacle.axisX, obstacle.axisY, obstacle.axisZ, obstacle.velocity);
            continue;
        }
        if (GetCrowdHandleKind(handle) != kCrowdHandleAgent)
            continue;
        const CrowdAgent& other = crowd.m_Agents[GetCrowdHandleSlot(handle)];
        float w = CrowdPriorityWeight(params.priority, other.params.priority);
        // The priority weight shares the evasion between two agents that see each other. If the
        // other does not list this agent it will not give way, so this one takes the full weight.
        // That includes agents on a link, whose list TriggerOffMeshLinks empties.
        if (other.neighbourCount == 0 || !ListsNeighbour(other, self))
            w = 1.0f;
        const Quaternionf q2 = CrowdSurfaceRotation(crowd.m_NavMesh, other.corridor.GetFirstPoly());
        const Vector3f up = RotateVectorByQuat(q2, Vector3f(0.0f, 1.0f, 0.0f));
        // On equally oriented surfaces the other agent is a flat circle, as long as the height
        // ranges meet. Otherwise it becomes a capsule along its own up axis, centred half its
        // height above its position.
        if (SameOrientation(q, q2))
        {
            const float h = Dot(other.position - agent.position, up);
            // h is the height of the other's base above this one's. With both 2 tall, h = 1.5
            // overlaps and h = 3 is a floor above and ignored.
            if (-other.params.height <= h && h <= params.height)
                avoidance.AddCircle(other.position, other.params.radius, w, other.velocity);
        }
        else
            avoidance.AddCapsule(other.position + up * (other.params.height * 0.5f), Vector3f(other.params.radius, other.params.height * 0.5f, other.params.radius), up,
                other.velocity);
    }
    for (int i = 0; i < agent.boundary.GetSegmentCount(); ++i)
        avoidance.AddSegment(agent.boundary.GetSegment(i).p0, agent.boundary.GetSegment(i).p1);
    // A type outside the parameter sets falls back to set 0 and so cannot index past the array.
    const int type = params.avoidanceType < CrowdManager::kAvoidanceParamSets ? params.avoidanceType : 0;
    avoidance.SampleVelocityAdaptive(agent.plannedVelocity, agent.velocity, agent.desiredVelocity, params.radius, params.height, agent.desiredSpeed,
        crowd.m_AvoidancePredictionTime, crowd.m_AvoidanceParams[type]);
}

void CrowdPipeline::PlanVelocities(CrowdUpdateContext& context, int)
{
    CrowdManager& crowd = *context.crowd;
    const int* active = crowd.m_ActiveAgents.data() + context.slice.start;
    for (int n = 0; n < context.slice.count; ++n)
    {
        const int slot = active[n];
        // Agents on a link get their velocity from TraverseOffMeshLinks and are not planned for.
        if (context.slice.traversals[slot].linkRef == 0)
            PlanAgent(crowd, slot, *context.avoidance);
    }
}

// Moves agents by their current velocity and then turns that velocity towards the planned one, so
// a new plan shows in the position one step later. The acceleration limit caps the change per
// step: 8 with dt 0.1 allows 0.8.
void CrowdPipeline::Integrate(CrowdUpdateContext& context, int)
{
    CrowdManager& crowd = *context.crowd;
    const int* active = crowd.m_ActiveAgents.data() + context.slice.start;
    const float dt = context.dt;
    for (int n = 0; n < context.slice.count; ++n)
    {
        const int slot = active[n];
        CrowdAgent& agent = crowd.m_Agents[size_t(slot)];
        // From here the field holds the position before the move, not a velocity. It is set ahead
        // of the link test so that agents on a link have it too.
        agent.actualVelocity = agent.position;
        if (context.slice.traversals[slot].linkRef != 0)
            continue;
        agent.position += agent.velocity * dt;
        const float maxDelta = agent.params.maxAcceleration * dt;
        if ((agent.flags & kAgentBraking) != 0)
        {
            // While braking, the desired velocity replaces the one from avoidance. Gaining speed
            // still obeys the acceleration limit, but slowing down takes effect at once, since a
            // limited change could carry the agent past its target.
            if (SqrMagnitude(agent.velocity) < SqrMagnitude(agent.desiredVelocity))
            {
                const Vector3f dv = agent.desiredVelocity - agent.velocity;
                const float len = Magnitude(dv);
                if (len > maxDelta)
                    agent.velocity += dv * (maxDelta / len);
                else
                    agent.velocity = agent.desiredVelocity;
                agent.desiredVelocity = agent.plannedVelocity = agent.velocity;
            }
            else
                agent.velocity = agent.plannedVelocity = agent.desiredVelocity;
            continue;
        }
        const Vector3f dv = agent.plannedVelocity - agent.velocity;
        const float len2 = SqrMagnitude(dv);
        if (len2 > maxDelta * maxDelta)
            agent.velocity += dv * (maxDelta / std::sqrt(len2));
        else
            agent.velocity = agent.plannedVelocity;
    }
}

// Pushes overlapping agents apart in four passes. Each pass computes the displacements from
// unchanged positions and applies them afterwards, so the result does not depend on which agent
// comes first.
void CrowdManager::ResolveCollisions()
{
    for (int iteration = 0; iteration < 4; ++iteration)
    {
        for (int slot : m_ActiveAgents)
        {
            CrowdAgent& agent = m_Agents[size_t(slot)];
            if (m_Traversals[size_t(slot)].linkRef != 0)
                continue;
            agent.displacement = Vector3f::zero;
            float w = 0.0f;
            // Rotates into the frame of the agent's surface, where its body stands upright from 0
            // to its height, as the penetration tests take it.
            const Quaternionf inverse = Conjugate(CrowdSurfaceRotation(m_NavMesh, agent.corridor.GetFirstPoly()));
            for (int i = 0; i < agent.neighbourCount; ++i)
            {
                const CrowdHandle handle = agent.neighbours[i].handle;
                const uint32_t other = GetCrowdHandleSlot(handle);
                if (GetCrowdHandleKind(handle) == kCrowdHandleAgent)
                {
                    const CrowdAgent& neighbour = m_Agents[other];
                    Vector3f diff = agent.position - neighbour.position;
                    const float R = agent.params.radius + neighbour.params.radius;
                    const float d2 = SqrMagnitude(diff);
                    if (d2 > R * R)
                        continue;
                    const float dist = std::sqrt(d2);
                    // diff is not normalised, so pen carries a division by dist. Radii of 0.5 each
                    // at distance 0.8 overlap by 0.2, which gives a push of 0.14 times the
                    // priority weight.
                    float pen;
                    if (dist < 0.0001f)
                    {
                        const Vector3f& dv = agent.desiredVelocity;
                        // Without a direction between them, the agents step sideways to their
                        // desired velocity. The slot order picks the side, so two with the same
                        // heading get opposite ones.
                        diff = int(other) < slot ? Vector3f(-dv.z, 0.0f, dv.x) : Vector3f(dv.z, 0.0f, -dv.x);
                        pen = 0.01f;
                    }
                    else
                        pen = (R - dist) * CrowdPriorityWeight(agent.params.priority, neighbour.params.priority) * 0.7f / dist;
                    agent.displacement += diff * pen;
                    w += 1.0f;
                    continue;
                }
                if (GetCrowdHandleKind(handle) != kCrowdHandleObstacle)
                    continue;
                const CrowdObstacle& obstacle = m_Obstacles[other];
                const Vector3f rel = RotateVectorByQuat(inverse, obstacle.position - agent.position);
                float depth = 0.0f;
                if (obstacle.shape == kObstacleShapeCapsule)
                    CapsuleBandPenetration(depth, rel, obstacle.size, RotateVectorByQuat(inverse, obstacle.axisY), Vector3f::zero, agent.params.radius, 0.0f, agent.params.height);
                else if (obstacle.shape == kObstacleShapeBox)
                {
                    Vector3f corners[8];
                    GetBoxCorners(corners, rel, obstacle.size, RotateVectorByQuat(inverse, obstacle.axisX), RotateVectorByQuat(inverse, obstacle.axisY),
                        RotateVectorByQuat(inverse, obstacle.axisZ));
                    BoxBandPenetration(depth, corners, Vector3f::zero, agent.params.radius, 0.0f, agent.params.height);
                }
                if (depth > 0.0f)
                {
                    const float len = Magnitude(rel);
                    // When the centres coincide no direction can be derived, and +x stands in for
                    // it.
                    const Vector3f normal = len > 0.0001f ? -rel / len : Vector3f(1.0f, 0.0f, 0.0f);
                    agent.displacement += normal * (depth * 0.7f);
                    w += 1.0f;
                }
            }
            // Averaging keeps an agent with many contacts from being thrown far by the sum of the
            // pushes.
            if (w > 0.0001f)
                agent.displacement = agent.displacement / w;
        }
        for (int slot : m_ActiveAgents)
            if (m_Traversals[size_t(slot)].linkRef == 0)
                m_Agents[size_t(slot)].position += m_Agents[size_t(slot)].displacement;
    }
}

// Brings positions back onto the mesh after integration and collisions, then refreshes corners and
// remaining distance, which TriggerOffMeshLinks relies on. Heights come last and go only into the
// agent's position; the corridor keeps its own.
void CrowdPipeline::MoveAlongMesh(CrowdUpdateContext& context, int)
{
    CrowdManager& crowd = *context.crowd;
    const int* active = crowd.m_ActiveAgents.data() + context.slice.start;
    for (int n = 0; n < context.slice.count; ++n)
    {
        const int slot = active[n];
        CrowdAgent& agent = crowd.m_Agents[size_t(slot)];
        if (context.slice.traversals[slot].linkRef != 0)
        {
            agent.remainingDistance = INFINITY;
            continue;
        }
        agent.corridor.MovePosition(agent.position, context.query, &crowd.m_Filters[size_t(slot)]);
        agent.position = agent.corridor.GetPosition();
        // A pushed idle agent may have crossed into another polygon. Resetting keeps its corridor
        // at the one polygon it stands on.
        if (agent.state == kAgentStateIdle)
            agent.corridor.Reset(agent.corridor.GetFirstPoly(), agent.corridor.GetPosition());
        CrowdFindCorners(agent, context.query);
        agent.remainingDistance = GetRemainingDistance(agent.position, agent.cornerCount, agent.cornerFlags, agent.cornerVerts, agent.corridor);
    }
    const HeightMeshQuery* heights = crowd.m_HeightQuery;
    if (heights == nullptr || !heights->HasHeightMeshes())
        return;
    for (int n = 0; n < context.slice.count; ++n)
    {
        const int slot = active[n];
        if (context.slice.traversals[slot].linkRef == 0)
            heights->SetPositionHeight(crowd.m_Agents[size_t(slot)].position);
    }
}

// Starts the crossing for agents whose last corner is the entry of an off-mesh link. It runs over
// all active agents in turn, because the occupied links are shared between them.
void CrowdManager::TriggerOffMeshLinks(float dt)
{
    for (int slot : m_ActiveAgents)
    {
        CrowdAgent& agent = m_Agents[size_t(slot)];
        if (agent.state == kAgentStateOffMeshLink)
            continue;
        if (agent.cornerCount > 0 && (agent.cornerFlags[agent.cornerCount - 1] & kStraightPathOffMeshLink) != 0)
        {
            const Vector3f c = agent.cornerVerts[agent.cornerCount - 1];
            const float dd = SqrMagnitude(c - agent.position);
            const float near = 2.25f * agent.params.radius;
            // Close means within 2.25 radii, or within one step for fast agents: radius 0.5 gives
            // 1.125, but at speed 20 and dt 0.1 an agent 1.5 away triggers too.
            if (dd < near * near || dd < dt * dt * SqrMagnitude(agent.velocity))
            {
                // The agent waits first and crosses only if the link is free. While another agent
                // occupies it, the state stays as it is and the next call tries again.
                agent.state = kAgentStateWaitingForLink;
                const NavMeshPolyRef link = agent.cornerPolys[agent.cornerCount - 1];
                if (!IsOffMeshLinkOccupied(link))
                {
                    Vector3f start, end;
                    if (agent.corridor.MoveOverOffMeshConnection(link, agent.position, &start, &end, m_Query))
                    {
                        OffMeshLinkTraversal& traversal = m_Traversals[size_t(slot)];
                        traversal.entryPosition = agent.position;
                        traversal.linkStart = c;
                        traversal.linkEnd = end;
                        traversal.linkRef = link;
                        traversal.progress = 0.0f;
                        traversal.length = Magnitude(end - c);
                        OccupyOffMeshLink(link);
                        agent.state = kAgentStateOffMeshLink;
                        // The corners lead to the link entry and are used up. The empty neighbour
                        // list tells PlanAgent that this agent will not give way.
                        agent.cornerCount = 0;
                        agent.neighbourCount = 0;
                    }
                    else
                        agent.corridor.SetValid(false);
                }
                continue;
            }
        }
        // Reached when the agent is no longer at a link entry, for example after its path changed;
        // without this it would wait on and not be steered.
        if (agent.state == kAgentStateWaitingForLink)
            agent.state = kAgentStateWalking;
    }
}

// Carries agents over their link in two blends, entry position to link start and link start to
// link end, then puts them back on the mesh. Stopped agents keep their progress and resume from
// it.
void CrowdManager::TraverseOffMeshLinks(float dt)
{
    for (int slot : m_ActiveAgents)
    {
        CrowdAgent& agent = m_Agents[size_t(slot)];
        OffMeshLinkTraversal& traversal = m_Traversals[size_t(slot)];
        if ((agent.flags & kAgentStopped) != 0 || traversal.linkRef == 0 || (agent.params.updateFlags & kUpdateAutoTraverseOffMeshLink) == 0)
            continue;
        traversal.progress += 2.0f * agent.params.maxSpeed * dt;
        // Length of the first blend, as a distance. A link of length 4 and a radius of 0.5 give
        // min(0.6, 1.125) = 0.6.
        const float b = std::fmin(0.15f * traversal.length, 2.25f * agent.params.radius);
        Vector3f dir;
        if (traversal.progress < b)
        {
            const float u = b != 0.0f ? traversal.progress / b : 1.0f;
            agent.position = traversal.entryPosition * (1.0f - u) + traversal.linkStart * u;
            dir = traversal.linkStart - traversal.entryPosition;
        }
        else if (traversal.progress < traversal.length)
        {
            const float span = traversal.length - b;
            // Maps the rest of the way to 0 to 1: with length 4 and b = 0.6, progress 2.3 gives
            // 1.7 / 3.4 = 0.5, the middle of the link.
            const float u = span != 0.0f ? (traversal.progress - b) / span : 1.0f;
            agent.position = traversal.linkStart * (1.0f - u) + traversal.linkEnd * u;
            dir = traversal.linkEnd - traversal.linkStart;
        }
        else
        {
            // The link is freed for the next agent, but length, linkStart, linkEnd and progress
            // are still read below and must survive this call.
            ReleaseOffMeshLink(slot, false);
            const float span = traversal.length - b;
            // u is at least 1 here, so the excess carries the agent past the end: progress 4.34 in
            // the same example gives 1.1. MovePosition then settles it on the mesh. A link of zero
            // length has span 0 and uses 1.
            const float u = span != 0.0f ? (traversal.progress - b) / span : 1.0f;
            agent.corridor.MovePosition(traversal.linkStart * (1.0f - u) + traversal.linkEnd * u, m_Query, &m_Filters[size_t(slot)]);
            agent.position = agent.corridor.GetPosition();
            dir = agent.position - traversal.linkEnd;
        }
        const float len = Magnitude(dir);
        // The velocity only reflects the direction of travel, as the position was set directly;
        // neighbours read it in their avoidance. A zero direction gives zero velocity.
        agent.velocity = agent.plannedVelocity = len > 0.0f ? dir * (agent.params.maxSpeed / len) : Vector3f::zero;
    }
}
