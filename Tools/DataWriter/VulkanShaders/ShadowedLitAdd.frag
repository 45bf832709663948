#version 450
#extension GL_GOOGLE_include_directive : require
// The additive pass of a pixel light without a shadow.
#define SHADOW_ADD
#include "ShadowedLit.glsl"
