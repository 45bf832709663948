// Spherical-harmonics light projection, shader vectors, evaluation and the first-order form.
#include "Runtime/Math/SphericalHarmonics.h"

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Fills the probe with a non-zero value first, so a coefficient that Clear missed would show
    // up in the tests.
    SphericalHarmonicsL2 Cleared()
    {
        SphericalHarmonicsL2 sh;
        for (float& f : sh.sh)
            f = 123.0f;
        sh.Clear();
        return sh;
    }

    // The premultiplied radiance sum of the data layout, written out independently of Evaluate.
    float Radiance(const SphericalHarmonicsL2& sh, int c, const Vector3f& n)
    {
        const float* k = sh.GetChannel(c);
        return k[0] + k[1] * n.y + k[2] * n.z + k[3] * n.x + k[4] * n.x * n.y + k[5] * n.y * n.z +
            k[6] * (3 * n.z * n.z - 1) + k[7] * n.x * n.z + k[8] * (n.x * n.x - n.y * n.y);
    }
}

TEST(SphericalHarmonics, AmbientLightEvaluatesToItsColourEverywhere)
{
    SphericalHarmonicsL2 sh = Cleared();
    // The alpha of 0.1 must not come through: the light ignores it and Evaluate writes 1.
    sh.AddAmbientLight(ColorRGBAf(0.25f, 0.5f, 0.75f, 0.1f));
    const Vector3f directions[] = {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}, {0.6f, 0.8f, 0}};
    ColorRGBAf out[4];
    sh.Evaluate(directions, 4, out);
    for (const ColorRGBAf& c : out)
        EXPECT_EQ(c, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
}

// Along z each basis function with a factor x or y vanishes, which leaves coefficients 0, 2 and 6.
TEST(SphericalHarmonics, WhiteDirectionalLightAlongZ)
{
    SphericalHarmonicsL2 sh = Cleared();
    sh.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(1, 1, 1, 1));
    for (int c = 0; c < 3; ++c)
    {
        const float* k = sh.GetChannel(c);
        // 0.282095 * 0.282095 * 2.956793 = 0.235294, which is 4/17; the next two are 8/17 and
        // 2.5/17.
        EXPECT_NEAR(k[0], 0.235294f, 1e-6f);
        EXPECT_NEAR(k[2], 0.470588f, 1e-6f);
        EXPECT_NEAR(k[6], 0.147059f, 1e-6f);
        const int zeros[] = {1, 3, 4, 5, 7, 8};
        for (int i : zeros)
            EXPECT_EQ(k[i], 0.0f) << i;
    }
    struct Case { Vector3f direction; float expected; };
    // Facing away gives 0.235294 - 0.470588 + 2 * 0.147059 = 0.0588235. From the side z is 0, so
    // 0.235294 - 0.147059 = 0.0882353 remains.
    const Case cases[] = {{{0, 0, 1}, 1.0f}, {{0, 0, -1}, 0.0588235f}, {{1, 0, 0}, 0.0882353f}};
    for (const Case& c : cases)
    {
        ColorRGBAf out;
        sh.Evaluate(&c.direction, 1, &out);
        EXPECT_NEAR(out.r, c.expected, 2e-6f);
        EXPECT_NEAR(out.g, c.expected, 2e-6f);
        EXPECT_EQ(out.a, 1.0f);
    }
}

TEST(SphericalHarmonics, DirectionalCoefficientsAreScaleTimesBasisTimesConvolution)
{
    SphericalHarmonicsL2 sh = Cleared();
    // A unit vector with three different non-zero components, so no basis function vanishes and
    // swapped axes would show.
    const Vector3f d(0.48f, -0.6f, 0.64f);
    sh.AddDirectionalLight(d, ColorRGBAf(2.0f, 0.5f, 0.0f, 1.0f));
    // The expressions follow EvaluateBasis term by term, and the product below keeps the order of
    // AddDirectionalLight. The comparison is exact, so regrouping the factors on one side could
    // change the last bit and fail the test.
    const float basis[9] = {0.282094806f, -0.488602519f * d.y, 0.488602519f * d.z, -0.488602519f * d.x, 1.09254849f * d.x * d.y,
        -1.09254849f * d.y * d.z, 0.946174681f * (d.z * d.z - 1.0f / 3.0f), -1.09254849f * d.x * d.z, 0.546274245f * (d.x * d.x - d.y * d.y)};
    const float scale[3] = {2.0f * 2.95679307f, 0.5f * 2.95679307f, 0.0f};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(sh[9 * c + i], scale[c] * basis[i] * SHConvolutionConstants[i]) << c << " " << i;
}

TEST(SphericalHarmonics, ShaderConstantsLayout)
{
    SphericalHarmonicsL2 sh;
    // Coefficient i of channel c holds 9c + i + 1, so each expected number tells where it came
    // from.
    for (int i = 0; i < 27; ++i)
        sh[i] = static_cast<float>(i + 1);
    Vector4f v[7];
    sh.GetShaderConstants(v);
    EXPECT_EQ(v[0], Vector4f(4, 2, 3, 1 - 7));
    EXPECT_EQ(v[1], Vector4f(13, 11, 12, 10 - 16));
    EXPECT_EQ(v[2], Vector4f(22, 20, 21, 19 - 25));
    // The third component is three times coefficient 6: 3 * 7 = 21 for red, then 3 * 16 = 48 and 3
    // * 25 = 75.
    EXPECT_EQ(v[3], Vector4f(5, 6, 21, 8));
    EXPECT_EQ(v[4], Vector4f(14, 15, 48, 17));
    EXPECT_EQ(v[5], Vector4f(23, 24, 75, 26));
    EXPECT_EQ(v[6], Vector4f(9, 18, 27, 1));
}

TEST(SphericalHarmonics, EvaluateEqualsThePremultipliedSum)
{
    SphericalHarmonicsL2 sh;
    // Gives coefficients of mixed sign and size, so terms that are swapped or lost do not cancel
    // out.
    for (int i = 0; i < 27; ++i)
        sh[i] = std::sin(static_cast<float>(i) * 1.7f);
    // The last direction is far from unit length. Both sides are the same polynomial in x, y and
    // z, so they have to agree there too.
    const Vector3f directions[] = {{0.3f, -0.5f, 0.8f}, {-1, 0, 0}, {0.2f, 0.9f, -0.1f}, {2, 1, -3}};
    ColorRGBAf out[4];
    sh.Evaluate(directions, 4, out);
    for (int n = 0; n < 4; ++n)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[n][c], Radiance(sh, c, directions[n]), 2e-5f) << n << " " << c;
}

TEST(SphericalHarmonics, EvaluateWithNoDirectionsWritesNothing)
{
    SphericalHarmonicsL2 sh = Cleared();
    ColorRGBAf out(7, 7, 7, 7);
    // The null pointer is allowed only because a count of 0 returns before reading it; the sevens
    // show that out was left alone.
    sh.Evaluate(nullptr, 0, &out);
    EXPECT_EQ(out, ColorRGBAf(7, 7, 7, 7));
}

TEST(SphericalHarmonics, AddAndAddWeighted)
{
    SphericalHarmonicsL2 a, b;
    for (int i = 0; i < 27; ++i)
    {
        a[i] = static_cast<float>(i);
        b[i] = 1.0f;
    }
    a.Add(b);
    // Starting from i, the two calls add 1 and then 0.5, hence i + 1.5.
    a.AddWeighted(b, 0.5f);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(a[i], i + 1.5f);
}

TEST(SphericalHarmonics, L1RoundTripDoublesBandOneAndClearsBandTwo)
{
    SphericalHarmonicsL2 sh;
    for (int i = 0; i < 27; ++i)
        sh[i] = static_cast<float>(i + 1);
    // Needs no Clear, because SetFromL2 writes all 12 floats.
    SphericalHarmonicsL1 l1;
    l1.SetFromL2(sh);
    EXPECT_EQ(l1[0], 1.0f);
    // Index 1 is the x term, L2 coefficient 3, which holds 3 + 1 = 4.
    EXPECT_EQ(l1[1], 4.0f);
    EXPECT_EQ(l1[2], 2.0f);
    EXPECT_EQ(l1[3], 3.0f);
    // Green starts at index 4 here and at 9 in the L2 probe, which holds 10.
    EXPECT_EQ(l1[4], 10.0f);
    SphericalHarmonicsL2 back = l1.ToL2();
    for (int c = 0; c < 3; ++c)
    {
        const float* k = back.GetChannel(c);
        const float* o = sh.GetChannel(c);
        EXPECT_EQ(k[0], o[0]);
        // Going up doubles band 1 and going down does not halve it, so a round trip does not
        // restore the probe.
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(k[i], 2.0f * o[i]);
        for (int i = 4; i < 9; ++i)
            EXPECT_EQ(k[i], 0.0f);
    }

    SphericalHarmonicsL2 target = Cleared();
    target.AddWeightedL1(l1, 0.5f);
    // The constant term is only weighted, 1 * 0.5, without the doubling that band 1 gets.
    EXPECT_EQ(target[0], 0.5f);
    EXPECT_EQ(target[1], 2.0f); // 2 * 2 * 0.5
    EXPECT_EQ(target[4], 0.0f);

    SphericalHarmonicsL1 sum;
    sum.Clear();
    sum.AddWeighted(l1, 2.0f);
    // Index 5 is the x term of green, L2 coefficient 9 + 3, which holds 13. The factor 2 is the
    // weight alone; adding L1 to L1 doubles nothing.
    EXPECT_EQ(sum[5], 2.0f * 13.0f);
}
