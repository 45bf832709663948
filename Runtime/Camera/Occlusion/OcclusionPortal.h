// OcclusionPortal: a box that blocks the space behind it for baked occlusion while closed. Active
// portals sit in one global list; a bound portal pushes every change of its open state to the
// occlusion module at once.
#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Component.h"

#include <cstdint>

class OcclusionPortal;

// A link of the global portal list, a circular list whose head has no owner.
struct OcclusionPortalListNode
{
    OcclusionPortalListNode* next = nullptr;
    OcclusionPortalListNode* previous = nullptr;
    OcclusionPortal* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (next == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        next = previous = nullptr;
    }
};

class OcclusionPortal : public Component
{
public:
    explicit OcclusionPortal(MemLabel label);
    ~OcclusionPortal() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    // Joins the list when active and pushes the state of a bound portal.
    void OnLoaded() override;
    // Opens the gate of a bound portal and leaves the list.
    void Deactivate(int deactivationMode) override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool GetOpen() const { return m_Open; }
    void SetOpen(bool open);
    // An inactive or detached portal never blocks.
    bool GetEffectiveOpen() const;

    int32_t GetPortalIndex() const { return m_PortalIndex; }
    void SetPortalIndex(int32_t index) { m_PortalIndex = index; }
    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    void SetSize(const Vector3f& size) { m_Size = size; }
    bool IsInPortalList() const { return m_PortalNode.IsLinked(); }
    const OcclusionPortalListNode& GetListNode() const { return m_PortalNode; }

private:
    void PushState();

    OcclusionPortalListNode m_PortalNode;
    Vector3f m_Center;
    Vector3f m_Size;
    int32_t m_PortalIndex;
    bool m_Open;
};

// The head of the active portals' list.
OcclusionPortalListNode& GetOcclusionPortalList();
// Every listed portal forgets its gate.
void ResetOcclusionPortalIndices();
