// OffMeshLink: the link component as far as the navigation manager uses it: its place in the
// registry, the one off-mesh connection it keeps in the mesh, its frame update and its
// unregistration when the mesh goes. Placing the connection between its two transforms, its
// stored form and scripting calls come with the components.
#pragma once

#include "Runtime/Scene/Behaviour.h"

#include <cstdint>

class OffMeshLink : public Behaviour
{
public:
    explicit OffMeshLink(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void AddToManager() override;
    void RemoveFromManager() override;

    int32_t GetManagerHandle() const { return m_ManagerHandle; }
    void SetManagerHandle(int32_t handle) { m_ManagerHandle = handle; }

    // The connection the component keeps in the mesh (its owner is this component), 0 for none.
    uint64_t GetConnectionRef() const { return m_ConnectionRef; }
    void SetConnectionRef(uint64_t ref) { m_ConnectionRef = ref; }

    // Once per frame, before agents on its connection are re-pointed at it.
    void UpdateIfNeeded();
    // Removes the connection from the mesh.
    void UnregisterConnection();

    bool GetActivated() const { return m_Activated; }
    // A change reaches the connection in the mesh at once.
    void SetActivated(bool activated);

private:
    int32_t m_ManagerHandle;
    uint64_t m_ConnectionRef;
    bool m_Activated;
};
