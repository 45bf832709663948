#version 450
#extension GL_GOOGLE_include_directive : require
// The mask with one compare, the cascade chosen by the split spheres ("SHADOWS_SPLIT_SPHERES").
#define MASK_SPLIT_SPHERES
#include "ScreenSpaceShadows.glsl"
