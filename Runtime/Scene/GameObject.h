// The game object and component levels as far as the object model shapes them: shared names and
// hide flags between a game object and its components, and the empty EditorExtension transfer.
// The scene graph builds the rest of these classes on top. Virtuals are defined in this header so
// that code built with compiler type information can derive from these classes.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/BaseObject.h"

#include <cstdint>

class GameObject;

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

    const char* GetSharedName() const;
    void SetSharedName(const char* name);

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }

private:
    GameObject* m_GameObject;
};

class GameObject : public EditorExtension
{
public:
    struct ComponentPair
    {
        uint32_t runtimeTypeIndex;
        Component* component;
    };
    typedef void (*NameChangeHook)(GameObject* gameObject, const char* newName);

    explicit GameObject(MemLabel label);
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void Reset() override { ResetFields(); }
    void SetHideFlags(uint32_t flags) override { SetHideFlagsOnAll(flags); }
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override { AssignName(name); }

    void ResetFields();
    void SetHideFlagsOnAll(uint32_t flags);
    void AssignName(const char* name);

    // Appends a component and makes this its game object.
    void AddComponentInternal(Component* component);
    const dynamic_array<ComponentPair>& GetComponents() const { return m_Components; }

    uint32_t GetLayer() const { return m_Layer; }
    uint16_t GetTag() const { return m_Tag; }
    bool IsActive() const { return m_IsActive; }

    static void SetNameChangeHook(NameChangeHook hook);
    // The class callbacks: the bookkeeping record (label BaseObject) lives between them.
    static void InitializeClass();
    static void CleanupClass();
    static void* GetBookkeepingRecord();

private:
    dynamic_array<ComponentPair> m_Components;
    int32_t m_SupportedMessages;
    uint32_t m_ActivationIndex;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    uint8_t m_ActivationState;
    EngineString m_Name;
};
