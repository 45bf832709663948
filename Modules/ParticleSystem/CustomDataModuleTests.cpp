// The custom data module: its defaults, stored form with its clamps and field order, animated
// properties, the vector streams by curve kind and the colour streams by gradient mode, on real
// particle arrays and through a system's update.
#include "Modules/ParticleSystem/CustomDataModule.h"

#include "Modules/ParticleSystem/ParticleBindingTestSupport.h"
#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/DataWriter/ParticleLightStoredForms.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ParticleTest;

namespace
{
// Drives the module on seven particles with known seeds and ages, and repeats the expected draws
// and curve values by hand. The fixture turns on both streams' arrays before it adds particles,
// since Update passes over a stream without them; ages run from 0 to 90 in steps of 15, and seven
// particles leave the second group of four partly filled. Tests then set a stream's mode, call
// Update and read the arrays through At. Others compare stored bytes and animated paths, and the
// last one lets a playing system make the arrays itself.
struct StreamFixture
{
    StreamFixture() : module(kMemParticles)
    {
        module.SetEnabled(true);
        for (int s = 0; s < 2; ++s)
            particles->EnableCustomData(s);
        for (int k = 0; k < 7; ++k)
        {
            const size_t i = AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
            particles->randomSeed[i] = 1000u + uint32_t(k) * 7919u;
            particles->agePercent[i] = float(k) * 15.0f;
        }
    }
    float At(int stream, int component, size_t i) const { return particles.p->customData[stream][component][i]; }

    CustomDataModule module;
    OwnedParticles particles;
};

// The keys sit at both ends of the time range, so in blend mode the result at a given share of the
// life is simply that share of the way from one colour to the other.
void MakeTwoKeyGradient(Gradient& gradient, const ColorRGBAf& from, const ColorRGBAf& to, int mode)
{
    gradient.m_NumColorKeys = gradient.m_NumAlphaKeys = 2;
    gradient.m_Keys[0] = from;
    gradient.m_Keys[1] = to;
    gradient.m_ColorTimes[0] = gradient.m_AlphaTimes[0] = 0;
    gradient.m_ColorTimes[1] = gradient.m_AlphaTimes[1] = 65535;
    gradient.m_Mode = mode;
}
} // namespace

TEST(CustomDataModule, DefaultsAndTheVectorStreamOfADefaultModule)
{
    StreamFixture f;
    CustomDataModule& module = f.module;
    // The fixture has switched the module on, so the next check shows that Reset switches it off
    // again.
    module.Reset();
    EXPECT_FALSE(module.GetEnabled());
    for (int s = 0; s < 2; ++s)
    {
        EXPECT_EQ(kCustomDataDisabled, module.mode[s]);
        EXPECT_EQ(4, module.vectorComponentCount[s]);
        EXPECT_EQ(kMinMaxGradientOneColor, module.color[s].GetMode());
        EXPECT_EQ(1.0f, module.color[s].maxColor.r);
        EXPECT_EQ(0.0f, module.vector[s][3].scalar);
    }
    // Switched on as a vector, every component becomes 0.
    for (int c = 0; c < 4; ++c)
        f.particles->customData[0][c][2] = 9.0f;
    // The 9s put in before must be gone after the update, which proves that zero curves are
    // written and not skipped.
    module.SetEnabled(true);
    module.mode[0] = kCustomDataVector;
    module.Update(*f.particles, 0, f.particles->GetParticleCount());
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(0.0f, f.At(0, c, 2)) << c;
}

TEST(CustomDataModuleStoredForm, ClampsFieldOrderAndRoundTrip)
{
    struct Case
    {
        int32_t mode0;
        int32_t count1;
        int32_t expectedMode0;
        int32_t expectedCount1;
    };
    // The first two rows lie outside the ranges on either side, and the third lies inside and must
    // come through unchanged.
    const Case cases[] = {{3, 0, kCustomDataColor, 1}, {-5, 17, kCustomDataDisabled, 4}, {1, 2, kCustomDataVector, 2}};
    // Both ways of reading go through the same Transfer, so the clamps have to hold in each.
    for (Reader reader : {Reader::kStream, Reader::kTypeTree})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(ReaderName(reader)) + " mode " + std::to_string(c.mode0) + " count " + std::to_string(c.count1));
            StoredCustomDataModule stored;
            stored.mode[0] = c.mode0;
            stored.vectorComponentCount[1] = c.count1;
            // A curve close to the end of the stored form is changed, so a field read in the wrong
            // place or size before it would show here.
            stored.vector[1][2].minMaxState = kMinMaxCurveRandomBetweenScalars;
            stored.vector[1][2].minScalar = 2.0f;
            stored.vector[1][2].scalar = 5.0f;
            CustomDataModule module(kMemParticles);
            ReadForm(module, MakeParticleStoredForm(stored, false), reader, false);
            EXPECT_EQ(c.expectedMode0, module.mode[0]);
            EXPECT_EQ(c.expectedCount1, module.vectorComponentCount[1]);
            EXPECT_EQ(kMinMaxCurveRandomBetweenScalars, module.vector[1][2].GetMode());
            EXPECT_EQ(5.0f, module.vector[1][2].scalar);
            // The stored form starts switched on while a new module is off, so this value can only
            // have come from the data.
            EXPECT_TRUE(module.GetEnabled());
        }

    // The field order of the tree the engine builds.
    CustomDataModule module(kMemParticles);
    const TypeTree tree = BuildTypeTree(module, "CustomDataModule", 0);
    std::vector<std::string> names;
    // Walks the direct children only; the inner fields of colours and curves do not appear in the
    // list.
    for (TypeTreeIterator child = TypeTreeFirstChild(tree.Root()); child.tree != nullptr; child = TypeTreeNextSibling(child))
        names.push_back(TypeTreeFieldName(child));
    const std::vector<std::string> expected = {"enabled", "mode0", "vectorComponentCount0", "color0", "vector0_0", "vector0_1", "vector0_2", "vector0_3",
        "mode1", "vectorComponentCount1", "color1", "vector1_0", "vector1_1", "vector1_2", "vector1_3"};
    EXPECT_EQ(expected, names);
    // Writing gives the described form, and reading it back the same values.
    module.mode[1] = kCustomDataColor;
    // Three is within the range, so the clamp that also runs while writing leaves it alone.
    module.vectorComponentCount[0] = 3;
    StoredCustomDataModule stored;
    // Set to false to match the new module, since the comparison below covers every byte.
    stored.enabled = false;
    stored.mode[1] = kCustomDataColor;
    stored.vectorComponentCount[0] = 3;
    EXPECT_EQ(MakeParticleStoredForm(stored, false).bytes, WriteThroughTransfer(module));
}

TEST(CustomDataModuleBinding, ThirtyThreePathsAndTheirWriteRules)
{
    const BoundModule bound(kParticleBindingCustomDataModule);
    ASSERT_NE(nullptr, bound.binding);
    // One switch, two values for each of eight curves, and sixteen colour channels make 33.
    ASSERT_EQ(size_t(33), bound.entries.size());
    EXPECT_EQ(&kTypeRecordBool, bound.entries[0].type);
    EXPECT_EQ(&kTypeRecordFloat, bound.entries[32].type);
    ParticleSystem system(kMemParticles);
    CustomDataModule& module = system.GetModules().customData;
    // This curve is made a real curve, so that the scalar written below also has to reach its
    // derived forms.
    module.vector[0][2].Reset(kMinMaxCurveCurve, 1.0f);
    // Each row is a path, the value written and the value read back. The switch reads back as 0 or
    // 1: -0.002 counts as on, while 0.0005 is too small.
    bound.ExpectWrites(system, {
        {"CustomDataModule.enabled", -0.002f, 1.0f},
        {"CustomDataModule.enabled", 0.0005f, 0.0f},
        {"CustomDataModule.vector0_2.scalar", 3.0f, 3.0f},
        {"CustomDataModule.vector1_3.minScalar", -4.0f, -4.0f},
        {"CustomDataModule.color1.maxColor.a", 0.25f, 0.25f},
    });
    // Each write lands on its own field alone, and a curve's forms follow its new scalar.
    EXPECT_EQ(0.0f, module.vector[0][1].scalar);
    EXPECT_EQ(0.0f, module.vector[1][2].scalar);
    EXPECT_TRUE(module.vector[0][2].GetPolynomialFormsUsable());
    // The end of the curve is scaled by the new scalar 3, through forms that were built when it
    // was still 1.
    EXPECT_NEAR(3.0f, module.vector[0][2].Evaluate(1.0f, 0.0f), 1e-5f);
    EXPECT_EQ(1.0f, module.color[1].minColor.a);
    EXPECT_EQ(1.0f, module.color[0].maxColor.a);
    // Index 33 is one past the last path: it reads as 0, and the write after it must do nothing.
    EXPECT_EQ(0.0f, bound.binding->GetFloatValue(system, 33));
    bound.binding->SetFloatValue(system, 33, 1.0f);
}

TEST(CustomDataModule, VectorStreamsByCurveKind)
{
    StreamFixture f;
    CustomDataModule& module = f.module;
    module.mode[0] = kCustomDataVector;
    module.vectorComponentCount[0] = 2;
    module.vector[0][0].Reset(kMinMaxCurveRandomBetweenScalars, 5.0f);
    module.vector[0][0].minScalar = 2.0f;
    // The second component has the same limits as the first, so a difference between them can come
    // only from the random word.
    module.vector[0][1].Reset(kMinMaxCurveRandomBetweenScalars, 5.0f);
    module.vector[0][1].minScalar = 2.0f;
    module.mode[1] = kCustomDataVector;
    module.vectorComponentCount[1] = 1;
    module.vector[1][0].Reset(kMinMaxCurveCurve, 2.0f);
    // The keys form a straight line from 0 to 1, so with scalar 2 the result is twice the age
    // share: particle 3, at age 45, gets 0.9.
    SetKeys(module.vector[1][0].GetOrCreateMaxCurve()->curve, {Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)});
    // The keys were changed directly, so the forms must be rebuilt before they are used.
    module.vector[1][0].RefreshPolynomialForms();
    // z and w keep what they held.
    for (size_t i = 0; i < 7; ++i)
        f.particles->customData[0][2][i] = 7.0f;
    const size_t count = f.particles->GetParticleCount();
    module.Update(*f.particles, 0, count);
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t seed = f.particles->randomSeed[i];
        EXPECT_FLOAT_EQ(2.0f + 3.0f * ParticleRandom01(seed + kParticleRandomCustomDataVector), f.At(0, 0, i)) << i;
        // Component 1 of stream 0 adds 1 to the vector base word, as UpdateVectorComponent does.
        EXPECT_FLOAT_EQ(2.0f + 3.0f * ParticleRandom01(seed + kParticleRandomCustomDataVector + 1), f.At(0, 1, i)) << i;
        EXPECT_GE(f.At(0, 0, i), 2.0f);
        EXPECT_LE(f.At(0, 0, i), 5.0f);
        // Only two components are in use, so the third keeps its 7.
        EXPECT_EQ(7.0f, f.At(0, 2, i));
        EXPECT_NEAR(2.0f * 0.01f * f.particles->agePercent[i], f.At(1, 0, i), 1e-4f) << i;
    }
    // The keyed fallback gives the curve times the scalar too.
    module.vector[1][0].SetPolynomialFormsUsable(false);
    module.Update(*f.particles, 0, count);
    EXPECT_NEAR(2.0f * 0.01f * f.particles->agePercent[5], f.At(1, 0, 5), 1e-4f);
    // A sub-range writes whole groups from its first and leaves the groups before it.
    f.particles->customData[0][0][1] = -1.0f;
    f.particles->customData[0][0][4] = -1.0f;
    // The end is rounded up to 8, so particles 4 to 7 are written, while particle 1 in the group
    // before keeps its mark.
    module.Update(*f.particles, 4, 5);
    EXPECT_EQ(-1.0f, f.At(0, 0, 1));
    EXPECT_NE(-1.0f, f.At(0, 0, 4));
    // A disabled stream is left alone.
    module.mode[0] = kCustomDataDisabled;
    f.particles->customData[0][0][0] = -3.0f;
    module.Update(*f.particles, 0, count);
    EXPECT_EQ(-3.0f, f.At(0, 0, 0));
}

TEST(CustomDataModule, ColourStreamsByGradientMode)
{
    StreamFixture f;
    CustomDataModule& module = f.module;
    module.mode[1] = kCustomDataColor;
    MinMaxGradient& gradient = module.color[1];
    const size_t count = f.particles->GetParticleCount();

    // Red to blue at random: (1 - R, 0, R, 1), each particle with its own R.
    gradient.Reset(kMinMaxGradientRandomBetweenColors);
    gradient.minColor = ColorRGBAf(1, 0, 0, 1);
    gradient.maxColor = ColorRGBAf(0, 0, 1, 1);
    // The range names only the first four, yet the loop below checks all seven, because a colour
    // stream covers every live particle.
    module.Update(*f.particles, 0, 4);
    for (size_t i = 0; i < count; ++i)
    {
        // The colour word goes down by the stream number, hence the - 1 for stream 1.
        const float r = ParticleRandom01(f.particles->randomSeed[i] + kParticleRandomCustomDataColor - 1);
        EXPECT_FLOAT_EQ(1.0f - r, f.At(1, 0, i)) << i;
        EXPECT_EQ(0.0f, f.At(1, 1, i));
        EXPECT_FLOAT_EQ(r, f.At(1, 2, i)) << i;
        EXPECT_EQ(1.0f, f.At(1, 3, i));
    }

    struct Case
    {
        const char* name;
        int gradientMode;
        float age;
        float expectedRed;
    };
    // At age 25 the key time is 0.25 * 65535 = 16383.75. The blend gives 0.25 there, while fixed
    // mode takes the first key at or after that time, which is the white one at the end.
    const Case cases[] = {
        {"blend at a quarter of the life", 0, 25.0f, 0.25f},
        {"fixed at age 0 is the first key", 1, 0.0f, 0.0f},
        {"fixed past age 0 is the second key", 1, 25.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gradient.Reset(kMinMaxGradientOneGradient);
        MakeTwoKeyGradient(*gradient.GetOrCreateMaxGradient(), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1), c.gradientMode);
        // Replaces the fixture's 45 for particle 3, the one particle that these checks read.
        f.particles->agePercent[3] = c.age;
        module.Update(*f.particles, 0, 4);
        EXPECT_NEAR(c.expectedRed, f.At(1, 0, 3), 1e-5f);
        EXPECT_NEAR(c.expectedRed, f.At(1, 2, 3), 1e-5f);
    }
    // One colour key gives white; a random colour from a gradient does not change with age.
    Gradient& single = *gradient.GetOrCreateMaxGradient();
    // The remaining key is black, so the 1 below comes from the rule for fewer than two keys and
    // not from the key.
    single.m_NumColorKeys = 1;
    module.Update(*f.particles, 0, 4);
    EXPECT_EQ(1.0f, f.At(1, 1, 3));
    MakeTwoKeyGradient(single, ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1), 0);
    // Only the mode changes; the gradient filled just above stays in use.
    gradient.SetMode(kMinMaxGradientRandomFromGradient);
    module.Update(*f.particles, 0, 4);
    const float young = f.At(1, 0, 3);
    f.particles->agePercent[3] = 90.0f;
    module.Update(*f.particles, 0, 4);
    // The comparison is exact, because in this mode the age does not enter the calculation at all.
    EXPECT_EQ(young, f.At(1, 0, 3));
}

TEST(CustomDataModule, RunsAsTheChainsLastStepOfAPlayingSystem)
{
    World world;
    ParticleSystem* system = world.MakeSystem("data");
    CustomDataModule& module = system->GetModules().customData;
    module.SetEnabled(true);
    module.mode[0] = kCustomDataVector;
    module.vectorComponentCount[0] = 4;
    // The components get 2, 3, 4 and 5, so a swapped, missing or zeroed component would be
    // noticed.
    for (int c = 0; c < 4; ++c)
        module.vector[0][c].Reset(kMinMaxCurveScalar, float(c + 2));
    // A high rate makes sure that some particles exist after ten frames; without them the loop at
    // the end would check nothing.
    system->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 200.0f);
    system->Play();
    world.Frames(10);
    const ParticleSystemParticles& particles = system->GetParticles();
    ASSERT_GT(particles.GetParticleCount(), size_t(0));
    // Here no fixture turns the arrays on: the system has to do it for the stream that is in use
    // and leave the other without.
    ASSERT_TRUE(particles.usesCustomData[0]);
    EXPECT_FALSE(particles.usesCustomData[1]);
    for (size_t i = 0; i < particles.GetParticleCount(); ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(float(c + 2), particles.customData[0][c][i]) << i << " " << c;
}
