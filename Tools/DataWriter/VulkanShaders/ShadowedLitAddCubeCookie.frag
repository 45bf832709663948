#version 450
#extension GL_GOOGLE_include_directive : require
// The additive pass under a point light's cube map with a cube cookie ("POINT_COOKIE",
// "SHADOWS_CUBE").
#define SHADOW_ADD
#define SHADOW_CUBE
#define SHADOW_COOKIE
#include "ShadowedLit.glsl"
