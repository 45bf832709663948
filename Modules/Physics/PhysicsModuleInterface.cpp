// The physics module's interface object: the services other modules reach without linking
// physics (queries, colliders and bodies, the "Collision" of script handlers, the collision
// meshes of meshes and the transform sync), in the interface's fixed order.
#include "Modules/Physics/PhysicsModuleInterface.h"

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsKitStartup.h"
#include "Modules/Physics/PhysicsManagedCollision.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/FindObjects.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// Forwards calls made through the abstract module interface to the physics manager, the collider
// and body components and the cooking functions. Components arrive untyped and pass through As, so
// a null or wrong one gives a neutral result. Kit objects leave as void pointers after Remember
// has listed them, and come back through ReleaseKitObject, which releases only what is on that
// list. InstallPhysicsModuleInterface must run before others can reach the object, and
// RemovePhysicsModuleInterface withdraws it before destroying it.
const char kForeignObjectMessage[] = "The physics module was asked to release an object it did not make; it was left alone.";

// Debug builds report it as an assertion, release builds as an error; either way nothing is freed.
void ReportForeignObject()
{
#ifndef NDEBUG
    ReportAssertion(kForeignObjectMessage, __FILE__, 0, __LINE__);
#else
    ErrorString(kForeignObjectMessage);
#endif
}

// Null for a missing component as well as for one of another type, so callers need a single test
// before using the result.
template<class T>
T* As(Component* component)
{
    return component != nullptr && component->Is<T>() ? static_cast<T*>(component) : nullptr;
}

class PhysicsModule final : public PhysicsModuleInterface
{
public:
    PhysicsModule() : m_KitObjects(kMemPhysics) {}

    // Without a manager the answer is false and the callback is not called.
    bool OverlapBoxWithCallback(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t layerMask,
        int queryTriggerInteraction, OverlapColliderCallback& callback) override
    {
        PhysicsManager* manager = GetPhysicsManagerIfExists();
        return manager != nullptr && manager->GetPhysicsQuery().OverlapBoxWithCallback(center, halfExtents, orientation, layerMask,
                                                                 queryTriggerInteraction, callback);
    }

    // Fills in a kind (0 mesh, 1 box, 2 sphere, 3 capsule) with a world position, rotation and
    // size. The collider, mesh and rotation fields are written before the type is known, so the
    // output means something only when the result is true.
    bool DescribeColliderShape(Component* component, PhysicsColliderShape& out) override
    {
        if (component == nullptr || component->GetGameObjectPtr() == nullptr)
            return false;
        const Transform& transform = *component->GetGameObjectPtr()->GetTransform();
        out.collider = component;
        out.mesh = nullptr;
        out.rotation = transform.GetRotation();
        if (MeshCollider* meshCollider = As<MeshCollider>(component))
        {
            const int32_t id = meshCollider->GetSharedMesh();
            Object* mesh = id != 0 ? FindObjectByInstanceID(id) : nullptr;
            // Loading is tried only when the mesh is not already in memory; ID 0 stands for no
            // mesh and skips both lookups.
            if (mesh == nullptr && id != 0)
                mesh = LoadObjectByInstanceID(id);
            if (mesh == nullptr || !mesh->Is<Mesh>())
                return false;
            const Matrix3x3f rotationAndScale = transform.GetWorldRotationAndScale();
            out.kind = 0;
            out.position = transform.GetPosition();
            // For a mesh the size is the diagonal of the rotation and scale matrix, not a measured
            // extent: an unrotated object scaled by (2, 3, 4) gives (2, 3, 4).
            out.size = Vector3f(rotationAndScale.Get(0, 0), rotationAndScale.Get(1, 1), rotationAndScale.Get(2, 2));
            out.mesh = static_cast<Mesh*>(mesh);
            return true;
        }
        if (BoxCollider* box = As<BoxCollider>(component))
        {
            out.kind = 1;
            out.position = box->GetWorldCenter();
            // The collider reports half extents, while the description holds full edge lengths,
            // hence the doubling.
            out.size = box->GetScaledHalfExtents(Vector3f(1, 1, 1)) * 2.0f;
            return true;
        }
        if (SphereCollider* sphere = As<SphereCollider>(component))
        {
            const Vector3f scale = transform.GetLossyScale();
            // A sphere stays round under uneven scale by taking the largest axis, sign ignored:
            // radius 0.5 with scale (1, -3, 2) gives a diameter of 2 * 0.5 * 3 = 3.
            const float largest = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
            const float diameter = 2.0f * std::fabs(sphere->GetRadius()) * largest;
            out.kind = 2;
            out.position = sphere->GetWorldCenter();
            out.size = Vector3f(diameter, diameter, diameter);
            return true;
        }
        if (CapsuleCollider* capsule = As<CapsuleCollider>(component))
        {
            const CapsuleRadiusAndHeight scaled = capsule->GetScaledRadiusAndHeight(Vector3f(1, 1, 1));
            out.kind = 3;
            out.position = capsule->GetWorldCenter();
            // The total height is the cylinder plus one radius at each end: radius 0.5 and
            // cylinder length 1 give (1, 2, 1). Since the length is put on Y, direction 0 then
            // turns Y onto X and direction 2 turns Y onto Z; direction 1 needs no turn. The turn
            // is multiplied on the right so that it acts in the object's own space.
            out.size = Vector3f(2.0f * scaled.radius, 2.0f * scaled.radius + scaled.cylinderLength, 2.0f * scaled.radius);
            // The description's Y axis runs along the capsule's own axis.
            if (capsule->GetDirection() == 0)
                out.rotation = out.rotation * Quaternionf(0, 0, -0.70710677f, 0.70710677f);
            else if (capsule->GetDirection() == 2)
                out.rotation = out.rotation * Quaternionf(0.70710677f, 0, 0, 0.70710677f);
            return true;
        }
        return false;
    }

    void GetCollidersInChildren(GameObject* gameObject, bool includeInactive, bool includeDisabled, dynamic_array<Component*, 0>& out) override
    {
        if (gameObject == nullptr)
            return;
        // The caller's array may already hold entries; remembering its size keeps the filter below
        // away from them.
        const size_t first = out.size();
        CollectComponentsInChildren(gameObject, includeInactive, Collider::GetTypeRecord(), out);
        if (includeDisabled)
            return;
        // The last element takes a disabled one's place: the order is not kept.
        for (size_t i = first; i < out.size();)
        {
            if (!static_cast<Collider*>(out[i])->GetEnabled())
            {
                // The index stays put because the element moved here has not been tested yet. With
                // A, B, C added and A disabled, C takes A's slot and is checked next. If the
                // disabled one is last, it is copied onto itself and popped.
                out[i] = out[out.size() - 1];
                out.pop_back();
            }
            else
                ++i;
        }
    }

    void SetRigidbodyState(Component* component, const PhysicsRigidbodyState& state) override
    {
        if (Rigidbody* body = As<Rigidbody>(component))
        {
            body->SetPosition(state.position);
            body->SetRotation(state.rotation);
            body->SetVelocity(state.velocity);
            body->SetAngularVelocity(state.angularVelocity);
        }
    }

    // The state is left untouched when the component is not a rigidbody, so the caller should fill
    // it beforehand if it reads it regardless.
    void GetRigidbodyState(Component* component, PhysicsRigidbodyState& state) override
    {
        if (Rigidbody* body = As<Rigidbody>(component))
        {
            state.position = body->GetPosition();
            state.rotation = body->GetRotation();
            state.velocity = body->GetVelocity();
            state.angularVelocity = body->GetAngularVelocity();
        }
    }

    Vector3f GetRigidbodyVelocity(Component* component) override
    {
        Rigidbody* body = As<Rigidbody>(component);
        return body != nullptr ? body->GetVelocity() : Vector3f(0, 0, 0);
    }

    Vector3f GetGravity() override
    {
        PhysicsManager* manager = GetPhysicsManagerIfExists();
        // Without a manager the base class supplies the gravity.
        return manager != nullptr ? manager->GetGravity() : PhysicsModuleInterface::GetGravity();
    }

    bool GetRigidbodyIsKinematic(Component* component) override
    {
        Rigidbody* body = As<Rigidbody>(component);
        return body != nullptr && body->GetIsKinematic();
    }

    void SetCapsuleColliderHeight(Component* component, float height) override
    {
        if (CapsuleCollider* capsule = As<CapsuleCollider>(component))
            capsule->SetHeight(height);
    }

    // The leading colons pick the free function; without them the method would call itself.
    MonoObject* ToManagedCollision(intptr_t record) override { return ::ToManagedCollision(record); }

    int32_t GetColliderMaterial(Component* component) override
    {
        Collider* collider = As<Collider>(component);
        return collider != nullptr ? collider->GetMaterial() : 0;
    }

    // 0 covers both a component that is not a mesh collider and a mesh collider with no mesh set.
    int32_t GetMeshColliderMesh(Component* component) override
    {
        MeshCollider* collider = As<MeshCollider>(component);
        return collider != nullptr ? collider->GetSharedMesh() : 0;
    }

    // A null mesh or a failed cook passes through Remember as null and is not listed. A non-null
    // result belongs to the caller until it is handed to one of the release methods.
    void* CookMesh(Mesh* mesh, bool convex, int cookingOptions, const Matrix4x4f& transform, int scaleKind, float skinWidth) override
    {
        return Remember(mesh != nullptr ? ::CookMesh(*mesh, convex, cookingOptions, transform, uint32_t(scaleKind), skinWidth) : nullptr);
    }

    bool CookMeshToBytes(Mesh* mesh, bool convex, bool inflate, bool alternativePlatform, dynamic_array<uint8_t, 0>& out) override
    {
        // Emptied first, because success is judged by whether any bytes are present; old contents
        // would make a failed cook look successful.
        out.clear();
        if (mesh == nullptr)
            return false;
        ::CookMeshToBytes(*mesh, convex, inflate, alternativePlatform, out);
        return !out.empty();
    }

    // Only objects this interface handed out are released; anything else is refused (and
    // asserted in debug builds) rather than released as whatever it happens to be.
    void ReleasePhysXObject(void* kitObject) override { ReleaseKitObject(kitObject); }

    // The descriptor is the kit's height-field description (rows, columns, 16-bit samples).
    void* CreateHeightField(const void* descriptor) override
    {
        PxPhysics* physics = GetPxPhysics();
        if (descriptor == nullptr || physics == nullptr)
            return nullptr;
        return Remember(physics->createHeightField(*static_cast<const PxHeightFieldDesc*>(descriptor)));
    }

    // This and the convex variant share one path, which looks only at the address and not at the
    // kind of mesh.
    void ReleaseTriangleMesh(void* mesh) override { ReleaseKitObject(mesh); }
    void ReleaseConvexMesh(void* mesh) override { ReleaseKitObject(mesh); }

    void* CreateMeshFromCookedData(bool convex, const void* bytes, unsigned byteCount) override
    {
        return Remember(::CreateMeshFromCookedData(convex, bytes, byteCount));
    }

    // The module hands out no blocks of its own through this interface, so nothing handed in is
    // freed: freeing a foreign pointer would corrupt the heap.
    void DeletePointer(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        ReportForeignObject();
    }

    void SyncTransformsIfAutoSync() override
    {
        if (PhysicsManager* manager = GetPhysicsManagerIfExists())
            manager->SyncTransformsIfAutoSync();
    }
    bool GetAutoSyncTransforms() override
    {
        PhysicsManager* manager = GetPhysicsManagerIfExists();
        return manager != nullptr && manager->GetAutoSyncTransforms();
    }
    void SetAutoSyncTransforms(bool enabled) override
    {
        if (PhysicsManager* manager = GetPhysicsManagerIfExists())
            manager->SetAutoSyncTransforms(enabled);
    }

private:
    // The pointer becomes void only after its conversion to PxBase. ReleaseKitObject casts
    // straight back to PxBase, so returning a derived pointer as void could give a different
    // address and break both the search and the release.
    void* Remember(PxBase* object)
    {
        if (object != nullptr)
            m_KitObjects.push_back(object);
        return object;
    }

    void ReleaseKitObject(void* object)
    {
        if (object == nullptr)
            return;
        // Only addresses are compared here, so a foreign pointer is never dereferenced. An object
        // already released is off the list too, and a second release is reported instead of
        // carried out.
        auto found = std::find(m_KitObjects.begin(), m_KitObjects.end(), static_cast<PxBase*>(object));
        if (found == m_KitObjects.end())
        {
            ReportForeignObject();
            return;
        }
        *found = m_KitObjects.back();
        // The entry goes before the release and even when the kit is gone, so the list keeps no
        // dead pointer.
        m_KitObjects.pop_back();
        // Meshes of a kit that was shut down went with it.
        if (GetPxPhysics() != nullptr)
            static_cast<PxBase*>(object)->release();
    }

    // Kit objects handed out and not yet released, in no fixed order, since removal moves the last
    // entry into the gap.
    dynamic_array<PxBase*> m_KitObjects;
};

PhysicsModule* s_Interface = nullptr;
}

// A repeated call keeps the existing object, along with its list of kit objects, and just
// registers it again. If the allocation fails, null is registered.
void InstallPhysicsModuleInterface()
{
    if (s_Interface == nullptr)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(kMemPhysics, sizeof(PhysicsModule), 16);
        s_Interface = memory != nullptr ? new (memory) PhysicsModule() : nullptr;
    }
    SetPhysicsModule(s_Interface);
}

void RemovePhysicsModuleInterface()
{
    // Withdrawn before it is destroyed, so GetPhysicsModule does not return a dead object. An
    // interface that someone else has registered since is left in place.
    if (GetPhysicsModule() == s_Interface)
        SetPhysicsModule(nullptr);
    if (s_Interface != nullptr)
    {
        // Built by placement new in a raw block, so the destructor must be called by hand before
        // the block is freed under the same label.
        s_Interface->~PhysicsModule();
        KAVRI_FREE(kMemPhysics, s_Interface);
    }
    // Clearing the pointer lets a later install build a new object.
    s_Interface = nullptr;
}
