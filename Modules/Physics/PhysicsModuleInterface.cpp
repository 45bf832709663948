// The physics module's interface object over the cooking, the kit's mesh release and the
// automatic transform sync.
#include "Modules/Physics/PhysicsModuleInterface.h"

#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsKitStartup.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ModuleInterfaces.h"

namespace
{
class PhysicsModule final : public PhysicsModuleInterface
{
public:
    void* CreateCollisionMesh(Mesh* mesh, bool convex, int cookingOptions, const Matrix4x4f& transform, int scaleKind, float skinWidth) override
    {
        return mesh != nullptr ? CookMesh(*mesh, convex, cookingOptions, transform, uint32_t(scaleKind), skinWidth) : nullptr;
    }
    void* CreateCookedCollisionMesh(bool convex, const void* bytes, unsigned byteCount) override
    {
        return CreateMeshFromCookedData(convex, bytes, byteCount);
    }
    // Meshes of a kit that was shut down went with it; their handles were dropped then.
    void ReleaseTriangleMesh(void* mesh) override
    {
        if (mesh != nullptr && GetPxPhysics() != nullptr)
            static_cast<PxBase*>(mesh)->release();
    }
    void ReleaseConvexMesh(void* mesh) override
    {
        if (mesh != nullptr && GetPxPhysics() != nullptr)
            static_cast<PxBase*>(mesh)->release();
    }
    void SyncTransformsIfAutomatic() override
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
    Vector3f GetRigidbodyVelocity(Component* rigidbody) override
    {
        if (rigidbody == nullptr || !rigidbody->Is<Rigidbody>())
            return Vector3f(0.0f, 0.0f, 0.0f);
        return static_cast<Rigidbody*>(rigidbody)->GetVelocity();
    }
};

PhysicsModule* s_Interface = nullptr;
}

void InstallPhysicsModuleInterface()
{
    if (s_Interface == nullptr)
        s_Interface = KAVRI_NEW(PhysicsModule, kMemPhysics)();
    SetPhysicsModule(s_Interface);
}

void RemovePhysicsModuleInterface()
{
    if (GetPhysicsModule() == s_Interface)
        SetPhysicsModule(nullptr);
    KAVRI_DELETE(s_Interface, kMemPhysics);
    s_Interface = nullptr;
}
