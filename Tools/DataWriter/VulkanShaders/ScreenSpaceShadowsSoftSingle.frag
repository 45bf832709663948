#version 450
#extension GL_GOOGLE_include_directive : require
// The mask with four compares ("PCF_SOFT") of one cascade.
#define MASK_SOFT
#define MASK_SINGLE_CASCADE
#include "ScreenSpaceShadows.glsl"
