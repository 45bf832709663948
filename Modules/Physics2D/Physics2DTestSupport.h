// Test support: the 2D physics module as the engine starts it (manager, settings in slot 16, the
// world made by the settings' class start-up, the message table with the module's handlers), and
// game objects with bodies and circles on the stock library.
#pragma once

#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <algorithm>
#include <vector>

class Physics2DWorld
{
public:
    explicit Physics2DWorld(bool buildMessageTable = true)
    {
        EnsureEngineClassesNumbered();
        if (buildMessageTable)
        {
            MessageHandlers* table = GetMessageHandlers();
            table->Initialize(&kTypeRecordObject, GetTypeRegistry());
            table->ClearMessageHandlers();
            Rigidbody2D::InitializeClass();
            Collider2D::InitializeClass();
            BoxCollider2D::InitializeClass();
            PolygonCollider2D::InitializeClass();
            table->BuildMessageHandlerTable();
        }
        InitializePhysics2DModule();
        settings = KAVRI_NEW(Physics2DSettings, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(settings);
        settings->Reset();
        SetManagerByIndex(kManagerPhysics2DSettings, settings);
        // The class start-up: old field names, the scene-unload handler and the world.
        Physics2DSettings::InitializeClass();
        settings->OnLoaded();
        manager = GetPhysicsManager2D();
    }
    ~Physics2DWorld()
    {
        for (size_t i = m_Roots.size(); i-- > 0;)
            if (m_Roots[i]->IsActive())
                m_Roots[i]->Deactivate(1);
        for (Object* object : m_Owned)
            if (object->Is<Component>() && static_cast<Component*>(object)->GetGameObjectPtr() != nullptr)
                static_cast<Component*>(object)->Deactivate(1);
        DestroyPhysics2DWorld();
        SetManagerByIndex(kManagerPhysics2DSettings, nullptr);
        DeleteObject(settings);
        CleanupPhysics2DModule();
        ResetBox2DTunables();
        // SceneObjects deletes the objects after this.
    }

    GameObject* MakeObject(const char* name, const Vector3f& position, GameObject* parent = nullptr, bool active = true)
    {
        GameObject* gameObject = objects.MakeGameObject(name, parent, false);
        gameObject->GetTransform()->SetPosition(position);
        if (parent == nullptr)
            m_Roots.push_back(gameObject);
        if (active)
            gameObject->Activate();
        return gameObject;
    }
    template<class T>
    T* Add(GameObject* gameObject)
    {
        T* component = objects.Make<T>();
        component->Reset();
        gameObject->AddComponentInternal(component);
        m_Owned.push_back(component);
        if (gameObject->IsActive())
            CallOnLoaded(*component, kActivateAwake);
        return component;
    }
    // A game object with a body of the given type and a circle of the given radius.
    GameObject* MakeBall(const char* name, const Vector3f& position, float radius, int32_t bodyType = kRigidbodyDynamic)
    {
        GameObject* gameObject = MakeObject(name, position);
        Rigidbody2D* rigidbody = Add<Rigidbody2D>(gameObject);
        rigidbody->SetBodyType(bodyType, false);
        Add<CircleCollider2D>(gameObject)->SetRadius(radius);
        return gameObject;
    }
    static Rigidbody2D* BodyOf(GameObject* gameObject)
    {
        return static_cast<Rigidbody2D*>(gameObject->GetComponentOfType(&kTypeRecordRigidbody2D));
    }
    static CircleCollider2D* CircleOf(GameObject* gameObject)
    {
        return static_cast<CircleCollider2D*>(gameObject->GetComponentOfType(&kTypeRecordCircleCollider2D));
    }
    // Destroys a component the way scripts do, at once.
    void Destroy(Component* component)
    {
        Disown(component);
        DestroyObjectImmediate(component, false);
    }
    // For a component the engine itself may destroy (a broken joint): the world forgets it, so
    // that its end neither deactivates nor deletes it again.
    void Disown(Component* component)
    {
        objects.Disown(component);
        m_Owned.erase(std::remove(m_Owned.begin(), m_Owned.end(), static_cast<Object*>(component)), m_Owned.end());
    }
    void Steps(int count, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i)
            manager->Step(dt);
    }

    SceneObjects objects;
    Physics2DSettings* settings = nullptr;
    PhysicsManager2D* manager = nullptr;

private:
    std::vector<GameObject*> m_Roots;
    std::vector<Object*> m_Owned;
};
