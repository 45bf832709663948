// CanvasGroup: fades everything below its game object (its alpha multiplies the alpha of every
// element below it) and carries the interactable and blocks-raycasts flags scripts read; any
// change is announced to the subtree so that the canvas renderers refresh their group alpha.
#pragma once

#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class MessageHandlers;
struct MessageIdentifier;

extern MessageIdentifier kCanvasGroupChanged;

class CanvasGroup : public Behaviour
{
public:
    explicit CanvasGroup(MemLabel label);
    ~CanvasGroup() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void OnLoaded() override;
    void CheckConsistency() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;

    float GetAlpha() const { return m_Alpha; }
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    void SetInteractable(bool value);
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    void SetBlocksRaycasts(bool value);
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool value);

    // "OnCanvasGroupChanged" to the group's game object and everything below, while it is active.
    void NotifyChanged();

    static void InitializeClass();
    static void CleanupClass() {}
    static void RegisterMessageHandlers(MessageHandlers& table);

    float m_Alpha;
    bool m_Interactable;
    bool m_BlocksRaycasts;
    bool m_IgnoreParentGroups;
};

bool RegisterCanvasGroupClass();
