// The two colour modules: their buffer passes (rounding multiply) and single-particle operations
// (((c + 1) o) >> 8) on the multiply table, the gradient modes against a scalar reference over
// random particle sets bit for bit, the speed mapping of colour by speed with its clamps, the
// stored colours left alone, and both modules' animated properties.
#include "Modules/ParticleSystem/ColorBySpeedModule.h"
#include "Modules/ParticleSystem/ColorModule.h"

#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleColorKernels.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Testing/TransferBytes.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace ParticleTest;

namespace
{
// Checks both colour modules against arithmetic written out in plain scalar code. The helpers
// rebuild the expected colour in steps: a baked table is looked up at a time, the mode picks or
// mixes the results by the particle's random number, and the rounding multiply applies them to the
// starting colour. The buffer tests compare the modules' output with that, or with worked values,
// and need exact equality. Later tests take the modules through storage, where the range clamp and
// a differently named gradient type matter, and through the animation bindings, whose cases share
// one particle system and so see earlier writes.
ColorRGBAf FromBytes(int r, int g, int b, int a)
{
    return ColorRGBAf(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

void SetTwoKeys(Gradient& gradient, const ColorRGBAf& from, const ColorRGBAf& to, int mode = kGradientModeBlend)
{
    const GradientColorKey colors[2] = {{from, 0.0f}, {to, 1.0f}};
    const GradientAlphaKey alphas[2] = {{from.a, 0.0f}, {to.a, 1.0f}};
    gradient.SetKeys(colors, 2, alphas, 2);
    gradient.m_Mode = mode;
}

bool SameColor(const ColorRGBA32& a, const ColorRGBA32& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

std::string Describe(const ColorRGBA32& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " + std::to_string(c.a) + ")";
}

// Room for a buffer of n particles rounded up to four, 16-byte aligned.
struct ColorBuffer
{
    // The four extra entries leave room for data() to start up to three entries in: n = 1
    // allocates 8.
    explicit ColorBuffer(size_t n, ColorRGBA32 fill) : entries((n + 3) / 4 * 4 + 4, fill)
    {
        // Storage that starts 8 bytes past a 16-byte boundary gives offset 2, which skips the 8
        // bytes left to the next one.
        offset = (16 - reinterpret_cast<uintptr_t>(entries.data()) % 16) % 16 / 4;
    }
    ColorRGBA32* data() { return entries.data() + offset; }
    ColorRGBA32& operator[](size_t i) { return data()[i]; }
    std::vector<ColorRGBA32> entries;
    // Computed for this one allocation; resizing entries or copying the struct could move the
    // storage and leave offset wrong.
    size_t offset;
};

// The scalar reference of the 8-bit rules.
int Lerp8(int a, int b, int w)
{
    // The factor runs from 0 to 255 but the divisor is 256, so w = 255 stops short of b: 0 to 255
    // gives 254. The shift rounds down for negative differences too: 255 to 0 at w = 127 gives 255
    // - 127 = 128.
    return a + (((b - a) * w + 128) >> 8);
}

ColorRGBA32 Lerp8(const ColorRGBA32& a, const ColorRGBA32& b, int w)
{
    return ColorRGBA32(uint8_t(Lerp8(a.r, b.r, w)), uint8_t(Lerp8(a.g, b.g, w)), uint8_t(Lerp8(a.b, b.b, w)), uint8_t(Lerp8(a.a, b.a, w)));
}

int MultiplyRounded(int o, int c)
{
    // Adding p >> 8 before the second shift turns division by 256 into a rounded division by 255:
    // 140 x 10 gives 1528, then 1533 >> 8 = 5, and 1400 / 255 is 5.49.
    const int p = o * c + 128;
    return (p + (p >> 8)) >> 8;
}

ColorRGBA32 Unpack(uint32_t word)
{
    // Red is in the lowest byte, so 0x04030201 unpacks to (1, 2, 3, 4).
    return ColorRGBA32(uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24));
}

ColorRGBA32 BlendReference(const BakedGradient& table, float t)
{
    const int n = table.count;
    // Interpolation needs two keys; a shorter table counts as white, which leaves the colour it
    // multiplies unchanged.
    if (n < 2)
        return ColorRGBA32(255, 255, 255, 255);
    // k is the key that ends the interval, hence the start at 1. A time equal to a key moves on to
    // the next interval, and the stop at n - 1 keeps late times in the last one.
    int k = 1;
    while (k < n - 1 && !(t < table.times[k]))
        ++k;
    const float local = std::fmin(1.0f, std::fmax(0.0f, t - table.times[k - 1]));
    // The products are taken in this order because the results must match exactly, and another
    // grouping could round differently.
    float w = (local * table.invIntervals[k]) * 255.0f;
    w = w < 255.0f ? w : 255.0f;
    // Truncated, not rounded: halfway gives 127.5 and so 127.
    const int u = w > 0.0f ? int(w) : 0;
    return Lerp8(Unpack(table.colors[k - 1]), Unpack(table.colors[k]), u);
}

ColorRGBA32 FixedReference(const BakedGradient& table, float t)
{
    const int n = table.count;
    int k = 0;
    // Finds the first key later than t and returns its colour unmixed; a time exactly on a key
    // takes the following key, and times past the end take the last.
    while (k < n - 1 && !(t < table.times[k]))
        ++k;
    return Unpack(table.colors[k]);
}

ColorRGBA32 LookupReference(const BakedGradient& table, const Gradient* gradient, float t)
{
    // A null gradient goes through the blend lookup, and any mode but blend counts as fixed.
    return gradient != nullptr && gradient->m_Mode != kGradientModeBlend ? FixedReference(table, t) : BlendReference(table, t);
}

// The module's colour for one particle of the buffer pass, from the rules written out.
ColorRGBA32 BufferReference(const MinMaxGradient& g, float t, uint32_t seed, uint32_t offset)
{
    BakedGradient tables[2];
    g.BuildFastGradients(tables);
    const float r = ParticleRandom01(seed + offset);
    // The same random number serves as the mixing factor, cut to a whole number (0.5 gives 127),
    // and as the gradient time further down.
    const int f = int(r * 255.0f);
    switch (g.minMaxState)
    {
        case kMinMaxGradientOneGradient: return LookupReference(tables[0], g.maxGradient, t);
        case kMinMaxGradientRandomBetweenColors: return Lerp8(ToColorRGBA8(g.minColor), ToColorRGBA8(g.maxColor), f);
        case kMinMaxGradientRandomBetweenGradients:
            // The min side is the start of the mix, so factor 0 gives the min gradient's colour.
            return Lerp8(LookupReference(tables[1], g.minGradient, t), LookupReference(tables[0], g.maxGradient, t), f);
        case kMinMaxGradientRandomFromGradient:
        {
            // Here the random number itself is the time, and t is not used. The evaluation works
            // on four times, so all four get r and the first result is taken.
            const float times[4] = {r, r, r, r};
            ColorRGBA32 out[4];
            GradientEvaluate4(*g.maxGradient, times, out);
            return out[0];
        }
        default: return ToColorRGBA8(g.maxColor);
    }
}

ColorRGBA32 MultiplyReference(const ColorRGBA32& o, const ColorRGBA32& c)
{
    return ColorRGBA32(uint8_t(MultiplyRounded(o.r, c.r)), uint8_t(MultiplyRounded(o.g, c.g)), uint8_t(MultiplyRounded(o.b, c.b)), uint8_t(MultiplyRounded(o.a, c.a)));
}

ManagedParticle ParticleRecord(float startLifetime, float remaining, uint32_t seed, const Vector3f& velocity = Vector3f(0, 0, 0))
{
    // Initialised as a whole first, so that fields not set below, such as the animatedVelocity the
    // speed pass adds in, hold no leftovers.
    ManagedParticle record = {};
    record.startLifetime = startLifetime;
    record.remainingLifetime = remaining;
    record.randomSeed = seed;
    record.velocity = velocity;
    return record;
}
} // namespace

TEST(ColorModules, BothMultipliesOnTheTable)
{
    struct Case
    {
        ColorRGBA32 buffer;
        ColorRGBA32 module;
        ColorRGBA32 rounded;
        ColorRGBA32 single;
    };
    // The columns are buffer, module, buffer-pass result and single-particle result. 1 x 128 tells
    // the two multiplies apart: rounding gives (256 + 1) >> 8 = 1, while (129 x 1) >> 8 = 0.
    const Case cases[] = {
        {{200, 100, 50, 255}, {128, 128, 128, 128}, {100, 50, 25, 128}, {100, 50, 25, 128}},
        {{1, 64, 255, 0}, {128, 2, 255, 255}, {1, 1, 255, 0}, {0, 0, 255, 0}},
        {{140, 255, 0, 77}, {10, 255, 0, 255}, {5, 255, 0, 77}, {6, 255, 0, 77}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Describe(c.buffer) + " x " + Describe(c.module));
        ColorModule colour(kMemParticles);
        ColorBySpeedModule bySpeed(kMemParticles);
        for (MinMaxGradient* g : {&colour.gradient, &bySpeed.gradient})
        {
            // With one plain colour the age, speed and seed have no say in the result, so only the
            // multiply is tested.
            g->SetMode(kMinMaxGradientOneColor);
            g->maxColor = FromBytes(c.module.r, c.module.g, c.module.b, c.module.a);
        }
        OwnedParticles particles;
        AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        ColorBuffer buffer(1, c.buffer), bySpeedBuffer(1, c.buffer);
        colour.ApplyToColorBuffer(*particles, buffer.data());
        bySpeed.ApplyToColorBuffer(*particles, bySpeedBuffer.data());
        EXPECT_TRUE(SameColor(c.rounded, buffer[0])) << Describe(buffer[0]);
        EXPECT_TRUE(SameColor(c.rounded, bySpeedBuffer[0])) << Describe(bySpeedBuffer[0]);
        ColorRGBA32 single = c.buffer, singleBySpeed = c.buffer;
        colour.EvaluateParticleColor(ParticleRecord(1.0f, 0.5f, 7), single);
        bySpeed.EvaluateParticleColor(ParticleRecord(1.0f, 0.5f, 7), singleBySpeed);
        EXPECT_TRUE(SameColor(c.single, single)) << Describe(single);
        EXPECT_TRUE(SameColor(c.single, singleBySpeed)) << Describe(singleBySpeed);
    }
}

TEST(ColorModules, GradientModesAtChosenInputs)
{
    const ColorRGBA32 white(255, 255, 255, 255);
    // Black to white over the age: age 0 is black, 50 % gives u = trunc(0.5 x 255) = 127.
    {
        ColorModule colour(kMemParticles);
        SetTwoKeys(*colour.gradient.GetOrCreateMaxGradient(), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1));
        OwnedParticles particles;
        AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        particles->agePercent[0] = 0.0f;
        particles->agePercent[1] = 50.0f;
        ColorBuffer buffer(2, white);
        colour.ApplyToColorBuffer(*particles, buffer.data());
        EXPECT_TRUE(SameColor(ColorRGBA32(0, 0, 0, 255), buffer[0])) << Describe(buffer[0]);
        // Multiplying 127 by white gives 127 again, so the buffer shows the gradient value
        // directly.
        EXPECT_TRUE(SameColor(ColorRGBA32(127, 127, 127, 255), buffer[1])) << Describe(buffer[1]);
        // The single particle at a start lifetime of 0 takes time 0.
        ColorRGBA32 single = white;
        colour.EvaluateParticleColor(ParticleRecord(0.0f, 0.0f, 3), single);
        EXPECT_TRUE(SameColor(ColorRGBA32(0, 0, 0, 255), single)) << Describe(single);
    }
    // Mode 0 red on white, whatever the age.
    {
        ColorModule colour(kMemParticles);
        colour.gradient.SetMode(kMinMaxGradientOneColor);
        colour.gradient.maxColor = ColorRGBAf(1, 0, 0, 1);
        OwnedParticles particles;
        AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        particles->agePercent[0] = 73.0f;
        ColorBuffer buffer(1, white);
        colour.ApplyToColorBuffer(*particles, buffer.data());
        EXPECT_TRUE(SameColor(ColorRGBA32(255, 0, 0, 255), buffer[0])) << Describe(buffer[0]);
    }
    // Mode 2 from transparent black to white: floor((255 f + 128) / 256) for the particle's factor.
    {
        const int factors[] = {0, 128, 255};
        const int expected[] = {0, 128, 254};
        for (int i = 0; i < 3; ++i)
        {
            // All bits set is 255 in every byte, and the mask below reads the lowest channel.
            // Factor 128 gives (32640 + 128) >> 8 = 128, and 255 gives 254.
            const __m128i c = ParticleColorKernels::Lerp8x4(_mm_setzero_si128(), _mm_set1_epi32(-1), _mm_set1_epi32(factors[i]));
            EXPECT_EQ(expected[i], _mm_cvtsi128_si32(c) & 0xFF) << "f = " << factors[i];
        }
        ColorModule colour(kMemParticles);
        colour.gradient.SetMode(kMinMaxGradientRandomBetweenColors);
        colour.gradient.minColor = ColorRGBAf(0, 0, 0, 0);
        colour.gradient.maxColor = ColorRGBAf(1, 1, 1, 1);
        OwnedParticles particles;
        for (int i = 0; i < 64; ++i)
            AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        ColorBuffer buffer(64, white);
        colour.ApplyToColorBuffer(*particles, buffer.data());
        for (size_t p = 0; p < 64; ++p)
        {
            // The index is used as the seed, so this counts on AddParticle giving particle p the
            // seed p.
            const int f = int(ParticleRandom01(uint32_t(p) + kParticleRandomColor) * 255.0f);
            EXPECT_EQ((255 * f + 128) >> 8, buffer[p].r) << p;
            // Both end colours have four equal channels, so a difference between red and alpha
            // would mean the channels were mixed unequally.
            EXPECT_EQ(buffer[p].r, buffer[p].a) << p;
        }
    }
}

TEST(ColorModules, BufferPassesMatchTheRulesOverRandomParticles)
{
    struct Case
    {
        const char* name;
        uint16_t mode;
        int maxMode;
        int minMode;
    };
    // Max and min modes are varied separately, so a pass that read one gradient's mode for both
    // would fail on the mixed cases.
    const Case cases[] = {
        {"one gradient, blend", kMinMaxGradientOneGradient, kGradientModeBlend, kGradientModeBlend},
        {"one gradient, fixed", kMinMaxGradientOneGradient, kGradientModeFixed, kGradientModeBlend},
        {"two gradients, blend and blend", kMinMaxGradientRandomBetweenGradients, kGradientModeBlend, kGradientModeBlend},
        {"two gradients, fixed max and blend min", kMinMaxGradientRandomBetweenGradients, kGradientModeFixed, kGradientModeBlend},
        {"two gradients, blend max and fixed min", kMinMaxGradientRandomBetweenGradients, kGradientModeBlend, kGradientModeFixed},
        {"two gradients, fixed and fixed", kMinMaxGradientRandomBetweenGradients, kGradientModeFixed, kGradientModeFixed},
        {"one colour", kMinMaxGradientOneColor, kGradientModeBlend, kGradientModeBlend},
        {"two colours", kMinMaxGradientRandomBetweenColors, kGradientModeBlend, kGradientModeBlend},
        {"random from a gradient", kMinMaxGradientRandomFromGradient, kGradientModeBlend, kGradientModeBlend},
    };
    // The engine's sequence is fixed by the C++ standard but the distributions' output is not, so
    // the expected colours are computed from the generated values and not written down.
    std::mt19937 random(20261230u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto randomGradient = [&](Gradient& g, int mode) {
        GradientColorKey colors[4];
        GradientAlphaKey alphas[3];
        // The ranges do not overlap (0.2 to 0.4, then 0.6 to 0.7), so the keys are already in
        // rising order.
        const float colorTimes[4] = {0.0f, 0.2f + 0.2f * unit(random), 0.6f + 0.1f * unit(random), 1.0f};
        for (int i = 0; i < 4; ++i)
            colors[i] = {ColorRGBAf(unit(random), unit(random), unit(random), 1.0f), colorTimes[i]};
        const float alphaTimes[3] = {0.0f, 0.5f * unit(random) + 0.1f, 1.0f};
        for (int i = 0; i < 3; ++i)
            alphas[i] = {unit(random), alphaTimes[i]};
        g.SetKeys(colors, 4, alphas, 3);
        g.m_Mode = mode;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ColorModule colour(kMemParticles);
        ColorBySpeedModule bySpeed(kMemParticles);
        // Speeds here can reach about 6.5 (x up to 5, y up to 4, z within 1) and can fall under
        // 0.5, so both ends of the clamp can come into play.
        bySpeed.range = Vector2f(0.5f, 6.0f);
        for (MinMaxGradient* g : {&colour.gradient, &bySpeed.gradient})
        {
            g->SetMode(MinMaxGradientMode(c.mode));
            // Both colours and both gradients are filled in every mode, so a pass that reads a
            // source the mode does not use is likely to show up as a mismatch.
            g->minColor = ColorRGBAf(unit(random), unit(random), unit(random), unit(random));
            g->maxColor = ColorRGBAf(unit(random), unit(random), unit(random), unit(random));
            randomGradient(*g->GetOrCreateMaxGradient(), c.maxMode);
            randomGradient(*g->GetOrCreateMinGradient(), c.minMode);
        }
        OwnedParticles particles;
        // Leaves three particles after 25 full groups, so the last, partly filled group is
        // covered.
        const size_t count = 103;
        std::vector<ColorRGBA32> start(count);
        for (size_t p = 0; p < count; ++p)
        {
            AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(8.0f * unit(random) - 4.0f, 4.0f * unit(random), unit(random)), 1.0f,
                Vector3f(unit(random), 0.0f, -unit(random)));
            particles->agePercent[p] = 100.0f * unit(random);
            particles->randomSeed[p] = uint32_t(random());
            start[p] = ColorRGBA32(uint8_t(byte(random)), uint8_t(byte(random)), uint8_t(byte(random)), uint8_t(byte(random)));
            particles->color[p] = start[p];
        }
        ColorBuffer overLife(count, ColorRGBA32(0, 0, 0, 0)), bySpeedBuffer(count, ColorRGBA32(0, 0, 0, 0));
        for (size_t p = 0; p < count; ++p)
            overLife[p] = bySpeedBuffer[p] = start[p];
        colour.ApplyToColorBuffer(*particles, overLife.data());
        bySpeed.ApplyToColorBuffer(*particles, bySpeedBuffer.data());
        const Vector2f mapping = RangeToScaleOffset(bySpeed.range);
        for (size_t p = 0; p < count; ++p)
        {
            // Multiplied by 0.01f as the pass does; dividing by 100 could differ in the last bit
            // and shift a truncated factor.
            const float t = particles->agePercent[p] * 0.01f;
            const ColorRGBA32 expected = MultiplyReference(start[p], BufferReference(colour.gradient, t, particles->randomSeed[p], kParticleRandomColor));
            EXPECT_TRUE(SameColor(expected, overLife[p])) << "over life, particle " << p << ": " << Describe(overLife[p]) << " not " << Describe(expected);
            const float vx = particles->velocity[0][p] + particles->animatedVelocity[0][p];
            const float vy = particles->velocity[1][p] + particles->animatedVelocity[1][p];
            const float vz = particles->velocity[2][p] + particles->animatedVelocity[2][p];
            // Added x, y, then z like the pass, since float addition in another order can round
            // differently.
            const float s = std::fmin(1.0f, std::fmax(0.0f, std::sqrt((vx * vx + vy * vy) + vz * vz) * mapping.x + mapping.y));
            const ColorRGBA32 bySpeedExpected =
                MultiplyReference(start[p], BufferReference(bySpeed.gradient, s, particles->randomSeed[p], kParticleRandomColorBySpeed));
            EXPECT_TRUE(SameColor(bySpeedExpected, bySpeedBuffer[p])) << "by speed, particle " << p << ": " << Describe(bySpeedBuffer[p]) << " not "
                                                                   << Describe(bySpeedExpected);
            // The passes read the stored colours and never write them.
            EXPECT_TRUE(SameColor(start[p], particles->color[p])) << p;
        }
    }
}

TEST(ColorModules, ChangingTheModuleRecoloursLivingParticles)
{
    ColorModule colour(kMemParticles);
    colour.gradient.SetMode(kMinMaxGradientOneColor);
    colour.gradient.maxColor = ColorRGBAf(0, 1, 1, 1);
    OwnedParticles particles;
    AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    ColorBuffer first(1, ColorRGBA32(255, 255, 255, 255));
    colour.ApplyToColorBuffer(*particles, first.data());
    EXPECT_TRUE(SameColor(ColorRGBA32(0, 255, 255, 255), first[0])) << Describe(first[0]);
    colour.gradient.maxColor = ColorRGBAf(0, 0, 1, 1);
    // The second buffer is filled from the stored colour, not from the first result, so each tint
    // is applied once.
    ColorBuffer second(1, particles->color[0]);
    colour.ApplyToColorBuffer(*particles, second.data());
    EXPECT_TRUE(SameColor(ColorRGBA32(0, 0, 255, 255), second[0])) << Describe(second[0]);
    EXPECT_TRUE(SameColor(ColorRGBA32(255, 255, 255, 255), particles->color[0]));
}

TEST(ColorBySpeedModule, SpeedRangeMapsToGradientTime)
{
    struct Case
    {
        Vector2f range;
        float speed;
        float time;
    };
    // Range (2, 4) maps s to s / 2 - 1, and the reversed (4, 2) maps it to 2 - s / 2, so there
    // slow particles take the end of the gradient.
    const Case cases[] = {
        {{2, 4}, 1.0f, 0.0f}, {{2, 4}, 3.0f, 0.5f}, {{2, 4}, 9.0f, 1.0f},
        {{4, 2}, 2.0f, 1.0f}, {{4, 2}, 1.0f, 1.0f}, {{4, 2}, 3.0f, 0.5f}, {{4, 2}, 4.0f, 0.0f}, {{4, 2}, 8.0f, 0.0f},
        // An equal range {3, 3} maps s to 3 s - 9: 0 up to 3, then 1 from 10/3 on, always finite.
        {{3, 3}, 2.0f, 0.0f}, {{3, 3}, 10.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "range (" << c.range.x << ", " << c.range.y << "), speed " << c.speed);
        ColorBySpeedModule module(kMemParticles);
        module.range = c.range;
        SetTwoKeys(*module.gradient.GetOrCreateMaxGradient(), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1));
        // The two velocities set below both lie along y and add up to the speed: for 3 they are
        // 1.8 and 1.2. Using the velocity alone would give 1.8 and, with range (2, 4), time 0 in
        // place of 0.5.
        OwnedParticles particles;
        // The speed split between the velocity and the animated velocity.
        AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, 0.6f * c.speed, 0), 1.0f, Vector3f(0, 0.4f * c.speed, 0));
        ColorBuffer buffer(1, ColorRGBA32(255, 255, 255, 255));
        module.ApplyToColorBuffer(*particles, buffer.data());
        BakedGradient tables[2];
        module.gradient.BuildFastGradients(tables);
        // At time 0.5 the factor is 127.5 before truncation, far enough from a whole number to
        // absorb rounding in the speed.
        const ColorRGBA32 expected = MultiplyReference(ColorRGBA32(255, 255, 255, 255), BlendReference(tables[0], c.time));
        EXPECT_TRUE(SameColor(expected, buffer[0])) << Describe(buffer[0]) << " not " << Describe(expected);
    }
}

TEST(ColorBySpeedModule, StoredRangeIsClampedInEveryKind)
{
    ColorBySpeedModule stored(kMemParticles);
    // Serves as a valid template: only the bytes of the range are replaced below, so the rest
    // still parses.
    std::vector<uint8_t> bytes = WriteThroughTransfer(stored);
    // Data that stores (-2, 5) loads as (0, 5) and writes back as (0, 5) (the last eight bytes).
    const float raw[2] = {-2.0f, 5.0f};
    // The range is the last field transferred, two floats of 4 bytes, so it fills the final 8
    // bytes. A field added after it would make this overwrite the wrong data.
    std::memcpy(bytes.data() + bytes.size() - 8, raw, 8);
    ColorBySpeedModule loaded(kMemParticles);
    ReadThroughTransfer(loaded, bytes);
    EXPECT_EQ(Vector2f(0.0f, 5.0f), loaded.range);
    const std::vector<uint8_t> written = WriteThroughTransfer(loaded);
    float back[2];
    std::memcpy(back, written.data() + written.size() - 8, 8);
    EXPECT_EQ(0.0f, back[0]);
    EXPECT_EQ(5.0f, back[1]);
    // A reversed range is kept as stored.
    const float reversed[2] = {4.0f, 1.0f};
    std::memcpy(bytes.data() + bytes.size() - 8, reversed, 8);
    ReadThroughTransfer(loaded, bytes);
    EXPECT_EQ(Vector2f(4.0f, 1.0f), loaded.range);
    // The range node is a compact value of two floats.
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, stored, "Base");
    bool found = false;
    // Visits only the direct children of the root, which is where the module's own fields sit.
    for (TypeTreeIterator node = TypeTreeFirstChild(tree.Root()); !node.IsNull(); node = TypeTreeNextSibling(node))
        if (std::strcmp(TypeTreeFieldName(node), "range") == 0)
        {
            found = true;
            EXPECT_STREQ("Vector2f", TypeTreeTypeName(node));
            EXPECT_EQ(kCompactValueFlag, TypeTreeNodeAt(node)->m_MetaFlag & kCompactValueFlag);
        }
    // Without this the test would pass silently if no range node existed, as the checks in the
    // loop would not run.
    EXPECT_TRUE(found);
}

namespace
{
class ColorBindingTest : public testing::Test
{
protected:
    // Runs after the fixture's members, system included, have been constructed, and before the
    // test body.
    void SetUp() override { EnsureEngineClassesNumbered(); }
    // Entries are found by the CRC32 of the path without its terminating zero, compared as a
    // signed 32-bit key; -1 means the path is not registered.
    static int IndexOf(const ParticleModulePropertyBinding::EntryList& entries, const char* path)
    {
        for (const auto& entry : entries)
            if (entry.key == int32_t(ComputeCRC32(path, std::strlen(path))))
                return entry.index;
        return -1;
    }
    ParticleSystem system{kMemParticles};
};
} // namespace

TEST_F(ColorBindingTest, PathsAndWriteRulesOfBothModules)
{
    struct Case
    {
        ParticleModuleBindingSlot slot;
        const char* path;
        int index;
        float written;
        float read;
    };
    // The flag counts as on for values away from 0 on either side: -0.002 switches it on, 0.0005
    // leaves it off. Colour channels come back unclamped (3 and -1), while range.y written as -1
    // comes back as 0.
    const Case cases[] = {
        {kParticleBindingColorModule, "ColorModule.enabled", 0, -0.002f, 1.0f},
        {kParticleBindingColorModule, "ColorModule.enabled", 0, 0.0005f, 0.0f},
        {kParticleBindingColorModule, "ColorModule.gradient.minColor.r", 1, 0.5f, 0.5f},
        {kParticleBindingColorModule, "ColorModule.gradient.maxColor.r", 5, 3.0f, 3.0f},
        {kParticleBindingColorModule, "ColorModule.gradient.maxColor.a", 8, 0.25f, 0.25f},
        {kParticleBindingColorBySpeedModule, "ColorBySpeedModule.enabled", 0, -0.5f, 1.0f},
        {kParticleBindingColorBySpeedModule, "ColorBySpeedModule.gradient.minColor.b", 3, -1.0f, -1.0f},
        {kParticleBindingColorBySpeedModule, "ColorBySpeedModule.gradient.maxColor.g", 6, 0.75f, 0.75f},
        {kParticleBindingColorBySpeedModule, "ColorBySpeedModule.range.x", 9, 2.5f, 2.5f},
        {kParticleBindingColorBySpeedModule, "ColorBySpeedModule.range.y", 10, -1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const ParticleModulePropertyBinding* binding = GetParticleModulePropertyBinding(c.slot);
        ASSERT_NE(nullptr, binding);
        ParticleModulePropertyBinding::EntryList entries{kMemTempAlloc};
        binding->RegisterProperties(entries);
        EXPECT_EQ(c.slot == kParticleBindingColorModule ? size_t(9) : size_t(11), entries.size());
        EXPECT_EQ(&kTypeRecordBool, entries[0].type);
        // Stops the test here, because writing through a wrong index would change another
        // property.
        ASSERT_EQ(c.index, IndexOf(entries, c.path));
        binding->SetFloatValue(system, c.index, c.written);
        EXPECT_EQ(c.read, binding->GetFloatValue(system, c.index));
    }
    // Writing the max colour's alpha leaves the min colour alone.
    const ColorModule& colour = system.GetModules().color;
    EXPECT_EQ(0.5f, colour.gradient.minColor.r);
    EXPECT_EQ(1.0f, colour.gradient.minColor.a);
    // Past the last property: reads 0, writes nothing.
    const ParticleModulePropertyBinding* bySpeed = GetParticleModulePropertyBinding(kParticleBindingColorBySpeedModule);
    EXPECT_EQ(0.0f, bySpeed->GetFloatValue(system, 11));
    const Vector2f before = system.GetModules().colorBySpeed.range;
    bySpeed->SetFloatValue(system, 11, 7.0f);
    EXPECT_EQ(before, system.GetModules().colorBySpeed.range);
    // Index 9 is range.x in the speed module but one past the end here.
    EXPECT_EQ(0.0f, GetParticleModulePropertyBinding(kParticleBindingColorModule)->GetFloatValue(system, 9));
}

namespace
{
// A stored module whose gradient field carries another type name.
struct RenamedGradient
{
    // Holds a reference, so the wrapped gradient has to outlive the wrapper, and data goes
    // straight to and from it.
    explicit RenamedGradient(MinMaxGradient& g) : gradient(g) {}
    static const char* GetTypeString() { return "OlderGradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { gradient.Transfer(transfer); }
    MinMaxGradient& gradient;
};

struct StoredColorModule
{
    StoredColorModule() : gradient(kMemParticles) {}
    static const char* GetTypeString() { return "ColorModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        RenamedGradient renamed(gradient);
        // The field name stays as the module expects it; only the type name differs, which is what
        // the reader has to accept.
        transfer.Transfer(renamed, "gradient");
    }
    bool enabled = true;
    MinMaxGradient gradient;
};

// Its tree has no gradient field, which leads the module's reader to its early return.
struct EnabledOnly
{
    static const char* GetTypeString() { return "ColorModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }
    bool enabled = true;
};
} // namespace

TEST(ColorModule, TypeTreeReadTakesAGradientOfAnyTypeName)
{
    StoredColorModule stored;
    // Not the default mode, so finding it after the load proves that the stored gradient was read.
    stored.gradient.Reset(kMinMaxGradientOneColor);
    stored.gradient.maxColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, stored, "Base");
    ColorModule module(kMemParticles);
    ReadThroughTypeTree(module, tree, "Base", WriteThroughTransfer(stored));
    EXPECT_TRUE(module.GetEnabled());
    EXPECT_EQ(kMinMaxGradientOneColor, module.gradient.minMaxState);
    EXPECT_EQ(0.5f, module.gradient.maxColor.g);
    // A stored module without the field keeps the gradient it has (the white default).
    EnabledOnly bare;
    TypeTree bareTree(kMemTempAlloc);
    BuildTypeTreeOf(bareTree, bare, "Base");
    ColorModule fresh(kMemParticles);
    ReadThroughTypeTree(fresh, bareTree, "Base", WriteThroughTransfer(bare));
    // A new module is off, so this shows the data was read even though the gradient was missing.
    EXPECT_TRUE(fresh.GetEnabled());
    EXPECT_EQ(kMinMaxGradientOneGradient, fresh.gradient.minMaxState);
    ASSERT_NE(nullptr, fresh.gradient.maxGradient);
    EXPECT_EQ(1.0f, fresh.gradient.maxGradient->Evaluate(0.5f).g);
}
