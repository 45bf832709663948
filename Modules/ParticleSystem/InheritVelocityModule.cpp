// The InheritVelocityModule's defaults, stored form with its normalisation, per-frame kernels and
// animated properties.
#include "Modules/ParticleSystem/InheritVelocityModule.h"

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace
{
// Adds a share of an emitter velocity to the particles' animatedVelocity while the system
// simulates in world space. Update drops the cases with no per-frame work, RunInheritVelocity then
// picks the kernel for the curve's evaluation kind, and the kernel handles four particles at a
// time. Transfer and the animated curve writes both end in ClampCurve, so stored and animated
// curve values meet the same limits. The kernels add to what animatedVelocity already holds, so it
// has to be zeroed earlier in the frame, as InitialModule::Update does.
constexpr float kInheritLimit = 100000.0f;

inline float ClampInherit(float value)
{
    // A NaN takes the lower limit.
    if (!(value >= -kInheritLimit))
        return -kInheritLimit;
    // NaN has to be caught before this test: it would fail the comparison and be returned
    // unchanged. Positive infinity ends at 100000.
    return value > kInheritLimit ? kInheritLimit : value;
}
} // namespace

InheritVelocityModule::InheritVelocityModule(MemLabel label)
    : m_Curve(label)
{
    Reset();
}

void InheritVelocityModule::Reset()
{
    enabled = 0;
    m_Mode = kInheritVelocityInitial;
    m_Curve.Reset(kMinMaxCurveScalar, 0.0f);
}

void InheritVelocityModule::ClampCurve()
{
    // The scalar is limited before the rebuild, so the polynomial forms are refreshed from a curve
    // whose scalar is already in range.
    m_Curve.scalar = ClampInherit(m_Curve.scalar);
    m_Curve.RefreshPolynomialForms();
    m_Curve.minScalar = ClampInherit(m_Curve.minScalar);
}

template<class TransferFunction>
void InheritVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    // Unknown modes fold to the nearest known one: a stored 5 becomes 1 and a stored -1 becomes 0.
    // Update can then treat the mode as one of two.
    m_Mode = m_Mode < 0 ? kInheritVelocityInitial : (m_Mode >= 2 ? kInheritVelocityCurrent : m_Mode);
    transfer.Transfer(m_Curve, "m_Curve");
    ClampCurve();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(InheritVelocityModule)

namespace
{
template<MinMaxCurveEvaluationKind kKind, bool kCurrent>
void RunInheritVelocityKernel(const MinMaxCurveEvaluator& share, const Vector3f& emitterVelocity, ParticleSystemParticles& p, size_t first, size_t end)
{
    const __m128 ageScale = _mm_set1_ps(0.01f);
    const __m128 current[3] = {_mm_set1_ps(emitterVelocity.x), _mm_set1_ps(emitterVelocity.y), _mm_set1_ps(emitterVelocity.z)};
    const bool random = kKind == kMinMaxEvaluateRandomBetweenScalars || kKind == kMinMaxEvaluateRandomBetweenCurveForms ||
        kKind == kMinMaxEvaluateRandomBetweenCurveKeys;
    // Rounds down to a group start because the loads and stores are aligned. With first 0 and end
    // 6 the groups at 0 and 4 run, so lanes 6 and 7 are written as well and the arrays must have
    // room for them. Two ranges that split one group would add to its particles twice.
    for (size_t g = first & ~size_t(3); g < end; g += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_load_ps(p.agePercent.data() + g), ageScale);
        // The draw comes from the particle's own seed, so a particle keeps its place between the
        // two bounds from frame to frame.
        const __m128 r = random ? ParticleRandom01x4(p.randomSeed.data() + g, kParticleRandomInheritVelocity) : _mm_setzero_ps();
        const __m128 k = share.Evaluate4<kKind>(t, r);
        for (int c = 0; c < 3; ++c)
        {
            // kCurrent is a compile-time constant: Current mode does not touch initialVelocity and
            // works when that array is not in use.
            const __m128 v = kCurrent ? current[c] : _mm_load_ps(p.initialVelocity[c].data() + g);
            float* out = p.animatedVelocity[c].data() + g;
            _mm_store_ps(out, _mm_add_ps(_mm_load_ps(out), _mm_mul_ps(k, v)));
        }
    }
}

template<bool kCurrent>
void RunInheritVelocity(const MinMaxCurveEvaluator& share, const Vector3f& velocity, ParticleSystemParticles& p, size_t first, size_t end)
{
    switch (share.kind)
    {
        case kMinMaxEvaluateRandomBetweenScalars: RunInheritVelocityKernel<kMinMaxEvaluateRandomBetweenScalars, kCurrent>(share, velocity, p, first, end); break;
        case kMinMaxEvaluateCurveForm: RunInheritVelocityKernel<kMinMaxEvaluateCurveForm, kCurrent>(share, velocity, p, first, end); break;
        case kMinMaxEvaluateRandomBetweenCurveForms: RunInheritVelocityKernel<kMinMaxEvaluateRandomBetweenCurveForms, kCurrent>(share, velocity, p, first, end); break;
        case kMinMaxEvaluateCurveKeys: RunInheritVelocityKernel<kMinMaxEvaluateCurveKeys, kCurrent>(share, velocity, p, first, end); break;
        case kMinMaxEvaluateRandomBetweenCurveKeys: RunInheritVelocityKernel<kMinMaxEvaluateRandomBetweenCurveKeys, kCurrent>(share, velocity, p, first, end); break;
        // A kind without a case of its own is evaluated as a single constant.
        default: RunInheritVelocityKernel<kMinMaxEvaluateScalar, kCurrent>(share, velocity, p, first, end); break;
    }
}
} // namespace

void InheritVelocityModule::Update(const ParticleSystemMainState& main, const ParticleSystemRuntimeState& state, ParticleSystemParticles& particles,
    size_t first, size_t end) const
{
    if (LoadMainSetting(main.moveWithTransform) != kParticleSimulationSpaceWorld)
        return;
    const bool curveMode = m_Curve.minMaxState == kMinMaxCurveCurve || m_Curve.minMaxState == kMinMaxCurveRandomBetweenCurves;
    // A constant share in Initial mode is added to velocity at birth; adding it here as well would
    // count it twice.
    if (m_Mode == kInheritVelocityInitial && !curveMode)
        return;
    const size_t count = particles.GetParticleCount();
    end = end < count ? end : count;
    const MinMaxCurveEvaluator share(m_Curve);
    // Initial mode needs the velocities recorded at birth, so particles without that array get
    // nothing.
    if (m_Mode == kInheritVelocityCurrent)
        RunInheritVelocity<true>(share, state.emitterVelocity, particles, first, end);
    else if (particles.usesInitialVelocity)
        RunInheritVelocity<false>(share, state.emitterVelocity, particles, first, end);
}

namespace
{
const char* const kInheritVelocityPaths[] = {
    "InheritVelocityModule.enabled",
    "InheritVelocityModule.m_Curve.scalar",
    "InheritVelocityModule.m_Curve.minScalar",
};

class InheritVelocityModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override { RegisterPaths(entries, kInheritVelocityPaths, 3, 1u); }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        InheritVelocityModule& module = system.GetModules().inheritVelocity;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        return index <= 2 ? GetCurvePairValue(&module.m_Curve, index) : 0.0f;
    }

    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        InheritVelocityModule& module = system.GetModules().inheritVelocity;
        if (index == 0)
        {
            module.SetEnabled(FloatToBool(value));
            return;
        }
        if (index > 2)
            return;
        SetCurvePairValue(&module.m_Curve, index, value);
        // Clamped after each animated curve write, so a written 250000 reads back as 100000.
        module.ClampCurve();
    }
};

const InheritVelocityModuleBinding s_InheritVelocityModuleBinding;
// Takes the binding's address, so the binding is defined first and is constructed first.
const ParticleModulePropertyBindingRegistrar s_InheritVelocityModuleBindingRegistrar(kParticleBindingInheritVelocityModule, &s_InheritVelocityModuleBinding);
} // namespace
