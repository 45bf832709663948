// Animated writes to the shape, velocity, size, trail and trigger modules between the frame's slots,
// through the class's binding table as animation curves make them, while the systems' updates run
// on four workers, and trigger tests made from those jobs against the real 3D layer: every write
// waits for its system's update first (the race-check build reports any read of a setting the main
// thread is changing).
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemPropertyBindingTable.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Runtime/Meshes/SkinTestSupport.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ParticleTest;

namespace
{
// The worlds live here: the class and its table go before the animation module is withdrawn.
void RunRacingFrames()
{
    // The physics world first: the particle world then owns the four workers.
    PhysicsWorld physics;
    GameObject* box = physics.MakeObject("box", Vector3f(0, 0, 0));
    BoxCollider* collider = physics.Add<BoxCollider>(box);
    World world(4);

    // Two fountains inside the box: the first kills what its trigger finds inside, the second has
    // no collider and keeps its particles.
    ParticleSystem* systems[2];
    for (int i = 0; i < 2; ++i)
    {
        ParticleSystem& system = *world.MakeSystem(i == 0 ? "triggered" : "free", nullptr, uint32_t(31 + i));
        ParticleSystemModules& modules = system.GetModules();
        system.GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
        modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 400.0f);
        modules.shape.radius.value = 0.1f;
        modules.velocity.SetEnabled(true);
        modules.size.SetEnabled(true);
        modules.trail.SetEnabled(true);
        modules.trigger.SetEnabled(true);
        modules.trigger.collisionShapes[0] = i == 0 ? collider->GetInstanceID() : 0;
        modules.trigger.inside = kParticleTriggerKill;
        ParticleSystem::PlayOne(system, true);
        systems[i] = &system;
    }

    const ParticleSystemPropertyBindingTable* table = ParticleSystemPropertyBindingTable::Get();
    ASSERT_NE(nullptr, table);
    const char* const paths[] = {"ShapeModule.radius.value", "ShapeModule.arc.value", "VelocityModule.x.scalar", "SizeModule.curve.scalar",
        "TrailModule.ratio", "TriggerModule.radiusScale"};
    std::vector<BoundCurve> curves;
    for (const char* path : paths)
        for (ParticleSystem* system : systems)
        {
            GenericBinding generic = {};
            ASSERT_TRUE(table->BindPath(generic, EngineString(path, kMemString), false)) << path;
            BoundCurve curve = {};
            curve.bindType = uint32_t(ParticleSystemPropertyBindingTable::kCustomBindingType);
            curve.customBinding = const_cast<ParticleSystemPropertyBindingTable*>(table);
            curve.targetObject = system;
            ASSERT_NE(nullptr, table->GetBoundType(system, generic, curve)) << path;
            curves.push_back(curve);
        }
    for (int frame = 0; frame < 30; ++frame)
    {
        ScriptedNow() += 0.02;
        world.time.Update();
        PlayerLoopSlot(kPlayerLoopParticleSystemsUpdate)();
        // Curves applied between the slots: the updates may still be running on the workers.
        for (const BoundCurve& curve : curves)
        {
            table->SetFloatValue(curve, 0.1f + 0.01f * float(frame % 5));
            EXPECT_FALSE(static_cast<ParticleSystem*>(curve.targetObject)->IsUpdatePending()) << "the write waited for the update";
        }
        PlayerLoopSlot(kPlayerLoopParticleSystemsEnd)();
    }
    EXPECT_FLOAT_EQ(0.14f, systems[0]->GetModules().shape.radius.value);
    EXPECT_GT(systems[1]->GetParticleCount(), 100u);
    EXPECT_LT(systems[0]->GetParticleCount() * 5, systems[1]->GetParticleCount()) << "the jobs' trigger tests found the particles inside";
}
} // namespace

TEST(ParticleModuleRaces, SettersWaitForTheUpdateJobsAndTriggersTestFromThem)
{
    // The class makes its binding table when an animation module is present.
    EnsureEngineClassesNumbered();
    RecordingAnimationModule animation;
    SetAnimationModule(&animation);
    RunRacingFrames();
    SetAnimationModule(nullptr);
}
