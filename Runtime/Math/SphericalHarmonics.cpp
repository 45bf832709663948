// Spherical-harmonics probe arithmetic, light projection, shader vectors and evaluation.
#include "Runtime/Math/SphericalHarmonics.h"

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

// The struct has no initialisers and the Add methods accumulate, so a new probe must be cleared
// before anything is added to it.
void SphericalHarmonicsL2::Clear()
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] = 0.0f;
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

// Goes through ToL2, so band-1 terms arrive doubled and coefficients 4 to 8 of each channel
// receive zero.
void SphericalHarmonicsL2::AddWeightedL1(const SphericalHarmonicsL1& l1, float weight)
{
    AddWeighted(l1.ToL2(), weight);
}

// Only the constant coefficient of each channel changes. The basis factors are already multiplied
// into the stored coefficients, so the colour goes in unscaled and Evaluate returns it in every
// direction. Alpha is ignored.
void SphericalHarmonicsL2::AddAmbientLight(const ColorRGBAf& color)
{
    sh[0] += color.r;
    sh[9] += color.g;
    sh[18] += color.b;
}

// The minus signs match those in SHConvolutionConstants and cancel when a light is added: for
// coefficient 1, -0.4886 y * -0.3257 gives about +0.159 y.
void SphericalHarmonicsL2::EvaluateBasis(const Vector3f& direction, float out[kCoefficientCount])
{
    const float x = direction.x, y = direction.y, z = direction.z;
    out[0] = 0.282094806f;
    out[1] = -0.488602519f * y;
    out[2] = 0.488602519f * z;
    out[3] = -0.488602519f * x;
    out[4] = 1.09254849f * x * y;
    out[5] = -1.09254849f * y * z;
    out[6] = 0.946174681f * (z * z - 1.0f / 3.0f);
    out[7] = -1.09254849f * x * z;
    out[8] = 0.546274245f * (x * x - y * y);
}

// White light along +z gives 0.2353, 0.4706 and 0.1471 in coefficients 0, 2 and 6. Evaluated along
// +z that is 0.2353 + 0.4706 + 2 * 0.1471 = 1.
void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    float basis[kCoefficientCount];
    EvaluateBasis(direction, basis);
    // 16 pi / 17: the normalisation of a light that evaluates to its colour along its direction.
    const float scales[3] = {color.r * 2.95679307f, color.g * 2.95679307f, color.b * 2.95679307f};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < kCoefficientCount; ++i)
            sh[c * kCoefficientCount + i] += scales[c] * basis[i] * SHConvolutionConstants[i];
}

void SphericalHarmonicsL2::GetShaderConstants(Vector4f out[7]) const
{
    for (int c = 0; c < 3; ++c)
    {
        const float* k = GetChannel(c);
        // The term k[6] (3z^2 - 1) is split: its -1 joins the constant in w, and 3 k[6] goes with
        // z^2 in the next vector.
        out[c] = Vector4f(k[3], k[1], k[2], k[0] - k[6]);
        out[3 + c] = Vector4f(k[4], k[5], 3.0f * k[6], k[7]);
    }
    out[6] = Vector4f(sh[8], sh[17], sh[26], 1.0f);
}

void SphericalHarmonicsL2::Evaluate(const Vector3f* directions, int count, ColorRGBAf* out) const
{
    // Returns before either pointer is touched, so both may be null when there is nothing to
    // evaluate.
    if (count <= 0)
        return;
    Vector4f constants[7];
    GetShaderConstants(constants);
    for (int n = 0; n < count; ++n)
    {
        const Vector3f d = directions[n];
        const Vector4f linear(d.x, d.y, d.z, 1.0f);
        // The products must stay in the component order of constants 3 to 5: xy, yz, z^2, zx.
        const Vector4f quadratic(d.x * d.y, d.y * d.z, d.z * d.z, d.z * d.x);
        const float squareDifference = d.x * d.x - d.y * d.y;
        float value[3];
        for (int c = 0; c < 3; ++c)
            value[c] = Dot(constants[c], linear) + Dot(constants[3 + c], quadratic) + constants[6][c] * squareDifference;
        // Values are not clamped, so a channel can come out negative.
        out[n] = ColorRGBAf(value[0], value[1], value[2], 1.0f);
    }
}

void SphericalHarmonicsL1::Clear()
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] = 0.0f;
}

void SphericalHarmonicsL1::AddWeighted(const SphericalHarmonicsL1& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

// Band 2 is dropped, and k[3], k[1], k[2] are reordered into x, y, z.
void SphericalHarmonicsL1::SetFromL2(const SphericalHarmonicsL2& source)
{
    for (int c = 0; c < 3; ++c)
    {
        const float* k = source.GetChannel(c);
        sh[4 * c + 0] = k[0];
        sh[4 * c + 1] = k[3];
        sh[4 * c + 2] = k[1];
        sh[4 * c + 3] = k[2];
    }
}

SphericalHarmonicsL2 SphericalHarmonicsL1::ToL2() const
{
    SphericalHarmonicsL2 result;
    // Needed because the loop writes only coefficients 0 to 3; 4 to 8 would otherwise be
    // indeterminate.
    result.Clear();
    for (int c = 0; c < 3; ++c)
    {
        float* k = result.GetChannel(c);
        k[0] = sh[4 * c + 0];
        k[1] = 2.0f * sh[4 * c + 2];
        k[2] = 2.0f * sh[4 * c + 3];
        k[3] = 2.0f * sh[4 * c + 1];
    }
    return result;
}
