#version 450
#extension GL_GOOGLE_include_directive : require
// The base pass under the main light's map, four compares ("SHADOWS_DEPTH", "SHADOWS_SOFT").
#define SHADOW_SOFT
#include "ShadowedLit.glsl"
