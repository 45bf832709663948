#version 450
#extension GL_GOOGLE_include_directive : require
// The mask with one compare of one cascade ("SHADOWS_SINGLE_CASCADE").
#define MASK_SINGLE_CASCADE
#include "ScreenSpaceShadows.glsl"
