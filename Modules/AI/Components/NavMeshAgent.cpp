// NavMeshAgent: defaults, bounds, stored form, the class's transform systems, and the crowd
// agent's life (creation at the foot position, removal, parameters in step with the properties).
#include "Modules/AI/Components/NavMeshAgent.h"

#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Data/NavMeshProjectSettings.h"
#include "Modules/AI/Manager/NavMeshCallTrace.h"
#include "Modules/AI/Manager/NavMeshManager.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ExecutionOrderTable.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Serialization/TransferReadChecks.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace
{
    // A namespace-scope constant whose initializer does the registering while statics are
    // initialized. Its value is not used afterwards.
    const bool s_NavMeshAgentFunctions = SetEngineClassFunctions(kTypeRecordNavMeshAgent, ProduceEngineObject<NavMeshAgent>, sizeof(NavMeshAgent),
        NavMeshAgent::InitializeClass, nullptr, NavMeshAgent::CleanupClass);

    // Shared by all agents, with -1 meaning not registered. Code that uses an id tests for -1
    // first.
    int s_TransformSystem = -1;
    int s_ScaleSystem = -1;

    // The agent type field carries this meta flag in stored type trees.
    constexpr uint32_t kAgentTypeIDMetaFlags = 0x800000u;

    // Filled by position, so it must follow the field order of NavMeshAgentValues: type 0, radius
    // 0.5, height 2, base offset 0, speed 3.5, angular speed 120, acceleration 8, stopping
    // distance 0, avoidance type 4, all 32 areas, priority 50. Reordering the struct's fields
    // would silently shift the values.
    const NavMeshAgentValues kAgentDefaults = {0, 0.5f, 2.0f, 0.0f, 3.5f, 120.0f, 8.0f, 0.0f, 4, 0xFFFFFFFFu, 50, true, true, true};

    // The slot alone, masked by its interest; the hierarchy is not queued.
    void FlagSlotChanged(TransformHierarchy& hierarchy, int32_t slot, uint64_t systems)
    {
        // With interest 0b0100 and systems 0b0110 only 0b0100 is flagged. A slot whose interest
        // was not set beforehand gets nothing.
        const uint64_t changed = hierarchy.m_InterestMasks[slot] & systems;
        hierarchy.m_ChangedMasks[slot] |= changed;
        hierarchy.m_ChangedSystems |= changed;
    }

    // "Kept only when greater than the bound": NaN fails and falls to the bound.
    float AtLeast(float value, float bound) { return value > bound ? value : bound; }
}

const TypeRecord* NavMeshAgent::GetTypeRecord() { return &kTypeRecordNavMeshAgent; }

// A crowd handle of 0 means no crowd agent and a manager handle of -1 means not registered. The
// update flags start with all three bits set.
NavMeshAgent::NavMeshAgent(MemLabel label)
    : Behaviour(label), NavMeshAgentValues(kAgentDefaults), m_AgentHandle(0), m_RecordedLinkRef(0), m_RecordedLinkOwnerID(0), m_ManagerHandle(-1),
      m_UpdateFlags(kAgentUpdatePosition | kAgentUpdateRotation | kAgentUpdateUpAxis)
{
}

// The -1 tests keep a repeated call from registering a system twice. Without a dispatch the ids
// stay -1, and agents then run without change notifications.
void NavMeshAgent::InitializeClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        if (s_TransformSystem == -1)
            s_TransformSystem = dispatch->RegisterSystem(kTransformInterestPosition | kTransformInterestRotation);
        if (s_ScaleSystem == -1)
            s_ScaleSystem = dispatch->RegisterSystem(kTransformInterestScale);
    }
    if (ExecutionOrderTable* table = GetExecutionOrderTable())
        table->SetEntry(&kTypeRecordNavMeshAgent, 17, -100);
}

void NavMeshAgent::CleanupClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        if (s_TransformSystem != -1)
            dispatch->UnregisterSystem(s_TransformSystem);
        if (s_ScaleSystem != -1)
            dispatch->UnregisterSystem(s_ScaleSystem);
    }
    // Cleared even when the dispatch is already gone, so a later InitializeClass registers afresh
    // instead of keeping stale ids.
    s_TransformSystem = -1;
    s_ScaleSystem = -1;
}

int NavMeshAgent::GetTransformSystem() { return s_TransformSystem; }
int NavMeshAgent::GetScaleSystem() { return s_ScaleSystem; }

// The crowd and manager handles are left alone, so a live agent stays attached. The crowd keeps
// its old parameters until UpdateCrowdParameters next runs.
void NavMeshAgent::Reset()
{
    Behaviour::Reset();
    static_cast<NavMeshAgentValues&>(*this) = kAgentDefaults;
    m_RecordedLinkOwnerID = 0;
    m_RecordedLinkRef = 0;
    m_UpdateFlags = kAgentUpdatePosition | kAgentUpdateRotation | kAgentUpdateUpAxis;
}

// Clamps in place. The base offset, agent type, area mask and avoidance type pass through
// unchanged. The priority range matters later: FillCrowdParameters subtracts it from 99 and
// narrows the result to a byte.
void NavMeshAgent::ApplyBounds(NavMeshAgentValues& v)
{
    if (v.avoidancePriority > 99)
        v.avoidancePriority = 99;
    if (v.avoidancePriority < 0)
        v.avoidancePriority = 0;
    // The speed keeps NaN: both comparisons fail.
    if (v.m_Speed < 0.0f)
        v.m_Speed = 0.0f;
    // Also turns positive infinity into a finite speed.
    if (v.m_Speed > 1e15f)
        v.m_Speed = 1e15f;
    // A stopping distance of -2 or NaN becomes 0, while positive infinity passes, since there is
    // no upper bound here.
    v.m_StoppingDistance = AtLeast(v.m_StoppingDistance, 0.0f);
    v.m_Acceleration = AtLeast(v.m_Acceleration, 0.0f);
    v.m_AngularSpeed = AtLeast(v.m_AngularSpeed, 0.0f);
    // Height and radius get a small positive floor instead of zero, so neither can be zero,
    // negative or NaN.
    v.m_Height = AtLeast(v.m_Height, 1e-5f);
    v.m_Radius = AtLeast(v.m_Radius, 1e-5f);
}

void NavMeshAgent::CheckConsistency()
{
    Behaviour::CheckConsistency();
    ApplyBounds(*this);
}

// The field order and the Align are the stored format, and reordering them breaks existing data.
// The update flags and handles are runtime state and are not transferred.
template<typename TransferFunction>
void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    // Remapping concerns object references, and the agent's own values hold none, so the base
    // class's transfer is enough.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        // Read into a copy: a stored form that ends early leaves every value as it was.
        NavMeshAgentValues v = *this;
        transfer.Transfer(v.m_AgentTypeID, "m_AgentTypeID", kAgentTypeIDMetaFlags);
        transfer.Transfer(v.m_Radius, "m_Radius");
        transfer.Transfer(v.m_Speed, "m_Speed");
        transfer.Transfer(v.m_Acceleration, "m_Acceleration");
        transfer.Transfer(v.avoidancePriority, "avoidancePriority");
        transfer.Transfer(v.m_AngularSpeed, "m_AngularSpeed");
        transfer.Transfer(v.m_StoppingDistance, "m_StoppingDistance");
        transfer.Transfer(v.m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
        transfer.Transfer(v.m_AutoBraking, "m_AutoBraking");
        transfer.Transfer(v.m_AutoRepath, "m_AutoRepath");
        // The three one-byte flags above leave the position unaligned, and the height that follows
        // takes four bytes.
        transfer.Align();
        transfer.Transfer(v.m_Height, "m_Height");
        transfer.Transfer(v.m_BaseOffset, "m_BaseOffset");
        transfer.Transfer(v.m_WalkableMask, "m_WalkableMask");
        transfer.Transfer(v.m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
        // When writing, the copy is simply dropped. The values taken here are not yet bounded;
        // OnLoaded does that through UpdateCrowdParameters.
        if (TransferFunction::IsReading() && !ReadFailed(transfer))
            static_cast<NavMeshAgentValues&>(*this) = v;
    }
}

// The template's body lives in this source file, so each transfer type used elsewhere needs an
// explicit instantiation here or linking fails.
template void NavMeshAgent::Transfer(StreamWriteTransfer& transfer);
template void NavMeshAgent::Transfer(StreamReadTransfer& transfer);
template void NavMeshAgent::Transfer(PPtrRemapTransfer& transfer);
template void NavMeshAgent::Transfer(TypeTreeBuildTransfer& transfer);
template void NavMeshAgent::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(NavMeshAgent)

void NavMeshAgent::OnLoaded()
{
    // UpdateCrowdParameters bounds the loaded values first, so this matters even when there is no
    // crowd agent yet.
    Behaviour::OnLoaded();
    UpdateCrowdParameters();
}

Transform* NavMeshAgent::GetAgentTransform() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

CrowdManager* NavMeshAgent::GetCrowd() const
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowd() : nullptr;
}

// Without a transform the scale counts as 1. With scale (-2, 1, 1.5), radius 0.5 and height 2, the
// horizontal factor is 2, giving radius 1 and height 2.
void NavMeshAgent::CalculateScaledRadiusAndHeight(float& radius, float& height) const
{
    const Transform* transform = GetAgentTransform();
    const Vector3f s = transform != nullptr ? transform->GetLossyScale() : Vector3f(1, 1, 1);
    // The inner comparison uses magnitudes but yields the signed component, so the outer fabs is
    // still needed for mirrored scales.
    const float horizontal = std::fabs(std::fabs(s.x) > std::fabs(s.z) ? s.x : s.z);
    // The floor is applied again because a zero scale would bring an already bounded radius back
    // to 0.
    radius = AtLeast(horizontal * m_Radius, 1e-5f);
    height = AtLeast(std::fabs(s.y) * m_Height, 1e-5f);
}

void NavMeshAgent::FillCrowdParameters(CrowdAgentParams& params) const
{
    CalculateScaledRadiusAndHeight(params.radius, params.height);
    params.maxAcceleration = m_Acceleration;
    params.maxSpeed = m_Speed;
    params.stoppingDistance = m_StoppingDistance;
    // The order is reversed for the crowd: priority 0 becomes 99, 50 becomes 49 and 99 becomes 0.
    // It relies on the 0 to 99 bound, as other values could wrap in the byte.
    params.priority = uint8_t(99 - avoidancePriority);
    uint8_t flags = 0;
    // Avoidance type 0 leaves the flag off; any other value turns avoidance on, and the type
    // itself is passed below.
    if (m_ObstacleAvoidanceType != 0)
        flags |= kUpdateObstacleAvoidance;
    if (m_AutoTraverseOffMeshLink)
        flags |= kUpdateAutoTraverseOffMeshLink;
    if (m_AutoBraking)
        flags |= kUpdateAutoBraking;
    if (m_AutoRepath)
        flags |= kUpdateAutoRepath;
    params.updateFlags = flags;
    params.avoidanceType = uint8_t(m_ObstacleAvoidanceType);
}

// Registration comes first. If no crowd agent can be made, the component stays registered with
// handle 0, and CreateCrowdAgentIfNeeded can try again later.
void NavMeshAgent::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->AddAgent(this, m_ManagerHandle);
    CreateCrowdAgent();
}

// The crowd agent goes before the registry entry, and the handle returns to -1 to mark the
// component as unregistered.
void NavMeshAgent::RemoveFromManager()
{
    RemoveFromCrowd();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveAgent(m_ManagerHandle);
    m_ManagerHandle = -1;
}

void NavMeshAgent::CreateCrowdAgentIfNeeded()
{
    // Without this test a second crowd agent would overwrite the handle of the first, which could
    // then no longer be removed.
    if (m_AgentHandle == 0)
        CreateCrowdAgent();
}

// Expects that no crowd agent exists. Each early return before AddAgent leaves the handle at 0, so
// a later attempt is possible.
void NavMeshAgent::CreateCrowdAgent()
{
    if (!IsAddedToManager())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    CrowdManager* crowd = manager != nullptr ? manager->GetCrowd() : nullptr;
    if (manager == nullptr || manager->GetNavMesh() == nullptr || crowd == nullptr)
    {
        WarningString("Failed to create agent because there is no valid NavMesh");
        return;
    }
    Transform* transform = GetAgentTransform();
    if (transform == nullptr)
        return;
    // At creation the foot is the transform's own point below its origin (rotated and scaled
    // with it); the per-frame write-back uses the surface up instead.
    const Vector3f foot = transform->TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f));
    CrowdAgentParams params;
    FillCrowdParameters(params);
    // Parameters and filter must be ready before this call. A returned 0 means the crowd took no
    // agent, and nothing needs undoing because the transform interests are set only afterwards.
    m_AgentHandle = crowd->AddAgent(foot, m_WalkableMask, m_AgentTypeID, params);
    if (m_AgentHandle == 0)
    {
        ReportLogEntry("Failed to create agent because it is not close enough to the NavMesh", 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    // One cost for each bit of the 32-bit walkable mask. Without project settings every area costs
    // 1.
    float costs[32];
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    for (uint32_t i = 0; i < 32; ++i)
        costs[i] = project != nullptr ? project->GetAreaCost(i) : 1.0f;
    crowd->SetAgentAreaCosts(m_AgentHandle, costs, 32);

    TransformHierarchyRef ref = transform->GetTransformHierarchyRef();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // The crowd agent already exists at this point and is kept; it only goes without change
    // notifications.
    if (ref.hierarchy == nullptr || dispatch == nullptr)
        return;
    // The flags make the first moved check and the manager's next scale pass run for the agent.
    if (GetUpdatePosition() && s_TransformSystem != -1)
    {
        // Interest has to be set before the flag, because FlagSlotChanged drops systems the slot
        // is not interested in.
        dispatch->SetSystemInterested(ref.hierarchy, ref.index, s_TransformSystem, true);
        FlagSlotChanged(*ref.hierarchy, ref.index, TransformChangeDispatch::SystemBit(s_TransformSystem));
    }
    // Independent of the position setting, since the crowd's radius and height follow the
    // transform's scale even when the agent does not move the transform.
    if (s_ScaleSystem != -1)
    {
        dispatch->SetSystemInterested(ref.hierarchy, ref.index, s_ScaleSystem, true);
        FlagSlotChanged(*ref.hierarchy, ref.index, TransformChangeDispatch::SystemBit(s_ScaleSystem));
    }
}

// May be called repeatedly: with handle 0 it only leaves a trace step. Interests are withdrawn
// while the transform can still be reached, then the crowd agent goes.
void NavMeshAgent::RemoveFromCrowd()
{
    NavMeshTraceStep("NavMeshAgent::RemoveFromCrowd");
    if (m_AgentHandle == 0)
        return;
    const Transform* transform = GetAgentTransform();
    const TransformHierarchyRef ref = transform != nullptr ? transform->GetTransformHierarchyRef() : TransformHierarchyRef{nullptr, -1};
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (ref.hierarchy != nullptr && dispatch != nullptr)
    {
        // Position interest may already be off, through SetUpdatePosition(false) or because it was
        // never set at creation, so it is tested first.
        if (s_TransformSystem != -1 && dispatch->GetSystemInterested(ref.hierarchy, ref.index, s_TransformSystem))
            dispatch->SetSystemInterested(ref.hierarchy, ref.index, s_TransformSystem, false);
        if (s_ScaleSystem != -1)
            dispatch->SetSystemInterested(ref.hierarchy, ref.index, s_ScaleSystem, false);
    }
    if (CrowdManager* crowd = GetCrowd())
        crowd->RemoveAgent(m_AgentHandle);
    // Cleared even when there is no crowd any more, so the component never keeps a handle to a
    // vanished agent.
    m_AgentHandle = 0;
}

// Bounding comes before the handle test, so the setters also bound their values while the agent is
// not placed.
void NavMeshAgent::UpdateCrowdParameters()
{
    CheckConsistency();
    if (m_AgentHandle == 0)
        return;
    CrowdManager* crowd = GetCrowd();
    if (crowd == nullptr)
        return;
    CrowdAgentParams params;
    FillCrowdParameters(params);
    crowd->SetAgentParams(m_AgentHandle, params);
    // The area mask and agent type are not part of the parameters filled above, so they reach the
    // crowd through this separate call.
    crowd->UpdateAgentFilter(m_AgentHandle, m_WalkableMask, m_AgentTypeID);
}

// Fits the agent to the renderer's local bounds, or uses the plain defaults without any, then
// chooses the closest agent type in the project settings.
void NavMeshAgent::ScriptReset()
{
    float radius = 0.5f, height = 2.0f, baseOffset = 0.0f;
    AABB bounds;
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && GetRendererLocalAABB(gameObject, &bounds))
    {
        const Vector3f c = bounds.GetCenter();
        const Vector3f e = bounds.GetExtent();
        // A box centred on the origin with extents (0.5, 1, 0.5) gives radius 0.5, height 2 and
        // base offset 1.
        radius = std::max(c.x + e.x, c.z + e.z);
        height = 2.0f * (c.y + e.y);
        baseOffset = c.y + e.y;
    }
    // The radius and height are each bounded and sent on at once. The base offset is not a crowd
    // parameter, so it needs no such update.
    m_Radius = radius;
    UpdateCrowdParameters();
    m_Height = height;
    UpdateCrowdParameters();
    m_BaseOffset = baseOffset;
    if (m_AgentHandle != 0 && GetUpdatePosition())
    {
        // An outside move must reach the crowd before the transform is placed, or the placement
        // would overwrite it.
        SyncIfMoved();
        PlaceTransformAtSimulatedPosition();
    }
    // The project's sizes are compared with the scaled size, the same one the crowd receives.
    float r, h;
    CalculateScaledRadiusAndHeight(r, h);
    int32_t best = 0;
    float bestScore = std::numeric_limits<float>::infinity();
    if (const NavMeshProjectSettings* project = GetNavMeshProjectSettings())
    {
        for (int i = 0; i < project->GetSettingsCount(); ++i)
        {
            const NavMeshBuildSettings* settings = project->GetSettingsByIndex(i);
            if (settings == nullptr)
                continue;
            const float dr = settings->agentRadius - r;
            // The radius difference is squared and the height difference is not. For a size of 0.5
            // by 2, settings of 0.5 by 1 score 1 and settings of 1 by 2 score 0.25, so the second
            // wins.
            const float score = dr * dr + std::fabs(settings->agentHeight - h);
            // The strict comparison keeps the earlier entry on a tie. If nothing scores below
            // infinity, the type stays 0.
            if (score < bestScore)
            {
                bestScore = score;
                best = settings->agentTypeID;
            }
        }
    }
    m_AgentTypeID = best;
}

// A new type means a new crowd agent. An equal id returns early so that the existing agent and its
// state in the crowd survive.
void NavMeshAgent::SetAgentTypeID(int32_t id)
{
    if (id == m_AgentTypeID)
        return;
    // Stored before the recreation because CreateCrowdAgent passes this field to the crowd. If the
    // creation fails, the agent stays unplaced with the new type.
    m_AgentTypeID = id;
    RemoveFromCrowd();
    CreateCrowdAgent();
}

// Stores the raw value and leaves the bounding to UpdateCrowdParameters: SetRadius(-1) ends as
// 1e-5, and SetAvoidancePriority(120) ends as 99. The agent type and base offset have their own
// setters because they need more than a parameter update.
#define KAVRI_AGENT_SETTER(Name, field, Type) \
    void NavMeshAgent::Set##Name(Type v) \
    { \
        field = v; \
        UpdateCrowdParameters(); \
    }
KAVRI_AGENT_SETTER(Radius, m_Radius, float)
KAVRI_AGENT_SETTER(Height, m_Height, float)
KAVRI_AGENT_SETTER(Speed, m_Speed, float)
KAVRI_AGENT_SETTER(AngularSpeed, m_AngularSpeed, float)
KAVRI_AGENT_SETTER(Acceleration, m_Acceleration, float)
KAVRI_AGENT_SETTER(StoppingDistance, m_StoppingDistance, float)
KAVRI_AGENT_SETTER(AvoidancePriority, avoidancePriority, int32_t)
KAVRI_AGENT_SETTER(ObstacleAvoidanceType, m_ObstacleAvoidanceType, int32_t)
KAVRI_AGENT_SETTER(WalkableMask, m_WalkableMask, uint32_t)
KAVRI_AGENT_SETTER(AutoTraverseOffMeshLink, m_AutoTraverseOffMeshLink, bool)
KAVRI_AGENT_SETTER(AutoBraking, m_AutoBraking, bool)
KAVRI_AGENT_SETTER(AutoRepath, m_AutoRepath, bool)
#undef KAVRI_AGENT_SETTER

void NavMeshAgent::SetUpdateBit(uint8_t bit, bool value)
{
    // The casts are needed because the bit operators promote the flags to int.
    if (value)
        m_UpdateFlags = uint8_t(m_UpdateFlags | bit);
    else
        m_UpdateFlags = uint8_t(m_UpdateFlags & ~bit);
}

// While placed, this also switches the slot's interest in position changes. While not placed only
// the bit changes, and CreateCrowdAgent reads it when it sets the interests.
void NavMeshAgent::SetUpdatePosition(bool value)
{
    if (value == GetUpdatePosition())
        return;
    if (m_AgentHandle != 0)
    {
        // A pending outside move reaches the crowd before the agent stops listening.
        if (!value)
            SyncIfMoved();
        const Transform* transform = GetAgentTransform();
        const TransformHierarchyRef ref = transform != nullptr ? transform->GetTransformHierarchyRef() : TransformHierarchyRef{nullptr, -1};
        if (ref.hierarchy != nullptr && s_TransformSystem != -1)
            GetTransformChangeDispatch()->SetSystemInterested(ref.hierarchy, ref.index, s_TransformSystem, value);
    }
    // The bit changes last. SyncAgentPositionFromTransform returns early when it is clear, so
    // clearing it sooner would lose the pending move.
    SetUpdateBit(kAgentUpdatePosition, value);
}

void NavMeshAgent::SetBaseOffset(float v)
{
    m_BaseOffset = v;
    // The offset shifts the transform against the simulated position, so a placed agent's
    // transform is moved at once. With position updates off, only the stored value changes.
    if (m_AgentHandle != 0 && GetUpdatePosition())
    {
        SyncIfMoved();
        PlaceTransformAtSimulatedPosition();
    }
}

void NavMeshAgent::SyncAgentPositionFromTransform(int jobQueryIndex)
{
    if (m_AgentHandle == 0 || !GetUpdatePosition())
        return;
    CrowdManager* crowd = GetCrowd();
    const Transform* transform = GetAgentTransform();
    if (crowd == nullptr || transform == nullptr)
        return;
    const Vector3f up = crowd->GetAgentSurfaceUp(m_AgentHandle);
    // Goes from the transform's origin down to the foot along the surface's up. With position y 3,
    // offset 0.5, scale y 2 and up (0, 1, 0), the target has y 2.
    const Vector3f target = transform->GetPosition() - up * (m_BaseOffset * transform->GetLossyScale().y);
    crowd->MoveAgent(m_AgentHandle, target, jobQueryIndex);
}

void NavMeshAgent::SyncIfMoved()
{
    // An unregistered system has no bit to test, so no move can be detected.
    if (m_AgentHandle == 0 || s_TransformSystem == -1)
        return;
    const Transform* transform = GetAgentTransform();
    const TransformHierarchyRef ref = transform != nullptr ? transform->GetTransformHierarchyRef() : TransformHierarchyRef{nullptr, -1};
    // The change bit stays: the manager consumes it once per frame.
    if (ref.hierarchy != nullptr && (ref.hierarchy->m_ChangedMasks[ref.index] & TransformChangeDispatch::SystemBit(s_TransformSystem)) != 0)
        SyncAgentPositionFromTransform(0);
}

// The reporting form of SyncIfMoved, which itself stays silent when the agent is not placed.
void NavMeshAgent::SynchronizeSimulationIfMoved()
{
    if (m_AgentHandle == 0)
    {
        ReportAgentNotPlaced("SynchronizeSimulationIfMoved");
        return;
    }
    SyncIfMoved();
}

// A missing crowd agent, crowd or traversal each gives 0, so the caller cannot tell them apart.
uint64_t NavMeshAgent::GetCurrentOffMeshLinkRef() const
{
    const CrowdManager* crowd = m_AgentHandle != 0 ? GetCrowd() : nullptr;
    const OffMeshLinkTraversal* traversal = crowd != nullptr ? crowd->GetOffMeshLinkTraversal(m_AgentHandle) : nullptr;
    return traversal != nullptr ? traversal->linkRef : 0;
}

void NavMeshAgent::SetCurrentOffMeshLinkRef(uint64_t ref)
{
    if (m_AgentHandle == 0)
        return;
    if (CrowdManager* crowd = GetCrowd())
        crowd->SetOffMeshLinkTraversalRef(m_AgentHandle, ref);
}

// Does not look at the handle or the position setting, so callers test both first. The base offset
// is given in the transform's local space, as at creation.
void NavMeshAgent::PlaceTransformAtSimulatedPosition()
{
    const CrowdManager* crowd = GetCrowd();
    const CrowdAgent* agent = crowd != nullptr ? crowd->GetAgent(m_AgentHandle) : nullptr;
    Transform* transform = GetAgentTransform();
    if (agent != nullptr && transform != nullptr)
        transform->SetPositionWithLocalOffset(agent->position, Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

// The operation's name is put in quotes at the start of the message, so pass the name the caller
// should see.
void ReportAgentNotPlaced(const char* operation)
{
    ErrorString(Format("\"%s\" can only be called on an active agent that has been placed on a NavMesh.", operation).c_str());
}
