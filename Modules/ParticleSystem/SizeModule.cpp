// The SizeModule's defaults, stored form, step, single-particle size and animated properties.
#include "Modules/ParticleSystem/SizeModule.h"

#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSizeKernels.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

// Scales the start size by a curve read at the particle's normalised age. Update works on groups
// of four and takes the time from the stored age percent, while GetCurrentSize derives it from the
// lifetimes of one record and multiplies into the sizes the caller passes. Both choose the axis
// curve through SizeCurveOfAxis. Transfer and the property binding load and change the same
// curves.
SizeModule::SizeModule(MemLabel label)
    : curve(label)
    , y(label)
    , z(label)
{
    Reset();
}

void SizeModule::Reset()
{
    enabled = 0;
    curve.Reset(kMinMaxCurveCurve, 1.0f);
    y.Reset(kMinMaxCurveCurve, 1.0f);
    z.Reset(kMinMaxCurveCurve, 1.0f);
    separateAxes = false;
}

// Field order is the stored order. The refresh after each curve keeps its polynomial forms in step
// with values just read.
template<class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
    curve.RefreshPolynomialForms();
    transfer.Transfer(y, "y");
    y.RefreshPolynomialForms();
    transfer.Transfer(z, "z");
    z.RefreshPolynomialForms();
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(SizeModule)

namespace
{
// Gives the kernel its curve times, four particles at a time: an age of 75 percent becomes 0.75.
// The aligned load needs ages + g on a 16-byte boundary, so g advances in fours.
struct AgeTimes
{
    const float* ages;
    __m128 operator()(size_t g) const { return _mm_mul_ps(_mm_load_ps(ages + g), _mm_set1_ps(0.01f)); }
};
} // namespace

// The source is the start size, so running the step twice gives the same result as running it
// once.
void SizeModule::Update(ParticleSystemParticles& particles, size_t first, size_t end) const
{
    if (!particles.usesSize || first >= end)
        return;
    // Comes before the data() calls below, as growth could leave their pointers stale.
    particles.ReserveWholeGroups(end);
    const AgeTimes times{particles.agePercent.data()};
    const int axes = particles.uses3DSize ? 3 : 1;
    for (int a = 0; a < axes; ++a)
        ScaleSizeAxis<true>(SizeCurveOfAxis(*this, a), particles.randomSeed.data(), kParticleRandomSize, particles.startSize[a].data(), particles.size[a].data(),
            first, end, times);
    // Makes streaming stores issued before this point visible ahead of later stores.
    _mm_sfence();
}

void SizeModule::GetCurrentSize(const ManagedParticle& particle, bool threeAxes, float size[3]) const
{
    // The test avoids dividing by a lifetime of 0, which reads the curve at 0. With a start of 4
    // and 1 remaining, t is 0.75.
    const float t = particle.startLifetime != 0.0f ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime : 0.0f;
    const int axes = threeAxes ? 3 : 1;
    for (int a = 0; a < axes; ++a)
        size[a] *= SizeFactor(SizeCurveOfAxis(*this, a), t, particle.randomSeed, kParticleRandomSize);
}

namespace
{
// Array position is the property index: 0 the switch, odd entries a scalar, the even ones after it
// the matching minScalar.
const char* const kSizePaths[] = {
    "SizeModule.enabled",
    "SizeModule.curve.scalar",
    "SizeModule.curve.minScalar",
    "SizeModule.y.scalar",
    "SizeModule.y.minScalar",
    "SizeModule.z.scalar",
    "SizeModule.z.minScalar",
};
constexpr int kSizePropertyCount = int(sizeof(kSizePaths) / sizeof(kSizePaths[0]));

class SizeModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override { RegisterPaths(entries, kSizePaths, kSizePropertyCount, 1u); }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        SizeModule& module = system.GetModules().size;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        // An index past the table also ends up here; the tests expect it to read 0.
        return GetCurvePairValue(SizeCurveOfPropertyIndex(module.curve, module.y, module.z, index), index);
    }

    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        SizeModule& module = system.GetModules().size;
        if (index == 0)
        {
            module.SetEnabled(FloatToBool(value));
            return;
        }
        SetCurvePairValue(SizeCurveOfPropertyIndex(module.curve, module.y, module.z, index), index, value);
    }
};

const SizeModuleBinding s_SizeModuleBinding;
const ParticleModulePropertyBindingRegistrar s_SizeModuleBindingRegistrar(kParticleBindingSizeModule, &s_SizeModuleBinding);
} // namespace

