#version 450
#extension GL_GOOGLE_include_directive : require
// The mask with one compare, the cascade chosen by the split distances.
#include "ScreenSpaceShadows.glsl"
