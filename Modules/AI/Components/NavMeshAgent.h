// NavMeshAgent: the agent component as far as the navigation manager uses it: its place in the
// manager's registry while enabled on an active game object, the off-mesh link it stands on,
// and its removal from the crowd when the mesh goes. Its simulation, properties, stored form and
// scripting calls come with the agents.
#pragma once

#include "Runtime/Scene/Behaviour.h"

#include <cstdint>

class NavMeshAgent : public Behaviour
{
public:
    explicit NavMeshAgent(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void AddToManager() override;
    void RemoveFromManager() override;

    // The agent's index in the manager's registry, -1 while not registered.
    int32_t GetManagerHandle() const { return m_ManagerHandle; }
    void SetManagerHandle(int32_t handle) { m_ManagerHandle = handle; }

    // The off-mesh connection the agent is on, 0 for none.
    uint64_t GetCurrentOffMeshLinkRef() const { return m_CurrentOffMeshLinkRef; }
    void SetCurrentOffMeshLinkRef(uint64_t ref) { m_CurrentOffMeshLinkRef = ref; }

    // The mesh goes away: the agent leaves the crowd.
    void RemoveFromCrowd();

private:
    int32_t m_ManagerHandle;
    uint64_t m_CurrentOffMeshLinkRef;
};
