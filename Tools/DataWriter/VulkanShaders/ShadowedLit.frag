#version 450
#extension GL_GOOGLE_include_directive : require
// The shadowed lit shader's base pass without a shadow.
#include "ShadowedLit.glsl"
