// Curl noise: the reference values of every dimension and of the octave sum, the lattice edges
// (integer points, negative cells, the period of 256 / f), the octave rules and the curl's
// dependence on the axes in one dimension.
#include "Modules/ParticleSystem/CurlNoise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Checks the noise by stored numbers, by symmetries of the lattice and by rebuilding one function
// from another. Splat and At spread plain floats over the four lanes, and Evaluate turns an enum
// value into a call, so that tables and loops can choose the function. Because such input is the
// same in each lane, several tests read lane 0 alone. The curl tests call SampleCurlNoise and
// compare it with itself at moved positions or with three direct samples.
NoiseLanes Splat(float v)
{
    return NoiseLanes{{v, v, v, v}};
}

NoiseCoordinates At(float a, float b, float c)
{
    return NoiseCoordinates{{Splat(a), Splat(b), Splat(c)}};
}

enum NoiseFunctionKind
{
    kPlain1D,
    kPlain2D,
    kPlain3D,
    kFractal3D,
};

// The fractal kind is fixed at three octaves with factors 2 and 0.5, so it samples at f, 2f and 4f
// with weights 1, 0.5 and 0.25, whose sum is 1.75.
NoiseGradientResult Evaluate(NoiseFunctionKind kind, const NoiseCoordinates& x, float f)
{
    NoiseGradientResult out;
    switch (kind)
    {
        case kPlain1D: NoiseGradient1D(out, x, Splat(f)); break;
        case kPlain2D: NoiseGradient2D(out, x, Splat(f)); break;
        case kPlain3D: NoiseGradient3D(out, x, Splat(f)); break;
        case kFractal3D: FractalNoiseGradient3D(out, x, Splat(f), 3, Splat(2.0f), Splat(0.5f)); break;
    }
    return out;
}
} // namespace

TEST(CurlNoise, ReferenceValues)
{
    struct Case
    {
        const char* name;
        NoiseFunctionKind kind;
        float a, b, c, f;
        float d0, d1;
    };
    // The lattice row scales to 100.5 * 2 = 201, an integer, so its result is exactly 2f = 4. The
    // negative row needs a floor, not a truncation: -3.6 lies in cell -4 at fraction 0.4.
    const Case cases[] = {
        {"1D at 0.3", kPlain1D, 0.3f, 0, 0, 1.0f, -2.40608f, 0.0f},
        {"1D on a lattice point", kPlain1D, 100.5f, 0, 0, 2.0f, 4.0f, 0.0f},
        {"2D at (0.3, 0.7)", kPlain2D, 0.3f, 0.7f, 0, 1.0f, -0.995086f, 0.193495f},
        {"2D at half frequency", kPlain2D, 10.25f, 2.5f, 0, 0.5f, 0.369612f, -0.006615f},
        {"3D at (0.3, 0.7, 0.2)", kPlain3D, 0.3f, 0.7f, 0.2f, 1.0f, -0.328661f, 0.165198f},
        {"3D in negative cells", kPlain3D, -3.6f, 7.1f, 0.4f, 1.0f, -0.106432f, -0.718873f},
        {"3D with three octaves", kFractal3D, 0.3f, 0.7f, 0.2f, 1.0f, -0.450875f, -0.547946f},
    };
    for (const Case& c : cases)
    {
        // One point fills all four lanes, so each lane has to give the same expected pair.
        const NoiseGradientResult r = Evaluate(c.kind, At(c.a, c.b, c.c), c.f);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(c.d0, r.d[0].v[k], 1e-5f) << c.name << " lane " << k;
            EXPECT_NEAR(c.d1, r.d[1].v[k], 1e-5f) << c.name << " lane " << k;
        }
    }
}

TEST(CurlNoise, LanesAreIndependent)
{
    // Lane 3 repeats the point of lane 0 at frequency 2 instead of 1, so the frequency too has to
    // be taken lane by lane.
    const NoiseCoordinates x{{NoiseLanes{{0.3f, -3.6f, 10.25f, 0.3f}}, NoiseLanes{{0.7f, 7.1f, 2.5f, 0.7f}}, NoiseLanes{{0.2f, 0.4f, 0.0f, 0.2f}}}};
    NoiseGradientResult together;
    NoiseGradient3D(together, x, NoiseLanes{{1.0f, 1.0f, 0.5f, 2.0f}});
    const float frequencies[4] = {1.0f, 1.0f, 0.5f, 2.0f};
    for (int k = 0; k < 4; ++k)
    {
        // Each lane's point is evaluated again in a group of its own; the comparison is exact
        // because the neighbours must not change even the last bit.
        const NoiseGradientResult alone = Evaluate(kPlain3D, At(x.c[0].v[k], x.c[1].v[k], x.c[2].v[k]), frequencies[k]);
        EXPECT_EQ(alone.d[0].v[0], together.d[0].v[k]);
        EXPECT_EQ(alone.d[1].v[0], together.d[1].v[k]);
    }
}

TEST(CurlNoise, LatticeEdges)
{
    // At an integer coordinate the 1D derivative is the gradient there, so out[0] is +-2f.
    for (float a : {0.0f, 1.0f, 7.0f, -3.0f, 255.0f})
        EXPECT_FLOAT_EQ(2.0f, std::fabs(Evaluate(kPlain1D, At(a, 0, 0), 1.0f).d[0].v[0])) << a;
    // The field repeats every 256 / f units along each axis, negative coordinates included.
    for (NoiseFunctionKind kind : {kPlain1D, kPlain2D, kPlain3D})
        for (float f : {1.0f, 0.5f})
        {
            const NoiseGradientResult here = Evaluate(kind, At(-0.5f, 3.25f, 1.75f), f);
            // At f = 0.5 the period is 512, so the point moves to (511.5, 515.25, -510.25). These
            // values and the sums are exact in float, and the third axis moves down so that a
            // positive coordinate is matched with a negative one.
            const NoiseGradientResult there = Evaluate(kind, At(-0.5f + 256.0f / f, 3.25f + 256.0f / f, 1.75f - 256.0f / f), f);
            EXPECT_NEAR(here.d[0].v[0], there.d[0].v[0], 1e-4f) << kind << " f " << f;
            EXPECT_NEAR(here.d[1].v[0], there.d[1].v[0], 1e-4f) << kind << " f " << f;
        }
    // Coordinates no cell can hold stay inside the tables.
    for (float bad : {NAN, INFINITY, -INFINITY, 3e38f, -3e38f})
        for (NoiseFunctionKind kind : {kPlain1D, kPlain2D, kPlain3D})
            Evaluate(kind, At(bad, bad, bad), 1.0f);
}

TEST(CurlNoise, OctaveRules)
{
    const NoiseCoordinates x = At(0.3f, 0.7f, 0.2f);
    NoiseGradientResult plain, one, silent;
    NoiseGradient3D(plain, x, Splat(1.0f));
    FractalNoiseGradient3D(one, x, Splat(1.0f), 1, Splat(2.0f), Splat(0.5f));
    // An amplitude factor of 0 gives octaves 1 to 3 no weight, so the mean falls back to the plain
    // function, up to rounding. A count of 1 has to match it exactly.
    FractalNoiseGradient3D(silent, x, Splat(1.0f), 4, Splat(2.0f), Splat(0.0f));
    for (int r = 0; r < 2; ++r)
    {
        EXPECT_EQ(plain.d[r].v[0], one.d[r].v[0]);
        EXPECT_FLOAT_EQ(plain.d[r].v[0], silent.d[r].v[0]);
    }
}

TEST(CurlNoise, OneDimensionalCurlDependsOnOneAxisPerComponent)
{
    CurlNoiseParameters p{1, 1.0f, 1, 2.0f, 0.5f, {0.0f, 0.0f, 0.0f}, 0.0f};
    NoiseCoordinates base, moved, out0, out1;
    base = At(0.3f, 0.7f, 0.2f);
    SampleCurlNoise(out0, base, p);
    // Moving x changes only the z component, y only x, z only y.
    const int changes[3] = {2, 0, 1};
    for (int axis = 0; axis < 3; ++axis)
    {
        moved = base;
        moved.c[axis] = Splat(base.c[axis].v[0] + 0.37f);
        SampleCurlNoise(out1, moved, p);
        for (int component = 0; component < 3; ++component)
        {
            if (component == changes[axis])
                EXPECT_NE(out0.c[component].v[0], out1.c[component].v[0]) << axis;
            else
                EXPECT_EQ(out0.c[component].v[0], out1.c[component].v[0]) << axis << " " << component;
        }
    }
    // Other offsets, another field.
    CurlNoiseParameters shifted = p;
    // Only x is shifted, so the z component is the one that can show it.
    shifted.offset[0] = 58.6851f;
    SampleCurlNoise(out1, base, shifted);
    EXPECT_NE(out0.c[2].v[0], out1.c[2].v[0]);
    // An unknown dimension gives no field.
    p.dimension = 4;
    // out1 still holds the shifted field, so zeros here mean that the call wrote them.
    SampleCurlNoise(out1, base, p);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(0.0f, out1.c[c].v[0]);
}

TEST(CurlNoise, CurlIsTheCombinationOfThreeSamples)
{
    // (C0 - B1, A0 - C1, B0 - A1) for 3D noise with the scroll on the third coordinate.
    const float x = 0.3f + 1.0f, y = 0.7f + 2.0f, z = 0.2f + 3.0f, s = 0.25f;
    // The scroll goes to the third argument, whichever axis stands there: x here, then y, then z.
    // The 100 is added after the offset, so the second sample starts at 1.3 + 100 = 101.3.
    const NoiseGradientResult a = Evaluate(kPlain3D, At(z, y, x + s), 0.5f);
    const NoiseGradientResult b = Evaluate(kPlain3D, At(x + 100.0f, z, y + s), 0.5f);
    const NoiseGradientResult c = Evaluate(kPlain3D, At(y, x + 100.0f, z + s), 0.5f);
    // The same offset and scroll go in as parameters with the bare position, which has to lead to
    // the three sample points above.
    CurlNoiseParameters p{3, 0.5f, 1, 2.0f, 0.5f, {1.0f, 2.0f, 3.0f}, s};
    NoiseCoordinates out;
    SampleCurlNoise(out, At(0.3f, 0.7f, 0.2f), p);
    EXPECT_FLOAT_EQ(c.d[0].v[0] - b.d[1].v[0], out.c[0].v[0]);
    EXPECT_FLOAT_EQ(a.d[0].v[0] - c.d[1].v[0], out.c[1].v[0]);
    EXPECT_FLOAT_EQ(b.d[0].v[0] - a.d[1].v[0], out.c[2].v[0]);
}
