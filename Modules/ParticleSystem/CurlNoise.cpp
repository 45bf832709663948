// Gradient noise with analytic derivatives over the improved-noise permutation, its octave sums and
// the curl of three potentials.
#include "Modules/ParticleSystem/CurlNoise.h"

#include "Runtime/Math/FloatToInteger.h"
#include "Runtime/Math/PerlinNoise.h"

#include <cmath>

namespace
{
struct NoiseGradient2DEntry
{
    float x, y;
};

// Edge directions of length sqrt(2), unlike the unit-length 2D entries, which is why the 3D path
// applies no extra scale to its result.
struct NoiseGradient3DEntry
{
    float x, y, z;
};

// Scales the direction to unit length, so (1, 1) becomes about (0.7071, 0.7071) and the diagonals
// weigh the same as the axis entries. The input must not be the zero vector, since the length is a
// divisor.
NoiseGradient2DEntry NormalizedDiagonal(float x, float y)
{
    const float length = std::sqrt(x * x + y * y);
    return {x / length, y / length};
}

// Filled by static initialisation, before any system runs; read-only afterwards.
const NoiseGradient2DEntry kNoiseGradients2D[8] = {
    {1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f},
    NormalizedDiagonal(1.0f, 1.0f), NormalizedDiagonal(-1.0f, 1.0f), NormalizedDiagonal(1.0f, -1.0f), NormalizedDiagonal(-1.0f, -1.0f),
};

// Twelve cube-edge directions, with four of them repeated to reach 16 so that a hash can be
// reduced with & 15 instead of a modulo by 12.
const NoiseGradient3DEntry kNoiseGradients3D[16] = {
    {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
    {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1},
};

// Scale for the 2D noise: at a cell centre a unit gradient contributes at most |(0.5, 0.5)| =
// 0.7071, and the factor brings that to 1.
constexpr float kSqrt2 = 1.4142135f;

// Runs from 0 at t = 0 to 1 at t = 1 with zero first and second derivatives at both ends, which
// keeps the analytic gradient continuous from one cell to the next.
inline float Fade(float t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

// Exact derivative of Fade, 30t^2(t - 1)^2 in nested form. The two must change together, or the
// gradients stop matching the noise. At t = 0.5 it gives 30 * 0.25 * 0.25 = 1.875.
inline float FadeDerivative(float t)
{
    return 30.0f * t * t * ((t - 2.0f) * t + 1.0f);
}

// The cell (masked to 0..255) and the fraction of u * f. A NaN or a coordinate beyond the integer
// range lands in cell 0 (the x86 integer-indefinite value masks to 0), so no index leaves the table.
inline void Lattice(float u, float f, int& cell, float& t)
{
    // Floor rather than truncation keeps t non-negative below zero: p = -0.25 gives i = -1, t =
    // 0.75 and cell 255. The pattern therefore repeats every 256 cells in both directions.
    const float p = u * f;
    const float i = std::floor(p);
    t = p - i;
    cell = int(uint32_t(TruncateToInt32(i)) & 255u);
}

inline float Lerp(float a, float b, float t)
{
    return a + t * (b - a);
}

// Derivative with respect to the lattice coordinate, not a: the caller multiplies by f. The hash
// parity picks a slope of +1 or -1 at each end. With g0 = 1, g1 = -1 and t = 0.5 the tail cancels
// and the slopes average to 0, the top of the bump.
float Gradient1DLane(float a, float f, const int32_t* perm)
{
    int i0;
    float t;
    Lattice(a, f, i0, t);
    const float g0 = (perm[i0] & 1) ? -1.0f : 1.0f;
    const float g1 = (perm[i0 + 1] & 1) ? -1.0f : 1.0f;
    const float s = Fade(t);
    const float ds = FadeDerivative(t);
    const float tail = g1 * (t - 1.0f) - g0 * t;
    return g0 + s * (g1 - g0) + ds * tail;
}

// Both partial derivatives in lattice units. With permutation entries in 0..255, the highest index
// is 255 + 255 + 1 = 511, so perm must hold the sequence twice. The second copy also makes cell
// 255 join cell 0 without a seam.
void Gradient2DLane(float a, float b, float f, const int32_t* perm, float& da, float& db)
{
    int x0, y0;
    float tx, ty;
    Lattice(a, f, x0, tx);
    Lattice(b, f, y0, ty);
    const NoiseGradient2DEntry& g00 = kNoiseGradients2D[perm[perm[x0] + y0] & 7];
    const NoiseGradient2DEntry& g10 = kNoiseGradients2D[perm[perm[x0 + 1] + y0] & 7];
    const NoiseGradient2DEntry& g01 = kNoiseGradients2D[perm[perm[x0] + y0 + 1] & 7];
    const NoiseGradient2DEntry& g11 = kNoiseGradients2D[perm[perm[x0 + 1] + y0 + 1] & 7];
    // Each corner's gradient dotted with the offset from that corner to the sample, hence the - 1
    // on the far sides.
    const float d00 = g00.x * tx + g00.y * ty;
    const float d10 = g10.x * (tx - 1.0f) + g10.y * ty;
    const float d01 = g01.x * tx + g01.y * (ty - 1.0f);
    const float d11 = g11.x * (tx - 1.0f) + g11.y * (ty - 1.0f);
    const float u = Fade(tx), v = Fade(ty);
    // The u * v coefficient of the bilinear blend. It lets da and db share one term: dn/du = d10 -
    // d00 + v * k and dn/dv = d01 - d00 + u * k.
    const float k = d00 - d10 - d01 + d11;
    // The blended corner gradients plus the fade's derivative times the blend's.
    const float gx = Lerp(Lerp(g00.x, g10.x, u), Lerp(g01.x, g11.x, u), v);
    const float gy = Lerp(Lerp(g00.y, g10.y, u), Lerp(g01.y, g11.y, u), v);
    da = gx + FadeDerivative(tx) * (d10 - d00 + v * k);
    db = gy + FadeDerivative(ty) * (d01 - d00 + u * k);
}

// Same scheme as the 2D lane with a third axis that shapes the blend, but only the derivatives
// along a and b are produced, as the result has two slots.
void Gradient3DLane(float a, float b, float c, float f, const int32_t* perm, float& da, float& db)
{
    int x0, y0, z0;
    float tx, ty, tz;
    Lattice(a, f, x0, tx);
    Lattice(b, f, y0, ty);
    Lattice(c, f, z0, tz);
    float d[2][2][2];
    float gx[2][2][2];
    float gy[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
            {
                // The chained lookup hashes x, then y, then z, so neighbouring cells share corner
                // gradients and the noise is continuous across their faces.
                const NoiseGradient3DEntry& g = kNoiseGradients3D[perm[perm[perm[x0 + i] + y0 + j] + z0 + k] & 15];
                d[i][j][k] = g.x * (tx - float(i)) + g.y * (ty - float(j)) + g.z * (tz - float(k));
                gx[i][j][k] = g.x;
                gy[i][j][k] = g.y;
            }
    const float u = Fade(tx), v = Fade(ty), w = Fade(tz);
    // Trilinear blend of eight corner values, indexed [x][y][z]; applied to the gradient
    // components it gives the part of the derivative that ignores the change in the fade weights.
    auto blend = [u, v, w](const float (&q)[2][2][2]) {
        const float z0 = Lerp(Lerp(q[0][0][0], q[1][0][0], u), Lerp(q[0][1][0], q[1][1][0], u), v);
        const float z1 = Lerp(Lerp(q[0][0][1], q[1][0][1], u), Lerp(q[0][1][1], q[1][1][1], u), v);
        return Lerp(z0, z1, w);
    };
    // dn/du and dn/dv of the trilinear blend of the corner values.
    const float dnduZ0 = Lerp(d[1][0][0] - d[0][0][0], d[1][1][0] - d[0][1][0], v);
    const float dnduZ1 = Lerp(d[1][0][1] - d[0][0][1], d[1][1][1] - d[0][1][1], v);
    const float dndvZ0 = Lerp(d[0][1][0] - d[0][0][0], d[1][1][0] - d[1][0][0], u);
    const float dndvZ1 = Lerp(d[0][1][1] - d[0][0][1], d[1][1][1] - d[1][0][1], u);
    da = blend(gx) + FadeDerivative(tx) * Lerp(dnduZ0, dnduZ1, w);
    db = blend(gy) + FadeDerivative(ty) * Lerp(dndvZ0, dndvZ1, w);
}

// Evaluates four independent lanes, each with its own frequency. The lane functions differentiate
// in lattice units, so the chain rule brings in the factor f; the 2 and kSqrt2 are amplitude
// scales.
template<int kDimension>
void PlainGradient(NoiseGradientResult& out, const NoiseCoordinates& x, const NoiseLanes& frequency)
{
    const int32_t* perm = GetNoisePermutation();
    for (int k = 0; k < 4; ++k)
    {
        const float f = frequency.v[k];
        if constexpr (kDimension == 1)
        {
            out.d[0].v[k] = 2.0f * f * Gradient1DLane(x.c[0].v[k], f, perm);
            // One-dimensional noise has no second partial; writing zero lets Curl subtract both
            // slots without a special case.
            out.d[1].v[k] = 0.0f;
        }
        else if constexpr (kDimension == 2)
        {
            float da, db;
            Gradient2DLane(x.c[0].v[k], x.c[1].v[k], f, perm, da, db);
            out.d[0].v[k] = kSqrt2 * f * da;
            out.d[1].v[k] = kSqrt2 * f * db;
        }
        else
        {
            float da, db;
            Gradient3DLane(x.c[0].v[k], x.c[1].v[k], x.c[2].v[k], f, perm, da, db);
            out.d[0].v[k] = f * da;
            out.d[1].v[k] = f * db;
        }
    }
}

// Octave count of 1 or less leaves just the base layer. Frequency and amplitude compound per
// octave, and the sum is divided by the total amplitude, so an amplitude factor of 0.5 over three
// octaves divides by 1 + 0.5 + 0.25 = 1.75.
template<int kDimension>
void FractalGradient(NoiseGradientResult& out, const NoiseCoordinates& x, const NoiseLanes& frequency, int octaves, const NoiseLanes& frequencyFactor,
    const NoiseLanes& amplitudeFactor)
{
    PlainGradient<kDimension>(out, x, frequency);
    if (octaves <= 1)
        return;
    NoiseLanes f = frequency;
    NoiseLanes amplitude{{1.0f, 1.0f, 1.0f, 1.0f}};
    NoiseLanes total{{1.0f, 1.0f, 1.0f, 1.0f}};
    for (int octave = 1; octave < octaves; ++octave)
    {
        for (int k = 0; k < 4; ++k)
        {
            f.v[k] *= frequencyFactor.v[k];
            amplitude.v[k] *= amplitudeFactor.v[k];
            total.v[k] += amplitude.v[k];
        }
        NoiseGradientResult layer;
        PlainGradient<kDimension>(layer, x, f);
        // Only the amplitude is applied here, because PlainGradient has already multiplied the
        // layer by its own raised frequency.
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 4; ++k)
                out.d[r].v[k] += amplitude.v[k] * layer.d[r].v[k];
    }
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 4; ++k)
            out.d[r].v[k] /= total.v[k];
}

template<int kDimension>
void Sample(NoiseGradientResult& out, const NoiseCoordinates& x, const NoiseLanes& f, const CurlNoiseParameters& p, const NoiseLanes& scale,
    const NoiseLanes& multiplier)
{
    if (p.octaves > 1)
        FractalGradient<kDimension>(out, x, f, p.octaves, scale, multiplier);
    else
        PlainGradient<kDimension>(out, x, f);
}

// Builds potentials A, B and C from one noise field by permuting the position, then combines their
// partials into a curl. Slots 0 and 1 of each potential must hold the two axes the curl
// differentiates by: z, y for A; x, z for B; y, x for C.
template<int kDimension>
void Curl(NoiseCoordinates& out, const NoiseCoordinates& position, const CurlNoiseParameters& p)
{
    const NoiseLanes f{{p.frequency, p.frequency, p.frequency, p.frequency}};
    const NoiseLanes scale{{p.octaveScale, p.octaveScale, p.octaveScale, p.octaveScale}};
    const NoiseLanes multiplier{{p.octaveMultiplier, p.octaveMultiplier, p.octaveMultiplier, p.octaveMultiplier}};
    NoiseCoordinates a, b, c;
    for (int k = 0; k < 4; ++k)
    {
        const float x = position.c[0].v[k] + p.offset[0];
        const float y = position.c[1].v[k] + p.offset[1];
        const float z = position.c[2].v[k] + p.offset[2];
        a.c[0].v[k] = z;
        a.c[1].v[k] = y;
        a.c[2].v[k] = x;
        // Shifting x by 100 makes B and C read a different region of the shared field than they
        // would with the bare position, so the potentials do not simply mirror each other.
        b.c[0].v[k] = x + 100.0f;
        b.c[1].v[k] = z;
        b.c[2].v[k] = y;
        c.c[0].v[k] = y;
        c.c[1].v[k] = x + 100.0f;
        c.c[2].v[k] = z;
        // Scroll moves the last coordinate the chosen dimension reads: the third in 3D, where it
        // is not differentiated, but a differentiated one in 1D and 2D. It is added before the
        // frequency multiplies, so its speed in cells scales with frequency.
        a.c[kDimension - 1].v[k] += p.scroll;
        b.c[kDimension - 1].v[k] += p.scroll;
        c.c[kDimension - 1].v[k] += p.scroll;
    }
    NoiseGradientResult ra, rb, rc;
    Sample<kDimension>(ra, a, f, p, scale, multiplier);
    Sample<kDimension>(rb, b, f, p, scale, multiplier);
    Sample<kDimension>(rc, c, f, p, scale, multiplier);
    for (int k = 0; k < 4; ++k)
    {
        // In order: dC/dy - dB/dz, dA/dz - dC/dx, dB/dx - dA/dy. Swapping a slot or a sign breaks
        // the zero divergence of the field.
        out.c[0].v[k] = rc.d[0].v[k] - rb.d[1].v[k];
        out.c[1].v[k] = ra.d[0].v[k] - rc.d[1].v[k];
        out.c[2].v[k] = rb.d[0].v[k] - ra.d[1].v[k];
    }
}
} // namespace

void NoiseGradient1D(NoiseGradientResult& out, const NoiseCoordinates& coordinates, const NoiseLanes& frequency)
{
    PlainGradient<1>(out, coordinates, frequency);
}

void NoiseGradient2D(NoiseGradientResult& out, const NoiseCoordinates& coordinates, const NoiseLanes& frequency)
{
    PlainGradient<2>(out, coordinates, frequency);
}

void NoiseGradient3D(NoiseGradientResult& out, const NoiseCoordinates& coordinates, const NoiseLanes& frequency)
{
    PlainGradient<3>(out, coordinates, frequency);
}

void FractalNoiseGradient1D(NoiseGradientResult& out, const NoiseCoordinates& coordinates, const NoiseLanes& frequency, int octaves,
    const NoiseLanes& frequencyFactor, const NoiseLanes& amplitudeFactor)
{
    FractalGradient<1>(out, coordinates, frequency, octaves, frequencyFactor, amplitudeFactor);
}

void FractalNoiseGradient2D(NoiseGradientResult& out, const NoiseCoordinates& coordinates, const NoiseLanes& frequency, int octaves,
    const NoiseLanes& frequencyFactor, const NoiseLanes& amplitudeFactor)
{
    FractalGradient<2>(out, coordinates, frequency, octaves, frequencyFactor, amplitudeFactor);
}

void FractalNoiseGradient3D(NoiseGradientResult& out, const NoiseCoordinates& coordinates, const NoiseLanes& frequency, int octaves,
    const NoiseLanes& frequencyFactor, const NoiseLanes& amplitudeFactor)
{
    FractalGradient<3>(out, coordinates, frequency, octaves, frequencyFactor, amplitudeFactor);
}

// Turns the runtime dimension into a template argument. Curl copies the position into its own
// coordinates before writing, so out may be the same object as position. Any dimension other than
// 1, 2 or 3 yields zero in all lanes.
void SampleCurlNoise(NoiseCoordinates& out, const NoiseCoordinates& position, const CurlNoiseParameters& parameters)
{
    switch (parameters.dimension)
    {
        case 1: Curl<1>(out, position, parameters); return;
        case 2: Curl<2>(out, position, parameters); return;
        case 3: Curl<3>(out, position, parameters); return;
        default:
            for (int i = 0; i < 3; ++i)
                out.c[i] = NoiseLanes{{0.0f, 0.0f, 0.0f, 0.0f}};
    }
}
