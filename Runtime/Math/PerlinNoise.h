// Two-dimensional gradient noise (improved noise in the plane z = 0, mirrored at both axes).
#pragma once

// Raw, unscaled noise; 0 at integer coordinates.
float PerlinNoise(float x, float y);
