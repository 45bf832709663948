// The 2D physics module's place in the static module list: its 29 classes named for the module,
// the manager made at engine start and destroyed at cleanup, its internal calls at every start of
// the scripting domain, and the two player-loop entry points.
#include "Modules/Physics2D/Bindings/Physics2DBindings.h"
#include "Modules/Physics2D/Bindings/Physics2DGeneratedBindings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/ModuleStartup.h"

#include <new>

namespace
{
    // A class added to the module needs its entry here, since RegisterPhysics2DModule passes this
    // table on under the name Physics2D, and the count below must be raised with it.
    TypeRecord* const kPhysics2DTypes[] = {&kTypeRecordPhysics2DSettings, &kTypeRecordRigidbody2D, &kTypeRecordPhysicsMaterial2D,
        &kTypeRecordCollider2D, &kTypeRecordCircleCollider2D, &kTypeRecordCapsuleCollider2D, &kTypeRecordPolygonCollider2D,
        &kTypeRecordBoxCollider2D, &kTypeRecordEdgeCollider2D, &kTypeRecordCompositeCollider2D, &kTypeRecordJoint2D, &kTypeRecordAnchoredJoint2D,
        &kTypeRecordDistanceJoint2D, &kTypeRecordFrictionJoint2D, &kTypeRecordHingeJoint2D, &kTypeRecordRelativeJoint2D, &kTypeRecordSliderJoint2D,
        &kTypeRecordSpringJoint2D, &kTypeRecordTargetJoint2D, &kTypeRecordFixedJoint2D, &kTypeRecordWheelJoint2D,
        &kTypeRecordPhysicsUpdateBehaviour2D, &kTypeRecordConstantForce2D, &kTypeRecordEffector2D, &kTypeRecordAreaEffector2D,
        &kTypeRecordBuoyancyEffector2D, &kTypeRecordPointEffector2D, &kTypeRecordPlatformEffector2D, &kTypeRecordSurfaceEffector2D};
    static_assert(sizeof(kPhysics2DTypes) / sizeof(kPhysics2DTypes[0]) == 29, "the module's classes");

    // Turns the integer back into the address it carries and lets the manager build the managed
    // collision; without a manager the script argument is null.
    MonoObject* ManagedCollision2D(intptr_t value)
    {
        PhysicsManager2D* manager = GetPhysicsManager2D();
        return manager != nullptr ? manager->CreateManagedCollision2D(reinterpret_cast<const void*>(value)) : nullptr;
    }

    // Being a namespace-scope object, it is constructed during static initialization, so nothing
    // in this file calls RegisterPhysics2DModule directly.
    StaticModuleRegistrar s_Physics2DModule(kStaticModulePhysics2D, RegisterPhysics2DModule);
}

void RegisterPhysics2DModule()
{
    // The classes' records and functions are in place from their files' static registration.
    SetModuleOfTypes("Physics2D", kPhysics2DTypes, int(sizeof(kPhysics2DTypes) / sizeof(kPhysics2DTypes[0])));
    // Only hands over the callbacks; no manager exists until InitializePhysics2DModule has run.
    RegisterModuleCallbacks(RegisterPhysics2DInternalCalls, InitializePhysics2DModule, CleanupPhysics2DModule);
}

void InitializePhysics2DModule()
{
    // Allocation and construction are separate steps, so cleanup has to mirror them with an
    // explicit destructor call and KAVRI_FREE under the same label; a plain delete would not
    // match.
    void* memory = KAVRI_MALLOC_ALIGNED(kMemPhysics2D, sizeof(PhysicsManager2D), 16);
    // A failed allocation stores null instead of constructing, which is why each user of the
    // manager in this file tests for null first.
    SetPhysics2DModule(memory != nullptr ? new (memory) PhysicsManager2D(kMemPhysics2D) : nullptr);
    SetScriptCollision2DArgumentFunction(ManagedCollision2D);
}

void CleanupPhysics2DModule()
{
    // Withdrawn before the manager goes, so no collision argument is requested from one that is
    // being destroyed.
    SetScriptCollision2DArgumentFunction(nullptr);
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
    {
        manager->~PhysicsManager2D();
        KAVRI_FREE(kMemPhysics2D, manager);
    }
    // Reached with or without a manager; from here on both player-loop functions do nothing.
    SetPhysics2DModule(nullptr);
}

void RegisterPhysics2DInternalCalls()
{
    RegisterPhysics2DOlderInternalCalls();
    RegisterPhysics2DGeneratedInternalCalls();
}

void Physics2DFixedUpdate()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    // Outside play no time passes for the bodies, but Transform changes are still carried over to
    // them.
    if (IsPlayingThisFrame())
        manager->SimulateFixedStep();
    else
        manager->SyncTransforms();
}

void Physics2DInterpolationUpdate()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager != nullptr && IsPlayingThisFrame())
        manager->Interpolate();
}
