// The ColorModule's defaults, stored form, colour passes and animated properties.
#include "Modules/ParticleSystem/ColorModule.h"

#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleColorKernels.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <xmmintrin.h>

// Tints colours by a particle's age: the used part of its lifetime is the gradient time, and the
// colour found there is multiplied into the caller's colour. ApplyToColorBuffer takes the age from
// the stored percentage and works in groups of four, while EvaluateParticleColor works it out from
// one record's start and remaining lifetimes. Both write only to the caller's colours. The binding
// lets animation read and write the enabled flag and the gradient's min and max colours by index.
ColorModule::ColorModule(MemLabel label)
    : gradient(label)
{
    Reset();
}

void ColorModule::Reset()
{
    enabled = 0;
    gradient.Reset(kMinMaxGradientOneGradient);
}

template<class TransferFunction>
void ColorModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    // The untaken branch is dropped for each instantiation, so a transfer type needs BeginField
    // and EndField only if it is the type tree reader.
    if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
    {
        // A stored "gradient" of any type name is read as the gradient.
        if (transfer.BeginField("gradient", MinMaxGradient::GetTypeString(), nullptr, true) == TypeTreeReadTransfer::kFieldNotStored)
            return;
        gradient.Transfer(transfer);
        transfer.EndField();
    }
    else
        transfer.Transfer(gradient, "gradient");
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(ColorModule)

void ColorModule::ApplyToColorBuffer(const ParticleSystemParticles& particles, ColorRGBA32* colors) const
{
    const size_t count = particles.GetParticleCount();
    const size_t groups = (count + 3) & ~size_t(3);
    if (groups == 0)
        return;
    alignas(16) BakedGradient tables[2];
    gradient.BuildFastGradients(tables);
    // Turns the stored percentage into a gradient time, 50 into 0.5.
    const __m128 ageScale = _mm_set1_ps(0.01f);
    // Whole groups the arrays hold room for read them in place; a tail past their room reads a
    // copy of its particles.
    const size_t inPlace = groups <= particles.GetCapacity() ? groups : particles.GetCapacity() & ~size_t(3);
    const float* ages = particles.agePercent.data();
    ParticleColorKernels::ApplyGradientToColorBuffer(colors, inPlace, particles.randomSeed.data(), kParticleRandomColor, gradient, tables,
        [ages, ageScale](size_t g) { return _mm_mul_ps(_mm_loadu_ps(ages + g), ageScale); });
    if (inPlace == groups)
        return;
    alignas(16) float tailAges[4] = {};
    alignas(16) uint32_t tailSeeds[4] = {};
    // Reached only when the last group crosses the capacity: 7 particles with capacity 7 give
    // inPlace 4, so particles 4 to 6 fill lanes 0 to 2.
    for (size_t p = inPlace; p < count; ++p)
    {
        tailAges[p - inPlace] = ages[p];
        tailSeeds[p - inPlace] = particles.randomSeed[p];
    }
    // There is a single group, so the time function ignores its index; the aligned load relies on
    // tailAges being alignas(16).
    ParticleColorKernels::ApplyGradientToColorBuffer(colors + inPlace, 4, tailSeeds, kParticleRandomColor, gradient, tables,
        [&tailAges, ageScale](size_t) { return _mm_mul_ps(_mm_load_ps(tailAges), ageScale); });
}

void ColorModule::EvaluateParticleColor(const ManagedParticle& particle, ColorRGBA32& color) const
{
    // A start lifetime of 0 would divide by zero, so it takes time 0. A start of 4 with 3 left
    // gives 0.25.
    const float t = particle.startLifetime != 0.0f ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime : 0.0f;
    const float r = ParticleRandom01(particle.randomSeed + kParticleRandomColor);
    // This multiply is not the buffer's rounding one, so results can differ by a step: 140 times
    // 10 gives 6 here and 5 in the buffer.
    color = ParticleColorKernels::MultiplySingle(color, gradient.Evaluate(t, r));
}

namespace
{
// Positions are the indices used below: 0 is the flag, 1 to 4 the min colour and 5 to 8 the max
// colour, so the order has to stay in step with both accessors.
const char* const kColorPaths[] = {
    "ColorModule.enabled",
    "ColorModule.gradient.minColor.r",
    "ColorModule.gradient.minColor.g",
    "ColorModule.gradient.minColor.b",
    "ColorModule.gradient.minColor.a",
    "ColorModule.gradient.maxColor.r",
    "ColorModule.gradient.maxColor.g",
    "ColorModule.gradient.maxColor.b",
    "ColorModule.gradient.maxColor.a",
};
constexpr int kColorPropertyCount = int(sizeof(kColorPaths) / sizeof(kColorPaths[0]));

class ColorModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override { RegisterPaths(entries, kColorPaths, kColorPropertyCount, 1u); }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        ColorModule& module = system.GetModules().color;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        const float* channel = GradientColorChannel(module.gradient, 1, index);
        return channel != nullptr ? *channel : 0.0f;
    }

    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        ColorModule& module = system.GetModules().color;
        if (index == 0)
        {
            module.SetEnabled(FloatToBool(value));
            return;
        }
        // Stored unclamped: the 8-bit conversion clamps when the colour is used.
        if (float* channel = GradientColorChannel(module.gradient, 1, index))
            *channel = value;
    }
};

const ColorModuleBinding s_ColorModuleBinding;
const ParticleModulePropertyBindingRegistrar s_ColorModuleBindingRegistrar(kParticleBindingColorModule, &s_ColorModuleBinding);
} // namespace
