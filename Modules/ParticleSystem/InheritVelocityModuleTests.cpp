// The inherit-velocity module: Current and Initial modes with every curve kernel against
// MinMaxCurve's own evaluation, local space doing nothing, the birth step of the core, and the
// normalisation of the stored form and of animated writes.
#include "Modules/ParticleSystem/InheritVelocityModule.h"

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

using namespace ParticleTest;

namespace
{
// Exercises the inherit-velocity module on its own, through the core's birth step, and through its
// stored form and property binding. The fixture owns a module, the main and runtime state and six
// resting particles, in world space with an emitter moving at 10 along x; six particles fill one
// group of four and part of a second. Step runs Update over them and Animated reads the sum back
// for one particle. Nothing in the fixture clears animatedVelocity between steps, so repeated
// steps accumulate.
struct InheritFixture
{
    InheritFixture() : module(kMemParticles), main(kMemParticles), state(kMemParticles)
    {
        module.SetEnabled(true);
        main.moveWithTransform = kParticleSimulationSpaceWorld;
        state.emitterVelocity = Vector3f(10, 0, 0);
        for (int i = 0; i < 6; ++i)
            AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
    void Step() { module.Update(main, state, *particles, 0, particles->GetParticleCount()); }
    Vector3f Animated(size_t i) const
    {
        return Vector3f(particles.p->animatedVelocity[0][i], particles.p->animatedVelocity[1][i], particles.p->animatedVelocity[2][i]);
    }
    InheritVelocityModule module;
    ParticleSystemMainState main;
    ParticleSystemRuntimeState state;
    OwnedParticles particles;
};
} // namespace

TEST(InheritVelocityModule, CurrentModeAddsTheEmittersVelocityEveryFrame)
{
    // A share of 0.5 of an emitter velocity of 10 gives 5 after one step, and the second step adds
    // another 5.
    InheritFixture f;
    f.module.m_Mode = kInheritVelocityCurrent;
    f.module.m_Curve.Reset(kMinMaxCurveScalar, 0.5f);
    f.Step();
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(Vector3f(5, 0, 0), f.Animated(i));
    f.Step();
    EXPECT_EQ(Vector3f(10, 0, 0), f.Animated(0));
    // The sum stays at 10: the module adds 0.5 * 0 and does not take back what earlier steps
    // added.
    f.state.emitterVelocity = Vector3f(0, 0, 0);
    f.Step();
    EXPECT_EQ(Vector3f(10, 0, 0), f.Animated(0)) << "a stopped emitter adds nothing";
}

TEST(InheritVelocityModule, EveryKernelMatchesTheCurvesOwnValue)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        MinMaxCurveMode curveMode;
        // False makes the curve fall back from its polynomial forms to its keys, so the key-based
        // kernels run too.
        bool usableForms;
    };
    // Constant shares appear in Current mode only, because Update returns early for them in
    // Initial mode and the expected value would not match.
    const Case cases[] = {
        {"current constant", kInheritVelocityCurrent, kMinMaxCurveScalar, true},
        {"current two constants", kInheritVelocityCurrent, kMinMaxCurveRandomBetweenScalars, true},
        {"current curve", kInheritVelocityCurrent, kMinMaxCurveCurve, true},
        {"current two curves", kInheritVelocityCurrent, kMinMaxCurveRandomBetweenCurves, true},
        {"current exact curve", kInheritVelocityCurrent, kMinMaxCurveCurve, false},
        {"initial curve", kInheritVelocityInitial, kMinMaxCurveCurve, true},
        {"initial two curves exact", kInheritVelocityInitial, kMinMaxCurveRandomBetweenCurves, false},
    };
    for (const Case& c : cases)
    {
        InheritFixture f;
        f.module.m_Mode = c.mode;
        f.module.m_Curve.Reset(c.curveMode, 0.8f);
        f.module.m_Curve.minScalar = 0.2f;
        // The two curve modes need keys; the constant modes use the scalars 0.8 and 0.2 set above.
        if (c.curveMode == kMinMaxCurveCurve || c.curveMode == kMinMaxCurveRandomBetweenCurves)
            SetCurveKeysForMode(f.module.m_Curve, {Keyframe(0.0f, 1.0f, 0.0f, -1.0f), Keyframe(1.0f, 0.0f, -1.0f, 0.0f)}, -0.5f);
        if (!c.usableForms)
            f.module.m_Curve.SetPolynomialFormsUsable(false);
        // Without this array Update skips Initial mode altogether. It is enabled for the Current
        // cases as well, where the differing values written below would show up if the kernel read
        // the wrong source.
        f.particles->EnableInitialVelocity();
        for (size_t i = 0; i < 6; ++i)
        {
            // Ages of 0, 15, 30, 45, 60 and 75 percent, so the lanes of a group sample the curve
            // at different times.
            f.particles->agePercent[i] = 15.0f * float(i);
            // Each particle gets (2, 4, 6), a different value per axis, so swapped components
            // would fail.
            for (int k = 0; k < 3; ++k)
                f.particles->initialVelocity[k][i] = float(k + 1) * 2.0f;
        }
        f.Step();
        for (size_t i = 0; i < 6; ++i)
        {
            // The expected share uses the scalar evaluation with the same time and the same seed
            // offset as the kernel. It relies on particle i having the seed i.
            const float k = f.module.m_Curve.Evaluate(f.particles->agePercent[i] * 0.01f, ParticleRandom01(uint32_t(i) + kParticleRandomInheritVelocity));
            const Vector3f v = c.mode == kInheritVelocityCurrent ? Vector3f(10, 0, 0) : Vector3f(2, 4, 6);
            const Vector3f got = f.Animated(i);
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(k * (&v.x)[a], (&got.x)[a], 1e-5f) << c.name << " particle " << i;
        }
    }
}

TEST(InheritVelocityModule, NothingInLocalSpaceOrForConstantInitial)
{
    // Local space and the further value 2 both have to leave the particles alone, since Update
    // accepts world space alone.
    for (int32_t space : {int32_t(kParticleSimulationSpaceLocal), 2})
    {
        InheritFixture f;
        f.main.moveWithTransform = space;
        f.module.m_Mode = kInheritVelocityCurrent;
        f.module.m_Curve.Reset(kMinMaxCurveScalar, 1.0f);
        f.Step();
        EXPECT_EQ(Vector3f(0, 0, 0), f.Animated(0)) << space;
    }
    // The mode is left at its default, Initial, so the constant share falls under Update's early
    // return even though the space is world.
    InheritFixture f;
    f.module.m_Curve.Reset(kMinMaxCurveScalar, 1.0f);
    f.Step();
    EXPECT_EQ(Vector3f(0, 0, 0), f.Animated(0)) << "the birth step did the constant Initial work";
}

TEST(InheritVelocityModule, TheBirthStepInheritsOnlyInWorldSpace)
{
    for (int32_t space : {int32_t(kParticleSimulationSpaceWorld), int32_t(kParticleSimulationSpaceLocal)})
    {
        ParticleSystem system(kMemParticles);
        // The space is set before the update data is initialised from the system, so the birth
        // step sees it.
        system.GetMainState().moveWithTransform = space;
        InheritVelocityModule& inherit = system.GetModules().inheritVelocity;
        inherit.SetEnabled(true);
        inherit.m_Curve.Reset(kMinMaxCurveScalar, 1.0f);
        ParticleSystemParticles& particles = system.GetParticles();
        AddParticle(particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        ParticleSystemUpdateData data;
        data.Init(system);
        const float times[4] = {0, 0, 0, 0};
        // A full share of the passed velocity (4, 0, 0) gives 4 on x in world space and 0 in local
        // space.
        ParticleSystem::ApplyStartSpeedAndInheritVelocity(data, particles, 0, Vector3f(4, 0, 0), times, false, true);
        EXPECT_EQ(space == kParticleSimulationSpaceWorld ? 4.0f : 0.0f, particles.velocity[0][0]) << space;
        data.Release();
    }
}

TEST(InheritVelocityModule, StoredFormAndAnimatedWritesNormalise)
{
    struct Case
    {
        int32_t mode;
        float scalar;
        int32_t loadedMode;
        float loadedScalar;
    };
    // Covers a mode above the range, a mode below it with a scalar over the limit, a scalar under
    // the lower limit, and a value that must pass through unchanged.
    const Case cases[] = {{5, 1.0f, 1, 1.0f}, {-1, 1e6f, 0, 100000.0f}, {1, -1e6f, 1, -100000.0f}, {0, 0.5f, 0, 0.5f}};
    for (const Case& c : cases)
        for (Reader reader : {Reader::kStream, Reader::kTypeTree})
        {
            InheritVelocityModule written(kMemParticles);
            TypeTree tree(kMemTempAlloc);
            // The tree is built before the case's values are set: Transfer clamps the module in
            // place whatever the transfer type, so building it afterwards could normalise the
            // values before they are written.
            BuildTypeTreeOf(tree, written, "Base");
            written.m_Mode = c.mode;
            written.m_Curve.scalar = c.scalar;
            const std::vector<uint8_t> bytes = WriteThroughTransfer(written);
            InheritVelocityModule read(kMemParticles);
            if (reader == Reader::kTypeTree)
                ReadThroughTypeTree(read, tree, "Base", bytes);
            else
                ReadThroughTransfer(read, bytes);
            EXPECT_EQ(c.loadedMode, read.m_Mode) << c.mode << " " << ReaderName(reader);
            EXPECT_EQ(c.loadedScalar, read.m_Curve.scalar) << c.scalar << " " << ReaderName(reader);
        }

    EnsureEngineClassesNumbered();
    const ParticleModulePropertyBinding* binding = GetParticleModulePropertyBinding(kParticleBindingInheritVelocityModule);
    ASSERT_NE(nullptr, binding);
    ParticleModulePropertyBinding::EntryList entries{kMemTempAlloc};
    binding->RegisterProperties(entries);
    ASSERT_EQ(size_t(3), entries.size());
    ParticleSystem system(kMemParticles);
    // Index 1 is the scalar and index 2 the minimum scalar. Both have to be limited on the write
    // itself, with no Transfer in between.
    binding->SetFloatValue(system, 1, 250000.0f);
    EXPECT_EQ(100000.0f, binding->GetFloatValue(system, 1));
    binding->SetFloatValue(system, 2, -250000.0f);
    EXPECT_EQ(-100000.0f, system.GetModules().inheritVelocity.m_Curve.minScalar);
}
