// The RotationBySpeedModule's defaults, stored form with its range clamp, step and animated
// properties.
#include "Modules/ParticleSystem/RotationBySpeedModule.h"

#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRotationKernels.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

// Adds to each particle's angular velocity an amount looked up by its speed. The step reduces
// range to a scale and offset, the kernel maps speed to curve time with them, evaluates the curves
// and adds the results with the particle's direction sign. Stored data and animation can both
// change range, so both paths end in ClampRange before the step reads it. The binding reaches the
// same fields by index, the index being a position in the path table.
RotationBySpeedModule::RotationBySpeedModule(MemLabel label)
    : x(label)
    , y(label)
    , curve(label)
{
    Reset();
}

void RotationBySpeedModule::Reset()
{
    enabled = 0;
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    curve.Reset(kMinMaxCurveScalar, 0.7853982f);
    separateAxes = false;
    range = Vector2f(0.0f, 1.0f);
}

void RotationBySpeedModule::ClampRange()
{
    // The ends are clamped separately and their order is left alone: (-3, 2) becomes (0, 2), while
    // (4, 2) stays and maps rising speed to falling curve time.
    if (range.x < 0.0f)
        range.x = 0.0f;
    if (range.y < 0.0f)
        range.y = 0.0f;
}

template<class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    // The polynomial forms follow from the curve, so they are refreshed right after a transfer
    // that may have replaced it.
    x.RefreshPolynomialForms();
    transfer.Transfer(y, "y");
    y.RefreshPolynomialForms();
    transfer.Transfer(curve, "curve");
    curve.RefreshPolynomialForms();
    // The flag and the range hold no object references, so a reference remap passes them by.
    if constexpr (!__is_same(TransferFunction, PPtrRemapTransfer))
    {
        transfer.Transfer(separateAxes, "separateAxes");
        // Padding after the one-byte flag is part of the stored layout; reading and writing share
        // this code and so stay in step.
        transfer.Align();
        transfer.Transfer(range, "range", kCompactValueFlag);
    }
    ClampRange();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(RotationBySpeedModule)

void RotationBySpeedModule::UpdateAngularVelocity(ParticleSystemParticles& particles, float directionThreshold, size_t first, size_t end) const
{
    if (!particles.usesAngularVelocity || first >= end)
        return;
    // The kernel works on groups of four, so an end of 13 needs room for 16. This comes before the
    // data() pointers are taken, because a reallocation afterwards would leave them dangling.
    particles.ReserveWholeGroups(end);
    // Range (2, 4) gives scale 0.5 and offset -1, so speed 3 lands at curve time 0.5.
    const Vector2f mapping = RangeToScaleOffset(range);
    const ParticleSpeedTimes times{&particles, _mm_set1_ps(mapping.x), _mm_set1_ps(mapping.y)};
    const __m128 threshold = _mm_set1_ps(directionThreshold);
    if (separateAxes && particles.uses3DRotation)
    {
        // The axes share one random offset, so a particle blends between its minimum and maximum
        // by the same fraction on each axis.
        AddAngularVelocity(x, particles, particles.angularVelocity[0].data(), threshold, kParticleRandomRotationBySpeed, first, end, times);
        AddAngularVelocity(y, particles, particles.angularVelocity[1].data(), threshold, kParticleRandomRotationBySpeed, first, end, times);
    }
    AddAngularVelocity(curve, particles, particles.angularVelocity[2].data(), threshold, kParticleRandomRotationBySpeed, first, end, times);
}

namespace
{
// The order is a contract with the accessors below: 0 is the flag, 1 to 6 the scalar pairs, 7 and
// 8 the range ends. A new path in the middle would shift the indices they test.
const char* const kRotationBySpeedPaths[] = {
    "RotationBySpeedModule.enabled",
    "RotationBySpeedModule.x.scalar",
    "RotationBySpeedModule.x.minScalar",
    "RotationBySpeedModule.y.scalar",
    "RotationBySpeedModule.y.minScalar",
    "RotationBySpeedModule.curve.scalar",
    "RotationBySpeedModule.curve.minScalar",
    "RotationBySpeedModule.range.x",
    "RotationBySpeedModule.range.y",
};
constexpr int kRotationBySpeedPropertyCount = int(sizeof(kRotationBySpeedPaths) / sizeof(kRotationBySpeedPaths[0]));

class RotationBySpeedModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override { RegisterPaths(entries, kRotationBySpeedPaths, kRotationBySpeedPropertyCount, 1u); }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        RotationBySpeedModule& module = system.GetModules().rotationBySpeed;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        if (index == 7)
            return module.range.x;
        if (index == 8)
            return module.range.y;
        // Besides 1 to 6, an index past the table also arrives here; the tests expect it to read
        // 0.
        return GetCurvePairValue(RotationCurveOfIndex(module.x, module.y, module.curve, index), index);
    }

    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        RotationBySpeedModule& module = system.GetModules().rotationBySpeed;
        if (index == 0)
        {
            module.SetEnabled(FloatToBool(value));
            return;
        }
        if (index == 7 || index == 8)
        {
            (index == 7 ? module.range.x : module.range.y) = value;
            // A second wait, harmless: the table has already completed the pending update.
            ParticleSystem::WaitForPendingUpdate(system, true);
            // A written -1 therefore reads back as 0.
            module.ClampRange();
            return;
        }
        SetCurvePairValue(RotationCurveOfIndex(module.x, module.y, module.curve, index), index, value);
    }
};

const RotationBySpeedModuleBinding s_RotationBySpeedModuleBinding;
// Objects in one source file are constructed in order of definition, so the binding exists before
// its address is registered.
const ParticleModulePropertyBindingRegistrar s_RotationBySpeedModuleBindingRegistrar(kParticleBindingRotationBySpeedModule, &s_RotationBySpeedModuleBinding);
} // namespace
