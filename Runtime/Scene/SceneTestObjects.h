// Test helpers for game objects: registered objects a test owns, recording components whose class
// is an existing engine record, and the global message table set up with recording handlers.
#pragma once

#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformTestUtilities.h"

#include <functional>
#include <string>
#include <vector>

inline std::vector<std::string>& SceneTestLog()
{
    static std::vector<std::string> log;
    return log;
}

// Answers as a MeshFilter, so that message handlers registered for that class reach it.
class RecordingComponent : public Component
{
public:
    explicit RecordingComponent(MemLabel label) : Component(label) {}
    const TypeRecord* GetType() const override { return &kTypeRecordMeshFilter; }
    void OnLoaded() override
    {
        SceneTestLog().push_back("awake " + std::to_string(GetAwakeModeInProgress()) + " " + tag);
        if (onAwake)
            onAwake();
    }
    void Deactivate(int mode) override
    {
        SceneTestLog().push_back("deactivate " + std::to_string(mode) + " " + tag);
        if (onDeactivate)
            onDeactivate();
    }
    uint32_t GetSupportedMessages() override { return supported; }
    void SupportedMessagesDidChange(uint32_t mask) override { SceneTestLog().push_back("supported " + std::to_string(mask) + " " + tag); }

    std::string tag;
    uint32_t supported = 0;
    std::function<void()> onAwake;
    std::function<void()> onDeactivate;
    std::function<void(int messageID)> onMessage;
};

class SceneObjects
{
public:
    SceneObjects()
    {
        EnsureTransformClasses();
        if (GetGameObjectLists() == nullptr)
            GameObject::InitializeClass();
        SceneTestLog().clear();
    }
    // Only what still answers to its id is deleted: the engine may have destroyed an owned object
    // (a destroyed game object takes its components with it), and its block may since serve
    // anything else.
    ~SceneObjects()
    {
        for (size_t i = m_Owned.size(); i-- > 0;)
        {
            if (FindObjectByInstanceID(m_Owned[i].instanceID) == m_Owned[i].object)
                DeleteObject(m_Owned[i].object);
        }
        SceneTestLog().clear();
    }
    template<class T>
    T* Make()
    {
        T* object = KAVRI_NEW(T, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(object);
        m_Owned.push_back(Owned{object, object->GetInstanceID()});
        return object;
    }
    // A game object with a transform, active unless asked otherwise, under the given parent.
    GameObject* MakeGameObject(const char* name, GameObject* parent = nullptr, bool active = true)
    {
        GameObject* gameObject = Make<GameObject>();
        gameObject->SetName(name);
        gameObject->AddComponentInternal(Make<Transform>());
        if (parent != nullptr)
            Transform::SetParent(gameObject->GetTransform(), parent->GetTransform(), Transform::kLocalPositionStays);
        if (active)
            gameObject->Activate();
        return gameObject;
    }
    RecordingComponent* AddRecorder(GameObject* gameObject, const char* tag)
    {
        RecordingComponent* component = Make<RecordingComponent>();
        component->tag = tag;
        gameObject->AddComponentInternal(component);
        return component;
    }
    // Forgets a deleted object.
    void Disown(Object* object)
    {
        for (size_t i = 0; i < m_Owned.size(); ++i)
        {
            if (m_Owned[i].object == object)
            {
                m_Owned.erase(m_Owned.begin() + i);
                return;
            }
        }
    }

private:
    struct Owned
    {
        Object* object;
        int32_t instanceID;
    };
    std::vector<Owned> m_Owned;
};

// Routes the given messages to recording components for the length of a test.
class RecordingMessages
{
public:
    explicit RecordingMessages(std::initializer_list<const MessageIdentifier*> messages)
    {
        MessageHandlers* table = GetMessageHandlers();
        static bool initialized = false;
        if (!initialized)
        {
            table->Initialize(&kTypeRecordObject, GetTypeRegistry());
            initialized = true;
        }
        table->ClearMessageHandlers();
        for (const MessageIdentifier* message : messages)
            table->RegisterMessageHandler(&kTypeRecordMeshFilter, *message, &Handle, nullptr);
        table->BuildMessageHandlerTable();
    }
    ~RecordingMessages()
    {
        GetMessageHandlers()->ClearMessageHandlers();
        GetMessageHandlers()->BuildMessageHandlerTable();
    }

private:
    static void Handle(Object* receiver, int messageID, MessageData*)
    {
        RecordingComponent* component = static_cast<RecordingComponent*>(receiver);
        SceneTestLog().push_back(std::string(GetMessageIdentifier(messageID)->messageName) + " " + component->tag);
        if (component->onMessage)
            component->onMessage(messageID);
    }
};
