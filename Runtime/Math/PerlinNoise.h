// Two-dimensional gradient noise (improved noise in the plane z = 0, mirrored at both axes).
#pragma once

#include <cstdint>

// The reference permutation of 0..255 stored twice (512 entries), so that an index up to 511 needs
// no wrapping; the curl noise of the particle modules hashes with it too.
const int32_t* GetNoisePermutation();

// Raw, unscaled noise; 0 at integer coordinates.
float PerlinNoise(float x, float y);
