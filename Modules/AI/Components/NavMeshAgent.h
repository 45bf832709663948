// NavMeshAgent: the component that moves a game object over the navigation mesh. While it is
// active and enabled and the manager holds a mesh it owns one crowd agent, created at its foot
// position; it keeps the crowd's parameters in step with its properties and transform scale,
// pushes outside moves of its transform into the crowd, and takes the crowd's result back into
// its transform each frame (NavMeshAgentWriteBack.cpp). The script operations are in
// NavMeshAgentOperations.cpp.
#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/TransformHierarchy.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

struct CrowdAgentParams;
struct NavMeshHit;
struct NavMeshPathRecord;
class CrowdManager;
class Transform;

// The record a script gets for an off-mesh link; crosses to managed code as plain memory.
struct OffMeshLinkData
{
    int32_t valid;
    int32_t activated;
    int32_t ownerInstanceID;
    int32_t linkType;
    Vector3f startPosition;
    Vector3f endPosition;
};
static_assert(sizeof(OffMeshLinkData) == 40, "the managed record's size");

inline constexpr uint8_t kAgentUpdatePosition = 0x01;
inline constexpr uint8_t kAgentUpdateRotation = 0x02;
inline constexpr uint8_t kAgentUpdateUpAxis = 0x04;

// The values the component keeps, in stored order where they are stored.
struct NavMeshAgentValues
{
    int32_t m_AgentTypeID;
    float m_Radius;
    float m_Height;
    float m_BaseOffset;
    float m_Speed;
    float m_AngularSpeed;
    float m_Acceleration;
    float m_StoppingDistance;
    int32_t m_ObstacleAvoidanceType;
    uint32_t m_WalkableMask;
    int32_t avoidancePriority;
    bool m_AutoTraverseOffMeshLink;
    bool m_AutoBraking;
    bool m_AutoRepath;
};

class NavMeshAgent : public Behaviour, private NavMeshAgentValues
{
public:
    explicit NavMeshAgent(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    // The class's two transform-change systems and its execution order.
    static void InitializeClass();
    static void CleanupClass();
    static int GetTransformSystem();
    static int GetScaleSystem();

    void Reset() override;
    void CheckConsistency() override;
    void ScriptReset() override;
    void OnLoaded() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddToManager() override;
    void RemoveFromManager() override;

    // The agent's index in the manager's registry, -1 while not registered.
    int32_t GetManagerHandle() const { return m_ManagerHandle; }
    void SetManagerHandle(int32_t handle) { m_ManagerHandle = handle; }
    uint64_t GetAgentHandle() const { return m_AgentHandle; }
    bool IsOnNavMesh() const { return m_AgentHandle != 0; }

    // --- What the manager calls ---
    void CreateCrowdAgentIfNeeded();
    // The mesh goes away (or the agent leaves): the crowd agent goes, its transform interests too.
    void RemoveFromCrowd();
    void UpdateCrowdParameters();
    // The crowd's result into the transform; true when the transform changed. Job workers.
    bool UpdateTransform(float deltaTime, TransformHierarchy& hierarchy, int32_t slot) const;
    // The outside move of the transform into the crowd (the frame's pass and the moved check).
    void SyncAgentPositionFromTransform(int jobQueryIndex);
    // The link the crowd agent is crossing (0 for none).
    uint64_t GetCurrentOffMeshLinkRef() const;
    void SetCurrentOffMeshLinkRef(uint64_t ref);
    // The stand-alone moved check, with its message when not placed.
    void SynchronizeSimulationIfMoved();

    // --- Properties ---
    const NavMeshAgentValues& GetValues() const { return *this; }
    int32_t GetAgentTypeID() const { return m_AgentTypeID; }
    void SetAgentTypeID(int32_t id);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float v);
    float GetHeight() const { return m_Height; }
    void SetHeight(float v);
    float GetBaseOffset() const { return m_BaseOffset; }
    void SetBaseOffset(float v);
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float v);
    float GetAngularSpeed() const { return m_AngularSpeed; }
    void SetAngularSpeed(float v);
    float GetAcceleration() const { return m_Acceleration; }
    void SetAcceleration(float v);
    float GetStoppingDistance() const { return m_StoppingDistance; }
    void SetStoppingDistance(float v);
    int32_t GetAvoidancePriority() const { return avoidancePriority; }
    void SetAvoidancePriority(int32_t v);
    int32_t GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    void SetObstacleAvoidanceType(int32_t v);
    uint32_t GetWalkableMask() const { return m_WalkableMask; }
    void SetWalkableMask(uint32_t v);
    bool GetAutoTraverseOffMeshLink() const { return m_AutoTraverseOffMeshLink; }
    void SetAutoTraverseOffMeshLink(bool v);
    bool GetAutoBraking() const { return m_AutoBraking; }
    void SetAutoBraking(bool v);
    bool GetAutoRepath() const { return m_AutoRepath; }
    void SetAutoRepath(bool v);
    bool GetUpdatePosition() const { return (m_UpdateFlags & kAgentUpdatePosition) != 0; }
    void SetUpdatePosition(bool value);
    bool GetUpdateRotation() const { return (m_UpdateFlags & kAgentUpdateRotation) != 0; }
    void SetUpdateRotation(bool value) { SetUpdateBit(kAgentUpdateRotation, value); }
    bool GetUpdateUpAxis() const { return (m_UpdateFlags & kAgentUpdateUpAxis) != 0; }
    void SetUpdateUpAxis(bool value) { SetUpdateBit(kAgentUpdateUpAxis, value); }

    // --- Operations (reported when the agent is not placed, see each) ---
    bool SetDestination(const Vector3f& target);
    Vector3f GetDestination() const;
    Vector3f GetNextPosition();
    void SetNextPosition(const Vector3f& position);
    void Move(const Vector3f& offset);
    bool Warp(const Vector3f& position);
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetDesiredVelocity() const;
    Vector3f GetSteeringTarget() const;
    void Stop();
    void Resume();
    bool IsStopped() const;
    bool DistanceToEdge(NavMeshHit& hit);
    bool Raycast(const Vector3f& target, NavMeshHit& hit);
    float GetAreaCost(int32_t area) const;
    void SetAreaCost(int32_t area, float cost);

    // --- Paths and links ---
    Vector3f GetPathEndPosition() const;
    bool HasPath() const;
    bool IsPathPending() const;
    bool IsPathStale() const;
    int32_t GetPathStatus() const;
    float GetRemainingDistance();
    int32_t CalculatePolygonPath(const Vector3f& target, NavMeshPathRecord& path);
    bool SetPath(const NavMeshPathRecord& path);
    void CopyPathTo(NavMeshPathRecord& path) const;
    void ResetPath();
    bool SamplePathPosition(int32_t areaMask, float maxDistance, NavMeshHit& hit);
    bool IsOnOffMeshLink() const;
    bool GetCurrentOffMeshLinkData(OffMeshLinkData& data) const;
    bool GetNextOffMeshLinkData(OffMeshLinkData& data) const;
    void ActivateCurrentOffMeshLink(bool activated);
    void CompleteOffMeshLink();
    // The instance id of the object owning the polygon the agent stands on (0 for none).
    int32_t GetOwnerInstanceID() const;

    // The same bounds the stored form and every setter go through (public for the tests' table).
    static void ApplyBounds(NavMeshAgentValues& values);

private:
    void SetUpdateBit(uint8_t bit, bool value);
    void CreateCrowdAgent();
    void FillCrowdParameters(CrowdAgentParams& params) const;
    void CalculateScaledRadiusAndHeight(float& radius, float& height) const;
    Transform* GetAgentTransform() const;
    // The moved check: an outside move of the transform reaches the crowd first.
    void SyncIfMoved();
    // Places the transform so that its base point sits on the simulated position.
    void PlaceTransformAtSimulatedPosition();
    // The current polygon: the crossed link, else the first corridor polygon.
    uint64_t GetCurrentPolygon() const;
    CrowdManager* GetCrowd() const;

    uint64_t m_AgentHandle;
    uint64_t m_RecordedLinkRef;
    int32_t m_RecordedLinkOwnerID;
    int32_t m_ManagerHandle;
    uint8_t m_UpdateFlags;
};

// The error an operation reports for an agent that is not placed.
void ReportAgentNotPlaced(const char* operation);
