// Test support: a scalar reference of the per-particle module rules, written from the rules
// themselves (no engine kernel is called), that the four-wide kernels must match bit for bit; the
// shape emitters' reference (the arc shapes' mode rules and shapes, the finishing step) is at the
// end.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ShapeModule.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>

namespace ParticleReference
{
// A particle's random stream: x = seed + constant, then three steps of v * 1812433253 + 1; each
// draw is one xorshift128 step, its low 23 bits times the float 0x34000001.
struct Stream
{
    Stream(uint32_t seed, uint32_t constant)
    {
        x = seed + constant;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    uint32_t NextWord()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    float Next() { return float(NextWord() & 0x7FFFFFu) * 1.1920930e-7f; }
    uint32_t x, y, z, w;
};

// The single per-particle value of a module constant: the stream's first draw, held below 1 (the
// engine's rule: the top 23-bit value would round to exactly 1).
inline float Random01(uint32_t seed, uint32_t constant)
{
    const float r = Stream(seed, constant).Next();
    return r < 0.99999994f ? r : 0.99999994f;
}

inline float Cubic(const float c[4], float x)
{
    return ((c[0] * x + c[1]) * x + c[2]) * x + c[3];
}

inline float TwoSegment(const TwoSegmentPolynomial& form, float t)
{
    return t > form.splitTime ? Cubic(form.segment1, t - form.splitTime) : Cubic(form.segment0, t);
}

// A curve's value at t with the draw r by its mode: the polynomial forms unless keys is set or
// they are unusable, then the keyed curves times the scalar; random modes min + (max - min) r.
inline float CurveValue(const MinMaxCurve& c, float t, float r, bool keys)
{
    switch (c.minMaxState)
    {
        case kMinMaxCurveScalar: return c.scalar;
        case kMinMaxCurveRandomBetweenScalars: return c.minScalar + (c.scalar - c.minScalar) * r;
        case kMinMaxCurveCurve:
        case kMinMaxCurveRandomBetweenCurves:
        {
            const bool forms = !keys && c.GetPolynomialFormsUsable();
            const float hi = forms ? TwoSegment(c.maxCurve->polynomial, t) : c.maxCurve->curve.Evaluate(t) * c.scalar;
            if (c.minMaxState == kMinMaxCurveCurve)
                return hi;
            const float lo = forms ? TwoSegment(c.minCurve->polynomial, t) : c.minCurve->curve.Evaluate(t) * c.scalar;
            return lo + (hi - lo) * r;
        }
        default: return c.scalar;
    }
}

// One of the shape module's four generators: seeded by the stream rule (x = seed, each further word
// v * 1812433253 + 1), one xorshift128 step per draw.
struct ShapeGenerator
{
    explicit ShapeGenerator(uint32_t seed) : stream(seed, 0u) {}
    uint32_t Word() { return stream.NextWord(); }
    float Unit() { return float(Word() & 0x7FFFFFu) * 1.19209304e-7f; }
    Stream stream;
};

// Nearest integer, ties to even (the default rounding); floor and truncation by the rules' forms.
inline float Nearest(float x)
{
    return float(_mm_cvtss_si32(_mm_set_ss(x)));
}
inline float FloorByNearest(float x)
{
    const float n = Nearest(x);
    return x < n ? n - 1.0f : n;
}
inline float Truncate(float x)
{
    return float(_mm_cvttss_si32(_mm_set_ss(x)));
}

// cos(2 pi x) for x in turns: c = 0.25 - |x - nearest(x)|, times the polynomial in c^2.
inline float CosTurns(float x)
{
    const float c = 0.25f - std::fabs(x - Nearest(x));
    const float c2 = c * c;
    float p = 39.657032f;
    p = p * c2 - 76.5686188f;
    p = p * c2 + 81.6018219f;
    p = p * c2 - 41.3416595f;
    p = p * c2 + 6.28318501f;
    return p * c;
}
inline float Cos(float radians)
{
    return CosTurns(radians * 0.159154937f);
}
inline float Sin(float radians)
{
    return CosTurns(radians * 0.159154937f - 0.25f);
}

// The hardware estimates, scalar: the same tables as the four-wide forms on one processor.
inline float RsqrtEstimate(float q)
{
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(q)));
}
inline float RcpEstimate(float v)
{
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(v)));
}

// y0 = min(estimate x 0.999999821, largest float); y0 x 0.5 x (3.00000024 - q y0^2).
inline float Rsqrt(float q)
{
    const float e = RsqrtEstimate(q) * 0.999999821f;
    const float y0 = e < 3.40282347e38f ? e : 3.40282347e38f;
    return y0 * 0.5f * (3.00000024f - y0 * y0 * q);
}

// Two refinements of the estimate; the estimate itself where they give NaN.
inline float Reciprocal(float v)
{
    const float y0 = RcpEstimate(v);
    const float y1 = (2.00000048f - v * y0) * y0;
    const float y2 = (2.0f - v * y1) * y1;
    return std::isnan(y2) ? y0 : y2;
}

inline float Atan2(float y, float x)
{
    const float t = std::fabs(y / x);
    const bool small = t <= 1.0f;
    const float estimate = RcpEstimate(t);
    float r = estimate * (2.0000002f - t * estimate);
    r = r * (2.0f - t * r);
    if (std::isnan(r))
        r = estimate;
    const float u = small ? t : r;
    const float u2 = u * u;
    float p = 0.0078625083f;
    p = p * u2 - 0.037013143f;
    p = p * u2 + 0.083871357f;
    p = p * u2 - 0.13487266f;
    p = p * u2 + 0.19881524f;
    p = p * u2 - 0.33326459f;
    p = p * u2 + 0.99999946f;
    const float A = p * u;
    float angle = small ? A : 1.57079637f - A;
    if (std::signbit(x))
        angle = 3.14159274f - angle;
    return std::copysign(angle, y);
}

inline Vector3f NormalizeOr(const Vector3f& v, const Vector3f& fallback)
{
    const float q = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(q > 1e-30f))
        return fallback;
    const float y = Rsqrt(q);
    return Vector3f(v.x * y, v.y * y, v.z * y);
}

inline Vector3f UnitVector(ShapeGenerator& g)
{
    const float u1 = g.Unit();
    const float u2 = g.Unit();
    const float z = u1 * -1.0f + (1.0f - u1);
    const float rest = 1.0f - z * z;
    const float rho = std::sqrt(rest > 0.0f ? rest : 0.0f);
    const float turn = u2 * 6.2831855f * 0.15915494f;
    return Vector3f(CosTurns(turn) * rho, CosTurns(turn - 0.25f) * rho, z);
}

// The 3x3 part of m times v, column by column; with the translation when asked.
inline Vector3f Transform3(const Matrix4x4f& m, const Vector3f& v, bool translate)
{
    const float* e = m.m_Data;
    Vector3f r(e[0] * v.x + e[4] * v.y + e[8] * v.z, e[1] * v.x + e[5] * v.y + e[9] * v.z, e[2] * v.x + e[6] * v.y + e[10] * v.z);
    if (translate)
        r = Vector3f(r.x + e[12], r.y + e[13], r.z + e[14]);
    return r;
}

// What the finishing step leaves for one particle.
struct ShapeResult
{
    Vector3f offset;   // added to the position
    Vector3f velocity;
    float pitch, yaw;  // added to rotation x and y
    Vector3f axis;
};

// The finishing step: normalise, blend toward a random direction, toward the outward one, move
// by a random offset, into simulation space, then the alignment angles and the rotation axis. The
// cone (cone = true) arrives normalised with its random direction applied.
inline ShapeResult FinishShape(const ShapeModule& s, ShapeGenerator& g, const Matrix4x4f& emitter, const Matrix4x4f& shape, Vector3f p, Vector3f d, bool cone)
{
    const Vector3f up(0.0f, 0.0f, 1.0f);
    if (!cone)
    {
        d = NormalizeOr(d, up);
        if (s.randomDirectionAmount > 0.0f)
        {
            const Vector3f r = UnitVector(g);
            const float a = s.randomDirectionAmount;
            d = Vector3f(d.x + (r.x - d.x) * a, d.y + (r.y - d.y) * a, d.z + (r.z - d.z) * a);
        }
    }
    if (s.sphericalDirectionAmount > 0.0f)
    {
        const Vector3f n = NormalizeOr(p, up);
        const float a = s.sphericalDirectionAmount;
        d = Vector3f(d.x + (n.x - d.x) * a, d.y + (n.y - d.y) * a, d.z + (n.z - d.z) * a);
    }
    if (s.randomPositionAmount > 0.0f)
    {
        const Vector3f r = UnitVector(g);
        const float a = s.randomPositionAmount;
        p = Vector3f(p.x + r.x * a, p.y + r.y * a, p.z + r.z * a);
    }
    ShapeResult out;
    out.velocity = Transform3(emitter, NormalizeOr(Transform3(shape, d, false), up), false);
    out.offset = Transform3(emitter, Transform3(shape, p, true), false);
    const float r2 = d.x * d.x + d.z * d.z;
    if (r2 > 1e-30f)
    {
        out.pitch = Atan2(-d.y, r2 * Rsqrt(r2));
        out.yaw = Atan2(d.x, -d.z);
    }
    else
    {
        out.pitch = Atan2(-d.y, -d.x * d.y);
        out.yaw = Atan2(-d.y, -0.0f);
    }
    float ax = -d.y, ay = d.x;
    if (ax * ax + ay * ay <= 0.01f)
    {
        ax = -out.offset.y;
        ay = out.offset.x;
    }
    const float q = ax * ax + ay * ay;
    if (q <= 0.01f)
        out.axis = Vector3f(0.0f, 1.0f, 0.0f);
    else
    {
        const float y = Rsqrt(q);
        out.axis = Vector3f(ax * y, ay * y, 0.0f);
    }
    return out;
}

// The emission step values the loop modes read.
struct ShapeEmissionStep
{
    float spacing;     // f
    float indexOffset; // s
    uint32_t count;    // the call's particle count (burst spread)
};

// theta of particle j of the call by the mode rule over range R with step sigma.
inline float ShapeModeValue(int32_t mode, float R, float sigma, float phase, float previousPhase, const ShapeEmissionStep& step, bool wholeCircle,
    uint32_t j, ShapeGenerator& g)
{
    switch (mode)
    {
        case 1:
        case 2:
        {
            if (!(R != 0.0f))
                return 0.0f;
            const float n = step.indexOffset + float(j);
            const float nf = n * step.spacing;
            const float t = nf < 0.0f ? 0.0f : (nf > 1.0f ? 1.0f : nf);
            float v = phase + (previousPhase - phase) * t;
            if (sigma > 0.0f)
                v = FloorByNearest(v / sigma) * sigma;
            if (mode == 1)
            {
                const float theta = v - Truncate(v / R) * R;
                return theta < 0.0f ? theta + R : theta;
            }
            const float scaled = v * Reciprocal(R);
            float w = std::fabs(scaled - Truncate(scaled * 0.5f) * 2.0f);
            if (w >= 1.0f)
                w = 2.0f - w - 9.99999997e-7f;
            return (w - FloorByNearest(w)) * R;
        }
        case 3:
        {
            const uint32_t N = step.count;
            const float F = wholeCircle ? (N == 0 ? 1.0f : 1.0f / float(N)) : (N <= 1 ? 1.0f : 1.0f / float(N - 1));
            const float v = F * float(j) * R;
            return sigma > 0.0f ? FloorByNearest(v / sigma) * sigma : v;
        }
        default:
        {
            const float u = g.Unit();
            if (!(sigma > 0.0f))
                return u * R;
            const float q = R / sigma;
            float m = Nearest(q);
            if (m < q)
                m += 1.0f;
            const float v = u * m * sigma;
            return FloorByNearest(v / sigma) * sigma;
        }
    }
}

// Particle j of one call to the cone, cone volume, circle, donut or edge emitter (modes 0 to 2 for
// the edge), with generator g = the module's generator j mod 4.
inline ShapeResult EmitArcParticle(const ShapeModule& s, ShapeGenerator& g, const Matrix4x4f& emitter, const Matrix4x4f& shape,
    const ShapeEmissionStep& step, uint32_t j)
{
    const float pi = 3.14159274f;
    const bool edge = s.type == kParticleShapeSingleSidedEdge;
    const float R = edge ? s.radius.value : s.arc.value / 360.0f * 2.0f * pi;
    const float sigma = edge ? s.radius.spread * s.radius.value : s.arc.spread * R;
    const float phase = edge ? s.radiusPhase : s.arcPhase * 2.0f * pi;
    const float previous = edge ? s.previousRadiusPhase : s.previousArcPhase * 2.0f * pi;
    const float theta = ShapeModeValue(edge ? s.radius.mode : s.arc.mode, R, sigma, phase, previous, step, s.arc.value == 360.0f, j, g);
    const float I = 1.0f - s.radiusThickness > 0.01f ? 1.0f - s.radiusThickness : 0.01f;
    const float A = s.angle * 0.017453292f;
    const float radius = s.radius.value;
    switch (s.type)
    {
        case kParticleShapeSingleSidedEdge:
            return FinishShape(s, g, emitter, shape, Vector3f(2.0f * theta - radius, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), false);
        case kParticleShapeCircle:
        {
            const float inner = radius - s.radiusThickness * radius > 0.01f ? radius - s.radiusThickness * radius : 0.01f;
            const float r = radius + (inner - radius) * g.Unit();
            const Vector3f p(r * Cos(theta), r * Sin(theta), 0.0f);
            return FinishShape(s, g, emitter, shape, p, p, false);
        }
        case kParticleShapeDonut:
        {
            const float T = s.donutRadius;
            const float inner = T - s.radiusThickness * T > 0.01f ? T - s.radiusThickness * T : 0.01f;
            const float psi = 6.28318548f * g.Unit();
            const float w = T + (inner - T) * g.Unit();
            const float ring = radius + w * Cos(psi);
            const Vector3f p(ring * Cos(theta), ring * Sin(theta), w * Sin(psi));
            const Vector3f d(Cos(psi) * Cos(theta), Cos(psi) * Sin(theta), Sin(psi));
            return FinishShape(s, g, emitter, shape, p, d, false);
        }
        case kParticleShapeConeVolume:
        {
            const float u1 = g.Unit();
            const float r = std::sqrt(u1 * I + (1.0f - u1));
            const float l = g.Unit() * s.length;
            const Vector3f d(Sin(A) * r * Cos(theta), Sin(A) * r * Sin(theta), Cos(A));
            const Vector3f n = NormalizeOr(d, Vector3f(0.0f, 0.0f, 0.0f));
            const Vector3f p(radius * r * Cos(theta) + n.x * l, radius * r * Sin(theta) + n.y * l, n.z * l);
            return FinishShape(s, g, emitter, shape, p, d, false);
        }
        default:
        {
            const float u1 = g.Unit();
            const float r = std::sqrt(u1 * I + (1.0f - u1));
            float bx = r * Cos(theta), by = r * Sin(theta);
            const Vector3f p(radius * bx, radius * by, 0.0f);
            if (s.randomDirectionAmount > 0.0f)
            {
                const float t2 = 6.28318548f * g.Unit();
                const float u3 = g.Unit();
                const float r2 = std::sqrt(u3 * 0.01f + (1.0f - u3));
                const float a = s.randomDirectionAmount;
                bx = bx + (r2 * Cos(t2) - bx) * a;
                by = by + (r2 * Sin(t2) - by) * a;
            }
            const Vector3f d = NormalizeOr(Vector3f(bx * Sin(A), by * Sin(A), Cos(A)), Vector3f(0.0f, 0.0f, 1.0f));
            return FinishShape(s, g, emitter, shape, p, d, true);
        }
    }
}

// The element of the area tables a unit draw u picks: from the lookup entry nearest u n, walk
// forward while the running size stays below u total, or back while it lies above; element 0
// when a walk ends without a choice.
inline uint32_t ChooseMeshElement(const ShapeModule& s, float u)
{
    const float t = u * s.meshTotalArea;
    const uint32_t n = uint32_t(s.areaLookup.size());
    const uint32_t count = uint32_t(s.areaRecords.size());
    float g = 0.0f;
    uint32_t i = 0;
    if (n != 0)
    {
        const float nearest = Nearest(u * float(n));
        const uint32_t v = nearest < float(n - 1) ? uint32_t(nearest) : n - 1;
        g = s.areaLookup[v].cumulativeSize;
        i = s.areaLookup[v].recordIndex;
    }
    if (g <= t)
    {
        while (i < count)
        {
            g += s.areaRecords[i].size;
            ++i;
            if (t <= g)
                return i - 1;
        }
        return 0;
    }
    while (i > 0)
    {
        --i;
        g -= s.areaRecords[i].size;
        if (t > g)
            return i;
    }
    return 0;
}

// Particle j of a mesh emission (no skin), the mesh given as its positions and normals (null for
// none); generator g = the module's generator j mod 4.
inline ShapeResult EmitMeshParticle(const ShapeModule& s, ShapeGenerator& g, const Matrix4x4f& emitter, const Matrix4x4f& shape,
    const Vector3f* positions, const Vector3f* normals)
{
    const auto corner = [&](uint32_t element, uint32_t slot) {
        const ShapeModule::AreaRecord& r = s.areaRecords[element];
        return slot == 0 ? r.index0 : (slot == 1 ? r.index1 : r.index2);
    };
    const auto normal = [&](uint32_t v) { return normals != nullptr ? normals[v] : Vector3f(0.0f, 0.0f, 0.0f); };
    Vector3f P, N;
    if (s.placementMode == kMeshShapeVertex)
    {
        const uint32_t e = g.Word() % uint32_t(s.areaRecords.size());
        const uint32_t slot = g.Word() % (s.indicesPerPrimitive == 2 ? 2u : 3u);
        P = positions[corner(e, slot)];
        N = normal(corner(e, slot));
    }
    else
    {
        const uint32_t e = ChooseMeshElement(s, g.Unit());
        float a[3];
        if (s.placementMode == kMeshShapeEdge)
        {
            const float x = 3.0f * g.Unit();
            const auto clamp01 = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
            const float K = clamp01(x - 1.0f), L = clamp01(x - 2.0f);
            a[0] = clamp01(1.0f - x) + L;
            a[1] = clamp01(x) - K;
            a[2] = K - L;
        }
        else
        {
            float u = g.Unit(), v = g.Unit();
            if (u + v > 1.0f)
            {
                u = 1.0f - u;
                v = 1.0f - v;
            }
            a[0] = u;
            a[1] = v;
            a[2] = 1.0f - u - v;
        }
        const Vector3f p0 = positions[corner(e, 0)], p1 = positions[corner(e, 1)], p2 = positions[corner(e, 2)];
        const Vector3f n0 = normal(corner(e, 0)), n1 = normal(corner(e, 1)), n2 = normal(corner(e, 2));
        for (int c = 0; c < 3; ++c)
        {
            P[c] = a[0] * p0[c] + a[1] * p1[c] + a[2] * p2[c];
            N[c] = a[0] * n0[c] + a[1] * n1[c] + a[2] * n2[c];
        }
    }
    const float offset = s.m_MeshNormalOffset;
    P = Vector3f(P.x + N.x * offset, P.y + N.y * offset, P.z + N.z * offset);
    return FinishShape(s, g, emitter, shape, P, N, false);
}
} // namespace ParticleReference
