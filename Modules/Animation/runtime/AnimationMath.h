// The numerics of the animation runtime on four-wide SSE registers: the estimate-based quaternion
// normalisation and guarded reciprocal whose exact results every evaluation relies on, sign-bit
// hemisphere tests, the Hamilton product, vector rotation, transform composition and its inverse,
// and float-to-int truncation. Both builds run the same instructions, so results agree bit for bit.
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

// Constants of the refinement steps.
inline constexpr float kQuaternionNormalizeEstimateScale = 0.99999982f;
inline constexpr float kQuaternionNormalizeEstimateCap = 3.4028235e38f;
inline constexpr float kQuaternionNormalizeThree = 3.0000002f;
inline constexpr float kSafeReciprocalFirstTwo = 2.0000005f;
inline constexpr float kSafeReciprocalEpsilon = 1e-9f;

inline __m128 Load(const float4& v) { return _mm_load_ps(&v.x); }
inline __m128 Load(const float3& v) { return _mm_load_ps(&v.x); }
inline void Store(__m128 value, float4& out) { _mm_store_ps(&out.x, value); }
inline void Store(__m128 value, float3& out) { _mm_store_ps(&out.x, value); }
inline float4 ToFloat4(__m128 value)
{
    float4 result;
    Store(value, result);
    return result;
}
inline float3 ToFloat3(__m128 value)
{
    float3 result;
    Store(value, result);
    return result;
}

// A set sign bit: negative, -0 and NaNs with the bit set all count.
inline bool SignBitSet(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return (bits >> 31) != 0;
}
inline bool SignBitSet(__m128 value)
{
    return (_mm_movemask_ps(value) & 1) != 0;
}

// Lane shuffles by component index (x 0, y 1, z 2, w 3).
#define KAVRI_ANIMATION_SHUFFLE(v, x, y, z, w) _mm_shuffle_ps((v), (v), _MM_SHUFFLE((w), (z), (y), (x)))

// The four-component dot product in every lane: (x + z) + (y + w) of the products.
inline __m128 Dot4Broadcast(__m128 a, __m128 b)
{
    const __m128 products = _mm_mul_ps(a, b);
    const __m128 pairs = _mm_add_ps(products, KAVRI_ANIMATION_SHUFFLE(products, 2, 3, 0, 1));
    return _mm_add_ps(pairs, KAVRI_ANIMATION_SHUFFLE(pairs, 1, 0, 3, 2));
}
inline float Dot4(__m128 a, __m128 b)
{
    return _mm_cvtss_f32(Dot4Broadcast(a, b));
}

// q times the refined reciprocal square root of dot(q, q). A zero quaternion gives NaNs.
inline __m128 QuaternionNormalize(__m128 q)
{
    const __m128 d = Dot4Broadcast(q, q);
    __m128 r0 = _mm_rsqrt_ss(d);
    r0 = _mm_mul_ss(r0, _mm_set_ss(kQuaternionNormalizeEstimateScale));
    r0 = _mm_min_ss(r0, _mm_set_ss(kQuaternionNormalizeEstimateCap));
    const __m128 correction = _mm_sub_ss(_mm_set_ss(kQuaternionNormalizeThree), _mm_mul_ss(d, _mm_mul_ss(r0, r0)));
    const __m128 r = _mm_mul_ss(_mm_mul_ss(_mm_set_ss(0.5f), r0), correction);
    return _mm_mul_ps(q, KAVRI_ANIMATION_SHUFFLE(r, 0, 0, 0, 0));
}
inline float4 QuaternionNormalize(const float4& q)
{
    return ToFloat4(QuaternionNormalize(Load(q)));
}

// Two refinements of the reciprocal estimate; 0 where |x| < 1e-9, the estimate where the
// refinement is not a number (infinities).
inline __m128 SafeReciprocal(__m128 x)
{
    const __m128 r0 = _mm_rcp_ps(x);
    const __m128 r1 = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(kSafeReciprocalFirstTwo), _mm_mul_ps(x, r0)), r0);
    const __m128 r2 = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(x, r1)), r1);
    const __m128 notNumber = _mm_cmpunord_ps(r2, r2);
    const __m128 refined = _mm_or_ps(_mm_and_ps(notNumber, r0), _mm_andnot_ps(notNumber, r2));
    const __m128 magnitude = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 small = _mm_cmplt_ps(magnitude, _mm_set1_ps(kSafeReciprocalEpsilon));
    return _mm_andnot_ps(small, refined);
}
// The same steps on one value with the scalar estimate; lane for lane the vector form agrees.
inline float SafeReciprocal(float x)
{
    const __m128 v = _mm_set_ss(x);
    const __m128 r0 = _mm_rcp_ss(v);
    const __m128 r1 = _mm_mul_ss(_mm_sub_ss(_mm_set_ss(kSafeReciprocalFirstTwo), _mm_mul_ss(v, r0)), r0);
    const __m128 r2 = _mm_mul_ss(_mm_sub_ss(_mm_set_ss(2.0f), _mm_mul_ss(v, r1)), r1);
    const float refined = _mm_cvtss_f32(r2);
    const float estimate = _mm_cvtss_f32(r0);
    const float magnitude = x < 0.0f ? -x : x;
    if (magnitude < kSafeReciprocalEpsilon)
        return 0.0f;
    return refined != refined ? estimate : refined;
}


// Lanes whose sign a mask flips, as _mm_set_epi32 orders them (w, z, y, x).
inline __m128 SignMask(bool w, bool z, bool y, bool x)
{
    const int32_t sign = int32_t(0x80000000u);
    return _mm_castsi128_ps(_mm_set_epi32(w ? sign : 0, z ? sign : 0, y ? sign : 0, x ? sign : 0));
}

// The Hamilton product a * b: b is applied first.
inline __m128 QuaternionMultiply(__m128 a, __m128 b)
{
    // One term per component of a: a.w (b.x, b.y, b.z, b.w) + a.x (b.w, -b.z, b.y, -b.x)
    // + a.y (b.z, b.w, -b.x, -b.y) + a.z (-b.y, b.x, b.w, -b.z), summed in that order.
    const __m128 termW = _mm_mul_ps(KAVRI_ANIMATION_SHUFFLE(a, 3, 3, 3, 3), b);
    const __m128 termX = _mm_mul_ps(KAVRI_ANIMATION_SHUFFLE(a, 0, 0, 0, 0), _mm_xor_ps(KAVRI_ANIMATION_SHUFFLE(b, 3, 2, 1, 0), SignMask(true, false, true, false)));
    const __m128 termY = _mm_mul_ps(KAVRI_ANIMATION_SHUFFLE(a, 1, 1, 1, 1), _mm_xor_ps(KAVRI_ANIMATION_SHUFFLE(b, 2, 3, 0, 1), SignMask(true, true, false, false)));
    const __m128 termZ = _mm_mul_ps(KAVRI_ANIMATION_SHUFFLE(a, 2, 2, 2, 2), _mm_xor_ps(KAVRI_ANIMATION_SHUFFLE(b, 1, 0, 3, 2), SignMask(true, false, false, true)));
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(termW, termX), termY), termZ);
}
inline float4 QuaternionMultiply(const float4& a, const float4& b)
{
    return ToFloat4(QuaternionMultiply(Load(a), Load(b)));
}

inline __m128 QuaternionConjugate(__m128 q)
{
    return _mm_xor_ps(q, SignMask(false, true, true, true));
}

// q * (v, 0) * conj(q) on x, y, z; the fourth component of v passes through.
inline __m128 QuaternionRotate(__m128 q, __m128 v)
{
    const __m128 keepW = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    const __m128 pure = _mm_andnot_ps(keepW, v);
    const __m128 rotated = QuaternionMultiply(QuaternionMultiply(q, pure), QuaternionConjugate(q));
    return _mm_or_ps(_mm_andnot_ps(keepW, rotated), _mm_and_ps(keepW, v));
}

// The child's transform seen from the parent's space: t = rotate(P.q, P.s * C.t) + P.t, q = P.q * C.q
// (not normalised), s = P.s * C.s.
inline xform Compose(const xform& parent, const xform& child)
{
    const __m128 pq = Load(parent.q);
    const __m128 ps = Load(parent.s);
    xform result;
    Store(_mm_add_ps(QuaternionRotate(pq, _mm_mul_ps(ps, Load(child.t))), Load(parent.t)), result.t);
    Store(QuaternionMultiply(pq, Load(child.q)), result.q);
    Store(_mm_mul_ps(ps, Load(child.s)), result.s);
    return result;
}

// The inverse of Compose for the child: t = rotate(conj(P.q), G.t - P.t) * r, q = conj(P.q) * G.q,
// s = r * G.s with r the guarded reciprocal of P.s (a zero scale component gives 0).
inline xform Relative(const xform& parent, const xform& global)
{
    const __m128 inverseRotation = QuaternionConjugate(Load(parent.q));
    const __m128 reciprocal = SafeReciprocal(Load(parent.s));
    xform result;
    Store(_mm_mul_ps(QuaternionRotate(inverseRotation, _mm_sub_ps(Load(global.t), Load(parent.t))), reciprocal), result.t);
    Store(QuaternionMultiply(inverseRotation, Load(global.q)), result.q);
    Store(_mm_mul_ps(reciprocal, Load(global.s)), result.s);
    return result;
}

// Truncation toward zero by the SSE conversion: NaN and out-of-range values give INT32_MIN.
inline int32_t TruncateToInt(float value)
{
    return _mm_cvttss_si32(_mm_set_ss(value));
}

// The integral part toward zero as a float with the value's sign, for any magnitude (values of
// 2^23 and more are whole already); a NaN stays one.
inline float TruncateToWhole(float value)
{
    const float magnitude = value < 0.0f ? -value : value;
    if (!(magnitude < 8388608.0f))
        return value;
    return __builtin_copysignf(float(TruncateToInt(value)), value);
}

// The arc cosine in radians of a value in [-1, 1] (a NaN stays one), by the same few additions,
// products and square roots on every build: the system libraries' versions differ between the
// product's x87 code and the host's, and blend trees precomputed on either must agree.
inline float ArcCos(float value)
{
    // The arc sine of |x| <= 0.5 by its odd series, to within a few units of the last place.
    auto arcSineSmall = [](double x) {
        const double z = x * x;
        return ((((4.2163199048e-2 * z + 2.4181311049e-2) * z + 4.5470025998e-2) * z + 7.4953002686e-2) * z + 1.6666752422e-1) * z * x + x;
    };
    const double kHalfPi = 1.5707963267948966;
    const double kPi = 3.141592653589793;
    const double x = value;
    if (x > 0.5)
        return float(2.0 * arcSineSmall(__builtin_sqrt(0.5 * (1.0 - x))));
    if (x < -0.5)
        return float(kPi - 2.0 * arcSineSmall(__builtin_sqrt(0.5 * (1.0 + x))));
    return float(kHalfPi - arcSineSmall(x));
}
