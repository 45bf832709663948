// The SizeBySpeedModule's defaults, stored form with its range clamp, step, single-particle size
// and animated properties.
#include "Modules/ParticleSystem/SizeBySpeedModule.h"

#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSizeKernels.h"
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

#include <cmath>

// Scales particle size by a curve read at the particle's speed. Update does it for a range of
// particles in SIMD groups and GetCurrentSize for one record; both turn speed into a curve time
// through RangeToScaleOffset and pick the axis curve through SizeCurveOfAxis. Transfer and the
// property binding at the end are the two ways in for outside values, and both pass the range
// through ClampRange.
SizeBySpeedModule::SizeBySpeedModule(MemLabel label)
    : curve(label)
    , y(label)
    , z(label)
{
    Reset();
}

void SizeBySpeedModule::Reset()
{
    enabled = 0;
    curve.Reset(kMinMaxCurveCurve, 1.0f);
    y.Reset(kMinMaxCurveCurve, 1.0f);
    z.Reset(kMinMaxCurveCurve, 1.0f);
    range = Vector2f(0.0f, 1.0f);
    separateAxes = false;
}

// The ends are clamped separately and not put in order: {-2, -5} becomes {0, 0}, while {3, 1}
// stays as it is.
void SizeBySpeedModule::ClampRange()
{
    if (range.x < 0.0f)
        range.x = 0.0f;
    if (range.y < 0.0f)
        range.y = 0.0f;
}

// The call order is the stored layout, so moving a line changes the data format. Each curve is
// refreshed right after its transfer because a read may have replaced the values its polynomial
// forms derive from.
template<class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
    curve.RefreshPolynomialForms();
    transfer.Transfer(y, "y");
    y.RefreshPolynomialForms();
    transfer.Transfer(z, "z");
    z.RefreshPolynomialForms();
    transfer.Transfer(range, "range", kCompactValueFlag);
    // Runs after the transfer in both directions: writing {-1, 4} stores -1 and 4, then leaves {0,
    // 4} in memory.
    ClampRange();
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(SizeBySpeedModule)

void SizeBySpeedModule::Update(ParticleSystemParticles& particles, size_t first, size_t end, bool sizeAlreadyWritten) const
{
    if (!particles.usesSize || first >= end)
        return;
    // Must come before the data() pointers are taken, since growing the arrays may move them. The
    // kernel fills the last group of four: end 5 touches slots up to 7.
    particles.ReserveWholeGroups(end);
    const Vector2f mapping = RangeToScaleOffset(range);
    const ParticleSpeedTimes times{&particles, _mm_set1_ps(mapping.x), _mm_set1_ps(mapping.y)};
    const int axes = particles.uses3DSize ? 3 : 1;
    for (int a = 0; a < axes; ++a)
    {
        // Reading the current size lets this factor multiply the earlier one; reading the start
        // size keeps the factor from compounding from step to step.
        const float* source = sizeAlreadyWritten ? particles.size[a].data() : particles.startSize[a].data();
        ScaleSizeAxis<false>(SizeCurveOfAxis(*this, a), particles.randomSeed.data(), kParticleRandomSizeBySpeed, source, particles.size[a].data(), first, end,
            times);
    }
}

void SizeBySpeedModule::GetCurrentSize(const ManagedParticle& particle, bool threeAxes, float size[3]) const
{
    const Vector3f v = particle.velocity + particle.animatedVelocity;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const Vector2f mapping = RangeToScaleOffset(range);
    float t = speed * mapping.x + mapping.y;
    // A NaN time fails the comparison and becomes 0. With the range {2, 2}, speed 2.25 gives 0.5
    // and speed 7 gives 10, cut to 1.
    t = t > 0.0f ? t : 0.0f;
    t = t < 1.0f ? t : 1.0f;
    const int axes = threeAxes ? 3 : 1;
    for (int a = 0; a < axes; ++a)
        size[a] *= SizeFactor(SizeCurveOfAxis(*this, a), t, particle.randomSeed, kParticleRandomSizeBySpeed);
}

namespace
{
// The position here is the property index used below: 0 is the switch, 1 to 6 are scalar and
// minScalar pairs, 7 and 8 the range ends.
const char* const kSizeBySpeedPaths[] = {
    "SizeBySpeedModule.enabled",
    "SizeBySpeedModule.curve.scalar",
    "SizeBySpeedModule.curve.minScalar",
    "SizeBySpeedModule.y.scalar",
    "SizeBySpeedModule.y.minScalar",
    "SizeBySpeedModule.z.scalar",
    "SizeBySpeedModule.z.minScalar",
    "SizeBySpeedModule.range.x",
    "SizeBySpeedModule.range.y",
};
constexpr int kSizeBySpeedPropertyCount = int(sizeof(kSizeBySpeedPaths) / sizeof(kSizeBySpeedPaths[0]));
// Has to follow the position of the range paths above; a path inserted before them shifts both
// constants.
constexpr int kSizeBySpeedRangeX = 7;
constexpr int kSizeBySpeedRangeY = 8;

class SizeBySpeedModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override { RegisterPaths(entries, kSizeBySpeedPaths, kSizeBySpeedPropertyCount, 1u); }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        SizeBySpeedModule& module = system.GetModules().sizeBySpeed;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        if (index == kSizeBySpeedRangeX)
            return module.range.x;
        if (index == kSizeBySpeedRangeY)
            return module.range.y;
        return GetCurvePairValue(SizeCurveOfPropertyIndex(module.curve, module.y, module.z, index), index);
    }

    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        SizeBySpeedModule& module = system.GetModules().sizeBySpeed;
        if (index == 0)
        {
            module.SetEnabled(FloatToBool(value));
            return;
        }
        // Clamped at once, so an animated -1 reads back as 0 and Update never sees it.
        if (index == kSizeBySpeedRangeX || index == kSizeBySpeedRangeY)
        {
            (index == kSizeBySpeedRangeX ? module.range.x : module.range.y) = value;
            module.ClampRange();
            return;
        }
        SetCurvePairValue(SizeCurveOfPropertyIndex(module.curve, module.y, module.z, index), index, value);
    }
};

// Static storage keeps the address given to the registrar valid for the whole run.
const SizeBySpeedModuleBinding s_SizeBySpeedModuleBinding;
const ParticleModulePropertyBindingRegistrar s_SizeBySpeedModuleBindingRegistrar(kParticleBindingSizeBySpeedModule, &s_SizeBySpeedModuleBinding);
} // namespace
