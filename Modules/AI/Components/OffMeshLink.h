// OffMeshLink: a component that joins two points of the navigation mesh the mesh itself does not
// join. While active and enabled it keeps one off-mesh connection registered with the manager
// between the world positions of its two transforms, re-registers when asked or (with automatic
// updates) when an end moved past the agent type's threshold, and pushes cost and activation
// changes into the live connection.
#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class Transform;

class OffMeshLink : public Behaviour
{
public:
    explicit OffMeshLink(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    // Construction gives the defaults; a reset changes nothing.
    void Reset() override {}
    void OnLoaded() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddToManager() override;
    void RemoveFromManager() override;

    int32_t GetManagerHandle() const { return m_ManagerHandle; }
    void SetManagerHandle(int32_t handle) { m_ManagerHandle = handle; }

    // The connection the component keeps in the mesh (its owner is this component), 0 for none.
    uint64_t GetConnectionRef() const { return m_ConnectionRef; }
    // Tests stand a connection in for a registration.
    void SetConnectionRef(uint64_t ref) { m_ConnectionRef = ref; }

    // Once per frame, before agents on its connection are re-pointed at it.
    void UpdateIfNeeded();
    // Removes the connection from the mesh.
    void UnregisterConnection();
    // Re-registers from the current positions (nothing while inactive or disabled).
    void UpdatePositions();
    // After tiles arrive: registers a link that has no connection yet.
    void RegisterIfMissing();
    bool EndpointsMoved() const;

    bool GetActivated() const { return m_Activated; }
    // A change reaches the connection in the mesh at once.
    void SetActivated(bool activated);
    float GetCostOverride() const { return m_CostOverride; }
    void SetCostOverride(float cost);
    bool GetBiDirectional() const { return m_BiDirectional; }
    // Takes effect at the next registration.
    void SetBiDirectional(bool value) { m_BiDirectional = value; }
    uint32_t GetArea() const { return m_AreaIndex; }
    void SetArea(uint32_t area);
    int32_t GetAgentTypeID() const { return m_AgentTypeID; }
    void SetAgentTypeID(int32_t id) { m_AgentTypeID = id; }
    bool GetAutoUpdatePositions() const { return m_AutoUpdatePositions; }
    void SetAutoUpdatePositions(bool value) { m_AutoUpdatePositions = value; }
    Transform* GetStartTransform() const;
    Transform* GetEndTransform() const;
    void SetStartTransform(Transform* transform);
    void SetEndTransform(Transform* transform);
    bool GetOccupied() const;
    bool GetNeedsUpdate() const { return m_NeedsUpdate; }
    float GetUpdateThreshold() const { return m_UpdateThreshold; }

private:
    void RegisterConnection();

    uint64_t m_ConnectionRef;
    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    Vector3f m_CachedEnd;
    Vector3f m_CachedStart;
    float m_UpdateThreshold;
    float m_CostOverride;
    uint32_t m_AreaIndex;
    int32_t m_AgentTypeID;
    int32_t m_ManagerHandle;
    bool m_AutoUpdatePositions;
    bool m_NeedsUpdate;
    bool m_BiDirectional;
    bool m_Activated;
};
