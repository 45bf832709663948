// The storage types of the animation runtime: float4, float3 (the same 16-byte storage, x y z
// meaningful) and xform {t, q, s}. Constants and records keep them in the form a register loads,
// so their in-memory image is also their image in a constant blob.
#pragma once

#include <cstddef>
#include <cstdint>

// Every file that computes with these types gets this check: estimates, sign bits and NaN results
// are relied on bit for bit, which -ffast-math would break.
#if defined(__FAST_MATH__)
#error "the animation runtime must not be built with -ffast-math"
#endif

struct alignas(16) float4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    static const char* GetTypeString() { return "float4"; }
    static constexpr size_t kMinimumStreamSize = 16;
};

// The fourth component is carried in memory and in blobs, never in the serialized forms.
struct alignas(16) float3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    static const char* GetTypeString() { return "float3"; }
    static constexpr size_t kMinimumStreamSize = 12;
};

// A rigid transform with scale: translation, rotation quaternion (x, y, z, w), scale. A new one is
// the identity, so that every transform read from data has t.w 0 and s.w 1 as the identity does.
struct alignas(16) xform
{
    float3 t{0.0f, 0.0f, 0.0f, 0.0f};
    float4 q{0.0f, 0.0f, 0.0f, 1.0f};
    float3 s{1.0f, 1.0f, 1.0f, 1.0f};

    static const char* GetTypeString() { return "xform"; }
    static constexpr size_t kMinimumStreamSize = 40;
};

static_assert(sizeof(float4) == 16 && alignof(float4) == 16, "float4 is four floats, 16-aligned");
static_assert(sizeof(float3) == 16 && alignof(float3) == 16, "float3 is stored as a float4");
static_assert(sizeof(xform) == 48 && alignof(xform) == 16, "xform is t, q, s of 16 bytes each");

inline xform IdentityXform()
{
    return xform();
}
