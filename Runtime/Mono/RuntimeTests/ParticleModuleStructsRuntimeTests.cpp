// The module structs of the particle system (shape, velocity, limit, inherit and force, colour,
// size, rotation and external forces, noise, collision and trigger, sub-emitters and texture-sheet
// animation, lights and trails) driven from scripts through the real latest runtime: one table
// per struct of the value written, the value stored, the culling flag and the waits for the
// pending update; the structs without a system; the slots, lists and their index errors.
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Modules/ParticleSystem/ParticleSystemPrivate.h"
#include "Runtime/Bindings/NativeValueBindings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Gradient.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/VelocityModule.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

// Drives particle module properties from managed fixture methods and compares what lands in the
// native module state. The test class builds a world, a particle system and its managed wrapper
// for each test; its helpers pass module and property names to the fixture methods, hand back any
// exception as text and pick logged values up with Take. Two side effects are measured next to the
// stored value: the culling flag of the system and the number of waits for its pending update.
// Both carry over from one write to the next, so a test has to clear them right before the call it
// measures.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// Script arguments are passed by address, so the value written by the detached and held setters
// has to live in a variable and cannot be a literal.
float kOne = 1.0f;

// The flag that keeps a scripted system from being culled as predictable.
bool IsCullingInvalidated(ParticleSystem& system) { return system.GetState().proceduralInvalidated; }
// Writes set the flag and the checks only read it, so it must be cleared before a write that is to
// be judged. Otherwise the mark of an earlier write would pass for the mark of this one.
void ClearCullingInvalidated(ParticleSystem& system) { system.GetState().proceduralInvalidated = false; }

// The waits for pending updates since the last reset.
uint32_t& WaitBaseline()
{
    // The waits are measured as a difference from this remembered count, so the counter itself is
    // never reset here. The static starts at 0, and until the first reset the difference is the
    // whole count.
    static uint32_t baseline = 0;
    return baseline;
}
void ResetPendingUpdateWaitCount() { WaitBaseline() = GetParticleSystemWaitCountForTests(); }
// The subtraction is done on the unsigned counts before the cast, so it stays right even if the
// counter wraps between the reset and the read.
int GetPendingUpdateWaitCount() { return int(GetParticleSystemWaitCountForTests() - WaitBaseline()); }
// Looked for as a substring of the failure text. Its presence or absence tells the two kinds of
// NullReferenceException apart: setters and curve getters of a struct without a system carry it,
// the plane and collider slot calls do not.
constexpr const char kOwnerMessage[] = "Do not create your own module instances, get them from a ParticleSystem instance";

// One property write of a case table: the script's value, the value stored, whether the write
// marks the system unpredictable and how often it waits for the pending update.
struct Write
{
    const char* module;
    const char* property;
    // Every value goes in as a float, also for switches, enums and integers, so that one table
    // type serves all properties.
    float input;
    // The value after the setter's clamping, compared exactly with the native field and again with
    // what the getter reports.
    float stored;
    // A plain function pointer, which the lambdas of FIELD and MAIN convert to because they
    // capture nothing. It reads the native field directly, so a setter and a getter that share a
    // mistake cannot hide it.
    float (*read)(ParticleSystem&);
    // One wait is the common case. Rows state 0 for main settings that store without waiting, and
    // 2 for the curve multipliers of the modules other than main and emission.
    int waits = 1;
    // No row of the tables overrides this: each property write they list is expected to set the
    // flag. The list and slot operations that leave it alone are tested outside the tables.
    bool invalidates = true;
};

// The module's calls and the native values' (curves and gradients handed to scripts own one).
void RegisterCalls()
{
    // Handed to the base class as a callback by the constructor below. Both registrations are
    // needed, as the structs exchange gradients and curves with the script besides plain numbers.
    RegisterParticleSystemBindings();
    RegisterGradientBindings();
}

// Gives each test a fresh world with one system named "fountain" and the helpers to reach its
// modules from script. The tests compare script results with the native state of that same system,
// so system and managed must always refer to the same object.
class ParticleModuleStructs : public ModuleScriptingTest
{
protected:
    ParticleModuleStructs()
        : ModuleScriptingTest("KavriEngine.ParticleSystemModule.dll", "KavriTestParticleSystemFixtures.dll", RegisterCalls,
              ParticleSystemManagedTypes::Release)
    {
    }
    void SetUp() override
    {
        // As the module's registration names them, so that the type tables find their classes
        // in the module's assembly.
        TypeRecord* types[] = {&kTypeRecordParticleSystem, &kTypeRecordParticleSystemRenderer};
        SetModuleOfTypes("ParticleSystem", types, 2);
        // Comes after the type tables are named and before anything touches the runtime, because
        // the wrapper made below needs a running one.
        ModuleScriptingTest::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function, so it has
        // to be asked for here. Without the early return the world and the wrapper would be made
        // on a runtime that did not come up.
        if (IsSkipped() || HasFatalFailure())
            return;
        world = std::make_unique<ParticleTest::World>();
        system = world->MakeSystem("fountain");
        // The tests pass this wrapper as the first argument to the fixture methods that work on a
        // system. The methods for detached and held structs take no system and get none.
        managed = GetOrCreateScriptingWrapper(system);
        ASSERT_NE(nullptr, managed);
    }
    void TearDown() override
    {
        // The world goes before the base class tears down its part, the reverse of the order in
        // SetUp.
        world.reset();
        ModuleScriptingTest::TearDown();
    }

    MonoString* Text(const char* text) { return MonoTestRuntime::Get().NewString(text); }
    // Returns the text of the exception the script raised, or an empty string when it returned
    // normally. That is why callers compare with "" for success and search the text for an
    // exception name or message otherwise.
    std::string Call(const char* method, std::initializer_list<void*> arguments)
    {
        return CallFixtureMethod("KavriTest.ParticleModules", "ModuleStructFixtures", method, arguments);
    }
    std::string Set(const char* module, const char* property, float value)
    {
        // Numbers are passed by address and objects as they are, which is how Mono takes the
        // arguments of an invoked method. The parameter's own storage is enough, as it outlives
        // the call.
        return Call("SetNumber", {managed, Text(module), Text(property), &value});
    }
    // Also serves the two-component range properties. They go through the same call with a z that
    // does not show up in the stored value.
    std::string SetVector(const char* module, const char* property, float x, float y, float z)
    {
        return Call("SetVector", {managed, Text(module), Text(property), &x, &y, &z});
    }
    // The logged value of a getter, or the failure.
    std::string Get(const char* module, const char* property)
    {
        // A failure comes back through the same string as a value, so a comparison with the
        // expected text fails and shows the exception itself.
        const std::string failure = Call("Get", {managed, Text(module), Text(property)});
        if (!failure.empty())
            return failure;
        // The getter's value is taken as the last line logged. An empty log is turned into a
        // readable text here, because back() on an empty list is undefined.
        const Lines lines = Take();
        return lines.empty() ? "nothing logged" : lines.back();
    }
    // Runs the rows in order on the same system, so a row starts from the state the rows before it
    // left. In each row the write is judged by the native field, the flag and the waits, and then
    // the getter is judged on its own. A raising setter ends the whole table, since ASSERT returns
    // from this helper, but the calling test goes on after it.
    void ExpectWrites(std::initializer_list<Write> writes)
    {
        for (const Write& w : writes)
        {
            // Names the row in every failure below. Many rows repeat a property with another
            // input, so the input is part of the name.
            SCOPED_TRACE(std::string(w.module) + "." + w.property + " = " + std::to_string(w.input));
            ClearCullingInvalidated(*system);
            ResetPendingUpdateWaitCount();
            ASSERT_EQ("", Set(w.module, w.property, w.input));
            // An exact float comparison is meant: a clamped value is the limit itself and a free
            // value is stored unchanged, so no rounding is allowed for.
            EXPECT_EQ(w.stored, w.read(*system));
            EXPECT_EQ(w.invalidates, IsCullingInvalidated(*system));
            EXPECT_EQ(w.waits, GetPendingUpdateWaitCount());
            // The setter's waits have been checked by now. Counting restarts so that a wait made
            // by the getter is not mixed up with them.
            ResetPendingUpdateWaitCount();
            const std::string read = Get(w.module, w.property);
            // The logged text is parsed back to a float and must give the very same value, so
            // limits such as 0.0001 and 0.9999 also have to survive the trip through text. The raw
            // text is printed on failure.
            EXPECT_EQ(w.stored, std::strtof(read.c_str(), nullptr)) << read;
            EXPECT_EQ(0, GetPendingUpdateWaitCount()) << "getters never wait";
        }
    }

    // Owns the systems and objects made through it. Resetting it invalidates the pointers obtained
    // from it, which is why the job test fetches new ones after replacing the world.
    std::unique_ptr<ParticleTest::World> world;
    ParticleSystem* system = nullptr;
    MonoObject* managed = nullptr;
};
} // namespace

// The argument is pasted behind GetModules(), so it may be a nested path such as shape.arc.value.
// The conversion to float lets switches and enums share the table with real numbers, a set switch
// reading as 1.
#define FIELD(expr) [](ParticleSystem& s) { return float(s.GetModules().expr); }
// The system's main settings, outside the modules.
#define MAIN(expr) [](ParticleSystem& s) { return float(s.GetMainState().expr); }

// The main settings store without waiting (but the start delay, a curve); the initial module's
// setters wait once, their curves' multipliers too (no second wait there); every setter marks the
// system unpredictable.
TEST_F(ParticleModuleStructs, MainSettingsAndStartValues)
{
    // The limits differ by setting: a lifetime of 0 becomes 0.0001, speeds stay within 100000
    // either way, sizes within 0 and 100000, and rotations are free, so 1e6 is kept. The x size is
    // stored in startSize and the z rotation in startRotation, while the other axes have fields of
    // their own. maxParticles lives in the initial module but is expected to store without a wait.
    ExpectWrites({
        {"main", "enabled", 0, 0, FIELD(initial.enabled)},
        {"main", "duration", 0, 0.0001f, MAIN(lengthInSec), 0},
        {"main", "duration", 2e5f, 100000, MAIN(lengthInSec), 0},
        {"main", "loop", 1, 1, MAIN(looping), 0},
        {"main", "prewarm", 1, 1, MAIN(prewarm), 0},
        {"main", "startDelayMultiplier", -2, 0, MAIN(startDelay.scalar)},
        {"main", "startLifetimeMultiplier", 0, 0.0001f, FIELD(initial.startLifetime.scalar)},
        {"main", "startSpeedMultiplier", 2e5f, 100000, FIELD(initial.startSpeed.scalar)},
        {"main", "startSpeedMultiplier", -2e5f, -100000, FIELD(initial.startSpeed.scalar)},
        {"main", "startSize3D", 1, 1, FIELD(initial.size3D)},
        {"main", "startSizeXMultiplier", -1, 0, FIELD(initial.startSize.scalar)},
        {"main", "startSizeYMultiplier", 2e5f, 100000, FIELD(initial.startSizeY.scalar)},
        {"main", "startSizeZMultiplier", -3, 0, FIELD(initial.startSizeZ.scalar)},
        {"main", "startRotation3D", 1, 1, FIELD(initial.rotation3D)},
        {"main", "startRotationXMultiplier", -7, -7, FIELD(initial.startRotationX.scalar)},
        {"main", "startRotationYMultiplier", 1e6f, 1e6f, FIELD(initial.startRotationY.scalar)},
        {"main", "startRotationZMultiplier", -1e6f, -1e6f, FIELD(initial.startRotation.scalar)},
        {"main", "randomizeRotationDirection", 2, 1, FIELD(initial.randomizeRotationDirection)},
        {"main", "randomizeRotationDirection", -1, 0, FIELD(initial.randomizeRotationDirection)},
        {"main", "gravityModifierMultiplier", -2e5f, -100000, FIELD(initial.gravityModifier.scalar)},
        {"main", "simulationSpace", 5, 2, MAIN(moveWithTransform), 0},
        {"main", "simulationSpace", -1, 0, MAIN(moveWithTransform), 0},
        {"main", "simulationSpeed", 500, 100, MAIN(simulationSpeed), 0},
        {"main", "simulationSpeed", -1, 0, MAIN(simulationSpeed), 0},
        {"main", "useUnscaledTime", 1, 1, MAIN(useUnscaledTime), 0},
        {"main", "scalingMode", 7, 2, MAIN(scalingMode), 0},
        {"main", "scalingMode", -7, 0, MAIN(scalingMode), 0},
        {"main", "playOnAwake", 0, 0, MAIN(playOnAwake), 0},
        {"main", "maxParticles", -5, 0, FIELD(initial.maxNumParticles), 0},
        {"main", "maxParticles", 70, 70, FIELD(initial.maxNumParticles), 0},
        {"main", "useRigidbodyForVelocity", 1, 1, MAIN(useRigidbodyForVelocity), 0},
        {"main", "stopAction", 9, 3, MAIN(stopAction), 0},
        {"main", "stopAction", -2, 0, MAIN(stopAction), 0},
    });
}

TEST_F(ParticleModuleStructs, EmissionRatesAndBurstCount)
{
    // The rate multipliers wait only once here, like those of the main settings and unlike the
    // curve multipliers of the other modules. The burst count is held between 0 and 8, so 20 gives
    // 8 and -3 gives 0. The rates have a lower limit of 0.
    ExpectWrites({
        {"emission", "enabled", 0, 0, FIELD(emission.enabled)},
        {"emission", "rateOverTimeMultiplier", -4, 0, FIELD(emission.rateOverTime.scalar)},
        {"emission", "rateOverTimeMultiplier", 30, 30, FIELD(emission.rateOverTime.scalar)},
        {"emission", "rateOverDistanceMultiplier", -1, 0, FIELD(emission.rateOverDistance.scalar)},
        {"emission", "rateOverDistanceMultiplier", 3, 3, FIELD(emission.rateOverDistance.scalar)},
        {"emission", "burstCount", 20, 8, FIELD(emission.m_BurstCount)},
        {"emission", "burstCount", -3, 0, FIELD(emission.m_BurstCount)},
        {"emission", "burstCount", 2, 2, FIELD(emission.m_BurstCount)},
    });
}

TEST_F(ParticleModuleStructs, ShapeSettingsKeepTheRangesOfTheStoredForm)
{
    // The first row switches the module off and the later rows still store, so writes do not
    // depend on the module being enabled. Radii keep a small positive minimum, so 0 and -1 both
    // give 0.01, while length may drop to 0. Enums are held to their range, so a shape type of 25
    // becomes 17, and the normal offset keeps its sign.
    ExpectWrites({
        {"shape", "enabled", 0, 0, FIELD(shape.enabled)},
        {"shape", "angle", 120, 90, FIELD(shape.angle)},
        {"shape", "angle", -5, 0, FIELD(shape.angle)},
        {"shape", "arc", 400, 360, FIELD(shape.arc.value)},
        {"shape", "radius", 0, 0.01f, FIELD(shape.radius.value)},
        {"shape", "donutRadius", -1, 0.01f, FIELD(shape.donutRadius)},
        {"shape", "shapeType", 25, 17, FIELD(shape.type)},
        {"shape", "shapeType", -1, 0, FIELD(shape.type)},
        {"shape", "shapeType", 3, 3, FIELD(shape.type)},
        {"shape", "meshShapeType", 7, 2, FIELD(shape.placementMode)},
        {"shape", "meshMaterialIndex", -3, 0, FIELD(shape.m_MeshMaterialIndex)},
        {"shape", "meshMaterialIndex", 40, 40, FIELD(shape.m_MeshMaterialIndex)},
        {"shape", "normalOffset", -0.5f, -0.5f, FIELD(shape.m_MeshNormalOffset)},
        {"shape", "radiusMode", 9, 3, FIELD(shape.radius.mode)},
        {"shape", "arcMode", -2, 0, FIELD(shape.arc.mode)},
        {"shape", "radiusSpread", 2, 1, FIELD(shape.radius.spread)},
        {"shape", "arcSpread", -1, 0, FIELD(shape.arc.spread)},
        {"shape", "radiusThickness", 1.5f, 1, FIELD(shape.radiusThickness)},
        {"shape", "length", -2, 0, FIELD(shape.length)},
        {"shape", "randomDirectionAmount", 3, 1, FIELD(shape.randomDirectionAmount)},
        {"shape", "sphericalDirectionAmount", -1, 0, FIELD(shape.sphericalDirectionAmount)},
        {"shape", "randomPositionAmount", -1, 0, FIELD(shape.randomPositionAmount)},
        {"shape", "alignToDirection", 1, 1, FIELD(shape.alignToDirection)},
        {"shape", "useMeshColors", 1, 1, FIELD(shape.m_UseMeshColors)},
        {"shape", "useMeshMaterialIndex", 1, 1, FIELD(shape.m_UseMeshMaterialIndex)},
        {"shape", "radiusSpeedMultiplier", -2, -2, FIELD(shape.radius.speed.scalar), 2},
        {"shape", "arcSpeedMultiplier", 3, 3, FIELD(shape.arc.speed.scalar), 2},
    });
}

TEST_F(ParticleModuleStructs, VelocityCurvesAreFreeAndTheLimitsHeld)
{
    // Velocity and force multipliers keep negative values, while the limits of
    // limitVelocityOverLifetime stop at 0, so the same -3 is stored as -3 for xMultiplier and as 0
    // for limitXMultiplier. Drag has an upper limit as well, 250000 giving 100000, and the
    // inherited velocity is held to 100000 in both directions.
    ExpectWrites({
        {"velocityOverLifetime", "enabled", 1, 1, FIELD(velocity.enabled)},
        {"velocityOverLifetime", "xMultiplier", -3, -3, FIELD(velocity.x.scalar), 2},
        {"velocityOverLifetime", "speedModifierMultiplier", -0.5f, -0.5f, FIELD(velocity.speedModifier.scalar), 2},
        {"velocityOverLifetime", "worldSpace", 1, 1, FIELD(velocity.inWorldSpace)},
        {"limitVelocityOverLifetime", "limitXMultiplier", -3, 0, FIELD(clampVelocity.x.scalar), 2},
        {"limitVelocityOverLifetime", "limitMultiplier", -1, 0, FIELD(clampVelocity.magnitude.scalar), 2},
        {"limitVelocityOverLifetime", "dragMultiplier", 250000, 100000, FIELD(clampVelocity.drag.scalar), 2},
        {"limitVelocityOverLifetime", "dampen", 1.5f, 1, FIELD(clampVelocity.dampen)},
        {"limitVelocityOverLifetime", "dampen", -0.2f, 0, FIELD(clampVelocity.dampen)},
        {"limitVelocityOverLifetime", "separateAxes", 1, 1, FIELD(clampVelocity.separateAxis)},
        {"limitVelocityOverLifetime", "multiplyDragByParticleVelocity", 1, 1, FIELD(clampVelocity.multiplyDragByParticleVelocity)},
        {"inheritVelocity", "mode", 5, 1, FIELD(inheritVelocity.m_Mode)},
        {"inheritVelocity", "mode", -1, 0, FIELD(inheritVelocity.m_Mode)},
        {"inheritVelocity", "curveMultiplier", -200000, -100000, FIELD(inheritVelocity.m_Curve.scalar), 2},
        {"forceOverLifetime", "zMultiplier", -4, -4, FIELD(force.z.scalar), 2},
        {"forceOverLifetime", "randomized", 1, 1, FIELD(force.randomizePerFrame)},
        {"forceOverLifetime", "worldSpace", 1, 1, FIELD(force.inWorldSpace)},
    });
}

TEST_F(ParticleModuleStructs, SizeAndRotationAxesMapByPosition)
{
    // The field named curve stands for a different axis in each family: x for the two size modules
    // and z for the two rotation modules. The other axes have named fields. Distinct inputs for
    // the axes, such as 2 for x and 3 for y, make a swapped mapping show up.
    ExpectWrites({
        {"sizeOverLifetime", "xMultiplier", 2, 2, FIELD(size.curve.scalar), 2},
        {"sizeOverLifetime", "yMultiplier", 3, 3, FIELD(size.y.scalar), 2},
        {"sizeOverLifetime", "separateAxes", 1, 1, FIELD(size.separateAxes)},
        {"sizeBySpeed", "zMultiplier", -3, -3, FIELD(sizeBySpeed.z.scalar), 2},
        {"sizeBySpeed", "xMultiplier", 4, 4, FIELD(sizeBySpeed.curve.scalar), 2},
        {"rotationOverLifetime", "zMultiplier", 1.5f, 1.5f, FIELD(rotation.curve.scalar), 2},
        {"rotationOverLifetime", "xMultiplier", -1.5f, -1.5f, FIELD(rotation.x.scalar), 2},
        {"rotationBySpeed", "zMultiplier", 6, 6, FIELD(rotationBySpeed.curve.scalar), 2},
        {"rotationBySpeed", "separateAxes", 1, 1, FIELD(rotationBySpeed.separateAxes)},
        {"colorOverLifetime", "enabled", 1, 1, FIELD(color.enabled)},
        {"colorBySpeed", "enabled", 1, 1, FIELD(colorBySpeed.enabled)},
        {"externalForces", "multiplier", -2, -2, FIELD(externalForces.multiplier)},
    });
}

TEST_F(ParticleModuleStructs, NoiseSettingsStayInTheirFixedRanges)
{
    // The ranges are closed at both ends: octaves between 1 and 4, quality between 0 and 2, and
    // frequency between 0.0001 and 100000. octaveScale has a lower limit of 1, so 0.5 is raised,
    // while octaveMultiplier has an upper limit of 1, so 1.5 is lowered. The strength and scroll
    // speed multipliers stop at 100000 in size.
    ExpectWrites({
        {"noise", "octaveCount", 0, 1, FIELD(noise.octaves)},
        {"noise", "octaveCount", 9, 4, FIELD(noise.octaves)},
        {"noise", "quality", -3, 0, FIELD(noise.quality)},
        {"noise", "quality", 7, 2, FIELD(noise.quality)},
        {"noise", "frequency", 0, 0.0001f, FIELD(noise.frequency)},
        {"noise", "frequency", 2e6f, 100000, FIELD(noise.frequency)},
        {"noise", "octaveMultiplier", 1.5f, 1, FIELD(noise.octaveMultiplier)},
        {"noise", "octaveScale", 0.5f, 1, FIELD(noise.octaveScale)},
        {"noise", "strengthXMultiplier", 1e6f, 100000, FIELD(noise.strength.scalar), 2},
        {"noise", "scrollSpeedMultiplier", -1e6f, -100000, FIELD(noise.scrollSpeed.scalar), 2},
        {"noise", "remapYMultiplier", 5, 5, FIELD(noise.remapY.scalar), 2},
        {"noise", "damping", 0, 0, FIELD(noise.damping)},
        {"noise", "remapEnabled", 1, 1, FIELD(noise.remapEnabled)},
        {"noise", "separateAxes", 1, 1, FIELD(noise.separateAxes)},
    });
}

TEST_F(ParticleModuleStructs, CollisionAndTriggerClamps)
{
    // Bounce may go up to 2 while dampen and lifetime loss stay between 0 and 1. Voxel size and
    // both radius scales keep a minimum of 0.0001, so neither 0 nor a negative value is stored.
    // The layer mask in collidesWith is taken bit for bit.
    ExpectWrites({
        {"collision", "bounceMultiplier", 5, 2, FIELD(collision.m_Bounce.scalar), 2},
        {"collision", "dampenMultiplier", -1, 0, FIELD(collision.m_Dampen.scalar), 2},
        {"collision", "lifetimeLossMultiplier", 3, 1, FIELD(collision.m_EnergyLossOnCollision.scalar), 2},
        {"collision", "voxelSize", 0, 0.0001f, FIELD(collision.voxelSize)},
        {"collision", "radiusScale", -1, 0.0001f, FIELD(collision.radiusScale)},
        {"collision", "minKillSpeed", 3, 3, FIELD(collision.minKillSpeed)},
        {"collision", "maxKillSpeed", -1, 0, FIELD(collision.maxKillSpeed)},
        {"collision", "maxKillSpeed", 1, 1, FIELD(collision.maxKillSpeed)},
        {"collision", "quality", 5, 2, FIELD(collision.quality)},
        {"collision", "type", -1, 0, FIELD(collision.type)},
        {"collision", "mode", 3, 1, FIELD(collision.collisionMode)},
        {"collision", "maxCollisionShapes", -4, 0, FIELD(collision.maxCollisionShapes)},
        {"collision", "colliderForce", -1, 0, FIELD(collision.colliderForce)},
        {"collision", "collidesWith", 5, 5, FIELD(collision.collidesWith.m_Bits)},
        {"collision", "sendCollisionMessages", 1, 1, FIELD(collision.collisionMessages)},
        {"collision", "enableDynamicColliders", 0, 0, FIELD(collision.collidesWithDynamic)},
        {"collision", "multiplyColliderForceByParticleSize", 1, 1, FIELD(collision.multiplyColliderForceByParticleSize)},
        {"trigger", "inside", 3, 2, FIELD(trigger.inside)},
        {"trigger", "exit", -1, 0, FIELD(trigger.exit)},
        {"trigger", "radiusScale", 0, 0.0001f, FIELD(trigger.radiusScale)},
    });
}

TEST_F(ParticleModuleStructs, TextureSheetSettings)
{
    // Tiles and cycles never fall below 1. A frame multiplier of 1 is stored as 0.9999, just short
    // of a full turn, and a negative start frame becomes 0. The row index has no limit at this
    // point: -4 is kept as given.
    ExpectWrites({
        {"textureSheetAnimation", "numTilesX", 0, 1, FIELD(uv.tilesX)},
        {"textureSheetAnimation", "numTilesY", 3, 3, FIELD(uv.tilesY)},
        {"textureSheetAnimation", "rowIndex", -4, -4, FIELD(uv.rowIndex)},
        {"textureSheetAnimation", "cycleCount", 0, 1, FIELD(uv.cycles)},
        {"textureSheetAnimation", "frameOverTimeMultiplier", 1, 0.9999f, FIELD(uv.frameOverTime.scalar), 2},
        {"textureSheetAnimation", "startFrameMultiplier", -1, 0, FIELD(uv.startFrame.scalar), 2},
        {"textureSheetAnimation", "flipU", 2, 1, FIELD(uv.flipU)},
        {"textureSheetAnimation", "flipV", -1, 0, FIELD(uv.flipV)},
        {"textureSheetAnimation", "mode", 3, 1, FIELD(uv.mode)},
        {"textureSheetAnimation", "animationType", -1, 0, FIELD(uv.animationType)},
        {"textureSheetAnimation", "uvChannelMask", 5, 5, FIELD(uv.uvChannelMask)},
        {"textureSheetAnimation", "useRandomRow", 0, 0, FIELD(uv.randomRow)},
    });
    // A stored 2.9 (as loading may leave it) reads back as 2.
    system->GetModules().uv.cycles = 2.9f;
    // The value is put into the native field directly because the field is a float and the getter
    // an integer. Cutting off gives 2, where rounding would give 3.
    EXPECT_EQ("2", Get("textureSheetAnimation", "cycleCount"));
}

TEST_F(ParticleModuleStructs, LightsAndTrailSettings)
{
    // A trail's lifetime multiplier is a fraction held to 1, so 2 becomes 1, while the width
    // multiplier is stored as 10. Ratios stop at 1, and a ribbon count of 0 is raised to 1 while a
    // light count may be 0.
    ExpectWrites({
        {"lights", "ratio", 1.5f, 1, FIELD(lights.ratio)},
        {"lights", "maxLights", -2, 0, FIELD(lights.maxLights)},
        {"lights", "rangeMultiplier", -3, 0, FIELD(lights.rangeCurve.scalar), 2},
        {"lights", "intensityMultiplier", 2, 2, FIELD(lights.intensityCurve.scalar), 2},
        {"lights", "useParticleColor", 0, 0, FIELD(lights.useParticleColor)},
        {"lights", "alphaAffectsIntensity", 1, 1, FIELD(lights.alphaAffectsIntensity)},
        {"trails", "ratio", 1.5f, 1, FIELD(trail.ratio)},
        {"trails", "lifetimeMultiplier", 2, 1, FIELD(trail.lifetime.scalar), 2},
        {"trails", "widthOverTrailMultiplier", 10, 10, FIELD(trail.widthOverTrail.scalar), 2},
        {"trails", "textureMode", 9, 3, FIELD(trail.textureMode)},
        {"trails", "mode", -1, 0, FIELD(trail.mode)},
        {"trails", "ribbonCount", 0, 1, FIELD(trail.ribbonCount)},
        {"trails", "minVertexDistance", -1, 0, FIELD(trail.minVertexDistance)},
        {"trails", "worldSpace", 1, 1, FIELD(trail.worldSpace)},
        {"trails", "dieWithParticles", 0, 0, FIELD(trail.dieWithParticles)},
    });
}

TEST_F(ParticleModuleStructs, VectorsAreCopiedThenClampedComponentByComponent)
{
    // The expected text is what the getter logs, with components separated by spaces. Each
    // component is clamped by itself: a box thickness of (2, -1, 0.5) is held to 0 and 1 and gives
    // "1 0 0.5". A range is not put in order, so (3, 1) stays "3 1", and position and rotation
    // pass unchanged.
    const struct
    {
        const char* module;
        const char* property;
        Vector3f input;
        const char* stored;
    } cases[] = {
        {"shape", "boxThickness", Vector3f(2, -1, 0.5f), "1 0 0.5"},
        {"shape", "scale", Vector3f(-1, 2, 3), "0 2 3"},
        {"shape", "position", Vector3f(-1, -2, -3), "-1 -2 -3"},
        {"shape", "rotation", Vector3f(-90, 0, 720), "-90 0 720"},
        {"sizeBySpeed", "range", Vector3f(-1, 5, 0), "0 5"},
        {"sizeBySpeed", "range", Vector3f(3, 1, 0), "3 1"},
        {"colorBySpeed", "range", Vector3f(2, -2, 0), "2 0"},
        {"rotationBySpeed", "range", Vector3f(-4, -4, 0), "0 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.module) + "." + c.property);
        ClearCullingInvalidated(*system);
        ResetPendingUpdateWaitCount();
        ASSERT_EQ("", SetVector(c.module, c.property, c.input.x, c.input.y, c.input.z));
        EXPECT_TRUE(IsCullingInvalidated(*system));
        // A vector is plain data, so one wait is enough, where a curve takes two.
        EXPECT_EQ(1, GetPendingUpdateWaitCount());
        EXPECT_EQ(c.stored, Get(c.module, c.property));
    }
    // The loop compares only through the getter, so the first and the last case are also checked
    // in the native fields.
    EXPECT_EQ(Vector3f(1, 0, 0.5f), system->GetModules().shape.boxThickness);
    EXPECT_EQ(Vector2f(0, 0), system->GetModules().rotationBySpeed.range);
}

TEST_F(ParticleModuleStructs, StructsWithoutASystemReadZerosAndRaiseOnWrites)
{
    // A read without a system gives the zero of its type and not a module default: octaveCount
    // reads 0 here, though no write to a real module can store less than 1. Object references read
    // as null.
    const struct
    {
        const char* module;
        const char* property;
        const char* read;
    } quiet[] = {
        {"shape", "radius", "0"},
        {"shape", "mesh", "null"},
        {"shape", "scale", "0 0 0"},
        {"sizeBySpeed", "range", "0 0"},
        {"sizeOverLifetime", "separateAxes", "0"},
        {"velocityOverLifetime", "xMultiplier", "0"},
        {"velocityOverLifetime", "worldSpace", "0"},
        {"noise", "octaveCount", "0"},
        {"noise", "frequency", "0"},
        {"collision", "quality", "0"},
        {"lights", "light", "null"},
        {"trails", "ribbonCount", "0"},
        {"textureSheetAnimation", "cycleCount", "0"},
        {"textureSheetAnimation", "spriteCount", "0"},
        {"subEmitters", "subEmittersCount", "0"},
    };
    for (const auto& c : quiet)
    {
        ASSERT_EQ("", Call("GetDetached", {Text(c.module), Text(c.property)})) << c.module << "." << c.property;
        // Taken in every round, so that the line compared below is the one this getter logged and
        // an empty log is caught before back() is used.
        const Lines lines = Take();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(c.read, lines.back()) << c.module << "." << c.property;
    }
    // The curve and gradient getters and every setter name the owner.
    for (const auto& [module, property] : {std::pair{"shape", "arcSpeed"}, std::pair{"velocityOverLifetime", "x"},
             std::pair{"collision", "bounce"}, std::pair{"colorBySpeed", "color"}, std::pair{"trails", "widthOverTrail"},
             std::pair{"trails", "colorOverLifetime"}, std::pair{"noise", "strengthX"}})
    {
        // These getters hand back a whole curve or gradient and raise where the plain getters
        // above stay quiet. The exception type and the message are checked separately.
        const std::string failure = Call("GetDetached", {Text(module), Text(property)});
        EXPECT_NE(std::string::npos, failure.find("NullReferenceException")) << module << "." << property << ": " << failure;
        EXPECT_NE(std::string::npos, failure.find(kOwnerMessage)) << module << "." << property << ": " << failure;
    }
    for (const auto& [module, property] : {std::pair{"shape", "radius"}, std::pair{"limitVelocityOverLifetime", "dampen"},
             std::pair{"noise", "octaveCount"}, std::pair{"lights", "ratio"}, std::pair{"textureSheetAnimation", "cycleCount"}})
    {
        // The detached setters must raise and not drop the value silently. The properties are a
        // sample across several structs and kinds: a radius, fractions and integer counts.
        const std::string failure = Call("SetDetached", {Text(module), Text(property), &kOne});
        EXPECT_NE(std::string::npos, failure.find(kOwnerMessage)) << module << "." << property << ": " << failure;
    }
}

TEST_F(ParticleModuleStructs, AStructKeptPastItsSystemsDestructionIsQuietOrRaises)
{
    // Made outside the world, so that the test can destroy it by itself while the world and its
    // system stay alive. The instance ID is assigned before the wrapper is created for it.
    ParticleSystem* lone = KAVRI_NEW(ParticleSystem, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(lone);
    MonoObject* wrapper = GetOrCreateScriptingWrapper(lone);
    ASSERT_NE(nullptr, wrapper);
    // The managed side keeps the noise struct between calls, so the later calls work on a struct
    // obtained while the system still existed.
    ASSERT_EQ("", Call("Hold", {wrapper, Text("noise")}));
    // A value other than 0 is stored first, so the 0 read after the deletion cannot be the old
    // setting.
    lone->GetModules().noise.frequency = 3.0f;
    DeleteObject(lone);
    ASSERT_EQ("", Call("GetHeld", {Text("frequency")}));
    EXPECT_EQ("0", Take().back());
    const std::string failure = Call("SetHeld", {Text("frequency"), &kOne});
    EXPECT_NE(std::string::npos, failure.find(kOwnerMessage)) << failure;
}

namespace
{
// Gives the same text the fixtures log for an object, its instance ID or "null", so that
// references can be compared as strings.
std::string Id(const Object* object) { return object != nullptr ? std::to_string(object->GetInstanceID()) : "null"; }
} // namespace

TEST_F(ParticleModuleStructs, SlotIndicesAreClampedAndOnlyPlanesInvalidate)
{
    // The slot and list methods sit in another fixture class than the one Call uses, hence the
    // local helper. It reports failures in the same way, as text that is empty on success.
    const auto list = [&](const char* method, std::initializer_list<void*> arguments) {
        return CallFixtureMethod("KavriTest.ParticleModules", "ModuleListFixtures", method, arguments);
    };
    // The slot counts need no system.
    ASSERT_EQ("", list("Counts", {}));
    // With six slots the valid indices are 0 to 5, so in the calls below 9 and 7 both land in slot
    // 5 and -2 lands in slot 0, without an exception.
    EXPECT_EQ("6 6", Take().back());
    Transform* a = world->MakeObject("plane a")->GetTransform();
    Transform* b = world->MakeObject("plane b")->GetTransform();
    int32_t nine = 9, minusTwo = -2, seven = 7, zero = 0;
    ClearCullingInvalidated(*system);
    ResetPendingUpdateWaitCount();
    ASSERT_EQ("", list("SetPlane", {managed, &nine, GetOrCreateScriptingWrapper(a)}));
    EXPECT_EQ(a->GetInstanceID(), system->GetModules().collision.planes[5].GetInstanceID());
    EXPECT_TRUE(IsCullingInvalidated(*system));
    EXPECT_EQ(1, GetPendingUpdateWaitCount());
    ASSERT_EQ("", list("SetPlane", {managed, &minusTwo, GetOrCreateScriptingWrapper(b)}));
    EXPECT_EQ(b->GetInstanceID(), system->GetModules().collision.planes[0].GetInstanceID());
    ASSERT_EQ("", list("LogPlane", {managed, &seven}));
    // Read with 7 although it was written with 9: the getter clamps its index too, so both reach
    // slot 5.
    EXPECT_EQ(Id(a), Take().back());

    ClearCullingInvalidated(*system);
    ResetPendingUpdateWaitCount();
    ASSERT_EQ("", list("SetCollider", {managed, &seven, GetOrCreateScriptingWrapper(b)}));
    // Colliders are stored as bare instance IDs, so the slot is compared directly, while a plane
    // slot is a reference that is asked for its ID.
    EXPECT_EQ(b->GetInstanceID(), system->GetModules().trigger.collisionShapes[5]);
    EXPECT_FALSE(IsCullingInvalidated(*system)) << "a collider leaves the culling state alone";
    EXPECT_EQ(1, GetPendingUpdateWaitCount());
    ASSERT_EQ("", list("LogCollider", {managed, &minusTwo}));
    // Index -2 is held to slot 0, and only slot 5 has been written so far, so the slot reads as
    // null.
    EXPECT_EQ("null", Take().back());
    ASSERT_EQ("", list("SetCollider", {managed, &zero, nullptr}));
    // A null collider is accepted and clears the slot by storing ID 0.
    EXPECT_EQ(0, system->GetModules().trigger.collisionShapes[0]);

    // Without a system the slot calls fail in the system lookup, with an empty message.
    for (const char* method : {"DetachedPlane", "DetachedCollider"})
    {
        const std::string failure = list(method, {});
        EXPECT_NE(std::string::npos, failure.find("NullReferenceException")) << method;
        EXPECT_EQ(std::string::npos, failure.find(kOwnerMessage)) << method << ": " << failure;
    }
}

TEST_F(ParticleModuleStructs, SubEmitterListsResolveTheSystemBeforeTheIndex)
{
    const auto list = [&](const char* method, std::initializer_list<void*> arguments) {
        return CallFixtureMethod("KavriTest.ParticleModules", "ModuleListFixtures", method, arguments);
    };
    int32_t zero = 0, one = 1, two = 2, five = 5, minusOne = -1, seven = 7;
    // A reference into the live module, so each script call can be checked directly in the native
    // list.
    SubModule& sub = system->GetModules().sub;
    // The failure cases need an empty list. The message prints the valid range as 0 to size minus
    // 1, which for size 0 reads "(0--1)".
    sub.subEmitters.clear_dealloc();
    const struct
    {
        const char* method;
        int32_t* index;
        bool detached;
        const char* exception;
        // A null message means that only the absence of the index text is checked, which shows
        // that the system was looked up first.
        const char* message;
    } failures[] = {
        {"RemoveSubEmitter", &zero, false, "IndexOutOfRangeException", "index (0) is out of bounds (0--1)"},
        {"RemoveSubEmitter", &minusOne, false, "IndexOutOfRangeException", "index (-1) is out of bounds (0--1)"},
        {"LogSubEmitter", &two, false, "IndexOutOfRangeException", "index (2) is out of bounds (0--1)"},
        // A struct without a system and a bad index: the system is reported, not the index.
        {"DetachedRemoveSubEmitter", &five, true, "NullReferenceException", nullptr},
    };
    for (const auto& f : failures)
    {
        ResetPendingUpdateWaitCount();
        const std::string failure = f.detached ? list(f.method, {f.index}) : list(f.method, {managed, f.index});
        EXPECT_NE(std::string::npos, failure.find(f.exception)) << f.method << ": " << failure;
        if (f.message != nullptr)
            EXPECT_NE(std::string::npos, failure.find(f.message)) << f.method << ": " << failure;
        else
            EXPECT_EQ(std::string::npos, failure.find("out of bounds")) << f.method << ": " << failure;
        // The bounds check comes before the wait, so a rejected call does not wait for the running
        // update.
        EXPECT_EQ(0, GetPendingUpdateWaitCount()) << f.method << " raised before waiting";
    }
    EXPECT_NE(std::string::npos, list("AddSubEmitter", {managed, nullptr, &zero, &zero}).find("subEmitter is null"));
    EXPECT_TRUE(sub.subEmitters.empty());

    // A lone entry without an emitter counts 0 and is replaced by the first add.
    ParticleSystem* a = world->MakeSystem("a");
    ParticleSystem* b = world->MakeSystem("b");
    ParticleSystem* c = world->MakeSystem("c");
    ParticleSystem* d = world->MakeSystem("d");
    // Puts in the placeholder by hand: an entry whose emitter is not set. The count skips it, so
    // the script sees 0 although the native list holds one entry.
    sub.subEmitters.push_back(SubEmitterData{});
    ASSERT_EQ("", list("LogSubEmitterCount", {managed}));
    EXPECT_EQ("0", Take().back());
    ClearCullingInvalidated(*system);
    ResetPendingUpdateWaitCount();
    ASSERT_EQ("", list("AddSubEmitter", {managed, GetOrCreateScriptingWrapper(a), &two, &zero}));
    // The size stays 1 because the add took over the placeholder. The next two adds find a valid
    // first entry and append, which makes three.
    ASSERT_EQ(1u, sub.subEmitters.size());
    EXPECT_EQ(a->GetInstanceID(), sub.subEmitters[0].emitter);
    EXPECT_EQ(1, GetPendingUpdateWaitCount());
    ASSERT_EQ("", list("AddSubEmitter", {managed, GetOrCreateScriptingWrapper(b), &zero, &zero}));
    ASSERT_EQ("", list("AddSubEmitter", {managed, GetOrCreateScriptingWrapper(c), &zero, &zero}));
    ASSERT_EQ(3u, sub.subEmitters.size()) << "a valid entry stays";
    EXPECT_FALSE(IsCullingInvalidated(*system)) << "list operations leave the culling state alone";

    // [death a, birth b, birth c]: typed positions count the entries of that type only.
    ASSERT_EQ("", list("LogBirth", {managed, &one}));
    // Position 1 among the birth entries is c, which sits at index 2 of the list, because the
    // death entry a is not counted. Position 2 is past the two births and reads as null without
    // raising.
    EXPECT_EQ(Id(c), Take().back());
    ASSERT_EQ("", list("LogBirth", {managed, &two}));
    EXPECT_EQ("null", Take().back());
    ASSERT_EQ("", list("LogDeath", {managed, &zero}));
    EXPECT_EQ(Id(a), Take().back());
    ASSERT_EQ("", list("SetBirth", {managed, &zero, GetOrCreateScriptingWrapper(d)}));
    // Birth position 0 is list index 1, so b is replaced by d and the death entry in front stays
    // as it was.
    EXPECT_EQ(d->GetInstanceID(), sub.subEmitters[1].emitter);
    ASSERT_EQ("", list("SetBirth", {managed, &five, GetOrCreateScriptingWrapper(d)}));
    // Birth position 5 does not exist, so the setter appends one entry and does not fill the
    // positions between: the list grows from 3 to 4. The new entry gets the birth type and no
    // properties.
    ASSERT_EQ(4u, sub.subEmitters.size());
    EXPECT_EQ(d->GetInstanceID(), sub.subEmitters[3].emitter);
    EXPECT_EQ(kSubEmitterBirth, sub.subEmitters[3].type);
    EXPECT_EQ(0, sub.subEmitters[3].properties);

    // Type and properties are stored as given.
    int32_t minusOneProperties = -1;
    ASSERT_EQ("", list("AddSubEmitter", {managed, GetOrCreateScriptingWrapper(d), &seven, &minusOneProperties}));
    // Neither 7 nor -1 is clamped here, unlike the enum properties of the structs, and the getter
    // below returns the 7 unchanged.
    EXPECT_EQ(7, sub.subEmitters[4].type);
    EXPECT_EQ(-1, sub.subEmitters[4].properties);
    int32_t four = 4;
    ASSERT_EQ("", list("LogSubEmitterType", {managed, &four}));
    EXPECT_EQ("7", Take().back());
    ASSERT_EQ("", list("SetSubEmitterProperties", {managed, &one, &five}));
    EXPECT_EQ(5, sub.subEmitters[1].properties);
    ASSERT_EQ("", list("RemoveSubEmitter", {managed, &zero}));
    ASSERT_EQ(4u, sub.subEmitters.size());
    // Before the removal the emitters are a, d, c, d, d. Taking out index 0 moves the rest down by
    // one, so their order stays and their indices change.
    EXPECT_EQ(d->GetInstanceID(), sub.subEmitters[0].emitter) << "later entries move down";
    ASSERT_EQ("", list("SetSubEmitter", {managed, &zero, nullptr}));
    // A null emitter clears the reference but keeps the entry, where adding a null one raises.
    EXPECT_EQ(0, sub.subEmitters[0].emitter);
    // The flag was last cleared before the first add, so this covers all the adds, sets and the
    // removal since then.
    EXPECT_FALSE(IsCullingInvalidated(*system));
}

TEST_F(ParticleModuleStructs, SpriteListsDropALonePlaceholderAndCheckTheIndex)
{
    const auto list = [&](const char* method, std::initializer_list<void*> arguments) {
        return CallFixtureMethod("KavriTest.ParticleModules", "ModuleListFixtures", method, arguments);
    };
    int32_t zero = 0, one = 1;
    UVModule& uv = system->GetModules().uv;
    // Starts from an empty list, so the RemoveSprite call below has no valid index and must report
    // the range "(0--1)".
    uv.sprites.clear_dealloc();
    // The null sprite is reported before the missing system.
    EXPECT_NE(std::string::npos, list("DetachedAddSprite", {nullptr}).find("sprite is null"));
    EXPECT_NE(std::string::npos, list("AddSprite", {managed, nullptr}).find("sprite is null"));
    EXPECT_NE(std::string::npos, list("RemoveSprite", {managed, &zero}).find("index (0) is out of bounds (0--1)"));

    Sprite* sprite = world->objects.Make<Sprite>();
    MonoObject* managedSprite = GetOrCreateScriptingWrapper(sprite);
    ASSERT_NE(nullptr, managedSprite);
    uv.sprites.push_back(SpriteData{});
    // Setting null is allowed and stores ID 0, while adding null raises. The entry therefore stays
    // a placeholder for the add below.
    ASSERT_EQ("", list("SetSprite", {managed, &zero, nullptr}));
    EXPECT_EQ(0, uv.sprites[0].sprite);
    ClearCullingInvalidated(*system);
    ASSERT_EQ("", list("AddSprite", {managed, managedSprite}));
    ASSERT_EQ(1u, uv.sprites.size()) << "the lone empty entry is replaced";
    EXPECT_EQ(sprite->GetInstanceID(), uv.sprites[0].sprite);
    // The same sprite is added a second time on purpose: duplicates are kept, and the count
    // becomes 2.
    ASSERT_EQ("", list("AddSprite", {managed, managedSprite}));
    ASSERT_EQ("", list("LogSpriteCount", {managed}));
    EXPECT_EQ("2", Take().back());
    ASSERT_EQ("", list("LogSprite", {managed, &one}));
    EXPECT_EQ(Id(sprite), Take().back());
    ASSERT_EQ("", list("RemoveSprite", {managed, &zero}));
    // Removing index 0 takes out one entry only, though both hold the same sprite.
    EXPECT_EQ(1u, uv.sprites.size());
    EXPECT_FALSE(IsCullingInvalidated(*system));
}

TEST_F(ParticleModuleStructs, AMeshReferenceChangeDropsTheCachedMeshAndTheSameMeshKeepsIt)
{
    Mesh* mesh = world->objects.Make<Mesh>();
    MonoObject* managedMesh = GetOrCreateScriptingWrapper(mesh);
    ASSERT_NE(nullptr, managedMesh);
    ShapeModule& shape = system->GetModules().shape;
    // The object is passed as it is and not by address, unlike the numbers. A null pointer arrives
    // in the script as a null reference.
    const auto set = [&](const char* property, MonoObject* value) {
        return Call("SetObject", {managed, Text("shape"), Text(property), value});
    };
    ASSERT_EQ("", set("mesh", managedMesh));
    EXPECT_EQ(mesh->GetInstanceID(), shape.m_Mesh.GetInstanceID());
    // The cache is filled by hand, so the next calls show whether the setter drops it. Setting the
    // same mesh must leave it, since it still belongs to the stored reference.
    shape.cachedMesh = mesh;
    ClearCullingInvalidated(*system);
    ASSERT_EQ("", set("mesh", managedMesh));
    EXPECT_EQ(mesh, shape.cachedMesh) << "the same mesh again keeps the cache";
    // The flag is set by the write itself, even when the reference does not change.
    EXPECT_TRUE(IsCullingInvalidated(*system));
    EXPECT_EQ(Id(mesh), Get("shape", "mesh"));
    ASSERT_EQ("", set("mesh", nullptr));
    EXPECT_EQ(0, shape.m_Mesh.GetInstanceID());
    EXPECT_EQ(nullptr, shape.cachedMesh);
    EXPECT_EQ("null", Get("shape", "mesh"));

    // A destroyed mesh has no id to give: 0 is stored.
    ASSERT_EQ("", set("mesh", managedMesh));
    // Made outside the world so that it can be deleted here while its wrapper lives on. The valid
    // mesh set just before makes the 0 stored afterwards a visible change.
    Mesh* gone = KAVRI_NEW(Mesh, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(gone);
    MonoObject* managedGone = GetOrCreateScriptingWrapper(gone);
    ASSERT_NE(nullptr, managedGone);
    DeleteObject(gone);
    ASSERT_EQ("", set("mesh", managedGone));
    EXPECT_EQ(0, shape.m_Mesh.GetInstanceID());

    // The renderer slots share the cache.
    shape.cachedMesh = mesh;
    MeshRenderer* renderer = world->objects.Make<MeshRenderer>();
    ASSERT_EQ("", set("meshRenderer", GetOrCreateScriptingWrapper(renderer)));
    EXPECT_EQ(renderer->GetInstanceID(), shape.m_MeshRenderer.GetInstanceID());
    // Assigning a renderer drops the cached mesh too. A stale one would otherwise go on standing
    // for the new source.
    EXPECT_EQ(nullptr, shape.cachedMesh);
}

TEST_F(ParticleModuleStructs, TrailModeAndSpaceFromScriptsRequestNoTrailReset)
{
    TrailModule& trail = system->GetModules().trail;
    // The request must be clear at the start, or the check at the end would say nothing about the
    // two setters.
    ASSERT_FALSE(trail.IsResetRequested());
    ASSERT_EQ("", Set("trails", "mode", 1));
    ASSERT_EQ("", Set("trails", "worldSpace", 1));
    EXPECT_EQ(1, trail.mode);
    EXPECT_TRUE(trail.worldSpace);
    EXPECT_FALSE(trail.IsResetRequested());
}

// A whole curve from a script waits twice and holds both constants into the struct's range; a
// multiplier holds "minScalar" too.
TEST_F(ParticleModuleStructs, CurveSettingsClampBothConstantsAroundTheRebuild)
{
    // Each case writes a curve of two constants that mostly lie outside the range, and lists what
    // must remain of both. Bounce from -1 to 3 becomes 0 to 2, while the noise size amount has no
    // limits and keeps 1e6 on both sides.
    const struct
    {
        const char* module;
        const char* property;
        float min, max;
        // Returns a reference into the live modules. The lambdas spell out their return type
        // because a deduced one would be a copy and would not fit this pointer.
        MinMaxCurve& (*curve)(ParticleSystemModules&);
        float storedMin, storedMax;
    } cases[] = {
        {"collision", "dampen", -0.5f, 3, [](ParticleSystemModules& m) -> MinMaxCurve& { return m.collision.m_Dampen; }, 0, 1},
        {"collision", "bounce", -1, 3, [](ParticleSystemModules& m) -> MinMaxCurve& { return m.collision.m_Bounce; }, 0, 2},
        {"limitVelocityOverLifetime", "drag", -5, 7, [](ParticleSystemModules& m) -> MinMaxCurve& { return m.clampVelocity.drag; }, 0, 7},
        {"limitVelocityOverLifetime", "limitY", -2, 2, [](ParticleSystemModules& m) -> MinMaxCurve& { return m.clampVelocity.y; }, 0, 2},
        {"textureSheetAnimation", "startFrame", -1, 2, [](ParticleSystemModules& m) -> MinMaxCurve& { return m.uv.startFrame; }, 0, 0.9999f},
        {"lights", "range", -1, 4, [](ParticleSystemModules& m) -> MinMaxCurve& { return m.lights.rangeCurve; }, 0, 4},
        {"trails", "lifetime", -1, 4, [](ParticleSystemModules& m) -> MinMaxCurve& { return m.trail.lifetime; }, 0, 1},
        {"inheritVelocity", "curve", -2e5f, 2e5f, [](ParticleSystemModules& m) -> MinMaxCurve& { return m.inheritVelocity.m_Curve; }, -100000, 100000},
        {"noise", "remapZ", -2e5f, 3, [](ParticleSystemModules& m) -> MinMaxCurve& { return m.noise.remapZ; }, -100000, 3},
        {"noise", "sizeAmount", -1e6f, 1e6f, [](ParticleSystemModules& m) -> MinMaxCurve& { return m.noise.sizeAmount; }, -1e6f, 1e6f},
        {"forceOverLifetime", "x", -7, 7, [](ParticleSystemModules& m) -> MinMaxCurve& { return m.force.x; }, -7, 7},
        {"rotationOverLifetime", "z", -1, 1, [](ParticleSystemModules& m) -> MinMaxCurve& { return m.rotation.curve; }, -1, 1},
        {"sizeOverLifetime", "x", 0.5f, 2, [](ParticleSystemModules& m) -> MinMaxCurve& { return m.size.curve; }, 0.5f, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.module) + "." + c.property);
        // Local copies, because the arguments are passed as pointers to non-const data and the
        // table is const.
        float min = c.min, max = c.max;
        ClearCullingInvalidated(*system);
        ResetPendingUpdateWaitCount();
        ASSERT_EQ("", Call("SetTwoConstants", {managed, Text(c.module), Text(c.property), &min, &max}));
        const MinMaxCurve& stored = c.curve(system->GetModules());
        EXPECT_EQ(kMinMaxCurveRandomBetweenScalars, stored.GetMode());
        // In this form minScalar holds the lower constant and scalar the upper one, so each has to
        // be clamped separately.
        EXPECT_EQ(c.storedMin, stored.minScalar);
        EXPECT_EQ(c.storedMax, stored.scalar);
        EXPECT_EQ(2, GetPendingUpdateWaitCount());
        EXPECT_TRUE(IsCullingInvalidated(*system));
    }

    // The multiplier brings an out-of-range "minScalar" in as well.
    ParticleSystemModules& modules = system->GetModules();
    // Written directly into the native fields, because the script setters would clamp them on the
    // way in. The multiplier calls below pass only the upper value, and the lower one must still
    // end up in range: -1 becomes 0 for bounce and -1e6 becomes -100000 for noise strength.
    modules.collision.m_Bounce.minScalar = -1.0f;
    modules.clampVelocity.x.minScalar = -1.0f;
    modules.noise.strength.minScalar = -1e6f;
    ASSERT_EQ("", Set("collision", "bounceMultiplier", 5));
    ASSERT_EQ("", Set("limitVelocityOverLifetime", "limitXMultiplier", 2));
    ASSERT_EQ("", Set("noise", "strengthXMultiplier", 1e6f));
    EXPECT_EQ(2.0f, modules.collision.m_Bounce.scalar);
    EXPECT_EQ(0.0f, modules.collision.m_Bounce.minScalar);
    EXPECT_EQ(2.0f, modules.clampVelocity.x.scalar);
    EXPECT_EQ(0.0f, modules.clampVelocity.x.minScalar);
    EXPECT_EQ(100000.0f, modules.noise.strength.scalar);
    EXPECT_EQ(-100000.0f, modules.noise.strength.minScalar);
}

TEST_F(ParticleModuleStructs, CurveFormsCrossWithoutTheUnnamedFields)
{
    ParticleSystemModules& modules = system->GetModules();
    // A constant leaves "minScalar" alone and reads back with a zero lower constant.
    modules.velocity.x.minScalar = 5.0f;
    float three = 3.0f;
    ASSERT_EQ("", Call("SetConstant", {managed, Text("velocityOverLifetime"), Text("x"), &three}));
    EXPECT_EQ(kMinMaxCurveScalar, modules.velocity.x.GetMode());
    // The constant form does not use this field, so the setter leaves the 5 in place. The getter
    // then has to report 0 for the lower constant and not the leftover 5.
    EXPECT_EQ(5.0f, modules.velocity.x.minScalar);
    EXPECT_EQ(3.0f, modules.velocity.x.scalar);
    ASSERT_EQ("", Call("LogCurve", {managed, Text("velocityOverLifetime"), Text("x")}));
    // The native scalar serves two purposes. For a constant it comes back as the constant, the 3
    // in third place; for a curve, in the check further down, it comes back as the multiplier, the
    // 2 in fourth place.
    EXPECT_EQ("0 0 3 0 - -", Take().back());

    // A curve form without its curve object stands for one key of value 1, and reads back as a
    // curve; the other axes may differ in form (the step reports that, not the setter).
    float two = 2.0f;
    ASSERT_EQ("", Call("SetCurveWithoutCurve", {managed, Text("velocityOverLifetime"), Text("y"), &two}));
    const MinMaxCurve& y = modules.velocity.y;
    EXPECT_EQ(kMinMaxCurveCurve, y.GetMode());
    EXPECT_EQ(2.0f, y.scalar);
    ASSERT_NE(nullptr, y.maxCurve);
    // Evaluate includes the multiplier, so the result is 1 times 2, and dividing by 2 gives back
    // the curve's own value of 1.
    EXPECT_EQ(1.0f, y.Evaluate(0.5f, 0.0f) / 2.0f);
    ASSERT_EQ("", Call("LogCurve", {managed, Text("velocityOverLifetime"), Text("y")}));
    EXPECT_EQ("1 0 0 2 - max", Take().back());

    // The mixed forms are the simulation step's to report.
    modules.velocity.z.Reset(kMinMaxCurveScalar, 0.0f);
    // At this point y is a curve while x and z are constants, which is the mix the step complains
    // about. The module must be enabled and the system playing with particles for the step to look
    // at it.
    modules.velocity.SetEnabled(true);
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
    ParticleSystem::PlayOne(*system, true);
    {
        // The capture has to exist before the frames run, and the inner scope ends it before the
        // rest of the test.
        LogTestCapture capture;
        world->Frames(3);
        EXPECT_NE(std::string::npos, capture.AllPrinted().find(kParticleVelocityModeMismatchError));
    }

    // A multiplier on a curve form rebuilds the polynomial forms at once.
    ASSERT_EQ("", Call("SetCurveWithoutCurve", {managed, Text("shape"), Text("radiusSpeed"), &two}));
    // The forms are marked unusable first, and the multiplier is then set to the 2 it already has.
    // If they are usable afterwards, the setter rebuilt them and did not skip an unchanged value.
    modules.shape.radius.speed.SetPolynomialFormsUsable(false);
    ASSERT_EQ("", Set("shape", "radiusSpeedMultiplier", 2));
    EXPECT_EQ(2.0f, modules.shape.radius.speed.scalar);
    EXPECT_TRUE(modules.shape.radius.speed.GetPolynomialFormsUsable());
}

TEST_F(ParticleModuleStructs, AGradientWithoutItsObjectStoresTheDefaultAndWaitsOnce)
{
    TrailModule& trail = system->GetModules().trail;
    ClearCullingInvalidated(*system);
    ResetPendingUpdateWaitCount();
    ASSERT_EQ("", Call("SetGradientWithoutGradient", {managed, Text("trails"), Text("colorOverTrail")}));
    EXPECT_EQ(kMinMaxGradientOneGradient, trail.colorOverTrail.GetMode());
    ASSERT_NE(nullptr, trail.colorOverTrail.maxGradient);
    // The stored default is a real gradient object with two colour keys, so the mode never points
    // at a missing gradient.
    EXPECT_EQ(2, trail.colorOverTrail.maxGradient->m_NumColorKeys);
    // A whole gradient waits once, where a whole curve waits twice.
    EXPECT_EQ(1, GetPendingUpdateWaitCount());
    EXPECT_TRUE(IsCullingInvalidated(*system));
    for (const auto& [module, property] : {std::pair{"colorOverLifetime", "color"}, std::pair{"colorBySpeed", "color"},
             std::pair{"trails", "colorOverLifetime"}})
        ASSERT_EQ("", Call("SetGradientWithoutGradient", {managed, Text(module), Text(property)})) << module;
    // The other gradient properties only have to accept the same input without raising. One of
    // them is looked at in the native state as a sample.
    EXPECT_EQ(kMinMaxGradientOneGradient, system->GetModules().colorBySpeed.gradient.GetMode());
}

// The externs each struct declares and the calls its group registers are the same names, so no
// script call finds no function and no function waits for a call that never comes.
TEST_F(ParticleModuleStructs, EveryDeclaredCallIsRegisteredAndEveryRegisteredCallDeclared)
{
    // The accessor is the name by which the fixture finds the struct on the system, and the class
    // name is used to find the native group and to build the prefix of its calls.
    const struct
    {
        const char* accessor;
        const char* className;
    } structs[] = {
        {"shape", "ShapeModule"},
        {"velocityOverLifetime", "VelocityOverLifetimeModule"},
        {"limitVelocityOverLifetime", "LimitVelocityOverLifetimeModule"},
        {"inheritVelocity", "InheritVelocityModule"},
        {"forceOverLifetime", "ForceOverLifetimeModule"},
        {"colorOverLifetime", "ColorOverLifetimeModule"},
        {"colorBySpeed", "ColorBySpeedModule"},
        {"sizeOverLifetime", "SizeOverLifetimeModule"},
        {"sizeBySpeed", "SizeBySpeedModule"},
        {"rotationOverLifetime", "RotationOverLifetimeModule"},
        {"rotationBySpeed", "RotationBySpeedModule"},
        {"externalForces", "ExternalForcesModule"},
        {"noise", "NoiseModule"},
        {"collision", "CollisionModule"},
        {"trigger", "TriggerModule"},
        {"subEmitters", "SubEmittersModule"},
        {"textureSheetAnimation", "TextureSheetAnimationModule"},
        {"lights", "LightsModule"},
        {"trails", "TrailModule"},
    };
    for (const auto& s : structs)
    {
        SCOPED_TRACE(s.className);
        // The slash is how Mono writes a nested type in the name of an internal call, and the
        // binding groups use the same spelling.
        const std::string className = std::string("ParticleSystem/") + s.className;
        const ParticleBindingGroup* group = nullptr;
        for (uint32_t i = 0; i < GetParticleBindingGroupCount(); ++i)
            if (className == GetParticleBindingGroup(i).className)
                group = &GetParticleBindingGroup(i);
        ASSERT_NE(nullptr, group);
        std::vector<std::string> registered;
        // The names form an array that ends with a null pointer, so there is no separate count.
        for (const char* const* name = group->names; *name != nullptr; ++name)
        {
            const std::string full = *name;
            const std::string prefix = "KavriEngine." + className + "::";
            ASSERT_EQ(0u, full.find(prefix)) << full;
            // The long prefix is cut off and the bare class name put in its place, to match the
            // form the fixture logs. "KavriEngine.ParticleSystem/NoiseModule::" followed by a call
            // name becomes "NoiseModule::" and that name.
            registered.push_back(std::string(s.className) + "::" + full.substr(prefix.size()));
        }
        ASSERT_EQ("", Call("LogInternalCalls", {Text(s.accessor)}));
        std::vector<std::string> declared = Take();
        // Declaration and registration order need not agree, so both lists are sorted before they
        // are compared. The comparison then catches a name missing on either side.
        std::sort(registered.begin(), registered.end());
        std::sort(declared.begin(), declared.end());
        EXPECT_EQ(registered, declared);
        // Relies on the sort above, because adjacent_find sees only equal neighbours. It also
        // catches a name that occurs twice in both lists, which the comparison would accept.
        EXPECT_EQ(std::adjacent_find(registered.begin(), registered.end()), registered.end()) << "a name twice";
    }
}

// Scripts write module settings while the frame's update jobs of the system may be running:
// every setter waits for them first, so the writes never overlap a job reading the same fields
// (the race-check build reports any that would).
TEST_F(ParticleModuleStructs, SettersWrittenWhileTheUpdateJobRunsWaitForIt)
{
    // The world from SetUp is destroyed before the new one is made, so the two never exist
    // together. The system and its wrapper came from the old one and must both be fetched again.
    world.reset();
    world = std::make_unique<ParticleTest::World>(2);
    system = world->MakeSystem("busy");
    managed = GetOrCreateScriptingWrapper(system);
    ASSERT_NE(nullptr, managed);
    ParticleSystemModules& modules = system->GetModules();
    // At 2000 particles a second and half a second of life, emission tends towards about 1000 live
    // particles, unless the particle limit is lower, so the update has real work to do.
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 2000.0f);
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 0.5f);
    // The modules written below, apart from the shape, are switched on here, so that the update
    // uses the fields the script is writing.
    for (ParticleSystemModule* module : std::initializer_list<ParticleSystemModule*>{
             &modules.noise, &modules.velocity, &modules.size, &modules.rotation, &modules.clampVelocity, &modules.force})
        module->SetEnabled(true);
    ParticleSystem::PlayOne(*system, true);
    int pendingAtWrite = 0;
    for (int frame = 0; frame < 60; ++frame)
    {
        ParticleTest::ScriptedNow() += 0.02;
        world->time.Update();
        PlayerLoopSlot(kPlayerLoopParticleSystemsUpdate)();
        // Asked after the update slot has started the frame's work and before the first write, as
        // a write waits and would end the pending state.
        pendingAtWrite += system->IsUpdatePending() ? 1 : 0;
        const float value = 0.5f + 0.01f * float(frame);
        // The lambdas refer to the value of this frame, so the array is built anew in each round.
        // The std::function type lets the different lambdas sit in one array and be picked by
        // index.
        const std::function<std::string()> writes[] = {
            [&] { return Set("noise", "frequency", value); },
            [&] { return Set("velocityOverLifetime", "xMultiplier", value); },
            [&] { return Set("sizeOverLifetime", "xMultiplier", value); },
            [&] { return Set("limitVelocityOverLifetime", "dampen", value); },
            [&] { return SetVector("shape", "scale", value, value, value); },
        };
        // Each write goes first in some frames: the first one meets the running job.
        const size_t count = sizeof(writes) / sizeof(writes[0]);
        // The start moves on by one each frame: frame 3 runs the writes in the order 3, 4, 0, 1,
        // 2. Over 60 frames each of the five goes first 12 times.
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ("", writes[(size_t(frame) + i) % count]());
        // Closes the frame after the writes, so the next round starts a new update.
        PlayerLoopSlot(kPlayerLoopParticleSystemsEnd)();
    }
    // Without at least one pending update the loop would prove nothing, however well the writes
    // went.
    EXPECT_GT(pendingAtWrite, 0) << "no write met a pending update";
    EXPECT_GT(system->GetParticleCount(), 0u);
    // The last frame is 59, so the value is 0.5 plus 0.59. It is a computed float, hence the
    // comparison with tolerance. Dampen would not serve for this check, as it is held to 1.
    EXPECT_FLOAT_EQ(1.09f, modules.noise.frequency);
    EXPECT_FLOAT_EQ(1.09f, modules.velocity.x.scalar);
}
