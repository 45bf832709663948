// The CustomDataModule's defaults, stored form, animated properties and per-particle update.
#include "Modules/ParticleSystem/CustomDataModule.h"

#include "Modules/ParticleSystem/MinMaxCurveEvaluation.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdio>

// Fills up to two streams of four floats per particle from curves or gradients, and lets the same
// settings be stored and animated. Update decides for each stream: a vector stream goes component
// by component through an evaluator loop over the given range, a colour stream goes through the
// gradient code over all live particles. Both work in groups of four on aligned arrays and end
// with a fence after their streaming stores. Random draws come from the particle's seed plus a
// fixed word, so nothing is kept between updates. Transfer must run its clamps and rebuild the
// curve forms before Update uses loaded values, and the binding reaches the fields by their place
// in one path table.
CustomDataModule::CustomDataModule(MemLabel label)
    : color{MinMaxGradient(label), MinMaxGradient(label)}
    , vector{{MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)},
          {MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)}}
{
    Reset();
}

void CustomDataModule::Reset()
{
    enabled = 0;
    for (int s = 0; s < kCustomDataStreams; ++s)
    {
        mode[s] = kCustomDataDisabled;
        vectorComponentCount[s] = kCustomDataComponents;
        // The one-colour mode reads only maxColor, but both colours are made white so that a later
        // switch to two colours starts from known values.
        color[s].Reset(kMinMaxGradientOneColor);
        color[s].minColor = ColorRGBAf(1, 1, 1, 1);
        color[s].maxColor = ColorRGBAf(1, 1, 1, 1);
        for (MinMaxCurve& curve : vector[s])
            curve.Reset(kMinMaxCurveScalar, 0.0f);
    }
}

// The order of the calls is the field order of the stored form and the type tree, so moving one
// changes the data layout. The clamps act on the members themselves, so they hold when writing as
// well as when reading.
template<class TransferFunction>
void CustomDataModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    for (int s = 0; s < kCustomDataStreams; ++s)
    {
        // The longest name, "vectorComponentCount" with its digit, takes 22 bytes with the
        // terminator.
        char name[32];
        std::snprintf(name, sizeof(name), "mode%d", s);
        transfer.Transfer(mode[s], name);
        // A stored 3 becomes the colour mode and a stored -5 becomes disabled.
        mode[s] = mode[s] < kCustomDataDisabled ? kCustomDataDisabled : (mode[s] > kCustomDataColor ? kCustomDataColor : mode[s]);
        std::snprintf(name, sizeof(name), "vectorComponentCount%d", s);
        transfer.Transfer(vectorComponentCount[s], name);
        int32_t& components = vectorComponentCount[s];
        // Limits the count to 1..4: a stored 0 gives 1, and 17 gives 4.
        components = components < 1 ? 1 : (components > kCustomDataComponents ? kCustomDataComponents : components);
        std::snprintf(name, sizeof(name), "color%d", s);
        transfer.Transfer(color[s], name);
        for (int c = 0; c < kCustomDataComponents; ++c)
        {
            std::snprintf(name, sizeof(name), "vector%d_%d", s, c);
            transfer.Transfer(vector[s][c], name);
            // The polynomial forms are derived from the curve and are not fields of this list, so
            // they have to be rebuilt once the curve's own data is in.
            vector[s][c].RefreshPolynomialForms();
        }
    }
}

INSTANTIATE_PARTICLE_MODULE_TRANSFER(CustomDataModule)

namespace
{
// The kind is a template argument, so the loop holds no run-time choice between curve kinds. first
// must be a multiple of 4, because the aligned load and the streaming store need 16-byte
// addresses. The last group is written whole, so the arrays must reach up to the next multiple of
// 4 after end.
template<MinMaxCurveEvaluationKind kKind>
void WriteVectorComponent(const MinMaxCurveEvaluator& evaluator, float* out, const float* age, const uint32_t* seeds, uint32_t offset, size_t first,
    size_t end)
{
    // Ages are stored as 0 to 100, while curves take 0 to 1: an age of 45 is evaluated at 0.45.
    const __m128 percent = _mm_set1_ps(0.01f);
    for (size_t g = first; g < end; g += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_load_ps(age + g), percent);
        __m128 r = _mm_setzero_ps();
        // Only the kinds that mix two values need a draw; for the others r stays 0 and the seeds
        // are not read.
        if constexpr (kKind == kMinMaxEvaluateRandomBetweenScalars || kKind == kMinMaxEvaluateRandomBetweenCurveForms ||
                      kKind == kMinMaxEvaluateRandomBetweenCurveKeys)
            r = ParticleRandom01x4(seeds + g, offset);
        _mm_stream_ps(out + g, evaluator.Evaluate4<kKind>(t, r));
    }
    // Streaming stores are weakly ordered, so the fence makes them visible before any store that
    // follows, such as one that tells another thread the work is done.
    _mm_sfence();
}

// One channel of a gradient at key time tau (0..65535): 1 with fewer than two keys, else the blend
// between the keys around it, or in fixed mode the first key not before it.
float GradientChannel(const float* times, const float* values, int n, bool fixed, float tau)
{
    if (n < 2)
        return 1.0f;
    // Times outside the keys take the value of the nearest end key. With this order of operands a
    // NaN fails the comparison and becomes the first key's time.
    float clamped = tau > times[0] ? tau : times[0];
    clamped = clamped < times[n - 1] ? clamped : times[n - 1];
    if (fixed)
    {
        // With keys at 0 and 65535, tau 0 gives the first value and anything above it the second,
        // so a key's colour covers the span that ends at the key.
        for (int k = 0; k < n; ++k)
            if (clamped <= times[k])
                return values[k];
        return values[n - 1];
    }
    int k = 1;
    // Stopping at n - 1 keeps k a real key, and starting at 1 keeps k - 1 one too.
    while (k < n - 1 && clamped > times[k])
        ++k;
    const float width = times[k] - times[k - 1];
    // The floor on the width avoids a division by zero when two keys share a time. For keys at 0
    // and 65535, tau 16383.75 gives f = 0.25.
    float f = (clamped - times[k - 1]) / (width > 0.000001f ? width : 0.000001f);
    f = f < 1.0f ? f : 1.0f;
    return values[k - 1] + (values[k] - values[k - 1]) * f;
}

ColorRGBAf EvaluateGradientKeys(const Gradient* gradient, float tau)
{
    if (gradient == nullptr)
        return ColorRGBAf(1, 1, 1, 1);
    // The counts are limited to the size of the local arrays, since GradientChannel trusts the n
    // it gets.
    const int colorKeys = gradient->m_NumColorKeys < Gradient::kMaxKeys ? gradient->m_NumColorKeys : Gradient::kMaxKeys;
    const int alphaKeys = gradient->m_NumAlphaKeys < Gradient::kMaxKeys ? gradient->m_NumAlphaKeys : Gradient::kMaxKeys;
    const bool fixed = gradient->m_Mode != 0;
    float colorTimes[Gradient::kMaxKeys], alphaTimes[Gradient::kMaxKeys];
    float channels[4][Gradient::kMaxKeys];
    // All slots are copied, used or not, into one array per channel, so that one function can
    // serve colour and alpha; it reads only the first n of them.
    for (int k = 0; k < Gradient::kMaxKeys; ++k)
    {
        colorTimes[k] = float(gradient->m_ColorTimes[k]);
        alphaTimes[k] = float(gradient->m_AlphaTimes[k]);
        channels[0][k] = gradient->m_Keys[k].r;
        channels[1][k] = gradient->m_Keys[k].g;
        channels[2][k] = gradient->m_Keys[k].b;
        channels[3][k] = gradient->m_Keys[k].a;
    }
    // Red, green and blue share the colour keys' times and count, while alpha has its own. A
    // gradient with one colour key and two alpha keys is therefore white with a blended alpha.
    return ColorRGBAf(GradientChannel(colorTimes, channels[0], colorKeys, fixed, tau), GradientChannel(colorTimes, channels[1], colorKeys, fixed, tau),
        GradientChannel(colorTimes, channels[2], colorKeys, fixed, tau), GradientChannel(alphaTimes, channels[3], alphaKeys, fixed, tau));
}

ColorRGBAf Lerp(const ColorRGBAf& a, const ColorRGBAf& b, float r)
{
    return ColorRGBAf(a.r + (b.r - a.r) * r, a.g + (b.g - a.g) * r, a.b + (b.b - a.b) * r, a.a + (b.a - a.a) * r);
}
} // namespace

void CustomDataModule::UpdateVectorComponent(const MinMaxCurve& curve, ParticleSystemParticles& particles, int stream, int component, size_t first,
    size_t end) const
{
    // The evaluator is built once for the whole range and settles there which kind the curve is.
    const MinMaxCurveEvaluator evaluator(curve);
    float* out = particles.customData[stream][component].data();
    const float* age = particles.agePercent.data();
    const uint32_t* seeds = particles.randomSeed.data();
    // Each component gets its own word, so its draws differ from those of its neighbours: stream
    // 1, component 2 adds 6 to the base. The eight vector words run upward from the base.
    const uint32_t offset = kParticleRandomCustomDataVector + uint32_t(4 * stream + component);
    // Turns the run-time kind into the template argument. Kinds not named here, the plain scalar
    // among them, take the scalar loop.
    switch (evaluator.kind)
    {
        case kMinMaxEvaluateRandomBetweenScalars:
            WriteVectorComponent<kMinMaxEvaluateRandomBetweenScalars>(evaluator, out, age, seeds, offset, first, end);
            break;
        case kMinMaxEvaluateCurveForm: WriteVectorComponent<kMinMaxEvaluateCurveForm>(evaluator, out, age, seeds, offset, first, end); break;
        case kMinMaxEvaluateRandomBetweenCurveForms:
            WriteVectorComponent<kMinMaxEvaluateRandomBetweenCurveForms>(evaluator, out, age, seeds, offset, first, end);
            break;
        case kMinMaxEvaluateCurveKeys: WriteVectorComponent<kMinMaxEvaluateCurveKeys>(evaluator, out, age, seeds, offset, first, end); break;
        case kMinMaxEvaluateRandomBetweenCurveKeys:
            WriteVectorComponent<kMinMaxEvaluateRandomBetweenCurveKeys>(evaluator, out, age, seeds, offset, first, end);
            break;
        default: WriteVectorComponent<kMinMaxEvaluateScalar>(evaluator, out, age, seeds, offset, first, end); break;
    }
}

void CustomDataModule::UpdateColorStream(const MinMaxGradient& gradient, ParticleSystemParticles& particles, int stream) const
{
    // Every live particle, whatever range the chain runs: the chain runs one range per system at a
    // time, so rewriting the others gives them the value their own update would.
    const size_t count = particles.GetParticleCount();
    // Rounds up to whole groups: 7 live particles give 8 lanes.
    const size_t groups = (count + 3) & ~size_t(3);
    // The lanes after the last live particle are written too, so the end may not pass the last
    // whole group that fits in the capacity.
    const size_t room = groups < particles.GetCapacity() ? groups : particles.GetCapacity() & ~size_t(3);
    // The colour base is one below the vector base and the streams count downward from it, so
    // colour draws never share a word with vector draws.
    const uint32_t offset = kParticleRandomCustomDataColor - uint32_t(stream);
    float* out[4];
    for (int c = 0; c < 4; ++c)
        out[c] = particles.customData[stream][c].data();
    for (size_t g = 0; g < room; g += 4)
    {
        // Filled particle by particle and stored channel by channel, since each component has an
        // array of its own. The alignment is what _mm_load_ps requires.
        alignas(16) float lanes[4][4];
        for (size_t k = 0; k < 4; ++k)
        {
            const size_t i = g + k;
            const float t = 0.01f * particles.agePercent[i];
            // One draw serves all four channels, so a random colour lies on the straight line
            // between its two ends.
            const float r = ParticleRandom01(particles.randomSeed[i] + offset);
            const float tau = t * 65535.0f;
            ColorRGBAf value;
            switch (gradient.minMaxState)
            {
                case kMinMaxGradientOneGradient: value = EvaluateGradientKeys(gradient.maxGradient, tau); break;
                case kMinMaxGradientRandomBetweenColors: value = Lerp(gradient.minColor, gradient.maxColor, r); break;
                case kMinMaxGradientRandomBetweenGradients:
                    // Both gradients are read at the particle's age, and the lasting draw then
                    // sets the mix, so the colour moves with age but the share of each gradient
                    // does not.
                    value = Lerp(EvaluateGradientKeys(gradient.minGradient, tau), EvaluateGradientKeys(gradient.maxGradient, tau), r);
                    break;
                // Here the draw picks the place in the gradient and the age plays no part, so a
                // particle keeps its colour for life.
                case kMinMaxGradientRandomFromGradient: value = EvaluateGradientKeys(gradient.maxGradient, r * 65535.0f); break;
                default: value = gradient.maxColor; break;
            }
            lanes[0][k] = value.r;
            lanes[1][k] = value.g;
            lanes[2][k] = value.b;
            lanes[3][k] = value.a;
        }
        for (int c = 0; c < 4; ++c)
            _mm_stream_ps(out[c] + g, _mm_load_ps(lanes[c]));
    }
    _mm_sfence();
}

void CustomDataModule::Update(ParticleSystemParticles& particles, size_t first, size_t end) const
{
    // Goes down to the start of a group to keep the stores aligned: 5 becomes 4.
    first &= ~size_t(3);
    const size_t room = particles.GetCapacity() & ~size_t(3);
    // A range of 4 to 5 becomes 4 to 8, as long as the capacity has room for the group.
    const size_t groupsEnd = ((end + 3) & ~size_t(3)) < room ? ((end + 3) & ~size_t(3)) : room;
    for (int s = 0; s < kCustomDataStreams; ++s)
    {
        // The core makes a stream's arrays when it finds the stream on; one switched on since waits
        // for them.
        if (mode[s] == kCustomDataDisabled || !particles.usesCustomData[s])
            continue;
        if (mode[s] == kCustomDataColor)
        {
            UpdateColorStream(color[s], particles, s);
            continue;
        }
        // The count is a public field that only Transfer clamps, so the second test keeps c inside
        // the array. Components past the count keep what they held.
        for (int c = 0; c < vectorComponentCount[s] && c < kCustomDataComponents; ++c)
            UpdateVectorComponent(vector[s][c], particles, s, c, first, groupsEnd);
    }
}

namespace
{
// A path's place in this table is its property index, and the lookups below calculate with it: 0
// is the switch, 1 to 16 are the curves with scalar at odd and minScalar at even places, 17 to 32
// are the colours. Reordering the rows breaks those formulas.
const char* const kCustomDataPaths[] = {
    "CustomDataModule.enabled",
    "CustomDataModule.vector0_0.scalar",
    "CustomDataModule.vector0_0.minScalar",
    "CustomDataModule.vector0_1.scalar",
    "CustomDataModule.vector0_1.minScalar",
    "CustomDataModule.vector0_2.scalar",
    "CustomDataModule.vector0_2.minScalar",
    "CustomDataModule.vector0_3.scalar",
    "CustomDataModule.vector0_3.minScalar",
    "CustomDataModule.vector1_0.scalar",
    "CustomDataModule.vector1_0.minScalar",
    "CustomDataModule.vector1_1.scalar",
    "CustomDataModule.vector1_1.minScalar",
    "CustomDataModule.vector1_2.scalar",
    "CustomDataModule.vector1_2.minScalar",
    "CustomDataModule.vector1_3.scalar",
    "CustomDataModule.vector1_3.minScalar",
    "CustomDataModule.color0.minColor.r",
    "CustomDataModule.color0.minColor.g",
    "CustomDataModule.color0.minColor.b",
    "CustomDataModule.color0.minColor.a",
    "CustomDataModule.color0.maxColor.r",
    "CustomDataModule.color0.maxColor.g",
    "CustomDataModule.color0.maxColor.b",
    "CustomDataModule.color0.maxColor.a",
    "CustomDataModule.color1.minColor.r",
    "CustomDataModule.color1.minColor.g",
    "CustomDataModule.color1.minColor.b",
    "CustomDataModule.color1.minColor.a",
    "CustomDataModule.color1.maxColor.r",
    "CustomDataModule.color1.maxColor.g",
    "CustomDataModule.color1.maxColor.b",
    "CustomDataModule.color1.maxColor.a",
};
constexpr int kCustomDataPropertyCount = int(sizeof(kCustomDataPaths) / sizeof(kCustomDataPaths[0]));

// Indices 1..16: the curve of stream (i - 1) / 8, component ((i - 1) / 2) % 4.
MinMaxCurve* CustomDataCurve(CustomDataModule& module, int index)
{
    if (index < 1 || index > 16)
        return nullptr;
    // For index 15 the stream is 14 / 8 = 1 and the component is 7 % 4 = 3, which matches
    // vector1_3.scalar.
    return &module.vector[(index - 1) / 8][((index - 1) / 2) % 4];
}

// Eight indices belong to each stream, four of minColor and then four of maxColor. Index 28 gives
// stream 1, whose first index is 25, and so the alpha of its minColor.
float* CustomDataColorChannel(CustomDataModule& module, int index)
{
    if (index < 17 || index > 32)
        return nullptr;
    const int stream = (index - 17) / 8;
    return ParticleModulePropertyBinding::GradientColorChannel(module.color[stream], 17 + 8 * stream, index);
}

// Holds no state of its own: each call finds the module through the system it is given, so one
// constant object serves all systems.
class CustomDataModuleBinding : public ParticleModulePropertyBinding
{
public:
    // More than the 32 a bool mask names: the list is made here.
    void RegisterProperties(EntryList& entries) const override
    {
        Property properties[kCustomDataPropertyCount];
        for (int i = 0; i < kCustomDataPropertyCount; ++i)
            properties[i] = Property{kCustomDataPaths[i], i == 0 ? &kTypeRecordBool : &kTypeRecordFloat};
        RegisterPropertyList(entries, properties, kCustomDataPropertyCount);
    }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        CustomDataModule& module = system.GetModules().customData;
        if (index == 0)
            return BoolToFloat(module.GetEnabled());
        // The lookups return null outside their own range, so they can be tried in turn; an index
        // that none of them knows reads as 0.
        if (MinMaxCurve* curve = CustomDataCurve(module, index))
            return GetCurvePairValue(curve, index);
        const float* channel = CustomDataColorChannel(module, index);
        return channel != nullptr ? *channel : 0.0f;
    }

    // Follows the same order as the getter and ignores an unknown index. A curve is written
    // through a helper, because its derived forms have to follow the scalar; a colour channel has
    // nothing derived and is stored directly.
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        CustomDataModule& module = system.GetModules().customData;
        if (index == 0)
            module.SetEnabled(FloatToBool(value));
        else if (MinMaxCurve* curve = CustomDataCurve(module, index))
            SetCurvePairValue(curve, index, value);
        else if (float* channel = CustomDataColorChannel(module, index))
            *channel = value;
    }
};

const CustomDataModuleBinding s_CustomDataModuleBinding;
// Stands after the binding because statics in one source file are initialised in order, and it is
// given the binding's address.
const ParticleModulePropertyBindingRegistrar s_CustomDataModuleBindingRegistrar(kParticleBindingCustomDataModule, &s_CustomDataModuleBinding);
} // namespace
