// Test helpers of the physics module: the module started on the real kit with a manager in slot
// 9 (and optionally a job queue with workers), game objects with colliders and bodies, stepping,
// and a recorder of the physics messages that components receive.
#pragma once

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsKitStartup.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsMessages.h"
#include "Modules/Physics/PhysicsModuleInterface.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Settings/LogOnce.h"


#include <algorithm>
#include <string>
#include <vector>

// Every log line during the capture's life.
class PhysicsLogCapture
{
public:
    PhysicsLogCapture()
    {
        s_Current = this;
        SetLogListenerHook(Hook);
    }
    ~PhysicsLogCapture()
    {
        ClearLogListenerHook(Hook);
        s_Current = nullptr;
    }
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : lines)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    std::vector<std::string> lines;
    std::vector<unsigned> modes;

private:
    static void Hook(const EngineString& text, int, const char*, int, unsigned mode, int, int, int)
    {
        if (s_Current != nullptr)
        {
            std::string line = text.c_str();
            // The listeners see the line with its newline.
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            s_Current->lines.push_back(line);
            s_Current->modes.push_back(mode);
        }
    }
    static inline PhysicsLogCapture* s_Current = nullptr;
};

// What the recording components (RecordingComponent, answering as a MeshFilter) receive of the
// physics messages; they claim a message by its bit in their supported mask.
struct ReceivedPhysicsMessage
{
    std::string receiver;
    std::string message;
    intptr_t data;
};

inline std::vector<ReceivedPhysicsMessage>& ReceivedPhysicsMessages()
{
    static std::vector<ReceivedPhysicsMessage> messages;
    return messages;
}

inline void RecordPhysicsMessage(Object* receiver, int messageID, MessageData* data)
{
    RecordingComponent* component = static_cast<RecordingComponent*>(receiver);
    ReceivedPhysicsMessages().push_back(ReceivedPhysicsMessage{component->tag, GetMessageIdentifier(messageID)->messageName, data != nullptr ? data->data : 0});
    if (component->onMessage)
        component->onMessage(messageID);
}

inline uint32_t PhysicsMessageBits(std::initializer_list<const MessageIdentifier*> messages)
{
    uint32_t bits = 0;
    for (const MessageIdentifier* message : messages)
        bits |= MessageMaskBit(*message);
    return bits;
}

// The physics module running on the real kit, with a manager in slot 9.
class PhysicsWorld
{
public:
    explicit PhysicsWorld(int workers = 0)
    {
        if (workers > 0)
        {
            CreateJobQueue("Physics Test Jobs", "Physics Test Worker", workers);
            m_OwnsJobs = true;
        }
        MessageHandlers* table = GetMessageHandlers();
        table->ClearMessageHandlers();
        InitializeEngineMessageHandlers();
        Collider::RegisterMessageHandlers(*table);
        MeshCollider::RegisterMessageHandlers(*table);
        Rigidbody::RegisterMessageHandlers(*table);
        CharacterController::RegisterMessageHandlers(*table);
        for (const MessageIdentifier* message : {&kTriggerEnterMessage, &kTriggerExitMessage, &kTriggerStayMessage, &kCollisionEnterMessage,
                 &kCollisionExitMessage, &kCollisionStayMessage, &kDidVelocityChangeMessage, &kJointBreakMessage, &kControllerColliderHitMessage})
            table->RegisterMessageHandler(&kTypeRecordMeshFilter, *message, RecordPhysicsMessage, nullptr);
        table->BuildMessageHandlerTable();
        ReceivedPhysicsMessages().clear();
        ClearLogOnceHistory();
        InitializePhysicsClass();
        InstallPhysicsModuleInterface();
        manager = objects.Make<PhysicsManager>();
        SetManagerByIndex(kManagerPhysicsManager, manager);
        manager->Reset();
        manager->OnLoaded();
    }
    ~PhysicsWorld()
    {
        // Components go before the manager and the kit.
        for (size_t i = m_GameObjects.size(); i-- > 0;)
            m_GameObjects[i]->Deactivate(0);
        for (Component* component : m_Components)
            component->CleanupBeforeDestroy();
        manager->CleanupBeforeDestroy();
        SetManagerByIndex(kManagerPhysicsManager, nullptr);
        CleanupPhysicsClass();
        RemovePhysicsModuleInterface();
        if (m_OwnsJobs)
            DestroyJobQueue();
        GetMessageHandlers()->ClearMessageHandlers();
        InitializeEngineMessageHandlers();
    }

    GameObject* MakeObject(const char* name, const Vector3f& position, GameObject* parent = nullptr, bool active = true)
    {
        GameObject* gameObject = objects.MakeGameObject(name, parent, false);
        gameObject->GetTransform()->SetPosition(position);
        if (active)
            gameObject->Activate();
        m_GameObjects.push_back(gameObject);
        return gameObject;
    }
    template<class T>
    T* Add(GameObject* gameObject)
    {
        T* component = objects.Make<T>();
        component->Reset();
        // Adding wakes the component (with the activation mode on an active game object).
        gameObject->AddComponentInternal(component);
        m_Components.push_back(component);
        return component;
    }
    // A recorder on the game object that handles the given messages.
    RecordingComponent* AddReceiver(GameObject* gameObject, const char* tag, std::initializer_list<const MessageIdentifier*> messages)
    {
        RecordingComponent* component = objects.AddRecorder(gameObject, tag);
        component->supported = PhysicsMessageBits(messages);
        gameObject->UpdateSupportedMessages();
        return component;
    }
    BoxCollider* AddBox(GameObject* gameObject, const Vector3f& size)
    {
        BoxCollider* box = objects.Make<BoxCollider>();
        box->Reset();
        box->SetSize(size);
        gameObject->AddComponentInternal(box);
        m_Components.push_back(box);
        return box;
    }
    // A readable mesh of the positions and triangle indices.
    Mesh* MakeMesh(const std::vector<Vector3f>& positions, const std::vector<uint32_t>& indices, const char* name = "Test Mesh")
    {
        Mesh* mesh = objects.Make<Mesh>();
        mesh->SetName(name);
        mesh->SetIsReadable(true);
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true, 0);
        return mesh;
    }
    // A cube of the given half size as 24 positions (four per face, corners repeated) and 12
    // triangles facing out.
    Mesh* MakeCubeMesh(float half = 0.5f, const char* name = "Cube")
    {
        std::vector<Vector3f> positions;
        std::vector<uint32_t> indices;
        for (int axis = 0; axis < 3; ++axis)
        {
            for (float side : {-1.0f, 1.0f})
            {
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                const uint32_t first = uint32_t(positions.size());
                for (int corner = 0; corner < 4; ++corner)
                {
                    Vector3f p;
                    p[axis] = side * half;
                    p[u] = ((corner & 1) != 0 ? 1.0f : -1.0f) * half;
                    p[v] = ((corner & 2) != 0 ? 1.0f : -1.0f) * half;
                    positions.push_back(p);
                }
                // (u, v) turns towards +axis: wind the other way on the negative side.
                if (side > 0)
                    indices.insert(indices.end(), {first, first + 1, first + 3, first, first + 3, first + 2});
                else
                    indices.insert(indices.end(), {first, first + 3, first + 1, first, first + 2, first + 3});
            }
        }
        return MakeMesh(positions, indices, name);
    }
    MeshCollider* AddMeshCollider(GameObject* gameObject, Mesh* mesh, bool convex)
    {
        MeshCollider* collider = objects.Make<MeshCollider>();
        collider->Reset();
        collider->SetConvex(convex);
        collider->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
        gameObject->AddComponentInternal(collider);
        m_Components.push_back(collider);
        return collider;
    }
    // An object the engine destroyed itself is no longer the world's to clean up.
    void Forget(Object* object)
    {
        objects.Disown(object);
        m_Components.erase(std::remove(m_Components.begin(), m_Components.end(), object), m_Components.end());
    }
    void Step(int count = 1, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i)
            manager->Simulate(dt);
    }

    SceneObjects objects;
    PhysicsManager* manager = nullptr;

private:
    std::vector<GameObject*> m_GameObjects;
    std::vector<Component*> m_Components;
    bool m_OwnsJobs = false;
};

