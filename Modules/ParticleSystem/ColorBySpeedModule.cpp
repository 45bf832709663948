// The ColorBySpeedModule's defaults, stored form with its range clamp, colour passes and animated
// properties.
#include "Modules/ParticleSystem/ColorBySpeedModule.h"

#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleColorKernels.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <xmmintrin.h>

#include <cmath>

// Tints colours by how fast each particle moves: the length of velocity plus animated velocity is
// mapped through range to a gradient time, and the colour found there is multiplied into the
// caller's colour. ApplyToColorBuffer does this for a buffer in groups of four,
// EvaluateParticleColor does it for one record with scalar maths, and both read the same gradient
// and range. Loading and animated writes to the range both end in ClampRange, so neither leaves a
// negative end behind. The binding at the end gives animation access to the fields by index.
ColorBySpeedModule::ColorBySpeedModule(MemLabel label)
    : gradient(label)
{
    Reset();
}

void ColorBySpeedModule::Reset()
{
    enabled = 0;
    gradient.Reset(kMinMaxGradientOneGradient);
    range = Vector2f(0.0f, 1.0f);
}

// The ends are clamped one by one and never swapped, so (4, 1) stays reversed and gives faster
// particles earlier gradient times.
void ColorBySpeedModule::ClampRange()
{
    if (range.x < 0.0f)
        range.x = 0.0f;
    if (range.y < 0.0f)
        range.y = 0.0f;
}

template<class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range", kCompactValueFlag);
    // Must follow the range transfer, which would otherwise put a loaded negative value back over
    // the clamped one.
    ClampRange();
}

// The body of Transfer is visible only in this file, so the versions other files link against have
// to be instantiated here.
INSTANTIATE_PARTICLE_MODULE_TRANSFER(ColorBySpeedModule)

namespace
{
// Gradient times from the speeds of four particles: clamp(|velocity + animated velocity| * scale +
// offset, 0, 1), the squares added x, y, then z.
struct SpeedTimes
{
    const float* velocity[3];
    const float* animated[3];
    __m128 scale;
    __m128 offset;

    __m128 operator()(size_t g) const
    {
        const __m128 x = _mm_add_ps(_mm_loadu_ps(velocity[0] + g), _mm_loadu_ps(animated[0] + g));
        const __m128 y = _mm_add_ps(_mm_loadu_ps(velocity[1] + g), _mm_loadu_ps(animated[1] + g));
        const __m128 z = _mm_add_ps(_mm_loadu_ps(velocity[2] + g), _mm_loadu_ps(animated[2] + g));
        const __m128 speed = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
        // With range (2, 4), speed 3 gives time 0.5, while speed 1 gives -0.5 and is raised to 0.
        return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), _mm_add_ps(_mm_mul_ps(speed, scale), offset)));
    }
};
} // namespace

void ColorBySpeedModule::ApplyToColorBuffer(const ParticleSystemParticles& particles, ColorRGBA32* colors) const
{
    const size_t count = particles.GetParticleCount();
    // Rounds up to whole groups of four: 5 particles give 8, so colors needs room for 8 entries.
    const size_t groups = (count + 3) & ~size_t(3);
    if (groups == 0)
        return;
    alignas(16) BakedGradient tables[2];
    gradient.BuildFastGradients(tables);
    const Vector2f mapping = RangeToScaleOffset(range);
    SpeedTimes times;
    times.scale = _mm_set1_ps(mapping.x);
    times.offset = _mm_set1_ps(mapping.y);
    for (int c = 0; c < 3; ++c)
    {
        times.velocity[c] = particles.velocity[c].data();
        times.animated[c] = particles.animatedVelocity[c].data();
    }
    // Whole groups the arrays hold room for read them in place; a tail past their room reads a
    // copy of its particles.
    const size_t inPlace = groups <= particles.GetCapacity() ? groups : particles.GetCapacity() & ~size_t(3);
    ParticleColorKernels::ApplyGradientToColorBuffer(colors, inPlace, particles.randomSeed.data(), kParticleRandomColorBySpeed, gradient, tables, times);
    if (inPlace == groups)
        return;
    // With 5 particles and capacity 6, inPlace is 4 and only particle 4 is copied; lanes 1 to 3
    // stay zero and their results land in the padding entries of colors.
    alignas(16) float tail[6][4] = {};
    alignas(16) uint32_t tailSeeds[4] = {};
    for (size_t p = inPlace; p < count; ++p)
    {
        for (int c = 0; c < 3; ++c)
        {
            tail[c][p - inPlace] = particles.velocity[c][p];
            tail[3 + c][p - inPlace] = particles.animatedVelocity[c][p];
        }
        tailSeeds[p - inPlace] = particles.randomSeed[p];
    }
    // The copy keeps scale and offset; only the six array pointers change to the tail's.
    SpeedTimes tailTimes = times;
    for (int c = 0; c < 3; ++c)
    {
        tailTimes.velocity[c] = tail[c];
        tailTimes.animated[c] = tail[3 + c];
    }
    // One group is enough, because the capacity holds at least count particles and so inPlace is
    // exactly groups - 4.
    ParticleColorKernels::ApplyGradientToColorBuffer(colors + inPlace, 4, tailSeeds, kParticleRandomColorBySpeed, gradient, tables, tailTimes);
}

void ColorBySpeedModule::EvaluateParticleColor(const ManagedParticle& particle, ColorRGBA32& color) const
{
    const Vector2f mapping = RangeToScaleOffset(range);
    const Vector3f v = particle.velocity + particle.animatedVelocity;
    const float speed = std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
    const float scaled = speed * mapping.x + mapping.y;
    // A NaN fails both comparisons and becomes time 0.
    const float t = 1.0f < scaled ? 1.0f : (scaled > 0.0f ? scaled : 0.0f);
    // Uses the same seed offset as the buffer pass, so a particle draws the same random number in
    // both.
    const float r = ParticleRandom01(particle.randomSeed + kParticleRandomColorBySpeed);
    color = ParticleColorKernels::MultiplySingle(color, gradient.Evaluate(t, r));
}

namespace
{
// An entry's position is the index GetFloatValue and SetFloatValue receive: 0 the flag, 1 to 8 the
// colour channels, 9 and 10 the range. Reordering the paths alone would send animated values to
// the wrong field.
const char* const kColorBySpeedPaths[] = {
    "ColorBySpeedModule.enabled",
    "ColorBySpeedModule.gradient.minColor.r",
    "ColorBySpeedModule.gradient.minColor.g",
    "ColorBySpeedModule.gradient.minColor.b",
    "ColorBySpeedModule.gradient.minColor.a",
    "ColorBySpeedModule.gradient.maxColor.r",
    "ColorBySpeedModule.gradient.maxColor.g",
    "ColorBySpeedModule.gradient.maxColor.b",
    "ColorBySpeedModule.gradient.maxColor.a",
    "ColorBySpeedModule.range.x",
    "ColorBySpeedModule.range.y",
};
constexpr int kColorBySpeedPropertyCount = int(sizeof(kColorBySpeedPaths) / sizeof(kColorBySpeedPaths[0]));

class ColorBySpeedModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override { RegisterPaths(entries, kColorBySpeedPaths, kColorBySpeedPropertyCount, 1u); }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        ColorBySpeedModule& module = system.GetModules().colorBySpeed;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        if (index == 9)
            return module.range.x;
        if (index == 10)
            return module.range.y;
        const float* channel = GradientColorChannel(module.gradient, 1, index);
        // An index past the table, such as 11, finds no channel and reads as 0.
        return channel != nullptr ? *channel : 0.0f;
    }

    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        ColorBySpeedModule& module = system.GetModules().colorBySpeed;
        if (index == 0)
        {
            module.SetEnabled(FloatToBool(value));
            return;
        }
        if (index == 9 || index == 10)
        {
            (index == 9 ? module.range.x : module.range.y) = value;
            // An animated -1 is therefore read back as 0, the same rule as for loaded data.
            module.ClampRange();
            return;
        }
        if (float* channel = GradientColorChannel(module.gradient, 1, index))
            *channel = value;
    }
};

const ColorBySpeedModuleBinding s_ColorBySpeedModuleBinding;
const ParticleModulePropertyBindingRegistrar s_ColorBySpeedModuleBindingRegistrar(kParticleBindingColorBySpeedModule, &s_ColorBySpeedModuleBinding);
} // namespace
