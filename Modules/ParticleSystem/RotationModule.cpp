// The RotationModule's defaults, stored form, step, closed form over age and animated properties.
#include "Modules/ParticleSystem/RotationModule.h"

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRotationKernels.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/SegmentedPolynomial.h"
#include "Modules/ParticleSystem/TwoSegmentPolynomial.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

// Turns particles by curves over normalised age, in two independent ways. The step evaluates the
// curves at the current age and adds to angularVelocity, while the closed form adds the curves'
// integral up to that age straight to rotation, for particles that start part way through their
// life. Both use the same random offset, direction sign and axis choice, so a particle gets the
// same blend and direction from either. Transfer refreshes the polynomial forms that the closed
// form prefers, and the binding exposes the flag and scalars by their position in the path table.
RotationModule::RotationModule(MemLabel label)
    : x(label)
    , y(label)
    , curve(label)
{
    Reset();
}

void RotationModule::Reset()
{
    enabled = 0;
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    curve.Reset(kMinMaxCurveScalar, 0.7853982f);
    separateAxes = false;
}

template<class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    // Without the refresh a loaded curve could be evaluated through forms built from its former
    // keys.
    x.RefreshPolynomialForms();
    transfer.Transfer(y, "y");
    y.RefreshPolynomialForms();
    transfer.Transfer(curve, "curve");
    curve.RefreshPolynomialForms();
    // A reference remap has business with the curves above at most; the flag is plain data.
    if constexpr (!__is_same(TransferFunction, PPtrRemapTransfer))
    {
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
    }
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(RotationModule)

void RotationModule::UpdateAngularVelocity(ParticleSystemParticles& particles, float directionThreshold, size_t first, size_t end) const
{
    if (!particles.usesAngularVelocity || first >= end)
        return;
    // Ages are stored in percent and curves run over [0, 1]: 50 becomes 0.5.
    const float ageScale = 0.01f;
    const float* ages = particles.agePercent.data();
    // The kernel calls this with g, the index of a group's first particle. The aligned load needs
    // g to be a multiple of four, even when first lies inside a group.
    const auto times = [ages, ageScale](size_t g) { return _mm_mul_ps(_mm_load_ps(ages + g), _mm_set1_ps(ageScale)); };
    const __m128 threshold = _mm_set1_ps(directionThreshold);
    // The particles must carry the x and y arrays as well; otherwise only z turns, even with
    // separateAxes set.
    if (separateAxes && particles.uses3DRotation)
    {
        AddAngularVelocity(x, particles, particles.angularVelocity[0].data(), threshold, kParticleRandomRotation, first, end, times);
        AddAngularVelocity(y, particles, particles.angularVelocity[1].data(), threshold, kParticleRandomRotation, first, end, times);
    }
    AddAngularVelocity(curve, particles, particles.angularVelocity[2].data(), threshold, kParticleRandomRotation, first, end, times);
}

namespace
{
// How a curve's integral is computed, settled once per curve so that the particle loop only
// branches on the result.
enum RotationIntegralKind
{
    kRotationIntegralConstant,
    kRotationIntegralTwoConstants,
    kRotationIntegralTwoSegment,
    kRotationIntegralSegmented,
};

// rotation += Phi * sign * L for every particle, Phi the integral over normalised age of the curve.
void AddAgeIntegral(const MinMaxCurve& c, ParticleSystemParticles& particles, float* rotation, __m128 threshold)
{
    // The single constant is also the fallback for a state the switch doesn't name.
    RotationIntegralKind kind = kRotationIntegralConstant;
    TwoSegmentPolynomialPair two;
    SegmentedPolynomialPair segmented;
    switch (c.minMaxState)
    {
        case kMinMaxCurveRandomBetweenScalars: kind = kRotationIntegralTwoConstants; break;
        case kMinMaxCurveCurve:
        case kMinMaxCurveRandomBetweenCurves:
            // The two-segment form needs usable forms and each curve the mode reads; if one
            // condition fails, the segmented form is built instead.
            if (c.GetPolynomialFormsUsable() && c.maxCurve != nullptr && (!c.UsesMinCurve() || c.minCurve != nullptr))
            {
                kind = kRotationIntegralTwoSegment;
                // Initialize loads the curve's polynomials and Integrate prepares them for
                // EvaluateIntegral, so the order matters and both must precede the particle loop.
                two.Initialize(c);
                two.Integrate();
            }
            else
            {
                kind = kRotationIntegralSegmented;
                segmented.Initialize(c);
                segmented.Integrate();
            }
            break;
        default: break;
    }
    // Rounds up to whole groups: 5 particles give 8. The caller has reserved that room, since the
    // loop reads and writes the spare lanes too.
    const size_t groupsEnd = (particles.GetParticleCount() + 3) & ~size_t(3);
    for (size_t g = 0; g < groupsEnd; g += 4)
    {
        // The aligned stores below fault on arrays that are not on a 16-byte boundary.
        alignas(16) float lifetimes[4], signs[4], randoms[4];
        // Particles keep the inverse of their lifetime; the integral needs the lifetime itself.
        _mm_store_ps(lifetimes, LifetimeFromInverse4(_mm_load_ps(particles.invStartLifetime.data() + g)));
        _mm_store_ps(signs, RotationSign4(particles.randomSeed.data() + g, threshold));
        _mm_store_ps(randoms, ParticleRandom01x4(particles.randomSeed.data() + g, kParticleRandomRotation));
        for (size_t k = 0; k < 4; ++k)
        {
            const float t = particles.agePercent[g + k] * 0.01f;
            const float r = randoms[k];
            float phi;
            switch (kind)
            {
                // A constant integrates to itself times t. With constants 1 and 3, r = 0.25 and t
                // = 0.5, phi is 1.5 * 0.5 = 0.75.
                case kRotationIntegralTwoConstants: phi = (c.minScalar + (c.scalar - c.minScalar) * r) * t; break;
                case kRotationIntegralTwoSegment:
                {
                    // A particle's r doesn't change with age, so blending the two integrals equals
                    // integrating the blended curve.
                    const float lo = two.min.EvaluateIntegral(t), hi = two.max.EvaluateIntegral(t);
                    phi = lo + (hi - lo) * r;
                    break;
                }
                case kRotationIntegralSegmented:
                {
                    const float lo = segmented.min.EvaluateIntegral(t), hi = segmented.max.EvaluateIntegral(t);
                    phi = lo + (hi - lo) * r;
                    break;
                }
                default: phi = c.scalar * t; break;
            }
            // Phi is measured in lifetimes, so the start lifetime brings it to seconds: a constant
            // 2 at half of a 4 s life gives 1 * 4 = 4. The result is added, so a second call at
            // the same age would count the turn twice.
            rotation[g + k] += phi * signs[k] * lifetimes[k];
        }
    }
}
} // namespace

void RotationModule::IntegrateOverAge(ParticleSystemParticles& particles, float directionThreshold) const
{
    if (particles.GetParticleCount() == 0)
        return;
    // Has to come before the rotation pointers are taken, as it may move the arrays.
    particles.ReserveWholeGroups(particles.GetParticleCount());
    const __m128 threshold = _mm_set1_ps(directionThreshold);
    if (separateAxes && particles.uses3DRotation)
    {
        AddAgeIntegral(x, particles, particles.rotation[0].data(), threshold);
        AddAgeIntegral(y, particles, particles.rotation[1].data(), threshold);
    }
    AddAgeIntegral(curve, particles, particles.rotation[2].data(), threshold);
}

namespace
{
// Positions in this table are the indices the accessors receive: 0 for the flag, then a scalar and
// minScalar pair each for x, y and curve.
const char* const kRotationPaths[] = {
    "RotationModule.enabled",
    "RotationModule.x.scalar",
    "RotationModule.x.minScalar",
    "RotationModule.y.scalar",
    "RotationModule.y.minScalar",
    "RotationModule.curve.scalar",
    "RotationModule.curve.minScalar",
};
constexpr int kRotationPropertyCount = int(sizeof(kRotationPaths) / sizeof(kRotationPaths[0]));

class RotationModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override { RegisterPaths(entries, kRotationPaths, kRotationPropertyCount, 1u); }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        RotationModule& module = system.GetModules().rotation;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        // Index 5 is curve.scalar and 6 curve.minScalar; the helper picks the curve and then the
        // half of the pair from the same index.
        return GetCurvePairValue(RotationCurveOfIndex(module.x, module.y, module.curve, index), index);
    }

    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        RotationModule& module = system.GetModules().rotation;
        if (index == 0)
        {
            module.SetEnabled(FloatToBool(value));
            return;
        }
        SetCurvePairValue(RotationCurveOfIndex(module.x, module.y, module.curve, index), index, value);
    }
};

const RotationModuleBinding s_RotationModuleBinding;
// Defined after the binding so that the binding is constructed first.
const ParticleModulePropertyBindingRegistrar s_RotationModuleBindingRegistrar(kParticleBindingRotationModule, &s_RotationModuleBinding);
} // namespace
