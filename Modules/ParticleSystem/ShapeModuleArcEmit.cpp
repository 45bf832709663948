// The shape module's per-shape emitters of the arc shapes and the edge: the cone, the cone volume,
// the circle, the donut and the single-sided edge, each choosing its angle (or distance) by the
// arc's (or the radius's) mode, four particles at a time.
#include "Modules/ParticleSystem/ShapeModule.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Math/SimdApproximations.h"

#include <emmintrin.h>

namespace
{
const float kPi = 3.14159274f;
const float kTwoPi = 6.28318548f;
const float kInverseTwoPi = 0.159154937f;
const float kDegreesToRadians = 0.017453292f;

inline __m128 Cos4(__m128 a)
{
    return SimdApprox::CosTurns4(_mm_mul_ps(a, _mm_set1_ps(kInverseTwoPi)));
}

inline __m128 Sin4(__m128 a)
{
    return SimdApprox::SinTurns4(_mm_mul_ps(a, _mm_set1_ps(kInverseTwoPi)));
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// floor(x) as the nearest integer, minus 1 where x lies below it.
inline __m128 Floor4(__m128 x)
{
    const __m128 n = SimdApprox::Round4(x);
    return _mm_sub_ps(n, _mm_and_ps(_mm_cmplt_ps(x, n), _mm_set1_ps(1.0f)));
}

inline __m128 Trunc4(__m128 x)
{
    return _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
}

// v snapped down to whole steps of sigma when sigma > 0.
inline __m128 Quantise4(__m128 v, float sigma)
{
    if (!(sigma > 0.0f))
        return v;
    const __m128 s = _mm_set1_ps(sigma);
    return _mm_mul_ps(Floor4(_mm_div_ps(v, s)), s);
}

// v / |v| per lane, fallback where |v|^2 <= 1e-30 (the refined reciprocal square root).
inline void NormalizeOr4(__m128& x, __m128& y, __m128& z, float fx, float fy, float fz)
{
    const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    const __m128 valid = _mm_cmpgt_ps(q, _mm_set1_ps(1e-30f));
    const __m128 inverse = SimdApprox::Rsqrt4(q);
    x = Select(valid, _mm_mul_ps(x, inverse), _mm_set1_ps(fx));
    y = Select(valid, _mm_mul_ps(y, inverse), _mm_set1_ps(fy));
    z = Select(valid, _mm_mul_ps(z, inverse), _mm_set1_ps(fz));
}

inline void Store3(float out[3][4], __m128 x, __m128 y, __m128 z)
{
    _mm_storeu_ps(out[0], x);
    _mm_storeu_ps(out[1], y);
    _mm_storeu_ps(out[2], z);
}

// The values one call's mode rule reads: the range, its step, the two phases, the emission step's
// spacing and start offset, and the burst fraction.
struct ShapeArcModeInput
{
    float range;
    float step;
    float phase;
    float previousPhase;
    float spacing;
    float indexOffset;
    float burstFraction;
};

// Random: a uniform position along the range, snapped down to whole steps (one draw).
__m128 ShapeArcModeRandom(const ShapeArcModeInput& in, RandomSimd4& random)
{
    const __m128 u = random.NextFloat4();
    if (!(in.step > 0.0f))
        return _mm_mul_ps(u, _mm_set1_ps(in.range));
    // The step count: the quotient rounded up unless it is whole.
    const float q = in.range / in.step;
    float m = _mm_cvtss_f32(SimdApprox::Round4(_mm_set_ss(q)));
    if (m < q)
        m += 1.0f;
    const __m128 v = _mm_mul_ps(_mm_mul_ps(u, _mm_set1_ps(m)), _mm_set1_ps(in.step));
    return Quantise4(v, in.step);
}

// The phase between the previous (t = 1) and the current (t = 0) at t = clamp((s + j) f, 0, 1).
inline __m128 PhaseAt4(const ShapeArcModeInput& in, __m128 j)
{
    const __m128 n = _mm_add_ps(_mm_set1_ps(in.indexOffset), j);
    const __m128 t = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), _mm_mul_ps(n, _mm_set1_ps(in.spacing))));
    const __m128 v = _mm_add_ps(_mm_set1_ps(in.phase), _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(in.previousPhase), _mm_set1_ps(in.phase)), t));
    return Quantise4(v, in.step);
}

// Loop: the phase wrapped into [0, range); a range of 0 gives 0 (the wrap would divide by it).
__m128 ShapeArcModeLoop(const ShapeArcModeInput& in, __m128 j)
{
    if (!(in.range != 0.0f))
        return _mm_setzero_ps();
    const __m128 v = PhaseAt4(in, j);
    const __m128 R = _mm_set1_ps(in.range);
    const __m128 theta = _mm_sub_ps(v, _mm_mul_ps(Trunc4(_mm_div_ps(v, R)), R));
    return _mm_add_ps(theta, _mm_and_ps(_mm_cmplt_ps(theta, _mm_setzero_ps()), R));
}

// PingPong: the phase folded back and forth over the range; a range of 0 gives 0.
__m128 ShapeArcModePingPong(const ShapeArcModeInput& in, __m128 j)
{
    if (!(in.range != 0.0f))
        return _mm_setzero_ps();
    const __m128 v = PhaseAt4(in, j);
    const __m128 inverse = LifetimeFromInverse4(_mm_set1_ps(in.range));
    const __m128 scaled = _mm_mul_ps(v, inverse);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 w = _mm_and_ps(absMask, _mm_sub_ps(scaled, _mm_mul_ps(Trunc4(_mm_mul_ps(scaled, _mm_set1_ps(0.5f))), _mm_set1_ps(2.0f))));
    const __m128 back = _mm_cmpge_ps(w, _mm_set1_ps(1.0f));
    w = Select(back, _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(2.0f), w), _mm_set1_ps(9.99999997e-7f)), w);
    return _mm_mul_ps(_mm_sub_ps(w, Floor4(w)), _mm_set1_ps(in.range));
}

// The share of the range between two particles of a burst of count: 1 / (count - 1) (1 for one
// particle), or 1 / count around a whole circle, which would otherwise place the last on the first.
float ShapeBurstSpreadFraction(uint32_t count, bool wholeCircle)
{
    if (wholeCircle)
        return count == 0 ? 1.0f : 1.0f / float(count);
    return count <= 1 ? 1.0f : 1.0f / float(count - 1);
}

__m128 ArcModeValue(int32_t mode, const ShapeArcModeInput& in, RandomSimd4& random, __m128 j)
{
    switch (mode)
    {
        case 1: return ShapeArcModeLoop(in, j);
        case 2: return ShapeArcModePingPong(in, j);
        case 3: return Quantise4(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(in.burstFraction), j), _mm_set1_ps(in.range)), in.step);
        default: return ShapeArcModeRandom(in, random);
    }
}

inline __m128 LaneIndices(size_t group, size_t first)
{
    return _mm_add_ps(_mm_set1_ps(float(group - first)), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
}
} // namespace

void ShapeModule::EmitArcShape(ParticleSystemParticles& particles, const Matrix4x4f& emitterMatrix, const Matrix4x4f& shapeMatrix, size_t first,
    size_t end, bool writeRotationAxis, uint32_t emittedCount, float spacing, float indexOffset)
{
    ShapeArcModeInput in;
    int32_t mode;
    if (type == kParticleShapeSingleSidedEdge)
    {
        mode = radius.mode;
        in.range = radius.value;
        in.step = radius.spread * radius.value;
        in.phase = radiusPhase;
        in.previousPhase = previousRadiusPhase;
    }
    else
    {
        mode = arc.mode;
        in.range = arc.value / 360.0f * 2.0f * kPi;
        in.step = arc.spread * in.range;
        in.phase = arcPhase * 2.0f * kPi;
        in.previousPhase = previousArcPhase * 2.0f * kPi;
    }
    in.spacing = spacing;
    in.indexOffset = indexOffset;
    in.burstFraction = ShapeBurstSpreadFraction(emittedCount, arc.value == 360.0f);
    const float inner = 1.0f - radiusThickness > 0.01f ? 1.0f - radiusThickness : 0.01f;
    const float coneAngle = angle * kDegreesToRadians;
    const __m128 sinA = Sin4(_mm_set1_ps(coneAngle));
    const __m128 cosA = Cos4(_mm_set1_ps(coneAngle));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 R = _mm_set1_ps(radius.value);
    for (size_t group = first; group < end; group += 4)
    {
        const size_t lanes = end - group < 4 ? end - group : 4;
        const __m128 theta = ArcModeValue(mode, in, random, LaneIndices(group, first));
        float positions[3][4];
        float directions[3][4];
        switch (type)
        {
            case kParticleShapeSingleSidedEdge:
            {
                const __m128 x = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), theta), R);
                Store3(positions, x, _mm_setzero_ps(), _mm_setzero_ps());
                Store3(directions, _mm_setzero_ps(), one, _mm_setzero_ps());
                ApplyShapeToNewParticles(emitterMatrix, shapeMatrix, particles, group, lanes, positions, directions, writeRotationAxis);
                break;
            }
            case kParticleShapeCircle:
            {
                const float outer = radius.value;
                const float innerRadius = outer - radiusThickness * outer > 0.01f ? outer - radiusThickness * outer : 0.01f;
                const __m128 u = random.NextFloat4();
                const __m128 r = _mm_add_ps(_mm_set1_ps(outer), _mm_mul_ps(_mm_set1_ps(innerRadius - outer), u));
                const __m128 x = _mm_mul_ps(r, Cos4(theta)), y = _mm_mul_ps(r, Sin4(theta));
                Store3(positions, x, y, _mm_setzero_ps());
                Store3(directions, x, y, _mm_setzero_ps());
                ApplyShapeToNewParticles(emitterMatrix, shapeMatrix, particles, group, lanes, positions, directions, writeRotationAxis);
                break;
            }
            case kParticleShapeDonut:
            {
                const float tube = donutRadius;
                const float tubeInner = tube - radiusThickness * tube > 0.01f ? tube - radiusThickness * tube : 0.01f;
                const __m128 psi = _mm_mul_ps(_mm_set1_ps(kTwoPi), random.NextFloat4());
                const __m128 w = _mm_add_ps(_mm_set1_ps(tube), _mm_mul_ps(_mm_set1_ps(tubeInner - tube), random.NextFloat4()));
                const __m128 cp = Cos4(psi), sp = Sin4(psi), ct = Cos4(theta), st = Sin4(theta);
                const __m128 ring = _mm_add_ps(R, _mm_mul_ps(w, cp));
                Store3(positions, _mm_mul_ps(ring, ct), _mm_mul_ps(ring, st), _mm_mul_ps(w, sp));
                Store3(directions, _mm_mul_ps(cp, ct), _mm_mul_ps(cp, st), sp);
                ApplyShapeToNewParticles(emitterMatrix, shapeMatrix, particles, group, lanes, positions, directions, writeRotationAxis);
                break;
            }
            case kParticleShapeConeVolume:
            {
                const __m128 u1 = random.NextFloat4();
                const __m128 r = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(u1, _mm_set1_ps(inner)), _mm_sub_ps(one, u1)));
                const __m128 l = _mm_mul_ps(random.NextFloat4(), _mm_set1_ps(length));
                const __m128 ct = Cos4(theta), st = Sin4(theta);
                const __m128 dx = _mm_mul_ps(_mm_mul_ps(sinA, r), ct), dy = _mm_mul_ps(_mm_mul_ps(sinA, r), st), dz = cosA;
                __m128 nx = dx, ny = dy, nz = dz;
                NormalizeOr4(nx, ny, nz, 0.0f, 0.0f, 0.0f);
                const __m128 px = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(R, r), ct), _mm_mul_ps(nx, l));
                const __m128 py = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(R, r), st), _mm_mul_ps(ny, l));
                const __m128 pz = _mm_mul_ps(nz, l);
                Store3(positions, px, py, pz);
                Store3(directions, dx, dy, dz);
                ApplyShapeToNewParticles(emitterMatrix, shapeMatrix, particles, group, lanes, positions, directions, writeRotationAxis);
                break;
            }
            default:
            {
                // The cone: its random direction moves the base point toward a random point of the
                // unit disc instead of blending toward a random direction afterwards.
                const __m128 u1 = random.NextFloat4();
                const __m128 r = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(u1, _mm_set1_ps(inner)), _mm_sub_ps(one, u1)));
                const __m128 ct = Cos4(theta), st = Sin4(theta);
                __m128 bx = _mm_mul_ps(r, ct), by = _mm_mul_ps(r, st);
                Store3(positions, _mm_mul_ps(R, bx), _mm_mul_ps(R, by), _mm_setzero_ps());
                if (randomDirectionAmount > 0.0f)
                {
                    const __m128 t2 = _mm_mul_ps(_mm_set1_ps(kTwoPi), random.NextFloat4());
                    const __m128 u3 = random.NextFloat4();
                    const __m128 r2 = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(u3, _mm_set1_ps(0.01f)), _mm_sub_ps(one, u3)));
                    const __m128 a = _mm_set1_ps(randomDirectionAmount);
                    bx = _mm_add_ps(bx, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(r2, Cos4(t2)), bx), a));
                    by = _mm_add_ps(by, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(r2, Sin4(t2)), by), a));
                }
                __m128 dx = _mm_mul_ps(bx, sinA), dy = _mm_mul_ps(by, sinA), dz = cosA;
                NormalizeOr4(dx, dy, dz, 0.0f, 0.0f, 1.0f);
                Store3(directions, dx, dy, dz);
                ApplyShapeToNewParticles(emitterMatrix, shapeMatrix, particles, group, lanes, positions, directions, writeRotationAxis, false);
                break;
            }
        }
    }
}
