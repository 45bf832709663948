#version 450
#extension GL_GOOGLE_include_directive : require
// The mask with four compares ("PCF_SOFT"), the cascade chosen by the split spheres.
#define MASK_SOFT
#define MASK_SPLIT_SPHERES
#include "ScreenSpaceShadows.glsl"
