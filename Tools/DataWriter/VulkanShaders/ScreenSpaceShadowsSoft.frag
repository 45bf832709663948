#version 450
#extension GL_GOOGLE_include_directive : require
// The mask with four compares ("PCF_SOFT"), the cascade chosen by the split distances.
#define MASK_SOFT
#include "ScreenSpaceShadows.glsl"
