// Third-order spherical-harmonics probes (nine premultiplied coefficients per colour channel), their
// arithmetic, ambient and directional light projection, shader vectors and evaluation, and the
// first-order companion type.
#pragma once

#include "Runtime/Math/Color.h"

struct Vector3f;
struct Vector4f;
struct SphericalHarmonicsL1;

// Per coefficient factors applied when a directional light is added: the basis normalisations
// convolved with a clamped cosine, basis signs folded in.
alignas(16) inline constexpr float SHConvolutionConstants[9] = {
    0.282094777f, -0.325734973f, 0.325734973f, -0.325734973f, 0.273137093f, -0.273137093f, 0.0788478926f, -0.273137093f, 0.136568546f,
};

// Coefficient i of channel c (0 red, 1 green, 2 blue) at 9c + i. Radiance in direction (x, y, z):
// c0 + c1 y + c2 z + c3 x + c4 xy + c5 yz + c6 (3z^2 - 1) + c7 xz + c8 (x^2 - y^2).
struct SphericalHarmonicsL2
{
    static constexpr int kCoefficientCount = 9;
    static constexpr int kFloatCount = 27;

    float sh[kFloatCount];

    void Clear();
    void Add(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    void AddWeightedL1(const SphericalHarmonicsL1& l1, float weight);
    // The nine real basis functions at a direction, in coefficient order (no normalisation).
    static void EvaluateBasis(const Vector3f& direction, float out[kCoefficientCount]);
    float* GetChannel(int channel) { return sh + channel * kCoefficientCount; }
    const float* GetChannel(int channel) const { return sh + channel * kCoefficientCount; }

    void AddAmbientLight(const ColorRGBAf& color);
    // The direction is used as given (not normalised); alpha is ignored.
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);

    // "kavri_SHAr", "kavri_SHAg", "kavri_SHAb", "kavri_SHBr", "kavri_SHBg", "kavri_SHBb", "kavri_SHC".
    void GetShaderConstants(Vector4f out[7]) const;
    void Evaluate(const Vector3f* directions, int count, ColorRGBAf* out) const;

    float& operator[](int i) { return sh[i]; }
    const float& operator[](int i) const { return sh[i]; }
};

// Channel c at 4c..4c+3: the L2 coefficients 0, 3, 1, 2 (constant, then x, y and z terms).
struct SphericalHarmonicsL1
{
    static constexpr int kFloatCount = 12;

    float sh[kFloatCount];

    void Clear();
    void AddWeighted(const SphericalHarmonicsL1& other, float weight);
    void SetFromL2(const SphericalHarmonicsL2& source);
    // Band-1 terms are doubled on the way up (and not halved by SetFromL2).
    SphericalHarmonicsL2 ToL2() const;

    float& operator[](int i) { return sh[i]; }
    const float& operator[](int i) const { return sh[i]; }
};

static_assert(sizeof(SphericalHarmonicsL2) == 27 * 4, "SphericalHarmonicsL2 is 27 floats");
static_assert(sizeof(SphericalHarmonicsL1) == 12 * 4, "SphericalHarmonicsL1 is 12 floats");
