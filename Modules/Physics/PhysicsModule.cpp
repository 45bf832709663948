// The physics module's place in the static module list: its 16 classes named for the module, the
// scripting calls at every start of the scripting domain, and at engine initialisation the
// interface object, the "Collision" argument of script handlers and the managed records of
// collisions and controller hits (withdrawn again at cleanup). The classes start the kit
// themselves (PhysicsManager's class start-up).
#include "Modules/Physics/Bindings/PhysicsBindings.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/PhysicsManagedCollision.h"
#include "Modules/Physics/PhysicsModuleInterface.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
TypeRecord* const kPhysicsTypes[] = {&kTypeRecordRigidbody, &kTypeRecordPhysicsManager, &kTypeRecordCollider, &kTypeRecordJoint,
    &kTypeRecordHingeJoint, &kTypeRecordMeshCollider, &kTypeRecordBoxCollider, &kTypeRecordConstantForce, &kTypeRecordPhysicMaterial,
    &kTypeRecordSphereCollider, &kTypeRecordCapsuleCollider, &kTypeRecordFixedJoint, &kTypeRecordCharacterController, &kTypeRecordCharacterJoint,
    &kTypeRecordSpringJoint, &kTypeRecordConfigurableJoint};
static_assert(sizeof(kPhysicsTypes) / sizeof(kPhysicsTypes[0]) == 16, "the module's classes");

void InitializePhysicsModule()
{
    InstallPhysicsModuleInterface();
    InstallManagedCollisionArgument();
    SetManagedCollisionProvider(NewManagedCollision);
    SetControllerColliderHitProvider(NewManagedControllerColliderHit);
}

void CleanupPhysicsModule()
{
    SetControllerColliderHitProvider(nullptr);
    SetManagedCollisionProvider(nullptr);
    RemoveManagedCollisionArgument();
    RemovePhysicsModuleInterface();
}

void RegisterPhysicsModule()
{
    SetModuleOfTypes("Physics", kPhysicsTypes, int(sizeof(kPhysicsTypes) / sizeof(kPhysicsTypes[0])));
    RegisterModuleCallbacks(RegisterPhysicsBindings, InitializePhysicsModule, CleanupPhysicsModule);
}

StaticModuleRegistrar s_PhysicsModule(kStaticModulePhysics, RegisterPhysicsModule);
}
