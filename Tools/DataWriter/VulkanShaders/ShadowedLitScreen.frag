#version 450
#extension GL_GOOGLE_include_directive : require
// The base pass under the screen-space mask ("SHADOWS_SCREEN").
#define SHADOW_SCREEN
#include "ShadowedLit.glsl"
