// Test support: a scalar reference of the per-particle module rules, written from the rules
// themselves (no engine kernel is called), that the four-wide kernels must match bit for bit.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"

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
} // namespace ParticleReference
