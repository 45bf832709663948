// EditorExtension and Component: the first level under Object for scene objects, and the base of
// everything attached to one game object (the back link and the operations its game object calls).
#pragma once

#include "Runtime/Objects/BaseObject.h"

#include <cstdint>

class GameObject;
struct MessageData;
struct MessageIdentifier;

class EditorExtension : public Object
{
public:
    explicit EditorExtension(MemLabel label) : Object(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    // Every transfer kind: this level transfers nothing; derived classes call it first.
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer) {}
};

inline constexpr const char kComponentSetEnabledMessage[] = "Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.";
inline constexpr const char kComponentNotReferencedMessage[] = "CheckConsistency: GameObject does not reference component %s. Fixing.";

class Component : public EditorExtension
{
public:
    explicit Component(MemLabel label) : EditorExtension(label), m_GameObject(nullptr) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    // The game object's name; without one, the class name of the record at the runtime type index.
    const char* GetName() const override { return GetSharedName(); }
    void SetName(const char* name) override { SetSharedName(name); }
    void OnLoaded() override {}
    // Lists this component in its game object when the game object does not (logged, repaired).
    void CheckConsistency() override;
    DECLARE_OBJECT_SERIALIZE()
    // Defined in Component.cpp for every transfer kind.
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // What the game object asks of and tells its components, in this order.
    virtual uint32_t GetSupportedMessages() { return 0; }
    virtual void SupportedMessagesDidChange(uint32_t mask) {}
    virtual void OnWillDestroy() {}
    virtual void Deactivate(int deactivationMode) {}
    virtual bool HasEnabledProperty() const { return false; }
    virtual bool GetEnabled() const { return true; }
    // Components without an enabled switch warn and change nothing.
    virtual void SetEnabled(bool enabled);

    const char* GetSharedName() const;
    void SetSharedName(const char* name);

    // Every component of the game object; nothing while detached.
    void SendMessage(const MessageIdentifier& message, MessageData* data);

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }

private:
    GameObject* m_GameObject;
};
