// The physics module's place in the static module list: its 16 classes named for the module, the
// scripting calls at every start of the scripting domain, and at engine initialisation the
// interface object, the "Collision" argument of script handlers and the managed records of
// collisions and controller hits (withdrawn again at cleanup). The classes start the kit
// themselves (PhysicsManager's class start-up).
#include "Modules/Physics/Bindings/PhysicsBindings.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/PhysicsManagedCollision.h"
#include "Modules/Physics/PhysicsModuleInterface.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/Primitives.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
TypeRecord* const kPhysicsTypes[] = {&kTypeRecordRigidbody, &kTypeRecordPhysicsManager, &kTypeRecordCollider, &kTypeRecordJoint,
    &kTypeRecordHingeJoint, &kTypeRecordMeshCollider, &kTypeRecordBoxCollider, &kTypeRecordConstantForce, &kTypeRecordPhysicMaterial,
    &kTypeRecordSphereCollider, &kTypeRecordCapsuleCollider, &kTypeRecordFixedJoint, &kTypeRecordCharacterController, &kTypeRecordCharacterJoint,
    &kTypeRecordSpringJoint, &kTypeRecordConfigurableJoint};
static_assert(sizeof(kPhysicsTypes) / sizeof(kPhysicsTypes[0]) == 16, "the module's classes");

// The cylinder primitive's capsule and the script handlers' "Collision" both go through the
// interface object, one path for every caller.
void SetPrimitiveCapsuleHeight(Component& capsule, float height)
{
    if (PhysicsModuleInterface* physics = GetPhysicsModule())
        physics->SetCapsuleColliderHeight(&capsule, height);
}

MonoObject* ScriptCollisionArgument(intptr_t record)
{
    PhysicsModuleInterface* physics = GetPhysicsModule();
    return physics != nullptr ? physics->ToManagedCollision(record) : nullptr;
}

void InitializePhysicsModule()
{
    InstallPhysicsModuleInterface();
    SetScriptCollision3DArgumentFunction(ScriptCollisionArgument);
    SetManagedCollisionProvider(NewManagedCollision);
    SetControllerColliderHitProvider(NewManagedControllerColliderHit);
    PrimitiveProvider primitives = GetPrimitiveProvider();
    primitives.setCapsuleHeight = SetPrimitiveCapsuleHeight;
    SetPrimitiveProvider(&primitives);
}

void CleanupPhysicsModule()
{
    PrimitiveProvider primitives = GetPrimitiveProvider();
    primitives.setCapsuleHeight = nullptr;
    SetPrimitiveProvider(&primitives);
    SetControllerColliderHitProvider(nullptr);
    SetManagedCollisionProvider(nullptr);
    SetScriptCollision3DArgumentFunction(nullptr);
    RemovePhysicsModuleInterface();
}

void RegisterPhysicsModule()
{
    SetModuleOfTypes("Physics", kPhysicsTypes, int(sizeof(kPhysicsTypes) / sizeof(kPhysicsTypes[0])));
    RegisterModuleCallbacks(RegisterPhysicsBindings, InitializePhysicsModule, CleanupPhysicsModule);
}

StaticModuleRegistrar s_PhysicsModule(kStaticModulePhysics, RegisterPhysicsModule);
}
