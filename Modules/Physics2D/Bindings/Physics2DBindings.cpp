// The module's own internal calls over the manager and the contact table.
#include "Modules/Physics2D/Bindings/Physics2DBindings.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Objects/InstanceIDMap.h"

namespace
{
    // Gives scripts the simulation step, the transform sync, id lookups and the creation of
    // collision contacts. Calls that need the manager fetch it each time and answer false, null or
    // nothing when there is none. Ids go through ObjectOfID, which yields null for 0, for an id
    // that finds no object and for an object of another type, so a mismatched id is not cast.
    // RegisterPhysics2DOlderInternalCalls has to run before scripts use these names.
    template<class T>
    T* ObjectOfID(int32_t instanceID)
    {
        Object* object = instanceID != 0 ? FindObjectByInstanceID(instanceID) : nullptr;
        return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
    }

    bool Simulate(float step)
    {
        PhysicsManager2D* manager = GetPhysicsManager2D();
        return manager != nullptr && manager->Simulate(step);
    }

    void SyncTransforms()
    {
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            manager->SyncTransforms();
    }

    MonoObject* GetColliderFromInstanceID(int32_t instanceID) { return GetOrCreateScriptingWrapper(ObjectOfID<Collider2D>(instanceID)); }
    MonoObject* GetRigidbodyFromInstanceID(int32_t instanceID) { return GetOrCreateScriptingWrapper(ObjectOfID<Rigidbody2D>(instanceID)); }

    void* CreateCollisionContacts(int32_t collider, int32_t otherCollider, int32_t rigidbody, int32_t otherRigidbody, bool enabled)
    {
        PhysicsManager2D* manager = GetPhysicsManager2D();
        if (manager == nullptr)
            return nullptr;
        // Each id is resolved on its own, so the manager can be handed null for some of the four
        // while the others are found, for example for a rigidbody id of 0.
        return manager->CreateCollisionContacts(ObjectOfID<Collider2D>(collider), ObjectOfID<Collider2D>(otherCollider),
            ObjectOfID<Rigidbody2D>(rigidbody), ObjectOfID<Rigidbody2D>(otherRigidbody), enabled);
    }
}

void RegisterPhysics2DOlderInternalCalls()
{
    // The cast drops the signature, so a changed parameter list here has to be matched by hand in
    // the script declaration.
    RegisterInternalCall("KavriEngine.Physics2D::Simulate", reinterpret_cast<const void*>(&Simulate));
    RegisterInternalCall("KavriEngine.Physics2D::SyncTransforms", reinterpret_cast<const void*>(&SyncTransforms));
    RegisterInternalCall("KavriEngine.Physics2D::GetColliderFromInstanceID", reinterpret_cast<const void*>(&GetColliderFromInstanceID));
    RegisterInternalCall("KavriEngine.Physics2D::GetRigidbodyFromInstanceID", reinterpret_cast<const void*>(&GetRigidbodyFromInstanceID));
    RegisterInternalCall("KavriEngine.Collision2D::CreateCollisionContacts", reinterpret_cast<const void*>(&CreateCollisionContacts));
}
