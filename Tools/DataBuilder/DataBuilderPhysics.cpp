// The collider and rigidbody components and the physics settings a description asks for.
#include "Tools/DataBuilder/DataBuilderPhysics.h"

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Runtime/Scene/GameObject.h"

namespace
{
// Reads exactly three floats; the array parameter is really a pointer, so the compiler does not
// check the length.
Vector3f ToVector(const float v[3])
{
    return Vector3f(v[0], v[1], v[2]);
}
}

// Each component is configured before it is appended. If the rigidbody cannot be made, a collider
// appended earlier stays on the game object and in added, so false does not mean that nothing
// changed.
bool AddPhysicsComponents(const ColliderDescription& collider, const RigidbodyDescription& rigidbody, GameObject& gameObject,
    const BuilderObjectMaker& make, std::vector<Component*>& added, std::string& error)
{
    if (collider.present)
    {
        Collider* made = nullptr;
        // Each branch sets made from its typed pointer even when that is null, so the single check
        // after the branches covers all the shapes. The typed pointer is needed because the shape
        // setters are called on the derived classes.
        if (collider.type == "sphere")
        {
            SphereCollider* sphere = static_cast<SphereCollider*>(make(SphereCollider::GetTypeRecord()));
            if (sphere != nullptr)
            {
                sphere->SetRadius(collider.radius);
                sphere->SetCenter(ToVector(collider.center));
            }
            made = sphere;
        }
        else if (collider.type == "capsule")
        {
            CapsuleCollider* capsule = static_cast<CapsuleCollider*>(make(CapsuleCollider::GetTypeRecord()));
            if (capsule != nullptr)
            {
                capsule->SetRadius(collider.radius);
                capsule->SetHeight(collider.height);
                capsule->SetDirection(collider.direction);
                capsule->SetCenter(ToVector(collider.center));
            }
            made = capsule;
        }
        else if (collider.type == "characterController")
        {
            // The controller takes radius, height and centre but no direction, unlike the capsule.
            CharacterController* controller = static_cast<CharacterController*>(make(CharacterController::GetTypeRecord()));
            if (controller != nullptr)
            {
                controller->SetRadius(collider.radius);
                controller->SetHeight(collider.height);
                controller->SetCenter(ToVector(collider.center));
            }
            made = controller;
        }
        else
        {
            // The fallback for "box" and for a type string the branches above do not match. It is
            // the one shape that reads size; radius, height and direction are ignored here.
            BoxCollider* box = static_cast<BoxCollider*>(make(BoxCollider::GetTypeRecord()));
            if (box != nullptr)
            {
                box->SetSize(ToVector(collider.size));
                box->SetCenter(ToVector(collider.center));
            }
            made = box;
        }
        if (made == nullptr)
        {
            error = "the engine cannot make colliders";
            return false;
        }
        // The trigger flag is not applied to a character controller, even when the description
        // sets it.
        if (collider.type != "characterController")
            made->SetIsTrigger(collider.isTrigger);
        gameObject.AppendComponentWithoutNotification(made);
        added.push_back(made);
    }
    if (rigidbody.present)
    {
        Rigidbody* body = static_cast<Rigidbody*>(make(Rigidbody::GetTypeRecord()));
        if (body == nullptr)
        {
            error = "the engine cannot make rigidbodies";
            return false;
        }
        body->SetMass(rigidbody.mass);
        body->SetDrag(rigidbody.drag);
        body->SetAngularDrag(rigidbody.angularDrag);
        body->SetUseGravity(rigidbody.useGravity);
        body->SetIsKinematic(rigidbody.isKinematic);
        // The cast keeps the low eight bits, so the value has to lie in 0 to 255 to be stored
        // unchanged.
        body->SetInterpolation(static_cast<uint8_t>(rigidbody.interpolate));
        body->SetConstraints(rigidbody.constraints);
        body->SetCollisionDetectionMode(rigidbody.collisionDetection);
        gameObject.AppendComponentWithoutNotification(body);
        added.push_back(body);
    }
    return true;
}

// Copies each setting over the manager's own without checking ranges, so the description must
// already hold usable values. There is no failure path.
void ApplyPhysicsSettings(const PhysicsSettingsDescription& settings, PhysicsManager& manager)
{
    manager.SetStoredSettings(ToVector(settings.gravity), settings.bounceThreshold, settings.sleepThreshold, settings.defaultContactOffset,
        settings.solverIterations, settings.solverVelocityIterations);
    manager.SetQueriesHitTriggers(settings.queriesHitTriggers);
    manager.SetAutoSimulation(settings.autoSimulation);
    manager.SetAutoSyncTransforms(settings.autoSyncTransforms);
}
