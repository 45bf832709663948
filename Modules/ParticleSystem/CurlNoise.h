// Curl noise: gradient noise in one, two or three dimensions with its analytic derivatives, the
// sum over octaves, and the curl of three noise potentials at a point, which gives a turbulent but
// divergence-free field. Every function works on four lanes side by side (four particles), each
// lane on its own, and allocates nothing.
#pragma once

#include <cstdint>

// Lanes of one value: v[k] belongs to particle k of a group of four.
struct alignas(16) NoiseLanes
{
    float v[4];
};

// The two derivatives of the noise, with respect to the first and the second coordinate.
struct NoiseGradientResult
{
    NoiseLanes d[2];
};

// Three coordinates of four lanes.
struct NoiseCoordinates
{
    NoiseLanes c[3];
};

// out = 2 f dn/da (the second result 0); a only.
void NoiseGradient1D(NoiseGradientResult& out, const NoiseCoordinates& coordinates, const NoiseLanes& frequency);
// out = sqrt(2) f (dn/da, dn/db).
void NoiseGradient2D(NoiseGradientResult& out, const NoiseCoordinates& coordinates, const NoiseLanes& frequency);
// out = f (dn/da, dn/db); the derivative along c is not needed by the curl.
void NoiseGradient3D(NoiseGradientResult& out, const NoiseCoordinates& coordinates, const NoiseLanes& frequency);

// The amplitude-weighted mean of octaves of the plain function: octave k samples at the frequency
// times frequencyFactor^k with weight amplitudeFactor^k. A count of 1 or less is the plain function.
void FractalNoiseGradient1D(NoiseGradientResult& out, const NoiseCoordinates& coordinates, const NoiseLanes& frequency, int octaves,
    const NoiseLanes& frequencyFactor, const NoiseLanes& amplitudeFactor);
void FractalNoiseGradient2D(NoiseGradientResult& out, const NoiseCoordinates& coordinates, const NoiseLanes& frequency, int octaves,
    const NoiseLanes& frequencyFactor, const NoiseLanes& amplitudeFactor);
void FractalNoiseGradient3D(NoiseGradientResult& out, const NoiseCoordinates& coordinates, const NoiseLanes& frequency, int octaves,
    const NoiseLanes& frequencyFactor, const NoiseLanes& amplitudeFactor);

// What the curl of one system's field needs besides the positions.
struct CurlNoiseParameters
{
    // 1, 2 or 3; anything else gives a zero field.
    int dimension;
    float frequency;
    // 1 or less: the plain functions; more: the fractal ones.
    int octaves;
    float octaveScale;
    float octaveMultiplier;
    // The system's offset vector, added to every position.
    float offset[3];
    // Added to the coordinate of the noise's last dimension.
    float scroll;
};

// The curl of the potentials N(z', y', x'), N(x' + 100, z', y') and N(y', x' + 100, z') at the
// offset positions: (C0 - B1, A0 - C1, B0 - A1).
void SampleCurlNoise(NoiseCoordinates& out, const NoiseCoordinates& position, const CurlNoiseParameters& parameters);
