#version 450
#extension GL_GOOGLE_include_directive : require
// The base pass under the main light's map, one compare ("SHADOWS_DEPTH").
#define SHADOW_HARD
#include "ShadowedLit.glsl"
