// Small float4 helpers of the humanoid code: three-component vector arithmetic (fourth component
// carried as the operation gives it) and quaternion products through the runtime's SSE numerics,
// so that every humanoid file composes rotations with the same instructions.
#pragma once

#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/AnimationTypes.h"

#include <cmath>

namespace HumanMath
{
    inline float4 Make(float x, float y, float z, float w) { return float4{x, y, z, w}; }
    inline float4 Point(const float3& v) { return float4{v.x, v.y, v.z, 0.0f}; }
    inline float3 ToFloat3(const float4& v) { return float3{v.x, v.y, v.z, v.w}; }
    inline float4 Add(const float4& a, const float4& b) { return float4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
    inline float4 Sub(const float4& a, const float4& b) { return float4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
    inline float4 Scale(const float4& a, float k) { return float4{a.x * k, a.y * k, a.z * k, a.w * k}; }
    inline float4 MulComponents(const float4& a, const float4& b) { return float4{a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
    // Three components only; w 0.
    inline float4 Vector(const float4& a) { return float4{a.x, a.y, a.z, 0.0f}; }
    inline float Dot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    inline float Dot4(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    inline float Length3(const float4& a) { return std::sqrt(Dot3(a, a)); }
    inline float4 Cross(const float4& a, const float4& b)
    {
        return float4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
    }

    inline float4 Mul(const float4& a, const float4& b) { return QuaternionMultiply(a, b); }
    inline float4 Conj(const float4& q) { return float4{-q.x, -q.y, -q.z, q.w}; }
    inline float4 Normalize(const float4& q) { return QuaternionNormalize(q); }
    // rotate(q, v) on x, y, z; the fourth component of v passes through.
    inline float4 Rotate(const float4& q, const float4& v) { return ToFloat4(QuaternionRotate(Load(q), Load(v))); }
    inline float4 Reciprocal(const float4& v) { return ToFloat4(SafeReciprocal(Load(v))); }
    // The unnormalised shortest arc taking the direction of from onto that of to.
    inline float4 FromToUnnormalized(const float4& from, const float4& to)
    {
        const float4 c = Cross(from, to);
        return float4{c.x, c.y, c.z, Dot3(from, to) + std::sqrt(Dot3(from, from) * Dot3(to, to))};
    }
    inline float4 Identity() { return float4{0.0f, 0.0f, 0.0f, 1.0f}; }
}
